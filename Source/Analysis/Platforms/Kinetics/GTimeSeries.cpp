/*
 * Sorts the events of one population into time bins and reduces each bin to a single number. The
 * constructor does all the work: it picks one of three event loops by calculation, then smooths
 * the result and sets the y limits. Each loop passes a lambda to TSForEachMember, which decides
 * membership, and reads values through TSScaleValues. The mean and fraction loops gather per-bin
 * totals and so accept events in any order, while the percentile loop keeps one histogram and
 * needs events ordered by time. The later queries turn times into bin indices with TimeToBin and
 * leave the arithmetic to GVector.
 */
#include "Source/Analysis/Platforms/Kinetics/GTimeSeries.h"

#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

namespace {

// Entries of the task-title table.
constexpr SInt16 kTSTitleAverage = 28;
constexpr SInt16 kTSTitleLogAverage = 29;
constexpr SInt16 kTSTitlePercentile = 30;
constexpr SInt16 kTSTitleFraction = 31;
constexpr SInt32 kTSTickEvents = 100000;
constexpr SInt32 kTSPercentileBuckets = 256;

// One pass over the population's events in acquisition order: visit(i)
// for each member, with progress every 100,000 events. Nothing is
// visited without membership data.
template <typename Visit>
void TSForEachMember(FGateMgr* gates, SInt32 mask, SInt32 events, SInt16 title, Visit&& visit)
{
    SAnimationCursor progress(0, 0, 0, title);
    bool allEvents = MaskSelectsAll(mask);
    bool noData = false;
    SInt32 slot = -1;
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        if (gates == nullptr) return;
        // The gate is computed before the loop setup, because the setup and LoopingTest work on
        // its result. The setup object is held outside this block so that it lives until the last
        // LoopingTest call.
        gates->ComputeGate(mask);
        SMemberMgr::EnsureLoopingSlots();
        loop = std::make_unique<StLoopSetup>(gates, mask, allEvents, noData, slot);
        if (loop->Error() != noErr || noData) return;
    }
    // Share of the whole pass that one tick covers: with 250,000 events it is 0.4, and the ticks
    // start at 0, 0.4 and 0.8. The test keeps an empty sample from dividing by zero.
    const float span = events > 0 ? static_cast<float>(kTSTickEvents) / static_cast<float>(events) : 0.0f;
    for (SInt32 start = 0; start < events; start += kTSTickEvents) {
        progress.DoTick(static_cast<float>(start) / static_cast<float>(events), span);
        const SInt32 end = std::min(events, start + kTSTickEvents);
        if (allEvents) {
            for (SInt32 i = start; i < end; ++i) visit(i);
        } else {
            for (SInt32 i = start; i < end; ++i)
                if (gates->LoopingTest(i, slot)) visit(i);
        }
    }
}

// The scale value of an event, GetScaleValue(i, false), through a table of
// the channels' scale values where that is the same thing: a plain
// parameter's scale value depends on its channel alone.
class TSScaleValues {
public:
    // The parameter is dereferenced at once, so callers check it for null first. The table pays
    // off because a pass can visit far more events than there are channels.
    explicit TSScaleValues(GParameter* parameter) : fParameter(parameter)
    {
        // Only an exact GParameter gets a table, since a derived class may compute its scale value
        // from more than the channel. For those the table stays empty and each lookup goes to
        // GetScaleValue.
        if (typeid(*parameter) != typeid(GParameter)) return;
        const SInt32 channels = static_cast<SInt32>(parameter->GetDataRange(true));
        fTable.resize(static_cast<size_t>(std::max<SInt32>(channels, 0)));
        for (SInt32 c = 0; c < channels; ++c) fTable[static_cast<size_t>(c)] = parameter->ChannelToScale(c, false, true, 0);
    }
    double operator()(SInt32 i) const
    {
        const UInt16 channel = fParameter->GetShort(i);
        // The size test serves two cases: an empty table, and a channel beyond the range the table
        // was built for.
        return channel < fTable.size() ? fTable[channel] : fParameter->GetScaleValue(i, false);
    }

private:
    GParameter* fParameter;
    std::vector<double> fTable;
};

}  // namespace

// Virtual calls made from here reach this class's own versions, so an override in a derived class
// does not take part in the computation. A bin width of 0 is replaced by 1 because TimeToBin and
// Slope divide by it.
GTimeSeries::GTimeSeries(GParameter* parameter, FGateMgr* gateMgr, SInt32 mask, SInt32 bins, SInt32 binWidth,
                         const TimeSeriesInfo& info, const ScalingInfo& scaling, float startTime)
    : GVector(parameter, bins),
      fGateMgr(gateMgr),
      fMask(mask),
      fStartTime(static_cast<SInt32>(startTime)),
      fBinWidth(binWidth != 0 ? binWidth : 1),
      fCalculation(info.calculation)
{
    AssertMsg_(bins != 0, "inItems");
    const float t = info.threshold, p = info.percentile;
    // A negative count leaves no bin for any event.
    if (fNItems <= 0) return;
    // The plain variants share the code of the "above" variants with a threshold of 0, so values
    // below 0 are left out of them too. The median is the 50th percentile.
    switch (fCalculation) {
        case kTSCalcMedian: ComputePercentile(50.0f, 0.0f); break;
        case kTSCalcMean: ComputeAverage(0.0f); break;
        case kTSCalcGeoMean: ComputeLogAverage(0.0f); break;
        case kTSCalcPercentile: ComputePercentile(p, 0.0f); break;
        case kTSCalcPercentAbove: ComputeFraction(t); break;
        case kTSCalcMedianAbove: ComputePercentile(50.0f, t); break;
        case kTSCalcMeanAbove: ComputeAverage(t); break;
        case kTSCalcGeoMeanAbove: ComputeLogAverage(t); break;
        case kTSCalcPercentileAbove: ComputePercentile(p, t); break;
        default: break;
    }
    // Smoothing works on finished bins and therefore follows the switch. SetScaleInfo reads
    // fCalculation, which the initializer list has already set.
    Smooth(info.smoothingAlgorithm, info.width);
    SetScaleInfo(scaling);
}

GTimeSeries::~GTimeSeries() = default;

GParameter* GTimeSeries::GetTimeParm()
{
    return fSample != nullptr ? fSample->FindTimeParm(false) : nullptr;
}

// With start 10, width 5 and 4 bins, time 22 gives 12 / 5 = 2.4 and so bin 2, while time 100 gives
// 18 and is held at bin 3. The limits are tested while the value is still a float, because casting
// one too large for SInt32 is undefined. The negated comparison also sends NaN to bin 0.
SInt32 GTimeSeries::TimeToBin(float t)
{
    const float bin = std::trunc((t - static_cast<float>(fStartTime)) / static_cast<float>(fBinWidth));
    if (!(bin > 0.0f)) return 0;
    return bin >= static_cast<float>(fNItems - 1) ? std::max<SInt32>(fNItems - 1, 0) : static_cast<SInt32>(bin);
}

// Gives the start of the bin, not its middle: with start 10 and width 5, bin 2 gives 20.
float GTimeSeries::BinToTime(SInt32 i)
{
    return static_cast<float>(i * fBinWidth + fStartTime);
}

void GTimeSeries::ComputeAverage(float threshold)
{
    AverageOverBins(threshold, false);
}

void GTimeSeries::ComputeLogAverage(float threshold)
{
    AverageOverBins(threshold, true);
}

// Collects a sum and a count per bin in one pass, then divides. With meanChannel the threshold
// still applies to the scale value, but the channel number is what gets summed.
void GTimeSeries::AverageOverBins(float threshold, bool meanChannel)
{
    GParameter* y = GetYParm();
    GParameter* time = GetTimeParm();
    if (y == nullptr || time == nullptr) return;
    const TSScaleValues yValue(y), tValue(time);
    std::vector<float> sum(static_cast<size_t>(fNItems), 0.0f);
    std::vector<SInt32> count(static_cast<size_t>(fNItems), 0);
    TSForEachMember(fGateMgr, fMask, fNEvents, meanChannel ? kTSTitleLogAverage : kTSTitleAverage, [&](SInt32 i) {
        const double v = yValue(i);
        // Written as a negation so that a NaN value is dropped as well.
        if (!(v >= threshold)) return;
        const auto bin = static_cast<size_t>(TimeToBin(static_cast<float>(tValue(i))));
        sum[bin] += meanChannel ? static_cast<float>(y->GetShort(i)) : static_cast<float>(v);
        ++count[bin];
    });
    for (SInt32 b = 0; b < fNItems; ++b) {
        const auto k = static_cast<size_t>(b);
        // A bin without qualifying events is marked missing, which also avoids the division by
        // zero below.
        if (count[k] == 0) {
            SetMissing(b);
            continue;
        }
        // For the log average, take channels 100 and 200 standing for 10 and 1000 on a log scale:
        // their mean channel 150 converts to 100, the geometric mean of the two values.
        const float mean = (1.0f / static_cast<float>(count[k])) * sum[k];
        // The scale value of the mean channel: the geometric mean on a log scale.
        fItems[k] = meanChannel ? static_cast<float>(y->ChannelToScaleF(mean)) : mean;
    }
}

// Percentage of each bin's events that reach the threshold: 3 of 4 gives 75. Every visited event
// counts in the denominator, so a bin whose events all lie below the threshold holds 0 and only a
// bin without events is missing.
void GTimeSeries::ComputeFraction(float threshold)
{
    GParameter* y = GetYParm();
    GParameter* time = GetTimeParm();
    if (y == nullptr || time == nullptr) return;
    const TSScaleValues yValue(y), tValue(time);
    std::vector<SInt32> all(static_cast<size_t>(fNItems), 0);
    std::vector<SInt32> above(static_cast<size_t>(fNItems), 0);
    TSForEachMember(fGateMgr, fMask, fNEvents, kTSTitleFraction, [&](SInt32 i) {
        const auto bin = static_cast<size_t>(TimeToBin(static_cast<float>(tValue(i))));
        ++all[bin];
        if (yValue(i) >= threshold) ++above[bin];
    });
    for (SInt32 b = 0; b < fNItems; ++b) {
        const auto k = static_cast<size_t>(b);
        if (all[k] == 0)
            SetMissing(b);
        else
            fItems[k] = static_cast<float>(100.0 * static_cast<double>(above[k]) / static_cast<double>(all[k]));
    }
}

// One histogram serves all bins in turn: it is filled for the current bin, read when an event of a
// later bin arrives, then cleared. This saves a histogram per bin but relies on time not running
// backwards; an event of an earlier bin would be counted in the current one.
void GTimeSeries::ComputePercentile(float percentile, float threshold)
{
    GParameter* y = GetYParm();
    GParameter* time = GetTimeParm();
    if (y == nullptr || time == nullptr) {
        for (SInt32 b = 0; b < fNItems; ++b) SetMissing(b);
        return;
    }
    GHistogram histogram(kTSPercentileBuckets, static_cast<SInt32>(y->GetDataRange(true)));
    SInt32 current = 0;
    auto close = [&](SInt32 bin) {
        // The total is 0 both for a bin without events and for one whose events all fall below the
        // threshold; either is marked missing.
        if (histogram.GetTotal() == 0)
            SetMissing(bin);
        else
            fItems[static_cast<size_t>(bin)] =
                static_cast<float>(y->ChannelToScaleF(histogram.ChannelPercentile(percentile, true)));
    };
    const TSScaleValues yValue(y), tValue(time);
    TSForEachMember(fGateMgr, fMask, fNEvents, kTSTitlePercentile, [&](SInt32 i) {
        const SInt32 bin = TimeToBin(static_cast<float>(tValue(i)));
        // If bin 2 is current and an event falls in bin 5, bin 2 is closed, 3 and 4 are marked
        // missing and the emptied histogram goes on with bin 5. Closing must come before clearing.
        if (bin > current) {
            close(current);
            for (SInt32 b = current + 1; b < bin; ++b) SetMissing(b);
            histogram.ClearHistogram();
            current = bin;
        }
        if (yValue(i) >= threshold) histogram.AddDataValue(y->GetShort(i));
    });
    // No later event closes the last bin reached, so it is done here. With no events at all this
    // marks bin 0 missing and the loop marks the rest.
    close(current);
    for (SInt32 b = current + 1; b < fNItems; ++b) SetMissing(b);
}

void GTimeSeries::PeakTimeAndValue(float& time, float& value, float* start, float* end)
{
    SInt32 first = start != nullptr ? TimeToBin(*start) : 0;
    // Without an end the limit is the bin count, one past the last index, so the final bin takes
    // part.
    SInt32 last = end != nullptr ? TimeToBin(*end) : fNItems;
    SInt32 bin = 0;
    GVector::PeakTimeAndValue(bin, value, &first, &last);
    time = BinToTime(bin);
}

float GTimeSeries::Slope(float* start, float* end)
{
    SInt32 first = start != nullptr ? TimeToBin(*start) : 0;
    SInt32 last = end != nullptr ? TimeToBin(*end) : fNItems;
    // The base class works in bin indices, so its slope is per bin: 10 per bin at width 5 becomes
    // 2 per time unit.
    return GVector::Slope(&first, &last) / static_cast<float>(fBinWidth);
}

float GTimeSeries::Average(float* start, float* end)
{
    SInt32 first = start != nullptr ? TimeToBin(*start) : 0;
    SInt32 last = end != nullptr ? TimeToBin(*end) : fNItems;
    return GVector::Average(&first, &last);
}

// With values from 2 to 102 the padding is 5; the low limit would be -3 but is held at 0, because
// padding alone must not take an all-positive series below zero. The high limit becomes 107.
void GTimeSeries::GetMinMax(double& low, double& high)
{
    if (!fAutoScale) {
        low = fYMinimum;
        high = fYMaximum;
        return;
    }
    float lo = 0.0f, hi = 0.0f;
    GVector::GetMinMax(lo, hi);
    const double d = (static_cast<double>(hi) - lo) * 0.05;
    low = lo - d;
    if (lo > 0.0f && low < 0.0) low = 0.0;
    high = hi + d;
}

ScalingInfo GTimeSeries::GetScaleInfo()
{
    ScalingInfo info;
    info.yMinimum = fYMinimum;
    info.yMaximum = fYMaximum;
    info.autoScale = fAutoScale;
    return info;
}

// Under autoscale the incoming limits are ignored and replaced by 0 to 100 for a percentage, or 0
// to the top of the y parameter's scale. GetMinMax does not use these stored limits until
// autoscale is turned off.
void GTimeSeries::SetScaleInfo(ScalingInfo scaling)
{
    fAutoScale = scaling.autoScale;
    if (!fAutoScale) {
        fYMinimum = scaling.yMinimum;
        fYMaximum = scaling.yMaximum;
    } else if (fCalculation == kTSCalcPercentAbove) {
        fYMinimum = 0.0;
        fYMaximum = 100.0;
    } else {
        fYMinimum = 0.0;
        GParameter* y = GetYParm();
        fYMaximum = y != nullptr ? y->ChannelToScaleF(static_cast<float>(y->GetDataRange(true))) : 0.0;
    }
}

// The time column comes from ExportKey, which this class overrides to give bin start times.
void GTimeSeries::Export(SString& text)
{
    ExportWith(text, SString("Time"), true);
}
