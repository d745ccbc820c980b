// The drawing view's cursor: what the pointer would do if pressed here.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/PowerPlant/UCursor.h"
#include "SClass/ObjectDrawing/ObDraw.h"

namespace {

// The program's cursors of the line and polygon tools.
constexpr ResIDT kObViewLineToolCursor = 1202;
constexpr ResIDT kObViewPolygonToolCursor = 1201;

ResIDT ObViewToolCursor(UInt32 tool)
{
    switch (tool) {
    case 'Trct':
    case 'TTbl':
    case 'StTb': return crossCursor;
    case 'Ttxt': return iBeamCursor;
    case 'Tlin': return kObViewLineToolCursor;
    case 'Tpol': return kObViewPolygonToolCursor;
    default: return kArrowCursorID;  // the arrow tool, and the normal cursor of any other
    }
}

}  // namespace

void ObDrawView::AdjustMouseSelf(Point portPt, const EventRecord&, RgnHandle)
{
    Point local = portPt;
    PortToLocalPoint(local);
    const Point p = LocalToModel(local);
    if (NSelected() == 1)
        if (ObDraw* hit = fSelection.FirstHit(p)) {
            hit->AdjustCursorSelf(p);
            return;
        }
    UCursor::SetCursorID(ObViewToolCursor(fTool));
}
