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
