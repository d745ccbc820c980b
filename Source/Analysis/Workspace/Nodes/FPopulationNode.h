#pragma once
// A gated population of a sample's analysis tree. Its gate lives in the
// sample's gate manager and is known here only by its gate bit; its events
// are those whose membership bit is set for its own gate and the gate of
// every population above it. The node caches its count (saved with the
// workspace), answers counts and frequencies, and reads and writes its part
// of the binary and XML forms.
//
// A copy kept for the clipboard or a drag reads and writes the mask bit and
// the count on its master (the alias).
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/PopulationMessages.h"

#include <functional>
#include <memory>

class FGate;
class FGateMgr;
class GraphSpec;
class GenericPreferences;
class IGraphWindowService;
class LWindow;
class ObPolygon;
class SFileStream;
class SStringArray;

class FPopulationNode : public FGraphNode {
public:
    // An empty node for stream and XML loading.
    explicit FPopulationNode(UInt32 type);
    explicit FPopulationNode(const SString& name);
    // The population of the gate in bit maskBit of its sample's manager.
    FPopulationNode(const SString& name, SInt16 maskBit);
    FPopulationNode(const SString& name, UInt32 indent, SInt16 maskBit, UInt32 type, FWorkspace* workspace);
    // A copy for the clipboard or a drag: the source master's mask bit, no
    // count, no not-gate.
    explicit FPopulationNode(FPopulationNode* source);
    // The outline record, then the population's own part (ReadSelf);
    // master, when given, receives the count.
    FPopulationNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace, FPopulationNode* master,
                    const FAnalysisReadContext& context);
    // A master population (type 3) under a sample or population deletes its
    // gate from the sample's gate manager.
    ~FPopulationNode() override;

    // ---- the master and the gate ----
    // The master of a copy; the node itself otherwise.
    FPopulationNode* Alias(SInt32) const override;
    using FAnalysisNode::Alias;
    SInt16 GetMaskBit() override;
    virtual void SetMaskBit(SInt16 bit);
    // The same as GetMaskBit, for the gating layer's callers.
    SInt16 GetGateBit() { return GetMaskBit(); }
    SInt16 GetNotMaskBit() const { return fNegativeMaskBit; }
    // The population's gate; null without sample or gate owner or bit.
    virtual FGate* GetGate();
    // The gate manager of the parent sample; null when none.
    FGateMgr* GetGateMgr();

    // ---- membership and counts ----
    // A new mask of the pool with the node's bit and its ancestors' bits
    // (empty for a sample node: all events); the caller releases it.
    virtual SInt32 GetFullMask();
    // GetFullMask, or -1 (all events) while the sample has no gate manager.
    SInt32 GetFullMaskOrAll();
    // A new mask holding only the not-gate bit; a failed check without one.
    virtual SInt32 GetNotMask();
    // Makes sure the not-gate bit exists and is valid.
    virtual bool ComputeNotGate();
    // Computes the membership bits of the node and its ancestors and the
    // counts along its path.
    virtual bool ComputePopulationGates();
    // The cached count (kCountNotCounted while unknown); with compute, counts
    // when every bit of the full mask is valid (it never computes gates). A
    // count read from a file stands only until the sample's events are
    // loaded: then it is counted again (with compute, the gates computed
    // first), and unknown until it is.
    virtual SInt32 Count(bool compute);
    // The count was read from a file and not yet checked on the events.
    bool CountIsStored() const;
    // The count as a fraction of all the sample's events; 0 for a sample
    // without events, -1 while not counted.
    virtual float Frequency(bool compute);
    void RecalculateSelf(bool force) override;
    // The text of a statistic over the population (frequencies with the
    // current significant figures, a bullet when relative to a population
    // of frequency 0); false while locked, or when not computable without
    // compute. A trailing ":" of parameter is ignored.
    virtual bool GetStatValue(EStatType kind, const SString& parameter, SString& out, SInt32 percentile,
                              bool onlyExisting, bool compute);
    // The same with the kind and percentile read from the statistic's name.
    virtual bool GetStatValue(const SString& statistic, const SString& parameter, SString& out,
                              bool onlyExisting, bool compute);
    using FAnalysisNode::GetStatValue;
    // Marks the gate out of date, releases the not-gate, forgets the count.
    void InvalidateDataSelf() override;
    // The median or a percentile of the parameter's scale values over the
    // population; enough says whether enough events were counted. 0
    // without a parent sample.
    virtual double Median(const SString& parameterName, bool& enough);
    virtual double Median(GParameter* parameter, bool& enough);
    virtual double Percentile(const SString& parameterName, float percentile, bool& enough);
    // Whether the parent sample has a parameter of that name.
    virtual bool SampleHasParm(const SString& name);
    // The full names of the statistic children, separated by CRs, appended
    // to out.
    virtual void GetChildrensStatsStr(SString& out);
    // path: the population path; commands[0]: the default statistic's name
    // (the workspace's TE_DefaultStatistic and WS_ShowFrequencyOfParent).
    void GetQYMLStatCommands(SStringArray& commands, SString& path) override;

    // ---- tree ----
    bool IsPopulation() override { return true; }
    FPopulationNode* AsPopulationNode() override { return this; }
    // A population row has a twist-down by default.
    bool DefaultTwistDownValue() override { return true; }
    // Redraws the workspace's outline.
    virtual void RefreshIfVisible();
    bool AcceptAsChild(TwistListNode* node) override;
    void InsertChild(TwistListNode* node, bool invalidate) override;
    using FAnalysisNode::InsertChild;
    // 1 plus the subpopulations of every sample or population child.
    virtual SInt16 CountSubpopulations();
    SInt32 CountSquareKids() override;
    FPopulationNode* ParentPopulation() const;
    FPopulationNode* ChildPopulation() const;
    FPopulationNode* NextPopulation() const;
    void SetWorkspace(FWorkspace* workspace) override;
    STreeNode* CopyNode() override;

    // ---- dependencies ----
    void ListenToMessage(MessageT message, void* param) override;
    // Listens to the populations a tethered or Boolean gate depends on.
    virtual void AssignNodeListeners(bool warn);

    using FAnalysisNode::GetInfo;
    // The row's info; with a gate the type is the gate kind's code (magnetic
    // 72, referential 83, tethered 85, outside 73, tree 74, background 75,
    // Boolean 76) when one applies.
    void GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown, bool& showSublist,
                 UInt32& adornment, SInt32& badge) override;
    // The population's shown name.
    virtual void GetInfo(SString& name) const { name.Assign(fName); }

    // ---- saved forms ----
    // The outline record, the count and the gate's record (a u32 0 without
    // gate).
    void WriteSelf(SCommonStreamIO& stream) override;
    using FAnalysisNode::ReadSelf;
    // The population's part after the outline record; the gate goes to the
    // context's sample, else to its group, else it is dropped.
    virtual void ReadSelf(SCommonStreamIO& stream, FPopulationNode* master, const FAnalysisReadContext& context);
    // A population is read only with its master argument: a failed check.
    virtual void ReadSelf(SCommonStreamIO& stream);
    // The outline attributes, "count" (omitted when -1) and the gate element.
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;
    // The gate read last, kept until the reading is done; not owned.
    FGate* GetReadGate() const { return fReadGate; }
    // The binary record was read whole, but its gate holds a value out of
    // range (a vertex that is no finite number): the population is dropped
    // with its subtree once that is read.
    bool ReadAsDamaged() const { return fReadDamaged != 0; }
    // Gives the gate the read adopted back to the manager that adopted it,
    // for a population being dropped while the read goes on.
    void GiveBackReadGate(const FAnalysisReadContext& context);

    // ---- outline row columns and table-editor columns (FPopulationNodeColumns.cpp) ----
    // True for the name, statistic, count, annotation and gating-parameter
    // columns.
    bool UsesColumnType(UInt8 kind, SInt32 extra = 0) override;
    // The text of one outline column of the row; drawing never computes.
    void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row = 0, bool flag = false,
                          bool* errorShown = nullptr) override;
    // A new element (owned by the caller) whose children are the table
    // editor's "Column" definitions for the population.
    SXMLElement* GetTableColumnsXML(FGroup* group, SInt32 row, SInt32 kind) override;

    // ---- renaming, copying, drops and gate labels (FPopulationNodeRename.cpp) ----
    // Broadcast after a rename with the SStringArray {old path, new path}.
    static constexpr MessageT kNodeRenamedMessage = 'NmCh';
    // Answers of AskDupAction.
    static constexpr SInt16 kDupActionCancel = 1, kDupActionReplace = 2, kDupActionRetain = 3,
                            kDupActionRename = 4;
    // A dropped copy's namesake child recalculates at this priority.
    static constexpr UInt32 kDropRecalculatePriority = 1800;
    // text as one field of a database row: in single quotes, its quotes
    // doubled, backslash, CR and LF escaped (\\, \r, \n).
    static SString DatabaseField(const SString& text);
    // Renames and propagates ('NmCh' with {old path, new path}); false when
    // the name did not change.
    bool SetName(const SString& name) override;
    bool Rename() override;
    virtual void HandleRenamedNode(const SString& oldName, SStringArray& paths, bool noReapply);
    // The QYML template of the gate's label (the preference, else the gate
    // name and/or the frequency of parent).
    virtual void CreateGateAnnotationString(GenericPreferences* preferences, SString& out, bool withFrequency,
                                            bool withName);
    virtual void GetGateAnnotationString(const SString& text, SString& out, bool computeNow,
                                         GenericPreferences* preferences);
    // The duplicate-action question: 1 cancel, 2 replace, 3 retain, 4 rename.
    virtual SInt16 AskDupAction();
    // A copy for another sample (a population) or group (a group
    // population) with its own duplicate of the gate.
    TwistListNode* DupSelf(FGateOwner* destination) override;
    void CopyContentSelf(TwistListNode* source) override;
    bool ReceiveDrop(FAnalysisNode* dropped, UInt32& flags) override;
    virtual bool ReceiveDrop(FAnalysisNode* dropped, UInt32& flags, FGroup* group);
    virtual void InstallConverters();
    void SetGateStainNames() override;
    bool NewParmInvalidateDataSelf(GParameter** parameters, SInt16 count) override;
    // The population's rows of a group's gating and boundary tables.
    void PutPopulationRecordSelf(SFileStream& gating, SFileStream& boundary, SFileStream& statistics,
                                 SInt32 parentKey, SInt32 key) override;

    // ---- graph windows (FPopulationNodeWindows.cpp) ----
    // Opens the node's window and shows child's gate there; false unless
    // child is a population or when no window could be opened.
    bool Open(TwistListNode* child) override;
    using FGraphNode::Open;
    // Window 1 (opened when needed) comes forward with the child's gate
    // specification, its outline selected.
    virtual void SelectSubpopulation(FPopulationNode* child);
    // The polygon gate's own specification; otherwise specification 1.
    virtual GraphSpec* GetGateGraphSpec();
    // The outline of the population's polygon gate; null for other gates.
    ObPolygon* GetGatePolygon();
    // Tells every gating window of owner; nothing when owner is no graph
    // node.
    static void TellGatingWindows(FAnalysisNode* owner,
                                  const std::function<void(IGraphWindowService&, LWindow*)>& tell);
    // The gating windows of the parent drop the outline of this node's
    // polygon gate (before the gate goes).
    void RemoveOutlineFromParentWindows();
    // Every gating window of the node and of its population and graph
    // children recomputes the statistics it shows.
    void ResetGraphWindowStatistics();

protected:
    // Adopts a gate read from a stream or XML into manager (or drops it).
    void AdoptReadGate(FGate* gate, FGateMgr* manager);

    SInt16 fMaskBit = 0;
    SInt16 fNegativeMaskBit = -1;
    SInt32 fCount = kCountNotCounted;
    FGate* fReadGate = nullptr;
    // fCount came from a file: what it was saved with, not what the events give.
    UInt8 fCountStored = 0;
    UInt8 fMissingRefReported = 0;
    UInt8 fReadDamaged = 0;

private:
    void ReleaseNotGate(FGateMgr* manager);
    // A count as a file holds it.
    void TakeStoredCount(SInt32 count);

};

// Holds the full mask of the population a node measures: the node itself
// or the nearest population (a sample node counts) above it; -1 when none.
class StGetFullMask {
public:
    explicit StGetFullMask(TwistListNode* node);
    ~StGetFullMask();
    StGetFullMask(const StGetFullMask&) = delete;
    StGetFullMask& operator=(const StGetFullMask&) = delete;

    void SwitchToNode(TwistListNode* node);
    SInt32 Get() const { return fMask; }
    operator SInt32() const { return fMask; }

private:
    SInt32 fMask = -1;
};
