#pragma once
// The Watson pragmatic model: Gaussian G1 and G2 peaks fitted one at a time,
// and an S phase taken from the data between them, faded in above G1 and out
// below G2 by complementary-error-function edges whose offsets are searched.
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"

extern const RGBColor gWatsonModelColor;

class CCWatsonPragmatic : public CCModel {
public:
    // Coefficients: h1, m1, w1, h2, m2, w2, then the G1 and G2 edge offsets
    // in units of their peak's width.
    enum : SInt32 { kH1, kM1, kW1, kH2, kM2, kW2, kE1, kE2, kCount };

    CCWatsonPragmatic();
    CCWatsonPragmatic(const CCWatsonPragmatic& source) = default;

    CCModel* CopyModel() const override { return new CCWatsonPragmatic(*this); }
    bool GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text) override;
    bool AttributeApplicable(SInt16 code, bool split) const override;
    RGBColor GetModelColor() const override { return gWatsonModelColor; }
    bool GetBoundary(GHistogram* histogram, float& low, float& high) override;
    void DrawOtherComponents(SDimension16 size, float xLow, float xHigh, float yLow, float yHigh,
                             GHistogram* histogram, bool fill) override;
    bool GetModelValue(float x, float& total, GHistogram* histogram, float& g1, float& s, float& g2) override;
    void WriteModel(SCommonStreamIO& stream) override;
    bool ComputeModel(GHistogram* histogram, CCParameterOptions* options) override;
    float SValue(float x, float y) override;
    void GetSPhaseBounds(SInt32 nBuckets, SInt32& low, SInt32& high) override;
    // Applies the slots' constraints to the peak coefficients.
    virtual void SetCrossReferencedParameters(CCParameterOptions* options);

protected:
    CCFitFailure CheckFit(GHistogram* histogram, const CCParameterOptions* options) override;

private:
    static void ApplyConstraints(float* c, const CCParameterOptions* options);
    bool EstimateG1(GHistogram* histogram, const CCParameterOptions* options);
    bool EstimateG2(GHistogram* histogram, const CCParameterOptions* options);
    // Fits the edges and refits the peaks once; false when no edge offset fits.
    bool Iterate(GHistogram* histogram, const CCParameterOptions* options, float& change);
};
