/*
 * Keeps a registry of the live task executors and passes requests from executors and schedulers to
 * gTaskManager. An executor enters the registry with a fresh serial when it is made and leaves
 * when it is destroyed. TaskExecutorRef and the task-input helpers store address and serial
 * together and look both up again before they hand out a pointer, so a dead executor reads as
 * null.
 */
#include "Source/Tasks/TaskUtilities.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/HighLevelAppObjects/FErrMgr.h"
#include "Source/Tasks/TaskManager.h"

#include <cstring>
#include <unordered_map>

namespace {

// Live executors by address, with the serial each got when it was made.
std::unordered_map<const TaskExecutor*, UInt64>& LiveExecutors()
{
    // Never deleted, so executors destroyed during static teardown can still erase themselves.
    static auto* sLive = new std::unordered_map<const TaskExecutor*, UInt64>;
    return *sLive;
}

UInt64 sNextLiveSerial = 0;

// The address alone is not enough: if an executor with serial 5 dies and one with serial 9 lands
// at its address, the stored 5 no longer matches.
struct StoredRef {
    TaskExecutor* object;
    UInt64 serial;
};

}  // namespace

// Counting starts at 1, which leaves serial 0 to null references.
TaskExecutor::TaskExecutor() : fLiveSerial(++sNextLiveSerial)
{
    LiveExecutors()[this] = fLiveSerial;
}

TaskExecutor::~TaskExecutor()
{
    // Leaves the registry first, so references already read as null while the manager handles the
    // death.
    LiveExecutors().erase(this);
    if (gTaskManager)
        gTaskManager->ExecutorDied(this, true);
}

void TaskExecutor::DeleteExec()
{
    SetBeingDeleted();
    // A running executor must not be deleted under its own task, so the manager is asked to do it
    // afterwards.
    if (IsExecuting())
        gTaskManager->DeleteExecutorAfterTask();
    else
        delete this;
}

void TaskExecutor::ExecuteTask(TaskInput&, TaskOutput&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

SInt32 TaskExecutor::SampleLoaded(TaskInput&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

void TaskExecutor::ExecutorSamples(TaskInput&, TSArray<FSample*>&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

void TaskExecutor::RequestCancel()
{
    if (gTaskManager)
        gTaskManager->ExecutorDied(this, false);
}

bool TaskExecutor::IsExecuting() const
{
    return gTaskManager && gTaskManager->IsObjectExecutor(this);
}

TaskScheduler::~TaskScheduler()
{
    if (gTaskManager)
        gTaskManager->SchedulerDied(this);
}

void TaskScheduler::NewTask(SInt16 type, UInt32 priority, TaskExecutor* executor,
                            TaskInput& input, TaskScheduler* scheduler, UInt8 killEquivalent)
{
    if (!gTaskManager)
        AssertionFailed("gTaskManager", __FILE__, __LINE__);
    if (scheduler == kThisScheduler)
        scheduler = this;
    gTaskManager->AddTask(type, priority, executor, input, scheduler, killEquivalent);
}

TaskExecutorRef::TaskExecutorRef(TaskExecutor* executor)
    : fObject(executor), fSerial(executor ? executor->LiveSerial() : 0)
{
}

TaskExecutor* TaskExecutorRef::Get() const
{
    if (!fObject)
        return nullptr;
    auto it = LiveExecutors().find(fObject);
    return it != LiveExecutors().end() && it->second == fSerial ? fObject : nullptr;
}

void SetTaskInputObject(TaskInput& input, TaskExecutor* executor)
{
    StoredRef ref{executor, executor ? executor->LiveSerial() : 0};
    Handle h = NewHandle(sizeof(ref));
    ThrowIfMemFail_(h);
    std::memcpy(*h, &ref, sizeof(ref));
    // The old handle goes only once the new one is filled; a failed allocation throws with
    // input.data unchanged.
    if (input.data)
        DisposeHandle(input.data);
    input.data = h;
}

TaskExecutor* GetTaskInputObject(const TaskInput& input)
{
    if (!input.data || GetHandleSize(input.data) != Size(sizeof(StoredRef)))
        return nullptr;
    StoredRef ref;
    std::memcpy(&ref, *input.data, sizeof(ref));
    if (!ref.object)
        return nullptr;
    auto it = LiveExecutors().find(ref.object);
    return it != LiveExecutors().end() && it->second == ref.serial ? ref.object : nullptr;
}
