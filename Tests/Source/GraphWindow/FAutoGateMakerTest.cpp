// The automatic gate maker: flood fill, dilation and erosion on small
// fixtures, border tracing and smoothing, the mode search, the level choice
// from a peak, and the tool's hover and drag on grids of two Gaussian blobs.
#include "Source/Analysis/GraphWindow/GatingLayerSupport/FAutoGateMaker.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr SInt32 kAutoGateN = FAutoGateMaker::kGridSize;

// A grid whose values the test sets after construction: the maker smooths
// a caller's grid in place, so a fixture written afterwards stays exact.
class ExactGrid {
public:
    ExactGrid() : cells(size_t(kAutoGateN) * kAutoGateN, 0.0f), maker(cells.data(), 1000, false) { Clear(); }
    void Clear() { std::fill(cells.begin(), cells.end(), 0.0f); }
    float& At(SInt32 c, SInt32 r) { return cells[size_t(c + r * kAutoGateN)]; }
    void Fill(SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1, float v)
    {
        for (SInt32 r = r0; r <= r1; ++r)
            for (SInt32 c = c0; c <= c1; ++c) At(c, r) = v;
    }
    std::vector<std::pair<SInt32, SInt32>> Marked() const
    {
        std::vector<std::pair<SInt32, SInt32>> out;
        for (SInt32 r = 0; r < kAutoGateN; ++r)
            for (SInt32 c = 0; c < kAutoGateN; ++c)
                if (maker.InRegion(c, r)) out.emplace_back(c, r);
        return out;
    }
    std::vector<float> cells;
    FAutoGateMaker maker;
};

// Even-odd test of a point against a polygon's points.
bool AutoGateOutlineContains(PolyHandle poly, double h, double v)
{
    const SInt32 n = GetPolyPointCount(poly);
    const Point* p = (*poly)->polyPoints;
    bool inside = false;
    for (SInt32 i = 0, j = n - 1; i < n; j = i++) {
        const double vi = p[i].v, vj = p[j].v, hi = p[i].h, hj = p[j].h;
        if ((vi > v) != (vj > v) && h < (hj - hi) * (v - vi) / (vj - vi) + hi) inside = !inside;
    }
    return inside;
}

TEST(FAutoGateMaker, FloodFillTakesTheConnectedBinsAtLeastAsDenseAsTheSeed)
{
    ExactGrid g;
    g.Fill(10, 10, 14, 10, 5.0f);   // a bar
    g.Fill(10, 11, 10, 13, 5.0f);   // and its upright: an L
    g.At(15, 10) = 4.0f;            // thinner than the seed: outside
    g.At(11, 11) = 9.0f;            // denser: inside
    g.At(12, 11) = 6.0f;            // reached only through the denser bin
    g.At(15, 11) = 5.0f;            // touches the L at a corner only: outside
    g.At(200, 200) = 5.0f;          // elsewhere: outside

    g.maker.AutoRegion(10, 10);
    EXPECT_EQ(g.maker.RegionArea(), 5 + 3 + 2);
    for (auto [c, r] : {std::pair{15, 10}, {15, 11}, {200, 200}, {11, 12}}) EXPECT_FALSE(g.maker.InRegion(c, r)) << c << "," << r;
    for (auto [c, r] : {std::pair{14, 10}, {10, 13}, {11, 11}, {12, 11}}) EXPECT_TRUE(g.maker.InRegion(c, r)) << c << "," << r;
    float cc = 0, cr = 0;
    g.maker.RegionCentroid(cc, cr);
    EXPECT_FLOAT_EQ(cc, (10 + 11 + 12 + 13 + 14 + 10 + 10 + 10 + 11 + 12) / 10.0f);
    EXPECT_FLOAT_EQ(cr, (10 * 5 + 11 + 12 + 13 + 11 + 11) / 10.0f);

    // From the denser bin only what is at least as dense.
    g.maker.AutoRegion(11, 11);
    EXPECT_EQ(g.maker.RegionArea(), 1);

    // A seed off the grid is clamped to its edge bin.
    g.At(255, 0) = 1.0f;
    g.At(254, 0) = 1.0f;
    g.maker.AutoRegion(400, -3);
    EXPECT_EQ(g.Marked(), (std::vector<std::pair<SInt32, SInt32>>{{254, 0}, {255, 0}}));

    // A bin below 0.01 gives no region at all.
    g.At(100, 100) = 0.009f;
    g.maker.AutoRegion(100, 100);
    EXPECT_EQ(g.maker.GetRegion(), nullptr);
    EXPECT_TRUE(g.maker.EmptyRegion());
    EXPECT_EQ(g.maker.RegionArea(), 0);
    PolyHandle poly = reinterpret_cast<PolyHandle>(1);
    EXPECT_EQ(g.maker.ConvertToPolygon(poly), 0);
    EXPECT_EQ(poly, nullptr);
}

TEST(FAutoGateMaker, DilationAndErosionWorkInSquaresClippedToTheGrid)
{
    ExactGrid g;
    struct Case {
        SInt32 c0, r0, c1, r1;   // the plateau the region starts as
        SInt32 grow;             // > 0 dilate, < 0 erode
        SInt32 area;
        const char* what;
    } cases[] = {
        {100, 100, 100, 100, 2, 25, "one bin grows into a 5 x 5 square"},
        {0, 0, 0, 0, 2, 9, "a corner bin is clipped to 3 x 3"},
        {100, 100, 104, 104, -1, 9, "a 5 x 5 square erodes to 3 x 3"},
        {100, 100, 104, 104, -3, 0, "eroding past its half leaves nothing"},
        {0, 10, 4, 14, -1, 4 * 3, "the grid's edge does not erode"},
        {0, 0, 255, 255, -5, kAutoGateN * kAutoGateN, "the whole grid stays whole"},
        {100, 100, 104, 104, 0, 25, "zero steps change nothing"},
    };
    for (const Case& k : cases) {
        g.Clear();
        g.Fill(k.c0, k.r0, k.c1, k.r1, 3.0f);
        g.maker.AutoRegion(k.c0, k.r0);
        if (k.grow > 0) g.maker.InflateRegion(k.grow);
        if (k.grow < 0) g.maker.DeflateRegion(-k.grow);
        EXPECT_EQ(g.maker.RegionArea(), k.area) << k.what;
        EXPECT_EQ(g.maker.EmptyRegion(), k.area == 0) << k.what;
    }

    // SmoothRegion and InflateRegion() grow by one; a missing region stays
    // missing.
    g.Clear();
    g.At(50, 50) = 1.0f;
    g.maker.AutoRegion(50, 50);
    g.maker.SmoothRegion();
    EXPECT_EQ(g.maker.RegionArea(), 9);
    g.maker.InflateRegion();
    EXPECT_EQ(g.maker.RegionArea(), 25);
    g.maker.AutoRegion(0, 0);   // empty bin
    g.maker.SmoothRegion();
    g.maker.InflateRegion(3);
    g.maker.DeflateRegion(1);
    EXPECT_EQ(g.maker.GetRegion(), nullptr);
}

TEST(FAutoGateMaker, DilationAndErosionMatchTheirDefinitionOnIrregularRegions)
{
    // Random walks of bins (connected, ragged, some along the grid's edges),
    // against square neighbourhoods counted bin by bin.
    ExactGrid g;
    std::mt19937 random(5);
    for (SInt32 trial = 0; trial < 6; ++trial) {
        g.Clear();
        SInt32 c = SInt32(random() % kAutoGateN), r = SInt32(random() % kAutoGateN);
        const SInt32 seedC = c, seedR = r;
        for (SInt32 step = 0; step < 3000; ++step) {
            g.At(c, r) = 1.0f;
            const SInt32 d = SInt32(random() % 4);
            c = std::clamp<SInt32>(c + (d == 0) - (d == 1), 0, kAutoGateN - 1);
            r = std::clamp<SInt32>(r + (d == 2) - (d == 3), 0, kAutoGateN - 1);
        }
        for (SInt32 n : {1, 2, 5}) {
            for (bool grow : {true, false}) {
                g.maker.AutoRegion(seedC, seedR);
                const std::vector<UInt8> before(g.maker.GetRegion(), g.maker.GetRegion() + kAutoGateN * kAutoGateN);
                if (grow)
                    g.maker.InflateRegion(n);
                else
                    g.maker.DeflateRegion(n);
                SInt32 wrong = 0;
                for (SInt32 y = 0; y < kAutoGateN; ++y)
                    for (SInt32 x = 0; x < kAutoGateN; ++x) {
                        bool any = false, all = true;
                        for (SInt32 yy = y - n; yy <= y + n; ++yy)
                            for (SInt32 xx = x - n; xx <= x + n; ++xx) {
                                const bool inside = xx >= 0 && xx < kAutoGateN && yy >= 0 && yy < kAutoGateN;
                                const bool marked = !inside || before[size_t(xx + yy * kAutoGateN)] != 0;
                                any |= inside && marked;
                                all &= marked;
                            }
                        wrong += g.maker.InRegion(x, y) != (grow ? any : all);
                    }
                EXPECT_EQ(wrong, 0) << "trial " << trial << " n " << n << (grow ? " dilated" : " eroded");
            }
        }
    }
}

TEST(FAutoGateMaker, DraggingWidensByOneBinPerTwoPixelsAndComesBackExactly)
{
    ExactGrid g;
    g.Fill(100, 100, 109, 109, 2.0f);
    g.maker.AutoRegion(105, 105);
    const std::vector<UInt8> press(g.maker.GetRegion(), g.maker.GetRegion() + kAutoGateN * kAutoGateN);
    g.maker.BeginDrag();
    struct Case {
        SInt16 v;   // the press is at 300
        SInt32 area;
    } cases[] = {{298, 12 * 12}, {299, 10 * 10}, {301, 10 * 10}, {290, 20 * 20}, {302, 8 * 8}, {310, 0}, {300, 10 * 10}};
    for (const Case& k : cases) {
        PolyHandle poly = g.maker.DragOutline(300, k.v, 256, 256);
        EXPECT_EQ(g.maker.RegionArea(), k.area) << k.v;
        EXPECT_EQ(poly == nullptr, k.area == 0) << k.v;
        if (poly != nullptr) KillPoly(poly);
    }
    // Back at the press: the press's region, bin for bin.
    EXPECT_EQ(std::vector<UInt8>(g.maker.GetRegion(), g.maker.GetRegion() + kAutoGateN * kAutoGateN), press);

    // Nothing saved: restoring leaves no region.
    g.maker.AutoRegion(0, 0);
    g.maker.SaveRegion();
    g.maker.RestoreRegion();
    EXPECT_EQ(g.maker.GetRegion(), nullptr);
}

TEST(FAutoGateMaker, TracingWalksTheBorderFromTheLowestLeftBin)
{
    ExactGrid g;
    using V = std::vector<AutoGateVertex>;
    struct Case {
        SInt32 c0, r0, c1, r1;
        V want;
    } cases[] = {
        // A single bin: one vertex, unadjusted.
        {40, 50, 40, 50, V{{40, 50}}},
        // Two bins side by side: the start, then the far corner of the second.
        {40, 50, 41, 50, V{{40, 50}, {42, 51}}},
        // A 3 x 3 square, bins 10..12 by 20..22: up the left side, across
        // the top, down the right side, back along the bottom.
        {10, 20, 12, 22, V{{10, 20}, {10, 21}, {10, 23}, {11, 23}, {13, 23}, {13, 21}, {13, 20}, {11, 20}}},
    };
    for (const Case& k : cases) {
        g.Clear();
        g.Fill(k.c0, k.r0, k.c1, k.r1, 1.0f);
        g.maker.AutoRegion(k.c0, k.r0);
        V got;
        g.maker.CalculateVertices(got);
        EXPECT_EQ(got, k.want) << k.c0 << "," << k.r0;
    }

    // Six vertices or fewer stay as traced: the polygon is a move to the
    // first and lines from the last back to the first.
    g.Clear();
    g.Fill(40, 50, 41, 50, 1.0f);
    g.maker.AutoRegion(40, 50);
    PolyHandle poly = nullptr;
    ASSERT_EQ(g.maker.ConvertToPolygon(poly), 2);
    ASSERT_EQ(GetPolyPointCount(poly), 3);
    const Point* p = (*poly)->polyPoints;
    EXPECT_TRUE(p[0].h == 40 && p[0].v == 50);
    EXPECT_TRUE(p[1].h == 42 && p[1].v == 51);
    EXPECT_TRUE(p[2].h == 40 && p[2].v == 50);
    KillPoly(poly);

    // A single bin: a degenerate polygon of one vertex.
    g.Clear();
    g.At(7, 9) = 1.0f;
    g.maker.AutoRegion(7, 9);
    ASSERT_EQ(g.maker.ConvertToPolygon(poly), 1);
    EXPECT_EQ(GetPolyPointCount(poly), 2);
    KillPoly(poly);
}

TEST(FAutoGateMaker, LocalAngleMeasuresHowSharpACornerIs)
{
    struct Case {
        AutoGateVertex a, b, c;
        SInt32 angle;
        float in, out;
    } cases[] = {
        {{0, 0}, {1, 0}, {2, 0}, 0, 1, 1},      // straight on
        {{0, 0}, {3, 0}, {3, 4}, 90, 3, 4},     // a right angle
        {{0, 0}, {1, 0}, {0, 0}, 0, 1, 1},      // a full reversal
        {{0, 0}, {1, 0}, {2, 1}, 45, 1, std::sqrt(2.0f)},
        {{0, 0}, {1, 0}, {0, 1}, 45, 1, std::sqrt(2.0f)},   // 135 degrees of turn
        {{1, 1}, {0, 0}, {-1, 1}, 90, std::sqrt(2.0f), std::sqrt(2.0f)},   // across the 180 seam
    };
    for (const Case& k : cases) {
        const AutoGateVertex pts[3] = {k.a, k.b, k.c};
        float in = 0, out = 0;
        EXPECT_EQ(FAutoGateMaker::ComputeLocalAngleDegrees(pts, 3, 1, in, out), k.angle) << k.b.h << "," << k.b.v;
        EXPECT_FLOAT_EQ(in, k.in);
        EXPECT_FLOAT_EQ(out, k.out);
    }
    // The neighbours wrap around the ends of the list.
    const AutoGateVertex square[4] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    float in = 0, out = 0;
    EXPECT_EQ(FAutoGateMaker::ComputeLocalAngleDegrees(square, 4, 0, in, out), 90);
}

TEST(FAutoGateMaker, SmoothingAveragesDropsFlatCornersAndCloses)
{
    // A large square traced bin by bin: averaging halves it four times; its
    // straight sides leave no corner flatter than the cut, so the corner
    // rounds keep every vertex; the outline closes.
    ExactGrid g;
    g.Fill(60, 60, 139, 139, 1.0f);
    g.maker.AutoRegion(60, 60);
    std::vector<AutoGateVertex> v;
    g.maker.CalculateVertices(v);
    const size_t traced = v.size();
    ASSERT_GT(traced, 300u);
    FAutoGateMaker::SmoothVertices(v);
    EXPECT_EQ(v.size(), traced / 16 + 1);
    EXPECT_EQ(v.front(), v.back());
    for (const AutoGateVertex& p : v) {
        const bool onBorder = p.h < 62 || p.h > 138 || p.v < 62 || p.v > 138;
        EXPECT_TRUE(onBorder && p.h >= 59 && p.h <= 141 && p.v >= 59 && p.v <= 141) << p.h << "," << p.v;
    }

    // Each vertex given 16 times averages back into itself. A 44-gon (every
    // corner 8 degrees) with 3 extra points halfway along three sides
    // (straight, 0 degrees) has 47 after averaging; the rounds drop up to 4
    // corners flatter than the 6 % cut, which takes exactly the 3 extra
    // points.
    std::vector<AutoGateVertex> polygon, given;
    for (SInt32 i = 0; i < 44; ++i) {
        const double t = 2 * M_PI * i / 44;
        polygon.push_back({float(128 + 50 * std::cos(t)), float(128 + 50 * std::sin(t))});
    }
    for (SInt32 i = 0; i < 44; ++i) {
        for (SInt32 k = 0; k < 16; ++k) given.push_back(polygon[size_t(i)]);
        if (i == 5 || i == 20 || i == 33) {
            const AutoGateVertex& a = polygon[size_t(i)];
            const AutoGateVertex& b = polygon[size_t((i + 1) % 44)];
            for (SInt32 k = 0; k < 16; ++k) given.push_back({(a.h + b.h) / 2, (a.v + b.v) / 2});
        }
    }
    FAutoGateMaker::SmoothVertices(given);
    polygon.push_back(polygon.front());
    EXPECT_EQ(given, polygon);

    // Seven vertices are averaged into three; a closing duplicate is dropped
    // first.
    std::vector<AutoGateVertex> seven{{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 0}};
    FAutoGateMaker::SmoothVertices(seven);
    EXPECT_EQ(seven, (std::vector<AutoGateVertex>{{1, 0}, {4, 1}, {3, 4}, {1, 0}}));
    std::vector<AutoGateVertex> six{{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 0}};
    const auto sixBefore = six;
    FAutoGateMaker::SmoothVertices(six);
    EXPECT_EQ(six, sixBefore);
}

TEST(FAutoGateMaker, ModeSearchStaysInsideTheRegion)
{
    ExactGrid g;
    g.At(0, 0) = 50.0f;   // denser than anything in the region below
    g.Fill(30, 30, 34, 34, 2.0f);
    g.At(32, 33) = 7.0f;
    g.At(33, 31) = 7.0f;   // an equal maximum in a later column: the first one stays
    SInt32 c = -1, r = -1;
    g.maker.AutoRegion(30, 30);
    g.maker.FindModeInCurrentRegion(c, r);
    EXPECT_EQ(c, 32);
    EXPECT_EQ(r, 33);

    // A flat region answers its first bin, columns first.
    g.At(32, 33) = 2.0f;
    g.At(33, 31) = 2.0f;
    g.maker.AutoRegion(34, 34);
    g.maker.FindModeInCurrentRegion(c, r);
    EXPECT_EQ(c, 30);
    EXPECT_EQ(r, 30);

    // Without a region the whole grid is searched.
    g.maker.AutoRegion(200, 200);   // empty bin: no region
    g.maker.FindModeInCurrentRegion(c, r);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 0);
}

// Two separated Gaussian blobs of rounded counts, A lower left and B upper
// right, with their own grids kept for counting what a region keeps.
struct TwoBlobs {
    static constexpr SInt32 aC = 70, aR = 80, bC = 180, bR = 170;
    std::vector<float> a, b;
    TwoBlobs(double sigmaA = 8.0, double eventsA = 20000, double sigmaB = 11.0, double eventsB = 30000)
        : a(Blob(aC, aR, sigmaA, eventsA)), b(Blob(bC, bR, sigmaB, eventsB))
    {
    }
    static std::vector<float> Blob(SInt32 cc, SInt32 cr, double sigma, double events)
    {
        std::vector<float> g(size_t(kAutoGateN) * kAutoGateN, 0.0f);
        for (SInt32 r = 0; r < kAutoGateN; ++r)
            for (SInt32 c = 0; c < kAutoGateN; ++c) {
                const double d2 = double(c - cc) * (c - cc) + double(r - cr) * (r - cr);
                g[size_t(c + r * kAutoGateN)] = float(std::floor(events / (2 * M_PI * sigma * sigma) * std::exp(-d2 / (2 * sigma * sigma)) + 0.5));
            }
        return g;
    }
    // A NewPtr grid of both, for a maker that owns it.
    float* NewGrid() const
    {
        auto* g = reinterpret_cast<float*>(NewPtr(Size(sizeof(float) * kAutoGateN * kAutoGateN)));
        for (size_t i = 0; i < a.size(); ++i) g[i] = a[i] + b[i];
        return g;
    }
    static double Kept(const std::vector<float>& blob, const FAutoGateMaker& m)
    {
        double kept = 0, all = 0;
        for (SInt32 r = 0; r < kAutoGateN; ++r)
            for (SInt32 c = 0; c < kAutoGateN; ++c) {
                all += blob[size_t(c + r * kAutoGateN)];
                if (m.InRegion(c, r)) kept += blob[size_t(c + r * kAutoGateN)];
            }
        return kept / all;
    }
};

TEST(FAutoGateMaker, HoverOverOneBlobOutlinesItAlone)
{
    const TwoBlobs blobs;
    FAutoGateMaker maker(blobs.NewGrid(), 50000, true);
    // A pane twice the grid's size: grid bin (c, r) covers pane h 2c..2c+1,
    // v 512 - 2r - 2 .. 512 - 2r - 1.
    constexpr SInt16 kW = 512, kH = 512;
    auto paneOfBin = [](SInt32 c, SInt32 r) { return Point{SInt16(kH - 2 * r - 1), SInt16(2 * c + 1)}; };
    struct Case {
        SInt32 dc, dr;   // from the blob's centre
        bool blobA;
    } cases[] = {
        {0, 0, true}, {5, 3, true}, {-12, 0, true}, {0, 16, true},
        {0, 0, false}, {-6, -6, false}, {20, 0, false}, {3, -25, false},
    };
    for (const Case& k : cases) {
        const SInt32 c = (k.blobA ? TwoBlobs::aC : TwoBlobs::bC) + k.dc;
        const SInt32 r = (k.blobA ? TwoBlobs::aR : TwoBlobs::bR) + k.dr;
        SInt32 col = -1, row = -1;
        FAutoGateMaker::PaneBinOfPoint(paneOfBin(c, r), kW, kH, col, row);
        ASSERT_EQ(col, c);
        ASSERT_EQ(row, r);
        PolyHandle poly = maker.HoverOutline(col, row, kW, kH);
        ASSERT_NE(poly, nullptr) << c << "," << r;
        const Point own = paneOfBin(k.blobA ? TwoBlobs::aC : TwoBlobs::bC, k.blobA ? TwoBlobs::aR : TwoBlobs::bR);
        const Point other = paneOfBin(k.blobA ? TwoBlobs::bC : TwoBlobs::aC, k.blobA ? TwoBlobs::bR : TwoBlobs::aR);
        EXPECT_TRUE(AutoGateOutlineContains(poly, own.h, own.v)) << c << "," << r;
        EXPECT_FALSE(AutoGateOutlineContains(poly, other.h, other.v)) << c << "," << r;
        // The outline lies inside the pane and its box around its points.
        const Rect box = (*poly)->polyBBox;
        EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= kW && box.bottom <= kH);
        EXPECT_TRUE(AutoGateOutlineContains(poly, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0));
        KillPoly(poly);
    }

    // An empty corner shows no outline; the pane's top right edge maps to
    // the last bin.
    SInt32 col = 0, row = 0;
    FAutoGateMaker::PaneBinOfPoint(Point{0, kW}, kW, kH, col, row);
    EXPECT_EQ(col, 256);
    EXPECT_EQ(row, 256);
    EXPECT_EQ(maker.HoverOutline(col, row, kW, kH), nullptr);
    EXPECT_TRUE(maker.EmptyRegion());
}

TEST(FAutoGateMaker, AutoRegionFindFromEachPeakKeepsItsBlob)
{
    struct Case {
        double sigmaA, eventsA, sigmaB, eventsB;
    } cases[] = {{8, 20000, 11, 30000}, {5, 4000, 14, 100000}, {12, 50000, 6, 6000}};
    for (const Case& k : cases) {
        const TwoBlobs blobs(k.sigmaA, k.eventsA, k.sigmaB, k.eventsB);
        FAutoGateMaker maker(blobs.NewGrid(), SInt32(k.eventsA + k.eventsB), true);
        for (bool blobA : {true, false}) {
            // The blob's peak as the wizard finds it: the mode of a region
            // grown from inside the blob.
            maker.AutoRegion(blobA ? TwoBlobs::aC + 3 : TwoBlobs::bC - 3, blobA ? TwoBlobs::aR : TwoBlobs::bR + 2);
            SInt32 c = -1, r = -1;
            maker.FindModeInCurrentRegion(c, r);
            EXPECT_LE(std::abs(c - (blobA ? TwoBlobs::aC : TwoBlobs::bC)), 1);
            EXPECT_LE(std::abs(r - (blobA ? TwoBlobs::aR : TwoBlobs::bR)), 1);
            const float peak = maker.GridAt(c, r);
            maker.AutoRegionFind(c, r, std::max(0.1f * peak, 1.0f), 0.5f * peak);
            const auto& own = blobA ? blobs.a : blobs.b;
            const auto& other = blobA ? blobs.b : blobs.a;
            EXPECT_GE(TwoBlobs::Kept(own, maker), 0.90) << k.sigmaA << " " << blobA;
            EXPECT_LT(TwoBlobs::Kept(other, maker), 0.01) << k.sigmaA << " " << blobA;
        }
    }
}

TEST(FAutoGateMaker, AutoRegionFindWithoutAThinEdgeAnswersNoRegionQuietly)
{
    TheFailedCheckDouble().Reset();
    ExactGrid g;
    g.Fill(0, 0, 255, 255, 10.0f);
    g.maker.AutoRegion(5, 5);
    ASSERT_FALSE(g.maker.EmptyRegion());
    g.maker.AutoRegionFind(128, 128, 1.0f, 5.0f);
    EXPECT_EQ(g.maker.GetRegion(), nullptr);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

// The maker of a population node counts the node's events on its graph.
class FAutoGateMakerNodeTest : public plottest::MultiPlotTest {};

TEST_F(FAutoGateMakerNodeTest, TheGridHoldsThePopulationsEvents)
{
    // Population A is events 0..499; put them on one spot, the rest elsewhere.
    SetChannels([](SInt32 i) { return UInt16(i < 500 ? 40 : 200); }, [](SInt32 i) { return UInt16(i < 500 ? 60 : 10); });
    FAutoGateMaker maker(a, &spec);
    double total = 0;
    for (SInt32 i = 0; i < kAutoGateN * kAutoGateN; ++i) total += maker.GetGrid()[i];
    EXPECT_NEAR(total, 500.0, 0.5);
    EXPECT_GT(maker.GridAt(40, 60), 10.0f);
    EXPECT_LT(maker.GridAt(200, 10), 0.01f);
    maker.AutoRegion(40, 60);
    SInt32 c = -1, r = -1;
    maker.FindModeInCurrentRegion(c, r);
    EXPECT_EQ(c, 40);
    EXPECT_EQ(r, 60);
}

TEST_F(FAutoGateMakerNodeTest, AGraphWithoutItsParametersIsAFailedCheck)
{
    TheFailedCheckDouble().Reset();
    GraphSpec other;
    other.SetGraphSpec(SString("X"), SString("Nowhere"), kGraphTypeDotPlot, 0, 20);
    SInt32 code = 0;
    try {
        FAutoGateMaker maker(a, &other);
    } catch (const LException& e) {
        code = e.GetErrorCode();
    }
    EXPECT_EQ(code, 9932);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "fHistogram");
}

}  // namespace
