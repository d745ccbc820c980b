#pragma once
// Regions: sets of pixels kept as horizontal bands of sorted spans.
//
// A QDRegion is an immutable value: every operation returns a new one, and
// nothing is computed lazily, so one region may be read from any number of
// threads at once (the gate workers test events with PtInRgn). A RgnHandle
// holds one region; the toolbox calls replace the region a handle holds, so
// a handle must not be changed while other threads read it.
//
// Pixel rules (the pixel (h, v) is the unit square below and to the right of
// the point (h, v)):
// - Rectangles: left <= h < right, top <= v < bottom.
// - Outlines (region recording, filled polygons): only the geometry of the
//   lines counts, never the pen. On pixel row v every non-horizontal line
//   segment that crosses the height v + 0.5 contributes one inversion point
//   at ceil(x - 0.5), where x is where it crosses. The pixel (h, v) is inside
//   when the number of inversion points on its row that are <= h is odd
//   (even-odd rule). Equivalently: a pixel belongs to the shape when its
//   centre (h + 0.5, v + 0.5) does, a centre exactly on an edge belonging to
//   the side right of that edge. Horizontal segments contribute nothing; a
//   row with an odd number of inversion points (an unclosed outline) drops
//   the last one.
//   So a framed rectangle records exactly its rectangle, and a polygon
//   rectangle with corners (10, 30) and (20, 40) holds 10 <= h < 20,
//   30 <= v < 40, as the rectangle gates do.
// - Shapes recorded together combine by exclusive or (their inversion points
//   are pooled): framing two overlapping rectangles records their symmetric
//   difference.
// - Ovals: the pixel (h, v) is inside the oval of r when its centre lies in
//   the closed ellipse inscribed in r: with W = right - left, H = bottom - top,
//   dx = 2h + 1 - (left + right), dy = 2v + 1 - (top + bottom):
//   dx^2 H^2 + dy^2 W^2 <= W^2 H^2 (in integers; the ellipse never passes
//   exactly through a pixel centre). A rectangle without area has no oval.
// - Round rectangles: the rectangle with its corners cut by the quarters of
//   the oval of ovalWidth x ovalHeight (each clamped to the rectangle's size).
// - Arcs and wedges: the pixels of the oval whose centre's angle (degrees
//   clockwise from 12 o'clock, in the rectangle's proportions) lies in
//   [start, start + arc) modulo 360; a negative arc goes the other way; an
//   arc of 360 or more is the whole oval. A pixel whose centre is the oval's
//   centre belongs to every wedge.
// - Pen lines: the pen is a penWidth x penHeight rectangle hanging below and
//   to the right of the pen position. A line steps along its longer axis one
//   pixel at a time; the other coordinate is floor(exact + 0.5), the same in
//   both directions of travel. The pen is stamped at every step, so a line
//   from a point to itself paints one pen rectangle. A pen without width or
//   height paints nothing.
// - Framed shapes drawn with the pen: the shape minus the same shape inset
//   by the pen size (rectangles, ovals, round rectangles, regions); a framed
//   polygon is its pen lines from each point to the next (not closed).
#include "Platform/Toolbox/MacTypes.h"
#include "Platform/Geometry/QDPolygon.h"

#include <vector>

class QDRegion {
public:
    QDRegion() = default;                 // empty
    explicit QDRegion(const Rect& r);     // the pixels of r (empty when r is)
    static QDRegion FromBounds(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);

    // Filled shapes by the rules above.
    static QDRegion FromOval(const Rect& r);
    static QDRegion FromRoundRect(const Rect& r, SInt32 ovalWidth, SInt32 ovalHeight);
    static QDRegion FromArc(const Rect& r, SInt32 startAngle, SInt32 arcAngle);
    // Even-odd fill of the closed polygon (the last point joins the first).
    static QDRegion FromPolygon(const Point* points, SInt32 n);
    static QDRegion FromPolygon(PolyHandle poly);

    // What the pen paints.
    static QDRegion FromPenLine(Point from, Point to, SInt32 penWidth, SInt32 penHeight);
    // Lines from each point to the next, not closed; one point paints one pen.
    static QDRegion FromPenPolyline(const Point* points, SInt32 n, SInt32 penWidth, SInt32 penHeight);
    static QDRegion FramedRect(const Rect& r, SInt32 penWidth, SInt32 penHeight);
    static QDRegion FramedOval(const Rect& r, SInt32 penWidth, SInt32 penHeight);
    static QDRegion FramedRoundRect(const Rect& r, SInt32 ovalWidth, SInt32 ovalHeight,
                                    SInt32 penWidth, SInt32 penHeight);
    static QDRegion FramedRegion(const QDRegion& rgn, SInt32 penWidth, SInt32 penHeight);

    bool IsEmpty() const { return fBands.empty(); }
    bool IsRectangular() const;            // empty or one rectangle
    // The bounding box, clamped to 16 bits; (0, 0, 0, 0) when empty.
    Rect Bounds() const;
    SInt32 Left() const { return fLeft; }
    SInt32 Top() const { return fTop; }
    SInt32 Right() const { return fRight; }
    SInt32 Bottom() const { return fBottom; }

    // Whether the pixel (h, v) is in the region.
    bool Contains(SInt32 h, SInt32 v) const;
    // Whether any pixel of r is in the region.
    bool IntersectsRect(const Rect& r) const;
    // Number of pixels (64-bit: a region may cover the whole plane).
    SInt64 Area() const;

    QDRegion Offset(SInt32 dh, SInt32 dv) const;
    // Moves the vertical edges inward by dh and the horizontal ones by dv
    // (outward when negative): erosion or dilation by a rectangle.
    QDRegion Inset(SInt32 dh, SInt32 dv) const;
    // Scales every edge as MapPt does; src and dst must be sorted rectangles.
    QDRegion Map(const Rect& src, const Rect& dst) const;

    static QDRegion Union(const QDRegion& a, const QDRegion& b);
    static QDRegion Difference(const QDRegion& a, const QDRegion& b);   // a minus b
    static QDRegion Intersection(const QDRegion& a, const QDRegion& b);
    static QDRegion Xor(const QDRegion& a, const QDRegion& b);

    bool operator==(const QDRegion& other) const;

    // The region as rectangles, band by band from the top, left to right:
    // f(left, top, right, bottom). Drawing and clipping walk it.
    template <typename F>
    void ForEachRect(F&& f) const
    {
        for (const Band& b : fBands)
            for (SInt32 i = 0; i < b.count; i += 2)
                f(fSpans[b.first + i], b.top, fSpans[b.first + i + 1], b.bottom);
    }
    SInt32 BandCount() const { return static_cast<SInt32>(fBands.size()); }

private:
    friend class QDRegionBuilder;
    struct Band {
        SInt32 top;
        SInt32 bottom;
        SInt32 first;   // index of its first edge in fSpans
        SInt32 count;   // number of edges (2 per span)
    };
    enum class Op { kUnion, kDifference, kIntersection, kXor };
    static QDRegion Combine(const QDRegion& a, const QDRegion& b, Op op);
    void FinishBounds();

    std::vector<Band> fBands;      // sorted, disjoint, no two equal neighbours touching
    std::vector<SInt32> fSpans;    // per band: sorted span edges, start, end, start, end...
    std::vector<SInt32> fBottoms;  // the bands' bottoms, searched by Contains
    SInt32 fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;
};

// Region recording (OpenRgn ... CloseRgn): lines and framed shapes pool
// their inversion points; Finish turns them into a region by the even-odd
// rule above. The pen plays no part.
class QDRegionRecorder {
public:
    void AddLine(Point from, Point to);
    void AddRect(const Rect& r);
    void AddOval(const Rect& r);
    void AddRoundRect(const Rect& r, SInt32 ovalWidth, SInt32 ovalHeight);
    // Lines from each point to the next, as FramePoly draws them (not closed).
    void AddPolyline(const Point* points, SInt32 n);
    void AddPolygon(PolyHandle poly);
    void AddRegion(const QDRegion& rgn);
    QDRegion Finish() const;
    void Clear() { fInversions.clear(); }
    bool IsEmpty() const { return fInversions.empty(); }

private:
    struct Inversion {
        SInt32 v;
        SInt32 h;
    };
    std::vector<Inversion> fInversions;
};

// Toolbox handles. A handle owns one region value.
struct OpaqueRgnHandle {
    QDRegion rgn;
};
typedef OpaqueRgnHandle* RgnHandle;

// Null when memory runs out.
RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void SetEmptyRgn(RgnHandle rgn);
void RectRgn(RgnHandle rgn, const Rect* r);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void CopyRgn(RgnHandle src, RgnHandle dst);
// dst may be either source.
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void OffsetRgn(RgnHandle rgn, short dh, short dv);
void InsetRgn(RgnHandle rgn, short dh, short dv);
void MapRgn(RgnHandle rgn, const Rect* src, const Rect* dst);
Boolean EmptyRgn(RgnHandle rgn);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
// Whether the pixel below and to the right of pt is in the region.
Boolean PtInRgn(Point pt, RgnHandle rgn);
// Whether any pixel of r is in the region (exact).
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);
Boolean IsRegionRectangular(RgnHandle rgn);
// A null handle reads as the empty region.
const QDRegion& RegionOf(RgnHandle rgn);
void SetRegion(RgnHandle rgn, QDRegion value);
