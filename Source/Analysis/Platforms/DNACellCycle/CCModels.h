#pragma once
// The histogram models fitted to one parameter of a population: the common
// fitting driver, single-peak fits, the fit's RMS, S-phase statistics, the
// curves drawn into the recording picture and the models' stream form.
// Positions are in histogram buckets; peaks are h exp(-((x - m) / w)^2), so
// w is sqrt(2) SD and a peak's "CV" is w / m x 100. Main thread only.
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModelOptions.h"

#include <vector>
#include <functional>

class FCCNode;
class GHistogram;
struct PeakInfoT;
class SCommonStreamIO;

// Model type codes of the factory and the stream form.
enum : SInt16 {
    kCCTypeNone = 1,
    kCCTypeWatson = 2,
    kCCTypeDJF = 3,
    kCCTypeDJFSynch = 4,
    kCCTypeTwoPop = 5,
    kCCTypeTwoPopDividing = 6,
    kCCTypeProliferation = 7
};

constexpr float kCCSqrtPi = 1.772453850880186f;
// Each point's chi-square weight is max(y, 1): sigma = max(y, 1)^-0.5.
constexpr float kCCWeightingPower = -0.5f;
// The most coefficients a stored model may carry.
constexpr SInt32 kCCMaxStoredCoefficients = 30;

// A coefficient's constraint in a single-peak fit: low <= high keeps it in
// [low, high], low == high fixes it, low > high leaves it free.
struct Bound {
    float low = 0.0f;
    float high = -1.0f;
    bool IsRange() const { return low <= high; }
    bool IsFixed() const { return low == high; }
};

// Why a fit gave no result. A fit that ends with coefficients that are no
// result (an impossible phase share, a peak of no width) fails too.
enum class CCFitFailure : UInt8 {
    kNone = 0,
    kTooFewEvents,
    kNoG1Peak,
    kNoG2Peak,
    kNotConverged,
    kPeakCollapsed,
    kPeakTooBroad,
    kPeakOffScale,
    kPeakCut,
    kShareOutOfRange,
    kNegativeSPhase,
    kNoSecondG1Peak,
    kCancelled
};
// The reason in words ("no G2 peak"); empty for kNone.
const char* CCFitFailureReason(CCFitFailure failure);
// Fewer events than this in the histogram are not fitted.
constexpr SInt32 kCCMinFitEvents = 200;

// The histogram the fitted model functions read while a fit runs.
extern GHistogram* curCCHisto;

// The histogram's peaks in order of position.
std::vector<PeakInfoT> CCHistogramPeaks(GHistogram* histogram);
// A slot's kind as it takes effect: a range slot whose range is gone
// (low > high) constrains nothing.
UInt8 CCSlotKind(const CCParameterOptions& slot);

// The sum of Gaussians (h, m, w triples) at x with its derivatives.
bool SOGValueDeriv(float x, float* a, float& y, float* dyda, SInt32 na);

class CCModel {
public:
    CCModel();
    // A copy takes only the visibility and the number of coefficients.
    CCModel(const CCModel& source);
    CCModel& operator=(const CCModel&) = delete;
    virtual ~CCModel();

    // A new invalid model of the same kind with zero coefficients.
    virtual CCModel* CopyModel() const { return nullptr; }
    // "n,rms,c0,c1,..." for a valid model, else empty.
    virtual void SaveCoefficients(SString& text) const;
    // Restores from saved (clearing the caller's text) or fits; true when valid.
    virtual bool Compute(GHistogram* histogram, CCParameterOptions* options, FCCNode* node, SString& saved);
    // size: pixel width (h) and height (v); the visible bucket and count ranges.
    virtual void Draw(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh, GHistogram* histogram,
                      bool components, bool total, bool fill);
    virtual void Invalidate();
    virtual void Validate() { fValid = true; }
    virtual bool IsValid() const { return fValid; }
    // Why the last fit failed; kNone after a success or an invalidation.
    CCFitFailure GetFailure() const { return fFailure; }
    virtual void SetVisibility(bool visible) { fVisible = visible; }
    bool IsVisible() const { return fVisible; }
    virtual void WriteToStream(SCommonStreamIO& stream);
    virtual bool GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text) = 0;
    virtual bool AttributeApplicable(SInt16 code, bool split) const = 0;
    virtual RGBColor GetModelColor() const = 0;
    virtual void AdjustCoefficientsForStreamVersion(SInt32 /*version*/) {}
    virtual bool GetBoundary(GHistogram* /*histogram*/, float& /*low*/, float& /*high*/) { return false; }
    virtual void SetNCoefficients(SInt32 n);
    SInt32 GetNCoefficients() const { return fNCoefficients; }
    float* GetCoefficients() { return fCoefficients; }
    void CopyCoefficients(const float* from);
    void DeleteCoefficients();
    virtual void DeleteComponentPolygons();
    void DrawModelPolyInNewRect(PolyHandle poly, SDimension16 size, bool paint) const;
    // Fits one peak (h, m, w) to buckets first .. last - 1, optionally to the
    // data less the model's S phase. True when every fitting step succeeded;
    // h, m and w always receive the last coefficients.
    virtual bool FitGaussian(GHistogram* histogram, bool subtractS, SInt32 first, SInt32 last, float& h, float& m,
                             float& w, Bound meanBound, Bound widthBound);
    virtual void DrawOtherComponents(SDimension16, float, float, float, float, GHistogram*, bool) {}
    virtual bool ModelDrewComponents(SDimension16, float, float, float, float, GHistogram*, bool) { return false; }
    // The model at x: total and components (G1, S, G2 for the cell-cycle
    // models); false where the curve is interrupted.
    virtual bool GetModelValue(float /*x*/, float& /*total*/, GHistogram* /*histogram*/, float& /*c1*/,
                               float& /*c2*/, float& /*c3*/)
    {
        return false;
    }
    virtual void ReadModel(SCommonStreamIO& /*stream*/) {}
    virtual void WriteModel(SCommonStreamIO& stream) = 0;
    virtual bool ComputeModel(GHistogram* histogram, CCParameterOptions* options) = 0;
    // The S-phase value at x where the data is y.
    virtual float SValue(float x, float y) = 0;
    virtual void GetSPhaseAttributeBounds(GHistogram* histogram, SInt16 code, bool split, SInt32& low, SInt32& high);
    virtual void GetSPhaseAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text);
    virtual void GetSPhaseBounds(SInt32 nBuckets, SInt32& low, SInt32& high) = 0;
    virtual float GetSPhaseTotals(GHistogram* histogram, SInt32 first, SInt32 last, bool second);
    virtual void ComputeRMS(GHistogram* histogram);
    virtual void ReadFromStream(SCommonStreamIO& stream);

    float GetRMS() const { return fRMS; }
    float GetDisplayScale() const { return fDisplayScale; }

    // The model of a type code (the caller owns it); null for an unknown code.
    static CCModel* CreateNewModel(SInt16 type);
    // A model read from its stream form; a corrupt record is told with
    // notification 76 and raised as err_BadStreamData.
    static CCModel* CreateFromStream(SCommonStreamIO& stream);

protected:
    // Whether fitted (or restored) coefficients are a result under the
    // options: kNone, or why not. How the result is shown plays no part.
    virtual CCFitFailure CheckFit(GHistogram* /*histogram*/, const CCParameterOptions* /*options*/)
    {
        return CCFitFailure::kNone;
    }
    // Records why ComputeModel fails; false.
    bool Fail(CCFitFailure why)
    {
        fFailure = why;
        return false;
    }
    // Text of a statistic for a model that is not valid ("Invalid", or
    // "Failed (reason)" after a failed fit for codes 1 and 2); the result is
    // whether the model offers the code.
    bool InvalidModelAttribute(SInt16 code, bool split, const char* name, SString& text) const;
    // The three cell-cycle models' S phase: G1 - 3 w1 .. G2 + 3 w2.
    static void PeakSPhaseBounds(SInt32 nBuckets, float m1, float w1, float m2, float w2, SInt32& low,
                                 SInt32& high);
    // Traces output (0 total, 1..3 components) of the model into a new
    // polygon built in the frame of size.
    PolyHandle TracePolygon(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                            GHistogram* histogram, int output);
    // Traces, paints (with fill) in pattern and frames a polygon that is not kept.
    void DrawTransientComponent(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                GHistogram* histogram, int output, bool fill, const Pattern& pattern);
    // A curve at x, false where it is interrupted.
    using CurveValue = std::function<bool(float x, float& value)>;
    PolyHandle TraceCurvePolygon(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                 const CurveValue& curve);
    void DrawTransientCurve(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                            const CurveValue& curve, bool fill, const Pattern& pattern);

    bool fValid = false;
    bool fVisible = true;
    float* fCoefficients = nullptr;
    SInt32 fNCoefficients = 0;
    float fDisplayScale = 1.0f;
    float fRMS = -1.0f;
    CCFitFailure fFailure = CCFitFailure::kNone;
    PolyHandle fPolygons[3] = {nullptr, nullptr, nullptr};   // total, first, second component
    Rect fPolygonFrame = {0, 0, 0, 0};
    float fCachedMaximum = 0.0f;

private:
    void InitGenericModel();
    // Paints (with fill) and frames poly, then disposes of it.
    void PaintAndFrameTransient(PolyHandle poly, bool fill, const Pattern& pattern);
};

// Fill patterns of the model curves.
extern const Pattern kCCPattern4;
extern const Pattern kCCPattern6;
extern const Pattern kCCPattern23;
extern const Pattern kCCPattern26;
