/*
 * Runs a modal chooser that copies rows from a source list into a destination list and lets the
 * user reorder or remove them there. DlogLoop has the subclass fill both lists, then alternates
 * button updates with dialog passes until ListenToMessage sets fEndMessage. Button and drop
 * messages are routed there to methods that edit the destination's SListData and finish with
 * RefreshDestination. Rows are counted from 0, while InsertItemsAt and RemoveItemsAt are given the
 * row plus one.
 */
#include "SClass/Dialogs/SDoubleListEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/PanesAndViews/SListBox.h"

#include <algorithm>
#include <vector>

SDoubleListEditor::SDoubleListEditor(ResIDT inDialogResID, LCommander* inSuper, SInt16 inHelpIndex, SInt32 inExtra)
    : StDialogHandler(inDialogResID, inSuper)
{
    InitMembers(inHelpIndex, inExtra);
}

SDoubleListEditor::SDoubleListEditor(LWindow* inDialog, LCommander* inSuper, SInt16 inHelpIndex, SInt32 inExtra)
    : StDialogHandler(inDialog, inSuper)
{
    InitMembers(inHelpIndex, inExtra);
}

void SDoubleListEditor::InitMembers(SInt16 inHelpIndex, SInt32 inExtra)
{
    fHelpIndex = inHelpIndex;
    fExtra = inExtra;
}

namespace {
constexpr SInt16 kDuplicateNameSound = 128;
}  // namespace

void SDoubleListEditor::OpenHelpPage(SInt16 inHelpIndex) { LaunchHelpUrl(inHelpIndex); }

SListData* SDoubleListEditor::GetColumnListData()
{
    return fDestList != nullptr ? fDestList->GetDataList() : nullptr;
}

// Controls reach the editor here directly; DlogLoop passes the pass's own
// answer too (0 when a control spoke).
void SDoubleListEditor::ListenToMessage(MessageT inMessage, void* ioParam)
{
    switch (inMessage) {
    case 'AddL': Add(); break;
    case 'Remv': Remove(); break;
    case 'RmAl': RemoveAll(false); break;
    case 'Dflt': DefaultColumns(); break;
    case 'Help': OpenHelpPage(fHelpIndex); break;
    // Ending only records the answer; DlogLoop notices it once the current pass has returned.
    case 'Done': fEndMessage = 'Done'; break;
    case 'Canc': fEndMessage = 'Canc'; break;
    case msg_ListDragReceived:
        if (ioParam != nullptr)
            HandleDrop(static_cast<DropRowInfoRec*>(ioParam));
        break;
    default:
        break;
    }
}

bool SDoubleListEditor::DlogLoop()
{
    // The list pointers are tested after their fill calls, so a subclass can still set fSourceList
    // and fDestList in them.
    FillSourceBox();
    if (fSourceList != nullptr)
        fSourceList->AddListener(this);
    FillColumnBox();
    if (fDestList != nullptr)
        fDestList->AddListener(this);
    if (fSourceList != nullptr)
        LCommander::SwitchTarget(fSourceList);
    LWindow* dialog = GetDialog();
    fAddButton = dynamic_cast<LControl*>(dialog->FindPaneByID('AddL'));
    fRemoveButton = dynamic_cast<LControl*>(dialog->FindPaneByID('Remv'));
    fRemoveAllButton = dynamic_cast<LControl*>(dialog->FindPaneByID('RmAl'));
    fDoneButton = dynamic_cast<LControl*>(dialog->FindPaneByID('Done'));
    ThrowIfNil_(fAddButton);
    ThrowIfNil_(fRemoveButton);
    ThrowIfNil_(fRemoveAllButton);
    ThrowIfNil_(fDoneButton);
    // An answer left from an earlier run would otherwise end the loop after a single pass.
    fEndMessage = 0;
    do {
        HiliteButtons();
        MessageT message = StDialogHandler::DoDialog();
        ListenToMessage(message, nullptr);
    } while (fEndMessage == 0);
    return fEndMessage == 'Done';
}

void SDoubleListEditor::HiliteButtons()
{
    if (fSourceList == nullptr || fDestList == nullptr)
        return;
    SListData* dest = fDestList->GetDataList();
    const SInt32 destRows = dest != nullptr ? dest->CountVisibleElements() : 0;
    auto enable = [](LControl* button, bool on) {
        if (button == nullptr)
            return;
        if (on)
            button->Enable();
        else
            button->Disable();
    };
    enable(fAddButton, fSourceList->AnySelected());
    // With a fixed first row and only row 0 selected, 0 >= 1 fails and Remove stays disabled.
    // Likewise a lone fixed row leaves Remove All disabled (1 > 1 fails) while Done is enabled.
    enable(fRemoveButton, fDestList->LastSelectedRow() >= FirstMovableRow());
    enable(fDoneButton, destRows > 0);
    enable(fRemoveAllButton, destRows > FirstMovableRow());
}

void SDoubleListEditor::RefreshDestination()
{
    if (fDestList == nullptr)
        return;
    fDestList->AdjustImageSize();
    fDestList->Refresh();
}

void SDoubleListEditor::Add()
{
    AddAt(kAddAtEnd);
}

void SDoubleListEditor::AddAt(SInt32 inRow)
{
    if (fSourceList == nullptr)
        return;
    SListData* source = fSourceList->GetDataList();
    SListData* dest = GetColumnListData();
    if (source == nullptr || dest == nullptr)
        return;
    // Counts up only for rows really inserted, so refused or nameless rows leave no gap and the
    // source order is kept.
    SInt32 at = std::max<SInt32>(inRow, 0);
    for (SInt32 row = source->FirstSelectedRow(); row >= 0; row = source->NextSelectedRow(row)) {
        DataListElement e;
        source->GetNthVisibleElement(row, e);
        bool found = false;
        // The search covers rows added earlier in this loop, so of two selected source rows with
        // the same name the second is refused.
        dest->Find(e.name, found);
        if (found) {
            // Duplicates are never added.
            PlaySound(true, kDuplicateNameSound);
            continue;
        }
        if (e.name[0] == 0)
            continue;
        // The fetched record still refers to the source row's handles; duplicates give the
        // destination row its own.
        e.payload = e.payload != nullptr ? SMemoryManager::DupHandle(e.payload) : nullptr;
        e.milestones = e.milestones != nullptr ? SMemoryManager::DupHandle(e.milestones) : nullptr;
        e.kind = static_cast<SInt16>(fRowKind);
        // The limit turns kAddAtEnd into an append: with 3 rows, min(100000, 3) + 1 inserts at
        // position 4.
        dest->InsertItemsAt(1, std::min(at, dest->CountVisibleElements()) + 1, &e);
        ++at;
        dest->SelectNone();
    }
    RefreshDestination();
}

void SDoubleListEditor::Remove()
{
    SListData* dest = GetColumnListData();
    if (dest == nullptr)
        return;
    // Going from the last row up means a deletion shifts only rows already tested. The lower bound
    // keeps a fixed first row even when it is selected.
    for (SInt32 row = dest->LastSelectedRow(); row >= FirstMovableRow(); --row)
        if (dest->TestSelected(row))
            dest->DeleteRecord(row);
    RefreshDestination();
}

void SDoubleListEditor::RemoveAll(bool inAll)
{
    SListData* dest = GetColumnListData();
    if (dest == nullptr)
        return;
    // Passing true removes the fixed first row as well.
    const SInt32 keep = inAll ? 0 : FirstMovableRow();
    while (dest->CountVisibleElements() > keep)
        dest->DeleteRecord(dest->CountVisibleElements() - 1);
    RefreshDestination();
}

// Empties the destination, fixed first row included; this base version puts no rows back.
void SDoubleListEditor::DefaultColumns()
{
    RemoveAll(true);
}

// Tells two drags apart by the flavor the item carries: the destination's drop flavor adds copies
// of the selected source rows, 'oCol' moves the destination's own selected rows. Other items
// change nothing.
void SDoubleListEditor::HandleDrop(DropRowInfoRec* inInfo)
{
    SListData* dest = GetColumnListData();
    if (inInfo == nullptr || dest == nullptr)
        return;
    // Above the visible rows counts as the top, below them as the end.
    SInt32 dropRow = inInfo->dropRow;
    if (dropRow == -1)
        dropRow = 0;
    else if (dropRow < 0 || dropRow > dest->CountVisibleElements())
        dropRow = dest->CountVisibleElements();
    if (dropRow == 0 && fFirstRowFixed)
        dropRow = 1;
    FlavorFlags flags = 0;
    const FlavorType destFlavor = fDestList->GetDropFlavor();
    // Only the result code matters, as a test that the item has this flavor; the flags are not
    // used.
    if (destFlavor != 0 && GetFlavorFlags(inInfo->drag, inInfo->item, destFlavor, &flags) == noErr) {
        AddAt(dropRow);
    } else if (GetFlavorFlags(inInfo->drag, inInfo->item, 'oCol', &flags) == noErr) {
        if (auto* column = dynamic_cast<SColumnListBox*>(fDestList))
            column->UnhiliteDropArea(inInfo->drag);
        // The fixed first row never moves.
        if (fFirstRowFixed)
            dest->ClearSelected(0);
        // The rows are all taken out before any is put back, so the selection scan never meets a
        // row it has already moved.
        std::vector<DataListElement> moved;
        // After a removal the next row slides into this row's place, so the search resumes from
        // the row before it.
        for (SInt32 row = dest->FirstSelectedRow(); row >= 0; row = dest->NextSelectedRow(row - 1)) {
            DataListElement e;
            dest->GetNthVisibleElement(row, e);
            dest->RemoveItemsAt(1, row + 1);  // the record keeps its handles
            // Taking out a row above the drop point moves that point up by one. Dragging rows 1
            // and 3 of A B C D E to row 4 lowers it to 3, then 2, and gives A C B D E.
            if (row < dropRow)
                --dropRow;
            moved.push_back(e);
        }
        for (const DataListElement& e : moved)
            dest->InsertItemsAt(1, dropRow++ + 1, &e);
        RefreshDestination();
    }
}

// Reads the whole record, changes its kind and writes it back, so the name and handles stay. A row
// that can't be fetched is ignored.
void SDoubleListEditor::SetType(SInt32 inRow, SInt32 inType)
{
    SListData* dest = GetColumnListData();
    DataListElement e;
    if (dest == nullptr || !dest->GetNthVisibleElement(inRow, e))
        return;
    e.kind = static_cast<SInt16>(inType);
    dest->SetNthVisibleElement(inRow, e);
    if (LWindow* dialog = GetDialog())
        dialog->Refresh();
}
