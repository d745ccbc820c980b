// The batch output's tiled picture: 400 panels of 300 x 200 (each a small
// recorded page) made into one picture on a 20-column grid, then drawn at
// the automatic magnification that fits it into a 640 x 420 pane, as the
// output window shows it. Aim: under 1 second for both.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/PanesAndViews/ScaledPictureView.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/CoreFoundationInterface/LayoutInfoRec.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Records the panels once, before the timed loop, and then works from that same list in every
// pass. A pass tiles the list, derives the scale from the bounds of the result and draws into one
// reused offscreen world. The saved port is put back after each draw, so tiling runs with the port
// that was current at the start and the world is no longer current when it is disposed of.
constexpr int kBatchOutPanels = 400;
constexpr SInt16 kBatchOutPanelW = 300;
constexpr SInt16 kBatchOutPanelH = 200;

std::unique_ptr<PicList> BatchOutPanels()
{
    auto list = std::make_unique<PicList>(Rect{0, 0, 500, 500}, "View List");
    for (int i = 0; i < kBatchOutPanels; ++i) {
        Rect r{0, 0, kBatchOutPanelH, kBatchOutPanelW};
        auto pic = std::make_unique<Pic>("panel");
        {
            // Recording lasts as long as this object, so the inner block has to end before the
            // panel goes into the list.
            StPicOpen open(pic.get(), r);
            Rect frame{4, 4, SInt16(kBatchOutPanelH - 4), SInt16(kBatchOutPanelW - 4)};
            sPicGraph.FrameRect(&frame);
            for (int k = 0; k < 40; ++k) {
                // The panel number shifts the scattered dots: in panel 3, dot 5 gets top 20 + 188
                // % 160 = 48 and left 20 + 268 % 260 = 28. Bottom and right reach at most 185 and
                // 285, inside the frame.
                Rect dot{SInt16(20 + (k * 37 + i) % 160), SInt16(20 + (k * 53 + i) % 260), 0, 0};
                dot.bottom = SInt16(dot.top + 6);
                dot.right = SInt16(dot.left + 6);
                sPicGraph.PaintOval(&dot);
            }
            sPicGraph.MoveTo(20, 190);
            sPicGraph.DrawText("Panel", 0, 5);
        }
        list->AddPic(pic.release(), r, 0x7FFFFFFF);
    }
    list->SetListTiled(true);
    return list;
}

void BM_TiledOutputMadeAndDrawn(benchmark::State& state)
{
    std::unique_ptr<PicList> panels = BatchOutPanels();
    LayoutInfoRec info{};
    info.defaultColumns = 20;
    info.layoutFlags = kLayoutTileAcross | kLayoutSizeByColumns;
    Rect pane{0, 0, 420, 640};
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &pane, nullptr, nullptr, 0);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    for (auto _ : state) {
        bool capped = false;
        std::unique_ptr<Pic> tiled(SPicListController::MakeTiledPicture(*panels, info, capped));
        const Rect bounds = tiled->BoundingRect(false);
        const float m = ScaledPictureFit(640, 420, bounds);
        // Rect takes top, left, bottom, right, so the height comes first here, whereas
        // ScaledPictureFit gets the width first.
        Rect shown{0, 0, SInt16((bounds.bottom - bounds.top) * m), SInt16((bounds.right - bounds.left) * m)};
        SetGWorld(world, nullptr);
        EraseRect(&pane);
        tiled->Draw(&shown);
        SetGWorld(savedPort, savedDevice);
        benchmark::DoNotOptimize(capped);
    }
    DisposeGWorld(world);
    state.counters["panels"] = kBatchOutPanels;
}
BENCHMARK(BM_TiledOutputMadeAndDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
