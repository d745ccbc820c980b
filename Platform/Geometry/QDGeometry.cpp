/*
 * Computes rectangle and point results in integers wider than the 16-bit fields and narrows them
 * when storing. S16 does the narrowing, and Pack joins two coordinates into one SInt32. The
 * mappings build on one another: MapRect sends two corners through MapPt, which sends each axis
 * through MapCoordinate. PtToAngle works in floating point instead. No state is kept between
 * calls, and the pointers passed in must not be null.
 */
#include "Platform/Geometry/QDGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the low 16 bits: 32767 + 1 is stored as -32768.
inline short S16(SInt32 x) { return static_cast<short>(static_cast<uint16_t>(x)); }

// Each half is cut to 16 unsigned bits first, or the sign bits of a negative h would overwrite v:
// v = 2, h = -1 gives 0x0002FFFF.
inline SInt32 Pack(SInt32 v, SInt32 h)
{
    return static_cast<SInt32>((static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16) |
                               static_cast<uint16_t>(h));
}

}  // namespace

void SetPt(Point* pt, short h, short v)
{
    pt->h = h;
    pt->v = v;
}

void SetRect(Rect* r, short left, short top, short right, short bottom)
{
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void OffsetRect(Rect* r, short dh, short dv)
{
    r->left = S16(r->left + dh);
    r->right = S16(r->right + dh);
    r->top = S16(r->top + dv);
    r->bottom = S16(r->bottom + dv);
}

void InsetRect(Rect* r, short dh, short dv)
{
    // Held in 32 bits so that the test for area sees the true edges, before any wrap.
    SInt32 left = r->left + dh, right = r->right - dh;
    SInt32 top = r->top + dv, bottom = r->bottom - dv;
    if (right <= left || bottom <= top) {
        *r = Rect{0, 0, 0, 0};
        return;
    }
    *r = Rect{S16(top), S16(left), S16(bottom), S16(right)};
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst)
{
    Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
           std::min(a->right, b->right)};
    // Rectangles that only touch share nothing: right edge 10 against left edge 10 gives left =
    // right = 10.
    if (r.right <= r.left || r.bottom <= r.top) {
        *dst = Rect{0, 0, 0, 0};
        return false;
    }
    *dst = r;
    return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst)
{
    Rect r{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
           std::max(a->right, b->right)};
    *dst = r;
}

Boolean PtInRect(Point pt, const Rect* r)
{
    return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

void Pt2Rect(Point a, Point b, Rect* dst)
{
    *dst = Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}

Point PinRectPoint(const Rect* r, Point pt)
{
    SInt32 h = pt.h, v = pt.v;
    // The low edge is tested last and so wins in an empty rectangle: with left = right = 5, h = 9
    // becomes 4, then 5.
    if (h >= r->right) h = r->right - 1;
    if (h < r->left) h = r->left;
    if (v >= r->bottom) v = r->bottom - 1;
    if (v < r->top) v = r->top;
    return Point{S16(v), S16(h)};
}

SInt32 PinRect(const Rect* r, Point pt)
{
    Point p = PinRectPoint(r, pt);
    return Pack(p.v, p.h);
}

Boolean EqualRect(const Rect* a, const Rect* b) { return *a == *b; }

Boolean EmptyRect(const Rect* r) { return r->bottom <= r->top || r->right <= r->left; }

void AddPt(Point src, Point* dst)
{
    dst->h = S16(dst->h + src.h);
    dst->v = S16(dst->v + src.v);
}

void SubPt(Point src, Point* dst)
{
    dst->h = S16(dst->h - src.h);
    dst->v = S16(dst->v - src.v);
}

Boolean EqualPt(Point a, Point b) { return a == b; }

SInt32 DeltaPoint(Point a, Point b) { return Pack(a.v - b.v, a.h - b.h); }

SInt32 MapCoordinate(SInt32 x, SInt32 srcLow, SInt32 srcHigh, SInt32 dstLow, SInt32 dstHigh)
{
    SInt64 srcSize = static_cast<SInt64>(srcHigh) - srcLow;
    // Returns x itself, not dstLow, so a flat source does not shift the point.
    if (srcSize == 0) return x;
    // Multiplying first keeps the fraction, and 64 bits hold the product of two 16-bit spans. From
    // 0..10 to 100..125, x = 5 gives 125 / 10 = 12, so 112; x = -5 gives -12, so 88.
    SInt64 dstSize = static_cast<SInt64>(dstHigh) - dstLow;
    // C++ division truncates toward zero.
    return static_cast<SInt32>((static_cast<SInt64>(x) - srcLow) * dstSize / srcSize + dstLow);
}

void MapPt(Point* pt, const Rect* src, const Rect* dst)
{
    pt->h = S16(MapCoordinate(pt->h, src->left, src->right, dst->left, dst->right));
    pt->v = S16(MapCoordinate(pt->v, src->top, src->bottom, dst->top, dst->bottom));
}

void MapRect(Rect* r, const Rect* src, const Rect* dst)
{
    Point tl{r->top, r->left}, br{r->bottom, r->right};
    MapPt(&tl, src, dst);
    MapPt(&br, src, dst);
    *r = Rect{tl.v, tl.h, br.v, br.h};
}

void PtToAngle(const Rect* r, Point pt, short* angle)
{
    // In doubled coordinates, scaled so that the rectangle becomes a square.
    double w = static_cast<double>(r->right) - r->left;
    double hgt = static_cast<double>(r->bottom) - r->top;
    // Doubling avoids a half-unit centre, since left + right is twice the middle.
    double dx = 2.0 * pt.h - (static_cast<double>(r->left) + r->right);
    double dy = 2.0 * pt.v - (static_cast<double>(r->top) + r->bottom);
    // A rectangle without area skips the scaling, and the angle comes from the raw offsets.
    if (w > 0 && hgt > 0) {
        dx /= w;
        dy /= hgt;
    }
    // The centre needs its own case: atan2(0, -0.0) is pi and would answer 180.
    if (dx == 0 && dy == 0) {
        *angle = 0;
        return;
    }
    // v grows downward, so -dy points up; with dx as first argument the angle starts at 12 o'clock
    // and runs clockwise. In a 100 by 50 rectangle the top-right corner scales to dx = 1, dy = -1,
    // hence 45.
    double deg = std::atan2(dx, -dy) * 180.0 / 3.14159265358979323846;
    SInt32 a = static_cast<SInt32>(std::lround(deg));
    a %= 360;
    // atan2 gives -180 to 180, so the left half is negative: -90 becomes 270.
    if (a < 0) a += 360;
    *angle = static_cast<short>(a);
}
