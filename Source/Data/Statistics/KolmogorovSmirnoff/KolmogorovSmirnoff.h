#pragma once
// Statistics that compare two one-parameter distributions: the two-sample
// Kolmogorov-Smirnov test on cumulative histograms with a coarse confidence
// band, and the probability-binning chi-squared with its T(X) score.
#include "Platform/Toolbox/MacTypes.h"

class GHistogram;
class GVector;
class SString;

class KolmogorovSmirnoff {
public:
    KolmogorovSmirnoff() = delete;

    static constexpr SInt32 kNCriticalValues = 8;
    // Lambda at which the asymptotic Kolmogorov tail Q(lambda) falls to pVal[i].
    static const float D[kNCriticalValues];
    static const float pVal[kNCriticalValues];

    // Both histograms cumulative, of the same bucket count (a failed check
    // otherwise). outChannel is the first bucket of the largest difference
    // D (a fraction); lambda = sqrt(Nc Nt / (Nc + Nt)) D. An empty side
    // gives D 0 at bucket 0, lambda 0 and "0%".
    static void Calculate(GHistogram* inControl, GHistogram* inTest, SInt32& outChannel, float& outMaxDifference,
                          float& outLambda, float& outProbability, SString& outText);

    // The confidence band of lambda as text; answers the band's significance
    // level (0 for lambda 0 and for the top band).
    static float CalcQsubKS(float lambda, SString& outText);

    // Chi-squared of the two histograms over nBins bins of equal probability
    // cut on the first one.
    static float ChiSquared(GHistogram& reference, GHistogram& compared, int nBins);

    // Sum of (a - b)^2 / (a + b) over two vectors of bin fractions of equal
    // length (a failed check otherwise); entries both 0 add nothing.
    static float ChiSquared(GVector& inControl, GVector& inTest);
};

// The T(X) score of a chi-squared over nBins bins, m being the smaller of the
// two populations' event counts, and the score a chi-squared of 2 would get.
struct ChiSquaredTScore {
    float t = 0.0f;
    float tMax = 0.0f;
};
ChiSquaredTScore ChiSquaredT(float chiSquared, SInt32 nBins, SInt32 smallerCount);

// The SED percent positive of the test histogram against the control (raw
// counts, same bucket count): from the first largest gap of the cumulative
// curves and the first largest gap below it. 0 when the control holds no
// events up to that gap.
float SEDPercentPositive(GHistogram& control, GHistogram& test);
