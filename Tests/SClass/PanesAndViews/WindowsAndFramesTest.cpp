/*
 * Builds small windows from layout text and checks their panes by geometry, by grabbed pixels and
 * by what clicks and close commands do to them. Each test finds its panes by ID, changes or clicks
 * them, then reads the window back through the fixture's pixel helper. Two local doubles support
 * this: a pane of one flat colour that counts clicks, so covering and hit order can be seen, and a
 * listener that records broadcasts. Layout bounds and frames are given as left, top, width and
 * height, and pixel positions count from the window's content corner.
 */
#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/PanesAndViews/STwistTriangle.h"
#include "SClass/PanesAndViews/SWindow.h"
#include "SClass/Strings/SString.h"
#include "Source/UI/HighLevelAppObjects/RegisterClasses.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pane in one colour that logs its clicks.
class FramesTestPaint : public LPane {
public:
    FramesTestPaint(LView* inSuper, PaneIDT inID, SInt32 inLeft, SInt32 inTop, SInt16 inWidth, SInt16 inHeight,
                    RGBColor inColor)
        : LPane(SPaneInfo{inID, inWidth, inHeight, true, true, {false, false, false, false}, inLeft, inTop, 0, inSuper}),
          mColor(inColor)
    {
    }
    void DrawSelf() override
    {
        Rect r;
        CalcLocalFrameRect(r);
        RGBForeColor(&mColor);
        PaintRect(&r);
    }
    // Only counts, so a test can tell which of several overlapping panes a click reached.
    void ClickSelf(const SMouseDownEvent&) override { ++clicks; }
    int clicks = 0;

private:
    RGBColor mColor;
};

// Keeps each message with its parameter, in order of arrival, so a test can check how often a pane
// broadcast and that it passed itself along.
class FrameListener : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override { heard.push_back({inMessage, ioParam}); }
    std::vector<std::pair<MessageT, void*>> heard;
};

class WindowsAndFramesTest : public AppWindowsTest {
protected:
    static LWindow* Build(const std::string& inText) { return BuildShownWindow(inText); }
    // Takes a fresh grab of the whole window on each call, so changes made since the last call are
    // seen. Rows follow one another: in a window 300 wide, (20, 20) is entry 20 * 300 + 20 = 6020.
    // The top byte is masked off, so a colour is 0xRRGGBB; a failed grab or a point past the right
    // or bottom edge gives 0xDEADBEEF, which no masked colour can equal.
    static UInt32 Pixel(LWindow* w, int x, int y)
    {
        std::vector<UInt32> px;
        SInt32 width = 0, height = 0;
        if (!w->GrabPixels(px, width, height) || x >= width || y >= height) return 0xDEADBEEF;
        return px[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }
};

TEST_F(WindowsAndFramesTest, FrameBoxAndTitleGeometry)
{
    LWindow* w = Build("PPob 1\n'wind' bounds=100,100,300,200 { 'Frme' id='Box ' frame=20,20,200,100 }");
    ASSERT_NE(w, nullptr);
    auto* frame = dynamic_cast<SFrame*>(w->FindPaneByID('Box '));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->HasTitle());
    EXPECT_EQ(frame->GetMessage(), 0);
    Rect border, content;
    frame->CalcBorderRect(border);
    frame->CalcContentRect(content);
    // A view's own rectangles are in its image's coordinates (here its frame at 0,0).
    EXPECT_EQ(border.top, 0);
    // The right edge is exclusive: local 200 is window x 220, so the frame's last column is 219.
    // The dark line is looked for one pixel further in, at x 218, and likewise at y 118 rather
    // than 119.
    EXPECT_EQ(border.right, 200);
    EXPECT_EQ(content.top, 0);
    // Untitled: a closed etched box around the whole frame, the dark line
    // outside and the light one inside it.
    for (auto [x, y] : {std::pair{20, 20}, std::pair{120, 20}, std::pair{20, 80}, std::pair{218, 60}, std::pair{120, 118}})
        EXPECT_EQ(Pixel(w, x, y), 0x888888u) << x << "," << y;
    EXPECT_EQ(Pixel(w, 120, 21), 0xFFFFFFu);
    EXPECT_EQ(Pixel(w, 21, 60), 0xFFFFFFu);

    // A title: the border's top runs through the text; the title area is
    // cut out of the line.
    frame->SetTitle(SStringSt("Options"));
    // The expected title numbers are measured, not fixed, because they depend on the font. The
    // traits must be set on the port before GetFontInfo and TextWidth, which both measure with the
    // port's current font.
    FontInfo info;
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(0, traits);
    UTextTraits::SetPortTextTraits(traits);
    GetFontInfo(&info);
    SInt16 width = TextWidth("Options", 0, 7);
    frame->CalcBorderRect(border);
    frame->CalcContentRect(content);
    // The border drops to cross the letters a little below their top, and the content moves down
    // with it, staying 2 below the line.
    EXPECT_EQ(border.top, info.ascent - 2);
    EXPECT_EQ(content.top, border.top + 2);
    Rect title;
    frame->CalcTitleRect(title);
    EXPECT_EQ(title.left, 10);
    // The area starts at 10 and is 6 wider than the text, so it ends at 10 + 6 + width.
    EXPECT_EQ(title.right, 16 + width);
    EXPECT_EQ(title.top, 0);
    EXPECT_EQ(title.bottom, info.ascent + info.descent + info.leading);
    // Adding 20 turns the frame's local y into a window y. At x 150 the line is past the short
    // title; x 33 is local 13, just inside the area that starts at 10.
    EXPECT_EQ(Pixel(w, 150, 20 + border.top), 0x888888u);
    EXPECT_NE(Pixel(w, 33, 20 + border.top), 0x888888u);  // inside the title area, no line

    // Too long for the frame: the area stops at the frame's width less 32.
    frame->SetTitle(SStringSt("A title far too long to fit in a box two hundred pixels wide"));
    frame->CalcTitleRect(title);
    // Only the text is limited, to 200 - 32 = 168; the 6 of margin still come on top, which makes
    // 174.
    EXPECT_EQ(title.right - title.left, 6 + 200 - 32);
    EXPECT_TRUE(w->WriteImagePNG((ScreenshotDir() / "frame-long-title.png").string().c_str()));
}

TEST_F(WindowsAndFramesTest, FrameBroadcastsOnADoubleClickOnly)
{
    LWindow* w = Build("PPob 1\n'wind' bounds=100,100,300,200 { 'gpbx' id='Box ' frame=20,20,200,100 }");
    ASSERT_NE(w, nullptr);
    auto* frame = dynamic_cast<SFrame*>(w->FindPaneByID('Box '));
    ASSERT_NE(frame, nullptr);  // a group box of a layout is a frame
    FrameListener listener;
    frame->AddListener(&listener);
    frame->SetMessage('Dbl ');
    // Sends a click straight to the frame, at a chosen time and horizontal position. The window's
    // corner is at (100, 100), so global (h, 150) is (h - 100, 50) in the port; both forms have to
    // describe the same point.
    auto click = [&](UInt32 when, SInt16 h) {
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.macEvent.when = when;
        e.macEvent.where = P(h, 150);
        e.wherePort = P(static_cast<SInt16>(h - 100), 50);
        frame->Click(e);
    };
    click(1000, 150);
    EXPECT_TRUE(listener.heard.empty());
    // Ten ticks later and one pixel away counts as the same place and as soon enough.
    click(1010, 151);  // the second click
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].first, static_cast<MessageT>('Dbl '));
    EXPECT_EQ(listener.heard[0].second, frame);
    // Only 5 ticks after the second click, yet silent: a double click uses up both of its clicks,
    // so the third starts afresh.
    click(1015, 151);  // a third: no second broadcast
    EXPECT_EQ(listener.heard.size(), 1u);
    // Each of these fails to pair for its own reason. 2000 is long after 1015 and 2100 is 100
    // ticks after 2000; 2105 is just 5 ticks later, but 40 pixels away.
    click(2000, 150);   // late: single clicks again
    click(2100, 150);
    click(2105, 190);   // far away
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(WindowsAndFramesTest, PersistentWindowHidesAndComesBack)
{
    LWindow* w = Build("PPob 1\n'Pers' title=\"Tools\" bounds=100,100,200,100 { 'SCap' id='Capt' frame=10,10,100,16 "
                       "text=\"kept\" }");
    ASSERT_NE(w, nullptr);
    auto* caption = dynamic_cast<SCaption*>(w->FindPaneByID('Capt'));
    ASSERT_NE(caption, nullptr);
    // Replaces the layout's text after the build. Finding "42" at the end shows that the same pane
    // came back, since one rebuilt from the layout would say "kept".
    caption->SetValue(SInt32{42});
    size_t windows = LWindow::WindowList().size();
    // Three ways of closing are tried in turn: the attempt, the command and the direct call. Each
    // must leave the window alive and merely hidden, because the test goes on using the same
    // pointer.
    w->AttemptClose();
    EXPECT_FALSE(w->IsVisible());
    EXPECT_EQ(LWindow::WindowList().size(), windows);
    w->ProcessCommand(cmd_Close, nullptr);
    w->DoClose();
    EXPECT_FALSE(w->IsVisible());
    w->Show();
    EXPECT_TRUE(w->IsVisible());
    SStringSt text;
    caption->GetDescriptor(text);
    EXPECT_EQ(Str(text), "42");
}

TEST_F(WindowsAndFramesTest, SizeBoxStaysAbovePanesInTheCorner)
{
    LWindow* w = Build("PPob 1\n'Wind' bounds=100,100,200,120 resizable=1 { 'pane' id='Back' frame=0,0,10,10 }");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(dynamic_cast<SWindow*>(w), nullptr);
    // Added after the window was built, so it would end up last among the subpanes, and on top, if
    // the window did not keep its size box there.
    new FramesTestPaint(w, 'Fill', 0, 0, 200, 120, RGBColor{0xFFFF, 0, 0});
    // The red pane covers the content, the size box is on top of it.
    EXPECT_EQ(Pixel(w, 100, 60), 0xFF0000u);
    int notRed = 0;
    for (int y = 106; y < 120; ++y)
        for (int x = 186; x < 200; ++x) notRed += Pixel(w, x, y) != 0xFF0000u;
    // The corner square is 14 by 14, 196 pixels. The limit of 150 leaves room for some that the
    // size box does not paint.
    EXPECT_GT(notRed, 150);
    // Later subpanes are drawn over earlier ones, so being last in the list is what keeps the box
    // visible.
    EXPECT_EQ(w->GetSubPanes().back(), static_cast<SWindow*>(w)->GetSizeBox());
    // A window that cannot be resized has no size box.
    LWindow* fixed = Build("PPob 1\n'Wind' bounds=400,100,100,100 resizable=0 { }");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(static_cast<SWindow*>(fixed)->GetSizeBox(), nullptr);
}

TEST_F(WindowsAndFramesTest, OffscreenViewUserConstantChoosesColourAndGrowIcon)
{
    // The cases fit a split by 1000: a quotient other than zero asks for the grow icon and the
    // remainder is the colour. So 1005 gives the icon and colour 5, 2003 the icon and colour 3,
    // while -7 has quotient 0 and keeps its sign in the remainder.
    const struct {
        SInt32 userCon;
        bool grow;
        SInt16 colour;
    } cases[] = {{1005, true, 5}, {7, false, 7}, {0, false, 0}, {1000, true, 0}, {-7, false, -7}, {2003, true, 3}};
    for (const auto& c : cases) {
        LWindow* w = Build("PPob 1\n'wind' bounds=100,100,120,120 { 'Offv' id='Offs' frame=10,10,100,100 usercon=" +
                           std::to_string(c.userCon) + " }");
        ASSERT_NE(w, nullptr);
        auto* view = dynamic_cast<SOffscreenView*>(w->FindPaneByID('Offs'));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->HasGrowIcon(), c.grow) << c.userCon;
        EXPECT_EQ(view->GetColorIndex(), c.colour) << c.userCon;
        UInt32 centre = Pixel(w, 60, 60);
        // Zero and negative indexes are checked only through the getter above; no pixel colour is
        // expected for them.
        if (c.colour > 0) {
            RGBColor e;
            GetAppColor(c.colour, &e, 128);
            // QuickDraw channels have 16 bits and the grabbed pixels 8, so the high byte of each
            // is moved into place: red 0xFFFF alone becomes 0xFF0000.
            EXPECT_EQ(centre, (UInt32{e.red} >> 8 << 16) | (UInt32{e.green} >> 8 << 8) | (e.blue >> 8)) << c.userCon;
        }
        // The grow icon's ridges in the view's bottom-right corner.
        int ridge = 0;
        // The view spans 10 to 109 both ways, so this is its last 15 by 15 pixels.
        for (int y = 95; y < 110; ++y)
            for (int x = 95; x < 110; ++x) ridge += Pixel(w, x, y) == 0x777777u;
        EXPECT_EQ(ridge > 0, c.grow) << c.userCon;
        // Each case builds its own window and removes it, so the windows do not pile up.
        delete w;
    }
}

TEST_F(WindowsAndFramesTest, ClicksFallThroughAnOffscreenViewToThePaneBeneath)
{
    LWindow* w = Build("PPob 1\n'wind' bounds=100,100,200,120 { }");
    ASSERT_NE(w, nullptr);
    // The order of creation sets the layers: this pane goes in first and lies beneath the view,
    // which covers 10 to 109 of it. The inner pane sits at the view's origin and so covers window
    // 10 to 29.
    auto* back = new FramesTestPaint(w, 'Back', 0, 0, 200, 120, RGBColor{0, 0, 0xFFFF});
    auto* over = new SLOffscreenView(SPaneInfo{'Over', 100, 100, true, true, {}, 10, 10, 0, w}, SViewInfo{{100, 100}});
    auto* inner = new FramesTestPaint(over, 'Innr', 0, 0, 20, 20, RGBColor{0, 0xFFFF, 0});
    auto click = [&](SInt16 h, SInt16 v) {
        SMouseDownEvent e{};
        e.wherePort = P(h, v);
        w->Click(e);
    };
    click(15, 15);  // on the inner pane
    EXPECT_EQ(inner->clicks, 1);
    EXPECT_EQ(back->clicks, 0);
    click(80, 80);  // an empty part of the view
    EXPECT_EQ(back->clicks, 1);
    EXPECT_EQ(inner->clicks, 1);
    click(80, 80);
    EXPECT_EQ(back->clicks, 2);
    // Found again for later clicks: the pass-through was undone.
    EXPECT_EQ(w->FindSubPaneHitBy(80, 80), over);
    // White here, where the pane beneath is blue, shows that the view lets clicks through but not
    // the picture below.
    EXPECT_EQ(Pixel(w, 80, 80), 0xFFFFFFu);  // the view erased its frame
}

TEST_F(WindowsAndFramesTest, ScreenshotOfAFrameWithCaptionsAndATriangle)
{
    LWindow* w = Build(
        "PPob 1\n'Wind' title=\"Toolkit panes\" bounds=120,120,320,210 resizable=1 {\n"
        " 'Frme' id='Box ' frame=10,8,300,150 {\n"
        "  'CTri' id='Tri ' frame=10,20,24,24 value=1\n"
        "  'SCap' id='Capt' frame=40,26,240,16 text=\"Events shown\" traits=130\n"
        "  'SCVD' id='Live' frame=40,50,240,16\n"
        "  'STmD' id='Gaug' frame=40,76,200,12\n"
        "  'VFCp' id='Vfcp' frame=40,100,240,30 text=\"Set in code\" framed=1\n"
        "  'PUCP' id='Swat' frame=250,70,30,24\n"
        " }\n"
        " 'CTri' id='Tri2' frame=10,170,24,24\n"
        " 'SCap' id='Dis ' frame=40,176,200,16 text=\"A disabled caption\" enabled=0\n"
        "}");
    ASSERT_NE(w, nullptr);
    dynamic_cast<SFrame*>(w->FindPaneByID('Box '))->SetTitle(SStringSt("Display"));
    dynamic_cast<SCaption*>(w->FindPaneByID('Live'))->SetValue(1234.5f);
    TextTraitsRecord traits{};
    traits.size = 14;
    traits.style = 1;
    traits.justification = 1;
    traits.color = {0, 0x6666, 0};
    dynamic_cast<SVarFontCaption*>(w->FindPaneByID('Vfcp'))->SetTextTraits(traits, true);
    // Supplies a fixed value and colour whatever it is asked for, so the screenshot does not
    // depend on live data.
    class HalfFull : public SPaneValueProvider {
    public:
        void GetThermValue(long, float& v, RGBColor& c, Point) override
        {
            v = 0.6f;
            c = {0, 0x8000, 0xFFFF};
        }
    } provider;
    auto* gauge = dynamic_cast<SThermometerDisplayer*>(w->FindPaneByID('Gaug'));
    gauge->SetProvider(&provider);
    // The gauge reads its provider during the update, so the provider has to be set first.
    gauge->UpdateValue(P(0, 0), true);
    dynamic_cast<SPopUpColorPalette*>(w->FindPaneByID('Swat'))->SetValue(64);
    EXPECT_TRUE(w->WriteImagePNG((ScreenshotDir() / "toolkit-panes.png").string().c_str()));
    // The provider is a local object and dies with this function, while the window lives on;
    // detaching it keeps the gauge from holding a dangling pointer.
    gauge->SetProvider(nullptr);
}

}  // namespace
