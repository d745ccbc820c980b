// Recording a port's drawing as PICT version 2. The recorder keeps the state
// the picture has been told so far (pen, colours, text, clip, origin) and,
// before each drawing call, writes only what changed, as the toolbox did.
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/QDPictFormat.h"
#include "Platform/QuickDraw/QDPrivate.h"
#include "Platform/Toolbox/MacMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qd;
using namespace qdpict;

namespace {

// Turns drawing calls on a port into picture opcodes while a recording is open. OpenCPicture
// writes the head into a recorder's buffer and hangs the recorder on the current port. The
// PicRecord functions then fetch it through Begin, which first writes changed origin, clip and
// colours, and append their own opcodes. ClosePicture patches the size and copies the buffer into
// the handle the caller has held since opening. KillPicture may dispose of that handle midway, so
// recorders are also listed globally, and one without a handle ignores further drawing.
constexpr Fixed k72dpi = 72 << 16;
// Direct pixel maps hold at most 0x3FFF row bytes, and the player takes
// no side longer than kMaxPixMapSide: larger copies go in tiles.
constexpr SInt32 kMaxTileSide = 4000;

bool SamePattern(const Pattern& a, const Pattern& b) { return std::memcmp(a.pat, b.pat, 8) == 0; }

// A port's clip before anyone limits it.
const QDRegion& WideClip()
{
    static const QDRegion wide = QDRegion::FromBounds(-32768, -32768, 32767, 32767);
    return wide;
}

}  // namespace

class QyPicRecorder {
public:
    PicHandle handle = nullptr;   // nil once killed: the rest is dropped
    // Holds the picture from its size word onwards. The handle is not touched while drawing goes
    // on; ClosePicture copies these bytes over in one go.
    Writer out;

    // The state the picture holds so far; a player starts from the same.
    Point pnSize{1, 1};
    SInt16 pnMode = patCopy;
    Pattern pnPat = kBlackPat;
    Pattern bkPat = kWhitePat;
    // The port has no field to compare this with: the fill pattern arrives as an argument of the
    // drawing call.
    Pattern fillPat = kBlackPat;
    RGBColor fg{0, 0, 0};
    RGBColor bg{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor op{0, 0, 0};
    SInt16 txFont = 0;
    Style txFace = 0;
    SInt16 txMode = srcOr;
    SInt16 txSize = 0;
    // Corner size of the last round rectangle, with the oval's height in v and its width in h.
    Point ovSize{0, 0};
    QDRegion clip = WideClip();
    // Forces the clip out again even when the port's clip equals the recorded one, because an
    // origin change gives the same numbers another place.
    bool clipStale = false;
    // OpenCPicture sets these to the port's corner at that moment, so the picture holds just the
    // later moves.
    SInt16 originH = 0, originV = 0;
    bool penKnown = false;        // where the last line ended, for LineFrom
    Point pen{0, 0};
    // Fonts already looked up, including those that turned out to have no name, so that the lookup
    // is not repeated.
    std::vector<SInt16> namedFonts;
};

namespace {

// The buffer of the last recording closed, kept for the next one: a large
// picture's pages are then not faulted in afresh every time.
struct SpareBuffer {
    std::unique_ptr<UInt8[]> bytes;
    size_t capacity = 0;
};
// One buffer shared by all recordings: OpenCPicture swaps it into the new writer and ClosePicture
// swaps a larger one back.
SpareBuffer& Spare()
{
    static SpareBuffer spare;
    return spare;
}

// Non-owning pointers to the open recorders of all ports. The ports own them, and the deleter
// takes a recorder off this list before freeing it.
std::vector<QyPicRecorder*>& Recorders()
{
    static std::vector<QyPicRecorder*> all;
    return all;
}

void SyncOrigin(GrafPort& p, QyPicRecorder& r)
{
    if (p.portRect.left == r.originH && p.portRect.top == r.originV) return;
    r.out.U16(kOrigin);
    // The opcode carries a move, not a position. If the corner goes from 0 to 20 and then to 50,
    // the picture gets 20 and then 30.
    r.out.S16(static_cast<SInt16>(p.portRect.left - r.originH));
    r.out.S16(static_cast<SInt16>(p.portRect.top - r.originV));
    r.originH = p.portRect.left;
    r.originV = p.portRect.top;
    // The remembered pen point was in the old coordinates, so the next line must state its start
    // in full.
    r.penKnown = false;
    // The clip is in local coordinates: say it again in the new ones.
    r.clipStale = !(r.clip == WideClip());
}

void SyncClip(GrafPort& p, QyPicRecorder& r)
{
    // A port that keeps the wide clip writes no clip opcode at all, since the recorder starts from
    // that same clip.
    if (!r.clipStale && p.clip == r.clip) return;
    r.clipStale = false;
    const size_t at = r.out.Size();
    r.out.U16(kClip);
    if (!EncodeRegion(p.clip, r.out)) {
        // Too complex for the 16-bit form: its box is the nearest we can say.
        r.out.Truncate(at + 2);
        EncodeRegion(QDRegion(p.clip.Bounds()), r.out);
    }
    // Remembers the port's real clip even if just its box was written. Otherwise the comparison
    // above would fail on the next call and the box would be written again before each drawing.
    r.clip = p.clip;
}

void SyncColours(GrafPort& p, QyPicRecorder& r)
{
    if (!(p.fgColor == r.fg)) { r.out.U16(kRGBFgCol); r.out.Colour(p.fgColor); r.fg = p.fgColor; }
    if (!(p.bgColor == r.bg)) { r.out.U16(kRGBBkCol); r.out.Colour(p.bgColor); r.bg = p.bgColor; }
    if (!(p.opColor == r.op)) { r.out.U16(kOpColor); r.out.Colour(p.opColor); r.op = p.opColor; }
}

void SyncPen(GrafPort& p, QyPicRecorder& r)
{
    if (!(p.pnSize == r.pnSize)) { r.out.U16(kPnSize); r.out.PointVH(p.pnSize); r.pnSize = p.pnSize; }
    if (p.pnMode != r.pnMode) { r.out.U16(kPnMode); r.out.S16(p.pnMode); r.pnMode = p.pnMode; }
    if (!SamePattern(p.pnPat, r.pnPat)) { r.out.U16(kPnPat); r.out.Put(p.pnPat.pat, 8); r.pnPat = p.pnPat; }
}

void SyncText(GrafPort& p, QyPicRecorder& r)
{
    if (p.txFont != r.txFont) {
        // The name first, once per font, so other programs find the family.
        if (std::find(r.namedFonts.begin(), r.namedFonts.end(), p.txFont) == r.namedFonts.end()) {
            Str255 name;
            GetFontName(p.txFont, name);
            if (name[0] > 0) {
                r.out.U16(kFontName);
                // The data length counts two bytes of font number, the name's length byte and its
                // characters. A six-letter name gives 9, of which the Put below supplies 7.
                r.out.U16(static_cast<UInt16>(3 + name[0]));
                r.out.S16(p.txFont);
                r.out.Put(name, 1u + name[0]);
                // Version 2 opcodes start at even offsets, so data of odd length needs a pad byte
                // that the length above does not count.
                r.out.Align();
            }
            r.namedFonts.push_back(p.txFont);
        }
        r.out.U16(kTxFont);
        r.out.S16(p.txFont);
        r.txFont = p.txFont;
    }
    if (p.txFace != r.txFace) { r.out.U16(kTxFace); r.out.U8(p.txFace); r.out.Align(); r.txFace = p.txFace; }
    if (p.txMode != r.txMode) { r.out.U16(kTxMode); r.out.S16(p.txMode); r.txMode = p.txMode; }
    if (p.txSize != r.txSize) { r.out.U16(kTxSize); r.out.S16(p.txSize); r.txSize = p.txSize; }
}

// The recorder when it still has a picture to fill, its origin and clip
// brought up to date.
QyPicRecorder* Begin(GrafPort& p)
{
    QyPicRecorder* r = p.picRecording.get();
    // After KillPicture the recorder stays on the port without a handle until ClosePicture, and
    // drawing in between is dropped here.
    if (!r || !r->handle) return nullptr;
    // The origin must come before the clip: it decides whether the clip is stale, and the clip
    // that follows is read in the new coordinates.
    SyncOrigin(p, *r);
    SyncClip(p, *r);
    SyncColours(p, *r);
    return r;
}

// Adds to Begin the pen or pattern that this verb uses, and leaves the others unwritten until a
// call needs them. Returns null when there is nothing to record into, so callers must test it
// before writing their opcode.
QyPicRecorder* BeginShape(GrafPort& p, int verb, const Pattern* pat)
{
    QyPicRecorder* r = Begin(p);
    if (!r) return nullptr;
    switch (verb) {
        case kVerbFrame:
        case kVerbPaint:
            SyncPen(p, *r);
            break;
        case kVerbErase:
            if (!SamePattern(p.bkPat, r->bkPat)) { r->out.U16(kBkPat); r->out.Put(p.bkPat.pat, 8); r->bkPat = p.bkPat; }
            break;
        case kVerbFill: {
            // A fill without a pattern is recorded as solid black.
            const Pattern& fp = pat ? *pat : kBlackPat;
            if (!SamePattern(fp, r->fillPat)) { r->out.U16(kFillPat); r->out.Put(fp.pat, 8); r->fillPat = fp; }
            break;
        }
        default:
            break;
    }
    return r;
}

inline bool FitsByte(SInt32 d) { return d >= -128 && d <= 127; }

}  // namespace

// Unlisting comes first, so KillPicture cannot walk onto a freed recorder.
void QyPicRecorderDeleter::operator()(QyPicRecorder* r) const
{
    auto& all = Recorders();
    all.erase(std::remove(all.begin(), all.end(), r), all.end());
    delete r;
}

namespace qd {

void PicRecordLine(GrafPort& p, Point from, Point to)
{
    QyPicRecorder* r = Begin(p);
    if (!r) return;
    SyncPen(p, *r);
    // The differences are taken in 32 bits, because two 16-bit coordinates can lie up to 65535
    // apart.
    const SInt32 dh = to.h - from.h, dv = to.v - from.v;
    const bool shortLine = FitsByte(dh) && FitsByte(dv);
    // A line that starts where the last one ended leaves out its start. From h 10, v 10 to h 100,
    // v 20 is a short line with dh 90 and dv 10; going on to h 300 gives dh 200, too much for a
    // signed byte, so it becomes a LineFrom with a full end point.
    if (r->penKnown && r->pen == from) {
        r->out.U16(shortLine ? kShortLineFrom : kLineFrom);
    } else {
        r->out.U16(shortLine ? kShortLine : kLine);
        r->out.PointVH(from);
    }
    if (shortLine) {
        // The short form stores the horizontal step first, whereas full points are written
        // vertical first.
        r->out.U8(static_cast<UInt8>(dh));
        r->out.U8(static_cast<UInt8>(dv));
    } else {
        r->out.PointVH(to);
    }
    r->pen = to;
    r->penKnown = true;
}

void PicRecordRect(GrafPort& p, int verb, const Rect& rect, const Pattern* pat)
{
    if (QyPicRecorder* r = BeginShape(p, verb, pat)) {
        // The verb is added to the frame opcode, so the verb constants must keep the order of the
        // picture's opcodes. The other shapes rely on the same sum.
        r->out.U16(static_cast<UInt16>(kFrameRect + verb));
        r->out.RectTLBR(rect);
    }
}

void PicRecordRoundRect(GrafPort& p, int verb, const Rect& rect, SInt16 ovalWidth, SInt16 ovalHeight,
                        const Pattern* pat)
{
    QyPicRecorder* r = BeginShape(p, verb, pat);
    if (!r) return;
    const Point ov{ovalHeight, ovalWidth};
    // The shape opcode has no room for the corner size, so it must be set beforehand. Round
    // rectangles with equal corners share one setting.
    if (!(ov == r->ovSize)) {
        r->out.U16(kOvSize);
        r->out.PointVH(ov);
        r->ovSize = ov;
    }
    r->out.U16(static_cast<UInt16>(kFrameRRect + verb));
    r->out.RectTLBR(rect);
}

void PicRecordOval(GrafPort& p, int verb, const Rect& rect, const Pattern* pat)
{
    if (QyPicRecorder* r = BeginShape(p, verb, pat)) {
        r->out.U16(static_cast<UInt16>(kFrameOval + verb));
        r->out.RectTLBR(rect);
    }
}

void PicRecordArc(GrafPort& p, int verb, const Rect& rect, SInt16 startAngle, SInt16 arcAngle, const Pattern* pat)
{
    if (QyPicRecorder* r = BeginShape(p, verb, pat)) {
        r->out.U16(static_cast<UInt16>(kFrameArc + verb));
        r->out.RectTLBR(rect);
        r->out.S16(startAngle);
        r->out.S16(arcAngle);
    }
}

void PicRecordPoly(GrafPort& p, int verb, PolyHandle poly, const Pattern* pat)
{
    if (QyPicRecorder* r = BeginShape(p, verb, pat)) {
        r->out.U16(static_cast<UInt16>(kFramePoly + verb));
        EncodePolygon(poly, r->out);
    }
}

void PicRecordRgn(GrafPort& p, int verb, const QDRegion& rgn, const Pattern* pat)
{
    QyPicRecorder* r = BeginShape(p, verb, pat);
    if (!r) return;
    // Marks the place before the opcode, so that a failed region takes its opcode away with it and
    // the stream stays readable.
    const size_t at = r->out.Size();
    r->out.U16(static_cast<UInt16>(kFrameRgn + verb));
    if (!EncodeRegion(rgn, r->out)) r->out.Truncate(at);   // no 16-bit form: left out
}

// Text opcodes; angle 90 or -90 continues upwards or downwards.
static void WriteText(GrafPort& p, QyPicRecorder* r, const UInt8* text, SInt32 n, Point at, SInt16 angle)
{
    SyncText(p, *r);
    // A text opcode holds at most 255 characters; longer text goes on where
    // the previous piece ended.
    for (SInt32 done = 0; done < n;) {
        // A text of 600 characters goes out as pieces of 255, 255 and 90.
        const SInt32 count = std::min<SInt32>(255, n - done);
        r->out.U16(kLongText);
        r->out.PointVH(at);
        r->out.U8(static_cast<UInt8>(count));
        r->out.Put(text + done, static_cast<size_t>(count));
        r->out.Align();
        // The width of this piece moves the start of the next one: rightwards for level text, and
        // along v for turned text. Since v grows downwards, upward text subtracts it.
        const SInt16 w = TextWidth(text, static_cast<SInt16>(done), static_cast<SInt16>(count));
        if (angle == 0) at.h = static_cast<SInt16>(at.h + w);
        else at.v = static_cast<SInt16>(angle > 0 ? at.v - w : at.v + w);
        done += count;
    }
    r->penKnown = false;
}

void PicRecordText(GrafPort& p, const UInt8* text, SInt32 n, Point at)
{
    if (QyPicRecorder* r = Begin(p)) WriteText(p, r, text, n, at, 0);
}

void PicRecordRotatedText(GrafPort& p, const UInt8* text, SInt32 n, Point at, SInt16 angle)
{
    QyPicRecorder* r = Begin(p);
    if (!r) return;
    // Turned text is bracketed by comments that carry the angle, while the text opcodes between
    // them stay ordinary. Level text needs no bracket.
    if (angle != 0) {
        r->out.U16(kLongComment);
        r->out.S16(kTextBeginComment);
        // The byte count of the six fields that follow: four single bytes and the two-byte angle.
        // It must change with them.
        r->out.S16(6);
        r->out.U8(0);            // justification
        r->out.U8(0);            // flip
        r->out.S16(static_cast<SInt16>(-angle));   // comments turn clockwise
        r->out.U8(0);            // line
        r->out.U8(0);            // comment
        r->out.U16(kLongComment);
        r->out.S16(kTextCenterComment);
        r->out.S16(8);           // the centre is the text's origin
        r->out.U32(0);
        r->out.U32(0);
    }
    WriteText(p, r, text, n, at, angle);
    if (angle != 0) {
        r->out.U16(kShortComment);
        r->out.S16(kTextEndComment);
    }
}

void PicRecordBits(GrafPort& dst, GrafPort& src, const Rect& srcRect, const Rect& dstRect, SInt16 mode,
                   const QDRegion* mask)
{
    const SInt32 width = srcRect.right - srcRect.left, height = srcRect.bottom - srcRect.top;
    // Checked before Begin, so a refused copy leaves no state opcodes behind. The product is taken
    // in 64 bits because two sides of up to 65535 overflow 32.
    if (width <= 0 || height <= 0 || static_cast<SInt64>(width) * height > kMaxPixMapPixels) return;
    QyPicRecorder* r = Begin(dst);
    if (!r) return;
    const QImage& img = src.target->Image();
    const bool indexed = img.format() == QImage::Format_Indexed8;
    auto pixel = [&](SInt32 h, SInt32 v) -> RGBColor {
        // Source rectangles are in the port's local coordinates, while the image counts from its
        // own corner. Points outside the image are recorded as white instead of being read.
        const int x = h - src.portRect.left, y = v - src.portRect.top;
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        if (indexed) return IndexColor(src, img.constScanLine(y)[x]);
        return FromPixel32(reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x]);
    };
    std::vector<UInt8> planes;
    // Tiles row by row; each is a pixel map of its own.
    for (SInt32 top = srcRect.top; top < srcRect.bottom; top += kMaxTileSide)
    for (SInt32 left = srcRect.left; left < srcRect.right; left += kMaxTileSide) {
        const SInt32 right = std::min<SInt32>(srcRect.right, left + kMaxTileSide);
        const SInt32 bottom = std::min<SInt32>(srcRect.bottom, top + kMaxTileSide);
        const SInt32 w = right - left;
        const Rect strip{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(bottom),
                         static_cast<SInt16>(right)};
        Rect to;
        // Both edges of a tile are mapped from the whole source rectangle, not from the tile's own
        // width. One tile's right edge and the next one's left edge thus come from the same input
        // and meet without gap or overlap, even when the copy is scaled.
        to.left = static_cast<SInt16>(MapCoordinate(left, srcRect.left, srcRect.right, dstRect.left, dstRect.right));
        to.right = static_cast<SInt16>(MapCoordinate(right, srcRect.left, srcRect.right, dstRect.left, dstRect.right));
        to.top = static_cast<SInt16>(MapCoordinate(top, srcRect.top, srcRect.bottom, dstRect.top, dstRect.bottom));
        to.bottom = static_cast<SInt16>(MapCoordinate(bottom, srcRect.top, srcRect.bottom, dstRect.top, dstRect.bottom));
        // The width as if unpacked at four bytes a pixel. A full tile gives 4000 * 4 = 16000,
        // below the limit of 16383.
        const UInt16 rowBytes = static_cast<UInt16>(w * 4);

        r->out.U16(mask ? kDirectBitsRgn : kDirectBitsRect);
        r->out.U32(0x000000FF);                 // base address: unused
        // The top bit marks a pixel map rather than an old one-bit map.
        r->out.U16(static_cast<UInt16>(rowBytes | 0x8000));
        r->out.RectTLBR(strip);
        r->out.S16(0);                          // pmVersion
        r->out.S16(4);                          // packType: PackBits per component
        r->out.U32(0);                          // packSize
        r->out.U32(static_cast<UInt32>(k72dpi));
        r->out.U32(static_cast<UInt32>(k72dpi));
        r->out.S16(16);                         // direct pixels
        r->out.S16(32);
        r->out.S16(3);                          // red, green, blue
        r->out.S16(8);
        r->out.U32(0);                          // planeBytes
        r->out.U32(0);                          // pmTable
        r->out.U32(0);                          // reserved
        r->out.RectTLBR(strip);
        r->out.RectTLBR(to);
        r->out.S16(mode);
        if (mask && !EncodeRegion(*mask, r->out)) EncodeRegion(QDRegion(mask->Bounds()), r->out);

        // One row as three runs: all reds, then greens, then blues. With w = 3 they start at 0, 3
        // and 6. The fourth byte that rowBytes counts is not stored in packed rows.
        planes.resize(static_cast<size_t>(w) * 3);
        for (SInt32 v = top; v < bottom; ++v) {
            for (SInt32 i = 0; i < w; ++i) {
                const RGBColor c = pixel(left + i, v);
                planes[i] = static_cast<UInt8>(c.red >> 8);
                planes[w + i] = static_cast<UInt8>(c.green >> 8);
                planes[2 * w + i] = static_cast<UInt8>(c.blue >> 8);
            }
            // True only for a tile one pixel wide, as two pixels already make 8 bytes.
            if (rowBytes < 8) {
                // Rows this short are stored unpacked, four bytes a pixel.
                for (SInt32 i = 0; i < w; ++i) {
                    r->out.U8(0);
                    r->out.U8(planes[i]);
                    r->out.U8(planes[w + i]);
                    r->out.U8(planes[2 * w + i]);
                }
                continue;
            }
            Writer packed;
            PackBits(planes.data(), planes.size(), packed);
            // The format picks the size of the row's count from rowBytes, not from the packed
            // length, because the reader must know it beforehand. A width of 62 gives 248 and a
            // one-byte count; 63 gives 252 and a two-byte count.
            if (rowBytes > 250)
                r->out.U16(static_cast<UInt16>(packed.Size()));
            else
                r->out.U8(static_cast<UInt8>(packed.Size()));
            r->out.Put(packed.Data(), packed.Size());
        }
        // Packed rows can end at an odd offset, so padding comes once after the last row, not
        // between rows.
        r->out.Align();
    }
    r->penKnown = false;
}

}  // namespace qd

// --- the calls ------------------------------------------------------------------------

PicHandle OpenCPicture(const OpenCPicParams* params)
{
    if (!params) return nullptr;
    GrafPort& p = Current();
    // One recording per port: a second open returns null and leaves the first running.
    if (p.picRecording) return nullptr;
    const Fixed hRes = params->hRes > 0 ? params->hRes : k72dpi;
    const Fixed vRes = params->vRes > 0 ? params->vRes : k72dpi;
    // The frame in the head is at 72 dots per inch; the header keeps the
    // rectangle at the picture's own resolution.
    auto at72 = [](SInt16 x, Fixed res) {
        // The product needs 64 bits, since a coordinate of 500 times 72 in 16.16 already passes
        // the signed 32-bit range. At 144 dots per inch, 300 becomes 150.
        return static_cast<SInt16>(static_cast<SInt64>(x) * k72dpi / res);
    };
    const Rect& s = params->srcRect;
    const Rect frame{at72(s.top, vRes), at72(s.left, hRes), at72(s.bottom, vRes), at72(s.right, hRes)};

    auto rec = std::make_unique<QyPicRecorder>();
    Writer& out = rec->out;
    out.U16(0);                    // size: patched when closed
    out.RectTLBR(frame);
    out.U16(kVersionOp);
    out.U16(kVersion2);
    out.U16(kHeaderOp);
    out.S16(-2);                   // extended version 2
    out.U16(0);
    out.U32(static_cast<UInt32>(hRes));
    out.U32(static_cast<UInt32>(vRes));
    out.RectTLBR(s);
    out.U32(0);

    // The handle is a complete (empty) picture from the start.
    Writer head = out;
    head.U16(kOpEndPic);
    head.PatchU16(0, static_cast<UInt16>(head.Size()));
    Handle h = nullptr;
    // The recorder is not yet listed or attached to the port, so on failure it is simply freed and
    // the port stays as it was.
    if (PtrToHand(head.Data(), &h, static_cast<Size>(head.Size())) != noErr || !h) return nullptr;
    // The header was written into the writer's first buffer, so after this swap it has to be put
    // back from the copy in head.
    out.SwapBuffer(Spare().bytes, Spare().capacity);
    out.Put(head.Data(), head.Size() - 2);   // all but the end opcode

    rec->handle = reinterpret_cast<PicHandle>(h);
    rec->originH = p.portRect.left;
    rec->originV = p.portRect.top;
    // Listed while rec still owns the recorder; on the next line ownership passes to the port,
    // whose deleter undoes the listing.
    Recorders().push_back(rec.get());
    p.picRecording.reset(rec.release());
    return p.picRecording->handle;
}

void ClosePicture()
{
    GrafPort& p = Current();
    if (!p.picRecording) return;
    QyPicRecorder& r = *p.picRecording;
    if (r.handle) {
        r.out.Align();
        r.out.U16(kOpEndPic);
        // The size field is 16 bits wide, so larger pictures keep just the low part: 70000 bytes
        // are stored as 4464. The handle's own size is the one to go by.
        r.out.PatchU16(0, static_cast<UInt16>(r.out.Size() & 0xFFFF));
        Handle h = reinterpret_cast<Handle>(r.handle);
        // Resizing keeps the handle the caller already has, but may move its block, so *h must be
        // read after this call.
        SetHandleSize(h, static_cast<Size>(r.out.Size()));
        // Out of memory, the handle keeps its empty picture.
        if (MemError() == noErr) std::memcpy(*h, r.out.Data(), r.out.Size());
    }
    // Comes after the copy, which still needs these bytes. The smaller spare taken in exchange is
    // freed with the recorder.
    if (r.out.Size() > Spare().capacity) r.out.SwapBuffer(Spare().bytes, Spare().capacity);
    p.picRecording.reset();
}

void KillPicture(PicHandle pic)
{
    if (!pic) return;
    // Clears the handle in any recorder still filling this picture, so that ClosePicture will not
    // write into a disposed block. The recorder itself stays until ClosePicture.
    for (QyPicRecorder* r : Recorders())
        if (r->handle == pic) r->handle = nullptr;
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

Rect* QDGetPictureBounds(PicHandle pic, Rect* outRect)
{
    if (!outRect) return outRect;
    *outRect = Rect{0, 0, 0, 0};
    // A missing handle, or one too short for the head, yields the empty rectangle set above.
    if (!pic || !*pic || GetHandleSize(reinterpret_cast<Handle>(pic)) < static_cast<Size>(kHeadSize)) return outRect;
    Reader in(reinterpret_cast<const UInt8*>(*pic), kHeadSize);
    // Steps over the size word to reach the frame, which is at 72 dots per inch.
    in.U16();
    *outRect = in.RectTLBR();
    return outRect;
}

// Tests the recorder, not its handle, so the answer stays true after KillPicture until
// ClosePicture.
Boolean IsPortPictureBeingDefined(GrafPort* port) { return port && port->picRecording != nullptr; }

void PicComment(SInt16 kind, SInt16 dataSize, Handle dataHandle)
{
    // Comments only mean something inside a picture; nothing draws them.
    QyPicRecorder* r = Current().picRecording.get();
    // Takes the recorder directly instead of through Begin: a comment draws nothing, so no changed
    // state has to go before it.
    if (!r || !r->handle) return;
    SInt32 size = dataSize;
    // Trusts the handle over the caller's count: 100 bytes asked from a 40-byte handle record 40.
    // Without data the size becomes 0 and the short form below is used.
    if (size > 0) size = dataHandle && *dataHandle ? std::min<SInt32>(size, GetHandleSize(dataHandle)) : 0;
    if (size <= 0) {
        r->out.U16(kShortComment);
        r->out.S16(kind);
        return;
    }
    r->out.U16(kLongComment);
    r->out.S16(kind);
    r->out.S16(static_cast<SInt16>(size));
    r->out.Put(*dataHandle, static_cast<size_t>(size));
    r->out.Align();
}
