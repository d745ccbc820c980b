/*
 * Removes analyses whose references lead nowhere from the trees of a loaded workspace.
 * DropUnresolvedAnalyses collects the root node of each sample and group, then calls DropOne on a
 * root until it finds nothing more. DropOne walks the tree, lets Unresolved judge each node, and
 * records and deletes the first bad one. Samples and groups differ in one point: only in a
 * sample's tree must the populations named by a Boolean gate exist.
 */
#include "Source/Workspace/WorkspaceReferenceCheck.h"

#include "Source/Gates/FBooleanGate.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Sample/StatisticTypes.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGroupNode.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/Nodes/FStatNode.h"
#include "Source/Workspace/Nodes/TreeIterator.h"

#include <vector>

namespace {

// Why node cannot stay, or null. inSample: the tree is a sample's, where
// population paths resolve (a group's tree has no events to name).
const char* Unresolved(FAnalysisNode* node, bool inSample)
{
    if (FPopulationNode* population = node->AsPopulationNode()) {
        // The gate as it was read takes precedence; the population's current gate is judged only
        // when there is none.
        FGate* gate = population->GetReadGate() != nullptr ? population->GetReadGate() : population->GetGate();
        if (auto* boolean = dynamic_cast<FBooleanGate*>(gate)) {
            if (!boolean->OperandsResolve(false)) return "whose Boolean expression is damaged";
            if (inSample && !boolean->OperandsResolve(true))
                return "whose Boolean gate names a population that does not exist";
        }
        return nullptr;
    }
    if (auto* statistic = dynamic_cast<FStatNode*>(node)) {
        EStatType kind{};
        SInt32 percentile = 0;
        SString parameter, stain;
        statistic->GetInfo(kind, percentile, parameter, stain);
        // The unsigned cast turns a negative kind into a very large number, so one comparison
        // catches both ends of the range.
        if (UInt32(kind) > kLastStatType) return "of no known kind";
        // Counted against a named ancestor: one that is not there gives no
        // number at all.
        if (kind == kStat_FreqOf) {
            FAnalysisNode* parent = node->Parent();
            // For this kind the parameter text holds the name of the ancestor.
            TwistListNode* ancestor = parent != nullptr ? parent->FindAncestorByName(parameter) : nullptr;
            if (ancestor == nullptr || ancestor->AsPopulationNode() == nullptr)
                return "of an ancestor that does not exist";
        }
    }
    return nullptr;
}

// Drops the first node below root that cannot stay; false when none.
bool DropOne(FAnalysisNode* root, bool inSample)
{
    // Each call starts a new walk, because the walk cannot be carried on once the node it stands
    // on is deleted.
    TreeIterator walk(root, false, true);
    STreeNode* at = nullptr;
    while (walk.Next(at)) {
        auto* node = dynamic_cast<FAnalysisNode*>(at);
        if (node == nullptr || node == root) continue;
        const char* why = Unresolved(node, inSample);
        if (why == nullptr) continue;
        FAnalysisNode* parent = node->Parent();
        if (parent == nullptr) continue;
        // Must come before Delete, as it still reads the node.
        parent->RecordDroppedChild(node, why);
        node->Delete();
        return true;
    }
    return false;
}

}  // namespace

SInt32 DropUnresolvedAnalyses(FWorkspace& ws)
{
    std::vector<std::pair<FAnalysisNode*, bool>> roots;
    if (FSampleMgr* samples = ws.GetSampleMgr())
        for (SInt16 i = 1; i <= samples->SampleCount(); ++i)
            if (FSample* sample = samples->GetSample(i); sample != nullptr && sample->GetNode() != nullptr)
                roots.emplace_back(sample->GetNode(), true);
    if (FGroupMgr* groups = ws.GetGroupMgr())
        for (SInt32 i = 0; i < groups->GetGroupCount(); ++i)
            if (FGroup* group = groups->GetGroup(i); group != nullptr && group->GetNode() != nullptr)
                roots.emplace_back(group->GetNode(), false);
    SInt32 dropped = 0;
    for (const auto& [root, inSample] : roots)
        while (DropOne(root, inSample)) ++dropped;
    return dropped;
}
