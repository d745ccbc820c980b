#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"

#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

float WatsonAttr(CCModel& model, GHistogram* h, SInt16 code, bool split = false)
{
    SString text;
    EXPECT_TRUE(model.GetModelAttribute(h, code, split, text)) << code;
    return static_cast<float>(std::atof(text));
}

struct WatsonFitted {
    std::unique_ptr<GHistogram> histogram;
    CCWatsonPragmatic model;
};

void FitWatson(WatsonFitted& f, const ccsynth::DNACase& c, CCParameterOptions* options = nullptr)
{
    f.histogram = ccsynth::MakeDNAHistogram(c, 1234u);
    CCParameterOptions free[kCCOptionSlots];
    SString saved;
    ASSERT_TRUE(f.model.Compute(f.histogram.get(), options != nullptr ? options : free, nullptr, saved))
        << c.name << ": " << CCFitFailureReason(f.model.GetFailure());
}

}  // namespace

// The model recovers known phase fractions, peak means and CVs (CV = width /
// mean x 100 with width = sqrt(2) SD) from Poisson-noisy synthetic data.
TEST(CCWatsonPragmatic, RecoversSyntheticDNAHistograms)
{
    const ccsynth::DNACase cases[] = {
        {"flat S, cv 4%", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false},
        {"broad S, cv 3%", 150.0f, 0.03f, 2.0f, 45.0f, 45.0f, 10.0f, true},
        {"flat S, cv 6%", 250.0f, 0.06f, 1.97f, 55.0f, 15.0f, 30.0f, false},
        {"broad S, cv 5%", 180.0f, 0.05f, 2.0f, 50.0f, 35.0f, 15.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatsonFitted f;
        FitWatson(f, c);
        GHistogram* h = f.histogram.get();
        EXPECT_NEAR(WatsonAttr(f.model, h, kAttrPctG1), c.pctG1, 3.0f);
        EXPECT_NEAR(WatsonAttr(f.model, h, kAttrPctS), c.pctS, 4.0f);
        EXPECT_NEAR(WatsonAttr(f.model, h, kAttrPctG2), c.pctG2, 3.0f);
        EXPECT_NEAR(WatsonAttr(f.model, h, kAttrG1Mean), c.g1Mean, 0.01f * c.g1Mean);
        EXPECT_NEAR(WatsonAttr(f.model, h, kAttrG2Mean), c.g1Mean * c.g2Ratio, 0.01f * c.g1Mean * c.g2Ratio);
        const float trueCV = 1.41421356f * c.sdOverMean * 100.0f;
        EXPECT_NEAR(WatsonAttr(f.model, h, kAttrG1CV), trueCV, 0.15f * trueCV);
        EXPECT_NEAR(WatsonAttr(f.model, h, kAttrG2CV), trueCV, 0.15f * trueCV);
        // The quarters add up to the whole S phase (each text is rounded).
        float quarters = 0.0f;
        for (SInt16 code = kAttrPctS1; code <= kAttrPctS4; ++code) quarters += WatsonAttr(f.model, h, code, true);
        EXPECT_NEAR(quarters, WatsonAttr(f.model, h, kAttrPctS), 0.25f);
        EXPECT_GT(f.model.GetRMS(), 0.0f);
    }
}

// Constraints: a fixed CV holds exactly, a G2 mean based on G1 keeps the
// ratio, a range keeps G1 inside it, and a range that is gone acts as free.
TEST(CCWatsonPragmatic, ConstraintsHold)
{
    const ccsynth::DNACase c{"constrained", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    WatsonFitted unconstrained;
    FitWatson(unconstrained, c);
    const float* free = unconstrained.model.GetCoefficients();

    CCParameterOptions fixedCV[kCCOptionSlots];
    fixedCV[kCCSlotG1CV].kind = FixedToValue;
    fixedCV[kCCSlotG1CV].value = 7.0f;
    fixedCV[kCCSlotG2Mean].kind = BasedOnOther;
    fixedCV[kCCSlotG2Mean].value = 1.9f;
    WatsonFitted f;
    FitWatson(f, c, fixedCV);
    const float* a = f.model.GetCoefficients();
    EXPECT_NEAR(a[CCWatsonPragmatic::kW1] / a[CCWatsonPragmatic::kM1] * 100.0f, 7.0f, 1e-4f);
    EXPECT_NEAR(a[CCWatsonPragmatic::kM2] / a[CCWatsonPragmatic::kM1], 1.9f, 1e-5f);

    CCParameterOptions range[kCCOptionSlots];
    range[kCCSlotG1Mean].kind = WithinRange;
    range[kCCSlotG1Mean].low = 202.0f;
    range[kCCSlotG1Mean].high = 230.0f;
    WatsonFitted ranged;
    FitWatson(ranged, c, range);
    EXPECT_GE(ranged.model.GetCoefficients()[CCWatsonPragmatic::kM1], 202.0f);
    EXPECT_LE(ranged.model.GetCoefficients()[CCWatsonPragmatic::kM1], 230.0f);

    CCParameterOptions gone[kCCOptionSlots];
    gone[kCCSlotG1Mean].kind = WithinRange;   // low 0, high -1: no such range
    WatsonFitted stale;
    FitWatson(stale, c, gone);
    for (SInt32 i = 0; i < CCWatsonPragmatic::kCount; ++i)
        EXPECT_EQ(stale.model.GetCoefficients()[i], free[i]) << i;
}

TEST(CCWatsonPragmatic, ValuesOutsideTheHistogramAreZero)
{
    const ccsynth::DNACase c{"outside", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    WatsonFitted f;
    FitWatson(f, c);
    for (float x : {-0.5f, 1024.5f, 5000.0f}) {
        float total = 1, g1 = 1, s = 1, g2 = 1;
        EXPECT_TRUE(f.model.GetModelValue(x, total, f.histogram.get(), g1, s, g2));
        EXPECT_EQ(total + g1 + s + g2, 0.0f) << x;
    }
    float total = 0, g1 = 0, s = 0, g2 = 0;
    f.model.GetModelValue(200.0f, total, f.histogram.get(), g1, s, g2);
    EXPECT_FLOAT_EQ(total, g1 + s + g2);
    EXPECT_GT(g1, 10.0f * (s + g2));
}

// Attributes of a model that is not valid: the name, "Invalid" for the RMS
// codes, empty otherwise; the answer is whether the model offers the code.
TEST(CCWatsonPragmatic, AttributesOfAnInvalidModel)
{
    struct Row {
        SInt16 code;
        bool split;
        const char* text;
        bool applicable;
    };
    const Row rows[] = {
        {kAttrModel, false, "Watson Pragmatic", true}, {kAttrRMSD, false, "Invalid", true},
        {kAttrRMSV, false, "Invalid", true},           {kAttrPctS, false, "", true},
        {kAttrPctS, true, "", false},                  {kAttrPctS2, true, "", true},
        {kAttrPctSync, false, "", false},              {kAttrPctAboveG2, false, "", true},
    };
    CCWatsonPragmatic model;
    GHistogram h(256, 256);
    for (const Row& r : rows) {
        SString text("old");
        EXPECT_EQ(model.GetModelAttribute(&h, r.code, r.split, text), r.applicable) << r.code;
        EXPECT_STREQ(text, r.text) << r.code;
    }
}

// A cancel at the first progress tick leaves the model invalid.
TEST(CCWatsonPragmatic, CancelLeavesTheModelInvalid)
{
    const ccsynth::DNACase c{"cancel", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    auto h = ccsynth::MakeDNAHistogram(c, 7u);
    TheProgressDouble().stopAnswers.Push(true);
    CCWatsonPragmatic model;
    CCParameterOptions options[kCCOptionSlots];
    SString saved;
    EXPECT_FALSE(model.Compute(h.get(), options, nullptr, saved));
    EXPECT_FALSE(model.IsValid());
    EXPECT_EQ(model.GetRMS(), -1.0f);
}

// A fit that gives no result says why: too few events, no G2; the reason
// shows in the RMS cells and goes with an invalidation.
TEST(CCWatsonPragmatic, FailedFitsSayWhy)
{
    struct Row {
        const char* name;
        ccsynth::DNACase c;
        CCFitFailure failure;
    } rows[] = {
        {"150 events", {"few", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false, 150.0}, CCFitFailure::kTooFewEvents},
        {"G1 alone", {"alone", 200.0f, 0.04f, 1.95f, 100.0f, 0.0f, 0.0f, false}, CCFitFailure::kNoG2Peak},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto h = ccsynth::MakeDNAHistogram(r.c, 77u);
        CCWatsonPragmatic model;
        CCParameterOptions options[kCCOptionSlots];
        SString saved;
        EXPECT_FALSE(model.Compute(h.get(), options, nullptr, saved));
        EXPECT_EQ(model.GetFailure(), r.failure);
        SString text;
        EXPECT_TRUE(model.GetModelAttribute(h.get(), kAttrRMSD, false, text));
        EXPECT_EQ(Str(text), std::string("Failed (") + CCFitFailureReason(r.failure) + ")");
        model.SaveCoefficients(saved);
        EXPECT_TRUE(saved.IsEmpty()) << "a failed fit leaves no coefficients to restore";
        model.Invalidate();
        EXPECT_EQ(model.GetFailure(), CCFitFailure::kNone);
        model.GetModelAttribute(h.get(), kAttrRMSD, false, text);
        EXPECT_EQ(Str(text), "Invalid");
    }
}

// Coefficients kept from an earlier fit that was no result (G2 collapsed to
// position 0 and width 0, as older workspaces may hold) are not restored as
// a result: the model fits the data afresh.
TEST(CCWatsonPragmatic, RestoredCollapsedCoefficientsAreFittedAgain)
{
    const ccsynth::DNACase c{"restored", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    auto h = ccsynth::MakeDNAHistogram(c, 5u);
    CCWatsonPragmatic model;
    CCParameterOptions options[kCCOptionSlots];
    SString saved("8,0,9000,200,11,0,0,0,-1,-1");
    ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved)) << CCFitFailureReason(model.GetFailure());
    EXPECT_NEAR(WatsonAttr(model, h.get(), kAttrG2Mean), 390.0f, 4.0f);
    EXPECT_NEAR(WatsonAttr(model, h.get(), kAttrPctG2), c.pctG2, 3.0f);
    EXPECT_GT(model.GetRMS(), 0.0f);
}
