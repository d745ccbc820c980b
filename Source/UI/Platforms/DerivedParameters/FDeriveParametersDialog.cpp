/*
 * Runs the dialog that adds, edits, previews and deletes parameters computed from a sample's own
 * ones. The constructor looks up the panes and fills them; DlogLoop then refreshes the buttons
 * before each event and passes the message to its handler, but does nothing unless every pane was
 * found. The adding handlers share one path: a DerivedParameterManager makes a record, the record
 * is added to the sample, the list gets a row if the parameter is new, and the record is disposed
 * of. The algebra fields are the state shared by adding, editing, loading and previewing a
 * formula. The service at the end makes the dialog reachable through ParameterDialogs.
 */
#include "Source/UI/Platforms/DerivedParameters/FDeriveParametersDialog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parser/FunctionInterpreter.h"
#include "Source/Data/Parser/ParseInfo.h"
#include "Source/Data/Parser/Parser.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Platforms/DerivedParameters/UParameterDialogs.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/SParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kDeriveDialogSource = "Source/Data/Platforms/DerivedParameters/FDeriveParametersDialog";
constexpr SInt16 kDeriveHelpPage = 25;
constexpr SInt16 kConfirmDeleteDerivedParms = 23;
// Range given to a new algebraic parameter. On a linear scale the gain is this range divided by
// the top value.
constexpr SInt16 kDerivedRange = 4096;

// Null means that the dialog, the pane or the expected type is missing. Each failure is reported
// here, so the constructor can look up the whole set first and test it once.
template <class T>
T* DeriveDialogPane(LWindow* dialog, PaneIDT id, const char* name)
{
    T* pane = dialog != nullptr ? dynamic_cast<T*>(dialog->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(name, kDeriveDialogSource, __LINE__);
    return pane;
}

SString DeriveFieldText(LEditField* field) { return field != nullptr ? SStringOfStd(field->GetText()) : SString(); }

void DeriveSetField(LEditField* field, const SString& text)
{
    if (field != nullptr) field->SetText(StdOfSString(text));
}

std::string DeriveUpper(const SString& text)
{
    SString upper(text);
    upper.ToUpper();
    return StdOfSString(upper);
}

// Ignores case but needs the whole text to match: "Time" counts, "Time 2" does not.
bool DeriveIsTimeRow(const SString& text) { return DeriveUpper(text) == "TIME"; }

// Reads the name through the common header, so the record must begin with a
// DerivedParameterCommon, whatever its kind.
SString DeriveRecordName(const char* record)
{
    SString name;
    DPGetText(reinterpret_cast<const DerivedParameterCommon*>(record)->name, name);
    return name;
}

}  // namespace

// Without a node there is no sample, and the constructor leaves before looking up panes. DlogLoop
// checks for this, so the object can still be built and destroyed.
FDeriveParametersDialog::FDeriveParametersDialog(ResIDT layout, FWorkspace* workspace, FAnalysisNode* node)
    : StDialogHandler(layout, LCommander::GetTopCommander()),
      fWorkspace(workspace),
      fSample(node != nullptr ? node->ParentSample() : nullptr),
      fNode(node)
{
    fDialog = GetDialog();
    if (fSample == nullptr || fDialog == nullptr) return;
    fLinPop = DeriveDialogPane<SPopupMenu>(fDialog, 'LinP', "fLinPop");
    fLogPop = DeriveDialogPane<SPopupMenu>(fDialog, 'LogP', "fLogPop");
    fCalPop = DeriveDialogPane<SPopupMenu>(fDialog, 'CalS', "fCalPop");
    fAlgPop = DeriveDialogPane<SPopupMenu>(fDialog, 'AlgP', "fAlgPop");
    fFunctionPop = DeriveDialogPane<SPopupMenu>(fDialog, 'FxnP', "fFunctionPop");
    fDerivedParmList = DeriveDialogPane<RowTableView>(fDialog, 'PLis', "fDerivedParmList");
    fDeleteItem = DeriveDialogPane<LControl>(fDialog, 'DelD', "fDeleteItem");
    fDeleteAll = DeriveDialogPane<LControl>(fDialog, 'DelA', "fDeleteAll");
    fEditFormula = DeriveDialogPane<LControl>(fDialog, 'Edit', "fEditFormula");
    fAddAlg = DeriveDialogPane<LControl>(fDialog, 'AAlg', "fAddAlg");
    fAlgComp = DeriveDialogPane<LControl>(fDialog, 'AlCm', "fAlgComp");
    fAlgebraSpec = DeriveDialogPane<LEditField>(fDialog, 'Spec', "fAlgebraSpec");
    fAlgName = DeriveDialogPane<LEditField>(fDialog, 'AlgN', "fAlgName");
    fAlgLabel = DeriveDialogPane<LEditField>(fDialog, 'AlgS', "fAlgLabel");
    fAlgHelp = DeriveDialogPane<LPane>(fDialog, 'AHlp', "fAlgHelp");
    fAlgLowZero = DeriveDialogPane<LPane>(fDialog, 'AlgZ', "fAlgLowZero");
    fAlgParmName = DeriveDialogPane<LPane>(fDialog, 'APNm', "fAlgParmName");
    fAlgComputed = DeriveDialogPane<LPane>(fDialog, 'DVal', "fAlgComputed");
    fLowValue = DeriveDialogPane<LPane>(fDialog, 'LowV', "fLowValue");
    fHighValue = DeriveDialogPane<LPane>(fDialog, 'HigV', "fHighValue");
    fAlgLinear = DeriveDialogPane<LControl>(fDialog, 'AlLn', "fAlgLinear");
    fAlgLow = DeriveDialogPane<SDecimalNumberField>(fDialog, 'AlgL', "fAlgLow");
    fAlgHigh = DeriveDialogPane<SDecimalNumberField>(fDialog, 'AlgH', "fAlgHigh");
    // One missing pane is enough to keep the dialog from being filled, shown or run, because the
    // handlers use these pointers without testing them.
    fBuilt = fLinPop && fLogPop && fCalPop && fAlgPop && fFunctionPop && fDerivedParmList && fDeleteItem &&
             fDeleteAll && fEditFormula && fAddAlg && fAlgComp && fAlgebraSpec && fAlgName && fAlgLabel &&
             fAlgHelp && fAlgLowZero && fAlgParmName && fAlgComputed && fLowValue && fHighValue && fAlgLinear &&
             fAlgLow && fAlgHigh;
    if (!fBuilt) return;

    fFunctionPop->RemoveAll();
    Parser::FillMenuWithFunctions(fFunctionPop, true, false, true);
    fFunctionPop->SetValue(1);
    fDerivedParmList->AllowMultipleSelect(true);
    fDerivedParmList->SetTableRowHeight(16);
    fDerivedParmList->SetTableTextTraits(133);
    fDerivedParmList->SetGrid(1, 1, RGBColor{0x8888, 0x8888, 0x8888});   // kGray3
    fDerivedParmList->SetSpacing(2, 2, 5, 0);
    // Remembers what the scale fields hold at the start. ScaleFromPreview compares against these
    // values to tell whether a field has been changed since it was filled.
    fFilledLow = fAlgLow->GetFloatValue();
    fFilledHigh = fAlgHigh->GetFloatValue();
    FillFieldsAndActivate();
}

FDeriveParametersDialog::~FDeriveParametersDialog() = default;

// Captions are Pascal strings: byte 0 holds the length, so text beyond 255 bytes is cut off. A
// caption that already reads the same is left alone, which matters because HiliteButtons sets
// captions on each pass of the loop.
void FDeriveParametersDialog::SetCaption(LPane* pane, const SString& text)
{
    if (pane == nullptr) return;
    Str255 current;
    pane->GetDescriptor(current);
    const SInt32 n = std::min<SInt32>(text.Length(), 255);
    if (current[0] == n && std::memcmp(current + 1, text.Data(), static_cast<size_t>(n)) == 0) return;
    Str255 shown;
    shown[0] = static_cast<UInt8>(n);
    std::memcpy(shown + 1, text.Data(), static_cast<size_t>(n));
    pane->SetDescriptor(shown);
}

void FDeriveParametersDialog::EnableTimeGroup(bool on)
{
    LPane* group = fDialog != nullptr ? fDialog->FindPaneByID('TBox') : nullptr;
    if (group == nullptr) return;
    if (on) group->Enable();
    else group->Disable();
}

// Called once, from the constructor. The menus are emptied first but the list of derived
// parameters is not, so a second call would append its rows again.
void FDeriveParametersDialog::FillFieldsAndActivate()
{
    fLinPop->RemoveAll();
    fLogPop->RemoveAll();
    fCalPop->RemoveAll();
    fAlgPop->RemoveAll();
    // Item 1 is a prompt, not a parameter; DlogLoop acts only on values above 1.
    fAlgPop->AppendMenu(SString("Choose..."), true);

    bool hasTime = false, hasLinear = false, hasLog = false;
    for (SInt16 i = 0; i < fSample->GetNParms(); ++i) {
        GParameter* p = fSample->GetParmNoLoad(i);
        if (p == nullptr) continue;
        SString descriptor;
        p->GetDescriptor(descriptor);
        SString name(p->Name());
        if (SParameter::IsTime(name)) hasTime = true;
        const UInt8 kind = p->GetKind();
        // Formulas may use measured and compensated parameters. The conversion menus below take
        // measured ones only, split by their present scale, and derived ones go to the list.
        if (kind == kParmMeasured || kind == kParmCompensated) fAlgPop->AppendMenu(descriptor, true);
        if (kind == kParmMeasured) {
            if (p->IsLog()) {
                fLogPop->AppendMenu(descriptor, true);
                hasLog = true;
            } else {
                fLinPop->AppendMenu(descriptor, true);
                hasLinear = true;
            }
        }
        if (kind == kParmDerived) AddDerivedParmToList(descriptor);
    }
    // Stands for the event number, which is not one of the sample's parameters and so has to be
    // added by hand.
    fAlgPop->AppendMenu(EvParmName, true);
    fAlgPop->SetValue(1);
    fLinPop->SetValue(1);
    fLogPop->SetValue(1);

    FCalibrationMgr* calibrations = fWorkspace != nullptr ? fWorkspace->GetCalibrationMgr() : nullptr;
    if (calibrations != nullptr) {
        CalibrationStandard* standard = nullptr;
        // Standards are numbered from 1, and GetStandard ends the loop by returning false. A
        // standard is offered only if the sample has its source parameter.
        for (SInt16 k = 1; calibrations->GetStandard(k, standard); ++k)
            if (standard != nullptr && fSample->FindParmByName(SString(standard->sourceParameter), false) != nullptr)
                fCalPop->AppendMenu(SString(standard->name), true);
    }
    fCalPop->SetValue(1);

    // A sample that already has a time parameter is not offered another one.
    EnableTimeGroup(!hasTime);
    if (hasLinear) fLinPop->Enable();
    else fLinPop->Disable();
    if (hasLog) fLogPop->Enable();
    else fLogPop->Disable();
    // Nothing to calibrate with unless a standard fits one of the sample's parameters.
    if (LPane* group = fDialog->FindPaneByID('CalB')) {
        if (fCalPop->CountMenuItems() > 0) group->Enable();
        else group->Disable();
    }

    // A keyword that is absent and one that is empty look the same to the user.
    for (const auto& [id, keyword] : {std::pair<PaneIDT, const char*>{'BTim', "$BTIM"}, {'ETim', "$ETIM"}}) {
        SString value;
        if (!fSample->GetKeywordValue(SString(keyword), value, false) || value.Length() == 0)
            value.Assign("Not available");
        SetCaption(fDialog->FindPaneByID(id), value);
    }
    SString sampleName("Sample: "), descriptor;
    fSample->GetDescriptor(descriptor);
    sampleName.Append(descriptor);
    SetCaption(fDialog->FindPaneByID('Name'), sampleName);

    EnsureUniqueName();
    // The list is no control: its double-click message is heard here.
    fDerivedParmList->AddListener(this);
    fDialog->Show();
}

void FDeriveParametersDialog::AddDerivedParmToList(SString& text)
{
    // The row count is the index just past the last row, so the text lands in a new row at the
    // end. The row is expanded to one cell before cell 0 is written.
    const SInt32 row = fDerivedParmList->GetNRows();
    SStringArray& cells = *(*fDerivedParmList)[row];
    cells.ExpandTo(1);
    *cells[0] = text;
    fDerivedParmList->SizeWidthsToText(0);
    fDerivedParmList->RowsChanged();
}

// Brings buttons, captions and scale fields into line with the selection and the typed text.
// DlogLoop calls it before each event, so it has to stay cheap when nothing has changed.
void FDeriveParametersDialog::HiliteButtons()
{
    const SInt32 rows = fDerivedParmList->GetNRows();
    SInt32 selected = 0, selectedRow = -1;
    // selectedRow ends up as the last selected row; it is used only when exactly one row is
    // selected.
    for (SInt32 r = 0; r < rows; ++r)
        if (fDerivedParmList->GetRowSelected(r)) ++selected, selectedRow = r;
    if (rows > 0) fDeleteAll->Enable();
    else fDeleteAll->Disable();
    if (selected > 0) fDeleteItem->Enable();
    else fDeleteItem->Disable();
    bool algebraic = false;
    if (selected == 1) {
        // The record is a copy that belongs to this method. Its kind is read before it is disposed
        // of, and the pointer is not used afterwards.
        char* spec = GetSpecForRow(static_cast<unsigned long>(selectedRow));
        if (spec != nullptr) {
            algebraic = reinterpret_cast<const DerivedParameterCommon*>(spec)->kind == kDPKindAlgebraic;
            DisposeDPRecord(spec);
        }
    }
    if (algebraic) fEditFormula->Enable();
    else fEditFormula->Disable();

    // A linear scale takes no low value from the user, so fAlgLowZero is shown in place of the
    // field.
    if (fAlgLinear->GetValue() != 0) {
        fAlgLow->Hide();
        fAlgLowZero->Show();
    } else {
        fAlgLowZero->Hide();
        fAlgLow->Show();
    }

    // A name inside a function's name would be read as that function.
    const std::string name = DeriveUpper(DeriveFieldText(fAlgName));
    // The test asks whether the name lies inside a function's name, not the reverse. If kFunctions
    // held "LOG", then "lo" and "og" would be refused but "LOG2" would not. An empty name is found
    // in any string, so it is refused as well.
    for (const char* function : kFunctions) {
        if (std::string(function).find(name) == std::string::npos) continue;
        SetCaption(fAlgComputed, SString());
        SetCaption(fAlgHelp, SString("Parameter name cannot be part of a function name--make it longer"));
        fAddAlg->Disable();
        fAlgComp->Disable();
        // Leaves before the formula is looked at, so this message is not replaced by a formula
        // error.
        return;
    }

    SString formula = DeriveFieldText(fAlgebraSpec);
    if (formula.Length() == 0) {
        fAddAlg->Disable();
        fAlgComp->Disable();
        SetCaption(fAlgHelp, SString());
    } else {
        const UInt32 now = EventPumpService::Get().Ticks();
        // The formula is tested only after it has stayed the same for more than kFormulaCheckDelay
        // ticks, which spares a parse and an error message at each keystroke. A change just
        // restarts the wait and leaves the buttons as they were.
        if (!formula.IsEqual(fLastFormula)) {
            fFormulaChangedAt = now;
        } else if (now - fFormulaChangedAt > kFormulaCheckDelay) {
            SString error;
            if (DerivedParameterManager(*fSample).TestAlgebra(formula, &error)) {
                SetCaption(fAlgHelp, SString());
                fAddAlg->Enable();
                fAlgComp->Enable();
            } else {
                SetCaption(fAlgComputed, SString());
                SetCaption(fAlgHelp, error);
                fAddAlg->Disable();
                fAlgComp->Disable();
            }
        }
    }
    // Stored after the comparison; storing it earlier would make each formula look unchanged.
    fLastFormula = formula;

    SString identified("Identified as \"");
    identified.Append(DeriveFieldText(fAlgName));
    identified.Append(":");
    identified.Append(DeriveFieldText(fAlgLabel));
    identified.Append("\"");
    SetCaption(fAlgParmName, identified);
}

// A row is added only for a result of kDPAddedParameter, so other results cannot put a second row
// in the list. The parameter is looked up again in the sample because the row shows its
// descriptor, not the name in the record.
void FDeriveParametersDialog::AddListedIfNew(UInt8 result, const SString& name)
{
    if (result != kDPAddedParameter) return;
    GParameter* p = fSample->FindParmByName(name, false);
    if (p == nullptr) return;
    SString descriptor;
    p->GetDescriptor(descriptor);
    AddDerivedParmToList(descriptor);
}

void FDeriveParametersDialog::AddTimePar()
{
    DerivedParameterManager manager(*fSample);
    char* record = manager.CreateTimeParameterSpec();
    if (record == nullptr) return;
    // The name is copied out while the record is still at hand; AddListedIfNew needs it to find
    // the new parameter.
    const SString name = DeriveRecordName(record);
    const UInt8 result = manager.AddNewDerivedParm(record);
    EnableTimeGroup(false);
    AddListedIfNew(result, name);
    DisposeDPRecord(record);
}

// Shared by both conversions. The menu holds descriptors, so the source parameter is found again
// from the chosen text, after the sample has been reloaded. An empty menu does nothing; a choice
// that cannot be found is reported.
void FDeriveParametersDialog::AddConvertedPar(SPopupMenu* menu, bool toLog)
{
    if (menu->CountMenuItems() == 0) return;
    SString chosen;
    menu->GetStringValue(chosen);
    fSample->Reload();
    GParameter* source = fSample->FindParmByChannelReagent(chosen, true);
    if (source == nullptr) {
        AssertionFailed("lParm", kDeriveDialogSource, __LINE__);
        return;
    }
    DerivedParameterManager manager(*fSample);
    char* record = toLog ? manager.CreateLogParameterSpec(source) : manager.CreateLinearParameterSpec(source);
    if (record == nullptr) return;
    const SString name = DeriveRecordName(record);
    AddListedIfNew(manager.AddNewDerivedParm(record), name);
    DisposeDPRecord(record);
}

// The menus are crossed on purpose: a log parameter is made from a linear one, and AddLinPar takes
// its source from the log menu.
void FDeriveParametersDialog::AddLogPar() { AddConvertedPar(fLinPop, true); }

void FDeriveParametersDialog::AddLinPar() { AddConvertedPar(fLogPop, false); }

void FDeriveParametersDialog::AddCalPar()
{
    FCalibrationMgr* calibrations = fWorkspace != nullptr ? fWorkspace->GetCalibrationMgr() : nullptr;
    if (calibrations == nullptr || fCalPop->CountMenuItems() == 0) return;
    SString chosen;
    fCalPop->GetStringValue(chosen);
    CalibrationStandard* standard = nullptr;
    // The menu keeps only names, so the standard is looked up again, and nothing is added if it
    // cannot be found.
    if (!calibrations->FindStandardByName(chosen, standard) || standard == nullptr) return;
    DerivedParameterManager manager(*fSample);
    char* record = manager.CreateCalibParameterSpec(*standard);
    if (record == nullptr) return;
    const SString name = DeriveRecordName(record);
    AddListedIfNew(manager.AddNewDerivedParm(record), name);
    DisposeDPRecord(record);
}

// Turns the algebra fields into a record. The scale is corrected first, then expressed as a gain
// for a linear scale or as decades for a log one, and the formula is tested before the record is
// made.
void FDeriveParametersDialog::AddAlgebraPar()
{
    SString name = DeriveFieldText(fAlgName);
    name.Trim();
    SString label = DeriveFieldText(fAlgLabel);
    SString formula = DeriveFieldText(fAlgebraSpec);
    float low = fAlgLow->GetFloatValue();
    float high = fAlgHigh->GetFloatValue();
    const bool linear = fAlgLinear->GetValue() != 0;
    // Order matters: low is corrected first, since high is checked against it. On a log scale 0
    // and 0 become 1 and 2. The negated comparisons also catch a value that is not a number.
    if (!linear && !(low > 0.0f)) low = 1.0f;
    if (!(high > low)) high = low + 1.0f;
    float gain = 1.0f, decades = 1.0f;
    if (linear) {
        // A top value of 1000 gives a gain of 4096 / 1000 = 4.096.
        gain = static_cast<float>(kDerivedRange) / high;
    } else {
        // The decades are the distance between the two logarithms, at most 30: from 1 to 10000
        // makes 4.
        decades = std::min(30.0f, static_cast<float>(std::log10(static_cast<double>(high)) -
                                                     std::log10(static_cast<double>(low))));
    }
    DerivedParameterManager manager(*fSample);
    // Tested again because HiliteButtons waits before it checks, so the button may still reflect
    // an earlier formula. A failure here leaves the fields as typed.
    if (!manager.TestAlgebra(formula, nullptr)) return;
    char* record = manager.CreateAlgebraicParameterSpec(formula, name, label, !linear, kDerivedRange, low, decades,
                                                        gain);
    if (record == nullptr) return;
    // Read back from the record rather than from the field, so the search uses the name as the
    // record holds it.
    const SString cut = DeriveRecordName(record);
    AddListedIfNew(manager.AddNewDerivedParm(record), cut);
    DisposeDPRecord(record);
    ClearAlgFields();
}

// Finds the spec whose name equals the text in the row's cell. The caller owns the result and must
// pass it to DisposeDPRecord; null means no cell or no match.
char* FDeriveParametersDialog::GetSpecForRow(unsigned long row)
{
    const SString* text = fDerivedParmList->GetCell(static_cast<SInt32>(row), 0);
    if (text == nullptr) return nullptr;
    DerivedParameterManager manager(*fSample);
    // Specs are numbered from 1, and the first null copy marks the end. Copies that don't match
    // are disposed of on the way.
    for (SInt16 k = 1;; ++k) {
        char* spec = manager.CopyDerivedParmSpec(k);
        if (spec == nullptr) return nullptr;
        if (DeriveRecordName(spec).IsEqual(*text)) return spec;
        DisposeDPRecord(spec);
    }
}

// Puts the formula, name, label and scale of the selected algebraic parameter back into the
// fields. Nothing in the sample changes until the user adds the result.
void FDeriveParametersDialog::EditFormula()
{
    SInt32 selected = -1;
    for (SInt32 r = 0; r < fDerivedParmList->GetNRows(); ++r)
        if (fDerivedParmList->GetRowSelected(r)) selected = r;
    if (selected < 0) return;
    char* spec = GetSpecForRow(static_cast<unsigned long>(selected));
    if (spec == nullptr) return;
    const auto* info = reinterpret_cast<const AlgebraicParameterInfo*>(spec);
    // The formula member belongs to algebraic records only, so the kind in the common header is
    // checked before it is read.
    if (info->common.kind == kDPKindAlgebraic) {
        SString formula, name, label;
        DPGetText(info->formula, formula);
        DPGetText(info->common.name, name);
        DPGetText(info->common.label, label);
        DeriveSetField(fAlgebraSpec, formula);
        DeriveSetField(fAlgName, name);
        DeriveSetField(fAlgLabel, label);
        if (info->common.log != 0) {
            fAlgLinear->SetValue(0);
            // Reverses the sums in AddAlgebraPar. On a log scale an offset of 1 with 4 decades
            // gives a top of 1 * 10^4 = 10000; on a linear one a range of 4096 with a gain of
            // 4.096 gives 1000.
            SetScaleFields(info->common.offset,
                           info->common.offset * std::pow(10.0, static_cast<double>(info->common.decades)));
        } else {
            fAlgLinear->SetValue(1);
            SetScaleFields(0.0, static_cast<double>(info->common.range) / static_cast<double>(info->common.gain));
        }
    }
    DisposeDPRecord(spec);
}

// Answers a double click. The fields are cleared first, so a row that has no algebraic formula
// leaves the formula and label empty instead of showing those of an earlier parameter.
void FDeriveParametersDialog::LoadParameter()
{
    ClearAlgFields();
    const SInt32 row = fDerivedParmList->GetLastDoubleClickedRow();
    const SString* text = fDerivedParmList->GetCell(row, 0);
    if (text == nullptr) return;
    GParameter* p = fSample->FindParmByDescriptor(*text, true, true);
    if (p == nullptr) return;
    SString formula;
    if (!DerivedParameterManager(*fSample).GetAlgebraicSpecification(p, formula)) return;
    // This replaces the unique name that ClearAlgFields has just filled in, so it has to come
    // after that call.
    DeriveSetField(fAlgName, p->Name());
    DeriveSetField(fAlgLabel, p->Stain());
    DeriveSetField(fAlgebraSpec, formula);
    // The ends of the scale are the scale values of channel 0 and of the channel at the data
    // range.
    SetScaleFields(p->ChannelToScale(0, false, false),
                   p->ChannelToScale(static_cast<SInt32>(p->GetDataRange(false)), false, false));
    fAlgLinear->SetValue(p->IsLog() ? 0 : 1);
    fDialog->Refresh();
}

// The name is not emptied but moved on to a free one, ready for the next parameter. The scale
// fields keep their values.
void FDeriveParametersDialog::ClearAlgFields()
{
    DeriveSetField(fAlgebraSpec, SString());
    DeriveSetField(fAlgLabel, SString());
    EnsureUniqueName();
}

// Increments the name until the sample has no parameter called that. The limit of 10000 tries ends
// the loop even if no free name turns up; the last one tried is then used.
void FDeriveParametersDialog::EnsureUniqueName()
{
    SString name = DeriveFieldText(fAlgName);
    for (SInt32 guard = 0; guard < 10000 && fSample->FindParmByName(name, false) != nullptr; ++guard)
        name.IncrementName();
    DeriveSetField(fAlgName, name);
}

bool FDeriveParametersDialog::ConfirmDeletion(const char* which)
{
    return ConfirmButtonNames(which, kConfirmDeleteDerivedParms, "Delete", "Cancel", 0);
}

void FDeriveParametersDialog::DeleteAll()
{
    if (!ConfirmDeletion("all")) return;
    bool timeGone = false;
    // The rows are searched for a time parameter before the list is cleared, because the time
    // group may be offered again once that parameter is gone.
    for (SInt32 r = 0; r < fDerivedParmList->GetNRows(); ++r)
        if (const SString* text = fDerivedParmList->GetCell(r, 0); text != nullptr && DeriveIsTimeRow(*text))
            timeGone = true;
    DerivedParameterManager(*fSample).DeleteAllDerivedParms();
    fDerivedParmList->Clear();
    fDerivedParmList->RowsChanged();
    if (timeGone) EnableTimeGroup(true);
}

void FDeriveParametersDialog::DeleteItem()
{
    if (!ConfirmDeletion("the selected")) return;
    bool timeGone = false;
    // Runs from the bottom up, so deleting a row does not shift the rows still to be visited. With
    // rows 1 and 3 selected, row 3 goes first and row 1 keeps its index.
    for (SInt32 r = fDerivedParmList->GetNRows() - 1; r >= 0; --r) {
        if (!fDerivedParmList->GetRowSelected(r)) continue;
        const SString text = *fDerivedParmList->GetCell(r, 0);
        if (DeriveIsTimeRow(text)) timeGone = true;
        // The row is removed even if the sample no longer has a parameter of that description.
        if (GParameter* p = fSample->FindParmByChannelReagent(text, false))
            DerivedParameterManager(*fSample).DeleteDerivedParameter(p);
        fDerivedParmList->DeleteRow(static_cast<UInt32>(r));
    }
    fDerivedParmList->RowsChanged();
    if (timeGone) EnableTimeGroup(true);
}

// Evaluates the formula for the events of the given sample and returns the values sorted upwards.
// False means that the formula could not be compiled; true can still come with an empty vector,
// when no event gave a number.
bool FDeriveParametersDialog::FormulaValues(FSample& sample, const SString& formula, std::vector<float>& values,
                                            bool showProgress)
{
    values.clear();
    CompiledDerivedFormula compiled;
    try {
        if (!DerivedParameterManager(sample).CompileFormula(formula, compiled)) return false;
    } catch (...) {
        return false;
    }
    FunctionInterpreter* interpreter = compiled.interpreter.get();
    const auto& variables = compiled.variables;
    SInt32 n = sample.GetNRows();
    // The shortest parameter sets the limit, so no event is read past the end of its data. A
    // variable without a parameter has no length and is left out here.
    for (const auto& v : variables)
        if (v.second != nullptr) n = std::min(n, v.second->GetNumEvents());
    n = std::max<SInt32>(n, 0);
    values.reserve(static_cast<size_t>(n));

    std::unique_ptr<SAnimationCursor> cursor;
    if (showProgress) cursor = std::make_unique<SAnimationCursor>(128, 95, 10, 90, 0);
    // Gives about 25 cursor steps: 1000 events make one every 40. The minimum of 1 keeps the
    // remainder below from dividing by zero when there are fewer than 25 events.
    const SInt32 tickEvery = std::max<SInt32>(n / 25, 1);
    SString result;
    for (SInt32 i = 0; i < n; ++i) {
        if (cursor != nullptr && i % tickEvery == 0) cursor->DoTick(static_cast<float>(i) / static_cast<float>(n));
        // The variables must be set anew for each event before Evaluate runs. A variable without a
        // parameter receives the event's index, counted from 0.
        for (const auto& [variable, parameter] : variables)
            interpreter->SetVariableValue(parameter == nullptr ? static_cast<double>(i)
                                                               : parameter->GetScaleValue(i, false),
                                          variable);
        // An exception drops just this event and the loop goes on, so the result can be shorter
        // than n.
        try {
            bool isString = false;
            const float value = static_cast<float>(interpreter->Evaluate(result, isString));
            // A result that is no number cannot be placed among the others.
            if (!isString && !std::isnan(value)) values.push_back(value);
        } catch (...) {
        }
    }
    // The callers rely on this order: percentiles are read by index, the lowest and highest value
    // from the ends, and the first positive value by binary search. Infinite values are kept and
    // end up at the ends.
    std::sort(values.begin(), values.end());
    return true;
}

// The values are read back from the fields instead of taken from the arguments. A field may hold a
// number differently from how it was given, and ScaleFromPreview later tests for exact equality.
void FDeriveParametersDialog::SetScaleFields(double low, double high)
{
    fAlgLow->SetValue(low);
    fAlgHigh->SetValue(high);
    fFilledLow = fAlgLow->GetFloatValue();
    fFilledHigh = fAlgHigh->GetFloatValue();
}

// Fits the scale to the previewed values. A bound is replaced only while its field still reads
// what was last filled in. For -3, 0, 2 and 50 the new scale runs from 2 to 50.
void FDeriveParametersDialog::ScaleFromPreview(const std::vector<float>& sorted)
{
    if (sorted.empty()) return;
    // A log scale starts above 0: at the smallest positive value.
    const auto positive = std::upper_bound(sorted.begin(), sorted.end(), 0.0f);
    const float low = positive != sorted.end() ? *positive : fAlgLow->GetFloatValue();
    const float high = sorted.back();
    // Without a finite, positive highest value no usable scale can be made, and both fields stay
    // as they are.
    if (!std::isfinite(high) || !(high > 0.0f)) return;
    const bool lowOurs = fAlgLow->GetFloatValue() == fFilledLow;
    const bool highOurs = fAlgHigh->GetFloatValue() == fFilledHigh;
    // The low value must also lie below the highest one. If a single positive value is both, the
    // low field keeps its number and only the high one can change.
    SetScaleFields(lowOurs && std::isfinite(low) && low < high ? low : fAlgLow->GetFloatValue(),
                   highOurs ? high : fAlgHigh->GetFloatValue());
}

void FDeriveParametersDialog::ComputeDistribution()
{
    std::vector<float> v;
    // If the formula does not compile, the captions stay as they are.
    if (!FormulaValues(*fSample, DeriveFieldText(fAlgebraSpec), v, true)) return;
    SetCaption(fAlgHelp, SString());
    if (v.empty()) {
        // No event gave a value: nothing to show, and nothing stale either.
        SetCaption(fAlgComputed, SString("No event of this sample gives a value for this formula."));
        SetCaption(fLowValue, SString());
        SetCaption(fHighValue, SString());
        return;
    }
    const SInt32 m = static_cast<SInt32>(v.size());
    // The clamp matters for small samples: with one value m - m / 20 is 1, which is past the end
    // and is brought back to 0.
    auto at = [&](SInt32 index) { return v[static_cast<size_t>(std::clamp<SInt32>(index, 0, m - 1))]; };
    // Percentiles are picked by position in the sorted values, without interpolation. For 200
    // values the indexes are 10, 20, 50, 100, 150, 180 and 190.
    const std::pair<const char*, float> marks[] = {
        {"Distribution of computed parameter by percentiles: 5th = ", at(m / 20)},
        {"; 10th = ", at(m / 10)},
        {"; 25th = ", at(m / 4)},
        {"; Median = ", at(m / 2)},
        {"; 75th = ", at(m - m / 4)},
        {"; 90th = ", at(m - m / 10)},
        {"; 95th = ", at(m - m / 20)},
    };
    SString text;
    for (const auto& [lead, value] : marks) {
        text.Append(lead);
        text.Append(value, 0);
    }
    SetCaption(fAlgComputed, text);
    SString low("For this sample, lowest = ");
    low.Append(v.front(), 0);
    SetCaption(fLowValue, low);
    SString high("For this sample, highest = ");
    high.Append(v.back(), 0);
    SetCaption(fHighValue, high);
    // Comes last because it changes the scale fields; the captions above depend only on the
    // values.
    ScaleFromPreview(v);
}

// Handles one message per pass until 'Done'. Passes with an unknown message matter too: they bring
// HiliteButtons round again, which lets the delayed formula check take place.
void FDeriveParametersDialog::DlogLoop()
{
    if (!fBuilt || fSample == nullptr) return;
    for (;;) {
        HiliteButtons();
        const MessageT message = DoDialog();
        switch (message) {
            case 'ATim': AddTimePar(); break;
            case 'ALog': AddLogPar(); break;
            case 'ALin': AddLinPar(); break;
            case 'CCal': AddCalPar(); break;
            case 'AAlg': AddAlgebraPar(); break;
            case 'AlgP':
                if (fAlgPop->GetValue() > 1) {
                    SString item;
                    fAlgPop->GetStringValue(item);
                    // The menu shows descriptors, so the text is translated before it goes into
                    // the formula.
                    fSample->TranslateParameterName(item);
                    InsertIntoEditField(fAlgebraSpec, item, item.Length(), true, false);
                    // Back to the prompt, so that the same item can be picked again and a later
                    // message finds nothing to insert.
                    fAlgPop->SetValue(1);
                }
                break;
            case 'FxnP':
                if (fFunctionPop->GetValue() > 1) {
                    SString item;
                    fFunctionPop->GetStringValue(item);
                    long caret = 0;
                    // Rewrites the menu text into what is inserted and sets the caret position to
                    // go with it, which need not be the end as it is for a parameter.
                    Parser::ConvertFunctionPopup(item, caret);
                    InsertIntoEditField(fAlgebraSpec, item, static_cast<SInt32>(caret), true, false);
                    fFunctionPop->SetValue(1);
                }
                break;
            case 'AlCm': ComputeDistribution(); break;
            case 'DelA': DeleteAll(); break;
            case 'DelD': DeleteItem(); break;
            case 'Edit': EditFormula(); break;
            // One double click broadcasts the record, the cell and the row;
            // whichever reaches the loop loads the row.
            case msg_RTVDoubleClickRecord:
            case msg_RTVDoubleClickCell:
            case msg_RTVDoubleClickRow: LoadParameter(); break;
            case 'Help': LaunchHelpUrl(kDeriveHelpPage); break;
            case 'Done': return;
            default: break;
        }
    }
}

namespace {

// The derive-parameters dialog for the workspace; the transform editor is
// whatever was installed before.
class DeriveParametersDialogService : public IParameterDialogs {
public:
    // The other service is borrowed, not owned: it is never deleted here and has to outlive this
    // object. It may be null, and the calls that use it test for that.
    explicit DeriveParametersDialogService(IParameterDialogs* other) : fOther(other) {}
    bool IsAvailable(Feature feature) override
    {
        // Answers for its own dialog itself and asks the earlier service about the other features.
        return feature == kDeriveParameters || (fOther != nullptr && fOther->IsAvailable(feature));
    }
    void RunDeriveParameters(FWorkspace* workspace, FAnalysisNode* node) override
    {
        // Without a node and its sample there is nothing to derive from, so no dialog is built.
        // Otherwise each run gets a new dialog, which lasts until the loop returns.
        if (node == nullptr || node->ParentSample() == nullptr) return;
        FDeriveParametersDialog dialog(kDeriveParametersDialogLayout, workspace, node);
        dialog.DlogLoop();
    }
    void RunTransformEditor(FWorkspace* workspace, FSample* sample) override
    {
        if (fOther != nullptr) fOther->RunTransformEditor(workspace, sample);
    }

private:
    IParameterDialogs* fOther;
};

}  // namespace

void InstallDeriveParametersDialog()
{
    // Being static, the service outlives this call, as the installed pointer requires. It is built
    // on the first call only, so fOther is the service found at that time and a repeated call
    // cannot make it point to itself.
    static DeriveParametersDialogService sService(&ParameterDialogs::Get());
    if (&ParameterDialogs::Get() != &sService) ParameterDialogs::Install(&sService);
}
