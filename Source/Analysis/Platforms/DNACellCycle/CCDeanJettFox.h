#pragma once
// The Dean-Jett-Fox model: Gaussian G1 and G2 peaks joined by an S phase
// that is a second-order polynomial between their positions, optionally
// with a Gaussian synchronised peak inside it, all fitted together. For
// display and statistics the S phase is broadened by Gaussians whose SD runs
// linearly from G1's width to G2's.
#include "Source/Analysis/Platforms/DNACellCycle/CCPeakFitting.h"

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

protected:
    CCFitFailure CheckFit(GHistogram* histogram, const CCParameterOptions* options) override;

private:
    SInt32 VariantCount() const { return fSynch ? kCountSynch : kCountPlain; }
    bool fSynch;
};
