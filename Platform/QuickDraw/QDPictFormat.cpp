// Byte forms of regions and polygons inside pictures, and PackBits.
#include "Platform/QuickDraw/QDPictFormat.h"

#include <algorithm>

namespace qdpict {

namespace {

// Turns regions and polygons into the big-endian byte forms stored in pictures and back, and packs
// and unpacks rows of pixel bytes. A region is stored as the edges that change from one band to
// the next, so encoder and decoder both rest on Toggle: one uses it to find the changes, the other
// to apply them. Encoders append to the caller's Writer. Region and polygon decoders advance the
// caller's Reader and mark it failed on malformed data, so a caller can test either the result or
// the reader.
constexpr UInt16 kRowEnd = 0x7FFF;
// A decoded region may not spread into more rectangles than this: a small
// hostile region could otherwise ask for millions of them.
constexpr size_t kMaxRegionSpans = 1u << 20;

// The edges present in exactly one of two sorted lists.
void Toggle(const std::vector<SInt32>& a, const std::vector<SInt32>& b, std::vector<SInt32>& out)
{
    // A merge of two ascending lists that drops values found in both: {0, 20} and {0, 10} give
    // {10, 20}. Unsorted input would let equal edges slip past each other.
    out.clear();
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j >= b.size() || (i < a.size() && a[i] < b[j])) {
            out.push_back(a[i++]);
        } else if (i >= a.size() || b[j] < a[i]) {
            out.push_back(b[j++]);
        } else {
            ++i;
            ++j;
        }
    }
}

inline SInt16 Coord16(SInt32 x)
{
    // 0x7FFF ends a row, so the largest coordinate is one less.
    return static_cast<SInt16>(std::clamp<SInt32>(x, -32768, 32766));
}

// Union of many regions, pairwise so that each level is linear.
QDRegion UnionAll(std::vector<QDRegion>& parts)
{
    // No parts means the empty region, and the check also keeps parts[0] below valid.
    if (parts.empty()) return QDRegion();
    while (parts.size() > 1) {
        size_t w = 0;
        // Results are written back into the front of the same vector, w never passing i. Five
        // parts shrink to three, two, then one, an odd last part moving down unchanged.
        for (size_t i = 0; i < parts.size(); i += 2)
            parts[w++] = i + 1 < parts.size() ? QDRegion::Union(parts[i], parts[i + 1]) : std::move(parts[i]);
        parts.resize(w);
    }
    return std::move(parts[0]);
}

}  // namespace

bool EncodeRegion(const QDRegion& rgn, Writer& out)
{
    const size_t start = out.Size();
    // Provisional size, correct as it stands for a bare rectangle and patched at the end for other
    // shapes.
    out.U16(10);
    out.RectTLBR(rgn.Bounds());
    if (rgn.IsRectangular()) return true;

    struct Band {
        SInt32 top, bottom;
        std::vector<SInt32> edges;
    };
    std::vector<Band> bands;
    rgn.ForEachRect([&](SInt32 l, SInt32 t, SInt32 r, SInt32 b) {
        // Rectangles with the same top share one band, so they must arrive together, and left to
        // right for the edges to ascend.
        if (bands.empty() || bands.back().top != t) bands.push_back(Band{t, b, {}});
        bands.back().edges.push_back(Coord16(l));
        bands.back().edges.push_back(Coord16(r));
    });
    auto row = [&](SInt32 v, const std::vector<SInt32>& xs) {
        if (xs.empty()) return;
        out.S16(Coord16(v));
        for (SInt32 x : xs) out.S16(static_cast<SInt16>(x));
        out.U16(kRowEnd);
    };
    std::vector<SInt32> prev, inv;
    SInt32 prevBottom = 0;
    // Example: a band 0 to 10 spanning 0..20 over a band 10 to 20 spanning 0..10 gives row 0 {0,
    // 20}, row 10 {10, 20} and row 20 {0, 10}; 36 bytes in all.
    for (const Band& b : bands) {
        // A vertical gap needs a row of its own that switches off the spans of the band above.
        if (!prev.empty() && b.top != prevBottom) {
            row(prevBottom, prev);
            prev.clear();
        }
        Toggle(prev, b.edges, inv);
        row(b.top, inv);
        prev = b.edges;
        prevBottom = b.bottom;
    }
    row(prevBottom, prev);
    out.U16(kRowEnd);
    const size_t size = out.Size() - start;
    // Truncating takes back what was written, so the caller's buffer is as it was before the call.
    if (size > 32767) {
        out.Truncate(start);
        return false;
    }
    out.PatchU16(start, static_cast<UInt16>(size));
    return true;
}

bool DecodeRegion(Reader& in, QDRegion& rgn)
{
    const UInt16 size = in.U16();
    const Rect box = in.RectTLBR();
    if (!in.Ok() || size < 10 || (size & 1)) {
        in.Fail();
        return false;
    }
    if (size == 10) {
        rgn = QDRegion(box);
        return true;
    }
    const UInt8* body = in.Take(size - 10u);
    if (!body) return false;
    // A reader limited to this region's bytes, so bad rows cannot run into the data that follows.
    Reader r(body, size - 10u);

    std::vector<SInt32> cur, xs, next;
    std::vector<QDRegion> parts;
    size_t spans = 0;
    SInt32 bandTop = 0;
    bool haveBand = false, ended = false;
    auto closeBand = [&](SInt32 bottom) {
        // cur holds the edges in force since bandTop; each pair becomes one rectangle down to the
        // new row.
        if (!haveBand || cur.empty()) return;
        spans += cur.size() / 2;
        if (spans > kMaxRegionSpans) return;
        for (size_t k = 0; k + 1 < cur.size(); k += 2)
            parts.push_back(QDRegion::FromBounds(cur[k], bandTop, cur[k + 1], bottom));
    };
    while (r.Ok() && !ended) {
        const UInt16 v = r.U16();
        if (v == kRowEnd) {
            ended = true;
            break;
        }
        const SInt32 y = static_cast<SInt16>(v);
        if (haveBand && y <= bandTop) break;   // rows must ascend
        xs.clear();
        // One below the smallest 16-bit value, so that -32768 is accepted as a first edge.
        SInt32 last = -32769;
        bool rowOk = true;
        for (;;) {
            const UInt16 x = r.U16();
            if (!r.Ok()) break;
            if (x == kRowEnd) break;
            const SInt32 sx = static_cast<SInt16>(x);
            if (sx <= last) { rowOk = false; break; }
            xs.push_back(sx);
            last = sx;
        }
        if (!r.Ok() || !rowOk) break;
        // The band above must be closed with the old edges before the toggle replaces them.
        closeBand(y);
        if (spans > kMaxRegionSpans) break;
        Toggle(cur, xs, next);
        cur.swap(next);
        if (cur.size() & 1) break;   // a row must hold whole spans
        bandTop = y;
        haveBand = true;
    }
    // A well-formed region ends with its marker, all spans switched off and no bytes left over;
    // leaving the loop early fails at least the first test.
    if (!ended || !cur.empty() || r.Left() != 0) {
        in.Fail();
        return false;
    }
    rgn = UnionAll(parts);
    return true;
}

void EncodePolygon(PolyHandle poly, Writer& out)
{
    const SInt32 n = GetPolyPointCount(poly);
    out.U16(static_cast<UInt16>(kPolygonHeaderSize + 4 * n));
    out.RectTLBR(n > 0 ? (*poly)->polyBBox : Rect{0, 0, 0, 0});
    for (SInt32 i = 0; i < n; ++i) out.PointVH((*poly)->polyPoints[i]);
}

bool DecodePolygon(Reader& in, std::vector<Point>& points)
{
    const UInt16 size = in.U16();
    in.RectTLBR();
    // The size counts the header too, and what remains must be whole four-byte points within the
    // cap.
    if (!in.Ok() || size < kPolygonHeaderSize || (size - kPolygonHeaderSize) % 4 != 0 ||
        (size - kPolygonHeaderSize) / 4 > kMaxPolygonPoints) {
        in.Fail();
        return false;
    }
    const SInt32 n = (size - kPolygonHeaderSize) / 4;
    if (!in.Has(static_cast<size_t>(n) * 4)) {
        in.Fail();
        return false;
    }
    points.resize(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) points[i] = in.PointVH();
    return in.Ok();
}

void PackBits(const UInt8* src, size_t n, Writer& out)
{
    size_t i = 0;
    while (i < n) {
        // A run of three or more equal bytes is worth a repeat packet.
        size_t run = 1;
        while (i + run < n && run < 128 && src[i + run] == src[i]) ++run;
        if (run >= 3) {
            // The flag byte read as signed is 1 - run: a run of 3 is stored as 254, or -2, and the
            // longest, 128, as 129, or -127.
            out.U8(static_cast<UInt8>(257 - run));
            out.U8(src[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            // A literal stops where three equal bytes begin. That cannot happen at its first byte,
            // as the run test above would have taken it, so lit is at least 1.
            if (i + lit + 2 < n && src[i + lit] == src[i + lit + 1] && src[i + lit] == src[i + lit + 2]) break;
            ++lit;
        }
        out.U8(static_cast<UInt8>(lit - 1));
        out.Put(src + i, lit);
        i += lit;
    }
}

namespace {

template <size_t Unit>
bool Unpack(const UInt8* packed, size_t packedSize, UInt8* dst, size_t nUnits)
{
    // Shared by bytes and 16-bit words: counts are in units, so a repeat packet of words repeats a
    // byte pair. Packed bytes left over once nUnits are filled are ignored.
    size_t in = 0, outUnits = 0;
    while (outUnits < nUnits) {
        if (in >= packedSize) return false;
        const SInt8 flag = static_cast<SInt8>(packed[in++]);
        if (flag == -128) continue;
        if (flag >= 0) {
            const size_t count = static_cast<size_t>(flag) + 1;
            // Both ends are checked before the copy, so a packet that does not fit writes nothing;
            // earlier packets stay in dst.
            if (count > nUnits - outUnits || count * Unit > packedSize - in) return false;
            std::copy(packed + in, packed + in + count * Unit, dst + outUnits * Unit);
            in += count * Unit;
            outUnits += count;
        } else {
            const size_t count = static_cast<size_t>(1 - flag);
            if (count > nUnits - outUnits || Unit > packedSize - in) return false;
            for (size_t k = 0; k < count; ++k) std::copy(packed + in, packed + in + Unit, dst + (outUnits + k) * Unit);
            in += Unit;
            outUnits += count;
        }
    }
    return true;
}

}  // namespace

bool UnpackBits(const UInt8* packed, size_t packedSize, UInt8* dst, size_t n)
{
    return Unpack<1>(packed, packedSize, dst, n);
}

bool UnpackWords(const UInt8* packed, size_t packedSize, UInt8* dst, size_t nWords)
{
    return Unpack<2>(packed, packedSize, dst, nWords);
}

}  // namespace qdpict
