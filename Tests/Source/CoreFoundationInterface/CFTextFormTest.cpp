/*
 * Checks the tagged text form of CoreFoundation values in both directions, and then the StCFType
 * holder. Values are written with TextForm and read with Parse, and the round trips feed one into
 * the other. Expected failures are caught as exception codes through CodeOf, and failed checks are
 * also recorded in a shared double, which tests clear before they count its reports.
 */
#include "Source/Data/CoreFoundationInterface/CFTextForm.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Source/Data/CoreFoundationInterface/StCFType.h"
#include "Platform/CoreFoundation/CFStream.h"
#include "Platform/Network/NetStreams.h"
#include "Tests/Source/CoreFoundationInterface/CFTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace cftest;

namespace {

// Starts from a non-empty string, so a writer that appended to its output instead of replacing it
// would show up as a leading "stale".
std::string TextForm(CFTypeRef v)
{
    SString s("stale");
    ConvertToString(v, s);
    return Str(s);
}

// Passes the length explicitly and takes ownership of the new value. When the reader throws, no
// holder is made and the exception reaches the caller.
Owned Parse(const std::string& text)
{
    return Owned(ConvertToCFType(SString(text.data(), static_cast<SInt32>(text.size()))));
}

// The result of the conversion is not checked. If nothing is written, -1 remains, which no caller
// here expects as a value.
double DoubleOf(CFTypeRef v)
{
    double d = -1;
    CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberFloat64Type, &d);
    return d;
}

}  // namespace

// ---- the written form --------------------------------------------------------------------

TEST(CFTextForm, EveryKindHasItsLiteralForm)
{
    // Numbers are written with up to 17 significant digits, enough to restore a double. The float
    // is widened first, so its text shows 0.10000000149011612 and not the 0.10000000000000001 of
    // the double.
    float tenth = 0.1f;
    // In the Data form the first number counts the bytes and the second the encoded characters,
    // including the final return: "*abc\r" is 5 characters for 3 bytes.
    UInt8 abc[] = {'a', 'b', 'c'};
    UInt8 zero[] = {0};
    UInt8 ff[] = {255};
    Owned batchable = Text("Batchable");
    // Inside a container each ">" of an item is doubled, so that a single one can close the item;
    // "<" stays as it is. The dictionary "Dict 1 <Strg k><Strg v>" thus becomes "Dict 1 <Strg
    // k>><Strg v>>" within an array, and the array's own ">" follows.
    Owned aGtB = Text("a>b"), c = Text("c"), k = Text("k"), v = Text("v");
    Owned inner = Dict({{"k", v}});
    struct Case {
        Owned value;
        std::string text;
    };
    // The integer cases sit where a narrower type would fail: 4294967295 would turn negative as a
    // signed 32-bit value, and -9007199254740993 has no exact double.
    Case cases[] = {
        {Owned(MakeCFType(static_cast<SInt32>(5))), "Numb 5"},
        {Owned(MakeCFType(static_cast<UInt32>(4294967295u))), "Numb 4294967295"},
        {Int(-9007199254740993LL), "Numb -9007199254740993"},
        {Real(2.5), "Numb 2.5"},
        {Real(0.1), "Numb 0.10000000000000001"},
        {Owned(CFNumberCreate(nullptr, kCFNumberFloatType, &tenth)), "Numb 0.10000000149011612"},
        {Real(1e20), "Numb 1e+20"},
        {Real(-1.0 / 3.0), "Numb -0.33333333333333331"},
        {Owned(MakeCFType(true)), "Bool T"},
        {Owned(MakeCFType(false)), "Bool F"},
        {Text(" two  spaces "), "Strg  two  spaces "},
        {Text(""), "Strg "},
        {Owned(CFDataCreate(nullptr, abc, 3)), "Data 3 5 *abc\r"},
        {Owned(CFDataCreate(nullptr, zero, 1)), "Data 1 3 00\r"},
        {Owned(CFDataCreate(nullptr, ff, 1)), "Data 1 3 _M\r"},
        {Owned(CFDataCreate(nullptr, nullptr, 0)), "Data 0 0 "},
        {Dict({{"Batchable", kCFBooleanTrue}}), "Dict 1 <Strg Batchable><Bool T>"},
        {Array({aGtB, c}), "Aray 2 <Strg a>>b><Strg c>"},
        {Array({inner}), "Aray 1 <Dict 1 <Strg k>><Strg v>>>"},
        {Dict({}), "Dict 0 "},
        {Array({}), "Aray 0 "},
    };
    for (Case& cs : cases)
        EXPECT_EQ(TextForm(cs.value), cs.text);
}

TEST(CFTextForm, WritingAValueOfAnotherKindIsAFailedCheck)
{
    Owned url(CFURLCreateWithString(nullptr, static_cast<CFStringRef>(Text("http://x.org/").get()),
                                    nullptr));
    ASSERT_NE(url.get(), nullptr);
    // The URL sits inside a dictionary, so the failure has to come out through the container's
    // writer.
    Owned dict = Dict({{"Where", url}});
    TheFailedCheckDouble().reports.clear();
    // The old content must be gone after the failure, so a caller never sees a half-written or
    // stale text.
    SString s("old");
    EXPECT_EQ(CodeOf([&] { ConvertToString(dict, s); }), 9932);
    EXPECT_EQ(s.Length(), 0);
    // One report for the nested value: the enclosing dictionary does not add a second one.
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");
    EXPECT_EQ(CodeOf([&] { ConvertToString(nullptr, s); }), 9932);
}

// ---- reading ---------------------------------------------------------------------------

TEST(CFTextForm, ScalarBodiesRead)
{
    // Only "T" reads as true. Other letters, an empty body and even a tag without its space read
    // as false and raise no error.
    struct BoolCase { const char* text; bool value; };
    for (BoolCase c : {BoolCase{"Bool T", true}, BoolCase{"Bool F", false}, BoolCase{"Bool t", false},
                       BoolCase{"Bool x", false}, BoolCase{"Bool ", false}, BoolCase{"Bool", false}}) {
        Owned v = Parse(c.text);
        ASSERT_EQ(CFGetTypeID(v), CFBooleanGetTypeID()) << c.text;
        EXPECT_EQ(CFBooleanGetValue(static_cast<CFBooleanRef>(v.get())) != 0, c.value) << c.text;
    }

    // The body starts after exactly one space, so further spaces belong to the string. Outside a
    // container ">" is not doubled and reads as itself.
    EXPECT_EQ(StringOf(Parse("Strg ")), "");
    EXPECT_EQ(StringOf(Parse("Strg  a b ")), " a b ");
    EXPECT_EQ(StringOf(Parse("Strg x>y<z")), "x>y<z");

    // Digits with an optional sign give an integer number; a point or an exponent gives a floating
    // one. Text without digits reads as a floating 0, not as an error.
    struct NumCase { const char* text; double value; bool integer; };
    for (NumCase c : {NumCase{"Numb 2.5", 2.5, false}, NumCase{"Numb abc", 0, false},
                      NumCase{"Numb ", 0, false}, NumCase{"Numb 1.5e3", 1500, false},
                      NumCase{"Numb 1.2E-2", 0.012, false}, NumCase{"Numb -7", -7, true},
                      NumCase{"Numb +7", 7, true}, NumCase{"Numb 20", 20, true},
                      NumCase{"Numb  3.25", 3.25, false}}) {
        Owned v = Parse(c.text);
        ASSERT_EQ(CFGetTypeID(v), CFNumberGetTypeID()) << c.text;
        EXPECT_EQ(DoubleOf(v), c.value) << c.text;
        EXPECT_EQ(CFNumberIsFloatType(static_cast<CFNumberRef>(v.get())) == 0, c.integer) << c.text;
    }
}

TEST(CFTextForm, NumbersComeBackExactly)
{
    // The list takes in the smallest denormal, both ends of the normal range, infinity and
    // negative zero, where printing with too few digits or a careless parse would lose something.
    const double doubles[] = {0.1, 1.0 / 3.0, -2.5e-300, 5e-324, DBL_MAX, -DBL_MIN, 123456789.0,
                              1e20, 0.0, -0.0, std::numeric_limits<double>::infinity()};
    for (double d : doubles) {
        Owned back = Parse(TextForm(Real(d)));
        double r = DoubleOf(back);
        // Compares the bits, because == would accept 0.0 in place of -0.0.
        EXPECT_EQ(std::memcmp(&r, &d, sizeof d), 0) << d;
    }
    // 9007199254740993 is 2^53 + 1; a reader that went through a double would return
    // 9007199254740992.
    const SInt64 integers[] = {0, -1, 4294967295LL, 9007199254740993LL,
                               std::numeric_limits<SInt64>::min(), std::numeric_limits<SInt64>::max()};
    for (SInt64 n : integers) {
        Owned back = Parse(TextForm(Int(n)));
        SInt64 r = 0;
        // CFNumberGetValue returns false when the value does not fit the type exactly, so this
        // also rules out a lossy conversion.
        EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(back.get()), kCFNumberSInt64Type, &r));
        EXPECT_EQ(r, n);
    }
    // A float read back as a double is still the same float.
    float f = 75.3f;
    Owned back = Parse(TextForm(Owned(MakeCFType(f))));
    float g = 0;
    EXPECT_TRUE(ConvertCFValue(back, g));
    EXPECT_EQ(g, f);
}

TEST(CFTextForm, ContainersRoundTripWithTheirContents)
{
    UInt8 bytes[200];
    // The product wraps at 256, for example 37 * 7 = 259 is stored as 3. As 7 is odd, the 200
    // bytes are all different.
    for (int i = 0; i < 200; ++i)
        bytes[i] = static_cast<UInt8>(i * 7);
    Owned data(CFDataCreate(nullptr, bytes, 200));
    // Runs of ">" test the doubling at depth. By way of "list" this string lies three containers
    // deep, where each of its ">" is written as eight.
    Owned gt = Text(">>x>"), n = Real(0.1), b = Owned(MakeCFType(true));
    Owned innerDict = Dict({{"a>b", gt}, {"n", n}});
    Owned innerArray = Array({gt, innerDict});
    Owned d1 = Dict({{"x", n}}), d2 = Dict({{"y", b}, {"z", data}});
    Owned arrayOfDicts = Array({d1, d2});
    // The temporary empty dictionary lives until the end of this statement, by which time the new
    // dictionary has retained it.
    Owned top = Dict({{"inner", innerDict}, {"list", innerArray}, {"dicts", arrayOfDicts},
                      {"data", data}, {"empty", Dict({}).get()}});
    std::string text = TextForm(top);
    Owned back = Parse(text);
    EXPECT_TRUE(CFEqual(back, top)) << text;
    // Stricter than CFEqual, which ignores the order of dictionary entries: the copy must also
    // write them in the same order.
    EXPECT_EQ(TextForm(back), text);

    // The space after the count belongs to the form even when no items follow.
    Owned empty = Parse("Dict 0 ");
    EXPECT_EQ(CFGetTypeID(empty), CFDictionaryGetTypeID());
    EXPECT_EQ(CFDictionaryGetCount(empty.dict()), 0);
    Owned emptyArray = Parse("Aray 0 ");
    EXPECT_EQ(CFArrayGetCount(emptyArray.array()), 0);
}

TEST(CFTextForm, DictionaryReadKeepsFirstValuesAndOnlyStringKeys)
{
    // Of three pairs one remains: the second "k" does not replace the value 1, and the pair whose
    // key is the number 5 is dropped without an error.
    Owned d = Parse("Dict 3 <Strg k><Numb 1><Strg k><Numb 2><Numb 5><Strg five>");
    ASSERT_EQ(CFDictionaryGetCount(d.dict()), 1);
    EXPECT_EQ(DoubleOf(CFDictionaryGetValue(d.dict(), CFKey("k"))), 1);

    Owned a = Parse("Aray 3 <Numb 1><Bool T><Aray 1 <Strg in>>>");
    ASSERT_EQ(CFArrayGetCount(a.array()), 3);
    // Borrowed from the outer array, so it is valid only while that array lives.
    CFTypeRef nested = CFArrayGetValueAtIndex(a.array(), 2);
    ASSERT_EQ(CFGetTypeID(nested), CFArrayGetTypeID());
    EXPECT_EQ(StringOf(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(nested), 0)), "in");
}

TEST(CFTextForm, UnknownTagsAndMissingBracketsAreFailedChecks)
{
    // Holds the source text of the check expected to fail. Tags are case-sensitive, and a "<" must
    // stand exactly where an item starts: the space between key and value in the last case is not
    // skipped.
    struct Case { const char* text; const char* check; };
    for (Case c : {Case{"Xxxx 1", "false"}, Case{"", "false"}, Case{"numb 1", "false"},
                   Case{"Aray 1 <Nope 1>", "false"},
                   Case{"Aray 1 Strg a", "inString[position++] == kLessThan"},
                   Case{"Dict 1 <Strg k> <Bool T>", "inString[position++] == kLessThan"}}) {
        // Reports pile up across cases, and each case expects exactly one.
        TheFailedCheckDouble().reports.clear();
        EXPECT_EQ(CodeOf([&] { Parse(c.text); }), 9932) << c.text;
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u) << c.text;
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, c.check) << c.text;
    }
}

// Unlike the unknown tags above, which fail a check with 9932, these texts throw
// err_BadStreamData. Counts and lengths come from the text itself, so the cases set them against
// what the text really holds.
TEST(CFTextForm, TruncatedTextsAndImpossibleLengthsAreBadData)
{
    const char* cases[] = {
        "Aray 5 <Strg a>",            // more items than the text can hold
        "Aray 2 <Strg a>",            // the text ends before the second item
        "Aray 1 <Strg a",             // no closing ">"
        "Aray -1 ",                   // negative count
        "Aray x ",                    // no count
        "Aray 1",                     // no space after the count
        "Aray  <Strg a>",             // empty count
        "Dict 99999999999999999999 ", // beyond 64 bits
        "Dict 1 <Strg k>",            // the value is missing
        "Dict 1 <Strg k><Bool T",     // the value is not closed
        "Dict 4000000000 <Strg k><Bool T>",
        "Data 3 5 *ab",               // the encoded text is shorter than its length
        "Data 10 5 *abc\r",           // more bytes than 5 characters can encode
        "Data 4 5 *abc\r",            // decodes to 3 bytes, not 4
        "Data -1 0 ",
        "Data 3 2147483647 *abc\r",
        "Data 3",
        "Aray 1 <Data 2 3 00\r>",     // nested data decodes short
    };
    for (const char* text : cases)
        EXPECT_EQ(CodeOf([&] { Parse(std::string(text)); }), err_BadStreamData) << text;
}

// ---- the value holder ------------------------------------------------------------------

TEST(StCFTypeTest, URLHolderCastsOnlyToAURL)
{
    SString text("http://example.com/my file.html");
    // The selector tells the holder what the untyped pointer points to, here an SString. The space
    // in it must come out escaped as %20.
    StCFType holder(kStCFType_URL, &text);
    CFURLRef url = holder;
    CFStringRef str = holder;
    CFReadStreamRef stream = holder;
    ASSERT_NE(url, nullptr);
    // A cast to a type the holder does not contain gives null, not a mistyped reference.
    EXPECT_EQ(str, nullptr);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(StringOf(CFURLGetString(url)), "http://example.com/my%20file.html");
}

TEST(StCFTypeTest, StreamHolderCastsOnlyToAStream)
{
    NetRequest request;
    request.url = "http://127.0.0.1:9/unopened.fcs";
    long code = -1;
    CFReadStreamRef stream = CFReadStreamCreateWithRequest(request, code);
    ASSERT_NE(stream, nullptr);
    // The test does not release the stream itself; that is left to the holder.
    StCFType holder(stream);
    CFReadStreamRef asStream = holder;
    CFURLRef asURL = holder;
    CFStringRef asString = holder;
    EXPECT_EQ(asStream, stream);
    EXPECT_EQ(asURL, nullptr);
    EXPECT_EQ(asString, nullptr);
    // The stream is never opened, so the test needs no server. Asking for its status also shows
    // that the cast gave a usable stream.
    EXPECT_EQ(CFReadStreamGetNetStream(asStream)->GetStatus(), NetStreamStatus::kNotOpen);
}

TEST(StCFTypeTest, SettingSelectorsBuildTheirNames)
{
    SInt32 stat = 7, graphType = 5531, legend = 4, subset = 3, report = 'Moov', task = 3,
           position = 8, justification = 2, size = 1;
    // Values are passed as void pointers, so each variable must have the width its selector reads:
    // this one is 16 bits, the others in the table 32.
    SInt16 quality = 5;
    struct Case {
        StCFType_OverloadedTypes selector;
        void* value;
        const char* name;
    };
    for (Case c : {Case{kStCFType_TEStat, &stat, "Same as Workspace"},
                   Case{kStCFType_GraphType, &graphType, "Histogram"},
                   Case{kStCFType_LegendPosition, &legend, "Top Left"},
                   Case{kStCFType_SubsetGraphType, &subset, "Blank"},
                   Case{kStCFType_BatchOutput, &report, "Movie"},
                   Case{kStCFType_CompressionQuality, &quality, "Lossless"},
                   Case{kStCFType_TaskWindowPosition, &task, "Top Left"},
                   Case{kStCFType_PicturePosition, &position, "Bottom Right"},
                   Case{kStCFType_PictureJustification, &justification, "Fill Vertical"},
                   Case{kStCFType_GWSize, &size, "Medium"}}) {
        StCFType holder(c.selector, c.value);
        // Borrowed from the holder, which is destroyed at the end of each turn, so the string has
        // to be compared before that.
        CFStringRef s = holder;
        EXPECT_EQ(StringOf(s), c.name) << c.selector;
    }

    // The flags become a dictionary instead of a name, and so the cast to a string gives null.
    UInt32 flags = 0x2;
    StCFType flagsHolder(kStCFType_GraphFlags, &flags);
    EXPECT_EQ(CFGetTypeID(flagsHolder.Get()), CFDictionaryGetTypeID());
    EXPECT_EQ(static_cast<CFStringRef>(flagsHolder), nullptr);
}

TEST(StCFTypeTest, AnUnknownSelectorIsAFailedCheckAndHoldsNothing)
{
    SInt32 v = 0;
    TheFailedCheckDouble().reports.clear();
    // The constructor throws, so no holder comes into being and its destructor does not run. The
    // reports are not cleared between the two selectors, hence the count of 2 below.
    EXPECT_EQ(CodeOf([&] { StCFType holder(static_cast<StCFType_OverloadedTypes>(13), &v); }), 9932);
    EXPECT_EQ(CodeOf([&] { StCFType holder(static_cast<StCFType_OverloadedTypes>(0), &v); }), 9932);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 2u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "false");

    StCFType adopted(CFStringCreateWithCString(nullptr, "x", kCFStringEncodingMacRoman));
    EXPECT_EQ(StringOf(static_cast<CFStringRef>(adopted)), "x");
    // Adopting null leaves the holder empty, and Get then returns null.
    adopted.Adopt(nullptr);
    EXPECT_EQ(adopted.Get(), nullptr);
}
