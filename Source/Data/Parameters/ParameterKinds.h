#pragma once
// A parameter's default channel ranges, its kinds and the tables of known
// parameter names, for files that need these without the parameter class.
#include "Platform/Toolbox/MacTypes.h"

#include <bit>

class SString;

constexpr SInt32 kDefaultLogBits = 12;
constexpr SInt32 kDefaultTimeBits = 15;
constexpr SInt32 kDefaultLinearBits = 12;
constexpr SInt32 kDefaultLogRange = 1 << kDefaultLogBits;       // 4096
constexpr SInt32 kDefaultTimeRange = 1 << kDefaultTimeBits;     // 32768
constexpr SInt32 kDefaultLinearRange = 1 << kDefaultLinearBits; // 4096

// The bits of the smallest power of two that holds a range a data file
// states (its whole part; 0 for one of at most 1). A range above
// 4,000,000,000 is a full 32-bit one, whatever its text. roundedUp: the
// range was no power of two.
inline SInt32 StatedRangeBits(double range, bool* roundedUp = nullptr)
{
    if (roundedUp != nullptr) *roundedUp = false;
    if (!(range <= 4000000000.0)) return 32;
    const UInt32 whole = range >= 1.0 ? static_cast<UInt32>(range) : 0;
    if (whole <= 1) return 0;
    if (roundedUp != nullptr) *roundedUp = !std::has_single_bit(whole);
    return static_cast<SInt32>(std::bit_width(whole - 1));
}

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
