/*
 * Plots ranked bins as dots, the running chi-squared against the share of events, and turns a
 * mouse drag across them into a pair of cutoffs. SetValues has to come first: it supplies the
 * arrays, the fields and the caption, and until then drawing and clicks do nothing. A drag runs
 * from ClickSelf through CutoffsForSpan, which converts fractions of the width to chi-squared
 * values, to SetBounds, which stores them and updates caption, fields and picture. Drawing and
 * clicking share PlotRect and the same four-pixel inset, so a dot and the mouse above it stand for
 * the same fraction.
 */
#include "Source/UI/Platforms/Comparison/MDCChiGraph.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphingAlgsAndObjs/AxisNotation.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr ResIDT kChiGraphTraits = 129;
constexpr RGBColor kChiGraphWhite = {65535, 65535, 65535};
constexpr RGBColor kChiGraphBlack = {0, 0, 0};

// h is the left end of the text and v its baseline, as QuickDraw draws from the pen position.
void ChiGraphDrawText(const char* text, SInt16 h, SInt16 v)
{
    const auto n = static_cast<short>(std::strlen(text));
    sPicGraph.MoveTo(h, v);
    sPicGraph.DrawText(text, 0, n);
}

}  // namespace

MDCChiGraph::MDCChiGraph(LStream* inStream) : LPane(inStream) {}

void MDCChiGraph::SetValues(const float* cumulative, const SInt32* rankedCounts, SInt32 sampleTotal, SInt32 nBins,
                            SInt32 controlTotal, SDecimalNumberField* lowField, SDecimalNumberField* highField,
                            SCaption* percent, bool higher, bool lower)
{
    fCumulative = cumulative;
    fRankedCounts = rankedCounts;
    fSampleTotal = sampleTotal;
    // A missing array or a negative count becomes zero bins, which keeps the loops and
    // LastCumulative from reading the arrays.
    fBinCount = cumulative != nullptr && rankedCounts != nullptr ? std::max<SInt32>(nBins, 0) : 0;
    fControlTotal = controlTotal;
    fLowField = lowField;
    fHighField = highField;
    fPercent = percent;
    fHigher = higher;
    fLower = lower;
    fHasValues = true;
    Refresh();
}

double MDCChiGraph::SelectedPercent() const
{
    if (fBinCount <= 0 || fSampleTotal <= 0) return 0.0;
    // The range starts out empty, last before first, so the sum stays 0 unless bins are selected.
    // Selected bins of 50 and 30 events in a sample of 400 give 20 per cent.
    SInt32 first = 0, last = -1;
    MultiDimCompare::SelectRankedBins(fCumulative, fBinCount, fLow, fHigh, first, last);
    double events = 0.0;
    for (SInt32 k = first; k <= last; ++k) events += fRankedCounts[k];
    return events / double(fSampleTotal) * 100.0;
}

void MDCChiGraph::SetBounds(float low, float high, bool updateFields)
{
    fLow = low;
    fHigh = high;
    if (fPercent != nullptr) {
        SString text;
        text.Append(SelectedPercent(), 4);
        fPercent->SetDescriptor(text);
    }
    // Callers pass false when the values came from the fields themselves, so that text being typed
    // is not rewritten.
    if (updateFields) {
        for (auto [field, value] : {std::pair{fLowField, low}, std::pair{fHighField, high}}) {
            if (field == nullptr) continue;
            SString text;
            text.Append(value, 5);
            field->SetText(std::string(text.Data(), size_t(text.Length())));
        }
    }
    Refresh();
    // Refresh only marks the pane for redrawing. The tracking loop in ClickSelf does not return to
    // the event loop, so without this the colours would not follow the mouse.
    UpdatePort();
}

void MDCChiGraph::PlotRect(Rect& outRect) const
{
    CalcLocalFrameRect(outRect);
    // The left margin holds the chi-squared labels and the bottom one the per cent labels, whose
    // baseline lies 12 below the plot. A frame of 300 by 200 leaves a plot of 240 by 180.
    outRect.left = SInt16(outRect.left + 40);
    outRect.top = SInt16(outRect.top + 5);
    outRect.right = SInt16(outRect.right - 20);
    outRect.bottom = SInt16(outRect.bottom - 15);
}

void MDCChiGraph::DrawSelf()
{
    if (!fHasValues) return;
    Rect plot;
    PlotRect(plot);
    const SInt32 width = plot.right - plot.left;
    const SInt32 height = plot.bottom - plot.top;
    sPicGraph.PenNormal();
    sPicGraph.PaintRect(plot, kChiGraphWhite);
    // Has to precede the TextWidth calls below, which measure in the port's current font.
    UTextTraits::SetPortTextTraits(kChiGraphTraits);

    // Across: the share of the sample's events, in per cent.
    for (SInt32 p = 0; p <= 100; p += 10) {
        // Multiplying before dividing keeps the integer result exact to the pixel: 30 per cent of
        // a width of 240 is 7200 / 100 = 72.
        const auto x = SInt16(plot.left + p * width / 100);
        if (p % 20 == 0) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", int(p));
            const SInt16 w = ::TextWidth(label, 0, SInt16(std::strlen(label)));
            sPicGraph.RGBForeColor(&kChiGraphBlack);
            ChiGraphDrawText(label, SInt16(x - w / 2), SInt16(plot.bottom + 12));
        }
        if (p > 0 && p < 100) {
            sPicGraph.RGBForeColor(&kGray3);
            sPicGraph.MoveTo(x, plot.bottom);
            sPicGraph.LineTo(x, plot.top);
        }
    }

    // Up: the cumulative chi-squared on round ticks.
    const double total = LastCumulative();
    // The total divides below, so an empty or zero curve gets no ticks.
    if (total > 0.0 && std::isfinite(total)) {
        double firstTick = 0, step = 1, minorStep = 1;
        SInt16 nTicks = 1, nMinor = 0, decimals = 0;
        AxisNotation(0.0, total, firstTick, step, minorStep, nTicks, nMinor, decimals);
        for (SInt32 i = 0; i < nTicks; ++i) {
            const double value = i * step;
            // The small tolerance keeps a tick that equals the total but lands just above it
            // through rounding.
            if (value > total * (1.0 + 1e-9)) break;
            // Screen coordinates grow downwards, hence the inversion: with a total of 40, the tick
            // at 10 gives 0.75, three quarters of the way down.
            const double f = 1.0 - value / total;
            char label[32];
            std::snprintf(label, sizeof label, "%.*f", int(decimals), value);
            const SInt16 w = ::TextWidth(label, 0, SInt16(std::strlen(label)));
            sPicGraph.RGBForeColor(&kChiGraphBlack);
            ChiGraphDrawText(label, SInt16(plot.left - 3 - w), SInt16(f * height + plot.top + 4));
            if (i >= 1 && i < nTicks - 1) {
                const auto y = SInt16(f * height + plot.top);
                sPicGraph.RGBForeColor(&kGray3);
                sPicGraph.MoveTo(plot.left, y);
                sPicGraph.LineTo(plot.right, y);
            }
        }
    }

    // The ranked bins, red where the cutoffs select them.
    if (fSampleTotal > 0 && total > 0.0) {
        // Each bin is a line of no length, which the pen turns into a 3 by 3 dot hanging right and
        // down from its point. Scaling to width - 4 and height - 4 keeps the last dots inside the
        // frame.
        sPicGraph.PenSize(3, 3);
        double events = 0.0;
        for (SInt32 k = 0; k < fBinCount; ++k) {
            events += fRankedCounts[k];
            const float c = fCumulative[k];
            // A bin is placed at the running share that includes its own events: in a width of
            // 240, 100 events out of 400 land at 0.25 * 236 = 59.
            const auto x = SInt16(plot.left + SInt32(events / fSampleTotal * (width - 4)));
            const auto y = SInt16(plot.top + SInt32((1.0 - c / total) * (height - 4)));
            // The low cutoff is inclusive and the high one exclusive.
            sPicGraph.RGBForeColor(fLow <= c && c < fHigh ? &kRed : &kBlue);
            sPicGraph.MoveTo(x, y);
            sPicGraph.LineTo(x, y);
        }
    }
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kChiGraphBlack);
    sPicGraph.FrameRect(&plot);
}

// Treats the dots as joined by straight lines and interpolates the chi-squared at both fractions.
// With counts 20, 30, 50 of 100 events and sums 2, 8, 18, the span 0.35 to 0.75 gives low = 2 +
// 0.5 * 6 = 5 and high = 8 + 0.5 * 10 = 13. Left of the first dot low stays 0; past the last dot
// high stays at the top of the curve.
void MDCChiGraph::CutoffsForSpan(double x1, double x2, float& low, float& high) const
{
    const float top = LastCumulative();
    low = 0.0f;
    high = top;
    if (fBinCount <= 0 || fSampleTotal <= 0) return;
    bool haveLow = false, haveHigh = false;
    double before = fRankedCounts[0];
    for (SInt32 k = 1; k < fBinCount && !(haveLow && haveHigh); ++k) {
        const double after = before + fRankedCounts[k];
        const double f0 = before / fSampleTotal, f1 = after / fSampleTotal;
        const float c0 = fCumulative[k - 1], c1 = fCumulative[k];
        // A bin without events has f0 equal to f1 and fails both this test and the next, so
        // neither division meets a zero.
        if (!haveLow && f0 <= x1 && x1 < f1) {
            low = float(c0 + (x1 - f0) / (f1 - f0) * (c1 - c0));
            haveLow = true;
        }
        if (!haveHigh && f0 < x2 && x2 <= f1) {
            high = float(c0 + (x2 - f0) / (f1 - f0) * (c1 - c0));
            haveHigh = true;
        }
        before = after;
    }
    // Leaves 0 <= low <= high <= top, whatever the interpolation rounded to.
    low = std::min(std::max(low, 0.0f), top);
    high = std::min(std::max(high, low), top);
}

void MDCChiGraph::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    if (!fHasValues) return;
    Rect plot;
    PlotRect(plot);
    const double span = double(plot.right - plot.left - 4);
    // A pane too narrow for its margins would make the divisor below zero or negative.
    if (span <= 0.0) return;
    const Point start = PinRectPoint(&plot, inMouseDown.whereLocal);
    // Lies outside the plot, so the first pass always counts as a move and a click without
    // dragging still sets the cutoffs.
    SInt16 lastH = -32768;
    {
        // The tracking port speaks in the window's port coordinates.
        StTrackingPort port(this);
        MouseTrackingResult result = kMouseTrackingMouseDown;
        while (result != kMouseTrackingMouseUp) {
            Point mouse;
            UMouseTracking::TrackMouseDown(nullptr, mouse, result);
            PortToLocalPoint(mouse);
            const Point now = PinRectPoint(&plot, mouse);
            // Only horizontal movement changes the cutoffs; skipping the rest avoids needless
            // redraws.
            if (now.h == lastH) continue;
            lastH = now.h;
            // Inverts the placement in DrawSelf: 59 pixels into a span of 236 is 0.25. At the
            // right edge the fraction may pass 1, which CutoffsForSpan takes as the end of the
            // curve.
            const double a = (start.h - plot.left) / span, b = (now.h - plot.left) / span;
            float low = 0.0f, high = 0.0f;
            // Sorting the two ends lets a drag to the left work like one to the right.
            CutoffsForSpan(std::min(a, b), std::max(a, b), low, high);
            SetBounds(low, high, true);
        }
    }
    Refresh();
}
