// Batch layouts: a template of 4 graph items (with their annotations) batched
// over 200 samples of 100,000 events each into a list of panel pictures (one
// panel per sample),
// with the graphs drawn by the loop, through a batch job on one core and on
// all cores, and the panel loop alone (placeholders while graphs compute).
//
// Reported: panels per second (items/s).
#include "Bench/AppBenchMain.h"
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include "Bench/GraphBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr SInt32 kBatchSamples = 200;
constexpr SInt32 kBatchEvents = 100'000;
constexpr int kBatchItems = 4;

// Every sample has the same population ("All", through an event-number
// gate), so each panel finds the template's population again in its sample.
// The template: a dot plot, a histogram, a contour plot and a density plot
// of the first sample's population, each with its annotation.
struct BatchSetup {
    GenericPreferences preferences;
    FWorkspace workspace;
    FLayoutView* view = new FLayoutView;
    FLayoutEditor* editor = nullptr;
    std::unique_ptr<FLayoutStream> stream;
    std::vector<FPopulationNode*> populations;
    bool ready = false;

    BatchSetup()
    {
        editor = workspace.GetLayoutEditor();
        editor->SetLayoutView(view);
        view->SetLayoutEditor(editor);
        for (SInt32 s = 0; s < kBatchSamples; ++s) AddBatchSample(s);
        stream = std::make_unique<FLayoutStream>(preferences, &workspace);
        const UInt32 types[kBatchItems] = {kGraphTypeDotPlot, kGraphTypeHistogram, kGraphTypeContour,
                                           kGraphTypeDensity};
        try {
            for (int k = 0; k < kBatchItems; ++k) {
                Rect bounds{SInt16(10 + 210 * (k / 2)), SInt16(10 + 210 * (k % 2)), SInt16(210 + 210 * (k / 2)),
                            SInt16(210 + 210 * (k % 2))};
                SString name("Graph");
                auto* item = new FLayoutItem(view, name, bounds, populations[0], false);
                item->GetGraphSpec()->SetType(types[k]);
                stream->AppendItem(item);
            }
            ready = true;
        } catch (const LException&) {
            // Reported by the benchmark: the template could not be made.
        }
    }

    void AddBatchSample(SInt32 s)
    {
        auto* sample = new FSample(&workspace);
        sample->SetNRows(kBatchEvents);
        for (const char* name : {"FSC-A", "SSC-A"})
            graphbench::MakeSpreadBenchParameter(sample, name, kBatchEvents, s);
        graphbench::LoadBenchGates(sample, kBatchEvents);
        const std::string name = "Sample " + std::to_string(s + 1);
        auto* root = new FSampleNode(sample, SString(name.c_str()), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, kBatchEvents - 1);
        FPopulationNode* population = root->CreatePopulationNode(SString("All"), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
        population->GetGraphSpec(1)->SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
        populations.push_back(population);
    }
};

BatchSetup& TheBatchSetup()
{
    static BatchSetup* setup = new BatchSetup;
    return *setup;
}

MPTaskController* BatchPool(bool allCores)
{
    static MPTaskController* sPool = new MPTaskController(true);
    return allCores ? sPool : nullptr;
}

// The panels' item pictures: layer lists (a graph found in the panel's
// sample; placeholders while a job computes it) or a blank picture.
SInt64 CountBatchGraphs(PicList& list)
{
    SInt64 graphs = 0;
    for (SInt32 p = 1; p <= SInt32(list.GetCount()); ++p)
        if (auto* panel = dynamic_cast<PicList*>(list.GetItem(p)))
            for (SInt32 i = 1; i <= SInt32(panel->GetCount()); ++i)
                if (auto* item = dynamic_cast<PicList*>(panel->GetItem(i)))
                    graphs += item->GetCount() > 0 && dynamic_cast<PicList*>(item->GetItem(1)) != nullptr;
    return graphs;
}

// Argument 0: 0 the graphs drawn by the loop on the calling thread; 1 a
// batch job whose layer tasks run on the calling thread; 2 the same job's
// tasks on all cores. Argument 1: 1 times the panel loop alone (the job's
// panels hold placeholders while their graphs compute), 0 the loop and the
// job's graphs.
void BM_LayoutBatchPanels(benchmark::State& state)
{
    BatchSetup& setup = TheBatchSetup();
    if (!setup.ready) {
        state.SkipWithError("the graph items of the template could not be made");
        return;
    }
    const SInt64 mode = state.range(0);
    const bool loopAlone = state.range(1) != 0;
    gMPTaskController = BatchPool(mode == 2);
    LayoutInfoRec record{};
    record.SetIterator(SString("Sample"));
    SInt64 panels = 0, graphs = 0;
    for (auto _ : state) {
        PicList list(Rect{0, 0, 500, 500}, "View List");
        MultiTaskPlaceHolder* job =
            mode == 0 ? nullptr
                      : MultiTaskPlaceHolder::CreateMTPH(&setup.workspace, &setup.preferences, 5, SString("Bench"));
        MultiTaskJobRef ref(job);
        setup.editor->MakeLayoutLoop(*setup.stream, &list, job, record);
        if (loopAlone) state.PauseTiming();
        // The job's graphs come in now.
        for (int pass = 0; pass < 1'000'000 && gTaskManager->TaskCount() > 0; ++pass) gTaskManager->DoOneTask();
        if (loopAlone) state.ResumeTiming();
        if (list.GetCount() != kBatchSamples) {
            state.SkipWithError("wrong panel count");
            break;
        }
        panels += list.GetCount();
        graphs += CountBatchGraphs(list);
        state.PauseTiming();
        MultiTaskPlaceHolder::DeleteAllJobs();
        state.ResumeTiming();
    }
    gMPTaskController = nullptr;
    state.SetItemsProcessed(panels);
    state.counters["graphs_per_panel"] = panels > 0 ? double(graphs) / double(panels) : 0.0;
}
BENCHMARK(BM_LayoutBatchPanels)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return RunAppBenchmarks(argc, argv);
}
