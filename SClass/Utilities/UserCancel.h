#pragma once
// The user's cancel: Command-period (Ctrl+. or Esc) asks whether to stop;
// on yes every registered cancel flag is set and the task manager enters its
// cancelled state, so that loops polling either end.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

// The confirmation "Are you sure you wish to cancel this operation?" with
// the buttons "Stop Calculating" (true) and "Continue". The GUI layer
// installs the dialog; headless nobody can answer, so the default stops, as
// the dialog does by itself after its time-out.
class ICancelConfirmService {
public:
    virtual ~ICancelConfirmService() = default;
    virtual bool ConfirmStopCalculating() = 0;
};
using CancelConfirmService = ServiceSlot<ICancelConfirmService>;

// The cancelled state of the application's task manager, which the user's
// cancel sets. The application installs it; headless there is no task
// manager and nothing to set.
class ITaskCancelService {
public:
    virtual ~ITaskCancelService() = default;
    virtual void CancelTasks() = 0;
};
using TaskCancelService = ServiceSlot<ITaskCancelService>;

// Registers a caller's cancel byte for its lifetime (the byte starts at 0).
class StCancelFlag {
public:
    explicit StCancelFlag(UInt8& ioFlag);
    virtual ~StCancelFlag();
    StCancelFlag(const StCancelFlag&) = delete;
    StCancelFlag& operator=(const StCancelFlag&) = delete;

private:
    UInt8* mFlag;
};

// Sets every registered cancel byte to 1.
void SetCancelFlags();

// True when the queue held the user's cancel and (when confirm) the person
// chose to stop; then the flags and the task manager are set cancelled.
bool UserCancelEvent(UInt8 confirm);
