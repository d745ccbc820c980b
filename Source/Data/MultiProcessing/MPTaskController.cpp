/*
 * Hands numbered work functions to a pool of threads and lets the dispatching side wait for them,
 * cancel them and follow their progress. Every worker has a request queue and a completion queue:
 * DoTask marks an idle worker busy, lists it for the caller and posts the function number with its
 * record, MPTaskExecutor runs the function and posts a completion. The waits consume that
 * completion and call Finished, which makes the worker idle again. Without workers, the work runs
 * on the calling thread. CreateQyntelSemaphores has to run before the guards here lock anything.
 */
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"

#include <algorithm>
#include <chrono>
#include <new>

UInt8 kDoMultiProcessing = 0;
// The time Monitor gives cancelled workers to end, here 20 seconds, before it looks at which of
// them are late.
SInt32 MPTaskController::sCancelWaitMs = 20000;
MPTaskController* gMPTaskController = nullptr;
SSemaphoreList* gSemaphoreList = nullptr;
// The semaphore IDs are null until CreateQyntelSemaphores runs, and StBlockTasks takes no lock on
// a null ID.
MPSemaphoreID gSemaphoreSMemberMgr = nullptr;
MPSemaphoreID gSemaphoreMPTaskListModification = nullptr;
MPSemaphoreID gSemaphoreQyntelCache = nullptr;
MPSemaphoreID gTaskManagerSemaphore = nullptr;
MPSemaphoreID gStastisticsSemaphore = nullptr;

namespace {

// A failed check on the main thread that must not abandon a wait: the
// workers' records have to stay consistent, so it is reported only.
void ReportOnly(const char* expression, const char* file, SInt32 line)
{
    try {
        AssertionFailed(expression, file, line);
    } catch (...) {
    }
}

}  // namespace

// ---- task list ----

bool MPTaskList::Contains(SInt32 worker) const
{
    return std::find(fWorkers.begin(), fWorkers.end(), worker) != fWorkers.end();
}

// A worker that isn't listed is no error; ReapOrphans relies on that when it passes an empty list.
void MPTaskList::Remove(SInt32 worker)
{
    auto it = std::find(fWorkers.begin(), fWorkers.end(), worker);
    if (it != fWorkers.end())
        fWorkers.erase(it);
}

// ---- controller ----

MPTaskController::MPTaskController(bool doMP) { Initialize(doMP, 0); }

MPTaskController::~MPTaskController()
{
    // Idle workers wake with an error and end; a busy one ends after its
    // item. Records stay: a late worker may still use its own.
    for (MPTaskRecord* r : fMPTasks)
        MPDeleteQueue(r->requestQueue);
    if (fTerminationQueue)
        MPDeleteQueue(fTerminationQueue);
}

void MPTaskController::Initialize(bool doMP, SInt32 n)
{
    fNTasks = static_cast<SInt32>(fMPTasks.size());
    fTerminationQueue = nullptr;
    fProcessors = static_cast<SInt32>(MPProcessorsScheduled());
    kDoMultiProcessing = doMP ? 1 : 0;
    // The queue is created only if the first two tests pass. Returning here adds no workers, and
    // with none in the pool DoTask runs each item on the caller.
    if (!doMP || !MPIsFullyInitialized() || MPCreateQueue(&fTerminationQueue) != noErr)
        return;
    if (n < 1)
        n = 3 * fProcessors + 1;
    for (SInt32 i = 0; i < n; ++i)
        CreateMPTask();
}

// Either adds a complete worker or undoes its steps and returns without a word. Callers learn the
// outcome by comparing fNTasks before and after.
void MPTaskController::CreateMPTask()
{
    StBlockTasks block(gSemaphoreMPTaskListModification);
    auto* record = new (std::nothrow) MPTaskRecord;
    if (!record)
        return;
    if (MPCreateQueue(&record->requestQueue) != noErr) {
        delete record;
        return;
    }
    if (MPCreateQueue(&record->completionQueue) != noErr) {
        MPDeleteQueue(record->requestQueue);
        delete record;
        return;
    }
    // Set before the thread exists, as it may start running at once.
    record->workerIndex = fNTasks;
    if (MPCreateTask(MPTaskExecutor, record, 0, fTerminationQueue, nullptr, nullptr, 0,
                     &record->taskID) != noErr) {
        MPDeleteQueue(record->requestQueue);
        MPDeleteQueue(record->completionQueue);
        delete record;
        return;
    }
    // The three lists grow together and share the worker's index. They hold pointers to the
    // records, so growing them doesn't move a record that a worker is using.
    fMPTasks.push_back(record);
    fExecuting.push_back(0);
    fOrphaned.push_back(0);
    ++fNTasks;
    if (fNTasks != static_cast<SInt32>(fMPTasks.size()))
        AssertionFailed("fNTasks == fMPTasks.GetCount()", __FILE__, __LINE__);
}

bool MPTaskController::IsTaskExecuting(SInt32 worker) const
{
    return worker >= 0 && worker < fNTasks && fExecuting[worker] != 0;
}

void MPTaskController::SetExecuting(SInt32 worker, bool executing)
{
    if (worker >= 0 && worker < fNTasks)
        fExecuting[worker] = executing ? 1 : 0;
}

// To be called only after the worker's completion message has been taken: until then the worker
// may still use the status pointer and the data that keepAlive holds.
void MPTaskController::Finished(SInt32 worker, MPTaskList& list)
{
    MPTaskRecord* r = fMPTasks[worker];
    fExecuting[worker] = 0;
    fOrphaned[worker] = 0;
    r->status = nullptr;
    // May free the item's data if this was the last reference.
    r->keepAlive.reset();
    list.Remove(worker);
}

void MPTaskController::ReapOrphans()
{
    // The caller that started an orphan has stopped waiting for it, so its list isn't available
    // here and an empty one stands in.
    MPTaskList none;
    for (SInt32 w = 0; w < fNTasks; ++w) {
        // Polls without waiting; a worker that is still busy stays an orphan until a later call.
        if (fOrphaned[w] && fExecuting[w] &&
            MPWaitOnQueue(fMPTasks[w]->completionQueue, nullptr, nullptr, nullptr,
                          kDurationImmediate) == noErr)
            Finished(w, none);
    }
}

// True means the item was handed to a worker, not that it succeeded; success shows only when the
// work ran on the caller, whose result is returned. False also comes back when all workers are
// busy and mayGrow is false, and then nothing was run.
bool MPTaskController::DoTask(MPTaskData item, MPTaskList& list, bool runHere, bool mayGrow,
                              std::atomic<SInt32>* status)
{
    auto runOnCaller = [&] {
        if (status)
            status->store(kMPStatusRunning);
        MPProgress progress;
        // Index -1 marks the calling thread; the work function sees it as 0.
        bool result = MPDoFunctionCall(item.function, item.record, progress, -1);
        if (status)
            status->store(kMPStatusFinished);
        return result;
    };
    // Stored before the handover, as a later store could overwrite the worker's own Running or
    // Finished.
    if (status)
        status->store(kMPStatusAccepted);
    if (runHere || fNTasks == 0)
        return runOnCaller();
    // Caught here, on the main thread, rather than on a worker.
    if (item.function < 1 || item.function > kMPFunctionCount)
        AssertionFailed("false", __FILE__, __LINE__);

    // Done before the search, so workers that ended late count as idle again and the pool needn't
    // grow.
    ReapOrphans();
    SInt32 worker = -1;
    for (SInt32 w = 0; w < fNTasks; ++w) {
        if (!fExecuting[w]) {
            worker = w;
            break;
        }
    }
    if (worker < 0) {
        if (!mayGrow)
            return false;
        SInt32 before = fNTasks;
        CreateMPTask();
        if (fNTasks == before)
            return runOnCaller();  // no thread could be made: the work still gets done
        // CreateMPTask appends, so the new worker is the last one.
        worker = fNTasks - 1;
    }

    MPTaskRecord* r = fMPTasks[worker];
    fExecuting[worker] = 1;
    list.Add(worker);
    r->workerIndex = worker;
    r->status = status;
    r->progress = 0.0f;
    // The fields must be set before the request is posted, as the worker may read them right away.
    // A stop flag left from an earlier cancel would end the new item at once.
    r->stop.store(0);
    r->keepAlive = std::move(item.keepAlive);
    // The function number travels in the pointer-sized first value of the message and is turned
    // back into a number by MPTaskExecutor.
    if (MPNotifyQueue(r->requestQueue, reinterpret_cast<void*>(uintptr_t(item.function)),
                      item.record, nullptr) != noErr) {
        Finished(worker, list);
        return runOnCaller();
    }
    return true;
}

// A negative timeout waits until the listed workers are done, in slices of 10 ms; zero only polls;
// a positive one applies to each worker in turn, so three busy workers at 50 ms may take 150 ms.
bool MPTaskController::WaitForTasks(MPTaskList& list, SInt32 timeoutMs)
{
    const Duration wait = timeoutMs >= 0 ? timeoutMs : 10;
    bool allSucceeded = true;
    bool timedOut;
    bool stillExecuting;
    do {
        timedOut = false;
        stillExecuting = false;
        // Goes over the worker indexes and not over the list itself, because Finished removes
        // entries from it.
        for (SInt32 w = 0; w < fNTasks; ++w) {
            if (!fExecuting[w] || !list.Contains(w))
                continue;
            OSStatus err = MPWaitOnQueue(fMPTasks[w]->completionQueue, nullptr, nullptr, nullptr,
                                         wait);
            if (err == noErr) {
                Finished(w, list);
            } else if (err == kMPTimeoutErr) {
                timedOut = true;
                // Stays false for the rest of the call even if the worker ends in a later round,
                // which is why the final answer comes from the second pass below.
                allSucceeded = false;
                stillExecuting = true;
            } else {
                allSucceeded = false;
                ReportOnly("false", __FILE__, __LINE__);
            }
        }
    } while (timeoutMs < 0 && timedOut && stillExecuting);

    // After a pure poll a second look would add nothing.
    if (timeoutMs == 0 || allSucceeded)
        return allSucceeded;

    // A worker may have ended while another was being waited for. This pass collects such
    // completions and returns false at the first worker that is still busy; if none is left, the
    // result is true.
    for (SInt32 w = 0; w < fNTasks; ++w) {
        if (!fExecuting[w] || !list.Contains(w))
            continue;
        OSStatus err = MPWaitOnQueue(fMPTasks[w]->completionQueue, nullptr, nullptr, nullptr,
                                     kDurationImmediate);
        if (err == noErr) {
            Finished(w, list);
        } else {
            if (err != kMPTimeoutErr)
                ReportOnly("false", __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

void MPTaskController::WaitForAnyTask(MPTaskList& list)
{
    if (list.GetCount() == 0 || fNTasks == 0)
        return;
    for (;;) {
        bool anyExecuting = false;
        bool oneFinished = false;
        for (SInt32 w = 0; w < fNTasks; ++w) {
            if (!fExecuting[w] || !list.Contains(w))
                continue;
            anyExecuting = true;
            // Waits 1 ms per worker until one completes, then only polls the rest, so others that
            // are ready are collected in the same round without delay.
            OSStatus err = MPWaitOnQueue(fMPTasks[w]->completionQueue, nullptr, nullptr, nullptr,
                                         oneFinished ? kDurationImmediate : 1);
            if (err == noErr) {
                Finished(w, list);
                oneFinished = true;
            } else if (err != kMPTimeoutErr) {
                // Not a completion: the worker's record may still be in use,
                // so it stays listed; report it and let the caller decide.
                ReportOnly("false", __FILE__, __LINE__);
                return;
            }
        }
        // The second test ends the loop when none of the listed workers is busy any more; no
        // completion would arrive then.
        if (oneFinished || !anyExecuting)
            return;
    }
}

bool MPTaskController::StopTasks(MPTaskList& list, SInt32 timeoutMs)
{
    // All flags are set before the first wait, so the workers wind down side by side. A flag only
    // asks: the work function has to check MPStopRequested to end early.
    for (SInt32 w : list.Workers())
        if (w >= 0 && w < fNTasks)
            fMPTasks[w]->stop.store(1);
    bool done = WaitForTasks(list, timeoutMs);
    if (!done) {
        // Consumed later, by a wait or when the pool looks for an idle worker.
        for (SInt32 w : list.Workers())
            if (w >= 0 && w < fNTasks && fExecuting[w])
                fOrphaned[w] = 1;
    }
    return done;
}

float MPTaskController::TaskElapsed(MPTaskList& list)
{
    if (fNTasks == 0 || list.GetCount() == 0)
        return 1.0f;
    float sum = 0.0f;
    SInt32 n = 0;
    for (SInt32 w : list.Workers()) {
        if (w < 0 || w >= fNTasks)
            continue;
        float p = fMPTasks[w]->progress;
        // Progress outside 0 to 1 is cut off, so one worker can't distort the mean: 0.5 and 1.2
        // give (0.5 + 1.0) / 2 = 0.75.
        sum += std::clamp(p, 0.0f, 1.0f);
        ++n;
    }
    return n ? sum / static_cast<float>(n) : 1.0f;
}

bool MPTaskController::Monitor(SAnimationCursor& cursor, MPTaskList& list, bool cancellable,
                               float start)
{
    // Fixed at the start, because the list shrinks as workers finish; the difference is the number
    // already done.
    const SInt32 total = list.GetCount();
    if (total == 0)
        return false;
    bool cancelled = false;
    bool first = true;
    for (;;) {
        float m = TaskElapsed(list);
        SInt32 n = list.GetCount();
        // Finished workers count as 1, the others with their mean. With total 4, 2 left at a mean
        // of 0.5 and start 0.2: (1 + 2) / 4 = 0.75, and 0.75 * 0.8 + 0.2 = 0.8.
        float fraction =
            ((static_cast<float>(n) * m + static_cast<float>(total - n)) / static_cast<float>(total)) *
                (1.0f - start) +
            start;
        // The first round skips the cursor, so work that is done by the end of the first wait
        // doesn't tick it.
        if (!first && cursor.DoTick(fraction, 1.0f / static_cast<float>(total), false))
            cancelled = true;
        first = false;
        // If the work can't be cancelled, the request is only remembered and returned once
        // everything has ended.
        if (cancelled && cancellable) {
            if (!StopTasks(list, sCancelWaitMs)) {
                // A late worker writes into its record: without a keep-alive
                // the caller's record must outlive it, so wait it out.
                for (SInt32 w : list.Workers())
                    if (w >= 0 && w < fNTasks && fExecuting[w] && !fMPTasks[w]->keepAlive) {
                        // This wait covers the whole list, so one call is enough. It also changes
                        // the list being looped over, so the loop must end right after it.
                        WaitForTasks(list, -1);
                        break;
                    }
            }
            return true;
        }
        // Besides pacing the loop, this takes finished workers off the list, which moves the
        // fraction forward.
        if (WaitForTasks(list, kMonitorStepMs))
            return cancelled;
    }
}

SInt32 MPTaskController::GetAvailableTaskCount()
{
    // With multiprocessing on, the count doesn't depend on how many workers are idle; DoTask can
    // add workers if its caller allows it.
    if (kDoMultiProcessing)
        return fProcessors;
    StBlockTasks block(gSemaphoreMPTaskListModification);
    SInt32 idle = 0;
    for (SInt32 w = 0; w < fNTasks; ++w)
        if (!fExecuting[w])
            ++idle;
    // The pool may hold more workers than processors, so the idle count is capped.
    return std::min(idle, fProcessors);
}

SInt32 MPTaskController::GetProcessorCount() { return fProcessors; }

// ---- the worker ----

namespace {
// The record of the worker running on this thread; null on other threads.
thread_local const MPTaskRecord* tMPCurrentWorker = nullptr;
}  // namespace

bool MPStopRequested()
{
    // False on a thread that isn't a pool worker, so work that DoTask runs on the caller doesn't
    // see a stop. Relaxed order is enough, as no other data is passed along with the flag.
    return tMPCurrentWorker != nullptr && tMPCurrentWorker->stop.load(std::memory_order_relaxed) != 0;
}

OSStatus MPTaskExecutor(void* workerRecord)
{
    auto* r = static_cast<MPTaskRecord*>(workerRecord);
    tMPCurrentWorker = r;
    for (;;) {
        void* function = nullptr;
        void* record = nullptr;
        // A failed wait, such as after the destructor deletes the queue, is the way out of this
        // loop.
        if (MPWaitOnQueue(r->requestQueue, &function, &record, nullptr, kDurationForever) != noErr)
            return 0;
        // Copied to a local for the stores around the call; the record's own pointer is cleared by
        // Finished.
        std::atomic<SInt32>* status = r->status;
        if (status)
            status->store(kMPStatusRunning);
        // The result is dropped, so a work function has to report failure through its own record.
        MPDoFunctionCall(static_cast<UInt32>(reinterpret_cast<uintptr_t>(function)), record,
                         r->progress, r->workerIndex);
        if (status)
            status->store(kMPStatusFinished);
        // Must come last: once it is taken, the dispatching side may release the item's data and
        // reuse the worker.
        MPNotifyQueue(r->completionQueue, nullptr, nullptr, nullptr);
    }
}

// ---- dispatch ----

namespace {

std::atomic<MPWorkerFunction>* FunctionTable()
{
    // Built once on first use, which the language makes thread-safe, and not deleted, so a worker
    // still running at exit can look up functions. Slot 0 is unused because numbers start at 1.
    static std::atomic<MPWorkerFunction>* sTable = [] {
        auto* t = new std::atomic<MPWorkerFunction>[kMPFunctionCount + 1];
        for (UInt32 i = 0; i <= kMPFunctionCount; ++i)
            t[i].store(nullptr);
        t[kMP_TaskManagerTask].store(MP_TaskManagerTask);
        t[kMP_QuickSortDouble].store(MP_QuickSortDouble);
        t[kMP_tSNE_ComputeEdgeForces].store(MP_tSNE_ComputeEdgeForces);
        t[kMP_tSNE_ComputeNonEdgeForces].store(MP_tSNE_ComputeNonEdgeForces);
        t[kMP_tSNE_ComputeAffinities].store(MP_tSNE_ComputeAffinities);
        t[kMP_tSNE_BuildTree].store(MP_tSNE_BuildTree);
        t[kMP_Compensate].store(MP_Compensate);
        t[kMP_ComputeBuildTable].store(MP_ComputeBuildTable);
        return t;
    }();
    return sTable;
}

}  // namespace

MPWorkerFunction MPRegisterWorkerFunction(UInt32 function, MPWorkerFunction fn)
{
    if (function < 1 || function > kMPFunctionCount)
        return nullptr;
    // Gives back the earlier function, so a caller can put it back later. The exchange is atomic,
    // so workers looking up the slot see either the old or the new one.
    return FunctionTable()[function].exchange(fn);
}

MPWorkerFunction MPRegisteredWorkerFunction(UInt32 function)
{
    if (function < 1 || function > kMPFunctionCount)
        return nullptr;
    return FunctionTable()[function].load();
}

bool MPDoFunctionCall(UInt32 function, void* record, MPProgress& progress, SInt32 workerIndex)
{
    if (function < 1 || function > kMPFunctionCount) {
        // Only the calling thread may report; a worker just fails.
        if (workerIndex < 0)
            AssertionFailed("false", __FILE__, __LINE__);
        return false;
    }
    // Read once into a local, so a registration on another thread can't change the function
    // between the test and the call.
    MPWorkerFunction fn = FunctionTable()[function].load();
    if (!fn)
        return false;  // its subsystem provides none (yet)
    try {
        // Work functions get 0 for the calling thread and 1 upward for workers: worker 0 is passed
        // as 1.
        return fn(record, progress, workerIndex + 1);
    } catch (...) {
        // An exception leaving the thread function would end the program; caught here it becomes a
        // failure, and the worker still posts its completion.
        return false;
    }
}

// ---- debug clock ----

void MP_Debug_StartClock(unsigned long long& start)
{
    start = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

unsigned long long MP_Debug_ElapsedMicroseconds(unsigned long long start)
{
    unsigned long long now;
    MP_Debug_StartClock(now);
    // Whole microseconds, rounded down: 2999 ns gives 2.
    return (now - start) / 1000;
}

void MP_Debug_Clear() {}

bool MP_Debug_Report(SString&) { return false; }

// ---- semaphores ----

SSemaphoreList::~SSemaphoreList()
{
    // The list owns the semaphores; the global variables only hold copies of their IDs, which are
    // no longer valid after this.
    for (MPSemaphoreID s : fSemaphores)
        MPDeleteSemaphore(s);
}

MPSemaphoreID SSemaphoreList::NewSemaphore()
{
    MPSemaphoreID id = nullptr;
    // A maximum of 1 with a start value of 1 makes a lock that one holder can take at a time and
    // that begins free.
    if (MPCreateSemaphore(1, 1, &id) != noErr)
        return nullptr;
    fSemaphores.push_back(id);
    MPSignalSemaphore(id);  // already free: no effect
    return id;
}

// Waits without limit and doesn't know its owner: a thread that guards the same semaphore twice
// blocks itself. Code holding the task list semaphore must therefore not call CreateMPTask or
// GetAvailableTaskCount.
StBlockTasks::StBlockTasks(MPSemaphoreID semaphore)
{
    // Held only when the wait succeeded, so the destructor never signals a
    // semaphore this guard does not hold.
    if (semaphore && MPWaitOnSemaphore(semaphore, kDurationForever) == noErr)
        fSemaphore = semaphore;
}

StBlockTasks::~StBlockTasks()
{
    if (fSemaphore)
        MPSignalSemaphore(fSemaphore);
}

void CreateQyntelSemaphores()
{
    if (!gSemaphoreList)
        gSemaphoreList = new SSemaphoreList;
    // Each call makes a new set. Earlier semaphores stay in the list until it is deleted, so a
    // guard that still holds one can signal it.
    gSemaphoreSMemberMgr = gSemaphoreList->NewSemaphore();
    gSemaphoreMPTaskListModification = gSemaphoreList->NewSemaphore();
    gSemaphoreQyntelCache = gSemaphoreList->NewSemaphore();
    gTaskManagerSemaphore = gSemaphoreList->NewSemaphore();
    gStastisticsSemaphore = gSemaphoreList->NewSemaphore();
}
