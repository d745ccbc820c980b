// FCSFloatChannels, FCSFloatTruncChannels, FCSWordColumn and the other scans of
// words and channels on the widest vector instructions the processor has,
// chosen at run time. This file includes itself once per instruction set.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Source/Data/FCSAndRelated/FCSDataDecoderChannels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace qy_fcs_channels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_AVX2
// Sixteen 32-bit lanes of 0 .. 65535 stored as 16-bit values in order.
HWY_INLINE void StorePacked16(__m256i a, __m256i b, UInt16* HWY_RESTRICT out)
{
    // The narrowing works within 128-bit halves: a0 b0 a1 b1, put in order.
    const __m256i packed = _mm256_packus_epi32(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(packed, 0xD8));
}
#endif

bool FloatChannels(const FCSFloatBuckets& p, const float* HWY_RESTRICT x, SInt32 n, UInt16* HWY_RESTRICT out)
{
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const hn::RebindToFloat<decltype(di)> df;
    const hn::Rebind<uint16_t, decltype(di)> d16;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));

    const auto foldLow = hn::Set(di, p.foldLow), foldHigh = hn::Set(di, p.foldHigh);
    const auto foldNegative = hn::Set(di, p.foldNegative), foldPositive = hn::Set(di, p.foldPositive);
    const auto foldDown = hn::Set(di, p.foldDown);
    const auto base = hn::Set(di, p.base);
    const auto last = hn::Set(du, p.last);
    const auto many = hn::Set(di, FCSFloatBuckets::kManyStarts);
    const auto noStart = hn::Set(di, FCSFloatBuckets::kNoStart);
    const auto low16 = hn::Set(di, 0xFFFF);
    const auto zero = hn::Zero(di);
    // Held here: the stores through out would otherwise have them read
    // again for every vector.
    const SInt32* HWY_RESTRICT starts = p.starts;
    const SInt32* HWY_RESTRICT channels = p.channels;
    const int shift = static_cast<int>(p.shift);
    // The least start met: kManyStarts, the least of all numbers, when any was.
    auto leastStart = noStart;
    // The channels of the vector at x + i, each in its 32-bit lane.
    auto channelsAt = [&](SInt32 i) {
        const auto f = hn::LoadU(df, x + i);
        const auto u = hn::BitCast(di, hn::Add(f, hn::Zero(df)));
        // The magnitude's bits flipped for negative values (all ones shifted
        // down one), so that keys order as the values do.
        const auto flip = hn::BitCast(di, hn::ShiftRight<1>(hn::BitCast(du, hn::ShiftRight<31>(u))));
        const auto key = hn::Xor(u, flip);
        const auto tiny = hn::IfThenElse(hn::Not(hn::Lt(key, zero)), foldPositive, foldNegative);
        const auto folded = hn::IfThenElse(hn::Not(hn::Lt(key, foldHigh)), hn::Sub(key, foldDown),
                                           hn::IfThenElse(hn::Gt(key, foldLow), tiny, key));
        const auto offset = hn::BitCast(du, hn::Sub(folded, base));
        const auto b = hn::BitCast(di, hn::Min(hn::ShiftRightSame(offset, shift), last));
        const auto start = hn::GatherIndex(di, starts, b);
        const auto pair = hn::GatherIndex(di, channels, b);
        leastStart = hn::Min(leastStart, start);
        const auto from = hn::BitCast(di, hn::ShiftRight<16>(hn::BitCast(du, pair)));
        const auto c = hn::IfThenElse(hn::Not(hn::Lt(folded, start)), from, hn::And(pair, low16));
        const auto valid = hn::And(hn::Not(hn::Lt(folded, base)), hn::RebindMask(di, hn::Eq(f, f)));
        return hn::IfThenElseZero(valid, c);
    };
    SInt32 i = 0;
#if HWY_TARGET == HWY_AVX2
    // Two vectors a step, narrowed together (every channel fits 16 bits).
    for (; i + 2 * lanes <= n; i += 2 * lanes)
        StorePacked16(channelsAt(i).raw, channelsAt(i + lanes).raw, out + i);
#endif
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(hn::DemoteTo(d16, channelsAt(i)), d16, out + i);
    bool whole = hn::AllFalse(di, hn::Eq(leastStart, many));
    for (; i < n; ++i) {
        const SInt32 c = p.Channel(x[i]);
        whole = whole && c >= 0;
        out[i] = static_cast<UInt16>(c);
    }
    return whole;
}

void FloatTruncChannels(const float* HWY_RESTRICT x, SInt32 n, SInt32 shift, UInt32 top, UInt16* HWY_RESTRICT out)
{
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const hn::RebindToFloat<decltype(di)> df;
    const hn::Rebind<uint16_t, decltype(di)> d16;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    const auto zero = hn::Zero(df);
    const auto two31 = hn::Set(df, 2147483648.0f);
    const auto topU = hn::Set(du, top);
    SInt32 i = 0;
#if HWY_TARGET == HWY_AVX2
    {
        // Sixteen values a step. The truncation needs no correction out of
        // range: the comparisons replace every such value (NaN too).
        const __m256 zeroPs = _mm256_setzero_ps();
        const __m256 two31Ps = _mm256_set1_ps(2147483648.0f);
        const __m256i topV = _mm256_set1_epi32(static_cast<int>(top));
        const __m128i count = _mm_cvtsi32_si128(shift);
        auto channelsAt = [&](const float* at) {
            const __m256 f = _mm256_loadu_ps(at);
            const __m256i v = _mm256_min_epu32(_mm256_srl_epi32(_mm256_cvttps_epi32(f), count), topV);
            const __m256i c =
                _mm256_blendv_epi8(topV, v, _mm256_castps_si256(_mm256_cmp_ps(f, two31Ps, _CMP_LT_OQ)));
            return _mm256_and_si256(c, _mm256_castps_si256(_mm256_cmp_ps(f, zeroPs, _CMP_GT_OQ)));
        };
        for (; i + 16 <= n; i += 16)
            StorePacked16(channelsAt(x + i), channelsAt(x + i + 8), out + i);
    }
#endif
    for (; i + lanes <= n; i += lanes) {
        const auto f = hn::LoadU(df, x + i);
        // Below 2^31 the truncation fits; NaN and values not above 0 fail the
        // first comparison.
        const auto v = hn::ShiftRightSame(hn::BitCast(du, hn::ConvertTo(di, f)), static_cast<int>(shift));
        auto c = hn::IfThenElse(hn::RebindMask(du, hn::Lt(f, two31)), hn::Min(v, topU), topU);
        c = hn::IfThenElseZero(hn::RebindMask(du, hn::Gt(f, zero)), c);
        hn::StoreU(hn::DemoteTo(d16, hn::BitCast(di, c)), d16, out + i);
    }
    for (; i < n; ++i) {
        const float f = x[i];
        UInt32 c = 0;
        if (f > 0) c = f < 2147483648.0f ? std::min(static_cast<UInt32>(static_cast<SInt32>(f)) >> shift, top) : top;
        out[i] = static_cast<UInt16>(c);
    }
}

SInt32 WordColumn(const UInt8* HWY_RESTRICT src, SInt64 stride, SInt32 n, bool swap, UInt16 mask,
                  UInt16* HWY_RESTRICT out)
{
    const hn::ScalableTag<int32_t> di;
    const hn::Rebind<uint16_t, decltype(di)> d16;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    const auto offsets = hn::Mul(hn::Iota(di, 0), hn::Set(di, static_cast<int32_t>(stride)));
    const auto low = hn::Set(di, 0xFF);
    const auto m = hn::Set(di, static_cast<int32_t>(mask));
    SInt32 i = 0;
    for (; i + lanes <= n; i += lanes) {
        // The value is the low half of the 32 bits read at its place.
        auto v = hn::GatherOffset(di, reinterpret_cast<const int32_t*>(src + i * stride), offsets);
        if (swap) v = hn::Or(hn::ShiftLeft<8>(hn::And(v, low)), hn::And(hn::ShiftRight<8>(v), low));
        hn::StoreU(hn::DemoteTo(d16, hn::And(v, m)), d16, out + i);
    }
    return i;
}

SInt32 StridedWords(const UInt8* HWY_RESTRICT src, SInt64 stride, SInt32 n, bool swap, UInt32 mask,
                    UInt32* HWY_RESTRICT out)
{
#if HWY_TARGET == HWY_SCALAR
    // One lane gathers nothing: the caller's loop takes them all.
    (void)src, (void)stride, (void)n, (void)swap, (void)mask, (void)out;
    return 0;
#else
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const hn::Repartition<uint8_t, decltype(du)> d8;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    if (stride <= 0 || stride > INT32_MAX / lanes) return 0;
    const auto offsets = hn::Mul(hn::Iota(di, 0), hn::Set(di, static_cast<int32_t>(stride)));
    alignas(16) static constexpr uint8_t kReverse[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    const auto reverse = hn::LoadDup128(d8, kReverse);
    const auto m = hn::Set(du, mask);
    SInt32 i = 0;
    for (; i + lanes <= n; i += lanes) {
        auto v = hn::BitCast(du, hn::GatherOffset(di, reinterpret_cast<const int32_t*>(src + i * stride), offsets));
        if (swap) v = hn::BitCast(du, hn::TableLookupBytes(hn::BitCast(d8, v), reverse));
        hn::StoreU(hn::And(v, m), du, out + i);
    }
    return i;
#endif
}

void MaskedWordChannels(const UInt32* HWY_RESTRICT x, SInt32 n, UInt32 mask, SInt32 shift, UInt16* HWY_RESTRICT out)
{
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const hn::Rebind<uint16_t, decltype(di)> d16;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    const auto m = hn::Set(du, mask);
    const auto low16 = hn::Set(du, 0xFFFF);
    SInt32 i = 0;
    for (; i + lanes <= n; i += lanes) {
        // Cut to 16 bits first: the demotion saturates.
        const auto v = hn::And(hn::ShiftRightSame(hn::And(hn::LoadU(du, x + i), m), static_cast<int>(shift)), low16);
        hn::StoreU(hn::DemoteTo(d16, hn::BitCast(di, v)), d16, out + i);
    }
    for (; i < n; ++i) out[i] = static_cast<UInt16>((x[i] & mask) >> shift);
}

UInt16 HighestChannel(const UInt16* HWY_RESTRICT c, SInt32 count, UInt16 enough)
{
    const hn::ScalableTag<uint16_t> d;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(d));
    // Looked at a block of 64 at a time (a whole number of vectors), so
    // that a column in use stops at its first.
    constexpr SInt32 kBlock = 64;
    UInt16 highest = 0;
    SInt32 e = 0;
    if (lanes <= kBlock && kBlock % lanes == 0)
        for (; e + kBlock <= count && highest < enough; e += kBlock) {
            auto m = hn::LoadU(d, c + e);
            for (SInt32 i = lanes; i < kBlock; i += lanes) m = hn::Max(m, hn::LoadU(d, c + e + i));
            highest = std::max<UInt16>(highest, hn::GetLane(hn::MaxOfLanes(d, m)));
        }
    for (; e < count && highest < enough; ++e) highest = std::max(highest, c[e]);
    return highest;
}

// The truncation of the real whose bits are most (the largest above 0 as
// a signed integer, at most +inf): 0 for none above 0, 2^31 and above as 2^31.
HWY_INLINE UInt32 RealBits(SInt32 most)
{
    const float largest = std::bit_cast<float>(static_cast<UInt32>(most));
    return !(largest > 0.0f) ? 0u : largest >= 2147483648.0f ? 0x80000000u : static_cast<UInt32>(largest);
}

// UsedBitsOf's reals when a NaN above 0 is among them: the whole scan,
// NaN left out, every word copied when copy is given.
HWY_NOINLINE UInt32 RealsUsedBitsLeavingNaN(const UInt32* HWY_RESTRICT x, SInt32 n, UInt32* HWY_RESTRICT copy)
{
    const hn::ScalableTag<int32_t> di;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    const auto aboveInf = hn::Set(di, 0x7F800001);
    auto most = hn::Zero(di);
    SInt32 i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto v = hn::LoadU(di, reinterpret_cast<const int32_t*>(x + i));
        if (copy != nullptr) hn::StoreU(v, di, reinterpret_cast<int32_t*>(copy + i));
        most = hn::Max(most, hn::IfThenElseZero(hn::Lt(v, aboveInf), v));
    }
    SInt32 m = hn::GetLane(hn::MaxOfLanes(di, most));
    for (; i < n; ++i) {
        if (copy != nullptr) copy[i] = x[i];
        const SInt32 v = static_cast<SInt32>(x[i]);
        if (v < 0x7F800001) m = std::max(m, v);
    }
    return RealBits(m);
}

// take(i) for every whole vector from i on, four a step (the loop's own
// work is most of a vector's); answers where the whole vectors end.
template <class Take>
HWY_INLINE SInt32 TakeWholeVectors(const Take& take, SInt32 i, SInt32 n, SInt32 lanes)
{
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        take(i);
        take(i + lanes);
        take(i + 2 * lanes);
        take(i + 3 * lanes);
    }
    for (; i + lanes <= n; i += lanes) take(i);
    return i;
}

// With enough (a power of two) above 0, the scan stops when the bits of
// its first few vectors reach it, having copied no further, and answers
// enough: a column in use mostly shows it there, a collapsed one pays one
// look.
template <bool kCopy>
HWY_INLINE UInt32 UsedBitsOf(const UInt32* HWY_RESTRICT x, SInt32 n, bool real, UInt32 mask, UInt32* HWY_RESTRICT copy,
                             UInt32 enough)
{
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    // The vectors looked at before the rest.
    const SInt32 first = enough != 0 ? std::min(n / lanes, SInt32{4}) * lanes : 0;
    SInt32 i = 0;
    if (real) {
        // As signed integers the bits of reals above 0 order as the reals,
        // NaN lies above +inf and every negative below 0. The plain maximum
        // is taken first; a NaN above 0, which it may be, sends the words
        // to the scan that leaves NaN out (rare: it costs a second pass).
        constexpr SInt32 kInf = 0x7F800000;
        auto most = hn::Zero(di);
        const auto take = [&](SInt32 at) HWY_ATTR {
            const auto w = hn::LoadU(du, x + at);
            if constexpr (kCopy) hn::StoreU(w, du, copy + at);
            most = hn::Max(most, hn::BitCast(di, w));
        };
        if (first > 0) {
            for (; i < first; i += lanes) take(i);
            // A whole number (a power of two here) as a real: exact.
            const SInt32 m = hn::GetLane(hn::MaxOfLanes(di, most));
            if (m > kInf) return RealsUsedBitsLeavingNaN(x, n, copy);
            if (m >= std::bit_cast<SInt32>(static_cast<float>(enough))) return enough;
        }
        i = TakeWholeVectors(take, i, n, lanes);
        SInt32 m = hn::GetLane(hn::MaxOfLanes(di, most));
        for (; i < n; ++i) {
            if constexpr (kCopy) copy[i] = x[i];
            m = std::max(m, static_cast<SInt32>(x[i]));
        }
        if (m > kInf) return RealsUsedBitsLeavingNaN(x, n, copy);
        return RealBits(m);
    }
    auto bits = hn::Zero(du);
    const auto take = [&](SInt32 at) HWY_ATTR {
        const auto w = hn::LoadU(du, x + at);
        if constexpr (kCopy) hn::StoreU(w, du, copy + at);
        bits = hn::Or(bits, w);
    };
    if (first > 0) {
        for (; i < first; i += lanes) take(i);
        // enough is a power of two: the or of the lanes reaches it when one lane does.
        if (hn::GetLane(hn::MaxOfLanes(du, hn::And(bits, hn::Set(du, mask)))) >= enough) return enough;
    }
    i = TakeWholeVectors(take, i, n, lanes);
    HWY_ALIGN UInt32 lane[hn::MaxLanes(du)];
    hn::Store(bits, du, lane);
    UInt32 used = 0;
    for (SInt32 k = 0; k < lanes; ++k) used |= lane[k];
    for (; i < n; ++i) {
        if constexpr (kCopy) copy[i] = x[i];
        used |= x[i];
    }
    return used & mask;
}

UInt32 WordsUsedBits(const UInt32* HWY_RESTRICT x, SInt32 n, bool real, UInt32 mask, UInt32* HWY_RESTRICT copy,
                     UInt32 enough)
{
    return copy != nullptr ? UsedBitsOf<true>(x, n, real, mask, copy, enough)
                           : UsedBitsOf<false>(x, n, real, mask, nullptr, enough);
}

#if HWY_TARGET != HWY_SCALAR
// Four rows of words (the lowest 128 bits of each from one event, any
// higher ones from events four further on each) transposed: word c of
// the events into column c, reversed first when Swap. Each column is
// handed to put(c, vector); written out, for the compiler kept the
// columns in memory when they were an array.
template <bool Swap, class D, class V, class Put>
HWY_INLINE void Transpose4(D du, V r0, V r1, V r2, V r3, Put put)
{
    const hn::Repartition<uint8_t, D> d8;
    const hn::Repartition<uint64_t, D> d64;
    if constexpr (Swap) {
        alignas(16) static constexpr uint8_t kReverse[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
        const auto reverse = hn::LoadDup128(d8, kReverse);
        r0 = hn::BitCast(du, hn::TableLookupBytes(hn::BitCast(d8, r0), reverse));
        r1 = hn::BitCast(du, hn::TableLookupBytes(hn::BitCast(d8, r1), reverse));
        r2 = hn::BitCast(du, hn::TableLookupBytes(hn::BitCast(d8, r2), reverse));
        r3 = hn::BitCast(du, hn::TableLookupBytes(hn::BitCast(d8, r3), reverse));
    }
    // Within each 128-bit block.
    const auto t0 = hn::BitCast(d64, hn::InterleaveLower(du, r0, r1));
    const auto t1 = hn::BitCast(d64, hn::InterleaveLower(du, r2, r3));
    const auto t2 = hn::BitCast(d64, hn::InterleaveUpper(du, r0, r1));
    const auto t3 = hn::BitCast(d64, hn::InterleaveUpper(du, r2, r3));
    put(0, hn::BitCast(du, hn::InterleaveLower(d64, t0, t1)));
    put(1, hn::BitCast(du, hn::InterleaveUpper(d64, t0, t1)));
    put(2, hn::BitCast(du, hn::InterleaveLower(d64, t2, t3)));
    put(3, hn::BitCast(du, hn::InterleaveUpper(d64, t2, t3)));
}

// Four words of events at src (eventBytes apart) transposed by Transpose4:
// four events a time in 128-bit vectors, eight in 256-bit ones.
template <bool Swap, class D, class Put>
HWY_INLINE void TransposeEvents(D du, const UInt8* HWY_RESTRICT src, SInt64 eventBytes, Put put)
{
    const hn::Full128<uint32_t> d128;
    auto row = [&](SInt32 e) { return hn::LoadU(d128, reinterpret_cast<const uint32_t*>(src + e * eventBytes)); };
    if constexpr (hn::MaxLanes(D()) == 4) {
        Transpose4<Swap>(du, row(0), row(1), row(2), row(3), put);
    } else {
        Transpose4<Swap>(du, hn::Combine(du, row(4), row(0)), hn::Combine(du, row(5), row(1)),
                         hn::Combine(du, row(6), row(2)), hn::Combine(du, row(7), row(3)), put);
    }
}

#if HWY_TARGET <= HWY_AVX2
// Word k of the first whole events at src (whole a multiple of Lanes(du))
// into its column, gathered: as TransposeEvents puts it there.
template <bool Swap, class D>
HWY_INLINE void GatheredWordColumn(D du, const UInt8* HWY_RESTRICT src, SInt64 eventBytes, SInt32 k, SInt32 whole,
                                   const UInt32* HWY_RESTRICT masks, UInt32* HWY_RESTRICT ints,
                                   float* HWY_RESTRICT reals, SInt32 outStride)
{
    const hn::Rebind<int32_t, D> di;
    const hn::Rebind<float, D> df;
    const hn::Repartition<uint8_t, D> d8;
    const SInt32 lanes = static_cast<SInt32>(hn::MaxLanes(du));
    const auto offsets = hn::Mul(hn::Iota(di, 0), hn::Set(di, static_cast<int32_t>(eventBytes)));
    alignas(16) static constexpr uint8_t kReverse[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    const SInt64 at = SInt64{k} * outStride;
    const UInt8* row = src + SInt64{k} * 4;
    for (SInt32 i = 0; i < whole; i += lanes, row += lanes * eventBytes) {
        auto v = hn::BitCast(du, hn::GatherOffset(di, reinterpret_cast<const int32_t*>(row), offsets));
        if constexpr (Swap)
            v = hn::BitCast(du, hn::TableLookupBytes(hn::BitCast(d8, v), hn::LoadDup128(d8, kReverse)));
        if (masks == nullptr) {
            hn::StoreU(hn::BitCast(df, v), df, reals + at + i);
            continue;
        }
        const auto w = hn::And(v, hn::Set(du, masks[k]));
        hn::StoreU(w, du, ints + at + i);
        if (reals != nullptr)
            hn::StoreU(hn::ConvertTo(df, hn::BitCast(di, w)), df, reals + at + i);
    }
}
#endif

// The events of WordColumns in whole groups of Lanes(d) (4 or 8), four
// words at a time; the count done.
template <bool Swap, class D>
SInt32 WordColumnsInVectors(D du, const UInt8* HWY_RESTRICT src, SInt32 words, SInt32 m,
                            const UInt32* HWY_RESTRICT masks, UInt32* HWY_RESTRICT ints, float* HWY_RESTRICT reals,
                            SInt32 outStride)
{
    const hn::Rebind<int32_t, D> di;
    const hn::Rebind<float, D> df;
    const SInt32 lanes = static_cast<SInt32>(hn::MaxLanes(du));
    const SInt64 eventBytes = SInt64{words} * 4;
    const SInt32 whole = words >= 4 ? m / lanes * lanes : 0;
    for (SInt32 k0 = 0; whole > 0 && k0 < words; k0 += 4) {
#if HWY_TARGET <= HWY_AVX2
        // The last words short of a group of four, eight events a vector:
        // one gather a word costs less than a group over words done already.
        if (words - k0 < 4 && lanes == 8 && eventBytes * lanes <= INT32_MAX) {
            for (SInt32 k = k0; k < words; ++k)
                GatheredWordColumn<Swap>(du, src, eventBytes, k, whole, masks, ints, reals, outStride);
            break;
        }
#endif
        // A last group short of four words takes the four last: the words it
        // repeats come out the same.
        const SInt32 k = std::min(k0, words - 4);
        const UInt8* row = src + SInt64{k} * 4;
        const SInt64 at = SInt64{k} * outStride;
        if (masks == nullptr) {
            float* out = reals + at;
            for (SInt32 i = 0; i < whole; i += lanes, row += lanes * eventBytes)
                TransposeEvents<Swap>(du, row, eventBytes,
                                      [&](SInt32 c, auto v) { hn::StoreU(hn::BitCast(df, v), df, out + c * outStride + i); });
            continue;
        }
        const auto m0 = hn::Set(du, masks[k]), m1 = hn::Set(du, masks[k + 1]);
        const auto m2 = hn::Set(du, masks[k + 2]), m3 = hn::Set(du, masks[k + 3]);
        auto masked = [&](SInt32 c, auto v) { return hn::And(v, c == 0 ? m0 : c == 1 ? m1 : c == 2 ? m2 : m3); };
        UInt32* out = ints + at;
        if (reals == nullptr) {
            for (SInt32 i = 0; i < whole; i += lanes, row += lanes * eventBytes)
                TransposeEvents<Swap>(du, row, eventBytes,
                                      [&](SInt32 c, auto v) { hn::StoreU(masked(c, v), du, out + c * outStride + i); });
            continue;
        }
        float* outReals = reals + at;
        for (SInt32 i = 0; i < whole; i += lanes, row += lanes * eventBytes)
            TransposeEvents<Swap>(du, row, eventBytes, [&](SInt32 c, auto v) {
                const auto w = masked(c, v);
                hn::StoreU(w, du, out + c * outStride + i);
                hn::StoreU(hn::ConvertTo(df, hn::BitCast(di, w)), df, outReals + c * outStride + i);
            });
    }
    return whole;
}

// Eight events a time where vectors hold 256 bits, the rest four at a time.
template <bool Swap>
SInt32 WordColumnsInVectors(const UInt8* HWY_RESTRICT src, SInt32 words, SInt32 m, const UInt32* HWY_RESTRICT masks,
                            UInt32* HWY_RESTRICT ints, float* HWY_RESTRICT reals, SInt32 outStride)
{
    SInt32 done = 0;
#if HWY_TARGET <= HWY_AVX2
    const hn::Full256<uint32_t> d256;
    done = WordColumnsInVectors<Swap>(d256, src, words, m, masks, ints, reals, outStride);
#endif
    const hn::Full128<uint32_t> d128;
    const SInt64 skip = SInt64{done} * words * 4;
    return done + WordColumnsInVectors<Swap>(d128, src + skip, words, m - done, masks, ints ? ints + done : nullptr,
                                             reals ? reals + done : nullptr, outStride);
}
#endif

void WordColumns(const UInt8* HWY_RESTRICT src, SInt32 words, SInt32 m, bool swap, const UInt32* HWY_RESTRICT masks,
                 UInt32* HWY_RESTRICT ints, float* HWY_RESTRICT reals, SInt32 outStride)
{
#if HWY_TARGET == HWY_SCALAR
    const SInt32 whole = 0;
#else
    const SInt32 whole = swap ? WordColumnsInVectors<true>(src, words, m, masks, ints, reals, outStride)
                              : WordColumnsInVectors<false>(src, words, m, masks, ints, reals, outStride);
#endif
    const SInt64 eventBytes = SInt64{words} * 4;
    for (SInt32 i = whole; i < m; ++i) {
        const UInt8* event = src + SInt64{i} * eventBytes;
        for (SInt32 k = 0; k < words; ++k) {
            UInt32 v;
            std::memcpy(&v, event + SInt64{k} * 4, 4);
            if (swap) v = __builtin_bswap32(v);
            const SInt64 at = SInt64{k} * outStride + i;
            if (masks == nullptr) {
                reals[at] = std::bit_cast<float>(v);
                continue;
            }
            ints[at] = v & masks[k];
            if (reals) reals[at] = static_cast<float>(static_cast<SInt32>(ints[at]));
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace qy_fcs_channels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qy_fcs_channels {
HWY_EXPORT(FloatChannels);
HWY_EXPORT(FloatTruncChannels);
HWY_EXPORT(WordColumn);
HWY_EXPORT(WordColumns);
HWY_EXPORT(MaskedWordChannels);
HWY_EXPORT(StridedWords);
HWY_EXPORT(WordsUsedBits);
HWY_EXPORT(HighestChannel);
}  // namespace qy_fcs_channels

void FCSMaskedWordChannels(const UInt32* x, SInt32 n, UInt32 mask, SInt32 shift, UInt16* out)
{
    HWY_DYNAMIC_DISPATCH(qy_fcs_channels::MaskedWordChannels)(x, n, mask, shift, out);
}

void FCSWordColumns(const UInt8* src, SInt32 words, SInt32 m, bool swap, const UInt32* masks, UInt32* ints,
                    float* reals, SInt32 outStride)
{
    HWY_DYNAMIC_DISPATCH(qy_fcs_channels::WordColumns)(src, words, m, swap, masks, ints, reals, outStride);
}

SInt32 FCSWordColumn(const UInt8* src, SInt64 stride, SInt32 n, bool swap, UInt16 mask, UInt16* out)
{
    return HWY_DYNAMIC_DISPATCH(qy_fcs_channels::WordColumn)(src, stride, n, swap, mask, out);
}

void FCSFloatTruncChannels(const float* x, SInt32 n, SInt32 shift, UInt32 top, UInt16* out)
{
    HWY_DYNAMIC_DISPATCH(qy_fcs_channels::FloatTruncChannels)(x, n, shift, top, out);
}

UInt16 FCSHighestChannel(const UInt16* channels, SInt32 count, UInt16 enough)
{
    return HWY_DYNAMIC_DISPATCH(qy_fcs_channels::HighestChannel)(channels, count, enough);
}

SInt32 FCSStridedWords(const UInt8* src, SInt64 stride, SInt32 n, bool swap, UInt32 mask, UInt32* out)
{
    return HWY_DYNAMIC_DISPATCH(qy_fcs_channels::StridedWords)(src, stride, n, swap, mask, out);
}

UInt32 FCSWordsUsedBits(const UInt32* x, SInt32 n, bool real, UInt32 mask, UInt32* copy, UInt32 enough)
{
    return HWY_DYNAMIC_DISPATCH(qy_fcs_channels::WordsUsedBits)(x, n, real, mask, copy, enough);
}

bool FCSFloatChannels(const FCSFloatBuckets& buckets, const float* x, SInt32 n, UInt16* out)
{
    return HWY_DYNAMIC_DISPATCH(qy_fcs_channels::FloatChannels)(buckets, x, n, out);
}
#endif
