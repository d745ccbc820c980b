#pragma once
// The static numeric routines of compensation that the biexponential
// transform builds on.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Platform/Toolbox/MacException.h"

// The standard transform of compensated parameters, and the keyword that
// names a compensation matrix.
extern const SString kGeneralCompTransformGain1Offset1;   // "GeneralCompensationTransform_Gain1_Offset1"
extern const SString kQY_CompensationName;                // "QY_CompMatrixName"

// A compensation matrix that cannot be solved (singular, or holding values
// that are not finite) is refused with this code; the sample stays as it is.
constexpr ExceptionCode kCompensationRefusedErr = 12556;
// Throws kCompensationRefusedErr with the message that names the matrix.
[[noreturn]] void ThrowSingularCompMatrix(const SString& matrixName);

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
    // Overwrites b (n values) with the solution x of A x = b from the factors
    // and pivots of LUDecompose, which are only read (workers share them).
    static void LUBackSubstitute(double* a, short n, short* indx, double* b);
};
