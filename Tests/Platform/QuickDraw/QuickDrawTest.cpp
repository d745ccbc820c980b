/*
 * Draws small shapes, bit copies and text into offscreen worlds, then checks the pixels read back
 * against pictures typed as text, coordinate lists or QDRegion results. A QDWorld makes itself the
 * current port for its lifetime, so the drawing calls after it need no port argument, and its
 * pixel readers go through that same current port. Rect values are written top, left, bottom,
 * right, while pixel lists hold (h, v). Tests that make another port current by hand switch back
 * before disposing it. The pane tests read raw 32-bit pixels instead, because an RGBColor cannot
 * tell an unpainted pixel from a painted one.
 */
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/QuickDraw/QDTextBox.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/TextUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Components are 16 bits wide, but a 32-bit pixel keeps 8 bits of each. Values whose two bytes are
// equal, such as 0xFFFF or 0x4040, survive the round trip exactly, so tests can compare them with
// ==.
const RGBColor kBlackC{0, 0, 0};
const RGBColor kWhiteC{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kRedC{0xFFFF, 0, 0};

// A small 32-bit world made current for the test, white, pen normal.
class QDWorld {
public:
    // Saves the current port, then creates the world and makes it current. Worlds may nest: an
    // inner one remembers the outer one, and C++ destroys them in reverse order, so each restores
    // what it found.
    explicit QDWorld(SInt16 w, SInt16 h, SInt16 depth = 32, CTabHandle table = nullptr)
    {
        GetGWorld(&fSavedPort, &fSavedDevice);
        // The fields run top, left, bottom, right, so the height comes before the width although
        // the constructor takes the width first.
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&fWorld, depth, &r, table, nullptr, 0), noErr);
        SetGWorld(fWorld, nullptr);
        PenNormal();
        // Fills with the port's background colour, so the white start that Art() and Marked()
        // count on holds as long as a new world's background is white.
        EraseRect(&r);
    }
    ~QDWorld()
    {
        // The saved port goes back first, so that the world is no longer current when it is
        // disposed.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    GWorldPtr Get() const { return fWorld; }

    // The pixels as text: '#' black, '.' white, 'o' anything else.
    std::string Art() const
    {
        // The bounds come from this world, but GetCPixel reads the current port. This world must
        // therefore be current when Art() or Marked() is called. Local coordinates are used, so
        // the result starts at the top left pixel whatever SetOrigin has done.
        Rect b;
        GetPortBounds(fWorld, &b);
        std::string s;
        for (SInt16 v = b.top; v < b.bottom; ++v) {
            for (SInt16 h = b.left; h < b.right; ++h) {
                RGBColor c;
                GetCPixel(h, v, &c);
                // The match is exact: a grey or a slightly off black shows as 'o'. Tests that care
                // which other colour it is have to read the pixel themselves.
                s += c == kBlackC ? '#' : (c == kWhiteC ? '.' : 'o');
            }
            s += '\n';
        }
        return s;
    }
    // The set pixels (not white) as a list of (h, v).
    std::vector<std::pair<int, int>> Marked() const
    {
        Rect b;
        GetPortBounds(fWorld, &b);
        std::vector<std::pair<int, int>> out;
        // Rows are the outer loop, so the list is ordered by v and then h. Tests rely on this:
        // front() is the topmost left pixel, and the text box test counts lines from the rising v.
        for (SInt16 v = b.top; v < b.bottom; ++v)
            for (SInt16 h = b.left; h < b.right; ++h) {
                RGBColor c;
                GetCPixel(h, v, &c);
                if (!(c == kWhiteC)) out.emplace_back(h, v);
            }
        return out;
    }
    // The pixels of a region inside the world, as Marked() lists them.
    std::vector<std::pair<int, int>> PixelsOf(const QDRegion& rgn) const
    {
        Rect b;
        GetPortBounds(fWorld, &b);
        std::vector<std::pair<int, int>> out;
        // Scans in the same order as Marked(), so the two lists can be compared directly. Parts of
        // the region outside the world are left out, just as drawing there leaves no pixel, which
        // lets shapes that overrun the edge be compared too.
        for (SInt16 v = b.top; v < b.bottom; ++v)
            for (SInt16 h = b.left; h < b.right; ++h)
                if (rgn.Contains(h, v)) out.emplace_back(h, v);
        return out;
    }

private:
    // Owned: created in the constructor and disposed in the destructor. Get() only lends it.
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

// Ends each row with a newline, as Art() does, so a picture in a test lines up with the drawn one
// row by row.
std::string Rows(std::initializer_list<const char*> rows)
{
    std::string s;
    for (const char* r : rows) (s += r) += '\n';
    return s;
}

void QDDot(SInt16 h, SInt16 v)
{
    // A line from a point to itself paints one pen rectangle with that point at its top left, so
    // with the normal 1 by 1 pen this sets a single pixel.
    MoveTo(h, v);
    LineTo(h, v);
}

}  // namespace

// --- pen rules ---------------------------------------------------------------------

TEST(QuickDrawPen, FrameRectPaintsTheInsideEdgeOfTheRectangle)
{
    QDWorld w(8, 6);
    // Top 1, left 1, bottom 5, right 7. The bottom and right edges are exclusive, so the frame's
    // last row is 4 and its last column is 6.
    const Rect r{1, 1, 5, 7};
    FrameRect(&r);
    EXPECT_EQ(w.Art(), Rows({"........",
                             ".######.",
                             ".#....#.",
                             ".#....#.",
                             ".######.",
                             "........"}));
}

TEST(QuickDrawPen, ThickPenFramesInwardAndFillsWhenTooNarrow)
{
    QDWorld w(8, 6);
    // The pen is 2 wide and 1 tall, so the vertical sides become two columns thick and the
    // horizontal ones stay one row. The thickness grows inward: the outline still starts at column
    // 1 and ends at column 6.
    PenSize(2, 1);
    const Rect r{1, 1, 5, 7};
    FrameRect(&r);
    const Rect narrow{0, 7, 6, 8};   // 1 wide: painted whole
    PenSize(1, 1);
    FrameRect(&narrow);
    EXPECT_EQ(w.Art(), Rows({".......#",
                             ".#######",
                             ".##..###",
                             ".##..###",
                             ".#######",
                             ".......#"}));
}

TEST(QuickDrawPen, LinesHangBelowRightAndIncludeBothEnds)
{
    QDWorld w(8, 5);
    MoveTo(0, 0);
    LineTo(7, 3);
    // Eight columns spread over four rows give runs of two pixels. Both (0, 0) and (7, 3) are
    // painted.
    EXPECT_EQ(w.Art(), Rows({"##......",
                             "..##....",
                             "....##..",
                             "......##",
                             "........"}));
}

TEST(QuickDrawPen, PointToItselfPaintsOnePenRectangle)
{
    struct Case {
        SInt16 pw, ph;
        size_t pixels;
    };
    // The pixel count is width times height, so a pen with either side zero paints nothing. For
    // the 2 by 3 pen at (2, 3) the six pixels run from (2, 3) to (3, 5).
    for (const Case& c : {Case{1, 1, 1}, Case{2, 3, 6}, Case{0, 1, 0}, Case{3, 0, 0}}) {
        QDWorld w(8, 8);
        PenSize(c.pw, c.ph);
        QDDot(2, 3);
        const auto marked = w.Marked();
        EXPECT_EQ(marked.size(), c.pixels) << c.pw << "x" << c.ph;
        if (!marked.empty()) {
            EXPECT_EQ(marked.front(), std::make_pair(2, 3));
            EXPECT_EQ(marked.back(), std::make_pair(2 + c.pw - 1, 3 + c.ph - 1));
        }
    }
}

TEST(QuickDrawPen, LineAndMoveAreRelativeAndMoveThePen)
{
    QDWorld w(8, 8);
    // The pen goes from (1, 1) to (3, 1) without drawing, then draws down to (3, 3). Three pixels
    // are marked because both ends of the line count.
    MoveTo(1, 1);
    Move(2, 0);
    Line(0, 2);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 3);
    EXPECT_EQ(pen.v, 3);
    EXPECT_EQ(w.Marked(), (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {3, 3}}));
}

// Fast paths (thin lines, framed rectangles) must give the pixels of the
// geometry layer's regions, which gates use.
TEST(QuickDrawPen, DirectPathsMatchTheRegionRules)
{
    // The pairs mix steep, shallow and level lines, both directions, a single point and one line
    // that starts and ends outside the 16 by 16 world, so clipping at the edges is compared as
    // well.
    const Point ends[][2] = {{{0, 0}, {3, 11}},   {{11, 3}, {0, 0}},  {{2, 14}, {9, 1}},  {{5, 5}, {5, 5}},
                             {{15, 0}, {0, 15}},  {{7, 1}, {8, 14}},  {{1, 13}, {14, 2}}, {{4, 9}, {10, 9}},
                             {{0, 7}, {15, 8}},   {{-3, -5}, {20, 18}}};
    for (const auto& e : ends) {
        QDWorld w(16, 16);
        MoveTo(e[0].h, e[0].v);
        LineTo(e[1].h, e[1].v);
        EXPECT_EQ(w.Marked(), w.PixelsOf(QDRegion::FromPenLine(e[0], e[1], 1, 1)))
            << e[0].h << "," << e[0].v << " -> " << e[1].h << "," << e[1].v;
        // Drawn backwards: the same pixels.
        QDWorld back(16, 16);
        MoveTo(e[1].h, e[1].v);
        LineTo(e[0].h, e[0].v);
        EXPECT_EQ(back.Marked(), w.Marked());
    }
    // Some of these are thinner than two pen widths, so their opposite sides meet and the frame
    // fills up. The last one starts at -2 and is cut by the world's edge.
    const Rect rects[] = {{2, 2, 12, 14}, {3, 1, 6, 15}, {0, 0, 16, 16}, {4, 4, 5, 9}, {-2, -2, 5, 5}};
    for (const Rect& r : rects)
        for (SInt16 pw = 1; pw <= 3; ++pw) {
            QDWorld w(16, 16);
            // The pen sizes are 1 by 3, 2 by 2 and 3 by 1. The same pair has to go to FramedRect
            // below.
            PenSize(pw, 4 - pw);
            FrameRect(&r);
            EXPECT_EQ(w.Marked(), w.PixelsOf(QDRegion::FramedRect(r, pw, 4 - pw))) << r.left << " pen " << pw;
        }
}

TEST(QuickDrawPen, ShapesUseTheRegionRules)
{
    const Rect r{2, 1, 13, 15};
    // Pairs a drawing call with the region it must cover. The corner sizes and angles are written
    // twice, once in the lambda and once in the region, and must be changed together. The lambdas
    // capture nothing, which is what lets them convert to plain function pointers.
    struct Case {
        const char* name;
        void (*draw)(const Rect*);
        QDRegion expected;
    };
    const Case cases[] = {
        {"PaintOval", [](const Rect* q) { PaintOval(q); }, QDRegion::FromOval(r)},
        {"FrameOval", [](const Rect* q) { FrameOval(q); }, QDRegion::FramedOval(r, 1, 1)},
        {"PaintRoundRect", [](const Rect* q) { PaintRoundRect(q, 6, 4); }, QDRegion::FromRoundRect(r, 6, 4)},
        {"FrameRoundRect", [](const Rect* q) { FrameRoundRect(q, 6, 4); },
         QDRegion::FramedRoundRect(r, 6, 4, 1, 1)},
        {"PaintArc", [](const Rect* q) { PaintArc(q, 30, 120); }, QDRegion::FromArc(r, 30, 120)},
    };
    for (const Case& c : cases) {
        QDWorld w(16, 16);
        c.draw(&r);
        EXPECT_EQ(w.Marked(), w.PixelsOf(c.expected)) << c.name;
        // Two empty lists would also compare equal, so this makes sure that something was drawn.
        EXPECT_FALSE(w.Marked().empty()) << c.name;
    }
}

TEST(QuickDrawPen, PolygonsRecordTheirLinesAndPaintEvenOdd)
{
    QDWorld w(16, 16);
    // Between OpenPoly and ClosePoly the line calls add points instead of painting. One MoveTo and
    // three LineTo calls give four points, the last repeating the first to close the triangle.
    PolyHandle poly = OpenPoly();
    MoveTo(2, 2);
    LineTo(13, 4);
    LineTo(6, 14);
    LineTo(2, 2);
    ClosePoly();
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(GetPolyPointCount(poly), 4);
    EXPECT_TRUE(w.Marked().empty()) << "nothing is drawn while a polygon records";
    // The box is the plain extent of the points: v from 2 to 14 and h from 2 to 13, with nothing
    // added for the pen.
    EXPECT_EQ((*poly)->polyBBox, (Rect{2, 2, 14, 13}));
    PaintPoly(poly);
    EXPECT_EQ(w.Marked(), w.PixelsOf(QDRegion::FromPolygon(poly)));

    QDWorld framed(16, 16);
    FramePoly(poly);
    // This points into the polygon's own storage, so KillPoly has to wait until the comparison is
    // done.
    const Point* pts = (*poly)->polyPoints;
    EXPECT_EQ(framed.Marked(), framed.PixelsOf(QDRegion::FromPenPolyline(pts, 4, 1, 1)));
    KillPoly(poly);
}

TEST(QuickDrawPen, RegionRecordingCollectsOutlines)
{
    QDWorld w(16, 16);
    // While a region records, framing calls add their outlines to it and leave the pixels alone.
    // CloseRgn ends the recording and puts the result in a region that must already exist, hence
    // NewRgn before it.
    OpenRgn();
    const Rect a{2, 2, 10, 10}, b{6, 6, 14, 14};
    FrameRect(&a);
    FrameRect(&b);
    RgnHandle rgn = NewRgn();
    CloseRgn(rgn);
    EXPECT_TRUE(w.Marked().empty());
    // Overlapping outlines combine by exclusive or, so the shared square from 6 to 10 becomes a
    // hole. Each rectangle covers 64 pixels and the overlap 16, which leaves 64 + 64 - 2 * 16 =
    // 96.
    EXPECT_EQ(RegionOf(rgn), QDRegion::Xor(QDRegion(a), QDRegion(b)));
    PaintRgn(rgn);
    EXPECT_EQ(w.Marked(), w.PixelsOf(RegionOf(rgn)));
    DisposeRgn(rgn);
}

// --- modes, patterns, colours --------------------------------------------------------

TEST(QuickDrawModes, XorTwiceRestores)
{
    QDWorld w(16, 16);
    const Rect base{3, 3, 12, 12};
    RGBColor c{0x1234, 0x8000, 0xF0F0};
    RGBForeColor(&c);
    PaintOval(&base);
    const std::string before = w.Art();
    // Art() shows this fill colour only as 'o', so the exact colours are kept too. They are read
    // back from the world rather than taken from c, because a 32-bit pixel drops the low byte of
    // values such as 0x1234.
    std::vector<RGBColor> pixelsBefore;
    for (SInt16 v = 0; v < 16; ++v)
        for (SInt16 h = 0; h < 16; ++h) {
            GetCPixel(h, v, &c);
            pixelsBefore.push_back(c);
        }
    PenMode(patXor);
    PenSize(2, 2);
    // Exclusive or undoes itself, so the second pass with the same shapes, pen and mode has to
    // cancel the first, even where the shapes overlap.
    for (int pass = 0; pass < 2; ++pass) {
        const Rect r{1, 2, 9, 14};
        FrameRect(&r);
        PaintRoundRect(&r, 4, 4);
        MoveTo(0, 15);
        LineTo(15, 0);
        InvertRect(&base);
        // The picture must differ after the first pass; otherwise drawing nothing at all would
        // pass the final comparison.
        if (pass == 0) {
            EXPECT_NE(w.Art(), before);
        }
    }
    // The index follows the same row by row order in which the colours were collected.
    size_t i = 0;
    for (SInt16 v = 0; v < 16; ++v)
        for (SInt16 h = 0; h < 16; ++h) {
            GetCPixel(h, v, &c);
            EXPECT_EQ(c, pixelsBefore[i++]) << h << "," << v;
        }
}

TEST(QuickDrawModes, PatternsAreAlignedToLocalCoordinates)
{
    struct Case {
        Pattern* (*get)(Pattern*);
        const char* rows;
    };
    const Case cases[] = {
        {GetQDGlobalsGray, "#.#.\n.#.#\n#.#.\n.#.#\n"},
        {GetQDGlobalsLightGray, "#...\n..#.\n#...\n..#.\n"},
        {GetQDGlobalsDarkGray, ".###\n##.#\n.###\n##.#\n"},
        {GetQDGlobalsBlack, "####\n####\n####\n####\n"},
    };
    for (const Case& c : cases) {
        QDWorld w(4, 4);
        Pattern pat;
        PenPat(c.get(&pat));
        const Rect r{0, 0, 4, 4};
        PaintRect(&r);
        EXPECT_EQ(w.Art(), c.rows);
    }
    // After SetOrigin the pattern follows the local coordinates.
    QDWorld w(4, 4);
    // The left edge is now local column 1, so the rectangle below spans columns 1 to 5. The gray
    // pattern is black where h + v is even, which makes the top left pixel white: the picture is
    // the first case shifted by one column.
    SetOrigin(1, 0);
    Pattern pat;
    PenPat(GetQDGlobalsGray(&pat));
    const Rect r{0, 1, 4, 5};
    PaintRect(&r);
    EXPECT_EQ(w.Art(), ".#.#\n#.#.\n.#.#\n#.#.\n");
}

TEST(QuickDrawModes, ArithmeticModesWorkPerComponent)
{
    struct Case {
        SInt16 mode;
        // The order matters for subOver, which takes the source from the destination: 0x40 - 0x80
        // wraps to 0xC0. The over modes wrap within 8 bits, so for blue in addOver 0xC0 + 0xF0 =
        // 0x1B0 leaves 0xB0.
        RGBColor dst, src, expected;
    };
    const RGBColor a{0x4040, 0x8080, 0xC0C0}, b{0x8080, 0x4040, 0xF0F0};
    const Case cases[] = {
        {adMin, a, b, RGBColor{0x4040, 0x4040, 0xC0C0}},
        {addMax, a, b, RGBColor{0x8080, 0x8080, 0xF0F0}},
        {addOver, a, b, RGBColor{0xC0C0, 0xC0C0, 0xB0B0}},
        {subOver, a, b, RGBColor{0xC0C0, 0x4040, 0xD0D0}},
        {patCopy, a, b, b},
        {patOr, a, b, b},
        {patBic, a, b, kWhiteC},
    };
    for (const Case& c : cases) {
        QDWorld w(2, 2);
        RGBForeColor(&c.dst);
        const Rect r{0, 0, 2, 2};
        PaintRect(&r);
        RGBForeColor(&c.src);
        // The pen pattern is still solid black, so the pattern modes affect all four pixels: patOr
        // lays down the foreground colour and patBic the background, which is white here.
        PenMode(c.mode);
        PaintRect(&r);
        RGBColor got;
        GetCPixel(1, 1, &got);
        EXPECT_EQ(got, c.expected) << "mode " << c.mode;
    }
}

TEST(QuickDrawModes, ColoursAndPenStateRoundTrip)
{
    QDWorld w(4, 4);
    RGBForeColor(&kRedC);
    RGBColor back{0x1111, 0x2222, 0x3333};
    RGBBackColor(&back);
    RGBColor got;
    GetForeColor(&got);
    EXPECT_EQ(got, kRedC);
    GetBackColor(&got);
    EXPECT_EQ(got, back);
    const Rect r{0, 0, 4, 4};
    // EraseRect fills with the background colour and ignores the red foreground.
    EraseRect(&r);
    GetCPixel(0, 0, &got);
    EXPECT_EQ(got, back);

    PenSize(3, 2);
    PenMode(patXor);
    MoveTo(1, 2);
    PenState saved;
    GetPenState(&saved);
    PenNormal();
    // PenNormal leaves the pen's position alone. Moving it here makes the later check of pnLoc
    // prove that SetPenState restored (1, 2).
    MoveTo(0, 0);
    PenState now;
    GetPenState(&now);
    EXPECT_EQ(now.pnSize.h, 1);
    EXPECT_EQ(now.pnMode, patCopy);
    SetPenState(&saved);
    GetPenState(&now);
    EXPECT_EQ(now.pnSize.h, 3);
    EXPECT_EQ(now.pnSize.v, 2);
    EXPECT_EQ(now.pnMode, patXor);
    EXPECT_EQ(now.pnLoc.h, 1);
    EXPECT_EQ(now.pnLoc.v, 2);
}

// --- ports, origin, clipping -------------------------------------------------------------

TEST(QuickDrawPort, OriginMovesLocalCoordinates)
{
    QDWorld w(6, 4);
    // Only the numbering changes: the 6 by 4 world now runs from (10, 20) to (16, 24), and pixels
    // already drawn stay where they are. The dot at (11, 21) is one step in from the corner, so it
    // reads back at (1, 1) once the origin is zero again.
    SetOrigin(10, 20);
    Rect b;
    GetPortBounds(w.Get(), &b);
    EXPECT_EQ(b, (Rect{20, 10, 24, 16}));
    QDDot(11, 21);
    SetOrigin(0, 0);
    RGBColor c;
    GetCPixel(1, 1, &c);
    EXPECT_EQ(c, kBlackC);
    EXPECT_EQ(w.Marked().size(), 1u);
}

TEST(QuickDrawPort, ClipRectangleAndRegionLimitDrawing)
{
    QDWorld w(8, 8);
    const Rect all{0, 0, 8, 8};
    const Rect clip{2, 2, 6, 6};
    ClipRect(&clip);
    PaintRect(&all);
    EXPECT_EQ(w.Marked(), w.PixelsOf(QDRegion(clip)));

    QDWorld w2(8, 8);
    RgnHandle rgn = NewRgn();
    // Two separate pieces, the top two rows and a 2 by 2 corner at the bottom right, make 16 + 4 =
    // 20 pixels. This clip is no plain rectangle, and the diagonal line below passes through both
    // pieces and the gap between them.
    SetRegion(rgn, QDRegion::Union(QDRegion(Rect{0, 0, 2, 8}), QDRegion(Rect{6, 6, 8, 8})));
    SetClip(rgn);
    PaintRect(&all);
    MoveTo(0, 0);
    LineTo(7, 7);
    EXPECT_EQ(w2.Marked(), w2.PixelsOf(RegionOf(rgn)));
    RgnHandle got = NewRgn();
    GetClip(got);
    EXPECT_TRUE(EqualRgn(got, rgn));
    DisposeRgn(rgn);
    DisposeRgn(got);
}

TEST(QuickDrawPort, SetPortAndGetGWorldTrackTheCurrentPort)
{
    QDWorld a(2, 2);
    GWorldPtr other = nullptr;
    const Rect r{0, 0, 3, 3};
    ASSERT_EQ(NewGWorld(&other, 32, &r, nullptr, nullptr, 0), noErr);
    CGrafPtr port;
    GDHandle gd;
    // Creating a world does not make it current, so the port is still the one set by the QDWorld.
    GetGWorld(&port, &gd);
    EXPECT_EQ(port, a.Get());
    SetPort(other);
    GrafPtr cur;
    GetPort(&cur);
    EXPECT_EQ(cur, other);
    SetPort(a.Get());
    DisposeGWorld(other);
    EXPECT_NE(GetMainDevice(), nullptr);
    GWorldPtr bad = nullptr;
    // Top and bottom are both 0, so the rectangle has no height. Creation must fail with paramErr
    // and leave the pointer null.
    const Rect empty{0, 0, 0, 5};
    EXPECT_EQ(NewGWorld(&bad, 32, &empty, nullptr, nullptr, 0), paramErr);
    EXPECT_EQ(bad, nullptr);
}

// --- offscreen worlds and CopyBits ---------------------------------------------------------

TEST(QuickDrawOffscreen, EightBitColourTableRoundTrips)
{
    CTabHandle table = QyNewCTable(4);
    ASSERT_NE(table, nullptr);
    const RGBColor colours[4] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0x1234, 0x5678, 0x9ABC}, {0xFFFF, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) (**table).ctTable[i].rgb = colours[i];
    {
        // The inner block ends this world's life before the table it was made with is disposed.
        QDWorld w(4, 1, 8, table);
        PixMapHandle pm = GetGWorldPixMap(w.Get());
        ASSERT_TRUE(LockPixels(pm));
        EXPECT_EQ(GetPixDepth(pm), 8);
        ASSERT_NE((**pm).pmTable, nullptr);
        // ctSize holds the highest index, not the count, so four entries give 3.
        EXPECT_EQ((**(**pm).pmTable).ctSize, 3);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ((**(**pm).pmTable).ctTable[i].rgb, colours[i]);
            SetCPixel(static_cast<SInt16>(i), 0, &colours[i]);
        }
        for (int i = 0; i < 4; ++i) {
            RGBColor got;
            GetCPixel(static_cast<SInt16>(i), 0, &got);
            EXPECT_EQ(got, colours[i]) << i;
            // With 8 bits a pixel is one byte, so in the first row byte i belongs to column i. The
            // pixels are locked above before this address is used.
            EXPECT_EQ(static_cast<UInt8>(GetPixBaseAddr(pm)[i]), i) << "the index is stored";
        }
        // A colour off the table takes the nearest entry.
        const RGBColor nearRed{0xE000, 0x1000, 0x0800};
        SetCPixel(0, 0, &nearRed);
        RGBColor got;
        GetCPixel(0, 0, &got);
        EXPECT_EQ(got, colours[2]);

        // Copied into a 32-bit world, the pixels keep the table's colours.
        SetCPixel(0, 0, &colours[0]);
        GWorldPtr direct = nullptr;
        const Rect r{0, 0, 1, 4};
        ASSERT_EQ(NewGWorld(&direct, 32, &r, nullptr, nullptr, 0), noErr);
        CopyBits(GetPortBitMapForCopyBits(w.Get()), GetPortBitMapForCopyBits(direct), &r, &r, srcCopy, nullptr);
        SetGWorld(direct, nullptr);
        for (int i = 0; i < 4; ++i) {
            GetCPixel(static_cast<SInt16>(i), 0, &got);
            // Only the high byte can match: 0x1234 comes back from a 32-bit pixel with a different
            // low byte.
            EXPECT_EQ(got.red >> 8, colours[i].red >> 8) << i;
            EXPECT_EQ(got.blue >> 8, colours[i].blue >> 8) << i;
        }
        // The direct world is current at this point and is about to be disposed, so the indexed
        // one takes over first.
        SetGWorld(w.Get(), nullptr);
        DisposeGWorld(direct);
        UnlockPixels(pm);
    }
    DisposeCTable(table);

    CTabHandle standard = GetCTable(8);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ((**standard).ctSize, 255);
    EXPECT_EQ((**standard).ctTable[0].rgb, kWhiteC);
    EXPECT_EQ((**standard).ctTable[255].rgb, kBlackC);
    DisposeCTable(standard);
}

TEST(QuickDrawOffscreen, EightBitWorldsDrawThroughTheirTable)
{
    QDWorld w(8, 4, 8);
    RGBForeColor(&kRedC);
    const Rect r{0, 0, 4, 4};
    PaintRect(&r);
    PenMode(patXor);
    // Rows 1 and 2, columns 2 to 5: the left half lies on red and the right half on white, so one
    // call covers both kinds of pixel.
    const Rect x{1, 2, 3, 6};
    PaintRect(&x);
    RGBColor got;
    GetCPixel(0, 0, &got);
    EXPECT_EQ(got, kRedC);
    GetCPixel(2, 1, &got);
    EXPECT_NE(got, kRedC) << "xor inverts the index";
    GetCPixel(5, 1, &got);
    // Inverting index 0, white, gives 255, black, although the foreground is red. A second pass
    // inverts the bits back and restores both colours.
    EXPECT_EQ(got, kBlackC);
    PaintRect(&x);
    GetCPixel(2, 1, &got);
    EXPECT_EQ(got, kRedC);
    GetCPixel(5, 1, &got);
    EXPECT_EQ(got, kWhiteC);
}

TEST(QuickDrawOffscreen, CopyBitsModes)
{
    // Source row: black, white, red, white; destination row: red, black, white, black.
    const RGBColor src[4] = {kBlackC, kWhiteC, kRedC, kWhiteC};
    const RGBColor dst[4] = {kRedC, kBlackC, kWhiteC, kBlackC};
    const RGBColor cyan{0, 0xFFFF, 0xFFFF};
    struct Case {
        SInt16 mode;
        RGBColor expected[4];
    };
    // White source pixels leave the destination alone in srcOr, srcXor, srcBic and transparent.
    // Elsewhere srcXor combines the destination with the inverted source: black over red gives
    // cyan, and red over white gives red. srcBic gives white for both, while notSrcCopy ignores
    // the destination and writes the inverted source.
    const Case cases[] = {
        {srcCopy, {kBlackC, kWhiteC, kRedC, kWhiteC}},
        {srcOr, {kBlackC, kBlackC, kRedC, kBlackC}},
        {srcXor, {cyan, kBlackC, kRedC, kBlackC}},
        {srcBic, {kWhiteC, kBlackC, {0xFFFF, 0xFFFF, 0xFFFF}, kBlackC}},
        {transparent, {kBlackC, kBlackC, kRedC, kBlackC}},
        {notSrcCopy, {kWhiteC, kBlackC, cyan, kBlackC}},
    };
    const Rect r{0, 0, 1, 4};
    GWorldPtr source = nullptr;
    ASSERT_EQ(NewGWorld(&source, 32, &r, nullptr, nullptr, 0), noErr);
    for (const Case& c : cases) {
        QDWorld w(4, 1);
        SetGWorld(source, nullptr);
        for (int i = 0; i < 4; ++i) SetCPixel(static_cast<SInt16>(i), 0, &src[i]);
        SetGWorld(w.Get(), nullptr);
        for (int i = 0; i < 4; ++i) SetCPixel(static_cast<SInt16>(i), 0, &dst[i]);
        CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(w.Get()), &r, &r, c.mode, nullptr);
        for (int i = 0; i < 4; ++i) {
            RGBColor got;
            GetCPixel(static_cast<SInt16>(i), 0, &got);
            EXPECT_EQ(got, c.expected[i]) << "mode " << c.mode << " pixel " << i;
        }
    }
    DisposeGWorld(source);
}

// Shrinking a bitmap of thin strokes onto a page with srcOr (turned text
// drawn below full size) keeps every stroke: a destination pixel takes the
// ink of any source pixel it covers.
TEST(QuickDrawOffscreen, ShrinkingWithSrcOrKeepsOnePixelStrokes)
{
    struct Case {
        SInt16 srcRows, dstRows, strokeRow;
    };
    // In the quarter case one destination row covers four source rows, so strokes 5 and 7 both
    // belong to the second row. Neither is the first row of its group, so taking just that one row
    // would lose the ink.
    const Case cases[] = {
        {4, 3, 0}, {4, 3, 1}, {4, 3, 2}, {4, 3, 3},   // three quarters
        {4, 2, 1}, {4, 2, 3},                         // a half
        {8, 2, 5}, {8, 2, 7},                         // a quarter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcRows << " to " << c.dstRows << ", stroke " << c.strokeRow);
        const Rect from{0, 0, c.srcRows, 4};
        const Rect to{0, 0, c.dstRows, 4};
        QDWorld w(4, c.dstRows);
        GWorldPtr source = nullptr;
        ASSERT_EQ(NewGWorld(&source, 32, &from, nullptr, nullptr, 0), noErr);
        SetGWorld(source, nullptr);
        EraseRect(&from);
        for (SInt16 h = 0; h < 4; ++h) SetCPixel(h, c.strokeRow, &kBlackC);
        SetGWorld(w.Get(), nullptr);
        CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(w.Get()), &from, &to, srcOr, nullptr);
        int black = 0;
        for (SInt16 v = 0; v < c.dstRows; ++v)
            for (SInt16 h = 0; h < 4; ++h) {
                RGBColor got;
                GetCPixel(h, v, &got);
                if (got == kBlackC) ++black;
            }
        // Zero would mean that the stroke was lost, and eight that it was smeared over two rows.
        EXPECT_EQ(black, 4) << "one row of ink";
        DisposeGWorld(source);
    }
}

TEST(QuickDrawOffscreen, WorldsWithOffsetBoundsCopyByLocalCoordinates)
{
    GWorldPtr source = nullptr;
    const Rect bounds{20, 10, 24, 14};   // top 20, left 10, 4 x 4
    ASSERT_EQ(NewGWorld(&source, 32, &bounds, nullptr, nullptr, 0), noErr);
    QDWorld w(4, 4);
    SetGWorld(source, nullptr);
    // The pen belongs to the port, and this world was made without QDWorld, so its pen is set up
    // here.
    PenNormal();
    QDDot(11, 21);
    RGBColor c;
    GetCPixel(11, 21, &c);
    EXPECT_EQ(c, kBlackC);
    PixMapHandle pm = GetGWorldPixMap(source);
    Rect pb;
    EXPECT_EQ(*GetPixBounds(pm, &pb), bounds);
    SetGWorld(w.Get(), nullptr);
    // The source rectangle uses the source's own coordinates. Its corner (11, 21) is the dot,
    // which therefore lands at (0, 0).
    const Rect src{21, 11, 23, 13}, dst{0, 0, 2, 2};
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(w.Get()), &src, &dst, srcCopy, nullptr);
    EXPECT_EQ(w.Art(), Rows({"#...",
                             "....",
                             "....",
                             "...."}));
    DisposeGWorld(source);
}

TEST(QuickDrawOffscreen, CopyBitsScalesAndHonoursTheMask)
{
    GWorldPtr source = nullptr;
    const Rect sr{0, 0, 2, 2};
    ASSERT_EQ(NewGWorld(&source, 32, &sr, nullptr, nullptr, 0), noErr);
    QDWorld w(6, 6);
    SetGWorld(source, nullptr);
    // Only two of the four pixels are set. The other two keep what NewGWorld put there, and the
    // expected picture counts on that being white.
    SetCPixel(0, 0, &kBlackC);
    SetCPixel(1, 1, &kBlackC);
    SetGWorld(w.Get(), nullptr);
    const Rect dr{1, 1, 5, 5};
    RgnHandle mask = NewRgn();
    // The mask is in destination coordinates. Each source pixel becomes 2 by 2, so the second dot
    // would fill columns 3 and 4, but the mask ends before column 4 and leaves just column 3.
    SetRegion(mask, QDRegion(Rect{0, 0, 6, 4}));   // the left three columns of the target
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(w.Get()), &sr, &dr, srcCopy, mask);
    EXPECT_EQ(w.Art(), Rows({"......",
                             ".##...",
                             ".##...",
                             "...#..",
                             "...#..",
                             "......"}));
    DisposeRgn(mask);
    DisposeGWorld(source);
}

namespace {

// A pane's drawing image: nothing painted yet, so the window shows through.
class QDUnpaintedPaneTarget : public QyPortTarget {
public:
    explicit QDUnpaintedPaneTarget(int w) : fImage(w, 1, QImage::Format_ARGB32_Premultiplied)
    {
        // QImage does not clear the memory it allocates. Filling with transparent makes each pixel
        // 0, which the tests treat as unpainted.
        fImage.fill(Qt::transparent);
    }
    QImage& Image() override { return fImage; }

private:
    QImage fImage;
};

}  // namespace

// Turned text reaches a pane as bits copied with srcOr: what the source
// leaves must stay unpainted there, not turn into a black box, and ink
// lands as on a white page.
TEST(QuickDrawOffscreen, CopyBitsOntoAnUnpaintedPaneOnlyPaintsWhatTheSourceInks)
{
    constexpr uint32_t kUnpainted = 0, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u,
                       kCyan = 0xFF00FFFFu;
    const RGBColor src[4] = {kBlackC, kWhiteC, kRedC, kWhiteC};
    struct Case {
        SInt16 mode;
        uint32_t expected[4];
    };
    // Unpainted pixels count as white in the arithmetic, and what a mode leaves alone stays 0.
    // notSrcOr inverts the source first, so its white pixels ink black and its black one leaves
    // the pane bare. adMin writes each pixel, so even white over unpainted comes out as opaque
    // white.
    const Case cases[] = {
        {srcCopy, {kBlack, kWhite, kRed, kWhite}},
        {srcOr, {kBlack, kUnpainted, kRed, kUnpainted}},
        {srcXor, {kBlack, kUnpainted, kRed, kUnpainted}},
        {srcBic, {kWhite, kUnpainted, kWhite, kUnpainted}},
        {notSrcOr, {kUnpainted, kBlack, kCyan, kBlack}},
        {adMin, {kBlack, kWhite, kRed, kWhite}},
    };
    const Rect r{0, 0, 1, 4};
    GWorldPtr source = nullptr;
    ASSERT_EQ(NewGWorld(&source, 32, &r, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(source, nullptr);
    for (int i = 0; i < 4; ++i) SetCPixel(static_cast<SInt16>(i), 0, &src[i]);
    for (const Case& c : cases) {
        QDUnpaintedPaneTarget pane(4);
        GrafPtr port = QyNewPort(&pane, r, false);
        SetPort(port);
        CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(port), &r, &r, c.mode, nullptr);
        // Format_ARGB32_Premultiplied stores a pixel as one 32-bit value, 0xAARRGGBB, so a row can
        // be compared directly with the constants.
        const auto* row = reinterpret_cast<const uint32_t*>(pane.Image().constScanLine(0));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[i], c.expected[i]) << "mode " << c.mode << " pixel " << i;
        // The pane's port is current, so the saved one returns before it is disposed. The pane
        // itself is declared earlier and outlives its port.
        SetGWorld(savedPort, savedDevice);
        QyDisposePort(port);
    }
    DisposeGWorld(source);
}

// Tinted gates paint their band with adMin (light backgrounds) or addMax
// (dark ones) over the whole plot. On a pane's unpainted pixels the band must
// come out as on white: the tint, not black hiding the series.
TEST(QuickDrawModes, ArithmeticModesOnAnUnpaintedPaneActAsOnWhite)
{
    constexpr uint32_t kUnpainted = 0, kWhite = 0xFFFFFFFFu, kSeries = 0xFF202020u;
    const RGBColor lightRed{0xFFFF, 0xC0C0, 0xC0C0}, darkRed{0x4040, 0, 0};
    struct Case {
        SInt16 mode;
        RGBColor tint;
        uint32_t expected[3];  // over unpainted, white and series pixels
    };
    // adMin and addMax choose per component: over the series, 0x40 beats 0x20 in red for addMax.
    // blend mixes by weight, so the light red over white gives about (0xC0 + 0xFF) / 2 = 0xDF in
    // green and blue.
    const Case cases[] = {
        {adMin, lightRed, {0xFFFFC0C0u, 0xFFFFC0C0u, kSeries}},
        {addMax, darkRed, {kWhite, kWhite, 0xFF402020u}},
        {blend, lightRed, {0xFFFFDFDFu, 0xFFFFDFDFu, 0xFF907070u}},
    };
    const Rect r{0, 0, 1, 3};
    for (const Case& c : cases) {
        QDUnpaintedPaneTarget pane(3);
        // The same pointer sets up the row here and reads the results after drawing, so the image
        // must keep its buffer in between.
        auto* row = reinterpret_cast<uint32_t*>(pane.Image().scanLine(0));
        row[0] = kUnpainted;
        row[1] = kWhite;
        row[2] = kSeries;
        GrafPtr saved = nullptr;
        GetPort(&saved);
        GrafPtr port = QyNewPort(&pane, r, false);
        SetPort(port);
        const RGBColor half{0x8080, 0x8080, 0x8080};
        // Sets the weight for blend: 0x8080 of 0xFFFF, slightly over one half. Over the series'
        // 0x20 that turns 0xFF red into 0x90 rather than 0x8F.
        OpColor(&half);
        RGBForeColor(&c.tint);
        PenMode(c.mode);
        PaintRect(&r);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i], c.expected[i]) << "mode " << c.mode << " pixel " << i;
        SetPort(saved);
        QyDisposePort(port);
    }
}

// --- text -------------------------------------------------------------------------------------

namespace {

// Text settings belong to the current port, so this is called again after each new world is made
// and before anything is measured or drawn there.
void Helvetica12()
{
    TextFont(kFontIDHelvetica);
    TextSize(12);
    TextFace(normal);
    TextMode(srcOr);
}

SInt16 Width(const char* s) { return TextWidth(s, 0, static_cast<SInt16>(std::strlen(s))); }

// A Pascal string keeps its length in byte 0 and has no terminator, so the length has to be passed
// on explicitly.
std::string P2S(const Str255 s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace

TEST(QuickDrawText, FontNumbersMapToInstalledFamilies)
{
    Str255 name;
    GetFontName(kFontIDHelvetica, name);
    EXPECT_EQ(P2S(name), "Helvetica");
    EXPECT_STREQ(QyFontFamilyOf(kFontIDHelvetica), "Liberation Sans");
    EXPECT_STREQ(QyFontFamilyOf(kFontIDTimes), "Liberation Serif");
    EXPECT_STREQ(QyFontFamilyOf(kFontIDMonaco), "DejaVu Sans Mono");
    struct Case {
        const char* name;
        SInt16 number;
    };
    for (const Case& c : {Case{"Helvetica", kFontIDHelvetica}, Case{"helvetica", kFontIDHelvetica},
                          Case{"Times", kFontIDTimes}, Case{"Courier", kFontIDCourier}, Case{"Geneva", kFontIDGeneva},
                          Case{"No Such Font", 0}, Case{"", 0}}) {
        Str255 p;
        StdToPString(c.name, p);
        // Starts at -1 so that a result of 0 for an unknown or empty name shows that GetFNum wrote
        // it.
        SInt16 num = -1;
        GetFNum(p, &num);
        EXPECT_EQ(num, c.number) << c.name;
    }
    // An installed family outside the classic names gets a number of its own.
    Str255 p;
    StdToPString("DejaVu Serif", p);
    SInt16 num = 0;
    GetFNum(p, &num);
    EXPECT_GE(num, 1024);
    EXPECT_STREQ(QyFontFamilyOf(num), "DejaVu Serif");
}

TEST(QuickDrawText, MetricsAreStable)
{
    QDWorld w(4, 4);
    Helvetica12();
    FontInfo info;
    GetFontInfo(&info);
    EXPECT_EQ(info.ascent, 11);
    EXPECT_EQ(info.descent, 3);
    EXPECT_EQ(Width("Hello, world"), 65);
    EXPECT_EQ(Width("iiii"), 12);
    EXPECT_EQ(Width("WWWW"), 44);
    EXPECT_EQ(CharWidth('W'), 11);
    EXPECT_EQ(CharWidth(0xC9), 12);
    Str255 s;
    StdToPString("Hello, world", s);
    EXPECT_EQ(StringWidth(s), 65);
    // The arguments after the text are an offset and a count: skip two bytes, measure five, which
    // is "Hello".
    EXPECT_EQ(TextWidth("xxHelloxx", 2, 5), Width("Hello"));
    // Widths add up: measuring and drawing agree character by character.
    EXPECT_EQ(Width("Hello, world"), Width("Hello,") + Width(" world"));
    // Bold is the bold family with its own widths (equal to the plain ones
    // for many letters, not for r).
    const SInt16 plainR = Width("rrrr");
    TextFace(bold);
    EXPECT_GT(Width("rrrr"), plainR);
    TextFace(condense);
    // TextFace replaces the style instead of adding to it, so bold is gone here. Condensing takes
    // one pixel from each of the twelve characters: 65 - 12 = 53.
    EXPECT_EQ(Width("Hello, world"), 65 - 12);
    TextFace(normal);
    TextFont(kFontIDCourier);
    EXPECT_EQ(Width("iiii"), Width("WWWW")) << "monospaced";
}

TEST(QuickDrawText, TruncStringEndAndMiddle)
{
    QDWorld w(4, 4);
    Helvetica12();
    struct Case {
        const char* text;
        SInt16 width;
        TruncCode where;
        SInt16 result;
        const char* expected;
    };
    // The full text is 65 wide, so 65 fits and 64 does not. The ellipsis alone takes 12: at width
    // 12 nothing else fits, and at 5 the result is empty but still counts as truncated. A hex
    // escape swallows any hex digits after it, so an expected text that goes on with a letter from
    // a to f after \xC9 needs a split literal.
    const Case cases[] = {
        {"Hello, world", 65, truncEnd, smNotTruncated, "Hello, world"},
        {"Hello, world", 64, truncEnd, smTruncated, "Hello, wo\xC9"},
        {"Hello, world", 40, truncEnd, smTruncated, "Hell\xC9"},
        {"Hello, world", 40, truncMiddle, smTruncated, "He\xC9ld"},
        {"Hello, world", 64, truncMiddle, smTruncated, "Hello\xC9orld"},
        {"Hello, world", 12, truncEnd, smTruncated, "\xC9"},
        {"Hello, world", 5, truncEnd, smTruncated, ""},
        {"", 5, truncEnd, smNotTruncated, ""},
    };
    for (const Case& c : cases) {
        Str255 s;
        StdToPString(c.text, s);
        EXPECT_EQ(TruncString(c.width, s, c.where), c.result) << c.text << " " << c.width;
        EXPECT_EQ(P2S(s), c.expected) << c.text << " " << c.width << " " << c.where;
        EXPECT_LE(StringWidth(s), c.width);
    }
    char buf[] = "Hello, world";
    // The length goes in and comes back changed, and the text is edited in place, so the buffer
    // has to be a writable array. The result has five bytes.
    SInt16 len = 12;
    EXPECT_EQ(TruncText(40, buf, &len, truncEnd), smTruncated);
    EXPECT_EQ(std::string(buf, len), "Hell\xC9");
}

TEST(QuickDrawText, StyledLineBreakBreaksAtWords)
{
    QDWorld w(4, 4);
    Helvetica12();
    char text[] = "Hello, world again";
    const SInt32 n = 18;
    struct Case {
        SInt16 width;
        // Passed in through the offset argument: a non-zero value marks the first run on a line,
        // where a word that is too wide may be split.
        SInt32 firstOnLine;
        StyledLineBreakCode code;
        SInt32 offset;
    };
    const Case cases[] = {
        {200, 1, smBreakOverflow, 18},                              // all fits
        {static_cast<SInt16>(Width("Hello, wor")), 1, smBreakWord, 7},   // after "Hello, "
        {static_cast<SInt16>(Width("Hello, world ag")), 1, smBreakWord, 13},
        {static_cast<SInt16>(Width("Hel")), 1, smBreakChar, 3},     // first word too wide
        {2, 1, smBreakChar, 1},                                     // at least one character
    };
    for (const Case& c : cases) {
        // A Fixed has 16 fraction bits, so whole pixels are shifted up by 16. Both width and
        // offset are passed by address, so they are set afresh for each case.
        Fixed width = static_cast<Fixed>(c.width) << 16;
        SInt32 offset = c.firstOnLine;
        EXPECT_EQ(StyledLineBreak(text, n, 0, n, 0, &width, &offset), c.code) << c.width;
        EXPECT_EQ(offset, c.offset) << c.width;
    }
}

TEST(QuickDrawText, DrawStringDrawsAtThePenAndAdvances)
{
    QDWorld w(80, 20);
    Helvetica12();
    MoveTo(5, 14);
    Str255 s;
    StdToPString("Hello", s);
    DrawString(s);
    Point pen;
    GetPen(&pen);
    // The pen ends at the start plus the measured width, on the same baseline.
    EXPECT_EQ(pen.h, 5 + StringWidth(s));
    EXPECT_EQ(pen.v, 14);
    const auto marked = w.Marked();
    ASSERT_FALSE(marked.empty());
    int minH = 999, maxH = -1, minV = 999, maxV = -1;
    for (auto [h, v] : marked) {
        minH = std::min(minH, h), maxH = std::max(maxH, h);
        minV = std::min(minV, v), maxV = std::max(maxV, v);
        RGBColor c;
        GetCPixel(static_cast<SInt16>(h), static_cast<SInt16>(v), &c);
        EXPECT_EQ(c, kBlackC) << "no antialiasing";
    }
    EXPECT_GE(minH, 5);
    EXPECT_LT(maxH, 5 + StringWidth(s));
    // The baseline is row 14 and the ascent 11, so ink may start no higher than row 3.
    EXPECT_GE(minV, 14 - 11);
    EXPECT_LT(maxV, 14) << "Hello has no descender";

    // Mac Roman at the boundary: the ellipsis byte draws a glyph.
    QDWorld e(20, 20);
    Helvetica12();
    MoveTo(2, 14);
    DrawChar(0xC9);
    EXPECT_FALSE(e.Marked().empty());
}

TEST(QuickDrawText, RotatedTextTurnsAboutThePen)
{
    QDWorld flat(60, 20);
    Helvetica12();
    MoveTo(0, 14);
    DrawText("Hello", 0, 5);
    // Collected now, while this world is still current; the worlds in the loop below take over the
    // port.
    const auto flatPixels = flat.Marked();
    const SInt16 width = Width("Hello");

    for (SInt16 angle : {90, -90}) {
        QDWorld w(40, 60);
        Helvetica12();
        MoveTo(14, angle > 0 ? 50 : 5);
        QyDrawRotatedText("Hello", 5, angle);
        const auto pixels = w.Marked();
        // A quarter turn moves whole pixels onto whole pixels, so the count of inked ones cannot
        // change.
        EXPECT_EQ(pixels.size(), flatPixels.size()) << angle;
        for (auto [h, v] : pixels) {
            if (angle > 0) {   // reads upwards: the tops of the letters point left
                EXPECT_LT(h, 14);
                EXPECT_LT(v, 50);
                EXPECT_GE(v, 50 - width);
            } else {
                EXPECT_GE(h, 14);
                EXPECT_GE(v, 5);
                EXPECT_LT(v, 5 + width);
            }
        }
        Point pen;
        GetPen(&pen);
        EXPECT_EQ(pen.h, 14) << "the pen stays";
    }
}

TEST(QuickDrawText, TextModesTransferGlyphs)
{
    QDWorld w(40, 20);
    Helvetica12();
    const Rect all{0, 0, 20, 40};
    // Starts from a fully black world, 40 * 20 = 800 marked pixels, so clearing shows up as
    // missing marks.
    PaintRect(&all);
    TextMode(srcBic);
    MoveTo(2, 14);
    DrawText("Hi", 0, 2);
    const size_t white = 40 * 20 - w.Marked().size();
    EXPECT_GT(white, 0u) << "bic clears the glyph pixels";
    TextMode(srcXor);
    // DrawText has moved the pen on, so it returns to the same start; the glyphs must overlap
    // exactly for the exclusive or to fill them in again.
    MoveTo(2, 14);
    DrawText("Hi", 0, 2);
    EXPECT_EQ(w.Marked().size(), 40u * 20u) << "xor over the cleared glyphs sets them again";
    TextMode(srcCopy);
    MoveTo(2, 14);
    DrawText("Hi", 0, 2);
    const auto marked = w.Marked();
    EXPECT_LT(marked.size(), 40u * 20u) << "copy paints the text's background";
}

TEST(QuickDrawText, ThemeTextBoxWrapsInsideTheBox)
{
    QDWorld w(60, 60);
    Helvetica12();
    const Rect box{5, 5, 55, 55};
    CFStringRef text = CFStringCreateWithCString(nullptr, "one two three four", kCFStringEncodingMacRoman);
    ASSERT_EQ(DrawThemeTextBox(text, kThemeCurrentPortFont, kThemeStateActive, true, &box, teFlushLeft, nullptr),
              noErr);
    int lines = 0, lastRow = -10;
    for (auto [h, v] : w.Marked()) {
        EXPECT_TRUE(h >= 5 && h < 55 && v >= 5 && v < 55) << h << "," << v;
        // Marked() lists rows from top to bottom, so a jump of more than three rows since the last
        // ink starts a new text line. After ink in row 14, row 17 still belongs to the same line
        // and row 18 does not. Starting at -10 makes the first ink count.
        if (v > lastRow + 3) ++lines;
        lastRow = v;
    }
    EXPECT_GE(lines, 2) << "wrapped to more than one line";
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 0) << "the port's state is kept";

    QDWorld r(30, 80);
    Helvetica12();
    const Rect tall{0, 0, 80, 30};
    // The rotation is a Fixed number of degrees, so -90 is multiplied by 65536.
    TXNTextBoxOptionsData options{kTXNRotateTextMask, 0, 0, -90 * 65536, nullptr};
    ASSERT_EQ(TXNDrawCFStringTextBox(text, &tall, nullptr, &options), noErr);
    const auto pixels = r.Marked();
    ASSERT_FALSE(pixels.empty());
    int minV = 999, maxV = -1;
    for (auto [h, v] : pixels) {
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
    // The box is 30 wide and 80 tall, so the inked rows must span more than the box's width.
    EXPECT_GT(maxV - minV, 30) << "the text runs down the box";
    // The string came from a Create function, so the test owns it and releases it once both boxes
    // are drawn.
    CFRelease(text);
}
