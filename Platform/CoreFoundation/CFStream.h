#pragma once
// Read streams as CoreFoundation values: a reference-counted value owning
// one network read stream, so that value holders can carry it and CFRelease
// ends it.
#include "Platform/CoreFoundation/CFBase.h"

struct NetRequest;
class NetReadStream;

struct QYCFReadStream;
typedef QYCFReadStream* CFReadStreamRef;

enum : CFTypeID { kQYCFTypeIDReadStream = 38 };

struct CFStreamError {
    CFIndex domain;
    SInt32 error;
};

CFTypeID CFReadStreamGetTypeID();
// A stream for the request, not yet opened; null with outCode set (see
// NetStreams.h) when the request is refused. Released by CFRelease.
CFReadStreamRef CFReadStreamCreateWithRequest(const NetRequest& request, long& outCode);
// The stream the value owns (null for null).
NetReadStream* CFReadStreamGetNetStream(CFReadStreamRef stream);
