#include "Source/Analysis/Platforms/DNACellCycle/CCDeanJettFox.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

float FoxAttr(CCModel& model, GHistogram* h, SInt16 code, bool split = false)
{
    SString text;
    EXPECT_TRUE(model.GetModelAttribute(h, code, split, text)) << code;
    return static_cast<float>(std::atof(text));
}

// A synthetic DNA histogram with an extra Gaussian of pctSynch % of the
// events at synchMean (SD as G1's CV).
void FoxFillStream(CommonHandleStream& s, const std::vector<UInt8>& bytes)
{
    SInt32 n = static_cast<SInt32>(bytes.size());
    s.PutBytes(bytes.data(), n);
    s.SetMarker(0, streamFrom_Start);
}

std::unique_ptr<GHistogram> FoxSynchHistogram(const ccsynth::DNACase& c, float synchMean, float pctSynch,
                                              unsigned seed)
{
    std::vector<double> expected = ccsynth::ExpectedCounts(c, 1024);
    const double n = c.events * pctSynch / 100.0;
    for (int i = 0; i < 1024; ++i)
        expected[static_cast<size_t>(i)] += n * ccsynth::NormalDensity(i, synchMean, synchMean * c.sdOverMean);
    return ccsynth::HistogramFromExpected(expected, seed);
}

struct FoxTolerance {
    float g1 = 2.0f, s = 3.0f, g2 = 2.0f;
};

void FoxExpectPhases(CCModel& model, GHistogram* h, const ccsynth::DNACase& c, float pctG1, float pctS, float pctG2,
                     FoxTolerance tol = {})
{
    EXPECT_NEAR(FoxAttr(model, h, kAttrPctG1), pctG1, tol.g1);
    EXPECT_NEAR(FoxAttr(model, h, kAttrPctS), pctS, tol.s);
    EXPECT_NEAR(FoxAttr(model, h, kAttrPctG2), pctG2, tol.g2);
    EXPECT_NEAR(FoxAttr(model, h, kAttrG1Mean), c.g1Mean, 0.01f * c.g1Mean);
    EXPECT_NEAR(FoxAttr(model, h, kAttrG2Mean), c.g1Mean * c.g2Ratio, 0.01f * c.g1Mean * c.g2Ratio);
    const float trueCV = 1.41421356f * c.sdOverMean * 100.0f;
    EXPECT_NEAR(FoxAttr(model, h, kAttrG1CV), trueCV, 0.15f * trueCV);
    EXPECT_NEAR(FoxAttr(model, h, kAttrG2CV), trueCV, 0.15f * trueCV);
}

}  // namespace

// Both variants recover known phase fractions, means and CVs (CV = width /
// mean x 100 with width = sqrt(2) SD) from Poisson-noisy synthetic data; the
// variant with the synchronised peak also on data that has none. The fit's S
// phase is cut at the peak means while a broadened S phase runs on under
// them, so with wide peaks G2 takes up part of the S phase (at CV 5 % about
// 7 points; 1 point at 3 %).
TEST(CCFoxSynch, RecoversSyntheticDNAHistograms)
{
    const struct {
        ccsynth::DNACase dna;
        FoxTolerance tol;
    } cases[] = {
        {{"flat S, cv 4%", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false}, {}},
        {{"broad S, cv 3%", 150.0f, 0.03f, 2.0f, 45.0f, 45.0f, 10.0f, true}, {}},
        {{"flat S, cv 6%", 250.0f, 0.06f, 1.97f, 55.0f, 15.0f, 30.0f, false}, {}},
        {{"broad S, cv 5%", 180.0f, 0.05f, 2.0f, 50.0f, 35.0f, 15.0f, true}, {2.0f, 8.0f, 6.5f}},
    };
    for (const auto& [c, tol] : cases) {
        for (bool synch : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (synch ? ", synch" : ""));
            auto h = ccsynth::MakeDNAHistogram(c, 1234u);
            CCFoxSynch model(synch);
            CCParameterOptions options[kCCOptionSlots];
            SString saved;
            ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved));
            FoxExpectPhases(model, h.get(), c, c.pctG1, c.pctS, c.pctG2, tol);
            float quarters = 0.0f;
            for (SInt16 code = kAttrPctS1; code <= kAttrPctS4; ++code) quarters += FoxAttr(model, h.get(), code, true);
            EXPECT_NEAR(quarters, FoxAttr(model, h.get(), kAttrPctS), 0.25f);
            EXPECT_GT(model.GetRMS(), 0.0f);
        }
    }
}

// A synchronised population inside the S phase is found by the third peak
// and counted in the S phase.
TEST(CCFoxSynch, FindsASynchronisedPeak)
{
    const ccsynth::DNACase c{"synch", 200.0f, 0.04f, 1.95f, 55.0f, 25.0f, 12.0f, false};
    auto h = FoxSynchHistogram(c, 290.0f, 8.0f, 77u);
    CCFoxSynch model(true);
    CCParameterOptions options[kCCOptionSlots];
    SString saved;
    ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved));
    FoxExpectPhases(model, h.get(), c, 55.0f, 33.0f, 12.0f);
    EXPECT_NEAR(FoxAttr(model, h.get(), kAttrSyncMean), 290.0f, 5.0f);
    EXPECT_NEAR(FoxAttr(model, h.get(), kAttrPctSync), 8.0f, 2.0f);
}

// A synchronised peak that the data does not hold narrows or sinks to
// nothing during the fit; it is left out, absent, and the fit still holds.
TEST(CCFoxSynch, AVanishingSynchronisedPeakIsDropped)
{
    const ccsynth::DNACase c{"no synch", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    for (unsigned seed : {99u, 1234u}) {
        auto h = ccsynth::MakeDNAHistogram(c, seed);
        CCFoxSynch model(true);
        CCParameterOptions options[kCCOptionSlots];
        SString saved;
        ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved)) << seed;
        FoxExpectPhases(model, h.get(), c, c.pctG1, c.pctS, c.pctG2);
        EXPECT_LT(FoxAttr(model, h.get(), kAttrPctSync), 1.0f) << seed;
        for (SInt32 i = 0; i < CCFoxSynch::kCountSynch; ++i)
            EXPECT_TRUE(std::isfinite(model.GetCoefficients()[i])) << i;
    }
}

// The fitted function: the polynomial (and synchronised peak) counts from m1
// through m2 and not outside; analytic derivatives match finite differences;
// a peak of width 0 adds nothing and has zero derivatives.
TEST(CCFoxSynch, ModelFunctionAndDerivatives)
{
    float a[CCFoxSynch::kCountSynch] = {1000, 100, 6, 400, 200, 9, 50, 0.2f, -0.001f, 80, 150, 10};
    struct Row {
        float x;
        bool inside;
    };
    const Row rows[] = {{99.99f, false}, {100.0f, true}, {150.0f, true}, {200.0f, true}, {200.01f, false}};
    for (const Row& r : rows) {
        float y = 0.0f, dyda[CCFoxSynch::kCountSynch] = {};
        CCFoxSynch::FoxValueDeriv(r.x, a, y, dyda, CCFoxSynch::kCountSynch);
        auto peak = [&](int k) { const float z = (r.x - a[k + 1]) / a[k + 2]; return a[k] * std::exp(-z * z); };
        const float inner = r.inside ? a[6] + a[7] * r.x + a[8] * r.x * r.x + peak(9) : 0.0f;
        EXPECT_NEAR(y, peak(0) + peak(3) + inner, 1e-3f * std::fabs(y) + 1e-4f) << r.x;
        EXPECT_EQ(dyda[6] != 0.0f, r.inside) << r.x;
        EXPECT_EQ(dyda[9] != 0.0f, r.inside) << r.x;
    }
    a[11] = 0.0f;
    float y = 0.0f, dyda[CCFoxSynch::kCountSynch] = {};
    CCFoxSynch::FoxValueDeriv(150.0f, a, y, dyda, CCFoxSynch::kCountSynch);
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_EQ(dyda[9], 0.0f);
    EXPECT_EQ(dyda[10], 0.0f);
    EXPECT_EQ(dyda[11], 0.0f);
}

// With both CVs fixed the widths hold exactly while the rest, c2 included,
// is fitted; the displayed S phase reaches a little beyond m1 and m2.
TEST(CCFoxSynch, FixedWidthsAndBroadenedSPhase)
{
    const ccsynth::DNACase c{"fixed", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, true};
    auto h = ccsynth::MakeDNAHistogram(c, 5u);
    CCParameterOptions options[kCCOptionSlots];
    options[kCCSlotG1CV].kind = FixedToValue;
    options[kCCSlotG1CV].value = 6.0f;
    options[kCCSlotG2CV].kind = FixedToValue;
    options[kCCSlotG2CV].value = 5.0f;
    CCFoxSynch model(false);
    SString saved;
    ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved));
    const float* a = model.GetCoefficients();
    EXPECT_NEAR(a[CCFoxSynch::kW1] / a[CCFoxSynch::kM1] * 100.0f, 6.0f, 1e-4f);
    EXPECT_NEAR(a[CCFoxSynch::kW2] / a[CCFoxSynch::kM2] * 100.0f, 5.0f, 1e-4f);
    EXPECT_NE(a[CCFoxSynch::kC2], 0.0f);

    for (float x : {a[CCFoxSynch::kM1] - 2.0f, a[CCFoxSynch::kM2] + 2.0f}) {
        float total = 0, g1 = 0, both = 0, g2 = 0, synch = 0, s = 0;
        model.GetAllModelValues(x, total, h.get(), g1, both, g2, synch, s);
        EXPECT_GT(s, 0.0f) << x;
        EXPECT_EQ(model.SValue(x, 0.0f), 0.0f) << x;
        EXPECT_FLOAT_EQ(total, g1 + both + g2);
    }
}

// Variants: coefficient counts, names, colours, offered statistics, the
// stream record (type 3 or 4), and a stored count that does not fit the
// variant is read as an empty model of the right size.
TEST(CCFoxSynch, VariantsAndStreamForm)
{
    struct Row {
        bool synch;
        SInt32 count;
        const char* name;
        UInt8 type;
    };
    const Row rows[] = {{false, 9, "Dean/Jett/Fox", 3}, {true, 12, "DJF + Synch", 4}};
    GHistogram h(256, 256);
    for (const Row& r : rows) {
        std::unique_ptr<CCModel> made(CCModel::CreateNewModel(r.type));
        auto* model = dynamic_cast<CCFoxSynch*>(made.get());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->HasSynchPeak(), r.synch);
        EXPECT_EQ(model->GetNCoefficients(), r.count);
        SString text;
        EXPECT_TRUE(model->GetModelAttribute(&h, kAttrModel, false, text));
        EXPECT_STREQ(text, r.name);
        EXPECT_EQ(model->AttributeApplicable(kAttrSyncMean, false), r.synch);
        EXPECT_EQ(model->AttributeApplicable(kAttrPctSync, false), r.synch);
        EXPECT_FALSE(model->AttributeApplicable(kAttrRMSV, false));
        EXPECT_EQ(model->GetModelColor().green, 45535);
        std::unique_ptr<CCModel> copy(model->CopyModel());
        EXPECT_EQ(dynamic_cast<CCFoxSynch*>(copy.get())->HasSynchPeak(), r.synch);

        for (SInt32 i = 0; i < r.count; ++i) model->GetCoefficients()[i] = static_cast<float>(i);
        CommonHandleStream out;
        model->WriteToStream(out);
        std::vector<UInt8> bytes = StreamBytes(out);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(7 + 4 * r.count));
        EXPECT_EQ(bytes[1], r.type);
        CommonHandleStream in;
        FoxFillStream(in, bytes);
        std::unique_ptr<CCModel> back(CCModel::CreateFromStream(in));
        ASSERT_EQ(back->GetNCoefficients(), r.count);
        EXPECT_EQ(back->GetCoefficients()[r.count - 1], static_cast<float>(r.count - 1));

        const std::vector<UInt8> shortRecord = {0x00, r.type, 0x01, 0x00, 0x00, 0x00, 0x01, 0x3F, 0x80, 0x00, 0x00};
        CommonHandleStream damaged;
        FoxFillStream(damaged, shortRecord);
        std::unique_ptr<CCModel> resized(CCModel::CreateFromStream(damaged));
        ASSERT_EQ(resized->GetNCoefficients(), r.count);
        EXPECT_EQ(resized->GetCoefficients()[0], 0.0f);
    }
}

// Drawing with components adds the S phase and the synchronised peak to the
// picture; a cancelled fit leaves the model invalid.
TEST(CCFoxSynch, DrawsComponentsAndCancels)
{
    const ccsynth::DNACase c{"draw", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    auto h = FoxSynchHistogram(c, 290.0f, 8.0f, 3u);
    auto record = [&](CCModel& model, bool components) {
        Pic pic;
        Rect r = {0, 0, 300, 500};
        sPicGraph.OpenPicForRecording(&pic, r);
        model.Draw(SDimension16{500, 300}, 0.0f, 1024.0f, 0.0f, 3000.0f, h.get(), components, true, true);
        sPicGraph.ClosePicture(&pic);
        return pic.GetRecord().Length();
    };
    CCParameterOptions options[kCCOptionSlots];
    for (bool synch : {false, true}) {
        CCFoxSynch model(synch);
        SString saved;
        ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved)) << CCFitFailureReason(model.GetFailure());
        EXPECT_GT(record(model, true), record(model, false) + 1000) << synch;
    }

    TheProgressDouble().stopAnswers.Push(true);
    CCFoxSynch cancelled(true);
    SString saved;
    EXPECT_FALSE(cancelled.Compute(h.get(), options, nullptr, saved));
    EXPECT_FALSE(cancelled.IsValid());
}

// The analytic derivatives of the fitted functions match central differences
// at points away from the S-phase cuts.
TEST(CCFitModelFunctions, DerivativesMatchFiniteDifferences)
{
    struct Row {
        const char* name;
        MRQModelFunc func;
        std::vector<float> a;
        std::vector<float> xs;
    };
    const Row rows[] = {
        {"DJF + synch", CCFoxSynch::FoxValueDeriv, {1000, 100, 6, 400, 200, 9, 50, 0.2f, -0.001f, 80, 150, 10},
         {90.0f, 120.0f, 160.0f, 190.0f, 215.0f}},
        {"two dividing", CCTwoPop::TwoPopValueDeriv,
         {1000, 100, 6, 400, 200, 9, 50, 0.2f, -0.001f, 600, 140, 8, 200, 280, 12, 20, 0.1f, -0.0002f},
         {120.0f, 150.0f, 210.0f, 260.0f, 300.0f}},
        {"two pops", CCTwoPop::TwoPopValueDeriv, {1000, 100, 6, 400, 200, 9, 50, 0.2f, -0.001f, 600, 140, 8},
         {95.0f, 130.0f, 145.0f}},
    };
    for (const Row& r : rows) {
        const SInt32 na = static_cast<SInt32>(r.a.size());
        for (float x : r.xs) {
            std::vector<float> a = r.a, dyda(32, 0.0f), scratch(32, 0.0f);
            float y = 0.0f;
            ASSERT_TRUE(r.func(x, a.data(), y, dyda.data(), na));
            for (SInt32 k = 0; k < na; ++k) {
                const float step = std::max(1e-2f, std::fabs(r.a[k]) * 1e-3f);
                auto value = [&](float shift) {
                    std::vector<float> b = r.a;
                    b[k] += shift;
                    float yy = 0.0f;
                    r.func(x, b.data(), yy, scratch.data(), na);
                    return static_cast<double>(yy);
                };
                const double numeric = (value(step) - value(-step)) / (2.0 * step);
                EXPECT_NEAR(dyda[k], numeric, 0.02 * std::fabs(numeric) + 0.05)
                    << r.name << " x " << x << " k " << k;
            }
        }
    }
}

// The fitted S phase dips below zero in its last quarter (-0.3 % of the
// events, about 1.4 % of the S phase), where its polynomial bends into G2:
// within what a fitted S phase may dip, the fit is a result whether the S
// phase is shown whole or in quarters (the node's S phase split).
TEST(CCFoxSynch, AShallowNegativeSQuarterIsAResultWhateverTheDisplay)
{
    const ccsynth::DNACase c{"draw", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    auto h = FoxSynchHistogram(c, 290.0f, 8.0f, 3u);
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "quarters" : "whole");
        FCCNode node(kCellCycleNode);
        node.SetFeatureFlags(split ? kCCSplitSPhase : 0u);
        GHistogram copy(h.get());
        CCFoxSynch model(true);
        CCParameterOptions options[kCCOptionSlots];
        SString saved;
        EXPECT_TRUE(model.Compute(&copy, options, &node, saved)) << CCFitFailureReason(model.GetFailure());
        EXPECT_EQ(model.GetFailure(), CCFitFailure::kNone);
        SString quarter;
        model.GetModelAttribute(&copy, kAttrPctS4, true, quarter);
        float v = 0.0f;
        ASSERT_EQ(quarter.CopyTo(v), 1);
        EXPECT_LT(v, 0.0f);
        EXPECT_GT(v, -1.0f);
    }
}

// A G2 the user ties to G1 by a ratio, or keeps in a range, far from twice
// G1 (an instrument's non-linear scale): the fit keeps it and is a result;
// only a G2 sought freely must lie near twice its G1.
TEST(CCFoxSynch, AG2RatioOrRangeTheUserSetsIsKeptAwayFromTwice)
{
    const ccsynth::DNACase c{"ratio 1.6", 200.0f, 0.04f, 1.6f, 60.0f, 25.0f, 15.0f, false};
    auto h = ccsynth::MakeDNAHistogram(c, 5u);
    struct Row {
        const char* name;
        UInt8 kind;
        float value, low, high;
    };
    const Row kRows[] = {{"based on G1", BasedOnOther, 1.6f, 0.0f, -1.0f},
                         {"within a range", WithinRange, 0.0f, 300.0f, 340.0f}};
    for (const Row& r : kRows) {
        for (bool watson : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (watson ? ", Watson" : ", Dean-Jett-Fox"));
            CCParameterOptions options[kCCOptionSlots];
            options[kCCSlotG2Mean].kind = r.kind;
            options[kCCSlotG2Mean].value = r.value;
            options[kCCSlotG2Mean].low = r.low;
            options[kCCSlotG2Mean].high = r.high;
            std::unique_ptr<CCModel> model;
            if (watson) model = std::make_unique<CCWatsonPragmatic>();
            else model = std::make_unique<CCFoxSynch>(false);
            GHistogram copy(h.get());
            SString saved;
            ASSERT_TRUE(model->Compute(&copy, options, nullptr, saved)) << CCFitFailureReason(model->GetFailure());
            EXPECT_NEAR(model->GetCoefficients()[4], 320.0f, 0.02f * 320.0f);
        }
    }
}

// The rule on a fitted S phase: its polynomial lowered until part of it
// lies below 0. A dip of a small share of the S phase (its bend at a peak)
// leaves the fit a result; a deeper one fails, whatever the display.
TEST(CCFoxSynch, AnSPhaseDippingBelowZeroFailsBeyondASmallShare)
{
    struct CheckedFox : CCFoxSynch {
        CheckedFox() : CCFoxSynch(false) {}
        using CCFoxSynch::CheckFit;
    };
    const ccsynth::DNACase c{"dip", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    auto h = ccsynth::MakeDNAHistogram(c, 21u);
    CheckedFox model;
    CCParameterOptions options[kCCOptionSlots];
    SString saved;
    ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved)) << CCFitFailureReason(model.GetFailure());
    float* a = model.GetCoefficients();
    ASSERT_EQ(model.CheckFit(h.get(), options), CCFitFailure::kNone);
    // S(x) = c0 + c1 x + c2 x^2 tilted about G1 so that it falls by drop
    // per bucket towards G2: below 0 over the last part of the S phase.
    const float s1 = a[CCFoxSynch::kC0] + a[CCFoxSynch::kC1] * a[CCFoxSynch::kM1] +
                     a[CCFoxSynch::kC2] * a[CCFoxSynch::kM1] * a[CCFoxSynch::kM1];
    struct Row {
        float belowFrom;   // where S reaches 0, as a fraction of G1 .. G2
        CCFitFailure failure;
    };
    const Row kRows[] = {{0.97f, CCFitFailure::kNone}, {0.6f, CCFitFailure::kNegativeSPhase}};
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.belowFrom);
        const float span = a[CCFoxSynch::kM2] - a[CCFoxSynch::kM1];
        const float slope = -s1 / (r.belowFrom * span);
        a[CCFoxSynch::kC2] = 0.0f;
        a[CCFoxSynch::kC1] = slope;
        a[CCFoxSynch::kC0] = s1 - slope * a[CCFoxSynch::kM1];
        model.ComputeRMS(h.get());
        EXPECT_EQ(model.CheckFit(h.get(), options), r.failure) << CCFitFailureReason(model.CheckFit(h.get(), options));
    }
}
