// A graph item's annotation is made at a point and placed afterwards: taking
// its text style before it has a text or an extent must not trip the text
// box's size check, wherever the point lies.
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"

#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(AnnotationSizing, ANewAnnotationTakesItsStyleThenItsPlace)
{
    struct Case {
        Point at;
        Rect placed;
    };
    const Case cases[] = {
        {Point{0, 0}, Rect{0, 0, 14, 60}},
        {Point{40, 120}, Rect{40, 120, 56, 200}},
        {Point{210, 300}, Rect{215, 290, 230, 330}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.h << "," << c.at.v);
        TheFailedCheckDouble().reports.clear();
        Point where = c.at;
        FAnnotationItem note(nullptr, &where);
        note.SetTextTraits(note.GetTextTraits());
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
        note.SetBounds(c.placed);
        const Rect b = note.GetBounds();
        EXPECT_EQ(b.top, c.placed.top);
        EXPECT_EQ(b.left, c.placed.left);
        EXPECT_GT(b.right, b.left);
    }
}

TEST(AnnotationSizing, AnAnnotationWithTextIsSizedToItWhenItsStyleChanges)
{
    Point where{30, 50};
    FAnnotationItem note(nullptr, &where);
    note.SetText("CD4+ 42.0%", -1);
    TextTraitsRecord traits = note.GetTextTraits();
    note.SetTextTraits(traits);
    const Rect b = note.GetBounds();
    EXPECT_GT(b.right - b.left, 10);
    EXPECT_GT(b.bottom - b.top, 0);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

}  // namespace
