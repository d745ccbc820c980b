#pragma once
// GTimeSeries: one statistic of a y parameter per bin of acquisition time
// over the events of one population, built in one pass by its constructor,
// then only read. The kinetics node makes and drops it.
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"

class FGateMgr;

// Statistic per bin (TimeSeriesInfo::calculation).
enum : UInt8 {
    kTSCalcMedian = 0,
    kTSCalcMean = 1,
    kTSCalcGeoMean = 2,
    kTSCalcPercentile = 3,
    kTSCalcPercentAbove = 4,
    kTSCalcMedianAbove = 5,
    kTSCalcMeanAbove = 6,
    kTSCalcGeoMeanAbove = 7,
    kTSCalcPercentileAbove = 8,
    kTSCalcLast = 8
};

// TimeSeriesInfo (smoothing, width, calculation, threshold in y scale
// units, percentile) and ScalingInfo (y minimum, maximum, autoscale) are
// the stream's records; the kinetics node sets their defaults.

class GTimeSeries : public GVector {
public:
    // Bins of binWidth time units (0 becomes 1) from the start time
    // (truncated); bins must be at least 1.
    GTimeSeries(GParameter* parameter, FGateMgr* gateMgr, SInt32 mask, SInt32 bins, SInt32 binWidth,
                const TimeSeriesInfo& info, const ScalingInfo& scaling, float startTime);
    ~GTimeSeries() override;

    // "Time" TAB "Value" CR, then bin start time TAB value CR per present bin.
    void Export(SString& text) override;

    using GVector::Average;
    using GVector::GetMinMax;
    using GVector::PeakTimeAndValue;
    using GVector::Slope;
    // Statistics over the bins from TimeToBin(start) up to, not including,
    // TimeToBin(end) (null: first bin, resp. the count). The peak's time is
    // its bin's start time; the slope is per time unit.
    virtual void PeakTimeAndValue(float& time, float& value, float* start, float* end);
    virtual float Slope(float* start, float* end);
    virtual float Average(float* start, float* end);
    // The scaling in force, or with autoscale the present values padded by 5 %.
    virtual void GetMinMax(double& low, double& high);
    virtual ScalingInfo GetScaleInfo();
    virtual void SetScaleInfo(ScalingInfo scaling);
    virtual GParameter* GetTimeParm();
    // Clamped to 0..count - 1: times before the start fall in bin 0, times
    // past the end in the last bin.
    virtual SInt32 TimeToBin(float t);
    virtual float BinToTime(SInt32 i);

    SInt32 GetStartTime() const { return fStartTime; }
    SInt32 GetBinWidth() const { return fBinWidth; }
    UInt8 GetCalculation() const { return fCalculation; }

protected:
    // The four event loops; each fills every bin or marks it missing.
    virtual void ComputeAverage(float threshold);
    virtual void ComputePercentile(float percentile, float threshold);
    virtual void ComputeLogAverage(float threshold);
    virtual void ComputeFraction(float threshold);
    // The mean of the qualifying values per bin, or (meanChannel) the scale
    // value of their mean display channel.
    void AverageOverBins(float threshold, bool meanChannel);
    double ExportKey(SInt32 i) const override { return double(i) * fBinWidth + fStartTime; }

    FGateMgr* fGateMgr = nullptr;
    SInt32 fMask = 0;
    SInt32 fStartTime = 0;
    SInt32 fBinWidth = 1;
    UInt8 fCalculation = 0;
    double fYMinimum = 0.0;
    double fYMaximum = 0.0;
    UInt8 fAutoScale = 1;
};
