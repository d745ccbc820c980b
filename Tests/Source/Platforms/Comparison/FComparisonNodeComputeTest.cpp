// The comparison node's computation and reports: one-parameter statistics
// against plain ones from the channels (real controls and their own halves),
// the cases without a comparison, values by name, commands, columns, the
// difference curve and the Y limits.
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Statistics/KolmogorovSmirnoff/KolmogorovSmirnoff.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
// The control population is found through the program's own services.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Source/Statistics/KolmogorovSmirnoff/ComparisonHistogramSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Source/Workspace/Nodes/MemorySample.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The statistics of two 256-bucket histograms, computed plainly.
struct CompPlainStats {
    // Index of the first bucket where the gap between the two cumulative curves is largest. It
    // stays 0 when no gap rises above the margin in CompPlainCompare.
    SInt32 bucket = 0;
    // The largest gap d is a fraction between 0 and 1; lambda is d weighted by both event counts,
    // and chi comes from the histogram helper.
    double d = 0, lambda = 0, chi = 0;
    SInt32 nTest = 0, nControl = 0;
};

// Buckets of the channels of the events take(i) picks: channel * 256 / range.
std::vector<SInt32> CompPlainHistogram(GParameter* p, SInt32 events, const std::function<bool(SInt32)>& take)
{
    std::vector<SInt32> counts(cmphist::kBuckets, 0);
    // The range is the divisor below, so the parameter must have a range other than 0.
    const UInt32 range = p->GetDataRange(true);
    // With a range of 1024, channel 300 lands in 300 * 256 / 1024 = 75 and channel 1023 in 255.
    // The multiplication comes first so that the integer division keeps its resolution, and a
    // channel at or above the range is counted in the last bucket instead of past the end.
    for (SInt32 i = 0; i < events; ++i)
        if (take(i)) ++counts[std::min<size_t>(size_t(UInt32(p->GetShort(i)) * 256u / range), 255)];
    return counts;
}

// Takes two passes, because the cumulative fractions need both totals first. The control is
// indexed by the length of the test, so both histograms must have the same number of buckets, and
// each must hold at least one event since the totals are divisors.
CompPlainStats CompPlainCompare(const std::vector<SInt32>& test, const std::vector<SInt32>& control, int chiBins)
{
    CompPlainStats s;
    for (size_t i = 0; i < test.size(); ++i) {
        s.nTest += test[i];
        s.nControl += control[i];
    }
    double ct = 0, cc = 0;
    for (size_t i = 0; i < test.size(); ++i) {
        ct += test[i];
        cc += control[i];
        const double gap = std::fabs(ct / s.nTest - cc / s.nControl);
        // A later bucket replaces the current one only if its gap is larger by more than 1e-7, so
        // on a plateau the first bucket wins despite rounding. Test counts {0, 0, 4} against
        // control counts {4, 0, 0} give gaps 1, 1 and 0, hence bucket 0 and d = 1.
        if (gap > s.d + 1e-7) {
            s.d = gap;
            s.bucket = SInt32(i);
        }
    }
    // With 20000 events on each side the root is sqrt(4e8 / 40000) = 100, so d = 0.3 gives lambda
    // = 30. The conversion to double precedes the product, which for 50000 by 50000 events would
    // not fit in 32 bits.
    s.lambda = std::sqrt(double(s.nTest) * s.nControl / (s.nTest + s.nControl)) * s.d;
    // The bins are cut on the test population.
    s.chi = cmphist::PBPlainChiSquared(test, control, chiBins);
    return s;
}

// The parent of the node is the population under test. The node comes back with an X parameter but
// no control and no results; callers assign the control themselves.
FComparisonNode* CompAddComparison(FPopulationNode* parent, const char* x)
{
    auto* node = new FComparisonNode(parent);
    parent->InsertChild(node, false);
    node->GetGraphSpec(1)->SetXAxisName(SString(x));
    return node;
}

// A population "All" of every event of the sample.
FPopulationNode* CompAllEvents(FSample* sample)
{
    // The two numbers are the first and the last event, counted from 0, so the last one is the row
    // count less one.
    return stattree::AddEventPopulation(sample->GetNode(), sample->GetGateMgr(), sample->GetNode(), "All", 0,
                                        sample->GetNRows() - 1);
}

// Samples of given channels (range 1024) in one workspace, each with a node
// and a number.
class ComparisonComputeTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
    // gtest runs this even after a failed assertion, so the cancel flag is down again before the
    // members are destroyed.
    void TearDown() override { manager.SetCancelled(false); }

    // Column k belongs to parameter k, so there must be at least as many columns as names. The
    // first column sets the event count, and the copy below writes a whole column into an array of
    // that size, so no column may be longer than the first.
    FSample* AddSample(const char* name, const std::vector<std::string>& parms,
                       const std::vector<std::vector<UInt16>>& columns)
    {
        auto* s = wssample::AddBareSample<stattree::MemorySample>(workspace, name);
        const SInt32 n = columns.empty() ? 0 : SInt32(columns[0].size());
        for (size_t k = 0; k < parms.size(); ++k) {
            auto* p = new GParameter(SString(parms[k].c_str()), SString(), s);
            // The length and the range go together, as 2 to the power of 10 is 1024.
            // CompNormalChannels keeps its channels within 0 to 1023 to match.
            p->SetDataLength(10);
            p->SetDataRange(1024);
            p->SetNumEvents(n);
            // The array has to exist before the copy writes through GetDataPtr.
            p->CreateDataArray(n);
            std::copy(columns[k].begin(), columns[k].end(), p->GetDataPtr());
            s->AddParameter(p, false);
        }
        // Runs once the parameters are in place and before CompAllEvents, which takes the gate
        // manager and the row count from the sample.
        sampletest::LoadEventsAndGates(*s, n);
        all[s] = CompAllEvents(s);
        return s;
    }
    // The generator is passed by reference and moves on with each call, so the data of a sample
    // depends on the order of the calls before it. Adding or swapping calls in a test changes the
    // channels that follow.
    static std::vector<UInt16> CompNormalChannels(std::mt19937& rng, SInt32 n, double mean, double sd)
    {
        std::normal_distribution<double> dist(mean, sd);
        std::vector<UInt16> v(size_t(n), 0);
        // Clamping precedes the conversion because a negative or too large double has no defined
        // value as a UInt16. The fraction is cut off, so 300.9 becomes channel 300.
        for (auto& c : v) c = UInt16(std::clamp(dist(rng), 0.0, 1023.0));
        return v;
    }
    // Looks up a statistic by name, with the parameter as modifier, and returns its text. Some
    // tests call this without RecalcStats and read GetResults afterwards, so they rely on the
    // lookup computing a node that has no results yet.
    static std::string Value(FComparisonNode* node, const char* name, const char* modifier)
    {
        SString out;
        EXPECT_TRUE(node->GetStatValue(SString(name), SString(modifier), out, false, true)) << name;
        return Str(out);
    }

    // Members are destroyed in reverse order, so the task manager outlives the workspace and its
    // nodes.
    TaskManager manager;
    FWorkspace workspace;
    // Maps each sample to its "All" population, which the tests use as control. The pointers are
    // borrowed from the node trees.
    std::map<FSample*, FPopulationNode*> all;
};

}  // namespace

// ---- one parameter against plain statistics --------------------------------------------

TEST(ComparisonComputeRealFiles, ControlsAgainstUnstainedAndTheirHalvesGiveThePlainStatistics)
{
    InstallServiceDoubles();
    TaskManager manager;
    FWorkspace workspace;
    FSampleNode *unstainedNode = nullptr, *stainedNode = nullptr;
    FSample* unstained = LoadSharedSampleFile("compensation/060909.001", workspace, unstainedNode);
    FSample* stained = LoadSharedSampleFile("compensation/060909.002", workspace, stainedNode);
    // Both samples are dereferenced from here on, so a null result from either load must end the
    // test at this line.
    if (unstained == nullptr || stained == nullptr) QY_FAIL_OR_SKIP_MISSING("no compensation controls");
    // CompAllEvents hands the gate manager on, so each sample needs one made and loaded first.
    for (FSample* s : {unstained, stained}) {
        s->MakeGateMgr();
        s->GetGateMgr()->Load();
    }
    FPopulationNode* unstainedAll = CompAllEvents(unstained);
    FPopulationNode* stainedAll = CompAllEvents(stained);

    // The first case compares two different samples. The other two use one population on both
    // sides, which makes the node split its events into two interleaved halves.
    struct Case {
        const char* label;
        FPopulationNode* test;
        FPopulationNode* control;
    } const cases[] = {
        {"FL1 control against unstained", stainedAll, unstainedAll},
        {"unstained against its halves", unstainedAll, unstainedAll},
        {"FL1 control against its halves", stainedAll, stainedAll},
    };
    MPTaskController pool(true);
    // The pool is reached through a global pointer, which is saved here and exchanged for each run
    // below.
    MPTaskController* const savedPool = gMPTaskController;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const bool self = c.test == c.control;
        FSample* testSample = c.test == stainedAll ? stained : unstained;
        FSample* controlSample = c.control == stainedAll ? stained : unstained;
        // Each side reads FL1-H from its own sample, since channels belong to a sample's own
        // parameter.
        GParameter* x = testSample->FindParmByName(SString("FL1-H"), true);
        GParameter* cx = controlSample->FindParmByName(SString("FL1-H"), true);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(cx, nullptr);
        // The test takes the 2nd, 4th... events, the control the 1st, 3rd...
        const auto testCounts = CompPlainHistogram(x, testSample->GetNRows(), [&](SInt32 i) { return !self || i % 2 == 1; });
        // The index counts from 0, so odd indices are the 2nd, 4th... events. Of five events the
        // control half gets three and the test half two. With two different populations both
        // filters let each event through.
        const auto controlCounts =
            CompPlainHistogram(cx, controlSample->GetNRows(), [&](SInt32 i) { return !self || i % 2 == 0; });
        FComparisonNode* node = CompAddComparison(c.test, "FL1-H");
        // The plain chi-squared uses the bin count of the node, so that both calculations cut
        // equally many bins.
        const CompPlainStats want = CompPlainCompare(testCounts, controlCounts, node->GetChiSquaredNBins());

        std::vector<ComparisonResults> runs;
        // The first run has no pool and the second has one. The control is assigned again before
        // each run so that the second does not rest on the stored results of the first.
        for (MPTaskController* workers : {static_cast<MPTaskController*>(nullptr), &pool}) {
            gMPTaskController = workers;
            node->SetControlPopulation(c.control, false);
            node->RecalcStats(false, false, false);
            runs.push_back(node->GetResults());
        }
        // Restored before the next ASSERT, which could leave the test and let the global point at
        // a destroyed local pool.
        gMPTaskController = savedPool;
        ASSERT_TRUE(node->IsValid());
        ASSERT_TRUE(node->HasComparison());
        // The halves never depend on how many workers count them.
        EXPECT_EQ(std::memcmp(&runs[0], &runs[1], sizeof(ComparisonResults)), 0);

        const ComparisonResults& r = node->GetResults();
        EXPECT_EQ(r.bins, want.bucket);
        EXPECT_NEAR(r.maxDifference, want.d, 1e-5);
        // The tolerance is absolute up to a lambda of 1 and relative above it: a lambda of 50 may
        // differ by 0.005.
        EXPECT_NEAR(r.lambda, want.lambda, 1e-4 * std::max(1.0, want.lambda));
        SString band;
        KolmogorovSmirnoff::CalcQsubKS(float(want.lambda), band);
        EXPECT_EQ(Str(node->GetConfidenceText()), Str(band));
        // The scale value is that of the lower edge of the bucket. Bucket 64 of a 1024 range is
        // channel 64 * 1024 / 256 = 256, which is then converted to the parameter's scale.
        EXPECT_NEAR(r.scale, x->ChannelToScaleF(float(double(want.bucket) * x->GetDataRange(true) / 256.0)), 1e-4);
        EXPECT_NEAR(r.chiSquared, want.chi, 1e-4 * std::max(1.0, want.chi));
        const SInt32 m = std::min(want.nTest, want.nControl);
        const double b = node->GetChiSquaredNBins();
        // T tells how many deviations sqrt(b) / m the chi-squared value lies above b / m, and
        // never falls below 0. With 50 bins, a smaller population of 1000 events and chi = 0.12 it
        // is (0.12 - 0.05) / 0.00707, about 9.9.
        const double t = std::max(0.0, (want.chi - b / m) / (std::sqrt(b) / m));
        EXPECT_NEAR(r.chiT, t, 2e-3 * std::max(1.0, t));
        // Halves of one population should hardly differ, while the stained control must stand far
        // apart from the unstained one. These bounds would catch an error shared by the node and
        // the plain calculation.
        if (self) {
            EXPECT_LT(r.maxDifference, 0.03);
            EXPECT_LT(r.chiT, 20.0f);
        } else {
            EXPECT_GT(r.chiT, 100.0f);
        }
        // Two of the cases share the stained population as parent, so each node is removed before
        // the next is added.
        node->Delete();
    }
}

// ---- without a comparison, and the texts ----------------------------------------------

TEST_F(ComparisonComputeTest, WithoutAComparisonTheValuesAreNotApplicableAndTheTextsSayWhy)
{
    std::mt19937 rng(7);
    FSample* a = AddSample("A", {"FL1-H", "FL2-H"}, {CompNormalChannels(rng, 4000, 300, 40), CompNormalChannels(rng, 4000, 500, 40)});
    // This sample has FSC-H but no FL1-H, so as a control it cannot supply the parameter being
    // compared.
    FSample* other = AddSample("B", {"FSC-H"}, {CompNormalChannels(rng, 4000, 300, 40)});
    struct Case {
        const char* label;
        FPopulationNode* control;
        const char* chiText;
    } const cases[] = {
        {"no control", nullptr, "No control population assigned"},
        {"control lacking the parameter", all[other], "ChiSq: T(X) = 0\rChiSq: Max T Value = 0\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FComparisonNode* node = CompAddComparison(a->GetNode(), "FL1-H");
        if (c.control != nullptr) node->SetControlPopulation(c.control, false);
        SString chi, ks, overton, sed;
        node->GetStatsText(chi, ks, overton, sed);
        EXPECT_EQ(Str(chi), "Calculating...");
        EXPECT_EQ(Str(sed), "Calculating...");
        // Valid means that the computation has run, and HasComparison that it found something to
        // compare. Here the first becomes true while the second stays false.
        node->RecalcStats(false, false, false);
        EXPECT_TRUE(node->IsValid());
        EXPECT_FALSE(node->HasComparison());
        EXPECT_EQ(node->GetResults().chiSquared, 0.0f);
        for (const char* name : {"Max. Difference", "ChiSquared T", "K/S Confidence", "SED %Positive"})
            EXPECT_EQ(Value(node, name, "FL1-H"), "(n/a)") << name;
        node->GetStatsText(chi, ks, overton, sed);
        EXPECT_EQ(Str(chi), c.chiText);
        // The K/S text is empty exactly when no control is assigned. A control that lacks the
        // parameter still gets a text.
        EXPECT_EQ(ks.Length() == 0, c.control == nullptr);
        node->Delete();
    }
}

TEST_F(ComparisonComputeTest, ValuesByNameFollowTheirTableAndTheAnnotationRunsOn)
{
    std::mt19937 rng(11);
    const SInt32 n = 20000;
    FSample* control = AddSample("C", {"FL1-H"}, {CompNormalChannels(rng, n, 300, 40)});
    // 70 % like the control, 30 % far above it.
    std::vector<UInt16> mixed = CompNormalChannels(rng, n, 300, 40);
    // Overwrites the first 6000 of 20000 events with channels from 700 - 40 = 660 to 700 + 40 =
    // 740. The remaining 14000 keep the distribution of the control, so about 30 % should be
    // reported as positive.
    for (SInt32 i = 0; i < n * 3 / 10; ++i) mixed[size_t(i)] = UInt16(std::clamp(700.0 + (i % 81) - 40, 0.0, 1023.0));
    FSample* test = AddSample("T", {"FL1-H"}, {mixed});
    FComparisonNode* node = CompAddComparison(test->GetNode(), "FL1-H");
    node->SetControlPopulation(all[control], false);

    // A one-parameter comparison has no bin count to report. This first lookup also computes the
    // node, and the results read below depend on it.
    EXPECT_EQ(Value(node, "# Bins", "FL1-H"), "(n/a)");
    const ComparisonResults& r = node->GetResults();
    EXPECT_NEAR(r.overton, 30.0f, 2.0f);
    EXPECT_NEAR(r.sed, 30.0f, 2.0f);
    SString text;
    // The expected text is built with the same call and number of digits as a stored value would
    // need, so the comparison is one of exact strings. The names here differ in case from the
    // table's, and must still be found.
    text.Assign(r.maxDifference, 5);
    EXPECT_EQ(Value(node, "max. difference", "FL1-H"), Str(text));
    text.Assign(r.chiT, 5);
    EXPECT_EQ(Value(node, "ChiSquared T", "FL1-H"), Str(text));
    // A gap near 0.3 with 20000 events on each side gives a lambda near 30, far into the highest
    // band.
    EXPECT_EQ(Value(node, "K/S CONFIDENCE", "FL1-H"), ">99.9%");
    EXPECT_EQ(Value(node, "Median", "FL1-H").empty(), false);

    SString annotation;
    node->GetAdditionalAnnotations(annotation, true);
    SString chi, ks, overton, sed;
    node->GetStatsText(chi, ks, overton, sed);
    EXPECT_EQ(Str(annotation), Str(chi) + Str(ks) + Str(overton) + Str(sed));
    // The confidence is followed by the Overton text with nothing between them, which is what
    // running on means here.
    EXPECT_NE(Str(annotation).find(Str(node->GetConfidenceText()) + "Overton: %Positive:  "), std::string::npos);
    EXPECT_EQ(Str(ks).rfind("KS: Max. difference: ", 0), 0u);

    // The same population against itself: small D, "<80%" in short form.
    FComparisonNode* self = CompAddComparison(all[control], "FL1-H");
    self->SetControlPopulation(all[control], false);
    self->RecalcStats(false, false, false);
    // Each half has 10000 events, so lambda is about 70.7 times D, and D has to stay below roughly
    // 0.015 for the "<80%" band.
    EXPECT_LT(self->GetResults().lambda, 1.0727f);
    EXPECT_EQ(Value(self, "k/s confidence", "FL1-H"), "<80%");
}

TEST_F(ComparisonComputeTest, ACancelledRunStoresNothing)
{
    std::mt19937 rng(3);
    FSample* a = AddSample("A", {"FL1-H"}, {CompNormalChannels(rng, 2000, 300, 40)});
    FComparisonNode* node = CompAddComparison(all[a], "FL1-H");
    node->SetControlPopulation(all[a], false);
    // The flag is raised before the run starts. The node must stay invalid, and the same node must
    // compute normally once the flag is lowered.
    manager.SetCancelled(true);
    node->RecalcStats(false, false, false);
    EXPECT_FALSE(node->IsValid());
    manager.SetCancelled(false);
    node->RecalcStats(false, false, false);
    EXPECT_TRUE(node->IsValid());
    EXPECT_TRUE(node->HasComparison());
}

// ---- several parameters, commands and columns -----------------------------------------

TEST_F(ComparisonComputeTest, AModifierSetsTheParameterListAndTheListedStatisticsFollowTheMode)
{
    std::mt19937 rng(5);
    const SInt32 n = 6000;
    FSample* control = AddSample("C", {"CD4", "CD8", "FSC"},
                                 {CompNormalChannels(rng, n, 300, 60), CompNormalChannels(rng, n, 400, 60),
                                  CompNormalChannels(rng, n, 500, 60)});
    // Relative to the control only CD4 is shifted, by 60 channels or one standard deviation. CD8
    // and FSC share their distribution with the control, so a difference has to come from CD4.
    FSample* test = AddSample("T", {"CD4", "CD8", "FSC"},
                              {CompNormalChannels(rng, n, 360, 60), CompNormalChannels(rng, n, 400, 60),
                               CompNormalChannels(rng, n, 500, 60)});
    FComparisonNode* node = CompAddComparison(test->GetNode(), "CD4");

    SStringArray commands;
    SString path;
    node->GetQYMLStatCommands(commands, path);
    // One-parameter mode lists seven statistics, each written as name, colon and parameter.
    ASSERT_EQ(commands.GetCount(), 7);
    EXPECT_EQ(Str(*commands[4]), "ChiSquared T:CD4");
    EXPECT_EQ(Str(*commands[6]), "SED %Positive:CD4");

    // The argument false selects the multi-parameter mode, and true the one-parameter mode.
    node->SetDimensionality(false);
    node->SetDesiredBinCount(50);
    node->SetControlPopulation(all[control], false);
    // The modifier replaces the parameter list. The empty piece between the two plus signs is
    // dropped, and CD4 comes before CD8 although it was named second.
    const std::string bins = Value(node, "# bins", "CD8++CD4");
    ASSERT_EQ(node->GetParameterList().GetCount(), 2);
    EXPECT_EQ(Str(*node->GetParameterList()[0]), "CD4");
    EXPECT_EQ(Str(*node->GetParameterList()[1]), "CD8");
    EXPECT_EQ(bins, std::to_string(node->GetResults().bins));
    EXPECT_GT(node->GetResults().bins, 20);
    EXPECT_GT(node->GetResults().chiT, 0.0f);

    node->GetQYMLStatCommands(commands, path);
    // The same array is filled again and holds eight entries, not fifteen, so the call replaces
    // the earlier content. The added entry is the bin count at index 6, with the parameter names
    // joined by a plus sign.
    ASSERT_EQ(commands.GetCount(), 8);
    EXPECT_EQ(Str(*commands[6]), "# Bins:CD4+CD8");
    std::unique_ptr<SXMLElement> columns(node->GetTableColumnsXML(nullptr, 0, 0));
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->GetElementCount(), 8);
    SString id, column;
    test->GetSampleID().ConvertToString(id);
    columns->GetElementAt(6)->StreamTo(column);
    EXPECT_EQ(Str(column), "<Column SampleID=\"" + Str(id) +
                               "\" valueType=\"statistic\" subset=\"Ungated\" statistic=\"# Bins\" "
                               "parameter=\"CD4+CD8\" />\r");

    SString chi, ks, overton, sed;
    node->GetStatsText(chi, ks, overton, sed);
    EXPECT_NE(Str(chi).find("\r #Bins = " + bins + "\r"), std::string::npos);

    // An empty list compares nothing and asks for parameters.
    node->SetDimensionality(true);
    // Going to one-parameter mode clears the list, so returning to multi-parameter mode leaves it
    // empty.
    node->SetDimensionality(false);
    node->RecalcStats(false, false, false);
    node->GetStatsText(chi, ks, overton, sed);
    EXPECT_EQ(Str(chi), "Select one or more parameters to enter into the comparison");
}

// ---- curves and limits ----------------------------------------------------------------

TEST_F(ComparisonComputeTest, TheDifferenceCurveAndTheLimitsFollowTheHistograms)
{
    std::mt19937 rng(9);
    const SInt32 n = 20000;
    FSample* control = AddSample("C", {"FL1-H"}, {CompNormalChannels(rng, n, 300, 30)});
    FSample* test = AddSample("T", {"FL1-H"}, {CompNormalChannels(rng, n, 600, 30)});
    FComparisonNode* node = CompAddComparison(test->GetNode(), "FL1-H");
    // Without a control there is no curve, and the caller gets null. Otherwise the caller owns the
    // returned vector.
    EXPECT_EQ(node->GetDifference(), nullptr);
    node->SetControlPopulation(all[control], false);
    std::unique_ptr<GVector> difference(node->GetDifference());
    ASSERT_NE(difference, nullptr);
    ASSERT_EQ(difference->GetNItems(), 256);
    // The test's peak near bucket 150 is positive, the control's near 75 negative.
    EXPECT_GT(difference->GetItem(150), 0.02f);
    // Channel 300 is bucket 300 * 256 / 1024 = 75 and channel 600 is bucket 150. A deviation of 30
    // channels is 7.5 buckets, so each peak holds about 0.053 of its events, well clear of the
    // 0.02 limit.
    EXPECT_LT(difference->GetItem(75), -0.02f);
    double sum = 0;
    for (SInt32 i = 0; i < 256; ++i) sum += difference->GetItem(i);
    // Each curve holds fractions that add up to 1, so their difference adds up to 0 within
    // rounding.
    EXPECT_NEAR(sum, 0.0, 1e-4);

    GraphSpec* spec = node->GetGraphSpec(1);
    node->SetLimits(spec);
    float lo = 0, hi = 0;
    spec->GetYAxisLimits(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    std::vector<SInt32> counts = CompPlainHistogram(test->FindParmByName(SString("FL1-H"), false), n, [](SInt32) { return true; });
    const float peak = *std::max_element(counts.begin(), counts.end());
    // The plain peak is near 0.053 * 20000, about 1060 events. The upper limit may lie from 0.8 to
    // 1.1 times the real peak instead of matching it exactly.
    EXPECT_GT(hi, peak * 0.8f);
    EXPECT_LT(hi, peak * 1.1f);
    EXPECT_TRUE(spec->GetAutoY());
    // A cumulative curve runs to 100 percent whatever the counts are, so its limit is fixed and
    // automatic scaling is switched off.
    spec->SetType(kGraphTypeCDF);
    node->SetLimits(spec);
    spec->GetYAxisLimits(lo, hi);
    EXPECT_EQ(hi, 100.0f);
    EXPECT_FALSE(spec->GetAutoY());
    EXPECT_THROW(node->SetLimits(nullptr), LException);

    // The control's curve in its overlay colour, the difference in green.
    spec->SetType(kGraphTypeHistogram);
    // The type was put back to histogram just before, because the limit checks above had left the
    // spec on the cumulative form.
    node->SetShowDifference(true);
    std::unique_ptr<Pic> items(node->DrawGraphItems(spec, 0, false, false, false, 0));
    ASSERT_NE(items, nullptr);
    RenderedPicture shown(items.get(), 256, 256);
    shown.WritePNG("comparison-graph-items.png");
    // Colour components have 16 bits, so 0x4000 is a quarter and 0xC000 three quarters of full
    // strength. Pixels blended at line edges fall between these bounds and are not counted.
    SInt32 blue = 0, green = 0;
    for (const RGBColor& c : shown.pixels) {
        if (c.red < 0x4000 && c.green < 0x4000 && c.blue > 0xC000) ++blue;
        if (c.red < 0x4000 && c.green > 0xC000 && c.blue < 0x4000) ++green;
    }
    EXPECT_GT(blue, 100);
    EXPECT_GT(green, 200);
    EXPECT_THROW(node->DrawGraphItems(spec, 0, false, false, true, 0), LException);
}
