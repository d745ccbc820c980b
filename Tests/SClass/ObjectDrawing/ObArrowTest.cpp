#include "SClass/ObjectDrawing/ObArrow.h"

#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

using obtest::Only;
using obtest::Record;
using obtest::Segments;

namespace {

TEST(ObArrowTest, PinPtTo45DegreesPinsToTheNearestOfEightDirections)
{
    struct Case {
        Point p;
        Point expected;
    } cases[] = {
        {P(110, 53), P(110, 50)},  // 10 right, 3 down: horizontal (10 > 2.41 x 3)
        {P(110, 55), P(105, 55)},  // 10 right, 5 down: diagonal keeping the vertical distance
        {P(103, 60), P(100, 60)},  // steep: vertical
        {P(90, 45), P(95, 45)},    // up-left diagonal
        {P(100, 50), P(100, 50)},  // the anchor itself
    };
    for (const Case& c : cases) {
        const Point out = PinPtTo45Degrees(P(100, 50), c.p);
        EXPECT_EQ(out.h, c.expected.h) << c.p.h << "," << c.p.v;
        EXPECT_EQ(out.v, c.expected.v) << c.p.h << "," << c.p.v;
    }
}

TEST(ObArrowTest, IsPointOnLineCountsThePenOnTheRightAndBottomOnly)
{
    struct Case {
        Point p, a, b;
        bool expected;
    } cases[] = {
        // Vertical line at h 10, 1-pixel pen: 2 left and 3 right are on it.
        {P(8, 10), P(10, 0), P(10, 20), true},
        {P(13, 10), P(10, 0), P(10, 20), true},
        {P(7, 10), P(10, 0), P(10, 20), false},
        {P(14, 10), P(10, 0), P(10, 20), false},
        {P(10, 24), P(10, 0), P(10, 20), false},  // past the end
        // Steep line: h is compared at the point's v.
        {P(5, 10), P(0, 0), P(10, 20), true},
        {P(8, 10), P(0, 0), P(10, 20), false},
        // Flat line: v is compared at the point's h (|5 - 8| is not < 3).
        {P(10, 7), P(0, 0), P(20, 10), true},
        {P(10, 8), P(0, 0), P(20, 10), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointOnLine(c.p, c.a, c.b, 1, 1), c.expected) << c.p.h << "," << c.p.v;
}

TEST(ObArrowTest, SectLineWithRectClipsTheFarEndOnly)
{
    const Rect r{0, 0, 10, 20};  // top, left, bottom, right
    struct Case {
        float toH, toV;
        float h, v, fraction;
    } cases[] = {
        {20, 10, 20, 10, 1.0f},   // the corner is inside (edges inclusive)
        {40, 5, 20, 5, 0.5f},     // crosses the right edge half way
        {10, -5, 5, 0, 0.5f},     // crosses the top edge
    };
    for (const Case& c : cases) {
        float h = c.toH, v = c.toV, fraction = -1;
        SectLineWithRect(r, 0, 5, h, v, fraction);
        EXPECT_FLOAT_EQ(h, c.h);
        EXPECT_FLOAT_EQ(v, c.v);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
    }
    // A start outside with no crossing: pulled back to the start.
    float h = 50, v = 50, fraction = -1;
    SectLineWithRect(r, 30, 30, h, v, fraction);
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_EQ(h, 30.0f);
    EXPECT_EQ(v, 30.0f);
}

TEST(ObArrowTest, DashesOfFourRepeatEveryEightPixels)
{
    const auto entries = Record([] { DrawSimpleDashedLine(1, 1, P(0, 5), P(40, 5), 4, 0, nullptr); });
    const std::vector<std::vector<int>> expected = {
        {0, 5, 3, 5}, {8, 5, 11, 5}, {16, 5, 19, 5}, {24, 5, 27, 5}, {32, 5, 35, 5}};
    EXPECT_EQ(Segments(entries), expected);
    // The whole pattern is one picture group.
    EXPECT_EQ(Only(entries, {"CS"}).size(), 1u);

    // Drawn, each dash is 4 pixels of ink with a 1-pixel pen.
    pictest::World world(50, 10);
    DrawSimpleDashedLine(1, 1, P(0, 5), P(40, 5), 4, 0, nullptr);
    EXPECT_EQ(world.CountMarked(), 20);
}

TEST(ObArrowTest, APhaseCarriesThePatternAcrossAJoint)
{
    float phase = 0;
    const auto entries = Record([&] {
        DrawSimpleDashedLine(1, 1, P(0, 0), P(10, 0), 4, 0, &phase);
        const float atJoint = phase;
        EXPECT_GT(atJoint, 0.0f);
        EXPECT_LT(atJoint, 0.5f);  // inside a dash
        DrawSimpleDashedLine(1, 1, P(10, 0), P(20, 0), 4, 0, &phase);
    });
    const auto segments = Segments(entries);
    ASSERT_GE(segments.size(), 3u);
    // The second segment starts by finishing the dash cut at the joint
    // instead of beginning a fresh one.
    EXPECT_EQ(segments[2], (std::vector<int>{10, 0, 11, 0}));
    // A solid line resets the phase; a line without length draws nothing
    // and keeps it.
    Record([&] {
        phase = 0.25f;
        DrawSimpleDashedLine(1, 1, P(3, 3), P(3, 3), 4, 0, &phase);
        EXPECT_EQ(phase, 0.25f);
        DrawSimpleDashedLine(1, 1, P(0, 0), P(9, 0), 0, 0, &phase);
        EXPECT_EQ(phase, 0.0f);
    });
}

TEST(ObArrowTest, SolidLinesEndThePenSizeShortOfTheEndPoint)
{
    const auto entries = Record([] { DrawSimpleDashedLine(3, 2, P(0, 0), P(30, 20), 0, 0, nullptr); });
    EXPECT_EQ(Segments(entries), (std::vector<std::vector<int>>{{0, 0, 27, 18}}));
    EXPECT_EQ(Only(entries, {"NS"}).front().v, (std::vector<int>{3, 2}));
    // Nothing at all for coinciding points.
    EXPECT_TRUE(Record([] { DrawSimpleDashedLine(1, 1, P(5, 5), P(5, 5), 0, 0, nullptr); }).size() <= 2u);
}

TEST(ObArrowTest, ArrowHeadsPaintWedgesAndPullThePointsBack)
{
    Point from = P(0, 50), to = P(100, 50);
    auto entries = Record([&] { DrawArrowHeads(1, 1, from, to, 16, 40, false); });
    auto arcs = Only(entries, {"AP"});
    ASSERT_EQ(arcs.size(), 1u);
    // A 32-pixel square centred on the end, moved one pixel right; the
    // start lies at 270 degrees, the wedge opens 20 degrees each side.
    EXPECT_EQ(arcs[0].v, (std::vector<int>{34, 85, 66, 117, 250, 40}));
    EXPECT_EQ(to.h, 92);  // radius / 2 along the line
    EXPECT_EQ(from.h, 0);

    from = P(0, 50);
    to = P(100, 50);
    entries = Record([&] { DrawArrowHeads(2, 2, from, to, 16, 40, true); });
    arcs = Only(entries, {"AP"});
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].v, (std::vector<int>{35, 86, 67, 118, 250, 40}));
    EXPECT_EQ(arcs[1].v, (std::vector<int>{35, -14, 67, 18, 70, 40}));
    EXPECT_EQ(from.h, 8);
    EXPECT_EQ(to.h, 92);

    // Coinciding points: the head still paints, the points stay.
    from = to = P(20, 20);
    entries = Record([&] { DrawArrowHeads(1, 1, from, to, 16, 40, true); });
    EXPECT_EQ(Only(entries, {"AP"}).size(), 2u);
    EXPECT_EQ(from.h, 20);
    EXPECT_EQ(to.h, 20);
}

TEST(ObArrowTest, DashedArrowIsOneGroupOfHeadAndShortenedShaft)
{
    const auto entries = Record([] { DrawDashedArrow(1, 1, P(0, 50), P(100, 50), 16, 40, false, 0, 0); });
    EXPECT_EQ(entries[1].code, "CS");
    EXPECT_EQ(Only(entries, {"AP"}).size(), 1u);
    // The shaft ends inside the head: 92, less the pen.
    EXPECT_EQ(Segments(entries), (std::vector<std::vector<int>>{{0, 50, 91, 50}}));
}

}  // namespace
