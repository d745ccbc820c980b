// The cursor over a workspace window of the running application, after real
// pointer moves: the column bar's borders, its split button, the panes.
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"

#include <gtest/gtest.h>
#include "Tests/Support/TestHelpers.h"

namespace {

class WorkspaceCursorTest : public QyntelAppFixture {
protected:
    // The cursor after a real pointer move to a port point of the window,
    // delivered while the event loop waits.
    static ResIDT CursorAfterMoveTo(LWindow* inWindow, Point inPort)
    {
        UCursor::SetCursorID(4321);
        EXPECT_TRUE(InjectMouseMove(inWindow, inPort.h, inPort.v));
        LEventDispatcher::ProcessNextEvent(0);
        return UCursor::GetCurrentCursorID();
    }
};

TEST_F(WorkspaceCursorTest, TheColumnBarShowsItsSplitAndResizeCursors)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs", "3FITC_4PE_004.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    LWindow* window = ws->GetWindow();
    ASSERT_NE(window, nullptr);
    while (LEventDispatcher::ProcessNextEvent(0)) {}

    FSplitViewCMgr* bar = ws->GetCMgr();
    ASSERT_NE(bar, nullptr);
    Rect barFrame;
    ASSERT_TRUE(bar->CalcPortFrameRect(barFrame));
    SVColumn first{};
    ASSERT_TRUE(bar->GetColumn(1, first));
    // The first column's right border, in the bar's image, then the port.
    Point border = {5, static_cast<SInt16>(first.tabPosition + first.columnWidth)};
    bar->LocalToPortPoint(border);
    ASSERT_GT(border.h, barFrame.left);
    ASSERT_LT(border.h, barFrame.right);
    LPane* button = window->FindPaneByID('MvSp');
    ASSERT_NE(button, nullptr);
    Rect buttonFrame;
    ASSERT_TRUE(button->CalcPortFrameRect(buttonFrame));
    Rect samplesFrame;
    ASSERT_TRUE(ws->GetSampleWidget()->CalcPortFrameRect(samplesFrame));

    struct Case {
        const char* what;
        Point at;
        ResIDT cursor;
    } cases[] = {
        {"the first column's border", border, 1027},
        {"one pixel right of it", {border.v, static_cast<SInt16>(border.h + 1)}, 1027},
        {"inside a heading", {border.v, static_cast<SInt16>(border.h - 10)}, kArrowCursorID},
        {"the split button", {static_cast<SInt16>(buttonFrame.top + 5), static_cast<SInt16>(buttonFrame.left + 5)},
         1026},
        {"the samples pane", {static_cast<SInt16>(samplesFrame.top + 30), static_cast<SInt16>(samplesFrame.left + 40)},
         kArrowCursorID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CursorAfterMoveTo(window, c.at), c.cursor);
    }
}

}  // namespace
