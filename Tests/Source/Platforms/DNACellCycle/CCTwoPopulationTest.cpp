#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"

#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

float TwoPopAttr(CCModel& model, GHistogram* h, SInt16 code)
{
    SString text;
    EXPECT_TRUE(model.GetModelAttribute(h, code, false, text)) << code;
    return static_cast<float>(std::atof(text));
}

// Two synthetic populations in one Poisson-noisy histogram.
std::unique_ptr<GHistogram> TwoPopHistogram(const ccsynth::DNACase& first, const ccsynth::DNACase& second,
                                            unsigned seed)
{
    std::vector<double> expected = ccsynth::ExpectedCounts(first, 1024);
    const std::vector<double> more = ccsynth::ExpectedCounts(second, 1024);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] += more[i];
    return ccsynth::HistogramFromExpected(expected, seed);
}

}  // namespace

// A second population whose G1 lies at 1.4 times the first one's is found
// with its share of the events, whether it divides or not.
TEST(CCTwoPop, FindsASecondPopulation)
{
    struct Row {
        const char* name;
        bool dividing;
        ccsynth::DNACase first, second;
    };
    // Phase percentages are of each population; 200,000 events in all.
    const Row rows[] = {
        {"not dividing", false, {"first", 150.0f, 0.04f, 1.95f, 55.0f, 30.0f, 15.0f, false, 140000.0},
         {"second", 210.0f, 0.04f, 2.0f, 100.0f, 0.0f, 0.0f, false, 60000.0}},
        {"dividing", true, {"first", 150.0f, 0.03f, 2.0f, 50.0f, 30.0f, 20.0f, true, 120000.0},
         {"second", 210.0f, 0.03f, 1.95f, 60.0f, 25.0f, 15.0f, true, 80000.0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto h = TwoPopHistogram(r.first, r.second, 2024u);
        CCTwoPop model(r.dividing);
        CCParameterOptions options[kCCOptionSlots];
        SString saved;
        ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved));
        const float share = static_cast<float>(r.second.events / 200000.0);
        EXPECT_NEAR(TwoPopAttr(model, h.get(), kAttrPct2ndG1), r.second.pctG1 * share, 3.0f);
        EXPECT_NEAR(TwoPopAttr(model, h.get(), kAttr2ndG1Mean), 210.0f, 2.1f);
        EXPECT_NEAR(TwoPopAttr(model, h.get(), kAttrPctG1), r.first.pctG1 * (1.0f - share), 3.0f);
        EXPECT_NEAR(TwoPopAttr(model, h.get(), kAttrG1Mean), 150.0f, 1.5f);
        EXPECT_NEAR(TwoPopAttr(model, h.get(), kAttrG2Mean), 150.0f * r.first.g2Ratio, 3.0f);
        if (r.dividing) {
            EXPECT_NEAR(TwoPopAttr(model, h.get(), kAttr2ndG2Mean), 210.0f * 1.95f, 4.1f);
            EXPECT_NEAR(TwoPopAttr(model, h.get(), kAttrPct2ndG2), r.second.pctG2 * share, 3.0f);
        }
        EXPECT_GT(model.GetRMS(), 0.0f);
    }
}

// Slots of the second population: for the single variant slots 8 and 9 do
// nothing and a second G1 based on a G2 it lacks acts as free; for the
// dividing one a fixed CV and a G2 based on G1 hold exactly.
TEST(CCTwoPop, SecondPopulationSlots)
{
    const ccsynth::DNACase first{"first", 150.0f, 0.04f, 1.95f, 55.0f, 30.0f, 15.0f, false, 140000.0};
    const ccsynth::DNACase second{"second", 210.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, true, 60000.0};
    auto h = TwoPopHistogram(first, second, 11u);
    auto fit = [&](CCTwoPop& model, const CCParameterOptions* slots) {
        CCParameterOptions options[kCCOptionSlots];
        std::copy(slots, slots + kCCOptionSlots, options);
        GHistogram copy(h.get());
        SString saved;
        EXPECT_TRUE(model.Compute(&copy, options, nullptr, saved));
    };
    CCParameterOptions free[kCCOptionSlots];
    CCTwoPop reference(false);
    fit(reference, free);
    struct Row {
        const char* name;
        SInt32 slot;
        UInt8 kind;
        float value;
    };
    const Row ignored[] = {{"second G1 on G2", kCCSlotSecondG1Mean, BasedOnOther, 0.5f},
                           {"second G2 on G1", kCCSlotSecondG2Mean, BasedOnOther, 2.0f},
                           {"second G2 CV", kCCSlotSecondG2CV, FixedToValue, 3.0f}};
    for (const Row& r : ignored) {
        CCParameterOptions slots[kCCOptionSlots];
        slots[r.slot].kind = r.kind;
        slots[r.slot].value = r.value;
        CCTwoPop model(false);
        fit(model, slots);
        for (SInt32 i = 0; i < CCTwoPop::kCountSingle; ++i)
            EXPECT_EQ(model.GetCoefficients()[i], reference.GetCoefficients()[i]) << r.name << " " << i;
    }

    CCParameterOptions held[kCCOptionSlots];
    held[kCCSlotSecondG1CV].kind = FixedToValue;
    held[kCCSlotSecondG1CV].value = 6.0f;
    held[kCCSlotSecondG2Mean].kind = BasedOnOther;
    held[kCCSlotSecondG2Mean].value = 1.9f;
    CCTwoPop dividing(true);
    fit(dividing, held);
    const float* a = dividing.GetCoefficients();
    EXPECT_NEAR(a[CCTwoPop::kW3] / a[CCTwoPop::kM3] * 100.0f, 6.0f, 1e-4f);
    EXPECT_NEAR(a[CCTwoPop::kM4] / a[CCTwoPop::kM3], 1.9f, 1e-5f);
    EXPECT_NEAR(a[CCTwoPop::kM3], 210.0f, 3.0f);
}

// Variants: counts, names, stream type codes, and the statistics of the
// second population's cycle exist only for the dividing one.
TEST(CCTwoPop, VariantsAndTheirStatistics)
{
    struct Row {
        bool dividing;
        SInt16 type;
        SInt32 count;
        const char* name;
    };
    const Row rows[] = {{false, kCCTypeTwoPop, 12, "Two pops (one div)"}, {true, kCCTypeTwoPopDividing, 18, "Two Dividing"}};
    GHistogram h(1024, 1024);
    for (SInt32 i = 0; i < 1024; ++i) h.SetBucketValue(i, 10);
    for (const Row& r : rows) {
        std::unique_ptr<CCModel> made(CCModel::CreateNewModel(r.type));
        auto* model = dynamic_cast<CCTwoPop*>(made.get());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->IsDividing(), r.dividing);
        EXPECT_EQ(model->GetNCoefficients(), r.count);
        EXPECT_EQ(model->GetModelColor().red, 65535);
        float* c = model->GetCoefficients();
        const float values[] = {100, 100, 5, 50, 200, 8, 1, 0, 0, 80, 140, 12, 40, 280, 10, 1, 0, 0};
        std::copy(values, values + r.count, c);
        model->Validate();
        SString text;
        EXPECT_TRUE(model->GetModelAttribute(&h, kAttrModel, false, text));
        EXPECT_STREQ(text, r.name);
        for (SInt16 code : {kAttrPct2ndS, kAttrPct2ndG2, kAttr2ndG2Mean, kAttr2ndG2CV}) {
            EXPECT_EQ(model->AttributeApplicable(code, false), r.dividing) << code;
            EXPECT_EQ(model->GetModelAttribute(&h, code, false, text), r.dividing) << code;
        }
        for (SInt16 code = kAttrPct2ndS1; code <= kAttrPct2ndS4; ++code)
            EXPECT_EQ(model->AttributeApplicable(code, true), r.dividing) << code;
        EXPECT_NEAR(TwoPopAttr(*model, &h, kAttr2ndG1CV), 12.0f / 140.0f * 100.0f, 0.01f);
        // The boundary reaches 4 widths beyond the highest G2 (or second G1).
        float low = 0.0f, high = 0.0f;
        ASSERT_TRUE(model->GetBoundary(&h, low, high));
        EXPECT_FLOAT_EQ(low, 80.0f);
        EXPECT_FLOAT_EQ(high, (r.dividing ? 280.0f : 200.0f) + 4.0f * 12.0f);
        std::unique_ptr<CCModel> copy(model->CopyModel());
        EXPECT_EQ(dynamic_cast<CCTwoPop*>(copy.get())->IsDividing(), r.dividing);
        EXPECT_FALSE(copy->IsValid());
    }
}

// The second S phase counts from m3 through m4 only, and only when dividing;
// the second population's S fraction sums it over the first one's window.
TEST(CCTwoPop, SecondSPhaseWindow)
{
    CCTwoPop model(true);
    float* c = model.GetCoefficients();
    const float values[] = {100, 100, 5, 50, 200, 8, 0, 0, 0, 80, 140, 6, 40, 280, 10, 2, 0, 0};
    std::copy(values, values + 18, c);
    for (float x : {139.0f, 140.0f, 280.0f, 281.0f}) {
        float s1 = 0.0f, s2 = 0.0f;
        model.AllSValues(x, 0.0f, s1, s2);
        EXPECT_EQ(s2, x >= 140.0f && x <= 280.0f ? 2.0f : 0.0f) << x;
    }
    GHistogram h(1024, 1024);
    for (SInt32 i = 0; i < 1024; ++i) h.SetBucketValue(i, 10);
    // The first window, 100 - 15 .. 200 + 24, holds s2 from 140 to 224 only.
    const float inside = model.GetSPhaseTotals(&h, 85, 224, true);
    EXPECT_NEAR(inside, model.GetSPhaseTotals(&h, 0, 1024, true) * (224.0f - 140.0f) / 140.0f, 8.0f);
    CCTwoPop single(false);
    EXPECT_EQ(single.GetSPhaseTotals(&h, 0, 1024, true), 0.0f);
}

// Random pairs of populations (the second's G1 1.25-1.85 times the first's,
// 20-120 % of its events, either S phase shape, debris decaying from the
// low end): a fit shown valid puts both G1s within 3 % of where they are.
// A second G1 fitted onto the first one's peak is the same peak counted
// twice, and fails.
TEST(CCTwoPop, EveryValidFitFindsBothG1s)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto shares = [&](ccsynth::DNACase& c, double lowG1) {
        const double g1 = lowG1 + 50.0 * u(rng), s = (100.0 - g1) * u(rng);
        c.pctG1 = float(g1);
        c.pctS = float(s);
        c.pctG2 = float(100.0 - g1 - s);
    };
    int valid = 0;
    for (unsigned trial = 0; trial < 150; ++trial) {
        ccsynth::DNACase first{"first", float(80.0 + 250.0 * u(rng)), float(0.02 + 0.04 * u(rng)),
                               float(1.95 + 0.08 * u(rng)), 0.0f, 0.0f, 0.0f, u(rng) < 0.5, 20000.0 + 100000.0 * u(rng)};
        shares(first, 40.0);
        ccsynth::DNACase second = first;
        second.g1Mean = float(first.g1Mean * (1.25 + 0.6 * u(rng)));
        second.events = first.events * (0.2 + u(rng));
        shares(second, 30.0);
        std::vector<double> expected = ccsynth::ExpectedCounts(first, 1024);
        const std::vector<double> more = ccsynth::ExpectedCounts(second, 1024);
        const double debris = first.events * 0.3 * u(rng), decay = 20.0 + 150.0 * u(rng);
        double sum = 0.0;
        for (int i = 0; i < 1024; ++i) sum += std::exp(-i / decay);
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] += more[i] + debris * std::exp(-double(i) / decay) / sum;
        auto h = ccsynth::HistogramFromExpected(expected, trial);
        for (bool dividing : {false, true}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + (dividing ? ", second dividing" : ""));
            CCTwoPop model(dividing);
            CCParameterOptions options[kCCOptionSlots];
            SString saved;
            GHistogram copy(h.get());
            if (!model.Compute(&copy, options, nullptr, saved)) continue;
            ++valid;
            EXPECT_NEAR(TwoPopAttr(model, &copy, kAttrG1Mean), first.g1Mean, 0.03f * first.g1Mean);
            EXPECT_NEAR(TwoPopAttr(model, &copy, kAttr2ndG1Mean), second.g1Mean, 0.03f * second.g1Mean);
        }
    }
    // The sweep tests fits, not only failures.
    EXPECT_GT(valid, 40);
}
