// Gate regions of the drawing objects: MakeRegion on the 256 grid of a
// 100-vertex polygon and of the 61-point ellipse (regions/s).
#include "Platform/Geometry/QDRegion.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObPolygon.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A star of 100 vertices round the grid's centre, alternating between two
// radii, so that most rows cross many edges.
void BM_MakeRegionPolygon100(benchmark::State& state)
{
    constexpr int kVertices = 100;
    std::vector<Point> raw(kVertices);
    for (int i = 0; i < kVertices; ++i) {
        const double a = 2 * M_PI * i / kVertices;
        const double r = i % 2 ? 60.0 : 120.0;
        raw[size_t(i)].h = SInt16(128 + r * std::cos(a));
        raw[size_t(i)].v = SInt16(128 + r * std::sin(a));
    }
    ObPolygon polygon;
    polygon.SetRawPoints(raw.data(), kVertices);
    for (auto _ : state) {
        RgnHandle rgn = polygon.MakeRegion(false, true);
        benchmark::DoNotOptimize(rgn);
        DisposeRgn(rgn);
    }
    state.counters["regions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeRegionPolygon100);

// The 61-point outline of a 200 x 100 ellipse turned by 30 degrees about the
// grid's centre.
void BM_MakeRegionEllipse61(benchmark::State& state)
{
    Point major[4] = {{SInt16(128 - 50), SInt16(128 - 87)}, {SInt16(128 + 50), SInt16(128 + 87)}};
    ObTrueEllipse::AddMinorVertices(major);
    ObTrueEllipse ellipse;
    ellipse.SetRawPoints(major, 4);
    for (auto _ : state) {
        RgnHandle rgn = ellipse.MakeRegion(false, true);
        benchmark::DoNotOptimize(rgn);
        DisposeRgn(rgn);
    }
    state.counters["regions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeRegionEllipse61);

}  // namespace

BENCHMARK_MAIN();
