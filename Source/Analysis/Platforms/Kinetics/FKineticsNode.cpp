/*
 * Computes a statistic of one parameter over time for a population's events and reduces it to
 * slope, peak and mean per time slice. The series is a cache: GetTimeSeries builds it on demand
 * through MakeTimeSeries, and setters that alter the calculation, threshold or Y parameter drop
 * it, so the next reader rebuilds it. The node owns the slices in fTimeSlices as raw pointers, and
 * one of them may also supply the threshold by name, which ties slice edits to the series. Edits
 * also decide whether the node still matches its group; if not, it detaches by clearing its
 * source. The flags fBuilding and fOpeningWindow keep the build and the window opening from
 * re-entering themselves.
 */
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Data/Preferences/Preferences.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Analysis/Platforms/Kinetics/UKineticsWindowService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskScopes.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const char* const kText_KineticsName = "Kinetics";
const char* const kText_AllEvents = "All Events";
// The position is the statistic's code, which FindAttributeByName returns, so the order must not
// change: "Start t" is 2 and "dt" is 9. The empty strings at both ends only hold their places.
const char* const kQyntelKineticsStats[kKineticsStatCount] = {
    "", kText_AllEvents, "Start t", "End t", "Peak t", "Peak", "Mean Y", "Slope", "AUC", "dt", ""};

namespace {

constexpr SInt16 kKineticsMonitorTitle = 4;            // "Generating time series..."
constexpr SInt16 kKineticsDeleteSliceConfirm = 25;
constexpr SInt16 kKineticsDeleteThresholdSliceConfirm = 26;
constexpr short kKineticsSlicePalette = 128;
// Slices take their fill from palette entries 18 to 29, twelve colours, before FindUnusedColor
// falls back to other entries.
constexpr long kKineticsFirstSliceColour = 18;
constexpr long kKineticsLastSliceColour = 29;
constexpr SInt32 kKineticsTimeBuckets = 4096;
constexpr SInt16 kKineticsSliceMaskBit = 1;

// Sets a flag for its scope, also when an exception passes.
class KineticsFlagScope {
public:
    // The flag is cleared at the end, not restored to its earlier value, so a nested scope on the
    // same flag would clear it too early. Users test the flag first and return if it is set.
    explicit KineticsFlagScope(UInt8& flag) : fFlag(flag) { fFlag = 1; }
    ~KineticsFlagScope() { fFlag = 0; }
    KineticsFlagScope(const KineticsFlagScope&) = delete;
    KineticsFlagScope& operator=(const KineticsFlagScope&) = delete;

private:
    UInt8& fFlag;
};

// Codes 4 to 8 are the calculations that depend on a threshold. CompareKineticsInfo and the
// undefined-threshold test in MakeTimeSeries must agree on this range.
bool KineticsIsThresholdCalculation(UInt8 calculation) { return calculation >= 4 && calculation <= 8; }

// Real comparisons that treat unordered values (NaN) as equal.
bool KineticsSameReal(double a, double b) { return !(a < b) && !(a > b); }

bool KineticsContainsCaseless(const SString& text, const char* part)
{
    const std::string hay = StdOfSString(text);
    const std::string needle(part);
    auto lower = [](std::string s) {
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // above 127 can be.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(hay).find(lower(needle)) != std::string::npos;
}

SString KineticsSliceName(const OKineticsMarker* slice)
{
    SString name;
    slice->GetName(name);
    return name;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------

FKineticsNode::FKineticsNode(UInt32 type) : TFitNode(type) { InitKineticsData(); }

FKineticsNode::FKineticsNode(FPopulationNode* population) : TFitNode(kText_KineticsName, kKineticsNode, population)
{
    InitKineticsData();
}

FKineticsNode::FKineticsNode(SCommonStreamIO& stream, UInt32 type, FWorkspace* workspace)
    : TFitNode(stream, type, workspace)
{
    // Defaults must be set before the record is read, or they would overwrite what ReadSelf
    // stores.
    InitKineticsData();
    // When an exception leaves a constructor, this class's destructor does not run. The second
    // callback therefore has to release the slices read so far.
    ReadOwnRecord([&] { ReadSelf(stream); }, [this] { RemoveAllRanges(); });
}

// Copies the Y name and the settings but no slices and no series. DupSelf adds the slices
// afterwards, and the series is rebuilt on demand.
FKineticsNode::FKineticsNode(FKineticsNode* other) : TFitNode(other)
{
    InitKineticsData();
    if (other == nullptr) return;
    SaveWindowPosition();
    fYParameterName = other->fYParameterName;
    SetTimeSeriesInfo(other->GetTimeSeriesInfo());
    SetScaleInfo(other->GetScaleInfo());
    SetThresholdInfo(other->GetThresholdInfo());
}

FKineticsNode::~FKineticsNode()
{
    delete fTimeSeries;
    fTimeSeries = nullptr;
    RemoveAllRanges();
}

// Called first in the constructors. The null fTimeSeries matters because the setters used while
// copying end in a delete of it. fTimeSlices is not touched here.
void FKineticsNode::InitKineticsData()
{
    fBuilding = 0;
    fTimeSeries = nullptr;
    fYParameterName.Clear();
    fSpec = KineticsSpec{};
    fTimeLimitsValid = 0;
}

FKineticsNode* FKineticsNode::OpenForPopulation(FPopulationNode* population)
{
    return OpenUnder(population, kText_KineticsName, false,
                     [population](FKineticsNode*) { population->ShowSublist(true); });
}

STreeNode* FKineticsNode::CopyNode() { return new FKineticsNode(this); }

FKineticsNode* FKineticsNode::Alias(SInt32) const { return AliasNode(); }

// The copy points back to this node, not to the source's node. The caller must put it into
// fTimeSlices, whose entries RemoveAllRanges deletes; until then nothing owns it.
OKineticsMarker* FKineticsNode::CopySliceFor(const OKineticsMarker* source)
{
    auto* copy = new OKineticsMarker(*source);
    copy->SetKineticsNode(this);
    copy->SetMaskBit(kKineticsSliceMaskBit);
    copy->SetName(KineticsSliceName(source));
    copy->SetFillColor(source->GetFillColor());
    copy->SetTinting(true);
    return copy;
}

// Returns null when the target is a sample without a time parameter, since no series could be
// built there. Otherwise the duplicate is made from the node that Alias resolves to, with its own
// copies of the slices in the same order.
TwistListNode* FKineticsNode::DupSelf(FGateOwner* owner)
{
    SaveWindowPosition();
    if (auto* sample = dynamic_cast<FSample*>(owner))
        if (sample->FindTimeParm(false) == nullptr) return nullptr;
    FKineticsNode* source = Alias(0);
    auto* dup = new FKineticsNode(source);
    for (OKineticsMarker* slice : source->fTimeSlices) dup->fTimeSlices.push_back(dup->CopySliceFor(slice));
    return dup;
}

void FKineticsNode::CopyContentSelf(TwistListNode* source)
{
    auto* other = dynamic_cast<FKineticsNode*>(source);
    if (other != nullptr) other = other->Alias(0);
    if (other == nullptr) {
        AssertionFailed("srcKin", __FILE__, __LINE__);
        return;
    }
    SetTimeSeriesInfo(other->GetTimeSeriesInfo());
    SetScaleInfo(other->GetScaleInfo());
    SetThresholdInfo(other->GetThresholdInfo());
    fYParameterName = other->fYParameterName;
    // When the source resolves to this same node, RemoveAllRanges would delete the very slices
    // about to be copied, so the slices are left alone.
    if (other != this) {
        RemoveAllRanges();
        for (OKineticsMarker* slice : other->fTimeSlices) fTimeSlices.push_back(CopySliceFor(slice));
    }
    if (IKineticsView* view = GetKView()) {
        view->SetKineticsFields();
        view->RangesChanged();
    }
    FGraphNode::CopyContentSelf(source);
}

// ---- settings -------------------------------------------------------------------------

void FKineticsNode::SetTimeSeriesInfo(const TimeSeriesInfo& info)
{
    // A new calculation makes the series stale, so it is dropped, not updated. The group check
    // comes last because it compares the settings just stored.
    fSpec.timeSeriesInfo = info;
    DeleteTimeSeries();
    CheckGroupOwnership();
}

void FKineticsNode::SetScaleInfo(const ScalingInfo& info)
{
    fSpec.scalingInfo = info;
    // Scaling does not change the computed values, so an existing series is kept and only told its
    // new scale. This saves the rebuild that the other setters cause.
    if (fTimeSeries != nullptr) fTimeSeries->SetScaleInfo(info);
    RefreshKWindow();
    CheckGroupOwnership();
}

void FKineticsNode::SetThresholdInfo(const ThresholdInfo& info)
{
    fSpec.thresholdInfo = info;
    // RenameTimeSlice cuts slice names to the same length. A longer name here could not match such
    // a slice, and the threshold lookup would fail.
    if (fSpec.thresholdInfo.sliceName.Length() > kKineticsSliceNameMax) fSpec.thresholdInfo.sliceName.SetLength(kKineticsSliceNameMax);
    DeleteTimeSeries();
    CheckGroupOwnership();
}

void FKineticsNode::SetKineticsSpec(const KineticsSpec& spec)
{
    fSpec = spec;
    if (fSpec.thresholdInfo.sliceName.Length() > kKineticsSliceNameMax) fSpec.thresholdInfo.sliceName.SetLength(kKineticsSliceNameMax);
    DeleteTimeSeries();
    CheckGroupOwnership();
}

void FKineticsNode::SetKineticsInfo(const TimeSeriesInfo& series, const ScalingInfo& scaling)
{
    fSpec.timeSeriesInfo = series;
    fSpec.scalingInfo = scaling;
    DeleteTimeSeries();
    CheckGroupOwnership();
}

// Compares only the settings that have an effect. The width is ignored without smoothing, the
// percentile counts only for calculations 3 and 8, the threshold for 4 to 8, and the Y limits only
// when autoscaling is off. Two nodes with calculation 0 and percentiles 50 and 90 are therefore
// equal.
bool FKineticsNode::CompareKineticsInfo(const KineticsSpec& a, const KineticsSpec& b)
{
    const TimeSeriesInfo& sa = a.timeSeriesInfo;
    const TimeSeriesInfo& sb = b.timeSeriesInfo;
    if (sa.smoothingAlgorithm != sb.smoothingAlgorithm) return false;
    if (sa.smoothingAlgorithm != 0 && sa.width != sb.width) return false;
    if (sa.calculation != sb.calculation) return false;
    const bool percentile = sa.calculation == 3 || sa.calculation == 8;
    const bool threshold = sa.calculation >= 4 && sa.calculation <= 8;
    if (percentile && !KineticsSameReal(sa.percentile, sb.percentile)) return false;
    if (threshold && !KineticsSameReal(sa.threshold, sb.threshold)) return false;
    const ScalingInfo& ca = a.scalingInfo;
    const ScalingInfo& cb = b.scalingInfo;
    if ((ca.autoScale != 0) != (cb.autoScale != 0)) return false;
    if (ca.autoScale == 0 &&
        (!KineticsSameReal(ca.yMinimum, cb.yMinimum) || !KineticsSameReal(ca.yMaximum, cb.yMaximum)))
        return false;
    const ThresholdInfo& ta = a.thresholdInfo;
    const ThresholdInfo& tb = b.thresholdInfo;
    if (ta.type != tb.type || !KineticsSameReal(ta.value, tb.value)) return false;
    // The slice name matters only when the threshold is a percentile taken from a slice (type 1);
    // with a fixed value a leftover name is ignored.
    if (ta.type == 1 && !ta.sliceName.IsEqual(tb.sliceName)) return false;
    return true;
}

// ---- parameters -----------------------------------------------------------------------

GParameter* FKineticsNode::GetTimeParameter(bool load)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) {
        AssertionFailed("sample", __FILE__, __LINE__);
        return nullptr;
    }
    // The order counts: the sample is reloaded before the parameter is looked up, and the
    // parameter's data are loaded after it is found. Without load the result is just the parameter
    // object.
    if (load) sample->Reload(true);
    GParameter* time = sample->FindTimeParm(false);
    if (time == nullptr) {
        AssertionFailed("tParm", __FILE__, __LINE__);
        return nullptr;
    }
    if (load) sample->LoadParm(time);
    return time;
}

void FKineticsNode::GetYParameter(SString& name) const { name = fYParameterName; }

GParameter* FKineticsNode::GetYParameter()
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return nullptr;
    if (fYParameterName.IsEmpty()) SetDefaultYParm();
    GParameter* y = sample->FindParmByName(fYParameterName, false);
    // A stored name the sample no longer has is replaced: SetDefaultYParm writes its choice into
    // fYParameterName. This getter can therefore change the node.
    return y != nullptr ? y : SetDefaultYParm();
}

void FKineticsNode::SetYParameter(GParameter* parameter)
{
    // Old fixed limits would not suit another parameter, so autoscaling is switched on. A null
    // parameter keeps the current name but still does this and drops the series.
    fSpec.scalingInfo.autoScale = 1;
    if (parameter != nullptr) parameter->GetName(fYParameterName);
    DeleteTimeSeries();
    CheckGroupOwnership();
}

// Chooses in passes of falling preference, so a later parameter can beat an earlier one: first
// "Ratio" in the name or stain in any case, then a slash in the name, then a fluorescence
// parameter, then parameter 0. With "FSC", "SSC" and "A/B" and no "Ratio" anywhere, "A/B" wins in
// the second pass. The result is null only if no pass finds a parameter, and then the stored name
// stays as it was.
GParameter* FKineticsNode::SetDefaultYParm()
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return nullptr;
    const SInt16 n = sample->GetNParms();
    auto nameOf = [](GParameter* p) {
        SString name;
        p->GetName(name);
        return name;
    };
    GParameter* chosen = nullptr;
    for (SInt16 i = 0; i < n && chosen == nullptr; ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p == nullptr) continue;
        SString stain;
        p->GetStain(stain);
        if (KineticsContainsCaseless(nameOf(p), "Ratio") || KineticsContainsCaseless(stain, "Ratio")) chosen = p;
    }
    for (SInt16 i = 0; i < n && chosen == nullptr; ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p != nullptr && StdOfSString(nameOf(p)).find('/') != std::string::npos) chosen = p;
    }
    for (SInt16 i = 0; i < n && chosen == nullptr; ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p != nullptr && GParameter::IsFluorescenceParameter(nameOf(p), p)) chosen = p;
    }
    if (chosen == nullptr && n > 0) chosen = sample->GetParm(0, false);
    if (chosen != nullptr) fYParameterName = nameOf(chosen);
    return chosen;
}

GParameter* FKineticsNode::GetYParm(bool load, GraphSpec* spec)
{
    FSample* sample = ParentSample();
    if (sample == nullptr || spec == nullptr) return nullptr;
    return sample->FindParmByName(spec->GetYAxisName(), load);
}

// Without its time or Y parameter the node cannot exist, so it deletes itself and returns true;
// nothing here touches the node after that. An empty Y name counts as missing, with no default
// chosen. If both exist, the data are invalidated once when either is among the changed ones.
bool FKineticsNode::NewParmInvalidateDataSelf(GParameter** changed, SInt16 count)
{
    FSample* sample = ParentSample();
    if (sample == nullptr) return false;
    GParameter* time = sample->FindTimeParm(false);
    if (time == nullptr) AssertionFailed("xParm", __FILE__, __LINE__);
    GParameter* y = fYParameterName.IsEmpty() ? nullptr : sample->FindParmByName(fYParameterName, false);
    if (time == nullptr || y == nullptr) {
        Delete();
        return true;
    }
    for (SInt16 i = 0; changed != nullptr && i < count; ++i)
        if (changed[i] == time || changed[i] == y) {
            InvalidateData(false);
            break;
        }
    return false;
}

// ---- series and limits ----------------------------------------------------------------

SInt32 FKineticsNode::EventsPerBin(UInt8 calculation, float percentile)
{
    // The closer the percentile is to an end, the more events a bin needs. At 50 the tail is 50
    // and 500 / 50 = 10 is raised to the minimum of 20; at 5 it gives 100; at 0.2 the tail is held
    // at 1 and gives 500. Calculation 8 triples these numbers.
    auto percentileNeed = [percentile] {
        // A percentile at or near the ends counts as 1 % from the end.
        const double tail = std::max(1.0, std::min(double(percentile), 100.0 - double(percentile)));
        return SInt32(std::max(20.0, (1.0 / tail) * 500.0));
    };
    switch (calculation) {
        case 0: return 20;
        case 1:
        case 2:
        case 4: return 10;
        case 3: return percentileNeed();
        case 5: return 60;
        case 6:
        case 7: return 30;
        case 8: return 3 * percentileNeed();
        default: return 10;
    }
}

KineticsBinLayout FKineticsNode::ComputeBinLayout(float span, UInt8 calculation, float percentile, SInt32 events)
{
    KineticsBinLayout layout;
    // The negated test also turns a NaN span into 0, which a plain comparison with <= would let
    // through.
    if (!(span > 0.0f)) span = 0.0f;
    // Starts with the narrowest whole width that keeps the series to about 4096 bins. A span of
    // 10000 gives 9999 / 4096 + 1 = 3.44, so width 3, and 10003 / 3 makes 3334 bins. Adding one
    // width to the span gives the last time a bin of its own.
    layout.width = std::max<SInt32>(1, SInt32((span - 1.0f) * (1.0f / 4096.0f) + 1.0f));
    layout.bins = SInt32((span + float(layout.width)) * (1.0f / float(layout.width)));
    const SInt32 need = EventsPerBin(calculation, percentile);
    // Too few events for that many bins means wider ones. Here perBin is the number of bins the
    // events can fill. With span 10000, a need of 10 and 5000 events it is 500, so the width
    // becomes 10000 / 500 + 1 = 21 and there are 477 bins. The floor of 10 keeps the division
    // valid with no events and stops the series from shrinking to one or two bins over a long
    // span.
    if (double(events) < double(need) * double(layout.bins)) {
        const SInt32 perBin = std::max<SInt32>(0, events) / need;
        layout.width = SInt32(span / float(std::max<SInt32>(10, perBin))) + 1;
        layout.bins = SInt32((span + float(layout.width)) / float(layout.width));
    }
    layout.bins = std::max<SInt32>(1, layout.bins);
    return layout;
}

// Keeps the axis from collapsing on a flat series. A range under 0.1 % of the larger magnitude is
// widened by 2 % at each end: 100 to 100.05 becomes 98 to 102.051. A single value of 200 gives 180
// to 210, and all zeros give -10 to 5. Wider ranges pass unchanged.
void FKineticsNode::PadAxisLimits(double lo, double hi, float& ymin, float& ymax)
{
    if (lo != hi) {
        const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
        if (!((hi - lo) / magnitude >= 0.001)) {
            lo -= 0.02 * std::fabs(lo);
            hi += 0.02 * std::fabs(hi);
        }
    } else if (lo != 0.0) {
        const double at = lo;
        lo = at - 0.1 * std::fabs(at);
        hi = at + 0.05 * std::fabs(at);
    } else {
        lo = -10.0;
        hi = 5.0;
    }
    ymin = float(lo);
    ymax = float(hi);
}

GTimeSeries* FKineticsNode::GetTimeSeries()
{
    // A failed build leaves the pointer null, so callers must test the result, and the next call
    // tries again.
    if (fTimeSeries == nullptr) MakeTimeSeries();
    return fTimeSeries;
}

void FKineticsNode::MakeTimeSeries()
{
    // The build recalculates the population below, which may lead back to this node. The flag
    // makes such a nested request return without a series instead of starting a second build;
    // RecalculateSelf tests it too.
    if (fBuilding) return;
    KineticsFlagScope building(fBuilding);
    ClearStoredStats();
    StSetMonitorTitle title(kKineticsMonitorTitle);
    FSample* sample = ParentSample();
    if (sample == nullptr) return;
    StObjectLocker lockSample(sample);
    GParameter* time = GetTimeParameter(true);
    if (time == nullptr) {
        AssertionFailed("timeParm", __FILE__, __LINE__);
        return;
    }
    // Statistics per time bin rely on time running forwards.
    if (!time->IsMonotonic()) time->MakeMonotonic();
    if (fYParameterName.IsEmpty()) SetDefaultYParm();
    GParameter* y = sample->FindParmByName(fYParameterName, true);
    if (y == nullptr) return;
    auto* population = dynamic_cast<FPopulationNode*>(Parent());
    if (population == nullptr) {
        AssertionFailed("parent", __FILE__, __LINE__);
        return;
    }
    // The population must be up to date before its mask is taken, because the time limits, the
    // threshold and the series all depend on which events belong to it.
    population->RecalculateSelf(true);
    float tmin = 0.0f, tmax = 0.0f;
    GetMinMaxTime(tmin, tmax);
    StGetFullMask mask(population);
    const float threshold = ComputeThreshold(sample, mask.Get(), y, time);
    // The resolved number is stored in the settings because the series receives it through
    // timeSeriesInfo. DeleteTimeSlice later uses it as the fixed value when the threshold slice
    // goes.
    fSpec.timeSeriesInfo.threshold = threshold;
    // A percentile threshold without its slice stays undefined until the
    // person gives one; no threshold-based series meanwhile.
    if (fSpec.thresholdInfo.type == 1 && threshold == -1.0f &&
        KineticsIsThresholdCalculation(fSpec.timeSeriesInfo.calculation))
        return;
    const KineticsBinLayout layout = ComputeBinLayout(tmax - tmin, fSpec.timeSeriesInfo.calculation,
                                                      fSpec.timeSeriesInfo.percentile, population->Count(true));
    // Bins are counted from tmin, the start of the population's time range, so the layout needs
    // only the span and not absolute times.
    fTimeSeries = new GTimeSeries(y, sample->GetGateMgr(), mask.Get(), layout.bins, layout.width,
                                  fSpec.timeSeriesInfo, fSpec.scalingInfo, tmin);
    fTimeSeries->SetScaleInfo(fSpec.scalingInfo);
}

void FKineticsNode::DeleteTimeSeries() { InvalidateDataSelf(); }

void FKineticsNode::InvalidateDataSelf()
{
    // The time limits depend on the population's events just as the series does, so they go
    // together. DeleteTimeSeries comes through here as well, so a mere change of settings also has
    // the limits computed again.
    fTimeLimitsValid = 0;
    delete fTimeSeries;
    fTimeSeries = nullptr;
    ClearStoredStats();
    FGraphNode::InvalidateDataSelf();
}

void FKineticsNode::ClearStoredStats()
{
    fStatNames.Clear();
    fStatValues.clear();
}

// Finds the population's first and last occupied time bucket out of 4096 and converts them to
// scale values, so the limits are only as fine as a bucket. The result is cached until
// InvalidateDataSelf. On failure both limits are 0 and the cache stays invalid, so the next call
// tries again.
void FKineticsNode::GetMinMaxTime(float& tmin, float& tmax)
{
    if (!fTimeLimitsValid) {
        fTimeMin = fTimeMax = 0.0f;
        auto* population = dynamic_cast<FPopulationNode*>(Parent());
        FSample* sample = ParentSample();
        if (population == nullptr) {
            AssertionFailed("parent", __FILE__, __LINE__);
        } else if (sample != nullptr) {
            GParameter* time = sample->FindTimeParm(true);
            if (time != nullptr) {
                StGetFullMask mask(population);
                GHistogram histogram(time, sample->GetGateMgr(), mask.Get(), kKineticsTimeBuckets, 0, -1, false,
                                     false);
                SInt32 lo = 0, hi = 0;
                histogram.GetRange(lo, hi);
                fTimeMin = histogram.BinToScale(float(lo));
                fTimeMax = histogram.BinToScale(float(hi));
                fTimeLimitsValid = 1;
            }
        }
    }
    tmin = fTimeMin;
    tmax = fTimeMax;
}

void FKineticsNode::GetMinMaxValues(float& tmin, float& tmax, float& ymin, float& ymax)
{
    GetMinMaxTime(tmin, tmax);
    double lo = 0.0, hi = 0.0;
    if (GTimeSeries* series = GetTimeSeries()) series->GetMinMax(lo, hi);
    PadAxisLimits(lo, hi, ymin, ymax);
}

void FKineticsNode::SetLimits(GraphSpec* spec)
{
    if (spec == nullptr) return;
    float tmin = 0.0f, tmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
    GetMinMaxValues(tmin, tmax, ymin, ymax);
    spec->SetYAxisLimits(ymin, ymax, false);
    spec->SetXAxisLimits(tmin, tmax, false);
}

UInt32 FKineticsNode::GetPictureOptions(GraphSpec* spec)
{
    // Called only for its effect: the series is built before the base class works out the options.
    GetTimeSeries();
    return FGraphNode::GetPictureOptions(spec);
}

const GVector* FKineticsNode::GetPlotSeries() { return GetTimeSeries(); }

// Type 0 returns the fixed value. Type 1 reads value as a percentile and takes it from the Y
// values of the masked events within the named slice. A result of -1 means the slice or an
// argument is missing, which MakeTimeSeries treats as undefined for type 1.
float FKineticsNode::ComputeThreshold(FSample* sample, SInt32 mask, GParameter* y, GParameter* time)
{
    const ThresholdInfo& info = fSpec.thresholdInfo;
    if (info.type == 0) return info.value;
    if (info.type != 1) AssertionFailed("fSpec.thresholdInfo.type == 1", __FILE__, __LINE__);
    OKineticsMarker* slice = FindMarkerByName(info.sliceName, nullptr);
    if (slice == nullptr || sample == nullptr || y == nullptr || time == nullptr) return -1.0f;
    float start = 0.0f, end = 0.0f;
    slice->GetBoundingTimes(start, end);
    SInt32 first = 0, last = 0;
    // The slice's bounds are scale values, but the search works on channels, so both are converted
    // first. It yields the range of events that the percentile is limited to.
    time->FindTimeSlice(time->ScaleToChannel(start, true), time->ScaleToChannel(end, true), first, last);
    bool valid = false;
    return float(y->Percentile(sample->GetGateMgr(), mask, info.value, true, first, last, valid));
}

// ---- time slices ----------------------------------------------------------------------

OKineticsMarker* FKineticsNode::NthTimeRange(SInt32 n) const
{
    // Counts from 1, like the index FindMarkerByName reports, where 0 means not found. Anything
    // out of range gives null.
    return n >= 1 && n <= CountTimeSlices() ? fTimeSlices[size_t(n - 1)] : nullptr;
}

OKineticsMarker* FKineticsNode::FindMarkerByName(const SString& name, SInt32* index) const
{
    for (size_t i = 0; i < fTimeSlices.size(); ++i)
        if (KineticsSliceName(fTimeSlices[i]).IsEqual(name)) {
            if (index != nullptr) *index = SInt32(i + 1);
            return fTimeSlices[i];
        }
    if (index != nullptr) *index = 0;
    return nullptr;
}

// Inserting at the upper bound places a slice that compares equal after the ones already there.
// The search relies on the list being in CompareSlices order.
void FKineticsNode::InsertSorted(OKineticsMarker* slice)
{
    auto at = std::upper_bound(fTimeSlices.begin(), fTimeSlices.end(), slice,
                               [](OKineticsMarker* a, OKineticsMarker* b) {
                                   return FTimeSliceComparator::CompareSlices(a, b) < 0;
                               });
    fTimeSlices.insert(at, slice);
}

void FKineticsNode::AddTimeSlice(OKineticsMarker* slice)
{
    if (slice == nullptr) return;
    // The colour is chosen before the slice joins the list, so its own old colour does not count
    // as used. From InsertSorted on, the node owns the slice.
    slice->SetFillColor(FindUnusedColor());
    slice->SetTinting(true);
    slice->SetMaskBit(kKineticsSliceMaskBit);
    InsertSorted(slice);
    RangeDataIntoTable();
    NodeModified();
    SetSource(nullptr, false);
    NodeContentChanged();
}

bool FKineticsNode::DeleteTimeSlice(const SString& name)
{
    SInt32 row = 0;
    OKineticsMarker* slice = FindMarkerByName(name, &row);
    bool deleted = false;
    if (slice != nullptr) {
        const bool thresholdSlice = fSpec.thresholdInfo.sliceName.IsEqual(name);
        bool confirmed = false;
        if (thresholdSlice)
            confirmed = ConfirmButtonNames(kKineticsDeleteThresholdSliceConfirm, "Delete", "Cancel", 0);
        else
            confirmed = OptionKeyDown() || ConfirmButtonNames(kKineticsDeleteSliceConfirm, "Delete", "Cancel", 0);
        if (confirmed) {
            if (thresholdSlice) {
                // The threshold must not name a slice that is about to vanish. It becomes a fixed
                // value equal to the last resolved one: a percentile that came out at 412.5 goes
                // on as the constant 412.5.
                fSpec.thresholdInfo.sliceName.Clear();
                fSpec.thresholdInfo.type = 0;
                fSpec.thresholdInfo.value = fSpec.timeSeriesInfo.threshold;
                DeleteTimeSeries();
            }
            DeleteSliceFromList(slice);
            if (IKineticsView* view = GetKView()) {
                // Uses the row found before the deletion, since the name can no longer be looked
                // up in the list.
                view->RemoveRow(row);
                view->TableChanged();
            }
            deleted = true;
        }
    }
    RangeDataIntoTable();
    // Cancelled or unknown: the node keeps its group.
    if (deleted) {
        SetSource(nullptr, false);
        NodeContentChanged();
    }
    return deleted;
}

void FKineticsNode::DeleteSliceFromList(OKineticsMarker* slice)
{
    const auto found = std::find(fTimeSlices.begin(), fTimeSlices.end(), slice);
    if (found == fTimeSlices.end()) return;
    // The slice leaves the list before it is deleted, so the view told below cannot meet a
    // dangling pointer there. A slice not in the list is neither removed nor deleted.
    fTimeSlices.erase(found);
    delete slice;
    ClearStoredStats();
    if (IKineticsView* view = GetKView()) view->RangesChanged();
}

void FKineticsNode::RemoveAllRanges()
{
    for (OKineticsMarker* slice : fTimeSlices) delete slice;
    fTimeSlices.clear();
    ClearStoredStats();
}

void FKineticsNode::RangeChanged(OKineticsMarker* slice)
{
    // Cached values of a moved or renamed slice no longer hold.
    ClearStoredStats();
    NodeModified();
    // Only the threshold slice feeds the series. Moving another one changes its own statistics but
    // not the series, which is kept.
    if (slice != nullptr && KineticsSliceName(slice).IsEqual(fSpec.thresholdInfo.sliceName)) DeleteTimeSeries();
    SetSource(nullptr, false);
    NodeContentChanged();
}

void FKineticsNode::RenameTimeSlice(OKineticsMarker* slice, const SString& name)
{
    if (slice == nullptr) return;
    SString cut(name);
    if (cut.Length() > kKineticsSliceNameMax) cut.SetLength(kKineticsSliceNameMax);
    // The old name has to be compared before SetName replaces it. With the threshold's reference
    // updated too, RangeChanged sees matching names and drops the series, and later lookups still
    // find the slice.
    if (KineticsSliceName(slice).IsEqual(fSpec.thresholdInfo.sliceName)) fSpec.thresholdInfo.sliceName = cut;
    slice->SetName(cut);
    RangeChanged(slice);
    RangeDataIntoTable();
}

bool FKineticsNode::NameExists(const SString& name, OKineticsMarker* except) const
{
    // ComputeRangeStats reads this name as the whole time range, so a slice may not take it.
    // Passing the slice being renamed as except lets it keep its own name.
    if (name.IsEqual(SString(kText_AllEvents))) return true;
    for (OKineticsMarker* slice : fTimeSlices)
        if (slice != except && KineticsSliceName(slice).IsEqualCaseless(name)) return true;
    return false;
}

// Increments the name until no slice holds it. No slice is excepted, so the name of an existing
// slice is changed even when it is the caller's own.
void FKineticsNode::EnsureUnique(SString& name) const
{
    while (NameExists(name, nullptr)) name.IncrementName();
}

RGBColor FKineticsNode::FindUnusedColor() const
{
    const SInt32 n = CountTimeSlices();
    if (n >= kKineticsLastSliceColour - kKineticsFirstSliceColour + 1)
        return IndexToColor(n + 5, kKineticsSlicePalette);
    for (long entry = kKineticsFirstSliceColour; entry <= kKineticsLastSliceColour; ++entry) {
        const RGBColor colour = IndexToColor(entry, kKineticsSlicePalette);
        const bool used = std::any_of(fTimeSlices.begin(), fTimeSlices.end(),
                                      [&](OKineticsMarker* s) { return s->GetFillColor() == colour; });
        if (!used) return colour;
    }
    // Fewer than twelve slices cannot use up twelve different colours, so this is reached only if
    // some palette entries look the same.
    return IndexToColor(kKineticsLastSliceColour, kKineticsSlicePalette);
}

void FKineticsNode::AddAllPolys(ObDrawList& list)
{
    for (OKineticsMarker* slice : fTimeSlices) {
        // The markers are set from the slice just before it is handed over, as DrawItems does
        // before drawing.
        slice->SetRangeMarkers();
        list.Add(slice);
    }
}

void FKineticsNode::DrawItems(GraphSpec*, SInt16 gate, Rect& frame, bool, bool, bool, SInt16)
{
    // The slices go behind the plot in graph pictures; the picture is drawn
    // at the frame's size.
    if (gate == -1 || fTimeSlices.empty()) return;
    const SDimension16 size{SInt16(frame.right - frame.left), SInt16(frame.bottom - frame.top)};
    for (OKineticsMarker* slice : fTimeSlices) {
        slice->SetRangeMarkers();
        slice->ChangePolyFrameSize(size);
        RGBColor colour = slice->GetFillColor();
        slice->Draw(&colour, 1, frame.left, frame.top);
    }
}

// Keeps the link to the group only while the group's equivalent node has the same settings, Y
// parameter and slices. Slices are compared pairwise by position, and the equal count tested first
// keeps the index valid in both lists. Having no equivalent node counts as different. Slice names
// may differ in case.
void FKineticsNode::CheckGroupOwnership()
{
    FGroup* group = GetSource();
    if (group == nullptr) return;
    FKineticsNode* other = nullptr;
    if (FGroupNode* groupNode = group->GetNode())
        other = dynamic_cast<FKineticsNode*>(groupNode->FindEquivalentChild(this));
    bool same = other != nullptr && CompareKineticsInfo(fSpec, other->fSpec) &&
                fYParameterName.IsEqual(other->fYParameterName) &&
                fTimeSlices.size() == other->fTimeSlices.size();
    for (size_t i = 0; same && i < fTimeSlices.size(); ++i)
        same = fTimeSlices[i]->IsEqual(other->fTimeSlices[i]) &&
               KineticsSliceName(fTimeSlices[i]).IsEqualCaseless(KineticsSliceName(other->fTimeSlices[i]));
    if (!same) SetSource(nullptr, false);
}

// ---- tree behaviour -------------------------------------------------------------------

void FKineticsNode::RecalculateSelf(bool force)
{
    if (IsLocked() || fBuilding) return;
    StNodeLocker lock(this);
    FSample* sample = ParentSample();
    // Unless forced, the table is filled only when the sample's data are already in memory, so a
    // routine recalculation does not load them.
    if (force || (sample != nullptr && sample->DataLoaded())) RangeDataIntoTable();
    FGraphNode::RecalculateSelf(force);
}

void FKineticsNode::GetLayoutRect(Rect& r) { r = kKineticsLayoutRect; }

void FKineticsNode::GetContentRect(Rect& r) { r = kKineticsContentRect; }

// ---- statistics -----------------------------------------------------------------------

bool FKineticsNode::ComputeRangeStats(const SString& sliceName, float& peakTime, float& peak, float& slope,
                                      float& meanY, float& start, float& end)
{
    // Outputs are zeroed first. An unknown slice returns false with zeros. If the slice exists but
    // no series can be built, the result is true with only start and end filled, so true does not
    // prove that the statistics were computed.
    peakTime = peak = slope = meanY = start = end = 0.0f;
    if (sliceName.IsEqualCaseless(SString(kText_AllEvents))) {
        GetMinMaxTime(start, end);
    } else {
        OKineticsMarker* found = nullptr;
        for (OKineticsMarker* slice : fTimeSlices)
            if (KineticsSliceName(slice).IsEqualCaseless(sliceName)) {
                found = slice;
                break;
            }
        if (found == nullptr) return false;
        found->GetBoundingTimes(start, end);
    }
    GTimeSeries* series = GetTimeSeries();
    if (series == nullptr) return true;
    // The series functions take pointers to the bounds. Working copies keep the reported start and
    // end equal to the slice's own, whatever is written through them.
    float s = start, e = end;
    slope = series->Slope(&s, &e);
    series->PeakTimeAndValue(peakTime, peak, &s, &e);
    meanY = series->Average(&s, &e);
    return true;
}

SInt32 FKineticsNode::FindAttributeByName(const SString& name)
{
    // Searches only the statistics that apply to a slice, so the empty placeholders cannot match
    // unless these bounds are widened. Returns -1 when nothing fits.
    for (SInt32 k = kKineticsFirstSliceStat; k <= kKineticsLastSliceStat; ++k)
        if (name.IsEqualCaseless(SString(kQyntelKineticsStats[k]))) return k;
    return -1;
}

// ---- window ---------------------------------------------------------------------------

LWindow* FKineticsNode::GetKWindow()
{
    if (!ValidWindow(1)) return nullptr;
    LWindow* window = GetWindow(1);
    // Window 1 may be valid without being a kinetics window; in that case it counts as absent, and
    // GetKView returns null as well.
    return KineticsWindowService::Get().ViewOf(window) != nullptr ? window : nullptr;
}

IKineticsView* FKineticsNode::GetKView()
{
    LWindow* window = GetKWindow();
    return window != nullptr ? KineticsWindowService::Get().ViewOf(window) : nullptr;
}

void FKineticsNode::RefreshKWindow()
{
    if (IKineticsView* view = GetKView()) {
        view->InvalidateGraph();
        view->FillFunctionName();
    }
}

void FKineticsNode::UpdateDimensionMenuSelf()
{
    if (IKineticsView* view = GetKView()) view->UpdateDimensionMenu();
}

bool FKineticsNode::Open(GraphSpec* spec, bool force, bool noShow, bool)
{
    // Opening can lead back here through the window calls, so a nested request returns false. The
    // scope clears the flag on every way out, including an exception.
    if (fOpeningWindow) return false;
    if (!AcceptableGSpec(spec)) return false;
    KineticsFlagScope opening(fOpeningWindow);
    // The window has to exist before the spec is applied to it, and it is shown last, so it
    // appears with the right graph.
    Open();
    SetGraphSpec(spec, force, 1);
    if (!noShow)
        if (LWindow* window = ValidWindow(1) ? GetWindow(1) : nullptr) GraphWindowService::Get().Show(window);
    NodeModified();
    return true;
}

// The typed null selects the Rect overload; null bounds mean that the caller gives no position.
void FKineticsNode::Open() { Open(static_cast<Rect*>(nullptr)); }
bool FKineticsNode::Open(Rect* bounds) { return OpenOwnWindow(bounds); }

// With the workspace's LE_AddPlatformTables, the fit's table right of r.
void FKineticsNode::AddAdditionalLayoutObjects(FLayoutView* view, Rect& r)
{
    if (view == nullptr || !Preference(GetWorkspace(), LE_AddPlatformTables).LE_AddPlatformTables) return;
    FitNodeWindows::Get().AddLayoutObjects(*this, view, r);
}
