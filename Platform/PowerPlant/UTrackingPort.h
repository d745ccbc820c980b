#pragma once
// The drawing port of a pane's mouse-tracking loop. Its coordinates are the
// port coordinates of the pane's window, so the polled (global) mouse turns
// into port points as the loops expect, and what a loop draws (its
// exclusive-or outlines) goes to an overlay over the window instead of the
// window's own pixels. A loop that takes its last figure off again leaves
// the overlay blank. Current for its scope; without a window it changes
// nothing.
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
