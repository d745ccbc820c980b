// Offscreen worlds over QImage: 32-bit direct (RGB32) and 8-bit indexed
// (Indexed8 with the world's colour table), colour tables, pixels, CopyBits.
#include "Platform/QuickDraw/QDPrivate.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qd;

namespace {

// Keeps the pixels of offscreen worlds in a QImage behind a port and does colour tables, single
// pixels and CopyBits on them. NewGWorld makes the image, wraps it in a target for the port,
// attaches a table if the world is indexed, and then has FillPixMap describe the image in the
// port's PixMap. CopyBits gets back from such a PixMap to its port through pmExt. Indexed ports
// cache their colour searches, so SyncImageColorTable has to run after a table changes. SetCPixel
// and CopyBits write into the image directly and add what they touched to the port's dirty area.
class ImageTarget : public QyPortTarget {
public:
    explicit ImageTarget(QImage img) : fImage(std::move(img)) {}
    QImage& Image() override { return fImage; }

private:
    QImage fImage;
};

GDevice gMainDevice{};
PixMap gMainPixMap{};
PixMapPtr gMainPixMapPtr = &gMainPixMap;
GDPtr gMainDevicePtr = nullptr;
// Null stands for the main device; GetGDevice makes that substitution.
GDHandle gCurrentDevice = nullptr;

// The one device is filled in on the first call. The handle is the address of a static pointer, so
// each call gives the same handle and nobody has to dispose of it.
GDHandle MainDevice()
{
    if (!gMainDevicePtr) {
        gMainPixMap.pixelSize = 32;
        gMainPixMap.pixelType = 16;
        gMainPixMap.cmpCount = 3;
        gMainPixMap.cmpSize = 8;
        // Rect runs top, left, bottom, right: 1920 wide and 1080 high.
        gMainPixMap.bounds = Rect{0, 0, 1080, 1920};
        gMainDevice.gdPMap = &gMainPixMapPtr;
        gMainDevice.gdRect = gMainPixMap.bounds;
        gMainDevice.gdType = 2;   // direct
        gMainDevicePtr = &gMainDevice;
    }
    return &gMainDevicePtr;
}

// A table is an 8-byte header and 8 bytes per entry, so 256 entries take 2056 bytes. ctSize holds
// the count less one. The cleared memory makes each colour black until SetEntry is called, and the
// seed depends on the count alone, so equal seeds do not mean equal colours.
CTabHandle NewTable(int entries)
{
    const Size size = static_cast<Size>(8 + 8 * entries);
    Handle h = NewHandleClear(size);
    if (!h) return nullptr;
    auto t = reinterpret_cast<CTabHandle>(h);
    (**t).ctSeed = 1024 + entries;
    (**t).ctSize = static_cast<SInt16>(entries - 1);
    for (int i = 0; i < entries; ++i) (**t).ctTable[i].value = static_cast<SInt16>(i);
    return t;
}

int TableCount(CTabHandle t) { return t && *t ? (**t).ctSize + 1 : 0; }

// The index is not checked; callers stay below the count given to NewTable.
void SetEntry(CTabHandle t, int i, UInt16 r, UInt16 g, UInt16 b) { (**t).ctTable[i].rgb = RGBColor{r, g, b}; }

// The standard 8-bit table: the 6 x 6 x 6 cube without black, ramps of red,
// green, blue and grey, black last.
CTabHandle StandardTable8()
{
    CTabHandle t = NewTable(256);
    if (!t) return nullptr;
    static const UInt16 cube[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};
    // The ramps hold the multiples of 0x1111 that the cube lacks, so no colour appears twice.
    static const UInt16 ramp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888,
                                    0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
    // The cube has 216 colours and the test against 215 drops its last, black. The four ramps then
    // fill 215 to 254, ten each, which leaves 255 for black. White is index 0, and cube colour (r,
    // g, b) sits at 36r + 6g + b.
    int i = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                if (i < 215) SetEntry(t, i++, cube[r], cube[g], cube[b]);
    for (int k = 0; k < 10; ++k) SetEntry(t, i++, ramp[k], 0, 0);
    for (int k = 0; k < 10; ++k) SetEntry(t, i++, 0, ramp[k], 0);
    for (int k = 0; k < 10; ++k) SetEntry(t, i++, 0, 0, ramp[k]);
    for (int k = 0; k < 10; ++k) SetEntry(t, i++, ramp[k], ramp[k], ramp[k]);
    SetEntry(t, 255, 0, 0, 0);
    return t;
}

// A grey ramp from white (index 0) to black (last index).
CTabHandle GreyTable(int entries)
{
    CTabHandle t = NewTable(entries);
    if (!t) return nullptr;
    for (int i = 0; i < entries; ++i) {
        // Four entries give FFFF, AAAA, 5555 and 0. The division needs at least two entries, which
        // the calls in GetCTable keep to.
        const UInt16 v = static_cast<UInt16>(0xFFFF - (0xFFFF * static_cast<uint32_t>(i)) / (entries - 1));
        SetEntry(t, i, v, v, v);
    }
    return t;
}

// The source must not be null. The copy takes the header with it, so the seed is the source's and
// not the one NewTable set.
CTabHandle CopyTable(CTabHandle src)
{
    const int n = TableCount(src);
    CTabHandle t = NewTable(n);
    if (!t) return nullptr;
    std::memcpy(&(**t), &(**src), static_cast<size_t>(8 + 8 * n));
    return t;
}

// Called again each time a PixMap is handed out, because the address of the image's pixels, its
// table and the port's bounds may have changed since the last call.
void FillPixMap(GrafPort& p)
{
    QImage& img = p.target->Image();
    PixMap& pm = p.pixMap;
    // The non-const bits() detaches a shared QImage, so the address belongs to this image alone.
    pm.baseAddr = reinterpret_cast<Ptr>(img.bits());
    const qsizetype rb = img.bytesPerLine();
    // The top bit marks a PixMap and the low 14 bits hold the row length: 1920 direct pixels take
    // 7680 bytes, stored as 9E00 hex. A row over 16383 bytes does not fit and is stored as 0 with
    // the mark; GetPixRowBytes asks the image instead.
    pm.rowBytes = static_cast<SInt16>(rb <= 0x3FFF ? (rb | 0x8000) : 0x8000);
    pm.bounds = p.portRect;
    pm.pmVersion = 0;
    pm.hRes = pm.vRes = 72 << 16;
    if (img.format() == QImage::Format_Indexed8) {
        pm.pixelType = 0;
        pm.pixelSize = 8;
        pm.cmpCount = 1;
        pm.cmpSize = 8;
        // This is the port's own table and not a copy, so it lives no longer than the port's.
        pm.pmTable = p.ctab;
    } else {
        pm.pixelType = 16;
        pm.pixelSize = 32;
        pm.cmpCount = 3;
        pm.cmpSize = 8;
        pm.pmTable = nullptr;
    }
    // The way back to the port, which PortOfBits and GetPixRowBytes rely on.
    pm.pmExt = &p;
}

// The bits must be the start of a PixMap, as GetPortBitMapForCopyBits gives, because the cast
// reads pmExt from it.
GrafPort* PortOfBits(const BitMap* bits)
{
    if (!bits) return nullptr;
    return static_cast<GrafPort*>(reinterpret_cast<const PixMap*>(bits)->pmExt);
}

}  // namespace

namespace qd {

void SyncImageColorTable(GrafPort& p)
{
    QImage& img = p.target->Image();
    if (img.format() != QImage::Format_Indexed8) return;
    // The image gets 256 colours even for a short table, so a pixel byte beyond the table shows
    // black, as IndexColor also answers.
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    const int n = TableCount(p.ctab);
    for (int i = 0; i < n && i < 256; ++i) {
        const RGBColor c = (**p.ctab).ctTable[i].rgb;
        colours[i] = qRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
    }
    img.setColorTable(colours);
    // Both caches were worked out from the old table. If they stayed, NearestIndex would go on
    // giving indexes for colours that have moved.
    p.inverseTable.reset();
    p.lastIndex = -1;
}

RGBColor IndexColor(const GrafPort& p, int index)
{
    const int n = TableCount(p.ctab);
    if (index < 0 || index >= n) return RGBColor{0, 0, 0};
    return (**p.ctab).ctTable[index].rgb;
}

// Tries the last colour asked for, then an exact match, then a coarse lookup table. Each way out
// with a non-empty table leaves the answer in lastIndex, so a run of one colour costs one search.
int NearestIndex(GrafPort& p, const RGBColor& c)
{
    const int n = TableCount(p.ctab);
    if (n == 0) return 0;
    if (p.lastIndex >= 0 && p.lastColour == c) return p.lastIndex;
    const CTabPtr t = *p.ctab;
    p.lastColour = c;
    // An exact entry wins (first of equals), so table colours round-trip.
    for (int i = 0; i < n; ++i)
        if (t->ctTable[i].rgb == c) return p.lastIndex = i;
    // Built at the first colour without an exact match and kept until SyncImageColorTable drops
    // it, so ports that use only table colours do without its 32768 bytes.
    if (!p.inverseTable) {
        // 5 bits per component; each cell holds the entry nearest its centre.
        p.inverseTable.reset(new uint8_t[32 * 32 * 32]);
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b) {
                    // Cell 0 is centred on 4 and cell 31 on 252, in 8-bit components.
                    const int cr = r * 8 + 4, cg = g * 8 + 4, cb = b * 8 + 4;
                    int best = 0;
                    long bestD = -1;
                    for (int i = 0; i < n && i < 256; ++i) {
                        const int dr = cr - (t->ctTable[i].rgb.red >> 8), dg = cg - (t->ctTable[i].rgb.green >> 8),
                                  db = cb - (t->ctTable[i].rgb.blue >> 8);
                        const long d = static_cast<long>(dr) * dr + static_cast<long>(dg) * dg + static_cast<long>(db) * db;
                        // The strict comparison gives a tie to the lower index.
                        if (bestD < 0 || d < bestD) { bestD = d; best = i; }
                    }
                    p.inverseTable[(r << 10) | (g << 5) | b] = static_cast<uint8_t>(best);
                }
    }
    // The top five bits of each component choose the cell: red 8000 hex alone gives 16 << 10 =
    // 16384. The answer is nearest to the cell's centre, so it can differ slightly from the entry
    // nearest to the colour itself.
    return p.lastIndex = p.inverseTable[((c.red >> 11) << 10) | ((c.green >> 11) << 5) | (c.blue >> 11)];
}

}  // namespace qd

// --- colour tables ------------------------------------------------------------------

CTabHandle GetCTable(SInt16 ctID)
{
    // Each successful call makes a new table, which the caller has to dispose of. Null means an
    // unknown number or no memory.
    switch (ctID) {
        case 1: { CTabHandle t = NewTable(2); if (t) { SetEntry(t, 0, 0xFFFF, 0xFFFF, 0xFFFF); SetEntry(t, 1, 0, 0, 0); } return t; }
        case 2: case 34: return GreyTable(4);
        case 4: case 36: return GreyTable(16);
        case 8: return StandardTable8();
        case 33: return GreyTable(2);
        case 40: return GreyTable(256);
        default: return nullptr;
    }
}

CTabHandle QyNewCTable(SInt16 entries)
{
    if (entries < 1 || entries > 256) return nullptr;
    return NewTable(entries);
}

void DisposeCTable(CTabHandle cTable)
{
    if (cTable) DisposeHandle(reinterpret_cast<Handle>(cTable));
}

SInt32 Color2Index(const RGBColor* c)
{
    GrafPort& p = Current();
    // Without a table the index is the 24-bit RGB value itself, which Index2Color turns back into
    // a colour.
    return p.ctab ? NearestIndex(p, *c) : static_cast<SInt32>(ToPixel32(*c) & 0xFFFFFF);
}

void Index2Color(SInt32 index, RGBColor* c)
{
    GrafPort& p = Current();
    *c = p.ctab ? IndexColor(p, index) : FromPixel32(static_cast<uint32_t>(index));
}

// --- worlds ---------------------------------------------------------------------------

QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags)
{
    (void)aGDevice;
    (void)flags;
    if (!offscreenGWorld) return paramErr;
    *offscreenGWorld = nullptr;
    if (!boundsRect) return paramErr;
    const int w = boundsRect->right - boundsRect->left, h = boundsRect->bottom - boundsRect->top;
    if (w <= 0 || h <= 0) return paramErr;
    if (pixelDepth == 0) pixelDepth = 32;
    bool indexed;
    // Depths 1 to 8 are all stored one byte to a pixel, and 16 to 32 all as 32-bit pixels. The
    // depth asked for matters further only in choosing the default table, so GetPixDepth reports 8
    // or 32.
    switch (pixelDepth) {
        case 1: case 2: case 4: case 8: indexed = true; break;
        case 16: case 24: case 32: indexed = false; break;
        default: return paramErr;
    }
    QImage img(w, h, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (img.isNull()) return memFullErr;

    auto* target = new ImageTarget(std::move(img));
    GrafPtr port = QyNewPort(target, *boundsRect, true);
    port->isGWorld = true;
    port->device = MainDevice();
    if (indexed) {
        // The world gets its own copy of a given table, so the caller keeps and disposes of the
        // original. Without one, the depth serves as the GetCTable number.
        port->ctab = cTable ? CopyTable(cTable) : GetCTable(pixelDepth == 8 ? 8 : pixelDepth);
        if (!port->ctab) {
            QyDisposePort(port);
            return memFullErr;
        }
        port->ownsCTab = true;
        // Has to come after the table is attached, as it sets the image's palette from it.
        SyncImageColorTable(*port);
        // The world starts white, or in the table's nearest colour to white.
        target->Image().fill(static_cast<uint>(NearestIndex(*port, RGBColor{0xFFFF, 0xFFFF, 0xFFFF})));
    } else {
        target->Image().fill(0xFFFFFFFFu);
    }
    // Left until the table is in place, so that pmTable is right.
    FillPixMap(*port);
    *offscreenGWorld = port;
    return noErr;
}

void DisposeGWorld(GWorldPtr world)
{
    if (!world) return;
    // The table goes first, while the world that holds its handle still exists.
    if (world->ownsCTab) DisposeCTable(world->ctab);
    QyDisposePort(world);
}

// Makes a second world, copies the pixels over if asked, and puts it in place of the first. The
// old pointer is invalid afterwards, and so are handles and bitmaps taken from it. When the new
// world cannot be made, the old one stays as it was.
GWorldFlags UpdateGWorld(GWorldPtr* world, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                         GDHandle aGDevice, GWorldFlags flags)
{
    if (!world || !*world) return gwFlagErr;
    GWorldPtr fresh = nullptr;
    // The old depth is the stored one, 8 or 32. A world made with depth 4 therefore comes back as
    // 8, but keeps its 16 colours through the table passed below.
    const SInt16 depth = pixelDepth ? pixelDepth : GetPixDepth(GetGWorldPixMap(*world));
    if (NewGWorld(&fresh, depth, boundsRect, cTable ? cTable : (*world)->ctab, aGDevice, 0) != noErr)
        return gwFlagErr;
    // With neither flag the pixels are not carried over and the new world is white.
    if (flags & (clipPix | stretchPix)) {
        const Rect src = (*world)->portRect;
        GrafPtr saved = nullptr;
        GetPort(&saved);
        // CopyBits takes its colours from the current port, so the new world is made current for
        // the copy.
        SetPort(fresh);
        Rect dst = *boundsRect;
        // Clipping gives the destination the source's size, so nothing is scaled, and CopyBits
        // cuts off what lies outside the new bounds. If both flags are set, clipping wins.
        if (flags & clipPix) {
            dst.right = static_cast<SInt16>(dst.left + (src.right - src.left));
            dst.bottom = static_cast<SInt16>(dst.top + (src.bottom - src.top));
        }
        CopyBits(GetPortBitMapForCopyBits(*world), GetPortBitMapForCopyBits(fresh), &src, &dst, srcCopy, nullptr);
        // The old world is about to go, so if it was current the new one takes its place. The test
        // below does the same when no copy was made.
        SetPort(saved == *world ? fresh : saved);
    }
    if (QyCurrentPort() == *world) SetPort(fresh);
    DisposeGWorld(*world);
    *world = fresh;
    return flags & (clipPix | stretchPix);
}

// No lock is kept: the answer only says whether there is a handle, and UnlockPixels has nothing to
// undo.
Boolean LockPixels(PixMapHandle pm) { return pm != nullptr; }
void UnlockPixels(PixMapHandle) {}

void GetGWorld(CGrafPtr* port, GDHandle* gdh)
{
    if (port) *port = QyCurrentPort();
    if (gdh) *gdh = GetGDevice();
}

void SetGWorld(CGrafPtr port, GDHandle gdh)
{
    SetPort(port);
    // A null device leaves the current one unchanged, whereas SetGDevice with null goes back to
    // the main device.
    if (gdh) gCurrentDevice = gdh;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world)
{
    if (!world) return nullptr;
    FillPixMap(*world);
    return &world->pixMapPtr;
}

PixMapHandle GetPortPixMap(CGrafPtr port) { return GetGWorldPixMap(port); }
Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (**pm).baseAddr : nullptr; }

SInt32 GetPixRowBytes(PixMapHandle pm)
{
    if (!pm || !*pm) return 0;
    GrafPort* p = static_cast<GrafPort*>((**pm).pmExt);
    // The image knows the real row length even where the 14-bit field could not hold it.
    if (p) return static_cast<SInt32>(p->target->Image().bytesPerLine());
    return (**pm).rowBytes & 0x3FFF;
}

Rect* GetPixBounds(PixMapHandle pm, Rect* bounds)
{
    if (bounds) *bounds = pm && *pm ? (**pm).bounds : Rect{0, 0, 0, 0};
    return bounds;
}

SInt16 GetPixDepth(PixMapHandle pm) { return pm && *pm ? (**pm).pixelSize : 0; }

GDHandle GetMainDevice() { return MainDevice(); }
GDHandle GetGDevice() { return gCurrentDevice ? gCurrentDevice : MainDevice(); }
void SetGDevice(GDHandle gd) { gCurrentDevice = gd; }

// --- pixels -----------------------------------------------------------------------------

namespace {

// The colour of a device pixel.
RGBColor DevicePixel(GrafPort& p, int x, int y)
{
    const QImage& img = p.target->Image();
    if (img.format() == QImage::Format_Indexed8) return IndexColor(p, img.constScanLine(y)[x]);
    return FromPixel32(reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x]);
}

}  // namespace

void GetCPixel(SInt16 h, SInt16 v, RGBColor* c)
{
    GrafPort& p = Current();
    // From port to image coordinates: with a left edge of 100, h = 105 is column 5.
    const int x = h - p.portRect.left, y = v - p.portRect.top;
    const QImage& img = p.target->Image();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) {
        *c = RGBColor{0, 0, 0};
        return;
    }
    *c = DevicePixel(p, x, y);
}

void SetCPixel(SInt16 h, SInt16 v, const RGBColor* c)
{
    GrafPort& p = Current();
    // A pixel outside the visible area or the clip is left alone without notice.
    const QRect vis = VisibleLocal(p);
    if (!vis.contains(h, v)) return;
    if (!p.clipIsWide && !p.clip.Contains(h, v)) return;
    const int x = h - p.portRect.left, y = v - p.portRect.top;
    QImage& img = p.target->Image();
    if (img.format() == QImage::Format_Indexed8)
        img.scanLine(y)[x] = static_cast<uchar>(NearestIndex(p, *c));
    else
        reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = ToPixel32(*c);
    p.dirty |= QRect(x, y, 1, 1);
}

// --- CopyBits -----------------------------------------------------------------------------

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port)
{
    if (!port) return nullptr;
    FillPixMap(*port);
    return reinterpret_cast<const BitMap*>(&port->pixMap);
}

namespace {

uint32_t Transfer(uint32_t dst, uint32_t src, SInt16 mode, uint32_t bg, uint32_t op)
{
    // Boolean modes on direct pixels with black fore and white back colours:
    // black source bits act, white ones leave the destination.
    const uint32_t rgb = 0x00FFFFFFu;
    // These are the Boolean modes other than the two plain copies, which replace the destination
    // whatever it holds.
    if (mode > srcCopy && mode <= notSrcBic && mode != notSrcCopy) {
        // What the source leaves stays as it was, unpainted pane pixels too
        // (their colour reads black); ink lands on those as on white.
        if ((src & rgb) == (mode < notSrcCopy ? rgb : 0u)) return dst;
        // A zero top byte marks a pixel not painted yet. Taken as black, it would swallow the ink
        // of srcOr.
        if ((dst >> 24) == 0) dst = 0xFFFFFFFFu;
    }
    switch (mode) {
        case srcCopy: return src | 0xFF000000u;
        // ANDing the components lets ink darken: black source gives black, and red over white
        // gives red.
        case srcOr: return (dst & src) | 0xFF000000u;
        // Black source flips all colour bits and leaves the top byte, so a second pass restores
        // the pixel.
        case srcXor: return dst ^ (~src & rgb);
        case srcBic: return dst | (~src & rgb);
        case notSrcCopy: return (~src & rgb) | 0xFF000000u;
        case notSrcOr: return (dst & (~src | 0xFF000000u)) | 0xFF000000u;
        case notSrcXor: return dst ^ (src & rgb);
        case notSrcBic: return dst | (src & rgb);
        case transparent: return (src & rgb) == (bg & rgb) ? dst : (src | 0xFF000000u);
        default: break;
    }
    return ArithmeticTransfer(dst, src, mode, op);
}

}  // namespace

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle maskRgn)
{
    GrafPort* src = PortOfBits(srcBits);
    GrafPort* dst = PortOfBits(dstBits);
    if (!src || !dst || !srcRect || !dstRect) return;
    const int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    const int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // The dither flag is taken off, since the mode comparisons below expect the bare number; no
    // dithering is done.
    if (mode & ditherCopy) mode &= ~ditherCopy;
    // The pattern modes 8 to 15 become the source modes 0 to 7, so patXor acts as srcXor.
    if (mode >= patCopy && mode <= notPatBic) mode &= 7;
    // Recorded before any clipping, with the full rectangles; the drawing below still takes place.
    if (dst == QyCurrentPort() && PicRecords(*dst))
        PicRecordBits(*dst, *src, *srcRect, *dstRect, mode, maskRgn ? &RegionOf(maskRgn) : nullptr);

    // The destination area: the rectangle, the destination's pixels, the
    // current port's clip when drawing into it, and the mask.
    QDRegion area = QDRegion(*dstRect);
    const Rect dstBounds = dst->portRect;
    area = QDRegion::Intersection(area, QDRegion(dstBounds));
    // A destination that is not the current port is not clipped to its own clip region.
    if (dst == QyCurrentPort() && !dst->clipIsWide) area = QDRegion::Intersection(area, dst->clip);
    if (maskRgn) area = QDRegion::Intersection(area, RegionOf(maskRgn));
    if (area.IsEmpty()) return;

    QImage& sImg = src->target->Image();
    QImage& dImg = dst->target->Image();
    // Copy from a snapshot when a world copies onto itself.
    QImage snapshot;
    const QImage* from = &sImg;
    // Otherwise overlapping rectangles would read pixels this same call has already written.
    if (src == dst) {
        snapshot = sImg.copy();
        from = &snapshot;
    }
    const bool srcIndexed = from->format() == QImage::Format_Indexed8;
    const bool dstIndexed = dImg.format() == QImage::Format_Indexed8;
    // With equal tables an index means the same colour on both sides, so srcCopy can move the
    // bytes without any colour search.
    const bool sameTable = srcIndexed && dstIndexed && src->ctab && dst->ctab &&
                           TableCount(src->ctab) == TableCount(dst->ctab) &&
                           std::memcmp(&(**src->ctab).ctTable[0], &(**dst->ctab).ctTable[0],
                                       8 * static_cast<size_t>(TableCount(src->ctab))) == 0;
    GrafPort& cur = Current();
    // The colours come from the current port, which need not be the source or the destination.
    const uint32_t bg = ToPixel32(cur.bgColor), op = ToPixel32(cur.opColor);

    std::vector<uint32_t> srcColour;
    if (srcIndexed) {
        // All 256 values are filled, so any pixel byte can be looked up; those beyond the table
        // give black.
        srcColour.resize(256);
        for (int i = 0; i < 256; ++i) srcColour[i] = ToPixel32(IndexColor(*src, i));
    }
    auto readSrc = [&](int x, int y) -> uint32_t {
        // Outside the source counts as white, which srcOr leaves without a mark.
        if (x < 0 || y < 0 || x >= from->width() || y >= from->height()) return 0xFFFFFFFFu;
        if (srcIndexed) return srcColour[from->constScanLine(y)[x]];
        return reinterpret_cast<const uint32_t*>(from->constScanLine(y))[x] | 0xFF000000u;
    };

    // Shrunk with srcOr (ink laid over the page), a destination pixel takes
    // the darkest ink of the source pixels it covers: one sample of the
    // block would drop strokes thinner than the step, such as turned text's.
    const bool gatherInk = mode == srcOr && (sw > dw || sh > dh);
    // (i, j): the destination pixel's place in dstRect; its block of the
    // source runs from (sx, sy) up to where the next pixel's starts.
    auto readCovered = [&](int sx, int sy, SInt64 i, SInt64 j) -> uint32_t {
        if (!gatherInk) return readSrc(sx, sy);
        // Shrinking 10 columns to 4, pixel 0 covers columns 0 and 1, and pixel 1 covers 2 to 4.
        // The max keeps at least one column where this direction is enlarged.
        const int ex = std::max(sx + 1, srcRect->left + static_cast<int>(((i + 1) * sw) / dw) - src->portRect.left);
        const int ey = std::max(sy + 1, srcRect->top + static_cast<int>(((j + 1) * sh) / dh) - src->portRect.top);
        uint32_t best = 0xFFFFFFFFu;
        // 768 is above the largest sum, 765, so the first pixel that is not white is taken. A
        // block of white alone returns white.
        int bestWeight = 3 * 256;
        for (int y = sy; y < ey; ++y)
            for (int x = sx; x < ex; ++x) {
                const uint32_t px = readSrc(x, y) | 0xFF000000u;
                if (px == 0xFFFFFFFFu) continue;
                const int weight = int((px >> 16) & 0xFF) + int((px >> 8) & 0xFF) + int(px & 0xFF);
                if (weight < bestWeight) {
                    bestWeight = weight;
                    best = px;
                }
            }
        return best;
    };

    area.ForEachRect([&](SInt32 l, SInt32 t, SInt32 r, SInt32 b) {
        for (SInt32 v = t; v < b; ++v) {
            // Scaling rounds down: with 10 rows drawn as 20, destination row 5 reads source row 2.
            // The 64-bit product cannot overflow.
            const int sy = srcRect->top + static_cast<int>((static_cast<SInt64>(v - dstRect->top) * sh) / dh) -
                           src->portRect.top;
            const int dy = v - dstBounds.top;
            if (dy < 0 || dy >= dImg.height()) continue;
            for (SInt32 h = l; h < r; ++h) {
                const int dx = h - dstBounds.left;
                if (dx < 0 || dx >= dImg.width()) continue;
                const int sx = srcRect->left + static_cast<int>((static_cast<SInt64>(h - dstRect->left) * sw) / dw) -
                               src->portRect.left;
                if (dstIndexed) {
                    uchar& d = dImg.scanLine(dy)[dx];
                    // The bounds are tested here because this path skips readSrc and its check.
                    if (sameTable && mode == srcCopy && sx >= 0 && sy >= 0 && sx < from->width() && sy < from->height()) {
                        d = from->constScanLine(sy)[sx];
                        continue;
                    }
                    // Modes work on colours, so the destination index is turned into one first,
                    // and the result goes back to the nearest entry.
                    const uint32_t out = Transfer(ToPixel32(IndexColor(*dst, d)), readCovered(sx, sy, h - dstRect->left, v - dstRect->top), mode, bg, op);
                    d = static_cast<uchar>(NearestIndex(*dst, FromPixel32(out)));
                } else {
                    uint32_t& d = reinterpret_cast<uint32_t*>(dImg.scanLine(dy))[dx];
                    d = Transfer(d, readCovered(sx, sy, h - dstRect->left, v - dstRect->top), mode, bg, op);
                }
            }
        }
        // The dirty area is in image coordinates, so the port's corner is taken off.
        dst->dirty |= QRect(l - dstBounds.left, t - dstBounds.top, r - l, b - t);
    });
}

bool QySaveGWorldPNG(GWorldPtr world, const char* utf8Path)
{
    // False for a null argument as well as when the file could not be written.
    if (!world || !utf8Path) return false;
    return world->target->Image().save(QString::fromUtf8(utf8Path), "PNG");
}
