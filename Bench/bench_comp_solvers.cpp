// The per-event kernels of compensation on one core: an LU solve of 20
// values, least squares from 30 detectors to 20 fluorochromes by pivoted QR,
// and the same by the weighted pseudo-inverse. Items are events.
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/Compensation/QRSolver.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kOutputs = 20;
constexpr int kDetectors = 30;
constexpr int kEventBlock = 4096;

// A spillover-like system by columns: 1 on the diagonal, spill below 0.3.
std::vector<double> CompBenchSystem(int rows, int cols, std::mt19937& rng)
{
    // Dividing by the column count keeps the system well conditioned: with 20 columns each spill
    // is below 0.015, so the 19 off-diagonal values of a square row add up to less than 0.285
    // against the 1 on the diagonal.
    std::uniform_real_distribution<double> spill(0.0, 0.3 / cols);
    std::vector<double> a(size_t(rows) * cols);
    // The index c * rows + r keeps each column contiguous; with 30 rows, row 2 of column 1 is at
    // 32. Values are drawn in this loop order, so swapping the loops would change the system a
    // given seed produces.
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            a[size_t(c) * rows + r] = r == c ? 1.0 : spill(rng);
    return a;
}

// Events lie one after another, each with its values together, so event e starts at e * values.
std::vector<double> CompBenchEvents(int values, std::mt19937& rng)
{
    std::uniform_real_distribution<double> measured(-100.0, 260000.0);
    std::vector<double> events(size_t(values) * kEventBlock);
    for (double& v : events)
        v = measured(rng);
    return events;
}

void BM_CompLUSolve20(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::vector<double> lu = CompBenchSystem(kOutputs, kOutputs, rng);
    std::vector<short> pivots(kOutputs);
    // Factoring is done once, outside the timed loop; each solve then needs both the factors and
    // the pivots from this call.
    Compensation::LUDecomposeChecked(lu.data(), kOutputs, pivots.data(), "bench");
    const std::vector<double> events = CompBenchEvents(kOutputs, rng);
    std::vector<double> y(kOutputs);
    for (auto _ : state) {
        for (int e = 0; e < kEventBlock; ++e) {
            const double* in = events.data() + size_t(e) * kOutputs;
            // The solve works in place, so each event is copied into y first, and the copy is part
            // of the measured time. Without it a solve would start from the previous answer. The
            // vector already has the size, so nothing is allocated.
            y.assign(in, in + kOutputs);
            Compensation::LUBackSubstitute(lu.data(), kOutputs, pivots.data(), y.data());
            benchmark::DoNotOptimize(y.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kEventBlock);
}
BENCHMARK(BM_CompLUSolve20);

void CompBenchLeastSquares(benchmark::State& state, bool weighted)
{
    std::mt19937 rng(2);
    std::vector<double> a = CompBenchSystem(kDetectors, kOutputs, rng);
    // Unit weights favour no detector, so both methods fit the same least-squares problem. Only
    // the null or non-null weights pointer passed to the solver tells the two cases apart.
    std::vector<double> weights(kDetectors, 1.0);
    QRSolver solver(kDetectors, kOutputs, a.data(), 1, weighted ? weights.data() : nullptr, nullptr, "bench");
    std::vector<double> events = CompBenchEvents(kDetectors, rng);
    std::vector<double> x(kOutputs);
    for (auto _ : state) {
        for (int e = 0; e < kEventBlock; ++e) {
            solver.Solve(events.data() + size_t(e) * kDetectors, x.data(), 0);
            benchmark::DoNotOptimize(x.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kEventBlock);
}

void BM_CompQRLeastSquares30x20(benchmark::State& state) { CompBenchLeastSquares(state, false); }
BENCHMARK(BM_CompQRLeastSquares30x20);

void BM_CompWeightedInverse30x20(benchmark::State& state) { CompBenchLeastSquares(state, true); }
BENCHMARK(BM_CompWeightedInverse30x20);

} // namespace

BENCHMARK_MAIN();
