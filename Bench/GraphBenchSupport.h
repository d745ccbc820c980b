#pragma once
// What the graph benchmarks share: a population of 1,000,000 events in two
// overlapping clusters (the whole sample, through an event-number gate), a
// pane that plots it in its task, and a 256 x 256 offscreen world.
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <algorithm>
#include <random>

namespace graphbench {

constexpr SInt32 kGraphBenchEvents = 1'000'000;
constexpr SInt16 kGraphBenchSize = 256;

// A 16-bit parameter of 1024 channels with its data array, added to the sample.
inline GParameter* MakeBenchParameter(FSample* sample, const char* name)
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

// The same, its channels spread over the range differently for each sample number.
inline GParameter* MakeSpreadBenchParameter(FSample* sample, const char* name, SInt32 events, SInt32 sampleNumber)
{
    GParameter* p = MakeBenchParameter(sample, name);
    UInt16* data = p->GetDataPtr();
    for (SInt32 i = 0; i < events; ++i) data[i] = UInt16((i * 7919 + sampleNumber * 31 + i / 97) % 1024);
    return p;
}

// A loaded gate manager for every event of the sample.
inline void LoadBenchGates(FSample* sample, SInt32 events)
{
    sample->MakeGateMgr();
    sample->GetGateMgr()->SetNewRowCount(events);
    sample->GetGateMgr()->Load();
}

// Two overlapping clusters on 1024 channels; the population holds them all.
struct GraphBenchSetup {
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* population = nullptr;
    TaskManager* tasks = nullptr;
    GraphBenchSetup()
    {
        if (gTaskManager == nullptr) tasks = new TaskManager;
        sample = new FSample(&workspace);
        sample->SetNRows(kGraphBenchEvents);
        GParameter* x = Make("FSC-A");
        GParameter* y = Make("SSC-A");
        std::mt19937 random(17);
        std::normal_distribution<double> a(300, 40), b(650, 90);
        UInt16* xs = x->GetDataPtr();
        UInt16* ys = y->GetDataPtr();
        for (SInt32 i = 0; i < kGraphBenchEvents; ++i) {
            auto& d = i % 3 == 0 ? b : a;
            xs[i] = static_cast<UInt16>(std::clamp(d(random), 0.0, 1023.0));
            ys[i] = static_cast<UInt16>(std::clamp(d(random) * 0.8, 0.0, 1023.0));
        }
        LoadBenchGates(sample, kGraphBenchEvents);
        // Kept for the process, as the sample it names.
        root = new FSampleNode(sample, SString("S"), &workspace);
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, kGraphBenchEvents - 1);
        population = root->CreatePopulationNode(SString("All"), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
        population->GetGraphSpec(1)->SetGraphSpec(SString("FSC-A"), SString("SSC-A"), kGraphTypeDotPlot, 0, 20);
    }
    GParameter* Make(const char* name) { return MakeBenchParameter(sample, name); }
};

inline GraphBenchSetup& TheGraphBenchSetup()
{
    static GraphBenchSetup setup;
    return setup;
}

// Plots in its task over the population's mask, as the gate pane does.
template <class Base>
class BenchPlottingPane : public Base {
public:
    BenchPlottingPane() : Base(Info(), SViewInfo{}) {}
    SInt32 GetMask() override { return fMask; }
    void ExecuteTask(TaskInput& input, TaskOutput&) override
    {
        if (input.code != kGraphPlotTask) return;
        StGetFullMask mask(this->GetTwistNode());
        fMask = mask.Get();
        this->Plot();
        fMask = -1;
    }

private:
    static SPaneInfo Info()
    {
        SPaneInfo info;
        info.width = kGraphBenchSize;
        info.height = kGraphBenchSize;
        return info;
    }
    SInt32 fMask = -1;
};

// A 256 x 256 world, current while it lives.
class StGraphBenchWorld {
public:
    StGraphBenchWorld()
    {
        GetGWorld(&fSavedPort, &fSavedDevice);
        Rect bounds = {0, 0, kGraphBenchSize, kGraphBenchSize};
        NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(fWorld, nullptr);
    }
    ~StGraphBenchWorld()
    {
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    StGraphBenchWorld(const StGraphBenchWorld&) = delete;
    StGraphBenchWorld& operator=(const StGraphBenchWorld&) = delete;

private:
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

}  // namespace graphbench
