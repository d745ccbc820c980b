// FCSFloatChannels, FCSFloatTruncChannels and FCSWordColumn on the widest vector
// instructions the processor has, chosen at run time. This file includes itself once per instruction set.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each target, so it has to change whenever the file
// is moved or renamed.
#define HWY_TARGET_INCLUDE "Source/FCSAndRelated/FCSDataDecoderChannels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "Source/FCSAndRelated/FCSDataDecoder.h"

// Turns float columns and strided 16-bit words into 16-bit channels, one vector of lanes at a
// time. The functions at the end pick the build for the running processor and pass their arguments
// on; the kernels keep no state between calls. The two float kernels finish a partial last vector
// with scalar code, while the word kernel leaves those rows to its caller.
HWY_BEFORE_NAMESPACE();
namespace qy_fcs_channels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Returns false when a value fell in a bucket marked kManyStarts or p.Channel gave a negative
// number. All n outputs are written even then, so the result must be checked before they are used.
bool FloatChannels(const FCSFloatBuckets& p, const float* HWY_RESTRICT x, SInt32 n, UInt16* HWY_RESTRICT out)
{
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const hn::RebindToFloat<decltype(di)> df;
    const hn::Rebind<uint16_t, decltype(di)> d16;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));

    const auto magnitude = hn::Set(di, 0x7FFFFFFF);
    const auto foldLow = hn::Set(di, p.foldLow), foldHigh = hn::Set(di, p.foldHigh);
    const auto foldNegative = hn::Set(di, p.foldNegative), foldPositive = hn::Set(di, p.foldPositive);
    const auto foldDown = hn::Set(di, p.foldDown);
    const auto base = hn::Set(di, p.base);
    const auto last = hn::Set(du, p.last);
    const auto many = hn::Set(di, FCSFloatBuckets::kManyStarts);
    const auto low16 = hn::Set(di, 0xFFFF);
    const auto zero = hn::Zero(di);
    auto anyMany = zero;
    SInt32 i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto f = hn::LoadU(df, x + i);
        // Adding zero turns -0.0 into +0.0, so both zeros get key 0.
        const auto u = hn::BitCast(di, hn::Add(f, hn::Zero(df)));
        // Flipping the magnitude bits of negatives makes signed integer order match float order:
        // -1.0 becomes 0xC07FFFFF and -2.0 the smaller 0xBFFFFFFF.
        const auto key = hn::Xor(u, hn::And(hn::ShiftRight<31>(u), magnitude));
        const auto tiny = hn::IfThenElse(hn::Not(hn::Lt(key, zero)), foldPositive, foldNegative);
        // Keys strictly between foldLow and foldHigh collapse to one value per sign, and keys from
        // foldHigh up move down by foldDown to close the gap.
        const auto folded = hn::IfThenElse(hn::Not(hn::Lt(key, foldHigh)), hn::Sub(key, foldDown),
                                           hn::IfThenElse(hn::Gt(key, foldLow), tiny, key));
        const auto offset = hn::BitCast(du, hn::Sub(folded, base));
        // A key below base wraps to a large unsigned offset; the minimum keeps its index within
        // the tables, and the valid mask zeroes that lane later.
        const auto b = hn::BitCast(di, hn::Min(hn::ShiftRightSame(offset, static_cast<int>(p.shift)), last));
        const auto start = hn::GatherIndex(di, p.starts, b);
        const auto pair = hn::GatherIndex(di, p.channels, b);
        anyMany = hn::Or(anyMany, hn::VecFromMask(di, hn::Eq(start, many)));
        // A pair holds the channel from start upward in its high half and the one below start in
        // its low half: 0x00050004 gives 5 or 4. The unsigned shift keeps channels of 0x8000 and
        // more positive.
        const auto from = hn::BitCast(di, hn::ShiftRight<16>(hn::BitCast(du, pair)));
        auto c = hn::IfThenElse(hn::Not(hn::Lt(folded, start)), from, hn::And(pair, low16));
        // NaN differs from itself, so it gets channel 0, as do keys below base.
        const auto valid = hn::And(hn::Not(hn::Lt(folded, base)), hn::RebindMask(di, hn::Eq(f, f)));
        c = hn::IfThenElseZero(valid, c);
        hn::StoreU(hn::DemoteTo(d16, c), d16, out + i);
    }
    bool whole = hn::AllFalse(di, hn::MaskFromVec(anyMany));
    for (; i < n; ++i) {
        const SInt32 c = p.Channel(x[i]);
        whole = whole && c >= 0;
        out[i] = static_cast<UInt16>(c);
    }
    return whole;
}

// Truncates, shifts and caps at top: with shift 2 and top 255, 1000.7 gives 250 and 5000 gives
// 255.
void FloatTruncChannels(const float* HWY_RESTRICT x, SInt32 n, SInt32 shift, UInt32 top, UInt16* HWY_RESTRICT out)
{
    const hn::ScalableTag<int32_t> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const hn::RebindToFloat<decltype(di)> df;
    const hn::Rebind<uint16_t, decltype(di)> d16;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    const auto zero = hn::Zero(df);
    const auto two31 = hn::Set(df, 2147483648.0f);
    // top must fit 16 bits: above that the vector narrowing saturates but the scalar cast wraps.
    const auto topU = hn::Set(du, top);
    SInt32 i = 0;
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

// Returns the rows done, a multiple of the lane count: 16 of 21 with 8 lanes. Each row is read as
// four bytes, so two bytes past its word must be readable.
SInt32 WordColumn(const UInt8* HWY_RESTRICT src, SInt64 stride, SInt32 n, bool swap, UInt16 mask,
                  UInt16* HWY_RESTRICT out)
{
    const hn::ScalableTag<int32_t> di;
    const hn::Rebind<uint16_t, decltype(di)> d16;
    const SInt32 lanes = static_cast<SInt32>(hn::Lanes(di));
    // Lane offsets are 32-bit, so stride times the last lane number must fit.
    const auto offsets = hn::Mul(hn::Iota(di, 0), hn::Set(di, static_cast<int32_t>(stride)));
    const auto low = hn::Set(di, 0xFF);
    const auto m = hn::Set(di, static_cast<int32_t>(mask));
    SInt32 i = 0;
    for (; i + lanes <= n; i += lanes) {
        // The value is the low half of the 32 bits read at its place.
        auto v = hn::GatherOffset(di, reinterpret_cast<const int32_t*>(src + i * stride), offsets);
        if (swap) v = hn::Or(hn::ShiftLeft<8>(hn::And(v, low)), hn::And(hn::ShiftRight<8>(v), low));
        // The 16-bit mask also clears the upper half, so narrowing never saturates.
        hn::StoreU(hn::DemoteTo(d16, hn::And(v, m)), d16, out + i);
    }
    return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace qy_fcs_channels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qy_fcs_channels {
HWY_EXPORT(FloatChannels);
HWY_EXPORT(FloatTruncChannels);
HWY_EXPORT(WordColumn);
}  // namespace qy_fcs_channels

// The caller must convert the rows from the returned index up to n itself.
SInt32 FCSWordColumn(const UInt8* src, SInt64 stride, SInt32 n, bool swap, UInt16 mask, UInt16* out)
{
    return HWY_DYNAMIC_DISPATCH(qy_fcs_channels::WordColumn)(src, stride, n, swap, mask, out);
}

void FCSFloatTruncChannels(const float* x, SInt32 n, SInt32 shift, UInt32 top, UInt16* out)
{
    HWY_DYNAMIC_DISPATCH(qy_fcs_channels::FloatTruncChannels)(x, n, shift, top, out);
}

bool FCSFloatChannels(const FCSFloatBuckets& buckets, const float* x, SInt32 n, UInt16* out)
{
    return HWY_DYNAMIC_DISPATCH(qy_fcs_channels::FloatChannels)(buckets, x, n, out);
}
#endif
