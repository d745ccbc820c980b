// The down-sample gate dialog (layout 430): how many of the parent's events
// to keep and by which algorithm; the density algorithms also take
// parameters and a distance or outlier density. Also edits a gate.
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/UI/Gates/GateDialogs.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/Gates/GateDialogSupport.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace gatedialog;

namespace {

// Lets the user choose how many events to keep, the algorithm and, for density algorithms, the
// parameters and a distance or outlier density. The chosen parameters are held by name in one
// list; menu commands change that list and the bullet marks are then redrawn from it. One edit
// field serves two quantities, so a change of algorithm first saves what the field held and then
// shows the other value. Each pass of the loop rechecks the fields before waiting for a message,
// and Create either updates the edited gate or makes a new one through FGateMgr.
constexpr SInt32 kDownSampleUsageCounter = 53;
constexpr SInt16 kDownSampleHelpLink = 15;
// Items above the parameters in the parameter menu; the parameters follow.
constexpr SInt16 kDSMenuSelect = 1;
// These numbers must follow the order in which the dialog appends the command texts, since a menu
// message is told apart only by its item number.
constexpr SInt16 kDSMenuAllCompensated = 2;
constexpr SInt16 kDSMenuAll = 3;
constexpr SInt16 kDSMenuNone = 4;
// Item 5 is the separator, so the first parameter is item 6 and index i of the parameter list
// belongs to item i + 6.
constexpr SInt16 kDSMenuFixedItems = 5;
constexpr SInt16 kDSBulletMark = 0xA5;  // Mac Roman bullet
// Both defaults lie inside the ranges checked for Create, so switching to a density algorithm does
// not start with a refused number.
constexpr float kDSDefaultDistance = 16.0f;
constexpr float kDSDefaultOutlierDensity = 0.1f;

// Tells which meaning the shared field and the gate's single stored distance value have. Loading,
// swapping, checking and saving all ask here, so they agree on it.
bool DSUsesOutlierDensity(SInt32 algorithm)
{
    return algorithm == kDSDensitySPADE || algorithm == kDSDeterministicSPADE;
}

// A range test, so the density algorithms must keep consecutive numbers from kDSDensityLinear to
// kDSDeterministicSPADE.
bool DSIsDensityAlgorithm(SInt32 algorithm) { return algorithm >= kDSDensityLinear && algorithm <= kDSDeterministicSPADE; }

// The parameter behind each parameter item of the menu (index 0: item 6).
std::vector<GParameter*> DSMenuParameters(SPopupMenu* menu, FSample* sample)
{
    std::vector<GParameter*> out;
    for (long item = kDSMenuFixedItems + 1; item <= menu->GetCount(); ++item) {
        SString text;
        menu->GetMenuItemText(SInt16(item), text);
        // A text that matches no parameter is stored as null instead of being skipped, which keeps
        // the indexes in step with the menu items. Users of the list must therefore test for null.
        out.push_back(sample->FindParmByDescriptor(text, true, false));
    }
    return out;
}

// A null parameter gives an empty name.
SString DSParameterName(GParameter* p)
{
    SString name;
    if (p != nullptr) p->GetName(name);
    return name;
}

bool DSHasName(const std::vector<SString>& names, const SString& name)
{
    return std::any_of(names.begin(), names.end(), [&](const SString& n) { return n.IsEqual(name); });
}

}  // namespace

// Edits in place only if edit is set and the node is a population with a down-sample gate;
// otherwise a new gate goes under the node. Other node types, or a node without a sample, end the
// call before the dialog is built.
void RunDownSampleGateDialog(FAnalysisNode* node, bool edit)
{
    TaskApplicationService::Get().AddUsage(kDownSampleUsageCounter, 1.0f);
    if (node == nullptr || !(node->IsPopulation() || node->GetType() == kSampleNodeType)) return;
    auto* population = node->IsPopulation() ? dynamic_cast<FPopulationNode*>(node) : nullptr;
    FDownSampleGate* edited =
        edit && population != nullptr ? dynamic_cast<FDownSampleGate*>(population->GetGate()) : nullptr;
    FAnalysisNode* parent = edited != nullptr ? dynamic_cast<FAnalysisNode*>(node->Parent()) : node;
    FSample* sample = node->ParentSample();
    if (parent == nullptr || sample == nullptr) return;

    StDialogHandler handler(430, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    LPane* parentCaption = RequirePane<LPane>(dialog, 'Pare', "parentName");
    LPane* distCaption = RequirePane<LPane>(dialog, 'DCap', "distParmCap");
    LPane* densityView = RequirePane<LPane>(dialog, 'DDep', "ddepParmsView");
    auto* nameField = RequirePane<LEditField>(dialog, 'Name', "subsetName");
    LPane* nameInUse = RequirePane<LPane>(dialog, 'NmHn', "errorMsg");
    LPane* create = RequirePane<LPane>(dialog, 'Cre8', "okayButton");
    auto* kind = RequirePane<LRadioGroupView>(dialog, 'CNmV', "cellNum");
    // The buttons themselves are not kept, because the choice is read and set through the group
    // view by radio ID.
    RequirePane<LStdRadioButton>(dialog, 'Perc', "cellNum");
    RequirePane<LStdRadioButton>(dialog, 'Totl', "cellNum");
    auto* algorithms = RequirePane<LRadioGroupView>(dialog, 'AlgV', "algView");
    // The IDs differ only in their last character, so they are consecutive integers and can be
    // counted through. The same property lets an algorithm number be added to 'Alg0' to select its
    // button: 7 gives 'Alg7'.
    for (PaneIDT id = 'Alg0'; id <= PaneIDT('Alg8'); ++id) RequirePane<LStdRadioButton>(dialog, id, "algView");
    LPane* warning = RequirePane<LPane>(dialog, 'Warn', "ddepWarn");
    auto* eventsField = RequirePane<LEditField>(dialog, 'NEvt', "events");
    auto* distField = RequirePane<LEditField>(dialog, 'Dist', "distEdit");
    auto* parmMenu = RequirePane<SPopupMenu>(dialog, 'Parm', "parmsMenu");

    // 1. Starting values.
    bool isPercent = true;
    float constraint = 10.0f;
    SInt32 algorithm = kDSSelected;
    float distance = kDSDefaultDistance;
    SStringArray gateNames;
    SString name;
    if (edited != nullptr) {
        node->GetName(name);
        // The gate stores one number for distance and outlier density alike; which one it is
        // depends on the algorithm read with it.
        edited->GetValues(isPercent, constraint, algorithm, distance);
        edited->GetParmNames(gateNames);
        // Keeps a stored algorithm number within the range of the radio buttons before it is
        // turned into a button ID.
        algorithm = std::clamp<SInt32>(algorithm, kDSFirstN, kDSDeterministicSPADE);
    } else {
        name = UniquePopulationName(parent, "Downsample Gate");
    }
    SString parentPath;
    parent->Path(parentPath);
    SetCaption(parentCaption, parentPath);
    nameField->SetText(StdOf(name));
    kind->SetCurrentRadioID(isPercent ? 'Perc' : 'Totl');
    algorithms->SetCurrentRadioID(PaneIDT('Alg0' + algorithm));
    eventsField->SetText(FieldText(constraint));

    // 3. The parameter menu: the commands, then the sample's parameters.
    parmMenu->RemoveAllItemsAfter(0);
    for (const char* item : {"Select...", "Select all compensated parameters", "Select all parameters", "Deselect all", "-"})
        parmMenu->AppendMenu(SString(item), true);
    // The parameters are added after the five fixed items, so the commands must already be in the
    // menu.
    sample->FillDimensionPopUp(parmMenu->GetMenuUtility(), false, kDSMenuFixedItems, false, false);
    parmMenu->SetValue(kDSMenuSelect);
    // Built once, after the menu is complete. The list mirrors the items by position, so a later
    // change to the menu's content would need it rebuilt.
    const std::vector<GParameter*> menuParms = DSMenuParameters(parmMenu, sample);
    // The chosen parameters by name; a gate's name without an item goes.
    std::vector<SString> chosen;
    for (SInt32 i = 0; i < gateNames.GetCount(); ++i) {
        // A stored name is kept only if it leads to a parameter that the menu offers, and only
        // once. Since Create saves the chosen list, names dropped here also leave the gate when
        // the edit is confirmed.
        GParameter* p = sample->FindParmByName(*gateNames[i], false);
        if (p != nullptr && std::find(menuParms.begin(), menuParms.end(), p) != menuParms.end() &&
            !DSHasName(chosen, DSParameterName(p)))
            chosen.push_back(DSParameterName(p));
    }
    // Sets or clears the mark of every parameter item from the chosen list. Code that changes the
    // selection therefore only has to change the list and call this.
    auto markChosen = [&] {
        for (size_t i = 0; i < menuParms.size(); ++i) {
            const bool on = menuParms[i] != nullptr && DSHasName(chosen, DSParameterName(menuParms[i]));
            parmMenu->SetItemMark(SInt16(kDSMenuFixedItems + 1 + SInt16(i)), on ? kDSBulletMark : 0);
        }
    };
    markChosen();

    // 4. One field, two quantities: the distance (algorithms 0-6) and the
    // outlier density (7 and 8), each kept while the other is shown.
    float distanceValue = kDSDefaultDistance;
    float outlierDensity = kDSDefaultOutlierDensity;
    // The loaded number goes to the quantity it stands for, and the other keeps its default until
    // the user switches to it.
    if (DSUsesOutlierDensity(algorithm))
        outlierDensity = distance;
    else
        distanceValue = distance;
    // Unreadable text yields the fallback, so a half-typed number does not overwrite the value
    // remembered for that quantity.
    auto fieldValue = [&](float fallback) {
        double v = 0;
        return FieldNumber(distField->GetText(), v) ? float(v) : fallback;
    };
    auto showDistanceKind = [&](bool outlier) {
        SetCaption(distCaption, SString(outlier ? "Outlier density (0-5)" : "Distance Parameter (4-256)"));
    };
    distField->SetText(FieldText(DSUsesOutlierDensity(algorithm) ? outlierDensity : distanceValue));
    showDistanceKind(DSUsesOutlierDensity(algorithm));
    dialog->Show();

    for (;;) {
        // A changed algorithm, other than between 7 and 8, swaps what the
        // field shows.
        const SInt32 now = std::clamp<SInt32>(SInt32(algorithms->GetCurrentRadioID()) - SInt32('Alg0'), kDSFirstN,
                                              kDSDeterministicSPADE);
        if (now != algorithm) {
            const bool wasOutlier = DSUsesOutlierDensity(algorithm);
            const bool isOutlier = DSUsesOutlierDensity(now);
            // The old text must be read before the field is overwritten. Going from algorithm 6 to
            // 7 with 16 in the field saves 16 and shows 0.1; going back saves the density and
            // shows 16 again.
            if (isOutlier && !wasOutlier) {
                distanceValue = fieldValue(distanceValue);
                distField->SetText(FieldText(outlierDensity));
            } else if (wasOutlier && !isOutlier) {
                outlierDensity = fieldValue(outlierDensity);
                distField->SetText(FieldText(distanceValue));
            }
            showDistanceKind(isOutlier);
            // Updated last, because until here the old algorithm tells what the field's text
            // meant.
            algorithm = now;
        }

        // 5. What Create needs.
        const std::string typedName = nameField->GetText();
        const bool taken = PopulationNameTaken(parent, typedName, edited != nullptr ? node : nullptr);
        // Anything other than the total button counts as a percentage.
        isPercent = kind->GetCurrentRadioID() != PaneIDT('Totl');
        double typedConstraint = 0;
        // A percentage must lie strictly between 0 and 100, so 100 itself is refused. A total only
        // has to be above 0 and is not compared with the number of events here.
        const bool constraintOk = FieldNumber(eventsField->GetText(), typedConstraint) && typedConstraint > 0 &&
                                  (!isPercent || typedConstraint < 100);
        double typedDistance = 0;
        const bool distanceRead = FieldNumber(distField->GetText(), typedDistance);
        bool densityOk = true;
        // For the other algorithms neither an empty parameter list nor the text in the distance
        // field can block Create.
        if (DSIsDensityAlgorithm(algorithm)) {
            // At least one parameter and a readable number are required. For whole numbers the
            // distance test admits 4 to 256, as the caption says, and an outlier density may go up
            // to and including 5.
            densityOk = !chosen.empty() && distanceRead &&
                        (DSUsesOutlierDensity(algorithm) ? typedDistance > 0 && typedDistance <= 5
                                                         : typedDistance > 3 && typedDistance < 257);
        }
        const bool ready = !taken && constraintOk && densityOk;
        EnablePane(densityView, DSIsDensityAlgorithm(algorithm));
        // Of the density algorithms, only the deterministic one is left without the warning.
        ShowPane(warning, algorithm == kDSDensityLinear || algorithm == kDSDensityLog || algorithm == kDSDensitySPADE);
        ShowPane(nameInUse, taken);
        EnablePane(create, ready);

        const MessageT message = handler.DoDialog();
        switch (message) {
        case 'Cncl': return;
        case 'Help': LaunchUrl(kDownSampleHelpLink); break;
        case 'Parm': {
            const SInt32 item = parmMenu->GetValue();
            if (item == kDSMenuNone) {
                chosen.clear();
            } else if (item == kDSMenuAll || item == kDSMenuAllCompensated) {
                // Uncompensated fluorescence of a compensated sample never
                // counts; the compensated command takes compensated
                // fluorescence only.
                chosen.clear();
                // Both select commands start from an empty list, so they replace an earlier choice
                // instead of adding to it.
                for (GParameter* p : menuParms) {
                    if (p == nullptr) continue;
                    const SString pName = DSParameterName(p);
                    const bool fluorescence = GParameter::IsFluorescenceParameter(pName, p);
                    // Select all takes everything from an uncompensated sample. From a compensated
                    // one it leaves out only uncompensated fluorescence, so parameters that are
                    // not fluorescence stay in.
                    const bool take = item == kDSMenuAll ? !(sample->IsCompensated() && fluorescence && !p->IsCompensated())
                                                         : fluorescence && p->IsCompensated();
                    if (take && !DSHasName(chosen, pName)) chosen.push_back(pName);
                }
            } else if (item > kDSMenuFixedItems && size_t(item - kDSMenuFixedItems - 1) < menuParms.size()) {
                SString text;
                parmMenu->GetMenuItemText(SInt16(item), text);
                GParameter* p = sample->FindParmByDescriptor(text, true, false);
                if (p != nullptr) {
                    const SString pName = DSParameterName(p);
                    // Choosing a parameter item toggles it: a name already in the list is removed,
                    // any other is added at the end. The title and the separator match none of the
                    // branches and change nothing.
                    auto at = std::find_if(chosen.begin(), chosen.end(), [&](const SString& n) { return n.IsEqual(pName); });
                    if (at != chosen.end())
                        chosen.erase(at);
                    else
                        chosen.push_back(pName);
                }
            }
            markChosen();
            // The menu serves as a list of commands, so it returns to "Select..." and the bullets
            // alone show the selection.
            parmMenu->SetValue(kDSMenuSelect);
            break;
        }
        case 'Cre8': {
            if (!ready) break;
            SStringArray names;
            for (const SString& n : chosen) *names[names.GetCount()] = n;
            const float value = float(typedConstraint);
            // Algorithms 0-4 do not use the field: an unreadable text keeps
            // the value it stood for.
            const float dist = distanceRead ? float(typedDistance)
                                            : DSUsesOutlierDensity(algorithm) ? outlierDensity : distanceValue;
            if (edited != nullptr) {
                // The number is stored together with its algorithm, which is needed to interpret
                // it when the gate is next edited.
                edited->SetValues(isPercent, value, algorithm, dist);
                edited->SetParmNameArray(names);
                population->SetName(TextOf(typedName));
                // Comes after the new values, names and population name are set, so the
                // invalidation covers the finished change.
                population->InvalidateData(false);
                return;
            }
            FGateMgr* mgr = nullptr;
            GateSampleOf(parent, mgr);
            FDownSampleGate* gate = mgr != nullptr ? mgr->MakeDownSampleGate() : nullptr;
            // Without a manager or a gate the dialog closes and no population is added.
            if (gate == nullptr) return;
            gate->SetValues(isPercent, value, algorithm, dist);
            gate->SetParmNameArray(names);
            // The gate receives its values and parameter names before it is attached to the tree,
            // so the new population never holds a gate without settings.
            AddGatePopulation(gate, parent, TextOf(typedName));
            return;
        }
        default: break;
        }
    }
}
