// Where a dialog opens: over the window in front when it asked, on the
// screen, and where code put it when code placed it.
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UScreens.h"

#include "Tests/Support/FrameworkWindowsTest.h"

#include <cstdlib>
#include <string>

namespace {

// Bounds are left, top, width, height: "10,40,160,100" asks for a window 160 wide and 100 high at
// left 10, top 40. The result is null when the text yields something other than a window, so
// callers assert on it.
LWindow* MakePlacementWindow(const char* kind, const char* bounds)
{
    const std::string text = std::string("PPob 1\n'wind' title=\"W\" kind=") + kind + " bounds=" + bounds + " { }\n";
    return dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(text.c_str()));
}

// Integer division can drop half a pixel, which is why the centres below may differ by 1. Point
// takes the vertical value first.
Point PlacementCentre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

class DialogPlacementTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        LCommander::SetDefaultCommander(nullptr);
        const std::vector<Rect> screens = QyAvailableScreenRects();
        // front() on an empty list would be undefined, so set-up stops here when there is no
        // screen.
        ASSERT_FALSE(screens.empty());
        mScreen = screens.front();
    }
    Rect mScreen{};
};

}  // namespace

TEST_F(DialogPlacementTest, DialogOpensCentredOverTheFrontWindowAndOnTheScreen)
{
    // A document window away from the layout's spot for dialogs.
    LWindow* document = MakePlacementWindow("document", "0,0,300,200");
    ASSERT_NE(document, nullptr);
    // The 300 by 200 window gets its centre 300 below and 410 right of the screen's corner, well
    // apart from 90,90, the centre of the layout's own spot for the dialogs.
    document->DoSetPosition(Point{SInt16(mScreen.top + 200), SInt16(mScreen.left + 260)});
    document->Show();
    document->Select();
    Rect over;
    document->GetGlobalBounds(over);

    for (const char* kind : {"dialog", "modal"}) {
        SCOPED_TRACE(kind);
        LWindow* dialog = MakePlacementWindow(kind, "10,40,160,100");
        ASSERT_NE(dialog, nullptr);
        dialog->Show();
        Rect b;
        dialog->GetGlobalBounds(b);
        const Point want = PlacementCentre(over), got = PlacementCentre(b);
        EXPECT_LE(std::abs(got.h - want.h), 1) << "dialog centre at " << got.h;
        EXPECT_LE(std::abs(got.v - want.v), 1) << "dialog centre at " << got.v << ", window centre at " << want.v;
        EXPECT_EQ(RectWidth(b), 160);
        EXPECT_EQ(RectHeight(b), 100);
        // Shown again, it stays where it was.
        dialog->Hide();
        // Moved by 5 while hidden, so that a second centring would show up as a jump back to
        // b.left.
        dialog->DoSetPosition(Point{SInt16(b.top + 5), SInt16(b.left + 5)});
        dialog->Show();
        Rect again;
        dialog->GetGlobalBounds(again);
        EXPECT_EQ(again.left, b.left + 5);
        delete dialog;
    }

    // Over a window at the screen's corner the dialog stays on the screen.
    document->DoSetPosition(Point{SInt16(mScreen.bottom - 60), SInt16(mScreen.right - 80)});
    // Centring alone would put this dialog's right edge 190 past the screen (-80 + 150 + 120) and
    // its bottom edge 120 past it (-60 + 100 + 80), so it has to be pulled back.
    LWindow* dialog = MakePlacementWindow("dialog", "10,40,240,160");
    ASSERT_NE(dialog, nullptr);
    dialog->Show();
    Rect b;
    dialog->GetGlobalBounds(b);
    EXPECT_LE(b.right, mScreen.right);
    EXPECT_LE(b.bottom, mScreen.bottom);
    EXPECT_GE(b.left, mScreen.left);
    EXPECT_GT(b.top, mScreen.top);
}

TEST_F(DialogPlacementTest, DialogThatCodePlacedAndDocumentWindowsKeepTheirPlace)
{
    LWindow* document = MakePlacementWindow("document", "300,200,300,200");
    ASSERT_NE(document, nullptr);
    document->Show();
    document->Select();

    LWindow* placed = MakePlacementWindow("dialog", "10,40,160,100");
    ASSERT_NE(placed, nullptr);
    // A position set before the first Show wins over centring, which would have put the dialog at
    // left 370, top 250 over the document.
    placed->DoSetPosition(Point{77, 66});
    placed->Show();
    Rect b;
    placed->GetGlobalBounds(b);
    EXPECT_EQ(b.top, 77);
    EXPECT_EQ(b.left, 66);

    LWindow* second = MakePlacementWindow("document", "20,50,160,100");
    ASSERT_NE(second, nullptr);
    second->Show();
    second->GetGlobalBounds(b);
    EXPECT_EQ(b.top, 50);
    EXPECT_EQ(b.left, 20);
}
