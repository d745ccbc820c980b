// A statistics table of 500 rows by 20 columns, as a layout or a platform
// window renders it: measured with automatic sizes, then drawn into a
// picture with bold headings, a rule under them, zebra rows and a frame.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTableRender.h"
#include "SClass/Utilities/Pic.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr SInt32 kRenderBenchRows = 500;
constexpr SInt32 kRenderBenchCols = 20;

// Gives the benchmarks a current drawing port for as long as it lives. The GUI application has to
// exist before the offscreen world is made. Both benchmarks declare it ahead of their table, so
// the table is destroyed first.
struct RenderBenchWorld {
    RenderBenchWorld()
    {
        QyEnsureGuiApplication();
        const Rect r{0, 0, 64, 64};
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
    }
    ~RenderBenchWorld() { DisposeGWorld(world); }
    GWorldPtr world = nullptr;
};

void FillRenderBenchTable(SStringTableRender& table)
{
    // The cells must exist before the loop below dereferences rows and cells.
    table.ExpandTo(kRenderBenchRows, kRenderBenchCols);
    for (SInt32 r = 0; r < kRenderBenchRows; ++r) {
        SStringArray& row = *table[r];
        for (SInt32 c = 0; c < kRenderBenchCols; ++c) {
            // Row 0 is tested first, so the corner cell is a heading. Numbers are cut to six
            // characters: row 1, column 1 gives 112648 % 100000 / 100.0 = 126.48, printed as
            // 126.480000 and kept as 126.48.
            std::string text;
            if (r == 0) text = "FL" + std::to_string(c) + "-A Median";
            else if (c == 0) text = "Specimen_001_Tube_" + std::to_string(r) + ".fcs";
            else text = std::to_string((r * 7919 + c * 104729) % 100000 / 100.0).substr(0, 6);
            row[c]->Assign(text.c_str());
        }
    }
}

void FormatRenderBenchTable(SStringTableRender& table)
{
    const RGBColor black{0, 0, 0}, grey{0xCCCC, 0xCCCC, 0xCCCC}, zebra{0xF0F0, 0xF4F4, 0xFFFF};
    table.SetTableOuterBorderWidth(2);
    table.SetTableOuterBorderColor(black);
    table.SetTableBorderColor(grey);
    table.SetTableJustificationVertical(1);
    STCF_4ValueF margins{{3, 5, 3, 5}};
    table.SetTableTextMargins(margins);
    // The traits are read from a cell first and only the style is changed, so the bold headings
    // keep the table's other text settings.
    TextTraitsRecord bold{};
    table.GetTraitsForCell(0, 0, bold);
    bold.style = 1;
    table.SetRowTextTraits(0, &bold);
    STCF_4ValueF rule{{-1, -1, 2, -1}};
    table.SetRowBorderPenWidth(0, rule);
    table.SetRowBorderColor(0, SStringTableRender::kSideBottom, &black);
    // Starts at 2 to leave the heading without a background; rows 2, 4 and so on to 498 are
    // tinted.
    for (SInt32 r = 2; r < kRenderBenchRows; r += 2) table.SetRowBackgroundColor(r, &zebra);
}

// Measuring from scratch: the strings count as changed on every pass.
void BM_StringTablePrepare(benchmark::State& state)
{
    RenderBenchWorld world;
    SStringTableRender table;
    FillRenderBenchTable(table);
    FormatRenderBenchTable(table);
    Rect size{};
    bool flip = false;
    for (auto _ : state) {
        // Switching between a short and a long text makes cell (1, 1) differ from the pass before,
        // so no pass meets an unchanged table.
        flip = !flip;
        (*table[1])[1]->Assign(flip ? "12.5" : "1250.75");
        table.PrepareForRendering(&size);
        benchmark::DoNotOptimize(size);
    }
    state.counters["cells"] = double(kRenderBenchRows * kRenderBenchCols);
}
BENCHMARK(BM_StringTablePrepare)->Unit(benchmark::kMillisecond);

void BM_StringTableRender(benchmark::State& state)
{
    RenderBenchWorld world;
    SStringTableRender table;
    FillRenderBenchTable(table);
    FormatRenderBenchTable(table);
    Rect size{};
    // Measured once before the loop: the size also serves as the picture's frame, and only the
    // drawing is timed.
    table.PrepareForRendering(&size);
    SInt64 recorded = 0;
    for (auto _ : state) {
        // A new picture for each pass keeps the recordings from adding up, but its creation and
        // release are timed too.
        std::unique_ptr<Pic> picture(new Pic("table"));
        {
            // The inner scope ends the recording before the length of the record is read below.
            StPicOpen open(picture.get(), size);
            table.Render(false);
        }
        recorded = picture->GetRecord().Length();
        benchmark::DoNotOptimize(recorded);
    }
    state.counters["record_bytes"] = double(recorded);
}
BENCHMARK(BM_StringTableRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
