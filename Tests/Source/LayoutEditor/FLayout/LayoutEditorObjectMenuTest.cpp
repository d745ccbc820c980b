// The drawing commands of the layout page reach the person through the
// Object menu of the editor window's menu bar: enabled by the page's
// selection, and acting on the page.
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr ResIDT kLEObjectMenuID = 4320;

class LayoutEditorObjectMenuTest : public layouteditorwindow::LayoutEditorWorkspaceTest {
protected:
    void SetUp() override
    {
        LayoutEditorWorkspaceTest::SetUp();
        AddLayout("Page");
        editor->SetSelected(0);
    }
    // The editor window with the program's menu bar, its page the target
    // and holding three rectangles, the first made at the back.
    LWindow* OpenPage()
    {
        if (!editor->EnsureWindows() || !workspace->ObeyCommand(2027, nullptr)) return nullptr;
        LWindow* window = editor->GetEditorWindow();
        view = editor->GetLayoutView();
        if (window == nullptr || view == nullptr) return nullptr;
        mBar = std::make_unique<LMenuBar>(128);
        mBar->AttachToWindow(window);
        window->Select();
        LCommander::SwitchTarget(view);
        for (int i = 0; i < 3; ++i) {
            auto* r = new ObRectangle(view);
            r->SetBounds(Rect{SInt16(20 + 30 * i), SInt16(20 + 60 * i), SInt16(40 + 30 * i), SInt16(60 + 60 * i)});
            view->AddDrawObject(r);
            made.push_back(r);
        }
        return window;
    }
    void TearDown() override
    {
        mBar.reset();
        LayoutEditorWorkspaceTest::TearDown();
    }
    LMenuBar::SItemState Item(LWindow* window, CommandT command)
    {
        LMenuBar::SItemState state{};
        EXPECT_TRUE(LMenuBar::GetWindowItemState(window, command, state)) << command;
        return state;
    }

    FLayoutView* view = nullptr;
    std::vector<ObRectangle*> made;
    std::unique_ptr<LMenuBar> mBar;
};

TEST_F(LayoutEditorObjectMenuTest, ItemsFollowThePagesSelection)
{
    LWindow* window = OpenPage();
    ASSERT_NE(window, nullptr);
    struct Row {
        CommandT command;
        const char* text;
        bool withNone, withOne, withTwo;
    } rows[] = {
        {'Prop', "Properties…", false, true, true},
        {12001, "Bring to Front", false, true, true},
        {12004, "Send to Back", false, true, true},
        {12100, "Align…", false, false, true},
        {12101, "Left Edges", false, false, true},
        {12114, "Distribute Vertically", false, false, true},
        {'Grup', "Group", false, false, true},
        {'Ungp', "Ungroup", false, false, false},
        {'TInf', "Grid Info…", false, false, false},
        {'RPic', "Picture From File…", true, true, true},
        {'LPrf', "Drawing Preferences…", true, true, true},
    };
    for (int selected = 0; selected <= 2; ++selected) {
        view->UnselectAll();
        for (int i = 0; i < selected; ++i) view->SelectObject(made[size_t(i)]);
        ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, kLEObjectMenuID, 0));
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.text << " with " << selected << " selected");
            const LMenuBar::SItemState state = Item(window, r.command);
            EXPECT_EQ(state.textUTF8, r.text);
            EXPECT_EQ(bool(state.enabled), selected == 0 ? r.withNone : selected == 1 ? r.withOne : r.withTwo);
        }
    }
    // Another commander as the target: the page's commands are not offered.
    LCommander::SwitchTarget(editor);
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, kLEObjectMenuID, 0));
    EXPECT_FALSE(Item(window, 12001).enabled);
    EXPECT_FALSE(Item(window, 'LPrf').enabled);
}

TEST_F(LayoutEditorObjectMenuTest, ChoosingItemsChangesThePage)
{
    LWindow* window = OpenPage();
    ASSERT_NE(window, nullptr);
    // The back one comes to the front.
    view->SelectDrawObject(made[0]);
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, kLEObjectMenuID, 0));
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, 12001));
    EXPECT_EQ(view->Objects().First(), made[0]);
    EXPECT_EQ(view->VisibleObjects().First(), made[0]);

    // Two aligned by their top edges from the submenu.
    view->UnselectAll();
    view->SelectObject(made[1]);
    view->SelectObject(made[2]);
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, kLEObjectMenuID, 0));
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, 12111));
    EXPECT_EQ(made[1]->GetBounds().top, 50);
    EXPECT_EQ(made[2]->GetBounds().top, 50);

    // All three become one group, and come apart again.
    view->SelectAllDrawObjects();
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, kLEObjectMenuID, 0));
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, 'Grup'));
    ASSERT_EQ(view->Objects().Count(), 1);
    EXPECT_EQ(view->Objects().First()->GetType(), UInt32('Grup'));
    view->SelectAllDrawObjects();
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(window, kLEObjectMenuID, 0));
    EXPECT_TRUE(Item(window, 'Ungp').enabled);
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(window, 'Ungp'));
    EXPECT_EQ(view->Objects().Count(), 3);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "layout-editor-objects.png").string().c_str()));
}

// The tracking loops poll the pointer, which comes in screen coordinates;
// in a window away from the screen's corner a new rectangle must still end
// where the pointer was let go, and a rubber band take what it encloses.
TEST_F(LayoutEditorObjectMenuTest, ShapesAndRubberBandsFollowThePointerInTheWindow)
{
    LWindow* window = OpenPage();
    ASSERT_NE(window, nullptr);
    HeadlessEventPump& pump = TheEventPumpDouble();
    pump.Reset();
    ScopedService<EventPumpService> eventPumpSwap(&pump);
    pump.FixTicks(1000);
    auto global = [this](Point local) {
        view->LocalToPortPoint(local);
        view->PortToGlobalPoint(local);
        return local;
    };
    Point origin{0, 0};
    origin = global(origin);
    EXPECT_TRUE(origin.h != 0 || origin.v != 0) << "the page lies away from the screen's corner";
    auto drag = [&](Point from, Point to) {
        std::vector<HeadlessEventPump::HandStep> steps{{global(from), true}};
        for (int k = 1; k <= 4; ++k)
            steps.push_back({global(Point{SInt16(from.v + (to.v - from.v) * k / 4), SInt16(from.h + (to.h - from.h) * k / 4)}), true});
        steps.push_back({global(to), false});
        pump.mouse = global(from);
        pump.button = true;
        pump.PlayHand(steps);
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.macEvent.when = 100;
        e.macEvent.where = global(from);
        e.whereLocal = from;
        e.wherePort = from;
        view->LocalToPortPoint(e.wherePort);
        view->ClickSelf(e);
        pump.onPump = nullptr;
        pump.button = false;
    };
    view->UnselectAll();
    view->SetTool('Trct');
    drag(Point{200, 100}, Point{260, 220});
    ObDraw* drawn = view->Objects().First();
    ASSERT_EQ(view->Objects().Count(), 4);
    const Rect r = drawn->GetBounds();
    EXPECT_NEAR(r.top, 200, 1);
    EXPECT_NEAR(r.left, 100, 1);
    EXPECT_NEAR(r.bottom, 260, 1);
    EXPECT_NEAR(r.right, 220, 1);

    // A band around the first two rectangles made takes them alone.
    view->SetTool('Tarw');
    view->UnselectAll();
    drag(Point{10, 10}, Point{75, 150});
    EXPECT_EQ(view->NSelected(), 2);
    EXPECT_TRUE(made[0]->GetSelect());
    EXPECT_TRUE(made[1]->GetSelect());
    pump.Reset();
}

}  // namespace
