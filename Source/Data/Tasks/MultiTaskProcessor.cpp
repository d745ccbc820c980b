#include "Source/Data/Tasks/MultiTaskProcessor.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Tasks/TaskManager.h"

#include <map>

namespace {

// Live jobs and their serials: what a Ref is checked against.
std::map<const MultiTaskProcessor*, UInt64>& LiveCountingJobs()
{
    static auto* live = new std::map<const MultiTaskProcessor*, UInt64>;
    return *live;
}

UInt64 gLastCountingJobSerial = 0;

}  // namespace

MultiTaskProcessor::MultiTaskProcessor() : fSerial(++gLastCountingJobSerial)
{
    LiveCountingJobs()[this] = fSerial;
    StartIdling();
}

MultiTaskProcessor::~MultiTaskProcessor()
{
    LiveCountingJobs().erase(this);
    WithdrawTasks();
}

void MultiTaskProcessor::WithdrawTasks()
{
    if (gTaskManager != nullptr)
        for (UInt32 code : fTaskCodes) gTaskManager->RemoveTask(this, code);
    fTaskCodes.clear();
    fQueuedHere = 0;
    fPending = 0;
}

MultiTaskProcessor::Ref::Ref(MultiTaskProcessor* job) : fJob(job), fSerial(job != nullptr ? job->fSerial : 0) {}

MultiTaskProcessor* MultiTaskProcessor::Ref::Get() const
{
    const auto& live = LiveCountingJobs();
    const auto it = live.find(fJob);
    return it != live.end() && it->second == fSerial ? fJob : nullptr;
}

void MultiTaskProcessor::AddTask(SInt16 titleIndex, UInt32 priority, TaskExecutor* executor, TaskInput& input)
{
    if (fFailed || fEnded) {
        if (input.data != nullptr) DisposeHandle(input.data);
        input.data = nullptr;
        return;
    }
    fTaskCodes.insert(input.code);
    ++fQueuedHere;
    IncrementTasks();
    NewTask(titleIndex, priority, executor, input, this, false);
}

void MultiTaskProcessor::IncrementTasks()
{
    ++fPending;
    ++fTotal;
    UpdateTaskCount();
}

void MultiTaskProcessor::DecrementTasks(UInt8 cancelled)
{
    if (fEnded) return;
    // A stopped job makes no output, whatever its drawers report later.
    if (cancelled != 0 || fFailed) {
        fFailed = true;
        KillProcessor(true);
        return;
    }
    // A part that reports twice must not make the count negative.
    if (fPending > 0) --fPending;
    UpdateTaskCount();
    EndIfDone();
}

void MultiTaskProcessor::EndIfDone()
{
    if (!fEnded && !fFailed && fPending == 0 && ReadyToEnd()) End(false);
}

void MultiTaskProcessor::TaskFinished(TaskOutput& output)
{
    // A result handle is the scheduler's once it is told.
    if (output.data != nullptr) {
        DisposeHandle(output.data);
        output.data = nullptr;
    }
    if (fEnded) return;
    if (fQueuedHere > 0) --fQueuedHere;
    if (output.result != kTaskDone) fFailed = true;
    if (fFailed)
        KillProcessor(true);
    else
        DecrementTasks(0);
}

void MultiTaskProcessor::KillProcessor(bool end)
{
    if (gTaskManager != nullptr) gTaskManager->SchedulerDied(this);
    fTaskCodes.clear();
    fQueuedHere = 0;
    if (end) End(true);
}

void MultiTaskProcessor::End(bool cancelled)
{
    if (fEnded) return;
    fEnded = true;
    fEndedCancelled = cancelled;
    AllTasksFinished(cancelled);
}

void MultiTaskProcessor::SpendTime(const EventRecord&)
{
    if (fEnded) {
        // The idle walk allows a periodical to go while it runs.
        DeleteJob();
        return;
    }
    if (fFailed) {
        End(true);
        return;
    }
    if (gTaskManager == nullptr || gTaskManager->IsExecuting() || gTaskManager->CurrentTask() != nullptr) return;
    // Drawers that counted themselves in run tasks of their own, which the
    // job cannot see: only its own tasks, or none ever, are checked.
    if (fQueuedHere == 0 && (fTotal > 0 || !GivesUpWithoutTasks())) return;
    for (const TaskItem* item : gTaskManager->QueuedTasks())
        if (item->scheduler == this) return;
    fFailed = true;
    End(true);
}
