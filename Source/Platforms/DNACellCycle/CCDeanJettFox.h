#pragma once
// The Dean-Jett-Fox model: Gaussian G1 and G2 peaks joined by an S phase
// that is a second-order polynomial between their positions, optionally
// with a Gaussian synchronised peak inside it, all fitted together. For
// display and statistics the S phase is broadened by Gaussians whose SD runs
// linearly from G1's width to G2's. Also the estimating and fitting steps the
// two-population model shares.
#include "Source/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Platforms/DNACellCycle/CCModels.h"
#include "Source/Platforms/DNACellCycle/NonLinearFitting.h"

#include <vector>

class SAnimationCursor;

extern const RGBColor gFoxModelColor;

class CCFoxSynch : public CCModel {
public:
    // Coefficients: G1 and G2 (h, m, w), the S polynomial c0 + c1 x + c2 x^2,
    // then the synchronised peak (h, m, w) with the flag.
    enum : SInt32 { kH1, kM1, kW1, kH2, kM2, kW2, kC0, kC1, kC2, kHS, kMS, kWS, kCountSynch };
    static constexpr SInt32 kCountPlain = kHS;
    // Broadens the displayed S phase.
    static bool sFoxSyConvolute;

    explicit CCFoxSynch(bool synch);
    CCFoxSynch(const CCFoxSynch& source) = default;

    bool HasSynchPeak() const { return fSynch; }
    CCModel* CopyModel() const override { return new CCFoxSynch(fSynch); }
    bool GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text) override;
    bool AttributeApplicable(SInt16 code, bool split) const override;
    RGBColor GetModelColor() const override { return gFoxModelColor; }
    bool GetBoundary(GHistogram* histogram, float& low, float& high) override;
    void DrawOtherComponents(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                             GHistogram* histogram, bool fill) override;
    bool GetModelValue(float x, float& total, GHistogram* histogram, float& g1, float& sAndSynch,
                       float& g2) override;
    bool GetAllModelValues(float x, float& total, GHistogram* histogram, float& g1, float& sAndSynch, float& g2,
                           float& synch, float& s);
    // The unbroadened S phase and synchronised peak; both 0 outside m1 .. m2.
    void AllSValues(float x, float y, float& synch, float& s);
    void WriteModel(SCommonStreamIO& stream) override;
    void ReadFromStream(SCommonStreamIO& stream) override;
    bool ComputeModel(GHistogram* histogram, CCParameterOptions* options) override;
    float SValue(float x, float y) override;
    void GetSPhaseBounds(SInt32 nBuckets, SInt32& low, SInt32& high) override;
    virtual void SetCrossReferencedParameters(CCParameterOptions* options);

    // The fitted model; na > 9 includes the synchronised peak.
    static bool FoxValueDeriv(float x, float* a, float& y, float* dyda, SInt32 na);

private:
    SInt32 VariantCount() const { return fSynch ? kCountSynch : kCountPlain; }
    bool fSynch;
};

// ---- shared with the two-population model ----------------------------------------------------------

// Adds h exp(-((x - m) / w)^2) at a[0..2] to y and sets its derivatives; a
// peak of width 0 or less adds nothing and has zero derivatives.
void CCPeakValueDeriv(float x, const float* a, float& y, float* dyda);
// The polynomial S phase of a[0..2] between m1 and m2, broadened by Gaussians
// whose SD runs from w1 at m1 to w2 at m2.
float CCBroadenedS(float x, const float* poly, float m1, float w1, float m2, float w2);
// Applies the G1 and G2 mean and CV slots to c[0..5] (h1, m1, w1, h2, m2, w2).
void CCApplyPeakSlots(float* c, const CCParameterOptions* options);
// h >= 0, m >= 0, 0 <= w <= m for the peak at c[0..2].
void CCClampPeak(float* c);
// A mean slot whose range is gone constrains nothing.
UInt8 CCMeanSlotKind(const CCParameterOptions& slot);
// The histogram's peaks in order of position.
std::vector<PeakInfoT> CCHistogramPeaks(GHistogram* histogram);
// The fullest bucket in [low, high], values compared as floats, first of equal.
float CCFullestInRange(GHistogram* histogram, float low, float high, float fallback);
// The fullest bucket of first .. end - 1, whole values compared; 0 when none reaches 1.
float CCFullestWhole(GHistogram* histogram, SInt32 first, SInt32 end);
// A peak's first width from its CV slot: a CV, the partner peak's ratio, or
// twice the distance to where the data falls to 0.6 of h (down or up).
void CCEstimateWidth(GHistogram* histogram, const CCParameterOptions& slot, float m, float h, float partnerW,
                     float partnerM, bool downward, float& w);
// The first estimates of G1 and G2 at c[0..5]; the G2 found from the top of
// the peak list skips skipFromTop peaks below the last bucket. False on
// cancel or when a peak is not found.
bool CCEstimateFirstPopulation(GHistogram* histogram, const CCParameterOptions* options, float* c,
                               SInt32 skipFromTop, const std::function<void()>& crossReference);
// The straight line through the data of buckets lo .. hi: poly = (c0, c1, 0);
// residuals receives value - line at lo + k.
void CCEstimateSLine(GHistogram* histogram, SInt32 lo, SInt32 hi, float* poly, std::vector<float>* residuals);
// Levenberg-Marquardt over every bucket above 0.1 (sigma 1), holding the
// coefficients flagged in held, to convergence. A droppable peak (h, m, w
// from the index given) whose derivatives vanish is held absent. False
// on no data, cancel or a failed step.
bool CCFitAllCoefficients(GHistogram* histogram, float* a, SInt32 na, std::vector<bool> held,
                          const std::vector<SInt32>& droppable, MRQModelFunc model,
                          const std::function<void()>& crossReference, SAnimationCursor& cursor);
// Whether any bucket holds more than 0.1.
bool CCHasFitData(GHistogram* histogram);
// Statistics 0 to 15 of a model with G1 and G2 at c[0..5]; residuals below
// G1 run while i < belowEnd, above G2 from aboveStart.
bool CCPeakModelAttribute(CCModel& model, GHistogram* histogram, SInt16 code, bool split, const char* name,
                          const float* c, float belowEnd, float aboveStart, SString& text);
// Buckets per data unit for means.
float CCBucketsPerUnit(GHistogram* histogram);
