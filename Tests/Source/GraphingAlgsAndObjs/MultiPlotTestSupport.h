#pragma once
// Shared by the plot-renderer tests: a sample of 1000 events held in memory
// with parameters "X" and "Y" on a 256-channel range, its sample node S and
// a population A of events 0..499, a dot-plot specification of X and Y, and
// helpers to read picture lists.
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"

#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace plottest {

constexpr SInt32 kEvents = 1000;

class LoadedSample : public FSample {
public:
    explicit LoadedSample(FWorkspace* workspace) : FSample(workspace) {}
    bool DataLoaded() const override { return true; }
    SInt16 Reload(bool) override { return 0; }
};

inline std::string TitleOf(const PicItem* item)
{
    SString title;
    item->GetTitle(title);
    return Str(title);
}

// The pictures of a list, by position (1-based).
inline Pic* PicAt(PicList* list, SInt32 n) { return dynamic_cast<Pic*>(list->GetItem(n)); }

// S: 1000 events with channels (x, y) chosen per test on a 256-channel
// range; A: events 0..499.
class MultiPlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheTaskApplicationDouble().Reset();
        sample = new LoadedSample(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, kEvents);
        x = AddParameter("X");
        y = AddParameter("Y");
        SetChannels([](SInt32 i) { return UInt16(i % 256); }, [](SInt32 i) { return UInt16((i * 7) % 256); });
        root = new FSampleNode(sample, SString("S"), &workspace);
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(0, 499);
        a = root->CreatePopulationNode(SString("A"), root, gate->GetGateBit());
        root->AddPopulationNode(a, root);
        gate->SetPopulation(a);
        spec.SetGraphSpec(SString("X"), SString("Y"), kGraphTypeDotPlot, 0, 20);
    }
    void TearDown() override { root->Delete(); }

    GParameter* AddParameter(const char* name)
    {
        auto* p = new GParameter(SString(name), SString(), sample);
        p->SetDataLength(8);
        p->SetDataRange(256);
        p->SetNumEvents(kEvents);
        p->CreateDataArray(kEvents);
        sample->AddParameter(p, false);
        return p;
    }
    void SetChannels(const std::function<UInt16(SInt32)>& fx, const std::function<UInt16(SInt32)>& fy)
    {
        for (SInt32 i = 0; i < kEvents; ++i) {
            x->SetShort(i, fx(i));
            y->SetShort(i, fy(i));
        }
    }
    // A dot plot of node with n events to display on a 256 x 256 plot.
    std::unique_ptr<PicList> Dots(FMultiPlot& plot, FPopulationNode* node, SInt32 n, Rect r = {0, 0, 256, 256},
                                  UInt32 flags = 0)
    {
        return std::unique_ptr<PicList>(plot.PlotGraph(node, &spec, flags, nullptr, -1, &r, &n));
    }

    FWorkspace workspace;
    GenericPreferences prefs;
    GraphSpec spec;
    LoadedSample* sample = nullptr;
    FGateMgr* gates = nullptr;
    GParameter* x = nullptr;
    GParameter* y = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
};

}  // namespace plottest
