#pragma once
// A sample's event count and its gate manager, loaded and sized to it, for
// tests that put events and populations in by hand.
#include "Source/Gates/FGateMgr.h"
#include "Source/Sample/FSample.h"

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

}  // namespace sampletest
