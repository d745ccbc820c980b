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

    // ---- serialised objects in and out (FLayoutViewItems.cpp) ----
};
