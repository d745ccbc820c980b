/*
 * Builds sets of pixels from rectangles, ovals, arcs, polygons and pen lines, combines them band
 * by band, and answers point and rectangle queries on them. Shapes are put together through
 * QDRegionBuilder, which takes bands from the top down and must be closed with Done, since that
 * fills the bounds and the table Contains searches. Spans that arrive out of order go through
 * SpanAccumulator first, and outlines through the recorder's pooled inversion points; both order
 * them by row before feeding the builder. The set operations share one sweep in Combine, and the
 * framed shapes are differences of two filled ones. Equality compares bands directly, so it
 * depends on the canonical form being kept. The handle functions at the end compute a new region
 * first and then store it in the handle.
 */
#include "Platform/Geometry/QDRegion.h"

#include "Platform/Geometry/QDGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

// Builds a region band by band, from the top; merges a band into the one
// above when it touches it and has the same spans.
class QDRegionBuilder {
public:
    explicit QDRegionBuilder(QDRegion& r) : fR(r) {}

    // Bands must come in order from the top and must not overlap, and edges must hold an even
    // number of strictly rising values. A band without spans or height is dropped, so callers may
    // pass empty rows freely; the gap simply stays out of fBands.
    void Add(SInt32 top, SInt32 bottom, const SInt32* edges, SInt32 count)
    {
        if (count == 0 || bottom <= top) return;
        if (!fR.fBands.empty()) {
            QDRegion::Band& last = fR.fBands.back();
            // Rows 3..4 and 4..5 with the same edges become one band 3..5. Without this merge the
            // same pixels could be stored in two ways, and operator== and IsRectangular would give
            // wrong answers.
            if (last.bottom == top && last.count == count &&
                std::equal(edges, edges + count, fR.fSpans.begin() + last.first)) {
                last.bottom = bottom;
                return;
            }
        }
        // The index of the first edge is the size of fSpans before the insert below, so the band
        // has to be recorded first.
        fR.fBands.push_back(QDRegion::Band{top, bottom, static_cast<SInt32>(fR.fSpans.size()), count});
        fR.fSpans.insert(fR.fSpans.end(), edges, edges + count);
    }
    void Add(SInt32 top, SInt32 bottom, const std::vector<SInt32>& edges)
    {
        Add(top, bottom, edges.data(), static_cast<SInt32>(edges.size()));
    }
    // Must follow the last Add: until then the bounds are still zero and Contains rejects every
    // point.
    void Done() { fR.FinishBounds(); }

    // Span edge lists combined by op; inputs are sorted edge lists (spans may
    // touch or be empty: equal edges cancel), the output is canonical.
    static void CombineEdges(const SInt32* a, SInt32 na, const SInt32* b, SInt32 nb, QDRegion::Op op,
                             std::vector<SInt32>& out)
    {
        out.clear();
        // Sweeps both lists from left to right, flipping inA and inB at their edges, and writes an
        // edge only where the combined state changes. For a = 0, 10 and b = 5, 15 the difference
        // gives 0, 5 and the exclusive or gives 0, 5, 10, 15.
        SInt32 i = 0, j = 0;
        bool inA = false, inB = false, inR = false;
        while (i < na || j < nb) {
            // The next smallest edge of either list; an exhausted list is not read, so it may be a
            // null pointer with count 0.
            SInt32 x = (j >= nb || (i < na && a[i] <= b[j])) ? a[i] : b[j];
            // All edges at x are used up before the state is tested. In 0, 5, 5, 9 the two fives
            // flip inA twice, so nothing is written there and the spans join into 0, 9.
            while (i < na && a[i] == x) {
                inA = !inA;
                ++i;
            }
            while (j < nb && b[j] == x) {
                inB = !inB;
                ++j;
            }
            bool r = false;
            switch (op) {
            case QDRegion::Op::kUnion: r = inA || inB; break;
            case QDRegion::Op::kDifference: r = inA && !inB; break;
            case QDRegion::Op::kIntersection: r = inA && inB; break;
            case QDRegion::Op::kXor: r = inA != inB; break;
            }
            if (r != inR) {
                out.push_back(x);
                inR = r;
            }
        }
    }

private:
    QDRegion& fR;
};

namespace {

// floor(n / d) for d > 0.
inline SInt64 FloorDiv(SInt64 n, SInt64 d)
{
    SInt64 q = n / d;
    // Division truncates toward zero, so a negative quotient with a remainder is one too high: -7
    // / 2 gives -3, and the floor is -4.
    if ((n % d) != 0 && (n < 0)) --q;
    return q;
}

// Uses ceil(x) = -floor(-x): for 7 / 2, FloorDiv(-7, 2) is -4, so the result is 4. Needs d > 0 as
// FloorDiv does.
inline SInt64 CeilDiv(SInt64 n, SInt64 d) { return -FloorDiv(-n, d); }

// Rows of spans [l, r) collected in any order, merged per row.
class SpanAccumulator {
public:
    void Add(SInt32 v, SInt32 l, SInt32 r)
    {
        // Empty spans are dropped here, so Finish can rely on l < r and on a row it meets having
        // at least one span.
        if (l < r) fSpans.push_back(Item{v, l, r});
    }
    QDRegion Finish()
    {
        // Ordering by row and then by left edge lets one pass merge the spans, and hands the rows
        // to the builder from the top down.
        std::sort(fSpans.begin(), fSpans.end(), [](const Item& a, const Item& b) {
            return a.v != b.v ? a.v < b.v : a.l < b.l;
        });
        QDRegion out;
        QDRegionBuilder bb(out);
        std::vector<SInt32> edges;
        size_t i = 0;
        while (i < fSpans.size()) {
            SInt32 v = fSpans[i].v;
            edges.clear();
            SInt32 curL = fSpans[i].l, curR = fSpans[i].r;
            ++i;
            for (; i < fSpans.size() && fSpans[i].v == v; ++i) {
                // The comparison is <= so that touching spans join too: 0..4, 4..6 and 9..12
                // become the edges 0, 6, 9, 12. The maximum keeps the wider end when a span lies
                // inside the current one.
                if (fSpans[i].l <= curR) {
                    curR = std::max(curR, fSpans[i].r);
                } else {
                    edges.push_back(curL);
                    edges.push_back(curR);
                    curL = fSpans[i].l;
                    curR = fSpans[i].r;
                }
            }
            // The last span of the row is still open when the loop ends.
            edges.push_back(curL);
            edges.push_back(curR);
            bb.Add(v, v + 1, edges);
        }
        bb.Done();
        return out;
    }

private:
    struct Item {
        SInt32 v, l, r;
    };
    std::vector<Item> fSpans;
};

inline bool InOval(SInt64 dx, SInt64 dy, SInt64 w, SInt64 h)
{
    // The squares fit in 64 bits for 16-bit rectangles, but their product can reach about 1.8e19,
    // beyond the signed 64-bit range, hence the 128-bit arithmetic.
    __int128 lhs = static_cast<__int128>(dx * dx) * (h * h) + static_cast<__int128>(dy * dy) * (w * w);
    return lhs <= static_cast<__int128>(w * w) * (h * h);
}

// The span of row `row` (0-based) of the oval inscribed in (0, 0, w, h), as
// offsets [s, e) from its left edge; s >= e when the row is empty.
void OvalRow(SInt32 w, SInt32 h, SInt32 row, SInt32& s, SInt32& e)
{
    // Twice the distance from the pixel centre to the oval's centre, which keeps half pixels in
    // integers. With h = 4 the rows give -3, -1, 1, 3.
    SInt64 dy = 2 * static_cast<SInt64>(row) + 1 - h;
    auto inside = [&](SInt64 x) { return InOval(2 * x + 1 - w, dy, w, h); };
    double frac = 1.0 - (static_cast<double>(dy) * dy) / (static_cast<double>(h) * h);
    double dxMax = frac > 0 ? w * std::sqrt(frac) : 0.0;
    // Floating point only supplies a first guess; the two loops below move it to the exact edge
    // with the integer test. For w = h = 4 and row 0, dxMax is about 2.65, the guess is ceil(0.18)
    // = 1, and the test confirms it, giving the span 1..3.
    SInt64 x = static_cast<SInt64>(std::ceil((w - 1 - dxMax) / 2.0));
    x = std::clamp<SInt64>(x, 0, w);
    while (x > 0 && inside(x - 1)) --x;
    while (x < w && !inside(x)) ++x;
    // The oval is symmetric, so the right end mirrors the left. If no pixel passes, x has run up
    // to w and the span comes out as s = w, e = 0, as in the top row of an oval 2 wide and 10
    // high.
    s = static_cast<SInt32>(x);
    e = static_cast<SInt32>(w - x);
}

// The pixels the pen visits on a line: the longer axis steps one pixel, the
// other coordinate is floor(exact + 0.5).
template <typename F>
void WalkLine(Point a, Point b, F&& visit)
{
    SInt64 h1 = a.h, v1 = a.v, h2 = b.h, v2 = b.v;
    SInt64 dh = h2 - h1, dv = v2 - v1;
    if (std::llabs(dh) >= std::llabs(dv)) {
        // Walking always toward larger h makes both directions of travel round alike and so visit
        // the same pixels. The steep branch does the same for v.
        if (dh < 0) {
            std::swap(h1, h2);
            std::swap(v1, v2);
            dh = -dh;
            dv = -dv;
        }
        // Here dv is 0 as well, since dh is the longer axis; the single point is visited once, and
        // the division by 2 * dh below is avoided.
        if (dh == 0) {
            visit(static_cast<SInt32>(h1), static_cast<SInt32>(v1));
            return;
        }
        // floor(exact + 0.5) with both sides multiplied by 2 * dh. From (0, 0) to h = 4, v = 1 the
        // rows are 0, 0, 1, 1, 1: at k = 2 the quotient is (4 + 4) / 8 = 1. FloorDiv keeps the
        // rounding the same for negative coordinates.
        for (SInt64 k = 0; k <= dh; ++k)
            visit(static_cast<SInt32>(h1 + k), static_cast<SInt32>(FloorDiv(2 * v1 * dh + 2 * k * dv + dh, 2 * dh)));
    } else {
        if (dv < 0) {
            std::swap(h1, h2);
            std::swap(v1, v2);
            dh = -dh;
            dv = -dv;
        }
        for (SInt64 k = 0; k <= dv; ++k)
            visit(static_cast<SInt32>(FloorDiv(2 * h1 * dv + 2 * k * dh + dv, 2 * dv)), static_cast<SInt32>(v1 + k));
    }
}

void AddPenLine(SpanAccumulator& acc, Point from, Point to, SInt32 pw, SInt32 ph)
{
    // Per row of the pen's top edge, the range of h visited (contiguous,
    // since a step changes h by at most 1).
    struct Row {
        SInt32 v, minH, maxH;
    };
    std::vector<Row> rows;
    WalkLine(from, to, [&](SInt32 h, SInt32 v) {
        // WalkLine moves v in one direction only, so a row's points arrive together and comparing
        // with the last entry is enough.
        if (!rows.empty() && rows.back().v == v) {
            rows.back().minH = std::min(rows.back().minH, h);
            rows.back().maxH = std::max(rows.back().maxH, h);
        } else {
            rows.push_back(Row{v, h, h});
        }
    });
    // The pen's rectangle is added for a whole run at once. The right end is exclusive, so a run
    // 3..5 with a pen 2 wide covers 3 <= h < 7; the overlaps between neighbouring runs are merged
    // by the accumulator.
    for (const Row& r : rows)
        for (SInt32 k = 0; k < ph; ++k) acc.Add(r.v + k, r.minH, r.maxH + pw);
}

// A shared object that outlives its callers, so that RegionOf can return a reference for a null
// handle too.
const QDRegion& EmptyRegion()
{
    static const QDRegion kEmpty;
    return kEmpty;
}

// Works in 32 bits because the sums may leave the 16-bit range of Rect. The result may be inverted
// when the pen is larger than half the shape; callers treat that as no inner shape.
void Inset32(const Rect& r, SInt32 dh, SInt32 dv, SInt32& l, SInt32& t, SInt32& rr, SInt32& b)
{
    l = r.left + dh;
    t = r.top + dv;
    rr = r.right - dh;
    b = r.bottom - dv;
}

}  // namespace

// ---------------------------------------------------------------------------
// QDRegion

QDRegion::QDRegion(const Rect& r) { *this = FromBounds(r.left, r.top, r.right, r.bottom); }

QDRegion QDRegion::FromBounds(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom)
{
    QDRegion out;
    if (right <= left || bottom <= top) return out;
    QDRegionBuilder bb(out);
    SInt32 edges[2] = {left, right};
    bb.Add(top, bottom, edges, 2);
    bb.Done();
    return out;
}

void QDRegion::FinishBounds()
{
    fBottoms.clear();
    for (const Band& b : fBands) fBottoms.push_back(b.bottom);
    // Zero bounds make the first test in Contains fail for every point, which keeps its search
    // away from an empty table.
    if (fBands.empty()) {
        fLeft = fTop = fRight = fBottom = 0;
        return;
    }
    fTop = fBands.front().top;
    fBottom = fBands.back().bottom;
    fLeft = INT32_MAX;
    fRight = INT32_MIN;
    for (const Band& b : fBands) {
        // Edges are sorted within a band, so the first and last are its extremes; the outermost
        // edges may lie in different bands.
        fLeft = std::min(fLeft, fSpans[b.first]);
        fRight = std::max(fRight, fSpans[b.first + b.count - 1]);
    }
}

// Sound only because the builder joins equal touching bands: a plain rectangle is one band with
// two edges.
bool QDRegion::IsRectangular() const { return fBands.size() <= 1 && (fBands.empty() || fBands[0].count == 2); }

Rect QDRegion::Bounds() const
{
    // A bare cast would wrap 40000 to -25536; the clamp gives 32767 instead.
    auto c = [](SInt32 x) { return static_cast<int16_t>(std::clamp<SInt32>(x, -32768, 32767)); };
    return Rect{c(fTop), c(fLeft), c(fBottom), c(fRight)};
}

bool QDRegion::Contains(SInt32 h, SInt32 v) const
{
    // Besides rejecting far points quickly, this guarantees v < fBottom, so some band with a
    // bottom below v on the page exists for the search to find.
    if (v < fTop || v >= fBottom || h < fLeft || h >= fRight) return false;
    // The first band whose bottom is below v; branch-free, since the gate
    // workers ask for scattered points.
    const SInt32* base = fBottoms.data();
    size_t n = fBottoms.size();
    // The wanted band stays within the n entries from base. If the last bottom of the first half
    // is <= v, that half is skipped. With bottoms 10, 20, 30 and v = 20 base moves past 10 and
    // then past 20, ending on the band whose bottom is 30.
    while (n > 1) {
        size_t half = n / 2;
        base = (base[half - 1] <= v) ? base + half : base;
        n -= half;
    }
    const Band& b = fBands[static_cast<size_t>(base - fBottoms.data())];
    // The band found ends below v but may start below it too, when v falls in a gap between bands.
    if (b.top > v) return false;
    const SInt32* s = fSpans.data() + b.first;
    SInt32 below = 0;
    // Counts the edges at or left of h; an odd count means a span has opened and not yet closed.
    // For edges 2, 5, 8, 10, h = 5 counts 2 and is outside, h = 8 counts 3 and is inside. Short
    // lists are counted without a search.
    if (b.count <= 16) {
        for (SInt32 k = 0; k < b.count; ++k) below += s[k] <= h;
    } else {
        below = static_cast<SInt32>(std::upper_bound(s, s + b.count, h) - s);
    }
    return (below & 1) != 0;
}

bool QDRegion::IntersectsRect(const Rect& r) const
{
    if (r.right <= r.left || r.bottom <= r.top) return false;
    if (r.bottom <= fTop || r.top >= fBottom || r.right <= fLeft || r.left >= fRight) return false;
    for (const Band& b : fBands) {
        if (b.bottom <= r.top) continue;
        if (b.top >= r.bottom) break;
        const SInt32* s = fSpans.data() + b.first;
        // k edges lie at or left of r.left. If k is odd, the leftmost column of r is already in a
        // span; otherwise the next span starts at s[k] and meets r only if that is left of
        // r.right.
        SInt32 k = static_cast<SInt32>(std::upper_bound(s, s + b.count, static_cast<SInt32>(r.left)) - s);
        if (k & 1) return true;
        if (k < b.count && s[k] < r.right) return true;
    }
    return false;
}

SInt64 QDRegion::Area() const
{
    SInt64 total = 0;
    ForEachRect([&](SInt32 l, SInt32 t, SInt32 r, SInt32 b) {
        total += static_cast<SInt64>(r - l) * (b - t);
    });
    return total;
}

// Comparing bands is enough because equal pixel sets have equal bands in canonical form.
bool QDRegion::operator==(const QDRegion& o) const
{
    if (fBands.size() != o.fBands.size()) return false;
    for (size_t i = 0; i < fBands.size(); ++i) {
        const Band& a = fBands[i];
        const Band& b = o.fBands[i];
        if (a.top != b.top || a.bottom != b.bottom || a.count != b.count) return false;
        if (!std::equal(fSpans.begin() + a.first, fSpans.begin() + a.first + a.count, o.fSpans.begin() + b.first))
            return false;
    }
    return true;
}

QDRegion QDRegion::Offset(SInt32 dh, SInt32 dv) const
{
    QDRegion out = *this;
    for (Band& b : out.fBands) {
        b.top += dv;
        b.bottom += dv;
    }
    for (SInt32& x : out.fSpans) x += dh;
    // The copied bounds and fBottoms still describe the old position. Moving the edges equally
    // keeps their order, so the bands need no rebuilding.
    out.FinishBounds();
    return out;
}

QDRegion QDRegion::Combine(const QDRegion& a, const QDRegion& b, Op op)
{
    QDRegion out;
    QDRegionBuilder bb(out);
    std::vector<SInt32> edges;
    const size_t na = a.fBands.size(), nb = b.fBands.size();
    size_t i = 0, j = 0;
    // y is the top of the part not yet handled. The current band of either region ends below y, so
    // testing its top is enough to know whether y is inside it.
    SInt32 y = INT32_MIN;
    while (i < na || j < nb) {
        const Band* ba = i < na ? &a.fBands[i] : nullptr;
        const Band* bB = j < nb ? &b.fBands[j] : nullptr;
        bool aIn = ba && ba->top <= y;
        bool bIn = bB && bB->top <= y;
        if (!aIn && !bIn) {
            // Neither region has pixels at y, so jump to the nearest band top; at least one band
            // remains, or the loop would have ended.
            y = std::min(ba ? ba->top : INT32_MAX, bB ? bB->top : INT32_MAX);
            continue;
        }
        // The strip ends at the next place where either region enters or leaves a band. Rows 0..10
        // and 5..15 give the strips 0..5, 5..10 and 10..15, in which the span lists stay constant.
        SInt32 yEnd = INT32_MAX;
        if (ba) yEnd = std::min(yEnd, aIn ? ba->bottom : ba->top);
        if (bB) yEnd = std::min(yEnd, bIn ? bB->bottom : bB->top);
        QDRegionBuilder::CombineEdges(aIn ? a.fSpans.data() + ba->first : nullptr, aIn ? ba->count : 0,
                                      bIn ? b.fSpans.data() + bB->first : nullptr, bIn ? bB->count : 0, op,
                                      edges);
        bb.Add(y, yEnd, edges);
        y = yEnd;
        // Both indices may advance in one step when the bands end at the same height.
        if (ba && ba->bottom <= y) ++i;
        if (bB && bB->bottom <= y) ++j;
    }
    bb.Done();
    return out;
}

QDRegion QDRegion::Union(const QDRegion& a, const QDRegion& b)
{
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return Combine(a, b, Op::kUnion);
}

QDRegion QDRegion::Difference(const QDRegion& a, const QDRegion& b)
{
    // With nothing to subtract, or nothing to subtract from, the result is a itself.
    if (a.IsEmpty() || b.IsEmpty()) return a;
    return Combine(a, b, Op::kDifference);
}

QDRegion QDRegion::Intersection(const QDRegion& a, const QDRegion& b)
{
    if (a.IsEmpty() || b.IsEmpty()) return QDRegion();
    return Combine(a, b, Op::kIntersection);
}

QDRegion QDRegion::Xor(const QDRegion& a, const QDRegion& b)
{
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return Combine(a, b, Op::kXor);
}

QDRegion QDRegion::Inset(SInt32 dh, SInt32 dv) const
{
    if (IsEmpty() || (dh == 0 && dv == 0)) return *this;
    // Horizontal: each maximal span shrinks or grows on both sides.
    QDRegion h;
    if (dh == 0) {
        h = *this;
    } else {
        QDRegionBuilder bb(h);
        std::vector<SInt32> moved, edges;
        for (const Band& b : fBands) {
            moved.clear();
            for (SInt32 k = 0; k < b.count; k += 2) {
                // A span not wider than 2 * dh vanishes when shrinking. Shrinking only widens the
                // gaps, so the overlap merge is needed for dh < 0 alone.
                SInt32 l = fSpans[b.first + k] + dh, r = fSpans[b.first + k + 1] - dh;
                if (l < r) {
                    moved.push_back(l);
                    moved.push_back(r);
                }
            }
            // Grown spans may overlap: merge them.
            if (dh < 0) {
                // Growing 0..4 and 6..10 by 1 gives -1..5 and 5..11, which touch and must become
                // -1..11.
                edges.clear();
                for (size_t k = 0; k < moved.size(); k += 2) {
                    if (!edges.empty() && moved[k] <= edges.back())
                        edges.back() = std::max(edges.back(), moved[k + 1]);
                    else {
                        edges.push_back(moved[k]);
                        edges.push_back(moved[k + 1]);
                    }
                }
                bb.Add(b.top, b.bottom, edges);
            } else {
                bb.Add(b.top, b.bottom, moved);
            }
        }
        bb.Done();
    }
    if (dv == 0 || h.IsEmpty()) return h;
    // Vertical: the row v keeps the rows v - d .. v + d together, by
    // intersection (inset) or union (outset), built by doubling windows:
    // W(a + b) = W(a) op (W(b) moved up by a).
    const bool shrink = dv > 0;
    const SInt32 d = shrink ? dv : -dv;
    // A window covers d rows above, the row itself and d rows below; the 64-bit type holds the
    // doubled value.
    SInt64 n = 2 * static_cast<SInt64>(d) + 1;
    QDRegion acc, pw = h;
    SInt32 accLen = 0, pwLen = 1;
    bool haveAcc = false;
    // Uses the binary digits of n, taking about log2(n) steps instead of n. For d = 2, n = 5: acc
    // starts as the window of 1 row, pw doubles to 2 and then 4 rows, and the two combine into 5.
    while (n > 0) {
        if (n & 1) {
            if (!haveAcc) {
                acc = pw;
                haveAcc = true;
            } else {
                // pw must start where acc ends, so it is moved up by accLen before accLen grows.
                acc = shrink ? Intersection(acc, pw.Offset(0, -accLen)) : Union(acc, pw.Offset(0, -accLen));
            }
            accLen += pwLen;
        }
        n >>= 1;
        if (n > 0) {
            pw = shrink ? Intersection(pw, pw.Offset(0, -pwLen)) : Union(pw, pw.Offset(0, -pwLen));
            pwLen *= 2;
        }
    }
    // Row v of acc stands for rows v .. v + 2d, so moving down by d centres the window. Shrinking
    // rows 0..10 with d = 2 leaves 0..6 in acc and 2..8 after the move.
    return acc.Offset(0, d);
}

QDRegion QDRegion::Map(const Rect& src, const Rect& dst) const
{
    QDRegion out;
    QDRegionBuilder bb(out);
    std::vector<SInt32> moved, edges;
    for (const Band& b : fBands) {
        SInt32 t = MapCoordinate(b.top, src.top, src.bottom, dst.top, dst.bottom);
        SInt32 bo = MapCoordinate(b.bottom, src.top, src.bottom, dst.top, dst.bottom);
        // Scaling down can map a band's top and bottom to the same row, leaving it no height.
        if (bo <= t) continue;
        moved.clear();
        for (SInt32 k = 0; k < b.count; ++k)
            moved.push_back(MapCoordinate(fSpans[b.first + k], src.left, src.right, dst.left, dst.right));
        // A union with an empty list serves as clean-up: mapped edges 2, 2 disappear, and 0, 3, 3,
        // 5 become 0, 5.
        QDRegionBuilder::CombineEdges(moved.data(), static_cast<SInt32>(moved.size()), nullptr, 0, Op::kUnion,
                                      edges);
        // The mapping is monotonic, so mapped bands keep their order and
        // never overlap.
        bb.Add(t, bo, edges);
    }
    bb.Done();
    return out;
}

// --- shapes ------------------------------------------------------------------

QDRegion QDRegion::FromOval(const Rect& r)
{
    QDRegion out;
    SInt32 w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return out;
    QDRegionBuilder bb(out);
    SInt32 edges[2];
    for (SInt32 row = 0; row < h; ++row) {
        SInt32 s, e;
        OvalRow(w, h, row, s, e);
        // Thin ovals can have empty rows near their top and bottom. Equal neighbouring rows are
        // joined by the builder, so a 4 x 4 oval ends up as three bands.
        if (s >= e) continue;
        edges[0] = r.left + s;
        edges[1] = r.left + e;
        bb.Add(r.top + row, r.top + row + 1, edges, 2);
    }
    bb.Done();
    return out;
}

QDRegion QDRegion::FromRoundRect(const Rect& r, SInt32 ovalWidth, SInt32 ovalHeight)
{
    SInt32 w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return QDRegion();
    SInt32 ow = std::min(ovalWidth, w), oh = std::min(ovalHeight, h);
    // Without a corner oval the corners are square.
    if (ow <= 0 || oh <= 0) return QDRegion(r);
    QDRegion out;
    QDRegionBuilder bb(out);
    SInt32 edges[2];
    for (SInt32 row = 0; row < h; ++row) {
        // -1 marks a row between the corners, which runs the full width. With h = 10 and oh = 4,
        // rows 0 and 1 use oval rows 0 and 1, rows 8 and 9 use oval rows 2 and 3, and the six
        // between use none.
        SInt32 ovalRow = -1;
        if (row < oh / 2)
            ovalRow = row;
        else if (h - 1 - row < oh / 2)
            ovalRow = oh - (h - row);
        SInt32 s = 0, e = ow;
        if (ovalRow >= 0) OvalRow(ow, oh, ovalRow, s, e);
        if (s >= e) continue;
        edges[0] = r.left + s;
        // The oval's right half is anchored to the right side: for ow = 4 and a row span 1..3 the
        // edges are left + 1 and right - 1.
        edges[1] = r.right - (ow - e);
        bb.Add(r.top + row, r.top + row + 1, edges, 2);
    }
    bb.Done();
    return out;
}

QDRegion QDRegion::FromArc(const Rect& r, SInt32 startAngle, SInt32 arcAngle)
{
    if (arcAngle == 0) return QDRegion();
    QDRegion oval = FromOval(r);
    if (arcAngle >= 360 || arcAngle <= -360) return oval;
    // A negative arc is turned into a positive one from its other end: start 90 with arc -30
    // becomes start 60 with arc 30.
    if (arcAngle < 0) {
        startAngle += arcAngle;
        arcAngle = -arcAngle;
    }
    startAngle %= 360;
    // The remainder keeps the sign of the dividend, so -30 stays -30 and becomes 330 here.
    if (startAngle < 0) startAngle += 360;
    // Used as divisors below, but only inside the walk over the oval, which has no pixels when
    // either is zero.
    const double w = static_cast<double>(r.right) - r.left, h = static_cast<double>(r.bottom) - r.top;
    const SInt32 sumH = r.left + r.right, sumV = r.top + r.bottom;
    SpanAccumulator acc;
    oval.ForEachRect([&](SInt32 l, SInt32 t, SInt32 rr, SInt32 b) {
        for (SInt32 v = t; v < b; ++v) {
            SInt32 runStart = 0;
            bool inRun = false;
            for (SInt32 x = l; x < rr; ++x) {
                SInt32 dx = 2 * x + 1 - sumH, dy = 2 * v + 1 - sumV;
                bool in;
                if (dx == 0 && dy == 0) {
                    in = true;
                } else {
                    // With the horizontal part as first argument and the vertical one negated,
                    // since v grows downward, 0 points up and angles grow clockwise. Dividing by w
                    // and h makes 45 degrees point at the rectangle's corner.
                    double deg = std::atan2(dx / w, -(dy / h)) * 180.0 / 3.14159265358979323846;
                    if (deg < 0) deg += 360.0;
                    // The angle past the start, brought into 0..360 so that a wedge may cross 12
                    // o'clock. For start 350 and arc 20, a pixel at 5 degrees gives 15 and is
                    // inside.
                    double rel = deg - startAngle;
                    if (rel < 0) rel += 360.0;
                    in = rel < arcAngle;
                }
                // A wide wedge can cut a row into two runs, so runs are collected separately, and
                // one still open at the row's end is closed after the loop.
                if (in && !inRun) {
                    runStart = x;
                    inRun = true;
                } else if (!in && inRun) {
                    acc.Add(v, runStart, x);
                    inRun = false;
                }
            }
            if (inRun) acc.Add(v, runStart, rr);
        }
    });
    return acc.Finish();
}

QDRegion QDRegion::FromPolygon(const Point* points, SInt32 n)
{
    QDRegionRecorder rec;
    if (n < 2) return QDRegion();
    rec.AddPolyline(points, n);
    // If the last point repeats the first, this line has no height and adds nothing. With two
    // points it retraces the only line, and the equal inversion points cancel to an empty region.
    rec.AddLine(points[n - 1], points[0]);
    return rec.Finish();
}

QDRegion QDRegion::FromPolygon(PolyHandle poly)
{
    if (poly == nullptr || *poly == nullptr) return QDRegion();
    return FromPolygon((*poly)->polyPoints, GetPolyPointCount(poly));
}

QDRegion QDRegion::FromPenLine(Point from, Point to, SInt32 penWidth, SInt32 penHeight)
{
    if (penWidth <= 0 || penHeight <= 0) return QDRegion();
    SpanAccumulator acc;
    AddPenLine(acc, from, to, penWidth, penHeight);
    return acc.Finish();
}

QDRegion QDRegion::FromPenPolyline(const Point* points, SInt32 n, SInt32 penWidth, SInt32 penHeight)
{
    if (penWidth <= 0 || penHeight <= 0 || n <= 0) return QDRegion();
    SpanAccumulator acc;
    // The loop below needs two points, so a single one is stamped as a line to itself.
    if (n == 1) AddPenLine(acc, points[0], points[0], penWidth, penHeight);
    for (SInt32 i = 0; i + 1 < n; ++i) AddPenLine(acc, points[i], points[i + 1], penWidth, penHeight);
    return acc.Finish();
}

QDRegion QDRegion::FramedRect(const Rect& r, SInt32 penWidth, SInt32 penHeight)
{
    if (penWidth <= 0 || penHeight <= 0) return QDRegion();
    SInt32 l, t, rr, b;
    Inset32(r, penWidth, penHeight, l, t, rr, b);
    // When the pen is too large the inset rectangle is inverted, FromBounds returns an empty
    // region, and the whole rectangle is painted.
    return Difference(QDRegion(r), FromBounds(l, t, rr, b));
}

QDRegion QDRegion::FramedOval(const Rect& r, SInt32 penWidth, SInt32 penHeight)
{
    if (penWidth <= 0 || penHeight <= 0) return QDRegion();
    SInt32 l, t, rr, b;
    Inset32(r, penWidth, penHeight, l, t, rr, b);
    QDRegion inner;
    if (rr > l && b > t && l >= -32768 && rr <= 32767 && t >= -32768 && b <= 32767)
        inner = FromOval(Rect{static_cast<int16_t>(t), static_cast<int16_t>(l), static_cast<int16_t>(b),
                              static_cast<int16_t>(rr)});
    return Difference(FromOval(r), inner);
}

QDRegion QDRegion::FramedRoundRect(const Rect& r, SInt32 ovalWidth, SInt32 ovalHeight, SInt32 penWidth,
                                   SInt32 penHeight)
{
    if (penWidth <= 0 || penHeight <= 0) return QDRegion();
    SInt32 l, t, rr, b;
    Inset32(r, penWidth, penHeight, l, t, rr, b);
    QDRegion inner;
    // The inner corner ovals lose the pen size on both sides: a width of 16 with a pen 3 wide
    // leaves 10. If nothing is left, FromRoundRect gives square inner corners; if no inner
    // rectangle is left, inner stays empty and the shape is painted whole.
    if (rr > l && b > t)
        inner = FromRoundRect(Rect{static_cast<int16_t>(t), static_cast<int16_t>(l), static_cast<int16_t>(b),
                                   static_cast<int16_t>(rr)},
                              ovalWidth - 2 * penWidth, ovalHeight - 2 * penHeight);
    return Difference(FromRoundRect(r, ovalWidth, ovalHeight), inner);
}

QDRegion QDRegion::FramedRegion(const QDRegion& rgn, SInt32 penWidth, SInt32 penHeight)
{
    if (penWidth <= 0 || penHeight <= 0) return QDRegion();
    return Difference(rgn, rgn.Inset(penWidth, penHeight));
}

// ---------------------------------------------------------------------------
// QDRegionRecorder

void QDRegionRecorder::AddLine(Point from, Point to)
{
    if (from.v == to.v) return;
    // Going downward in either case makes a line drawn back over itself yield identical points,
    // which cancel in Finish.
    if (from.v > to.v) std::swap(from, to);
    const SInt64 h1 = from.h, v1 = from.v, dh = static_cast<SInt64>(to.h) - from.h,
                 dv = static_cast<SInt64>(to.v) - from.v;
    // Crossing of row v at height v + 0.5: x = h1 + (v + 0.5 - v1) dh / dv;
    // inversion point ceil(x - 0.5) = ceil((2 h1 dv + (2 (v - v1) + 1) dh - dv) / (2 dv)).
    for (SInt64 v = v1; v < v1 + dv; ++v) {
        // The end row is excluded, so a vertex shared by two segments is not counted twice. From
        // (0, 0) to h = 4, v = 2, row 0 gives ceil(2 / 4) = 1 and row 1 gives ceil(10 / 4) = 3.
        SInt64 num = 2 * h1 * dv + (2 * (v - v1) + 1) * dh - dv;
        fInversions.push_back(Inversion{static_cast<SInt32>(v), static_cast<SInt32>(CeilDiv(num, 2 * dv))});
    }
}

void QDRegionRecorder::AddRect(const Rect& r)
{
    if (r.right <= r.left || r.bottom <= r.top) return;
    for (SInt32 v = r.top; v < r.bottom; ++v) {
        // The same two points per row that the four sides would give through AddLine, as the
        // horizontal sides contribute none.
        fInversions.push_back(Inversion{v, r.left});
        fInversions.push_back(Inversion{v, r.right});
    }
}

void QDRegionRecorder::AddRegion(const QDRegion& rgn)
{
    // Adding the region's span edges to the pool makes it combine with what is already recorded by
    // exclusive or.
    rgn.ForEachRect([&](SInt32 l, SInt32 t, SInt32 r, SInt32 b) {
        for (SInt32 v = t; v < b; ++v) {
            fInversions.push_back(Inversion{v, l});
            fInversions.push_back(Inversion{v, r});
        }
    });
}

void QDRegionRecorder::AddOval(const Rect& r) { AddRegion(QDRegion::FromOval(r)); }

void QDRegionRecorder::AddRoundRect(const Rect& r, SInt32 ovalWidth, SInt32 ovalHeight)
{
    AddRegion(QDRegion::FromRoundRect(r, ovalWidth, ovalHeight));
}

void QDRegionRecorder::AddPolyline(const Point* points, SInt32 n)
{
    for (SInt32 i = 0; i + 1 < n; ++i) AddLine(points[i], points[i + 1]);
}

void QDRegionRecorder::AddPolygon(PolyHandle poly)
{
    if (poly == nullptr || *poly == nullptr) return;
    AddPolyline((*poly)->polyPoints, GetPolyPointCount(poly));
}

// Leaves the recorded points in place; Clear has to be called before an unrelated recording.
QDRegion QDRegionRecorder::Finish() const
{
    QDRegion out;
    if (fInversions.empty()) return out;
    // Bucket the points by row, then sort each row's few points.
    SInt32 minV = INT32_MAX, maxV = INT32_MIN;
    for (const Inversion& i : fInversions) {
        minV = std::min(minV, i.v);
        maxV = std::max(maxV, i.v);
    }
    const size_t rows = static_cast<size_t>(static_cast<SInt64>(maxV) - minV + 1);
    std::vector<SInt32> start(rows + 1, 0);
    // Counts go one slot to the right, so the running sum turns start[r] into the index of row r's
    // first point. Rows with 2, 0 and 4 points give 0, 2, 2, 6.
    for (const Inversion& i : fInversions) ++start[static_cast<size_t>(i.v - minV) + 1];
    for (size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    std::vector<SInt32> hs(fInversions.size());
    {
        // A separate copy serves as the write positions, because start is still needed to delimit
        // the rows.
        std::vector<SInt32> fill(start.begin(), start.end() - 1);
        for (const Inversion& i : fInversions) hs[fill[static_cast<size_t>(i.v - minV)]++] = i.h;
    }
    QDRegionBuilder bb(out);
    std::vector<SInt32> edges;
    for (size_t r = 0; r < rows; ++r) {
        SInt32* first = hs.data() + start[r];
        SInt32* last = hs.data() + start[r + 1];
        if (first == last) continue;
        std::sort(first, last);
        edges.clear();
        for (SInt32* p = first; p != last;) {
            SInt32 h = *p;
            size_t k = 0;
            while (p != last && *p == h) {
                ++k;
                ++p;
            }
            if (k & 1) edges.push_back(h);   // equal points cancel in pairs
        }
        // A band stores start and end pairs, and ForEachRect reads edges two at a time, so an odd
        // list must not reach the builder.
        if (edges.size() & 1) edges.pop_back();   // an unclosed outline
        SInt32 v = minV + static_cast<SInt32>(r);
        bb.Add(v, v + 1, edges);
    }
    bb.Done();
    return out;
}

// ---------------------------------------------------------------------------
// Handles

RgnHandle NewRgn() { return new (std::nothrow) OpaqueRgnHandle(); }

// Deleting a null pointer does nothing, so a null handle is accepted.
void DisposeRgn(RgnHandle rgn) { delete rgn; }

const QDRegion& RegionOf(RgnHandle rgn) { return rgn ? rgn->rgn : EmptyRegion(); }

// Takes the value by copy or move and moves it in; with a null handle the result is discarded.
void SetRegion(RgnHandle rgn, QDRegion value)
{
    if (rgn) rgn->rgn = std::move(value);
}

void SetEmptyRgn(RgnHandle rgn) { SetRegion(rgn, QDRegion()); }

// The handle may be null, but r is read without a check and must point to a rectangle.
void RectRgn(RgnHandle rgn, const Rect* r) { SetRegion(rgn, QDRegion(*r)); }

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom)
{
    SetRegion(rgn, QDRegion::FromBounds(left, top, right, bottom));
}

void CopyRgn(RgnHandle src, RgnHandle dst)
{
    if (src != dst) SetRegion(dst, RegionOf(src));
}

// The result is complete before SetRegion replaces the old value, which is why dst may also be a
// source. The three operations below rely on the same order.
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { SetRegion(dst, QDRegion::Union(RegionOf(a), RegionOf(b))); }

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    SetRegion(dst, QDRegion::Difference(RegionOf(a), RegionOf(b)));
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst)
{
    SetRegion(dst, QDRegion::Intersection(RegionOf(a), RegionOf(b)));
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) { SetRegion(dst, QDRegion::Xor(RegionOf(a), RegionOf(b))); }

void OffsetRgn(RgnHandle rgn, short dh, short dv)
{
    // Offset builds a new region from the old one before the assignment; InsetRgn and MapRgn work
    // the same way.
    if (rgn) rgn->rgn = rgn->rgn.Offset(dh, dv);
}

void InsetRgn(RgnHandle rgn, short dh, short dv)
{
    if (rgn) rgn->rgn = rgn->rgn.Inset(dh, dv);
}

void MapRgn(RgnHandle rgn, const Rect* src, const Rect* dst)
{
    if (rgn) rgn->rgn = rgn->rgn.Map(*src, *dst);
}

Boolean EmptyRgn(RgnHandle rgn) { return RegionOf(rgn).IsEmpty(); }

// A null handle equals an empty region, and two null handles are equal.
Boolean EqualRgn(RgnHandle a, RgnHandle b) { return RegionOf(a) == RegionOf(b); }

Boolean PtInRgn(Point pt, RgnHandle rgn) { return RegionOf(rgn).Contains(pt.h, pt.v); }

Boolean RectInRgn(const Rect* r, RgnHandle rgn) { return RegionOf(rgn).IntersectsRect(*r); }

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds)
{
    *bounds = RegionOf(rgn).Bounds();
    // Hands back the caller's own pointer, so the call can be used inside an expression; bounds
    // must not be null.
    return bounds;
}

Boolean IsRegionRectangular(RgnHandle rgn) { return RegionOf(rgn).IsRectangular(); }
