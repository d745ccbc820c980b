#pragma once
// The file-level record of a sample: what the data-file reader learns about
// a file before its events are read.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/SampleIDT.h"

// Where a sample's data file lies.
enum EFileLocationT : UInt8 {
    kFileLocNone = 0,
    kFileLocMacAlias = 1,
    kFileLocElectricDesk = 2,
    kFileLocURL = 3,
    kFileLocFilePath = 4,
};

struct SampleInfo {
    SInt32 eventCount = 0;
    SInt16 parameterCount = 0;
    SampleIDT sampleID;
    SString url;
    SString name;
    SString sampleNumber;
    UInt8 locationKind = kFileLocNone;
    SInt32 compensationID = 0;
};
