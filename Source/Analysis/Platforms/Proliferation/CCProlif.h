#pragma once
// The proliferation model: a dye-dilution histogram as a series of Gaussian
// generation peaks, the undivided one brightest and each further generation
// at a fixed ratio of its parent's fluorescence above a background. Peak
// positions follow from four shared coefficients; the heights are fitted
// with them by least squares. Main thread only.
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"

#include <vector>

class GParameter;
struct CCModelsInfo;

class CCProlif : public CCModel {
public:
    // Coefficients: undivided position (buckets), width, ratio, background
    // (scale units on a log scale, buckets on a linear one), then one height
    // per generation.
    enum : SInt32 { kPosition, kWidth, kRatio, kBackground, kFirstHeight };

    explicit CCProlif(SInt32 peakCount);
    // A new, invalid model with the other's visibility, constrained flag and
    // peak count, and zero coefficients.
    CCProlif(const CCProlif& other);
    ~CCProlif() override;

    CCModel* CopyModel() const override { return new CCProlif(*this); }
    void Invalidate() override;
    bool GetModelAttribute(GHistogram* histogram, SInt16 code, bool split, SString& text) override;
    bool AttributeApplicable(SInt16 code, bool split) const override;
    RGBColor GetModelColor() const override;
    void AdjustCoefficientsForStreamVersion(SInt32 version) override;
    void SetNCoefficients(SInt32 n) override;
    void DeleteComponentPolygons() override;
    void DrawOtherComponents(SDimension16, float, float, float, float, GHistogram*, bool) override {}
    bool ModelDrewComponents(SDimension16 size, float xMin, float xMax, float yMin, float yMax, GHistogram* histogram,
                             bool fill) override;
    bool GetModelValue(float x, float& y, GHistogram* histogram, float& c1, float& c2, float& c3) override;
    void WriteModel(SCommonStreamIO& stream) override;
    void ReadFromStream(SCommonStreamIO& stream) override;
    bool ComputeModel(GHistogram* histogram, CCParameterOptions* options) override;
    float SValue(float, float) override { return 0.0f; }
    void GetSPhaseBounds(SInt32, SInt32& low, SInt32& high) override { low = high = 0; }

    virtual void SetNPeaks(SInt32 n) { SetNCoefficients(n + kFirstHeight); }
    virtual void SetConstrainedFit(bool on) { fConstrained = on; }
    // component < 0: every generation, else that one alone.
    virtual bool GetModelValue(float x, float& y, GHistogram* histogram, float& c1, float& c2, float& c3,
                               SInt32 component);
    // Imposes the options and the ratio bounds on the coefficients.
    virtual void SetCrossReferencedParameters(CCParameterOptions* options);
    // The fit's data points (x, y, sigma) of histogram; returns their count.
    virtual SInt32 SetUpArrays(float* x, float* y, float* sig, GHistogram* histogram);

    SInt32 GetNPeaks() const { return fPeakCount; }
    bool IsConstrainedFit() const { return fConstrained; }
    size_t ComponentPolygonCount() const { return fComponentPolygons.size(); }

    // The fitted function handed to MRQMin; reads curCCHisto.
    static bool ProlifDeriv(float x, float* a, float& y, float* dyda, SInt32 na);
    // Generation g's position in buckets: the undivided position's scale
    // value, scaled g times by the ratio above background. binWidth is
    // channels per bucket; a null parameter maps channels to themselves.
    static float GetProlifPeakPosition(SInt32 g, GParameter* parm, float ratio, float position, float background,
                                       float binWidth);
    // The same for the fitted model held in record, in channels of parm:
    // position, ratio and background as the model reports them (attributes
    // 37, 39 and 45).
    static float GetProlifPeakPosition(SInt32 g, CCModelsInfo& record, GParameter* parm);
    // The proliferation codes 37..50 by name and "Generation #N" as ~N;
    // kCCNoAttribute otherwise.
    static SInt16 FindAttributeByName(const SString& name);
    static bool AttributeByDefault(SInt16 code);

private:
    float Height(SInt32 g) const { return fCoefficients[kFirstHeight + g]; }
    bool IsLogScale(GHistogram* histogram) const;

    SInt32 fPeakCount = 0;
    float fRatioLow = 0.25f;
    float fRatioHigh = 0.6f;
    bool fConstrained = false;
    std::vector<PolyHandle> fComponentPolygons;
};
