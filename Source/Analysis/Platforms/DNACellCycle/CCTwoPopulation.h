#pragma once
// The two-population model: a Dean-Jett-Fox cycle without a synchronised
// peak, and a second population that is a single G1 peak or, when it
// divides, a cycle of its own; all coefficients fitted together.
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"

extern const RGBColor g2PopModelColor;

class CCTwoPop : public CCModel {
public:
    // First population G1, G2 and S polynomial; second population G1, then
    // (dividing) its G2 and S polynomial.
    enum : SInt32 {
        kH1, kM1, kW1, kH2, kM2, kW2, kC0, kC1, kC2, kH3, kM3, kW3, kH4, kM4, kW4, kD0, kD1, kD2, kCountDividing
    };
    static constexpr SInt32 kCountSingle = kH4;

    explicit CCTwoPop(bool dividing);
    CCTwoPop(const CCTwoPop& source) = default;

    bool IsDividing() const { return fDividing; }
    CCModel* CopyModel() const override { return new CCTwoPop(fDividing); }
    bool GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text) override;
    bool AttributeApplicable(SInt16 code, bool split) const override;
    RGBColor GetModelColor() const override { return g2PopModelColor; }
    bool GetBoundary(GHistogram* histogram, float& low, float& high) override;
    void DrawOtherComponents(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                             GHistogram* histogram, bool fill) override;
    // The first population's G1, S and G2.
    bool GetModelValue(float x, float& total, GHistogram* histogram, float& g1, float& s1, float& g2) override;
    bool GetAllModelValues(float x, float& total, GHistogram* histogram, float& g1, float& s1, float& g2, float& g3,
                           float& s2, float& g4);
    // The unbroadened S phases, 0 outside their peaks.
    void AllSValues(float x, float y, float& s1, float& s2);
    void WriteModel(SCommonStreamIO& stream) override;
    void ReadFromStream(SCommonStreamIO& stream) override;
    bool ComputeModel(GHistogram* histogram, CCParameterOptions* options) override;
    float SValue(float x, float y) override;
    void GetSPhaseBounds(SInt32 nBuckets, SInt32& low, SInt32& high) override;
    // second: the second population's S phase (within the first one's window).
    float GetSPhaseTotals(GHistogram* histogram, SInt32 first, SInt32 last, bool second) override;
    virtual void SetCrossReferencedParameters(CCParameterOptions* options);

    // The fitted model; na > 12 is the dividing variant.
    static bool TwoPopValueDeriv(float x, float* a, float& y, float* dyda, SInt32 na);

protected:
    CCFitFailure CheckFit(GHistogram* histogram, const CCParameterOptions* options) override;

private:
    SInt32 VariantCount() const { return fDividing ? kCountDividing : kCountSingle; }
    // The second G1 mean slot; for the single variant a mean based on a G2
    // it does not have acts as free.
    UInt8 SecondG1MeanKind(const CCParameterOptions* options) const;
    bool EstimateSecondG1(GHistogram* histogram, const CCParameterOptions* options);
    bool EstimateSecondG2(GHistogram* histogram, const CCParameterOptions* options);
    bool fDividing;
};
