// Statistics of a parameter over a population, which the parameter asks of
// the histograms: through the histogram of the population (one pass over at
// most 4096 buckets; the histogram's measures live with the histogram),
// except the median absolute deviation, which walks the events.
#include "Source/Data/Parameters/ParameterPopulationWork.h"

#include "Source/Data/GraphingAlgsAndObjs/AxisNotation.h"
#include "Source/Data/Parameters/GParameter.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The fewest events of a valid statistic: the application's preference,
// raised to the statistic's own least.
bool EnoughEvents(SInt32 n, SInt32 least)
{
    // The factory setting without preferences, made once: a whole record
    // per statistic costs more than the statistic.
    static const SInt32 sFactory = PreferencesRecord().QY_MinimumStatisticPercentileEvents;
    GenericPreferences* prefs = PrefObj(nullptr);
    const SInt32 m = prefs != nullptr
                         ? prefs->GetPreferenceSource(QY_MinimumStatisticPercentileEvents)
                               ->QY_MinimumStatisticPercentileEvents
                         : sFactory;
    return n >= std::max(least, m);
}

// Number of buckets: the parameter's range, at most 4096 (0 asks for that).
constexpr SInt32 kRangeBuckets = 0;

double Mean(GParameter& p, FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    return scale ? h.ScaleMean() : h.ChannelMean();
}

double Mode(GParameter& p, FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    const double mode = h.ChannelMode();
    return scale ? p.ChannelToScaleF(static_cast<float>(mode)) : mode;
}

double GeomMean(GParameter& p, FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    const double mean = h.ScaleGeometricMean();
    // A scale that reaches below 0 (a biexponential one) can put the mean
    // channel at or below 0: no geometric mean is, so there is none to show.
    if (!(mean > 0.0)) {
        valid = false;
        return 0.0;
    }
    return mean;
}

double CV(GParameter& p, FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 2);
    const double mean = scale ? h.ScaleMean() : h.ChannelMean();
    // A mean of 0 has no coefficient of variation (not an infinite one).
    if (mean == 0.0) {
        valid = false;
        return 0.0;
    }
    return scale ? h.ScaleCV() : 100.0 * h.ChannelStdDev() / mean;
}

double SD(GParameter& p, FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 2);
    return scale ? h.ScaleSD() : h.ChannelStdDev();
}

double RobustCV(GParameter& p, FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 5);
    // Likewise for a median of 0.
    if (p.ChannelToScaleF(h.ChannelMedian()) == 0.0) {
        valid = false;
        return 0.0;
    }
    return h.ScaleRobustCV();
}

double RobustSD(GParameter& p, FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 5);
    return h.ScaleRobustSD();
}

double Percentile(GParameter& p, FGateMgr* gates, SInt32 gateMask, float percent, bool scale, SInt32 first,
                  SInt32 end, bool& valid);

double Median(GParameter& p, FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    return Percentile(p, gates, gateMask, 50.0f, scale, first, end, valid);
}

double Percentile(GParameter& p, FGateMgr* gates, SInt32 gateMask, float percent, bool scale, SInt32 first,
                              SInt32 end, bool& valid)
{
    GHistogram h(&p, gates, gateMask, kRangeBuckets, first, end, false, false);
    valid = EnoughEvents(h.GetTotal(), 1);
    const float channel = h.ChannelPercentile(percent, false);
    return scale ? p.ChannelToScaleF(channel) : channel;
}

double MADP(GParameter& p, FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    const double median = Median(p, gates, gateMask, true, first, end, valid);
    // No deviation in percent of a median of 0.
    if (!valid || median == 0.0) {
        valid = false;
        return 0.0;
    }
    const SInt32 events = p.GetNumEvents();
    end = end < 0 ? events : std::min(end, events);
    first = std::max<SInt32>(first, 0);
    if (end <= first) {
        valid = false;
        return 0.0;
    }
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
        loop = std::make_unique<StLoopSetup>(gates, gateMask, allEvents, noData, slot);
        if (loop->Error() != noErr)
            Throw_(loop->Error());
    }
    StatisticsArray deviations(end - first);
    for (SInt32 i = first; i < end; ++i)
        if (allEvents || (!noData && gates->LoopingTest(i, slot)))
            deviations.AddValue(std::fabs(p.GetScaleValue(i, false) - median));
    const double mad = deviations.Percentile(50.0);
    return mad * 1.4826 / median * 100.0;
}

class HistogramParameterWork : public IParameterPopulationWork {
public:
    double Statistic(GParameter& p, EStatType kind, FGateMgr* gates, SInt32 gateMask, float percent, SInt32 first,
                     SInt32 end, bool& valid) override
    {
        switch (kind) {
            case kStat_Mean: return Mean(p, gates, gateMask, true, first, end, valid);
            case kStat_ChannelMean: return Mean(p, gates, gateMask, false, first, end, valid);
            case kStat_Mode: return Mode(p, gates, gateMask, true, first, end, valid);
            case kStat_ChannelMode: return Mode(p, gates, gateMask, false, first, end, valid);
            case kStat_GeomMean: return GeomMean(p, gates, gateMask, first, end, valid);
            case kStat_CV: return CV(p, gates, gateMask, true, first, end, valid);
            case kStat_ChannelCV: return CV(p, gates, gateMask, false, first, end, valid);
            case kStat_SD: return SD(p, gates, gateMask, true, first, end, valid);
            case kStat_ChannelSD: return SD(p, gates, gateMask, false, first, end, valid);
            case kStat_RobustCV: return RobustCV(p, gates, gateMask, first, end, valid);
            case kStat_RobustSD: return RobustSD(p, gates, gateMask, first, end, valid);
            case kStat_Median: return Median(p, gates, gateMask, true, first, end, valid);
            case kStat_ChannelMedian: return Median(p, gates, gateMask, false, first, end, valid);
            case kStat_Percentile: return Percentile(p, gates, gateMask, percent, true, first, end, valid);
            case kStat_ChannelPercentile: return Percentile(p, gates, gateMask, percent, false, first, end, valid);
            case kStat_MADPercent: return MADP(p, gates, gateMask, first, end, valid);
            default:
                // Kinds counted from memberships are not a parameter's to answer.
                valid = false;
                return 0.0;
        }
    }
    void ReleaseHistogram(GParameter& p) override { GHistogram::ReleasePersistentHistogram(&p); }
    void LinearGridValues(double bottom, double top, float* values, SInt32 capacity, SInt32& count) override
    {
        LinearAxisGridValues(bottom, top, values, capacity, count);
    }
};

}  // namespace

template <>
IParameterPopulationWork& ServiceSlot<IParameterPopulationWork>::Default()
{
    static HistogramParameterWork sDefault;
    return sDefault;
}
