/*
 * Fits a curve model to a histogram, or restores one from saved text, and turns the result into
 * statistics, drawn polygons and a stream record. Compute drives this: ComputeModel, supplied by
 * subclasses, finds the coefficients, with FitGaussian at hand for single peaks, and CheckFit
 * decides whether they count. The verdict in fValid and fFailure then governs saving, the
 * statistics' text and Draw. RMS, S-phase sums and traced curves take their values from
 * GetModelValue. Draw keeps polygons between calls, so changed coefficients need Invalidate, which
 * drops them. A stream record carries no validity, so a model read back needs Compute before it
 * draws.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCDeanJettFox.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCTwoPopulation.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCWatsonPragmatic.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Platforms/DNACellCycle/NonLinearFitting.h"
#include "Source/Analysis/Platforms/Proliferation/CCProlif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

const Pattern kCCPattern4 = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kCCPattern6 = {{0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}};
const Pattern kCCPattern23 = {{0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}};
const Pattern kCCPattern26 = {{0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}};

namespace {

constexpr SInt16 kCorruptWorkspaceNotice = 76;
constexpr const char* kInvalidModelText = "Invalid";
constexpr const char* kFailedModelText = "Failed";

// The user is told before the exception leaves. Being noreturn, it lets callers go on after their
// check without another branch.
[[noreturn]] void ThrowCorruptModelStream()
{
    Notify(kQyntelNotifyStringsTable, kCorruptWorkspaceNotice, "");
    Throw_(err_BadStreamData);
}

}  // namespace

GHistogram* curCCHisto = nullptr;

// InvalidModelAttribute puts these words in parentheses after "Failed". The switch has no default
// label, so compilers can warn about an enumerator left out; the last return covers a value
// outside the enum.
const char* CCFitFailureReason(CCFitFailure failure)
{
    switch (failure) {
        case CCFitFailure::kNone: return "";
        case CCFitFailure::kTooFewEvents: return "too few events";
        case CCFitFailure::kNoG1Peak: return "no G1 peak";
        case CCFitFailure::kNoG2Peak: return "no G2 peak";
        case CCFitFailure::kNotConverged: return "did not converge";
        case CCFitFailure::kPeakCollapsed: return "peak collapsed";
        case CCFitFailure::kPeakTooBroad: return "peak too broad";
        case CCFitFailure::kPeakOffScale: return "peak at the end of the scale";
        case CCFitFailure::kPeakCut: return "peak cut off by the edge of the data";
        case CCFitFailure::kShareOutOfRange: return "share outside 0-100 %";
        case CCFitFailure::kNegativeSPhase: return "negative S phase";
        case CCFitFailure::kNoSecondG1Peak: return "no second G1 peak";
        case CCFitFailure::kCancelled: return "cancelled";
    }
    return "";
}

// BucketFindPeaks hands back an array that is owned and freed here. A null array gives an empty
// result. LArray counts from 1, hence the i + 1.
std::vector<PeakInfoT> CCHistogramPeaks(GHistogram* histogram)
{
    LArray* found = nullptr;
    histogram->BucketFindPeaks(found, 0);
    std::unique_ptr<LArray> peaks(found);
    std::vector<PeakInfoT> out(peaks ? peaks->GetCount() : 0);
    for (size_t i = 0; i < out.size(); ++i) peaks->FetchItemAt(static_cast<ArrayIndexT>(i + 1), &out[i]);
    return out;
}

// A slot left at its defaults, low 0 and high -1, fails the range test, so WithinRange becomes
// NotFixed. Other kinds pass unchanged whatever their low and high are.
UInt8 CCSlotKind(const CCParameterOptions& slot)
{
    if (slot.kind == WithinRange && slot.low > slot.high) return NotFixed;
    return slot.kind;
}

// The sum is added to y as passed in, so y must come in as zero for a plain sum. na must be a
// multiple of three, because each pass uses a whole triple. With h = 10, m = 50, w = 4 and x = 54,
// z is 1 and e about 0.368: y gains 3.68, and the derivatives by m and w are both 1.84. The one by
// w is z times the one by m, which saves a second product.
bool SOGValueDeriv(float x, float* a, float& y, float* dyda, SInt32 na)
{
    for (SInt32 k = 0; k < na - 1; k += 3) {
        const float z = (x - a[k + 1]) / a[k + 2];
        const float e = std::exp(-z * z);
        y += a[k] * e;
        dyda[k] = e;
        dyda[k + 1] = a[k] * e * 2.0f * z / a[k + 2];
        dyda[k + 2] = z * dyda[k + 1];
    }
    return true;
}

CCModel::CCModel() { InitGenericModel(); }

// Validity, RMS, coefficient values and polygons are not taken over, so the copy has to go through
// Compute before it shows anything.
CCModel::CCModel(const CCModel& source)
{
    InitGenericModel();
    fVisible = source.fVisible;
    SetNCoefficients(source.fNCoefficients);
}

// Virtual calls in a destructor reach only this class's version, so a subclass that keeps further
// polygons must free them in its own destructor.
CCModel::~CCModel()
{
    DeleteCoefficients();
    DeleteComponentPolygons();
}

void CCModel::InitGenericModel()
{
    fValid = false;
    fVisible = true;
    // The pointer is dropped without being freed, which suits only a model under construction; on
    // a live model the array would leak. It must be null before SetNCoefficients, which deletes
    // whatever it points to.
    fCoefficients = nullptr;
    SetNCoefficients(0);
    fDisplayScale = 1.0f;
    fRMS = -1.0f;
    fCachedMaximum = 0.0f;
}

// Old values are lost even when the count stays the same: the new array starts at zero. A count of
// zero or less leaves a null pointer.
void CCModel::SetNCoefficients(SInt32 n)
{
    DeleteCoefficients();
    fNCoefficients = std::max<SInt32>(n, 0);
    if (fNCoefficients > 0) fCoefficients = new float[fNCoefficients]();
}

// No count is passed, so the source must hold at least fNCoefficients values and SetNCoefficients
// must have run first.
void CCModel::CopyCoefficients(const float* from) { std::copy(from, from + fNCoefficients, fCoefficients); }

void CCModel::DeleteCoefficients()
{
    delete[] fCoefficients;
    fCoefficients = nullptr;
    fNCoefficients = 0;
}

// Each handle is cleared after disposal, so a second call does nothing and Draw sees that it has
// to trace again.
void CCModel::DeleteComponentPolygons()
{
    for (PolyHandle& poly : fPolygons) {
        if (poly != nullptr) KillPoly(poly);
        poly = nullptr;
    }
}

// The coefficients stay in place, but with fValid off the next Compute restores or fits anew.
// Clearing fFailure makes the statistics say "Invalid" rather than repeat an old reason.
void CCModel::Invalidate()
{
    fValid = false;
    fFailure = CCFitFailure::kNone;
    DeleteComponentPolygons();
}

// ---- fitting driver, saved coefficients, RMS ------------------------------------------------------

bool CCModel::Compute(GHistogram* histogram, CCParameterOptions* options, FCCNode* node, SString& saved)
{
    if (fValid) return true;
    // The caller's string is emptied at once, so saved coefficients get one chance; the copy is
    // what is parsed below.
    const SString text(saved);
    saved.Clear();
    // Drawn values follow the bucket count so that 512 and 1024 buckets
    // show on the scale of 256.
    fDisplayScale = static_cast<float>(histogram->GetNBuckets()) / 256.0f;
    fFailure = CCFitFailure::kNone;
    if (!text.IsEmpty()) {
        std::vector<std::string> tokens;
        std::string all(static_cast<const char*>(text));
        for (size_t start = 0;;) {
            const size_t comma = all.find(',', start);
            tokens.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // For a model of three coefficients, "3,1.5,10,50,4" splits into five tokens: count 3, RMS
        // 1.5, then 10, 50 and 4. Text that is no number reads as 0. There is at least one token,
        // since the text is not empty and the loop pushes before it breaks.
        const SInt32 n = std::atol(tokens[0].c_str());
        if (tokens.size() >= 2) fRMS = static_cast<float>(std::atof(tokens[1].c_str()));
        if (n == fNCoefficients && tokens.size() >= static_cast<size_t>(n) + 2) {
            for (SInt32 i = 0; i < n; ++i) fCoefficients[i] = static_cast<float>(std::atof(tokens[i + 2].c_str()));
            // The model counts as valid while CheckFit looks at the restored coefficients. If they
            // are turned down, the flag is taken back and control falls through to a new fit.
            fValid = true;
            // Coefficients kept from a fit that was no result are fitted again.
            if (CheckFit(histogram, options) == CCFitFailure::kNone) return true;
            fValid = false;
        } else {
            // Text with another coefficient count, or too few tokens, ends the call without a fit.
            // As the caller's string is now empty, a further call with it does fit.
            return fValid;
        }
    }
    fRMS = -1.0f;
    if (ComputeModel(histogram, options)) {
        // CheckFit runs on a model already marked valid and with its RMS computed. A rejected fit
        // loses both again but keeps its reason in fFailure, and the node's phase statistics are
        // computed only for an accepted fit.
        Validate();
        ComputeRMS(histogram);
        fFailure = CheckFit(histogram, options);
        if (fFailure != CCFitFailure::kNone) {
            fValid = false;
            fRMS = -1.0f;
        } else if (node != nullptr) {
            node->CalculatePhaseStats(histogram);
        }
    } else if (fFailure == CCFitFailure::kNone) {
        // ComputeModel can name its own reason through Fail; this one stands in when it returned
        // false without doing so.
        fFailure = CCFitFailure::kNotConverged;
    }
    return fValid;
}

void CCModel::SaveCoefficients(SString& text) const
{
    text.Clear();
    // Empty text makes the next Compute fit instead of restore. Otherwise the order written here,
    // count, RMS, coefficients, is the one Compute parses, so the two must change together.
    if (!fValid) return;
    text.Assign(fNCoefficients);
    text.Append(",").Append(fRMS, 0);
    for (SInt32 i = 0; i < fNCoefficients; ++i) text.Append(",").Append(fCoefficients[i], 0);
}

// Takes the unweighted difference over the whole histogram, not just the buckets a fit used.
// Differences of 1, 1, 3 and 3 in four buckets sum to 20 when squared, giving the root of 5, about
// 2.24.
void CCModel::ComputeRMS(GHistogram* histogram)
{
    const SInt32 n = histogram->GetNBuckets();
    double sum = 0.0;
    for (SInt32 i = 0; i < n; ++i) {
        float total = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
        GetModelValue(static_cast<float>(i), total, histogram, c1, c2, c3);
        const double d = static_cast<double>(total) - histogram->GetValueAtBucket(i);
        sum += d * d;
    }
    fRMS = static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

// ---- S phase --------------------------------------------------------------------------------------

void CCModel::PeakSPhaseBounds(SInt32 nBuckets, float m1, float w1, float m2, float w2, SInt32& low, SInt32& high)
{
    // With m1 = 50, w1 = 4, m2 = 100 and w2 = 5 in 256 buckets the bounds are 38 and 115. high is
    // exclusive, as GetSPhaseTotals stops before it, so it may equal nBuckets.
    low = static_cast<SInt32>(std::max(0.0f, m1 - 3.0f * w1));
    high = static_cast<SInt32>(std::min(static_cast<float>(nBuckets), m2 + 3.0f * w2));
}

void CCModel::GetSPhaseAttributeBounds(GHistogram* histogram, SInt16 code, bool split, SInt32& low, SInt32& high)
{
    SInt32 lo = 0, hi = 0;
    GetSPhaseBounds(histogram->GetNBuckets(), lo, hi);
    // The integer division can leave a remainder, and the third quarter takes it, because the last
    // two are measured back from hi. From 38 to 115, d is 77 / 4 = 19 and the quarters are 38-57,
    // 57-76, 76-96 and 96-115: no gap and no bucket counted twice.
    const SInt32 d = split ? (hi - lo) / 4 : hi - lo;
    switch (code) {
        case 5: case 28: low = lo; high = lo + d; break;
        case 6: case 29: low = lo + d; high = lo + 2 * d; break;
        case 7: case 30: low = lo + 2 * d; high = hi - d; break;
        case 8: case 31: low = hi - d; high = hi; break;
        default: low = lo; high = hi; break;
    }
}

// Adds up the second component over first to last - 1; an empty range gives 0. This version
// ignores the population flag, so a model with two S phases has to override it.
float CCModel::GetSPhaseTotals(GHistogram* histogram, SInt32 first, SInt32 last, bool /*second*/)
{
    float sum = 0.0f;
    for (SInt32 i = first; i < last; ++i) {
        float total = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
        GetModelValue(static_cast<float>(i), total, histogram, c1, c2, c3);
        sum += c2;
    }
    return sum;
}

void CCModel::GetSPhaseAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text)
{
    SInt32 first = 0, last = 0;
    GetSPhaseAttributeBounds(histogram, code, split, first, last);
    // Code 18 is the divide: 19 and 28 to 31 ask for the second population's S phase, 4 to 8 for
    // the first's. A sum of 2500 in a histogram totalling 10000 becomes 25.
    const float total = GetSPhaseTotals(histogram, first, last, code > 18);
    text.Assign(total / static_cast<float>(histogram->GetTotal()) * 100.0f, 0);
}

// The return value says whether the model offers the code, not whether text was set: codes other
// than 0, 1 and 2 leave the text empty. A failed fit reads, for example, "Failed (no G2 peak)".
bool CCModel::InvalidModelAttribute(SInt16 code, bool split, const char* name, SString& text) const
{
    text.Clear();
    if (code == 0) {
        text.Assign(name);
    } else if (code == 1 || code == 2) {
        if (fFailure == CCFitFailure::kNone) {
            text.Assign(kInvalidModelText);
        } else {
            text.Assign(kFailedModelText);
            text.Append(" (").Append(CCFitFailureReason(fFailure)).Append(")");
        }
    }
    return AttributeApplicable(code, split);
}

// ---- single-peak fit ------------------------------------------------------------------------------

bool CCModel::FitGaussian(GHistogram* histogram, bool subtractS, SInt32 first, SInt32 last, float& h, float& m,
                          float& w, Bound meanBound, Bound widthBound)
{
    const SInt32 nBuckets = histogram->GetNBuckets();
    first = std::max<SInt32>(first, 0);
    // A window starting past the histogram is empty, not a negative size.
    last = std::min(last, nBuckets);
    if (last < first) last = first;

    std::vector<float> xs, ys, sigs;
    xs.reserve(static_cast<size_t>(last - first));
    for (SInt32 i = first; i < last; ++i) {
        float y = histogram->GetValueAtBucket(i);
        if (subtractS) y -= SValue(static_cast<float>(i), y);
        // Buckets without a positive count, after any S phase is taken off, are left out rather
        // than fitted as zeros.
        if (y <= 0.0f) continue;
        xs.push_back(static_cast<float>(i));
        ys.push_back(y);
        // A count of 100 gets sigma 0.1 and so weight 100. The floor of 1 keeps sigma from growing
        // past 1 for fractional counts.
        sigs.push_back(std::pow(std::max(y, 1.0f), kCCWeightingPower));
    }

    float a[3] = {h, m, w};
    SInt32 lista[3] = {0, 1, 2};
    SInt32 mfit = 3;
    // Only the first mfit entries of lista are fitted. With a fixed mean the order becomes 0, 2,
    // 1, so height and width vary and the mean is left alone; with both fixed only the height
    // varies.
    if (widthBound.IsFixed() && meanBound.IsFixed()) mfit = 1;
    else if (widthBound.IsFixed()) mfit = 2;
    else if (meanBound.IsFixed()) { lista[1] = 2; lista[2] = 1; mfit = 2; }

    // A fixed bound passes IsRange too, so this also pins a fixed coefficient to its value. Free
    // ones are untouched, except that height and width may not go below zero.
    auto clamp = [&] {
        if (meanBound.IsRange()) a[1] = std::min(meanBound.high, std::max(a[1], meanBound.low));
        if (widthBound.IsRange()) a[2] = std::min(widthBound.high, std::max(a[2], widthBound.low));
        a[0] = std::max(a[0], 0.0f);
        a[2] = std::max(a[2], 0.0f);
    };

    float covar[9] = {}, alpha[9] = {};
    float chisq = 0.0f, lambda = -1.0f;
    MRQFitState state;
    const SInt32 n = static_cast<SInt32>(xs.size());
    bool ok = MRQMin(state, xs.data(), ys.data(), sigs.data(), n, a, 3, lista, mfit, covar, alpha, 3, chisq,
                     SOGValueDeriv, lambda) == 0;
    clamp();
    float previousChi = -1.0f;
    // Reaching the limit of 26 calls, or a lambda of 10000, ends the loop without counting as a
    // failure; only a failed MRQMin call clears ok.
    for (int calls = 0; ok && calls < 26 && lambda < 10000.0f; ++calls) {
        const float previousLambda = lambda;
        ok = MRQMin(state, xs.data(), ys.data(), sigs.data(), n, a, 3, lista, mfit, covar, alpha, 3, chisq,
                    SOGValueDeriv, lambda) == 0;
        clamp();
        // The fit stops once lambda has not risen and chi-square fell by less than 0.1, say from
        // 52.30 to 52.25. previousChi starts at -1, so the first pass cannot stop here.
        if (ok && lambda <= previousLambda && previousChi > 0.0f && previousChi - chisq < 0.1f) break;
        previousChi = chisq;
    }
    if (ok) {
        // The closing call runs with lambda at zero, and its failure also makes the whole fit
        // fail.
        lambda = 0.0f;
        ok = MRQMin(state, xs.data(), ys.data(), sigs.data(), n, a, 3, lista, mfit, covar, alpha, 3, chisq,
                    SOGValueDeriv, lambda) == 0;
    }
    h = a[0];
    m = a[1];
    w = a[2];
    return ok;
}

// ---- drawing --------------------------------------------------------------------------------------

namespace {

// The model values (total, three components, whether there is a value) at
// the places one Draw traces; its outputs share the places.
using CCTracedValues = std::unordered_map<float, std::array<float, 5>>;
CCTracedValues* sTracedValues = nullptr;

// Gives one Draw its own cache and puts the previous one back at the end, even after an exception.
// The cache is keyed by x alone, so it must not outlive the drawing of one model.
class StCCTracedValues {
public:
    StCCTracedValues() : fSaved(sTracedValues) { sTracedValues = &fValues; }
    ~StCCTracedValues() { sTracedValues = fSaved; }
    StCCTracedValues(const StCCTracedValues&) = delete;
    StCCTracedValues& operator=(const StCCTracedValues&) = delete;

private:
    CCTracedValues fValues;
    CCTracedValues* fSaved;
};

}  // namespace

// The total and the components are traced at the same x positions, so within one Draw the model is
// evaluated once per position and later traces read the kept values. Outside a Draw there is no
// cache and each position is evaluated afresh.
PolyHandle CCModel::TracePolygon(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                 GHistogram* histogram, int output)
{
    return TraceCurvePolygon(size, xLow, xHigh, yLow, yHigh, [&](float x, float& value) {
        std::array<float, 5> computed{};
        std::array<float, 5>& out = sTracedValues != nullptr ? (*sTracedValues)[x] : computed;
        // A new entry is all zeros, so 0 in the last place means not yet computed; 1 means a value
        // and -1 an interruption.
        if (out[4] == 0.0f || sTracedValues == nullptr) {
            const bool has = GetModelValue(x, out[0], histogram, out[1], out[2], out[3]);
            out[4] = has ? 1.0f : -1.0f;
        }
        value = out[size_t(output)];
        return out[4] > 0.0f;
    });
}

// Evaluates the curve once per pixel column, and the drawing calls between OpenPoly and ClosePoly
// build the polygon. The caller gets the handle and has to dispose of it. Width, height and yHigh
// - yLow must be positive, which Draw checks beforehand.
PolyHandle CCModel::TraceCurvePolygon(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                      const CurveValue& curve)
{
    PolyHandle poly = sPicGraph.OpenPoly();
    bool previousOn = false;
    for (SInt16 px = 0; px < size.width; ++px) {
        const float x = static_cast<float>(px) / static_cast<float>(size.width) * (xHigh - xLow) + xLow;
        float value = 0.0f;
        const bool has = curve(x, value);
        const float v = fDisplayScale * value;
        const float py = (v - yLow) * static_cast<float>(size.height) / (yHigh - yLow);
        // Rows count downwards from the top. With height 100, yLow 0, yHigh 50 and a scaled value
        // of 25, py is 50 and the row is 52, as the curve sits two pixels low; the clamp keeps it
        // inside the frame.
        SInt32 row = size.height - static_cast<SInt32>(py) + 2;
        if (!(py < static_cast<float>(size.height) + 2.0f)) row = 0;   // also for huge and NaN values
        row = std::clamp<SInt32>(row, 0, size.height);
        const bool on = py >= 1.0f && has;
        // A line needs two neighbouring columns that both have a value at least one pixel high.
        // Otherwise the pen just moves, which leaves gaps instead of a line along the baseline.
        if (on && previousOn) sPicGraph.LineTo(px, static_cast<short>(row));
        else sPicGraph.MoveTo(px, static_cast<short>(row));
        previousOn = on;
    }
    sPicGraph.ClosePoly();
    return poly;
}

// Maps a copy, so the kept polygon stays in the frame it was traced in and repeated resizing adds
// no rounding errors.
void CCModel::DrawModelPolyInNewRect(PolyHandle poly, SDimension16 size, bool paint) const
{
    if (poly == nullptr) return;
    const SInt32 n = GetPolyPointCount(poly);
    std::vector<Point> points(static_cast<size_t>(std::max<SInt32>(n, 0)));
    for (SInt32 i = 0; i < n; ++i) points[static_cast<size_t>(i)] = (*poly)->polyPoints[i];
    PolyHandle copy = NewPolyFromPoints(points.data(), n);
    const Rect to = {0, 0, size.height, size.width};
    MapPoly(copy, &fPolygonFrame, &to);
    if (paint) sPicGraph.PaintPoly(copy);
    else sPicGraph.FramePoly(copy);
    KillPoly(copy);
}

void CCModel::DrawTransientComponent(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                     GHistogram* histogram, int output, bool fill, const Pattern& pattern)
{
    PaintAndFrameTransient(TracePolygon(size, xLow, xHigh, yLow, yHigh, histogram, output), fill, pattern);
}

void CCModel::DrawTransientCurve(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                 const CurveValue& curve, bool fill, const Pattern& pattern)
{
    PaintAndFrameTransient(TraceCurvePolygon(size, xLow, xHigh, yLow, yHigh, curve), fill, pattern);
}

void CCModel::PaintAndFrameTransient(PolyHandle poly, bool fill, const Pattern& pattern)
{
    if (fill) {
        sPicGraph.PenNormal();
        // patOr adds the pattern's dark pixels and leaves the rest as they are, so overlapping
        // fills remain visible. PenNormal afterwards restores the mode and a one-pixel pen for the
        // outline.
        sPicGraph.PenMode(patOr);
        sPicGraph.PenPat(&pattern);
        sPicGraph.PaintPoly(poly);
        sPicGraph.PenNormal();
    }
    sPicGraph.FramePoly(poly);
    KillPoly(poly);
}

void CCModel::Draw(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh, GHistogram* histogram,
                   bool components, bool total, bool fill)
{
    // Width, height and yHigh - yLow become divisors when tracing. Written as a negated
    // comparison, the last test also turns away NaN.
    if (!fValid || !fVisible || size.width <= 0 || size.height <= 0 || !(yHigh > yLow)) return;
    StCCTracedValues traced;
    StPicGroup group(true);
    const RGBColor color = GetModelColor();
    sPicGraph.RGBForeColor(&color);
    if (!fill) sPicGraph.PenSize(2, 2);

    auto& [totalPoly, firstPoly, secondPoly] = fPolygons;
    const Rect frame = {0, 0, size.height, size.width};
    // A new yHigh changes the curves' shape, so kept polygons go; a new pixel size alone is met by
    // mapping. If the total is wanted but only components are kept, they go too, because all three
    // share one fPolygonFrame.
    if (yHigh != fCachedMaximum || (total && totalPoly == nullptr && (firstPoly != nullptr || secondPoly != nullptr)))
        DeleteComponentPolygons();
    fCachedMaximum = yHigh;
    // Kept polygons are mapped from the frame they were built in.
    if (totalPoly == nullptr && firstPoly == nullptr && secondPoly == nullptr) fPolygonFrame = frame;

    if (components) {
        // A subclass that returns true has drawn its own components, and the standard pair is
        // skipped; DrawOtherComponents is still called.
        if (!ModelDrewComponents(size, xLow, xHigh, yLow, yHigh, histogram, fill)) {
            if ((firstPoly == nullptr || secondPoly == nullptr) && totalPoly != nullptr) DeleteComponentPolygons();
            if (firstPoly == nullptr) firstPoly = TracePolygon(size, xLow, xHigh, yLow, yHigh, histogram, 1);
            // Output 3 is the G2 peak in the cell-cycle models. Output 2, the S phase, is not
            // traced here, which leaves it to DrawOtherComponents.
            if (secondPoly == nullptr) secondPoly = TracePolygon(size, xLow, xHigh, yLow, yHigh, histogram, 3);
            if (fill) {
                sPicGraph.PenNormal();
                sPicGraph.PenMode(patOr);
                sPicGraph.PenPat(&kCCPattern26);
                DrawModelPolyInNewRect(firstPoly, size, true);
                sPicGraph.PenPat(&kCCPattern6);
                DrawModelPolyInNewRect(secondPoly, size, true);
                sPicGraph.PenNormal();
            }
            DrawModelPolyInNewRect(firstPoly, size, false);
            DrawModelPolyInNewRect(secondPoly, size, false);
        }
        DrawOtherComponents(size, xLow, xHigh, yLow, yHigh, histogram, fill);
    }
    if (total) {
        // The total gets a thin line even when the components were outlined with the two-pixel
        // pen.
        sPicGraph.PenSize(1, 1);
        if (totalPoly == nullptr) totalPoly = TracePolygon(size, xLow, xHigh, yLow, yHigh, histogram, 0);
        DrawModelPolyInNewRect(totalPoly, size, false);
    }
    sPicGraph.PenNormal();
}

// ---- stream form and factory ----------------------------------------------------------------------

void CCModel::WriteToStream(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("CC Model."), SString());
    // CreateFromStream reads a type code first and then calls ReadModel, so WriteModel has to
    // write that code followed by exactly what ReadModel takes.
    WriteModel(stream);
    stream << static_cast<UInt8>(fVisible ? 1 : 0);
    stream << static_cast<SInt32>(fNCoefficients);
    for (SInt32 i = 0; i < fNCoefficients; ++i) stream << fCoefficients[i];
    AdjustCoefficientsForStreamVersion(stream.GetVersion());
}

void CCModel::ReadFromStream(SCommonStreamIO& stream)
{
    ReadModel(stream);
    UInt8 visible = 0;
    SInt32 count = 0;
    stream >> visible >> count;
    // The count is checked before it sizes an allocation and a read loop, so a damaged record
    // stops here.
    if (count < 0 || count > kCCMaxStoredCoefficients) ThrowCorruptModelStream();
    fVisible = visible != 0;
    SetNCoefficients(count);
    for (SInt32 i = 0; i < count; ++i) stream >> fCoefficients[i];
}

CCModel* CCModel::CreateNewModel(SInt16 type)
{
    switch (type) {
        case kCCTypeNone: AssertionFailed("false", __FILE__, __LINE__);
        case kCCTypeWatson: return new CCWatsonPragmatic();
        case kCCTypeProliferation: return new CCProlif(8);
        case kCCTypeDJF: return new CCFoxSynch(false);
        case kCCTypeDJFSynch: return new CCFoxSynch(true);
        case kCCTypeTwoPop: return new CCTwoPop(false);
        case kCCTypeTwoPopDividing: return new CCTwoPop(true);
        // Null lets the caller decide what an unknown code means; CreateFromStream treats it as a
        // corrupt record.
        default: return nullptr;
    }
}

CCModel* CCModel::CreateFromStream(SCommonStreamIO& stream)
{
    SInt16 type = 0;
    stream >> type;
    // Type 1 names no model: only a damaged stream holds it.
    CCModel* model = type == kCCTypeNone ? nullptr : CreateNewModel(type);
    if (model == nullptr) ThrowCorruptModelStream();
    // Nothing else owns the model yet, so a failed read, including a bad coefficient count, must
    // delete it before the exception goes on.
    try {
        model->ReadFromStream(stream);
    } catch (...) {
        delete model;
        throw;
    }
    return model;
}
