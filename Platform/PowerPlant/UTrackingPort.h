#pragma once
// The drawing port of a pane's mouse-tracking loop. Its coordinates are the
// port coordinates of the pane's window, so the polled (global) mouse turns
// into port points as the loops expect, and what a loop draws (its
// exclusive-or outlines) goes to an overlay over the window instead of the
// window's own pixels. A loop that takes its last figure off again leaves
// the overlay blank. While the scope lasts the overlay is shown over the
// window's content (its blank see-through); it goes when the scope closes.
// Current for its scope; without a window it changes nothing.
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacTypes.h"

#include <memory>

class LPane;

class StTrackingPort {
public:
    explicit StTrackingPort(LPane* pane);
    ~StTrackingPort();
    StTrackingPort(const StTrackingPort&) = delete;
    StTrackingPort& operator=(const StTrackingPort&) = delete;

    // Overlay pixels drawn on now (0 without a window).
    SInt32 InkCount() const;
    // The count of the last overlay when its scope closed.
    static SInt32 LastInkCount();

private:
    class Overlay;
    std::unique_ptr<Overlay> fOverlay;
};

// The answer of DragGrayRgn when the mouse was let go outside its slop
// rectangle: the drag changes nothing.
constexpr SInt32 kDragGrayRgnOutside = SInt32(0x80008000u);

// Drags a grey outline of rgn (port coordinates of the current port) with
// the mouse from start until the button is let go; the outline is pinned to
// limit and drawn in exclusive-or, and taken off at the end. Answers the
// distance moved (vertical in the high word, horizontal in the low), or
// kDragGrayRgnOutside when the mouse ended outside slop (limit when null).
// axis: 0 both directions, 1 horizontal only, 2 vertical only.
SInt32 DragGrayRgn(RgnHandle rgn, Point start, const Rect* limit, const Rect* slop, SInt16 axis);
