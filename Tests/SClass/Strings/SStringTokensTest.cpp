/*
 * Exercises SString's text operations: splitting, trimming, stripping, replacing, quoting,
 * counting up names, reading numbers and turning four-byte codes into text. Most tests build a
 * fresh SString for each row of a table, run one method on it and compare the result, converted by
 * Str, with a literal. The others make several calls on one object, so each expectation there
 * depends on what the calls before it left behind, and their order matters.
 */
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <string>
#include <vector>

namespace {

// Splits the text with GetTokens and copies the pieces into standard strings, so that a table row
// can be compared as one value.
std::vector<std::string> Tokens(const std::string& text, const char* delimiters, UInt32 flags,
                                const char* trimSet = nullptr)
{
    SString s(text.data(), static_cast<SInt32>(text.size()));
    SStringArray tokens;
    SInt32 n = s.GetTokens(tokens, delimiters, flags, trimSet);
    std::vector<std::string> out;
    for (SInt32 i = 0; i < tokens.GetCount(); ++i)
        out.push_back(Str(*tokens[i]));
    // The returned count must agree with the array. A mismatch is recorded without stopping, so
    // the caller still compares the pieces.
    EXPECT_EQ(n, static_cast<SInt32>(out.size()));
    return out;
}

using V = std::vector<std::string>;

TEST(SStringTokens, SplittingTable)
{
    struct Case {
        const char* text;
        const char* delimiters;
        // Bits that can be combined. In the rows below, 1 trims the front of a piece, 2 trims its
        // back, 4 turns a doubled delimiter into one literal delimiter, and 8 takes a run of
        // delimiters after a piece as one and adds no empty piece at the end.
        UInt32 flags;
        V expected;
    };
    // With 8, ",,," first yields the empty piece before the first comma; the other two commas
    // belong to the same run and nothing follows, so one empty piece is left. Empty text yields no
    // piece at all, while "a,b," without flags ends in an empty one.
    const Case cases[] = {
        {"a,b,c", ",", 0, {"a", "b", "c"}},
        {"a,b,", ",", 0, {"a", "b", ""}},
        {"a,b,", ",", 8, {"a", "b"}},
        {"a,,b,c", ",", 4, {"a,b", "c"}},
        {"\tx ;y", ";", 3, {"x", "y"}},
        {"", ",", 0, {}},
        {",a", ",", 8, {"", "a"}},            // leading delimiters are not skipped
        {"a,,,b", ",", 8, {"a", "b"}},
        {"a,,,b", ",", 0, {"a", "", "", "b"}},
        {"a;b,c", ";,", 0, {"a", "b", "c"}},
        {"a,,", ",", 4, {"a,"}},              // a doubled delimiter at the end
        {"  a  ,  b  ", ",", 1, {"a  ", "b  "}},
        {"  a  ,  b  ", ",", 2, {"  a", "  b"}},
        {"abc", "", 0, {"abc"}},
        {",,,", ",", 8, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text, c.delimiters, c.flags), c.expected) << '"' << c.text << "\" flags " << c.flags;
}

TEST(SStringTokens, GetTokenReportsDelimiterAndPosition)
{
    SString s("a=1;b");
    SString out("stale");
    char delimiter = 'x';
    // Both input and output: the index where the next scan starts. The delimiter after "a" is at
    // index 1, so the first call leaves 2. The last piece has no delimiter after it, which is
    // reported as delimiter 0 and position -1.
    SInt32 position = 0;
    s.GetToken(out, "=;", delimiter, position);
    EXPECT_EQ(Str(out), "a");
    EXPECT_EQ(delimiter, '=');
    EXPECT_EQ(position, 2);
    s.GetToken(out, "=;", delimiter, position);
    EXPECT_EQ(Str(out), "1");
    EXPECT_EQ(delimiter, ';');
    s.GetToken(out, "=;", delimiter, position);
    EXPECT_EQ(Str(out), "b");
    EXPECT_EQ(delimiter, 0);
    EXPECT_EQ(position, -1);
    out.Assign("kept?");
    s.GetToken(out, "=;", delimiter, position);   // used up: cleared
    EXPECT_EQ(Str(out), "");
}

TEST(SStringTokens, DelimitedStringLeavesOutAloneForEmptyPiece)
{
    SString s(",x");
    SString out("before");
    SInt32 position = 0;
    // Unlike GetToken, an empty piece writes nothing, yet the position still moves past the comma.
    // A caller that reuses the output must clear it, or it will see the previous piece again.
    s.GetDelimitedString(out, ",", position);
    EXPECT_EQ(Str(out), "before");
    EXPECT_EQ(position, 1);
}

TEST(SStringTokens, Trim)
{
    struct Case {
        const char* text;
        UInt32 flags;
        const char* set;
        const char* expected;
    };
    const Case cases[] = {
        {"   ", 1, nullptr, ""},       {"  x ", 3, nullptr, "x"},   {"  x ", 1, nullptr, "x "},
        {"  x ", 2, nullptr, "  x"},   {"\t x\t", 3, nullptr, "x"}, {"--x--", 3, "-", "x"},
        {"", 3, nullptr, ""},          {"x", 3, nullptr, "x"},      {"  ", 2, nullptr, ""},
        {"\r\nx\r\n", 3, "\r\n", "x"}, {"  x", 0, nullptr, "  x"},
    };
    for (const Case& c : cases) {
        SString s(c.text);
        s.Trim(c.flags, c.set);
        EXPECT_EQ(Str(s), c.expected) << '"' << c.text << "\" flags " << c.flags;
    }
    // A NUL byte is never taken for the end of the trim set.
    SString nul("x\0", 2);
    // A search such as strchr finds the set's own terminator when asked for byte 0; a trim built
    // on that would cut this text to length 1.
    nul.Trim(3, nullptr);
    EXPECT_EQ(nul.Length(), 2);
}

TEST(SStringTokens, StripAndClean)
{
    SString s("Sample.fcs");
    // Strip removes a matching ending and reports whether it did. With true the case is ignored,
    // so ".FCS" takes off ".fcs"; with false "PLE" does not match "ple". An empty ending counts as
    // no match.
    EXPECT_TRUE(s.Strip(".FCS", true));
    EXPECT_EQ(Str(s), "Sample");
    EXPECT_FALSE(s.Strip("", false));
    EXPECT_FALSE(s.Strip("PLE", false));
    EXPECT_TRUE(s.Strip("ple", false));
    EXPECT_EQ(Str(s), "Sam");

    SString any("a-b_c-d");
    any.StripAnyOf("-_");
    EXPECT_EQ(Str(any), "abcd");
    any.StripAnyOf("");
    EXPECT_EQ(Str(any), "abcd");

    // The literal is split because "c" is a hexadecimal digit and would otherwise be read as part
    // of the \xC9 escape.
    SString np("a\tb\r\xC9" "c");
    // The tab and the return go but 0xC9 stays. ClearIfNonPrintingCharacters below has a wider
    // rule and empties the whole string.
    np.StripNonPrintingCharacters();
    EXPECT_EQ(Str(np), "ab\xC9" "c");

    SString high("caf\x8E");
    high.ClearIfNonPrintingCharacters();   // bytes 128-255 count as non-printing here
    EXPECT_EQ(Str(high), "");
    SString plain("plain text");
    plain.ClearIfNonPrintingCharacters();
    EXPECT_EQ(Str(plain), "plain text");

    SString r("a\tb\xC9");
    // This call replaces the tab and leaves 0xC9 alone; that byte is replaced only by
    // ConvertToPureAscii.
    r.ReplaceNonAscii('?');
    EXPECT_EQ(Str(r), "a?b\xC9");
    r.ConvertToPureAscii('_');
    EXPECT_EQ(Str(r), "a?b_");
}

TEST(SStringTokens, ReplaceTable)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        SInt32 count;
        const char* expected;
    };
    // Matches are taken from the left without overlap: in "aaa" the first two letters become "b"
    // and the single "a" left over is no match, giving "ba" and a count of 1. Inserted text is not
    // searched again, so "xx" with "x" to "xx" ends at "xxxx". An empty search text replaces
    // nothing.
    const Case cases[] = {
        {"aaa", "aa", "b", 1, "ba"},       {"abcabc", "bc", "", 2, "aa"},
        {"abc", "", "x", 0, "abc"},         {"a.b.c", ".", "::", 2, "a::b::c"},
        {"xx", "x", "xx", 2, "xxxx"},       {"none", "z", "y", 0, "none"},
    };
    for (const Case& c : cases) {
        SString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_EQ(Str(s), c.expected) << c.text;
    }
    SString s("a-b-c");
    EXPECT_EQ(s.Replace('-', '+'), 2);
    EXPECT_EQ(Str(s), "a+b+c");
    EXPECT_EQ(s.Replace('+', ", "), 2);
    EXPECT_EQ(Str(s), "a, b, c");

    SString w("abcdef");
    // Takes out 2 characters from index 1 and puts in the first 3 of "XYZW".
    w.Replace(1, 2, "XYZW", 3);
    EXPECT_EQ(Str(w), "aXYZdef");
    // The source is shorter than the 3 characters asked for, so it is filled up with two spaces.
    w.Replace(0, 1, "Q", 3);
    EXPECT_EQ(Str(w), "Q  XYZdef");

    // The changed flag is set only by a replacement.
    SString flag("abc");
    // Clears whatever construction left, so that the checks below see the effect of Replace alone.
    flag.SetChanged(false);
    flag.Replace("z", "y");
    EXPECT_FALSE(flag.IsChanged());
    flag.Replace("b", "y");
    EXPECT_TRUE(flag.IsChanged());
}

TEST(SStringTokens, TranslateWithTable)
{
    SStringTable table;
    (*table[0])[0]->Assign("cat");
    (*table[0])[1]->Assign("dog");
    (*table[1])[0]->Assign("red");   // no second cell: replaced by nothing
    SString s("red cat, cat");
    s.Translate(table);
    EXPECT_EQ(Str(s), " dog, dog");
    // The row now counts two cells, although only its first was assigned above.
    EXPECT_EQ(table.GetRow(1)->GetCount(), 2);
}

TEST(SStringTokens, QuotingAndEscaping)
{
    SString q("say \"hi\"");
    // Doubles the quote marks inside the text and adds none around it. ToCSV below does both, but
    // only for text holding a quote or a comma; a lone return does not cause quoting.
    q.QuoteSelf('"');
    EXPECT_EQ(Str(q), "say \"\"hi\"\"");
    q.UnquoteSelf('"');
    EXPECT_EQ(Str(q), "say \"hi\"");

    const std::pair<const char*, const char*> csv[] = {
        {"a\"b", "\"a\"\"b\""}, {"ab", "ab"}, {"a,b", "\"a,b\""}, {"a\rb", "a\rb"}, {"", ""},
    };
    for (const auto& c : csv) {
        SString s(c.first);
        s.ToCSV();
        EXPECT_EQ(Str(s), c.second) << c.first;
    }

    SString e("a<b>c");
    SString out("old");
    e.Escape(out, "<>", '\\');
    EXPECT_EQ(Str(out), "a\\<b\\>c");
}

TEST(SStringTokens, PadAndJustify)
{
    SString s("7");
    // The number is a total width, so text already that long is left as it is. For Pad it is the
    // count of characters to append, and a negative count appends nothing.
    s.RightJustify(3, '0');
    EXPECT_EQ(Str(s), "007");
    s.RightJustify(2, '0');
    EXPECT_EQ(Str(s), "007");
    s.Pad(2, '.');
    EXPECT_EQ(Str(s), "007..");
    s.Pad(-1, '.');
    EXPECT_EQ(Str(s), "007..");
}

TEST(SStringTokens, IncrementName)
{
    // Digits after a hyphen count up only if a name stands before the hyphen, so "-5" becomes
    // "-5-1". The last row is beyond 64 bits, so the carry cannot rely on a machine integer.
    const std::pair<const char*, const char*> cases[] = {
        {"name-4", "name-5"}, {"name-09", "name-10"}, {"name-9", "name-10"}, {"name", "name-1"},
        {"-5", "-5-1"},       {"name-", "name--1"},   {"a-b", "a-b-1"},      {"", "-1"},
        {"x-99999999999999999999", "x-100000000000000000000"},
    };
    for (const auto& c : cases) {
        SString s(c.first);
        s.IncrementName();
        EXPECT_EQ(Str(s), c.second) << c.first;
    }
}

TEST(SStringTokens, IncrementNameWithWidth)
{
    struct Case {
        const char* text;
        SInt32 maxLength;
        bool ok;
        const char* expected;
    };
    // When the two digits are used up at 99, the call returns false and the text has already lost
    // its number. For "LongName" the limit of 6 leaves 3 characters beside the separator and two
    // digits.
    const Case cases[] = {
        {"Sample", 32, true, "Sample_01"},
        {"Sample_01", 32, true, "Sample_02"},
        {"Sample_99", 32, false, "Sample_"},
        {"LongName", 6, true, "Lon_01"},   // cut so that the whole takes maxLength
        {"ab_x1", 32, true, "ab_x1_01"},
    };
    for (const Case& c : cases) {
        SString s(c.text);
        EXPECT_EQ(s.IncrementName('_', 2, c.maxLength), c.ok) << c.text;
        EXPECT_EQ(Str(s), c.expected) << c.text;
    }
}

TEST(SStringTokens, TruncMiddle)
{
    SString s("abcdefghij");
    // The mark takes one of the 7 places and the other 6 are shared equally. With a limit of 6,
    // five are left and the head gets the odd one.
    s.TruncMiddle(7, 0);
    EXPECT_EQ(Str(s), "abc\xC9hij");
    s.Assign("abcdefghij");
    s.TruncMiddle(6, 0);
    EXPECT_EQ(Str(s), "abc\xC9ij");
    s.Assign("abcdefghij");
    s.TruncMiddle(10, 0);
    EXPECT_EQ(Str(s), "abcdefghij");
    s.Assign("ab defghij");
    s.TruncMiddle(7, 1);   // the head's trailing space goes, the tail keeps one more
    EXPECT_EQ(Str(s), "ab\xC9ghij");
    s.Assign("abcdefghij");
    // The mark is kept even for a limit of 0, so the result can be longer than the limit.
    s.TruncMiddle(0, 0);
    EXPECT_EQ(Str(s), "\xC9");
}

TEST(SStringTokens, NumbersFromTextReturnCodes)
{
    struct Case {
        const char* text;
        SInt32 code;
        SInt32 value;
    };
    // Code -1 means empty or blank text, 0 no number at the start, 1 a number read, whatever
    // follows it. Values out of range stop at the nearest limit, and "0x10" reads as 0 because
    // reading ends at the x.
    const Case longs[] = {
        {"", -1, 0},       {"   ", -1, 0},  {"12abc", 1, 12},  {"abc", 0, 0},
        {"  -42", 1, -42}, {"+7", 1, 7},    {"- 5", 0, 0},     {"99999999999", 1, 2147483647},
        {"-99999999999", 1, -2147483647 - 1}, {"0x10", 1, 0},
    };
    for (const Case& c : longs) {
        SString s(c.text);
        // Starts at a value no row expects, which shows that the failing reads also store 0.
        SInt32 v = 123;
        EXPECT_EQ(s.CopyTo(v), c.code) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }

    SString u("4294967295");
    UInt32 uv = 1;
    EXPECT_EQ(u.CopyTo(uv), 1);
    EXPECT_EQ(uv, 4294967295u);
    // A minus sign is accepted in an unsigned read, and -1 comes out as 4294967295.
    u.Assign("-1");
    EXPECT_EQ(u.CopyTo(uv), 1);
    EXPECT_EQ(uv, 4294967295u);
    u.Assign("x");
    EXPECT_EQ(u.CopyTo(uv), 0);
    EXPECT_EQ(uv, 0u);
    u.Assign("");
    EXPECT_EQ(u.CopyTo(uv), -1);

    SString f("2.5e3x");
    float fv = 0;
    EXPECT_EQ(f.CopyTo(fv), 1);
    EXPECT_EQ(fv, 2500.0f);
    double dv = 9;
    f.Assign(".");
    EXPECT_EQ(f.CopyTo(dv), 0);
    EXPECT_EQ(dv, 0.0);
    f.Assign(" 1.25");
    EXPECT_EQ(f.CopyTo(dv), 1);
    EXPECT_EQ(dv, 1.25);
}

// A double read from text is the C library's, to the bit, whatever the
// text: plain decimals of every length and precision, and everything else
// around them (exponents, hexadecimal, signs, spaces, trailing text).
TEST(SStringTokens, CopyToDoubleAsTheCLibraryReads)
{
    // An explicit "C" locale keeps the decimal point a period whatever locale the process has set,
    // so "1,5" reads as 1.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ASSERT_NE(c, static_cast<locale_t>(nullptr));
    std::vector<std::string> texts = {
        "0", "-0", "+3", "1.", ".5", "-.5", "0.1", "0.3", "  42.5", "3.14159", "2147483647", "4294967296",
        "9007199254740992", "9007199254740993", "18446744073709551617", "1.7976931348623157", "0.000001",
        "123456789.123456", "0.1234567890123456789012", "0.12345678901234567890123", "1.0000000000000000000000001",
        "1e5", "1.5E-3", "5e", "2.5e3x", "0x1A", "0X10", "12abc", "1,5", "1..2", "1.5.6", "-", "+", ".", "-.",
        "inf", "nan", "1e400", "000000000000000000000000017.25", "17/", "7\t",
    };
    // Values of every size written with 1 to 17 significant digits, in
    // fixed and shortest forms.
    UInt64 state = 88172645463325252ull;
    for (int i = 0; i < 400; ++i) {
        // One xorshift step. The fixed start gives the same texts in every run, and it must not be
        // zero, since a zero state stays zero.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift leaves 53 bits, which a double holds exactly; the exponent then runs from -90
        // to -11.
        const double x = std::ldexp(static_cast<double>(state >> 11), static_cast<int>(state % 80) - 90);
        // Large enough for the longest fixed form: x * 1e6 stays below 4.4e18, so 19 digits, a
        // point and 22 decimals make 42 characters.
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", 1 + i % 17, x);
        texts.emplace_back(text);
        std::snprintf(text, sizeof text, "%.*f", i % 23, x * 1e6);
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        char* end = nullptr;
        const double expected = strtod_l(text.c_str(), &end, c);
        // strtod_l leaves end at the start of the text when it could convert nothing.
        const bool read = end != text.c_str();
        double got = 7;
        EXPECT_EQ(SString(text.c_str()).CopyTo(got), read ? 1 : 0) << text;
        if (read) {
            // Comparing bits tells -0 from 0 and lets a NaN equal itself, which == on doubles
            // would not.
            EXPECT_EQ(std::bit_cast<UInt64>(got), std::bit_cast<UInt64>(expected)) << text;
        }
    }
    freelocale(c);
}

TEST(SStringTokens, IsNumericString)
{
    // This checks the form, not whether a value can be read: "." passes here, while CopyTo returns
    // 0 for it. Spaces around the number are allowed, tabs are not.
    const std::pair<const char*, bool> cases[] = {
        {"42", true},    {" 42 ", true},  {"1.5e+3", true}, {"+", true},   {".", true},
        {"1e", false},   {"1\t", false},  {"1.2.3", false}, {"1e5e5", false}, {"--1", false},
        {"1-", false},   {"abc", false},  {"12abc", false}, {"-.5", true},  {"1E-2", true},
        {"1.e5", true},  {"1e5.0", false}, {"\t1", false}, {" \r1", false}, {"\t\r ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SString(c.first).IsNumericString(false), c.second) << '"' << c.first << '"';
        // The bytes alone, followed by a digit that does not count.
        const std::string followed = std::string(c.first) + "5";
        // Reading one byte too far would turn "1e" into the valid "1e5".
        EXPECT_EQ(SString::IsNumericText(followed.data(), static_cast<SInt32>(followed.size() - 1), false), c.second)
            << '"' << c.first << '"';
    }
    EXPECT_TRUE(SString("  ").IsNumericString(true));
    EXPECT_TRUE(SString(" \t\r").IsNumericString(true));
    EXPECT_FALSE(SString("").IsNumericString(false));
}

TEST(SStringTokens, FourCharacterCodes)
{
    SString s;
    s.AssignOSType('TEXT');
    EXPECT_EQ(Str(s), "TEXT");
    // Byte 9 is written as a backslash and three decimal digits, a backslash is doubled, and 0x7F
    // passes unchanged.
    s.AssignOSType(0x09615C7F);   // tab, a, backslash, DEL
    EXPECT_EQ(Str(s), "\\009a\\\\\x7F");
    s.AssignOSType(0xC9000041);
    EXPECT_EQ(Str(s), "\\201\\000\\000A");

    UInt32 code = 0;
    // The escape's four characters make one byte, so the text fills the code exactly. Shorter text
    // is filled with zero bytes at the low end, and text after the fourth byte is ignored.
    SString("\\009abc").CopyToOSType(code);
    EXPECT_EQ(code, 0x09616263u);
    SString("ab").CopyToOSType(code);
    EXPECT_EQ(code, 0x61620000u);
    SString("TEXTmore").CopyToOSType(code);
    EXPECT_EQ(code, static_cast<UInt32>('TEXT'));

    // Every code survives the round trip.
    const UInt32 codes[] = {'AllE', 0x00000000u, 0xFFFFFFFFu, 0x5C5C5C5Cu, 0x20097E80u};
    for (UInt32 c : codes) {
        s.AssignOSType(c);
        // None of the codes is 1, so a call that stored nothing would be noticed.
        UInt32 back = 1;
        s.CopyToOSType(back);
        EXPECT_EQ(back, c) << std::hex << c;
    }
}

}  // namespace
