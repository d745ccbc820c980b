#pragma once
// The layout of an FCS file the system writes: HEADER, TEXT from byte 58,
// blanks up to the next multiple of 256, then DATA. Shared by the export
// and the concatenation of samples.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <string>

// HEADER offsets are 8 digits: a DATA end beyond this is written as 0 and
// the file becomes version 3.0, whose TEXT gives the true offsets.
constexpr SInt64 kFCSHeaderOffsetLimit = 99999999;
// Width of the $BEGINDATA and $ENDDATA values, blank-padded on the left so
// the TEXT keeps its length when the true values replace the placeholders.
constexpr SInt32 kFCSOffsetValueWidth = 12;
// Creation attempts of an export file under incremented names.
constexpr SInt32 kExportFileNameTries = 1000;
// Task title of the progress of an export: "Exporting data".
constexpr SInt16 kExportingDataTitle = 2;
// Notices of the export.
enum : SInt16 {
    kNoticeExportFailed = 48,
    kNoticeManyExportNames = 196,
};

struct FCSWriteLayout {
    SInt64 textEnd = 0;     // T: 57 + the TEXT length
    SInt64 dataBegin = 0;   // D: the next multiple of 256 above T
    SInt64 dataEnd = 0;     // E: D + DATA bytes - 1
    bool version3 = false;  // E beyond the HEADER's 8 digits
    // False when the TEXT does not fit the HEADER or the file would pass the
    // 32-bit offsets of the file streams.
    bool valid = true;
};

FCSWriteLayout ComputeFCSWriteLayout(SInt64 textLength, SInt64 dataBytes);
// The 58 bytes of the HEADER: "FCS2.0" or "FCS3.0", four blanks and six
// "%8d" fields (TEXT 58 and T, DATA D and E, or D and 0 for version 3.0,
// then 0, 0).
std::string FCSWriteHeader(const FCSWriteLayout& layout);

class GParameter;

// A real value of a log or table scale as written: the float of the value,
// raised when it falls just below its channel's lower edge (read back it
// would land one channel lower, and lower again at each export of an
// export) to the first float that reads back as its channel.
bool FCSRealKeptOnChannel(GParameter* p);   // true for those scales
float FCSRealOnItsChannel(GParameter* p, double value, UInt16 channel);

// Reals written as text take this many significant figures for the scope.
class StRealSigFigs {
public:
    explicit StRealSigFigs(SInt32 figures) : fSaved(SString::fFloatingPointSigFigs)
    {
        SString::fFloatingPointSigFigs = figures;
    }
    ~StRealSigFigs() { SString::fFloatingPointSigFigs = fSaved; }
    StRealSigFigs(const StRealSigFigs&) = delete;
    StRealSigFigs& operator=(const StRealSigFigs&) = delete;

private:
    SInt32 fSaved;
};
