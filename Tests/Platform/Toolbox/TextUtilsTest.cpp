/*
 * Pins down the Mac Roman text routines: conversion to and from UTF-8, case folding, stripping of
 * accents, sorting, and Pascal strings. The small helpers adapt calls that take a pointer and a
 * length to std::string, so the tests can state whole strings as expected values. Conversion and
 * case are checked over all 256 byte values as well as by literal bytes, because a round trip
 * alone would also pass with two codes swapped in both directions. The sorting tests compare every
 * pair of an ordered list in both directions.
 */
#include "Platform/Toolbox/TextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

std::string AllBytes()
{
    std::string s;
    // The counter is an int because an 8-bit one would wrap to 0 before reaching 256 and the loop
    // would not end. Byte 0 is included, which std::string holds like any other.
    for (int b = 0; b < 256; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

std::string Upper(std::string s)
{
    // Folding happens in place, on the copy taken by value, so the caller's string stays as it
    // was.
    UppercaseText(s.data(), static_cast<SInt32>(s.size()));
    return s;
}

std::string Lower(std::string s)
{
    LowercaseText(s.data(), static_cast<SInt32>(s.size()));
    return s;
}

int Compare(const std::string& a, const std::string& b)
{
    // CompareText takes both pointers first and then both lengths.
    return CompareText(a.data(), b.data(), static_cast<SInt32>(a.size()), static_cast<SInt32>(b.size()));
}

} // namespace

TEST(MacRomanCodec, EveryByteRoundTripsThroughDistinctCodePoints)
{
    const std::string all = AllBytes();
    const std::string utf8 = MacRomanToUTF8(all);
    // Starts as true, so the check below shows that the codec cleared it.
    bool lossy = true;
    EXPECT_EQ(UTF8ToMacRoman(utf8, '?', &lossy), all);
    EXPECT_FALSE(lossy);

    std::set<UInt32> points;
    for (int b = 0; b < 256; ++b)
        points.insert(MacRomanToUnicode(static_cast<UInt8>(b)));
    // Two bytes sharing a code point could not both survive the way back, so the set must hold all
    // 256.
    EXPECT_EQ(points.size(), 256u);
}

TEST(MacRomanCodec, LiteralBytesOfTheHighHalf)
{
    struct Case {
        UInt8 mac;
        const char* utf8;
    } cases[] = {
        {0x80, "\xC3\x84"},     {0x8E, "\xC3\xA9"},     {0xA5, "\xE2\x80\xA2"}, {0xA7, "\xC3\x9F"},
        {0xB5, "\xC2\xB5"},     {0xBD, "\xCE\xA9"},     {0xC6, "\xE2\x88\x86"}, {0xC9, "\xE2\x80\xA6"},
        {0xCA, "\xC2\xA0"},     {0xD8, "\xC3\xBF"},     {0xDB, "\xE2\x82\xAC"}, {0xDE, "\xEF\xAC\x81"},
        {0xF0, "\xEF\xA3\xBF"}, {0xF5, "\xC4\xB1"},     {0xFF, "\xCB\x87"},
    };
    for (const Case& c : cases) {
        const char mac = static_cast<char>(c.mac);
        // The cast to int makes a failure print the byte as a hexadecimal number, not as a
        // character.
        EXPECT_EQ(MacRomanToUTF8(std::string(1, mac)), c.utf8) << std::hex << int(c.mac);
        EXPECT_EQ(UTF8ToMacRoman(c.utf8), std::string(1, mac)) << std::hex << int(c.mac);
    }
    // Look-alikes map to the same byte.
    EXPECT_EQ(UnicodeToMacRoman(0x2126), 0xBD);
    EXPECT_EQ(UnicodeToMacRoman(0x03BC), 0xB5);
    // -1 lies outside the byte values 0 to 255, so it can mean that no byte exists.
    EXPECT_EQ(UnicodeToMacRoman(0x65E5), -1);
}

TEST(MacRomanCodec, DecomposedAccentsAreComposed)
{
    // CC 81 is the combining acute and CC 8A the combining ring: e with the first becomes the
    // single byte 8E, A with the second becomes 81.
    EXPECT_EQ(UTF8ToMacRoman("cafe\xCC\x81 A\xCC\x8A"), "caf\x8E \x81");
    // The letter survives and just the accent is lost, which gives two bytes.
    EXPECT_EQ(UTF8ToMacRoman("q\xCC\x81"), "q?");   // no such letter in Mac Roman
    EXPECT_EQ(UTF8ToMacRoman("e\xCC"), "e?");
}

TEST(MacRomanCodec, MissingAndMalformedInputBecomesTheLossByte)
{
    // A well-formed character without a Mac Roman byte costs one loss byte whatever its length,
    // while an overlong or surrogate sequence costs one for each of its bytes. A loss byte of 0
    // leaves the character out but still reports the loss.
    struct Case {
        const char* utf8;
        char loss;
        const char* mac;
    } cases[] = {
        {"a\xE6\x97\xA5" "b", '?', "a?b"},   // CJK character
        {"a\xC3", '?', "a?"},                  // cut sequence
        {"\xC0\xAF", '?', "??"},               // overlong slash
        {"\xED\xA0\x80", '?', "???"},          // surrogate
        {"x\xF0\x9F\x98\x80y", '?', "x?y"},    // emoji
        {"x\xF0\x9F\x98\x80y", 0, "xy"},       // dropped
    };
    for (const Case& c : cases) {
        bool lossy = false;
        EXPECT_EQ(UTF8ToMacRoman(c.utf8, c.loss, &lossy), c.mac) << c.utf8;
        EXPECT_TRUE(lossy);
    }
}

TEST(MacRomanCase, LettersWithMacRomanPairsChangeOthersStay)
{
    // é ñ ÿ æ œ ø å ç, and ß ı µ π which have no upper case in Mac Roman.
    const std::string lower = "abc xyz \x8E\x96\xD8\xBE\xCF\xBF\x8C\x8D \xA7\xF5\xB5\xB9 123";
    // ÿ (D8) has its capital at D9. The last group of bytes is the same in both strings, so it
    // must pass through both directions unchanged.
    const std::string upper = "ABC XYZ \x83\x84\xD9\xAE\xCE\xAF\x81\x82 \xA7\xF5\xB5\xB9 123";
    EXPECT_EQ(Upper(lower), upper);
    EXPECT_EQ(Lower(upper), lower);

    // The tables are inverse wherever they change a byte.
    for (int b = 0; b < 256; ++b) {
        const UInt8 c = static_cast<UInt8>(b);
        // Bytes that map to themselves are skipped. If two small letters shared one capital, the
        // way back would fail for one of them.
        if (MacRomanToUpper(c) != c) {
            EXPECT_EQ(MacRomanToLower(MacRomanToUpper(c)), c) << b;
        }
        if (MacRomanToLower(c) != c) {
            EXPECT_EQ(MacRomanToUpper(MacRomanToLower(c)), c) << b;
        }
    }

    std::string accents = "\x8E\x87\x9F\xCB\xE7";   // é á ü À Á
    // Each accented letter becomes one plain byte, so the length does not change; case is kept, as
    // À gives A.
    StripDiacritics(accents.data(), static_cast<SInt32>(accents.size()));
    EXPECT_EQ(accents, "eauAA");
}

TEST(MacRomanOrder, SortsLettersIgnoringCaseThenAccentsThenCase)
{
    // Expected order: punctuation, digits (by character), letters; at equal
    // letters plain before accented, upper before lower; Æ counts as AE and
    // ß as ss; ø as o.
    const std::vector<std::string> expected = {
        "",        "!",      "-",       "0",        "10",   "9",    "A",     "a",
        "\xE7",    "\x87",   "ab",      "ad",       "\xAE", "af",   "Apple", "apple",
        "n",       "\x96",   "o",       "\xBF" "z", "p",    "SS",   "ss",    "\xA7",
        "st",      "z",
    };
    // No two entries are equal, so each pair must give exactly -1 one way and 1 the other. That
    // also proves the order consistent across the whole list, for instance "10" before "9" by
    // character.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Compare(expected[i], expected[i]), 0) << i;
        for (size_t j = i + 1; j < expected.size(); ++j) {
            EXPECT_EQ(Compare(expected[i], expected[j]), -1) << i << " " << j;
            EXPECT_EQ(Compare(expected[j], expected[i]), 1) << j << " " << i;
        }
    }
    std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
    // std::sort needs a strict order, so the result is tested for below 0; accepting 0 would call
    // an item less than itself.
    std::sort(shuffled.begin(), shuffled.end(),
              [](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
    EXPECT_EQ(shuffled, expected);
}

TEST(MacRomanOrder, LongTextsAreComparedWholeAndIdenticalMeansSameBytes)
{
    // 40000 does not fit a signed 16-bit length, and the strings differ in their last byte alone,
    // so a shortened comparison would miss it.
    std::string a(40000, 'x'), b(40000, 'x');
    b.back() = 'y';
    EXPECT_EQ(Compare(a, b), -1);
    // The result is 0 for equal and 1 for different, with no order in it; case counts as a
    // difference.
    EXPECT_EQ(IdenticalText(a.data(), b.data(), 40000, 40000), 1);
    EXPECT_EQ(IdenticalText(a.data(), a.data(), 40000, 40000), 0);
    EXPECT_EQ(IdenticalText("a", "A", 1, 1), 1);
}

TEST(PascalStrings, RelStringFoldsAsAskedAndNumbersConvert)
{
    Str255 abc, ABC, eAcute, e;
    c2pstrcpy(abc, "abc");
    c2pstrcpy(ABC, "ABC");
    c2pstrcpy(eAcute, "\x8E");
    c2pstrcpy(e, "e");
    // The third argument makes case count and the fourth makes accents count: abc equals ABC with
    // the third false, and é equals e with the fourth false.
    EXPECT_TRUE(EqualString(abc, ABC, false, true));
    EXPECT_FALSE(EqualString(abc, ABC, true, true));
    EXPECT_TRUE(EqualString(eAcute, e, true, false));
    EXPECT_FALSE(EqualString(eAcute, e, true, true));
    EXPECT_EQ(RelString(ABC, abc, true, true), -1);

    struct NumCase {
        SInt32 n;
        // The smallest value has no positive counterpart in 32 bits, so it cannot be converted by
        // simply negating it.
        const char* text;
    } nums[] = {{0, "0"}, {-1, "-1"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const NumCase& c : nums) {
        Str255 s;
        NumToString(c.n, s);
        EXPECT_EQ(PStringToStd(s), c.text);
        // No case uses 1, so a call that left the variable alone would fail.
        SInt32 back = 1;
        StringToNum(s, &back);
        EXPECT_EQ(back, c.n);
    }
    Str255 s;
    SInt32 n = 0;
    c2pstrcpy(s, "+7x");
    StringToNum(s, &n);
    // The plus sign is accepted and the x adds nothing to the value.
    EXPECT_EQ(n, 7);
}

TEST(PascalStrings, CopiesCutAt255AndConvertInPlace)
{
    const std::string longText(300, 'q');
    Str255 p;
    c2pstrcpy(p, longText.c_str());
    EXPECT_EQ(p[0], 255);
    // Room for 255 characters and the closing zero.
    char c[256];
    p2cstrcpy(c, p);
    EXPECT_EQ(std::string(c), std::string(255, 'q'));

    // The length byte takes the place that the closing zero gives up, so both forms of "hello"
    // need six bytes.
    char buf[16] = "hello";
    StringPtr ps = c2pstr(buf);
    EXPECT_EQ(ps[0], 5);
    EXPECT_EQ(std::string(p2cstr(ps)), "hello");

    Str255 a, b;
    StdToPString(std::string(250, 'a'), a);
    StdToPString("0123456789", b);
    PLstrcat(a, b);
    // 250 and 10 bytes make 260, so only the first five digits fit.
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(PLstrcmp(a, a), 0);
    // '0' (0x30) sorts before 'a' (0x61), so the first byte decides, whatever the lengths.
    EXPECT_EQ(PLstrcmp(b, a), -1);
}
