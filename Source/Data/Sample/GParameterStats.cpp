// Statistics of a parameter over a population: through the histogram of the
// population (one pass over at most 4096 buckets; the histogram's measures
// live with the histogram), except the median absolute deviation, which
// walks the events.
#include "Source/Data/Sample/GParameter.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"

#include <algorithm>
#include <cmath>
#include <memory>

// ---- parameter statistics -----------------------------------------------------------------------

namespace {

// The fewest events of a valid statistic: the application's preference,
// raised to the statistic's own least.
bool EnoughEvents(SInt32 n, SInt32 least)
{
    // Without a preferences object, a freshly constructed PreferencesRecord supplies the minimum.
    GenericPreferences* prefs = PrefObj(nullptr);
    const SInt32 m = prefs != nullptr
                         ? prefs->GetPreferenceSource(QY_MinimumStatisticPercentileEvents)
                               ->QY_MinimumStatisticPercentileEvents
                         : PreferencesRecord().QY_MinimumStatisticPercentileEvents;
    // The stricter of the two limits wins: with a least of 2 and a preference of 20, 19 events
    // fail and 20 pass, while a preference of 0 still leaves the 2 in force.
    return n >= std::max(least, m);
}

// Number of buckets: the parameter's range, at most 4096 (0 asks for that).
constexpr SInt32 kRangeBuckets = 0;

}  // namespace

// The mean is computed even when too few events were counted, so the caller must test valid before
// using the result. This holds for the other histogram statistics here as well.
double GParameter::Mean(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    return scale ? h.ScaleMean() : h.ChannelMean();
}

double GParameter::Mode(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    const double mode = h.ChannelMode();
    // The histogram finds its mode in channels. A scale value is that one channel converted
    // afterwards, not a second search on the scale.
    return scale ? ChannelToScaleF(static_cast<float>(mode)) : mode;
}

double GParameter::GeomMean(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    return h.ScaleGeometricMean();
}

// Gives the spread as a percentage of the mean, in scale or channel units. Two events are the
// least, because a single one has no spread.
double GParameter::CV(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 2);
    const double mean = scale ? h.ScaleMean() : h.ChannelMean();
    // A mean of 0 has no coefficient of variation (not an infinite one).
    if (mean == 0.0) {
        valid = false;
        return 0.0;
    }
    // In channels the percentage is formed here: a deviation of 30 around a mean of 200 gives 15.
    // The test above has already excluded a zero divisor.
    return scale ? h.ScaleCV() : 100.0 * h.ChannelStdDev() / mean;
}

double GParameter::SD(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 2);
    return scale ? h.ScaleSD() : h.ChannelStdDev();
}

// Takes at least five events. The median is tested on the scale, not in channels, because the
// returned value is a scale measure and a nonzero channel may still convert to 0.
double GParameter::RobustCV(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 5);
    // Likewise for a median of 0.
    if (ChannelToScaleF(h.ChannelMedian()) == 0.0) {
        valid = false;
        return 0.0;
    }
    return h.ScaleRobustCV();
}

double GParameter::RobustSD(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 5);
    return h.ScaleRobustSD();
}

// The median is the 50th percentile, so it shares that method's minimum of one event and its
// channel conversion.
double GParameter::Median(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    return Percentile(gates, gateMask, 50.0f, scale, first, end, valid);
}

double GParameter::Percentile(FGateMgr* gates, SInt32 gateMask, float percent, bool scale, SInt32 first,
                              SInt32 end, bool& valid)
{
    GHistogram h(this, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    // The percentile is located in channels first. Only the channel found is converted, so both
    // forms of the answer name the same place in the histogram.
    const float channel = h.ChannelPercentile(percent, false);
    return scale ? ChannelToScaleF(channel) : channel;
}

// Takes the scale median from the histogram, then collects each gated event's absolute distance
// from it and expresses the median distance as a percentage of that median. Valid comes from the
// Median call and is only ever cleared afterwards.
double GParameter::MADP(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    const double median = Median(gates, gateMask, true, first, end, valid);
    // No deviation in percent of a median of 0.
    if (!valid || median == 0.0) {
        valid = false;
        return 0.0;
    }
    const SInt32 events = GetNumEvents();
    // A negative end means up to the last event, and both bounds are clamped to the events
    // present. With 1000 events, -5 and -1 become 0 and 1000.
    end = end < 0 ? events : std::min(end, events);
    first = std::max<SInt32>(first, 0);
    if (end <= first) {
        valid = false;
        return 0.0;
    }
    // A negative, invalid or clear mask selects every event. No gate is then consulted, so gates
    // may be null in that case but not otherwise.
    bool allEvents = gateMask < 0 || !GMM_MaskValid(gateMask) || GMM_IsClear(gateMask);
    bool noData = false;
    SInt32 slot = -1;
    std::unique_ptr<StLoopSetup> loop;
    if (!allEvents) {
        if (gates == nullptr) {
            valid = false;
            return 0.0;
        }
        gates->ComputeGate(gateMask);
        SMemberMgr::EnsureLoopingSlots();
        // The setup is held by a pointer declared outside this block so that it lasts through the
        // event loop below, which tests events by slot. It is released on return and also when the
        // throw leaves the method.
        loop = std::make_unique<StLoopSetup>(gates, gateMask, allEvents, noData, slot);
        if (loop->Error() != noErr)
            Throw_(loop->Error());
    }
    // The range length is the most values the loop can add; gating may add fewer.
    StatisticsArray deviations(end - first);
    for (SInt32 i = first; i < end; ++i)
        if (allEvents || (!noData && gates->LoopingTest(i, slot)))
            deviations.AddValue(std::fabs(GetScaleValue(i, false) - median));
    const double mad = deviations.Percentile(50.0);
    // The factor 1.4826 makes the deviation comparable to a standard deviation for normally
    // distributed values. A deviation of 10 around a median of 200 gives 14.826 / 200 * 100 =
    // 7.413. A negative median gives a negative result.
    return mad * 1.4826 / median * 100.0;
}

// Writes one statistic over all events of the sample as text, or the invalid-statistic string when
// it cannot be given. The percent argument matters only to the two percentile kinds.
void GParameter::ComputeStat(EStatType kind, FGateMgr* gates, SInt32 gateMask, SInt32 percent, SString& text)
{
    const SInt32 end = GetNumEvents();
    const float pct = static_cast<float>(percent);
    bool valid = true;
    double value = 0.0;
    switch (kind) {
        case kStat_Median: value = Median(gates, gateMask, true, 0, end, valid); break;
        case kStat_Mean: value = Mean(gates, gateMask, true, 0, end, valid); break;
        case kStat_GeomMean: value = GeomMean(gates, gateMask, 0, end, valid); break;
        case kStat_RobustCV: value = RobustCV(gates, gateMask, 0, end, valid); break;
        case kStat_CV: value = CV(gates, gateMask, true, 0, end, valid); break;
        case kStat_Percentile: value = Percentile(gates, gateMask, pct, true, 0, end, valid); break;
        case kStat_Mode: value = Mode(gates, gateMask, true, 0, end, valid); break;
        // The channel kinds call the same methods as the scale kinds, with scale false.
        case kStat_ChannelMean: value = Mean(gates, gateMask, false, 0, end, valid); break;
        case kStat_ChannelMedian: value = Median(gates, gateMask, false, 0, end, valid); break;
        case kStat_ChannelCV: value = CV(gates, gateMask, false, 0, end, valid); break;
        case kStat_ChannelPercentile: value = Percentile(gates, gateMask, pct, false, 0, end, valid); break;
        case kStat_ChannelMode: value = Mode(gates, gateMask, false, 0, end, valid); break;
        case kStat_SD: value = SD(gates, gateMask, true, 0, end, valid); break;
        case kStat_ChannelSD: value = SD(gates, gateMask, false, 0, end, valid); break;
        case kStat_MADPercent: value = MADP(gates, gateMask, 0, end, valid); break;
        case kStat_RobustSD: value = RobustSD(gates, gateMask, 0, end, valid); break;
        default:
            // Kinds counted from memberships are not a parameter's to answer.
            TBDAlert();
            valid = false;
            break;
    }
    // A statistic can have enough events and still come out infinite or not a number, so the value
    // is tested as well as the flag.
    if (!valid || !std::isfinite(value)) {
        text.Assign(kInvalidStatString);
        return;
    }
    // The number of significant figures follows the workspace's preferences when the sample has a
    // workspace. A parameter without a sample, or a sample without a workspace, asks PrefObj with
    // null.
    ISampleWorkspace* ws = fSample != nullptr ? fSample->GetWorkspaceHost() : nullptr;
    GenericPreferences* prefs = PrefObj(ws != nullptr ? ws->WorkspacePreferences() : nullptr);
    text.Assign(value, prefs != nullptr ? prefs->GetSigFigs() : PreferencesRecord().QY_SignificantFigures);
}
