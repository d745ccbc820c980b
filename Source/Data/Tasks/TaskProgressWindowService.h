#pragma once
// What the task manager asks of its progress window (the running task, the
// tasks remaining, Pause and Stop). The window itself installs its
// implementation; the headless default shows nothing.
#include "Platform/Framework/UServices.h"

#include <string>

class ITaskProgressWindow {
public:
    virtual ~ITaskProgressWindow() = default;

    // Shows the window after delaySeconds (0: at once) unless hidden first.
    virtual void ShowSoon(SInt32 delaySeconds) = 0;
    virtual void ResetAndHide() = 0;
    // The person's wish to see the window at all.
    virtual void ChangeDesiredState(bool show) = 0;
    virtual void SetPosition() = 0;
    // Switches to the determinate bar.
    virtual void ShowProgress() = 0;
    virtual void SetBarberPole(bool on) = 0;
    virtual bool IsBarberPole() = 0;
    virtual void SetBar(float fraction) = 0;
    virtual std::string GetTitle() = 0;          // Mac Roman
    virtual void SetTitle(const std::string& title) = 0;
    virtual void IncrementTaskCounter() = 0;
    virtual void DecrementTaskCounter() = 0;
    // Message 'Paus' while paused: the window resumes the queue.
    virtual void Resume() = 0;
    // Whether a mouse-down at this global point falls in the window.
    virtual bool ContainsPoint(Point globalWhere) = 0;
};
using TaskProgressWindowService = ServiceSlot<ITaskProgressWindow>;
