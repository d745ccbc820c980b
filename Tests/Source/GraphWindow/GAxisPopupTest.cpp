// The axis pop-ups: orientation from the laid-out frame, fitting to the
// text, the menu run (items from the provider, the current text appended
// and checked, a choice broadcast with the pop-up, a dismissal quiet),
// following the window's size, and what each enabled state draws.
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/MenuRelated/MenuValueProvider.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/QtWindowsTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gaxistest {

// A provider that fills menus with fixed texts.
class FixedItemsProvider : public MenuValueProvider {
public:
    explicit FixedItemsProvider(std::vector<std::string> items) : fItems(std::move(items)) {}
    void LoadMenuItems(SMenuUtility* inMenu) override
    {
        inMenu->RemoveAllItemsAfter(0);
        for (const std::string& t : fItems) inMenu->AppendMenu(SString(t.c_str()), true);
        inMenu->SetMenuMinMax();
    }
    void ResetMenu(SMenuUtility*) override { ++resets; }
    int resets = 0;

private:
    std::vector<std::string> fItems;
};

// The messages a pop-up broadcasts, with their parameter.
class AxisMessageLog : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override { heard.push_back({inMessage, ioParam}); }
    struct Heard {
        MessageT message;
        void* param;
    };
    std::vector<Heard> heard;
};

// The width of a text in the system font, as the pop-up measures it.
inline SInt32 SystemTextWidth(const char* text)
{
    StPicTextState saved;
    UTextTraits::SetPortTextTraits(ResIDT(0));
    return SString(text).TextWidth();
}

inline Rect FrameOf(LPane* pane)
{
    Rect r;
    pane->CalcLocalFrameRect(r);
    return r;
}

}  // namespace gaxistest

namespace {

using gaxistest::FrameOf;

class GAxisPopupTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mOldTracker = MenuTrackerService::Install(&TheMenuTrackerDouble());
        // A wide pop-up under an axis 256 long, a tall one beside an axis
        // 256 long, a square one, and a view to disable the tall one through.
        mWindow = BuildShownWindow(
            "PPob 1\n'wind' title=\"Axes\" bounds=100,60,360,340 {\n"
            "  'PAxs' id='pop1' frame=60,300,256,18 items=\"FSC-A\\rSSC-A\\rTime\"\n"
            "  'view' id='Side' frame=0,0,40,290 {\n"
            "    'PAxs' id='pop2' frame=10,20,18,256 items=\"FSC-A\\rSSC-A\\rTime\"\n"
            "  }\n"
            "  'PAxs' id='pop3' frame=300,300,30,30 items=\"A\"\n"
            "}\n");
        ASSERT_NE(mWindow, nullptr);
        mX = dynamic_cast<GAxisPopup*>(mWindow->FindPaneByID('pop1'));
        mY = dynamic_cast<GAxisPopup*>(mWindow->FindPaneByID('pop2'));
        mSquare = dynamic_cast<GAxisPopup*>(mWindow->FindPaneByID('pop3'));
        ASSERT_NE(mX, nullptr);
        ASSERT_NE(mY, nullptr);
        ASSERT_NE(mSquare, nullptr);
    }
    void TearDown() override
    {
        MenuTrackerService::Install(mOldTracker);
        AppWindowsTest::TearDown();
    }
    static void ClickOn(LPane* inPane)
    {
        Rect r;
        inPane->CalcPortFrameRect(r);
        SMouseDownEvent down{};
        down.wherePort = Point{static_cast<SInt16>(r.top + 5), static_cast<SInt16>(r.left + 5)};
        inPane->Click(down);
    }
    static std::string TextOf(GAxisPopup* popup)
    {
        SString text;
        popup->GetStringValue(text);
        return std::string(text.Data(), size_t(text.Length()));
    }

    IMenuTracker* mOldTracker = nullptr;
    LWindow* mWindow = nullptr;
    GAxisPopup* mX = nullptr;
    GAxisPopup* mY = nullptr;
    GAxisPopup* mSquare = nullptr;
};

TEST_F(GAxisPopupTest, OrientationMessageAndTriangleFollowTheLaidOutShape)
{
    struct Case {
        const char* name;
        GAxisPopup* popup;
        MessageT message;
        UInt8 orientation;
    };
    const Case cases[] = {
        {"wide", mX, 5505, GAxisPopup::kAxisHorizontal},
        {"tall", mY, 5506, GAxisPopup::kAxisVertical},
        {"square", mSquare, 5505, GAxisPopup::kAxisHorizontal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.popup->GetAxisMessage(), c.message);
        EXPECT_EQ(c.popup->GetOrientation(), c.orientation);
        Rect r = {10, 20, 40, 120};
        const Point tri = c.popup->GetTriangleLocation(r);
        if (c.orientation == GAxisPopup::kAxisVertical) {
            EXPECT_EQ(tri.h, 70);
            EXPECT_EQ(tri.v, 32);
        } else {
            EXPECT_EQ(tri.h, 110);
            EXPECT_EQ(tri.v, 25);
        }
    }
}

// Short names give 64 pixels, longer ones the text plus the margins, and a
// name that does not fit takes the whole axis; always centred on the axis.
TEST_F(GAxisPopupTest, SettingAValueFitsThePopupToItsTextCentredOnTheAxis)
{
    const std::string longName(60, 'W');
    const std::string midName = "Forward scatter area";
    struct Case {
        GAxisPopup* popup;
        std::string text;
        SInt32 size;
    };
    const SInt32 midW = gaxistest::SystemTextWidth(midName.c_str());
    ASSERT_GT(midW + 21, 64);
    ASSERT_LT(midW + 21, 256);
    const Case cases[] = {
        {mX, "A", 64},
        {mX, midName, midW + 21},
        {mX, longName, 256},
        {mY, "A", 64},
        {mY, midName, midW + 17},
        {mY, longName, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.popup == mY ? " (vertical)" : " (horizontal)"));
        c.popup->SetMenuItemText(2, SString(c.text.c_str()));
        c.popup->SetValue(1);
        c.popup->SetValue(2);
        EXPECT_EQ(TextOf(c.popup), c.text);
        const Rect r = FrameOf(c.popup);
        const Rect& axis = c.popup->GetAxisFrame();
        if (c.popup == mY) {
            EXPECT_EQ(r.bottom - r.top, c.size);
            EXPECT_EQ(r.top, (axis.top + axis.bottom) / 2 - c.size / 2);
            EXPECT_EQ(r.left, axis.left);
            EXPECT_EQ(r.right - r.left, 18);
        } else {
            EXPECT_EQ(r.right - r.left, c.size);
            EXPECT_EQ(r.left, (axis.left + axis.right) / 2 - c.size / 2);
            EXPECT_EQ(r.top, axis.top);
            EXPECT_EQ(r.bottom - r.top, 18);
        }
        // The axis stretch itself stays as laid out.
        EXPECT_EQ(c.popup == mY ? axis.bottom - axis.top : axis.right - axis.left, 256);
    }
    // An axis shorter than 64 still gets 64.
    mSquare->SetValue(1);
    EXPECT_EQ(FrameOf(mSquare).right - FrameOf(mSquare).left, 64);
}

TEST_F(GAxisPopupTest, TheMenuShowsTheProvidersItemsWithTheCurrentTextAppendedAndChecked)
{
    gaxistest::FixedItemsProvider provider({"FSC-A", "SSC-A", "B515-A"});
    mX->SetValue(3);   // "Time": not among the provider's items
    mX->SetValuesProvider(&provider);
    gaxistest::AxisMessageLog log;
    mX->AddListener(&log);

    MenuTrackerDouble& tracker = TheMenuTrackerDouble();
    tracker.answers.Push(SInt16(0));
    ClickOn(mX);
    ASSERT_EQ(tracker.shownItems.size(), 1u);
    EXPECT_EQ(tracker.lastTexts, (std::vector<std::string>{"FSC-A", "SSC-A", "B515-A", "Time"}));
    EXPECT_EQ(tracker.lastMarked, (std::vector<SInt16>{4}));
    EXPECT_EQ(tracker.shownItems[0], 3);   // the item current before the menu was loaded
    EXPECT_TRUE(tracker.lastInstalled);
    // Dismissed: nothing broadcast, the old text selected among the new items.
    EXPECT_TRUE(log.heard.empty());
    EXPECT_EQ(TextOf(mX), "Time");
    EXPECT_EQ(mX->GetValue(), 4);
    EXPECT_EQ(provider.resets, 1);
    EXPECT_EQ(::GetMenuHandle(::GetMenuID(mX->GetMacMenuH())), nullptr) << "menu left installed";
    mX->SetValuesProvider(nullptr);
}

TEST_F(GAxisPopupTest, AChoiceIsBroadcastWithThePopupEvenWhenItWasAlreadyCurrent)
{
    struct Case {
        GAxisPopup* popup;
        SInt16 answer;
        MessageT message;
        const char* text;
    };
    const Case cases[] = {
        {mX, 2, 5505, "SSC-A"},
        {mX, 2, 5505, "SSC-A"},   // the current item again
        {mY, 3, 5506, "Time"},
    };
    gaxistest::AxisMessageLog log;
    mX->AddListener(&log);
    mY->AddListener(&log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.heard.clear();
        TheMenuTrackerDouble().answers.Push(c.answer);
        ClickOn(c.popup);
        ASSERT_EQ(log.heard.size(), 1u);
        EXPECT_EQ(log.heard[0].message, c.message);
        EXPECT_EQ(log.heard[0].param, static_cast<void*>(c.popup));
        EXPECT_EQ(TextOf(c.popup), c.text);
        // The check mark of the shown menu does not stay.
        SMenuUtility* utility = c.popup->GetMenuUtility();
        for (SInt32 i = 1; i <= utility->GetCount(); ++i) EXPECT_FALSE(utility->IsItemChecked(i)) << i;
    }
}

TEST_F(GAxisPopupTest, AdaptingToTheWindowKeepsThePopupOnTheMiddleOfItsAxis)
{
    struct Case {
        GAxisPopup* popup;
        SInt32 dw, dh;
        SInt32 moveH, moveV;
    };
    const Case cases[] = {
        {mY, 0, 7, 0, 3},
        {mY, 0, -7, 0, -3},
        {mX, 9, 0, 4, 0},
        {mX, -9, 0, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dw) + "," + std::to_string(c.dh));
        const Rect before = FrameOf(c.popup);
        const Rect axisBefore = c.popup->GetAxisFrame();
        c.popup->AdaptToSuperFrameSize(c.dw, c.dh, false);
        const Rect after = FrameOf(c.popup);
        EXPECT_EQ(after.left - before.left, c.moveH);
        EXPECT_EQ(after.top - before.top, c.moveV);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
        EXPECT_EQ(c.popup->GetAxisFrame().left - axisBefore.left, c.moveH);
        EXPECT_EQ(c.popup->GetAxisFrame().top - axisBefore.top, c.moveV);
    }
}

// Enabled: shadowed frame, white box, text. Disabled itself: plain frame and
// level text. Disabled through its container: only the triangle.
TEST_F(GAxisPopupTest, EachEnabledStateDrawsItsOwnParts)
{
    struct Case {
        const char* name;
        int state;   // 0 enabled, 1 disabled itself, 2 disabled through the container
        bool frame;
        bool text;
    };
    const Case cases[] = {
        {"enabled", 0, true, true},
        {"disabled", 1, true, true},
        {"disabled by its container", 2, false, false},
    };
    LPane* side = mWindow->FindPaneByID('Side');
    for (GAxisPopup* popup : {mX, mY}) {
        popup->SetMenuItemText(2, SString("SSC-A"));
        popup->SetValue(2);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (popup == mY ? " (vertical)" : " (horizontal)"));
            popup->Enable();
            side->Enable();
            if (c.state == 1) popup->Disable();
            // The container only holds the vertical pop-up.
            if (c.state == 2) {
                if (popup != mY) continue;
                side->Disable();
                EXPECT_EQ(popup->GetEnabledState(), triState_Latent);
            }
            mWindow->Refresh();
            mWindow->UpdatePort();
            graphpanetest::WindowPixels pixels(*mWindow);
            Rect r;
            popup->CalcPortFrameRect(r);
            const Point tri = popup->GetTriangleLocation(r);
            // The triangle always.
            EXPECT_GT(pixels.CountIn(Rect{SInt16(tri.v - 2), SInt16(tri.h - 2), SInt16(tri.v + 2), SInt16(tri.h + 2)},
                                     graphpanetest::IsMarked),
                      4);
            // The frame's top edge.
            const int edge = pixels.CountIn(Rect{r.top, SInt16(r.left + 2), SInt16(r.top + 1), SInt16(r.right - 2)},
                                            graphpanetest::IsMarked);
            EXPECT_EQ(edge > (r.right - r.left) / 2, c.frame) << edge;
            // The text lies away from the triangle and the frame.
            Rect inside = r;
            ::InsetRect(&inside, 3, 3);
            if (popup == mY) inside.bottom = SInt16(tri.v - 6);
            else inside.right = SInt16(tri.h - 6);
            const int ink = pixels.CountIn(inside, graphpanetest::IsMarked);
            // A disabled pop-up writes level even in a tall frame, where
            // the text has no room.
            const bool text = c.text && (c.state == 0 || popup == mX);
            EXPECT_EQ(ink > 10, text) << ink;
        }
        popup->Enable();
        side->Enable();
    }
}

}  // namespace
