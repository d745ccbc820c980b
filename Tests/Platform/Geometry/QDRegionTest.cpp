// Regions against a brute-force pixel model, the toolbox handle calls, the
// recorder, and reads from several threads at once.
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

// kHi is exclusive, giving 32 x 32 pixels. The margin leaves room for shifted shapes and shows up
// stray pixels just outside a shape.
constexpr SInt32 kLo = -4, kHi = 28;   // the model's window (shapes stay inside 0..24)

// One flag per window pixel, stored row by row. It is the slow but simple reference that the
// region code is measured against.
struct PixelSet {
    std::vector<bool> bits = std::vector<bool>((kHi - kLo) * (kHi - kLo), false);
    bool Get(SInt32 h, SInt32 v) const
    {
        // Outside the window reads as unset, so the inset test may look past the edges.
        if (h < kLo || h >= kHi || v < kLo || v >= kHi) return false;
        return bits[(v - kLo) * (kHi - kLo) + (h - kLo)];
    }
    // Unlike Get this has no range check: h and v must lie in kLo..kHi - 1.
    void Set(SInt32 h, SInt32 v, bool b) { bits[(v - kLo) * (kHi - kLo) + (h - kLo)] = b; }
};

// Copies a region into the model through Contains alone. Pixels beyond the window are lost, so a
// sampled shape has to fit inside it.
PixelSet Sample(const QDRegion& r)
{
    PixelSet p;
    for (SInt32 v = kLo; v < kHi; ++v)
        for (SInt32 h = kLo; h < kHi; ++h) p.Set(h, v, r.Contains(h, v));
    return p;
}

// The canonical region of a pixel set, built row by row from runs.
QDRegion FromPixels(const PixelSet& p)
{
    // Goes through Union for each run, so equality with a region built another way shows that the
    // stored form depends on the pixels and not on the steps that made them.
    QDRegion out;
    for (SInt32 v = kLo; v < kHi; ++v)
        for (SInt32 h = kLo; h < kHi;) {
            if (!p.Get(h, v)) {
                ++h;
                continue;
            }
            // s keeps the start of the run while h moves to the first unset pixel, which is the
            // open right limit and also where the scan resumes.
            SInt32 s = h;
            while (h < kHi && p.Get(h, v)) ++h;
            out = QDRegion::Union(out, QDRegion::FromBounds(s, v, h, v + 1));
        }
    return out;
}

// The polygon rule stated as a count: the pixel is inside when an odd
// number of edges cross its row's centre line at or left of its centre.
bool CentreInPolygon(const std::vector<Point>& pts, SInt32 h, SInt32 v)
{
    int crossings = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The modulo joins the last point to the first, so pts need not repeat its start.
        Point a = pts[i], b = pts[(i + 1) % pts.size()];
        // A level edge never crosses a centre line, and dropping it also keeps dy from being zero.
        if (a.v == b.v) continue;
        // Orders the edge downward, so dy below is positive and multiplying by it keeps the
        // direction of the comparison.
        if (a.v > b.v) std::swap(a, b);
        // Crosses the height v + 0.5?
        if (!(2 * a.v < 2 * v + 1 && 2 * v + 1 < 2 * b.v)) continue;
        // Everything is doubled to stay in whole numbers. For the edge (8,0)-(0,8) in h,v order
        // and pixel h 7, v 0, the test is 128 - 8 <= 15 * 8, or 120 <= 120: a centre exactly on an
        // edge counts as crossed. With the left side h = 0 that makes two crossings, so the pixel
        // is outside. At h 6 the right term is 104, only the left side counts, and the pixel is
        // inside.
        SInt64 dy = b.v - a.v, dx = b.h - a.h;
        // x = a.h + (v + 0.5 - a.v) dx / dy <= h + 0.5
        if (2 * a.h * dy + (2 * (v - a.v) + 1) * dx <= (2 * h + 1) * dy) ++crossings;
    }
    return crossings & 1;
}

// The 3 to 8 points are drawn freely, so outlines may cross themselves, repeat points or have no
// area, which puts the odd-even rule to the test.
std::vector<Point> RandomPolygon(std::mt19937& rng)
{
    std::uniform_int_distribution<int> n(3, 8), c(0, 24);
    std::vector<Point> pts(n(rng));
    for (Point& p : pts) p = Point{static_cast<short>(c(rng)), static_cast<short>(c(rng))};
    return pts;
}

QDRegion RandomShape(std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind(0, 3), c(0, 24);
    auto rect = [&] {
        // Two equal draws give a rectangle without area, so empty operands turn up too.
        short a = c(rng), b = c(rng), d = c(rng), e = c(rng);
        return Rect{std::min(a, b), std::min(d, e), std::max(a, b), std::max(d, e)};
    };
    switch (kind(rng)) {
    case 0: return QDRegion(rect());
    case 1: return QDRegion::FromOval(rect());
    case 2: return QDRegion::FramedRect(rect(), 2, 1);
    default: {
        std::vector<Point> p = RandomPolygon(rng);
        return QDRegion::FromPolygon(p.data(), static_cast<SInt32>(p.size()));
    }
    }
}

}  // namespace

TEST(QDRegion, PolygonFillFollowsThePixelCentreRule)
{
    // The fixed seed repeats the same sequence on each run with a given library, so the trial
    // number in a failure message leads back to its polygon.
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<Point> pts = RandomPolygon(rng);
        QDRegion r = QDRegion::FromPolygon(pts.data(), static_cast<SInt32>(pts.size()));
        for (SInt32 v = kLo; v < kHi; ++v)
            for (SInt32 h = kLo; h < kHi; ++h)
                ASSERT_EQ(r.Contains(h, v), CentreInPolygon(pts, h, v)) << "trial " << trial << " at " << h << "," << v;
    }
}

// Each trial combines two random shapes in four ways and works out pixels, bounds and area from
// the model alone. Those are then compared with the region's own answers.
TEST(QDRegion, SetOperationsMatchThePixelModelAndStayCanonical)
{
    std::mt19937 rng(42);
    for (int trial = 0; trial < 300; ++trial) {
        QDRegion a = RandomShape(rng), b = RandomShape(rng);
        // Every fifth trial moves b to columns 3..27 and rows -2..22 at the widest, so negative
        // rows are covered while the shape stays within the window.
        if (trial % 5 == 0) b = b.Offset(3, -2);
        PixelSet pa = Sample(a), pb = Sample(b);
        struct Op {
            QDRegion result;
            // The truth table for one pixel: membership in a, then in b. For Difference the order
            // matters.
            bool (*rule)(bool, bool);
        };
        const Op ops[] = {
            {QDRegion::Union(a, b), [](bool x, bool y) { return x || y; }},
            {QDRegion::Difference(a, b), [](bool x, bool y) { return x && !y; }},
            {QDRegion::Intersection(a, b), [](bool x, bool y) { return x && y; }},
            {QDRegion::Xor(a, b), [](bool x, bool y) { return x != y; }},
        };
        for (int k = 0; k < 4; ++k) {
            PixelSet expect;
            // The limits start inverted, so the first set pixel replaces all four.
            SInt32 minH = kHi, minV = kHi, maxH = kLo, maxV = kLo;
            SInt64 area = 0;
            for (SInt32 v = kLo; v < kHi; ++v)
                for (SInt32 h = kLo; h < kHi; ++h) {
                    bool in = ops[k].rule(pa.Get(h, v), pb.Get(h, v));
                    expect.Set(h, v, in);
                    ASSERT_EQ(ops[k].result.Contains(h, v), in) << "trial " << trial << " op " << k;
                    if (in) {
                        ++area;
                        minH = std::min(minH, h);
                        // One past the pixel, because bounds are half-open: a lone pixel at column
                        // 4 gives 4..5.
                        maxH = std::max(maxH, h + 1);
                        minV = std::min(minV, v);
                        maxV = std::max(maxV, v + 1);
                    }
                }
            const QDRegion& r = ops[k].result;
            // Canonical: equal pixel sets give equal regions.
            EXPECT_EQ(r, FromPixels(expect)) << "trial " << trial << " op " << k;
            EXPECT_EQ(r.Area(), area);
            // With no pixel set the limits are still inverted, so the empty case is checked apart:
            // its bounds must be all zero.
            if (area == 0) {
                EXPECT_TRUE(r.IsEmpty());
                EXPECT_EQ(r.Bounds(), (Rect{0, 0, 0, 0}));
            } else {
                EXPECT_EQ(r.Bounds(), (Rect{static_cast<int16_t>(minV), static_cast<int16_t>(minH),
                                            static_cast<int16_t>(maxV), static_cast<int16_t>(maxH)}));
            }
            // Exact rectangle test against the model.
            std::uniform_int_distribution<int> c(-2, 26);
            for (int q = 0; q < 10; ++q) {
                short l = c(rng), t = c(rng), rr = c(rng), bb = c(rng);
                Rect probe{std::min(t, bb), std::min(l, rr), std::max(t, bb), std::max(l, rr)};
                // A probe may fall in a hole or notch of the region, where the bounding boxes meet
                // but no pixel does; any stays false there. Probes without width or height skip
                // the loops and also expect false.
                bool any = false;
                for (SInt32 v = probe.top; v < probe.bottom && !any; ++v)
                    for (SInt32 h = probe.left; h < probe.right && !any; ++h) any = expect.Get(h, v);
                EXPECT_EQ(r.IntersectsRect(probe), any);
            }
        }
    }
}

TEST(QDRegion, InsetErodesAndDilatesByARectangle)
{
    std::mt19937 rng(7);
    // Positive values shrink and negative ones grow, each axis by itself, so the list includes
    // pairs that shrink one way and grow the other.
    const SInt32 insets[][2] = {{1, 1}, {-1, -1}, {2, 0}, {0, 3}, {-2, 1}, {1, -3}, {-5, -4}};
    for (int trial = 0; trial < 60; ++trial) {
        QDRegion a = QDRegion::Union(RandomShape(rng), RandomShape(rng));
        PixelSet pa = Sample(a);
        for (const auto& d : insets) {
            QDRegion r = a.Inset(d[0], d[1]);
            for (SInt32 v = kLo; v < kHi; ++v)
                for (SInt32 h = kLo; h < kHi; ++h) {
                    // Erosion: all of the window; dilation: any of it. Axes apply
                    // one after the other.
                    auto rowIn = [&](SInt32 y) {
                        // Horizontal step for one row. Shrinking by dh needs all 2 * dh + 1 pixels
                        // around h; growing needs one within that reach. With dh 0 the row passes
                        // unchanged.
                        SInt32 dh = d[0];
                        if (dh >= 0) {
                            for (SInt32 x = h - dh; x <= h + dh; ++x)
                                if (!pa.Get(x, y)) return false;
                            return true;
                        }
                        for (SInt32 x = h + dh; x <= h - dh; ++x)
                            if (pa.Get(x, y)) return true;
                        return false;
                    };
                    bool in;
                    // Vertical step over the rows that have already been shrunk or grown. The
                    // order shows with mixed signs: for {-2, 1} each of the rows v - 1..v + 1
                    // needs a pixel within two columns of h, but it may be a different column in
                    // each row.
                    SInt32 dv = d[1];
                    if (dv >= 0) {
                        in = true;
                        for (SInt32 y = v - dv; y <= v + dv; ++y) in = in && rowIn(y);
                    } else {
                        in = false;
                        for (SInt32 y = v + dv; y <= v - dv; ++y) in = in || rowIn(y);
                    }
                    ASSERT_EQ(r.Contains(h, v), in) << "trial " << trial << " inset " << d[0] << "," << d[1];
                }
        }
    }
}

TEST(QDRegion, PenLinesAreTheSameBothWaysAndConnected)
{
    std::mt19937 rng(99);
    // Starts at -3 so that lines with negative coordinates are drawn as well.
    std::uniform_int_distribution<int> c(-3, 24);
    for (int trial = 0; trial < 300; ++trial) {
        Point a{static_cast<short>(c(rng)), static_cast<short>(c(rng))};
        Point b{static_cast<short>(c(rng)), static_cast<short>(c(rng))};
        QDRegion fwd = QDRegion::FromPenLine(a, b, 1, 1);
        EXPECT_EQ(fwd, QDRegion::FromPenLine(b, a, 1, 1));
        EXPECT_TRUE(fwd.Contains(a.h, a.v));
        EXPECT_TRUE(fwd.Contains(b.h, b.v));
        // One pixel per step along the longer axis, both ends included: 5 across and 2 down gives
        // 6 pixels. More would mean doubled steps, fewer a gap.
        EXPECT_EQ(fwd.Area(), std::max(std::abs(a.h - b.h), std::abs(a.v - b.v)) + 1);
        // A thick pen is the thin line's pixels, each stamped with the pen.
        QDRegion thick = QDRegion::FromPenLine(a, b, 3, 2);
        // Builds the expected shape from the thin line: each of its pixels is the top left corner
        // of a block 3 wide and 2 high.
        QDRegion stamped;
        fwd.ForEachRect([&](SInt32 l, SInt32 t, SInt32 r, SInt32 bo) {
            for (SInt32 v = t; v < bo; ++v)
                for (SInt32 h = l; h < r; ++h)
                    stamped = QDRegion::Union(stamped, QDRegion::FromBounds(h, v, h + 3, v + 2));
        });
        EXPECT_EQ(thick, stamped);
    }
    // A pen without width paints nothing, even along a real line.
    EXPECT_TRUE(QDRegion::FromPenLine(Point{0, 0}, Point{5, 5}, 0, 1).IsEmpty());
    // A framed polygon is the pen lines between successive points, not closed.
    const Point open[] = {{0, 0}, {0, 4}, {4, 4}};
    // Point lists v before h, so the path runs right along row 0 and then down column 4. Five
    // pixels each way less the shared corner makes 9, and (2, 2) would lie on the closing
    // diagonal.
    QDRegion stroke = QDRegion::FromPenPolyline(open, 3, 1, 1);
    EXPECT_EQ(stroke.Area(), 9);
    EXPECT_FALSE(stroke.Contains(2, 2));
}

TEST(QDRegion, RecorderRules)
{
    // A framed rectangle records its rectangle; so do the four lines.
    QDRegionRecorder rec;
    rec.AddRect(Rect{30, 10, 40, 20});
    EXPECT_EQ(rec.Finish(), QDRegion(Rect{30, 10, 40, 20}));
    // Finish leaves the recorded outline in place, so Clear has to separate the cases.
    rec.Clear();
    // Points are v, h but Contains takes h, v: the corner {30, 10} is pixel (10, 30) in the checks
    // below.
    const Point gate[] = {{30, 10}, {30, 20}, {40, 20}, {40, 10}, {30, 10}};
    rec.AddPolyline(gate, 5);
    QDRegion r = rec.Finish();
    // The same half-open limits as the rectangle gates.
    EXPECT_TRUE(r.Contains(10, 30));
    EXPECT_FALSE(r.Contains(20, 30));
    EXPECT_FALSE(r.Contains(10, 40));
    EXPECT_TRUE(r.Contains(19, 39));
    // A framed oval records the oval; a framed region the region.
    rec.Clear();
    rec.AddOval(Rect{0, 0, 9, 13});
    EXPECT_EQ(rec.Finish(), QDRegion::FromOval(Rect{0, 0, 9, 13}));
    // Recording the same oval twice cancels it.
    rec.AddOval(Rect{0, 0, 9, 13});
    // No Clear came in between, so the second oval joined the first, and areas recorded twice drop
    // out.
    EXPECT_TRUE(rec.Finish().IsEmpty());
    // An unclosed outline: each row's unpaired point is dropped.
    rec.Clear();
    // Three upright lines at columns 0, 5 and 8. Each row pairs its crossings from the left, 0
    // with 5, and 8 has no partner.
    rec.AddLine(Point{0, 0}, Point{10, 0});
    rec.AddLine(Point{0, 5}, Point{10, 5});
    rec.AddLine(Point{0, 8}, Point{10, 8});
    EXPECT_EQ(rec.Finish(), QDRegion::FromBounds(0, 0, 5, 10));
    // Lines from a point to itself and horizontal lines record nothing.
    rec.Clear();
    // Even after Clear and with two calls made, no crossing is on record, so the result is empty.
    rec.AddLine(Point{3, 3}, Point{3, 3});
    rec.AddLine(Point{3, 3}, Point{3, 9});
    EXPECT_TRUE(rec.Finish().IsEmpty());
}

TEST(QDRegion, ToolboxHandleCalls)
{
    RgnHandle a = NewRgn(), b = NewRgn(), c = NewRgn();
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(EmptyRgn(a));
    // Takes left, top, right, bottom, while RectRgn below takes a Rect.
    SetRectRgn(a, 0, 0, 10, 10);
    Rect r2{5, 5, 15, 15};
    RectRgn(b, &r2);
    EXPECT_TRUE(PtInRgn(Point{0, 0}, a));
    EXPECT_TRUE(PtInRgn(Point{9, 9}, a));
    EXPECT_FALSE(PtInRgn(Point{10, 9}, a));   // bottom edge outside
    EXPECT_FALSE(PtInRgn(Point{9, 10}, a));   // right edge outside
    EXPECT_TRUE(IsRegionRectangular(a));

    UnionRgn(a, b, c);
    Rect bounds;
    EXPECT_EQ(*GetRegionBounds(c, &bounds), (Rect{0, 0, 15, 15}));
    EXPECT_FALSE(IsRegionRectangular(c));
    // Two squares of 100 that share 5 x 5 pixels: 100 + 100 - 25.
    EXPECT_EQ(RegionOf(c).Area(), 175);
    SectRgn(a, b, c);
    EXPECT_EQ(*GetRegionBounds(c, &bounds), (Rect{5, 5, 10, 10}));
    DiffRgn(a, b, c);
    // a without the shared 25.
    EXPECT_EQ(RegionOf(c).Area(), 75);
    XorRgn(a, b, c);
    // The shared 25 is counted in neither square: 175 - 25.
    EXPECT_EQ(RegionOf(c).Area(), 150);

    // The destination may be a source.
    UnionRgn(a, b, a);
    // From here a is the union of both squares, and the later checks rely on that.
    EXPECT_EQ(RegionOf(a).Area(), 175);
    CopyRgn(a, c);
    EXPECT_TRUE(EqualRgn(a, c));
    OffsetRgn(c, 3, -2);
    EXPECT_FALSE(EqualRgn(a, c));
    EXPECT_EQ(*GetRegionBounds(c, &bounds), (Rect{-2, 3, 13, 18}));
    // A negative inset grows the region by one pixel on each side.
    InsetRgn(c, -1, -1);
    EXPECT_EQ(*GetRegionBounds(c, &bounds), (Rect{-3, 2, 14, 19}));
    // The bounds are now 17 x 17, so an inset of 20 leaves nothing.
    InsetRgn(c, 20, 20);
    EXPECT_TRUE(EmptyRgn(c));

    Rect probe{10, 10, 12, 12};
    EXPECT_TRUE(RectInRgn(&probe, a));
    // Rows 0..3 from column 12 on cross the bounds of a but lie in the notch beside the first
    // square. A test of bounds alone would answer true.
    Rect off{0, 12, 4, 20};
    EXPECT_FALSE(RectInRgn(&off, a));

    Rect src{0, 0, 10, 10}, dst{0, 0, 20, 20};
    SetRectRgn(b, 1, 1, 3, 3);
    MapRgn(b, &src, &dst);
    EXPECT_EQ(*GetRegionBounds(b, &bounds), (Rect{2, 2, 6, 6}));

    // The left limit 10 lies right of the right limit 0.
    SetRectRgn(b, 10, 0, 0, 10);   // inverted: no pixels
    EXPECT_TRUE(EmptyRgn(b));
    SetEmptyRgn(a);
    EXPECT_TRUE(EmptyRgn(a));
    // One was emptied by an inverted rectangle and the other by SetEmptyRgn, yet they compare
    // equal.
    EXPECT_TRUE(EqualRgn(a, b));
    // A null handle is accepted and holds no point.
    EXPECT_FALSE(PtInRgn(Point{0, 0}, nullptr));
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(c);
}

TEST(QDRegion, ShapesWithoutAreaAreEmpty)
{
    EXPECT_TRUE(QDRegion::FromOval(Rect{0, 0, 0, 10}).IsEmpty());
    EXPECT_TRUE(QDRegion::FromRoundRect(Rect{0, 0, 5, 0}, 4, 4).IsEmpty());
    EXPECT_TRUE(QDRegion::FromArc(Rect{0, 0, 10, 10}, 0, 0).IsEmpty());
    // A sweep of 360 is the whole oval wherever it starts.
    EXPECT_EQ(QDRegion::FromArc(Rect{0, 0, 10, 10}, 45, 360), QDRegion::FromOval(Rect{0, 0, 10, 10}));
    // A negative arc goes the other way: -90 from 90 is 0 to 90.
    EXPECT_EQ(QDRegion::FromArc(Rect{0, 0, 10, 10}, 90, -90), QDRegion::FromArc(Rect{0, 0, 10, 10}, 0, 90));
    // If either corner size is 0 the corners stay square, even though the other is 3.
    EXPECT_EQ(QDRegion::FromRoundRect(Rect{0, 0, 5, 7}, 0, 3), QDRegion(Rect{0, 0, 5, 7}));
    EXPECT_TRUE(QDRegion::FromPolygon(nullptr, 0).IsEmpty());
    // A pen wider than half the rectangle fills it.
    EXPECT_EQ(QDRegion::FramedRect(Rect{0, 0, 4, 4}, 3, 3), QDRegion(Rect{0, 0, 4, 4}));
}

// Gate workers test events with PtInRgn on shared regions.
TEST(QDRegion, ReadsFromManyThreadsAgree)
{
    std::vector<Point> pts;
    for (int i = 0; i <= 60; ++i) {
        // 61 points around (128, 128), the last meeting the first. Sine drives v and cosine h, as
        // Point takes them in that order.
        double a = i * 6.283185307 / 60;
        pts.push_back(Point{static_cast<short>(128 + 90 * std::sin(a)), static_cast<short>(128 + 120 * std::cos(a))});
    }
    QDRegionRecorder rec;
    rec.AddPolyline(pts.data(), static_cast<SInt32>(pts.size()));
    RgnHandle rgn = NewRgn();
    // The added wide oval gives the region a second, differently shaped part in rows 10..59.
    SetRegion(rgn, QDRegion::Union(rec.Finish(), QDRegion::FromOval(Rect{10, 10, 60, 250})));
    // The answers are worked out on this thread before any worker starts, then only read.
    std::vector<uint8_t> expect(256 * 256);
    for (int v = 0; v < 256; ++v)
        for (int h = 0; h < 256; ++h) expect[v * 256 + h] = PtInRgn(Point{static_cast<short>(v), static_cast<short>(h)}, rgn);

    // Atomic because all workers may count at once. They only count; the check itself waits until
    // they are done.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Repeated passes give the threads more time to overlap. t is captured by value since
            // the loop goes on changing it, and odd threads begin at row 1.
            for (int pass = 0; pass < 20; ++pass)
                for (int v = t % 2; v < 256; ++v)
                    for (int h = 0; h < 256; ++h)
                        if (PtInRgn(Point{static_cast<short>(v), static_cast<short>(h)}, rgn) != expect[v * 256 + h])
                            ++mismatches;
        });
    // Joining must come before the count is read and the region disposed of, as the workers use
    // both through references.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    DisposeRgn(rgn);
}
