// Dropping a tree of 20 populations (event-number gates, five levels deep
// then side by side) onto a group of 500 samples through the groups pane:
// the group's copy and one copy per member sample. Gates are not computed
// (the samples have no event data).
//
// Reported: seconds per drop.
#include "Source/FCSAndRelated/FFCSHeader.h"
#include "Source/Gates/FEventNumberGate.h"
#include "Source/Gates/FGateMgr.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Sample/GParameter.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/ControlFlags.h"
#include "Source/Workspace/Nodes/FGroupNode.h"
#include "Source/Workspace/Nodes/FGroupPopulationNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/TwistWidgets/FGroupTwistWidget.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr SInt32 kDropSamples = 500;
// Must stay a multiple of 5 for every chain built below to be five levels deep.
constexpr SInt32 kDropPopulations = 20;

using DropClock = std::chrono::steady_clock;

// Makes a sample with a header, four parameters, a gate manager and a tree node, but no event
// data. The node is not kept here; the benchmark later reaches the sample's tree through
// GetNode().
FSample* DropBenchSample(FWorkspace* workspace, SInt32 index)
{
    SString name("Sample ");
    name.Append(index);
    auto* sample = new FSample(workspace);
    sample->GetInfo().name.Assign(name);
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$FIL"), name);
    header->SetKeywordValue(SString("$TOT"), SString("10000"));
    sample->SetFCSHeader(header);
    for (const char* p : {"FSC-H", "SSC-H", "FL1-H", "FL2-H"}) {
        auto* parameter = new GParameter(SString(p), SString(), sample);
        parameter->SetDataLength(16);
        parameter->SetDataRange(1024);
        sample->AddParameter(parameter, true);
    }
    sample->MakeGateMgr();
    new FSampleNode(sample, name, workspace);
    workspace->GetSampleMgr()->Add(sample);
    return sample;
}

// A workspace whose group "Members" holds every sample and whose group
// "Source" holds the tree to drop.
struct DropFixture {
    // The only member the fixture deletes. The pointers below are plain ones into objects made for
    // this workspace, so they must not be used once the fixture is gone.
    std::unique_ptr<FWorkspace> workspace = std::make_unique<FWorkspace>();
    FGroup* members = nullptr;
    FGroup* source = nullptr;
    FAnalysisNode* tree = nullptr;

    DropFixture()
    {
        FGroupMgr* groups = workspace->GetGroupMgr();
        members = groups->CreateNewGroup(SString("Members"), workspace.get());
        source = groups->CreateNewGroup(SString("Source"), workspace.get());
        // Both groups get their rows before anything is dropped, since the drop goes through this
        // same widget.
        for (FGroup* g : {members, source}) workspace->GetGroupWidget()->InsertNodeElement(g->GetNode(), nullptr, true);
        for (SInt32 i = 0; i < kDropSamples; ++i)
            members->Add(DropBenchSample(workspace.get(), i)->GetSampleID());
        // Each population becomes the parent of the next until k % 5 is 4, when the parent goes
        // back to the group's node. So k = 0 to 4 form the first chain, k = 5 starts the second,
        // and 20 populations give four chains.
        FAnalysisNode* parent = source->GetNode();
        for (SInt32 k = 0; k < kDropPopulations; ++k) {
            FEventNumberGate* gate = source->GetGateMgr()->MakeEventGate();
            // The bounds shrink by 10 at each end as k grows, from 0..9000 to 190..8810, so each
            // gate lies within the one before it.
            gate->SetGateBounds(k * 10, 9000 - k * 10);
            SString name("P");
            name.Append(k);
            auto* population =
                new FGroupPopulationNode(name, parent->GetIndent() + 1, gate->GetGateBit(), kPopulationNode,
                                         workspace.get());
            parent->InsertChild(population, false);
            // Gate and population refer to each other: the population was built with the gate's
            // bit, and here the gate is given its population.
            gate->SetPopulation(population);
            if (tree == nullptr) tree = population;
            // The cast gives both branches a common pointer type, which the conditional operator
            // needs.
            parent = k % 5 != 4 ? static_cast<FAnalysisNode*>(population) : source->GetNode();
        }
    }
};

void BM_DropTreeOntoGroup(benchmark::State& state)
{
    TaskManager manager;
    // Adds up the drops alone, by a separate clock, for the "seconds" counter.
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<DropFixture>();
        // The source group's whole tree: each top-level chain in turn.
        std::vector<FAnalysisNode*> tops;
        // The chains are collected before the first drop, so this walk is not timed and does not
        // depend on what the drops do to the tree.
        for (FAnalysisNode* n = f->source->GetNode()->Child(); n != nullptr; n = n->Next()) tops.push_back(n);
        state.ResumeTiming();
        const DropClock::time_point start = DropClock::now();
        UInt32 flags = kDefaultDropControlFlags;
        for (FAnalysisNode* top : tops)
            f->workspace->GetGroupWidget()->DropNodeOntoNode(top, f->members->GetNode(), flags);
        seconds += std::chrono::duration<double>(DropClock::now() - start).count();
        state.PauseTiming();
        // Every member got the four chains.
        FSample* first = f->workspace->GetSampleMgr()->GetSample(1);
        // Only direct children are counted, so a chain counts once whatever its depth: the four
        // chains give 4, not 20.
        SInt32 copies = 0;
        for (FAnalysisNode* n = first->GetNode()->Child(); n != nullptr; n = n->Next()) ++copies;
        if (copies != static_cast<SInt32>(tops.size())) state.SkipWithError("the samples did not get the tree");
        // Destroys the workspace while the timer is still paused.
        f.reset();
        state.ResumeTiming();
    }
    // One drop here means the whole tree, that is four DropNodeOntoNode calls, averaged over the
    // iterations.
    state.counters["seconds"] = seconds / double(state.iterations());
}

}  // namespace

// The fixed count limits how often the 500-sample workspace is rebuilt, work that the paused timer
// would not show.
BENCHMARK(BM_DropTreeOntoGroup)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
