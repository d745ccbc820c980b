// The simple formula language as Boolean gates use it: a four-operator
// expression of two parameters over 10,000,000 events, one interpreter per
// thread (plain std::threads, each taking an equal slice of the events).
// Reports events per second, per event (set the variables, Evaluate) and in
// blocks over the parameter columns (EvaluateEvents).
#include "Source/Data/Parser/SimpleParser.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr SInt32 kEvents = 10000000;
// The interpreters address the variables by number: a is 0 and b is 1. Both benchmarks supply
// their values in that order.
const char kFormula[] = "(a+b)*(a-b)/2";

// The input columns are floats, while the results are doubles as Evaluate and EvaluateEvents
// deliver them. All three vectors get their full size here, so no thread ever resizes them.
struct EventData {
    std::vector<float> a, b;
    std::vector<double> results;
    EventData() : a(kEvents), b(kEvents), results(kEvents)
    {
        // The fixed seed gives both benchmarks the same events on each run; a and b are drawn in
        // turn from one generator.
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> dist(0.f, 262144.f);
        for (SInt32 i = 0; i < kEvents; ++i) {
            a[static_cast<size_t>(i)] = dist(gen);
            b[static_cast<size_t>(i)] = dist(gen);
        }
    }
};

EventData& Data()
{
    // Built on first use and then shared by both benchmarks, which overwrite the same results
    // column.
    static EventData data;
    return data;
}

// SetVariableValue stores values in the interpreter, so threads cannot share one. They are made
// before the timed loop, which keeps their construction out of the measurement.
std::vector<std::unique_ptr<SimpleFunctionInterpreter>> MakeInterpreters(int threads)
{
    std::vector<std::unique_ptr<SimpleFunctionInterpreter>> interpreters;
    for (int t = 0; t < threads; ++t)
        interpreters.push_back(std::make_unique<SimpleFunctionInterpreter>(SString(kFormula)));
    return interpreters;
}

// Calls work(t, first, last) once on each of the new threads and returns when all have finished.
// Starting and joining the threads is part of the measured time.
template <class Work>
void RunOnThreads(int threads, Work work)
{
    std::vector<std::thread> workers;
    // The index t is captured by value because the loop changes it while threads start; work can
    // be captured by reference because it outlives the joins below.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&work, t, threads] {
            // The product is 64-bit because kEvents * t passes the SInt32 range from t = 215.
            // Neighbouring slices share a bound, so no event is missed or done twice: three
            // threads get 0, 3,333,333 and 6,666,666 as their starts, and the last ends at
            // 10,000,000.
            SInt32 first = static_cast<SInt32>(static_cast<int64_t>(kEvents) * t / threads);
            SInt32 last = static_cast<SInt32>(static_cast<int64_t>(kEvents) * (t + 1) / threads);
            work(t, first, last);
        });
    for (std::thread& w : workers)
        w.join();
}

void Report(benchmark::State& state)
{
    // Counts every event once per iteration, whatever the number of threads, so the rates of
    // different thread counts compare directly.
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["events_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kEvents, benchmark::Counter::kIsRate);
}

// The per-event path: set both variables and evaluate the compiled code.
void BM_SimpleFormulaPerEvent(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    EventData& data = Data();
    auto interpreters = MakeInterpreters(threads);
    for (auto _ : state) {
        RunOnThreads(threads, [&](int t, SInt32 first, SInt32 last) {
            SimpleFunctionInterpreter& in = *interpreters[static_cast<size_t>(t)];
            const float* a = data.a.data();
            const float* b = data.b.data();
            double* out = data.results.data();
            for (SInt32 k = first; k < last; ++k) {
                in.SetVariableValue(a[k], 0);
                in.SetVariableValue(b[k], 1);
                out[k] = in.Evaluate();
            }
        });
        benchmark::DoNotOptimize(data.results.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

// The block path over the parameter columns.
void BM_SimpleFormulaBlocks(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    EventData& data = Data();
    auto interpreters = MakeInterpreters(threads);
    for (auto _ : state) {
        RunOnThreads(threads, [&](int t, SInt32 first, SInt32 last) {
            // Columns and results are shifted by the same first, so index 0 of the block is event
            // first in all of them. The count is therefore last - first, not last.
            const float* columns[] = {data.a.data() + first, data.b.data() + first};
            interpreters[static_cast<size_t>(t)]->EvaluateEvents(columns, 2, last - first,
                                                                 data.results.data() + first);
        });
        benchmark::DoNotOptimize(data.results.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void ThreadCounts(benchmark::internal::Benchmark* b)
{
    // hardware_concurrency may return 0 when the number is unknown; then, as on a single core,
    // only the one-thread case is registered.
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    b->Arg(1);
    if (cores > 1)
        b->Arg(cores);
}

// Wall time is needed here: the work runs on other threads, whose CPU time the library does not
// count by default.
BENCHMARK(BM_SimpleFormulaPerEvent)->Apply(ThreadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleFormulaBlocks)->Apply(ThreadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
