// Ports, pen and colour state, and the span filler every drawing call ends in.
#include "Platform/QuickDraw/QDPrivate.h"

#include <algorithm>

namespace {

// Null means no port is selected; QyCurrentPort then hands out the scratch port, so read the
// current port through it or Current rather than from here.
GrafPtr gCurrentPort = nullptr;
GrafPtr gScratchPort = nullptr;

// In each row byte the high bit is the leftmost pixel. kLtGray's 0x88 sets pixels 0 and 4 and its
// 0x22 pixels 2 and 6, so 16 of 64 are set; kDkGray is its exact complement with 48.
const Pattern kBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Pattern kWhite{{0, 0, 0, 0, 0, 0, 0, 0}};
const Pattern kGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
const Pattern kLtGray{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kDkGray{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// Only an all-ones pattern counts. The result lets FillDeviceSpan skip the pattern lookup and take
// its plain fill and invert loops.
bool IsSolid(const Pattern& p)
{
    for (UInt8 b : p.pat)
        if (b != 0xFF) return false;
    return true;
}

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The mode actually applied: boolean modes 0..15 keep their operation and
// not-flag (pattern and source forms draw shapes alike); the rest as given.
SInt16 NormaliseMode(SInt16 mode)
{
    // The dither flag goes first, so that a mode combined with it still reaches the tests below as
    // its base mode.
    if (mode & ditherCopy) mode &= ~ditherCopy;
    if (mode == grayishTextOr) return srcOr;
    if (mode == hilite) return srcXor;
    // Masking with 7 folds the pattern forms 8..15 onto the source forms 0..7: patXor (10) becomes
    // 2, like srcXor. Bits 0 and 1 are then the operation and bit 2 the not-flag, which
    // FillDeviceSpan relies on.
    if (mode >= 0 && mode < 16) return mode & 7;
    if (mode >= blend && mode <= adMin) return mode;
    return srcCopy;
}

}  // namespace

namespace qd {

uint32_t ToPixel32(const RGBColor& c)
{
    // Keeps the high byte of each 16-bit component and sets alpha to opaque, which marks the pixel
    // as painted for ArithmeticTransfer.
    return 0xFF000000u | (static_cast<uint32_t>(c.red >> 8) << 16) |
           (static_cast<uint32_t>(c.green >> 8) << 8) | static_cast<uint32_t>(c.blue >> 8);
}

RGBColor FromPixel32(uint32_t px)
{
    const uint16_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    // Multiplying by 0x101 repeats the byte in both halves: 0x80 becomes 0x8080 and 0xFF becomes
    // 0xFFFF, so full intensity stays full and ToPixel32 gets the same byte back. Alpha is
    // dropped.
    return RGBColor{static_cast<uint16_t>(r * 0x101), static_cast<uint16_t>(g * 0x101),
                    static_cast<uint16_t>(b * 0x101)};
}

uint32_t ArithmeticTransfer(uint32_t dst, uint32_t src, SInt16 mode, uint32_t op)
{
    // A pane's unpainted pixels show the white window behind them; their
    // colour reads black, which adMin would turn into a black band.
    if ((dst >> 24) == 0) dst = 0xFFFFFFFFu;
    uint32_t out = 0xFF000000u;
    // Blue, green and red are worked out separately, so no carry or borrow crosses into the next
    // component; alpha comes out opaque whatever the inputs held.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF, o = (op >> shift) & 0xFF;
        int r = d;
        switch (mode) {
            // The operation colour is the source's weight, and 127 rounds to nearest. With s 200,
            // d 100 and o 128: (25600 + 12700 + 127) / 255 = 150. A weight of 255 gives the
            // source, 0 keeps the destination.
            case blend: r = (s * o + d * (255 - o) + 127) / 255; break;
            // The operation colour is the ceiling of the sum here, and the floor of the difference
            // in subPin.
            case addPin: r = std::min(s + d, o); break;
            // The over modes wrap instead of pinning: 200 + 100 gives 44 here, and 10 - 20 gives
            // 246 in subOver.
            case addOver: r = (s + d) & 0xFF; break;
            case subPin: r = std::max(d - s, o); break;
            case addMax: r = std::max(s, d); break;
            case subOver: r = (d - s) & 0xFF; break;
            case adMin: r = std::min(s, d); break;
            default: r = s; break;
        }
        out |= static_cast<uint32_t>(Clamp255(r)) << shift;
    }
    return out;
}

GrafPort& Current() { return *QyCurrentPort(); }

FillSpec PenSpec(const GrafPort& p)
{
    // The colour pattern is a borrowed pointer that the port's shared_ptr keeps alive, so a spec
    // must not outlive the port's hold on that pattern. The pattern and colours are copies, so
    // later port changes do not reach a spec already made.
    return FillSpec{NormaliseMode(p.pnMode), p.pnPat, IsSolid(p.pnPat), p.fgColor, p.bgColor, p.opColor,
                    p.pnColourPat.get()};
}

FillSpec PatSpec(const GrafPort& p, const Pattern& pat, SInt16 mode)
{
    // The colour pattern pointer stays null here, so these fills use the one-bit pattern in the
    // port's two colours.
    return FillSpec{NormaliseMode(mode), pat, IsSolid(pat), p.fgColor, p.bgColor, p.opColor};
}

FillSpec EraseSpec(const GrafPort& p)
{
    // The background pattern in the back colour: its set bits take the back
    // colour too, so an all-white pattern and a solid one both erase plainly.
    return FillSpec{srcCopy, kBlack, true, p.bgColor, p.bgColor, p.opColor, p.bkColourPat.get()};
}

FillSpec InvertSpec(const GrafPort& p)
{
    // Xor ignores both colours and flips the pixels under the shape, so filling the same shape
    // twice restores them.
    return FillSpec{srcXor, kBlack, true, p.fgColor, p.bgColor, p.opColor};
}

// Only the clip's bounding box is applied. Callers must intersect with a non-rectangular clip
// themselves, as FillLocalRect and FillLocalRegion do.
QRect VisibleLocal(const GrafPort& p)
{
    const QImage& img = p.target->Image();
    // The size is the smaller of port and image, because PortSize can make the port larger than
    // its image: a port 300 wide over an image 200 wide yields 200, which keeps spans inside the
    // pixel rows.
    QRect r(p.portRect.left, p.portRect.top, std::min<int>(p.portRect.right - p.portRect.left, img.width()),
            std::min<int>(p.portRect.bottom - p.portRect.top, img.height()));
    if (!p.clipIsWide)
        r &= QRect(p.clip.Left(), p.clip.Top(), p.clip.Right() - p.clip.Left(), p.clip.Bottom() - p.clip.Top());
    return r;
}

// Coordinates are image pixels and are not checked here, so y, x0 and x1 must already lie within
// the image. The port rect serves only to align patterns.
void FillDeviceSpan(GrafPort& p, int y, int x0, int x1, const FillSpec& s)
{
    if (x1 <= x0) return;
    QImage& img = p.target->Image();
    // Patterns are aligned to local coordinates, so neighbouring shapes join without a seam. The
    // mask also works below zero: with portRect.top -3, image row 0 is local row -3 and takes
    // pattern row 5.
    const int ly = y + p.portRect.top;
    const UInt8 patRow = s.pat.pat[ly & 7];
    auto bit = [&](int x) { return s.solid || ((patRow >> (7 - ((x + p.portRect.left) & 7))) & 1); };
    const SInt16 mode = s.mode;
    const bool boolean = mode < 8;
    const bool notForm = boolean && (mode & 4);
    // 0 copies, 1 ors, 2 inverts, 3 paints the back colour. Arithmetic modes and transparent get
    // -1, which sends them to the default branches below.
    const int op = boolean ? (mode & 3) : -1;

    // Copy and or both overwrite every pixel of the span with the colour pattern. Other modes and
    // the not-forms fall through to the one-bit pattern.
    if (s.colours != nullptr && !notForm && (op == 0 || op == 1)) {
        // A colour pattern, aligned to local coordinates like the one-bit ones.
        const uint32_t* patRowPx = s.colours->px + (ly & 7) * 8;
        if (img.depth() == 32) {
            uint32_t* row = reinterpret_cast<uint32_t*>(img.bits() + static_cast<qsizetype>(y) * img.bytesPerLine());
            // Alpha is forced on because ArithmeticTransfer takes a pixel with zero alpha for
            // unpainted white.
            for (int x = x0; x < x1; ++x) row[x] = patRowPx[(x + p.portRect.left) & 7] | 0xFF000000u;
        } else if (img.format() == QImage::Format_Indexed8) {
            uint8_t* row = img.bits() + static_cast<qsizetype>(y) * img.bytesPerLine();
            for (int x = x0; x < x1; ++x)
                row[x] = static_cast<uint8_t>(NearestIndex(p, FromPixel32(patRowPx[(x + p.portRect.left) & 7])));
        }
        p.dirty |= QRect(x0, y, x1 - x0, 1);
        return;
    }
    if (img.depth() == 32) {
        uint32_t* row = reinterpret_cast<uint32_t*>(img.bits() + static_cast<qsizetype>(y) * img.bytesPerLine());
        const uint32_t fg = ToPixel32(s.fg), bg = ToPixel32(s.bg), opc = ToPixel32(s.op);
        if (op == 0 && s.solid) {
            // A solid pattern under a not-form has every bit turned off, so the whole span takes
            // the back colour.
            std::fill(row + x0, row + x1, notForm ? bg : fg);
        } else if (op == 2 && s.solid && !notForm) {
            // The mask leaves alpha alone; only the colour bits flip.
            for (int x = x0; x < x1; ++x) row[x] ^= 0x00FFFFFFu;
        } else {
            for (int x = x0; x < x1; ++x) {
                // Comparing with notForm inverts the pattern bit for the not-forms, so the cases
                // below need only the plain operations.
                const bool b = bit(x) != notForm;
                uint32_t& d = row[x];
                switch (op) {
                    case 0: d = b ? fg : bg; break;
                    case 1: if (b) d = fg; break;
                    case 2: if (b) d ^= 0x00FFFFFFu; break;
                    case 3: if (b) d = bg; break;
                    default:
                        if (mode == transparent) {
                            if (b) d = fg;
                        } else {
                            d = ArithmeticTransfer(d, b ? fg : bg, mode, opc);
                        }
                        break;
                }
            }
        }
    } else if (img.format() == QImage::Format_Indexed8) {
        uint8_t* row = img.bits() + static_cast<qsizetype>(y) * img.bytesPerLine();
        // The back colour's index is looked up only when a case below can write it. A plain solid
        // copy never reads bgi, so its 0 is harmless there.
        const bool needsBack = (op == 0 && (!s.solid || notForm)) || op == 3;
        const int fgi = NearestIndex(p, s.fg), bgi = needsBack ? NearestIndex(p, s.bg) : 0;
        const uint32_t fg = ToPixel32(s.fg), bg = ToPixel32(s.bg), opc = ToPixel32(s.op);
        for (int x = x0; x < x1; ++x) {
            const bool b = bit(x) != notForm;
            uint8_t& d = row[x];
            switch (op) {
                case 0: d = static_cast<uint8_t>(b ? fgi : bgi); break;
                case 1: if (b) d = static_cast<uint8_t>(fgi); break;
                // This flips the index, not the colour: 3 becomes 252. What shows depends on the
                // colour table, but a second pass still restores the pixel.
                case 2: if (b) d = static_cast<uint8_t>(d ^ 0xFF); break;
                case 3: if (b) d = static_cast<uint8_t>(bgi); break;
                default:
                    if (mode == transparent) {
                        if (b) d = static_cast<uint8_t>(fgi);
                    } else {
                        // Indices cannot be mixed arithmetically, so the pixel goes through its
                        // table colour, the transfer, and back to the nearest index.
                        const uint32_t r = ArithmeticTransfer(ToPixel32(IndexColor(p, d)), b ? fg : bg, mode, opc);
                        d = static_cast<uint8_t>(NearestIndex(p, FromPixel32(r)));
                    }
                    break;
            }
        }
    }
    // The dirty rectangle is in image pixels and grows to the bounding box of all spans until
    // QyTakeDirtyRect resets it.
    p.dirty |= QRect(x0, y, x1 - x0, 1);
}

void FillLocalRect(GrafPort& p, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom, const FillSpec& s)
{
    if (right <= left || bottom <= top) return;
    // A clip that is not a rectangle needs a real region intersection, since VisibleLocal knows
    // only its box.
    if (!p.clipIsWide && !p.clip.IsRectangular()) {
        FillLocalRegion(p, QDRegion::FromBounds(left, top, right, bottom), s);
        return;
    }
    const QRect vis = VisibleLocal(p) & QRect(left, top, right - left, bottom - top);
    if (vis.isEmpty()) return;
    // Subtracting the port's top-left turns local into image coordinates: with portRect.left -20,
    // local -20 is image column 0.
    const int dx = -p.portRect.left, dy = -p.portRect.top;
    // QRect's bottom() and right() are inclusive, hence <= here and the + 1 that makes the span
    // half-open: left 10 with width 5 has right() 14 and fills [10, 15).
    for (int y = vis.top(); y <= vis.bottom(); ++y)
        FillDeviceSpan(p, y + dy, vis.left() + dx, vis.right() + 1 + dx, s);
}

void FillLocalRegion(GrafPort& p, const QDRegion& rgn, const FillSpec& s)
{
    if (rgn.IsEmpty()) return;
    const QRect vis = VisibleLocal(p);
    if (vis.isEmpty()) return;
    const int dx = -p.portRect.left, dy = -p.portRect.top;
    // Each rectangle of the region is cut to the visible box before any span is filled, which
    // meets FillDeviceSpan's precondition.
    auto fill = [&](SInt32 l, SInt32 t, SInt32 r, SInt32 b) {
        const QRect q = vis & QRect(l, t, r - l, b - t);
        if (q.isEmpty()) return;
        for (int y = q.top(); y <= q.bottom(); ++y) FillDeviceSpan(p, y + dy, q.left() + dx, q.right() + 1 + dx, s);
    };
    // With a wide or rectangular clip, vis already does all the clipping, so the costlier
    // intersection is skipped.
    if (p.clipIsWide || p.clip.IsRectangular())
        rgn.ForEachRect(fill);
    else
        QDRegion::Intersection(rgn, p.clip).ForEachRect(fill);
}

}  // namespace qd

using namespace qd;

// --- ports ----------------------------------------------------------------------

GrafPtr QyNewPort(QyPortTarget* target, const Rect& portRect, bool ownsTarget)
{
    auto* port = new GrafPort;
    port->target = target;
    // Drawing goes through target in either case; ownedTarget only decides who deletes it. When
    // the port does not own it, the caller must keep the target alive as long as the port draws.
    if (ownsTarget) port->ownedTarget.reset(target);
    port->portRect = portRect;
    // While clipIsWide stays true this region is not used for clipping, but GetClip and
    // GetPortClipRect report it.
    port->clip = QDRegion::FromBounds(-32768, -32768, 32767, 32767);
    port->pixMap.bounds = portRect;
    port->pixMap.pmExt = port;
    return port;
}

void QyDisposePort(GrafPtr port)
{
    if (!port) return;
    // Clearing the current port keeps later drawing calls off the deleted one; they go to the
    // scratch port until the next SetPort.
    if (gCurrentPort == port) gCurrentPort = nullptr;
    // An open polygon is held by a plain handle that the port's destructor would not release,
    // unlike the region and picture recorders.
    if (port->polyRecording) KillPoly(port->polyRecording);
    delete port;
}

QRect QyTakeDirtyRect(GrafPtr port)
{
    const QRect r = port->dirty;
    port->dirty = QRect();
    return r;
}

void GetPort(GrafPtr* port)
{
    // With no port selected this yields the scratch port, not null.
    if (port) *port = QyCurrentPort();
}

void SetPort(GrafPtr port) { gCurrentPort = port; }

GrafPtr QyCurrentPort()
{
    if (gCurrentPort) return gCurrentPort;
    // The one-pixel world is made on first need and then reused, so calls made before any SetPort
    // still have state and an image to work on.
    if (!gScratchPort) {
        const Rect r{0, 0, 1, 1};
        NewGWorld(&gScratchPort, 32, &r, nullptr, nullptr, 0);
    }
    return gScratchPort;
}

Boolean QDIsPortBuffered(CGrafPtr port) { return port && port->isGWorld; }

Rect* GetPortBounds(CGrafPtr port, Rect* rect)
{
    if (rect) *rect = port ? port->portRect : Rect{0, 0, 0, 0};
    return rect;
}

void SetOrigin(SInt16 h, SInt16 v)
{
    GrafPort& p = Current();
    const int w = p.portRect.right - p.portRect.left, hgt = p.portRect.bottom - p.portRect.top;
    // The size is kept and no pixel moves; only the coordinates change. After SetOrigin(10, 20),
    // local h 10, v 20 names the image's top-left pixel. The clip and pen position keep their
    // numbers and so fall on other pixels.
    p.portRect = Rect{v, h, static_cast<SInt16>(v + hgt), static_cast<SInt16>(h + w)};
    p.pixMap.bounds = p.portRect;
}

void PortSize(SInt16 width, SInt16 height)
{
    GrafPort& p = Current();
    // Only the port rect changes, anchored at its top-left; the image keeps its size, and
    // VisibleLocal limits drawing to the smaller of the two.
    p.portRect.right = static_cast<SInt16>(p.portRect.left + width);
    p.portRect.bottom = static_cast<SInt16>(p.portRect.top + height);
}

void ClipRect(const Rect* r)
{
    GrafPort& p = Current();
    p.clip = QDRegion(*r);
    // Without this the new clip would be stored but ignored, as the fill functions test clipIsWide
    // first.
    p.clipIsWide = false;
}

void SetClip(RgnHandle rgn)
{
    GrafPort& p = Current();
    p.clip = RegionOf(rgn);
    p.clipIsWide = false;
}

void GetClip(RgnHandle rgn)
{
    if (rgn) SetRegion(rgn, Current().clip);
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn)
{
    if (port && clipRgn) SetRegion(clipRgn, port->clip);
    return clipRgn;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn)
{
    if (!port) return;
    port->clip = RegionOf(clipRgn);
    port->clipIsWide = false;
}

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn)
{
    // This is the whole port rect; neither the clip nor the image's size narrows it.
    if (port && visRgn) SetRegion(visRgn, QDRegion(port->portRect));
    return visRgn;
}

void GetPortClipRect(CGrafPtr port, Rect* r)
{
    if (r) *r = port ? port->clip.Bounds() : Rect{0, 0, 0, 0};
}

void LocalToGlobal(Point* pt)
{
    GrafPort& p = Current();
    const Point g = p.target->GlobalTopLeft();
    // Goes by way of image coordinates: with portRect.left -20 and the image at global 100, local
    // 5 is image column 25 and global 125. GlobalToLocal undoes the same two steps.
    pt->h = static_cast<SInt16>(pt->h - p.portRect.left + g.h);
    pt->v = static_cast<SInt16>(pt->v - p.portRect.top + g.v);
}

void GlobalToLocal(Point* pt)
{
    GrafPort& p = Current();
    const Point g = p.target->GlobalTopLeft();
    pt->h = static_cast<SInt16>(pt->h + p.portRect.left - g.h);
    pt->v = static_cast<SInt16>(pt->v + p.portRect.top - g.v);
}

// --- pen and colour ---------------------------------------------------------------

void PenNormal()
{
    // Resets size, mode and pattern only; the pen's position, hide count and colours stay.
    GrafPort& p = Current();
    p.pnSize = Point{1, 1};
    p.pnMode = patCopy;
    p.pnPat = kBlack;
}

// Point holds v before h, so the height comes first.
void PenSize(SInt16 width, SInt16 height) { Current().pnSize = Point{height, width}; }
void PenMode(SInt16 mode) { Current().pnMode = mode; }
void PenPat(const Pattern* pat) { if (pat) Current().pnPat = *pat; }
void BackPat(const Pattern* pat) { if (pat) Current().bkPat = *pat; }
// Hiding is counted, with the pen hidden below zero: two HidePen calls need two ShowPen calls
// before it shows again.
void HidePen() { --Current().pnVis; }
void ShowPen() { ++Current().pnVis; }

void GetPenState(PenState* state)
{
    const GrafPort& p = Current();
    *state = PenState{p.pnLoc, p.pnSize, p.pnMode, p.pnPat};
}

void SetPenState(const PenState* state)
{
    GrafPort& p = Current();
    // The position is restored along with size, mode and pattern, so a GetPenState and SetPenState
    // pair also undoes pen movement. Colours and the hide count are not part of the state.
    p.pnLoc = state->pnLoc;
    p.pnSize = state->pnSize;
    p.pnMode = state->pnMode;
    p.pnPat = state->pnPat;
}

void GetPen(Point* pt) { *pt = Current().pnLoc; }

Point* GetPortPenLocation(CGrafPtr port, Point* pt)
{
    *pt = port->pnLoc;
    return pt;
}

Point* GetPortPenSize(CGrafPtr port, Point* pt)
{
    *pt = Point{port->pnSize.v, port->pnSize.h};
    return pt;
}

// Returns the mode as it was set; NormaliseMode is applied only when a FillSpec is built.
SInt32 GetPortPenMode(CGrafPtr port) { return port->pnMode; }

Pattern* GetQDGlobalsBlack(Pattern* pat) { *pat = kBlack; return pat; }
Pattern* GetQDGlobalsWhite(Pattern* pat) { *pat = kWhite; return pat; }
Pattern* GetQDGlobalsGray(Pattern* pat) { *pat = kGray; return pat; }
Pattern* GetQDGlobalsLightGray(Pattern* pat) { *pat = kLtGray; return pat; }
Pattern* GetQDGlobalsDarkGray(Pattern* pat) { *pat = kDkGray; return pat; }

void RGBForeColor(const RGBColor* c) { Current().fgColor = *c; }
void RGBBackColor(const RGBColor* c) { Current().bgColor = *c; }
void GetForeColor(RGBColor* c) { *c = Current().fgColor; }
void GetBackColor(RGBColor* c) { *c = Current().bgColor; }
void OpColor(const RGBColor* c) { Current().opColor = *c; }

static RGBColor ClassicColor(SInt32 c)
{
    switch (c) {
        case whiteColor: return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        case yellowColor: return RGBColor{0xFFFF, 0xFFFF, 0};
        case magentaColor: return RGBColor{0xFFFF, 0, 0xFFFF};
        case redColor: return RGBColor{0xFFFF, 0, 0};
        case cyanColor: return RGBColor{0, 0xFFFF, 0xFFFF};
        case greenColor: return RGBColor{0, 0xFFFF, 0};
        case blueColor: return RGBColor{0, 0, 0xFFFF};
        // Black, and any value that is not one of the constants above, ends here.
        default: return RGBColor{0, 0, 0};
    }
}

void ForeColor(SInt32 classicColor) { Current().fgColor = ClassicColor(classicColor); }
void BackColor(SInt32 classicColor) { Current().bgColor = ClassicColor(classicColor); }
