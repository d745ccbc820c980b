// Many events at once, one per SIMD lane: solving through one set of LU
// factors, and the conversions of channels to scale values and back around
// it. Compiled once per instruction set; the best one the processor has is
// chosen when first called.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Source/Data/Platforms/Compensation/CompensationLUEvents.cpp"
#include <hwy/foreach_target.h>   // re-includes this file per instruction set
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "Source/Data/Platforms/Compensation/Compensation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#ifndef QY_LU_EVENTS_LOG2
#define QY_LU_EVENTS_LOG2
namespace qy_lu_events {
// log2(1 + u) / u on [sqrt(1/2) - 1, sqrt(2) - 1] by powers of u, highest
// first: u q(u) is within Compensation::kLogFitLog2Error of log2(1 + u).
constexpr double kLog2Poly[] = {0.16818659110579423, -0.26796387051465587, 0.29611955722204836,
                                -0.35952445546337675, 0.48061312547290963, -0.7213601785760267,
                                1.442696523046545};
// Added to a positive value's bits, this carries into the exponent from
// sqrt(1/2) on: the exponent e and the x in [sqrt(1/2), sqrt(2)) of v = x 2^e.
constexpr UInt64 kFoldBits = 0x3FF0000000000000ull - 0x3FE6A09E667F3BCDull;
constexpr UInt64 kExponentBits = 0xFFF0000000000000ull, kOneBits = 0x3FF0000000000000ull;
// The same for floats.
constexpr UInt32 kFoldBitsSingle = 0x3F800000u - 0x3F3504F3u;
constexpr UInt32 kExponentBitsSingle = 0xFF800000u, kOneBitsSingle = 0x3F800000u;
// 2^52 + i has the bits of 2^52 with i added: integers to doubles and back
// without conversions some instruction sets lack.
constexpr UInt64 kTwo52Bits = 0x4330000000000000ull;
constexpr double kTwo52 = 4503599627370496.0;
// The fit's index of v in single precision, perOctave and at rounded: the
// lanes of LogFitIndicesSingle.
inline float LogFitIndexSingle(const Compensation::LogFit& fit, double value)
{
    const float v = static_cast<float>(value);
    const UInt32 bits = std::bit_cast<UInt32>(v);
    const UInt32 folded = bits + kFoldBitsSingle;
    const float e = static_cast<float>(static_cast<SInt32>(folded >> 23)) - 127.0f;
    const float x = std::bit_cast<float>(bits - (folded & kExponentBitsSingle) + kOneBitsSingle);
    const float u = x - 1.0f;
    const auto c = [](int i) { return static_cast<float>(kLog2Poly[i]); };
    const float u2 = u * u, u4 = u2 * u2;
    const float q = ((c(5) * u + c(6)) + u2 * (c(3) * u + c(4))) + u4 * ((c(1) * u + c(2)) + u2 * c(0));
    return (e + u * q) * static_cast<float>(fit.perOctave) + static_cast<float>(fit.at);
}
}  // namespace qy_lu_events
#endif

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
        bool allStarted = false;
        for (long i = 0; i < n; ++i) {
            const long ip = indx[i];
            const double* row = rowsOf + i * n;
            V s[U];
            #pragma GCC unroll 8
            for (long u = 0; u < U; ++u) s[u] = hn::Load(d, col + ip * width + u * N);
            if (ip != i) {
                #pragma GCC unroll 8
                for (long u = 0; u < U; ++u) hn::Store(hn::Load(d, col + i * width + u * N), d, col + ip * width + u * N);
            }
            for (long j = 0; j < i; ++j) {
                const V f = hn::Set(d, row[j]);
                const double* x = col + j * width;
                #pragma GCC unroll 8
                for (long u = 0; u < U; ++u) s[u] = hn::Sub(s[u], hn::Mul(f, hn::Load(d, x + u * N)));
            }
            if (allStarted) {
                #pragma GCC unroll 8
                for (long u = 0; u < U; ++u) hn::Store(s[u], d, col + i * width + u * N);
                continue;
            }
            auto all = hn::Eq(zero, zero);
            #pragma GCC unroll 8
            for (long u = 0; u < U; ++u) {
                // An event starts at its first value that is neither zero nor
                // NaN; until then its values are zero. Once every event has
                // started, that is nothing to test.
                started[u] = hn::Or(started[u], hn::And(hn::Ne(s[u], zero), hn::Eq(s[u], s[u])));
                hn::Store(hn::IfThenElseZero(started[u], s[u]), d, col + i * width + u * N);
                all = hn::And(all, started[u]);
            }
            allStarted = hn::AllTrue(d, all);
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

// table[min(c, top) >> shift] for the lanes' channels c (clamped: some c
// may be above top). Where gathers are slow next to single loads (on the
// x86 targets), each index is made and its value loaded one by one, and the
// values put together.
template <bool clamped, class D>
HWY_INLINE hn::Vec<D> TableValues(D d, const double* table, const UInt16* channels, UInt32 top, UInt32 shift)
{
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    (void)d;
    const auto at = [&](int k) {
        return table + ((clamped ? std::min<UInt32>(channels[k], top) : UInt32{channels[k]}) >> shift);
    };
    const auto pair = [&](int k) { return _mm_loadh_pd(_mm_load_sd(at(k)), at(k + 1)); };
    const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(0)), pair(2), 1);
#if HWY_TARGET == HWY_AVX2
    return hn::Vec<D>{low};
#else
    const __m256d high = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(4)), pair(6), 1);
    return hn::Vec<D>{_mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1)};
#endif
#else
    const hn::Rebind<int32_t, D> di32;
    const auto c = hn::Min(hn::PromoteTo(di32, hn::LoadU(hn::Rebind<uint16_t, D>(), channels)),
                           hn::Set(di32, static_cast<int32_t>(top)));
    return hn::GatherIndex(d, table, hn::PromoteTo(hn::Rebind<int64_t, D>(), hn::ShiftRightSame(c, static_cast<int>(shift))));
#endif
}

// Whether any of count channels is above top.
bool ChannelsAbove(const UInt16* channels, long count, UInt32 top)
{
    if (top >= 65535) return false;
    const hn::ScalableTag<uint16_t> d16;
    const long L = static_cast<long>(hn::Lanes(d16));
    auto highest = hn::Zero(d16);
    long k = 0;
    for (; k + L <= count; k += L) highest = hn::Max(highest, hn::LoadU(d16, channels + k));
    bool above = !hn::AllFalse(d16, hn::Gt(highest, hn::Set(d16, static_cast<uint16_t>(top))));
    for (; k < count; ++k) above = above || channels[k] > top;
    return above;
}

void ChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table, UInt32 shift,
                      const double* add, const double* factor, double divisor, double* out)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<int32_t, decltype(d)> di32;
    const hn::Rebind<uint16_t, decltype(d)> du16;
    const long N = static_cast<long>(hn::Lanes(d));
    const auto topV = hn::Set(di32, static_cast<int32_t>(top));
    const auto divisorV = hn::Set(d, divisor);
    // Callers go through many parameters' channels a block at a time: more
    // streams than the processor follows on its own.
    for (long ahead = 1024; ahead < 1024 + count; ahead += 32) hwy::Prefetch(channels + ahead);
    long b = 0;
    // One loop for each kind: the common table of one value per channel
    // needs no shift, and blocks without a channel above top no clamping.
    const auto tableLoop = [&](auto shifted, auto clamped) {
        for (; b + N <= count; b += N) {
            auto y = TableValues<clamped()>(d, table, channels + b, top, shifted ? shift : 0u);
            if (factor != nullptr) y = hn::Mul(y, hn::LoadU(d, factor + b));
            hn::StoreU(y, d, out + b);
        }
    };
    if (table == nullptr) {
        for (; b + N <= count; b += N) {
            const auto c = hn::Min(hn::PromoteTo(di32, hn::LoadU(du16, channels + b)), topV);
            hn::StoreU(hn::Div(hn::Add(hn::PromoteTo(d, c), hn::LoadU(d, add + b)), divisorV), d, out + b);
        }
    } else if (ChannelsAbove(channels, count, top)) {
        if (shift == 0)
            tableLoop(std::false_type(), std::true_type());
        else
            tableLoop(std::true_type(), std::true_type());
    } else if (shift == 0) {
        tableLoop(std::false_type(), std::false_type());
    } else {
        tableLoop(std::true_type(), std::false_type());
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

void CustomChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table, UInt32 shift,
                            const float* add, double* out)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype(d)> df;
    const hn::Rebind<int32_t, decltype(d)> di32;
    const hn::Rebind<uint16_t, decltype(d)> du16;
    const hn::RebindToSigned<decltype(d)> di64;
    const long N = static_cast<long>(hn::Lanes(d));
    const auto topV = hn::Set(di32, static_cast<int32_t>(top));
    const auto one = hn::Set(di64, 1);
    const int shiftBits = static_cast<int>(shift);
    long b = 0;
    for (; b + N <= count; b += N) {
        auto x = hn::ConvertTo(df, hn::Min(hn::PromoteTo(di32, hn::LoadU(du16, channels + b)), topV));
        if (add != nullptr) x = hn::Add(x, hn::LoadU(df, add + b));
        const auto xd = hn::PromoteTo(d, x);
        const auto whole = hn::Floor(xd);
        const auto q = hn::PromoteTo(di64, hn::ShiftRightSame(hn::DemoteTo(di32, whole), shiftBits));
        const auto low = hn::GatherIndex(d, table, q);
        const auto high = hn::GatherIndex(d, table, hn::Add(q, one));
        hn::StoreU(hn::Add(low, hn::Mul(hn::Sub(xd, whole), hn::Sub(high, low))), d, out + b);
    }
    for (; b < count; ++b) {
        const UInt32 c = channels[b] > top ? top : channels[b];
        const float x = add != nullptr ? static_cast<float>(c) + add[b] : static_cast<float>(c);
        const double whole = std::floor(static_cast<double>(x));
        const UInt32 q = static_cast<UInt32>(whole) >> shift;
        out[b] = table[q] + (static_cast<double>(x) - whole) * (table[q + 1] - table[q]);
    }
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

// A log fit's constants in vectors, made once per call: the stores of
// channels could alias anything read through a pointer.
template <class D>
struct FitVectors {
    FitVectors(D d, const Compensation::LogFit& fit, long last)
        : perOctave(hn::Set(d, fit.perOctave)), at(hn::Set(d, fit.at)), low(hn::Set(d, fit.margin)),
          high(hn::Set(d, 1.0 - fit.margin)), lastBelow(hn::Set(d, static_cast<double>(last - 1)))
    {
    }
    hn::Vec<D> perOctave, at, low, high, lastBelow;
};

// The fit's table index of values that are positive and normal: the same
// operations, unfused, as Compensation::LogFitIndex.
template <class D>
hn::Vec<D> LogFitIndices(D d, hn::Vec<D> v, const FitVectors<D>& fit)
{
    const hn::RebindToUnsigned<D> du64;
    const auto bits = hn::BitCast(du64, v);
    const auto folded = hn::Add(bits, hn::Set(du64, kFoldBits));
    const auto e = hn::Sub(hn::BitCast(d, hn::Or(hn::ShiftRight<52>(folded), hn::Set(du64, kTwo52Bits))),
                           hn::Set(d, kTwo52 + 1023.0));
    const auto x = hn::BitCast(d, hn::Add(hn::Sub(bits, hn::And(folded, hn::Set(du64, kExponentBits))),
                                          hn::Set(du64, kOneBits)));
    const auto u = hn::Sub(x, hn::Set(d, 1.0));
    // In pairs, so that the products wait on fewer others.
    const auto c = [&](int i) { return hn::Set(d, kLog2Poly[i]); };
    const auto u2 = hn::Mul(u, u), u4 = hn::Mul(u2, u2);
    const auto low = hn::Add(hn::Add(hn::Mul(c(5), u), c(6)), hn::Mul(u2, hn::Add(hn::Mul(c(3), u), c(4))));
    const auto high = hn::Add(hn::Add(hn::Mul(c(1), u), c(2)), hn::Mul(u2, c(0)));
    const auto q = hn::Add(low, hn::Mul(u4, high));
    return hn::Add(hn::Mul(hn::Add(e, hn::Mul(u, q)), fit.perOctave), fit.at);
}

// LogFitIndices in single precision, perOctave and at rounded: the same
// operations as qy_lu_events::LogFitIndexSingle.
template <class DF>
hn::Vec<DF> LogFitIndicesSingle(DF df, hn::Vec<DF> v, hn::Vec<DF> perOctave, hn::Vec<DF> at)
{
    const hn::RebindToUnsigned<DF> du32;
    const hn::RebindToSigned<DF> di32;
    const auto bits = hn::BitCast(du32, v);
    const auto folded = hn::Add(bits, hn::Set(du32, kFoldBitsSingle));
    const auto e = hn::Sub(hn::ConvertTo(df, hn::BitCast(di32, hn::ShiftRight<23>(folded))), hn::Set(df, 127.0f));
    const auto x = hn::BitCast(df, hn::Add(hn::Sub(bits, hn::And(folded, hn::Set(du32, kExponentBitsSingle))),
                                           hn::Set(du32, kOneBitsSingle)));
    const auto u = hn::Sub(x, hn::Set(df, 1.0f));
    const auto c = [&](int i) { return hn::Set(df, static_cast<float>(kLog2Poly[i])); };
    const auto u2 = hn::Mul(u, u), u4 = hn::Mul(u2, u2);
    const auto low = hn::Add(hn::Add(hn::Mul(c(5), u), c(6)), hn::Mul(u2, hn::Add(hn::Mul(c(3), u), c(4))));
    const auto high = hn::Add(hn::Add(hn::Mul(c(1), u), c(2)), hn::Mul(u2, c(0)));
    const auto q = hn::Add(low, hn::Mul(u4, high));
    return hn::Add(hn::Mul(hn::Add(e, hn::Mul(u, q)), perOctave), at);
}

// The index k of TableValuesToChannels through a log fit, where the fit a
// is not clear of a step by the margin: the step below a less a half, or
// the one above where the value reaches it.
template <class D>
hn::Vec<D> FixFittedIndices(D d, hn::Vec<D> v, hn::Vec<D> a, hn::Vec<D> whole, hn::Mask<D> clear,
                            hn::Mask<D> inside, const double* table, const FitVectors<D>& fit)
{
    const hn::RebindToSigned<D> di64;
    // The fit of a value outside the table means nothing: index 1 reads
    // the table in bounds.
    a = hn::IfThenElse(inside, a, hn::Set(d, 1.5));
    const auto below = hn::Min(hn::Max(hn::Floor(hn::Sub(a, hn::Set(d, 0.5))), hn::Zero(d)), fit.lastBelow);
    const auto next = hn::Add(below, hn::Set(d, 1.0));
    const auto index = hn::Sub(hn::BitCast(di64, hn::Add(next, hn::Set(d, kTwo52))),
                               hn::Set(di64, static_cast<int64_t>(kTwo52Bits)));
    const auto reached = hn::Ge(v, hn::GatherIndex(d, table, index));
    return hn::IfThenElse(clear, whole, hn::IfThenElse(reached, next, below));
}

// Channels of the values from b up to end (whole vectors) through the log
// fit, several vectors at once: the fit is a long chain of dependent steps,
// and the rare look-up is decided for all of them together. Returns where
// it stopped.
long FittedChannels(const double* values, long b, long end, const double* table, long last, SInt32 stride,
                    UInt32 top, const Compensation::LogFit& fit, UInt16* out)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const hn::Rebind<int32_t, D> di32;
    const hn::Rebind<uint16_t, D> du16;
    const long N = static_cast<long>(hn::Lanes(d));
    const double strideD = static_cast<double>(stride);
    const auto lowestV = hn::Set(d, table[1]), highestV = hn::Set(d, table[last]), strideV = hn::Set(d, strideD);
    const auto topChannel = hn::Set(d, static_cast<double>(last) * strideD);
    const auto topV = hn::Set(d, static_cast<double>(top));
    const FitVectors<D> fitV(d, fit, last);
    constexpr long U = 4;
    while (b + N <= end) {
        hn::Vec<D> v[U], a[U], whole[U];
        hn::Mask<D> inside[U], clear[U];
        const long vectors = N >= 4 ? std::min(U, (end - b) / N) : 1;
        #pragma GCC unroll 4
        for (long u = 0; u < vectors; ++u) {
            v[u] = hn::LoadU(d, values + b + u * N);
            inside[u] = hn::And(hn::Ge(v[u], lowestV), hn::Lt(v[u], highestV));
            // Lanes outside the table are clear: whatever their fit, their
            // channel is decided below.
            a[u] = LogFitIndices(d, v[u], fitV);
            whole[u] = hn::Floor(a[u]);
            const auto part = hn::Sub(a[u], whole[u]);
            clear[u] = hn::Or(hn::And(hn::Ge(part, fitV.low), hn::Le(part, fitV.high)), hn::Not(inside[u]));
        }
        auto all = clear[0];
        for (long u = 1; u < vectors; ++u) all = hn::And(all, clear[u]);
        if (!hn::AllTrue(d, all)) {
            for (long u = 0; u < vectors; ++u)
                whole[u] = FixFittedIndices(d, v[u], a[u], whole[u], clear[u], inside[u], table, fitV);
        }
        // Whole channels from 0 up: what WholeChannels would make of
        // them is their value up to top.
        #pragma GCC unroll 4
        for (long u = 0; u < vectors; ++u) {
            auto channel = hn::IfThenElseZero(inside[u], hn::Mul(whole[u], strideV));
            channel = hn::IfThenElse(hn::Ge(v[u], highestV), topChannel, channel);
            hn::StoreU(hn::DemoteTo(du16, hn::DemoteTo(di32, hn::Min(channel, topV))), du16, out + b + u * N);
        }
        b += vectors * N;
    }
    return b;
}

#if HWY_TARGET != HWY_SCALAR
// FittedChannels through the fit in single precision, twice the lanes.
// Values are taken up to the fit's below and down to its above, which land
// mid-step on channels 0 and last: beyond them the channel stays the same,
// and the fit of a value between them is clear of a step only where it
// gives the value's channel. An undefined value is either not clear or
// taken as below. Vectors where a value is not clear of a step go through
// FittedChannels.
long FittedChannelsSingle(const double* values, long b, long end, const double* table, long last, SInt32 stride,
                          UInt32 top, const Compensation::LogFit& fit, UInt16* out)
{
    const hn::ScalableTag<double> d;
    const hn::ScalableTag<float> df;
    const hn::Rebind<float, decltype(d)> dh;
    const hn::RebindToSigned<decltype(df)> di32;
    const hn::Rebind<uint16_t, decltype(df)> du16;
    const long N = static_cast<long>(hn::Lanes(d)), NF = static_cast<long>(hn::Lanes(df));
    const auto belowF = hn::Set(df, static_cast<float>(fit.below)), aboveF = hn::Set(df, static_cast<float>(fit.above));
    const auto perOctave = hn::Set(df, static_cast<float>(fit.perOctave)), at = hn::Set(df, static_cast<float>(fit.at));
    const auto low = hn::Set(df, fit.lowSingle), high = hn::Set(df, fit.highSingle);
    const auto strideF = hn::Set(df, static_cast<float>(stride)), topF = hn::Set(df, static_cast<float>(top));
    constexpr long U = 2;
    while (b + U * NF <= end) {
        hn::Vec<decltype(df)> whole[U];
        hn::Mask<decltype(df)> clear[U];
        #pragma GCC unroll 2
        for (long u = 0; u < U; ++u) {
            const auto half = [&](long from) { return hn::DemoteTo(dh, hn::LoadU(d, values + b + u * NF + from)); };
            const auto v = hn::Min(hn::Max(hn::Combine(df, half(N), half(0)), belowF), aboveF);
            const auto a = LogFitIndicesSingle(df, v, perOctave, at);
            whole[u] = hn::Floor(a);
            const auto part = hn::Sub(a, whole[u]);
            clear[u] = hn::And(hn::Ge(part, low), hn::Le(part, high));
        }
        #pragma GCC unroll 2
        for (long u = 0; u < U; ++u) {
            if (!hn::AllTrue(df, clear[u])) {
                FittedChannels(values, b + u * NF, b + (u + 1) * NF, table, last, stride, top, fit, out);
                continue;
            }
            const auto channel = hn::ConvertTo(di32, hn::Min(hn::Mul(whole[u], strideF), topF));
            hn::StoreU(hn::DemoteTo(du16, channel), du16, out + b + u * NF);
        }
        b += U * NF;
    }
    return b;
}
#endif

void TableValuesToChannels(const double* values, long count, const double* table, long last,
                           const SInt64* bucketFirst, SInt64 bucketLow, UInt64 bucketFold, SInt32 steps, SInt32 stride,
                           UInt32 top, const Compensation::LogFit* fit, UInt16* out)
{
    const hn::ScalableTag<double> d;
    const long N = static_cast<long>(hn::Lanes(d));
    const double topD = static_cast<double>(top), strideD = static_cast<double>(stride);
    long b = 0;
    if (fit != nullptr) {
#if HWY_TARGET != HWY_SCALAR
        // Channels up to 2^24 are whole in single precision.
        if (fit->single && static_cast<double>(last) * strideD <= 16777216.0)
            b = FittedChannelsSingle(values, b, count, table, last, stride, top, *fit, out);
#endif
        if (b + N <= count) b = FittedChannels(values, b, count, table, last, stride, top, *fit, out);
    }
    // Made after the calls above: kept across them, they would go to the stack.
    const hn::RebindToSigned<decltype(d)> di64;
    const hn::RebindToUnsigned<decltype(d)> du64;
    const hn::Rebind<uint16_t, decltype(d)> du16;
    const double lowest = table[1], highest = table[last];
    const auto lowestV = hn::Set(d, lowest), highestV = hn::Set(d, highest), strideV = hn::Set(d, strideD);
    const auto topChannel = hn::Set(d, static_cast<double>(last) * strideD);
    const auto lowV = hn::Set(di64, bucketLow);
    const auto foldV = hn::Set(du64, bucketFold);
    const auto magnitudeBits = hn::Set(du64, 0x7FFFFFFFFFFFFFFFull);
    const auto one = hn::Set(di64, 1);
    for (; b + N <= count; b += N) {
        const auto v = hn::LoadU(d, values + b);
        const auto inside = hn::And(hn::Ge(v, lowestV), hn::Lt(v, highestV));
        // The first channel of the value's bucket, then up while the next
        // channel's value is not above it.
        // As Compensation::OutputBucket.
        const auto bits = hn::BitCast(du64, v);
        const auto above =
            hn::BitCast(di64, hn::ShiftRight<44>(hn::Sub(hn::Max(hn::And(bits, magnitudeBits), foldV), foldV)));
        const auto negative = hn::Lt(hn::BitCast(di64, bits), hn::Zero(di64));
        const auto bucket = hn::Sub(hn::IfThenElse(negative, hn::Sub(hn::Set(di64, -1), above), above), lowV);
        const auto insideI = hn::RebindMask(di64, inside);
        auto k = hn::GatherIndex(di64, bucketFirst, hn::IfThenElseZero(insideI, bucket));
        for (;;) {
            const auto up = hn::And(insideI, hn::RebindMask(di64, hn::Ge(v, hn::GatherIndex(d, table, hn::Add(k, one)))));
            if (steps == 1) {
                // No test that would jump either way at random.
                k = hn::Add(k, hn::IfThenElseZero(up, one));
                break;
            }
            if (steps == 2) {
                // The second step looked up beside the first, not after it
                // (the last channel in place of one past it).
                const auto second = hn::Min(hn::Add(k, hn::Set(di64, 2)), hn::Set(di64, static_cast<int64_t>(last)));
                const auto upAgain =
                    hn::And(insideI, hn::RebindMask(di64, hn::Ge(v, hn::GatherIndex(d, table, second))));
                k = hn::Add(hn::Add(k, hn::IfThenElseZero(up, one)), hn::IfThenElseZero(upAgain, one));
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
            SInt64 k = bucketFirst[Compensation::OutputBucket(v, bucketFold) - bucketLow];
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
HWY_EXPORT(CustomChannelsToValues);
HWY_EXPORT(LinearValuesToChannels);
HWY_EXPORT(TableValuesToChannels);

// The single-precision part of fit f of table, given the worst distance
// of its single-precision index from the table's indices at their values.
void SetSingleFit(const double* table, long last, double worst, Compensation::LogFit& f)
{
    f.single = false;
    // Values go to floats, which must stay normal. The fit strays further
    // by the rounding of floats: of the value (8.6e-8 in log2), of the
    // coefficients and the sums of the polynomial (below 6e-7, times u),
    // and 2^-24 of each of the last three results, bounded from the
    // largest exponent and index.
    constexpr double kFloatMin = 1.1754943508222875e-38, kFloatMax = 3.4028234663852886e38, kRound = 0x1p-24;
    if (!(table[1] >= 2.0 * kFloatMin && table[last] <= kFloatMax / 4.0)) return;
    const double octaves = std::max(std::fabs(std::log2(table[1])), std::fabs(std::log2(table[last]))) + 2.0;
    const double straying = f.perOctave * (Compensation::kLogFitLog2Error + 1.5e-6 + kRound * octaves) +
                            kRound * (f.perOctave * octaves + std::fabs(f.at) + static_cast<double>(last) + 2.0);
    const double margin = worst + 2.0 * straying + 1e-6;
    if (!(margin < 0.25)) return;
    float low = static_cast<float>(margin), high = static_cast<float>(1.0 - margin);
    if (double(low) < margin) low = std::nextafter(low, 1.0f);
    if (double(high) > 1.0 - margin) high = std::nextafter(high, 0.0f);
    // Stand-ins mid-step on channels 0 and last, which the fit must place
    // there, clear of the steps.
    const auto mid = [&](double index) { return std::exp2((index - f.at) / f.perOctave); };
    const double below = mid(0.5), above = mid(static_cast<double>(last) + 0.5);
    const auto lands = [&](double v, float whole) {
        if (!(v >= 2.0 * kFloatMin && v <= kFloatMax / 4.0)) return false;
        const float a = qy_lu_events::LogFitIndexSingle(f, v), part = a - std::floor(a);
        return std::floor(a) == whole && part >= low && part <= high;
    };
    if (!lands(below, 0.0f) || !lands(above, static_cast<float>(last))) return;
    f.single = true;
    f.lowSingle = low;
    f.highSingle = high;
    f.below = below;
    f.above = above;
}

}  // namespace qy_lu_events

void Compensation::TableValuesToChannels(const double* values, long count, const double* table, long last,
                                         const SInt64* bucketFirst, SInt64 bucketLow, UInt64 bucketFold,
                                         SInt32 steps, SInt32 stride, UInt32 top, const LogFit* fit, UInt16* out)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::TableValuesToChannels)(values, count, table, last, bucketFirst, bucketLow,
                                                              bucketFold, steps, stride, top, fit, out);
}

namespace {

constexpr UInt64 kMaxOutputBuckets = 1u << 16;
constexpr UInt64 kMagnitudeBits = 0x7FFFFFFFFFFFFFFFull;
constexpr UInt64 kOctaveBits = 1ull << 52;

// The least value of bucket b (Compensation::OutputBucket with fold): +0
// for bucket 0, the largest magnitude of a negative bucket.
double BucketLeast(SInt64 b, UInt64 fold)
{
    const UInt64 bits = b >= 0 ? (b == 0 ? 0 : fold + (static_cast<UInt64>(b) << 44))
                               : (fold + (static_cast<UInt64>(-b) << 44) - 1) | ~kMagnitudeBits;
    return std::bit_cast<double>(bits);
}

}  // namespace

bool Compensation::MakeOutputBuckets(const double* table, UInt32 n, OutputBuckets& out)
{
    if (table == nullptr || n < 4 || n > 65536 || (n & (n - 1)) != 0) return false;
    const double* T = table;
    if (!std::isfinite(T[1]) || !std::isfinite(T[n - 1])) return false;
    for (UInt32 k = 2; k < n; ++k)
        if (!(T[k] >= T[k - 1])) return false;
    UInt64 fold = 0;
    if (!(T[1] > 0.0)) {
        fold = kMagnitudeBits;
        for (UInt32 k = 1; k < n; ++k)
            if (T[k] != 0.0) fold = std::min(fold, std::bit_cast<UInt64>(T[k]) & kMagnitudeBits);
        if (fold == kMagnitudeBits) return false;   // every value zero
    }
    // A positive table too wide for the buckets keeps the search; a fold
    // goes an octave higher at a time until the buckets are few enough (at
    // the larger of the two ends' magnitudes there are two).
    SInt64 low = 0, high = 0;
    for (;;) {
        low = OutputBucket(T[1], fold);
        high = OutputBucket(T[n - 1], fold);
        if (static_cast<UInt64>(high - low) + 1 <= kMaxOutputBuckets) break;
        if (fold == 0) return false;
        fold += kOctaveBits;
    }
    out.first.resize(static_cast<size_t>(high - low + 1));
    UInt32 k = 1;
    for (SInt64 b = low; b <= high; ++b) {
        const double v = BucketLeast(b, fold);
        while (k + 1 < n && v >= T[k + 1]) ++k;
        out.first[static_cast<size_t>(b - low)] = static_cast<UInt16>(k);
    }
    out.low = low;
    out.fold = fold;
    return true;
}

double Compensation::LogFitIndex(const LogFit& fit, double v)
{
    using namespace qy_lu_events;
    const UInt64 bits = std::bit_cast<UInt64>(v);
    const UInt64 folded = bits + kFoldBits;
    const double e = std::bit_cast<double>((folded >> 52) | kTwo52Bits) - (kTwo52 + 1023.0);
    const double x = std::bit_cast<double>(bits - (folded & kExponentBits) + kOneBits);
    const double u = x - 1.0;
    const double* c = kLog2Poly;
    const double u2 = u * u, u4 = u2 * u2;
    const double q = ((c[5] * u + c[6]) + u2 * (c[3] * u + c[4])) + u4 * ((c[1] * u + c[2]) + u2 * c[0]);
    return (e + u * q) * fit.perOctave + fit.at;
}

bool Compensation::FitLogTable(const double* table, long last, LogFit& fit)
{
    // Normal values only: the fit reads their exponent from their bits.
    if (table == nullptr || last < 2 || !(table[1] >= 2.2250738585072014e-308) || !std::isfinite(table[last]))
        return false;
    const LogFit unit{1.0, 0.0, 0.0};
    const double low = LogFitIndex(unit, table[1]), high = LogFitIndex(unit, table[last]);
    LogFit f;
    f.perOctave = static_cast<double>(last - 1) / (high - low);
    f.at = 1.0 - f.perOctave * low;
    // Indices far from 0 would lose the fraction the test below needs.
    if (!(f.perOctave > 0.0 && f.perOctave < 1e5 && std::fabs(f.at) < 1e8)) return false;
    double worst = 0.0, worstSingle = 0.0;
    for (long k = 1; k <= last; ++k) {
        if (!(table[k] > table[k - 1] || k == 1)) return false;
        worst = std::max(worst, std::fabs(LogFitIndex(f, table[k]) - static_cast<double>(k)));
        worstSingle = std::max(worstSingle, std::fabs(double(qy_lu_events::LogFitIndexSingle(f, table[k])) - double(k)));
    }
    // Between table values the fit strays from the log by its own error at
    // most, both ways; 1e-6 covers the rounding of the sums.
    f.margin = worst + 2.0 * f.perOctave * kLogFitLog2Error + 1e-6;
    if (!(f.margin < 0.25)) return false;
    qy_lu_events::SetSingleFit(table, last, worstSingle, f);
    fit = f;
    return true;
}

void Compensation::ChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table, UInt32 shift,
                                    const double* add, const double* factor, double divisor, double* out)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::ChannelsToValues)(channels, count, top, table, shift, add, factor, divisor, out);
}

void Compensation::CustomChannelsToValues(const UInt16* channels, long count, UInt32 top, const double* table,
                                          UInt32 shift, const float* add, double* out)
{
    HWY_DYNAMIC_DISPATCH(qy_lu_events::CustomChannelsToValues)(channels, count, top, table, shift, add, out);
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
