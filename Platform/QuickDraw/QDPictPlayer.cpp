// Playing PICT versions 1 and 2 into the current port. Pictures arrive from
// files, documents and the clipboard, so every length is checked against
// the data, only the opcodes below are understood, the reserved ranges are
// skipped by their documented length rules, sizes are capped, and the first
// fault stops the play with what was drawn so far kept.
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDPictFormat.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/Toolbox/MacMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using namespace qd;
using namespace qdpict;

namespace {

// Plays a recorded picture by turning its opcodes back into drawing calls on the current port.
// DrawPicture saves the port's state, lets a Player run over the picture's bytes, and puts the
// state back whether or not the play succeeded. Player reads one opcode at a time, maps its
// coordinates from the picture's frame to the destination rectangle, charges the work to a budget
// and then draws. Pen, font and colour settings go into the port itself, while positions, repeated
// shapes and raw patterns stay in the player in picture coordinates. The outcome is kept in this
// variable, which QDError returns.
OSErr gLastPictureError = noErr;


// Pins a mapped coordinate to the 16-bit range instead of letting it wrap to the other side of the
// plane.
inline SInt16 Clamp16(SInt64 x) { return static_cast<SInt16>(std::clamp<SInt64>(x, -32768, 32767)); }

// The head of a pixel map or bit map inside a bits or pattern opcode.
struct PixMapHead {
    // The defaults describe a plain one-bit map, which stores only its row bytes and bounds; the
    // other fields are read only when the pixel-map flag is set.
    bool isPixMap = false;
    SInt32 rowBytes = 0;
    Rect bounds{0, 0, 0, 0};
    SInt16 packType = 0;
    SInt16 pixelType = 0;
    SInt16 pixelSize = 1;
    SInt16 cmpCount = 1;
};

// The port state a picture changes, put back after the play.
struct SavedState {
    // Copies the state before the player touches it. A field added here needs its line in Restore
    // as well, or the picture's value would stay in the port.
    explicit SavedState(const GrafPort& p)
        : pnLoc(p.pnLoc), pnSize(p.pnSize), pnMode(p.pnMode), pnPat(p.pnPat), bkPat(p.bkPat), fg(p.fgColor),
          bg(p.bgColor), op(p.opColor), txFont(p.txFont), txFace(p.txFace), txMode(p.txMode), txSize(p.txSize),
          clip(p.clip), clipIsWide(p.clipIsWide), pnColourPat(p.pnColourPat), bkColourPat(p.bkColourPat),
          fillColourPat(p.fillColourPat)
    {
    }
    void Restore(GrafPort& p) const
    {
        p.pnLoc = pnLoc;
        p.pnSize = pnSize;
        p.pnMode = pnMode;
        p.pnPat = pnPat;
        p.bkPat = bkPat;
        p.fgColor = fg;
        p.bgColor = bg;
        p.opColor = op;
        p.txFont = txFont;
        p.txFace = txFace;
        p.txMode = txMode;
        p.txSize = txSize;
        p.clip = clip;
        p.clipIsWide = clipIsWide;
        p.pnColourPat = pnColourPat;
        p.bkColourPat = bkColourPat;
        p.fillColourPat = fillColourPat;
    }
    Point pnLoc, pnSize;
    SInt16 pnMode;
    Pattern pnPat, bkPat;
    RGBColor fg, bg, op;
    SInt16 txFont;
    Style txFace;
    SInt16 txMode, txSize;
    QDRegion clip;
    bool clipIsWide;
    // Shared ownership keeps the caller's colour patterns alive while the player resets the port's
    // own pointers.
    std::shared_ptr<const QyColourPattern> pnColourPat, bkColourPat, fillColourPat;
};

class Player {
public:
    // The port must be the current one: shapes are drawn through toolbox calls that take no port,
    // while state is set directly through fP. The data is not copied and must stay in place for
    // the whole play.
    Player(GrafPort& port, const UInt8* data, size_t size, const Rect& dst)
        : fP(port), fIn(data, size), fData(data), fSize(size), fDst(dst)
    {
    }

    // Returns true only when the end opcode is reached. The version must be known before the first
    // opcode is read, and the mapping before anything is drawn.
    bool Run()
    {
        fIn.U16();   // the size word: meaningless beyond 64 KB, the handle's size counts
        fSrc = fIn.RectTLBR();
        if (!fIn.Ok()) return false;
        // Version 1 writes its version as a one-byte opcode and a one-byte number, version 2 as
        // two words. Offset 10 is the first byte after the size word and frame.
        if (fSize >= 12 && fData[10] == 0x11 && fData[11] == 0x01) {
            fIn.Skip(2);
        } else if (fSize >= 14 && fData[10] == 0x00 && fData[11] == 0x11 && fData[12] == 0x02 && fData[13] == 0xFF) {
            fV2 = true;
            fIn.Skip(4);
            ReadHeader();
        } else {
            return false;
        }
        UpdateMapping();
        Start();
        for (;;) {
            // Records may have odd lengths, such as a text of odd count. Without the alignment a
            // version 2 opcode would be read from the padding byte.
            if (fV2) fIn.Align();
            const UInt16 op = fV2 ? fIn.U16() : fIn.U8();
            if (!fIn.Ok()) return false;   // no end opcode
            if (op == kOpEndPic) return true;
            // Many opcode handlers return true even if a read ran out or the budget was spent, so
            // both are tested here after each opcode.
            if (!Do(op) || !fIn.Ok() || fOverBudget) return false;
        }
    }

private:
    // --- set-up ---------------------------------------------------------------------

    void ReadHeader()
    {
        // The extended header gives the rectangle the opcodes are drawn in
        // (at the picture's own resolution); the others add nothing.
        if (!fIn.Has(26) || fData[fIn.Pos()] != 0x0C || fData[fIn.Pos() + 1] != 0x00) return;
        // The 26 bytes are the opcode word and its 24 bytes of data. When the test above fails
        // nothing is consumed, and the main loop treats the bytes as ordinary opcodes.
        fIn.U16();
        const SInt16 version = fIn.S16();
        fIn.U16();
        fIn.U32();
        fIn.U32();
        const Rect r = fIn.RectTLBR();
        fIn.U32();
        // Only version -2 with a non-empty rectangle replaces the frame from the picture head;
        // otherwise that frame stays the source.
        if (version == -2 && r.right > r.left && r.bottom > r.top) fSrc = r;
    }

    void UpdateMapping()
    {
        // Must be called again whenever the origin or source changes, because Map and Scale take a
        // shortcut on this flag.
        fIdentity = fOriginH == 0 && fOriginV == 0 && fSrc == fDst;
    }

    void Start()
    {
        // The caller's clip is kept and not reset: it still applies before the picture sets a
        // clip, and later picture clips are cut down to it.
        fBaseClip = fP.clip;
        fBaseWide = fP.clipIsWide;
        // Every picture starts from the same pen, patterns, colours and text settings, so the
        // caller's own settings do not show through in the result.
        fP.pnLoc = Point{0, 0};
        fP.pnSize = Point{1, 1};
        fP.pnMode = patCopy;
        fP.pnPat = kBlackPat;
        fP.bkPat = kWhitePat;
        fP.pnColourPat.reset();
        fP.bkColourPat.reset();
        fP.fillColourPat.reset();
        fP.fgColor = RGBColor{0, 0, 0};
        fP.bgColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        fP.opColor = RGBColor{0, 0, 0};
        fP.txFont = 0;
        fP.txFace = 0;
        fP.txMode = srcOr;
        fP.txSize = 0;
    }

    // --- coordinates ----------------------------------------------------------------------

    SInt16 MapAxis(SInt32 x, SInt32 origin, SInt32 s0, SInt32 s1, SInt32 d0, SInt32 d1) const
    {
        // Linear mapping of s0..s1 onto d0..d1 after taking off the origin. With origin 10, source
        // 0..100 and destination 0..50, x = 40 becomes 30 and then 15.
        x -= origin;
        // A source without extent cannot be scaled, as that would divide by zero, so the point is
        // only moved.
        if (s1 == s0) return Clamp16(static_cast<SInt64>(x) - s0 + d0);
        // Widened to 64 bits before multiplying, since the product of two coordinate spans can
        // pass 32 bits.
        return Clamp16(static_cast<SInt64>(x - s0) * (d1 - d0) / (s1 - s0) + d0);
    }
    Point Map(Point pt) const
    {
        if (fIdentity) return pt;
        return Point{MapAxis(pt.v, fOriginV, fSrc.top, fSrc.bottom, fDst.top, fDst.bottom),
                     MapAxis(pt.h, fOriginH, fSrc.left, fSrc.right, fDst.left, fDst.right)};
    }
    Rect Map(const Rect& r) const
    {
        // Corners are mapped one by one, so rectangles that share an edge in the picture still
        // share it after rounding.
        const Point tl = Map(Point{r.top, r.left}), br = Map(Point{r.bottom, r.right});
        return Rect{tl.v, tl.h, br.v, br.h};
    }
    // A size (pen, oval) scales without the offset and stays at least 1.
    SInt16 Scale(SInt16 x, SInt32 s, SInt32 d) const
    {
        // Zero and negative sizes pass through unchanged, so a pen of size 0 is not raised to 1.
        if (fIdentity || s <= 0 || x <= 0) return x;
        // A pen of 1 drawn at half size gives 1 * 50 / 100 = 0, which the minimum lifts back to 1
        // so that thin lines do not vanish.
        const SInt64 v = static_cast<SInt64>(x) * d / s;
        return Clamp16(std::max<SInt64>(v, 1));
    }
    SInt16 ScaleH(SInt16 x) const { return Scale(x, fSrc.right - fSrc.left, fDst.right - fDst.left); }
    SInt16 ScaleV(SInt16 x) const { return Scale(x, fSrc.bottom - fSrc.top, fDst.bottom - fDst.top); }
    QDRegion Map(const QDRegion& rgn) const
    {
        if (fIdentity) return rgn;
        const QDRegion moved = rgn.Offset(-fOriginH, -fOriginV);
        // Scaling needs both rectangles to be non-empty; otherwise the region is only shifted from
        // the source corner to the destination corner.
        if (fSrc.right > fSrc.left && fSrc.bottom > fSrc.top && fDst.right > fDst.left && fDst.bottom > fDst.top)
            return moved.Map(fSrc, fDst);
        return moved.Offset(fDst.left - fSrc.left, fDst.top - fSrc.top);
    }

    // --- drawing --------------------------------------------------------------------------

    // Drawing work is counted, in units of about one thin-line pixel: a small
    // picture of huge shapes must not run for minutes or fill the memory.
    bool Spend(SInt64 units)
    {
        // Even an empty shape costs one unit, so an endless row of them still uses up the budget.
        if (units < 1) units = 1;
        // The limit for one shape is a quarter of the whole play's. Passing either limit ends the
        // play: the shape is not drawn and Run stops after this opcode.
        if (units > kMaxShapeWork || units > fBudget) {
            fBudget = 0;
            fOverBudget = true;
            return false;
        }
        fBudget -= units;
        return true;
    }
    // Per pixel of a line: a thin pen draws directly, a thick one builds a
    // region of spans for every row of the pen, which costs far more.
    SInt64 PenWork() const
    {
        // The larger side of the pen counts: a 1 by 3 pen costs 16 * 3 = 48 units per pixel, a 1
        // by 1 pen costs 1.
        const SInt64 pen = std::max(fP.pnSize.v, fP.pnSize.h);
        return pen <= 1 ? 1 : 16 * pen;
    }
    static SInt64 Height(const Rect& r) { return std::max<SInt64>(0, SInt64(r.bottom) - r.top); }
    // Pixels of r that the port has: what a copy into r can touch.
    SInt64 VisibleArea(const Rect& r) const
    {
        const Rect& pr = fP.portRect;
        const SInt64 w = std::min<SInt64>(r.right, pr.right) - std::max<SInt64>(r.left, pr.left);
        const SInt64 h = std::min<SInt64>(r.bottom, pr.bottom) - std::max<SInt64>(r.top, pr.top);
        // Negative extents mean no overlap. Without the test, two negative sides would multiply to
        // a positive area.
        return w > 0 && h > 0 ? w * h : 0;
    }

    void DrawLine(Point from, Point to)
    {
        // The pen position is kept unmapped, because the following relative line adds its offsets
        // in picture coordinates.
        fPen = to;
        const Point a = Map(from), b = Map(to);
        const SInt64 length = std::abs(SInt64(b.h) - a.h) + std::abs(SInt64(b.v) - a.v) + 1;
        if (!Spend(length * PenWork())) return;
        // The port's pen is set afresh for each line, since LineTo starts from there and other
        // opcodes may have moved it.
        fP.pnLoc = a;
        LineTo(b.h, b.v);
    }

    void RectShape(UInt16 kind, int verb, const Rect& r, SInt16 start = 0, SInt16 arc = 0)
    {
        Rect m = Map(r);
        // The oval size is stored unscaled and scaled at each use, like the rectangle it belongs
        // to.
        const SInt16 ow = ScaleH(fOvSize.h), oh = ScaleV(fOvSize.v);
        // Rectangles fill only what shows; curved outlines are built row by
        // row, wedges pixel by pixel.
        const SInt64 width = std::max<SInt64>(0, SInt64(m.right) - m.left);
        // An oval 100 rows high costs 100 * 50 = 5000 units; an arc 100 by 100 adds 8 * 100 * 100
        // for a total of 85000.
        SInt64 cost = Height(m);
        if (kind != kFrameRect) cost *= kRowWork;
        if (kind == kFrameArc) cost += kWedgePixelWork * Height(m) * width;
        if (!Spend(cost)) return;
        switch (kind) {
            case kFrameRect:
                switch (verb) {
                    case kVerbFrame: FrameRect(&m); break;
                    case kVerbPaint: PaintRect(&m); break;
                    case kVerbErase: EraseRect(&m); break;
                    case kVerbInvert: InvertRect(&m); break;
                    // Fill takes the player's own pattern, which ApplyPatterns has already shifted
                    // to the origin. The calls for the other verbs take no pattern argument.
                    default: FillRect(&m, &fFillPat); break;
                }
                break;
            case kFrameRRect:
                switch (verb) {
                    case kVerbFrame: FrameRoundRect(&m, ow, oh); break;
                    case kVerbPaint: PaintRoundRect(&m, ow, oh); break;
                    case kVerbErase: EraseRoundRect(&m, ow, oh); break;
                    case kVerbInvert: InvertRoundRect(&m, ow, oh); break;
                    default: FillRoundRect(&m, ow, oh, &fFillPat); break;
                }
                break;
            case kFrameOval:
                switch (verb) {
                    case kVerbFrame: FrameOval(&m); break;
                    case kVerbPaint: PaintOval(&m); break;
                    case kVerbErase: EraseOval(&m); break;
                    case kVerbInvert: InvertOval(&m); break;
                    default: FillOval(&m, &fFillPat); break;
                }
                break;
            default:
                switch (verb) {
                    case kVerbFrame: FrameArc(&m, start, arc); break;
                    case kVerbPaint: PaintArc(&m, start, arc); break;
                    case kVerbErase: EraseArc(&m, start, arc); break;
                    case kVerbInvert: InvertArc(&m, start, arc); break;
                    default: FillArc(&m, start, arc, &fFillPat); break;
                }
                break;
        }
    }

    void PolyShape(int verb, const std::vector<Point>& pts)
    {
        if (pts.empty()) return;
        std::vector<Point> mapped(pts.size());
        // Start values reversed, so the first point sets both limits.
        SInt64 top = 32767, bottom = -32768;
        for (size_t i = 0; i < pts.size(); ++i) {
            mapped[i] = Map(pts[i]);
            top = std::min<SInt64>(top, mapped[i].v);
            bottom = std::max<SInt64>(bottom, mapped[i].v);
        }
        // Rows and points both count, so a flat polygon with very many points is not cheap.
        SInt64 cost = kRowWork * (bottom - top + static_cast<SInt64>(pts.size()));
        if (verb == kVerbFrame) {
            // Framed as pen lines, one per edge.
            const SInt64 pen = PenWork();
            for (size_t i = 1; i < mapped.size(); ++i)
                cost += (std::abs(SInt64(mapped[i].h) - mapped[i - 1].h) + std::abs(SInt64(mapped[i].v) - mapped[i - 1].v) + 1) * pen;
        }
        if (!Spend(cost)) return;
        // The polygon is built from points already mapped, so the drawing calls below need no
        // further scaling. It belongs to this function and is released at the end.
        PolyHandle poly = NewPolyFromPoints(mapped.data(), static_cast<SInt32>(mapped.size()));
        if (!poly) return;
        switch (verb) {
            case kVerbFrame: FramePoly(poly); break;
            case kVerbPaint: PaintPoly(poly); break;
            case kVerbErase: ErasePoly(poly); break;
            case kVerbInvert: InvertPoly(poly); break;
            default: FillPoly(poly, &fFillPat); break;
        }
        KillPoly(poly);
    }

    void RgnShape(int verb, const QDRegion& rgn)
    {
        // Mapped first, because the cost depends on the bands of the region as drawn, not as
        // stored.
        QDRegion mapped = Map(rgn);
        const SInt64 pen = verb == kVerbFrame ? PenWork() : 1;
        if (!Spend(kRowWork * mapped.BandCount() * pen)) return;
        RgnHandle h = NewRgn();
        if (!h) return;
        // The mapped region is moved into the handle and must not be used after this.
        SetRegion(h, std::move(mapped));
        switch (verb) {
            case kVerbFrame: FrameRgn(h); break;
            case kVerbPaint: PaintRgn(h); break;
            case kVerbErase: EraseRgn(h); break;
            case kVerbInvert: InvertRgn(h); break;
            default: FillRgn(h, &fFillPat); break;
        }
        DisposeRgn(h);
    }

    bool Text(const UInt8* text, SInt32 n)
    {
        if (!text) return false;
        // Skipped text is not a fault: its bytes are already consumed, so true lets the caller go
        // on. A spent budget is noticed in Run.
        if (n == 0 || !Spend(kGlyphWork * n)) return true;
        fP.pnLoc = Map(fTxLoc);
        // Glyphs are rendered whole before clipping: refuse absurd sizes.
        FontInfo fi;
        // Measured with the port's font, face and size, which earlier opcodes have set. The
        // product of width and line height estimates the pixels to be rendered.
        GetFontInfo(&fi);
        const SInt64 w = TextWidth(text, 0, static_cast<SInt16>(n));
        if (w * (fi.ascent + fi.descent + fi.leading + 2) > kMaxGlyphPixels) return true;
        // Between text begin and end: turned about its origin. Comment angles
        // turn clockwise (90 reads downwards, as the turned bitmaps beside
        // them do); QyDrawRotatedText's turn counter-clockwise.
        if (fTextAngle != 0)
            QyDrawRotatedText(text, n, static_cast<SInt16>(-fTextAngle));
        else
            DrawText(text, 0, static_cast<SInt16>(n));
        return true;
    }

    void SetTextSize(SInt16 size)
    {
        // Unscaled play passes the size through, including 0, so the port's own meaning of 0 is
        // kept.
        if (fIdentity) {
            fP.txSize = size;
            return;
        }
        // Zero cannot be scaled, so it counts as 12: at half height it becomes 6. Text scales by
        // height only.
        const SInt16 base = size > 0 ? size : 12;
        fP.txSize = std::clamp<SInt16>(ScaleV(base), 1, kMaxTextSize);
    }

    void SetClip(const QDRegion& rgn)
    {
        // The clip is kept unmapped so that an origin change can map it again. That call passes
        // fPicClip itself, hence the test against self-assignment.
        if (&rgn != &fPicClip) fPicClip = rgn;
        fHavePicClip = true;
        const QDRegion mapped = Map(rgn);
        // A wide base clip means the caller set no limit; otherwise the picture can only narrow
        // the caller's clip, not draw outside it.
        fP.clip = fBaseWide ? mapped : QDRegion::Intersection(mapped, fBaseClip);
        fP.clipIsWide = false;
    }

    // --- pixel maps ------------------------------------------------------------------------

    bool ReadPixMapHead(PixMapHead& pm, bool direct)
    {
        // The top bit marks a pixel map and the low 14 bits are the count: 0x8010 is a pixel map
        // with rows of 16 bytes.
        const UInt16 rb = fIn.U16();
        pm.isPixMap = (rb & 0x8000) != 0;
        pm.rowBytes = rb & 0x3FFF;
        pm.bounds = fIn.RectTLBR();
        if (pm.isPixMap) {
            fIn.S16();                    // pmVersion
            pm.packType = fIn.S16();
            fIn.U32();                    // packSize
            fIn.U32();                    // hRes
            fIn.U32();                    // vRes
            pm.pixelType = fIn.S16();
            pm.pixelSize = fIn.S16();
            pm.cmpCount = fIn.S16();
            fIn.S16();                    // cmpSize
            fIn.U32();                    // planeBytes
            fIn.U32();                    // pmTable
            fIn.U32();                    // reserved
        } else if (direct) {
            // Direct pixels need the depth and packing fields, which a plain bit map does not
            // have.
            return false;
        }
        if (!fIn.Ok()) return false;
        const SInt32 w = pm.bounds.right - pm.bounds.left, h = pm.bounds.bottom - pm.bounds.top;
        // Checked before a world or row buffer is sized from these numbers.
        if (w < 0 || h < 0 || w > kMaxPixMapSide || h > kMaxPixMapSide ||
            static_cast<SInt64>(w) * h > kMaxPixMapPixels)
            return false;
        if (direct) {
            if (pm.pixelSize != 16 && pm.pixelSize != 32) return false;
            // Component packing lays the planes out by this count, and ConvertRow handles three or
            // four of them.
            if (pm.pixelSize == 32 && pm.cmpCount != 3 && pm.cmpCount != 4) return false;
        } else if (pm.pixelSize != 1 && pm.pixelSize != 2 && pm.pixelSize != 4 && pm.pixelSize != 8) {
            return false;
        }
        // A row must hold its whole width: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes.
        // ConvertRow indexes unpacked bytes relying on this.
        return pm.rowBytes >= (static_cast<SInt64>(w) * pm.pixelSize + 7) / 8;
    }

    bool ReadColourTable(std::vector<uint32_t>& lut)
    {
        fIn.U32();   // seed
        const UInt16 flags = fIn.U16();
        // The stored number is the last index, so 255 means 256 entries, the most an 8-bit pixel
        // can select.
        const UInt16 last = fIn.U16();
        if (!fIn.Ok() || last > 255) return false;
        // All 256 entries start as opaque black, so a pixel whose index the table leaves out still
        // finds a colour.
        lut.assign(256, 0xFF000000u);
        for (UInt16 i = 0; i <= last; ++i) {
            const UInt16 value = fIn.U16();
            const RGBColor c = fIn.Colour();
            // With the top flag bit set entries are numbered by position, otherwise by the low
            // byte of their own value.
            lut[(flags & 0x8000) ? i : (value & 0xFF)] = ToPixel32(c);
        }
        return fIn.Ok();
    }

    // One row's bytes, unpacked into row (rowBytes, or the width's worth of
    // components for the direct packings).
    bool ReadRow(const PixMapHead& pm, bool packed, bool direct, std::vector<UInt8>& row)
    {
        const SInt32 w = pm.bounds.right - pm.bounds.left;
        SInt16 packType = pm.packType;
        // Type 0 stands for the default of the depth: component packing for 32 bits, word packing
        // for 16. ConvertRow repeats this choice and must stay in step.
        if (direct && packType == 0) packType = pm.pixelSize == 32 ? 4 : 3;
        // Rows under 8 bytes are stored unpacked whatever the opcode or pack type says, and
        // without a count in front.
        if (pm.rowBytes < 8 || (!packed && !direct) || (direct && packType == 1)) {
            row.resize(static_cast<size_t>(pm.rowBytes));
            const UInt8* p = fIn.Take(row.size());
            if (!p) return false;
            std::memcpy(row.data(), p, row.size());
            return true;
        }
        if (direct && packType == 2) {
            if (pm.pixelSize != 32) return false;
            // Type 2 leaves out the unused byte: three bytes per pixel, not packed any further.
            row.resize(static_cast<size_t>(w) * 3);
            const UInt8* p = fIn.Take(row.size());
            if (!p) return false;
            std::memcpy(row.data(), p, row.size());
            return true;
        }
        // The packed length takes two bytes only when a row is wider than 250 bytes. Reading the
        // wrong width would put every later row out of step.
        const size_t count = pm.rowBytes > 250 ? fIn.U16() : fIn.U8();
        const UInt8* p = fIn.Take(count);
        if (!p) return false;
        if (!direct) {
            row.resize(static_cast<size_t>(pm.rowBytes));
            // The packed bytes are already taken from the reader, so the next row starts at the
            // right place however the unpacking ends.
            return UnpackBits(p, count, row.data(), row.size());
        }
        if (packType == 3 && pm.pixelSize == 16) {
            row.resize(static_cast<size_t>(w) * 2);
            return UnpackWords(p, count, row.data(), static_cast<size_t>(w));
        }
        if (packType == 4 && pm.pixelSize == 32) {
            // One run of w bytes for each component, so a row of 10 pixels with three components
            // unpacks to 30 bytes.
            row.resize(static_cast<size_t>(w) * static_cast<size_t>(pm.cmpCount));
            return UnpackBits(p, count, row.data(), row.size());
        }
        return false;
    }

    // The row's pixels as 32-bit colours.
    void ConvertRow(const PixMapHead& pm, bool direct, const std::vector<UInt8>& row,
                    const std::vector<uint32_t>& lut, uint32_t* out)
    {
        const SInt32 w = pm.bounds.right - pm.bounds.left;
        SInt16 packType = pm.packType;
        if (direct && packType == 0) packType = pm.pixelSize == 32 ? 4 : 3;
        // Must match the cases in which ReadRow copies a row as it is, or 32-bit pixels would be
        // read as separate planes.
        const bool raw = pm.rowBytes < 8 || packType == 1;
        for (SInt32 x = 0; x < w; ++x) {
            uint32_t px;
            if (!direct) {
                const SInt32 bit = x * pm.pixelSize;
                const UInt8 b = row[static_cast<size_t>(bit / 8)];
                // The leftmost pixel sits in the high bits: at 4 bits, x = 1 starts at bit 4,
                // giving a shift of 0 and so the low half of the byte.
                const int shift = 8 - pm.pixelSize - (bit % 8);
                px = lut[(b >> shift) & ((1 << pm.pixelSize) - 1)];
            } else if (pm.pixelSize == 16) {
                const UInt16 v = static_cast<UInt16>((row[2 * x] << 8) | row[2 * x + 1]);
                // Widens 5 bits to 8 by repeating the top bits, so 31 becomes 255 and not 248, and
                // 0 stays 0.
                auto c5 = [](int c) { return static_cast<uint32_t>((c << 3) | (c >> 2)); };
                px = 0xFF000000u | (c5((v >> 10) & 31) << 16) | (c5((v >> 5) & 31) << 8) | c5(v & 31);
            } else if (raw) {
                px = 0xFF000000u | (static_cast<uint32_t>(row[4 * x + 1]) << 16) |
                     (static_cast<uint32_t>(row[4 * x + 2]) << 8) | row[4 * x + 3];
            } else if (packType == 2) {
                px = 0xFF000000u | (static_cast<uint32_t>(row[3 * x]) << 16) |
                     (static_cast<uint32_t>(row[3 * x + 1]) << 8) | row[3 * x + 2];
            } else {
                // Planes: alpha first when there are four, then red, green, blue.
                const size_t base = pm.cmpCount == 4 ? static_cast<size_t>(w) : 0;
                px = 0xFF000000u | (static_cast<uint32_t>(row[base + x]) << 16) |
                     (static_cast<uint32_t>(row[base + w + x]) << 8) | row[base + 2 * static_cast<size_t>(w) + x];
            }
            out[x] = px;
        }
    }

    bool Bits(UInt16 op)
    {
        // The opcode number carries the form: the last two codes hold direct pixels, odd codes add
        // a mask region, and those from kPackBitsRect on have packed rows.
        const bool direct = op == kDirectBitsRect || op == kDirectBitsRgn;
        const bool masked = (op & 1) != 0;
        const bool packed = op >= kPackBitsRect;
        if (direct) fIn.U32();   // base address
        PixMapHead pm;
        if (!ReadPixMapHead(pm, direct)) return false;
        std::vector<uint32_t> lut;
        // The order of reading is fixed: head, colour table for indexed pixel maps, rectangles,
        // mode, mask, then the rows.
        if (pm.isPixMap && !direct) {
            if (!ReadColourTable(lut)) return false;
        } else if (!direct) {
            // A bit map: set bits in the fore colour, clear ones in the back.
            lut = {ToPixel32(fP.bgColor), ToPixel32(fP.fgColor)};
            lut.resize(256, 0xFF000000u);
        }
        const Rect srcR = fIn.RectTLBR(), dstR = fIn.RectTLBR();
        const SInt16 mode = fIn.S16();
        QDRegion mask;
        if (masked && !DecodeRegion(fIn, mask)) return false;
        if (!fIn.Ok()) return false;

        const SInt32 w = pm.bounds.right - pm.bounds.left, h = pm.bounds.bottom - pm.bounds.top;
        GWorldPtr world = nullptr;
        // The world takes the map's own bounds, so the source rectangle can be used on it without
        // conversion.
        if (w > 0 && h > 0 && NewGWorld(&world, 32, &pm.bounds, nullptr, nullptr, 0) != noErr) world = nullptr;
        std::vector<UInt8> row;
        for (SInt32 y = 0; y < h; ++y) {
            // Rows are read even when there is no world to draw them into, because the next opcode
            // begins only after the last row.
            if (!ReadRow(pm, packed, direct, row)) {
                DisposeGWorld(world);
                return false;
            }
            if (world) {
                QImage& img = world->target->Image();
                ConvertRow(pm, direct, row, lut, reinterpret_cast<uint32_t*>(img.scanLine(y)));
            }
        }
        if (world && Spend(static_cast<SInt64>(w) * h + VisibleArea(Map(dstR)))) {
            Rect to = Map(dstR);
            RgnHandle maskH = nullptr;
            // The mask is in picture coordinates like the destination rectangle, so it goes
            // through the same mapping.
            if (masked && (maskH = NewRgn()) != nullptr) SetRegion(maskH, Map(mask));
            CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(&fP), &srcR, &to, mode, maskH);
            if (maskH) DisposeRgn(maskH);
            DisposeGWorld(world);
        }
        return true;
    }

    // A pixel pattern: its one-bit form, and its colours when it has them
    // (an 8 x 8 pixel map, repeated when smaller; a dithered colour). Other
    // sizes draw with the one-bit form.
    bool PixPat(Pattern& pat, std::shared_ptr<QyColourPattern>& colours)
    {
        // Clears the colours of an earlier pattern first, so the types without colours leave the
        // one-bit form in charge.
        colours.reset();
        const UInt16 type = fIn.U16();
        const UInt8* bits = fIn.Take(8);
        if (!bits) return false;
        std::memcpy(pat.pat, bits, 8);
        if (type == 0) return true;
        if (type == 2) {
            const RGBColor c = fIn.Colour();
            if (!fIn.Ok()) return false;
            auto solid = std::make_shared<QyColourPattern>();
            // One colour fills the whole tile and is used as it is, without dithering.
            std::fill(std::begin(solid->px), std::end(solid->px), ToPixel32(c));
            colours = solid;
            return true;
        }
        if (type != 1) return false;
        PixMapHead pm;
        std::vector<uint32_t> lut;
        if (!ReadPixMapHead(pm, false) || !pm.isPixMap || !ReadColourTable(lut)) return false;
        const SInt32 w = pm.bounds.right - pm.bounds.left, h = pm.bounds.bottom - pm.bounds.top;
        // The size must divide 8 in both directions to repeat evenly: 4 by 2 fits, 3 by 8 does
        // not.
        const bool tiles = w > 0 && h > 0 && w <= 8 && h <= 8 && 8 % w == 0 && 8 % h == 0;
        auto tile = std::make_shared<QyColourPattern>();
        std::vector<UInt8> row;
        std::vector<uint32_t> px(static_cast<size_t>(std::max<SInt32>(w, 0)));
        for (SInt32 y = 0; y < h; ++y) {
            // Rows of a map that does not tile are still read, so that the reader ends up behind
            // the pattern.
            if (!ReadRow(pm, true, false, row)) return false;
            if (!tiles) continue;
            ConvertRow(pm, false, row, lut, px.data());
            // Each source row also fills the rows h further down: with h = 2, row 1 goes to rows
            // 1, 3, 5 and 7.
            for (SInt32 r = y; r < 8; r += h)
                for (SInt32 c = 0; c < 8; ++c) tile->px[r * 8 + c] = px[static_cast<size_t>(c % w)];
        }
        if (tiles) colours = tile;
        return true;
    }

    // --- opcodes -----------------------------------------------------------------------------

    bool SkipWordCounted() { return fIn.Skip(fIn.U16()); }

    bool Do(UInt16 op)
    {
        // Returns false on a fault that ends the play. Each case must consume exactly its own
        // data, drawn or not, since no general length tells where the next opcode starts.
        if (op >= 0x0100) return Reserved(op);
        switch (op) {
            case kNOP: return true;
            case kClip: {
                QDRegion rgn;
                if (!DecodeRegion(fIn, rgn)) return false;
                SetClip(rgn);
                return true;
            }
            // A plain pattern replaces a pixel pattern, so its colours are dropped. ApplyPatterns
            // then puts the aligned form into the port.
            case kBkPat: return Pat(fBkPatRaw) && NoColours(fBkColourRaw) && ApplyPatterns();
            case kTxFont: {
                const SInt16 f = fIn.S16();
                // A font number is local to the picture. If an earlier font name record matched it
                // to a family here, that family's number is used.
                const auto named = fFontNames.find(f);
                fP.txFont = named != fFontNames.end() ? named->second : f;
                return true;
            }
            case kTxFace: fP.txFace = static_cast<Style>(fIn.U8() & 0x7F); return true;
            case kTxMode: fP.txMode = fIn.S16(); return true;
            case kSpExtra: return fIn.Skip(4);
            case kPnSize: {
                const Point s = fIn.PointVH();
                fP.pnSize = Point{ScaleV(s.v), ScaleH(s.h)};
                return true;
            }
            case kPnMode: fP.pnMode = fIn.S16(); return true;
            case kPnPat: return Pat(fPnPatRaw) && NoColours(fPnColourRaw) && ApplyPatterns();
            case kFillPat: return Pat(fFillPatRaw) && NoColours(fFillColourRaw) && ApplyPatterns();
            case kOvSize: fOvSize = fIn.PointVH(); return true;
            case kOrigin:
                // Origin opcodes give offsets, so they add up over the picture.
                fOriginH += fIn.S16();
                fOriginV += fIn.S16();
                UpdateMapping();
                // The picture's clip is in its local coordinates: it moves too.
                if (fHavePicClip) SetClip(fPicClip);
                return ApplyPatterns();
            case kTxSize: SetTextSize(fIn.S16()); return true;
            case kFgColor: ForeColor(static_cast<SInt32>(fIn.U32())); return true;
            case kBkColor: BackColor(static_cast<SInt32>(fIn.U32())); return true;
            case kTxRatio: return fIn.Skip(8);
            case kVersionOp: return fIn.Skip(1);
            case kBkPixPat: return PixPat(fBkPatRaw, fBkColourRaw) && ApplyPatterns();
            case kPnPixPat: return PixPat(fPnPatRaw, fPnColourRaw) && ApplyPatterns();
            case kFillPixPat: return PixPat(fFillPatRaw, fFillColourRaw) && ApplyPatterns();
            case kPnLocHFrac:
            case kChExtra: return fIn.Skip(2);
            case 0x17: case 0x18: case 0x19: return true;
            case kRGBFgCol: fP.fgColor = fIn.Colour(); return true;
            case kRGBBkCol: fP.bgColor = fIn.Colour(); return true;
            case kHiliteMode:
            case kDefHilite: return true;
            case kHiliteColor: return fIn.Skip(6);
            case kOpColor: fP.opColor = fIn.Colour(); return true;

            case kLine: {
                const Point a = fIn.PointVH(), b = fIn.PointVH();
                if (fIn.Ok()) DrawLine(a, b);
                return true;
            }
            case kLineFrom: {
                const Point b = fIn.PointVH();
                // On a short read the coordinates are zeros, so nothing is drawn; Run sees the
                // fault afterwards.
                if (fIn.Ok()) DrawLine(fPen, b);
                return true;
            }
            case kShortLine: {
                const Point a = fIn.PointVH();
                // Offsets are signed bytes with the horizontal one first, the reverse of the order
                // in a point.
                const SInt8 dh = static_cast<SInt8>(fIn.U8()), dv = static_cast<SInt8>(fIn.U8());
                if (fIn.Ok()) DrawLine(a, Point{static_cast<SInt16>(a.v + dv), static_cast<SInt16>(a.h + dh)});
                return true;
            }
            case kShortLineFrom: {
                const SInt8 dh = static_cast<SInt8>(fIn.U8()), dv = static_cast<SInt8>(fIn.U8());
                if (fIn.Ok()) DrawLine(fPen, Point{static_cast<SInt16>(fPen.v + dv), static_cast<SInt16>(fPen.h + dh)});
                return true;
            }
            case 0x24: case 0x25: case 0x26: case 0x27: return SkipWordCounted();

            case kLongText: fTxLoc = fIn.PointVH(); return CountedText();
            // The offset is unsigned and counts from the start of the previous text, so fTxLoc is
            // not moved by the width of the text drawn.
            case kDHText: fTxLoc.h = static_cast<SInt16>(fTxLoc.h + fIn.U8()); return CountedText();
            case kDVText: fTxLoc.v = static_cast<SInt16>(fTxLoc.v + fIn.U8()); return CountedText();
            case kDHDVText:
                fTxLoc.h = static_cast<SInt16>(fTxLoc.h + fIn.U8());
                fTxLoc.v = static_cast<SInt16>(fTxLoc.v + fIn.U8());
                return CountedText();
            case kFontName: return FontName();
            case kLineJustify:
            case kGlyphState:
            case 0x2F: return SkipWordCounted();

            case kBitsRect: case kBitsRgn: case kPackBitsRect: case kPackBitsRgn:
            case kDirectBitsRect: case kDirectBitsRgn:
                return Bits(op);
            case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
            case 0x9C: case 0x9D: case 0x9E: case 0x9F:
                return SkipWordCounted();
            case kShortComment: {
                const SInt16 kind = fIn.S16();
                if (kind == kTextEndComment)
                    fTextAngle = 0;
                else
                    PassComment(kind, nullptr, 0);
                return true;
            }
            case kLongComment: return Comment();
            default: break;
        }
        if (op >= 0x30 && op <= 0x6F) return RectFamily(op);
        if (op >= 0x70 && op <= 0x7F) return PolyFamily(op);
        if (op >= 0x80 && op <= 0x8F) return RgnFamily(op);
        if (op >= 0xA2 && op <= 0xAF) return SkipWordCounted();
        if (op >= 0xB0 && op <= 0xCF) return true;
        if (op >= 0xD0 && op <= 0xFE) {
            const UInt32 n = fIn.U32();
            // The length is tested before it is used, because a faulted read may have produced
            // only half of it.
            return fIn.Ok() && fIn.Skip(n);
        }
        return false;
    }

    // Opcodes above 0xFF exist only in version 2; all are reserved and skipped.
    bool Reserved(UInt16 op)
    {
        if (!fV2) return false;
        if (op == kVersion2) return fIn.Skip(2);
        // The high byte gives the length in words: 0x0100 is followed by 2 bytes, 0x7F00 by 254.
        if (op <= 0x7FFF) return fIn.Skip(static_cast<size_t>(op >> 8) * 2);
        if (op <= 0x80FF) return true;
        const UInt32 n = fIn.U32();
        return fIn.Ok() && fIn.Skip(n);
    }

    // Patterns are aligned to local coordinates: after an origin change
    // the picture's patterns keep their phase on the pixels.
    bool ApplyPatterns()
    {
        // Only the origin modulo 8 matters, as patterns repeat every 8 pixels. The mask gives 0 to
        // 7 for negative origins too: -3 becomes 5.
        const int dh = fOriginH & 7, dv = fOriginV & 7;
        auto shift = [&](const Pattern& in, Pattern& out) {
            for (int r = 0; r < 8; ++r) {
                const unsigned row = in.pat[(r + dv) & 7];
                // Rotates the row left by dh: 0x81 with dh = 1 becomes 0x03. With dh = 0 the right
                // shift by 8 leaves nothing and the row is unchanged.
                out.pat[r] = static_cast<UInt8>(((row << dh) | (row >> (8 - dh))) & 0xFF);
            }
        };
        // The raw patterns stay as they were read. Shifting the port's copies instead would add
        // the earlier offsets in again at each origin change.
        shift(fPnPatRaw, fP.pnPat);
        shift(fBkPatRaw, fP.bkPat);
        shift(fFillPatRaw, fFillPat);
        auto shiftColours = [&](const std::shared_ptr<QyColourPattern>& in) -> std::shared_ptr<const QyColourPattern> {
            if (!in) return nullptr;
            auto out = std::make_shared<QyColourPattern>();
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) out->px[r * 8 + c] = in->px[((r + dv) & 7) * 8 + ((c + dh) & 7)];
            return out;
        };
        fP.pnColourPat = shiftColours(fPnColourRaw);
        fP.bkColourPat = shiftColours(fBkColourRaw);
        fP.fillColourPat = shiftColours(fFillColourRaw);
        return true;
    }

    static bool NoColours(std::shared_ptr<QyColourPattern>& colours)
    {
        // Returns true so that it can stand in the chain of conditions in Do.
        colours.reset();
        return true;
    }

    bool Comment()
    {
        const SInt16 kind = fIn.S16();
        const UInt16 size = fIn.U16();
        const UInt8* d = fIn.Take(size);
        if (!d && size) return false;
        if (kind == kTextBeginComment && size >= 6) {
            // The angle is the second word of the data. Only quarter turns are honoured, and any
            // other angle draws the text upright.
            const SInt16 angle = static_cast<SInt16>((d[2] << 8) | d[3]);
            fTextAngle = angle == 90 || angle == -90 ? angle : 0;
        } else if (kind == kTextEndComment) {
            fTextAngle = 0;
        } else if (kind != kTextCenterComment) {
            PassComment(kind, d, size);
        }
        return true;
    }

    // Comments other than the text ones (which turned text records anew)
    // go on to the port, so that a recording the picture is played into
    // keeps its groups, polygons, line widths and printer passages.
    static void PassComment(SInt16 kind, const UInt8* data, UInt16 size)
    {
        Handle h = nullptr;
        // If the handle cannot be made, the comment still goes on, with its kind and no data.
        if (size > 0 && data != nullptr && (h = NewHandle(size)) != nullptr) std::memcpy(*h, data, size);
        PicComment(kind, h != nullptr ? static_cast<SInt16>(size) : 0, h);
        // The handle belongs to this function, which disposes of it once the call is back.
        if (h != nullptr) DisposeHandle(h);
    }

    bool Pat(Pattern& pat)
    {
        const UInt8* b = fIn.Take(8);
        if (!b) return false;
        std::memcpy(pat.pat, b, 8);
        return true;
    }

    bool CountedText()
    {
        const UInt8 n = fIn.U8();
        const UInt8* t = fIn.Take(n);
        if (!fIn.Ok()) return false;
        // An empty text has no bytes to point at, so an empty string keeps Text from taking it for
        // a fault.
        return Text(t ? t : reinterpret_cast<const UInt8*>(""), n);
    }

    bool FontName()
    {
        const UInt16 len = fIn.U16();
        const UInt8* d = fIn.Take(len);
        // The data is a two-byte number, a length byte and the name, so the name may use at most
        // len - 3 bytes. The copy below relies on this.
        if (!d || len < 3 || d[2] > len - 3) return false;
        const SInt16 id = static_cast<SInt16>((d[0] << 8) | d[1]);
        Str255 name;
        std::memcpy(name, d + 2, 1u + d[2]);
        SInt16 number = 0;
        GetFNum(name, &number);
        // A family we know by name keeps its look; otherwise the number stands.
        if (number != 0 || id == 0) fFontNames[id] = number;
        return true;
    }

    bool RectFamily(UInt16 op)
    {
        // The low three bits are the verb, bit 3 means the last rectangle again, and the high
        // digit is the shape: 0x59 paints the last oval.
        const int verb = op & 7;
        const UInt16 group = op & 0xF0;            // 0x30 rect, 0x40 rrect, 0x50 oval, 0x60 arc
        const bool same = (op & 0x08) != 0;
        if (verb > kVerbFill) {
            // Reserved neighbours: their data is what the family's takes.
            if (same) return group == 0x60 ? fIn.Skip(4) : true;
            return fIn.Skip(group == 0x60 ? 12 : 8);
        }
        // Kept unmapped, so that a repeat after an origin change lands in the right place.
        if (!same) fLastRect = fIn.RectTLBR();
        SInt16 start = 0, arc = 0;
        // Arcs carry their angles even when the rectangle is repeated.
        if (group == 0x60) {
            start = fIn.S16();
            arc = fIn.S16();
        }
        if (!fIn.Ok()) return false;
        RectShape(group, verb, fLastRect, start, arc);
        return true;
    }

    bool PolyFamily(UInt16 op)
    {
        const int verb = op & 7;
        const bool same = (op & 0x08) != 0;
        if (same) {
            // Repeating a polygon before one was read draws nothing and is not a fault.
            if (verb <= kVerbFill && fHaveLastPoly) PolyShape(verb, fLastPoly);
            return true;
        }
        if (verb > kVerbFill) {
            const UInt16 size = fIn.U16();
            // The size counts its own two bytes. A value below 2 would wrap to a huge number in
            // the subtraction.
            return size >= 2 && fIn.Skip(size - 2u);
        }
        if (!DecodePolygon(fIn, fLastPoly)) return false;
        fHaveLastPoly = true;
        PolyShape(verb, fLastPoly);
        return true;
    }

    bool RgnFamily(UInt16 op)
    {
        const int verb = op & 7;
        const bool same = (op & 0x08) != 0;
        if (same) {
            if (verb <= kVerbFill) RgnShape(verb, fLastRgn);
            return true;
        }
        if (verb > kVerbFill) {
            const UInt16 size = fIn.U16();
            return size >= 2 && fIn.Skip(size - 2u);
        }
        // The decoded region also serves the repeat opcodes, in picture coordinates.
        if (!DecodeRegion(fIn, fLastRgn)) return false;
        RgnShape(verb, fLastRgn);
        return true;
    }

    GrafPort& fP;
    Reader fIn;
    // The same bytes that fIn reads, used to look ahead at the version and header without
    // consuming them.
    const UInt8* fData;
    size_t fSize;
    bool fV2 = false;
    Rect fSrc{0, 0, 0, 0};
    Rect fDst;
    bool fIdentity = false;
    SInt32 fOriginH = 0, fOriginV = 0;
    QDRegion fBaseClip;
    bool fBaseWide = true;

    // These three are in picture coordinates and are mapped or scaled only when something is
    // drawn.
    Point fPen{0, 0};
    Point fTxLoc{0, 0};
    Point fOvSize{0, 0};
    Pattern fFillPat = kBlackPat;
    // Patterns as read from the picture; the port and fFillPat hold the copies shifted to the
    // origin.
    Pattern fPnPatRaw = kBlackPat, fBkPatRaw = kWhitePat, fFillPatRaw = kBlackPat;
    std::shared_ptr<QyColourPattern> fPnColourRaw, fBkColourRaw, fFillColourRaw;   // none: one-bit
    Rect fLastRect{0, 0, 0, 0};
    std::vector<Point> fLastPoly;
    bool fHaveLastPoly = false;
    QDRegion fLastRgn;
    QDRegion fPicClip;
    bool fHavePicClip = false;
    SInt16 fTextAngle = 0;
    // Covers the whole picture and is only ever reduced.
    SInt64 fBudget = kMaxPlayWork;
    bool fOverBudget = false;
    std::map<SInt16, SInt16> fFontNames;
};

}  // namespace

void DrawPicture(PicHandle pic, const Rect* dstRect)
{
    gLastPictureError = noErr;
    // Without a picture or a destination nothing is drawn, and the error stays at noErr.
    if (!pic || !*pic || !dstRect) return;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(pic));
    // Checked before the port is touched, so a refused picture needs no restoring.
    if (size < static_cast<Size>(kHeadSize) || static_cast<size_t>(size) > kMaxPictureBytes) {
        gLastPictureError = pictureDataErr;
        return;
    }
    GrafPort& p = Current();
    // The copy must be taken before Run, which overwrites the port's settings at its start.
    const SavedState saved(p);
    Player player(p, reinterpret_cast<const UInt8*>(*pic), static_cast<size_t>(size), *dstRect);
    // Every way in which Run stops early ends in the same error, a spent budget included; what was
    // drawn until then stays.
    if (!player.Run()) gLastPictureError = pictureDataErr;
    saved.Restore(p);
}

// Reading the error does not clear it; it holds until the next DrawPicture.
OSErr QDError() { return gLastPictureError; }
