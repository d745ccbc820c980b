// Examining 200 remote FCS files, as adding them to a workspace does: only
// each file's header and TEXT segment are fetched and gathered into a summary
// file in the disk cache (GetRemoteFCSFilesListSize). The files are copies of
// the small real files of Tests/Data/fcs (or $QY_BENCH_DATA/fcs) in one
// folder, served over loopback HTTP and FTP.
//
// Counters: files_per_s; over FTP also ftp_logins_per_pass, the logins the
// server saw per pass over the folder (aim: one).
#include "Bench/AppBenchMain.h"
#include "Bench/NetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kExaminedFiles = 200;
constexpr std::uintmax_t kLargestCopied = 100 * 1024;
const char* const kExaminedFolder = "runs";

bool StartsWithFCS(const std::filesystem::path& file)
{
    char head[3] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(head, 3) && std::string(head, 3) == "FCS";
}

// Copies the real files of 1 KB to 100 KB round-robin as run000.fcs...; the
// (name, size) pairs, empty when the data folder is missing.
const std::vector<std::pair<std::string, std::uintmax_t>>& ExaminedFiles()
{
    static const std::vector<std::pair<std::string, std::uintmax_t>> files = [] {
        std::vector<std::pair<std::string, std::uintmax_t>> made;
        const char* data = std::getenv("QY_BENCH_DATA");
        const std::filesystem::path source = std::filesystem::path(data ? data : QY_SOURCE_DIR "/Tests/Data") / "fcs";
        std::vector<std::filesystem::path> real;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
            const std::uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
            if (size >= 1024 && size <= kLargestCopied && StartsWithFCS(entry.path())) real.push_back(entry.path());
        }
        if (real.empty()) return made;
        std::sort(real.begin(), real.end());
        const std::filesystem::path folder = netbench::ServedFolder() / kExaminedFolder;
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kExaminedFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "run%03d.fcs", i);
            const std::filesystem::path& from = real[static_cast<size_t>(i) % real.size()];
            std::filesystem::copy_file(from, folder / name, std::filesystem::copy_options::overwrite_existing);
            made.emplace_back(name, std::filesystem::file_size(from));
        }
        return made;
    }();
    return files;
}

size_t CountLoginLines(const loopback::Server& server)
{
    const std::vector<std::string> lines = server.log();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("LOGIN ", 0) == 0; }));
}

// Lines of the summary file (CR-ended).
size_t SummaryLineCount(const FSSpec& spec)
{
    std::ifstream in(FSSpecPath(spec), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\r'));
}

void RunRemoteExamine(benchmark::State& state, loopback::Kind kind)
{
    const auto& files = ExaminedFiles();
    if (files.empty()) {
        state.SkipWithError("no real FCS files in Tests/Data/fcs (QY_BENCH_DATA)");
        return;
    }
    loopback::Server* server = netbench::BenchServerOrSkip(state, kind);
    if (server == nullptr) return;
    const bool ftp = kind == loopback::Kind::kFTP;
    const std::string folder = server->base() + "/" + kExaminedFolder + "/";
    if (ftp) netbench::AddBenchLogin(folder);
    const size_t loginsBefore = ftp ? CountLoginLines(*server) : 0;

    const SString summaryName(ftp ? "examined-ftp" : "examined-http");
    for (auto _ : state) {
        SStringArray pairs;
        for (const auto& [name, size] : files) {
            pairs.InsertItemAt(pairs.GetCount(), SString((folder + name).c_str()));
            pairs.InsertItemAt(pairs.GetCount(), SString(std::to_string(size).c_str()));
        }
        FSSpec summary{};
        const OSErr err = gURLs->GetRemoteFCSFilesListSize(pairs, summary, summaryName);
        state.PauseTiming();
        const size_t lines = err == noErr ? SummaryLineCount(summary) : 0;
        state.ResumeTiming();
        if (lines != 1 + 2 * files.size()) {
            state.SkipWithError(("summary incomplete: code " + std::to_string(err) + ", " + std::to_string(lines) +
                                 " lines")
                                    .c_str());
            return;
        }
    }
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
    if (ftp)
        state.counters["ftp_logins_per_pass"] = static_cast<double>(CountLoginLines(*server) - loginsBefore) /
                                                static_cast<double>(state.iterations());
}

void BM_ExamineRemoteFilesHTTP(benchmark::State& state) { RunRemoteExamine(state, loopback::Kind::kHTTP); }
void BM_ExamineRemoteFilesFTP(benchmark::State& state) { RunRemoteExamine(state, loopback::Kind::kFTP); }

BENCHMARK(BM_ExamineRemoteFilesHTTP)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ExamineRemoteFilesFTP)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunAppBenchmarks(argc, argv); }
