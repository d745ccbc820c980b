#pragma once
// A parameter's default channel ranges, its kinds and the tables of known
// parameter names, for files that need these without the parameter class.
#include "Platform/Toolbox/MacTypes.h"

class SString;

constexpr SInt32 kDefaultLogBits = 12;
constexpr SInt32 kDefaultTimeBits = 15;
constexpr SInt32 kDefaultLinearBits = 12;
constexpr SInt32 kDefaultLogRange = 1 << kDefaultLogBits;       // 4096
constexpr SInt32 kDefaultTimeRange = 1 << kDefaultTimeBits;     // 32768
constexpr SInt32 kDefaultLinearRange = 1 << kDefaultLinearBits; // 4096

// Parameter kinds (fKind).
enum : UInt8 {
    kParmMeasured = 0,
    kParmCompensated = 1,
    kParmDerived = 2,
    kParmEventNumber = 3,
    kParmTSNE = 4,
};

// Name tables; each ends with an empty text.
extern const char* const kQyntelFSNames[];
extern const char* const kQyntelSSNames[];
extern const char* const kQyntelOtherParmNames[];
extern SString sQCParmName;   // "QY Sample QC"
