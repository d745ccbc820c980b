// Text boxes drawn into a 1,024 x 768 offscreen world: 100 boxes of three
// lines, a third of them turned each way, translated once and then redrawn
// (the redraw of a view whose translations are kept); also measuring a box
// for its size, which lays its text out freely.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObTextBox.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct TextBoxBenchWorld {
    TextBoxBenchWorld()
    {
        const Rect r{0, 0, 768, 1024};
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
    }
    ~TextBoxBenchWorld() { DisposeGWorld(world); }
    GWorldPtr world = nullptr;
};

std::vector<std::unique_ptr<ObTextBox>> MakeTextBoxes()
{
    std::vector<std::unique_ptr<ObTextBox>> boxes;
    for (int i = 0; i < 100; ++i) {
        auto box = std::make_unique<ObTextBox>(nullptr);
        const SInt16 top = SInt16((i / 10) * 76);
        const SInt16 left = SInt16((i % 10) * 102);
        box->SetBounds(Rect{top, left, SInt16(top + 70), SInt16(left + 96)});
        box->SetText("Median FL1-H\r1,234.5\rLymphocytes", -1);
        box->ChangeSizeToText(0);
        box->SetRotation(ERotation(i % 3));
        boxes.push_back(std::move(box));
    }
    return boxes;
}

void BM_TextBoxesRedraw(benchmark::State& state)
{
    TextBoxBenchWorld world;
    auto boxes = MakeTextBoxes();
    for (auto& box : boxes) box->DrawSelf(nullptr, 0, 0, 0);
    for (auto _ : state) {
        for (auto& box : boxes) box->DrawSelf(nullptr, 0, 0, 0);
    }
}
BENCHMARK(BM_TextBoxesRedraw)->Unit(benchmark::kMillisecond);

void BM_TextBoxSizeToText(benchmark::State& state)
{
    TextBoxBenchWorld world;
    auto boxes = MakeTextBoxes();
    for (auto _ : state) {
        boxes[0]->SizeToText();
        benchmark::DoNotOptimize(boxes[0]->GetBounds());
    }
}
BENCHMARK(BM_TextBoxSizeToText)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
