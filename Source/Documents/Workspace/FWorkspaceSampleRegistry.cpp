// The workspace as the sample manager's host: where the registry's samples
// meet the groups, the samples pane and the nodes of the analysis tree.
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include <memory>

void FWorkspace::PlaceAddedSample(FSample* sample)
{
    if (FGroupMgr* groups = GetGroupMgr()) groups->AddSampleToGroup(sample->GetSampleID(), 0);
    AddNodeElement(sample->GetNode(), nullptr, false);
}

void FWorkspace::RemoveSampleFromGroups(SampleIDT id, UInt32& flags)
{
    if (FGroupMgr* groups = GetGroupMgr()) groups->RemoveSampleFromAllGroups(id, flags);
}

void FWorkspace::OfferSampleToGroup(FGroup* group, FSample* sample) { group->AddSampleByCriteria(sample); }

void FWorkspace::SamplesInPaneOrder(std::vector<FSample*>& out)
{
    out.clear();
    if (GetSampleWidget() == nullptr) return;
    TwistListRootNode* rows = SamplesPaneRoot();
    for (FAnalysisNode* row = rows != nullptr ? rows->Child(0) : nullptr; row != nullptr; row = row->Next(0)) {
        FSample* sample = row->ParentSample();
        if (sample != nullptr && sample->GetNode() == row) out.push_back(sample);
    }
}

FSample* FWorkspace::ReadSampleNode(SCommonStreamIO& stream, const std::function<void(FSample*)>& readRest)
{
    // A record that fails after its node was read gives back the whole
    // tree read under it, not just the node.
    struct Discard {
        void operator()(FSampleNode* n) const { FAnalysisNode::DiscardDetached(n); }
    };
    std::unique_ptr<FSampleNode, Discard> node(new FSampleNode(stream, kSampleNodeType, this));
    FSample* sample = node->GetSample();
    readRest(sample);
    node.release();
    return sample;
}

void FWorkspace::MakeSampleNode(FSample* sample, const SString& name) { new FSampleNode(sample, name, this); }

void FWorkspace::WithSamplesPaneSizesDeferred(const std::function<void()>& work)
{
    const std::unique_ptr<WorkspaceViewsDeferral> deferred = GetViews().DeferSamplesPaneSizes();
    work();
}

void FWorkspace::TellAboutReadRecord(const char* done, const char* what) { NotifyAboutReadRecord(done, what); }
