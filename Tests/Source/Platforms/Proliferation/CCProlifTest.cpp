/*
 * Checks the model that splits a dye histogram into cell generations, from fitting through
 * statistics and streaming to drawing. Synthetic data with known cells per generation go through
 * Compute, and the attributes that come out are compared with indices worked out independently.
 * Other tests skip the fit: they write coefficients by hand and mark the model valid, which pins
 * the arithmetic exactly. The coefficients run position, width, ratio, background and then one
 * height per generation, and nearly all the tests lean on that order. Attributes are delivered as
 * text, so tests that need precision first raise the shared significant-figures setting.
 */
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Source/Platforms/Proliferation/ProlifSyntheticHistograms.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace {

// Statistics are texts in the significant figures of the setting.
struct ProlifSevenFigures {
    // The member initialiser runs before the constructor body, so the old setting is kept before 7
    // replaces it. The setting is static and shared; without the destructor later tests would
    // format their numbers with 7 figures too.
    SInt32 saved = SString::fFloatingPointSigFigs;
    ProlifSevenFigures() { SString::fFloatingPointSigFigs = 7; }
    ~ProlifSevenFigures() { SString::fFloatingPointSigFigs = saved; }
};

// Reads a statistic back through its text, so precision depends on the figures in force. An empty
// or non-numeric text comes back as 0, and the EXPECT_TRUE reports an attribute the model refused.
float ProlifAttr(CCProlif& model, GHistogram* h, SInt16 code)
{
    SString text;
    EXPECT_TRUE(model.GetModelAttribute(h, code, false, text)) << code;
    return static_cast<float>(std::atof(text));
}

// For attributes whose answer is a word or a not-a-number text. The return value is ignored, so a
// caller learns only the text.
std::string ProlifAttrText(CCProlif& model, GHistogram* h, SInt16 code)
{
    SString text;
    model.GetModelAttribute(h, code, false, text);
    return Str(text);
}

// Indices from known cells per generation, as their published definitions
// give them (precursors = cells / 2^g).
struct ProlifKnownIndices {
    double division = 0, proliferation = 0, pctDivided = 0, expansion = 0, replication = 0;
};

// With cells 100, 100, 100 the precursors are 100 + 50 + 25 = 175 and the divisions 0 + 50 + 2 *
// 25 = 100. That gives division 100/175, proliferation 100/75, 42.9 percent divided, expansion
// 300/175 and replication 200/75. Some generation past 0 must hold cells, or the divisions by
// dividedPrecursors are by zero.
ProlifKnownIndices ProlifIndicesOf(const std::vector<double>& cells)
{
    double all = 0, precursors = 0, dividedPrecursors = 0, divisions = 0, dividedCells = 0;
    for (size_t g = 0; g < cells.size(); ++g) {
        const double p = cells[g] / std::ldexp(1.0, static_cast<int>(g));
        all += cells[g];
        precursors += p;
        divisions += static_cast<double>(g) * p;
        if (g > 0) {
            dividedPrecursors += p;
            dividedCells += cells[g];
        }
    }
    return {divisions / precursors, divisions / dividedPrecursors, 100.0 * dividedPrecursors / precursors,
            all / precursors, dividedCells / dividedPrecursors};
}

// A model with hand-set coefficients on a linear 256-bucket histogram.
std::unique_ptr<CCProlif> ProlifWithCoefficients(const std::vector<float>& c)
{
    // The peak count follows from the list: seven values less the four shared ones make three
    // generations. The list needs all four shared values first, and the copy relies on the model
    // having room for exactly c.size() coefficients.
    auto model = std::make_unique<CCProlif>(static_cast<SInt32>(c.size()) - CCProlif::kFirstHeight);
    std::copy(c.begin(), c.end(), model->GetCoefficients());
    // Without this the model counts as not fitted and its statistics come out as "Invalid", empty
    // or refused.
    model->Validate();
    return model;
}

}  // namespace

// Eight generations at ratio 0.5 on a log axis with Poisson noise: the fit
// recovers the cells per generation, the ratio and the proliferation indices.
TEST(CCProlif, RecoversEightSyntheticGenerations)
{
    // One population peaks at generation 4, the other is mostly undivided, so the fit cannot
    // succeed by favouring one shape.
    const std::vector<std::vector<double>> populations = {
        {4000, 6000, 9000, 12000, 14000, 10000, 6000, 3000},
        {20000, 12000, 8000, 5000, 3000, 2000, 1000, 500},
    };
    ProlifSevenFigures figures;
    for (const auto& cells : populations) {
        SCOPED_TRACE(cells[0]);
        const prolifsynth::ProlifCase c{cells};
        auto data = prolifsynth::MakeProlifData(c, 4321u);
        GHistogram* h = data->histogram.get();
        ASSERT_TRUE(h->IsLog());
        CCProlif model(8);
        CCParameterOptions options[kCCOptionSlots];
        SString saved;
        ASSERT_TRUE(model.Compute(h, options, nullptr, saved));

        // The tolerance is a share of all cells, not of the single generation: 2 percent of 64000
        // is 1280 cells in the first population. Neighbouring peaks can trade cells, and a small
        // generation would fail a limit relative to itself.
        const double total = std::accumulate(cells.begin(), cells.end(), 0.0);
        // The attribute code of generation g is its bitwise complement: 0 gives -1, 7 gives -8.
        // Generations thus take the negative codes.
        for (SInt32 g = 0; g < 8; ++g)
            EXPECT_NEAR(ProlifAttr(model, h, static_cast<SInt16>(~g)), cells[static_cast<size_t>(g)], 0.02 * total)
                << "generation " << g;
        EXPECT_NEAR(ProlifAttr(model, h, kAttrPeakRatio), 0.5f, 0.01f);
        EXPECT_NEAR(ProlifAttr(model, h, kAttrUndividedMean), c.undivided, 2.0f);
        // The tolerance of 0 demands exactly 8, since this is a count and not a fitted value.
        EXPECT_NEAR(ProlifAttr(model, h, kAttrPeakCount), 8.0f, 0.0f);
        EXPECT_NEAR(ProlifAttr(model, h, kAttrFluorBackground), 0.0f, 1.0f);
        // Expected values come from the cells that were put in, not from the fitted heights, so an
        // error in the fit and one in the index formulas both show.
        const ProlifKnownIndices known = ProlifIndicesOf(cells);
        EXPECT_NEAR(ProlifAttr(model, h, kAttrPctDivided), known.pctDivided, 2.0);
        EXPECT_NEAR(ProlifAttr(model, h, kAttrDivisionIndex), known.division, 0.05);
        EXPECT_NEAR(ProlifAttr(model, h, kAttrProliferationIndex), known.proliferation, 0.05);
        EXPECT_NEAR(ProlifAttr(model, h, kAttrExpansionIndex), known.expansion, 0.03 * known.expansion);
        EXPECT_NEAR(ProlifAttr(model, h, kAttrReplicationIndex), known.replication, 0.03 * known.replication);
        EXPECT_GT(model.GetRMS(), 0.0f);
        // MRMSV is the RMS per histogram count times 1000, computed here from the model's own RMS.
        EXPECT_NEAR(ProlifAttr(model, h, kAttrMRMSV), model.GetRMS() / h->GetTotal() * 1000.0f, 0.01f);
    }
}

// Fixed values hold through the fit: a fixed ratio and CV are kept exactly
// and the undivided peak stays inside its range.
TEST(CCProlif, FitHonoursFixedValues)
{
    auto data = prolifsynth::MakeProlifData({{8000, 8000, 8000, 8000, 8000, 8000, 8000, 8000}}, 77u);
    GHistogram* h = data->histogram.get();
    CCParameterOptions options[kCCOptionSlots];
    // Slot 1 holds the CV in percent, slot 2 the ratio and slot 0 the position of the undivided
    // peak.
    options[1].kind = FixedToValue;
    options[1].value = 3.0f;
    options[2].kind = FixedToValue;
    // Deliberately off the 0.5 that the free fit recovers in the test above, so a fit that ignored
    // the option would drift away from 0.48.
    options[2].value = 0.48f;
    options[0].kind = WithinRange;
    options[0].low = 800.0f;
    options[0].high = 845.0f;
    CCProlif model(8);
    SString saved;
    ASSERT_TRUE(model.Compute(h, options, nullptr, saved));
    const float* a = model.GetCoefficients();
    EXPECT_FLOAT_EQ(a[CCProlif::kRatio], 0.48f);
    // The CV is fixed, not the width itself: 3 percent means a width of 0.03 times whatever
    // position the fit arrives at, so the check has to use the fitted position.
    EXPECT_NEAR(a[CCProlif::kWidth], 0.03f * a[CCProlif::kPosition], 1e-3f);
    EXPECT_GE(a[CCProlif::kPosition], 800.0f);
    EXPECT_LE(a[CCProlif::kPosition], 845.0f);
}

// The options and bounds imposed after every step, in their order.
TEST(CCProlif, CrossReferencedParameters)
{
    // One option slot to set, and the one coefficient to look at afterwards. Rows with NotFixed
    // and a range of 0 to -1 impose nothing, which leaves just the built-in bounds at work.
    struct Case {
        const char* name;
        SInt32 slot;
        UInt8 kind;
        float low, high, value;
        SInt32 coefficient;
        float expected;
    } cases[] = {
        {"free ratio is clamped low", 3, NotFixed, 0, -1, 0, CCProlif::kRatio, 0.25f},
        {"fixed ratio 0.7 is used as 0.6", 2, FixedToValue, 0, -1, 0.7f, CCProlif::kRatio, 0.6f},
        {"fixed ratio 0.45", 2, FixedToValue, 0, -1, 0.45f, CCProlif::kRatio, 0.45f},
        {"fixed background -5 becomes 0", 4, FixedToValue, 0, -1, -5.0f, CCProlif::kBackground, 0.0f},
        {"fixed background 12", 4, FixedToValue, 0, -1, 12.0f, CCProlif::kBackground, 12.0f},
        {"fixed CV 4 of position 300", 1, FixedToValue, 0, -1, 4.0f, CCProlif::kWidth, 12.0f},
        {"range above the position", 0, WithinRange, 310, 400, 0, CCProlif::kPosition, 310.0f},
        {"range that is gone", 0, WithinRange, 400, 310, 0, CCProlif::kPosition, 300.0f},
        {"negative height becomes 0", 3, NotFixed, 0, -1, 0, CCProlif::kFirstHeight + 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh per case because the call changes the coefficients in place. The start
        // values break several bounds on purpose: ratio 0.1 is below 0.25, background -2 and the
        // second height -4 are below 0.
        auto model = ProlifWithCoefficients({300.0f, 9.0f, 0.1f, -2.0f, 50.0f, -4.0f});
        CCParameterOptions options[kCCOptionSlots];
        options[c.slot].kind = c.kind;
        options[c.slot].low = c.low;
        options[c.slot].high = c.high;
        options[c.slot].value = c.value;
        // Worked from position 300: a CV of 4 gives width 12, and a range of 310 to 400 lifts the
        // position to 310. The range 400 to 310 has its low end above its high end, so it is
        // ignored and 300 stays.
        model->SetCrossReferencedParameters(options);
        EXPECT_FLOAT_EQ(model->GetCoefficients()[c.coefficient], c.expected);
        // Holds in each case, as the background starts at -2 and must be raised even when the
        // option concerns another coefficient.
        EXPECT_GE(model->GetCoefficients()[CCProlif::kBackground], 0.0f);
    }
}

// Statistics from hand-set heights, the edge of one peak, an invalid model
// and the generations the model does not have.
TEST(CCProlif, StatisticsFromHeights)
{
    ProlifSevenFigures figures;
    GHistogram h(256, 256);
    // These counts make the histogram non-empty. None of the expected values below uses them, as
    // they follow from the coefficients.
    for (SInt32 i = 0; i < 100; ++i) h.AddDataValue(50);
    // Heights 100 each: precursors 100, 50, 25.
    auto three = ProlifWithCoefficients({200.0f, 10.0f, 0.5f, 0.0f, 100.0f, 100.0f, 100.0f});
    // The indices take the heights as the cell numbers of the generations. Areas would give
    // another result here, because on this linear axis the peaks also get narrower with each
    // generation.
    EXPECT_NEAR(ProlifAttr(*three, &h, kAttrDivisionIndex), 100.0f / 175.0f, 1e-3f);
    EXPECT_NEAR(ProlifAttr(*three, &h, kAttrProliferationIndex), 100.0f / 75.0f, 1e-3f);
    EXPECT_NEAR(ProlifAttr(*three, &h, kAttrPctDivided), 7500.0f / 175.0f, 1e-2f);
    EXPECT_NEAR(ProlifAttr(*three, &h, kAttrExpansionIndex), 300.0f / 175.0f, 1e-3f);
    EXPECT_NEAR(ProlifAttr(*three, &h, kAttrReplicationIndex), 200.0f / 75.0f, 1e-3f);
    // Generations 1 and 2 with equal heights have mean 1.5 and deviation 0.5. Weighting by
    // precursors, 50 to 25, would give about 0.47 and miss the tolerance.
    EXPECT_NEAR(ProlifAttr(*three, &h, kAttrSDDivided), 0.5f, 0.01f);
    // Width 10 at position 200 is 5 percent.
    EXPECT_NEAR(ProlifAttr(*three, &h, kAttrPeakCV), 5.0f, 1e-4f);
    // On a linear axis generation g is a1 a2^g wide.
    EXPECT_NEAR(ProlifAttr(*three, &h, ~2), 100.0f * 2.5f * kCCSqrtPi, 0.01f);
    // Starts non-empty so that the check below sees the text being cleared. The model has
    // generations 0 to 2, so ~3 asks for one past the end.
    SString text("x");
    EXPECT_FALSE(three->GetModelAttribute(&h, ~3, false, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(three->GetModelAttribute(&h, kAttrCellCounts, false, text));
    EXPECT_FALSE(three->GetModelAttribute(&h, kAttrPctG1, false, text));
    EXPECT_EQ(ProlifAttrText(*three, &h, kAttrModel), "Proliferation");

    // With nothing divided, these indices would be zero over zero. Three of them are defined as 0,
    // while the replication index reports not-a-number.
    auto one = ProlifWithCoefficients({200.0f, 10.0f, 0.5f, 0.0f, 100.0f});
    EXPECT_EQ(ProlifAttr(*one, &h, kAttrProliferationIndex), 0.0f);
    EXPECT_EQ(ProlifAttr(*one, &h, kAttrPctDivided), 0.0f);
    EXPECT_EQ(ProlifAttr(*one, &h, kAttrSDDivided), 0.0f);
    SString notANumber;
    // The expected text is produced by SString itself, so the test does not depend on how
    // not-a-number is spelled.
    notANumber.Assign(std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ(ProlifAttrText(*one, &h, kAttrReplicationIndex), Str(notANumber));

    // An invalid model answers in four ways: MRMS says "Invalid", the model name is still given,
    // the ratio is accepted but left empty, and a generation is refused.
    one->Invalidate();
    EXPECT_EQ(ProlifAttrText(*one, &h, kAttrMRMS), "Invalid");
    EXPECT_EQ(ProlifAttrText(*one, &h, kAttrModel), "Proliferation");
    EXPECT_TRUE(one->GetModelAttribute(&h, kAttrPeakRatio, false, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(one->GetModelAttribute(&h, ~0, false, text));
}

TEST(CCProlif, AttributeNamesAndDefaults)
{
    // "RMS" and "Model" are attributes in their own right yet must not be found by name, just like
    // a name that does not exist. The raw byte in one name is written as an escape, so it does not
    // depend on the encoding of the source.
    const struct {
        const char* name;
        SInt16 code;
    } names[] = {
        {"Generation #3", -4}, {"Generation #0", -1}, {"Peak ratio", kAttrPeakRatio}, {"Rep. Index", kAttrReplicationIndex},
        {"Undiv. \xB5", kAttrUndividedMean}, {"RMS", kCCNoAttribute}, {"Model", kCCNoAttribute},
        {"%G1", kCCNoAttribute}, {"nothing", kCCNoAttribute},
    };
    for (const auto& n : names) EXPECT_EQ(CCProlif::FindAttributeByName(SString(n.name)), n.code) << n.name;
    CCProlif model(8);
    // Starting at -3 takes in the codes of generations 2, 1 and 0, so the negative side is tested
    // along with the named attributes.
    for (SInt16 code = -3; code <= kAttrReplicationIndex; ++code) {
        const bool applicable = code == kAttrModel || (code >= kAttrUndividedMean && code != kAttrCellCounts);
        EXPECT_EQ(model.AttributeApplicable(code, false), applicable) << code;
        EXPECT_EQ(CCProlif::AttributeByDefault(code), code == 0 || code == kAttrMRMS || code == kAttrMRMSV) << code;
    }
}

// The factory's kind 7, the stream round trip, streams of the layout
// without a background, and records too short to hold the shared
// coefficients.
TEST(CCProlif, StreamFormAndOlderLayout)
{
    std::unique_ptr<CCModel> made(CCModel::CreateNewModel(kCCTypeProliferation));
    auto* prolif = dynamic_cast<CCProlif*>(made.get());
    ASSERT_NE(prolif, nullptr);
    EXPECT_EQ(prolif->GetNPeaks(), 8);
    // Four shared coefficients plus eight heights.
    EXPECT_EQ(prolif->GetNCoefficients(), 12);
    // Each value differs, so a shifted or swapped coefficient shows, and quarters are exact in a
    // float, so the comparison after reading needs no tolerance.
    for (SInt32 i = 0; i < 12; ++i) prolif->GetCoefficients()[i] = static_cast<float>(i) + 0.25f;
    CommonHandleStream out;
    out.SetVersion(74);
    made->WriteToStream(out);
    const std::vector<UInt8> bytes = StreamBytes(out);
    // A 2-byte kind, one further byte, a 4-byte coefficient count and 12 floats of 4 bytes. The
    // first float, 0.25, appears as 3E 80 00 00 in the bytes checked next.
    ASSERT_EQ(bytes.size(), 2u + 1u + 4u + 48u);
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 11),
              (std::vector<UInt8>{0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x3E, 0x80, 0x00, 0x00}));
    CommonHandleStream in;
    SInt32 length = static_cast<SInt32>(bytes.size());
    in.PutBytes(bytes.data(), length);
    // Writing left the marker at the end, so it must go back to the start before the factory can
    // read the kind.
    in.SetMarker(0, streamFrom_Start);
    std::unique_ptr<CCModel> back(CCModel::CreateFromStream(in));
    auto* read = dynamic_cast<CCProlif*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetNPeaks(), 8);
    for (SInt32 i = 0; i < 12; ++i) EXPECT_EQ(read->GetCoefficients()[i], static_cast<float>(i) + 0.25f);

    // Five values in the layout without a background. The helper takes them for four shared ones
    // and one height, hence a peak count of 1, which the adjustment must leave alone.
    auto old = ProlifWithCoefficients({100.0f, 5.0f, 0.5f, 7.0f, 9.0f});   // a0 a1 a2 h0 h1
    const SInt32 peaks = old->GetNPeaks();
    old->AdjustCoefficientsForStreamVersion(50);
    EXPECT_EQ(old->GetNCoefficients(), 5);
    // Version 50 changes nothing, while 49 inserts a background of 0 at index 3 and moves 7 and 9
    // up by one. The order of the two calls matters, because the second alters the model.
    old->AdjustCoefficientsForStreamVersion(49);
    ASSERT_EQ(old->GetNCoefficients(), 6);
    const float* c = old->GetCoefficients();
    EXPECT_EQ(std::vector<float>(c, c + 6), (std::vector<float>{100.0f, 5.0f, 0.5f, 0.0f, 7.0f, 9.0f}));
    EXPECT_EQ(old->GetNPeaks(), peaks);

    // The double is shared between tests, so it is cleared here to make the single notice expected
    // below this record's own.
    TheNotificationDouble().Reset();
    // Well formed but too small: kind 7, a count of 2 and eight bytes for two floats, fewer than
    // the four coefficients shared by all generations.
    const std::vector<UInt8> shortRecord = {0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
    CommonHandleStream damaged;
    SInt32 shortLength = static_cast<SInt32>(shortRecord.size());
    damaged.PutBytes(shortRecord.data(), shortLength);
    damaged.SetMarker(0, streamFrom_Start);
    try {
        // If the read wrongly succeeds, the model is deleted first and the failure recorded after
        // it, so the test does not leak.
        delete CCModel::CreateFromStream(damaged);
        ADD_FAILURE() << "read a record of two coefficients";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
    }
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);

    prolif->SetConstrainedFit(true);
    prolif->Validate();
    // A copy takes the settings, here the constrained flag and the peak count, but not the result:
    // it starts out invalid, and its first height is 0 where the source holds 4.25.
    std::unique_ptr<CCModel> copy(prolif->CopyModel());
    auto* copied = dynamic_cast<CCProlif*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->IsValid());
    EXPECT_TRUE(copied->IsConstrainedFit());
    EXPECT_EQ(copied->GetNPeaks(), 8);
    EXPECT_EQ(copied->GetCoefficients()[4], 0.0f);
}

// With the constrained flag only bins within two widths of the generation
// span are fitted, and on a log axis the model is 0 three widths beyond it;
// without it the model follows the data there.
TEST(CCProlif, ConstrainedSpan)
{
    auto data = prolifsynth::MakeProlifData({{5000, 5000, 5000}}, 5u);
    GHistogram* h = data->histogram.get();
    const double p0 = data->centres[0];
    // Generation 3 is one past the last the model has, 0 to 2. The lower end of the span is
    // measured from there, and positions fall as generations rise, so p0 is the upper end.
    const double p3 = CCProlif::GetProlifPeakPosition(3, data->parameter, 0.5f, static_cast<float>(p0), 0.0f, 1.0f);
    // The width of 25 sets the distances used below: two widths are 50 and three are 75.
    auto model = ProlifWithCoefficients({static_cast<float>(p0), 25.0f, 0.5f, 0.0f, 100.0f, 100.0f, 100.0f});
    std::vector<float> x(1024), y(1024), sig(1024);
    // Fills the three arrays through bare pointers and returns how many entries it used, so they
    // must be large enough for the histogram. The second call reuses them, and only the first kept
    // entries are looked at.
    const SInt32 all = model->SetUpArrays(x.data(), y.data(), sig.data(), h);
    model->SetConstrainedFit(true);
    const SInt32 kept = model->SetUpArrays(x.data(), y.data(), sig.data(), h);
    EXPECT_LE(kept, all);
    // The limit is truncated because bins sit at whole numbers.
    EXPECT_GE(x[0], std::trunc(p3 - 50.0));
    EXPECT_LE(x[static_cast<size_t>(kept - 1)], std::trunc(p0 + 50.0));
    // Empty bins are left out of the fit.
    for (SInt32 i = 0; i < kept; ++i) EXPECT_GT(y[static_cast<size_t>(i)], 0.1f);

    // 80 lies just past the three widths of 75. The 40 counts added there make the data non-zero,
    // otherwise following the data and returning 0 would look the same.
    const float beyond = static_cast<float>(p0 + 80.0);
    h->AddCountAtValue(static_cast<SInt32>(beyond), 40);
    float v = -1, c1, c2, c3;
    model->GetModelValue(beyond, v, h, c1, c2, c3);
    EXPECT_EQ(v, 0.0f);
    model->SetConstrainedFit(false);
    model->GetModelValue(beyond, v, h, c1, c2, c3);
    EXPECT_EQ(v, h->GetValueAtBucket(static_cast<SInt32>(beyond)));
    // One generation alone at its own centre.
    model->GetModelValue(static_cast<float>(p0), v, h, c1, c2, c3, 0);
    EXPECT_NEAR(v, 100.0f, 1e-3f);
}

// Drawing keeps one polygon per generation and rebuilds them when the
// vertical range changes.
TEST(CCProlif, DrawsOneCurvePerGeneration)
{
    auto data = prolifsynth::MakeProlifData({{5000, 5000, 5000}}, 6u);
    GHistogram* h = data->histogram.get();
    CCProlif model(3);
    CCParameterOptions options[kCCOptionSlots];
    SString saved;
    ASSERT_TRUE(model.Compute(h, options, nullptr, saved));
    // Records one drawing and returns its size. The recorder is a shared object, so each open
    // needs its close, and the length is read only after closing. The rectangle is top, left,
    // bottom, right, which makes it 500 wide and 300 high like the dimension passed to Draw.
    auto record = [&](float yHigh) {
        Pic pic;
        Rect r = {0, 0, 300, 500};
        sPicGraph.OpenPicForRecording(&pic, r);
        model.Draw(SDimension16{500, 300}, 0.0f, 1024.0f, 0.0f, yHigh, h, true, true, true);
        sPicGraph.ClosePicture(&pic);
        return pic.GetRecord().Length();
    };
    EXPECT_GT(record(400.0f), 300);
    EXPECT_EQ(model.ComponentPolygonCount(), 3u);
    // A new upper limit forces the polygons to be rebuilt. The count must still be 3, not 6, so
    // the old ones have to go first.
    EXPECT_GT(record(800.0f), 300);
    EXPECT_EQ(model.ComponentPolygonCount(), 3u);
    EXPECT_FALSE(model.IsConstrainedFit());
    model.Invalidate();
    // The polygons belong to the fit that has just been discarded, so they are dropped with it.
    EXPECT_EQ(model.ComponentPolygonCount(), 0u);
}
