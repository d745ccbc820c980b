/*
 * Checks the base behaviour of a drawing object through Shape, whose DrawSelf counts its calls and
 * notes the selection and lock state it sees. Most tests build a Shape without a view, set its
 * bounds or attributes and read the results back. The drawing tests give it an ObDrawView, which
 * supplies the magnification, run the call inside Record and pick events out with Only. A view is
 * declared before its shape, so it is destroyed after it.
 */
#include "SClass/ObjectDrawing/ObDraw.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using obtest::Only;
using obtest::R;
using obtest::Record;
using obtest::Shape;

namespace {

// Both colours start with red 1 rather than 0. The channels widen to int before the addition, so a
// green and blue sum of 0 means that both are 0.
TEST(ObDrawTest, InitGivesNoColoursAndAThinSolidLine)
{
    Shape s;
    EXPECT_EQ(s.GetType(), static_cast<UInt32>('Trct'));
    EXPECT_EQ(s.GetAttributes(), 0);
    const RGBColor fill = s.GetFillColor(), line = s.GetLineColor();
    EXPECT_EQ(fill.red, 1);
    EXPECT_EQ(fill.green + fill.blue, 0);
    EXPECT_EQ(line.red, 1);
    const LineStyleT style = s.GetLineStyle();
    EXPECT_EQ(style.width, 1);
    EXPECT_EQ(style.height, 1);
    EXPECT_EQ(style.arrow, 0);
    EXPECT_EQ(style.pattern, 0);
    EXPECT_EQ(s.GetObjectID(), 0u);
    EXPECT_EQ(s.GetDrawView(), nullptr);
}

// Handles are numbered like a three by three grid read row by row: 1 and 3 on top, 7 and 9 below,
// 5 in the middle. A corner answers within 3 pixels; the edge middles fall to 5, and a point that
// fits neither gives -1.
TEST(ObDrawTest, PointToHandleIndexOffersOnlyCornersAndTheBody)
{
    Shape s;
    // R takes top, left, bottom, right while P takes the horizontal value first, so P(303, 100)
    // lies 3 to the right of the top-right corner.
    s.SetBounds(R(100, 100, 200, 300));   // hmid 200, vmid 150
    struct Case {
        Point p;
        SInt16 expected;
    } cases[] = {
        {P(97, 97), 1},      // 3 up and 3 left of top-left
        {P(96, 100), -1},    // 4 left of the corner, at its height
        {P(96, 96), -1},
        {P(303, 100), 3},    // top-right
        {P(100, 203), 7},    // bottom-left
        {P(300, 200), 9},
        {P(202, 101), 5},    // middle of the top edge counts as body
        {P(200, 150), 5},    // centre
        {P(102, 150), 5},    // middle of the left edge
        {P(150, 120), 5},    // inside, far from every handle
        {P(150, 96), -1},    // above, outside the expanded bounds
        {P(150, 97), -1},    // in the expanded band but near no column
        {P(304, 204), -1},   // the expanded rectangle's right and bottom are excluded
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.PointToHandleIndex(c.p), c.expected) << c.p.h << "," << c.p.v;
}

// Top and bottom are both 50, so each end is within reach of two handles: P(11, 50) could be 1 or
// 7, and P(109, 51) could be 3 or 9. The upper one must win.
TEST(ObDrawTest, OnAZeroHeightObjectTheTopRowWins)
{
    Shape s;
    s.SetBounds(R(50, 10, 50, 110));
    EXPECT_EQ(s.PointToHandleIndex(P(11, 50)), 1);
    EXPECT_EQ(s.PointToHandleIndex(P(109, 51)), 3);
}

// Without a selection only the bounds count as a hit; once selected, the handles reach beyond
// them, so P(8, 8), 2 outside the corner, turns from miss to hit. PtInDrawObjectHandle answers 1
// for handle and body alike, even while unselected.
TEST(ObDrawTest, HitsAndHandleZonesDependOnSelection)
{
    Shape s;
    s.SetBounds(R(10, 10, 50, 50));
    const Point justOutside = P(8, 8);
    EXPECT_FALSE(s.Hit(justOutside));
    EXPECT_TRUE(s.Hit(P(10, 10)));
    EXPECT_FALSE(s.Hit(P(50, 50)));   // right and bottom edges excluded
    EXPECT_EQ(s.PtInDrawObjectHandle(justOutside), 1);
    EXPECT_EQ(s.PtInDrawObjectHandle(P(30, 30)), 1);
    EXPECT_EQ(s.PtInDrawObjectHandle(P(100, 100)), 0);
    EXPECT_EQ(s.GetDesiredCursor(P(30, 30), false), 0);

    s.Select(true);
    EXPECT_TRUE(s.Hit(justOutside));
    EXPECT_EQ(s.GetDesiredCursor(justOutside, false), kObCursorHandle);
    EXPECT_EQ(s.GetDesiredCursor(P(30, 30), false), kObCursorBody);
    EXPECT_EQ(s.GetDesiredCursor(P(200, 200), false), kObCursorBody);
}

TEST(ObDrawTest, SelectRectSelectsOnlyEnclosedObjects)
{
    Shape s;
    s.SetBounds(R(10, 10, 50, 50));
    EXPECT_TRUE(s.IntersectsRect(R(0, 0, 20, 20), false));
    EXPECT_FALSE(s.IntersectsRect(R(60, 60, 70, 70), false));
    EXPECT_FALSE(s.SelectRect(R(0, 0, 40, 60)));
    EXPECT_FALSE(s.GetSelect());
    EXPECT_TRUE(s.SelectRect(R(10, 10, 50, 50)));
    EXPECT_TRUE(s.GetSelect());
}

// Each row pairs a setter and its getter with the one bit they own. For SetValidated, 0x00800001
// becomes 0x00810001 and returns to 0x00800001 when cleared.
TEST(ObDrawTest, FlagSettersTouchOnlyTheirBits)
{
    struct Case {
        void (ObDraw::*set)(bool);
        bool (ObDraw::*get)() const;
        UInt32 mask;
    } cases[] = {
        {&ObDraw::SetValidated, &ObDraw::GetValidated, 0x00010000},
        {&ObDraw::SetNegation, &ObDraw::GetNegation, 0x00020000},
        {&ObDraw::SetTinting, &ObDraw::GetTinting, 0x00040000},
        {&ObDraw::SetEditable, &ObDraw::IsEditable, 0x00100000},
        {&ObDraw::Select, &ObDraw::GetSelect, 0x01000000},
        {&ObDraw::SetLock, &ObDraw::GetLock, 0x02000000},
    };
    for (const Case& c : cases) {
        Shape s;
        s.SetAttributes(0x00800001);   // bits no setter owns stay as they are
        (s.*c.set)(true);
        EXPECT_TRUE((s.*c.get)());
        EXPECT_EQ(static_cast<UInt32>(s.GetAttributes()), 0x00800001u | c.mask);
        (s.*c.set)(false);
        EXPECT_EQ(static_cast<UInt32>(s.GetAttributes()), 0x00800001u);
    }
}

// The type, names, colours, line style, bounds, selection and preferences source carry over; the
// mask bit, object ID, stream identifier and view go back to 0 or null. The source is moved away
// from the defaults first, since equal values would hide a missed field.
TEST(ObDrawTest, CopyTakesTheLookButNotTheIdentity)
{
    ObDrawView view;
    Shape a(&view, 'Tlin');
    a.SetBounds(R(1, 2, 3, 4));
    a.SetName(SStringSt("gate A"));
    a.SetXAxisName(SStringSt("FSC"));
    a.SetYAxisName(SStringSt("SSC"));
    a.SetMaskBit(7);
    a.SetObjectID(99);
    a.Select(true);
    a.SetLineStyle(LineStyleT{3, 4, 2, 7});
    a.SetFillColor(RGBColor{1, 2, 3});
    a.SetLineColor(RGBColor{4, 5, 6});
    SInt32 counter = 500;
    a.SetStreamIdentifier(counter);

    Shape b(a);
    EXPECT_EQ(b.GetType(), static_cast<UInt32>('Tlin'));
    EXPECT_EQ(b.GetMaskBit(), 0);
    EXPECT_EQ(b.GetObjectID(), 0u);
    EXPECT_EQ(b.GetStreamIdentifier(), 0);
    EXPECT_EQ(b.GetDrawView(), nullptr);
    EXPECT_TRUE(b.GetSelect());
    SStringSt text;
    b.GetName(text);
    EXPECT_STREQ(text, "gate A");
    b.GetYAxisName(text);
    EXPECT_STREQ(text, "SSC");
    EXPECT_EQ(b.GetLineStyle().pattern, 7);
    EXPECT_EQ(b.GetFillColor().blue, 3);
    EXPECT_EQ(b.GetLineColor().red, 4);
    EXPECT_EQ(b.GetBounds().right, 4);
    EXPECT_EQ(b.GetPrefsSource(), a.GetPrefsSource());
}

// Move takes the horizontal offset first: 5 takes left 20 to 25 and -10 takes top 10 to 0. The
// bounds are then 20 high and 40 wide, and fitting them to 60 by 80 scales each axis by its own
// factor.
TEST(ObDrawTest, MoveOffsetsAndSetDrawBoundsMapsTheBounds)
{
    Shape s;
    s.SetBounds(R(10, 20, 30, 60));
    s.Move(5, -10);
    EXPECT_EQ(s.GetBounds().top, 0);
    EXPECT_EQ(s.GetBounds().left, 25);
    EXPECT_EQ(s.GetBounds().right, 65);
    s.SetDrawBounds(R(0, 0, 60, 80));   // twice the size, origin moved
    const Rect b = s.GetBounds();
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.bottom, 60);
    EXPECT_EQ(b.right, 80);
    s.SetBoundsFromDragResize(R(1, 1, 2, 2), false);
    EXPECT_EQ(s.GetBounds().bottom, 2);
}

// The names change places only when both requested axes match crosswise. The object swaps its own
// strings, so they keep their capitals instead of taking the caller's spelling.
TEST(ObDrawTest, OrientTransposesOnlyForSwappedAxesIgnoringCase)
{
    Shape s;
    s.SetXAxisName(SStringSt("FSC-A"));
    s.SetYAxisName(SStringSt("SSC-A"));
    SStringSt x("FSC-A"), y("SSC-A");
    s.Orient(x, y);
    SStringSt name;
    s.GetXAxisName(name);
    EXPECT_STREQ(name, "FSC-A");
    SStringSt sx("ssc-a"), sy("fsc-a");
    s.Orient(sx, sy);
    s.GetXAxisName(name);
    EXPECT_STREQ(name, "SSC-A");
    s.GetYAxisName(name);
    EXPECT_STREQ(name, "FSC-A");
}

// The pointer must lead to the type the attribute uses: one byte for the line values, an RGBColor
// for a colour. With true, GetAttribute compares, giving 1 for equal and 2 for different, and a
// mismatch overwrites the caller's value with the stored one. With false it just fetches and gives
// 1.
TEST(ObDrawTest, AttributesSetAndCompareThroughOneValue)
{
    Shape s;
    UInt8 width = 4;
    EXPECT_TRUE(s.SetAttribute(kObAttrLineWidth, &width));
    EXPECT_EQ(s.LineWidth(), 4);
    EXPECT_EQ(s.LineHeight(), 4);

    UInt8 probe = 4;
    EXPECT_EQ(s.GetAttribute(kObAttrLineWidth, &probe, true), 1);
    probe = 2;
    EXPECT_EQ(s.GetAttribute(kObAttrLineWidth, &probe, true), 2);
    EXPECT_EQ(probe, 4);
    probe = 2;
    EXPECT_EQ(s.GetAttribute(kObAttrLineWidth, &probe, false), 1);
    EXPECT_EQ(probe, 4);

    UInt8 pattern = 7, arrow = 3;
    EXPECT_TRUE(s.SetAttribute(kObAttrLinePattern, &pattern));
    EXPECT_TRUE(s.SetAttribute(kObAttrArrow, &arrow));
    EXPECT_EQ(s.LinePattern(), 7);
    EXPECT_EQ(s.LineArrow(), 3);

    RGBColor red{0xFFFF, 0, 0};
    EXPECT_TRUE(s.SetAttribute(kObAttrFillColor, &red));
    RGBColor c{0xFFFF, 0, 1};   // differs in blue only
    EXPECT_EQ(s.GetAttribute(kObAttrFillColor, &c, true), 2);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(s.GetAttribute(kObAttrFillColor, &c, true), 1);

    UInt8 untouched = 9;
    EXPECT_FALSE(s.SetAttribute(kObAttrArrowSize, &untouched));
    EXPECT_EQ(s.GetAttribute(static_cast<ObAttribute>(8), &untouched, true), 0);
    EXPECT_EQ(untouched, 9);
}

// A background whose mean is above 0x8000 moves each channel seven tenths of the way to 0xFFFF:
// 0x1000 is 4096, and adding 0.7 times 61439 gives 47103. Otherwise each channel is cut to seven
// tenths, 4096 to 2867. Fractions are dropped.
TEST(ObDrawTest, TintGoesTowardsWhiteOnLightAndDarkerOnDarkBackgrounds)
{
    struct Case {
        RGBColor background;
        RGBColor in;
        RGBColor out;
        SInt16 mode;
    } cases[] = {
        {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0x1000, 0xFFFF}, {45874, 47103, 0xFFFF}, 39},
        {{0x8000, 0x8000, 0x8000}, {0xFFFF, 0x1000, 0}, {45874, 2867, 0}, 37},   // mean exactly 0x8000
        {{0x8001, 0x8001, 0x8001}, {0, 0, 0}, {45874, 45874, 45874}, 39},
        {{0, 0, 0}, {100, 200, 0}, {70, 140, 0}, 37},
    };
    for (const Case& c : cases) {
        Shape s;
        SInt16 mode = 0;
        RGBColor color = c.in;
        s.ComputeTintParameters(mode, color, c.background);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(color.red, c.out.red);
        EXPECT_EQ(color.green, c.out.green);
        EXPECT_EQ(color.blue, c.out.blue);
    }
}

// The snapshot is a 4-byte kind followed by an 8-byte rectangle. SetVertexInfo does not take the
// handle over, so it is reused here and disposed of at the end. A refusal has to come before the
// bounds are written.
TEST(ObDrawTest, VertexInfoRestoresTheBoundsAndRefusesOtherKinds)
{
    Shape s;
    s.SetBounds(R(1, 2, 3, 4));
    Handle h = s.GetVertexInfo();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(GetHandleSize(h), 12);
    s.SetBounds(R(9, 9, 9, 9));
    s.SetVertexInfo(h);
    EXPECT_EQ(s.GetBounds().left, 2);
    EXPECT_EQ(s.GetBounds().right, 4);

    const SInt32 polygonKind = 1;
    std::memcpy(*h, &polygonKind, 4);
    s.SetBounds(R(9, 9, 9, 9));
    try {
        s.SetVertexInfo(h);
        ADD_FAILURE() << "a snapshot of another kind was applied";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    EXPECT_EQ(s.GetBounds().left, 9);

    SetHandleSize(h, 6);   // too short for a rectangle
    EXPECT_THROW(s.SetVertexInfo(h), LException);
    DisposeHandle(h);
}

// Shape notes the state from inside DrawSelf, because the lock is gone once Draw returns.
// DrawUnselected clears the selection just for the call and then puts it back.
TEST(ObDrawTest, DrawHoldsThePurgeLockAndDrawUnselectedKeepsTheSelection)
{
    Shape s;
    s.SetBounds(R(0, 0, 10, 10));
    s.Select(true);
    s.Draw(nullptr, 0, 0, 0);
    EXPECT_TRUE(s.lockedWhileDrawn);
    EXPECT_TRUE(s.selectedWhileDrawn);
    EXPECT_FALSE(s.IsLocked());
    s.DrawUnselected(nullptr, 0, 0, 0);
    EXPECT_FALSE(s.selectedWhileDrawn);
    EXPECT_TRUE(s.GetSelect());
}

// The guard restores both the flag and the rectangle when its scope ends: right goes from 2 to 50
// and back to 2. With false as the last argument it does nothing at either end.
TEST(ObDrawTest, StObjectClipAppliesAndRestores)
{
    Shape s;
    s.SetClipping(R(1, 1, 2, 2), false);
    Rect r = R(5, 5, 50, 50);
    {
        StObjectClip clip(&s, r);
        EXPECT_TRUE(s.GetClipping());
        EXPECT_EQ(s.GetClipRect().right, 50);
    }
    EXPECT_FALSE(s.GetClipping());
    EXPECT_EQ(s.GetClipRect().right, 2);
    {
        StObjectClip none(&s, r, false);
        EXPECT_FALSE(s.GetClipping());
        s.SetClipping(R(7, 7, 8, 8), true);   // not applied: left alone at the end
    }
    EXPECT_TRUE(s.GetClipping());
}

// ---- drawing through a view ----------------------------------------------------------------

TEST(ObDrawTest, FrameScalesThePenAndTheBoundsByTheMagnification)
{
    // The pen is the width times the magnification, rounded, but at least 1: 4 at 0.1 gives 0.4
    // and so 1, and a width of 0 also draws with 1. The bounds scale by the same factor.
    struct Case {
        float magnification;
        UInt8 width;
        SInt16 pen;
        Rect frame;
    } cases[] = {
        {1.0f, 0, 1, R(10, 20, 30, 40)},
        {2.0f, 3, 6, R(20, 40, 60, 80)},
        {0.1f, 4, 1, R(1, 2, 3, 4)},
        {0.5f, 3, 2, R(5, 10, 15, 20)},   // 1.5 rounds to 2
    };
    for (const Case& c : cases) {
        ObDrawView view;
        view.PokeMagnification(c.magnification);
        Shape s(&view, 'Trct');
        s.SetBounds(R(10, 20, 30, 40));
        s.SetLineWeight(c.width);
        const auto e = Only(Record([&] { s.Frame(0, 0, false); }), {"NS", "RF"});
        ASSERT_EQ(e.size(), 2u) << c.magnification;
        EXPECT_EQ(e[0].v, (std::vector<int>{c.pen, c.pen})) << c.magnification;
        EXPECT_EQ(e[1].v, (std::vector<int>{c.frame.top, c.frame.left, c.frame.bottom, c.frame.right}))
            << c.magnification;
    }
}

TEST(ObDrawTest, WithoutAViewNothingIsDrawn)
{
    Shape s;
    s.SetBounds(R(10, 20, 30, 40));
    SStringSt text("placeholder");
    const auto e = Record([&] {
        s.Frame(0, 0, false);
        s.DrawHandles();
        s.DrawPlaceholder(&text, nullptr);
    });
    EXPECT_TRUE(Only(e, {"RF", "RP", "LT", "TD"}).empty());
    EXPECT_FALSE(s.GetPrinting());
}

// The squares are 6 by 6 around each corner, clockwise from the top left: the corner at top 10,
// left 20 gives 7, 17, 13, 23. Filling depends on the view being the current command target, which
// is global and so is cleared again at the end.
TEST(ObDrawTest, HandlesArePaintedForTheTargetAndFramedOtherwise)
{
    ObDrawView view;
    Shape s(&view, 'Trct');
    s.SetBounds(R(10, 20, 30, 40));
    const std::vector<std::vector<int>> squares = {
        {7, 17, 13, 23}, {7, 37, 13, 43}, {27, 37, 33, 43}, {27, 17, 33, 23}};

    LCommander::SwitchTarget(nullptr);
    auto framed = Only(Record([&] { s.DrawHandles(); }), {"RF", "RP"});
    ASSERT_EQ(framed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(framed[i].code, "RF");
        EXPECT_EQ(framed[i].v, squares[i]);
    }
    LCommander::SwitchTarget(&view);
    auto painted = Only(Record([&] { s.DrawHandles(); }), {"RF", "RP"});
    ASSERT_EQ(painted.size(), 4u);
    EXPECT_EQ(painted[0].code, "RP");
    LCommander::SwitchTarget(nullptr);
}

// A caption too wide for the frame is tried at smaller sizes and drawn once at 5 even if it still
// does not fit. One that fits stays at the starting 14: one size event, then a text event for each
// of the two captions.
TEST(ObDrawTest, PlaceholderShrinksItsTextDownToFive)
{
    ObDrawView view;
    Shape s(&view, 'Trct');
    s.SetBounds(R(0, 0, 40, 30));
    SStringSt wide("a caption much too wide for a thirty pixel frame");
    const auto e = Record([&] { s.DrawPlaceholder(&wide, nullptr); });
    const auto sizes = Only(e, {"TS"});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().v[0], 5);
    const auto lines = Only(e, {"LT"});
    ASSERT_EQ(lines.size(), 2u);   // the two diagonals
    EXPECT_EQ(lines[0].v, (std::vector<int>{30, 39}));
    EXPECT_EQ(Only(e, {"TD"}).size(), 1u);

    SStringSt narrow("ok");
    const auto fits = Only(Record([&] { s.DrawPlaceholder(&narrow, &narrow); }), {"TS", "TD"});
    ASSERT_EQ(fits.size(), 3u);
    EXPECT_EQ(fits[0].v[0], 14);
}

// A placeholder clipped to its item's clipping rectangle shows its caption
// at every magnification: the clip is magnified with the frame it cuts.
TEST(ObDrawTest, AClippedPlaceholderShowsItsCaptionAtEveryMagnification)
{
    // Frame and clip must scale together. At 0.25 the item spans 50 to 100 by 50 to 150, while an
    // unscaled clip would begin at 200 and cut all of it away.
    const Rect page{0, 0, 700, 900};
    const struct {
        float magnification;
        Rect clip;
    } cases[] = {
        {1.0f, R(200, 200, 400, 600)},   // the whole item
        {0.5f, R(200, 200, 400, 600)},
        {0.25f, R(200, 200, 400, 600)},
        {0.25f, R(150, 100, 500, 700)},  // a clip wider than the item
        {2.0f, R(200, 200, 300, 600)},   // the caption sits in the top half
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magnification);
        ObDrawView view;
        view.PokeMagnification(c.magnification);
        Shape s(&view, 'Trct');
        s.SetBounds(R(200, 200, 400, 600));
        s.SetClipping(c.clip, true);

        CGrafPtr savedPort = nullptr;
        GDHandle savedDevice = nullptr;
        GetGWorld(&savedPort, &savedDevice);
        GWorldPtr world = nullptr;
        ASSERT_EQ(NewGWorld(&world, 32, &page, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        EraseRect(&page);
        SStringSt caption("Computing Graph");
        s.DrawPlaceholder(&caption, nullptr);
        int red = 0;   // the caption's ink: the frame and diagonals are gray
        const Rect b = s.GetBounds();
        const auto at = [&c](SInt16 x) { return SInt16(x * c.magnification); };
        const Rect scaled{at(b.top), at(b.left), at(b.bottom), at(b.right)};
        for (SInt16 v = scaled.top; v < scaled.bottom; ++v)
            for (SInt16 h = scaled.left; h < scaled.right; ++h) {
                RGBColor pixel{};
                GetCPixel(h, v, &pixel);
                // Gray has equal channels, so a clear excess of red singles out the caption; the
                // margin of 0x2000 ignores small differences.
                if (pixel.red > pixel.green + 0x2000) ++red;
            }
        // The old port comes back first, because disposing of the current one would leave later
        // drawing without a valid port.
        SetGWorld(savedPort, savedDevice);
        DisposeGWorld(world);
        EXPECT_GT(red, 0) << "caption drawn";
    }
}

TEST(ObDrawTest, MakeRegionCoversTheFramedBounds)
{
    ObDrawView view;
    Shape s(&view, 'Trct');
    s.SetBounds(R(10, 20, 30, 40));
    RgnHandle rgn = s.MakeRegion(true, true);
    ASSERT_NE(rgn, nullptr);
    Rect box;
    GetRegionBounds(rgn, &box);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.bottom, 30);
    EXPECT_EQ(box.right, 40);
    DisposeRgn(rgn);
}

// MakePicture fills in frame from the object's bounds and records by drawing it once; it needs no
// view. The caller owns the returned list.
TEST(ObDrawTest, MakePictureRecordsTheObjectOverItsDrawBounds)
{
    Shape s;
    s.SetBounds(R(5, 6, 25, 36));
    Rect frame{};
    PicList* list = s.MakePicture(frame, nullptr, false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(frame.right, 36);
    EXPECT_EQ(s.draws, 1);
    delete list;
}

}  // namespace
