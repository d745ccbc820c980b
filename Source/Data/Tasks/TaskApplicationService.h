#pragma once
// The application object as the task manager sees it, and its service slot.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

// What the task manager needs of the application object. The application
// shell installs it; the headless default takes and drops one event per
// pass and gives time to the periodicals.
class ITaskApplication {
public:
    virtual ~ITaskApplication() = default;
    // Handles one event as the main loop does (its own DoTasks returns at
    // once while the manager is busy).
    virtual void ProcessNextEvent() = 0;
    // The idle handler: periodicals and the like.
    virtual void UseIdleTime(const EventRecord& event) = 0;
    // The framework's default handling of one restricted event of the tick.
    virtual void DispatchEvent(const EventRecord& event) = 0;
    // The application commander is on duty: refresh its menus.
    virtual bool IsOnDuty() = 0;
    virtual void UpdateMenus() = 0;
    // Named usage statistic ("Tasks finished", "Active analysis time (hrs)").
    virtual void IncrementStatistic(const char* name, double value) = 0;
    // Usage counter n (1 idle seconds, 2 queued tasks, 3 executed tasks).
    virtual void AddUsage(SInt32 counter, float value) = 0;
    // Usage counter n keeps the lowest value given (it holds 0 until the
    // first one).
    virtual void KeepLowestUsage(SInt32 /*counter*/, float /*value*/) {}
};
using TaskApplicationService = ServiceSlot<ITaskApplication>;
