#pragma once
// The matrix text that every producer and consumer of a compensation matrix
// shares, and the static numeric routines of compensation that the
// biexponential transform builds on.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Platform/Toolbox/MacException.h"

#include <cstring>
#include <vector>

class SStringArray;
class FWorkspace;
class GParameter;

// The standard transform of compensated parameters, and the keyword that
// names a compensation matrix.
extern const SString kGeneralCompTransformGain1Offset1;   // "GeneralCompensationTransform_Gain1_Offset1"
extern const SString kQY_CompensationName;                // "QY_CompMatrixName"

// A compensation matrix that cannot be solved (singular, or holding values
// that are not finite) is refused with this code; the sample stays as it is.
constexpr ExceptionCode kCompensationRefusedErr = 12556;
// Throws kCompensationRefusedErr with the message that names the matrix.
[[noreturn]] void ThrowSingularCompMatrix(const SString& matrixName);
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

    // Linear solvers (CompensationLU.cpp).
    // In-place Gauss-Jordan inverse of the n x n matrix m (by rows), single
    // precision, no pivoting; false at a zero or undefined diagonal, m then
    // being partly transformed and unusable.
    static bool Invert(float* m, long n);
    // Crout LU with implicit scaled partial pivoting of the n x n matrix a (by
    // columns: (i, j) at i + n j) in place; indx[j] is the row exchanged with
    // row j at step j. A row of zeros is a failed internal check; a zero pivot
    // becomes 5e-10, so the solve gives huge values rather than failing.
    static void LUDecompose(double* a, short n, short* indx);
    // LUDecompose for matrices from outside: a row of zeros, a value that is
    // not finite or a zero or undefined pivot throws kCompensationRefusedErr
    // naming matrixName instead, a then being unusable.
    static void LUDecomposeChecked(double* a, short n, short* indx, const SString& matrixName);
    // Whether LUDecomposeChecked takes the n x n matrix a (by columns): every
    // value finite, no row of zeros, no zero pivot. a is not changed.
    static bool LUDecomposable(const double* a, short n);
    // Overwrites b (n values) with the solution x of A x = b from the factors
    // and pivots of LUDecompose, which are only read (workers share them).
    static void LUBackSubstitute(double* a, short n, short* indx, double* b);
    // LUBackSubstitute for width events at once, through the factors by rows
    // ((i, j) at i * n + j, all finite): value j of event b at v[j * width +
    // b], overwritten with the solution. width is a multiple of 64 and v is
    // aligned to 64 bytes. Each event gets the values it gets alone (a zero's
    // sign aside).
    static void LUSolveEvents(const double* rowsOf, long n, const short* indx, double* v, long width);
    // Scale values of count events from their channels c (c above top taken
    // as top): (c + add[b]) / divisor without a table, else table[c >> shift],
    // times factor[b] when factor is given.
    static void ChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table, UInt32 shift,
                                 const double* add, const double* factor, double divisor, double* out);
    // Scale values of count events through a custom lookup's table: x =
    // float(c) + add[b] (c above top taken as top; no add when add is
    // null), then table[floor(x) >> shift] and the fraction of x towards
    // the next table value.
    static void CustomChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table,
                                       UInt32 shift, const float* add, double* out);
    // Channels of count linear scale values: floor(v gain + 0.01) up to top
    // (at most 65535), 0 for negative and undefined values.
    static void LinearValuesToChannels(const double* values, long count, double gain, UInt32 top, UInt16* out);
    // Channels of count values through a table of at least two steps, never
    // falling: 0 below table[1], last x stride from table[last] up, else
    // k x stride for the last k whose table value is not above the value,
    // found from bucketFirst[OutputBucket(v, bucketFold) - bucketLow] upward
    // (steps 1 or 2: the buckets are such that it is at most that many
    // channels up; 0: any); then as LinearValuesToChannels does. With a fit of the
    // table (FitLogTable), the same k comes from the fit, looked up in the
    // table only where the fit lies within its margin of a step.
    struct LogFit {
        double perOctave = 0.0;   // table index = perOctave x log2(v) + at
        double at = 0.0;
        double margin = 1.0;      // the fit is never further than this from the index
        // The fit in single precision (perOctave and at rounded to floats),
        // where single: a value's index is clear of a step when its
        // fraction lies in [lowSingle, highSingle]; below and above are
        // values whose index is mid-step on channels 0 and last.
        bool single = false;
        float lowSingle = 1.0f, highSingle = 0.0f;
        double below = 0.0, above = 0.0;
    };
    static void TableValuesToChannels(const double* values, long count, const double* table, long last,
                                      const SInt64* bucketFirst, SInt64 bucketLow, UInt64 bucketFold, SInt32 steps,
                                      SInt32 stride, UInt32 top, const LogFit* fit, UInt16* out);
    // The bucket of v among a table's buckets, ordered as the values are:
    // 256 buckets an octave of the magnitude's bits above fold (the bits of a
    // positive double), every magnitude below fold in the first bucket of its
    // sign; negative values in buckets below 0. With fold 0 a positive
    // value's bucket is its bits shifted down 44.
    static SInt64 OutputBucket(double v, UInt64 fold)
    {
        UInt64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        const UInt64 magnitude = bits & 0x7FFFFFFFFFFFFFFFull;
        const SInt64 above = static_cast<SInt64>(((magnitude > fold ? magnitude : fold) - fold) >> 44);
        return (bits >> 63) != 0 ? -1 - above : above;
    }
    // Buckets of table[1 .. n - 1] for TableValuesToChannels: first[b] the
    // last channel whose table value is not above the least value of bucket
    // low + b. The table must be finite, never falling, of a power-of-two
    // count of steps n (4 to 65536); a table that reaches zero or below (a
    // biexponential scale's) folds the magnitudes below its least nonzero one
    // into the two buckets around zero, else the buckets from the tiniest
    // magnitudes up would be far too many. False when the table allows none
    // (the halving search then finds the last channel whose value is not
    // above v, which the walk from a bucket finds too).
    struct OutputBuckets {
        std::vector<UInt16> first;
        SInt64 low = 0;
        UInt64 fold = 0;
    };
    static bool MakeOutputBuckets(const double* table, UInt32 n, OutputBuckets& out);
    // A fit of table[1 .. last] (positive, rising, values spaced as a log
    // scale's) through which a value's index is never more than a quarter
    // step off; false when the table does not allow one.
    static bool FitLogTable(const double* table, long last, LogFit& fit);
    // The fit's table index of v (a positive normal value), as
    // TableValuesToChannels computes it; log2 inside is off by at most
    // kLogFitLog2Error.
    static double LogFitIndex(const LogFit& fit, double v);
    static constexpr double kLogFitLog2Error = 1e-6;

    // The solver's matrix of a parsed matrix (values by columns, row r and
    // column c at r + c * rows), leaving out rows and columns whose parameter
    // is missing; the caller frees the block through SMemoryManager.
    // LU: n x n by rows (read by columns, the transpose). QR: detectors x
    // outputs by columns, leading dimension the detector count.
    static double* SqueezeUnusedParmsLU(GParameter** outputs, GParameter** inputs, double* values, long& n);
    static double* SqueezeUnusedParmsQR(GParameter** outputs, GParameter** inputs, double* values, long& rows,
                                        long& cols);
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
    // Frees a block the matrix-text reader allocated and nulls the pointer.
    static void FreeBlock(double*& block);

    // ---- matrices of other workspaces, names (asked of CompMatrixDialogs,
    // UCompMatrixDialogs.h; without the dialogs nothing is imported or named) ----
    // The import dialog, run modally over workspace; matrices are added to
    // its list under names unique in it (case ignored). Samples are not
    // touched.
    static void ImportFromOtherWorkspace(FWorkspace* workspace);
    // Asks for a new matrix name (initially name) that no matrix of the
    // workspace has, case ignored; true with the name when confirmed.
    static bool AskForUniqueMatrixName(FWorkspace* workspace, SString& name);
};
