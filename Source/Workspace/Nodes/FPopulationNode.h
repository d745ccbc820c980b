#pragma once
// A population of a sample's analysis tree. Minimal form: its name and the
// operations the export asks of it; its membership and count come through
// the gates' population access until the analysis tree gives them.
#include "SClass/Strings/SString.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"

#include <memory>

class FGate;
class GraphSpec;

// The node kind of a population node.
constexpr UInt32 kPopulationNodeType = 3;
// Broadcast by a population whose magnetic gate moved; listeners with
// referential gates recompute.
constexpr MessageT kPopulationGateMovedMessage = 9010;

class FPopulationNode : public FAnalysisNode {
public:
    // An empty node for stream and XML loading.
    explicit FPopulationNode(UInt32 type);
    explicit FPopulationNode(const SString& name);
    // The population of the gate in bit gateBit of its sample's manager.
    FPopulationNode(const SString& name, SInt16 gateBit);
    ~FPopulationNode() override;

    SInt16 GetGateBit() const { return fGateBit; }
    // The gate of the node's bit in its sample's manager; null when none.
    FGate* GetGate();
    // Takes the specification over (the flag and the number are the graph
    // window's and are not used yet).
    void SetGraphSpec(GraphSpec* spec, bool, SInt32);
    GraphSpec* GetGraphSpec() const { return fGraphSpec.get(); }
    // Marks the gate's membership out of date so that it is recomputed.
    void InvalidateDataSelf() override;
    bool IsPopulation() override { return true; }

    using FAnalysisNode::GetInfo;
    // The population's shown name.
    virtual void GetInfo(SString& name) const { name.Assign(fName); }
    // A new mask the caller releases; -1 when there is none.
    virtual SInt32 GetFullMask();
    // Negative while unknown.
    virtual SInt32 Count(bool compute);
    void RecalculateSelf(bool force) override;

private:
    SInt16 fGateBit = 0;
    std::unique_ptr<GraphSpec> fGraphSpec;
};
