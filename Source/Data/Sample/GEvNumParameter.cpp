/*
 * Supplies a parameter whose values are computed from the event's index, with no stored data.
 * SetSample takes the row count and sets range and factor from it; GetShort scales by that factor,
 * GetByte by one of its own.
 */
#include "Source/Data/Sample/GEvNumParameter.h"

#include "Source/Data/Sample/FSample.h"

#include <algorithm>

GEvNumParameter::GEvNumParameter(FSample* sample) : GParameter(static_cast<FSample*>(nullptr))
{
    SetName(EvParmName);
    fKind = kParmEventNumber;
    SetSample(sample);
}

GEvNumParameter::~GEvNumParameter() = default;

void GEvNumParameter::SetSample(FSample* sample)
{
    fEventFactor = 1.0f;
    GParameter::SetSample(sample);
    if (sample == nullptr) return;
    const SInt32 n = sample->GetNRows();
    fDataLength = 32;
    fNumEvents = n;
    SParameter::SetDataRange(static_cast<UInt32>(n <= 32768 ? std::max<SInt32>(n, 0) : 32768));
    // 65536 events give 0.5, so index 9999, position 10000, reads as 5000; up to 32768 events the
    // factor stays 1.
    if (n > 0) fEventFactor = static_cast<float>(std::min(32768.0 / static_cast<double>(n), 1.0));
    SetGain(fEventFactor);
}

SInt32 GEvNumParameter::EventPosition(SInt32 i) const
{
    // The inner max keeps the upper bound at 0 for an empty sample, as clamp needs ordered bounds.
    return std::clamp(i + 1, 0, std::max(fNumEvents - 1, 0));
}

UInt16 GEvNumParameter::GetShort(SInt32 i)
{
    return static_cast<UInt16>(static_cast<UInt32>(static_cast<float>(EventPosition(i)) * fEventFactor));
}

UInt8 GEvNumParameter::GetByte(SInt32 i)
{
    const float factor = fNumEvents > 0 ? std::min(256.0f / static_cast<float>(fNumEvents), 1.0f) : 1.0f;
    return static_cast<UInt8>(static_cast<UInt32>(static_cast<float>(EventPosition(i)) * factor));
}

double GEvNumParameter::GetScaleValue(SInt32 i, bool) { return i; }
