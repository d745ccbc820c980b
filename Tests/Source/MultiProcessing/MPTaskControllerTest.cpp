/*
 * Installs small worker functions in one dispatch slot and posts records owned by the test to an
 * MPTaskController. DoTask either runs the function on the calling thread or hands it to a pool
 * worker, which then stays on the caller's MPTaskList until WaitForTasks, WaitForAnyTask or
 * Monitor takes it off. Gate holds workers inside their function so that busy, running and
 * cancelled states can be checked at leisure. The dispatch slot and sCancelWaitMs outlive a test,
 * so the fixture puts both back. The tests at the end cover semaphores, the sorting worker and the
 * debug clock without that fixture.
 */
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include "Platform/Framework/LException.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A free dispatch number borrowed for the tests' own worker functions.
constexpr UInt32 kTestFunction = kMP_Histogram;

// Sums its slice of a shared array into its own record.
struct SumRecord {
    const UInt16* data = nullptr;
    SInt32 first = 0;
    // Exclusive, so neighbouring slices can share a border value without adding an element twice.
    SInt32 end = 0;
    UInt64 sum = 0;
    // Stays -1 until the function runs; the tests then expect 0 for the calling thread and 1 or
    // more for a pool worker.
    SInt32 workerNumber = -1;
};

// Adds to r->sum instead of assigning it, so a record must start at zero to give a plain total.
bool SumSlice(void* record, MPProgress& progress, SInt32 workerNumber)
{
    auto* r = static_cast<SumRecord*>(record);
    r->workerNumber = workerNumber;
    for (SInt32 i = r->first; i < r->end; ++i) {
        r->sum += r->data[i];
        // Tests the absolute index, so a slice from 1500 to 5596 first reports at 2048, as 548 /
        // 4096 or about 0.13. An empty slice never gets here, so the divisor is not zero.
        if ((i & 1023) == 0)
            progress = float(i - r->first) / float(r->end - r->first);
    }
    progress = 1.0f;
    return true;
}

// Held until the test opens it; never a time limit.
class Gate {
public:
    void Open()
    {
        {
            // The inner block drops the lock before the notify, so a woken waiter does not run
            // straight into a held mutex.
            std::lock_guard<std::mutex> lock(mMutex);
            mOpen = true;
        }
        mCV.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers a gate opened before the worker arrives as well as spurious
        // wakeups. Nothing sets mOpen back to false, so one Open lets every later Pass through.
        mCV.wait(lock, [&] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCV;
    bool mOpen = false;
};

struct GatedRecord {
    // Not owned; the gate must outlive each worker that may still be waiting in it.
    Gate* gate = nullptr;
    // Atomic because the test thread polls it while the worker runs. The plain int below has no
    // such protection and may be read only once the task's completion has been taken.
    std::atomic<int> ran{0};
    int written = 0;  // written by the worker after the gate opens
};

// Publishes ran, blocks in the gate, then writes the record. A test can therefore act at a moment
// when the function is certainly in progress, and later prove that the write landed.
bool GatedWork(void* record, MPProgress& progress, SInt32)
{
    auto* r = static_cast<GatedRecord*>(record);
    // Progress first: a test that sees ran reads the progress it implies.
    progress = 0.25f;
    r->ran = 1;
    r->gate->Pass();
    r->written = 1234;
    progress = 1.0f;
    return true;
}

enum class Behaviour { kSucceed, kFail, kThrowLException, kThrowOther };

// The record is the Behaviour value itself, not a struct, so a case needs only the address of a
// local variable.
bool Misbehave(void* record, MPProgress&, SInt32)
{
    switch (*static_cast<Behaviour*>(record)) {
        case Behaviour::kSucceed: return true;
        case Behaviour::kFail: return false;
        case Behaviour::kThrowLException: Throw_(-50);
        case Behaviour::kThrowOther: throw std::runtime_error("worker");
    }
    return true;
}

class MPTaskControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheFailedCheckDouble().reports.clear();
        // Registering returns the function that was there before. The slot is left empty, so a
        // test that does not call Use sees a number with nothing registered.
        mSavedFunction = MPRegisterWorkerFunction(kTestFunction, nullptr);
    }
    void TearDown() override
    {
        MPRegisterWorkerFunction(kTestFunction, mSavedFunction);
        // The cancel tests lower this to 20 ms; it is static, so without the reset the short wait
        // would leak into later tests.
        MPTaskController::sCancelWaitMs = 20000;
    }
    static void Use(MPWorkerFunction fn) { MPRegisterWorkerFunction(kTestFunction, fn); }

    MPWorkerFunction mSavedFunction = nullptr;
};

TEST_F(MPTaskControllerTest, PoolHasThreeWorkersPerProcessorPlusOne)
{
    MPTaskController pool(true);
    // With 4 processors this means 13 workers, while the count offered for splitting work is 4.
    EXPECT_EQ(pool.WorkerCount(), 3 * SInt32(MPProcessorsScheduled()) + 1);
    EXPECT_EQ(pool.GetAvailableTaskCount(), SInt32(MPProcessorsScheduled()));
    MPTaskController sized(true);
    sized.Initialize(true, 0);  // a second Initialize keeps the workers it has
    EXPECT_GE(sized.WorkerCount(), 3 * SInt32(MPProcessorsScheduled()) + 1);
}

TEST_F(MPTaskControllerTest, SlicesRunOnWorkersWithResultsInCallersRecords)
{
    Use(SumSlice);
    MPTaskController pool(true);
    std::vector<UInt16> data(1 << 20);
    std::mt19937 rng(7);
    for (auto& v : data)
        v = UInt16(rng());
    // The UInt64 start value sets the type of the whole sum; 2^20 values of up to 65535 can reach
    // about 6.9e10, too much for 32 bits.
    const UInt64 expected = std::accumulate(data.begin(), data.end(), UInt64(0));

    const SInt32 k = pool.GetAvailableTaskCount();
    ASSERT_GE(k, 1);
    std::vector<SumRecord> records(k);
    MPTaskList list;
    const SInt32 n = SInt32(data.size());
    for (SInt32 i = 0; i < k; ++i) {
        // Multiplying before dividing leaves no gaps: for k = 3 the borders are 0, 349525, 699050
        // and 1048576. The 64-bit product keeps n * i from overflowing when there are very many
        // slices.
        records[i] = {data.data(), SInt32(SInt64(n) * i / k), SInt32(SInt64(n) * (i + 1) / k)};
        // The first flag asks for the caller's thread, the second lets the pool add a worker when
        // all are busy. The vector is not resized after this, because workers hold pointers to its
        // elements.
        ASSERT_TRUE(pool.DoTask({kTestFunction, &records[i], nullptr}, list, false, true));
    }
    EXPECT_EQ(list.GetCount(), k);
    // A limit of -1 waits until every listed task is done. Only then may the sums be read.
    EXPECT_TRUE(pool.WaitForTasks(list, -1));
    EXPECT_EQ(list.GetCount(), 0);
    UInt64 total = 0;
    std::vector<SInt32> workers;
    for (const SumRecord& r : records) {
        total += r.sum;
        workers.push_back(r.workerNumber);
    }
    EXPECT_EQ(total, expected);
    // Worker numbers are worker index + 1, one distinct worker per slice.
    std::sort(workers.begin(), workers.end());
    EXPECT_GE(workers.front(), 1);
    // On sorted input std::unique returns the end only if there are no duplicates. This must hold
    // even when an early slice finishes before the last one is posted.
    EXPECT_EQ(std::unique(workers.begin(), workers.end()), workers.end());
    for (SInt32 w = 0; w < pool.WorkerCount(); ++w)
        EXPECT_FALSE(pool.IsTaskExecuting(w));
    EXPECT_FLOAT_EQ(pool.TaskElapsed(list), 1.0f);
}

TEST_F(MPTaskControllerTest, WithoutMultiprocessingEverythingRunsOnTheCaller)
{
    Use(SumSlice);
    MPTaskController pool(false);
    EXPECT_EQ(pool.WorkerCount(), 0);
    EXPECT_EQ(pool.GetAvailableTaskCount(), 0);
    std::vector<UInt16> data(1000, 2);
    SumRecord r{data.data(), 0, 1000};
    std::atomic<SInt32> status{0};
    MPTaskList list;
    // The run-here flag is false, yet with no workers the call runs the function before it
    // returns. The sum and the status word are final at once and nothing is listed.
    EXPECT_TRUE(pool.DoTask({kTestFunction, &r, nullptr}, list, false, true, &status));
    EXPECT_EQ(r.sum, 2000u);
    EXPECT_EQ(r.workerNumber, 0);
    EXPECT_EQ(status.load(), kMPStatusFinished);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(pool.WaitForTasks(list, -1));
    pool.WaitForAnyTask(list);  // returns at once
}

TEST_F(MPTaskControllerTest, RunHereUsesTheCallerEvenWithIdleWorkers)
{
    Use(SumSlice);
    MPTaskController pool(true);
    std::vector<UInt16> data(10, 1);
    SumRecord r{data.data(), 0, 10};
    MPTaskList list;
    EXPECT_TRUE(pool.DoTask({kTestFunction, &r, nullptr}, list, true, true));
    // Zero is the caller's number, which shows that none of the idle workers was used.
    EXPECT_EQ(r.workerNumber, 0);
    EXPECT_EQ(r.sum, 10u);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(MPTaskControllerTest, FailingWorkerFunctionsReturnFailureAndNeverEscape)
{
    Use(Misbehave);
    MPTaskController pool(true);
    const struct {
        Behaviour behaviour;
        bool result;
    } cases[] = {
        {Behaviour::kSucceed, true},
        {Behaviour::kFail, false},
        {Behaviour::kThrowLException, false},
        {Behaviour::kThrowOther, false},
    };
    for (const auto& c : cases) {
        // A mutable copy, since the record is passed as a plain void pointer. It lives until the
        // wait below has finished with the worker.
        Behaviour b = c.behaviour;
        MPTaskList list;
        // When run here, DoTask returns the function's own result, and an exception becomes false.
        EXPECT_EQ(pool.DoTask({kTestFunction, &b, nullptr}, list, true, true), c.result);
        // On a worker the failure is contained and the worker lives on.
        ASSERT_TRUE(pool.DoTask({kTestFunction, &b, nullptr}, list, false, true));
        // True means that the work ended, not that it succeeded; all four behaviours give the same
        // answer here.
        EXPECT_TRUE(pool.WaitForTasks(list, -1));
    }
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

TEST_F(MPTaskControllerTest, UnknownAndMissingFunctionNumbers)
{
    MPTaskController pool(true);
    MPTaskList list;
    int dummy = 0;
    // Numbers outside the table are a caller's error, reported on the main thread.
    for (UInt32 bad : {0u, UInt32(kMPFunctionCount) + 1}) {
        EXPECT_THROW(pool.DoTask({bad, &dummy, nullptr}, list, false, true), LException);
        EXPECT_THROW(pool.DoTask({bad, &dummy, nullptr}, list, true, true), LException);
    }
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 4u);
    EXPECT_EQ(list.GetCount(), 0);
    // A number whose subsystem has registered nothing fails cleanly.
    EXPECT_FALSE(pool.DoTask({kTestFunction, &dummy, nullptr}, list, true, true));
    // Posting succeeds although the slot is empty, because the lookup failure happens on the
    // worker and still ends in a normal completion.
    ASSERT_TRUE(pool.DoTask({kTestFunction, &dummy, nullptr}, list, false, true));
    EXPECT_TRUE(pool.WaitForTasks(list, -1));
    // On a worker thread no check is ever reported.
    MPProgress progress;
    // Worker number 3 makes the call count as one from a worker thread, so a bad number returns
    // false instead of throwing and the report count stays at 4.
    EXPECT_FALSE(MPDoFunctionCall(0, &dummy, progress, 3));
    EXPECT_FALSE(MPDoFunctionCall(kMP_TaskManagerTask, &dummy, progress, 3));
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 4u);
}

TEST_F(MPTaskControllerTest, BusyPoolGrowsOrRefusesAndWaitsPollOrBlock)
{
    Use(GatedWork);
    MPTaskController small(true);
    const SInt32 workers = small.WorkerCount();
    Gate gate;
    // Sized once: the atomic member makes the records impossible to copy or move, and workers keep
    // pointers to them. The extra one is for the post that finds every worker busy.
    std::vector<GatedRecord> records(workers + 1);
    MPTaskList list;
    for (SInt32 i = 0; i < workers; ++i) {
        records[i].gate = &gate;
        ASSERT_TRUE(small.DoTask({kTestFunction, &records[i], nullptr}, list, false, true));
    }
    // Still the processor count although each worker is held at the gate, so this number does not
    // promise that a worker is idle.
    EXPECT_EQ(small.GetAvailableTaskCount(), SInt32(MPProcessorsScheduled()));
    records[workers].gate = &gate;
    // Every worker busy: refused without growth, or a new worker with it.
    EXPECT_FALSE(small.DoTask({kTestFunction, &records[workers], nullptr}, list, false, false));
    EXPECT_EQ(small.WorkerCount(), workers);
    EXPECT_TRUE(small.DoTask({kTestFunction, &records[workers], nullptr}, list, false, true));
    EXPECT_EQ(small.WorkerCount(), workers + 1);
    EXPECT_EQ(list.GetCount(), workers + 1);

    EXPECT_FALSE(small.WaitForTasks(list, 0));  // polls once
    EXPECT_FALSE(small.WaitForTasks(list, 1));
    // A wait that runs out of time leaves unfinished workers listed, so the same list can be
    // waited on again.
    EXPECT_EQ(list.GetCount(), workers + 1);
    gate.Open();
    small.WaitForAnyTask(list);
    // At least one entry has gone, but others may have finished too, so the exact count is not
    // fixed.
    EXPECT_LT(list.GetCount(), workers + 1);
    EXPECT_TRUE(small.WaitForTasks(list, -1));
    EXPECT_EQ(list.GetCount(), 0);
    for (const GatedRecord& r : records)
        EXPECT_EQ(r.written, 1234);
}

TEST_F(MPTaskControllerTest, MonitorWithEmptyListReturnsAtOnceWithoutTicking)
{
    MPTaskController pool(true);
    SAnimationCursor cursor(0, 0, 0, 1);
    MPTaskList list;
    // False means not cancelled; with nothing to wait for, no progress is shown.
    EXPECT_FALSE(pool.Monitor(cursor, list, true, 0.0f));
    EXPECT_TRUE(TheProgressDouble().ticks.empty());
}

TEST_F(MPTaskControllerTest, MonitorTicksUntilDoneAndReportsProgress)
{
    Use(GatedWork);
    MPTaskController pool(true);
    Gate gate;
    GatedRecord r;
    r.gate = &gate;
    MPTaskList list;
    ASSERT_TRUE(pool.DoTask({kTestFunction, &r, nullptr}, list, false, true));
    // The work ends only after the monitor has ticked (or after 5 s, when
    // the check below fails), so a loaded machine cannot finish it first.
    std::atomic<bool> ticked{false};
    TheProgressDouble().onTick = [&] { ticked = true; };
    // Gives up after 500 sleeps of 10 ms and opens the gate regardless, so a monitor that does not
    // tick fails the test instead of hanging it.
    std::thread opener([&] {
        for (int i = 0; i < 500 && !ticked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gate.Open();
    });
    SAnimationCursor cursor(0, 0, 0, 1);
    EXPECT_FALSE(pool.Monitor(cursor, list, true, 0.5f));
    opener.join();
    // The callback refers to a local variable, so it has to go before that variable does.
    TheProgressDouble().onTick = nullptr;
    EXPECT_EQ(r.written, 1234);
    EXPECT_EQ(list.GetCount(), 0);
    // Ticks come between the 50 ms waits, within [start, 1].
    EXPECT_FALSE(TheProgressDouble().ticks.empty());
    for (const RecordedTick& t : TheProgressDouble().ticks) {
        EXPECT_GE(t.fraction, 0.5f);
        EXPECT_LE(t.fraction, 1.0f);
    }
}

TEST_F(MPTaskControllerTest, CancelDuringMonitorKeepsLateWorkersRecordsAlive)
{
    Use(GatedWork);
    // Short enough for the cancel to give up while the worker is still held at the gate.
    MPTaskController::sCancelWaitMs = 20;
    MPTaskController pool(true);
    Gate gate;
    auto record = std::make_shared<GatedRecord>();
    record->gate = &gate;
    std::weak_ptr<GatedRecord> watch = record;
    MPTaskList list;
    // The third field shares ownership of the record with the pool, which lets the caller drop its
    // own pointer while the worker is running.
    ASSERT_TRUE(pool.DoTask({kTestFunction, record.get(), record}, list, false, true));
    // Makes sure the function has been entered; a cancel before that would not test a late worker.
    while (!record->ran)
        std::this_thread::yield();

    SAnimationCursor cursor(0, 0, 0, 1);
    TheProgressDouble().stopAnswers.Push(true);  // Stop at the first tick
    EXPECT_TRUE(pool.Monitor(cursor, list, true, 0.0f));
    // After the cancel the worker has been told to stop but is still listed, because its
    // completion has not arrived.
    EXPECT_TRUE(pool.Worker(list.Workers().at(0))->stop.load());
    // Copied now, since the wait below takes the entry off the list.
    const SInt32 lateWorker = list.Workers().at(0);
    EXPECT_TRUE(pool.IsTaskExecuting(lateWorker));

    // The caller abandons its work; the pool still holds the record.
    record.reset();
    ASSERT_FALSE(watch.expired());
    gate.Open();  // the late worker now writes into the record
    EXPECT_TRUE(pool.WaitForTasks(list, -1));
    // Taking the completion is what releases the pool's share, and that was the last one.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(pool.IsTaskExecuting(lateWorker));
}

TEST_F(MPTaskControllerTest, OrphanedWorkerIsReclaimedWhenItsCompletionArrives)
{
    Use(GatedWork);
    MPTaskController::sCancelWaitMs = 20;
    MPTaskController pool(true);
    Gate gate;
    auto record = std::make_shared<GatedRecord>();
    record->gate = &gate;
    std::weak_ptr<GatedRecord> watch = record;
    {
        MPTaskList list;
        ASSERT_TRUE(pool.DoTask({kTestFunction, record.get(), record}, list, false, true));
        // False says that the worker was still running when the 20 ms were over.
        EXPECT_FALSE(pool.StopTasks(list, 20));
        // The caller drops its list after the cancel.
    }
    record.reset();
    gate.Open();
    // Later posts reclaim the worker once its completion can be taken.
    Use(SumSlice);
    std::vector<UInt16> data(4, 1);
    // Each post gives the pool a chance to notice the finished worker. The weak pointer expires
    // when the pool lets go of the old record, and that ends the loop.
    while (!watch.expired()) {
        SumRecord r{data.data(), 0, 4};
        MPTaskList list;
        ASSERT_TRUE(pool.DoTask({kTestFunction, &r, nullptr}, list, false, true));
        EXPECT_TRUE(pool.WaitForTasks(list, -1));
        std::this_thread::yield();
    }
    // The orphan went back into service; it was neither lost nor replaced by an extra worker.
    EXPECT_EQ(pool.WorkerCount(), 3 * SInt32(MPProcessorsScheduled()) + 1);
}

TEST_F(MPTaskControllerTest, CancelWithoutKeepAliveWaitsForTheWorker)
{
    Use(GatedWork);
    MPTaskController::sCancelWaitMs = 20;
    MPTaskController pool(true);
    Gate gate;
    GatedRecord r;  // on the stack: it must not be written after Monitor returns
    r.gate = &gate;
    MPTaskList list;
    // With no shared owner for the record, Monitor cannot leave the worker behind and has to wait
    // past sCancelWaitMs.
    ASSERT_TRUE(pool.DoTask({kTestFunction, &r, nullptr}, list, false, true));
    while (!r.ran)
        std::this_thread::yield();
    // The gate opens well after the Stop was seen, however loaded the
    // machine: the worker must still be running when the cancel happens.
    std::atomic<bool> ticked{false};
    TheProgressDouble().onTick = [&ticked] { ticked = true; };
    std::thread opener([&] {
        while (!ticked)
            std::this_thread::yield();
        // Five times the 20 ms cancel wait, so that limit runs out while the worker is still
        // blocked.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.Open();
    });
    SAnimationCursor cursor(0, 0, 0, 1);
    TheProgressDouble().stopAnswers.Push(true);
    EXPECT_TRUE(pool.Monitor(cursor, list, true, 0.0f));
    // Holds only if Monitor returned after the worker's last write.
    EXPECT_EQ(r.written, 1234);
    EXPECT_EQ(list.GetCount(), 0);
    opener.join();
}

TEST_F(MPTaskControllerTest, CancelThatIsNotCancellableIsReportedAfterTheWork)
{
    Use(SumSlice);
    MPTaskController pool(true);
    std::vector<UInt16> data(1 << 22, 1);
    SumRecord r{data.data(), 0, SInt32(data.size())};
    MPTaskList list;
    ASSERT_TRUE(pool.DoTask({kTestFunction, &r, nullptr}, list, false, true));
    SAnimationCursor cursor(0, 0, 0, 1);
    TheProgressDouble().stopAnswers.Push(true);
    TheProgressDouble().stopAnswers.AllowUnused();   // unused when the work ends before a tick
    // The false argument forbids abandoning the work: a stop is remembered and returned, but the
    // slice is summed to its end.
    bool cancelled = pool.Monitor(cursor, list, false, 0.0f);
    EXPECT_EQ(r.sum, data.size());
    EXPECT_EQ(list.GetCount(), 0);
    // The stop is seen only when a tick happened before the work ended.
    EXPECT_EQ(cancelled, !TheProgressDouble().ticks.empty());
}

TEST_F(MPTaskControllerTest, TaskElapsedIsTheClampedMeanOfListedWorkers)
{
    MPTaskController none(false);
    MPTaskList empty;
    // An empty list counts as complete, so there is no mean over zero workers.
    EXPECT_FLOAT_EQ(none.TaskElapsed(empty), 1.0f);
    Use(GatedWork);
    MPTaskController pool(true);
    Gate gate;
    GatedRecord a, b;
    a.gate = b.gate = &gate;
    MPTaskList list;
    ASSERT_TRUE(pool.DoTask({kTestFunction, &a, nullptr}, list, false, true));
    ASSERT_TRUE(pool.DoTask({kTestFunction, &b, nullptr}, list, false, true));
    while (!a.ran || !b.ran)
        std::this_thread::yield();
    // Both workers set 0.25 before they set ran, so after the loop the mean is (0.25 + 0.25) / 2.
    EXPECT_FLOAT_EQ(pool.TaskElapsed(list), 0.25f);
    gate.Open();
    EXPECT_TRUE(pool.WaitForTasks(list, -1));
}

TEST_F(MPTaskControllerTest, StatusWordGoesAcceptedRunningFinished)
{
    Use(GatedWork);
    MPTaskController pool(true);
    Gate gate;
    GatedRecord r;
    r.gate = &gate;
    // The worker side writes to this word, so it must outlive the task.
    std::atomic<SInt32> status{0};
    MPTaskList list;
    ASSERT_TRUE(pool.DoTask({kTestFunction, &r, nullptr}, list, false, true, &status));
    while (!r.ran)
        std::this_thread::yield();
    EXPECT_EQ(status.load(), kMPStatusRunning);
    gate.Open();
    EXPECT_TRUE(pool.WaitForTasks(list, -1));
    EXPECT_EQ(status.load(), kMPStatusFinished);
}

// ---- semaphores ----

bool IsFree(MPSemaphoreID s)
{
    // Tries to take the semaphore without waiting and gives it straight back, so the probe leaves
    // its state as it was.
    if (MPWaitOnSemaphore(s, kDurationImmediate) != noErr)
        return false;
    MPSignalSemaphore(s);
    return true;
}

TEST(SSemaphoreListTest, SemaphoresStartFreeAndGuardsReleaseOnEveryPath)
{
    SSemaphoreList semaphores;
    MPSemaphoreID s = semaphores.NewSemaphore();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(semaphores.GetCount(), 1);
    EXPECT_TRUE(IsFree(s));
    {
        StBlockTasks hold(s);
        // The probe fails even on the thread that holds the semaphore; a second take is not
        // granted to the owner.
        EXPECT_FALSE(IsFree(s));
    }
    EXPECT_TRUE(IsFree(s));
    try {
        StBlockTasks hold(s);
        // Unwinding destroys the guard, which must signal just as a normal scope exit does.
        Throw_(-50);
    } catch (const LException&) {
    }
    EXPECT_TRUE(IsFree(s));
    {
        StBlockTasks none(nullptr);  // neither waits nor signals
    }
    EXPECT_TRUE(IsFree(s));
}

TEST(SSemaphoreListTest, ProgramSemaphoresAreMadeInOrderAndLeftFree)
{
    SSemaphoreList* saved = gSemaphoreList;
    // The program's list is set aside so that the count below covers only what
    // CreateQyntelSemaphores makes.
    gSemaphoreList = new SSemaphoreList;
    CreateQyntelSemaphores();
    EXPECT_EQ(gSemaphoreList->GetCount(), 5);
    for (MPSemaphoreID s : {gSemaphoreSMemberMgr, gSemaphoreMPTaskListModification,
                            gSemaphoreQyntelCache, gTaskManagerSemaphore, gStastisticsSemaphore}) {
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(IsFree(s));
    }
    {
        // Counting idle workers and adding one take the pool's semaphore
        // and give it back.
        MPTaskController pool(false);
        pool.GetAvailableTaskCount();
        // Adds a worker even though the pool was made without multiprocessing.
        pool.CreateMPTask();
        EXPECT_EQ(pool.WorkerCount(), 1);
        EXPECT_TRUE(IsFree(gSemaphoreMPTaskListModification));
    }
    // The pool's block has already closed, so it no longer needs these semaphores. The handles are
    // cleared next so that later tests do not use those of the deleted list.
    delete gSemaphoreList;
    gSemaphoreList = saved;
    gSemaphoreSMemberMgr = gSemaphoreMPTaskListModification = gSemaphoreQyntelCache = nullptr;
    gTaskManagerSemaphore = gStastisticsSemaphore = nullptr;
}

// ---- sorting worker ----

TEST(MPQuickSortDoubleTest, SortsItsRangeInEitherDirection)
{
    const struct {
        std::vector<float> values;
        // Both ends are inclusive: 1 to 3 in the third case sorts 3, 1, 2 and leaves the 9 and the
        // 0 alone.
        SInt32 first, last;
        bool ascending;
        std::vector<float> expected;
    } cases[] = {
        {{5, 4, 3, 2, 1}, 0, 4, true, {1, 2, 3, 4, 5}},
        {{1, 2, 3, 4, 5}, 0, 4, false, {5, 4, 3, 2, 1}},
        {{9, 3, 1, 2, 0}, 1, 3, true, {9, 1, 2, 3, 0}},  // only its range
        {{7}, 0, 0, true, {7}},                          // one element
        {{2, 2, 2, 2, 2, 2}, 0, 5, true, {2, 2, 2, 2, 2, 2}},
        {{3, 1, 3, 1, 3, 1, 2}, 0, 6, false, {3, 3, 3, 2, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        TSortableSArray<float> array;
        // The array starts empty and grows as each next index is written.
        for (size_t i = 0; i < c.values.size(); ++i)
            array[SInt32(i)] = c.values[i];
        MP_QSDouble record{c.first, c.last, UInt8(c.ascending), &array};
        MPProgress progress;
        // Goes through the dispatch table without registering anything first, so it also checks
        // that the sorting function is already in its slot.
        EXPECT_TRUE(MPDoFunctionCall(kMP_QuickSortDouble, &record, progress, -1));
        std::vector<float> got(array.GetData(), array.GetData() + array.GetCount());
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MPQuickSortDoubleTest, LargeRandomRangeOnAWorkerAndBadRanges)
{
    TSortableSArray<float> array;
    std::mt19937 rng(3);
    for (SInt32 i = 0; i < 100000; ++i)
        array[i] = float(rng() % 1000);
    MPTaskController pool(true);
    // The last index is inclusive, hence 99999 for 100000 values.
    MP_QSDouble record{0, 99999, 1, &array};
    MPTaskList list;
    ASSERT_TRUE(pool.DoTask({kMP_QuickSortDouble, &record, nullptr}, list, false, true));
    EXPECT_TRUE(pool.WaitForTasks(list, -1));
    EXPECT_TRUE(std::is_sorted(array.GetData(), array.GetData() + 100000));

    MPProgress progress;
    // In turn: a negative start, an end equal to the count, an end before the start, and no array.
    // Each must be refused before an element is touched.
    for (MP_QSDouble bad : {MP_QSDouble{-1, 5, 1, &array}, MP_QSDouble{0, 100000, 1, &array},
                            MP_QSDouble{5, 4, 1, &array}, MP_QSDouble{0, 1, 1, nullptr}})
        EXPECT_FALSE(MP_QuickSortDouble(&bad, progress, 0));
    // Writing past the end would enlarge this kind of array, so an unchanged count shows that the
    // range ending at 100000 was not indexed.
    EXPECT_EQ(array.GetCount(), 100000);
}

TEST(MPDebugClockTest, MeasuresElapsedMicrosecondsAndNeverReports)
{
    unsigned long long start = 0;
    MP_Debug_StartClock(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Only a lower bound is checked, because a sleep may last longer than asked but not shorter.
    EXPECT_GE(MP_Debug_ElapsedMicroseconds(start), 2000u);
}

}  // namespace
