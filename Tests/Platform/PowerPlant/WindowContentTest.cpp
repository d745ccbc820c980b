#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include "Tests/Support/FrameworkWindowsTest.h"

#include <QApplication>
#include <QWidget>

#include <fstream>
#include <memory>
#include <vector>

namespace {

// A self-drawn pane that paints itself in one colour and logs its clicks.
class ClickLog : public LPane {
public:
    ClickLog(LView* inSuper, PaneIDT inID, SInt32 inTop, UInt16 inRed)
        : LPane(SPaneInfo{inID, 60, 20, true, true, {false, false, false, false}, 0, inTop, 0, inSuper}), mRed(inRed)
    {
    }
    void DrawSelf() override
    {
        Rect r;
        CalcLocalFrameRect(r);
        RGBColor c = {mRed, 0, 0};
        RGBForeColor(&c);
        PaintRect(&r);
    }
    void ClickSelf(const SMouseDownEvent& inMouseDown) override { clicks.push_back(inMouseDown.whereLocal); }
    std::vector<Point> clicks;

private:
    UInt16 mRed;
};

// Width and height from a PNG file's header.
bool PNGSize(const std::filesystem::path& inFile, UInt32& outWidth, UInt32& outHeight)
{
    std::ifstream in(inFile, std::ios::binary);
    unsigned char b[24] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return false;
    auto be = [&](int at) { return (UInt32{b[at]} << 24) | (UInt32{b[at + 1]} << 16) | (UInt32{b[at + 2]} << 8) | b[at + 3]; };
    outWidth = be(16);
    outHeight = be(20);
    return true;
}

class WindowContentTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        LCommander::SetDefaultCommander(nullptr);
        mBar = std::make_unique<LMenuBar>(128);
    }
    void TearDown() override
    {
        QtWindowsTest::TearDown();
        mBar.reset();
    }
    std::unique_ptr<LMenuBar> mBar;
};

TEST_F(WindowContentTest, TheMenuBarLiesAboveTheContentAndClicksReachThePanes)
{
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Doc\" bounds=100,60,200,120 targetable=0 { }\n"));
    ASSERT_NE(window, nullptr);
    auto* first = new ClickLog(window, 'Frst', 0, 0xFFFF);   // at the content's (0,0)
    auto* second = new ClickLog(window, 'Scnd', 20, 0x8000);  // just below it
    window->Show();
    // The bar comes with the window: its frame stands where the layout puts
    // it and the content (the port) lies below the bar; the loop moves
    // nothing, so bounds set before it mean what they mean later.
    Rect before, shownOffsets;
    window->GetGlobalBounds(before);
    window->GetStructureOffsets(shownOffsets);
    const SInt16 barHeight = static_cast<SInt16>(before.top - 60);
    ASSERT_GT(barHeight, 0);
    LEventDispatcher::ProcessNextEvent(0);
    Rect after;
    window->GetGlobalBounds(after);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.left, 100);
    EXPECT_EQ(RectWidth(after), 200);
    EXPECT_EQ(RectHeight(after), 120);
    SDimension16 size;
    window->GetFrameSize(size);
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(size.height, 120);

    // The port's pixels start with the pane at (0,0); the picture of the
    // whole window is taller by the bar.
    std::vector<UInt32> px;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(px, w, h));
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 120);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px[static_cast<size_t>(20) * w] & 0xFFFFFF, 0x800000u);
    auto png = ScreenshotDir() / "document-window-with-bar.png";
    ASSERT_TRUE(window->WriteImagePNG(png.string().c_str()));
    UInt32 pngWidth = 0, pngHeight = 0;
    ASSERT_TRUE(PNGSize(png, pngWidth, pngHeight));
    EXPECT_EQ(pngWidth, 200u);
    EXPECT_EQ(pngHeight, 120u + static_cast<UInt32>(barHeight));

    // Global points of the content find the panes under them.
    EXPECT_EQ(window->FindPaneAtGlobal(Point{static_cast<SInt16>(after.top + 1), static_cast<SInt16>(after.left + 1)}),
              first);
    EXPECT_EQ(window->FindPaneAtGlobal(Point{static_cast<SInt16>(after.top + 21), static_cast<SInt16>(after.left + 1)}),
              second);

    // A real click on the first pane's widget arrives there in local coordinates.
    ASSERT_TRUE(InjectWidgetClick(first));
    EventPumpService::Get().Pump(kEventPassFull);
    while (LEventDispatcher::ProcessNextEvent(0)) {}
    ASSERT_EQ(first->clicks.size(), 1u);
    EXPECT_GE(first->clicks[0].v, 0);
    EXPECT_LT(first->clicks[0].v, 20);
    EXPECT_TRUE(second->clicks.empty());

    // In a restricted pass the click is queued at the right global point.
    ASSERT_TRUE(InjectWidgetClick(second));
    {
        StEventPass pass(kEventPassRestricted);
        EventRecord queued{};
        ASSERT_TRUE(EventAvail(mDownMask, &queued));
        EXPECT_EQ(window->FindPaneAtGlobal(queued.where), second);
        EXPECT_TRUE(LEventDispatcher::ProcessNextEvent(0));
    }
    ASSERT_EQ(second->clicks.size(), 1u);
    EXPECT_GE(second->clicks[0].v, 20);
    EXPECT_LT(second->clicks[0].v, 40);
    EXPECT_EQ(first->clicks.size(), 1u);

    // Moving the window keeps the content below the bar.
    window->DoSetPosition(Point{200, 150});
    window->GetGlobalBounds(after);
    EXPECT_EQ(after.top, 200);
    EXPECT_EQ(after.left, 150);
    Rect offsets;
    window->GetStructureOffsets(offsets);
    EXPECT_EQ(offsets.top, shownOffsets.top);
}

TEST_F(WindowContentTest, NewBoundsMovePanesBoundToTheBottomOnceWhetherShownOrNot)
{
    for (bool shown : {false, true}) {
        std::unique_ptr<LWindow> window(dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' bounds=100,60,200,120 { 'pane' id='Foot' frame=10,90,50,20 bind=0,0,0,1 }\n")));
        ASSERT_NE(window, nullptr);
        if (shown) window->Show();
        LPane* foot = window->FindPaneByID('Foot');
        for (SInt16 delta : {SInt16(60), SInt16(-40)}) {
            SPoint32 before, after;
            foot->GetFrameLocation(before);
            Rect bounds;
            window->GetGlobalBounds(bounds);
            bounds.bottom = static_cast<SInt16>(bounds.bottom + delta);
            window->DoSetBounds(bounds);
            foot->GetFrameLocation(after);
            EXPECT_EQ(after.v - before.v, delta) << "shown " << shown;
            SDimension16 size;
            window->GetFrameSize(size);
            EXPECT_EQ(size.height, RectHeight(bounds)) << "shown " << shown;
        }
    }
}

}  // namespace

namespace {
// A window with sizes of its own: counts its zoom-box presses.
class SteppingZoomWindow : public LWindow {
public:
    using LWindow::LWindow;
    void DoSetZoom(bool) override { ++zooms; }
    bool ZoomsItself() const override { return true; }
    int zooms = 0;
};

QWidget* TopLevelTitled(const char* inTitle)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QString::fromUtf8(inTitle)) return w;
    return nullptr;
}
}  // namespace

// The window manager's maximize button is the zoom box: a window with its
// own zoom gets the press and stays unmaximized; others maximize as before;
// windows that cannot zoom are left to the window manager.
TEST_F(WindowContentTest, TheMaximizeButtonIsTheZoomBox)
{
    TRegistrar<SteppingZoomWindow>::Register('zwin');
    struct Case {
        const char* text;
        const char* title;
        bool ownZoom;
        bool maximizedAfter;
    };
    const Case cases[] = {
        {"PPob 1\n'zwin' title=\"Own\" bounds=40,40,200,120 zoomable=1 { }\n", "Own", true, false},
        {"PPob 1\n'wind' title=\"Plain\" bounds=60,60,200,120 zoomable=1 { }\n", "Plain", false, true},
        {"PPob 1\n'zwin' title=\"Fixed\" bounds=80,80,200,120 { }\n", "Fixed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(c.text));
        ASSERT_NE(window, nullptr);
        window->Show();
        QWidget* top = TopLevelTitled(c.title);
        ASSERT_NE(top, nullptr);
        top->setWindowState(Qt::WindowMaximized);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(window->IsZoomed() != 0, c.maximizedAfter);
        if (auto* own = dynamic_cast<SteppingZoomWindow*>(window)) {
            EXPECT_EQ(own->zooms, window->HasAttribute(windAttr_Zoomable) ? 1 : 0);
        }
        delete window;
    }
}

namespace {

// A document window of the layout, its content placed at inTopLeft.
LWindow* DocumentAt(Point inTopLeft)
{
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Doc\" bounds=100,60,200,120 targetable=0 { }\n"));
    if (window != nullptr) window->DoSetPosition(inTopLeft);
    return window;
}

Point TopLeftOf(LWindow* inWindow)
{
    Rect b;
    inWindow->GetGlobalBounds(b);
    return Point{b.top, b.left};
}

}  // namespace

// A document window shown for the first time where another shown window of
// the program has its corner (or within half a step of it) steps down and
// right by the cascade step, past every window in its way; one a step away,
// a hidden one or a floating one is no obstacle.
TEST_F(WindowContentTest, ANewWindowStepsPastOpenWindowsAtItsPlace)
{
    constexpr SInt16 s = LWindow::kCascadeStep;
    const struct {
        const char* situation;
        std::vector<Point> open;
        Point at;
        Point expected;
    } cases[] = {
        {"nothing there", {}, {100, 200}, {100, 200}},
        {"one at the same place", {{100, 200}}, {100, 200}, {100 + s, 200 + s}},
        {"one a few pixels off", {{104, 205}}, {100, 200}, {100 + s, 200 + s}},
        {"one a step away", {{100 + s, 200 + s}}, {100, 200}, {100, 200}},
        {"a cascade of three", {{100 + 2 * s, 200 + 2 * s}, {100, 200}, {100 + s, 200 + s}}, {100, 200},
         {100 + 3 * s, 200 + 3 * s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        std::vector<std::unique_ptr<LWindow>> windows;
        for (Point p : c.open) {
            windows.emplace_back(DocumentAt(p));
            windows.back()->Show();
        }
        // Neither a hidden window nor a floating one at the place counts.
        windows.emplace_back(DocumentAt(c.at));
        std::unique_ptr<LWindow> floating(DocumentAt(c.at));
        floating->SetAttribute(windAttr_Floating);
        floating->Show();
        std::unique_ptr<LWindow> fresh(DocumentAt(c.at));
        fresh->Show();
        const Point got = TopLeftOf(fresh.get());
        EXPECT_EQ(got.v, c.expected.v);
        EXPECT_EQ(got.h, c.expected.h);
        // Shown again later it stays where it is.
        fresh->Hide();
        windows.front()->DoSetPosition(got);
        fresh->Show();
        EXPECT_EQ(TopLeftOf(fresh.get()).v, got.v);
    }
}

// Near the screen's bottom right the steps wrap round within the room the
// screen leaves: the window stays on its screen, off the other's corner.
TEST_F(WindowContentTest, CascadedWindowsWrapWithinTheScreen)
{
    const std::vector<Rect> screens = QyAvailableScreenRects();
    ASSERT_FALSE(screens.empty());
    const Rect screen = screens.front();
    // The content 120 high and 200 wide; 5 pixels of room below and 30 to the right.
    const Point corner{SInt16(screen.bottom - 125), SInt16(screen.right - 230)};
    std::unique_ptr<LWindow> there(DocumentAt(corner));
    there->Show();
    std::unique_ptr<LWindow> fresh(DocumentAt(corner));
    fresh->Show();
    Rect b;
    fresh->GetGlobalBounds(b);
    EXPECT_FALSE(b.top == corner.v && b.left == corner.h) << "opened on the other window's corner";
    EXPECT_LE(b.bottom, screen.bottom);
    EXPECT_LE(b.right, screen.right);
    EXPECT_GE(b.top, corner.v);
    EXPECT_GE(b.left, corner.h);
}
