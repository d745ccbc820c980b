#pragma once
// The root node of a sample's tree. Minimal form: it registers with its
// sample and counts as one of the sample's references, holds the shown name
// and the deleted flag, and carries its sample through the binary stream
// and XML.
#include "SClass/Strings/SString.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

class FWorkspace;
class SCommonStreamIO;

// The node kind of a sample node.
constexpr UInt32 kSampleNodeType = 2;

class FSampleNode : public FPopulationNode {
public:
    // A node without sample, for the XML reader.
    explicit FSampleNode(UInt32 type);
    // Registers with the sample (SetNode) and adds one to its reference count.
    FSampleNode(FSample* sample, const SString& name, FWorkspace* workspace);
    // Reads the node's record and its sample from the stream (the sample is
    // made here and attached as by the other constructor).
    FSampleNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // Tells the workspace's sample manager while the sample still exists,
    // then removes one from the sample's reference count; the last reference
    // deletes the sample (after a task running for it).
    ~FSampleNode() override;

    FSample* GetSample() const { return fSample; }
    FSample* ParentSample() override { return fSample; }
    // The sample's whole population: no gate to compute, every event counts,
    // and no population name of its own.
    SInt32 Count(bool) override;
    bool ComputePopulationGates() override { return fSample != nullptr; }
    void RecalculateSelf(bool) override {}
    void InvalidateDataSelf() override { FAnalysisNode::InvalidateDataSelf(); }
    void GetInfo(SString& name) const override { name.Clear(); }
    using FPopulationNode::GetInfo;
    void SetDeleted(bool deleted) { fDeleted = deleted; }
    bool WasDeleted() const { return fDeleted; }

    // The record: the outline record (type 2, flags, name, owning group,
    // annotation), the deleted byte, the sample's record, then the children
    // (a u32 count; none are written yet).
    void WriteSelf(SCommonStreamIO& stream) override;
    // The sample's identity, "deleted" (when set) and "nodeName".
    SXMLElement* StreamToXML(SXMLElement* element) override;
    // The root population of the sample's tree: the node itself (it has no
    // gate; its full mask is empty and measures all events).
    FPopulationNode* RootPopulation() { return this; }

    // A new population node named name for the gate bit, not yet in the
    // tree (parent is where it will go); the caller owns it until
    // AddPopulationNode.
    FPopulationNode* CreatePopulationNode(const SString& name, FAnalysisNode* parent, SInt16 gateBit);
    // Inserts node as the last child of parent (the tree takes it over).
    void AddPopulationNode(FPopulationNode* node, FAnalysisNode* parent);

private:
    void ReadSampleRecord(SCommonStreamIO& stream);

    FSample* fSample = nullptr;
    bool fDeleted = false;
};
