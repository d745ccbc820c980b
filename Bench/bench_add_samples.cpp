// Adding a folder of 1,000 small FCS files (4 parameters, 1,000 events each,
// written by the benchmark) to an empty workspace, and reading the same
// files with the FCS reader alone (kind, header check, sample load), which is
// the reader's share of adding.
//
// Reported: files/s of each; the workspace's share is
// 1 - (reader time / adding time).
#include "Bench/AppBenchMain.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Two benchmarks share one set of generated files and one way of timing. AddBenchFolder writes the
// files on its first call, each from the bytes AddBenchFCS returns, and later calls hand back the
// same path. Both benchmarks keep their own clock around the work of a pass, so making and
// destroying the workspace stays out of the reported rate. With 500 files/s for adding and 2,000
// for reading, the workspace's share is 1 - 500/2000 = 0.75.
constexpr int kFiles = 1000;
constexpr int kParameters = 4;
constexpr int kEvents = 1000;

using AddBenchClock = std::chrono::steady_clock;

// Builds one whole file in memory: header, text and data, back to back. The text is made before
// the header because the header's offsets depend on its length.
std::string AddBenchFCS(int index)
{
    std::string text = "/$BYTEORD/1,2/$DATATYPE/I/$MODE/L/$PAR/" + std::to_string(kParameters) + "/$TOT/" +
                       std::to_string(kEvents) + "/$FIL/tube " + std::to_string(index) + ".fcs/";
    for (int p = 1; p <= kParameters; ++p) {
        const std::string n = std::to_string(p);
        text += "$P" + n + "B/16/$P" + n + "N/FL" + n + "-H/$P" + n + "R/1024/$P" + n + "E/0,0/";
    }
    std::string data;
    data.reserve(static_cast<size_t>(kEvents * kParameters * 2));
    for (int e = 0; e < kEvents * kParameters; ++e) {
        // Values stay within 0 to 1023, matching the $PnR of 1024 in the text. The index shifts
        // the sequence: file 7 starts with 7, then 44, so no two of the 1,000 files hold the same
        // data.
        const int v = (e * 37 + index) % 1024;
        // Low byte first, as $BYTEORD 1,2 states: 1023 becomes FF 03.
        data.push_back(static_cast<char>(v & 0xFF));
        data.push_back(static_cast<char>(v >> 8));
    }
    const long textBegin = 58;
    // The header names the last byte of a segment, not the one after it: 300 bytes of text would
    // run from 58 to 357.
    const long textEnd = textBegin + static_cast<long>(text.size()) - 1;
    const long dataBegin = textEnd + 1;
    const long dataEnd = dataBegin + static_cast<long>(data.size()) - 1;
    // Room for any long; an offset wider than its 8 characters would shift the header.
    char header[128];
    // Ten characters of version and blanks plus six fields of eight make 58. The two zeros say
    // that there is no analysis segment.
    if (std::snprintf(header, sizeof header, "FCS3.0    %8ld%8ld%8ld%8ld%8d%8d", textBegin, textEnd, dataBegin,
                      dataEnd, 0, 0) != 58) {
        std::fprintf(stderr, "bench_add_samples: offsets do not fit an FCS header\n");
        std::abort();
    }
    return std::string(header, 58) + text + data;
}

const std::string& AddBenchFolder()
{
    static std::string folder;
    if (!folder.empty()) return folder;
    folder = (std::filesystem::temp_directory_path() / "qy-bench-add-samples").string();
    // Leftovers of an earlier run go first, since BM_ReaderOnly reads whatever the folder lists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Run");
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Run/tube%04d.fcs", i);
        std::ofstream(folder + name, std::ios::binary) << AddBenchFCS(i);
    }
    // Registered after the static string was constructed, so at exit it runs before that string is
    // destroyed and still has a valid path.
    std::atexit([] { std::filesystem::remove_all(folder); });
    return folder;
}

void BM_AddFolder(benchmark::State& state)
{
    const std::string folder = AddBenchFolder() + "/Run";
    TaskManager manager;
    double seconds = 0;
    for (auto _ : state) {
        FWorkspace workspace;
        FSSpec spec{};
        FSPathMakeFSSpec(folder, &spec);
        const auto start = AddBenchClock::now();
        workspace.AddFSSpec(true, spec, nullptr);
        seconds += std::chrono::duration<double>(AddBenchClock::now() - start).count();
        state.PauseTiming();
        workspace.SetModified(false);
        state.ResumeTiming();
    }
    state.counters["files/s"] = kFiles * static_cast<double>(state.iterations()) / seconds;
}

// What the FCS reader does for each file while it is added.
void BM_ReaderOnly(benchmark::State& state)
{
    const std::string folder = AddBenchFolder() + "/Run";
    TaskManager manager;
    std::vector<FSSpec> files;
    FSSpec spec{};
    FSPathMakeFSSpec(folder, &spec);
    FSpGetFolderItems(&spec, files);
    double seconds = 0;
    for (auto _ : state) {
        FWorkspace workspace;
        std::vector<FSample*> made;
        // Room is made before the clock starts, so growing the vector does not count as reading.
        made.reserve(files.size());
        const auto start = AddBenchClock::now();
        for (FSSpec& file : files) {
            benchmark::DoNotOptimize(FCSFileStream::GetQyntelFileType(file));
            SString title;
            FCSFileStream::CheckFCSFile(file, title);
            auto* sample = new FSample(file, &workspace);
            sample->Reload(false);
            made.push_back(sample);
        }
        seconds += std::chrono::duration<double>(AddBenchClock::now() - start).count();
        state.PauseTiming();
        // The samples go while the workspace they were made with still exists, and outside both
        // clocks.
        for (FSample* sample : made) sample->DeleteExec();
        state.ResumeTiming();
    }
    state.counters["files/s"] = static_cast<double>(files.size()) * static_cast<double>(state.iterations()) / seconds;
}

}  // namespace

BENCHMARK(BM_AddFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReaderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
