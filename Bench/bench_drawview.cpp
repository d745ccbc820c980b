// A drawing view full of shapes: a full redraw into a 1,024 x 768 offscreen
// port (ms per redraw), and hit testing and rubber-band selection over
// 10,000 objects (us per call). Shapes: rectangles, ovals, lines, polygons
// and rotated ellipses in turn, 20 to 120 pixels across, one in ten selected.
// The full redraw also runs with 100 text boxes (three lines, a third turned
// each way, translated before timing) and a 10 x 10 grid with a header row,
// dashed lines and a member in every diagonal cell, over the shapes.
// The tests' single pass fills a tenth of the objects.
#include "Bench/AppBenchMain.h"
#include "Bench/BenchSinglePass.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

bool gSinglePass = false;

int ObjectCount(const benchmark::State& state)
{
    return static_cast<int>(gSinglePass ? state.range(0) / 10 : state.range(0));
}

struct DrawViewBenchLcg {
    uint32_t s = 4242;
    SInt16 Next(int range)
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<SInt16>((s >> 8) % static_cast<uint32_t>(range));
    }
};

class BenchDrawView : public ObDrawView {
public:
    BenchDrawView() { ResizeFrameTo(1024, 768, false); }
    ~BenchDrawView() override { DeleteAllDrawObjects(); }
    void Refresh() override {}
};

// trueEllipses false puts rectangles in their place: a rotated ellipse keeps
// its bounds on the 256-step raw grid, so every rubber band over the top-left
// corner of the view would select hundreds of them.
void FillDrawView(ObDrawView& view, int count, bool trueEllipses = true)
{
    DrawViewBenchLcg rng;
    for (int i = 0; i < count; ++i) {
        const SInt16 h = rng.Next(1024 - 120), v = rng.Next(768 - 120);
        const SInt16 w = static_cast<SInt16>(20 + rng.Next(100)), t = static_cast<SInt16>(20 + rng.Next(100));
        ObDraw* object = nullptr;
        switch (!trueEllipses && i % 5 == 4 ? 0 : i % 5) {
        case 0: {
            object = new ObRectangle(&view);
            object->SetBounds(Rect{v, h, static_cast<SInt16>(v + t), static_cast<SInt16>(h + w)});
            object->SetFillColor(RGBColor{static_cast<UInt16>(rng.Next(0xFFFF)), 0x8000, 0xC000});
            break;
        }
        case 1: {
            object = view.InstantiateDrawObject(kObEllipseType);
            Point box[] = {Point{v, h}, Point{static_cast<SInt16>(v + t), static_cast<SInt16>(h + w)}};
            object->SetVertices(box, 2);
            break;
        }
        case 2: {
            // As a finished drag leaves it: ends and bounds together.
            object = new ObLine(&view);
            object->SetBounds(Rect{v, h, static_cast<SInt16>(v + t), static_cast<SInt16>(h + w)});
            break;
        }
        case 3: {
            object = view.InstantiateDrawObject(kObPolygonType);
            Point corners[] = {Point{v, h},
                               Point{static_cast<SInt16>(v + t / 3), static_cast<SInt16>(h + w)},
                               Point{static_cast<SInt16>(v + t), static_cast<SInt16>(h + w / 2)},
                               Point{static_cast<SInt16>(v + t / 2), static_cast<SInt16>(h + w / 4)}};
            object->SetVertices(corners, 4);
            break;
        }
        default: {
            auto* e = new ObTrueEllipse(&view);
            Point axes[] = {Point{v, h}, Point{static_cast<SInt16>(v + t), static_cast<SInt16>(h + w)},
                            Point{static_cast<SInt16>(v + t / 4), static_cast<SInt16>(h + 3 * w / 4)},
                            Point{static_cast<SInt16>(v + 3 * t / 4), static_cast<SInt16>(h + w / 4)}};
            e->SetMacPoints(axes, 4);
            object = e;
            break;
        }
        }
        if (!object)
            continue;
        view.AddDrawObject(object);
        if (i % 10 == 0)
            view.SelectObject(object);
    }
}

// 100 text boxes in a 10 x 10 pattern and a 10 x 10 grid, in front of the shapes.
void AddTextBoxesAndGrid(ObDrawView& view)
{
    for (int i = 0; i < 100; ++i) {
        auto* box = new ObTextBox(&view);
        const SInt16 top = SInt16((i / 10) * 76);
        const SInt16 left = SInt16((i % 10) * 102);
        box->SetBounds(Rect{top, left, SInt16(top + 70), SInt16(left + 96)});
        box->SetText("Median FL1-H\r1,234.5\rLymphocytes", -1);
        box->ChangeSizeToText(0);
        box->SetRotation(ERotation(i % 3));
        view.AddDrawObject(box);
    }
    auto* grid = new ObTable(&view, Point{300, 200}, 10, 10, false);
    grid->SetHeaders(true, false);
    UInt8 dash = 3;
    grid->SetAttribute(static_cast<ObAttribute>(kObAttrGridDash), &dash);
    for (long c = 0; c < 10; ++c) {
        ObDraw* member = new ObRectangle(&view);
        member->SetBounds(Rect{0, 0, 12, 30});
        member->SetFillColor(RGBColor{0x2000, static_cast<UInt16>(0x1800 * c), 0xC000});
        grid->AssignItemToTable(member, c, c);
    }
    view.AddDrawObject(grid);
}

void BM_DrawViewFullRedraw(benchmark::State& state)
{
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 768, 1024};
    NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    SetGWorld(world, nullptr);
    {
        BenchDrawView view;
        FillDrawView(view, ObjectCount(state));
        // Third argument 1: text boxes and a grid as well.
        if (state.range(2) != 0)
            AddTextBoxesAndGrid(view);
        // Second argument 1: magnification "fit" instead of 1.
        if (state.range(1) != 0)
            view.SetTheMagnification(kObMagnificationFit);
        LCommander::SwitchTarget(&view);
        view.DrawSelf();  // text boxes translate on their first drawing
        for (auto _ : state) view.DrawSelf();
        state.counters["objects"] = view.VisibleItemCount();
        LCommander::SwitchTarget(nullptr);
    }
    DisposeGWorld(world);
}
BENCHMARK(BM_DrawViewFullRedraw)
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 0, 1})
    ->Args({1000, 1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_DrawViewPointToHitObject(benchmark::State& state)
{
    BenchDrawView view;
    // Second argument 1: rotated ellipses in every fifth place.
    FillDrawView(view, ObjectCount(state), state.range(1) != 0);
    DrawViewBenchLcg rng;
    int hits = 0;
    for (auto _ : state) {
        const Point p{rng.Next(768), rng.Next(1024)};
        hits += view.PointToHitObject(p, (rng.s & 1) != 0) ? 1 : 0;
    }
    state.counters["hit_share"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawViewPointToHitObject)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

void BM_DrawViewSelectRect(benchmark::State& state)
{
    BenchDrawView view;
    FillDrawView(view, ObjectCount(state), state.range(1) != 0);
    view.UnselectAll();
    DrawViewBenchLcg rng;
    int selected = 0;
    for (auto _ : state) {
        // A rubber band of 150 x 150 somewhere in the view.
        const SInt16 h = rng.Next(1024 - 150), v = rng.Next(768 - 150);
        view.SelectRect(Rect{v, h, static_cast<SInt16>(v + 150), static_cast<SInt16>(h + 150)});
        state.PauseTiming();
        selected += view.NSelected();
        view.UnselectAll();
        state.ResumeTiming();
    }
    state.counters["selected_per_call"] = benchmark::Counter(selected, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawViewSelectRect)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    gSinglePass = IsSinglePass(argc, argv);
    return RunBenchmarks(argc, argv);
}
