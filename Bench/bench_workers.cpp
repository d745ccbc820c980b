// The worker pool: the cost of posting one slice per processor and waiting
// for them, and how a memory-bound pass scales with the number of slices,
// against the machine's single-thread memcpy bandwidth.
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A dispatch number no subsystem uses in this program.
constexpr UInt32 kBenchFunction = kMP_Histogram;
// At two bytes each this is 200 MB.
constexpr size_t kValues = 100'000'000;

// Returns at once, so BM_PostAndWait times the pool's own overhead and no work.
bool EmptyWork(void*, MPProgress&, SInt32) { return true; }

// One slice's input and result, covering data[first] up to but not including data[end]. The worker
// writes sum and the poster reads it after WaitForTasks.
struct SumRecord {
    const UInt16* data;
    size_t first;
    size_t end;
    UInt64 sum;
};

// Vectorised like the hot loops of the real worker functions would be.
__attribute__((optimize("tree-vectorize"))) bool SumWork(void* record, MPProgress& progress, SInt32)
{
    auto* r = static_cast<SumRecord*>(record);
    // Summed locally and stored once at the end, so workers do not keep writing to records that
    // lie side by side in memory.
    UInt64 sum = 0;
    // Blocks of 65,536 values fit a 32-bit sum, which the compiler widens
    // and adds in vector registers.
    for (size_t block = r->first; block < r->end; block += 65536) {
        // The last block may be shorter. A full one adds up to at most 65,536 * 65,535 =
        // 4,294,901,760, just below 2^32.
        const size_t end = std::min(r->end, block + 65536);
        UInt32 part = 0;
        for (size_t i = block; i < end; ++i)
            part += r->data[i];
        sum += part;
    }
    r->sum = sum;
    progress = 1.0f;
    return true;
}

// Created on first use and never deleted, so no pool destructor runs at exit.
MPTaskController& Pool()
{
    static MPTaskController* sPool = new MPTaskController(true);
    return *sPool;
}

const std::vector<UInt16>& Values()
{
    static std::vector<UInt16> sValues = [] {
        std::vector<UInt16> v(kValues);
        // Each value is bits 16 to 31 of the product: i = 1 gives 40503. The contents are the same
        // in every run.
        for (size_t i = 0; i < kValues; ++i)
            v[i] = UInt16(i * 2654435761u >> 16);
        return v;
    }();
    return sValues;
}

void BM_PostAndWait(benchmark::State& state)
{
    // BM_SumSlices registers another function under the same number, so each body must register
    // its own before posting.
    MPRegisterWorkerFunction(kBenchFunction, EmptyWork);
    MPTaskController& pool = Pool();
    const SInt32 slices = pool.GetAvailableTaskCount();
    int dummy = 0;
    for (auto _ : state) {
        MPTaskList list;
        for (SInt32 i = 0; i < slices; ++i)
            pool.DoTask({kBenchFunction, &dummy, nullptr}, list, false, true);
        pool.WaitForTasks(list, -1);
    }
    state.counters["slices"] = slices;
}
BENCHMARK(BM_PostAndWait)->UseRealTime();

void BM_SumSlices(benchmark::State& state)
{
    MPRegisterWorkerFunction(kBenchFunction, SumWork);
    MPTaskController& pool = Pool();
    const std::vector<UInt16>& values = Values();
    const SInt32 slices = SInt32(state.range(0));
    // Sized once before the loop, because tasks hold pointers to the elements; growing it while
    // they run would leave those dangling.
    std::vector<SumRecord> records(slices);
    UInt64 check = 0;
    for (auto _ : state) {
        MPTaskList list;
        for (SInt32 i = 0; i < slices; ++i) {
            // Multiplying before dividing makes each slice end where the next begins, with no
            // value lost: three slices meet at 33,333,333 and 66,666,666.
            records[i] = {values.data(), kValues * i / slices, kValues * (i + 1) / slices, 0};
            pool.DoTask({kBenchFunction, &records[i], nullptr}, list, false, true);
        }
        pool.WaitForTasks(list, -1);
        UInt64 total = 0;
        for (const SumRecord& r : records)
            total += r.sum;
        if (check == 0)
            check = total;
        else if (total != check)
            state.SkipWithError("slices disagree");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kValues * sizeof(UInt16)));
}

void SliceCounts(benchmark::internal::Benchmark* b)
{
    // The smaller counts are added only when below the processor count, so none appears twice: 8
    // processors give 1, 2, 4, 8 and 3 give 1, 2, 3.
    const long all = long(MPProcessorsScheduled());
    for (long n : {1L, 2L, 4L})
        if (n < all)
            b->Arg(n);
    b->Arg(all);
}
BENCHMARK(BM_SumSlices)->Apply(SliceCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MemcpyOneThread(benchmark::State& state)
{
    const std::vector<UInt16>& values = Values();
    // The vector zeroes its memory here, so first-touch page faults stay out of the timing.
    std::vector<UInt16> copy(kValues);
    for (auto _ : state) {
        std::memcpy(copy.data(), values.data(), kValues * sizeof(UInt16));
        // Makes the compiler treat the copy as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kValues * sizeof(UInt16)));
}
BENCHMARK(BM_MemcpyOneThread)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
