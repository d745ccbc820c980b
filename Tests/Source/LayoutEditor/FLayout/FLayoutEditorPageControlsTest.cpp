// The controls around a layout page in the editor window: the drawing tool
// buttons and the page-breaks and page-setup menus, used as a person clicks
// them (the button's own broadcast, no direct calls into the editor), and
// the shapes those tools draw at the page's magnification.
#include "Platform/PowerPlant/LBevelButton.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "Tests/Source/LayoutEditor/LayoutEditorWindowFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class LayoutPageControlsTest : public layouteditorwindow::LayoutEditorWorkspaceTest {
protected:
    void SetUp() override
    {
        LayoutEditorWorkspaceTest::SetUp();
        AddLayout("Figure 1");
        editor->SetSelected(1);
        ASSERT_TRUE(workspace->ObeyCommand(2027, nullptr));
        window = editor->GetEditorWindow();
        ASSERT_NE(window, nullptr);
        view = editor->GetLayoutView();
        ASSERT_NE(view, nullptr);
    }
    LBevelButton* Button(PaneIDT id) { return dynamic_cast<LBevelButton*>(window->FindPaneByID(id)); }
    // A menu choice as the button's pop-up makes it.
    void Choose(PaneIDT id, SInt16 item)
    {
        LBevelButton* button = Button(id);
        ASSERT_NE(button, nullptr);
        button->SetCurrentMenuItem(item);
    }
    // A click on a toggling bevel button flips its value, which it broadcasts.
    void ClickTool(PaneIDT id)
    {
        LBevelButton* button = Button(id);
        ASSERT_NE(button, nullptr);
        button->SetValue(button->GetValue() == 0 ? 1 : 0);
    }
    LayoutInfoRec Info()
    {
        LayoutInfoRec info{};
        view->GetLayoutInfo(info);
        return info;
    }
    SRecListWindow* window = nullptr;
    FLayoutView* view = nullptr;
};

constexpr PaneIDT kPageControlsTools[] = {'Tarw', 'Trct', 'Tlin', 'Ttxt', 'TTbl'};

std::string PageControlsCode(UInt32 code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

TEST_F(LayoutPageControlsTest, ToolButtonsChooseOneToolAtATime)
{
    struct Click {
        PaneIDT button;
        UInt32 toolAfter;
    };
    const Click clicks[] = {
        {'Trct', 'Trct'}, {'Ttxt', 'Ttxt'},
        {'Ttxt', 'Ttxt'},  // the current tool clicked again stays current
        {'Tlin', 'Tlin'}, {'TTbl', 'TTbl'}, {'Tarw', 'Tarw'},
    };
    EXPECT_EQ(Button('Tarw')->GetValue(), 1);
    for (const Click& c : clicks) {
        SCOPED_TRACE(std::string("click ") + PageControlsCode(c.button));
        ClickTool(c.button);
        EXPECT_EQ(view->GetTool(), c.toolAfter);
        for (PaneIDT id : kPageControlsTools)
            EXPECT_EQ(Button(id)->GetValue(), id == static_cast<PaneIDT>(c.toolAfter) ? 1 : 0) << PageControlsCode(id);
    }
    // Going back to the arrow after an object is made shows on the buttons.
    ClickTool('Trct');
    view->ResetTool();
    EXPECT_EQ(Button('Tarw')->GetValue(), 1);
    EXPECT_EQ(Button('Trct')->GetValue(), 0);
}

TEST_F(LayoutPageControlsTest, PageMenusActOnEveryChoiceEvenTheSameTwice)
{
    ASSERT_EQ(Info().singlePageHideHeader, 0);
    Choose('PgSt', 1);
    EXPECT_EQ(Info().singlePageHideHeader, 1);
    EXPECT_EQ(Button('PgSt')->GetMenuItemText(1), "Show Header");
    Choose('PgSt', 1);
    EXPECT_EQ(Info().singlePageHideHeader, 0);
    EXPECT_EQ(Button('PgSt')->GetMenuItemText(1), "Hide Header");
    Choose('PgSt', 2);
    EXPECT_EQ(Info().singlePageHideFooter, 1);

    const SInt32 breaks[] = {1, 2, 1, 1, 2};
    for (SInt32 item : breaks) {
        Choose('PBrk', static_cast<SInt16>(item));
        EXPECT_EQ(Info().pageBreaks, item);
    }
}

// Reaches the view's shape finishing, which a tracked drag ends in.
struct PageShapeAccess : FLayoutView {
    static ObDraw* Finish(FLayoutView& view, Point* points, SInt32 n)
    {
        auto finish = &PageShapeAccess::CreateNewDrawObject;
        return (view.*finish)(points, n, 'Trct', SString());
    }
};

TEST_F(LayoutPageControlsTest, AShapeLandsWhereItWasDrawnAtEveryMagnification)
{
    struct Case {
        float magnification;
        Rect modelBounds;  // of a drag from local (54, 51) to (134, 111)
    };
    const Case cases[] = {
        {0.75f, Rect{68, 72, 148, 178}},
        {0.5f, Rect{102, 108, 222, 268}},
        {1.0f, Rect{51, 54, 111, 134}},
        {2.0f, Rect{25, 27, 55, 67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnification);
        view->SetMagnification(c.magnification);
        Point drag[2] = {Point{51, 54}, Point{111, 134}};
        for (Point& p : drag) view->LocalToPortPoint(p);
        ObDraw* shape = PageShapeAccess::Finish(*view, drag, 2);
        ASSERT_NE(shape, nullptr);
        const Rect b = shape->GetBounds();
        EXPECT_NEAR(b.top, c.modelBounds.top, 1);
        EXPECT_NEAR(b.left, c.modelBounds.left, 1);
        EXPECT_NEAR(b.bottom, c.modelBounds.bottom, 1);
        EXPECT_NEAR(b.right, c.modelBounds.right, 1);
    }
}

}  // namespace
