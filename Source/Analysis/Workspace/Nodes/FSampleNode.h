#pragma once
// The root node of a sample's tree and the sample's row in the workspace's
// sample outline: the population of all the sample's events (no gate, an
// empty full mask, the sample's number of events as its count). It holds
// the sample, which counts the sample nodes that refer to it, names its row,
// shows the sample's outline columns, compares sample rows for sorting,
// creates and announces new populations, and carries the sample and its
// whole tree through the binary stream and XML.
#include "SClass/Strings/SString.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

class FGroup;
class FWorkspace;
class SCommonStreamIO;
class SListBox;

// The node kind of a sample node.
constexpr UInt32 kSampleNodeType = 2;

// Broadcast by a sample node with a population just added below it.
constexpr MessageT kNodeAddedMessage = 'NdAd';
// The clean-up task queued when a population of the sample goes.
constexpr UInt32 kPopulationDeletedPriority = 9998;

// The keywords whose value becomes a row's annotation: "$Comment", "$Com".
extern const char* const kCommentKeywords[2];

class FSampleNode : public FPopulationNode, public ISampleOwner {
public:
    // A node without sample, for the XML reader.
    explicit FSampleNode(UInt32 type);
    // Registers with the sample (SetNode) and adds one to its reference count.
    FSampleNode(FSample* sample, const SString& name, FWorkspace* workspace);
    // A copy sharing the source's sample (one more reference); the copy does
    // not become the sample's node. A source without sample is a failed check.
    explicit FSampleNode(FSampleNode* source);
    // Reads the population record, then the sample and the tree below it.
    FSampleNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // Tells the workspace's sample manager while the sample still exists
    // (when this is the master), then removes one from the sample's
    // reference count; the last reference deletes the sample (after a task
    // running for it).
    ~FSampleNode() override;

    FSample* GetSample() const { return fSample; }
    FSample* ParentSample() override { return fSample; }
    // The master of a copy, as a sample node.
    FSampleNode* Alias(char*) const;
    using FPopulationNode::Alias;
    void InitSample() { fDeleted = false; }
    bool WasDeleted() const { return fDeleted; }
    // A deleted node closes its graph windows and keeps no analysis in
    // either saved form.
    void SetDeleted(bool deleted);

    // ---- the whole sample as a population ----
    // The sample's number of events, also kept as the count (never stale).
    SInt32 Count(bool) override;
    // Nothing to compute for all events.
    bool ComputePopulationGates() override { return true; }
    void RecalculateSelf(bool) override {}
    void InvalidateDataSelf() override { FAnalysisNode::InvalidateDataSelf(); }
    // Sample nodes may share names.
    bool DisallowDuplicateNames() override { return false; }
    void Open() override;
    using FPopulationNode::Open;
    // No population name of its own (gates and statistics use it).
    void GetInfo(SString& name) const override { name.Clear(); }
    void GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown, bool& showSublist,
                 UInt32& adornment, SInt32& badge) override;
    void GetInfo(SString& name, UInt32& indent, UInt32& type) override;
    using FPopulationNode::GetInfo;
    // The row's shown name: by keywords or the file name when the
    // workspace's preferences say so, else the node's own name.
    void GetName(SString& out) const override;
    SString GetName() const;

    // ---- what the sample asks of its node ----
    void GetOwnerName(SString& out) const override { GetName(out); }
    bool OwnerWasDeleted() const override { return WasDeleted(); }
    void OwnerParametersChanged(GParameter** parameters, SInt16 count) override
    {
        NewParmInvalidateData(false, parameters, count);
    }
    void OwnerDimensionsChanged() override { UpdateDimensionMenu(); }
    // This sample's graphs alone: the samples beside it in the outline keep
    // their own parameters.
    void UpdateDimensionMenu() override;
    // Schedules the recalculation of the nodes that show values read from a file.
    void OwnerDataLoaded() override;
    void DeleteOwner() override { Delete(); }
    FPopulationNode* OwnerRootPopulation() override { return this; }
    bool OwnerPopulation(const SString& path, SInt32& count, SInt32* mask) override;
    void SetOwnerDeleted(bool deleted) override { SetDeleted(deleted); }
    bool OwnerIsVisible() const override { return IsVisible(); }
    void SetOwnerVisible(bool visible) override { SetVisible(visible); }
    void DeselectOwnerTree() override;
    bool OwnerHasAnalyses() const override;
    void WriteOwner(SCommonStreamIO& stream) override { WriteSelf(stream); }
    SXMLElement* OwnerToXML() override;
    void RefreshStainNamesBelow() override;

    // ---- copies ----
    STreeNode* CopyNode() override;
    TwistListNode* DupSelf(FGateOwner* gateOwner) override;

    // ---- outline ----
    void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row = 0, bool flag = false,
                          bool* errorShown = nullptr) override;
    bool UsesColumnType(UInt8, SInt32 = 0) override { return true; }
    // Ordering of two sample rows by a sort column (dates of "$Date" by
    // day, text columns naturally, others as numbers; descending reverses).
    virtual SInt16 CompareDisplayValues(FSampleNode* other, const SVColumn& column);

    // ---- new and deleted populations ----
    // A new population node for the gate bit, not inserted anywhere: "/"
    // in name becomes "-" and surrounding blanks go (name is changed); its
    // indent is the parent's + 1 (1 without parent).
    virtual FPopulationNode* CreatePopulationNode(SString& name, TwistListNode* parent, SInt16 gateBit);
    FPopulationNode* CreatePopulationNode(const SString& name, TwistListNode* parent, SInt16 gateBit);
    // Shows the node in the outline under parent (this node when null) and
    // announces it.
    virtual void AddPopulationNode(FPopulationNode* node, TwistListNode* parent);
    // Broadcasts kNodeAddedMessage and lets every population of the tree
    // re-assign its listeners.
    virtual void TellAboutNewNode(TwistListNode* node);
    // Queues the sample's clean-up task ('NdDl'), unless the workspace is
    // closing.
    virtual void PopulationDeleted(FPopulationNode* population);

    // ---- reagents, groups and comments ----
    virtual void PutReagentsIntoListSelf(SListBox* list);
    // Adds the sample to group when its reagents match (no list: any) and
    // the node's own name contains nameFilter (caseless; empty: any).
    virtual void PutReagentsIntoGroupSelf(FGroup* group, SString* reagents, const SString& nameFilter);
    // The sample's comment keyword becomes the row's annotation (when the
    // workspace's preferences ask for it).
    virtual void ExtractComment();

    // ---- saved forms ----
    // The population record, the deleted byte, the sample's record, then
    // the children (none for a deleted node).
    void WriteSelf(SCommonStreamIO& stream) override;
    using FPopulationNode::ReadSelf;
    // After the population record: the deleted byte (versions above 71),
    // a new sample, then the tree below it.
    void ReadSelf(SCommonStreamIO& stream) override;
    // The sample's identity, "deleted" and the population's part.
    void StreamSelfToXML(SXMLElement* element) override;
    // A deleted node writes no analysis children.
    SXMLElement* StreamToXML(SXMLElement* element) override;
    // Finds the sample by its identity in the workspace (which reads its
    // samples first). An identity the workspace does not hold leaves the
    // node without sample and its subtree unread; it is reported once.
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;
    // The node and its tree from element; null (and nothing kept) when the
    // element is not a sample node or names no sample of the workspace.
    static FSampleNode* NodeFromXML(SXMLElement* element, FWorkspace* workspace,
                                    FAnalysisReadContext& context);

    // The root population of the sample's tree: the node itself.
    FPopulationNode* RootPopulation() { return this; }

private:
    // The row name by keywords, then the file name; the node's own name
    // when both are empty.
    void NameFromSample(SString& out) const;
    // The node shows sample: it holds a reference, and the sample takes it
    // as its node unless it has one.
    void TakeSample(FSample* sample);

    FSample* fSample = nullptr;
    bool fDeleted = false;
};
