/*
 * Turns the raw event bytes of a sample into 16-bit channel numbers, one output array per
 * parameter. The worker function takes a record, copies each parameter's scale settings into the
 * record's scratch arrays, limits the event range to the bytes at hand, then walks the buffer
 * value by value. Each value is loaded in the file's byte order, converted by table, formula or
 * shift, and stored under its event index. The scratch arrays are slices of one shared block, so a
 * record needs its slice assigned before it is processed. Completion is signalled by atomic flags,
 * set on failure too.
 */
#include "Source/FCSAndRelated/FCSDataDecoder.h"

#include "Source/Sample/GParameter.h"
#include "Source/Sample/PCETables.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;
constexpr UInt8 kOrderBig = 1;
constexpr UInt8 kOrderPDP11 = 3;

// The bytes are copied with memcpy because p may be unaligned, and swapped only when file and host
// order differ. Order 1 with bytes 12 34 (hex) loads as 0x3412 on a little-endian host and is
// swapped to 0x1234.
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
    // The high 16-bit word comes first, but each word has its low byte first: bytes 34 12 78 56
    // (hex) give 0x12345678. No plain swap yields this, so it is assembled by hand.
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

// There is no 3-byte integer type to copy into, so the value is built by shifts, which give the
// same result on either host order.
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
        // Pinning at every digit keeps v * 10 far inside 64 bits however wide the field is, and
        // once v is at the limit further digits leave it there. The text " 1 23" reads as 123.
        if (c >= '0' && c <= '9') v = std::min<UInt64>(v * 10 + (c - '0'), 0xFFFFFFFFull);
    }
    return static_cast<UInt32>(v);
}

// Highest channel a parameter of this range can store.
inline double TopChannel(double range)
{
    // The negated test also sends NaN here. A range of 1024 has top channel 1023; above 65536 the
    // 16-bit channel sets the limit.
    if (!(range >= 1.0) || range > 65536.0) return 65535.0;
    return range - 1.0;
}

inline UInt32 ShiftInteger(UInt32 v, SInt32 shift)
{
    // C++ leaves shifts of 32 or more undefined for a 32-bit value, so they are answered here. A
    // positive shift goes right (1023 by 2 gives 255), a negative one left (255 by -2 gives 1020).
    if (shift >= 32 || shift <= -32) return 0;
    return shift >= 0 ? (v >> shift) : (v << -shift);
}

// The channel of a real value on the parameter's scale: its lookup table,
// else its log or linear formula; rounded with a 0.01 nudge away from zero
// and pinned to 0 .. range - 1.
UInt16 ScaleConvert(const MP_ReadData& r, SInt32 k, double x, bool fromInteger)
{
    const double range = r.fChannelRanges[k];
    double c;
    if (r.fUseTable[k]) {
        const PCEEntry* e = r.fTables[k];
        const SInt32 stride = std::max<SInt32>(e->pceStride, 1);
        const double* v = e->pceValues;
        const double tableSteps = static_cast<double>(e->pceRange / static_cast<UInt32>(stride));
        // The search may not pass the end of the table, so the smaller of the parameter's and the
        // table's step counts is used.
        const double steps = std::min(range / stride, tableSteps);
        // Integers are compared at float precision, so 16777217 is looked up as 16777216.
        if (fromInteger) x = static_cast<float>(x);
        // Below the second entry the channel is 0. Written as a negation, the test also catches
        // NaN, and the step count is checked first so that a table too short is not read.
        if (steps < 1.0 || !(x >= v[1])) return 0;
        // Halving search over ascending entries. With 256 steps and x between v[100] and v[101], p
        // goes 128, 64, 96, 112, 104, 100, 102, 101. It can end one entry too high, which the line
        // after the loop corrects to 100; the stride then turns the entry into a channel.
        SInt32 p = static_cast<SInt32>(steps * 0.5);
        for (SInt32 step = p / 2; step > 0; step /= 2)
            p += x >= v[p] ? step : -step;
        c = x >= v[p] ? double(stride) * p : double(stride) * (p - 1);
    } else if (r.fLogFlags[k]) {
        // With offset 1, 4 decades and range 1024, x = 100 gives 2 * 1024 / 4 = 512. Where the
        // logarithm or the division has no meaning, -1 leads to channel 0.
        c = (x > 0 && r.fLogOffsets[k] > 0 && r.fDecades[k] != 0)
                ? std::log10(x / r.fLogOffsets[k]) * range / r.fDecades[k]
                : -1.0;
    } else {
        c = x * r.fGains[k];
    }
    // The nudge keeps a result such as 511.9999999 from falling to 511, while 511.98 still becomes
    // 511.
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
    // The cast to 32 bits is defined only because larger values returned above. Shifting in 64
    // bits then lets a left shift of up to 31 grow without overflow until the result is pinned:
    // 5000 with shift 0 and range 1024 gives 1023.
    const UInt64 i = static_cast<UInt64>(static_cast<SInt32>(x));
    UInt64 v;
    if (shift >= 0)
        v = shift >= 32 ? 0 : i >> shift;
    else
        v = -shift >= 32 ? ~UInt64{0} : i << -shift;
    return static_cast<UInt16>(std::min<double>(static_cast<double>(v), top));
}

// Off the scale path the result is not pinned to the range; only its low 16 bits are kept. The
// shift has to bring the value down far enough: 262143 shifted by 2 gives 65535, the largest that
// fits.
inline UInt16 IntegerToChannel(const MP_ReadData& r, SInt32 k, UInt32 v)
{
    if (r.fConvModes[k] == kConvertOnScale) return ScaleConvert(r, k, static_cast<double>(v), true);
    return static_cast<UInt16>(ShiftInteger(v, r.fShifts[k]));
}

// Step 1: working copies of each parameter's scale settings.
void FillScratch(MP_ReadData& r)
{
    // A missing or short parameter list is no error: such a parameter gets a linear scale, gain 1,
    // no shift and conversion mode 0.
    GParameter* const* parms = r.fParms ? r.fParms->GetData() : nullptr;
    const SInt32 nParms = r.fParms ? r.fParms->GetCount() : 0;
    const SInt32* ranges = r.fRanges ? r.fRanges->GetData() : nullptr;
    const SInt32 nRanges = r.fRanges ? r.fRanges->GetCount() : 0;
    for (SInt32 k = 0; k < r.fNParms; ++k) {
        GParameter* p = k < nParms && parms ? parms[k] : nullptr;
        bool has = false;
        PCEEntry* table = p ? p->GetPCETable(has) : nullptr;
        r.fTables[k] = table;
        // ScaleConvert follows the table pointer unchecked, relying on this flag being set only
        // when both table and values exist.
        r.fUseTable[k] = (has && table && table->pceValues) ? 1 : 0;
        // The reader checked every range (and re-read it after the wide
        // data were reconfigured); a range held as a negative number is a
        // range of 2^31 or more.
        const SInt32 range = k < nRanges && ranges ? ranges[k] : 0;
        // A range of 0 stands for 2^32. The unsigned cast turns a stored -2147483648 back into
        // 2147483648.
        r.fChannelRanges[k] = range != 0 ? static_cast<double>(static_cast<UInt32>(range)) : 4294967296.0;
        r.fDecades[k] = p ? p->GetDecades() : 0.0;
        r.fLogOffsets[k] = p ? p->GetLogOffset() : 0.0;
        r.fGains[k] = p ? p->GetGain() : 1.0;
        r.fLogFlags[k] = p && p->IsLog() ? 1 : 0;
        r.fShifts[k] = p ? p->Get32BitShift() : 0;
        r.fConvModes[k] = p ? p->GetLogConversion() : 0;
    }
}

// Call this last. The release stores make the channels written before them visible to a thread
// that reads a flag with acquire, and once the buffer is flagged free its bytes must no longer be
// read.
void MarkDone(MP_ReadData& r)
{
    std::atomic_ref<UInt8>(r.fDecoded).store(1, std::memory_order_release);
    if (r.fBufferFree) std::atomic_ref<UInt8>(*r.fBufferFree).store(1, std::memory_order_release);
}

constexpr SInt32 kProgressStep = 4096;

}  // namespace

// The smallest all-ones mask that covers channels 0 to range - 1: ranges 1000 and 1024 both give
// 1023. Zero or a negative number, which is how ranges from 2^31 up are held, keeps all bits.
UInt32 FCSValueMask(SInt32 range)
{
    if (range <= 0) return 0xFFFFFFFFu;
    return static_cast<UInt32>(std::bit_ceil(static_cast<UInt32>(range)) - 1);
}

bool MP_ProcessData(void* record, MPProgress& progress, SInt32)
{
    MP_ReadData& r = *static_cast<MP_ReadData*>(record);
    progress = 0.0f;
    const SInt32 n = r.fNParms;
    const bool usable = n > 0 && r.fData && r.fChannels && r.fBytesPerValue &&
                        r.fChannels->GetCount() >= n && r.fBytesPerValue->GetCount() >= n &&
                        r.fTables && r.fUseTable && r.fChannelRanges && r.fDecades &&
                        r.fLogOffsets && r.fGains && r.fLogFlags && r.fShifts && r.fConvModes;
    // The flags are set even for an unusable record, so that whoever waits on them is not left
    // waiting; the false result tells the failure apart.
    if (!usable) {
        MarkDone(r);
        return false;
    }
    FillScratch(r);

    const SInt16* widths = r.fBytesPerValue->GetData();
    UInt16* const* channels = r.fChannels->GetData();
    const UInt32* masks = r.fMasks ? r.fMasks->Get() : nullptr;
    const UInt8 order = r.fByteOrder;
    const UInt8 type = r.fDataType;

    SInt64 bytesPerEvent = 0;
    for (SInt32 k = 0; k < n; ++k) {
        // Type 2 values take 4 bytes whatever the width list says, matching the step of p in the
        // loop below.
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

    // The buffer starts at event first, while the output arrays are indexed by the absolute event
    // number j, so they must reach up to last.
    const UInt8* p = r.fData;
    for (SInt32 j = first; j <= last; ++j) {
        if (((j - first) % kProgressStep) == 0) progress = float(j - first) / float(count);
        for (SInt32 k = 0; k < n; ++k) {
            UInt16* out = channels[k];
            UInt16 c;
            if (type == 2) {
                const float x = std::bit_cast<float>(Load32(p, order));
                p += 4;
                c = r.fConvModes[k] == kConvertOnScale ? ScaleConvert(r, k, x, false)
                                                       : RealToChannel(x, r.fShifts[k], r.fChannelRanges[k]);
            } else if (type == 3 && widths[k] == 8) {
                const double x = std::bit_cast<double>(Load64(p, order));
                p += 8;
                c = r.fConvModes[k] == kConvertOnScale ? ScaleConvert(r, k, x, false)
                                                       : RealToChannel(x, r.fShifts[k], r.fChannelRanges[k]);
            } else if (type == 4) {
                const SInt32 w = widths[k];
                const UInt32 v = LoadAscii(p, w) & (masks ? masks[k] : 0xFFFFFFFFu);
                p += w;
                c = IntegerToChannel(r, k, v);
            } else {
                switch (widths[k]) {
                    // Bits above the range (instrument flags) are dropped
                    // here: a stored channel is read pinned, not masked.
                    case 1:
                        // One- and two-byte values already fit a channel and are stored without
                        // scaling or shifting. With mask 1023, the word 0xFC05 in the next case
                        // becomes 5.
                        c = static_cast<UInt16>(*p & (masks ? masks[k] : 0xFFFFFFFFu));
                        p += 1;
                        break;
                    case 2:
                        c = static_cast<UInt16>(Load16(p, order) & (masks ? masks[k] : 0xFFFFFFFFu));
                        p += 2;
                        break;
                    case 3:
                        c = IntegerToChannel(r, k, Load24(p, order) & (masks ? masks[k] : 0xFFFFFFFFu));
                        p += 3;
                        break;
                    case 4:
                        c = IntegerToChannel(r, k, Load32(p, order) & (masks ? masks[k] : 0xFFFFFFFFu));
                        p += 4;
                        break;
                    default:
                        // A width the reader would have refused: skip it.
                        c = 0;
                        p += widths[k] > 0 ? widths[k] : 0;
                        break;
                }
            }
            // A null array means the parameter is not wanted; its bytes were still stepped over,
            // which keeps p in line for the next one.
            if (out) out[j] = c;
        }
    }
    // Progress stops just short of 1 (0.999 for 1000 events); the flags, not this number, tell
    // that the work is done.
    progress = count > 0 ? float(count - 1) / float(count) : 0.0f;
    MarkDone(r);
    return true;
}

void RegisterFCSWorkerFunctions()
{
    MPRegisterWorkerFunction(kMP_ProcessData, &MP_ProcessData);
}

// Each array holds one row of nParms entries per slot. Its size is read from fSlots and fNParms,
// so the class must declare those two before the arrays, as members are initialized in declaration
// order.
FCSDecodeScratch::FCSDecodeScratch(SInt32 slots, SInt32 nParms)
    : fSlots(std::max<SInt32>(slots, 0)),
      fNParms(std::max<SInt32>(nParms, 0)),
      fTables(fSlots * fNParms),
      fUseTable(fSlots * fNParms),
      fChannelRanges(fSlots * fNParms),
      fDecades(fSlots * fNParms),
      fLogOffsets(fSlots * fNParms),
      fGains(fSlots * fNParms),
      fLogFlags(fSlots * fNParms),
      fShifts(fSlots * fNParms),
      fConvModes(fSlots * fNParms)
{
    fValid = fSlots > 0 && fNParms > 0 && fTables.Get() && fUseTable.Get() && fChannelRanges.Get() &&
             fDecades.Get() && fLogOffsets.Get() && fGains.Get() && fLogFlags.Get() && fShifts.Get() &&
             fConvModes.Get();
}

// Slot 2 with 10 parameters gets entries 20 to 29. The slot is not checked and must lie below the
// slot count. The record only borrows the memory, and records processed at the same time need
// different slots, because decoding writes into them.
void FCSDecodeScratch::Assign(MP_ReadData& record, SInt32 slot)
{
    const SInt32 base = slot * fNParms;
    record.fTables = fTables.Get() + base;
    record.fUseTable = fUseTable.Get() + base;
    record.fChannelRanges = fChannelRanges.Get() + base;
    record.fDecades = fDecades.Get() + base;
    record.fLogOffsets = fLogOffsets.Get() + base;
    record.fGains = fGains.Get() + base;
    record.fLogFlags = fLogFlags.Get() + base;
    record.fShifts = fShifts.Get() + base;
    record.fConvModes = fConvModes.Get() + base;
}

namespace {

// Reports that no sample has a compensator and does nothing for the rest, so callers need no null
// check for the service.
class HeadlessReadCompensation : public IReadCompensationService {
public:
    bool HasCompensator(FSample*) override { return false; }
    void PreCompensate(FSample*, MP_CompData&, SInt32) override {}
    bool LinkParameters(FSample*, TSArray<GParameter*>&) override { return false; }
    void ClearLinks(FSample*) override {}
    void ReleaseCompStructures(FSample*, MP_CompData&) override {}
    void SetCompensated(FSample*) override {}
};

}  // namespace

// The fallback instance is made on the first call and shared from then on, which is harmless as it
// holds no state.
template <>
IReadCompensationService& ServiceSlot<IReadCompensationService>::Default()
{
    static HeadlessReadCompensation sHeadless;
    return sHeadless;
}
