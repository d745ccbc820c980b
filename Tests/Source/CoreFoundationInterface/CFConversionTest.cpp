/*
 * Sends values into Core Foundation objects and back, and checks what is kept, cut or refused on
 * the way. MakeCFType builds an object from a typed value, and ConvertCFValue reads one into a
 * target and returns false when it cannot. What a failed read leaves behind differs by type:
 * numbers, colours and text traits stay as they were, while rectangles, columns and arrays keep
 * the parts read before the fault. The dictionary and array wrappers are tested last, with their
 * own rules for indexes, repeated keys and read-only use.
 */
#include "Source/Data/CoreFoundationInterface/CFConversion.h"

#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ListsAndIterators/SHandleArray.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/CoreFoundationInterface/FCFArray.h"
#include "Source/Data/CoreFoundationInterface/FCFDictionary.h"
#include "Tests/Source/CoreFoundationInterface/CFTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace cftest;

namespace {

bool SameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

// ---- numbers and booleans --------------------------------------------------------------

TEST(CFConversion, UnsignedLongTravelsAsA64BitNumberAndRefusesWhatItCannotHold)
{
    // The largest 32-bit unsigned value does not fit a signed 32-bit number, hence the 64-bit
    // type.
    Owned n(MakeCFType(static_cast<UInt32>(4294967295u)));
    EXPECT_EQ(CFNumberGetType(static_cast<CFNumberRef>(n.get())), kCFNumberSInt64Type);
    UInt32 out = 0;
    EXPECT_TRUE(ConvertCFValue(n, out));
    EXPECT_EQ(out, 4294967295u);

    struct Case { SInt64 stored; bool accepted; };
    // -1 and 4294967296 lie just outside the range on either side. The target starts at 123, so a
    // refused read that still wrote something would show.
    for (Case c : {Case{-1, false}, Case{4294967296LL, false}, Case{0, true}, Case{7, true}}) {
        UInt32 v = 123;
        EXPECT_EQ(ConvertCFValue(Int(c.stored), v), c.accepted) << c.stored;
        EXPECT_EQ(v, c.accepted ? static_cast<UInt32>(c.stored) : 123u) << c.stored;
    }
}

TEST(CFConversion, UnsignedShortAcceptsOnly0To65535)
{
    struct Case { SInt64 stored; bool accepted; };
    // Plain truncation would turn 70000 into 4464 and -1 into 65535; both must be refused instead,
    // leaving the 9 in place.
    for (Case c : {Case{70000, false}, Case{-1, false}, Case{65535, true}, Case{0, true}}) {
        UInt16 v = 9;
        EXPECT_EQ(ConvertCFValue(Int(c.stored), v), c.accepted) << c.stored;
        EXPECT_EQ(v, c.accepted ? static_cast<UInt16>(c.stored) : 9) << c.stored;
    }
}

TEST(CFConversion, NumbersReadExactlyOrReportTheLoss)
{
    SInt16 s = 0;
    EXPECT_FALSE(ConvertCFValue(Int(70000), s));   // does not fit 16 bits
    EXPECT_TRUE(ConvertCFValue(Owned(MakeCFType(static_cast<SInt16>(-300))), s));
    EXPECT_EQ(s, -300);

    SInt32 l = 0;
    // A floating-point number can be read as an integer as long as it is whole.
    EXPECT_TRUE(ConvertCFValue(Real(20.0), l));
    EXPECT_EQ(l, 20);
    EXPECT_FALSE(ConvertCFValue(Real(2.5), l));    // a fraction is no long

    float f = 0;
    EXPECT_TRUE(ConvertCFValue(Owned(MakeCFType(0.1f)), f));
    EXPECT_EQ(f, 0.1f);
    EXPECT_FALSE(ConvertCFValue(Real(0.1), f));    // 0.1 has no exact float

    SInt64 big = 0;
    // The magnitude is 2^53 + 1, the first whole number a double cannot hold, so a trip through
    // floating point would change it.
    EXPECT_TRUE(ConvertCFValue(Owned(MakeCFType(static_cast<SInt64>(-9007199254740993LL))), big));
    EXPECT_EQ(big, -9007199254740993LL);

    SInt8 c = 0;
    EXPECT_TRUE(ConvertCFValue(Int(-128), c));
    EXPECT_EQ(c, -128);
}

TEST(CFConversion, ReadsRefuseNullAndOtherKindsAndLeaveTheTargetAlone)
{
    // The text holds digits but is not parsed as a number. Likewise the number 1 is not taken for
    // a boolean below; the kind of object decides, not its content.
    Owned text = Text("12");
    SInt32 l = 5;
    bool b = true;
    unsigned char flag = 7;
    SString s("keep");
    EXPECT_FALSE(ConvertCFValue(text, l));
    EXPECT_FALSE(ConvertCFValue(nullptr, l));
    EXPECT_FALSE(ConvertCFValue(Int(1), b));
    EXPECT_FALSE(ConvertCFValue(Int(1), flag));
    EXPECT_FALSE(ConvertCFValue(Int(1), s));
    EXPECT_EQ(l, 5);
    EXPECT_TRUE(b);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(Str(s), "keep");
}

TEST(CFConversion, BooleansAreTheSharedConstants)
{
    // Compared as pointers: booleans are not created anew but are the system's two constants.
    EXPECT_EQ(MakeCFType(true), kCFBooleanTrue);
    // Any nonzero flag would lose its exact value here: 2 becomes true, and true reads back as 1.
    EXPECT_EQ(MakeCFType(static_cast<unsigned char>(2)), kCFBooleanTrue);
    EXPECT_EQ(MakeCFType(static_cast<unsigned char>(0)), kCFBooleanFalse);
    unsigned char flag = 9;
    EXPECT_TRUE(ConvertCFValue(kCFBooleanTrue, flag));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(ConvertCFValue(kCFBooleanFalse, flag));
    EXPECT_EQ(flag, 0);
}

// ---- strings --------------------------------------------------------------------------------

TEST(CFConversion, StringsCrossInMacRomanAndLoseOnlyWhatItLacks)
{
    // 0x8E is e-acute in Mac Roman, 0xA5 the bullet.
    SString roman("caf\x8E \xA5");
    Owned cf(MakeCFType(roman));
    // Six Mac Roman bytes give six characters. The fourth, at index 3, is U+00E9, so the text was
    // translated and not copied byte by byte.
    EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(cf.get())), 6);
    EXPECT_EQ(CFStringGetCharacterAtIndex(static_cast<CFStringRef>(cf.get()), 3), 0x00E9);
    EXPECT_EQ(StringOf(cf), "caf\x8E \xA5");

    // Characters Mac Roman lacks read as "?", the length unchanged.
    const UniChar chars[] = {'a', 0x4E2D, 'b', 0x0416};
    Owned lossy(CFStringCreateWithCharacters(nullptr, chars, 4));
    SString s("old");
    EXPECT_TRUE(ConvertCFValue(lossy, s));
    EXPECT_EQ(Str(s), "a?b?");

    // An empty string is a successful read and clears the text left by the read before.
    Owned empty = Text("");
    EXPECT_TRUE(ConvertCFValue(empty, s));
    EXPECT_EQ(s.Length(), 0);

    // The CFString ends at the first NUL of the text.
    Owned cut(MakeCFType(SString("ab\0cd", 5)));
    EXPECT_EQ(StringOf(cut), "ab");
}

TEST(CFConversion, LengthPrefixedStringsFitOrAreRefused)
{
    // The first byte is the length and the characters follow, so this holds "abc".
    Str255 p = {3, 'a', 'b', 'c'};
    Owned cf(MakeCFType(static_cast<const unsigned char*>(p)));
    EXPECT_EQ(StringOf(cf), "abc");

    Str255 out = {0};
    // 255 is the most a one-byte length can state. One character more is refused outright, and the
    // target keeps the earlier text.
    std::string longest(255, 'x');
    EXPECT_TRUE(ConvertCFValue(Text(longest.c_str()), out));
    EXPECT_EQ(PStr(out), longest);

    std::string tooLong(256, 'y');
    EXPECT_FALSE(ConvertCFValue(Text(tooLong.c_str()), out));
    EXPECT_EQ(PStr(out), longest);

    // A narrower target takes what fits and nothing more.
    unsigned char narrow[8];
    std::memset(narrow, 0xEE, sizeof narrow);
    EXPECT_TRUE(ConvertCFValue(Text("abcdefghij"), narrow, 6));
    EXPECT_EQ(PStr(narrow), "abcdef");
    EXPECT_EQ(narrow[7], 0xEE);
}

// ---- handles, file references and URLs ------------------------------------------------------

TEST(CFConversion, HandlesTravelAsDataAndComeBackAsNewHandles)
{
    Handle h = NewHandle(4);
    // The bytes include zeros and a value above 127, to show that they travel as raw data and not
    // as text.
    std::memcpy(*h, "\x00\x01\xFF\x7F", 4);
    Owned data(MakeCFType(h));
    // Disposed before the data is looked at, so the data object must have its own copy of the
    // bytes.
    DisposeHandle(h);
    ASSERT_EQ(CFDataGetLength(static_cast<CFDataRef>(data.get())), 4);

    // A successful read makes a new handle that the caller has to dispose of, as done below. The
    // string comparison is given its length because the first byte is zero.
    char** back = nullptr;
    ASSERT_TRUE(ConvertCFValue(data, back));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(*back, GetHandleSize(back)), std::string("\x00\x01\xFF\x7F", 4));
    SMemoryManager::MyDisposeHandle(back);

    // A null handle still makes an object, one with no bytes, rather than null.
    Owned none(MakeCFType(static_cast<char**>(nullptr)));
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(none.get())), 0);
    char** untouched = nullptr;
    EXPECT_FALSE(ConvertCFValue(Text("x"), untouched));
    EXPECT_EQ(untouched, nullptr);
}

TEST(CFConversion, FileSpecBecomesAFileURLOrNullWhenMissing)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's directory.
    // The space in the file name is there to be escaped.
    fs::path dir = fs::temp_directory_path() / ("cfconv-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "a b.txt";
    std::ofstream(file) << "x";

    FSRef ref;
    Boolean isDir = false;
    // The path becomes an FSRef and then an FSSpec. An FSRef can be made only for an existing
    // file, which is why the file is written first.
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, &isDir), noErr);
    FSSpec spec;
    ASSERT_EQ(FSRefMakeFSSpec(&ref, &spec), noErr);
    Owned url(MakeCFType(spec));
    ASSERT_NE(url.get(), nullptr);
    EXPECT_EQ(StringOf(CFURLGetString(static_cast<CFURLRef>(url.get()))),
              "file://" + dir.string() + "/a%20b.txt");

    fs::remove_all(dir);
    // The spec itself has not changed; with its file gone, the same value now makes no URL.
    EXPECT_EQ(MakeCFType(spec), nullptr);
}

TEST(CFConversion, URLTextIsEscapedUnlessItAlreadyCarriesEscapes)
{
    struct Case { const char* text; const char* url; };
    // The second address shows why existing escapes matter: escaping its percent sign again would
    // turn %20 into %2520.
    for (Case c : {Case{"http://example.com/a b", "http://example.com/a%20b"},
                   Case{"http://example.com/a%20b", "http://example.com/a%20b"},
                   Case{"http://example.com/plain", "http://example.com/plain"}}) {
        Owned url(URLToCFType(SString(c.text)));
        ASSERT_NE(url.get(), nullptr) << c.text;
        EXPECT_EQ(StringOf(CFURLGetString(static_cast<CFURLRef>(url.get()))), c.url);
    }
    // Taken as escaped, a bad escape makes no URL.
    EXPECT_EQ(URLToCFType(SString("http://example.com/%zz")), nullptr);
}

// ---- records --------------------------------------------------------------------------------

TEST(CFConversion, RectRoundTripsAndAPartialOneStopsAtTheMissingKey)
{
    // Four different values, one of them negative, so that swapped sides or a lost sign would
    // show. Each side has its own key, which makes the count 4.
    Rect r = {-5, 10, 300, 400};   // top, left, bottom, right
    Owned dict(MakeCFType(r));
    EXPECT_EQ(CFDictionaryGetCount(dict.dict()), 4);
    Rect back = {0, 0, 0, 0};
    EXPECT_TRUE(ConvertCFValue(dict, back));
    EXPECT_EQ(back.top, -5);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.bottom, 300);
    EXPECT_EQ(back.right, 400);

    // Read in the order Top, Left, Right, Bottom: no "Right" leaves right
    // and bottom as they were.
    Owned top = Int(1), left = Int(2), bottom = Int(4);
    Owned partial = Dict({{"Top", top}, {"Left", left}, {"Bottom", bottom}});
    Rect target = {9, 9, 9, 9};
    EXPECT_FALSE(ConvertCFValue(partial, target));
    EXPECT_EQ(target.top, 1);
    EXPECT_EQ(target.left, 2);
    EXPECT_EQ(target.right, 9);
    EXPECT_EQ(target.bottom, 9);
}

TEST(CFConversion, ColoursByNameWithoutRegardToCaseOrByComponents)
{
    // The spellings differ in case on purpose, since names are matched without regard to it.
    Owned purple = Text("purple"), undefinedName = Text("UNDEFINED"), mauve = Text("Mauve");
    Owned one = Int(1), two = Int(2), three = Int(3), tooBig = Int(70000);
    struct Case {
        Owned dict;
        bool ok;
        RGBColor expected;
    };
    const RGBColor before = {7, 7, 7};
    // A known name decides alone. An unknown one such as "Mauve" falls back on the components,
    // giving 1, 2, 3 when all are there. A missing blue, or one of 70000 that does not fit 16
    // bits, fails the read, and the 7, 7, 7 stays whole although red and green were readable.
    Case cases[] = {
        {Dict({{"Name", purple}}), true, kPurple},
        {Dict({{"Name", undefinedName}}), true, {1, 0, 0}},
        {Dict({{"Name", mauve}, {"Red", one}, {"Green", two}, {"Blue", three}}), true, {1, 2, 3}},
        {Dict({{"Red", one}, {"Green", two}}), false, before},
        {Dict({{"Red", one}, {"Green", two}, {"Blue", tooBig}}), false, before},
        {Dict({{"Name", mauve}}), false, before},
    };
    int i = 0;
    for (Case& c : cases) {
        RGBColor color = before;
        EXPECT_EQ(ConvertCFValue(c.dict, color), c.ok) << i;
        EXPECT_TRUE(SameColor(color, c.expected)) << i;
        ++i;
    }
}

TEST(CFConversion, TextTraitsAreReadWholeOrNotAtAll)
{
    Owned size = Int(12), style = Int(1), fontNumber = Int(4), fontName = Text("Geneva");
    Owned right = Text("right"), odd = Text("Sideways"), srcXor = Text("srcXor"), oddMode = Text("x");
    Owned red = Text("Red");
    Owned color = Dict({{"Name", red}});
    // All seven keys are present. Justification and mode are given as names and the colour as a
    // dictionary of its own, which is read by the colour rules above.
    Owned full = Dict({{"Size", size}, {"Style", style}, {"Justification", right}, {"Mode", srcXor},
                       {"Color", color}, {"FontNumber", fontNumber}, {"FontName", fontName}});
    TextTraitsRecord t{};
    ASSERT_TRUE(ConvertCFValue(full, t));
    EXPECT_EQ(t.size, 12);
    EXPECT_EQ(t.style, 1);
    // The names turn into QuickDraw's numbers: "right" is -1 and "srcXor" is 2.
    EXPECT_EQ(t.justification, -1);
    EXPECT_EQ(t.mode, 2);
    EXPECT_TRUE(SameColor(t.color, kRed));
    EXPECT_EQ(t.fontNumber, 4);
    EXPECT_EQ(PStr(t.fontName), "Geneva");

    // Unknown names: justification 0, mode 1.
    Owned unknown = Dict({{"Size", size}, {"Style", style}, {"Justification", odd}, {"Mode", oddMode},
                          {"Color", color}, {"FontNumber", fontNumber}, {"FontName", fontName}});
    // The record still holds -1 and 2 from the read before, so the 0 and 1 checked next are really
    // written and not left over.
    ASSERT_TRUE(ConvertCFValue(unknown, t));
    EXPECT_EQ(t.justification, 0);
    EXPECT_EQ(t.mode, 1);

    // Without "FontName" nothing changes, not even the fields read first.
    Owned twenty = Int(20);
    // The size of 20 differs from the 12 already stored, so a read that wrote fields as it went
    // would be caught by the byte comparison.
    Owned noName = Dict({{"Size", twenty}, {"Style", style}, {"Justification", right},
                         {"Mode", srcXor}, {"Color", color}, {"FontNumber", fontNumber}});
    TextTraitsRecord kept = t;
    EXPECT_FALSE(ConvertCFValue(noName, t));
    EXPECT_EQ(std::memcmp(&kept, &t, sizeof t), 0);
}

TEST(CFConversion, ColumnReadsFieldByFieldAndCutsALongHeading)
{
    Owned tab = Int(30), width = Int(80), center = Text("CENTER"), odd = Text("Something");
    std::string longHeading(70, 'h');
    Owned heading = Text(longHeading.c_str());
    SVColumn col{};
    // Fills the column with a recognisable pattern, so the values checked below must come from the
    // read.
    std::memset(&col, 0x11, sizeof col);
    Owned full = Dict({{"Tab Position", tab}, {"Column Width", width}, {"Justification", center},
                       {"Value Type", odd}, {"Heading", heading}});
    ASSERT_TRUE(ConvertCFValue(full, col));
    EXPECT_EQ(col.justification, 1);
    EXPECT_EQ(col.columnType, 2);   // unknown type
    // The heading of 70 characters is cut to 63 and the read still succeeds.
    EXPECT_EQ(PStr(col.heading), std::string(63, 'h'));

    Owned fileName = Text("file path");
    // Position and width are swapped against the first read, giving 80 and 30. The heading is read
    // last, so the four other fields have changed by the time its absence fails the read, and the
    // old heading remains.
    Owned noHeading = Dict({{"Tab Position", width}, {"Column Width", tab}, {"Justification", odd},
                            {"Value Type", fileName}});
    EXPECT_FALSE(ConvertCFValue(noHeading, col));
    EXPECT_EQ(col.tabPosition, 80);
    EXPECT_EQ(col.columnWidth, 30);
    EXPECT_EQ(col.justification, 0);
    EXPECT_EQ(col.columnType, 15);
    EXPECT_EQ(PStr(col.heading), std::string(63, 'h'));
}

TEST(CFConversion, HandleArrayIsClearedFirstAndKeepsWhatWasReadBeforeAFault)
{
    SHandleArray handles;
    // Three entries are made first so that the clearing can be seen, even when the object is not
    // an array at all.
    handles.ExpandTo(3);
    EXPECT_FALSE(ConvertCFValue(Text("not an array"), handles));
    EXPECT_EQ(handles.GetCount(), 0);

    // A type is an unsigned value, so -1 cannot be read as one. It sits in the third entry to make
    // the fault come after two good ones.
    Owned t1 = Int(0x54455854), t2 = Int(7), badType = Int(-1);
    UInt8 bytes1[] = {1, 2, 3};
    Owned d1(CFDataCreate(nullptr, bytes1, 3)), d2(CFDataCreate(nullptr, nullptr, 0));
    Owned e1 = Dict({{"Type", t1}, {"Data", d1}}), e2 = Dict({{"Type", t2}, {"Data", d2}});
    Owned e3 = Dict({{"Type", badType}, {"Data", d1}});
    Owned array = Array({e1, e2, e3});
    EXPECT_FALSE(ConvertCFValue(array, handles));
    ASSERT_EQ(handles.GetCount(), 2);
    EXPECT_EQ(handles.GetType(0), 0x54455854u);
    EXPECT_EQ(std::string(*handles.GetHandle(0), GetHandleSize(handles.GetHandle(0))), "\x01\x02\x03");
    EXPECT_EQ(handles.GetType(1), 7u);
    // Empty data gives a handle of size zero, which still counts as an entry.
    EXPECT_EQ(GetHandleSize(handles.GetHandle(1)), 0);

    // Reading into the filled array gives two entries and not four, in the new order, because the
    // old ones are dropped first.
    Owned good = Array({e2, e1});
    EXPECT_TRUE(ConvertCFValue(good, handles));
    EXPECT_EQ(handles.GetCount(), 2);
    EXPECT_EQ(handles.GetType(0), 7u);
}

TEST(CFConversion, StringArraysAndTablesFillInPlace)
{
    // Indexing with NextNewElement appends a string and returns it, so each assignment adds one
    // item.
    SStringArray source;
    for (const char* s : {"one", "two", "th>ree"})
        source[SStringArray::NextNewElement]->Assign(s);
    Owned cf(MakeCFType(source));
    ASSERT_EQ(CFArrayGetCount(cf.array()), 3);

    // Not cleared first: items past the array keep their text.
    SStringArray target;
    for (const char* s : {"a", "b", "c", "d"})
        target[SStringArray::NextNewElement]->Assign(s);
    EXPECT_TRUE(ConvertCFValue(cf, target));
    ASSERT_EQ(target.GetCount(), 4);
    EXPECT_EQ(Str(*target[0]), "one");
    EXPECT_EQ(Str(*target[2]), "th>ree");
    EXPECT_EQ(Str(*target[3]), "d");

    // A non-string stops the read; earlier items are set.
    Owned x = Text("x"), n = Int(1), y = Text("y");
    // The number in the middle ends the read, so "y" is never reached and the count stays at 1.
    Owned mixed = Array({x, n, y});
    SStringArray partial;
    EXPECT_FALSE(ConvertCFValue(mixed, partial));
    ASSERT_EQ(partial.GetCount(), 1);
    EXPECT_EQ(Str(*partial[0]), "x");

    // The rows have different lengths, two cells and one. Cells are addressed by row and then
    // column from zero, so (0, 1) is the "y" of the first row.
    Owned row1 = Array({x, y}), row2 = Array({y});
    Owned table = Array({row1, row2});
    SStringTable t;
    EXPECT_TRUE(ConvertCFValue(table, t));
    ASSERT_EQ(t.GetNRows(), 2);
    EXPECT_EQ(Str(*t.GetCell(0, 1)), "y");
    EXPECT_EQ(Str(*t.GetCell(1, 0)), "y");

    // The second element is a string where a row is expected. The first row has already been
    // stored and stays.
    Owned badTable = Array({row1, x});
    SStringTable t2;
    EXPECT_FALSE(ConvertCFValue(badTable, t2));
    EXPECT_EQ(t2.GetNRows(), 1);
}

// ---- wrappers ---------------------------------------------------------------------------------

TEST(FCFDictionaryTest, AddKeepsTheFirstValueAndReadOnlyWrappersRefuse)
{
    FCFDictionary d;
    EXPECT_TRUE(d.IsSettable());
    EXPECT_TRUE(d.AddValue(CFKey("n"), static_cast<SInt32>(1)));
    // Adding under an existing key reports success but changes nothing; true therefore does not
    // mean that the new value was stored.
    EXPECT_TRUE(d.AddValue(CFKey("n"), static_cast<SInt32>(2)));
    SInt32 n = 0;
    EXPECT_TRUE(d.GetValue(CFKey("n"), n));
    EXPECT_EQ(n, 1);

    Str255 p = {2, 'h', 'i'};
    Rect r = {1, 2, 3, 4};
    EXPECT_TRUE(d.AddValue(CFKey("b"), true));
    EXPECT_TRUE(d.AddValue(CFKey("s"), SString("text")));
    EXPECT_TRUE(d.AddValue(CFKey("p"), static_cast<const unsigned char*>(p)));
    EXPECT_TRUE(d.AddValue(CFKey("r"), r));
    EXPECT_TRUE(d.AddValue(CFKey("f"), 1.5f));

    // Wrapping an existing dictionary gives a read-only view, even though the one wrapped here is
    // settable through its own wrapper. The refused add leaves the six keys n, b, s, p, r and f.
    FCFDictionary ro(d.GetDictionary());
    EXPECT_FALSE(ro.IsSettable());
    EXPECT_FALSE(ro.AddValue(CFKey("new"), static_cast<SInt16>(3)));
    EXPECT_EQ(ro.GetCount(), 6);

    bool b = false;
    SString s;
    Str255 pOut;
    Rect rOut{};
    float f = 0;
    EXPECT_TRUE(ro.GetValue(CFKey("b"), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(ro.GetValue(CFKey("s"), s));
    EXPECT_EQ(Str(s), "text");
    EXPECT_TRUE(ro.GetValue(CFKey("p"), pOut));
    EXPECT_EQ(PStr(pOut), "hi");
    EXPECT_TRUE(ro.GetValue(CFKey("r"), rOut));
    EXPECT_EQ(rOut.right, 4);
    EXPECT_TRUE(ro.GetValue(CFKey("f"), f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(ro.GetValue(CFKey("absent"), n));

    // The handle form nulls its target first.
    char** h = reinterpret_cast<char**>(&n);
    EXPECT_FALSE(ro.GetValue(CFKey("absent"), h));
    EXPECT_EQ(h, nullptr);

    // A null dictionary is not treated as an existing one: the wrapper starts an empty dictionary
    // that can be filled.
    FCFDictionary fromNull(nullptr);
    EXPECT_TRUE(fromNull.IsSettable());
    EXPECT_EQ(fromNull.GetCount(), 0);
}

TEST(FCFArrayTest, IndexesAreCheckedAndOnlyANewArrayIsSettable)
{
    FCFArray a;
    // An index may name an existing element, which is replaced, or equal the count, which appends.
    // Anything beyond or below is refused, so no gaps can arise.
    EXPECT_TRUE(a.SetValue(0, SString("zero")));
    EXPECT_TRUE(a.SetValue(1, SString("one")));      // index count appends
    EXPECT_FALSE(a.SetValue(3, SString("three")));   // count + 1
    EXPECT_FALSE(a.SetValue(-1, SString("minus")));
    EXPECT_TRUE(a.SetValue(0, SString("ZERO")));     // replaces
    EXPECT_EQ(a.GetCount(), 2);
    SString s;
    EXPECT_TRUE(a.GetValue(0, s));
    EXPECT_EQ(Str(s), "ZERO");
    EXPECT_FALSE(a.GetValue(2, s));

    const float in[] = {0.5f, -2.0f, 3.25f};
    // The same rule holds for a run of values: it starts at 2, the current count, and brings the
    // array to five elements.
    EXPECT_TRUE(a.SetValues(2, in, 3));
    float out[3] = {};
    EXPECT_TRUE(a.GetValues(2, out, 3));
    EXPECT_EQ(out[2], 3.25f);
    // Three values from index 3 would need six elements and there are five, so the whole read is
    // refused.
    EXPECT_FALSE(a.GetValues(3, out, 3));            // past the end
    EXPECT_FALSE(a.GetValues(-1, out, 1));
    float mixed[2] = {9, 9};
    EXPECT_FALSE(a.GetValues(1, mixed, 2));          // element 1 is a string
    // The fault is at the first element read, so neither slot is filled and the 9 remains.
    EXPECT_EQ(mixed[0], 9);

    CFDictionaryRef d = nullptr;
    EXPECT_FALSE(a.GetValue(0, d));

    // As with dictionaries, an array passed in can be read but not changed, whether one value or
    // several are set.
    FCFArray ro(a.GetArray());
    EXPECT_FALSE(ro.SetValue(0, SString("no")));
    EXPECT_FALSE(ro.SetValues(0, in, 1));

    FCFArray none(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
    // Reading no values from an empty array succeeds; asking for even one fails.
    EXPECT_TRUE(none.GetValues(0, out, 0));
    RGBColor colors[1];
    EXPECT_FALSE(none.GetValues(0, colors, 1));
}

TEST(FCFArrayTest, ReadsColoursAndColumns)
{
    Owned blue = Text("blue"), r = Int(1), g = Int(2), b = Int(3);
    Owned c1 = Dict({{"Name", blue}}), c2 = Dict({{"Red", r}, {"Green", g}, {"Blue", b}});
    // One colour is given by name and one by components; both forms may stand in the same array.
    Owned colors = Array({c1, c2});
    FCFArray a(colors.array());
    RGBColor out[2] = {};
    EXPECT_TRUE(a.GetValues(0, out, 2));
    EXPECT_TRUE(SameColor(out[0], kBlue));
    EXPECT_EQ(out[1].blue, 3);
    CFDictionaryRef d = nullptr;
    EXPECT_TRUE(a.GetValue(1, d));
    // The same dictionary object is handed out, not an equal copy, so the pointers match.
    EXPECT_EQ(d, c2.dict());
    SVColumn cols[1];
    // The elements are dictionaries, but they have none of the keys a column needs.
    EXPECT_FALSE(a.GetValues(0, cols, 1));
}
