#pragma once
// Read streams as CoreFoundation values. The network layer makes them; here
// is the reference type and its kind, so that value holders can carry one.
#include "Platform/CoreFoundation/CFBase.h"

struct QYCFReadStream;
typedef QYCFReadStream* CFReadStreamRef;

enum : CFTypeID { kQYCFTypeIDReadStream = 38 };

struct CFStreamError {
    CFIndex domain;
    SInt32 error;
};

CFTypeID CFReadStreamGetTypeID();
