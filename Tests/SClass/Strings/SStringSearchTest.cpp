// SString comparison, equality, searches, hashes and case.
#include "SClass/Strings/SString.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Taking the length as an argument keeps bytes that a C string would stop at, so "a\0b" with n = 3
// stays three bytes long.
SString RawSString(const char* p, SInt32 n)
{
    return SString(p, n);
}

TEST(SStringHash, ValuesOfKnownTexts)
{
    // The expected values come from adding big-endian groups of four bytes, a short last group
    // being right-aligned. "abcde" gives 0x61626364 + 0x65 = 1633838025, and its upper-case hash
    // is 0x41424344 + 0x45 = 1094861705. A sum of 0, as for the empty text, becomes 1.
    struct Case { SString text; SInt32 hash; SInt32 upper; };
    const Case cases[] = {
        {SString(""), 1, 1},
        {SString("abc"), 6382179, 4276803},
        {SString("Abc"), 4285027, 4276803},
        {SString("abcde"), 1633838025, 1094861705},
        {SString("e"), 101, 69},
        // Two groups 0x80000000 wrap to 0, which is stored as 1.
        {RawSString("\x80\0\0\0\x80\0\0\0", 8), 1, 1},
        // Bytes above 127 count unsigned.
        {RawSString("\xFF", 1), 255, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text.HashValue(), c.hash) << Str(c.text);
        EXPECT_EQ(c.text.UpperCaseHashValue(), c.upper) << Str(c.text);
    }
}

TEST(SStringHash, EveryChangeForgetsTheCachedHashes)
{
    SString ab("ab");
    // Asking for the hash here fills the cache, so a value left over after Append could spoil the
    // equality test below.
    EXPECT_NE(ab.HashValue(), SString("abc").HashValue());
    ab.Append('c');
    EXPECT_TRUE(ab.IsEqual(SString("abc")));

    // The upper-case hash is cached before the byte is written, so a write through the view has to
    // drop it just as Append does.
    SString t("xyz");
    (void)t.UpperCaseHashValue();
    *t[0] = 'Q';   // written through the view
    EXPECT_TRUE(t.IsEqualCaseless(SString("qyz")));
    EXPECT_TRUE(t.IsEqual(SString("Qyz")));
}

TEST(SStringCompare, ExactBytes)
{
    // The result is exactly -1, 0 or 1, not just a sign. Bytes count unsigned, so 0x80 (128) sorts
    // after 'z' (122), and a text that begins another one sorts before it.
    struct Case { const char* a; const char* b; SInt32 expected; };
    for (const Case& c : {Case{"ab", "abc", -1}, Case{"b", "abc", 1}, Case{"abc", "abc", 0}, Case{"", "", 0},
                          Case{"\x80", "z", 1}, Case{"Z", "a", -1}})
        EXPECT_EQ(SString::Compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // The first byte is a Pascal length of 2. The literal is split because the \x escape would
    // otherwise swallow the hex digits a and b.
    const unsigned char p[] = "\x02" "ab";
    EXPECT_EQ(SString::Compare("ab", p), 0);
    EXPECT_EQ(SString::Compare("abc", p), 1);
    // Given lengths carry the compare past the NUL to the bytes at index 2, where 'b' is below
    // 'c'.
    EXPECT_EQ(SString::Compare("a\0b", "a\0c", 3, 3), -1);
}

TEST(SStringCompare, CaselessAsciiFoldsOnlyAtoZ)
{
    EXPECT_EQ(SString::CaselessAsciiCompare(SString("abc"), SString("ABC")), 0);
    // As a signed char 0x8E is -114, below 'a' at 97; the exact compare orders such bytes the
    // other way round.
    EXPECT_LT(SString::CaselessAsciiCompare(SString("\x8E"), SString("a")), 0);   // signed bytes
    EXPECT_LT(SString::CaselessAsciiCompare(SString("ab"), SString("ABC")), 0);
    EXPECT_GT(SString::CaselessAsciiCompare(SString("abd"), SString("ABC")), 0);
    EXPECT_NE(SString::CaselessAsciiCompare(SString("\x8E"), SString("\x83")), 0);
}

TEST(SStringCompare, SystemScriptCaseless)
{
    EXPECT_EQ(SString::CaselessCompare("Sample", "SAMPLE"), 0);
    EXPECT_EQ(SString::CaselessCompare("\x8E", "\x83"), 0);   // e-acute, E-acute
    EXPECT_LT(SString::CaselessCompare("apple", "Banana"), 0);
    const unsigned char p[] = "\x03" "ABC";
    EXPECT_EQ(SString::CaselessCompare("abc", p), 0);
    EXPECT_LT(SString::CompareToolbox("a", "b", 1, 1), 0);
}

// The quick equality answers exactly where the ordering compare says 0:
// accents fold with their letters, while a no-break space, a ligature or a
// lone length difference keeps two texts apart.
TEST(SStringCompare, CaselessEqualAgreesWithTheOrderingCompare)
{
    struct Case {
        std::string a, b;
    };
    // The pairs carry no expected result, since CaselessCompare supplies it and the loop checks
    // agreement.
    const Case cases[] = {
        {"Sample", "SAMPLE"}, {"\x8E", "\x83"},          {"median", "Median"}, {"CV", "cv "},
        {"a b", "a\xCA" "b"},  {"\xAE", "\xBE"},          {"", ""},             {"", "x"},
        {"Freq. of Parent", "FREQ. OF PARENT"}, {"\xAE", "AE"}, {"abc", "abd"},    {"\x9A", "\x85"},
    };
    for (const Case& c : cases) {
        const SInt32 la = static_cast<SInt32>(c.a.size()), lb = static_cast<SInt32>(c.b.size());
        const bool ordered = SString::CaselessCompare(c.a.data(), c.b.data(), la, lb) == 0;
        EXPECT_EQ(SString::CaselessEqual(c.a.data(), c.b.data(), la, lb), ordered) << c.a << " / " << c.b;
        // Swapping the arguments must not change the answer, for instance when the shorter text
        // comes second.
        EXPECT_EQ(SString::CaselessEqual(c.b.data(), c.a.data(), lb, la), ordered) << c.b << " / " << c.a;
    }
    // Agreement would also hold if both functions erred alike, so these two outcomes are stated
    // outright.
    EXPECT_TRUE(SString::CaselessEqual("Mean", "MEAN", 4, 4));
    EXPECT_FALSE(SString::CaselessEqual("Mean", "MEANS", 4, 5));
}

TEST(SStringEquality, IsEqualAndIsEqualCaseless)
{
    EXPECT_TRUE(SString("Sample").IsEqualCaseless(SString("SAMPLE")));
    // The upper-case hash folds ASCII only, so accented letters differ.
    EXPECT_FALSE(SString("\x8E").IsEqualCaseless(SString("\x83")));
    EXPECT_FALSE(SString("Sample").IsEqual(SString("SAMPLE")));
    EXPECT_TRUE(RawSString("a\0b", 3).IsEqual(RawSString("a\0b", 3)));
    EXPECT_FALSE(RawSString("a\0b", 3).IsEqual(RawSString("a\0c", 3)));
    // The length counts as well as the bytes: two bytes against one, although a C string compare
    // would call them equal.
    EXPECT_FALSE(RawSString("a\0", 2).IsEqual(SString("a")));
}

TEST(SStringTests, StartsEndsBlankMatch)
{
    SString s("prefix-body");
    EXPECT_TRUE(s.StartsWith("pre"));
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_FALSE(s.StartsWith("prefix-body-longer"));
    EXPECT_TRUE(s.EndsWith("body"));
    EXPECT_TRUE(s.EndsWith(""));
    EXPECT_FALSE(s.EndsWith("Body"));
    EXPECT_TRUE(s.StartsWith('p'));
    EXPECT_TRUE(s.EndsWith('y'));
    EXPECT_FALSE(SString().StartsWith('p'));
    // An empty text has no last character, and its terminator must not pass for one.
    EXPECT_FALSE(SString().EndsWith('\0'));
    EXPECT_TRUE(s.StartsWithOneOf("xyzp"));
    // An empty set accepts any first character, but there has to be one, so the empty text below
    // still fails.
    EXPECT_TRUE(s.StartsWithOneOf(""));
    EXPECT_FALSE(SString().StartsWithOneOf(""));
    EXPECT_FALSE(s.EndsWithOneOf("abc"));
    EXPECT_TRUE(s.EndsWithOneOf("y"));

    EXPECT_TRUE(SString("").IsBlank());
    EXPECT_TRUE(SString("\t\r \t").IsBlank());
    // Tab, carriage return and space are blank; a line feed is not.
    EXPECT_FALSE(SString(" \n ").IsBlank());

    SString other("prefab");
    // The texts share "pref" and part at index 4, 'i' against 'a'.
    EXPECT_EQ(s.MatchStartLength(other), 4);
    SString shortOne("pre");
    EXPECT_EQ(s.MatchStartLength(shortOne), 3);
    SString withNul = RawSString("pre\0x", 5);
    EXPECT_EQ(withNul.MatchStartLength(shortOne), 4);   // its NUL meets the terminator
}

TEST(SStringSearch, FindTextAndCharacters)
{
    SString abc("abc");
    // An empty pattern is never a match here, unlike in StartsWith and EndsWith, where it
    // succeeds.
    EXPECT_EQ(abc.Find(""), -1);
    EXPECT_EQ(abc.Find("c", 5), -1);
    EXPECT_EQ(abc.Find("B", 0, false), 1);
    EXPECT_EQ(abc.Find("B", 0, true), -1);
    EXPECT_EQ(abc.Find("abcd"), -1);
    // A negative start fails outright instead of being moved up to 0.
    EXPECT_EQ(abc.Find("bc", -1), -1);
    EXPECT_EQ(SString("").Find("a"), -1);

    SString s("abcabcab");
    EXPECT_EQ(s.Find("cab"), 2);
    EXPECT_EQ(s.Find("cab", 3), 5);
    EXPECT_EQ(s.Find("CAB", 3, false), 5);
    // "cab" stands at 2 and 5; from 6 just two characters remain.
    EXPECT_EQ(s.Find("cab", 6), -1);
    EXPECT_EQ(SString("caf\x8E").Find("\x83", 0, false), 3);   // system-script case

    EXPECT_EQ(s.Find('c'), 2);
    EXPECT_EQ(s.Find('c', 3), 5);
    EXPECT_EQ(s.Find('c', 8), -1);
    EXPECT_EQ(s.Find('c', -1), -1);
    EXPECT_EQ(RawSString("a\0b", 3).Find('b'), 2);
}

TEST(SStringSearch, ReverseNthSetsAndCounts)
{
    SString banana("banana");
    // A start past the end is pulled back to the last character, and the start itself is searched,
    // as 'b' from 0 shows.
    EXPECT_EQ(banana.FindReverse('a', 100), 5);
    EXPECT_EQ(banana.FindReverse('a', 4), 3);
    EXPECT_EQ(banana.FindReverse('b', 0), 0);
    EXPECT_EQ(banana.FindReverse('a', -1), -1);
    EXPECT_EQ(SString().FindReverse('a', 3), -1);

    EXPECT_EQ(banana.FindNth('a', 2, 0), 3);
    // Too few matches give -2, while a count of 0 or a negative start gives -1, so callers can
    // tell the two apart.
    EXPECT_EQ(banana.FindNth('a', 4, 0), -2);
    EXPECT_EQ(banana.FindNth('a', 1, 2), 3);
    EXPECT_EQ(banana.FindNth('a', 0, 0), -1);
    EXPECT_EQ(banana.FindNth('a', 1, -1), -1);

    EXPECT_EQ(banana.FindAnyOf("xn", 0), 2);
    EXPECT_EQ(banana.FindAnyOf("xn", 5), -1);
    EXPECT_EQ(banana.FindAnyOf("", 0), -1);
    EXPECT_EQ(banana.FindAnyOf("a", 6), -1);

    // This looks for the first character that is not in the set, so an empty set matches at the
    // start position itself.
    EXPECT_EQ(SString("  x").FindFirstAfter(" \t", 0), 2);
    EXPECT_EQ(SString("   ").FindFirstAfter(" \t", 0), -1);
    EXPECT_EQ(SString("abc").FindFirstAfter("", 1), 1);
    EXPECT_EQ(SString("abc").FindFirstAfter("a", -1), -1);

    // The mirror search: the last character outside the set, with a start beyond the end pulled
    // back into the text.
    EXPECT_EQ(SString("x  ").FindLastBefore(" ", 100), 0);
    EXPECT_EQ(SString("ab  ").FindLastBefore(" ", 2), 1);
    EXPECT_EQ(SString("   ").FindLastBefore(" ", 2), -1);
    EXPECT_EQ(SString("ab").FindLastBefore(" ", -1), -1);

    EXPECT_EQ(banana.CountOccurrences('a'), 3);
    EXPECT_EQ(banana.Count('a', 2, 3), 1);
    // A third argument of -1 counts to the end of the text, taking in the 'a' at 3 and at 5.
    EXPECT_EQ(banana.Count('a', 2, -1), 2);
    EXPECT_EQ(banana.Count('a', -1, 3), 0);
}

TEST(SStringSearch, FindInStringArraysIsCaseless)
{
    const SString names[] = {SString("FSC-A"), SString("SSC-A"), SString("Time")};
    EXPECT_EQ(SString::FindInStringArray(SString("ssc-a"), names, 3, -1), 1);
    EXPECT_EQ(SString::FindInStringArray(SString("none"), names, 3, -7), -7);
    // The null entry has to be stepped over to reach "FSC-A" at index 2, and the last argument
    // comes back when nothing matches.
    const SString* ptrs[] = {&names[2], nullptr, &names[0]};
    EXPECT_EQ(SString::FindInStringPtrArray(SString("fsc-a"), ptrs, 3, -1), 2);
    EXPECT_EQ(SString::FindInStringPtrArray(SString("x"), ptrs, 3, 99), 99);
}

TEST(SStringCase, ConversionsUseMacRomanAndKeepTheUpperHash)
{
    SString s("caf\x8E Stra\xA7" "e");   // e-acute, sharp s
    s.ToUpper();
    EXPECT_EQ(Str(s), "CAF\x83 STRA\xA7" "E");
    s.ToLower();
    EXPECT_EQ(Str(s), "caf\x8E stra\xA7" "e");
    EXPECT_EQ(SString::ToUpper('q'), 'Q');
    // The single-character form folds ASCII letters alone, whereas the text conversion above turns
    // 0x8E into 0x83.
    EXPECT_EQ(SString::ToUpper('\x8E'), '\x8E');
    EXPECT_EQ(SString::ToUpper('1'), '1');

    SString a("Mixed");
    // The operator returns a new text and leaves its operand unchanged.
    SStringSt upper = ~a;
    EXPECT_EQ(Str(upper), "MIXED");
    EXPECT_EQ(Str(a), "Mixed");

    // An ASCII text keeps its cached upper-case hash; the plain one is redone.
    SString b("abc");
    SInt32 plain = b.HashValue();
    SInt32 up = b.UpperCaseHashValue();
    b.ToUpper();
    EXPECT_NE(b.HashValue(), plain);
    EXPECT_EQ(b.UpperCaseHashValue(), up);
    EXPECT_TRUE(b.IsEqual(SString("ABC")));

    // Beyond ASCII the upper-case hash changes with the text and is redone.
    SString c("\x8E");
    (void)c.UpperCaseHashValue();
    // The hash cached for 0x8E would not match that of 0x83, so keeping it would fail the
    // comparison below.
    c.ToUpper();
    EXPECT_TRUE(c.IsEqualCaseless(SString("\x83")));
}

}  // namespace
