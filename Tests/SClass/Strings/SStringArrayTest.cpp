/*
 * Checks an array of strings that grows when it is indexed, from building and searching through
 * sorting and removal to its binary and XML forms. Most cases build an array with MakeArray, act
 * on it and compare the whole content through Items. Case setting and comparator are state kept in
 * the array, so the result of a search or sort depends on the calls made before it. Failed checks
 * are collected in a shared double, which has to be cleared before its reports are counted.
 */
#include "SClass/Strings/SStringArray.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Indexing with NextNewElement appends an empty string and returns a pointer to it, which is then
// filled in place.
SStringArray MakeArray(std::initializer_list<const char*> items)
{
    SStringArray a;
    for (const char* s : items)
        a[SStringArray::NextNewElement]->Assign(s);
    return a;
}

std::vector<std::string> Items(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i)
        out.push_back(Str(*a[i]));
    return out;
}

using V = std::vector<std::string>;

// The length comes from the handle, because the streamed bytes contain zeros and a C string would
// end at the first one.
std::string HandleText(LHandleStream& stream)
{
    Handle h = stream.GetDataHandle();
    return std::string(*h, static_cast<size_t>(GetHandleSize(h)));
}

TEST(SStringArray, IndexingGrowsAndChecks)
{
    SStringArray a;
    // Asking for index 3 of an empty array creates entries 0 to 3, and a second request returns
    // the same string object.
    SString* fourth = a[3];
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(fourth, a[3]);
    EXPECT_EQ(fourth->Length(), 0);
    SString* fifth = a[SStringArray::NextNewElement];
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(fifth, a[4]);

    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(a[-1], LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "idx >= 0 or idx == NextNewElement");
    // With 5 entries, index 5 + limit is exactly the limit past the count and fails, while 4 +
    // limit is one less and passes. The refused call must not have added anything, so the count is
    // still 5.
    EXPECT_THROW(a[5 + kMaxStringsToAddByImplication], LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression,
              "arrayIndex - ct < kMaxStringsToAddByImplication");
    EXPECT_EQ(a.GetCount(), 5);
    a[4 + kMaxStringsToAddByImplication];   // 25,000 more is the limit
    EXPECT_EQ(a.GetCount(), 5 + kMaxStringsToAddByImplication);
    TheFailedCheckDouble().reports.clear();
}

TEST(SStringArray, FromHandle)
{
    struct Case {
        std::string text;
        V expected;
    };
    // The separator ends an entry and does not open a new one: a final return adds nothing, "\r"
    // alone is one empty string, and empty text has no entries. Two returns in a row do give an
    // empty entry between them.
    const Case cases[] = {
        {"a\rb\rc", {"a", "b", "c"}},
        {"a\rb\rc\r", {"a", "b", "c"}},
        {"\r", {""}},
        {"", {}},
        {"a\r\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        Handle h = NewHandle(static_cast<Size>(c.text.size()));
        if (!c.text.empty())
            std::memcpy(*h, c.text.data(), c.text.size());
        SStringArray a(h, '\r');
        EXPECT_EQ(Items(a), c.expected);
        // The handle still belongs to the caller after the array has been built from it.
        DisposeHandle(h);
    }
    // The cast gives the null pointer the handle type, so that the constructor for handles is
    // chosen.
    SStringArray none(static_cast<char**>(nullptr), '\r');
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(SStringArray, CopyKeepsCaseSettingNotCustomComparator)
{
    SStringArray a = MakeArray({"x", "Y"});
    a.SetCaseSensitive(false);
    SStringArray b(a);
    EXPECT_EQ(Items(b), Items(a));
    EXPECT_FALSE(b.IsCaseSensitive());
    // "y" is refused because the copy also ignores case and already holds "Y".
    EXPECT_FALSE(b.AddUnique(SString("y")));
    b[0]->Assign("changed");
    EXPECT_EQ(Str(*a[0]), "x");   // deep copy
    // Assigning an array to itself must not empty it before the entries are copied.
    b = b;
    EXPECT_EQ(b.GetCount(), 2);
}

TEST(SStringArray, AddUniqueFollowsCaseSetting)
{
    SStringArray a = MakeArray({"SAMPLE"});
    a.SetCaseSensitive(false);
    EXPECT_FALSE(a.AddUnique(SString("Sample")));
    EXPECT_EQ(a.GetCount(), 1);
    a.SetCaseSensitive(true);
    EXPECT_TRUE(a.AddUnique(SString("Sample")));
    EXPECT_EQ(Items(a), (V{"SAMPLE", "Sample"}));
    // Case counts again here, so "SAMPLE" at index 0 is passed over; Delete below likewise removes
    // just the exact spelling.
    EXPECT_EQ(a.FindIndexOf(SString("Sample")), 1);
    EXPECT_EQ(a.FindIndexOf(SString("none")), -1);
    a.Delete(SString("SAMPLE"));
    EXPECT_EQ(Items(a), (V{"Sample"}));
}

TEST(SStringArray, Sorts)
{
    SStringArray a = MakeArray({"10", "9", "100"});
    // Compared as text the order would be 10, 100, 9.
    a.SortAsNumbers(true);
    EXPECT_EQ(Items(a), (V{"9", "10", "100"}));
    // "5.0" and "5" are equal as numbers but not as text, which reveals the comparator in use. The
    // new entry is found at index 3, where it was appended, since adding does not sort again.
    EXPECT_EQ(a.FindIndexOf(SString("5.0")), -1);
    a[SStringArray::NextNewElement]->Assign("5");
    EXPECT_EQ(a.FindIndexOf(SString("5.0")), 3);   // the numeric comparator stays installed
    a.SortAsNumbers(false);
    EXPECT_EQ(Items(a), (V{"100", "10", "9", "5"}));

    // With an entry that is no number, 9 no longer moves before 10. The expected order is both the
    // one given and the one that comparing as text yields.
    SStringArray t = MakeArray({"10", "9", "x"});
    t.SortAsNumbers(true);
    EXPECT_EQ(Items(t), (V{"10", "9", "x"}));

    // Runs of digits inside the text compare by value, so file9 comes before file10; plain text
    // order would put file9 last.
    SStringArray f = MakeArray({"file10", "file9", "file100"});
    f.SortComponents(true);
    EXPECT_EQ(Items(f), (V{"file9", "file10", "file100"}));
    f.SortComponents(false);
    EXPECT_EQ(Items(f), (V{"file100", "file10", "file9"}));

    SStringArray l = MakeArray({"ccc", "a", "bb"});
    l.SortLength(true);
    EXPECT_EQ(Items(l), (V{"a", "bb", "ccc"}));
    l.SortLength(false);
    EXPECT_EQ(Items(l), (V{"ccc", "bb", "a"}));

    SStringArray c = MakeArray({"b", "C", "a"});
    c.Sort(true);
    EXPECT_EQ(Items(c), (V{"C", "a", "b"}));   // bytes: upper case first
    c.SetCaseSensitive(false);
    c.Sort(true);
    EXPECT_EQ(Items(c), (V{"a", "b", "C"}));
    c.Sort(false);
    EXPECT_EQ(Items(c), (V{"C", "b", "a"}));
}

TEST(SStringArray, CustomComparator)
{
    SStringArray a = MakeArray({"bb", "a", "ccc"});
    // This comparator puts the longest first. SortLength(true) asks for the opposite, and the
    // unchanged direction shows that it did not install its own comparator.
    a.SetComparator(new SStringLengthComparator(false), true);   // owned by the array
    a.SortLength(true);   // the caller's comparator stays in charge
    EXPECT_EQ(Items(a), (V{"ccc", "bb", "a"}));
    // Null removes the custom comparator, after which Sort can use the array's own order again.
    a.SetComparator(nullptr, false);
    a.Sort(true);
    EXPECT_EQ(Items(a), (V{"a", "bb", "ccc"}));
}

TEST(SStringArray, RemovalsAndReordering)
{
    SStringArray a = MakeArray({"a", " ", "# comment", "  #x"});
    // Blank entries go, and so do those whose first non-blank character is '#', such as "  #x".
    a.RemoveStrings(true, '#');
    EXPECT_EQ(Items(a), (V{"a"}));

    SStringArray b = MakeArray({"a", " ", "b", "  ", "\t"});
    // With true, blank entries are removed just from the end, so the one between a and b stays;
    // with false they go wherever they are.
    b.RemoveBlankStrings(true);
    EXPECT_EQ(Items(b), (V{"a", " ", "b"}));
    b.RemoveBlankStrings(false);
    EXPECT_EQ(Items(b), (V{"a", "b"}));

    SStringArray e = MakeArray({"", "x", "", " "});
    // Empty means length zero, so the entry holding a single blank is kept.
    e.RemoveEmptyStrings();
    EXPECT_EQ(Items(e), (V{"x", " "}));

    SStringArray r = MakeArray({"a", "b", "c"});
    // -1, -1 covers the whole array. The bounds are inclusive: 1 to 2 turns c, b, a into c, a, b,
    // and a start beyond the end changes nothing.
    r.ReverseOrder(-1, -1);
    EXPECT_EQ(Items(r), (V{"c", "b", "a"}));
    r.ReverseOrder(1, 2);
    EXPECT_EQ(Items(r), (V{"c", "a", "b"}));
    r.ReverseOrder(2, 1);
    EXPECT_EQ(Items(r), (V{"c", "a", "b"}));

    // The target is the index the item has afterwards: c goes from 0 to 2 and the others move up.
    r.MoveItem(0, 2);
    EXPECT_EQ(Items(r), (V{"a", "b", "c"}));
    r.Swap(0, 2);
    EXPECT_EQ(Items(r), (V{"c", "b", "a"}));
    // The return value is the index really used. Position 99 is past the end of four entries, so z
    // is appended at 4.
    EXPECT_EQ(r.InsertItemAt(1, SString("x")), 1);
    EXPECT_EQ(r.InsertItemAt(99, SString("z")), 4);
    EXPECT_EQ(Items(r), (V{"c", "x", "b", "a", "z"}));
    // An index past the end is ignored. After c is deleted x, b, a, z remain, and
    // RemoveItemsAfter(1) keeps the entries up to and including index 1.
    r.Delete(99);
    r.Delete(0);
    r.RemoveItemsAfter(1);
    EXPECT_EQ(Items(r), (V{"x", "b"}));
    r.RemoveItemsAfter(-5);
    EXPECT_EQ(r.GetCount(), 0);

    SStringArray s = MakeArray({"1", "2"});
    // Source and target are the same array, so the number of entries to copy has to be fixed
    // before the first one is added, or the loop would chase its own end.
    s.Append(s);
    EXPECT_EQ(Items(s), (V{"1", "2", "1", "2"}));
}

TEST(SStringArray, Queries)
{
    SStringArray a = MakeArray({"alpha", "beta", "alpha", "al"});
    EXPECT_EQ(a.FirstItemStartingWith(SString("be")), 1);
    EXPECT_EQ(a.FirstItemStartingWith(SString("alp")), 0);
    EXPECT_EQ(a.FirstItemStartingWith(SString("gamma")), -1);
    EXPECT_EQ(a.MembershipCount(SString("alpha")), 2);
    // The size is the sum of the lengths, 5 + 4 + 5 + 2.
    EXPECT_EQ(a.GetSize(), 16);
    SString joined;
    a.Concatenate(joined, SString(", "));
    EXPECT_EQ(Str(joined), "alpha, beta, alpha, al");
    EXPECT_FALSE(a.IsBlank());
    EXPECT_TRUE(MakeArray({" ", "\t"}).IsBlank());
    // An array without entries counts as blank.
    EXPECT_TRUE(SStringArray().IsBlank());
    EXPECT_TRUE(a == MakeArray({"alpha", "beta", "alpha", "al"}));
    EXPECT_FALSE(a == MakeArray({"alpha", "beta", "alpha"}));
    EXPECT_FALSE(a == MakeArray({"alpha", "beta", "alpha", "AL"}));
}

TEST(SStringArray, ContentChanged)
{
    // Asking also resets the state, so a second call without a change in between answers false. A
    // change made through the pointer that indexing returned must be noticed too.
    SStringArray a(2);
    EXPECT_TRUE(a.ContentChanged());
    EXPECT_FALSE(a.ContentChanged());
    a[1]->Assign("x");
    EXPECT_TRUE(a.ContentChanged());
    EXPECT_FALSE(a.ContentChanged());
    a.Delete(0);
    EXPECT_TRUE(a.ContentChanged());
}

TEST(SStringArray, StreamBytes)
{
    SStringArray a = MakeArray({"a", "bc"});
    LHandleStream out;
    ASSERT_TRUE(a.StreamTo(out));
    // A four-byte count, high byte first, then for each string a four-byte length and its bytes
    // without terminator: 4 + 4 + 1 + 4 + 2 = 15. The literal is split before "a" and "bc" because
    // those letters are hex digits and would extend the escape.
    const std::string expected("\0\0\0\x02\0\0\0\x01" "a\0\0\0\x02" "bc", 15);
    EXPECT_EQ(HandleText(out), expected);

    // Writing leaves the marker at the end, so it has to go back before reading.
    out.SetMarker(0, streamFrom_Start);
    SStringArray back;
    ASSERT_TRUE(back.StreamFrom(out));
    EXPECT_EQ(Items(back), (V{"a", "bc"}));

    LHandleStream empty;
    ASSERT_TRUE(SStringArray().StreamTo(empty));
    EXPECT_EQ(HandleText(empty), std::string("\0\0\0\0", 4));
}

TEST(SStringArray, StreamFromDamagedInput)
{
    struct Case {
        std::string bytes;
        bool ok;
        V items;
    };
    // A count too large for the data fails with nothing read: five bytes follow the count in the
    // third case, fewer than two length fields need. A string length that is too large also fails,
    // but keeps what was there: 9 is announced, 2 bytes are left, and "bc" stays. A negative count
    // reads as an empty array.
    const Case cases[] = {
        {std::string("\0\0\0\0", 4), true, {}},
        {std::string("\xFF\xFF\xFF\xFF", 4), true, {}},                  // negative count
        {std::string("\0\0\0\x02\0\0\0\x01" "a", 9), false, {}},         // count beyond the bytes
        {std::string("\0\0\0\x02\0\0\0\x01" "a\0\0\0\x09" "bc", 15), false, {"a", "bc"}},
        {std::string("\x7F\xFF\xFF\xFF", 4), false, {}},
        {std::string("\0\0", 2), false, {}},
    };
    for (const Case& c : cases) {
        LHandleStream in;
        in.WriteData(c.bytes.data(), static_cast<SInt32>(c.bytes.size()));
        in.SetMarker(0, streamFrom_Start);
        SStringArray a;
        EXPECT_EQ(a.StreamFrom(in), c.ok) << c.bytes.size();
        EXPECT_EQ(Items(a), c.items);
    }
}

TEST(SStringArray, XMLForms)
{
    SStringArray a = MakeArray({"one", " padded "});
    // Without a parent the call returns a new element that the caller deletes. The string with
    // outer blanks goes into a QuotedString, whose quotes mark where the text begins and ends.
    SXMLElement* element = a.StreamToXML();
    ASSERT_NE(element, nullptr);
    SString text;
    element->StreamTo(text);
    EXPECT_NE(Str(text).find("<StringArray>"), std::string::npos) << Str(text);
    EXPECT_NE(Str(text).find("<String>one</String>"), std::string::npos) << Str(text);
    EXPECT_NE(Str(text).find("<QuotedString>\" padded \"</QuotedString>"), std::string::npos)
        << Str(text);

    SStringArray back(3);
    // Read once from the element tree as built and once from its parsed text, since the text step
    // could lose blanks that the tree still has.
    ASSERT_TRUE(back.StreamFromXML(element));
    EXPECT_EQ(Items(back), (V{"one", " padded "}));
    SXMLElement reread;
    ASSERT_TRUE(reread.StreamFrom(text));
    ASSERT_TRUE(back.StreamFromXML(&reread));
    EXPECT_EQ(Items(back), (V{"one", " padded "}));
    delete element;
    // Null is reported as a failure, and the old content is removed all the same.
    EXPECT_FALSE(back.StreamFromXML(nullptr));
    EXPECT_EQ(back.GetCount(), 0);

    SXMLElement parent(SString("Keywords"), 0);
    SStringArray k = MakeArray({"$P1N", "a\"b"});
    // Given a parent, the entries become its children and the parent itself comes back, so there
    // is nothing extra to delete. Here each string is an attribute value, which is why one of them
    // contains a quote.
    EXPECT_EQ(k.StreamToXML(&parent, "Keyword", "name"), &parent);
    SString ktext;
    parent.StreamTo(ktext);
    EXPECT_NE(Str(ktext).find("<Keyword name=\"$P1N\""), std::string::npos) << Str(ktext);
    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(ktext)) << Str(ktext);
    SStringArray kback;
    ASSERT_TRUE(kback.StreamFromXML(&parsed, "Keyword", "name"));
    EXPECT_EQ(Items(kback), (V{"$P1N", "a\"b"}));
}

}  // namespace
