/*
 * Fits a nonlinear model to weighted points by Levenberg-Marquardt least squares, one step per
 * call of MRQMin. A caller starts with a negative alamda, repeats while the fit improves, and
 * makes a last call with zero. Each step has MRQCof build the curvature matrix and gradient, then
 * LUDecomp and LUBkSub solve for the change in the coefficients. MRQFitState keeps the best
 * chi-square, gradient and trial coefficients between calls, so the same state, alpha and lista
 * must be passed throughout. Matrices are flat arrays stored by row, with the row length given
 * separately. CERFC stands apart and computes the complementary error function.
 */
#include "Source/Analysis/Platforms/DNACellCycle/NonLinearFitting.h"

#include "SClass/Utilities/UFailedCheck.h"

#include <cmath>
#include <vector>

namespace {

// Completes lista with the held coefficients in ascending order. False when
// a coefficient is named twice among the fitted ones, or when the fitted
// ones name something outside 0 .. ma-1 (the list would not close at ma).
bool CompleteFitList(SInt32* lista, SInt32 ma, SInt32 mfit)
{
    // New entries go behind the fitted ones. With ma 5 and fitted 1 and 3, the list becomes 1, 3,
    // 0, 2, 4 and k ends at 5.
    SInt32 k = mfit;
    for (SInt32 j = 0; j < ma; ++j) {
        SInt32 occurrences = 0;
        for (SInt32 i = 0; i < mfit; ++i)
            if (lista[i] == j)
                ++occurrences;
        if (occurrences > 1)
            return false;
        if (occurrences == 0) {
            // Keeps the write inside lista: with ma 3 and fitted 7 and 1, coefficient 0 takes the
            // last slot and 2 finds none left.
            if (k >= ma)
                return false;
            lista[k++] = j;
        }
    }
    return k == ma;
}

} // namespace

unsigned char MRQMin(MRQFitState& state, float* x, float* y, float* sig, SInt32 ndata, float* a,
                     SInt32 ma, SInt32* lista, SInt32 mfit, float* covar, float* alpha, SInt32 nca,
                     float& chisq, MRQModelFunc funcs, float& alamda)
{
    AssertMsg_(mfit < kMRQMaxCoefficients, "mFit < MMax");
    AssertMsg_(nca >= mfit, "nCA >= mFit");
    // The trial copy and the derivative buffer hold kMRQMaxCoefficients.
    AssertMsg_(ma <= kMRQMaxCoefficients, "mA <= MMax");
    if (mfit > ndata)
        return kMRQTooFewPoints;

    // A negative alamda marks the first call, which completes the list and sets up alpha, beta and
    // the chi-square that later steps are compared with.
    if (alamda < 0.0f) {
        if (!CompleteFitList(lista, ma, mfit))
            return kMRQBadList;
        alamda = 0.001f;
        const unsigned char code =
            MRQCof(state, x, y, sig, ndata, a, ma, lista, mfit, alpha, state.beta, nca, chisq, funcs);
        if (code != kMRQOk)
            return code;
        state.ochiSq = chisq;
        // All ma coefficients are copied, since later steps overwrite only the fitted ones and the
        // model reads the held ones from aTry too.
        for (SInt32 j = 0; j < ma; ++j)
            state.aTry[j] = a[j];
    }

    // The system is solved in covar because the decomposition destroys its input; alpha must
    // survive for another try with a different alamda. Raising the diagonal by the factor 1 +
    // alamda shortens the step.
    for (SInt32 j = 0; j < mfit; ++j) {
        for (SInt32 k = 0; k < mfit; ++k)
            covar[j * nca + k] = alpha[j * nca + k];
        covar[j * nca + j] = alpha[j * nca + j] * (1.0f + alamda);
        state.dA[j] = state.beta[j];
    }

    SInt16 indx[kMRQMaxCoefficients];
    float d = 1.0f;
    const unsigned char luCode =
        LUDecomp(covar, static_cast<SInt16>(mfit), static_cast<SInt16>(nca), indx, d);
    if (luCode != kMRQOk)
        return luCode;
    LUBkSub(covar, static_cast<SInt16>(mfit), static_cast<SInt16>(nca), indx, state.dA);

    // The last call makes no trial step: the coefficients stay as they are and covar is rearranged
    // into coefficient order.
    if (alamda == 0.0f) {
        CovSrt(covar, nca, ma, lista, mfit);
        return kMRQOk;
    }

    // dA is indexed by position in the fit list and the coefficients by their own number; lista
    // maps one to the other.
    for (SInt32 j = 0; j < mfit; ++j)
        state.aTry[lista[j]] = a[lista[j]] + state.dA[j];
    // The trial's curvature and gradient overwrite covar and dA, ready to be copied if the step is
    // accepted.
    const unsigned char code =
        MRQCof(state, x, y, sig, ndata, state.aTry, ma, lista, mfit, covar, state.dA, nca, chisq, funcs);
    if (code != kMRQOk)
        return code;

    // Only a strictly smaller chi-square is accepted, so a NaN is rejected as well. Success lowers
    // alamda for a bolder next step; a rejection raises it and leaves the coefficients, alpha and
    // beta alone.
    if (chisq < state.ochiSq) {
        alamda /= kMRQLambdaDelta;
        state.ochiSq = chisq;
        for (SInt32 j = 0; j < mfit; ++j) {
            for (SInt32 k = 0; k < mfit; ++k)
                alpha[j * nca + k] = covar[j * nca + k];
            state.beta[j] = state.dA[j];
            a[lista[j]] = state.aTry[lista[j]];
        }
    } else {
        alamda *= kMRQLambdaDelta;
        // Gives the caller the best value so far, not that of the rejected trial.
        chisq = state.ochiSq;
    }
    return kMRQOk;
}

unsigned char MRQCof(MRQFitState& state, float* x, float* y, float* sig, SInt32 ndata, float* a,
                     SInt32 ma, SInt32* lista, SInt32 mfit, float* alpha, float* beta, SInt32 nalp,
                     float& chisq, MRQModelFunc funcs)
{
    AssertMsg_(mfit < kMRQMaxCoefficients, "mFit < MMax");
    // The matrix is symmetric, so only the lower triangle is cleared and summed; the loop at the
    // end mirrors it.
    for (SInt32 j = 0; j < mfit; ++j) {
        for (SInt32 k = 0; k <= j; ++k)
            alpha[j * nalp + k] = 0.0f;
        beta[j] = 0.0f;
    }
    chisq = 0.0f;

    float* dYdA = state.dYdA;
    for (SInt32 i = 0; i < ndata; ++i) {
        float ymod = 0.0f;
        // A failure of the model stops at once, with alpha, beta and chisq only partly summed.
        if (!funcs(x[i], a, ymod, dYdA, ma))
            return kMRQModelFailed;
        // Each point is weighted by the inverse square of its sig, which therefore must not be
        // zero: a sig of 2 gives a weight of 0.25.
        const float sig2i = 1.0f / (sig[i] * sig[i]);
        const float dy = y[i] - ymod;
        for (SInt32 j = 0; j < mfit; ++j) {
            const float wt = dYdA[lista[j]] * sig2i;
            for (SInt32 k = 0; k <= j; ++k)
                alpha[j * nalp + k] += wt * dYdA[lista[k]];
            beta[j] += dy * wt;
        }
        chisq += dy * dy * sig2i;
    }

    for (SInt32 j = 1; j < mfit; ++j)
        for (SInt32 k = 0; k < j; ++k)
            alpha[k * nalp + j] = alpha[j * nalp + k];
    return kMRQOk;
}

// Factors a in place into lower and upper triangles with row pivoting. LUBkSub needs the row swaps
// left in indx, and d flips sign with each swap.
unsigned char LUDecomp(float* a, SInt16 n, SInt16 np, SInt16* indx, float& d)
{
    constexpr SInt32 kInlineRows = 32;
    float inlineScale[kInlineRows];
    std::vector<float> heapScale;
    float* vv = inlineScale;
    if (n > kInlineRows) {
        heapScale.resize(static_cast<size_t>(n));
        vv = heapScale.data();
    }

    d = 1.0f;
    for (SInt32 i = 0; i < n; ++i) {
        float big = 0.0f;
        for (SInt32 j = 0; j < n; ++j) {
            const float temp = std::fabs(a[i * np + j]);
            if (temp > big)
                big = temp;
        }
        // A row of zeros has no scale and makes the matrix singular. A row of NaNs ends here too,
        // as its comparisons are all false.
        if (big == 0.0f)
            return kMRQSingular;
        vv[i] = 1.0f / big;
    }

    for (SInt32 j = 0; j < n; ++j) {
        for (SInt32 i = 0; i < j; ++i) {
            float sum = a[i * np + j];
            for (SInt32 k = 0; k < i; ++k)
                sum -= a[i * np + k] * a[k * np + j];
            a[i * np + j] = sum;
        }
        float big = 0.0f;
        SInt32 imax = j;   // stays j when the column holds NaNs
        for (SInt32 i = j; i < n; ++i) {
            float sum = a[i * np + j];
            for (SInt32 k = 0; k < j; ++k)
                sum -= a[i * np + k] * a[k * np + j];
            a[i * np + j] = sum;
            // Pivots are compared relative to the largest entry of their row: 10 in a row reaching
            // 100 scores 0.1 and loses to 0.5 in a row reaching 1.
            const float dum = vv[i] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            for (SInt32 k = 0; k < n; ++k) {
                const float dum = a[imax * np + k];
                a[imax * np + k] = a[j * np + k];
                a[j * np + k] = dum;
            }
            d = -d;
            // Row j is finished after this column, so only the scale of the row moved down is
            // kept.
            vv[imax] = vv[j];
        }
        indx[j] = static_cast<SInt16>(imax);
        // A zero pivot becomes a tiny number, so the divisions here and in LUBkSub have a nonzero
        // divisor.
        if (a[j * np + j] == 0.0f)
            a[j * np + j] = 5.0e-8f;
        if (j != n - 1) {
            const float dum = 1.0f / a[j * np + j];
            for (SInt32 i = j + 1; i < n; ++i)
                a[i * np + j] *= dum;
        }
    }
    return kMRQOk;
}

void LUBkSub(float* a, SInt16 n, SInt16 np, SInt16* indx, float* b)
{
    // Marks the first nonzero element of the right-hand side; sums before it would add only zeros
    // and are skipped.
    SInt32 ii = -1;
    for (SInt32 i = 0; i < n; ++i) {
        const SInt32 ip = indx[i];
        float sum = b[ip];
        b[ip] = b[i];
        if (ii >= 0) {
            for (SInt32 j = ii; j < i; ++j)
                sum -= a[i * np + j] * b[j];
        } else if (sum != 0.0f) {
            ii = i;
        }
        b[i] = sum;
    }
    // Back substitution runs from the last row up, because each unknown needs those after it; b
    // ends up holding the solution.
    for (SInt32 i = n - 1; i >= 0; --i) {
        float sum = b[i];
        for (SInt32 j = i + 1; j < n; ++j)
            sum -= a[i * np + j] * b[j];
        b[i] = sum / a[i * np + i];
    }
}

void CovSrt(float* covar, SInt32 ncvm, SInt32 ma, SInt32* lista, SInt32 mfit)
{
    auto at = [covar, ncvm](SInt32 i, SInt32 j) -> float& { return covar[i * ncvm + j]; };
    for (SInt32 j = 0; j < ma - 1; ++j)
        for (SInt32 i = j + 1; i < ma; ++i)
            at(i, j) = 0.0f;
    // Reads come from above the diagonal and writes go below it, so no value is overwritten before
    // it is used. With lista 2, 0 the entry at (0, 1) moves to (2, 0).
    for (SInt32 i = 0; i < mfit - 1; ++i) {
        for (SInt32 j = i + 1; j < mfit; ++j) {
            if (lista[j] > lista[i])
                at(lista[j], lista[i]) = at(i, j);
            else
                at(lista[i], lista[j]) = at(i, j);
        }
    }
    if (ma <= 0)
        return;
    // Row 0 serves as scratch space for the diagonal, whose entries could otherwise overwrite one
    // another as they move. Its off-diagonal values have already been copied below.
    const float kept = at(0, 0);
    for (SInt32 j = 0; j < ma; ++j) {
        at(0, j) = at(j, j);
        at(j, j) = 0.0f;
    }
    at(lista[0], lista[0]) = kept;
    for (SInt32 j = 1; j < mfit; ++j)
        at(lista[j], lista[j]) = at(0, j);
    // Mirroring the lower triangle restores the symmetry and also wipes the scratch values from
    // row 0.
    for (SInt32 j = 1; j < ma; ++j)
        for (SInt32 i = 0; i < j; ++i)
            at(i, j) = at(j, i);
}

float CERFC(float x)
{
    const float z = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.5f * z);
    const float zz = z * z;
    const double td = t;
    const double poly =
        -1.26551223 +
        td * (1.00002368 +
              td * (0.37409196 +
                    td * (0.09678418 +
                          td * (-0.18628806 +
                                td * (0.27886807 +
                                      td * (-1.13520398 +
                                            td * (1.48851587 + td * (-0.82215223 + td * 0.17087277))))))));
    const float result = static_cast<float>(td * std::exp(-static_cast<double>(zz) + poly));
    // The approximation is worked out for the absolute value, and a negative x uses erfc(-x) = 2 -
    // erfc(x). At 0, t is 1 and the polynomial sums to nearly 0, so the result is about 1.
    return x >= 0.0f ? result : 2.0f - result;
}
