/*
 * Pins down the exact texts and numbers that the formatting and parsing functions give: floats,
 * grouped integers, dates, times, quoting and natural ordering. Three small helpers turn the
 * out-parameter style of the float functions into a returned std::string, so that one case fits
 * one comparison. Larger sets of cases sit in tables, and their loops stream the input into the
 * failure message to name the row that broke. The tests share no object, but the locale test
 * changes process-wide state and puts it back before it ends.
 */
#include "SClass/Strings/SStringFormat.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/Strings/SString.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>

namespace {

std::string Nice(float x, SInt16 sig)
{
    SString out;
    Float2NiceString(x, out, sig);
    return Str(out);
}

std::string NiceD(double x, SInt16 sig)
{
    SString out;
    Double2NiceString(x, out, sig);
    return Str(out);
}

std::string Sci(float x, SInt16 sig)
{
    SString out;
    Float2SciString(x, out, sig);
    return Str(out);
}

struct NiceCase {
    float x;
    // A positive count asks for significant figures and drops trailing zeros, so 0.5 at 4 stays
    // 0.5. A negative count asks for that many decimals and keeps them, so 2.0 at -2 is 2.00.
    SInt16 sig;
    const char* expected;
};

TEST(SStringFormat, FloatNiceStringExamples)
{
    // The rows sit on both sides of the switch to scientific form: 99999 is written out while
    // 100000 becomes 1.e5, and 0.01 is written out while 0.0099 becomes 9.9e-3. The point stays in
    // 1.e5 even though no decimals follow it.
    const NiceCase cases[] = {
        {1234.5678f, 4, "1235"},  {0.5f, 4, "0.5"},        {99999.0f, 4, "99999"},
        {123456.0f, 4, "1.235e5"}, {100000.0f, 4, "1.e5"},  {0.0005f, 4, "5.e-4"},
        {-0.25f, 4, "-0.25"},      {3.14159f, -2, "3.14"},  {2.0f, -2, "2.00"},
        {0.0f, 4, "0"},            {0.0f, 0, "0"},          {0.01f, 3, "0.01"},
        {0.0099f, 3, "9.9e-3"},    {-123456.0f, 4, "-1.235e5"}, {1.0f, 3, "1"},
        {12.5f, 3, "12.5"},        {0.0123456f, 3, "0.0123"}, {2.0e-7f, 2, "2.e-7"},
    };
    for (const NiceCase& c : cases)
        EXPECT_EQ(Nice(c.x, c.sig), c.expected) << c.x << " with " << c.sig;
}

TEST(SStringFormat, SinglePrecisionBoundNearestToLowLimitIsScientific)
{
    // The float nearest 0.009999 lies just below the double bound.
    float x = 0.009999f;
    // Guards the premise: were the float not below the bound, the check after it would exercise
    // the fixed form instead.
    ASSERT_LT(static_cast<double>(x), 0.009999);
    // 9.999e-3 rounds with a carry past the first digit; the exponent stays.
    EXPECT_EQ(Nice(x, 3), "10.e-3");
}

TEST(SStringFormat, DoubleNiceString)
{
    EXPECT_EQ(NiceD(1234.5678, 4), "1235");
    EXPECT_EQ(NiceD(0.000123456789, 4), "1.235e-4");
    EXPECT_EQ(NiceD(2.0, -3), "2.000");
    // Twelve figures are more than a float can hold, so a detour through single precision would
    // show here.
    EXPECT_EQ(NiceD(1.0 / 3.0, 12), "0.333333333333");
    EXPECT_EQ(NiceD(0.0, 5), "0");
    // Beyond the single-precision range the figures are still right.
    EXPECT_EQ(NiceD(1e300, 4), "1.e300");
    EXPECT_EQ(NiceD(-2.5e-50, 3), "-2.5e-50");
    EXPECT_EQ(Nice(std::numeric_limits<float>::infinity(), 3), "inf");
    // Huge fixed texts are written whole, not cut to a buffer.
    EXPECT_EQ(NiceD(1e30, -1).size(), std::string("1000000000000000019884624838656.0").size());
}

TEST(SStringFormat, ScientificRoundingCarry)
{
    // 9.996 carries to 10.0, which still has three figures, and an exponent of zero is not
    // written.
    EXPECT_EQ(Sci(9.996f, 3), "10.0");
    EXPECT_EQ(Sci(123456.0f, 4), "1.235e5");
    EXPECT_EQ(Sci(0.0f, 3), "0");
    // NaN has no digits to write and comes out like zero.
    EXPECT_EQ(Sci(std::nanf(""), 3), "0");
    EXPECT_EQ(Sci(-0.00042f, 2), "-4.2e-4");
    // A count of zero still gives one figure.
    EXPECT_EQ(Sci(5.0f, 0), "5");
    // One figure: a carry keeps its second digit (9.6 is not 1).
    EXPECT_EQ(Sci(9.6f, 1), "10");
}

TEST(SStringFormat, FixedNotation)
{
    SString out;
    // With a positive count the texts fit "third argument - 1 - fourth argument" decimals: 3 and 0
    // give two decimals, hence 3.14 and not 3.142, while 2 and 2 give -1, which means none.
    Float2String(3.14159f, out, 3, 0);
    EXPECT_EQ(Str(out), "3.14");
    Float2String(1.5f, out, 20, 0);   // decimals limited to 9
    EXPECT_EQ(Str(out), "1.5");
    Double2String(100.0, out, 2, 2);  // no decimals, no point to strip
    EXPECT_EQ(Str(out), "100");
    // The limit of 9 that cut the count of 20 above does not apply to a negative count.
    Double2String(0.1, out, -20, 0);  // exactly 20 decimals, nothing stripped
    EXPECT_EQ(Str(out), "0.10000000000000000555");
}

TEST(SStringFormat, DecimalPointWhateverTheLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that this pointer refers to.
    std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so the skip has no locale to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    std::string nice = Nice(0.5f, 3);
    SString in("2.5");
    double d = 0;
    EXPECT_EQ(in.CopyTo(d), 1);
    // Both conversions have run under the comma locale by now, so the old one can return before
    // their results are compared.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(nice, "0.5");
    EXPECT_EQ(d, 2.5);
}

TEST(SStringFormat, IntegerWithCommas)
{
    // 999 and 1000 are the two sides of the first comma, and 1000005 shows that zeros inside a
    // group are kept. A negative number gets no commas.
    const std::pair<SInt32, const char*> cases[] = {
        {0, "0"},         {999, "999"},          {1000, "1,000"},
        {1234567, "1,234,567"}, {1000005, "1,000,005"}, {-5000, "-5000"},
        {2147483647, "2,147,483,647"}, {100000, "100,000"},
    };
    SString out;
    for (const auto& c : cases) {
        IntegerWithCommas(c.first, out);
        EXPECT_EQ(Str(out), c.second) << c.first;
    }
}

TEST(SStringFormat, EngineeringAbbreviation)
{
    // A is the last step: 1e12 is 1A, and a thousand times more stays in that unit as 1000A.
    const std::pair<float, const char*> cases[] = {
        {1500.0f, "1.5K"}, {2500000.0f, "2.5M"}, {999.0f, "999"},     {0.0f, "0"},
        {-1500.0f, "-1.5K"}, {3.0e9f, "3G"},     {1.0e12f, "1A"},     {1.0e15f, "1000A"},
    };
    SString out;
    for (const auto& c : cases) {
        IntegerWithEngineeringAbbr(c.first, out);
        EXPECT_EQ(Str(out), c.second) << c.first;
    }
    // Dividing infinity by 1000 leaves infinity, so a scaling loop that waits for a small value
    // would hang. Returning is all that is tested; the text is not looked at.
    IntegerWithEngineeringAbbr(std::numeric_limits<float>::infinity(), out);   // ends
    IntegerWithEngineeringAbbr(std::nanf(""), out);
    EXPECT_EQ(Str(out), "0");
}

TEST(SStringFormat, CardinalStrings)
{
    // The space after the suffix is part of the result. 11, 12 and 13 take th although they end in
    // 1, 2 and 3.
    const std::pair<SInt32, const char*> cases[] = {
        {1, "1st "}, {2, "2nd "},  {3, "3rd "},   {4, "4th "},   {11, "11th "}, {12, "12th "},
        {13, "13th "}, {21, "21st "}, {22, "22nd "}, {111, "111st "}, {0, "0th "},
    };
    SString out;
    for (const auto& c : cases) {
        NumToCardinalString(c.first, out);
        EXPECT_EQ(Str(out), c.second) << c.first;
    }
}

TEST(SStringFormat, TimeToSeconds)
{
    struct Case {
        const char* text;
        bool ok;
        SInt32 seconds;
    };
    // The first field is hours, so 10 is 36000 and 2:30 is 2 * 3600 + 30 * 60 = 9000. Minutes and
    // seconds stop at 59, a fourth field is ignored, and 999999 hours would overflow SInt32.
    const Case cases[] = {
        {"1:02:03", true, 3723}, {"1:60:00", false, 0}, {"10", true, 36000},
        {"2:30", true, 9000},    {"0:0:60", false, 0},  {"-1:00:00", false, 0},
        {"", true, 0},           {"1:2:3:4", true, 3723}, {"999999:00:00", false, 0},
    };
    for (const Case& c : cases) {
        SString text(c.text);
        // A start value that no row expects shows that the result is written on failure too, where
        // it must be 0.
        SInt32 seconds = -7;
        EXPECT_EQ(StringTimeToSeconds(text, seconds), c.ok) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
}

TEST(SStringFormat, DatesParseAndPrint)
{
    UInt32 seconds = 99;
    EXPECT_TRUE(StringToDate(SString("3/5/2009"), seconds));
    DateTimeRec d;
    SecondsToDate(seconds, &d);
    EXPECT_EQ(d.year, 2009);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 5);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 0);

    SString out;
    DateToString(seconds, out);
    EXPECT_EQ(Str(out), "3/5/09");

    // Beyond the clock's range a year is taken a century earlier.
    EXPECT_TRUE(StringToDate(SString("7/4/2041"), seconds));
    SecondsToDate(seconds, &d);
    // The unsigned 32-bit count of seconds starts in 1904 and runs out in 2040, so 2041 cannot be
    // held and becomes 2041 - 100 = 1941.
    EXPECT_EQ(d.year, 1941);

    // The nonzero start shows that a failed parse clears the result.
    seconds = 5;
    EXPECT_FALSE(StringToDate(SString("no date here"), seconds));
    EXPECT_EQ(seconds, 0u);
}

TEST(SStringFormat, CurrentDateForms)
{
    SString numeric;
    GetNumericDateStr(numeric);
    ASSERT_EQ(numeric.Length(), 8);
    UInt32 now = 0;
    GetDateTime(&now);
    DateTimeRec d;
    SecondsToDate(now, &d);
    char expected[40];
    std::snprintf(expected, sizeof expected, "%04d%02d%02d", d.year, d.month, d.day);
    EXPECT_EQ(Str(numeric), expected);

    SString both;
    SString date;
    GetDateAndTimeStr(both, kShortDateForm);
    GetDateStr(date, kShortDateForm);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Str(both).rfind(Str(date) + ", ", 0), 0u) << Str(both);
    // The time part carries seconds: h:mm:ss.
    std::string time = Str(both).substr(static_cast<size_t>(date.Length()) + 2);
    EXPECT_EQ(std::count(time.begin(), time.end(), ':'), 2) << time;
}

TEST(SStringFormat, NaturalOrder)
{
    struct Case {
        const char* a;
        const char* b;
        bool caseSensitive;
        SInt32 expected;
    };
    // Digit runs compare by value, so 2 comes before 10, and a decimal part counts as a fraction:
    // 1.25 is below 1.5, and 1.5 equals 1.50. When one text is a prefix of the other, the shorter
    // comes first.
    const Case cases[] = {
        {"Sample 2", "sample 10", false, -1},
        {"abc", "abd", true, -1},
        {"x1.5", "x1.50", true, 0},
        {"file9", "file10", true, -1},
        {"a2b", "a10b", true, -1},
        {"1.25", "1.5", true, -1},
        {"", "", true, 0},
        {"", "a", true, -1},
        {"a", "", true, 1},
        {"abc", "ABC", false, 0},
        {"abc", "ABC", true, 1},
        {"a1", "a1b", true, -1},
        {"a1b", "a1", true, 1},
        {"a", "1", true, 1},
        {"ab", "a1", true, -1},       // a non-digit against a digit sorts first
        {"007", "7", true, 0},
        {"x10", "x9", true, 1},
        {"1234567890", "1234567891", true, -1},   // long runs read as doubles
        {"\x8E", "a", true, -1},      // bytes compare signed: 128-255 first
        // After a point the later runs take digits only: 1.2 = 1.2, then 10 > 9.
        {"v1.2.10", "v1.2.9", true, 1},
    };
    for (const Case& c : cases) {
        SInt32 la = static_cast<SInt32>(std::strlen(c.a));
        SInt32 lb = static_cast<SInt32>(std::strlen(c.b));
        // Compared for equality, so the function has to return exactly -1, 0 or 1 and not just the
        // right sign.
        EXPECT_EQ(CompareComponents(c.a, la, c.b, lb, c.caseSensitive), c.expected)
            << c.a << " vs " << c.b;
    }
}

TEST(SStringFormat, QuotedAndIsOneOf)
{
    // A single quote inside the text becomes a double quote, so it cannot end the quoted text
    // early. Null is treated as empty.
    EXPECT_EQ(Str(Quoted("ab'c")), "'ab\"c'");
    EXPECT_EQ(Str(Quoted("")), "''");
    EXPECT_EQ(Str(Quoted(nullptr)), "''");
    EXPECT_TRUE(IsOneOf('.', cFloatingChars));
    EXPECT_FALSE(IsOneOf('e', cFloatingChars));
    EXPECT_FALSE(IsOneOf('\0', cFloatingChars));   // the set's terminator is no member
    EXPECT_FALSE(IsOneOf('a', nullptr));
}

}  // namespace
