/*
 * Draws the cell-cycle fits over the histogram, builds the axes picture and lets the user drag the
 * low and high boundaries. The base pane's plot task calls PreparePlot, which collects the ranges
 * and then computes the models; DrawModels draws from the node's stored results unless told to
 * recompute. Boundaries live on the node in units of the X parameter, and GetScaler gives the
 * pixels per unit that the mouse code converts with. A click near a boundary is tracked as a
 * rubber band, written to the node and reported to the window; other clicks go to the base pane.
 */
#include "Source/UI/Platforms/DNACellCycle/GCCPane.h"

#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/UI/Platforms/DNACellCycle/CCRangePaneImpl.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspaceUndo.h"

#include <cmath>
#include <cstdlib>

namespace {

// The boundary flag: a 7 x 8 pennant from the line's top.
constexpr SInt16 kCCFlagWidth = 7;
constexpr SInt16 kCCFlagHalfHeight = 4;
// Drags of this many pixels or fewer change nothing.
constexpr SInt16 kCCBoundaryDeadZone = 2;

}  // namespace

// Creates the template's members for FCCNode here, so sources that include only CCRangePane.h can
// link to them.
template class TCCRangePane<FCCNode>;

GCCPane::GCCPane(LStream* stream) : TCCRangePane<FCCNode>(stream) {}

// ---- attaching ---------------------------------------------------------------------------

void GCCPane::SetCCNode(FCCNode* node) { SetRangeNode(node); }

FCCNode* GCCPane::GetCCNode() { return GetRangeNode(); }

// ---- ranges as drawing objects ----------------------------------------------------------------

ObDraw* GCCPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name)
{
    return GObjectPane::CreateNewDrawObject(points, n, type, name);
}

// ---- plotting ----------------------------------------------------------------------------------

void GCCPane::PreparePlot()
{
    TCCRangePane<FCCNode>::PreparePlot();
    // The ranges are collected first. An exception from the fit ends in ExecuteTask's catch and
    // shows the error graph.
    if (FCCNode* node = GetCCNode()) node->CalcModels();
}

void GCCPane::DrawModels(bool recompute)
{
    Rect plot, frame;
    GetPlotRects(plot, frame);
    FCCNode* node = GetCCNode();
    if (node == nullptr) {
        AssertionFailed("ccNode", __FILE__, __LINE__);
        return;
    }
    const UInt32 flags = node->GetFeatureFlags();
    // With neither components nor sum to draw, the boundary flags are left out as well and nothing
    // is recomputed.
    if ((flags & (kCCDrawComponents | kCCDrawSum)) == 0) return;
    if (recompute) node->CalcModels();
    // Fetched after the models are computed, so it reflects the new fit.
    CCModelsInfo* info = node->GetModelsInfo();
    const SInt16 width = SInt16(plot.right - plot.left), height = SInt16(plot.bottom - plot.top);

    if ((flags & kCCFilterDebris) != 0) {
        float low = 0, high = 0;
        node->GetBoundary(low, high);
        GParameter* x = node->GetXParameter(true);
        // Falls back to 1 when there is no parameter or no range, which keeps the division below
        // from dividing by zero.
        const float range = x != nullptr && x->GetDataRange(false) > 0 ? float(x->GetDataRange(false)) : 1.0f;
        auto mark = [&](float boundary, SInt16 flagDirection) {
            // A boundary of 0 counts as not set and gets no flag.
            if (boundary == 0) return;
            // A plot 256 wide over a range of 1024 puts a boundary of 200 at pixel 50.
            const SInt16 h = SInt16(float(width) * boundary / range);
            sPicGraph.MoveTo(h, height);
            sPicGraph.LineTo(h, 0);
            sPicGraph.Line(SInt16(flagDirection * kCCFlagWidth), kCCFlagHalfHeight);
            sPicGraph.Line(SInt16(-flagDirection * kCCFlagWidth), kCCFlagHalfHeight);
        };
        mark(low, 1);
        mark(high, -1);
    }
    // Tested only now, so the boundary flags show even while there is no valid fit.
    if (info == nullptr || info->nModels == 0 || !info->valid || info->histogram == nullptr) return;
    float yLow = 0, yHigh = 0;
    GetYAxisLimits(yLow, yHigh);
    const SDimension16 size = GetFrameSize();
    bool anyValid = false;
    for (SInt32 i = 0; i < info->nModels && i < kCCMaxModels; ++i) {
        CCModel* model = info->models[i];
        if (model == nullptr) continue;
        model->Draw(size, 0.0f, float(info->nBuckets), yLow, yHigh, info->histogram, (flags & kCCDrawComponents) != 0,
                    (flags & kCCDrawSum) != 0, (flags & kCCFillModels) != 0);
        anyValid = anyValid || model->IsValid();
    }
    // One valid model is enough for the statistic to be drawn.
    if ((flags & kCCOverlayStats) == 0 || !anyValid || node->GetStat().IsEmpty()) return;

    // The node labels the alternate axis from its points and draws them on it.
    StColorPenState pen;
    node->DrawPhaseStatistic(size, &g2PopModelColor);
}

void GCCPane::MakeAxesPic()
{
    if (GetTwistNode() == nullptr) return;
    GraphSpec* spec = GetGraphSpec();
    spec->SetFlags(spec->GetFlags() | kGraphFlagHideXLabel);
    Rect plot, frame;
    GetPlotRects(plot, frame);
    FMultiPlot plotter(spec->GetPrefsSource());
    delete fAxesPic;
    // Both pointers are cleared at once, because the return for a missing node below would
    // otherwise leave them pointing at deleted pictures.
    fAxesPic = nullptr;
    delete fInvalAxesPic;
    fInvalAxesPic = nullptr;
    FCCNode* node = GetCCNode();
    if (node == nullptr) {
        AssertionFailed("ccNode", __FILE__, __LINE__);
        return;
    }
    const bool overlay = node->OverlayLineGraph();
    if (overlay) {
        double minimum = 0, maximum = 0;
        SString label;
        node->GetAltYInfo(minimum, maximum, label);
        // The alternate axis must be known to the plotter before DrawAxes draws it.
        plotter.SetAlternateYAxis(minimum, maximum, label);
    }
    fAxesPic = plotter.DrawAxes(node, spec, plot, frame, true, true, overlay, nullptr);
}

// ---- boundaries ----------------------------------------------------------------------------------

float GCCPane::GetScaler()
{
    FCCNode* node = GetCCNode();
    if (node == nullptr) return 0.0f;
    GParameter* x = node->GetXParameter(false);
    const UInt32 range = x != nullptr ? x->GetDataRange(false) : 0;
    // 0 stands for no scale, and MouseInBoundaryFlags then finds no boundary. A plot 256 wide over
    // a range of 1024 gives 0.25 pixels per unit.
    if (range == 0) return 0.0f;
    Rect plot, frame;
    GetPlotRects(plot, frame);
    return float(plot.right - plot.left) / float(range);
}

SInt16 GCCPane::MouseInBoundaryFlags(Point where, float scale)
{
    FCCNode* node = GetCCNode();
    // Without a scale there is no boundary to grab.
    if (node == nullptr || scale <= 0 || where.v >= kCCBoundaryBand) return 0;
    float low = 0, high = 0;
    node->GetBoundary(low, high);
    // Boundaries become pixels from the pane's left edge: 200 at a scale of 0.25 is 50. One at 0
    // has no flag but can still be grabbed at that edge.
    const SInt32 xHigh = SInt32(scale * high), xLow = SInt32(scale * low);
    SInt16 which = 0;
    // 1 means the high boundary, -1 the low one, 0 neither. High is tested first, so it wins where
    // the two lie together.
    if (std::abs(where.h - xHigh) <= kCCBoundarySlop)
        which = 1;
    else if (std::abs(where.h - xLow) <= kCCBoundarySlop)
        which = -1;
    if (which != 0) UCursor::Set(kCCBoundaryCursor);
    return which;
}

void GCCPane::AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region)
{
    Point local = portPt;
    PortToLocalPoint(local);
    // The test has already set the boundary cursor; calling the base here could replace it.
    if (MouseInBoundaryFlags(local, GetScaler()) != 0) return;
    GObjectPane::AdjustMouseSelf(portPt, event, region);
}

void GCCPane::ClickSelf(const SMouseDownEvent& event)
{
    const float scale = GetScaler();
    const SInt16 which = MouseInBoundaryFlags(event.whereLocal, scale);
    if (which == 0) {
        GObjectPane::ClickSelf(event);
        return;
    }
    StPreventAutoSave noAutoSave;
    SwitchTarget(this);
    SInt16 delta = 0;
    // A drag within the dead zone returns false, and the node's boundaries stay untouched.
    if (!TrackBoundaryChanges(event, delta)) return;
    FCCNode* node = GetCCNode();
    if (node == nullptr) return;
    float low = 0, high = 0;
    // Both values are read because they are set together, though only the grabbed one moves. At a
    // scale of 0.25 a drag of 25 pixels adds 100 units. The scale cannot be 0 here, since no
    // boundary would have been found.
    node->GetBoundary(low, high);
    (which == 1 ? high : low) += float(delta) / scale;
    node->SetBoundary(low, high);
    // The window hears of the change after the node holds the new boundaries.
    if (auto* window = dynamic_cast<GCCWindow*>(GetWindow())) window->ModelChanged();
}

bool GCCPane::TrackBoundaryChanges(const SMouseDownEvent& event, SInt16& delta)
{
    Rect frame;
    CalcPortFrameRect(frame);
    // The click is local to the pane, so the frame's left edge is added to compare it with the
    // tracked mouse in port coordinates.
    const SInt16 start = SInt16(frame.left + event.whereLocal.h);
    // The rubber band is drawn over the window, in its port coordinates.
    StTrackingPort port(this);
    TrackingFeedback();
    StClipRgnState clip;
    ClipRect(&frame);
    Pattern grey;
    GetQDGlobalsGray(&grey);
    // In XOR mode a second drawing of the same line erases it, so each call of line(last) that
    // shows the band needs one that removes it.
    PenMode(patXor);
    PenPat(&grey);
    PenSize(2, 2);
    auto line = [&](SInt16 h) {
        MoveTo(h, frame.bottom);
        LineTo(h, frame.top);
    };
    SInt16 last = start;
    line(last);
    MouseTrackingResult result = kMouseTrackingMouseDown;
    while (result != kMouseTrackingMouseUp) {
        Point mouse;
        UMouseTracking::TrackMouseDown(nullptr, mouse, result);
        // Pinned to the frame, so the band and the resulting delta stay within the pane.
        const Point pinned = PinRectPoint(&frame, mouse);
        // Redrawn only on a horizontal move: the old line is erased before last changes, then the
        // new one is drawn.
        if (pinned.h != last) {
            line(last);
            last = pinned.h;
            line(last);
        }
        TrackingFeedback();
    }
    // Erases the band where it last stood, before the pen is reset and XOR mode is lost.
    line(last);
    PenNormal();
    delta = SInt16(last - start);
    // The sign gives the direction. Moves from -2 to 2 pixels are refused, and 3 is the first that
    // counts.
    return std::abs(delta) > kCCBoundaryDeadZone;
}
