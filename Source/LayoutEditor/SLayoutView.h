#pragma once
// The drawing surface of a layout page: a drawing view that knows the layout
// editor showing it (SLayoutView) and what makes a drawing a layout
// (FLayoutView). Only what the drawing objects ask of a layout exists yet.
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"

class FLayoutEditor;
class SLayoutEditor;

class SLayoutView : public ObDrawView, public ObLayoutViewLink {
public:
    using ObDrawView::ObDrawView;
    ~SLayoutView() override = default;

    ObLayoutViewLink* GetLayoutLink() override { return this; }

    // Not owned; null until set.
    virtual void SetLayoutEditor(SLayoutEditor* editor) { fLayoutEditor = editor; }
    virtual SLayoutEditor* GetLayoutEditor() { return fLayoutEditor; }

    // The editor when it is the workspace's layout editor (FLayoutEditor).
    ObLayoutEditorLink* GetLayoutEditorLink() override;
    FWorkspace* GetLayoutWorkspace() override;
    FlavorType FindGoodNodeFlavor(DragReference, ItemReference) override { return 0; }
    ObDraw* InsertNodeAt(Point&, FAnalysisNode*, bool) override { return nullptr; }

protected:
    SLayoutEditor* fLayoutEditor = nullptr;
};

class FLayoutView : public SLayoutView {
public:
    using SLayoutView::SLayoutView;
    ~FLayoutView() override = default;

    // The workspace of the view's editor, or null.
    virtual FWorkspace* GetWorkspace() { return GetLayoutWorkspace(); }

    // ---- nodes dropped on the layout (FLayoutViewDrops.cpp) ----
    // The node flavours 'Flv1' to 'Flv=', then 'LOut', 'Tyle', 'TEXT',
    // 'PICT' and 'hfs ': the first the item has; 0 when none.
    FlavorType FindGoodNodeFlavor(DragReference drag, ItemReference item) override;
    // A layout graph item (FLayoutItem) with its top-left at where for a
    // graph node that may appear in layouts; null for other nodes.
    ObDraw* InsertNodeAt(Point& where, FAnalysisNode* node, bool select) override;
    std::vector<UInt32> DroppedNodeTree(const DragInfoRec& record) override;
    // Graph nodes through InsertNodeAt, statistic nodes as a text box of
    // their QYML statistic text, both at (0, 0).
    ObDraw* MakeItemForNode(UInt32 nodeId) override;
    // An editor showing this view forgets it when the view goes.
    struct DropEditorGuard {
        FLayoutView* view;
        explicit DropEditorGuard(FLayoutView* v) : view(v) {}
        DropEditorGuard(const DropEditorGuard&) = delete;
        DropEditorGuard& operator=(const DropEditorGuard&) = delete;
        ~DropEditorGuard();
    };
    DropEditorGuard fDropEditorGuard{this};

    // ---- serialised objects in and out (FLayoutViewItems.cpp) ----
};
