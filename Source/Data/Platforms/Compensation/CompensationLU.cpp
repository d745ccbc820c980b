/*
 * Solves linear systems and inverts matrices in place for compensation. One routine factors a
 * column-major matrix into lower and upper triangles, and three entries share it: one that carries
 * on past a zero pivot, one that throws, and one that only tests a copy. Back substitution then
 * needs both the factored matrix and the row exchanges recorded with it, and overwrites the
 * right-hand side with the solution. The Gauss-Jordan inverse stands apart and uses neither.
 */
#include "Source/Data/Platforms/Compensation/Compensation.h"

#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <cmath>
#include <string>
#include <vector>

void ThrowSingularCompMatrix(const SString& matrixName)
{
    std::string text = "The compensation matrix";
    // An empty name leaves out the quotes as well, so the sentence still reads whole.
    if (matrixName.Length() > 0) {
        text += " \"";
        text.append(matrixName.Data(), size_t(matrixName.Length()));
        text += "\"";
    }
    text += " is singular and cannot be applied.";
    ThrowException(kCompensationRefusedErr, text.c_str());
}

// Pivots are taken down the diagonal without row exchanges. On false, m is left partly reduced, so
// a caller that still needs the matrix must keep a copy.
bool Compensation::Invert(float* m, long n)
{
    for (long i = 0; i < n; ++i) {
        float* rowI = m + i * n;
        const float p = rowI[i];
        // The pivot's cell now holds the identity's entry, so scaling the row turns it into the
        // inverse's: for n = 1 and m = 4, it becomes 1, then 0.25.
        rowI[i] = 1.0f;
        if (p == 0.0f || std::isnan(p))
            return false;
        const float reciprocal = 1.0f / p;
        for (long c = 0; c < n; ++c)
            rowI[c] *= reciprocal;
        for (long k = 0; k < n; ++k) {
            if (k == i)
                continue;
            float* rowK = m + k * n;
            const float f = rowK[i];
            rowK[i] = 0.0f;
            for (long c = 0; c < n; ++c)
                rowK[c] -= f * rowI[c];
        }
    }
    return true;
}

namespace {

// Why a matrix cannot be factored; kLUFine when it can.
enum LUFactorFault { kLUFine, kLUZeroRow, kLUZeroPivot, kLUNotFinite };

// The factorisation shared by the plain and the checked entries. With
// refuse false a zero row is the failed internal check and a zero pivot is
// replaced; with refuse true the first fault ends the work and is returned.
LUFactorFault LUFactorColumns(double* a, short n, short* indx, bool refuse)
{
    // Columns are contiguous: with n = 3, row 1 of column 2 is a[7].
    auto A = [a, n](long i, long j) -> double& { return a[i + j * n]; };
    StPtrTNoCheck<double> scaleBlock(n);
    if (n > 0 && !scaleBlock.Get())
        ThrowException(memFullErr);
    double* scale = scaleBlock.Get();
    for (long i = 0; i < n; ++i) {
        double aamax = 0.0;
        for (long j = 0; j < n; ++j) {
            const double v = std::fabs(A(i, j));
            if (refuse && !std::isfinite(v))
                return kLUNotFinite;
            if (v > aamax)
                aamax = v;
        }
        if (refuse && aamax == 0.0)
            return kLUZeroRow;
        Assert_(aamax != 0);
        scale[i] = 1.0 / aamax;
    }
    for (long j = 0; j < n; ++j) {
        for (long i = 0; i < j; ++i) {
            double sum = A(i, j);
            for (long k = 0; k < i; ++k)
                sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
        }
        double big = 0.0;
        long imax = j;
        for (long i = j; i < n; ++i) {
            double sum = A(i, j);
            for (long k = 0; k < j; ++k)
                sum -= A(i, k) * A(k, j);
            A(i, j) = sum;
            // Weighing by the row's largest entry keeps a row from winning by its units alone: for
            // rows (1, 1000) and (1, 1) the candidates are 0.001 and 1, so the second is chosen.
            const double candidate = scale[i] * std::fabs(sum);
            if (candidate >= big) {
                big = candidate;
                imax = i;
            }
        }
        if (imax != j) {
            for (long k = 0; k < n; ++k) {
                const double t = A(imax, k);
                A(imax, k) = A(j, k);
                A(j, k) = t;
            }
            // Row j is finished, so only the scale of the row moved down is still needed.
            scale[imax] = scale[j];
        }
        indx[j] = short(imax);
        if (A(j, j) == 0.0 || std::isnan(A(j, j))) {
            if (refuse)
                return kLUZeroPivot;
            A(j, j) = 5e-10;
        }
        // NaN has already been caught as a zero pivot, so this finds infinite ones.
        if (refuse && !std::isfinite(A(j, j)))
            return kLUNotFinite;
        if (j != n - 1) {
            const double pivot = A(j, j);
            for (long i = j + 1; i < n; ++i)
                A(i, j) /= pivot;
        }
    }
    return kLUFine;
}

} // namespace

void Compensation::LUDecompose(double* a, short n, short* indx)
{
    (void)LUFactorColumns(a, n, indx, false);
}

void Compensation::LUDecomposeChecked(double* a, short n, short* indx, const SString& matrixName)
{
    if (LUFactorColumns(a, n, indx, true) != kLUFine)
        ThrowSingularCompMatrix(matrixName);
}

bool Compensation::LUDecomposable(const double* a, short n)
{
    // This also keeps a negative n from becoming a huge size below.
    if (n < 1)
        return false;
    std::vector<double> copy(a, a + size_t(n) * size_t(n));
    std::vector<short> indx(static_cast<size_t>(n));
    return LUFactorColumns(copy.data(), n, indx.data(), true) == kLUFine;
}

void Compensation::LUBackSubstitute(double* a, short n, short* indx, double* b)
{
    auto A = [a, n](long i, long j) -> double { return a[i + j * n]; };
    long first = -1;
    for (long i = 0; i < n; ++i) {
        // Exchanges are replayed in the order they were made, interleaved with the forward solve.
        // The lower triangle's diagonal is an implied 1, so nothing is divided here.
        const long ip = indx[i];
        double s = b[ip];
        b[ip] = b[i];
        if (first >= 0) {
            for (long j = first; j < i; ++j)
                s -= A(i, j) * b[j];
        } else if (s != 0.0 && !std::isnan(s)) {
            // Leading zeros of the permuted right-hand side add nothing.
            first = i;
        } else {
            // A NaN ahead of the first usable value is taken as zero too.
            s = 0.0;
        }
        b[i] = s;
    }
    for (long i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (long j = i + 1; j < n; ++j)
            s -= A(i, j) * b[j];
        b[i] = s / A(i, i);
    }
}
