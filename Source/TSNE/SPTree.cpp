#include "Source/TSNE/SPTree.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"

#include <algorithm>
#include <cfloat>
#include <new>
#include <stdexcept>

namespace {

constexpr double kSPTreeNodesPerPoint = 3.5;
constexpr long kSPTreeMinPoints = 20000;
constexpr size_t kSPTreeGrowthLimit = 10;

}  // namespace

void SPTree::PreAllocate(long N)
{
    const size_t base = static_cast<size_t>(static_cast<double>(std::max(N, kSPTreeMinPoints)) * kSPTreeNodesPerPoint);
    try {
        if (fNodes.size() < base) fNodes.resize(base);
        if (fPoints.capacity() < static_cast<size_t>(std::max(N, 0L))) fPoints.reserve(static_cast<size_t>(N));
    } catch (const std::exception&) {
        // bad_alloc, or a length beyond what a vector can hold.
        ClearPreAllocation();
        Throw_(memFullErr);
    }
    fMaxNodes = std::max(fMaxNodes, base * kSPTreeGrowthLimit);
    fNodeCount = 0;
}

void SPTree::ClearPreAllocation()
{
    std::vector<SPTreeNode>().swap(fNodes);
    std::vector<SPTreePoint>().swap(fPoints);
    fNodeCount = 0;
    fMaxNodes = 0;
}

UInt32 SPTree::TakeNode()
{
    if (fNodeCount == fNodes.size()) {
        // Full: grow within the step's limit, else give the step up.
        const size_t grown = std::min(fNodes.size() * 2 + 1024, fMaxNodes);
        if (grown <= fNodes.size()) Throw_(memFullErr);
        try {
            fNodes.resize(grown);
        } catch (const std::bad_alloc&) {
            Throw_(memFullErr);
        }
    }
    return static_cast<UInt32>(fNodeCount++);
}

void SPTree::Build(const float* Y, long N)
{
    fNodeCount = 0;
    if (fMaxNodes == 0) PreAllocate(N);
    try {
        fPoints.resize(static_cast<size_t>(std::max(N, 0L)));
    } catch (const std::bad_alloc&) {
        Throw_(memFullErr);
    }
    if (N <= 0) return;
    double sum[2] = {0.0, 0.0};
    float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (long n = 0; n < N; ++n) {
        SPTreePoint& p = fPoints[static_cast<size_t>(n)];
        p.x = Y[2 * n];
        p.y = Y[2 * n + 1];
        p.index = static_cast<UInt32>(n);
        p.leaf = 0;
        sum[0] += p.x;
        sum[1] += p.y;
        lo[0] = std::min(lo[0], p.x);
        hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[1] = std::max(hi[1], p.y);
    }
    float centre[2], half[2];
    for (int d = 0; d < 2; ++d) {
        centre[d] = static_cast<float>(sum[d] / static_cast<double>(N));
        half[d] = static_cast<float>(std::max(static_cast<double>(hi[d] - centre[d]),
                                              static_cast<double>(centre[d] - lo[d])) + 0.00001);
    }
    BuildCell(0, static_cast<UInt32>(N), centre[0], centre[1], half[0], half[1], 0);
}

// Builds the cell over points begin .. end - 1 (none empty) and, before its
// children, in depth-first order.
void SPTree::BuildCell(UInt32 begin, UInt32 end, float cx, float cy, float hx, float hy, int depth)
{
    const UInt32 self = TakeNode();
    SPTreePoint* pts = fPoints.data();
    double sx = 0.0, sy = 0.0;
    bool same = true;
    const float x0 = pts[begin].x, y0 = pts[begin].y;
    for (UInt32 i = begin; i < end; ++i) {
        sx += pts[i].x;
        sy += pts[i].y;
        same = same && pts[i].x == x0 && pts[i].y == y0;
    }
    const UInt32 count = end - begin;
    // The children's centres; a cell too small to split in float stays whole.
    const float qx = 0.5f * hx, qy = 0.5f * hy;
    const bool splittable = cx - qx != cx && cx + qx != cx && cy - qy != cy && cy + qy != cy;
    {
        SPTreeNode& node = fNodes[self];
        node.x = static_cast<float>(sx / count);
        node.y = static_cast<float>(sy / count);
        node.count = static_cast<float>(count);
    }
    if (count == 1 || same || !splittable || depth >= kMaxDepth) {
        SPTreeNode& node = fNodes[self];
        node.width2 = -1.0f;
        if (same) {
            node.x = x0;
            node.y = y0;
        }
        for (UInt32 i = begin; i < end; ++i) pts[i].leaf = self;
        node.next = self + 1;
        return;
    }
    fNodes[self].width2 = std::max(hx, hy) * std::max(hx, hy);
    // Quadrant q: bit 0 set for x below the centre, bit 1 for y below; the
    // centre line belongs to the upper side.
    UInt32 bounds[5];
    bounds[0] = begin;
    {
        // By y first (upper half first), then each half by x.
        SPTreePoint* mid = std::partition(pts + begin, pts + end, [cy](const SPTreePoint& p) { return p.y >= cy; });
        const UInt32 m = static_cast<UInt32>(mid - pts);
        SPTreePoint* a = std::partition(pts + begin, pts + m, [cx](const SPTreePoint& p) { return p.x >= cx; });
        SPTreePoint* b = std::partition(pts + m, pts + end, [cx](const SPTreePoint& p) { return p.x >= cx; });
        bounds[1] = static_cast<UInt32>(a - pts);
        bounds[2] = m;
        bounds[3] = static_cast<UInt32>(b - pts);
        bounds[4] = end;
    }
    for (int q = 0; q < 4; ++q) {
        if (bounds[q] == bounds[q + 1]) continue;
        const float ccx = (q & 1) ? static_cast<float>(static_cast<double>(cx) - qx) : static_cast<float>(static_cast<double>(cx) + qx);
        const float ccy = (q & 2) ? static_cast<float>(static_cast<double>(cy) - qy) : static_cast<float>(static_cast<double>(cy) + qy);
        BuildCell(bounds[q], bounds[q + 1], ccx, ccy, qx, qy, depth + 1);
    }
    fNodes[self].next = static_cast<UInt32>(fNodeCount);
}

void SPTree::ComputeNonEdgeForces(long p, float theta, float* rep, float& normaliser) const
{
    const SPTreePoint& pt = fPoints[static_cast<size_t>(p)];
    const SPTreeNode* nodes = fNodes.data();
    const UInt32 end = static_cast<UInt32>(fNodeCount), own = pt.leaf;
    const float px = pt.x, py = pt.y, t2 = theta * theta;
    float rx = 0.0f, ry = 0.0f, z = 0.0f;
    UInt32 i = 0;
    while (i < end) {
        const SPTreeNode& node = nodes[i];
        const float dx = px - node.x, dy = py - node.y;
        const float d2 = dx * dx + dy * dy;
        // A leaf's width2 of -1 always passes.
        if (node.width2 < t2 * d2) {
            const float q = 1.0f / (1.0f + d2);
            const float m = (node.count - (i == own ? 1.0f : 0.0f)) * q;
            z += m;
            const float mq = m * q;
            rx += mq * dx;
            ry += mq * dy;
            i = node.next;
        } else {
            ++i;
        }
    }
    rep[0] += rx;
    rep[1] += ry;
    normaliser += z;
}

void SPTree::ComputeEdgeForces(long first, long last, const UInt32* rowStart, const UInt32* neighbour,
                               const float* affinity, const float* Y, float* attraction)
{
    for (long n = first; n <= last; ++n) {
        const float yx = Y[2 * n], yy = Y[2 * n + 1];
        float ax = 0.0f, ay = 0.0f;
        for (UInt32 e = rowStart[n], stop = rowStart[n + 1]; e < stop; ++e) {
            const UInt32 j = neighbour[e];
            const float dx = yx - Y[2 * j], dy = yy - Y[2 * j + 1];
            const float f = affinity[e] / (1.0f + dx * dx + dy * dy);
            ax += f * dx;
            ay += f * dy;
        }
        attraction[2 * n] += ax;
        attraction[2 * n + 1] += ay;
    }
}
