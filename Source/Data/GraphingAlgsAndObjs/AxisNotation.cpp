/*
 * Picks round tick positions for a linear axis, turns them into grid-line fractions, and formats,
 * measures and draws a single axis number. LinearAxisGridValues takes its ticks from AxisNotation
 * and then thins them, while DrawValueWithSciNotation gets its two strings from SciNotationText
 * and the raised size from ExponentTextSize. The tick and text functions work only on their
 * arguments; drawing also depends on the current port, whose text size is used for measuring and
 * is put back afterwards.
 */
#include "Source/Data/GraphingAlgsAndObjs/AxisNotation.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

double NotationTrunc(double x) { return std::trunc(x); }

// Decade of x, rounded down for fractions: 250 gives 2, and 0.05 has log -1.3, truncated to -1 and
// then lowered to -2. Zero has no logarithm and counts as decade 0.
SInt32 Exponent(double x)
{
    if (x == 0) return 0;
    double l = std::log10(std::fabs(x));
    SInt32 e = static_cast<SInt32>(NotationTrunc(l));
    if (l < 0) --e;
    return e;
}

// Remainder with the sign of the dividend.
SInt32 Rem(SInt64 a, SInt32 b) { return static_cast<SInt32>(a % b); }

}  // namespace

// Works in units of d, a power of ten chosen so that the range spans roughly 3 to 30 of them. For
// 0 to 100, d is 10 and the range is 10 units, giving steps of 20, minor steps of 5 and six ticks
// from 0 to 100.
void AxisNotation(double min, double max, double& firstTick, double& majorStep, double& minorStep,
                  SInt16& nTicks, SInt16& nMinor, SInt16& decimals)
{
    // Written as a negated test so that a NaN range also takes the single-tick exit.
    const double range = max - min;
    // An endless range has no round steps (and would overflow the counts).
    if (!(range > 0) || !std::isfinite(range)) {
        nTicks = 1;
        firstTick = min;
        majorStep = 1;
        minorStep = 1;
        nMinor = 0;
        decimals = 0;
        return;
    }
    const double L = std::log10(range * (1.0 / 3.0));
    SInt32 p = static_cast<SInt32>(NotationTrunc(L));
    if (L >= 0) {
        decimals = 0;
    } else {
        // Truncation rounds a negative logarithm up, so one more is taken off; -p is then the
        // number of decimals needed to write a multiple of d.
        p = p - 1;
        decimals = static_cast<SInt16>(-p);
    }
    const double d = std::pow(10.0, p);
    const SInt32 e = static_cast<SInt32>(NotationTrunc(range / d));
    SInt32 stepFactor;
    double minorFactor;
    // Wider ranges get coarser steps of 1, 2, 3 or 5 units, which keeps the tick count small.
    // nMinor is the number of minor ticks strictly between two major ones, so it must stay
    // majorStep / minorStep - 1.
    if (e <= 5) {
        nTicks = static_cast<SInt16>(e + 1);
        nMinor = 3;
        stepFactor = 1;
        minorFactor = 0.25;
    } else if (e <= 11) {
        nTicks = static_cast<SInt16>(e / 2 + 1);
        nMinor = 3;
        stepFactor = 2;
        minorFactor = 0.5;
    } else if (e <= 14) {
        nTicks = static_cast<SInt16>(e / 3 + 1);
        nMinor = 2;
        stepFactor = 3;
        minorFactor = 1;
    } else {
        nTicks = static_cast<SInt16>(e / 5 + 1);
        nMinor = 4;
        stepFactor = 5;
        minorFactor = 1;
    }
    const SInt64 o = static_cast<SInt64>(NotationTrunc(min / d));
    const SInt32 hb = Exponent(max);
    const SInt32 la = Exponent(min);
    SInt64 t;
    if (min == 0) {
        t = o;
    } else if (max == 0 || (min < 0 && max > 0)) {
        // Moves the start to a multiple of the step so that zero falls on a tick: o = -7 with step
        // 2 gives -7 + 1 = -6.
        t = o + Rem(-o, stepFactor);
    } else if (min > 0 && hb > la) {
        // When the axis crosses into a higher decade, the ticks are aligned to a power of ten. For
        // 30 to 250, d is 10, o is 3 and a is 10, so t = 3 + 7 % 5 = 5 and the ticks run 50, 100,
        // 150, 200, 250.
        SInt64 a = static_cast<SInt64>(NotationTrunc(std::pow(10.0, (hb - la) + NotationTrunc(std::log10(min * 0.99 / d)))));
        t = o + Rem(a - o, stepFactor);
    } else if (max < 0 && hb < la) {
        // Mirror case below zero: a + o is minus a power of ten, so t differs from that power by
        // whole steps.
        SInt64 a = static_cast<SInt64>(
            NotationTrunc(-(std::pow(10.0, (la - hb) + NotationTrunc(std::log10(min * -0.99 / d))) + static_cast<double>(o))));
        t = o + Rem(a, stepFactor);
    } else {
        t = o;
    }
    firstTick = static_cast<double>(t) * d;
    majorStep = stepFactor * d;
    minorStep = minorFactor * d;
    // Truncation or a negative remainder can leave the first tick below min; it then moves up one
    // step and gives up its place in the count.
    if (min > firstTick) {
        --nTicks;
        firstTick += majorStep;
    }
    // nTicks came from the width of the range alone, so it is corrected by one once the real start
    // is known.
    const double last = (nTicks - 1) * majorStep + firstTick;
    if (max < last)
        --nTicks;
    else if (max >= last + majorStep)
        ++nTicks;
}

// Ticks near either end are dropped before the count is fitted to the array. For 0 to 100 the
// ticks 0 and 100 go, leaving 0.2, 0.4, 0.6 and 0.8.
void LinearAxisGridValues(double min, double max, float* values, SInt32 maxSize, SInt32& count)
{
    double firstTick, majorStep, minorStep;
    SInt16 nTicks, nMinor, decimals;
    AxisNotation(min, max, firstTick, majorStep, minorStep, nTicks, nMinor, decimals);
    const double span = max - min;
    AssertMsg_(maxSize > 0, "inMaxSize > 0");
    if (!(span > 0)) {
        count = 0;   // no axis to divide
        return;
    }
    while (nTicks > 0 && (firstTick - min) / span < 0.1) {
        firstTick += majorStep;
        --nTicks;
    }
    while (nTicks > 0 && ((nTicks - 1) * majorStep + firstTick - min) / span > 0.9) --nTicks;
    // Halving the count while doubling the step keeps the first line and the even spacing: with
    // room for 2, the four lines above become 0.2 and 0.6.
    while (nTicks > maxSize) {
        nTicks = static_cast<SInt16>(nTicks / 2);
        majorStep *= 2;
    }
    for (SInt32 i = 0; i < nTicks; ++i)
        values[i] = static_cast<float>((i * majorStep + firstTick - min) / span);
    count = nTicks > 0 ? nTicks : 0;
}

namespace {

void StripTrailing(std::string& text, char c)
{
    while (!text.empty() && text.back() == c)
        text.pop_back();
}

// Trailing zeros of the fraction, then its point; never a zero before the point.
void TrimFraction(std::string& text)
{
    // Without this test the zeros of a whole number such as 100 would be stripped.
    if (text.find('.') == std::string::npos)
        return;
    StripTrailing(text, '0');
    if (!text.empty() && text.back() == '.')
        text.pop_back();
}

std::string Text(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

SInt16 Width(const SString& text)
{
    // The text is measured at the port's current size, so the caller must set that first. The
    // length is capped because the count is 16 bits wide.
    return text.IsEmpty() ? 0 : ::TextWidth(text.Data(), 0, static_cast<SInt16>(std::min<SInt32>(text.Length(), 0x7FFF)));
}

void DrawAt(const SString& text, SInt16 h, SInt16 v, SInt16 size)
{
    sPicGraph.TextSize(size);
    sPicGraph.MoveTo(h, v);
    if (!text.IsEmpty())
        sPicGraph.DrawText(text.Data(), 0, static_cast<short>(std::min<SInt32>(text.Length(), 0x7FFF)));
}

}  // namespace

void SciNotationText(float value, bool powersOfTen, bool scientific, bool suffixes, SString& mantissa,
                     SString& exponent)
{
    // These starting values differ on purpose, so zero and negative values never pass the
    // whole-power test below.
    float L = -21.5f;
    SInt32 e = -21;
    if (value > 0) {
        L = std::log10(value);
        e = static_cast<SInt32>(std::trunc(L));
    }
    std::string m;
    std::string x;
    if (L == static_cast<float>(e) && powersOfTen) {
        x = std::to_string(e);
    } else {
        SString text;
        if (scientific) {
            Float2SciString(value, text, 3);
        } else if (suffixes) {
            char suffix = 0;
            // The largest unit is tested first, and values up to 9999 stay unscaled. Negative
            // values match none of these tests and get no suffix.
            if (value > 999999999.0f) {
                value /= 1e9f;
                suffix = 'G';
            } else if (value > 999999.0f) {
                value /= 1e6f;
                suffix = 'M';
            } else if (value > 9999.0f) {
                value /= 1000.0f;
                suffix = 'K';
            }
            Float2String(value, text, 3, 0);
            if (suffix != 0) {
                std::string t = Text(text);
                // Must come before the suffix is added, since only characters at the very end are
                // stripped.
                TrimFraction(t);
                t.push_back(suffix);
                text.Assign(t.c_str(), static_cast<SInt32>(t.size()));
            }
        } else {
            Float2NiceString(value, text, 3);
        }
        m = Text(text);
        // Splits text such as 2.50e3 into 2.5 and 3; the exponent part is kept exactly as
        // formatted.
        const size_t split = m.find('e');
        if (split != std::string::npos) {
            x = m.substr(split + 1);
            m.erase(split);
            TrimFraction(m);
        }
    }
    // A whole power has no mantissa text, so 1000 becomes "10" raised to "3", while 2.5 with
    // exponent 3 becomes "2.5x10" raised to "3".
    if (!x.empty()) {
        if (!m.empty())
            m.push_back('x');
        m.append("10");
    }
    mantissa.Assign(m.c_str(), static_cast<SInt32>(m.size()));
    exponent.Assign(x.c_str(), static_cast<SInt32>(x.size()));
}

SInt16 ExponentTextSize(SInt16 textSize)
{
    if (textSize <= 5)
        return static_cast<SInt16>(textSize - 1);
    if (textSize <= 8)
        return 6;
    if (textSize <= 10)
        return 8;
    if (textSize <= 12)
        return 10;
    if (textSize <= 14)
        return 12;
    if (textSize <= 16)
        return 14;
    if (textSize <= 20)
        return 16;
    // Four fifths, rounded down: 24 gives 19.
    return static_cast<SInt16>(4 * textSize / 5);
}

void DrawValueWithSciNotation(float value, SInt16 h, SInt16 v, EJustificationT justification, bool powersOfTen,
                              bool scientific, bool suffixes, Rect* rect, bool measureOnly)
{
    SString mantissa, exponent;
    SciNotationText(value, powersOfTen, scientific, suffixes, mantissa, exponent);
    const SInt16 T = GetPortTextSize(QyCurrentPort());
    const SInt16 S = ExponentTextSize(T);
    const bool raised = !exponent.IsEmpty();

    const SInt16 mantissaWidth = Width(mantissa);
    SInt16 exponentWidth = 0;
    if (raised) {
        ::TextSize(S);
        exponentWidth = Width(exponent);
        ::TextSize(T);
    }
    const SInt32 total = mantissaWidth + exponentWidth;
    // Kept in 32 bits while the width is subtracted, and narrowed only when used as a coordinate.
    SInt32 h0 = h;
    if (justification == kJustifyCenter)
        h0 = h - total / 2;
    else if (justification == kJustifyRight)
        h0 = h - total;

    if (!measureOnly) {
        DrawAt(mantissa, static_cast<SInt16>(h0), v, T);
        if (raised) {
            DrawAt(exponent, static_cast<SInt16>(h0 + mantissaWidth), static_cast<SInt16>(v - T / 2), S);
            sPicGraph.TextSize(T);
        }
    }
    if (rect != nullptr) {
        Rect extent;
        extent.left = static_cast<SInt16>(h0);
        extent.right = static_cast<SInt16>(h0 + total);
        extent.bottom = v;
        // A raised exponent sits half a text size above the baseline. With sizes 12 and 10 and v =
        // 100, its baseline is 94 and the top is 84; without an exponent the top is 88.
        extent.top = static_cast<SInt16>(raised ? v - T / 2 - S : v - T);
        // The caller must initialise rect, because a non-empty one is enlarged rather than
        // replaced; this lets several numbers gather one common extent.
        if (EmptyRect(rect))
            *rect = extent;
        else
            UnionRect(rect, &extent, rect);
    }
}
