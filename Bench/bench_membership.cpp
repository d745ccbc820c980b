// The membership matrix over 10,000,000 events: counting a population's
// events by row width, writing a complement column from a population mask
// (function 14) and a per-event loop over a population through a looping
// slot, each on one thread and on the worker pool.
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/SMemberMgr.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr SInt32 kEvents = 10'000'000;
// A dispatch number no subsystem uses in this program.
constexpr UInt32 kBenchFunction = kMP_Histogram;

MPTaskController& Pool()
{
    static MPTaskController* sPool = new MPTaskController(true);
    return *sPool;
}

// A matrix with gates up to lastBit, about 7 of 8 events inside each.
std::unique_ptr<SMemberMgr> MakeMatrix(SInt16 lastBit)
{
    auto m = std::make_unique<SMemberMgr>(kEvents, 1);
    if (m->Load() != noErr)
        return nullptr;
    SInt16 bit = 0;
    while (bit < lastBit)
        bit = m->Reserve();
    std::mt19937 random(3);
    for (SInt32 e = 0; e < kEvents; ++e)
        for (SInt16 b = 1; b < lastBit; ++b)
            if (random() % 8 == 0)
                m->Set(e, b, 0);
    return m;
}

SMemberMgr& Matrix(SInt16 lastBit)
{
    // Kept for the whole run: a matrix destroyed among the static
    // destructors would purge through memory managers already gone.
    static SMemberMgr* sMatrices[128] = {};
    auto& m = sMatrices[lastBit];
    if (!m)
        m = MakeMatrix(lastBit).release();
    return *m;
}

SInt32 PopulationMask(SMemberMgr& m, std::initializer_list<SInt16> bits)
{
    SInt32 mask = GMM_NewMask(m.GetMaskSize());
    for (SInt16 b : bits)
        GMM_ModifyBit(mask, b, 1);
    return mask;
}

// range(0): the last gate bit (7: 1-byte rows, 20: 4-byte rows, 90: 12-byte
// rows); the population holds three bits, the last in the widest byte.
// range(1): 0 one thread, 1 the pool.
void BM_Count(benchmark::State& state)
{
    const SInt16 lastBit = SInt16(state.range(0));
    SMemberMgr& m = Matrix(lastBit);
    SInt32 mask = PopulationMask(m, {1, 3, SInt16(lastBit - 1)});
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = state.range(1) ? &Pool() : nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(m.Count(mask));
    gMPTaskController = saved;
    GMM_ReleaseMask(mask);
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["rowBytes"] = m.GetMaskSize();
}
BENCHMARK(BM_Count)
    ->Args({7, 0})->Args({7, 1})->Args({20, 0})->Args({20, 1})->Args({90, 0})->Args({90, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// range(1): 0 one thread, 1 the pool.
void BM_Complement(benchmark::State& state)
{
    const SInt16 lastBit = SInt16(state.range(0));
    SMemberMgr& m = Matrix(lastBit);
    SInt32 mask = PopulationMask(m, {1, 3, SInt16(lastBit - 2)});
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = state.range(1) ? &Pool() : nullptr;
    for (auto _ : state)
        m.SetNotBit(mask, lastBit);
    gMPTaskController = saved;
    GMM_ReleaseMask(mask);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_Complement)
    ->Args({7, 0})->Args({7, 1})->Args({20, 0})->Args({20, 1})->Args({90, 0})->Args({90, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

struct LoopRecord {
    SMemberMgr* matrix;
    SInt32 slot, first, last;
    SInt32 inside;
};

bool LoopWork(void* record, MPProgress&, SInt32)
{
    auto* r = static_cast<LoopRecord*>(record);
    SInt32 inside = 0;
    for (SInt32 e = r->first; e <= r->last; ++e)
        inside += r->matrix->LoopingTest(e, r->slot);
    r->inside = inside;
    return true;
}

// A per-event loop over a population, as gate computations and statistics
// run it: one looping slot, LoopingTest per event.
void BM_PopulationLoop(benchmark::State& state)
{
    MPRegisterWorkerFunction(kBenchFunction, LoopWork);
    SMemberMgr& m = Matrix(20);
    SInt32 mask = PopulationMask(m, {1, 3, 18});
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = state.range(0) ? &Pool() : nullptr;
    for (auto _ : state) {
        bool all = false, none = false;
        SInt32 slot = -1;
        StLoopSetup loop(&m, mask, all, none, slot);
        const EventCut cut = MakeEventCut(kEvents, 0);
        std::vector<LoopRecord> records(size_t(cut.pieces));
        SInt64 inside = 0;
        if (!gMPTaskController) {
            records[0] = {&m, slot, 0, kEvents - 1, 0};
            MPProgress progress;
            LoopWork(&records[0], progress, 0);
        } else {
            MPTaskList list;
            for (SInt32 k = 0; k < cut.pieces; ++k) {
                records[size_t(k)] = {&m, slot, cut.First(k), cut.Last(k, kEvents), 0};
                gMPTaskController->DoTask({kBenchFunction, &records[size_t(k)], nullptr}, list,
                                          false, true);
            }
            gMPTaskController->WaitForTasks(list, -1);
        }
        for (auto& r : records)
            inside += r.inside;
        benchmark::DoNotOptimize(inside);
    }
    gMPTaskController = saved;
    GMM_ReleaseMask(mask);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PopulationLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
