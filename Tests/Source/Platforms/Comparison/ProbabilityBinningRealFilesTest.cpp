// Probability binning on the compensation controls: the FL1 control against
// the unstained one, and each control against its own odd/even halves, on
// the four fluorescence channels, checked against the plain walk of the
// same tree over the decoded channels.
#include "Platform/Toolbox/Files.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include "Tests/Support/TestHelpers.h"

using namespace pbfixture;

namespace {

// One FCS file read into a sample and wrapped in the node that ChiSquare takes. The struct frees
// only the node and never deletes the raw sample pointer. Both instances in the test are declared
// after the workspace, so their nodes are destroyed before it.
struct PBRealSample {
    FSample* sample = nullptr;
    std::unique_ptr<FSampleNode> node;
    PBRealSample(const std::string& path, FWorkspace* workspace)
    {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        sample = new FSample(spec, workspace);
        node = std::make_unique<FSampleNode>(sample, SString("S"), workspace);
        EXPECT_EQ(sample->Reload(true), 0);
        sample->MakeGateMgr();
        sample->GetGateMgr()->Load();
    }
};

TEST(ProbabilityBinningRealFilesTest, ControlsAgainstUnstainedAndAgainstTheirOwnHalves)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/compensation";
    if (dir.empty() || !std::filesystem::exists(dir + "/060909.001") || !std::filesystem::exists(dir + "/060909.002"))
        QY_FAIL_OR_SKIP_MISSING("no compensation controls");
    const std::vector<std::string> channels = {"FL1-H", "FL2-H", "FL3-H", "FL4-H"};
    SStringArray names;
    for (const auto& n : channels) *names[SStringArray::NextNewElement] = SString(n.c_str());
    FWorkspace workspace;
    PBRealSample unstained(dir + "/060909.001", &workspace);
    PBRealSample stained(dir + "/060909.002", &workspace);
    const SInt32 bins = 100;

    struct Case {
        const char* label;
        PBRealSample* test;
        PBRealSample* control;
    } const cases[] = {
        {"FL1 control against unstained", &stained, &unstained},
        {"unstained against its halves", &unstained, &unstained},
        {"FL1 control against its halves", &stained, &stained},
    };
    // within keeps the smaller chi of the two self comparisons and cannot rise above its start of
    // 1, so the last check asks between for at most 10.
    float between = 0.0f, within = 1.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const bool same = c.test == c.control;
        const SInt32 nTest = c.test->sample->GetNRows(), nControl = c.control->sample->GetNRows();
        // Over 1000 control events leave more than 500 in a half, so with 100 bins the leaf size
        // computed below stays above its floor of 5.
        ASSERT_GT(nControl, 1000);
        MultiDimCompare compare;
        // leaves goes in as the wanted number of bins and is compared afterwards with the leaves
        // of the tree built here.
        SInt32 leaves = bins, testEvents = 0, controlEvents = 0;
        const float chi = compare.ChiSquare(c.test->node.get(), c.control->node.get(), names, leaves, testEvents,
                                            controlEvents, false, true, true);
        // An odd count keeps its fraction: 10001 events halve to 5000.5. The two count checks cut
        // that to 5000, while PlainChiSquared gets the uncut value.
        const float nc = float(nControl) / (same ? 2.0f : 1.0f);
        const float nt = float(nTest) / (same ? 2.0f : 1.0f);
        EXPECT_EQ(controlEvents, SInt32(nc));
        EXPECT_EQ(testEvents, SInt32(nt));

        LeafComparison cDef = TreeDefinition(channels, kDivisionMaxVariance, SInt32(std::max(nc / bins, 5.0f)));
        ASSERT_TRUE(compare.BuildComparisonTree(c.control->sample, -1, cDef, same));
        EXPECT_EQ(leaves, LeafCount(cDef.divisions));
        // Event indexes start at 0, so the "odd" half is 0, 2, 4 and so on. Between two different
        // samples both filters let every event through.
        auto odd = [&](SInt32 e) { return !same || e % 2 == 0; };
        auto even = [&](SInt32 e) { return !same || e % 2 == 1; };
        const auto controlCounts = PlainLeafCounts(cDef, c.control->sample, odd);
        const auto testCounts = PlainLeafCounts(cDef, c.test->sample, even);
        // With an odd number of events the control half gets the extra one: 10001 events give it
        // 5001.
        EXPECT_EQ(std::accumulate(controlCounts.begin(), controlCounts.end(), 0), same ? (nControl + 1) / 2 : nControl);
        for (SInt32 n : controlCounts) EXPECT_LT(n, cDef.maxLeafEvents);
        EXPECT_NEAR(chi, PlainChiSquared(testCounts, nt, controlCounts, nc), 1e-4);
        if (!same) between = chi;
        else within = std::min(within, chi);
    }
    // A stained control differs from the unstained far more than from itself.
    EXPECT_GT(between, 10.0f * within);
}

}  // namespace
