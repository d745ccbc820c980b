#include "Source/Analysis/Platforms/Kinetics/GTimeSeries.h"

#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Tests/Source/GraphingAlgsAndObjs/GHistogramTestSupport.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A sample with a time column and one y column ("FL1"), linear scales, so
// scale values equal channels. Time runs 0..399 with a hole at 200..249;
// bin 3 of width 50 (start 0) therefore holds no events at all.
struct TSSample {
    std::vector<UInt16> time, y;
    std::unique_ptr<pbfixture::PBSample> data;
    TSSample()
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> value(0, 1000);
        for (int i = 0; i < 4000; ++i) {
            const int t = i / 10;
            if (t >= 150 && t < 200) continue;
            time.push_back(UInt16(t));
            // Events of times 100..149 all lie below 300.
            y.push_back(UInt16(t >= 100 && t < 150 ? value(random) % 300 : value(random)));
        }
        data = std::make_unique<pbfixture::PBSample>(std::vector<std::string>{"Time", "FL1"},
                                                     std::vector<std::vector<UInt16>>{time, y});
    }
    GParameter* Y() { return data->sample->FindParmByName(SString("FL1"), false); }
};

TimeSeriesInfo TSInfo(UInt8 calculation, float threshold = 0.0f, float percentile = 90.0f)
{
    return TimeSeriesInfo{kSmoothNone, 3, calculation, threshold, percentile};
}

ScalingInfo TSScaling(bool autoScale = true, double low = 0.0, double high = 0.0)
{
    return ScalingInfo{low, high, UInt8(autoScale ? 1 : 0)};
}

// A parameter whose scale value is its channel less 500 (so half of them
// are negative) and which is no plain parameter, so no table stands in for it.
class TSShiftedParameter : public GParameter {
public:
    using GParameter::GParameter;
    double GetScaleValue(SInt32 i, bool) override { return double(GetShort(i)) - 500.0; }
};

}  // namespace

// Every calculation against the per-bin statistic computed plainly from the
// member events' values with the bin rule.
TEST(GTimeSeriesTest, EachCalculationEqualsAPlainPerBinComputation)
{
    TSSample s;
    std::vector<SInt32> members;
    for (SInt32 i = 0; i < SInt32(s.time.size()); ++i)
        if (i % 3 != 0) members.push_back(i);
    const SInt32 mask = s.data->MaskOf(members);
    const SInt32 bins = 9, width = 50;
    const float threshold = 300.0f, percentile = 75.0f;
    GParameter* y = s.Y();
    for (UInt8 calc = 0; calc <= 8; ++calc) {
        SCOPED_TRACE(int(calc));
        GTimeSeries series(y, s.data->mgr, mask, bins, width, TSInfo(calc, threshold, percentile), TSScaling(), 0.0f);
        const bool thresholded = calc >= 4;
        const float t = thresholded ? threshold : 0.0f;
        for (SInt32 b = 0; b < bins; ++b) {
            SCOPED_TRACE(b);
            std::vector<double> in;
            SInt32 all = 0;
            for (SInt32 i : members) {
                const SInt32 bin = std::clamp<SInt32>(s.time[size_t(i)] / width, 0, bins - 1);
                if (bin != b) continue;
                ++all;
                if (s.y[size_t(i)] >= t) in.push_back(s.y[size_t(i)]);
            }
            if (calc == kTSCalcPercentAbove) {
                ASSERT_EQ(series.MissingValue(b), all == 0);
                if (all > 0) {
                    EXPECT_NEAR(series.GetItem(b), 100.0 * double(in.size()) / all, 1e-4);
                }
                continue;
            }
            ASSERT_EQ(series.MissingValue(b), in.empty());
            if (in.empty()) continue;
            double expected = 0.0;
            // 1: average, 2: log average, else a percentile.
            static const int kMethod[] = {0, 1, 2, 0, -1, 0, 1, 2, 0};
            switch (kMethod[calc]) {
                case 1: {
                    double sum = 0;
                    for (double v : in) sum += v;
                    expected = sum / double(in.size());
                    break;
                }
                case 2: {
                    // The mean channel, which is the mean here (linear scale).
                    double sum = 0;
                    for (double v : in) sum += v;
                    expected = y->ChannelToScaleF(float(sum / double(in.size())));
                    break;
                }
                default: {
                    const float q = (calc == kTSCalcPercentile || calc == kTSCalcPercentileAbove) ? percentile : 50.0f;
                    GHistogram h(256, 1024);
                    for (double v : in) h.AddDataValue(SInt32(v));
                    expected = y->ChannelToScaleF(h.ChannelPercentile(q, true));
                    // And it lies within three buckets (4 channels each) of the order statistic.
                    std::sort(in.begin(), in.end());
                    const double plain = in[size_t(std::min<double>(in.size() - 1, q / 100.0 * double(in.size())))];
                    EXPECT_NEAR(expected, plain, 12.0);
                    break;
                }
            }
            EXPECT_NEAR(series.GetItem(b), expected, std::fabs(expected) * 1e-5 + 1e-3);
        }
    }
    // Bin 3 holds no events: missing for every calculation; bin 2's events
    // lie below the threshold: 0 % above, missing for the thresholded means.
    GTimeSeries fraction(y, s.data->mgr, mask, bins, width, TSInfo(kTSCalcPercentAbove, threshold), TSScaling(), 0.0f);
    EXPECT_FALSE(fraction.MissingValue(2));
    EXPECT_EQ(fraction.GetItem(2), 0.0f);
    EXPECT_TRUE(fraction.MissingValue(3));
    GTimeSeries mean(y, s.data->mgr, mask, bins, width, TSInfo(kTSCalcMeanAbove, threshold), TSScaling(), 0.0f);
    EXPECT_TRUE(mean.MissingValue(2));
    // A code past the table computes nothing: zero and present.
    GTimeSeries none(y, s.data->mgr, mask, bins, width, TSInfo(9), TSScaling(), 0.0f);
    for (SInt32 b = 0; b < bins; ++b) EXPECT_FALSE(none.MissingValue(b));
    EXPECT_EQ(none.MaxPeakHeight(), 0.0f);
}

TEST(GTimeSeriesTest, TimeBinsStartTruncatedAndClampAtBothEnds)
{
    TSSample s;
    GTimeSeries series(s.Y(), s.data->mgr, -1, 10, 0, TSInfo(kTSCalcMean), TSScaling(), 12.7f);
    EXPECT_EQ(series.GetStartTime(), 12);
    EXPECT_EQ(series.GetBinWidth(), 1);  // width 0 becomes 1
    struct Case {
        float t;
        SInt32 bin;
    } cases[] = {{0.0f, 0}, {12.0f, 0}, {12.99f, 0}, {13.0f, 1}, {21.5f, 9}, {5000.0f, 9}};
    for (const Case& c : cases) EXPECT_EQ(series.TimeToBin(c.t), c.bin) << c.t;
    EXPECT_EQ(series.BinToTime(3), 15.0f);
    // The last bin collects every later event: times 21..399 minus the hole.
    GTimeSeries fraction(s.Y(), s.data->mgr, -1, 10, 1, TSInfo(kTSCalcPercentAbove, -1.0f), TSScaling(), 12.0f);
    EXPECT_FALSE(fraction.MissingValue(9));
    EXPECT_EQ(fraction.GetItem(9), 100.0f);
}

TEST(GTimeSeriesTest, RangeStatisticsByTimeExcludeTheEndBin)
{
    GVector plain(8);
    const float values[] = {1, 5, 2, 4, 8, 3, 8, 0};
    for (SInt32 i = 0; i < 8; ++i) plain.SetItem(i, values[i]);
    SInt32 first = 2, last = 4;
    EXPECT_FLOAT_EQ(plain.Average(&first, &last), 3.0f);
    // Ties go to the earlier bin; an empty range reports its first bin.
    SInt32 bin = -1;
    float value = -1;
    plain.PeakTimeAndValue(bin, value, nullptr, nullptr);
    EXPECT_EQ(bin, 4);
    EXPECT_EQ(value, 8.0f);
    first = last = 5;
    EXPECT_EQ(plain.Average(&first, &last), 0.0f);
    plain.PeakTimeAndValue(bin, value, &first, &last);
    EXPECT_EQ(bin, 5);
    // Least squares of value on bin index, against the closed form.
    first = 0;
    last = 8;
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = 0; i < 8; ++i) {
        sx += i;
        sy += values[i];
        sxy += i * values[i];
        sxx += i * i;
    }
    EXPECT_NEAR(plain.Slope(&first, &last), (8 * sxy - sx * sy) / (8 * sxx - sx * sx), 1e-5);
    plain.SetMissing(4);
    plain.SetMissing(6);
    float lo = 0, hi = 0;
    plain.GetMinMax(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 5.0f);
    first = 4;
    last = 6;
    EXPECT_EQ(plain.Slope(&first, &last), 0.0f);  // one present bin
    // Out-of-range bounds are clamped.
    first = -5;
    last = 99;
    EXPECT_NEAR(plain.Average(&first, &last), (1 + 5 + 2 + 4 + 3 + 0) / 6.0, 1e-6);

    // A slice from 10 to 20 of bins of 5 from 0 covers bins 2 and 3.
    TSSample s;
    GTimeSeries series(s.Y(), s.data->mgr, -1, 80, 5, TSInfo(kTSCalcMean), TSScaling(), 0.0f);
    float from = 10, to = 20;
    SInt32 b2 = 2, b4 = 4;
    EXPECT_FLOAT_EQ(series.Average(&from, &to), series.GVector::Average(&b2, &b4));
    EXPECT_FLOAT_EQ(series.Slope(&from, &to), series.GVector::Slope(&b2, &b4) / 5.0f);
    float peakTime = 0, peak = 0;
    series.PeakTimeAndValue(peakTime, peak, &from, &to);
    EXPECT_TRUE(peakTime == 10.0f || peakTime == 15.0f);
    EXPECT_EQ(peak, std::max(series.GetItem(2), series.GetItem(3)));
}

TEST(GTimeSeriesTest, SizeAndCentralPeak)
{
    GVector big(5000);
    EXPECT_EQ(big.GetNItems(), 4096);
    EXPECT_EQ(big.GetNMissingBits(), 5000);
    big.SetMissing(4999);  // inside the bits, outside the bins: harmless
    EXPECT_TRUE(big.MissingValue(4999));
    GVector v(100);
    v.SetItem(0, 50.0f);   // outside the central 96 bins
    v.SetItem(99, 40.0f);
    v.SetItem(10, 7.0f);
    EXPECT_EQ(v.CentralPeakHeight(), 7.0f);
    EXPECT_EQ(v.MaxPeakHeight(), 50.0f);
    GVector small(3);
    small.SetItem(0, 2.0f);
    EXPECT_EQ(small.CentralPeakHeight(), 2.0f);
}

TEST(GTimeSeriesTest, SmoothingLaws)
{
    const float raw[] = {0, 3, 9, 3, 0, 6, 0};
    auto make = [&] {
        auto v = std::make_unique<GVector>(7);
        for (SInt32 i = 0; i < 7; ++i) v->SetItem(i, raw[i]);
        return v;
    };
    // Moving average: width 0 is used as 1 (three bins), cut at the ends.
    auto moving = make();
    moving->Smooth(kSmoothMovingAverage, 0);
    EXPECT_TRUE(moving->IsSmoothed());
    EXPECT_FLOAT_EQ(moving->GetItem(0), 1.5f);
    EXPECT_FLOAT_EQ(moving->GetItem(2), 5.0f);
    EXPECT_FLOAT_EQ(moving->GetRawItem(2), 9.0f);
    // Width 500 is used as 100: every bin becomes the overall mean.
    auto wide = make();
    wide->Smooth(kSmoothMovingAverage, 500);
    for (SInt32 i = 0; i < 7; ++i) EXPECT_NEAR(wide->GetItem(i), 3.0f, 1e-5);
    // Gaussian: weights e^-(d/w)^2 falling from the centre.
    auto gauss = make();
    gauss->Smooth(kSmoothGaussian, 2);
    const double w1 = std::exp(-0.25), w2 = std::exp(-1.0);
    EXPECT_NEAR(gauss->GetItem(2), (9 + w1 * (3 + 3) + w2 * (0 + 0)) / (1 + 2 * w1 + 2 * w2), 1e-5);
    EXPECT_NEAR(gauss->GetItem(0), (0 + w1 * 3 + w2 * 9) / (1 + w1 + w2), 1e-5);
    // A missing bin stays missing, keeps 0 and does not count for neighbours.
    auto holes = make();
    holes->SetMissing(2);
    holes->Smooth(kSmoothMovingAverage, 1);
    EXPECT_TRUE(holes->MissingValue(2));
    EXPECT_EQ(holes->GetItem(2), 0.0f);
    EXPECT_FLOAT_EQ(holes->GetItem(1), 1.5f);
    EXPECT_FLOAT_EQ(holes->GetItem(3), 1.5f);
    // A second non-zero algorithm keeps the first copy; 0 drops it.
    holes->Smooth(kSmoothGaussian, 3);
    EXPECT_FLOAT_EQ(holes->GetItem(1), 1.5f);
    holes->Smooth(kSmoothNone, 3);
    EXPECT_FALSE(holes->IsSmoothed());
    EXPECT_EQ(holes->GetItem(1), 3.0f);
    // An unknown algorithm has no weights: every present bin becomes missing.
    auto unknown = make();
    unknown->Smooth(7, 2);
    for (SInt32 i = 0; i < 7; ++i) EXPECT_TRUE(unknown->MissingValue(i));
}

TEST(GTimeSeriesTest, ScalingAndAutoscaledLimits)
{
    TSSample s;
    GTimeSeries fraction(s.Y(), s.data->mgr, -1, 8, 50, TSInfo(kTSCalcPercentAbove, 500.0f), TSScaling(), 0.0f);
    EXPECT_EQ(fraction.GetScaleInfo().yMaximum, 100.0);
    GTimeSeries mean(s.Y(), s.data->mgr, -1, 8, 50, TSInfo(kTSCalcMean), TSScaling(), 0.0f);
    EXPECT_EQ(mean.GetScaleInfo().yMinimum, 0.0);
    EXPECT_EQ(mean.GetScaleInfo().yMaximum, s.Y()->ChannelToScaleF(1024.0f));
    double low = 0, high = 0;
    float lo = 0, hi = 0;
    mean.GVector::GetMinMax(lo, hi);
    mean.GetMinMax(low, high);
    EXPECT_NEAR(high, hi + 0.05 * (hi - lo), 1e-3);
    EXPECT_NEAR(low, std::max(0.0, lo - 0.05 * (hi - lo)), 1e-3);
    mean.SetScaleInfo(TSScaling(false, -5.0, 7.0));
    mean.GetMinMax(low, high);
    EXPECT_EQ(low, -5.0);
    EXPECT_EQ(high, 7.0);
    EXPECT_EQ(mean.GetScaleInfo().autoScale, 0);
}

TEST(GTimeSeriesTest, ExportSkipsMissingBins)
{
    GVector v(4);
    v.SetItem(0, 1.5f);
    v.SetItem(1, 1.23456f);
    v.SetItem(3, 2.0f);
    v.SetMissing(2);
    SString text("old");
    const SInt32 figures = SString::fFloatingPointSigFigs;
    SString::fFloatingPointSigFigs = 6;
    v.Export(text);
    EXPECT_EQ(SString::fFloatingPointSigFigs, 6) << "the shared setting comes back";
    SString::fFloatingPointSigFigs = figures;
    EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), "\tValue\r0\t1.5\r1\t1.235\r3\t2\r");
    TSSample s;
    GTimeSeries series(s.Y(), s.data->mgr, -1, 9, 50, TSInfo(kTSCalcMean), TSScaling(), 0.0f);
    series.Export(text);
    const std::string out(text.Data(), size_t(text.Length()));
    EXPECT_EQ(out.rfind("Time\tValue\r0\t", 0), 0u) << out;
    EXPECT_EQ(out.find("\r150\t"), std::string::npos) << "bin 3 is missing";
    EXPECT_NE(out.find("\r200\t"), std::string::npos);
}

TEST(GTimeSeriesTest, OnlyValuesAtOrAboveZeroCountWithoutAThreshold)
{
    // Times 0..99 in 10 bins; the first five bins hold channels below 500
    // only, i.e. negative scale values.
    std::vector<UInt16> time, y;
    for (int i = 0; i < 1000; ++i) {
        time.push_back(UInt16(i / 10));
        y.push_back(UInt16(i < 500 ? i % 500 : 500 + i % 300));
    }
    pbfixture::PBSample s(std::vector<std::string>{"Time"}, std::vector<std::vector<UInt16>>{time});
    ParameterInfo info;
    info.bits = 16;
    info.range = 1024;
    info.gain = 1.0f;
    SString("FL2").CopyTo(info.name);
    auto* shifted = new TSShiftedParameter(info, s.sample);
    shifted->CreateDataArray(1000);
    for (SInt32 i = 0; i < 1000; ++i) shifted->SetShort(i, y[size_t(i)]);
    s.sample->AddParameter(shifted, false);
    for (UInt8 calc : {kTSCalcMedian, kTSCalcMean, kTSCalcPercentile}) {
        SCOPED_TRACE(int(calc));
        GTimeSeries series(shifted, s.mgr, -1, 10, 10, TSInfo(calc), TSScaling(), 0.0f);
        for (SInt32 b = 0; b < 10; ++b) EXPECT_EQ(series.MissingValue(b), b < 5) << b;
    }
    GTimeSeries mean(shifted, s.mgr, -1, 10, 10, TSInfo(kTSCalcMean), TSScaling(), 0.0f);
    double sum = 0;
    for (int i = 900; i < 1000; ++i) sum += y[size_t(i)] - 500.0;
    EXPECT_NEAR(mean.GetItem(9), sum / 100.0, 1e-3);
    // Percentage above -100: counted over every event of the bin.
    GTimeSeries fraction(shifted, s.mgr, -1, 10, 10, TSInfo(kTSCalcPercentAbove, -100.0f), TSScaling(), 0.0f);
    EXPECT_NEAR(fraction.GetItem(0), 0.0, 1e-6);
    EXPECT_NEAR(fraction.GetItem(4), 100.0, 1e-6);
}

TEST(GTimeSeriesTest, NoBinsIsAFailedCheck)
{
    TSSample s;
    histtest::ExpectFailedCheck("inItems", [&] {
        GTimeSeries series(s.Y(), s.data->mgr, -1, 0, 10, TSInfo(kTSCalcMean), TSScaling(), 0.0f);
    });
    // A negative count makes an empty series, whatever the calculation.
    for (UInt8 calc : {kTSCalcMedian, kTSCalcMean, kTSCalcPercentAbove}) {
        GTimeSeries empty(s.Y(), s.data->mgr, -1, -5, 10, TSInfo(calc), TSScaling(), 0.0f);
        EXPECT_EQ(empty.GetNItems(), 0);
        EXPECT_EQ(empty.TimeToBin(50.0f), 0);
    }
}
