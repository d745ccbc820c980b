// The overlay of a tracking loop on screen: while a scripted drag runs, the
// window's grabbed image shows the grey outline over its content; once the
// button is let go the outline and the overlay are gone and the window
// looks as before.
#include "Platform/PowerPlant/UTrackingPort.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TrackingOverlayTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Overlay\" bounds=100,100,300,300 {\n"
            "  'view' id='Area' frame=10,10,180,180\n"
            "}\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mArea = mWindow->FindPaneByID('Area');
        ASSERT_NE(mArea, nullptr);
    }
    void TearDown() override
    {
        Pump().onPump = nullptr;
        Pump().Reset();
        QtWindowsTest::TearDown();
    }
    // Dark pixels of the window as grabbed now, within port rectangle r.
    int DarkPixelsIn(const Rect& r)
    {
        std::vector<UInt32> px;
        SInt32 w = 0, h = 0;
        if (!mWindow->GrabPixels(px, w, h)) return -1;
        int n = 0;
        for (SInt32 y = std::max<SInt32>(r.top, 0); y < std::min<SInt32>(r.bottom, h); ++y)
            for (SInt32 x = std::max<SInt32>(r.left, 0); x < std::min<SInt32>(r.right, w); ++x) {
                const UInt32 p = px[size_t(y) * size_t(w) + size_t(x)];
                const int lum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
                n += lum < 3 * 0x60 ? 1 : 0;
            }
        return n;
    }
    Point Global(Point port)
    {
        mWindow->PortToGlobalPoint(port);
        return port;
    }

    LWindow* mWindow = nullptr;
    LPane* mArea = nullptr;
};

TEST_F(TrackingOverlayTest, ADragShowsItsOutlineOverTheWindowUntilLetGo)
{
    // The outline starts on (40,40)-(120,120) and is dragged 30 right, 20
    // down; the whole area around both places is watched.
    const Rect watched = {30, 30, 150, 160};
    const int before = DarkPixelsIn(watched);
    ASSERT_GE(before, 0);

    const Point start = Global(Point{60, 60});
    Pump().button = true;
    Pump().mouse = start;
    Pump().PlayHand({{start, true},
                     {Global(Point{70, 75}), true},
                     {Global(Point{80, 90}), true},
                     {Global(Point{80, 90}), true},
                     {Global(Point{80, 90}), false}});
    auto play = Pump().onPump;
    int pumps = 0, during = -1, overlayInk = 0;
    StTrackingPort* port = nullptr;
    Pump().onPump = [&](HeadlessEventPump& p) {
        play(p);
        // Grabbed in the middle of the drag, before the release.
        if (++pumps == 4) {
            during = DarkPixelsIn(watched);
            overlayInk = port != nullptr ? port->InkCount() : 0;
            mWindow->WriteImagePNG((ScreenshotDir() / "tracking-overlay-drag.png").string().c_str());
        }
    };
    RgnHandle rgn = NewRgn();
    SInt32 moved = 0;
    {
        StTrackingPort tracking(mArea);
        port = &tracking;
        Rect r = {40, 40, 120, 120};
        RectRgn(rgn, &r);
        moved = DragGrayRgn(rgn, Point{60, 60}, nullptr, nullptr, 0);
        port = nullptr;
    }
    DisposeRgn(rgn);
    EXPECT_EQ(moved, SInt32((20 << 16) | 30));
    ASSERT_GT(overlayInk, 100) << "nothing was drawn on the overlay";
    // A grey frame of 80 x 80 inks about half its 316 pixels.
    EXPECT_GT(during - before, 100) << "the outline did not show on the window";
    // Let go: the overlay is gone and the window looks as before.
    EXPECT_EQ(StTrackingPort::LastInkCount(), 0);
    EXPECT_EQ(DarkPixelsIn(watched), before);
}

}  // namespace
