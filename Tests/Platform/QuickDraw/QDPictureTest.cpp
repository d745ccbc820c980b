/*
 * Checks picture recording and playback by pixels, by bytes and by hand-made input. Scenes are
 * drawn directly, then recorded and played in small offscreen worlds, and the results are compared
 * pixel by pixel; other tests compare a recording with bytes spelled out by hand, or play
 * hand-built pictures, sound and broken, and look at QDError and the ink. Drawing calls name no
 * port: a PictWorld makes itself current when built and gives the former port back when destroyed,
 * so the world built last receives the drawing. The qdpict tests call the region and PackBits
 * coding without a picture around it.
 */
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPictFormat.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const RGBColor kPictBlack{0, 0, 0};
const RGBColor kPictWhite{0xFFFF, 0xFFFF, 0xFFFF};

// A white 32-bit world, current while it lives.
class PictWorld {
public:
    PictWorld(SInt16 w, SInt16 h, SInt16 depth = 32)
    {
        // The port found here is saved before the new world becomes current, which lets worlds
        // nest.
        GetGWorld(&fSavedPort, &fSavedDevice);
        // Rect runs top, left, bottom, right, so the height comes before the width.
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&fWorld, depth, &r, nullptr, nullptr, 0), noErr);
        SetGWorld(fWorld, nullptr);
    }
    ~PictWorld()
    {
        // The old port comes back before the world is disposed, or the current port would be a
        // world that no longer exists. Worlds on the stack die in reverse order, so each hands
        // back what it found.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    // The destructor disposes the world, so a copy would dispose it a second time.
    PictWorld(const PictWorld&) = delete;
    PictWorld& operator=(const PictWorld&) = delete;

    GWorldPtr Get() const { return fWorld; }
    void MakeCurrent() const { SetGWorld(fWorld, nullptr); }
    Rect Bounds() const
    {
        Rect b;
        GetPortBounds(fWorld, &b);
        return b;
    }
    // Takes h before v, the other way round from Rect. GetCPixel reads the current port, so the
    // world is made current for the read and the former port put back; a check in mid-test does
    // not redirect later drawing.
    RGBColor At(SInt16 h, SInt16 v) const
    {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(fWorld);
        RGBColor c;
        GetCPixel(h, v, &c);
        SetPort(saved);
        return c;
    }
    // Lists the pixels row by row as 0xRRGGBB, from the upper byte of each 16-bit channel. Colours
    // that differ in the lower bytes alone therefore compare as equal.
    std::vector<UInt32> Pixels() const
    {
        const Rect b = Bounds();
        std::vector<UInt32> out;
        for (SInt16 v = b.top; v < b.bottom; ++v)
            for (SInt16 h = b.left; h < b.right; ++h) {
                const RGBColor c = At(h, v);
                out.push_back((UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | (c.blue >> 8));
            }
        return out;
    }
    size_t CountNonWhite() const
    {
        size_t n = 0;
        // A world starts white, so this counts the ink; a pixel painted white counts as untouched.
        for (UInt32 px : Pixels()) n += px != 0xFFFFFF;
        return n;
    }

private:
    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

size_t Differences(const PictWorld& a, const PictWorld& b)
{
    const auto pa = a.Pixels(), pb = b.Pixels();
    // Worlds of different size have no pixel-to-pixel match; the sum is not zero, so they never
    // pass as equal.
    if (pa.size() != pb.size()) return pa.size() + pb.size();
    size_t n = 0;
    for (size_t i = 0; i < pa.size(); ++i) n += pa[i] != pb[i];
    return n;
}

// Records what draw does in the current port between opening and closing a picture. The drawing
// also lands in that port, which lets a test compare it with drawing done without a recording. The
// caller owns the picture and ends it with KillPicture.
PicHandle Record(const Rect& frame, const std::function<void()>& draw)
{
    // The resolutions are 16.16 fixed point, 72 dots per inch both ways; the -2 shows up in the
    // recorded header as 0xFFFE.
    OpenCPicParams params{frame, 72 << 16, 72 << 16, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    EXPECT_NE(pic, nullptr);
    draw();
    ClosePicture();
    return pic;
}

std::vector<UInt8> BytesOf(PicHandle pic)
{
    // The length comes from the handle and not from the picture's own size word, so that word is
    // among the compared bytes too.
    const Size n = GetHandleSize(reinterpret_cast<Handle>(pic));
    const UInt8* p = reinterpret_cast<const UInt8*>(*pic);
    return std::vector<UInt8>(p, p + n);
}

PicHandle HandleOf(const std::vector<UInt8>& bytes)
{
    Handle h = nullptr;
    // The handle gets its own copy of the bytes and goes back through KillPicture.
    EXPECT_EQ(PtrToHand(bytes.data(), &h, static_cast<Size>(bytes.size())), noErr);
    return reinterpret_cast<PicHandle>(h);
}

// Big-endian picture bytes for hand-made pictures.
struct Bytes {
    std::vector<UInt8> b;
    // The builders return the object itself, so a picture reads as one chain of calls.
    Bytes& B(UInt8 x) { b.push_back(x); return *this; }
    // High byte first, whatever the machine: W(0x02FF) appends 02, FF. L and R are built on it,
    // and a negative coordinate goes out in two's complement, -2 as FF, FE.
    Bytes& W(UInt16 x) { return B(UInt8(x >> 8)).B(UInt8(x)); }
    Bytes& L(UInt32 x) { return W(UInt16(x >> 16)).W(UInt16(x)); }
    Bytes& R(SInt16 t, SInt16 l, SInt16 bo, SInt16 r) { return W(t).W(l).W(bo).W(r); }
    // Version 2 opcodes start at even offsets. The count looked at is that of this object, so a
    // fragment padded by itself fits when it is added at an even offset.
    Bytes& Pad() { if (b.size() & 1) b.push_back(0); return *this; }
    Bytes& Add(const Bytes& o) { b.insert(b.end(), o.b.begin(), o.b.end()); return *this; }
};

// The bytes with their first word set to their count, as a recorded
// picture's size word.
std::vector<UInt8> Sized(Bytes p)
{
    // Needs at least the two bytes it overwrites. A picture of 134 bytes begins with 00, 86 in
    // hexadecimal; a longer count than 65535 would keep its low 16 bits.
    p.b[0] = UInt8(p.b.size() >> 8);
    p.b[1] = UInt8(p.b.size());
    return p.b;
}

// The head of a version 2 picture of frame (0, 0, 16, 16) with the
// extended header.
Bytes V2Head(SInt16 size = 16)
{
    // The head takes 10 + 4 + 26 = 40 bytes, an even count, so the first opcode after it is
    // aligned. The size word stays 0 unless the finished picture goes through Sized.
    Bytes p;
    p.W(0).R(0, 0, size, size).W(0x0011).W(0x02FF);
    p.W(0x0C00).W(0xFFFE).W(0).L(0x00480000).L(0x00480000).R(0, 0, size, size).L(0);
    return p;
}

void DrawCString(const char* s)
{
    DrawText(s, 0, static_cast<SInt16>(std::strlen(s)));
}

void PictDot(SInt16 h, SInt16 v)
{
    // A line of no length still inks the pen's own square, one pixel for the normal pen.
    MoveTo(h, v);
    LineTo(h, v);
}

// --- scenes drawn directly, and recorded then played -----------------------------------

void ShapesScene()
{
    // The rectangles overlap, and the inversions and the xor paint build on what lies under them,
    // so a step lost or played out of order changes the final pixels.
    const Rect a{2, 2, 20, 30}, b{5, 35, 25, 60}, c{22, 4, 40, 28}, d{26, 32, 44, 62}, e{45, 5, 60, 50};
    FrameRect(&a);
    PenSize(3, 2);
    FrameOval(&b);
    FrameRoundRect(&c, 12, 8);
    PenNormal();
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    RGBForeColor(&red);
    PaintRoundRect(&c, 10, 8);
    Pattern gray, ltGray;
    GetQDGlobalsGray(&gray);
    GetQDGlobalsLightGray(&ltGray);
    FillOval(&d, &gray);
    RGBForeColor(&blue);
    PaintArc(&d, 45, 120);
    // Angles run clockwise from the top; a negative extent goes back, here from 200 to 110.
    FrameArc(&a, 200, -90);
    FillRect(&e, &ltGray);
    FillRoundRect(&a, 6, 6, &gray);
    FillArc(&b, 10, 200, &ltGray);
    RGBBackColor(&red);
    EraseOval(&e);
    EraseRoundRect(&b, 4, 4);
    EraseArc(&c, 90, 90);
    InvertRect(&b);
    InvertOval(&a);
    InvertRoundRect(&d, 8, 8);
    InvertArc(&e, 0, 270);
    ForeColor(greenColor);
    BackColor(whiteColor);
    PenMode(patXor);
    PaintRect(&d);
    PenMode(notPatCopy);
    PenPat(&gray);
    PaintOval(&e);
}

void LinesScene()
{
    // The factors scatter the dots over the world: (0, 0), (7, 13), (14, 26), and at i = 13 the
    // wrap gives (1, 49).
    for (SInt16 i = 0; i < 40; ++i) PictDot(static_cast<SInt16>((i * 7) % 90), static_cast<SInt16>((i * 13) % 60));
    MoveTo(1, 1);
    LineTo(90, 50);
    // Starting at (90, 50) it ends at (-110, 53). A step of -200 does not fit a signed byte, so
    // the short line opcode cannot hold it.
    Line(-200, 3);     // long relative line, past the world
    Pattern dkGray;
    GetQDGlobalsDarkGray(&dkGray);
    PenPat(&dkGray);
    PenSize(4, 3);
    MoveTo(10, 55);
    LineTo(80, 10);
    PenNormal();
    PenMode(patXor);
    MoveTo(0, 30);
    LineTo(95, 30);
    MoveTo(50, 0);
    LineTo(50, 63);
    const RGBColor op{0x8000, 0x8000, 0x8000}, tint{0x2000, 0x9000, 0xF000};
    // For the blend mode this colour is the weight of the pen against what is there, about one
    // half in each channel.
    OpColor(&op);
    RGBForeColor(&tint);
    PenMode(blend);
    PenSize(5, 5);
    MoveTo(20, 20);
    LineTo(70, 40);
}

void PolygonScene()
{
    PolyHandle poly = OpenPoly();
    MoveTo(10, 5);
    LineTo(60, 12);
    LineTo(35, 50);
    LineTo(5, 40);
    LineTo(10, 5);
    ClosePoly();
    FramePoly(poly);
    // Offsets change the polygon in place and add up: it is painted at (30, 5) from its first
    // place, filled and inverted at (10, 15), erased and framed at (15, 3).
    OffsetPoly(poly, 30, 5);
    PaintPoly(poly);
    Pattern gray;
    GetQDGlobalsGray(&gray);
    OffsetPoly(poly, -20, 10);
    FillPoly(poly, &gray);
    InvertPoly(poly);
    OffsetPoly(poly, 5, -12);
    ErasePoly(poly);
    PenSize(2, 2);
    FramePoly(poly);
    KillPoly(poly);
}

void RegionScene()
{
    RgnHandle rgn = NewRgn();
    // Until CloseRgn the framed shapes go into the region's outline and leave no ink in the port.
    OpenRgn();
    const Rect o{4, 4, 40, 50}, r{20, 30, 58, 90};
    FrameOval(&o);
    FrameRect(&r);
    CloseRgn(rgn);
    PaintRgn(rgn);
    PenSize(2, 3);
    // These moves add up as well: framed and filled at (3, 2), inverted at (-3, 3), erased at (7,
    // 3).
    OffsetRgn(rgn, 3, 2);
    FrameRgn(rgn);
    Pattern ltGray;
    GetQDGlobalsLightGray(&ltGray);
    FillRgn(rgn, &ltGray);
    OffsetRgn(rgn, -6, 1);
    InvertRgn(rgn);
    OffsetRgn(rgn, 10, 0);
    EraseRgn(rgn);
    DisposeRgn(rgn);
}

void TextScene()
{
    TextFont(kFontIDTimes);
    TextSize(14);
    TextFace(bold | italic);
    MoveTo(3, 16);
    DrawCString("Hello, World");
    TextFont(kFontIDCourier);
    TextSize(9);
    TextFace(underline);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    MoveTo(4, 28);
    DrawCString("courier 9");
    TextFace(normal);
    TextFont(kFontIDHelvetica);
    TextMode(srcCopy);
    const RGBColor yellow{0xFFFF, 0xFFFF, 0};
    RGBBackColor(&yellow);
    MoveTo(40, 40);
    DrawCString("copy");
    TextMode(srcXor);
    MoveTo(42, 42);
    DrawCString("xor");
    TextMode(srcOr);
    MoveTo(90, 62);
    QyDrawRotatedText("up", 2, 90);
    MoveTo(92, 2);
    QyDrawRotatedText("down", 4, -90);
    // More than one text opcode holds: the second part goes on where the
    // first ended, which is inside the world.
    std::string longText(300, 'i');
    for (size_t i = 0; i < longText.size(); i += 7) longText[i] = 'W';
    TextMode(srcOr);
    TextSize(10);
    // The width depends on the font, size and face, so it is measured after these are set.
    const SInt16 firstPart = TextWidth(longText.data(), 0, 255);
    // Starting at 12 less the width of the first 255 characters, that part ends at h = 12. The
    // other 45 of the 300 start there, so a wrong join between the two text opcodes shows in the
    // world.
    MoveTo(static_cast<SInt16>(12 - firstPart), 58);
    DrawText(longText.data(), 0, static_cast<SInt16>(longText.size()));
}

void ClipAndOriginScene()
{
    const Rect clip{5, 5, 30, 40}, big{0, 0, 64, 96};
    ClipRect(&clip);
    PaintOval(&big);
    SetOrigin(10, 5);
    const Rect r{0, 0, 20, 20};
    FrameRect(&r);   // at (10, 5) in the first coordinates, through the clip
    RgnHandle rgn = NewRgn();
    const Rect o{20, 30, 60, 80};
    OpenRgn();
    FrameOval(&o);
    CloseRgn(rgn);
    SetClip(rgn);
    const Rect all{-10, -10, 80, 100};
    Pattern gray;
    GetQDGlobalsGray(&gray);
    FillRect(&all, &gray);
    SetOrigin(0, 0);
    // The widest rectangle the coordinates allow takes the clipping away, so the last line crosses
    // the whole world.
    const Rect wide{-32768, -32768, 32767, 32767};
    ClipRect(&wide);
    MoveTo(0, 63);
    LineTo(95, 0);
    DisposeRgn(rgn);
}

void PixMapScene()
{
    GrafPtr target;
    // The sources below are filled with their own worlds current, so the port being drawn to, or
    // recorded, is remembered here.
    GetPort(&target);
    GWorldPtr direct = nullptr, indexed = nullptr, thin = nullptr, wide = nullptr;
    // The sizes reach different ways of storing a copy. One 32-bit pixel makes a row of 4 bytes,
    // too short to pack; 4100 pixels make 16400 bytes, more than the 16383 a pixel map's row bytes
    // can state.
    const Rect db{0, 0, 16, 20}, ib{0, 0, 10, 10}, tb{0, 0, 12, 1}, wb{0, 0, 3, 4100};
    ASSERT_EQ(NewGWorld(&direct, 32, &db, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&indexed, 8, &ib, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&thin, 32, &tb, nullptr, nullptr, 0), noErr);
    ASSERT_EQ(NewGWorld(&wide, 32, &wb, nullptr, nullptr, 0), noErr);
    SetGWorld(direct, nullptr);
    for (SInt16 v = 0; v < 16; ++v)
        for (SInt16 h = 0; h < 20; ++h) {
            const RGBColor c{UInt16(h * 3000), UInt16(v * 4000), UInt16((h < 10) ? 0xFFFF : 0x1234)};
            SetCPixel(h, v, &c);
        }
    SetGWorld(indexed, nullptr);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    const Rect ir{2, 2, 8, 8};
    PaintOval(&ir);
    SetGWorld(thin, nullptr);
    for (SInt16 v = 0; v < 12; ++v) {
        const RGBColor c{UInt16(v * 5000), 0x8000, 0};
        SetCPixel(0, v, &c);
    }
    SetGWorld(wide, nullptr);
    // Just the last ten columns are coloured, since they are the ones the final copy brings into
    // view. The product wraps at 65536, which merely varies the green.
    for (SInt16 h = 4090; h < 4100; ++h)
        for (SInt16 v = 0; v < 3; ++v) {
            const RGBColor c{0, UInt16(h * 5000), 0xFFFF};
            SetCPixel(h, v, &c);
        }
    // The copies must find the target current again: a recording belongs to one port, and this is
    // the one it was opened on.
    SetGWorld(target, nullptr);

    const BitMap* to = GetPortBitMapForCopyBits(target);
    const Rect d1{2, 2, 18, 22}, d2{2, 30, 34, 70}, d3{40, 2, 50, 12}, d4{40, 20, 52, 21};
    CopyBits(GetPortBitMapForCopyBits(direct), to, &db, &d1, srcCopy, nullptr);
    CopyBits(GetPortBitMapForCopyBits(direct), to, &db, &d2, srcCopy, nullptr);   // scaled
    CopyBits(GetPortBitMapForCopyBits(indexed), to, &ib, &d3, srcCopy, nullptr);
    CopyBits(GetPortBitMapForCopyBits(thin), to, &tb, &d4, srcCopy, nullptr);     // rows too short to pack
    RgnHandle mask = NewRgn();
    const Rect mo{20, 60, 50, 95};
    OpenRgn();
    FrameOval(&mo);
    CloseRgn(mask);
    const Rect d5{20, 60, 50, 95};
    // The same source as before, but the oval region limits which of the destination's pixels
    // change.
    CopyBits(GetPortBitMapForCopyBits(direct), to, &db, &d5, srcCopy, mask);
    const Rect d6{52, 30, 62, 90};
    CopyBits(GetPortBitMapForCopyBits(indexed), to, &ib, &d6, srcOr, nullptr);
    // Wider than one stored pixel map: its right end lands in the world.
    const Rect d7{58, -4040, 61, 60};
    // Source and destination are both 4100 wide, so nothing is scaled: column 4090 lands at -4040
    // + 4090 = 50 and column 4099 at 59.
    CopyBits(GetPortBitMapForCopyBits(wide), to, &wb, &d7, srcCopy, nullptr);
    DisposeRgn(mask);
    DisposeGWorld(direct);
    DisposeGWorld(indexed);
    DisposeGWorld(thin);
    DisposeGWorld(wide);
}

struct Scene {
    const char* name;
    void (*draw)();
};

}  // namespace

// --- recorded then played gives the pixels of direct drawing ------------------------------

TEST(QDPicture, RecordedScenesPlayBackPixelForPixel)
{
    const Scene scenes[] = {{"shapes", ShapesScene},   {"lines", LinesScene}, {"polygons", PolygonScene},
                            {"regions", RegionScene},  {"text", TextScene},   {"clip and origin", ClipAndOriginScene},
                            {"pixel maps", PixMapScene}};
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        // Every world built here takes over as the current port, so the scene goes first into
        // direct, then through the recording into the second world, and the play into the third.
        // They live to the end of the round and hand the port back in reverse.
        PictWorld direct(96, 64);
        s.draw();
        // Two blank worlds would compare as equal, so the scene must first prove that it draws.
        EXPECT_GT(direct.CountNonWhite(), 50u);

        PictWorld recording(96, 64);
        const Rect frame = recording.Bounds();
        // Frame and destination are the same rectangle, so the play neither scales nor moves
        // anything.
        PicHandle pic = Record(frame, s.draw);
        EXPECT_EQ(Differences(direct, recording), 0u) << "recording changed what the port draws";

        PictWorld played(96, 64);
        DrawPicture(pic, &frame);
        EXPECT_EQ(QDError(), noErr);
        EXPECT_EQ(Differences(direct, played), 0u);

        // Played into an 8-bit world as well: no fault, something drawn.
        PictWorld indexed(96, 64, 8);
        DrawPicture(pic, &frame);
        EXPECT_EQ(QDError(), noErr);
        EXPECT_GT(indexed.CountNonWhite(), 0u);
        KillPicture(pic);
    }
}

TEST(QDPicture, PlaysScaledAndMovedToTheDestination)
{
    PictWorld recording(20, 20);
    PicHandle pic = Record(Rect{0, 0, 20, 20}, [] {
        const Rect a{2, 2, 10, 8}, b{12, 12, 18, 19}, c{0, 10, 8, 20};
        PaintRect(&a);
        PenSize(2, 1);
        FrameRect(&b);
        PaintOval(&c);
    });
    struct Case {
        Rect dst;
        SInt16 scale, dh, dv;
    };
    // Each destination is the 20 x 20 frame times the scale, moved by dh and dv: {4, 2, 44, 42} is
    // 40 x 40 at left 2 and top 4.
    for (const Case& c : {Case{{0, 0, 40, 40}, 2, 0, 0}, Case{{7, 5, 27, 25}, 1, 5, 7}, Case{{4, 2, 44, 42}, 2, 2, 4}}) {
        PictWorld expected(48, 48);
        // Gives the place where a rectangle of the picture must land. In the last case {2, 2, 10,
        // 8} becomes top 2 * 2 + 4 = 8, left 2 * 2 + 2 = 6, bottom 24, right 18.
        auto at = [&](SInt16 t, SInt16 l, SInt16 b, SInt16 r) {
            return Rect{SInt16(t * c.scale + c.dv), SInt16(l * c.scale + c.dh), SInt16(b * c.scale + c.dv),
                        SInt16(r * c.scale + c.dh)};
        };
        const Rect a = at(2, 2, 10, 8), b = at(12, 12, 18, 19), o = at(0, 10, 8, 20);
        PaintRect(&a);
        // The pen grows with the picture: 2 wide and 1 high becomes 4 by 2 at the double scale.
        PenSize(SInt16(2 * c.scale), c.scale);
        FrameRect(&b);
        PaintOval(&o);

        PictWorld played(48, 48);
        DrawPicture(pic, &c.dst);
        EXPECT_EQ(QDError(), noErr);
        EXPECT_EQ(Differences(expected, played), 0u) << c.dst.left << "," << c.dst.top;
    }
    KillPicture(pic);
}

TEST(QDPicture, PlayingKeepsThePortState)
{
    PictWorld recording(16, 16);
    // The picture changes the pen's size and place, the text size, the colour and the clip; the
    // checks after the play look for a trace of each in the target port.
    PicHandle pic = Record(Rect{0, 0, 16, 16}, [] {
        PenSize(3, 3);
        TextSize(30);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        const Rect clip{0, 0, 4, 4};
        ClipRect(&clip);
        MoveTo(1, 1);
        LineTo(9, 9);
    });
    PictWorld target(16, 16);
    PenSize(2, 1);
    MoveTo(5, 6);
    const RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    const Rect frame{0, 0, 16, 16};
    DrawPicture(pic, &frame);
    PenState ps;
    GetPenState(&ps);
    EXPECT_EQ(ps.pnSize.h, 2);
    EXPECT_EQ(ps.pnSize.v, 1);
    EXPECT_EQ(ps.pnLoc.h, 5);
    EXPECT_EQ(ps.pnLoc.v, 6);
    RGBColor fg;
    GetForeColor(&fg);
    EXPECT_TRUE(fg == blue);
    // Zero is the size a new port starts with; the picture's 30 must not stay.
    EXPECT_EQ(GetPortTextSize(target.Get()), 0);
    // The picture's clip ended with the play.
    const Rect r{10, 10, 12, 12};
    // This rectangle lies outside the picture's 4 x 4 clip, so its ink shows that the port's own
    // clip is back.
    PaintRect(&r);
    EXPECT_TRUE(target.At(10, 10) == blue);
    KillPicture(pic);
}

TEST(QDPicture, PictureDrawnInsideARecordingIsPartOfIt)
{
    PictWorld w(32, 32);
    PicHandle inner = Record(Rect{0, 0, 10, 10}, [] {
        const Rect r{1, 1, 9, 9};
        PaintOval(&r);
    });
    PicHandle outer = Record(Rect{0, 0, 32, 32}, [&] {
        const Rect at{10, 10, 30, 30}, r{0, 0, 4, 4};
        DrawPicture(inner, &at);
        PaintRect(&r);
    });
    KillPicture(inner);   // the outer one holds its own copy of the drawing
    PictWorld direct(32, 32);
    {
        // The inner frame of 10 goes into 20 pixels from 10 on, so the oval's edges 1 and 9 become
        // 2 * 1 + 10 = 12 and 2 * 9 + 10 = 28.
        const Rect o{12, 12, 28, 28}, r{0, 0, 4, 4};
        PaintOval(&o);
        PaintRect(&r);
    }
    PictWorld played(32, 32);
    const Rect frame{0, 0, 32, 32};
    DrawPicture(outer, &frame);
    EXPECT_EQ(Differences(direct, played), 0u);
    KillPicture(outer);
}

// --- the recording calls ---------------------------------------------------------------------

TEST(QDPicture, OneRecordingPerPortAndTheFrameInTheHead)
{
    PictWorld w(8, 8);
    OpenCPicParams params{Rect{-5, 10, 95, 210}, 72 << 16, 72 << 16, -2, 0, 0};
    EXPECT_FALSE(IsPortPictureBeingDefined(w.Get()));
    PicHandle pic = OpenCPicture(&params);
    ASSERT_NE(pic, nullptr);
    EXPECT_TRUE(IsPortPictureBeingDefined(w.Get()));
    // The port takes one recording at a time; the refused call leaves the first one open, as the
    // checks after it show.
    EXPECT_EQ(OpenCPicture(&params), nullptr);
    Rect bounds;
    QDGetPictureBounds(pic, &bounds);   // readable while recording
    EXPECT_TRUE(bounds == (Rect{-5, 10, 95, 210}));
    ClosePicture();
    EXPECT_FALSE(IsPortPictureBeingDefined(w.Get()));
    QDGetPictureBounds(pic, &bounds);
    EXPECT_TRUE(bounds == (Rect{-5, 10, 95, 210}));
    ClosePicture();   // nothing open: nothing happens
    KillPicture(pic);

    // A frame at 144 dpi is halved in the head; the header keeps it whole.
    OpenCPicParams hiRes{Rect{0, 0, 200, 100}, 144 << 16, 144 << 16, -2, 0, 0};
    pic = OpenCPicture(&hiRes);
    ClosePicture();
    QDGetPictureBounds(pic, &bounds);
    EXPECT_TRUE(bounds == (Rect{0, 0, 100, 50}));
    KillPicture(pic);

    // Without a picture the bounds come back as the empty rectangle, not as the values left from
    // the call before.
    QDGetPictureBounds(nullptr, &bounds);
    EXPECT_TRUE(bounds == (Rect{0, 0, 0, 0}));
}

TEST(QDPicture, CopiesTallerThanOnePixelMapAreTiled)
{
    // A source rectangle reaching far above its world: white rows, then the
    // world's two rows, into a destination as tall.
    GWorldPtr src = nullptr;
    const Rect sb{0, 0, 2, 2};
    ASSERT_EQ(NewGWorld(&src, 32, &sb, nullptr, nullptr, 0), noErr);
    SetGWorld(src, nullptr);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&sb);
    // Both rectangles are 20002 rows high and 2 wide, so nothing is scaled. Just the last two rows
    // hold red and fall inside the 8 x 8 world, so a tile put in the wrong place would show.
    const Rect from{-20000, 0, 2, 2}, to{-20000, 4, 2, 6};
    auto copy = [&] {
        // Asking for the port at each call lets the same function draw first into direct and then
        // into the world being recorded.
        GrafPtr port;
        GetPort(&port);
        CopyBits(GetPortBitMapForCopyBits(src), GetPortBitMapForCopyBits(port), &from, &to, srcCopy, nullptr);
    };
    {
        PictWorld direct(8, 8);
        copy();
        PictWorld recording(8, 8);
        PicHandle pic = Record(Rect{0, 0, 8, 8}, copy);
        PictWorld played(8, 8);
        const Rect frame{0, 0, 8, 8};
        DrawPicture(pic, &frame);
        EXPECT_EQ(QDError(), noErr);
        EXPECT_EQ(Differences(direct, played), 0u);
        EXPECT_TRUE(played.At(4, 0) == red);
        KillPicture(pic);
    }
    // Only after the worlds gave the port back to src.
    DisposeGWorld(src);
}

TEST(QDPicture, KillingARecordingPictureLeavesTheRecordingHarmless)
{
    PictWorld w(8, 8);
    OpenCPicParams params{Rect{0, 0, 8, 8}, 72 << 16, 72 << 16, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    const Rect r{0, 0, 2, 2};
    PaintRect(&r);
    KillPicture(pic);
    // Draws while the recording is still open and its picture gone; ClosePicture must still end
    // the recording on the port.
    PaintRect(&r);
    ClosePicture();
    EXPECT_FALSE(IsPortPictureBeingDefined(w.Get()));
}

TEST(QDPicture, NothingIsRecordedWhileAPolygonOrRegionIsDefined)
{
    PictWorld w(16, 16);
    PolyHandle poly = nullptr;
    RgnHandle rgn = NewRgn();
    // The polygon and the region are made inside the recording but used and freed outside it, so
    // both are captured by reference. CloseRgn fills a region that must already exist.
    PicHandle pic = Record(Rect{0, 0, 16, 16}, [&] {
        poly = OpenPoly();
        MoveTo(1, 1);
        LineTo(10, 1);
        LineTo(5, 8);
        ClosePoly();
        OpenRgn();
        const Rect r{2, 2, 6, 6};
        FrameRect(&r);
        CloseRgn(rgn);
    });
    const std::vector<UInt8> bytes = BytesOf(pic);
    // Head (10), version (4), header (26), end (2): nothing else.
    EXPECT_EQ(bytes.size(), 42u);
    KillPoly(poly);
    DisposeRgn(rgn);
    KillPicture(pic);
}

// --- the bytes other programs read -------------------------------------------------------------

TEST(QDPicture, BytesOfASmallPicture)
{
    PictWorld w(32, 32);
    Handle comment = nullptr;
    // Three bytes, an odd count, so the long comment needs a pad byte before the next opcode.
    const UInt8 payload[3] = {1, 2, 3};
    ASSERT_EQ(PtrToHand(payload, &comment, 3), noErr);
    PicHandle pic = Record(Rect{0, 0, 10, 20}, [&] {
        MoveTo(1, 2);
        LineTo(5, 2);         // short line, from a new place
        // From (5, 2) the step down is 198, beyond a signed byte, so the short form will not do.
        LineTo(5, 200);       // a line from where the last ended, too long for bytes
        const Rect r{2, 3, 6, 8};
        PaintRect(&r);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        TextSize(12);
        TextFace(bold);
        MoveTo(3, 9);
        DrawCString("Ab");
        const Rect clip{0, 0, 5, 5};
        ClipRect(&clip);
        PenSize(2, 3);
        PaintOval(&r);
        PicComment(140, 0, nullptr);
        PicComment(200, 3, comment);
    });
    // State is written when a drawing first needs it, not when it is set: the moves leave no
    // opcode, the face comes before the size although set after it, and the clip and pen size
    // stand just before the oval. Values still at their defaults are left out, such as the black
    // of the first rectangle. Points are stored v before h.
    const std::vector<UInt8> expected = Sized(Bytes()
        .W(0).R(0, 0, 10, 20)                                       // size, frame
        .W(0x0011).W(0x02FF)                                        // version 2
        .W(0x0C00).W(0xFFFE).W(0).L(0x00480000).L(0x00480000).R(0, 0, 10, 20).L(0)
        .W(0x0022).W(2).W(1).B(4).B(0)                              // ShortLine (1,2) +4,0
        .W(0x0021).W(200).W(5)                                      // LineFrom (5,200)
        .W(0x0031).R(2, 3, 6, 8)                                    // PaintRect
        .W(0x001A).W(0xFFFF).W(0).W(0)                              // RGBFgCol red
        .W(0x0004).B(1).B(0)                                        // TxFace bold, pad
        .W(0x000D).W(12)                                            // TxSize
        .W(0x0028).W(9).W(3).B(2).B('A').B('b').B(0)                // LongText at (3,9), pad
        .W(0x0001).W(10).R(0, 0, 5, 5)                              // Clip: rectangular region
        .W(0x0007).W(3).W(2)                                        // PnSize v=3 h=2
        .W(0x0051).R(2, 3, 6, 8)                                    // PaintOval
        .W(0x00A0).W(140)                                           // ShortComment
        .W(0x00A1).W(200).W(3).B(1).B(2).B(3).B(0)                  // LongComment, pad
        .W(0x00FF));
    // Checks the bytes written by hand above before they serve as the measure.
    EXPECT_EQ(expected.size(), 134u);
    EXPECT_EQ(BytesOf(pic), expected);
    DisposeHandle(comment);
    KillPicture(pic);
}

TEST(QDPicture, BytesOfOriginFontAndPixelMap)
{
    PictWorld w(32, 32);
    GWorldPtr src = nullptr;
    const Rect sb{0, 0, 1, 2};
    ASSERT_EQ(NewGWorld(&src, 32, &sb, nullptr, nullptr, 0), noErr);
    SetGWorld(src, nullptr);
    const RGBColor c1{0x1100, 0x2200, 0x3300}, c2{0x4400, 0x5500, 0x6600};
    SetCPixel(0, 0, &c1);
    SetCPixel(1, 0, &c2);
    // Filling the source left it current; the recording has to open on w.
    w.MakeCurrent();
    PicHandle pic = Record(Rect{0, 0, 10, 10}, [&] {
        SetOrigin(4, -2);
        const Rect r{0, 0, 1, 1};
        InvertRect(&r);
        SetOrigin(0, 0);
        TextFont(kFontIDTimes);
        MoveTo(0, 5);
        DrawCString("x");
        const Rect to{3, 3, 4, 5};
        CopyBits(GetPortBitMapForCopyBits(src), GetPortBitMapForCopyBits(w.Get()), &sb, &to, srcCopy, nullptr);
    });
    // Origins are recorded as steps: from (4, -2) back to (0, 0) is -4 and +2, so FFFC, 2. The
    // font name's length of 8 counts the font number's 2 bytes, the count byte and five letters.
    // In the pixel map 8008 is the pixel map flag with 8 row bytes, and the packed row drops the
    // unused fourth byte of each pixel.
    const std::vector<UInt8> expected = Sized(Bytes()
        .W(0).R(0, 0, 10, 10)
        .W(0x0011).W(0x02FF)
        .W(0x0C00).W(0xFFFE).W(0).L(0x00480000).L(0x00480000).R(0, 0, 10, 10).L(0)
        .W(0x000C).W(4).W(0xFFFE)                                   // Origin +4, -2
        .W(0x0033).R(0, 0, 1, 1)                                    // InvertRect
        .W(0x000C).W(0xFFFC).W(2)                                   // Origin back
        .W(0x002C).W(8).W(20).B(5).B('T').B('i').B('m').B('e').B('s')   // font name
        .W(0x0003).W(20)                                            // TxFont
        .W(0x0028).W(5).W(0).B(1).B('x')                            // LongText, even already
        .W(0x009A).L(0xFF)                                          // DirectBitsRect
        .W(0x8008).R(0, 0, 1, 2).W(0).W(4).L(0).L(0x00480000).L(0x00480000)
        .W(16).W(32).W(3).W(8).L(0).L(0).L(0)
        .R(0, 0, 1, 2).R(3, 3, 4, 5).W(srcCopy)
        // Two pixels are 8 row bytes, so the row is packed: planes 11 44 |
        // 22 55 | 33 66 as one literal of six, after its byte count 7.
        .B(7).B(5).B(0x11).B(0x44).B(0x22).B(0x55).B(0x33).B(0x66)
        .W(0x00FF));
    EXPECT_EQ(BytesOf(pic), expected);
    DisposeGWorld(src);
    KillPicture(pic);
}

TEST(QDPicture, TurnedTextIsBracketedByTheTextComments)
{
    PictWorld w(32, 32);
    // The drawing call turns counterclockwise and the comment clockwise, so the 90 given here is
    // stored as -90, FFA6.
    PicHandle pic = Record(Rect{0, 0, 32, 32}, [] {
        MoveTo(20, 30);
        QyDrawRotatedText("a", 1, 90);
    });
    const std::vector<UInt8> expected = Sized(Bytes()
        .W(0).R(0, 0, 32, 32)
        .W(0x0011).W(0x02FF)
        .W(0x0C00).W(0xFFFE).W(0).L(0x00480000).L(0x00480000).R(0, 0, 32, 32).L(0)
        .W(0x00A1).W(150).W(6).B(0).B(0).W(0xFFA6).B(0).B(0)      // text begin, -90: comments turn clockwise
        .W(0x00A1).W(154).W(8).L(0).L(0)                          // text centre at the origin
        .W(0x0028).W(30).W(20).B(1).B('a')                        // the text at the pen
        .W(0x00A0).W(151)                                         // text end
        .W(0x00FF));
    EXPECT_EQ(BytesOf(pic), expected);
    KillPicture(pic);
}

// Text between text-begin and text-end comments turns clockwise for positive
// angles: 90 reads downwards from the pen, the glyphs' tops to its right;
// -90 reads upwards, the tops to its left. A run of tall glyphs starts the
// text so that the ink shows where it begins.
TEST(QDPicture, CommentedTextTurnsClockwiseForPositiveAngles)
{
    for (SInt16 angle : {SInt16(90), SInt16(-90)}) {
        SCOPED_TRACE(angle);
        Bytes p = V2Head(80);
        p.W(0x000D).W(18);                                          // text size 18
        p.W(0x00A1).W(150).W(6).B(0).B(0).W(UInt16(angle)).B(0).B(0);
        p.W(0x00A1).W(154).W(8).L(0).L(0);
        p.W(0x0028).W(40).W(40).B(12);                              // long text at (40, 40)
        // Twelve characters, matching the count byte written before them; the text's length is
        // even, so with that count byte a pad is needed.
        for (const char* c = "llllll......"; *c; ++c) p.B(UInt8(*c));
        p.Pad().W(0x00A0).W(151).W(0x00FF);
        PicHandle pic = HandleOf(Sized(p));
        PictWorld w(80, 80);
        const Rect frame{0, 0, 80, 80};
        DrawPicture(pic, &frame);
        EXPECT_EQ(QDError(), noErr);
        // The limits start reversed, so without any ink right stays at -1 and the assertion below
        // stops the test.
        int left = 80, right = -1, top = 80, bottom = -1;
        int tallTop = 0, tallBottom = 0;   // ink away from the baseline, in each half
        for (SInt16 v = 0; v < 80; ++v)
            for (SInt16 h = 0; h < 80; ++h)
                if (!(w.At(h, v) == kPictWhite)) {
                    left = std::min<int>(left, h);
                    right = std::max<int>(right, h);
                    top = std::min<int>(top, v);
                    bottom = std::max<int>(bottom, v);
                    // The baseline is the column h = 40, so the distance from it is a glyph's
                    // height. The tall letters pass the 4 columns, and the half in which they are
                    // counted tells on which side of the pen the text begins.
                    if (std::abs(h - 40) > 4) (v < 40 ? tallTop : tallBottom)++;
                }
        ASSERT_GE(right, 0) << "the text is drawn";
        if (angle > 0) {
            EXPECT_GE(top, 38);
            EXPECT_GE(left, 36);
            EXPECT_GT(right, 48) << "tops to the right";
            EXPECT_EQ(tallTop, 0);
        } else {
            EXPECT_LE(bottom, 42);
            EXPECT_LE(right, 44);
            EXPECT_LT(left, 32) << "tops to the left";
            EXPECT_EQ(tallBottom, 0);
        }
        KillPicture(pic);
    }
}

// Pixel patterns play in their colours: an 8 x 8 two-bit map through its
// colour table, a dithered colour as that colour; a one-bit pattern after
// them draws in the port's colours again, and the play leaves none behind.
TEST(QDPicture, PixelPatternsPlayInTheirColours)
{
    Bytes p = V2Head(24);
    p.W(0x0013).W(1).L(0xAA55AA55).L(0xAA55AA55);                       // pen: a pixel pattern
    // Eight pixels of 2 bits are 16 bits, the 2 row bytes in 8002, whose top bit marks a pixel
    // map.
    p.W(0x8002).R(0, 0, 8, 8).W(0).W(0).L(0).L(0x00480000).L(0x00480000)
        .W(0).W(2).W(1).W(2).L(0).L(0).L(0);                             // 2 bits a pixel, rows of 2 bytes
    // The table's size word is the number of entries less one, so 1 announces two; each entry is
    // an index and three channels.
    p.L(0).W(0).W(1).W(0).W(0xFFFF).W(0).W(0).W(1).W(0).W(0).W(0xFFFF);  // 0 red, 1 blue
    // In pairs of bits 1111 reads 0, 1, 0, 1 and 4444 reads 1, 0, 1, 0. So a pixel is red where h
    // + v is even, as the loop below expects.
    for (int row = 0; row < 8; ++row) p.W(row % 2 == 0 ? 0x1111 : 0x4444);   // a checkerboard
    p.W(0x0031).R(0, 0, 8, 16);                                         // paint rect
    // This type carries a single colour after the one-bit pattern, in place of a pixel map and its
    // table.
    p.W(0x0014).W(2).L(0xFFFFFFFF).L(0xFFFFFFFF).W(0).W(0xFFFF).W(0);  // fill: dithered green
    p.W(0x0034).R(8, 0, 16, 16);                                        // fill rect
    p.W(0x0009).L(0xFFFFFFFF).L(0xFFFFFFFF);                            // pen: one-bit black
    p.W(0x0031).R(16, 0, 24, 16);
    p.W(0x00FF);
    PicHandle pic = HandleOf(Sized(p));
    PictWorld w(24, 24);
    const Rect frame{0, 0, 24, 24};
    DrawPicture(pic, &frame);
    EXPECT_EQ(QDError(), noErr);
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF}, green{0, 0xFFFF, 0};
    for (SInt16 v = 0; v < 8; ++v)
        for (SInt16 h = 0; h < 16; ++h) EXPECT_TRUE(w.At(h, v) == ((h + v) % 2 == 0 ? red : blue)) << h << "," << v;
    EXPECT_TRUE(w.At(3, 11) == green);
    EXPECT_TRUE(w.At(15, 15) == green);
    EXPECT_TRUE(w.At(5, 20) == kPictBlack);
    EXPECT_TRUE(w.At(20, 20) == kPictWhite);
    // Drawn after the play with the port's own pen: black here means that neither the blue nor the
    // pattern stayed.
    const Rect after{0, 16, 8, 24};
    PaintRect(&after);
    EXPECT_TRUE(w.At(20, 4) == kPictBlack) << "the port's own pen again after the play";
    KillPicture(pic);
}

// Comments other than the text ones reach a recording the picture is played
// into, data and all.
TEST(QDPicture, PlayedCommentsAreRecordedAgain)
{
    Bytes p = V2Head(16);
    p.W(0x00A0).W(140);                                                 // group begin
    p.W(0x00A1).W(182).W(4).W(1).W(2);                                  // line width 1/2
    p.W(0x0031).R(2, 2, 6, 6);
    p.W(0x00A0).W(141);                                                 // group end
    p.W(0x00FF);
    PicHandle inner = HandleOf(Sized(p));
    PictWorld w(16, 16);
    const Rect frame{0, 0, 16, 16};
    // Playing inside a recording makes the inner picture's contents go through the recorder, so
    // the outer bytes can be searched for them.
    PicHandle outer = Record(frame, [&] { DrawPicture(inner, &frame); });
    const std::vector<UInt8> bytes = BytesOf(outer);
    // Finds the bytes at whatever offset they stand; it tells that a comment is there, not in
    // which order the comments come.
    auto has = [&bytes](const Bytes& part) {
        return std::search(bytes.begin(), bytes.end(), part.b.begin(), part.b.end()) != bytes.end();
    };
    EXPECT_TRUE(has(Bytes().W(0x00A0).W(140)));
    EXPECT_TRUE(has(Bytes().W(0x00A1).W(182).W(4).W(1).W(2)));
    EXPECT_TRUE(has(Bytes().W(0x00A0).W(141)));
    KillPicture(inner);
    KillPicture(outer);
}

TEST(QDPictFormat, RegionBytesRoundTrip)
{
    using namespace qdpict;
    // An L: rows 0-1 span 0..4, rows 2-3 span 0..2.
    const QDRegion l = QDRegion::Union(QDRegion::FromBounds(0, 0, 4, 2), QDRegion::FromBounds(0, 2, 2, 4));
    Writer out;
    ASSERT_TRUE(EncodeRegion(l, out));
    // The size 36 is 10 for itself and the bounds, 8 for each of three rows and 2 for the end
    // mark. A row lists the edges where the inside changes from the row above: at 2 the span
    // shrinks from 0..4 to 0..2, so it names 2 and 4, and row 4 closes what is left with 0 and 2.
    const std::vector<UInt8> expected = Bytes()
        .W(36).R(0, 0, 4, 4)
        .W(0).W(0).W(4).W(0x7FFF)
        .W(2).W(2).W(4).W(0x7FFF)
        .W(4).W(0).W(2).W(0x7FFF)
        .W(0x7FFF).b;
    EXPECT_EQ(out.Copy(), expected);

    // Besides the L these are an empty region, a plain rectangle, an oval, a shape with a hole cut
    // by xor and one of two separate parts.
    const QDRegion shapes[] = {l, QDRegion(), QDRegion::FromBounds(3, 4, 9, 7), QDRegion::FromOval(Rect{0, 0, 31, 45}),
                               QDRegion::Xor(QDRegion::FromBounds(0, 0, 10, 10), QDRegion::FromBounds(5, 5, 15, 15)),
                               QDRegion::Union(QDRegion::FromBounds(0, 0, 3, 3), QDRegion::FromBounds(0, 6, 3, 9))};
    for (const QDRegion& r : shapes) {
        Writer w;
        ASSERT_TRUE(EncodeRegion(r, w));
        Reader in(w.Data(), w.Size());
        QDRegion back;
        ASSERT_TRUE(DecodeRegion(in, back));
        EXPECT_TRUE(back == r);
        // Decoding must use up exactly the region's bytes, because in a picture the next opcode
        // follows right behind them.
        EXPECT_EQ(in.Left(), 0u);
    }
}

TEST(QDPictFormat, PackBitsRoundTripsAndRefusesOverruns)
{
    using namespace qdpict;
    std::vector<UInt8> row;
    // A run of one hundred 7s, a hundred changing values and a run of one hundred 9s, so both
    // repeats and literals are needed.
    for (int i = 0; i < 300; ++i) row.push_back(UInt8(i < 100 ? 7 : (i < 200 ? i : 9)));
    Writer out;
    PackBits(row.data(), row.size(), out);
    EXPECT_LT(out.Size(), row.size());
    std::vector<UInt8> back(row.size());
    ASSERT_TRUE(UnpackBits(out.Data(), out.Size(), back.data(), back.size()));
    EXPECT_EQ(back, row);

    // Literal of 3 bytes, repeat 0xAA five times.
    const UInt8 packed[] = {2, 1, 2, 3, 0xFC, 0xAA};
    // A flag n up to 127 announces n + 1 literal bytes, and a negative one 1 - n copies: 2 gives
    // three bytes and FC, which is -4, gives five. Together they fill the 8 bytes exactly.
    UInt8 dst[8];
    ASSERT_TRUE(UnpackBits(packed, sizeof packed, dst, 8));
    EXPECT_EQ(std::vector<UInt8>(dst, dst + 8), (std::vector<UInt8>{1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_FALSE(UnpackBits(packed, sizeof packed, dst, 7));        // expands past the row
    EXPECT_FALSE(UnpackBits(packed, 5, dst, 8));                    // repeat value missing
    const UInt8 literalPastEnd[] = {9, 1, 2};
    // The flag 9 announces ten bytes and two follow; the check has to stop at the source's end,
    // not just at the row's.
    EXPECT_FALSE(UnpackBits(literalPastEnd, sizeof literalPastEnd, dst, 8));
}

// --- pictures made elsewhere ------------------------------------------------------------------------

TEST(QDPicture, PlaysVersionOnePictures)
{
    // Version 1: one-byte opcodes, no alignment.
    const std::vector<UInt8> v1 = Bytes()
        .W(0).R(0, 0, 16, 16).B(0x11).B(0x01)
        .B(0x04).B(0x01)                         // TxFace bold, no pad
        .B(0x31).R(1, 1, 4, 4)                   // PaintRect
        .B(0x07).W(2).W(2)                       // PnSize
        .B(0x20).W(8).W(8).W(8).W(12)            // Line (8,8)-(12,8)
        .B(0xA0).W(130)                          // ShortComment
        .B(0x90)                                 // BitsRect: a 1-bit bit map
        .W(2).R(0, 0, 2, 8)                      // rowBytes 2, bounds
        .R(0, 0, 2, 8).R(12, 0, 14, 8).W(srcCopy)
        .B(0xF0).B(0).B(0x0F).B(0)
        .B(0xFF).b;
    PicHandle pic = HandleOf(v1);
    PictWorld w(16, 16);
    const Rect frame{0, 0, 16, 16};
    DrawPicture(pic, &frame);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_TRUE(w.At(1, 1) == kPictBlack);
    // The rectangle runs from 1 to 4 and leaves out its right and bottom edges, so (3, 3) is its
    // last pixel and (4, 4) is white.
    EXPECT_TRUE(w.At(3, 3) == kPictBlack);
    EXPECT_TRUE(w.At(4, 4) == kPictWhite);
    EXPECT_TRUE(w.At(12, 9) == kPictBlack);      // 2 x 2 pen at the line's end
    EXPECT_TRUE(w.At(13, 9) == kPictBlack);
    // The bit map goes to rows 12 and 13. Of its 2 bytes a row the first holds the 8 pixels within
    // the bounds and the second is filler.
    EXPECT_TRUE(w.At(0, 12) == kPictBlack);      // bit map row 0: 11110000
    EXPECT_TRUE(w.At(4, 12) == kPictWhite);
    EXPECT_TRUE(w.At(0, 13) == kPictWhite);      // row 1: 00001111
    EXPECT_TRUE(w.At(7, 13) == kPictBlack);
    KillPicture(pic);
}

TEST(QDPicture, PlaysIndexedAndDirectPixelMapsOfOtherPrograms)
{
    // An 8-bit pixel map with a two-colour table, packed rows (row bytes 8).
    Bytes indexed = V2Head();
    // Each packed row starts with its byte count. F9 is -7 and repeats its value 8 times, FD is -3
    // and repeats 4 times, so both rows expand to the 8 row bytes.
    indexed.W(0x0098).W(0x8008).R(0, 0, 2, 8).W(0).W(0).L(0).L(0x00480000).L(0x00480000)
        .W(0).W(8).W(1).W(8).L(0).L(0).L(0)
        .L(0).W(0).W(1).W(0).W(0xFFFF).W(0).W(0).W(1).W(0).W(0).W(0xFFFF)   // 0 red, 1 blue
        .R(0, 0, 2, 8).R(0, 0, 2, 8).W(srcCopy)
        .B(2).B(0xF9).B(0)                        // row 0: eight index 0
        .B(4).B(0xFD).B(1).B(0xFD).B(0)           // row 1: four 1, four 0
        .Pad();
    // A direct map stored unpacked (pack type 1), 24 bits in 32.
    indexed.W(0x009A).L(0xFF).W(0x8008).R(0, 0, 1, 2).W(0).W(1).L(0).L(0x00480000).L(0x00480000)
        .W(16).W(32).W(3).W(8).L(0).L(0).L(0)
        .R(0, 0, 1, 2).R(4, 0, 5, 2).W(srcCopy)
        .L(0x00123456).L(0x00ABCDEF);
    indexed.W(0x00FF);
    PicHandle pic = HandleOf(indexed.b);
    PictWorld w(16, 16);
    const Rect frame{0, 0, 16, 16};
    DrawPicture(pic, &frame);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_TRUE(w.At(0, 0) == (RGBColor{0xFFFF, 0, 0}));
    EXPECT_TRUE(w.At(7, 0) == (RGBColor{0xFFFF, 0, 0}));
    EXPECT_TRUE(w.At(0, 1) == (RGBColor{0, 0, 0xFFFF}));
    EXPECT_TRUE(w.At(4, 1) == (RGBColor{0xFFFF, 0, 0}));
    // An 8-bit channel widens to 16 bits by repeating its byte, so 12 becomes 1212 and full
    // intensity stays full.
    EXPECT_TRUE(w.At(0, 4) == (RGBColor{0x1212, 0x3434, 0x5656}));
    EXPECT_TRUE(w.At(1, 4) == (RGBColor{0xABAB, 0xCDCD, 0xEFEF}));
    KillPicture(pic);
}

TEST(QDPicture, ReservedOpcodesAreSkippedByTheirLengthRules)
{
    struct Case {
        const char* name;
        Bytes middle;
    };
    // Much of the data to be skipped spells 0031, the paint opcode. A length taken too short would
    // run into it and paint or fail instead of passing over it unseen.
    const Case cases[] = {
        {"0x0200 four bytes", Bytes().W(0x0200).L(0x01020304)},
        {"0x02FF two bytes", Bytes().W(0x02FF).W(0x0202)},
        {"0x7F00 254 bytes", Bytes().W(0x7F00).Add([] { Bytes b; for (int i = 0; i < 127; ++i) b.W(0x0031); return b; }())},
        {"0x8000 nothing", Bytes().W(0x8000)},
        {"0x8100 long length", Bytes().W(0x8100).L(3).B(0x31).B(0x31).B(0x31).Pad()},
        {"0x00D5 long length", Bytes().W(0x00D5).L(2).W(0x0031)},
        {"0x00A5 word length", Bytes().W(0x00A5).W(4).L(0x00310031)},
        {"0x0035 eight bytes", Bytes().W(0x0035).R(0, 0, 16, 16)},
        {"0x0065 twelve bytes", Bytes().W(0x0065).R(0, 0, 16, 16).L(0)},
        {"0x00B7 nothing", Bytes().W(0x00B7)},
        {"long comment", Bytes().W(0x00A1).W(190).W(3).B(1).B(2).B(3).Pad()},
        {"header again", Bytes().W(0x0C00).W(0xFFFE).W(0).L(0).L(0).R(0, 0, 1, 1).L(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes p = V2Head();
        // The first rectangle shows that playback began and the second that it found the right
        // place after the skip. The head's 40 bytes and this opcode's 10 leave an even offset, so
        // the fragments' own padding is right.
        p.W(0x0031).R(0, 0, 2, 2).Add(c.middle).W(0x0031).R(4, 4, 6, 6).W(0x00FF);
        PicHandle pic = HandleOf(p.b);
        PictWorld w(16, 16);
        const Rect frame{0, 0, 16, 16};
        DrawPicture(pic, &frame);
        EXPECT_EQ(QDError(), noErr);
        EXPECT_TRUE(w.At(0, 0) == kPictBlack);
        EXPECT_TRUE(w.At(4, 4) == kPictBlack);
        // Two squares of 2 x 2 pixels and nothing else.
        EXPECT_EQ(w.CountNonWhite(), 8u);
        KillPicture(pic);
    }
}

TEST(QDPicture, HostilePicturesStopAtTheFault)
{
    struct Case {
        const char* name;
        Bytes tail;
    };
    // The bounds claim 20000 x 20000 pixels with no pixel data behind them.
    const Bytes hugePixMap = Bytes().W(0x009A).L(0xFF).W(0x8000 | 0x3FFF).R(0, 0, 20000, 20000).W(0).W(4).L(0)
                                 .L(0x00480000).L(0x00480000).W(16).W(32).W(3).W(8).L(0).L(0).L(0)
                                 .R(0, 0, 20000, 20000).R(0, 0, 16, 16).W(0);
    const Bytes overPacked = Bytes().W(0x009A).L(0xFF).W(0x8000 | 32).R(0, 0, 1, 8).W(0).W(4).L(0)
                                 .L(0x00480000).L(0x00480000).W(16).W(32).W(3).W(8).L(0).L(0).L(0)
                                 .R(0, 0, 1, 8).R(8, 8, 9, 16).W(0)
                                 .B(2).B(0x81).B(0xFF);   // repeats 127 bytes into a row of 24
    const Bytes badDepth = Bytes().W(0x0098).W(0x8008).R(0, 0, 1, 8).W(0).W(0).L(0).L(0).L(0)
                               .W(0).W(3).W(1).W(3).L(0).L(0).L(0);
    // The size word 300 stands for 301 entries, more than the 256 that an 8-bit index can tell
    // apart.
    const Bytes bigTable = Bytes().W(0x0098).W(0x8008).R(0, 0, 1, 8).W(0).W(0).L(0).L(0).L(0)
                               .W(0).W(8).W(1).W(8).L(0).L(0).L(0).L(0).W(0).W(300);
    const Case cases[] = {
        {"truncated rectangle", Bytes().W(0x0031).W(4).W(4)},
        {"no end opcode", Bytes().W(0x0000)},
        {"clip region longer than the data", Bytes().W(0x0001).W(0x4000).R(0, 0, 9, 9).W(0)},
        {"odd region size", Bytes().W(0x0081).W(13).R(0, 0, 9, 9).B(0).Pad()},
        {"region rows descend", Bytes().W(0x0081).W(30).R(0, 0, 9, 9).W(5).W(0).W(4).W(0x7FFF).W(3).W(0).W(4)
                                    .W(0x7FFF).W(0x7FFF).W(0)},
        {"region row with a lone edge", Bytes().W(0x0081).W(20).R(0, 0, 9, 9).W(5).W(2).W(0x7FFF).W(0x7FFF).W(0)},
        {"polygon size not of whole points", Bytes().W(0x0071).W(13).R(0, 0, 9, 9).B(1).B(2).B(3).Pad()},
        {"polygon longer than the data", Bytes().W(0x0071).W(400).R(0, 0, 9, 9).W(1).W(1)},
        {"long comment past the end", Bytes().W(0x00A1).W(100).W(0x7000)},
        {"0x00D0 length past the end", Bytes().W(0x00D0).L(0xFFFFFFF0)},
        {"0x8100 length past the end", Bytes().W(0x8100).L(0x7FFFFFFF)},
        {"word length past the end", Bytes().W(0x0024).W(0x1000)},
        {"text past the end", Bytes().W(0x0028).W(8).W(8).B(200).B('a').B('b')},
        {"font name too short", Bytes().W(0x002C).W(2).W(0)},
        {"font name longer than its data", Bytes().W(0x002C).W(4).W(0).B(40).B('x')},
        {"pixel map too large", hugePixMap},
        {"packed row expands past the row", overPacked},
        {"pixel depth of 3", badDepth},
        {"colour table of 301 entries", bigTable},
        {"bit map row bytes too small", Bytes().W(0x0090).W(1).R(0, 0, 1, 16).R(0, 0, 1, 16).R(0, 0, 1, 16).W(0)},
        {"direct bits without a pixel map", Bytes().W(0x009A).L(0xFF).W(8).R(0, 0, 1, 2)},
        {"pattern of unknown type", Bytes().W(0x0013).W(7).L(0).L(0)},
        // Small pictures that would take hours: one shape too costly to
        // build, and many that together are.
        {"line of a huge pen across the plane",
         Bytes().W(0x0007).W(1000).W(1000).W(0x0020).W(0x8AD0).W(0x8AD0).W(0x7530).W(0x7530)},
        {"wedge of a huge oval", Bytes().W(0x0061).R(-30000, -30000, 30000, 30000).W(0).W(90)},
        {"thousands of tall ovals out of sight", [] {
             // One oval is given in full and then repeated by a two-byte opcode, so about 4400
             // bytes ask for 2201 large shapes. No single one needs to be too costly; the work has
             // to be limited over the whole picture.
             Bytes b;
             b.W(0x0051).R(100, 100, 32000, 32000);
             for (int i = 0; i < 2200; ++i) b.W(0x0059);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes p = V2Head();
        p.W(0x0031).R(0, 0, 2, 2).Add(c.tail);
        PicHandle pic = HandleOf(p.b);
        PictWorld w(16, 16);
        const Rect frame{0, 0, 16, 16};
        DrawPicture(pic, &frame);
        EXPECT_EQ(QDError(), pictureDataErr);
        EXPECT_TRUE(w.At(1, 1) == kPictBlack) << "what came before the fault is drawn";
        // These are the 2 x 2 pixels of the good rectangle; the tail must have added nothing.
        EXPECT_EQ(w.CountNonWhite(), 4u);
        KillPicture(pic);
    }

    // Heads that are no picture at all draw nothing.
    const std::vector<std::vector<UInt8>> heads = {
        {0, 1, 2},
        Bytes().W(0).R(0, 0, 16, 16).b,
        Bytes().W(0).R(0, 0, 16, 16).W(0x0011).W(0x0300).W(0x0031).R(0, 0, 2, 2).W(0x00FF).b,
        Bytes().W(0).R(0, 0, 16, 16).B(0x11).B(0x02).B(0x31).R(0, 0, 2, 2).B(0xFF).b,
    };
    // The first head is shorter than size and frame, the second ends before any version. The other
    // two name an unknown version and follow it with a valid rectangle, so a blank world shows
    // that playback gave up at the version.
    for (const auto& h : heads) {
        PicHandle pic = HandleOf(h);
        PictWorld w(16, 16);
        const Rect frame{0, 0, 16, 16};
        DrawPicture(pic, &frame);
        EXPECT_EQ(QDError(), pictureDataErr);
        EXPECT_EQ(w.CountNonWhite(), 0u);
        KillPicture(pic);
    }
}
