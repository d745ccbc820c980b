/*
 * Draws solid and dashed lines and arrows, and supplies the hit test, clipping and angle pinning
 * that go with them. An arrow is drawn heads first: painting them pulls the end points in, and the
 * shaft then runs between the moved points. A dashed line walks its pattern piece by piece, clips
 * each piece to the line's own bounding box to find the end, and can hand its place in the pattern
 * to the next line through a phase. Two scope guards save drawing state of the current port and
 * put it back when they go out of scope.
 */
#include "SClass/ObjectDrawing/ObArrow.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Geometry/QDRegion.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Reads from the current port, and the destructor writes to whichever port is current then, so the
// same port must be current at both ends of the scope.
StColorPenState::StColorPenState()
{
    ::GetPenState(&fPen);
    ::GetForeColor(&fFore);
    ::GetBackColor(&fBack);
}

StColorPenState::~StColorPenState()
{
    ::SetPenState(&fPen);
    sPicGraph.RGBForeColor(&fFore);
    sPicGraph.RGBBackColor(&fBack);
}

// GetClip copies the clip into an existing region, so the region has to be allocated first. The
// guard owns it until the destructor disposes of it.
StClipRgnState::StClipRgnState() : fSaved(NewRgn())
{
    ::GetClip(fSaved);
}

StClipRgnState::~StClipRgnState()
{
    ::SetClip(fSaved);
    DisposeRgn(fSaved);
}

// Starts from the saved clip and not from the present one, so repeated calls do not add up: after
// r1 and then r2 the clip is r2 within the saved clip. SetClip copies the region, which is why the
// temporary one can be disposed of right away.
void StClipRgnState::ClipToIntersection(const Rect& r)
{
    RgnHandle clip = NewRgn();
    RectRgn(clip, &r);
    SectRgn(clip, fSaved, clip);
    ::SetClip(clip);
    DisposeRgn(clip);
}

Point OffsetPoint(Point p, SInt16 dh, SInt16 dv)
{
    p.h = static_cast<SInt16>(p.h + dh);
    p.v = static_cast<SInt16>(p.v + dv);
    return p;
}

// First rejects points outside the widened bounding box, then measures the distance to a slanted
// line along its shorter axis. A horizontal line at v 50 with tolV 3 accepts v from 48 to 55.
bool IsPointOnLine(Point p, Point a, Point b, SInt32 tolH, SInt32 tolV)
{
    const SInt32 L = kPointOnLineLeeway;
    if (p.h > std::max(a.h, b.h) + L + tolH || p.h < std::min(a.h, b.h) - L) return false;
    if (p.v > std::max(a.v, b.v) + L + tolV || p.v < std::min(a.v, b.v) - L) return false;
    const SInt32 dh = b.h - a.h;
    const SInt32 dv = b.v - a.v;
    if (dh == 0 || dv == 0) return true;
    // Dividing by the longer extent keeps the slope at most 1 in size.
    if (std::abs(dv) > std::abs(dh)) {
        const float lineH = static_cast<float>(a.h) + static_cast<float>(dh) / static_cast<float>(dv) *
                                                          static_cast<float>(p.v - a.v);
        return std::fabs(lineH - static_cast<float>(p.h)) < static_cast<float>(tolH + L);
    }
    const float lineV =
        static_cast<float>(a.v) + static_cast<float>(dv) / static_cast<float>(dh) * static_cast<float>(p.h - a.h);
    return std::fabs(lineV - static_cast<float>(p.v)) < static_cast<float>(tolV + L);
}

// Tries the top and bottom edges, then left and right, and takes the first crossing that lies on
// the segment. For a rect from 0 to 100 and a segment from (50, 50) to (150, 50), the right edge
// is crossed at fraction 0.5 and the end becomes (100, 50).
void SectLineWithRect(const Rect& r, float fromH, float fromV, float& toH, float& toV, float& fraction)
{
    const float top = r.top, left = r.left, bottom = r.bottom, right = r.right;
    auto inH = [&](float h) { return h >= left && h <= right; };
    auto inV = [&](float v) { return v >= top && v <= bottom; };
    if (inH(toH) && inV(toV)) {
        fraction = 1.0f;
        return;
    }
    const float dh = toH - fromH;
    const float dv = toV - fromV;
    if (toV != fromV) {
        for (float edge : {top, bottom}) {
            const float t = (edge - fromV) / dv;
            const float h = fromH + t * dh;
            // A crossing at t = 0 does not count, so a segment that starts on an edge and leaves
            // the rect ends with fraction 0.
            if (t > 0.0f && t <= 1.0f && inH(h)) {
                toH = h;
                toV = edge;
                fraction = t;
                return;
            }
        }
    }
    if (toH != fromH) {
        for (float edge : {left, right}) {
            const float t = (edge - fromH) / dh;
            const float v = fromV + t * dv;
            if (t > 0.0f && t <= 1.0f && inV(v)) {
                toH = edge;
                toV = v;
                fraction = t;
                return;
            }
        }
    }
    fraction = 0.0f;
    toH = fromH;
    toV = fromV;
}

namespace {

// Drops the fraction toward zero, so 2.7 gives 2 and -2.7 gives -2.
SInt16 ArrowTrunc16(float x)
{
    return static_cast<SInt16>(static_cast<SInt32>(x));
}

}  // namespace

void DrawSimpleDashedLine(SInt16 penWidth, SInt16 penHeight, Point from, Point to, SInt16 dash, SInt16 gap,
                          float* phase)
{
    if (phase == nullptr) {
        // The pen hangs right and down of its position: pull the end back
        // so that the ink ends at the end point.
        if (std::abs(to.h - from.h) > penWidth) to.h = static_cast<SInt16>(to.h + (to.h > from.h ? -penWidth : penWidth));
        if (std::abs(to.v - from.v) > penHeight)
            to.v = static_cast<SInt16>(to.v + (to.v > from.v ? -penHeight : penHeight));
    }
    const float dh = static_cast<float>(to.h - from.h);
    const float dv = static_cast<float>(to.v - from.v);
    const float len = std::sqrt(dh * dh + dv * dv);
    // A line without length draws nothing and leaves the phase as it was.
    if (len == 0.0f) return;

    StColorPenState penState;
    sPicGraph.PenSize(penWidth, penHeight);
    float p = phase != nullptr ? *phase : 0.0f;

    // A negative dash would walk the pattern backwards and never leave the
    // line: such a dash is drawn solid.
    if (dash <= 0) {
        sPicGraph.MoveTo(from.h, from.v);
        sPicGraph.LineTo(to.h, to.v);
        if (phase != nullptr) *phase = 0.0f;
        return;
    }
    const float dashLen = dash;
    const float gapLen = gap > 0 ? gap : dash;
    // The dash's share of one pattern period; p is the place within the period, from 0 to 1. A
    // dash of 6 with a gap of 4 gives 0.6. Both lengths are above 0 here, so the divisions by f
    // and by 1 - f are valid.
    const float f = dashLen / (dashLen + gapLen);
    const float uh = dh / len;
    const float uv = dv / len;
    Rect box;
    box.top = std::min(from.v, to.v);
    box.bottom = std::max(from.v, to.v);
    box.left = std::min(from.h, to.h);
    box.right = std::max(from.h, to.h);

    // The box spans exactly from one end point to the other, so a piece that gets clipped by it
    // has reached the end of the line.
    StPicGroup group(true);
    float curH = from.h, curV = from.v;
    float reached = p;
    for (;;) {
        if (f > p) {
            const float rem = f - p;
            // The ink stops one pixel short because LineTo also paints its end pixel, while the
            // position below advances by the full dash. With a dash of 6 begun halfway, the end
            // lies 2.5 along and the position moves by 3.
            float endH = curH + (dashLen - 1.0f) * uh * rem / f;
            float endV = curV + (dashLen - 1.0f) * uv * rem / f;
            float t = 1.0f;
            SectLineWithRect(box, curH, curV, endH, endV, t);
            sPicGraph.MoveTo(ArrowTrunc16(curH), ArrowTrunc16(curV));
            sPicGraph.LineTo(ArrowTrunc16(endH), ArrowTrunc16(endV));
            curH += dashLen * uh * rem / f;
            curV += dashLen * uv * rem / f;
            if (t < 1.0f) {
                // Stores how far the cut piece got, as a place in the period. A dash of 6 and gap
                // of 4 on a horizontal line of 13, from phase 0: the second dash runs from 10
                // towards 15, is cut at 13 with t = 0.6, and leaves 0.6 * 0.6 = 0.36.
                reached = p + t * rem;
                break;
            }
            p = f;
        }
        float endH = curH + gapLen * uh * (1.0f - p) / (1.0f - f);
        float endV = curV + gapLen * uv * (1.0f - p) / (1.0f - f);
        float t = 1.0f;
        SectLineWithRect(box, curH, curV, endH, endV, t);
        curH = endH;
        curV = endV;
        if (t < 1.0f) {
            reached = static_cast<float>(static_cast<double>(p) + static_cast<double>(t) * (1.0 - p));
            break;
        }
        p = 0.0f;
    }
    if (phase != nullptr) *phase = reached;
}

// Changes from and to in place, so the shaft must be drawn after this call and with the changed
// points. The heads themselves are painted at the points as passed in.
void DrawArrowHeads(SInt16 penWidth, SInt16 penHeight, Point& from, Point& to, SInt16 radius, SInt16 spread,
                    bool both)
{
    const float dh = static_cast<float>(to.h - from.h);
    const float dv = static_cast<float>(to.v - from.v);
    const float len = std::sqrt(dh * dh + dv * dv);
    const SInt16 half = static_cast<SInt16>(radius / 2);
    // The part of the line the heads take: 1 - kept / len, written as
    // (len - kept) / len so that a pull of exactly radius / 2 pixels does
    // not truncate one short.
    const float taken = static_cast<float>((both ? 2 : 1) * half);

    auto headAt = [&](Point centre, SInt16 angle) {
        Rect square{static_cast<SInt16>(centre.v - radius), static_cast<SInt16>(centre.h - radius),
                    static_cast<SInt16>(centre.v + radius), static_cast<SInt16>(centre.h + radius)};
        OffsetRect(&square, 1, 0);
        // Half the pen size moves the head's tip from the pen position to the middle of the pen's
        // ink.
        OffsetRect(&square, static_cast<SInt16>(penWidth / 2), static_cast<SInt16>(penHeight / 2));
        // The wedge is centred on the direction back along the shaft. With from straight left of
        // to, the angle is 270, and a spread of 30 paints from 255 to 285.
        sPicGraph.PaintArc(&square, static_cast<SInt16>(angle - spread / 2), spread);
    };
    Rect around{static_cast<SInt16>(to.v - radius), static_cast<SInt16>(to.h - radius),
                static_cast<SInt16>(to.v + radius), static_cast<SInt16>(to.h + radius)};
    SInt16 a = 0;
    PtToAngle(&around, from, &a);
    headAt(to, a);
    if (both) headAt(from, static_cast<SInt16>((a + 180) % 360));

    // Coinciding points have no direction: the heads stay where they are.
    if (len == 0.0f) return;
    if (both) {
        // Each end takes half of the total pull: radius 10 gives 5 per head, so on a horizontal
        // line of 100 the scale is 0.05 and both ends move in by 5.
        const double scale = static_cast<double>(taken) / len * 0.5;
        const SInt16 mh = static_cast<SInt16>(static_cast<SInt32>(dh * scale));
        const SInt16 mv = static_cast<SInt16>(static_cast<SInt32>(dv * scale));
        from = OffsetPoint(from, mh, mv);
        to = OffsetPoint(to, static_cast<SInt16>(-mh), static_cast<SInt16>(-mv));
    } else {
        const float scale = taken / len;
        to = OffsetPoint(to, static_cast<SInt16>(-ArrowTrunc16(dh * scale)), static_cast<SInt16>(-ArrowTrunc16(dv * scale)));
    }
}

void DrawDashedArrow(SInt16 penWidth, SInt16 penHeight, Point from, Point to, SInt16 radius, SInt16 spread,
                     bool both, SInt16 dash, SInt16 gap)
{
    StPicGroup group(true);
    DrawArrowHeads(penWidth, penHeight, from, to, radius, spread, both);
    // A null phase starts the pattern afresh and pulls the end back by the pen size, on top of the
    // pull made for the head.
    DrawSimpleDashedLine(penWidth, penHeight, from, to, dash, gap, nullptr);
}

void DrawArrow(Point from, Point to, SInt16 radius, SInt16 spread, bool both)
{
    // The pen size is read from the port so that the heads are offset to match the shaft drawn
    // with that same pen.
    PenState pen;
    ::GetPenState(&pen);
    StPicGroup group(true);
    DrawArrowHeads(pen.pnSize.h, pen.pnSize.v, from, to, radius, spread, both);
    sPicGraph.MoveTo(from.h, from.v);
    sPicGraph.LineTo(to.h, to.v);
}

// With the anchor at (0, 0), h 100 and v 30 go to the horizontal, since 100 > 2.41 * 30 = 72.3.
// With h 50 and v 30 neither test holds, so v stays 30 and h becomes 30, or -30 when p is left of
// the anchor. A point equal to the anchor gives the anchor.
Point PinPtTo45Degrees(Point anchor, Point p)
{
    const SInt32 dh = p.h - anchor.h;
    const SInt32 dv = p.v - anchor.v;
    const float adh = static_cast<float>(std::abs(dh));
    const float adv = static_cast<float>(std::abs(dv));
    Point out;
    if (adh > kPin45Ratio * adv) {
        out.v = anchor.v;
        out.h = p.h;
    } else if (adv > kPin45Ratio * adh) {
        out.v = p.v;
        out.h = anchor.h;
    } else {
        out.v = p.v;
        out.h = static_cast<SInt16>(anchor.h + std::abs(dv) * (dh < 0 ? -1 : 1));
    }
    return out;
}

void MagnifiedLineOptions(const LineStyleT& style, float m, SInt16& penWidth, SInt16& penHeight, SInt16& dash)
{
    auto pen = [m](UInt8 w) {
        // A width of 1 at magnification 2.5 gives 2, and a width of 0 still gives 1.
        const float product = static_cast<float>(w) * m;
        return product > 1.0f ? static_cast<SInt16>(static_cast<SInt32>(product)) : SInt16(1);
    };
    penWidth = pen(style.width);
    penHeight = pen(style.height);
    dash = style.pattern;
    const SInt16 average = static_cast<SInt16>((penWidth + penHeight) / 2);
    // A width and height of 4 at magnification 3 make a pen of 12, so a dash of 8 is raised to 12.
    // A dash of 0 is left alone, which keeps a solid line solid.
    if (dash > 0 && dash < average) dash = average;
}
