#pragma once
// The counts of one parameter's channel values over the events of a
// population (a gate mask over a range of event indexes), with their
// smoothing, percentiles and the curve drawn into the recording picture.
// Channel c lies in bucket floor(c x buckets / resolution).
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/GraphingAlgsAndObjs/Smoothing.h"
#include "Source/MultiProcessing/MPTaskController.h"

#include <vector>

class FGateMgr;
class FSample;
class GParameter;
struct SLayoutOptionRec;

// The most buckets of a counted histogram.
constexpr SInt32 kMaxHistogramBuckets = 4096;

// Work record of worker function 4: one chunk of a histogram's events.
struct MP_HistogramData {
    SInt32 firstEvent = 0;
    SInt32 lastEvent = -1;   // inclusive
    SInt32 nBuckets = 0;
    SInt32 resolution = 0;
    SInt32* buckets = nullptr;   // the chunk's own zeroed counts
    GParameter* parm = nullptr;
    FGateMgr* gateMgr = nullptr;
    SInt32 gateMask = -1;
    UInt8 everyOther = 0;
    SInt32 eventCount = 0;   // in: bound of event indexes; out: events counted
    UInt8 parity = 0;
    float channelsPerBucket = 1.0f;
    SInt32 loopIndex = -1;
    UInt8 allEvents = 0;
    UInt8 noMemberData = 0;
    const UInt16* data = nullptr;   // the parameter's channels, read by the workers
    UInt16 channelMask = 0xFFFF;
};

// Worker function 4: counts one chunk into its own buckets; answers 0.
bool MP_Histogram(void* record, MPProgress& progress, SInt32 workerNumber);

class GHistogram {
public:
    // The histogram of a population: the parameter's channels of the events
    // firstEvent .. endEvent - 1 (-1: all) that the gate mask selects (a
    // clear or absent mask: every event). nBuckets 0: the channel range.
    // With everyOther only the odd (parity true) or even members of each
    // chunk are counted.
    GHistogram(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 nBuckets, SInt32 firstEvent,
               SInt32 endEvent, bool everyOther, bool parity);
    // An empty histogram of min(nBuckets, 4096) buckets over resolution channels.
    GHistogram(SInt32 nBuckets, SInt32 resolution);
    // A full copy.
    explicit GHistogram(const GHistogram* other);
    virtual ~GHistogram();
    GHistogram(const GHistogram&) = delete;
    GHistogram& operator=(const GHistogram&) = delete;

    GParameter* GetParm();
    SInt32 GetNBuckets() const { return fNBuckets; }
    SInt32 GetResolution() const { return fResolution; }
    SInt32 GetTotal() const { return fTotal; }
    bool IsSmoothed() const { return fSmoothed; }

    void AddDataValue(SInt32 channel);
    void AddCountAtValue(SInt32 channel, SInt32 count);
    void SetBucketValue(SInt32 bucket, SInt32 value);
    SInt32 EventsAt(SInt32 bucket) const;
    float EventsAtSmoothed(SInt32 bucket) const;
    // The smoothed value once smoothed, else the count.
    float GetValueAtBucket(SInt32 bucket) const;
    void ClearHistogram();

    // width -1: adaptive kernel smoothing of the whole histogram (once);
    // otherwise a moving average over buckets first .. last.
    void Smooth(SInt16 width, SInt32 first, SInt32 last);

    // The channel at which the running count first reaches pct % of
    // (total + 1): 0 for an empty histogram or pct <= 0, the resolution for
    // pct >= 100; without interpolation the bucket index x resolution / buckets.
    float ChannelPercentile(float pct, bool interpolate) const;
    float ChannelMedian() const { return ChannelPercentile(50.0f, false); }
    // Statistics of the counts; channel values are bucket positions x
    // resolution / buckets, scale values those of each bucket's first channel.
    // Mean channel of buckets first .. last (clamped; 0 for an empty range).
    double ChannelMean(SInt32 first = 0, SInt32 last = 99999999) const;
    double ChannelStdDev() const;   // sqrt(Q / (N - 1)); 0 for N < 2
    double ChannelMode() const;     // the first of the highest buckets
    double ScaleMean();
    double ScaleSD();               // 0 for N < 2
    double ScaleCV();               // percent; 0 for N < 2 or a mean of 0
    double ScaleGeometricMean();
    double ScaleRobustSD();         // 0 for N <= 5
    double ScaleRobustCV();         // percent; 0 for N < 6 or a median of 0
    // The largest value of the buckets in first .. last (clamped).
    float MaxPeakHeight(SInt32 first, SInt32 last) const;
    // The largest value ignoring n / 50 buckets at each end.
    float CentralPeakHeight() const;
    static float GetScalerFactor() { return sScalerFactor; }

    // Draws the curve into the picture being recorded: left, bottom, width
    // and height of the frame; yMax 0 or -1 scales to the central peak
    // height x 1.05. Without options: black pen, light gray fill.
    void Plot(SInt16 left, SInt16 bottom, SInt16 width, SInt16 height, SInt32 yMin, SInt32 yMax,
              SLayoutOptionRec* options);

    // Registers worker function 4 (once; main thread).
    static void InitializeGlobals();

private:
    void Build(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 firstEvent, SInt32 endEvent,
               bool everyOther, bool parity);

    GParameter* fParm = nullptr;
    FSample* fSample = nullptr;
    SString fParmName;
    SInt32 fNBuckets = 0;
    SInt32 fTotal = 0;
    SInt32 fResolution = 0;
    std::vector<SInt32> fBuckets;
    bool fSmoothed = false;
    std::vector<float> fSmoothedBuckets;

    static constexpr float sScalerFactor = 1.05f;
};

