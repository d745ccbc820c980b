/*
 * Answers the drop boxes' questions about workspace nodes through one service object, which
 * InstallDropBoxNodeService registers. Nodes arrive as the toolkit's list nodes and are narrowed
 * by dynamic_cast, so one of the wrong kind gives null or false. DescribePopulation turns a node
 * into a sample identity and a path, and FindPopulation leads such a pair back to a node.
 */
#include "Source/Documents/Workspace/DropBoxNodes.h"

#include "SClass/PanesAndViews/SDropBox.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

SampleIDT DropIDToSampleIDT(const SDropSampleID& id)
{
    SampleIDT out;
    out.reservedID = id.reservedID;
    out.batchID = id.batchID;
    out.sampleID = id.sampleID;
    return out;
}

namespace {

class WorkspaceDropBoxNodes : public IDropBoxNodeService {
public:
    FWorkspace* WorkspaceOfNode(TwistListNode* node) override
    {
        auto* analysis = dynamic_cast<FAnalysisNode*>(node);
        return analysis != nullptr ? analysis->GetWorkspace() : nullptr;
    }

    bool DescribePopulation(TwistListNode* node, TwistListNode*& outKept, bool& outNamed, SString& outPath,
                            SDropSampleID& outSample) override
    {
        outNamed = false;
        auto* population = dynamic_cast<FPopulationNode*>(node);
        if (population == nullptr) return false;
        // If Alias yields a node, that one is kept and described; otherwise the given node stands
        // for itself.
        FPopulationNode* kept = population->Alias(0);
        if (kept == nullptr) kept = population;
        outKept = kept;
        const SInt16 type = kept->GetType();
        // Other node types still return true with outKept set, but outNamed stays false and path
        // and sample are not filled in.
        if (type == kSampleNode || type == kPopulationNode) {
            kept->PopulationPath(outPath);
            if (FSample* sample = kept->ParentSample()) {
                SampleIDT id = sample->GetSampleID();
                outSample = SDropSampleID{id.reservedID, id.batchID, id.sampleID};
            }
            outNamed = true;
        }
        return true;
    }

    // A sample's own path (empty) names the sample node, which stands for
    // the whole sample: a dropped sample is still there when its node is.
    TwistListNode* FindPopulation(FWorkspace* workspace, const SDropSampleID& sample, const SString& path) override
    {
        if (workspace == nullptr) return nullptr;
        return dynamic_cast<FPopulationNode*>(workspace->FindGraphNodeByPath(DropIDToSampleIDT(sample), path));
    }

    void ReleaseNodeLists(FWorkspace* workspace) override
    {
        if (workspace != nullptr) workspace->ReleaseNodeLists();
    }
};

}  // namespace

void InstallDropBoxNodeService()
{
    // Static because the service keeps being used through this address after the function has
    // returned.
    static WorkspaceDropBoxNodes sNodes;
    DropBoxNodeService::Install(&sNodes);
}
