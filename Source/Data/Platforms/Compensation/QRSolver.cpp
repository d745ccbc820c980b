/*
 * Solves overdetermined linear systems for many measurement vectors against one matrix that is
 * prepared once. The constructor either builds the weighted pseudo-inverse P with the dense
 * helpers here, or factors the matrix through dqrank and copies the factors for each slot. Solve
 * then does one matrix product or one dqrlss call per event, and SolveBlock does the same
 * arithmetic for eight events side by side, falling back to Solve for other shapes. In QR mode
 * both write to the slot's arrays, whereas in inverse mode they only read the prepared data.
 */
#include "Source/Data/Platforms/Compensation/QRSolver.h"

#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Platforms/Compensation/Linpack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Block sizes come from matrices of at most a few hundred rows and columns
// times the worker count; anything beyond a 32-bit count is refused.
SInt32 QRSolverBlockCount(long a, long b, long c = 1)
{
    // The product is formed in floating point so that it cannot wrap before the comparison: 65536
    // * 65536 is refused instead of becoming 0 in 32 bits. A zero dimension is accepted and gives
    // an empty block.
    const long double n = (long double)a * b * c;
    if (a < 0 || b < 0 || c < 0 || n > std::numeric_limits<SInt32>::max())
        ThrowException(memFullErr);
    return SInt32(a * b * c);
}

template <class T>
void QRSolverNeedBlock(const StPtrTNoCheck<T>& block)
{
    // An empty block may have a null pointer, so only a block with a nonzero count is treated as a
    // failed allocation.
    if (block.GetCount() > 0 && !block.Get())
        ThrowException(memFullErr);
}

bool QRSolverAllFinite(const double* v, long n)
{
    for (long i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Whether p (n x m) times a (m x n), both by rows, is the identity to 1e-6.
bool QRSolverInverseHolds(const double* p, const double* a, long m, long n)
{
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) {
            double s = 0.0;
            for (long k = 0; k < m; ++k)
                s += p[i * m + k] * a[k * n + j];
            // Written as "not within" so that a NaN sum fails the check as well.
            if (!(std::fabs(s - (i == j ? 1.0 : 0.0)) <= 1e-6))
                return false;
        }
    return true;
}

} // namespace

void MatrixMultiply(StPtrTNoCheck<double>& a, StPtrTNoCheck<double>& b, StPtrTNoCheck<double>& c, int rowsA,
                    int colsA, int colsB)
{
    // c must not share storage with a or b, because its elements are stored while later sums still
    // read both inputs.
    for (long i = 0; i < rowsA; ++i)
        for (long j = 0; j < colsB; ++j) {
            double sum = 0.0;
            for (long k = 0; k < colsA; ++k)
                sum += a[SInt32(i * colsA + k)] * b[SInt32(k * colsB + j)];
            c[SInt32(i * colsB + j)] = sum;
        }
}

double* MatrixVectorMultiply(StPtrTNoCheck<double>& a, double* x, double* y, int rows, int cols)
{
    const double* row = a.Get();
    for (long i = 0; i < rows; ++i, row += cols) {
        double sum = 0.0;
        for (long k = 0; k < cols; ++k)
            sum += row[k] * x[k];
        // y must not overlap x: it is written row by row while the following rows still read all
        // of x.
        y[i] = sum;
    }
    return y;
}

void MatrixTranspose(StPtrTNoCheck<double>& a, StPtrTNoCheck<double>& b, int rows, int cols)
{
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < cols; ++c)
            b[SInt32(c * rows + r)] = a[SInt32(r * cols + c)];
}

void PartialPivotGaussian(StPtrTNoCheck<double>& a, int n, StPtrTNoCheck<int>& order)
{
    auto A = [&a, n](long r, long c) -> double& { return a[SInt32(r * n + c)]; };
    StPtrTNoCheck<double> scale(n);
    QRSolverNeedBlock(scale);
    for (int i = 0; i < n; ++i) {
        order[i] = i;
        double largest = 0.0;
        for (int j = 0; j < n; ++j)
            largest = std::max(largest, std::fabs(A(i, j)));
        // The largest magnitude of each row, taken before elimination and not updated, makes the
        // pivot choice independent of how a row is scaled.
        scale[i] = largest;
    }
    for (int k = 0; k < n - 1; ++k) {
        double best = 0.0;
        int pick = k;
        for (int j = k; j < n; ++j) {
            // Rows (1, 1000) and (1, 1) give ratios 0.001 and 1, so the second is eliminated with
            // first. A row of zeros gives 0 / 0, and that NaN never compares greater than best.
            const double ratio = std::fabs(A(order[j], k)) / scale[order[j]];
            if (ratio > best) {
                best = ratio;
                pick = j;
            }
        }
        std::swap(order[pick], order[k]);
        const long p = order[k];
        for (int i = k + 1; i < n; ++i) {
            const long r = order[i];
            const double f = A(r, k) / A(p, k);
            // The multiplier goes where elimination would leave a zero, and MatrixInvertGaussian
            // later reads it there to repeat the steps on the identity.
            A(r, k) = f;
            for (long c = k + 1; c < n; ++c)
                A(r, c) -= f * A(p, c);
        }
    }
}

void MatrixInvertGaussian(StPtrTNoCheck<double>& a, int n, StPtrTNoCheck<double>& inv)
{
    if (n <= 0)
        return;
    auto A = [&a, n](long r, long c) -> double { return a[SInt32(r * n + c)]; };
    StPtrTNoCheck<double> identity(QRSolverBlockCount(n, n), true);
    StPtrTNoCheck<int> order(n);
    QRSolverNeedBlock(identity);
    QRSolverNeedBlock(order);
    auto B = [&identity, n](long r, long c) -> double& { return identity[SInt32(r * n + c)]; };
    auto I = [&inv, n](long r, long c) -> double& { return inv[SInt32(r * n + c)]; };
    // Only the diagonal is written, so the rest of the block has to be zero already.
    for (int i = 0; i < n; ++i)
        B(i, i) = 1.0;
    PartialPivotGaussian(a, n, order);
    // Repeats the row operations on the right-hand sides, in the order in which they were applied
    // to a. Both matrices are reached through order, as no row was physically moved.
    for (int k = 0; k < n - 1; ++k)
        for (int i = k + 1; i < n; ++i)
            for (int c = 0; c < n; ++c)
                B(order[i], c) -= A(order[i], k) * B(order[k], c);
    for (int c = 0; c < n; ++c) {
        // Back substitution, one column of the inverse at a time from the last row up. The rows of
        // inv are in natural order, so only a and the identity go through order.
        I(n - 1, c) = B(order[n - 1], c) / A(order[n - 1], n - 1);
        for (int i = n - 2; i >= 0; --i) {
            double s = B(order[i], c);
            for (int k = i + 1; k < n; ++k)
                s -= A(order[i], k) * I(k, c);
            I(i, c) = s / A(order[i], i);
        }
    }
}

QRSolver::QRSolver(int rows, int cols, double* matrix, long slots, double* weights, double* offsets,
                   const SString& matrixName)
    : mMatrix(QRSolverBlockCount(rows, cols, slots < 1 ? 1 : slots)),
      mQRAux(QRSolverBlockCount(cols, slots < 1 ? 1 : slots), true),
      mResidual(QRSolverBlockCount(rows, slots < 1 ? 1 : slots), true),
      mPivots(QRSolverBlockCount(cols, slots < 1 ? 1 : slots), true),
      mOffsetCorrection(QRSolverBlockCount(cols, 1), true),
      mRank(0),
      mLeadingDim(rows),
      mRows(rows),
      mCols(cols),
      mUseInverse(0),
      mSubtractOffset(0)
{
    if (slots < 1)
        slots = 1;
    QRSolverNeedBlock(mMatrix);
    QRSolverNeedBlock(mQRAux);
    QRSolverNeedBlock(mResidual);
    QRSolverNeedBlock(mPivots);
    QRSolverNeedBlock(mOffsetCorrection);
    const long size = long(rows) * cols;
    if (!QRSolverAllFinite(matrix, size))
        ThrowSingularCompMatrix(matrixName);
    // Fills the first slot only. Inverse mode overwrites it with P, and QR mode copies it to the
    // other slots once it is factored.
    if (size > 0)
        std::memcpy(mMatrix.Get(), matrix, size_t(size) * sizeof(double));

    if (weights) {
        mUseInverse = 1;
        // P = (A' W A)^-1 A' W, by rows. The caller's matrix is by columns,
        // which read by rows is A' (cols x rows) already.
        const SInt32 m = rows, n = cols;
        StPtrTNoCheck<double> at(matrix, QRSolverBlockCount(n, m));
        StPtrTNoCheck<double> a(QRSolverBlockCount(m, n));
        StPtrTNoCheck<double> atw(QRSolverBlockCount(n, m));
        StPtrTNoCheck<double> normal(QRSolverBlockCount(n, n));
        StPtrTNoCheck<double> normalInverse(QRSolverBlockCount(n, n));
        StPtrTNoCheck<double> w(QRSolverBlockCount(m, m), true);
        QRSolverNeedBlock(at);
        QRSolverNeedBlock(a);
        QRSolverNeedBlock(atw);
        QRSolverNeedBlock(normal);
        QRSolverNeedBlock(normalInverse);
        QRSolverNeedBlock(w);
        MatrixTranspose(at, a, n, m);
        for (SInt32 i = 0; i < m; ++i)
            w[i * m + i] = weights[i];
        MatrixMultiply(at, w, atw, n, m, m);
        MatrixMultiply(atw, a, normal, n, m, n);
        MatrixInvertGaussian(normal, n, normalInverse);
        MatrixMultiply(normalInverse, atw, mMatrix, n, n, m);
        // P A is the identity for a regular normal matrix. Elimination of a
        // singular one need not meet an exact zero, so its rounding-level
        // pivots would give a finite but meaningless P: check the product.
        if (!QRSolverAllFinite(mMatrix.Get(), size) || !QRSolverInverseHolds(mMatrix.Get(), a.Get(), m, n))
            ThrowSingularCompMatrix(matrixName);
        if (offsets) {
            // mSubtractOffset is still 0 here, so Solve returns plain P . offsets. Since P (y -
            // offsets) = P y - P offsets, one subtraction per result later replaces one per
            // measured value. Setting the flag before this call would subtract the correction from
            // itself.
            Solve(offsets, mOffsetCorrection.Get(), 0);
            if (!QRSolverAllFinite(mOffsetCorrection.Get(), cols))
                ThrowSingularCompMatrix(matrixName);
            mSubtractOffset = 1;
        }
        return;
    }

    // QR mode: offsets do not apply.
    double big = 0.0;
    for (long i = 0; i < size; ++i)
        big = std::max(big, std::fabs(matrix[i]));
    // For a matrix of zeros big is 0 and the tolerance infinite; dqrank then compares with
    // infinity times 0, a NaN, and reports rank 0.
    const double tolerance = (1.0 / big) * 2.220446049250313e-16;
    dqrank(mMatrix.Get(), mLeadingDim, rows, cols, tolerance, &mRank, mPivots.Get(), mQRAux.Get());
    // Each slot needs its own copy because dqrsl borrows the diagonal of the factors and
    // dqrlssUnpivot flips the signs of the pivots during a solve.
    for (long s = 1; s < slots; ++s) {
        std::memcpy(mMatrix.Get() + s * size, mMatrix.Get(), size_t(size) * sizeof(double));
        std::memcpy(mQRAux.Get() + s * cols, mQRAux.Get(), size_t(cols) * sizeof(double));
        std::memcpy(mResidual.Get() + s * rows, mResidual.Get(), size_t(rows) * sizeof(double));
        std::memcpy(mPivots.Get() + s * cols, mPivots.Get(), size_t(cols) * sizeof(int));
    }
}

void QRSolver::Solve(double* y, double* x, int slot)
{
    if (mUseInverse) {
        // The slot is not used here: P and the offset correction are only read, so calls may
        // overlap in time.
        MatrixVectorMultiply(mMatrix, y, x, mCols, mRows);
        if (mSubtractOffset)
            for (int i = 0; i < mCols; ++i)
                x[i] -= mOffsetCorrection[i];
        return;
    }
    const long size = long(mRows) * mCols;
    dqrlss(mMatrix.Get() + slot * size, mLeadingDim, mRows, mCols, mRank, y, x, mResidual.Get() + long(slot) * mRows,
           mPivots.Get() + long(slot) * mCols, mQRAux.Get() + long(slot) * mCols);
}

namespace {

// Two events' values of one row, worked on as one register.
typedef double QRSolverPair __attribute__((vector_size(2 * sizeof(double))));
constexpr int kQRSolverBlock = 8;

// q[from .. to) += t * f[i] on every lane, except lanes whose t is 0, left
// alone (daxpy returns at once for a zero factor).
inline void QRSolverAxpyBlock(QRSolverPair (*q)[4], const QRSolverPair* t, const double* f, int from, int to)
{
    // One zero factor among the eight sends the whole block to the lane-by-lane loop. A zero times
    // an infinite or NaN f[i] would otherwise spoil a lane that daxpy leaves alone.
    bool plain = true;
    for (int p = 0; p < 4; ++p)
        plain = plain && t[p][0] != 0.0 && t[p][1] != 0.0;
    if (plain) {
        const QRSolverPair t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
        for (int i = from; i < to; ++i) {
            const double fi = f[i];
            q[i][0] += t0 * fi;
            q[i][1] += t1 * fi;
            q[i][2] += t2 * fi;
            q[i][3] += t3 * fi;
        }
        return;
    }
    for (int p = 0; p < 4; ++p)
        for (int l = 0; l < 2; ++l)
            if (t[p][l] != 0.0)
                for (int i = from; i < to; ++i)
                    q[i][p][l] += t[p][l] * f[i];
}

}  // namespace

void QRSolver::SolveBlock(double* y, double* x, int stride, int count, int slot)
{
    const int m = mRows, n = mCols, k = mRank, lda = mLeadingDim;
    if (mUseInverse && count == kQRSolverBlock && m <= 256) {
        // MatrixVectorMultiply and the offsets, eight events side by side.
        QRSolverPair v[256][4];
        for (int j = 0; j < m; ++j)
            for (int b = 0; b < kQRSolverBlock; ++b)
                v[j][b / 2][b % 2] = y[long(b) * stride + j];
        const double* row = mMatrix.Get();
        for (int i = 0; i < n; ++i, row += m) {
            QRSolverPair s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
            for (int j = 0; j < m; ++j) {
                const double f = row[j];
                s0 += f * v[j][0];
                s1 += f * v[j][1];
                s2 += f * v[j][2];
                s3 += f * v[j][3];
            }
            if (mSubtractOffset) {
                const double o = mOffsetCorrection[i];
                s0 -= o;
                s1 -= o;
                s2 -= o;
                s3 -= o;
            }
            const QRSolverPair s[4] = {s0, s1, s2, s3};
            for (int b = 0; b < kQRSolverBlock; ++b)
                x[long(b) * stride + i] = s[b / 2][b % 2];
        }
        return;
    }
    // Everything the block code does not cover goes through Solve: inverse mode with another count
    // or too many rows, rank 0, and the single row that dqrsl treats separately. The limit of 256
    // is the size of the stack arrays.
    if (mUseInverse || count != kQRSolverBlock || k < 1 || m < 2 || m > 256) {
        for (int b = 0; b < count; ++b)
            Solve(y + long(b) * stride, x + long(b) * stride, slot);
        return;
    }
    // dqrsl's Q'y and back substitution with R, the operations of each event
    // in the same order, eight events side by side: their sums overlap
    // instead of waiting on each other. The factors are only read (the
    // diagonal's Householder value comes from qraux).
    const long size = long(m) * n;
    const double* a = mMatrix.Get() + slot * size;
    const double* qraux = mQRAux.Get() + long(slot) * n;
    QRSolverPair q[256][4];
    for (int i = 0; i < m; ++i)
        for (int b = 0; b < kQRSolverBlock; ++b)
            q[i][b / 2][b % 2] = y[long(b) * stride + i];
    const int ju = std::min(k, m - 1);
    for (int j = 0; j < ju; ++j) {
        const double h = qraux[j];
        if (h == 0.0)
            continue;
        const double* col = a + long(j) * lda;
        QRSolverPair d0 = {0.0, 0.0}, d1 = d0, d2 = d0, d3 = d0;
        // Row j is handled apart from the loop because col[j] holds R's diagonal; the vector's
        // leading part is h.
        d0 += h * q[j][0];
        d1 += h * q[j][1];
        d2 += h * q[j][2];
        d3 += h * q[j][3];
        for (int i = j + 1; i < m; ++i) {
            const double f = col[i];
            d0 += f * q[i][0];
            d1 += f * q[i][1];
            d2 += f * q[i][2];
            d3 += f * q[i][3];
        }
        const QRSolverPair t[4] = {-d0 / h, -d1 / h, -d2 / h, -d3 / h};
        // Row j of the update also uses h instead of col[j], with the same test for a zero factor
        // as daxpy. The rows below follow in the block call.
        for (int p = 0; p < 4; ++p)
            for (int l = 0; l < 2; ++l)
                if (t[p][l] != 0.0)
                    q[j][p][l] += t[p][l] * h;
        QRSolverAxpyBlock(q, t, col, j + 1, m);
    }
    for (int j = k - 1; j >= 0; --j) {
        const double* col = a + long(j) * lda;
        // Stops where dqrsl would, leaving the remaining rows as they stand.
        if (col[j] == 0.0)
            break;
        QRSolverPair t[4];
        for (int p = 0; p < 4; ++p) {
            // Solves row j for all eight events, then takes its multiple of column j from the rows
            // above. For j = 0 that range is empty.
            q[j][p] /= col[j];
            t[p] = -q[j][p];
        }
        QRSolverAxpyBlock(q, t, col, 0, j);
    }
    int* jpvt = mPivots.Get() + long(slot) * n;
    for (int b = 0; b < kQRSolverBlock; ++b) {
        double* xb = x + long(b) * stride;
        for (int j = 0; j < k; ++j)
            xb[j] = q[j][b / 2][b % 2];
        for (int j = k; j < n; ++j)
            xb[j] = 0.0;
        // The pivots are shared by the eight events, which works because each call leaves jpvt as
        // it found it. It still writes to them meanwhile, so this path needs a slot of its own
        // too.
        dqrlssUnpivot(xb, jpvt, n);
    }
}
