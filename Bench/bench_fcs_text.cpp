// Opening a workspace reads only the HEADER and TEXT of each sample's file:
// files per second for a 500-parameter TEXT, and the TEXT alone from memory.
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FCSHandleStream.h"
#include "Source/Data/Sample/FSample.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Measures how quickly the FCS readers get through a synthetic TEXT segment. Text500 builds the
// segment, and FilePath wraps it once in a complete temporary file with a matching header and
// zeroed data. One benchmark opens and parses that file through FCSFileStream, the other hands the
// same text to FCSHandleStream. Both build a new sample and stream inside the timed loop, so that
// setup counts in the result.
constexpr int kParameters = 500;

std::string Text500()
{
    // $PAR is a literal here and has to change together with kParameters; $TOT likewise has to
    // match the 1000 events FilePath writes.
    std::string t = "/$BYTEORD/4,3,2,1/$DATATYPE/F/$MODE/L/$PAR/500/$TOT/1000/$CYT/Bench/"
                    "$DATE/01-JAN-2024/$BTIM/10:00:00/$TIMESTEP/0.01/";
    for (int i = 1; i <= kParameters; ++i) {
        std::string p = "$P" + std::to_string(i);
        t += p + "N/Channel " + std::to_string(i) + "-A/" + p + "S/Stain " + std::to_string(i) + "/" +
             p + "B/32/" + p + "R/262144/" + p + "E/0,0/" + p + "G/1/";
    }
    return t;
}

std::string FilePath()
{
    static std::string path;
    // Later calls reuse the file the first one wrote.
    if (!path.empty())
        return path;
    std::string dir = (std::filesystem::temp_directory_path() / "qy-bench-fcs-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, hence the writable string; dir then holds the real
    // directory name.
    if (::mkdtemp(dir.data()) == nullptr)
        std::abort();
    path = dir + "/bench.fcs";
    std::string text = Text500();
    // The header is 58 bytes: 10 for version and padding, then six 8-character offsets. End
    // offsets are inclusive, hence the - 1 on each below.
    const long dataBegin = 58 + static_cast<long>(text.size());
    // 1000 events x 500 parameters x 4 bytes = 2,000,000 bytes, agreeing with $TOT, $PAR and
    // $PnB/32.
    const long dataLength = 1000L * kParameters * 4;
    char header[128];
    std::snprintf(header, sizeof header, "FCS3.1    %8d%8ld%8ld%8ld%8d%8d", 58, dataBegin - 1, dataBegin,
                  dataBegin + dataLength - 1, 0, 0);
    std::ofstream out(path, std::ios::binary);
    out << header << text << std::string(static_cast<size_t>(dataLength), '\0');
    return path;
}

void BM_HeaderAndTextFromFile(benchmark::State& state)
{
    FSSpec spec;
    FSPathMakeFSSpec(FilePath(), &spec);
    for (auto _ : state) {
        FSample sample;
        FCSFileStream stream(spec, &sample);
        stream.Open();
        benchmark::DoNotOptimize(stream.Parse(false, 0, false));
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeaderAndTextFromFile)->Unit(benchmark::kMicrosecond);

void BM_TextFromMemory(benchmark::State& state)
{
    std::string text = Text500();
    for (auto _ : state) {
        FSample sample;
        FCSHandleStream stream(&sample);
        stream.ResetData(text.data(), static_cast<SInt32>(text.size()));
        benchmark::DoNotOptimize(stream.ParseTextOnly());
    }
    state.counters["texts/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
