#pragma once
// The layout of an FCS file the system writes: HEADER, TEXT from byte 58,
// blanks up to the next multiple of 256, then DATA. Shared by the export
// and the concatenation of samples.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <string>
#include <vector>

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

class FSample;
class GParameter;

// Takes the pair of keyword (exactly, case counting) out of a TEXT under
// construction; false when it holds none.
bool RemoveFCSKeyword(unsigned char delimiter, SString& text, const char* keyword);

// Whether integer output cannot tell a reader the parameter's values: its
// channels lie on a table scale (biexponential, calibration), which neither
// $PnE nor $PnG describes; such output is written as reals.
bool FCSChannelsNeedReals(GParameter* p);

// A real value of a log or table scale as written, for a value on its
// channel's lower edge: raised by a thousandth of the channel, and further
// to the first float that reads back as its channel. On the edge itself a
// reader's conversion (the table, the formula in float or in double, the
// decades as written) would put it one channel lower, and lower again at
// each export of an export.
bool FCSRealKeptOnChannel(GParameter* p);   // true for those scales
float FCSRealOnItsChannel(GParameter* p, double value, UInt16 channel);

// The values a file of 32-bit reals holds for a sample's measured
// parameters, read again from its DATA when they are written out: the sample
// keeps channels only, on which every value below a log scale's first
// channel, or below 0 on a linear one, lies at that channel's edge.
class FCSMeasuredReals {
public:
    // The columns of those of `parameters` the file measured (neither
    // compensated, derived nor time); none when the sample's file is not a
    // list of 32-bit reals that holds the sample's events.
    FCSMeasuredReals(FSample& sample, const std::vector<GParameter*>& parameters);
    // The file's value of event e of parameters[j] when it reads back as
    // the channel the sample holds for that event (or, on a channel's edge,
    // its neighbour).
    bool Value(size_t j, SInt32 e, float& value) const;

private:
    std::vector<GParameter*> fParameters;
    std::vector<std::vector<float>> fColumns;   // empty where none was read
};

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
