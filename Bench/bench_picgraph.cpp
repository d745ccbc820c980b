// The drawing layer's cost: 100,000 one-pixel dots in a 512 x 512 world
// drawn directly, through sPicGraph with nothing recording, and through
// sPicGraph while a Pic records (its QuickDraw picture and its opcode
// record). "vs_direct" is the time per scene divided by the direct time.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// The same dots are drawn through each route, and the layer's time is set against direct drawing.
// Each benchmark makes its world first, as that becomes the current port, then times the direct
// route, then loops over the layer. The ratio uses the thread's own CPU clock around the drawing
// alone, apart from the library's timing. The recording variants differ in how the Pic is
// attached: by opening a picture, or by adding it to the layer directly.
const Rect kBounds{0, 0, 512, 512};
const RGBColor kColour{0x2000, 0x8000, 0xC000};

struct BenchWorld {
    BenchWorld()
    {
        NewGWorld(&world, 32, &kBounds, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        // Resets the pen to one pixel, so that a line with equal ends marks one pixel.
        PenNormal();
    }
    ~BenchWorld() { DisposeGWorld(world); }
    // The destructor disposes of this world, so drawing must end before the struct goes out of
    // scope.
    GWorldPtr world = nullptr;
};

std::vector<Point> MakeDots()
{
    std::vector<Point> pts(100000);
    uint32_t s = 12345;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return static_cast<SInt16>((s >> 8) % 512u);
    };
    // Braces evaluate the two calls from left to right, so the points are the same in each
    // benchmark and each run.
    for (Point& p : pts) p = Point{next(), next()};
    return pts;
}

void DirectDots(const std::vector<Point>& pts)
{
    RGBForeColor(&kColour);
    for (const Point& p : pts) {
        MoveTo(p.h, p.v);
        LineTo(p.h, p.v);
    }
}

// Must make the same calls in the same order as DirectDots, or the ratio would compare different
// work.
void LayerDots(const std::vector<Point>& pts)
{
    sPicGraph.RGBForeColor(&kColour);
    for (const Point& p : pts) {
        sPicGraph.MoveTo(p.h, p.v);
        sPicGraph.LineTo(p.h, p.v);
    }
}

double Now()
{
    timespec ts;
    // Counts only CPU time of this thread, so waiting and other processes do not enter the ratio.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double DirectSeconds(const std::vector<Point>& pts)
{
    // The best of three passes is kept, which sheds the first one's warming up; the start value is
    // larger than any real time.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double t0 = Now();
        DirectDots(pts);
        best = std::min(best, Now() - t0);
    }
    return best;
}

void BM_LayerDotsNotRecording(benchmark::State& state)
{
    BenchWorld w;
    const auto pts = MakeDots();
    const double direct = DirectSeconds(pts);
    double spent = 0;
    for (auto _ : state) {
        const double t0 = Now();
        LayerDots(pts);
        spent += Now() - t0;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
    // Mean time per scene over the direct time: 30 ms spent in 10 iterations against 2 ms direct
    // gives 1.5.
    state.counters["vs_direct"] = spent / static_cast<double>(state.iterations()) / direct;
}
BENCHMARK(BM_LayerDotsNotRecording)->Unit(benchmark::kMillisecond);

void BM_LayerDotsRecording(benchmark::State& state)
{
    BenchWorld w;
    const auto pts = MakeDots();
    const double direct = DirectSeconds(pts);
    double spent = 0;
    int64_t recordBytes = 0;
    for (auto _ : state) {
        // A new Pic in each pass starts with an empty record. Its construction and destruction
        // fall outside the Now() pair, so they count in the library's time but not in the ratio.
        Pic pic;
        Rect frame = kBounds;
        const double t0 = Now();
        pic.OpenPicture(frame);
        LayerDots(pts);
        // Closing is part of the recording's cost and comes before the record's length is read.
        pic.Close();
        spent += Now() - t0;
        recordBytes += pic.GetRecord().Length();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
    state.SetBytesProcessed(recordBytes);
    state.counters["vs_direct"] = spent / static_cast<double>(state.iterations()) / direct;
}
BENCHMARK(BM_LayerDotsRecording)->Unit(benchmark::kMillisecond);

// The opcode record alone: the Pic receives records without a QuickDraw
// picture being made.
void BM_LayerDotsOpcodeRecordOnly(benchmark::State& state)
{
    BenchWorld w;
    const auto pts = MakeDots();
    const double direct = DirectSeconds(pts);
    double spent = 0;
    int64_t recordBytes = 0;
    for (auto _ : state) {
        Pic pic;
        const double t0 = Now();
        sPicGraph.AddPic(&pic);
        LayerDots(pts);
        // The layer was given the address of a local Pic, so it must be taken off before the pass
        // ends and the Pic is destroyed.
        sPicGraph.RemovePic();
        spent += Now() - t0;
        recordBytes += pic.GetRecord().Length();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
    state.SetBytesProcessed(recordBytes);
    state.counters["vs_direct"] = spent / static_cast<double>(state.iterations()) / direct;
}
BENCHMARK(BM_LayerDotsOpcodeRecordOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
