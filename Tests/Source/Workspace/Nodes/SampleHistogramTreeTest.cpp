// The sample's cached parameter histograms over the populations of its own
// tree: the sample's node finds the population of a path, and a population
// that changes drops its histograms; the histogram pictures of a node are
// drawn over the nearest population at or above it.
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Documents/Workspace/FSampleHistograms.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using stattree::StatTree;
using SampleHistogramTreeTest = StatTree;

SString PathOf(FAnalysisNode* node)
{
    SString path;
    if (node != nullptr) node->PopulationPath(path);
    return path;
}

// FL1-H of event i is channel 10 i of 1024: 256 buckets put it in bucket
// floor(2.5 i).
SInt32 BucketOfEvent(SInt32 i) { return (10 * i * 256) / 1024; }

TEST_F(SampleHistogramTreeTest, ThePathsPopulationOrTheWholeSample)
{
    // 50 events exactly (10..59) is enough for a population of its own.
    FPopulationNode* d = Add(a, "D", 10, 99);
    const struct {
        const char* what;
        SString path;
        SInt32 first, last;   // the events counted
    } cases[] = {
        {"the whole sample", SString(), 0, 99},
        {"A: events 0..59", PathOf(a), 0, 59},
        {"A/D: 50 events", PathOf(d), 10, 59},
        {"A/B: 40 events, too few", PathOf(b), 0, 99},
        {"C: 20 events, too few", PathOf(c), 0, 99},
        {"a path naming nothing", SString("Nowhere"), 0, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GHistogram* h = sample->GetParmHistogram(0, c.path);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->GetTotal(), c.last - c.first + 1);
        EXPECT_EQ(h->EventsAt(BucketOfEvent(c.first)), 1);
        EXPECT_EQ(h->EventsAt(BucketOfEvent(c.last)), 1);
        if (c.first > 0) {
            EXPECT_EQ(h->EventsAt(BucketOfEvent(c.first - 1)), 0);
        }
        if (c.last < stattree::kEvents - 1) {
            EXPECT_EQ(h->EventsAt(BucketOfEvent(c.last + 1)), 0);
        }
        EXPECT_EQ(sample->GetParmHistogram(0, c.path), h);
    }
}

TEST_F(SampleHistogramTreeTest, APopulationThatChangesDropsItsHistograms)
{
    ASSERT_EQ(sample->GetParmHistogram(0, PathOf(a))->GetTotal(), 60);
    auto* gate = dynamic_cast<FEventNumberGate*>(a->GetGate());
    ASSERT_NE(gate, nullptr);
    gate->SetGateBounds(0, 79);
    a->InvalidateDataSelf();
    GHistogram* h = sample->GetParmHistogram(0, PathOf(a));
    EXPECT_EQ(h->GetTotal(), 80);
    EXPECT_EQ(h->EventsAt(BucketOfEvent(79)), 1);
    EXPECT_EQ(sample->GetParmHistogram(0, SString())->GetTotal(), stattree::kEvents);
}

// The picture of a node is the picture of its nearest population.
TEST_F(SampleHistogramTreeTest, PicturesOfANodeShowItsPopulation)
{
    auto pixelsOf = [&](FAnalysisNode* node) {
        HistogramArray array;
        AddToHistogramArray(*sample, array, node, parameter, 64, 32, false, false);
        EXPECT_EQ(array.GetCount(), 1);
        if (array.GetCount() != 1) return std::vector<UInt16>();
        pictest::World world(64, 32);
        Rect frame = world.Bounds();
        array[0].picture->Draw(&frame);
        delete array[0].picture;
        return world.Pixels();
    };
    FStatNode* statistic = Stat(a, kStat_Mean, "FL1-H");
    const std::vector<UInt16> whole = pixelsOf(root);
    const std::vector<UInt16> ofA = pixelsOf(a);
    ASSERT_FALSE(whole.empty());
    EXPECT_NE(ofA, whole);
    EXPECT_EQ(pixelsOf(statistic), ofA);
    EXPECT_NE(pixelsOf(c), ofA);
}

}  // namespace
