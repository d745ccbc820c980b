#pragma once
// A sample's event count and its gate manager, loaded and sized to it, and
// membership bits, for tests that put events and populations in by hand.
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Sample/FSample.h"

namespace sampletest {

// The sample holds events rows and a loaded gate manager with one row an
// event, as after a read; the manager is returned.
inline FGateMgr* LoadEventsAndGates(FSample& sample, SInt32 events)
{
    sample.SetNRows(events);
    sample.MakeGateMgr();
    FGateMgr* gates = sample.GetGateMgr();
    gates->SetNewRowCount(static_cast<UInt32>(events));
    gates->Load();
    return gates;
}

// A new gate bit holding the events member(event) picks, its column valid;
// the bit is returned.
template <class Member>
SInt16 MarkEvents(FGateMgr& gates, SInt32 events, Member member)
{
    const SInt16 bit = gates.ReserveGateBit();
    for (SInt32 i = 0; i < events; ++i) gates.Set(i, bit, member(i) ? 1 : 0);
    gates.SetMemberValid(bit, true);
    return bit;
}

}  // namespace sampletest
