#pragma once
// A population of a sample's analysis tree. Minimal form: its name and the
// operations the export asks of it; its membership and count come through
// the gates' population access until the analysis tree gives them.
#include "Platform/Framework/LBroadcaster.h"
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

class FPopulationNode : public FAnalysisNode, public LBroadcaster {
public:
    explicit FPopulationNode(const SString& name);
    // The population of the gate in bit gateBit of its sample's manager.
    FPopulationNode(const SString& name, SInt16 gateBit);
    ~FPopulationNode() override;

    UInt32 GetType() const override { return kPopulationNodeType; }
    void GetName(SString& out) const { out.Assign(fName); }
    SInt16 GetGateBit() const { return fGateBit; }
    // The gate of the node's bit in its sample's manager; null when none.
    FGate* GetGate();
    // Takes the specification over (the flag and the number are the graph
    // window's and are not used yet).
    void SetGraphSpec(GraphSpec* spec, bool, SInt32);
    GraphSpec* GetGraphSpec() const { return fGraphSpec.get(); }
    // Marks the gate's membership out of date so that it is recomputed.
    void InvalidateData(bool withFollowingSiblings) override;

    // The population's shown name.
    virtual void GetInfo(SString& name) const { name.Assign(fName); }
    void SetName(const SString& name) { fName.Assign(name); }
    // The sample of the nearest sample node above.
    FSample* ParentSample() override;
    // A new mask the caller releases; -1 when there is none.
    virtual SInt32 GetFullMask();
    // Negative while unknown.
    virtual SInt32 Count(bool compute);
    virtual void RecalculateSelf(bool force);

private:
    SString fName;
    SInt16 fGateBit = 0;
    std::unique_ptr<GraphSpec> fGraphSpec;
};
