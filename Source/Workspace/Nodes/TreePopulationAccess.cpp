// The analysis tree's answers to what the gates ask of it.
#include "Source/Gates/GatePopulationAccess.h"

#include "SClass/Strings/SString.h"
#include "Source/Gates/FPolygonGate.h"
#include "Source/Sample/FSample.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

namespace {

// The analysis tree's own population nodes answer.
class TreePopulations final : public IGatePopulationAccess {
public:
    // Returns null for a null start, for a path that leads nowhere and for a path that ends at a
    // node which is not a population.
    FPopulationNode* FindByPath(FPopulationNode* from, const SString& path, bool relative) override
    {
        FAnalysisNode* found = from != nullptr ? from->FindByPath(path, relative) : nullptr;
        return found != nullptr && found->IsPopulation() ? dynamic_cast<FPopulationNode*>(found) : nullptr;
    }
    void PopulationPath(FAnalysisNode* node, SString& out) override
    {
        // Cleared first, so that a null node yields an empty text instead of what the caller had
        // in it.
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
        // Without a gate manager the node is not asked at all, and the caller gets -1, the sign
        // for no mask.
        return node != nullptr && node->GetGateMgr() != nullptr ? node->GetFullMask() : -1;
    }
    SInt32 GetNotMask(FPopulationNode* node) override
    {
        // A complement mask needs a bit above 0 as well as a manager; if either is lacking the
        // answer is -1.
        return node != nullptr && node->GetNotMaskBit() > 0 && node->GetGateMgr() != nullptr ? node->GetNotMask()
                                                                                                 : -1;
    }
    FPopulationNode* ParentPopulation(FPopulationNode* node) override
    {
        return node != nullptr ? node->ParentPopulation() : nullptr;
    }
    // A null node gives -1, which falls in the negative range that stands for an unknown count.
    SInt32 Count(FPopulationNode* node, bool compute) override { return node != nullptr ? node->Count(compute) : -1; }
    FSample* ParentSample(FPopulationNode* node) override { return node != nullptr ? node->ParentSample() : nullptr; }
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
    // Calls the node directly, whereas GateMoved broadcasts to whoever listens to the node.
    void DefiningGateChanged(FPopulationNode* node) override
    {
        if (node != nullptr)
            node->DefiningGateChanged();
    }
    void GateMoved(FPopulationNode* node) override
    {
        // The node goes along as the message's parameter, so a listener can tell which population
        // moved.
        if (node != nullptr)
            node->BroadcastMessage(kPopulationGateMovedMessage, node);
    }
    bool IsSampleNode(FPopulationNode* node, FSample* sample) override
    {
        FSampleNode* sampleNode = sample != nullptr ? sample->GetNode() : nullptr;
        // Compares identity, since RootPopulation returns the sample node itself. A null node, a
        // null sample or a sample without a node gives false.
        return node != nullptr && sampleNode != nullptr && node == sampleNode->RootPopulation();
    }
};

}  // namespace

IGatePopulationAccess& TreePopulationAccess()
{
    // Made on the first call and kept until the program ends. The one fixed address is what
    // ReplacedPopulationAccess compares against.
    static TreePopulations tree;
    return tree;
}

// Returns null while the tree's own object is in use, otherwise the object that took its place.
IGatePopulationAccess* ReplacedPopulationAccess()
{
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    return &access == &TreePopulationAccess() ? nullptr : &access;
}

template <>
IGatePopulationAccess& ServiceSlot<IGatePopulationAccess>::Default()
{
    // Has to be the same object TreePopulationAccess returns; with a second instance the default
    // would be reported as a replacement.
    return TreePopulationAccess();
}

template <>
IPolygonGateTreeAccess& ServiceSlot<IPolygonGateTreeAccess>::Default()
{
    static PopulationNodeGateTree tree;
    return tree;
}
