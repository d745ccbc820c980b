#pragma once
// GCCPane: the histogram pane of the cell-cycle window. It plots the parent
// population's histogram of the node's DNA parameter, draws the fitted
// models and the per-phase statistic over it, shows the node's named ranges
// as range markers the user draws, moves, renames and deletes, and lets the
// two debris boundaries be dragged along the top band of the pane.
#include "Source/UI/Platforms/DNACellCycle/CCRangePane.h"

class FCCNode;

// The cursor over a draggable boundary.
constexpr ResIDT kCCBoundaryCursor = 1027;
// Only this top band of the pane grabs a boundary.
constexpr SInt16 kCCBoundaryBand = 32;
// How near (pixels) a click must be to a boundary to grab it.
constexpr SInt16 kCCBoundarySlop = 5;
// The default name of a new range.
constexpr char kCCRangeDefaultName[] = "CC Range";

extern template class TCCRangePane<FCCNode>;

class GCCPane : public TCCRangePane<FCCNode> {
public:
    enum { class_ID = 'CCPn' };

    explicit GCCPane(LStream* stream);

    // ---- overrides ----
    void ClickSelf(const SMouseDownEvent& event) override;
    void AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region) override;
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override;
    void MakeAxesPic() override;
    bool DrawAxisLabelsAsContext() override { return false; }
    void DrawModels(bool recompute) override;

    // ---- what this pane adds ----
    // 1 near the high boundary, -1 near the low one, 0 elsewhere (local point).
    virtual SInt16 MouseInBoundaryFlags(Point where, float scale);
    // Rubber-bands a vertical line from the click; true when it moved more
    // than 2 pixels, delta the horizontal movement.
    virtual bool TrackBoundaryChanges(const SMouseDownEvent& event, SInt16& delta);
    // Pixels per data unit along X; 0 without a node or a data range.
    virtual float GetScaler();
    virtual FCCNode* GetCCNode();
    virtual void SetCCNode(FCCNode* node);

protected:
    // "CC Range", then "CC Range-1", "CC Range-2"... whichever is free.
    const char* DefaultRangeName() const override { return kCCRangeDefaultName; }
    // Ranges, then the fits.
    void PreparePlot() override;
};
