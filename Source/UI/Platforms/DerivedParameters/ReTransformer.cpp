/*
 * Runs a modal window that lists the compensated parameters of one sample with the width, positive
 * decades and extra negative decades of their transformations, and rebuilds the calibration tables
 * from the edited values. Values travel from the workspace's tables into the rows, from a selected
 * row into three fields, and from the fields or the clipboard back into the rows. Nothing reaches
 * the workspace's tables until Apply or Save, and fChanged records that the rows hold something
 * not yet applied. Tables are tied to parameters by name alone: matrix name first, parameter name
 * last. The service at the end opens the window and passes other requests on.
 */
#include "Source/UI/Platforms/DerivedParameters/ReTransformer.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr const char* kReTransformerSource = "Source/Data/Platforms/DerivedParameters/ReTransformer";
// CopyTable writes these words first and ClipboardHoldsTable looks for them, so both must use the
// same text.
constexpr const char* kTransformTableHeader = "Transformation Table";
constexpr const char* kRemoveTransformationName = "RemoveTransformation";
// Tables of the standard scales: they carry the workspace's defaults.
constexpr const char* kStandardCompTableStart = "GeneralCompensationTransform_Gain1_Offset1";
constexpr const char* kStandardInputTableStart = "InputParameterTransform_Gain1_Offset1";
// The label a field's menu puts before the default value.
constexpr SInt32 kDefaultLabelLength = 9;

// Shared by all windows of this kind: the notice about missing values appears once, then not again
// until ResetNoticeShown.
bool sTransformNoticeShown = false;

// Compares bytes, so case counts. An empty start matches every text, which is why callers check
// the matrix name for emptiness first.
bool TTabStartsWith(const SString& text, const SString& start)
{
    return text.Length() >= start.Length() &&
           std::memcmp(text.Data(), start.Data(), static_cast<size_t>(start.Length())) == 0;
}

bool TTabEndsWith(const SString& text, const SString& end)
{
    return text.Length() >= end.Length() &&
           std::memcmp(text.Data() + text.Length() - end.Length(), end.Data(), static_cast<size_t>(end.Length())) ==
               0;
}

// A cell read as a number; text that is no number reads as 0.
double TTabNumber(const SString& text)
{
    const std::string s = StdOfSString(text);
    return std::strtod(s.c_str(), nullptr);
}

// A cell the table does not have reads as empty text, so callers need no null check.
SString TTabCell(EditRowTableView* table, SInt32 row, SInt32 column)
{
    const SString* cell = table->GetCell(row, column);
    return cell != nullptr ? *cell : SString();
}

void TTabSetCell(EditRowTableView* table, SInt32 row, SInt32 column, const SString& text)
{
    SStringArray* cells = table->GetRow(row);
    if (cells == nullptr) return;
    // A row may hold fewer cells than the column asked for; it is grown first, since the next line
    // indexes it directly.
    if (cells->GetCount() <= column) cells->ExpandTo(column + 1);
    (*cells)[column]->Assign(text);
}

// The name tables of the sample's matrix begin with: the first line of the
// matrix's text, as the transformation dialog names them.
SString TTabMatrixName(FSample* sample)
{
    // Stays empty for a null sample or a compensator ID of 0, and callers take an empty name to
    // mean that no table can be matched.
    SString text;
    if (sample == nullptr || sample->GetCompensatorID() == 0) return text;
    FCalcDimMgr::FindByID(sample->GetCompensatorID(), text, sample);
    for (SInt32 i = 0; i < text.Length(); ++i)
        if (text.Data()[i] == '\r' || text.Data()[i] == '\n') {
            SString first(text.Data(), i);
            return first;
        }
    return text;
}

void TTabDefaults(FWorkspace* workspace, float& decades, float& extra, float& width)
{
    GenericPreferences* prefs = PrefObj(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr);
    // These values stand when there are no preferences to ask.
    decades = 4.5f;
    extra = 0;
    width = -10;
    if (prefs != nullptr) prefs->GetCustomVisValues(decades, extra, width);
}

SString TTabFigures(double value)
{
    SString text;
    text.Assign(value, 3);
    return text;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

ReTransformer::ReTransformer(FWorkspace* workspace, FSample* sample)
    : StDialogHandler(kTransformTableLayout, workspace), fWorkspace(workspace), fCurrentSample(sample)
{
    fWindow = GetDialog();
    // Keeps the workspace from closing while the window uses it; the destructor releases the
    // block, so the two calls must stay paired.
    if (fWorkspace != nullptr) fWorkspace->BlockClose();
}

ReTransformer::~ReTransformer()
{
    // The fields' editor goes with this object.
    for (SSmartEditField* field : {fTWidth, fTPosDec, fTExtraDec})
        if (field != nullptr && fWindow != nullptr) field->SetEditor(nullptr);
    if (fWorkspace != nullptr) fWorkspace->UnblockClose();
}

void ReTransformer::ResetNoticeShown() { sTransformNoticeShown = false; }

// The order matters: DisplayWindow finds the panes that FillTable and UpdateButtons work on. The
// loop then runs until Cancel, Save or the close box sets fDone.
MessageT ReTransformer::DoDialog()
{
    DisplayWindow();
    FillTable();
    UpdateButtons();
    while (!fDone) DoEvents();
    return msg_Nothing;
}

void ReTransformer::DisplayWindow()
{
    LWindow* w = fWindow;
    fTable = w != nullptr ? dynamic_cast<EditRowTableView*>(w->FindPaneByID('CTab')) : nullptr;
    if (fTable == nullptr) AssertionFailed("fTable", kReTransformerSource, __LINE__);
    fControlView = dynamic_cast<LView*>(w->FindPaneByID('Ctrl'));
    if (fControlView == nullptr) AssertionFailed("fControlView", kReTransformerSource, __LINE__);
    fApply = w->FindPaneByID('Appl');
    if (fApply == nullptr) AssertionFailed("fApply", kReTransformerSource, __LINE__);
    fSave = w->FindPaneByID('Save');
    if (fSave == nullptr) AssertionFailed("fSave", kReTransformerSource, __LINE__);
    fPaste = w->FindPaneByID('PsTb');
    if (fPaste == nullptr) AssertionFailed("fPaste", kReTransformerSource, __LINE__);
    fTWidth = dynamic_cast<SSmartEditField*>(w->FindPaneByID('TWid'));
    if (fTWidth == nullptr) AssertionFailed("fTWidth", kReTransformerSource, __LINE__);
    fTPosDec = dynamic_cast<SSmartEditField*>(w->FindPaneByID('TDec'));
    if (fTPosDec == nullptr) AssertionFailed("fTPosDec", kReTransformerSource, __LINE__);
    fTExtraDec = dynamic_cast<SSmartEditField*>(w->FindPaneByID('TExt'));
    if (fTExtraDec == nullptr) AssertionFailed("fTExtraDec", kReTransformerSource, __LINE__);

    fSave->Enable();
    for (SSmartEditField* field : {fTWidth, fTPosDec, fTExtraDec}) {
        // The three fields report to ListenToMessage under their pane IDs, which is how a new
        // value gets bounded and copied into the selected rows.
        field->SetEditor(this);
        field->CheckPopupStatus();
        field->AddListener(this);
    }
    // Selection changes arrive in ListenToMessage as well and lead to ShowSelectedRow.
    fTable->AddListener(this);
    fTable->SetSelectOnClick(true);
    fTable->AllowMultipleSelect(true);
    fTable->SetSpacing(0, 2, 20, 4);
    fTable->SetGrid(1, 1, kGray5);
    TextTraitsRecord traits;
    SStringTableByRow::LoadTextTraits(100, traits);
    fTable->SetTableTextTraits(traits);
    fTable->SetTableRowHeight(traits.size + 4);
    fTable->fKeepWidths = true;
    // Nothing is selected yet, so there is no row the fields could change; ShowSelectedRow enables
    // them.
    fControlView->Disable();
    fWindow->Show();
}

// Builds one row for each compensated parameter and recognizes its table by name. Tables of the
// standard scales show the workspace's defaults; tables named after the sample's matrix and the
// parameter show their stored values. Other rows have no values, and a blank decades cell later
// makes ImplementChangedTable pass the row over.
void ReTransformer::FillTable()
{
    if (fTable == nullptr || fCurrentSample == nullptr) return;
    fTable->Clear();
    const SString matrix = TTabMatrixName(fCurrentSample);
    float decades = 0, extra = 0, width = 0;
    TTabDefaults(fWorkspace, decades, extra, width);
    bool blank = false;
    SInt32 row = 0;
    for (SInt16 i = 0; i < fCurrentSample->GetNParms(); ++i) {
        GParameter* p = fCurrentSample->GetParmNoLoad(i);
        // Skipped parameters use up no row, so row and i drift apart: if only parameters 2 and 3
        // are compensated, they fill rows 0 and 1.
        if (p == nullptr || !p->IsCompensated()) continue;
        fTable->ExpandTo(row + 1, 4);
        TTabSetCell(fTable, row, kTTabName, p->Name());
        TTabSetCell(fTable, row, kTTabExtra, SString());
        const SInt32 index = p->GetCalibrationTable();
        bool known = false;
        // Table indexes count from 1; anything lower means that the parameter has no table.
        if (index >= 1 && fWorkspace != nullptr) {
            SString name;
            fWorkspace->GetTableName(index, name);
            if (TTabStartsWith(name, SString(kStandardCompTableStart)) ||
                TTabStartsWith(name, SString(kStandardInputTableStart))) {
                TTabSetCell(fTable, row, kTTabDecades, TTabFigures(decades));
                TTabSetCell(fTable, row, kTTabExtra, TTabFigures(extra));
                TTabSetCell(fTable, row, kTTabWidth, TTabFigures(width));
                known = true;
            } else if (!matrix.IsEmpty() && TTabStartsWith(name, matrix) && TTabEndsWith(name, p->Name())) {
                const Biexponential stored = fWorkspace->GetCalibrationParameters(index);
                // Without positive decades the stored values describe no transformation that could
                // be shown, so the row counts as blank.
                if (stored.biexponentialDecades > 0) {
                    TTabSetCell(fTable, row, kTTabDecades, TTabFigures(stored.biexponentialDecades));
                    TTabSetCell(fTable, row, kTTabExtra, TTabFigures(stored.biexponentialNegDecades));
                    TTabSetCell(fTable, row, kTTabWidth, TTabFigures(stored.biexponentialWidth));
                    known = true;
                }
            }
            // A table named neither way (a calibration, a table read from
            // an older workspace) has no values to show: its row stays blank.
        }
        if (!known) blank = true;
        ++row;
    }
    // Clearing the table dropped the column widths.
    const SInt32 widths[4] = {100, 80, 80, 80};
    for (SInt32 c = 0; c < 4; ++c) fTable->SetColWidth(c, widths[c]);
    fTable->RowsChanged();
    fTable->Refresh();
    if (blank && !sTransformNoticeShown) {
        // Set before the notice goes up, so that a second fill finds it already shown.
        sTransformNoticeShown = true;
        Notify(kTransformValuesMissingNotice, nullptr);
    }
}

// Does one background task, then one round of the handler's own event work.
void ReTransformer::DoEvents()
{
    if (gTaskManager != nullptr) gTaskManager->DoOneTask();
    // The counter tells whether ListenToMessage already ran for the returned message. If it went
    // from 7 to 8, the message was handled, and passing it on again would, for example, paste
    // twice; if it is still 7, it is delivered here.
    const SInt32 before = fMessagesHandled;
    const MessageT message = StDialogHandler::DoDialog();
    // A prepared answer that clicked nothing hands its message over here.
    if (message != msg_Nothing && fMessagesHandled == before && fWindow != nullptr) ListenToMessage(message, nullptr);
}

// ---- commands and messages ----------------------------------------------------------------------

Boolean ReTransformer::ObeyCommand(CommandT command, void*)
{
    // Menu commands and pane messages share one switch. A command it does not know falls to the
    // default case but is still reported as obeyed.
    ListenToMessage(static_cast<MessageT>(command), nullptr);
    return true;
}

void ReTransformer::FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                      Str255 outName)
{
    // These two commands are off while the window is the commander, whatever the workspace would
    // answer; the others take their state from the workspace.
    if (command == 6 || command == 9) {
        outEnabled = false;
        return;
    }
    if (fWorkspace != nullptr)
        fWorkspace->FindCommandStatus(command, outEnabled, outUsesMark, outMark, outName);
    else
        outEnabled = false;
}

Boolean ReTransformer::AllowSubRemoval(LCommander* sub)
{
    // The close box ends the window's loop; the handler deletes the window.
    if (fWindow != nullptr && sub == fWindow) {
        fDone = true;
        return false;
    }
    return StDialogHandler::AllowSubRemoval(sub);
}

// Each field's menu holds the current default, a separator and four presets. The entries begin
// with a space, and BoundedFieldText relies on the \" Def\" start to recognize the default entry,
// so the wording here and kDefaultLabelLength must change together.
void ReTransformer::GetMenuStrings(long field, SStringArray& outValues)
{
    float decades = 0, extra = 0, width = 0;
    TTabDefaults(fWorkspace, decades, extra, width);
    outValues.Clear();
    SString first(" Default: ");
    const char* const* presets = nullptr;
    static const char* const kWidths[] = {" -3", " -10", " -30", " -100"};
    static const char* const kDecades[] = {" 3.5", " 4", " 4.5", " 5"};
    static const char* const kExtras[] = {" 0", " 0.5", " 1", " 1.5"};
    switch (field) {
    case 'TWid': first.Append(TTabFigures(width)); presets = kWidths; break;
    case 'TDec': first.Append(TTabFigures(decades)); presets = kDecades; break;
    case 'TExt': first.Append(TTabFigures(extra)); presets = kExtras; break;
    // The list was cleared above, so an unknown field gets an empty menu.
    default: return;
    }
    outValues.InsertItemAt(outValues.GetCount(), first);
    outValues.InsertItemAt(outValues.GetCount(), SString("-"));
    for (int i = 0; i < 4; ++i) outValues.InsertItemAt(outValues.GetCount(), SString(presets[i]));
}

// Turns menu or typed text into a value within the field's limits. Empty text comes back empty,
// meaning no value, and is not turned into 0.
SString ReTransformer::BoundedFieldText(long field, const SString& text)
{
    SString value(text);
    if (value.Length() >= 4 && std::memcmp(value.Data(), " Def", 4) == 0) {
        // \" Default: -10\" loses its first nine characters, up to and including the colon, and
        // the trim below then leaves \"-10\".
        value.Delete(0, std::min(kDefaultLabelLength, value.Length()));
    }
    value.Trim();
    if (value.IsEmpty()) return value;
    const std::string typed = StdOfSString(value);
    char* end = nullptr;
    double number = std::strtod(typed.c_str(), &end);
    // Text that is no number reads as 0.
    const bool isNumber = end != typed.c_str() && std::isfinite(number);
    if (!isNumber) {
        number = 0;
        value.Assign("0");
    } else if (*end != 0) {
        // \"4.5x\", for instance, becomes 4.5.
        value.Assign(number, 6);   // the number without what follows it
    }
    switch (field) {
    case 'TDec':
        if (number < 3) return SString("3");
        if (number > 8) return SString("8");
        break;
    case 'TExt':
        if (number < 0) return SString("0");
        if (number > 3) return SString("3");
        break;
    case 'TWid':
        // 0 stays: the table then takes half a decade for the width.
        if (number > 0 || (number < 0 && number > -1)) return SString("-1");
        if (number < -1000) return SString("-1000");
        break;
    default:
        break;
    }
    return value;
}

// Only the opening words are compared, so a match does not promise that any rows follow;
// PasteTable copes with that itself.
bool ReTransformer::ClipboardHoldsTable()
{
    std::string data;
    if (!UScrap::HasData('TEXT') || !ClipboardService::Get().Fetch('TEXT', data)) return false;
    const size_t n = std::strlen(kTransformTableHeader);
    return data.size() >= n && data.compare(0, n, kTransformTableHeader) == 0;
}

SSmartEditField* ReTransformer::FieldFor(long field) const
{
    switch (field) {
    case 'TWid': return fTWidth;
    case 'TDec': return fTPosDec;
    case 'TExt': return fTExtraDec;
    default: return nullptr;
    }
}

void ReTransformer::ListenToMessage(MessageT message, void* param)
{
    // Counted before anything can return, because DoEvents compares the count to see whether this
    // method ran.
    ++fMessagesHandled;
    StDialogHandler::ListenToMessage(message, param);
    if (fWindow == nullptr || fTable == nullptr) return;
    switch (message) {
    case msg_BroadcasterDied:
        return;
    case 'Canc':
        fDone = true;
        break;
    case 'CpTb':
        CopyTable();
        break;
    case 'PsTb':
        if (ClipboardHoldsTable()) PasteTable();
        break;
    case 'Defa':
        SaveDefaults();
        break;
    case msg_ERTVSelectionChanged:
        ShowSelectedRow();
        break;
    case 'Help':
        LaunchHelpUrl(kTransformTableHelpPage);
        break;
    case 'TDec':
    case 'TExt':
    case 'TWid': {
        SSmartEditField* field = FieldFor(static_cast<long>(message));
        if (field == nullptr) break;
        SString text;
        field->GetText(text);
        // The bounded text goes back into the field first, because CopyValuesToTable reads the
        // fields again; typing 9 positive decades therefore puts 8 into the rows.
        field->SetDescriptor(BoundedFieldText(static_cast<long>(message), text));
        CopyValuesToTable();
        break;
    }
    case 'Save':
        // Only ends the loop in DoDialog after this handler returns, so the two calls below still
        // run with the window in place.
        fDone = true;
        CopyValuesToTable();
        ImplementChangedTable();
        break;
    case 'Appl':
        // Picks up text still standing in the fields before the rows are applied.
        CopyValuesToTable();
        ImplementChangedTable();
        break;
    default:
        break;
    }
    UpdateButtons();
}

// Runs after nearly every message, so Apply follows fChanged and Paste follows what the clipboard
// holds at that moment.
void ReTransformer::UpdateButtons()
{
    if (fApply == nullptr || fPaste == nullptr) return;
    if (fChanged)
        fApply->Enable();
    else
        fApply->Disable();
    if (ClipboardHoldsTable())
        fPaste->Enable();
    else
        fPaste->Disable();
}

void ReTransformer::ShowSelectedRow()
{
    if (fTable->AnySelected())
        fControlView->Enable();
    else
        fControlView->Disable();
    // With several rows selected there is no single value to show, so the fields keep what they
    // held.
    if (!fTable->SingleSelection()) return;
    const SInt32 row = fTable->GetFirstSelected();
    fTExtraDec->SetDescriptor(TTabCell(fTable, row, kTTabExtra));
    fTPosDec->SetDescriptor(TTabCell(fTable, row, kTTabDecades));
    fTWidth->SetDescriptor(TTabCell(fTable, row, kTTabWidth));
}

// Writes the header line, then the rows with tabs between cells and returns between rows, the
// layout PasteTable takes apart.
void ReTransformer::CopyTable()
{
    SString text(kTransformTableHeader);
    text.Append("\r");
    SString body;
    fTable->CopyTo(body, '\t', '\r', false);
    text.Append(body);
    UScrap::SetData('TEXT', text.Data(), text.Length(), true);
}

// Matches rows by parameter name, not by position, so a table copied from another sample fills
// just the parameters both have. Unknown names and rows without a name are skipped.
void ReTransformer::PasteTable()
{
    std::string data;
    if (!ClipboardService::Get().Fetch('TEXT', data)) return;
    const size_t cr = data.find('\r');
    if (cr == std::string::npos) return;
    // A row left selected would have its pasted values overwritten by the fields at the next Apply
    // or Save.
    fTable->ClearAllSelections(false);
    SStringTable pasted;
    pasted.ParseTextToTable(SStringOfStd(data.substr(cr + 1)), "\r", "\t");
    // Indexed by table column, so it must keep the order of the column constants; the name column
    // has no field and the loop below starts after it.
    static const long kFieldOfColumn[4] = {0, 'TWid', 'TDec', 'TExt'};
    for (SInt32 r = 0; r < pasted.GetNRows(); ++r) {
        const SString* name = pasted.GetCell(r, kTTabName);
        if (name == nullptr || name->IsEmpty()) continue;
        const SInt32 target = fTable->FindFirstInColumn(kTTabName, *name);
        if (target < 0) continue;
        // Pasted numbers are held to the bounds typed ones are.
        for (SInt32 c = kTTabWidth; c <= kTTabExtra; ++c) {
            const SString* cell = pasted.GetCell(r, c);
            // A cell missing from the pasted row counts as empty and empties the target cell.
            TTabSetCell(fTable, target, c, BoundedFieldText(kFieldOfColumn[c], cell != nullptr ? *cell : SString()));
        }
        fChanged = true;
    }
    fTable->Refresh();
}

// Stores the fields' values as the defaults for later fills and menus; rows already in the table
// are not refilled.
void ReTransformer::SaveDefaults()
{
    SString decades, extra, width;
    fTPosDec->GetText(decades);
    fTExtraDec->GetText(extra);
    fTWidth->GetText(width);
    const float d = static_cast<float>(TTabNumber(decades));
    const float e = static_cast<float>(TTabNumber(extra));
    const float w = static_cast<float>(TTabNumber(width));
    GenericPreferences* own = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    if (own != nullptr) own->SetCustomVisValues(d, e, w);
    // Both preference objects get the values, but when they are the same object it is written only
    // once.
    if (gPrefsMgr != nullptr && gPrefsMgr != own) gPrefsMgr->SetCustomVisValues(d, e, w);
}

// Writes the fields into every selected row and leaves the others alone.
void ReTransformer::CopyValuesToTable()
{
    SString extra, decades, width;
    fTExtraDec->GetText(extra);
    fTPosDec->GetText(decades);
    fTWidth->GetText(width);
    const std::pair<SInt32, const SString*> columns[3] = {
        {kTTabExtra, &extra}, {kTTabDecades, &decades}, {kTTabWidth, &width}};
    for (SInt32 row = 0; row < fTable->GetNRows(); ++row) {
        if (!fTable->GetRowSelected(row)) continue;
        for (const auto& [column, text] : columns) {
            // A field left empty (several rows selected before anything was
            // typed) does not wipe the rows' values.
            if (text->IsEmpty()) continue;
            // The test must come before the write. It compares text, not numbers, so replacing
            // \"4.5\" with \"4.50\" counts as a change.
            if (!TTabCell(fTable, row, column).IsEqual(*text)) fChanged = true;
            TTabSetCell(fTable, row, column, *text);
        }
    }
    fTable->Refresh();
}

// Works in three steps: old tables are renamed out of the way, new ones are created under the
// regular names, and the matrix is applied again. Each early return leaves fChanged as it was.
void ReTransformer::ImplementChangedTable()
{
    if (!fChanged || fCurrentSample == nullptr || fWorkspace == nullptr) return;
    const SInt32 matrixID = fCurrentSample->GetCompensatorID();
    if (matrixID == 0) return;
    const SString matrix = TTabMatrixName(fCurrentSample);
    // Every table name begins with an empty name: nothing could be told apart.
    if (matrix.IsEmpty()) return;
    FWorkspace& tables = *fWorkspace;
    // The earlier tables of the changed rows are set aside under free names.
    for (SInt32 i = 1; i <= tables.GetCalTableCount(); ++i) {
        SString old;
        tables.GetTableName(i, old);
        if (!TTabStartsWith(old, matrix)) continue;
        for (SInt32 row = 0; row < fTable->GetNRows(); ++row) {
            // The creation loop below skips the same rows, so a table is not set aside for a row
            // that will get no replacement.
            if (TTabNumber(TTabCell(fTable, row, kTTabDecades)) == 0) continue;
            if (!TTabEndsWith(old, TTabCell(fTable, row, kTTabName))) continue;
            SString prefix(kRemoveTransformationName);
            SString renamed;
            for (;;) {
                renamed.Assign(prefix).Append("_").Append(old);
                // An index of 0 means that no table has this name; until then the prefix is
                // changed and tried again.
                if (tables.GetCalibrationTableIndex(renamed) == 0) break;
                prefix.IncrementName();
            }
            tables.SetTableName(i, renamed);
            // One rename per table is enough; going on would rename it again for another row that
            // matches the old name.
            break;
        }
    }
    UInt32 hash = 0;
    const bool hasHash = fCurrentSample->GetMatrixHashValue(hash);
    // Every row with decades gets a new table, not just the edited ones.
    for (SInt32 row = 0; row < fTable->GetNRows(); ++row) {
        const double decades = TTabNumber(TTabCell(fTable, row, kTTabDecades));
        if (decades == 0) continue;
        const SString parameterName = TTabCell(fTable, row, kTTabName);
        SString name(matrix);
        // For matrix \"M\" and parameter \"P\" the name is \"M P\", or \"M:\", the hash and \" P\"
        // when the ID is -1 and a hash exists. Both forms begin and end the way FillTable expects
        // when it looks for the table again.
        if (matrixID == -1 && hasHash) {
            name.Append(":");
            name.Append(hash);
        }
        name.Append(" ");
        name.Append(parameterName);
        GParameter* p = fCurrentSample->FindParmByName(parameterName, false);
        if (p == nullptr) AssertionFailed("parm", kReTransformerSource, __LINE__);
        // The range is unsigned; without the cap a value such as 4294967295 would not fit the
        // signed type, and it becomes 2147483647.
        const SInt32 range = static_cast<SInt32>(std::min<UInt32>(p->GetDataRange(true), 0x7FFFFFFF));
        // The values go in as extra decades, width, positive decades, which is not the order of
        // the table's columns.
        FSample::CreateDefaultTransformation(
            fWorkspace, range, static_cast<float>(p->ChannelToScale(range, false, false)),
            static_cast<float>(TTabNumber(TTabCell(fTable, row, kTTabExtra))),
            static_cast<float>(TTabNumber(TTabCell(fTable, row, kTTabWidth))), static_cast<float>(decades), 1, name);
    }
    // Comes after the loop so that all the new tables exist when the data is compensated again.
    fWorkspace->ForceRecompensation(matrixID, hash, true);
    fChanged = false;
}

// ---- the service ----------------------------------------------------------------------------------

bool TransformTableDialogs::IsAvailable(Feature feature)
{
    // Only the transform editor is answered here; other features depend on the service installed
    // earlier, and without one they are unavailable.
    if (feature == kTransformEditor) return true;
    return fOthers != nullptr && fOthers->IsAvailable(feature);
}

void TransformTableDialogs::RunDeriveParameters(FWorkspace* workspace, FAnalysisNode* node)
{
    if (fOthers != nullptr) fOthers->RunDeriveParameters(workspace, node);
}

void TransformTableDialogs::RunTransformEditor(FWorkspace* workspace, FSample* sample)
{
    if (workspace == nullptr || sample == nullptr) return;
    // The window lives just for this call: DoDialog returns when the person is done, and the
    // destructor then lets the workspace close again.
    ReTransformer window(workspace, sample);
    window.DoDialog();
}

void InstallTransformTableWindow()
{
    IParameterDialogs* current = &ParameterDialogs::Get();
    // Built on the first call only, so it keeps passing requests to the service found then. On a
    // repeated call the current service may already be this object, and the test below avoids
    // installing it again.
    static TransformTableDialogs sDialogs(current);
    if (current != &sDialogs) ParameterDialogs::Install(&sDialogs);
}
