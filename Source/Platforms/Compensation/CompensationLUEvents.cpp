// Many events at once, one per SIMD lane: solving through one set of LU
// factors, and the conversions of channels to scale values and back around
// it. Compiled once per instruction set; the best one the processor has is
// chosen when first called.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Source/Platforms/Compensation/CompensationLUEvents.cpp"
#include <hwy/foreach_target.h>   // re-includes this file per instruction set
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "Source/Platforms/Compensation/Compensation.h"

#include <cmath>
#include <cstring>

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
    // Vectors of events per pass, unrolled so that the sums stay in registers
    // and overlap instead of waiting on each other.
    constexpr long U = 8;
    const long N = static_cast<long>(hn::Lanes(d));
    const V zero = hn::Zero(d);
    for (long c = 0; c < width; c += U * N) {
        double* col = v + c;
        M started[U];
        #pragma GCC unroll 8
        for (long u = 0; u < U; ++u) started[u] = hn::Lt(zero, zero);
        for (long i = 0; i < n; ++i) {
            const long ip = indx[i];
            const double* row = rowsOf + i * n;
            V s[U];
            #pragma GCC unroll 8
            for (long u = 0; u < U; ++u) {
                s[u] = hn::Load(d, col + ip * width + u * N);
                hn::Store(hn::Load(d, col + i * width + u * N), d, col + ip * width + u * N);
            }
            for (long j = 0; j < i; ++j) {
                const V f = hn::Set(d, row[j]);
                const double* x = col + j * width;
                #pragma GCC unroll 8
                for (long u = 0; u < U; ++u) s[u] = hn::Sub(s[u], hn::Mul(f, hn::Load(d, x + u * N)));
            }
            #pragma GCC unroll 8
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
            #pragma GCC unroll 8
            for (long u = 0; u < U; ++u) s[u] = hn::Load(d, col + i * width + u * N);
            for (long j = i + 1; j < n; ++j) {
                const V f = hn::Set(d, row[j]);
                const double* x = col + j * width;
                #pragma GCC unroll 8
                for (long u = 0; u < U; ++u) s[u] = hn::Sub(s[u], hn::Mul(f, hn::Load(d, x + u * N)));
            }
            const V diagonal = hn::Set(d, row[i]);
            #pragma GCC unroll 8
            for (long u = 0; u < U; ++u) hn::Store(hn::Div(s[u], diagonal), d, col + i * width + u * N);
        }
    }
}

void ChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table, UInt32 shift,
                      const double* add, const double* factor, double divisor, double* out)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<int32_t, decltype(d)> di32;
    const hn::Rebind<int64_t, decltype(d)> di64;
    const hn::Rebind<uint16_t, decltype(d)> du16;
    const long N = static_cast<long>(hn::Lanes(d));
    const auto topV = hn::Set(di32, static_cast<int32_t>(top));
    const auto divisorV = hn::Set(d, divisor);
    // Callers go through many parameters' channels a block at a time: more
    // streams than the processor follows on its own.
    for (long ahead = 1024; ahead < 1024 + count; ahead += 32) hwy::Prefetch(channels + ahead);
    long b = 0;
    for (; b + N <= count; b += N) {
        const auto c = hn::Min(hn::PromoteTo(di32, hn::LoadU(du16, channels + b)), topV);
        hn::Vec<decltype(d)> y;
        if (table == nullptr) {
            y = hn::Div(hn::Add(hn::PromoteTo(d, c), hn::LoadU(d, add + b)), divisorV);
        } else {
            y = hn::GatherIndex(d, table, hn::PromoteTo(di64, hn::ShiftRightSame(c, static_cast<int>(shift))));
            if (factor != nullptr) y = hn::Mul(y, hn::LoadU(d, factor + b));
        }
        hn::StoreU(y, d, out + b);
    }
    for (; b < count; ++b) {
        const UInt32 c = channels[b] > top ? top : channels[b];
        if (table == nullptr)
            out[b] = (static_cast<double>(c) + add[b]) / divisor;
        else
            out[b] = factor != nullptr ? table[c >> shift] * factor[b] : table[c >> shift];
    }
}

// Channels of channel positions: floor(channel + 0.01) up to top, 0 for
// negative and undefined ones.
template <class D>
hn::Vec<hn::Rebind<uint16_t, D>> WholeChannels(D d, hn::Vec<D> channel, double topD)
{
    const hn::Rebind<int32_t, D> di32;
    const hn::Rebind<uint16_t, D> du16;
    // Anything from top + 1 up ends at top; clamping first keeps huge values
    // and infinities away from the rounding.
    const auto whole = hn::Min(hn::Floor(hn::Min(hn::Add(channel, hn::Set(d, 0.01)), hn::Set(d, topD + 1.0))),
                               hn::Set(d, topD));
    const auto kept = hn::IfThenElseZero(hn::Ge(channel, hn::Zero(d)), whole);
    return hn::DemoteTo(du16, hn::DemoteTo(di32, kept));
}

UInt16 WholeChannel(double channel, double topD)
{
    if (!(channel >= 0.0)) return 0;
    channel = std::floor(channel + 0.01);
    if (channel > topD) channel = topD;
    return static_cast<UInt16>(channel);
}

void LinearValuesToChannels(const double* values, long count, double gain, UInt32 top, UInt16* out)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<uint16_t, decltype(d)> du16;
    const long N = static_cast<long>(hn::Lanes(d));
    const double topD = static_cast<double>(top);
    const auto gainV = hn::Set(d, gain);
    long b = 0;
    for (; b + N <= count; b += N) hn::StoreU(WholeChannels(d, hn::Mul(hn::LoadU(d, values + b), gainV), topD), du16, out + b);
    for (; b < count; ++b) out[b] = WholeChannel(values[b] * gain, topD);
}

void TableValuesToChannels(const double* values, long count, const double* table, long last,
                           const SInt64* bucketFirst, UInt64 bucketLow, bool oneStep, SInt32 stride, UInt32 top,
                           UInt16* out)
{
    const hn::ScalableTag<double> d;
    const hn::RebindToSigned<decltype(d)> di64;
    const hn::RebindToUnsigned<decltype(d)> du64;
    const hn::Rebind<uint16_t, decltype(d)> du16;
    const long N = static_cast<long>(hn::Lanes(d));
    const double topD = static_cast<double>(top), strideD = static_cast<double>(stride);
    const double lowest = table[1], highest = table[last];
    const auto lowestV = hn::Set(d, lowest), highestV = hn::Set(d, highest), strideV = hn::Set(d, strideD);
    const auto topChannel = hn::Set(d, static_cast<double>(last) * strideD);
    const auto lowV = hn::Set(du64, bucketLow);
    const auto one = hn::Set(di64, 1);
    long b = 0;
    for (; b + N <= count; b += N) {
        const auto v = hn::LoadU(d, values + b);
        const auto inside = hn::And(hn::Ge(v, lowestV), hn::Lt(v, highestV));
        // The first channel of the value's bucket, then up while the next
        // channel's value is not above it.
        const auto bucket = hn::BitCast(di64, hn::Sub(hn::ShiftRight<44>(hn::BitCast(du64, v)), lowV));
        const auto insideI = hn::RebindMask(di64, inside);
        auto k = hn::GatherIndex(di64, bucketFirst, hn::IfThenElseZero(insideI, bucket));
        for (;;) {
            const auto up = hn::And(insideI, hn::RebindMask(di64, hn::Ge(v, hn::GatherIndex(d, table, hn::Add(k, one)))));
            if (oneStep) {
                // No test that would jump either way at random.
                k = hn::Add(k, hn::IfThenElseZero(up, one));
                break;
            }
            if (hn::AllFalse(di64, up)) break;
            k = hn::IfThenElse(up, hn::Add(k, one), k);
        }
        auto channel = hn::IfThenElse(inside, hn::Mul(hn::ConvertTo(d, k), strideV), hn::Zero(d));
        channel = hn::IfThenElse(hn::Ge(v, highestV), topChannel, channel);
        hn::StoreU(WholeChannels(d, channel, topD), du16, out + b);
    }
    for (; b < count; ++b) {
        const double v = values[b];
        double channel;
        if (!(v >= lowest)) {
            channel = 0.0;
        } else if (v >= highest) {
            channel = static_cast<double>(last) * strideD;
        } else {
            UInt64 bits;
            std::memcpy(&bits, &v, sizeof bits);
            SInt64 k = bucketFirst[(bits >> 44) - bucketLow];
            while (v >= table[k + 1]) ++k;
            channel = static_cast<double>(k) * strideD;
        }
        out[b] = WholeChannel(channel, topD);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace qy_lu_events
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qy_lu_events {
HWY_EXPORT(SolveEvents);
HWY_EXPORT(ChannelsToValues);
HWY_EXPORT(LinearValuesToChannels);
HWY_EXPORT(TableValuesToChannels);
}  // namespace qy_lu_events

void Compensation::TableValuesToChannels(const double* values, long count, const double* table, long last,
                                         const SInt64* bucketFirst, UInt64 bucketLow, bool oneStep, SInt32 stride,
                                         UInt32 top, UInt16* out)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::TableValuesToChannels)(values, count, table, last, bucketFirst, bucketLow,
                                                              oneStep, stride, top, out);
}

void Compensation::ChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table, UInt32 shift,
                                    const double* add, const double* factor, double divisor, double* out)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::ChannelsToValues)(channels, count, top, table, shift, add, factor, divisor, out);
}

void Compensation::LinearValuesToChannels(const double* values, long count, double gain, UInt32 top, UInt16* out)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::LinearValuesToChannels)(values, count, gain, top, out);
}

void Compensation::LUSolveEvents(const double* rowsOf, long n, const short* indx, double* v, long width)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::SolveEvents)(rowsOf, n, indx, v, width);
}
#endif
