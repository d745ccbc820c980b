/*
 * Asks the user for the range of chi-squared values that a multi-dimensional comparison should
 * gate. SelectCutoff fills the dialog, connects the graph to the fields and the caption, and loops
 * until a button settles the answer, carrying typed cutoffs over to the graph on each pass. Name,
 * cutoffs and window position are written back only on an accepting answer; the MultiDimCompare
 * object carries them on to the next dialog. InstallCutoffDialog registers an adapter through
 * which CutoffDialogService reaches the same function.
 */
#include "Source/UI/Platforms/Comparison/MDCCutoffDialog.h"

#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/UI/Platforms/Comparison/MDCChiGraph.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <cmath>
#include <string>

namespace {

constexpr SInt16 kCutoffHelpPage = 60;

// Copies by length, so the text need not end in a null character.
std::string CutoffStd(const SString& text) { return std::string(text.Data(), size_t(text.Length())); }

// The population's path, cut in the middle to what the caption can show.
void ShowCutoffSamplePath(SCaption* caption, FPopulationNode* node)
{
    SString path;
    if (node != nullptr) node->Path(path);
    Rect frame;
    caption->CalcLocalFrameRect(frame);
    // Truncation depends on the width of the text, so the caption's font has to be set in the port
    // first.
    UTextTraits::SetPortTextTraits(caption->GetTextTraitsID());
    path.TruncString(short(frame.right - frame.left), truncMiddle);
    caption->SetDescriptor(path);
}

class CutoffDialog : public ICutoffDialog {
public:
    // The leading colons matter: without them the name would find this member and call itself for
    // ever.
    SInt16 SelectCutoff(CutoffQuestion& question) override { return ::SelectCutoff(question); }
};

}  // namespace

// Works from the smaller of the two totals: 100 bins with totals of 10000 and 5000 give 100 / 5000
// + 2 * 10 / 5000 = 0.024. Without events or bins it returns 0 rather than divide by zero.
float DefaultLowCutoff(SInt32 nBins, SInt32 sampleTotal, SInt32 controlTotal)
{
    const double m = std::min(sampleTotal, controlTotal);
    if (m <= 0 || nBins <= 0) return 0.0f;
    return float(nBins / m + 2.0 * std::sqrt(double(nBins)) / m);
}

// Returns kCutoffCancel without opening a dialog when there is nothing to choose from; at least
// one leaf is needed because the last cumulative value is read below.
SInt16 SelectCutoff(CutoffQuestion& question)
{
    MultiDimCompare* compare = question.compare;
    if (compare == nullptr || question.cumulative == nullptr || question.rankedCounts == nullptr ||
        question.leaves <= 0)
        return kCutoffCancel;

    // The handler owns the dialog until this function returns, so the pane pointers below, and
    // those the graph keeps, are good only that long.
    StDialogHandler handler(kCutoffDialogID, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    // A position is stored only after an accepted dialog; until then the layout's own place is
    // used.
    if (!compare->defaultDialogPosition) dialog->DoSetPosition(compare->dialogPosition);

    auto* percent = FindRequiredPane<SCaption>(dialog, '%Gat', "percent");
    auto* lowField = FindRequiredPane<SDecimalNumberField>(dialog, 'MinS', "lowValue");
    auto* highField = FindRequiredPane<SDecimalNumberField>(dialog, 'MaxS', "hiValue");
    auto* nameField = FindRequiredPane<LEditField>(dialog, 'Name', "nameFld");
    auto* useSame = FindRequiredPane<LBevelButton>(dialog, 'UChT', "useChiT");
    auto* next = FindRequiredPane<LBevelButton>(dialog, 'Next', "next");
    auto* okay = FindRequiredPane<LPushButton>(dialog, 'Okay', "set");
    auto* graph = FindRequiredPane<MDCChiGraph>(dialog, 'Plot', "graph");
    auto* sampleName = FindRequiredPane<SCaption>(dialog, 'Samp', "sampleName");
    // A damaged layout was reported above; without its panes nothing can be chosen.
    if (!percent || !lowField || !highField || !nameField || !useSame || !next || !okay || !graph || !sampleName)
        return kCutoffCancel;

    ShowCutoffSamplePath(sampleName, question.node);
    // Has to come before SetBounds, which writes to the caption and fields handed over here.
    graph->SetValues(question.cumulative, question.rankedCounts, question.sampleTotal, question.leaves,
                     question.controlTotal, lowField, highField, percent, question.higher, question.lower);
    if (question.name != nullptr) nameField->SetText(CutoffStd(*question.name));
    // Reusing the cutoffs is offered only while a run still has samples to come.
    if (compare->multiSample && !compare->lastSample) useSame->Enable();
    else useSame->Disable();

    float low = DefaultLowCutoff(question.leaves, question.sampleTotal, question.controlTotal);
    // Lies strictly above the last sum, 38 for 37.6 and also for 37, so the top bin passes the
    // graph's exclusive upper test.
    float high = std::floor(question.cumulative[question.leaves - 1]) + 1.0f;
    graph->SetBounds(low, high, true);
    LCommander::SwitchTarget(nameField);

    SInt16 answer = kCutoffCancel;
    for (bool asking = true; asking;) {
        // The fields are read again on each pass, which picks up typing as well as a drag, since
        // the graph writes its cutoffs into them. The graph then follows without rewriting the
        // fields.
        const float typedLow = lowField->GetFloatValue();
        const float typedHigh = highField->GetFloatValue();
        if (typedLow != low || typedHigh != high) {
            low = typedLow;
            high = typedHigh;
            graph->SetBounds(low, high, false);
        }
        switch (handler.DoDialog()) {
        // Leaves at once, with the question and the comparison untouched.
        case 'Canc': return kCutoffCancel;
        case 'Help': LaunchHelpUrl(kCutoffHelpPage); break;
        case 'More':
            answer = kCutoffMakeAnother;
            asking = false;
            break;
        case 'Next':
            answer = kCutoffMakeGate;
            asking = false;
            break;
        case 'Okay':
            // Set on a run's last sample, and in a single comparison, which
            // is its own last sample; elsewhere it stops the run.
            if (!compare->lastSample && compare->multiSample) return kCutoffCancel;
            answer = kCutoffMakeGate;
            asking = false;
            break;
        // Gives the same answer as 'Next' but also sets reuseCutoffs, which stays set on the
        // comparison after the dialog closes.
        case 'UChT':
            answer = kCutoffMakeGate;
            compare->reuseCutoffs = true;
            asking = false;
            break;
        default: break;
        }
    }

    // The name is optional; when there is one, the edited text replaces it.
    if (question.name != nullptr) {
        const std::string typed = nameField->GetText();
        *question.name = SString(typed.data(), SInt32(typed.size()));
    }
    compare->lowCutoff = lowField->GetFloatValue();
    compare->highCutoff = high;
    Rect bounds;
    dialog->GetGlobalBounds(bounds);
    // A Point holds its vertical coordinate first, hence top before left.
    compare->dialogPosition = Point{bounds.top, bounds.left};
    compare->defaultDialogPosition = false;
    return answer;
}

void InstallCutoffDialog()
{
    // Static because the service is given its address, which has to stay valid after this function
    // returns.
    static CutoffDialog dialog;
    CutoffDialogService::Install(&dialog);
}
