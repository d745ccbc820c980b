/*
 * Solves for a root by guarded Newton steps and fills array ranges with geometrically spaced
 * values.
 */
#include "Source/Platforms/Compensation/Compensation.h"

#include <cmath>

double Compensation::LogRoot(double a, double b)
{
    // Without b the equation is 2 ln x = 2 ln a, so x is a.
    if (b == 0)
        return a;
    const double logA = std::log(a);
    // For positive a and b, g rises from minus infinity near 0 to 2ab at a, so the bracket holds
    // exactly one root.
    auto g = [&](double x) { return 2 * std::log(x) + b * x + b * a - 2 * logA; };
    double low = 0, high = a;
    double x = a / 2;
    double step = high - low, previous = step;
    double gx = g(x), dg = 2 / x + b;
    for (SInt32 i = 0; i < 100; ++i) {
        // Bisects when a Newton step would leave the bracket or the steps shrink too slowly.
        if (((x - high) * dg - gx) * ((x - low) * dg - gx) >= 0 || std::fabs(2 * gx) > std::fabs(previous * dg)) {
            previous = step;
            step = (high - low) / 2;
            x = low + step;
            // The bracket has collapsed. (The first bisection may land on the
            // starting point a / 2 itself, which is no answer yet.)
            if (x == low)
                return x;
        } else {
            previous = step;
            step = gx / dg;
            const double last = x;
            x -= step;
            if (x == last)
                return x;
        }
        if (std::fabs(step) < 1e-12)
            return x;
        gx = g(x);
        dg = 2 / x + b;
        if (gx < 0)
            low = x;
        else
            high = x;
    }
    return x;
}

void Compensation::LogInterpolate(double* v, SInt32 first, SInt32 end, double x)
{
    const SInt32 n = end - first;
    if (n <= 0)
        return;
    // Both ends must be positive for their logarithms to be finite.
    const double l0 = std::log(v[first]);
    const double l1 = std::log(x);
    const float fraction = 1.0f / float(n);
    // From 1 towards 100 with n = 2 this gives 1 and 10; 100 itself would fall at end.
    for (SInt32 i = 0; i < n; ++i)
        v[first + i] = std::exp(l0 + i * double(fraction) * (l1 - l0));
}
