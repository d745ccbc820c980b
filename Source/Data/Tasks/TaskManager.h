#pragma once
// The cooperative scheduler of the main thread: the queue of tasks, run one
// at a time from the event loop in order of effective priority (priority +
// 10 x readiness weight, older first on ties), and the tick that keeps the
// program responsive during long work (DoTick), with pause and cancel.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/UProgressService.h"
#include "Platform/Framework/UServices.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <string>
#include <deque>
#include <unordered_map>
#include <vector>

class FSample;
class ITaskProgressWindow;
class SString;

// Names of the usage statistics the manager adds to.
extern const char* const kQYTasks;  // "Tasks finished"
extern const char* const kQYTime;   // "Active analysis time (hrs)"

// Orders the queue: higher effective priority first, then lower serial.
class TaskComparator {
public:
    // Negative when a goes first.
    SInt32 Compare(TaskItem* a, TaskItem* b) const;
    static SInt32 EffectivePriority(TaskItem* item);
};

// Message broadcast when a cancel is set while the manager is busy.
constexpr MessageT msg_TaskCancelled = 'TskC';

class TaskManager : public LBroadcaster {
public:
    TaskManager();
    ~TaskManager() override;
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Queue.
    void AddTask(SInt16 type, UInt32 priority, TaskExecutor* executor, TaskInput& input,
                 TaskScheduler* scheduler, UInt8 killEquivalent);
    void AddTaskToList(TaskItem* item);
    void RemoveTaskFromList(TaskItem* item, bool tellWindow);
    void DeleteTask(TaskItem* item);
    SInt32 TaskCount() const { return static_cast<SInt32>(fQueue.size()); }
    static bool TasksEquivalent(const TaskItem* a, const TaskItem* b);
    TaskItem* TaskExists(const TaskItem* item) const;
    void CancelEquivalentTasks(TaskItem* item);
    void RemoveTask(TaskScheduler* scheduler, UInt32 code);
    void DeleteAllTasks();
    void SortTasksByPriority();
    // A sample's events were loaded or purged: the queued tasks that work
    // on it change readiness weight, and are put back in order before the
    // next task is taken.
    void SampleReadinessChanged(FSample* sample);
    void SchedulerDied(TaskScheduler* scheduler);
    void ExecutorDied(TaskExecutor* executor, bool destroyed);
    bool IsObjectExecutor(const TaskExecutor* executor) const;
    bool SchedulerDiedDuringTask(const TaskScheduler* scheduler) const;
    static void InitResult(TaskOutput& output, const TaskItem* item);
    // The queued tasks in queue order (the running one excluded).
    const std::deque<TaskItem*>& QueuedTasks() const { return fQueue; }
    const TaskItem* CurrentTask() const { return fCurrentTask; }

    // Running.
    void DoTasks(bool oneOnly);
    // Called on the main thread when a run of DoTasks has emptied the queue
    // (also after a cancel): work begun ahead of the tasks is let go.
    static void AddRunEndedHook(void (*hook)());
    void DoOneTask();
    // The tick of long computations; true means stop.
    bool DoTick(float progress, UInt8 showBar, bool keepFocus);
    bool CancelRequested();
    void SetCancelled(bool cancelled);
    bool IsCancelled() const { return fCancelled != 0; }
    bool IsKilled() const { return fKilled != 0; }
    bool IsSuperseded() const { return fSuperseded != 0; }
    bool IsPaused() const { return fPaused != 0; }
    bool IsExecuting() const { return fExecuting != 0; }
    // Toggles pause; returns the new state.
    bool PauseContinue();
    SInt32 TickDepth() const { return fTickDepth; }
    // Ends the open idle stretch (the usage period's final report); returns
    // its seconds when longer than 30, else 0.
    UInt32 CloseIdleStretch();

    // Progress window (each a no-op without a window).
    void ShowProgressWindow(bool now);
    void HideProgressWindow();
    void SetProgressWindowState(bool show);
    void SetProgressWindowPosition();
    void ShowProgress();
    void SetBarberPole(bool on);
    void SetTitle(const std::string& title);
    std::string GetTitle() const;
    void IncrementTaskCounter();
    void DecrementTaskCounter();
    bool AnyActivity() const;
    ITaskProgressWindow* GetProgressWindow() const { return fProgressWindow; }
    // The window tells the manager when it goes away.
    void ClearProgressWindow() { fProgressWindow = nullptr; }

    // Scope guards reach these.
    UInt8 fEventsAllowed = 1;
    UInt8 fEventsRestricted = 0;

    UInt8 fAllowBarUpdate = 1;
    UInt8 fBusy = 0;
    SInt32 fHighPriorityCount = 0;
    SInt32 fShowDelay = 2;
    UInt8 fResortNeeded = 0;
    UInt32 fTickInterval = 30;

    static SInt16 cancelMessage;  // title index 66
    static SInt16 idlingMessage;  // title index 67

private:
    friend class TaskExecutor;
    static std::vector<void (*)()>& RunEndedHooks();
    bool UserCancelled();
    void DeleteExecutorAfterTask() { fDeleteExecutorAfterTask = 1; }

    SInt32 fTickDepth = 0;
    UInt8 fPaused = 0;
    UInt8 fExecuting = 0;
    UInt8 fCancelled = 0;
    UInt8 fKilled = 0;
    UInt8 fSuperseded = 0;
    UInt8 fSchedulerGone = 0;
    TaskItem* fCurrentTask = nullptr;
    UInt32 fLastEventTick = 0;
    // When DoTasks last searched the queue for a cancel between tasks, and
    // how many ticks it lets pass before the next search.
    UInt32 fLastCancelSearchTick = 0;
    static constexpr UInt32 kCancelSearchTicks = 3;
    bool CancelSearchDue();
    UInt32 fLastBarTick = 0;
    std::deque<TaskItem*> fQueue;
    // Queued tasks per scheduler, in the order they were queued: what
    // reports to a scheduler (its equivalent tasks, its tasks when it goes)
    // is found without walking the queue, wherever the tasks stand in it.
    std::unordered_map<const TaskScheduler*, std::vector<TaskItem*>> fQueuedPerScheduler;
    // The scheduler's queued tasks (null: none), and whether item is one.
    const std::vector<TaskItem*>* QueuedOf(const TaskScheduler* scheduler) const;
    bool IsQueuedFor(const TaskItem* item, const TaskScheduler* scheduler) const;
    // The queued tasks that match, in queue order; the walk goes from the
    // back (objects go newest first) and stops after count of them.
    template <class Pred>
    std::vector<TaskItem*> QueuedMatching(SInt32 count, Pred pred) const;
    // The queued recalculations by the samples they work on, the samples
    // whose readiness changed since the last sort, and how many queued
    // tasks name no samples (their weight may hang on any).
    std::unordered_map<const FSample*, std::vector<TaskItem*>> fQueuedPerSample;
    std::vector<FSample*> fReadinessChanged;
    // Tasks queued since the last ordering, up to a few: more are sorted in
    // with the whole queue.
    std::vector<TaskItem*> fAddedUnordered;
    static constexpr size_t kMaxInsertedInOrder = 16;
    SInt32 fQueuedUnlisted = 0;
    void ListSamples(TaskItem* item);
    void UnlistSamples(TaskItem* item);
    // Moves the tasks just added and those of fReadinessChanged to where
    // their weight puts them; a full sort when a sample changed and tasks
    // that name no samples wait.
    void ReorderChangedSamples();
    void PutInOrder();
    std::vector<TaskItem*> fPostponed;
    std::vector<TaskScheduler*> fDeadSchedulers;
    TaskComparator fComparator;
    ITaskProgressWindow* fProgressWindow = nullptr;
    UInt8 fDeleteExecutorAfterTask = 0;
    UInt8 fExecutorGone = 0;  // the running task's executor was destroyed
    UInt32 fLastTickTime = 0;
    UInt32 fTasksTotal = 0;
    UInt32 fTasksDone = 0;
    // Recalculations queued, and taken in the current run: a plate's run
    // shows which of how many it is at.
    UInt32 fRecalculationsQueued = 0;
    UInt32 fRecalculationsTaken = 0;
    UInt32 fIdleTimer = 0;
    // The queue is in priority order as of the last sort: nothing was added
    // since. Running one task at a time then needs no sort per task.
    bool fOrderKnown = false;
};

extern TaskManager* gTaskManager;
// Serial numbers of tasks; the first task after start-up has serial 1.
extern UInt32 globalTaskCt;
// Set when the program has been idle for more than 30 seconds.
extern bool gTaskIdling;
// Base of the active-time statistic (seconds).
extern UInt32 gActiveTimer;

// The progress service of nested progress reporters (SAnimationCursor) in
// terms of the task manager: the shell installs it once gTaskManager exists.
class TaskManagerProgressService : public IProgressService {
public:
    void ShowProgressWindow() override;
    void HideProgressWindow() override;
    void AdjustRunningTaskCount(int32_t delta) override;
    bool AnyTaskQueued() override;
    std::string GetTitle() override;
    void SetTitle(const std::string& title) override;
    bool DoTick(float fraction, bool moveBar, bool saveFocus) override;
};
