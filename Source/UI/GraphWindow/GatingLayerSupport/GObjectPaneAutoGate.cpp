// The automatic gate tool of the gating pane: the outline of the dense
// region under the mouse follows it, a press and vertical drag widens
// (upwards) or narrows (downwards) the region, and the release makes a
// polygon gate of the outline.
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <vector>

void GObjectPane::CreateAutoGater()
{
    if (GetPlotState() != kGraphPlotted) {
        AssertionFailed("fGraphValid == Valid", __FILE__, __LINE__);
        return;
    }
    if (fAutoGateMaker) return;
    auto* node = dynamic_cast<FPopulationNode*>(GetTwistNode());
    if (node == nullptr) return;
    fAutoGateMaker = std::make_unique<FAutoGateMaker>(node, GetGraphSpec());
}

void GObjectPane::DeleteAutoGater(bool redraw)
{
    if (!fAutoGateMaker) return;
    const bool shown = fAutoPolygon != nullptr;
    DeleteAutoPoly();
    // Drawing again takes the outline off the screen.
    if (redraw && shown) DrawWindowNow();
    fAutoGateMaker.reset();
    fLastAutoCol = -1;
    fLastAutoRow = -1;
}

void GObjectPane::DeleteAutoPoly()
{
    if (fAutoPolygon != nullptr) KillPoly(fAutoPolygon);
    fAutoPolygon = nullptr;
}

void GObjectPane::SetAutoPolygon(PolyHandle poly)
{
    DeleteAutoPoly();
    fAutoPolygon = poly;
}

void GObjectPane::DrawAutoPolygon()
{
    // The pane draws the outline over the plot and its gates.
    DrawWindowNow();
}

void GObjectPane::TrackAutoGate(Point local)
{
    if (!fAutoGateMaker) CreateAutoGater();
    if (!fAutoGateMaker) return;
    const SDimension16 size = GetFrameSize();
    SInt32 col = 0, row = 0;
    FAutoGateMaker::PaneBinOfPoint(local, size.width, size.height, col, row);
    if (col == fLastAutoCol && row == fLastAutoRow) return;
    fLastAutoCol = col;
    fLastAutoRow = row;
    SetAutoPolygon(fAutoGateMaker->HoverOutline(col, row, size.width, size.height));
    DrawAutoPolygon();
}

void GObjectPane::CreateNewAutogate(Point local)
{
    if (!fAutoGateMaker || fAutoGateMaker->EmptyRegion()) return;
    const SDimension16 size = GetFrameSize();
    fAutoGateMaker->BeginDrag();
    const SInt16 pressV = local.v;
    SInt16 lastV = pressV;
    MouseTrackingResult result = Button() ? kMouseTrackingMouseDown : kMouseTrackingMouseUp;
    while (result != kMouseTrackingMouseUp) {
        Point pt;
        UMouseTracking::TrackMouseDown(nullptr, pt, result);
        PortToLocalPoint(pt);
        if (pt.v == lastV) continue;
        lastV = pt.v;
        SetAutoPolygon(fAutoGateMaker->DragOutline(pressV, pt.v, size.width, size.height));
        DrawAutoPolygon();
    }
    PolyHandle poly = nullptr;
    const SInt32 n = fAutoGateMaker->ConvertToPolygon(poly);
    if (poly == nullptr || n < 3) {
        if (poly != nullptr) KillPoly(poly);
        return;
    }
    FAutoGateMaker::MapPolygonToPane(poly, size.width, size.height);
    std::vector<Point> points(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) {
        points[size_t(i)] = (*poly)->polyPoints[i];
        LocalToPortPoint(points[size_t(i)]);
    }
    KillPoly(poly);
    DeleteAutoPoly();
    CreateNewDrawObject(points.data(), n, SInt32(kGraphToolPolygon), SString());
}
