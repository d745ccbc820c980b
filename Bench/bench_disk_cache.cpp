// The disk cache with 10,000 entries (files cache1..cache10000 of 200 KB
// each by their index, used one second apart), in a scratch folder.
//
// BM_CacheAccessFileHit: AccessFile of listed URLs, spread over the list.
// BM_CacheAccessFileMiss: AccessFile of a URL the cache does not hold (a new
// name is made).
// BM_CacheReserveWithinLimit: Reserve that needs no room (reconciliation
// with the folder and the total).
// BM_CacheReserveEvictingOne: Reserve that evicts one entry (sort by
// priority, deletion, index rewrite); the entry is put back untimed.
// Reported: time per call in ms.
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FTP/QyntelCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kCacheBenchEntries = 10'000;
constexpr SInt64 kCacheBenchEntryKB = 200;

std::string CacheBenchURL(int i) { return "http://server.example/runs/plate" + std::to_string(i) + ".fcs"; }

// The folder with its files and index, made once for the run.
class CacheBenchFolder {
public:
    CacheBenchFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qy-bench-cache-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        fRoot = templ;
        const std::string folder = fRoot + "/Qyntel Cache Folder";
        std::filesystem::create_directories(folder);
        std::string index;
        const UInt32 now = QyGetDateTime();
        for (int i = 1; i <= kCacheBenchEntries; ++i) {
            const std::string name = "cache" + std::to_string(i);
            std::ofstream(folder + "/" + name).put('x');
            index += CacheBenchURL(i) + "\t" + name + "\t" + std::to_string(kCacheBenchEntryKB) + "\t" +
                     std::to_string(now - static_cast<UInt32>(kCacheBenchEntries - i)) + "\r";
        }
        std::ofstream(folder + "/\xE2\x80\xA2" "CacheInfo.Txt", std::ios::binary) << index;
        FSPathMakeFSSpec(fRoot, &fSpec);
    }
    ~CacheBenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(fRoot, ec);
    }
    const FSSpec& Spec() const { return fSpec; }
    std::string Folder() const { return fRoot + "/Qyntel Cache Folder"; }

private:
    std::string fRoot;
    FSSpec fSpec{};
};

CacheBenchFolder& TheCacheBenchFolder()
{
    static CacheBenchFolder folder;
    return folder;
}

std::unique_ptr<QyntelCache> NewBenchCache()
{
    auto cache = std::make_unique<QyntelCache>(TheCacheBenchFolder().Spec());
    cache->SetFreeSpaceSource([] { return SInt64{1} << 40; });
    if (cache->InitializeCache() != noErr || cache->Entries().size() != kCacheBenchEntries) std::abort();
    return cache;
}

void BM_CacheAccessFileHit(benchmark::State& state)
{
    auto cache = NewBenchCache();
    int i = 0;
    for (auto _ : state) {
        i = (i + 3571) % kCacheBenchEntries;
        FSSpec file;
        if (cache->AccessFile(SString(CacheBenchURL(i + 1).c_str()), file) != noErr) state.SkipWithError("miss");
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(BM_CacheAccessFileHit)->Unit(benchmark::kMillisecond);

void BM_CacheAccessFileMiss(benchmark::State& state)
{
    auto cache = NewBenchCache();
    const SString url("http://server.example/runs/absent.fcs");
    for (auto _ : state) {
        FSSpec file;
        if (cache->AccessFile(url, file) != fnfErr) state.SkipWithError("hit");
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(BM_CacheAccessFileMiss)->Unit(benchmark::kMillisecond);

void BM_CacheReserveWithinLimit(benchmark::State& state)
{
    auto cache = NewBenchCache();
    for (auto _ : state) {
        if (cache->Reserve(1000) != noErr) state.SkipWithError("refused");
    }
    if (cache->Entries().size() != kCacheBenchEntries) state.SkipWithError("evicted");
}
BENCHMARK(BM_CacheReserveWithinLimit)->Unit(benchmark::kMillisecond);

void BM_CacheReserveEvictingOne(benchmark::State& state)
{
    auto cache = NewBenchCache();
    // The default limit (2,000 MB) less the 10,000 x 200 KB held, plus one entry.
    const SInt64 n = 2000 * 1024 - kCacheBenchEntries * kCacheBenchEntryKB + kCacheBenchEntryKB;
    for (auto _ : state) {
        state.PauseTiming();
        // All are of one size: the oldest goes, and comes back as the newest.
        const QyntelCacheEntry* oldest = &cache->Entries().front();
        for (const QyntelCacheEntry& e : cache->Entries())
            if (e.accessTime < oldest->accessTime) oldest = &e;
        const SString name = oldest->fileName, url = oldest->url;
        state.ResumeTiming();
        if (cache->Reserve(n) != noErr) state.SkipWithError("refused");
        state.PauseTiming();
        if (cache->Entries().size() != kCacheBenchEntries - 1) state.SkipWithError("not one evicted");
        std::ofstream(TheCacheBenchFolder().Folder() + "/" + std::string(name.Data(), name.Length())).put('x');
        cache->AddFile(url, name, kCacheBenchEntryKB);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CacheReserveEvictingOne)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
