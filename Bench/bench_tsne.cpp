// Barnes-Hut t-SNE through the engine directly.
//
// BM_TSNE_10k: the 10,000 x 10 table Tests/Data/tsne/data_10k_10d.csv (or
// $QY_BENCH_DATA/tsne/...; skipped when absent) with its README's settings:
// perplexity 30, theta 0.5, 1000 iterations, exaggeration 12 until 250,
// momentum 0.5 then 0.8 from 250, learning rate 200, random start of seed
// 42. Arg: workers (0 all the pool offers, 1 one). Counters: seconds of
// set-up, iterations and total, and the exact KL divergence of the final
// layout (all pairs, double, P without exaggeration), computed here.
//
// BM_TSNE_100k: 100,000 x 10 generated blobs, 100 iterations on all
// workers; counters: set-up seconds and ms per iteration.
//
// The tests' single pass runs 100 iterations of the table and 20 of 10,000
// blobs.
#include "Bench/AppBenchMain.h"
#include "Bench/BenchSinglePass.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/TSNE/TSNE.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Read when a benchmark body runs: it cuts BM_TSNE_10k from 1000 iterations to 100, and
// BM_TSNE_100k from 100,000 points to 10,000 and from 100 iterations to 20.
bool gSinglePass = false;

// Values lie row after row, so column c of row r is values[r * columns + c]. Zero rows means that
// no usable line was read.
struct TsneBenchTable {
    std::vector<float> values;
    long rows = 0;
    long columns = 0;
};

// The file is parsed on the first call only; later calls return the same table, so QY_BENCH_DATA
// is looked up once per process.
const TsneBenchTable& TsneBenchTenK()
{
    static const TsneBenchTable table = [] {
        TsneBenchTable t;
        const char* dir = std::getenv("QY_BENCH_DATA");
        // A file that cannot be opened leaves the stream failed: the loop below never runs and the
        // empty table makes BM_TSNE_10k skip.
        std::ifstream in(std::string(dir ? dir : QY_SOURCE_DIR "/Tests/Data") + "/tsne/data_10k_10d.csv");
        std::string line;
        while (std::getline(in, line)) {
            std::stringstream s(line);
            std::string cell;
            long columns = 0;
            std::vector<float> row;
            bool numeric = true;
            while (std::getline(s, cell, ',')) {
                char* end = nullptr;
                const float v = std::strtof(cell.c_str(), &end);
                // strtof leaves end at the cell's start when it finds no number, so one such cell
                // rules out the whole line.
                numeric = numeric && end != cell.c_str();
                row.push_back(v);
                ++columns;
            }
            if (!numeric || columns == 0) continue;  // a header
            // The first numeric line sets the width and lines of another width are dropped, which
            // keeps values.size() equal to rows * columns.
            if (t.columns == 0) t.columns = columns;
            if (columns != t.columns) continue;
            t.values.insert(t.values.end(), row.begin(), row.end());
            ++t.rows;
        }
        return t;
    }();
    return table;
}

// v must not be empty, as its last index is used, and its size must fit SInt32. Both callers keep
// to this: the 10k benchmark returns early on an empty table, and the generated one holds at most
// 1,000,000 values.
TSArray<float> TsneBenchArray(const std::vector<float>& v)
{
    TSArray<float> a;
    a.ExpandTo(static_cast<SInt32>(v.size()));
    (void)a[static_cast<SInt32>(v.size() - 1)];
    std::copy(v.begin(), v.end(), a.GetData());
    return a;
}

// KL(P || Q) of layout y over all pairs, Q the Student-t similarities
// normalised over all ordered pairs.
double TsneBenchKL(const TSNE& engine, const float* y)
{
    const long N = engine.GetN();
    double Z = 0.0;
    // The inner loop does not test for j == i: that term is exactly 1 / (1 + 0) = 1 and is taken
    // off afterwards. The cost is quadratic, 100 million terms for 10,000 points.
    for (long i = 0; i < N; ++i) {
        const double xi = y[2 * i], yi = y[2 * i + 1];
        double s = 0.0;
        for (long j = 0; j < N; ++j) {
            const double dx = xi - y[2 * j], dy = yi - y[2 * j + 1];
            s += 1.0 / (1.0 + dx * dx + dy * dy);
        }
        Z += s - 1.0;  // the pair (i, i)
    }
    // Row i's neighbours sit at indices rs[i] up to but not including rs[i + 1]. Only these stored
    // pairs are summed, since a pair with P = 0 adds nothing to the divergence; Z still needs all
    // pairs.
    const auto& rs = engine.RowStart();
    double kl = 0.0;
    for (long i = 0; i < N; ++i)
        for (UInt32 k = rs[i]; k < rs[i + 1]; ++k) {
            const double p = engine.Affinities()[k];
            // The limit of p * log(p / q) at p = 0 is 0, but computing it would give NaN.
            if (p <= 0.0) continue;
            const long j = engine.Neighbours()[k];
            const double dx = double(y[2 * i]) - y[2 * j], dy = double(y[2 * i + 1]) - y[2 * j + 1];
            // For example, a squared distance of 1 and Z = 1000 give q = 0.5 / 1000 = 0.0005.
            const double q = 1.0 / (1.0 + dx * dx + dy * dy) / Z;
            kl += p * std::log(p / q);
        }
    return kl;
}

double TsneBenchSeconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One pool serves both benchmarks. It is built on first use, which falls before the timed loops,
// so its creation is not measured.
MPTaskController& TsneBenchPool()
{
    static MPTaskController pool(true);
    return pool;
}

void BM_TSNE_10k(benchmark::State& state)
{
    const TsneBenchTable& table = TsneBenchTenK();
    // This return comes before the global pool is swapped, so there is nothing to restore.
    if (table.rows == 0) {
        state.SkipWithError("no Tests/Data/tsne/data_10k_10d.csv (QY_BENCH_DATA)");
        return;
    }
    // The global is pointed at the benchmark's pool for the loop and put back afterwards; an exit
    // added in between must restore it too.
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = &TsneBenchPool();
    // These are overwritten, not summed, so they describe the last pass; the registration asks for
    // just one.
    double setup = 0.0, iterations = 0.0, kl = 0.0;
    const long kIterations = gSinglePass ? 100 : 1000;
    for (auto _ : state) {
        TSArray<float> X = TsneBenchArray(table.values);
        TSArray<float> Y;
        TSNE engine;
        engine.SetWorkerLimit(state.range(0));
        const auto start = std::chrono::steady_clock::now();
        engine.Initialize(X, table.rows, table.columns, 2, 0.5f, 30.0f, 42, Y, kIterations, 250, 250, 0.5f, 0.8f,
                          12.0f, 200.0f, true, false, false);
        setup = TsneBenchSeconds(start);
        const auto run = std::chrono::steady_clock::now();
        engine.Iterate(Y, 0, kIterations);
        iterations = TsneBenchSeconds(run);
        // The quadratic KL pass is kept out of the time the library reports. The set-up and
        // iteration counters have their own clock readings and end before it.
        state.PauseTiming();
        kl = TsneBenchKL(engine, Y.GetData());
        state.ResumeTiming();
    }
    gMPTaskController = saved;
    state.counters["setup_s"] = setup;
    state.counters["iterations_s"] = iterations;
    state.counters["total_s"] = setup + iterations;
    state.counters["KL"] = kl;
    state.counters["workers"] = static_cast<double>(state.range(0) > 0 ? state.range(0) : TsneBenchPool().GetAvailableTaskCount());
}
// Real time is used because the work is spread over pool threads, whose CPU time the calling
// thread's clock would miss.
BENCHMARK(BM_TSNE_10k)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TSNE_100k(benchmark::State& state)
{
    constexpr long D = 10;
    const long N = gSinglePass ? 10000 : 100000, kIterations = gSinglePass ? 20 : 100;
    // Filled once with the N of the first call. That holds for later calls because gSinglePass
    // does not change after main sets it.
    static const std::vector<float> values = [N] {
        std::mt19937 rng(100);
        std::normal_distribution<float> g(0.0f, 1.0f);
        std::vector<float> v(static_cast<size_t>(N * D));
        for (long n = 0; n < N; ++n) {
            // Point n belongs to blob n % 20. Point 23 is in blob 3, so its column 2 is centred on
            // ((21 + 6) % 11) * 2.5 = 12.5, with unit noise around it.
            const long blob = n % 20;
            for (long d = 0; d < D; ++d) v[n * D + d] = g(rng) + ((blob * 7 + d * 3) % 11) * 2.5f;
        }
        return v;
    }();
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = &TsneBenchPool();
    double setup = 0.0, perIteration = 0.0;
    for (auto _ : state) {
        TSArray<float> X = TsneBenchArray(values);
        TSArray<float> Y;
        TSNE engine;
        const auto start = std::chrono::steady_clock::now();
        engine.Initialize(X, N, D, 2, 0.5f, 30.0f, 42, Y, kIterations, 250, 250, 0.5f, 0.8f, 12.0f, 200.0f, true,
                          false, false);
        setup = TsneBenchSeconds(start);
        const auto run = std::chrono::steady_clock::now();
        engine.Iterate(Y, 0, kIterations);
        // Seconds to milliseconds per iteration: 12 s for 100 iterations gives 120.
        perIteration = TsneBenchSeconds(run) * 1000.0 / kIterations;
    }
    gMPTaskController = saved;
    state.counters["setup_s"] = setup;
    state.counters["ms_per_iteration"] = perIteration;
}
BENCHMARK(BM_TSNE_100k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Must come before RunBenchmarks, as the bodies choose their sizes from this flag.
    gSinglePass = IsSinglePass(argc, argv);
    return RunBenchmarks(argc, argv);
}
