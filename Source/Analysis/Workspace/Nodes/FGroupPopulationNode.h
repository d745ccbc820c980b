#pragma once
// A population of a group's analysis tree. Its gate lives in the group's
// own gate manager; the group clones it into every member sample, where the
// copies are ordinary sample populations. It has no events of its own: it
// counts nothing, opens no graph and shows only its name and annotation.
// Renaming it renames its copies in every member sample; deleting it frees
// its gate bit and unties the samples' copies from the group. Its records
// carry the stain names of its gate.
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

class FGroup;
class SCommonStreamIO;
class SXMLElement;

// XML of the stain names of a group population's gate.
extern const char* const XMLElem_AN_GP_StainNames_v2;    // "StainCriterion"
extern const char* const XMLElem_AN_GP_StainAttribute;   // "stainId"

// Broadcast with a sample's population when a group rename gave it the
// group population's new name.
constexpr MessageT kGroupNodeRenamedMessage = 9008;
// Notification 187: the answer with its slashes made hyphens is taken.
constexpr SInt16 kSlashNameTakenNotice = 187;

class FGroupPopulationNode : public FPopulationNode {
public:
    // An empty node for the XML reader.
    explicit FGroupPopulationNode(UInt32 type);
    // As the population constructor (name, indent, mask bit, node type).
    FGroupPopulationNode(const SString& name, SInt16 indent, SInt16 maskBit, SInt16 type,
                         FWorkspace* workspace);
    // Reads the population record, then the stain names (ReadSelf); the
    // gate goes to the group being read.
    FGroupPopulationNode(SCommonStreamIO& stream, SInt16 type, FWorkspace* workspace,
                         const TwistListNode* parent, const FAnalysisReadContext& context);
    // A copy of a population as a group population.
    explicit FGroupPopulationNode(FPopulationNode* source);
    // A master population under a group node or group population deletes
    // its gate from the group's manager and unties the samples' copies.
    ~FGroupPopulationNode() override;

    STreeNode* CopyNode() override;

    // ---- the master and the gate ----
    using FPopulationNode::Alias;
    // The master of a copy; the node itself otherwise.
    virtual FGroupPopulationNode* Alias(UInt8) const;
    // The gate in the parent group's gate manager; null without one.
    FGate* GetGate() override;

    // ---- no events of its own ----
    SInt32 Count(bool) override { return kCountNotCounted; }
    float Frequency(bool) override { return -1.0f; }
    using FPopulationNode::Median;
    virtual double Median(SString&) { return 0.0; }
    void RecalculateSelf(bool) override {}
    bool ComputePopulationGates() override { return true; }
    // Nothing opens.
    void Open() override {}
    virtual void SelectSubpopulation(FGroupPopulationNode*) {}
    bool IsPopulation() override { return true; }
    // Only the master's count is forgotten; nothing is broadcast.
    void InvalidateDataSelf() override;
    // Nodes from this one up to (not including) the nearest group node.
    virtual SInt32 Depth();
    // A new mask of the group's gate manager with the node's bit and those
    // of its ancestors below the group node; the caller releases it.
    SInt32 GetFullMask() override;

    // ---- outline columns: name and annotation only ----
    using FPopulationNode::GetDisplayColumn;
    void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row = 0, bool forExport = false,
                          bool* errorShown = nullptr) override;
    bool UsesColumnType(UInt8 kind, SInt32 extra = 0) override;

    // ---- drops and renaming ----
    // The dropped node copies its content under this node (group: the
    // group the copy belongs to); the sublist opens.
    virtual bool ReceiveDrop(FAnalysisNode* dropped, UInt32& flags, FGroup* group);
    bool ReceiveDrop(FAnalysisNode* dropped, UInt32& flags) override;
    // Renames this node and its copies in every member sample; true when
    // renamed.
    bool Rename() override;

    // ---- saved forms ----
    // The population record, then the gate's stain names.
    void WriteSelf(SCommonStreamIO& stream) override;
    using FPopulationNode::ReadSelf;
    // Not used for group populations: a failed check.
    void ReadSelf(SCommonStreamIO& stream) override;
    // The stain names (an array above version 48, else two short strings),
    // given to the gate just read.
    virtual void ReadSelf(SCommonStreamIO& stream, FGroupPopulationNode* node);
    // The population's attributes, then one "StainCriterion" per stain name.
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;

protected:
    // The stain names for the gate read last; the read gate is forgotten.
    void GiveReadGateStainNames(SStringArray& names);
};
