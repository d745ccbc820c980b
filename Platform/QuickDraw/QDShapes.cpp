// Lines and shapes. Every shape is the geometry layer's region of the same
// pixel rules (so what is drawn matches what gates test); the common cases
// (thin lines, dots, rectangles) take direct paths that give the same pixels.
#include "Platform/QuickDraw/QDPrivate.h"

#include <cstdlib>

using namespace qd;

namespace {

// Both pen dimensions must be positive and pnVis must not be negative. Lines and framed shapes ask
// this before they draw.
bool PenDraws(const GrafPort& p) { return p.pnVis >= 0 && p.pnSize.h > 0 && p.pnSize.v > 0; }

// While a polygon or a region is open on the port, drawing calls feed the recorder or are dropped,
// and no pixels are touched.
bool Recording(const GrafPort& p) { return p.polyRecording || p.rgnRecording; }

// floor(a / b) for b > 0.
inline SInt32 FloorDiv(SInt64 a, SInt64 b)
{
    // C++ division truncates toward zero, so a negative quotient with a remainder needs one step
    // down: -3 / 2 gives -1 with remainder -1, and the result becomes -2.
    SInt64 q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return static_cast<SInt32>(q);
}

// A line with a 1 x 1 pen through a rectangular clip: one pixel per step
// along the longer axis, the other coordinate floor(exact + 0.5) measured
// from the end with the smaller major coordinate.
void ThinLine(GrafPort& p, SInt32 h0, SInt32 v0, SInt32 h1, SInt32 v1, const FillSpec& s)
{
    // vis is a QRect in local coordinates, and its right() and bottom() are the last column and
    // row inside it, not one past them.
    const QRect vis = VisibleLocal(p);
    if (vis.isEmpty()) return;
    // Adding these offsets turns local coordinates into device ones: the column portRect.left
    // becomes device column 0.
    const int ox = -p.portRect.left, oy = -p.portRect.top;
    const SInt32 dh = h1 - h0, dv = v1 - v0;
    // Equal lengths take this branch, and so does a single point. There n and d are both 0, and
    // the d == 0 path returns before anything divides by n.
    if (std::abs(dh) >= std::abs(dv)) {
        // Ordering the ends by h makes a line cover the same pixels whichever way it is drawn.
        if (h1 < h0) { std::swap(h0, h1); std::swap(v0, v1); }
        const SInt64 n = h1 - h0, d = v1 - v0;
        if (d == 0) {
            if (v0 < vis.top() || v0 > vis.bottom()) return;
            const int a = std::max<int>(h0, vis.left()), b = std::min<int>(h1, vis.right());
            // The span's end is exclusive while b is the last column drawn, hence the + 1.
            if (a <= b) FillDeviceSpan(p, v0 + oy, a + ox, b + 1 + ox, s);
            return;
        }
        // Neighbouring steps on one row are gathered and filled as a single span. For (0, 0) to h
        // 4, v 2 the runs are column 0 on row 0, columns 1 to 2 on row 1 and columns 3 to 4 on row
        // 2.
        SInt32 runStart = h0, runV = v0;
        auto flush = [&](SInt32 endExclusive) {
            if (runV < vis.top() || runV > vis.bottom()) return;
            const int a = std::max<int>(runStart, vis.left()), b = std::min<int>(endExclusive - 1, vis.right());
            if (a <= b) FillDeviceSpan(p, runV + oy, a + ox, b + 1 + ox, s);
        };
        for (SInt32 h = h0; h <= h1; ++h) {
            // Integer form of floor((h - h0) * d / n + 0.5). With n = 4 and d = -2, step 2 gives
            // floor(-4 / 8) = -1, where plain division would give 0 and make rising and falling
            // lines round differently.
            const SInt32 v = v0 + FloorDiv(2 * (h - h0) * d + n, 2 * n);
            if (v != runV) {
                flush(h);
                runStart = h;
                runV = v;
            }
        }
        // The loop flushes a run only when the row changes, so the last run is still open here.
        flush(h1 + 1);
    } else {
        // The same rule with the axes exchanged. n is at least 1 here, because dv is strictly the
        // longer side. Each row holds one pixel, so there are no runs to gather.
        if (v1 < v0) { std::swap(h0, h1); std::swap(v0, v1); }
        const SInt64 n = v1 - v0, d = h1 - h0;
        for (SInt32 v = v0; v <= v1; ++v) {
            const SInt32 h = h0 + FloorDiv(2 * (v - v0) * d + n, 2 * n);
            if (v < vis.top() || v > vis.bottom() || h < vis.left() || h > vis.right()) continue;
            FillDeviceSpan(p, v + oy, h + ox, h + 1 + ox, s);
        }
    }
}

void PenLine(GrafPort& p, Point from, Point to)
{
    const FillSpec s = PenSpec(p);
    // ThinLine clips only to the visible rectangle, so a clip of any other shape has to go through
    // the region path, as does a larger pen.
    if (p.pnSize.h == 1 && p.pnSize.v == 1 && (p.clipIsWide || p.clip.IsRectangular())) {
        ThinLine(p, from.h, from.v, to.h, to.v, s);
        return;
    }
    FillLocalRegion(p, QDRegion::FromPenLine(from, to, p.pnSize.h, p.pnSize.v), s);
}

// The verbs are handed to the picture recorder as plain ints, so reordering them changes the
// numbers it receives.
enum class ShapeVerb { kFrame, kPaint, kErase, kInvert, kFill };

// Chooses the fill for a verb; frame and paint share the pen's. pat is read for kFill alone, where
// it must not be null; the other verbs pass nullptr.
FillSpec VerbSpec(const GrafPort& p, ShapeVerb verb, const Pattern* pat)
{
    switch (verb) {
        case ShapeVerb::kErase: return EraseSpec(p);
        case ShapeVerb::kInvert: return InvertSpec(p);
        case ShapeVerb::kFill: {
            FillSpec s = PatSpec(p, *pat, patCopy);
            // Fills take their colours from the port's fill pattern. The spec only borrows the
            // pointer, so it must not outlive that pattern.
            s.colours = p.fillColourPat.get();
            return s;
        }
        default: return PenSpec(p);
    }
}

// Common path of the shape verbs: recording, pen visibility, then the region.
template <typename MakeFilled, typename MakeFramed>
void DoShape(ShapeVerb verb, const Pattern* pat, MakeFilled filled, MakeFramed framed)
{
    GrafPort& p = Current();
    // The callers have already added to an open region whatever they contribute. This stops the
    // drawing for an open polygon, and for arcs during either kind of recording.
    if (Recording(p)) return;
    if (verb == ShapeVerb::kFrame) {
        if (!PenDraws(p)) return;
        // framed and filled are called only once drawing is certain, so a hidden pen costs no
        // region building.
        FillLocalRegion(p, framed(p), PenSpec(p));
    } else {
        // Painting covers the whole interior, so unlike framing it does not depend on the pen's
        // size.
        if (verb == ShapeVerb::kPaint && p.pnVis < 0) return;
        FillLocalRegion(p, filled(), VerbSpec(p, verb, pat));
    }
}

void RectVerb(const Rect* r, ShapeVerb verb, const Pattern* pat)
{
    GrafPort& p = Current();
    // An open region takes the full rectangle whatever the verb, and nothing is drawn or put in a
    // picture.
    if (p.rgnRecording) {
        p.rgnRecording->AddRect(*r);
        return;
    }
    if (p.polyRecording) return;
    // Recorded before the empty and pen tests, so a picture also receives calls that leave no
    // pixels here.
    if (PicRecords(p)) PicRecordRect(p, static_cast<int>(verb), *r, pat);
    if (r->right <= r->left || r->bottom <= r->top) return;
    if (verb == ShapeVerb::kFrame) {
        if (!PenDraws(p)) return;
        const SInt32 pw = p.pnSize.h, ph = p.pnSize.v;
        const FillSpec s = PenSpec(p);
        // The direct bands below are kept for rectangular clips; any other clip takes the frame as
        // a region.
        if (!p.clipIsWide && !p.clip.IsRectangular()) {
            FillLocalRegion(p, QDRegion::FramedRect(*r, pw, ph), s);
            return;
        }
        const SInt32 l = r->left, t = r->top, rr = r->right, b = r->bottom;
        // When the two opposite sides meet or overlap, the frame is the solid rectangle: a width
        // of 5 with a pen 3 wide gives 5 <= 6. Separate bands would cover some pixels twice, and
        // an inverting pen mode would undo them.
        if (rr - l <= 2 * pw || b - t <= 2 * ph) {
            FillLocalRect(p, l, t, rr, b, s);
            return;
        }
        // Four bands that never overlap: top and bottom run the full width, the sides only between
        // them. For a 10 x 10 rectangle at 0, 0 with a 1 x 1 pen, the sides cover rows 1 to 8, so
        // each corner is drawn once.
        FillLocalRect(p, l, t, rr, t + ph, s);
        FillLocalRect(p, l, b - ph, rr, b, s);
        FillLocalRect(p, l, t + ph, l + pw, b - ph, s);
        FillLocalRect(p, rr - pw, t + ph, rr, b - ph, s);
        return;
    }
    if (verb == ShapeVerb::kPaint && p.pnVis < 0) return;
    FillLocalRect(p, r->left, r->top, r->right, r->bottom, VerbSpec(p, verb, pat));
}

void OvalVerb(const Rect* r, ShapeVerb verb, const Pattern* pat)
{
    GrafPort& p = Current();
    // A recorded region receives the whole oval even for the frame verb, since it collects
    // outlines and not pen strokes.
    if (p.rgnRecording) { p.rgnRecording->AddOval(*r); return; }
    if (PicRecords(p)) PicRecordOval(p, static_cast<int>(verb), *r, pat);
    // The lambdas hold r by reference, which is sound because DoShape calls them before it
    // returns.
    DoShape(verb, pat, [&] { return QDRegion::FromOval(*r); },
            [&](const GrafPort& g) { return QDRegion::FramedOval(*r, g.pnSize.h, g.pnSize.v); });
}

void RoundRectVerb(const Rect* r, SInt16 ow, SInt16 oh, ShapeVerb verb, const Pattern* pat)
{
    GrafPort& p = Current();
    // As with ovals, the region recorder comes first and ends the call, so neither the picture nor
    // the screen sees the shape.
    if (p.rgnRecording) { p.rgnRecording->AddRoundRect(*r, ow, oh); return; }
    if (PicRecords(p)) PicRecordRoundRect(p, static_cast<int>(verb), *r, ow, oh, pat);
    DoShape(verb, pat, [&] { return QDRegion::FromRoundRect(*r, ow, oh); },
            [&](const GrafPort& g) { return QDRegion::FramedRoundRect(*r, ow, oh, g.pnSize.h, g.pnSize.v); });
}

void ArcVerb(const Rect* r, SInt16 start, SInt16 arc, ShapeVerb verb, const Pattern* pat)
{
    // Arcs add nothing to a region being recorded: they are no closed outline.
    GrafPort& p = Current();
    if (PicRecords(p)) PicRecordArc(p, static_cast<int>(verb), *r, start, arc, pat);
    DoShape(verb, pat, [&] { return QDRegion::FromArc(*r, start, arc); },
            [&](const GrafPort& g) {
                // The frame is the part of the oval's pen band inside the wedge, so only the curve
                // is drawn and not the two straight edges to the centre.
                return QDRegion::Intersection(QDRegion::FramedOval(*r, g.pnSize.h, g.pnSize.v),
                                              QDRegion::FromArc(*r, start, arc));
            });
}

void PolyVerb(PolyHandle poly, ShapeVerb verb, const Pattern* pat)
{
    if (!poly || !*poly) return;
    GrafPort& p = Current();
    if (p.rgnRecording) {
        // Framing contributes the points as a line path, the other verbs the polygon's area.
        if (verb == ShapeVerb::kFrame)
            p.rgnRecording->AddPolyline((*poly)->polyPoints, GetPolyPointCount(poly));
        else
            p.rgnRecording->AddPolygon(poly);
        return;
    }
    if (p.polyRecording) return;
    if (PicRecords(p)) PicRecordPoly(p, static_cast<int>(verb), poly, pat);
    if (verb == ShapeVerb::kFrame) {
        // Framed as the line calls draw it, one line after the other.
        if (!PenDraws(p)) return;
        const SInt32 n = GetPolyPointCount(poly);
        // A single point has no segment but still leaves one pen mark. With no points, neither
        // this line nor the loop draws.
        if (n == 1) PenLine(p, (*poly)->polyPoints[0], (*poly)->polyPoints[0]);
        // No closing line is added: the outline closes only if the last point repeats the first. A
        // vertex between two lines belongs to both and is drawn twice, which shows in inverting
        // modes.
        for (SInt32 i = 1; i < n; ++i) PenLine(p, (*poly)->polyPoints[i - 1], (*poly)->polyPoints[i]);
        return;
    }
    if (verb == ShapeVerb::kPaint && p.pnVis < 0) return;
    FillLocalRegion(p, QDRegion::FromPolygon(poly), VerbSpec(p, verb, pat));
}

void RgnVerb(RgnHandle rgn, ShapeVerb verb, const Pattern* pat)
{
    GrafPort& p = Current();
    // r refers to the handle's own region; the fill lambda below returns a copy of it.
    const QDRegion& r = RegionOf(rgn);
    if (p.rgnRecording) { p.rgnRecording->AddRegion(r); return; }
    if (PicRecords(p)) PicRecordRgn(p, static_cast<int>(verb), r, pat);
    DoShape(verb, pat, [&] { return r; },
            [&](const GrafPort& g) { return QDRegion::FramedRegion(r, g.pnSize.h, g.pnSize.v); });
}

}  // namespace

// --- lines ------------------------------------------------------------------------

void MoveTo(SInt16 h, SInt16 v) { Current().pnLoc = Point{v, h}; }

// Moves the pen relative to its place without drawing or recording. Point is initialised with v
// before h, the reverse of the parameters.
void Move(SInt16 dh, SInt16 dv)
{
    GrafPort& p = Current();
    p.pnLoc = Point{static_cast<SInt16>(p.pnLoc.v + dv), static_cast<SInt16>(p.pnLoc.h + dh)};
}

void LineTo(SInt16 h, SInt16 v)
{
    GrafPort& p = Current();
    const Point from = p.pnLoc, to{v, h};
    // The pen moves before any early return, so recording and hidden pens advance it too. from
    // must be saved first.
    p.pnLoc = to;
    if (p.polyRecording) {
        // Only the first line adds its start, later ones just their end: MoveTo(0, 0), LineTo(10,
        // 0), LineTo(10, 10) stores three points. A MoveTo in between leaves no trace in the
        // polygon.
        if (GetPolyPointCount(p.polyRecording) == 0) AppendPolyPoint(p.polyRecording, from);
        AppendPolyPoint(p.polyRecording, to);
        return;
    }
    if (p.rgnRecording) {
        p.rgnRecording->AddLine(from, to);
        return;
    }
    // The picture gets the line even when the pen is hidden or has no size.
    if (PicRecords(p)) PicRecordLine(p, from, to);
    if (PenDraws(p)) PenLine(p, from, to);
}

void Line(SInt16 dh, SInt16 dv)
{
    // A copy, because LineTo changes pnLoc. Going through LineTo gives relative lines the same
    // recording and picture handling.
    const Point at = Current().pnLoc;
    LineTo(static_cast<SInt16>(at.h + dh), static_cast<SInt16>(at.v + dv));
}

// --- shapes -----------------------------------------------------------------------

void FrameRect(const Rect* r) { RectVerb(r, ShapeVerb::kFrame, nullptr); }
void PaintRect(const Rect* r) { RectVerb(r, ShapeVerb::kPaint, nullptr); }
void EraseRect(const Rect* r) { RectVerb(r, ShapeVerb::kErase, nullptr); }
void InvertRect(const Rect* r) { RectVerb(r, ShapeVerb::kInvert, nullptr); }
void FillRect(const Rect* r, const Pattern* pat) { RectVerb(r, ShapeVerb::kFill, pat); }

void FrameOval(const Rect* r) { OvalVerb(r, ShapeVerb::kFrame, nullptr); }
void PaintOval(const Rect* r) { OvalVerb(r, ShapeVerb::kPaint, nullptr); }
void EraseOval(const Rect* r) { OvalVerb(r, ShapeVerb::kErase, nullptr); }
void InvertOval(const Rect* r) { OvalVerb(r, ShapeVerb::kInvert, nullptr); }
void FillOval(const Rect* r, const Pattern* pat) { OvalVerb(r, ShapeVerb::kFill, pat); }

void FrameRoundRect(const Rect* r, SInt16 w, SInt16 h) { RoundRectVerb(r, w, h, ShapeVerb::kFrame, nullptr); }
void PaintRoundRect(const Rect* r, SInt16 w, SInt16 h) { RoundRectVerb(r, w, h, ShapeVerb::kPaint, nullptr); }
void EraseRoundRect(const Rect* r, SInt16 w, SInt16 h) { RoundRectVerb(r, w, h, ShapeVerb::kErase, nullptr); }
void InvertRoundRect(const Rect* r, SInt16 w, SInt16 h) { RoundRectVerb(r, w, h, ShapeVerb::kInvert, nullptr); }
void FillRoundRect(const Rect* r, SInt16 w, SInt16 h, const Pattern* pat) { RoundRectVerb(r, w, h, ShapeVerb::kFill, pat); }

void FrameArc(const Rect* r, SInt16 s, SInt16 a) { ArcVerb(r, s, a, ShapeVerb::kFrame, nullptr); }
void PaintArc(const Rect* r, SInt16 s, SInt16 a) { ArcVerb(r, s, a, ShapeVerb::kPaint, nullptr); }
void EraseArc(const Rect* r, SInt16 s, SInt16 a) { ArcVerb(r, s, a, ShapeVerb::kErase, nullptr); }
void InvertArc(const Rect* r, SInt16 s, SInt16 a) { ArcVerb(r, s, a, ShapeVerb::kInvert, nullptr); }
void FillArc(const Rect* r, SInt16 s, SInt16 a, const Pattern* pat) { ArcVerb(r, s, a, ShapeVerb::kFill, pat); }

// --- polygons ---------------------------------------------------------------------

PolyHandle OpenPoly()
{
    GrafPort& p = Current();
    // Opening again discards the unfinished polygon, so the handle returned by the earlier call
    // must not be used any more.
    if (p.polyRecording) KillPoly(p.polyRecording);
    p.polyRecording = NewPolyFromPoints(nullptr, 0);
    // The caller holds the very polygon that LineTo is still extending; its bounds are brought up
    // to date in ClosePoly.
    return p.polyRecording;
}

void ClosePoly()
{
    GrafPort& p = Current();
    if (p.polyRecording) UpdatePolyBounds(p.polyRecording);
    p.polyRecording = nullptr;   // the caller owns it
}

void FramePoly(PolyHandle poly) { PolyVerb(poly, ShapeVerb::kFrame, nullptr); }
void PaintPoly(PolyHandle poly) { PolyVerb(poly, ShapeVerb::kPaint, nullptr); }
void ErasePoly(PolyHandle poly) { PolyVerb(poly, ShapeVerb::kErase, nullptr); }
void InvertPoly(PolyHandle poly) { PolyVerb(poly, ShapeVerb::kInvert, nullptr); }
void FillPoly(PolyHandle poly, const Pattern* pat) { PolyVerb(poly, ShapeVerb::kFill, pat); }

// --- regions ----------------------------------------------------------------------

void FrameRgn(RgnHandle rgn) { RgnVerb(rgn, ShapeVerb::kFrame, nullptr); }
void PaintRgn(RgnHandle rgn) { RgnVerb(rgn, ShapeVerb::kPaint, nullptr); }
void EraseRgn(RgnHandle rgn) { RgnVerb(rgn, ShapeVerb::kErase, nullptr); }
void InvertRgn(RgnHandle rgn) { RgnVerb(rgn, ShapeVerb::kInvert, nullptr); }
void FillRgn(RgnHandle rgn, const Pattern* pat) { RgnVerb(rgn, ShapeVerb::kFill, pat); }

void OpenRgn()
{
    GrafPort& p = Current();
    // Assigning a new recorder destroys one already open, together with what it had collected.
    p.rgnRecording = std::make_unique<QDRegionRecorder>();
}

void CloseRgn(RgnHandle dstRgn)
{
    GrafPort& p = Current();
    if (!p.rgnRecording) {
        // Closing without an open recording leaves an empty region rather than the destination's
        // old contents.
        if (dstRgn) SetEmptyRgn(dstRgn);
        return;
    }
    // The result must be taken before reset destroys the recorder. Recording ends even when dstRgn
    // is null and the result is dropped.
    QDRegion result = p.rgnRecording->Finish();
    p.rgnRecording.reset();
    if (dstRgn) SetRegion(dstRgn, std::move(result));
}
