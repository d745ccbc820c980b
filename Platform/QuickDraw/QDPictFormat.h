#pragma once
// Inside of the picture code: PICT opcodes, the byte forms of regions and
// polygons, and PackBits. Qt-free; shared by the recorder, the player and
// their tests.
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace qdpict {

// The patterns a picture's pen and background start with.
inline constexpr Pattern kBlackPat{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr Pattern kWhitePat{{0, 0, 0, 0, 0, 0, 0, 0}};

enum Opcode : UInt16 {
    kNOP = 0x0000, kClip = 0x0001, kBkPat = 0x0002, kTxFont = 0x0003, kTxFace = 0x0004,
    kTxMode = 0x0005, kSpExtra = 0x0006, kPnSize = 0x0007, kPnMode = 0x0008, kPnPat = 0x0009,
    kFillPat = 0x000A, kOvSize = 0x000B, kOrigin = 0x000C, kTxSize = 0x000D, kFgColor = 0x000E,
    kBkColor = 0x000F, kTxRatio = 0x0010, kVersionOp = 0x0011, kBkPixPat = 0x0012,
    kPnPixPat = 0x0013, kFillPixPat = 0x0014, kPnLocHFrac = 0x0015, kChExtra = 0x0016,
    kRGBFgCol = 0x001A, kRGBBkCol = 0x001B, kHiliteMode = 0x001C, kHiliteColor = 0x001D,
    kDefHilite = 0x001E, kOpColor = 0x001F,
    kLine = 0x0020, kLineFrom = 0x0021, kShortLine = 0x0022, kShortLineFrom = 0x0023,
    kLongText = 0x0028, kDHText = 0x0029, kDVText = 0x002A, kDHDVText = 0x002B,
    kFontName = 0x002C, kLineJustify = 0x002D, kGlyphState = 0x002E,
    kFrameRect = 0x0030, kFrameSameRect = 0x0038,
    kFrameRRect = 0x0040, kFrameSameRRect = 0x0048,
    kFrameOval = 0x0050, kFrameSameOval = 0x0058,
    kFrameArc = 0x0060, kFrameSameArc = 0x0068,
    kFramePoly = 0x0070, kFrameSamePoly = 0x0078,
    kFrameRgn = 0x0080, kFrameSameRgn = 0x0088,
    kBitsRect = 0x0090, kBitsRgn = 0x0091, kPackBitsRect = 0x0098, kPackBitsRgn = 0x0099,
    kDirectBitsRect = 0x009A, kDirectBitsRgn = 0x009B,
    kShortComment = 0x00A0, kLongComment = 0x00A1,
    kOpEndPic = 0x00FF, kVersion2 = 0x02FF, kHeaderOp = 0x0C00
};

// Picture comments the player honours: text turned by a quarter.
enum { kTextBeginComment = 150, kTextEndComment = 151, kTextCenterComment = 154 };

// Verbs in the order of their opcodes: frame, paint, erase, invert, fill.
enum Verb { kVerbFrame = 0, kVerbPaint = 1, kVerbErase = 2, kVerbInvert = 3, kVerbFill = 4 };

// The picture head: size word, frame; a version 2 picture then has
// 0x0011 0x02FF and the 24-byte header opcode.
constexpr size_t kHeadSize = 10;

// Caps of the player: pictures come from outside.
constexpr size_t kMaxPictureBytes = 128u * 1024u * 1024u;
constexpr SInt32 kMaxPixMapSide = 16384;
constexpr SInt64 kMaxPixMapPixels = 16LL * 1024 * 1024;
constexpr SInt32 kMaxGlyphPixels = 32 * 1024 * 1024;
constexpr SInt16 kMaxTextSize = 1000;
// Drawing work of one play and of one shape, in units of about one pixel
// of a thin line (a few nanoseconds): a row of a curved shape's region is
// worth kRowWork, a pixel of a wedge kWedgePixelWork, a glyph kGlyphWork.
constexpr SInt64 kMaxPlayWork = SInt64(1) << 27;
constexpr SInt64 kMaxShapeWork = SInt64(1) << 25;
constexpr SInt64 kRowWork = 50;
constexpr SInt64 kWedgePixelWork = 8;
constexpr SInt64 kGlyphWork = 200;

// Big-endian appending.
class Writer {
public:
    Writer() = default;
    Writer(const Writer& other) { Put(other.Data(), other.Size()); }
    Writer& operator=(const Writer&) = delete;

    const UInt8* Data() const { return fBytes.get(); }
    size_t Size() const { return fSize; }
    std::vector<UInt8> Copy() const { return std::vector<UInt8>(Data(), Data() + fSize); }
    void Truncate(size_t n) { fSize = std::min(fSize, n); }
    // Hands the buffer over (emptying this writer) and takes one back, so a
    // large buffer can serve the next recording without new pages.
    void SwapBuffer(std::unique_ptr<UInt8[]>& buffer, size_t& capacity)
    {
        std::swap(fBytes, buffer);
        std::swap(fCapacity, capacity);
        fSize = 0;
    }
    void U8(UInt8 b) { *Grow(1) = b; }
    void U16(UInt16 w)
    {
        UInt8* p = Grow(2);
        p[0] = static_cast<UInt8>(w >> 8);
        p[1] = static_cast<UInt8>(w);
    }
    void S16(SInt16 w) { U16(static_cast<UInt16>(w)); }
    void U32(UInt32 l)
    {
        UInt8* p = Grow(4);
        p[0] = static_cast<UInt8>(l >> 24);
        p[1] = static_cast<UInt8>(l >> 16);
        p[2] = static_cast<UInt8>(l >> 8);
        p[3] = static_cast<UInt8>(l);
    }
    void Put(const void* p, size_t n)
    {
        if (n) std::memcpy(Grow(n), p, n);
    }
    void PointVH(Point pt) { S16(pt.v); S16(pt.h); }
    void RectTLBR(const Rect& r) { S16(r.top); S16(r.left); S16(r.bottom); S16(r.right); }
    void Colour(const RGBColor& c) { U16(c.red); U16(c.green); U16(c.blue); }
    // Version 2 opcodes start on even offsets.
    void Align() { if (fSize & 1) U8(0); }
    void PatchU16(size_t at, UInt16 w)
    {
        fBytes[at] = static_cast<UInt8>(w >> 8);
        fBytes[at + 1] = static_cast<UInt8>(w);
    }

private:
    // Room for n more bytes. The buffer grows by doubling and is never
    // shrunk: recordings append a few bytes at a time, many thousand times.
    UInt8* Grow(size_t n)
    {
        if (fCapacity - fSize < n) {
            const size_t capacity = std::max<size_t>(2 * fCapacity, fSize + n + 1024);
            std::unique_ptr<UInt8[]> bigger(new UInt8[capacity]);
            if (fSize) std::memcpy(bigger.get(), fBytes.get(), fSize);
            fBytes = std::move(bigger);
            fCapacity = capacity;
        }
        UInt8* p = fBytes.get() + fSize;
        fSize += n;
        return p;
    }

    std::unique_ptr<UInt8[]> fBytes;
    size_t fCapacity = 0;
    size_t fSize = 0;
};

// Bounds-checked big-endian reading; a read past the end sets the fault
// and gives 0, so a caller tests Ok() once after a group of reads.
class Reader {
public:
    Reader(const UInt8* p, size_t n) : fP(p), fN(n) {}
    bool Ok() const { return fOk; }
    void Fail() { fOk = false; }
    size_t Pos() const { return fPos; }
    size_t Left() const { return fOk ? fN - fPos : 0; }
    bool Has(size_t n) const { return fOk && fN - fPos >= n; }
    const UInt8* Take(size_t n)
    {
        if (!Has(n)) { fOk = false; return nullptr; }
        const UInt8* p = fP + fPos;
        fPos += n;
        return p;
    }
    bool Skip(size_t n) { return Take(n) != nullptr || n == 0; }
    UInt8 U8() { const UInt8* p = Take(1); return p ? p[0] : 0; }
    UInt16 U16() { const UInt8* p = Take(2); return p ? static_cast<UInt16>((p[0] << 8) | p[1]) : 0; }
    SInt16 S16() { return static_cast<SInt16>(U16()); }
    UInt32 U32() { UInt32 hi = U16(); return (hi << 16) | U16(); }
    Point PointVH() { Point pt; pt.v = S16(); pt.h = S16(); return pt; }
    Rect RectTLBR() { Rect r; r.top = S16(); r.left = S16(); r.bottom = S16(); r.right = S16(); return r; }
    RGBColor Colour() { RGBColor c; c.red = U16(); c.green = U16(); c.blue = U16(); return c; }
    void Align() { if (fPos & 1) Skip(1); }

private:
    const UInt8* fP;
    size_t fN;
    size_t fPos = 0;
    bool fOk = true;
};

// A region in the toolbox's byte form: size word, bounding box, then (when
// not a rectangle) per changing row its v and the h of each inversion
// point, each row and the whole ended by 0x7FFF. False when the form would
// pass the 16-bit size.
bool EncodeRegion(const QDRegion& rgn, Writer& out);
// Reads one region at the reader; false (and the reader failed) when it is
// malformed: a size out of the data, rows not ascending, an odd row.
bool DecodeRegion(Reader& in, QDRegion& rgn);

// A polygon's byte form: size word, box, points (v, h).
void EncodePolygon(PolyHandle poly, Writer& out);
// Reads one polygon's points; false when malformed.
bool DecodePolygon(Reader& in, std::vector<Point>& points);

// PackBits of one row of bytes.
void PackBits(const UInt8* src, size_t n, Writer& out);
// Unpacks exactly n bytes from packed (of packedSize); false when the data
// would run past either end.
bool UnpackBits(const UInt8* packed, size_t packedSize, UInt8* dst, size_t n);
// The same over 16-bit units (pixel maps of 16 bits packed as type 3).
bool UnpackWords(const UInt8* packed, size_t packedSize, UInt8* dst, size_t nWords);

}  // namespace qdpict
