/*
 * Holds one dropped population or sample and shows an icon for it. A drop passes from the flavour
 * check to DoDragReceive, which reads the record and compares its workspace with the accepted one;
 * SetContents then stores it and broadcasts. The box keeps both the drag record, whose ids can go
 * stale, and the path with the sample identity, from which GetContents finds the node again. Node
 * questions go through DropBoxNodeService. Setters change state and, where the look changes at
 * once, request a redraw; DrawSelf turns that state into pixels.
 */
#include "SClass/PanesAndViews/SDropBox.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Without the application nothing is a node and no workspace answers.
class HeadlessDropBoxNodes : public IDropBoxNodeService {
public:
    FWorkspace* WorkspaceOfNode(TwistListNode*) override { return nullptr; }
    bool DescribePopulation(TwistListNode*, TwistListNode*&, bool&, SString&, SDropSampleID&) override
    {
        // The out parameters stay untouched on false, so callers may read them only after true.
        return false;
    }
    TwistListNode* FindPopulation(FWorkspace*, const SDropSampleID&, const SString&) override { return nullptr; }
    void ReleaseNodeLists(FWorkspace*) override {}
};

const RGBColor kDropBoxWhite = {0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kDropBoxBlack = {0, 0, 0};
constexpr SInt16 kPopulationGoneNotice = 25;

}  // namespace

// With this default no drop is stored: WorkspaceOfNode gives null, which cannot match the non-null
// workspace that DoDragReceive requires.
template <>
IDropBoxNodeService& ServiceSlot<IDropBoxNodeService>::Default()
{
    static HeadlessDropBoxNodes sDefault;
    return sDefault;
}

SDropBox::SDropBox(LStream* inStream) : LPane(inStream), LDragAndDrop(nullptr, this)
{
    SetClassID(class_ID);
    InitDragInfoRec(fContents);
    mMacWindow = WindowPtrOf(GetWindow());
}

SDropBox::SDropBox(LWindow* inWindow, const SPaneInfo& inPaneInfo, SInt16 inIconID)
    : LPane(inPaneInfo), LDragAndDrop(WindowPtrOf(inWindow), this), fIconID(inIconID)
{
    SetClassID(class_ID);
    InitDragInfoRec(fContents);
}

void SDropBox::PutInside(LView* inView, Boolean inOrient)
{
    LPane::PutInside(inView, inOrient);
    // The pane may get its window only when it joins a view, so the drag side's window pointer is
    // set again here. Without a window the earlier pointer stays.
    if (LWindow* window = GetWindow())
        mMacWindow = WindowPtrOf(window);
}

void SDropBox::BroadcastWithPaneID(MessageT inMessage)
{
    // The pane ID itself travels in the pointer argument; listeners cast it back to a number and
    // must not dereference it.
    BroadcastMessage(inMessage, reinterpret_cast<void*>(static_cast<intptr_t>(GetPaneID())));
}

// ---- settings -------------------------------------------------------------------------------

void SDropBox::SetSelect(bool inOn)
{
    // Once selection is disallowed, a request to select counts as a request to deselect.
    bool value = fAllowSelection && inOn;
    if (value != fSelected) {
        fSelected = value;
        Refresh();
    }
}

SDropBox* SDropBox::SetIcon(SInt16 inIconID)
{
    // No redraw is requested, so a new icon appears at the next draw. Returning the box lets setup
    // calls be chained.
    fIconID = inIconID;
    return this;
}

SDropBox* SDropBox::DontAllowSelection()
{
    // A box already selected stays so until the next SetSelect call.
    fAllowSelection = false;
    return this;
}

SDropBox* SDropBox::SetAcceptableWS(FWorkspace* inWorkspace)
{
    fAcceptableWS = inWorkspace;
    return this;
}

// ---- contents -------------------------------------------------------------------------------

void SDropBox::SetContents(const SDropSampleID& inSample, const SString& inName)
{
    // Unlike the record form, this leaves fContents as it was and broadcasts nothing.
    fSample = inSample;
    fName.Assign(inName);
    fHasContents = true;
    Refresh();
}

void SDropBox::SetContents(const DragInfoRec& inRecord)
{
    // A bytewise comparison works because the record is ten 4-byte fields with no padding. The
    // stored node may have been swapped for the kept one, so dropping the same node again returns
    // early only when both have the same id.
    if (std::memcmp(&inRecord, &fContents, sizeof inRecord) == 0)
        return;
    fContents = inRecord;
    IDropBoxNodeService& nodes = DropBoxNodeService::Get();
    TwistListNode* kept = nullptr;
    bool named = false;
    SString path;
    SDropSampleID sample;
    if (nodes.DescribePopulation(GetDragNode(inRecord), kept, named, path, sample)) {
        // The record now names the node the service wants kept, which may differ from the one
        // dragged.
        SetDragNode(fContents, kept);
        fHasContents = true;
        if (named) {
            fName.Assign(path);
            fSample = sample;
        }
    } else {
        fName.Clear();
        fHasContents = false;
    }
    Refresh();
    // This is sent even when the record described no population and the box became empty, so
    // listeners should check HasContents.
    BroadcastWithPaneID(msg_DropBoxDropped);
}

// Looks the node up by path and sample, not by its old id, and writes the result into fContents,
// which is why the method is not const.
DragInfoRec SDropBox::GetContents()
{
    if (FWorkspace* workspace = GetDragWorkspace(fContents)) {
        TwistListNode* node = DropBoxNodeService::Get().FindPopulation(workspace, fSample, fName);
        SetDragNode(fContents, node);
        if (node == nullptr) {
            Notify(kPopulationGoneNotice, "");
            // With the workspace cleared, the next call takes the else branch, so the notice is
            // not repeated for the same loss.
            fContents.fWorkspace = 0;
            Refresh();
        }
    } else {
        // No workspace, or one that has gone: the node cannot be looked up.
        fContents.fWorkspace = 0;
        fContents.fNode = 0;
    }
    return fContents;
}

void SDropBox::GetContentInfo(SDropSampleID& outSample, SString& outName) const
{
    // Copies the stored identity without a lookup; the node it names may no longer exist.
    outSample = fSample;
    outName.Assign(fName);
}

// ---- the drop area --------------------------------------------------------------------------

// A population or a sample, dragged inside this program.
Boolean SDropBox::ItemIsAcceptable(DragReference inDragRef, ItemReference)
{
    if (!DragIsFromThisApplication(inDragRef))
        return false;
    // The item passed in is ignored and the drag's first item is tested. Only the presence of a
    // flavour matters here; record size, item count and workspace are checked on the drop.
    ItemReference first = 0;
    if (GetDragItemReferenceNumber(inDragRef, 1, &first) != noErr)
        return false;
    FlavorFlags flags = 0;
    return GetFlavorFlags(inDragRef, first, 'Flv3', &flags) == noErr ||
           GetFlavorFlags(inDragRef, first, 'Flv2', &flags) == noErr;
}

void SDropBox::DoDragReceive(DragReference inDragRef)
{
    LDragAndDrop::DoDragReceive(inDragRef);
    UInt16 items = 0;
    if (!DragIsFromThisApplication(inDragRef) || CountDragItems(inDragRef, &items) != noErr || items != 1)
        return;
    ItemReference item = 0;
    GetDragItemReferenceNumber(inDragRef, 1, &item);
    DragInfoRec record;
    if (!ReadNodeDragRecord(inDragRef, item, record))
        return;
    // A node that has gone since the drag began resolves to nothing.
    IDropBoxNodeService& nodes = DropBoxNodeService::Get();
    FWorkspace* workspace = nodes.WorkspaceOfNode(GetDragNode(record));
    // Both sides must be non-null and equal, so a box with no accepted workspace takes nothing,
    // not even a node whose workspace is unknown.
    if (fAcceptableWS != nullptr && workspace == fAcceptableWS)
        SetContents(record);
    // Runs for a refused drop too, because the drag is over either way. After an accepted one it
    // follows the broadcast in SetContents, so listeners run before the lists are released.
    if (workspace != nullptr)
        nodes.ReleaseNodeLists(workspace);
    Refresh();
}

void SDropBox::HiliteDropArea(DragReference)
{
    fHilited = true;
    Refresh();
}

void SDropBox::UnhiliteDropArea(DragReference)
{
    fHilited = false;
    Refresh();
}

// ---- clicks and drawing ---------------------------------------------------------------------

void SDropBox::ClickSelf(const SMouseDownEvent&)
{
    BroadcastWithPaneID(msg_DropBoxClicked);
}

Rect SDropBox::IconRect(const Rect& inFrame)
{
    if (inFrame.right - inFrame.left == 16 && inFrame.bottom - inFrame.top == 16)
        return inFrame;
    // Halves are dropped: a frame with left 10, right 41, top 20 and bottom 51 has its centre at h
    // 25, v 35, giving left 17, top 27, right 33, bottom 43. A frame smaller than 16 pixels gets a
    // square that reaches beyond it.
    SInt16 h = static_cast<SInt16>((inFrame.left + inFrame.right) / 2);
    SInt16 v = static_cast<SInt16>((inFrame.top + inFrame.bottom) / 2);
    return Rect{static_cast<SInt16>(v - 8), static_cast<SInt16>(h - 8), static_cast<SInt16>(v + 8),
                static_cast<SInt16>(h + 8)};
}

// The small icon of that ID (Resources/icns), loaded once; nothing for an
// ID without one. On the selected (black) box the outline turns white.
void SDropBox::PlotBoxIcon(SInt16 inIconID, const Rect& inRect)
{
    static std::map<SInt16, std::unique_ptr<STwistIconSuite>> sIcons;
    auto found = sIcons.find(inIconID);
    if (found == sIcons.end())
        found = sIcons.emplace(inIconID, std::unique_ptr<STwistIconSuite>(SLoadTwistIconSuite(inIconID))).first;
    const STwistIconSuite* icon = found->second.get();
    if (icon == nullptr) return;
    const RGBColor outline = fSelected ? kDropBoxWhite : kDropBoxBlack;
    const RGBColor fill = fSelected ? RGBColor{0x4444, 0x4444, 0x4444} : RGBColor{0xBBBB, 0xBBBB, 0xBBBB};
    // The loops read 16 rows of 16 characters, so an icon suite must be at least that large. X
    // paints the outline, o the fill, and other characters leave the box showing through.
    for (SInt16 y = 0; y < 16; ++y) {
        const std::string& row = icon->rows[size_t(y)];
        for (SInt16 x = 0; x < 16; ++x) {
            const char c = row[size_t(x)];
            if (c != 'X' && c != 'o') continue;
            Rect cell = {SInt16(inRect.top + y), SInt16(inRect.left + x), SInt16(inRect.top + y + 1),
                         SInt16(inRect.left + x + 1)};
            sPicGraph.PaintRect(cell, c == 'X' ? outline : fill);
        }
    }
}

void SDropBox::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    // Later steps paint over earlier ones: white ground, frame, selection, icon, then highlight.
    sPicGraph.PaintRect(frame, kDropBoxWhite);
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kDropBoxBlack);
    sPicGraph.FrameRect(&frame);
    if (fIconID != 0 && fHasContents) {
        // Selection shows only on a box with an icon and contents; the black fill must come before
        // the icon, which switches to its light outline.
        if (fSelected)
            sPicGraph.PaintRect(frame, kDropBoxBlack);
        PlotBoxIcon(fIconID, IconRect(frame));
    }
    if (fHilited) {
        // Two frames, drawn along the box's own edge: a pane draws only
        // inside its frame here.
        Rect ring = frame;
        sPicGraph.FrameRect(&ring);
        // The second frame lies one pixel further in, making the highlighted edge two pixels
        // thick.
        InsetRect(&ring, 1, 1);
        sPicGraph.FrameRect(&ring);
    }
}
