#pragma once
// Synthetic DNA histograms for the cell-cycle model tests and benchmarks:
// G1 and G2 Gaussians with an S phase between them (a flat box, or broadened
// by an SD growing linearly from G1's to G2's), with Poisson counts.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace ccsynth {

struct DNACase {
    const char* name;
    float g1Mean;       // buckets
    float sdOverMean;   // G1 and G2 share it
    float g2Ratio;      // G2 mean / G1 mean
    float pctG1, pctS, pctG2;
    bool broadenedS;
    double events = 200000.0;
};

// Knuth's product method for small means, a rounded normal above 50.
inline int PoissonSample(std::mt19937& rng, double mean)
{
    if (mean <= 0.0) return 0;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (mean > 50.0) {
        std::normal_distribution<double> normal(mean, std::sqrt(mean));
        return std::max(0, static_cast<int>(std::lround(normal(rng))));
    }
    const double limit = std::exp(-mean);
    int k = 0;
    for (double p = unit(rng); p > limit; p *= unit(rng)) ++k;
    return k;
}

inline double NormalDensity(double x, double mean, double sd)
{
    const double z = (x - mean) / sd;
    return std::exp(-0.5 * z * z) / (sd * 2.5066282746310002);
}

// Expected counts of bucket i (centred at i) for the case.
inline std::vector<double> ExpectedCounts(const DNACase& c, int nBuckets)
{
    std::vector<double> counts(static_cast<size_t>(nBuckets), 0.0);
    const double m1 = c.g1Mean, m2 = c.g1Mean * c.g2Ratio;
    const double sd1 = m1 * c.sdOverMean, sd2 = m2 * c.sdOverMean;
    const double nG1 = c.events * c.pctG1 / 100.0, nS = c.events * c.pctS / 100.0, nG2 = c.events * c.pctG2 / 100.0;
    constexpr int kSteps = 400;
    for (int i = 0; i < nBuckets; ++i) {
        double v = nG1 * NormalDensity(i, m1, sd1) + nG2 * NormalDensity(i, m2, sd2);
        if (c.broadenedS) {
            double s = 0.0;
            for (int k = 0; k < kSteps; ++k) {
                const double f = (k + 0.5) / kSteps;
                s += NormalDensity(i, m1 + f * (m2 - m1), sd1 + f * (sd2 - sd1));
            }
            v += nS * s / kSteps;
        } else if (i + 0.5 > m1 && i - 0.5 < m2) {
            const double covered = std::min(i + 0.5, m2) - std::max(i - 0.5, m1);
            v += nS * covered / (m2 - m1);
        }
        counts[static_cast<size_t>(i)] = v;
    }
    return counts;
}

// Poisson counts around expected, one bucket per value.
inline std::unique_ptr<GHistogram> HistogramFromExpected(const std::vector<double>& expected, unsigned seed)
{
    const int nBuckets = static_cast<int>(expected.size());
    auto h = std::make_unique<GHistogram>(nBuckets, nBuckets);
    std::mt19937 rng(seed);
    for (int i = 0; i < nBuckets; ++i) h->SetBucketValue(i, PoissonSample(rng, expected[static_cast<size_t>(i)]));
    return h;
}

inline std::unique_ptr<GHistogram> MakeDNAHistogram(const DNACase& c, unsigned seed, int nBuckets = 1024)
{
    return HistogramFromExpected(ExpectedCounts(c, nBuckets), seed);
}

// The benchmarks' histogram: G1 at 200 (SD 4 %), G2/G1 1.95, 60/25/15 %,
// 200,000 events; with twoPopulations a second dividing population of 60,000
// events at 1.4 times G1 is added.
inline std::unique_ptr<GHistogram> MakeBenchDNAHistogram(bool twoPopulations)
{
    const DNACase first{"bench", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
    if (!twoPopulations) return MakeDNAHistogram(first, 99u);
    const DNACase second{"second", 280.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, true, 60000.0};
    std::vector<double> expected = ExpectedCounts(first, 1024);
    const std::vector<double> more = ExpectedCounts(second, 1024);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] += more[i];
    return HistogramFromExpected(expected, 99u);
}

}  // namespace ccsynth
