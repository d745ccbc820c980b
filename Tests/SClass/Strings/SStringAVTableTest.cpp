// Attribute tables, attribute value sets and attribute lists.
#include "SClass/Strings/SStringAVTable.h"

#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Support/TestHelpers.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Writes the separator before every entry but the first, so two entries give "a,b" with no
// trailing comma and an empty array gives "".
std::string Names(SStringArray& a)
{
    std::string out;
    for (SInt32 i = 0; i < a.GetCount(); ++i)
        out += (i ? "," : "") + Str(*a[i]);
    return out;
}

}  // namespace

TEST(SStringAVTable, NamesMatchWithoutCaseAndTakeTheNewSpelling)
{
    SStringAVTable t;
    t.AddItem(SStringSt("Name"), SStringSt("1"));
    // "NAME" matches the existing "Name" without regard to case, so this call overwrites row 0.
    // Both the value and the stored spelling are replaced, and the table still has one row.
    t.AddItem(SStringSt("NAME"), SStringSt("2"));
    ASSERT_EQ(t.GetNRows(), 1);
    EXPECT_EQ(Str(*t.GetCell(0, 0)), "NAME");
    SString v;
    EXPECT_TRUE(t.GetValue(SStringSt("name"), v));
    EXPECT_EQ(Str(v), "2");
    EXPECT_FALSE(t.GetValue(SStringSt("other"), v));
    // A failed lookup also empties the caller's string: v still held "2" from the lookup before.
    EXPECT_TRUE(v.IsEmpty());
}

TEST(SStringAVTable, AccessedFlagsFollowTheirRows)
{
    SStringAVTable t;
    t.AddItem(SStringSt("a"), SStringSt("1"));
    t.AddItem(SStringSt("b"), SStringSt("2"));
    t.AddItem(SStringSt("c"), SStringSt("3"));
    SString v;
    // A lookup by name marks its row as accessed, which leaves a and b for the list below.
    t.GetValue(SStringSt("c"), v);
    SStringArray names(0);
    t.GetUnaccessedAttributes(names, nullptr);
    EXPECT_EQ(Names(names), "a,b");

    // The flags were no, no, yes for a, b, c. Once a is gone, c sits in row 1, so its flag has to
    // move from 2 to 1; otherwise c would turn up in the list as unread. The list itself is
    // refilled by each call, not added to.
    t.DeleteItem(SStringSt("a"));   // c's flag moves with its row
    t.GetUnaccessedAttributes(names, nullptr);
    EXPECT_EQ(Names(names), "b");
    // Row 1 is c and row 0 is b by now, so these two calls swap which one counts as read. Row 99
    // does not exist, and marking it must leave the table as it was.
    t.UnSetAccessed(1);
    t.SetAccessed(0);
    t.SetAccessed(99);
    t.GetUnaccessedAttributes(names, nullptr);
    EXPECT_EQ(Names(names), "c");

    // A new row starts not accessed.
    t.AddItem(SStringSt("d"), SStringSt("4"));
    t.GetUnaccessedAttributes(names, nullptr);
    EXPECT_EQ(Names(names), "c,d");
    // Row 0 was marked accessed when Clear ran. The row added next takes index 0 again, so Clear
    // has to drop the flags together with the rows or e would be missing from the list.
    t.Clear();
    t.AddItem(SStringSt("e"), SStringSt("5"));
    t.GetUnaccessedAttributes(names, nullptr);
    EXPECT_EQ(Names(names), "e");
}

TEST(SStringAVTable, IgnoreListAppliesToTheWorkspaceElementOnly)
{
    SStringAVTable t;
    t.AddItem(SStringSt("isTemplate"), SStringSt("0"));
    t.AddItem(SStringSt("curGroup"), SStringSt("g"));
    t.AddItem(SStringSt("version"), SStringSt("3.0"));
    SStringArray names(0);
    SStringSt workspace("Workspace");
    // The second argument is the name of the element the attributes came from. For "Workspace" two
    // of the three unread names are left out; for another element name, or for null, they are all
    // reported.
    t.GetUnaccessedAttributes(names, &workspace);
    EXPECT_EQ(Names(names), "version");
    SStringSt other("Sample");
    t.GetUnaccessedAttributes(names, &other);
    EXPECT_EQ(Names(names), "isTemplate,curGroup,version");
    t.GetUnaccessedAttributes(names, nullptr);
    EXPECT_EQ(Names(names), "isTemplate,curGroup,version");
}

TEST(SStringAVTable, XMLForm)
{
    SStringAVTable t;
    t.AddItem(SStringSt("a"), SStringSt("x&y"));
    t.AddItem(SStringSt("b"), SStringSt(""));
    // The caller owns the element that StreamToXML returns, hence the unique_ptr.
    std::unique_ptr<SXMLElement> e(t.StreamToXML());
    SString text;
    e->StreamTo(text);
    // The ampersand is escaped, and an attribute with an empty value is still written, so b is not
    // lost on the way back.
    EXPECT_EQ(Str(text), "<Attributes a=\"x&amp;y\" b=\"\" />\r");

    SXMLElement read;
    ASSERT_TRUE(read.StreamFrom(text));
    SStringAVTable back;
    // A row that is there before reading shows that StreamFromXML replaces the content: two rows
    // are expected afterwards, not three.
    back.AddItem(SStringSt("stale"), SStringSt("1"));
    EXPECT_TRUE(back.StreamFromXML(&read));
    ASSERT_EQ(back.GetNRows(), 2);
    SString v;
    EXPECT_TRUE(back.GetValue(SStringSt("A"), v));
    EXPECT_EQ(Str(v), "x&y");
    // Reading marked every attribute of the element accessed.
    SStringArray names(0);
    read.GetAttributes().GetUnaccessedAttributes(names, nullptr);
    EXPECT_EQ(names.GetCount(), 0);
    EXPECT_FALSE(back.StreamFromXML(nullptr));
}

// Keys that are no XML names (the notebook's "#Frames") are written in a
// form a parser takes and read back as they were; the earlier documents,
// with the key as it is, still read.
TEST(SStringAVTable, KeysThatAreNoXMLNamesRoundTrip)
{
    // These must differ even without regard to case, because AddItem would merge equal names and
    // the row count below would fall short. "_x0041_" is a legal XML name that looks like an
    // escape itself, so it has to come back as the same seven characters.
    const char* const keys[] = {"#Frames", "Name", "2nd", "a b", "_x0041_", "x_y", "TiledPictInfo"};
    SStringAVTable t;
    for (const char* key : keys) t.AddItem(SStringSt(key), SStringSt("v"));
    std::unique_ptr<SXMLElement> e(t.StreamToXML());
    SString text;
    e->StreamTo(text);
    const std::string written = Str(text);
    EXPECT_EQ(written.find('#'), std::string::npos) << written;
    // The leading space ties the search to the start of an attribute name; "2nd=" could otherwise
    // match the tail of an escaped one.
    EXPECT_EQ(written.find(" 2nd="), std::string::npos) << written;
    EXPECT_NE(written.find(" Name=\"v\""), std::string::npos) << written;

    SXMLElement read;
    ASSERT_TRUE(read.StreamFrom(text));
    SStringAVTable back;
    ASSERT_TRUE(back.StreamFromXML(&read));
    ASSERT_EQ(back.GetNRows(), SInt32(std::size(keys)));
    // Row numbers are compared with positions in keys, so the round trip has to keep the order as
    // well as the spelling.
    for (SInt32 row = 0; row < back.GetNRows(); ++row) {
        SStringSt name, value;
        back.GetPair(row, name, value);
        EXPECT_EQ(Str(name), keys[row]);
    }

    // The bare '#' is not legal in an XML name, yet SXMLElement's own parser has to accept it for
    // such documents to load.
    SString earlier("<Attributes #Frames=\"5\" />");
    SXMLElement old;
    ASSERT_TRUE(old.StreamFrom(earlier));
    SStringAVTable fromOld;
    ASSERT_TRUE(fromOld.StreamFromXML(&old));
    SString frames;
    EXPECT_TRUE(fromOld.GetValue(SStringSt("#Frames"), frames));
    EXPECT_EQ(Str(frames), "5");
}

TEST(SAttribValueSet, FindsNamesWithoutCase)
{
    // "b" is both the value of the first attribute and the name of the second. Getting "x" for it
    // shows that the search compares names and does not stop at a matching value.
    SAttribValueSet set;
    set.AddAttribute("a", "b");
    set.AddAttribute("b", "x");
    ASSERT_NE(set.FindAttribute("b"), nullptr);
    EXPECT_STREQ(set.FindAttribute("b"), "x");
    EXPECT_STREQ(set.FindAttribute("B"), "x");
    EXPECT_EQ(set.FindAttribute("c"), nullptr);
}

TEST(SAttribValueSet, AttributeListTextAndIteration)
{
    SAttribValueSet set;
    // Covers leading blanks, a trailing tab, and values without quotes, in single quotes and in
    // double quotes. The quotes are not part of the value, and the blank inside 'two words' does
    // not end it.
    set.SetAttributeList(SStringSt("  a=1 b='two words' c=\"3\"\t"));
    SAttribValueSetIterator it(&set);
    SString name, value;
    std::string pairs;
    while (it.Next(name, value))
        pairs += Str(name) + "=" + Str(value) + ";";
    EXPECT_EQ(pairs, "a=1;b=two words;c=3;");

    // Text without a further '=' or with an open quote ends the parse.
    SAttribValueSet odd;
    // The second call adds to the set, so x and y are both found below. "tail" yields no pair,
    // while the open quote takes the rest of the text as its value.
    odd.SetAttributeList(SStringSt("x=1 tail"));
    odd.SetAttributeList(SStringSt("y='open"));
    SAttribValueSetIterator it2(&odd);
    pairs.clear();
    while (it2.Next(name, value))
        pairs += Str(name) + "=" + Str(value) + ";";
    EXPECT_EQ(pairs, "x=1;y=open;");
}

TEST(XMLAttributeList, PairsAndQuoting)
{
    XMLAttributeList list;
    list.AddAttribute("a", static_cast<SInt32>(5));
    // A quote inside a value is doubled, not written as an XML entity: x"y becomes "x""y". Pairs
    // are separated by one blank.
    list.AddAttribute("b", SStringSt("x\"y"));
    EXPECT_EQ(Str(list), "a=\"5\" b=\"x\"\"y\"");

    XMLAttributeList more;
    // An empty name drops the pair. An empty value depends on the overload: the C string "" drops
    // e, while the empty SString writes s="".
    more.AddAttribute("", SStringSt("ignored"));
    more.AddAttribute("e", "");
    more.AddAttribute("s", SStringSt(""));
    more.AddAttribute("t", true);
    more.AddAttribute("f", false);
    // A Pascal string: the first byte is the length, 2, and is not part of the value.
    unsigned char p[] = "\x02hi";
    more.AddAttribute("p", p);
    EXPECT_EQ(Str(more), "s=\"\" t=\"1\" f=\"0\" p=\"hi\"");
}

TEST(SStringAVTable, GenericTableInterfaceSeesTheSamePairs)
{
    SStringAVTable t;
    t.AddItem(SStringSt("b"), SStringSt("2"));
    t.AddItem(SStringSt("a"), SStringSt("1"));
    SString v;
    t.GetValue(SStringSt("a"), v);

    // Through the base interface the rows are string arrays.
    SStringTable& base = t;
    ASSERT_EQ(base.GetNRows(), 2);
    // The first index is the row, the second the column: 0 for the name, 1 for the value.
    EXPECT_EQ(Str(*(*base[1])[0]), "a");
    // Sorting on column 0 brings a from row 1 to row 0, and the table's own interface must see the
    // new order.
    base.Sort(0, true, false, false);
    EXPECT_EQ(Str(*t.GetCell(0, 0)), "a");
    (*base[0])[1]->Assign("one");
    EXPECT_TRUE(t.GetValue(SStringSt("A"), v));
    EXPECT_EQ(Str(v), "one");

    // Adding after the switch keeps working, and Clear starts afresh.
    t.AddItem(SStringSt("c"), SStringSt("3"));
    EXPECT_EQ(t.GetNRows(), 3);
    // Names a, b and c make 3 characters; the values "one", "2" and "3" make 5.
    EXPECT_EQ(t.GetSize(), 3 + 5);
    t.Clear();
    // base was bound before Clear and must still show the same table, both now and after the next
    // AddItem.
    EXPECT_EQ(base.GetNRows(), 0);
    t.AddItem(SStringSt("d"), SStringSt("4"));
    EXPECT_EQ(base.GetNRows(), 1);

    SStringAVTable copy(t);
    EXPECT_TRUE(copy.GetValue(SStringSt("d"), v));
    EXPECT_EQ(Str(v), "4");
}
