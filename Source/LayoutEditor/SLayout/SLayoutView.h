#pragma once
// The drawing surface of a layout page: a drawing view that knows the layout
// editor showing it (SLayoutView) and what makes a drawing a layout
// (FLayoutView). Only what the drawing objects ask of a layout exists yet.
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"

#include <memory>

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

    // ---- own objects dropped back on the view (FLayoutViewItems.cpp) ----
    // The view takes only its own 'Tyle' drags from this process: the
    // dragged objects move by the drop point less fDragStartPoint, both
    // unmagnified, wherever they land. Other drags go to the object under
    // the pointer that takes drops itself (a text box).
    void PutInside(LView* inView, Boolean inOrient = true) override;
    virtual Boolean ItemIsAcceptable(DragReference drag, ItemReference item);
    virtual void InsideDropArea(DragReference drag);
    virtual void DoDragReceive(DragReference drag);
    LDropArea* GetDropArea() const { return fDropArea.get(); }

protected:
    SLayoutEditor* fLayoutEditor = nullptr;

    // ---- own objects dropped back on the view: the drop area ----
    std::unique_ptr<LDropArea> fDropArea{NewLayoutViewDropArea(this)};
    static std::unique_ptr<LDropArea> NewLayoutViewDropArea(SLayoutView* view);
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
    // Copies are layout streams written on the view's preference set,
    // without a workspace.
    SHandleStream* NewItemsStream() override;
    bool CanInsertItems() override { return true; }
    // Adds the objects of a copy (a layout stream, or a plain drawing
    // view's form) and selects them; the caller keeps the handle. A damaged
    // copy adds nothing.
    void InsertItems(char** data, bool paste) override;
};
