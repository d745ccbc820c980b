/*
 * Holds a parameter's event values as 16-bit channels and converts between channels and scale
 * values, linear or logarithmic. SetDataRange and SetAxisValues store a range and derive from it
 * the shifts, top channel and mask that the event accessors apply, so the range has to be set
 * before events are read or written. CreateDataArray allocates the handle that the accessors and
 * the monotonic routines share, and Purge frees it. Scale conversions run through a pair of
 * inverse formulas, with RoundChannel producing whole channels. Time data can be tested for
 * falling values and repaired in place.
 */
#include "Source/Data/Parameters/SParameter.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MemoryMgmt/SLargeDataHandle.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

SString TimeParmName("Time");
SString CytomationTimeParmName("DSP(Time)");
SString EvParmName("Event #");

SParameter::SParameter() { Init(); }

// The object owns the handle in fData: it is freed here or in Purge, which nulls the pointer so
// that it is not freed twice.
SParameter::~SParameter()
{
    if (fData != nullptr) SMemoryManager::MyDisposeHandle(fData);
}

void SParameter::Init() { fMonotonicChecked = 0; }

// ---- description ----

void SParameter::GetDescriptor(SString& out) { out.Assign(fName); }

// The caller owns the returned string, as with the pointer forms of GetAxisLabel and
// GetShortLabel.
SString* SParameter::GetDescriptor() { return new SString(fName); }

void SParameter::GetAxisLabel(SString& out, GenericPreferences*) { out.Assign(fName); }

SString* SParameter::GetAxisLabel(GenericPreferences*) { return new SString(fName); }

void SParameter::SetName(const SString& name)
{
    fName.Assign(name);
    fName.Trim(2, " \t");
}

void SParameter::SetName(const char* text, SInt32 length)
{
    // What Trim(2, " \t") leaves, without copying the blanks first.
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        --length;
    fName.Assign(text, length);
}

// Ignores case, whereas IsNamedNoCase wants identical bytes: "fsc" matches "FSC" here but not
// there.
bool SParameter::IsNamed(const SString& name) const { return fName.IsEqualCaseless(name); }

bool SParameter::IsNamedNoCase(const SString& name) const
{
    // The same bytes, compared in place: a read compares every parameter's
    // name with others.
    return fName.Length() == name.Length() &&
           (fName.Length() <= 0 || std::memcmp(fName.Data(), name.Data(), static_cast<size_t>(fName.Length())) == 0);
}

void SParameter::SetGain(float gain)
{
    // The linear formula divides by fGain, so zero must not get in. Negative gains pass through
    // here, while the text form turns them into 1.
    if (gain == 0.0f || std::isnan(gain)) gain = 1.0f;
    fGain = gain;
}

namespace {

// A plain decimal ("1.0", "0.01") of at most 24 bits of digits and ten
// decimals, as strtof reads it: the digits and the power of ten are exact
// floats, so their quotient rounds as the full conversion does. False for
// any other text (signs, blanks, exponents, trailing bytes).
bool ShortDecimalGain(const char* d, SInt32 n, float& value)
{
    // Ten decimals at most are accepted below, so the count of decimals stays inside this table.
    static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    UInt32 digits = 0;
    // -1 until the point is seen, then the number of digits after it. "0.01" ends with digits 1
    // and decimals 2, giving 1 / 100.
    SInt32 decimals = -1;
    bool any = false;
    for (SInt32 i = 0; i < n; ++i) {
        const char c = d[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // A second point also lands here and fails, since it is no digit.
        if (static_cast<unsigned>(c - '0') > 9) return false;
        digits = digits * 10 + static_cast<UInt32>(c - '0');
        // Tested after each digit, so the next multiplication by ten stays far below the 32-bit
        // limit.
        if (digits > (UInt32{1} << 24)) return false;
        if (decimals >= 0 && ++decimals > 10) return false;
        any = true;
    }
    if (!any) return false;
    value = static_cast<float>(digits) / kTens[decimals < 0 ? 0 : decimals];
    return true;
}

}  // namespace

void SParameter::SetGain(const SString& text)
{
    float gain = 0.0f;
    // Read by hand when plain: every parameter's gain keyword comes here.
    if (!ShortDecimalGain(text.Data(), text.Length(), gain) && text.CopyTo(gain) != 1) gain = 0.0f;
    // Written as a negated test so that NaN, which compares false with everything, also becomes 1,
    // along with zero, negative and unreadable gains.
    if (!(gain > 0.0f)) gain = 1.0f;
    fGain = gain;
}

// Unchecked, the stored range is returned as it stands. Checked, it must lie within 1 ..
// 2^fDataLength; for 10 bits, 1024 passes and 1025 is reported and replaced by 1024.
UInt32 SParameter::GetDataRange(bool check)
{
    if (!check) {
        if (fDataLength <= 0 && fRange == 0)
            AssertionFailed("fDataLength > 0 or fRange > 0", "Source/Data/Sample/SParameter", __LINE__);
        return fRange;
    }
    // With 32 bits the range is accepted unexamined, even 0.
    if (fDataLength == 32) return fRange;
    if (fRange != 0 && fDataLength > 0 && fDataLength < 32 &&
        static_cast<UInt64>(fRange) <= (UInt64{1} << fDataLength))
        return fRange;
    Notify(105, "");
    // A length outside 1 .. 31 offers no range to fall back on, so the result is then 0.
    UInt32 range = (fDataLength > 0 && fDataLength < 32) ? (UInt32{1} << fDataLength) : 0;
    SetDataRange(range);
    return fRange;
}

void SParameter::GetShortLabel(SString& out) const
{
    if (fName.IsBlank())
        out.Assign("Unknown");
    else
        out.Assign(fName);
}

SString* SParameter::GetShortLabel() const
{
    SString* s = new SString;
    GetShortLabel(*s);
    return s;
}

void SParameter::GetParmInfo(ParameterInfo& info)
{
    info.bits = fDataLength;
    info.range = static_cast<SInt32>(fRange);
    info.log = fLog;
    info.logOffset = static_cast<float>(fLogOffset);
    info.decades = fDecades;
    info.gain = fGain;
    float savedGain = fGain;
    // The conversion reads fGain, so a positive file gain stands in for it during the call. Both
    // the normal path and the catch must put the old gain back.
    if (fFileGain > 0.0f) fGain = fFileGain;
    try {
        info.topValue = static_cast<float>(ChannelToScale(static_cast<SInt32>(fRange), false, true));
    } catch (...) {
        fGain = savedGain;
        throw;
    }
    fGain = savedGain;
    // The name is stored as a Pascal string: a length byte, then at most 255 characters, because
    // the length has to fit in that byte.
    SInt32 n = std::min<SInt32>(fName.Length(), 255);
    info.name[0] = static_cast<unsigned char>(n);
    fName.CopyTo(reinterpret_cast<char*>(info.name + 1), 0, n);
    info.stain.Assign(fExtraText1);
}

// ---- range converters ----

void SParameter::SetDataRange(UInt32 range)
{
    fRange = range;
    ComputeRangeConverters();
}

void SParameter::ComputeRangeConverters()
{
    // A zero range has no highest bit and no top channel, so the converters keep their earlier
    // values.
    if (fRange == 0) return;
    // The shifts bring the range to [256, 512) and [4096, 8192): the
    // distance of its highest bit from theirs.
    const SInt32 high = std::bit_width(fRange) - 1;
    // A range of 1024 has its highest bit at 10, giving shifts of 2 and -2; a negative shift means
    // shift left by that amount.
    fByteShift = static_cast<SInt16>(high - 8);
    f4096Shift = static_cast<SInt16>(high - 12);
    fChannelTop = static_cast<UInt16>(std::min<UInt32>(fRange - 1, 0xFFFF));
    if (fRange > 2000000000u) {
        fChannelMask = 0xFFFF;
    } else {
        // Ones up to the highest bit of the top channel (at least one).
        const UInt32 r = fRange - 1;
        // For a range of 1000 the top channel is 999, which needs 10 bits, so the mask is 1023.
        // The mask can therefore admit values above fChannelTop, which GetShort pins on reading.
        const SInt32 bits = r > 1 ? std::bit_width(r) : 1;
        fChannelMask = static_cast<UInt16>((UInt64{1} << bits) - 1);   // the mask is 16 bits wide
    }
}

void SParameter::GetAxisValues(UInt8& log, double& offset, float& decades, float& range)
{
    log = fLog;
    offset = fLogOffset;
    decades = fDecades;
    range = static_cast<float>(fRange);
}

void SParameter::SetAxisValues(UInt8 log, double offset, float decades, SInt32 range)
{
    fLog = log;
    fLogOffset = offset;
    fDecades = decades;
    fRange = static_cast<UInt32>(range);
    // The shifts, top channel and mask depend on fRange and must follow each change of it.
    ComputeRangeConverters();
}

// ---- data ----

SInt64 SParameter::GetSize() { return fData ? GetHandleSize(reinterpret_cast<Handle>(fData)) : 0; }

bool SParameter::IsLoaded() { return fData != nullptr; }

bool SParameter::IsCompensated() { return false; }

// Passing -1 keeps the current event count. The old array is released before the new one is
// requested, so a failure leaves the parameter without data.
void SParameter::CreateDataArray(SInt32 n)
{
    if (n != -1) fNumEvents = n;
    Purge();
    SInt64 bytes = 2 * static_cast<SInt64>(std::max<SInt32>(fNumEvents, 0));
    // A count the memory manager cannot take is a memory failure, not a check.
    if (fNumEvents < 0 || bytes >= MoreMemoryThanWeCanConceiveOf) Throw_(memFullErr);
    // Event arrays are large and written at once: they get huge pages.
    Handle h = MyNewLargeDataHandle(static_cast<SInt32>(bytes));
    if (h == nullptr) h = MyNewLargeDataHandle(static_cast<SInt32>(bytes));
    // The decoder writes through the array: never hand on a null one.
    if (h == nullptr) Throw_(memFullErr);
    fData = reinterpret_cast<UInt16**>(h);
}

void SParameter::Purge()
{
    if (fData != nullptr) SMemoryManager::MyDisposeHandle(fData);
    fData = nullptr;
    // The monotonic answer belonged to the freed values; clearing the flag makes IsMonotonic scan
    // the next array.
    fMonotonicChecked = 0;
}

// Returns null without data. Otherwise the handle is locked so that the block cannot move while
// the pointer is in use; call Unlock when done with it.
UInt16* SParameter::Lock()
{
    if (fData == nullptr) return nullptr;
    HLock(reinterpret_cast<Handle>(fData));
    return *fData;
}

void SParameter::Unlock()
{
    if (fData != nullptr) HUnlock(reinterpret_cast<Handle>(fData));
}

// Like the other single-event accessors, this checks neither fData nor the index, so data must be
// loaded and i within the array. With a range of 1024, channel 1023 becomes 1023 >> 2 = 255.
UInt8 SParameter::GetByte(SInt32 i)
{
    UInt32 v = (*fData)[i];
    v = fByteShift >= 0 ? (v >> fByteShift) : (v << -fByteShift);
    return static_cast<UInt8>(v);
}

UInt16 SParameter::Get4096(SInt32 i)
{
    UInt32 v = (*fData)[i];
    v = f4096Shift >= 0 ? (v >> f4096Shift) : (v << -f4096Shift);
    return static_cast<UInt16>(v);
}

UInt16 SParameter::GetShort(SInt32 i)
{
    const UInt16 v = (*fData)[i];
    return v <= fChannelTop ? v : fChannelTop;
}

UInt16 SParameter::GetShortUnPinned(SInt32 i) { return (*fData)[i]; }

// Masks rather than pins: with a range of 1024, 1025 is stored as 1. Callers wanting saturation
// must pin first, as SetScaleValue does.
void SParameter::SetShort(SInt32 i, UInt16 value) { (*fData)[i] = value & fChannelMask; }

void SParameter::SetByte(SInt32 i, UInt8 value) { (*fData)[i] = value; }

double SParameter::GetScaleValue(SInt32 i, bool randomize)
{
    return ChannelToScale(GetShort(i), randomize, true, 0);
}

void SParameter::SetScaleValue(SInt32 i, double x)
{
    SetShort(i, static_cast<UInt16>(ScaleToChannel(x, true)));
}

// ---- conversions ----

double SParameter::FormulaScaleToChannel(double x) const
{
    // fLogOffset is the scale value of channel 0, and fDecades spans the whole range. With offset
    // 1, 4 decades and range 1024, x = 100 gives 2 * 1024 / 4 = 512.
    if (fLog) return std::log10(x / fLogOffset) * static_cast<float>(fRange) / fDecades;
    return static_cast<double>(fGain) * x;
}

double SParameter::FormulaChannelToScale(double channel) const
{
    if (fLog) return fLogOffset * std::pow(10.0, channel * fDecades / static_cast<float>(fRange));
    return channel / fGain;
}

// Truncates toward zero after a nudge of 0.01, so a result just short of a whole channel through
// floating-point error still reaches it: 511.995 gives 512, but 511.9 gives 511.
SInt32 SParameter::RoundChannel(double c, bool pin) const
{
    // Saturate first: converting an out-of-range double to an integer is
    // undefined, and a scale value may lie anywhere.
    constexpr double kLo = std::numeric_limits<SInt32>::min();
    constexpr double kHi = std::numeric_limits<SInt32>::max();
    double r = c >= 0 ? std::trunc(c + 0.01) : std::trunc(c - 0.01);
    // A logarithm of a negative ratio is NaN, which would pass through the comparisons and the
    // clamp unchanged.
    if (std::isnan(r)) r = 0;
    if (pin) {
        double top = static_cast<double>(fRange) - 1.0;
        if (r > top) r = top;
        // Tested after the upper limit so that a zero range, whose top is -1, still yields 0.
        if (r < 0) r = 0;
    }
    r = std::clamp(r, kLo, kHi);
    return static_cast<SInt32>(r);
}

float SParameter::ScaleToFloatChannel(double x) { return static_cast<float>(FormulaScaleToChannel(x)); }

SInt32 SParameter::ScaleToChannel(double x, bool pin) { return RoundChannel(FormulaScaleToChannel(x), pin); }

UInt8 SParameter::ScaleToByte(double x)
{
    // Pinning keeps the channel from being negative, so the unsigned cast and the shift are well
    // defined.
    UInt32 c = static_cast<UInt32>(ScaleToChannel(x, true));
    c = fByteShift >= 0 ? (c >> fByteShift) : (c << -fByteShift);
    return static_cast<UInt8>(c);
}

// Reaching this body is reported as a failed check, yet it still returns a value: the channel is
// pinned and undithered whatever the flags say.
double SParameter::ChannelToScale(SInt32 channel, bool randomize, bool pin, SInt32)
{
    AssertionFailed("SParameter::ChannelToScale", "Source/Data/Sample/SParameter", __LINE__);
    (void)randomize;
    (void)pin;
    // Capped so that a range above the signed maximum does not turn negative. The inner max keeps
    // the clamp's bounds in order when the range is 0.
    SInt32 top = static_cast<SInt32>(std::min<UInt32>(fRange, 0x7FFFFFFF));
    return ChannelToScaleF(static_cast<float>(std::clamp(channel, 0, std::max(top - 1, 0))));
}

double SParameter::ChannelToScaleF(float channel) { return FormulaChannelToScale(channel); }

// Converts between a fraction of the axis and a scale value. The way back goes through a whole
// channel and is not pinned, so the fraction moves in steps of 1 / fRange and may fall outside 0
// .. 1.
void SParameter::Convert(float& scale, float& fraction, bool toScale)
{
    if (toScale)
        scale = static_cast<float>(ChannelToScaleF(static_cast<float>(fRange) * fraction));
    else
        fraction = static_cast<float>(ScaleToChannel(scale, false)) / static_cast<float>(fRange);
}

// ---- time parameters ----

bool SParameter::IsTime(const SString& name)
{
    // Every parameter of a read is asked: names of other lengths go at once.
    const SInt32 n = name.Length();
    if (n != TimeParmName.Length() && n != CytomationTimeParmName.Length()) return false;
    return name.IsEqualCaseless(TimeParmName) || name.IsEqualCaseless(CytomationTimeParmName);
}

bool SParameter::IsEventNumber(const SString& name) { return name.IsEqualCaseless(EvParmName); }

bool SParameter::IsTime() { return IsTime(fName); }

bool SParameter::IsEventNumber() { return IsEventNumber(fName); }

bool SParameter::HasCustomLookup() { return false; }

// Scans once and keeps the answer until Purge. Without events or data the answer is true.
bool SParameter::IsMonotonic()
{
    if (fMonotonicChecked) return fMonotonic != 0;
    fMonotonicChecked = 1;
    fMonotonic = 1;
    if (fNumEvents > 0 && fData != nullptr) {
        SInt32 maxValue = GetShort(0);
        for (SInt32 i = 1; i < fNumEvents; ++i) {
            SInt32 v = GetShort(i);
            // Compared with the running maximum, not the previous event, so a slow decline made of
            // small steps is still noticed once it exceeds kTimeSlop.
            if (v < maxValue - kTimeSlop) {
                fMonotonic = 0;
                break;
            }
            maxValue = std::max(maxValue, v);
        }
    }
    return fMonotonic != 0;
}

// Walks the events with a running maximum m. A fall of more than kTimeSlop opens a drop, d being
// the last event before it; once values return near m, the stretch is rewritten in place.
void SParameter::MakeMonotonic()
{
    const SInt32 n = fNumEvents;
    if (n <= 1 || fData == nullptr) {
        fMonotonic = 1;
        return;
    }
    auto v = [this](SInt32 i) { return static_cast<SInt32>(GetShort(i)); };
    auto set = [this](SInt32 i, SInt32 value) { SetShort(i, static_cast<UInt16>(value)); };
    SInt32 m = v(0);
    const SInt32 w = n / 10;
    bool dropping = false;
    SInt32 d = 0;
    SInt32 i = 1;
    while (i < n) {
        const SInt32 vi = v(i);
        // The last event is kept out of this branch so that a drop still open there is closed by
        // the code below.
        if (vi < m - kTimeSlop && i < n - 1) {
            if (!dropping) {
                d = std::max(i - 1, 0);
                dropping = true;
            }
            m = std::max(m, vi);
            ++i;
            continue;
        }
        if (dropping) {
            SInt32 s = i + 1;
            // Before a recovery is accepted, up to a tenth of all events after it must not
            // decrease. With fewer than 20 events w is at most 1 and this look-ahead is skipped.
            if (i + 1 < n && w > 1) {
                SInt32 k = i + 1;
                bool decrease = false;
                for (;;) {
                    if (v(k) < v(k - 1)) {
                        decrease = true;
                        break;
                    }
                    if (k + 1 >= n || k + 1 >= i + w) break;
                    ++k;
                }
                if (decrease) {
                    m = std::max(m, vi);
                    // The recovery did not hold: resume past the decrease with the drop still open
                    // and d unchanged.
                    i = k + 2;
                    continue;
                }
                s = k + 1;
            }
            if (s < n - 1) {
                // vi may lie slightly below the value at d, so search back for an event not above
                // vi; a line from there to i cannot fall.
                SInt32 b = -1;
                for (SInt32 j = d; j >= 0; --j) {
                    if (v(j) <= vi) {
                        b = j;
                        break;
                    }
                }
                if (b >= 0) {
                    const SInt32 vb = v(b);
                    // Interpolates between the two ends: with vb = 100 at b and vi = 108 four
                    // events later, the three between become 102, 104 and 106.
                    for (SInt32 j = 1; b + j < i; ++j) set(b + j, vb + (j * (vi - vb)) / (i - b));
                } else {
                    // Every event up to d is above vi, so there is no starting point for a line
                    // and all earlier events take vi.
                    for (SInt32 j = 0; j < i; ++j) set(j, vi);
                }
            } else {
                // Too few events follow the recovery to rely on it, so the value before the drop
                // is held to the end.
                const SInt32 vd = v(d);
                for (SInt32 j = d; j < n; ++j) set(j, vd);
            }
            dropping = false;
        }
        m = std::max(m, v(i));
        ++i;
    }
    // The last event has no successor to confirm it, so even a fall within kTimeSlop is levelled
    // here.
    if (v(n - 1) < v(n - 2)) set(n - 1, v(n - 2));
    fMonotonic = 1;
}
