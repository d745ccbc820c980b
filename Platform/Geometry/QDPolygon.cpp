/*
 * Builds and edits polygons in relocatable blocks. polySize, not the block's size, decides how
 * many points exist, because appending may leave spare room behind them. The edits keep polyBBox
 * in step with the points; code that writes polyPoints directly calls UpdatePolyBounds afterwards.
 * Raw pointers into a block are taken only after the last call that could move it.
 */
#include "Platform/Geometry/QDPolygon.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Toolbox/MacMemory.h"

#include <algorithm>
#include <cstddef>

// Padding between the fields would shift the box or the points and break the fixed layout.
static_assert(offsetof(MacPolygon, polyBBox) == 2 && offsetof(MacPolygon, polyPoints) == kPolygonHeaderSize);

namespace {

Rect BoxOf(const Point* pts, SInt32 n)
{
    if (n <= 0) return Rect{0, 0, 0, 0};
    // Starts from the first point, not from zero, so the origin is not drawn into the box. A
    // single point gives a box without area.
    Rect r{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
    for (SInt32 i = 1; i < n; ++i) {
        r.left = std::min(r.left, pts[i].h);
        r.right = std::max(r.right, pts[i].h);
        r.top = std::min(r.top, pts[i].v);
        r.bottom = std::max(r.bottom, pts[i].v);
    }
    return r;
}

}  // namespace

SInt32 GetPolyPointCount(PolyHandle poly)
{
    if (poly == nullptr || *poly == nullptr) return 0;
    // A polySize of 22 means (22 - 10) / 4 = 3 points; a size below the header counts as none.
    SInt32 n = ((*poly)->polySize - kPolygonHeaderSize) / 4;
    return n > 0 ? n : 0;
}

PolyHandle NewPolyFromPoints(const Point* points, SInt32 n)
{
    if (n < 0 || n > kMaxPolygonPoints) return nullptr;
    // The largest count, 8189, gives 32766 bytes, which still fits the signed size field.
    Size bytes = kPolygonHeaderSize + 4 * n;
    // The block is at least the struct's size so that polyPoints[0] is
    // addressable even without points.
    Handle h = NewHandleClear(std::max<Size>(bytes, sizeof(MacPolygon)));
    if (h == nullptr) return nullptr;
    PolyHandle poly = reinterpret_cast<PolyHandle>(h);
    (*poly)->polySize = static_cast<SInt16>(bytes);
    // With n = 0 neither this loop nor BoxOf reads points, so it may then be null.
    for (SInt32 i = 0; i < n; ++i) (*poly)->polyPoints[i] = points[i];
    (*poly)->polyBBox = BoxOf(points, n);
    return poly;
}

bool AppendPolyPoint(PolyHandle poly, Point pt)
{
    if (poly == nullptr || *poly == nullptr) return false;
    SInt32 n = GetPolyPointCount(poly);
    if (n >= kMaxPolygonPoints) return false;
    Size bytes = kPolygonHeaderSize + 4 * (n + 1);
    Handle h = reinterpret_cast<Handle>(poly);
    if (GetHandleSize(h) < bytes) {
        // Doubling makes resizes rare in a long run of appends: a 14-byte block that needs 18
        // grows to 28, enough for four points.
        SetHandleSize(h, std::max<Size>(bytes, GetHandleSize(h) * 2));
        // No field has been written yet, so after a failure the polygon keeps its old count and
        // box.
        if (MemError() != noErr) return false;
    }
    // Taken after the resize, which may have moved the block.
    MacPolygon* p = *poly;
    p->polyPoints[n] = pt;
    p->polySize = static_cast<SInt16>(bytes);
    // The first point replaces the box; stretching a zero box would include the origin.
    if (n == 0) {
        p->polyBBox = Rect{pt.v, pt.h, pt.v, pt.h};
    } else {
        p->polyBBox.left = std::min(p->polyBBox.left, pt.h);
        p->polyBBox.right = std::max(p->polyBBox.right, pt.h);
        p->polyBBox.top = std::min(p->polyBBox.top, pt.v);
        p->polyBBox.bottom = std::max(p->polyBBox.bottom, pt.v);
    }
    return true;
}

void KillPoly(PolyHandle poly)
{
    if (poly != nullptr) DisposeHandle(reinterpret_cast<Handle>(poly));
}

void UpdatePolyBounds(PolyHandle poly)
{
    if (poly == nullptr || *poly == nullptr) return;
    (*poly)->polyBBox = BoxOf((*poly)->polyPoints, GetPolyPointCount(poly));
}

void OffsetPoly(PolyHandle poly, short dh, short dv)
{
    if (poly == nullptr || *poly == nullptr) return;
    SInt32 n = GetPolyPointCount(poly);
    MacPolygon* p = *poly;
    for (SInt32 i = 0; i < n; ++i) {
        p->polyPoints[i].h = static_cast<short>(p->polyPoints[i].h + dh);
        p->polyPoints[i].v = static_cast<short>(p->polyPoints[i].v + dv);
    }
    OffsetRect(&p->polyBBox, dh, dv);
}

void MapPoly(PolyHandle poly, const Rect* src, const Rect* dst)
{
    if (poly == nullptr || *poly == nullptr) return;
    SInt32 n = GetPolyPointCount(poly);
    MacPolygon* p = *poly;
    for (SInt32 i = 0; i < n; ++i) MapPt(&p->polyPoints[i], src, dst);
    // The box edges are themselves point coordinates and round as those points do, so no rescan is
    // made.
    MapRect(&p->polyBBox, src, dst);
}
