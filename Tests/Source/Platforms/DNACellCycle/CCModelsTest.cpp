/*
 * Tests what the cell-cycle models share: fitting a Gaussian, computing or restoring coefficients,
 * S-phase shares, streaming, copying, drawing and the checks that reject a fit. A small model with
 * one peak and a constant S phase stands in where exact results are wanted; its histograms are
 * rounded Gaussians without noise, and it counts its fits so that a test can tell a fit from a
 * restore. The Watson and Dean-Jett-Fox models serve for streaming and copying and, on synthetic
 * DNA histograms, for the checks. Compute comes before drawing, since an invalid model draws
 * nothing.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"

#include "Platform/Framework/LException.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCDeanJettFox.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"
#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// One Gaussian peak (h, m, w) whose S phase is a constant offset.
class CCOnePeakTestModel : public CCModel {
public:
    // A count other than 3 lets a test offer saved text whose number of coefficients does not
    // match the model.
    explicit CCOnePeakTestModel(SInt32 n = 3) { SetNCoefficients(n); }
    bool GetModelAttribute(GHistogram*, SInt16, bool, SString&) override { return false; }
    bool AttributeApplicable(SInt16, bool) const override { return true; }
    RGBColor GetModelColor() const override { return RGBColor{65535, 0, 0}; }
    void WriteModel(SCommonStreamIO& stream) override { stream << static_cast<SInt16>(kCCTypeWatson); }
    // Starts from the count at bucket 100 with mean 95 and width 8, near but not on the peak of
    // 100 and 10 that the tests use, so the fit has to move. The coefficients are refined in
    // place, and the fit's success becomes the result.
    bool ComputeModel(GHistogram* h, CCParameterOptions*) override
    {
        ++fits;
        float* a = fCoefficients;
        a[0] = h->GetValueAtBucket(100);
        a[1] = 95.0f;
        a[2] = 8.0f;
        return FitGaussian(h, false, 60, 140, a[0], a[1], a[2], Bound{}, Bound{});
    }
    // The width is sqrt(2) times the SD, as the exponent is -z * z without a factor of one half.
    // At one width from the mean the peak has fallen to 1/e. The constant offset is returned as
    // the second component and is part of the total.
    bool GetModelValue(float x, float& total, GHistogram*, float& c1, float& c2, float& c3) override
    {
        const float z = (x - fCoefficients[1]) / fCoefficients[2];
        c1 = fCoefficients[0] * std::exp(-z * z);
        c2 = sOffset;
        c3 = 0.0f;
        total = c1 + c2;
        return true;
    }
    float SValue(float, float) override { return sOffset; }
    // The range holds 21 buckets, 10 to 30, with the upper bound excluded. As 21 does not divide
    // by 4, the quarters have to place one bucket left over.
    void GetSPhaseBounds(SInt32, SInt32& low, SInt32& high) override
    {
        low = 10;
        high = 31;
    }
    float sOffset = 0.0f;
    int fits = 0;
};

// Counts are rounded to whole events and carry no noise, which is why the tests can ask for a mean
// and width within 0.01 bucket.
std::unique_ptr<GHistogram> OnePeakHistogram(SInt32 nBuckets, float h, float m, float w)
{
    auto histogram = std::make_unique<GHistogram>(nBuckets, nBuckets);
    for (SInt32 i = 0; i < nBuckets; ++i) {
        const float z = (static_cast<float>(i) - m) / w;
        histogram->SetBucketValue(i, static_cast<SInt32>(std::lround(h * std::exp(-z * z))));
    }
    return histogram;
}

void CCModelsTestFill(CommonHandleStream& s, const std::vector<UInt8>& bytes)
{
    SInt32 n = static_cast<SInt32>(bytes.size());
    s.PutBytes(bytes.data(), n);
    // Without the return to the start, reading would begin behind the bytes just written.
    s.SetMarker(0, streamFrom_Start);
}

}  // namespace

// Single-peak fits recover the peak and honour the bounds: free, width fixed,
// mean fixed, both fixed, and a mean range that excludes the true mean.
TEST(CCModelFitGaussian, RecoversAPeakWithinItsBounds)
{
    auto h = OnePeakHistogram(256, 5000.0f, 100.0f, 10.0f);
    struct Row {
        const char* name;
        Bound mean, width;
        float m, w;
    };
    // Equal limits fix a parameter. In the last row the true mean of 100 lies above the range, so
    // the fit must stop at the nearer limit, 97; its width then differs from the true one, and -1
    // leaves width and height unchecked.
    const Row rows[] = {
        {"free", Bound{}, Bound{}, 100.0f, 10.0f},
        {"width fixed", Bound{}, Bound{10.0f, 10.0f}, 100.0f, 10.0f},
        {"mean fixed", Bound{100.0f, 100.0f}, Bound{}, 100.0f, 10.0f},
        {"both fixed", Bound{100.0f, 100.0f}, Bound{10.0f, 10.0f}, 100.0f, 10.0f},
        {"mean range", Bound{90.0f, 97.0f}, Bound{}, 97.0f, -1.0f},
    };
    CCOnePeakTestModel model;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fixed parameter starts at its fixed value. The free ones start at 96 and 7, away from
        // the answer, and 96 also lies inside the 90 to 97 range of the last row.
        float hh = 4000.0f, m = r.mean.IsFixed() ? r.mean.low : 96.0f, w = r.width.IsFixed() ? r.width.low : 7.0f;
        EXPECT_TRUE(model.FitGaussian(h.get(), false, 60, 140, hh, m, w, r.mean, r.width));
        EXPECT_NEAR(m, r.m, 0.01f);
        if (r.w > 0.0f) {
            EXPECT_NEAR(w, r.w, 0.01f);
            EXPECT_NEAR(hh, 5000.0f, 5.0f);
        }
    }
}

// Without data points the fit fails and keeps its starting peak (clamped);
// with the S phase subtracted the fit sees the data less the offset.
TEST(CCModelFitGaussian, NoDataAndSubtraction)
{
    auto h = OnePeakHistogram(256, 5000.0f, 100.0f, 10.0f);
    CCOnePeakTestModel model;
    float hh = -3.0f, m = 96.0f, w = 7.0f;
    // The window runs from 140 down to 60 and so holds no buckets. The negative height is raised
    // to 0, while mean and width come back unchanged.
    EXPECT_FALSE(model.FitGaussian(h.get(), false, 140, 60, hh, m, w, Bound{}, Bound{}));
    EXPECT_EQ(hh, 0.0f);
    EXPECT_EQ(m, 96.0f);
    EXPECT_EQ(w, 7.0f);
    // A window that starts past the last bucket (a log parameter's peak estimate).
    EXPECT_FALSE(model.FitGaussian(h.get(), false, 300, 320, hh, m, w, Bound{}, Bound{}));

    auto raised = std::make_unique<GHistogram>(256, 256);
    for (SInt32 i = 0; i < 256; ++i) raised->SetBucketValue(i, h->EventsAt(i) + 200);
    // The offset equals what was added to each bucket, so subtracting the S phase leaves the
    // original peak and the same height and width are expected. It must be set before the fit,
    // which gets the S phase from the model.
    model.sOffset = 200.0f;
    hh = 4000.0f, m = 96.0f, w = 7.0f;
    EXPECT_TRUE(model.FitGaussian(raised.get(), true, 60, 140, hh, m, w, Bound{}, Bound{}));
    EXPECT_NEAR(hh, 5000.0f, 5.0f);
    EXPECT_NEAR(w, 10.0f, 0.01f);
}

// Compute: fits once, restores from saved text (a wrong count restores
// nothing), leaves a valid model alone, and scales drawing by buckets / 256.
TEST(CCModelCompute, SavedTextFitsAndDisplayScale)
{
    auto h = OnePeakHistogram(200, 5000.0f, 100.0f, 10.0f);
    CCParameterOptions options[kCCOptionSlots];
    CCOnePeakTestModel model;
    SString saved;
    ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved));
    EXPECT_EQ(model.fits, 1);
    EXPECT_FLOAT_EQ(model.GetDisplayScale(), 200.0f / 256.0f);
    EXPECT_LT(model.GetRMS(), 1.0f);
    // The model is already valid, so Compute returns without reading this text: neither the string
    // nor the number of fits changes.
    SString kept("3,1.5,10,20,30");
    EXPECT_TRUE(model.Compute(h.get(), options, nullptr, kept));
    EXPECT_STREQ(kept, "3,1.5,10,20,30");
    EXPECT_EQ(model.fits, 1);

    SString text;
    model.SaveCoefficients(text);
    CCOnePeakTestModel restored;
    SString copy(text);
    EXPECT_TRUE(restored.Compute(h.get(), options, nullptr, copy));
    // Restoring uses up the text, leaving the string empty, and runs no fit.
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(restored.fits, 0);
    // The text carries the default significant figures.
    for (SInt32 i = 0; i < 3; ++i)
        EXPECT_NEAR(restored.GetCoefficients()[i], model.GetCoefficients()[i], 1e-3f * model.GetCoefficients()[i]);

    struct Row {
        SInt32 n;
        const char* text;
        bool valid;
        float rms;
    };
    // The text holds the count, the RMS and then the coefficients. In the second row the model
    // expects 8 where the text says 3, and in the third the coefficients are absent. Both leave
    // the model invalid although the RMS has been taken over, and neither falls back to a fit.
    const Row rows[] = {{3, "3,1.5,10,20,30", true, 1.5f}, {8, "3,1.5,10,20,30", false, 1.5f}, {3, "3,2", false, 2.0f}};
    for (const Row& r : rows) {
        CCOnePeakTestModel m(r.n);
        SString s(r.text);
        EXPECT_EQ(m.Compute(h.get(), options, nullptr, s), r.valid) << r.text;
        EXPECT_EQ(m.GetRMS(), r.rms) << r.text;
        EXPECT_EQ(m.fits, 0);
        if (r.valid) {
            EXPECT_EQ(m.GetCoefficients()[2], 30.0f);
        }
    }
    // 1024 buckets / 256 gives a scale of 4, against 200 / 256 = 0.78 above.
    auto big = OnePeakHistogram(1024, 5000.0f, 100.0f, 10.0f);
    CCOnePeakTestModel scaled;
    SString none;
    scaled.Compute(big.get(), options, nullptr, none);
    EXPECT_EQ(scaled.GetDisplayScale(), 4.0f);
}

// S-phase quarters cover the bounds without gaps; the third absorbs the
// remainder; the fraction is per histogram event.
TEST(CCModelSPhase, QuarterBoundsAndFraction)
{
    CCOnePeakTestModel model;
    GHistogram h(256, 256);
    // All 1000 events lie in bucket 0, outside the S phase, so the percentage below has to be
    // taken of the whole histogram and not of the S-phase buckets.
    h.SetBucketValue(0, 1000);
    struct Row {
        SInt16 code;
        bool split;
        SInt32 low, high;
    };
    // 21 / 4 gives 5 buckets a quarter, and the third takes 6: the limits are 10, 15, 20, 26 and
    // 31. A quarter's code without the split gets the whole range, as the last row shows.
    const Row rows[] = {{kAttrPctS, false, 10, 31}, {kAttrPctS1, true, 10, 15},   {kAttrPctS2, true, 15, 20},
                        {kAttrPctS3, true, 20, 26}, {kAttrPctS4, true, 26, 31},   {kAttrPct2ndS1, true, 10, 15},
                        {kAttrPct2ndS3, true, 20, 26}, {kAttrPctS1, false, 10, 31}};
    for (const Row& r : rows) {
        SInt32 low = -1, high = -1;
        model.GetSPhaseAttributeBounds(&h, r.code, r.split, low, high);
        EXPECT_EQ(low, r.low) << r.code;
        EXPECT_EQ(high, r.high) << r.code;
    }
    model.sOffset = 2.0f;
    SString text;
    model.GetSPhaseAttribute(&h, kAttrPctS, false, text);
    EXPECT_STREQ(text, "4.2");   // 21 buckets x 2 / 1000 events
}

// The stream form: type, visibility, count, big-endian floats; a model read
// back is not valid; damaged records are refused with notice 76.
TEST(CCModelStream, RoundTripAndCorruptRecords)
{
    CCWatsonPragmatic model;
    model.SetVisibility(false);
    // Halves are exact in binary, so the values read back can be compared for equality. Each
    // coefficient differs from the others, which would reveal a wrong order.
    for (SInt32 i = 0; i < 8; ++i) model.GetCoefficients()[i] = static_cast<float>(i) + 0.5f;
    CommonHandleStream out;
    model.WriteToStream(out);
    const std::vector<UInt8> bytes = StreamBytes(out);
    // Two bytes of type (2), one of visibility (0), four of count (8), then 0.5 as 3F 00 00 00.
    // With eight floats of four bytes the record is 39 bytes long.
    const std::vector<UInt8> head = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08, 0x3F, 0x00, 0x00, 0x00};
    ASSERT_EQ(bytes.size(), 2u + 1u + 4u + 32u);
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 11), head);

    CommonHandleStream in;
    CCModelsTestFill(in, bytes);
    std::unique_ptr<CCModel> back(CCModel::CreateFromStream(in));
    ASSERT_NE(dynamic_cast<CCWatsonPragmatic*>(back.get()), nullptr);
    EXPECT_FALSE(back->IsValid());
    EXPECT_FALSE(back->IsVisible());
    for (SInt32 i = 0; i < 8; ++i) EXPECT_EQ(back->GetCoefficients()[i], model.GetCoefficients()[i]);

    const std::vector<std::vector<UInt8>> corrupt = {
        {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00},   // type 1 names no model
        {0x00, 0x63, 0x01, 0x00, 0x00, 0x00, 0x00},   // unknown type
        {0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x1F},   // 31 coefficients
        {0x00, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},   // negative count
    };
    for (const auto& record : corrupt) {
        // Clears the notices of the previous record, so that exactly one can be expected for each.
        TheNotificationDouble().Reset();
        CommonHandleStream s;
        CCModelsTestFill(s, record);
        try {
            // The caller owns the model that is returned; deleting it keeps the test from leaking
            // if a damaged record is read after all.
            delete CCModel::CreateFromStream(s);
            ADD_FAILURE() << "read a damaged record, type " << int(record[1]);
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("appears to be corrupted"), std::string::npos);
    }
}

// Only the kind of model and its visibility carry over to a copy. The source is made valid, hidden
// and non-zero first, so that each expectation differs from what a plain member-by-member copy or
// a new visible model would give.
TEST(CCModelCopy, CopyIsInvalidWithZeroCoefficients)
{
    CCWatsonPragmatic model;
    model.SetVisibility(false);
    for (SInt32 i = 0; i < 8; ++i) model.GetCoefficients()[i] = 3.0f;
    model.Validate();
    std::unique_ptr<CCModel> copy(model.CopyModel());
    ASSERT_NE(dynamic_cast<CCWatsonPragmatic*>(copy.get()), nullptr);
    EXPECT_FALSE(copy->IsValid());
    EXPECT_FALSE(copy->IsVisible());
    ASSERT_EQ(copy->GetNCoefficients(), 8);
    for (SInt32 i = 0; i < 8; ++i) EXPECT_EQ(copy->GetCoefficients()[i], 0.0f);
    // An unknown type yields null here, whereas the same type, 0x63, read from a stream raises an
    // error. Callers of this function have to test the pointer.
    EXPECT_EQ(CCModel::CreateNewModel(99), nullptr);
}

// Drawing records the curves of a valid, visible model only, and a later
// draw with another value axis rebuilds them.
TEST(CCModelDraw, RecordsCurvesOfValidVisibleModels)
{
    auto h = OnePeakHistogram(256, 5000.0f, 100.0f, 10.0f);
    CCOnePeakTestModel model;
    CCParameterOptions options[kCCOptionSlots];
    SString saved;
    ASSERT_TRUE(model.Compute(h.get(), options, nullptr, saved));
    // Draws into a recorded picture and returns the record's length, a measure of how much was
    // drawn. The rectangle lists top, left, bottom, right, so it matches the dimension of 500 by
    // 300.
    auto record = [&](float yHigh, bool visible) {
        model.SetVisibility(visible);
        Pic pic;
        Rect r = {0, 0, 300, 500};
        sPicGraph.OpenPicForRecording(&pic, r);
        model.Draw(SDimension16{500, 300}, 0.0f, 256.0f, 0.0f, yHigh, h.get(), true, true, true);
        sPicGraph.ClosePicture(&pic);
        return pic.GetRecord().Length();
    };
    const SInt32 drawn = record(6000.0f, true);
    EXPECT_GT(drawn, 100);
    // Halving the upper end of the value axis must still give curves, though those of the first
    // draw were made for another scale.
    EXPECT_GT(record(3000.0f, true), 100);
    EXPECT_LT(record(6000.0f, false), 40);
    // Comes last because the model stays invalid from here on: it is visible again, yet nothing
    // but the picture's own few bytes may be recorded.
    model.Invalidate();
    EXPECT_LT(record(6000.0f, true), 40);
}

namespace {

// A cut of the data (a debris filter) through a peak, or next to it: the
// fit cannot measure the peak's position or share there and fails saying
// so; a cut well clear of both peaks leaves the fit a result.
TEST(CCModelCheck, APeakTheDataAreCutThroughFails)
{
    const ccsynth::DNACase c{"cut", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, true};
    // In buckets: G1 at 200 with an SD of 8, G2 at 390 with an SD of 15.6. The clear cut thus
    // keeps about 160 to 468, and the cut one SD below G1 begins at 192.
    const float sd1 = c.g1Mean * c.sdOverMean, g2 = c.g1Mean * c.g2Ratio, sd2 = g2 * c.sdOverMean;
    struct Cut {
        const char* name;
        float low, high;   // buckets
        bool cutThrough;
    };
    const Cut kCuts[] = {
        {"clear of both", c.g1Mean - 5.0f * sd1, g2 + 5.0f * sd2, false},
        {"one SD below G1", c.g1Mean - sd1, 1023.0f, true},
        {"at G1", c.g1Mean, 1023.0f, true},
        {"at G2", 20.0f, g2, true},
        {"one SD above G2", 20.0f, g2 + sd2, true},
    };
    for (const Cut& cut : kCuts) {
        for (bool watson : {true, false}) {
            SCOPED_TRACE(std::string(cut.name) + (watson ? ", Watson" : ", Dean-Jett-Fox"));
            // Made anew for each model, since Chop changes the histogram. The same seed gives both
            // models the same data.
            auto h = ccsynth::MakeDNAHistogram(c, 9u);
            h->Chop(SInt32(cut.low), SInt32(cut.high));
            std::unique_ptr<CCModel> model;
            if (watson) model = std::make_unique<CCWatsonPragmatic>();
            else model = std::make_unique<CCFoxSynch>(false);
            CCParameterOptions options[kCCOptionSlots];
            SString saved;
            const bool valid = model->Compute(h.get(), options, nullptr, saved);
            const float* a = model->GetCoefficients();
            if (cut.cutThrough) {
                EXPECT_FALSE(valid) << "G1 " << a[1] << " G2 " << a[4];
                // Being invalid is not enough: the reason must be the cut and not some other check
                // that happens to fail.
                EXPECT_EQ(model->GetFailure(), CCFitFailure::kPeakCut) << CCFitFailureReason(model->GetFailure());
            } else {
                ASSERT_TRUE(valid) << CCFitFailureReason(model->GetFailure());
                // Coefficients 1 and 4 are the G1 and G2 means in both models, so the same lines
                // can check either.
                EXPECT_NEAR(a[1], c.g1Mean, 0.01f * c.g1Mean);
                EXPECT_NEAR(a[4], g2, 0.01f * g2);
            }
        }
    }
}

}  // namespace

// A G2 sought freely lies at twice its G1 within the instrument's linearity
// (1.9-2.1): a peak further off belongs to another population, and a fit
// that takes it for G2 is no result.
TEST(CCModelCheck, AFreeG2OffTwiceItsG1IsNoG2)
{
    struct Row {
        float ratio;
        bool valid;
    };
    // With G1 at 200 the accepted range is 380 to 420. The ratios place G2 at 360, 372, 390, 408
    // and 432, so the second and the last lie just outside it on either side.
    const Row kRows[] = {{1.8f, false}, {1.86f, false}, {1.95f, true}, {2.04f, true}, {2.16f, false}};
    for (const Row& row : kRows) {
        const ccsynth::DNACase c{"ratio", 200.0f, 0.03f, row.ratio, 60.0f, 25.0f, 15.0f, false};
        for (bool watson : {true, false}) {
            SCOPED_TRACE(std::to_string(row.ratio) + (watson ? ", Watson" : ", Dean-Jett-Fox"));
            auto h = ccsynth::MakeDNAHistogram(c, 5u);
            std::unique_ptr<CCModel> model;
            if (watson) model = std::make_unique<CCWatsonPragmatic>();
            else model = std::make_unique<CCFoxSynch>(false);
            // The options stay at their defaults, which leave the G2 mean free. A ratio or range
            // set by the user would lift this rule.
            CCParameterOptions options[kCCOptionSlots];
            SString saved;
            const bool valid = model->Compute(h.get(), options, nullptr, saved);
            const float* a = model->GetCoefficients();
            EXPECT_EQ(valid, row.valid) << "G1 " << a[1] << " G2 " << a[4];
            if (!row.valid) {
                EXPECT_EQ(model->GetFailure(), CCFitFailure::kNoG2Peak);
            }
        }
    }
}
