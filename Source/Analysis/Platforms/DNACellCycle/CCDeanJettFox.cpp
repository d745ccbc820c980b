/*
 * Fits a DNA histogram with two peaks and a quadratic S phase between their means, plus an
 * optional synchronised peak, and serves the result for drawing and statistics. Everything works
 * on fCoefficients, whose length is 9 without the synchronised peak and 12 with it. ComputeModel
 * makes estimates in stages, peaks first, then the S curve, then the synchronised peak from what
 * is left over, and hands them to a joint fit that evaluates FoxValueDeriv.
 * SetCrossReferencedParameters applies the user's constraints during both the estimates and the
 * fit. Drawing goes through GetAllModelValues, which can broaden the S phase, while the fit uses
 * the sharp one.
 */
#include "Source/Analysis/Platforms/DNACellCycle/CCDeanJettFox.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Utilities/SAnimationCursor.h"

#include <algorithm>
#include <cmath>

const RGBColor gFoxModelColor = {0, 45535, 0};
// Shared by all models of this class, so changing it affects every one of them; fitted
// coefficients do not depend on it.
bool CCFoxSynch::sFoxSyConvolute = true;

namespace {

constexpr SInt16 kFoxFittingTitle = 44;        // "Fitting Dean/Jett/Fox Model..."
constexpr SInt16 kFoxEstimatesTitle = 43;      // "Initial Estimates"

inline SInt32 FoxWhole(float x) { return static_cast<SInt32>(x); }

}  // namespace

// ---- the model ------------------------------------------------------------------------------------

CCFoxSynch::CCFoxSynch(bool synch) : fSynch(synch) { SetNCoefficients(VariantCount()); }

void CCFoxSynch::WriteModel(SCommonStreamIO& stream)
{
    stream << static_cast<SInt16>(fSynch ? kCCTypeDJFSynch : kCCTypeDJF);
}

// The constructor has already fixed the variant, so the number of coefficients is checked against
// fSynch and not taken from the record.
void CCFoxSynch::ReadFromStream(SCommonStreamIO& stream)
{
    CCModel::ReadFromStream(stream);
    // A record with another count would be read past its end later.
    if (fNCoefficients != VariantCount()) SetNCoefficients(VariantCount());
}

bool CCFoxSynch::AttributeApplicable(SInt16 code, bool split) const
{
    return CCAttributeApplicable(fSynch ? kCCModelDJFSynch : kCCModelDJF, code, split);
}

// Gives the curve and its derivative for each coefficient at x. It is static, so the variant is
// told from na alone: 9 coefficients are plain, 12 include the synchronised peak.
bool CCFoxSynch::FoxValueDeriv(float x, float* a, float& y, float* dyda, SInt32 na)
{
    const bool synch = na > kCountPlain;
    y = 0.0f;
    CCPeakValueDeriv(x, a + kH1, y, dyda + kH1);
    CCPeakValueDeriv(x, a + kH2, y, dyda + kH2);
    float synchY = 0.0f;
    // Kept apart from y because this peak counts only between the two means, whereas the G1 and G2
    // peaks count everywhere.
    if (synch) CCPeakValueDeriv(x, a + kHS, synchY, dyda + kHS);
    if (a[kM1] <= x && x <= a[kM2]) {
        y += a[kC0] + a[kC1] * x + a[kC2] * x * x + synchY;
        dyda[kC0] = 1.0f;
        dyda[kC1] = x;
        dyda[kC2] = x * x;
    } else {
        // Outside the means these terms add nothing to y, so their derivatives must be zero too,
        // or the fit would adjust them from buckets they do not affect.
        dyda[kC0] = dyda[kC1] = dyda[kC2] = 0.0f;
        if (synch) dyda[kHS] = dyda[kMS] = dyda[kWS] = 0.0f;
    }
    return true;
}

void CCFoxSynch::AllSValues(float x, float /*y*/, float& synch, float& s)
{
    const float* c = fCoefficients;
    synch = s = 0.0f;
    if (x < c[kM1] || x > c[kM2]) return;
    s = c[kC0] + c[kC1] * x + c[kC2] * x * x;
    if (fSynch) synch = CCPeakValue(x, c[kHS], c[kMS], c[kWS]);
}

bool CCFoxSynch::GetAllModelValues(float x, float& total, GHistogram* /*histogram*/, float& g1, float& sAndSynch,
                                   float& g2, float& synch, float& s)
{
    const float* c = fCoefficients;
    g1 = CCPeakValue(x, c[kH1], c[kM1], c[kW1]);
    g2 = CCPeakValue(x, c[kH2], c[kM2], c[kW2]);
    AllSValues(x, 0.0f, synch, s);
    // Replaces the sharp S value from AllSValues. The synchronised peak is not broadened and stays
    // cut off at the means.
    if (sFoxSyConvolute) s = CCBroadenedS(x, c + kC0, c[kM1], c[kW1], c[kM2], c[kW2]);
    sAndSynch = synch + s;
    total = synch + s + g1 + g2;
    return true;
}

bool CCFoxSynch::GetModelValue(float x, float& total, GHistogram* histogram, float& g1, float& sAndSynch, float& g2)
{
    float synch = 0.0f, s = 0.0f;
    return GetAllModelValues(x, total, histogram, g1, sAndSynch, g2, synch, s);
}

float CCFoxSynch::SValue(float x, float y)
{
    float synch = 0.0f, s = 0.0f;
    AllSValues(x, y, synch, s);
    return synch + s;
}

void CCFoxSynch::GetSPhaseBounds(SInt32 nBuckets, SInt32& low, SInt32& high)
{
    const float* c = fCoefficients;
    PeakSPhaseBounds(nBuckets, c[kM1], c[kW1], c[kM2], c[kW2], low, high);
}

bool CCFoxSynch::GetBoundary(GHistogram* histogram, float& low, float& high)
{
    if (!fValid) return false;
    const float* c = fCoefficients;
    // Reaches four widths beyond each mean, kept within the histogram: mean 50 with width 3 starts
    // at 38, and mean 98 with width 5 ends at 118 if there are that many buckets.
    low = std::max(0.0f, c[kM1] - 4.0f * c[kW1]);
    high = std::min(static_cast<float>(histogram->GetNBuckets()), c[kM2] + 4.0f * c[kW2]);
    return true;
}

bool CCFoxSynch::GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text)
{
    text.Clear();
    const char* name = kQyntelCCModelNames[fSynch ? kCCModelDJFSynch : kCCModelDJF];
    if (!fValid) return InvalidModelAttribute(code, split, name, text);
    const float* c = fCoefficients;
    if (code == kAttrSyncMean || code == kAttrPctSync) {
        if (!fSynch) return false;
        // Height times width times the root of pi is the area under the peak. Height 100 and width
        // 4 give about 709 events, or 7.1 percent of 10000.
        const float value = code == kAttrSyncMean
                                ? c[kMS] / CCBucketsPerUnit(histogram)
                                : c[kHS] * c[kWS] * kCCSqrtPi / static_cast<float>(histogram->GetTotal()) * 100.0f;
        text.Assign(value, 0);
        return true;
    }
    const float nBuckets = static_cast<float>(histogram->GetNBuckets());
    return CCPeakModelAttribute(*this, histogram, code, split, name, c, std::min(nBuckets, c[kM1]),
                                std::max(c[kM2], 0.0f), text);
}

void CCFoxSynch::DrawOtherComponents(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                                     GHistogram* histogram, bool fill)
{
    // The inner lambda captures synchPart by value because it outlives the call that made it.
    auto component = [&](bool synchPart) {
        return [this, histogram, synchPart](float x, float& value) {
            float total = 0.0f, g1 = 0.0f, both = 0.0f, g2 = 0.0f, synch = 0.0f, s = 0.0f;
            GetAllModelValues(x, total, histogram, g1, both, g2, synch, s);
            value = synchPart ? synch : s;
            return true;
        };
    };
    DrawTransientCurve(size, xLow, xHigh, yLow, yHigh, component(false), fill, kCCPattern4);
    if (fSynch) {
        DrawTransientCurve(size, xLow, xHigh, yLow, yHigh, component(true), fill, kCCPattern23);
    } else {
        // Without the peak its polygon is empty.
        DrawTransientCurve(size, xLow, xHigh, yLow, yHigh, [](float, float& value) { value = 0.0f; return false; },
                           fill, kCCPattern23);
    }
}

// ---- the fit --------------------------------------------------------------------------------------

void CCFoxSynch::SetCrossReferencedParameters(CCParameterOptions* o)
{
    float* c = fCoefficients;
    CCApplyPeakSlots(c, o);
    if (fSynch) {
        const CCParameterOptions& cv = o[kCCSlotSynchCV];
        // Turns a CV in percent into a width: mean 70 with CV 5 gives 3.5. A fixed value replaces
        // the width, while an upper limit only lowers it.
        if (cv.kind == FixedToValue) c[kWS] = c[kMS] * cv.value * 0.01f;
        else if (cv.kind == LessThanValue) c[kWS] = std::min(c[kWS], c[kMS] * cv.value * 0.01f);
    }
    // Clamping comes last so that it also covers values the constraints have just set.
    CCClampPeak(c + kH1);
    CCClampPeak(c + kH2);
    if (fSynch) CCClampPeak(c + kHS);
}

bool CCFoxSynch::ComputeModel(GHistogram* histogram, CCParameterOptions* options)
{
    SAnimationCursor cursor(0, 0, 0, kFoxFittingTitle);
    cursor.SetTitle(kFoxEstimatesTitle);
    histogram->Smooth(-1, 0, histogram->GetNBuckets() - 1);
    if (!CCHasFitData(histogram) || histogram->GetTotal() < kCCMinFitEvents) return Fail(CCFitFailure::kTooFewEvents);
    SetNCoefficients(VariantCount());
    float* c = fCoefficients;
    const CCFitFailure estimated =
        CCEstimateFirstPopulation(histogram, options, c, 0, [&] { SetCrossReferencedParameters(options); });
    if (estimated != CCFitFailure::kNone) return Fail(estimated);

    // Picks the stretch of S phase clear of both peaks. Means 50 and 98 with widths 3 and 5 give
    // lo = min(59, 62.5) = 59 and hi = max(83, 87.5), cut to 87. For a positive G1 mean the 1.25
    // and 1.75 limits keep lo from passing hi, however wide the peaks are.
    const SInt32 lo = FoxWhole(std::min(c[kM1] + 3.0f * c[kW1], 1.25f * c[kM1]));
    const SInt32 hi = FoxWhole(std::max(c[kM2] - 3.0f * c[kW2], 1.75f * c[kM1]));
    std::vector<float> residuals;
    CCEstimateSLine(histogram, lo, hi, c + kC0, &residuals);

    std::vector<bool> held(static_cast<size_t>(fNCoefficients), false);
    // Seeds the synchronised peak from the largest residual over the S curve, where index k stands
    // for bucket lo + k. If no residual is positive, height and width start at 0.
    if (fSynch) {
        float top = 0.0f;
        size_t at = 0;
        for (size_t k = 0; k < residuals.size(); ++k) {
            if (residuals[k] > top) {
                top = std::floor(residuals[k]);
                at = k;
            }
        }
        c[kHS] = top;
        c[kMS] = static_cast<float>(lo) + static_cast<float>(at);
        c[kWS] = 0.0f;
        // The width is twice the run from the top rightwards that stays above 60 percent of the
        // height. Residuals {2.3, 9.7, 7.0, 6.1, 4.0} give height 9, a limit of 5.4, a run of 3
        // and width 6.
        if (at < residuals.size() && residuals[at] > 0.6f * top) {
            size_t next = at + 1;
            while (next < residuals.size() && residuals[next] > 0.6f * top) ++next;
            c[kWS] = 2.0f * static_cast<float>(next - at);
        }
        if (options[kCCSlotSynchCV].kind == FixedToValue) held[kWS] = true;
    }
    // Marks what the options settle instead of the fit. Any constraint on a G1 or G2 CV holds that
    // width, but a mean is held only when it is based on another.
    held[kW2] = options[kCCSlotG2CV].kind != NotFixed;
    held[kM2] = options[kCCSlotG2Mean].kind == BasedOnOther;
    held[kW1] = options[kCCSlotG1CV].kind != NotFixed;
    held[kM1] = options[kCCSlotG1Mean].kind == BasedOnOther;
    const std::vector<SInt32> droppable = fSynch ? std::vector<SInt32>{kHS} : std::vector<SInt32>{};
    const CCFitFailure fitted = CCFitAllCoefficients(histogram, c, fNCoefficients, held, droppable, FoxValueDeriv,
                                                     [&] { SetCrossReferencedParameters(options); }, cursor);
    return fitted == CCFitFailure::kNone || Fail(CCCollapsedFit(c, {kH1, kH2}, fitted));
}

CCFitFailure CCFoxSynch::CheckFit(GHistogram* histogram, const CCParameterOptions* options)
{
    // A synchronised peak may vanish (height 0): only its share is checked.
    const std::initializer_list<SInt16> shares = {kAttrPctG1, kAttrPctG2};
    // A braced list cannot be an operand of the conditional operator, so both sets are named
    // variables.
    const std::initializer_list<SInt16> sharesSynch = {kAttrPctG1, kAttrPctG2, kAttrPctSync};
    const bool twice = CCG2SoughtFreely(options, kCCSlotG1Mean, kCCSlotG2Mean);
    return CCCheckPeakFit(*this, histogram, {{kH1, -1}, {kH2, kH1, twice}}, fSynch ? sharesSynch : shares,
                          {kAttrPctBelowG1, kAttrPctAboveG2});
}
