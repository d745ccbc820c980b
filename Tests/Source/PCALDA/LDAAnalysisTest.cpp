// Fisher discriminants through the tool's path: events gathered from gated
// populations of samples held in memory, the analysis, the within-class
// variance share, the suggested count and the parameters made from a
// discriminant. The two-cloud case is the classic one where the line through
// the class centres separates badly and the discriminant well; it is checked
// against S_W^-1 (mu1 - mu0) computed plainly here.
#include "Source/Data/PCALDA/LDAAnalysis.h"

#include "Source/UI/PCALDA/PCADialog.h"
#include "Source/Analysis/Workspace/Nodes/ReductionPopulations.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <dataanalysis.h>

namespace {

using pbfixture::PBSample;

// Two long parallel elliptical clouds centred at (0, 0) and (1, 1): major
// axis at 20 degrees with s.d. 2, minor s.d. 0.05, as channels 2048 + 300 x.
std::vector<std::vector<UInt16>> LdaTwoCloudColumns(SInt32 perClass, UInt32 seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> major(0.0, 2.0), minor(0.0, 0.05);
    const double a = 20.0 * M_PI / 180.0;
    std::vector<std::vector<UInt16>> columns(2);
    for (SInt32 c = 0; c < 2; ++c)
        for (SInt32 i = 0; i < perClass; ++i) {
            const double u = major(rng), v = minor(rng);
            const double x = c + u * std::cos(a) - v * std::sin(a);
            const double y = c + u * std::sin(a) + v * std::cos(a);
            columns[0].push_back(UInt16(std::clamp(std::lround(2048 + 300 * x), 0L, 4095L)));
            columns[1].push_back(UInt16(std::clamp(std::lround(2048 + 300 * y), 0L, 4095L)));
        }
    return columns;
}

SStringArray LdaNames(std::initializer_list<const char*> names)
{
    SStringArray out;
    for (const char* n : names) *out[SStringArray::NextNewElement] = SString(n);
    return out;
}

class LDAAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
    }
    PBSample& AddSample(const std::vector<std::string>& names, const std::vector<std::vector<UInt16>>& columns)
    {
        samples.push_back(std::make_unique<PBSample>(names, columns, 4096));
        return *samples.back();
    }
    static FPopulationNode* Events(PBSample& s, const char* name, SInt32 first, SInt32 last)
    {
        return stattree::AddEventPopulation(s.node.get(), s.mgr, s.node.get(), name, first, last);
    }
    std::vector<std::unique_ptr<PBSample>> samples;
};

TEST_F(LDAAnalysisTest, TwoCloudsGiveTheWithinScatterDirectionNotTheCentroidLine)
{
    constexpr SInt32 kPerClass = 3000;
    PBSample& s = AddSample({"X", "Y"}, LdaTwoCloudColumns(kPerClass, 7));
    std::vector<FPopulationNode*> classes = {Events(s, "C0", 0, kPerClass - 1),
                                             Events(s, "C1", kPerClass, 2 * kPerClass - 1)};
    const SStringArray names = LdaNames({"X", "Y"});
    alglib::real_2d_array xy;
    ASSERT_EQ(GatherLDAEvents(StReductionPopulations(classes).Get(), names, xy), 2 * kPerClass);
    T2DSArray<double> w;
    ComputeLDADiscriminants(xy, 2 * kPerClass, 2, 2, w);
    // Two classes: one discriminant.
    ASSERT_EQ(w.GetRows(), 2);
    ASSERT_EQ(w.GetColumns(), 1);

    // S_W^-1 (mu1 - mu0), plainly.
    double mean[2][2] = {{0, 0}, {0, 0}};
    for (SInt32 r = 0; r < 2 * kPerClass; ++r)
        for (int j = 0; j < 2; ++j) mean[r / kPerClass][j] += xy[r][j] / kPerClass;
    double sw[2][2] = {{0, 0}, {0, 0}};
    for (SInt32 r = 0; r < 2 * kPerClass; ++r) {
        const int c = r / kPerClass;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) sw[a][b] += (xy[r][a] - mean[c][a]) * (xy[r][b] - mean[c][b]);
    }
    const double det = sw[0][0] * sw[1][1] - sw[0][1] * sw[1][0];
    const double dx = mean[1][0] - mean[0][0], dy = mean[1][1] - mean[0][1];
    const double fx = (sw[1][1] * dx - sw[0][1] * dy) / det, fy = (-sw[1][0] * dx + sw[0][0] * dy) / det;
    const double cosine = (fx * w.At(0, 0) + fy * w.At(1, 0)) /
                          (std::hypot(fx, fy) * std::hypot(w.At(0, 0), w.At(1, 0)));
    EXPECT_GE(std::fabs(cosine), 0.999);

    const double discriminant = LDAVarianceReduction(xy, 2 * kPerClass, w, 0);
    const double centroidLine = LDAWithinClassShare(xy, 2 * kPerClass, {1.0, 1.0});
    EXPECT_GT(centroidLine, 0.8);
    EXPECT_LT(discriminant, 0.1 * centroidLine);
}

TEST_F(LDAAnalysisTest, EventsOfSeveralSamplesShareOneTableMatchedByName)
{
    // The second sample keeps its parameters in the other order.
    PBSample& a = AddSample({"A", "B"}, {{10, 11, 12, 13}, {20, 21, 22, 23}});
    PBSample& b = AddSample({"B", "A"}, {{30, 31, 32}, {40, 41, 42}});
    std::vector<FPopulationNode*> classes = {Events(a, "first", 1, 2), Events(b, "second", 0, 1),
                                             Events(a, "again", 3, 3)};
    alglib::real_2d_array xy;
    ASSERT_EQ(GatherLDAEvents(StReductionPopulations(classes).Get(), LdaNames({"A", "B"}), xy), 5);
    const double want[5][3] = {{11, 21, 0}, {12, 22, 0}, {40, 30, 1}, {41, 31, 1}, {13, 23, 2}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(xy[r][c], want[r][c]) << r << "," << c;

    // A name one of the samples lacks is a failed check, not a row of zeros.
    PBSample& c = AddSample({"A"}, {{1, 2}});
    classes.push_back(Events(c, "short", 0, 1));
    EXPECT_THROW(GatherLDAEvents(StReductionPopulations(classes).Get(), LdaNames({"A", "B"}), xy), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "parms[i]");
}

// k classes holding events have min(k - 1, n) discriminants; a listed class
// without events is no class.
TEST_F(LDAAnalysisTest, DiscriminantsAreFewerThanTheClassesHoldingEvents)
{
    const struct {
        std::vector<int> classes;   // of each row
        SInt32 n;
        SInt32 want;
    } cases[] = {
        {{0, 0, 1, 1}, 5, 1}, {{0, 1, 2}, 5, 2}, {{0, 1, 2, 3, 4}, 2, 2}, {{0, 2, 2}, 3, 1},
        {{1, 1, 1}, 3, 0},    {{}, 3, 0},
    };
    for (const auto& c : cases) {
        alglib::real_2d_array xy;
        xy.setlength(std::max<alglib::ae_int_t>(1, alglib::ae_int_t(c.classes.size())), c.n + 1);
        for (size_t r = 0; r < c.classes.size(); ++r) {
            for (SInt32 j = 0; j < c.n; ++j) xy[r][j] = double(r + j);
            xy[r][c.n] = c.classes[r];
        }
        EXPECT_EQ(LDADiscriminantCount(xy, SInt32(c.classes.size()), c.n), c.want) << c.classes.size() << " rows";
    }
}

TEST_F(LDAAnalysisTest, AFailedAnalysisIsTheFailedCheckOfItsStatus)
{
    alglib::real_2d_array xy;
    xy.setlength(4, 2);
    const double rows[4][2] = {{1, 0}, {2, 0}, {3, 1}, {4, 7}};   // class 7 does not exist
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) xy[r][c] = rows[r][c];
    const struct { SInt32 rows, classes; } cases[] = {{4, 2}, {2, 1}};
    for (const auto& c : cases) {
        TheFailedCheckDouble().reports.clear();
        T2DSArray<double> w;
        EXPECT_THROW(ComputeLDADiscriminants(xy, c.rows, 1, c.classes, w), LException) << c.classes;
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u) << c.classes;
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "info > 0");
    }
}

// Within-class share against the formula written out: sum n_c s_c^2 / N / s^2.
TEST_F(LDAAnalysisTest, WithinClassShareCases)
{
    const struct {
        const char* what;
        std::vector<std::pair<double, int>> rows;   // value, class
        double want;
    } cases[] = {
        // Means 1 and 5, each class variance 1; all six: variance 28 / 5.
        {"two classes", {{0, 0}, {1, 0}, {2, 0}, {4, 1}, {5, 1}, {6, 1}}, (3 * 1.0 + 3 * 1.0) / 6 / (28.0 / 5)},
        // The single event of class 1 adds no spread of its own.
        {"a class of one", {{0, 0}, {2, 0}, {10, 1}}, (2 * 2.0) / 3 / 28.0},
        {"no spread at all", {{3, 0}, {3, 1}, {3, 1}}, 1.0},
        {"one event", {{3, 0}}, 1.0},
    };
    for (const auto& c : cases) {
        alglib::real_2d_array xy;
        xy.setlength(SInt32(c.rows.size()), 2);
        for (size_t r = 0; r < c.rows.size(); ++r) {
            xy[r][0] = c.rows[r].first;
            xy[r][1] = c.rows[r].second;
        }
        EXPECT_NEAR(LDAWithinClassShare(xy, SInt32(c.rows.size()), {1.0}), c.want, 1e-12) << c.what;
    }
}

TEST_F(LDAAnalysisTest, OnlyTheFirstTenThousandEventsOfAClassCount)
{
    const SInt32 rows = 2 * kLDAVarianceEventsPerClass + 5;
    alglib::real_2d_array xy, capped;
    xy.setlength(rows, 2);
    capped.setlength(2 * kLDAVarianceEventsPerClass, 2);
    for (SInt32 r = 0; r < rows; ++r) {
        const bool late = r >= kLDAVarianceEventsPerClass + 5;   // class 1 from here on
        const bool extra = r >= kLDAVarianceEventsPerClass && !late;   // class 0 beyond its cap
        xy[r][0] = extra ? 1e6 : (r % 7) + (late ? 3.0 : 0.0);
        xy[r][1] = late ? 1 : 0;
    }
    SInt32 k = 0;
    for (SInt32 r = 0; r < rows; ++r)
        if (r < kLDAVarianceEventsPerClass || r >= kLDAVarianceEventsPerClass + 5) {
            capped[k][0] = xy[r][0];
            capped[k][1] = xy[r][1];
            ++k;
        }
    EXPECT_DOUBLE_EQ(LDAWithinClassShare(xy, rows, {2.0}), LDAWithinClassShare(capped, k, {2.0}));
}

TEST_F(LDAAnalysisTest, SuggestedCountFollowsTheRatios)
{
    const struct { std::vector<double> ratios; SInt32 want; } cases[] = {
        {{30, 60, 95, 40}, 4},
        {{10, 20, 30, 40, 50, 60, 70, 80}, 5},
        {{95, 96, 97}, 1},
        {{95, 50, 99}, 2},
        {{}, 1},
        {{89.99, 90}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(LDASuggestedCount(c.ratios), c.want) << c.ratios.size();
}

TEST_F(LDAAnalysisTest, CreatedParametersShareOneSpecificationAcrossSamples)
{
    PBSample& a = AddSample({"A", "B"}, {{100, 200, 300, 400, 500}, {40, 40, 40, 20, 10}});
    PBSample& b = AddSample({"B", "A"}, {{10, 25, 40}, {500, 150, 100}});
    std::vector<FPopulationNode*> classes = {Events(a, "low", 0, 2), Events(b, "high", 1, 2)};
    T2DSArray<double> w;
    w.SetSize(2, 2);
    w.At(0, 0) = 1.0;   // discriminant 1: A - B
    w.At(1, 0) = -1.0;
    w.At(0, 1) = 0.0;   // discriminant 2: B
    w.At(1, 1) = 1.0;
    CreateLDAParameters(StReductionPopulations(classes).Get(), LdaNames({"A", "B"}), w, SString("P"), 9);

    EXPECT_EQ(Str(LDAParameterName(SString("P"), 1, 2)), "LDA P 1/2");
    for (FSample* s : {static_cast<FSample*>(a.sample), static_cast<FSample*>(b.sample)})
        for (const char* n : {"LDA P 1/2", "LDA P 2/2"})
            ASSERT_NE(s->FindParmByName(SString(n), false), nullptr) << n;
    // One specification in both samples.
    auto specOf = [](FSample* s, SInt16 index) {
        char* record = DerivedParameterManager(*s).CopyDerivedParmSpec(index);
        const auto* info = reinterpret_cast<const PCAParameterInfo*>(record);
        SInt32 length = 0;
        std::memcpy(&length, &info->length, sizeof length);
        std::string text(info->text, size_t(length));
        DisposeDPRecord(record);
        return text;
    };
    EXPECT_EQ(specOf(a.sample, 1), specOf(b.sample, 1));
    EXPECT_EQ(specOf(a.sample, 2), specOf(b.sample, 2));
    // Pooled projections A - B over the listed events: 60, 160, 260 in the
    // first sample, 125 and 60 in the second; 60 is channel 0, 260 the top.
    PCAParameterSpec read;
    ASSERT_TRUE(ReadPCAParameterSpec(SString(specOf(a.sample, 1).c_str()), read));
    EXPECT_EQ(read.offset, 60.0);
    // The scale is stored with the default significant figures.
    EXPECT_NEAR(read.scale, 4096.0 / 200.0, 0.05);
    ASSERT_EQ(read.names.size(), 2u);
    EXPECT_EQ(Str(read.names[0]), "A");
    EXPECT_EQ(Str(read.names[1]), "B");
    EXPECT_EQ(read.coefficients, (std::vector<double>{1.0, -1.0}));

    GParameter* pa = a.sample->FindParmByName(SString("LDA P 1/2"), true);
    GParameter* pb = b.sample->FindParmByName(SString("LDA P 1/2"), true);
    ASSERT_TRUE(a.sample->LoadParm(pa));
    ASSERT_TRUE(b.sample->LoadParm(pb));
    auto channel = [&](double projection) {
        return UInt16(std::clamp((projection - 60.0) * double(read.scale), 0.0, 4095.0));
    };
    EXPECT_EQ(pa->GetShort(0), 0);
    EXPECT_EQ(pa->GetShort(2), 4095);   // the top of the pool
    EXPECT_EQ(pa->GetShort(1), channel(160));
    EXPECT_EQ(pb->GetShort(2), 0);      // the same projection, the same channel
    EXPECT_EQ(pb->GetShort(1), channel(125));
    EXPECT_EQ(pa->GetShort(4), 4095);   // outside the listed events: held
}

}  // namespace
