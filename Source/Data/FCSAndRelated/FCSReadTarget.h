#pragma once
// What the FCS reader asks of the sample it reads for, and what it hands
// it. The sample implements it (FSample); the reader knows the sample's
// class only by name, as the owner of the parameters it makes, so the data
// run one way: keywords and event columns from the reader into the sample.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"

class FFCSHeader;
class FSample;
class GParameter;
class GenericPreferences;
class SString;

class IFCSReadTarget {
public:
    virtual ~IFCSReadTarget() = default;

    // The keywords the sample kept from an earlier read (null: none).
    virtual FFCSHeader* ReadTargetKeywords() const = 0;
    // The sample's name, as notices name its file.
    virtual SString ReadTargetName() const = 0;
    // One of the sample's keywords as stored.
    virtual bool ReadTargetKeyword(const SString& name, SString& value) = 0;
    // The preferences a read for the sample follows: its workspace's, else
    // the application's (may be null).
    virtual GenericPreferences* ReadTargetPreferences() const = 0;
    // The sample's parameters as they stand, without reading events.
    virtual SInt16 ReadTargetParmCount() = 0;
    virtual GParameter* ReadTargetParm(SInt16 index) = 0;

    // While DATA are read: the keywords and parameters just read, which the
    // parameters' reconfiguration reads (null, null when the read ends).
    virtual void ReadTargetSource(FFCSHeader* keywords, const TSArray<GParameter*>* parameters) = 0;
    // The event count of a one-parameter histogram, once its counts are read.
    virtual void ReadTargetEventCount(SInt32 events) = 0;
};

// The read target of a sample (null for none); defined with the sample.
IFCSReadTarget* FCSReadTargetOf(FSample* sample);
