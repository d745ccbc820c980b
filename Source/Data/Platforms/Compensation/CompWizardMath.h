#pragma once
// The compensation wizard's arithmetic on measured medians and percentiles,
// apart from the samples that give them: spillover and spreading values,
// the off-scale lists and warning, spectral rows, the valuation of a
// spreading matrix and its report, display normalisation, the matrix texts
// and the coordinate search of detector weights.
//
// Square layouts: element (detector k, control c) at k * n + c. Spectral
// layouts: element (fluorochrome c, detector k) at c + k * m.
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include <functional>
#include <vector>

namespace CompWizMath {

// Sets a flag for its scope and restores its earlier value on every way out.
class StCompWizFlag {
public:
    StCompWizFlag(bool& flag, bool value) : fFlag(flag), fSaved(flag) { fFlag = value; }
    ~StCompWizFlag() { fFlag = fSaved; }
    StCompWizFlag(const StCompWizFlag&) = delete;
    StCompWizFlag& operator=(const StCompWizFlag&) = delete;

private:
    bool& fFlag;
    bool fSaved;
};

// Figures of the values written into wizard matrix texts, and of weights and
// origin values.
constexpr SInt32 kWizMatrixSigFigs = 8;
constexpr SInt32 kWizWeightSigFigs = 16;

// Spillover (P[J] - N[J]) / (P[K] - N[K]) with J = k * n + c, K = c * n + c,
// in single precision; negatives become 0 with disallowNegatives. A control
// whose own-detector difference is not positive (or not finite) would give
// infinite or meaningless values: out is then left empty and the index of
// the first such control is answered; -1 when the matrix was filled.
SInt32 SpilloverFromMedians(const std::vector<float>& pMed, const std::vector<float>& nMed, SInt32 n,
                            bool disallowNegatives, TSArray<float>& out);

// Spreading of control c into detector k: 0 on the diagonal, otherwise
// sqrt(max(0, sP^2 - sN^2)) / sqrt(d) with sP = P84 - Pmed, sN = N84 - Nmed
// and d the own-detector difference. Where d is not positive the value is
// unavailable and stored as a quiet NaN (shown as such, never as a number).
void SpreadingFromPercentiles(const std::vector<float>& pMed, const std::vector<float>& nMed,
                              const std::vector<float>& p84, const std::vector<float>& n84, SInt32 n,
                              bool disallowNegatives, TSArray<float>& out);

// Per control c, the detectors k (ascending) where Pmed > 0.8 top[k] (as
// doubles), or else Nmed > top[k].
std::vector<std::vector<SInt32>> OffscaleDetectors(const std::vector<float>& pMed,
                                                   const std::vector<float>& nMed,
                                                   const std::vector<float>& top, SInt32 n);
// The warning for those lists (names[c] names control c and detector c);
// empty when no list holds anything.
void OffscaleMessage(const SStringArray& names, const std::vector<std::vector<SInt32>>& lists, SString& out);

// Spectral rows: element c + k * m = (P - N) / (largest P - N of control c
// over the detectors); negatives become 0 with disallowNegatives. A control
// whose largest difference is not positive (or any value not finite): out
// is left empty and the control's index answered; -1 when filled.
SInt32 SpectralFromMedians(const std::vector<float>& pMed, const std::vector<float>& nMed, SInt32 m, SInt32 d,
                           bool disallowNegatives, TSArray<float>& out);

// The sum of the n x n elements in double precision; 0 for n < 1.
double EvaluateSSM(const TSArray<float>& ssm, SInt32 n);
// Per row i: TAB, then ssm[i * n + j] for j = 0..n-1, TAB separated, CR.
void AppendSSMReport(SString& report, const TSArray<float>& ssm, SInt32 n);
// A value of a table cell: default figures, unavailable values as "n/a".
void SSMCellText(float value, SString& out);

// Display normalisation of rows x cols values (row-major, one row per table
// row) in place, with the per-row and global ranges measured over low and
// high. Universal negative rows take the global range; any other row its
// own; a row (or, for universal negatives, a global range) without extent
// becomes 0 throughout.
void NormaliseSpectra(std::vector<float>& medians, std::vector<float>& low, std::vector<float>& high,
                      const std::vector<bool>& hasPopulation, const std::vector<bool>& universalNegative,
                      SInt32 rows, SInt32 cols);

// Matrix texts. Square: name, "<" TAB ">", the names, one line per control
// r with matrix[j * n + r]... see the definition; values with 8 figures.
void SquareMatrixText(const SString& name, const SStringArray& names, const TSArray<float>& matrix,
                      SString& text);
// Spectral: name, "<" TAB ">", fluorochromes, detectors, one line per
// fluorochrome i with matrix[i + j * m]; then "Weights" and "Origin" lines
// when given (16 figures).
void SpectralMatrixText(const SString& name, const SStringArray& fluors, const SStringArray& detectors,
                        const TSArray<float>& matrix, const std::vector<double>* weights,
                        const std::vector<double>* origin, SString& text);

// The cyclic coordinate search of one multiplicative weight per detector.
struct WeightSearchHooks {
    // Valuation of a trial (weights sized to the detectors), and its SSM.
    std::function<float(const std::vector<double>& weights, TSArray<float>& ssm)> evaluate;
    // A pass begins; gainPercent < 0 before the first gain is known.
    std::function<void(SInt32 pass, double gainPercent)> passBegins;
    // Progress within a pass; true when the person asks to stop after it.
    std::function<bool(float fraction)> tick;
};
struct WeightSearchResult {
    std::vector<double> weights;
    SInt32 lastPass = 0;       // index of the last pass made
    bool userStopped = false;
    float finalValuation = 0;  // of the pass that ended the search
};
// Starting from weights all 1 valued initial; report (may be null) gets
// each pass's valuation, best SSM (n x n), weights and factors. The caller
// makes the final evaluation.
WeightSearchResult SearchDetectorWeights(SInt32 detectors, float initial, SInt32 n, const WeightSearchHooks& hooks,
                                         SString* report);

}  // namespace CompWizMath
