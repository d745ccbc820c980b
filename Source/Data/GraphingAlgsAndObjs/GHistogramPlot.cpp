// One-parameter histograms drawn as curves (flat, offset or slanted in three
// dimensions) and their cumulative curves, into the picture being recorded.
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"

#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// How far a tinted fill moves from the pen colour towards white.
constexpr float gTinting = 0.7f;

RGBColor Tinted(const RGBColor& c)
{
    auto towardsWhite = [](UInt16 v) {
        return static_cast<UInt16>(v + static_cast<SInt32>(std::trunc((65535 - v) * gTinting)));
    };
    return RGBColor{towardsWhite(c.red), towardsWhite(c.green), towardsWhite(c.blue)};
}

bool IsWhite(const RGBColor& c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }

// The pen and fill of a curve. A filled curve with a pen takes its fill from
// the pen colour, tinted (the cumulative curve always, the histogram unless
// the record's fill is white); without a pen the fill is the pen colour.
struct CurveStyle {
    RGBColor pen = {0, 0, 0};
    RGBColor fill = kGray1;
    bool filled = true;
    SInt16 penSize = 1;
    SInt16 dash = 0;

    CurveStyle(const SLayoutOptionRec* options, bool alwaysTint)
    {
        if (options == nullptr)
            return;
        pen = options->lineColor;
        fill = options->fillColor;
        filled = options->filled != 0;
        penSize = static_cast<SInt16>(std::clamp<SInt32>(options->penWidth, 0, 0x7FFF));
        const SInt32 s = options->dashLength;
        dash = static_cast<SInt16>(std::clamp<SInt32>(s >= 1 ? s + penSize - 1 : s, -0x7FFF, 0x7FFF));
        if (filled && penSize != 0 && (alwaysTint || !IsWhite(fill)))
            fill = Tinted(pen);
        else if (filled && penSize == 0)
            fill = pen;
    }
};

// The polygon style of curves, from the histogram's workspace (else the
// application's) preferences.
bool HistosArePolygons(FSample* sample)
{
    GenericPreferences* prefs = PrefObj(GParameter::PreferencesOf(sample));
    return prefs != nullptr ? prefs->GetPreferenceSource(QY_HistosArePolygons)->QY_HistosArePolygons
                            : PreferencesRecord().QY_HistosArePolygons;
}

// The points of a curve after its start, each with whether the line to it
// shows in an outline (a skipped line restarts the dash pattern).
struct Curve {
    Point start{};
    std::vector<Point> points;
    std::vector<bool> shown;
    Point close{};   // where a filled curve's polygon is closed

    void Add(SInt32 h, SInt32 v, bool show)
    {
        points.push_back(Point{static_cast<SInt16>(v), static_cast<SInt16>(h)});
        shown.push_back(show);
    }
};

class CurveLines {
public:
    explicit CurveLines(const CurveStyle& style) : fStyle(style) {}

    // Every line of the curve (a polygon outline), or only the shown ones.
    void Draw(const Curve& curve, bool everyLine, bool toClose)
    {
        fPhase = 0.0f;
        Point from = curve.start;
        sPicGraph.MoveTo(from.h, from.v);
        for (size_t i = 0; i < curve.points.size(); ++i) {
            const Point to = curve.points[i];
            if (everyLine || curve.shown[i])
                DrawSimpleDashedLine(fStyle.penSize, fStyle.penSize, from, to, fStyle.dash, 0, &fPhase);
            else
                fPhase = 0.0f;
            from = to;
        }
        if (toClose)
            DrawSimpleDashedLine(fStyle.penSize, fStyle.penSize, from, curve.close, fStyle.dash, 0, &fPhase);
    }

private:
    const CurveStyle& fStyle;
    float fPhase = 0.0f;
};

// Draws a curve in the chosen style. Path style: a filled curve becomes a
// polygon, painted and framed in a second group; an open one is drawn as
// lines. Polygon style: the filled area is painted from a polygon, then the
// shown lines are drawn as a path.
void DrawCurve(const Curve& curve, const CurveStyle& style, bool polygons, const char* boundName,
               const char* paintName, const char* polyName, const char* loopName)
{
    CurveLines lines(style);
    auto group = [](const char* name) { return name != nullptr ? StPicGroup(name) : StPicGroup(true); };
    if (!polygons) {
        StPicGroup bound = group(boundName);
        if (!style.filled) {
            sPicGraph.RGBForeColor(&style.pen);
            lines.Draw(curve, false, false);
            return;
        }
        PolyHandle poly = sPicGraph.OpenPoly();
        lines.Draw(curve, true, true);
        sPicGraph.ClosePoly();
        if (poly == nullptr)
            return;
        {
            StPicGroup paint = group(paintName);
            sPicGraph.RGBForeColor(&style.fill);
            sPicGraph.PaintPoly(poly);
            sPicGraph.RGBForeColor(&style.pen);
            sPicGraph.PenSize(style.penSize, style.penSize);
            sPicGraph.FramePoly(poly);
            sPicGraph.PenSize(1, 1);
        }
        KillPoly(poly);
        return;
    }
    StPicGroup bound = group(polyName);
    if (style.filled) {
        StPicGroup loop = group(loopName);
        PolyHandle poly = sPicGraph.OpenPoly();
        lines.Draw(curve, true, true);
        sPicGraph.ClosePoly();
        if (poly != nullptr) {
            sPicGraph.RGBForeColor(&style.fill);
            sPicGraph.PaintPoly(poly);
            KillPoly(poly);
        }
    }
    StPicGroup loop = group(loopName);
    sPicGraph.RGBForeColor(&style.pen);
    PicStartPolygon();
    sPicGraph.InitiatePath();
    lines.Draw(curve, false, false);
    PicEndPolygon();
    sPicGraph.EndPath();
}

}  // namespace

void GHistogram::Plot(SInt16 left, SInt16 bottom, SInt16 width, SInt16 height, SInt32 yMin, SInt32 yMax,
                      SLayoutOptionRec* options)
{
    CurveStyle style(options, false);
    const bool threeD = options != nullptr && options->offset3D != 0;
    const bool offset = options != nullptr && options->offsetOverlay != 0;

    SInt32 h = height, w = width, x0 = left, y0 = bottom, slant = 0;
    if (threeD) {
        style.filled = true;
        const float angle = std::clamp(options->angle, -88.0f, 88.0f);
        h = static_cast<SInt32>(std::trunc(height * options->heightFactor));
        w = static_cast<SInt32>(std::trunc(width * options->widthFactor));
        x0 = left + static_cast<SInt32>(std::trunc(width * options->horizontalOffsetFactor));
        y0 = bottom - static_cast<SInt32>(std::trunc(height * options->verticalOffsetFactor));
        slant = static_cast<SInt32>(std::trunc(h * std::sin(angle * std::numbers::pi / 180.0)));
        h -= slant;
        y0 -= slant;
    } else if (offset) {
        style.filled = true;
        h = static_cast<SInt32>(std::trunc(height * options->heightFactor));
        y0 = bottom - static_cast<SInt32>(std::trunc(height * options->verticalOffsetFactor));
    }

    double floor = 0.0;
    double span;
    if (yMax == 0 || yMax == -1 || (options != nullptr && options->automaticY != 0)) {
        const float slope = h != 0 ? static_cast<float>(slant + h) / static_cast<float>(h) : 1.0f;
        const float peak = SlopedCentralPeakHeight(slope);
        span = (peak != 0.0f ? peak : 1.0f) * sScalerFactor;
    } else {
        floor = yMin;
        span = static_cast<double>(yMax) - yMin;
    }
    if (span == 0.0)
        span = 1.0;

    if (threeD) {
        sPicGraph.RGBForeColor(&kGray7);
        sPicGraph.MoveTo(static_cast<SInt16>(x0), static_cast<SInt16>(y0));
        sPicGraph.LineTo(static_cast<SInt16>(x0 + w), static_cast<SInt16>(y0 + slant));
    }

    const bool polygons = HistosArePolygons(fSample);
    const SInt32 n = fNBuckets;
    Curve curve;
    curve.start = Point{static_cast<SInt16>(y0), static_cast<SInt16>(x0)};
    curve.close = Point{static_cast<SInt16>(y0 + slant), static_cast<SInt16>(x0 + w)};
    for (SInt32 i = 0; i < n; ++i) {
        const SInt32 x = x0 + static_cast<SInt32>(static_cast<SInt64>(i) * w / n);
        const double raw = (GetValueAtBucket(i) - floor) * h / span;
        // The polygon style raises the curve to the baseline before slanting.
        double hi = polygons ? std::max(raw, 0.0) : raw;
        if (threeD)
            hi -= static_cast<double>(i) / n * slant;
        const SInt32 y = std::clamp<SInt32>(y0 - static_cast<SInt32>(std::trunc(hi)), bottom - height, bottom);
        curve.Add(x, y, polygons ? raw >= 0.0 : (hi >= 0.0 || style.filled));
    }
    DrawCurve(curve, style, polygons, "histoBound", "histoPaint", "HistoBoundPoly", "HistoLoop");
}

void GHistogram::PlotCDF(SInt16 left, SInt16 bottom, SInt16 width, SInt16 height, SInt32 lowPercent,
                         SInt32 highPercent, SLayoutOptionRec* options)
{
    const CurveStyle style(options, true);
    double low = 0.0, high = fTotal;
    if (highPercent != -1 && highPercent != 0) {
        low = lowPercent * static_cast<double>(fTotal) * 0.01;
        high = highPercent * static_cast<double>(fTotal) * 0.01;
    }
    double span = high - low;
    if (span == 0.0)
        span = 1.0;   // nothing to spread: the curve steps at once

    const SInt32 n = fNBuckets;
    Curve curve;
    curve.start = Point{bottom, left};
    curve.close = Point{bottom, static_cast<SInt16>(left + width)};
    double running = 0.0;
    SInt32 y = bottom;
    for (SInt32 i = 0; i < n; ++i) {
        running += GetValueAtBucket(i);
        const SInt32 x = left + static_cast<SInt32>(static_cast<SInt64>(i) * width / n);
        const double rise = std::trunc((running - low) / span * height);
        y = bottom - static_cast<SInt32>(std::min<double>(height, std::max(0.0, rise)));
        curve.Add(x, y, true);
    }
    curve.Add(left + width + 1, y, true);
    DrawCurve(curve, style, HistosArePolygons(fSample), nullptr, nullptr, nullptr, nullptr);
}
