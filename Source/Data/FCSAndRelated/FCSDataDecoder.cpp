#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"

#include "Platform/Toolbox/MacLargeMemory.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/MemoryMgmt/StThreadScratch.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/PCETables.h"


#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;
constexpr UInt8 kOrderBig = 1;
constexpr UInt8 kOrderPDP11 = 3;

inline UInt16 Load16(const UInt8* p, UInt8 order)
{
    UInt16 v;
    std::memcpy(&v, p, 2);
    // PDP-11 words are little-endian.
    if ((order == kOrderBig) != kHostBigEndian) v = static_cast<UInt16>((v >> 8) | (v << 8));
    return v;
}

inline UInt32 Load32(const UInt8* p, UInt8 order)
{
    if (order == kOrderPDP11)
        return (UInt32{p[1]} << 24) | (UInt32{p[0]} << 16) | (UInt32{p[3]} << 8) | UInt32{p[2]};
    UInt32 v;
    std::memcpy(&v, p, 4);
    if ((order == kOrderBig) != kHostBigEndian) v = __builtin_bswap32(v);
    return v;
}

inline UInt64 Load64(const UInt8* p, UInt8 order)
{
    UInt64 v;
    std::memcpy(&v, p, 8);
    if ((order == kOrderBig) != kHostBigEndian) v = __builtin_bswap64(v);
    return v;
}

inline UInt32 Load24(const UInt8* p, UInt8 order)
{
    if (order == kOrderBig) return (UInt32{p[0]} << 16) | (UInt32{p[1]} << 8) | UInt32{p[2]};
    return (UInt32{p[2]} << 16) | (UInt32{p[1]} << 8) | UInt32{p[0]};
}

// Fixed-width decimal text; blanks and other non-digits are skipped, and
// values beyond 32 bits saturate.
inline UInt32 LoadAscii(const UInt8* p, SInt32 width)
{
    UInt64 v = 0;
    for (SInt32 i = 0; i < width; ++i) {
        const UInt8 c = p[i];
        if (c >= '0' && c <= '9') v = std::min<UInt64>(v * 10 + (c - '0'), 0xFFFFFFFFull);
    }
    return static_cast<UInt32>(v);
}

// Highest channel a parameter of this range can store.
inline double TopChannel(double range)
{
    if (!(range >= 1.0) || range > 65536.0) return 65535.0;
    return range - 1.0;
}

// The channel a table search gives: the highest table step whose value the
// value reaches, rounded with a 0.01 nudge and pinned to 0 .. range - 1.
UInt16 TableSearchChannel(const PCEEntry& e, double range, double x)
{
    const SInt32 stride = std::max<SInt32>(e.pceStride, 1);
    const double* v = e.pceValues;
    const double tableSteps = static_cast<double>(e.pceRange / static_cast<UInt32>(stride));
    const double steps = std::min(range / stride, tableSteps);
    if (steps < 1.0 || !(x >= v[1])) return 0;
    SInt32 p = static_cast<SInt32>(steps * 0.5);
    for (SInt32 step = p / 2; step > 0; step /= 2)
        p += x >= v[p] ? step : -step;
    double c = x >= v[p] ? double(stride) * p : double(stride) * (p - 1);
    c = c >= 0 ? std::trunc(c + 0.01) : std::trunc(c - 0.01);
    if (!(c > 0)) return 0;
    return static_cast<UInt16>(std::min(c, TopChannel(range)));
}

// TableSearchChannel of ascending values (none NaN, none below entry 1), all
// at once: the search's comparisons grow with the value, so each one splits
// the values that reach it at a single point.
void TableSearchChannels(const PCEEntry& e, double range, const std::vector<double>& xs, std::vector<UInt16>& out)
{
    out.assign(xs.size(), 0);
    const SInt32 stride = std::max<SInt32>(e.pceStride, 1);
    const double* v = e.pceValues;
    const double tableSteps = static_cast<double>(e.pceRange / static_cast<UInt32>(stride));
    const double steps = std::min(range / stride, tableSteps);
    if (steps < 1.0 || xs.empty()) return;
    auto channel = [&](SInt32 p) -> UInt16 {
        double c = double(stride) * p;
        c = c >= 0 ? std::trunc(c + 0.01) : std::trunc(c - 0.01);
        if (!(c > 0)) return 0;
        return static_cast<UInt16>(std::min(c, TopChannel(range)));
    };
    auto walk = [&](auto& self, SInt32 p, SInt32 step, size_t lo, size_t hi) -> void {
        if (lo == hi) return;
        const double vp = v[p];
        const size_t m = static_cast<size_t>(
            std::partition_point(xs.begin() + lo, xs.begin() + hi, [vp](double x) { return !(x >= vp); }) -
            xs.begin());
        if (step == 0) {
            std::fill(out.begin() + lo, out.begin() + m, channel(p - 1));
            std::fill(out.begin() + m, out.begin() + hi, channel(p));
            return;
        }
        self(self, p - step, step / 2, lo, m);
        self(self, p + step, step / 2, m, hi);
    };
    const SInt32 p = static_cast<SInt32>(steps * 0.5);
    walk(walk, p, p / 2, 0, xs.size());
}

// The channel of a real value on the parameter's scale: its lookup table,
// else its log or linear formula; rounded with a 0.01 nudge away from zero
// and pinned to 0 .. range - 1.
UInt16 ScaleConvert(const MP_ReadData& r, SInt32 k, double x, bool fromInteger)
{
    const double range = r.fChannelRanges[k];
    double c;
    if (r.fUseTable[k]) {
        const FCSScaleLookup* fast = r.fLookups ? r.fLookups[k] : nullptr;
        const bool matches = fast && fast->Matches(r.fTables[k], range);
        if (fromInteger) {
            const float f = static_cast<float>(x);
            if (matches) return fast->Channel(f);
            x = f;
        }
        if (matches) return fast->Channel(x);
        return TableSearchChannel(*r.fTables[k], range, x);
    } else if (r.fLogFlags[k]) {
        c = (x > 0 && r.fLogOffsets[k] > 0 && r.fDecades[k] != 0)
                ? std::log10(x / r.fLogOffsets[k]) * range / r.fDecades[k]
                : -1.0;
    } else {
        c = x * r.fGains[k];
    }
    c = c >= 0 ? std::trunc(c + 0.01) : std::trunc(c - 0.01);
    if (!(c > 0)) return 0;   // also NaN
    return static_cast<UInt16>(std::min(c, TopChannel(range)));
}

// A real value without scale conversion: truncated to an integer, shifted,
// pinned to 0 .. range - 1. Values at or above 2^31 cannot be truncated to
// 32 bits and take the top channel.
inline UInt16 RealToChannel(double x, SInt32 shift, double range)
{
    const double top = TopChannel(range);
    if (!(x > 0)) return 0;   // negative or NaN
    if (x >= 2147483648.0) return static_cast<UInt16>(top);
    const UInt64 i = static_cast<UInt64>(static_cast<SInt32>(x));
    UInt64 v;
    if (shift >= 0)
        v = shift >= 32 ? 0 : i >> shift;
    else
        v = -shift >= 32 ? ~UInt64{0} : i << -shift;
    return static_cast<UInt16>(std::min<double>(static_cast<double>(v), top));
}

// A checked range as the conversions use it; a range held as a negative
// number is a range of 2^31 or more, 0 one of 2^32.
inline double ChannelRangeOf(SInt32 range)
{
    return range != 0 ? static_cast<double>(static_cast<UInt32>(range)) : 4294967296.0;
}

// Step 1: working copies of each parameter's scale settings.
void FillScratch(MP_ReadData& r, PCEEntry* copies = nullptr)
{
    GParameter* const* parms = r.fParms ? r.fParms->GetData() : nullptr;
    const SInt32 nParms = r.fParms ? r.fParms->GetCount() : 0;
    const SInt32* ranges = r.fRanges ? r.fRanges->GetData() : nullptr;
    const SInt32 nRanges = r.fRanges ? r.fRanges->GetCount() : 0;
    for (SInt32 k = 0; k < r.fNParms; ++k) {
        GParameter* p = k < nParms && parms ? parms[k] : nullptr;
        bool has = false;
        PCEEntry* table = p ? p->GetPCETable(has) : nullptr;
        if (table != nullptr && copies != nullptr) table = &copies[k];
        r.fTables[k] = table;
        r.fUseTable[k] = (has && table && table->pceValues) ? 1 : 0;
        // The reader checked every range (and re-read it after the wide
        // data were reconfigured).
        r.fChannelRanges[k] = ChannelRangeOf(k < nRanges && ranges ? ranges[k] : 0);
        r.fDecades[k] = p ? p->GetDecades() : 0.0;
        r.fLogOffsets[k] = p ? p->GetLogOffset() : 0.0;
        r.fGains[k] = p ? p->GetGain() : 1.0;
        r.fLogFlags[k] = p && p->IsLog() ? 1 : 0;
        r.fShifts[k] = p ? p->Get32BitShift() : 0;
        r.fConvModes[k] = p ? p->GetLogConversion() : 0;
    }
}

void MarkDone(MP_ReadData& r)
{
    std::atomic_ref<UInt8>(r.fDecoded).store(1, std::memory_order_release);
    if (r.fBufferFree) std::atomic_ref<UInt8>(*r.fBufferFree).store(1, std::memory_order_release);
}

// The buffer's bytes read from the file on the worker: all of them, or false.
bool ReadOwnBytes(const MP_ReadData& r)
{
    return ReadWholeAtDescriptor(r.fReadFile, r.fReadAt, std::max<SInt32>(r.fByteCount, 0), r.fData);
}

constexpr SInt32 kProgressStep = 4096;
// Events per block: 64, 128 or 256, so that progress steps fall on blocks;
// as many as keep a block's bytes within kBlockBytes (the block is read
// once for each parameter); a column's set-up is paid once per block.
constexpr SInt32 kBlockEvents = 256;
constexpr SInt64 kBlockBytes = 16384;
// The last block takes in a remainder of up to half a block: a small file's
// columns are set up once rather than twice. Progress is reported at the
// starts of blocks.
constexpr SInt32 kLongestBlockEvents = kBlockEvents + kBlockEvents / 2;

SInt32 BlockEventsFor(SInt64 bytesPerEvent)
{
    SInt32 events = kBlockEvents;
    while (events > 64 && SInt64{events} * bytesPerEvent > kBlockBytes)
        events /= 2;
    return events;
}

enum DecodeColumnKind : UInt8 {
    kDecodeColByte,
    kDecodeColWord,
    kDecodeColInt24,
    kDecodeColInt32,
    kDecodeColFloat,
    kDecodeColDouble,
    kDecodeColAscii,
    kDecodeColZero,
};

struct DecodeColumnPlan {
    SInt64 offset = 0;         // of the parameter's value within an event
    UInt16* out = nullptr;
    UInt32 mask = 0xFFFFFFFFu;
    SInt16 width = 0;
    DecodeColumnKind kind = kDecodeColZero;
};

// out[i] = value(src + i * stride) for i < m, four at a time: the strided
// loads cannot be vectorised, and a value costs only a few instructions, so
// the loop's own counting and branching were a third of them.
template <class Out, class Value>
inline void FillStrided(const UInt8* src, SInt64 stride, SInt32 m, Out* out, Value value)
{
    SInt32 i = 0;
    for (; i + 4 <= m; i += 4, src += 4 * stride) {
        out[i] = value(src);
        out[i + 1] = value(src + stride);
        out[i + 2] = value(src + 2 * stride);
        out[i + 3] = value(src + 3 * stride);
    }
    for (; i < m; ++i, src += stride) out[i] = value(src);
}

// The read's lookup of parameter k when its values go through its table.
inline const FCSScaleLookup* TableLookup(const MP_ReadData& r, SInt32 k)
{
    if (r.fConvModes[k] != kConvertOnScale || !r.fUseTable[k] || r.fLookups == nullptr) return nullptr;
    const FCSScaleLookup* fast = r.fLookups[k];
    return fast && fast->Matches(r.fTables[k], r.fChannelRanges[k]) ? fast : nullptr;
}

// The column's values as 32-bit reals side by side: ready when the caller
// has them so, else gathered into room.
template <class Load>
inline const float* SideBySide(const UInt8* src, SInt64 stride, SInt32 m, float* room, Load load,
                               const float* ready)
{
    if (ready) return ready;
    FillStrided(src, stride, m, room, [&load](const UInt8* p) { return static_cast<float>(load(p)); });
    return room;
}

// A block's column of values the table converts as 32-bit reals (integers
// are rounded to them), gathered first so that they convert side by side.
template <class Load>
inline void TableColumn(const FCSScaleLookup& fast, const UInt8* src, SInt64 stride, SInt32 m, UInt16* out,
                        Load load, const float* ready = nullptr)
{
    float values[kLongestBlockEvents];
    fast.Channels(SideBySide(src, stride, m, values, load, ready), m, out);
}

// Real values of one column: through the scale when the parameter converts
// on it, else truncated and shifted. ready: the values side by side, when
// the caller has them so.
template <class Real, class Load>
inline void DecodeRealColumn(const MP_ReadData& r, SInt32 k, const UInt8* src, SInt64 stride, SInt32 m,
                             UInt16* out, Load load, const float* ready = nullptr)
{
    if (r.fConvModes[k] == kConvertOnScale) {
        if (const FCSScaleLookup* fast = TableLookup(r, k)) {
            if constexpr (std::is_same_v<Real, float>)
                TableColumn(*fast, src, stride, m, out, load, ready);
            else
                FillStrided(src, stride, m, out, [&](const UInt8* p) { return fast->Channel(load(p)); });
            return;
        }
        FillStrided(src, stride, m, out,
                          [&](const UInt8* p) { return ScaleConvert(r, k, Real(load(p)), false); });
        return;
    }
    const SInt32 shift = r.fShifts[k];
    const double range = r.fChannelRanges[k];
    if constexpr (std::is_same_v<Real, float>) {
        if (shift >= 0 && shift < 32) {
            float values[kLongestBlockEvents];
            FCSFloatTruncChannels(SideBySide(src, stride, m, values, load, ready), m, shift,
                                  static_cast<UInt32>(TopChannel(range)), out);
            return;
        }
    }
    FillStrided(src, stride, m, out,
                      [&](const UInt8* p) { return RealToChannel(Real(load(p)), shift, range); });
}

// Integers of one column: masked, then through the scale or shifted.
// words: the values side by side, when the caller has them so.
template <class Load>
inline void DecodeIntegerColumn(const MP_ReadData& r, SInt32 k, const UInt8* src, SInt64 stride, SInt32 m,
                                UInt16* out, UInt32 mask, Load load, const UInt32* words = nullptr)
{
    if (const FCSScaleLookup* fast = TableLookup(r, k)) {
        TableColumn(*fast, src, stride, m, out, [&](const UInt8* p) { return load(p) & mask; });
        return;
    }
    if (r.fConvModes[k] == kConvertOnScale) {
        FillStrided(src, stride, m, out,
                          [&](const UInt8* p) { return ScaleConvert(r, k, static_cast<double>(load(p) & mask), true); });
        return;
    }
    // Shifted, the shift taken out of the loop: the settings live in byte
    // arrays the compiler cannot keep apart from the channels written.
    const SInt32 shift = r.fShifts[k];
    if (shift >= 32 || shift <= -32)
        std::fill(out, out + m, UInt16{0});
    else if (shift >= 0 && words)
        FCSMaskedWordChannels(words, m, mask, shift, out);
    else if (shift >= 0)
        FillStrided(src, stride, m, out,
                          [&](const UInt8* p) { return static_cast<UInt16>((load(p) & mask) >> shift); });
    else
        FillStrided(src, stride, m, out,
                          [&](const UInt8* p) { return static_cast<UInt16>((load(p) & mask) << -shift); });
}

// Calls use with the loader of 32-bit values in the byte order, chosen once
// a column rather than once a value.
template <class Use>
inline void WithLoad32(UInt8 order, bool swap, Use use)
{
    if (order == kOrderPDP11)
        use([](const UInt8* p) { return Load32(p, kOrderPDP11); });
    else if (swap)
        use([](const UInt8* p) {
            UInt32 v;
            std::memcpy(&v, p, 4);
            return __builtin_bswap32(v);
        });
    else
        use([](const UInt8* p) {
            UInt32 v;
            std::memcpy(&v, p, 4);
            return v;
        });
}

// Events at most this many bytes long have their 16-bit columns gathered:
// a gather over longer events touches a cache line a lane, and measured
// slower than reading the values one by one.
constexpr SInt64 kGatheredEventBytes = 32;

// Values of the column at or after src that FCSWordColumn may take: four
// bytes read at each must stay before end.
inline SInt32 WholeWordReads(const UInt8* src, SInt64 stride, SInt32 m, const UInt8* end)
{
    if (kHostBigEndian || stride > kGatheredEventBytes || end - src < 4) return 0;
    return static_cast<SInt32>(std::min<SInt64>(m, (end - src - 4) / stride + 1));
}

void DecodeParameterColumn(const MP_ReadData& r, SInt32 k, const DecodeColumnPlan& c, const UInt8* src,
                           SInt64 stride, SInt32 m, UInt16* out, UInt8 order, bool swap, const UInt8* end)
{
    switch (c.kind) {
        // Bits above the range (instrument flags) are dropped here: a
        // stored channel is read pinned, not masked.
        case kDecodeColByte: {
            const UInt16 mask = static_cast<UInt16>(c.mask);
            FillStrided(src, stride, m, out, [mask](const UInt8* p) { return static_cast<UInt16>(*p & mask); });
            break;
        }
        case kDecodeColWord: {
            const UInt16 mask = static_cast<UInt16>(c.mask);
            if (const SInt32 whole = WholeWordReads(src, stride, m, end); whole > 0) {
                const SInt32 done = FCSWordColumn(src, stride, whole, swap, mask, out);
                src += done * stride;
                out += done;
                m -= done;
            }
            if (swap)
                FillStrided(src, stride, m, out, [mask](const UInt8* p) {
                    UInt16 v;
                    std::memcpy(&v, p, 2);
                    return static_cast<UInt16>(((v >> 8) | (v << 8)) & mask);
                });
            else
                FillStrided(src, stride, m, out, [mask](const UInt8* p) {
                    UInt16 v;
                    std::memcpy(&v, p, 2);
                    return static_cast<UInt16>(v & mask);
                });
            break;
        }
        case kDecodeColInt24:
            DecodeIntegerColumn(r, k, src, stride, m, out, c.mask, [order](const UInt8* p) { return Load24(p, order); });
            break;
        case kDecodeColInt32:
            WithLoad32(order, swap, [&](auto load) { DecodeIntegerColumn(r, k, src, stride, m, out, c.mask, load); });
            break;
        case kDecodeColFloat:
            WithLoad32(order, swap, [&](auto load) {
                DecodeRealColumn<float>(r, k, src, stride, m, out,
                                        [load](const UInt8* p) { return std::bit_cast<float>(load(p)); });
            });
            break;
        case kDecodeColDouble:
            DecodeRealColumn<double>(r, k, src, stride, m, out,
                                     [order](const UInt8* p) { return std::bit_cast<double>(Load64(p, order)); });
            break;
        case kDecodeColAscii:
            DecodeIntegerColumn(r, k, src, stride, m, out, c.mask,
                                [width = c.width](const UInt8* p) { return LoadAscii(p, width); });
            break;
        case kDecodeColZero:
            // A width the reader would have refused: skipped.
            std::fill(out, out + m, UInt16{0});
            break;
    }
}

// What a column FCSWordColumns makes of a block of 32-bit words is taken as.
enum WordColumnKind : UInt8 {
    kWordColumnInteger,       // masked integers
    kWordColumnIntegerReal,   // masked integers through the table, as 32-bit reals
    kWordColumnReal,          // 32-bit reals
};

// A column of a block FCSWordColumns has made: its values side by side, the
// integers already masked.
void DecodeWordColumn(const MP_ReadData& r, SInt32 k, const DecodeColumnPlan& c, WordColumnKind kind,
                      const UInt32* ints, const float* reals, SInt32 m, UInt16* out)
{
    const auto word = [](const UInt8* p) {
        UInt32 v;
        std::memcpy(&v, p, 4);
        return v;
    };
    switch (kind) {
        case kWordColumnInteger:
            DecodeIntegerColumn(r, k, reinterpret_cast<const UInt8*>(ints), 4, m, out, c.mask, word, ints);
            break;
        case kWordColumnIntegerReal:
            TableColumn(*TableLookup(r, k), nullptr, 4, m, out, word, reals);
            break;
        case kWordColumnReal:
            DecodeRealColumn<float>(r, k, reinterpret_cast<const UInt8*>(reals), 4, m, out,
                                    [](const UInt8* p) {
                                        float v;
                                        std::memcpy(&v, p, 4);
                                        return v;
                                    },
                                    reals);
            break;
    }
}

}  // namespace

UInt32 FCSValueMask(SInt32 range)
{
    if (range <= 0) return 0xFFFFFFFFu;
    return static_cast<UInt32>(std::bit_ceil(static_cast<UInt32>(range)) - 1);
}

UInt16 FCSTableChannel(const PCEEntry& table, double range, double x)
{
    return TableSearchChannel(table, range, x);
}

namespace {

inline float FloatOfKey(SInt32 key)
{
    return std::bit_cast<float>(key ^ ((key >> 31) & 0x7FFFFFFF));
}

// The least float not below a value (not NaN), -0 as 0: a float reaches
// the value exactly when it reaches this one.
inline float FloatNotBelow(double s)
{
    float f = static_cast<float>(s);
    if (static_cast<double>(f) < s) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f + 0.0f;
}

// At most this many buckets a table (8 bytes each).
constexpr UInt64 kMaxFloatBuckets = UInt64{1} << 18;

// The table entries the search can compare against for a range: 0 up to
// twice the search's first probe (entry 1 at least); none when the range
// holds less than one stride.
size_t ReachableEntries(const PCEEntry& table, double range)
{
    const SInt32 stride = std::max<SInt32>(table.pceStride, 1);
    const double tableSteps = static_cast<double>(table.pceRange / static_cast<UInt32>(stride));
    const double steps = std::min(range / stride, tableSteps);
    if (steps < 1.0 || table.pceValues == nullptr) return 0;
    const size_t p = static_cast<size_t>(steps * 0.5);
    return std::max<size_t>(2 * p, 2);
}

}  // namespace

class FCSScaleLookup::Core {
public:
    Core(const PCEEntry& table, double range);
    UInt16 Channel(double x) const;
    SInt64 Bytes() const
    {
        return static_cast<SInt64>(fValues.size() * sizeof(double)) + SInt64{fBucketCount} * 8 +
               static_cast<SInt64>(sizeof(Core));
    }

    // Its own copy of the entries the search reaches, so that it outlives
    // the table it was built from.
    std::vector<double> fValues;
    PCEEntry fView{};         // the table as the search reads it: fValues
    double fRange;
    SInt32 fIntervalCount = 0;
    FCSFloatBuckets fFloat;
    std::unique_ptr<SInt32[]> fFloatStarts, fFloatChannels;   // written whole, never zeroed first
    SInt32 fBucketCount = 0;

private:
    // The distinct values the intervals start at, ascending; false when every
    // value takes channel 0.
    bool Starts(std::vector<double>& starts) const;
    void BuildFloat(const std::vector<double>& starts);
    void BuildDouble() const;
    UInt64 Key(double x) const;

    // Double path, made by the first double converted.
    mutable std::once_flag fDoubleBuilt;
    mutable double fLow = 0;                  // values below it (and NaN) take channel 0; NaN: all do
    mutable std::vector<UInt64> fKeys;        // ascending starts of the intervals
    mutable std::vector<UInt16> fChannels;    // the channel of each interval
    mutable std::vector<UInt32> fBuckets;     // last interval starting at or before each bucket
    mutable double fSmallest = 1.0;           // least magnitude other than 0 an interval starts at
    mutable UInt64 fKeyBase = 0;
    mutable SInt32 fShift = 0;
    mutable UInt32 fLastBucket = 0;
};

UInt64 FCSScaleLookup::Core::Key(double x) const
{
    // Magnitudes from fSmallest up keep the order of their bit patterns;
    // the magnitudes below it, where no interval starts but at 0, fold onto
    // two keys, so that the buckets are not spent on a thousand empty
    // binary exponents. Zero and -0 take the same key.
    constexpr UInt64 kMid = UInt64{1} << 63;
    const UInt64 smallest = std::bit_cast<UInt64>(fSmallest);
    if (x >= fSmallest) return kMid + 1 + (std::bit_cast<UInt64>(x) - smallest);
    if (x <= -fSmallest) return kMid - 2 - (std::bit_cast<UInt64>(-x) - smallest);
    return x < 0 ? kMid - 1 : kMid;
}

FCSScaleLookup::Core::Core(const PCEEntry& table, double range)
    : fValues(table.pceValues, table.pceValues + ReachableEntries(table, range)), fRange(range)
{
    fView.pceValues = fValues.data();
    fView.pceStride = table.pceStride;
    fView.pceRange = table.pceRange;
    std::vector<double> starts;
    if (!Starts(starts)) starts.clear();
    fIntervalCount = static_cast<SInt32>(starts.size());
    BuildFloat(starts);
}

bool FCSScaleLookup::Core::Starts(std::vector<double>& starts) const
{
    const SInt32 stride = std::max<SInt32>(fView.pceStride, 1);
    const double tableSteps = static_cast<double>(fView.pceRange / static_cast<UInt32>(stride));
    const double steps = std::min(fRange / stride, tableSteps);
    const double* v = fValues.data();
    // Every value takes channel 0: none compares true with NaN, not even infinity.
    if (steps < 1.0 || fValues.empty() || std::isnan(v[1])) return false;
    // The search compares only against entries 1 .. 2p - 1 (p half the
    // steps); every distinct one of them at or above the lowest value that
    // passes starts an interval.
    const SInt32 p = static_cast<SInt32>(steps * 0.5);
    starts.assign(1, v[1]);
    bool ascending = true;
    for (SInt32 i = 2; i <= 2 * p - 1; ++i) {
        // NaN entries never compare true.
        if (!(v[i] > v[1]) || v[i] == starts.back()) continue;
        ascending = ascending && v[i] > starts.back();
        starts.push_back(v[i]);
    }
    if (!ascending) {
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    }
    return true;
}

void FCSScaleLookup::Core::BuildFloat(const std::vector<double>& starts)
{
    FCSFloatBuckets& f = fFloat;
    // A float reaches a start exactly when it reaches the least float not
    // below it; starts between two floats share that float's key, and the
    // interval from it takes the channel the search gives the float itself.
    std::vector<SInt32> keys;
    keys.reserve(starts.size());
    for (double s : starts) {
        const SInt32 k = FCSFloatBuckets::Key(FloatNotBelow(s));
        if (keys.empty() || k != keys.back()) keys.push_back(k);
    }
    if (keys.empty()) {
        fBucketCount = 1;
        fFloatStarts = std::make_unique<SInt32[]>(1);
        fFloatChannels = std::make_unique<SInt32[]>(1);
        fFloatStarts[0] = FCSFloatBuckets::kNoStart;
        f.starts = fFloatStarts.get();
        f.channels = fFloatChannels.get();
        return;
    }
    std::vector<double> floats(keys.size());
    float smallest = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const float x = FloatOfKey(keys[i]);
        floats[i] = static_cast<double>(x);
        if (x != 0 && (smallest == 0 || std::fabs(x) < smallest)) smallest = std::fabs(x);
    }
    std::vector<UInt16> channels;
    TableSearchChannels(fView, fRange, floats, channels);
    // The magnitudes below the least one a start has other than 0 fold onto
    // two keys (negative, and 0 or positive) as far apart as the closest
    // starts elsewhere, so that a table through 0 does not spend its buckets
    // on a hundred empty binary exponents.
    if (smallest == 0) smallest = 1;
    const SInt32 low = FCSFloatBuckets::Key(-smallest), high = FCSFloatBuckets::Key(smallest);
    auto distance = [](SInt32 a, SInt32 b) { return static_cast<UInt32>(b) - static_cast<UInt32>(a); };
    UInt32 gap = 0xFFFFFFFFu;
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] <= low || keys[i - 1] >= high) gap = std::min(gap, distance(keys[i - 1], keys[i]));
    const UInt32 unit = UInt32{1} << (std::bit_width(gap) - 1);
    if (UInt64{distance(low, high)} > 3 * UInt64{unit}) {
        f.foldLow = low;
        f.foldHigh = high;
        f.foldNegative = static_cast<SInt32>(static_cast<UInt32>(low) + unit);
        f.foldPositive = static_cast<SInt32>(static_cast<UInt32>(low) + 2 * unit);
        f.foldDown = static_cast<SInt32>(distance(low, high) - 3 * unit);
    }
    for (SInt32& k : keys) k = f.Fold(k);

    // Buckets no wider than the closest two starts hold at most one each,
    // unless that would take too many.
    gap = 0xFFFFFFFFu;
    for (size_t i = 1; i < keys.size(); ++i) gap = std::min(gap, distance(keys[i - 1], keys[i]));
    const UInt32 span = distance(keys.front(), keys.back());
    f.base = keys.front();
    f.shift = static_cast<UInt32>(std::bit_width(gap) - 1);
    while ((span >> f.shift) + UInt64{1} > kMaxFloatBuckets) ++f.shift;
    f.last = span >> f.shift;
    fBucketCount = static_cast<SInt32>(f.last) + 1;
    fFloatStarts = std::make_unique_for_overwrite<SInt32[]>(size_t{f.last} + 1);
    fFloatChannels = std::make_unique_for_overwrite<SInt32[]>(size_t{f.last} + 1);
    const SInt64 width = SInt64{1} << f.shift;
    size_t i = 0;
    for (UInt32 b = 0; b <= f.last; ++b) {
        const SInt64 start = SInt64{f.base} + (SInt64{b} << f.shift);
        while (i + 1 < keys.size() && keys[i + 1] <= start) ++i;
        size_t inside = 0;
        while (i + 1 + inside < keys.size() && keys[i + 1 + inside] < start + width) ++inside;
        const UInt32 below = channels[i];
        fFloatStarts[b] = inside == 0 ? FCSFloatBuckets::kNoStart
                          : inside == 1 ? keys[i + 1]
                                        : FCSFloatBuckets::kManyStarts;
        const UInt32 from = inside == 1 ? channels[i + 1] : below;
        fFloatChannels[b] = static_cast<SInt32>(below | (from << 16));
    }
    f.starts = fFloatStarts.get();
    f.channels = fFloatChannels.get();
}

void FCSScaleLookup::Core::BuildDouble() const
{
    std::vector<double> starts;
    if (!Starts(starts)) {
        fLow = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    fLow = fValues[1];
    fSmallest = 1.0;
    bool found = false;
    for (double s : starts)
        if (s != 0 && (!found || std::fabs(s) < fSmallest)) {
            fSmallest = std::fabs(s);
            found = true;
        }
    fKeys.reserve(starts.size());
    for (double s : starts) fKeys.push_back(Key(s));
    TableSearchChannels(fView, fRange, starts, fChannels);
    // About four buckets an interval, evenly over the keys' span.
    const UInt64 span = fKeys.back() - fKeys.front();
    const UInt32 buckets = std::min<UInt32>(std::bit_ceil(static_cast<UInt32>(fKeys.size()) * 4), 1u << 16);
    fKeyBase = fKeys.front();
    while (fShift < 64 && (span >> fShift) >= buckets) ++fShift;
    fLastBucket = static_cast<UInt32>(fShift < 64 ? span >> fShift : 0);
    fBuckets.resize(static_cast<size_t>(fLastBucket) + 2);
    size_t last = 0;
    for (UInt32 b = 0; b <= fLastBucket; ++b) {
        const UInt64 start = fKeyBase + (fShift < 64 ? UInt64{b} << fShift : 0);
        while (last + 1 < fKeys.size() && fKeys[last + 1] <= start) ++last;
        fBuckets[b] = static_cast<UInt32>(last);
    }
    fBuckets[static_cast<size_t>(fLastBucket) + 1] = static_cast<UInt32>(fKeys.size() - 1);
}

UInt16 FCSScaleLookup::Core::Channel(double x) const
{
    std::call_once(fDoubleBuilt, [this] { BuildDouble(); });
    if (!(x >= fLow)) return 0;
    const UInt64 key = Key(x);
    const UInt64 b = std::min<UInt64>((key - fKeyBase) >> fShift, fLastBucket);
    // The interval lies between the bucket's first and the next bucket's.
    const UInt64* base = fKeys.data() + fBuckets[b];
    SInt32 len = static_cast<SInt32>(fBuckets[b + 1] - fBuckets[b]) + 1;
    while (len > 1) {
        const SInt32 half = len / 2;
        base = base[half] <= key ? base + half : base;
        len -= half;
    }
    return fChannels[static_cast<size_t>(base - fKeys.data())];
}

FCSScaleLookup::FCSScaleLookup(const PCEEntry& table, double range)
    : FCSScaleLookup(table, range, std::make_shared<const Core>(table, range))
{
}

FCSScaleLookup::FCSScaleLookup(const PCEEntry& table, double range, std::shared_ptr<const Core> core)
    : fTable(&table),
      fValues(table.pceValues),
      fStride(table.pceStride),
      fTableRange(table.pceRange),
      fRange(range),
      fCore(std::move(core)),
      fFloat(fCore->fFloat)
{
}

SInt32 FCSScaleLookup::IntervalCount() const
{
    return fCore->fIntervalCount;
}

SInt32 FCSScaleLookup::BucketCount() const
{
    return fCore->fBucketCount;
}

void FCSScaleLookup::Channels(const float* x, SInt32 n, UInt16* out) const
{
    if (FCSFloatChannels(fFloat, x, n, out)) return;
    for (SInt32 i = 0; i < n; ++i)
        if (fFloat.Channel(x[i]) < 0) out[i] = Channel(static_cast<double>(x[i]));
}

bool FCSScaleLookup::Matches(const PCEEntry* table, double range) const
{
    return table == fTable && table->pceValues == fValues && table->pceStride == fStride &&
           table->pceRange == fTableRange && range == fRange;
}

UInt16 FCSScaleLookup::Channel(double x) const
{
    return fCore->Channel(x);
}

bool FCSScaleLookup::CoreServes(const Core& core, const PCEEntry& table, double range)
{
    const size_t n = ReachableEntries(table, range);
    return core.fView.pceStride == table.pceStride && core.fView.pceRange == table.pceRange &&
           std::bit_cast<UInt64>(core.fRange) == std::bit_cast<UInt64>(range) && core.fValues.size() == n &&
           (n == 0 || std::memcmp(core.fValues.data(), table.pceValues, n * sizeof(double)) == 0);
}

SInt64 FCSScaleLookup::CoreBytes(const Core& core)
{
    return core.Bytes();
}

namespace {

std::atomic<bool> sLookupsEnabled{true};

// Conversions kept between reads, with the serials of the last tables
// found equal to the one they were built for (at the range they serve).
struct KeptCore {
    std::shared_ptr<const FCSScaleLookup::Core> core;
    SInt64 bytes = 0;
    UInt64 lastUse = 0;
    UInt64 rangeBits = 0;
    std::array<UInt64, 4> serials{};
    size_t nextSerial = 0;

    bool Serves(UInt64 serial, UInt64 range) const
    {
        return serial != 0 && range == rangeBits && std::find(serials.begin(), serials.end(), serial) != serials.end();
    }
    void Remember(UInt64 serial)
    {
        if (serial == 0 || std::find(serials.begin(), serials.end(), serial) != serials.end())
            return;
        serials[nextSerial] = serial;
        nextSerial = (nextSerial + 1) % serials.size();
    }
};

struct KeptCores {
    std::mutex mutex;
    std::vector<KeptCore> cores;
    SInt64 bytes = 0;
    UInt64 clock = 0;
};

KeptCores& Kept()
{
    static KeptCores* sKept = new KeptCores;   // never destroyed: reads may end after exit begins
    return *sKept;
}

// The kept conversions for this table and range, or new ones (then kept).
std::shared_ptr<const FCSScaleLookup::Core> KeptCoreFor(const PCEEntry& table, double range)
{
    KeptCores& kept = Kept();
    const UInt64 serial = table.pceSerial;
    const UInt64 rangeBits = std::bit_cast<UInt64>(range);
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // Values of a serial met before need no comparison: they have not
        // changed since (samples read in a row share their tables).
        for (KeptCore& k : kept.cores)
            if (k.Serves(serial, rangeBits)) {
                k.lastUse = ++kept.clock;
                return k.core;
            }
        // Otherwise each core is compared whole: a table that equals a kept
        // one must be compared whole anyway, and one that does not mostly
        // differs in its sizes or first values, where the comparison stops.
        for (KeptCore& k : kept.cores)
            if (FCSScaleLookup::CoreServes(*k.core, table, range)) {
                k.lastUse = ++kept.clock;
                k.Remember(serial);
                return k.core;
            }
    }
    // Built outside the lock: another read may build an equal one meanwhile.
    auto core = FCSScaleLookup(table, range).GetCore();
    const SInt64 bytes = FCSScaleLookup::CoreBytes(*core);
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.cores.push_back(KeptCore{core, bytes, ++kept.clock, rangeBits});
    kept.cores.back().Remember(serial);
    kept.bytes += bytes;
    while (kept.bytes > FCSScaleLookups::kKeptLookupBytes && kept.cores.size() > 1) {
        auto oldest = std::min_element(kept.cores.begin(), kept.cores.end() - 1,
                                       [](const KeptCore& a, const KeptCore& b) { return a.lastUse < b.lastUse; });
        kept.bytes -= oldest->bytes;
        kept.cores.erase(oldest);
    }
    return core;
}

}  // namespace

void FCSScaleLookups::SetEnabled(bool enabled)
{
    sLookupsEnabled = enabled;
}

void FCSScaleLookups::ClearKept()
{
    KeptCores& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.cores.clear();
    kept.bytes = 0;
}

void FCSScaleLookups::Build(TSArray<GParameter*>& parms, TSArray<SInt32>& ranges, SInt32 nParms, SInt32 events,
                            const PCEEntry* tableCopies)
{
    fOwned.clear();
    fByParm.assign(static_cast<size_t>(std::max<SInt32>(nParms, 0)), nullptr);
    if (!sLookupsEnabled) return;
    // Read in place: the counts bound every index.
    GParameter* const* parmAt = parms.GetData();
    const SInt32* rangeAt = ranges.GetData();
    for (SInt32 k = 0; k < nParms && k < parms.GetCount(); ++k) {
        GParameter* p = parmAt[k];
        if (p == nullptr || p->GetLogConversion() != kConvertOnScale) continue;
        bool has = false;
        const PCEEntry* table = p->GetPCETable(has);
        if (!has || table == nullptr || table->pceValues == nullptr) continue;
        if (tableCopies != nullptr) table = &tableCopies[k];
        const double range = ChannelRangeOf(k < ranges.GetCount() ? rangeAt[k] : 0);
        for (const auto& l : fOwned)
            if (l->Matches(table, range)) fByParm[static_cast<size_t>(k)] = l.get();
        if (fByParm[static_cast<size_t>(k)]) continue;
        // Building costs about two searches a table entry, less than the
        // searches of the smallest files' values; a table met before costs
        // a comparison of its values.
        if (events <= 0) continue;
        fOwned.push_back(std::make_unique<FCSScaleLookup>(*table, range, KeptCoreFor(*table, range)));
        fByParm[static_cast<size_t>(k)] = fOwned.back().get();
    }
}

namespace {

// The plans and the blocks' columns of a decode live in scratch kept per
// thread between buffers (every read decodes at least one; a nested decode
// finds it taken and uses its own).
struct DecodeScratch {
    std::vector<DecodeColumnPlan> plans;
    std::vector<WordColumnKind> kinds;
    std::vector<UInt32> masks, ints;
    std::vector<float> reals;
    std::vector<UInt8> leftAsWords;
    std::vector<UInt32> leftBits;
    std::vector<SInt32> kept;
};

// Each parameter's place in the event, output, mask, width and kind. This
// and PlanWordColumns run once a buffer and stay out of MP_ProcessData:
// inlined, they changed the code of its decode loops (16-bit columns read
// a fifth slower).
[[gnu::noinline]] void PlanDecodeColumns(std::vector<DecodeColumnPlan>& plans, SInt32 n, const SInt16* widths,
                                         UInt16* const* channels, const UInt32* masks, UInt8 type)
{
    plans.assign(static_cast<size_t>(n), DecodeColumnPlan{});
    SInt64 offset = 0;
    for (SInt32 k = 0; k < n; ++k) {
        DecodeColumnPlan& c = plans[static_cast<size_t>(k)];
        const SInt16 w = widths[k];
        c.offset = offset;
        c.out = channels[k];
        c.mask = masks ? masks[k] : 0xFFFFFFFFu;
        c.width = w;
        if (type == 2)
            c.kind = kDecodeColFloat;
        else if (type == 3 && w == 8)
            c.kind = kDecodeColDouble;
        else if (type == 4)
            c.kind = kDecodeColAscii;
        else
            c.kind = w == 1   ? kDecodeColByte
                     : w == 2 ? kDecodeColWord
                     : w == 3 ? kDecodeColInt24
                     : w == 4 ? kDecodeColInt32
                              : kDecodeColZero;
        offset += type == 2 ? 4 : (w > 0 ? w : 0);
    }
}

// Events of 32-bit words turned into columns: each column's kind and mask,
// and room for a block's integers and reals (null where none are needed).
struct WordColumns {
    WordColumnKind* kinds = nullptr;
    UInt32* masks = nullptr;
    UInt32* ints = nullptr;
    float* reals = nullptr;
};

[[gnu::noinline]] WordColumns PlanWordColumns(const MP_ReadData& r, DecodeScratch& scratch,
                                              const std::vector<DecodeColumnPlan>& plans, bool wordIntegers,
                                              SInt32 columnEvents)
{
    const SInt32 n = r.fNParms;
    WordColumns words;
    // Every entry is written before it is read.
    scratch.kinds.resize(static_cast<size_t>(n));
    scratch.masks.resize(static_cast<size_t>(n));
    words.kinds = scratch.kinds.data();
    words.masks = scratch.masks.data();
    bool reals = !wordIntegers;
    for (SInt32 k = 0; k < n; ++k) {
        const DecodeColumnPlan& c = plans[static_cast<size_t>(k)];
        WordColumnKind kind = kWordColumnReal;
        // Integers from 2^31 up are no signed integers: their reals are left to the column.
        if (wordIntegers)
            kind = c.mask <= 0x7FFFFFFFu && TableLookup(r, k) ? kWordColumnIntegerReal : kWordColumnInteger;
        words.kinds[static_cast<size_t>(k)] = kind;
        words.masks[static_cast<size_t>(k)] = c.mask;
        reals = reals || kind == kWordColumnIntegerReal;
    }
    const size_t values = static_cast<size_t>(n) * static_cast<size_t>(columnEvents);
    if (wordIntegers) {
        if (scratch.ints.size() < values) scratch.ints.resize(values);
        words.ints = scratch.ints.data();
    }
    if (reals) {
        if (scratch.reals.size() < values) scratch.reals.resize(values);
        words.reals = scratch.reals.data();
    }
    return words;
}

// A kept column whose channels are its words shifted, not cut to 16 bits
// and pinned no lower than keepBelow (a power of two): whether a block's
// channels reach keepBelow shows in its words' bits, before any is made.
bool LeavesKeptColumnAsWords(const MP_ReadData& r, SInt32 k, WordColumnKind kind, UInt32 mask)
{
    const UInt32 below = r.fKeepBelow;
    const SInt32 shift = r.fShifts[k];
    if (!std::has_single_bit(below) || r.fConvModes[k] == kConvertOnScale || shift <= 0 ||
        shift + std::bit_width(below) > 32)
        return false;
    if (kind == kWordColumnInteger) return (mask >> shift) <= 0xFFFFu;
    return kind == kWordColumnReal && TopChannel(r.fChannelRanges[k]) >= below;
}

// The columns of the record's buffer LeavesKeptColumnAsWords takes, or null.
UInt8* PlanLeftAsWords(const MP_ReadData& r, DecodeScratch& scratch, const WordColumnKind* kinds,
                             const UInt32* masks)
{
    if (r.fKeepWords == nullptr || r.fKeepStopped == nullptr || r.fKeepUsed == nullptr ||
        r.fKeepDeferredTo == nullptr)
        return nullptr;
    const SInt32 n = r.fNParms;
    scratch.leftAsWords.assign(static_cast<size_t>(n), 0);
    scratch.leftBits.assign(static_cast<size_t>(n), 0);
    bool any = false;
    for (SInt32 k = 0; k < n; ++k) {
        const bool left = r.fKeepWords[k] != nullptr && LeavesKeptColumnAsWords(r, k, kinds[k], masks[k]);
        scratch.leftAsWords[static_cast<size_t>(k)] = left ? 1 : 0;
        any = any || left;
    }
    return any ? scratch.leftAsWords.data() : nullptr;
}

// The columns of the record's buffer whose words are kept (fKeepWords),
// or null when none: a block looks at these alone, and at none once each
// has stopped.
std::vector<SInt32>* PlanKeptColumns(const MP_ReadData& r, DecodeScratch& scratch)
{
    if (r.fKeepWords == nullptr || r.fKeepStopped == nullptr) return nullptr;
    scratch.kept.clear();
    for (SInt32 k = 0; k < r.fNParms; ++k)
        if (r.fKeepWords[k] != nullptr) scratch.kept.push_back(k);
    return scratch.kept.empty() ? nullptr : &scratch.kept;
}

// A block of each such column (leftAsWords) whose words stay below
// fKeepBelow is left as words, its bits kept, its plan's output taken away
// for the block's decode; the first block that reaches it stops the column
// (marked off in leftAsWords). The bits of the words left are or-ed into
// leftBits, which go to fKeepUsed once the buffer is decoded (an atomic
// or a block and column cost more than the rest of the look). The columns
// left; 0 once every one stopped.
// Out of the decode's loop, which it made slower inlined.
[[gnu::noinline]] SInt32 LeaveBlockAsWords(MP_ReadData& r, std::vector<DecodeColumnPlan>& plans, UInt8* leftAsWords,
                                           UInt32* leftBits, const std::vector<SInt32>& kept, const UInt32* columns,
                                           bool real, const UInt32* masks, SInt32 columnEvents, SInt32 j0, SInt32 m)
{
    SInt32 left = 0;
    for (const SInt32 k : kept) {
        if (!leftAsWords[k] || plans[static_cast<size_t>(k)].out == nullptr) continue;
        std::atomic_ref<UInt8> stopped(r.fKeepStopped[k]);
        if (stopped.load(std::memory_order_relaxed)) {
            leftAsWords[k] = 0;
            continue;
        }
        // The words go to their place as their bits are read; a block found
        // in use (often by its first values) is made channels from the
        // block's own words as usual.
        const UInt32 bits =
            FCSWordsUsedBits(columns + static_cast<size_t>(k) * static_cast<size_t>(columnEvents), m, real, masks[k],
                             reinterpret_cast<UInt32*>(r.fKeepWords[k] + SInt64{j0} * 4),
                             UInt32{r.fKeepBelow} << r.fShifts[k]);
        if ((bits >> r.fShifts[k]) >= r.fKeepBelow) {
            stopped.store(1, std::memory_order_relaxed);
            leftAsWords[k] = 0;
            continue;
        }
        leftBits[k] |= bits;
        r.fKeepDeferredTo[k] = j0 + m;
        plans[static_cast<size_t>(k)].out = nullptr;
        ++left;
    }
    return left;
}

// After a block's decode: the columns left as words get their outputs
// back, and each other kept column still below fKeepBelow has the block's
// words copied to its place. Stopped columns leave kept (true while any
// is left). Out of the decode's loop, like LeaveBlockAsWords.
[[gnu::noinline]] bool KeepBlockWords(const MP_ReadData& r, std::vector<DecodeColumnPlan>& plans,
                                      UInt16* const* channels, const UInt8* leftAsWords, std::vector<SInt32>& kept,
                                      const UInt32* columns, SInt32 columnEvents, SInt32 blockNumber, SInt32 j0,
                                      SInt32 m)
{
    size_t still = 0;
    for (const SInt32 k : kept) {
        std::atomic_ref<UInt8> stopped(r.fKeepStopped[k]);
        if (leftAsWords != nullptr && leftAsWords[k]) {
            plans[static_cast<size_t>(k)].out = channels[k];
            kept[still++] = k;
            continue;
        }
        if (stopped.load(std::memory_order_relaxed)) continue;
        kept[still++] = k;
        const UInt16* made = plans[static_cast<size_t>(k)].out;
        if (made == nullptr) continue;
        // Looked at in blocks 0, 1, 2, 4, 8, ...: a column in use whose
        // first events lie low stops soon after they rise, its words
        // copied no further, while a file of many collapsed columns
        // (kept to the end) pays a few looks at each.
        const bool look = (blockNumber & (blockNumber - 1)) == 0;
        if (look && FCSHighestChannel(made + j0, m, r.fKeepBelow) >= r.fKeepBelow) {
            stopped.store(1, std::memory_order_relaxed);
            --still;
            continue;
        }
        const UInt32* from = columns + static_cast<size_t>(k) * static_cast<size_t>(columnEvents);
        // memmove stays the library's call: memcpy was expanded
        // into a string instruction slow on a block's few hundred bytes.
        std::memmove(r.fKeepWords[k] + SInt64{j0} * 4, from, static_cast<size_t>(m) * 4);
    }
    kept.resize(still);
    return still > 0;
}

}  // namespace


namespace {

bool ProcessOneBuffer(MP_ReadData& r, MPProgress& progress)
{
    progress = 0.0f;
    if (r.fReadFile >= 0 && !ReadOwnBytes(r)) {
        r.fReadFailed = 1;
        MarkDone(r);
        return false;
    }
    const SInt32 n = r.fNParms;
    const bool usable = n > 0 && r.fData && r.fChannels && r.fBytesPerValue &&
                        r.fChannels->GetCount() >= n && r.fBytesPerValue->GetCount() >= n &&
                        r.fTables && r.fUseTable && r.fChannelRanges && r.fDecades &&
                        r.fLogOffsets && r.fGains && r.fLogFlags && r.fShifts && r.fConvModes;
    if (!usable) {
        MarkDone(r);
        return false;
    }
    if (!r.fScratchFilled) FillScratch(r);

    const SInt16* widths = r.fBytesPerValue->GetData();
    UInt16* const* channels = r.fChannels->GetData();
    const UInt32* masks = r.fMasks ? r.fMasks->Get() : nullptr;
    const UInt8 order = r.fByteOrder;
    const UInt8 type = r.fDataType;

    SInt64 bytesPerEvent = 0;
    for (SInt32 k = 0; k < n; ++k) {
        const SInt16 w = type == 2 ? 4 : widths[k];
        bytesPerEvent += w > 0 ? w : 0;
    }
    const SInt32 first = r.fComp.fFirstEvent;
    SInt32 last = r.fComp.fLastEvent;
    // Never read past the bytes the buffer holds.
    if (bytesPerEvent > 0 && r.fByteCount >= 0)
        last = static_cast<SInt32>(std::min<SInt64>(last, first + SInt64{r.fByteCount} / bytesPerEvent - 1));
    if (bytesPerEvent <= 0 || first < 0) last = first - 1;
    const SInt32 count = last - first + 1;

    // Decoded in blocks of events, a column of one parameter at a time: the
    // block's bytes stay in the first-level cache, and each channel array is
    // written in runs of whole cache lines rather than one value per array
    // in turn, which made the arrays of every parameter compete for the
    // same cache sets.
    static thread_local DecodeScratch sharedScratch;
    StThreadScratch<DecodeScratch> borrowedScratch(sharedScratch);
    DecodeScratch& scratch = borrowedScratch.Get();
    std::vector<DecodeColumnPlan>& plans = scratch.plans;
    PlanDecodeColumns(plans, n, widths, channels, masks, type);
    const bool swap = (order == kOrderBig) != kHostBigEndian;
    const UInt8* const end = r.fData + std::max<SInt32>(r.fByteCount, 0);
    const SInt32 blockEvents = BlockEventsFor(bytesPerEvent);
    const SInt32 columnEvents = blockEvents + blockEvents / 2;   // room of a block's column

    // Events of four or more 32-bit words and nothing else: each block is
    // first turned into columns, its words swapped and masked in vectors,
    // rather than every value loaded from its place in the event alone.
    const bool wordEvents = count > 0 && FCSDecodesWordEvents(type, order, n, widths);
    const bool wordIntegers = wordEvents && plans.front().kind == kDecodeColInt32;
    WordColumns words;
    if (wordEvents)
        words = PlanWordColumns(r, scratch, plans, wordIntegers, columnEvents);
    WordColumnKind* const wordKinds = words.kinds;
    UInt32* const wordMasks = words.masks;
    UInt32* const wordInts = words.ints;
    float* const wordReals = words.reals;
    UInt8* leftAsWords = wordEvents ? PlanLeftAsWords(r, scratch, wordKinds, wordMasks) : nullptr;
    UInt32* const leftBits = leftAsWords != nullptr ? scratch.leftBits.data() : nullptr;
    std::vector<SInt32>* kept = wordEvents ? PlanKeptColumns(r, scratch) : nullptr;
    for (SInt32 j0 = first, m = 0, blockNumber = 0; j0 <= last; j0 += m, ++blockNumber) {
        if (((j0 - first) % kProgressStep) == 0) progress = float(j0 - first) / float(count);
        const SInt32 left = last - j0 + 1;
        m = left <= columnEvents ? left : blockEvents;
        const UInt8* block = r.fData + SInt64{j0 - first} * bytesPerEvent;
        if (wordEvents) {
            FCSWordColumns(block, n, m, swap, wordIntegers ? wordMasks : nullptr, wordInts, wordReals, columnEvents);
            // The columns left as words pass the decode by (no output), and
            // none is looked at again in the buffer once every one stopped.
            if (leftAsWords != nullptr && kept != nullptr &&
                LeaveBlockAsWords(r, plans, leftAsWords, leftBits, *kept,
                                  wordIntegers ? wordInts : reinterpret_cast<UInt32*>(wordReals), !wordIntegers,
                                  wordMasks, columnEvents, j0, m) == 0)
                leftAsWords = nullptr;
            for (SInt32 k = 0; k < n; ++k) {
                const DecodeColumnPlan& c = plans[static_cast<size_t>(k)];
                if (c.out == nullptr) continue;
                const size_t at = static_cast<size_t>(k) * static_cast<size_t>(columnEvents);
                DecodeWordColumn(r, k, c, wordKinds[static_cast<size_t>(k)], wordInts ? wordInts + at : nullptr,
                                 wordReals ? wordReals + at : nullptr, m, c.out + j0);
            }
            if (kept != nullptr &&
                !KeepBlockWords(r, plans, channels, leftAsWords, *kept,
                                wordIntegers ? wordInts : reinterpret_cast<const UInt32*>(wordReals), columnEvents,
                                blockNumber, j0, m))
                kept = nullptr;
            continue;
        }
        for (SInt32 k = 0; k < n; ++k) {
            const DecodeColumnPlan& c = plans[static_cast<size_t>(k)];
            if (c.out == nullptr) continue;
            DecodeParameterColumn(r, k, c, block + c.offset, bytesPerEvent, m, c.out + j0, order, swap, end);
        }
    }
    if (leftBits != nullptr)
        for (SInt32 k = 0; k < n; ++k)
            if (leftBits[k] != 0)
                std::atomic_ref<UInt32>(r.fKeepUsed[k]).fetch_or(leftBits[k], std::memory_order_relaxed);
    progress = count > 0 ? float(count - 1) / float(count) : 0.0f;
    MarkDone(r);
    return true;
}

}  // namespace

bool FCSDecodesWordEvents(UInt8 dataType, UInt8 byteOrder, SInt32 nParms, const SInt16* bytesPerValue)
{
    if (byteOrder == kOrderPDP11 || nParms < 4) return false;
    if (dataType == 2) return true;   // reals take 4 bytes whatever $PnB says
    // As PlanDecodeColumns takes them: 32-bit integers in any but doubles and text.
    if (dataType == 4 || bytesPerValue == nullptr) return false;
    for (SInt32 k = 0; k < nParms; ++k)
        if (bytesPerValue[k] != 4) return false;
    return true;
}

void FCSKeptWordChannels(const MP_ReadData& record, SInt32 k, const UInt8* words, SInt32 count, UInt16* out)
{
    // A column LeavesKeptColumnAsWords takes: DecodeWordColumn's shifts,
    // without a second call of it (its one call is inlined in the decode).
    const SInt32 shift = record.fShifts[k];
    if (record.fDataType == 2)
        FCSFloatTruncChannels(reinterpret_cast<const float*>(words), count, shift,
                              static_cast<UInt32>(TopChannel(record.fChannelRanges[k])), out);
    else
        FCSMaskedWordChannels(reinterpret_cast<const UInt32*>(words), count,
                              record.fMasks ? record.fMasks->Get()[k] : 0xFFFFFFFFu, shift, out);
}

bool MP_ProcessData(void* record, MPProgress& progress, SInt32 workerNumber)
{
    bool decoded = true;
    for (auto* r = static_cast<MP_ReadData*>(record); r != nullptr;) {
        if (r->fUnmapped != nullptr) MapLargeDataForWriting(r->fUnmapped, r->fUnmappedCount);
        // Taken before the record is marked done: the reader may then use it.
        MP_ReadData* next = r->fNext;
        const bool done = ProcessOneBuffer(*r, progress);
        decoded = done && decoded;
        // A record compensated here is the reader's only once the whole
        // chain has ended. A piece not compensated (or cut short) gives the
        // read up, as bytes not read do.
        if (r->fCompensate && done && !r->fReadFailed) {
            const MPWorkerFunction compensate = MPRegisteredWorkerFunction(kMP_Compensate);
            if (compensate == nullptr || !compensate(&r->fComp, progress, workerNumber) || MPStopRequested())
                r->fReadFailed = 1;
        }
        r = next;
    }
    return decoded;
}

void RegisterFCSWorkerFunctions()
{
    MPRegisterWorkerFunction(kMP_ProcessData, &MP_ProcessData);
}

namespace {

// Doubles that hold count items of each of the decode scratch arrays; 0
// for a count past what one block can hold (the scratch is then not valid).
SInt32 FCSDecodeScratchDoubles(SInt64 count)
{
    static_assert(sizeof(PCEEntry*) <= sizeof(double) && alignof(PCEEntry*) <= alignof(double));
    const SInt64 bytes = count * static_cast<SInt64>(sizeof(PCEEntry*) + 4 * sizeof(double) + 2 * sizeof(SInt32) +
                                                     2 * sizeof(UInt8));
    const SInt64 doubles = (bytes + static_cast<SInt64>(sizeof(double)) - 1) / static_cast<SInt64>(sizeof(double));
    return doubles < INT32_MAX ? static_cast<SInt32>(doubles) : 0;
}

}  // namespace

FCSDecodeScratch::FCSDecodeScratch(SInt32 slots, SInt32 nParms)
    : fSlots(std::max<SInt32>(slots, 0)),
      fNParms(std::max<SInt32>(nParms, 0)),
      fBlock(FCSDecodeScratchDoubles(SInt64{fSlots} * fNParms))
{
    const size_t count = static_cast<size_t>(fSlots) * static_cast<size_t>(fNParms);
    fValid = fSlots > 0 && fNParms > 0 && fBlock.Get() != nullptr;
    if (!fValid)
        return;
    char* p = reinterpret_cast<char*>(fBlock.Get());
    auto take = [&p, count]<class T>(T*& out) {
        out = reinterpret_cast<T*>(p);
        p += count * sizeof(T);
    };
    take(fTables);
    take(fChannelRanges);
    take(fDecades);
    take(fLogOffsets);
    take(fGains);
    take(fShifts);
    take(fConvModes);
    take(fUseTable);
    take(fLogFlags);
}

void FCSDecodeScratch::Assign(MP_ReadData& record, SInt32 slot)
{
    const SInt32 base = slot * fNParms;
    record.fTables = fTables + base;
    record.fUseTable = fUseTable + base;
    record.fChannelRanges = fChannelRanges + base;
    record.fDecades = fDecades + base;
    record.fLogOffsets = fLogOffsets + base;
    record.fGains = fGains + base;
    record.fLogFlags = fLogFlags + base;
    record.fShifts = fShifts + base;
    record.fConvModes = fConvModes + base;
}

void FCSFillDecodeScratch(MP_ReadData& record, PCEEntry* tableCopies)
{
    FillScratch(record, tableCopies);
    record.fScratchFilled = 1;
}
