#pragma once
// A vantage-point tree over N rows of D floats for exact k-nearest-neighbour
// queries. Each query keeps its own bound, so queries may run on several
// threads at once over one tree. Distances are Euclidean, computed in
// double; equal distances are ordered by row index.
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class TSNERandom;

struct VPNeighbour {
    double distance2 = 0.0;  // squared distance to the query
    UInt32 index = 0;        // row of the input
};

class VPTree {
public:
    // Copies the rows; vantage points are drawn from random.
    void Build(const float* X, long N, long D, TSNERandom& random);

    // The k nearest rows to target (D floats), nearest first, into out;
    // scratch is the caller's, reused between queries.
    void Search(const float* target, long k, std::vector<VPNeighbour>& out,
                std::vector<VPNeighbour>& scratch) const;

    long Size() const { return fN; }
    // The input row at a position of the tree's order, in which rows near
    // each other in position lie near each other in space.
    UInt32 RowAt(long position) const { return fIndex[static_cast<size_t>(position)]; }

    static double Distance2(const float* a, const float* b, long D);

private:
    struct Query;
    void BuildRange(UInt32 lower, UInt32 upper, TSNERandom& random, std::vector<VPNeighbour>& work);
    void SearchRange(UInt32 lower, UInt32 upper, Query& q) const;

    long fN = 0;
    long fD = 0;
    std::vector<float> fItems;      // rows in tree order
    std::vector<UInt32> fIndex;     // input row of each tree position
    std::vector<double> fThreshold; // distance from the vantage at a position to its median
};
