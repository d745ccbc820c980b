// Dropping a gate tree onto a group: a 20-population tree (one rectangle
// gate with 19 rectangle and polygon gates below it, three levels deep) of
// one sample is dropped on the row of a group of 500 samples, through the
// samples pane as a drag does. The group takes the tree into its analysis
// and copies it into every member; no gate is computed (the samples have
// no events loaded).
//
// Reported: seconds per drop (the building of the workspace is not timed).
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/FCSAndRelated/FFCSHeader.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/Gates/FPolygonGate.h"
#include "Source/GraphWindow/GraphSpec.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/ControlFlags.h"
#include "Source/Workspace/Nodes/FGroupNode.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr SInt32 kGroupSamples = 500;
constexpr SInt32 kTreePopulations = 20;
const char* const kDropParameters[] = {"FSC-A", "SSC-A", "FL1-A", "FL2-A"};

FSample* NewDropSample(FWorkspace& ws, const std::string& name)
{
    auto* s = new FSample(&ws);
    s->GetInfo().name.Assign(name.c_str());
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$FIL"), SString(name.c_str()));
    header->SetKeywordValue(SString("$TOT"), SString("0"));
    s->SetFCSHeader(header);
    for (const char* parameter : kDropParameters) {
        auto* p = new GParameter(SString(parameter), SString(""), s);
        p->SetDataLength(16);
        p->SetDataRange(1024);
        s->AddParameter(p, true);
    }
    s->MakeGateMgr();
    new FSampleNode(s, SString(name.c_str()), &ws);
    ws.GetSampleMgr()->Add(s);
    return s;
}

FPopulationNode* AddDropPopulation(FSample* s, FAnalysisNode* parent, SInt32 i)
{
    const bool polygon = i % 2 == 1;
    const char* x = kDropParameters[(i % 2) * 2];
    const char* y = kDropParameters[(i % 2) * 2 + 1];
    const SInt16 a = SInt16(10 + i), b = SInt16(200 - i);
    std::vector<Point> raw = polygon ? std::vector<Point>{{a, a}, {b, a}, {b, b}, {SInt16(a + 20), b}}
                                     : std::vector<Point>{{a, a}, {a, b}, {b, b}, {b, a}};
    GraphSpec spec;
    spec.SetXAxisName(SString(x));
    spec.SetYAxisName(SString(y));
    ObPolygon* outline = polygon ? new ObPolygon(kObPolygonType) : new ObPoly4(kObRectangleType);
    outline->SetRawPoints(raw.data(), SInt32(raw.size()));
    outline->SetXAxisName(SString(x));
    outline->SetYAxisName(SString(y));
    FGate* gate = s->GetGateMgr()->MakeGate(&spec, outline, nullptr);
    FSampleNode* root = s->GetNode();
    FPopulationNode* node =
        root->CreatePopulationNode(SString(("P" + std::to_string(i)).c_str()), parent, gate->GetGateBit());
    root->AddPopulationNode(node, parent);
    gate->SetPopulation(node);
    return node;
}

struct DropScene {
    std::unique_ptr<FWorkspace> ws = std::make_unique<FWorkspace>();
    FGroup* group = nullptr;
    FPopulationNode* top = nullptr;

    DropScene()
    {
        FSample* source = NewDropSample(*ws, "source");
        // One top gate; below it six branches of three levels.
        top = AddDropPopulation(source, source->GetNode(), 0);
        FPopulationNode* branch = nullptr;
        for (SInt32 i = 1; i < kTreePopulations; ++i) {
            FAnalysisNode* parent = (i - 1) % 3 == 0 ? top : static_cast<FAnalysisNode*>(branch);
            FPopulationNode* node = AddDropPopulation(source, parent, i);
            if ((i - 1) % 3 != 2) branch = node;
        }
        group = ws->GetGroupMgr()->CreateNewGroup(SString("Plate"), ws.get());
        for (SInt32 i = 0; i < kGroupSamples; ++i)
            group->Add(NewDropSample(*ws, "S" + std::to_string(i))->GetSampleID());
    }
};

void BM_DropTreeOntoGroup(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<DropScene>();
        state.ResumeTiming();
        UInt32 flags = kDefaultDropControlFlags;
        scene->ws->GetSampleWidget()->DropNodeOntoNode(scene->top, scene->group->GetNode(), flags, nullptr);
        state.PauseTiming();
        FSample* last = scene->ws->FindSampleByID(scene->group->GetMember(kGroupSamples - 1));
        if (last == nullptr || last->GetNode()->Child() == nullptr ||
            last->GetNode()->Child()->CountDescendants() != kTreePopulations - 1)
            state.SkipWithError("the tree did not reach every member");
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["samples"] = kGroupSamples;
    state.counters["populations"] = kTreePopulations;
}
BENCHMARK(BM_DropTreeOntoGroup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
