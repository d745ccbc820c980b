// The graph of a new population: a copy of its parent's graph, with new axes
// where the preferences ask for them. It walks the analysis tree, so it lives
// beside the tree rather than with the rest of the graph settings.
#include "Source/Analysis/Workspace/Nodes/GraphSpecSubsets.h"

#include "Source/Data/GraphWindow/GraphSpec.h"

#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <vector>

// ---- subsets

namespace {

// The graph settings of the graph on which population node's gate was drawn.
const GraphSpec* GateGraphSpec(FAnalysisNode* node)
{
    // The cast also covers a null node, which gives null just as a node of another type does.
    auto* population = dynamic_cast<FPopulationNode*>(node);
    if (population == nullptr)
        return nullptr;
    // A polygon gate that carries its own graph settings wins, since the population's graph may
    // differ from the one the gate was drawn on.
    if (auto* gate = dynamic_cast<FPolygonGate*>(population->GetGate()))
        if (gate->GetGraphSpec() != nullptr)
            return gate->GetGraphSpec();
    // Other gates, and polygon gates without settings, fall back to the population's own graph,
    // which may be null; callers must check.
    return population->GetGraphSpec();
}

}  // namespace

void CreateNewSubsetGSpec(GraphSpec& settings, FAnalysisNode* node)
{
    auto pref = [&settings](UInt32 id) -> const PreferencesRecord& { return PreferenceOrFactory(settings.GetPrefsSource(), id); };
    // Start from the preferences, because this is the whole result when node is not a population
    // or has no graph.
    settings.InitGraphSpec(settings.GetPrefsSource());
    auto* population = dynamic_cast<FPopulationNode*>(node);
    const GraphSpec* parent = population ? population->GetGraphSpec() : nullptr;
    if (parent == nullptr)
        return;
    settings.CopySingleGraphInfo(parent, true);
    // Without a sample, or with a single parameter, there are no other axes to choose, so the
    // plain copy stands, with its position and type unchanged.
    FSample* sample = node->ParentSample();
    if (sample == nullptr || sample->GetNParms() == 1)
        return;
    Rect window = settings.GetGraphSizesInfo();
    window.top = SInt16(window.top + 30);
    window.left = SInt16(window.left + 30);
    settings.SetGraphSizesInfo(window);
    // Values other than 2 and 3 keep the type copied from the parent. The type must be settled
    // before the axes, because Dimensions() is asked below to decide how many are needed.
    switch (pref(GW_SubsetsGraphType).GW_SubsetsGraphType) {
    case 2: {
        settings.SetType(UInt32(pref(GW_DefaultGraphType).GW_DefaultGraphType));
        settings.SetFlags(UInt32(pref(GW_DefaultGraphFlags).GW_DefaultGraphFlags));
        // A stored level count of 0 is replaced by 20.
        const SInt32 levels = pref(GW_DefaultContourLevels).GW_DefaultContourLevels;
        settings.SetLevels(levels != 0 ? levels : 20);
        break;
    }
    case 3: settings.SetType(kGraphTypeBlank); break;
    default: break;
    }
    // A one-dimensional parent has no second axis to pass on, so a two-dimensional subset needs
    // one even when the preference for new axes is off.
    const bool newAxesRequired = settings.Dimensions() == 2 && parent->Dimensions() == 1;
    const bool newAxesPref = pref(GW_SubsetsHaveNewAxes).GW_SubsetsHaveNewAxes;
    if (!newAxesRequired && !newAxesPref)
        return;

    // The axes of this graph and of every graph an ancestor's gate was drawn on.
    constexpr size_t kMaxUsed = 100;
    std::vector<GParameter*> used;
    bool scatterUsed = false;
    const GraphSpec* g = parent;
    FAnalysisNode* at = node;
    // The first pass uses the parent graph already in g; later passes climb one node at a time.
    // The climb ends at the first node that is not a population, while a population without a
    // graph is merely skipped.
    for (bool first = true;; first = false) {
        if (!first) {
            at = at->Parent();
            if (dynamic_cast<FPopulationNode*>(at) == nullptr)
                break;
            g = GateGraphSpec(at);
            if (g == nullptr)
                continue;
        }
        SString names[2] = {g->GetXAxisName(), g->GetYAxisName()};
        // A one-dimensional graph counts only its X axis; its Y name is ignored.
        const SInt32 n = g->Dimensions() >= 2 ? 2 : 1;
        for (SInt32 k = 0; k < n && used.size() < kMaxUsed; ++k)
            if (GParameter* p = sample->FindParmByName(names[k], false)) {
                // Names the sample does not know never get here. One parameter may be entered
                // several times, which does no harm to the lookups below.
                used.push_back(p);
                scatterUsed = scatterUsed || GParameter::IsScatterParameter(p->Name(), p);
            }
    }
    std::vector<GParameter*> chosen;
    // Keep the first recorded axis as X and search only for Y. For example, a histogram of A that
    // becomes a two-dimensional plot starts with A chosen, and the loop below adds the first
    // unused parameter B, giving A against B.
    if (newAxesRequired && !newAxesPref && !used.empty())
        chosen.push_back(used.front());
    const bool oneD = settings.Dimensions() == 1;
    const size_t wanted = oneD ? 1 : 2;
    const bool compensated = sample->HasBeenCompensated();
    for (SInt16 i = 0; i < sample->GetNParms() && chosen.size() < wanted; ++i) {
        GParameter* p = sample->GetParm(i, true);
        if (p == nullptr || p->GetKind() == kParmEventNumber || p->IsTime())
            continue;
        // One scatter axis in use rules out all scatter parameters, not just that one.
        if (scatterUsed && GParameter::IsScatterParameter(p->Name(), p))
            continue;
        // In a compensated sample a fluorescence parameter qualifies only in its compensated form;
        // in an uncompensated one, compensated parameters are passed over instead.
        if (compensated && GParameter::IsFluorescenceParameter(p->Name(), p) && !p->IsCompensated())
            continue;
        if (!compensated && p->IsCompensated())
            continue;
        if (std::find(used.begin(), used.end(), p) != used.end() ||
            std::find(chosen.begin(), chosen.end(), p) != chosen.end())
            continue;
        chosen.push_back(p);
    }
    // Names are set only when the full number was found, so a partial find does not overwrite the
    // copied axes here.
    if (chosen.size() >= wanted) {
        settings.SetXAxisName(chosen[0]->Name());
        if (!oneD)
            settings.SetYAxisName(chosen[1]->Name());
        return;
    }
    // Too few unused parameters: missing axes take the graph node's defaults.
    if (settings.GetXAxisName().Length() == 0 || (!oneD && settings.GetYAxisName().Length() == 0))
        FGraphNode::SetDefaultGraphCharacteristics(sample, &settings);
    // Two axes were wanted and one was found. It becomes X unless it is already Y, which would
    // plot the parameter against itself.
    if (chosen.size() == 1 && !chosen[0]->Name().IsEqual(settings.GetYAxisName()))
        settings.SetXAxisName(chosen[0]->Name());
}
