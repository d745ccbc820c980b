#pragma once
// The groups pane of a workspace: the invisible root whose children are the
// group nodes, each opening onto the group's analyses. Exactly one group is
// current: the group of the first selected node, else All Samples; the
// samples pane shows its samples. A selection never spans two groups. The
// pane owns its rows: a group node still in it when the pane goes is deleted
// with its group.
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Analysis/Groups/IGroupsPane.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"

struct DragInfoRec;
class FCalcDimMgr;
class FGroupNode;
class FWorkspace;
class SXMLElement;

// Notice shown once per reading when group nodes name no group.
extern const char* const kText_GroupNodeWithoutGroup;
// Delete-control flag: the samples pane is not reset after a removal.
constexpr UInt32 kGroupDeleteNoReshow = 8;
// The question before a group analysis is deleted and its answers.
constexpr SInt16 kGroupAnalysisDeleteDialog = 1400;
constexpr MessageT kGroupDeleteCancel = 'Canc';
constexpr MessageT kGroupDeleteEverywhere = 'Dele';     // from the group and every sample
constexpr MessageT kGroupDeleteKeepInSamples = 'Allo';  // each sample keeps its copy
constexpr MessageT kGroupDeleteKeepInFirst = 'Sv1S';    // the first sample keeps its copy

class FGroupTwistWidget : public TwistWidget, public IGroupsPane {
public:
    enum { class_ID = 'Grup' };
    explicit FGroupTwistWidget(FWorkspace* workspace);
    // The groups pane of the workspace window.
    explicit FGroupTwistWidget(LStream* inStream);
    ~FGroupTwistWidget() override;
    FGroupTwistWidget(const FGroupTwistWidget&) = delete;
    FGroupTwistWidget& operator=(const FGroupTwistWidget&) = delete;

    // The root; its Child(0) is the first group node.
    TwistListRootNode* GetListHead() { return &fRoot; }
    PaneIDT GetColumnEditorFieldID() const override { return 'GrEd'; }
    TwistListRootNode* GetTree() const override { return const_cast<TwistListRootNode*>(&fRoot); }
    // Inserts node under parent (the root when null): sorted by the group
    // order, or as the first row when not sorted.
    void InsertNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted);
    // The group manager's view of this pane.
    TwistListRootNode* GroupRows() override { return &fRoot; }
    void InsertGroupRow(FAnalysisNode* node, bool sorted) override { InsertNodeElement(node, nullptr, sorted); }
    void RedrawGroupRows() override { Refresh(); }
    // The selected nodes, in outline order.
    void GetSelectedNodes(TSArray<FAnalysisNode*>& out) override;
    // The group holding the first selected node; All Samples when nothing
    // is selected (null only without a group manager).
    FGroup* GetCurrentGroup() override;
    // Builds the group nodes from the "GroupNode" children of a "Groups"
    // element (the groups are read first); a node whose "groupID" names no
    // group is left out with its tree and reported once. The number of
    // nodes made.
    SInt32 StreamFromXML(SXMLElement* groups, FAnalysisReadContext& context);

    // ---- the current group ----
    // Unless group is current already: clears the selection and selects
    // group's node (a null group: nothing stays selected).
    virtual void EnsureSelected(FGroup* group);
    // The workspace's current group takes the sample out; unless flags
    // hold kGroupDeleteNoReshow the workspace shows that group again.
    virtual void RemoveSampleFromActiveGroups(SampleIDT id, UInt32& flags);
    // The workspace shows that group.
    virtual void SetCurrentGroup(UInt32 groupID);
    // The first selected node; with none, All Samples' node (or the first
    // group's) is selected, the workspace marked modified and refreshed.
    virtual TwistListNode* CurrentSelectedNode();
    // The first selected node is the current group's own node.
    virtual bool IsGroupSelected();
    // The samples pane selects the current group's samples.
    virtual void SelectGroupSamples();

    // ---- clicks and selection (FGroupTwistWidget.cpp) ----
    void SelectOrDragCell(SInt32 row, const SMouseDownEvent& event) override;
    void MarqueSelection(SInt32 row, const SMouseDownEvent& event) override;
    void FinishClick() override;
    // A click below the rows keeps the selection.
    void ClickBeyondRows() override {}
    void AfterDeselection(TwistListNode* node) override;
    void SelectionChanged() override;
    // At most two columns.
    SInt32 GetColumCount() override;
    // A double click on a group opens its definition (All Samples: its
    // style only); other rows open as in any pane.
    void OpenSelectedElements(bool separate, bool inParent) override;

    // ---- menu, deletion and group commands (FGroupTwistWidgetCommands.cpp) ----
    // The pane's context menu at the click; the chosen command goes to the
    // workspace.
    void DoCommandClick(const SMouseDownEvent& event) override;
    void DeleteSelection(bool confirm) override;
    // Dialog 1400: false on cancel; else how the samples keep their copies.
    virtual bool ConfirmGroupAnalysisDeletion(bool& keepInAllSamples, bool& keepInFirstSample);
    // Selected analyses (their equivalents in every sample of the group)
    // get a recalculation, invalidated first when asked.
    virtual void Recalculate(bool invalidate);
    virtual void RecalculateAll(bool invalidate);
    // Every sample of the group gets identical copies of the group's gates
    // (or of the selected ones), after a confirmation.
    virtual void UnifyAnalyses();
    // The samples pane selects the selected nodes' equivalents.
    virtual void SelectEquivalentNodes();
    virtual void DeriveParameters(DPType type);
    virtual void DeleteDerivedParms(TwistListNode* node, DPType type);
    virtual void AddCalibratedParameter(SInt32 table, TwistListNode* node);
    virtual void DoCompensation(SInt32 matrix, SString& name, TwistListNode* node, bool flag);
    virtual void ApplySampleDefinedComps(TwistListNode* node);
    // A matrix read from a text file, applied to the group; notice 55 when
    // none is read.
    virtual void LoadCompensator(FCalcDimMgr* manager, TwistListNode* node);
    virtual void RemoveCompensation(TwistListNode* node);
    void BuildDBTables() override;
    void GetDimensionList(SStringArray& names, SStringArray& labels) override;
    void ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter, char* lineEnd,
                    unsigned char format, SInt32 eventCount, bool keepUncompensated, SStringArray& extra) override;

    // ---- drops onto the groups pane (FGroupTwistWidgetDrop.cpp) ----
    // Whether a node of draggedType may be dropped onto a node of targetType.
    virtual bool ItemTypeIsAcceptable(UInt32 draggedType, UInt32 targetType);
    // The copy of an analysis onto a group node or group population, and
    // from there into every sample of the group. flags: drop-control word.
    virtual void DropNodeOntoNode(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags);
    // One dropped item onto target: a sample joins a group, an analysis is
    // given to the group's samples. Objects of the record are resolved
    // here; stale ones are refused.
    virtual void HandleDrop(DragInfoRec& item, FAnalysisNode* target, unsigned long& flags);
    // Rows of the groups pane are not dragged out.
    virtual void CreateDragEvent(SInt32, const EventRecord&) {}

private:
    void HandleGroupDrop(const DragInfoRec& item, FAnalysisNode* target, UInt32& flags);
    void InsertGroupRow(FAnalysisNode* node, FAnalysisNode* parent, bool sorted);

    TwistListRootNode fRoot;
};

// The workspace commands the groups pane carries out: whether it does so for
// command with onDuty the framework's target pane, and carrying it out (false:
// not the groups pane's). param as the workspace passes it.
bool GroupPaneCommandAvailable(FWorkspace* workspace, CommandT command, TwistWidget* onDuty);
bool ObeyGroupPaneCommand(FWorkspace* workspace, CommandT command, TwistWidget* target, void* param);
