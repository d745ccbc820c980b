/*
 * Checks a list of keyword names, each with a flag that stays numeric until a value arrives for it
 * that is neither numeric nor blank. Lists are filled one keyword at a time, from whole headers,
 * from XML, from a binary stream or from a pair of memory handles, then read back through the
 * helpers in their current order. Filling arrays, menus and XML gives sorted names, while adding
 * and loading keep the order of arrival. The last two tests feed the same data by two routes,
 * AddHeader and AddKeyword, and require equal names, order and flags after each step.
 */
#include "Source/Data/FCSAndRelated/FKeywordList.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads by index until GetKeyword returns false past the last entry. Reading this way does not
// sort, so the result shows the order the list holds at that moment.
std::vector<std::string> Names(FKeywordList& list)
{
    std::vector<std::string> out;
    SString name;
    unsigned char numeric = 0;
    for (SInt32 i = 0; list.GetKeyword(i, name, numeric, nullptr); ++i)
        out.push_back(Str(name));
    return out;
}

// Each keyword with whether its values are all numeric.
std::vector<std::pair<std::string, int>> NamesAndNumericFlags(FKeywordList& list)
{
    std::vector<std::pair<std::string, int>> out;
    SString name;
    unsigned char numeric = 0;
    // The flag byte is widened to int in the pair, so the flags compare and print as the numbers 0
    // and 1.
    for (SInt32 i = 0; list.GetKeyword(i, name, numeric, nullptr); ++i)
        out.emplace_back(Str(name), numeric);
    return out;
}

std::vector<std::string> Items(const SStringArray& array)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < array.GetCount(); ++i)
        out.push_back(Str(*array[i]));
    return out;
}

void Add(FKeywordList& list, const char* name, const char* value)
{
    list.AddKeyword(SString(name), SString(value));
}

}  // namespace

TEST(FKeywordListTest, SortsByPriorityThenNaturalOrder)
{
    FKeywordList list;
    for (const char* name : {"$TOT", "#CUSTOM", "Well", "$P1S", "GUID", "&X", "CREATOR"})
        Add(list, name, "1");
    SStringArray all;
    // Sort is never called here, yet IsSorted holds afterwards: FillArrayAll sorts the list itself
    // before it copies the names out.
    list.FillArrayAll(all);
    // Lower priorities come first: Well has 0, the $ names lie in between, &X has 80 and #CUSTOM
    // 100.
    EXPECT_EQ(Items(all), (std::vector<std::string>{"Well", "CREATOR", "$TOT", "$P1S", "GUID", "&X", "#CUSTOM"}));
    EXPECT_TRUE(list.IsSorted());

    // KeywordSwap is true when its first name belongs after its second. Runs of digits compare as
    // numbers, so $P10S goes after $P9S, although character by character '1' would come before
    // '9'. A $ name also goes after a plain one such as Tube.
    SString a("$P10S"), b("$P9S"), c("Tube"), d("tube 2");
    EXPECT_TRUE(FKeywordList::KeywordSwap(a, b));
    EXPECT_FALSE(FKeywordList::KeywordSwap(b, a));
    EXPECT_FALSE(FKeywordList::KeywordSwap(c, d));
    EXPECT_TRUE(FKeywordList::KeywordSwap(a, c));

    struct Case {
        const char* name;
        SInt32 priority;
    };
    // Keywords of the same parameter can rank apart: $P1N has 40, but $P1R has 60 like $BYTEORD.
    const Case cases[] = {{"#A", 100}, {"@A", 100}, {"&A", 80}, {"$BYTEORD", 60}, {"$P1R", 60},
                          {"$P1N", 40}, {"$PAR", 40}, {"$DATE", 20}, {"SPILL", 10}, {"Well", 0}};
    for (const Case& k : cases) {
        SString name(k.name);
        EXPECT_EQ(FKeywordList::KeywordPriority(name), k.priority) << k.name;
    }
}

TEST(FKeywordListTest, NumericFlagHoldsWhileEveryValueIsNumericOrBlank)
{
    FKeywordList list;
    Add(list, "Dose", "12");
    // Falls on the entry made for "Dose", since case is ignored, and its text value clears the
    // flag that 12 had left set. No second entry appears, which is why the count below is 3.
    Add(list, "dose", "abc");
    Add(list, "Blank", "  ");
    Add(list, "Conc", "1.5e3");
    Add(list, "Conc", "");
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_FALSE(list.IsNumeric(SString("DOSE")));
    EXPECT_TRUE(list.IsNumeric(SString("blank")));
    EXPECT_TRUE(list.IsNumeric(SString("Conc")));
    // A name that is not in the list answers false, the same as a text keyword, so IsNumeric alone
    // cannot tell the two apart.
    EXPECT_FALSE(list.IsNumeric(SString("Missing")));
    SString dose("dOsE"), none("none");
    EXPECT_TRUE(list.KeywordExists(dose));
    EXPECT_FALSE(list.KeywordExists(none));

    // Only ASCII letters match without regard to case, however long the name.
    Add(list, "Laser Power Setting Of The Second Detector Channel, In Milliwatts", "5");
    Add(list, "Dos\xE9", "1");
    struct Lookup {
        const char* name;
        bool found;
    };
    // The long names differ from the stored one in case, or by one character missing or added at
    // the end, so a match must cover the full length. The bytes E9 and C9 differ only in the bit
    // that separates ASCII upper and lower case; folding that bit outside the letters A to Z would
    // wrongly match the last entry.
    const Lookup lookups[] = {{"laser power setting of the second detector channel, in milliwatts", true},
                              {"LASER POWER SETTING OF THE SECOND DETECTOR CHANNEL, IN MILLIWATTS", true},
                              {"Laser Power Setting Of The Second Detector Channel, In Milliwatt", false},
                              {"Laser Power Setting Of The Second Detector Channel, In Milliwatts!", false},
                              {"DOS\xE9", true},
                              {"Dos\xC9", false}};
    for (const Lookup& k : lookups) {
        SString name(k.name);
        EXPECT_EQ(list.KeywordExists(name), k.found) << k.name;
    }
    // Three names from before plus the two added since; the lookups themselves add nothing.
    EXPECT_EQ(list.GetCount(), 5);

    SString name("x");
    // Both start at 9, a value GetKeyword is not expected to give, so the checks prove that it
    // writes them on success and on failure.
    unsigned char numeric = 9, interesting = 9;
    EXPECT_TRUE(list.GetKeyword(1, name, numeric, &interesting));
    EXPECT_EQ(Str(name), "Blank");
    EXPECT_EQ(numeric, 1);
    EXPECT_EQ(interesting, 1);
    // Indexes run from 0, so with five entries 5 is the first one out of range. The call then
    // clears the name and both flags instead of leaving the values of the last hit.
    EXPECT_FALSE(list.GetKeyword(5, name, numeric, &interesting));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(numeric, 0);
    EXPECT_EQ(interesting, 0);
}

TEST(FKeywordListTest, AddHeaderGathersNamesOverSamples)
{
    SString one("/$TOT/100/Well/A1/$P1N/FSC/");
    SString two("/$tot/200/WELL/B1/Dose/5/");
    FFCSHeader first(one), second(two);
    FKeywordList list;
    list.AddHeader(&first);
    list.AddHeader(&second);
    // $tot and WELL of the second header join the entries of the first, and the spelling met first
    // is the one kept. Only Dose is new and goes to the end.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"$TOT", "Well", "$P1N", "Dose"}));
    EXPECT_TRUE(list.IsNumeric(SString("$TOT")));
    EXPECT_FALSE(list.IsNumeric(SString("Well")));
    EXPECT_FALSE(list.IsSorted());

    // Iteration walks the current order and does not sort.
    SString name;
    EXPECT_TRUE(list.NextKeyword(name));
    EXPECT_EQ(Str(name), "$TOT");
    EXPECT_TRUE(list.NextKeyword(name));
    EXPECT_TRUE(list.NextKeyword(name));
    EXPECT_TRUE(list.NextKeyword(name));
    EXPECT_EQ(Str(name), "Dose");
    // The position is kept inside the list. Running off the end returns false and empties the
    // name, and ResetIteration brings the walk back to the first entry.
    EXPECT_FALSE(list.NextKeyword(name));
    EXPECT_TRUE(name.IsEmpty());
    list.ResetIteration();
    EXPECT_TRUE(list.NextKeyword(name));
    EXPECT_EQ(Str(name), "$TOT");

    // A later header's text makes a numeric keyword text for good; a number
    // does not make a text keyword numeric again.
    SString three("/DOSE/high/Well/7/$P1N/8/");
    SString four("/Dose/6/$TOT/300/");
    FFCSHeader third(three), fourth(four);
    list.AddHeader(&third);
    list.AddHeader(&fourth);
    // Dose has now had 5, high and 6: the middle value decides, and the later 6 does not restore
    // the flag.
    EXPECT_FALSE(list.IsNumeric(SString("Dose")));
    EXPECT_FALSE(list.IsNumeric(SString("Well")));
    EXPECT_FALSE(list.IsNumeric(SString("$P1N")));
    EXPECT_TRUE(list.IsNumeric(SString("$TOT")));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"$TOT", "Well", "$P1N", "Dose"}));

    // Bytes below 32 do not count in names or values.
    SString five("/$T\x01OT/4\x02" "00/Ne\x03w/1\x04/W\tell/x/");
    // With the low bytes left out, this header reads $TOT 400, New 1 and Well x. The text literal
    // is split after \x02 because the hex escape would otherwise take in the digits that follow.
    FFCSHeader fifth(five);
    list.AddHeader(&fifth);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"$TOT", "Well", "$P1N", "Dose", "New"}));
    EXPECT_TRUE(list.IsNumeric(SString("$TOT")));
    EXPECT_TRUE(list.IsNumeric(SString("new")));
}

TEST(FKeywordListTest, FillsListsAndMenusWithInterestingNames)
{
    FKeywordList list;
    for (const char* name : {"$P1N", "$BYTEORD", "Well", "$P1S", "$TOT"})
        Add(list, name, "x");
    SStringArray some;
    some.InsertItemAt(0, SString("keep"));
    list.FillArray(some);
    // FillArray appends after what the array already holds, so "keep" stays in front. $BYTEORD is
    // left out as not interesting, and the rest come in sorted order.
    EXPECT_EQ(Items(some), (std::vector<std::string>{"keep", "Well", "$TOT", "$P1N", "$P1S"}));

    PopupMenuDouble& menus = ThePopupMenuDouble();
    // There is no menu at this address. The pointer only serves as a key into the maps of the
    // double, so nothing may dereference it.
    SPopupMenu* menu = reinterpret_cast<SPopupMenu*>(0x1000);
    menus.items[menu] = {"old"};
    SStringArray leading;
    leading.InsertItemAt(0, SString("None"));
    leading.InsertItemAt(1, SString("-"));
    // The result counts the keywords alone: four are added, while the two leading items bring the
    // maximum value of the menu to 6. The earlier item "old" does not survive the fill.
    EXPECT_EQ(list.FillPopup(menu, leading), 4);
    EXPECT_EQ(menus.items[menu], (std::vector<std::string>{"None", "-", "Well", "$TOT", "$P1N", "$P1S"}));
    EXPECT_EQ(menus.maxValues[menu], 6);
    EXPECT_EQ(menus.removals, 1);
}

TEST(FKeywordListTest, XMLFormAndRoundTrip)
{
    FKeywordList list;
    Add(list, "$TOT", "100");
    Add(list, "Well", "A1");
    Add(list, "Dose & <mg>", "5");
    // The caller owns the returned element, so it is held in a unique_ptr.
    std::unique_ptr<SXMLElement> element(list.StreamToXML());
    SString written;
    element->StreamTo(written);
    // The names come out sorted, although $TOT was added first. The numeric attribute is written
    // only when the flag is set, so Well has none, and the special characters in the name are
    // escaped.
    EXPECT_EQ(Str(written),
              "<KeywordInfo>\r"
              " <Keyword name=\"Dose &amp; &lt;mg&gt;\" numeric=\"1\" />\r"
              " <Keyword name=\"Well\" />\r"
              " <Keyword name=\"$TOT\" numeric=\"1\" />\r"
              "</KeywordInfo>\r");

    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(written));
    FKeywordList back;
    EXPECT_TRUE(back.StreamFromXML(&parsed));
    EXPECT_EQ(Names(back), (std::vector<std::string>{"Dose & <mg>", "Well", "$TOT"}));
    EXPECT_TRUE(back.IsNumeric(SString("dose & <MG>")));
    EXPECT_FALSE(back.IsNumeric(SString("Well")));
    // The names were written in sorted order, but a loaded list does not count as sorted.
    EXPECT_FALSE(back.IsSorted());
    EXPECT_FALSE(back.StreamFromXML(nullptr));

    // Older workspaces: "Keywords" with the same children; only "1" is numeric.
    SXMLElement old;
    SString oldText("<Keywords>\r <Keyword name=\"A\" numeric=\"true\" />\r <Other name=\"skip\" />\r"
                    " <Keyword name=\"B\" numeric=\"1\" />\r</Keywords>\r");
    ASSERT_TRUE(old.StreamFrom(oldText));
    FKeywordList fromOld;
    EXPECT_TRUE(fromOld.StreamFromXML(&old));
    // The child named Other is passed over without ending the load, so B after it is still read.
    EXPECT_EQ(Names(fromOld), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(fromOld.IsNumeric(SString("A")));
    EXPECT_TRUE(fromOld.IsNumeric(SString("B")));
}

TEST(FKeywordListTest, BinaryFormIsStringArrayThenFlagBytes)
{
    FKeywordList list;
    Add(list, "AB", "1");
    Add(list, "C", "x");
    LHandleStream stream;
    list.StreamTo(stream);
    // Four-byte counts and lengths, high byte first: 2 names, then length 2 with AB and length 1
    // with C. The flags follow after all the names, 1 for AB and 0 for C.
    const std::vector<unsigned char> expected = {0, 0, 0, 2, 0, 0, 0, 2, 'A', 'B', 0, 0, 0, 1, 'C', 1, 0};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*stream.GetDataHandle());
    EXPECT_EQ(std::vector<unsigned char>(p, p + stream.GetLength()), expected);

    // Any non-zero flag byte reads as numeric; bad names are dropped.
    LHandleStream in;
    // Three names, X, a lone byte 07 and Y, with the flags 5, 1 and 0. The middle name is dropped
    // together with its flag; if the flags were not kept in step, Y would take the 1 and read as
    // numeric.
    const unsigned char bytes[] = {0, 0, 0, 3, 0, 0, 0, 1, 'X', 0, 0, 0, 1, 0x07, 0, 0, 0, 1, 'Y', 5, 1, 0};
    in.WriteBlock(bytes, sizeof bytes);
    // Writing leaves the marker at the end of the data, so it must go back to the start before the
    // list reads.
    in.SetMarker(0, streamFrom_Start);
    FKeywordList back(in);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(back.IsNumeric(SString("X")));
    EXPECT_FALSE(back.IsNumeric(SString("Y")));

    LHandleStream shortStream;
    // One complete name but no flag byte after it: the constructor must throw and not make up a
    // flag.
    const unsigned char cut[] = {0, 0, 0, 1, 0, 0, 0, 1, 'X'};
    shortStream.WriteBlock(cut, sizeof cut);
    shortStream.SetMarker(0, streamFrom_Start);
    EXPECT_THROW(FKeywordList damaged(shortStream), LException);
}

TEST(FKeywordListTest, OlderPackedForm)
{
    // Items: flag byte, then a length-prefixed name; offsets: count + 1.
    const unsigned char items[] = {1, 3, 'T', 'O', 'T', 0, 4, 'W', 'e', 'l', 'l', 3, 0};
    // Entry i runs from offset i up to offset i + 1. Bytes 0 to 4 give TOT with flag 1 and bytes 5
    // to 10 give Well with flag 0. The last two bytes hold a flag of 3 and a zero length, and that
    // empty name is not added.
    const UInt32 offsets[] = {0, 5, 11, 13};
    Handle itemsH = NewHandle(sizeof items);
    Handle offsetsH = NewHandle(sizeof offsets);
    std::memcpy(*itemsH, items, sizeof items);
    std::memcpy(*offsetsH, offsets, sizeof offsets);
    // The list does not take over the handles: the test uses both again for a second list and
    // disposes of them itself at the end.
    FKeywordList list(itemsH, reinterpret_cast<UInt32**>(offsetsH));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"TOT", "Well"}));
    EXPECT_TRUE(list.IsNumeric(SString("TOT")));
    EXPECT_FALSE(list.IsNumeric(SString("Well")));

    // Offsets past the items end the list.
    const UInt32 damaged[] = {0, 5, 500};
    // No count is passed in, so the handle must be cut to exactly three offsets, which stand for
    // two entries. The second would run from 5 to 500, far past the 13 bytes of items, so only TOT
    // is read.
    SetHandleSize(offsetsH, sizeof damaged);
    std::memcpy(*offsetsH, damaged, sizeof damaged);
    FKeywordList partial(itemsH, reinterpret_cast<UInt32**>(offsetsH));
    EXPECT_EQ(Names(partial), (std::vector<std::string>{"TOT"}));
    DisposeHandle(itemsH);
    DisposeHandle(offsetsH);
}

TEST(FKeywordListTest, HeadersAddedInARowCountAsEachKeywordAddedAlone)
{
    // Headers one after the other: the same keywords with values that stop
    // being numeric, fewer, more, spelt otherwise, with bytes below 32; the
    // list sorted between some of them.
    const char* const texts[] = {
        "/$TOT/100/Well/A1/$P1N/FSC/Dose/5/Time/1.5/",
        "/$TOT/200/Well/B1/$P1N/SSC/Dose/6/Time/x/",
        "/$TOT/300/Well/B2/$P1N/SSC/Dose/7/",
        "sort",
        "/$TOT/4\x01" "00/Well/B2/$P1N/SSC/Dose/ 8 /Time/2/Extra/1/",
        "/$tot/500/WELL/C1/$P1N/SSC/Dose/abc/Time/3/Extra/2/",
        "/$T\x02OT/600/Ne\x03w/1/\x04/5/Dose/9/",
        "/$T\x02OT/x/Ne\x03w/2/\x04/5/Dose/9/",
        "sort",
        "/$T\x02OT/x/Ne\x03w/y/\x04/5/Dose/9/",
        "/Last/1/",
        // Values on either side of numeric, the same names again in the same
        // order, then in another.
        "/N1/1/N2/1/N3/1/N4/1/N5/1/N6/1/N7/1/N8/1/N9/1/N10/1/N11/1/N12/1/N13/1/N14/1/N15/1/N16/1/"
        "N17/1/N18/1/N19/1/N20/1/N21/1/N22/1/N23/1/OneLongKeyword/1/",
        "/N1/-/N2/./N3/+./N4/-.5/N5/1.2.3/N6/12345678/N7/12345678x/N8/1-2/N9/--1/N10/+1/N11/1e5/"
        "N12/ 7/N13/7 /N14/1\xB2/N15/0x1/N16/1../N17/../N18/+-/N19/9./N20/1,2/N21/.-/N22/1234567./"
        "N23/1\x05" "2/TwoLongKeyword/x/",
        "/N23/3/N22/-12345.6/N21/1/N20/2/N19/+/N18/3/N17/4/N16/5/N15/6/N14/7/N13/8/N12/9/N11/1.5e-3.1/"
        "N10/-0.5.5/N9/1/N8/2/N7/3/N6/123456789/N5/3/N4/.5-/N3/+.+/N2/-+/N1/5.5./",
    };
    // One list takes whole headers and the other the same keywords singly. No expected flags are
    // spelt out for the values above; AddKeyword serves as the reference.
    FKeywordList list, alone;
    auto state = NamesAndNumericFlags;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // This entry is a command, not a header. Both lists are sorted at the same point, so later
        // headers meet entries that have moved from where the previous header left them.
        if (std::strcmp(text, "sort") == 0) {
            list.Sort();
            alone.Sort();
            continue;
        }
        SString s(text);
        FFCSHeader header(s);
        list.AddHeader(&header);
        SString name, value;
        // Header entries are numbered from 1, so the loop runs up to and including the count.
        for (UInt32 i = 1; i <= header.GetCount(); ++i) {
            header.GetKeyVal(header.EntryAt(static_cast<ArrayIndexT>(i)), name, value);
            // A name made only of low bytes, such as \x04 in the texts above, must not become a
            // keyword. Skipping empty names here keeps the reference list in line with that.
            if (!name.IsEmpty())
                alone.AddKeyword(name, value);
        }
        // Comparing after every header, and not just at the end, ties a difference to the header
        // that caused it, since flags and order carry over from one step to the next.
        EXPECT_EQ(state(list), state(alone));
    }
}

TEST(FKeywordListTest, SortedHeadersAddedInARowCountAsEachKeywordAddedAlone)
{
    // Headers sorted before they are added (a sort stamps headers of the
    // same keywords alike), some changed after the sort: a value that stops
    // being numeric, a keyword added, one removed, two entries swapped.
    enum class Change { kNone, kSet, kDelete, kSwap };
    // kSet uses both key and value, kDelete only the key; kNone and kSwap use neither and leave
    // them null.
    struct Step {
        const char* text;
        Change change;
        const char* key;
        const char* value;
    };
    const Step steps[] = {
        {"/$TOT/100/Well/A1/$P1N/FSC/Dose/5/Time/1.5/", Change::kNone, nullptr, nullptr},
        {"/$TOT/200/Well/B1/$P1N/SSC/Dose/6/Time/2/", Change::kNone, nullptr, nullptr},
        {"/$TOT/300/Well/B2/$P1N/SSC/Dose/7/Time/3/", Change::kSet, "Time", "x"},
        {"/$TOT/400/Well/B2/$P1N/SSC/Dose/8/Time/4/", Change::kSet, "Added", "1"},
        {"/$TOT/500/Well/B2/$P1N/SSC/Dose/9/Time/5/", Change::kSet, "Added", "y"},
        {"/$TOT/600/Well/B2/$P1N/SSC/Dose/1/Time/6/", Change::kDelete, "Dose", nullptr},
        {"/$TOT/700/Well/B2/$P1N/SSC/Dose/z/Time/7/", Change::kNone, nullptr, nullptr},
        {"/$TOT/700/Well/B2/$P1N/SSC/Dose/1/Time/7/Other/q/", Change::kNone, nullptr, nullptr},
        {"/$TOT/x/Well/B2/$P1N/SSC/Dose/1/Time/7/Other/1/", Change::kNone, nullptr, nullptr},
        {"/A/1/B/2/C/3/", Change::kNone, nullptr, nullptr},
        {"/A/1/B/x/C/3/", Change::kSwap, nullptr, nullptr},
        // The same sorted keywords again, with values on either side of
        // numeric, the last ones at the end of the text.
        {"/N1/1/N2/1/N3/1/N4/1/N5/1/N6/1/N7/1/N8/1/N9/1/N10/1/N11/1/N12/1/", Change::kNone, nullptr, nullptr},
        {"/N1/-.5/N2/12345678/N3/+7/N4/9./N5/1.2.3/N6/12345678x/N7/ 7/N8/+./N9/1\x05" "2/N10/123456789/"
         "N11/-/N12/1.5/",
         Change::kNone, nullptr, nullptr},
        {"/N1/.5/N2/1/N3/1/N4/1/N5/1/N6/1/N7/1/N8/1/N9/1/N10/1/N11/1/N12/1.2./", Change::kNone, nullptr, nullptr},
        // Values met again, some numeric only to the full test.
        {"/M1/7/M2/1e5/M3/ 7/M4/-1/", Change::kNone, nullptr, nullptr},
        {"/M1/7/M2/1e5/M3/ 7/M4/-1/", Change::kNone, nullptr, nullptr},
        {"/M1/7/M2/1e5/M3/7x/M4/-1/", Change::kNone, nullptr, nullptr},
        {"/M1/7x/M2/1e5/M3/7/M4/-1-/", Change::kNone, nullptr, nullptr},
        {"/M1/7/M2/1e5x/M3/7/M4/-1/", Change::kNone, nullptr, nullptr},
    };
    FKeywordList list, alone;
    auto state = NamesAndNumericFlags;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        SString s(step.text);
        FFCSHeader header(s);
        // The sort must come before the change below, so that the header is added with contents
        // that differ from what was sorted. In the third step, for example, Time goes from 3 to x
        // after the sort, and the list must still see the x.
        header.Sort();
        // kSwap exchanges the first two entries, so for A, B and C the text value of B comes
        // first. The flag to clear is that of B, found by name; going by position would clear A
        // instead.
        if (step.change == Change::kSet)
            header.SetKeywordValue(SString(step.key), SString(step.value));
        else if (step.change == Change::kDelete)
            header.DeleteKeyword(SString(step.key));
        else if (step.change == Change::kSwap)
            header.SwapItems(1, 2);
        // What a copy of it (as a sample keeps) adds, twice.
        FFCSHeader copy(header);
        // Adding the same contents twice must give the same result as once: names already present
        // are merged, and a flag only ever goes from numeric to text. That is why the reference
        // list gets a single pass.
        list.AddHeader(&copy);
        list.AddHeader(&header);
        SString name, value;
        // Reads the header after its change, so the reference list receives the entries as they
        // now stand, in the order AddHeader met them.
        for (UInt32 i = 1; i <= header.GetCount(); ++i) {
            header.GetKeyVal(header.EntryAt(static_cast<ArrayIndexT>(i)), name, value);
            if (!name.IsEmpty())
                alone.AddKeyword(name, value);
        }
        EXPECT_EQ(state(list), state(alone));
    }
}
