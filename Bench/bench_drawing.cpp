// Drawing into a 512 x 512 offscreen world: one-pixel dots (as the dot plots
// draw them, MoveTo and LineTo to the same point) and polygon outlines (gate
// outlines); primitives per second. The same scenes recorded as pictures and
// played back: the pictures' bytes per second, and "vs_direct", the time of
// one play over the time of drawing the scene directly.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Makes its world the current port, and the drawing calls below go to whichever port is current.
// Each benchmark therefore creates one before it makes shapes or draws.
struct BenchWorld {
    BenchWorld(SInt16 depth)
    {
        const Rect r{0, 0, 512, 512};
        NewGWorld(&world, depth, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        // Sets the pen to one pixel by one, which is what makes MoveTo and LineTo to the same
        // point paint a single pixel.
        PenNormal();
    }
    ~BenchWorld() { DisposeGWorld(world); }
    GWorldPtr world = nullptr;
};

// A fixed pseudo-random sequence, the same on every run.
struct Lcg {
    uint32_t s = 12345;
    SInt16 Next(int range)
    {
        // The unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat after
        // short periods, so the lowest 8 are dropped. The result runs from 0 to range - 1, and
        // range must be positive.
        s = s * 1664525u + 1013904223u;
        return static_cast<SInt16>((s >> 8) % static_cast<uint32_t>(range));
    }
};

std::vector<Point> MakeDots()
{
    std::vector<Point> pts(100000);
    Lcg rng;
    // Braces evaluate their values from left to right, so the two draws come in a fixed order and
    // the dots are the same with any compiler.
    for (Point& p : pts) p = Point{rng.Next(512), rng.Next(512)};
    return pts;
}

void DrawDots(const std::vector<Point>& pts)
{
    const RGBColor colour{0x2000, 0x8000, 0xC000};
    RGBForeColor(&colour);
    for (const Point& p : pts) {
        MoveTo(p.h, p.v);
        LineTo(p.h, p.v);
    }
}

// 10,000 eight-sided outlines of 20 to 120 pixels across, made in the
// current port.
std::vector<PolyHandle> MakeOutlines()
{
    std::vector<PolyHandle> polys;
    Lcg rng;
    for (int i = 0; i < 10000; ++i) {
        // Centres run from 50 to 449 and radii from 10 to 59. An outline can thus reach a few
        // pixels past the top or left edge (50 - 59 = -9), but at most 508 on the other sides.
        const SInt16 ch = rng.Next(400) + 50, cv = rng.Next(400) + 50, rad = rng.Next(50) + 10;
        // Corner offsets in tenths of the radius; 7 stands for 10 times the cosine of 45 degrees.
        // With a radius of 30 a diagonal corner lies 7 * 30 / 10 = 21 pixels away on each axis.
        static const int dx[8] = {0, 7, 10, 7, 0, -7, -10, -7};
        static const int dy[8] = {-10, -7, 0, 7, 10, 7, 0, -7};
        // Until ClosePoly, the line calls are collected into the polygon and not drawn.
        PolyHandle poly = OpenPoly();
        MoveTo(static_cast<SInt16>(ch + dx[0] * rad / 10), static_cast<SInt16>(cv + dy[0] * rad / 10));
        // The eighth step wraps to corner 0 and so closes the outline; FramePoly draws only the
        // recorded lines and would leave a gap.
        for (int k = 1; k <= 8; ++k)
            LineTo(static_cast<SInt16>(ch + dx[k % 8] * rad / 10), static_cast<SInt16>(cv + dy[k % 8] * rad / 10));
        ClosePoly();
        polys.push_back(poly);
    }
    // The vector does not free the handles; whoever calls this must pass each one to KillPoly.
    return polys;
}

void DrawOutlines(const std::vector<PolyHandle>& polys)
{
    for (PolyHandle p : polys) FramePoly(p);
}

void BM_Dots(benchmark::State& state)
{
    BenchWorld w(static_cast<SInt16>(state.range(0)));
    const std::vector<Point> pts = MakeDots();
    for (auto _ : state) DrawDots(pts);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
// The argument is the pixel depth of the world, so the same dots are drawn at 32 and at 8 bits.
BENCHMARK(BM_Dots)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_PolygonOutlines(benchmark::State& state)
{
    BenchWorld w(32);
    const std::vector<PolyHandle> polys = MakeOutlines();
    for (auto _ : state) DrawOutlines(polys);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polys.size()));
    for (PolyHandle p : polys) KillPoly(p);
}
BENCHMARK(BM_PolygonOutlines)->Unit(benchmark::kMillisecond);

void BM_PaintedPolygons(benchmark::State& state)
{
    BenchWorld w(32);
    Lcg rng;
    std::vector<PolyHandle> polys;
    for (int i = 0; i < 1000; ++i) {
        // The corner stays below 400 and the triangle extends 60 across and 90 down, so it reaches
        // at most 459 and 489 and is not clipped by the world.
        const SInt16 h = rng.Next(400), v = rng.Next(400);
        PolyHandle poly = OpenPoly();
        MoveTo(h, v);
        LineTo(static_cast<SInt16>(h + 60), static_cast<SInt16>(v + 20));
        LineTo(static_cast<SInt16>(h + 30), static_cast<SInt16>(v + 90));
        LineTo(h, v);
        ClosePoly();
        polys.push_back(poly);
    }
    for (auto _ : state) {
        for (PolyHandle p : polys) PaintPoly(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polys.size()));
    for (PolyHandle p : polys) KillPoly(p);
}
BENCHMARK(BM_PaintedPolygons)->Unit(benchmark::kMillisecond);

// --- pictures -------------------------------------------------------------------------

const Rect kWorld{0, 0, 512, 512};

// Whatever draw does between the open and close calls is recorded from the current port. The
// caller owns the picture and must release it with KillPicture.
PicHandle RecordScene(const std::function<void()>& draw)
{
    // The resolutions are 16.16 fixed-point numbers, so 72 << 16 is 72 dots per inch; -2 is the
    // version that marks this extended form of picture.
    OpenCPicParams params{kWorld, 72 << 16, 72 << 16, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    draw();
    ClosePicture();
    return pic;
}

// Thread CPU time: the machine is shared, wall time is noise.
double CpuSeconds(const std::function<void()>& f)
{
    auto now = [] {
        // This clock counts the calling thread only, so work that f handed to another thread would
        // not show up.
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    const double t0 = now();
    f();
    return now() - t0;
}

// Recording draws as well (the port still draws while it records).
void Record(benchmark::State& state, const std::function<void()>& draw)
{
    // Summed over the iterations, because each one records a new picture and frees it.
    int64_t bytes = 0;
    for (auto _ : state) {
        PicHandle pic = RecordScene(draw);
        bytes += GetHandleSize(reinterpret_cast<Handle>(pic));
        KillPicture(pic);
    }
    state.SetBytesProcessed(bytes);
}

void Play(benchmark::State& state, const std::function<void()>& draw)
{
    PicHandle pic = RecordScene(draw);
    const int64_t size = GetHandleSize(reinterpret_cast<Handle>(pic));
    // The smallest of three direct runs is the reference, as disturbances only add time; 1e9
    // seconds is just a start that the first run replaces.
    double direct = 1e9;
    for (int i = 0; i < 3; ++i) direct = std::min(direct, CpuSeconds(draw));
    double played = 0;
    // The target rectangle equals the frame the picture was recorded with, so playback does no
    // scaling.
    for (auto _ : state) played += CpuSeconds([&] { DrawPicture(pic, &kWorld); });
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["picture_bytes"] = static_cast<double>(size);
    // Mean time of a play over the best direct time: 10 plays in 0.5 s against 0.025 s direct give
    // 0.05 / 0.025 = 2, so above 1 playback is slower.
    state.counters["vs_direct"] = played / static_cast<double>(state.iterations()) / direct;
    KillPicture(pic);
}

void BM_RecordDots(benchmark::State& state)
{
    BenchWorld w(32);
    const std::vector<Point> pts = MakeDots();
    Record(state, [&] { DrawDots(pts); });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_RecordDots)->Unit(benchmark::kMillisecond);

void BM_PlayDots(benchmark::State& state)
{
    BenchWorld w(32);
    const std::vector<Point> pts = MakeDots();
    Play(state, [&] { DrawDots(pts); });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_PlayDots)->Unit(benchmark::kMillisecond);

void BM_RecordPolygonOutlines(benchmark::State& state)
{
    BenchWorld w(32);
    // The polygons are built before the recording starts, so the picture and the time hold only
    // their framing.
    const std::vector<PolyHandle> polys = MakeOutlines();
    Record(state, [&] { DrawOutlines(polys); });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polys.size()));
    for (PolyHandle p : polys) KillPoly(p);
}
BENCHMARK(BM_RecordPolygonOutlines)->Unit(benchmark::kMillisecond);

void BM_PlayPolygonOutlines(benchmark::State& state)
{
    BenchWorld w(32);
    const std::vector<PolyHandle> polys = MakeOutlines();
    Play(state, [&] { DrawOutlines(polys); });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polys.size()));
    for (PolyHandle p : polys) KillPoly(p);
}
BENCHMARK(BM_PlayPolygonOutlines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
