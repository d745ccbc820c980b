// PDF rendering of a recorded dot plot: 100,000 primitives (98,800 dots as
// move-and-line pairs, 1,000 six-point polygons, 200 texts) in a 512 x 512
// frame, rendered on one core. Reports primitives/s and output MB/s.
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A synthetic picture record is written opcode by opcode, with no drawing, and then rendered to
// PDF again and again. The record has to keep the order of a real one: the opening code with its
// frame, then colour, dots, polygons and texts, and the closing code. Each opcode is followed at
// once by its operands.
const Rect kPdfBenchFrame{0, 0, 512, 512};
constexpr int kPdfBenchDots = 98800;
constexpr int kPdfBenchPolygons = 1000;
constexpr int kPdfBenchTexts = 200;

void PdfBenchRecord(SPicGraphObject& r)
{
    uint32_t s = 12345;
    auto next = [&s] {
        // The multiplication wraps at 32 bits. The low 8 bits are dropped, as they repeat quickly
        // in such a generator, and the remainder gives 0 to 511, inside the frame.
        s = s * 1664525u + 1013904223u;
        return static_cast<SInt16>((s >> 8) % 512u);
    };
    r.PutCode(spg_openPict);
    r << kPdfBenchFrame << static_cast<SInt32>(0);
    const RGBColor colour{0x2000, 0x8000, 0xC000};
    r.PutCode(spg_foreColor);
    r << colour;
    for (int i = 0; i < kPdfBenchDots; ++i) {
        // A line that ends where it starts marks a single dot.
        const SInt16 h = next(), v = next();
        r.PutCode(spg_spgMoveTo);
        r.PutHV(h, v);
        r.PutCode(spg_LineTo);
        r.PutHV(h, v);
    }
    for (int i = 0; i < kPdfBenchPolygons; ++i) {
        r.PutCode(spg_framePoly);
        const SInt16 h = next(), v = next();
        // The point count and the bounding box come before the points. The Rect is in the order
        // top, left, bottom, right, so v comes before h; the offsets below stay within its 20 x
        // 20.
        r << static_cast<SInt16>(6) << Rect{v, h, static_cast<SInt16>(v + 20), static_cast<SInt16>(h + 20)};
        const SInt16 dh[6] = {0, 10, 20, 20, 10, 0}, dv[6] = {0, 0, 5, 15, 20, 10};
        for (int k = 0; k < 6; ++k) r.PutHV(static_cast<SInt16>(h + dh[k]), static_cast<SInt16>(v + dv[k]));
    }
    r.PutCode(spg_textFont);
    r << static_cast<SInt16>(kFontIDHelvetica) << static_cast<SInt16>(0);
    for (int i = 0; i < kPdfBenchTexts; ++i) {
        r.PutCode(spg_spgMoveTo);
        r.PutHV(next(), next());
        r.PutCode(spg_drawText);
        const char text[] = "CD4+ (gated) 12.5%";
        // The length leaves out the terminating zero: 18 characters.
        r << static_cast<SInt16>(sizeof text - 1);
        r.PutBytes(text, sizeof text - 1);
    }
    r.PutCode(spg_closePict);
    r << static_cast<SInt32>(0);
}

void BM_PdfDotPlot(benchmark::State& state)
{
    SPicGraphObject rec;
    PdfBenchRecord(rec);
    Rect frame = kPdfBenchFrame;
    SString out;
    rec.RenderAsPDF(frame, out);   // fonts looked up once before timing
    for (auto _ : state) {
        rec.RenderAsPDF(frame, out);
        benchmark::DoNotOptimize(out.Data());
    }
    const int64_t primitives = kPdfBenchDots + kPdfBenchPolygons + kPdfBenchTexts;
    // This kind of rate multiplies by the iterations itself, so the value given is for one pass:
    // 98,800 + 1,000 + 200 = 100,000.
    state.counters["primitives/s"] =
        benchmark::Counter(static_cast<double>(primitives), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(out.Length()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PDF_bytes"] = static_cast<double>(out.Length());
}
BENCHMARK(BM_PdfDotPlot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
