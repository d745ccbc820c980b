#pragma once
// Levenberg-Marquardt fitting of a model with analytic derivatives to binned
// data, solved by LU decomposition, all in single precision; and the
// complementary error function of the Watson model. Main thread only.
//
// A fit is: one MRQMin call with alamda < 0 (initialises), further calls with
// the alamda the previous call left, one closing call with alamda = 0. The
// caller may change the fitted coefficients in a between calls. The state a
// fit carries between its calls lives in an MRQFitState the caller owns for
// the whole fit, so two fits never share it.
#include "Platform/Toolbox/MacTypes.h"

// Capacity of the fitting state: mfit must stay below it, ma at most it.
constexpr SInt32 kMRQMaxCoefficients = 30;
// Lambda is divided by it after an accepted step, multiplied after a refused one.
constexpr float kMRQLambdaDelta = 10.0f;

// Result codes of MRQMin and MRQCof.
enum : unsigned char {
    kMRQOk = 0,
    kMRQBadList = 1,         // lista is not a permutation of 0 .. ma-1
    kMRQSingular = 2,        // the curvature matrix has a row of zeros
    kMRQModelFailed = 3,     // the model function returned false
    kMRQTooFewPoints = 4     // mfit > ndata
};

// The model: y and dy/da[k] (k < na) at x; false when it cannot evaluate.
// Derivatives of held coefficients are never read.
using MRQModelFunc = bool (*)(float x, float* a, float& y, float* dyda, SInt32 na);

struct MRQFitState {
    float aTry[kMRQMaxCoefficients] = {};   // trial coefficients
    float ochiSq = 0.0f;                    // chi-square of the last accepted coefficients
    float beta[32] = {};                    // right-hand side at the last accepted point
    float dA[32] = {};                      // the step being tried
    float dYdA[32] = {};                    // derivatives from the model function
};

// One iteration. Matrices are row-major with row stride nca (callers use
// ma x ma arrays with nca = ma); covar and alpha belong to the caller for the
// whole fit. lista: the first mfit entries are the fitted coefficients; the
// initialising call completes it with the held ones. chisq receives the
// chi-square of the current coefficients. mfit > 29 or mfit > nca is a
// programming fault (failed check).
unsigned char MRQMin(MRQFitState& state, float* x, float* y, float* sig, SInt32 ndata, float* a,
                     SInt32 ma, SInt32* lista, SInt32 mfit, float* covar, float* alpha, SInt32 nca,
                     float& chisq, MRQModelFunc funcs, float& alamda);

// The linearised curvature matrix alpha (mfit x mfit, stride nalp), beta
// (mfit) and chi-square at a; state supplies the derivative buffer.
unsigned char MRQCof(MRQFitState& state, float* x, float* y, float* sig, SInt32 ndata, float* a,
                     SInt32 ma, SInt32* lista, SInt32 mfit, float* alpha, float* beta, SInt32 nalp,
                     float& chisq, MRQModelFunc funcs);

// Crout's LU decomposition with implicit pivoting of the n x n matrix a
// (stride np), in place; indx records the row interchanges, d their parity
// (+1 or -1). Returns 0, or kMRQSingular for a row of zeros.
unsigned char LUDecomp(float* a, SInt16 n, SInt16 np, SInt16* indx, float& d);

// Solves A x = b in place in b from LUDecomp's output.
void LUBkSub(float* a, SInt16 n, SInt16 np, SInt16* indx, float* b);

// Spreads the mfit x mfit matrix in covar's top-left corner over the full
// ma x ma coefficient order of lista (stride ncvm), zeros for held ones.
void CovSrt(float* covar, SInt32 ncvm, SInt32 ma, SInt32* lista, SInt32 mfit);

// erfc(x) by the Chebyshev-fitted approximation (relative error below 1.2e-7
// before the single-precision steps).
float CERFC(float x);
