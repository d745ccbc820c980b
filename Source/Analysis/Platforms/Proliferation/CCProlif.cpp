/*
 * Fits a histogram with a row of Gaussian peaks, one per cell generation, and derives drawing
 * curves and division statistics from the result. The coefficients are position, width, ratio and
 * background, followed by one height per generation; all later peak positions are computed from
 * these four and not stored. ComputeModel estimates starting values from the data, then refines
 * them through MRQMin, which calls ProlifDeriv for each data point. That callback receives no
 * histogram and finds it in curCCHisto, so it may run only while a StProlifFitHistogram is alive.
 * GetModelValue and GetModelAttribute then read the finished coefficients.
 */
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/NonLinearFitting.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskScopes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

namespace {

constexpr SInt16 kProlifFittingTitle = 77;   // "Fitting Proliferation..."
constexpr SInt16 kProlifEstimatesTitle = 43;  // "Initial Estimates"
constexpr SInt16 kProlifIterationTitle = 52;  // "Iteration number "
constexpr SInt16 kProlifCorruptNotice = 76;
constexpr SInt16 kProlifFirstCursor = 128;
constexpr SInt16 kProlifCursorCount = 95;
constexpr SInt32 kProlifOldLayoutVersion = 50;   // streams below it stored no background

// Smoothing the copy that the model function reads outside the peaks.
constexpr bool sProlifSmoothHistogram = true;
// Numerical derivatives on a log scale (the analytic ones ignore the scale).
constexpr bool kUseAlgebraicDerivatives = false;

// Indices into the options array given to ComputeModel and SetCrossReferencedParameters. They are
// not coefficient indices: the CV slot, for instance, holds a percentage from which the width is
// worked out.
enum : SInt32 { kProlifSlotRange = 0, kProlifSlotCV = 1, kProlifSlotRatio = 2, kProlifSlotBackground = 4 };

// Cuts toward zero, so 12.9 gives bucket 12 and -0.5 gives bucket 0.
inline SInt32 ProlifWhole(double x) { return static_cast<SInt32>(x); }

// Channels per bucket of the histogram's parameter.
float ProlifBinWidth(GHistogram* histogram)
{
    // A range of 1024 channels over 256 buckets gives 4. Without a parameter the histogram's own
    // resolution stands in for the range. The bucket count must not be zero.
    GParameter* parm = histogram->GetParm();
    const double range = parm != nullptr ? static_cast<double>(parm->GetDataRange(true)) : histogram->GetResolution();
    return static_cast<float>(range / static_cast<double>(histogram->GetNBuckets()));
}

// Positions of generations 0 .. last in buckets, into out.
void ProlifPositions(GParameter* parm, float ratio, float position, float background, float binWidth, SInt32 last,
                     float* out)
{
    // Dilution acts on scale values, so the bucket is turned into a channel and then a scale
    // value, and each generation is converted back. On a linear scale with bucket width 1,
    // position 200, ratio 0.5 and background 10 give 200, 105 and 57.5.
    const double channel = static_cast<double>(position) * binWidth;
    double s = parm != nullptr ? parm->ChannelToScaleF(static_cast<float>(channel)) : channel;
    // The loop ends only when g equals last, so last must be at least 0 and out must have room for
    // last + 1 values.
    for (SInt32 g = 0;; ++g) {
        const double c = parm != nullptr ? parm->ScaleToDoubleChannel(s) : s;
        out[g] = static_cast<float>(c / binWidth);
        if (g == last) break;
        s = (s - background) * ratio + background;
    }
}

// The model function asks for the same few position series at every data
// point of a pass; they are kept for the duration of one fit.
struct ProlifPositionCache {
    struct Entry {
        GParameter* parm = nullptr;
        float ratio = 0.0f, position = 0.0f, background = 0.0f, binWidth = 0.0f;
        // The value -1 marks an unused entry, because real requests ask for 0 or more.
        SInt32 last = -1;
        // Large enough for any fit ComputeModel admits, since it refuses models with more than
        // kMRQMaxCoefficients - 1 coefficients.
        std::array<float, kMRQMaxCoefficients + 1> positions{};
    };
    // One data point needs up to seven series: the current one, plus one up and one down for
    // position, ratio and background. With fewer than seven entries, the series ProlifDeriv still
    // holds by pointer could be overwritten while it fetches the others.
    std::array<Entry, 8> entries;
    size_t next = 0;

    // The key holds only the parameter's address, not its scale, so entries must not outlive the
    // fit they were made for.
    void Clear()
    {
        for (Entry& e : entries) e.last = -1;
    }
    const float* Get(GParameter* parm, float ratio, float position, float background, float binWidth, SInt32 last)
    {
        // Exact float comparison is intended: within a pass the same coefficient values come back
        // bit for bit.
        for (const Entry& e : entries)
            if (e.last == last && e.parm == parm && e.ratio == ratio && e.position == position &&
                e.background == background && e.binWidth == binWidth)
                return e.positions.data();
        Entry& e = entries[next];
        // Entries are replaced in turn, so a returned pointer is good only until its entry is
        // reused.
        next = (next + 1) % entries.size();
        e = Entry{parm, ratio, position, background, binWidth, last, {}};
        ProlifPositions(parm, ratio, position, background, binWidth, last, e.positions.data());
        return e.positions.data();
    }
};
ProlifPositionCache sProlifPositionCache;

// Points the model function at the fitted copy for one fit and restores
// the previous histogram however the fit ends.
class StProlifFitHistogram {
public:
    // Remembers the previous curCCHisto so that it can be put back. The histogram is not owned and
    // has to outlive this object.
    explicit StProlifFitHistogram(GHistogram* histogram) : fSaved(curCCHisto)
    {
        curCCHisto = histogram;
        sProlifPositionCache.Clear();
    }
    ~StProlifFitHistogram()
    {
        curCCHisto = fSaved;
        sProlifPositionCache.Clear();
    }
    StProlifFitHistogram(const StProlifFitHistogram&) = delete;
    StProlifFitHistogram& operator=(const StProlifFitHistogram&) = delete;

private:
    GHistogram* fSaved;
};

// The exponent has no factor of one half, so width is the distance at which a peak falls to 1/e,
// about 37 percent of its height, and not the standard deviation. The sum is kept in double
// because ProlifDeriv subtracts two nearly equal results.
double ProlifPeakSum(const float* positions, double width, const float* heights, SInt32 n, double x)
{
    double y = 0.0;
    for (SInt32 g = 0; g < n; ++g) {
        const double e = (x - positions[g]) / width;
        y += heights[g] * std::exp(-e * e);
    }
    return y;
}

}  // namespace

CCProlif::CCProlif(SInt32 peakCount) { SetNPeaks(peakCount); }

CCProlif::CCProlif(const CCProlif& other)
    : CCModel(other), fRatioLow(other.fRatioLow), fRatioHigh(other.fRatioHigh), fConstrained(other.fConstrained)
{
    // The peak count is not stored independently; it always follows from the number of
    // coefficients.
    fPeakCount = fNCoefficients - kFirstHeight;
}

// The base destructor can no longer reach this class's override, so the polygons have to be
// released here.
CCProlif::~CCProlif() { DeleteComponentPolygons(); }

void CCProlif::SetNCoefficients(SInt32 n)
{
    CCModel::SetNCoefficients(n);
    // Keeps the count in step with the coefficients. Fewer than kFirstHeight of them makes it
    // negative, which SetUpArrays and ModelDrewComponents treat as zero.
    fPeakCount = n - kFirstHeight;
}

void CCProlif::Invalidate()
{
    CCModel::Invalidate();
    // The cached curves were drawn from the old coefficients and would otherwise still be shown
    // after a change.
    DeleteComponentPolygons();
}

void CCProlif::DeleteComponentPolygons()
{
    for (PolyHandle poly : fComponentPolygons)
        if (poly != nullptr) KillPoly(poly);
    // The list is emptied right after the handles are killed, so a second call cannot kill them
    // again.
    fComponentPolygons.clear();
    CCModel::DeleteComponentPolygons();
}

RGBColor CCProlif::GetModelColor() const { return kRed; }

void CCProlif::WriteModel(SCommonStreamIO& stream) { stream << static_cast<SInt16>(kCCTypeProliferation); }

void CCProlif::ReadFromStream(SCommonStreamIO& stream)
{
    CCModel::ReadFromStream(stream);
    // Position, width, ratio and background are always there; a record
    // without them is damaged.
    if (fNCoefficients < kFirstHeight) {
        Notify(kQyntelNotifyStringsTable, kProlifCorruptNotice, "");
        Throw_(err_BadStreamData);
    }
}

void CCProlif::AdjustCoefficientsForStreamVersion(SInt32 version)
{
    // A record too short to reach the background's index has no place to insert it and is left as
    // it is.
    if (version >= kProlifOldLayoutVersion || fNCoefficients < kBackground) return;
    // The older layout had no background: insert a zero at its index.
    const SInt32 count = fNCoefficients + 1;
    // The trailing parentheses zero the array, which supplies the background's zero. Values before
    // kBackground keep their index, and those from there on move up by one.
    float* grown = new float[static_cast<size_t>(count)]();
    std::copy(fCoefficients, fCoefficients + kBackground, grown);
    std::copy(fCoefficients + kBackground, fCoefficients + fNCoefficients, grown + kBackground + 1);
    delete[] fCoefficients;
    fCoefficients = grown;
    fNCoefficients = count;
}

bool CCProlif::IsLogScale(GHistogram* histogram) const
{
    // Histograms made apart from a sample count channels on a linear scale.
    GParameter* parm = histogram->GetParm();
    return parm != nullptr && parm->IsLog();
}

// ---- model values ---------------------------------------------------------------------------------

float CCProlif::GetProlifPeakPosition(SInt32 g, GParameter* parm, float ratio, float position, float background,
                                      float binWidth)
{
    // Each position is built from the one before, so the series runs from generation 0 up to g. A
    // negative g counts as 0. The result is in buckets.
    std::vector<float> positions(static_cast<size_t>(std::max<SInt32>(g, 0)) + 1);
    ProlifPositions(parm, ratio, position, background, binWidth, std::max<SInt32>(g, 0), positions.data());
    return positions.back();
}

float CCProlif::GetProlifPeakPosition(SInt32 g, CCModelsInfo& record, GParameter* parm)
{
    // Gets the coefficients back through the statistics' text form, so it works on any model in
    // the record that answers these attributes. With no model, histogram, parameter or buckets the
    // answer is 0.
    CCModel* model = record.nModels > 0 ? record.models[0] : nullptr;
    if (model == nullptr || record.histogram == nullptr || parm == nullptr || record.histogram->GetNBuckets() <= 0)
        return 0.0f;
    auto attribute = [&](SInt16 code) {
        SString text;
        float value = 0.0f;
        model->GetModelAttribute(record.histogram, code, false, text);
        text.CopyTo(value);
        return value;
    };
    const float position = attribute(kAttrUndividedMean);
    const float ratio = attribute(kAttrPeakRatio);
    const float background = attribute(kAttrFluorBackground);
    const float binWidth =
        static_cast<float>(parm->GetDataRange(true)) / static_cast<float>(record.histogram->GetNBuckets());
    // The inner call answers in buckets; the factor turns that into channels.
    return binWidth * GetProlifPeakPosition(g, parm, ratio, position, background, binWidth);
}

bool CCProlif::GetModelValue(float x, float& y, GHistogram* histogram, float& c1, float& c2, float& c3)
{
    return GetModelValue(x, y, histogram, c1, c2, c3, -1);
}

bool CCProlif::GetModelValue(float x, float& y, GHistogram* histogram, float& c1, float& c2, float& c3,
                             SInt32 component)
{
    c1 = c2 = c3 = 0.0f;
    const float* a = fCoefficients;
    const SInt32 n = fPeakCount;
    // A negative component means the sum of all peaks. With five peaks, component 2 gives the
    // range 2 to 3, while component 7 gives an empty range and a value of 0.
    const SInt32 first = component < 0 ? 0 : component;
    const SInt32 end = component < 0 ? n : std::min(component + 1, n);
    y = 0.0f;
    if (IsLogScale(histogram)) {
        // Holds one position more than there are peaks. The extra one, a generation below the
        // last, marks the lower end of the model's range.
        std::vector<float> p(static_cast<size_t>(n) + 1);
        ProlifPositions(histogram->GetParm(), a[kRatio], a[kPosition], a[kBackground], ProlifBinWidth(histogram), n,
                        p.data());
        if (p[static_cast<size_t>(n)] - 3.0f * a[kWidth] <= x && x <= p[0] + 3.0f * a[kWidth]) {
            for (SInt32 g = first; g < end; ++g) {
                const float e = (x - p[static_cast<size_t>(g)]) / a[kWidth];
                y += Height(g) * std::exp(-e * e);
            }
        } else if (!fConstrained) {
            // Outside the peaks the curve follows the data. With fConstrained set it stays at 0
            // instead.
            y = histogram->GetValueAtBucket(static_cast<SInt32>(x));
        }
        return true;
    }
    // For position 400, ratio 0.5, four peaks and width 10 this is 400 * 0.125 - 10 = 40, so the
    // peaks are used from 40 to 410.
    const float lowest = a[kPosition] * std::pow(a[kRatio], static_cast<float>(n - 1)) - a[kWidth];
    if (x < lowest || x > a[kPosition] + a[kWidth]) {
        y = histogram->GetValueAtBucket(static_cast<SInt32>(x));
        return true;
    }
    // b is the ratio raised to g. The loop starts at 0 even for a single component, because b is
    // built up by repeated multiplication.
    float b = 1.0f;
    for (SInt32 g = 0; g < end; ++g) {
        if (g >= first) {
            const float e = (x - (a[kBackground] + (a[kPosition] - a[kBackground]) * b)) / a[kWidth];
            y += Height(g) * std::exp(-e * e);
        }
        b *= a[kRatio];
    }
    return true;
}

// Callback for MRQMin: gives the model value at x and its derivative for each of the na
// coefficients. The peak count comes from na, and the histogram from curCCHisto.
bool CCProlif::ProlifDeriv(float x, float* a, float& y, float* dyda, SInt32 na)
{
    const SInt32 n = na - kFirstHeight;
    std::fill(dyda, dyda + na, 0.0f);
    y = 0.0f;
    GHistogram* histogram = curCCHisto;
    GParameter* parm = histogram->GetParm();
    if (!kUseAlgebraicDerivatives && parm != nullptr && parm->IsLog()) {
        const float binWidth = ProlifBinWidth(histogram);
        const float* heights = a + kFirstHeight;
        auto positions = [&](float ratio, float position, float background) {
            // The series depends on neither x nor the heights, so after the first data point of a
            // pass these calls are mostly cache hits.
            return sProlifPositionCache.Get(parm, ratio, position, background, binWidth, n);
        };
        const float* p = positions(a[kRatio], a[kPosition], a[kBackground]);
        for (SInt32 g = 0; g < n; ++g) {
            const float e = (x - p[g]) / a[kWidth];
            y += heights[g] * std::exp(-e * e);
        }
        const double xd = x;
        for (SInt32 j = 0; j < na; ++j) {
            // The step is a thousandth of the coefficient but at least 0.01: position 200 moves by
            // 0.2, ratio 0.5 by 0.01. The floor keeps a coefficient of zero from giving a zero
            // step and a division by zero below.
            const double h = std::max(0.001 * std::fabs(static_cast<double>(a[j])), 0.01);
            const float up = static_cast<float>(a[j] + h), down = static_cast<float>(a[j] - h);
            double plus = 0.0, minus = 0.0;
            switch (j) {
                case kPosition:
                    plus = ProlifPeakSum(positions(a[kRatio], up, a[kBackground]), a[kWidth], heights, n, xd);
                    minus = ProlifPeakSum(positions(a[kRatio], down, a[kBackground]), a[kWidth], heights, n, xd);
                    break;
                case kWidth:
                    // Width does not move the peaks, so the current positions serve both sums.
                    plus = ProlifPeakSum(p, up, heights, n, xd);
                    minus = ProlifPeakSum(p, down, heights, n, xd);
                    break;
                case kRatio:
                    plus = ProlifPeakSum(positions(up, a[kPosition], a[kBackground]), a[kWidth], heights, n, xd);
                    minus = ProlifPeakSum(positions(down, a[kPosition], a[kBackground]), a[kWidth], heights, n, xd);
                    break;
                case kBackground:
                    plus = ProlifPeakSum(positions(a[kRatio], a[kPosition], up), a[kWidth], heights, n, xd);
                    minus = ProlifPeakSum(positions(a[kRatio], a[kPosition], down), a[kWidth], heights, n, xd);
                    break;
                default: {
                    // The other terms cancel: only this generation's peak moves.
                    const double e = (xd - p[j - kFirstHeight]) / a[kWidth];
                    const double shape = std::exp(-e * e);
                    plus = up * shape;
                    minus = down * shape;
                    break;
                }
            }
            // Central difference: the change between the two shifted values over the full distance
            // of 2h.
            dyda[j] = static_cast<float>((plus - minus) / (2.0 * h));
        }
        return true;
    }
    const float a0 = a[kPosition], w = a[kWidth], ratio = a[kRatio], bg = a[kBackground];
    // Outside the peaks the answer is the histogram's own value with all derivatives left at zero,
    // so such a point does not pull on any coefficient.
    if (x < a0 * std::pow(ratio, static_cast<float>(n - 1)) - w || x > a0 + w) {
        y = histogram->GetValueAtBucket(static_cast<SInt32>(x));
        return true;
    }
    float b = 1.0f;
    for (SInt32 g = 0; g < n; ++g) {
        const float height = a[kFirstHeight + g];
        const float e = (x - (bg + (a0 - bg) * b)) / w;
        const float shape = std::exp(-e * e);
        // The slope of this peak's value with respect to its own position. The lines below
        // multiply it by how far that position moves with each coefficient.
        const float f = 2.0f * e * height * shape / w;
        y += height * shape;
        dyda[kFirstHeight + g] = shape;
        dyda[kPosition] += b * f;
        dyda[kWidth] += e * f;
        // The position contains ratio to the power g, whose derivative is g times ratio to the
        // power g - 1, here written as b / ratio. For g = 2 and ratio 0.5 that is 2 * 0.25 / 0.5 =
        // 1. Generation 0 does not depend on the ratio.
        if (g >= 1) dyda[kRatio] += static_cast<float>(g) * (b / ratio) * (a0 - bg) * f;
        // The position is a0 * b + bg * (1 - b), hence the factor 1 - b: the undivided peak
        // ignores the background, and later ones follow it more and more.
        dyda[kBackground] += (1.0f - b) * f;
        b *= ratio;
    }
    return true;
}

// ---- the fit --------------------------------------------------------------------------------------

SInt32 CCProlif::SetUpArrays(float* x, float* y, float* sig, GHistogram* histogram)
{
    // Fills the arrays with the buckets worth fitting and returns how many there are. Each array
    // needs room for one entry per bucket.
    const SInt32 bins = histogram->GetNBuckets();
    SInt32 lo = 0, hi = bins - 1;
    if (fConstrained) {
        const float* a = fCoefficients;
        std::vector<float> p(static_cast<size_t>(std::max<SInt32>(fPeakCount, 0)) + 1);
        ProlifPositions(histogram->GetParm(), a[kRatio], a[kPosition], a[kBackground], ProlifBinWidth(histogram),
                        std::max<SInt32>(fPeakCount, 0), p.data());
        // With 256 buckets, a first peak at 200, width 10 and a last position of 12.5, the limits
        // become 220 and, since -7 is below the histogram, 0.
        hi = std::min(bins - 1, ProlifWhole(p.front() + 2.0f * a[kWidth]));
        lo = std::max<SInt32>(0, ProlifWhole(p.back() - 2.0f * a[kWidth]));
        if (lo > hi) lo = hi;
    }
    SInt32 kept = 0;
    for (SInt32 b = lo; b <= hi; ++b) {
        const float value = histogram->GetValueAtBucket(b);
        // Written as a negated test so that a NaN is dropped along with nearly empty buckets.
        if (!(value > 0.1f)) continue;
        x[kept] = static_cast<float>(b);
        y[kept] = value;
        // Every point gets the same uncertainty, so the fit weights them equally.
        sig[kept] = 1.0f;
        ++kept;
    }
    return kept;
}

// Puts the coefficients back within the user's options, since MRQMin knows nothing of them and
// varies all coefficients freely.
void CCProlif::SetCrossReferencedParameters(CCParameterOptions* options)
{
    float* a = fCoefficients;
    const CCParameterOptions& range = options[kProlifSlotRange];
    // Position is settled first because the width below is a percentage of it: CV 5 at position
    // 200 gives width 10.
    if (CCSlotKind(range) == WithinRange) a[kPosition] = std::min(range.high, std::max(a[kPosition], range.low));
    if (options[kProlifSlotCV].kind == FixedToValue)
        a[kWidth] = static_cast<float>(static_cast<double>(options[kProlifSlotCV].value) * a[kPosition] * 0.01);
    if (options[kProlifSlotRatio].kind == FixedToValue) a[kRatio] = options[kProlifSlotRatio].value;
    if (options[kProlifSlotBackground].kind == FixedToValue) a[kBackground] = options[kProlifSlotBackground].value;
    for (SInt32 g = 0; g < fPeakCount; ++g) a[kFirstHeight + g] = std::max(a[kFirstHeight + g], 0.0f);
    // Runs after the fixed value is set, so the limits hold for a fixed ratio as well.
    a[kRatio] = std::min(fRatioHigh, std::max(a[kRatio], fRatioLow));
    a[kBackground] = std::max(a[kBackground], 0.0f);
}

// Finds the undivided peak, steps down through the generations to estimate heights and ratio, then
// iterates MRQMin until the error settles. It returns false on cancelling, when no peak or data is
// found, or when a step fails; by then fCoefficients may already hold partly changed values.
bool CCProlif::ComputeModel(GHistogram* histogram, CCParameterOptions* options)
{
    // The upper limit also keeps the position cache's fixed arrays from overflowing.
    if (fNCoefficients < kFirstHeight || fNCoefficients > kMRQMaxCoefficients - 1) return false;
    // Smoothing is done on a copy. The estimates and the fitted points come from the caller's
    // histogram, which stays unchanged.
    GHistogram fitted(histogram);
    if (sProlifSmoothHistogram) fitted.Smooth(-1, 0, 99999999);
    // Declared after the copy, so it is destroyed first and curCCHisto does not point at a dead
    // histogram.
    StProlifFitHistogram scope(&fitted);

    SAnimationCursor cursor(kProlifFirstCursor, kProlifCursorCount, 0, kProlifFittingTitle);
    cursor.SetTitle(kProlifEstimatesTitle);
    StBarberPole barberPole;
    auto cancelled = [&] { return cursor.DoTick(-1.0f, 1.0f, false); };

    GHistogram* h = histogram;
    const SInt32 bins = h->GetNBuckets();
    const SInt32 na = fNCoefficients;
    const SInt32 n = fPeakCount;
    float* a = fCoefficients;
    std::vector<float> xs(static_cast<size_t>(bins)), ys(xs.size()), sigs(xs.size());
    std::vector<float> covar(static_cast<size_t>(na * na)), alpha(covar.size());
    std::vector<SInt32> lista(static_cast<size_t>(na));
    // Lists every coefficient index from 0 to na - 1, which tells MRQMin to vary them all.
    std::iota(lista.begin(), lista.end(), 0);

    // The undivided peak: the brightest one clear of the top end.
    Bound positionBound{0.0f, -1.0f};
    const CCParameterOptions& range = options[kProlifSlotRange];
    if (CCSlotKind(range) == WithinRange) {
        a[kPosition] = static_cast<float>(h->BucketMax(ProlifWhole(range.low), ProlifWhole(range.high)));
        positionBound = Bound{range.low, range.high};
    } else {
        if (cancelled()) return false;
        const std::vector<PeakInfoT> peaks = CCHistogramPeaks(h);
        if (peaks.empty()) return false;
        float position = peaks.front().position;
        // Searches from the last peak backwards. With 256 buckets and peaks at 60, 120 and 253,
        // the one at 253 is not below 251, so 120 is taken. If none qualifies, the first peak in
        // the list stays.
        for (auto peak = peaks.rbegin(); peak != peaks.rend(); ++peak)
            if (peak->position < static_cast<float>(bins - 5)) {
                position = peak->position;
                break;
            }
        if (position == 0.0f) return false;
        a[kPosition] = position;
    }
    a[kFirstHeight] = h->GetValueAtBucket(ProlifWhole(a[kPosition]));

    Bound widthBound{0.0f, -1.0f};
    if (options[kProlifSlotCV].kind == FixedToValue) {
        a[kWidth] = options[kProlifSlotCV].value * a[kPosition] * 0.01f;
        // Equal lower and upper limits hold the width fixed during the Gaussian fit.
        widthBound = Bound{a[kWidth], a[kWidth]};
    } else {
        // Walks up from the peak to the first bucket at or below 60 percent of its height and
        // takes that distance as the width. A peak at 200 that drops under the limit at 208 gives
        // 8. The upper side is used because the next generation overlaps the lower one.
        SInt32 k = ProlifWhole(a[kPosition]);
        while (k < bins && h->GetValueAtBucket(k) > 0.6f * a[kFirstHeight]) ++k;
        a[kWidth] = static_cast<float>(k) - a[kPosition];
    }
    {
        // The fit works on copies, so a failure leaves the estimates standing. The fitted width is
        // not taken over, only height and position.
        float height = a[kFirstHeight], position = a[kPosition], width = a[kWidth];
        if (FitGaussian(h, false, ProlifWhole(a[kPosition] - a[kWidth]), ProlifWhole(a[kPosition] + 3.0f * a[kWidth]),
                        height, position, width, positionBound, widthBound)) {
            a[kFirstHeight] = height;
            a[kPosition] = position;
        }
    }
    // Division shares a cell's dye between two daughters, so 0.5 is the natural starting ratio.
    a[kRatio] = options[kProlifSlotRatio].kind == FixedToValue ? options[kProlifSlotRatio].value : 0.5f;
    a[kBackground] = options[kProlifSlotBackground].kind == FixedToValue ? options[kProlifSlotBackground].value : 0.0f;

    // Each further generation: fit its peak near the predicted position and
    // take the observed ratios as the ratio's estimate.
    if (n > 1) {
        const double ratio = a[kRatio], bg = a[kBackground];
        double sumRatio = 0.0, count = 0.0, sumWeightedRatio = 0.0, sumWeights = 0.0;
        float w = a[kPosition];
        for (SInt32 g = 1; g < n; ++g) {
            // Predicts the peak from the previous one as actually found, so an error in the
            // starting ratio does not build up over the generations.
            const float p = h->ScaleToBin(static_cast<float>(bg + (h->BinToScale(w) - bg) * ratio));
            const double above = h->BinToScale(p) - bg;
            // Search window around the prediction. On a linear scale without background, a
            // previous peak at 200 and ratio 0.5 predict 100, and the window is 75 to 125.
            const double lo = h->ScaleToBin(static_cast<float>(bg + above * (1.0 - ratio / 2.0)));
            const double hi = h->ScaleToBin(static_cast<float>(bg + above * (1.0 + ratio / 2.0)));
            float height = h->MaxPeakHeight(ProlifWhole(lo), ProlifWhole(hi));
            float position = p, width = a[kWidth];
            // The fitted position may move only a fifth of the way toward either window edge, 95
            // to 105 in that example, which keeps it from jumping to a neighbouring peak.
            const Bound near{static_cast<float>(p - 0.2 * (p - lo)), static_cast<float>(p + 0.2 * (hi - p))};
            // Stays at the prediction if the fit fails, so that generation merely contributes the
            // starting ratio.
            float next = p;
            if (FitGaussian(h, false, ProlifWhole(lo), ProlifWhole(hi), height, position, width, near,
                            Bound{a[kWidth], a[kWidth]})) {
                a[kFirstHeight + g] = height;
                next = position;
            }
            const double r = (h->BinToScale(next) - bg) / (h->BinToScale(w) - bg);
            // Tall peaks count for more, but only by the square root: height 400 weighs 20, height
            // 100 weighs 10.
            const double weight = std::sqrt(std::max(a[kFirstHeight + g], 0.0f));
            sumRatio += r;
            count += 1.0;
            sumWeightedRatio += weight * r;
            sumWeights += weight;
            w = next;
        }
        const double weighted = sumWeightedRatio / sumWeights, mean = sumRatio / count;
        // The weighted mean is preferred, then the plain one, each only if plausible: 0.60
        // weighted and 0.50 plain gives 0.50. If all heights are zero the weighted mean is NaN,
        // fails both comparisons and leaves the choice to the plain mean.
        if (weighted >= 0.42 && weighted <= 0.54) a[kRatio] = static_cast<float>(weighted);
        else if (mean >= 0.42 && mean <= 0.54) a[kRatio] = static_cast<float>(mean);
    }
    // These have to be set before the first SetCrossReferencedParameters call, which clamps the
    // ratio to them.
    fRatioLow = 0.25f;
    fRatioHigh = 0.6f;

    // Every coefficient is fitted; fixed values and the range are imposed
    // again after each step.
    if (cancelled()) return false;
    auto showIteration = [&](SInt32 k) {
        SString title(SAnimationCursor::TaskTitle(kProlifIterationTitle).c_str());
        title.Append(k);
        cursor.SetTitle(title);
    };
    showIteration(1);
    SInt32 nData = SetUpArrays(xs.data(), ys.data(), sigs.data(), h);
    if (nData == 0) return false;
    MRQFitState state;
    // A negative lambda tells this kind of Marquardt routine to initialise itself on the first
    // call; afterwards it adjusts lambda itself.
    float chiSq = 0.0f, lambda = -1.0f;
    auto step = [&] {
        return MRQMin(state, xs.data(), ys.data(), sigs.data(), nData, a, na, lista.data(), na, covar.data(),
                      alpha.data(), na, chiSq, ProlifDeriv, lambda) == kMRQOk;
    };
    if (!step()) return false;
    SetCrossReferencedParameters(options);

    float previousChi = -1.0f, previousLambda = lambda;
    bool done = false, ok = true;
    // Also stops once lambda reaches 10000, when steps have become too small to bring any
    // progress.
    for (SInt32 k = 1; ok && !done && lambda < 10000.0f;) {
        ++k;
        showIteration(k);
        if (cancelled()) return false;
        // The constrained range depends on position, width and ratio, all of which the last step
        // may have moved.
        if (fConstrained) nData = SetUpArrays(xs.data(), ys.data(), sigs.data(), h);
        ok = step();
        // Convergence is judged only on a step that did not raise lambda, as a raised one means
        // the trial was rejected and the error stood still. The first pass cannot finish because
        // previousChi is still -1; later, a drop from 52.30 to 52.25 is under 0.1 and ends the
        // loop.
        if (ok && lambda <= previousLambda) done = previousChi > 0.0f && previousChi - chiSq < 0.1f;
        previousChi = chiSq;
        SetCrossReferencedParameters(options);
        previousLambda = lambda;
    }
    if (!ok) return false;
    // Zero asks the routine for its closing call, which works out the covariances. Its success is
    // the result of the whole fit.
    lambda = 0.0f;
    if (fConstrained) nData = SetUpArrays(xs.data(), ys.data(), sigs.data(), h);
    return step();
}

// ---- statistics -----------------------------------------------------------------------------------

bool CCProlif::AttributeApplicable(SInt16 code, bool /*split*/) const
{
    // Uses ranges of codes, so it depends on the order of the attribute constants.
    return code == kAttrModel || (code >= kAttrUndividedMean && code <= kAttrPctDivided) ||
           (code >= kAttrFluorBackground && code <= kAttrReplicationIndex);
}

bool CCProlif::AttributeByDefault(SInt16 code) { return code == kAttrModel || code == kAttrMRMS || code == kAttrMRMSV; }

SInt16 CCProlif::FindAttributeByName(const SString& name)
{
    const SInt16 code = ::FindAttributeByName(name);
    // Negative codes stand for single generations, but kCCNoAttribute has to be kept apart from
    // them.
    const bool generation = code < 0 && code != kCCNoAttribute;
    return generation || (code >= kAttrUndividedMean && code <= kAttrReplicationIndex) ? code : kCCNoAttribute;
}

bool CCProlif::GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text)
{
    text.Clear();
    const char* modelName = kQyntelCCModelNames[kCCModelProliferation];
    // Without a valid fit only the name and the two error measures get text. The return value
    // still tells whether the statistic belongs to this model.
    if (!fValid) {
        if (code == kAttrModel) text.Assign(modelName);
        else if (code == kAttrMRMS || code == kAttrMRMSV) text.Assign("Invalid");
        return AttributeApplicable(code, split);
    }
    const float* a = fCoefficients;
    const SInt32 n = fPeakCount;
    // Precursors: the cells of the undivided population that generation g stands for.
    auto precursors = [&](SInt32 g) { return Height(g) / std::ldexp(1.0f, g); };
    auto sum = [&](SInt32 first, auto term) {
        float total = 0.0f;
        for (SInt32 g = first; g < n; ++g) total += term(g);
        return total;
    };
    auto cells = [&](SInt32 g) { return Height(g); };
    // Divisions per precursor, summed. Take heights 100, 80 and 40 as an example for the cases
    // below: the precursors are 100, 40 and 10, and the divisions 0, 40 and 20.
    auto divisions = [&](SInt32 g) { return static_cast<float>(g) * precursors(g); };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    float value = 0.0f;
    if (code < 0) {
        // The complement maps -1 to generation 0, -2 to generation 1 and so on.
        const SInt32 g = ~code;
        // A generation the model does not have is no statistic of it.
        if (g >= n) return false;
        // The area under a peak of this form is height times width times the square root of pi,
        // which is taken as the generation's cell count. On a log scale all generations share one
        // width.
        const float width = IsLogScale(histogram) ? a[kWidth] : a[kWidth] * std::pow(a[kRatio], static_cast<float>(g));
        text.Assign(Height(g) * width * kCCSqrtPi, 0);
        return true;
    }
    switch (code) {
        case kAttrModel: text.Assign(modelName); return true;
        case kAttrUndividedMean: value = a[kPosition]; break;
        case kAttrPeakCount: value = static_cast<float>(n); break;
        case kAttrPeakRatio: value = a[kRatio]; break;
        case kAttrPeakCV: value = 100.0f * a[kWidth] / a[kPosition]; break;
        case kAttrDivisionIndex: {
            // Average divisions over all precursors, 60 / 150 = 0.4 in the example. The check
            // avoids dividing by zero when all heights are zero.
            const float all = sum(0, precursors);
            value = all > 0.0f ? sum(0, divisions) / all : 0.0f;
            break;
        }
        case kAttrProliferationIndex: {
            // The same average over only those precursors that divided: 60 / 50 = 1.2.
            const float divided = sum(1, precursors);
            value = n > 1 && divided > 0.0f ? sum(1, divisions) / divided : 0.0f;
            break;
        }
        case kAttrPctDivided: {
            // Share of precursors that divided at least once: 100 * 50 / 150, about 33.3 percent.
            const float divided = n > 1 ? sum(1, precursors) : 0.0f;
            value = 100.0f * divided / (divided + Height(0));
            break;
        }
        case kAttrFluorBackground: value = a[kBackground]; break;
        case kAttrMRMS: value = fRMS; break;
        case kAttrMRMSV: value = fRMS / static_cast<float>(histogram->GetTotal()) * 1000.0f; break;
        // Cells now present per original cell, 220 / 150 or about 1.47. NaN stands for a model
        // without generations.
        case kAttrExpansionIndex: value = n <= 0 ? kNaN : sum(0, cells) / sum(0, precursors); break;
        case kAttrSDDivided: {
            // Builds a small histogram with the generation number as channel and the height, cut
            // to a whole number, as count. Generation 0 is left out, so the spread describes
            // divided cells only.
            GHistogram generations(n + 1, n + 1);
            for (SInt32 g = 1; g < n; ++g) generations.AddCountAtValue(g, static_cast<SInt32>(Height(g)));
            value = static_cast<float>(generations.ChannelStdDev());
            break;
        }
        // Like the expansion index but without generation 0: 120 / 50 = 2.4.
        case kAttrReplicationIndex: value = n <= 1 ? kNaN : sum(1, cells) / sum(1, precursors); break;
        default: return false;
    }
    text.Assign(value, 0);
    return true;
}

// ---- drawing --------------------------------------------------------------------------------------

bool CCProlif::ModelDrewComponents(SDimension16 size, float xMin, float xMax, float yMin, float yMax,
                                   GHistogram* histogram, bool fill)
{
    StColorPenState pen;
    // Each curve ends where its peaks end rather than following the data.
    struct Restore {
        // Refers to the member itself, so the flag is put back on any way out of the function.
        bool& flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{fConstrained, fConstrained};
    fConstrained = true;
    sPicGraph.PenSize(1, 1);
    sPicGraph.RGBForeColor(&kBlue);
    // The polygons are kept between calls. If their number no longer fits the peak count they are
    // all rebuilt.
    if (fComponentPolygons.size() != static_cast<size_t>(std::max<SInt32>(fPeakCount, 0))) DeleteComponentPolygons();
    const Rect frame = {0, 0, size.height, size.width};
    for (SInt32 g = 0; g < fPeakCount; ++g) {
        if (static_cast<size_t>(g) >= fComponentPolygons.size()) {
            PolyHandle poly = sPicGraph.OpenPoly();
            bool previous = false;
            for (SInt16 c = 0; c < size.width; ++c) {
                // Maps a pixel column to a position on the x axis: column 50 of 200 over the range
                // 0 to 256 is 64.
                const float x = static_cast<float>(c) / static_cast<float>(size.width) * (xMax - xMin) + xMin;
                float y = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
                const bool has = GetModelValue(x, y, histogram, c1, c2, c3, g);
                // Height above the bottom edge in pixels. In a frame 100 high with axis 0 to 50, a
                // scaled value of 25 gives v = 50 and row 100 - 50 + 2 = 52.
                const float v = static_cast<float>(size.height) * (y * fDisplayScale - yMin) / (yMax - yMin);
                // Huge and NaN values land on the top row.
                const SInt32 row = v < static_cast<float>(size.height) + 2.0f
                                       ? std::clamp<SInt32>(size.height - static_cast<SInt32>(v) + 2, 0, size.height)
                                       : 0;
                // Values less than two pixels high are not drawn, so a curve starts and ends near
                // the base line. A NaN fails this test as well.
                const bool drawable = has && v >= 2.0f;
                // A line needs two drawable columns in a row; otherwise the pen only moves, so
                // gaps are not bridged.
                if (previous && drawable) sPicGraph.LineTo(c, static_cast<short>(row));
                else sPicGraph.MoveTo(c, static_cast<short>(row));
                previous = drawable;
            }
            sPicGraph.ClosePoly();
            // The list now owns the handle, and DeleteComponentPolygons releases it.
            fComponentPolygons.push_back(poly);
            fPolygonFrame = frame;
        }
        PolyHandle poly = fComponentPolygons[static_cast<size_t>(g)];
        // The fill goes first so that the outline lies on top. The pen is reset afterwards because
        // the pattern and mode would otherwise carry over to the outline.
        if (fill) {
            sPicGraph.PenNormal();
            sPicGraph.PenMode(patOr);
            sPicGraph.PenPat(&kCCPattern26);
            DrawModelPolyInNewRect(poly, size, true);
            sPicGraph.PenNormal();
            sPicGraph.PenSize(1, 1);
        }
        DrawModelPolyInNewRect(poly, size, false);
    }
    return true;
}
