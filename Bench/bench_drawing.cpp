// Drawing into a 512 x 512 offscreen world: one-pixel dots (as the dot plots
// draw them, MoveTo and LineTo to the same point) and polygon outlines (gate
// outlines); primitives per second.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

struct BenchWorld {
    BenchWorld(SInt16 depth)
    {
        const Rect r{0, 0, 512, 512};
        NewGWorld(&world, depth, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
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
        s = s * 1664525u + 1013904223u;
        return static_cast<SInt16>((s >> 8) % static_cast<uint32_t>(range));
    }
};

void BM_Dots(benchmark::State& state)
{
    BenchWorld w(static_cast<SInt16>(state.range(0)));
    std::vector<Point> pts(100000);
    Lcg rng;
    for (Point& p : pts) p = Point{rng.Next(512), rng.Next(512)};
    const RGBColor colour{0x2000, 0x8000, 0xC000};
    RGBForeColor(&colour);
    for (auto _ : state) {
        for (const Point& p : pts) {
            MoveTo(p.h, p.v);
            LineTo(p.h, p.v);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}
BENCHMARK(BM_Dots)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_PolygonOutlines(benchmark::State& state)
{
    BenchWorld w(32);
    // 10,000 eight-sided outlines of 20 to 120 pixels across.
    std::vector<PolyHandle> polys;
    Lcg rng;
    for (int i = 0; i < 10000; ++i) {
        const SInt16 ch = rng.Next(400) + 50, cv = rng.Next(400) + 50, rad = rng.Next(50) + 10;
        static const int dx[8] = {0, 7, 10, 7, 0, -7, -10, -7};
        static const int dy[8] = {-10, -7, 0, 7, 10, 7, 0, -7};
        PolyHandle poly = OpenPoly();
        MoveTo(static_cast<SInt16>(ch + dx[0] * rad / 10), static_cast<SInt16>(cv + dy[0] * rad / 10));
        for (int k = 1; k <= 8; ++k)
            LineTo(static_cast<SInt16>(ch + dx[k % 8] * rad / 10), static_cast<SInt16>(cv + dy[k % 8] * rad / 10));
        ClosePoly();
        polys.push_back(poly);
    }
    for (auto _ : state) {
        for (PolyHandle p : polys) FramePoly(p);
    }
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

}  // namespace

BENCHMARK_MAIN();
