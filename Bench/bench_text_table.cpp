// Grids of text boxes from tab-separated text, as a pasted table or a
// compensation matrix makes them: a 100 x 20 text made into a grid of 2,000
// boxes, and that grid written to XML text and read back.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Makes a grid of text boxes from generated text, and in a second benchmark sends one such grid
// through XML and back. Both need a current offscreen world, which this type sets up and disposes
// of, and a view that holds the drawn objects. The world is declared before the view in each
// benchmark, so the view and its objects are destroyed while the world still exists.
struct TextTableBenchWorld {
    TextTableBenchWorld()
    {
        const Rect r{0, 0, 768, 1024};
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
    }
    ~TextTableBenchWorld() { DisposeGWorld(world); }
    GWorldPtr world = nullptr;
};

struct TextTableBenchView : ObDrawView {
    ~TextTableBenchView() override { DeleteAllDrawObjects(); }
};

// 100 lines of 20 tab-separated values; the first line and column are names.
std::string TextTableBenchText()
{
    std::string text;
    for (int r = 0; r < 100; ++r) {
        // Tabs go between values only, so a line has 19 of them. Line r = 2 has 74 + 3039 % 997 =
        // 122 at c = 3, written as "122.3".
        for (int c = 0; c < 20; ++c) {
            if (c > 0) text += '\t';
            if (r == 0) text += "FL" + std::to_string(c) + "-A";
            else if (c == 0) text += "Sample " + std::to_string(r);
            else text += std::to_string(r * 37 + c * 1013 % 997) + "." + std::to_string(c % 10);
        }
        text += '\r';
    }
    return text;
}

void BM_TextTableCreate(benchmark::State& state)
{
    TextTableBenchWorld world;
    const std::string source = TextTableBenchText();
    for (auto _ : state) {
        TextTableBenchView view;
        SString text(source.c_str());
        ObTable* grid = ObTable::CreateTextTable(text, &view, Point{50, 50}, 1, 1, 1);
        benchmark::DoNotOptimize(grid);
        // Emptying the view while the clock is stopped leaves its destructor, which runs in timed
        // code, nothing to delete.
        state.PauseTiming();
        view.DeleteAllDrawObjects();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextTableCreate)->Unit(benchmark::kMillisecond);

void BM_TextTableXMLRoundTrip(benchmark::State& state)
{
    TextTableBenchWorld world;
    TextTableBenchView view;
    SString text(TextTableBenchText().c_str());
    ObTable* grid = ObTable::CreateTextTable(text, &view, Point{50, 50}, 1, 1, 1);
    SInt64 bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<SXMLElement> element(ObDrawFoundry::StreamToXML(grid));
        SStringSt xml;
        element->StreamTo(xml);
        bytes = xml.Length();
        SXMLElement back;
        back.StreamFrom(xml);
        // The grid read back is owned here and freed at the end of each iteration, so that cost is
        // included in the time.
        std::unique_ptr<ObDraw> read(ObDrawFoundry::StreamFromXML(&back, &view));
        benchmark::DoNotOptimize(read.get());
    }
    state.counters["xml_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TextTableXMLRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
