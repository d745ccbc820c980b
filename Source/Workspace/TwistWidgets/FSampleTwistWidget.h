#pragma once
// The sample outline of a workspace. Minimal form: the invisible root whose
// children are the sample rows in outline order, the selection, and the
// concatenation command; the pane itself comes with the workspace window.
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Workspace/Nodes/TwistListRootNode.h"
#include "Source/Workspace/TwistWidgets/TwistWidget.h"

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
    SInt32 StreamFromXML(SXMLElement* samples);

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
