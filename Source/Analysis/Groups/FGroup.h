#pragma once
// A named set of samples of one workspace: the members in the order they
// joined, with a byte per sample number below 10,000 and a set of the
// members for quick membership tests, the rules by which samples join (keyword criteria, a criteria
// formula, staining panels, a reference group), the group's analysis that
// is copied into every member, the commands applied to all members at once,
// and the database tables written from the members' populations.
//
// A group is a gate owner: it owns the group-level gate manager and the
// list of clone-gate names.
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Analysis/Groups/GroupCriteria.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

class FAnalysisNode;
class FGroupNode;
class FSample;
class FSampleList;
class FWorkspace;
class IAnalysisHost;
class GraphSpec;
class SCommonStreamIO;
class SStringAVTable;
class SStringTable;
class SXMLElement;
class TwistListNode;

class FGroup : public FGateOwner {
public:
    // ID -1 until read; for reading and for tests.
    explicit FGroup(FWorkspace* workspace = nullptr);
    FGroup(UInt32 id, FWorkspace* workspace);
    ~FGroup() override;
    FGroup(const FGroup&) = delete;
    FGroup& operator=(const FGroup&) = delete;

    // ---- gate owner ----
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput&) override { return 1; }
    // A group names no samples for its tasks.
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    SInt32 GetNRows() const override { return 0; }
    SInt16 Reload() override { return 0; }
    // Nothing to purge: a group holds no events.
    SInt16 Purge() override { return 0; }
    void Purge(SInt32) override {}
    SInt64 GetSize() const override { return 0; }

    // ---- XML form ("Group") ----
    // Reads the element's group; false for a null element or criteria that
    // cannot be read.
    virtual bool StreamFromXML(SXMLElement* element);
    // A new element "Group" (the caller owns it).
    virtual SXMLElement* StreamToXML();
    virtual bool ReadV200Criteria(SXMLElement* element);

    // ---- criteria ----
    // Takes over edited criteria and offers every sample to the group once.
    virtual void CopyAttributes(GroupAttributes* source);
    // The criteria's binary form (the group manager writes the rest).
    virtual void ReadCriteria(SCommonStreamIO& stream);
    virtual void WriteCriteria(SCommonStreamIO& stream);
    // Makes this group a copy of source: rules, colour, style, analysis.
    virtual void DuplicateFrom(FGroup* source);

    // ---- membership ----
    // Appends the identity unless it is a member already (all three numbers).
    virtual void Add(SampleIDT id);
    // True when the sample joined by the group's criteria.
    virtual bool AddSampleByCriteria(FSample* sample);
    // whenNoRules is the answer for a group without any rule.
    virtual bool SampleMatchesCriteria(FSample* sample, bool whenNoRules);
    // The changed group is this group's reference group: the sample may join.
    virtual void GroupMembershipChanged(FGroup* changed, FSample* sample);
    virtual bool GatesAreSynched() const { return fAttributes.synchronized != 0; }
    virtual bool ForceMismatch() const { return fAttributes.stainMismatch != 0; }
    // Removes groupNode's copies from the members (keepAll: every member
    // keeps its copy, untied; keepFirst: the first member in pane order).
    virtual void DeleteNodes(TwistListNode* groupNode, bool keepAll, bool keepFirst);
    virtual void TakeOutAllSamples();
    // Removes the member with all three numbers of id (flags: the delete
    // control flags; the all-samples group confirms and deletes the sample).
    virtual void TakeOut(const SampleIDT& id, UInt32& deleteFlags);
    virtual void RemoveNonMatchingSamples();
    virtual bool RemoveSampleIfNonMatching(FSample* sample);
    // 1-based position in the sample list, -1 when absent.
    virtual SInt32 GetIndexOf(FSample* sample);

    // ---- identity and appearance ----
    virtual void SetID(UInt32 id) { fID = id; }
    virtual UInt32 GetID() const { return fID; }
    virtual FGroupNode* GetNode() const { return fNode; }
    virtual void SetNode(FGroupNode* node) { fNode = node; }
    // Renames the group node; nothing without one.
    virtual void SetName(const SString& name);
    // The group node's name; empty without a node.
    virtual void GetName(SString& out) const;
    SString GetName() const;
    virtual void SetStyle(SInt16 style) { fStyle = style; }
    virtual SInt16 GetStyle() const { return fStyle; }
    virtual void SetColor(const RGBColor& color) { fColor = color; }
    virtual RGBColor GetColor() const { return fColor; }

    // Sample ID at most 9,999: one byte; above: the member list, by sample
    // number alone.
    virtual bool ContainsSample(FSample* sample);
    virtual bool ContainsSample(const SampleIDT& id);
    // The member samples in samples-pane order (member order without a
    // pane); cached until the membership changes. Owned by the group.
    virtual FSampleList* GetSampleList();

    // ---- the group's analysis and commands on all members ----
    virtual void DoCompensation(SInt32 matrix, SString& name);
    virtual void ApplySampleDefinedComps();
    virtual void AddNodesToAllGroupSamples(FAnalysisNode* added, FAnalysisNode* groupTree, UInt32& flags);
    virtual void AddTreeToSample(FSample* sample, FAnalysisNode* groupChild, UInt32& flags);
    virtual void AddAnalysesToSample(FSample* sample);
    virtual void AddAnalysesToAllSamples();
    virtual void DeassignSampleNodeOwnership(TwistListNode* groupNode);
    virtual FWorkspace* GetWorkspace() const { return fWorkspace; }
    // The workspace as the analysis code sees it (null without one).
    IAnalysisHost* GetHost() const;
    virtual void UnifyAnalyses(TwistListNode* groupNode);
    virtual void UnifyAnalysis(TwistListNode* groupNode, TwistListNode* sampleNode);
    virtual void SelectGroupSamples();
    virtual void SelectEquivalentNodes(TwistListNode* node);
    virtual void OpenGroupPlots(GraphSpec* spec, TwistListNode* node, bool noAsk);
    virtual void RecalculateAll(bool invalidate);
    virtual void ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter,
                            char* lineEnd, unsigned char format, SInt32 eventCount, bool keepUncompensated,
                            SStringArray& nameParts);
    virtual void CopyDerivedParameters(FSample* source, DPType type);
    virtual void DeleteDerivedParms(DPType type);
    virtual void AddCalibratedParameter(SInt32 table);
    virtual GroupAttributes* GetAttributes() { return &fAttributes; }
    // Writes "gating.dat", "boundary.dat" and "statistics.dat" for the
    // selected nodes of the group's tree, in a folder the user chooses.
    virtual void BuildDBTables();
    virtual void InvalidateList();
    virtual bool IsLive() const { return fAttributes.live != 0; }
    // Position from 0 of the first sample whose "Sample" attribute is name,
    // -1 when none.
    virtual SInt32 GetIndexOf(const SString& name);
    // 1-based position in the sample list of the first sample with that
    // sample number, -1 when none.
    virtual SInt32 GetIndexOf(const SampleIDT& id);
    // The n-th sample of the sample list (n at least 1); null when shorter.
    virtual FSample* GetNthSample(const SString& n);
    // Builds the tables from a model sample and asks the table form.
    virtual SInt32 GetMatchingSamples(const SString& path, SStringAVTable& iteration,
                                      SStringArray& keywords, SStringArray& parameters,
                                      bool ignoreStains, FSample* model,
                                      TSArray<FSample*>& out, SInt32 maxCount);
    // The members that have the population and meet every row of the
    // tables (first cell: name, second: value); the number found.
    virtual SInt32 GetMatchingSamples(const SString& path, SStringAVTable& iteration,
                                      SStringAVTable& keywords, SStringAVTable& reagents,
                                      TSArray<FSample*>& out, SInt32 maxCount);

    // ---- attributes ----
    static void InitAttributes(GroupAttributes& attributes);
    static void DeleteAttributes(GroupAttributes& attributes) { InitAttributes(attributes); }
    // 0 when equal (live and synchronized are not compared).
    static SInt32 CompareAttributes(const GroupAttributes& a, const GroupAttributes& b);
    // Evaluates the formula for the sample; without a sample only the
    // syntax is checked (and the answer is false). error receives the
    // reason of a false answer when given.
    static bool ComputeCriterionFormula(const SString& formula, FSample* sample, SString* error);
    // The sample's value of the keyword and whether the workspace's keyword
    // list calls it numeric; false when the sample has no such keyword.
    static bool GetAttributeValue(FSample* sample, const SString& keyword, SString& value,
                                  unsigned char& numeric);
    static void AddToGlobalAttributeFavorites(const SString& keyword);
    static const SStringArray& GetGlobalAttributeFavorites();
    static void GetAllAttributeNames(FWorkspace* workspace, SStringArray& out, bool all, bool favorites);
    // Style value 1-8 as text-style bits (bold 1, italic 2 ...).
    static UInt8 StyleValueToStyle(SInt16 style);

    // ---- reading ----
    // Groups read from XML without "groupID" take this counter, which
    // starts again at 0 for each document and stays above every ID read.
    static void ResetDefaultGroupIDs() { sNextDefaultGroupID = 0; }
    static UInt32 GetNextDefaultGroupID() { return sNextDefaultGroupID; }

    // ---- kept for the earlier callers ----
    void AddSample(const SampleIDT& id) { Add(id); }
    SInt32 GetCount() const { return fMembers.GetCount(); }
    // 0-based, in member order.
    SampleIDT GetMember(SInt32 index) const { return fMembers[index]; }
    void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }

private:
    bool CriterionMatches(FSample* sample, const ValCriteria& criterion);
    // Member samples found in the workspace, in member order.
    void MemberSamples(TSArray<FSample*>& out) const;
    void SetMemberFlag(UInt32 sampleID, UInt8 value);
    void ReadV200CriteriaList(SXMLElement* criteria);
    // Selected nodes of the group tree that stand for member populations:
    // the group node (type 8) and group populations (type 3).
    void SelectedMemberNodes(TSArray<TwistListNode*>& out) const;
    // The member's node for a selected group node: its sample node for the
    // group node, else its equivalent node; null when none.
    static FAnalysisNode* MemberNodeFor(FSample* sample, TwistListNode* selected);

    static UInt32 sNextDefaultGroupID;

    UInt32 fID = 0xFFFFFFFFu;
    FWorkspace* fWorkspace = nullptr;
    FGroupNode* fNode = nullptr;
    std::unique_ptr<FSampleList> fSampleList;
    SInt16 fStyle = 1;
    RGBColor fColor{0, 0, 0};
    GroupAttributes fAttributes;
    UInt8 fBusy = 0;
    std::unique_ptr<UInt8[]> fMemberFlags;
    SampleIDTArray fMembers;
    // The members again, by all three numbers, and how many members share
    // each sample number.
    struct IDHash {
        size_t operator()(const SampleIDT& id) const
        {
            return (size_t(id.sampleID) * 0x9E3779B97F4A7C15ull) ^ (size_t(id.batchID) << 20) ^ id.reservedID;
        }
    };
    struct IDSame {
        bool operator()(const SampleIDT& a, const SampleIDT& b) const
        {
            return a.sampleID == b.sampleID && a.batchID == b.batchID && a.reservedID == b.reservedID;
        }
    };
    std::unordered_set<SampleIDT, IDHash, IDSame> fMemberSet;
    std::unordered_map<UInt32, SInt32> fMembersOfNumber;
};
