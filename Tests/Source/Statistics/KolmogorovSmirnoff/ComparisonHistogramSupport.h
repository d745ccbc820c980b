#pragma once
// Synthetic one-parameter histograms for the comparison statistics tests:
// counts of floored normal values in 256 buckets.
#include "Source/GraphingAlgsAndObjs/GHistogram.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace cmphist {

constexpr SInt32 kBuckets = 256;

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
        ++counts[static_cast<size_t>(std::clamp(v, 0.0, static_cast<double>(counts.size() - 1)))];
    }
}

inline std::vector<SInt32> NormalCounts(std::mt19937& rng, SInt32 n, double mean, double sd)
{
    std::vector<SInt32> counts(kBuckets, 0);
    AddNormal(counts, rng, n, mean, sd);
    return counts;
}

inline double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}   // namespace cmphist
