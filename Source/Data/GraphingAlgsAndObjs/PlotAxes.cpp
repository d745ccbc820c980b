// The axes picture of a graph: frame, background and up to three axes (X
// below, Y on the left, an alternate Y on the right), each with ticks,
// numbers and a title chosen by the kind of scale.
#include "Platform/Framework/UGAColorRamp.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/AxisNotation.h"
#include "Source/Data/GraphingAlgsAndObjs/FMultiPlot.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr SInt16 kMajorTickLen = 6;
constexpr SInt16 kMedTickLen = 4;
constexpr SInt16 kMinorTickLen = 2;

SInt16 ToShort(double v) { return static_cast<SInt16>(std::clamp(v, -32768.0, 32767.0)); }
SInt32 AxisTrunc(double v) { return std::isfinite(v) ? static_cast<SInt32>(std::clamp(std::trunc(v), -2e9, 2e9)) : 0; }

// Decade ticks 6, the fives 4, the rest 2.
SInt16 DecadeTickLength(SInt32 unit) { return unit == 1 ? kMajorTickLen : unit == 5 ? kMedTickLen : kMinorTickLen; }

using StTextState = StPicTextState;

void ApplyTraits(const TextTraitsRecord& traits)
{
    sPicGraph.TextFont(traits.fontNumber);
    sPicGraph.TextSize(traits.size);
    sPicGraph.TextFace(traits.style);
    sPicGraph.TextMode(traits.mode);
}

// The label traits with their colour, or the current colour when they say no fill.
TextTraitsRecord LabelTraits(GraphSpec* spec)
{
    TextTraitsRecord traits = spec->GetAxisLabelTraits();
    ApplyTraits(traits);
    if (traits.color == gColorOfNoFill)
        GetForeColor(&traits.color);
    else
        sPicGraph.RGBForeColor(&traits.color);
    return traits;
}

FontInfo CurrentFontInfo()
{
    FontInfo info;
    GetFontInfo(&info);
    return info;
}

SInt16 WidthOf(const SString& text)
{
    return text.IsEmpty() ? 0 : ::TextWidth(text.Data(), 0, static_cast<SInt16>(std::min<SInt32>(text.Length(), 0x7FFF)));
}

void DrawTextAt(const SString& text, SInt32 h, SInt32 v)
{
    sPicGraph.MoveTo(ToShort(h), ToShort(v));
    if (!text.IsEmpty())
        sPicGraph.DrawText(text.Data(), 0, static_cast<short>(std::min<SInt32>(text.Length(), 0x7FFF)));
}

bool ScientificPreference(GenericPreferences* source)
{
    GenericPreferences* prefs = PrefObj(source);
    const PreferencesRecord* r = prefs != nullptr ? prefs->GetPreferenceSource(Gr_AxesUseScientificNotation) : nullptr;
    return r != nullptr ? r->Gr_AxesUseScientificNotation : PreferencesRecord().Gr_AxesUseScientificNotation;
}

// The skew of a 3-D layout layer: none unless the layer asks for it.
bool IsThreeD(const SLayoutOptionRec* options)
{
    return options != nullptr && options->offset3D != 0 && options->angle != 0.0f;
}

double SkewOffset(const SLayoutOptionRec* options, SInt32 height)
{
    const double a = std::clamp(static_cast<double>(options->angle), -88.0, 88.0);
    return height * static_cast<double>(options->scale) * std::sin(a * std::numbers::pi / 180.0);
}

}  // namespace

// ---- the axes --------------------------------------------------------------------------------

class SAxis {
public:
    SAxis(SMultiPlot* parent, const Rect& axisRect, GraphSpec* spec, SLayoutOptionRec* options)
        : fParent(parent), fSpec(spec), fAxisRect(axisRect), fLayoutOptions(options)
    {
        if (parent == nullptr) AssertionFailed("inParent", __FILE__, __LINE__);
        if (spec == nullptr) AssertionFailed("inSpec", __FILE__, __LINE__);
        fScientific = ScientificPreference(spec != nullptr ? spec->GetPrefsSource() : nullptr);
    }
    // An axis without a graph specification: the caller gives parameter, union and notation.
    SAxis(GParameter* parameter, Rect* unionRect, bool scientific)
        : fParent(nullptr), fSpec(nullptr), fParameter(parameter), fAxisRect{0, 0, 0, 0}, fLayoutOptions(nullptr),
          fUnionRect(unionRect), fScientific(scientific)
    {
        fAscent = CurrentFontInfo().ascent;
    }
    virtual ~SAxis() = default;
    SAxis(const SAxis&) = delete;
    SAxis& operator=(const SAxis&) = delete;

    void LabelAxis(Rect* unionRect);

    virtual void DrawTick(Point point, SInt16 length) = 0;
    virtual void DrawNumber(double value, Point point, SInt16 ascent, bool linear) = 0;
    virtual void DrawLabel(Rect* unionRect) = 0;
    virtual SInt32 GetAxisLength() = 0;
    virtual bool LabelThisUnit(SInt32 decades, SInt32 unit) = 0;
    virtual Point CreateSourcePoint(SInt32 position, double slope, double offset) = 0;
    virtual void GetMinMax(double& min, double& max) = 0;
    // Whether the tick of unit u (1 .. 9) of a log or custom decade gets a
    // number; the counter numbers every every-th decade.
    virtual bool NumberThisTick(SInt32 u, SInt32& counter, SInt32 every, double decades)
    {
        bool number = u == 1 && --counter == 0;
        if (!number && LabelThisUnit(AxisTrunc(decades), u)) number = true;
        if (number) counter = every;
        return number;
    }

    void LabelLinearAxis(double min, double max, double channelRange, SInt32 length, bool ticks, bool numbers,
                         double slope, double offset);
    void LabelLogAxis(double top, float decades, double logOffset, double channelRange, SInt32 length, bool ticks,
                      bool numbers, double slope, double offset);
    void LabelCustomAxis(SInt32 length, bool ticks, bool numbers, double slope, double offset);

protected:
    // A tick of length n covers n + 1 pixels; its callers pass that extent
    // so that the union holds both of its ends.
    void AddToUnionRect(SInt32 h, SInt32 v, SInt32 dh, SInt32 dv)
    {
        if (fUnionRect != nullptr) SMultiPlot::AddToUnionRect(*fUnionRect, h, v, dh, dv);
    }
    void AddToUnionRect(const Rect& r)
    {
        if (fUnionRect != nullptr && !EmptyRect(&r)) AddToUnionRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // Draws a number at (h, v) and grows the union by its extent.
    Rect DrawValue(double value, SInt32 h, SInt32 v, EJustificationT justification, bool linear)
    {
        const bool sci = fScientific && !linear;
        Rect extent{0, 0, 0, 0};
        DrawValueWithSciNotation(static_cast<float>(value), ToShort(h), ToShort(v), justification, sci, sci, linear,
                                 &extent, false);
        AddToUnionRect(extent);
        return extent;
    }
    // With a parameter: its channel; without: a linear map of min..max.
    SInt32 Position(double t, double min, double max, double channelRange, SInt32 length) const
    {
        if (fParameter != nullptr)
            return channelRange > 0 ? AxisTrunc(fParameter->ScaleToChannel(t, true) * static_cast<double>(length) / channelRange)
                                    : 0;
        return max != min ? AxisTrunc((t - min) * length / (max - min)) : 0;
    }
    void TickOrNumber(double t, Point point, SInt16 tickLength, bool ticks, bool number, bool linear)
    {
        sPicGraph.MoveTo(point.h, point.v);
        if (ticks) DrawTick(point, tickLength);
        if (number) DrawNumber(t, point, fAscent, linear);
    }

    void LabelCellCountAxis(double min, double max, SInt32 length, bool ticks, bool numbers, double slope,
                            double offset);

    SMultiPlot* fParent;
    GraphSpec* fSpec;
    GParameter* fParameter = nullptr;
    Rect fAxisRect;
    UInt8 fDrawTicks = 1;
    UInt8 fDrawNumbers = 1;
    UInt8 fDrawLabel = 1;
    SLayoutOptionRec* fLayoutOptions;
    Rect* fUnionRect = nullptr;
    SInt16 fAscent = 0;
    bool fScientific = true;
};

void SAxis::LabelAxis(Rect* unionRect)
{
    StTextState saved;
    ApplyTraits(fSpec->GetAxisTraits());
    fUnionRect = unionRect;
    fAscent = CurrentFontInfo().ascent;

    SInt32 length = GetAxisLength();
    double slope = 0.0, offset = 0.0;
    if (IsThreeD(fLayoutOptions)) {
        length = AxisTrunc(length * static_cast<double>(fLayoutOptions->remaining));
        offset = SkewOffset(fLayoutOptions, fAxisRect.bottom - fAxisRect.top);
        slope = length != 0 ? -offset / length : 0.0;
    }
    double min = 0, max = 0;
    GetMinMax(min, max);

    if (fParameter == nullptr) {
        if (fDrawNumbers) LabelCellCountAxis(min, max, length, false, true, slope, offset);
        if (fDrawTicks) LabelCellCountAxis(min, max, length, true, false, slope, offset);
        return;
    }
    UInt8 isLog = 0;
    double logOffset = 0;
    float decades = 0, channelRange = 0;
    fParameter->GetAxisValues(isLog, logOffset, decades, channelRange);
    const bool custom = fParameter->HasCustomLookup();
    const double top = fParameter->ChannelToScaleF(channelRange);
    // Each pass draws ticks or numbers, never both.
    for (const bool tickPass : {true, false}) {
        const bool ticks = tickPass && fDrawTicks;
        const bool numbers = !tickPass && fDrawNumbers;
        if (!ticks && !numbers) continue;
        if (fSpec->GetType() == kGraphTypeTimeSeries) {
            // Positions by value: the parameter is hidden for the call.
            GParameter* parameter = fParameter;
            fParameter = nullptr;
            LabelLinearAxis(min, max, channelRange, length, ticks, numbers, slope, offset);
            fParameter = parameter;
        } else if (custom) {
            LabelCustomAxis(length, ticks, numbers, slope, offset);
        } else if (isLog) {
            LabelLogAxis(top, decades, logOffset, channelRange, length, ticks, numbers, slope, offset);
        } else {
            LabelLinearAxis(0, top, channelRange, length, ticks, numbers, slope, offset);
        }
    }
}

void SAxis::LabelLinearAxis(double min, double max, double channelRange, SInt32 length, bool ticks, bool numbers,
                            double slope, double offset)
{
    StPicGroup group(true);
    double firstTick = 0, majorStep = 0, minorStep = 0;
    SInt16 nTicks = 0, nMinor = 0, decimals = 0;
    AxisNotation(min, max, firstTick, majorStep, minorStep, nTicks, nMinor, decimals);
    if (nMinor < 0 || !(majorStep > 0)) return;
    for (SInt32 i = -1; i <= nTicks; ++i) {
        const double m = firstTick + i * majorStep;
        if (m > max) return;
        for (SInt32 k = 0; k <= nMinor; ++k) {
            const double t = m + k * minorStep;
            if (t > max) return;
            if (t < min) continue;
            const Point point = CreateSourcePoint(Position(t, min, max, channelRange, length), slope, offset);
            TickOrNumber(t, point, k == 0 ? kMajorTickLen : kMinorTickLen, ticks, numbers && k == 0, true);
        }
    }
}

void SAxis::LabelLogAxis(double top, float decades, double logOffset, double channelRange, SInt32 length, bool ticks,
                         bool numbers, double slope, double offset)
{
    const SInt32 every = std::max<SInt32>(1, AxisTrunc(decades / 3.0));
    SInt32 counter = every;
    const double lowest = std::floor(std::log10(logOffset));
    if (!std::isfinite(lowest) || !std::isfinite(top)) return;
    for (SInt32 d = -1; d < decades + 1; ++d) {
        const double base = std::pow(10.0, std::floor(static_cast<float>(std::log10(logOffset) + d + 0.9999)));
        for (SInt32 u = 1; u <= 9; ++u) {
            const double t = u * base;
            if (t > top * 1.0001) return;
            if (t < logOffset * 0.9999) continue;
            const Point point = CreateSourcePoint(Position(t, 0, top, channelRange, length), slope, offset);
            const bool number = numbers && NumberThisTick(u, counter, every, decades);
            TickOrNumber(t, point, DecadeTickLength(u), ticks, number, false);
        }
    }
}

void SAxis::LabelCustomAxis(SInt32 length, bool ticks, bool numbers, double slope, double offset)
{
    GParameter* p = fParameter;
    const UInt32 range0 = p->GetDataRange(false);
    const UInt32 range = p->GetDataRange(true);
    if (range0 == 0) return;
    auto point = [&](double t) {
        return CreateSourcePoint(AxisTrunc(static_cast<double>(p->ScaleToChannel(t, true)) * length / range0), slope,
                                 offset);
    };
    const double bottom = p->ChannelToScale(0, false, true);
    const double top = p->ChannelToScale(static_cast<SInt32>(range0) - 1, false, true);
    const SInt32 z = bottom < 0 ? p->ScaleToChannel(0.0, true) : 0;
    const SInt32 h = z + AxisTrunc(range * 0.025);
    const double first = p->ChannelToScale(h, false, false);
    const double threshold = p->ChannelToScale(AxisTrunc(range * 0.04 + h), false, false);

    if (bottom < 0 && 0 < top) TickOrNumber(0.0, point(0.0), kMajorTickLen, ticks, numbers, true);

    if (first > 0 && std::isfinite(top) && top > 0) {
        SInt32 e = AxisTrunc(std::log10(first));
        if (e < 0) e -= 1;
        const double decades = std::log10(top / first);
        // Numbered every every-th decade (the reset value trunc(max(decades / 3, 1)) is the same).
        SInt32 every = AxisTrunc(decades / 3.0);
        if (every <= 0) every = 1;
        SInt32 counter = every;
        for (; top >= std::pow(10.0, e); ++e) {
            const double base = std::pow(10.0, e);
            for (SInt32 u = 1; u <= 9; ++u) {
                const double t = u * base;
                if (t < first * 0.9999) continue;
                if (t > top * 1.0001) break;
                const bool number = numbers && t > threshold && NumberThisTick(u, counter, every, decades);
                TickOrNumber(t, point(t), DecadeTickLength(u), ticks, number, false);
            }
        }
    }

    // Below zero: ticks without numbers.
    if (!ticks || !(bottom < 0) || !std::isfinite(bottom)) return;
    for (SInt32 k = 0;; ++k) {
        const double base = -std::pow(10.0, k);
        if (bottom > base) break;
        for (SInt32 u = 1; u <= 9; ++u) {
            const double t = u * base;
            if (t < bottom * 0.9999) break;
            TickOrNumber(t, point(t), DecadeTickLength(u), true, false, false);
        }
    }
}

void SAxis::LabelCellCountAxis(double min, double max, SInt32 length, bool ticks, bool numbers, double slope,
                               double offset)
{
    if (max == 0) max = GHistogram::GetScalerFactor() * 100.0;
    StPicGroup group(true);
    double firstTick = 0, majorStep = 0, minorStep = 0;
    SInt16 nTicks = 0, nMinor = 0, decimals = 0;
    AxisNotation(min, max, firstTick, majorStep, minorStep, nTicks, nMinor, decimals);
    if (!(max > min) || !(majorStep > 0)) return;
    auto point = [&](double t) { return CreateSourcePoint(Position(t, min, max, 0, length), slope, offset); };
    if (ticks)
        for (SInt32 q = nMinor; q >= 1; --q) {
            const double t = firstTick - majorStep + q * minorStep;
            if (t >= min) TickOrNumber(t, point(t), kMinorTickLen, true, false, true);
        }
    for (SInt32 j = 0; j < nTicks; ++j)
        for (SInt32 k = 0; k <= nMinor; ++k) {
            const double t = firstTick + j * majorStep + k * minorStep;
            if (t > max) return;
            TickOrNumber(t, point(t), k == 0 ? kMajorTickLen : kMinorTickLen, ticks, numbers && k == 0, true);
        }
}

class SXAxis : public SAxis {
public:
    SXAxis(SMultiPlot* parent, const Rect& axisRect, GraphSpec* spec, SLayoutOptionRec* options)
        : SAxis(parent, axisRect, spec, options)
    {
        fParameter = parent->GetGraphParameter(0, false);
        fDrawTicks = !spec->TestFlag(kGraphFlagHideXTicks);
        fDrawNumbers = !spec->TestFlag(kGraphFlagHideXNumbers);
        fDrawLabel = !spec->TestFlag(kGraphFlagHideXLabel);
    }

    void DrawTick(Point point, SInt16 length) override
    {
        sPicGraph.MoveTo(point.h, point.v);
        sPicGraph.Line(0, length);
        AddToUnionRect(point.h, point.v, 0, length + 1);
    }
    void DrawNumber(double value, Point point, SInt16 ascent, bool linear) override
    {
        SInt32 v = point.v + ascent + 10;
        if (fScientific) v += 4 * ascent / 5 - ascent / 2;
        DrawValue(value, point.h, v, kJustifyCenter, linear);
    }
    void DrawLabel(Rect* unionRect) override
    {
        if (fParameter == nullptr) return;
        fUnionRect = unionRect;
        SString label;
        fParameter->GetAxisLabel(label, fSpec->GetPrefsSource());
        label = fSpec->GetXAxisLabel(label);
        StTextState saved;
        ApplyTraits(fSpec->GetAxisTraits());
        const SInt16 ascent = CurrentFontInfo().ascent;
        const Rect plot = fParent->GetPlotRect();
        SInt32 y = plot.bottom + (fDrawTicks ? 10 : 4);
        if (fDrawNumbers) {
            y += ascent + 2;
            if (fScientific) y += 4 * ascent / 5 - ascent / 2;
        }
        LabelTraits(fSpec);
        const FontInfo info = CurrentFontInfo();
        const SInt32 width = WidthOf(label);
        const SInt32 h = (fAxisRect.left + fAxisRect.right) / 2 - width / 2;
        const SInt32 baseline = y + info.ascent + 2;
        DrawTextAt(label, h, baseline);
        AddToUnionRect(h, baseline - info.ascent, width, info.ascent + info.descent);
    }
    SInt32 GetAxisLength() override { return fAxisRect.right - fAxisRect.left; }
    bool LabelThisUnit(SInt32 decades, SInt32 unit) override { return decades == 1 && (unit == 1 || unit == 5); }
    Point CreateSourcePoint(SInt32 p, double slope, double offset) override
    {
        return Point{ToShort(fAxisRect.bottom - AxisTrunc(p * slope) - AxisTrunc(offset)), ToShort(fAxisRect.left + p)};
    }
    void GetMinMax(double& min, double& max) override
    {
        float lo = 0, hi = 0;
        fSpec->GetXAxisLimits(lo, hi);
        double f0 = 0.0, w = 1.0;
        // A layer's share of a shared axis; an empty share means the whole axis.
        if (fLayoutOptions != nullptr && fLayoutOptions->timeEnd > fLayoutOptions->timeStart) {
            f0 = fLayoutOptions->timeStart;
            w = static_cast<double>(fLayoutOptions->timeEnd) - fLayoutOptions->timeStart;
        }
        const double r = (static_cast<double>(hi) - lo) / w;
        min = lo - f0 * r;
        max = min + r;
    }
};

class SYAxis : public SAxis {
public:
    SYAxis(SMultiPlot* parent, const Rect& axisRect, GraphSpec* spec, SLayoutOptionRec* options)
        : SAxis(parent, axisRect, spec, options)
    {
        fParameter = parent->GetGraphParameter(1, false);
        fDrawTicks = !spec->TestFlag(kGraphFlagHideYTicks);
        fDrawNumbers = !spec->TestFlag(kGraphFlagHideYNumbers);
        fDrawLabel = !spec->TestFlag(kGraphFlagHideYLabel);
    }
    ~SYAxis() override = default;

    void DrawTick(Point point, SInt16 length) override
    {
        sPicGraph.MoveTo(point.h, point.v);
        sPicGraph.Line(static_cast<short>(-length), 0);
        AddToUnionRect(point.h + 1, point.v, -(length + 1), 0);
    }
    void DrawNumber(double value, Point point, SInt16 ascent, bool linear) override
    {
        const Rect r = DrawValue(value, point.h - 10, point.v + ascent / 2, kJustifyRight, linear);
        fNumberWidth = std::max<SInt32>(fNumberWidth, r.right - r.left);
    }
    void DrawLabel(Rect* unionRect) override
    {
        fUnionRect = unionRect;
        SString text = fSpec->GetYAxisLabel(GetLabel());
        StTextState saved;
        const Rect plot = fParent->GetPlotRect();
        SInt32 x = plot.left - (fDrawTicks ? 8 : 2);
        if (fDrawNumbers) x -= fNumberWidth + 2;
        TextTraitsRecord traits = LabelTraits(fSpec);
        traits.justification = 2;
        const FontInfo info = CurrentFontInfo();
        x -= info.descent + 2;
        const SInt32 width = WidthOf(text);
        const SInt32 v = (fAxisRect.top + fAxisRect.bottom) / 2 + width / 2;
        sPicGraph.DrawRotatedText(ToShort(x), ToShort(v), static_cast<short>(GetLabelRotation()), 0, text, traits);
        AddToUnionRect(x, v, -info.ascent, -width);
    }
    SInt32 GetAxisLength() override { return fAxisRect.bottom - fAxisRect.top; }
    // Every decade is numbered on Y.
    bool LabelThisUnit(SInt32, SInt32 unit) override { return unit == 1; }
    Point CreateSourcePoint(SInt32 p, double slope, double offset) override
    {
        return Point{ToShort(fAxisRect.bottom - p - 1 - AxisTrunc(offset)), ToShort(fAxisRect.left + AxisTrunc(p * slope))};
    }
    void GetMinMax(double& min, double& max) override
    {
        float lo = 0, hi = 0;
        fSpec->GetYAxisLimits(lo, hi);
        min = lo;
        max = hi;
    }
    // The title reads upwards, its glyphs' tops towards the left: a
    // counter-clockwise quarter turn, -90 in this drawing layer.
    virtual SInt32 GetLabelRotation() { return -90; }
    virtual SString GetLabel()
    {
        if (fParameter != nullptr) {
            SString label;
            fParameter->GetAxisLabel(label, fSpec->GetPrefsSource());
            return label;
        }
        double min = 0, max = 0;
        GetMinMax(min, max);
        return SString(max != 0 ? "# Cells" : "% of Max");
    }

protected:
    SInt32 fNumberWidth = 0;
};

class SAltYAxis : public SYAxis {
public:
    using SYAxis::SYAxis;
    ~SAltYAxis() override = default;

    void SetAltYValues(double min, double max, const SString& label)
    {
        fAltYMin = min;
        fAltYMax = max;
        fAltYLabel = label;
    }
    void DrawTick(Point point, SInt16 length) override
    {
        sPicGraph.MoveTo(point.h, point.v);
        sPicGraph.Line(length, 0);
        AddToUnionRect(point.h, point.v, length + 1, 0);
    }
    void DrawNumber(double value, Point point, SInt16 ascent, bool linear) override
    {
        const Rect r = DrawValue(value, point.h + 10, point.v + ascent / 2, kJustifyLeft, linear);
        fNumberWidth = std::max<SInt32>(fNumberWidth, r.right - r.left);
    }
    void DrawLabel(Rect* unionRect) override
    {
        fUnionRect = unionRect;
        SString text = GetLabel();
        const SInt32 width = WidthOf(text);
        StTextState saved;
        const Rect plot = fParent->GetPlotRect();
        SInt32 x = plot.right + (fDrawTicks ? 8 : 2);
        if (fDrawNumbers) x += fNumberWidth + 2;
        TextTraitsRecord traits = LabelTraits(fSpec);
        traits.justification = 2;
        const FontInfo info = CurrentFontInfo();
        const SInt32 v = (fAxisRect.top + fAxisRect.bottom) / 2 + width / 2;
        sPicGraph.DrawRotatedText(ToShort(x + 20), ToShort(v), static_cast<short>(GetLabelRotation()), 0, text,
                                  traits);
        AddToUnionRect(x, v, info.ascent + info.descent + 4, -width);
        // The text itself, which a large font carries past that strip: read
        // downwards, it lies left of x + 20.
        AddToUnionRect(x + 20 - info.ascent - info.descent, v, info.ascent + info.descent, -width);
    }
    Point CreateSourcePoint(SInt32 p, double slope, double offset) override
    {
        return Point{ToShort(fAxisRect.bottom - p - AxisTrunc(offset)), ToShort(fAxisRect.right + AxisTrunc(p * slope))};
    }
    void GetMinMax(double& min, double& max) override
    {
        min = fAltYMin;
        max = fAltYMax;
    }
    SInt32 GetLabelRotation() override { return 90; }
    SString GetLabel() override { return fAltYLabel; }

private:
    double fAltYMin = 0.0;
    double fAltYMax = 100.0;
    SString fAltYLabel;
};

// An axis at a given origin for views without a graph specification.
class SFreeAxis : public SAxis {
public:
    SFreeAxis(bool isX, SInt16 h, SInt16 v, GParameter* parameter, Rect* unionRect, bool scientific, bool custom)
        : SAxis(parameter, unionRect, scientific), fIsX(isX), fH(h), fV(v), fCustom(custom)
    {
    }
    void DrawTick(Point point, SInt16 length) override
    {
        sPicGraph.MoveTo(point.h, point.v);
        if (fIsX) {
            sPicGraph.Line(0, length);
            AddToUnionRect(point.h, point.v, 0, length + 1);
        } else {
            sPicGraph.Line(static_cast<short>(-length), 0);
            AddToUnionRect(point.h + 1, point.v, -(length + 1), 0);
        }
    }
    void DrawNumber(double value, Point point, SInt16 ascent, bool linear) override
    {
        if (fIsX)
            DrawValue(value, point.h, point.v + ascent + 10, kJustifyCenter, linear);
        else
            DrawValue(value, point.h - 10, point.v + ascent / 2, kJustifyRight, linear);
    }
    void DrawLabel(Rect*) override {}
    SInt32 GetAxisLength() override { return 0; }
    bool LabelThisUnit(SInt32, SInt32) override { return false; }
    Point CreateSourcePoint(SInt32 p, double slope, double) override
    {
        return fIsX ? Point{ToShort(fV - AxisTrunc(p * slope)), ToShort(fH + p)}
                    : Point{ToShort(fV - p), ToShort(fH + AxisTrunc(p * slope))};
    }
    void GetMinMax(double&, double&) override {}
    bool NumberThisTick(SInt32 u, SInt32& counter, SInt32 every, double decades) override
    {
        bool number = u == 1 && counter == 1;
        // On X, short log ranges also number the fives, or every tick.
        if (fIsX && !fCustom) number = number || (decades >= 0.8 && decades <= 2 && (u == 1 || u == 5)) || decades < 0.8;
        if (number)
            counter = every;
        else if (u == 1)
            --counter;
        return number;
    }

private:
    bool fIsX;
    SInt16 fH, fV;
    bool fCustom;
};

void SMultiPlot::LabelLinearAxis(bool isX, SInt16 h, SInt16 v, double min, double max, GParameter* parameter,
                                 double channelRange, SInt32 length, bool ticks, bool numbers, Rect* unionRect,
                                 double slope)
{
    SFreeAxis axis(isX, h, v, parameter, unionRect, false, false);
    if (ticks) axis.LabelLinearAxis(min, max, channelRange, length, true, false, slope, 0);
    if (numbers) axis.LabelLinearAxis(min, max, channelRange, length, false, true, slope, 0);
}

void SMultiPlot::LabelLogAxis(GenericPreferences* prefs, bool isX, SInt16 h, SInt16 v, double top, float decades,
                              double logOffset, GParameter* parameter, double channelRange, SInt32 length, bool ticks,
                              bool numbers, Rect* unionRect, double slope)
{
    SFreeAxis axis(isX, h, v, parameter, unionRect, ScientificPreference(prefs), false);
    if (ticks) axis.LabelLogAxis(top, decades, logOffset, channelRange, length, true, false, slope, 0);
    if (numbers) axis.LabelLogAxis(top, decades, logOffset, channelRange, length, false, true, slope, 0);
}

void SMultiPlot::LabelCustomAxis(GenericPreferences* prefs, bool isX, SInt16 h, SInt16 v, GParameter* parameter,
                                 SInt32 length, bool ticks, bool numbers, Rect* unionRect, double slope)
{
    if (parameter == nullptr) return;
    SFreeAxis axis(isX, h, v, parameter, unionRect, ScientificPreference(prefs), true);
    if (ticks) axis.LabelCustomAxis(length, true, false, slope, 0);
    if (numbers) axis.LabelCustomAxis(length, false, true, slope, 0);
}

// ---- the plot's side -------------------------------------------------------------------------

void SMultiPlot::AddToUnionRect(Rect& rect, SInt32 h, SInt32 v, SInt32 dh, SInt32 dv)
{
    Rect r;
    r.left = ToShort(dh < 0 ? h + dh : h);
    r.right = ToShort(dh < 0 ? h : h + std::max<SInt32>(dh, 1));
    r.top = ToShort(dv < 0 ? v + dv : v);
    r.bottom = ToShort(dv < 0 ? v : v + std::max<SInt32>(dv, 1));
    if (EmptyRect(&rect))
        rect = r;
    else
        UnionRect(&rect, &r, &rect);
}

void SMultiPlot::LabelXYAxes(GraphSpec* spec)
{
    sPicGraph.PenNormal();
    Rect frame = fPlotRect;
    InsetRect(&frame, -2, -2);
    fLabelRect = frame;
    StPicGroup group(true);
    const bool threeD = IsThreeD(fLayoutOptions);

    const RGBColor back = spec->GetBackColor();
    if (!(back == gColorOfNoFill)) sPicGraph.PaintRect(frame, back);

    StTextState saved;
    const TextTraitsRecord traits = spec->GetAxisTraits();
    ApplyTraits(traits);
    sPicGraph.RGBForeColor(&traits.color);
    if (!threeD) sPicGraph.FrameRect(&frame);

    if (fDrawXAxis) {
        StPicGroup axisGroup(true);
        sPicGraph.MoveTo(frame.left, static_cast<short>(frame.bottom - 1));
        if (!threeD) sPicGraph.LineTo(static_cast<short>(frame.right - 1), static_cast<short>(frame.bottom - 1));
        SXAxis axis(this, frame, spec, fLayoutOptions);
        axis.LabelAxis(&fLabelRect);
        if (threeD)
            Draw3DGrid();
        else if (!spec->TestFlag(kGraphFlagHideXLabel))
            axis.DrawLabel(&fLabelRect);
    }
    if (fDrawYAxis && !threeD) {
        SYAxis axis(this, frame, spec, fLayoutOptions);
        StPicGroup axisGroup(true);
        sPicGraph.MoveTo(frame.left, static_cast<short>(frame.bottom - 1));
        sPicGraph.LineTo(frame.left, frame.top);
        axis.LabelAxis(&fLabelRect);
        if (!spec->TestFlag(kGraphFlagHideYLabel)) axis.DrawLabel(&fLabelRect);
    }
    if (fDrawAltYAxis && !threeD) {
        SAltYAxis axis(this, frame, spec, fLayoutOptions);
        axis.SetAltYValues(fAltYMin, fAltYMax, fAltYLabel);
        StPicGroup axisGroup(true);
        sPicGraph.MoveTo(frame.right, static_cast<short>(frame.bottom - 1));
        sPicGraph.LineTo(frame.right, frame.top);
        axis.LabelAxis(&fLabelRect);
        axis.DrawLabel(&fLabelRect);
    }
}

void SMultiPlot::Draw3DGrid()
{
    GParameter* p = GetGraphParameter(0, false);
    if (p == nullptr || fSpec == nullptr || fLayoutOptions == nullptr) return;
    const SLayoutOptionRec& o = *fLayoutOptions;
    const SInt32 width = fPlotRect.right - fPlotRect.left;
    const SInt32 height = fPlotRect.bottom - fPlotRect.top;
    const SInt32 dh = AxisTrunc(width * static_cast<double>(o.xOffset));
    const SInt32 dv = -AxisTrunc(height * static_cast<double>(o.yOffset));
    const SInt32 length = AxisTrunc(width * static_cast<double>(o.remaining));
    const double offset = SkewOffset(fLayoutOptions, height);
    const double slope = length != 0 ? -offset / length : 0.0;

    UInt8 isLog = 0;
    double logOffset = 0;
    float decades = 0, channelRange = 0;
    p->GetAxisValues(isLog, logOffset, decades, channelRange);
    const double top = p->ChannelToScaleF(channelRange);
    auto pointOf = [&](SInt32 position) {
        return Point{ToShort(fPlotRect.bottom - AxisTrunc(position * slope) - AxisTrunc(offset)),
                     ToShort(fPlotRect.left + position)};
    };

    if (!fSpec->TestFlag(kGraphFlagHideXLabel)) {
        StTextState saved;
        LabelTraits(fSpec);
        SString label;
        p->GetAxisLabel(label, fSpec->GetPrefsSource());
        label = fSpec->GetXAxisLabel(label);
        const FontInfo info = CurrentFontInfo();
        const Point middle = pointOf(length / 2);
        const SInt32 w = WidthOf(label);
        // Below the ticks and the numbers, as on a flat axis.
        const SInt32 baseline = middle.v + 10 + 2 * (info.ascent + 2);
        DrawTextAt(label, middle.h - w / 2, baseline);
        AddToUnionRect(fLabelRect, middle.h - w / 2, baseline - info.ascent, w, info.ascent + info.descent);
    }

    PicCommentLineWidth(1, 2);
    RGBColor fore;
    GetForeColor(&fore);
    {
        StPicGroup group(true);
        auto line = [&](double t, bool major) {
            const SInt32 position =
                channelRange > 0 ? AxisTrunc(p->ScaleToChannel(t, true) * static_cast<double>(length) / channelRange) : 0;
            const Point from = pointOf(position);
            const RGBColor color = UGAColorRamp::GetColor(major ? UGAColorRamp::kGray5 : UGAColorRamp::kGray2);
            sPicGraph.RGBForeColor(&color);
            sPicGraph.MoveTo(from.h, from.v);
            sPicGraph.Line(static_cast<short>(dh), static_cast<short>(dv));
            AddToUnionRect(fLabelRect, from.h, from.v, dh, dv);
        };
        if (isLog) {
            if (logOffset > 0 && std::isfinite(top) && top > 0)
                for (double base = std::pow(10.0, std::floor(std::log10(logOffset))); base <= top * 1.0001; base *= 10)
                    for (const SInt32 u : {1, 2, 5}) {
                        const double t = u * base;
                        if (t >= logOffset * 0.9999 && t <= top * 1.0001) line(t, u == 1);
                    }
        } else {
            double firstTick = 0, majorStep = 0, minorStep = 0;
            SInt16 nTicks = 0, nMinor = 0, decimals = 0;
            AxisNotation(0, top, firstTick, majorStep, minorStep, nTicks, nMinor, decimals);
            if (majorStep > 0 && nMinor >= 0)
                for (SInt32 j = 0; j <= nTicks; ++j)
                    for (SInt32 k = 0; k <= nMinor; ++k) {
                        const double t = firstTick + j * majorStep + k * minorStep;
                        if (t > top) break;
                        if (t >= 0) line(t, k == 0);
                    }
        }
    }
    sPicGraph.RGBForeColor(&fore);
    PicCommentLineWidth(1, 1);
}

Pic* FMultiPlot::DrawAxes(IPlottedGraph* node, GraphSpec* spec, const Rect& plotRect, const Rect& frameRect, bool drawX,
                          bool drawY, bool drawAltY, SLayoutOptionRec* options)
{
    SetValues(node, spec, fFlags, plotRect, &frameRect);
    if (options != nullptr) fLayoutOptions = options;
    fDrawXAxis = drawX;
    fDrawYAxis = drawY;
    fDrawAltYAxis = drawAltY;
    Rect r = frameRect;
    auto pic = std::make_unique<Pic>("Axes Pic");
    {
        StPicOpen recording(pic.get(), r);
        if (spec != nullptr)
            LabelXYAxes(spec);
        else
            fLabelRect = fPlotRect;
    }
    return pic.release();
}
