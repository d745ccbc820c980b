/*
 * Computes statistics over a curve of float bins, smooths it, writes it out as text and draws it.
 * Peak, range, average, slope, export and plotting read through Value(), so they switch to the
 * smoothed copy once Smooth has made one, while SetItem and GetRawItem stay with the raw values.
 * Bins are therefore filled first and smoothed afterwards; a raw value set later does not reach
 * the copy. Missing flags serve raw and smoothed values alike, and Smooth may add to them. Plot
 * takes its automatic scale from CentralPeakHeight.
 */
#include "Source/Data/GraphingAlgsAndObjs/GVector.h"

#include "Platform/Geometry/QDPolygon.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleWrite.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Value units drawn over half the height of a difference plot.
constexpr float kGVectorDifferenceScale = 0.025f;
// Leaves room above the peak: with a central peak of 200 the axis ends at 210.
constexpr float kGVectorPlotHeadroom = 1.05f;

// A negative request becomes 0 before the cast to size_t, which would otherwise turn it into a
// huge allocation; 5000 becomes 4096.
SInt32 GVectorCount(SInt32 n)
{
    return std::clamp<SInt32>(n, 0, GVector::kMaxItems);
}

}  // namespace

GVector::GVector(GParameter* parameter, SInt32 n)
{
    fSample = parameter->GetSample();
    parameter->GetName(fName);
    fNEvents = parameter->GetNumEvents();
    if (n == 0) n = static_cast<SInt32>(parameter->GetDataRange(true));
    fNItems = GVectorCount(n);
    fItems.assign(static_cast<size_t>(fNItems), 0.0f);
    // Uses n after the zero case is resolved but before clamping, so a request for 5000 gives 4096
    // bins and 5000 flags.
    fMissing.SetNBits(n);
}

// fItems is sized from fNItems. This works because the class declares fNItems first: members are
// initialised in declaration order, not in the order of this list.
GVector::GVector(SInt32 n) : fNItems(GVectorCount(n)), fItems(static_cast<size_t>(fNItems), 0.0f)
{
    fMissing.SetNBits(n);
}

GVector::~GVector() = default;

GParameter* GVector::GetYParm()
{
    return fSample != nullptr ? fSample->FindParmByName(fName, false) : nullptr;
}

float GVector::GetItem(SInt32 i) const
{
    return i >= 0 && i < fNItems ? Value(i) : 0.0f;
}

void GVector::SetItem(SInt32 i, float value)
{
    // Writes the raw value only; an existing smoothed copy keeps its old value for this bin.
    if (i >= 0 && i < fNItems) fItems[static_cast<size_t>(i)] = value;
}

float GVector::GetRawItem(SInt32 i) const
{
    return i >= 0 && i < fNItems ? fItems[static_cast<size_t>(i)] : 0.0f;
}

bool GVector::MissingValue(SInt32 i) const
{
    return fMissing.TestBit(i);
}

void GVector::SetMissing(SInt32 i)
{
    fMissing.SetBit(i);
}

// Turns optional bounds into the half-open range from .. to - 1. With 256 bins, -5 and 9999 become
// 0 and 256. Reversed bounds are not swapped; the callers' loops then run zero times.
void GVector::ClampRange(SInt32* first, SInt32* last, SInt32& from, SInt32& to) const
{
    from = first != nullptr ? std::clamp<SInt32>(*first, 0, fNItems) : 0;
    to = last != nullptr ? std::clamp<SInt32>(*last, 0, fNItems) : fNItems;
}

void GVector::PeakTimeAndValue(SInt32& bin, float& value, SInt32* first, SInt32* last)
{
    SInt32 from = 0, to = 0;
    ClampRange(first, last, from, to);
    // Stays the answer when no bin in the range is present, and may then equal fNItems, one past
    // the last bin.
    bin = from;
    value = 0.0f;
    // Lets the first present bin replace the initial 0 whatever its sign, so a curve of -3 and -1
    // peaks at -1 and not at 0.
    bool found = false;
    for (SInt32 i = from; i < to; ++i) {
        if (MissingValue(i)) continue;
        if (!found || Value(i) > value) {
            bin = i;
            value = Value(i);
            found = true;
        }
    }
}

float GVector::CentralPeakHeight()
{
    // Integer division trims 5 bins from each end of 256, leaving 5 .. 250; below 50 bins nothing
    // is trimmed.
    SInt32 first = fNItems / 50, last = fNItems - fNItems / 50;
    if (first >= last) {
        first = 0;
        last = fNItems;
    }
    SInt32 bin = 0;
    float value = 0.0f;
    PeakTimeAndValue(bin, value, &first, &last);
    return value;
}

float GVector::MaxPeakHeight()
{
    SInt32 bin = 0;
    float value = 0.0f;
    PeakTimeAndValue(bin, value, nullptr, nullptr);
    return value;
}

void GVector::GetMinMax(float& low, float& high)
{
    // Without this flag the initial zeros would take part: values 5 and 9 must give 5 and 9, not 0
    // and 9.
    bool found = false;
    low = high = 0.0f;
    for (SInt32 i = 0; i < fNItems; ++i) {
        if (MissingValue(i)) continue;
        const float v = Value(i);
        if (!found || v < low) low = v;
        if (!found || v > high) high = v;
        found = true;
    }
}

float GVector::Average(SInt32* first, SInt32* last)
{
    SInt32 from = 0, to = 0;
    ClampRange(first, last, from, to);
    // Summed in double so that thousands of float values do not lose their low digits.
    double sum = 0.0;
    SInt32 count = 0;
    for (SInt32 i = from; i < to; ++i) {
        if (MissingValue(i)) continue;
        sum += Value(i);
        ++count;
    }
    return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

float GVector::Slope(SInt32* first, SInt32* last)
{
    SInt32 from = 0, to = 0;
    ClampRange(first, last, from, to);
    // Least-squares sums over the present bins: count, bin, value, bin times value, bin squared.
    // Values 1, 3, 5 in bins 0 to 2 give 3, 3, 9, 13 and 5, so d is 6 and the slope (39 - 27) / 6
    // = 2 per bin.
    float k = 0.0f, s = 0.0f, sv = 0.0f, siv = 0.0f, sii = 0.0f;
    for (SInt32 i = from; i < to; ++i) {
        if (MissingValue(i)) continue;
        const float x = static_cast<float>(i), v = Value(i);
        k += 1.0f;
        s += x;
        sv += v;
        siv += x * v;
        sii += x * x;
    }
    // Zero with fewer than two present bins, where no line is defined; the slope is then reported
    // as 0.
    const float d = k * sii - s * s;
    return d != 0.0f ? (k * siv - s * sv) / d : 0.0f;
}

void GVector::Smooth(UInt8 algorithm, SInt16 width)
{
    // The lower limit of 1 also keeps the division by w below valid.
    const SInt32 w = std::clamp<SInt32>(width, kMinSmoothWidth, kMaxSmoothWidth);
    if (algorithm == kSmoothNone) {
        fSmoothedItems.clear();
        fSmoothedItems.shrink_to_fit();
        fSmoothed = 0;
        return;
    }
    // A call with another algorithm or width changes nothing while a copy exists; drop it with
    // kSmoothNone first.
    if (fSmoothed) return;
    std::vector<float> smoothed;
    try {
        smoothed.assign(static_cast<size_t>(fNItems), 0.0f);
    } catch (const std::bad_alloc&) {
        // Running out of memory is not reported: the vector stays unsmoothed and readers go on
        // using the raw values.
        return;
    }
    // Weight 1 at the centre, falling with distance (Gaussian) or flat.
    std::vector<float> weight(static_cast<size_t>(w + 1), 0.0f);
    for (SInt32 d = 0; d <= w; ++d) {
        // Distance as a fraction of the half-width. With w = 2 the Gaussian weights are 1, about
        // 0.78 and about 0.37, and the window is cut off there.
        const float r = static_cast<float>(d) / static_cast<float>(w);
        if (algorithm == kSmoothGaussian)
            weight[static_cast<size_t>(d)] = std::exp(-r * r);
        else if (algorithm == kSmoothMovingAverage)
            weight[static_cast<size_t>(d)] = 1.0f;
    }
    // Bins found without weight join the missing set only after the pass,
    // so that each bin sees the raw missing flags of its neighbours.
    std::vector<SInt32> becameMissing;
    for (SInt32 i = 0; i < fNItems; ++i) {
        if (MissingValue(i)) continue;
        float sum = 0.0f, wsum = 0.0f;
        // The window is cut at the ends of the vector, and dividing by the weights actually used
        // makes up for the shorter side.
        const SInt32 lo = std::max(i - w, 0), hi = std::min(i + w, fNItems - 1);
        for (SInt32 k = lo; k <= hi; ++k) {
            // A missing neighbour leaves both sums, so it does not pull the average towards 0: 4,
            // missing, 10 with width 1 keeps 4 and 10.
            if (MissingValue(k)) continue;
            const float wk = weight[static_cast<size_t>(std::abs(k - i))];
            sum += fItems[static_cast<size_t>(k)] * wk;
            wsum += wk;
        }
        // A present bin has weight 1 for itself under both smoothing algorithms, so this needs an
        // algorithm value outside the enumeration, whose weights stay 0.
        if (wsum == 0.0f)
            becameMissing.push_back(i);
        else
            smoothed[static_cast<size_t>(i)] = sum / wsum;
    }
    for (SInt32 i : becameMissing) SetMissing(i);
    // The copy is installed only when complete, since Value() indexes it as soon as fSmoothed is
    // set.
    fSmoothedItems.swap(smoothed);
    fSmoothed = 1;
}

void GVector::ExportWith(SString& text, const SString& header, bool timeColumn)
{
    const SInt32 figures =
        PreferenceOrFactory(GParameter::PreferencesOf(fSample), QY_SignificantFigures).QY_SignificantFigures;
    StRealSigFigs setting(figures);
    text.Assign(header);
    text.Append("\tValue\r");
    SString number;
    for (SInt32 i = 0; i < fNItems; ++i) {
        // Rows are skipped, not renumbered: with bin 1 missing, the index column reads 0, 2, 3.
        if (MissingValue(i)) continue;
        if (timeColumn)
            number.Assign(ExportKey(i), 2);
        else
            number.Assign(i);
        text.Append(number);
        text.Append("\t");
        number.Assign(Value(i), 4);
        text.Append(number);
        text.Append("\r");
    }
}

void GVector::Export(SString& text)
{
    ExportWith(text, fName, false);
}

Pic* GVector::PlotDifference(Rect frame, SLayoutOptionRec* options)
{
    auto pic = std::make_unique<Pic>("Difference");
    StPicOpen open(pic.get(), frame);
    StPicGroup group(true);
    StPicPoly poly;
    const SInt32 width = frame.right - frame.left;
    const SInt32 height = frame.bottom - frame.top;
    RGBColor color = kGreen;
    SInt16 pen = 1, dash = 0;
    if (options != nullptr) {
        color = options->lineColor;
        pen = static_cast<SInt16>(std::max<SInt32>(options->penWidth, 1));
        dash = static_cast<SInt16>(options->dashLength);
        // Lengthens dashes for thick pens: a dash of 4 with a pen of 3 becomes 6. Zero and
        // negative lengths pass unchanged.
        if (dash >= 1) dash = static_cast<SInt16>(dash + pen - 1);
    }
    const float half = static_cast<float>(height) * 0.5f;
    const SInt32 zero = frame.bottom - static_cast<SInt32>(half);
    sPicGraph.RGBForeColor(&kGray5);
    sPicGraph.MoveTo(static_cast<short>(frame.left), static_cast<short>(zero));
    sPicGraph.LineTo(static_cast<short>(frame.left + width), static_cast<short>(zero));
    sPicGraph.RGBForeColor(&color);
    // Value units per pixel. A frame 200 high has 100 pixels on each side of the zero line, so a
    // difference of 0.01 rises about 40 pixels. A frame without height gets 0, which yOf tests
    // before dividing.
    const float unit = half > 0.0f ? kGVectorDifferenceScale / half : 0.0f;
    auto yOf = [&](SInt32 i) {
        const float offset = unit != 0.0f ? std::trunc(GetItem(i) / unit) : 0.0f;
        // Clamped before narrowing to 16 bits, so a large difference runs along the frame edge
        // instead of wrapping round.
        const float y = std::clamp<float>(static_cast<float>(zero) - offset, static_cast<float>(frame.top),
                                          static_cast<float>(frame.bottom));
        return static_cast<SInt16>(y);
    };
    // Carried from segment to segment, so the dash pattern continues across bins narrower than one
    // dash.
    float phase = 0.0f;
    // Point takes the vertical coordinate first. The curve starts on the zero line, so its first
    // segment is the upright to bin 0.
    Point from = {static_cast<short>(zero), static_cast<short>(frame.left)};
    for (SInt32 i = 0; i < fNItems; ++i) {
        const Point to = {yOf(i), static_cast<short>(frame.left + i * width / fNItems)};
        DrawSimpleDashedLine(pen, pen, from, to, dash, 0, &phase);
        from = to;
    }
    // Points sit at the left edges of their bins, so the last bin's level is extended to just past
    // the right edge.
    if (fNItems > 0) {
        const Point end = {yOf(fNItems - 1), static_cast<short>(frame.left + width + 1)};
        DrawSimpleDashedLine(pen, pen, from, end, dash, 0, &phase);
    }
    // The scoped objects above are destroyed after this release and before the caller gets the
    // pointer, so the picture is still alive for them.
    return pic.release();
}

void GVector::Plot(SInt16 left, SInt16 baseline, SInt16 width, SInt16 height, double yLow, double yHigh,
                   const SLayoutOptionRec* options)
{
    // Also protects pointOf, which divides by fNItems.
    if (fNItems <= 0) return;
    StPicGroup group(true);
    StColorPenState saved;
    double low = yLow, high = yHigh;
    if (yHigh == 0.0 || yHigh == -1.0) {
        const float peak = CentralPeakHeight();
        low = 0.0;
        high = kGVectorPlotHeadroom * (peak != 0.0f ? peak : 1.0f);
    }
    const double range = high - low != 0.0 ? high - low : 1.0;
    double start = 0.0, end = 1.0;
    // The time limits act as fractions of the width: 0.25 and 0.75 over a width of 400 put bin 0
    // at 100 and the middle bin at 200. An empty or reversed interval falls back to the full
    // width.
    if (options != nullptr && options->timeEnd > options->timeStart) {
        start = options->timeStart;
        end = options->timeEnd;
    }
    const RGBColor line = options != nullptr ? options->lineColor : kBlack;
    const SInt16 pen = options != nullptr ? static_cast<SInt16>(std::max<SInt32>(options->penWidth, 1)) : 1;
    const SInt16 dash = options != nullptr ? static_cast<SInt16>(std::max<SInt32>(options->dashLength, 0)) : 0;
    const bool fill = options != nullptr && options->filled != 0;
    // The smallest gap that breaks the curve. With 256 bins it is 5, so four missing bins are
    // bridged and five are not; below 100 bins a single missing bin breaks it.
    const SInt32 allowedGap = fNItems < 100 ? 1 : std::max<SInt32>(1, fNItems / 50);
    auto pointOf = [&](SInt32 i) {
        const double x = (start + static_cast<double>(i) * (end - start) / fNItems) * width;
        // Values outside the y range are drawn on the baseline or at the top edge.
        const double dy = std::min(std::max((Value(i) - low) * height / range, 0.0), static_cast<double>(height));
        return Point{static_cast<short>(baseline - static_cast<SInt32>(dy)), static_cast<short>(left + static_cast<SInt32>(x))};
    };
    // Runs of present bins with short gaps between them.
    std::vector<std::vector<Point>> runs;
    SInt32 lastPresent = -1;
    for (SInt32 i = 0; i < fNItems; ++i) {
        if (MissingValue(i)) continue;
        // The first present bin must open a run, as runs.back() needs one to exist.
        if (lastPresent < 0 || i - lastPresent - 1 >= allowedGap) runs.emplace_back();
        runs.back().push_back(pointOf(i));
        lastPresent = i;
    }
    sPicGraph.RGBForeColor(&line);
    for (const std::vector<Point>& run : runs) {
        // A run of one point has no area and no segment, so it draws nothing in either style.
        if (fill && run.size() > 1) {
            PolyHandle poly = sPicGraph.OpenPoly();
            sPicGraph.MoveTo(run.front().h, baseline);
            for (const Point& p : run) sPicGraph.LineTo(p.h, p.v);
            sPicGraph.LineTo(run.back().h, baseline);
            sPicGraph.LineTo(run.front().h, baseline);
            sPicGraph.ClosePoly();
            sPicGraph.RGBForeColor(&options->fillColor);
            sPicGraph.PaintPoly(poly);
            // Restores the line colour for the frame and for the runs still to come.
            sPicGraph.RGBForeColor(&line);
            sPicGraph.FramePoly(poly);
            KillPoly(poly);
            continue;
        }
        float phase = 0.0f;
        for (size_t k = 1; k < run.size(); ++k) DrawSimpleDashedLine(pen, pen, run[k - 1], run[k], dash, 0, &phase);
    }
}
