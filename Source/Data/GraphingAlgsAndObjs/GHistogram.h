#pragma once
// The counts of one parameter's channel values over the events of a
// population (a gate mask over a range of event indexes), with their
// smoothing, percentiles and the curve drawn into the recording picture.
// Channel c lies in bucket floor(c x buckets / resolution).
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"

#include <vector>

class FGateMgr;
class FSample;
class GParameter;
class GVector;
class LArray;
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
    // One byte per event, non-zero for a member: read instead of the gate
    // manager's looping slot when given.
    const UInt8* members = nullptr;
};
// The channels a histogram of the parameter counts over: its data range,
// at least 1.
SInt32 HistogramResolution(GParameter& parm);

// The channels of one bucket of a histogram of so many buckets over
// resolution channels, as every counting of a histogram takes it.
inline float HistogramChannelsPerBucket(SInt32 resolution, SInt32 buckets)
{
    const float perBucket = static_cast<float>(resolution) / static_cast<float>(buckets);
    return perBucket > 0.0f ? perBucket : 1.0f;
}

// Worker function 4: counts one chunk into its own buckets; answers 0.
bool MP_Histogram(void* record, MPProgress& progress, SInt32 workerNumber);

// One peak found by the peak finder, in channels (buckets after
// BucketFindPeaks).
struct PeakInfoT {
    float position = 0.0f;
    float height = 0.0f;   // the peak's largest smoothed value
    float leftEdge = 0.0f;
    float rightEdge = 0.0f;
    float area = 0.0f;     // smoothed values summed between the edges
    float spare = 0.0f;
};
static_assert(sizeof(PeakInfoT) == 24);

// Flag bits of the peak finder.
enum : UInt32 {
    kPeaksWeightedPosition = 0x1,   // value-weighted mean, else interpolated median
    kPeaksStrictSmall = 0x2,        // small peaks against the mean accepted height
    kPeaksLowAreaThreshold = 0x4,
    kPeaksSkipLowEnd = 0x8,         // ignore the lowest 15 % of the buckets
    kPeaksSmoothLowEnd = 0x10,
    kPeaksAcceptAll = 0x20,
    kPeaksHoldTenPercent = 0x40,
    kPeaksEndAtRise = 0x80,
    kPeaksRejectFlatSmall = 0x100,
    kPeaksRejectAtEdges = 0x200
};

// area x exp((x - mean)^2 / (-2 sd^2)) / (sd x sqrt(2 pi)), in single
// precision with the exponential in double.
float Gaussian(SInt32 x, SInt32 area, float mean, float sd);

// Least-squares slope of y over x = 0 .. n - 1 (0 when undefined); the
// intercept too when asked.
float Slope(const float* y, SInt32 n, float* intercept);

class GHistogram {
public:
    // The histogram of a population: the parameter's channels of the events
    // firstEvent .. endEvent - 1 (-1: all) that the gate mask selects (a
    // clear or absent mask: every event). nBuckets 0: the channel range.
    // With everyOther only the odd (parity true) or even members of each
    // chunk are counted. Whole-sample histograms go through the cache.
    // The caller loads the parameter's values first (FSample::LoadParm): the
    // histogram reads what it is handed and counts nothing of a parameter
    // without values.
    GHistogram(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 nBuckets, SInt32 firstEvent,
               SInt32 endEvent, bool everyOther, bool parity);
    // An empty histogram of min(nBuckets, 4096) buckets over resolution channels.
    GHistogram(SInt32 nBuckets, SInt32 resolution);
    // An empty histogram holding the truncated Gaussian of area and sd over
    // buckets centre - 10 .. centre + 10.
    GHistogram(SInt32 nBuckets, SInt32 resolution, SInt32 centre, float sd, SInt32 area);
    // The projection of a square two-parameter grid (row by row) on its
    // rows (byRows) or columns.
    GHistogram(const float* grid, bool byRows, SInt32 rows, SInt32 columns, SInt32 nBuckets);
    // The shape of another histogram without its counts.
    explicit GHistogram(const GHistogram& shapeOf);
    // A full copy.
    explicit GHistogram(const GHistogram* other);
    virtual ~GHistogram();
    GHistogram& operator=(const GHistogram&) = delete;

    // Smallest and largest count over all buckets.
    virtual void GetMinMax(SInt32& min, SInt32& max) const;

    // ---- elements ----------------------------------------------------------------------------------
    GParameter* GetParm();
    FSample* GetSample() const { return fSample; }
    const SString& GetParmName() const { return fParmName; }
    SInt32 GetNBuckets() const { return fNBuckets; }
    SInt32 GetResolution() const { return fResolution; }
    SInt32 GetTotal() const { return fTotal; }
    bool IsSmoothed() const { return fSmoothed; }

    float ChannelToBin(float channel) const;
    float BinToScale(float bucket);
    float ScaleToBin(float value);
    void AddDataValue(SInt32 channel);
    void AddCountAtValue(SInt32 channel, SInt32 count);
    void SetBucketValue(SInt32 bucket, SInt32 value);
    // Requires smoothed values (a failed check otherwise).
    void SetSmoothedBucketValue(SInt32 bucket, float value);
    SInt32 EventsAt(SInt32 bucket) const;
    float EventsAtSmoothed(SInt32 bucket) const;
    // The smoothed value once smoothed, else the count; 0 outside.
    float GetValueAtBucket(SInt32 bucket) const;
    void ClearHistogram();
    // Appends tab-separated lines, CR ends: name, "Fluorescence", "Events",
    // then bucket, scale value and count per bucket.
    void Export(SString& out);
    static float GetScalerFactor() { return sScalerFactor; }

    // ---- the cache of the last whole-sample histogram (main thread) ------------------------------
    static void CreatePersistentHistogram(GParameter* parm, SInt32 gateMask, SInt32 nBuckets, SInt32 total,
                                          const SInt32* counts);
    static bool GetPersistentHistogram(GParameter* parm, SInt32 gateMask, SInt32 nBuckets, SInt32& total,
                                       SInt32* counts);
    static void ReleasePersistentHistogram();
    static void ReleasePersistentHistogram(GParameter* parm);

    // ---- measures (whole-histogram calls pass 0 and 99999999) --------------------------------------
    SInt32 EventsBelow(SInt32 bucket) const;
    SInt32 Integrate(SInt32 first, SInt32 last) const;
    // The highest (lowest) occupied bucket of the range as a channel; -1
    // bounds mean the whole histogram.
    SInt32 BiggestValue(SInt32 first = -1, SInt32 last = -1) const;
    SInt32 SmallestValue(SInt32 first = -1, SInt32 last = -1) const;
    // Lowest and highest occupied bucket; n and 0 when empty.
    void GetRange(SInt32& lo, SInt32& hi) const;

    // The channel at which the running count first reaches pct % of
    // (total + 1): 0 for an empty histogram or pct <= 0, the resolution for
    // pct >= 100; without interpolation the bucket index x resolution / buckets.
    float ChannelPercentile(float pct, bool interpolate) const;
    float ChannelMedian() const { return ChannelPercentile(50.0f, false); }
    // Count-weighted mean bucket (single precision): 0 when empty, not a
    // number for a range without counts.
    float BucketMean(SInt32 first, SInt32 last) const;
    double ChannelMean(SInt32 first = 0, SInt32 last = 99999999) const;
    double ChannelStdDev() const;   // 0 for fewer than 2 events
    double ChannelMode() const;     // the first of the highest buckets, truncated
    double ScaleMean();
    double ScaleSD();               // 0 for fewer than 2 events
    double ScaleCV();               // percent; 0 for fewer than 2 events
    double ScaleGeometricMean();
    double ScaleRobustSD();         // 0 for 5 events or fewer
    double ScaleRobustCV();         // percent; 0 for fewer than 6 events
    // The largest value of the buckets between a and b (either order, clipped).
    float MaxPeakHeight(SInt32 a, SInt32 b) const;
    // The largest value ignoring n / 50 buckets at each end.
    float CentralPeakHeight() const;
    // As CentralPeakHeight, each value divided by 1 + (i / n)(slope - 1).
    float SlopedCentralPeakHeight(float slope) const;
    // The first largest bucket of first .. last - 1.
    SInt32 BucketMax(SInt32 first, SInt32 last) const;
    void Chop(SInt32 lowChannel, SInt32 highChannel);
    void ZeroBins(SInt32 first, SInt32 last);

    // New histograms and vectors below belong to the caller.
    GHistogram* CDF(SInt32 first, SInt32 last) const;
    GHistogram* CDFSmooth(SInt32 first, SInt32 last) const;
    // Per-bucket fraction minus the other's; null for a missing or
    // differently sized other.
    GVector* Difference(GHistogram* other, bool cumulative, SInt32 first, SInt32 last) const;
    GHistogram* Subtract(GHistogram& other) const;
    // Percent of the events above the control (Overton subtraction).
    float OvertonPositive(GHistogram* control) const;
    GHistogram* InvertHistogramLog(float power) const;

    // width -1: adaptive kernel smoothing of the whole histogram (once);
    // otherwise a moving average over buckets first .. last.
    void Smooth(SInt16 width, SInt32 first, SInt32 last);

    // A new array (the caller's) of PeakInfoT sorted by position.
    void ChannelFindPeaks(LArray*& peaks, UInt32 flags);
    void BucketFindPeaks(LArray*& peaks, UInt32 flags);
    static constexpr SInt16 MaxPeaksToFind = 20;

    // The parameter's logarithmic display (a failed check without one).
    bool IsLog();

    // ---- drawing into the picture being recorded ---------------------------------------------------
    // Left, bottom, width and height of the frame; yMax 0 or -1 scales to
    // the central peak height x 1.05. Without options: black pen, light
    // gray fill.
    void Plot(SInt16 left, SInt16 bottom, SInt16 width, SInt16 height, SInt32 yMin, SInt32 yMax,
              SLayoutOptionRec* options);
    // The cumulative curve between lowPercent and highPercent of the events
    // (0 or -1 as highPercent: all).
    void PlotCDF(SInt16 left, SInt16 bottom, SInt16 width, SInt16 height, SInt32 lowPercent, SInt32 highPercent,
                 SLayoutOptionRec* options);

    // Registers worker function 4 (once; main thread).
    static void InitializeGlobals();

private:
    // Bucket i empty, its count and smoothed value, and its events off the total.
    void ZeroBucket(SInt32 i);
    // Zeroed counts of fNBuckets buckets (memory full: memFullErr).
    void AllocateCounts();
    // Counts the parameter's loaded channels over the gate mask's members;
    // false when nothing could be counted (no values, or
    // a gate mask without a gate manager).
    bool Build(GParameter* parm, FGateMgr* gateMgr, SInt32 gateMask, SInt32 firstEvent, SInt32 endEvent,
               bool everyOther, bool parity);
    // The scale value of an integer channel.
    double ScaleOfChannel(GParameter* parm, SInt32 channel);
    // Count-weighted mean and sample SD of the buckets' scale values, bucket
    // i at channel trunc(i x resolution / n) or i x floor(resolution / n).
    void ScaleMoments(bool truncatedChannels, double& mean, double& sd);

    GParameter* fParm = nullptr;
    FSample* fSample = nullptr;
    SString fParmName;
    SInt32 fNBuckets = 0;
    SInt32 fTotal = 0;
    SInt32 fResolution = 0;
    std::vector<SInt32> fBuckets;
    bool fSmoothed = false;
    std::vector<float> fSmoothedBuckets;   // empty until the first smoothing

    static constexpr float sScalerFactor = 1.05f;
};
