/*
 * Keeps two outline panes, one above the other with a column bar between them, lined up in both
 * directions. FinishCreateSelf finds the parts and must run before the other methods can do their
 * work. Vertical changes go through MoveSplit or SetImageHeights, which move fSplitPosition, both
 * scroller frames and the bar's panes by matching amounts. Horizontal scrolling starts in the
 * lower pane's scroller, which tells the split view to move the upper pane and the bar and then
 * scrolls its own pane.
 */
#include "Source/UI/Workspace/WorkspaceWindow/FSplitView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

#include <algorithm>
#include <memory>

namespace {



// Frame sizes are 16 bits wide. A value such as 40000 stops at 32767 here, where a plain cast
// would wrap it to a negative height.
SInt16 SplitClamp16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

}  // namespace

// ---- the split view ----------------------------------------------------------------------------

FSplitView::FSplitView(LStream* inStream) : LView(inStream) { mClassID = class_ID; }

FSplitView::~FSplitView() = default;

// The subpanes can be looked up only once the view has been built from its stream, so this can't
// be done in the constructor. A pane with the right ID but of another class fails its cast and is
// reported like an absent one.
void FSplitView::FinishCreateSelf()
{
    LView::FinishCreateSelf();
    fTopScroller = dynamic_cast<LScroller*>(FindPaneByID('TScl'));
    if (fTopScroller == nullptr) AssertionFailed("fTopScroller", __FILE__, __LINE__);
    fBottomScroller = dynamic_cast<FSplitViewScroller*>(FindPaneByID('BScl'));
    if (fBottomScroller == nullptr) AssertionFailed("fBottomScroller", __FILE__, __LINE__);
    fColumnManager = FindPaneByID('CMgr');
    if (fColumnManager == nullptr) AssertionFailed("fColumnManager", __FILE__, __LINE__);
    fSplitController = FindPaneByID('MvSp');
    if (fSplitController == nullptr) AssertionFailed("fSplitController", __FILE__, __LINE__);
    fColResizer = FindPaneByID('Resi');
    if (fColResizer == nullptr) AssertionFailed("fColResizer", __FILE__, __LINE__);

    SDimension16 bar, top;
    fColumnManager->GetFrameSize(bar);
    fTopScroller->GetFrameSize(top);
    fBarHeight = bar.height;
    // The split position is the bottom edge of the bar, not its top. With a bar 20 high under an
    // upper pane of 180 it is 200, and the bar fills 180 to 200.
    fSplitPosition = static_cast<SInt16>(fBarHeight + top.height);
    fBottomScroller->SetMasterView(this);
    // A bar that is the column set itself takes this view as its master.
    if (auto* columns = dynamic_cast<FSplitViewCMgr*>(fColumnManager)) {
        fBar = columns;
        columns->SetMasterView(this);
    }
    SPoint32 barAt, paneAt;
    fColumnManager->GetFrameLocation(barAt);
    fBottomScroller->GetFrameLocation(paneAt);
    // The bar may begin further right or left than the panes. If it starts 16 to the right and the
    // panes are scrolled to 100, AlignBarWithPanes scrolls the bar to 116, and each heading stands
    // over its column.
    fBarShift = barAt.h - paneAt.h;
    AlignBarWithPanes(false);
}

void FSplitView::AlignBarWithPanes(bool refresh)
{
    auto* barView = dynamic_cast<LView*>(fColumnManager);
    TwistWidget* top = GetTopPane();
    if (barView == nullptr || top == nullptr) return;
    SPoint32 panes, bar;
    top->GetScrollPosition(panes);
    barView->GetScrollPosition(bar);
    // Only the horizontal position follows the panes, and the bar keeps its own vertical one.
    barView->ScrollImageTo(panes.h + fBarShift, bar.v, refresh);
}

TwistWidget* FSplitView::GetTopPane() { return dynamic_cast<TwistWidget*>(FindPaneByID('Grup')); }

TwistWidget* FSplitView::GetBottomPane() { return dynamic_cast<TwistWidget*>(FindPaneByID('Smpl')); }

// Gives both panes and the bar the same image width, so that one horizontal position is valid in
// all three. The panes keep their own image heights, and the scroll bars are set again because
// their range depends on the width.
void FSplitView::SetImageWidths(SInt32 width)
{
    TwistWidget* top = GetTopPane();
    if (top == nullptr) AssertionFailed("topView", __FILE__, __LINE__);
    TwistWidget* bottom = GetBottomPane();
    if (bottom == nullptr) AssertionFailed("bottomView", __FILE__, __LINE__);
    for (TwistWidget* pane : {top, bottom}) {
        SDimension32 image;
        pane->GetImageSize(image);
        pane->ResizeImageTo(width, image.height, true);
        if (auto* scroller = dynamic_cast<LScroller*>(pane->GetSuperView())) scroller->AdjustScrollBars();
    }
    if (auto* barView = dynamic_cast<LView*>(fColumnManager)) {
        SDimension16 frame;
        fColumnManager->GetFrameSize(frame);
        // The bar's image is exactly as high as its frame, which leaves nothing to scroll
        // vertically.
        barView->ResizeImageTo(width, frame.height, true);
    }
}

// Sets the heights of the two scroller frames, not of the images inside them. A height below 1 is
// refused and changes nothing, while a small positive one is raised to the minimum. The window
// first takes up the difference in total height, and then the split is put in place.
void FSplitView::SetImageHeights(SInt32 top, SInt32 bottom)
{
    if (top < 1 || bottom < 1) return;
    if (fTopScroller == nullptr || fBottomScroller == nullptr) return;
    const SInt32 wantTop = std::max(top, kMinPaneHeight);
    const SInt32 wantBottom = std::max(bottom, kMinPaneHeight);
    SDimension16 topFrame, bottomFrame;
    fTopScroller->GetFrameSize(topFrame);
    fBottomScroller->GetFrameSize(bottomFrame);
    const SInt32 windowDelta = wantTop + wantBottom - topFrame.height - bottomFrame.height;
    if (windowDelta != 0) {
        if (LWindow* window = GetWindow()) {
            Rect bounds;
            window->GetGlobalBounds(bounds);
            bounds.bottom = SplitClamp16(bounds.bottom + windowDelta);
            window->DoSetBounds(bounds);
        } else {
            ResizeFrameBy(0, SplitClamp16(windowDelta), false);
        }
    }
    // Resizing the window may already have changed the scrollers, so their frames are measured
    // again. If 150 and 150 should become 200 and 250, the window grows by 150. Had the lower
    // scroller taken all of it, it would now be 300, d would be 50, and the lower one would shrink
    // by 50.
    fTopScroller->GetFrameSize(topFrame);
    fBottomScroller->GetFrameSize(bottomFrame);
    const SInt32 d = wantTop - topFrame.height;
    fSplitPosition = SplitClamp16(fSplitPosition + d);
    fTopScroller->ResizeFrameBy(0, SplitClamp16(d), false);
    fBottomScroller->MoveBy(0, d, false);
    fBottomScroller->ResizeFrameBy(0, SplitClamp16(wantBottom - bottomFrame.height), false);
    MoveBarPanes(d);
    if (LWindow* window = GetWindow()) window->Refresh();
    else Refresh();
}

// Reports the frame heights, as a counterpart to SetImageHeights. A scroller that isn't there
// counts as 0.
void FSplitView::GetImageHeights(SInt32& top, SInt32& bottom)
{
    top = bottom = 0;
    SDimension16 frame;
    if (fTopScroller != nullptr) {
        fTopScroller->GetFrameSize(frame);
        top = frame.height;
    }
    if (fBottomScroller != nullptr) {
        fBottomScroller->GetFrameSize(frame);
        bottom = frame.height;
    }
}

void FSplitView::ColumnsResized()
{
    for (TwistWidget* pane : {GetTopPane(), GetBottomPane()}) {
        if (pane == nullptr) continue;
        pane->ColumnsResized();
        pane->Refresh();
    }
}

// The lower pane alone decides the minimum width, and without it there is no lower limit.
SInt32 FSplitView::GetMinColumnWidth(SInt32 column)
{
    TwistWidget* bottom = GetBottomPane();
    return bottom != nullptr ? bottom->GetMinColumnWidth(column) : 0;
}

// Lets another pane hand over its click. The local point is compared with fSplitPosition, so it
// must be in this view's coordinates.
void FSplitView::MasterClick(const SMouseDownEvent& inMouseDown) { ClickSelf(inMouseDown); }

// Nothing is redrawn here, and the callers refresh once everything has moved.
void FSplitView::MoveBarPanes(SInt32 delta)
{
    for (LPane* pane : {fColumnManager, fSplitController, fColResizer})
        if (pane != nullptr) pane->MoveBy(0, delta, false);
}

void FSplitView::MoveSplit(SInt32 delta, bool)
{
    if (fTopScroller == nullptr || fBottomScroller == nullptr) return;
    fSplitPosition = SplitClamp16(fSplitPosition + delta);
    // The upper pane gains what the lower one loses, so the total stays the same: a delta of 30
    // takes 180 and 200 to 210 and 170. The limits are kept by DragGraySplitBar, not here.
    fTopScroller->ResizeFrameBy(0, SplitClamp16(delta), false);
    fBottomScroller->MoveBy(0, delta, false);
    fBottomScroller->ResizeFrameBy(0, SplitClamp16(-delta), false);
    MoveBarPanes(delta);
    Refresh();
    // The workspace saves the heights with its columns.
    SInt32 top = 0, bottom = 0;
    GetImageHeights(top, bottom);
    // fBar is set only if the column manager is an FSplitViewCMgr. With another kind of bar the
    // heights aren't passed on.
    if (fBar != nullptr) fBar->SetSizes(top, bottom, 0);
}

void FSplitView::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    Point local = inMouseDown.whereLocal;
    // Clicks above the bar are ignored. With the split at 200 and a bar of 20, v = 180 is still
    // ignored and v = 181 starts the drag.
    if (fSplitPosition - local.v >= fBarHeight) return;
    Rect frame;
    CalcLocalFrameRect(frame);
    const SInt16 d = DragGraySplitBar(static_cast<SInt16>(frame.bottom - kMinPaneHeight),
                                      static_cast<SInt16>(frame.top + kMinPaneHeight), local);
    // A live drag has already moved the split and returns 0, so it isn't moved a second time here.
    if (d != 0) MoveSplit(d, true);
}

// A refresh alone only marks the window for drawing. UpdatePort draws at once, which a tracking
// loop needs because it holds up the normal updates.
void FSplitView::DrawWindowNow()
{
    LWindow* window = GetWindow();
    if (window == nullptr) return;
    window->Refresh();
    if (window->IsVisible()) UpdatePort();
}

SInt16 FSplitView::DragGraySplitBar(SInt16 maxV, SInt16 minV, Point startPoint)
{
    // In a view too low for two minimum panes the upper limit would fall below the lower one,
    // which std::clamp doesn't allow. Both limits are then minV.
    auto clamped = [&](Point p) { return static_cast<SInt16>(std::clamp<SInt32>(p.v, minV, std::max(minV, maxV))); };
    auto waitTick = [] { EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1); };
    // The drag's own mouse-up ends it and goes with it.
    auto takeMouseUp = [] {
        EventRecord up;
        EventPumpService::Get().FindEvent(mUpMask, up, true);
    };
    const bool live = PreferencesService::Get().UseLiveWindowDrags();
    if (live) {
        SInt16 last = clamped(startPoint);
        while (StillDown()) {
            const SInt16 v = clamped(LocalMouseOf(this));
            if (v != last) {
                // Each step moves the split by the distance since the last one, so last must be
                // updated with it or the same distance would be added again.
                MoveSplit(v - last, true);
                last = v;
                DrawWindowNow();
            }
            waitTick();
        }
        takeMouseUp();
        // The mouse may have moved between the last pass and the release, so the position is read
        // once more.
        const SInt16 v = clamped(LocalMouseOf(this));
        if (v != last) MoveSplit(v - last, true);
        return 0;
    }

    // Outline mode: an inverted frame of the bar follows the mouse; the
    // split moves once the button is up.
    Rect frame;
    CalcLocalFrameRect(frame);
    SPoint32 at;
    SDimension16 size;
    GetFrameInSuperImage(at, size);
    SPaneInfo info;
    info.superView = this;
    info.left = 0;
    info.width = static_cast<SInt16>(std::max(0, size.width - 16));
    info.top = fSplitPosition - fBarHeight;
    info.height = static_cast<SInt16>(fBarHeight + 2);
    std::unique_ptr<SDragGhost> ghost(new SDragGhost(info, true));
    const SInt16 start = startPoint.v;
    SInt16 last = clamped(startPoint);
    while (StillDown()) {
        const SInt16 v = clamped(LocalMouseOf(this));
        if (v != last) {
            ghost->MoveBy(0, v - last, true);
            last = v;
        }
        waitTick();
    }
    takeMouseUp();
    last = clamped(LocalMouseOf(this));
    // The ghost is removed before the caller moves the split, so it doesn't remain over the new
    // layout.
    ghost.reset();
    return static_cast<SInt16>(last - start);
}

// Moves the upper pane and the bar only. The lower pane is left to its own scroller, which would
// otherwise scroll it twice.
void FSplitView::ScrollHorizontalBy(SInt32 dh)
{
    TwistWidget* top = GetTopPane();
    if (top == nullptr) AssertionFailed("topView", __FILE__, __LINE__);
    top->ScrollPinnedImageBy(dh, 0, true);
    AlignBarWithPanes(true);
    DrawWindowNow();
}

void FSplitView::ScrollHorizontalTo(SInt32 h)
{
    TwistWidget* top = GetTopPane();
    if (top == nullptr) AssertionFailed("topView", __FILE__, __LINE__);
    SPoint32 position;
    top->GetScrollPosition(position);
    // The upper pane's vertical position is read first and passed back, so that a sideways scroll
    // doesn't change the visible rows.
    top->ScrollImageTo(h, position.v, true);
    AlignBarWithPanes(true);
    DrawWindowNow();
}

// ---- the samples pane's scroller ---------------------------------------------------------------

FSplitViewScroller::FSplitViewScroller(LStream* inStream) : LScrollerView(inStream) { mClassID = class_ID; }

void FSplitViewScroller::HorizScroll(SInt16 part)
{
    LView* view = GetScrollingView();
    if (view == nullptr) return;
    SPoint32 unit;
    view->GetScrollUnit(unit);
    const SInt32 u = std::max<SInt32>(1, unit.h);
    SDimension16 frame;
    view->GetFrameSize(frame);
    SInt32 n = 0;
    switch (part) {
    case kPartLeftArrow: n = -1; break;
    case kPartRightArrow: n = 1; break;
    // A page is as many whole units as fit in the frame less one pixel. A width of 205 with a unit
    // of 10 gives -204 / 10 = -20 units. In a frame narrower than a unit the division gives 0, and
    // one unit is used so that the click still scrolls.
    case kPartPageLeft: n = (1 - frame.width) / u; if (n >= 0) n = -1; break;
    case kPartPageRight: n = (frame.width - 1) / u; if (n <= 0) n = 1; break;
    default: return;
    }
    if (fMasterView != nullptr) fMasterView->ScrollHorizontalBy(static_cast<SInt16>(n * u));
    // The samples pane itself, through its bar.
    view->ScrollPinnedImageBy(n * u, 0, true);
    AdjustScrollBars();
}

void FSplitViewScroller::ListenToMessage(MessageT inMessage, void* ioParam)
{
    // A drag of the thumb brings the bar's new value, counted in scroll units. It is turned into a
    // position for the upper pane before the base class handles the message for this one: value 12
    // with a unit of 10 and a scroll origin of 0 gives 120. While mAdjusting is set the upper pane
    // isn't told.
    if (inMessage == 'HBar' && fMasterView != nullptr && ioParam != nullptr && !mAdjusting &&
        GetScrollingView() != nullptr) {
        SPoint32 unit;
        GetScrollingView()->GetScrollUnit(unit);
        const SInt32 value = *static_cast<SInt32*>(ioParam);
        fMasterView->ScrollHorizontalTo(static_cast<SInt16>(value * std::max<SInt32>(1, unit.h) - mScrollPosition.h));
    }
    LScrollerView::ListenToMessage(inMessage, ioParam);
}
