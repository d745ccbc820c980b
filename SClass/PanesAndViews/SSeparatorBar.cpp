/*
 * Lets the user drag a bar to share out space between two panes. The record list's bar only passes
 * its click to the view around it, while the pane bar does the work itself: it turns mouse
 * positions into a limited offset and gives that to MoveBar, which resizes both panes and moves
 * the bar. SetPaneSize reaches MoveBar the same way from a requested size. The pane bar does
 * nothing until both of its panes are set.
 */
#include "SClass/PanesAndViews/SSeparatorBar.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <memory>

namespace {

constexpr ResIDT kSeparatorCursorV = 6;
constexpr ResIDT kSeparatorCursorH = 7;



}  // namespace

// --- the record list's bar --------------------------------------------------------------

void SRecListSeparatorBar::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) { UCursor::SetCursorID(kSeparatorCursorV); }

void SRecListSeparatorBar::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // The view around the bar has to implement SRecListDragResizer; in any other view the click
    // has no effect.
    if (auto* window = dynamic_cast<SRecListDragResizer*>(GetSuperView())) window->DragResizer(inMouseDown);
}

// --- the pane bar -----------------------------------------------------------------------

SPaneSeparatorBar::SPaneSeparatorBar(LStream* inStream) : LSeparatorLine(inStream)
{
    // The frame's shape at creation decides the direction: taller than wide moves sideways, while
    // a wide or square one moves up and down.
    fVertical = mFrameSize.width < mFrameSize.height;
}

SPaneSeparatorBar::SPaneSeparatorBar(const SPaneInfo& inPaneInfo) : LSeparatorLine(inPaneInfo)
{
    mClassID = class_ID;
    fVertical = mFrameSize.width < mFrameSize.height;
}

void SPaneSeparatorBar::AdjustMouseSelf(Point, const EventRecord&, RgnHandle)
{
    if (fFirstPane == nullptr || fSecondPane == nullptr) return;
    UCursor::SetCursorID(fVertical ? kSeparatorCursorV : kSeparatorCursorH);
}

// Measures along the direction the bar moves: width for a vertical bar, height for a horizontal
// one. A null pane counts as 0.
SInt32 SPaneSeparatorBar::SizeOf(const LPane* inPane) const
{
    if (inPane == nullptr) return 0;
    SDimension16 size;
    inPane->GetFrameSize(size);
    return fVertical ? size.width : size.height;
}

SInt32 SPaneSeparatorBar::GetPaneSize() const { return SizeOf(fFirstPane); }

// Keeps the sum of both sizes: with panes of 200 and 300, a delta of 40 gives 240 and 260, and the
// second pane and the bar move by 40. The minimum sizes are not checked here, so callers must
// limit the delta first.
void SPaneSeparatorBar::MoveBar(SInt32 inDelta)
{
    if (inDelta == 0 || fFirstPane == nullptr || fSecondPane == nullptr) return;
    const auto d16 = static_cast<SInt16>(inDelta);
    if (fVertical) {
        fFirstPane->ResizeFrameBy(d16, 0, false);
        fSecondPane->ResizeFrameBy(static_cast<SInt16>(-inDelta), 0, false);
        fSecondPane->MoveBy(inDelta, 0, false);
        MoveBy(inDelta, 0, false);
    } else {
        fFirstPane->ResizeFrameBy(0, d16, false);
        fSecondPane->ResizeFrameBy(0, static_cast<SInt16>(-inDelta), false);
        fSecondPane->MoveBy(0, inDelta, false);
        MoveBy(0, inDelta, false);
    }
}

void SPaneSeparatorBar::SetPaneSize(SInt32 inSize)
{
    if (fFirstPane == nullptr || fSecondPane == nullptr) return;
    SInt32 first = SizeOf(fFirstPane), second = SizeOf(fSecondPane);
    SInt32 d = inSize - first;
    if (inSize < fFirstMin) d = fFirstMin - first;
    // Checked last, so the second pane's minimum wins if both can't be met. With sizes 200 and 300
    // and minimums 50 and 100, asking for 450 gives d = 250, which would leave 50; d becomes 200
    // and the panes end at 400 and 100.
    if (second - d < fSecondMin) d = second - fSecondMin;
    MoveBar(d);
}

void SPaneSeparatorBar::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (fFirstPane == nullptr || fSecondPane == nullptr) return;
    const SInt32 p0 = PositionOf(inMouseDown.whereLocal);
    // The limits are mouse positions, not sizes. Pressing at 203 with sizes 200 and 300 and
    // minimums 50 and 100 allows 53 to 403.
    const SInt32 low = p0 - (SizeOf(fFirstPane) - fFirstMin);
    const SInt32 high = p0 + (SizeOf(fSecondPane) - fSecondMin);
    // std::clamp needs its low bound to be no higher than its high one. When the panes are too
    // small for both minimums, high falls below low, and the max then pins the position to low.
    auto limited = [&](Point inLocal) { return std::clamp(PositionOf(inLocal), low, std::max(low, high)); };
    const bool live = PreferencesService::Get().UseLiveWindowDrags();
    auto waitTick = [] { EventPumpService::Get().Wait(UEventPump::CurrentLevel(), 1); };
    // The drag's own mouse-up ends it and goes with it.
    auto takeMouseUp = [] {
        EventRecord up;
        EventPumpService::Get().FindEvent(mUpMask, up, true);
    };

    if (live) {
        SInt32 last = p0;
        while (StillDown()) {
            SInt32 p = limited(LocalMouseOf(this));
            if (p != last) {
                // Each step moves by the distance since the last one, so last must be updated with
                // every MoveBar or the movement would be counted twice.
                MoveBar(p - last);
                last = p;
                if (LWindow* w = GetWindow()) {
                    w->Refresh();
                    // Draws the window now, so the panes follow the mouse during the drag.
                    if (w->IsVisible()) UpdatePort();
                }
            }
            waitTick();
        }
        takeMouseUp();
        // Where it was let go counts too.
        SInt32 p = limited(LocalMouseOf(this));
        if (p != last) MoveBar(p - last);
        return;
    }

    // Without live drags a line follows the mouse; the bar moves on release.
    SPoint32 at;
    SDimension16 size;
    GetFrameInSuperImage(at, size);
    SPaneInfo info;
    info.width = fVertical ? 2 : size.width;
    info.height = fVertical ? size.height : 2;
    info.superView = GetSuperView();
    // The line follows the mouse along one axis only and keeps the bar's own position on the
    // other.
    auto place = [&](SInt32 p) {
        return fVertical ? SPoint32{p, at.v} : SPoint32{at.h, p};
    };
    SPoint32 start = place(p0);
    info.left = start.h;
    info.top = start.v;
    // Without a superview there is no line to show, but the drag still works and the bar moves at
    // the end.
    std::unique_ptr<SDragGhost> ghost(GetSuperView() != nullptr ? new SDragGhost(info, false) : nullptr);
    SInt32 last = p0;
    while (StillDown()) {
        SInt32 p = limited(LocalMouseOf(this));
        if (p != last && ghost) {
            SPoint32 g = place(p);
            ghost->PlaceInSuperImageAt(g.h, g.v, true);
        }
        last = p;
        waitTick();
    }
    takeMouseUp();
    // Reads the mouse again after the release, so the final move uses where it was let go and not
    // the last position seen in the loop.
    last = limited(LocalMouseOf(this));
    // The line is removed before the panes change under it.
    ghost.reset();
    MoveBar(last - p0);
}
