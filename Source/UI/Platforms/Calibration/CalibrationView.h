#pragma once
// The picture of the peaks dialog: the population's histogram, a numbered
// line at each peak, a square at the value entered for it and, for linear
// parameters, the fitted line, on the value scale of the fit.
#include "Platform/PowerPlant/LView.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include <vector>

class FWorkspace;
class GParameter;

class CalibrationView : public LView {
public:
    enum { class_ID = 'CalV' };
    explicit CalibrationView(LStream* inStream);
    ~CalibrationView() override;

    // Remembers them (none owned) and the parameter's workspace; redraws.
    virtual void SetInformation(GHistogram* histogram, GParameter* parameter, std::vector<PeakInfoT>* peaks);
    // When lowest equals highest they become lowest - 1 and highest + 1.
    virtual void SetFit(bool valid, float intercept, float slope, float lowest, float highest);

    bool IsFitValid() const { return fFitValid; }
    float GetLowest() const { return fLowest; }
    float GetHighest() const { return fHighest; }
    float GetSlope() const { return fSlope; }

protected:
    void DrawSelf() override;
    void FinishCreateSelf() override;

private:
    // The plot's frame: the 'Hist' subview's, else the view's own.
    void PlotFrame(Rect& outFrame) const;
    // The vertical position of a value on the fit's scale.
    SInt16 ValueToV(const Rect& frame, double value) const;

    std::vector<PeakInfoT>* fPeaks = nullptr;
    LPane* fHistView = nullptr;
    GHistogram* fHistogram = nullptr;
    GParameter* fParameter = nullptr;
    float fIntercept = 0.0f;
    float fSlope = 0.0f;
    float fLowest = 0.0f;
    float fHighest = 0.0f;
    bool fFitValid = false;
    FWorkspace* fWorkspace = nullptr;
};
