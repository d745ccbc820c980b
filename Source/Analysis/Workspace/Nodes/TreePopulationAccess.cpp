// The analysis tree's answers to what the gates ask of it.
#include "Source/Data/Gates/GatePopulationAccess.h"

#include "SClass/Strings/SString.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/UGateNameService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

namespace {

// The analysis tree's own population nodes answer.
class TreePopulations final : public IGatePopulationAccess {
public:
    // The search may end at an analysis node of another kind; that result, like no result or a
    // null start, is answered with null.
    FPopulationNode* FindByPath(FPopulationNode* from, const SString& path, bool relative) override
    {
        FAnalysisNode* found = from != nullptr ? from->FindByPath(path, relative) : nullptr;
        return found != nullptr && found->IsPopulation() ? dynamic_cast<FPopulationNode*>(found) : nullptr;
    }
    void PopulationPath(FAnalysisNode* node, SString& out) override
    {
        // Cleared before the null test, so that a null node yields an empty path and not the text
        // the caller passed in.
        out.Clear();
        if (node != nullptr) node->PopulationPath(out);
    }
    void Path(FPopulationNode* node, SString& out) override
    {
        out.Clear();
        if (node != nullptr) node->Path(out);
    }
    bool ComputePopulationGates(FPopulationNode* node) override
    {
        return node != nullptr && node->ComputePopulationGates();
    }
    void ComputeNotGate(FPopulationNode* node) override
    {
        if (node != nullptr) node->ComputeNotGate();
    }
    SInt32 GetFullMask(FPopulationNode* node) override
    {
        // Without a node the mask is -1, which has all 32 bits set, so masking with it drops
        // nothing.
        return node != nullptr ? node->GetFullMaskOrAll() : -1;
    }
    SInt32 GetNotMask(FPopulationNode* node) override
    {
        // The node is asked only if it has a positive not-mask bit and a gate manager; otherwise
        // the all-bits mask -1 stands in, as in GetFullMask.
        return node != nullptr && node->GetNotMaskBit() > 0 && node->GetGateMgr() != nullptr ? node->GetNotMask()
                                                                                                 : -1;
    }
    FPopulationNode* ParentPopulation(FPopulationNode* node) override
    {
        return node != nullptr ? node->ParentPopulation() : nullptr;
    }
    // -1 sets a missing node apart from a population whose count is 0.
    SInt32 Count(FPopulationNode* node, bool compute) override { return node != nullptr ? node->Count(compute) : -1; }
    FSample* ParentSample(FPopulationNode* node) override { return node != nullptr ? node->ParentSample() : nullptr; }
    void RecalculateSelf(FPopulationNode* node, bool force) override
    {
        if (node != nullptr) node->RecalculateSelf(force);
    }
    double Median(FPopulationNode* node, const SString& parameterName, bool& enough) override
    {
        // Set before the null test: without a node the flag stays false and tells the caller that
        // the 0.0 returned is no median.
        enough = false;
        return node != nullptr ? node->Median(parameterName, enough) : 0.0;
    }
    double Percentile(FPopulationNode* node, const SString& parameterName, float percentile, bool& enough) override
    {
        enough = false;
        return node != nullptr ? node->Percentile(parameterName, percentile, enough) : 0.0;
    }
    // Unlike the methods above, this one and the next two pass the node on as it comes, null
    // included.
    FSample* GateSample(FAnalysisNode* node, FGateMgr*& mgr) override { return TreeGateSampleOf(node, mgr); }
    FPopulationNode* AddGatePopulation(FGate* gate, FAnalysisNode* parent, const SString& name) override
    {
        return TreeAddGatePopulation(gate, parent, name);
    }
    void CreateIndexedGates(FAnalysisNode* node, bool organizeByRow) override
    {
        TreeCreateIndexedGates(node, organizeByRow);
    }
    bool AskNewGateName(FAnalysisNode* node, SString& name) override
    {
        // GetGateName demands both flags, but this interface has no place for them, so their
        // values are dropped.
        unsigned char optionHeld = 0, openAfter = 0;
        return GateNameService::Get().GetGateName(name, true, optionHeld, openAfter, node);
    }
};


// The population nodes of the analysis tree. A population is the graph node
// its gate defines: a moved outline tells it (and its graph windows).
class PopulationNodeGateTree : public IPolygonGateTreeAccess {
public:
    FGate* GetGate(FPopulationNode* node) override { return node != nullptr ? node->GetGate() : nullptr; }
    void GetName(FPopulationNode* node, SString& out) override
    {
        if (node != nullptr)
            node->GetName(out);
        else
            out.Clear();
    }
    void DefiningGateChanged(FPopulationNode* node) override
    {
        if (node != nullptr)
            node->DefiningGateChanged();
    }
    void GateMoved(FPopulationNode* node) override
    {
        // The node is both the sender and the argument of the message.
        if (node != nullptr)
            node->BroadcastMessage(kPopulationGateMovedMessage, node);
    }
    bool IsSampleNode(FPopulationNode* node, FSample* sample) override
    {
        // A node counts as the sample node when it is the root population of the sample's node; a
        // null on either side gives false.
        FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
        return node != nullptr && sampleNode != nullptr && node == sampleNode->RootPopulation();
    }
};

}  // namespace

IGatePopulationAccess& TreePopulationAccess()
{
    // Built at the first call and kept for the rest of the run; ReplacedPopulationAccess relies on
    // getting the same object each time.
    static TreePopulations tree;
    return tree;
}

IPolygonGateTreeAccess& TreePolygonGateAccess()
{
    static PopulationNodeGateTree tree;
    return tree;
}

IGatePopulationAccess* ReplacedPopulationAccess()
{
    // An empty slot answers headlessly: the nodes then answer for themselves.
    if (!GatePopulationAccess::IsInstalled()) return nullptr;
    // Compared by address: the tree's own object in the slot counts as not replaced and gives
    // null, while a different one is returned.
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    return &access == &TreePopulationAccess() ? nullptr : &access;
}
