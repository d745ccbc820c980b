// A drawing view inside a real (offscreen) window: what it draws into the
// port, its handles as the target, magnified drawing and the picture of
// every object kind selected.
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObPicture.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Deletes its objects with it, as the views that fill themselves do.
class WindowDrawView : public ObDrawView {
public:
    using ObDrawView::ObDrawView;
    ~WindowDrawView() override { DeleteAllDrawObjects(); }
};

constexpr UInt32 kViewBlack = 0xFF000000u;
constexpr UInt32 kViewWhite = 0xFFFFFFFFu;

class ObDrawViewWindowTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Drawing\" bounds=100,60,440,320 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new WindowDrawView(PaneInfoAt('DrVw', 10, 10, 320, 240, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
    }

    ObDraw* AddRect(Rect bounds, RGBColor fill)
    {
        auto* r = new ObRectangle(mView);
        r->SetBounds(bounds);
        r->SetFillColor(fill);
        mView->AddDrawObject(r);
        return r;
    }

    // The port pixel at a point of the view's local (image) coordinates.
    UInt32 PixelAtLocal(SInt16 h, SInt16 v)
    {
        mWindow->UpdatePort();
        std::vector<UInt32> pixels;
        SInt32 w = 0, hgt = 0;
        EXPECT_TRUE(mWindow->GrabPixels(pixels, w, hgt));
        Point p = P(h, v);
        mView->LocalToPortPoint(p);
        if (p.h < 0 || p.v < 0 || p.h >= w || p.v >= hgt)
            return 0;
        return pixels[static_cast<size_t>(p.v) * static_cast<size_t>(w) + static_cast<size_t>(p.h)];
    }

    // Whether a black pixel lies within one pixel of a local point (lines
    // may step either way).
    bool BlackNear(SInt16 h, SInt16 v)
    {
        for (SInt16 dv = -1; dv <= 1; ++dv)
            for (SInt16 dh = -1; dh <= 1; ++dh)
                if (PixelAtLocal(static_cast<SInt16>(h + dh), static_cast<SInt16>(v + dv)) == kViewBlack)
                    return true;
        return false;
    }

    LWindow* mWindow = nullptr;
    WindowDrawView* mView = nullptr;
};

constexpr RGBColor kRedFill = {0xFFFF, 0, 0};

TEST_F(ObDrawViewWindowTest, DrawsTheVisibleObjectsFrontFirstOverItsBackground)
{
    AddRect(obtest::R(20, 20, 80, 100), RGBColor{0, 0, 0xFFFF});
    AddRect(obtest::R(50, 60, 120, 160), kRedFill);  // in front
    EXPECT_EQ(PixelAtLocal(30, 30), 0xFF0000FFu);
    EXPECT_EQ(PixelAtLocal(70, 70), 0xFFFF0000u);  // the overlap shows the front object
    EXPECT_EQ(PixelAtLocal(200, 200), kViewWhite);

    // An object taken out of the view is gone from the port.
    ObDraw* front = mView->Objects().First();
    mView->RemoveDrawObject(front);
    EXPECT_EQ(PixelAtLocal(70, 70), 0xFF0000FFu);
    EXPECT_EQ(PixelAtLocal(120, 100), kViewWhite);
    delete front;
}

TEST_F(ObDrawViewWindowTest, HandlesArePaintedOnlyWhileTheViewIsTheTarget)
{
    ObDraw* r = AddRect(obtest::R(40, 40, 100, 120), kRedFill);
    mView->SelectObject(r);
    // Just outside the top-left corner, inside its handle square.
    LCommander::SwitchTarget(mView);
    EXPECT_EQ(PixelAtLocal(38, 38), kViewBlack);
    LCommander::SwitchTarget(mWindow);
    EXPECT_EQ(PixelAtLocal(38, 38), kViewWhite);
    // Unselected: no handle either way.
    LCommander::SwitchTarget(mView);
    mView->UnselectAll();
    EXPECT_EQ(PixelAtLocal(38, 38), kViewWhite);
}

TEST_F(ObDrawViewWindowTest, MagnifiedObjectsDrawAtTheirLocalPlace)
{
    AddRect(obtest::R(10, 10, 40, 40), kRedFill);
    EXPECT_EQ(PixelAtLocal(60, 60), kViewWhite);
    mView->SetMagnification(2.0f);
    EXPECT_EQ(PixelAtLocal(60, 60), 0xFFFF0000u);
    EXPECT_EQ(PixelAtLocal(85, 85), kViewWhite);
    EXPECT_EQ(mView->ModelToLocal(P(30, 30)), P(60, 60));
    EXPECT_EQ(mView->LocalToModel(P(61, 61)), P(30, 30));
}

TEST_F(ObDrawViewWindowTest, ARenameReachesTheSelectionOnlyWhenTheNameCaptionDiffers)
{
    struct CountingView : WindowDrawView {
        using WindowDrawView::WindowDrawView;
        void SelectionChanged(bool redraw) override
        {
            ++changes;
            WindowDrawView::SelectionChanged(redraw);
        }
        int changes = 0;
    };
    auto* view = new CountingView(PaneInfoAt('CnVw', 0, 0, 50, 50, mWindow), SViewInfo{});
    SStringSt name("Gate 1");
    view->DrawObjectRenamed(name);  // no caption in the window
    EXPECT_EQ(view->changes, 0);
    const unsigned char text[] = "\006Gate 1";
    new LCaption(PaneInfoAt('PNam', 0, 60, 80, 16, mWindow), text);
    view->DrawObjectRenamed(name);
    EXPECT_EQ(view->changes, 0);
    SStringSt other("Gate 2");
    view->DrawObjectRenamed(other);
    EXPECT_EQ(view->changes, 1);
}

TEST_F(ObDrawViewWindowTest, APictureOfEveryObjectKindSelected)
{
    mView->ResizeFrameTo(320, 240, false);
    AddRect(obtest::R(10, 10, 50, 80), RGBColor{0xC000, 0xE000, 0xFFFF});

    ObDraw* oval = mView->InstantiateDrawObject(kObEllipseType);
    ASSERT_NE(oval, nullptr);
    Point box[] = {P(100, 10), P(170, 50)};
    oval->SetVertices(box, 2);
    mView->AddDrawObject(oval);

    auto* line = new ObLine(mView);
    Point ends[] = {P(200, 20), P(290, 60)};
    line->SetVertices(ends, 2);
    mView->AddDrawObject(line);

    ObDraw* polygon = mView->InstantiateDrawObject(kObPolygonType);
    ASSERT_NE(polygon, nullptr);
    Point corners[] = {P(20, 80), P(80, 90), P(60, 140), P(15, 120)};
    polygon->SetVertices(corners, 4);
    mView->AddDrawObject(polygon);

    auto* ellipse = new ObTrueEllipse(mView);
    Point axes[] = {P(110, 90), P(180, 140), P(130, 130), P(160, 100)};
    ellipse->SetMacPoints(axes, 4);
    mView->AddDrawObject(ellipse);

    mView->AddDrawObject(new ObPict(mView, pictest::SmallPaintedPicture()));
    mView->Objects().First()->SetBounds(obtest::R(90, 220, 110, 250));

    ObDrawList members;
    members.Append(AddRect(obtest::R(170, 20, 200, 60), kRedFill));
    members.Append(AddRect(obtest::R(185, 50, 220, 100), RGBColor{0, 0xC000, 0}));
    new ObGroup(members, mView);  // the view holds it

    LCommander::SwitchTarget(mView);
    mView->SelectAllDrawObjects();
    EXPECT_EQ(mView->NSelected(), mView->VisibleItemCount());
    // The rectangle's top-left handle; the outlines of the polygon and the
    // oval (drawn with the pen the view hands them) between their handles.
    EXPECT_EQ(PixelAtLocal(8, 8), kViewBlack);
    EXPECT_TRUE(BlackNear(70, 115));
    EXPECT_TRUE(BlackNear(135, 10));
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "drawing-view-selected-objects.png").string().c_str()));
}

} // namespace
