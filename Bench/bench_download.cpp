// A 256 MB file (the loopback servers' generated file) downloaded into the
// disk cache over loopback HTTP and FTP, the way a remote sample's data
// arrive: AccessFile, Reserve, TransferRemoteFileDirectly, AddFile. The time
// is ours; beside it the curl tool fetches the same address from the same
// server to /dev/null, and into a file beside the cache's.
//
// Counters: ours_MBps, curl_MBps and curl_file_MBps (means over the
// iterations), ratio (ours over curl to /dev/null; aim at least 0.8),
// ratio_file (ours over curl writing a file as we do), rss_growth_MB (the
// process's peak resident size over its resident size before the first
// download; aim below 64).
#include "Bench/AppBenchMain.h"
#include "Bench/NetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

namespace {

constexpr long long kDownloadBytes = 256LL * 1024 * 1024;
constexpr double kMB = 1024.0 * 1024.0;

void RunCacheDownload(benchmark::State& state, loopback::Kind kind)
{
    loopback::Server* server = netbench::BenchServerOrSkip(state, kind);
    if (server == nullptr) return;
    const bool ftp = kind == loopback::Kind::kFTP;
    const std::string address = server->base() + "/generated/" + std::to_string(kDownloadBytes);
    if (ftp) netbench::AddBenchLogin(address);

    const long residentBefore = netbench::ResidentKB();
    double oursSeconds = 0;
    double curlSeconds = 0;
    double curlFileSeconds = 0;
    for (auto _ : state) {
        SString url(address.c_str());
        FSSpec file{};
        const auto start = std::chrono::steady_clock::now();
        OSErr err = qyCacheMgr->AccessFile(url, file);
        if (err == fnfErr) err = qyCacheMgr->Reserve(kDownloadBytes / 1024);
        SString name;
        name.Assign(file.name);
        long result = err;
        if (err == noErr)
            result = gURLs->TransferRemoteFileDirectly(url, file, static_cast<long>(kDownloadBytes), -1);
        if (result == noErr) result = qyCacheMgr->AddFile(url, name, kDownloadBytes / 1024);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        oursSeconds += seconds;

        struct stat info{};
        const bool whole = ::stat(FSSpecPath(file).c_str(), &info) == 0 && info.st_size == kDownloadBytes;
        qyCacheMgr->RemoveFileFromCache(name);
        if (result != noErr || !whole) {
            state.SkipWithError(("download failed, code " + std::to_string(result)).c_str());
            return;
        }
        const std::string curlFile = FSSpecPath(file) + ".curl";
        const double curl = netbench::CurlSeconds(address, ftp);
        const double curlToFile = netbench::CurlSeconds(address, ftp, curlFile);
        ::unlink(curlFile.c_str());
        if (curl <= 0 || curlToFile <= 0) {
            state.SkipWithError("the curl tool failed or is missing");
            return;
        }
        curlSeconds += curl;
        curlFileSeconds += curlToFile;
    }
    const double n = static_cast<double>(state.iterations());
    const double ours = kDownloadBytes / kMB / (oursSeconds / n);
    const double curl = kDownloadBytes / kMB / (curlSeconds / n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDownloadBytes);
    state.counters["ours_MBps"] = ours;
    state.counters["curl_MBps"] = curl;
    state.counters["ratio"] = ours / curl;
    state.counters["curl_file_MBps"] = kDownloadBytes / kMB / (curlFileSeconds / n);
    state.counters["ratio_file"] = ours / (kDownloadBytes / kMB / (curlFileSeconds / n));
    state.counters["rss_growth_MB"] = static_cast<double>(netbench::PeakResidentKB() - residentBefore) / 1024.0;
}

void BM_DownloadIntoCacheHTTP(benchmark::State& state) { RunCacheDownload(state, loopback::Kind::kHTTP); }
void BM_DownloadIntoCacheFTP(benchmark::State& state) { RunCacheDownload(state, loopback::Kind::kFTP); }

BENCHMARK(BM_DownloadIntoCacheHTTP)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadIntoCacheFTP)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunAppBenchmarks(argc, argv); }
