#pragma once
// A cell-cycle window over synthetic DNA events: a sample in memory with one
// 1024-channel parameter "DNA-A" (G1 near 200, G2 near 395, S between), a
// population of every event and a cell-cycle node under it, and its window
// made offscreen from the program's layout.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/UI/Platforms/DNACellCycle/GCCWindow.h"
#include "Tests/Source/Platforms/FitWindowTestSupport.h"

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

class CCWindowTest : public fitnode::WindowTest<FCCNode, GCCWindow> {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        MakeSample(kDNAEvents);
        const std::vector<UInt16> channels = SyntheticDNAChannels(kDNAEvents, 32);
        parameter = fitnode::AddChannelParameter(sample, "DNA-A", "PI", kDNAEvents,
                                                 [&](SInt32 i) { return channels[size_t(i)]; });
        MakeTree("Cells", kDNAEvents);
        node->SetXParameter(parameter);
    }
    // The node's window, made offscreen; null when it could not be made.
    GCCWindow* Open()
    {
        window = GCCWindow::CreateCCWindow(sample, &workspace, node, true);
        return window;
    }

    GParameter* parameter = nullptr;
};

}  // namespace ccwindowtest
