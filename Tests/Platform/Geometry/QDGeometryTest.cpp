/*
 * Checks the rectangle, point, mapping, angle and polygon calls against worked results, largely
 * through tables of inputs and expected outputs. A Rect lists top, left, bottom, right, while the
 * P helper takes h before v, so P(19, 9) is column 19 of row 9. Rectangles are half-open: the
 * right and bottom limits lie outside. The polygon test is one running sequence in which moving,
 * scaling and appending act on the same block, so each expected box follows from the step before.
 */
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(QDGeometry, RectangleArithmetic)
{
    Rect r;
    // The arguments run left, top, right, bottom, so 10, 20, 30, 40 is stored as {20, 10, 40, 30}.
    SetRect(&r, 10, 20, 30, 40);
    EXPECT_EQ(r, (Rect{20, 10, 40, 30}));
    OffsetRect(&r, -5, 5);
    EXPECT_EQ(r, (Rect{25, 5, 45, 25}));

    struct InsetCase {
        Rect in;
        short dh, dv;
        Rect out;
    };
    // A positive inset moves both sides in: dh 2 turns columns 0..10 into 2..8. Once the width or
    // height is used up the result is the all-zero rectangle, not a thin one: dh 5 would leave
    // 5..5.
    const InsetCase insets[] = {
        {{0, 0, 10, 10}, 2, 3, {3, 2, 7, 8}},
        {{0, 0, 10, 10}, -1, -1, {-1, -1, 11, 11}},
        {{0, 0, 10, 10}, 5, 0, {0, 0, 0, 0}},     // no width left
        {{0, 0, 10, 10}, 4, 5, {0, 0, 0, 0}},     // no height left
        {{0, 0, 10, 10}, 4, 4, {4, 4, 6, 6}},
    };
    for (const InsetCase& c : insets) {
        Rect x = c.in;
        InsetRect(&x, c.dh, c.dv);
        EXPECT_EQ(x, c.out) << c.dh << "," << c.dv;
    }

    struct SectCase {
        Rect a, b;
        bool overlaps;
        Rect sect, uni;
    };
    const SectCase sects[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, 0, 0}, {0, 0, 10, 20}},   // touching edges share no pixel
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {0, 0, 0, 0}, {0, 0, 30, 30}},
        {{2, 2, 4, 4}, {0, 0, 10, 10}, true, {2, 2, 4, 4}, {0, 0, 10, 10}},
        {{0, 0, 0, 0}, {5, 5, 6, 6}, false, {0, 0, 0, 0}, {0, 0, 6, 6}},          // the empty one counts too
    };
    for (const SectCase& c : sects) {
        // Preset to ones, so a miss must really write the zero rectangle.
        Rect s{1, 1, 1, 1}, u;
        EXPECT_EQ(static_cast<bool>(SectRect(&c.a, &c.b, &s)), c.overlaps);
        EXPECT_EQ(s, c.sect);
        UnionRect(&c.a, &c.b, &u);
        EXPECT_EQ(u, c.uni);
    }
    // The destination may be a source.
    Rect a{0, 0, 10, 10}, b{5, 5, 15, 15};
    SectRect(&a, &b, &a);
    EXPECT_EQ(a, (Rect{5, 5, 10, 10}));

    EXPECT_TRUE(EmptyRect(&sects[4].a));
    Rect inverted{10, 10, 0, 0};
    EXPECT_TRUE(EmptyRect(&inverted));
    EXPECT_FALSE(EmptyRect(&sects[0].a));
    EXPECT_TRUE(EqualRect(&sects[0].a, &sects[1].a));
}

TEST(QDGeometry, PointsAgainstRectangles)
{
    const Rect r{0, 0, 10, 20};   // top, left, bottom, right
    EXPECT_TRUE(PtInRect(P(0, 0), &r));
    EXPECT_TRUE(PtInRect(P(19, 9), &r));
    EXPECT_FALSE(PtInRect(P(20, 5), &r));   // right edge outside
    EXPECT_FALSE(PtInRect(P(5, 10), &r));   // bottom edge outside
    EXPECT_FALSE(PtInRect(P(-1, 5), &r));

    // PinRect keeps the point inside: right - 1 and bottom - 1 at most.
    EXPECT_EQ(PinRectPoint(&r, P(25, -3)), P(19, 0));
    EXPECT_EQ(PinRectPoint(&r, P(5, 5)), P(5, 5));
    // Row 40 is pinned to 9 and packed in the high word, column -4 is pinned to 0 in the low word.
    EXPECT_EQ(PinRect(&r, P(-4, 40)), (9 << 16) | 0);

    Rect d;
    Pt2Rect(P(30, 5), P(10, 25), &d);
    EXPECT_EQ(d, (Rect{5, 10, 25, 30}));
    Pt2Rect(P(10, 25), P(30, 5), &d);
    EXPECT_EQ(d, (Rect{5, 10, 25, 30}));

    Point p = P(3, 4);
    AddPt(P(10, 20), &p);
    EXPECT_EQ(p, P(13, 24));
    // Takes the first point from the second in place: 13 - 20 = -7 and 24 - 30 = -6.
    SubPt(P(20, 30), &p);
    EXPECT_EQ(p, P(-7, -6));
    EXPECT_TRUE(EqualPt(p, P(-7, -6)));
    // v in the high word, h in the low word, each 16-bit.
    EXPECT_EQ(static_cast<uint32_t>(DeltaPoint(P(5, 10), P(8, 3))), 0x0007FFFDu);
}

TEST(QDGeometry, MappingScalesAndTruncatesTowardZero)
{
    const Rect src{0, 0, 100, 100}, dst{0, 0, 256, 256};
    struct Case {
        Point in, out;
    };
    const Case cases[] = {
        {P(50, 25), P(128, 64)},
        {P(99, 99), P(253, 253)},      // 253.44 truncated
        {P(-1, -3), P(-2, -7)},        // -2.56 and -7.68 truncated toward zero
        {P(100, 100), P(256, 256)},
    };
    for (const Case& c : cases) {
        Point p = c.in;
        MapPt(&p, &src, &dst);
        EXPECT_EQ(p, c.out) << c.in.h << "," << c.in.v;
    }
    // Each edge is mapped and truncated on its own: 10, 20, 30 and 40 times 2.56 are 25.6, 51.2,
    // 76.8 and 102.4.
    Rect r{10, 20, 30, 40};
    MapRect(&r, &src, &dst);
    EXPECT_EQ(r, (Rect{25, 51, 76, 102}));
    // A source without size cannot be scaled: the point stays.
    const Rect flat{5, 5, 5, 50};
    Point q = P(7, 9);
    MapPt(&q, &flat, &dst);
    EXPECT_EQ(q.v, 9);
}

TEST(QDGeometry, AnglesFollowTheRectangleProportions)
{
    const Rect r{0, 0, 100, 200};   // twice as wide as high
    struct Case {
        Point pt;
        short angle;
    };
    // Degrees run clockwise from the top and are stretched so that the corners fall on 45, 135,
    // 225 and 315. The true direction to the top right corner is about 63 degrees here (100
    // across, 50 up), yet 45 is expected.
    const Case cases[] = {
        {P(100, 0), 0},   {P(200, 0), 45},   {P(200, 50), 90},  {P(200, 100), 135},
        {P(100, 100), 180}, {P(0, 100), 225}, {P(0, 50), 270},   {P(0, 0), 315},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a result left unwritten fails.
        short a = -1;
        PtToAngle(&r, c.pt, &a);
        EXPECT_EQ(a, c.angle) << c.pt.h << "," << c.pt.v;
    }
}

TEST(QDPolygon, BlocksHoldSizeBoxAndPoints)
{
    const Point pts[] = {P(10, 5), P(30, 5), P(20, 25)};
    PolyHandle poly = NewPolyFromPoints(pts, 3);
    ASSERT_NE(poly, nullptr);
    // 2 bytes of size, 8 of box and 3 points of 4 bytes each.
    EXPECT_EQ((*poly)->polySize, 22);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(poly)), 22);
    EXPECT_EQ(GetPolyPointCount(poly), 3);
    // Right and bottom are the largest coordinates themselves, with no pixel added.
    EXPECT_EQ((*poly)->polyBBox, (Rect{5, 10, 25, 30}));
    EXPECT_EQ((*poly)->polyPoints[2], P(20, 25));

    OffsetPoly(poly, -10, 5);
    EXPECT_EQ((*poly)->polyPoints[0], P(0, 10));
    EXPECT_EQ((*poly)->polyBBox, (Rect{10, 0, 30, 20}));

    const Rect src{0, 0, 100, 100}, dst{0, 0, 256, 256};
    MapPoly(poly, &src, &dst);
    EXPECT_EQ((*poly)->polyPoints[1], P(51, 25));
    EXPECT_EQ((*poly)->polyBBox, (Rect{25, 0, 76, 51}));

    // The block grows behind the same handle, so fields are read through *poly again afterwards.
    EXPECT_TRUE(AppendPolyPoint(poly, P(-5, 300)));
    EXPECT_EQ((*poly)->polySize, 26);
    EXPECT_EQ(GetPolyPointCount(poly), 4);
    EXPECT_EQ((*poly)->polyBBox, (Rect{25, -5, 300, 51}));
    // The region of the block is that of its points.
    EXPECT_EQ(QDRegion::FromPolygon(poly), QDRegion::FromPolygon((*poly)->polyPoints, 4));
    KillPoly(poly);

    PolyHandle empty = NewPolyFromPoints(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ((*empty)->polySize, 10);
    EXPECT_EQ((*empty)->polyBBox, (Rect{0, 0, 0, 0}));
    // The first point replaces the zero box; joining it with the zeros would give {0, 0, 4, 3}.
    EXPECT_TRUE(AppendPolyPoint(empty, P(3, 4)));
    EXPECT_EQ((*empty)->polyBBox, (Rect{4, 3, 4, 3}));
    KillPoly(empty);

    // pts holds three points, so a bad count has to be refused before any are read.
    EXPECT_EQ(NewPolyFromPoints(pts, kMaxPolygonPoints + 1), nullptr);
    EXPECT_EQ(NewPolyFromPoints(pts, -1), nullptr);
    EXPECT_EQ(GetPolyPointCount(nullptr), 0);
}
