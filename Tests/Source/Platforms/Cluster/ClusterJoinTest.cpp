// Cluster joining on small hand-made bin layouts: which bins touch, when two
// clusters' percentiles allow a join, how the groups merge, and how the
// minimum cluster count and a cancel end the passes.
#include "Platform/Framework/LException.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Platforms/Cluster/Cluster.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Lays out bins, their events and one group per bin the way a division
// leaves them.
class ClusterJoinProbe {
public:
    // Both ends belong to the box, so {0, 31} is 32 channels wide.
    struct Box {
        SInt16 low, high;
    };
    struct HandBin {
        std::vector<Box> boxes;                    // one per parameter
        std::vector<std::vector<UInt16>> events;   // rows of channels
    };

    // Rebuilds the engine's state by hand in place of a division. The events of a bin take
    // consecutive rows, counted from 0, while bins, leaves and clusters are numbered from 1. The
    // old clusters are cleared first so that one engine can be laid out again for the next case,
    // and the groups are created last because they need the finished bins.
    static void Layout(Cluster& c, SInt16 resolution, SInt32 nParms, const std::vector<HandBin>& bins)
    {
        c.ClearClusters();
        c.fResolution = resolution;
        c.fNParms = nParms;
        c.fZeroOffsets.assign(size_t(nParms), 0.0f);
        SInt32 rows = 0;
        for (const HandBin& b : bins)
            rows += SInt32(b.events.size());
        c.fNCells = rows;
        c.fMatrix.reset(new UInt16[size_t(std::max(rows, 1)) * size_t(nParms)]);
        SInt32 row = 0;
        for (const HandBin& b : bins) {
            ClusterBin bin;
            bin.clusterID = SInt32(c.fClusterBins.size()) + 1;
            bin.clusterLeaf = bin.clusterID;
            bin.firstRow = row;
            bin.eventCount = SInt32(b.events.size());
            bin.volume = 1.0;
            for (SInt32 p = 0; p < nParms; ++p) {
                ClusterBinParameter bp;
                bp.low = b.boxes[size_t(p)].low;
                bp.high = b.boxes[size_t(p)].high;
                double sum = 0.0;
                for (const auto& e : b.events)
                    sum += e[size_t(p)];
                bp.mean = b.events.empty() ? 0.0f : float(sum / double(b.events.size()));
                // Multiplies the widths in channels, both ends included: a box of 0 to 31 by 0 to
                // 63 has volume 32 * 64 = 2048.
                bin.volume *= double(bp.high - bp.low + 1);
                bin.parameters.push_back(bp);
            }
            for (const auto& e : b.events) {
                for (SInt32 p = 0; p < nParms; ++p)
                    c.fMatrix[size_t(row) * size_t(nParms) + size_t(p)] = e[size_t(p)];
                ++row;
            }
            c.fClusterBins.push_back(bin);
        }
        c.CreateClusterGroups();
    }
    static void SetNextBin(Cluster& c, SInt32 bin, SInt32 next) { c.Bin(bin).nextBin = next; }
    static bool TablesFreed(const Cluster& c) { return c.fJoinComputed.empty() && c.fJoinStats.empty(); }
    static bool Adjacent(const ClusterBin& a, const ClusterBin& b) { return Cluster::BinsAdjacent(a, b); }
    // Puts two hand-written percentile sets straight into the join table, so the rule is tested
    // without any events. With one parameter the table has one entry per cluster, and clusters 1
    // and 2 are compared on parameter 0.
    static bool Allowed(Cluster& c, const JoinStats& a, const JoinStats& b)
    {
        c.fNParms = 1;
        c.fJoinStats = {a, b};
        return c.ParameterJoinAllowed(1, 2, 0);
    }
};

namespace {

using Box = ClusterJoinProbe::Box;
using HandBin = ClusterJoinProbe::HandBin;

// Events of one parameter spread evenly over lo .. hi, the other parameter
// at a fixed channel.
HandBin ClJoinBin(Box x, Box y, SInt32 lo, SInt32 hi, UInt16 yValue, SInt32 count = 40)
{
    HandBin b{{x, y}, {}};
    // Whole-number steps that hit both ends: for 20 to 31 in 30 events, event 0 lands on 20, event
    // 10 on 20 + 110 / 29 = 23 and event 29 on 31. Holding the divisor at 1 or more covers a
    // single event.
    for (SInt32 i = 0; i < count; ++i)
        b.events.push_back({UInt16(lo + (hi - lo) * i / std::max(count - 1, 1)), yValue});
    return b;
}

// The labels of the bins, in bin order.
std::vector<SInt32> ClJoinLabels(const Cluster& c)
{
    std::vector<SInt32> labels;
    for (SInt32 i = 1; i <= c.CountBins(); ++i)
        labels.push_back(c.GetBin(i).clusterID);
    return labels;
}

// Counts passes by a progress title recorded in the double. The match is on the whole text, so a
// reworded title would read as no passes.
SInt32 ClJoinPasses()
{
    const auto& titles = TheProgressDouble().titles;
    return SInt32(std::count(titles.begin(), titles.end(), std::string("Initiating next pass...")));
}

class ClusterJoinTest : public ::testing::Test {
protected:
    void SetUp() override { TheProgressDouble().Reset(); }
    Cluster engine;
};

// Two boxes share a face when one starts at the channel after the other ends, such as 32 after 31,
// and they overlap in the remaining parameters. A corner abuts in both parameters and overlaps in
// neither. The relation is symmetric, so each row is checked both ways.
TEST(ClusterJoinAdjacency, BinsTouchOnlyAlongAFaceWithOverlapElsewhere)
{
    struct Case {
        const char* what;
        std::vector<Box> a, b;
        bool adjacent;
    };
    const Case cases[] = {
        {"face along the first parameter", {{0, 31}, {0, 63}}, {{32, 63}, {10, 20}}, true},
        {"face from the other side", {{32, 63}, {0, 63}}, {{0, 31}, {0, 63}}, true},
        {"face along the second parameter", {{0, 63}, {0, 15}}, {{40, 50}, {16, 63}}, true},
        {"abutting but apart along the other", {{0, 31}, {0, 15}}, {{32, 63}, {16, 63}}, false},
        {"a corner only", {{0, 31}, {0, 31}}, {{32, 63}, {32, 63}}, false},
        {"a gap of one channel", {{0, 30}, {0, 63}}, {{32, 63}, {0, 63}}, false},
        {"overlapping, no face", {{0, 40}, {0, 63}}, {{30, 63}, {0, 63}}, false},
        {"no parameters", {}, {}, false},
    };
    for (const Case& c : cases) {
        ClusterBin a, b;
        for (const Box& x : c.a)
            a.parameters.push_back({0.0f, x.low, x.high});
        for (const Box& x : c.b)
            b.parameters.push_back({0.0f, x.low, x.high});
        EXPECT_EQ(ClusterJoinProbe::Adjacent(a, b), c.adjacent) << c.what;
        EXPECT_EQ(ClusterJoinProbe::Adjacent(b, a), c.adjacent) << c.what << " (swapped)";
    }
}

// The three numbers are the 20, 50 and 80 % channels. Only the halves that face each other count:
// 30 - 20 and 50 - 40 add up to 20, and 20 * 1.5 = 30 just reaches the gap between the medians,
// while 20 * 1.4 = 28 falls short. A spread of 0 is raised to 1, so two narrow clusters join
// across 2 channels but not across 3.
TEST(ClusterJoinCriteria, GapAgainstTheFacingSpreadsTimesTheFactor)
{
    struct Case {
        const char* what;
        JoinStats a, b;
        float factor;
        bool allowed;
    };
    // gap 30; facing spreads 10 + 10.
    const Case cases[] = {
        {"within the factor", {10, 20, 30}, {40, 50, 60}, 1.5f, true},
        {"beyond the factor", {10, 20, 30}, {40, 50, 60}, 1.4f, false},
        {"spreads of at least one channel", {20, 20, 20}, {22, 22, 22}, 1.0f, true},
        {"narrow clusters apart", {20, 20, 20}, {23, 23, 23}, 1.0f, false},
        {"equal medians with factor 0", {0, 20, 20}, {20, 20, 60}, 0.0f, true},
    };
    for (const Case& c : cases) {
        Cluster engine;
        engine.SetAttribute(Cluster::kSDSumFactor, c.factor);
        EXPECT_EQ(ClusterJoinProbe::Allowed(engine, c.a, c.b), c.allowed) << c.what;
        EXPECT_EQ(ClusterJoinProbe::Allowed(engine, c.b, c.a), c.allowed) << c.what << " (swapped)";
    }
}

TEST_F(ClusterJoinTest, AdjacentOverlappingBinsJoinAndTheirGroupsMerge)
{
    // One population cut at x = 32: the halves meet at the cut.
    std::vector<HandBin> bins{ClJoinBin({0, 31}, {0, 63}, 20, 31, 30, 30),
                              ClJoinBin({32, 63}, {0, 63}, 32, 40, 30, 10)};
    ClusterJoinProbe::Layout(engine, 64, 2, bins);
    ASSERT_EQ(engine.GetClusterCount(), 2);
    engine.JoinClusters();

    EXPECT_EQ(engine.GetClusterCount(), 1);
    EXPECT_EQ(ClJoinLabels(engine), (std::vector<SInt32>{1, 1}));
    // Bin 1 is the denser (30 events against 10 in equal volumes): it absorbs.
    ClusterGroup group;
    SInt32 label = 0;
    ASSERT_TRUE(engine.GetClusterByIndex(1, group, label));
    EXPECT_EQ(label, 1);
    EXPECT_EQ(group.firstBin, 1);
    EXPECT_EQ(engine.GetBin(1).nextBin, 2);
    EXPECT_EQ(group.eventCount, 40);
    EXPECT_DOUBLE_EQ(group.volume, 2.0 * 32 * 64);
    const float mean1 = engine.GetBin(1).parameters[0].mean, mean2 = engine.GetBin(2).parameters[0].mean;
    EXPECT_NEAR(group.parameters[0].mean, (30 * mean1 + 10 * mean2) / 40, 1e-4f);
    // A box of 0 to 31 is centred on (0 + 31 + 1) / 2 = 16. The two volumes are equal, so the
    // merged centre lies halfway, whereas the mean above follows the events, 30 to 10.
    EXPECT_NEAR(group.parameters[0].center, (16.0f + 48.0f) / 2, 1e-4f);
    EXPECT_NEAR(group.parameters[1].center, 32.0f, 1e-4f);
    // The absorbed group keeps its volume, loses its bins and events.
    ClusterGroup absorbed = engine.GetGroup(2);
    EXPECT_EQ(absorbed.firstBin, 0);
    EXPECT_EQ(absorbed.eventCount, 0);
    EXPECT_DOUBLE_EQ(absorbed.volume, 32.0 * 64);
    EXPECT_FALSE(engine.GetClusterByIndex(2, group, label));
}

// Each row is refused for a different reason. In the first the medians in x are 56 apart against
// facing spreads of 1 + 2. In the second x would join, but in y the medians 2 and 30 are 28 apart
// and the raised spreads allow only (1 + 1) * 6 = 12. The third is close in both parameters and
// fails on adjacency alone.
TEST_F(ClusterJoinTest, SeparatedOrMerelyTouchingClustersStaySeparate)
{
    struct Case {
        const char* what;
        std::vector<HandBin> bins;
        float factor;
    };
    const std::vector<Case> cases{
        {"medians far apart for their spreads",
         {ClJoinBin({0, 31}, {0, 63}, 2, 6, 30), ClJoinBin({32, 63}, {0, 63}, 58, 62, 30)},
         1.0f},
        {"one parameter refuses",
         {ClJoinBin({0, 31}, {0, 31}, 20, 31, 2), ClJoinBin({32, 63}, {0, 31}, 32, 43, 30)},
         6.0f},
        {"corners only", {ClJoinBin({0, 31}, {0, 31}, 28, 31, 31), ClJoinBin({32, 63}, {32, 63}, 32, 35, 32)}, 6.0f},
    };
    for (const Case& c : cases) {
        ClusterJoinProbe::Layout(engine, 64, 2, c.bins);
        engine.SetAttribute(Cluster::kSDSumFactor, c.factor);
        engine.JoinClusters();
        EXPECT_EQ(engine.GetClusterCount(), 2) << c.what;
        EXPECT_EQ(ClJoinLabels(engine), (std::vector<SInt32>{1, 2})) << c.what;
    }
}

// Two pairs of joinable bins far apart along x: the first pass joins each
// pair; another pass follows only while more than kMinClusters remain.
TEST_F(ClusterJoinTest, MinimumClusterCountDecidesWhetherAnotherPassStarts)
{
    // Bins 2 and 3 touch along x, so only the percentile rule keeps the pairs apart: their
    // medians, 18 and 45, differ by 27, and facing spreads of 2 + 1 times the factor 3 allow 9.
    // After the first joins the spreads grow to 3 each and allow 18, but the medians are then 32
    // apart.
    const std::vector<HandBin> bins{
        ClJoinBin({0, 15}, {0, 63}, 10, 15, 30), ClJoinBin({16, 31}, {0, 63}, 16, 21, 30),
        ClJoinBin({32, 47}, {0, 63}, 44, 47, 30, 39), ClJoinBin({48, 63}, {0, 63}, 48, 51, 30, 41)};
    struct Case {
        SInt32 minClusters;
        SInt32 passes;
    };
    // Two clusters remain after the first pass. With a minimum of 1 that is enough to start a
    // second pass, which finds nothing; with 2 or 4 it isn't. The titles are cleared for each case
    // because the double collects them across runs.
    for (const Case c : {Case{1, 2}, Case{2, 1}, Case{4, 1}}) {
        TheProgressDouble().Reset();
        ClusterJoinProbe::Layout(engine, 64, 2, bins);
        engine.SetAttribute(Cluster::kSDSumFactor, 3.0f);
        engine.SetAttribute(Cluster::kMinClusters, float(c.minClusters));
        engine.JoinClusters();
        // Even at or above the count, the first pass makes every join it finds.
        EXPECT_EQ(engine.GetClusterCount(), 2) << c.minClusters;
        EXPECT_EQ(ClJoinPasses(), c.passes) << c.minClusters;
        EXPECT_NE(std::find(TheProgressDouble().titles.begin(), TheProgressDouble().titles.end(), "Joins: 2"),
                  TheProgressDouble().titles.end())
            << c.minClusters;
    }
    // Run again with the same settings: no join, one pass.
    TheProgressDouble().Reset();
    const std::vector<SInt32> before = ClJoinLabels(engine);
    engine.JoinClusters();
    EXPECT_EQ(ClJoinLabels(engine), before);
    EXPECT_EQ(engine.GetClusterCount(), 2);
    EXPECT_EQ(ClJoinPasses(), 1);
}

TEST_F(ClusterJoinTest, AChainOfBinsEndsAsOneCluster)
{
    std::vector<HandBin> bins;
    for (SInt16 i = 0; i < 4; ++i)
        bins.push_back(ClJoinBin({SInt16(i * 16), SInt16(i * 16 + 15)}, {0, 63}, i * 16, i * 16 + 15, 30, 20 + i));
    ClusterJoinProbe::Layout(engine, 64, 2, bins);
    engine.JoinClusters();
    EXPECT_EQ(engine.GetClusterCount(), 1);
    const std::vector<SInt32> labels = ClJoinLabels(engine);
    // The labels are only compared with each other, so the test doesn't depend on which of the
    // four survives.
    EXPECT_TRUE(std::all_of(labels.begin(), labels.end(), [&](SInt32 l) { return l == labels[0]; }));
    ClusterGroup group;
    SInt32 label = 0;
    ASSERT_TRUE(engine.GetClusterByIndex(1, group, label));
    EXPECT_EQ(group.eventCount, 20 + 21 + 22 + 23);
    // The chain from the group's first bin visits every bin once.
    SInt32 visited = 0;
    // The limit on visited ends the walk at 5 if the chain loops, so a wrong link fails the count
    // below instead of hanging the test.
    for (SInt32 b = group.firstBin; b > 0 && visited <= 4; b = engine.GetBin(b).nextBin)
        ++visited;
    EXPECT_EQ(visited, 4);
}

TEST_F(ClusterJoinTest, ACancelBeforeTheFirstPassChangesNothing)
{
    ClusterJoinProbe::Layout(engine, 64, 2,
                             {ClJoinBin({0, 31}, {0, 63}, 20, 31, 30), ClJoinBin({32, 63}, {0, 63}, 32, 43, 30)});
    TheProgressDouble().stopAnswers.Push(true);
    engine.JoinClusters();
    EXPECT_EQ(engine.GetClusterCount(), 2);
    EXPECT_EQ(ClJoinLabels(engine), (std::vector<SInt32>{1, 2}));
    // A link of -1 ends a chain, so bin 1 is still alone in its cluster.
    EXPECT_EQ(engine.GetBin(1).nextBin, -1);
}

// Bin 1 is made its own successor, so following the chain would never end. The engine has to
// notice this, throw, and drop its join tables on the way out, with both clusters still counted.
TEST_F(ClusterJoinTest, AChainThatLoopsAbandonsTheRunAndFreesTheTables)
{
    ClusterJoinProbe::Layout(engine, 64, 2,
                             {ClJoinBin({0, 31}, {0, 63}, 20, 31, 30), ClJoinBin({32, 63}, {0, 63}, 32, 43, 30)});
    ClusterJoinProbe::SetNextBin(engine, 1, 1);
    try {
        engine.JoinClusters();
        ADD_FAILURE() << "a looping chain went through";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    EXPECT_TRUE(ClusterJoinProbe::TablesFreed(engine));
    EXPECT_EQ(engine.GetClusterCount(), 2);
}

}   // namespace
