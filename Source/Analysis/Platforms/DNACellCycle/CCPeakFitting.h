#pragma once
// Pieces of the cell-cycle models with Gaussian G1 and G2 peaks: the peaks'
// first estimates from the user's slots, the constraints, the polynomial S
// phase and its broadening, the Levenberg-Marquardt run over all
// coefficients, and the statistics they share. Main thread only.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Platforms/DNACellCycle/NonLinearFitting.h"

#include <functional>
#include <vector>

class SAnimationCursor;

// h exp(-((x - m) / w)^2); 0 for a width of 0 or less.
float CCPeakValue(float x, float h, float m, float w);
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
// The fullest bucket in [low, high], values compared as floats, first of equal.
float CCFullestInRange(GHistogram* histogram, float low, float high, float fallback);
// The fullest bucket of first .. end - 1, whole values compared; 0 when none reaches 1.
float CCFullestWhole(GHistogram* histogram, SInt32 first, SInt32 end);
// A peak's first width from its CV slot: a CV, the partner peak's ratio, or
// twice the distance to where the data falls to 0.6 of h (down or up).
void CCEstimateWidth(GHistogram* histogram, const CCParameterOptions& slot, float m, float h, float partnerW,
                     float partnerM, bool downward, float& w);
// The first estimate of G1 (G2) at c[0..5] from the slots, the peak list or
// the data, with its height and width; false when no peak is found. A G2
// taken from the top of the peak list skips skipFromTop peaks below the
// last bucket.
bool CCEstimateG1(GHistogram* histogram, const CCParameterOptions* options, float* c);
bool CCEstimateG2(GHistogram* histogram, const CCParameterOptions* options, float* c, SInt32 skipFromTop);
// Both estimates in order (G2 first when G1's mean is based on it); the G2 found from the top of
// the peak list skips skipFromTop peaks below the last bucket. kNone, or
// kCancelled, kNoG1Peak, kNoG2Peak (a G2 search that finds no value of 1 or
// more counts as no peak too).
CCFitFailure CCEstimateFirstPopulation(GHistogram* histogram, const CCParameterOptions* options, float* c,
                               SInt32 skipFromTop, const std::function<void()>& crossReference);
// The straight line through the data of buckets lo .. hi: poly = (c0, c1, 0);
// residuals receives value - line at lo + k.
void CCEstimateSLine(GHistogram* histogram, SInt32 lo, SInt32 hi, float* poly, std::vector<float>* residuals);
// Levenberg-Marquardt over every bucket above 0.1 (sigma 1), holding the
// coefficients flagged in held, to convergence. A droppable peak (h, m, w
// from the index given) whose derivatives vanish is held absent. kNone,
// or kTooFewEvents (no data, fewer points than coefficients), kCancelled or
// kNotConverged (a failed step).
CCFitFailure CCFitAllCoefficients(GHistogram* histogram, float* a, SInt32 na, std::vector<bool> held,
                          const std::vector<SInt32>& droppable, MRQModelFunc model,
                          const std::function<void()>& crossReference, SAnimationCursor& cursor);
// Whether any bucket holds more than 0.1.
bool CCHasFitData(GHistogram* histogram);
// Statistics 0 to 15 of a model with G1 and G2 at c[0..5]; residuals below
// G1 run while i < belowEnd, above G2 from aboveStart.
bool CCPeakModelAttribute(CCModel& model, GHistogram* histogram, SInt16 code, bool split, const char* name,
                          const float* c, float belowEnd, float aboveStart, SString& text);
// A Gaussian peak of a fitted model: the index of its height (position and
// width follow) and, for a G2, the index of its population's G1 height
// (-1 for a G1); twice: the G2 was sought freely at about twice its G1 (no
// constraint ties their positions), so it must have stayed there.
struct CCCheckedPeak {
    SInt32 at;
    SInt32 g1At;
    bool twice = false;
};
// G2 nuclei hold twice the DNA of G1 nuclei; the stain's and the
// instrument's linearity keep the measured ratio within this fraction of 2.
constexpr float kCCG2RatioTolerance = 0.05f;
// Whether the G2 of a population is sought freely at about twice its G1:
// neither position is based on the other nor kept in a range of its own.
bool CCG2SoughtFreely(const CCParameterOptions* options, SInt16 g1MeanSlot, SInt16 g2MeanSlot);
// A peak narrower than this (in buckets) is no peak: the histogram cannot
// show it.
constexpr float kCCMinPeakWidth = 0.5f;
// Where the data stop (a debris cut, a threshold), a peak that would still
// put this many events in the empty bucket beyond was cut through: an empty
// bucket where 3 are expected has a chance of 5 %, and the cut leaves
// several such buckets. So was a peak within one width of that bucket.
constexpr float kCCCutPeakEvents = 3.0f;
// A peak stands out of the data around it: the events within half a width
// of its centre exceed those within half a width of a point this many
// widths to either side (where the data reach) by more than this many
// times their counting noise (the square root of both). A "peak" on a flat
// stretch of debris or S phase is none.
constexpr float kCCStandOutWidths = 2.0f;
constexpr double kCCStandOutNoise = 2.0;
// An S phase is a density of cells. Where a fitted one dips below 0 (its
// polynomial bending at a peak), the dip may hold this share of its part
// above 0, or the counting noise (the square root of the events) of the
// buckets where it dips if that is more; a deeper one is no S phase.
constexpr double kCCNegativeSPhaseShare = 0.05;
// Why a model's fitted or restored coefficients are no result, kNone when
// they are one: too few events in the histogram, a coefficient or the RMS
// not a number, a G1 of no height, position or width, a G2 of no height or
// not above its G1 (nor, sought freely, within 5 % of twice its G1), a
// peak as wide as its position (CV 100), reaching past the histogram's last
// bucket (where off-scale events pile up), beyond or cut through by the
// edge of the data, or not standing out of the data around it, an S phase
// (the second population's too when secondSPhase) dipping below 0 by more
// than kCCNegativeSPhaseShare allows or holding more than
// all events (its shares, whole or quarters, stand or fall with it), a
// share of shareCodes (the peaks') outside 0-100 %, a residual share of
// residualCodes outside -100-100 %. How the S phase is shown (whole or in
// quarters) plays no part.
CCFitFailure CCCheckPeakFit(CCModel& model, GHistogram* histogram, std::initializer_list<CCCheckedPeak> peaks,
                            std::initializer_list<SInt16> shareCodes, std::initializer_list<SInt16> residualCodes,
                            bool secondSPhase = false);
// A fit that did not converge because a peak of peaks (height indices)
// lost its height, position or width is told as a collapsed peak; other
// failures pass unchanged.
CCFitFailure CCCollapsedFit(const float* c, std::initializer_list<SInt32> peaks, CCFitFailure failure);
// Buckets per data unit for means.
float CCBucketsPerUnit(GHistogram* histogram);
