// Solving many events through one set of LU factors, one event per SIMD lane.
// Compiled once per instruction set; the best one the processor has is chosen
// when first called.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Source/Platforms/Compensation/CompensationLUEvents.cpp"
#include <hwy/foreach_target.h>   // re-includes this file per instruction set
#include <hwy/highway.h>

#include "Source/Platforms/Compensation/Compensation.h"

HWY_BEFORE_NAMESPACE();
namespace qy_lu_events {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Each lane does what Compensation::LUBackSubstitute does for one event, in
// the same order and with a separate multiply and subtract (never fused), so
// the values are those of the event solved alone. The forward sums run from
// the first row, not from the event's first non-zero value: with finite
// factors that only subtracts zeros.
void SolveEvents(const double* rowsOf, long n, const short* indx, double* v, long width)
{
    const hn::ScalableTag<double> d;
    using V = hn::Vec<decltype(d)>;
    using M = hn::Mask<decltype(d)>;
    constexpr long U = 4;   // vectors of events per pass: sums overlap instead of waiting
    const long N = static_cast<long>(hn::Lanes(d));
    const V zero = hn::Zero(d);
    for (long c = 0; c < width; c += U * N) {
        double* col = v + c;
        M started[U];
        for (long u = 0; u < U; ++u) started[u] = hn::Lt(zero, zero);
        for (long i = 0; i < n; ++i) {
            const long ip = indx[i];
            const double* row = rowsOf + i * n;
            V s[U];
            for (long u = 0; u < U; ++u) {
                s[u] = hn::Load(d, col + ip * width + u * N);
                hn::Store(hn::Load(d, col + i * width + u * N), d, col + ip * width + u * N);
            }
            for (long j = 0; j < i; ++j) {
                const V f = hn::Set(d, row[j]);
                const double* x = col + j * width;
                for (long u = 0; u < U; ++u) s[u] = hn::Sub(s[u], hn::Mul(f, hn::Load(d, x + u * N)));
            }
            for (long u = 0; u < U; ++u) {
                // An event starts at its first value that is neither zero nor
                // NaN; until then its values are zero.
                started[u] = hn::Or(started[u], hn::And(hn::Ne(s[u], zero), hn::Eq(s[u], s[u])));
                hn::Store(hn::IfThenElseZero(started[u], s[u]), d, col + i * width + u * N);
            }
        }
        for (long i = n - 1; i >= 0; --i) {
            const double* row = rowsOf + i * n;
            V s[U];
            for (long u = 0; u < U; ++u) s[u] = hn::Load(d, col + i * width + u * N);
            for (long j = i + 1; j < n; ++j) {
                const V f = hn::Set(d, row[j]);
                const double* x = col + j * width;
                for (long u = 0; u < U; ++u) s[u] = hn::Sub(s[u], hn::Mul(f, hn::Load(d, x + u * N)));
            }
            const V diagonal = hn::Set(d, row[i]);
            for (long u = 0; u < U; ++u) hn::Store(hn::Div(s[u], diagonal), d, col + i * width + u * N);
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace qy_lu_events
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qy_lu_events {
HWY_EXPORT(SolveEvents);
}  // namespace qy_lu_events

void Compensation::LUSolveEvents(const double* rowsOf, long n, const short* indx, double* v, long width)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::SolveEvents)(rowsOf, n, indx, v, width);
}
#endif
