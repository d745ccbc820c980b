#pragma once
// What the kinetics tests share: a linear time parameter added to a sample
// held in memory, event i at time step x i.
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

namespace kinetictest {

inline GParameter* AddTimeParameter(FSample* sample, SInt32 events, SInt32 step)
{
    auto* time = new GParameter(SString("Time"), SString(), sample);
    time->SetDataLength(16);
    time->SetDataRange(1024);
    time->SetGain(1.0f);
    time->SetNumEvents(events);
    time->CreateDataArray(events);
    for (SInt32 i = 0; i < events; ++i) time->SetShort(i, UInt16(step * i));
    sample->AddParameter(time, false);
    return time;
}

}  // namespace kinetictest
