// Magnetic gates: the centroid offset, the walk of a two-parameter gate
// toward its events, and the slide of a range.
#include "Source/Data/Gates/FGateMgr.h"

#include "Platform/Geometry/QDRegion.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"

#include <gtest/gtest.h>

using namespace gatecompute;

namespace {

RgnHandle RectRegion(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    RgnHandle r = NewRgn();
    SetRectRgn(r, left, top, right, bottom);
    return r;
}

// n events at the cell (x, y) of the 256 grid (range 256).
void Cluster(std::vector<UInt16>& xs, std::vector<UInt16>& ys, UInt16 x, UInt16 y, size_t n)
{
    xs.insert(xs.end(), n, x);
    ys.insert(ys.end(), n, y);
}

}  // namespace

TEST(MagneticGateTest, CentroidOffsetIsMeasuredFromTheRegionsOwnCentre)
{
    std::vector<float> grid(65536, 0.0f);
    RgnHandle r = RectRegion(10, 20, 20, 30);  // centre (14.5, 24.5)
    float dx = 1, dy = 1;
    // Nothing anywhere.
    CentroidOffset(grid.data(), 256, 256, r, dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    // Events inside at (18, 22).
    grid[22 * 256 + 18] = 4;
    CentroidOffset(grid.data(), 256, 256, r, dx, dy);
    EXPECT_FLOAT_EQ(dx, 3.5f);
    EXPECT_FLOAT_EQ(dy, -2.5f);
    // Only outside: the whole grid counts, from the bounds' midpoint (15, 25).
    grid[22 * 256 + 18] = 0;
    grid[100 * 256 + 50] = 2;
    CentroidOffset(grid.data(), 256, 256, r, dx, dy);
    EXPECT_FLOAT_EQ(dx, 35.0f);
    EXPECT_FLOAT_EQ(dy, 75.0f);
    DisposeRgn(r);
}

TEST(MagneticGateTest, TheGateWalksToItsEventsAndStopsWhereTheyAreCentred)
{
    struct Case {
        UInt16 x, y;      // where the events are
        SInt16 h, v;      // expected offset of a gate around (50..70, 50..70)
    } cases[] = {
        {60, 60, 0, 0},    // centred already
        {60, 66, 0, 6},    // straight above: vertical steps only
        {66, 66, 6, 6},    // 45 degrees: diagonal steps
        {54, 60, -6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        std::vector<UInt16> xs, ys;
        Cluster(xs, ys, c.x, c.y, 200);
        Cluster(xs, ys, 200, 10, 20);  // far away, outside the gate
        GateFixture f;
        f.Events(xs, ys, 256);
        // Pixels 50..69 on both axes: centre 59.5; events at 60 pull by 0.5,
        // which a step of one cell overshoots, so the walk stops.
        FPolygonGate* gate = f.Gate(Outline(kObPolygonType, {{50, 50}, {50, 70}, {70, 70}, {70, 50}}));
        gate->SetMagnetic(true);
        f.mgr->MoveMagneticGate(gate);
        SInt16 h = 99, v = 99;
        gate->GetPolygon()->GetRawComputationalOffset(h, v);
        EXPECT_NEAR(h, c.h, 1);
        EXPECT_NEAR(v, c.v, 1);
        // The membership follows the offset.
        f.mgr->SetMemberValid(gate->GetGateBit(), false);
        ASSERT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
        EXPECT_EQ(f.CountOf(gate->GetGateBit()), 200);
    }
}

TEST(MagneticGateTest, ARangeSlidesTowardMoreEventsAndStopsAtTheGridsEnd)
{
    struct Case {
        std::vector<std::pair<UInt16, size_t>> events;  // value, count
        SInt16 lo, hi;
        SInt16 shift;
    } cases[] = {
        {{{106, 10}, {110, 50}}, 100, 110, 1},                        // one channel takes 110 in
        {{{100, 10}, {104, 10}}, 100, 110, 0},                        // nothing more to gain
        {{{105, 10}}, 100, 110, 0},                                   // mean at the centre: tries lower
        {{{2, 10}, {1, 40}, {0, 40}}, 2, 12, -2},                     // stops at bucket 0
        {{{250, 10}, {252, 10}, {253, 10}, {254, 10}, {255, 10}}, 240, 252, 4},  // and at 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        std::vector<UInt16> xs;
        for (auto [value, n] : c.events)
            xs.insert(xs.end(), n, value);
        GateFixture f;
        f.Events(xs, xs, 256);
        FPolygonGate* gate = f.Gate(Outline(kObRangeType, {{0, c.lo}, {0, c.hi}}));
        gate->SetMagnetic(true);
        f.mgr->MoveMagneticGate(gate);
        SInt16 h = 99, v = 99;
        gate->GetPolygon()->GetRawComputationalOffset(h, v);
        EXPECT_EQ(h, c.shift);
        EXPECT_EQ(v, 0);
    }
}

TEST(MagneticGateTest, AGroupsGatesNeverMove)
{
    // An owner that is not a sample keeps the offset (0, 0).
    FGateMgr mgr(10, nullptr);
    GraphSpec spec;
    auto* outline = Outline(kObPolygonType, {{0, 0}, {0, 9}, {9, 9}});
    FPolygonGate gate(&spec, outline, nullptr, 1, SString(), SString());
    gate.SetMagnetic(true);
    outline->SetRawComputationalOffset(4, 4);
    mgr.MoveMagneticGate(&gate);
    SInt16 h = 9, v = 9;
    outline->GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
}
