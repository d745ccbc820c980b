// Dropping a 20-population gate tree onto a group of 500 samples, the two
// ways a person does it. No gate is computed (the samples have no events
// loaded); the building of the workspace is not timed.
// - BM_DropTreeOntoGroup: one sample's tree (one rectangle gate with 19
//   rectangle and polygon gates below it, three levels deep) dropped on the
//   group's row through the samples pane, as a drag does. The group takes
//   the tree into its analysis and copies it into every member.
// - BM_DropGroupTreeThroughGroupsPane: another group's tree (event-number
//   gates, five levels deep then side by side) dropped on the group through
//   the groups pane: the group's copy and one copy per member.
//
// Reported: ms per drop.
#include "Bench/AppBenchMain.h"
#include "SClass/ObjectDrawing/ObPoly4.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/ControlFlags.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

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

// A workspace whose group "Members" holds the samples and whose group
// "Source" holds the tree to drop.
struct GroupTreeScene {
    std::unique_ptr<FWorkspace> ws = std::make_unique<FWorkspace>();
    FGroup* members = nullptr;
    FGroup* source = nullptr;

    GroupTreeScene()
    {
        FGroupMgr* groups = ws->GetGroupMgr();
        members = groups->CreateNewGroup(SString("Members"), ws.get());
        source = groups->CreateNewGroup(SString("Source"), ws.get());
        for (FGroup* g : {members, source}) ws->GetGroupWidget()->InsertNodeElement(g->GetNode(), nullptr, true);
        for (SInt32 i = 0; i < kGroupSamples; ++i)
            members->Add(NewDropSample(*ws, "S" + std::to_string(i))->GetSampleID());
        FAnalysisNode* parent = source->GetNode();
        for (SInt32 k = 0; k < kTreePopulations; ++k) {
            FEventNumberGate* gate = source->GetGateMgr()->MakeEventGate();
            gate->SetGateBounds(k * 10, 9000 - k * 10);
            auto* population = new FGroupPopulationNode(SString(("P" + std::to_string(k)).c_str()),
                                                        parent->GetIndent() + 1, gate->GetGateBit(),
                                                        kPopulationNode, ws.get());
            parent->InsertChild(population, false);
            gate->SetPopulation(population);
            parent = k % 5 != 4 ? static_cast<FAnalysisNode*>(population) : source->GetNode();
        }
    }
};

void BM_DropGroupTreeThroughGroupsPane(benchmark::State& state)
{
    TaskManager manager;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<GroupTreeScene>();
        // The source group's whole tree: each top-level chain in turn.
        std::vector<FAnalysisNode*> tops;
        for (FAnalysisNode* n = scene->source->GetNode()->Child(); n != nullptr; n = n->Next()) tops.push_back(n);
        state.ResumeTiming();
        UInt32 flags = kDefaultDropControlFlags;
        for (FAnalysisNode* top : tops)
            scene->ws->GetGroupWidget()->DropNodeOntoNode(top, scene->members->GetNode(), flags);
        state.PauseTiming();
        FSample* first = scene->ws->GetSampleMgr()->GetSample(1);
        SInt32 copies = 0;
        for (FAnalysisNode* n = first->GetNode()->Child(); n != nullptr; n = n->Next()) ++copies;
        if (copies != static_cast<SInt32>(tops.size())) state.SkipWithError("the samples did not get the tree");
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["samples"] = kGroupSamples;
    state.counters["populations"] = kTreePopulations;
}
BENCHMARK(BM_DropGroupTreeThroughGroupsPane)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWorkspaceBenchmarks(argc, argv); }
