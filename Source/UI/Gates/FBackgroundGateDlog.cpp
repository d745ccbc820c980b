// The background gate dialog (layout 565): one-parameter background gates
// on the population for the chosen compensated fluorescence parameter or
// for each of them, the threshold typed or a percentile of the population.
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/UI/Gates/GateDialogs.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "Source/UI/Gates/GateDialogSupport.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <string>

using namespace gatedialog;

namespace {

constexpr float kBackgroundSuggestedPercentile = 99.9f;
constexpr SInt16 kBackgroundHelpPage = 56;

}  // namespace

void RunBackgroundGateDialog(FAnalysisNode* node)
{
    // Does nothing unless the node is a population that belongs to a sample.
    auto* population = node != nullptr && node->IsPopulation() ? dynamic_cast<FPopulationNode*>(node) : nullptr;
    FSample* sample = population != nullptr ? population->ParentSample() : nullptr;
    if (sample == nullptr) return;

    StDialogHandler handler(565, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    auto* histogram = RequirePane<SPicture>(dialog, 'Hist', "hist");
    auto* parmMenu = RequirePane<SPopupMenu>(dialog, 'Parm', "parms");
    auto* thresholdField = RequirePane<LEditField>(dialog, 'ThVl', "threshold");
    auto* percentileField = RequirePane<LEditField>(dialog, 'Pval', "percVal");
    LPane* percentileCaption = RequirePane<LPane>(dialog, 'Cprc', "percCap");
    LPane* scaleCaption = RequirePane<LPane>(dialog, 'Cscl', "scalCap");
    auto* single = RequirePane<LStdRadioButton>(dialog, '1Prm', "singleParm");
    // The second button of each pair is required but not kept, since its state is read from the
    // first one being off.
    RequirePane<LStdRadioButton>(dialog, 'Aprm', "allParms");
    auto* byPercentile = RequirePane<LStdRadioButton>(dialog, 'Perc', "doPerc");
    RequirePane<LStdRadioButton>(dialog, 'Scal', "doScale");
    auto* positive = RequirePane<LStdRadioButton>(dialog, 'GPos', "gatePos");
    RequirePane<LStdRadioButton>(dialog, 'GNeg', "gateNeg");

    // The histogram fills the pane, whatever size the graph was drawn at.
    histogram->PinToFrame(true);
    parmMenu->RemoveAllItemsAfter(0);
    // When the sample fills no menu, the function returns before the dialog is shown.
    if (!sample->FillDimensionPopUp(parmMenu->GetMenuUtility(), false, 0, false, false)) return;
    parmMenu->SetValue(1);
    dialog->Show();

    // Holds the parameter's own name, set when its histogram is drawn and matched against the
    // sample's parameters when the gate is made.
    SString chosenName;
    SInt32 shownItem = 0;  // the item the picture and threshold show; 0 none
    for (;;) {
        // Each pass reads the radio buttons again, so the panes follow the last click before the
        // dialog waits.
        const bool one = single->GetValue() != 0;
        const bool percentile = byPercentile->GetValue() != 0;
        EnablePane(parmMenu, one);
        EnablePane(percentileField, percentile);
        EnablePane(percentileCaption, percentile);
        EnablePane(thresholdField, !percentile);
        EnablePane(scaleCaption, !percentile);
        // Setting the item back to 0 makes the block below redraw the histogram and suggest a
        // threshold again on the return to one-parameter mode.
        if (!one && shownItem != 0) {
            histogram->SetPicture(nullptr, false);
            shownItem = 0;
        }
        // Runs only when the menu choice changed; on every pass it would overwrite a threshold
        // typed by hand.
        if (one && parmMenu->GetValue() != shownItem) {
            shownItem = parmMenu->GetValue();
            SString text;
            parmMenu->GetMenuItemText(SInt16(shownItem), text);
            GParameter* parameter = sample->FindParmByName(text, true);
            // The menu text may be a parameter name or a channel and reagent, so both are tried
            // before giving up.
            if (parameter == nullptr) parameter = sample->FindParmByChannelReagent(text, true);
            if (parameter == nullptr) AssertionFailed("curParm", __FILE__, __LINE__);
            parameter->GetName(chosenName);
            RGBColor unused{};
            histogram->SetPicture(BackgroundGateHistogram(population, parameter, unused), true);
            bool enough = false;
            // The suggestion is the value at the 99.9th percentile of this population, for the
            // parameter just chosen.
            thresholdField->SetText(
                FieldText(population->Percentile(chosenName, kBackgroundSuggestedPercentile, enough)));
        }

        const MessageT message = handler.DoDialog();
        if (message == 'Done') return;
        if (message == 'Help') {
            LaunchHelpUrl(kBackgroundHelpPage);
            continue;
        }
        // Other messages, such as those of the radio buttons, only lead back to the top, where the
        // panes are refreshed.
        if (message != 'Cre8') continue;

        SString prefix;
        if (!one) {
            prefix = SString("BckGate");
            // The prefix is asked for only when several gates may be made; with one parameter it
            // stays empty. Cancelling the question returns to the dialog without making a gate.
            if (!Ask(SString("Enter a prefix for the new gate names"), prefix)) continue;
        }
        double value = 0;
        FieldNumber((percentile ? percentileField : thresholdField)->GetText(), value);
        // 1 gates the positive side, 0 the negative one.
        const unsigned char side = positive->GetValue() != 0 ? 1 : 0;
        // Every compensated fluorescence parameter (in one-parameter mode
        // the chosen one) gets its gate; the dialog ends once the last of
        // them was made.
        bool made = false, any = false;
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParm(i, false);
            if (p == nullptr) continue;
            SString name;
            p->GetName(name);
            // Uncompensated and non-fluorescence parameters are passed over, even if one of them
            // was picked in the menu.
            if (!GParameter::IsFluorescenceParameter(name, p) || !p->IsCompensated()) continue;
            if (one && !name.IsEqual(chosenName)) continue;
            any = true;
            bool enough = false;
            // A percentile is worked out for each parameter, so 95 can give a different threshold
            // for each gate. A typed threshold of 300 is used as 300 for all of them.
            const float threshold =
                percentile ? float(population->Percentile(name, float(value), enough)) : float(value);
            made = FBackgroundGate::CreateNewSingleBackgroundGate(population, name, threshold, side, prefix);
        }
        // If no parameter qualified, any is still false and the dialog stays open.
        if (any && made) return;
    }
}

// The dialog's picture of a control population.
PicList* BackgroundGateHistogram(FPopulationNode* node, GParameter* parameter, RGBColor&)
{
    // Without a node or parameter there is no picture, and the caller gets null.
    if (node == nullptr || parameter == nullptr) return nullptr;
    FWorkspace* workspace = node->GetWorkspace();
    // The workspace's preferences supply the starting settings; the axis, the graph type and a
    // flag are then set on top of them.
    GraphSpec spec(WorkspacePrefsOf(workspace));
    SString name;
    parameter->GetName(name);
    spec.SetXAxisName(name);
    spec.SetType(kGraphTypeHistogram);
    spec.SetFlag(0x3C02);
    Rect covered{};
    return node->GetPicture(&spec, -1, 0, nullptr, covered, 0);
}
