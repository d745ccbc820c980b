/*
 * Draws a triangular matrix of scatter panels, one for each pair of the first m components, into a
 * new picture. DisplayEigenPlot checks the sizes against the tables, opens the recording and lets
 * EPDrawing walk the panels. Each panel projects all events on its two components, scales them to
 * its own range, then draws dots or one ellipse per class and, on request, the variables as lines
 * from the centre. Text size, progress count and cancel flag live in EPDrawing and carry over from
 * panel to panel, so a cancel in one ends the whole walk.
 */
#include "Source/Data/PCALDA/EigenPlot.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr SInt16 kEPTaskTitle = 19;   // "Marking events..."

// Pixel coordinates stay inside QuickDraw's 16 bits whatever the values.
SInt16 EPPixel(double v)
{
    // Only NaN differs from itself; it has to go first, since clamp would pass it on and casting
    // it to an integer is undefined.
    if (!(v == v))
        return 0;
    return static_cast<SInt16>(std::clamp(v, -32768.0, 32767.0));
}

// Truncation towards zero, as a cast, with NaN and out-of-range values held
// to the drawable range.
SInt32 EPTrunc(double v)
{
    // Both 3.7 and -3.7 lose their fraction towards zero, giving 3 and -3.
    return EPPixel(std::trunc(v));
}

SString EPText(SStringArray& texts, long i)
{
    // An index beyond the list gives an empty string, so titles and labels may be fewer than the
    // components and variables.
    return i >= 0 && i < texts.GetCount() ? *texts[static_cast<SInt32>(i)] : SString();
}

SInt32 EPClassOf(double value)
{
    // Written as a negation so that NaN lands in class 0 along with the negative values; 2.9
    // becomes class 2.
    if (!(value >= 0.0))
        return 0;
    return static_cast<SInt32>(std::min(value, 2147483647.0));
}

const RGBColor& EPClassColor(bool byClass, SInt32 c)
{
    // Colours repeat once the classes outnumber the sequence. The remainder is a valid index only
    // because EPClassOf never returns a negative class.
    return byClass ? kRGBColorSequence2[c % RGBColorSequence2Ct] : kBlue;
}

struct EPProjection {
    std::vector<double> x, y;
    std::vector<SInt32> classes;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// Fills out with one point per event: X is the event's dot product with vector column across, Y
// with column up. Vectors hold a variable per row and a component per column; data holds an event
// per row. The caller must have checked these sizes, as the raw pointers are not bounded here.
void EPProject(EPProjection& out, T2DSArray<double>& vectors, T2DSArray<double>& data, long nEvents, long nVars,
               bool byClass, long across, long up)
{
    const SInt32 vc = vectors.GetColumns(), dc = data.GetColumns();
    const double* vec = vectors.GetData();
    const double* d = data.GetData();
    out.x.assign(static_cast<size_t>(nEvents), 0.0);
    out.y.assign(static_cast<size_t>(nEvents), 0.0);
    out.classes.assign(static_cast<size_t>(nEvents), 0);
    for (long i = 0; i < nEvents; ++i) {
        // Rows are stepped by the table's full column count, which may be larger than nVars, for
        // instance when a class column follows.
        const double* row = d + i * dc;
        double X = 0.0, Y = 0.0;
        for (long v = 0; v < nVars; ++v) {
            X += vec[v * vc + across] * row[v];
            Y += vec[v * vc + up] * row[v];
        }
        out.x[static_cast<size_t>(i)] = X;
        out.y[static_cast<size_t>(i)] = Y;
        // The class is read from the column just after the variables, so byClass needs nVars + 1
        // columns.
        out.classes[static_cast<size_t>(i)] = byClass ? EPClassOf(row[nVars]) : 0;
        const float fx = static_cast<float>(X), fy = static_cast<float>(Y);
        if (i == 0) {
            out.minX = out.maxX = fx;
            out.minY = out.maxY = fy;
        } else {
            out.minX = std::min(out.minX, fx);
            out.maxX = std::max(out.maxX, fx);
            out.minY = std::min(out.minY, fy);
            out.maxY = std::max(out.maxY, fy);
        }
    }
    // The drawing divides by the range, so one of zero width is opened by 1: if every X is 5, the
    // range becomes 5 to 6 and the events sit on the left edge.
    if (out.minX == out.maxX)
        out.maxX = out.minX + 1.0f;
    if (out.minY == out.maxY)
        out.maxY = out.minY + 1.0f;
}

// One ellipse per class: one standard deviation either side of its mean.
void EPDrawEllipses(const EPProjection& p, bool byClass, const Rect& inner, Rect panel)
{
    struct ClassSums {
        SInt32 n = 0;
        float sumX = 0, sumY = 0, devX = 0, devY = 0;
    };
    std::map<SInt32, ClassSums> classes;
    for (size_t i = 0; i < p.x.size(); ++i) {
        ClassSums& c = classes[p.classes[i]];
        ++c.n;
        c.sumX += static_cast<float>(p.x[i]);
        c.sumY += static_cast<float>(p.y[i]);
    }
    // The deviations need the finished sums, hence a second pass over the events.
    for (size_t i = 0; i < p.x.size(); ++i) {
        ClassSums& c = classes[p.classes[i]];
        const float dx = static_cast<float>(p.x[i]) - c.sumX / static_cast<float>(c.n);
        const float dy = static_cast<float>(p.y[i]) - c.sumY / static_cast<float>(c.n);
        c.devX += dx * dx;
        c.devY += dy * dy;
    }
    const float spanX = p.maxX - p.minX, spanY = p.maxY - p.minY;
    const float w = static_cast<float>(inner.right - inner.left), h = static_cast<float>(inner.bottom - inner.top);
    for (const auto& [index, c] : classes) {
        const float meanX = c.sumX / static_cast<float>(c.n), meanY = c.sumY / static_cast<float>(c.n);
        // Sample deviation, dividing by n - 1; a class of a single event gets 0 instead of a
        // division by zero.
        const float sx = c.n > 1 ? std::sqrt(c.devX / static_cast<float>(c.n - 1)) : 0.0f;
        const float sy = c.n > 1 ? std::sqrt(c.devY / static_cast<float>(c.n - 1)) : 0.0f;
        sPicGraph.RGBForeColor(&EPClassColor(byClass, index));
        // Point takes the vertical coordinate first. Pixels grow downwards, so the height above
        // minY is subtracted from the bottom edge.
        const Point centre{EPPixel(EPTrunc(inner.bottom - (meanY - p.minY) / spanY * h)),
                           EPPixel(inner.left + EPTrunc((meanX - p.minX) / spanX * w))};
        // Full axis lengths in pixels, two deviations each: with sx 1, spanX 10 and w 100, ax is
        // 20.
        const float ax = 2.0f * sx / spanX * w, ay = 2.0f * sy / spanY * h;
        // The longer axis is passed second; when that is the horizontal one, the two are swapped
        // and the ellipse is turned by a quarter circle to make up for it.
        if (ax <= ay)
            ObTrueEllipse::DrawTrueEllipse(centre, ax, ay, 0.0f, &panel);
        else
            ObTrueEllipse::DrawTrueEllipse(centre, ay, ax, static_cast<float>(std::numbers::pi / 2), &panel);
    }
}

class EPDrawing {
public:
    EPDrawing(long side, T2DSArray<double>& vectors, T2DSArray<double>& data, SStringArray& titles,
              SStringArray& labels, long nEvents, long nVars, bool byClass, long m, bool showVectors,
              bool showPoints, bool showNames)
        : fSide(side), fVectors(vectors), fData(data), fTitles(titles), fLabels(labels), fEvents(nEvents),
          fVars(nVars), fByClass(byClass), fM(m), fShowVectors(showVectors), fShowPoints(showPoints),
          fShowNames(showNames), fDot(eigenplot::DotSize(m)),
          fProgress(128, 95, 10, kEPTaskTitle, false)
    {
        // Each event is counted once in each of the m(m - 1)/2 panels, so 1000 events with m = 4
        // give 6000 steps. The floor of 1 keeps the division in DrawDots valid.
        fTotal = std::max<double>(1.0, static_cast<double>(nEvents) * static_cast<double>(m * (m - 1) / 2));
    }

    // A cancel of the progress cursor stops it where it is.
    void Draw()
    {
        TextTraitsRecord traits;
        UTextTraits::LoadTextTraits(eigenplot::kTextTraits, traits);
        FontInfo info{};
        SetTextMode(traits, &info);
        fTextSize = traits.size;
        // The left margin of text size + 8 is taken off before dividing: side 400, text size 12
        // and m = 4 give (400 - 20) / 3 = 126. The divisor needs m of at least 2, which
        // DisplayEigenPlot ensures.
        const SInt32 cell = static_cast<SInt32>((fSide - fTextSize - 8) / (fM - 1));
        const SInt32 half = cell / 2;
        // Row t is the vertical component and column j the horizontal one; with j above t, each
        // pair appears once and m = 4 gives rows of 3, 2 and 1 panels.
        for (long t = 0; t <= fM - 2 && !fCancelled; ++t)
            for (long j = t + 1; j <= fM - 1 && !fCancelled; ++j)
                DrawPanel(t, j, cell, half, traits);
    }

private:
    void DrawPanel(long t, long j, SInt32 cell, SInt32 half, const TextTraitsRecord& traits)
    {
        Rect panel;
        // Panels advance by cell - 2, so neighbours share their 2-pixel borders: with a cell of
        // 126, the first row spans 0 to 126 and the second starts at 124.
        panel.top = EPPixel(static_cast<double>(t) * (cell - 2));
        panel.left = EPPixel(fTextSize + 8 + static_cast<double>(j - 1) * (cell - 2));
        panel.bottom = EPPixel(panel.top + static_cast<double>(cell));
        panel.right = EPPixel(panel.left + static_cast<double>(cell));
        StPicGroup panelGroup(true);

        sPicGraph.RGBForeColor(&kBlack);
        SetTextMode(traits, nullptr);
        // Only the first panel of a row is titled, component j below it and t to its left; no
        // panel is drawn in either of those places.
        if (j == t + 1) {
            const SString across = EPText(fTitles, j);
            across.DrawTextCentered(EPPixel(panel.left + half), EPPixel(panel.bottom + fTextSize + 4), 0, -1);
            SString up = EPText(fTitles, t);
            const SInt32 width = up.TextWidth();
            TextTraitsRecord rotated = traits;
            rotated.justification = 0;
            // The rotated title starts half its width below the panel's middle, which centres it:
            // 40 pixels wide beside a panel from 0 to 126, it starts at 83.
            sPicGraph.DrawRotatedText(EPPixel(panel.left - 4), EPPixel((panel.top + panel.bottom) / 2 + width / 2), -90,
                                      0, up, rotated);
        }

        sPicGraph.PenSize(2, 2);
        sPicGraph.FrameRect(&panel);
        Rect inner = panel;
        InsetRect(&inner, 2, 2);
        // Dots extend right and up from their point, so those edges give up one dot size; a dot at
        // the maximum then still ends inside the frame.
        inner.right = EPPixel(inner.right - fDot);
        inner.top = EPPixel(inner.top + fDot);
        const Point centre{EPPixel((inner.top + inner.bottom) / 2), EPPixel((inner.left + inner.right) / 2)};
        const SInt32 hw = (inner.right - inner.left) / 2;

        sPicGraph.RGBForeColor(&kBlue);
        EPProjection p;
        EPProject(p, fVectors, fData, fEvents, fVars, fByClass, j, t);
        {
            StPicGroup dataGroup(true);
            if (fShowPoints)
                DrawDots(p, inner);
            else
                EPDrawEllipses(p, fByClass, inner, panel);
        }
        // Returning here also closes the panel's group, through its destructor.
        if (fCancelled)
            return;
        if (fShowVectors)
            DrawVectors(j, t, centre, hw);
    }

    // Paints the events as squares, at most kMaxDotsPerClass for each class in a panel, so a large
    // class cannot use up the share of a small one. The cursor is ticked every kProgressEvery
    // events, and a tick that answers true cancels the drawing.
    void DrawDots(const EPProjection& p, const Rect& inner)
    {
        const double w = inner.right - inner.left, h = inner.bottom - inner.top;
        const double spanX = static_cast<double>(p.maxX) - p.minX, spanY = static_cast<double>(p.maxY) - p.minY;
        std::map<SInt32, SInt32> drawn;
        for (size_t i = 0; i < p.x.size(); ++i) {
            if (fCounter % eigenplot::kProgressEvery == 0 &&
                fProgress.DoTick(static_cast<float>((static_cast<double>(fCounter) + 1) / fTotal))) {
                fCancelled = true;
                return;
            }
            // Counted before the class limit is tested, so that events left undrawn still move the
            // progress towards fTotal.
            ++fCounter;
            SInt32& count = drawn[p.classes[i]];
            if (count >= eigenplot::kMaxDotsPerClass)
                continue;
            ++count;
            if (fByClass)
                sPicGraph.RGBForeColor(&EPClassColor(true, p.classes[i]));
            const SInt32 x = inner.left + EPTrunc((p.x[i] - p.minX) / spanX * w);
            const SInt32 y = inner.bottom - EPTrunc((p.y[i] - p.minY) / spanY * h);
            // Rect is filled as top, left, bottom, right; the event's point is the lower left
            // corner of its dot.
            const Rect dot{EPPixel(y - fDot), EPPixel(x), EPPixel(y), EPPixel(x + fDot)};
            sPicGraph.PaintRect(&dot);
        }
    }

    // Draws each variable as a line from the panel's centre, using its coefficients in components
    // j and t. A coefficient of 1 reaches hw pixels on either axis, so the lines do not follow the
    // scale of the events.
    void DrawVectors(long j, long t, Point centre, SInt32 hw)
    {
        StPicGroup vectorGroup(true);
        sPicGraph.RGBForeColor(&kBlack);
        sPicGraph.PenSize(2, 2);
        for (long v = 0; v < fVars; ++v) {
            const float cx = static_cast<float>(fVectors.At(static_cast<SInt32>(v), static_cast<SInt32>(j)));
            const float cy = static_cast<float>(fVectors.At(static_cast<SInt32>(v), static_cast<SInt32>(t)));
            // The negated test skips short vectors and also those whose length is NaN.
            if (!(std::sqrt(cx * cx + cy * cy) > static_cast<float>(eigenplot::kMinVectorLength)))
                continue;
            sPicGraph.MoveTo(centre.h, centre.v);
            sPicGraph.LineTo(EPPixel(EPTrunc(cx * hw + centre.h)), EPPixel(EPTrunc(centre.v - cy * hw)));
            // The name is drawn from the pen position that LineTo left at the tip of the line.
            if (fShowNames)
                EPText(fLabels, v).DrawText();
        }
    }

    long fSide;
    T2DSArray<double>& fVectors;
    T2DSArray<double>& fData;
    SStringArray& fTitles;
    SStringArray& fLabels;
    long fEvents;
    long fVars;
    bool fByClass;
    long fM;
    bool fShowVectors, fShowPoints, fShowNames;
    SInt32 fDot;
    SInt32 fTextSize = 12;
    SAnimationCursor fProgress;
    double fTotal = 1.0;
    SInt64 fCounter = 0;
    bool fCancelled = false;
};

}  // namespace

// Leaves picture null when there is nothing to draw or the tables are too small; otherwise the
// caller receives a new Pic and owns it. After a cancel it still receives the picture, holding
// what was drawn up to then.
void DisplayEigenPlot(long side, T2DSArray<double>& vectors, T2DSArray<double>& data, SStringArray& titles,
                      SStringArray& labels, long nEvents, long nVars, bool byClass, long m, bool showVectors,
                      bool showPoints, bool showNames, Pic*& picture)
{
    picture = nullptr;
    if (m < 2 || nEvents < 1 || nVars < 1)
        return;
    // Never read past the tables the caller handed in: the events are those
    // rows the data holds, the components those the vectors hold.
    nEvents = std::min<long>(nEvents, data.GetRows());
    if (nEvents < 1 || data.GetColumns() < nVars + (byClass ? 1 : 0) || vectors.GetRows() < nVars ||
        vectors.GetColumns() < m)
        return;

    StPicGroup outer(true);
    auto pic = std::make_unique<Pic>();
    Rect frame{0, 0, EPPixel(static_cast<double>(side)), EPPixel(static_cast<double>(side))};
    {
        // The inner scope ends the recording before the picture is handed over; until then pic
        // owns it, so an exception would free it.
        StPicOpen recording(pic.get(), frame);
        EPDrawing drawing(side, vectors, data, titles, labels, nEvents, nVars, byClass, m, showVectors, showPoints,
                          showNames);
        drawing.Draw();
    }
    picture = pic.release();
}
