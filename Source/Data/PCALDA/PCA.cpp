/*
 * Computes principal components by diagonalising a covariance matrix in place. The constructor
 * runs the whole chain: covcol centres the caller's data and fills fMatrix, tred2 replaces that
 * matrix by the transformation to tridiagonal form, and tqli turns it into eigenvectors while the
 * diagonal becomes the eigenvalues. The steps share fMatrix, fEigenvalues and fOffDiagonal, so
 * their order is fixed. Sorting is a separate call, and projections use whatever column order is
 * current.
 */
#include "Source/Data/PCALDA/PCA.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/PCALDA/PCACovariance.h"

#include <cmath>
#include <vector>

PCA::PCA(T2DSArray<double>& data, int n, int d)
    : fMatrix(d), fData(&data), fRows(n), fColumns(d)
{
    fMatrix.SetSize(d, d);
    Precompute();
}

void PCA::Precompute()
{
    // The tables are not put on the clipboard here: only copy commands
    // change the clipboard.
    covcol(*fData, fRows, fColumns, fMatrix);
    // tred2 and tqli write elements 0 to fColumns - 1 through raw pointers and never resize the
    // arrays, so both must have that length by now.
    if (fColumns > 0) {
        (void)fEigenvalues[fColumns - 1];
        (void)fOffDiagonal[fColumns - 1];
    }
    tred2(fMatrix, fColumns, fEigenvalues, fOffDiagonal);
    tqli(fEigenvalues, fOffDiagonal, fColumns, fMatrix);
}

void PCA::covcol(T2DSArray<double>& data, int n, int d, T2DSArray<double>& matrix)
{
    // Each mean and each sum runs over the rows in order, as the
    // column-by-column loops add them: the same values to the last bit,
    // whatever the vectors the products are made in.
    double* x = data.GetData();
    const size_t columns = static_cast<size_t>(d);
    std::vector<double> mean(columns, 0.0);
    PCAColumnSums(x, n, d, mean.data());
    for (size_t j = 0; j < columns; ++j)
        mean[j] /= n;
    std::vector<double> sums(columns * columns, 0.0);
    PCACentreAndSumProducts(x, n, d, mean.data(), sums.data());
    for (int j1 = 0; j1 < d; ++j1)
        for (int j2 = j1; j2 < d; ++j2) {
            // n must be at least 2, as n - 1 is the divisor. Only the upper triangle of sums is
            // filled, while tred2 reads the lower triangle of the matrix, hence the mirrored
            // store.
            const double c = sums[static_cast<size_t>(j1) * columns + static_cast<size_t>(j2)] / (n - 1);
            matrix.At(j1, j2) = c;
            matrix.At(j2, j1) = c;
        }
}

void PCA::tred2(T2DSArray<double>& a, int d, TSArray<double>& D, TSArray<double>& E)
{
    if (d <= 0)
        return;
    double* Dp = D.GetData();
    double* Ep = E.GetData();
    // Works from the last row up. Each pass reflects row i so that only its element next to the
    // diagonal remains, and keeps the reflection vector in row i for the second half of the
    // routine.
    for (int i = d - 1; i >= 1; --i) {
        const int l = i - 1;
        double h = 0.0;
        if (l > 0) {
            double scale = 0.0;
            for (int k = 0; k <= l; ++k)
                scale += std::fabs(a.At(i, k));
            // The row is already zero left of the diagonal, so no reflection is needed; h stays 0
            // and tells the second half to skip it.
            if (scale == 0.0) {
                Ep[i] = a.At(i, l);
            } else {
                for (int k = 0; k <= l; ++k) {
                    a.At(i, k) /= scale;
                    h += a.At(i, k) * a.At(i, k);
                }
                double f = a.At(i, l);
                // g takes the sign opposite to f so that f - g cannot cancel. For a row (3, 4),
                // scale is 7, h is 25/49, f is 4/7 and g is -5/7, so Ep[i] becomes -5.
                double g = f > 0 ? -std::sqrt(h) : std::sqrt(h);
                Ep[i] = scale * g;
                h -= f * g;
                a.At(i, l) = f - g;
                f = 0.0;
                for (int j = 0; j <= l; ++j) {
                    a.At(j, i) = a.At(i, j) / h;
                    g = 0.0;
                    for (int k = 0; k <= j; ++k)
                        g += a.At(j, k) * a.At(i, k);
                    for (int k = j + 1; k <= l; ++k)
                        g += a.At(k, j) * a.At(i, k);
                    // Elements 0 to l of Ep are only scratch space here; their final values come
                    // in later passes, when i reaches them.
                    Ep[j] = g / h;
                    f += Ep[j] * a.At(i, j);
                }
                const double hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    f = a.At(i, j);
                    g = Ep[j] - hh * f;
                    // Stored before the inner loop, which needs the corrected Ep[k] for every k up
                    // to and including j.
                    Ep[j] = g;
                    for (int k = 0; k <= j; ++k)
                        a.At(j, k) -= (f * Ep[k] + g * a.At(i, k));
                }
            }
        } else {
            Ep[i] = a.At(i, l);
        }
        Dp[i] = h;
    }
    Dp[0] = 0.0;
    Ep[0] = 0.0;
    // Builds the transformation from the stored reflections, smallest block first. Row i holds the
    // vector and column i the vector divided by h, so both are used before being reset to identity
    // form for the next pass.
    for (int i = 0; i < d; ++i) {
        const int l = i - 1;
        if (Dp[i] != 0.0) {
            for (int j = 0; j <= l; ++j) {
                double g = 0.0;
                for (int k = 0; k <= l; ++k)
                    g += a.At(i, k) * a.At(k, j);
                for (int k = 0; k <= l; ++k)
                    a.At(k, j) -= g * a.At(k, i);
            }
        }
        Dp[i] = a.At(i, i);
        a.At(i, i) = 1.0;
        for (int j = 0; j <= l; ++j)
            a.At(j, i) = a.At(i, j) = 0.0;
    }
}

void PCA::tqli(TSArray<double>& D, TSArray<double>& E, int d, T2DSArray<double>& z)
{
    if (d <= 0)
        return;
    double* Dp = D.GetData();
    double* Ep = E.GetData();
    // tred2 leaves in Ep[i] the element between i - 1 and i; the sweeps below expect the one
    // between i and i + 1.
    for (int i = 1; i < d; ++i)
        Ep[i - 1] = Ep[i];
    Ep[d - 1] = 0.0;
    for (int l = 0; l < d; ++l) {
        int iter = 0;
        int m;
        do {
            for (m = l; m < d - 1; ++m) {
                const double dd = std::fabs(Dp[m]) + std::fabs(Dp[m + 1]);
                // True when Ep[m] is too small to change the sum in double arithmetic, so the
                // matrix can be split there.
                if (std::fabs(Ep[m]) + dd == dd)
                    break;
            }
            if (m == l)
                break;
            if (++iter > 30)
                ThrowException(kPCANoConvergence, "The principal components could not be computed.");
            double g = (Dp[l + 1] - Dp[l]) / (2.0 * Ep[l]);
            double r = std::sqrt(g * g + 1.0);
            // The shift comes from the 2 x 2 block at l. With diagonal (2, 2) and off-diagonal 1,
            // g is 0 and then 1, and a single sweep leaves the eigenvalues 1 and 3.
            g = Dp[m] - Dp[l] + Ep[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
            double s = 1.0;
            double c = 1.0;
            double p = 0.0;
            for (int i = m - 1; i >= l; --i) {
                double f = s * Ep[i];
                const double b = c * Ep[i];
                // The larger of f and g is the divisor, so squaring the ratio cannot overflow.
                if (std::fabs(f) >= std::fabs(g)) {
                    c = g / f;
                    r = std::sqrt(c * c + 1.0);
                    Ep[i + 1] = f * r;
                    s = 1.0 / r;
                    c *= s;
                } else {
                    s = f / g;
                    r = std::sqrt(s * s + 1.0);
                    Ep[i + 1] = g * r;
                    c = 1.0 / r;
                    s *= c;
                }
                g = Dp[i + 1] - p;
                r = (Dp[i] - g) * s + 2.0 * c * b;
                p = s * r;
                Dp[i + 1] = g + p;
                g = c * r - b;
                // The same rotation is applied to columns i and i + 1 of z, which keeps each
                // column paired with its diagonal element.
                for (int k = 0; k < d; ++k) {
                    f = z.At(k, i + 1);
                    z.At(k, i + 1) = s * z.At(k, i) + c * f;
                    z.At(k, i) = c * z.At(k, i) - s * f;
                }
            }
            Dp[l] -= p;
            Ep[l] = g;
            Ep[m] = 0.0;
        } while (m != l);
    }
}

// Not called by the constructor: before this call the columns stand in the order tqli left them,
// so call it before projecting when output 0 must be the largest component.
void PCA::SortEigenvectors()
{
    const int d = fColumns;
    double* ev = fEigenvalues.GetData();
    for (int i = 0; i < d - 1; ++i)
        for (int j = i + 1; j < d; ++j)
            if (ev[j] > ev[i]) {
                std::swap(ev[i], ev[j]);
                for (int k = 0; k < d; ++k)
                    std::swap(fMatrix.At(k, i), fMatrix.At(k, j));
            }
}

// v needs d values and is used as given, with no mean subtracted. When count exceeds d, the rest
// of out is left untouched.
void PCA::ProjectVector_D2F(const double* v, long count, float* out) const
{
    const int d = fColumns;
    for (long i = 0; i < count && i < d; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < d; ++j)
            sum = static_cast<float>(static_cast<double>(sum) + fMatrix.At(j, static_cast<SInt32>(i)) * v[j]);
        out[i] = sum;
    }
}
