/*
 * Chooses round tick values for a linear axis and turns them into grid-line positions.
 * AxisNotation picks a power of ten from the range, then a step of 1, 2, 3 or 5 times that power,
 * then aligns and trims the ticks to the axis. LinearAxisGridValues starts from that result, drops
 * ticks near either end, thins the rest to the caller's limit and writes fractions of the span.
 */
#include "Source/GraphingAlgsAndObjs/AxisNotation.h"

#include "Source/HighLevelAppObjects/FErrMgr.h"

#include <cmath>

namespace {

double Trunc(double x) { return std::trunc(x); }

SInt32 Exponent(double x)
{
    if (x == 0) return 0;
    double l = std::log10(std::fabs(x));
    SInt32 e = static_cast<SInt32>(Trunc(l));
    // Truncation rounds towards zero, so negative logs need one less: 0.05 has log -1.3, which
    // truncates to -1 and becomes -2.
    if (l < 0) --e;
    return e;
}

// Remainder with the sign of the dividend.
SInt32 Rem(SInt64 a, SInt32 b) { return static_cast<SInt32>(a % b); }

}  // namespace

void AxisNotation(double min, double max, double& firstTick, double& majorStep, double& minorStep,
                  SInt16& nTicks, SInt16& nMinor, SInt16& decimals)
{
    const double range = max - min;
    // Written as a negation so that a NaN range also ends here, with a single tick at min.
    if (!(range > 0)) {
        nTicks = 1;
        firstTick = min;
        majorStep = 1;
        minorStep = 1;
        nMinor = 0;
        decimals = 0;
        return;
    }
    // Dividing by 3 puts range / d between about 3 and 30. For 0 to 100, L is 1.52, d is 10 and e
    // is 10, giving six ticks 20 apart.
    const double L = std::log10(range * (1.0 / 3.0));
    SInt32 p = static_cast<SInt32>(Trunc(L));
    if (L >= 0) {
        decimals = 0;
    } else {
        p = p - 1;
        decimals = static_cast<SInt16>(-p);
    }
    const double d = std::pow(10.0, p);
    const SInt32 e = static_cast<SInt32>(Trunc(range / d));
    SInt32 stepFactor;
    double minorFactor;
    // In each branch nMinor is stepFactor / minorFactor - 1, the minor ticks between two major
    // ones; keep the three values in step.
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
    const SInt64 o = static_cast<SInt64>(Trunc(min / d));
    const SInt32 hb = Exponent(max);
    const SInt32 la = Exponent(min);
    SInt64 t;
    if (min == 0) {
        t = o;
    } else if (max == 0 || (min < 0 && max > 0)) {
        // Moves t up to a multiple of the step so that zero falls on a tick: for -50 to 50, o is
        // -5 and t becomes -4, a first tick of -40.
        t = o + Rem(-o, stepFactor);
    } else if (min > 0 && hb > la) {
        // Aligns the ticks with the power of ten inside the range: for 50 to 150, a is 10 and t is
        // 6, so the ticks run 60, 80, 100, 120, 140.
        SInt64 a = static_cast<SInt64>(Trunc(std::pow(10.0, (hb - la) + Trunc(std::log10(min * 0.99 / d)))));
        t = o + Rem(a - o, stepFactor);
    } else if (max < 0 && hb < la) {
        SInt64 a = static_cast<SInt64>(
            Trunc(-(std::pow(10.0, (la - hb) + Trunc(std::log10(min * -0.99 / d))) + static_cast<double>(o))));
        t = o + Rem(a, stepFactor);
    } else {
        t = o;
    }
    firstTick = static_cast<double>(t) * d;
    majorStep = stepFactor * d;
    minorStep = minorFactor * d;
    // Truncating min / d can leave the first tick below min; for 25 to 95 it starts at 20 and
    // moves to 40.
    if (min > firstTick) {
        --nTicks;
        firstTick += majorStep;
    }
    const double last = (nTicks - 1) * majorStep + firstTick;
    if (max < last)
        --nTicks;
    else if (max >= last + majorStep)
        ++nTicks;
}

void LinearAxisGridValues(double min, double max, float* values, SInt32 maxSize, SInt32& count)
{
    double firstTick, majorStep, minorStep;
    SInt16 nTicks, nMinor, decimals;
    AxisNotation(min, max, firstTick, majorStep, minorStep, nTicks, nMinor, decimals);
    const double span = max - min;
    // The limit must be positive, since halving nTicks below could not get under a negative one.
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
    // Halving the count and doubling the step keeps the spacing even: 0.2, 0.4, 0.6, 0.8 with a
    // limit of 3 becomes 0.2, 0.6.
    while (nTicks > maxSize) {
        nTicks = static_cast<SInt16>(nTicks / 2);
        majorStep *= 2;
    }
    for (SInt32 i = 0; i < nTicks; ++i)
        values[i] = static_cast<float>((i * majorStep + firstTick - min) / span);
    count = nTicks > 0 ? nTicks : 0;
}
