// Biexponential transforms: the numeric routines, the table construction,
// the default custom transform of a parameter and the test for custom
// tables, and a comparison with published reference values of the same
// curve family.
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The table of index as values at every channel 0..N (N <= 4096).
std::vector<double> Table(FWorkspace& ws, SInt32 index, SInt32 N)
{
    double* values = nullptr;
    SInt32 stride = 0;
    EXPECT_TRUE(ws.GetLookupTable(N, index, values, stride));
    EXPECT_EQ(stride, 1);
    return std::vector<double>(values, values + N + 1);
}

SInt32 MakeTable(FWorkspace& ws, SInt32 N, float T, float A0, float w, float M, const char* name)
{
    SString s(name);
    return FSample::CreateDefaultTransformation(&ws, N, T, A0, w, M, 1, s);
}

}  // namespace

TEST(FSampleTransformTest, LogRootFindsTheRootInsideTheBracket)
{
    EXPECT_EQ(Compensation::LogRoot(7.5, 0), 7.5);
    struct Case {
        double a, b;
    } cases[] = {{10.36, 0.111}, {10.36, 1e-6}, {2.3, 5}, {50, 0.01}, {1e-3, 100}, {0.5, 0.5}};
    for (const Case& c : cases) {
        const double x = Compensation::LogRoot(c.a, c.b);
        EXPECT_GT(x, 0) << c.a << " " << c.b;
        EXPECT_LT(x, c.a) << c.a << " " << c.b;
        const double g = 2 * std::log(x) + c.b * x + c.b * c.a - 2 * std::log(c.a);
        EXPECT_NEAR(g, 0, 1e-9) << c.a << " " << c.b;
    }
}

TEST(FSampleTransformTest, LogInterpolateFillsAGeometricRun)
{
    double v[6] = {1, 0, 0, 0, 0, 99};
    Compensation::LogInterpolate(v, 0, 4, 16);
    EXPECT_DOUBLE_EQ(v[0], 1);
    EXPECT_NEAR(v[1], 2, 1e-12);
    EXPECT_NEAR(v[2], 4, 1e-12);
    EXPECT_NEAR(v[3], 8, 1e-12);
    EXPECT_EQ(v[5], 99);
    double w[4] = {0, 3, 0, 0};
    Compensation::LogInterpolate(w, 1, 3, 12);   // from index 1 only
    EXPECT_EQ(w[0], 0);
    EXPECT_NEAR(w[2], 6, 1e-12);
}

TEST(FSampleTransformTest, DefaultTableIsZeroAtItsZeroChannelAndMirroredBelow)
{
    FWorkspace ws;
    const SInt32 index = MakeTable(ws, 4096, 262144, 0, -10, 4.5f, "T");
    ASSERT_GT(index, 0);
    // W = 1, M' = 4, A = 0.5: the zero channel is trunc(4096 * 0.5 / 4.5) = 455.
    const std::vector<double> v = Table(ws, index, 4096);
    EXPECT_EQ(v[455], 0);
    for (SInt32 k : {1, 100, 455})
        EXPECT_DOUBLE_EQ(v[size_t(455 - k)], -v[size_t(455 + k)]) << k;
    for (size_t i = 1; i < v.size(); ++i)
        ASSERT_GT(v[i], v[i - 1]) << i;
    // The top channel lies just below the top value (its exponent is D * N / (N + 1)).
    EXPECT_GT(v[4096], 262144 * 0.99);
    EXPECT_LT(v[4096], 262144.0);
    const Biexponential b = ws.GetCalibrationParameters(index);
    EXPECT_EQ(b.biexponentialDecades, 4.5);
    EXPECT_EQ(b.biexponentialNegDecades, 0);
    EXPECT_EQ(b.biexponentialWidth, -10);
    SString name;
    ws.GetTableName(index, name);
    EXPECT_EQ(Str(name), "T");
}

TEST(FSampleTransformTest, WidthsOutsideHalfToThreeDecadesBecomeHalfADecade)
{
    FWorkspace ws;
    const std::vector<double> narrow = Table(ws, MakeTable(ws, 1024, 10000, 0, -1, 4, "a"), 1024);
    const std::vector<double> wide = Table(ws, MakeTable(ws, 1024, 10000, 0, -10000, 4, "b"), 1024);
    const std::vector<double> half = Table(ws, MakeTable(ws, 1024, 10000, 0, -std::sqrt(10.0f), 4, "c"), 1024);
    const std::vector<double> one = Table(ws, MakeTable(ws, 1024, 10000, 0, -10, 4, "d"), 1024);
    EXPECT_EQ(narrow, wide);
    for (size_t i = 0; i < narrow.size(); i += 97)
        EXPECT_NEAR(narrow[i], half[i], std::fabs(half[i]) * 1e-5 + 1e-6) << i;
    EXPECT_NE(narrow, one);
}

TEST(FSampleTransformTest, ZeroChannelIsLimitedToTheMiddle)
{
    FWorkspace ws;
    // A0 = 1.5 and M = 2 would put zero at 4096 * 2 / 3.75.
    const std::vector<double> v = Table(ws, MakeTable(ws, 4096, 1000, 1.5f, -10, 2, "m"), 4096);
    EXPECT_EQ(v[2048], 0);
    EXPECT_DOUBLE_EQ(v[0], -v[4096]);
}

TEST(FSampleTransformTest, LargeTablesAreHandedOverAtAStride)
{
    FWorkspace ws;
    const SInt32 index = MakeTable(ws, 262144, 262144, 0, -10, 4.5f, "big");
    double* values = nullptr;
    SInt32 stride = 0;
    ASSERT_TRUE(ws.GetLookupTable(262144, index, values, stride));
    EXPECT_EQ(stride, 64);
    // Zero at channel trunc(262144 / 9) = 29127, between two samples.
    EXPECT_LT(values[29127 / 64], 0);
    EXPECT_GT(values[29127 / 64 + 1], 0);
    EXPECT_GT(values[4096], 262144 * 0.99);
}

namespace {

// A workspace sample with three parameters: FL1 measured, "Comp-FL1" and
// "Comp-FL2" compensated, range 1024 each.
struct TransformSample {
    TransformSample()
    {
        InstallServiceDoubles();
        sample = std::make_unique<FSample>(&ws);
        for (const char* name : {"FL1", "Comp-FL1", "Comp-FL2"}) {
            auto* p = new GParameter(SString(name), SString(), sample.get());
            p->SetDataLength(16);
            p->SetDataRange(1024);
            if (std::string(name).rfind("Comp", 0) == 0)
                p->SetKind(kParmCompensated);
            sample->AddParameter(p, false);
            parms.push_back(p);
        }
    }
    FWorkspace ws;
    std::unique_ptr<FSample> sample;
    std::vector<GParameter*> parms;
};

}  // namespace

TEST(FSampleTransformTest, CustomDefaultTransformIsMadeOnceAndShared)
{
    TransformSample t;
    GenericPreferences* prefs = t.ws.WorkspacePreferences();
    ASSERT_NE(prefs, nullptr);
    prefs->SetPreferenceSource(DT_32BitFPDecades)->DT_32BitFPDecades = 1;   // below 2: 4.5
    t.sample->SetNewCustomDefaultTransform(t.parms[1]);
    const SInt32 count = t.ws.GetCalTableCount();
    ASSERT_EQ(count, 1);
    SString name;
    t.ws.GetTableName(1, name);
    const double top = t.parms[1]->ChannelToScale(1024, false, false);
    EXPECT_EQ(Str(name), "GeneralCompensationTransform_Gain1_Offset1ScaleTo" + std::to_string(SInt32(top)));
    EXPECT_EQ(t.parms[1]->GetCalibrationTable(), 1);
    EXPECT_EQ(t.ws.GetCalibrationParameters(1).biexponentialDecades, 4.5);
    t.sample->SetNewCustomDefaultTransform(t.parms[2]);
    EXPECT_EQ(t.ws.GetCalTableCount(), 1);
    EXPECT_EQ(t.parms[2]->GetCalibrationTable(), 1);
}

TEST(FSampleTransformTest, OnlyTablesOtherThanTheStandardOnesAreCustom)
{
    TransformSample t;
    EXPECT_FALSE(t.sample->HasCustomTransformation());
    SString standard(kInputTransformGain1Offset1);
    const SInt32 s = MakeTable(t.ws, 1024, 1000, 0, -10, 4.5f, Str(standard).c_str());
    t.parms[1]->SetCalibrationTable(s, 0, 4.5f);
    EXPECT_FALSE(t.sample->HasCustomTransformation());
    // A custom table on a measured parameter does not count.
    const SInt32 c = MakeTable(t.ws, 1024, 1000, 0, -10, 4.5f, "Mine Comp-FL2");
    t.parms[0]->SetCalibrationTable(c, 0, 4.5f);
    EXPECT_FALSE(t.sample->HasCustomTransformation());
    t.parms[2]->SetCalibrationTable(c, 0, 4.5f);
    EXPECT_TRUE(t.sample->HasCustomTransformation());
}

namespace {

struct ReferenceTable {
    double T = 0, W = 0, M = 0, A = 0;
    std::vector<std::pair<double, double>> points;   // x, scale
};

// The numbers after each key in document order; enough for the reference file.
std::vector<ReferenceTable> ReadReference(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<ReferenceTable> tables;
    auto number = [&](size_t at) { return std::strtod(text.c_str() + text.find(':', at) + 1, nullptr); };
    for (size_t at = text.find("\"T\":"); at != std::string::npos; at = text.find("\"T\":", at + 1)) {
        ReferenceTable t;
        t.T = number(at);
        t.W = number(text.find("\"W\":", at));
        t.M = number(text.find("\"M\":", at));
        t.A = number(text.find("\"A\":", at));
        const size_t end = text.find("\"T\":", at + 1);
        for (size_t x = text.find("\"x\":", at); x != std::string::npos && x < end; x = text.find("\"x\":", x + 1))
            t.points.emplace_back(number(x), number(text.find("\"scale\":", x)));
        tables.push_back(t);
    }
    return tables;
}

}  // namespace

// The logicle family with width W_l corresponds to a width basis of
// -10^(2 W_l) here (the width counts both sides of zero); the zero channel
// and the total decades then match. The tables here are sampled at whole
// channels and spaced over N + 1 steps, so they agree to a fraction of a
// thousandth of the scale (2 to 3 parts in 10,000 here), not to the last bits.
TEST(FSampleTransformTest, TablesFollowThePublishedCurveOfTheSameParameters)
{
    const std::string path = RealDataDir() + "/transforms/logicle_reference.json";
    if (!std::ifstream(path).good())
        QY_FAIL_OR_SKIP_MISSING("no reference values at " << path);
    const std::vector<ReferenceTable> tables = ReadReference(path);
    ASSERT_EQ(tables.size(), 6u);
    FWorkspace ws;
    SInt32 compared = 0;
    for (const ReferenceTable& r : tables) {
        // W = 0 lies outside what the width basis can say (it becomes 0.5).
        if (2 * r.W < 0.5 || 2 * r.W > 3)
            continue;
        const SInt32 N = 4096;
        const float w = float(-std::pow(10.0, 2 * r.W));
        const std::vector<double> v = Table(ws, MakeTable(ws, N, float(r.T), float(r.A), w, float(r.M), "ref"), N);
        double worst = 0;
        for (const auto& [x, scale] : r.points) {
            if (x < v.front() || x > v.back())
                continue;
            size_t i = 0;
            while (i + 1 < v.size() && v[i + 1] < x)
                ++i;
            const double channel = double(i) + (v[i + 1] != v[i] ? (x - v[i]) / (v[i + 1] - v[i]) : 0);
            worst = std::max(worst, std::fabs(channel / N - scale));
            ++compared;
        }
        RecordProperty("T" + std::to_string(SInt32(r.T)) + "_W" + std::to_string(r.W) + "_A" + std::to_string(r.A),
                       std::to_string(worst));
        std::printf("biexponential vs reference T=%g W=%g M=%g A=%g: largest difference %.5f of the scale\n", r.T,
                    r.W, r.M, r.A, worst);
        EXPECT_LT(worst, 0.001) << r.T << " " << r.W << " " << r.M << " " << r.A;
    }
    EXPECT_GT(compared, 40);
}
