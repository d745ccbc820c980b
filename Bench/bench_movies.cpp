// Movies of 100 frames of 640 x 480: written (Animation codec into a MOV
// file) and read back (demuxed, decoded and converted to RGB), on one
// thread. Frames are plot-like drawings (white ground, a moving block,
// lines) and, as the codec's worst case, noise.
#include "Platform/QuickTime/QTMovie.h"
#include "Platform/Toolbox/Files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Both benchmarks take an argument, 0 for drawings and 1 for noise, and get their movie from one
// generator. The write benchmark builds the movie once, writes it to the same path in each
// iteration, then measures and removes the file. The read benchmark writes its file before the
// timed loop, so only the reading is timed.
constexpr SInt32 kWidth = 640, kHeight = 480, kFrames = 100;

std::unique_ptr<QTMovie> BenchMovie(bool noise)
{
    auto movie = std::make_unique<QTMovie>(kWidth, kHeight, 600);
    std::vector<UInt8> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    // The fixed seed gives the same noise in each run, so timings can be compared.
    std::mt19937 rng(7);
    for (SInt32 f = 0; f < kFrames; ++f) {
        if (noise) {
            for (auto& b : rgb) b = static_cast<UInt8>(rng());
        } else {
            // One buffer serves all frames. Without this fill the previous frame's block and lines
            // would stay and the block would leave a trail.
            std::fill(rgb.begin(), rgb.end(), 0xFF);
            for (SInt32 y = 0; y < kHeight; ++y)
                for (SInt32 x = 0; x < kWidth; ++x) {
                    UInt8* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
                    // The block moves right 4 pixels a frame, from columns 0 to 119 in frame 0 to
                    // columns 396 to 515 in frame 99, so it never leaves the picture.
                    const bool block = x >= 4 * f && x < 4 * f + 120 && y >= 100 && y < 260;
                    const bool line = (x + 2 * f) % 64 == 0 || y % 48 == 0 || x == y + f;
                    if (block) p[0] = 0xD0, p[1] = 0x20, p[2] = 0x20;
                    else if (line) p[0] = p[1] = p[2] = 0x40;
                }
        }
        movie->AddFrameRGB24(rgb.data(), kWidth * 3, 60);
    }
    return movie;
}

std::string BenchMoviePath(const char* name)
{
    // The process id keeps two concurrent runs from writing over each other's files.
    return QyPrivateTempFolder() + "/bench-" + std::to_string(::getpid()) + "-" + name + ".mov";
}

void BM_MovieWrite(benchmark::State& state)
{
    const bool noise = state.range(0) != 0;
    auto movie = BenchMovie(noise);
    const std::string path = BenchMoviePath("write");
    for (auto _ : state) movie->WriteFile(path);
    // If the file can't be opened, size stays 0 and the MB counter shows 0.
    FILE* f = std::fopen(path.c_str(), "rb");
    long size = 0;
    if (f != nullptr) {
        std::fseek(f, 0, SEEK_END);
        size = std::ftell(f);
        std::fclose(f);
    }
    ::unlink(path.c_str());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
    state.counters["MB"] = static_cast<double>(size) / 1e6;
    state.SetLabel(noise ? "noise" : "drawing");
}
BENCHMARK(BM_MovieWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MovieRead(benchmark::State& state)
{
    const bool noise = state.range(0) != 0;
    const std::string path = BenchMoviePath("read");
    BenchMovie(noise)->WriteFile(path);
    for (auto _ : state) {
        auto back = QTMovie::ReadFile(path);
        benchmark::DoNotOptimize(back->FrameCount());
    }
    ::unlink(path.c_str());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
    state.SetLabel(noise ? "noise" : "drawing");
}
BENCHMARK(BM_MovieRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
