#pragma once
// The samples pane of a workspace window: the invisible root whose children
// are the sample rows in outline order, the selection, and the commands on
// the selected samples and populations.
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Data/Parameters/DerivedParameterCommon.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

#include <vector>

class FSampleList;
class FSampleNode;
class FWorkspace;
class SString;
class SXMLElement;
struct ConcatenationJob;

class FSampleTwistWidget : public TwistWidget {
public:
    enum { class_ID = 'Twst' };
    explicit FSampleTwistWidget(FWorkspace* workspace);
    // The samples pane of the workspace window.
    explicit FSampleTwistWidget(LStream* inStream);
    ~FSampleTwistWidget() override;
    FSampleTwistWidget(const FSampleTwistWidget&) = delete;
    FSampleTwistWidget& operator=(const FSampleTwistWidget&) = delete;

    // The root; its Child(0) is null when the outline is empty. The root
    // does not own the rows: they belong to their samples' manager.
    TwistListRootNode* GetListHead() { return &fRoot; }
    bool IsSampleTwistWidget() const override { return true; }
    PaneIDT GetColumnEditorFieldID() const override { return 'SmEd'; }
    TwistListRootNode* GetTree() const override { return const_cast<Root*>(&fRoot); }
    // Inserts node under parent (the root when null).
    void InsertNodeElement(FAnalysisNode* node, FAnalysisNode* parent, bool sorted);
    // The selected nodes, in outline order.
    void GetSelectedNodes(TSArray<FAnalysisNode*>& out) override;

    // Concatenates the selected populations into one new data file, or one
    // selected population across the samples of the current group into
    // batches, one new file each.
    virtual void ConcatenateFiles();
    // Fits the pane's scrollable image to the rows shown.
    // Workspace XML (FSampleTwistWidgetXML.cpp): the sample nodes of the
    // "SampleNode" children of the samples element (null: nothing), in
    // order; deleted ones stay out of the outline. The number made.
    SInt32 StreamFromXML(SXMLElement* samples, FAnalysisReadContext& context);

    // Groups from keyword values, exported events, database tables and the
    // parameters of the selection (FSampleTwistWidgetExport.cpp).
    // The dialog that makes one group of the shown samples with a chosen
    // keyword value, or one group per value.
    virtual void MakeGroupFromKeywordValue();
    // Makes the groups: for each value, the shown samples (in row order)
    // whose keyword has that value, named name, followed by the value when
    // perValue. A value no shown sample has still gives a group, empty.
    void MakeGroupsFromKeywordValues(const SString& keyword, const SStringArray& values, const SString& name,
                                     bool perValue);
    // The distinct values of keyword over the workspace's samples, sorted.
    void GetAllKeywordValues(const SString& keyword, SStringArray& values);
    // Adds the parameter names and labels of the selected nodes' samples; a
    // name whose labels differ gets the label "name : *".
    void GetDimensionList(SStringArray& names, SStringArray& labels) override;
    void ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter, char* lineEnd,
                    unsigned char format, SInt32 eventCount, bool keepUncompensated,
                    SStringArray& extra) override;
    // Writes "gating", "boundary" and "statistics" of the selected sample
    // and population nodes into a new folder the person names.
    void BuildDBTables() override;
    // The name of a batch file: prefix + tail, the prefix shortened so that
    // the whole has at most 28 characters (the tail, a run number or a
    // keyword value, is never cut), then ".FCS".
    static void MakeBatchFileName(const SString& prefix, const SString& tail, SString& out);

    // Compensation, derived parameters and transformations of the samples of
    // node, or of every selected node when node is null (FSampleTwistWidgetComp.cpp).
    virtual void DoCompensation(SInt32 matrixID, SString& matrixText, FAnalysisNode* node, bool ask);
    virtual void ApplySampleDefinedComps(FAnalysisNode* node);
    virtual void LoadCompensator(class FCalcDimMgr* manager, FAnalysisNode* node);
    // The matrix text of a file the person picks, with CR line ends; false
    // (after telling why, naming the file) when none was picked or it holds
    // no matrix. The group pane loads through it too.
    static bool ReadMatrixFile(SString& outText);
    virtual void RemoveCompensation(FAnalysisNode* node);
    virtual class LWindow* MakeCompensator(FAnalysisNode* node);
    virtual void CompensationWizard();
    virtual void DeriveParameters(FAnalysisNode* node);
    virtual void DeleteDerivedParms(FAnalysisNode* node, DPType type);
    virtual void AddCalibratedParameter(SInt32 tableID, FAnalysisNode* node);
    virtual void DefineTransformation(FAnalysisNode* node);
    virtual void ManualTransformation(FAnalysisNode* node);
    virtual void RemoveTransformation(FAnalysisNode* node);

    // Drops and deletion (FSampleTwistWidgetDrop.cpp).
    // Whether a dragged node of that type may land on a row of that type.
    virtual bool ItemTypeIsAcceptable(UInt32 draggedType, UInt32 targetType);
    // Carries out one dragged item onto target; flags is the drop-control
    // word of the whole drag.
    virtual void HandleDrop(struct DragInfoRec& item, FAnalysisNode* target, unsigned long& flags);
    // Copies the tree of source under target (a node of a sample), showing
    // each notice and question at most once per flag word; group: the group
    // the copy is made for, or null. Onto a node of a group's tree the group
    // takes the copy and gives it to all its samples.
    virtual void DropNodeOntoNode(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags, class FGroup* group);
    // The same for no group (drags and pastes).
    virtual void DropNodeOntoNode(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags)
    {
        DropNodeOntoNode(source, target, flags, nullptr);
    }
    // Deletes the selected rows: samples leave the current group (the
    // workspace when it is All Samples), analyses are deleted; confirm asks
    // first (the delete command; Clear does not).
    void DeleteSelection(bool confirm) override;

    // ---- context menu, selection helpers and node commands (FSampleTwistWidgetMenu.cpp) ----
    struct ContextMenuItem {
        SString text;  // "-": a separator
        CommandT command = 0;
    };
    // The context menu for the current selection, in order.
    void GetContextMenuItems(std::vector<ContextMenuItem>& out);
    void DoCommandClick(const SMouseDownEvent& event) override;
    void SelectionChanged() override;
    // Queues recalculation of the selected analyses, their data cleared
    // first when invalidate is set.
    virtual void Recalculate(bool invalidate);
    // After confirmation, the selected analyses take the current group's.
    virtual void UnifyAnalyses();
    virtual bool IsAnySelectedNodeInCurrentGroup();
    virtual void SelectEquivalentNodes();
    // Selects the start's sample and every n-th visible sample after it;
    // n below 1 selects nothing.
    virtual void SelectEveryNth(long n);
    // node's equivalent in the next (or previous) visible sample that has
    // one; null past the end without wrap, or back at node's own sample.
    virtual TwistListNode* FindAdjacentEquivNode(TwistListNode* node, bool forward, bool wrap);
    // Selects node alone and scrolls it into view; nothing for a node whose
    // sample is not in the current group.
    virtual void ScrollToNode(FAnalysisNode* node);
    virtual void AdornOne(FAnalysisNode* node, short adornment);
    virtual void AdornNone();
    virtual void SelectionStatus(bool& several, bool& severalSamples);
    // The samples of the rows, in row order; the caller owns the list.
    virtual FSampleList* BuildSampleList();
    virtual void AssignNodeListeners(FSampleNode* sampleNode);
    virtual void OpenGraphWindows();
    virtual void OpenMultiGraphSet(long n);
    virtual void OpenNewGraphWindows(TwistListNode* node);
    virtual void ShowDefiningGate(TwistListNode* node);
    virtual void ShowHistograms();
    virtual void DeleteWindows();
    // The workspace commands this pane carries out (select all, rename,
    // every n-th sample, field series, recalculation, unification,
    // equivalents) with onDuty the pane on duty: whether command is one
    // now, and doing it (param: the n of 'Sel2' to 'Seln').
    static bool CarriesOutCommand(FWorkspace* workspace, CommandT command, TwistWidget* onDuty);
    static void ObeyWorkspaceCommand(FWorkspace* workspace, CommandT command, TwistWidget* onDuty, void* param);

protected:
    void DrawSelf() override;

private:
    void ConcatenateBatches(FAnalysisNode* node, const ConcatenationJob& settings, bool byCount,
                            SInt32 perFile, const SString& keyword, const SString& prefix);

    // Takes the rows out before the root goes, so it deletes none.
    class Root : public TwistListRootNode {
    public:
        ~Root() override;
    };

    Root fRoot;
};
