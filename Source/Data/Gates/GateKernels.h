#pragma once
// The per-event loops of the geometric gates (range, rectangle, polygon),
// shared by the pieces that write a gate manager's rows and by the
// per-sample computations that write a column of their own. Both must give
// the same bits, so both run these. No locks, no memory manager, no UI.
#include "Platform/Geometry/QDRegion.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace gate_kernels {

// Events between two looks at the cancel flag and two progress updates.
constexpr SInt32 kChunk = 1 << 16;

// From so many events a polygon without its cell map is still tested
// through the packed cells of its region (FillCellBits) rather than by a
// search of the region per event.
constexpr SInt32 kCellBitsEvents = 64;

// Whether cell (cx, cy) of the 256 x 256 plane is set in a packed map
// (FillCellMap, FillCellBits).
inline bool CellBit(const UInt64* bits, UInt32 cx, UInt32 cy)
{
    return ((bits[(cy << 2) | (cx >> 6)] >> (cx & 63)) & 1) != 0;
}

// The 8-bit channel values of one parameter: straight from its channel
// array when the class keeps them there, else through the parameter.
struct ByteReader {
    const UInt16* data = nullptr;
    SInt32 shift = 0;  // >= 0: right shift; < 0: left shift
    GParameter* parm = nullptr;
    bool direct = false;

    explicit ByteReader(GParameter* p = nullptr) : parm(p)
    {
        if (!p)
            return;
        data = p->GetDataPtr();
        shift = p->GetByteShift();
        direct = data != nullptr && typeid(*p) == typeid(GParameter);
    }
    // A copy of the channels taken earlier.
    ByteReader(const UInt16* channels, SInt32 byteShift) : data(channels), shift(byteShift), direct(true) {}
    UInt8 operator()(SInt32 e) const
    {
        if (direct) {
            const UInt32 v = data[e];
            return static_cast<UInt8>(shift >= 0 ? v >> shift : v << -shift);
        }
        return parm->GetByte(e);
    }
};

// Writes one bit of consecutive rows.
struct BitWriter {
    UInt8* target = nullptr;  // the byte of the bit in row 0
    size_t stride = 0;
    UInt8 bit = 0;
    UInt8 keep = 0xFF;

    BitWriter(FGateMgr* mgr, SInt16 gateBit)
    {
        UInt8* rows = mgr->RowBytes();
        if (!rows || gateBit < 0 || (gateBit >> 3) >= mgr->RowStride())
            return;
        stride = static_cast<size_t>(mgr->RowStride());
        target = rows + (gateBit >> 3);
        bit = static_cast<UInt8>(1u << (gateBit & 7));
        keep = static_cast<UInt8>(~bit);
    }
    // One byte per event, 1 for a member.
    explicit BitWriter(UInt8* column) : target(column), stride(1), bit(1), keep(0xFE) {}
    bool Valid() const { return target != nullptr; }
    void Put(SInt32 e, bool in) const
    {
        UInt8* t = target + static_cast<size_t>(e) * stride;
        *t = static_cast<UInt8>((*t & keep) | (in ? bit : 0));
    }
};

// Runs body(first, last) over chunks of a piece; false when cancelled.
template <class Body>
bool ForChunks(SInt32 first, SInt32 last, MPProgress& progress, Body&& body)
{
    const SInt64 n = static_cast<SInt64>(last) - first + 1;
    for (SInt32 s = first; s <= last;) {
        if (FGateMgr::CancelRequested())
            return false;
        progress = n > 0 ? float(s - first) / float(n) : 0.0f;
        const SInt32 e = static_cast<SInt32>(std::min<SInt64>(static_cast<SInt64>(s) + kChunk - 1, last));
        body(s, e);
        if (e == last)
            break;
        s = e + 1;
    }
    return true;
}

// A rectangle gate over events first..last; false when cancelled.
inline bool RectangleEvents(const ByteReader& x, const ByteReader& y, const BitWriter& out, SInt16 x0, SInt16 x1,
                            SInt16 y0, SInt16 y1, bool outside, SInt32 first, SInt32 last, MPProgress& progress)
{
    if (x.direct && y.direct && x.shift >= 0 && y.shift >= 0) {
        // Unsigned range tests: (v - lo) < (hi - lo) holds exactly for
        // lo <= v < hi when lo < hi.
        const UInt32 xs = static_cast<UInt32>(x.shift), ys = static_cast<UInt32>(y.shift);
        const SInt32 lx = x0, ly = y0;
        const UInt32 wx = x1 > x0 ? UInt32(x1 - x0) : 0, wy = y1 > y0 ? UInt32(y1 - y0) : 0;
        const UInt32 flip = outside ? 1 : 0;
        const UInt16* xd = x.data;
        const UInt16* yd = y.data;
        return ForChunks(first, last, progress, [&](SInt32 s, SInt32 e) {
            // Locals: the byte stores could alias what is read through the
            // captured references, which would then be read again per event.
            const BitWriter w = out;
            const UInt16* xs16 = xd;
            const UInt16* ys16 = yd;
            const UInt32 xShift = xs, yShift = ys, xWidth = wx, yWidth = wy, invert = flip;
            const SInt32 left = lx, bottom = ly;
            UInt8* t = w.target + static_cast<size_t>(s) * w.stride;
            for (SInt32 i = s; i <= e; ++i, t += w.stride) {
                const SInt32 vx = static_cast<SInt32>((static_cast<UInt32>(xs16[i]) >> xShift) & 0xFF);
                const SInt32 vy = static_cast<SInt32>((static_cast<UInt32>(ys16[i]) >> yShift) & 0xFF);
                const UInt32 in = ((UInt32(vx - left) < xWidth) & (UInt32(vy - bottom) < yWidth)) ^ invert;
                *t = static_cast<UInt8>((*t & w.keep) | (w.bit & (0u - in)));
            }
        });
    }
    return ForChunks(first, last, progress, [&](SInt32 s, SInt32 e) {
        for (SInt32 i = s; i <= e; ++i) {
            const SInt16 vx = x(i), vy = y(i);
            const bool inside = x0 <= vx && vx < x1 && y0 <= vy && vy < y1;
            out.Put(i, inside != outside);
        }
    });
}

// A range gate over events first..last; false when cancelled.
inline bool RangeEvents(const ByteReader& p, const BitWriter& out, SInt16 lo, SInt16 hi, bool outside, SInt32 first,
                        SInt32 last, MPProgress& progress)
{
    return ForChunks(first, last, progress, [&](SInt32 s, SInt32 e) {
        for (SInt32 i = s; i <= e; ++i) {
            const SInt16 v = p(i);
            out.Put(i, (lo <= v && v < hi) != outside);
        }
    });
}

// A polygon gate on plain channels, every event of first..last tested (no
// limiting mask); map and bits may be null. False when cancelled.
inline bool RegionEvents(const ByteReader& x, const ByteReader& y, const BitWriter& out, const QDRegion& region,
                         const UInt8* map, const UInt64* bits, bool outside, SInt32 first, SInt32 last,
                         MPProgress& progress)
{
    if (bits && x.direct && y.direct && x.shift >= 0 && y.shift >= 0) {
        // The common case: one bit lookup per event.
        const UInt32 xs = static_cast<UInt32>(x.shift), ys = static_cast<UInt32>(y.shift);
        const UInt16* xd = x.data;
        const UInt16* yd = y.data;
        return ForChunks(first, last, progress, [&](SInt32 s, SInt32 e) {
            // Locals: the byte stores could alias what is read through the
            // captured references, which would then be read again per event.
            const BitWriter w = out;
            const UInt64* cells = bits;
            const UInt16* xs16 = xd;
            const UInt16* ys16 = yd;
            const UInt32 xShift = xs, yShift = ys;
            UInt8* t = w.target + static_cast<size_t>(s) * w.stride;
            for (SInt32 i = s; i <= e; ++i, t += w.stride) {
                const UInt32 cx = (static_cast<UInt32>(xs16[i]) >> xShift) & 0xFF;
                const UInt32 cy = (static_cast<UInt32>(ys16[i]) >> yShift) & 0xFF;
                const UInt32 in = CellBit(cells, cx, cy) ? 1 : 0;
                *t = static_cast<UInt8>((*t & w.keep) | (w.bit & (0u - in)));
            }
        });
    }
    return ForChunks(first, last, progress, [&](SInt32 s, SInt32 e) {
        for (SInt32 i = s; i <= e; ++i) {
            const SInt32 cx = x(i), cy = y(i);
            out.Put(i, map    ? map[(cy << 8) | cx] != 0
                       : bits ? CellBit(bits, UInt32(cx), UInt32(cy))
                              : region.Contains(cx, cy) != outside);
        }
    });
}

// The region's bounds clamped to the 256 x 256 channels.
inline Rect ClampedBounds(const QDRegion& rgn)
{
    if (rgn.IsEmpty())
        return Rect{0, 0, 0, 0};
    Rect bounds;
    bounds.left = static_cast<SInt16>(std::max<SInt32>(rgn.Left(), 0));
    bounds.top = static_cast<SInt16>(std::max<SInt32>(rgn.Top(), 0));
    bounds.right = static_cast<SInt16>(std::min<SInt32>(rgn.Right(), 256));
    bounds.bottom = static_cast<SInt16>(std::min<SInt32>(rgn.Bottom(), 256));
    return bounds;
}

// The 256 x 256 membership map of the region (cell (x, y) at y * 256 + x)
// into map, and the same packed one bit per cell into bits (1024 words).
// Filled from the region's rectangles, which hold exactly the pixels
// Contains answers for: a few row fills rather than a search per cell.
inline void FillCellMap(const QDRegion& rgn, bool outside, UInt8* map, UInt64* bits)
{
    const UInt8 in = outside ? 0 : 1;
    std::memset(map, outside ? 1 : 0, 65536);
    rgn.ForEachRect([&](SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
        const SInt32 l = std::max<SInt32>(left, 0), r = std::min<SInt32>(right, 256);
        const SInt32 t = std::max<SInt32>(top, 0), b = std::min<SInt32>(bottom, 256);
        for (SInt32 v = t; l < r && v < b; ++v)
            std::memset(map + ((v << 8) | l), in, static_cast<size_t>(r - l));
    });
    for (SInt32 w = 0; w < 1024; ++w) {
        const UInt8* cells = map + (w << 6);
        UInt64 word = 0;
        for (SInt32 k = 0; k < 64; ++k)
            word |= static_cast<UInt64>(cells[k] & 1) << k;
        bits[w] = word;
    }
}

// The packed map of FillCellMap alone (1024 words), set a row's range of
// words at a time from the region's rectangles: all RegionEvents reads when
// both channels are read directly and shifted right.
inline void FillCellBits(const QDRegion& rgn, bool outside, UInt64* bits)
{
    std::memset(bits, 0, 1024 * sizeof(UInt64));
    rgn.ForEachRect([&](SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
        const SInt32 l = std::max<SInt32>(left, 0), r = std::min<SInt32>(right, 256);
        const SInt32 t = std::max<SInt32>(top, 0), b = std::min<SInt32>(bottom, 256);
        for (SInt32 v = t; l < r && v < b; ++v)
            for (SInt32 h = l; h < r;) {
                const SInt32 word = (v << 2) | (h >> 6);
                const SInt32 from = h & 63;
                const SInt32 to = std::min<SInt32>(r - (h & ~63), 64);  // exclusive, within the word
                const UInt64 ones = to - from == 64 ? ~UInt64(0) : ((UInt64(1) << (to - from)) - 1) << from;
                bits[word] |= ones;
                h = (h & ~63) + to;
            }
    });
    if (outside)
        for (SInt32 w = 0; w < 1024; ++w)
            bits[w] = ~bits[w];
}

}  // namespace gate_kernels
