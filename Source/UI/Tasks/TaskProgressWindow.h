#pragma once
// The small window in which the task manager shows what the program is
// doing: the running task's title, the bar (determinate or the barber pole),
// the tasks still queued, the memory in use, Pause/Continue and Stop. It is
// shown only after a delay, so that short runs do not flash it, hidden two
// seconds after the work has ended, and never takes the keyboard focus.
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Data/Tasks/TaskProgressWindowService.h"

#include <string>

class LApplication;
class LCaption;
class LProgressBar;
class LStdButton;
class SString;

class TaskProgressWindow : public LWindow,
                           public LListener,
                           public LPeriodical,
                           public ITaskProgressWindow {
public:
    enum { class_ID = 'TskP' };
    enum { kLayoutID = 901 };
    static constexpr UInt32 kMaximumTickRefresh = 10;  // ticks between forced drawings

    explicit TaskProgressWindow(LStream* inStream);
    ~TaskProgressWindow() override;  // the task manager forgets the window

    // Places the window by the preference QY_DefaultTaskWindowPosition.
    void SetPosition() override;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;
    Boolean AllowBeTarget() override { return false; }
    void ResetAndHide() override;
    // fraction > 0 moves the bar (0..1000); 0 leaves it where it is.
    void SetBar(float fraction) override;
    void SetTasksRemaining(SInt32 inTasks);
    // Mac Roman; ignored while nested reporters forbid new cursors.
    void SetTitle(const std::string& inTitle) override;
    void SetTitle(const SString& inTitle);
    std::string GetTitle() override;
    void GetTitle(SString& outTitle) const;
    void SetBarberPole(bool inOn) override;
    void ShowProgress() override;
    bool IsBarberPole() override { return mBarberPole; }
    void IncrementTaskCounter() override { ChangeTasksRemaining(1); }
    void DecrementTaskCounter() override { ChangeTasksRemaining(-1); }
    void ShowNow();
    void ShowSoon(SInt32 inSeconds) override;
    void HideSoon();
    void ChangeDesiredState(bool inShow) override;
    void SpendTime(const EventRecord& inMacEvent) override;
    void SetHideTime(UInt32 inSeconds) { mHideTime = inSeconds; }
    void ChangeTasksRemaining(SInt32 inDelta);
    void CheckButtons();
    void SetPauseMessage(bool inPaused);
    // Draws at once when more than kMaximumTickRefresh ticks have passed
    // since the last drawing (computations keep the loop busy).
    void ForceRefresh();
    void AttemptClose() override;

    // The task manager resumed the queue (Stop while paused).
    void Resume() override { SetPauseMessage(false); }
    bool ContainsPoint(Point inGlobalWhere) override;

    SInt32 GetTasksRemaining() const { return mTasksRemaining; }
    bool IsDesiredVisible() const { return mDesiredVisible; }
    bool IsChangePending() const { return mChangePending; }

protected:
    void FinishCreateSelf() override;

private:
    static UInt32 NowSeconds();
    static bool HiddenByPreference();

    bool mDesiredVisible = false;
    bool mChangePending = false;
    bool mBarberPole = false;
    SInt32 mTasksRemaining = 0;
    UInt32 mRequestTime = 0;
    UInt32 mLastDrawTick = 0;
    std::string mMemoryShown;  // the memory caption's text last written
    bool mPauseTextShown = false;
    LProgressBar* fBar = nullptr;
    LCaption* mTaskCount = nullptr;
    LCaption* fTaskTitle = nullptr;
    LCaption* fBlockFree = nullptr;
    LStdButton* mPauseButton = nullptr;
    LStdButton* mStopButton = nullptr;
    std::string mTitle;  // Mac Roman, at most 255 bytes
    UInt32 mShowDelay = 0;
    UInt32 mHideTime = 2;
};

// Text of the task count: n up to 9999, else thousands and "K".
std::string TaskCountText(SInt32 inTasks);
// Text of the memory in use: below 1,000,000 bytes kilobytes and " Kb",
// else megabytes and " Mb".
std::string MemoryInUseText(UInt64 inBytes);

// Builds the window from its layout and installs it as the task manager's
// progress window (a task manager made afterwards uses it); not shown.
TaskProgressWindow* CreateTaskProgressWindow(LApplication* inApp);
