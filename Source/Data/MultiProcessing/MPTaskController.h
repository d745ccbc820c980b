#pragma once
// The worker pool: numbered worker functions run over slices of work on a
// fixed set of worker threads (3 per processor + 1, growing when all are
// busy). Callers on the main thread post one item per slice with DoTask and
// block in WaitForTasks, WaitForAnyTask or Monitor. Also the binary
// semaphores that guard what the workers share.
#include "Platform/Multiprocessing/Multiprocessing.h"
#include "Platform/Toolbox/MacTypes.h"

#include <atomic>
#include <memory>
#include <vector>

class SAnimationCursor;

// A worker's fraction done (0 to 1), written by the worker and read by the
// main thread while it runs.
class MPProgress {
public:
    MPProgress(float v = 0.0f) : fValue(v) {}
    MPProgress& operator=(float v)
    {
        fValue.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator float() const { return fValue.load(std::memory_order_relaxed); }

private:
    std::atomic<float> fValue;
};

// Worker function: computes its slice from and into the caller's work
// record and answers success. workerNumber is the worker index + 1 on a
// worker and 0 on the calling thread. It never throws, never shows UI and
// never allocates through the memory manager.
typedef bool (*MPWorkerFunction)(void* workRecord, MPProgress& progress, SInt32 workerNumber);

// One work item. The record belongs to the caller and must stay valid until
// the item's completion has been consumed by a wait; keepAlive (optional)
// is held by the pool until then, so a caller that gives up after a cancel
// may let go of its own reference safely.
struct MPTaskData {
    UInt32 function = 0;  // 1 to kMPFunctionCount
    void* record = nullptr;
    std::shared_ptr<void> keepAlive;
};

// The workers (by index) to which one caller has posted items; the waits
// remove finished workers.
class MPTaskList {
public:
    SInt32 GetCount() const { return static_cast<SInt32>(fWorkers.size()); }
    bool Contains(SInt32 worker) const;
    void Add(SInt32 worker) { fWorkers.push_back(worker); }
    void Remove(SInt32 worker);
    const std::vector<SInt32>& Workers() const { return fWorkers; }

private:
    std::vector<SInt32> fWorkers;
};

// Status word values of DoTask.
enum : SInt32 { kMPStatusAccepted = 1, kMPStatusRunning = 2, kMPStatusFinished = 3 };

// One worker; allocated when the worker is created and never freed, since
// its thread may outlive every wait.
struct MPTaskRecord {
    MPTaskID taskID = nullptr;
    MPQueueID requestQueue = nullptr;
    MPQueueID completionQueue = nullptr;
    std::atomic<UInt8> stop{0};
    MPProgress progress;
    SInt32 workerIndex = 0;
    std::atomic<SInt32>* status = nullptr;
    std::shared_ptr<void> keepAlive;  // touched on the main thread only
};

class MPTaskController {
public:
    explicit MPTaskController(bool doMP);
    // Asks the idle workers to end; busy ones end after their item.
    ~MPTaskController();
    MPTaskController(const MPTaskController&) = delete;
    MPTaskController& operator=(const MPTaskController&) = delete;

    // n < 1: 3 x processors + 1 workers.
    void Initialize(bool doMP, SInt32 n);
    void CreateMPTask();

    // Posts item to the lowest idle worker (growing the pool when all are
    // busy and mayGrow), or runs it here when runHere or there are no
    // workers; then the function's result is returned. status, when given,
    // goes 1, 2, 3 and must live as long as the record.
    bool DoTask(MPTaskData item, MPTaskList& list, bool runHere, bool mayGrow,
                std::atomic<SInt32>* status = nullptr);
    // True when no listed worker still runs. timeoutMs < 0 waits until all
    // have finished; 0 polls once.
    bool WaitForTasks(MPTaskList& list, SInt32 timeoutMs);
    // Returns once at least one listed worker has finished.
    void WaitForAnyTask(MPTaskList& list);
    bool StopTasks(MPTaskList& list, SInt32 timeoutMs);
    // Mean progress of the listed workers; 1 when none.
    float TaskElapsed(MPTaskList& list);
    // Waits for the listed workers while ticking the cursor every 50 ms;
    // true when the person cancelled.
    bool Monitor(SAnimationCursor& cursor, MPTaskList& list, bool cancellable, float start);

    SInt32 GetAvailableTaskCount();
    SInt32 GetProcessorCount();
    bool IsTaskExecuting(SInt32 worker) const;
    void SetExecuting(SInt32 worker, bool executing);
    void RemoveExcessTasks() {}
    SInt32 WorkerCount() const { return fNTasks; }
    const MPTaskRecord* Worker(SInt32 worker) const { return fMPTasks.at(worker); }

    // Time of one Monitor wait step, and of the bounded wait after a cancel
    // (20 s; tests shorten it).
    static constexpr SInt32 kMonitorStepMs = 50;
    static SInt32 sCancelWaitMs;

private:
    // Consumes a completion: clears the flag, drops the keep-alive.
    void Finished(SInt32 worker, MPTaskList& list);
    // Consumes the completions of workers left running after a cancel.
    void ReapOrphans();

    SInt32 fNTasks = 0;
    // The processors this process may run on, as Initialize found them:
    // asked for on every read and task, the system call cost the main
    // thread a share of a plate's load.
    SInt32 fProcessors = 1;
    std::vector<UInt8> fExecuting;
    std::vector<UInt8> fOrphaned;  // still running after a cancel's wait ran out
    std::vector<MPTaskRecord*> fMPTasks;
    MPQueueID fTerminationQueue = nullptr;
};

// The worker thread.
OSStatus MPTaskExecutor(void* workerRecord);
// On a worker: whether its current item was asked to stop (StopTasks after a
// cancel); long items poll it. Always false on other threads.
bool MPStopRequested();

// Runs worker function number function with (record, progress,
// workerIndex + 1). Unknown numbers and functions whose subsystem has not
// registered one answer false; on the calling thread (workerIndex -1) an
// unknown number is also reported as a failed check.
bool MPDoFunctionCall(UInt32 function, void* record, MPProgress& progress, SInt32 workerIndex);

// Dispatch numbers.
enum : UInt32 {
    kMP_Compensate = 1,
    kMP_ProcessData = 2,
    kMP_ComputeRegionGate = 3,
    kMP_Histogram = 4,
    kMP_2DHistogram = 5,
    kMP_ComputeRectangleGate = 6,
    kMP_ComputeHistogramGate = 7,
    kMP_ComputeTreeGate = 8,
    kMP_ComputeBackgroundGate = 9,
    kMP_ComputeSingleBackgroundGate = 10,
    kMP_ComputeBooleanGate = 11,
    kMP_ComputeBuildTable = 12,
    kMP_TaskManagerTask = 13,
    kMP_ComputeGateMasks = 14,
    kMP_ComputeDownSampleGateDist = 15,
    kMP_ComputeDownSampleGateSPADEPass1 = 16,
    kMP_ComputeDownSampleGateSPADEPass2 = 17,
    kMP_tSNE_ComputeEdgeForces = 18,
    kMP_tSNE_ComputeNonEdgeForces = 19,
    kMP_QuickSortDouble = 20,
    kMP_tSNE_ComputeAffinities = 21,
    kMP_tSNE_BuildTree = 22,
    kMP_ComputeSampleGates = 23,
    kMPFunctionCount = 23,
};

// Each subsystem registers the worker functions it provides (at start-up,
// before any work is posted); returns the previous one.
MPWorkerFunction MPRegisterWorkerFunction(UInt32 function, MPWorkerFunction fn);
MPWorkerFunction MPRegisteredWorkerFunction(UInt32 function);

// Debug clock; the report is never shown.
void MP_Debug_StartClock(unsigned long long& start);
unsigned long long MP_Debug_ElapsedMicroseconds(unsigned long long start);
void MP_Debug_Clear();
bool MP_Debug_Report(class SString& report);

// Binary semaphores of the program.
class SSemaphoreList {
public:
    SSemaphoreList() = default;
    ~SSemaphoreList();
    SSemaphoreList(const SSemaphoreList&) = delete;
    SSemaphoreList& operator=(const SSemaphoreList&) = delete;
    // A free binary semaphore, or null when it cannot be made.
    MPSemaphoreID NewSemaphore();
    SInt32 GetCount() const { return static_cast<SInt32>(fSemaphores.size()); }

private:
    std::vector<MPSemaphoreID> fSemaphores;
};

// Holds a semaphore for its scope; a null id neither waits nor signals.
class StBlockTasks {
public:
    explicit StBlockTasks(MPSemaphoreID semaphore);
    ~StBlockTasks();
    StBlockTasks(const StBlockTasks&) = delete;
    StBlockTasks& operator=(const StBlockTasks&) = delete;

private:
    MPSemaphoreID fSemaphore = nullptr;
};

// Makes the program's semaphores on gSemaphoreList, in this order.
void CreateQyntelSemaphores();

extern UInt8 kDoMultiProcessing;
extern MPTaskController* gMPTaskController;
extern SSemaphoreList* gSemaphoreList;
extern MPSemaphoreID gSemaphoreSMemberMgr;
extern MPSemaphoreID gSemaphoreMPTaskListModification;
extern MPSemaphoreID gSemaphoreQyntelCache;
extern MPSemaphoreID gTaskManagerSemaphore;
extern MPSemaphoreID gStastisticsSemaphore;

// Waits for every worker of the list when it goes out of scope, also when an
// exception leaves: no worker may still write through a record that is gone.
class StWaitForTasks {
public:
    explicit StWaitForTasks(MPTaskList& list) : fList(list) {}
    ~StWaitForTasks()
    {
        if (gMPTaskController != nullptr && fList.GetCount() > 0)
            gMPTaskController->WaitForTasks(fList, -1);
    }
    StWaitForTasks(const StWaitForTasks&) = delete;
    StWaitForTasks& operator=(const StWaitForTasks&) = delete;

private:
    MPTaskList& fList;
};

// Posts function once per record to the pool (runHere: the controller may
// run it on this thread) and waits until every record is done.
template <class Record>
void MPPostRecordsAndWait(UInt32 function, std::vector<Record>& records, bool runHere = false)
{
    MPTaskList list;
    StWaitForTasks wait(list);
    for (Record& record : records) {
        MPTaskData item;
        item.function = function;
        item.record = &record;
        gMPTaskController->DoTask(item, list, runHere, true);
    }
    gMPTaskController->WaitForTasks(list, -1);
}
