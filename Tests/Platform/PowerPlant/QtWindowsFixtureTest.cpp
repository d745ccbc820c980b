// The shared fixture of window tests starts every test clean, whatever the
// test before it left behind in the Qt pump or the window system's queue.
#include "Platform/Geometry/QDGeometry.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <QCursor>

#include <gtest/gtest.h>

namespace {

class QtWindowsFixtureTest : public QtWindowsTest {};

TEST_F(QtWindowsFixtureTest, AWindowShownUnderThePointerLeavesTheNextTestsHandScripted)
{
    // The offscreen pointer rests near the screen's corner: showing a window
    // there queues its entry, which no pass takes before the test ends.
    auto* window = dynamic_cast<LWindow*>(
        UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Corner\" bounds=0,0,200,160 {\n}\n"));
    ASSERT_NE(window, nullptr);
    Rect bounds;
    window->GetGlobalBounds(bounds);
    const QPoint cursor = QCursor::pos();
    const Point at = {SInt16(cursor.y()), SInt16(cursor.x())};
    if (!PtInRect(at, &bounds)) GTEST_SKIP() << "the pointer is not over the window";
    window->Show();
    Pump().button = true;
    Pump().modifiers = shiftKey;
    // The next test begins.
    TearDown();
    SetUp();
    EXPECT_FALSE(Pump().button);
    EXPECT_EQ(Pump().modifiers, 0);
    // Its scripted hand holds the pointer through its passes.
    Pump().mouse = {77, 55};
    Pump().Pump(kEventPassFull);
    Point mouse;
    GetGlobalMouse(&mouse);
    EXPECT_EQ(mouse.h, 55);
    EXPECT_EQ(mouse.v, 77);
}

}  // namespace
