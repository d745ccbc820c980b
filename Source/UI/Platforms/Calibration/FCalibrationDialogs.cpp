/*
 * Runs the modal dialogs that turn user input into a calibration standard for a sample.
 * DefineCalibration asks for a parameter and a way of working, then hands over to the peaks route
 * or the typed-points route. Each route loads the parameter, runs its own message loop and gets
 * back an optional standard, which is empty after a cancel; only a filled one goes to
 * StoreSampleCalibration. Panes are found by four-character codes, and the loops compare messages
 * with the same kind of code. InstallCalibrationDialogs makes the whole available through the
 * ICalibrationDialogs interface.
 */
#include "Source/UI/Platforms/Calibration/FCalibrationDialogs.h"

#include "Platform/Framework/LArray.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Platforms/Calibration/CalibrationDefinition.h"
#include "Source/UI/Platforms/Calibration/CalibrationView.h"
#include "Source/Data/Platforms/Calibration/UCalibrationDialogs.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kCalibrationChoiceHelp = 30;
constexpr SInt16 kCalibrationManualHelp = 31;
constexpr SInt16 kCalibrationPeaksHelp = 32;
constexpr UInt32 kCalibrationPeakFlags = 0x303;
constexpr SInt16 kCalibrationRowHeight = 18;

// Builds a four-character pane code from a three-letter stem and a row digit, so "Pek" and 1 give
// 'Pek1'. The stem needs at least three characters and the row must be 0 to 9, as a larger row
// would run past the digit characters. The UInt8 casts stop a negative char from spreading its
// sign into the other bytes.
PaneIDT CalibrationRowID(const char* stem, SInt32 row)
{
    return (PaneIDT(UInt8(stem[0])) << 24) | (PaneIDT(UInt8(stem[1])) << 16) | (PaneIDT(UInt8(stem[2])) << 8) |
           PaneIDT('0' + row);
}

// Relies on a field sending its own pane code as its message, and tests that against each possible
// row, used or not.
bool IsCalibrationPeakField(MessageT message)
{
    for (SInt32 i = 1; i <= kCalibrationMaxPeaks; ++i)
        if (message == MessageT(CalibrationRowID("Pek", i))) return true;
    return false;
}

void CalibrationSetCaption(LWindow* dialog, PaneIDT id, const std::string& text)
{
    LPane* pane = dialog->FindPaneByID(id);
    if (pane == nullptr) return;
    Str255 pascal;
    // A Pascal string keeps its length in the first byte, so anything past 255 characters is cut
    // off.
    const size_t n = std::min<size_t>(text.size(), 255);
    pascal[0] = static_cast<unsigned char>(n);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), pascal + 1);
    pane->SetDescriptor(pascal);
}

// Copies by length, so the result does not depend on a terminating zero.
std::string CalibrationStd(const SString& text) { return std::string(text.Data(), static_cast<size_t>(text.Length())); }

// Numbers written back into fields: enough digits that reading them back
// moves nothing by a whole unit.
std::string CalibrationFieldText(double value)
{
    // The longest result, such as -1.234567e-300, is far shorter than the buffer.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

LEditField* CalibrationField(LWindow* dialog, PaneIDT id)
{
    // Gives null both for a missing pane and for one that is not an edit field, so callers make a
    // single check.
    return dynamic_cast<LEditField*>(dialog->FindPaneByID(id));
}

// Fields broadcast their changes; the handler hears them like buttons.
void CalibrationListenToField(LWindow* dialog, PaneIDT id, StDialogHandler& handler)
{
    if (auto* field = dynamic_cast<LBroadcasterEditField*>(dialog->FindPaneByID(id))) field->AddListener(&handler);
}

SInt32 CalibrationSigFigs(FSample& sample)
{
    FWorkspace* workspace = sample.GetWorkspace();
    GenericPreferences* prefs = WorkspacePrefsOf(workspace);
    // Falls back to 3 significant figures when the sample's workspace yields no preferences.
    return prefs != nullptr ? prefs->GetSigFigs() : 3;
}

// ---- from the peaks of a population ----

std::optional<CalibrationStandard> RunPeaksDialog(FSample& sample, GParameter& parameter, GHistogram& histogram,
                                                  std::vector<PeakInfoT>& peaks)
{
    // The dialog belongs to the handler and goes away with it on return, so the pane pointers
    // below are good only within this function.
    StDialogHandler handler(kCalibrationPeaksDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    auto* view = dynamic_cast<CalibrationView*>(dialog->FindPaneByID(CalibrationView::class_ID));
    if (view != nullptr) {
        view->SetInformation(&histogram, &parameter, &peaks);
        view->SetFit(false, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    const SInt32 sigFigs = CalibrationSigFigs(sample);
    // Must not exceed kCalibrationMaxPeaks, the number of rows set up below; DefineNodeCalibration
    // stops collecting at that limit.
    const SInt32 n = static_cast<SInt32>(peaks.size());
    for (SInt32 i = 1; i <= kCalibrationMaxPeaks; ++i) {
        LPane* scale = dialog->FindPaneByID(CalibrationRowID("CSc", i));
        LPane* label = dialog->FindPaneByID(CalibrationRowID("CPk", i));
        LPane* field = dialog->FindPaneByID(CalibrationRowID("Pek", i));
        if (i <= n) {
            SString text;
            // Rows count from 1 and the peaks from 0, hence i - 1. The peak's channel is shown as
            // a value on the parameter's scale.
            text.Append(static_cast<float>(parameter.ChannelToScaleF(peaks[size_t(i - 1)].position)), sigFigs);
            CalibrationSetCaption(dialog, CalibrationRowID("CSc", i), CalibrationStd(text));
            CalibrationListenToField(dialog, CalibrationRowID("Pek", i), handler);
            // Clears any earlier content, because CalibrationView draws a square for every other
            // value.
            peaks[size_t(i - 1)].spare = kCalibrationNoValue;
        } else {
            for (LPane* pane : {scale, label, field})
                if (pane != nullptr) pane->Hide();
        }
    }
    // Closes the gap left by the hidden rows: with five of them unused, both panes move by -5 x 18
    // = -90, which is upwards.
    for (PaneIDT id : {PaneIDT('CorC'), PaneIDT('CorV')})
        if (LPane* pane = dialog->FindPaneByID(id)) pane->MoveBy(0, (n - kCalibrationMaxPeaks) * kCalibrationRowHeight, false);
    if (LEditField* first = CalibrationField(dialog, CalibrationRowID("Pek", 1))) LCommander::SwitchTarget(first);

    for (;;) {
        const MessageT message = handler.DoDialog();
        if (message == 'Canc') return std::nullopt;
        if (message == 'Help') {
            LaunchHelpUrl(kCalibrationPeaksHelp);
            continue;
        }
        bool finish = message == 'Defn';
        // Only Define, Update and typing in a peak field lead to a new fit; other messages go back
        // to waiting.
        if (!finish && message != 'Scal' && !IsCalibrationPeakField(message)) continue;
        std::vector<std::optional<double>> typed;
        for (SInt32 i = 1; i <= n; ++i) {
            LEditField* field = CalibrationField(dialog, CalibrationRowID("Pek", i));
            // A missing field still adds an empty entry, so that each index in typed matches the
            // same index in peaks.
            typed.push_back(field != nullptr ? CalibrationFieldNumber(field->GetText()) : std::nullopt);
        }
        const CalibrationPeakFit fit = FitCalibrationPeaks(parameter, peaks, typed);
        // While a field is being typed into, "0" may be the start of "0.5":
        // a refused value is only left out of the fit. Update and Define
        // refuse it (once) and empty its field.
        const bool typing = IsCalibrationPeakField(message);
        if (!typing) {
            // The refused indices count from 0, while the row codes count from 1.
            for (SInt32 i : fit.refused)
                if (LEditField* field = CalibrationField(dialog, CalibrationRowID("Pek", i + 1))) field->SetText("");
        }
        if (!typing && !fit.refused.empty()) {
            Notify(79, "");
            // Define is withdrawn so that the user sees the emptied fields before a standard is
            // made from the values that remain.
            finish = false;
        }
        // Without one accepted value there is no factor to build a standard from, so the dialog
        // stays open.
        if (finish && fit.accepted == 0) {
            Notify(73, "");
            finish = false;
        }
        CalibrationSetCaption(dialog, 'CorV', fit.showNA ? "n/a" : "");
        // The intercept is fixed at 0, so the line passes through the origin with the factor as
        // its slope. The call also redraws the view, whatever the outcome of the fit.
        if (view != nullptr) view->SetFit(fit.valid, 0.0f, fit.factor, fit.lowest, fit.highest);
        if (finish) return StandardFromPeaks(parameter, fit.factor);
    }
}

// ---- from typed known points ----

// One channel field and its scale field, kept in step.
struct CalibrationChannelPair {
    PaneIDT channelID;
    PaneIDT scaleID;
    // Starting at -1 lets a typed 0 count as a change, since SyncCalibrationPair needs a
    // difference of at least 1.
    float channel = -1.0f;
    float scale = -1.0f;
};

// Compares both fields with the last remembered pair and rewrites both from whichever one changed.
// The channel is tested first and wins if both differ. Empty or unreadable text counts as no
// change, and the remembered pair stays as it was.
void SyncCalibrationPair(LWindow* dialog, GParameter& parameter, CalibrationChannelPair& pair)
{
    const float range = static_cast<float>(parameter.GetDataRange(false));
    LEditField* channelField = CalibrationField(dialog, pair.channelID);
    LEditField* scaleField = CalibrationField(dialog, pair.scaleID);
    if (channelField == nullptr || scaleField == nullptr) return;
    // The threshold of one channel keeps rounded text from being taken for new input: with 512
    // remembered, 512.4 is ignored and 513 is accepted.
    if (std::optional<double> typed = CalibrationFieldNumber(channelField->GetText());
        typed && std::fabs(*typed - pair.channel) >= 1.0) {
        // Limits the channel to the parameter's range, so with a range of 1024 a typed 5000
        // becomes 1024 and the field is rewritten to show it.
        const double channel = std::clamp(*typed, 0.0, static_cast<double>(range));
        pair.channel = static_cast<float>(channel);
        pair.scale = static_cast<float>(parameter.ChannelToScaleF(pair.channel));
        channelField->SetText(CalibrationFieldText(channel));
        scaleField->SetText(CalibrationFieldText(pair.scale));
        return;
    }
    if (std::optional<double> typed = CalibrationFieldNumber(scaleField->GetText());
        typed && std::fabs(*typed - pair.scale) >= 1.0) {
        const double low = parameter.ChannelToScaleF(0.0f);
        const double high = parameter.ChannelToScaleF(range);
        // The two ends are put in order first because std::clamp needs its lower bound to be the
        // smaller, whichever end of the channels that comes from.
        const double scale = std::clamp(*typed, std::min(low, high), std::max(low, high));
        pair.scale = static_cast<float>(scale);
        pair.channel = static_cast<float>(parameter.ScaleToChannel(scale, false));
        scaleField->SetText(CalibrationFieldText(scale));
        channelField->SetText(CalibrationFieldText(pair.channel));
    }
}

std::optional<CalibrationStandard> RunManualDialog(GParameter& parameter)
{
    StDialogHandler handler(kCalibrationManualDialog, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    const bool logarithmic = IsCalibrationLogarithmic(parameter);
    if (LPane* pane = dialog->FindPaneByID('LogC')) logarithmic ? pane->Show() : pane->Hide();
    if (LPane* pane = dialog->FindPaneByID('LinC')) logarithmic ? pane->Hide() : pane->Show();
    CalibrationSetCaption(dialog, 'Parm', CalibrationStd(parameter.Name()));
    CalibrationSetCaption(dialog, 'LnMx', std::to_string(parameter.GetDataRange(false)));
    for (PaneIDT id : {PaneIDT('ChnZ'), PaneIDT('SclZ'), PaneIDT('ChnK'), PaneIDT('SclK'), PaneIDT('Kuvl')})
        CalibrationListenToField(dialog, id, handler);
    LPane* group = dialog->FindPaneByID('RelS');
    // The group starts disabled to agree with the 'Resc' control, which is set to 0 just below;
    // the 'Resc' case keeps the two in step afterwards.
    if (group != nullptr) group->Disable();
    auto* useBackground = dynamic_cast<LControl*>(dialog->FindPaneByID('Resc'));
    if (useBackground != nullptr) useBackground->SetValue(0);
    LPane* define = dialog->FindPaneByID('Defn');
    if (LEditField* first = CalibrationField(dialog, 'ChnK')) LCommander::SwitchTarget(first);

    CalibrationChannelPair known{'ChnK', 'SclK'};
    CalibrationChannelPair background{'ChnZ', 'SclZ'};
    // Declared outside the loop because knownValue is read after one message and judged at the top
    // of the next round.
    CalibrationKnownPoints points;
    bool warned = false;
    // Differs from an empty problem text, so the first round sets the caption even when there is
    // nothing to report.
    std::string shown = "-";
    // Each round first judges the current points and updates the message and the Define button,
    // then waits for input. The state on screen therefore reflects everything read after the
    // previous message.
    for (;;) {
        points.knownChannel = known.channel;
        points.backgroundChannel = background.channel;
        points.useBackground = useBackground != nullptr && useBackground->GetValue() != 0;
        const std::string problem = ManualCalibrationProblem(points, logarithmic);
        if (problem != shown) {
            CalibrationSetCaption(dialog, 'ErrM', problem);
            shown = problem;
        }
        if (define != nullptr) problem.empty() ? define->Enable() : define->Disable();

        const MessageT message = handler.DoDialog();
        // Both pairs are brought up to date before the switch, so Define works with the latest
        // text.
        SyncCalibrationPair(dialog, parameter, known);
        SyncCalibrationPair(dialog, parameter, background);
        if (LEditField* field = CalibrationField(dialog, 'Kuvl')) {
            const std::optional<double> value = CalibrationFieldNumber(field->GetText());
            // Text that is not a number is passed on as -1.
            points.knownValue = value ? static_cast<float>(*value) : -1.0f;
        }
        switch (message) {
            case 'Canc': return std::nullopt;
            case 'Help': LaunchHelpUrl(kCalibrationManualHelp); break;
            case 'Resc':
                if (useBackground != nullptr && useBackground->GetValue() != 0) {
                    if (group != nullptr) group->Enable();
                    // The notice depends on the kind of scale and appears only the first time the
                    // control is switched on.
                    if (!warned) Notify(logarithmic ? 78 : 77, "");
                    warned = true;
                } else if (group != nullptr) {
                    group->Disable();
                }
                break;
            case 'Defn': {
                // Taken again because the pairs may have changed since the top of the loop. If
                // that brings up a problem, the loop goes round and shows it instead of returning.
                points.knownChannel = known.channel;
                points.backgroundChannel = background.channel;
                points.useBackground = useBackground != nullptr && useBackground->GetValue() != 0;
                // A click reaches 'Defn' only while there is no problem.
                if (ManualCalibrationProblem(points, logarithmic).empty())
                    return StandardFromKnownPoints(parameter, points);
                break;
            }
            default: break;
        }
    }
}

class CalibrationDialogService : public ICalibrationDialogs {
public:
    bool IsAvailable() override { return true; }
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    void DefineCalibration(FSample& sample, FAnalysisNode* node) override { ::DefineCalibration(sample, node); }
};

}  // namespace

void DefineCalibration(FSample& sample, FAnalysisNode* node)
{
    if (sample.GetNParms() <= 0) return;
    MessageT way = msg_Nothing;
    SInt16 chosen = 0;
    {
        // The inner block ends this handler, and with it the dialog, before the next dialog is
        // opened.
        StDialogHandler handler(kCalibrationChoiceDialog, LCommander::GetTopCommander());
        LWindow* dialog = handler.GetDialog();
        auto* menu = dynamic_cast<LStdPopupMenu*>(dialog->FindPaneByID('Parm'));
        if (menu != nullptr) {
            menu->DeleteAllMenuItems();
            for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
                GParameter* p = sample.GetParmNoLoad(i);
                // A parameter that cannot be had still gets an empty item, because the menu
                // position is later turned back into an index.
                menu->AppendMenuItem(p != nullptr ? CalibrationStd(p->Name()) : std::string());
            }
            menu->SetPopupMinMaxValues();
            // Menu items count from 1 and parameters from 0.
            menu->SetValue(DefaultCalibrationParameter(sample) + 1);
        }
        for (;;) {
            const MessageT message = handler.DoDialog();
            if (message == 'Canc') return;
            if (message == 'Help') LaunchHelpUrl(kCalibrationChoiceHelp);
            if (message == 'CPop' || message == 'CMan') {
                way = message;
                // Item 3 gives index 2. No selection, which is 0, or no menu at all gives the
                // first parameter.
                chosen = static_cast<SInt16>(menu != nullptr ? std::max<SInt32>(menu->GetValue() - 1, 0) : 0);
                break;
            }
        }
    }
    if (way == 'CPop') DefineNodeCalibration(sample, node, chosen);
    else DefineManualCalibration(sample, chosen);
}

// Returns true only when a standard was made and stored; a missing population or parameter, no
// peaks, or a cancel all give false.
bool DefineNodeCalibration(FSample& sample, FAnalysisNode* node, SInt16 parameterIndex)
{
    FPopulationNode* population = node != nullptr ? node->FindDependentGateNode() : nullptr;
    if (population == nullptr) return false;
    GParameter* parameter = sample.GetParm(parameterIndex, true);
    if (parameter == nullptr) return false;
    std::unique_ptr<GHistogram> histogram;
    {
        // The mask is held only while the histogram is being built from it.
        StGetFullMask mask(population);
        histogram = std::make_unique<GHistogram>(parameter, sample.GetGateMgr(), mask.Get(), 256, 0, -1, false, true);
    }
    // Comes before the search, so the peaks are taken from the smoothed histogram, the same one
    // the dialog draws.
    histogram->Smooth(-1, 0, 99999999);
    LArray* found = nullptr;
    histogram->ChannelFindPeaks(found, kCalibrationPeakFlags);
    std::vector<PeakInfoT> peaks;
    if (found != nullptr) {
        // LArray counts from 1. Peaks beyond the dialog's number of rows are dropped in list
        // order, without regard to size.
        for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(found->GetCount()) && peaks.size() < size_t(kCalibrationMaxPeaks);
             ++i) {
            PeakInfoT peak;
            if (found->FetchItemAt(i, &peak)) peaks.push_back(peak);
        }
        // The list is this function's to delete; the peaks were copied out of it first.
        delete found;
    }
    if (peaks.empty()) {
        Notify(72, "");
        return false;
    }
    // The view inside keeps pointers to the histogram and the peaks, which live here until the
    // dialog has closed.
    std::optional<CalibrationStandard> standard = RunPeaksDialog(sample, *parameter, *histogram, peaks);
    return standard && StoreSampleCalibration(sample, *standard);
}

bool DefineManualCalibration(FSample& sample, SInt16 parameterIndex)
{
    GParameter* parameter = sample.GetParm(parameterIndex, true);
    if (parameter == nullptr) return false;
    std::optional<CalibrationStandard> standard = RunManualDialog(*parameter);
    // The test comes first, so a cancelled dialog neither stores nor dereferences an empty result.
    return standard && StoreSampleCalibration(sample, *standard);
}

void InstallCalibrationDialogs()
{
    // Static, because the installed pointer is used after this function returns; a repeated call
    // installs the same object.
    static CalibrationDialogService sService;
    CalibrationDialogs::Install(&sService);
}
