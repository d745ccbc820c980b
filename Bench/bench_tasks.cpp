// The task queue: queue and run 100,000 trivial tasks of mixed priority and
// readiness, and check that they ran in queue order.
#include "Source/Data/Tasks/TaskManager.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Each iteration queues the same kTasks tasks on a new TaskManager, drains the queue with DoTasks
// and then checks the order with the clock stopped. BenchExecutor records the tasks as they run,
// and BenchScheduler counts the finish notices.
constexpr int kTasks = 100000;

struct Ran {
    SInt32 effective;
    UInt32 serial;
};

// One executor for all tasks; its readiness depends on the task.
struct BenchExecutor : TaskExecutor {
    void ExecuteTask(TaskInput& in, TaskOutput&) override
    {
        const TaskItem* t = gTaskManager->CurrentTask();
        // The check takes the rank of a task as its priority plus ten times its readiness. A task
        // of priority 150 with code 6 has weight 200 and rank 2150, ahead of one of priority 2000
        // with code 4 and weight 0.
        ran.push_back({SInt32(t->priority) + 10 * Weight(in), t->serial});
    }
    SInt32 SampleLoaded(TaskInput& in) override { return Weight(in); }
    static SInt32 Weight(const TaskInput& in) { return SInt32(in.code % 4) * 100; }
    std::vector<Ran> ran;
};

struct BenchScheduler : TaskScheduler {
    void TaskFinished(TaskOutput&) override { ++heard; }
    long heard = 0;
};

void BM_QueueAndRunTasks(benchmark::State& state)
{
    std::mt19937 rng(11);
    std::vector<UInt32> priorities(kTasks);
    for (UInt32& p : priorities)
        p = 100 + rng() % 9900;
    for (auto _ : state) {
        auto* manager = new TaskManager;
        BenchExecutor executor;
        BenchScheduler scheduler;
        executor.ran.reserve(kTasks);
        for (int i = 0; i < kTasks; ++i) {
            TaskInput in{UInt32(i), nullptr};
            scheduler.NewTask(3, priorities[i], &executor, in, &scheduler, 0);
        }
        manager->DoTasks(false);

        state.PauseTiming();
        // Both counts must match first, so a lost task or notice fails as well as a wrong order.
        bool ordered = executor.ran.size() == size_t(kTasks) && scheduler.heard == kTasks;
        for (size_t i = 1; ordered && i < executor.ran.size(); ++i) {
            const Ran& a = executor.ran[i - 1];
            const Ran& b = executor.ran[i];
            // Higher rank comes first; among equals the lower serial, so ties keep their queue
            // order.
            ordered = a.effective > b.effective || (a.effective == b.effective && a.serial < b.serial);
        }
        delete manager;
        state.ResumeTiming();
        if (!ordered) {
            state.SkipWithError("tasks ran out of order");
            break;
        }
    }
    state.counters["tasks_per_s"] =
        benchmark::Counter(double(kTasks) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueueAndRunTasks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
