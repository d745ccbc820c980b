// Pointer moves over a window, injected as real widget events: the deepest
// visible, enabled pane under the pointer sets the cursor; a window behind a
// modal dialog and a loop inside a click's handling keep theirs.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/PanesAndViews/SSeparatorBar.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Not a cursor anybody sets: what a move that reaches no pane leaves.
constexpr ResIDT kUntouchedCursor = 4321;

// A pane with a cursor of its own that counts the times it was asked; a
// click runs a pump pass, as a tracking loop does, with a move waiting.
class CursorPane : public LPane {
public:
    CursorPane(const SPaneInfo& inInfo, ResIDT inCursor) : LPane(inInfo), mCursor(inCursor) {}
    void AdjustMouseSelf(Point, const EventRecord&, RgnHandle) override
    {
        ++asked;
        UCursor::SetCursorID(mCursor);
    }
    int asked = 0;
    std::function<void()> onClick;

protected:
    void ClickSelf(const SMouseDownEvent&) override
    {
        if (onClick) onClick();
    }

private:
    ResIDT mCursor;
};

struct CursorDrawView : ObDrawView {
    CursorDrawView(const SPaneInfo& inPane) : ObDrawView(inPane, SViewInfo{}) {}
    ~CursorDrawView() override { DeleteAllDrawObjects(); }
};

class CursorDispatchTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Cursors\" bounds=100,60,400,300 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        // A separator bar down the left edge.
        mBar = new SRecListSeparatorBar(PaneInfoAt('Sepl', 0, 0, 6, 300, mWindow));
        // A drawing view with the line tool, inside a plain view.
        auto* holder = new LView(PaneInfoAt('Hold', 20, 0, 200, 200, mWindow), SViewInfo{{200, 200}});
        mLines = new CursorDrawView(PaneInfoAt('Line', 10, 10, 100, 100, holder));
        mLines->SetTool('Tlin');
        // A drawing view with a selected 2 x 3 grid at (10, 10): its column
        // dividers lie 45 apart.
        mGrid = new CursorDrawView(PaneInfoAt('Grid', 240, 0, 150, 150, mWindow));
        auto* grid = new ObTable(mGrid, Point{10, 10}, 2, 3, false);
        mGrid->AddDrawObject(grid);
        mGrid->SelectDrawObject(grid);
        // Over the bar a hidden pane, over the line view a disabled one.
        mHidden = new CursorPane(PaneInfoAt('Hidn', 0, 100, 6, 50, mWindow), 1111);
        mHidden->Hide();
        mDisabled = new CursorPane(PaneInfoAt('Disa', 40, 40, 30, 30, mWindow), 2222);
        mDisabled->Disable();
        // A pane of its own cursor lower in the window.
        mOwn = new CursorPane(PaneInfoAt('Own ', 20, 250, 60, 30, mWindow), 3333);
        // An edit field beside it.
        new LEditField(PaneInfoAt('Edit', 100, 250, 80, 20, mWindow), reinterpret_cast<ConstStr255Param>("\003abc"), 255,
                       nullptr, mWindow);
        mWindow->Show();
        mWindow->Select();
        while (LEventDispatcher::ProcessNextEvent(0)) {}
    }

    // The cursor after a real pointer move (or entry) to a port point of a
    // window, delivered while the event loop waits.
    static ResIDT CursorAfterMove(LWindow* inWindow, SInt16 inH, SInt16 inV, Boolean inEntering = false)
    {
        UCursor::SetCursorID(kUntouchedCursor);
        EXPECT_TRUE(InjectMouseMove(inWindow, inH, inV, inEntering));
        LEventDispatcher::ProcessNextEvent(0);
        return UCursor::GetCurrentCursorID();
    }

    LWindow* mWindow = nullptr;
    SRecListSeparatorBar* mBar = nullptr;
    CursorDrawView* mLines = nullptr;
    CursorDrawView* mGrid = nullptr;
    CursorPane* mHidden = nullptr;
    CursorPane* mDisabled = nullptr;
    CursorPane* mOwn = nullptr;
};

TEST_F(CursorDispatchTest, AMoveReachesTheDeepestShownEnabledPaneUnderThePointer)
{
    struct Case {
        const char* what;
        SInt16 h, v;
        ResIDT cursor;
    } cases[] = {
        {"separator bar", 3, 20, 6},
        {"hidden pane over the bar: the bar", 3, 120, 6},
        {"line tool of a view inside a view", 60, 20, 1202},
        {"disabled pane over the line view: the view", 45, 45, 1202},
        {"the plain view around the drawing view", 25, 150, kArrowCursorID},
        {"column divider of the selected grid", 240 + 10 + 45, 10 + 10, 6},
        {"inside a cell of the grid", 240 + 10 + 20, 10 + 10, 1204},
        {"a pane's own cursor", 40, 260, 3333},
        {"an edit field", 140, 260, iBeamCursor},
        {"empty window area", 350, 250, kArrowCursorID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CursorAfterMove(mWindow, c.h, c.v), c.cursor);
    }
    EXPECT_EQ(mHidden->asked, 0);
    EXPECT_EQ(mDisabled->asked, 0);
    EXPECT_EQ(mOwn->asked, 1);
    // The pointer coming into the window asks as a move does.
    EXPECT_EQ(CursorAfterMove(mWindow, 3, 20, true), 6);
    EXPECT_EQ(CursorAfterMove(mWindow, 60, 20, true), 1202);

    // Shown and enabled again, they decide.
    mHidden->Show();
    mDisabled->Enable();
    EXPECT_EQ(CursorAfterMove(mWindow, 3, 120), 1111);
    EXPECT_EQ(CursorAfterMove(mWindow, 45, 45), 2222);
}

TEST_F(CursorDispatchTest, AModalDialogInFrontKeepsMovesFromTheWindowBehind)
{
    auto* dialog = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'dlog' title=\"Modal\" kind=modal bounds=500,60,200,100 { }\n"));
    ASSERT_NE(dialog, nullptr);
    auto* inDialog = new CursorPane(PaneInfoAt('InDl', 10, 10, 50, 50, dialog), 3333);
    dialog->Show();
    dialog->Select();
    while (LEventDispatcher::ProcessNextEvent(0)) {}

    EXPECT_EQ(CursorAfterMove(mWindow, 40, 260), kArrowCursorID);
    EXPECT_EQ(CursorAfterMove(mWindow, 3, 20), kArrowCursorID);
    EXPECT_EQ(mOwn->asked, 0);
    // The dialog's own panes answer.
    EXPECT_EQ(CursorAfterMove(dialog, 20, 20), 3333);
    EXPECT_EQ(inDialog->asked, 1);

    delete dialog;
    EXPECT_EQ(CursorAfterMove(mWindow, 40, 260), 3333);
}

// A pass of the pump inside a click's handling (a tracking loop) delivers
// the move but leaves the cursor to the loop; the next wait of the event
// loop takes moves again.
TEST_F(CursorDispatchTest, ALoopInsideAClickKeepsItsCursor)
{
    ResIDT duringClick = 0;
    mOwn->onClick = [&] {
        UCursor::SetCursorID(crossCursor);
        ASSERT_TRUE(InjectMouseMove(mWindow, 3, 20));  // over the bar
        EventPumpService::Get().Pump(kEventPassFull);
        duringClick = UCursor::GetCurrentCursorID();
    };
    PostClickAt(mOwn);
    while (LEventDispatcher::ProcessNextEvent(0)) {}
    EXPECT_EQ(duringClick, crossCursor);
    EXPECT_EQ(mOwn->asked, 0);
    EXPECT_EQ(CursorAfterMove(mWindow, 3, 20), 6);
}

}  // namespace
