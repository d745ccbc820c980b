#include "Source/Data/TSNE/SPTree.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/MultiProcessing/MPTaskFunctions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cfloat>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

constexpr long kSPTreeMinPoints = 20000;
// Trees of fewer points are built on one thread; pieces of the others hold
// at least this many points.
constexpr long kSPTreeParallelPoints = 8192;
constexpr UInt32 kSPTreeGrain = 1024;

}  // namespace

void SPTree::PreAllocate(long N)
{
    // A tree of N points has fewer than N cells with children, so N + 1
    // groups of four hold it.
    const size_t groups = static_cast<size_t>(std::max(N, kSPTreeMinPoints)) + 1;
    try {
        if (fQuads.size() < groups) fQuads.resize(groups);
        if (fPoints.capacity() < static_cast<size_t>(std::max(N, 0L))) fPoints.reserve(static_cast<size_t>(N));
    } catch (const std::exception&) {
        // bad_alloc, or a length beyond what a vector can hold.
        ClearPreAllocation();
        Throw_(memFullErr);
    }
    fQuadCount = 0;
    // A new layout starts its sort afresh.
    fKeys.clear();
}

void SPTree::ClearPreAllocation()
{
    std::vector<SPTreeQuad>().swap(fQuads);
    std::vector<SPTreePoint>().swap(fPoints);
    std::vector<SPTreeKey>().swap(fKeys);
    std::vector<SPTreeKey>().swap(fSortWork);
    std::vector<UInt8>().swap(fSplit);
    std::vector<SPTreePlanned>().swap(fPlan);
    std::vector<SPTreePiece>().swap(fPieces);
    fPieceCount = 0;
    fQuadCount = 0;
}

namespace {

// The bits of v spread to the even places of a 64-bit word.
inline UInt64 SPTreeSpread(UInt32 v)
{
    UInt64 x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    x = (x | (x << 2)) & 0x3333333333333333ULL;
    x = (x | (x << 1)) & 0x5555555555555555ULL;
    return x;
}

// The cell of a coordinate on a grid of 2^32 steps over [low, low + 2 half).
inline UInt32 SPTreeGridStep(float v, double low, double scale)
{
    const double u = (static_cast<double>(v) - low) * scale;
    if (!(u > 0.0)) return 0;
    if (u >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<UInt32>(u);
}

}  // namespace

void SPTree::Build(const float* Y, long N, long slices)
{
    fQuadCount = 0;
    if (fQuads.size() < static_cast<size_t>(std::max(N, 0L)) + 1) PreAllocate(N);
    // The order of the last build is the start of this one's sort: from one
    // step to the next few points change places.
    const bool sameSet = fKeys.size() == static_cast<size_t>(std::max(N, 0L));
    try {
        fPoints.resize(static_cast<size_t>(std::max(N, 0L)));
        fKeys.resize(static_cast<size_t>(std::max(N, 0L)));
        fSortWork.resize(static_cast<size_t>(std::max(N, 0L)));
        fSplit.resize(static_cast<size_t>(std::max(N, 0L)));
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
    if (N <= 0) return;
    double sum[2] = {0.0, 0.0};
    float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (long n = 0; n < N; ++n) {
        const float x = Y[2 * n], y = Y[2 * n + 1];
        sum[0] += x;
        sum[1] += y;
        lo[0] = std::min(lo[0], x);
        hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], y);
        hi[1] = std::max(hi[1], y);
    }
    double centre[2], half[2];
    for (int d = 0; d < 2; ++d) {
        centre[d] = static_cast<float>(sum[d] / static_cast<double>(N));
        half[d] = static_cast<float>(std::max(static_cast<double>(hi[d] - static_cast<float>(centre[d])),
                                              static_cast<double>(static_cast<float>(centre[d]) - lo[d])) + 0.00001);
    }
    // Half-widths of the cells by level.
    fHalfWidths[0] = static_cast<float>(std::max(half[0], half[1]));
    for (int level = 1; level < 33; ++level) fHalfWidths[level] = 0.5f * fHalfWidths[level - 1];
    // Each point's path down the tree: a pair of bits per level, x above y,
    // the upper half of a cell first.
    const double scaleX = 2147483648.0 / half[0], scaleY = 2147483648.0 / half[1];
    const double lowX = centre[0] - half[0], lowY = centre[1] - half[1];
    for (long p = 0; p < N; ++p) {
        SPTreeKey& k = fKeys[static_cast<size_t>(p)];
        if (!sameSet) k.index = static_cast<UInt32>(p);
        const UInt32 n = k.index;
        const UInt32 gx = ~SPTreeGridStep(Y[2 * n], lowX, scaleX), gy = ~SPTreeGridStep(Y[2 * n + 1], lowY, scaleY);
        k.key = (SPTreeSpread(gx) << 1) | SPTreeSpread(gy);
    }
    SortKeys();
    for (long p = 0; p < N; ++p) {
        const UInt32 n = fKeys[static_cast<size_t>(p)].index;
        fPoints[static_cast<size_t>(p)] = {Y[2 * n], Y[2 * n + 1], n, 0};
    }
    // The level at which each point's path parts from the next one's (32
    // for equal paths).
    for (long p = 0; p + 1 < N; ++p) {
        const UInt64 differ = fKeys[static_cast<size_t>(p)].key ^ fKeys[static_cast<size_t>(p + 1)].key;
        fSplit[static_cast<size_t>(p)] = static_cast<UInt8>(differ == 0 ? 32 : std::countl_zero(differ) / 2);
    }
    if (slices > 1 && N >= kSPTreeParallelPoints && gMPTaskController != nullptr) {
        BuildInParallel(static_cast<UInt32>(N), slices);
        return;
    }
    SPTreeOut out{fQuads.data(), 0, fQuads.size(), false};
    const UInt32 root = TakeQuad(out);
    double sx, sy;
    FillLane(0, static_cast<UInt32>(N), out, root, 0, sx, sy);
    if (out.full) Throw_(memFullErr);
    fQuadCount = out.count;
}

UInt32 SPTree::TakeQuad(SPTreeOut& out)
{
    if (out.count == out.capacity) {
        out.full = true;
        return 0;
    }
    SPTreeQuad& q = out.quads[out.count];
    for (int l = 0; l < 4; ++l) {
        q.x[l] = 0.0f;
        q.y[l] = 0.0f;
        q.count[l] = 0.0f;
        q.width2[l] = -1.0f;
        q.link[l] = -1;
    }
    return static_cast<UInt32>(out.count++);
}

// The cells above pieces of at most grain points are planned here, with
// the groups every piece will fill; the pieces are built on the workers
// straight into their groups, then the planned cells are filled in from
// their children. The groups are numbered as one build would number them.
void SPTree::BuildInParallel(UInt32 N, long slices)
{
    const UInt32 grain = std::max<UInt32>(kSPTreeGrain, N / static_cast<UInt32>(4 * slices));
    fPlan.clear();
    fPieceCount = 0;
    SPTreeOut top{fQuads.data(), 0, fQuads.size(), false};
    const UInt32 root = TakeQuad(top);
    fQuadCount = top.count;
    try {
        Plan(0, N, grain, root, 0);
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
    if (fQuadCount > fQuads.size()) Throw_(memFullErr);
    std::atomic<long> next{0}, done{0};
    const long pieces = static_cast<long>(fPieceCount);
    fPieceRecords.assign(static_cast<size_t>(std::min(slices, pieces)), MP_tSNE_TreePieces{this, &next, &done});
    {
        MPTaskList list;
        StWaitForTasks wait(list);
        for (size_t s = 1; s < fPieceRecords.size(); ++s)
            gMPTaskController->DoTask({kMP_tSNE_BuildTree, &fPieceRecords[s], nullptr}, list, false, true);
        MPProgress progress;
        MPDoFunctionCall(kMP_tSNE_BuildTree, &fPieceRecords[0], progress, 0);
        // Without sleeping until all pieces are done, as between force passes.
        for (int spin = 0; done.load(std::memory_order_acquire) < pieces; ++spin)
            if (spin >= 256) std::this_thread::yield();
        gMPTaskController->WaitForTasks(list, -1);
    }
    for (size_t k = 0; k < fPieceCount; ++k)
        if (fPieces[k].full) Throw_(memFullErr);
    // The planned cells, children before parents.
    for (size_t p = fPlan.size(); p-- > 0;) {
        SPTreePlanned& planned = fPlan[p];
        if (planned.piece >= 0) {
            planned.sx = fPieces[static_cast<size_t>(planned.piece)].sx;
            planned.sy = fPieces[static_cast<size_t>(planned.piece)].sy;
            continue;
        }
        planned.sx = 0.0;
        planned.sy = 0.0;
        for (size_t k = p + 1; k < planned.next; k = fPlan[k].next) {
            planned.sx += fPlan[k].sx;
            planned.sy += fPlan[k].sy;
        }
        const UInt32 count = planned.end - planned.begin;
        const float half = fHalfWidths[planned.level];
        SPTreeQuad& into = fQuads[planned.group];
        into.x[planned.lane] = static_cast<float>(planned.sx / count);
        into.y[planned.lane] = static_cast<float>(planned.sy / count);
        into.count[planned.lane] = static_cast<float>(count);
        into.width2[planned.lane] = half * half;
        into.link[planned.lane] = static_cast<SInt32>(planned.children);
    }
}

// Groups a build of points begin .. end - 1 takes: one per cell with
// children, a cell being where neighbouring paths part at one level.
size_t SPTree::CountGroups(UInt32 begin, UInt32 end) const
{
    const UInt8* split = fSplit.data();
    UInt8 open[34];
    int depth = 0;
    size_t count = 0;
    for (UInt32 i = begin; i + 1 < end; ++i) {
        const UInt8 level = split[i];
        if (level >= 32) continue;  // equal paths share a leaf
        while (depth > 0 && open[depth - 1] > level) --depth;
        if (depth == 0 || open[depth - 1] < level) {
            open[depth++] = level;
            ++count;
        }
    }
    return count;
}

void SPTree::Plan(UInt32 begin, UInt32 end, UInt32 grain, UInt32 group, int lane)
{
    const size_t self = fPlan.size();
    fPlan.push_back({begin, end, 0, -1, 0, group, lane, 0, 0.0, 0.0});
    const SPTreeKey* keys = fKeys.data();
    const UInt64 differ = keys[begin].key ^ keys[end - 1].key;
    if (end - begin <= grain || differ == 0) {
        if (fPieceCount == fPieces.size()) fPieces.emplace_back();
        SPTreePiece& piece = fPieces[fPieceCount];
        piece.begin = begin;
        piece.end = end;
        piece.group = group;
        piece.lane = lane;
        piece.firstGroup = fQuadCount;
        fQuadCount += CountGroups(begin, end);
        piece.endGroup = fQuadCount;
        fPlan[self].piece = static_cast<SInt32>(fPieceCount++);
        fPlan[self].next = static_cast<UInt32>(self + 1);
        return;
    }
    const int level = std::countl_zero(differ) / 2;
    fPlan[self].level = level;
    if (fQuadCount >= fQuads.size()) Throw_(memFullErr);
    SPTreeOut out{fQuads.data(), fQuadCount, fQuads.size(), false};
    const UInt32 children = TakeQuad(out);
    fQuadCount = out.count;
    fPlan[self].children = children;
    const UInt8* split = fSplit.data();
    UInt32 from = begin;
    int childLane = 0;
    for (UInt32 i = begin; i + 1 < end; ++i)
        if (split[i] == level) {
            Plan(from, i + 1, grain, children, childLane++);
            from = i + 1;
        }
    Plan(from, end, grain, children, childLane);
    fPlan[self].next = static_cast<UInt32>(fPlan.size());
}

void SPTree::BuildPlannedPieces(std::atomic<long>& next, std::atomic<long>& done)
{
    for (;;) {
        const long k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= static_cast<long>(fPieceCount)) return;
        SPTreePiece& piece = fPieces[static_cast<size_t>(k)];
        SPTreeOut out{fQuads.data(), piece.firstGroup, std::min(piece.endGroup, fQuads.size()), false};
        FillLane(piece.begin, piece.end, out, piece.group, piece.lane, piece.sx, piece.sy);
        piece.full = out.full || out.count != piece.endGroup;
        done.fetch_add(1, std::memory_order_release);
    }
}

// Stable: by insertion while the keys are nearly in order, else by bytes,
// least significant first, skipping bytes that all keys share.
void SPTree::SortKeys()
{
    {
        SPTreeKey* k = fKeys.data();
        const size_t N = fKeys.size();
        size_t moves = 0;
        const size_t budget = 4 * N;
        size_t i = 1;
        for (; i < N && moves <= budget; ++i) {
            if (!(k[i].key < k[i - 1].key)) continue;
            const SPTreeKey item = k[i];
            size_t j = i;
            for (; j > 0 && item.key < k[j - 1].key; --j) k[j] = k[j - 1];
            k[j] = item;
            moves += i - j;
        }
        if (i >= N && moves <= budget) return;
    }
    const size_t N = fKeys.size();
    size_t counts[8][256] = {};
    for (const SPTreeKey& k : fKeys)
        for (int b = 0; b < 8; ++b) ++counts[b][(k.key >> (8 * b)) & 0xFF];
    SPTreeKey* from = fKeys.data();
    SPTreeKey* to = fSortWork.data();
    for (int b = 0; b < 8; ++b) {
        size_t* c = counts[b];
        if (c[(from[0].key >> (8 * b)) & 0xFF] == N) continue;
        size_t offset = 0;
        for (int v = 0; v < 256; ++v) {
            const size_t n = c[v];
            c[v] = offset;
            offset += n;
        }
        for (size_t i = 0; i < N; ++i) to[c[(from[i].key >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != fKeys.data()) std::copy(from, from + N, fKeys.data());
}

// Fills lane of group q with the cell of points begin .. end - 1 (sorted by
// path) and builds the group of its children. A cell whose points all go
// the same way is not stored: its only child stands for it, which takes the
// same summaries. The points' sums come back for the parent's centre of
// mass; a leaf's points get lane 4q + lane as their leaf.
void SPTree::FillLane(UInt32 begin, UInt32 end, SPTreeOut& out, UInt32 q, int lane, double& sx, double& sy)
{
    SPTreePoint* pts = fPoints.data();
    const SPTreeKey* keys = fKeys.data();
    const UInt32 count = end - begin;
    const UInt64 differ = keys[begin].key ^ keys[end - 1].key;
    sx = 0.0;
    sy = 0.0;
    if (count == 1 || differ == 0) {
        // One point, or points closer than the finest cell.
        bool same = true;
        const UInt32 leaf = 4 * q + static_cast<UInt32>(lane);
        for (UInt32 i = begin; i < end; ++i) {
            sx += pts[i].x;
            sy += pts[i].y;
            same = same && pts[i].x == pts[begin].x && pts[i].y == pts[begin].y;
            pts[i].leaf = leaf;
        }
        SPTreeQuad& into = out.quads[q];
        into.x[lane] = same ? pts[begin].x : static_cast<float>(sx / count);
        into.y[lane] = same ? pts[begin].y : static_cast<float>(sy / count);
        into.count[lane] = static_cast<float>(count);
        into.width2[lane] = -1.0f;
        into.link[lane] = -1;
        return;
    }
    // The level where the paths part, and the half-width of its cells.
    const int level = std::countl_zero(differ) / 2;
    const float half = fHalfWidths[level];
    const UInt32 children = TakeQuad(out);
    if (out.full) return;
    // The children part where neighbouring paths part at this level.
    const UInt8* split = fSplit.data();
    UInt32 from = begin;
    int childLane = 0;
    double cx, cy;
    for (UInt32 i = begin; i + 1 < end; ++i)
        if (split[i] == level) {
            FillLane(from, i + 1, out, children, childLane++, cx, cy);
            sx += cx;
            sy += cy;
            from = i + 1;
        }
    FillLane(from, end, out, children, childLane, cx, cy);
    sx += cx;
    sy += cy;
    SPTreeQuad& into = out.quads[q];
    into.x[lane] = static_cast<float>(sx / count);
    into.y[lane] = static_cast<float>(sy / count);
    into.count[lane] = static_cast<float>(count);
    into.width2[lane] = half * half;
    into.link[lane] = static_cast<SInt32>(children);
}

namespace {

typedef float SPTreeV4 __attribute__((vector_size(16)));
typedef SInt32 SPTreeI4 __attribute__((vector_size(16)));

}  // namespace

void SPTree::ComputeNonEdgeForces(long p, long count, float theta, float* repulsion, float* normaliser) const
{
    const SPTreeQuad* quads = fQuads.data();
    const float t2 = theta * theta;
    const SPTreeV4 zero = {}, one = {1.0f, 1.0f, 1.0f, 1.0f};
    const SPTreeI4 laneNumber = {0, 1, 2, 3};
    // Groups still to visit; at most three wait per level besides the one
    // being opened.
    UInt32 stack[4 * 34];
    for (long k = 0; k < count; ++k) {
        const SPTreePoint& pt = fPoints[static_cast<size_t>(p + k)];
        const SPTreeV4 px = {pt.x, pt.x, pt.x, pt.x}, py = {pt.y, pt.y, pt.y, pt.y};
        const SInt32 own = static_cast<SInt32>(pt.leaf);
        // The four cells of a group side by side, each lane summing its own.
        SPTreeV4 rx = {}, ry = {}, z = {};
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const UInt32 g = stack[--top];
            const SPTreeQuad& q = quads[g];
            SPTreeV4 x, y, c, w2;
            SPTreeI4 link;
            std::memcpy(&x, q.x, sizeof x);
            std::memcpy(&y, q.y, sizeof y);
            std::memcpy(&c, q.count, sizeof c);
            std::memcpy(&w2, q.width2, sizeof w2);
            std::memcpy(&link, q.link, sizeof link);
            const SPTreeV4 dx = px - x, dy = py - y;
            const SPTreeV4 d2 = dx * dx + dy * dy;
            // Leaves and empty lanes are always taken, also when a distance
            // is not a number.
            const SPTreeI4 take = (w2 < t2 * d2) | (link < 0);
            const SPTreeV4 qv = one / (one + d2);
            const SPTreeI4 self = (laneNumber + static_cast<SInt32>(4 * g)) == own;
            const SPTreeV4 m = take ? (c - (self ? one : zero)) * qv : zero;
            z += m;
            const SPTreeV4 mq = m * qv;
            rx += mq * dx;
            ry += mq * dy;
            // Open the others, the first lane on top.
            for (int l = 3; l >= 0; --l)
                if (!take[l]) stack[top++] = static_cast<UInt32>(link[l]);
        }
        const UInt32 index = pt.index;
        repulsion[2 * index] += (rx[0] + rx[1]) + (rx[2] + rx[3]);
        repulsion[2 * index + 1] += (ry[0] + ry[1]) + (ry[2] + ry[3]);
        normaliser[k] += (z[0] + z[1]) + (z[2] + z[3]);
    }
}

void SPTree::ComputeEdgeForces(long first, long last, const UInt32* rowStart, const UInt32* neighbour,
                               const float* affinity, float factor, const float* Y, float* attraction)
{
    const SPTreeV4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    for (long n = first; n <= last; ++n) {
        const float yx = Y[2 * n], yy = Y[2 * n + 1];
        UInt32 e = rowStart[n];
        const UInt32 stop = rowStart[n + 1];
        // Eight entries at a time in two sets of four lanes, added at the end
        // in lane order.
        SPTreeV4 ax0 = {}, ay0 = {}, ax1 = {}, ay1 = {};
        for (; e + 8 <= stop; e += 8) {
            const UInt32* j = neighbour + e;
            const SPTreeV4 x0 = {Y[2 * j[0]], Y[2 * j[1]], Y[2 * j[2]], Y[2 * j[3]]};
            const SPTreeV4 y0 = {Y[2 * j[0] + 1], Y[2 * j[1] + 1], Y[2 * j[2] + 1], Y[2 * j[3] + 1]};
            const SPTreeV4 x1 = {Y[2 * j[4]], Y[2 * j[5]], Y[2 * j[6]], Y[2 * j[7]]};
            const SPTreeV4 y1 = {Y[2 * j[4] + 1], Y[2 * j[5] + 1], Y[2 * j[6] + 1], Y[2 * j[7] + 1]};
            SPTreeV4 a0, a1;
            std::memcpy(&a0, affinity + e, sizeof a0);
            std::memcpy(&a1, affinity + e + 4, sizeof a1);
            const SPTreeV4 dx0 = yx - x0, dy0 = yy - y0, dx1 = yx - x1, dy1 = yy - y1;
            const SPTreeV4 f0 = a0 / (one + dx0 * dx0 + dy0 * dy0);
            const SPTreeV4 f1 = a1 / (one + dx1 * dx1 + dy1 * dy1);
            ax0 += f0 * dx0;
            ay0 += f0 * dy0;
            ax1 += f1 * dx1;
            ay1 += f1 * dy1;
        }
        float sx = 0.0f, sy = 0.0f;
        for (int l = 0; l < 4; ++l) {
            sx += ax0[l];
            sy += ay0[l];
        }
        for (int l = 0; l < 4; ++l) {
            sx += ax1[l];
            sy += ay1[l];
        }
        for (; e < stop; ++e) {
            const UInt32 j = neighbour[e];
            const float dx = yx - Y[2 * j], dy = yy - Y[2 * j + 1];
            const float f = affinity[e] / (1.0f + dx * dx + dy * dy);
            sx += f * dx;
            sy += f * dy;
        }
        attraction[2 * n] += factor * sx;
        attraction[2 * n + 1] += factor * sy;
    }
}
