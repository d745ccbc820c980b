#pragma once
// The progress window of long computations on the main thread, with its
// Stop button and the user's cancel. Nested progress reporters
// (SAnimationCursor) drive it; the GUI layer installs the Qt window, tests a
// double, and the headless default shows nothing and never cancels.
#include "Platform/Framework/UServices.h"

#include <string>

class IProgressService {
public:
    virtual ~IProgressService() = default;

    // The outermost reporter starts: show the window after the usual delay.
    virtual void ShowProgressWindow() = 0;
    // The outermost reporter ended: hide the window unless other work runs.
    virtual void HideProgressWindow() = 0;
    // Count of running tasks shown by the window (delta +1 or -1).
    virtual void AdjustRunningTaskCount(int32_t delta) = 0;
    // Whether tasks wait in the queue (their count already shows then, so a
    // reporter does not add itself).
    virtual bool AnyTaskQueued() { return false; }

    // The window's title (Mac Roman).
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& title) = 0;

    // Moves the bar to fraction (0 to 1) when moveBar is set and fraction is
    // not negative, runs the cancel check and a restricted event pass, and
    // answers true when the work is to stop.
    virtual bool DoTick(float fraction, bool moveBar, bool saveFocus) = 0;
};
using ProgressService = ServiceSlot<IProgressService>;
