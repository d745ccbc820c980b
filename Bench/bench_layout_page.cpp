// A layout page of 100 graph items (dot plots and histograms of the graph
// benchmarks' population of 1,000,000 events, each item's picture made
// beforehand),
// redrawn whole at 75 % into a 1,024 x 768 offscreen port, against drawing
// the same 100 pictures directly into the same scaled rectangles.
//
// Reported: ms per redraw of each; the page's cost over the pictures' is
// the ratio of the two (aim: within 1.5).
#include "Bench/AppBenchMain.h"
#include "Bench/GraphBenchSupport.h"
#include "Platform/PowerPlant/LCommander.h"
#include "SClass/Utilities/Pic.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Sample/FSampleMgr.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kPageBenchItems = 100;
constexpr float kPageBenchMagnification = 0.75f;

class PageBenchView : public FLayoutView {
public:
    PageBenchView() { ResizeFrameTo(1024, 768, false); }
    ~PageBenchView() override { DeleteAllDrawObjects(); }
    void Refresh() override {}
};

// The graph benchmarks' population, its sample made the workspace's, and a
// page of items whose pictures are ready.
struct PageBenchSetup {
    graphbench::GraphBenchSetup& graphs = graphbench::TheGraphBenchSetup();
    PageBenchView* view = nullptr;
    std::vector<FLayoutItem*> items;

    PageBenchSetup()
    {
        FWorkspace& workspace = graphs.workspace;
        workspace.GetSampleMgr()->Add(graphs.sample);
        view = new PageBenchView;
        FLayoutEditor* editor = workspace.GetLayoutEditor();
        editor->SetLayoutView(view);
        view->SetLayoutEditor(editor);
        view->SetTheMagnification(kPageBenchMagnification);
        for (int i = 0; i < kPageBenchItems; ++i) {
            const SInt16 left = SInt16(10 + 130 * (i % 10)), top = SInt16(10 + 100 * (i / 10));
            SString name("graph");
            Rect bounds{top, left, SInt16(top + 95), SInt16(left + 125)};
            auto* item = new FLayoutItem(view, name, bounds, graphs.population, true);
            item->GetGraphSpec()->SetType(i % 4 == 3 ? kGraphTypeHistogram : kGraphTypeDotPlot);
            item->SetBounds(bounds);
            view->AddDrawObject(item);
            MakePictureNow(*item);
            items.push_back(item);
        }
    }
};

PageBenchSetup& ThePageBenchSetup()
{
    static PageBenchSetup setup;
    return setup;
}

class StPageBenchWorld {
public:
    StPageBenchWorld()
    {
        const Rect bounds{0, 0, 768, 1024};
        NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
    }
    ~StPageBenchWorld() { DisposeGWorld(fWorld); }

private:
    GWorldPtr fWorld = nullptr;
};

void BM_LayoutPageRedraw(benchmark::State& state)
{
    PageBenchSetup& setup = ThePageBenchSetup();
    StPageBenchWorld world;
    LCommander::SwitchTarget(setup.view);
    setup.view->DrawSelf();
    for (auto _ : state) setup.view->DrawSelf();
    SInt32 ready = 0;
    for (FLayoutItem* item : setup.items) ready += item->GetValidityByte() == kObContentReady ? 1 : 0;
    state.counters["ready_items"] = double(ready);
    LCommander::SwitchTarget(nullptr);
}
BENCHMARK(BM_LayoutPageRedraw)->Unit(benchmark::kMillisecond);

void BM_LayoutPagePicturesDirect(benchmark::State& state)
{
    PageBenchSetup& setup = ThePageBenchSetup();
    StPageBenchWorld world;
    std::vector<std::pair<PicList*, Rect>> pictures;
    for (FLayoutItem* item : setup.items) {
        Rect r{};
        ScaleRect(item->GetBounds(), kPageBenchMagnification, r);
        if (item->GetPicture() != nullptr) pictures.emplace_back(item->GetPicture(), r);
    }
    for (auto _ : state)
        for (auto& [picture, r] : pictures) picture->Draw(&r);
    state.counters["pictures"] = double(pictures.size());
}
BENCHMARK(BM_LayoutPagePicturesDirect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
