// A layout page of 100 graph items (dot plots and histograms of a population
// of 20,000 events in two clusters, each item's picture made beforehand),
// redrawn whole at 75 % into a 1,024 x 768 offscreen port, against drawing
// the same 100 pictures directly into the same scaled rectangles.
//
// Reported: ms per redraw of each; the page's cost over the pictures' is
// the ratio of the two (aim: within 1.5).
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/PowerPlant/LCommander.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Sample/GParameter.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr SInt32 kPageBenchEvents = 20'000;
constexpr int kPageBenchItems = 100;
constexpr float kPageBenchMagnification = 0.75f;

class PageBenchView : public FLayoutView {
public:
    PageBenchView() { ResizeFrameTo(1024, 768, false); }
    ~PageBenchView() override { DeleteAllDrawObjects(); }
    void Refresh() override {}
};

// The workspace, its sample and population, and a page of items whose
// pictures are ready.
struct PageBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    PageBenchView* view = nullptr;
    std::vector<FLayoutItem*> items;

    PageBenchSetup()
    {
        if (gTaskManager == nullptr) new TaskManager;
        sample = new FSample(&workspace);
        sample->SetNRows(kPageBenchEvents);
        GParameter* x = Make("FSC-A");
        GParameter* y = Make("SSC-A");
        std::mt19937 random(23);
        std::normal_distribution<double> a(300, 40), b(650, 90);
        UInt16* xs = x->GetDataPtr();
        UInt16* ys = y->GetDataPtr();
        for (SInt32 i = 0; i < kPageBenchEvents; ++i) {
            auto& d = i % 3 == 0 ? b : a;
            xs[i] = static_cast<UInt16>(std::clamp(d(random), 0.0, 1023.0));
            ys[i] = static_cast<UInt16>(std::clamp(d(random) * 0.8, 0.0, 1023.0));
        }
        sample->MakeGateMgr();
        sample->GetGateMgr()->SetNewRowCount(kPageBenchEvents);
        sample->GetGateMgr()->Load();
        root = new FSampleNode(sample, SString("S"), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, kPageBenchEvents - 1);
        population = root->CreatePopulationNode(SString("All"), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
        population->GetGraphSpec(1)->SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);

        view = new PageBenchView;
        FLayoutEditor* editor = workspace.GetLayoutEditor();
        editor->SetLayoutView(view);
        view->SetLayoutEditor(editor);
        view->SetTheMagnification(kPageBenchMagnification);
        for (int i = 0; i < kPageBenchItems; ++i) {
            const SInt16 left = SInt16(10 + 130 * (i % 10)), top = SInt16(10 + 100 * (i / 10));
            SString name("graph");
            Rect bounds{top, left, SInt16(top + 95), SInt16(left + 125)};
            auto* item = new FLayoutItem(view, name, bounds, population, true);
            item->GetGraphSpec()->SetType(i % 4 == 3 ? kGraphTypeHistogram : kGraphTypeDotPlot);
            item->SetBounds(bounds);
            view->AddDrawObject(item);
            TaskInput input;
            input.code = kLayoutPictureTask;
            TaskOutput output;
            output.code = kLayoutPictureTask;
            item->ExecuteTask(input, output);
            item->TaskFinished(output);
            items.push_back(item);
        }
    }
    GParameter* Make(const char* name)
    {
        ParameterInfo info;
        info.bits = 16;
        info.range = 1024;
        SString(name).CopyTo(info.name);
        GParameter* p = new GParameter(info, sample);
        sample->AddParameter(p, false);
        p->CreateDataArray(-1);
        return p;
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

BENCHMARK_MAIN();
