/*
 * Keeps the record list, the record editor and the linked name field in step. Selecting another
 * row has the document update the record being edited, then fetches the new row's record, switches
 * the window's content if its kind differs and fills the fields. Typing runs the other way, from
 * the name field to the selected row and the current record's name. Changes to the dirty flag are
 * passed on to the document, and the record buttons follow the selection. SetParentObjects must
 * supply the document, window and panes before rows can be clicked.
 */
#include "SClass/SRecListWindow/SEditListView.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/PanesAndViews/SEditField.h"
#include "SClass/SRecListWindow/SRecListDocument.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

namespace {

bool EditListAppQuitting()
{
    LApplication* app = LApplication::GetApplication();
    return app != nullptr && app->GetState() == programState_Quitting;
}

}  // namespace

SEditListView::SEditListView(LStream* inStream) : SListBox(inStream)
{
    SetClassID(class_ID);
    SetDontBeTarget(true);
}

SEditListView::~SEditListView() = default;

void SEditListView::FinishCreateSelf()
{
    SListBox::FinishCreateSelf();
    InitListBox(this);
}

void SEditListView::SetParentObjects(SRecListDocument* inDocument, SRecListWindow* inWindow)
{
    AssertMsg_(inDocument != nullptr, "fDocument");
    AssertMsg_(inWindow != nullptr, "fWindow");
    fDocument = inDocument;
    fWindow = inWindow;
    // The name field is forgotten here, so SetAlias has to be called after this method.
    fNameField = nullptr;
    // A window may lack any of these panes; the pointer is then null and is tested before use.
    fAddButton = inWindow->FindPaneByID('Add ');
    fEditButton = inWindow->FindPaneByID('Edit');
    fDuplicateButton = inWindow->FindPaneByID('Dupl');
    fRemoveButton = inWindow->FindPaneByID('Remv');
    fDoItButton = inWindow->FindPaneByID('DoIt');
    fPrintButton = inWindow->FindPaneByID('Prnt');
    fCopyButton = inWindow->FindPaneByID('Copy');
    fSaveButton = inWindow->FindPaneByID('Save');
    fViewButton = inWindow->FindPaneByID('View');
    fLatch = inWindow->FindPaneByID('Ltch');
    fModeButton = inWindow->FindPaneByID('Mode');
    SetSuperCommander(inDocument);
    SetDataList(inDocument);
    AddListener(inWindow);
    // Needs the button panes and the data list set above, since it reads the selection and enables
    // the buttons by it.
    HiliteListButtons();
    for (LPane* button : {fAddButton, fEditButton, fDuplicateButton, fRemoveButton, fDoItButton, fPrintButton,
                          fCopyButton, fSaveButton, fViewButton, fLatch, fModeButton}) {
        // The cast skips both missing panes and panes that cannot broadcast.
        if (auto* b = dynamic_cast<LBroadcaster*>(button))
            b->AddListener(inWindow);
    }
}

void SEditListView::SetAlias(SEditField* inField)
{
    AssertMsg_(inField != nullptr, "inAliasBox");
    fNameField = inField;
    inField->Link(this);
}

void SEditListView::GetDescriptor(SString& outText) const
{
    outText.Clear();
    if (fNameField != nullptr)
        fNameField->GetDescriptor(outText);
}

void SEditListView::SetDescriptor(const SString& inText)
{
    if (fNameField != nullptr)
        fNameField->SetName(inText);
}

void SEditListView::SetSelectAliasField(const SString& inText)
{
    if (fNameField == nullptr)
        return;
    fNameField->SetName(inText);
    // Selecting comes after the text is set, so that the new name is what is selected and the
    // first key typed replaces it.
    fNameField->SelectAll();
    fNameField->Refresh();
    LCommander::SwitchTarget(fNameField);
}

void SEditListView::SetDirty(bool inDirty)
{
    // The document and the buttons are told only when the flag really changes, so calling this at
    // every keystroke costs little.
    if (inDirty == fDirty)
        return;
    fDirty = inDirty;
    if (fDocument != nullptr)
        fDocument->SetDirty(inDirty);
    HiliteListButtons();
}

void SEditListView::EditMode()
{
    for (LPane* b : {fAddButton, fEditButton, fRemoveButton})
        if (b != nullptr) b->Show();
}

void SEditListView::BrowseMode()
{
    for (LPane* b : {fAddButton, fEditButton, fRemoveButton})
        if (b != nullptr) b->Hide();
}

void SEditListView::FourButtonStates(bool& outNameGiven, bool& outNameExists, bool& outDirty, bool& outAnySelected)
{
    SString name;
    GetDescriptor(name);
    outNameGiven = name.Length() > 0;
    outNameExists = fDocument != nullptr && fDocument->NameExists(name);
    outDirty = fDirty;
    outAnySelected = fDataList != nullptr && fDataList->AnySelected();
}

void SEditListView::HiliteListButtons()
{
    bool nameGiven = false, nameExists = false, dirty = false, anySelected = false;
    FourButtonStates(nameGiven, nameExists, dirty, anySelected);
    // Adding needs no selection, so this button is enabled whatever the list holds; those below
    // need a selected row.
    if (fAddButton != nullptr)
        fAddButton->Enable();
    for (LPane* b : {fDoItButton, fRemoveButton, fEditButton, fDuplicateButton, fPrintButton, fCopyButton, fSaveButton,
                     fViewButton}) {
        if (b != nullptr)
            anySelected ? b->Enable() : b->Disable();
    }
    if (fWindow != nullptr)
        fWindow->EnableContentView(anySelected);
}

void SEditListView::TextChanged(PaneIDT inPaneID)
{
    // Typing in any linked field makes the record dirty; only typing in the name field goes on to
    // rename the row.
    SetDirty(true);
    if (fNameField == nullptr || inPaneID != fNameField->GetPaneID() || fDocument == nullptr)
        return;
    SString text;
    fNameField->GetDescriptor(text);
    // The row takes the text as EnsureUnique leaves it, and a single space stands in for an empty
    // name.
    fDocument->EnsureUnique(text, true);
    if (text.Length() == 0)
        text.Assign(" ");
    const SInt32 row = fDataList->FirstSelectedRow();
    if (row < 0)
        return;
    // The record being edited follows its row's new name, so that storing
    // it finds the row again (and no other row of its old name).
    const SString oldName = fDataList->GetNthName(row);
    // Asked before the rename, while the current record and the row can still be matched by the
    // old name.
    const bool editingRow = SString(fDocument->CurRecord().name).IsEqualCaseless(oldName);
    SetSelectedName(text);
    // The selected row is looked up again after the rename instead of trusting the earlier index,
    // and the record takes the name that row now has.
    const SInt32 renamed = fDataList->FirstSelectedRow();
    if (editingRow && renamed >= 0)
        fDocument->SetCurRecordName(fDataList->GetNthName(renamed));
}

void SEditListView::FinalizeText(PaneIDT inPaneID)
{
    if (EditListAppQuitting() || !fDirty)
        return;
    // The list's own pane ID is accepted beside the name field's because SelectOrDragCell calls
    // this with it before leaving a row.
    if (fNameField == nullptr || (inPaneID != fNameField->GetPaneID() && inPaneID != GetPaneID()))
        return;
    SString name;
    SInt32 row = fDataList != nullptr ? fDataList->FirstSelectedRow() : -1;
    if (row >= 0)
        name = fDataList->GetNthName(row);
    // With no row selected, or a row without a name, the field is set to a single space.
    if (name.Length() == 0)
        name.Assign(" ");
    SetDescriptor(name);
}

void SEditListView::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage == msg_ListDragReceived && fDocument != nullptr)
        fDocument->ListenToMessage(inMessage, ioParam);
}

bool SEditListView::CreateDragEvent(SInt32 inRow, const EventRecord& inEvent)
{
    bool result = SListBox::CreateDragEvent(inRow, inEvent);
    // Runs whether or not the list box reported a drag; its result is returned unchanged.
    if (fDocument != nullptr)
        fDocument->PostCheckForDrops();
    return result;
}

Boolean SEditListView::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    // The document decides when it controls drags; otherwise the list box's own rule holds.
    // DoDragReceive makes the same choice, so the two must stay alike.
    if (fDocument != nullptr && fDocument->ControlsDrags())
        return fDocument->ListItemIsAcceptable(inDragRef, inItemRef);
    return SListBox::ItemIsAcceptable(inDragRef, inItemRef);
}

void SEditListView::DoDragReceive(DragReference inDragRef)
{
    if (fDocument != nullptr && fDocument->ControlsDrags())
        fDocument->ListDragReceive(inDragRef);
    else
        SListBox::DoDragReceive(inDragRef);
}

void SEditListView::AddSelectionToDrag(DragReference inDragRef)
{
    if (fDataList == nullptr || fDocument == nullptr)
        return;
    // References count the selected rows from 1 and are not row numbers: with rows 2 and 5
    // selected, row 2 gets reference 1 and row 5 gets 2.
    ItemReference item = 1;
    for (SInt32 row = fDataList->FirstSelectedRow(); row >= 0; row = fDataList->NextSelectedRow(row))
        fDocument->AddDragInfo(row, inDragRef, item++);
}

void SEditListView::ShowRecord(SInt32 inRow)
{
    // The document must be set, which both callers check. The content is switched before the
    // fields are written, so that the record goes into fields of its own kind.
    SInt16 kind = fDocument->GetRecord(inRow);
    if (kind != fDocument->GetCurType() && fWindow != nullptr)
        fWindow->SetContentType(kind);
    fDocument->WriteFields(false);
}

void SEditListView::DoNavigationKey(const EventRecord& inKeyEvent)
{
    if (fDocument == nullptr || !fDocument->WantsKeyNav())
        return;
    // The edited record is updated before the list box handles the key, because that may move the
    // selection to another row.
    fDocument->UpdateRecord(false);
    SListBox::DoNavigationKey(inKeyEvent);
    SInt32 row = fDataList->FirstSelectedRow();
    if (row >= 0)
        ShowRecord(row);
}

SInt32 SEditListView::DeselectAllRows()
{
    SInt32 first = 0, last = -1;
    // Only visible rows need redrawing, each after it is cleared. With rows 3 to 8 visible and 1,
    // 4 and 6 selected, rows 4 and 6 are redrawn, SelectNone clears row 1 unseen, and 6 is
    // returned.
    GetVisibleRows(first, last);
    SInt32 remembered = -1;
    for (SInt32 row = first; row <= last; ++row) {
        if (fDataList->TestSelected(row)) {
            fDataList->ClearSelected(row);
            DrawRow(row, 2);
            remembered = row;
        }
    }
    fDataList->SelectNone();
    return remembered;
}

// Tries a drag first, then a plain click on an unselected row, then a command click, then a shift
// click. A click on a selected row without command or shift changes nothing, nor does an option
// click alone. The result is true only after a drag, not after a mere change of selection.
bool SEditListView::SelectOrDragCell(SInt32 inRow, const EventRecord& inEvent)
{
    if (fDataList == nullptr || fDocument == nullptr || inRow < 0 || inRow >= fDataList->CountVisibleElements())
        return false;
    const bool command = (inEvent.modifiers & cmdKey) != 0;
    const bool shift = (inEvent.modifiers & shiftKey) != 0;
    const bool option = (inEvent.modifiers & optionKey) != 0;
    const bool wasSelected = fDataList->TestSelected(inRow);
    bool dragged = false;
    bool changed = false;

    // WaitMouseMoved comes last because it waits on the mouse; it is not called when drags are off
    // or the message is 'NoMv'.
    if (fAllowDrags && static_cast<UInt32>(inEvent.message) != 'NoMv' && WaitMouseMoved(inEvent.where)) {
        // The drag carries the clicked row alone; the selection comes back
        // afterwards as at most the last visible row it held.
        SInt32 remembered = fDataList->AnySelected() ? DeselectAllRows() : -1;
        fDataList->SetSelected(inRow);
        DrawRow(inRow, 2);
        // The list box's version is called directly, past the override in this class, so the check
        // for drops runs once, on the next line.
        SListBox::CreateDragEvent(inRow, inEvent);
        fDocument->PostCheckForDrops();
        DeselectAllRows();
        if (remembered >= 0) {
            fDataList->SetSelected(remembered);
            DrawRow(remembered, 2);
        }
        dragged = true;
        changed = true;
    } else if (!command && !shift && !option && !wasSelected) {
        // The order matters: FinalizeText reads the name from the selected row, so it and the
        // update of the edited record must come before that row is deselected.
        FinalizeText(GetPaneID());
        fDocument->UpdateRecord(true);
        DeselectAllRows();
        fAnchorRow = inRow;
        fDataList->SetSelected(inRow);
        DrawRow(inRow, 2);
        SInt16 kind = fDocument->GetRecord(inRow);
        const bool sameKind = kind == fDocument->GetCurType();
        // A record of the current kind fills the fields already shown; one of another kind waits
        // until the window has switched its content below.
        if (sameKind)
            fDocument->WriteFields(false);
        SetDirty(false);
        if (!sameKind) {
            if (fWindow != nullptr)
                fWindow->SetContentType(kind);
            fDocument->WriteFields(false);
        }
        changed = true;
    } else if (command) {
        fDataList->InvertSelected(inRow);
        Refresh();
        if (fDataList->AnySelected()) {
            ShowRecord(inRow);
        } else {
            // The record is updated before ClearFields empties the fields.
            fDocument->UpdateRecord(true);
            fDocument->ClearFields();
            if (fWindow != nullptr)
                fWindow->EnablePlaceholder(false);
        }
        changed = true;
    } else if (shift) {
        SInt32 first = fDataList->FirstSelectedRow();
        SInt32 last = fDataList->LastSelectedRow();
        // The anchor becomes the end of the selection farthest from the click. With rows 3 to 5
        // selected, a click on 8 anchors at 3 and selects 3 to 8, while a click on 1 anchors at 5
        // and selects 1 to 5.
        if (first >= 0) {
            if (inRow > last)
                fAnchorRow = first;
            else if (inRow < first)
                fAnchorRow = last;
            else if (fAnchorRow < 0)
                fAnchorRow = inRow;
        }
        // A shift click on a row already selected reduces the selection to that row.
        if (fDataList->TestSelected(inRow)) {
            fDataList->SelectNone();
            fDataList->SetSelected(inRow);
        } else {
            // With nothing selected the range starts at the top: a shift click on row 4 selects
            // rows 0 to 4.
            SInt32 from = first < 0 ? 0 : std::max<SInt32>(fAnchorRow, 0);
            fDataList->SelectNone();
            fDataList->SelectRange(std::min(from, inRow), std::max(from, inRow), true);
        }
        Refresh();
    }
    if (changed) {
        HiliteListButtons();
        fDocument->ValueChanged();
        Refresh();
    }
    if (fWindow != nullptr)
        fWindow->RefreshPlaceholder();
    return dragged;
}
