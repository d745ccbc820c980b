// The figure of a one-parameter range as the drawing layer records it.
#include "SClass/ObjectDrawing/ObPolygon.h"

#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ObRangeMarkerTest, DrawFigureDrawsTheEndsAcrossTheRectAndAThickJoinAtTheMovingEnd)
{
    const Rect clip{10, 5, 100, 150};
    const Point start{50, 20}, end{60, 80};   // v, h
    struct Case {
        bool vertical;
        std::vector<std::vector<int>> segments;   // h0, v0, h1, v1
        std::vector<int> joinPen;                 // width, height
    } cases[] = {
        {false, {{20, 10, 20, 99}, {80, 10, 80, 99}, {20, 60, 80, 60}}, {1, 2}},
        {true, {{5, 50, 149, 50}, {5, 60, 149, 60}, {80, 50, 80, 60}}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
        for (const bool annotation : {false, true}) {
            const auto drawn = obtest::Record([&] { ObRangeMarker::DrawFigure(start, end, clip, c.vertical, annotation); });
            EXPECT_EQ(obtest::Segments(drawn), c.segments);
            const auto pens = obtest::Only(drawn, {"NS"});
            ASSERT_EQ(pens.size(), 3u);
            EXPECT_EQ(pens[1].v, c.joinPen);
            EXPECT_EQ(pens.back().v, (std::vector<int>{1, 1}));   // left at 1 for whoever draws next
            // The join is drawn with the thick pen, the ends before it with 1.
            size_t joinAt = 0, thickAt = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                if (drawn[i].code == "NS" && drawn[i].v == c.joinPen) thickAt = i;
                if (drawn[i].code == "LT") joinAt = i;
            }
            EXPECT_LT(thickAt, joinAt);
        }
    }
}

}  // namespace
