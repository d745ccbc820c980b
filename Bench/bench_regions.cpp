// Regions as the gate engine uses them: point tests over the 256 x 256
// channel plane (reported as points per second) and building regions from
// recorded outlines.
#include "Platform/Geometry/QDRegion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A turned ellipse gate: 61 outline points, the last equal to the first.
std::vector<Point> EllipseOutline()
{
    std::vector<Point> pts;
    const double ch = 128, cv = 120, a = 110, b = 60, theta = 0.5;
    for (int i = 0; i <= 60; ++i) {
        double phi = i * 6.283185307 / 60;
        double x = a * std::cos(phi), y = b * std::sin(phi);
        pts.push_back(Point{static_cast<short>(cv + x * std::sin(theta) + y * std::cos(theta)),
                            static_cast<short>(ch + x * std::cos(theta) - y * std::sin(theta))});
    }
    pts.push_back(pts.front());
    return pts;
}

// A self-crossing polygon of 400 vertices: many spans per row.
std::vector<Point> ComplexOutline()
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> c(-10, 265);
    std::vector<Point> pts(400);
    for (Point& p : pts) p = Point{static_cast<short>(c(rng)), static_cast<short>(c(rng))};
    pts.push_back(pts.front());
    return pts;
}

QDRegion Record(const std::vector<Point>& pts)
{
    QDRegionRecorder rec;
    rec.AddPolyline(pts.data(), static_cast<SInt32>(pts.size()));
    return rec.Finish();
}

void LookUpPlane(benchmark::State& state, const QDRegion& rgn)
{
    RgnHandle h = NewRgn();
    SetRegion(h, rgn);
    // Event-like points: pseudo-random cells of the plane.
    std::vector<Point> pts(1 << 16);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> c(0, 255);
    for (Point& p : pts) p = Point{static_cast<short>(c(rng)), static_cast<short>(c(rng))};
    for (auto _ : state) {
        SInt32 inside = 0;
        for (const Point& p : pts) inside += PtInRgn(p, h);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
    state.counters["bands"] = rgn.BandCount();
    DisposeRgn(h);
}

void BM_PtInRgnEllipse61(benchmark::State& state) { LookUpPlane(state, Record(EllipseOutline())); }
BENCHMARK(BM_PtInRgnEllipse61);

void BM_PtInRgnComplexPolygon(benchmark::State& state) { LookUpPlane(state, Record(ComplexOutline())); }
BENCHMARK(BM_PtInRgnComplexPolygon);

void BM_BuildEllipse61(benchmark::State& state)
{
    std::vector<Point> pts = EllipseOutline();
    for (auto _ : state) benchmark::DoNotOptimize(Record(pts));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildEllipse61)->Unit(benchmark::kMicrosecond);

void BM_BuildComplexPolygon(benchmark::State& state)
{
    std::vector<Point> pts = ComplexOutline();
    for (auto _ : state) benchmark::DoNotOptimize(Record(pts));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildComplexPolygon)->Unit(benchmark::kMicrosecond);

// A gate of several polygons: each recorded, then united.
void BM_UniteTwentyEllipses(benchmark::State& state)
{
    std::vector<QDRegion> parts;
    for (int i = 0; i < 20; ++i) parts.push_back(Record(EllipseOutline()).Offset(i * 7 - 70, i * 3 - 30));
    for (auto _ : state) {
        QDRegion all;
        for (const QDRegion& r : parts) all = QDRegion::Union(all, r);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_UniteTwentyEllipses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
