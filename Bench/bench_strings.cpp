// SString building: appending 10 million short pieces to one string.
// Reports the time per append (ns).
#include "SClass/Strings/SString.h"

#include <benchmark/benchmark.h>

namespace {

constexpr SInt32 kPieces = 10000000;

// Short C strings, as record and table writers append them.
void BM_AppendShortPieces(benchmark::State& state)
{
    static const char* const kPiecesText[] = {"FSC-A", "\t", "12345", "\r", "x", "Sample 01.fcs"};
    for (auto _ : state) {
        SString s;
        for (SInt32 i = 0; i < kPieces; ++i) s.Append(kPiecesText[i % 6]);
        benchmark::DoNotOptimize(s.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
    state.counters["ns_per_append"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPieces,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendShortPieces)->Unit(benchmark::kMillisecond);

// The same with the room reserved first: the cost of an append itself,
// without the copies and fresh pages of growing.
void BM_AppendShortPiecesReserved(benchmark::State& state)
{
    static const char* const kPiecesText[] = {"FSC-A", "\t", "12345", "\r", "x", "Sample 01.fcs"};
    for (auto _ : state) {
        SString s;
        s.ReserveExtra(45000000);
        for (SInt32 i = 0; i < kPieces; ++i) s.Append(kPiecesText[i % 6]);
        benchmark::DoNotOptimize(s.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
    state.counters["ns_per_append"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPieces,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendShortPiecesReserved)->Unit(benchmark::kMillisecond);

// Single characters.
void BM_AppendCharacters(benchmark::State& state)
{
    for (auto _ : state) {
        SString s;
        for (SInt32 i = 0; i < kPieces; ++i) s.Append(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(s.Data());
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
    state.counters["ns_per_append"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPieces,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendCharacters)->Unit(benchmark::kMillisecond);

// Other strings and numbers, through a stack temporary.
void BM_AppendStringsAndNumbers(benchmark::State& state)
{
    SStringSt name("Parameter");
    for (auto _ : state) {
        SString s;
        for (SInt32 i = 0; i < kPieces; i += 2) {
            s.Append(name);
            s.Append(i);
        }
        benchmark::DoNotOptimize(s.Data());
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
    state.counters["ns_per_append"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPieces,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendStringsAndNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
