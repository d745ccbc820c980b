// The cell-cycle node's fit: the histogram of the X parameter over the
// parent population, its preparation (debris cut, doublets), the models,
// and the phase boundaries and per-phase statistic points of the first model.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr SInt16 kCCCalculatingTitle = 46;      // "Calculating Cell Cycle models..."
constexpr SInt16 kCCLogParameterNotice = 142;
constexpr SInt16 kCCPhaseStatsNotice = 108;
constexpr float kCCDebrisLowFraction = 0.1f;
constexpr float kCCDebrisHighFraction = 0.9f;
constexpr float kCCDoubletSD = 5.0f;
constexpr float kCCNoPeakDistance = 100000000.0f;
constexpr float kCCTemporaryGateLevel = 0.5f;

// A model attribute's text as a number; text that is no number reads 0.
float CCAttributeValue(CCModel* model, GHistogram* h, SInt16 code, bool split)
{
    SString text;
    model->GetModelAttribute(h, code, split, text);
    float value = 0.0f;
    return text.CopyTo(value) == 1 ? value : 0.0f;
}

// Clears a flag on every way out.
class StCCComputing {
public:
    explicit StCCComputing(UInt8& flag) : fFlag(flag) { fFlag = 1; }
    ~StCCComputing() { fFlag = 0; }
    // A copy would clear the flag in its own destructor while the first scope was still computing,
    // so copying is ruled out.
    StCCComputing(const StCCComputing&) = delete;
    StCCComputing& operator=(const StCCComputing&) = delete;

private:
    UInt8& fFlag;
};

}  // namespace

// Does nothing while a computation runs or when the models are already valid, so drawing and axis
// code may call it freely. An early return for a missing sample or X parameter leaves the valid
// flag false, and the next call tries again.
void FCCNode::CalcModels()
{
    if (fComputing != 0 || fModels.valid) return;
    // A node without a sample (a group's copy) has nothing to fit.
    FSample* sample = ParentSample();
    if (sample == nullptr) return;
    StCCComputing computing(fComputing);
    StSetMonitorTitle title(kCCCalculatingTitle);
    StObjectLocker lock(sample);
    auto* population = dynamic_cast<FPopulationNode*>(Parent());
    if (population == nullptr) AssertionFailed("parent", __FILE__, __LINE__);
    StGetFullMask mask(population);
    GParameter* x = GetXParameter(true);
    if (x == nullptr) return;
    UInt8 log = 0;
    double offset = 0.0;
    float decades = 0.0f, range = 0.0f;
    x->GetAxisValues(log, offset, decades, range);
    // Once per opening of the window: every change in it fits again.
    if (log != 0 && fLogNoticeGiven == 0) {
        fLogNoticeGiven = 1;
        Notify(kCCLogParameterNotice, "");
    }

    const SInt32 dataRange = SInt32(x->GetDataRange(true));
    // At most 1024 buckets, but never more than the parameter has channels: a range of 256 gives
    // 256 buckets, a range of 262144 gives 1024.
    const SInt32 buckets = std::min<SInt32>(dataRange, kCCMaxHistogramBuckets);
    // The pointer is cleared before the new histogram is built, so an exception in between cannot
    // leave it pointing at deleted memory.
    delete fModels.histogram;
    fModels.histogram = nullptr;
    sample->LoadParm(x);
    if (FitsLinearValues(x)) {
        // This histogram is built with one bucket per channel, because the conversion below needs
        // the value interval of each single channel.
        const GHistogram channels(x, sample->GetGateMgr(), mask, dataRange, 0, -1, false, false);
        fModels.histogram = LinearHistogram(x, channels, buckets);
    } else {
        fModels.histogram = new GHistogram(x, sample->GetGateMgr(), mask, buckets, 0, -1, false, false);
    }
    fModels.nBuckets = buckets;
    // This must come before ConvertOptions: it may replace the histogram, and the named ranges are
    // converted into buckets of the histogram that is really fitted.
    PreflightFit();
    CCParameterOptions options[kCCOptionSlots];
    ConvertOptions(options);
    // The models and the phase statistics work on a copy taken after the debris and doublet steps,
    // so nothing they do to it reaches the node's own histogram.
    GHistogram copy(static_cast<const GHistogram*>(fModels.histogram));
    bool ok = true;
    for (SInt32 i = 0; i < fModels.nModels; ++i)
        if (CCModel* model = fModels.models[i]) ok = model->Compute(&copy, options, this, *fSaved[i]) && ok;
    if (fModels.histogram == nullptr) {
        fModels.valid = false;
        return;
    }
    // Valid means computed, not fitted: it is set after a failed fit too, which keeps each redraw
    // from fitting again. The window is told separately whether the fits succeeded. It is also set
    // before CalculatePhaseStats, whose SetLimits call comes back into CalcModels.
    fModels.valid = true;
    TellWindowModelValid(ok && fModels.nModels > 0);
    CalculatePhaseStats(&copy);
    StatsIntoTable();
    sample->StatisticChanged(ParentSampleNode());
    DrawObjectChanged();
    for (SInt32 i = 0; i < fModels.nModels; ++i)
        if (CCModel* model = fModels.models[i]) model->SaveCoefficients(*fSaved[i]);
}

bool FCCNode::FitsLinearValues(GParameter* x)
{
    return x != nullptr && x->IsLog() && x->GetLogConversion() == 1;
}

// Works from the channel counts, not from the events: the bounds of a channel are converted to
// scale values and then to fractional bucket positions, and its count is divided by overlap. The
// result belongs to the caller and is empty when the top of the scale is not a positive finite
// number.
GHistogram* FCCNode::LinearHistogram(GParameter* x, const GHistogram& channels, SInt32 nBuckets)
{
    const SInt32 range = std::max<SInt32>(SInt32(x->GetDataRange(true)), 1);
    auto linear = std::make_unique<GHistogram>(nBuckets, range);
    const SInt32 n = linear->GetNBuckets();
    const double top = x->ChannelToScaleF(float(range));
    if (!(top > 0.0) || !std::isfinite(top)) return linear.release();
    const double perBucket = top / double(n);
    const double channelWidth = double(range) / double(channels.GetNBuckets());
    auto position = [&](double channel) {
        // Clamping puts values below zero at the start of the first bucket and values past the top
        // at the end of the last one, so the loops below stay inside the counts.
        return std::clamp(x->ChannelToScaleF(float(channel)) / perBucket, 0.0, double(n));
    };
    std::vector<SInt64> counts(size_t(n), 0);
    for (SInt32 b = 0; b < channels.GetNBuckets(); ++b) {
        const SInt64 count = channels.EventsAt(b);
        if (count == 0) continue;
        // The top channel holds the events beyond the scale: they stay
        // piled up at its end, as on a linear scale.
        if (b == channels.GetNBuckets() - 1) {
            counts[size_t(n - 1)] += count;
            continue;
        }
        const double lo = position(double(b) * channelWidth), hi = position(double(b + 1) * channelWidth);
        // Both ends were clamped to the same position, or the channel has no width: the whole
        // count goes into one bucket. The index is limited because a position may equal n, one
        // past the last bucket.
        if (!(hi > lo)) {
            counts[size_t(std::min<SInt32>(SInt32(lo), n - 1))] += count;
            continue;
        }
        // Shares by the running overlap, rounded: the channel's count is
        // kept whole.
        double covered = 0.0;
        SInt64 given = 0;
        for (SInt32 i = SInt32(lo); i < n && double(i) < hi; ++i) {
            covered += std::min(hi, double(i + 1)) - std::max(lo, double(i));
            // With buckets 25 wide, a channel of 10 events covering values 20 to 45 runs from
            // position 0.8 to 1.8. Bucket 0 covers 0.2 of it and gets 2; at bucket 1 the running
            // total is 10, so it gets 10 - 2 = 8. Rounding each share by itself could lose or add
            // events.
            const SInt64 due = std::llround(double(count) * std::min(covered / (hi - lo), 1.0));
            counts[size_t(i)] += due - given;
            given = due;
        }
    }
    // The sums are kept in 64 bits and capped here, since a bucket takes a 32-bit value.
    for (SInt32 i = 0; i < n; ++i)
        linear->SetBucketValue(i, SInt32(std::min<SInt64>(counts[size_t(i)], 0x7FFFFFFF)));
    return linear.release();
}

// For linear fits this reverses the scaling of LinearHistogram: with a range of 1024 and a top
// value of 10000, position 512 is the scale value 5000, which is then looked up as a channel of
// the log parameter. Zero and negative positions give channel 0.
float FCCNode::XChannelOfFitUnits(GParameter* x, float value) const
{
    if (!FitsLinearValues(x)) return x->GetGain() * value;
    const float range = float(x->GetDataRange(true));
    const double top = x->ChannelToScaleF(range);
    if (!(value > 0.0f)) return 0.0f;
    return x->ScaleToFloatChannel(double(value) * top / double(range));
}

// Changes fModels.histogram in place or replaces it, so pointers to it taken earlier must not be
// used afterwards. Doublets are handled before the debris cut because their peaks are looked for
// in the uncut histogram.
void FCCNode::PreflightFit()
{
    const bool debris = (fFeatures & kCCFilterDebris) != 0;
    const bool doublets = (fFeatures & kCCFilterDoublets) != 0;
    if ((!debris && !doublets) || fModels.histogram == nullptr) return;
    // With only the debris filter on and both boundaries already non-zero, no preliminary fit is
    // needed, and the first model's saved coefficients are left alone.
    if (!(debris && !doublets && fDebrisLow != 0.0f && fDebrisHigh != 0.0f)) {
        std::unique_ptr<CCModel> watson(CCModel::CreateNewModel(kCCTypeWatson));
        if (!watson) AssertionFailed("newModel", __FILE__, __LINE__);
        CCParameterOptions options[kCCOptionSlots];
        ConvertOptions(options);
        // The preliminary fit uses the first model's coefficient text and leaves
        // it empty, so the first model fits afresh after a debris or doublet cut.
        const bool fitted = watson->Compute(fModels.histogram, options, this, *fSaved[0]);
        // Boundaries that were not set explicitly follow the histogram's resolution: 1024 gives
        // 102.4 and 921.6, which the cut truncates to 102 and 921.
        if (!BoundarySet()) {
            const double dataRange = double(fModels.histogram->GetResolution());
            fDebrisHigh = float(kCCDebrisHighFraction * dataRange);
            fDebrisLow = float(kCCDebrisLowFraction * dataRange);
        }
        if (fitted && doublets) {
            const float g1 = CCAttributeValue(watson.get(), fModels.histogram, kAttrG1Mean, ShowSSubPhases());
            const float g2 = CCAttributeValue(watson.get(), fModels.histogram, kAttrG2Mean, ShowSSubPhases());
            // A null answer means the doublet peaks were not found; the histogram then stays as it
            // was.
            if (GHistogram* s = SubtractDoublets(fModels.histogram, g1, g2)) {
                delete fModels.histogram;
                fModels.histogram = s;
            }
        }
    }
    if (debris) fModels.histogram->Chop(SInt32(fDebrisLow), SInt32(fDebrisHigh));
}

// Looks for two doublet peaks, one at the sum of the G1 and G2 means and one at twice the G2 mean;
// means of 200 and 400 on linear values give 600 and 800. Both must be found, otherwise the answer
// is null. The histogram passed in is neither changed nor freed.
GHistogram* FCCNode::SubtractDoublets(GHistogram* h, float g1Mean, float g2Mean)
{
    GParameter* x = GetXParameter(true);
    if (h == nullptr || x == nullptr) return nullptr;
    LArray* found = nullptr;
    h->ChannelFindPeaks(found, 0);
    std::unique_ptr<LArray> peaks(found);
    // A histogram of linear values has its positions in its own channels.
    const bool linear = FitsLinearValues(x);
    const SInt32 c1 = linear ? SInt32(g1Mean + g2Mean) : x->ScaleToChannel(double(g1Mean) + double(g2Mean), true);
    const SInt32 c2 = linear ? SInt32(2.0f * g2Mean) : x->ScaleToChannel(2.0 * double(g2Mean), true);
    PeakInfoT p1, p2;
    if (!FindPeakClosestTo(peaks.get(), c1, p1) || !FindPeakClosestTo(peaks.get(), c2, p2)) return nullptr;
    // A doublet peak of no area gives no Gaussian to take away.
    const float area = p2.area > 0.0f ? p1.area / std::sqrt(p2.area) : 0.0f;
    // The Gaussian is centred on the G2 mean, because two G1 cells stuck together carry the DNA
    // content of one G2 cell and are counted there.
    GHistogram doublets(h->GetNBuckets(), h->GetResolution(), SInt32(g2Mean), kCCDoubletSD, SInt32(area));
    return h->Subtract(doublets);
}

// The nearest peak is accepted only within a tenth of the target: for channel 600 a distance of 59
// passes and 75 does not. On equal distances the earlier peak stays. The output may be filled even
// when the answer is false, so callers must check the answer first.
bool FCCNode::FindPeakClosestTo(LArray* peaks, long channel, PeakInfoT& out)
{
    const float target = float(channel);
    if (peaks == nullptr || peaks->GetCount() == 0) return false;
    SInt32 bestDistance = SInt32(kCCNoPeakDistance);
    SInt32 best = 0;
    // LArray positions start at 1, which lets 0 in best stand for no peak yet.
    for (SInt32 i = 1; i <= SInt32(peaks->GetCount()); ++i) {
        PeakInfoT peak;
        if (!peaks->FetchItemAt(i, &peak)) continue;
        const SInt32 distance = SInt32(std::fabs(peak.position - target));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        if (best > 0) peaks->FetchItemAt(best, &out);
    }
    return 0.1f * target > float(bestDistance);
}

// Each gate is the mean plus and minus two standard deviations, the CV being a percentage of the
// mean: a mean of 200 with a CV of 5 gives 180 to 220. An attribute that is no number reads 0, so
// without a CV the gate shrinks to the mean itself.
void FCCNode::GetGateBoundaries(CCModel* model, GHistogram* h, float& g1Low, float& g1High, float& g2Low,
                                float& g2High)
{
    const bool split = ShowSSubPhases();
    const double g1 = CCAttributeValue(model, h, kAttrG1Mean, split);
    const double g2 = CCAttributeValue(model, h, kAttrG2Mean, split);
    const double cv1 = CCAttributeValue(model, h, kAttrG1CV, split);
    const double cv2 = CCAttributeValue(model, h, kAttrG2CV, split);
    g1Low = float(g1 - 2.0 * (cv1 / 100.0) * g1);
    g1High = float(g1 + 2.0 * (cv1 / 100.0) * g1);
    g2Low = float(g2 - 2.0 * (cv2 / 100.0) * g2);
    g2High = float(g2 + 2.0 * (cv2 / 100.0) * g2);
}

// Builds the points from left to right: below G1, G1, the S slices, G2 and above G2. That makes 5
// points, or 8 with S split in four, and fPhasePoints has room for 10.
void FCCNode::CalculatePhaseStats(GHistogram* h)
{
    if (fModels.nModels <= 0 || fModels.models[0] == nullptr || h == nullptr) return;
    // A failed fit has no phases: its boundaries would be read from no numbers.
    if (!fModels.models[0]->IsValid()) {
        fPhasePointCount = 0;
        return;
    }
    try {
        float g1Low = 0, g1High = 0, g2Low = 0, g2High = 0;
        GetGateBoundaries(fModels.models[0], h, g1Low, g1High, g2Low, g2High);
        const SInt16 n = NSSubPhases();
        if (n > 5) AssertionFailed("nSteps < kMaxPhases - 4", __FILE__, __LINE__);
        GParameter* x = GetXParameter(true);
        const SInt32 dataRange = x != nullptr ? SInt32(x->GetDataRange(true)) : h->GetResolution();
        // The highest channel serves both as the upper end of the last interval and as the divisor
        // that brings the points' x into 0 to 1, the fraction of the graph width used in drawing.
        const float r = float(std::max<SInt32>(dataRange - 1, 1));
        fPhasePointCount = 0;
        auto addPoint = [&](float lower, float upper) {
            const float y = CalculateStat(long(lower), long(upper));
            fPhasePoints[fPhasePointCount++] = FloatPoint{(lower + upper) / (2.0f * r), y};
        };
        addPoint(0.0f, g1Low);
        addPoint(g1Low, g1High);
        // With G1 ending at 220, G2 starting at 380 and four slices, the step is 40 and the slices
        // start at 220, 260, 300 and 340.
        const float step = (g2Low - g1High) / float(n);
        for (SInt16 j = 0; j < n; ++j) {
            const float lower = std::trunc(g1High + float(j) * step);
            addPoint(lower, std::trunc(lower + step));
        }
        addPoint(g2Low, g2High);
        addPoint(g2High, r);
        float smallest = fPhasePoints[0].y, largest = fPhasePoints[0].y;
        for (SInt16 i = 1; i < fPhasePointCount; ++i) {
            smallest = std::min(smallest, fPhasePoints[i].y);
            largest = std::max(largest, fPhasePoints[i].y);
        }
        // Equal values still span an axis.
        const double margin = largest > smallest ? 0.1 * (double(largest) - double(smallest)) : 1.0;
        SetAltYInfo(double(smallest) - margin, double(largest) + margin, GetPresentableStat());
    } catch (...) {
        Notify(kCCPhaseStatsNotice, "");
    }
}

// Puts a temporary range gate on the interval, adds its bit to the population's mask and computes
// the statistic for the events that pass both. Without a chosen statistic, or with a result that
// is no number, the answer is 0.
float FCCNode::CalculateStat(long lower, long upper)
{
    const SString stat = GetStat();
    if (stat.IsEmpty()) return 0.0f;
    FPopulationNode* population = nullptr;
    // Converted with the gain, as the phase gates are, so both cover one interval.
    FPolygonGate* gate = MakePhaseGate(SString(), float(lower), float(upper), kCCTemporaryGateLevel, population);
    FSample* sample = ParentSample();
    FGateMgr* manager = sample->GetGateMgr();
    const SInt16 bit = gate->GetGateBit();
    StTemporaryGate temporary(manager, bit);
    StGetFullMask mask(population);
    GMM_ModifyBit(mask, bit, 1);
    // The bit's membership is marked as not valid before it is computed, so that earlier results
    // held under this bit are not taken for the new gate's.
    manager->SetMemberValid(bit, false);
    manager->ComputeGateByIndex(bit, -1);
    SetLimits(GetGraphSpec(1));
    EStatType kind{};
    SString channel, stain, text;
    SInt32 percentile = 0;
    ReadStatString(stat, kind, channel, stain, percentile);
    sample->ComputeStat(kind, channel, mask, percentile, text);
    float value = 0.0f;
    return text.CopyTo(value) == 1 ? value : 0.0f;
}

// Without force the fit runs only when the sample's data are already loaded, so a plain
// recalculation does not start loading them. The models then stay invalid until something such as
// drawing calls CalcModels.
void FCCNode::RecalculateSelf(bool force)
{
    if (IsLocked() || fModels.valid) return;
    StNodeLocker locked(this);
    InvalidateModels(false);
    FSample* sample = ParentSample();
    if (force || (sample != nullptr && sample->DataLoaded())) CalcModels();
    FGraphNode::RecalculateSelf(force);
}

// The base class may answer null, which is passed on; otherwise the debris cut is applied to the
// histogram it returned.
GHistogram* FCCNode::Histogram(const SString& name, bool everyOther)
{
    GHistogram* h = FGraphNode::Histogram(name, everyOther);
    if (h != nullptr) CutPlottedHistogram(*h);
    return h;
}

// Uses the same truncated boundaries as PreflightFit, so the plot and the fit end at the same
// channels. The product test skips the cut while either boundary is still zero. Doublets are not
// subtracted here.
bool FCCNode::CutPlottedHistogram(GHistogram& histogram)
{
    if ((fFeatures & kCCFilterDebris) != 0 && fDebrisLow * fDebrisHigh != 0.0f)
        histogram.Chop(SInt32(fDebrisLow), SInt32(fDebrisHigh));
    return true;
}
