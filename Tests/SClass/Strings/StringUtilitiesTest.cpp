// Character and length-prefixed string routines.
#include "SClass/Strings/StringUtilities.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A length-prefixed string of the given text.
struct P {
    // The text may have at most 255 characters: that fills b behind the length byte, and a longer
    // one would not fit.
    explicit P(const std::string& s)
    {
        b[0] = static_cast<unsigned char>(s.size());
        std::memcpy(b + 1, s.data(), s.size());
    }
    std::string str() const { return std::string(reinterpret_cast<const char*>(b) + 1, b[0]); }
    unsigned char b[256] = {};
};

// IsSpace accepts the blank but not the tab, while IsWhiteSpace also takes tab, CR and LF. The
// byte 0x8E does not count as a letter, so ToUpper returns it unchanged.
TEST(StringUtilities, CharacterClasses)
{
    EXPECT_TRUE(IsAlpha('q'));
    EXPECT_TRUE(IsAlpha('Q'));
    EXPECT_FALSE(IsAlpha('\x8E'));
    EXPECT_FALSE(IsAlpha('1'));
    EXPECT_TRUE(IsSpace(' '));
    EXPECT_FALSE(IsSpace('\t'));
    for (char c : {' ', '\t', '\r', '\n'}) EXPECT_TRUE(IsWhiteSpace(c));
    EXPECT_FALSE(IsWhiteSpace('x'));
    EXPECT_EQ(ToUpper('z'), 'Z');
    EXPECT_EQ(ToUpper('\x8E'), '\x8E');
}

TEST(StringUtilities, CStrings)
{
    EXPECT_TRUE(CaselessCmp("Name", "NAME"));
    EXPECT_FALSE(CaselessCmp("Name", "Names"));
    EXPECT_TRUE(CaselessCmp(nullptr, nullptr));
    EXPECT_FALSE(CaselessCmp("a", nullptr));
    EXPECT_EQ(CountTabsBeforeCR("a\tb\tc\rd\te", 20), 2);
    EXPECT_EQ(CountTabsBeforeCR("a\tb\tc", 3), 1);
    // The NUL stops the count before the limit of 6 does, so the third CR, behind it, is left out.
    EXPECT_EQ(CountCRs("a\rb\r\0\r", 6), 2);
    EXPECT_EQ(CharsTilDelim("key=value", '='), 3);
    EXPECT_EQ(CharsTilDelim("novalue", '='), 7);
    EXPECT_EQ(CharsTilDelim(nullptr, '='), 0);
}

// The limit counts characters without the length byte, so 255 is the most that a destination of
// 256 bytes can take. Longer text is cut, and a null source gives an empty string.
TEST(StringUtilities, CopiesBetweenForms)
{
    P dst("");
    C2PCopy(std::string(300, 'c').c_str(), dst.b, 255);
    EXPECT_EQ(dst.str(), std::string(255, 'c'));
    C2PCopy("abcdef", dst.b, 3);
    EXPECT_EQ(dst.str(), "abc");
    C2PCopy(nullptr, dst.b, 3);
    EXPECT_EQ(dst.str(), "");

    P src("hello");
    StrCopy(src.b, dst.b, 4);
    EXPECT_EQ(dst.str(), "hell");
    StrCopy(src.b, dst.b, 255);
    EXPECT_EQ(dst.str(), "hello");

    char c[256];
    P2CCopy(src.b, c);
    EXPECT_STREQ(c, "hello");
    P2CCopy(nullptr, c);
    EXPECT_STREQ(c, "");
    P2CCopy(nullptr, nullptr);   // nothing to do, nothing to check
}

TEST(StringUtilities, NullDestinationsAreFailedChecks)
{
    InstallServiceDoubles();
    // Earlier reports are dropped, as the count and the indexes below rely on an empty start.
    TheFailedCheckDouble().reports.clear();
    P src("x");
    EXPECT_THROW(C2PCopy("x", nullptr, 5), LException);
    EXPECT_THROW(P2CCopy(src.b, nullptr), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 2u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "destPstr");
    EXPECT_EQ(TheFailedCheckDouble().reports[1].expression, "outCstr");
}

// The count includes the destination, so 4 means d and three sources. With 250 characters in d,
// "aaa" makes 253, two of "bbbb" reach 255, and "cc" is dropped.
TEST(StringUtilities, PStrCatStopsAt255)
{
    P d(std::string(250, 'd'));
    P a("aaa");
    P b("bbbb");
    P c("cc");
    PStrCat(4, d.b, a.b, b.b, c.b);
    EXPECT_EQ(d.str(), std::string(250, 'd') + "aaabb");

    P full(std::string(255, 'f'));
    PStrCat(2, full.b, a.b);
    EXPECT_EQ(full.str(), std::string(255, 'f'));

    P e("x");
    PStrCat(3, e.b, a.b, b.b);
    EXPECT_EQ(e.str(), "xaaabbbb");
}

// "\x80" sorts after "a" because bytes compare as unsigned, 128 against 97. A string that is the
// start of a longer one comes first.
TEST(StringUtilities, PascalComparisonsAndCase)
{
    struct Case { const char* a; const char* b; SInt32 sign; };
    for (const Case& k : {Case{"abc", "abd", -1}, Case{"ab", "abc", -1}, Case{"", "", 0}, Case{"b", "a", 1},
                          Case{"\x80", "a", 1}}) {
        P a(k.a), b(k.b);
        SInt32 r = PStrCmp(a.b, b.b);
        EXPECT_EQ((r > 0) - (r < 0), k.sign) << k.a << " " << k.b;
    }
    P x("abc"), y("abd");
    EXPECT_EQ(PStrCmp(x.b, y.b), -1);

    P m("Mixed"), u("MIXED"), l("MIXE");
    EXPECT_TRUE(PStrCaselessCmp(m.b, u.b));
    EXPECT_FALSE(PStrCaselessCmp(m.b, l.b));
    PStrAllUpper(m.b);
    EXPECT_EQ(m.str(), "MIXED");
}

// Trimming works in place and takes both ends, but keeps blanks between words; a string of blanks
// ends up empty.
TEST(StringUtilities, RemoveSurroundingWhitespace)
{
    struct Case { const char* in; const char* out; };
    for (const Case& c : {Case{" \tx", "x"}, Case{"5", "5"}, Case{"   ", ""}, Case{" a b\r", "a b"},
                          Case{"", ""}, Case{"\n\rend", "end"}}) {
        P s(c.in);
        RemoveSurroundingWhitespace(s.b);
        EXPECT_EQ(s.str(), c.out) << c.in;
    }
}

TEST(StringUtilities, LoadFieldFromStream)
{
    char text[] = "first,second\0third";
    char* cursor = text;
    P field("");
    LoadFieldFromStream(cursor, field.b, ',');
    EXPECT_EQ(field.str(), "first");
    // A NUL ends a field as well as the delimiter does. Six bytes for "first," and six for
    // "second" put the NUL at offset 12, so the cursor stops at 13.
    LoadFieldFromStream(&cursor, field.b, ',');
    EXPECT_EQ(field.str(), "second");
    EXPECT_EQ(cursor, text + 13);   // after the NUL that ended it

    InstallServiceDoubles();
    // 256 characters exceed what a length byte can hold and are refused, while the 255 below just
    // fit.
    std::string tooLong = std::string(256, 'x') + ",";
    char* c2 = tooLong.data();
    EXPECT_THROW(LoadFieldFromStream(c2, field.b, ','), LException);
    std::string longest = std::string(255, 'y') + ",";
    char* c3 = longest.data();
    LoadFieldFromStream(c3, field.b, ',');
    EXPECT_EQ(field.str(), std::string(255, 'y'));
}

TEST(StringUtilities, LoadHandleFromStream)
{
    // The length is four bytes, high byte first: 0x14 is 20. The literal is split so that the
    // digits after \x14 do not become part of the escape.
    char data[] = "\0\0\0\x14" "0123456789abcdefghij";
    char* cursor = data;
    char** h = nullptr;
    SInt32 limit = 10;
    // 20 bytes do not fit the limit of 10: the caller still gets a handle, but an empty one that
    // it must dispose of, and -1 in limit marks the failure.
    EXPECT_EQ(LoadHandleFromStream(cursor, h, &limit), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    EXPECT_EQ(limit, -1);
    EXPECT_EQ(cursor, data + 4);   // behind the length, not past the data
    SMemoryManager::MyDisposeHandle(h);

    cursor = data;
    // The limit covers the data without the four length bytes, so exactly 20 is enough and the
    // cursor moves by 24.
    limit = 20;
    EXPECT_EQ(LoadHandleFromStream(cursor, h, &limit), 20);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, 20), "0123456789abcdefghij");
    EXPECT_EQ(cursor, data + 24);
    SMemoryManager::MyDisposeHandle(h);

    // As a signed length these bytes are -2. Without a limit the handle becomes null; with one,
    // limit turns to -1.
    char negative[] = "\xFF\xFF\xFF\xFE";
    cursor = negative;
    EXPECT_EQ(LoadHandleFromStream(cursor, h, nullptr), 0);
    EXPECT_EQ(h, nullptr);
    cursor = negative;
    limit = 100;
    EXPECT_EQ(LoadHandleFromStream(cursor, h, &limit), 0);
    EXPECT_EQ(limit, -1);
    SMemoryManager::MyDisposeHandle(h);

    char impossible[] = "\x7F\xFF\xFF\xFF";
    cursor = impossible;
    // Caught by hand because the error code is checked too, which EXPECT_THROW cannot do.
    try {
        LoadHandleFromStream(cursor, h, nullptr);
        ADD_FAILURE() << "a length beyond any memory must be refused";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 10001);
    }
}

// Horizontal comes before vertical in the text, so a Point's members swap and a Rect reads left,
// top, right, bottom.
TEST(StringUtilities, PointsAndRectanglesAsText)
{
    char c[256];
    PointToString(Point{34, 12}, c);   // v, h
    EXPECT_STREQ(c, "( 12, 34 )");
    Rect r{-2, 1, 40, 30};   // top, left, bottom, right
    RectToString(r, c);
    EXPECT_STREQ(c, "( 1, -2, 30, 40 )");
    P p("");
    PointToString(Point{-5, 7}, p.b);
    EXPECT_EQ(p.str(), "( 7, -5 )");
    RectToString(r, p.b);
    EXPECT_EQ(p.str(), "( 1, -2, 30, 40 )");
}

TEST(StringUtilities, StringToRectOnlyShowsTheNotAvailableAlert)
{
    InstallServiceDoubles();
    P text("( 1, 2, 3, 4 )");
    Rect r{9, 9, 9, 9};
    StringToRect(text.b, r);
    EXPECT_EQ(r, (Rect{9, 9, 9, 9}));
    ASSERT_EQ(TheNotificationDouble().alerts.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().alerts[0], 4000);
}

TEST(StringUtilities, SystemStrings)
{
    P out("");
    GetSystemString(out.b, kSystemStringVersion);
    int a = -1, b = -1, c = -1;
    // sscanf returns how many numbers it filled in, so 3 demands a version of three parts without
    // fixing their values.
    EXPECT_EQ(std::sscanf(out.str().c_str(), "%d.%d.%d", &a, &b, &c), 3) << out.str();
    GetSystemString(out.b, static_cast<ESystemString>(9));
    EXPECT_EQ(out.str(), "Huh?");
}

}  // namespace
