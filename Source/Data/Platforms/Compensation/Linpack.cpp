/*
 * Factors a matrix as Q times R by Householder reflections with column pivoting, judges its
 * numerical rank and solves least-squares problems from the stored factors. dqrank has dqrdc
 * factor the matrix in place and counts the usable diagonal entries of R. dqrlss then takes that
 * rank with the factors, qraux and jpvt, solves one right-hand side through dqrsl and finishes in
 * dqrlssUnpivot. dqrank must therefore run first and its arrays must reach dqrlss unaltered.
 * Solving writes into the factors and pivots for a while, so two threads cannot share one set.
 */
#include "Source/Data/Platforms/Compensation/Linpack.h"

#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "Platform/Toolbox/MacException.h"

#include <algorithm>
#include <cmath>

// The loops keep the reference unrolling and the one-based loop variables of
// the classic routines; indices are shifted by one where arrays are touched.

void daxpy(int n, double da, double* dx, int incx, double* dy, int incy)
{
    // A zero factor leaves dy untouched even where dx holds an infinity or NaN, which 0 * dx would
    // turn into NaN.
    if (n <= 0 || da == 0.0)
        return;
    if (incx == 1 && incy == 1) {
        // The n % 4 leading elements go singly so that the rest is a multiple of four: n = 10
        // gives m = 2, then blocks at 2 and 6.
        const int m = n % 4;
        for (int i = 0; i < m; ++i)
            dy[i] += da * dx[i];
        if (n < 4)
            return;
        for (int i = m; i < n; i += 4) {
            dy[i] += da * dx[i];
            dy[i + 1] += da * dx[i + 1];
            dy[i + 2] += da * dx[i + 2];
            dy[i + 3] += da * dx[i + 3];
        }
        return;
    }
    // A negative step starts at the far end so that no index drops below zero: n = 3 with incx =
    // -2 visits 4, 2 and 0.
    int ix = incx < 0 ? (-n + 1) * incx : 0;
    int iy = incy < 0 ? (-n + 1) * incy : 0;
    for (int i = 0; i < n; ++i) {
        dy[iy] += da * dx[ix];
        ix += incx;
        iy += incy;
    }
}

double ddot(int n, double* dx, int incx, double* dy, int incy)
{
    double dtemp = 0.0;
    if (n <= 0)
        return 0.0;
    if (incx == 1 && incy == 1) {
        const int m = n % 5;
        for (int i = 0; i < m; ++i)
            dtemp += dx[i] * dy[i];
        if (n < 5)
            return dtemp;
        // Spelled dtemp = dtemp + ... rather than +=, so the products are added one by one from
        // left to right, with the rounding of a plain loop.
        for (int i = m; i < n; i += 5)
            dtemp = dtemp + dx[i] * dy[i] + dx[i + 1] * dy[i + 1] + dx[i + 2] * dy[i + 2] +
                    dx[i + 3] * dy[i + 3] + dx[i + 4] * dy[i + 4];
        return dtemp;
    }
    int ix = incx < 0 ? (-n + 1) * incx : 0;
    int iy = incy < 0 ? (-n + 1) * incy : 0;
    for (int i = 0; i < n; ++i) {
        dtemp += dx[ix] * dy[iy];
        ix += incx;
        iy += incy;
    }
    return dtemp;
}

double dnrm2(int n, double* x, int incx)
{
    if (n < 1 || incx < 1)
        return 0.0;
    if (n == 1)
        return std::fabs(x[0]);
    // scale * scale * ssq is the sum of squares so far. For 3 and 4: scale 3, ssq 1; then r =
    // 0.75, ssq = 1.5625, scale 4; the result is 4 * 1.25 = 5.
    double scale = 0.0, ssq = 1.0;
    for (long ix = 0; ix <= long(n - 1) * incx; ix += incx) {
        // Zeros must be skipped: while scale is still 0, a zero entry would reach the else branch
        // and divide 0 by 0.
        if (x[ix] != 0.0) {
            const double absxi = std::fabs(x[ix]);
            if (scale < absxi) {
                const double r = scale / absxi;
                ssq = 1.0 + ssq * (r * r);
                scale = absxi;
            } else {
                const double r = absxi / scale;
                ssq += r * r;
            }
        }
    }
    return scale * std::sqrt(ssq);
}

void dswap(int n, double* dx, int incx, double* dy, int incy)
{
    if (n <= 0)
        return;
    if (incx == 1 && incy == 1) {
        const int m = n % 3;
        for (int i = 0; i < m; ++i)
            std::swap(dx[i], dy[i]);
        if (n < 3)
            return;
        for (int i = m; i < n; i += 3) {
            std::swap(dx[i], dy[i]);
            std::swap(dx[i + 1], dy[i + 1]);
            std::swap(dx[i + 2], dy[i + 2]);
        }
        return;
    }
    int ix = incx < 0 ? (-n + 1) * incx : 0;
    int iy = incy < 0 ? (-n + 1) * incy : 0;
    for (int i = 0; i < n; ++i) {
        std::swap(dx[ix], dy[iy]);
        ix += incx;
        iy += incy;
    }
}

void dscal(int n, double da, double* dx, int incx)
{
    if (n <= 0 || incx <= 0)
        return;
    if (incx == 1) {
        const int m = n % 5;
        for (int i = 0; i < m; ++i)
            dx[i] = da * dx[i];
        if (n < 5)
            return;
        for (int i = m; i < n; i += 5) {
            dx[i] = da * dx[i];
            dx[i + 1] = da * dx[i + 1];
            dx[i + 2] = da * dx[i + 2];
            dx[i + 3] = da * dx[i + 3];
            dx[i + 4] = da * dx[i + 4];
        }
        return;
    }
    // i is the array index, not an element count, and is a long because n * incx may exceed an
    // int.
    for (long i = 0; i < long(n) * incx; i += incx)
        dx[i] = da * dx[i];
}

static void dcopyLinpack(int n, const double* dx, double* dy)
{
    for (int i = 0; i < n; ++i)
        dy[i] = dx[i];
}

void dqrdc(double* x, int ldx, int n, int p, double* qraux, int* jpvt, double* work, int job)
{
    // One-based views, as the loops below count.
    auto X = [x, ldx](int i, int j) -> double& { return x[(i - 1) + long(j - 1) * ldx]; };
    auto QR = [qraux](int j) -> double& { return qraux[j - 1]; };
    auto W = [work](int j) -> double& { return work[j - 1]; };
    auto JP = [jpvt](int j) -> int& { return jpvt[j - 1]; };

    // pl..pu bounds the free columns. With job 0 the range stays empty, which turns off both the
    // column choice and the norm updates below.
    int pl = 1, pu = 0;
    if (job != 0) {
        // Initial columns to the front, final columns to the back.
        for (int j = 1; j <= p; ++j) {
            const bool swapj = JP(j) > 0;
            const bool negj = JP(j) < 0;
            // The sign now carries the "final" mark to the second pass, while the magnitude is
            // already the original column number.
            JP(j) = negj ? -j : j;
            if (swapj) {
                if (j != pl)
                    dswap(n, &X(1, pl), 1, &X(1, j), 1);
                JP(j) = JP(pl);
                JP(pl) = j;
                ++pl;
            }
        }
        pu = p;
        // Going from right to left means that a column swapped in from pu has already been
        // examined, so no final column is missed.
        for (int jj = 1; jj <= p; ++jj) {
            const int j = p - jj + 1;
            if (JP(j) < 0) {
                JP(j) = -JP(j);
                if (j != pu) {
                    dswap(n, &X(1, pu), 1, &X(1, j), 1);
                    std::swap(JP(pu), JP(j));
                }
                --pu;
            }
        }
    }
    // Norms of the free columns.
    for (int j = pl; j <= pu; ++j) {
        // During the factorization QR(j) is the running norm of what is left of free column j, and
        // W(j) is the norm when it was last computed in full. qraux gets its lasting values column
        // by column further down.
        QR(j) = dnrm2(n, &X(1, j), 1);
        W(j) = QR(j);
    }
    const int lup = std::min(n, p);
    for (int l = 1; l <= lup; ++l) {
        if (!(l < pl || l >= pu)) {
            // Bring the free column of largest reduced norm into place.
            double maxnrm = 0.0;
            int maxj = l;
            for (int j = l; j <= pu; ++j) {
                if (QR(j) > maxnrm) {
                    maxnrm = QR(j);
                    maxj = j;
                }
            }
            if (maxj != l) {
                dswap(n, &X(1, l), 1, &X(1, maxj), 1);
                // A one-way copy is enough: the norms of the chosen column are not needed again,
                // since QR(l) is overwritten next.
                QR(maxj) = QR(l);
                W(maxj) = W(l);
                std::swap(JP(maxj), JP(l));
            }
        }
        // Zero means "no transformation for this column". It stays for the last row and for a
        // column already zero from row l down, and dqrsl skips such columns.
        QR(l) = 0.0;
        if (l == n)
            continue;
        // Householder transformation for column l.
        double nrmxl = dnrm2(n - l + 1, &X(l, l), 1);
        if (nrmxl == 0.0)
            continue;
        // With the sign of the diagonal, the scaled diagonal is not negative, so adding 1 cannot
        // cancel digits. Column (3, 4) gives nrmxl = 5, scaled (0.6, 0.8), vector (1.6, 0.8) and
        // the R entry -5.
        if (X(l, l) != 0.0)
            nrmxl = std::copysign(std::fabs(nrmxl), X(l, l));
        dscal(n - l + 1, 1.0 / nrmxl, &X(l, l), 1);
        X(l, l) = 1.0 + X(l, l);
        // Apply it to the remaining columns, updating the norms.
        for (int j = l + 1; j <= p; ++j) {
            // The vector's squared length is twice its leading part, so dividing by that part
            // alone gives the reflection. For (3, 4) itself, t = -8 / 1.6 = -5 and the result is
            // (-5, 0).
            const double t = -ddot(n - l + 1, &X(l, l), 1, &X(l, j), 1) / X(l, l);
            daxpy(n - l + 1, t, &X(l, l), 1, &X(l, j), 1);
            if (j < pl || j > pu)
                continue;
            if (QR(j) == 0.0)
                continue;
            const double ratio = std::fabs(X(l, j)) / QR(j);
            // Takes row l out of the norm without another pass over the column: norm 5 and entry 3
            // give ratio 0.6, kept 0.64 and a new norm of 4. The max stops rounding from sending a
            // negative value to sqrt.
            double tt = std::max(1.0 - ratio * ratio, 0.0);
            const double kept = tt;
            const double growth = QR(j) / W(j);
            // Compared with exactly 1.0 on purpose: once kept, scaled by the shrinkage since the
            // last full norm, is too small to change 1.0, the running norm is no longer accurate.
            tt = 1.0 + 0.05 * tt * (growth * growth);
            if (tt != 1.0) {
                QR(j) = QR(j) * std::sqrt(kept);
            } else {
                // The downdated norm lost its digits: compute it afresh.
                QR(j) = dnrm2(n - l, &X(l + 1, j), 1);
                W(j) = QR(j);
            }
        }
        // Keep the transformation.
        QR(l) = X(l, l);
        X(l, l) = -nrmxl;
    }
}

int dqrsl(double* x, int ldx, int n, int k, double* qraux, double* y, double* qy, double* qty, double* b,
          double* rsd, double* xb, int job)
{
    auto X = [x, ldx](int i, int j) -> double& { return x[(i - 1) + long(j - 1) * ldx]; };
    int info = 0;
    const bool cqy = job / 10000 != 0;
    // Tests all four lower digits because b, rsd and xb are built from Q'y. Asking for any of them
    // therefore needs a qty array too: job 100 sets cqty and cb.
    const bool cqty = job % 10000 != 0;
    const bool cb = (job % 1000) / 100 != 0;
    const bool cr = (job % 100) / 10 != 0;
    const bool cxb = job % 10 != 0;
    // The last row has nothing beneath it to eliminate, so there are at most n - 1 reflections.
    const int ju = std::min(k, n - 1);

    if (ju == 0) {
        // One row.
        if (cqy)
            qy[0] = y[0];
        if (cqty)
            qty[0] = y[0];
        if (cxb)
            xb[0] = y[0];
        if (cb) {
            if (X(1, 1) != 0.0)
                b[0] = y[0] / X(1, 1);
            else
                info = 1;
        }
        if (cr)
            rsd[0] = 0.0;
        return info;
    }
    if (cqy)
        dcopyLinpack(n, y, qy);
    if (cqty)
        dcopyLinpack(n, y, qty);
    if (cqy) {
        // Q is the product of the reflections in column order, so Q y applies the last one first,
        // while Q'y below applies the first one first.
        for (int jj = 1; jj <= ju; ++jj) {
            const int j = ju - jj + 1;
            if (qraux[j - 1] == 0.0)
                continue;
            // The diagonal holds R, so the vector's leading part is put there for ddot and daxpy
            // to see the whole vector, then R's entry is put back.
            const double temp = X(j, j);
            X(j, j) = qraux[j - 1];
            const double t = -ddot(n - j + 1, &X(j, j), 1, &qy[j - 1], 1) / X(j, j);
            daxpy(n - j + 1, t, &X(j, j), 1, &qy[j - 1], 1);
            X(j, j) = temp;
        }
    }
    if (cqty) {
        for (int j = 1; j <= ju; ++j) {
            if (qraux[j - 1] == 0.0)
                continue;
            const double temp = X(j, j);
            X(j, j) = qraux[j - 1];
            const double t = -ddot(n - j + 1, &X(j, j), 1, &qty[j - 1], 1) / X(j, j);
            daxpy(n - j + 1, t, &X(j, j), 1, &qty[j - 1], 1);
            X(j, j) = temp;
        }
    }
    if (cb)
        dcopyLinpack(k, qty, b);
    const int kp1 = k + 1;
    if (cxb)
        dcopyLinpack(k, qty, xb);
    // The part of Q'y beyond k is what the columns cannot fit. With zeros in front it becomes the
    // residual under Q, and the first k values followed by zeros become X b.
    if (cr && k < n)
        dcopyLinpack(n - k, &qty[kp1 - 1], &rsd[kp1 - 1]);
    if (cxb && kp1 <= n)
        for (int i = kp1; i <= n; ++i)
            xb[i - 1] = 0.0;
    if (cr)
        for (int i = 1; i <= k; ++i)
            rsd[i - 1] = 0.0;
    if (cb) {
        // Back substitution with R.
        for (int jj = 1; jj <= k; ++jj) {
            const int j = k - jj + 1;
            // On a zero diagonal the entries of b from j upwards in the matrix stay unsolved, and
            // the caller learns of it only through info.
            if (X(j, j) == 0.0) {
                info = j;
                break;
            }
            b[j - 1] /= X(j, j);
            if (j != 1)
                daxpy(j - 1, -b[j - 1], &X(1, j), 1, b, 1);
        }
    }
    if (cr || cxb) {
        for (int jj = 1; jj <= ju; ++jj) {
            const int j = ju - jj + 1;
            if (qraux[j - 1] == 0.0)
                continue;
            const double temp = X(j, j);
            X(j, j) = qraux[j - 1];
            if (cr) {
                const double t = -ddot(n - j + 1, &X(j, j), 1, &rsd[j - 1], 1) / X(j, j);
                daxpy(n - j + 1, t, &X(j, j), 1, &rsd[j - 1], 1);
            }
            if (cxb) {
                const double t = -ddot(n - j + 1, &X(j, j), 1, &xb[j - 1], 1) / X(j, j);
                daxpy(n - j + 1, t, &X(j, j), 1, &xb[j - 1], 1);
            }
            X(j, j) = temp;
        }
    }
    return info;
}

void dqrank(double* a, int lda, int m, int n, double tol, int* kr, int* jpvt, double* qraux)
{
    // Zero marks every column as free, so dqrdc may pivot any of them.
    for (int i = 0; i < n; ++i)
        jpvt[i] = 0;
    StPtrTNoCheck<double> work(n);
    if (n > 0 && !work.Get())
        ThrowException(memFullErr);
    dqrdc(a, lda, m, n, qraux, jpvt, work.Get(), 1);
    *kr = 0;
    const int k = std::min(m, n);
    for (int j = 0; j < k; ++j) {
        // Written as "not above" so that R(0, 0) = 0 gives rank 0 even when
        // tol is infinite (a matrix of zeros).
        if (!(std::fabs(a[j + long(j) * lda]) > tol * std::fabs(a[0])))
            return;
        *kr = j + 1;
    }
}

void dqrlss(double* a, int lda, int m, int n, int kr, double* b, double* x, double* rsd, int* jpvt,
            double* qraux)
{
    // Q'b and the solution only: the residual would cost as much again and
    // nobody reads it (rsd is work).
    if (kr > 0)
        (void)dqrsl(a, lda, m, kr, qraux, b, rsd, rsd, x, rsd, rsd, 100);
    for (int j = kr; j < n; ++j)
        x[j] = 0.0;
    dqrlssUnpivot(x, jpvt, n);
}

void dqrlssUnpivot(double* x, int* jpvt, int n)
{
    for (int j = 0; j < n; ++j)
        jpvt[j] = -jpvt[j];
    // Back to the original column order, cycle by cycle; the signs mark the
    // positions not yet placed.
    for (int j = 1; j <= n; ++j) {
        if (jpvt[j - 1] < 0) {
            // Position j serves as the holding place until its own value arrives. With jpvt = 3,
            // 1, 2 and x = a, b, c, the swaps give c, b, a and then b, c, a, so a ends in column
            // 3.
            int k = -jpvt[j - 1];
            jpvt[j - 1] = k;
            while (k != j) {
                std::swap(x[j - 1], x[k - 1]);
                jpvt[k - 1] = std::abs(jpvt[k - 1]);
                k = jpvt[k - 1];
            }
        }
    }
}
