#pragma once
// The matrix text that every producer and consumer of a compensation matrix
// shares, and the static numeric routines of compensation that the
// biexponential transform builds on.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class SStringArray;

// The standard transform of compensated parameters, and the keyword that
// names a compensation matrix.
extern const SString kGeneralCompTransformGain1Offset1;   // "GeneralCompensationTransform_Gain1_Offset1"
extern const SString kQY_CompensationName;                // "QY_CompMatrixName"

// Set once the missing-parameter message of a matrix text has been shown, so
// that it appears once per run.
extern bool kBadCompNotified;

// Result of reading a matrix text that is not one: no rows, more than
// kMaxCompMatrixSide rows or columns, a value line holding other than its
// count of values, or the text ending inside the values.
constexpr SInt16 kCompSpecMalformedErr = 9878;
// Result of the sample-side reader when a column names no parameter of the
// sample.
constexpr SInt16 kCompSpecMissingParmErr = 9877;
// Most rows or columns a matrix may have (compensation of events refuses more).
constexpr SInt32 kMaxCompMatrixSide = 256;

// Section words after the values of a matrix text.
enum ECompSpecSection : UInt8 {
    kCompSectionNone = 0,
    kCompSectionAutofluorescence = 1,   // "AF" or "AUTOFLUORESCENCE"
    kCompSectionOriginal = 2,
    kCompSectionWeights = 3,
    kCompSectionOrigin = 4,
    kCompSectionSpecEditFactors = 5,
};

class Compensation {
public:
    // The root x in (0, a) of 2 ln x + b x + b a - 2 ln a: the exponent of the
    // negative branch whose curvature vanishes at zero. a when b is 0.
    static double LogRoot(double a, double b);
    // Fills v[first .. end - 1] geometrically from v[first] towards x, x being
    // the value one place beyond the end.
    static void LogInterpolate(double* v, SInt32 first, SInt32 end, double x);

    // ---- matrix text ----
    // A request for an optional block of ParseSpecification: any non-null
    // pointer asks for the block; this one is there to pass.
    static double* Wanted();
    // The section a header line names (trimmed of spaces and TABs): "AF" by
    // case, the other words in any case; 0 for anything else.
    static UInt8 LookupCompensationAttribute(SString& line);
    // Reads a matrix text. values, original, weights and origin and
    // specEditFactors are requests on entry (non-null = wanted) and on return
    // the allocated block or null; the caller frees them through
    // SMemoryManager. Values are stored column by column (row r, column c at
    // r + c * rows). Without a request for values only names, counts, prefix
    // and suffix are read. The name arrays are overwritten from index 0.
    // Returns 0, the memory manager's error code, or kCompSpecMalformedErr;
    // on failure every block is freed and rows and cols are 0.
    static SInt16 ParseSpecification(SString& text, SStringArray& rowNames, SStringArray& colNames,
                                     double*& values, SInt32& rows, SInt32& cols, SString& prefix,
                                     SString& suffix, SString& name, double*& original, double*& weights,
                                     double*& origin, double*& specEditFactors);
    // Every block requested, prefix and suffix dropped; the result code is
    // not passed on (a failed read leaves every block null and no rows).
    static void GetCompensationItems(SString& text, SStringArray& rowNames, SStringArray& colNames,
                                     double*& values, SInt32& rows, SInt32& cols, SString& name,
                                     double*& original, double*& weights, double*& origin,
                                     double*& specEditFactors);
};
