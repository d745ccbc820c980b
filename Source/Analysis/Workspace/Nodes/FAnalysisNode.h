#pragma once
// The node of the analysis tree: every sample, population, graph, statistic,
// group and platform node of a workspace is one. It adds to the outline row
// the node types and where a child may go, deletion that waits for running
// computations, a lock held while a computation uses the node,
// recalculation and invalidation of whole subtrees through the task queue,
// change broadcasts, clone status through the gate owner of its sample or
// group, copying of analyses, the XML form with the node factories, and the
// path and property queries.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UServices.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisReadContext.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"
#include "Source/Analysis/Workspace/Nodes/UAnalysisNodeQuestions.h"

#include <vector>

class FGroup;
class FGroupMgr;
class FLayoutView;
class FPopulationNode;
class FSample;
class FSampleNode;
class GParameter;
class LWindow;
class SStringArray;
class SXMLElement;

// An open window of a node's own as it stands: what opens it again at the
// same place, its notices not told again, on the node that takes this
// one's place when an undo or redo rebuilds the tree.
struct NodeWindowPlace {
    LWindow* window = nullptr;  // the window now (gone with the old tree)
    SInt32 index = 1;           // which of the node's windows
    Rect place{};               // where it stands, in the node's own terms
    bool windowNoticesTold = false;  // the window's once-told notices
    bool nodeNoticesTold = false;    // the node's, told once per opening
};

// The node type codes are in TwistListNode.h, whose sibling order uses them.

// Task codes of the analysis node.
constexpr UInt32 kRecalculateTreeTask = 'RClc';   // the node and its subtree
constexpr UInt32 kRecalculateSelfTask = 'RSCl';   // the node alone
constexpr UInt32 kRecalculateSavedTask = 'RSvd';  // the node alone, showing a value read from a file
constexpr UInt32 kCopyToGroupTask = 'CpGr';     // the node's change goes to its group
constexpr UInt32 kCopyFromGroupTask = 'CFGr';   // retied to a group, which takes its change
constexpr UInt32 kDeleteNodeTask = 'DelN';        // run by the cleanup executor
constexpr SInt16 kRecalculateTaskType = 3;        // "Recalculating node"
constexpr SInt16 kCleanupTaskType = 57;           // "Cleaning up..."
constexpr UInt32 kRecalculatePriority = 1890;
constexpr UInt32 kGroupSourceTaskPriority = 7000;   // 'CpGr' and 'CFGr'
constexpr UInt32 kDeleteNodePriority = 9980;

// Broadcast to a node's listeners when its data were invalidated (the
// parameter is the node).
constexpr MessageT kNodeDataInvalidatedMessage = 9001;

// Notification 135, shown when a deletion waits for running computations.
constexpr SInt16 kDeferredDeletionNotice = 135;
// Confirmation 60, asked before a gate becomes a clone.
constexpr SInt16 kCloneConfirmation = 60;

// The name that stands for a sample's whole population.
extern const char* const kText_UngatedName;   // "Ungated"
// The statistic value of a node that has none of its own.
extern const char* const kText_NotApplicable;  // "(n/a)"

class FAnalysisNode;
// The subset text of the columns and tables a platform node adds: "Ungated"
// under a sample node, else the population path of parent (empty for none).
SString SubsetTextOf(FAnalysisNode* parent);

// The executor of the deferred deletions ('DelN'): the application's task
// executor when it has one, else a process-wide stand-in.
class INodeCleanupExecutor {
public:
    virtual ~INodeCleanupExecutor() = default;
    virtual TaskExecutor* CleanupExecutor() = 0;
};
using NodeCleanupExecutorService = ServiceSlot<INodeCleanupExecutor>;
// What the cleanup executor does for 'DelN': the node named by the input
// (a checked reference; gone nodes are ignored) loses its pending marks and
// is deleted again.
void ExecuteDeleteNodeTask(const TaskInput& input);

// What clone propagation asks of the tree, answered by analysis nodes
// (installed by InstallAnalysisServices).
class ICloneTreeAccess;
ICloneTreeAccess& AnalysisTreeCloneAccess();

class FAnalysisNode : public TwistListNode, public TaskScheduler, public LBroadcaster, public LListener {
public:
    // No workspace.
    explicit FAnalysisNode(UInt32 type = kAnalysisNodeType);
    // Named, linked after previous when given.
    FAnalysisNode(FAnalysisNode* previous, UInt32 indent, UInt32 type, const SString& name,
                  FWorkspace* workspace);
    // Reads the outline record.
    FAnalysisNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace);
    // A copy of the outline part; becomes a clone when inserted by
    // CopyContent if the source is one. A source without workspace is a
    // failed check.
    explicit FAnalysisNode(FAnalysisNode* source);
    // Tells the gate owner when a master clone goes.
    ~FAnalysisNode() override;

    // ---- tree links as analysis nodes (the argument is ignored) ----
    FAnalysisNode* Child(short = 0) const override;
    FAnalysisNode* Next(short = 0) const override;
    FAnalysisNode* Parent(short = 0) const override;
    FAnalysisNode* Prev(short = 0) const override;
    using TwistListNode::Alias;
    // The master of a copy; the node itself otherwise.
    virtual FAnalysisNode* Alias(SInt32) const;
    FAnalysisNode* AsAnalysisNode() override { return this; }

    // ---- tasks ----
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    // The parent sample's data status.
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    bool WeighsByItsSamples() override { return true; }
    void TaskFinished(TaskOutput& output) override;
    // Queues 'RClc' or 'RSCl' unless a task of this node is pending; any
    // other code is a failed check.
    virtual void ScheduleTask(UInt32 code, UInt32 priority);
    virtual void ScheduleRecalculate(bool withChildren);
    // Computes a value the node shows as read from a file; the workspace
    // changes only when the value comes out otherwise.
    void ScheduleSavedValueCheck();
    bool IsTaskPending() const { return fTaskPending != 0; }

    // ---- copies ----
    // Deletes a subtree (with its following siblings) that is in no tree.
    static void DiscardDetached(TwistListNode* node);
    STreeNode* CopyNode() override;
    TwistListNode* DeepDup(FGateOwner* gateOwner, TwistListNode* parent, bool withSiblings) override;
    TwistListNode* DupSelf(FGateOwner* gateOwner) override;
    // Copies this node (and its following siblings when asked) with their
    // subtrees under destParent, asking about namesakes once per operation
    // (flags: the drop control flags).
    virtual void CopyContent(FAnalysisNode* destParent, bool withSiblings, UInt32& flags,
                             FGroup* group);
    void CopyContentSelf(TwistListNode* source) override;

    // ---- changes ----
    void NodeModified() override;
    virtual void NodeContentChanged();
    void ListenToMessage(MessageT message, void* param) override;
    // Deletes the subtree now, or after the computations that lock it.
    void Delete() override;
    bool IsLocked() const override { return fLocked != 0; }
    void GetInfo(SString& name, UInt32& indent, UInt32& type, bool& hasTwistDown,
                 bool& showSublist, UInt32& adornment, SInt32& badge) override;
    using TwistListNode::GetInfo;
    // A statistic node's kind, percentile, parameter and stain; no kind
    // for any other node.
    virtual void GetInfo(EStatType& kind, SInt32& percentile, SString& parameter, SString& stain);
    // Graph, statistic and platform nodes pass the node to their parent.
    void InsertChild(TwistListNode* node, bool invalidate) override;
    using TwistListNode::InsertChild;
    // Node kinds must override these three (failed check here).
    void Open() override;
    virtual bool ReceiveDrop(FAnalysisNode* node, UInt32& flags);
    virtual SXMLElement* GetTableColumnsXML(FGroup* group, SInt32 row, SInt32 kind);
    using TwistListNode::Open;
    // The node's own windows that are open and shown, first to last; none
    // for a node without windows.
    virtual std::vector<NodeWindowPlace> OpenWindowPlaces() { return {}; }
    // Opens a window again as was describes it; the window, null when none
    // opened.
    virtual LWindow* OpenWindowAgain(const NodeWindowPlace&) { return nullptr; }

    // ---- computation ----
    void Recalculate(bool withSiblings) override;
    void RecalculateSelf(bool force) override;
    void InvalidateData(bool withSiblings) override;
    virtual void InvalidateDataSelf();
    // Invalidates the nodes that depend on the parameters (all of them when
    // none are given), the node and, when asked, its following siblings.
    virtual void NewParmInvalidateData(bool withSiblings, GParameter** parameters, SInt16 count);
    // True when the node's subtree is done with.
    virtual bool NewParmInvalidateDataSelf(GParameter** parameters, SInt16 count);
    virtual void UpdateDimensionMenu();
    virtual void UpdateDimensionMenuSelf() {}
    // Each sample node among this node and its following siblings adds its
    // sample to the group when it matches (reagents, name filter).
    virtual void PutReagentsIntoGroup(FGroup* group, SString* reagents, const SString& nameFilter);
    virtual void SetGateStainNames() {}

    // ---- relatives ----
    virtual FSample* ParentSample();
    // The nearest sample node from the alias upwards; null when none.
    FSampleNode* ParentSampleNode() const;
    virtual FGroup* ParentGroup();
    FGateOwner* GetGateOwner() override;
    virtual FPopulationNode* FindDependentGateNode();
    virtual FGroupMgr* GetGroupMgr();
    virtual bool IsPopulation() { return false; }
    void SetWorkspace(FWorkspace* workspace) override;
    // Leaving a group whose gates are kept in step (null group, flag clear)
    // keeps the tie and queues 'CpGr', so that the group and its members
    // take this node's change; otherwise the tie changes at once.
    void SetSource(FGroup* group, bool flag) override;
    // Gives back the group a node was cut from while it changed: a group
    // whose gates are kept in step takes the node back and, with it, the
    // change ('CFGr'); any other leaves the node untied.
    virtual void SetSourceAndSynch(FGroup* group);

    // ---- clones ----
    virtual bool IsClone();
    virtual bool CloneExistsWithName(const SString& name);
    virtual bool Clone();
    virtual void CloneAndPropagate();
    virtual bool ShouldBecomeClone() { return fShouldBecomeClone != 0; }
    // false when the person declined.
    virtual bool ChangeCloneStatus(bool clone, bool ask);

    // ---- XML ----
    // Fills element (a new one named after the node's type when null, owned
    // by the caller) with the node's attributes and its subtree.
    virtual SXMLElement* StreamToXML(SXMLElement* element);
    void StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context) override;
    void StreamSelfToXML(SXMLElement* element) override;
    // The node and its subtree from element; null when its name names no
    // node kind. A damaged child is dropped with its subtree and recorded
    // (StXMLDroppedParts); the other children stay. A sample or group node
    // names itself in context for its subtree only.
    static FAnalysisNode* StreamFromXML(SXMLElement* element, FWorkspace* workspace,
                                        FAnalysisReadContext& context);
    // While StreamFromXML runs: the names of the nodes being read, root
    // first, joined by "/" (where a damaged part was found).
    static SString XMLReadingPath();
    // A name read longer than kMaxNodeNameLength is cut to it and recorded
    // (StXMLDroppedParts) under the element name kind.
    void CutReadName(const SString& kind);
    // The element name of a node type; null for a type without one.
    static const char* XMLElementName(UInt32 type);
    // The next child of parent from a binary stream (10001 for a type that
    // is not a child's).
    TwistListNode* MakeNewNode(SCommonStreamIO& stream, TwistListNode* parent,
                               const FAnalysisReadContext& context) override;
    // A population whose record held a value out of range goes with its
    // subtree and the gates the read gave them, recorded as dropped
    // (StXMLDroppedParts).
    bool KeepReadChild(TwistListNode* child, const FAnalysisReadContext& context) override;
    // Records child, a child of this node, as a part the read left out, or
    // with kept as one it kept (StXMLDroppedParts): its kind and name, then
    // why (may be empty), at this node's path.
    void RecordDroppedChild(TwistListNode* child, const char* why, bool kept = false);
    // A node that takes children (not a statistic, graph or platform node).
    bool TakesChildren() const;

    // ---- paths and queries ----
    virtual void PopulationPath(SString& out);
    virtual void Path(SString& out);
    virtual bool HasPopulation(const SString& path, FAnalysisNode*& node);
    virtual bool HasPopulation(const SString& path, FPopulationNode*& node);
    virtual FAnalysisNode* FindByPath(const SString& path, bool relative);
    virtual void GetAllPaths(SStringArray& paths, bool populationsOnly, bool byDepth);
    virtual void GetAllOtherPaths(SStringArray& paths, bool relative, bool populationsOnly,
                                  bool fromThisNode);
    // A statistic child of that kind, parameter and percentile; null when none.
    virtual FAnalysisNode* HasStatNode(EStatType kind, const SString& parameter, SInt32 percentile);
    // "(n/a)" here; node kinds answer their own statistics.
    virtual bool GetStatValue(const SString& statistic, const SString& parameter, SString& out);
    virtual FAnalysisNode* GetNodeWithStatValue(const SString& statistic, const SString& parameter);
    // True when this platform node answers the statistic for the parameter
    // in place of its parent population.
    virtual bool SuppliesStatistic(const SString& /*statistic*/, const SString& /*parameter*/) { return false; }
    virtual void GetQYMLProperty(const SString& property, SString& out);
    // The statistic commands a node offers and the population path they
    // apply to; both empty here.
    virtual void GetQYMLStatCommands(SStringArray& commands, SString& path);
    // The QYML command of a statistic of this node's population, with the
    // parent sample's identity when asked.
    virtual void GetQYMLStatText(const SString& statistic, const SString& parameter, SString& out,
                                 bool withSampleID);
    virtual bool AllowInLayoutEditor() { return true; }
    // Called after a graph item for the node was placed at itemRect in view.
    virtual void AddAdditionalLayoutObjects(FLayoutView* /*view*/, Rect& /*itemRect*/) {}

protected:
    UInt8 fLocked = 0;
    UInt8 fTaskPending = 0;
    UInt8 fInvalidating = 0;
    UInt8 fShouldBecomeClone = 0;

private:
    friend class StNodeLocker;
    // 'CpGr': this node goes onto its owning group's equivalent place, and
    // from there to every member.
    void CopyToOwningGroup();
    // 'CFGr': the node is tied again to the group named by the input and
    // gives its own content (not its subtree) to the group and members.
    void CopyFromGroup(const TaskInput& input);
    // Some node of the subtree is locked by a computation.
    bool SubtreeLocked();
    // A value of a sample's node that an invalidation blanked is computed
    // again by a queued 'RSCl'.
    void ScheduleRecalculationOfBlankedValue();
};

// Holds a node locked for a computation; locks nest.
class StNodeLocker {
public:
    explicit StNodeLocker(FAnalysisNode* node);
    ~StNodeLocker();
    StNodeLocker(const StNodeLocker&) = delete;
    StNodeLocker& operator=(const StNodeLocker&) = delete;

private:
    FAnalysisNode* fNode;
    UInt8 fWasLocked;
};
