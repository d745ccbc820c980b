/*
 * Runs the modal dialog that sets up a batch run of a layout: which group to iterate over, what
 * kind of output to make, and how the panels are arranged. Init copies the caller's record into
 * fRecord and fills the controls from it. DlogLoop then alternates between EnableButtons, which
 * rederives counts and enabled states, and DoDialog, which waits for the next message.
 * CustomPrintArrangement exchanges the print arrangement with FPrint and stores the result in
 * fRecord. The caller's record changes only in Extract, which merges fRecord with the controls
 * while the dialog still exists.
 */
#include "Source/UI/LayoutEditor/FLayout/FBatchOptionDlog.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FValueList.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const char* const kBatchDialogSource = "FBatchOptionDlog";
const char* const kBatchNameSuffix = "-Batch";
constexpr OSType kUnknownKind = 0;
// Height given to a header or footer band that is shown. CustomPrintArrangement passes 0 for a
// hidden one and reads 0 back as hidden.
constexpr SInt32 kBandHeight = 30;

// layoutFlags bits the dialog sets.
constexpr UInt32 kFlagTileAcross = 1u << 0;
constexpr UInt32 kFlagConstantColumns = 1u << 1;
// Extract clears this bit and sets kFlagBatchLayout, whatever the incoming record held.
constexpr UInt32 kFlagBatchResult = 1u << 3;
constexpr UInt32 kFlagHideBatchUI = 1u << 4;
constexpr UInt32 kFlagSaveSettings = 1u << 5;
constexpr UInt32 kFlagBatchLayout = 1u << 6;
constexpr UInt32 kFlagHideHeader = 1u << 7;
constexpr UInt32 kFlagHideFooter = 1u << 8;

// Changes one bit and keeps the rest: flags 1 with bit 2 becomes 3 when on, and goes back to 1
// when off.
void SetBatchFlag(UInt32& flags, UInt32 bit, bool on)
{
    flags = on ? (flags | bit) : (flags & ~bit);
}

// The caption beside the name field follows the output kind. A kind outside these five gives an
// empty caption.
const char* KindPrompt(OSType kind)
{
    switch (kind) {
    case 'Layo': return "Layout Name:";
    case 'Tile': return "Report Name:";
    case 'Html': return "Folder Name:";
    case 'Moov': return "Movie Name:";
    case 'Prin': return "Print Job Name:";
    default: return "";
    }
}

void BatchShow(LPane* pane, bool shown)
{
    if (pane == nullptr) return;
    if (shown)
        pane->Show();
    else
        pane->Hide();
}

void BatchEnable(LPane* pane, bool enabled)
{
    if (pane == nullptr) return;
    if (enabled)
        pane->Enable();
    else
        pane->Disable();
}

// Rounds up, so a partly filled page or row counts as a whole one: 10 values at 4 per page give
// (10 + 3) / 4 = 3. A divisor of 0 or less gives 0 instead of dividing.
SInt32 CeilDiv(SInt32 a, SInt32 b) { return b <= 0 ? 0 : (a + b - 1) / b; }

// A body size of 0 or less means the default body of the page.
SDimension32 SinglePageBody(const LayoutInfoRec& record)
{
    // Width and height fall back separately, so a record with width 400 and height 0 keeps 400 and
    // takes only the default height.
    const auto [defaultWidth, defaultHeight] = FPrinting::GetDefaultBodySize(true);
    return {record.singlePageBodyWidth > 0 ? record.singlePageBodyWidth : defaultWidth,
            record.singlePageBodyHeight > 0 ? record.singlePageBodyHeight : defaultHeight};
}

}  // namespace

// Static, so the disclosure triangle stays open or closed from one dialog to the next.
bool FBatchOptionDlog::sTriState = false;
// The output kind the option panels were last arranged for. The negative start value matches no
// result of ChosenKind, so the first EnableButtons arranges them.
OSType FBatchOptionDlog::sOldType = OSType(-2);

// Looks up a pane by ID and checks its class. A missing dialog, an unknown ID and a pane of
// another class all end as null and raise the assertion with the member's name, so IDs and classes
// here must agree with the dialog's layout.
template <class T>
T* FBatchOptionDlog::RequiredPane(PaneIDT id, const char* member)
{
    LWindow* dialog = GetDialog();
    T* pane = dialog != nullptr ? dynamic_cast<T*>(dialog->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(member, kBatchDialogSource, __LINE__);
    return pane;
}

FBatchOptionDlog::FBatchOptionDlog(FLayoutEditor* editor, FLayoutView* view, const SString& name,
                                   LayoutInfoRec* record, SInt32 valueCount, SDimension32 pageSize,
                                   PicList* pictures)
    : StDialogHandler(kBatchOptionsLayout, LCommander::GetTopCommander()),
      fParent(editor),
      fLayoutView(view),
      fValueCount(valueCount),
      fPageSize(pageSize),
      fPicList(pictures)
{
    if (fParent == nullptr) AssertionFailed("fParent", kBatchDialogSource, __LINE__);
    fName = RequiredPane<LEditField>('Name', "fName");
    fNameCaption = RequiredPane<LCaption>('NCap', "fNameCaption");
    fGroupRadioGroup = RequiredPane<LRadioGroup>('GRad', "fGroupRadioGroup");
    fGroupPopup = RequiredPane<SPopupMenu>('Grop', "fGroupPopup");
    fCreateButton = RequiredPane<LControl>('DoIt', "fCreateButton");
    fTotalPages = RequiredPane<LCaption>('TotP', "fTotalPages");
    fTypeGroup = RequiredPane<LRadioGroup>('Type', "fTypeGroup");
    fCols = RequiredPane<LEditField>('nCol', "fCols");
    fPanelsPerPage = RequiredPane<LEditField>('Pppg', "fPanelsPerPage");
    fPrintOpts = RequiredPane<LView>('PrGm', "fPrintOpts");
    fPrintNonMultOpts = RequiredPane<LView>('PTpp', "fPrintNonMultOpts");
    fMovieOpts = RequiredPane<LView>('MvGm', "fMovieOpts");
    fHTMLOpts = RequiredPane<LView>('WbGm', "fHTMLOpts");
    fGeomOpts = RequiredPane<LView>('Geom', "fGeomOpts");
    fAdditionalOptions = RequiredPane<LView>('Addl', "fAdditionalOptions");
    fDiscAddl = RequiredPane<LControl>('Tri1', "fDiscAddl");
    fUnitGroup = RequiredPane<LRadioGroup>('Unit', "fUnitGroup");
    fOrder = RequiredPane<LControl>('RowD', "fOrder");
    fDontShow = RequiredPane<LControl>('Dont', "fDontShow");
    fSaveSettings = RequiredPane<LControl>('SavS', "fSaveSettings");
    fMultiPageTiles = RequiredPane<LControl>('Mult', "fMultiPageTiles");
    // Must come after the lookups, because Init writes to the panes directly. Without a record the
    // dialog starts from a default-constructed one.
    Init(name, record != nullptr ? *record : LayoutInfoRec{});
}

// sOldType outlives the dialog. Without this reset, a new dialog opening on the same kind could
// skip arranging its own panels.
FBatchOptionDlog::~FBatchOptionDlog() { sOldType = OSType(-1); }

FWorkspace* FBatchOptionDlog::GetWorkspace() const { return fParent != nullptr ? fParent->GetWorkspace() : nullptr; }

SInt32 FBatchOptionDlog::FieldNumber(LEditField* field) const
{
    return field != nullptr ? field->GetValue() : 0;
}

void FBatchOptionDlog::SetFieldNumber(LEditField* field, SInt32 n)
{
    if (field == nullptr) return;
    // The panels field tells the loop when the person types, not when set.
    auto* broadcaster = dynamic_cast<LBroadcaster*>(field);
    // A 'Pppg' message caused by the program's own change would make DlogLoop clear
    // fArrangementSet and so discard the arrangement in use. The two calls must stay paired, or
    // later typing would go unnoticed.
    if (broadcaster != nullptr) broadcaster->StopBroadcasting();
    field->SetText(std::to_string(n));
    if (broadcaster != nullptr) broadcaster->StartBroadcasting();
}

// Used as the divisor for the page count, so an empty, zero or negative entry counts as one panel.
SInt32 FBatchOptionDlog::PanelsPerPage() const { return std::max<SInt32>(FieldNumber(fPanelsPerPage), 1); }

// Passes on only the five kinds the dialog handles. A missing radio group, no selection or another
// ID becomes kUnknownKind.
OSType FBatchOptionDlog::ChosenKind() const
{
    const PaneIDT id = fTypeGroup != nullptr ? fTypeGroup->GetCurrentRadioID() : PaneIDT_Undefined;
    switch (id) {
    case 'Layo':
    case 'Tile':
    case 'Html':
    case 'Moov':
    case 'Prin': return OSType(id);
    default: return kUnknownKind;
    }
}

// groupName receives the name picked in the pop-up, or stays empty when the custom group is not
// selected. If no group has that name, the lookup is repeated with an empty name, so the returned
// group may differ from groupName; EnableButtons therefore asks the group itself for its name.
FGroup* FBatchOptionDlog::ChosenGroup(SString& groupName) const
{
    groupName.Clear();
    if (fGroupRadioGroup != nullptr && fGroupRadioGroup->GetCurrentRadioID() == 'CstG' && fGroupPopup != nullptr)
        fGroupPopup->GetStringValue(groupName);
    FWorkspace* workspace = GetWorkspace();
    FGroup* group = FValueList::FindIterationGroup(workspace, groupName);
    return group != nullptr ? group : FValueList::FindIterationGroup(workspace, SString());
}

void FBatchOptionDlog::Init(const SString& name, const LayoutInfoRec& record)
{
    fRecord = record;
    GenericPreferences* workspacePrefs = WorkspacePrefsOf(GetWorkspace());
    const PreferencesRecord& prefs = PreferenceOrFactory(workspacePrefs, LE_DefaultViewInformation);
    const LayoutInfoRec& defaults = prefs.LE_DefaultViewInformation;

    SString outputName = fRecord.GetLayoutName();
    // A record without a name of its own takes the layout's name plus the suffix, so "Panel" is
    // offered as "Panel-Batch".
    if (outputName.IsEmpty()) {
        outputName = name;
        outputName.Append(kBatchNameSuffix);
    }
    fName->SetText(std::string(outputName.Data(), size_t(outputName.Length())));

    const SString groupName = fRecord.GetGroupName();
    // An empty group name in the record stands for the current group. Extract writes it the same
    // way, so the choice survives a round trip.
    fGroupRadioGroup->SetCurrentRadioID(groupName.IsEmpty() ? 'CurG' : 'CstG');
    SStringArray groups;
    if (FGroupMgr* manager = GetWorkspace() != nullptr ? AnalysisHostOf(GetWorkspace())->GroupManager() : nullptr)
        for (SInt32 i = 0; i < manager->GetCount(); ++i)
            if (FGroup* group = manager->GetGroup(i)) groups.InsertItemAt(groups.GetCount(), group->GetName());
    // Sorted before it is appended, because the pop-up takes over the order of the array.
    groups.Sort(true);
    fGroupPopup->RemoveAll();
    fGroupPopup->Append(groups);
    fGroupPopup->SetMaxValue(std::max<SInt32>(groups.GetCount(), 1));
    fGroupPopup->SetValue(1);
    if (!groupName.IsEmpty()) fGroupPopup->SetStringValue(groupName, 1);

    OSType kind = fRecord.reportType;
    // A record with no report type yet takes the preferred batch output.
    if (kind == 0) kind = OSType(PreferenceOrFactory(workspacePrefs, LE_DefaultBatchOutput).LE_DefaultBatchOutput);
    fTypeGroup->SetCurrentRadioID(PaneIDT(kind));

    // A saved count below 1 is not a real count: -1 marks tiling over several pages. The field
    // then shows the default number, and the mark goes to the fMultiPageTiles checkbox below.
    SetFieldNumber(fPanelsPerPage,
                   fRecord.batchPanelsPerPage >= 1 ? fRecord.batchPanelsPerPage : defaults.batchPanelsPerPage);
    if (auto* broadcaster = dynamic_cast<LBroadcaster*>(fPanelsPerPage)) broadcaster->AddListener(this);

    fDiscAddl->SetValue(sTriState ? 1 : 0);
    HandleDisclosure();

    fUnitGroup->SetCurrentRadioID((fRecord.layoutFlags & kFlagConstantColumns) != 0 ? 'Cols' : 'Rows');
    fOrder->SetValue((fRecord.layoutFlags & kFlagTileAcross) != 0 ? 1 : 2);
    fDontShow->SetValue((fRecord.layoutFlags & kFlagHideBatchUI) != 0 ? 1 : 0);
    fSaveSettings->SetValue(0);
    fMultiPageTiles->SetValue(fRecord.batchPanelsPerPage < 0 ? 1 : 0);

    // Printer pages one layout page needs when printed in tiles.
    const SDimension32 body = SinglePageBody(fRecord);
    // Tiles across times tiles down, at least one each way. A page 1200 by 700 on a body 500 by
    // 700 needs 3 * 1 = 3 printer pages.
    fTilesPerPage = std::max<SInt32>(CeilDiv(fPageSize.width, body.width), 1) *
                    std::max<SInt32>(CeilDiv(fPageSize.height, body.height), 1);

    // Settles the print arrangement before the dialog is shown, using the panel count and
    // fTilesPerPage's neighbours in the record. It also overwrites the unit, order and column
    // controls.
    CustomPrintArrangement(true);

    // Has to follow CustomPrintArrangement, which has just put the print columns into fCols. The
    // other kinds use the record's own column count, or the default when that is 0.
    if (kind != 'Prin')
        SetFieldNumber(fCols, fRecord.defaultColumns != 0 ? fRecord.defaultColumns : defaults.defaultColumns);

    if (LWindow* dialog = GetDialog()) dialog->Show();
    // No output kind equals this value, so the EnableButtons call below sets up all the option
    // panels.
    sOldType = OSType(-1);
    // The page count is shown from the start, not only once the panels
    // field has been edited.
    fShownPages = -1;
    EnableButtons();
}

// Shows or hides the additional options and moves the window's bottom edge by their height: with
// options 80 high, it goes down 80 on opening and up 80 on closing. fAdditionalLaidOut records
// which state the window size matches, so a repeated call does not resize it again.
void FBatchOptionDlog::HandleDisclosure()
{
    LWindow* dialog = GetDialog();
    if (dialog == nullptr || fAdditionalOptions == nullptr) return;
    BatchShow(fAdditionalOptions, sTriState);
    if (sTriState == fAdditionalLaidOut) return;
    SDimension16 size{};
    fAdditionalOptions->GetFrameSize(size);
    const SInt16 dv = SInt16(sTriState ? size.height : -size.height);
    Rect bounds{};
    dialog->GetGlobalBounds(bounds);
    bounds.bottom = SInt16(bounds.bottom + dv);
    dialog->DoSetBounds(bounds);
    fAdditionalLaidOut = sTriState;
}

// Hands the current settings to FPrint and takes back the result. With silent true it serves Init
// and EnableButtons; the 'Arra' button passes false. The values travel in local copies, so when
// GetArrangementSettings returns false neither fRecord nor the controls change.
void FBatchOptionDlog::CustomPrintArrangement(bool silent)
{
    TileArrangement arrangement;
    const SInt32 panels = FieldNumber(fPanelsPerPage);
    arrangement.panels = panels < 2 ? 1 : panels;
    // A set arrangement keeps its own column count. Otherwise the grid is made as near to square
    // as possible, with the square root rounded up: 4 panels give floor(1.73) + 1 = 2, and 5 give
    // floor(2) + 1 = 3.
    arrangement.dimension = fArrangementSet ? fRecord.printColumns
                                            : SInt32(std::floor(std::sqrt(double(arrangement.panels - 1)))) + 1;
    arrangement.fillAcross = (fRecord.layoutFlags & kFlagConstantColumns) != 0;
    arrangement.fillAcrossShown = (fRecord.layoutFlags & kFlagTileAcross) != 0;
    arrangement.placement = fRecord.batchPanelArrangement;
    // Clamped before the narrowing to UInt8, so a value out of range in the record cannot wrap
    // into another setting.
    arrangement.spread = UInt8(std::clamp<SInt32>(fRecord.batchPanelJustification, 0, 4));

    SDimension32 body{fRecord.batchBodyWidth, fRecord.batchBodyHeight};
    long footer = (fRecord.layoutFlags & kFlagHideFooter) != 0 ? 0 : kBandHeight;
    long header = (fRecord.layoutFlags & kFlagHideHeader) != 0 ? 0 : kBandHeight;
    bool save = false, asDefault = false;
    long error = 0;
    GenericPreferences* prefs = fLayoutView != nullptr ? fLayoutView->GetPreferences() : nullptr;
    FPrint print(prefs, &error);
    const SDimension32 single = SinglePageBody(fRecord);
    if (!print.GetArrangementSettings(body, footer, header, fValueCount, fPageSize, arrangement, save, asDefault,
                                      single.width, single.height, fRecord.singlePageHideHeader != 0,
                                      fRecord.singlePageHideFooter != 0, fPicList, silent))
        return;

    fRecord.batchBodyHeight = body.height;
    fRecord.batchBodyWidth = body.width;
    fRecord.batchPanelArrangement = arrangement.placement;
    fRecord.batchPanelJustification = arrangement.spread;
    fRecord.batchPanelsPerPage = arrangement.panels;
    // A negative count means each layout page is tiled over several printer pages. It ticks the
    // checkbox and leaves the panels field alone, since it is not a number to show there.
    if (arrangement.panels < 0) {
        if (fMultiPageTiles != nullptr) fMultiPageTiles->SetValue(1);
    } else {
        SetFieldNumber(fPanelsPerPage, arrangement.panels);
    }
    SetBatchFlag(fRecord.layoutFlags, kFlagHideFooter, footer == 0);
    SetBatchFlag(fRecord.layoutFlags, kFlagHideHeader, header == 0);
    SetBatchFlag(fRecord.layoutFlags, kFlagConstantColumns, arrangement.fillAcross);
    if (fUnitGroup != nullptr) fUnitGroup->SetCurrentRadioID(arrangement.fillAcross ? 'Cols' : 'Rows');
    SetBatchFlag(fRecord.layoutFlags, kFlagTileAcross, arrangement.fillAcrossShown);
    if (fOrder != nullptr) fOrder->SetValue(arrangement.fillAcrossShown ? 1 : 2);
    fRecord.printColumns = arrangement.dimension;
    SetFieldNumber(fCols, arrangement.dimension);

    // Stores the settings through the editor under the name now in the field. Ticking the checkbox
    // makes Extract report them as saved too.
    if (save) {
        std::string text = fName != nullptr ? fName->GetText() : std::string();
        SString name(text.data(), SInt32(text.size()));
        if (fParent != nullptr) fParent->SetState(name, fRecord, asDefault);
        if (fSaveSettings != nullptr) fSaveSettings->SetValue(1);
    }
    // From here on printColumns is reused instead of being derived from the panel count, until
    // typing in the panels field clears the mark in DlogLoop.
    fArrangementSet = true;
}

// Brings the controls in line with the current choices. The order matters: the group gives the
// value count, the count gives the pages, and for a combined layout the count also decides whether
// Create is enabled.
void FBatchOptionDlog::EnableButtons()
{
    const OSType kind = ChosenKind();
    // Panels, caption and grid controls depend on the kind alone, so they are touched only when it
    // changes.
    if (kind != sOldType) {
        BatchShow(fPrintOpts, kind == 'Prin');
        BatchShow(fMovieOpts, kind == 'Moov');
        BatchShow(fHTMLOpts, kind == 'Html');
        BatchShow(fGeomOpts, kind == 'Layo' || kind == 'Tile');
        const char* prompt = KindPrompt(kind);
        if (fNameCaption != nullptr) fNameCaption->SetDescriptor(SString(prompt).PStr());
        const bool grid = kind != 'Prin' && kind != 'Html' && kind != 'Moov';
        BatchEnable(fUnitGroup, grid);
        if (fUnitGroup != nullptr)
            for (LControl* radio : fUnitGroup->GetRadios()) BatchEnable(radio, grid);
        BatchEnable(fOrder, grid);
        BatchEnable(fCols, grid);
        sOldType = kind;
    }

    const bool chosenGroup = fGroupRadioGroup != nullptr && fGroupRadioGroup->GetCurrentRadioID() == 'CstG';
    BatchEnable(fGroupPopup, chosenGroup);
    SString groupName;
    FGroup* group = ChosenGroup(groupName);
    SString realName;
    if (group != nullptr) group->GetName(realName);

    FValueList values;
    if (fParent != nullptr && group != nullptr) {
        SString attribute, discriminator;
        fParent->GetIterationAttribute(attribute);
        fParent->GetDiscriminator(discriminator);
        values.AddValueForSampleGroup(GetWorkspace(), attribute, discriminator, realName);
    }
    // Replaces the count given to the constructor with the one for the chosen group. Without an
    // editor or a group it is 0, which also gives 0 pages.
    fValueCount = values.GetCount();

    const bool multiPage = fMultiPageTiles != nullptr && fMultiPageTiles->GetValue() != 0;
    // Printing in tiles multiplies: 10 values at 3 tiles each make 30 pages. Otherwise panels
    // share pages, so 10 values at 4 panels make 3.
    const SInt32 pages = kind == 'Prin' && multiPage ? fValueCount * fTilesPerPage
                                                      : CeilDiv(fValueCount, PanelsPerPage());
    // Taken after the panels field was edited, when the arrangement is no longer set. Printing
    // then needs a new one for the new panel count. The branch below covers the opening of the
    // dialog, where Init's silent arrangement is already set but no count has been shown.
    if (pages != fShownPages && !fArrangementSet) {
        fShownPages = pages;
        if (fTotalPages != nullptr) fTotalPages->SetDescriptor(SString(std::to_string(pages).c_str()).PStr());
        if (kind == 'Prin') CustomPrintArrangement(true);
    } else if (fShownPages < 0) {
        fShownPages = pages;
        if (fTotalPages != nullptr) fTotalPages->SetDescriptor(SString(std::to_string(pages).c_str()).PStr());
    }

    // Panels per page have no meaning when one layout page fills several printer pages, so these
    // options are off while tiling is on.
    if (kind == 'Prin') BatchEnable(fPrintNonMultOpts, !multiPage);

    if (kind == 'Layo') {
        // The field holds the fixed side of the grid, and the other side follows from the value
        // count. With 10 values and 3 in the field, k is 4: 'Cols' gives 3 columns by 4 rows,
        // 'Rows' gives 4 columns by 3 rows.
        const SInt32 n = std::max<SInt32>(FieldNumber(fCols), 1);
        const SInt32 k = CeilDiv(fValueCount, n);
        const bool byColumns = fUnitGroup != nullptr && fUnitGroup->GetCurrentRadioID() == 'Cols';
        const SInt32 columns = byColumns ? n : k;
        const SInt32 rows = byColumns ? k : n;
        // Both sides must stay below the limit. The products are formed in 64 bits, because many
        // rows of a tall page could overflow 32.
        const bool fits = SInt64(rows) * fPageSize.height < kLargestCombinedLayout &&
                          SInt64(columns) * fPageSize.width < kLargestCombinedLayout;
        BatchEnable(fCreateButton, fits);
        // This runs on each pass of the dialog loop, so fSizeWarned keeps the notice from coming
        // back while the layout stays too large.
        if (!fits && !fSizeWarned) {
            fSizeWarned = true;
            Notify(kTooLargeNotice, "");
        }
    } else {
        BatchEnable(fCreateButton, true);
    }
}

// Returns true for an accepted Create and false for Cancel. The refresh at the top of each pass
// also covers controls with no case of their own, such as the output kind: their message falls to
// the default, and the next pass reads their new state.
bool FBatchOptionDlog::DlogLoop()
{
    fConfirmed = false;
    for (;;) {
        EnableButtons();
        const MessageT message = DoDialog();
        switch (message) {
        case 'DoIt':
            // A disabled Create is no answer (a prepared one may try it).
            if (fCreateButton == nullptr || fCreateButton->IsEnabled()) {
                fConfirmed = true;
                return fConfirmed;
            }
            break;
        case 'Canc': return fConfirmed;
        case 'CurG':
        case 'CstG': EnableButtons(); break;
        case 'Arra': CustomPrintArrangement(false); break;
        case 'Help': LaunchHelpUrl(kBatchHelpPage); break;
        // Typing a new panel count gives up the arrangement, so the next EnableButtons can update
        // the page count and derive the columns afresh.
        case 'Pppg': fArrangementSet = false; break;
        case 'Tri1':
            sTriState = !sTriState;
            if (fDiscAddl != nullptr) fDiscAddl->SetValue(sTriState ? 1 : 0);
            HandleDisclosure();
            break;
        default: break;
        }
    }
}

// Call it after DlogLoop and before the dialog is destroyed. With no dialog or no record to fill,
// it does nothing.
void FBatchOptionDlog::Extract(LayoutInfoRec* record)
{
    if (record == nullptr || GetDialog() == nullptr) return;
    *record = fRecord;
    const OSType kind = ChosenKind();
    record->reportType = kind;
    // For printing, the values CustomPrintArrangement stored in fRecord stand. The other kinds
    // take theirs from the controls as they are now.
    if (kind != 'Prin') {
        SetBatchFlag(record->layoutFlags, kFlagConstantColumns,
                     fUnitGroup != nullptr && fUnitGroup->GetCurrentRadioID() == 'Cols');
        SetBatchFlag(record->layoutFlags, kFlagTileAcross, fOrder != nullptr && fOrder->GetValue() == 1);
        record->defaultColumns = FieldNumber(fCols);
        const SInt32 panels = FieldNumber(fPanelsPerPage);
        record->batchPanelsPerPage = panels > 0 ? panels : 1;
    }
    SetBatchFlag(record->layoutFlags, kFlagHideBatchUI, fDontShow != nullptr && fDontShow->GetValue() != 0);
    SetBatchFlag(record->layoutFlags, kFlagBatchResult, false);
    SetBatchFlag(record->layoutFlags, kFlagBatchLayout, true);
    SetBatchFlag(record->layoutFlags, kFlagSaveSettings, fSaveSettings != nullptr && fSaveSettings->GetValue() != 0);

    const std::string text = fName != nullptr ? fName->GetText() : std::string();
    // The layout name is limited to 63 bytes. The limit is applied before the narrowing to SInt32.
    SString name(text.data(), SInt32(std::min<size_t>(text.size(), 63)));
    record->SetLayoutName(name);
    SString group;
    if (fGroupRadioGroup != nullptr && fGroupRadioGroup->GetCurrentRadioID() == 'CstG' && fGroupPopup != nullptr)
        fGroupPopup->GetStringValue(group);
    if (group.Length() > 127) group.Delete(127, group.Length() - 127);
    record->SetGroupName(group);

    // Comes last because it replaces the panel count set above. Init reads the -1 back as a ticked
    // checkbox.
    if (fMultiPageTiles != nullptr && fMultiPageTiles->GetValue() != 0) record->batchPanelsPerPage = -1;
}
