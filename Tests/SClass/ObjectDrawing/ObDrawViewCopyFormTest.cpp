// The serialised objects of a plain drawing view read back by a view that
// inserts them: every kind comes back whole, whatever fields its form has
// gained over the stream versions.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTextBox.h"

#include <gtest/gtest.h>

namespace {

// Checks that drawing objects survive a copy from one view to another. The source serialises its
// selected objects into a handle, and the target's insert override rebuilds them from it. Each
// view deletes its objects on destruction, so the test disposes of only the handle.
struct CopyFormView : ObDrawView {
    bool CanInsertItems() override { return true; }
    void InsertItems(char** items, bool) override { InsertObjectsFromHandle(items, true); }
    ~CopyFormView() override { DeleteAllDrawObjects(); }
};

TEST(ObDrawViewCopyFormTest, LinesAndTextBoxesBeforeOtherObjectsComeBackWhole)
{
    CopyFormView source;
    auto* line = new ObLine(&source);
    Point ends[] = {Point{30, 20}, Point{60, 50}};
    line->SetVertices(ends, 2);
    auto* box = new ObTextBox(&source);
    box->SetBounds(Rect{100, 100, 130, 200});
    auto* rect = new ObRectangle(&source);
    rect->SetBounds(Rect{70, 80, 90, 100});
    // The casts give the braced list the single element type it needs. Objects are selected as
    // well as added because CopySelection works from the selection.
    for (ObDraw* object : {static_cast<ObDraw*>(rect), static_cast<ObDraw*>(box), static_cast<ObDraw*>(line)}) {
        source.AddDrawObject(object);
        source.SelectObject(object);
    }
    Handle data = source.CopySelection();
    ASSERT_NE(data, nullptr);

    CopyFormView target;
    target.InsertItems(data, true);
    // Disposed of before the checks, so the target's objects must not depend on it.
    DisposeHandle(data);
    ASSERT_EQ(target.Objects().Count(), 3);
    // Tallying by type keeps the checks independent of the order in which objects come back.
    int lines = 0, boxes = 0, rects = 0;
    for (ArrayIndexT i = 1; i <= target.Objects().Count(); ++i) {
        ObDraw* o = target.Objects().At(i);
        if (auto* l = dynamic_cast<ObLine*>(o)) {
            ++lines;
            EXPECT_EQ(l->GetArrowRadius(), line->GetArrowRadius());
            EXPECT_EQ(l->GetEndPoint(), (Point{60, 50}));
        } else if (dynamic_cast<ObTextBox*>(o)) {
            ++boxes;
            EXPECT_EQ(o->GetBounds(), (Rect{100, 100, 130, 200}));
        } else {
            // Anything neither line nor text box lands here, so the bounds must identify the
            // rectangle.
            ++rects;
            EXPECT_EQ(o->GetBounds(), (Rect{70, 80, 90, 100}));
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(rects, 1);
}

}  // namespace
