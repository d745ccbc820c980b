/*
 * Edits a legend's columns, colours, frame width and text style through a dialog that works on its
 * own copy of the columns. The constructor finds the panes, Fill loads them from the legend, and
 * Run then loops over queued messages until OK or Cancel. ListenToMessage decides which messages
 * reach that queue, and the insert paths all end in AppendRow, which adds a row of command,
 * heading and type word to the list. Statistics take a detour: another window puts them into
 * fChosen, and Run moves them into the list after each message. Apply writes the controls back and
 * rebuilds the legend's table from the list rows.
 */
#include "Source/UI/LayoutEditor/FLayout/FLegendOptionsDlog.h"

#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendStatSubTable.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include <vector>

namespace {

const char* const kLegendDlogSource = "FLegendOptionsDlog";
const char* const kLegendKeywordPrompt =
    "Choose one or more keywords from the list below.  The Include button adds the selected keywords to the Legend.";
constexpr ResIDT kLegendListTraits = 129;

// Gives null both for a missing pane and for one of another class. A check name makes the pane
// required and reports its absence; a null check makes it optional, so whoever uses the pointer
// must test it, as with the width menu.
template <class T>
T* LegendDlogPane(LWindow* window, PaneIDT id, const char* check)
{
    T* pane = window != nullptr ? dynamic_cast<T*>(window->FindPaneByID(id)) : nullptr;
    if (pane == nullptr && check != nullptr) AssertionFailed(check, kLegendDlogSource, __LINE__);
    return pane;
}

// The piece type of a type word; any other word is text.
QYMLPieceType LegendDlogTypeOfWord(const SString& word)
{
    // Needs QYMLNames to be indexed by piece type, with the types from keyword to property
    // contiguous. AppendRow writes words from the same table, so a type survives the trip through
    // the hidden cell.
    for (UInt8 type = kQYMLKeywordPiece; type <= kQYMLPropertyPiece; ++type)
        if (word.IsEqual(SString(QYMLNames[type]))) return static_cast<QYMLPieceType>(type);
    return kQYMLTextPiece;
}

// A cell that does not exist reads as an empty string, so Apply need not test each one.
SString LegendDlogCell(const EditRowTableView* list, SInt32 row, SInt32 column)
{
    const SString* cell = list->GetCell(row, column);
    return cell != nullptr ? *cell : SString();
}

// The ready-made columns of the insert menu, by item.
struct LegendInsertItem {
    // Matched against the insert menu's value. No entry uses item 1, the menu's resting value, and
    // items 14 to 16 are left to the switch in Insert.
    SInt32 item;
    const char* heading;
    UInt8 type;
    const char* command;
};
const LegendInsertItem kLegendInsertItems[] = {
    {2, "Gate", kQYMLPropertyPiece, "GateName"},
    {3, "Gate", kQYMLPropertyPiece, "IndentedGateName"},
    {4, "Sample", kQYMLPropertyPiece, "SampleName"},
    {5, "Gating list", kQYMLPropertyPiece, "Path"},
    {6, "Count", kQYMLStatisticPiece, kQyntelStatisticStrings[10]},
    {7, "%Total", kQYMLStatisticPiece, kQyntelStatisticStrings[7]},
    {8, "%", kQYMLStatisticPiece, kQyntelStatisticStrings[8]},
    {9, "Comments", kQYMLPropertyPiece, "Comment"},
    {10, "Gate Coordinates", kQYMLPropertyPiece, "GateCoordinates"},
    {11, "Gate QYML", kQYMLPropertyPiece, "GateQYML"},
    {12, "Gate Center & Area", kQYMLPropertyPiece, "GatePositionArea"},
    {13, "Magnetic Offset", kQYMLPropertyPiece, "GateOffsetVector"},
};

// The row a workspace display column gives, by its column type.
struct LegendWorkspaceColumn {
    UInt8 columnType;
    UInt8 type;
    const char* command;  // null: the column's heading (a keyword)
};
// The statistics must agree with the insert menu's: column type 2 uses string 8, as menu item 8
// does, type 3 uses string 10 like item 6, and type 4 uses string 7 like item 7. A column type not
// listed here adds no row.
const LegendWorkspaceColumn kLegendWorkspaceColumns[] = {
    {2, kQYMLStatisticPiece, kQyntelStatisticStrings[8]},
    {3, kQYMLStatisticPiece, kQyntelStatisticStrings[10]},
    {4, kQYMLStatisticPiece, kQyntelStatisticStrings[7]},
    {5, kQYMLKeywordPiece, nullptr},
    {7, kQYMLPropertyPiece, "CompensationMatrixName"},
    {10, kQYMLPropertyPiece, "Comment"},
    {12, kQYMLPropertyPiece, "GateCoordinates"},
    {13, kQYMLPropertyPiece, "GateOffsetVector"},
    {14, kQYMLPropertyPiece, "CompensationMatrix"},
    {18, kQYMLPropertyPiece, "GatePositionArea"},
    {19, kQYMLPropertyPiece, "GateQYML"},
};

}  // namespace

// ---- construction -------------------------------------------------------------------------------

FLegendOptionsDlog::FLegendOptionsDlog(FLegendItem& legend)
    : FStDialogEditor(kLegendOptionsLayout, LCommander::GetTopCommander()), fLegend(&legend)
{
    LWindow* window = GetDialog();
    if (window == nullptr) AssertionFailed("window", kLegendDlogSource, __LINE__);
    // Shown once filled.
    window->Hide();
    fHideColorLine = LegendDlogPane<LControl>(window, 'HBox', "hideColorLine");
    fAddStats = LegendDlogPane<LControl>(window, 'AddS', "addSubsets");
    fGridSwatch = LegendDlogPane<SPopUpColorPalette>(window, 'GrdC', "gridColorSwatch");
    fFillSwatch = LegendDlogPane<SPopUpColorPalette>(window, 'FPop', "fillColorSwatch");
    fPenSwatch = LegendDlogPane<SPopUpColorPalette>(window, 'PPop', "penColorSwatch");
    fList = LegendDlogPane<EditRowTableView>(window, 'SLst', "cols");
    fInsertMenu = LegendDlogPane<SPopupMenu>(window, 'Inse', "insertMenu");
    // Optional, hence the null check name: Fill skips it when absent and Apply then uses a width
    // of 1.
    fWidthMenu = LegendDlogPane<SPopupMenu>(window, 'Wght', nullptr);
}

// StatTarget was handed fChosen, a member of this object, so the target has to be withdrawn here,
// before the members are destroyed. The flag limits this to dialogs that did hand it over.
FLegendOptionsDlog::~FLegendOptionsDlog()
{
    // The statistics window aimed at the list is this window's sub-commander
    // and goes with it.
    if (fStatsTargeted) FStatDialog::ClearTarget(fChosen);
}

// ---- filling ------------------------------------------------------------------------------------

void FLegendOptionsDlog::Fill()
{
    FChartItem* parent = fLegend->GetParentItem();
    // Stays null for a legend without a parent chart; Insert then offers only the ready-made
    // columns.
    fNode = parent != nullptr ? parent->CurrentGraphNode(1) : nullptr;
    fHideColorLine->SetValue(parent != nullptr && parent->GetHideLegendColorLine() != 0 ? 1 : 0);
    fGridSwatch->SetColor(fLegend->GetGridColor());
    fFillSwatch->SetColor(fLegend->GetFillColor());
    fPenSwatch->SetColor(fLegend->GetLineColor());

    fList->fSingleColumn = false;
    fList->fWidenLastColumn = false;
    fList->fKeepWidths = true;
    fList->fEditOnActivate = false;
    fList->SetTableRowHeight(12);
    fList->SetTableTextTraits(kLegendListTraits);
    fList->SetSpacing(1, 1, 8, 2);
    fList->AllowMultipleSelect(true);
    fList->SetGrid(1, 1, kGray2);
    fList->AddListener(this);
    FLegendStatSubTable* table = fLegend->GetSubTable();
    // List row c stands for table column c, and Apply writes rows back by the same index, so
    // column order is kept. A legend without a table starts with an empty list.
    for (SInt32 c = 0, n = table != nullptr ? table->CountColumns() : 0; c < n; ++c) {
        QYMLPieceType type = kQYMLTextPiece;
        SString command;
        SString heading;
        table->GetContents(c, type, command, heading);
        AppendRow(command, heading, UInt8(type));
    }
    FitColumns();

    if (fWidthMenu != nullptr) {
        // Only the width is shown in the dialog; the other three values are read because the call
        // returns them together.
        UInt8 width = 0, height = 0, arrow = 0, pattern = 0;
        GetLineAttributes(fLegend->GetLineStyle(), width, height, arrow, pattern);
        fWidthMenu->SetValue(LineWidthToPopupVal(width));
    }
    const TextTraitsRecord traits = fLegend->GetTextTraits();
    fLegend->SetFontSpecs(GetDialog(), traits);
    fLegend->SetCaptionsFontSpecs(GetDialog(), traits);
    // Filling broadcast into the queue; none of it was the person's.
    ClearQueue();
}

// Adds at the end: with 4 rows present, row is 4, the list grows to 5 and index 4 is filled. The
// list must grow before the cells are dereferenced. A type beyond the property type is stored
// under the name at index 0. Column widths are not touched, so callers run FitColumns once after a
// batch.
void FLegendOptionsDlog::AppendRow(const SString& command, const SString& heading, UInt8 type)
{
    const SInt32 row = fList->GetNRows();
    fList->ExpandTo(row + 1, 3);
    (*(*fList)[row])[kCommandCell]->Assign(command);
    (*(*fList)[row])[kHeadingCell]->Assign(heading);
    (*(*fList)[row])[kTypeCell]->Assign(SString(QYMLNames[type <= UInt8(kQYMLPropertyPiece) ? type : 0]));
    fList->RowsChanged();
}

void FLegendOptionsDlog::FitColumns()
{
    // Sizing comes first because it would otherwise give the type column a visible width again.
    fList->SizeWidthsToText(0);
    // The type word stays hidden.
    fList->SetColWidth(kTypeCell, 0);
    fList->Refresh();
}

// ---- the loop -----------------------------------------------------------------------------------

void FLegendOptionsDlog::ListenToMessage(MessageT message, void* param)
{
    // The answer goes back through the sender's own cell, where column -1 refuses the edit. It
    // must be given at once, since a queued message would be handled too late.
    if (message == msg_ERTVAboutToEdit) {
        if (auto* cell = static_cast<RTVCell*>(param); cell != nullptr && cell->column >= kTypeCell) cell->column = -1;
        return;
    }
    // Only what the loop answers is queued, so that the list's own
    // notifications never stand between the person and OK.
    switch (message) {
        case 'Okay':
        case 'Upda':
        case 'Cncl':
        case 'Help':
        case 'Stat':
        case msg_ERTVCellChanged:
        case 'ObF0':
        case 'ObF1':
        case 'ObF2':
        case 'ObF3':
        case 'ObF4':
            break;
        case 'Inse':
            // Run puts the menu back to item 1 after each insertion; the message that causes is
            // dropped here, so it is not taken for a new choice.
            if (fResettingInsertMenu) return;
            break;
        default:
            return;
    }
    FStDialogEditor::ListenToMessage(message, param);
}

bool FLegendOptionsDlog::Run()
{
    Fill();
    LWindow* window = GetDialog();
    window->Show();
    window->Select();
    for (;;) {
        const MessageT message = DoDialog();
        // Done before the message is handled, so that statistics picked just before OK or Update
        // are already rows when Apply reads the list.
        TakeChosenStatistics();
        switch (message) {
            case 'Okay':
                Apply();
                return fApplied;
            case 'Upda':
                Apply();
                break;
            case 'Cncl':
                // Apply sets fApplied and nothing clears it, so Update followed by Cancel returns
                // true.
                return fApplied;
            case 'Help':
                LaunchHelpUrl(kLegendOptionsHelpPage);
                break;
            case 'Stat':
                Insert(kInsertStatisticsItem);
                break;
            case 'Inse': {
                const SInt32 item = fInsertMenu->GetValue();
                // Item 1 is the resting value and inserts nothing.
                if (item <= 1) break;
                Insert(item);
                fResettingInsertMenu = true;
                fInsertMenu->SetValue(1);
                fResettingInsertMenu = false;
                FitColumns();
                break;
            }
            case msg_ERTVCellChanged:
                FitColumns();
                break;
            case 'ObF0':
            case 'ObF1':
            case 'ObF2':
            case 'ObF3':
            case 'ObF4': {
                // Works on a local copy so the captions follow the controls; SetTextTraits is left
                // to Apply.
                TextTraitsRecord traits = fLegend->GetTextTraits();
                fLegend->ReadFontSpecs(window, traits);
                fLegend->SetCaptionsFontSpecs(window, traits);
                break;
            }
            default:
                break;
        }
    }
}

void FLegendOptionsDlog::TakeChosenStatistics()
{
    // With nothing new, the checkbox keeps the person's setting. Otherwise the names are copied
    // into rows and then cleared, or the next turn would add them again.
    if (fChosen.GetCount() == 0) return;
    for (SInt32 i = 0; i < fChosen.GetCount(); ++i) AppendRow(*fChosen[i], SString(), kQYMLStatisticPiece);
    fChosen.Clear();
    FitColumns();
    // Ticks the box that makes Apply call AddStatsToSubsets, since statistics have just been
    // added.
    fAddStats->SetValue(1);
}

// ---- inserting ----------------------------------------------------------------------------------

void FLegendOptionsDlog::Insert(SInt32 item)
{
    // Ready-made columns need no graph node, so they are tried before the node test. Item 7, for
    // example, adds a statistic row headed "%Total" and returns.
    for (const LegendInsertItem& ready : kLegendInsertItems)
        if (ready.item == item) {
            AppendRow(SString(ready.command), SString(ready.heading), ready.type);
            return;
        }
    if (fNode == nullptr) return;
    switch (item) {
        case kInsertKeywordsItem:
            InsertKeywords();
            break;
        case kInsertStatisticsItem:
            // No row is added here. The picks arrive in fChosen later and TakeChosenStatistics
            // turns them into rows.
            FStatDialog::StatTarget(fChosen, fNode, GetDialog());
            fStatsTargeted = true;
            break;
        case kInsertWorkspaceColumnsItem:
            InsertWorkspaceColumns();
            break;
        default:
            break;
    }
}

void FLegendOptionsDlog::InsertKeywords()
{
    FSample* sample = fNode->ParentSample();
    if (sample == nullptr) return;
    TSArray<FSample*> samples;
    samples[0] = sample;
    SStringArray chosen;
    {
        // The inner block destroys the picker before any rows are added. An empty choice adds
        // none.
        FSamplePickKeywordDialog picker(samples, chosen, SString(kLegendKeywordPrompt), false);
        picker.DlogLoop();
    }
    for (SInt32 i = 0; i < chosen.GetCount(); ++i) AppendRow(*chosen[i], SString(), kQYMLKeywordPiece);
}

void FLegendOptionsDlog::InsertWorkspaceColumns()
{
    // Stands in for the workspace's first column, which is why the loop below starts at 2. It is
    // added even when there is no column bar.
    AppendRow(SString("IndentedGateName"), SString(), kQYMLPropertyPiece);
    FWorkspace* workspace = fNode->GetWorkspace();
    FSplitViewCMgr* columns = ColumnBarOf(workspace);
    if (columns == nullptr) return;
    for (SInt32 n = 2; n <= columns->GetColumnCount(); ++n) {
        const UInt8 columnType = columns->GetColumnType(n);
        for (const LegendWorkspaceColumn& known : kLegendWorkspaceColumns)
            if (known.columnType == columnType) {
                // A column of type 5 has no fixed command, so its heading becomes the keyword. The
                // row's own heading stays blank in every case.
                AppendRow(known.command != nullptr ? SString(known.command) : columns->GetColumnHeading(n), SString(),
                          known.type);
                break;
            }
    }
}

// ---- applying -----------------------------------------------------------------------------------

void FLegendOptionsDlog::Apply()
{
    // Ends any edit still open in a cell, so that its text is in the list before the rows are read
    // below.
    fList->FinishEditing();
    // This setting belongs to the parent chart, not the legend, so it is skipped when there is no
    // parent.
    if (FChartItem* parent = fLegend->GetParentItem())
        parent->SetHideLegendColorLine(fHideColorLine->GetValue() != 0 ? 1 : 0);
    fLegend->SetFillColor(fFillSwatch->GetColor());
    fLegend->SetLineColor(fPenSwatch->GetColor());
    fLegend->SetGridColor(fGridSwatch->GetColor());
    const UInt8 width = fWidthMenu != nullptr ? PopupToWidth(fWidthMenu->GetValue()) : 1;
    LineStyleT style = fLegend->GetLineStyle();
    // Width and height get the same value, giving the frame equal thickness both ways.
    SetLineAttributes(style, width, width, 1, 1);
    fLegend->SetLineStyle(style);
    TextTraitsRecord traits = fLegend->GetTextTraits();
    fLegend->ReadFontSpecs(GetDialog(), traits);
    fLegend->SetTextTraits(traits);

    if (FLegendStatSubTable* table = fLegend->GetSubTable()) {
        // The table is rebuilt from nothing, so deleted or reordered rows need no tracking, and an
        // empty list leaves no columns.
        table->DeleteColumns();
        // A blank heading is none: the table shows the command instead.
        for (SInt32 row = 0; row < fList->GetNRows(); ++row)
            table->AddQYMLAt(row, LegendDlogTypeOfWord(LegendDlogCell(fList, row, kTypeCell)),
                             LegendDlogCell(fList, row, kCommandCell), LegendDlogCell(fList, row, kHeadingCell));
    }
    // Has to follow the column changes above, because the legend's rows are filled from the new
    // columns.
    fLegend->FillSubTable();
    fLegend->Refresh();
    if (fAddStats->GetValue() != 0) fLegend->AddStatsToSubsets();
    fApplied = true;
}
