// The row table of 100,000 rows x 10 columns: one screen (800 x 600) drawn
// at the bottom of the table the way the row table view draws it, a hit test
// on the last row (one height for every row, and per-row heights through the
// cached row tops), and fitting the column widths to the text.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTableByRow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr SInt32 kBenchRows = 100000;
constexpr SInt32 kBenchColumns = 10;
constexpr SInt32 kBenchRowHeight = 16;
const Rect kBenchScreen{0, 0, 600, 800};

struct RowTableWorld {
    RowTableWorld()
    {
        QyEnsureGuiApplication();
        NewGWorld(&world, 32, &kBenchScreen, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        PenNormal();
    }
    ~RowTableWorld() { DisposeGWorld(world); }
    GWorldPtr world = nullptr;
};

std::unique_ptr<SStringTableByRow> MakeBenchTable(bool perRowHeights)
{
    auto table = std::make_unique<SStringTableByRow>();
    table->ExpandTo(kBenchRows, kBenchColumns);
    for (SInt32 r = 0; r < kBenchRows; ++r)
        for (SInt32 c = 0; c < kBenchColumns; ++c)
            (*(*table)[r])[c]->Assign(std::to_string(r * 7 + c * 1000003 % 9973).c_str());
    TextTraitsRecord traits{};
    traits.size = 12;
    table->SetTableTextTraits(traits);
    table->SetSpacing(2, 2, 8, 2);
    table->SetGrid(1, 1, RGBColor{0x8000, 0x8000, 0x8000});
    if (perRowHeights)
        for (SInt32 r = 0; r < kBenchRows; ++r) table->SetRowHeight(r, kBenchRowHeight + (r % 3));
    else
        table->SetTableRowHeight(kBenchRowHeight);
    for (SInt32 c = 0; c < kBenchColumns; ++c) table->SetColWidth(c, 70);
    return table;
}

void BM_RowTableScreenAtBottom(benchmark::State& state)
{
    RowTableWorld world;
    auto table = MakeBenchTable(state.range(0) != 0);
    const SInt32 imageHeight = table->RowTop(kBenchRows) + 4;
    const SInt32 top = imageHeight - (kBenchScreen.bottom - kBenchScreen.top);
    // As the view: local coordinates are the image less a 16K-aligned base.
    const SInt32 base = (top / 16384) * 16384;
    Rect frame = {static_cast<SInt16>(top - base), 0, static_cast<SInt16>(top - base + 600), 800};
    for (auto _ : state) table->DrawTableRows(frame, top - 2, top + 600 - 2, base);
}
BENCHMARK(BM_RowTableScreenAtBottom)->Arg(0)->Arg(1)->ArgName("perRowHeights")->Unit(benchmark::kMillisecond);

void BM_RowTablePixelToRowLast(benchmark::State& state)
{
    auto table = MakeBenchTable(state.range(0) != 0);
    const SInt32 y = table->RowTop(kBenchRows - 1) + 2 + 3;
    SInt32 row = -1;
    table->PixelToRow(y, row);  // builds the row tops once
    for (auto _ : state) {
        benchmark::DoNotOptimize(table->PixelToRow(y, row));
        benchmark::DoNotOptimize(row);
    }
    if (row != kBenchRows - 1) state.SkipWithError("the last row was not hit");
}
BENCHMARK(BM_RowTablePixelToRowLast)->Arg(0)->Arg(1)->ArgName("perRowHeights")->Unit(benchmark::kMicrosecond);

void BM_RowTableSizeWidthsToText(benchmark::State& state)
{
    RowTableWorld world;
    auto table = MakeBenchTable(false);
    for (auto _ : state) table->SizeWidthsToText(0);
}
BENCHMARK(BM_RowTableSizeWidthsToText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
