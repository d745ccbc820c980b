#pragma once
// The drawing surface of a layout page: a drawing view that knows the layout
// editor showing it and receives drags, broadcasting each dropped item to the
// editor (message 235). What makes a drawing a layout is in
// FLayoutView (FLayout/FLayoutView.h).
#include "Platform/Framework/LBroadcaster.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"

#include <memory>

class SLayoutEditor;

class SLayoutView : public ObDrawView, public ObLayoutViewLink, public LBroadcaster {
public:
    SLayoutView() = default;
    explicit SLayoutView(LStream* stream) : ObDrawView(stream) {}
    SLayoutView(const SPaneInfo& pane, const SViewInfo& view) : ObDrawView(pane, view) {}
    ~SLayoutView() override = default;

    ObLayoutViewLink* GetLayoutLink() override { return this; }

    // Focuses the view with a white background.
    virtual void FocusDraw();
    // Marks the editor dirty (when there is one).
    virtual void ItemChanged();
    using ObDrawView::SelectionChanged;
    virtual void SelectionChanged(StringPtr /*text*/) {}
    // Not owned; null until set.
    virtual void SetLayoutEditor(SLayoutEditor* editor) { fLayoutEditor = editor; }
    virtual SLayoutEditor* GetLayoutEditor() { return fLayoutEditor; }
    // The page to and from a layout stream handle; a plain view has none.
    virtual void SetData(Handle /*data*/) {}
    virtual Handle GetData(Handle /*extra*/) { return nullptr; }

    // The editor when it links to its workspace (FLayoutEditor does).
    ObLayoutEditorLink* GetLayoutEditorLink() override;
    FWorkspace* GetLayoutWorkspace() override;
    FlavorType FindGoodNodeFlavor(DragReference, ItemReference) override { return 0; }
    ObDraw* InsertNodeAt(Point&, FAnalysisNode*, bool) override { return nullptr; }

    // White over the whole frame.
    void DrawSelf() override;
    virtual void ApplyForeAndBackColors();
    // Becomes the target first.
    void ClickSelf(const SMouseDownEvent& event) override;
    void Undo() override { ObDrawView::Undo(); }

    // ---- drags arriving on the view (FLayoutViewItems.cpp) ----
    // The view takes only its own 'Tyle' drags from this process: the
    // dragged objects move by the drop point less fDragStartPoint, both
    // unmagnified, wherever they land. Other drags go to the object under
    // the pointer that takes drops itself (a text box).
    void PutInside(LView* inView, Boolean inOrient = true) override;
    virtual Boolean ItemIsAcceptable(DragReference drag, ItemReference item);
    virtual void InsideDropArea(DragReference drag);
    virtual void DoDragReceive(DragReference drag);
    // The dropped text of count items as one text object.
    virtual void ProcessTextItems(DragReference drag, UInt16 count);
    LDropArea* GetDropArea() const { return fDropArea.get(); }

protected:
    SLayoutEditor* fLayoutEditor = nullptr;

    // ---- drags arriving on the view: the drop area ----
    std::unique_ptr<LDropArea> fDropArea{NewLayoutViewDropArea(this)};
    static std::unique_ptr<LDropArea> NewLayoutViewDropArea(SLayoutView* view);
};
