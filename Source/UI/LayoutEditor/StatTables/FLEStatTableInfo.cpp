/*
 * Runs the dialog that edits a statistic table through a list of columns, a list of rows and a set
 * of appearance panes. CreateDialog builds the window and attaches the table, and SetUpFromTable
 * copies the table's state into the panes while listening is stopped. After that the panes'
 * messages arrive in ListenToMessage, which changes the lists and calls ApplyToTable on Okay or
 * Update. The row style, a row's mark and going live reach the table at once instead. Okay and
 * Cancel only note the wish to close, and SpendTime carries it out later. The table's own code
 * reaches the dialog through the service object at the end.
 */
#include "Source/UI/LayoutEditor/StatTables/FLEStatTableInfo.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/Framework/UServices.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "SClass/Utilities/SClassUtils.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/UI/LayoutEditor/StatTables/FLEStatListView.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableSizes.h"
#include "Source/UI/LayoutEditor/StatTables/SNodeListView.h"
#include "Source/Documents/LayoutEditor/StatTables/StatTableListCells.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

// The table's window service, where the table declares one.
class IStatTableDialogs;

// Shared by all dialogs of the session: CloseWindow stores the state of the triangle here, and the
// next SetUpFromTable folds the section again if it was closed.
bool FLEStatTableInfo::appearanceViewOpen = false;
SInt32 FLEStatTableInfo::lastSavedSubsetsValue = 0;
// Names the dialog created last; a dialog that ends clears it only if it is still the one named.
FLEStatTableInfo* FLEStatTableInfo::sOpenDialog = nullptr;

namespace {

// Cells of a column entry and of a row entry (after ShowSampleName).
enum : SInt32 { kColKind = 0, kColCommand = 1, kColSubset = 2, kColTitle = 3 };
enum : SInt32 { kRowSampleID = 0, kRowSampleName = 1, kRowPath = 2 };

constexpr PaneIDT kFontPanesTable = 'TbF0';
constexpr PaneIDT kFontPanesHeader = 'HdF0';
constexpr ResIDT kStatTableListTraits = 129;
constexpr MessageT kMsgOkay = 'Okay';
constexpr MessageT kMsgUpdate = 'Upda';
constexpr MessageT kMsgCancel = 'Cncl';
constexpr MessageT kMsgHelp = 'Help';
constexpr MessageT kMsgInsert = 'Inse';
constexpr MessageT kMsgStat = 'Stat';
constexpr MessageT kMsgLive = 'Live';
// This code and the next two are also the IDs of the panes themselves. Their messages carry the
// control's new value, which ListenToMessage reads from ioParam.
constexpr MessageT kMsgTriangle = 'Tri1';
constexpr MessageT kMsgSamples = 'TSmp';
constexpr MessageT kMsgSubsets = 'TSub';
// The answers to the two questions of ChangeTableRowStyle: the first question offers Chan and
// Canc, the second Move, Remo and Canc.
constexpr MessageT kAnswerChange = 'Chan';
constexpr MessageT kAnswerMove = 'Move';
constexpr MessageT kAnswerRemove = 'Remo';
constexpr MessageT kAnswerCancel = 'Canc';

const char* const kToSamplesText =
    "Some rows name populations. Move these populations into the columns, or remove them?";
const char* const kToSubsetsText =
    "Some columns name populations. Rows of populations take the columns' statistics without them. "
    "Change the rows?";
const char* const kKeywordPrompt =
    "Choose one or more keywords from the list below.  The Include button adds the selected keywords to the "
    "Layout Table.";

// What an insert menu item puts in.
enum class StatInsertKind { kNone, kEntry, kKeywords, kStatistics, kWorkspaceColumns };
// Describes one menu item. Outside kEntry, word and command are null, so they may be read only
// after testing kind.
struct StatInsertItem {
    StatInsertKind kind;
    const char* word;     // cell 0
    const char* command;  // cell 1
    // Whether the entry takes the population chosen in the subsets menu; without it the subset
    // cell stays empty.
    bool takesSubset;
};

StatInsertItem StatInsertProperty(const char* name, bool subset)
{
    return {StatInsertKind::kEntry, QYMLPropertyString, name, subset};
}

// The kind indexes the string table without a range check, so callers have to pass a valid kStat_
// value.
StatInsertItem StatInsertStatistic(SInt32 kind) { return {StatInsertKind::kEntry, QYMLStatString, kQyntelStatisticStrings[kind], true}; }

// Items 2 and on of the menu for rows of samples ('InsS') and of populations ('Inse').
StatInsertItem StatInsertFor(SInt32 item, bool forSamples)
{
    // Covers item 1, where InsertColumn leaves the menus at rest, and numbers past the last item.
    const StatInsertItem none{StatInsertKind::kNone, nullptr, nullptr, false};
    if (forSamples) {
        // The case numbers are positions in the menu, so they have to change together with the
        // order of its items.
        switch (item) {
        case 2: return StatInsertProperty(QYMLNodeProperty_SampleName, false);
        case 3: return StatInsertStatistic(kStat_Count);
        case 4: return StatInsertStatistic(kStat_FreqOfTotal);
        case 5: return StatInsertStatistic(kStat_FreqOfParent);
        case 6: return StatInsertProperty(QYMLNodeProperty_Comment, true);
        case 7: return {StatInsertKind::kKeywords, nullptr, nullptr, false};
        case 8: return {StatInsertKind::kStatistics, nullptr, nullptr, false};
        default: return none;
        }
    }
    // The same number means something else in this menu: item 3 is the indented name here, but the
    // count in the menu for samples.
    switch (item) {
    case 2: return StatInsertProperty(QYMLNodeProperty_Name, false);
    case 3: return StatInsertProperty(QYMLNodeProperty_IndentedName, false);
    case 4: return StatInsertProperty(QYMLNodeProperty_SampleName, false);
    case 5: return StatInsertProperty(QYMLNodeProperty_Path, false);
    case 6: return StatInsertStatistic(kStat_Count);
    case 7: return StatInsertStatistic(kStat_FreqOfTotal);
    case 8: return StatInsertStatistic(kStat_FreqOfParent);
    case 9: return StatInsertProperty(QYMLNodeProperty_Comment, true);
    case 10: return StatInsertProperty(QYMLNodeProperty_GateCoordinates, true);
    case 11: return StatInsertProperty(QYMLNodeProperty_GateQYML, true);
    case 12: return StatInsertProperty(QYMLNodeProperty_GateInfo, true);
    case 13: return StatInsertProperty(QYMLNodeProperty_GateOffset, true);
    case 14: return {StatInsertKind::kKeywords, nullptr, nullptr, false};
    case 15: return {StatInsertKind::kStatistics, nullptr, nullptr, false};
    case 16: return {StatInsertKind::kWorkspaceColumns, nullptr, nullptr, false};
    default: return none;
    }
}

// A subset that names a population: neither empty nor "Ungated".
bool IsRealStatSubset(const SString& subset) { return !subset.IsEmpty() && !subset.IsEqual(SString(kText_UngatedName)); }

// A null pane is passed over, so callers can hand in lookups that found nothing.
void ShowStatPane(LPane* pane, bool on)
{
    if (pane == nullptr)
        return;
    if (on)
        pane->Show();
    else
        pane->Hide();
}

// Uses SetValue, whose broadcast reaches the dialog while it listens. That is why bulk settings
// are wrapped in StopListening and StartListening.
void SetStatControl(LControl* control, SInt32 value)
{
    if (control != nullptr)
        control->SetValue(value);
}

}  // namespace

FLEStatTableInfo::FLEStatTableInfo(LStream* inStream) : LWindow(inStream) {}

FLEStatTableInfo::~FLEStatTableInfo()
{
    // The object has to leave the repeater queue before it goes, or SpendTime would be called on
    // freed memory.
    StopRepeating();
    if (sOpenDialog == this)
        sOpenDialog = nullptr;
    UWindowsUsher::RemoveWindow(this);
    FLEStatTable* table = fTable;
    // Cleared before the table is told, so that a message coming back during EditorClosing finds
    // no table and is ignored.
    fTable = nullptr;
    if (table != nullptr) {
        // An exception leaving a destructor would end the program, so it is swallowed here.
        try {
            table->EditorClosing();
        } catch (...) {
        }
    }
    // A statistics dialog may still hold fChosenStats as the place for its choices; the link is
    // cut before this member is destroyed.
    FStatDialog::ClearTarget(fChosenStats);
}

FLEStatTableInfo* FLEStatTableInfo::CreateDialog(FLEStatTable* table, FWorkspace* workspace)
{
    // Registered each time: the class table may have been reset since.
    TRegistrar<FLEStatTableInfo>::Register();
    TRegistrar<SNodeListView>::Register();
    TRegistrar<FLEStatListView>::Register();
    if (table == nullptr)
        return nullptr;
    LWindow* window = nullptr;
    try {
        window = LWindow::CreateWindow(kStatTableInfoLayout, nullptr);
    } catch (const LException&) {
        return nullptr;
    }
    // If the layout yields another window class the cast gives null, and that window is deleted
    // here because nobody else has taken it over.
    auto* dialog = dynamic_cast<FLEStatTableInfo*>(window);
    if (dialog == nullptr) {
        delete window;
        return nullptr;
    }
    UWindowsUsher::AddWindow(dialog);
    dialog->fTable = table;
    dialog->fWorkspace = workspace;
    dialog->SetUpFromTable();
    // Comes after SetUpFromTable, which hides the gate pane and, for a live table, shows the row
    // list; in the other order those settings would win.
    if (dynamic_cast<FLEItemStatTable*>(table) != nullptr)
        dialog->SetGateTable();
    sOpenDialog = dialog;
    return dialog;
}

void FLEStatTableInfo::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    // While CreateDialog is still building the window, fTable is null here, so the set-up waits
    // for the direct call that follows.
    if (fTable != nullptr)
        SetUpFromTable();
}

// The pointers are borrowed: the window owns its panes and deletes them with itself. The IDs have
// to match the layout, and other methods test a pointer for null before using it.
void FLEStatTableInfo::FindPanes()
{
    addSubsets = FindRequiredPane<LControl>(this, 'AddS', "addSubsets");
    firstRowIsHeader = FindRequiredPane<LControl>(this, 'RowH', "firstRowIsHeader");
    firstColIsHeader = FindRequiredPane<LControl>(this, 'ColH', "firstColIsHeader");
    allLayerGates = FindRequiredPane<LControl>(this, 'OvGt', "allLayerGates");
    resize = FindRequiredPane<LControl>(this, 'Resi', "resize");
    tableRowsAreSamples = FindRequiredPane<LControl>(this, 'TSmp', "tableRowsAreSamples");
    tableRowsAreSubsets = FindRequiredPane<LControl>(this, 'TSub', "tableRowsAreSubsets");
    hMargin = FindRequiredPane<LEditField>(this, 'HMar', "hMargin");
    vMargin = FindRequiredPane<LEditField>(this, 'VMar', "vMargin");
    tableFontColor = FindRequiredPane<SPopUpPalette>(this, 'TbF3', "tableFontColor");
    tableFillColor = FindRequiredPane<SPopUpPalette>(this, 'FlCl', "tableFillColor");
    tableOuterColor = FindRequiredPane<SPopUpPalette>(this, 'TOCl', "tableOuterColor");
    gridColor = FindRequiredPane<SPopUpPalette>(this, 'GrCl', "gridColor");
    headerBorderColor = FindRequiredPane<SPopUpPalette>(this, 'HdCl', "headerBorderColor");
    headerFillColor = FindRequiredPane<SPopUpPalette>(this, 'HdFl', "headerFillColor");
    headerTextColor = FindRequiredPane<SPopUpPalette>(this, 'HdF3', "headerTextColor");
    cols = FindRequiredPane<FLEStatListView>(this, 'SLst', "cols");
    rws = FindRequiredPane<SNodeListView>(this, 'Tabl', "rws");
    insertMenu = FindRequiredPane<SPopupMenu>(this, 'Inse', "insertMenu");
    insertSampsMenu = FindRequiredPane<SPopupMenu>(this, 'InsS', "insertSampsMenu");
    tableOuterWidth = FindRequiredPane<SPopupMenu>(this, 'TOWt', "tableOuterWidth");
    gridWidth = FindRequiredPane<SPopupMenu>(this, 'GrWt', "gridWidth");
    headerWidth = FindRequiredPane<SPopupMenu>(this, 'HdWt', "headerWidth");
    cellHorizontalJustification = FindRequiredPane<SPopupMenu>(this, 'HJus', "cellHorizontalJustification");
    cellVerticalJustification = FindRequiredPane<SPopupMenu>(this, 'VJus', "cellVerticalJustification");
    subsets = FindRequiredPane<SPopupMenu>(this, 'Subs', "subsets");
}

void FLEStatTableInfo::SetUpFromTable()
{
    // Both FinishCreateSelf and CreateDialog can lead here; fSetUp lets only the first call
    // through, so the lists are not filled twice.
    if (fSetUp || fTable == nullptr)
        return;
    fSetUp = true;
    FLEStatTable::Style& style = fTable->GetStyle();

    fAppTri = FindRequiredPane<LControl>(this, 'Tri1', "fAppTri");
    appearanceView = FindRequiredPane<LView>(this, 'ApVw', "appearanceView");
    contentView = FindRequiredPane<LView>(this, 'Cont', "contentView");
    liveStatic = FindRequiredPane<LView>(this, 'StLv', "liveStatic");
    statView = FindRequiredPane<LView>(this, 'StVw', "statView");
    sampView = FindRequiredPane<LView>(this, 'SmVw', "sampView");
    gateStatView = FindRequiredPane<LView>(this, 'GSVw', "gateStatView");
    bar = FindRequiredPane<SPaneSeparatorBar>(this, 'PSep', "bar");
    const bool live = fTable->IsLive();
    ShowStatPane(gateStatView, false);
    ShowStatPane(statView, live);
    ShowStatPane(sampView, live);
    ShowStatPane(bar, live);
    ShowStatPane(liveStatic, !live);
    if (bar != nullptr) {
        bar->fFirstPane = sampView;
        bar->fSecondPane = statView;
    }

    LinkListenerToBroadcastersDeep(this, this);
    // Setting the panes from the table is no person's choice.
    StopListening();
    FindPanes();
    if (subsets != nullptr) {
        subsets->RemoveAll();
        // A one-item menu for the start. FillSubsetMenu replaces it once a row can supply the
        // populations.
        subsets->Append(SString(kText_UngatedName));
        subsets->SetValue(1);
    }
    FillColumnList();
    FillRowList();

    // Reads the row counts, so both lists have to be filled before this. The control starts at 1
    // when either list is empty and at 0 when both hold entries.
    SetStatControl(resize, rws != nullptr && cols != nullptr && rws->GetNRows() > 0 && cols->GetNRows() > 0 ? 0 : 1);
    SetStatControl(addSubsets, lastSavedSubsetsValue);
    SetStatControl(firstRowIsHeader, style.firstRowHeader);
    SetStatControl(firstColIsHeader, style.firstColHeader);
    InstallStyle();
    fFirstTitle = fTable->HeaderTitles().GetCount() > 0 ? *fTable->HeaderTitles()[0] : SString();
    LPane* styleType = FindPaneByID('Styl');
    if (styleType == nullptr)
        AssertionFailed("styleType", __FILE__, __LINE__);
    // The style pane is offered only for a table with neither rows nor columns.
    ShowStatPane(styleType, fTable->CountRows() == 0 && fTable->CountColumns() == 0);
    SetAppearance();
    StartListening();
    // Runs with listening on again: when the value changes to 0, the triangle's message makes
    // ChangeAppearanceView fold the section. With listening off the triangle would turn and the
    // section would stay open.
    if (!appearanceViewOpen)
        SetStatControl(fAppTri, 0);
}

void FLEStatTableInfo::FillColumnList()
{
    if (cols == nullptr)
        return;
    cols->SetTableRowHeight(12);
    cols->SetTableTextTraits(kStatTableListTraits);
    cols->SetSpacing(1, 1, 8, 2);
    cols->AllowMultipleSelect(true);
    cols->SetGrid(1, 1, kGray2);
    const bool samples = fTable->GetStyle().rowsAreSamples != 0;
    const SStringArray& titles = fTable->HeaderTitles();
    for (SInt32 i = 0, n = fTable->CountColumns(); i < n; ++i) {
        const FLEStatTableColumn* column = fTable->ColumnAt(i);
        // Types above kStatTableProperty are listed under the word for kStatTableText.
        const UInt8 type = column->pieceType <= kStatTableProperty ? column->pieceType : UInt8(kStatTableText);
        SetStatListCell(*cols, i, kColKind, SString(QYMLNames[type]));
        SetStatListCell(*cols, i, kColCommand, column->command);
        // There may be fewer titles than columns; the rest stay empty. A title that equals the
        // command is shown empty too, so the cell holds only titles that differ from it.
        SString title = i < titles.GetCount() ? *titles[i] : SString();
        if (title.IsEqual(column->command))
            title = SString();
        // The list shows a line break as a backslash.
        title.Replace('\r', '\\');
        SetStatListCell(*cols, i, kColTitle, title);
        // A population a column names while rows are populations too: OK
        // writes cell 2 back as it stands, so it is listed either way.
        if (samples)
            SetStatListCell(*cols, i, kColSubset, column->path.IsEmpty() ? SString(kText_UngatedName) : column->path);
        else
            SetStatListCell(*cols, i, kColSubset, column->path);
    }
    // Tells the list which cell is edited and which cells AddNode compares on a drop. With rows of
    // samples the population counts as well, so the same statistic for two populations gives two
    // entries.
    cols->editColumn = kColTitle;
    cols->commandColumn = kColCommand;
    cols->typeColumn = kColKind;
    cols->extraColumn = kColSubset;
    cols->useExtraColumn = samples ? 1 : 0;
    cols->SizeWidthsToText(0);
    cols->RowsChanged();
}

void FLEStatTableInfo::FillRowList()
{
    if (rws == nullptr)
        return;
    const bool samples = fTable->GetStyle().rowsAreSamples != 0;
    rws->SetTableRowHeight(12);
    rws->SetRowTextTraits(0, kStatTableListTraits);
    rws->SetSpacing(1, 1, 12, 2);
    rws->AllowMultipleSelect(true);
    rws->SetGrid(1, 1, kGray2);
    rws->ShowSampleName();
    // These two flags are opposites, and ChangeTableRowStyle has to turn both when the row style
    // changes.
    rws->samplesOnly = samples ? 1 : 0;
    rws->acceptAllNodeKinds = samples ? 0 : 1;
    for (SInt32 j = 0, n = fTable->CountRows(); j < n; ++j) {
        const FLEStatTableRow* row = fTable->RowAt(j);
        // The sample stays null without a workspace or for an unknown ID, and the row is handed to
        // the list even so.
        FSample* sample = fWorkspace != nullptr ? fWorkspace->FindSampleByID(row->sample) : nullptr;
        // Each hit replaces the one before, so the last row whose sample has a node supplies
        // fGraphNode, the starting point of the keyword and statistics dialogs.
        if (sample != nullptr && sample->GetNode() != nullptr)
            fGraphNode = sample->GetNode();
        // A row the list already holds is not listed twice; its mark stays with the first.
        if (rws->AddPopulationPath(samples ? SString() : row->path, sample))
            rws->SetItalic(rws->GetNRows() - 1, row->control);
    }
    rws->SizeWidthsToText(0);
    rws->RowsChanged();
    // With no usable row, the first sample of the current group stands in. If that fails too,
    // fGraphNode stays null and both dialogs decline to open.
    if (fGraphNode == nullptr && fWorkspace != nullptr)
        if (FGroup* group = fWorkspace->GetCurrentGroup())
            if (FSample* first = group->GetNthSample(SString("0")))
                fGraphNode = first->GetNode();
}

void FLEStatTableInfo::InstallStyle()
{
    const FLEStatTable::Style& style = fTable->GetStyle();
    InstallFontSpecs(this, style.tableText, kFontPanesTable);
    InstallFontSpecs(this, style.headerText, kFontPanesHeader);
    if (tableFillColor != nullptr)
        tableFillColor->SetColor(style.stFillColor);
    if (tableOuterColor != nullptr)
        tableOuterColor->SetColor(style.outerBorderColor);
    if (gridColor != nullptr)
        gridColor->SetColor(style.stGridColor);
    if (headerBorderColor != nullptr)
        headerBorderColor->SetColor(style.headerBorderColor);
    if (headerFillColor != nullptr)
        headerFillColor->SetColor(style.headerFillColor);
    // The line width menus hold item numbers, not widths, so each stored width is converted first.
    SetStatControl(tableOuterWidth, LineWidthToPopupVal((unsigned char)(style.tableBorderWidth)));
    SetStatControl(gridWidth, LineWidthToPopupVal((unsigned char)(style.tableGridWidth)));
    SetStatControl(headerWidth, LineWidthToPopupVal((unsigned char)(style.headerBorderWidth)));
    // Justifications are stored from 0 while menu items count from 1, so a stored 0 selects item
    // 1.
    SetStatControl(cellHorizontalJustification, style.horizontalJustification + 1);
    SetStatControl(cellVerticalJustification, style.verticalJustification + 1);
    // The two buttons show one setting and always get opposite values.
    SetStatControl(tableRowsAreSamples, style.rowsAreSamples ? 1 : 0);
    SetStatControl(tableRowsAreSubsets, style.rowsAreSamples ? 0 : 1);
    if (hMargin != nullptr)
        hMargin->SetValue(style.horizontalMargin);
    if (vMargin != nullptr)
        vMargin->SetValue(style.verticalMargin);
}

// ---- state of the panes ------------------------------------------------------------------------

void FLEStatTableInfo::SetGateTable()
{
    fGateTable = 1;
    // The gate pane takes the place of the row list, and the separator goes too, as it has only
    // one list left beside it.
    ShowStatPane(gateStatView, true);
    ShowStatPane(sampView, false);
    ShowStatPane(bar, false);
    auto* table = dynamic_cast<FLEItemStatTable*>(fTable);
    if (table == nullptr) {
        AssertionFailed("table", __FILE__, __LINE__);
        return;
    }
    // Presetting the check box is not a click, so its message is kept from ListenToMessage.
    StopListening();
    SetStatControl(allLayerGates, table->GetShowLayerGates() ? 1 : 0);
    StartListening();
}

void FLEStatTableInfo::SetAppearance()
{
    const bool samples = fTable != nullptr && fTable->GetStyle().rowsAreSamples != 0;
    if (insertSampsMenu == nullptr)
        AssertionFailed("insertForSamples", __FILE__, __LINE__);
    if (insertMenu == nullptr)
        AssertionFailed("insertForSubsets", __FILE__, __LINE__);
    // The layout holds both insert menus, and the row style decides which one is seen. The subsets
    // menu belongs to rows of samples, where a column can name its own population.
    ShowStatPane(insertSampsMenu, samples);
    ShowStatPane(insertMenu, !samples);
    ShowStatPane(subsets, samples);
    if (subsets != nullptr) {
        // Until FillSubsetMenu has run, the menu offers only the ungated entry, so there is
        // nothing to choose.
        if (fSubsetMenuFilled)
            subsets->Enable();
        else
            subsets->Disable();
    }
}

void FLEStatTableInfo::ChangeAppearanceView(bool open)
{
    if (appearanceView == nullptr || contentView == nullptr)
        return;
    // Shown or latent in a window not shown yet: the section is open.
    if ((appearanceView->GetVisibleState() != triState_Off) == open)
        return;
    SDimension16 size{};
    appearanceView->GetFrameSize(size);
    const SInt16 h = size.height;
    // The lists keep their size while the window grows or shrinks.
    SBooleanRect binding{};
    contentView->GetFrameBinding(binding);
    SBooleanRect unbound = binding;
    // With the bottom edge unbound, the content view does not stretch or shrink by h when
    // DoSetBounds changes the window.
    unbound.bottom = false;
    contentView->SetFrameBinding(unbound);
    Rect minMax{};
    GetMinMaxSize(minMax);
    Rect bounds{};
    GetGlobalBounds(bounds);
    // The window grows before its minimum height is raised, and on closing the minimum is lowered
    // before the window shrinks, so the bounds fit the limits at each step. With h 120 and both
    // height and minimum at 300, opening sets the height to 420, then the minimum to 420; closing
    // takes the minimum to 300 first.
    if (open) {
        minMax.top = SInt16(minMax.top + h);
        bounds.bottom = SInt16(bounds.bottom + h);
        DoSetBounds(bounds);
        SetMinMaxSize(minMax);
        appearanceView->Show();
    } else {
        minMax.top = SInt16(std::max<SInt32>(minMax.top - h, 0));
        SetMinMaxSize(minMax);
        bounds.bottom = SInt16(bounds.bottom - h);
        DoSetBounds(bounds);
        appearanceView->Hide();
    }
    // Restored at the end, so the lists follow the window again when it is resized by hand.
    contentView->SetFrameBinding(binding);
}

void FLEStatTableInfo::FillSubsetMenu()
{
    // Called on each message, this does its work once: it waits until there is a row with a known
    // sample, and the flag stops later calls.
    if (fSubsetMenuFilled || rws == nullptr || rws->GetNRows() == 0 || fWorkspace == nullptr)
        return;
    // Only the first row is asked, so the menu shows the populations of that one sample.
    SString idText = StatListCell(*rws, 0, rws->sampleColumn);
    SampleIDT id;
    id.ConvertFromString(idText);
    FSampleMgr* manager = fWorkspace->GetSampleMgr();
    FSample* sample = manager != nullptr ? manager->GetSample(id) : nullptr;
    if (sample == nullptr || sample->GetNode() == nullptr)
        return;
    // Set before the menu is touched, so a message sent during the change cannot start the filling
    // again. SetAppearance below also needs it set to enable the menu.
    fSubsetMenuFilled = 1;
    SStringArray paths;
    sample->GetNode()->GetAllOtherPaths(paths, false, true, false);
    // The ungated entry has to be item 1, because InsertColumn takes only values above 1 as
    // populations. Paths A and A/B become items 2 and 3.
    paths.InsertItemAt(0, SString(kText_UngatedName));
    if (subsets != nullptr) {
        subsets->RemoveAll();
        subsets->Append(paths);
        subsets->PokeValue(1);
    }
    SetAppearance();
}

void FLEStatTableInfo::SwitchControlState(SInt32 row)
{
    if (rws == nullptr || row < 0 || row >= rws->GetNRows())
        return;
    const bool on = !rws->IsItalicized(row);
    // Italic type is the mark in the list, and the same state is the control flag of the table's
    // row.
    rws->SetItalic(row, on);
    if (fTable == nullptr)
        return;
    // The table's record of this entry: the one at its place unless rows
    // were deleted or moved in the list, else the first that shows the
    // same population. A row dropped since the last Update has none yet;
    // OK takes its mark from the list.
    FLEStatTableRowSize entry;
    SString idText = StatListCell(*rws, row, rws->sampleColumn);
    // Text that is no sample ID leaves an empty ID, so the comparison runs on a defined value.
    if (!entry.sample.ConvertFromString(idText))
        entry.sample = SampleIDT{};
    entry.path = StatListCell(*rws, row, rws->pathColumn);
    // The record is copied into the type of entry, so both sides are compared as the same kind of
    // object.
    auto matches = [&](SInt32 index) {
        FLEStatTableRow* record = fTable->RowAt(index);
        if (record == nullptr)
            return false;
        FLEStatTableRowSize other;
        other = *record;
        return other == entry;
    };
    // With A, B and C in the table and A deleted from the list, B is at list row 0. Record 0 is
    // still A and does not match, so the search goes on and finds B at index 1.
    SInt32 index = matches(row) ? row : -1;
    for (SInt32 i = 0, n = fTable->CountRows(); i < n && index < 0; ++i)
        if (matches(i))
            index = i;
    if (index >= 0)
        fTable->RowAt(index)->control = on;
}

// Adds one row at the end with all four cells written, the title empty. The caller has checked
// cols and brings widths and rows up to date afterwards, which lets several entries share one
// refresh.
void FLEStatTableInfo::AppendColumnEntry(const char* kind, const SString& command, const SString& subset)
{
    const SInt32 row = cols->GetNRows();
    SetStatListCell(*cols, row, kColKind, SString(kind));
    SetStatListCell(*cols, row, kColCommand, command);
    SetStatListCell(*cols, row, kColSubset, subset);
    SetStatListCell(*cols, row, kColTitle, SString());
    cols->DimensionsChanged();
}

void FLEStatTableInfo::PlaceChosenStats()
{
    // Choices made in the statistics dialog wait in fChosenStats until the next message of any
    // kind brings control here.
    if (fChosenStats.GetCount() == 0 || cols == nullptr)
        return;
    SString subset;
    if (subsets != nullptr)
        subsets->GetStringValue(subset);
    const bool samples = fTable != nullptr && fTable->GetStyle().rowsAreSamples != 0;
    // Only rows of samples take the menu's population. Here item 1 is written out by its name,
    // where InsertColumn leaves the cell empty.
    for (SInt32 i = 0, n = fChosenStats.GetCount(); i < n; ++i)
        AppendColumnEntry(QYMLStatString, *fChosenStats[i], samples ? subset : SString());
    // Emptied at once, or the next message would add the same statistics again.
    fChosenStats.Clear();
    cols->SizeWidthsToText(0);
    cols->RowsChanged();
    SetStatControl(addSubsets, 1);
}

// ---- inserting columns -------------------------------------------------------------------------

void FLEStatTableInfo::InsertColumn(SInt32 item, bool forSamples)
{
    if (cols == nullptr)
        return;
    SString subset;
    // Item 1 means no population, and subset then stays empty.
    if (subsets != nullptr && subsets->GetValue() > 1)
        subsets->GetStringValue(subset);
    // An open edit is committed while the rows are still as they were when it began.
    cols->FinishEditing();
    const StatInsertItem what = StatInsertFor(item, forSamples);
    switch (what.kind) {
    case StatInsertKind::kEntry:
        // With rows of samples, item 3 and A/B chosen in the subsets menu, the new row holds the
        // statistic word, the count command and A/B. Item 2, the sample name, ignores the choice.
        AppendColumnEntry(what.word, SString(what.command), what.takesSubset ? subset : SString());
        break;
    case StatInsertKind::kKeywords: InsertKeywords(); break;
    case StatInsertKind::kStatistics: OpenStatisticsDialog(); break;
    case StatInsertKind::kWorkspaceColumns: InsertWorkspaceColumns(); break;
    case StatInsertKind::kNone: break;
    }
    // Both menus go back to item 1, which StatInsertFor maps to no insertion.
    if (insertMenu != nullptr)
        insertMenu->PokeValue(1);
    if (insertSampsMenu != nullptr)
        insertSampsMenu->PokeValue(1);
    cols->SizeWidthsToText(0);
    cols->RowsChanged();
}

void FLEStatTableInfo::InsertKeywords()
{
    // The keywords come from one sample, the parent of fGraphNode; without it there is nothing to
    // offer.
    FSample* sample = fGraphNode != nullptr ? fGraphNode->ParentSample() : nullptr;
    if (sample == nullptr)
        return;
    TSArray<FSample*> samples;
    samples.InsertItem(0, sample);
    {
        FSamplePickKeywordDialog picker(samples, fChosenStats, SString(kKeywordPrompt), false);
        picker.DlogLoop();
    }
    for (SInt32 i = 0, n = fChosenStats.GetCount(); i < n; ++i)
        AppendColumnEntry(QYMLKeyString, *fChosenStats[i], SString());
    // The array is shared with the statistics dialog: left filled, PlaceChosenStats would add the
    // keywords a second time, as statistics.
    fChosenStats.Clear();
}

void FLEStatTableInfo::OpenStatisticsDialog()
{
    if (fGraphNode == nullptr)
        return;
    // Nothing is inserted here. The choices arrive in fChosenStats, and the dialog's message to
    // this listener makes PlaceChosenStats add them.
    if (FStatDialog* dialog = FStatDialog::StatTarget(fChosenStats, fGraphNode, this))
        dialog->AddListener(this);
}

void FLEStatTableInfo::InsertWorkspaceColumns()
{
    // Added first and in each case, even when the workspace has no column manager.
    AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_IndentedName), SString());
    FSplitViewCMgr* columns = fWorkspace != nullptr ? fWorkspace->GetColumnManager() : nullptr;
    if (columns == nullptr)
        return;
    // Items count from 1, so the end is inclusive. Item 1 is left out, and the indented name added
    // above leads the columns.
    for (ArrayIndexT i = 2, n = ArrayIndexT(columns->GetCount()); i <= n; ++i) {
        SVColumn column{};
        if (!columns->FetchItemAt(i, &column))
            continue;
        switch (column.columnType) {
        case 2: AppendColumnEntry(QYMLStatString, SString(kQyntelStatisticStrings[kStat_FreqOfParent]), SString()); break;
        case 3: AppendColumnEntry(QYMLStatString, SString(kQyntelStatisticStrings[kStat_Count]), SString()); break;
        case 4: AppendColumnEntry(QYMLStatString, SString(kQyntelStatisticStrings[kStat_FreqOfTotal]), SString()); break;
        case 5: {
            // The heading is a Pascal string: byte 0 is the length and the text starts at byte 1.
            // The length is capped, so a length byte of 5 gives 5 characters and one of 80 gives
            // 63.
            const SInt32 length = std::min<SInt32>(column.heading[0], 63);
            AppendColumnEntry(QYMLKeyString, SString(reinterpret_cast<const char*>(column.heading + 1), length), SString());
            break;
        }
        case 7: AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_CompMatrixName), SString()); break;
        case 10: AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_Comment), SString()); break;
        case 12: AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_GateCoordinates), SString()); break;
        case 13: AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_GateOffset), SString()); break;
        case 14: AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_CompMatrix), SString()); break;
        case 18: AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_GateInfo), SString()); break;
        case 19: AppendColumnEntry(QYMLPropertyString, SString(QYMLNodeProperty_GateQYML), SString()); break;
        // Other column types are passed over and leave no entry.
        default: break;
        }
    }
}

// ---- rows of samples or of populations ---------------------------------------------------------

void FLEStatTableInfo::ChangeTableRowStyle()
{
    if (fTable == nullptr || cols == nullptr || rws == nullptr)
        return;
    FLEStatTable::Style& style = fTable->GetStyle();
    // The style before the switch: true means that the table goes from samples to populations,
    // false the other way.
    const bool samples = style.rowsAreSamples != 0;
    const SString ungated(kText_UngatedName);
    bool cancelled = false;
    if (samples) {
        bool real = false;
        for (SInt32 i = 0, n = cols->GetNRows(); i < n && !real; ++i)
            real = IsRealStatSubset(StatListCell(*cols, i, kColSubset));
        const UInt32 answers[] = {kAnswerChange, kAnswerCancel};
        // The question comes up only if a column names a population; otherwise the && skips it and
        // the change goes ahead unasked.
        if (real && DialogHelpURL(0, 0, kToSubsetsText, kStatTableToSubsetsQuestion, answers, 2, nullptr, nullptr, 0) ==
                        kAnswerCancel)
            cancelled = true;
        if (!cancelled) {
            for (SInt32 i = 0, n = cols->GetNRows(); i < n; ++i)
                SetStatListCell(*cols, i, kColSubset, SString());
            // Once the populations are gone, entries of the same kind and command are duplicates:
            // the count for A and the count for B become one count. The inner loop runs from the
            // end, so a deletion does not shift rows still to be compared, and the first entry is
            // the one kept.
            for (SInt32 i = 0; i < cols->GetNRows(); ++i)
                for (SInt32 j = cols->GetNRows() - 1; j > i; --j)
                    if (StatListCell(*cols, j, kColKind).IsEqual(StatListCell(*cols, i, kColKind)) &&
                        StatListCell(*cols, j, kColCommand).IsEqual(StatListCell(*cols, i, kColCommand)))
                        cols->DeleteRow(UInt32(j));
            for (SInt32 r = 0, n = rws->GetNRows(); r < n; ++r)
                SetStatListCell(*rws, r, rws->pathColumn, ungated);
        }
    } else {
        bool real = false;
        for (SInt32 r = 0, n = rws->GetNRows(); r < n && !real; ++r)
            real = IsRealStatSubset(StatListCell(*rws, r, rws->pathColumn));
        // Used when no row names a population: there is nothing to move and nothing to ask.
        MessageT answer = kAnswerRemove;
        if (real) {
            const UInt32 answers[] = {kAnswerMove, kAnswerRemove, kAnswerCancel};
            answer = DialogHelpURL(0, 0, kToSamplesText, kStatTableToSamplesQuestion, answers, 3, nullptr, nullptr, 0);
            cancelled = answer == kAnswerCancel;
        }
        if (!cancelled) {
            // The columns present before the switch now stand for the whole sample; entries moved
            // in from rows are added after them with their own population.
            for (SInt32 i = 0, n = cols->GetNRows(); i < n; ++i)
                SetStatListCell(*cols, i, kColSubset, ungated);
            // Taken before anything is appended, so only the original columns are copied for a row
            // and not the copies made for earlier rows.
            const SInt32 n = cols->GetNRows();
            // The index moves on only when a row is kept; after a deletion the next row has slid
            // into place r. With columns count and name, rows A and B of one sample and the answer
            // Move, the columns end as count, name, count of A and count of B, and one row
            // remains.
            for (SInt32 r = 0; r < rws->GetNRows();) {
                const SString path = StatListCell(*rws, r, rws->pathColumn);
                if (!IsRealStatSubset(path)) {
                    SetStatListCell(*rws, r, rws->pathColumn, SString());
                    ++r;
                    continue;
                }
                if (answer == kAnswerMove)
                    for (SInt32 c = 0; c < n; ++c)
                        if (StatListCell(*cols, c, kColKind).IsEqual(SString(QYMLStatString)))
                            AppendColumnEntry(QYMLStatString, StatListCell(*cols, c, kColCommand), path);
                const SString name = StatListCell(*rws, r, rws->sampleNameColumn);
                bool earlier = false;
                // A row whose sample name stands in an earlier row is surplus, since a sample
                // needs one row.
                for (SInt32 e = 0; e < r && !earlier; ++e)
                    earlier = StatListCell(*rws, e, rws->sampleNameColumn).IsEqual(name);
                if (earlier) {
                    rws->DeleteRow(UInt32(r));
                } else {
                    SetStatListCell(*rws, r, rws->pathColumn, SString());
                    ++r;
                }
            }
        }
    }
    // The click has already turned the buttons. They go back to the unchanged style, with
    // listening off so that this does not count as another choice.
    if (cancelled) {
        StopListening();
        SetStatControl(tableRowsAreSamples, samples ? 1 : 0);
        SetStatControl(tableRowsAreSubsets, samples ? 0 : 1);
        StartListening();
        SetAppearance();
        return;
    }
    rws->SizeWidthsToText(0);
    cols->SizeWidthsToText(0);
    rws->RowsChanged();
    cols->RowsChanged();
    // Written to the table's style right away, not at the next Update. SetAppearance reads it to
    // pick the menus, so it has to follow.
    style.rowsAreSamples = samples ? 0 : 1;
    // The lists' drop rules follow the new style, with the same values FillRowList and
    // FillColumnList would set.
    rws->samplesOnly = samples ? 0 : 1;
    rws->acceptAllNodeKinds = samples ? 1 : 0;
    cols->useExtraColumn = samples ? 0 : 1;
    SetAppearance();
}

// ---- messages ----------------------------------------------------------------------------------

void FLEStatTableInfo::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // Without a table, as during destruction, messages have no effect.
    if (fTable == nullptr)
        return;
    // Runs ahead of each message, so statistics still waiting are in the column list before
    // ApplyToTable is called.
    PlaceChosenStats();
    FillSubsetMenu();
    // Only these three messages are read as carrying a number. A double click, for one, passes a
    // record, and its bytes must not be taken for a value.
    const SInt32 value = ioParam != nullptr && (inMessage == kMsgSamples || inMessage == kMsgSubsets ||
                                                inMessage == kMsgTriangle)
                             ? *static_cast<SInt32*>(ioParam)
                             : 0;
    switch (inMessage) {
    case kMsgOkay:
    case kMsgUpdate:
        // The text of an open edit has to be in its cell before the lists are applied.
        if (cols != nullptr)
            cols->FinishEditing();
        ApplyToTable();
        if (inMessage == kMsgOkay) {
            // Deleting the window here would free the button whose message is still being handled.
            // The wish is noted, and SpendTime closes the window after this call has returned.
            fPendingClose = inMessage;
            StartRepeating();
        }
        return;
    case kMsgCancel:
        // The edit is committed to the list only, and the list goes with the window. What an
        // earlier Update or a change of row style wrote to the table stays.
        if (cols != nullptr)
            cols->FinishEditing();
        fPendingClose = inMessage;
        StartRepeating();
        return;
    case kMsgHelp: LaunchHelpUrl(kStatTableInfoHelpPage); return;
    case kMsgInsert: {
        const bool samples = fTable->GetStyle().rowsAreSamples != 0;
        SPopupMenu* menu = samples ? insertSampsMenu : insertMenu;
        if (menu != nullptr)
            InsertColumn(menu->GetValue(), samples);
        return;
    }
    case kMsgStat: OpenStatisticsDialog(); return;
    case kMsgLive:
        fTable->BecomeLive();
        // Gives the panes the same visibility that SetUpFromTable gives a table that is live from
        // the start.
        ShowStatPane(statView, true);
        ShowStatPane(sampView, true);
        ShowStatPane(bar, true);
        ShowStatPane(liveStatic, false);
        return;
    case kMsgTriangle: ChangeAppearanceView(value != 0); return;
    case kMsgSamples:
        // A button that is being turned off reports 0 and is ignored, and so is a click on the
        // style already in force.
        if (value == 1 && fTable->GetStyle().rowsAreSamples == 0)
            ChangeTableRowStyle();
        return;
    case kMsgSubsets:
        if (value == 1 && fTable->GetStyle().rowsAreSamples != 0)
            ChangeTableRowStyle();
        return;
    case msg_RTVDoubleClickRecord: {
        const auto* record = static_cast<const RTVDoubleClickRecord*>(ioParam);
        if (record == nullptr)
            return;
        // Both lists send the same message, and the pane ID tells them apart: a double click edits
        // a column's title but switches a row's mark.
        if (cols != nullptr && record->paneID == SInt32(cols->GetPaneID())) {
            // The list's own DoubleClick may have opened this row already; starting again would
            // close the field and build a new one.
            if (cols->editRow != record->row)
                cols->StartEditing(record->row);
        } else if (rws != nullptr && record->paneID == SInt32(rws->GetPaneID())) {
            SwitchControlState(record->row);
        }
        return;
    }
    default: return;
    }
}

void FLEStatTableInfo::SpendTime(const EventRecord&)
{
    // The state is copied and cleared and the repeating stopped before closing, because
    // CloseWindow deletes this object and no member may be touched after it.
    const MessageT pending = fPendingClose;
    fPendingClose = 0;
    StopRepeating();
    if (pending == kMsgOkay || pending == kMsgCancel)
        CloseWindow();
}

// A missing control reads as 0, so a layout without the triangle is remembered as closed.
SInt32 FLEStatTableInfo::StatControlValueOf(LControl* control) { return control != nullptr ? control->GetValue() : 0; }

void FLEStatTableInfo::DoClose() { CloseWindow(); }

void FLEStatTableInfo::CloseWindow()
{
    // Has to be read before the delete, while the triangle still exists.
    appearanceViewOpen = StatControlValueOf(fAppTri) != 0;
    delete this;
}

// ---- the table's window service ----------------------------------------------------------------

namespace {

// A stateless adapter that passes the table's requests to FLEStatTableInfo. CreateDialog can
// return null, so the other calls accept a null dialog and do nothing.
class StatTableDialogs final : public IStatTableDialogs {
public:
    FLEStatTableInfo* CreateDialog(FLEStatTable* table, FWorkspace* workspace) override
    {
        return FLEStatTableInfo::CreateDialog(table, workspace);
    }
    void ShowAndSelect(FLEStatTableInfo* dialog) override
    {
        if (dialog == nullptr)
            return;
        dialog->Show();
        dialog->Select();
    }
    // The table has let go of the window already: it hears nothing more.
    void CloseDialog(FLEStatTableInfo* dialog) override
    {
        if (dialog == nullptr)
            return;
        // Without this the destructor would call EditorClosing on the table. The delete bypasses
        // CloseWindow, so the state of the appearance section is not remembered on this path.
        dialog->ForgetTable();
        delete dialog;
    }
    void SetGateTable(FLEStatTableInfo* dialog) override
    {
        if (dialog != nullptr)
            dialog->SetGateTable();
    }
};

}  // namespace

void InstallStatTableDialogs(bool on)
{
    // A static object, so the installed pointer stays valid until the program ends. Passing false
    // installs null and withdraws the service.
    static StatTableDialogs dialogs;
    StatTableDialogService::Install(on ? &dialogs : nullptr);
}
