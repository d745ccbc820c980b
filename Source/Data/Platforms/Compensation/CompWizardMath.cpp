/*
 * Computes the wizard's matrices from the medians of positive and negative populations, writes
 * them as text and searches for detector weights. Matrices are flat arrays in which a detector's
 * values for all controls lie together, at detector * controls + control; NormaliseSpectra instead
 * keeps the values of each row together. The spillover and spectral functions return -1 on
 * success, or the index of the control that failed with the output left empty. The weight search
 * knows nothing of matrices itself and works through the hooks it is given.
 */
#include "Source/Data/Platforms/Compensation/CompWizardMath.h"

#include <cmath>
#include <limits>

namespace CompWizMath {

namespace {
constexpr char kWizMathCR = '\r';
constexpr char kWizMathTab = '\t';
}  // namespace

// Each control's signal above its negative in every detector is divided by its signal in its own
// detector. With 1100 against 100 in its own detector and 300 against 100 in another, the spill is
// 200 / 1000 = 0.2, and the diagonal is 1. Both inputs need n * n entries.
SInt32 SpilloverFromMedians(const std::vector<float>& pMed, const std::vector<float>& nMed, SInt32 n,
                            bool disallowNegatives, TSArray<float>& out)
{
    out.Clear();
    if (n < 1) return -1;
    for (SInt32 c = 0; c < n; ++c) {
        const SInt32 K = c * n + c;
        const float own = pMed[K] - nMed[K];
        // All divisors are checked before anything is written. The negated comparison also refuses
        // NaN.
        if (!(own > 0.0f) || !std::isfinite(own)) return c;
    }
    for (SInt32 i = 0; i < n * n; ++i) out[i] = 0.0f;
    for (SInt32 k = 0; k < n; ++k) {
        for (SInt32 c = 0; c < n; ++c) {
            const SInt32 J = k * n + c;
            const SInt32 K = c * n + c;
            float value = (pMed[J] - nMed[J]) / (pMed[K] - nMed[K]);
            if (disallowNegatives && value < 0.0f) value = 0.0f;
            out[J] = value;
        }
    }
    // A non-finite median elsewhere must not reach a stored matrix either.
    for (SInt32 i = 0; i < n * n; ++i) {
        if (!std::isfinite(out[i])) {
            out.Clear();
            // The index is detector * n + control, so the remainder names the control: with n = 3,
            // index 5 is control 2 in detector 1.
            return i % n;
        }
    }
    return -1;
}

// Spread is the distance from the median to the 84th percentile, about one standard deviation for
// a normal distribution. The negative's spread is removed in squares and the rest divided by the
// root of the control's own signal: spreads 50 and 30 leave 40, and a signal of 1600 gives 40 / 40
// = 1. The diagonal stays 0.
void SpreadingFromPercentiles(const std::vector<float>& pMed, const std::vector<float>& nMed,
                              const std::vector<float>& p84, const std::vector<float>& n84, SInt32 n,
                              bool disallowNegatives, TSArray<float>& out)
{
    out.Clear();
    for (SInt32 i = 0; i < n * n; ++i) out[i] = 0.0f;
    for (SInt32 k = 0; k < n; ++k) {
        for (SInt32 c = 0; c < n; ++c) {
            const SInt32 J = k * n + c;
            if (k == c) continue;
            const SInt32 K = c * n + c;
            const float sP = p84[J] - pMed[J];
            const float sN = n84[J] - nMed[J];
            // When the positive spreads less than the negative the difference is negative; it
            // counts as no added spread instead of giving the root of a negative number.
            const float s = std::sqrt(std::max(0.0f, sP * sP - sN * sN));
            const float d = pMed[K] - nMed[K];
            // NaN remains when the control's own signal is not above its negative. SSMCellText
            // shows it as n/a, and a sum over the matrix becomes NaN too. The clipping below
            // leaves it alone, since NaN is not less than 0.
            float value = std::numeric_limits<float>::quiet_NaN();
            if (d > 0.0f) value = s / static_cast<float>(std::sqrt(static_cast<double>(d)));
            if (disallowNegatives && value < 0.0f) value = 0.0f;
            out[J] = value;
        }
    }
}

std::vector<std::vector<SInt32>> OffscaleDetectors(const std::vector<float>& pMed,
                                                   const std::vector<float>& nMed,
                                                   const std::vector<float>& top, SInt32 n)
{
    std::vector<std::vector<SInt32>> lists(static_cast<size_t>(std::max<SInt32>(n, 0)));
    for (SInt32 c = 0; c < n; ++c) {
        for (SInt32 k = 0; k < n; ++k) {
            const SInt32 J = k * n + c;
            // The limits differ: a positive median counts from above 80 percent of the detector's
            // top, a negative one only above the top itself. With a top of 1000, a positive of 801
            // is listed and a negative of 900 is not.
            if (static_cast<double>(pMed[J]) > 0.8 * static_cast<double>(top[k]) || nMed[J] > top[k])
                lists[c].push_back(k);
        }
    }
    return lists;
}

// names serves controls and detectors alike, so the indexes in lists must be valid in it. With no
// entries out stays empty, which a caller can use as the sign that there is nothing to report.
void OffscaleMessage(const SStringArray& names, const std::vector<std::vector<SInt32>>& lists, SString& out)
{
    out.Clear();
    SString lines;
    for (size_t c = 0; c < lists.size(); ++c) {
        if (lists[c].empty()) continue;
        lines.Append("The control for ").Append(*names[static_cast<SInt32>(c)]).Append(" is offscale on ");
        for (size_t i = 0; i < lists[c].size(); ++i) {
            if (i > 0) lines.Append(", ");
            lines.Append(*names[lists[c][i]]);
        }
        lines.Append(kWizMathCR);
    }
    if (lines.IsEmpty()) return;
    out.Append("Qyntel's Compensation Wizard has detected off-scale measurements for some compensation controls.");
    out.Append("\r\r");
    out.Append("The compensation matrix is probably incorrect, with undercompensation resulting.  Listed below "
               "are those compensation controls with off-scale fluorescence measurements.");
    out.Append("\r\r");
    out.Append("You should adjust the gates to make sure all fluorescence measurements are on-scale to ensure "
               "appropriate compensation.");
    out.Append("\r\r");
    out.Append(lines);
}

// Each of the m controls is scaled by its largest signal over the d detectors, so its strongest
// detector becomes 1: differences 50, 200 and 100 give 0.25, 1 and 0.5.
SInt32 SpectralFromMedians(const std::vector<float>& pMed, const std::vector<float>& nMed, SInt32 m, SInt32 d,
                           bool disallowNegatives, TSArray<float>& out)
{
    out.Clear();
    // The start value lies below zero, so a control with no detectors or with only NaN differences
    // keeps it and is refused by the check after the loop.
    std::vector<float> largest(static_cast<size_t>(std::max<SInt32>(m, 0)), -1e9f);
    for (SInt32 c = 0; c < m; ++c) {
        for (SInt32 k = 0; k < d; ++k) {
            const float diff = pMed[c + k * m] - nMed[c + k * m];
            if (diff > largest[c]) largest[c] = diff;
        }
        if (!(largest[c] > 0.0f) || !std::isfinite(largest[c])) return c;
    }
    for (SInt32 i = 0; i < m * d; ++i) out[i] = 0.0f;
    for (SInt32 c = 0; c < m; ++c) {
        for (SInt32 k = 0; k < d; ++k) {
            const SInt32 J = c + k * m;
            float value = (pMed[J] - nMed[J]) / largest[c];
            if (disallowNegatives && value < 0.0f) value = 0.0f;
            // A NaN beside good detectors passes the first check, because the comparison for the
            // largest ignores it; it is caught here and the partly filled matrix is dropped.
            if (!std::isfinite(value)) {
                out.Clear();
                return c;
            }
            out[J] = value;
        }
    }
    return -1;
}

double EvaluateSSM(const TSArray<float>& ssm, SInt32 n)
{
    if (n < 1) return 0.0;
    double sum = 0.0;
    // The array's count also limits the sum, so a cleared matrix gives 0, while a single NaN cell
    // makes the whole sum NaN.
    for (SInt32 i = 0; i < n * n && i < ssm.GetCount(); ++i) sum += ssm[i];
    return sum;
}

void SSMCellText(float value, SString& out)
{
    if (!std::isfinite(value))
        out.Assign("n/a");
    else
        out.Assign(value, 0);
}

// Every row starts with a tab, leaving the first column empty. With n = 0 nothing is written,
// which the weight search uses for passes without a better matrix.
void AppendSSMReport(SString& report, const TSArray<float>& ssm, SInt32 n)
{
    for (SInt32 i = 0; i < n; ++i) {
        report.Append(kWizMathTab);
        for (SInt32 j = 0; j < n; ++j) {
            if (j > 0) report.Append(kWizMathTab);
            SString cell;
            const SInt32 index = i * n + j;
            SSMCellText(index < ssm.GetCount() ? ssm[index] : 0.0f, cell);
            report.Append(cell);
        }
        report.Append(kWizMathCR);
    }
}

// Scales each row in place so that its lowest low becomes 0 and its highest high 1: between 100
// and 1100 a median of 600 becomes 0.5. Two passes are needed, because the limits over all rows
// must be known before any row is changed.
void NormaliseSpectra(std::vector<float>& medians, std::vector<float>& low, std::vector<float>& high,
                      const std::vector<bool>& hasPopulation, const std::vector<bool>& universalNegative,
                      SInt32 rows, SInt32 cols)
{
    std::vector<float> rowMin(static_cast<size_t>(rows), 0.0f), rowMax(static_cast<size_t>(rows), 0.0f);
    float globalMin = 1e15f, globalMax = -1e15f;
    for (SInt32 r = 0; r < rows; ++r) {
        if (!hasPopulation[r]) continue;
        float lo = 1e15f, hi = -1e15f;
        for (SInt32 k = 0; k < cols; ++k) {
            lo = std::min(lo, low[r * cols + k]);
            hi = std::max(hi, high[r * cols + k]);
        }
        rowMin[r] = lo;
        rowMax[r] = hi;
        globalMin = std::min(globalMin, lo);
        globalMax = std::max(globalMax, hi);
    }
    for (SInt32 r = 0; r < rows; ++r) {
        // A row without a population has nothing measured: it stays 0.
        float lo = rowMin[r], hi = rowMax[r];
        // A universal negative is scaled by the limits of all measured rows, so that its own small
        // range is not stretched to full height.
        if (universalNegative[r] && hasPopulation[r]) {
            lo = globalMin;
            hi = globalMax;
        }
        for (SInt32 k = 0; k < cols; ++k) {
            const SInt32 i = r * cols + k;
            // Keeps equal limits from dividing by zero. Rows without a population have both limits
            // at 0 and so are overwritten with 0 here.
            if (hi > lo) {
                const float range = hi - lo;
                medians[i] = (medians[i] - lo) / range;
                low[i] = (low[i] - lo) / range;
                high[i] = (high[i] - lo) / range;
            } else {
                medians[i] = low[i] = high[i] = 0.0f;
            }
        }
    }
}

namespace {
void AppendWizNameLine(SString& text, const SStringArray& names)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        if (i > 0) text.Append(kWizMathTab);
        text.Append(*names[i]);
    }
    text.Append(kWizMathCR);
}

void AppendWizDoubleSection(SString& text, const char* title, const std::vector<double>& values)
{
    text.Append(title).Append(kWizMathCR);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text.Append(kWizMathTab);
        text.Append(values[i], kWizWeightSigFigs);
    }
    text.Append(kWizMathCR);
}
}  // namespace

void SquareMatrixText(const SString& name, const SStringArray& names, const TSArray<float>& matrix, SString& text)
{
    const SInt32 n = names.GetCount();
    text.Clear();
    text.Append(name).Append(kWizMathCR).Append("<\t>").Append(kWizMathCR);
    AppendWizNameLine(text, names);
    for (SInt32 r = 0; r < n; ++r) {
        for (SInt32 k = 0; k < n; ++k) {
            if (k > 0) text.Append(kWizMathTab);
            // Reads across the storage order: each text line is one control r, with its detectors
            // k as columns.
            text.Append(matrix[k * n + r], kWizMatrixSigFigs);
        }
        text.Append(kWizMathCR);
    }
}

void SpectralMatrixText(const SString& name, const SStringArray& fluors, const SStringArray& detectors,
                        const TSArray<float>& matrix, const std::vector<double>* weights,
                        const std::vector<double>* origin, SString& text)
{
    const SInt32 m = fluors.GetCount();
    const SInt32 d = detectors.GetCount();
    text.Clear();
    text.Append(name).Append(kWizMathCR).Append("<\t>").Append(kWizMathCR);
    AppendWizNameLine(text, fluors);
    AppendWizNameLine(text, detectors);
    for (SInt32 i = 0; i < m; ++i) {
        for (SInt32 j = 0; j < d; ++j) {
            if (j > 0) text.Append(kWizMathTab);
            text.Append(matrix[i + j * m], kWizMatrixSigFigs);
        }
        text.Append(kWizMathCR);
    }
    // The two sections are optional and follow the matrix in this order; a null pointer leaves out
    // the heading as well.
    if (weights != nullptr) AppendWizDoubleSection(text, "Weights", *weights);
    if (origin != nullptr) AppendWizDoubleSection(text, "Origin", *origin);
}

// Lowers the valuation one detector at a time: each weight is tried multiplied by the factor and
// by its reciprocal, and the better trial is kept if it beats the best so far. An accepted weight
// is already in place when the next detector is tried. hooks.evaluate must be set, while
// passBegins and tick may be empty.
WeightSearchResult SearchDetectorWeights(SInt32 detectors, float initial, SInt32 n, const WeightSearchHooks& hooks,
                                         SString* report)
{
    WeightSearchResult result;
    std::vector<double>& w = result.weights;
    w.assign(static_cast<size_t>(std::max<SInt32>(detectors, 0)), 1.0);
    float factor = 0.6667f;
    double damping = 0.9;
    bool switched = false;
    SInt32 stalls = 0;
    float prev = initial;
    // Tells passBegins that no earlier pass exists; later values are percentages.
    double gain = -1.0;
    TSArray<float> trialSSM, bestSSM;
    for (SInt32 pass = 0;; ++pass) {
        if (hooks.passBegins) hooks.passBegins(pass, gain);
        const float factors[2] = {factor, 1.0f / factor};
        // Starting from the previous result means that a pass can never end with a worse
        // valuation.
        float best = prev;
        bestSSM.Clear();
        for (SInt32 i = 0; i < detectors; ++i) {
            std::vector<double> trial = w;
            const double base = w[i];
            double candidate = base;
            for (int t = 0; t < 2; ++t) {
                trial[i] = base * factors[t];
                const float v = hooks.evaluate(trial, trialSSM);
                // Strictly less, so a tie or a NaN valuation keeps the old weight.
                if (v < best) {
                    best = v;
                    candidate = trial[i];
                    // Copied only for the report. If no trial improves, it stays empty and the
                    // report gets no matrix rows.
                    if (report != nullptr) bestSSM = trialSSM;
                }
                const float fraction = static_cast<float>(2 * i + t) / static_cast<float>(2 * detectors + 1);
                // A stop request does not break off the pass: the remaining detectors are still
                // tried, and the search ends after them.
                if (hooks.tick && hooks.tick(fraction)) result.userStopped = true;
            }
            w[i] = candidate;
        }
        bool stop = false;
        bool reportSwitch = false;
        // A gain above 1 percent clears the stall count. Smaller gains count only from the sixth
        // pass on: the first stall switches once to a coarser factor, and the third in a row ends
        // the search.
        if (best < 0.99f * prev) {
            stalls = 0;
        } else if (pass > 4) {
            if (++stalls >= 3) {
                stop = true;
            } else if (!switched) {
                switched = true;
                factor = 0.3333f;
                damping = 0.5;
                reportSwitch = true;
            }
        }
        // pass counts from 0, so at most 52 passes run.
        if (pass > 50 || result.userStopped) stop = true;
        const float usedReciprocal = factors[1];
        // Moves the factor towards 1 for finer steps: 0.6667 becomes about 0.7. It also runs in
        // the pass that switches, so 0.3333 with damping 0.5 is first tried as about 0.6667.
        factor = static_cast<float>(damping * (static_cast<double>(factor) - 1.0) + 1.0);
        if (report != nullptr) {
            if (reportSwitch) report->Append("Factor switch\r\r");
            report->Append("Iteration ").Append(pass + 1).Append("\tValuation\t").Append(best, 0).Append(kWizMathCR);
            AppendSSMReport(*report, bestSSM, bestSSM.GetCount() > 0 ? n : 0);
            report->Append("Weights");
            for (double x : w) report->Append(kWizMathTab).Append(x, 0);
            report->Append(kWizMathCR);
            report->Append("Next factors\t").Append(factor, 0).Append(kWizMathTab).Append(usedReciprocal, 0);
            report->Append("\r\r");
        }
        // Set before the exit, so the result also describes the pass that ended the search.
        result.lastPass = pass;
        result.finalValuation = best;
        if (stop) break;
        // The gain in percent for the next passBegins: from 200 down to 190 is 5. A previous
        // valuation of 0 gives 0 instead of a division by zero.
        gain = prev != 0.0f ? (static_cast<double>(prev) - best) / prev * 100.0 : 0.0;
        prev = best;
    }
    return result;
}

}  // namespace CompWizMath
