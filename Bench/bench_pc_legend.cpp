// The polychromatic legend painted pixel by pixel into its bitmap and
// recorded with its labels: the controller's 300 x 180 pane and a pane of
// 600 x 400, for the triangle (three channels), the square (two) and the
// bar (one), on ramp colour maps.
#include "SClass/Utilities/Pic.h"
#include "Source/UI/GraphWindow/PCController.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void PCLegend(benchmark::State& state)
{
    const SInt16 width = SInt16(state.range(0)), height = SInt16(state.range(1));
    const int channels = int(state.range(2));
    SMatrix<unsigned short> maps(3, 256);
    for (SInt32 c = 0; c < 3; ++c)
        for (SInt32 j = 0; j < 256; ++j) maps.Cell(c, j) = static_cast<unsigned short>(j * 257);
    const char* names[3][3] = {{"", "FL2-H", ""}, {"FL1-H", "FL2-H", ""}, {"FL1-H", "FL2-H", "FL3-H"}};
    const SString labels[3] = {SString(names[channels - 1][0]), SString(names[channels - 1][1]),
                               SString(names[channels - 1][2])};
    for (auto _ : state) {
        std::unique_ptr<PicItem> pic(PCController::MakeLegendPicture(width, height, maps, labels));
        benchmark::DoNotOptimize(pic.get());
    }
    state.SetLabel(channels == 3 ? "triangle" : channels == 2 ? "square" : "bar");
}

}  // namespace

BENCHMARK(PCLegend)
    ->Args({300, 180, 3})
    ->Args({300, 180, 2})
    ->Args({300, 180, 1})
    ->Args({600, 400, 3})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
