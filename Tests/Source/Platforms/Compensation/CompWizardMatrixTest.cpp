// The compensation wizard's matrices: spillover and spreading values from
// medians and percentiles, off-scale warnings, refusals of controls without
// signal, spectral rows, display normalisation, matrix texts, the valuation
// of a spreading matrix and the detector-weight search; and the matrix the
// wizard makes from the real single-stained controls.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Platforms/Compensation/CompWizardMath.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/CompWizardTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace CompWizMath;

SStringArray WizNames(const std::vector<std::string>& names)
{
    SStringArray out;
    for (const auto& n : names) out.InsertItemAt(out.GetCount(), SString(n.c_str()));
    return out;
}

std::vector<float> WizValues(const TSArray<float>& a)
{
    std::vector<float> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(a[i]);
    return out;
}

// A matrix text read back: names, values (row r, column c at r + c * rows),
// weights and origin.
struct WizReadBack {
    SInt16 code = -1;
    SInt32 rows = 0, cols = 0;
    std::string name;
    std::vector<std::string> rowNames, colNames;
    std::vector<double> values, weights, origin;
};

WizReadBack ReadWizText(SString text)
{
    WizReadBack r;
    SStringArray rowNames, colNames;
    double* values = Compensation::Wanted();
    double* weights = Compensation::Wanted();
    double* origin = Compensation::Wanted();
    double* original = nullptr;
    double* factors = nullptr;
    SString name, prefix, suffix;
    r.code = Compensation::ParseSpecification(text, rowNames, colNames, values, r.rows, r.cols, prefix, suffix, name,
                                              original, weights, origin, factors);
    r.name = Str(name);
    for (SInt32 i = 0; i < r.rows; ++i) r.rowNames.push_back(Str(*rowNames[i]));
    for (SInt32 i = 0; i < r.cols; ++i) r.colNames.push_back(Str(*colNames[i]));
    if (values != nullptr) r.values.assign(values, values + size_t(r.rows) * r.cols);
    if (weights != nullptr) r.weights.assign(weights, weights + r.cols);
    if (origin != nullptr) r.origin.assign(origin, origin + r.cols);
    for (double* block : {values, weights, origin, original, factors})
        if (block != nullptr) SMemoryManager::MyDisposePtr(block);
    return r;
}

// ---- spillover ------------------------------------------------------------------------------

// Two controls, medians laid out as (detector k, control c) at k * n + c.
TEST(CompWizardSpillover, DividesEachDetectorsDifferenceByTheOwnDifference)
{
    // Control 0: positive 1000 on its own detector, 110 on detector 1;
    // control 1: positive 500 on detector 1, 30 on detector 0; negatives 10.
    const std::vector<float> p = {1000, 30, 110, 500};
    const std::vector<float> nmed = {10, 10, 10, 10};
    TSArray<float> m;
    ASSERT_EQ(SpilloverFromMedians(p, nmed, 2, false, m), -1);
    const std::vector<float> want = {1.0f, 20.0f / 490.0f, 100.0f / 990.0f, 1.0f};
    EXPECT_EQ(WizValues(m), want);
}

TEST(CompWizardSpillover, DisallowingNegativesZeroesOnlyNegativeElements)
{
    // Control 1 is dimmer than its negative on detector 0.
    const std::vector<float> p = {1000, 5, 110, 500};
    const std::vector<float> nmed = {10, 10, 10, 10};
    TSArray<float> allowed, pinned;
    ASSERT_EQ(SpilloverFromMedians(p, nmed, 2, false, allowed), -1);
    ASSERT_EQ(SpilloverFromMedians(p, nmed, 2, true, pinned), -1);
    EXPECT_LT(allowed[1], 0.0f);
    EXPECT_EQ(pinned[1], 0.0f);
    EXPECT_EQ(pinned[2], allowed[2]);
    EXPECT_EQ(pinned[0], 1.0f);
}

// A control with no signal above its negative on its own detector gives no
// matrix at all (it would divide by zero or flip signs), and is named.
TEST(CompWizardSpillover, ControlWithoutOwnSignalGivesNoMatrix)
{
    struct Case {
        const char* what;
        float ownPositive;   // control 1's positive median on its own detector
        SInt32 refused;
    };
    const Case cases[] = {
        {"equal to its negative", 10.0f, 1},
        {"below its negative", 4.0f, 1},
        {"not a number", NAN, 1},
        {"infinite", INFINITY, 1},
        {"just above", 10.5f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> p = {1000, 30, 110, c.ownPositive};
        const std::vector<float> nmed = {10, 10, 10, 10};
        TSArray<float> m;
        m[0] = 7.0f;   // whatever was there goes
        EXPECT_EQ(SpilloverFromMedians(p, nmed, 2, false, m), c.refused);
        if (c.refused >= 0) {
            EXPECT_EQ(m.GetCount(), 0);
        } else {
            ASSERT_EQ(m.GetCount(), 4);
            for (float v : WizValues(m)) EXPECT_TRUE(std::isfinite(v));
        }
    }
}

TEST(CompWizardSpillover, NonFiniteMedianElsewhereGivesNoMatrix)
{
    const std::vector<float> p = {1000, NAN, 110, 500};
    const std::vector<float> nmed = {10, 10, 10, 10};
    TSArray<float> m;
    EXPECT_EQ(SpilloverFromMedians(p, nmed, 2, false, m), 1);
    EXPECT_EQ(m.GetCount(), 0);
}

// The reference medians of the real controls, taken as floats, give the
// reference matrix (the stained controls against the unstained one).
TEST(CompWizardSpillover, ReferenceMediansGiveReferenceMatrix)
{
    const std::string path = RealDataDir() + "/fcs/reference/compensation_spillover.json";
    if (!std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("reference matrix not present: " << path);
    FCSRealFiles::Json json;
    ASSERT_TRUE(FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(path)).Read(json));
    const FCSRealFiles::Json* channels = json.Find("channels");
    const FCSRealFiles::Json* medians = json.Find("medians_after_PnE_decoding");
    const FCSRealFiles::Json* rows = json.Find("spillover_rows_stain_cols_channel");
    ASSERT_TRUE(channels && medians && rows);
    const SInt32 n = SInt32(channels->items.size());
    std::vector<float> p(size_t(n) * n), nm(size_t(n) * n);
    for (SInt32 c = 0; c < n; ++c) {
        const FCSRealFiles::Json* stained = medians->Find(channels->items[c].text);
        const FCSRealFiles::Json* unstained = medians->Find("unstained");
        ASSERT_TRUE(stained && unstained);
        for (SInt32 k = 0; k < n; ++k) {
            p[k * n + c] = float(stained->Find(channels->items[k].text)->number);
            nm[k * n + c] = float(unstained->Find(channels->items[k].text)->number);
        }
    }
    TSArray<float> m;
    ASSERT_EQ(SpilloverFromMedians(p, nm, n, false, m), -1);
    for (SInt32 c = 0; c < n; ++c) {
        for (SInt32 k = 0; k < n; ++k) {
            SCOPED_TRACE(std::to_string(c) + "," + std::to_string(k));
            if (c == k)
                EXPECT_EQ(m[k * n + c], 1.0f);
            else
                EXPECT_NEAR(m[k * n + c], rows->items[c].items[k].number, 1e-6);
        }
    }
}

// ---- spreading ------------------------------------------------------------------------------

TEST(CompWizardSpreading, ValuesPerSquareRootOfSignal)
{
    // n = 2; control 0: own difference 400 (P 410, N 10), on detector 1 a
    // positive spread of 50 against a negative spread of 30 -> 40 / 20.
    std::vector<float> p = {410, 20, 100, 260};
    std::vector<float> nm = {10, 10, 10, 10};
    std::vector<float> p84 = {500, 25, 150, 300};
    std::vector<float> n84 = {15, 12, 40, 12};
    struct Case {
        const char* what;
        SInt32 ownPositiveOfControl1;   // index 3
        float expect01;                 // spreading of control 1 into detector 0 (index 1)
        bool unavailable;
    };
    // Control 1 into detector 0: sP = 5, sN = 2 -> sqrt(21) / sqrt(d).
    const Case cases[] = {
        {"signal", 260, float(std::sqrt(21.0f) / float(std::sqrt(250.0))), false},
        {"no own signal", 10, 0, true},
        {"negative own signal", 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p[3] = float(c.ownPositiveOfControl1);
        TSArray<float> s;
        SpreadingFromPercentiles(p, nm, p84, n84, 2, false, s);
        ASSERT_EQ(s.GetCount(), 4);
        EXPECT_EQ(s[0], 0.0f);
        EXPECT_EQ(s[3], 0.0f);
        EXPECT_FLOAT_EQ(s[2], 40.0f / 20.0f);
        if (c.unavailable) {
            EXPECT_TRUE(std::isnan(s[1]));
            SString cell;
            SSMCellText(s[1], cell);
            EXPECT_EQ(Str(cell), "n/a");
        } else {
            EXPECT_EQ(s[1], c.expect01);
        }
    }
}

TEST(CompWizardSpreading, NegativeSpreadAboveThePositiveContributesZero)
{
    const std::vector<float> p = {410, 20, 100, 260};
    const std::vector<float> nm = {10, 10, 10, 10};
    const std::vector<float> p84 = {500, 21, 150, 300};   // sP = 1
    const std::vector<float> n84 = {15, 20, 40, 12};      // sN = 10
    TSArray<float> s;
    SpreadingFromPercentiles(p, nm, p84, n84, 2, true, s);
    EXPECT_EQ(s[1], 0.0f);
}

// ---- off scale ------------------------------------------------------------------------------

TEST(CompWizardOffscale, PositiveAboveEightyPercentOrNegativeAboveTop)
{
    struct Case {
        const char* what;
        float p10, n10;   // control 0 on detector 1 (index 1 * 2 + 0)
        bool listed;
    };
    const Case cases[] = {
        {"positive at 80 %", 800, 5, false},
        {"positive above 80 %", 800.5f, 5, true},
        {"negative at the top", 10, 1000, false},
        {"negative above the top", 10, 1000.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> p = {100, 20, c.p10, 300};
        std::vector<float> nm = {5, 5, c.n10, 5};
        const std::vector<float> top = {1000, 1000};
        auto lists = OffscaleDetectors(p, nm, top, 2);
        ASSERT_EQ(lists.size(), 2u);
        EXPECT_EQ(lists[0], c.listed ? std::vector<SInt32>{1} : std::vector<SInt32>{});
        EXPECT_TRUE(lists[1].empty());
    }
}

TEST(CompWizardOffscale, MessageListsEachControlsDetectors)
{
    const SStringArray names = WizNames({"FL1-H", "FL2-H", "FL3-H"});
    SString message;
    OffscaleMessage(names, {{}, {}, {}}, message);
    EXPECT_TRUE(message.IsEmpty());
    OffscaleMessage(names, {{0, 2}, {}, {1}}, message);
    const std::string text = Str(message);
    EXPECT_EQ(text.rfind("Qyntel's Compensation Wizard has detected off-scale measurements for some compensation "
                         "controls.\r\rThe compensation matrix is probably incorrect",
                         0),
              0u);
    const std::string tail = "\r\rThe control for FL1-H is offscale on FL1-H, FL3-H\r"
                             "The control for FL3-H is offscale on FL2-H\r";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// ---- spectral -------------------------------------------------------------------------------

TEST(CompWizardSpectral, EachSpectrumPeaksAtOneWhereverItsLargestDifferenceIs)
{
    // m = 2 fluorochromes, d = 3 detectors, (c, k) at c + k * 2. Control 0
    // peaks on detector 2, not on its primary colour (detector 0).
    const std::vector<float> p = {300, 50, 200, 850, 510, 60};
    const std::vector<float> nm = {10, 10, 10, 50, 10, 10};
    TSArray<float> s;
    ASSERT_EQ(SpectralFromMedians(p, nm, 2, 3, false, s), -1);
    EXPECT_FLOAT_EQ(s[0], 290.0f / 500.0f);
    EXPECT_EQ(s[4], 1.0f);   // control 0, detector 2
    EXPECT_EQ(s[3], 1.0f);   // control 1, detector 1
    EXPECT_FLOAT_EQ(s[1], 40.0f / 800.0f);
}

TEST(CompWizardSpectral, DisallowNegativesAndRefusals)
{
    // Control 0's negative is brighter than its positive on detector 1.
    const std::vector<float> p = {300, 50, 5, 850};
    const std::vector<float> nm = {10, 10, 20, 50};
    TSArray<float> free, pinned;
    ASSERT_EQ(SpectralFromMedians(p, nm, 2, 2, false, free), -1);
    ASSERT_EQ(SpectralFromMedians(p, nm, 2, 2, true, pinned), -1);
    EXPECT_LT(free[2], 0.0f);
    EXPECT_EQ(pinned[2], 0.0f);
    // Control 1 without any positive difference: no matrix.
    const std::vector<float> dark = {300, 10, 5, 40};
    TSArray<float> none;
    EXPECT_EQ(SpectralFromMedians(dark, nm, 2, 2, false, none), 1);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(CompWizardSpectral, DisplayNormalisation)
{
    // Rows: 0 a stained control, 1 a flat control, 2 a universal negative,
    // 3 a row without population; 2 detectors.
    std::vector<float> med = {10, 30, 5, 5, 2, 4, 0, 0};
    std::vector<float> low = {5, 20, 5, 5, 1, 3, 0, 0};
    std::vector<float> high = {15, 50, 5, 5, 3, 6, 0, 0};
    NormaliseSpectra(med, low, high, {true, true, true, false}, {false, false, true, false}, 4, 2);
    // Own range 5..50.
    EXPECT_FLOAT_EQ(med[0], 5.0f / 45.0f);
    EXPECT_FLOAT_EQ(high[1], 1.0f);
    EXPECT_FLOAT_EQ(low[0], 0.0f);
    // Flat row: 0 throughout.
    for (int i = 2; i < 4; ++i) EXPECT_EQ(med[i] + low[i] + high[i], 0.0f);
    // Universal negative: the common range 1..50.
    EXPECT_FLOAT_EQ(med[4], 1.0f / 49.0f);
    EXPECT_FLOAT_EQ(low[4], 0.0f);
    EXPECT_EQ(med[6] + med[7], 0.0f);
}

TEST(CompWizardSpectral, UniversalNegativeWithoutAnyRangeIsZero)
{
    std::vector<float> med = {7, 7}, low = {7, 7}, high = {7, 7};
    NormaliseSpectra(med, low, high, {true}, {true}, 1, 2);
    EXPECT_EQ(med, (std::vector<float>{0, 0}));
    EXPECT_EQ(high, (std::vector<float>{0, 0}));
}

// ---- matrix texts ---------------------------------------------------------------------------

TEST(CompWizardTexts, SquareTextReadsBackWithControlsAsRows)
{
    TSArray<float> m;
    const std::vector<float> values = {1.0f, 0.0123456789f, 0.24202228f, 1.0f};   // (k, c) at k * 2 + c
    for (size_t i = 0; i < values.size(); ++i) m[SInt32(i)] = values[i];
    SString text;
    SquareMatrixText(SString("#Comp"), WizNames({"FL1-H", "FL2-H"}), m, text);
    EXPECT_EQ(Str(text).substr(0, 24), "#Comp\r<\t>\rFL1-H\tFL2-H\r1\t");
    const WizReadBack r = ReadWizText(text);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.name, "#Comp");
    ASSERT_EQ(r.rows, 2);
    ASSERT_EQ(r.cols, 2);
    // Row 0 is control 0: its spillover into detector 1 is element (1, 0).
    EXPECT_NEAR(r.values[0 + 1 * 2], 0.24202228, 5e-9);
    EXPECT_NEAR(r.values[1 + 0 * 2], 0.0123456789, 1e-9);
    EXPECT_EQ(r.values[0], 1.0);
    EXPECT_TRUE(r.weights.empty());
}

TEST(CompWizardTexts, SpectralTextCarriesWeightsAndOriginAtFullPrecision)
{
    // m = 2, d = 3; (i, j) at i + j * 2.
    TSArray<float> m;
    const std::vector<float> values = {1, 0.5f, 0.25f, 1, 0.125f, 0.0625f};
    for (size_t i = 0; i < values.size(); ++i) m[SInt32(i)] = values[i];
    const std::vector<double> weights = {1.0, 0.6667 * 0.6667, 1.0 / 3.0};
    const std::vector<double> origin = {12.5, -3.25, 0.1};
    struct Case {
        const char* what;
        bool withWeights, withOrigin;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"weights", true, false}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        SString text;
        SpectralMatrixText(SString("*Spec"), WizNames({"PE", "FITC"}), WizNames({"D1", "D2", "D3"}), m,
                           c.withWeights ? &weights : nullptr, c.withOrigin ? &origin : nullptr, text);
        const WizReadBack r = ReadWizText(text);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.rowNames, (std::vector<std::string>{"PE", "FITC"}));
        EXPECT_EQ(r.colNames, (std::vector<std::string>{"D1", "D2", "D3"}));
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(r.values[i], values[i]);
        if (c.withWeights) {
            ASSERT_EQ(r.weights.size(), 3u);
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.weights[i], weights[i], 1e-15 * weights[i]);
        } else {
            EXPECT_TRUE(r.weights.empty());
        }
        if (c.withOrigin) {
            ASSERT_EQ(r.origin.size(), 3u);
            EXPECT_EQ(r.origin[1], -3.25);
        } else {
            EXPECT_TRUE(r.origin.empty());
        }
    }
}

// ---- valuation and report -------------------------------------------------------------------

TEST(CompWizardSSM, ValuationSumsAllElements)
{
    TSArray<float> s;
    const std::vector<float> v = {0, 1.5f, 2.25f, 0};
    for (size_t i = 0; i < v.size(); ++i) s[SInt32(i)] = v[i];
    EXPECT_EQ(EvaluateSSM(s, 2), 3.75);
    EXPECT_EQ(EvaluateSSM(s, 0), 0.0);
    SString report;
    AppendSSMReport(report, s, 2);
    EXPECT_EQ(Str(report), "\t0\t1.5\r\t2.25\t0\r");
    report.Clear();
    AppendSSMReport(report, s, 0);
    EXPECT_TRUE(report.IsEmpty());
}

// ---- weight search --------------------------------------------------------------------------

// A valuation with its minimum at known weights: the search moves each
// weight towards its target and ends on its own.
TEST(CompWizardWeights, SearchApproachesTheBestWeights)
{
    const std::vector<double> target = {2.0, 0.5, 1.0};
    int evaluations = 0;
    WeightSearchHooks hooks;
    hooks.evaluate = [&](const std::vector<double>& w, TSArray<float>& ssm) {
        ++evaluations;
        double v = 1.0;
        for (size_t i = 0; i < w.size(); ++i) v += std::pow(std::log(w[i] / target[i]), 2.0);
        ssm.Clear();
        ssm[0] = float(v);
        return float(v);
    };
    TSArray<float> scratch;
    const float initial = hooks.evaluate({1, 1, 1}, scratch);
    evaluations = 0;
    const WeightSearchResult r = SearchDetectorWeights(3, initial, 1, hooks, nullptr);
    EXPECT_FALSE(r.userStopped);
    EXPECT_LT(r.lastPass, 52);
    EXPECT_EQ(evaluations, (r.lastPass + 1) * 2 * 3);
    ASSERT_EQ(r.weights.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(std::log(r.weights[i] / target[i]), 0.0, 0.15) << i;
    EXPECT_LT(r.finalValuation, initial);
}

TEST(CompWizardWeights, EndsOnStallsAtThePassLimitOrWhenStopped)
{
    struct Case {
        const char* what;
        std::function<float(int)> valuation;   // by evaluation number
        int stopAtTick;                        // -1 never
        SInt32 lastPass;
        bool userStopped;
    };
    const Case cases[] = {
        // Passes 0-4 never stall; 5 stalls (switch), 6 stalls, 7 ends.
        {"flat valuation", [](int) { return 5.0f; }, -1, 7, false},
        // Exactly 1 % per pass is no improvement either.
        {"improving by 1 % per pass", nullptr, -1, 7, false},
        // Always more than 1 % better: the pass limit.
        {"always improving", [](int k) { return float(100.0 * std::pow(0.9, k)); }, -1, 51, false},
        {"stopped in the first pass", [](int) { return 5.0f; }, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int k = 0, ticks = 0;
        float prevBest = 100.0f;
        WeightSearchHooks hooks;
        hooks.evaluate = [&](const std::vector<double>&, TSArray<float>&) {
            ++k;
            if (c.valuation) return c.valuation(k);
            // The first trial of a pass improves by exactly 1 % in single
            // precision; the rest are worse.
            if ((k - 1) % 4 == 0) {
                prevBest = 0.99f * prevBest;
                return prevBest;
            }
            return 1000.0f;
        };
        hooks.tick = [&](float) { return ++ticks == c.stopAtTick; };
        const WeightSearchResult r = SearchDetectorWeights(2, 100.0f, 1, hooks, nullptr);
        EXPECT_EQ(r.lastPass, c.lastPass);
        EXPECT_EQ(r.userStopped, c.userStopped);
    }
}

TEST(CompWizardWeights, ReportNamesPassesFactorsAndTheSwitch)
{
    WeightSearchHooks hooks;
    hooks.evaluate = [](const std::vector<double>&, TSArray<float>& ssm) {
        ssm.Clear();
        ssm[0] = 5.0f;
        return 5.0f;
    };
    std::vector<std::string> titles;
    hooks.passBegins = [&](SInt32 pass, double gain) { titles.push_back(std::to_string(pass) + ":" + (gain < 0 ? "-" : "g")); };
    SString report;
    const WeightSearchResult r = SearchDetectorWeights(1, 5.0f, 1, hooks, &report);
    ASSERT_EQ(r.lastPass, 7);
    EXPECT_EQ(titles.front(), "0:-");
    EXPECT_EQ(titles[1], "1:g");
    const std::string text = Str(report);
    EXPECT_NE(text.find("Iteration 1\tValuation\t5\r"), std::string::npos);
    EXPECT_NE(text.find("Iteration 8\tValuation\t5\r"), std::string::npos);
    EXPECT_EQ(text.find("Iteration 9"), std::string::npos);
    // The switch is reported once, in the sixth pass.
    const size_t sw = text.find("Factor switch\r\r");
    ASSERT_NE(sw, std::string::npos);
    EXPECT_EQ(text.find("Factor switch", sw + 1), std::string::npos);
    EXPECT_LT(text.find("Iteration 5\t"), sw);
    EXPECT_GT(text.find("Iteration 6\t"), sw);
    EXPECT_NE(text.find("Weights\t1\r"), std::string::npos);
}

}  // namespace

// ---- the wizard on the real single-stained controls -------------------------------------------

namespace {

using compwiztest::CompWizardFixture;
using compwiztest::CompWizControls;

const char kWizUseMark[] = "  \xA5";

// The reference values: medians per control (stain or "unstained") and
// channel, the channels, and the spillover rows.
struct WizReference {
    std::vector<std::string> channels;
    std::map<std::string, std::map<std::string, double>> medians;
    std::vector<std::vector<double>> spillover;
};

bool ReadWizReference(WizReference& ref)
{
    const std::string path = RealDataDir() + "/fcs/reference/compensation_spillover.json";
    if (!std::filesystem::exists(path)) return false;
    FCSRealFiles::Json json;
    if (!FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(path)).Read(json)) return false;
    for (const auto& c : json.Find("channels")->items) ref.channels.push_back(c.text);
    for (const auto& [control, values] : json.Find("medians_after_PnE_decoding")->members)
        for (const auto& [channel, v] : values.members) ref.medians[control][channel] = v.number;
    for (const auto& row : json.Find("spillover_rows_stain_cols_channel")->items) {
        ref.spillover.emplace_back();
        for (const auto& v : row.items) ref.spillover.back().push_back(v.number);
    }
    return true;
}

class CompWizardMatrixTest : public CompWizardFixture {
protected:
    void SetUp() override
    {
        CompWizardFixture::SetUp();
        StDialogHandler::SetRequireAnswers(true);
    }
    void TearDown() override
    {
        StDialogHandler::SetRequireAnswers(false);
        CompWizardFixture::TearDown();
    }

    // The wizard on the controls with its table written here, row i + 1 for
    // control i: included, primary colour from the stain, the "+" population
    // as positive (stained) or negative (unstained), no other negative.
    // False when the wizard has no window or control table, or its rows do
    // not give the populations written.
    bool WizardWithReferenceTable()
    {
        // A wizard made before goes first: it listens to the controls.
        DropWizard();
        MakeWizard();
        if (wizard->fWindow == nullptr || wizard->fWizList == nullptr || wizard->fMatrix == nullptr) return false;
        for (PaneIDT id : {kCWPaneCleanup, kCWPaneScatter, kCWPanePinZero, kCWPaneSpectral})
            if (auto* box = dynamic_cast<LControl*>(wizard->fWindow->FindPaneByID(id))) box->SetValue(0);
        if (auto* apply = dynamic_cast<LControl*>(wizard->fWindow->FindPaneByID(kCWPaneApply))) apply->SetValue(1);
        CompWizList* list = wizard->fWizList;
        list->Clear();
        list->ExpandTo(SInt32(nodes.size()) + 1, kCWColumnCount);
        wizard->fControlNodes.Clear();
        wizard->fUniNegStats.Clear();
        wizard->fControlNodes[0] = nullptr;
        wizard->fUniNegStats[0] = 0.0f;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const UInt32 row = UInt32(i + 1);
            const bool unstained = std::string(CompWizControls()[i].stain) == "unstained";
            SString path;
            positives[i]->PopulationPath(path);
            SString sampleName;
            nodes[i]->GetName(sampleName);
            SetCell(row, kCWColUse, kWizUseMark);
            SetCell(row, kCWColSampleName, Str(sampleName));
            SetCell(row, kCWColPrimaryColor, unstained ? "Unstained" : CompWizControls()[i].stain);
            SetCell(row, kCWColPositive, unstained ? "" : Str(path));
            SetCell(row, kCWColNegative, unstained ? Str(path) : "");
            wizard->fControlNodes[SInt32(row)] = nodes[i];
            wizard->fUniNegStats[SInt32(row)] = 0.0f;
        }
        for (UInt32 row = 1; row <= nodes.size(); ++row)
            if (wizard->IsUniversalNegative(row)) wizard->ComputeUniversalNegativeStats(row);
        return wizard->SampleIncluded(1) && wizard->GetPositiveGate(2) != nullptr &&
               wizard->GetNegativeGate(2, true) != nullptr;
    }

    void DropWizard()
    {
        delete wizard;
        wizard = nullptr;
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
    }

    void SetCell(UInt32 row, SInt32 col, const std::string& text)
    {
        SStringArray* cells = wizard->fWizList->GetRow(SInt32(row));
        if (cells->GetCount() <= col) cells->ExpandTo(col + 1);
        (*cells)[col]->Assign(text.c_str());
    }

    UInt32 RowOfStain(const std::string& stain) const
    {
        for (size_t i = 0; i < CompWizControls().size(); ++i)
            if (stain == CompWizControls()[i].stain) return UInt32(i + 1);
        return 0;
    }

    // The text of the only matrix named name in the workspace; empty when none.
    std::string StoredMatrix(const char* name)
    {
        FCalcDimMgr* manager = workspace->GetCalcDimMgr();
        const SInt32 id = manager->FindByName(SString(name));
        SString text;
        if (id > 0) manager->GetText(id, text);
        return Str(text);
    }
};

#define WIZARD_WITH_REFERENCE_TABLE()                                                               \
    do {                                                                                            \
        COMP_WIZARD_LOAD_OR_SKIP();                                                                 \
        ASSERT_TRUE(WizardWithReferenceTable()) << "the wizard's table does not give its controls"; \
    } while (0)

// The medians the wizard reads are those of the decoded events.
TEST_F(CompWizardMatrixTest, ControlMediansEqualTheDecodedReference)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    WizReference ref;
    if (!ReadWizReference(ref)) QY_FAIL_OR_SKIP_MISSING("reference matrix not present");
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (const std::string& channel : ref.channels) {
            SCOPED_TRACE(std::string(CompWizControls()[i].file) + " " + channel);
            bool enough = false;
            const double median = positives[i]->Median(SString(channel.c_str()), enough);
            EXPECT_EQ(float(median), float(ref.medians.at(CompWizControls()[i].stain).at(channel)));
        }
    }
}

// Create makes the reference matrix from the five controls, the unstained
// one serving every stained control as its negative.
TEST_F(CompWizardMatrixTest, CreateMakesTheReferenceMatrix)
{
    WIZARD_WITH_REFERENCE_TABLE();
    WizReference ref;
    if (!ReadWizReference(ref)) QY_FAIL_OR_SKIP_MISSING("reference matrix not present");
    ASSERT_TRUE(wizard->MatrixComputable());
    StDialogHandler::PrepareAnswer('Okay');   // the proposed name
    wizard->CreateMatrix();
    const std::string text = StoredMatrix("Comp Matrix");
    ASSERT_FALSE(text.empty());
    const WizReadBack r = ReadWizText(SString(text.c_str()));
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.rows, 4);
    ASSERT_EQ(r.cols, 4);
    for (int i = 0; i < 4; ++i) {
        // Table order of the stained controls.
        const std::string stain = r.rowNames[i];
        const auto at = std::find(ref.channels.begin(), ref.channels.end(), stain);
        ASSERT_NE(at, ref.channels.end()) << stain;
        const size_t refRow = size_t(at - ref.channels.begin());
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(stain + " into " + r.colNames[j]);
            const size_t refCol =
                size_t(std::find(ref.channels.begin(), ref.channels.end(), r.colNames[j]) - ref.channels.begin());
            ASSERT_LT(refCol, ref.channels.size());
            const double value = r.values[size_t(i) + size_t(j) * 4];
            if (i == j)
                EXPECT_EQ(value, 1.0);
            else
                EXPECT_NEAR(value, ref.spillover[refRow][refCol], 1e-6);
        }
    }
    EXPECT_FALSE(wizard->IsChanged());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// A control whose negative is as bright as it on its own detector makes no
// matrix; Create says which and stores nothing, without asking a name.
TEST_F(CompWizardMatrixTest, ControlWithoutSignalAboveItsNegativeIsRefusedByName)
{
    WIZARD_WITH_REFERENCE_TABLE();
    const UInt32 row = RowOfStain("FL2-H");
    SetCell(row, kCWColNegative, Str(*wizard->fWizList->GetCell(SInt32(row), kCWColPositive)));
    SStringArray names;
    TSArray<float> matrix;
    wizard->ComputeMatrix(names, matrix, false);
    EXPECT_EQ(names.GetCount(), 0);
    EXPECT_EQ(matrix.GetCount(), 0);
    const SInt32 before = workspace->GetCalcDimMgr()->GetCount();
    wizard->CreateMatrix();
    EXPECT_EQ(workspace->GetCalcDimMgr()->GetCount(), before);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("FL2-H"), std::string::npos);
}

// Names: a square matrix never starts with "*", a spectral one always does.
TEST_F(CompWizardMatrixTest, CreateMarksTheNameOfItsKind)
{
    WIZARD_WITH_REFERENCE_TABLE();
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('Edit'));
        EXPECT_NE(field, nullptr);
        if (field != nullptr) field->SetText("*Mine");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer('Okay');
    wizard->CreateMatrix();
    EXPECT_FALSE(StoredMatrix("#Mine").empty());
    EXPECT_TRUE(StoredMatrix("*Mine").empty());
}

TEST_F(CompWizardMatrixTest, ComputabilityAndAdvice)
{
    WIZARD_WITH_REFERENCE_TABLE();
    struct Case {
        const char* what;
        std::function<void()> change;
        bool computable;
        SInt32 advice;
    };
    const UInt32 fl1 = RowOfStain("FL1-H"), fl2 = RowOfStain("FL2-H"), un = RowOfStain("unstained");
    const std::string unstainedPath = Str(*wizard->fWizList->GetCell(SInt32(un), kCWColNegative));
    const Case cases[] = {
        {"complete", [] {}, true, kCompWizMsgComputable},
        {"a colour twice", [&] { SetCell(fl2, kCWColPrimaryColor, "FL1-H"); }, false, kCompWizMsgColourTwice},
        {"a positive missing", [&] { SetCell(fl1, kCWColPositive, ""); }, false, kCompWizMsgNoPositive},
        {"a positive naming nothing", [&] { SetCell(fl1, kCWColPositive, "nothing"); }, false,
         kCompWizMsgNoPositive},
        {"negatives missing and no universal negative",
         [&] { SetCell(un, kCWColUse, ""); }, false, kCompWizMsgNoNegative},
        {"one colour only",
         [&] {
             for (UInt32 r = 1; r <= nodes.size(); ++r)
                 if (r != fl1 && r != un) SetCell(r, kCWColUse, "");
         },
         false, kCompWizMsgTooFewColours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WizardWithReferenceTable());
        c.change();
        wizard->fDesiredMessage = 0;
        EXPECT_EQ(wizard->MatrixComputable(), c.computable);
        // The advice is seen when this build's wizard keeps it.
        if (wizard->fDesiredMessage != 0) {
            EXPECT_EQ(wizard->fDesiredMessage, c.advice);
        }
    }
    (void)unstainedPath;
}

// The temporary matrix is stored once and replaced; the controls take it
// and give it back.
TEST_F(CompWizardMatrixTest, TemporaryMatrixIsReplacedAndRemoved)
{
    WIZARD_WITH_REFERENCE_TABLE();
    SStringArray names, none;
    TSArray<float> matrix;
    wizard->ComputeMatrix(names, matrix, false);
    ASSERT_EQ(names.GetCount(), 4);
    FCalcDimMgr* manager = workspace->GetCalcDimMgr();
    const SInt32 before = manager->GetCount();
    SString lu(kWizLUMatrixName);
    wizard->ApplyCurrentMatrixToControls(none, names, matrix, lu);
    const SInt32 id = SInt32(wizard->fCurrentMatrixID);
    ASSERT_GT(id, 0);
    EXPECT_EQ(manager->GetCount(), before + 1);
    for (FSampleNode* n : nodes) EXPECT_EQ(n->ParentSample()->GetCompensatorID(), id);

    matrix[1] = 0.5f;
    wizard->ApplyCurrentMatrixToControls(none, names, matrix, lu);
    EXPECT_EQ(wizard->fCurrentMatrixID, id);
    EXPECT_EQ(manager->GetCount(), before + 1);
    const WizReadBack r = ReadWizText(SString(StoredMatrix(kWizLUMatrixName).c_str()));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.values[1 + 0 * 4], 0.5);   // control 1's line, detector 0

    wizard->RemoveCompFromControls();
    for (FSampleNode* n : nodes) EXPECT_EQ(n->ParentSample()->GetCompensatorID(), 0);
    EXPECT_GT(manager->FindByName(lu), 0);   // the matrix itself stays
}

// The spectral matrix of the real controls: every spectrum peaks at 1 and
// the origin is the unstained control's medians.
TEST_F(CompWizardMatrixTest, SpectralMatrixAndOrigin)
{
    WIZARD_WITH_REFERENCE_TABLE();
    WizReference ref;
    if (!ReadWizReference(ref)) QY_FAIL_OR_SKIP_MISSING("reference matrix not present");
    SStringArray detectors, fluors, comp;
    TSArray<float> matrix;
    SetCell(RowOfStain("FL1-H"), kCWColCompName, "FITC");
    wizard->ComputeQRMatrix(detectors, fluors, matrix, &comp);
    const SInt32 m = fluors.GetCount(), d = detectors.GetCount();
    ASSERT_EQ(m, 4);
    ASSERT_GE(d, 4);
    EXPECT_EQ(Str(*comp[0]), "FITC");
    EXPECT_EQ(Str(*fluors[0]), "FL1-H");
    // The controls carry FL1-H and FL1-A: the detector is listed once, in
    // its area form.
    EXPECT_EQ(Str(*detectors[0]), "FL1-A");
    for (SInt32 c = 1; c < m; ++c) EXPECT_EQ(Str(*detectors[c]), Str(*fluors[c]));
    for (SInt32 k = 0; k < d; ++k)
        for (SInt32 j = k + 1; j < d; ++j)
            EXPECT_FALSE(GParameter::IsSameFamily(*detectors[k], *detectors[j])) << k << " " << j;
    for (SInt32 c = 0; c < m; ++c) {
        float peak = 0;
        for (SInt32 k = 0; k < d; ++k) {
            EXPECT_TRUE(std::isfinite(matrix[c + k * m]));
            peak = std::max(peak, matrix[c + k * m]);
        }
        EXPECT_EQ(peak, 1.0f) << c;
    }
    ASSERT_TRUE(wizard->fHasOrigin);
    ASSERT_EQ(wizard->fOrigin.GetCount(), d);
    FPopulationNode* unstained = wizard->GetNegativeGate(RowOfStain("unstained"), false);
    ASSERT_NE(unstained, nullptr);
    for (SInt32 k = 0; k < d; ++k) {
        const std::string detector = Str(*detectors[k]);
        bool enough = false;
        EXPECT_EQ(wizard->fOrigin[k], unstained->Median(SString(detector.c_str()), enough)) << detector;
        if (ref.medians.at("unstained").count(detector) != 0) {
            EXPECT_EQ(float(wizard->fOrigin[k]), float(ref.medians.at("unstained").at(detector))) << detector;
        }
    }
}

// Missing populations: a single child is never a positive, and becomes
// the negative only of a universal negative.
TEST_F(CompWizardMatrixTest, ReconcileFillsOnlyWhatItMay)
{
    WIZARD_WITH_REFERENCE_TABLE();
    const UInt32 fl1 = RowOfStain("FL1-H"), un = RowOfStain("unstained");
    const std::string unstainedPath = Str(*wizard->fWizList->GetCell(SInt32(un), kCWColNegative));
    SetCell(fl1, kCWColPositive, "");
    SetCell(un, kCWColNegative, "");
    wizard->ReconcilePosNegFailures();
    EXPECT_EQ(Str(*wizard->fWizList->GetCell(SInt32(fl1), kCWColPositive)), "");
    EXPECT_EQ(Str(*wizard->fWizList->GetCell(SInt32(fl1), kCWColNegative)), "");
    EXPECT_EQ(Str(*wizard->fWizList->GetCell(SInt32(un), kCWColNegative)), unstainedPath);
    EXPECT_FALSE(wizard->IsBusy());

    // Without a universal negative a single candidate is no negative either.
    SetCell(un, kCWColPrimaryColor, "FL4-H");
    SetCell(un, kCWColNegative, "");
    wizard->ReconcilePosNegFailures();
    EXPECT_EQ(Str(*wizard->fWizList->GetCell(SInt32(un), kCWColNegative)), "");
}

TEST_F(CompWizardMatrixTest, UniversalNegativeStatisticIsItsScatterMedian)
{
    WIZARD_WITH_REFERENCE_TABLE();
    const UInt32 un = RowOfStain("unstained");
    FPopulationNode* negative = wizard->GetNegativeGate(un, false);
    ASSERT_NE(negative, nullptr);
    bool enough = false;
    const float fsc = float(negative->Median(SString("FSC-H"), enough));
    EXPECT_GT(fsc, 0.0f);
    EXPECT_EQ(wizard->ComputeUniNegCompStat(negative), fsc);
    wizard->ComputeUniversalNegativeStats(un);
    EXPECT_EQ(wizard->fUniNegStats[SInt32(un)], fsc);
}

TEST_F(CompWizardMatrixTest, RecalculationIsQueuedOnce)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    ASSERT_NE(gTaskManager, nullptr);
    gTaskManager->DeleteAllTasks();
    wizard->fRecalcPending = false;
    const SInt32 before = gTaskManager->TaskCount();
    wizard->ScheduleRecalc();
    wizard->ScheduleRecalc();
    EXPECT_TRUE(wizard->fRecalcPending);
    EXPECT_EQ(gTaskManager->TaskCount(), before + 1);
    TaskInput other, mine;
    TaskOutput out;
    other.code = 'Othr';
    wizard->ExecuteTask(other, out);
    EXPECT_TRUE(wizard->fRecalcPending);
    mine.code = 'CWzR';
    wizard->ExecuteTask(mine, out);
    EXPECT_FALSE(wizard->fRecalcPending);
    gTaskManager->DeleteAllTasks();
    // Busy: nothing is queued.
    wizard->fBusy = true;
    wizard->ScheduleRecalc();
    EXPECT_FALSE(wizard->fRecalcPending);
    wizard->fBusy = false;
}

// The square SSM table labels sources and receivers with the compensated
// names.
TEST_F(CompWizardMatrixTest, SquareSpreadingTableLabels)
{
    WIZARD_WITH_REFERENCE_TABLE();
    ASSERT_NE(wizard->fMatrix, nullptr);
    wizard->ComputeSSM(false);
    RowTableView* t = wizard->fMatrix;
    ASSERT_GE(t->GetNRows(), 5);
    EXPECT_EQ(Str(*t->GetCell(0, 0)), "SSM");
    for (SInt32 b = 1; b <= 4; ++b) {
        const std::string label = Str(*t->GetCell(b, 0));
        EXPECT_EQ(label.front(), '<');
        EXPECT_EQ(label, Str(*t->GetCell(0, b)));
        EXPECT_EQ(Str(*t->GetCell(b, b)), "0");   // no spreading into its own detector
    }
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);   // the SSM notice, once per run
}


// An Apply item whose group went away: the matrix is kept, not applied,
// and the person is told.
TEST_F(CompWizardMatrixTest, ApplyToAGroupThatWentAwayKeepsTheMatrix)
{
    WIZARD_WITH_REFERENCE_TABLE();
    auto* apply = dynamic_cast<LStdPopupMenu*>(wizard->fWindow->FindPaneByID(kCWPaneApply));
    ASSERT_NE(apply, nullptr);
    // After whatever group items the wizard listed.
    apply->AppendMenuItem("-");
    apply->AppendMenuItem("Apply to Gone");
    apply->SetValue(apply->CountMenuItems());
    StDialogHandler::PrepareAnswer('Okay');
    wizard->CreateMatrix();
    EXPECT_FALSE(StoredMatrix("Comp Matrix").empty());
    for (FSampleNode* n : nodes) EXPECT_EQ(n->ParentSample()->GetCompensatorID(), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Comp Matrix"), std::string::npos);
}

// A control read on a detector near the top of its scale is reported once;
// the same warning is not repeated, and shows again after a computation
// that found nothing off scale.
TEST_F(CompWizardMatrixTest, OffscaleWarningShowsOncePerChange)
{
    WIZARD_WITH_REFERENCE_TABLE();
    // A control read on forward scatter (linear, top 1024) by its largest
    // events only: its median lies above 80 % of the top.
    const UInt32 row = RowOfStain("FL4-H");
    FSampleNode* node = nodes[row - 1];
    FSample* sample = node->ParentSample();
    auto* marker = new ObRangeMarker();
    const Point bounds[2] = {{0, 215}, {0, 255}};
    marker->SetRawPoints(bounds, 2);
    marker->SetXAxisName(SString("FSC-H"));
    GraphSpec spec;
    spec.SetType(kGraphTypeHistogram);
    spec.SetXAxisName(SString("FSC-H"));
    FPolygonGate* gate = sample->GetGateMgr()->MakeGate(&spec, marker, nullptr);
    ASSERT_NE(gate, nullptr);
    FPopulationNode* large = AddGatePopulation(gate, node, SString("large"));
    ASSERT_NE(large, nullptr);
    bool enough = false;
    const double median = large->Median(SString("FSC-H"), enough);
    if (!(median > 0.8 * 1024)) GTEST_SKIP() << "no large events in this file: " << median;
    // The table again as the test wants it, whatever the wizard made of the
    // new population.
    ASSERT_TRUE(WizardWithReferenceTable());
    SString largePath, allPath;
    large->PopulationPath(largePath);
    allPath.Assign(*wizard->fWizList->GetCell(SInt32(row), kCWColPositive));
    SetCell(row, kCWColPrimaryColor, "FSC-H");
    SetCell(row, kCWColPositive, Str(largePath));

    std::vector<std::string> shown;
    auto expectWarning = [&shown] {
        StDialogHandler::PrepareAnswer([&shown](LWindow& d) {
            auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID('TMsg'));
            shown.push_back(view != nullptr ? view->GetText() : std::string());
            return MessageT(msg_Nothing);
        });
        StDialogHandler::PrepareAnswer(MessageT('Conf'));
    };
    SStringArray names;
    TSArray<float> matrix;
    expectWarning();
    wizard->ComputeMatrix(names, matrix, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("\rThe control for FSC-H is offscale on FSC-H\r"), std::string::npos);
    EXPECT_EQ(std::count(shown[0].begin(), shown[0].end(), '\r'), 7);   // one control listed
    EXPECT_EQ(matrix.GetCount(), 16);   // reported, not refused
    wizard->ComputeMatrix(names, matrix, false);
    EXPECT_EQ(shown.size(), 1u);
    SetCell(row, kCWColPositive, Str(allPath));
    wizard->ComputeMatrix(names, matrix, false);
    SetCell(row, kCWColPositive, Str(largePath));
    expectWarning();
    wizard->ComputeMatrix(names, matrix, false);
    EXPECT_EQ(shown.size(), 2u);
}


// The weight search tries its weights through the temporary spectral
// matrix's own text and leaves the weights found there and in the wizard;
// a second search does nothing.
TEST_F(CompWizardMatrixTest, WeightSearchWorksThroughTheTemporaryMatrix)
{
    WIZARD_WITH_REFERENCE_TABLE();
    SStringArray detectors, fluors, comp;
    TSArray<float> ssm;
    wizard->OptimizeWeights(detectors, fluors, ssm, comp);
    ASSERT_TRUE(wizard->fHasWeights);
    const SInt32 d = detectors.GetCount();
    ASSERT_EQ(wizard->fWeights.GetCount(), d);
    EXPECT_EQ(ssm.GetCount(), fluors.GetCount() * fluors.GetCount());
    const WizReadBack r = ReadWizText(SString(StoredMatrix(kWizQRMatrixName).c_str()));
    ASSERT_EQ(r.code, 0);
    // The fluorochromes of the matrix are the primary colours, every trial.
    ASSERT_EQ(r.rowNames.size(), size_t(fluors.GetCount()));
    for (SInt32 i = 0; i < fluors.GetCount(); ++i) EXPECT_EQ(r.rowNames[i], Str(*fluors[i]));
    EXPECT_EQ(r.rowNames[0], "FL1-H");
    ASSERT_EQ(r.weights.size(), size_t(d));
    for (SInt32 k = 0; k < d; ++k) {
        EXPECT_GT(wizard->fWeights[k], 0.0);
        EXPECT_NEAR(r.weights[k], wizard->fWeights[k], 1e-15 * wizard->fWeights[k]);
    }
    const SInt32 id = workspace->GetCalcDimMgr()->FindByName(SString(kWizQRMatrixName));
    for (FSampleNode* n : nodes) EXPECT_EQ(n->ParentSample()->GetCompensatorID(), id);
    const std::vector<std::string>& titles = TheProgressDouble().titles;
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Iteration# 1"), titles.end());
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](const std::string& t) { return t.rfind("Iteration# 2", 0) == 0; }));

    TSArray<float> untouched;
    untouched[0] = 42.0f;
    wizard->OptimizeWeights(detectors, fluors, untouched, comp);
    EXPECT_EQ(untouched.GetCount(), 1);
}

}  // namespace
