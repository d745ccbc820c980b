// What a loaded sample costs in a workspace against what its data cost:
// 96 copies of one real well file (with a spillover matrix, so every load
// also compensates) added to a workspace, then each sample's events read
// with Reload and, right after it, the same file read by the FCS reader
// alone, so that both see the same caches and the same load on the machine.
//
// A load is Reload and the values of every parameter, as a graph of each
// parameter would ask for them.
// Reported: ms per sample for the workspace's load, for its Reload alone
// and for the reader alone, for the first load of each sample (in the
// first call for each argument: memory fresh from the system for pool 0,
// which runs first), the ratio of load to reader by the clock and
// by this thread's processor time; MB per loaded sample (heap in use after the 96 first
// loads less before them) against kept_MB, events x parameters with values
// x 2 bytes (the 16-bit channels a sample keeps per value). The argument pool is 0
// for the main thread alone, 1 for the worker pool.
#include "Bench/AppBenchMain.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

using LoadClock = std::chrono::steady_clock;
constexpr int kWells = 96;
const char* const kWell = "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs";

std::string WellSource()
{
    const char* dir = std::getenv("QY_BENCH_DATA");
    return (std::filesystem::path(dir ? dir : QY_SOURCE_DIR "/Tests/Data") / "fcs" / kWell).string();
}

// The folder of copies, written once per run.
struct WellFolder {
    std::string root, path;
    WellFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qy-bench-load-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        root = templ;
        path = templ + "/Wells";
        std::filesystem::create_directories(path);
        for (int i = 0; i < kWells; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/Well_%03d.fcs", i + 1);
            std::filesystem::copy_file(WellSource(), path + name);
        }
    }
    ~WellFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Bytes the heap has handed out and not taken back: unlike the resident
// size, blocks freed by an earlier run and reused do not hide a load's.
double HeapBytes()
{
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

double Since(LoadClock::time_point start)
{
    return std::chrono::duration<double>(LoadClock::now() - start).count();
}

// Seconds of processor time this thread has used: steadier than the clock
// on a busy machine, and without the pool's workers.
double ThreadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The sample's events and the values of every parameter: without the pool
// the compensated ones are made on first use, not during the read.
bool LoadAll(FSample* s)
{
    if (s->Reload(true) != noErr) return false;
    for (SInt16 p = 0; p < s->GetNParms(); ++p) {
        GParameter* parm = s->GetParmNoLoad(p);
        if (!s->LoadParm(parm)) return false;
    }
    return true;
}

void BM_SampleLoad(benchmark::State& state)
{
    static WellFolder sFolder;
    static MPTaskController* sPool = new MPTaskController(true);
    const bool pooled = state.range(0) != 0;
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = pooled ? sPool : nullptr;

    auto ws = std::make_unique<FWorkspace>();
    FSSpec folder{};
    FSPathMakeFSSpec(sFolder.path, &folder);
    ws->AddFSSpec(true, folder, nullptr);
    FGroup* all = ws->GetGroupMgr()->AllSamplesGroup();
    std::vector<FSample*> samples;
    for (SInt32 i = 0; all != nullptr && i < all->GetCount(); ++i) samples.push_back(ws->FindSampleByID(all->GetMember(i)));
    if (samples.size() != size_t(kWells)) {
        state.SkipWithError("the wells were not added whole");
        gMPTaskController = saved;
        return;
    }
    std::vector<FSSpec> files(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) files[i] = samples[i]->GetFSSpec();

    // Memory: the first loads of every sample, nothing else in between, none
    // of them in a block an earlier read left kept for reuse.
    ReleaseKeptLargeDataBlocks();
    const double before = HeapBytes();
    const LoadClock::time_point firstStart = LoadClock::now();
    for (FSample* s : samples)
        if (!LoadAll(s)) state.SkipWithError("a well did not load");
    // Google Benchmark calls this more than once: the first call's figures
    // are those of memory fresh from the system, the later ones reuse what
    // an earlier call freed.
    static std::map<SInt64, std::pair<double, double>> sFirstCall;
    const auto [found, firstCall] =
        sFirstCall.emplace(state.range(0), std::pair{Since(firstStart), (HeapBytes() - before) / double(samples.size())});
    (void)firstCall;
    const double first = found->second.first;
    const double perSample = found->second.second;
    double kept = 0;
    for (SInt16 p = 0; p < samples[0]->GetNParms(); ++p)
        if (GParameter* parm = samples[0]->GetParmNoLoad(p); parm != nullptr && parm->GetDataPtr() != nullptr)
            kept += 2.0 * double(samples[0]->GetNRows());
    for (FSample* s : samples) s->Purge(0);

    double load = 0, read = 0, reload = 0, loadCpu = 0, readCpu = 0;
    SInt64 loads = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < samples.size(); ++i) {
            LoadClock::time_point start = LoadClock::now();
            double cpu = ThreadSeconds();
            if (samples[i]->Reload(true) != noErr) state.SkipWithError("a well did not load");
            reload += Since(start);
            if (!LoadAll(samples[i])) state.SkipWithError("a well did not load");
            load += Since(start);
            loadCpu += ThreadSeconds() - cpu;
            start = LoadClock::now();
            cpu = ThreadSeconds();
            FCSFileStream stream(files[i], nullptr);
            stream.Open();
            if (stream.Parse(true, 0, false) != noErr) state.SkipWithError("the reader alone failed");
            read += Since(start);
            readCpu += ThreadSeconds() - cpu;
            samples[i]->Purge(0);
            ++loads;
        }
    }
    gMPTaskController = saved;
    ws->SetModified(false);
    ws.reset();
    const double n = double(loads > 0 ? loads : 1);
    state.counters["load_ms/sample"] = load * 1e3 / n;
    state.counters["reader_ms/sample"] = read * 1e3 / n;
    state.counters["load/reader"] = read > 0 ? load / read : 0.0;
    state.counters["reload_ms/sample"] = reload * 1e3 / n;
    state.counters["first_load_ms/sample"] = first * 1e3 / double(samples.size());
    state.counters["load_cpu/reader_cpu"] = readCpu > 0 ? loadCpu / readCpu : 0.0;
    state.counters["MB/sample"] = perSample / 1e6;
    state.counters["kept_MB/sample"] = kept / 1e6;
}

BENCHMARK(BM_SampleLoad)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return RunAppBenchmarks(argc, argv);
}
