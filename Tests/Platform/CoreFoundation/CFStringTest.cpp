/*
 * Checks how strings are converted between encodings, compared and shared. BytesOf wraps
 * CFStringGetBytes for the tests that look at converted bytes; the others call the conversion
 * functions directly to reach their buffer limits. Lengths and ranges count UTF-16 units while
 * buffer sizes count bytes, and many of the expected numbers follow from that difference. Strings
 * from a Create call are released by the test that made them.
 */
#include "Platform/CoreFoundation/CFString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Bytes of a string converted with CFStringGetBytes.
std::string BytesOf(CFStringRef s, CFStringEncoding enc, UInt8 loss, CFIndex* converted = nullptr)
{
    UInt8 buf[256];
    CFIndex used = 0;
    // Two results come back: the return value counts the UTF-16 units converted, and used counts
    // the bytes written. They differ as soon as a character takes more than one byte.
    CFIndex n = CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), enc, loss, false, buf,
                                 sizeof buf, &used);
    if (converted)
        *converted = n;
    // The length comes from used, since CFStringGetBytes adds no terminator.
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(used));
}

}  // namespace

TEST(CFString, MacRomanAndUTF8AgreeAndLengthCountsUTF16Units)
{
    // "Café µ" with a non-BMP character (U+1D11E) at the end.
    const char* utf8 = "Caf\xC3\xA9 \xC2\xB5\xF0\x9D\x84\x9E";
    CFStringRef s = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    // Four units for the word, one for the space, one for the micro sign and two for the surrogate
    // pair make 8.
    EXPECT_EQ(CFStringGetLength(s), 8);  // the pair counts twice
    EXPECT_EQ(CFStringGetCharacterAtIndex(s, 3), 0x00E9);

    // Mac Roman has no form for the last character: one loss byte per unit,
    // so the bytes are as many as the length.
    CFIndex converted = 0;
    EXPECT_EQ(BytesOf(s, kCFStringEncodingMacRoman, '?', &converted), "Caf\x8E \xB5??");
    EXPECT_EQ(converted, 8);
    // Without a loss byte the conversion stops before it.
    EXPECT_EQ(BytesOf(s, kCFStringEncodingMacRoman, 0, &converted), "Caf\x8E \xB5");
    // The 6 units before the pair are converted, and the count tells the caller where to go on.
    EXPECT_EQ(converted, 6);
    char c[64];
    EXPECT_FALSE(CFStringGetCString(s, c, sizeof c, kCFStringEncodingMacRoman));
    // The buffer was not initialized, so the empty string shows that the failing call itself wrote
    // a terminator.
    EXPECT_STREQ(c, "");
    ASSERT_TRUE(CFStringGetCString(s, c, sizeof c, kCFStringEncodingUTF8));
    EXPECT_STREQ(c, utf8);
    CFRelease(s);
}

TEST(CFString, EveryMacRomanByteRoundTrips)
{
    // 255 is the longest text a Pascal length byte can describe. Zero is left out, so the byte b
    // stands at index b - 1, as the two lookups below assume.
    UInt8 all[255];
    for (int i = 0; i < 255; ++i)
        all[i] = static_cast<UInt8>(i + 1);
    CFStringRef s = CFStringCreateWithBytes(nullptr, all, 255, kCFStringEncodingMacRoman, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFStringGetLength(s), 255);
    EXPECT_EQ(CFStringGetCharacterAtIndex(s, 0xA5 - 1), 0x2022);  // bullet
    EXPECT_EQ(CFStringGetCharacterAtIndex(s, 0xDB - 1), 0x20AC);  // euro
    Str255 p;
    // Str255 has 256 bytes, exactly the length byte and 255 characters.
    ASSERT_TRUE(CFStringGetPascalString(s, p, sizeof p, kCFStringEncodingMacRoman));
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(std::memcmp(p + 1, all, 255), 0);
    CFRelease(s);
}

TEST(CFString, ConversionLimits)
{
    CFStringRef s = CFStringCreateWithPascalString(nullptr, reinterpret_cast<ConstStr255Param>("\5hello"),
                                                   kCFStringEncodingMacRoman);
    // Five characters and the NUL need 6 bytes.
    char small[5];
    EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingASCII));  // no room for NUL
    Str15 p;
    EXPECT_TRUE(CFStringGetPascalString(s, p, sizeof p, kCFStringEncodingMacRoman));
    Str15 tiny;
    // The length byte counts against the size too: 1 + 5 is 6, one more than the 5 allowed, while
    // the 16 bytes of a Str15 were enough above.
    EXPECT_FALSE(CFStringGetPascalString(s, tiny, 5, kCFStringEncodingMacRoman));
    // maxBufLen stops a lossy conversion too.
    UInt8 buf[3];
    CFIndex used = 0;
    // The range starts at the second character and covers "ello"; the buffer takes 3 bytes, so
    // "ell" is written and 3 units are reported.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(1, 4), kCFStringEncodingMacRoman, '?', false, buf, 3, &used), 3);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(std::memcmp(buf, "ell", 3), 0);
    CFRelease(s);

    // Invalid input makes no string.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC3(", kCFStringEncodingUTF8), nullptr);
    // An overlong form of NUL, which UTF-8 forbids.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC0\x80", kCFStringEncodingUTF8), nullptr);
    // ASCII ends at 0x7F.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\x80", kCFStringEncodingASCII), nullptr);
}

TEST(CFString, UTF16ExternalFormsCarryAByteOrderMark)
{
    const UInt8 le[] = {0xFF, 0xFE, 'A', 0, 0xE9, 0};
    CFStringRef s = CFStringCreateWithBytes(nullptr, le, sizeof le, kCFStringEncodingUTF16, true);
    ASSERT_NE(s, nullptr);
    // The mark selects the byte order and is not part of the text.
    EXPECT_EQ(CFStringGetLength(s), 2);
    UInt8 out[8];
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, 2), kCFStringEncodingUTF16, 0, true, out, sizeof out, &used);
    // The input was little-endian, but the output is big-endian with its own mark: 2 bytes for the
    // mark and 2 for each of the two units make 6.
    const UInt8 be[] = {0xFE, 0xFF, 0, 'A', 0, 0xE9};
    ASSERT_EQ(used, 6);
    EXPECT_EQ(std::memcmp(out, be, 6), 0);
    CFRelease(s);
}

TEST(CFString, CompareOptions)
{
    struct Case {
        const char* a;
        const char* b;
        CFStringCompareFlags flags;
        CFComparisonResult result;
    };
    // Without flags the units are compared by value: 'A' (0x41) comes before 'a' (0x61), and
    // "file9" after "file10" because '9' is greater than '1'. The numeric flag compares runs of
    // digits as numbers, so 9 is below 10, and 010 equals 10.
    const Case cases[] = {
        {"abc", "abd", 0, kCFCompareLessThan},
        {"abc", "ab", 0, kCFCompareGreaterThan},
        {"ABC", "abc", 0, kCFCompareLessThan},
        {"ABC", "abc", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"file9", "file10", 0, kCFCompareGreaterThan},
        {"file9", "file10", kCFCompareNumerically, kCFCompareLessThan},
        {"file010", "file10", kCFCompareNumerically, kCFCompareEqualTo},
    };
    for (const Case& c : cases) {
        CFStringRef a = CFStringCreateWithCString(nullptr, c.a, kCFStringEncodingUTF8);
        CFStringRef b = CFStringCreateWithCString(nullptr, c.b, kCFStringEncodingUTF8);
        EXPECT_EQ(CFStringCompare(a, b, c.flags), c.result) << c.a << " vs " << c.b;
        CFRelease(a);
        CFRelease(b);
    }
}

TEST(CFString, ConstantStringsAreSharedAndImmortal)
{
    CFStringRef a = CFSTR("Top");
    EXPECT_EQ(a, CFSTR("Top"));
    // These releases have no matching retain. They must change nothing, because a is used again
    // below and other uses of the same constant share the object.
    CFRelease(a);
    CFRelease(a);
    EXPECT_EQ(CFStringGetLength(CFSTR("Top")), 3);
    CFStringRef b = CFStringCreateWithCString(nullptr, "Top", kCFStringEncodingMacRoman);
    EXPECT_TRUE(CFEqual(a, b));
    // Equal strings need equal hashes, or a dictionary could miss a constant key when asked with a
    // created string.
    EXPECT_EQ(CFHash(a), CFHash(b));
    EXPECT_EQ(CFGetRetainCount(b), 1);
    CFRetain(b);
    EXPECT_EQ(CFGetRetainCount(b), 2);
    CFRelease(b);
    CFRelease(b);
}
