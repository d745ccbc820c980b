// Copy and paste of 1,000 selected rectangles in a drawing view: the copy
// writes the objects' 'Objs' data onto the clipboard (in-memory clipboard
// service); the paste reads it back and inserts the objects into a view that
// takes them. ms per copy and per paste.
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObRect.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kClipBenchObjects = 1000;

struct ClipBenchView : ObDrawView {
    bool CanInsertItems() override { return true; }
    void InsertItems(char** items, bool) override { InsertObjectsFromHandle(items, true); }
    ~ClipBenchView() override { DeleteAllDrawObjects(); }
};

void ClipBenchFill(ObDrawView& view)
{
    for (int i = 0; i < kClipBenchObjects; ++i) {
        auto* r = new ObRectangle(&view);
        const SInt16 x = static_cast<SInt16>((i % 40) * 25), y = static_cast<SInt16>((i / 40) * 25);
        r->SetBounds(Rect{y, x, static_cast<SInt16>(y + 20), static_cast<SInt16>(x + 20)});
        r->Select(true);
        view.AddDrawObject(r);
    }
}

void BM_CopyObjects(benchmark::State& state)
{
    ClipBenchView view;
    ClipBenchFill(view);
    for (auto _ : state) {
        view.CopyToScrap();
        benchmark::DoNotOptimize(UScrap::HasData('Objs'));
    }
    state.counters["bytes"] = static_cast<double>(UScrap::GetData('Objs', nullptr));
}
BENCHMARK(BM_CopyObjects)->Unit(benchmark::kMillisecond);

void BM_PasteObjects(benchmark::State& state)
{
    {
        ClipBenchView source;
        ClipBenchFill(source);
        source.CopyToScrap();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new ClipBenchView;
        state.ResumeTiming();
        view->PasteFromScrap();
        benchmark::DoNotOptimize(view->NSelected());
        state.PauseTiming();
        if (view->NSelected() != kClipBenchObjects)
            state.SkipWithError("paste lost objects");
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteObjects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
