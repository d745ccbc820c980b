/*
 * Checks the vertex editing of ObPolygon: finding the edge under a point and splitting it,
 * snapping vertices to another polygon, and handling four-vertex quadrants whose outer corners lie
 * beyond the frame. Tables of cases go through one call at a time, and the expected coordinates
 * are exact to the unit, so they also fix how results are truncated. Mac and Raw build the
 * polygons, both on a 256 by 256 frame. The splitting and quadrant-edge tests go on with the
 * polygon left by their earlier steps, so the order there matters.
 */
#include "SClass/ObjectDrawing/ObPolygon.h"

#include "Platform/Framework/LException.h"
#include "Tests/SClass/ObjectDrawing/ObPolygonTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace polygontest;

namespace {

// Works on a copy, so a const table can be passed and stays as it was. The points replace the
// vertices the polygon was built with: four in give four, as the splitting test relies on.
std::unique_ptr<ObPolygon> Mac(const std::vector<Point>& pts)
{
    auto p = std::make_unique<ObPolygon>(SInt32(kObPolygonType), SDimension16{256, 256});
    std::vector<Point> copy = pts;
    p->SetVertices(copy.data(), SInt32(copy.size()));
    return p;
}

// Takes raw units and does not hold them to 0..255; the quadrant tests need corners such as -50 or
// 300.
std::unique_ptr<ObPolygon> Raw(const std::vector<Point>& raw)
{
    auto p = std::make_unique<ObPolygon>(SInt32(kObPoly4Type), SDimension16{256, 256});
    std::vector<Point> copy = raw;
    p->SetRawPoints(copy.data(), SInt32(copy.size()));
    return p;
}

}  // namespace

TEST(ObPolygonEditing, NearestPointOnSegment)
{
    struct Case {
        Point a, b, p;
        bool on;
        Point nearest;
    };
    // The result tells whether the foot lies within the segment, and the foot is given either way:
    // for p (-10, 5) the answer is false, yet nearest is (-10, 0), on the extension of the line.
    const Case cases[] = {
        {P(0, 0), P(100, 0), P(40, 30), true, P(40, 0)},
        {P(0, 0), P(100, 0), P(-10, 5), false, P(-10, 0)},
        {P(0, 0), P(100, 0), P(110, 5), false, P(110, 0)},
        {P(0, 0), P(0, 100), P(0, 60), true, P(0, 60)},
        // The foot is truncated toward zero in single precision.
        {P(0, 0), P(0, 100), P(7, 60), true, P(0, 59)},
        {P(10, 10), P(10, 50), P(30, 25), true, P(10, 25)},
        // A segment of one point: no direction to project on, and no NaN.
        {P(20, 20), P(20, 20), P(30, 25), true, P(20, 20)},
    };
    for (const Case& c : cases) {
        Point a = c.a, b = c.b, p = c.p, q{};
        EXPECT_EQ(FindNearestPointOnSegment(a, b, p, q), c.on) << Str(c.p);
        EXPECT_TRUE(q == c.nearest) << Str(c.p) << " gave " << Str(q);
    }
    Point a = P(0, 0), b = P(3, 4);
    EXPECT_FLOAT_EQ(PointDistance(a, b), 5.0f);
}

TEST(ObPolygonEditing, FindPointOnSegmentAndCreateVertex)
{
    auto sq = Mac({P(50, 50), P(150, 50), P(150, 150), P(50, 150)});
    struct Case {
        Point p;
        SInt32 edge;
    };
    // Two distances decide. A point 7 pixels from an edge still hits it and one at 8 does not,
    // while a point 2 pixels from a vertex hits no edge.
    const Case cases[] = {
        {P(100, 53), 0},
        {P(148, 100), 1},
        {P(100, 150), 2},
        {P(45, 100), 3},
        {P(52, 50), -1},     // 2 pixels from a vertex
        {P(100, 58), -1},    // 8 pixels from the edge
        {P(100, 100), -1},
        {P(140, 57), 0},     // 7 from edge 0, 10 from edge 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(sq->FindPointOnSegment(c.p), c.edge) << Str(c.p);

    // The new vertex is the foot on the edge, not the point given: (100, 53) becomes (100, 50). It
    // goes in after vertex 0, so the later ones move up by one index.
    sq->CreateVertex(0, P(100, 53));
    ASSERT_EQ(sq->GetNVertices(), 5);
    const Point after[] = {P(50, 50), P(100, 50), P(150, 50), P(150, 150), P(50, 150)};
    for (SInt32 i = 0; i < 5; ++i)
        EXPECT_TRUE(sq->GetMacPoint(i) == after[i]) << i << " " << Str(sq->GetMacPoint(i));
    // The last edge closes the outline.
    sq->CreateVertex(4, P(48, 100));
    EXPECT_TRUE(sq->GetMacPoint(5) == P(50, 100));
    // A point beyond the edge's ends changes nothing.
    sq->CreateVertex(0, P(20, 50));
    EXPECT_EQ(sq->GetNVertices(), 6);
}

TEST(ObPolygonEditing, Molding)
{
    auto other = Mac({P(100, 100), P(200, 100), P(200, 200)});
    struct Case {
        const char* what;
        std::vector<Point> pts;
        bool moved;
        std::vector<Point> after;
    };
    // The result means that a vertex moved, so outlines that already coincide give false. In the
    // last case (101, 100) is 1 away and takes (100, 100); for (103, 100) the next free vertex is
    // 97 away, so it stays.
    const Case cases[] = {
        {"10 pixels away", {P(110, 100), P(50, 50), P(60, 60)}, true, {P(100, 100), P(50, 50), P(60, 60)}},
        {"15 pixels away", {P(115, 100), P(50, 50), P(60, 60)}, false, {P(115, 100), P(50, 50), P(60, 60)}},
        {"coincide", {P(100, 100), P(200, 100), P(200, 200)}, false, {P(100, 100), P(200, 100), P(200, 200)}},
        // Each vertex of the other is taken once, nearest pair first.
        {"two near one", {P(103, 100), P(101, 100), P(0, 0)}, true, {P(103, 100), P(100, 100), P(0, 0)}},
    };
    for (const Case& c : cases) {
        auto p = Mac(c.pts);
        EXPECT_EQ(p->MoldPolygonTo(other.get()), c.moved) << c.what;
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_TRUE(p->GetMacPoint(SInt32(i)) == c.after[i]) << c.what << " " << i;
    }
    // The bounds must follow the snapped vertex: right goes from 110 to 100.
    auto p = Mac({P(110, 100), P(50, 50), P(60, 60)});
    p->MoldPolygonTo(other.get());
    EXPECT_EQ(p->GetBounds().right, 100);
    EXPECT_FALSE(p->MoldPolygonTo(nullptr));
}

TEST(ObPolygonEditing, PossibleQuads)
{
    struct Case {
        const char* what;
        std::vector<Point> raw;
        bool quad;
    };
    // A possible quad has four vertices with exactly three outside the raw frame. The frame ends
    // at 255, so 256 is already outside.
    const Case cases[] = {
        {"three outside", {P(100, 100), P(100, -50), P(-50, -50), P(-50, 100)}, true},
        {"two outside", {P(100, 100), P(100, 50), P(-50, -50), P(-50, 100)}, false},
        {"four outside", {P(300, 100), P(100, -50), P(-50, -50), P(-50, 100)}, false},
        {"past 255", {P(100, 100), P(256, 100), P(256, 256), P(100, 256)}, true},
        {"three vertices", {P(100, 100), P(100, -50), P(-50, -50)}, false},
    };
    auto me = Raw(cases[0].raw);
    for (const Case& c : cases)
        EXPECT_EQ(me->PossibleQuad(Raw(c.raw).get()), c.quad) << c.what;

    // Each of these shares the inside vertex (100, 100) with me and has three vertices outside.
    // The arrays hold plain pointers, so the polygons must outlive them.
    auto a = Raw({P(100, 100), P(300, 100), P(300, 300), P(100, 300)});
    auto b = Raw({P(100, 100), P(100, 300), P(-50, 300), P(-50, 100)});
    auto c = Raw({P(100, 100), P(-50, 100), P(-50, -50), P(100, -50)});
    TSArray<ObPolygon*> three;
    for (ObPolygon* q : {a.get(), b.get(), c.get()})
        three.InsertItem(three.GetCount(), q);
    EXPECT_TRUE(me->PolysWithThisAreQuads(&three));
    EXPECT_FALSE(me->PolysWithThisAreQuads(nullptr));   // no linked list: none
    TSArray<ObPolygon*> two;
    two.InsertItem(0, a.get());
    two.InsertItem(1, b.get());
    EXPECT_FALSE(me->PolysWithThisAreQuads(&two));
    // All four vertices are inside, so this polygon is no quad itself, and three good partners do
    // not help.
    auto square = Raw({P(10, 10), P(20, 10), P(20, 20), P(10, 20)});
    EXPECT_FALSE(square->PolysWithThisAreQuads(&three));
}

TEST(ObPolygonEditing, QuadrantEdgesPullInAndPushOut)
{
    auto q = Raw({P(100, 100), P(100, -100), P(-100, -100), P(-100, 100)});
    EXPECT_TRUE(q->FindIntersectionWithFrame(P(128, 128), P(300, 128)) == P(255, 128));
    // Only the two neighbours of the inside vertex are pulled in, each along its line to that
    // vertex: (100, -100) to (100, 0) and (-100, 100) to (0, 100). The far corner stays out and
    // keeps the distance for pushing them back.
    q->AdjustQuadToEdges();
    // Raw points read back truncated toward zero: -100 reads as -99.
    const Point pulled[] = {P(100, 100), P(100, 0), P(-99, -99), P(0, 100)};
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_TRUE(q->GetRawPoint(i) == pulled[i]) << i << " " << Str(q->GetRawPoint(i));

    // The centre moves; its neighbours go out again along the lines from it.
    q->PointSet().SetRawPoint(0, P(120, 80));
    q->AdjustQuadBeyondEdges();
    // From (120, 80) through (100, 0), h falls by 1 for every 4 of v, so v -99 gives 75.25, cut to
    // 75. The other line reaches h -99 at v 116.5, cut to 116.
    const Point pushed[] = {P(120, 80), P(75, -98), P(-99, -99), P(-98, 116)};
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_TRUE(q->GetRawPoint(i) == pushed[i]) << i << " " << Str(q->GetRawPoint(i));

    // Not four vertices, or no vertex inside/outside: nothing happens.
    auto tri = Raw({P(10, 10), P(300, 10), P(300, 300)});
    tri->AdjustQuadToEdges();
    EXPECT_TRUE(tri->GetRawPoint(1) == P(300, 10));
    auto inner = Raw({P(10, 10), P(20, 10), P(20, 20), P(10, 20)});
    inner->AdjustQuadBeyondEdges();
    EXPECT_TRUE(inner->GetRawPoint(1) == P(20, 10));

    // Both points inside: no frame crossing between them, a failed check.
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(q->FindIntersectionWithFrame(P(10, 10), P(20, 20)), LException);
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    // The expression is compared as text, so rewording the check fails here even if its meaning
    // stays.
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression,
              "InsideRawFrame(pt) and INRANGE(pt.h, MIN(inside.h, outside.h), MAX(inside.h, outside.h))");
}

TEST(ObPolygonEditing, ExtrapolationGuardsParallelLines)
{
    ObPolygon p;
    struct Case {
        const char* what;
        Point a, b, c, expected;
    };
    // a is the inside vertex, b the point on the frame and c the far corner. In the first case v
    // rises 20 over 120 of h, so 220 further on it is 116.67, cut to 116.
    const Case cases[] = {
        {"through a vertical frame edge", P(120, 80), P(0, 100), P(-100, -100), P(-100, 116)},
        {"through a horizontal frame edge", P(120, 80), P(100, 0), P(-100, -100), P(75, -100)},
        // b straight above a on the left edge: no slope, keep b's height.
        {"vertical, same h", P(0, 10), P(0, 50), P(-100, -100), P(-100, 50)},
        // b level with a inside: no slope, keep b's h.
        {"horizontal, same v", P(10, 50), P(100, 50), P(-100, 300), P(100, 300)},
    };
    for (const Case& c : cases) {
        const Point r = p.ExtrapolateToOriginal(c.a, c.b, c.c);
        EXPECT_TRUE(r == c.expected) << c.what << " " << Str(r);
    }
}
