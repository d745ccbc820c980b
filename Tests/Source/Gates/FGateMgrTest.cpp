// The gate manager: bits, making and copying gates, temporary gates, and
// the computations of rectangles, ranges, polygons, region cells, list
// values and event numbers, on one thread and on the pool, with limiting
// masks and cancel.
#include "Source/Data/Gates/FGateMgr.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace gatecompute;

namespace {

// Returns n values from 0 to top - 1; both ends of the distribution are inclusive, hence the minus
// one. The fixed seed repeats the same events on each run, so a failure can be reproduced. top
// must be at least 1, or the distribution gets an empty range.
std::vector<UInt16> Random(size_t n, UInt32 seed, UInt16 top = 1024)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(0, top - 1);
    std::vector<UInt16> v(n);
    for (UInt16& x : v)
        x = UInt16(d(gen));
    return v;
}

}  // namespace

TEST(FGateMgrTest, RectangleIsHalfOpenAndOutsideSwapsTheAnswers)
{
    // Range 256: channel value = 8-bit value.
    struct Case {
        // The points sit on both sides of each edge: x 10 and 19 are in while 9 and 20 are out,
        // and y 30 and 39 are in while 29 and 40 are out. The flag is the answer for a gate that
        // is not inverted.
        UInt16 x, y;
        bool inside;
    } cases[] = {{10, 30, true}, {19, 39, true}, {20, 30, false}, {10, 40, false},
                 {9, 35, false}, {15, 29, false}, {0, 0, false},  {255, 255, false}};
    std::vector<UInt16> xs, ys;
    for (const Case& c : cases) {
        xs.push_back(c.x);
        ys.push_back(c.y);
    }
    // Each pass builds a new fixture, so the inverted gate cannot inherit bits from the first.
    // Inverting swaps the edge events as well: x = 20 is outside the rectangle and so belongs to
    // the outside gate.
    for (bool outside : {false, true}) {
        GateFixture f;
        f.Events(xs, ys, 256);
        FPolygonGate* gate = f.Gate(Outline(kObRectangleType, {{30, 10}, {30, 20}, {40, 20}, {40, 10}}), outside);
        // Point is (v, h): the vertices above are x 10..20, y 30..40.
        ASSERT_NE(gate, nullptr);
        ASSERT_TRUE(gate->IsRectangular());
        // A mask of -1 means no limit, so each event is computed.
        EXPECT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
        EXPECT_TRUE(f.mgr->TestMemberValid(gate->GetGateBit()));
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(f.Member(SInt32(i), gate->GetGateBit()), cases[i].inside != outside)
                << "event " << i << " outside " << outside;
    }
}

TEST(FGateMgrTest, RangeTakesItsLowerLimitAndNotItsUpper)
{
    // 99, 100, 149 and 150 lie on either side of the two limits. With 100 taken and 150 not,
    // ranges that meet at 150 share no event.
    std::vector<UInt16> xs = {99, 100, 149, 150, 0, 255};
    GateFixture f;
    f.Events(xs, xs, 256);
    FPolygonGate* gate = f.Gate(Outline(kObRangeType, {{0, 100}, {0, 150}}));
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(gate->IsOneDimensionalGate());
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    const bool expected[] = {false, true, true, false, false, false};
    for (SInt32 i = 0; i < 6; ++i)
        EXPECT_EQ(f.Member(i, gate->GetGateBit()), expected[i]) << "value " << xs[size_t(i)];
}

TEST(FGateMgrTest, CellMapIsBuiltWhenEventsOutnumberTheCellsTested)
{
    // The map pays off once events exceed the cells to be tested by a margin. For these 10000
    // cells the limit is 12000 events, or 15000 with a mask, and one event more switches to the
    // map. An outside gate is not confined to the box, and its limit is 78000. A transformed gate
    // takes the map even for 10 events.
    const Rect box{100, 100, 200, 200};  // 100 x 100 cells
    struct Case {
        SInt32 events;
        bool outside, masked, transformed, map;
    } cases[] = {
        {10000, false, false, false, false}, {12000, false, false, false, false},
        {12001, false, false, false, true},  {20000, false, false, false, true},
        {15000, false, true, false, false},  {15001, false, true, false, true},
        {78000, true, false, false, false},  {78001, true, false, false, true},
        {10, false, false, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellMapWorthBuilding(c.events, box, c.outside, c.masked, c.transformed), c.map)
            << c.events << " events";
}

TEST(FGateMgrTest, PolygonFollowsThePixelRuleWithAndWithoutMapOnOneThreadAndThePool)
{
    // The outline is deliberately not convex, with notches running inwards, so a test that only
    // looked at its bounding box or its hull would put many events on the wrong side.
    const std::vector<Point> poly = {{40, 30}, {200, 60}, {220, 180}, {120, 120}, {60, 200},
                                     {20, 150}, {90, 100}, {10, 90}, {30, 50}, {45, 35}};
    // Point is (v, h): the outline on raw (x = h, y = v) is poly with h, v swapped.
    std::vector<Point> raw;
    for (Point p : poly)
        raw.push_back(Point{p.h, p.v});
    // A region test per event, the region's packed cells, the cell map; with
    // a limiting mask of the even events, the odd ones keep their bits.
    for (size_t events : {size_t(40), size_t(3000), size_t(300000)}) {
        for (bool pool : {false, true}) {
            for (bool outside : {false, true}) {
                for (bool masked : {false, true}) {
                    // Declared before the fixture, so it is destroyed after it, and the pool stays
                    // installed for as long as the gate manager may use it.
                    StPool installed(pool);
                    GateFixture f;
                    const auto xs = Random(events, 7), ys = Random(events, 8);
                    f.Events(xs, ys);
                    SInt32 mask = -1;
                    if (masked) {
                        // This bit is used purely as a marker for the even events; no range is
                        // computed for it, and its members are set one by one.
                        const SInt16 even = f.mgr->NewEventNumberGate();
                        for (size_t e = 0; e < events; ++e)
                            f.mgr->Set(SInt32(e), even, e % 2 == 0 ? 1 : 0);
                        // The members were set by hand and not by a computation, so the bit has to
                        // be marked valid by hand before it serves as a limit.
                        f.mgr->SetMemberValid(even, true);
                        mask = GMM_NewMask(SInt16(f.mgr->GetMaskSize()));
                        GMM_ModifyBit(mask, even, 1);
                    }
                    FPolygonGate* gate = f.Gate(Outline(kObPolygonType, raw), outside);
                    ASSERT_NE(gate, nullptr);
                    ASSERT_FALSE(gate->IsRectangular());
                    // Events 1, 5, 9 and so on start set, and the rest start clear. Under the
                    // mask, event 1 must keep its 1 and event 3 its 0, so both kept values are
                    // tested. Without the mask the old bits must be overwritten.
                    for (size_t e = 0; e < events; ++e)
                        f.mgr->Set(SInt32(e), gate->GetGateBit(), e % 4 == 1 ? 1 : 0);  // what was there before
                    ASSERT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), mask));
                    if (masked)
                        GMM_ReleaseMask(mask);
                    // Mismatches are counted and checked once per combination. A check per event
                    // would flood the log, as the largest of the 24 combinations have 300000
                    // events.
                    SInt32 wrong = 0, count = 0;
                    for (size_t e = 0; e < events; ++e) {
                        // Raw points are (h = x, v = y); the test point is the cell.
                        const bool in = masked && e % 2 == 1 ? e % 4 == 1
                                                             : PlainInside(raw, xs[e] >> 2, ys[e] >> 2) != outside;
                        // The channels run 0..1023 and the outline lies on a grid of 256, so two
                        // bits are shifted off: channel 1023 falls in cell 255. Odd events under
                        // the mask are expected to hold their old bit, whether or not the gate is
                        // inverted.
                        count += in;
                        wrong += f.Member(SInt32(e), gate->GetGateBit()) != in;
                    }
                    EXPECT_EQ(wrong, 0) << events << " events, pool " << pool << ", outside " << outside
                                        << ", masked " << masked;
                    // A second look by way of the count: it would differ if the manager's total
                    // and its single member bits disagreed.
                    EXPECT_EQ(f.CountOf(gate->GetGateBit()), count);
                }
            }
        }
    }
}

TEST(FGateMgrTest, EllipseAndQuadrantComputeByTheirShapes)
{
    GateFixture f;
    const auto xs = Random(50000, 3), ys = Random(50000, 4);
    f.Events(xs, ys);
    // The quadrant's four corners span x 0..100 and y 128..256 and form a plain rectangle, so it
    // takes the rectangular path. The ellipse is given by two opposite corners of its frame.
    FPolygonGate* quad = f.Gate(Outline(kObPoly4Type, {{128, 0}, {128, 100}, {256, 100}, {256, 0}}));
    FPolygonGate* ellipse = f.Gate(Outline(kObEllipseType, {{20, 40}, {120, 200}}));
    ASSERT_TRUE(quad && ellipse);
    EXPECT_TRUE(quad->IsRectangular());
    EXPECT_FALSE(ellipse->IsRectangular());
    const SInt32 mask = GMM_NewMask(SInt16(f.mgr->GetMaskSize()));
    GMM_ModifyBit(mask, quad->GetGateBit(), 1);
    GMM_ModifyBit(mask, ellipse->GetGateBit(), 1);
    // One call computes both gates, since both bits are in the mask and neither is valid yet.
    EXPECT_TRUE(f.mgr->ComputeGate(mask));
    GMM_ReleaseMask(mask);
    SInt32 inQuad = 0, inEllipse = 0;
    for (size_t e = 0; e < xs.size(); ++e) {
        const SInt32 x = xs[e] >> 2, y = ys[e] >> 2;
        inQuad += x >= 0 && x < 100 && y >= 128 && y < 256;  // points are (v, h)
        // The oval inscribed in x 40..200, y 20..120, by pixel centres.
        const SInt64 W = 160, H = 100, dx = 2 * x + 1 - (40 + 200), dy = 2 * y + 1 - (20 + 120);
        // All lengths are doubled to stay in whole numbers: dx is twice the distance from the
        // pixel's centre to the oval's centre, and W is the full width. In row 70, x = 40 gives dx
        // = -159 and a sum of 252835600, within the limit of 256000000; x = 39 gives dx = -161 and
        // falls outside. The 64-bit type is needed because y = 255 alone gives 371 * 371 * 25600,
        // above the 32-bit maximum.
        inEllipse += dx * dx * H * H + dy * dy * W * W <= W * W * H * H;
    }
    EXPECT_EQ(f.CountOf(quad->GetGateBit()), inQuad);
    EXPECT_EQ(f.CountOf(ellipse->GetGateBit()), inEllipse);
}

TEST(FGateMgrTest, ALimitingMaskLeavesTheOtherEventsBitsAlone)
{
    GateFixture f;
    const std::vector<UInt16> xs = {10, 10, 200, 200}, ys = {10, 10, 200, 200};
    f.Events(xs, ys, 256);
    // Bit a: events 0 and 2. The polygon covers the low corner only.
    const SInt16 a = f.mgr->NewEventNumberGate();
    // The end of the range is not included, so 0 to 1 sets event 0 alone. Event 2 is then added by
    // hand, which gives one masked event in each corner.
    f.mgr->ComputeEventNumberGate(a, 0, 1);
    f.mgr->Set(2, a, 1);
    FPolygonGate* gate = f.Gate(Outline(kObPolygonType, {{0, 0}, {0, 50}, {50, 50}, {60, 0}, {30, 10}}));
    const SInt16 g = gate->GetGateBit();
    // Event 3 is the telling one: at 200, 200 it lies outside the polygon, so its 1 survives only
    // if the computation leaves it alone. Event 0 starts clear and has to be set.
    for (SInt32 e = 0; e < 4; ++e)
        f.mgr->Set(e, g, e == 1 || e == 3 ? 1 : 0);  // what was there before
    const SInt32 mask = GMM_NewMask(SInt16(f.mgr->GetMaskSize()));
    GMM_ModifyBit(mask, a, 1);
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(g, mask));
    GMM_ReleaseMask(mask);
    EXPECT_TRUE(f.Member(0, g));   // in mask, inside
    EXPECT_TRUE(f.Member(1, g));   // not in mask: kept
    EXPECT_FALSE(f.Member(2, g));  // in mask, outside
    EXPECT_TRUE(f.Member(3, g));   // not in mask: kept
}

TEST(FGateMgrTest, ComputeGateTakesOnlyReservedInvalidBits)
{
    GateFixture f;
    f.Events({1, 2, 3}, {1, 2, 3}, 256);
    // Neither bit 0 nor the unreserved bit 5 gives ComputeGate anything to do, and it returns
    // false.
    const SInt32 zero = GMM_NewMask(SInt16(f.mgr->GetMaskSize()));
    GMM_ModifyBit(zero, 0, 1);
    GMM_ModifyBit(zero, 5, 1);  // not reserved
    EXPECT_FALSE(f.mgr->ComputeGate(zero));
    GMM_ReleaseMask(zero);

    FPolygonGate* g1 = f.Gate(Outline(kObRectangleType, {{0, 0}, {0, 2}, {256, 2}, {256, 0}}));
    FPolygonGate* g2 = f.Gate(Outline(kObRectangleType, {{0, 0}, {0, 3}, {256, 3}, {256, 0}}));
    FPolygonGate* g3 = f.Gate(Outline(kObRectangleType, {{0, 0}, {0, 4}, {256, 4}, {256, 0}}));
    // The middle gate is made valid beforehand, so the mask below mixes valid and invalid bits.
    // ComputeGate must still return true for the two it has to compute.
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(g2->GetGateBit(), -1));
    const SInt32 three = GMM_NewMask(SInt16(f.mgr->GetMaskSize()));
    for (FPolygonGate* g : {g1, g2, g3})
        GMM_ModifyBit(three, g->GetGateBit(), 1);
    EXPECT_TRUE(f.mgr->ComputeGate(three));
    EXPECT_TRUE(f.mgr->TestMemberValid(three));
    // False here means that nothing was computed, not that something failed. Callers who need to
    // know whether the gates are usable should ask TestMemberValid.
    EXPECT_FALSE(f.mgr->ComputeGate(three));  // all valid now
    GMM_ReleaseMask(three);
    // The gates cover the full height and differ only in their upper x limit, which is not
    // included. Of the values 1, 2 and 3, only 1 is below 2, while all three are below 4.
    EXPECT_EQ(f.CountOf(g1->GetGateBit()), 1);
    EXPECT_EQ(f.CountOf(g3->GetGateBit()), 3);
}

TEST(FGateMgrTest, AGateOnAMissingParameterStaysInvalidUntilTheParameterComes)
{
    GateFixture f;
    f.Events({1, 2, 3}, {1, 2, 3}, 256);
    FPolygonGate* gate = f.Gate(Outline(kObRectangleType, {{0, 0}, {0, 2}, {256, 2}, {256, 0}}));
    ObPolygon* outline = gate->GetPolygon();
    // The gate now names a parameter the sample does not have. The computation must report failure
    // and leave the bit invalid, so that it is tried again later.
    outline->SetYAxisName(SString("Z"));
    EXPECT_FALSE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    EXPECT_FALSE(f.mgr->TestMemberValid(gate->GetGateBit()));
    // The values of Z all fit in the gate's height of 256, so X alone decides: only the first
    // event, with x = 1, is below 2.
    gatekinds::AddChannels(*f.sample, "Z", {0, 9, 0}, 256);
    EXPECT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    EXPECT_EQ(f.CountOf(gate->GetGateBit()), 1);
}

TEST(FGateMgrTest, RowsBeyondTheChannelsLeaveTheGateUncomputed)
{
    GateFixture f;
    f.Events({1, 2, 3}, {1, 2, 3}, 256);
    FPolygonGate* gate = f.Gate(Outline(kObRectangleType, {{0, 0}, {0, 2}, {256, 2}, {256, 0}}));
    // The manager now expects 1000 rows while the channels hold 3. Computing would read beyond
    // their end, so it has to refuse.
    f.mgr->SetNewRowCount(1000);
    f.mgr->Load();
    EXPECT_FALSE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    EXPECT_FALSE(f.mgr->TestMemberValid(gate->GetGateBit()));
    // The refusal leaves no lasting mark: once the row count matches the channels again, the same
    // gate computes.
    f.mgr->SetNewRowCount(3);
    EXPECT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
}

TEST(FGateMgrTest, TempGateLeavesBitZeroReservedWithoutGateHoldingTheResult)
{
    GateFixture f;
    // One event for each answer: (40, 200) lies in the flipped polygon, (40, 40) misses it in y
    // and (200, 40) in both directions.
    f.Events({40, 200, 40}, {40, 40, 200}, 256);
    GraphSpec spec;
    spec.SetXAxisName(SString("X"));
    spec.SetYAxisName(SString("Y"));
    // A screen polygon in a frame 256 high (y downward): y 0..100 on screen
    // is y 156..256 on the channel grid.
    const Point pts[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};  // (v, h)
    PolyHandle poly = NewPolyFromPoints(pts, 5);
    MacPolygon** lists[1] = {poly};
    f.mgr->TempGate(&spec, reinterpret_cast<MacPolygon***>(lists), 1, 256, 0, -1);
    // The polygon stays the caller's to dispose of. The results are read after this, so they must
    // not depend on it.
    KillPoly(poly);
    EXPECT_EQ(f.mgr->GetGate(0), nullptr);
    EXPECT_TRUE(GMM_TestBit(f.mgr->GetReservedMask(), 0));
    // Bit 0 holds a usable result but is not marked valid, so the members are read directly. A
    // caller that waited for a valid bit would never take the result.
    EXPECT_FALSE(f.mgr->TestMemberValid(SInt16(0)));
    EXPECT_FALSE(f.Member(0, 0));
    EXPECT_FALSE(f.Member(1, 0));
    EXPECT_TRUE(f.Member(2, 0));

    // Cells are pairs in the order of the names, X then Y: (40, 40) and (200, 40). The count
    // passed with them is the number of cells, not of bytes.
    const UInt8 cells[] = {40, 40, 200, 40};
    SStringArray names;
    names[0]->Assign("X");
    names[1]->Assign("Y");
    f.mgr->TempRegionGate(cells, 2, names);
    EXPECT_EQ(f.mgr->GetGate(0), nullptr);
    // The second temporary gate replaces the first one's result in the same bit, so the answers of
    // all three events turn round.
    EXPECT_TRUE(f.Member(0, 0));
    EXPECT_TRUE(f.Member(1, 0));
    EXPECT_FALSE(f.Member(2, 0));
}

TEST(FGateMgrTest, FlipPolyMirrorsVerticalCoordinatesOnly)
{
    const Point pts[] = {{10, 1}, {20, 2}, {250, 3}};  // (v, h)
    PolyHandle poly = NewPolyFromPoints(pts, 3);
    // Each v becomes 256 - v, so 10 turns into 246 and 250 into 6, while h stays as it was. The
    // result is a new polygon; the source is not changed, and both have to be disposed of.
    PolyHandle flipped = FGateMgr::FlipPoly(poly, 256);
    ASSERT_NE(flipped, nullptr);
    ASSERT_EQ(GetPolyPointCount(flipped), 3);
    for (SInt32 i = 0; i < 3; ++i) {
        EXPECT_EQ((*flipped)->polyPoints[i].v, 256 - pts[i].v);
        EXPECT_EQ((*flipped)->polyPoints[i].h, pts[i].h);
    }
    KillPoly(poly);
    KillPoly(flipped);
}

TEST(FGateMgrTest, EventRangesRegionCellsAndListValues)
{
    GateFixture f;
    std::vector<UInt16> xs(100), ys(100);
    // x repeats 0, 1, 2, 3 and y is 200 at each fifth event, so the pairs of x and y repeat after
    // 20 events.
    for (size_t i = 0; i < 100; ++i) {
        xs[i] = UInt16(i % 4);
        ys[i] = UInt16(i % 5 == 0 ? 200 : 0);
    }
    f.Events(xs, ys, 256);
    // Gate-less event range.
    const SInt16 bit = f.mgr->NewEventNumberGate();
    // Bit 0 is kept for temporary gates, so a new bit must be above it.
    ASSERT_GT(bit, 0);
    f.mgr->ComputeEventNumberGate(bit, 10, 20);
    EXPECT_TRUE(f.mgr->TestMemberValid(bit));
    // Events 10 to 19: the start is taken and the end is not.
    EXPECT_EQ(f.CountOf(bit), 10);
    EXPECT_TRUE(f.Member(10, bit));
    EXPECT_FALSE(f.Member(20, bit));

    // Event-number gate clamped to the events.
    FEventNumberGate* numbers = f.mgr->MakeEventGate();
    // Both bounds lie beyond the data. They are limited to the 100 events when the gate is
    // computed, so the gate takes them all and nothing outside is touched.
    numbers->SetGateBounds(-5, 1000000);
    EXPECT_TRUE(f.mgr->ComputeGateByIndex(numbers->GetGateBit(), -1));
    EXPECT_EQ(f.CountOf(numbers->GetGateBit()), 100);

    // Region cells (3, 200) and (0, 0).
    FRegionGate* region = f.mgr->MakeRegionGate();
    SStringArray names;
    names[0]->Assign("X");
    names[1]->Assign("Y");
    region->SetParmNameArray(names);
    const UInt8 cells[] = {3, 200, 0, 0};
    region->CopyFrom(2, cells);
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(region->GetGateBit(), -1));
    // The cell (3, 200) is met by events 15, 35, 55, 75 and 95. The cell (0, 0) is met by the 25
    // multiples of 4 less the 5 that are also multiples of 5, which gives 20, so 25 in all.
    SInt32 expected = 0;
    for (size_t i = 0; i < 100; ++i)
        expected += (xs[i] == 3 && ys[i] == 200) || (xs[i] == 0 && ys[i] == 0);
    EXPECT_EQ(f.CountOf(region->GetGateBit()), expected);
}

TEST(FGateMgrTest, ListValuesRoundTheScaleValueTowardZeroAfterAddingAHalf)
{
    // Scale values on a linear parameter of range 1024: channel c has scale
    // value c (gain 1, range = top).
    GateFixture f;
    std::vector<UInt16> xs;
    for (UInt16 c = 0; c < 16; ++c)
        xs.push_back(c);
    f.Events(xs, xs, 1024);
    GParameter* x = f.Parm("X");
    FListValueGate* gate = f.mgr->MakeListValueGate();
    SStringArray names;
    names[0]->Assign("X");
    gate->SetParmNameArray(names);
    // The value -4 matches none of these events, as their scale values start at 0. It checks that
    // a negative entry in the list does no harm to the others.
    TSArray<SInt32> values;
    values[0] = 3;
    values[1] = 0;
    values[2] = -4;
    gate->SetListValues(values);
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    for (SInt32 e = 0; e < 16; ++e) {
        const float v = float(x->GetScaleValue(e, false));
        // The cast drops the fraction toward zero: 2.6 becomes 3.1 and then 3. Below zero this
        // differs from rounding down: -1.2 becomes -0.7 and then 0, so position 0 takes in values
        // down to just above -1.5.
        const SInt32 position = SInt32(v + 0.5f);
        EXPECT_EQ(f.Member(e, gate->GetGateBit()), position == 3 || position == 0) << "value " << v;
    }
    // A value as large as a typed one can be finds the same members (its
    // lookup is not a table that large).
    FListValueGate* large = f.mgr->MakeListValueGate();
    large->SetParmNameArray(names);
    // The list grows to five values, and the two new ones lie far above any event here. A table
    // with one slot per possible value would need some two thousand million entries.
    values[3] = INT32_MAX;
    values[4] = 1 << 20;
    large->SetListValues(values);
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(large->GetGateBit(), -1));
    for (SInt32 e = 0; e < 16; ++e)
        EXPECT_EQ(f.Member(e, large->GetGateBit()), f.Member(e, gate->GetGateBit())) << "event " << e;
    TSArray<SInt32> counts;
    // Without a limiting mask each of the 16 events must be counted once, so the counts add up to
    // 16 whichever slots they fall in.
    f.mgr->CountsByListValues(-1, x, counts);
    SInt32 total = 0;
    for (SInt32 i = 0; i < counts.GetCount(); ++i)
        total += counts[i];
    EXPECT_EQ(total, 16);
}

TEST(FGateMgrTest, DuplicatedAndAddedGatesTakeNewBitsAndStartInvalid)
{
    GateFixture f;
    f.Events({1, 2, 3}, {1, 2, 3}, 256);
    FPolygonGate* gate = f.Gate(Outline(kObRectangleType, {{0, 0}, {0, 2}, {256, 2}, {256, 0}}));
    ASSERT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    FGate* copy = f.mgr->DuplicateGate(gate, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetGateBit(), gate->GetGateBit());
    EXPECT_EQ(f.mgr->GetGate(copy->GetGateBit()), copy);
    // The original is valid, but its copy has a new bit with no members computed for it. Taking
    // over the valid state would present an empty bit as a result.
    EXPECT_FALSE(f.mgr->TestMemberValid(copy->GetGateBit()));
    auto* p = dynamic_cast<FPolygonGate*>(copy);
    ASSERT_NE(p, nullptr);
    // The polygon stores the mask bit as well. It has to follow the copy's new bit, or the outline
    // would still refer to the original gate.
    EXPECT_EQ(p->GetPolygon()->GetMaskBit(), copy->GetGateBit());
    EXPECT_TRUE(f.mgr->ComputeGateByIndex(copy->GetGateBit(), -1));
    EXPECT_EQ(f.CountOf(copy->GetGateBit()), f.CountOf(gate->GetGateBit()));
    // The bit is read before the deletion, as the copy must not be used after it. Deleting has to
    // clear both the gate's entry and its reservation, so that the bit is free again.
    const SInt16 old = copy->GetGateBit();
    f.mgr->DeleteGate(old);
    EXPECT_EQ(f.mgr->GetGate(old), nullptr);
    EXPECT_FALSE(GMM_TestBit(f.mgr->GetReservedMask(), old));
}

TEST(FGateMgrTest, MakeGateOnAOneParameterGraphHasNoYStain)
{
    GateFixture f;
    f.Events({1, 2, 3}, {1, 2, 3}, 256);
    f.Parm("X")->SetStain(SString("CD4"));
    FPolygonGate* gate = f.Gate(Outline(kObRangeType, {{0, 1}, {0, 2}}));
    ASSERT_NE(gate, nullptr);
    SString stain;
    gate->GetXStainName(stain);
    EXPECT_TRUE(stain.IsEqual(SString("CD4")));
    // The string still holds CD4 from the call above, so finding it empty shows that GetYStainName
    // clears it and does not simply leave it alone.
    gate->GetYStainName(stain);
    EXPECT_TRUE(stain.IsEmpty());
    SStringArray names;
    gate->GetParmNames(names);
    EXPECT_EQ(names.GetCount(), 1);
}

TEST(FGateMgrTest, InvalidatingAMagneticGateResetsItsOffset)
{
    GateFixture f;
    f.Events({1, 2, 3}, {1, 2, 3}, 256);
    FPolygonGate* gate = f.Gate(Outline(kObPolygonType, {{0, 0}, {0, 9}, {9, 9}, {9, 3}}));
    gate->SetMagnetic(true);
    gate->GetPolygon()->SetRawComputationalOffset(5, 6);
    // Marking the bit invalid is what resets the offset; no computation is involved. An offset
    // left in place would shift the gate when it is next computed.
    f.mgr->SetMemberValid(gate->GetGateBit(), false);
    // Both start at 1, so the zeros below can only have been written by the call.
    SInt16 h = 1, v = 1;
    gate->GetPolygon()->GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
}

TEST(FGateMgrTest, CancelMidComputationLeavesTheBitInvalid)
{
    // The cancel request is static and so outlives this test's gate manager. The destructor
    // withdraws it on every way out, including the skip and a failed assertion, so later tests can
    // compute.
    struct Reset {
        ~Reset() { FGateMgr::RequestCancel(false); }
    } reset;
    StPool pool;
    GateFixture f;
    // The run must last long enough for the other thread to see a worker's progress and cancel it;
    // a small sample would be finished first.
    const size_t n = 16000000;
    std::vector<UInt16> xs(n), ys(n);
    for (size_t i = 0; i < n; ++i) {
        xs[i] = UInt16(i & 1023);
        ys[i] = UInt16((i * 7) & 1023);
    }
    f.Events(xs, ys);
    FPolygonGate* gate = f.Gate(Outline(kObPolygonType, {{0, 0}, {0, 200}, {200, 200}, {100, 50}}));
    std::atomic<bool> done{false};
    std::atomic<bool> sawProgress{false};
    // The thread uses the pool and both flags by reference, so it must be joined before this
    // function leaves. Both flags are atomic, as two threads touch them.
    std::thread canceller([&] {
        // Cancel once some worker has begun its piece.
        while (!done.load()) {
            // Waiting for progress above zero makes this a cancel in the middle of the work. A
            // request made any earlier would only test a computation that never began.
            for (SInt32 w = 0; w < pool.Get().WorkerCount(); ++w)
                if (float(pool.Get().Worker(w)->progress) > 0.0f)
                    sawProgress = true;
            if (sawProgress) {
                FGateMgr::RequestCancel(true);
                return;
            }
            std::this_thread::yield();
        }
    });
    const bool computed = f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1);
    // Set before the join: if no progress was ever seen, this flag is what ends the canceller's
    // loop, and the join would otherwise wait forever.
    done = true;
    canceller.join();
    if (!sawProgress)
        GTEST_SKIP() << "the computation ended before any progress was seen";
    // The cancelled run may have written part of the members. It must therefore return false and
    // leave the bit invalid, so that no one takes them for a result.
    EXPECT_FALSE(computed);
    EXPECT_FALSE(f.mgr->TestMemberValid(gate->GetGateBit()));
    // The request is withdrawn before the second run, which shows that a cancelled gate can be
    // computed in full afterwards.
    FGateMgr::RequestCancel(false);
    EXPECT_TRUE(f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    EXPECT_TRUE(f.mgr->TestMemberValid(gate->GetGateBit()));
}
