// The cell-cycle node's fit on the events of a small FCS file, its phase
// statistics and gates, the histogram's preparation, and its named ranges.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "Platform/Framework/LArray.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// One cycling population: G1 at g1 channels, G2 at ratio x g1, an S phase
// spread evenly between them, both peaks with an SD of sdOverMean x mean.
struct CCEventsPopulation {
    double g1 = 200.0;
    // The models report a CV of sqrt(2) x 100 times this ratio, so 0.04 is expected back as about
    // 5.66, not 4.
    double sdOverMean = 0.04;
    double ratio = 1.98;
    // Percentages of the population's events. The generator compares its draw with pctG1 and with
    // pctG1 + pctS, and whatever is left becomes G2, so the three should add up to 100.
    double pctG1 = 55.0, pctS = 30.0, pctG2 = 15.0;
    double share = 1.0;   // of all events
};

// Draws each population in turn and appends its events, so the result is ordered by population and
// not shuffled. The same seed and arguments repeat the same draws, which lets a test compare exact
// counts. The size is the sum of the rounded shares, and equals the events asked for when the
// shares add up to 1.
std::vector<UInt16> CCNodeSyntheticChannels(const std::vector<CCEventsPopulation>& populations, int events,
                                            int dataRange, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<UInt16> out;
    out.reserve(size_t(events));
    for (const CCEventsPopulation& p : populations) {
        // 40000 events with shares 0.6 and 0.4 give 24000 and 16000.
        const int n = int(std::lround(events * p.share));
        const double g2 = p.g1 * p.ratio;
        std::normal_distribution<double> g1Peak(p.g1, p.g1 * p.sdOverMean), g2Peak(g2, g2 * p.sdOverMean);
        for (int i = 0; i < n; ++i) {
            const double u = unit(rng) * 100.0;
            // With 55/30/15 a draw below 55 is G1, one from 55 to below 85 is S, and the rest is
            // G2. S events fall evenly between the two means (200 to 396 by default) and get no
            // spread of their own, unlike the peaks.
            const double v = u < p.pctG1 ? g1Peak(rng) : u < p.pctG1 + p.pctS ? p.g1 + unit(rng) * (g2 - p.g1) : g2Peak(rng);
            // The clamp comes before the narrowing: a negative value would wrap to a high channel
            // as UInt16. Values outside the range pile up in channel 0 or the last channel, so no
            // event is dropped.
            out.push_back(UInt16(std::clamp<long>(std::lround(v), 0, dataRange - 1)));
        }
    }
    return out;
}

// A one-parameter ("FL2-A", linear) list-mode file of 16-bit channels.
std::string CCNodeFCSFile(const std::vector<UInt16>& channels, int dataRange)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(1, int(channels.size()));
    for (auto& [k, v] : f.keywords) {
        if (k == "$P1N") v = "FL2-A";
        // The declared range must match the one the channels were clamped to, since the raw
        // positions the tests expect are computed from it.
        if (k == "$P1R") v = std::to_string(dataRange);
    }
    for (UInt16 c : channels) {
        // High byte first: channel 1023 is written as 3, then 255.
        f.data.push_back(char(c >> 8));
        f.data.push_back(char(c & 0xFF));
    }
    return BuildFCS(f);
}

// Reads an attribute the way a display would: the model writes it as text, which is turned back
// into a number, so the result carries the text's rounding. Needs CalcModels first, because the
// model and the histogram both come from the node's models info.
float CCNodeAttribute(FCCNode* node, SInt32 model, SInt16 code)
{
    SString text;
    node->GetModelsInfo()->models[model]->GetModelAttribute(node->GetModelsInfo()->histogram, code,
                                                            node->ShowSSubPhases(), text);
    float value = 0.0f;
    text.CopyTo(value);
    return value;
}

// A sample read from a file of synthetic DNA events, its node, and cell-cycle
// nodes under the sample node (a population: all events).
class CCNodeComputeTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
    // Also called by tests between cases, so it may run several times in one test. Clearing the
    // root makes a second call, such as the framework's own at the end, do nothing. The sample
    // pointer keeps its old value until the next Load.
    void TearDown() override
    {
        if (root != nullptr) root->Delete();
        root = nullptr;
    }

    // Writes the events to a file, reads them back through a new sample and builds the tree's root
    // for it. The events are kept as well, so that the Plain functions can count them without any
    // gate. A failed ASSERT here leaves only this function; the calling test goes on.
    void Load(const std::vector<UInt16>& events, int dataRange)
    {
        channels = events;
        WriteFileBytes(folder.File("dna.fcs"), BytesOf(CCNodeFCSFile(events, dataRange)));
        FSSpec spec = folder.Spec("dna.fcs");
        sample = new FSample(spec, &workspace);
        root = new FSampleNode(sample, SString("dna.fcs"), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        ASSERT_EQ(sample->Reload(true), 0);
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        ASSERT_NE(sample->GetGateMgr(), nullptr);
    }
    // Puts a new cell-cycle node under the sample node with exactly the given models switched on.
    // Nothing is fitted until the test asks for it.
    FCCNode* AddNode(const std::vector<SInt32>& shown, UInt32 features = kCCDefaultFeatureFlags)
    {
        auto* node = new FCCNode(root);
        root->InsertChild(node, false);
        node->SetFeatureFlags(features);
        CCModelsOptions options = node->GetModelsOptions();
        // The node's default choice is cleared first; otherwise a model the test did not ask for
        // could take the place of models[0].
        std::fill(std::begin(options.show), std::end(options.show), UInt8(0));
        for (SInt32 s : shown) options.show[s] = 1;
        node->SetModelsOptions(options);
        return node;
    }
    // Events whose channel lies in raw positions [low, high) of 256 across the range.
    SInt32 PlainCount(SInt32 low, SInt32 high, int dataRange) const
    {
        SInt32 n = 0;
        for (UInt16 c : channels) {
            // Integer division groups channels as the gates do: with a range of 1024 four channels
            // share a position, so 396 to 399 are all position 99, and the last channel, 1023, is
            // position 255.
            const SInt32 raw = SInt32(c) * 256 / dataRange;
            if (raw >= low && raw < high) ++n;
        }
        return n;
    }
    // Positions choose the events, but the mean is taken over their original channels, so the
    // result is on the data's scale. An interval without events gives 0.
    double PlainMeanChannel(SInt32 low, SInt32 high, int dataRange) const
    {
        double sum = 0.0;
        SInt32 n = 0;
        for (UInt16 c : channels) {
            const SInt32 raw = SInt32(c) * 256 / dataRange;
            if (raw >= low && raw < high) {
                sum += c;
                ++n;
            }
        }
        return n > 0 ? sum / n : 0.0;
    }
    // The events of a population, its gate computed afresh.
    SInt32 GatedCount(FPopulationNode* population) const
    {
        FGateMgr* gates = sample->GetGateMgr();
        // Marking the gate invalid before computing it keeps the count from resting on an earlier
        // result.
        gates->SetMemberValid(population->GetGateBit(), false);
        gates->ComputeGateByIndex(population->GetGateBit(), -1);
        StGetFullMask mask(population);
        return gates->Count(mask);
    }
    // The child of the sample node of that name.
    FPopulationNode* Gated(const std::string& name) const
    {
        // Looks only at direct children and returns the first match. Children that are not
        // populations are passed over.
        for (STreeNode* child = root->Child(); child != nullptr; child = child->Next()) {
            auto* population = dynamic_cast<FPopulationNode*>(child);
            SString held;
            if (population != nullptr) population->GetName(held);
            if (population != nullptr && Str(held) == name) return population;
        }
        return nullptr;
    }
    // Scales a channel bound to the 256 raw positions and cuts the fraction off: 300 in a range of
    // 1024 is 75, and so is 303.
    static SInt32 RawOf(float value, int dataRange) { return SInt32(value * (256.0f / float(dataRange))); }
    // The range of the gate that makes the sample node's child of that name.
    ObRangeMarker* PhaseMarker(const std::string& name) const
    {
        // Null when the population, its gate or a range inside the gate is not there, so callers
        // assert on the result before using it.
        FPopulationNode* gated = Gated(name);
        if (gated == nullptr) return nullptr;
        auto* gate = dynamic_cast<FPolygonGate*>(sample->GetGateMgr()->GetGate(gated->GetGateBit()));
        return gate != nullptr ? dynamic_cast<ObRangeMarker*>(gate->GetPolygon()) : nullptr;
    }
    // Counts the occupied gate bits from 1 upwards. Comparing the count before and after a call
    // shows whether that call left a gate behind.
    SInt32 GateCount() const
    {
        FGateMgr* gates = sample->GetGateMgr();
        SInt32 n = 0;
        for (SInt16 bit = 1; bit < gates->GetMaskSize() * 8; ++bit)
            if (gates->GetMember(bit) != nullptr) ++n;
        return n;
    }

    // TearDown deletes the tree before these members go, so the nodes are destroyed while the
    // workspace and the scratch folder still exist.
    FWorkspace workspace;
    ScratchFolder folder;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    // The events as generated, before any file or histogram; the reference for PlainCount and
    // PlainMeanChannel.
    std::vector<UInt16> channels;
};

struct CCNodeModelCase {
    const char* name;
    std::vector<SInt32> shown;
    std::vector<CCEventsPopulation> populations;
    // Whether the S phase is split into sub-phases, which changes the number of phase points and
    // gates.
    bool split;
};

// Runs each model over the whole path: file, sample, histogram, fit, phase statistics, gates.
// Fitted values are checked against the generator's parameters, while statistics and gates are
// checked against plain counts over the boundaries the node itself reports, so a small fitting
// error does not disturb the second group.
TEST_F(CCNodeComputeTest, EachModelFitsThroughTheNodeAndGatesItsPhases)
{
    constexpr int kRange = 1024;
    const CCEventsPopulation cycling{200.0, 0.04, 1.98, 55.0, 30.0, 15.0, 1.0};
    const CCNodeModelCase cases[] = {
        {"Watson", {kCCShowWatson}, {cycling}, false},
        {"Dean-Jett-Fox", {kCCShowDeanJettFox}, {cycling}, true},
        {"Dean-Jett-Fox synchronised", {kCCShowDeanJettFox, kCCShowDeanJettFoxSynch}, {cycling}, false},
        {"two populations",
         {kCCShow2Populations},
         {{160.0, 0.04, 1.98, 60.0, 25.0, 15.0, 0.6}, {224.0, 0.04, 1.98, 60.0, 25.0, 15.0, 0.4}},
         false},
    };
    for (const CCNodeModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh tree. The workspace stays the same, and the file is written
        // again under the same name.
        TearDown();
        Load(CCNodeSyntheticChannels(c.populations, 40000, kRange, 7), kRange);
        FCCNode* node = AddNode(c.shown,
                                kCCDefaultFeatureFlags | (c.split ? kCCSplitSPhase : 0u));
        // The statistic has to be set before the fit, as the phase points checked below report its
        // value for each phase.
        node->SetStat(MakeXMLString(kStat_ChannelMean, SString(), SString(), SString("FL2-A"), SString(), SString()));
        // Taken after the sample and the node are ready, so that a difference can only come from
        // CalcModels.
        const SInt32 gatesBefore = GateCount();
        node->CalcModels();
        ASSERT_TRUE(node->GetModelsInfo()->valid);
        ASSERT_TRUE(node->GetModelsInfo()->models[0]->IsValid());
        EXPECT_EQ(GateCount(), gatesBefore) << "the statistics' temporary gates are gone";

        // With two populations the G1 and G2 attributes are expected to describe the first one
        // listed, here the one with its G1 at 160.
        const CCEventsPopulation& p = c.populations[0];
        const float trueCV = float(std::sqrt(2.0) * p.sdOverMean * 100.0);
        // One percent of the mean: 2 channels at 200, just under 4 at 396.
        EXPECT_NEAR(CCNodeAttribute(node, 0, kAttrG1Mean), p.g1, 0.01 * p.g1);
        EXPECT_NEAR(CCNodeAttribute(node, 0, kAttrG2Mean), p.g1 * p.ratio, 0.01 * p.g1 * p.ratio);
        EXPECT_NEAR(CCNodeAttribute(node, 0, kAttrG1CV), trueCV, 0.15 * trueCV);
        EXPECT_NEAR(CCNodeAttribute(node, 0, kAttrG2CV), trueCV, 0.15 * trueCV);

        float g1Low = 0, g1High = 0, g2Low = 0, g2High = 0;
        node->GetGateBoundaries(node->GetModelsInfo()->models[0], node->GetModelsInfo()->histogram, g1Low, g1High,
                                g2Low, g2High);
        // The phase points hold the mean channel of the events of their intervals.
        const SInt16 n = node->NSSubPhases();
        // The count and the array are filled in by the call. With n S intervals there are n + 4
        // points: G1 is at index 1 and G2 at n + 2, which leaves n places between them. One S
        // interval makes five points.
        SInt16 count = 0;
        FloatPoint* points = nullptr;
        double min = 0, range = 0;
        node->GetPhaseStats(count, points, min, range);
        ASSERT_EQ(count, n + 4);
        // The bound is cut to a whole channel first and then to a raw position: 211.7 becomes 211
        // and then 52. The plain mean must take the same steps, or it would cover other events
        // than the node's statistic.
        const double g1Phase =
            PlainMeanChannel(RawOf(std::trunc(g1Low), kRange), RawOf(std::trunc(g1High), kRange), kRange);
        const double g2Phase =
            PlainMeanChannel(RawOf(std::trunc(g2Low), kRange), RawOf(std::trunc(g2High), kRange), kRange);
        // The statistic's text keeps three figures.
        EXPECT_NEAR(points[1].y, g1Phase, 5e-3 * g1Phase);
        EXPECT_NEAR(points[n + 2].y, g2Phase, 5e-3 * g2Phase);
        // The horizontal place is the middle of the truncated interval as a fraction of the last
        // channel: bounds of 180 and 220 give 200 / 1023, about 0.196.
        EXPECT_NEAR(points[1].x, (std::trunc(g1Low) + std::trunc(g1High)) / 2.0f / float(kRange - 1), 1e-3);
        float smallest = points[0].y, largest = points[0].y;
        for (SInt16 i = 0; i < count; ++i) {
            smallest = std::min(smallest, points[i].y);
            largest = std::max(largest, points[i].y);
        }
        // The vertical scale leaves a tenth of the spread free at both ends: values from 200 to
        // 400 give a minimum of 180 and a range of 240.
        EXPECT_NEAR(min, smallest - 0.1 * (largest - smallest), 1e-3);
        EXPECT_NEAR(min + range, largest + 0.1 * (largest - smallest), 1e-3);

        // Each phase gate holds what a plain count over its interval finds.
        TheNameQuestionDouble().answers.Push(std::optional<std::string>("Stage"));
        // Asks for the subsets' prefix, so the answer has to be queued before this call.
        node->CreateGates();
        struct Expected {
            std::string name;
            float low, high;
        };
        std::vector<Expected> expected{{"Stage G1", g1Low, g1High}};
        // The S phase fills the gap between the two peak gates in n equal parts. From 220 to 370
        // with n = 4 the step is 37.5, and the parts begin at 220, 257.5, 295 and 332.5.
        const float step = (g2Low - g1High) / float(n);
        float lower = g1High;
        for (SInt16 j = 0; j < n; ++j) {
            // Worked out from g1High each time instead of adding steps up, so rounding errors do
            // not gather and shift a bound into the next raw position.
            const float upper = g1High + float(j + 1) * step;
            expected.push_back({n > 1 ? "Stage S" + std::to_string(j + 1) : "Stage S", lower, upper});
            lower = upper;
        }
        expected.push_back({"Stage G2", g2Low, g2High});
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            auto* gated = Gated(e.name);
            ASSERT_NE(gated, nullptr);
            // The counts must agree exactly. Both sides take the lower position in and leave the
            // upper one out, so an event on a shared bound belongs to one phase only.
            EXPECT_EQ(GatedCount(gated), PlainCount(RawOf(e.low, kRange), RawOf(e.high, kRange), kRange));
        }
    }
}

TEST_F(CCNodeComputeTest, BucketCountFollowsTheDataRangeUpTo1024)
{
    struct Case {
        int dataRange;
        // A range of 4096 is folded into 1024 buckets, four channels to each.
        SInt32 buckets;
    } cases[] = {{256, 256}, {1024, 1024}, {4096, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataRange);
        TearDown();
        // Keeps the peaks at the same fraction of every range: G1 lies at channel 50 of 256, 200
        // of 1024 and 800 of 4096.
        const double scale = c.dataRange / 1024.0;
        Load(CCNodeSyntheticChannels({{200.0 * scale, 0.04, 1.98, 55, 30, 15, 1}}, 5000, c.dataRange, 3), c.dataRange);
        FCCNode* node = AddNode({kCCShowWatson});
        node->CalcModels();
        ASSERT_NE(node->GetModelsInfo()->histogram, nullptr);
        EXPECT_EQ(node->GetModelsInfo()->histogram->GetNBuckets(), c.buckets);
        // Folding channels into buckets must not lose an event.
        EXPECT_EQ(node->GetModelsInfo()->histogram->GetTotal(), 5000);
    }
}

TEST_F(CCNodeComputeTest, DebrisCutUsesTheUserBoundariesOrTenAndNinetyPercent)
{
    constexpr int kRange = 1024;
    std::vector<UInt16> events = CCNodeSyntheticChannels({{300.0, 0.04, 1.9, 60, 25, 15, 1}}, 20000, kRange, 5);
    // Debris spread over the whole range.
    for (int c = 0; c < kRange; ++c) events.push_back(UInt16(c));
    // The debris puts at least one event in every channel, so the first bucket kept is sure to
    // hold something and an empty neighbour can only come from the cut.
    Load(events, kRange);
    struct Case {
        float low, high;   // 0: not set by the user
        // Both ends are kept. Without user boundaries they are 10 and 90 percent of 1024, cut to
        // whole buckets: 102.4 gives 102 and 921.6 gives 921.
        SInt32 firstKept, lastKept;
    } cases[] = {{100.0f, 900.0f, 100, 900}, {0.0f, 0.0f, 102, 921}};
    for (const Case& c : cases) {
        FCCNode* node = AddNode({kCCShowWatson}, kCCDefaultFeatureFlags | kCCFilterDebris);
        node->SetBoundary(c.low, c.high);
        node->CalcModels();
        GHistogram* h = node->GetModelsInfo()->histogram;
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->EventsAt(c.firstKept - 1), 0);
        EXPECT_GT(h->EventsAt(c.firstKept), 0) << "debris at " << c.firstKept;
        EXPECT_EQ(h->EventsAt(c.lastKept + 1), 0);
        // The total is that of the buckets kept, also after a preliminary fit smoothed them.
        SInt32 kept = 0;
        for (SInt32 i = 0; i < h->GetNBuckets(); ++i) kept += h->EventsAt(i);
        EXPECT_EQ(h->GetTotal(), kept);
        // The peaks at 300 and 570 lie well inside both cuts, so nearly all of the 20000 cells
        // must remain.
        EXPECT_GT(kept, 19000);
        float low = 0, high = 0;
        // The node hands back the boundaries it used, also when the user set none.
        node->GetBoundary(low, high);
        EXPECT_EQ(SInt32(low), c.firstKept);
        EXPECT_EQ(SInt32(high), c.lastKept);
    }
}

TEST_F(CCNodeComputeTest, WithoutStatisticOrSampleNothingIsComputedOrGated)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 5000, 1024, 9), 1024);
    FCCNode* node = AddNode({kCCShowWatson});
    const SInt32 before = GateCount();
    // The node was given no statistic, so the answer is 0, and the gate count must show that no
    // temporary gate stays behind.
    EXPECT_EQ(node->CalculateStat(100, 300), 0.0f);
    EXPECT_EQ(GateCount(), before);

    // A node outside any sample's tree stays uncomputed.
    FCCNode loose(static_cast<FPopulationNode*>(nullptr));
    loose.CalcModels();
    EXPECT_FALSE(loose.GetModelsInfo()->valid);
    EXPECT_EQ(loose.GetModelsInfo()->histogram, nullptr);
}

TEST_F(CCNodeComputeTest, RecalculationFitsOnceUntilTheModelsAreInvalidated)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 5000, 1024, 21), 1024);
    FCCNode* node = AddNode({kCCShowWatson});
    node->RecalculateSelf(false);
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_FALSE(node->GetSavedCoefficients()[0]->IsEmpty()) << "the fit's coefficients are kept";
    // An impossible count in bucket 0 serves as a marker: it survives as long as the histogram is
    // left alone and disappears when the models are computed again.
    node->GetModelsInfo()->histogram->SetBucketValue(0, 12345);
    node->RecalculateSelf(false);
    EXPECT_EQ(node->GetModelsInfo()->histogram->EventsAt(0), 12345) << "valid models are not fitted again";
    // Invalidating only clears the valid flag here; the fit itself waits for the next
    // recalculation.
    node->InvalidateModels(false);
    EXPECT_FALSE(node->GetModelsInfo()->valid);
    node->RecalculateSelf(false);
    EXPECT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_NE(node->GetModelsInfo()->histogram, nullptr);
}

TEST(CCNodeFindPeakTest, NearestPeakCountsWithinTenPercentOfTheTarget)
{
    struct Case {
        std::vector<float> positions;
        // Ten percent of 400 is 40, so a peak at 445 is too far away (45) and one at 435 is near
        // enough (35).
        long target;
        bool found;
        float position;
    } cases[] = {
        {{}, 400, false, 0.0f},
        {{445.0f}, 400, false, 0.0f},
        {{100.0f, 435.0f, 800.0f}, 400, true, 435.0f},
        {{380.0f, 420.0f}, 400, true, 380.0f},   // the first of equal distances
        {{395.5f, 404.9f}, 400, true, 395.5f},   // distances truncated: 4 and 4
    };
    for (const Case& c : cases) {
        LArray peaks(sizeof(PeakInfoT));
        for (float p : c.positions) {
            PeakInfoT info;
            info.position = p;
            peaks.AddItem(&info, sizeof info);
        }
        // Read only when a peak was found.
        PeakInfoT out;
        EXPECT_EQ(FCCNode::FindPeakClosestTo(&peaks, c.target, out), c.found) << c.positions.size();
        if (c.found) {
            EXPECT_EQ(out.position, c.position);
        }
    }
}

TEST_F(CCNodeComputeTest, DoubletsComeOffG2OnlyWhenTheirPeaksAreFound)
{
    constexpr int kRange = 1024;
    const std::vector<CCEventsPopulation> cells{{200.0, 0.03, 2.0, 70, 10, 20, 1}};
    std::vector<UInt16> events = CCNodeSyntheticChannels(cells, 30000, kRange, 11);
    Load(events, kRange);
    FCCNode* node = AddNode({kCCShowWatson});
    node->CalcModels();
    GHistogram* h = node->GetModelsInfo()->histogram;
    ASSERT_NE(h, nullptr);
    // The doublets are expected at the sum of the G1 and G2 means (200 + 400) and at twice the G2
    // mean. Without peaks there the function gives null instead of an unchanged copy.
    EXPECT_EQ(node->SubtractDoublets(h, 200.0f, 400.0f), nullptr) << "no peaks at 600 and 800";

    // Doublets of G1 with G2 at 600 and of G2 pairs at 800.
    TearDown();
    std::mt19937 rng(13);
    std::normal_distribution<double> d1(600.0, 12.0), d2(800.0, 12.0);
    for (int i = 0; i < 3000; ++i) events.push_back(UInt16(std::lround(d1(rng))));
    for (int i = 0; i < 2500; ++i) events.push_back(UInt16(std::lround(d2(rng))));
    Load(events, kRange);
    // The old node went with its tree, so both the node and the histogram pointer must be fetched
    // again.
    node = AddNode({kCCShowWatson});
    node->CalcModels();
    h = node->GetModelsInfo()->histogram;
    // The result is a new histogram that belongs to the caller; the node's own is left as it was
    // and serves for comparison.
    std::unique_ptr<GHistogram> less(node->SubtractDoublets(h, 200.0f, 400.0f));
    ASSERT_NE(less, nullptr);
    // Integrate takes both ends in, so 0 to 389, 390 to 411 and 412 to 1023 cover the whole
    // histogram without gap or overlap.
    const SInt32 taken = h->Integrate(390, 411) - less->Integrate(390, 411);
    // A truncated Gaussian of at most the G1+G2 doublets' area over the root
    // of the G2+G2 doublets' (3000 / sqrt(2500)).
    EXPECT_GT(taken, 30);
    EXPECT_LE(taken, 60);
    // 3000 / sqrt(2500) = 60 is the upper limit checked above for the events taken from G2;
    // outside that window the two histograms must hold the same number.
    EXPECT_EQ(h->Integrate(0, 389), less->Integrate(0, 389)) << "only buckets around G2 change";
    EXPECT_EQ(h->Integrate(412, kRange - 1), less->Integrate(412, kRange - 1));
}

// ---- ranges ---------------------------------------------------------------------------

ObRangeMarker* CCNodeRange(const char* name, SInt16 low, SInt16 high)
{
    // Makes a named range with its bounds in raw positions. The tests pass the pointer straight on
    // to AddRange and do not delete it.
    auto* marker = new ObRangeMarker(SDimension16{256, 256}, false);
    marker->SetName(SString(name));
    marker->SetGateRange(low, high, 0.5f);
    return marker;
}

TEST_F(CCNodeComputeTest, RangesAreFoundByNameAndPositionAndListedOnce)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 1000, 1024, 1), 1024);
    FCCNode* node = AddNode({kCCShowWatson});
    // R2 is added twice on purpose: the node holds four ranges, but the list of names further down
    // has three entries.
    for (const char* name : {"R1", "R2", "R3", "R2"}) node->AddRange(CCNodeRange(name, 10, 40));
    // Starts at a value no lookup gives, so both answers below are seen to be written by the call.
    SInt32 position = -1;
    EXPECT_EQ(node->FindMarkerByName(SString("R3"), &position), node->NthCCRange(3));
    EXPECT_EQ(position, 3);
    EXPECT_EQ(node->FindMarkerByName(SString("R9"), &position), nullptr);
    // Positions count from 1, and a name that is not found sets the position to 0 instead of
    // leaving the earlier 3.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(node->NthCCRange(0), nullptr);
    // Four ranges are held, so 5 is the first position past the end.
    EXPECT_EQ(node->NthCCRange(5), nullptr);

    // The caller owns the array. The first argument is put in front of each name.
    std::unique_ptr<SStringArray> names(node->CCRanges("In ", ""));
    ASSERT_EQ(names->GetCount(), 3);
    EXPECT_EQ(Str(*(*names)[0]), "In R1");
    EXPECT_EQ(Str(*(*names)[2]), "In R3");
}

TEST_F(CCNodeComputeTest, RangesInUseByAnOptionCannotBeDeleted)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 1000, 1024, 1), 1024);
    FCCNode* node = AddNode({kCCShowWatson});
    node->AddRange(CCNodeRange("Peak", 10, 40));
    node->AddRange(CCNodeRange("Spare", 50, 60));
    CCModelsOptions options = node->GetModelsOptions();
    options.slot[kCCSlotG1Mean].kind = NotFixed;   // a name left behind still counts
    // The name is a length byte followed by the characters, so 4 goes first and "Peak" starts at
    // index 1.
    options.slot[kCCSlotG1Mean].name[0] = 4;
    std::memcpy(options.slot[kCCSlotG1Mean].name + 1, "Peak", 4);
    node->SetModelsOptions(options);
    EXPECT_TRUE(node->RangeInUse(SString("Peak")));
    EXPECT_FALSE(node->RangeInUse(SString("Spare")));

    // Moving a range refits only when an option names it.
    node->CalcModels();
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    node->GetModelsInfo()->histogram->SetBucketValue(0, 12345);
    // No option names Spare, so the marker in bucket 0 stays. Changing Peak fits again within the
    // call, which replaces the marker and leaves the models valid.
    node->RangeChanged(node->FindMarkerByName(SString("Spare"), nullptr));
    EXPECT_EQ(node->GetModelsInfo()->histogram->EventsAt(0), 12345);
    node->RangeChanged(node->FindMarkerByName(SString("Peak"), nullptr));
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_NE(node->GetModelsInfo()->histogram->EventsAt(0), 12345);

    // Clears earlier notices, so that the one counted below comes from the refused deletion.
    TheNotificationDouble().Reset();
    EXPECT_FALSE(node->DeleteRange(SString("Peak")));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("constrain parameters"), std::string::npos);
    EXPECT_FALSE(node->DeleteRange(SString("Nothing")));
    EXPECT_TRUE(node->DeleteRange(SString("Spare")));
    // Without arguments this gives the number of ranges: only Peak is left.
    EXPECT_EQ(node->CCRanges(), 1);
}

TEST_F(CCNodeComputeTest, RangeColoursCycleThroughPaletteEntries18To34)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 1000, 1024, 1), 1024);
    FCCNode* node = AddNode({kCCShowWatson});
    for (int i = 0; i < 20; ++i) node->AddRange(CCNodeRange(("R" + std::to_string(i)).c_str(), 10, 40));
    ObDrawList list;
    node->AddAllPolys(list);
    ASSERT_EQ(list.GetCount(), 20u);
    for (int i = 0; i < 20; ++i) {
        // The 17 entries run from 18 to 34. Range 16 (counted from 0) takes 34, range 17 starts
        // again at 18, and range 19 ends on 20.
        const long entry = i < 17 ? 18 + i : 18 + (i - 17);
        const RGBColor want = IndexToColor(entry, 128);
        const RGBColor got = node->NthCCRange(i + 1)->GetFillColor();
        EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue) << i;
    }
}

TEST_F(CCNodeComputeTest, PendingRangeGeometryIsAppliedOnceTheSampleIsReady)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 1000, 1024, 1), 1024);
    // Read while the sample did not know the parameter: the geometry waits.
    auto element = gatekinds::ParseXML(
        "<CellCycle name=\"Cell Cycle\" parameter=\"FL2-A\">"
        "<Range name=\"R1\" lower=\"10,15\" upper=\"40,15\"/>"
        "<Range name=\"R2\" lower=\"50,15\" upper=\"80,15\"/>"
        "<Range name=\"R3\" lower=\"90,15\" upper=\"95,15\"/></CellCycle>");
    ASSERT_NE(element, nullptr);
    FAnalysisReadContext context;   // in no sample's tree
    std::unique_ptr<FAnalysisNode> read(FAnalysisNode::StreamFromXML(element.get(), &workspace, context));
    auto* node = dynamic_cast<FCCNode*>(read.get());
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->GetPendingRangeText().IsEmpty());
    // The tree takes the node over, hence the release. Being under the sample node puts the sample
    // within its reach, which the waiting geometry needs.
    root->InsertChild(read.release(), false);

    node->DeleteRange(SString("R3"));   // gone before the geometry arrives
    // This call applies the waiting geometry and clears its text. With R3 deleted, R1 and R2 must
    // still each receive their own bounds.
    node->SetGateStainNames();
    EXPECT_TRUE(node->GetPendingRangeText().IsEmpty());
    struct Expected {
        SInt32 position;
        SInt16 h1, h2;
    } expected[] = {{1, 10, 40}, {2, 50, 80}};
    for (const Expected& e : expected) {
        ObRangeMarker* marker = node->NthCCRange(e.position);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetRawPoint(0).h, e.h1);
        EXPECT_EQ(marker->GetRawPoint(1).h, e.h2);
        EXPECT_EQ(marker->GetRawPoint(0).v, 15);
    }
}

TEST_F(CCNodeComputeTest, PhaseGatesTakeThePrefixAndNeedAComputedModel)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 20000, 1024, 17), 1024);
    FCCNode* node = AddNode({kCCShowDeanJettFox});
    TheNotificationDouble().Reset();
    // Nothing has been computed yet, so the node gives a notice; no name answer is queued for this
    // call.
    node->CreateGates();
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("valid computed model"), std::string::npos);

    node->CalcModels();
    struct Case {
        const char* typed;
        // A space is put between prefix and phase only where it is needed: "Stage" gets one,
        // "Early " already ends in one, and an empty prefix leaves the bare phase name.
        const char* g1Name;
    } cases[] = {{"Stage", "Stage G1"}, {"Early ", "Early G1"}, {"", "G1"}};
    for (const Case& c : cases) {
        TheNameQuestionDouble().answers.Push(std::optional<std::string>(c.typed));
        node->CreateGates();
        EXPECT_NE(Gated(c.g1Name), nullptr) << c.g1Name;
    }
    EXPECT_EQ(TheNameQuestionDouble().prompts.back(), "Enter the prefix for the new subsets' names:");
    // Cancelling makes nothing.
    const SInt32 children = root->CountChildren();
    // An empty optional stands for a cancelled question, unlike an empty string, which is a valid
    // prefix and makes gates.
    TheNameQuestionDouble().answers.Push(std::optional<std::string>());
    node->CreateGates();
    EXPECT_EQ(root->CountChildren(), children);
}

TEST_F(CCNodeComputeTest, SplitSPhaseGatesAdjoinAndG2SitsLowest)
{
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 55, 30, 15, 1}}, 20000, 1024, 19), 1024);
    FCCNode* node = AddNode({kCCShowDeanJettFox}, kCCDefaultFeatureFlags | kCCSplitSPhase);
    node->CalcModels();
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("Stage"));
    node->CreateGates();
    struct Case {
        const char* name;
        // The level drops by 25 or 26 with each phase, about a tenth of the 256 raw positions, so
        // the ranges stay apart vertically even where their ends meet.
        SInt16 level;
    } cases[] = {{"Stage G1", 204}, {"Stage S1", 179}, {"Stage S2", 153}, {"Stage S3", 127},
                 {"Stage S4", 102}, {"Stage G2", 76}};
    SInt16 previousHigh = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObRangeMarker* marker = PhaseMarker(c.name);
        ASSERT_NE(marker, nullptr);
        SInt16 low = 0, high = 0;
        marker->GetGateRange(low, high);
        EXPECT_EQ(marker->GetRawPoint(0).v, c.level);
        // Index 6 is the first letter after "Stage " and index 7 the sub-phase number. Only S2 to
        // S4 are compared with the gate before them, so the cases must stay in phase order.
        if (c.name[6] == 'S' && c.name[7] != '1') {
            EXPECT_EQ(low, previousHigh) << "S intervals adjoin";
        }
        previousHigh = high;
    }
}

// A degenerate fit can put a bound far outside the scale (a G2 mean of 1e16
// when no G2 peak is there): the gate's range stops at the scale's ends and
// keeps its direction instead of wrapping round to take in the G1 events.
TEST_F(CCNodeComputeTest, PhaseGateBoundsBeyondTheScaleStopAtItsEnds)
{
    constexpr int kRange = 1024;
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 80, 20, 0, 1}}, 20000, kRange, 23), kRange);
    FCCNode* node = AddNode({kCCShowWatson});
    struct Case {
        const char* name;
        float low, high;
        // 300 becomes position 75, so "Above" holds 75 to 255; "Below" holds 0 to 24. "Nowhere"
        // starts and ends at 256, one past the last position, and must hold no event.
        SInt32 rawLow, rawHigh;  // the events expected: raw positions [rawLow, rawHigh)
    } cases[] = {
        {"Above", 300.0f, 4.85e16f, RawOf(300.0f, kRange), 256},
        {"Below", -4.85e16f, 100.0f, 0, RawOf(100.0f, kRange)},
        {"Nowhere", 3.0e9f, 4.85e16f, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly with made-up bounds, so neither a fit nor a name answer is needed.
        node->CreateGate(SString(c.name), c.low, c.high, 0.7f);
        ObRangeMarker* marker = PhaseMarker(c.name);
        ASSERT_NE(marker, nullptr);
        SInt16 low = 0, high = 0;
        marker->GetGateRange(low, high);
        // The marker keeps 16-bit positions. A bound of 3.0e9 channels is 7.5e8 raw positions, far
        // beyond them, so it has to be limited before it is stored.
        EXPECT_LE(low, high) << "the range turned round";
        EXPECT_EQ(GatedCount(Gated(c.name)), PlainCount(c.rawLow, c.rawHigh, kRange));
    }
}

}  // namespace

// A population with one DNA peak and no G2: both models fail, and what the
// node gives out says so instead of numbers: the annotation, the statistics
// that tables and layouts ask for, the phase points, the phase gates.
TEST_F(CCNodeComputeTest, AFailedFitShowsItsReasonAndNoNumbers)
{
    // With 100 percent in G1 every draw falls below the first limit, so no S or G2 event is made.
    Load(CCNodeSyntheticChannels({{200.0, 0.04, 1.98, 100, 0, 0, 1}}, 20000, 1024, 23), 1024);
    FCCNode* node = AddNode({kCCShowWatson, kCCShowDeanJettFox}, kCCDefaultFeatureFlags | kCCOverlayStats);
    node->CalcModels();
    const CCModelsInfo* info = node->GetModelsInfo();
    ASSERT_EQ(info->nModels, 2);
    for (SInt32 m = 0; m < 2; ++m) {
        EXPECT_FALSE(info->models[m]->IsValid());
        EXPECT_EQ(info->models[m]->GetFailure(), CCFitFailure::kNoG2Peak) << m;
    }
    SString annotation;
    node->GetAdditionalAnnotations(annotation, false);
    // The annotation holds one line for each model in the order of the models info, separated by a
    // carriage return.
    EXPECT_EQ(Str(annotation), "Watson Pragmatic: Failed (no G2 peak).\rDean/Jett/Fox: Failed (no G2 peak).");

    struct Asked {
        const char* attribute;
        const char* model;
        const char* shown;
    } asked[] = {{"RMSD", "Watson Pragmatic", "Failed (no G2 peak)"},
                 {"%G1", "Watson Pragmatic", ""},
                 {"%S", "Dean/Jett/Fox", ""},
                 {"G2 cv", "Dean/Jett/Fox", ""},
                 {"stat G1", "Watson Pragmatic", ""}};
    for (const Asked& a : asked) {
        SString out;
        // The answer is true even where the text is empty: the attribute is known, it just has no
        // number to show.
        EXPECT_TRUE(node->GetStatValue(SString(a.attribute), SString(a.model), out, false, false));
        EXPECT_EQ(Str(out), a.shown) << a.attribute;
    }
    // Starts at -1, so the 0 below must have been written by the call.
    SInt16 count = -1;
    FloatPoint* points = nullptr;
    double minimum = 0, range = 0;
    node->GetPhaseStats(count, points, minimum, range);
    EXPECT_EQ(count, 0) << "phases of a failed fit";

    TheNotificationDouble().Reset();
    // Counted before the call, to show that the refusal also adds no population to the tree.
    const SInt32 children = root->CountChildren();
    node->CreateGates();
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("valid computed model"), std::string::npos);
    EXPECT_EQ(root->CountChildren(), children);
}
