// Preferences: a lookup through a chain of three objects (a dialog's working
// copy, a workspace's object, the application's), copying a fully defined
// object through its XML text, and the store's full write of the document.
//
// "allocs/lookup" counts the heap allocations made by the lookups (operator
// new is counted for the whole program); it should stay 0.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/CoreFoundation/CFPreferences.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <unistd.h>

namespace {
std::atomic<long> gBenchPrefsAllocations{0};
}

// The counting operators stay out of line: inlined into a caller, the
// compiler pairs that caller's new with free() (or malloc() with its delete)
// and cannot see that the two always go together.
[[gnu::noinline]] void* operator new(std::size_t n)
{
    gBenchPrefsAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct BenchPrefsChain {
    GenericPreferences app;
    GenericPreferences workspace;
    GenericPreferences dialog;
    BenchPrefsChain()
    {
        app.AllPreferencesDefined();
        Preferences::SetApplicationWidePreferences(&app);
        QyntelPrefsObject::DefineApplicationPreferences();
        gPrefsMgr = &app;
        workspace.SetSource(&app);
        dialog.SetSource(&workspace);
    }
};

void BM_GetPreferenceSourceChainOfThree(benchmark::State& state)
{
    BenchPrefsChain chain;
    // Defined only at the end of the chain: every lookup walks all three.
    const UInt32 ids[] = {QY_SignificantFigures, GW_DefaultGraphType, WS_AutoSave, DT_32BitAreaDecades};
    long allocs = 0;
    size_t i = 0;
    for (auto _ : state) {
        const long before = gBenchPrefsAllocations.load(std::memory_order_relaxed);
        PreferencesRecord* r = chain.dialog.GetPreferenceSource(ids[i++ & 3]);
        benchmark::DoNotOptimize(r);
        allocs += gBenchPrefsAllocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs/lookup"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetPreferenceSourceChainOfThree);

void BM_CopyPreferencesFromFullyDefined(benchmark::State& state)
{
    BenchPrefsChain chain;
    *chain.app.SetPreferenceSource(QY_FavoriteURLs)->QY_FavoriteURLs[0] = SString("https://a.example/");
    for (auto _ : state) {
        GenericPreferences copy;
        copy.CopyPreferencesFrom(chain.app, false);
        benchmark::DoNotOptimize(copy.OwnRecord().QY_SignificantFigures);
    }
}
BENCHMARK(BM_CopyPreferencesFromFullyDefined)->Unit(benchmark::kMillisecond);

void BM_StoreFullWrite(benchmark::State& state)
{
    std::string root = (std::filesystem::temp_directory_path() / "qy-bench-prefs-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    {
        BenchPrefsChain chain;
        chain.app.SynchronizeToFile();
        for (auto _ : state) {
            chain.app.SetPreferenceSource(QY_SequentialKeyValue)->QY_SequentialKeyValue++;
            chain.app.Synchronize(QY_SequentialKeyValue);
        }
        state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(QYCFPreferencesFileFor(kQYApp)));
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_StoreFullWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
