// Batch layouts: a template of 4 graph items batched over 200 samples of
// 100,000 events each into a list of panel pictures (one panel per sample),
// on the calling thread only and on all cores, with the graphs drawn and
// with placeholders forced (the panel loop alone).
//
// Reported: panels per second (items/s).
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "SClass/Utilities/Pic.h"
#include "Source/HighLevelAppObjects/ClassLibraryServices.h"
#include "Source/HighLevelAppObjects/RegisterClasses.h"
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/MultiProcessing/MPTaskController.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Sample/GParameter.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGraphNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr SInt32 kBatchSamples = 200;
constexpr SInt32 kBatchEvents = 100'000;
constexpr int kBatchItems = 4;

// A page that keeps its iteration texts in its record.
class BatchBenchView : public FLayoutView {
public:
    void GetIterationAttribute(SString& a) override { a = fLayoutInfo.GetIterator(); }
    void GetDiscriminator(SString& d) override { d = fLayoutInfo.GetDiscriminator(); }
    void GetIterationValue(SString& v) override { v = fLayoutInfo.GetIterationValue(); }
    void SetIterationAttribute(const SString& a) override { fLayoutInfo.SetIterator(a); }
    void SetDiscriminator(const SString& d) override { fLayoutInfo.SetDiscriminator(d); }
    void SetIterationValue(SString& v) override
    {
        if (!v.IsEmpty()) fLayoutInfo.SetIterationValue(v);
    }
    bool IsIterating() override
    {
        const SString v = fLayoutInfo.GetIterationValue();
        return !v.IsEmpty() && !v.IsEqual(SString("Off"));
    }
    bool IsDiscriminating() override { return !fLayoutInfo.GetDiscriminator().IsEmpty(); }
};

struct BatchSetup {
    GenericPreferences preferences;
    FWorkspace workspace;
    BatchBenchView* view = new BatchBenchView;
    std::unique_ptr<FLayoutEditor> editor;
    std::unique_ptr<FLayoutStream> stream;
    std::vector<FGraphNode*> graphs;

    BatchSetup()
    {
        editor = std::make_unique<FLayoutEditor>(nullptr, &workspace);
        editor->SetLayoutView(view);
        for (SInt32 s = 0; s < kBatchSamples; ++s) {
            auto* sample = new FSample(&workspace);
            sample->SetNRows(kBatchEvents);
            for (const char* name : {"FSC-A", "SSC-A"}) {
                ParameterInfo info;
                info.bits = 16;
                info.range = 1024;
                SString(name).CopyTo(info.name);
                auto* p = new GParameter(info, sample);
                sample->AddParameter(p, false);
                p->CreateDataArray(-1);
                UInt16* data = p->GetDataPtr();
                for (SInt32 i = 0; i < kBatchEvents; ++i)
                    data[i] = UInt16((i * 7919 + s * 31 + i / 97) % 1024);
            }
            const std::string name = "Sample " + std::to_string(s + 1);
            auto* node = new FSampleNode(sample, SString(name.c_str()), &workspace);
            workspace.GetSampleMgr()->Add(sample);
            if (s == 0) {
                auto* graph = new FGraphNode(SString("FSC-A, SSC-A"), node->GetIndent() + 1, kGraphNodeType, &workspace);
                node->InsertChild(graph, false);
                graphs.push_back(graph);
            }
        }
        stream = std::make_unique<FLayoutStream>(preferences, &workspace);
        try {
            for (int k = 0; k < kBatchItems; ++k) {
                Rect bounds{SInt16(10 + 210 * (k / 2)), SInt16(10 + 210 * (k % 2)), SInt16(210 + 210 * (k / 2)),
                            SInt16(210 + 210 * (k % 2))};
                SString name("Graph");
                auto* item = new FLayoutItem(view, name, bounds, graphs[0], false);
                item->SetDrawView(view);
                stream->AppendItem(item);
            }
            ready = true;
        } catch (const LException&) {
            // Reported by the benchmark: the template could not be made.
        }
        editor->SetIterationAttribute(SString("Sample"));
    }
    bool ready = false;
    ~BatchSetup()
    {
        stream.reset();
        editor.reset();
        delete view;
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

// Argument 0: 0 the calling thread only, 1 all cores; argument 1: 1 with
// placeholders forced.
void BM_LayoutBatchPanels(benchmark::State& state)
{
    BatchSetup& setup = TheBatchSetup();
    if (!setup.ready) {
        state.SkipWithError("the graph items of the template could not be made");
        return;
    }
    gMPTaskController = BatchPool(state.range(0) != 0);
    setup.editor->ForcePlaceHolders(state.range(1) != 0);
    LayoutInfoRec record{};
    record.SetIterator(SString("Sample"));
    SInt64 panels = 0;
    for (auto _ : state) {
        PicList list(Rect{0, 0, 500, 500}, "View List");
        setup.editor->MakeLayoutLoop(*setup.stream, &list, nullptr, record);
        if (list.GetCount() != kBatchSamples) {
            state.SkipWithError("wrong panel count");
            break;
        }
        panels += list.GetCount();
        // Results that waited for graphs come in now.
        for (int pass = 0; pass < 100000 && gTaskManager->TaskCount() > 0; ++pass) gTaskManager->DoOneTask();
    }
    setup.editor->ForcePlaceHolders(false);
    gMPTaskController = nullptr;
    state.SetItemsProcessed(panels);
}
BENCHMARK(BM_LayoutBatchPanels)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    InstallClassLibraryServices();
    InstallQtEventPump();
    RegisterClasses();
    if (gTaskManager == nullptr) gTaskManager = new TaskManager;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
