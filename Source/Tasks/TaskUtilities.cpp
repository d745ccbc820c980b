#include "Source/Tasks/TaskUtilities.h"

#include "Source/HighLevelAppObjects/FErrMgr.h"
#include "Source/Tasks/TaskManager.h"

TaskExecutor::~TaskExecutor()
{
    if (gTaskManager)
        gTaskManager->ExecutorDied(this, true);
}

void TaskExecutor::DeleteExec()
{
    SetBeingDeleted();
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
