#pragma once
// The synthetic parameter "Event #": each event's channel is computed from
// its position in the data file, so it holds no data and is always loaded.
#include "Source/Data/Parameters/GParameter.h"

class GEvNumParameter : public GParameter {
public:
    explicit GEvNumParameter(FSample* sample);
    ~GEvNumParameter() override;

    bool IsLoaded() override { return true; }
    bool StoresChannels() const override { return false; }
    void CreateDataArray(SInt32) override {}
    UInt8 GetByte(SInt32 i) override;
    UInt16 GetShort(SInt32 i) override;
    UInt16 GetShortUnPinned(SInt32 i) override { return GetShort(i); }
    void SetShort(SInt32, UInt16) override {}
    double GetScaleValue(SInt32 i, bool randomize) override;
    void SetScaleValue(SInt32, double) override {}
    void SetSample(FSample* sample) override;

    float GetEventFactor() const { return fEventFactor; }

private:
    // i + 1 limited to 0 .. n - 1.
    SInt32 EventPosition(SInt32 i) const;

    float fEventFactor = 1.0f;
};
