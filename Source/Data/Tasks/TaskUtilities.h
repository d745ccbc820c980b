#pragma once
// Tasks: work that must not run inside an event handler, or that may be
// postponed, superseded or cancelled. An object runs tasks by deriving from
// TaskExecutor and hears their outcome by deriving from TaskScheduler; the
// task manager queues them and runs them on the main thread.
#include "Platform/Toolbox/MacTypes.h"

#include <string>
#include <vector>

class FSample;
template <class T> class TSArray;

// What a task computes from. From the moment the task is queued the queued
// task owns data and disposes of it with the task; an executor that keeps
// the handle sets the field of the input it received to null.
struct TaskInput {
    UInt32 code = 0;       // what to do; also the key of equivalence
    Handle data = nullptr;
};

// Result codes of TaskOutput::result. Other values pass through unchanged
// between an executor and its scheduler.
enum : SInt32 {
    kTaskDone = 0,
    kTaskFailed = 1,      // ExecuteTask ended by an exception
    kTaskRetryLater = 2,  // parked, queued again when the run ends, not reported
    kTaskCancelled = 3,   // the run was cancelled, or the task killed or superseded
};

// Readiness weights of TaskExecutor::SampleLoaded.
enum : SInt32 {
    kTaskNeedsNoEvents = 300,
    kTaskEventsInMemory = 200,
    kTaskEventsInDiskCache = 100,
    kTaskEventsNotLoaded = 0,
};

// What the scheduler is told.
struct TaskOutput {
    UInt32 code = 0;
    SInt32 result = kTaskDone;
    Handle data = nullptr;  // left by the executor; the scheduler then owns it
};

// Priorities above this block quitting and the closing of workspace windows.
constexpr UInt32 kTaskBlockingPriority = 1000;

class TaskExecutor;
class TaskScheduler;

// One queued task, owned by the task manager.
struct TaskItem {
    UInt32 serial = 0;
    std::string title;  // Mac Roman, shown while the task runs
    UInt32 priority = 0;
    TaskExecutor* executor = nullptr;
    TaskInput input;
    TaskScheduler* scheduler = nullptr;
    // Kept by the manager: the effective priority it was ordered by, and the
    // samples its executor named when it was queued (listed: it weighs by
    // them alone).
    SInt32 sortKey = 0;
    bool listed = false;
    std::vector<FSample*> samples;
};

// Mixin of every object that runs tasks.
class TaskExecutor {
public:
    TaskExecutor();
    TaskExecutor(const TaskExecutor&) : TaskExecutor() {}
    TaskExecutor& operator=(const TaskExecutor&) { return *this; }
    // Removes the executor's queued tasks. Destroying an executor while its
    // own task runs is a programming error; use DeleteExec.
    virtual ~TaskExecutor();

    // Deletes the executor now, or right after its running task returns.
    virtual void DeleteExec();
    virtual void ExecuteTask(TaskInput& input, TaskOutput& output);
    // The readiness weight of the task (kTaskNeedsNoEvents ... ).
    virtual SInt32 SampleLoaded(TaskInput& input);
    virtual void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples);
    // True when the readiness weight hangs on no more than the samples
    // ExecutorSamples names: the manager weighs the task again only when one
    // of them is loaded or purged.
    virtual bool WeighsByItsSamples() { return false; }
    // Stops the running task of this executor and removes its queued tasks;
    // the executor stays alive.
    virtual void RequestCancel();

    bool IsExecuting() const;
    bool IsBeingDeleted() const { return fBeingDeleted != 0; }
    void SetBeingDeleted() { fBeingDeleted = 1; }
    SInt32 QueuedTaskCount() const { return fQueuedTaskCount; }

    // Whether an executor with this identity still lives (see TaskExecutorRef).
    UInt64 LiveSerial() const { return fLiveSerial; }

private:
    friend class TaskManager;
    UInt8 fBeingDeleted = 0;
    SInt32 fQueuedTaskCount = 0;
    UInt64 fLiveSerial = 0;
};

// A checked reference to an executor, for task inputs that name an object
// (deletions, closes, auto-save): it answers null once that executor is
// gone, even when another object now lives at the same address.
class TaskExecutorRef {
public:
    TaskExecutorRef() = default;
    explicit TaskExecutorRef(TaskExecutor* executor);
    TaskExecutor* Get() const;

private:
    TaskExecutor* fObject = nullptr;
    UInt64 fSerial = 0;
};

// Puts the reference into the input's data (a new handle, which the queued
// task owns), and reads it back; a missing or malformed handle gives null.
void SetTaskInputObject(TaskInput& input, TaskExecutor* executor);
TaskExecutor* GetTaskInputObject(const TaskInput& input);

// Mixin of every object that queues tasks.
class TaskScheduler {
public:
    TaskScheduler() = default;
    TaskScheduler(const TaskScheduler&) = default;
    TaskScheduler& operator=(const TaskScheduler&) = default;
    // Removes the scheduler's queued tasks and kills its running one, which
    // is then not reported.
    virtual ~TaskScheduler();

    // Told the outcome of one of its tasks, on the main thread.
    virtual void TaskFinished(TaskOutput& output) = 0;

    // Queues a task (it runs later from the main loop). scheduler may be
    // kThisScheduler for this object, or null for nobody.
    void NewTask(SInt16 type, UInt32 priority, TaskExecutor* executor, TaskInput& input,
                 TaskScheduler* scheduler, UInt8 killEquivalent);
};

// The scheduler argument that stands for the object NewTask is called on.
inline TaskScheduler* const kThisScheduler = reinterpret_cast<TaskScheduler*>(~uintptr_t(0));
