/*
 * Drives a real TaskManager against scripted executors and schedulers, with doubles standing in
 * for the event pump, the application, the progress window and the cancel question. A test queues
 * work through Sched::Queue, which reaches the manager through NewTask, then calls DoTasks or
 * DoOneTask. The manager weighs the queued tasks, runs an executor's body and hands the outcome to
 * the scheduler's TaskFinished. Both ends write to gLog, so one list shows how runs and reports
 * interleave. A manager must exist before anything is queued, and the fixture makes a fresh one
 * with the clock and the log reset for each test.
 */
#include "Source/Data/Tasks/TaskManager.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Tests/Support/DataServiceDoubles.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What happened, in order: "run X", "heard X=r", "deleted".
std::vector<std::string> gLog;

// Spells a four-character code with its high byte first, so 0x4C4F5720 gives "LOW " with the
// trailing space kept. Expected strings in the tests must carry that space too.
std::string Code(UInt32 c)
{
    std::string s;
    // The shift is signed because the loop ends when it reaches -8; an unsigned one would wrap
    // round and never fall below zero.
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((c >> shift) & 0xFF);
    return s;
}

// An executor whose work, weight and samples are set from outside by the test. The body may be
// left empty, in which case the task just leaves its result as the manager prepared it.
struct Exec : TaskExecutor {
    explicit Exec(SInt32 w = kTaskNeedsNoEvents) : weight(w) {}
    // The flag lives in the test, so a deletion can still be seen when the object itself may no
    // longer be looked at.
    ~Exec() override
    {
        if (deletedFlag)
            *deletedFlag = true;
    }
    void ExecuteTask(TaskInput& in, TaskOutput& out) override
    {
        // Counted before the body is called, so a body sees runs == 1 during its first run. The
        // retry and replacement tests branch on that to act once and not again.
        ++runs;
        gLog.push_back("run " + Code(in.code));
        if (body)
            body(in, out);
    }
    // Looked up afresh at each question, and weightOf wins over weight. A test can therefore
    // change the number between two questions and the next sort sees the new one.
    SInt32 SampleLoaded(TaskInput&) override { return weightOf != nullptr ? *weightOf : weight; }
    bool WeighsByItsSamples() override { return listsSamples; }
    void ExecutorSamples(TaskInput&, TSArray<FSample*>& out) override
    {
        // Emptied first so that nothing the caller left in the list is taken for a sample of this
        // task.
        out.Clear();
        for (FSample* s : samples) out.InsertItem(out.GetCount(), s);
    }

    // Counts ten times over when the queue is ordered: priority 5000 with weight 300 stands at
    // 8000.
    SInt32 weight;
    const SInt32* weightOf = nullptr;  // a sample's readiness, when it follows one
    bool listsSamples = false;
    std::vector<FSample*> samples;
    int runs = 0;
    // Borrowed from the test, so it must outlive the executor; null means nobody wants to know.
    bool* deletedFlag = nullptr;
    std::function<void(TaskInput&, TaskOutput&)> body;
};

// A scheduler that remembers each report in the order it came. Tests compare heard with the runs
// counter of the executors to tell "ran" from "was told".
struct Sched : TaskScheduler {
    void TaskFinished(TaskOutput& out) override
    {
        // The copy is made before the handle is disposed of, so an entry in heard may still hold
        // the old handle value. Read only the code and the result from it.
        heard.push_back(out);
        gLog.push_back("heard " + Code(out.code) + "=" + std::to_string(out.result));
        if (out.data)
            DisposeHandle(out.data);
    }
    // Queues with task type 57, a plain task that is not counted as a recalculation. Passing a
    // null scheduler makes a task that reports to nobody; a nonzero kill asks for an equivalent
    // task to be replaced.
    void Queue(TaskExecutor* e, UInt32 code, UInt32 priority = 5000, UInt8 kill = 0,
               TaskScheduler* to = kThisScheduler)
    {
        TaskInput in{code, nullptr};
        NewTask(57, priority, e, in, to, kill);
    }
    std::vector<TaskOutput> heard;
};

// Collects the messages the manager broadcasts, so a test can check both that one came and that no
// other kind did.
struct CancelListener : LListener {
    void ListenToMessage(MessageT message, void*) override { messages.push_back(message); }
    std::vector<MessageT> messages;
};

class TaskManagerTest : public ::testing::Test {
protected:
    // The log and the doubles are shared by the whole program, so what an earlier test left there
    // has to go first. The clock is fixed at 1000 and moves when a test advances it, which makes
    // the tick interval exact.
    void SetUp() override
    {
        TheFailedCheckDouble().reports.clear();
        Pump().FixTicks(1000);
        gLog.clear();
        manager = new TaskManager;
    }
    // Deleting null does nothing, so a test that destroys the manager itself must set the pointer
    // to null or it would be deleted twice here.
    void TearDown() override
    {
        delete manager;
    }
    static HeadlessEventPump& Pump() { return TheEventPumpDouble(); }
    static TaskApplicationDouble& App() { return TheTaskApplicationDouble(); }
    static TaskProgressWindowDouble& Window() { return TheTaskProgressWindowDouble(); }
    // One tick more than the interval, because a DoTick exactly fTickInterval ticks after the last
    // one still counts as too early and does nothing.
    void Advance() { Pump().AdvanceTicks(manager->fTickInterval + 1); }

    // Owned by the fixture. Executors and schedulers local to a test are gone before TearDown
    // deletes it.
    TaskManager* manager = nullptr;
};

// ---- order ----

TEST_F(TaskManagerTest, QueueRunsByEffectivePriorityThenAge)
{
    // Effective priority is priority plus ten times weight. In the second case 6000 + 0, 3000 +
    // 3000 and 4000 + 2000 all make 6000, so age decides. In the third, 1500 + 1000 = 2500 passes
    // 100 but not 9999. In the last, 0xFFFFFFF0 read as signed is -16, which is below 0.
    const struct {
        const char* name;
        std::vector<std::pair<UInt32, SInt32>> tasks;  // priority, weight; codes 'T001'...
        std::vector<std::string> expected;
    } cases[] = {
        // 5000 + 10 x 300 = 8000 beats 7000 + 0.
        {"weight lifts", {{7000, 0}, {5000, 300}}, {"T001", "T000"}},
        {"equal effective keep queue order", {{6000, 0}, {3000, 300}, {4000, 200}},
         {"T000", "T001", "T002"}},
        {"higher first", {{100, 0}, {9999, 0}, {1500, 100}}, {"T001", "T002", "T000"}},
        // Signed 32-bit: a huge priority wraps below zero.
        {"wraps signed", {{0xFFFFFFF0u, 0}, {0, 0}}, {"T001", "T000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gLog.clear();
        Sched s;
        std::vector<std::unique_ptr<Exec>> execs;
        for (size_t i = 0; i < c.tasks.size(); ++i) {
            execs.push_back(std::make_unique<Exec>(c.tasks[i].second));
            // Adding the index changes the last character, so the tasks are T000, T001 and so on.
            // This reads well for up to ten tasks per case.
            s.Queue(execs.back().get(), 'T000' + UInt32(i), c.tasks[i].first);
        }
        manager->DoTasks(false);
        std::vector<std::string> expected;
        for (const std::string& code : c.expected)
            expected.push_back("run " + code);
        std::vector<std::string> runs;
        // Reports are logged between the runs; they are filtered out because only the order of
        // running is compared here.
        for (const std::string& l : gLog)
            if (l.rfind("run", 0) == 0)
                runs.push_back(l);
        EXPECT_EQ(runs, expected);
        EXPECT_EQ(s.heard.size(), c.tasks.size());
    }
}

// A caller that drives the queue one task at a time pays for one sort per
// change, not one per task: the weights are asked about as often as when the
// whole queue runs in one go, and a task added or a sample loaded between
// two calls still takes its place.
TEST_F(TaskManagerTest, OneTaskAtATimeSortsOnlyWhenTheQueueChanged)
{
    // Counts the questions about weight in a counter shared by all its instances, then answers as
    // the plain executor does.
    struct Counting : Exec {
        SInt32 SampleLoaded(TaskInput& in) override
        {
            ++*asked;
            return Exec::SampleLoaded(in);
        }
        int* asked = nullptr;
    };
    constexpr int kTasks = 300;
    int asked = 0;
    Sched s;
    std::vector<std::unique_ptr<Counting>> execs;
    for (int i = 0; i < kTasks; ++i) {
        execs.push_back(std::make_unique<Counting>());
        execs.back()->asked = &asked;
        s.Queue(execs.back().get(), 'Q000' + UInt32(i));
    }
    for (int i = 0; i < kTasks; ++i) manager->DoOneTask();
    EXPECT_EQ(s.heard.size(), size_t(kTasks));
    // The bound is 600 questions for 300 tasks. Weighing what is left before each task would ask
    // 300 + 299 + ... + 1 = 45150 times, so the limit tells the two apart with plenty of room.
    EXPECT_LE(asked, 2 * kTasks) << "the queue was sorted again for each task";

    gLog.clear();
    // With the default weight of 300, LOW stands at 1000 + 3000 = 4000 and LIFT at 900 + 3000 =
    // 3900, so LOW goes first. HIGH, added afterwards at 8000, must pass LIFT although the queue
    // was already sorted.
    Exec low, high, lifted;
    s.Queue(&low, 'LOW ', 1000);
    s.Queue(&lifted, 'LIFT', 900);
    manager->DoOneTask();  // LOW
    s.Queue(&high, 'HIGH', 5000);
    manager->DoOneTask();  // HIGH, added since
    // LIFT rises to 900 + 4000 = 4900 and so runs before LAST at 1500 + 3000 = 4500. Without a new
    // sort its old 3900 would leave it behind.
    lifted.weight = kTaskNeedsNoEvents + 100;  // its sample came into memory
    // The weight was changed behind the manager's back, with no call that would tell it, so the
    // test raises the flag itself.
    manager->fResortNeeded = 1;
    Exec last;
    s.Queue(&last, 'LAST', 1500);
    manager->DoOneTask();
    manager->DoOneTask();
    std::vector<std::string> runs;
    for (const std::string& l : gLog)
        if (l.rfind("run", 0) == 0) runs.push_back(l);
    EXPECT_EQ(runs, (std::vector<std::string>{"run LOW ", "run HIGH", "run LIFT", "run LAST"}));
}

// A sample loaded or purged during a run changes the weight of the queued
// tasks that work on it: the next task taken is the one a full sort of the
// queue would put first, whether the tasks name their samples or not.
TEST_F(TaskManagerTest, ASampleLoadedMidRunLiftsTheTasksThatWaitForIt)
{
    constexpr SInt16 kRecalculating = 3;
    const struct {
        const char* name;
        // Per task: its sample (0 to 2), recalculation or other (whose weight
        // follows its sample but names none), what it loads (-1 nothing) and
        // what it purges.
        std::vector<std::tuple<int, bool, int, int>> tasks;
        std::vector<int> expected;
    } cases[] = {
        {"recalculations of three samples",
         {{0, true, 0, -1}, {1, true, -1, -1}, {2, true, -1, -1}, {0, true, 2, -1}, {1, true, -1, -1},
          {2, true, -1, -1}},
         // t0 loads A: t3 next; t3 loads C: t2, t5; then B's.
         {0, 3, 2, 5, 1, 4}},
        {"a purge sends the sample's tasks back",
         {{0, true, 0, -1}, {0, true, -1, 0}, {1, true, 1, -1}, {0, true, -1, -1}, {1, true, -1, -1}},
         // t0 loads A: t1; t1 purges A: t3 waits again behind t2.
         {0, 1, 2, 4, 3}},
        {"a task naming no sample weighs one",
         {{0, true, 0, -1}, {1, true, -1, -1}, {1, true, -1, -1}, {0, true, 2, -1}, {1, true, -1, -1},
          {2, false, -1, -1}},
         // t3 loads C, which only the other task waits for.
         {0, 3, 5, 1, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gLog.clear();
        // Stands for the state of the three samples. Tasks point into it, so one write changes the
        // weight of all tasks on that sample at once.
        SInt32 readiness[3] = {kTaskEventsNotLoaded, kTaskEventsNotLoaded, kTaskEventsNotLoaded};
        // Never touched: the manager only tells samples apart.
        alignas(8) char storage[3][8];
        FSample* samples[3];
        for (int i = 0; i < 3; ++i) samples[i] = reinterpret_cast<FSample*>(storage[i]);
        Sched s;
        std::vector<std::unique_ptr<Exec>> tasks;
        std::vector<int> order;
        for (size_t i = 0; i < c.tasks.size(); ++i) {
            const auto [sample, recalculation, loads, purges] = c.tasks[i];
            auto e = std::make_unique<Exec>();
            e->weightOf = &readiness[sample];
            // Only recalculations name their sample. For the others the manager has nothing to
            // match a changed sample against, yet their weight moves all the same and must still
            // be honoured.
            if (recalculation) {
                e->listsSamples = true;
                e->samples = {samples[sample]};
            }
            // The index is captured by value because it changes with the loop while the body runs
            // much later. The two names from the structured binding are copied through
            // initialisers, since C++17 does not let a lambda capture such names directly.
            e->body = [&, i, loads = loads, purges = purges](TaskInput&, TaskOutput&) {
                order.push_back(int(i));
                // Treats loading and purging alike: each pair holds a sample index and the
                // readiness it gets, and -1 skips the pair.
                for (auto [which, weight] : {std::pair{loads, kTaskEventsInMemory}, std::pair{purges, kTaskEventsNotLoaded}})
                    if (which >= 0) {
                        // Written before the manager is told, so that any weighing the call sets
                        // off already finds the new value.
                        readiness[which] = weight;
                        manager->SampleReadinessChanged(samples[which]);
                    }
            };
            TaskInput in{'TASK', nullptr};
            s.NewTask(recalculation ? kRecalculating : SInt16(57), 5000, e.get(), in, kThisScheduler, 0);
            tasks.push_back(std::move(e));
        }
        manager->DoTasks(false);
        // All priorities are equal, so the order comes from readiness first and age second, and
        // one misplaced task shows up as a different list.
        EXPECT_EQ(order, c.expected);
    }
}

// A plate's run: each well's recalculation loads its well, which queues a
// short task that needs no events. Each new task and each loaded well is
// put in its place without weighing the whole queue again: the weights
// asked grow with the wells, not with their square.
TEST_F(TaskManagerTest, APlatesRunWeighsEachTaskAFewTimes)
{
    constexpr SInt16 kRecalculating = 3;
    constexpr int kWells = 400;
    struct Counting : Exec {
        SInt32 SampleLoaded(TaskInput& in) override
        {
            ++*asked;
            return Exec::SampleLoaded(in);
        }
        int* asked = nullptr;
    };
    int asked = 0;
    std::vector<SInt32> readiness(kWells, kTaskEventsNotLoaded);
    // One byte for each well is enough, as the samples serve only as distinct addresses and are
    // not read.
    std::vector<char> storage(kWells);
    Sched s;
    // Holds pointers, not the executors themselves. The followers list grows while tasks run, and
    // an executor must stay at its address while the queue refers to it.
    std::vector<std::unique_ptr<Counting>> wells, followers;
    std::vector<std::string> order;
    for (int i = 0; i < kWells; ++i) {
        auto well = std::make_unique<Counting>();
        well->asked = &asked;
        well->listsSamples = true;
        FSample* sample = reinterpret_cast<FSample*>(&storage[size_t(i)]);
        well->samples = {sample};
        well->weightOf = &readiness[size_t(i)];
        // Loads the well, tells the manager, then queues the follow-up, so each run changes the
        // queue in two ways: one weight moves and one task is added.
        well->body = [&, i, sample](TaskInput&, TaskOutput&) {
            order.push_back("well " + std::to_string(i));
            readiness[size_t(i)] = kTaskEventsInMemory;
            manager->SampleReadinessChanged(sample);
            auto follower = std::make_unique<Counting>();
            follower->weight = kTaskNeedsNoEvents;
            follower->asked = &asked;
            // Declares that it lists its samples and then lists none, so a change of readiness
            // gives no reason to weigh it again.
            follower->listsSamples = true;
            follower->body = [&, i](TaskInput&, TaskOutput&) { order.push_back("after " + std::to_string(i)); };
            TaskInput in{'AFTR', nullptr};
            s.NewTask(57, 100, follower.get(), in, kThisScheduler, 0);
            followers.push_back(std::move(follower));
        };
        TaskInput in{'WELL', nullptr};
        s.NewTask(kRecalculating, 1800, well.get(), in, kThisScheduler, 0);
        wells.push_back(std::move(well));
    }
    manager->DoTasks(false);
    // Checked before the loop because the loop indexes up to 2 * kWells - 1 and would read past a
    // shorter list.
    ASSERT_EQ(order.size(), size_t(2 * kWells));
    // 100 + 10 x 300 before 1800 + 0: each short task runs before the next well.
    for (int i = 0; i < kWells; ++i) {
        EXPECT_EQ(order[size_t(2 * i)], "well " + std::to_string(i));
        EXPECT_EQ(order[size_t(2 * i + 1)], "after " + std::to_string(i));
    }
    // At most 2400 questions for 400 wells and their followers. Asking each remaining well again
    // after each run would alone take 400 x 399 / 2 = 79800.
    EXPECT_LE(asked, 6 * kWells);
}

// HIGH runs first at 200. While it runs, WAIT rises from 50 to 50 + 10 x 300 = 3050 and LATR joins
// at 300, so WAIT, LATR and LOW at 100 follow in that order. With the old order WAIT would have
// come last.
TEST_F(TaskManagerTest, TasksQueuedDuringATaskAreSortedInBeforeTheNext)
{
    Sched s;
    Exec low(0), high(0), later(0), waiting(0);
    high.body = [&](TaskInput&, TaskOutput&) {
        s.Queue(&later, 'LATR', 300);
        waiting.weight = kTaskNeedsNoEvents;  // its events "arrived"
        manager->fResortNeeded = 1;
    };
    s.Queue(&low, 'LOW ', 100);
    s.Queue(&waiting, 'WAIT', 50);
    s.Queue(&high, 'HIGH', 200);
    manager->DoTasks(false);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run HIGH", "heard HIGH=0", "run WAIT", "heard WAIT=0",
                                              "run LATR", "heard LATR=0", "run LOW ",
                                              "heard LOW =0"}));
}

// ---- results ----

TEST_F(TaskManagerTest, EveryResultCodeReachesTheScheduler)
{
    // Each case runs one task to its end. A result the body sets is passed on unchanged, while
    // anything thrown, whatever its type, is stopped by the manager and reported as 1, so one bad
    // task cannot break the run.
    const struct {
        const char* name;
        std::function<void(TaskOutput&)> body;
        SInt32 expected;
    } cases[] = {
        {"done", [](TaskOutput& o) { o.result = kTaskDone; }, 0},
        {"agreed value passes", [](TaskOutput& o) { o.result = 100; }, 100},
        {"framework exception", [](TaskOutput&) { Throw_(-43); }, 1},
        {"other exception", [](TaskOutput&) { throw std::runtime_error("x"); }, 1},
        {"anything thrown", [](TaskOutput&) { throw 5; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sched s;
        Exec e;
        e.body = [&](TaskInput&, TaskOutput& o) { c.body(o); };
        s.Queue(&e, 'RSLT');
        manager->DoTasks(false);
        ASSERT_EQ(s.heard.size(), 1u);
        EXPECT_EQ(s.heard[0].code, UInt32('RSLT'));
        EXPECT_EQ(s.heard[0].result, c.expected);
        // A task that threw must have left the queue like any other; it is not kept for a second
        // try.
        EXPECT_EQ(manager->TaskCount(), 0);
    }
    // The count covers tasks that threw as well: five cases with one task each make 5.
    EXPECT_DOUBLE_EQ(App().statistics[kQYTasks], 5.0);
}

TEST_F(TaskManagerTest, RetryLaterParksTheTaskUntilTheRunEnds)
{
    Sched s;
    Exec retry, other;
    // Asks for a retry on the first run only. On the second the result stays as prepared, which
    // the scheduler hears as kTaskDone.
    retry.body = [&](TaskInput&, TaskOutput& o) {
        if (retry.runs == 1)
            o.result = kTaskRetryLater;
    };
    s.Queue(&retry, 'RTRY', 6000);
    s.Queue(&other, 'OTHR', 5000);
    manager->DoTasks(false);
    // Run once, not heard, and back in the queue only after the run.
    EXPECT_EQ(retry.runs, 1);
    EXPECT_EQ(other.runs, 1);
    ASSERT_EQ(s.heard.size(), 1u);
    EXPECT_EQ(s.heard[0].code, UInt32('OTHR'));
    EXPECT_EQ(manager->TaskCount(), 1);
    // The executor's own count has to follow when the parked task returns to the queue, or it
    // would disagree with the manager's count.
    EXPECT_EQ(retry.QueuedTaskCount(), 1);

    manager->DoTasks(false);
    EXPECT_EQ(retry.runs, 2);
    ASSERT_EQ(s.heard.size(), 2u);
    EXPECT_EQ(s.heard[1].code, UInt32('RTRY'));
    EXPECT_EQ(s.heard[1].result, kTaskDone);
}

TEST_F(TaskManagerTest, ParkedTaskIsDroppedWhenAnEquivalentOneWasQueued)
{
    Sched s;
    Exec retry;
    // Each run asks to be retried, but the first also queues a task with the same executor,
    // scheduler and code. That one already does the parked task's work, so putting both back would
    // do it twice.
    retry.body = [&](TaskInput&, TaskOutput& o) {
        o.result = kTaskRetryLater;
        if (retry.runs == 1)
            s.Queue(&retry, 'RTRY', 100);
    };
    s.Queue(&retry, 'RTRY', 6000);
    // Passing true runs a single task, which stops before the newly queued one gets its turn.
    manager->DoTasks(true);
    EXPECT_EQ(manager->TaskCount(), 1);
    // Priority 100 identifies the survivor as the new task; the parked one had 6000.
    EXPECT_EQ(manager->QueuedTasks()[0]->priority, 100u);
    EXPECT_TRUE(s.heard.empty());
}

// ---- cancel ----

TEST_F(TaskManagerTest, ConfirmedCancelReportsTheRestCancelledWithoutRunning)
{
    CancelListener listener;
    manager->AddListener(&listener);
    Sched s;
    Exec first, second, third;
    bool seen = false;
    // Types the cancel in the middle of the task and then asks at once, as a long task would
    // between two steps of its work.
    first.body = [&](TaskInput&, TaskOutput&) {
        Pump().PostKey('.', cmdKey);
        seen = manager->CancelRequested();
    };
    // The answer has to be waiting before the run starts, because the question is asked from
    // inside it.
    TheCancelConfirmDouble().answers.Push(true);
    s.Queue(&first, 'ONE ', 3000);
    s.Queue(&second, 'TWO ', 2000);
    s.Queue(&third, 'THRE', 1000);
    manager->DoTasks(false);
    EXPECT_TRUE(seen);
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs + third.runs, 0);
    ASSERT_EQ(s.heard.size(), 3u);
    // The first task is reported cancelled too, although its body ran to the end and set no
    // result: a cancel seen during a task overrides its outcome.
    for (const TaskOutput& o : s.heard)
        EXPECT_EQ(o.result, kTaskCancelled);
    // An empty list would pass the loop below without checking anything, so a message is required
    // first.
    ASSERT_FALSE(listener.messages.empty());
    for (MessageT m : listener.messages)
        EXPECT_EQ(m, msg_TaskCancelled);
    EXPECT_NE(std::find(Window().titles.begin(), Window().titles.end(),
                        "Cancelling... please wait."),
              Window().titles.end());

    // The next run starts uncancelled.
    EXPECT_FALSE(manager->IsCancelled());
    // Uses an executor that was cancelled unrun a moment ago, to show that nothing of the cancel
    // sticks to it or to the manager.
    s.Queue(&second, 'TWO ');
    manager->DoTasks(false);
    EXPECT_EQ(second.runs, 1);
    EXPECT_EQ(s.heard.back().result, kTaskDone);
}

// Each search of the event queue for a cancel pumps the window system
// (which repaints the progress window): a run of many short tasks searches
// every few ticks, not after every task, and a cancel typed meanwhile still
// stops it.
TEST_F(TaskManagerTest, ALongRunSearchesForACancelEveryFewTicks)
{
    constexpr int kTasks = 40;
    // The first limit bounds how often the queue is searched, the second how late a cancel may
    // take hold. With one tick per task, 40 tasks may cause at most 20 searches, and a cancel
    // typed in task 10 must stop the run no later than after task 14.
    const struct {
        const char* name;
        UInt32 ticksPerTask;
        int cancelIn;      // the task that types the cancel (-1: none)
        int maxSearches;   // pumps of the run
        int lastRun;       // the last task that runs
    } cases[] = {
        {"no time passes: one search", 0, -1, 2, kTasks - 1},
        {"an interval per task: a search per task", 31, -1, 2 * kTasks + 2, kTasks - 1},
        {"a cancel typed mid-run is seen by the next search", 31, 10, 2 * kTasks + 2, 10},
        {"a tick per task: a search every few tasks", 1, -1, kTasks / 2, kTasks - 1},
        {"a cancel typed between searches is seen a few tasks later", 1, 10, kTasks / 2, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sched s;
        std::vector<std::unique_ptr<Exec>> tasks;
        for (int i = 0; i < kTasks; ++i) {
            tasks.push_back(std::make_unique<Exec>());
            tasks.back()->body = [&, i](TaskInput&, TaskOutput&) {
                Pump().AdvanceTicks(c.ticksPerTask);
                if (i == c.cancelIn) Pump().PostKey('.', cmdKey);
            };
            // Falling priorities make the tasks run in index order, so the index of the last one
            // that ran says how far the run got.
            s.Queue(tasks.back().get(), 'TASK', UInt32(9000 - i));
        }
        // Pushed only when a cancel will be typed; a leftover answer would be used up by a later
        // case.
        if (c.cancelIn >= 0) TheCancelConfirmDouble().answers.Push(true);
        // The pump's counter runs on from case to case, so the searches of this run are the
        // difference.
        const SInt32 before = Pump().pumpCount[kEventPassNoInput];
        manager->DoTasks(false);
        EXPECT_LE(Pump().pumpCount[kEventPassNoInput] - before, c.maxSearches);
        int lastRun = -1;
        for (int i = 0; i < kTasks; ++i)
            if (tasks[size_t(i)]->runs > 0) lastRun = i;
        // The lower bound matters as well: the task that types the cancel must itself have run, so
        // with cancelIn at 10 the last run lies between 10 and the case's limit.
        EXPECT_GE(lastRun, c.cancelIn < 0 ? kTasks - 1 : c.cancelIn);
        EXPECT_LE(lastRun, c.lastRun);
        ASSERT_EQ(s.heard.size(), size_t(kTasks));
        if (c.cancelIn >= 0) {
            EXPECT_EQ(s.heard.back().result, kTaskCancelled);
        }
        // A key left unread would be found by the next case and cancel it.
        Pump().queue.clear();
    }
}

// The period needs the command modifier while escape works alone. The number of prepared answers
// is also the number of questions expected, so a plain period, with none, must not bring up the
// question at all.
TEST_F(TaskManagerTest, CancelKeysAndTheConfirmation)
{
    const struct {
        const char* name;
        UInt8 key;
        EventModifiers mods;
        std::deque<bool> answers;
        bool cancelled;
    } cases[] = {
        {"ctrl-period stop", '.', cmdKey, {true}, true},
        {"escape stop", kEscapeCharCode, 0, {true}, true},
        {"continue", '.', cmdKey, {false}, false},
        {"period alone is typing", '.', 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TheCancelConfirmDouble().Reset();
        TheCancelConfirmDouble().answers.PushAll(c.answers);
        Pump().queue.clear();
        // Moves past the interval, since the tick of the case before would otherwise make this one
        // return early without looking for the key.
        Advance();
        Pump().PostKey(c.key, c.mods);
        EXPECT_EQ(manager->DoTick(0.5f, true, false), c.cancelled);
        EXPECT_EQ(manager->IsCancelled(), c.cancelled);
        EXPECT_EQ(TheCancelConfirmDouble().asked, SInt32(c.answers.size()));
        // One manager serves all cases, and a confirmed cancel would still be set in the next.
        manager->SetCancelled(false);
    }
}

// ---- kill ----

TEST_F(TaskManagerTest, RequestCancelKillsTheRunningTaskAndItsQueuedOnes)
{
    Sched s;
    Exec e, f;
    bool killed = false, tickStops = false;
    // K2 belongs to the same executor and is queued when the cancel is requested. It vanishes
    // without a report, while the running K1 is told as cancelled and K3, of another executor,
    // runs as usual.
    e.body = [&](TaskInput& in, TaskOutput&) {
        if (in.code != 'K1  ')
            return;
        e.RequestCancel();
        killed = manager->CancelRequested();
        // The queue holds other tasks, but the kill must reach the running
        // task whatever the queue holds.
        Advance();
        tickStops = manager->DoTick(-1.0f, false, false);
    };
    s.Queue(&e, 'K1  ', 3000);
    s.Queue(&e, 'K2  ', 2000);
    s.Queue(&f, 'K3  ', 1000);
    manager->DoTasks(false);
    EXPECT_TRUE(killed);
    EXPECT_TRUE(tickStops);
    EXPECT_EQ(e.runs, 1);
    EXPECT_EQ(f.runs, 1);
    ASSERT_EQ(s.heard.size(), 2u);
    EXPECT_EQ(s.heard[0].code, UInt32('K1  '));
    EXPECT_EQ(s.heard[0].result, kTaskCancelled);
    EXPECT_EQ(s.heard[1].code, UInt32('K3  '));
    EXPECT_EQ(s.heard[1].result, kTaskDone);
}

// With no scheduler and nothing else queued, only the running task itself can carry the kill, so
// the tick has to look there and not in the queue.
TEST_F(TaskManagerTest, KillReachesARunningTaskWithEmptyQueueAndNoScheduler)
{
    Sched s;
    Exec e;
    bool tickStops = false;
    e.body = [&](TaskInput&, TaskOutput&) {
        e.RequestCancel();
        Advance();
        tickStops = manager->DoTick(-1.0f, false, false);
    };
    s.Queue(&e, 'LONE', 5000, 0, nullptr);
    manager->DoTasks(false);
    EXPECT_TRUE(tickStops);
    EXPECT_FALSE(manager->IsKilled());  // a kill belongs to its task only
    EXPECT_FALSE(manager->DoTick(-1.0f, false, false));
}

// RUN goes first at 9000 and queues its own replacement at 100, which supersedes it. SAME then
// runs, then the second RUN: three runs but two reports, as the superseded run stays silent.
TEST_F(TaskManagerTest, KillEquivalentRemovesQueuedAndSupersedesRunning)
{
    Sched s;
    Exec e;
    bool superseded = false;
    e.body = [&](TaskInput& in, TaskOutput&) {
        // Limited to the first run, as the replacement carries the same code and would otherwise
        // queue another one each time.
        if (in.code == 'RUN ' && e.runs == 1) {
            s.Queue(&e, 'RUN ', 100, 1);
            superseded = manager->CancelRequested();
        }
    };
    s.Queue(&e, 'SAME', 200);
    s.Queue(&e, 'SAME', 300, 1);  // replaces the first
    EXPECT_EQ(manager->TaskCount(), 1);
    EXPECT_EQ(e.QueuedTaskCount(), 1);
    s.Queue(&e, 'RUN ', 9000);
    manager->DoTasks(false);
    EXPECT_TRUE(superseded);
    // The superseded run is never heard; its replacement is.
    std::vector<std::string> heard;
    for (const TaskOutput& o : s.heard)
        heard.push_back(Code(o.code) + "=" + std::to_string(o.result));
    EXPECT_EQ(heard, (std::vector<std::string>{"SAME=0", "RUN =0"}));
    EXPECT_EQ(e.runs, 3);
}

// Without a scheduler there is no owner to match, so the kill flag, RemoveTask, RequestCancel and
// a dying scheduler all leave queued tasks of this kind alone. The executor's own death does
// remove them, as a later test shows.
TEST_F(TaskManagerTest, TasksWithoutSchedulerAreEquivalentToNothing)
{
    Sched s;
    Exec e;
    s.Queue(&e, 'ANON', 5000, 1, nullptr);
    s.Queue(&e, 'ANON', 5000, 1, nullptr);
    EXPECT_EQ(manager->TaskCount(), 2);
    manager->RemoveTask(nullptr, 'ANON');
    e.RequestCancel();
    {
        Sched gone;  // a dying scheduler takes only its own tasks
    }
    EXPECT_EQ(manager->TaskCount(), 2);
    manager->DoTasks(false);
    EXPECT_EQ(e.runs, 2);
    EXPECT_TRUE(s.heard.empty());
}

// Scheduler and code must both match, and duplicates go together: two GONE tasks of s leave, while
// its STAY and the GONE of t remain.
TEST_F(TaskManagerTest, RemoveTaskTakesQueuedTasksOfOneSchedulerAndCode)
{
    Sched s, t;
    Exec e;
    s.Queue(&e, 'GONE');
    s.Queue(&e, 'GONE');
    s.Queue(&e, 'STAY');
    t.Queue(&e, 'GONE');
    manager->RemoveTask(&s, 'GONE');
    EXPECT_EQ(manager->TaskCount(), 2);
    manager->DoTasks(false);
    EXPECT_EQ(s.heard.size(), 1u);
    EXPECT_EQ(t.heard.size(), 1u);
}

// ---- roles dying ----

TEST_F(TaskManagerTest, SchedulerDestroyedDuringItsTaskIsNeverTold)
{
    auto* s = new Sched;
    Exec e;
    // The scheduler dies while its own task is on the stack. The task must learn from
    // CancelRequested that its work is no longer wanted, and the manager must not call
    // TaskFinished on the dead object afterwards.
    e.body = [&](TaskInput&, TaskOutput&) {
        delete s;
        s = nullptr;
        EXPECT_TRUE(manager->CancelRequested());
    };
    s->Queue(&e, 'DIES', 5000);
    s->Queue(&e, 'NEXT', 100);
    manager->DoTasks(false);
    EXPECT_EQ(e.runs, 1);  // its queued task went with it
    EXPECT_EQ(gLog, std::vector<std::string>{"run DIES"});
}

TEST_F(TaskManagerTest, SchedulerDestroyedWhileQueuedTakesItsTasksWhereverTheyStand)
{
    Sched stays;
    auto* goes = new Sched;
    Exec e;
    // Its tasks stand first, between the others and last in the queue,
    // some queued twice.
    goes->Queue(&e, 'GON1', 9000);
    stays.Queue(&e, 'STA1', 8000);
    goes->Queue(&e, 'GON2', 5000);
    goes->Queue(&e, 'GON2', 5000);
    stays.Queue(&e, 'STA2', 3000);
    goes->Queue(&e, 'GON3', 100);
    manager->DoTasks(true);  // ordered; GON1 runs and is told
    EXPECT_EQ(manager->TaskCount(), 5);
    delete goes;
    // Of the five left, GON2 twice and GON3 belonged to the dead scheduler, which leaves STA1 and
    // STA2. Neighbouring matches such as the two GON2 are the ones a removal during a walk could
    // easily skip.
    EXPECT_EQ(manager->TaskCount(), 2);
    manager->DoTasks(false);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run GON1", "heard GON1=0", "run STA1", "heard STA1=0", "run STA2",
                                              "heard STA2=0"}));
}

TEST_F(TaskManagerTest, DeleteExecInsideItsOwnTaskDeletesAfterReturnBeforeReport)
{
    Sched s;
    bool deleted = false, executingInside = false;
    // Made with new and not deleted by the test, because DeleteExec makes the manager end its
    // life.
    auto* e = new Exec;
    e->deletedFlag = &deleted;
    e->body = [&](TaskInput&, TaskOutput&) {
        executingInside = e->IsExecuting();
        e->DeleteExec();
        // The body is still running inside this object, so the deletion has to wait until
        // ExecuteTask has returned.
        EXPECT_FALSE(deleted);
        gLog.push_back("asked");
    };
    s.Queue(e, 'SELF');
    manager->DoTasks(false);
    EXPECT_TRUE(executingInside);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run SELF", "asked", "heard SELF=0"}));
    Exec other;
    EXPECT_FALSE(other.IsExecuting());
}

// One task reports to a scheduler and one to nobody; both must go, since each points at the dead
// executor. The scheduler is not told about the one it loses.
TEST_F(TaskManagerTest, ExecutorDestroyedWhileQueuedTakesAllItsTasks)
{
    Sched s;
    auto* e = new Exec;
    s.Queue(e, 'WITH');
    s.Queue(e, 'ANON', 5000, 0, nullptr);
    delete e;
    EXPECT_EQ(manager->TaskCount(), 0);
    manager->DoTasks(false);
    EXPECT_TRUE(s.heard.empty());
}

TEST_F(TaskManagerTest, ExecutorDestroyedWhileRunningIsReportedNotFatal)
{
    Sched s;
    auto* e = new Exec;
    e->body = [&](TaskInput&, TaskOutput&) { delete e; };
    s.Queue(e, 'BAD ');
    manager->DoTasks(false);
    // Unlike DeleteExec, a direct delete during the run breaks the rules. It is recorded as a
    // failed check, and the scheduler still gets its report, as cancelled, so it does not wait for
    // ever.
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");
    ASSERT_EQ(s.heard.size(), 1u);
    EXPECT_EQ(s.heard[0].result, kTaskCancelled);
}

// ---- queuing ----

TEST_F(TaskManagerTest, NewTaskChecksManagerAndExecutorAndTakesTheHandle)
{
    Sched s;
    Exec e;
    TaskInput in{'DATA', NewHandle(8)};
    Handle seen = nullptr;
    // Setting the input's handle to null is how a task takes ownership of it; the test then has to
    // dispose of it itself.
    e.body = [&](TaskInput& i, TaskOutput&) {
        seen = i.data;
        i.data = nullptr;  // keeps it
    };
    s.NewTask(1, 10, &e, in, kThisScheduler, 0);
    EXPECT_EQ(in.data, nullptr);  // the queued task owns it now
    manager->DoTasks(false);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(GetHandleSize(seen), 8);
    DisposeHandle(seen);

    // Carries no data, so the refused calls below leave no handle whose owner would be in doubt.
    TaskInput none{'NULL', nullptr};
    try {
        s.NewTask(1, 10, nullptr, none, nullptr, 0);
        ADD_FAILURE() << "a null executor was queued";
    } catch (const LException& ex) {
        EXPECT_EQ(ex.GetErrorCode(), kAssertionFailedException);
    }
    EXPECT_EQ(manager->TaskCount(), 0);
    // NewTask finds the manager through the global pointer, so with the manager gone it has to
    // throw instead of queuing into nothing.
    delete manager;
    manager = nullptr;
    EXPECT_THROW(s.NewTask(1, 10, &e, none, nullptr, 0), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 2u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "object");
    EXPECT_EQ(TheFailedCheckDouble().reports[1].expression, "gTaskManager");
}

// Counts tasks whose plain priority is above 1000, without the weight: NORM at 1000 is left out
// although its effective priority is 1000 + 3000. The count must fall on each way out of the
// queue, whether removed, run or deleted with the rest.
TEST_F(TaskManagerTest, HighPriorityTasksBlockQuittingUntilTheyLeave)
{
    Sched s;
    Exec e;
    s.Queue(&e, 'NORM', 1000);
    EXPECT_EQ(manager->fHighPriorityCount, 0);
    s.Queue(&e, 'HIGH', 1001);
    s.Queue(&e, 'SAVE', 9000);
    s.Queue(&e, 'DELE', 9999);
    EXPECT_EQ(manager->fHighPriorityCount, 3);
    manager->RemoveTask(&s, 'DELE');
    EXPECT_EQ(manager->fHighPriorityCount, 2);
    // Runs the highest task left, SAVE, which takes the count from 2 to 1.
    manager->DoTasks(true);
    EXPECT_EQ(manager->fHighPriorityCount, 1);
    manager->DeleteAllTasks();
    EXPECT_EQ(manager->fHighPriorityCount, 0);
    EXPECT_EQ(manager->TaskCount(), 0);
    EXPECT_EQ(e.QueuedTaskCount(), 0);
    // The single report is that of SAVE; DeleteAllTasks tells no scheduler about what it drops.
    EXPECT_EQ(s.heard.size(), 1u);
}

TEST_F(TaskManagerTest, DoTasksNeverNests)
{
    Sched s;
    Exec a, b;
    a.body = [&](TaskInput&, TaskOutput&) {
        // Called from inside a running task, this has to return at once. Otherwise b would run on
        // top of a that is only half done.
        manager->DoTasks(false);
        EXPECT_EQ(b.runs, 0);
        // Nor from the application's own event handling inside a tick.
        App().onProcessNextEvent = [&] { manager->DoTasks(false); };
        Advance();
        manager->DoTick(-1.0f, false, false);
        EXPECT_EQ(b.runs, 0);
        // Proves that the tick did reach the application's event handling; without it the check on
        // b would pass even if the hook had not been called.
        EXPECT_GE(App().processCalls, 1);
    };
    s.Queue(&a, 'A   ', 2);
    s.Queue(&b, 'B   ', 1);
    manager->DoTasks(false);
    EXPECT_EQ(b.runs, 1);
}

TEST_F(TaskManagerTest, DoOneTaskRunsOneTaskWithRestrictedEvents)
{
    Sched s;
    Exec e;
    bool restricted = false;
    // Read inside the body, since the restriction holds just for the length of the run and is
    // lifted again by the time DoOneTask returns.
    e.body = [&](TaskInput&, TaskOutput&) { restricted = manager->fEventsRestricted != 0; };
    s.Queue(&e, 'ONE1');
    s.Queue(&e, 'ONE2');
    manager->DoOneTask();
    EXPECT_EQ(e.runs, 1);
    EXPECT_TRUE(restricted);
    EXPECT_EQ(manager->fEventsRestricted, 0);
    EXPECT_EQ(manager->fAllowBarUpdate, 1);
}

// ---- tick ----

TEST_F(TaskManagerTest, TickWorksOnlyEveryIntervalAndMovesTheBar)
{
    // The first tick of a new manager works without any waiting, which gives the counts the later
    // ticks are compared with.
    EXPECT_FALSE(manager->DoTick(0.25f, true, false));
    EXPECT_EQ(App().processCalls, 1);
    EXPECT_EQ(App().idleCalls, 1);
    EXPECT_EQ(Window().bars, std::vector<float>{0.25f});
    // Within the interval: nothing, not even the cancel check.
    Pump().PostKey('.', cmdKey);
    // Exactly the interval, which is still too early; the single tick added further down is what
    // lets the next call through.
    Pump().AdvanceTicks(manager->fTickInterval);
    EXPECT_FALSE(manager->DoTick(0.5f, true, false));
    EXPECT_EQ(App().processCalls, 1);
    EXPECT_EQ(Pump().queue.size(), 1u);
    // Past it: events, bar and the cancel check.
    TheCancelConfirmDouble().answers.Push(false);
    Pump().AdvanceTicks(1);
    // Holds the bar still while events and the cancel check go on, so the list of bars stays at
    // its one entry.
    manager->fAllowBarUpdate = 0;
    EXPECT_FALSE(manager->DoTick(0.5f, true, false));
    EXPECT_EQ(TheCancelConfirmDouble().asked, 1);
    EXPECT_EQ(App().processCalls, 2);
    EXPECT_EQ(Window().bars.size(), 1u);
    EXPECT_FALSE(manager->fBusy);
}

TEST_F(TaskManagerTest, PauseHoldsTheTickUntilContinue)
{
    // Runs inside the tick and uses the number of event passes as its clock: the first pass
    // pauses, the twenty-fifth continues. PauseContinue returns the state it has just switched to.
    App().onProcessNextEvent = [&] {
        if (App().processCalls == 1) {
            EXPECT_TRUE(manager->PauseContinue());
        }
        if (App().processCalls == 25) {
            EXPECT_FALSE(manager->PauseContinue());
        }
    };
    EXPECT_FALSE(manager->DoTick(0.5f, true, false));
    // Passes while paused do not count against the limit of 10.
    EXPECT_EQ(App().processCalls, 25);
    // Idle time comes once, after the pause, and not on each pass spent waiting.
    EXPECT_EQ(App().idleCalls, 1);
}

TEST_F(TaskManagerTest, StopWhilePausedResumesAndStops)
{
    // Nobody presses continue here, so the cancel alone has to end the wait. It must also clear
    // the pause and let the window resume, or the next run would start out paused.
    App().onProcessNextEvent = [&] {
        if (App().processCalls == 1)
            manager->PauseContinue();
        if (App().processCalls == 5)
            manager->SetCancelled(true);
    };
    EXPECT_TRUE(manager->DoTick(0.5f, true, false));
    EXPECT_EQ(App().processCalls, 5);
    EXPECT_FALSE(manager->IsPaused());
    EXPECT_EQ(Window().resumed, 1);
}

TEST_F(TaskManagerTest, FullPassHandlesAtMostTenEventsPerCycleThenIdles)
{
    // Twenty-five events need three cycles, of ten, ten and five, all within a single call of
    // DoTick.
    for (int i = 0; i < 25; ++i)
        Pump().PostKey('a');
    manager->DoTick(-1.0f, false, false);
    // Cycles go on while events wait; each cycle takes at most ten.
    EXPECT_EQ(App().processed.size(), 25u);
    EXPECT_EQ(App().idleCalls, 1);
}

TEST_F(TaskManagerTest, NestedTicksAreRestrictedAndAThirdLevelTakesNoEvents)
{
    // Gives the window a place on the screen, so that a click is told apart by where it falls: 10,
    // 10 is inside and 500, 500 is not.
    Window().frame = {0, 0, 100, 100};
    Pump().PostKey('k');
    Pump().PostMouse(mouseDown, {500, 500});  // outside the progress window
    Pump().PostMouse(updateEvt, {0, 0});
    Pump().PostMouse(mouseDown, {10, 10});    // on its Stop button
    SInt32 deepest = 0;
    size_t dispatchedDuringThird = 0;
    // The update event is dispatched at the second level, so a tick started here is the third.
    // Counting the dispatched events before and after it shows whether that tick took any.
    App().onDispatch = [&](const EventRecord& e) {
        if (e.what == updateEvt) {
            Advance();
            size_t before = App().dispatched.size();
            manager->DoTick(-1.0f, false, false);
            dispatchedDuringThird = App().dispatched.size() - before;
            deepest = std::max(deepest, manager->TickDepth());
        }
    };
    App().onProcessNextEvent = [&] {
        // Nests on the first pass only; later passes take one event from the queue, as the outer
        // tick expects, and so the nesting ends.
        if (App().processCalls == 1) {
            Advance();
            manager->DoTick(-1.0f, false, false);  // second level
        } else {
            EventRecord e;
            if (GetNextEvent(everyEvent, &e))
                App().processed.push_back(e);
        }
    };
    manager->DoTick(-1.0f, false, false);
    ASSERT_EQ(App().dispatched.size(), 2u);
    EXPECT_EQ(App().dispatched[0].what, updateEvt);
    EXPECT_EQ(App().dispatched[1].what, mouseDown);
    EXPECT_EQ(dispatchedDuringThird, 0u);
    // Two levels are open while the update event is being handled: the outer tick and the one
    // nested in it.
    EXPECT_EQ(deepest, 2);
    // The key waited for the outer, full pass.
    ASSERT_EQ(App().processed.size(), 1u);
    EXPECT_EQ(App().processed[0].what, keyDown);
    // The click outside the window appears in neither list, yet the queue is empty: it was taken
    // out and dropped, not kept for later.
    EXPECT_TRUE(Pump().queue.empty());
    EXPECT_EQ(manager->TickDepth(), 0);
}

TEST_F(TaskManagerTest, InterceptorsForbidOrRestrictTheTickForTheirScope)
{
    Pump().PostKey('k');
    {
        // Forbids events altogether for the block, and its end must restore the permission even
        // though the tick in between did nothing.
        StEventInterceptor none(kQYEventsNone);
        manager->DoTick(-1.0f, false, false);
        EXPECT_EQ(App().processCalls, 0);
        EXPECT_EQ(Pump().queue.size(), 1u);
    }
    EXPECT_EQ(manager->fEventsAllowed, 1);
    Advance();
    {
        StEventInterceptor restrict(kQYEventsRestricted);
        // A value the interceptor does not know must change nothing, neither when it is made nor
        // when it goes, so the restriction set just before it stays in force.
        StEventInterceptor ignored(7);
        manager->DoTick(-1.0f, false, false);
        EXPECT_EQ(App().processCalls, 0);
        EXPECT_EQ(Pump().queue.size(), 1u);  // keys are not restricted events
    }
    EXPECT_EQ(manager->fEventsRestricted, 0);
    Advance();
    manager->DoTick(-1.0f, false, false);
    EXPECT_EQ(App().processed.size(), 1u);
}

TEST_F(TaskManagerTest, TitlesAndBarberPoleComeBackAfterTheirScope)
{
    Window().title = "before";
    {
        // The cast picks the constructor that looks a title up by number, not the one for text.
        // Whatever is set through the object later, its end puts back the title found at its
        // start.
        StSetMonitorTitle t(SInt16(63));
        EXPECT_EQ(Window().title, "Building Table...");
        t.SetTitle(std::string("other"));
        EXPECT_EQ(Window().title, "other");
    }
    EXPECT_EQ(Window().title, "before");
    {
        StBarberPole pole;
        EXPECT_TRUE(Window().barberPole);
        EXPECT_TRUE(manager->AnyActivity());
        // A delay of 0 asks for the window at once, while an ordinary task waits for fShowDelay
        // before the window comes up.
        EXPECT_EQ(Window().showSoon, std::vector<SInt32>{0});
    }
    EXPECT_FALSE(Window().barberPole);
    EXPECT_FALSE(manager->AnyActivity());
    // The running task's title shows while it runs.
    Sched s;
    Exec e;
    std::string during;
    // The title has to be caught from within the task, as the run puts other values in place once
    // it is over.
    e.body = [&](TaskInput&, TaskOutput&) { during = Window().title; };
    s.Queue(&e, 'TITL');
    manager->DoTasks(false);
    EXPECT_EQ(during, "Cleaning up...");
    EXPECT_EQ(Window().showSoon.back(), manager->fShowDelay);
    EXPECT_EQ(Window().taskCounter, 0);
}

// A run of recalculations (a plate's wells) shows which of how many runs
// now; other tasks keep their own titles and are not counted.
TEST_F(TaskManagerTest, ARunOfRecalculationsShowsWhichOfHowMany)
{
    constexpr SInt16 kRecalculating = 3, kCleaning = 57;
    struct Case {
        const char* name;
        std::vector<SInt16> types;  // queued in this order, equal priority
        int addedByFirst;           // recalculations the first task queues
        std::vector<std::string> titles;
    };
    // The total counts recalculations only and is worked out anew for each title. In the last case
    // the first task shows "1 of 2" and queues one more, so the next shows "2 of 3".
    const Case cases[] = {
        {"one alone", {kRecalculating}, 0, {"Recalculating node"}},
        {"three and another",
         {kRecalculating, kCleaning, kRecalculating, kRecalculating},
         0,
         {"Recalculating node 1 of 3", "Cleaning up...", "Recalculating node 2 of 3", "Recalculating node 3 of 3"}},
        {"queued while running", {kRecalculating, kRecalculating}, 1,
         {"Recalculating node 1 of 2", "Recalculating node 2 of 3", "Recalculating node 3 of 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sched s;
        std::vector<std::unique_ptr<Exec>> execs;
        std::vector<std::string> titles;
        auto queue = [&](SInt16 type) {
            execs.push_back(std::make_unique<Exec>());
            execs.back()->body = [&](TaskInput&, TaskOutput&) { titles.push_back(Window().title); };
            // Puts the letter in the high byte and a running number in the low ones, so that no
            // two tasks share a code and none can be taken for an equivalent of another.
            TaskInput in{UInt32('T') << 24 | UInt32(execs.size()), nullptr};
            s.NewTask(type, 5000, execs.back().get(), in, &s, 0);
        };
        for (SInt16 type : c.types) queue(type);
        // The list may grow while the first task queues more, but this pointer stays good because
        // the list holds pointers to the executors.
        Exec* first = execs.front().get();
        first->body = [&, added = c.addedByFirst](TaskInput&, TaskOutput&) {
            titles.push_back(Window().title);
            for (int i = 0; i < added; ++i) queue(kRecalculating);
        };
        manager->DoTasks(false);
        EXPECT_EQ(titles, c.titles);
        // The next run counts afresh.
        titles.clear();
        queue(kRecalculating);
        queue(kRecalculating);
        manager->DoTasks(false);
        EXPECT_EQ(titles, (std::vector<std::string>{"Recalculating node 1 of 2", "Recalculating node 2 of 2"}));
    }
}

// Destroying the manager drops what is queued without running or reporting it, and clears the
// global pointer so that later calls can tell it is gone.
TEST_F(TaskManagerTest, ManagerDestroyedWithQueuedTasksTellsNobody)
{
    Sched s;
    Exec e;
    s.Queue(&e, 'LEFT');
    delete manager;
    manager = nullptr;
    EXPECT_EQ(gTaskManager, nullptr);
    EXPECT_TRUE(s.heard.empty());
}

// Reporters know only this service. Title, counter and tick have to arrive at the same window and
// cancel check as direct calls on the manager, and the tick's answer has to come back.
TEST_F(TaskManagerTest, ProgressServiceForReportersGoesThroughTheManager)
{
    TaskManagerProgressService service;
    service.SetTitle("x");
    EXPECT_EQ(service.GetTitle(), "x");
    service.AdjustRunningTaskCount(1);
    EXPECT_EQ(Window().taskCounter, 1);
    service.AdjustRunningTaskCount(-1);
    Pump().PostKey(kEscapeCharCode);
    TheCancelConfirmDouble().answers.Push(true);
    EXPECT_TRUE(service.DoTick(0.3f, true, false));
    EXPECT_EQ(Window().bars, std::vector<float>{0.3f});
}

TEST_F(TaskManagerTest, OutermostReporterCountsItselfOnlyWhenNoTaskWaits)
{
    TaskManagerProgressService service;
    // Puts the service in place for the length of the test, so that the cursors below report to
    // this manager.
    ScopedService<ProgressService> progressSwap(&service);
    {
        SAnimationCursor alone(0, 0, 0, 1);
        EXPECT_EQ(Window().taskCounter, 1);
        {
            SAnimationCursor inner(0, 0, 0, 2);   // nested: no second count
            EXPECT_EQ(Window().taskCounter, 1);
        }
    }
    EXPECT_EQ(Window().taskCounter, 0);
    Sched s;
    Exec e;
    s.Queue(&e, 'WAIT');
    // Taken after queuing and used as the baseline: a reporter that starts while a task waits must
    // leave the number as it is, as the work is counted already.
    const SInt32 queued = Window().taskCounter;   // the waiting task shows already
    {
        SAnimationCursor behindATask(0, 0, 0, 1);
        EXPECT_EQ(Window().taskCounter, queued);
        EXPECT_TRUE(manager->AnyActivity());
    }
    EXPECT_EQ(Window().taskCounter, queued);
    // Empties the queue while the executor and the scheduler it refers to still exist.
    manager->DeleteAllTasks();
}

// ---- tasks that name an object ----

TEST_F(TaskManagerTest, TaskNamingAGoneObjectFindsNothingToTouch)
{
    // A deletion task as the shell runs them: done when its object lives,
    // cancelled when the object went before the task ran.
    struct Deleter : Exec {
        void ExecuteTask(TaskInput& in, TaskOutput& out) override
        {
            // Null means the object named in the input is gone. It must be checked before use,
            // since the input holds a reference that can go stale and not a share in the object.
            TaskExecutor* target = GetTaskInputObject(in);
            if (!target) {
                out.result = kTaskCancelled;
                return;
            }
            target->DeleteExec();
        }
    } deleter;
    Sched s;
    bool firstDeleted = false;
    auto* first = new Exec;
    first->deletedFlag = &firstDeleted;
    auto* second = new Exec;
    for (Exec* target : {first, second}) {
        TaskInput in{'Dele', nullptr};
        // Stores the reference in the input's data handle, which NewTask then takes over, so the
        // loop has nothing to dispose of.
        SetTaskInputObject(in, target);
        s.NewTask(57, 9999, &deleter, in, kThisScheduler, 0);
    }
    // Its deletion task stays in the queue, since the task's executor is the deleter and not the
    // object it names.
    delete second;  // gone before its deletion task runs
    manager->DoTasks(false);
    EXPECT_TRUE(firstDeleted);
    ASSERT_EQ(s.heard.size(), 2u);
    EXPECT_EQ(s.heard[0].result, kTaskDone);
    EXPECT_EQ(s.heard[1].result, kTaskCancelled);
}

TEST_F(TaskManagerTest, ExecutorRefDoesNotResolveToANewObjectAtTheSameAddress)
{
    // A fixed piece of storage forces the second object onto the address of the first, a reuse
    // that the ordinary allocator might or might not produce.
    alignas(Exec) unsigned char storage[sizeof(Exec)];
    auto* a = new (storage) Exec;
    TaskExecutorRef ref(a);
    TaskInput in{'Dele', nullptr};
    SetTaskInputObject(in, a);
    EXPECT_EQ(ref.Get(), a);
    EXPECT_EQ(GetTaskInputObject(in), a);
    a->~Exec();
    auto* b = new (storage) Exec;
    // Confirms the reuse first. If the addresses differed, the checks that follow would say
    // nothing about it.
    EXPECT_EQ(static_cast<void*>(b), static_cast<void*>(a));
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(GetTaskInputObject(in), nullptr);
    b->~Exec();
    DisposeHandle(in.data);
    // Three bytes that SetTaskInputObject did not write must be answered with null and not read as
    // a reference.
    TaskInput bad{'Dele', NewHandle(3)};
    EXPECT_EQ(GetTaskInputObject(bad), nullptr);
    DisposeHandle(bad.data);
    EXPECT_EQ(TaskExecutorRef().Get(), nullptr);
}

// Many executors in one block, so that their places in the table of live
// executors crowd together; every other one goes, in two orders: the
// survivors still resolve, the gone ones never do.
TEST_F(TaskManagerTest, ExecutorRefsStayRightWhileManyComeAndGo)
{
    constexpr size_t kCount = 5000;
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "removed last first" : "removed first first");
        // Built at its full size and not changed afterwards, so the executors keep their
        // addresses, one right after another.
        std::vector<Exec> block(kCount);
        std::vector<TaskExecutorRef> refs;
        for (Exec& e : block) refs.emplace_back(&e);
        std::vector<std::unique_ptr<Exec>> loose;
        for (size_t i = 0; i < kCount; ++i) loose.push_back(std::make_unique<Exec>());
        std::vector<TaskExecutorRef> looseRefs;
        for (auto& e : loose) looseRefs.emplace_back(e.get());
        for (size_t k = 0; k < kCount; ++k) {
            // Turns the count round for the second order, 0 becoming 4999. In both orders the even
            // places go, which removes 2500 of the loose executors.
            const size_t i = backwards ? kCount - 1 - k : k;
            if (i % 2 == 0) loose[i].reset();
        }
        for (size_t i = 0; i < kCount; ++i) {
            // None of the block was removed, so a wrong answer here means that removing a
            // neighbour disturbed an entry that should have stayed.
            ASSERT_EQ(refs[i].Get(), &block[i]) << i;
            if (i % 2 == 0)
                ASSERT_EQ(looseRefs[i].Get(), nullptr) << i;
            else
                ASSERT_EQ(looseRefs[i].Get(), loose[i].get()) << i;
        }
    }
}

// ---- cancel flags ----

TEST_F(TaskManagerTest, UserCancelSetsRegisteredFlagsOnly)
{
    // Starts at 7 to show that registering a flag clears it, whatever it held.
    UInt8 outer = 7;
    StCancelFlag a(outer);
    EXPECT_EQ(outer, 0);
    {
        UInt8 inner = 0;
        StCancelFlag b(inner);
        Pump().PostKey('.', cmdKey);
        // Answering no must leave the flags untouched and make the call return false, as if no key
        // had been pressed.
        TheCancelConfirmDouble().answers.Push(false);
        EXPECT_FALSE(UserCancelEvent(1));
        EXPECT_EQ(inner, 0);
        Pump().PostKey('.', cmdKey);
        EXPECT_TRUE(UserCancelEvent(0));  // no question without confirm
        EXPECT_EQ(inner, 1);
        EXPECT_EQ(TheCancelConfirmDouble().asked, 1);
    }
    // One cancel reaches each flag registered at that moment, the enclosing one as well as the
    // innermost.
    EXPECT_EQ(outer, 1);
    EXPECT_TRUE(manager->IsCancelled());
    UInt8 late = 0;
    // Registered after the cancel, so it starts clear. The call looks for a new key and does not
    // answer from the manager's cancelled state, which is still set.
    StCancelFlag c(late);
    EXPECT_FALSE(UserCancelEvent(1));  // nothing in the queue
    EXPECT_EQ(late, 0);
}

}  // namespace
