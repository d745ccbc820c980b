// The formula language computing a derived parameter: per event the
// parameter values are set as variables and the tree is evaluated.
#include "Source/Data/Parser/FunctionInterpreter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times formula evaluation over a million synthetic events for three formulas of differing shape.
// ComputeDerived builds an interpreter once, looks up the variable indices, then sets the values
// and evaluates for each event, so parsing setup stays outside the timed loop. The events are
// built on first use and shared by all three benchmarks.
constexpr int kEvents = 1000000;

struct Events {
    std::vector<float> x, y;
    Events() : x(kEvents), y(kEvents)
    {
        for (int i = 0; i < kEvents; ++i) {
            // The LL keeps the product from overflowing int at large i. For i = 1, x is 7919.5 and
            // y is 281 + 1 = 282; y is never below 1, so x/y cannot divide by zero.
            x[i] = static_cast<float>((i * 7919LL) % 262144) + 0.5f;
            y[i] = static_cast<float>((i * 104729LL) % 1024) + 1.0f;
        }
    }
};

const Events& TheEvents()
{
    static Events events;
    return events;
}

void ComputeDerived(benchmark::State& state, const char* formula)
{
    const Events& events = TheEvents();
    SString text(formula);
    const char* p = static_cast<const char*>(text);
    ParseInfo info;
    info.formulaStart = p;
    info.segmentStart = p;
    // segmentEnd points at the last character, not past it: for "x/y" it is p + 2.
    info.segmentEnd = p + text.Length() - 1;
    FunctionInterpreter interpreter(&info);
    // The derived parameter maps each unassigned variable to a parameter.
    SInt32 xIndex = -1, yIndex = -1, index = -1;
    SString name;
    // Any name other than x is taken as y, so formulas here may use only these two variables.
    while (interpreter.GetNextUnassignedVariable(index, name)) {
        if (name.IsEqual(SString("x")))
            xIndex = index;
        else
            yIndex = index;
    }
    std::vector<float> out(kEvents);
    SString result;
    bool isString = false;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            // x is set without a check, so every formula must contain it; y may be absent.
            interpreter.SetVariableValue(events.x[i], xIndex);
            if (yIndex >= 0)
                interpreter.SetVariableValue(events.y[i], yIndex);
            out[i] = static_cast<float>(interpreter.Evaluate(result, isString));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(kEvents) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

void BM_DerivedRatio(benchmark::State& state) { ComputeDerived(state, "x/y"); }
void BM_DerivedAlgebraic(benchmark::State& state)
{
    // x can be as low as 0.5, and MAX keeps the argument of LOG at 1 or more.
    ComputeDerived(state, "LOG(MAX(x,1))*2.5+y/3-ABS(x-y)");
}
void BM_DerivedConditional(benchmark::State& state)
{
    // The data reach both branches: event 0 has x = 0.5 and y = 1, event 1 has x = 7919.5 and y =
    // 282.
    ComputeDerived(state, "IF(x>y,SQRT(x),x^2/1000)+(x%7)");
}

}   // namespace

BENCHMARK(BM_DerivedRatio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DerivedAlgebraic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DerivedConditional)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
