// The probability-binning chi-squared of one test or many samples against a
// control tree, and the tree gates made on the bins that differ most, each
// checked against plain counts and plain walks of the same tree.
#include "Source/Data/Gates/FGate.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numeric>

using namespace pbfixture;

namespace {

// The cutoff dialog for one scope, afresh; every step prepared in the scope
// is taken by its end.
struct PBCutoffScope {
    PBCutoffScope() { dialog.Reset(); }
    ~PBCutoffScope()
    {
        // Checked before the reset, which would empty the steps. A step left over means the dialog
        // opened less often than the test expected.
        EXPECT_EQ(dialog.steps.Unused(), 0u) << "cutoff answers left unused";
        dialog.Reset();
    }
    // Must stay declared before swap: members are initialised in declaration order, and swap takes
    // the address of the double through this reference.
    CutoffDialogDouble& dialog = TheCutoffDialogDouble();
    ScopedService<CutoffDialogService> swap{&dialog};
};

SStringArray PBNames(const std::vector<std::string>& names)
{
    SStringArray out;
    for (const auto& n : names) *out[SStringArray::NextNewElement] = SString(n.c_str());
    return out;
}

// The tree ChiSquare builds: from the control, max-variance splits, bins
// of at least 5 events.
LeafComparison PBTreeAsBuilt(PBSample& control, const std::vector<std::string>& names, SInt32 bins, bool alternate)
{
    // The largest bin size follows from the control's events over the bins asked for, never under
    // 5: 20,000 / 50 gives 400, while 1,000 / 300 = 3.3 becomes 5. A within-sample comparison
    // builds on half the events, so 10,001 events and 40 bins give 5,000.5 / 40, cut to 125.
    const float nc = float(control.sample->GetNRows()) / (alternate ? 2.0f : 1.0f);
    LeafComparison cDef = TreeDefinition(names, kDivisionMaxVariance, SInt32(std::max(nc / float(bins), 5.0f)));
    MultiDimCompare compare;
    // Fills cDef.divisions in place; the plain counts and walks in the tests then use that tree.
    EXPECT_TRUE(compare.BuildComparisonTree(control.sample, -1, cDef, alternate));
    return cDef;
}

// Children in sibling order. One that is not a population goes in as a null pointer, so the size
// still counts every child.
std::vector<FPopulationNode*> PBChildren(FAnalysisNode* node)
{
    std::vector<FPopulationNode*> out;
    for (FAnalysisNode* c = node->Child(); c; c = c->Next()) out.push_back(dynamic_cast<FPopulationNode*>(c));
    return out;
}

TEST(MultiDimCompareChiSquareTest, ChiSquaredEqualsThePlainSumOverTheControlsBins)
{
    struct Case {
        const char* label;
        std::vector<double> shift;
        SInt32 bins;
        double low, high;   // where the statistic must lie
    } const cases[] = {
        {"no shift", {}, 50, 0.0, 0.05},
        {"0.5 SD on one parameter", {0.5}, 50, 0.03, 0.3},
        {"1 SD on two parameters", {1.0, 1.0}, 100, 0.2, 1.2},
    };
    const std::vector<std::string> names = ParameterNames(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Control and test use different seeds, so even the unshifted case compares two separate
        // draws and its statistic is small but not forced to 0.
        PBSample control(RandomColumns(3, 20000, 3));
        PBSample test(RandomColumns(3, 20000, 4, c.shift));
        MultiDimCompare compare;
        SInt32 bins = c.bins, testEvents = 0, controlEvents = 0;
        // The first flag is false: no gate is made and no cutoffs are asked for, so this test
        // needs no dialog double.
        const float chi = compare.ChiSquare(test.node.get(), control.node.get(), PBNames(names), bins, testEvents,
                                            controlEvents, false, true, true);
        // Built from c.bins, because ChiSquare has by now replaced bins with the number of bins it
        // made.
        const LeafComparison cDef = PBTreeAsBuilt(control, names, c.bins, false);
        const auto tc = PlainLeafCounts(cDef, test.sample);
        const auto cc = PlainLeafCounts(cDef, control.sample);
        EXPECT_EQ(bins, LeafCount(cDef.divisions));
        EXPECT_EQ(testEvents, 20000);
        EXPECT_EQ(controlEvents, 20000);
        EXPECT_NEAR(chi, PlainChiSquared(tc, 20000, cc, 20000), 1e-4);
        EXPECT_GE(chi, c.low);
        EXPECT_LE(chi, c.high);
        // The normalised score: near 0 for the same distribution, large for a shift.
        const double m = std::min(testEvents, controlEvents);
        // Takes off bins / m, the value expected from chance, and divides by its spread,
        // sqrt(bins) / m. With 50 bins and m = 20,000 these are 0.0025 and 0.00035, so a score of
        // 5 is a chi-squared near 0.0043 and a score of 50 one near 0.020.
        const double score = std::max(0.0, (chi - bins / m) / (std::sqrt(double(bins)) / m));
        if (c.shift.empty()) {
            EXPECT_LT(score, 5.0);
        } else {
            EXPECT_GT(score, 50.0);
        }
    }
}

TEST(MultiDimCompareChiSquareTest, IdenticalPopulationsGiveZeroWithoutADialogAndFarApartOnesNearlyTwo)
{
    PBCutoffScope cutoffs;  // nothing prepared: the dialog must not open
    // One set of columns serves all four samples. It is changed in place between them, so the
    // order of the samples matters: control and same come before the first change.
    auto columns = RandomColumns(2, 5000, 8);
    PBSample control(columns);
    PBSample same(columns);
    for (auto& col : columns)
        for (auto& v : col) v = UInt16(v / 2);
    PBSample low(columns);
    // Added to the halved values, not the first ones, so every event of high lies 600 above its
    // counterpart in low.
    for (auto& col : columns)
        for (auto& v : col) v = UInt16(v + 600);
    PBSample high(columns);
    const SStringArray names = PBNames(ParameterNames(2));
    MultiDimCompare compare;
    SInt32 bins = 100, testEvents = 0, controlEvents = 0;
    // Gate making is on here, yet a chi-squared of 0 must skip both the question and the gate.
    EXPECT_EQ(compare.ChiSquare(same.node.get(), control.node.get(), names, bins, testEvents, controlEvents, true,
                                true, true),
              0.0f);
    EXPECT_TRUE(PBChildren(same.node.get()).empty());
    // The first call wrote its own bin count here, so the request is set again.
    bins = 100;
    // Every bin holds control events: the test, all in the top bin, stays below 2.
    const float apart = compare.ChiSquare(high.node.get(), low.node.get(), names, bins, testEvents, controlEvents,
                                          false, true, true);
    EXPECT_GT(apart, 1.9f);
    EXPECT_LT(apart, 2.0f);
}

TEST(MultiDimCompareChiSquareTest, AWithinSampleComparisonSetsOddEventsAgainstEvenOnes)
{
    const std::vector<std::string> names = ParameterNames(2);
    PBSample sample(RandomColumns(2, 10001, 21));
    // Passing the same node as test and control is what makes the comparison a within-sample one.
    MultiDimCompare compare;
    SInt32 bins = 40, testEvents = 0, controlEvents = 0;
    const float chi = compare.ChiSquare(sample.node.get(), sample.node.get(), PBNames(names), bins, testEvents,
                                        controlEvents, false, true, true);
    // 10,001 events halve to 5,000.5, and the reported counts drop the fraction on both sides.
    EXPECT_EQ(testEvents, 5000);
    EXPECT_EQ(controlEvents, 5000);
    const LeafComparison cDef = PBTreeAsBuilt(sample, names, 40, true);
    // Odd and even count events from one, while e starts at 0: e = 0 is the first, odd event. That
    // leaves 5,001 odd events and 5,000 even ones.
    const auto odd = PlainLeafCounts(cDef, sample.sample, [](SInt32 e) { return e % 2 == 0; });
    const auto even = PlainLeafCounts(cDef, sample.sample, [](SInt32 e) { return e % 2 == 1; });
    EXPECT_EQ(std::accumulate(odd.begin(), odd.end(), 0), 5001);
    // The shares divide by 5,000.5 on both sides, neither the 5,001 and 5,000 events really there
    // nor the reported 5,000.
    EXPECT_NEAR(chi, PlainChiSquared(even, 5000.5, odd, 5000.5), 1e-4);
}

TEST(MultiDimCompareChiSquareTest, SmallControlsKeepFiveEventsABin)
{
    // 1,000 events asked for 300 bins: bins hold fewer than 5, not 3.
    const std::vector<std::string> names = ParameterNames(2);
    PBSample control(RandomColumns(2, 1000, 30));
    PBSample test(RandomColumns(2, 1000, 31));
    MultiDimCompare compare;
    SInt32 bins = 300, testEvents = 0, controlEvents = 0;
    // The statistic itself does not matter here; the call is made for the bin count it writes to
    // bins.
    compare.ChiSquare(test.node.get(), control.node.get(), PBNames(names), bins, testEvents, controlEvents, false,
                      true, true);
    // The limit of 5 is written out instead of taken from PBTreeAsBuilt, so the test does not lean
    // on the same rule it checks.
    LeafComparison cDef = TreeDefinition(names, kDivisionMaxVariance, 5);
    ASSERT_TRUE(compare.BuildComparisonTree(control.sample, -1, cDef, false));
    EXPECT_EQ(bins, LeafCount(cDef.divisions));
}

TEST(MultiDimCompareChiSquareTest, AParameterASampleLacksMeansNoComparison)
{
    PBSample control(RandomColumns(2, 500, 1));
    PBSample test({"P0"}, {RandomColumns(1, 500, 2)[0]});
    MultiDimCompare compare;
    // The counts start at -1 so that the zeros below prove they were written, not just left alone.
    SInt32 bins = 20, testEvents = -1, controlEvents = -1;
    // Gate making is on and no cutoff answer is prepared: the missing P1 has to end the comparison
    // before any question.
    EXPECT_EQ(compare.ChiSquare(test.node.get(), control.node.get(), PBNames(ParameterNames(2)), bins, testEvents,
                                controlEvents, true, true, true),
              0.0f);
    EXPECT_EQ(bins, 0);
    EXPECT_EQ(testEvents, 0);
    EXPECT_EQ(controlEvents, 0);
}

// A test of 70 % control-like events and 30 % shifted on P0. The gate made
// at the cutoffs must hold exactly the events whose plain walk ends in a
// selected bin that the direction flags admit.
TEST(MultiDimCompareChiSquareTest, TreeGatesHoldExactlyTheEventsOfTheSelectedBins)
{
    const std::vector<std::string> names = ParameterNames(3);
    const SInt32 n = 12000;
    // Only P0 is replaced below, so the shifted events match the control on the other two
    // parameters. They are the events with i % 10 < 3, 3,600 of 12,000, and the checks at the end
    // find them by that same rule.
    auto testColumns = RandomColumns(3, n, 41);
    const auto shifted = RandomColumns(3, n, 42, {3.0});
    for (SInt32 i = 0; i < n; ++i)
        if (i % 10 < 3) testColumns[0][size_t(i)] = shifted[0][size_t(i)];
    struct Case {
        const char* label;
        bool higher, lower;
        SInt32 top;          // the bins of largest contribution selected; -1 all, 0 none
    } const cases[] = {
        {"both directions, top bins", true, true, 30},
        {"higher only", true, false, 60},
        {"lower only", false, true, 60},
        {"every bin", true, true, -1},
        {"no bin", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PBSample control(RandomColumns(3, n, 40));
        PBSample test(ParameterNames(3), testColumns);
        PBCutoffScope cutoffs;
        // Runs inside ChiSquare in place of the dialog. It sets the cutoffs from the ranking it is
        // given, so the test needs no fixed chi-squared values.
        cutoffs.dialog.steps.Push([&](CutoffQuestion& q) {
            EXPECT_EQ(q.sampleTotal, n);
            EXPECT_EQ(q.controlTotal, n);
            const float* cum = q.cumulative;
            const SInt32 last = q.leaves - 1;
            // The high cutoff is exclusive, so it is put above the grand total; otherwise the
            // largest bin would be left out.
            q.compare->highCutoff = cum[last] + 1.0f;
            // For top = 30 the low cutoff lies midway between the running totals at last - 30 and
            // last - 29, which selects ranks last - 29 to last, 30 bins. The midpoint keeps
            // rounding from deciding a bin. For no bin it is above the grand total but still below
            // the high cutoff. The tree must have more bins than top.
            q.compare->lowCutoff = c.top < 0 ? 0.0f : c.top == 0 ? cum[last] + 0.5f
                                                                 : (cum[last - c.top] + cum[last - c.top + 1]) / 2.0f;
            *q.name = SString("Shifted");
            return kCutoffMakeGate;
        });
        MultiDimCompare compare;
        SInt32 bins = 120, testEvents = 0, controlEvents = 0;
        const float chi = compare.ChiSquare(test.node.get(), control.node.get(), PBNames(names), bins, testEvents,
                                            controlEvents, true, c.higher, c.lower);
        EXPECT_GT(chi, 0.05f);

        // The plain selection on the same tree.
        const LeafComparison cDef = PBTreeAsBuilt(control, names, 120, false);
        const auto tc = PlainLeafCounts(cDef, test.sample);
        const auto cc = PlainLeafCounts(cDef, control.sample);
        // The control's counts go first, then the test's.
        const MDCComparator measure(cc.data(), n, tc.data(), n);
        std::vector<float> d(tc.size());
        for (size_t j = 0; j < d.size(); ++j) d[j] = measure.Contribution(SInt32(j));
        // Ranks from the largest down, the reverse of the dialog's order, so sorted[top - 1] is
        // the smallest contribution still selected.
        std::vector<float> sorted = d;
        std::sort(sorted.begin(), sorted.end(), std::greater<float>());
        if (c.top > 0) {
            // With equal contributions at the border, the >= below would take more than top bins,
            // and the two selections could differ with neither being wrong.
            ASSERT_GT(sorted[size_t(c.top - 1)], sorted[size_t(c.top)]) << "pick a top without ties";
        }
        std::vector<bool> inside(d.size());
        for (size_t j = 0; j < d.size(); ++j) {
            const bool selected = c.top < 0 || (c.top > 0 && d[j] >= sorted[size_t(c.top - 1)]);
            const float s = float(tc[j]) / float(n), u = float(cc[j]) / float(n);
            // s is the bin's share of the test and u its share of the control. Higher only drops
            // bins with s < u, lower only drops those with s > u, and a bin with equal shares
            // passes both.
            inside[j] = selected && (c.higher || !(s > u)) && (c.lower || !(s < u));
        }
        const auto children = PBChildren(test.node.get());
        ASSERT_EQ(children.size(), 1u);
        SString name;
        children[0]->GetName(name);
        EXPECT_EQ(Str(name), "Shifted");
        FGate* gate = children[0]->GetGate();
        ASSERT_NE(gate, nullptr);
        // Checked before the static_cast below, which does no checking of its own.
        ASSERT_TRUE(gate->IsTreeGate());
        EXPECT_EQ(static_cast<FTreeGate*>(gate)->GetLeafComparison().maxLeafEvents, -1);
        // Maps a leaf's record in the tree to its index in the count arrays, the index that inside
        // uses too.
        const auto leafOf = LeafIndexOfRecords(cDef.divisions);
        SInt32 mismatches = 0, inGate = 0, shiftedIn = 0;
        for (SInt32 e = 0; e < n; ++e) {
            // PlainLeafRecord numbers records from one, hence the - 1 before the lookup. The
            // event's own walk through the tree gives the expected membership, independent of the
            // gate.
            const bool expected = inside[size_t(leafOf[size_t(PlainLeafRecord(cDef, test.sample, e) - 1)])];
            const bool member = test.InGate(e, gate->GetGateBit());
            // Counts every disagreement, in either direction: an event missing from the gate and
            // one wrongly in it both add one.
            mismatches += expected != member;
            inGate += member;
            shiftedIn += member && e % 10 < 3;
        }
        EXPECT_EQ(mismatches, 0);
        if (c.top < 0) {
            EXPECT_EQ(inGate, n);
        }
        if (c.top == 0) {
            EXPECT_EQ(inGate, 0);
        }
        // Bins above the control hold the shifted events.
        if (c.higher && !c.lower) {
            // Evaluated left to right: 12,000 * 3 / 10 = 3,600 shifted events, of which more than
            // 2,880 must be in the gate. The next check wants them to be over half of it.
            EXPECT_GT(shiftedIn, n * 3 / 10 * 8 / 10);
            EXPECT_GT(shiftedIn * 2, inGate);
        }
        if (c.lower && !c.higher) {
            // Fewer than 120 of the 3,600 shifted events may fall in bins where the test is below
            // the control.
            EXPECT_LT(shiftedIn, n / 100);
        }
    }
}

TEST(MultiDimCompareChiSquareTest, CutoffAnswersMakeMoreGatesReuseOrCancel)
{
    const std::vector<std::string> names = ParameterNames(2);
    PBSample control(RandomColumns(2, 4000, 50));
    PBSample test(RandomColumns(2, 4000, 51, {1.0}));
    // Selects every bin: 0 is the smallest running total, and the high cutoff is set above the
    // largest because it is exclusive.
    auto everything = [](CutoffQuestion& q) {
        q.compare->lowCutoff = 0.0f;
        q.compare->highCutoff = q.cumulative[q.leaves - 1] + 1.0f;
        return kCutoffMakeGate;
    };
    {
        PBCutoffScope cutoffs;
        // This answer makes a gate and asks once more for the same sample; the plain answer after
        // it makes the second gate and ends the questions.
        cutoffs.dialog.steps.Push([&](CutoffQuestion& q) { return SInt16(everything(q) + kCutoffMakeAnother); });
        cutoffs.dialog.steps.Push(everything);
        MultiDimCompare compare;
        SInt32 bins = 50, t = 0, k = 0;
        compare.ChiSquare(test.node.get(), control.node.get(), PBNames(names), bins, t, k, true, true, true);
        EXPECT_EQ(PBChildren(test.node.get()).size(), 2u);
        EXPECT_EQ(cutoffs.dialog.asked, 2);
    }
    {
        PBCutoffScope cutoffs;
        cutoffs.dialog.steps.Push([](CutoffQuestion&) { return kCutoffCancel; });
        MultiDimCompare compare;
        SInt32 bins = 50, t = 0, k = 0;
        // The same seed and shift as test, but a new node: test already has two children from the
        // block above, which would spoil the count.
        PBSample other(RandomColumns(2, 4000, 51, {1.0}));
        compare.ChiSquare(other.node.get(), control.node.get(), PBNames(names), bins, t, k, true, true, true);
        EXPECT_TRUE(PBChildren(other.node.get()).empty());
    }
    {
        PBCutoffScope cutoffs;  // reused cutoffs ask nobody
        MultiDimCompare compare;
        // All three fields are set before the call, as they would be left by an earlier answer
        // that chose to reuse its cutoffs. The 10 is above any total the statistic can reach.
        compare.reuseCutoffs = true;
        compare.lowCutoff = 0.0f;
        compare.highCutoff = 10.0f;
        SInt32 bins = 50, t = 0, k = 0;
        PBSample other(RandomColumns(2, 4000, 51, {1.0}));
        compare.ChiSquare(other.node.get(), control.node.get(), PBNames(names), bins, t, k, true, true, true);
        const auto children = PBChildren(other.node.get());
        ASSERT_EQ(children.size(), 1u);
        SString name;
        children[0]->GetName(name);
        // With no dialog to take a name from, the gate keeps the default one.
        EXPECT_EQ(Str(name), "PB Difference");
        EXPECT_EQ(cutoffs.dialog.asked, 0);
    }
}

TEST(MultiDimCompareChiSquareTest, SelectedRankedBinsLieBetweenTheCutoffs)
{
    // The first bin taken is the first total at or above low, the last is the last total below
    // high. 0.2 to 0.7 gives bins 3 and 4 (0.3 and 0.6). 0.05 to 0.1 gives first 2 and last 1,
    // nothing, because 0.1 is not below 0.1. Both cutoffs at 0 are expected to give bin 0 alone.
    const float cum[] = {0.0f, 0.0f, 0.1f, 0.3f, 0.6f, 1.0f};
    struct Case {
        float low, high;
        SInt32 first, last;
    } const cases[] = {
        {0.0f, 2.0f, 0, 5}, {0.1f, 2.0f, 2, 5}, {0.2f, 0.7f, 3, 4}, {0.05f, 0.1f, 2, 1},
        {1.5f, 2.0f, 0, -1}, {0.6f, 0.6f, 0, -1}, {0.0f, 0.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
        // Starting both at the same value makes untouched results fail in either branch below: -9
        // is neither above -9 nor a bin index.
        SInt32 first = -9, last = -9;
        MultiDimCompare::SelectRankedBins(cum, 6, c.low, c.high, first, last);
        // An empty selection may be reported by any pair with first above last, so the exact
        // numbers of such rows are not compared.
        if (c.first > c.last) {
            EXPECT_GT(first, last);
        } else {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
}

// The nodes are borrowed, so the samples must outlive the list. The order is kept, as the control
// flags and results are matched to samples by index.
std::vector<FPopulationNode*> PBNodes(std::vector<std::unique_ptr<PBSample>>& samples)
{
    std::vector<FPopulationNode*> nodes;
    for (auto& s : samples) nodes.push_back(s->node.get());
    return nodes;
}

TEST(MultiDimCompareChiSquareTest, ManySamplesAreComparedWithThePooledControls)
{
    // Controls of 5,000 and 400 events asked for 1,000 bins: 80 bins of
    // 5,400 / 80 = 67 events at most.
    const std::vector<std::string> names = ParameterNames(3);
    std::vector<std::unique_ptr<PBSample>> samples;
    samples.push_back(std::make_unique<PBSample>(RandomColumns(3, 5000, 60)));
    samples.push_back(std::make_unique<PBSample>(RandomColumns(3, 3000, 61, {0.8})));
    samples.push_back(std::make_unique<PBSample>(RandomColumns(3, 400, 62)));
    samples.push_back(std::make_unique<PBSample>(RandomColumns(3, 3000, 63, {0.0, -0.5})));
    // Flags by sample index: the samples of 5,000 and 400 events form the pool.
    const bool controls[] = {true, false, true, false};
    auto nodes = PBNodes(samples);
    MultiDimCompare compare;
    // The smallest control sets the limit: 400 events at 5 a bin allow 80 bins, however many are
    // asked for.
    SInt32 bins = 1000, controlEvents = 0;
    float chi[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(compare.MultiChiSquare(nodes, controls, PBNames(names), bins, chi, controlEvents, false, true, true));
    EXPECT_TRUE(compare.multiSample);
    EXPECT_EQ(controlEvents, 5400);

    LeafComparison cDef = TreeDefinition(names, kDivisionMaxVariance, 67);
    // This overload builds one tree from all flagged samples together, so every sample is counted
    // in the same bins.
    ASSERT_TRUE(compare.BuildComparisonTree(nodes, controls, cDef));
    EXPECT_EQ(bins, LeafCount(cDef.divisions));
    // Adds up the controls' counts bin by bin; the test samples do not enter the pool.
    std::vector<SInt32> pooled(size_t(bins), 0);
    for (size_t i = 0; i < samples.size(); ++i)
        if (controls[i]) {
            const auto counts = PlainLeafCounts(cDef, samples[i]->sample);
            for (size_t j = 0; j < pooled.size(); ++j) pooled[j] += counts[j];
        }
    // The size limit is exclusive and holds for the pooled count, not for each control alone.
    for (SInt32 n : pooled) EXPECT_LT(n, 67);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const auto counts = PlainLeafCounts(cDef, samples[i]->sample);
        // Controls are scored too, each against the pool that contains it.
        EXPECT_NEAR(chi[i], PlainChiSquared(counts, samples[i]->sample->GetNRows(), pooled, 5400), 1e-4);
    }
    // Sample 0 supplies 5,000 of the pool's 5,400 events and so stays close to it, while samples 1
    // and 3 are shifted.
    EXPECT_GT(chi[1], chi[0]);
    EXPECT_GT(chi[3], chi[0]);
}

TEST(MultiDimCompareChiSquareTest, ManySampleRunsRefuseWhatTheyCannotCompute)
{
    // The double is shared between tests, so earlier notices have to go before the count below
    // means anything.
    TheNotificationDouble().Reset();
    std::vector<std::unique_ptr<PBSample>> samples;
    samples.push_back(std::make_unique<PBSample>(RandomColumns(2, 4, 70)));
    samples.push_back(std::make_unique<PBSample>(RandomColumns(2, 300, 71)));
    auto nodes = PBNodes(samples);
    const bool controls[] = {true, false};
    float chi[2] = {-1, -1};
    SInt32 bins = 100, controlEvents = 0;
    MultiDimCompare compare;
    // A control of 4 events cannot fill a bin with 5.
    EXPECT_FALSE(compare.MultiChiSquare(nodes, controls, PBNames(ParameterNames(2)), bins, chi, controlEvents, false,
                                        true, true));
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    // A refused run leaves the caller's results as they were.
    EXPECT_EQ(chi[1], -1.0f);
    // No parameters, or no control.
    const bool noControl[] = {false, false};
    // These two calls are checked for the refusal alone, not for a notice.
    EXPECT_FALSE(compare.MultiChiSquare(nodes, controls, SStringArray(), bins, chi, controlEvents, false, true, true));
    EXPECT_FALSE(compare.MultiChiSquare(nodes, noControl, PBNames(ParameterNames(2)), bins, chi, controlEvents, false,
                                        true, true));
    TheNotificationDouble().Reset();
}

TEST(MultiDimCompareChiSquareTest, CancellingTheCutoffDialogEndsAManySampleRun)
{
    const std::vector<std::string> names = ParameterNames(2);
    std::vector<std::unique_ptr<PBSample>> samples;
    samples.push_back(std::make_unique<PBSample>(RandomColumns(2, 3000, 80)));
    for (UInt32 seed : {81u, 82u, 83u}) samples.push_back(std::make_unique<PBSample>(RandomColumns(2, 3000, seed, {1.0})));
    auto nodes = PBNodes(samples);
    const bool controls[] = {true, false, false, false};
    PBCutoffScope cutoffs;
    // The only control matches the pool: no dialog for it.
    cutoffs.dialog.steps.Push([](CutoffQuestion& q) {
        // Asked for sample 1, with samples 2 and 3 still to come.
        EXPECT_FALSE(q.compare->lastSample);
        q.compare->lowCutoff = 0.0f;
        q.compare->highCutoff = 5.0f;
        return kCutoffMakeGate;
    });
    // The answer for sample 2. No step is prepared for sample 3, so the run must not reach its
    // question.
    cutoffs.dialog.steps.Push([](CutoffQuestion&) { return kCutoffCancel; });
    float chi[4] = {-1, -1, -1, -1};
    SInt32 bins = 60, controlEvents = 0;
    MultiDimCompare compare;
    // Cancelling is not a failure: the run still returns true with the results it has.
    EXPECT_TRUE(compare.MultiChiSquare(nodes, controls, PBNames(names), bins, chi, controlEvents, true, true, true));
    EXPECT_NEAR(chi[0], 0.0f, 1e-9);
    EXPECT_TRUE(PBChildren(samples[0]->node.get()).empty());
    EXPECT_EQ(PBChildren(samples[1]->node.get()).size(), 1u);
    EXPECT_TRUE(PBChildren(samples[2]->node.get()).empty());
    // The statistic is stored before the question is asked, so the cancelled sample keeps its
    // value. Sample 3 was not compared and still holds -1.
    EXPECT_GT(chi[2], 0.0f);
    EXPECT_EQ(chi[3], -1.0f);
}

TEST(MultiDimCompareChiSquareTest, WithNoFreeGateSlotGateMakingStopsForTheRunWithANotice)
{
    TheNotificationDouble().Reset();
    const std::vector<std::string> names = ParameterNames(2);
    std::vector<std::unique_ptr<PBSample>> samples;
    samples.push_back(std::make_unique<PBSample>(RandomColumns(2, 3000, 90)));
    // The first test sample's manager has no slot left.
    samples.push_back(std::make_unique<PBSample>(RandomColumns(2, 3000, 91, {1.0}), 1024, true));
    samples.push_back(std::make_unique<PBSample>(RandomColumns(2, 3000, 92, {1.0})));
    auto nodes = PBNodes(samples);
    const bool controls[] = {true, false, false};
    PBCutoffScope cutoffs;
    // One answer is enough for two test samples: after the first gate cannot be made, the second
    // sample must not be asked about.
    cutoffs.dialog.steps.Push([](CutoffQuestion& q) {
        q.compare->lowCutoff = 0.0f;
        q.compare->highCutoff = 5.0f;
        return kCutoffMakeGate;
    });
    float chi[3] = {-1, -1, -1};
    SInt32 bins = 60, controlEvents = 0;
    MultiDimCompare compare;
    EXPECT_TRUE(compare.MultiChiSquare(nodes, controls, PBNames(names), bins, chi, controlEvents, true, true, true));
    EXPECT_EQ(cutoffs.dialog.asked, 1);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_TRUE(PBChildren(samples[1]->node.get()).empty());
    EXPECT_TRUE(PBChildren(samples[2]->node.get()).empty());
    // Only gate making stops. Both test samples still get their statistic, and the run returns
    // true.
    EXPECT_GT(chi[1], 0.0f);
    EXPECT_GT(chi[2], 0.0f);
    TheNotificationDouble().Reset();
}

TEST(MultiDimCompareChiSquareTest, RequestedBinCountsAreClamped)
{
    const struct {
        SInt32 in, out;
    } cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {300, 300}, {1'000'000, 1'000'000}, {1'000'001, 1'000'000}};
    // Requests are held to 2 through 1,000,000, both ends included. Negative numbers and zero rise
    // to 2, since a single bin could show no difference.
    for (const auto& c : cases) EXPECT_EQ(ClampComparisonBins(c.in), c.out) << c.in;
}

}  // namespace
