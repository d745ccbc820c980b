/*
 * Builds a vantage-point tree by splitting the rows around drawn points at their median distance,
 * then answers exact nearest-neighbour queries by skipping halves the triangle inequality rules
 * out. Build must run before Search: BuildRange permutes fIndex and fills fThreshold, and Build
 * then lays the rows out in that order. The tree has no nodes or pointers, since a range of
 * positions and its midpoint define each subtree. Building and searching must therefore compute
 * the median in the same way. A search changes only its Query and the caller's vectors.
 */
#include "Source/Data/TSNE/VPTree.h"

#include "Source/Data/TSNE/TSNE.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Heap order: the farthest on top, the higher row first among equals.
inline bool VPFarther(const VPNeighbour& a, const VPNeighbour& b)
{
    // True when a is the nearer, so the standard heap keeps the farthest on top and an ascending
    // sort puts the nearest first. The index breaks ties, which makes the kept set independent of
    // the order of visits.
    return a.distance2 < b.distance2 || (a.distance2 == b.distance2 && a.index < b.index);
}

}  // namespace

double VPTree::Distance2(const float* a, const float* b, long D)
{
    // No root is taken here, since ranking needs only squares. Callers take it where distances are
    // added or compared with a threshold.
    double s = 0.0;
    for (long d = 0; d < D; ++d) {
        const double t = static_cast<double>(a[d]) - static_cast<double>(b[d]);
        s += t * t;
    }
    return s;
}

void VPTree::Build(const float* X, long N, long D, TSNERandom& random)
{
    fN = std::max(N, 0L);
    fD = std::max(D, 0L);
    fIndex.resize(static_cast<size_t>(fN));
    for (long n = 0; n < fN; ++n) fIndex[static_cast<size_t>(n)] = static_cast<UInt32>(n);
    fThreshold.assign(static_cast<size_t>(fN), 0.0);
    fItems.clear();
    std::vector<VPNeighbour> work;
    work.reserve(static_cast<size_t>(fN));
    // The ranges refer to X through fIndex until the rows are laid out.
    fItems.assign(X, X + static_cast<size_t>(fN) * static_cast<size_t>(fD));
    BuildRange(0, static_cast<UInt32>(fN), random, work);
    // BuildRange reads fItems through fIndex, but SearchRange reads it by position, so the rows
    // may be reordered only once all ranges are split.
    std::vector<float> ordered(fItems.size());
    for (long n = 0; n < fN; ++n)
        std::copy_n(X + static_cast<size_t>(fIndex[static_cast<size_t>(n)]) * fD, fD,
                    ordered.begin() + static_cast<ptrdiff_t>(n * fD));
    fItems.swap(ordered);
}

// The vantage point of lower .. upper - 1 goes to lower; lower + 1 .. median
// - 1 are no farther from it than the item at median, median .. upper - 1
// no nearer.
void VPTree::BuildRange(UInt32 lower, UInt32 upper, TSNERandom& random, std::vector<VPNeighbour>& work)
{
    while (upper - lower > 1) {
        const UInt64 span = upper - lower - 1;
        // A 31-bit draw times span, shifted down by 31, gives 0 to span - 1, so r stays inside the
        // range.
        const UInt32 r = lower + static_cast<UInt32>((static_cast<UInt64>(random.Next31()) * span) >> 31);
        std::swap(fIndex[lower], fIndex[r]);
        const float* v = fItems.data() + static_cast<size_t>(fIndex[lower]) * fD;
        work.clear();
        for (UInt32 i = lower + 1; i < upper; ++i)
            work.push_back({Distance2(v, fItems.data() + static_cast<size_t>(fIndex[i]) * fD, fD), fIndex[i]});
        const UInt32 median = (upper + lower) / 2;
        // With lower 0 and upper 8, median is 4 and work holds 7 items; its element 3 lands at
        // position 4, the first of the far half.
        const auto nth = work.begin() + (median - lower - 1);
        std::nth_element(work.begin(), nth, work.end(), VPFarther);
        for (UInt32 i = lower + 1; i < upper; ++i) fIndex[i] = work[i - lower - 1].index;
        fThreshold[lower] = std::sqrt(nth->distance2);
        // Only the near half recurses while the loop takes the far half, so the depth grows with
        // the logarithm of the range.
        BuildRange(lower + 1, median, random, work);
        lower = median;
    }
}

struct VPTree::Query {
    const float* target;
    size_t k;
    std::vector<VPNeighbour>* heap;
    // Starts infinite, so no half is skipped before k items are held.
    double tau;  // distance of the farthest kept item once k are kept
};

void VPTree::SearchRange(UInt32 lower, UInt32 upper, Query& q) const
{
    while (lower < upper) {
        const double d2 = Distance2(fItems.data() + static_cast<size_t>(lower) * fD, q.target, fD);
        const VPNeighbour item{d2, fIndex[lower]};
        std::vector<VPNeighbour>& heap = *q.heap;
        if (heap.size() < q.k) {
            heap.push_back(item);
            std::push_heap(heap.begin(), heap.end(), VPFarther);
            if (heap.size() == q.k) q.tau = std::sqrt(heap.front().distance2);
        } else if (VPFarther(item, heap.front())) {
            std::pop_heap(heap.begin(), heap.end(), VPFarther);
            heap.back() = item;
            std::push_heap(heap.begin(), heap.end(), VPFarther);
            q.tau = std::sqrt(heap.front().distance2);
        }
        // A single item has no halves, and its threshold was never set by BuildRange.
        if (upper - lower == 1) return;
        const UInt32 median = (upper + lower) / 2;
        const double d = std::sqrt(d2), mu = fThreshold[lower];
        // Rounding of the distances may bend the triangle inequality slightly:
        // the tests give way by a hair so that no true neighbour is passed.
        const double slack = 1e-9 * (d + mu) + 1e-30;
        // The half holding the target goes first, as it is likelier to shrink tau before the other
        // is tested. With d 3, mu 5 and tau 1 the far half is skipped, since 3 + 1 is below 5.
        if (d < mu) {
            if (d - q.tau <= mu + slack) SearchRange(lower + 1, median, q);
            if (!(d + q.tau >= mu - slack)) return;
            lower = median;
        } else {
            if (d + q.tau >= mu - slack) SearchRange(median, upper, q);
            if (!(d - q.tau <= mu + slack)) return;
            upper = median;
            lower = lower + 1;
        }
    }
}

void VPTree::Search(const float* target, long k, std::vector<VPNeighbour>& out,
                    std::vector<VPNeighbour>& scratch) const
{
    out.clear();
    scratch.clear();
    if (k <= 0 || fN == 0) return;
    // Capping k at fN lets the heap fill, so tau becomes finite even when more rows are asked for
    // than exist.
    Query q{target, static_cast<size_t>(std::min(k, fN)), &scratch, std::numeric_limits<double>::infinity()};
    SearchRange(0, static_cast<UInt32>(fN), q);
    out.assign(scratch.begin(), scratch.end());
    std::sort(out.begin(), out.end(), VPFarther);
}
