/*
 * Checks the drawing layer sPicGraph against QuickDraw and against the bytes it records. One
 * scene, written as a template, runs through direct QuickDraw calls and through the layer, and the
 * pixels must agree with and without a recording and after playback. Other tests make calls inside
 * Recorded and compare the entries byte for byte. The layer keeps open recordings on the stack
 * fCurrentPic above one base entry, and what is recorded goes to the one on top; the fixture
 * requires that base entry alone before and after a test.
 */
#include "SClass/Utilities/SPicGraphics.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using pictest::Bytes;
using pictest::RecordOf;
using pictest::World;

namespace {

const RGBColor kPlainBlack{0, 0, 0};
const RGBColor kDarkBlue{0, 0, 0xC000};
// Three different components, so exchanged channels would show in pixels and bytes.
const RGBColor kMixGreen{0x2000, 0xE000, 0x1000};

// The direct QuickDraw form of the layer's calls, to compare pixels with.
struct DirectQD {
    // Without the leading :: the name would find this struct's own member instead of the QuickDraw
    // call.
    void PenNormal() { ::PenNormal(); }
    void PenSize(short w, short h) { ::PenSize(w, h); }
    void PenMode(short m) { ::PenMode(m); }
    void MoveTo(short h, short v) { ::MoveTo(h, v); }
    void Line(short dh, short dv) { ::Line(dh, dv); }
    void LineTo(short h, short v) { ::LineTo(h, v); }
    void RGBForeColor(const RGBColor* c) { ::RGBForeColor(c); }
    void RGBBackColor(const RGBColor* c) { ::RGBBackColor(c); }
    void FrameRect(const Rect* r) { ::FrameRect(r); }
    void PaintRect(const Rect* r) { ::PaintRect(r); }
    void EraseRect(const Rect* r) { ::EraseRect(r); }
    void FrameOval(const Rect* r) { ::FrameOval(r); }
    void PaintOval(const Rect* r) { ::PaintOval(r); }
    void PaintArc(const Rect* r, short s, short a) { ::PaintArc(r, s, a); }
    PolyHandle OpenPoly() { return ::OpenPoly(); }
    void ClosePoly() { ::ClosePoly(); }
    void FramePoly(PolyHandle p) { ::FramePoly(p); }
    void PaintPoly(PolyHandle p) { ::PaintPoly(p); }
    void TextFont(short f) { ::TextFont(f); }
    void TextFace(short f) { ::TextFace(f); }
    void TextSize(short s) { ::TextSize(s); }
    void TextMode(short m) { ::TextMode(m); }
    void DrawText(const void* b, short f, short n) { ::DrawText(b, f, n); }
    // The layer takes the origin vertical first and QuickDraw horizontal first, so the arguments
    // are swapped here. ResetOrigin is the same QuickDraw call.
    void SetOrigin(short v, short h) { ::SetOrigin(h, v); }
    void ResetOrigin(short v, short h) { ::SetOrigin(h, v); }
    void PicComment(short k, short s, Handle d) { ::PicComment(k, s, d); }
};

// The same calls through the layer.
struct LayerQD {
    void PenNormal() { sPicGraph.PenNormal(); }
    void PenSize(short w, short h) { sPicGraph.PenSize(w, h); }
    void PenMode(short m) { sPicGraph.PenMode(m); }
    void MoveTo(short h, short v) { sPicGraph.MoveTo(h, v); }
    void Line(short dh, short dv) { sPicGraph.Line(dh, dv); }
    void LineTo(short h, short v) { sPicGraph.LineTo(h, v); }
    void RGBForeColor(const RGBColor* c) { sPicGraph.RGBForeColor(c); }
    void RGBBackColor(const RGBColor* c) { sPicGraph.RGBBackColor(c); }
    void FrameRect(const Rect* r) { sPicGraph.FrameRect(r); }
    void PaintRect(const Rect* r) { sPicGraph.PaintRect(r); }
    void EraseRect(const Rect* r) { sPicGraph.EraseRect(r); }
    void FrameOval(const Rect* r) { sPicGraph.FrameOval(r); }
    void PaintOval(const Rect* r) { sPicGraph.PaintOval(r); }
    void PaintArc(const Rect* r, short s, short a) { sPicGraph.PaintArc(r, s, a); }
    PolyHandle OpenPoly() { return sPicGraph.OpenPoly(); }
    void ClosePoly() { sPicGraph.ClosePoly(); }
    void FramePoly(PolyHandle p) { sPicGraph.FramePoly(p); }
    void PaintPoly(PolyHandle p) { sPicGraph.PaintPoly(p); }
    void TextFont(short f) { sPicGraph.TextFont(f); }
    void TextFace(short f) { sPicGraph.TextFace(f); }
    void TextSize(short s) { sPicGraph.TextSize(s); }
    void TextMode(short m) { sPicGraph.TextMode(m); }
    void DrawText(const void* b, short f, short n) { sPicGraph.DrawText(b, f, n); }
    void SetOrigin(short v, short h) { sPicGraph.SetOrigin(v, h); }
    void ResetOrigin(short v, short h) { sPicGraph.ResetOrigin(v, h); }
    void PicComment(short k, short s, Handle d) { sPicGraph.PicComment(k, s, d); }
};

// Shapes, pen modes, colours, polygons, text and a moved origin.
template <class QD>
void DrawScene(QD qd)
{
    // Rectangles are top, left, bottom, right; r1 is 26 wide and 16 high. Some of them overlap, so
    // the outcome depends on the order of the calls.
    const Rect r1{4, 4, 20, 30}, r2{10, 40, 40, 70}, r3{45, 5, 70, 45}, r4{30, 20, 60, 60};
    qd.RGBForeColor(&kRed);
    qd.PaintRect(&r1);
    qd.RGBForeColor(&kPlainBlack);
    qd.FrameRect(&r2);
    qd.PenSize(2, 3);
    qd.MoveTo(2, 75);
    qd.LineTo(60, 90);
    qd.Line(-10, -5);
    qd.PenNormal();
    qd.RGBForeColor(&kDarkBlue);
    qd.PaintOval(&r3);
    // Exclusive-or combines with the pixels already there, here part of the oval, so a paint done
    // twice or not at all would show. PenNormal then brings back the copy mode for the shapes that
    // follow.
    qd.PenMode(patXor);
    qd.PaintRect(&r4);
    qd.PenNormal();
    qd.FrameOval(&r4);
    qd.RGBForeColor(&kMixGreen);
    qd.PaintArc(&r2, 45, 120);

    // Between OpenPoly and ClosePoly the lines define the outline and mark nothing; the last one
    // returns to the start. The same polygon is painted and framed before it is killed.
    PolyHandle poly = qd.OpenPoly();
    qd.MoveTo(70, 50);
    qd.LineTo(95, 60);
    qd.LineTo(80, 85);
    qd.LineTo(70, 50);
    qd.ClosePoly();
    qd.PaintPoly(poly);
    qd.RGBForeColor(&kPlainBlack);
    qd.FramePoly(poly);
    KillPoly(poly);

    qd.RGBBackColor(&kMixGreen);
    const Rect erase{22, 80, 30, 95};
    qd.EraseRect(&erase);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    qd.RGBBackColor(&white);

    qd.TextFont(kFontIDGeneva);
    qd.TextSize(12);
    qd.TextFace(bold);
    qd.TextMode(srcOr);
    qd.MoveTo(5, 98);
    const char text[] = "xxQyntel 42!xx";
    // Starts at character 2 and takes 10, so an x from either end would appear if the offset or
    // the count were ignored.
    qd.DrawText(text, 2, 10);

    // The top left corner gets the local coordinates h -20, v -10, so the square at local (0, 0)
    // lands 20 pixels right and 10 down. The origin goes back to zero afterwards because Pixels
    // reads in the world's original coordinates.
    qd.SetOrigin(-10, -20);   // v, h
    const Rect moved{0, 0, 6, 6};
    qd.PaintRect(&moved);
    qd.ResetOrigin(0, 0);
    qd.PicComment(kPicCommentGroupBegin, 0, nullptr);
    qd.PicComment(kPicCommentGroupEnd, 0, nullptr);
}

std::vector<UInt16> DirectPixels()
{
    World world(100, 100);
    DrawScene(DirectQD());
    return world.Pixels();
}

class SPicGraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
        // The stack is shared by the tests, and a recording left open would receive the next
        // test's calls. The same check in TearDown points to the test that left it.
        ASSERT_EQ(sPicGraph.fCurrentPic.GetCount(), 1) << "a test left a recording open";
    }
    void TearDown() override { EXPECT_EQ(sPicGraph.fCurrentPic.GetCount(), 1); }

    // The record made by body while a Pic records over (0, 0, 100, 100) in
    // the current port; the opening and closing entries are cut off.
    static std::string Recorded(const std::function<void()>& body, Rect frame = Rect{0, 0, 100, 100})
    {
        Pic pic;
        {
            // The inner scope ends the recording, so the closing entry is written before the
            // record is read.
            StPicOpen open(&pic, frame);
            body();
        }
        const std::string all = RecordOf(pic);
        // Both ends are compared before they are cut off: for this untitled picture 14 bytes at
        // the front and 6 at the back.
        const std::string head = pictest::Opening(frame), tail = pictest::Closing();
        EXPECT_EQ(all.substr(0, head.size()), head);
        EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
        return all.substr(head.size(), all.size() - head.size() - tail.size());
    }

    static std::string LastCheck()
    {
        const auto& reports = TheFailedCheckDouble().reports;
        return reports.empty() ? std::string() : reports.back().expression;
    }
};

// ---- the layer draws what QuickDraw draws --------------------------------------------

TEST_F(SPicGraphicsTest, DrawsTheSamePixelsAsQuickDrawRecordingOrNot)
{
    const std::vector<UInt16> expected = DirectPixels();
    // An empty scene would make the comparisons below pass with blank worlds. White has no zero
    // components, so the zeros counted here come from marked pixels.
    ASSERT_GT(std::count(expected.begin(), expected.end(), 0), 100);

    {   // nothing records
        World world(100, 100);
        ASSERT_FALSE(sPicGraph.IsRecording());
        DrawScene(LayerQD());
        EXPECT_EQ(world.Pixels(), expected);
    }
    {   // a picture records in the world drawn into
        World world(100, 100);
        Pic pic;
        Rect frame = world.Bounds();
        pic.OpenPicture(frame);
        ASSERT_TRUE(sPicGraph.IsRecording());
        DrawScene(LayerQD());
        pic.Close();
        EXPECT_EQ(world.Pixels(), expected);
        EXPECT_GT(pic.GetRecord().Length(), 200);
    }
}

TEST_F(SPicGraphicsTest, RecordAndQuickDrawPicturePlayBackToTheSamePixels)
{
    const std::vector<UInt16> expected = DirectPixels();
    Pic pic;
    {
        Rect frame{0, 0, 100, 100};
        // One recording supplies both forms, the opcode record for Replay and the QuickDraw
        // picture behind GetPicHandle. Each is played into a fresh white world.
        StPicOpen open(&pic, frame, true);
        DrawScene(LayerQD());
    }
    {
        World world(100, 100);
        pictest::Replay(pic);
        EXPECT_EQ(world.Pixels(), expected) << "opcode record";
    }
    {
        World world(100, 100);
        Rect frame{0, 0, 100, 100};
        ::DrawPicture(pic.GetPicHandle(), &frame);
        EXPECT_EQ(world.Pixels(), expected) << "QuickDraw picture";
    }
}

TEST_F(SPicGraphicsTest, DrawingWithoutARecordingLeavesEveryRecordAlone)
{
    Pic closed;
    {
        Rect frame{0, 0, 10, 10};
        StPicOpen open(&closed, frame);
    }
    const std::string before = RecordOf(closed);
    World world(20, 20);
    DrawScene(LayerQD());
    sPicGraph.TintPolygon(kRed, *std::make_unique<TSArray<Point>>());
    EXPECT_EQ(RecordOf(closed), before);
}

// ---- what each call records ----------------------------------------------------------------

TEST_F(SPicGraphicsTest, EntriesHoldTheirOperandsInTableOrder)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string bytes;
    };
    // The expected width is v / h: 1 / 2 = 0.5, recorded as a float under its own code and not as
    // a comment.
    SInt16 lineWidth[2] = {1, 2};   // v, h
    Handle widthData = NewHandle(4);
    std::memcpy(*widthData, lineWidth, 4);
    Handle commentData = NewHandle(3);
    std::memcpy(*commentData, "abc", 3);
    // Must be recorded unchanged, in contrast to the no-fill colour, which becomes black.
    const RGBColor noFillLike{1, 0, 1};
    const Rect r{1, 2, 3, 4};

    // Each expected string gives the two-letter codes and the operands with their exact widths.
    // The origin entry shows a conversion: SetOrigin(-20, -10) is vertical first, and the record
    // holds 10, 20, negated and with the horizontal first. An empty string means the call leaves
    // no entry.
    const Case cases[] = {
        {"no-fill colour becomes black", [] { sPicGraph.RGBForeColor(&gColorOfNoFill); },
         (pictest::Bytes().Code("XF") << RGBColor{0, 0, 0}).str()},
        {"other colours pass", [&] { sPicGraph.RGBBackColor(&noFillLike); }, (pictest::Bytes().Code("XB") << noFillLike).str()},
        {"origin, vertical first", [] { sPicGraph.SetOrigin(-20, -10); }, pictest::Bytes().Code("QO").S16(10).S16(20).str()},
        {"origin reset", [] { sPicGraph.ResetOrigin(0, 0); }, pictest::Bytes().Code("QR").S16(0).S16(0).str()},
        {"font number and an empty name", [] { sPicGraph.TextFont(3); }, pictest::Bytes().Code("TN").S16(3).S16(0).str()},
        {"line width comment", [&] { sPicGraph.PicComment(182, 4, widthData); }, (pictest::Bytes().Code("NH") << 0.5f).str()},
        {"group comments", [] { sPicGraph.PicComment(140, 0, nullptr); sPicGraph.PicComment(141, 0, nullptr); },
         pictest::Bytes().Code("CS").Code("CE").str()},
        {"polygon comments", [] { sPicGraph.PicComment(160, 0, nullptr); sPicGraph.PicComment(161, 0, nullptr); },
         pictest::Bytes().Code("CP").Code("CQ").str()},
        {"other comment with data", [&] { sPicGraph.PicComment(150, 3, commentData); },
         pictest::Bytes().Code("CM").S16(150).S16(3).Text("abc").str()},
        {"other comment without data", [] { sPicGraph.PicComment(151, 0, nullptr); },
         pictest::Bytes().Code("CM").S16(151).S16(0).str()},
        {"points horizontal first", [] { sPicGraph.MoveTo(5, 7); sPicGraph.LineTo(-1, 9); sPicGraph.Line(2, -3); },
         pictest::Bytes().Code("MT").S16(5).S16(7).Code("LT").S16(-1).S16(9).Code("LI").S16(2).S16(-3).str()},
        {"pen", [] { sPicGraph.PenNormal(); sPicGraph.PenSize(2, 3); sPicGraph.PenMode(patXor); },
         pictest::Bytes().Code("NN").Code("NS").S16(2).S16(3).Code("NM").S16(patXor).str()},
        {"pen pattern is never recorded", [] { Pattern p; sPicGraph.PenPat(GetQDGlobalsGray(&p)); }, ""},
        {"rectangles and ovals", [&] {
             sPicGraph.PaintRect(&r); sPicGraph.FrameRect(&r); sPicGraph.EraseRect(&r);
             sPicGraph.PaintOval(&r); sPicGraph.FrameOval(&r); sPicGraph.PaintArc(&r, 10, 20); },
         pictest::Bytes().Code("RP").R(1, 2, 3, 4).Code("RF").R(1, 2, 3, 4).Code("RE").R(1, 2, 3, 4).Code("OP").R(1, 2, 3, 4)
             .Code("OF").R(1, 2, 3, 4).Code("AP").R(1, 2, 3, 4).S16(10).S16(20).str()},
        {"text settings", [] { sPicGraph.TextFace(bold | italic); sPicGraph.TextSize(9); sPicGraph.TextMode(srcCopy); },
         pictest::Bytes().Code("TF").S16(3).Code("TS").S16(9).Code("TM").S16(0).str()},
        {"text from first to first + count - 1", [] { sPicGraph.DrawText("abcdef", 2, 3); },
         pictest::Bytes().Code("TD").S16(3).Text("cde").str()},
        {"paths", [] { sPicGraph.InitiatePath(); sPicGraph.EndPath(); }, pictest::Bytes().Code("LP").Code("LE").str()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Recorded(c.call), c.bytes) << c.name;
    }
    // The calls in the table use these handles, so they are freed after the loop.
    DisposeHandle(widthData);
    DisposeHandle(commentData);
}

TEST_F(SPicGraphicsTest, PaintingInAColourRestoresTheColoursThroughTheLayer)
{
    const Rect r{1, 2, 3, 4};
    const std::string got = Recorded([&] {
        sPicGraph.RGBForeColor(&kDarkBlue);
        sPicGraph.RGBBackColor(&kMixGreen);
        sPicGraph.PenSize(3, 3);
        // Painting in a colour sets the foreground, paints, and then puts both colours back
        // through the layer, so the restoring entries are in the record as well. The pen size is
        // left alone, and no further pen entry appears.
        sPicGraph.PaintRect(r, kRed);
        Point pen;
        GetPortPenSize(QyCurrentPort(), &pen);
        EXPECT_EQ(pen.h, 3);
        RGBColor fore;
        GetForeColor(&fore);
        EXPECT_EQ(fore, kDarkBlue);
    });
    const std::string setup = (pictest::Bytes().Code("XF") << kDarkBlue).Code("XB").str() +
                              (pictest::Bytes() << kMixGreen).Code("NS").S16(3).S16(3).str();
    const std::string paint = (pictest::Bytes().Code("XF") << kRed).Code("RP").R(1, 2, 3, 4).str();
    const std::string restore = (pictest::Bytes().Code("XF") << kDarkBlue).Code("XB").str() + (pictest::Bytes() << kMixGreen).str();
    EXPECT_EQ(got, setup + paint + restore);
}

TEST_F(SPicGraphicsTest, SetOriginMovesThePortOriginHorizontalThenVertical)
{
    World world(10, 10);
    // The arguments are v, h, so -20 becomes the top and -10 the left.
    sPicGraph.SetOrigin(-20, -10);
    Rect b;
    GetPortBounds(world.Get(), &b);
    EXPECT_EQ(b.left, -10);
    EXPECT_EQ(b.top, -20);
    sPicGraph.ResetOrigin(0, 0);
    GetPortBounds(world.Get(), &b);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
}

TEST_F(SPicGraphicsTest, PolygonOutlineIsNotRecordedOnlyItsUse)
{
    PolyHandle poly = nullptr;
    const std::string got = Recorded([&] {
        // Points collected between opening and closing leave no entries; the polygon is written
        // out in full where it is framed.
        poly = sPicGraph.OpenPoly();
        sPicGraph.MoveTo(10, 20);
        sPicGraph.LineTo(30, 20);
        sPicGraph.LineTo(20, 40);
        sPicGraph.LineTo(10, 20);
        sPicGraph.ClosePoly();
        sPicGraph.FramePoly(poly);
    });
    ASSERT_NE(poly, nullptr);
    // The count of 4 includes the return to the start. The bounds follow as top 20, left 10,
    // bottom 40, right 30, then each point horizontal first.
    const std::string expected = pictest::Bytes().Code("PF").S16(4).R(20, 10, 40, 30)
                                     .S16(10).S16(20).S16(30).S16(20).S16(20).S16(40).S16(10).S16(20).str();
    EXPECT_EQ(got, expected);
    KillPoly(poly);
}

TEST_F(SPicGraphicsTest, RegionBuildingSuspendsRecording)
{
    RgnHandle rgn = NewRgn();
    const Rect r{0, 0, 5, 5};
    const std::string got = Recorded([&] {
        // The frame call goes into the region and not into the record; recording goes on after
        // CloseRgn, as the PaintRect entry shows. The region must not be empty, which proves that
        // the frame reached QuickDraw.
        sPicGraph.OpenRgn();
        sPicGraph.FrameRect(&r);
        sPicGraph.CloseRgn(rgn);
        sPicGraph.PaintRect(&r);
    });
    EXPECT_EQ(got, pictest::Bytes().Code("RP").R(0, 0, 5, 5).str());
    EXPECT_FALSE(EmptyRgn(rgn));
    DisposeRgn(rgn);
}

TEST_F(SPicGraphicsTest, TintPolygonIsRecordedOnlyAndClosesTheOutline)
{
    World world(40, 40);
    TSArray<Point> points;
    points[0] = Point{1, 2};   // v, h
    points[1] = Point{3, 4};
    points[2] = Point{5, 6};
    Pic pic;
    Rect frame = world.Bounds();
    pic.OpenPicture(frame);
    sPicGraph.TintPolygon(kRed, points);
    pic.Close();
    // Three points are given but four are recorded, the first repeated at the end to close the
    // shape. The array holds v, h and the record h, v, so Point{1, 2} appears as 2, 1.
    const std::string expected = pictest::Opening(frame) +
                                 (pictest::Bytes().Code("XT") << kRed).S32(4).S16(2).S16(1).S16(4).S16(3).S16(6).S16(5)
                                     .S16(2).S16(1).str() +
                                 pictest::Closing();
    EXPECT_EQ(RecordOf(pic), expected);
    // Unlike the painting calls, this one marks nothing in the world while it records.
    EXPECT_EQ(world.CountMarked(), 0);
}

TEST_F(SPicGraphicsTest, RotatedTextRecordsItsTraitsAndDrawsUnrecorded)
{
    TextTraitsRecord traits{};
    traits.size = 10;
    traits.style = bold;
    traits.justification = 1;
    traits.mode = srcOr;
    traits.color = kRed;
    traits.fontNumber = kFontIDGeneva;
    // The name is a Pascal string: a length byte of 6, then the letters without a terminator.
    traits.fontName[0] = 6;
    std::memcpy(&traits.fontName[1], "Geneva", 6);
    SString text("Up");
    World world(40, 40);
    Pic pic;
    Rect frame = world.Bounds();
    pic.OpenPicture(frame);
    sPicGraph.DrawRotatedText(20, 30, 90, 0, text, traits);
    pic.Close();
    // The name is recorded at its used length, 7 bytes with the length byte, while the text gets a
    // 32-bit count. The \x06 escape ends before the G because that is no hexadecimal digit; a name
    // starting with A to F would need the literal split.
    const std::string expected = pictest::Opening(frame) +
                                 (pictest::Bytes().Code("CR").S16(20).S16(30).S16(90).S16(0).S16(10).S16(bold).S16(1)
                                      .S16(srcOr) << kRed).S16(kFontIDGeneva).Text("\x06Geneva").S32(2).Text("Up").str() +
                                 pictest::Closing();
    EXPECT_EQ(RecordOf(pic), expected);
    EXPECT_GT(world.CountMarked(), 0);
}

// ---- nesting and embedding ---------------------------------------------------------------------

TEST_F(SPicGraphicsTest, NestedRecordingsReceiveOnlyTheirOwnCallsAndEmbedWhenDrawn)
{
    const Rect innerFrame{0, 0, 10, 10};
    const Rect outerFrame{0, 0, 50, 50};
    const Rect dot{1, 1, 3, 3};
    Pic outer("outer");
    Pic inner("in");
    {
        Rect f = outerFrame;
        StPicOpen openOuter(&outer, f);
        sPicGraph.PaintRect(&dot);
        {
            Rect g = innerFrame;
            StPicOpen openInner(&inner, g);
            EXPECT_EQ(sPicGraph.fCurrentPic.GetCount(), 3);
            EXPECT_EQ(sPicGraph.GetRecordingPic(), &inner);
            sPicGraph.FrameRect(&dot);
        }
        EXPECT_EQ(sPicGraph.GetRecordingPic(), &outer);
        Rect where = innerFrame;
        // Drawn after its own recording has closed and while outer records, so its complete record
        // is embedded.
        inner.Draw(&where);
    }
    // 34 bytes: 16 for the opening with its two-letter title, 10 for the frame entry, 8 for the
    // closing. That number is the length in the embedding entry.
    const std::string innerRecord = pictest::Opening(innerFrame, "in") + pictest::Bytes().Code("RF").R(1, 1, 3, 3).str() +
                                    pictest::Closing("in");
    EXPECT_EQ(RecordOf(inner), innerRecord);
    const std::string outerRecord = pictest::Opening(outerFrame, "outer") + pictest::Bytes().Code("RP").R(1, 1, 3, 3).str() +
                                    pictest::Bytes().Code("GP").R(0, 0, 10, 10).S32(static_cast<SInt32>(innerRecord.size()))
                                        .Text(innerRecord).Code("GE").str() +
                                    pictest::Closing("outer");
    EXPECT_EQ(RecordOf(outer), outerRecord);
}

TEST_F(SPicGraphicsTest, EmbeddingWidensAZeroRightEdgeOnlyWhileRecording)
{
    Pic inner;
    {
        Rect f{0, 0, 5, 5};
        StPicOpen open(&inner, f);
    }
    // Left and right are both 0. Drawing without a recording leaves the caller's rectangle as it
    // is; while recording, the call changes it and moves the right edge to 1.
    Rect zero{0, 0, 5, 0};
    {
        World world(10, 10);
        sPicGraph.DrawPicture(&inner, zero);
    }
    EXPECT_EQ(zero.right, 0);
    Recorded([&] { sPicGraph.DrawPicture(&inner, zero); });
    EXPECT_EQ(zero.right, 1);
}

TEST_F(SPicGraphicsTest, QuickDrawPictureIsEmbeddedWithItsBytes)
{
    Pic source;
    const Rect dot{2, 2, 4, 4};
    {
        Rect f{0, 0, 8, 8};
        StPicOpen open(&source, f);
        sPicGraph.PaintRect(&dot);
    }
    PicHandle h = source.GetPicHandle();
    ASSERT_NE(h, nullptr);
    // Size and bytes are taken from the handle, so the expected entry follows whatever QuickDraw
    // made of the picture.
    const SInt32 size = GetHandleSize(reinterpret_cast<Handle>(h));
    const Rect where{0, 0, 8, 8};
    const std::string got = Recorded([&] { sPicGraph.DrawPicture(h, &where); });
    EXPECT_EQ(got, pictest::Bytes().Code("GT").R(0, 0, 8, 8).S32(size).Text(std::string(reinterpret_cast<char*>(*h), size)).str());
}

TEST_F(SPicGraphicsTest, BitmapIsRecordedPixelByPixelAndCopied)
{
    CMultiPlotBitMap bitmap(32, 3, 2, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    bitmap.BeginDrawing();
    const Rect px{0, 1, 1, 2};
    sPicGraph.RGBForeColor(&kRed);
    sPicGraph.PaintRect(&px);   // building the bitmap is not recorded
    bitmap.EndDrawing();

    World world(10, 10);
    Pic pic;
    Rect frame = world.Bounds();
    pic.OpenPicture(frame);
    Rect dst{4, 4, 6, 7};
    sPicGraph.CopyBitmap(&bitmap, dst);
    pic.Close();

    const RGBColor w{0xFFFF, 0xFFFF, 0xFFFF};
    // After the two rectangles come the transparency flag, here 0, the transparent colour, and six
    // pixels row by row. The first white is that colour, so the red one is the second pixel.
    const std::string expected = pictest::Opening(frame) +
                                 (pictest::Bytes().Code("GB").R(0, 0, 2, 3).R(4, 4, 6, 7) << UInt8(0) << w << w << kRed << w
                                                                                   << w << w << w).str() +
                                 pictest::Closing();
    EXPECT_EQ(RecordOf(pic), expected);
    world.MakeCurrent();
    RGBColor c;
    // Destination corner (4, 4) plus the pixel's place at h 1, v 0 in the bitmap.
    GetCPixel(5, 4, &c);
    EXPECT_EQ(c, kRed);
    EXPECT_EQ(world.CountMarked(), 1);
}

TEST_F(SPicGraphicsTest, TintRegionPaintsInsideOrOutsideThePictureShape)
{
    Pic shape;
    const Rect block{2, 2, 6, 6};
    {
        Rect f{0, 0, 10, 10};
        StPicOpen open(&shape, f);
        sPicGraph.PaintRect(&block);
    }
    // The block covers 4 x 4 = 16 of 100 pixels, so the outside holds 84. The stack count shows
    // that work done inside the call left no entry behind.
    for (bool inside : {true, false}) {
        World world(10, 10);
        Rect r{0, 0, 10, 10};
        sPicGraph.TintRegionBasedOnPic(&shape, r, inside, kDarkBlue, patCopy);
        EXPECT_EQ(world.CountMarked(), inside ? 16 : 100 - 16) << inside;
        EXPECT_EQ(sPicGraph.fCurrentPic.GetCount(), 1);
    }
    const RGBColor c{1, 2, 3};
    Rect r{0, 0, 10, 10};
    const std::string got = Recorded([&] { sPicGraph.TintRegionBasedOnPic(&shape, r, false, c, adMin); });
    const std::string shapeRecord = RecordOf(shape);
    // The entry holds the area, the inside flag, the colour, the mode and the shape's whole record
    // with its length. A pen mode and a foreground colour entry come after it, but none for the
    // painting itself.
    EXPECT_EQ(got, (pictest::Bytes().Code("GR").R(0, 0, 10, 10) << UInt8(0) << c).S16(adMin).S32(static_cast<SInt32>(shapeRecord.size()))
                           .Text(shapeRecord).Code("NM").S16(adMin).Code("XF").str() +
                       std::string(reinterpret_cast<const char*>(&c), 6));
}

// ---- checks and the stack's shape -----------------------------------------------------------

TEST_F(SPicGraphicsTest, UnpairedClosesReportTheirCheckAndKeepTheStackShape)
{
    World world(10, 10);
    // With nothing open, the close still takes the top entry, here the base, although its check
    // fails. The count drops to 0 and the base has to be put back by hand, or TearDown would fail.
    EXPECT_THROW(sPicGraph.ClosePoly(), LException);
    EXPECT_EQ(LastCheck(), "fLastPic == nil and fCurrentPic.GetCount() > 1");
    EXPECT_EQ(sPicGraph.fCurrentPic.GetCount(), 0);
    sPicGraph.AddPic(nullptr);   // the base back, as the failed close took it

    Pic a;
    Rect f{0, 0, 5, 5};
    a.OpenPicture(f);
    // The bitmap's entry now lies above a's. The failed ClosePicture removes it, which leaves a on
    // top with its record still open.
    sPicGraph.OpenBitmap();
    EXPECT_THROW(sPicGraph.ClosePicture(&a), LException);   // the bitmap is on top
    EXPECT_EQ(LastCheck(), "fLastPic == item and fCurrentPic.GetCount() > 1");
    EXPECT_EQ(sPicGraph.GetRecordingPic(), &a);
    EXPECT_EQ(RecordOf(a), pictest::Opening(f));   // nothing closed a's record
    a.Close();   // ends the recording properly; its QuickDraw picture had ended already
    EXPECT_EQ(sPicGraph.fCurrentPic.GetCount(), 1);
    EXPECT_EQ(RecordOf(a), pictest::Opening(f) + pictest::Closing());
    // The late Close still writes the closing entry, but one notice goes to the notification
    // double.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("#2(PicClose)"), std::string::npos);
}

TEST_F(SPicGraphicsTest, PatternFillIsDrawnButReportedWhileRecording)
{
    World world(10, 10);
    Pattern black;
    GetQDGlobalsBlack(&black);
    const Rect r{0, 0, 10, 10};
    sPicGraph.FillRect(&r, &black);   // not recording: no report
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(world.CountMarked(), 100);

    // Back to white, so the second count of 100 shows that the fill was drawn even though the
    // check threw. The record ends up with nothing between its opening and closing.
    EraseRect(&r);
    Pic pic;
    Rect f = world.Bounds();
    pic.OpenPicture(f);
    EXPECT_THROW(sPicGraph.FillRect(&r, &black), LException);
    EXPECT_EQ(LastCheck(), "false");
    EXPECT_EQ(world.CountMarked(), 100);
    pic.Close();
    EXPECT_EQ(RecordOf(pic), pictest::Opening(f) + pictest::Closing());
}

TEST_F(SPicGraphicsTest, LineWidthCommentOfTheWrongSizeIsReported)
{
    Handle data = NewHandle(2);
    std::string got;
    // The exception is caught inside the body, so Recorded still closes its picture. The data has
    // 2 bytes where a Point takes 4, and nothing is written to the record.
    got = Recorded([&] { EXPECT_THROW(sPicGraph.PicComment(182, 2, data), LException); });
    EXPECT_EQ(got, "");
    EXPECT_EQ(LastCheck(), "dataSize == sizeof(Point)");
    DisposeHandle(data);
}

TEST_F(SPicGraphicsTest, CommentDataShorterThanItsSizeIsNeverReadPast)
{
    Handle data = NewHandle(2);
    std::memcpy(*data, "xy", 2);
    // The comment claims 5 bytes and the handle has 2: the entry keeps the count of 5 and fills
    // the other three with zeros, so a reader still finds the next code. The expected text needs
    // its explicit length because of those zeros.
    const std::string got = Recorded([&] { sPicGraph.PicComment(190, 5, data); });
    EXPECT_EQ(got, pictest::Bytes().Code("CM").S16(190).S16(5).Text(std::string("xy\0\0\0", 5)).str());
    DisposeHandle(data);
}

// ---- record blocks -----------------------------------------------------------------------------

TEST_F(SPicGraphicsTest, BlocksReadBackAsWritten)
{
    SPicGraphObject rec;
    Point pts[3] = {{1, 2}, {30, -4}, {5, 60}};
    PolyHandle poly = NewPolyFromPoints(pts, 3);
    TextTraitsRecord traits{};
    traits.size = 14;
    traits.style = italic;
    traits.justification = -1;
    traits.mode = srcCopy;
    traits.color = kMixGreen;
    traits.fontNumber = 22;
    traits.fontName[0] = 3;
    std::memcpy(&traits.fontName[1], "Abc", 3);
    Pic inner;
    // Not a playable record, which shows that the block is copied as bytes and not interpreted.
    inner.GetRecord().Assign("GOxyzGC", 7);

    rec << poly << traits << &inner;
    // A marker behind the blocks: if a reader took too many or too few bytes, it would not come
    // back as -7.
    rec << static_cast<SInt16>(-7);

    PolyHandle back = nullptr;
    TextTraitsRecord traitsBack{};
    Pic* picBack = nullptr;
    SInt16 tail = 0;
    rec.fPosition = 0;
    rec >> back >> traitsBack >> picBack >> tail;
    std::unique_ptr<Pic> owner(picBack);
    ASSERT_NE(back, nullptr);
    // Two bytes of size, 8 of bounds and 4 for each of three points: 22.
    EXPECT_EQ((*back)->polySize, 10 + 3 * 4);
    EXPECT_EQ((*back)->polyBBox, (*poly)->polyBBox);
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*back)->polyPoints[i], pts[i]);
    // Compares up to the length byte and three letters of the name; the unused rest of the array
    // is left out.
    EXPECT_EQ(std::memcmp(&traitsBack, &traits, offsetof(TextTraitsRecord, fontName) + 4), 0);
    EXPECT_EQ(RecordOf(*picBack), "GOxyzGC");
    SStringSt title;
    picBack->GetTitle(title);
    EXPECT_TRUE(title.IsEmpty());
    EXPECT_EQ(tail, -7);
    EXPECT_TRUE(rec.AtEnd());
    KillPoly(poly);
    KillPoly(back);
}

TEST_F(SPicGraphicsTest, ReadingPastTheEndCopiesWhatRemainsAndStops)
{
    SPicGraphObject rec;
    rec.GetRecord().Assign("\x01\x02\x03", 3);
    rec.fPosition = 1;
    // Two bytes remain of the four asked for. They are copied and the others come out zero, not as
    // the -1 set here, giving 0x0302 on a little-endian machine. The position stops at the end of
    // the record.
    SInt32 value = -1;
    EXPECT_THROW(rec >> value, LException);
    EXPECT_EQ(LastCheck(), "fPosition + nBytes <= fRecord->Length()");
    EXPECT_EQ(value, 0x0302);
    EXPECT_TRUE(rec.AtEnd());

    // A picture block longer than the record is cut at its end.
    SPicGraphObject cut;
    // The length promises 100 bytes and two follow. The read throws, yet pic is already set, so it
    // still has to be owned and freed.
    cut << static_cast<SInt32>(100);
    cut.GetRecord().Append("GO", 2);
    Pic* pic = nullptr;
    cut.fPosition = 0;
    EXPECT_THROW(cut >> pic, LException);
    std::unique_ptr<Pic> owner(pic);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(RecordOf(*pic), "GO");
}

TEST_F(SPicGraphicsTest, ARecordGivenToTheObjectIsNotOwned)
{
    SString external("abc");
    {
        // The object writes straight into the caller's string, and its end must not free it; the
        // string is read after the scope.
        SPicGraphObject rec(&external);
        EXPECT_FALSE(rec.fOwnsRecord);
        rec.PutCode(spg_penNormal);
    }
    EXPECT_EQ(std::string(external.Data(), external.Length()), "abcNN");
}

TEST_F(SPicGraphicsTest, DebuggingTextIsRecordedOnlyWhenTheSwitchIsOn)
{
    SString text("group");
    EXPECT_EQ(Recorded([&] { sPicGraph.AddDebuggingText(text); }), "");
    // The switch is global, so it is turned off again before the comparison, and the tests that
    // follow don't record debugging text.
    fPutRenderedTextOnScrap = true;
    const std::string got = Recorded([&] { sPicGraph.AddDebuggingText(text); });
    fPutRenderedTextOnScrap = false;
    EXPECT_EQ(got, pictest::Bytes().Code("CD").S32(5).Text("group").str());
}

}  // namespace
