#pragma once
// A cell-cycle window over synthetic DNA events: a sample in memory with one
// 1024-channel parameter "DNA-A" (G1 near 200, G2 near 395, S between), a
// population of every event and a cell-cycle node under it, and its window
// made offscreen from the program's layout.
#include "Source/Platforms/DNACellCycle/FCCNode.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Source/Sample/GParameter.h"
#include "Source/Tasks/TaskManager.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace ccwindowtest {

constexpr SInt32 kDNAEvents = 20000;

// Channel values of a cycling population: fractions G1 0.55, S 0.30,
// G2 0.15, SD/mean 4 %.
inline std::vector<UInt16> SyntheticDNAChannels(SInt32 events, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double g1 = 200.0, g2 = 395.0, cv = 0.04;
    std::vector<UInt16> out;
    out.reserve(size_t(events));
    for (SInt32 i = 0; i < events; ++i) {
        const double u = uniform(random);
        double x;
        if (u < 0.55) x = g1 * (1.0 + cv * normal(random));
        else if (u < 0.85) x = g1 + (g2 - g1) * uniform(random) + g1 * cv * normal(random);
        else x = g2 * (1.0 + cv * normal(random));
        out.push_back(UInt16(std::clamp(std::lround(x), 0L, 1023L)));
    }
    return out;
}

class CCWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        sample = new stattree::MemorySample(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, kDNAEvents);
        parameter = new GParameter(SString("DNA-A"), SString("PI"), sample);
        parameter->SetDataLength(16);
        parameter->SetDataRange(1024);
        parameter->SetGain(1.0f);
        parameter->SetNumEvents(kDNAEvents);
        parameter->CreateDataArray(kDNAEvents);
        const std::vector<UInt16> channels = SyntheticDNAChannels(kDNAEvents, 32);
        for (SInt32 i = 0; i < kDNAEvents; ++i) parameter->SetShort(i, channels[size_t(i)]);
        sample->AddParameter(parameter, false);
        root = new FSampleNode(sample, SString("S"), &workspace);
        cells = stattree::AddEventPopulation(root, gates, root, "Cells", 0, kDNAEvents - 1);
        node = new FCCNode(cells);
        cells->InsertChild(node, false);
        node->SetXParameter(parameter);
    }
    void TearDown() override
    {
        if (window != nullptr) {
            window->AllowDeletion();
            delete window;
            window = nullptr;
        }
        root->Delete();
        AppWindowsTest::TearDown();
    }
    // The node's window, made offscreen; null when it could not be made.
    GCCWindow* Open()
    {
        window = GCCWindow::CreateCCWindow(sample, &workspace, node, true);
        return window;
    }
    LPane* Pane(PaneIDT id) const { return window != nullptr ? window->FindPaneByID(id) : nullptr; }
    static bool Shown(LPane* p) { return p != nullptr && p->GetVisibleState() != triState_Off; }
    static bool Enabled(LPane* p) { return p != nullptr && p->GetEnabledState() != triState_Off; }

    TaskManager manager;
    FWorkspace workspace;
    stattree::MemorySample* sample = nullptr;
    FGateMgr* gates = nullptr;
    GParameter* parameter = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* cells = nullptr;
    FCCNode* node = nullptr;
    GCCWindow* window = nullptr;
};

}  // namespace ccwindowtest
