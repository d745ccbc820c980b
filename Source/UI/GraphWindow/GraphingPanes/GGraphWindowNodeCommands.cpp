// The graph window's commands on its own node: the analysis platforms, the
// calibration, the bivariate difference, further graph windows and the
// group's plots. Each reaches the same code as the workspace's command,
// with the window's node in place of the outline's selection.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/GraphWindow/UGraphWindowTools.h"

#include "Source/Data/Platforms/Calibration/UCalibrationDialogs.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Documents/Workspace/FSampleHistograms.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

namespace {

// These numbers share one switch with the four-character codes below, as both are plain integer
// values.
constexpr long kGraphCmdKinetics = 2041;
constexpr long kGraphCmdDefineCalibration = 2045;
constexpr long kGraphCmdCellCycle = 2047;
constexpr long kGraphCmdComparison = 2048;
constexpr long kGraphCmdAllHistograms = 5510;
constexpr long kGraphCmdGroupPlots = 5512;
constexpr long kGraphCmdGroupPlotsNoAsk = 5518;

}  // namespace

// Both methods below ask this list first, so a command with a case in their switches but not here
// is never reached.
bool GGraphWindow::IsNodeCommand(long command)
{
    switch (command) {
    case kGraphCmdKinetics:
    case kGraphCmdDefineCalibration:
    case kGraphCmdCellCycle:
    case kGraphCmdComparison:
    case kGraphCmdAllHistograms:
    case kGraphCmdGroupPlots:
    case kGraphCmdGroupPlotsNoAsk:
    case 'Clus':
    case 'BivG':
    case 'ShDG':
    case 'Clon':
    case 'NuGW':
        return true;
    default:
        return false;
    }
}

// The result says only whether the command belongs to this group. Whether it can be chosen now
// goes into enabled, which stays untouched when the result is false.
bool GGraphWindow::NodeCommandStatus(CommandT command, Boolean& enabled)
{
    if (!IsNodeCommand(long(command))) return false;
    // A window about to be deleted counts as having no node, so no type is read from a node that
    // may be going too.
    FGraphNode* node = WillBeDeleted() ? nullptr : GetGraphNode();
    const UInt32 type = node != nullptr ? node->GetType() : 0;
    switch (command) {
    case kGraphCmdAllHistograms:
    case kGraphCmdGroupPlots:
    case kGraphCmdGroupPlotsNoAsk:
        // A node of any type will do here; ObeyNodeCommand still looks for the sample or the
        // workspace before it acts.
        enabled = node != nullptr;
        return true;
    // Only a gated population has a defining gate in its parent's graph.
    case 'ShDG':
        enabled = type == kPopulationNodeType;
        return true;
    default:
        // The platforms and tools work on a sample's or a population's events.
        enabled = type == kPopulationNodeType || type == kSampleNodeType;
        return true;
    }
}

// True means that the command was taken, not that something happened: with no node, or without the
// sample or outline widget a case needs, nothing is done and the caller still gets true.
bool GGraphWindow::ObeyNodeCommand(long command)
{
    if (!IsNodeCommand(command)) return false;
    FGraphNode* node = GetGraphNode();
    if (node == nullptr) return true;
    // The node's own workspace comes first, and the window's fWorkspace stands in when the node
    // has none.
    FWorkspace* workspace = node->GetWorkspace() != nullptr ? node->GetWorkspace() : fWorkspace;
    FSampleTwistWidget* samples = workspace != nullptr ? workspace->GetSampleWidget() : nullptr;
    // Null when the node is not an FPopulationNode; 'Clus' then does nothing.
    auto* population = dynamic_cast<FPopulationNode*>(static_cast<TwistListNode*>(node));
    FSample* sample = node->ParentSample();
    // A new platform node or calibration is a change the workspace must save.
    auto changed = [workspace] {
        if (workspace != nullptr) workspace->SetModified(true);
    };
    switch (command) {
    case kGraphCmdKinetics:
        // Only a returned node marks the workspace as modified, so a platform that does not open
        // leaves it as it was. The next two cases work alike.
        if (FKineticsNode::OpenForPopulation(population) != nullptr) changed();
        break;
    case kGraphCmdCellCycle:
        if (FCCNode::OpenForPopulation(population) != nullptr) changed();
        break;
    case kGraphCmdComparison:
        if (FComparisonNode::OpenForPopulation(population) != nullptr) changed();
        break;
    case 'Clus':
        if (population != nullptr) GraphWindowTools::Get().OpenCluster(population);
        break;
    case 'BivG':
        GraphWindowTools::Get().OpenBivariateComparison(workspace, node);
        break;
    case kGraphCmdDefineCalibration:
        if (sample != nullptr) {
            CalibrationDialogs::Get().DefineCalibration(*sample, node);
            changed();
        }
        break;
    case 'ShDG':
        if (samples != nullptr) samples->ShowDefiningGate(node);
        break;
    case 'Clon':
    case 'NuGW':
        if (samples != nullptr) samples->OpenNewGraphWindows(node);
        break;
    case kGraphCmdAllHistograms:
        if (sample != nullptr) AllHistograms(node);
        break;
    case kGraphCmdGroupPlots:
    case kGraphCmdGroupPlotsNoAsk:
        // Both commands run the same code and differ in the last argument alone: true for
        // kGraphCmdGroupPlotsNoAsk, false for kGraphCmdGroupPlots.
        if (workspace != nullptr) workspace->OpenGroupPlots(GetGraphSpec(), node, command == kGraphCmdGroupPlotsNoAsk);
        break;
    default:
        break;
    }
    return true;
}
