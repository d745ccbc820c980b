#pragma once
// GCCPane: the histogram pane of the cell-cycle window. It plots the parent
// population's histogram of the node's DNA parameter, draws the fitted
// models and the per-phase statistic over it, shows the node's named ranges
// as range markers the user draws, moves, renames and deletes, and lets the
// two debris boundaries be dragged along the top band of the pane.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Source/GraphWindow/GatingLayerSupport/GObjectPane.h"

class FCCNode;

// The drag flavour of the pane's range markers.
constexpr FlavorType kCCRangeDragFlavor = 'Cycl';
// The cursor over a draggable boundary.
constexpr ResIDT kCCBoundaryCursor = 1027;
// Only this top band of the pane grabs a boundary.
constexpr SInt16 kCCBoundaryBand = 32;
// How near (pixels) a click must be to a boundary to grab it.
constexpr SInt16 kCCBoundarySlop = 5;
// The default name of a new range.
constexpr char kCCRangeDefaultName[] = "CC Range";
// The statistic overlay's line colour.
constexpr RGBColor kCCOverlayLineColor = {65535, 0, 0};
// The overlay's point symbols.
constexpr RGBColor kCCOverlaySymbolColor = {10000, 20000, 32000};

class GCCPane : public GObjectPane {
public:
    enum { class_ID = 'CCPn' };

    explicit GCCPane(LStream* stream);
    // Releases the parent's mask when one was taken.
    ~GCCPane() override;

    // ---- overrides ----
    void ClickSelf(const SMouseDownEvent& event) override;
    void AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region) override;
    void DrawSelf() override;
    void AddDrawObject(ObDraw* object) override;
    void DeleteDrawObject(ObDraw* object) override;
    void DrawObjectChanged(ObDraw* object) override;
    // Deletes the ranges of the selection the node lets go; ranges that
    // constrain a model stay.
    void DeleteSelectedDrawObjects() override;
    void AboutToClose() override;
    FlavorType GetCustomFlavor() override { return kCCRangeDragFlavor; }
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override;
    void DrawOtherPaneItems(short gates) override;
    void TaskFinished(TaskOutput& output) override;
    // The plot task: ranges, models, plot; any failure shows the error graph.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 GetMask() override { return fMask; }
    // "CC Range", then "CC Range-1", "CC Range-2"... whichever is free.
    void GetDefaultObjectName(SString& name) override;
    void MakeAxesPic() override;
    bool AllowGraphTypesOnYAxis() override { return false; }
    bool ExportGatesUnderGraph() override { return false; }
    bool DrawAxisLabelsAsContext() override { return false; }
    void SetModified(bool modified) override;
    void FillVisibleList() override;

    // ---- what this pane adds ----
    // 1 near the high boundary, -1 near the low one, 0 elsewhere (local point).
    virtual SInt16 MouseInBoundaryFlags(Point where, float scale);
    // Rubber-bands a vertical line from the click; true when it moved more
    // than 2 pixels, delta the horizontal movement.
    virtual bool TrackBoundaryChanges(const SMouseDownEvent& event, SInt16& delta);
    // Pixels per data unit along X; 0 without a node or a data range.
    virtual float GetScaler();
    virtual void DrawModels(bool recompute);
    // The view's objects become the node's range markers.
    virtual void CollectRanges();
    virtual FCCNode* GetCCNode();
    virtual void SetCCNode(FCCNode* node);
    // Range markers dragged inside this pane only.
    virtual bool ItemIsAcceptable(DragReference drag, ItemReference item);
    virtual void ReceiveDragItem(DragReference drag, ItemReference item, UInt32 size, Rect& itemBounds);
    // The drop area's whole drop: every acceptable item.
    void DoDragReceive(DragRef drag) override;

protected:
    void FinishCreateSelf() override;

private:
    // The parent population's full mask; -1 until the node is attached.
    SInt32 fMask = -1;
};
