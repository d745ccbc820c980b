/*
 * Turns plain vectors of counts into histograms, and works out bins and chi-squared from the same
 * vectors by the direct definition, as a yardstick for the tested code. The random generator is
 * passed in by the caller, so a fixed seed and a fixed order of calls give the same counts again.
 */
#pragma once
// Synthetic one-parameter histograms for the comparison statistics tests:
// counts of floored normal values in 256 buckets.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace cmphist {

constexpr SInt32 kBuckets = 256;

// The histogram gets one bucket per count, in the same order.
inline std::unique_ptr<GHistogram> HistogramOf(const std::vector<SInt32>& counts)
{
    auto h = std::make_unique<GHistogram>(static_cast<SInt32>(counts.size()), static_cast<SInt32>(counts.size()));
    for (size_t i = 0; i < counts.size(); ++i)
        h->SetBucketValue(static_cast<SInt32>(i), counts[i]);
    return h;
}

// Adds n normal values (bucket = floor(value)), clamped into the range.
inline void AddNormal(std::vector<SInt32>& counts, std::mt19937& rng, SInt32 n, double mean, double sd)
{
    std::normal_distribution<double> dist(mean, sd);
    for (SInt32 i = 0; i < n; ++i) {
        const double v = std::floor(dist(rng));
        // Clamping keeps the total exact: -3 counts in bucket 0 and 300 in bucket 255, so n values
        // add n events. The vector must not be empty.
        ++counts[static_cast<size_t>(std::clamp(v, 0.0, static_cast<double>(counts.size() - 1)))];
    }
}

inline std::vector<SInt32> NormalCounts(std::mt19937& rng, SInt32 n, double mean, double sd)
{
    std::vector<SInt32> counts(kBuckets, 0);
    AddNormal(counts, rng, n, mean, sd);
    return counts;
}

// Bucket ranges of equal control probability: each bin closes at the first
// bucket where it holds at least total / bins control events.
inline std::vector<std::pair<SInt32, SInt32>> PBPlainBins(const std::vector<SInt32>& control, int bins)
{
    std::vector<std::pair<SInt32, SInt32>> ranges;
    double total = 0.0;
    for (SInt32 c : control)
        total += c;
    if (bins <= 0 || total <= 0.0)
        return ranges;
    const double target = total / bins;
    SInt32 first = 0;
    double inBin = 0.0;
    for (SInt32 i = 0; i < static_cast<SInt32>(control.size()); ++i) {
        inBin += control[static_cast<size_t>(i)];
        // The last bucket closes a bin even below target. Three buckets of 10 events at 5, 90 and
        // 200 with 10 bins have target 3 and give four ranges: 0-5, 6-90, 91-200 and 201-255.
        if (inBin >= target || i == static_cast<SInt32>(control.size()) - 1) {
            if (static_cast<int>(ranges.size()) < bins)
                ranges.emplace_back(first, i);
            first = i + 1;
            inBin = 0.0;
        }
    }
    // With the full number of bins, further ranges were dropped above; stretching the last one
    // keeps test events beyond the control counted.
    if (static_cast<int>(ranges.size()) == bins)
        ranges.back().second = static_cast<SInt32>(control.size()) - 1;
    return ranges;
}

// Compares fractions, so the totals may differ but the lengths must not. The sum runs from 0 for
// equal shapes to 2 for no overlap; without ranges it is 0.
inline double PBPlainChiSquared(const std::vector<SInt32>& control, const std::vector<SInt32>& test, int bins)
{
    double nc = 0.0, nt = 0.0;
    for (size_t i = 0; i < control.size(); ++i) {
        nc += control[i];
        nt += test[i];
    }
    double chi = 0.0;
    for (const auto& [first, last] : PBPlainBins(control, bins)) {
        double p = 0.0, q = 0.0;
        for (SInt32 i = first; i <= last; ++i) {
            p += control[static_cast<size_t>(i)] / nc;
            q += test[static_cast<size_t>(i)] / nt;
        }
        // A bin empty on both sides would divide 0 by 0.
        if (p + q > 0.0)
            chi += (p - q) * (p - q) / (p + q);
    }
    return chi;
}

// Cumulative probability of the standard normal distribution; Phi(0) is 0.5.
inline double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}   // namespace cmphist
