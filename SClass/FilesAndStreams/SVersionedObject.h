#pragma once
// The format version a reader consults to choose between the layouts of
// older and newer files. Mixed into the system's streams.
#include "Platform/Toolbox/MacTypes.h"

class SVersionedObject {
public:
    SVersionedObject() : fVersion(-1) {}

    virtual SInt32 GetVersion() { return fVersion; }
    virtual void SetVersion(SInt32 inVersion) { fVersion = inVersion; }

protected:
    // Never deleted through this base: the streams own their destruction.
    ~SVersionedObject() = default;

    SInt32 fVersion;   // -1: unknown
};
