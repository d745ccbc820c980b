#pragma once
// GVector: a curve of at most 4096 real values ("bins"), each with a missing
// flag, and an optional smoothed copy that every reader prefers once made.
// The comparison platform uses it as a plain vector (a histogram
// difference); the kinetics platform through GTimeSeries.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Utilities/BitFlagBuffer.h"

#include <vector>

class FSample;
class GParameter;
class Pic;
struct SLayoutOptionRec;

// Stored in one byte.
enum ESmoothingAlgorithm : UInt8 {
    kSmoothNone = 0,
    kSmoothGaussian = 1,
    kSmoothMovingAverage = 2
};

class GVector {
public:
    static constexpr SInt32 kMaxItems = 4096;
    // Smoothing half-widths are used within these bins.
    static constexpr SInt16 kMinSmoothWidth = 1;
    static constexpr SInt16 kMaxSmoothWidth = 100;

    // One bin per channel of the parameter when n is 0. The parameter must
    // not be null; its sample, name and event count are kept.
    GVector(GParameter* parameter, SInt32 n);
    // A plain vector: no sample, no name, no events.
    explicit GVector(SInt32 n);
    GVector(const GVector&) = delete;
    GVector& operator=(const GVector&) = delete;
    virtual ~GVector();

    // The sample's parameter of this vector's name; null without a sample.
    virtual GParameter* GetYParm();
    // The peak over all bins but the outer 2 % at each end.
    virtual float CentralPeakHeight();
    virtual float MaxPeakHeight();
    // Smallest and largest present values (0 and 0 when none is present).
    virtual void GetMinMax(float& low, float& high);
    // Range statistics over bins first .. last - 1 (null: 0, resp. the
    // count), clamped to the vector, over present bins only.
    virtual float Average(SInt32* first, SInt32* last);
    virtual float Slope(SInt32* first, SInt32* last);
    // The largest present value and its bin, the earlier on ties; without
    // a present bin value 0 at the range's first bin.
    virtual void PeakTimeAndValue(SInt32& bin, float& value, SInt32* first, SInt32* last);
    // Makes the smoothed copy (algorithm 0 drops it); an existing copy is
    // never recomputed. See ESmoothingAlgorithm.
    virtual void Smooth(UInt8 algorithm, SInt16 width);
    // Draws the curve into the picture being recorded; the y range is
    // [yLow, yHigh], or from the central peak when yHigh is 0 or -1.
    virtual void Plot(SInt16 left, SInt16 baseline, SInt16 width, SInt16 height, double yLow, double yHigh,
                      const SLayoutOptionRec* options);
    // A new picture "Difference" of the values about a zero line, 0.025
    // value units to half the frame's height; the caller owns it.
    virtual Pic* PlotDifference(Rect frame, SLayoutOptionRec* options);
    virtual bool MissingValue(SInt32 i) const;
    virtual void SetMissing(SInt32 i);
    virtual SInt32 GetNItems() const { return fNItems; }
    // name TAB "Value" CR, then index TAB value CR for each present bin.
    virtual void Export(SString& text);

    // The value of bin i (the smoothed one when smoothed); 0 outside.
    float GetItem(SInt32 i) const;
    // Sets the raw value of bin i; ignored outside.
    void SetItem(SInt32 i, float value);
    float GetRawItem(SInt32 i) const;
    bool IsSmoothed() const { return fSmoothed != 0; }
    SInt32 GetNEvents() const { return fNEvents; }
    FSample* GetSample() const { return fSample; }
    const SString& GetName() const { return fName; }
    // Bits of the missing set (the requested count, which may exceed the bins).
    SInt32 GetNMissingBits() const { return fMissing.GetNBits(); }

protected:
    // The value used by every reader.
    float Value(SInt32 i) const { return fSmoothed ? fSmoothedItems[static_cast<size_t>(i)] : fItems[static_cast<size_t>(i)]; }
    void ClampRange(SInt32* first, SInt32* last, SInt32& from, SInt32& to) const;
    // The shared text writer of both exports; timeColumn writes bin start
    // times with 2 significant figures instead of indexes.
    void ExportWith(SString& text, const SString& header, bool timeColumn);
    virtual double ExportKey(SInt32 i) const { return i; }

    FSample* fSample = nullptr;
    SString fName;
    BitFlagBuffer fMissing;
    SInt32 fNItems = 0;
    SInt32 fNEvents = 0;
    std::vector<float> fItems;
    UInt8 fSmoothed = 0;
    std::vector<float> fSmoothedItems;
};
