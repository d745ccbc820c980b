// The workspace's own answers about its samples as lists (parameter names,
// reagents) and where a window goes beside the workspace window.
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"

#include <algorithm>
#include <cstring>

// Places another window beside the workspace window and gathers lists from the samples. For
// placing, ShoulderToShoulder measures both windows with their borders and finds the screen's
// right edge; the calculation here then turns these into a position for the window's content. The
// two list methods walk the sample manager's samples and merge what each one reports into a list
// without duplicates.
Point FWorkspace::ShoulderPosition(const Rect& workspaceFrame, const Rect& otherFrame, const Rect& otherContent,
                                   SInt16 screenRight)
{
    const SInt32 otherWidth = otherFrame.right - otherFrame.left;
    // The other frame starts at the workspace's right edge unless the screen ends first. With that
    // edge at 800 and a width of 300, a screen to 1280 gives left 800; a screen to 1000 gives left
    // 700, overlapping the workspace by 100.
    const SInt32 right = std::min<SInt32>(workspaceFrame.right + otherWidth, screenRight);
    const SInt32 frameLeft = right - otherWidth;
    Point at;
    // The position is for the content's corner, not the frame's, so the left border's width is
    // added back.
    at.h = static_cast<SInt16>(frameLeft + (otherContent.left - otherFrame.left));
    at.v = static_cast<SInt16>(workspaceFrame.top + (otherContent.top - otherFrame.top));
    return at;
}

namespace {
// A window's frame (the window manager's border included) in global coordinates.
Rect WorkspaceWindowFrame(const LWindow& window)
{
    Rect content{}, offsets{};
    window.GetGlobalBounds(content);
    window.GetStructureOffsets(offsets);
    // The offsets are border widths, so they are subtracted at the top and left and added at the
    // bottom and right.
    return Rect{static_cast<SInt16>(content.top - offsets.top), static_cast<SInt16>(content.left - offsets.left),
                static_cast<SInt16>(content.bottom + offsets.bottom),
                static_cast<SInt16>(content.right + offsets.right)};
}
}  // namespace

void FWorkspace::ShoulderToShoulder(LWindow* window, bool show)
{
    LWindow* own = GetWindow();
    if (window == nullptr || own == nullptr) return;
    const Rect workspaceFrame = WorkspaceWindowFrame(*own);
    GDHandle screen = FindDominantDevice(workspaceFrame);
    // With no screen found, a value near the 16-bit maximum stands for no limit.
    const SInt16 screenRight = screen != nullptr ? (**screen).gdRect.right : SInt16(32000);
    Rect content{};
    window->GetGlobalBounds(content);
    // Moved before it is shown, so a hidden window does not appear at its old place first.
    window->DoSetPosition(ShoulderPosition(workspaceFrame, WorkspaceWindowFrame(*window), content, screenRight));
    if (show) window->Show();
}

SInt32 FWorkspace::AddUniqueParameterNames(SStringArray& list, bool a, bool b, bool c)
{
    if (fSampleMgr == nullptr) return 0;
    // Each switch sets its own bit, so they combine freely: a and c together give 192.
    const UInt32 options = (a ? 64u : 0u) | (b ? 32u : 0u) | (c ? 128u : 0u);
    const SInt32 count = fSampleMgr->SampleCount();
    for (SInt32 i = 1; i <= count; ++i) {
        FSample* sample = fSampleMgr->GetSample(i);
        if (sample == nullptr) continue;
        SStringArray names;
        sample->GetParameterList(names, false, nullptr, options);
        list.AddUnique(names, false);
    }
    // The result is the number of samples looked at, including null ones, not the number of names
    // added.
    return count;
}

void FWorkspace::PutReagentsIntoList(SListBox* list)
{
    SListData* data = list != nullptr ? list->GetDataList() : nullptr;
    if (data == nullptr || fSampleMgr == nullptr) return;
    SStringArray reagents;
    const SInt32 count = fSampleMgr->SampleCount();
    for (SInt32 i = 1; i <= count; ++i) {
        FSample* sample = fSampleMgr->GetSample(i);
        if (sample == nullptr) break;
        SString text;
        sample->ReagentString(text);
        reagents.AddUnique(text, false);
    }
    for (SInt32 n = 0; n < reagents.GetCount(); ++n) {
        const SString& reagent = *reagents[n];
        // The row's name is its number, counted from 1, with a fixed text; the reagent itself
        // travels in the payload.
        SString name(n + 1);
        name.Append(": SListPayloadName");
        if (name.Length() > 63) name.Truncate(63, '\xC9');
        DataListElement row;
        SListData::InitRecordBuffer(row);
        SetListElementName(row, name);
        row.payload = SMemoryManager::MyNewHandle(reagent.Length());
        // If memory runs out for one reagent, its row is left out and the rest are still tried.
        if (row.payload == nullptr) continue;
        // An empty reagent copies nothing and still gets a row, with a payload length of 0.
        if (reagent.Length() > 0) std::memcpy(*row.payload, reagent.Data(), static_cast<size_t>(reagent.Length()));
        row.payloadLength = static_cast<UInt32>(reagent.Length());
        // A result of 0 means the row was not inserted, so the handle is still owned here and must
        // be freed. After a successful insert it has to be left alone, as the row refers to it.
        if (data->InsertItemsAt(1, LArray::index_Last, &row) == 0) DisposeHandle(row.payload);
    }
}

