#pragma once
// The Barnes-Hut quadtree over a two-dimensional layout, rebuilt at every
// gradient step. The children of a cell lie side by side as one group of
// four lanes, so a walk tests all four at once; the groups come from a pool
// the engine keeps between steps. Group 0 holds the root in lane 0.
// A leaf holds one point and its exact duplicates (or points closer than
// 2^-32 of the root cell); empty cells and cells whose points all lie in one
// quarter are not stored. The points are kept in the order of the leaves,
// so neighbouring queries walk neighbouring paths.
#include "Platform/Toolbox/MacTypes.h"

#include <atomic>
#include <vector>

// Four cells side by side: the children of one cell. A leaf or an empty
// lane has width2 -1 and link -1; an empty lane has count 0.
struct SPTreeQuad {
    float x[4];       // centres of mass
    float y[4];
    float count[4];   // points in the cell, duplicates included
    float width2[4];  // square of the cell's largest half-width
    SInt32 link[4];   // the group of the cell's children
};

class SPTree;

// Work record of worker function 22: builds pieces of a planned tree.
struct MP_tSNE_TreePieces {
    SPTree* tree = nullptr;
    std::atomic<long>* next = nullptr;  // number of the next piece to build
    std::atomic<long>* done = nullptr;  // pieces built
};

struct SPTreePoint {
    float x = 0.0f;
    float y = 0.0f;
    UInt32 index = 0;  // the point's row in the layout
    UInt32 leaf = 0;   // its leaf: 4 x group + lane
};

class SPTree {
public:
    // Makes room for a tree of N points: max(N, 20000) + 1 groups (a tree of
    // N points has fewer than N cells with children). Throws memFullErr when
    // the room cannot be had, leaving the pool empty. The next build sorts
    // afresh.
    void PreAllocate(long N);
    // Builds the tree over the N points of Y (row-major x, y), making the
    // pool first when it is too small; pieces of a large tree are built by up
    // to slices threads of the pool, with the same result. Throws memFullErr
    // when memory runs out.
    void Build(const float* Y, long N, long slices = 1);
    // Worker side of a parallel build: builds planned pieces, taking their
    // numbers from next until none is left, counting each in done.
    void BuildPlannedPieces(std::atomic<long>& next, std::atomic<long>& done);
    // Releases the pool and the points.
    void ClearPreAllocation();

    // Repulsion on the count points at leaf-order positions p ..
    // p + count - 1: for each, the summed q^2 x (y - centre) added to its row
    // of repulsion (N x 2, by point) and the summed q added to
    // normaliser[0 .. count - 1], q = 1 / (1 + squared distance). A cell is
    // taken whole when it is a leaf or its largest half-width is below theta
    // x its distance; the point itself is left out.
    void ComputeNonEdgeForces(long p, long count, float theta, float* repulsion, float* normaliser) const;

    // Attraction of points first .. last (inclusive): factor x the sum over
    // the stored affinities of row n of affinity / (1 + |y_n - y_j|^2) x
    // (y_n - y_j), added to attraction[2n..2n+1].
    static void ComputeEdgeForces(long first, long last, const UInt32* rowStart, const UInt32* neighbour,
                                  const float* affinity, float factor, const float* Y, float* attraction);

    long QuadCount() const { return static_cast<long>(fQuadCount); }
    long PointCount() const { return static_cast<long>(fPoints.size()); }
    long Capacity() const { return static_cast<long>(fQuads.size()); }
    const SPTreeQuad* Quads() const { return fQuads.data(); }
    const SPTreePoint* Points() const { return fPoints.data(); }

private:
    struct SPTreeKey {
        UInt64 key;    // the point's path: two bits per level, root first
        UInt32 index;  // its row
    };
    // Where a build writes its groups.
    struct SPTreeOut {
        SPTreeQuad* quads;
        size_t count;
        size_t capacity;
        bool full;
    };
    // A cell of a parallel build: one above the pieces, or a piece.
    struct SPTreePlanned {
        UInt32 begin;
        UInt32 end;
        int level;
        SInt32 piece;      // -1 above the pieces
        UInt32 next;       // the entry after this one's subtree
        UInt32 group;      // where the cell is a lane
        int lane;
        UInt32 children;   // the group of its children, above the pieces
        double sx, sy;     // sums of its points' coordinates
    };
    struct SPTreePiece {
        UInt32 begin = 0;
        UInt32 end = 0;
        UInt32 group = 0;        // the lane of its cell
        int lane = 0;
        size_t firstGroup = 0;   // the groups it fills
        size_t endGroup = 0;
        double sx = 0.0;
        double sy = 0.0;
        bool full = false;
    };
    void SortKeys();
    // A cleared group at out (count left when out is full).
    static UInt32 TakeQuad(SPTreeOut& out);
    // Puts the cell of points begin .. end - 1 into lane of group q at out
    // and builds its children there; the sums of the points' coordinates
    // come back.
    void FillLane(UInt32 begin, UInt32 end, SPTreeOut& out, UInt32 q, int lane, double& sx, double& sy);
    void BuildInParallel(UInt32 N, long slices);
    size_t CountGroups(UInt32 begin, UInt32 end) const;
    void Plan(UInt32 begin, UInt32 end, UInt32 grain, UInt32 group, int lane);

    std::vector<SPTreeQuad> fQuads;
    std::vector<SPTreePoint> fPoints;
    std::vector<SPTreeKey> fKeys;
    std::vector<SPTreeKey> fSortWork;
    std::vector<UInt8> fSplit;  // level where the paths of points p and p + 1 part
    float fHalfWidths[33] = {};
    size_t fQuadCount = 0;
    std::vector<SPTreePlanned> fPlan;
    std::vector<SPTreePiece> fPieces;
    size_t fPieceCount = 0;
    std::vector<MP_tSNE_TreePieces> fPieceRecords;
};
