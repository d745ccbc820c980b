/*
 * Draws the axes picture around a graph pane and works out where the pane lies inside this view.
 * FinishCreateSelf must find the pane 'Ctnt' first, since drawing and the rectangles depend on it.
 */
#include "Source/GraphWindow/GraphingPanes/GGraphEnclosure.h"

#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/GraphWindow/GraphingPanes/GGraphPane.h"

GGraphEnclosure::GGraphEnclosure(LStream* stream) : LView(stream) {}

void GGraphEnclosure::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    fContentPane = dynamic_cast<GGraphPane*>(FindPaneByID('Ctnt'));
    // Also reached when 'Ctnt' exists but is no graph pane.
    if (fContentPane == nullptr) AssertionFailed("fContentPane", __FILE__, __LINE__);
    fGraphWindow = fContentPane->GetWindow();
    SetAxisLabels();
}

void GGraphEnclosure::DrawSelf() { DrawAxes(); }

void GGraphEnclosure::DrawAxes()
{
    if (fContentPane == nullptr) AssertionFailed("fContentPane", __FILE__, __LINE__);
    Pic* axes = fContentPane->GetAxesPic();
    // The earlier picture fills in while there is no current one.
    if (axes == nullptr) axes = fContentPane->GetInvalAxesPic();
    if (axes == nullptr) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    axes->Draw(&frame);
}

Rect GGraphEnclosure::GetContentRect()
{
    Rect r = {0, 0, 0, 0};
    if (fContentPane == nullptr) return r;
    SPoint32 paneAt, ownAt;
    SDimension16 size;
    fContentPane->GetFrameLocation(paneAt);
    fContentPane->LPane::GetFrameSize(size);
    GetFrameLocation(ownAt);
    // Subtracting the two origins gives local coordinates: a pane at 140 in an enclosure at 100,
    // 256 wide, spans 40 to 296.
    r.left = SInt16(paneAt.h - ownAt.h);
    r.top = SInt16(paneAt.v - ownAt.v);
    r.right = SInt16(r.left + size.width);
    r.bottom = SInt16(r.top + size.height);
    return r;
}

void GGraphEnclosure::GetRects(Rect& plot, Rect& frame)
{
    plot = GetContentRect();
    CalcLocalFrameRect(frame);
}
