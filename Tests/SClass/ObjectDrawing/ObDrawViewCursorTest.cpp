// The drawing view's cursor over its objects and for each tool, and the
// program's own cursor images as the display shows them.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObRect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The view's frame is 200 x 200 at (40, 30) of the port.
constexpr SInt16 kCurDH = 40, kCurDV = 30;

struct CursorTestView : ObDrawView {
    CursorTestView()
    {
        ResizeFrameTo(200, 200, false);
        PlaceInSuperFrameAt(kCurDH, kCurDV, false);
    }
    ~CursorTestView() override { DeleteAllDrawObjects(); }
    ObRectangle* AddRect(Rect r)
    {
        auto* o = new ObRectangle(this);
        o->SetBounds(r);
        AddDrawObject(o);
        return o;
    }
    // The cursor set for the pointer at a view-local point.
    ResIDT CursorAt(SInt16 h, SInt16 v)
    {
        UCursor::SetCursorID(-1);
        EventRecord event{};
        AdjustMouseSelf(Point{static_cast<SInt16>(v + kCurDV), static_cast<SInt16>(h + kCurDH)}, event, nullptr);
        return UCursor::GetCurrentCursorID();
    }
};

TEST(ObDrawViewCursor, EachToolShowsItsCursorAwayFromASelectedObject)
{
    struct Case {
        UInt32 tool;
        ResIDT cursor;
    };
    const Case cases[] = {
        {'Tarw', kArrowCursorID}, {'Trct', crossCursor}, {'TTbl', crossCursor}, {'StTb', crossCursor},
        {'Ttxt', iBeamCursor},    {'Tlin', 1202},        {'Tpol', 1201},        {'Telp', kArrowCursorID},
        {'Ttel', kArrowCursorID},
    };
    CursorTestView view;
    view.AddRect(Rect{50, 50, 100, 100});  // not selected: the tool decides over it
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.tool), 4));
        view.SetTool(c.tool);
        EXPECT_EQ(view.CursorAt(10, 10), c.cursor);
        EXPECT_EQ(view.CursorAt(75, 75), c.cursor);
    }
}

// One selected object under the pointer decides: a handle cursor on its
// handles, the body cursor on the rest, whatever the tool; with two
// selected the tool decides. Points go through the magnification.
TEST(ObDrawViewCursor, TheOneSelectedObjectUnderThePointerDecides)
{
    CursorTestView view;
    view.SetTool('Trct');
    ObRectangle* a = view.AddRect(Rect{50, 50, 100, 100});
    ObRectangle* b = view.AddRect(Rect{120, 120, 150, 150});
    view.SelectObject(a);
    EXPECT_EQ(view.CursorAt(75, 75), kObCursorBody);
    EXPECT_EQ(view.CursorAt(50, 50), kObCursorHandle);   // top-left corner
    EXPECT_EQ(view.CursorAt(99, 99), kObCursorHandle);   // bottom-right corner
    EXPECT_EQ(view.CursorAt(99, 75), kObCursorBody);     // edges have no middle handles
    EXPECT_EQ(view.CursorAt(10, 10), crossCursor);       // off the object: the tool
    EXPECT_EQ(view.CursorAt(130, 130), crossCursor);     // an unselected object

    view.SelectObject(b);
    EXPECT_EQ(view.CursorAt(75, 75), crossCursor);

    view.UnselectObject(b);
    view.PokeMagnification(2.0f);
    EXPECT_EQ(view.CursorAt(150, 150), kObCursorBody);   // model (75, 75)
    EXPECT_EQ(view.CursorAt(40, 40), crossCursor);       // model (20, 20)
}

// Each cursor of the program's own has a 16 x 16 image in black and white
// with its hot spot where the pointer acts; other IDs fall back to the
// nearest standard shape.
TEST(ObDrawViewCursor, OwnCursorImagesHaveTheirHotSpots)
{
    struct Case {
        ResIDT id;
        SInt16 hotH, hotV;
    };
    const Case cases[] = {
        {6, 7, 7}, {7, 7, 7}, {1201, 7, 7}, {1202, 7, 7}, {1204, 1, 1}, {1206, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QtCursorLook look = QtCursorLookFor(c.id);
        ASSERT_TRUE(look.ownImage);
        EXPECT_EQ(look.width, 16);
        EXPECT_EQ(look.height, 16);
        EXPECT_EQ(look.hotH, c.hotH);
        EXPECT_EQ(look.hotV, c.hotV);
        EXPECT_GT(look.darkPixels, 10);
        EXPECT_GT(look.lightPixels, 10);  // the white edge that shows on dark ground
    }
    struct Fallback {
        ResIDT id;
        const char* shape;
    };
    for (const Fallback& f : {Fallback{crossCursor, "cross"}, Fallback{iBeamCursor, "ibeam"},
                              Fallback{1026, "splitV"}, Fallback{1027, "splitH"},
                              Fallback{4321, "arrow"}}) {
        SCOPED_TRACE(f.id);
        const QtCursorLook look = QtCursorLookFor(f.id);
        EXPECT_FALSE(look.ownImage);
        EXPECT_EQ(look.shape, QtCursorShapeNumber(f.shape));
    }
}

}  // namespace
