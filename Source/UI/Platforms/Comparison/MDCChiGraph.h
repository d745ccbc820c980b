#pragma once
// The cumulative chi-squared curve of the cutoff dialog: the bins ranked by
// their share of the chi-squared, across the share of the sample's events,
// up the running sum. The bins between the two cutoffs are red; dragging
// across the curve reads the cutoffs off it.
#include "Platform/PowerPlant/LPane.h"

class SCaption;
class SDecimalNumberField;

class MDCChiGraph : public LPane {
public:
    enum { class_ID = 'MDCc' };
    explicit MDCChiGraph(LStream* inStream);

    // The arrays stay the caller's and must outlive the pane's use of them.
    void SetValues(const float* cumulative, const SInt32* rankedCounts, SInt32 sampleTotal, SInt32 nBins,
                   SInt32 controlTotal, SDecimalNumberField* lowField, SDecimalNumberField* highField,
                   SCaption* percent, bool higher, bool lower);
    // Stores the cutoffs, shows the share of the events they select and,
    // with updateFields, writes them into the fields; redraws the window.
    void SetBounds(float low, float high, bool updateFields);

    bool HasValues() const { return fHasValues; }
    float GetLow() const { return fLow; }
    float GetHigh() const { return fHigh; }
    // The share, in per cent, of the sample's events in the selected bins.
    double SelectedPercent() const;
    // Where the curve is drawn: the frame less its axis margins.
    void PlotRect(Rect& outRect) const;
    // The cutoffs a drag between the two horizontal fractions of the plot
    // width selects (x1 <= x2), clamped to the curve's range.
    void CutoffsForSpan(double x1, double x2, float& low, float& high) const;

protected:
    void DrawSelf() override;
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;

private:
    float LastCumulative() const { return fBinCount > 0 ? fCumulative[fBinCount - 1] : 0.0f; }

    bool fHasValues = false;
    const float* fCumulative = nullptr;
    const SInt32* fRankedCounts = nullptr;
    SInt32 fSampleTotal = 0;
    SInt32 fBinCount = 0;
    SInt32 fControlTotal = 0;
    SDecimalNumberField* fLowField = nullptr;
    SDecimalNumberField* fHighField = nullptr;
    SCaption* fPercent = nullptr;
    bool fHigher = true;
    bool fLower = true;
    float fLow = 0.0f;
    float fHigh = 0.0f;
};
