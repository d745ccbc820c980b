// Picture exports: the PNG writer on a 2,000 x 2,000 image (MB/s of raw
// pixel bytes, three per pixel), and the SVG rendering of a recorded dot
// plot of 100,000 primitives (dots, 1,000 polygons, 200 texts).
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/SPNG.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace {

// The benchmarks time two exporters on data made in memory before the timed loops start. The two
// image cases pass a pixel array to EncodePNG, and the dot plot case records one picture and
// renders that same record in each iteration. The output goes to a new SString every time, so its
// growth is part of the measured cost. Fixed seeds keep the input the same from run to run, and
// the size of the last output is reported beside the speed.
constexpr int kSide = 2000;

// A smooth plot-like image: white, with coloured bands and a grid.
TSArray<RGBColor> PlotImage()
{
    TSArray<RGBColor> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            RGBColor c{0xFFFF, 0xFFFF, 0xFFFF};
            // Grid lines win over bands. Elsewhere a 250-pixel tile is coloured when its indexes
            // add to a multiple of 3: x = 760, y = 20 lies in tile 3 + 0 and gets red 760 * 32 =
            // 24320. The largest product, 1999 * 32 = 63968, still fits 16 bits.
            if (x % 100 == 0 || y % 100 == 0) c = RGBColor{0x8000, 0x8000, 0x8000};
            else if ((x / 250 + y / 250) % 3 == 0) c = RGBColor{static_cast<UInt16>(x * 32), 0x4000, static_cast<UInt16>(y * 32)};
            pixels[y * kSide + x] = c;
        }
    return pixels;
}

TSArray<RGBColor> NoiseImage()
{
    TSArray<RGBColor> pixels(kSide * kSide);
    uint32_t s = 777;
    for (int i = 0; i < kSide * kSide; ++i) {
        s = s * 1664525u + 1013904223u;
        // The channels are overlapping 16-bit windows of one state, so the high byte of green
        // repeats the low byte of red.
        pixels[i] = RGBColor{static_cast<UInt16>(s >> 16), static_cast<UInt16>(s >> 8), static_cast<UInt16>(s)};
    }
    return pixels;
}

void EncodePNG(benchmark::State& state, TSArray<RGBColor>& pixels)
{
    Rect r{0, 0, kSide, kSide};
    RGBColor key{};
    SInt64 bytes = 0;
    for (auto _ : state) {
        SString out;
        SPNG::ConstructPNG(pixels, r, out, false, key);
        bytes = out.Length();
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 3);
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_PNG_Plot2000(benchmark::State& state)
{
    // Static, because the library may call this function several times while it looks for an
    // iteration count; the image is built once.
    static TSArray<RGBColor> pixels = PlotImage();
    EncodePNG(state, pixels);
}
BENCHMARK(BM_PNG_Plot2000)->Unit(benchmark::kMillisecond);

void BM_PNG_Noise2000(benchmark::State& state)
{
    static TSArray<RGBColor> pixels = NoiseImage();
    EncodePNG(state, pixels);
}
BENCHMARK(BM_PNG_Noise2000)->Unit(benchmark::kMillisecond);

constexpr int kPrimitives = 100000;
constexpr int kPolygons = 1000;
constexpr int kTexts = 200;

// The record a dot plot leaves: frame, axes text, coloured dots as 2 x 2
// painted rectangles, gate polygons.
void RecordDotPlot(SPicGraphObject& rec)
{
    rec.PutCode(spg_openPict);
    rec << Rect{0, 0, 600, 800} << SInt32{0};
    uint32_t s = 4242;
    auto next = [&s](int range) {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits avoids the short cycles that the low bits of such a generator
        // have. The result lies in 0 to range - 1.
        return static_cast<SInt16>((s >> 8) % static_cast<uint32_t>(range));
    };
    const int dots = kPrimitives - kPolygons - kTexts;
    for (int i = 0; i < dots; ++i) {
        if (i % 1000 == 0) {
            rec.PutCode(spg_foreColor);
            // The casts keep the low 16 bits, so the colours wrap: at i = 10000 red is 70000 -
            // 65536 = 4464.
            rec << RGBColor{static_cast<UInt16>(i * 7), 0x4000, static_cast<UInt16>(0xFFFF - i)};
        }
        const SInt16 h = next(780), v = next(580);
        rec.PutCode(spg_paintRect);
        rec << Rect{v, h, static_cast<SInt16>(v + 2), static_cast<SInt16>(h + 2)};
    }
    for (int i = 0; i < kPolygons; ++i) {
        rec.PutCode(spg_framePoly);
        rec << SInt16{6} << Rect{0, 0, 0, 0};
        for (int k = 0; k < 6; ++k) rec.PutHV(next(800), next(600));
    }
    rec.PutCode(spg_foreColor);
    rec << RGBColor{0, 0, 0};
    for (int i = 0; i < kTexts; ++i) {
        rec.PutCode(spg_spgMoveTo);
        rec.PutHV(next(780), next(580));
        const char text[] = "CD4 FITC-A 10^3";
        rec.PutCode(spg_drawText);
        // sizeof counts the closing zero, so 1 is taken off and 15 characters are recorded.
        rec << static_cast<SInt16>(sizeof text - 1);
        rec.PutBytes(text, sizeof text - 1);
    }
    rec.PutCode(spg_closePict);
    rec << SInt32{0};
}

void BM_SVG_DotPlot100k(benchmark::State& state)
{
    SPicGraphObject rec;
    RecordDotPlot(rec);
    Rect frame{0, 0, 600, 800};
    SInt64 bytes = 0;
    for (auto _ : state) {
        SString out;
        SStringTable images;
        rec.RenderAsSVG(frame, out, false, images);
        bytes = out.Length();
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["primitives/s"] = benchmark::Counter(static_cast<double>(kPrimitives) * state.iterations(),
                                                        benchmark::Counter::kIsRate);
    state.counters["svg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SVG_DotPlot100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
