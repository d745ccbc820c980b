// The compensation wizard's control table: clicks, in-place editing with
// the wizard's choices, drops of sample and population nodes, keys and the
// small pop-up marks of the editable columns.
#include "Source/UI/Platforms/Compensation/CompWizList.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/UI/Platforms/Compensation/FCompWizard.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

namespace {

// The flavors under which a dragged sample node or population node carries its DragInfoRec;
// ItemIsAcceptable accepts a drag item that has either one.
constexpr FlavorType kCompWizSampleFlavor = 'Flv2';
constexpr FlavorType kCompWizPopulationFlavor = 'Flv3';
// The test in DoDragReceive is a strict greater-than, so 20 dropped items are added at once and 21
// bring up the question.
constexpr UInt16 kCompWizMaxDropWithoutAsking = 20;

// Keys of the table.
constexpr UInt8 kCWKeyEnter = 3;
constexpr UInt8 kCWKeyBackspace = 8;
constexpr UInt8 kCWKeyTab = 9;
constexpr UInt8 kCWKeyReturn = 13;
constexpr UInt8 kCWKeyLeft = 28;
constexpr UInt8 kCWKeyRight = 29;
constexpr UInt8 kCWKeyUp = 30;
constexpr UInt8 kCWKeyDown = 31;
constexpr UInt8 kCWKeyDelete = 127;

bool CompWizHasPopupMark(SInt32 col)
{
    // ClickSelf and DrawSelf must agree on these columns: DrawSelf lists the same four again when
    // it draws the marks, so a column added here needs adding there too.
    return col == kCWColUse || col == kCWColPrimaryColor || col == kCWColPositive || col == kCWColNegative;
}

// A wizard-made cleanup gate: "cw_" or "mcw_" in front, not the scatter gate.
bool CompWizIsCleanupGate(const SString& name)
{
    return (name.StartsWith(kCleanedGatePrefix) || name.StartsWith(kManualGatePrefix)) &&
           !name.EndsWith(kScatterGateSuffix);
}

}  // namespace

// ---- the table ---------------------------------------------------------------------------------

CompWizList::CompWizList(LStream* inStream) : ListTableView(inStream)
{
    // Row selection is single throughout: MoveSelection and ClickSelf deselect the old row
    // themselves before they select another.
    SetSelectOnClick(true);
    AllowMultipleSelect(false);
    // Rows may be dragged into another order ('RwDr' to the wizard).
    SetAllowRowDrags(true);
    fAllowDeletion = true;
}

// The wizard is borrowed, not owned, so the pointer is only dropped.
CompWizList::~CompWizList() { fWizard = nullptr; }

void CompWizList::FinishCreateSelf()
{
    ListTableView::FinishCreateSelf();
    // The field is looked up by its pane ID among the panes just created, so the base class has to
    // finish first. FinishEditing(false) then hides and disables it; with no edit in progress it
    // stores nothing.
    AttachToSmartEditField(this, kEditFieldID);
    FinishEditing(false);
}

// Opens the edit field over one cell. The field is filled, placed and sized before it is
// activated, and either takes the keys for typing or drops its menu at once.
void CompWizList::StartEditing(UInt32 row, UInt32 col)
{
    // A second call for the cell being edited must not restart the edit, which would overwrite the
    // text in the field with the old cell text.
    if (fEditRow == row && fEditCol == col) return;
    // An edit open elsewhere is stored first. This happens before the refusals below, so the old
    // edit ends even when the new cell can't be edited.
    FinishEditing(true);
    if (fWizard == nullptr || fField == nullptr) return;
    const bool universal = fWizard->IsUniversalNegative(row);
    if (col == UInt32(kCWColCompName) && universal) return;
    // These must be set before PopMenuNow, because GetMenuStrings gives choices only while an edit
    // is in progress and asks the wizard for this row and column.
    fEditRow = row;
    fEditCol = col;
    fField->SetTextTraits(GetRowTextTraits(SInt32(row)));
    const SString* cell = GetCell(SInt32(row), SInt32(col));
    fField->SetDescriptor(cell != nullptr ? *cell : SString());
    const Rect r = GetCellRect(SInt32(row), SInt32(col));
    fField->PlaceInSuperImageAt(r.left, r.top, false);
    fField->ResizeFrameTo(SInt16(r.right - r.left), SInt16(r.bottom - r.top), false);
    // Only the compensation name can be typed; the other columns take nothing but a choice from
    // the menu.
    const bool typing = col == UInt32(kCWColCompName);
    fField->AllowDirectEdit(typing);
    fField->EnableShowCheck();
    if (typing) LCommander::SwitchTarget(fField);
    else fField->PopMenuNow();
}

// Ends the edit, with the field's text written to the cell when store is true. It may be called
// with no edit open: the field is then just hidden again and the table redrawn.
void CompWizList::FinishEditing(bool store)
{
    // The cell is let go first: the field announces its value again when it
    // loses the keys, and that must find no edit in progress.
    const UInt32 row = fEditRow;
    const UInt32 col = fEditCol;
    fEditRow = kNoCell;
    fEditCol = kNoCell;
    if (row != kNoCell && store && fField != nullptr) {
        SString text;
        fField->GetText(text);
        // The clear entry is a command in the menu, not a value, so the cell becomes empty instead
        // of showing its wording.
        if (text.IsEqual(SString(kClearEntry))) text.Clear();
        SStringArray* cells = (*this)[SInt32(row)];
        if (cells != nullptr) {
            // A row may hold fewer strings than the table has columns; writing to column 7 of a
            // row with 5 strings first grows it to 8.
            if (cells->GetCount() <= SInt32(col)) cells->ExpandTo(SInt32(col) + 1);
            *(*cells)[SInt32(col)] = text;
        }
    }
    if (fField != nullptr) {
        // The keys go back to the table only if the field has them, so an edit closed while
        // another commander is the target does not steal them. It comes before Hide so that the
        // target is not left on a hidden field.
        if (LCommander::GetTarget() == fField) LCommander::SwitchTarget(this);
        fField->Disable();
        fField->Hide();
    }
    Refresh();
}

// Has to be called before FinishEditing, which resets the row and column to kNoCell. The text is
// the raw field text: a chosen clear entry is still its menu wording here.
void CompWizList::GetEditValues(unsigned long& row, unsigned long& col, SString& text)
{
    row = fEditRow;
    col = fEditCol;
    text.Clear();
    if (fField != nullptr) fField->GetText(text);
}

void CompWizList::GetMenuStrings(long, SStringArray& outValues)
{
    outValues.Clear();
    if (fWizard != nullptr && IsEditing()) fWizard->GetMenuChoices(fEditRow, fEditCol, outValues);
}

void CompWizList::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // The table takes the keys before the click is looked at, so that later key presses reach
    // HandleKeyPress and an edit field that had them lets them go.
    LCommander::SwitchTarget(this);
    SPoint32 image;
    ImagePointOf(inMouseDown, image);
    SInt32 row = -1;
    SInt32 col = -1;
    // A click outside the rows is left to the base class.
    if (!RowTableView::PixelToRow(image.v, row)) {
        ListTableView::ClickSelf(inMouseDown);
        return;
    }
    // The header row can't be selected, so a click on it only clears the selection.
    if (row == 0) {
        ClearAllSelections(true);
        Refresh();
        return;
    }
    SStringTableByRow::PixelToCol(image.h, col);
    // Clicks in the marked columns are consumed here and do not reach the base class, which
    // therefore starts no row drag from them.
    if (fWizard != nullptr && CompWizHasPopupMark(col) && row <= SInt32(fWizard->ControlCount())) {
        // Read before the wizard acts, since its handling of the click may change the selection.
        const bool wasSelected = GetRowSelected(row);
        fWizard->ClickWizList(UInt32(row), UInt32(col));
        // The row number is checked again because wizard code ran in between and may have changed
        // the table. A row that was already selected is left as it is.
        if (!wasSelected && row < GetNRows()) {
            ClearAllSelections(false);
            SetRowSelected(row, true, false);
            Refresh();
        }
        return;
    }
    ListTableView::ClickSelf(inMouseDown);
}

void CompWizList::MoveSelection(SInt32 step)
{
    const SInt32 last = GetNRows() - 1;
    // With only the header row there is nothing to select.
    if (last < 1) return;
    SInt32 row = GetFirstSelected();
    if (row > 0) SetRowSelected(row, false, true);
    // With no selection the count starts at the header: a step of 1 gives row 1, and a step of -1
    // gives -1, which wraps to the last row.
    if (row < 0) row = 0;
    row += step;
    // Going past an end lands on the opposite end, however large the step. With 4 controls, row 4
    // plus 1 gives 5 and becomes 1, and row 1 minus 1 gives 0 and becomes 4.
    if (row < 1) row = last;
    if (row > last) row = 1;
    SetRowSelected(row, true, false);
    ScrollToRow(row);
    Refresh();
}

Boolean CompWizList::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    const bool shift = (inKeyEvent.modifiers & shiftKey) != 0;
    switch (key) {
    case kCWKeyBackspace:
    case kCWKeyDelete:
        // Both delete keys count as handled even when no wizard is set, so they are not passed up
        // the command chain.
        if (fWizard != nullptr) fWizard->DeleteSelectedRows();
        return true;
    case kCWKeyTab:
    case kCWKeyReturn:
    // Shift reverses the direction, as it does for Tab in a dialog.
    case kCWKeyEnter: MoveSelection(shift ? -1 : 1); return true;
    case kCWKeyUp:
    case kCWKeyLeft: MoveSelection(-1); return true;
    case kCWKeyDown:
    case kCWKeyRight: MoveSelection(1); return true;
    default: return LCommander::HandleKeyPress(inKeyEvent);
    }
}

void CompWizList::DrawSelf()
{
    // The base class draws the cells first, so that the marks lie on top of them.
    ListTableView::DrawSelf();
    if (fWizard == nullptr) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    const UInt32 count = fWizard->ControlCount();
    for (UInt32 row = 1; row <= count; ++row) {
        for (SInt32 col : {SInt32(kCWColUse), SInt32(kCWColPrimaryColor), SInt32(kCWColPositive),
                           SInt32(kCWColNegative)}) {
            // A column of no width is hidden and gets no mark.
            if (GetColWidth(col) <= 0) continue;
            const Rect cell = GetCellRect(SInt32(row), col);
            const SInt32 height = cell.bottom - cell.top;
            const SInt32 left = frame.left + cell.left + 4;
            // Centers a mark 3 pixels high: in a cell 15 pixels high its lower tip is (15 - 3) / 2
            // = 6 pixels above the bottom, which leaves 6 above its top edge.
            const SInt32 bottom = frame.top + ImageToLocalV(cell.bottom) - (height - 3) / 2;
            sPicGraph.PenNormal();
            sPicGraph.RGBForeColor(&kBlack);
            // A triangle pointing down, drawn from its lower tip: up to the left, across the top
            // in gray, and back down to the tip. The three relative lines add up to zero.
            sPicGraph.MoveTo(short(left), short(bottom));
            sPicGraph.Line(-3, -3);
            sPicGraph.RGBForeColor(&kGray10);
            sPicGraph.Line(6, 0);
            sPicGraph.RGBForeColor(&kBlack);
            sPicGraph.Line(-3, 3);
        }
    }
}

// ---- drops -------------------------------------------------------------------------------------

Boolean CompWizList::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    // The record refers to a node in this process's memory, so a drag from another application
    // can't be used.
    if (!DragIsFromThisApplication(inDragRef)) return false;
    for (FlavorType flavor : {kCompWizPopulationFlavor, kCompWizSampleFlavor}) {
        // The flavor alone is not enough: the data must also be exactly as long as a DragInfoRec.
        Size size = 0;
        if (GetFlavorDataSize(inDragRef, inItemRef, flavor, &size) == noErr && size == Size(sizeof(DragInfoRec)))
            return true;
    }
    return false;
}

void CompWizList::DoDragReceive(DragReference inDragRef)
{
    if (fWizard == nullptr || !DragIsFromThisApplication(inDragRef)) return;
    UInt16 items = 0;
    if (CountDragItems(inDragRef, &items) != noErr || items == 0) return;
    // Remembered so that the end of the method can tell a first drop, after which row 1 is
    // selected.
    const UInt32 controlsBefore = fWizard->ControlCount();
    if (items > kCompWizMaxDropWithoutAsking &&
        !ConfirmButtonNames(kConfirmCompWizardManyDropped, "Yes", "Don't Add", 0))
        return;
    FWorkspace* lastWorkspace = nullptr;
    for (UInt32 i = 1; i <= items; ++i) {
        ItemReference item = 0;
        // An item that can't be read is skipped and the rest of the drop still goes on.
        if (GetDragItemReferenceNumber(inDragRef, i, &item) != noErr) continue;
        DragInfoRec record;
        if (!ReadNodeDragRecord(inDragRef, item, record)) continue;
        auto* node = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
        if (node != nullptr) lastWorkspace = node->GetWorkspace();
        AddTree(record);
    }
    // These passes work on the whole control list, so they run once after the last item and not
    // for each one. Sort comes after fluors and gates are assigned, and CompDefChanged last, when
    // the definition is complete.
    fWizard->AssignFluors();
    fWizard->ReconcilePosNegFailures();
    fWizard->Sort();
    fWizard->ChangeScatterGates();
    fWizard->CompDefChanged();
    if (lastWorkspace != nullptr) AnalysisHostOf(lastWorkspace)->DropNodeLists();
    if (controlsBefore == 0 && fWizard->ControlCount() > 0) SetRowSelected(1, true, false);
}

void CompWizList::AddTree(DragInfoRec& record)
{
    if (fWizard == nullptr) return;
    // The record names a live node of this process; only the wizard's own
    // workspace gives controls.
    auto* root = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
    if (root == nullptr || root->GetWorkspace() != fWizard->GetWorkspace()) return;
    // An explicit stack takes the place of recursion, so deep gating trees use no call stack. The
    // dragged node is visited too, then everything below it.
    std::vector<FAnalysisNode*> pending{root};
    while (!pending.empty()) {
        FAnalysisNode* node = pending.back();
        pending.pop_back();
        if (dynamic_cast<FPopulationNode*>(node) != nullptr) {
            FSample* sample = node->ParentSample();
            // The sample becomes the control, not the population. A sample with five populations
            // is passed to AddNode five times, as nothing here filters repeats; a sample node with
            // no populations below it adds nothing.
            if (sample != nullptr && sample->GetNode() != nullptr) fWizard->AddNode(sample->GetNode());
        }
        for (STreeNode* child = node->Child(); child != nullptr; child = child->Next())
            if (auto* analysis = dynamic_cast<FAnalysisNode*>(child)) pending.push_back(analysis);
    }
}

// ---- the wizard's side of the table ------------------------------------------------------------

void FCompWizard::ClickWizList(UInt32 row, UInt32 col)
{
    // Rows count from 1 because row 0 is the header; GetMenuChoices and the other wizard calls use
    // the same numbering.
    if (fWizList == nullptr || row < 1 || row > ControlCount()) return;
    switch (col) {
    case kCWColUse: SetSampleInclusion(row, !SampleIncluded(row)); break;
    case kCWColPositive:
        // A universal negative has no positive gate to choose, so its cell does not open.
        if (!IsUniversalNegative(row)) fWizList->StartEditing(row, col);
        break;
    case kCWColPrimaryColor:
    case kCWColCompName:
    case kCWColNegative: fWizList->StartEditing(row, col); break;
    default: break;
    }
}

void FCompWizard::DoubleClick(UInt32 row, UInt32 col)
{
    if (fWizList == nullptr || row < 1 || row > ControlCount()) return;
    if (col == UInt32(kCWColSampleName)) OpenGraphic(row, false, false);
    else if (col == UInt32(kCWColCompName)) fWizList->StartEditing(row, col);
}

// Builds the pop-up for the cell being edited. An entry of "-" is a divider, and the list depends
// on the column and partly on what the cell already holds.
void FCompWizard::GetMenuChoices(UInt32 row, UInt32 col, SStringArray& list)
{
    list.Clear();
    auto add = [&list](const SString& text) { list.InsertItemAt(list.GetCount(), text); };
    FSampleNode* node = ControlNode(row);
    const SString cell = CellText(row, col);
    switch (col) {
    case kCWColPrimaryColor: {
        FSample* sample = node != nullptr ? node->GetSample() : nullptr;
        // The sample is tested in the loop condition, so a row without a node or sample still gets
        // the unstained choice below.
        for (SInt16 i = 0; sample != nullptr && i < sample->GetNParms(); ++i) {
            GParameter* parameter = sample->GetParmNoLoad(i);
            if (parameter == nullptr || parameter->IsCompensated()) continue;
            const SString name = parameter->Name();
            // A parameter is offered when it is uncompensated, among the wizard's accepted ones
            // and a fluorescence parameter; a name that occurs twice is listed once.
            if (fAcceptableParms.FindIndexOf(name) < 0) continue;
            if (!GParameter::IsFluorescenceParameter(name, parameter)) continue;
            if (list.FindIndexOf(name) < 0) add(name);
        }
        add(SString("-"));
        add(SString(kUnstained));
        break;
    }
    case kCWColCompName:
        add(SString("All: Copy from Sample names"));
        add(SString("All: Copy from Stain names"));
        add(SString("All: Copy from Keyword"));
        add(SString("All: Paste from Clipboard"));
        if (gPreviouslyDefinedCompNames.GetCount() > 0) {
            add(SString("-"));
            list.Append(gPreviouslyDefinedCompNames);
        }
        break;
    case kCWColPositive:
    case kCWColNegative: {
        if (!cell.IsBlank()) add(SString(kClearEntry));
        if (node != nullptr) {
            SStringArray paths;
            node->GetAllPaths(paths, true, false);
            for (SInt32 i = 0; i < paths.GetCount(); ++i)
                if (!paths[i]->IsEmpty()) add(*paths[i]);
        }
        if (col == UInt32(kCWColNegative)) {
            SStringArray shared;
            // Offers the negatives already used by the controls to every row, as an asterisk, the
            // sample name, the separator and the gate path. A cell that starts with an asterisk is
            // itself such a reference and is skipped, so references are not nested.
            for (UInt32 r = 1; r <= ControlCount(); ++r) {
                const SString negative = CellText(r, kCWColNegative);
                if (negative.IsEmpty() || negative.StartsWith('*')) continue;
                SString entry("*");
                entry.Append(CellText(r, kCWColSampleName));
                entry.Append(kSampleGateSeparator);
                entry.Append(negative);
                if (shared.FindIndexOf(entry) < 0) shared.InsertItemAt(shared.GetCount(), entry);
            }
            if (shared.GetCount() > 0) {
                add(SString("-"));
                list.Append(shared);
            }
        }
        // There is a gate to open only when the cell names one.
        if (!cell.IsEmpty()) {
            add(SString("-"));
            add(SString(kOpenGraphic));
        }
        break;
    }
    default: break;
    }
    // The divider goes in front in every case, even for a column that has no choices.
    list.InsertItemAt(0, SString("-"));
}

// Acts on the value chosen or typed in the edit field. Without an open edit it does nothing, which
// also absorbs the second announcement the field makes while FinishEditing takes the keys from it.
void FCompWizard::HandleEditField()
{
    if (fWizList == nullptr || !fWizList->IsEditing()) return;
    unsigned long row = 0;
    unsigned long col = 0;
    SString text;
    fWizList->GetEditValues(row, col, text);
    if ((col == kCWColPositive || col == kCWColNegative) && text.IsEqual(SString(kOpenGraphic))) {
        // Opening the graph is a command, so the edit closes without storing and the cell keeps
        // its gate.
        fWizList->FinishEditing(false);
        OpenGraphic(UInt32(row), col == kCWColPositive, col == kCWColNegative);
        return;
    }
    if (col == kCWColCompName) {
        // The text may be one of the "All:" commands, so it is not stored in the cell here but
        // handed to HandleFluorNameOperation.
        fWizList->FinishEditing(false);
        HandleFluorNameOperation(UInt32(row), UInt32(col), text);
        CompDefChanged();
        return;
    }
    // The gate and its name are fetched before the new value is stored and before any cleanup gate
    // is removed, since both are needed afterwards to turn a positive into a negative.
    FPopulationNode* positive = GetPositiveGate(UInt32(row));
    SString positiveName;
    if (positive != nullptr) positive->GetName(positiveName);
    fWizList->FinishEditing(true);
    if (col == kCWColPrimaryColor) {
        if (positive != nullptr) {
            // No gate name ends with this text, so no cleanup gate is kept.
            SString keepNone("*QY*Any");
            RemoveOtherCleanedGates(positive, keepNone, true);
        }
        if (text.IsEqual(SString(kUnstained))) {
            // A control changed to unstained has no positive, so its old positive gate serves as
            // the negative, unless a negative is already set. For a cleanup gate the path of its
            // parent is used instead.
            if (positive != nullptr && !CellText(UInt32(row), kCWColPositive).IsEmpty() &&
                CellText(UInt32(row), kCWColNegative).IsEmpty()) {
                SString negative = CellText(UInt32(row), kCWColPositive);
                auto* parent = dynamic_cast<FPopulationNode*>(positive->Parent());
                if (CompWizIsCleanupGate(positiveName) && parent != nullptr) parent->PopulationPath(negative);
                SetCellText(UInt32(row), kCWColNegative, negative);
            }
            SetCellText(UInt32(row), kCWColPositive, SString());
            ComputeUniversalNegativeStats(UInt32(row));
        }
        // The order matters: the gates are found first, then the hierarchy is made, and the
        // cleanups are added to it last.
        FindPosNegGates(UInt32(row), false);
        CreateGatingHierarchy(UInt32(row), true);
        AddCleanups(SInt32(row), true);
        static const char kUserMark[] = {'\xA5', 0};
        // Marks the row as having a primary color picked through the edit field.
        SetCellText(UInt32(row), kCWColUserColor, SString(kUserMark));
    }
    CompDefChanged();
}
