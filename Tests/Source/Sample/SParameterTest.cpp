/*
 * Checks how a parameter turns its stored 16-bit channels into bytes, 4096-step values, scale
 * values and fractions, and how it handles gain, names, range repair, its data array and falling
 * values. BaseParm sets up the description directly, and most data tests run Fill, then one
 * operation, then read the channels back. Expected values are written out by hand, except for gain
 * text, where strtof supplies them. The notification double and the allocation limit outlive a
 * single test, so the tests that change them put them back. A closing test covers the free
 * function that turns a stated range into bits.
 */
#include "Source/Data/Parameters/SParameter.h"
#include "Source/Data/Parameters/ParameterKinds.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

#include <vector>

namespace {

// The base with its description set directly, as the sample parameter does.
class BaseParm : public SParameter {
public:
    BaseParm(UInt32 range, SInt16 bits = 16, float gain = 1.0f)
    {
        fDataLength = bits;
        fGain = gain;
        SetDataRange(range);
    }
    // Writes the three log fields straight into the base, bypassing any setter. Scale values then
    // follow offset * 10^(channel * decades / range).
    void SetLogScale(double offset, float decades)
    {
        fLog = 1;
        fLogOffset = offset;
        fDecades = decades;
    }
    // The array has to exist before SetShort can write into it, so CreateDataArray comes first and
    // also sets the event count that Values reads. SetShort masks each value, so the range must
    // cover the test data: with a range of 1024, a value of 1024 would be stored as 0.
    void Fill(const std::vector<UInt16>& values)
    {
        CreateDataArray(static_cast<SInt32>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) SetShort(static_cast<SInt32>(i), values[i]);
    }
    std::vector<UInt16> Values()
    {
        std::vector<UInt16> out;
        for (SInt32 i = 0; i < fNumEvents; ++i) out.push_back(GetShort(i));
        return out;
    }
};

// The shifts come from the power of two at or below the range, the mask from the one at or above
// it. For 1000 these are 2^9 and 2^10, giving 9 - 8 = 1, 9 - 12 = -3 and 1024 - 1 = 1023. The mask
// stops at 0xFFFF because channels are 16 bits wide, and a range of 1 still gets a mask of 1.
TEST(SParameterTest, RangeConvertersFollowTheRange)
{
    struct Case {
        UInt32 range;
        SInt16 byteShift, shift4096;
        UInt16 mask;
    } cases[] = {
        {1024, 2, -2, 1023},     {256, 0, -4, 255},       {128, -1, -5, 127},
        {65536, 8, 4, 0xFFFF},   {1000, 1, -3, 1023},     {4096, 4, 0, 4095},
        {262144, 10, 6, 0xFFFF}, {0xFFFFFFFFu, 23, 19, 0xFFFF},
        // Either side of a power of two, the smallest ranges and the widest masked one.
        {1, -8, -12, 1},         {2, -7, -11, 1},         {3, -7, -11, 3},
        {257, 0, -4, 511},       {4097, 4, 0, 8191},      {2000000000u, 22, 18, 0xFFFF},
    };
    for (const Case& c : cases) {
        BaseParm p(c.range);
        EXPECT_EQ(p.GetByteShift(), c.byteShift) << c.range;
        EXPECT_EQ(p.Get4096Shift(), c.shift4096) << c.range;
        EXPECT_EQ(p.GetChannelMask(), c.mask) << c.range;
    }
}

TEST(SParameterTest, PerEventAccessorsShiftAndMask)
{
    BaseParm p(1024);
    p.Fill({1023, 512, 4});
    // A positive shift moves right and a negative one left. With a range of 1024 the byte is 1023
    // >> 2 = 255, and the 4096-step value is 1023 << 2 = 4092.
    EXPECT_EQ(p.GetByte(0), 255);
    EXPECT_EQ(p.GetByte(1), 128);
    EXPECT_EQ(p.Get4096(0), 4092);
    EXPECT_EQ(p.Get4096(2), 16);
    p.SetShort(2, 0x0FFF);   // stored masked
    EXPECT_EQ(p.GetShortUnPinned(2), 1023);
    // SetByte does not undo the byte shift: 200 is stored as channel 200, not as 200 << 2 = 800.
    p.SetByte(1, 200);       // the byte itself becomes the channel
    EXPECT_EQ(p.GetShort(1), 200);
}

TEST(SParameterTest, ScaleToChannelRoundsTowardZeroAfterANudge)
{
    BaseParm p(1024);
    // The nudge goes away from zero before the fraction is dropped: 99.995 reaches 100 while 99.98
    // stays at 99, and -0.995 becomes -1. Pinning then holds the result within 0 to 1023. Even
    // unpinned, 1e30 must stop at the largest SInt32, since converting an out-of-range double to
    // an integer is undefined in C++.
    struct Case {
        double scale;
        bool pin;
        SInt32 channel;
    } cases[] = {
        {99.995, false, 100}, {99.98, false, 99},  {-0.995, false, -1}, {-0.995, true, 0},
        {1029.0, false, 1029}, {1029.0, true, 1023}, {512.0, true, 512}, {1e30, false, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(p.ScaleToChannel(c.scale, c.pin), c.channel) << c.scale;
}

TEST(SParameterTest, FormulaConversionsLinearAndLog)
{
    // A linear scale value is the channel divided by the gain, 100 / 2 = 50, and the way back
    // multiplies.
    BaseParm lin(1024, 16, 2.0f);
    EXPECT_DOUBLE_EQ(lin.ChannelToScaleF(100.0f), 50.0);
    EXPECT_EQ(lin.ScaleToChannel(50.0, true), 100);

    BaseParm log(1000);
    // Four decades over 1000 channels put 250 channels in each decade, so channel 250 is 10^1 and
    // channel 1000 is 10^4. Backwards, 100 is two decades up, which is channel 500.
    log.SetLogScale(1.0, 4.0f);
    EXPECT_NEAR(log.ChannelToScaleF(250.0f), 10.0, 1e-9);
    EXPECT_NEAR(log.ChannelToScaleF(1000.0f), 10000.0, 1e-6);
    EXPECT_EQ(log.ScaleToChannel(10.0, true), 250);
    EXPECT_NEAR(log.ScaleToFloatChannel(100.0), 500.0f, 1e-3);

    BaseParm offset(1024);
    // The offset is the scale value at channel 0, and three decades above 10 end at 10000 when the
    // channel equals the range.
    offset.SetLogScale(10.0, 3.0f);
    EXPECT_NEAR(offset.ChannelToScaleF(0.0f), 10.0, 1e-12);
    EXPECT_NEAR(offset.ChannelToScaleF(1024.0f), 10000.0, 1e-6);
}

TEST(SParameterTest, ConvertBetweenFractionAndScale)
{
    BaseParm p(1024);
    float scale = 0, fraction = 0.5f;
    // The flag picks the direction: true writes the scale from the fraction, 0.5 * 1024 = 512, and
    // false writes the fraction from the scale. The fraction is cleared in between so that the
    // second result can't be left over from the first.
    p.Convert(scale, fraction, true);
    EXPECT_FLOAT_EQ(scale, 512.0f);
    fraction = 0;
    p.Convert(scale, fraction, false);
    EXPECT_FLOAT_EQ(fraction, 0.5f);
}

TEST(SParameterTest, GainFromNumberAndText)
{
    BaseParm p(1024);
    // Zero and NaN fall back to a gain of 1 by either route. A negative number is kept when given
    // as a number, but as text it also falls back to 1.
    struct Case {
        float number;
        const char* text;
        float fromNumber, fromText;
    } cases[] = {{0.0f, "0", 1.0f, 1.0f}, {-2.0f, "-2", -2.0f, 1.0f}, {2.5f, "2.5", 2.5f, 2.5f},
                 {NAN, "x", 1.0f, 1.0f}};
    for (const Case& c : cases) {
        p.SetGain(c.number);
        EXPECT_EQ(p.GetGain(), c.fromNumber) << c.text;
        p.SetGain(SString(c.text));
        EXPECT_EQ(p.GetGain(), c.fromText) << c.text;
    }
}

// Gain texts read as strtof reads them, to the bit: plain decimals near the
// limits of a hand-read short decimal and texts that need the full reader.
TEST(SParameterTest, GainTextReadsAsTheCLibraryDoes)
{
    BaseParm p(1024);
    // 16777217 needs more than the 24 significant bits of a float and reads as 16777216, so its
    // neighbours probe the rounding. Others carry leading zeros, spaces, a sign, an exponent, a
    // hex prefix or trailing text.
    std::vector<std::string> texts = {"1.0", "1", "1.", ".5", "0.01", "0.1", "3.3333333", "16777216", "16777217",
                                      "16777215.5", "0.0000000001", "0.00000000012", "1234567.891", "7.0000001",
                                      "0.30000001", "2.5 ", " 2.5", "+2.5", "1e2", "1.0.0", ".", "", "0x10",
                                      "00000000000001.5", "9.99999999", "4294967296", "0.2", "0.7", "33.3"};
    // Every decimal of up to eight digits with the point anywhere, sampled.
    for (UInt32 digits = 1; digits < 100000000; digits = digits * 7 + 3) {
        const std::string whole = std::to_string(digits);
        // Both ends are included, so 73 yields ".73", "7.3" and "73.".
        for (size_t point = 0; point <= whole.size(); ++point)
            texts.push_back(whole.substr(0, point) + "." + whole.substr(point));
    }
    for (const std::string& text : texts) {
        char* end = nullptr;
        float expected = std::strtof(text.c_str(), &end);
        // strtof leaves end at the start of the text when it converts nothing, as with "." or an
        // empty text.
        const bool read = end != text.c_str() && !text.empty() && text.find_first_not_of(' ') != std::string::npos;
        // Written as a negated comparison so that NaN would take the fallback of 1 along with zero
        // and negative values.
        if (!read || !(expected > 0.0f)) expected = 1.0f;
        p.SetGain(SString(text.c_str()));
        // Comparing bits rather than values catches a difference in the last place and gives no
        // tolerance for rounding.
        EXPECT_EQ(std::bit_cast<UInt32>(p.GetGain()), std::bit_cast<UInt32>(expected)) << '"' << text << '"';
    }
}

TEST(SParameterTest, TimeAndEventNumberNames)
{
    // Case is ignored but the whole name must match: "Times" and "Time-A" are not time, and
    // "Event" without its number sign is not the event number. "dsp(time)" is accepted as a
    // further spelling of time.
    struct Case {
        const char* name;
        bool time, event;
    } cases[] = {{"Time", true, false},     {"TIME", true, false},    {"dsp(time)", true, false},
                 {"Time-A", false, false},  {"Times", false, false},  {"Event #", false, true},
                 {"EVENT #", false, true},  {"Event", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(SParameter::IsTime(SString(c.name)), c.time) << c.name;
        EXPECT_EQ(SParameter::IsEventNumber(SString(c.name)), c.event) << c.name;
    }
}

TEST(SParameterTest, NamesAreTrimmedAndCompared)
{
    BaseParm p(1024);
    p.SetName(SString("FSC-A \t "));
    EXPECT_STREQ(static_cast<const char*>(p.Name()), "FSC-A");
    // IsNamed matches across upper and lower case, while IsNamedNoCase wants the letters exactly
    // as stored.
    EXPECT_TRUE(p.IsNamed(SString("fsc-a")));
    EXPECT_FALSE(p.IsNamedNoCase(SString("fsc-a")));
    EXPECT_TRUE(p.IsNamedNoCase(SString("FSC-A")));
    SString label;
    p.GetShortLabel(label);
    EXPECT_STREQ(static_cast<const char*>(label), "FSC-A");
    // A name of blanks trims to nothing, and the short label then reads "Unknown".
    p.SetName(SString("  "));
    p.GetShortLabel(label);
    EXPECT_STREQ(static_cast<const char*>(label), "Unknown");
}

TEST(SParameterTest, CheckedRangeRepairsRangeAndBitsWithNotice105)
{
    BaseParm ok(1024, 10);
    EXPECT_EQ(ok.GetDataRange(true), 1024u);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // Ten bits hold 2^10 = 1024 channels, so a range of 4096 is cut to 1024. The mask must follow
    // the repaired range, and the repair raises a single notice.
    BaseParm tooBig(4096, 10);
    EXPECT_EQ(tooBig.GetDataRange(true), 1024u);
    EXPECT_EQ(tooBig.GetChannelMask(), 1023);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Range & Bits"), std::string::npos);

    BaseParm full(0xFFFFFFFFu, 32);
    EXPECT_EQ(full.GetDataRange(true), 0xFFFFFFFFu);
    // The notices are kept in a shared double, so the one raised above would otherwise still be
    // there for later tests.
    TheNotificationDouble().Reset();
}

TEST(SParameterTest, UncheckedRangeOfNothingIsAFailedCheck)
{
    BaseParm p(0, 0);
    try {
        p.GetDataRange(false);
        // FAIL records the failure and returns from the test, so the catch below sees only what
        // GetDataRange throws.
        FAIL() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
}

TEST(SParameterTest, DataArrayIsMadeSizedAndPurged)
{
    BaseParm p(1024);
    p.CreateDataArray(1000);
    EXPECT_TRUE(p.IsLoaded());
    // The size is in bytes: 1000 events of two bytes each.
    EXPECT_EQ(p.GetSize(), 2000);
    EXPECT_EQ(p.GetNumEvents(), 1000);
    p.CreateDataArray(-1);   // keeps the count
    EXPECT_EQ(p.GetSize(), 2000);
    p.Purge();
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_EQ(p.GetSize(), 0);
}

TEST(SParameterTest, DataArrayThatCannotBeHadThrowsMemFull)
{
    BaseParm p(1024);
    p.CreateDataArray(10);
    // Leaves 4096 bytes of headroom over what is already allocated, far less than the 10,000,000
    // bytes that five million channels need.
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 4096);
    try {
        p.CreateDataArray(5'000'000);
        // The limit is put back on both paths, before FAIL returns here and first thing in the
        // catch, so that it can't starve later allocations.
        SetAllocationLimitForTesting(-1);
        FAIL() << "allocation beyond the limit succeeded";
    } catch (const LException& e) {
        SetAllocationLimitForTesting(-1);
        EXPECT_EQ(e.GetErrorCode(), -108);
    }
    // The ten-event array from before is gone as well: a failed resize leaves the parameter
    // unloaded rather than with its old data.
    EXPECT_FALSE(p.IsLoaded());   // no null array behind a success
    EXPECT_EQ(p.GetDataPtr(), nullptr);

    try {
        // 1,500,000,000 * 2 bytes exceeds the SInt32 maximum of 2,147,483,647, so the byte count
        // must be checked before it is narrowed.
        p.CreateDataArray(1'500'000'000);   // 3 GB of channels: refused, not wrapped
        FAIL() << "an impossible count was accepted";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), -108);
    }
}

TEST(SParameterTest, MonotonicCheckAllowsSmallFallsAndIsForgottenOnPurge)
{
    BaseParm p(1024);
    // The falls here are 2, 3 and 2, all tolerated. MakeMonotonic leaves the inner ones alone and
    // only lifts the final 11 to the 13 before it.
    p.Fill({10, 8, 12, 9, 13, 11});
    EXPECT_TRUE(p.IsMonotonic());
    p.MakeMonotonic();
    EXPECT_EQ(p.Values(), (std::vector<UInt16>{10, 8, 12, 9, 13, 13}));

    // A fall of 5, from 20 to 15, is too large to pass.
    p.Fill({10, 20, 15, 30});
    EXPECT_FALSE(p.IsMonotonic());
    p.SetShort(2, 25);
    EXPECT_FALSE(p.IsMonotonic());   // cached until the data are purged
    p.Purge();
    p.Fill({10, 20, 25, 30});
    EXPECT_TRUE(p.IsMonotonic());
}

std::vector<UInt16> Rising(SInt32 n)
{
    std::vector<UInt16> v(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<UInt16>(i);
    return v;
}

TEST(SParameterTest, MakeMonotonicRampsAFallInTheMiddle)
{
    BaseParm p(16384);
    std::vector<UInt16> v = Rising(10000);
    // Events 5000 to 5009 drop to 4950 to 4959, and event 5010 is back above the last good value,
    // 4999. A straight ramp between those two points restores one channel per event, which is why
    // the result equals the undisturbed run.
    for (SInt32 i = 5000; i < 5010; ++i) v[static_cast<size_t>(i)] = static_cast<UInt16>(i - 50);
    p.Fill(v);
    p.MakeMonotonic();
    EXPECT_EQ(p.Values(), Rising(10000));
    EXPECT_TRUE(p.IsMonotonic());
}

TEST(SParameterTest, MakeMonotonicFlattensALateOrEndlessFall)
{
    // Recovers within the last tenth.
    BaseParm late(16384);
    std::vector<UInt16> v = Rising(1000);
    for (SInt32 i = 950; i < 960; ++i) v[static_cast<size_t>(i)] = static_cast<UInt16>(i - 50);
    late.Fill(v);
    late.MakeMonotonic();
    std::vector<UInt16> expected = Rising(1000);
    // Once flattening starts it runs to the end, so even the good values from event 960 on are
    // replaced by 949, the last value before the fall.
    for (SInt32 i = 949; i < 1000; ++i) expected[static_cast<size_t>(i)] = 949;
    EXPECT_EQ(late.Values(), expected);

    // Never recovers.
    BaseParm never(16384);
    v = Rising(1000);
    // The values run from 850 to 899 and never get back to 949, so the same expected result
    // applies.
    for (SInt32 i = 950; i < 1000; ++i) v[static_cast<size_t>(i)] = static_cast<UInt16>(i - 100);
    never.Fill(v);
    never.MakeMonotonic();
    EXPECT_EQ(never.Values(), expected);
}

TEST(SParameterTest, MakeMonotonicWithoutLookAheadRampsAtOnce)
{
    BaseParm p(1024);
    std::vector<UInt16> v = Rising(15);
    // The ramp runs from 6 at event 6 to 9 at event 9 and fills the two zeros with 7 and 8.
    v[7] = 0;
    v[8] = 0;
    p.Fill(v);
    p.MakeMonotonic();
    EXPECT_EQ(p.Values(), Rising(15));

    BaseParm one(1024);
    one.Fill({7});
    one.MakeMonotonic();
    EXPECT_EQ(one.Values(), std::vector<UInt16>{7});
}

}  // namespace

// The power of two a stated range rounds up to, which the reader of wide
// data, the time ticks and the export's linear scale all take.
TEST(ParameterKindsTest, StatedRangeBitsHoldTheRange)
{
    struct Case {
        double range;
        SInt32 bits;
        bool roundedUp;
    };
    // The fraction is dropped first, so 1.9 counts as 1 and needs 0 bits, and 1000.7 rounds up to
    // 2^10. An exact power such as 1024 is not reported as rounded. Above 4000000000, and for NaN,
    // the answer is 32 bits with no rounding reported.
    const Case kCases[] = {
        {0.5, 0, false},          {1.0, 0, false},       {1.9, 0, false},     {2.0, 1, false},
        {3.0, 2, true},           {1000.7, 10, true},    {1024.0, 10, false}, {1025.0, 11, true},
        {262144.0, 18, false},    {2147483649.0, 32, true}, {4000000000.0, 32, true},
        {4000000001.0, 32, false}, {1e12, 32, false},    {std::nan(""), 32, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.range);
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // the flag unwritten in either case.
        bool rounded = !c.roundedUp;
        EXPECT_EQ(StatedRangeBits(c.range, &rounded), c.bits);
        EXPECT_EQ(rounded, c.roundedUp);
        EXPECT_EQ(StatedRangeBits(c.range), c.bits);
    }
}
