// The cluster engine on the main thread: dividing a population of
// 1,000,000 events x 6 parameters at resolution 256 into bins (event
// matrix, division tree, bins and groups), then one joining run on its bins.
//
// The events are eight normal blobs of different spreads on a background of
// 5 % uniform events, so the tree meets shaving, separation and undivided
// nodes. Reported: ms per division (events/s, bins made) and per join
// (clusters before and after).
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/Analysis/Platforms/Cluster/Cluster.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr SInt32 kClusterBenchEvents = 1'000'000;
constexpr SInt32 kClusterBenchParameters = 6;
constexpr SInt32 kClusterBenchBlobs = 8;

struct ClusterBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* node = nullptr;
    SStringArray names;
    ClusterBenchSetup()
    {
        InstallClassLibraryServices();
        sample = new FSample(&workspace);
        sample->SetNRows(kClusterBenchEvents);
        std::mt19937 random(17);
        std::uniform_real_distribution<double> anywhere(0.0, 1023.0);
        std::vector<std::vector<double>> centres(kClusterBenchBlobs, std::vector<double>(kClusterBenchParameters));
        for (auto& c : centres)
            for (double& x : c) x = 120.0 + anywhere(random) * 0.75;
        std::vector<UInt16*> data;
        for (SInt32 p = 0; p < kClusterBenchParameters; ++p) {
            const std::string name = "P" + std::to_string(p);
            data.push_back(graphbench::MakeBenchParameter(sample, name.c_str())->GetDataPtr());
            *names[SStringArray::NextNewElement] = SString(name.c_str());
        }
        for (SInt32 e = 0; e < kClusterBenchEvents; ++e) {
            const bool background = e % 20 == 0;
            const SInt32 blob = e % kClusterBenchBlobs;
            std::normal_distribution<double> spread(0.0, 12.0 + 3.0 * blob);
            for (SInt32 p = 0; p < kClusterBenchParameters; ++p) {
                const double v = background ? anywhere(random) : centres[size_t(blob)][size_t(p)] + spread(random);
                data[size_t(p)][e] = UInt16(std::clamp(v, 0.0, 1023.0));
            }
        }
        graphbench::LoadBenchGates(sample, kClusterBenchEvents);
        node = new FSampleNode(sample, SString("S"), &workspace);
    }
};

ClusterBenchSetup& TheClusterBench()
{
    static ClusterBenchSetup setup;
    return setup;
}

void ClusterBenchSettings(Cluster& engine)
{
    engine.SetAttribute(Cluster::kResolution, 256.0f);
    engine.SetAttribute(Cluster::kShaveMinimumChannels, 0.05f);
    engine.SetAttribute(Cluster::kMinChannelDivision, 0.0f);
}

void BM_ClusterDivision(benchmark::State& state)
{
    ClusterBenchSetup& setup = TheClusterBench();
    Cluster engine;
    ClusterBenchSettings(engine);
    for (auto _ : state) {
        engine.CreateClusters(setup.node, setup.names);
        benchmark::DoNotOptimize(engine.GetClusterCount());
    }
    state.counters["bins"] = double(engine.CountBins());
    state.counters["events/s"] = benchmark::Counter(double(kClusterBenchEvents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClusterDivision)->Unit(benchmark::kMillisecond)->UseRealTime();

// One joining run on the bins of a fresh division (the division untimed).
void BM_ClusterJoin(benchmark::State& state)
{
    ClusterBenchSetup& setup = TheClusterBench();
    Cluster engine;
    ClusterBenchSettings(engine);
    SInt32 before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.CreateClusters(setup.node, setup.names);
        before = engine.GetClusterCount();
        state.ResumeTiming();
        engine.JoinClusters();
        benchmark::DoNotOptimize(engine.GetClusterCount());
    }
    state.counters["clusters before"] = double(before);
    state.counters["clusters after"] = double(engine.GetClusterCount());
}
BENCHMARK(BM_ClusterJoin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
