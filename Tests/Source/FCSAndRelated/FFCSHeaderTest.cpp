#include "Source/Data/FCSAndRelated/FFCSHeader.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

SString SStr(const std::string& s) { return SString(s.data(), static_cast<SInt32>(s.size())); }

// The entries in the array's current order, as GetKeyVal gives them.
Pairs Entries(const FFCSHeader& header)
{
    Pairs out;
    SString key, value;
    for (UInt32 i = 1; i <= header.GetCount(); ++i) {
        header.GetKeyVal(header.EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        out.emplace_back(Str(key), Str(value));
    }
    return out;
}

std::unique_ptr<FFCSHeader> Parse(const std::string& text)
{
    SString s = SStr(text);
    return std::make_unique<FFCSHeader>(s);
}

std::string HeaderText(FFCSHeader& header)
{
    SString out;
    header.GetHeader(out);
    return Str(out);
}

std::string Value(FFCSHeader& header, const char* key)
{
    SString value;
    EXPECT_TRUE(header.GetKeywordValue(SString(key), value)) << key;
    return Str(value);
}

}  // namespace

TEST(FFCSHeaderTest, ParsesTextSegments)
{
    const std::string k127(127, 'K'), k128(128, 'K');
    struct Case {
        std::string text;
        char separator;
        Pairs entries;  // in file order
    };
    const Case cases[] = {
        {"/$P1N/FSC/$TOT/100/", '/', {{"$P1N", "FSC"}, {"$TOT", "100"}}},
        // A doubled delimiter is one delimiter inside a keyword or value...
        {"/$COM/a//b/", '/', {{"$COM", "a/b"}}},
        // ...so an "empty value" written as two delimiters joins its neighbours.
        {"/$A//$B/x/$C/y/", '/', {{"$A/$B", "x"}, {"$C", "y"}}},
        {"\\$P3S\\\\$P4S\\CD4\\", '\\', {{"$P3S\\$P4S", "CD4"}}},
        // Nothing is trimmed: leading spaces stay part of the keyword.
        {"| $TOT|5|$PAR| 2 |", '|', {{" $TOT", "5"}, {"$PAR", " 2 "}}},
        // The later of two equal keywords (caseless, numbers by value) wins.
        {"/$TOT/100/$PAR/2/$tot/200/", '/', {{"$PAR", "2"}, {"$tot", "200"}}},
        {"/$P1N/a/$P01N/b/", '/', {{"$P01N", "b"}}},
        // Past the first eight folded bytes too: equal, and one letter apart.
        {"/$P0012DISPLAY/LOG/$p12display/LIN/", '/', {{"$p12display", "LIN"}}},
        {"/$P12DISPLAX/a/$P12DISPLAY/b/", '/', {{"$P12DISPLAX", "a"}, {"$P12DISPLAY", "b"}}},
        {"/$CYTOMETER SETTINGS 000000000007 NAME/a/$cytometer settings 7 name/b/", '/',
         {{"$cytometer settings 7 name", "b"}}},
        // A TEXT that does not end with its delimiter keeps its last value.
        {"/$P1N/FSC/$TOT/100", '/', {{"$P1N", "FSC"}, {"$TOT", "100"}}},
        {"/$A/1/$B/", '/', {{"$A", "1"}, {"$B", ""}}},
        // One ending in a doubled delimiter keeps it, with no value.
        {"/$A/1/$B//", '/', {{"$A", "1"}, {"$B/", ""}}},
        // Blank and overlong keywords are dropped with their values.
        {"/ \t\r/x/$A/1/", '/', {{"$A", "1"}}},
        {"/" + k128 + "/x/" + k127 + "/y/", '/', {{k127, "y"}}},
        // Single control bytes are no keywords.
        {"/\x05/v/$A/1/", '/', {{"$A", "1"}}},
        {"\f$DATE\f01-JAN-2001\f", '\f', {{"$DATE", "01-JAN-2001"}}},
        {"/", '/', {}},
    };
    for (const Case& c : cases) {
        auto header = Parse(c.text);
        EXPECT_EQ(header->GetSeparator(), c.separator) << c.text;
        EXPECT_EQ(Entries(*header), c.entries) << c.text;
        // Each token lies within the text.
        for (UInt32 i = 1; i <= header->GetCount(); ++i) {
            const KeyValueIndex e = header->EntryAt(static_cast<ArrayIndexT>(i));
            EXPECT_TRUE(e.keyLength >= 0 && e.valueLength >= 0 && e.keyStart + e.keyLength <= header->Text().Length() &&
                        e.valueStart + e.valueLength <= header->Text().Length())
                << c.text << " entry " << i;
        }
    }
}

TEST(FFCSHeaderTest, LongTextsReadEveryPairWhereverItsDelimitersFall)
{
    // TEXTs of hundreds of bytes made of known pairs: delimiters doubled
    // inside keywords and values, other bytes below 32 in values, runs
    // longer than a word, so that tokens start, end and escape at every
    // place of the blocks in which the TEXT is searched, and at its end.
    UInt32 seed = 777;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (const char separator : {'/', '\f'}) {
        // A keyword keeps a byte below 32 (which look-ups do not drop).
        const bool escapesInKeys = separator == '/';
        for (int round = 0; round < 400; ++round) {
            std::string text(1, separator);
            Pairs expected;
            const int pairs = 1 + static_cast<int>(next() % 24);
            for (int i = 0; i < pairs; ++i) {
                // As the reader gives them, and as written.
                auto fill = [&](std::string& read, std::string& written, int length, bool escapes, bool control) {
                    for (int k = 0; k < length; ++k) {
                        const UInt32 pick = next() % 16;
                        if (pick == 0 && escapes) {
                            if (static_cast<unsigned char>(separator) >= 32)
                                read.push_back(separator);
                            written.append(2, separator);
                        } else if (pick == 1 && control) {
                            written.push_back('\t');
                        } else {
                            const char c = static_cast<char>('a' + next() % 26);
                            read.push_back(c);
                            written.push_back(c);
                        }
                    }
                };
                // Distinct keywords, a running number first; values never
                // empty nor starting with the delimiter (which would read
                // as a doubled one).
                std::string key = "K" + std::to_string(i) + "_", keyText = key;
                fill(key, keyText, static_cast<int>(next() % 12), escapesInKeys, false);
                std::string value = "v", valueText = "v";
                fill(value, valueText, static_cast<int>(next() % (next() % 8 == 0 ? 90 : 20)), true, true);
                text += keyText + separator + valueText;
                // The last delimiter may be missing.
                if (i + 1 < pairs || next() % 2 == 0)
                    text.push_back(separator);
                expected.emplace_back(key, value);
            }
            SCOPED_TRACE(text);
            auto header = Parse(text);
            ASSERT_EQ(Entries(*header), expected);
            for (const auto& [key, value] : expected)
                EXPECT_EQ(Value(*header, key.c_str()), value) << key;
        }
    }
}

// A keyword set by hand may be longer than any read from a TEXT; a shorter
// one equal to it by value still replaces it.
TEST(FFCSHeaderTest, ALongKeywordSetByHandIsReplacedByItsEqualFromAText)
{
    FFCSHeader header;
    header.SetKeywordValue(SString(("$P" + std::string(200, '0') + "1N").c_str()), SString("a"));
    SString text("/$P1N/b/");
    header.AddHeaderString(text);
    ASSERT_EQ(header.GetCount(), 1u);
    EXPECT_EQ(HeaderText(header), "/$P1N/b/");
}

TEST(FFCSHeaderTest, AKeywordMetAgainAsAnEqualNumberKeepsTheLaterValue)
{
    // The comparator reads 2 and 2.0 (and 002) as the same number.
    auto header = Parse("/K2/a/$P1N/x/K2.0/b/K002/c/K2.5/d/");
    EXPECT_EQ(Entries(*header), (Pairs{{"$P1N", "x"}, {"K002", "c"}, {"K2.5", "d"}}));
}

TEST(FFCSHeaderTest, SequenceNumbersFollowTheFile)
{
    auto header = Parse("/$C/3/$A/1/$B/2/$A/4/");
    ASSERT_EQ(header->GetCount(), 3u);
    EXPECT_EQ(header->EntryAt(1).sequence, 0u);  // $C
    EXPECT_EQ(header->EntryAt(2).sequence, 2u);  // $B
    EXPECT_EQ(header->EntryAt(3).sequence, 3u);  // $A, the later one
    EXPECT_EQ(HeaderText(*header), "/$C/3/$B/2/$A/4/");

    // A TEXT read into the same header: equal keywords take the new value
    // and go after the pairs already there.
    SString second("/$D/5/$c/6/");
    header->AddHeaderString(second);
    EXPECT_EQ(HeaderText(*header), "/$B/2/$A/4/$D/5/$c/6/");
}

TEST(FFCSHeaderTest, ANewPairTakesTheNumberAfterEveryOneInUse)
{
    // Sequence numbers as removals and other TEXTs leave them, the greatest
    // anywhere, the greatest number of all where counting on wraps.
    const std::vector<std::vector<UInt32>> cases = {
        {0, 1, 2, 3}, {0, 5, 2}, {9, 1, 2, 3, 4}, {3, 8, 1}, {1, 0xFFFFFFFFu, 4, 2}, {1, 2, 0xFFFFFFFFu}, {7},
    };
    for (const auto& sequences : cases) {
        std::string text = "/";
        for (size_t i = 0; i < sequences.size(); ++i)
            text += "K" + std::to_string(i) + "/v/";
        auto header = Parse(text);
        ASSERT_EQ(header->GetCount(), sequences.size());
        // As the pairs were numbered: each one met at or above the count so
        // far moves it one past itself.
        UInt32 expected = static_cast<UInt32>(sequences.size());
        for (size_t i = 0; i < sequences.size(); ++i) {
            KeyValueIndex entry = header->EntryAt(static_cast<ArrayIndexT>(i + 1));
            entry.sequence = sequences[i];
            header->SetItemAt(static_cast<ArrayIndexT>(i + 1), &entry);
            if (sequences[i] >= expected)
                expected = sequences[i] + 1;
        }
        SCOPED_TRACE(testing::PrintToString(sequences));
        EXPECT_TRUE(header->SetKeywordValue(SString("NEW"), SString("n")));
        const ArrayIndexT at = header->FetchIndexOf(SString("NEW"));
        ASSERT_NE(at, LArray::index_Bad);
        EXPECT_EQ(header->EntryAt(at).sequence, expected);
    }
}

namespace {

// The number a new pair must take: one past every number in use, counted
// on from the count.
UInt32 NumberAfterEveryOne(const FFCSHeader& header)
{
    UInt32 expected = header.GetCount();
    for (UInt32 i = 1; i <= header.GetCount(); ++i) {
        const UInt32 sequence = header.EntryAt(static_cast<ArrayIndexT>(i)).sequence;
        if (sequence >= expected)
            expected = sequence + 1;
    }
    return expected;
}

}  // namespace

TEST(FFCSHeaderTest, NewPairsAfterOtherChangesTakeTheNumberAfterEveryOneInUse)
{
    // Each change between two new pairs can lower, raise or keep the
    // greatest number in use.
    struct Change {
        const char* what;
        void (*apply)(FFCSHeader&);
    };
    const Change changes[] = {
        {"nothing", [](FFCSHeader&) {}},
        {"value set", [](FFCSHeader& h) { h.SetKeywordValue(SString("$B"), SString("again")); }},
        {"greatest deleted", [](FFCSHeader& h) { h.DeleteKeyword(SString("NEW0")); }},
        {"number raised", [](FFCSHeader& h) {
             KeyValueIndex entry = h.EntryAt(1);
             entry.sequence = 50;
             h.SetItemAt(1, &entry);
         }},
        {"raised one lowered", [](FFCSHeader& h) {
             for (UInt32 i = 1; i <= h.GetCount(); ++i) {
                 KeyValueIndex entry = h.EntryAt(static_cast<ArrayIndexT>(i));
                 entry.sequence = i;
                 h.SetItemAt(static_cast<ArrayIndexT>(i), &entry);
             }
         }},
        {"entry put in", [](FFCSHeader& h) {
             KeyValueIndex entry = h.EntryAt(1);
             entry.sequence = 70;
             h.InsertItemsAt(1, 1, &entry);
         }},
        {"entries removed", [](FFCSHeader& h) { h.RemoveItemsAt(2, 1); }},
        {"TEXT added", [](FFCSHeader& h) {
             SString more("/$E/5/$F/6/");
             h.AddHeaderString(more);
         }},
        {"sorted", [](FFCSHeader& h) { h.Sort(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        auto header = Parse("/$C/3/$A/1/$B/2/$D/4/");
        header->SetKeywordValue(SString("NEW0"), SString("n"));
        change.apply(*header);
        FFCSHeader copy(*header);
        for (FFCSHeader* h : {header.get(), &copy}) {
            const char* which = h == &copy ? "copy" : "original";
            const UInt32 expected = NumberAfterEveryOne(*h);
            ASSERT_TRUE(h->SetKeywordValue(SString("NEW1"), SString("n")));
            EXPECT_EQ(h->EntryAt(h->FetchIndexOf(SString("NEW1"))).sequence, expected) << which;
            const UInt32 next = NumberAfterEveryOne(*h);
            ASSERT_TRUE(h->SetKeywordValue(SString("NEW2"), SString("n")));
            EXPECT_EQ(h->EntryAt(h->FetchIndexOf(SString("NEW2"))).sequence, next) << which;
        }
    }
}

TEST(FFCSHeaderTest, NulDelimiterBecomesByteOne)
{
    const std::string text("\0$A\0x\1y\0$B\0z\0", 12);
    auto header = Parse(text);
    EXPECT_EQ(header->GetSeparator(), '\1');
    ASSERT_EQ(header->GetCount(), 2u);
    KeyValueIndex a = header->EntryAt(1);
    EXPECT_EQ(std::string(header->TextData() + a.valueStart, a.valueLength), std::string("x\2y"));
    // Bytes below 32 never reach callers.
    EXPECT_EQ(Value(*header, "$A"), "xy");
    EXPECT_EQ(HeaderText(*header), std::string("\1$A\1xy\1$B\1z\1"));
}

// A TEXT whose last keyword has no value, with blanks at most after its
// delimiter, has lost or gained a delimiter; a segment cut inside its last
// value (real writers do that) has not.
TEST(FFCSHeaderTest, ATextEndingOnAKeywordIsToldApart)
{
    struct Case {
        const char* what;
        std::string text;
        bool endsOnKeyword;
    };
    // A long run of pairs puts the last delimiters in a later word of the map.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "/K" + std::to_string(i) + "/" + std::to_string(i);
    const Case cases[] = {
        {"whole", "/A/1/B/2/", false},
        {"blanks after the last delimiter", "/A/1/B/2/   ", false},
        {"cut inside the last value", "/A/1/B/2", false},
        {"a delimiter lost", "/A/1XB/2/", true},
        {"a delimiter lost, blanks after", "/A/1XB/2/  ", true},
        {"a delimiter added", "/A/1/B/2/3/", true},
        {"a keyword cut before its value", "/A/1/B", false},
        {"a doubled delimiter inside a value", "/A/x//y/B/2/", false},
        // Pairs shifted by an empty value written as a doubled delimiter
        // keep their number even: nothing to tell.
        {"an empty value written as a doubled delimiter", "/A/1/B//C/3/", false},
        {"a doubled delimiter, then one lost", "/A/1/B//C/", true},
        {"three delimiters: one in a value, one ending it", "/A/x///B/2/", false},
        // The last run of odd length, not the last run, decides.
        {"a doubled delimiter ending a value's text", "/A/1/B/2//", false},
        {"a delimiter lost, then three at the end", "/A/1XB/2///", true},
        {"many pairs", many + "/", false},
        {"many pairs, one delimiter lost", many.substr(0, 99) + "X" + many.substr(100) + "/", true},
        {"NUL delimiters, one lost", std::string("\0A\0001X\0B\0", 8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.text.size(), 0u);
        EXPECT_EQ(Parse(c.text)->LastTextEndsOnKeyword(), c.endsOnKeyword);
    }
}

TEST(FFCSHeaderTest, ValuesLoseTheirBytesBelow32HoweverTheyGotThere)
{
    // A TEXT delimited by form feed: a doubled one inside a value, another
    // byte below 32, none; then a value set by hand, in a copy too.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"\f$A\fx\f\fy\f$B\fz\f", "xy"},
        {"\f$A\fx\ty\f$B\fz\f", "xy"},
        {"\f$A\fxy\f$B\fz\f", "xy"},
        {"/$A/x\ty/$B/z/", "xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto header = Parse(c.text);
        EXPECT_EQ(Value(*header, "$A"), c.value);
        header->SetKeywordValue(SString("$B"), SString("p\fq"));
        header->SetKeywordValue(SString("$C"), SString("r\ts"));
        FFCSHeader copy(*header);
        for (FFCSHeader* h : {header.get(), &copy}) {
            EXPECT_EQ(Value(*h, "$A"), c.value);
            EXPECT_EQ(Value(*h, "$B"), "pq");
            EXPECT_EQ(Value(*h, "$C"), "rs");
        }
    }
}

TEST(FFCSHeaderTest, ABadKeywordAddedToACleanHeaderIsDroppedByTheCopy)
{
    // A keyword of one byte below 32 (or none) put into a header that held
    // none, each way in: the copy and the XML form go without it.
    using Add = void (*)(FFCSHeader&);
    const Add ways[] = {
        [](FFCSHeader& h) { h.SetKeywordValue(SStr("\x05"), SString("v")); },
        [](FFCSHeader& h) {
            SString more = SStr("/$C/3/\x06/w/");
            h.AddHeaderString(more);
        },
        [](FFCSHeader& h) {
            KeyValueIndex entry = h.EntryAt(1);
            entry.keyLength = 0;
            h.InsertItemsAt(1, 1, &entry);
        },
        [](FFCSHeader& h) {
            KeyValueIndex entry = h.EntryAt(1);
            entry.keyLength = 0;
            h.SetItemAt(2, &entry);
        },
    };
    for (const Add add : ways) {
        auto header = Parse("/$A/1/$B/2/");
        add(*header);
        FFCSHeader copy(*header);
        for (const auto& [key, value] : Entries(copy))
            EXPECT_FALSE(key.empty() || (key.size() == 1 && static_cast<unsigned char>(key[0]) < 32)) << value;
        std::unique_ptr<SXMLElement> xml(header->StreamToXML());
        EXPECT_EQ(Entries(*header), Entries(copy));
    }
}

TEST(FFCSHeaderTest, LookupsIgnoreCaseAndCompareNumbersByValue)
{
    auto header = Parse("/$P10N/ten/$TOT/100/$P2N/two/$p1n/one/");
    EXPECT_EQ(Value(*header, "$tot"), "100");
    EXPECT_EQ(Value(*header, "$P2N"), "two");
    EXPECT_EQ(Value(*header, "$P1N"), "one");
    EXPECT_EQ(Value(*header, "$P02N"), "two");
    SString value("stale");
    EXPECT_FALSE(header->GetKeywordValue(SString("$P3N"), value));
    EXPECT_TRUE(value.IsEmpty());
    // Sorted by keyword now: $P2N before $P10N.
    EXPECT_EQ(Entries(*header), (Pairs{{"$p1n", "one"}, {"$P2N", "two"}, {"$P10N", "ten"}, {"$TOT", "100"}}));
    EXPECT_EQ(header->FetchIndexOf(SString("$p10n")), 3);
    EXPECT_EQ(header->FetchIndexOf(SString("$P10")), 0);
}

TEST(FFCSHeaderTest, LookupWithoutSortingFindsKeywordsInFileOrder)
{
    auto header = Parse("/$Z/1/$A/2/");
    SString value;
    EXPECT_TRUE(header->GetKeywordValue(SString("$a"), value, true));
    EXPECT_EQ(Str(value), "2");
    EXPECT_EQ(Entries(*header), (Pairs{{"$Z", "1"}, {"$A", "2"}}));
}

TEST(FFCSHeaderTest, WritesTheTextInFileOrderWithNewKeywordsLast)
{
    auto header = Parse("/$P1N/FSC/$COM/a//b/$TOT/100/");
    EXPECT_EQ(HeaderText(*header), "/$P1N/FSC/$COM/a//b/$TOT/100/");

    EXPECT_FALSE(header->SetKeywordValue(SString("$tot"), SString("250")));   // present
    EXPECT_TRUE(header->SetKeywordValue(SString("$BTIM"), SString("10:00:00")));  // new
    EXPECT_TRUE(header->SetKeywordValue(SString("EMPTY"), SString("")));
    EXPECT_TRUE(header->SetKeywordValue(SString(""), SString("ignored")));
    EXPECT_EQ(HeaderText(*header), "/$P1N/FSC/$COM/a//b/$TOT/250/$BTIM/10:00:00/EMPTY/ /");
    // Writing leaves the look-ups working.
    EXPECT_EQ(Value(*header, "$TOT"), "250");
    EXPECT_EQ(Value(*header, "empty"), "");

    // After a removal the next new keyword still goes last.
    header->DeleteKeyword(SString("$P1N"));
    header->DeleteKeyword(SString("$NOTTHERE"));
    EXPECT_TRUE(header->AddKeywordValue(SString("$ETIM"), SString("11:00:00")));
    EXPECT_EQ(HeaderText(*header), "/$COM/a//b/$TOT/250/$BTIM/10:00:00/EMPTY/ /$ETIM/11:00:00/");
}

TEST(FFCSHeaderTest, TextRoundTripOfAnotherDelimiter)
{
    auto header = Parse("|A|x||y|B||C|z|");
    EXPECT_EQ(Entries(*header), (Pairs{{"A", "x|y"}, {"B|C", "z"}}));
    std::string written = HeaderText(*header);
    EXPECT_EQ(written, "|A|x||y|B||C|z|");
    auto again = Parse(written);
    EXPECT_EQ(Entries(*again), Entries(*header));
}

TEST(FFCSHeaderTest, CopyKeepsEntriesAndOrder)
{
    auto header = Parse("!$B!2!$A!1!");
    FFCSHeader copy(*header);
    EXPECT_EQ(copy.GetSeparator(), '!');
    EXPECT_EQ(Entries(copy), Entries(*header));
    copy.SetKeywordValue(SString("$A"), SString("changed"));
    EXPECT_EQ(Value(*header, "$A"), "1");
    EXPECT_EQ(HeaderText(copy), "!$B!2!$A!changed!");
}

TEST(FFCSHeaderTest, AnyKeywordHasValue)
{
    auto header = Parse("/$CYT/LSRFortessa/$OP/jane doe/");
    EXPECT_TRUE(header->AnyKeywordHasValue(SString("lsrfortessa"), true));
    EXPECT_FALSE(header->AnyKeywordHasValue(SString("fortessa"), true));
    EXPECT_TRUE(header->AnyKeywordHasValue(SString("FORTESSA"), false));
    EXPECT_TRUE(header->AnyKeywordHasValue(SString("E D"), false));
    EXPECT_FALSE(header->AnyKeywordHasValue(SString("$CYT"), false));
}

TEST(FFCSHeaderTest, DateParts)
{
    struct Case {
        const char* date;
        const char* year;
        const char* month;
        const char* day;
    };
    const Case cases[] = {
        {"05-Sep-97", "1997", "09", "05"},
        {"05-SEPT-2001", "2001", "01", "05"},
        {"31-dec-59", "2059", "12", "31"},
        {"1-Jan-60", "1960", "01", "1"},
        {"2001-01-05", "2005", "01", "2001"},  // only dd-mmm-yy(yy) is understood
        {"", "", "01", ""},
    };
    for (const Case& c : cases) {
        SString date(c.date), year, month, day;
        GetYMD(date, year, month, day);
        EXPECT_EQ(Str(year), c.year) << c.date;
        EXPECT_EQ(Str(month), c.month) << c.date;
        EXPECT_EQ(Str(day), c.day) << c.date;
    }
    EXPECT_EQ(FFCSHeader::ConvertDateToNumber(SString("01-JAN-1963")), 41);
    EXPECT_EQ(FFCSHeader::ConvertDateToNumber(SString("05-Sep-97")), 34 * 800 + 9 * 40 + 5);
    EXPECT_LT(FFCSHeader::ConvertDateToNumber(SString("31-DEC-1999")),
              FFCSHeader::ConvertDateToNumber(SString("01-JAN-00")));
    EXPECT_EQ(FFCSHeader::ConvertDateToNumber(SString("01-JAN-99999999999")), INT32_MAX);
}

TEST(FFCSHeaderTest, DateTimeString)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"/$DATE/05-SEP-1997/$BTIM/9:5:3/", "1997-09-05 09:05:03"},
        {"/$TOT/1/", "1963-04-30 08:00:00"},
        {"/$DATE/12-Mar-2014/$BTIM/10:11:12.50/", "2014-03-12 10:11:12.50"},
    };
    for (const Case& c : cases) {
        auto header = Parse(c.text);
        SString out("at ");
        header->GetDateTimeString(out);
        EXPECT_EQ(Str(out), std::string("at ") + c.expected) << c.text;
    }
}

TEST(FFCSHeaderTest, DateTimeValuesAddADayOnlyWhenTheEndTimeOfDayIsEarlier)
{
    struct Case {
        const char* date;
        const char* begin;
        const char* end;
        SInt64 duration;
    };
    const Case cases[] = {
        {"12-Mar-2014", "23:00:00", "01:00:00", 2 * 3600},
        {"12-Mar-2014", "9:00:00", "10:00:00", 3600},   // not "10" < "9"
        {"12-Mar-2014", "10:00:00", "9:00:00", 23 * 3600},
        {"12-Mar-2014", "12:30:00", "12:10:00", 24 * 3600 - 20 * 60},
        {"12-Mar-2014", "12:00:00", "12:00:00", 0},
        {"12-Mar-2014", "08:15:05.25", "08:15:09.75", 4},
        {"31-DEC-2019", "23:59:00", "00:01:00", 120},
    };
    for (const Case& c : cases) {
        std::string text = std::string("/$DATE/") + c.date + "/$BTIM/" + c.begin + "/$ETIM/" + c.end + "/";
        auto header = Parse(text);
        UInt32 start = 0, end = 0;
        header->GetDateTimeValues(start, end);
        EXPECT_NE(start, 0u) << text;
        EXPECT_EQ(static_cast<SInt64>(end) - static_cast<SInt64>(start), c.duration) << text;
    }

    auto header = Parse("/$DATE/12-Mar-2014/$BTIM/08:15:05/$ETIM/09:00:00/");
    UInt32 start = 0, end = 0;
    header->GetDateTimeValues(start, end);
    DateTimeRec record{2014, 3, 12, 8, 15, 5, 0};
    UInt32 expected = 0;
    DateToSeconds(&record, &expected);
    EXPECT_EQ(start, expected);
}

TEST(FFCSHeaderTest, DateTimeValuesNeedAllThreeKeywords)
{
    for (const char* text : {"/$DATE/12-Mar-2014/$BTIM/08:00:00/", "/$DATE/12-Mar-2014/$BTIM/ /$ETIM/09:00:00/",
                             "/$BTIM/08:00:00/$ETIM/09:00:00/"}) {
        auto header = Parse(text);
        if (std::string(text).find("/ /") != std::string::npos)
            header->SetKeywordValue(SString("$BTIM"), SString(""));
        UInt32 start = 7, end = 7;
        header->GetDateTimeValues(start, end);
        EXPECT_EQ(start, 0u) << text;
        EXPECT_EQ(end, 0u) << text;
    }
}

TEST(FFCSHeaderTest, XMLFormAndRoundTrip)
{
    auto header = Parse("/$P1N/FSC & <x>/$COM/say \"hi\"/\x05/bad/$TOT/100/$P1S/5 \xB5m/");
    std::unique_ptr<SXMLElement> element(header->StreamToXML());
    SString written;
    element->StreamTo(written);
    EXPECT_EQ(Str(written),
              "<Keywords>\r"
              " <Keyword name=\"$P1N\" value=\"FSC &amp; &lt;x&gt;\" />\r"
              " <Keyword name=\"$COM\" value=\"say &quot;hi&quot;\" />\r"
              " <Keyword name=\"$TOT\" value=\"100\" />\r"
              " <Keyword name=\"$P1S\" value=\"5 \xB5m\" />\r"
              "</Keywords>\r");

    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(written));
    FFCSHeader back;
    back.StreamFromXML(&parsed);
    EXPECT_EQ(back.GetSeparator(), '\\');
    EXPECT_EQ(Value(back, "$P1N"), "FSC & <x>");
    EXPECT_EQ(Value(back, "$COM"), "say \"hi\"");
    EXPECT_EQ(Value(back, "$P1S"), "5 \xB5m");
    // The array is in keyword order; sequence numbers follow the elements.
    EXPECT_EQ(Entries(back),
              (Pairs{{"$COM", "say \"hi\""}, {"$P1N", "FSC & <x>"}, {"$P1S", "5 \xB5m"}, {"$TOT", "100"}}));
    EXPECT_EQ(HeaderText(back), "\\$P1N\\FSC & <x>\\$COM\\say \"hi\"\\$TOT\\100\\$P1S\\5 \xB5m\\");
}

TEST(FFCSHeaderTest, DeferredSortRunsAsOneTask)
{
    auto manager = std::make_unique<TaskManager>();
    SString text("/$Z/1/$A/2/");
    FFCSHeader header(text);
    header.AddHeaderString(text);  // read again: still one sort task
    ASSERT_EQ(manager->TaskCount(), 1);
    const TaskItem* task = manager->QueuedTasks()[0];
    EXPECT_EQ(task->priority, kFCSHeaderSortTaskPriority);
    EXPECT_EQ(task->input.code, kFCSHeaderSortTaskCode);
    EXPECT_EQ(Entries(header), (Pairs{{"$Z", "1"}, {"$A", "2"}}));
    manager->DoTasks(false);
    EXPECT_EQ(manager->TaskCount(), 0);
    EXPECT_EQ(Entries(header), (Pairs{{"$A", "2"}, {"$Z", "1"}}));
}

TEST(FFCSHeaderTest, AHeaderStandingInForItsCopyHoldsWhatTheCopyWould)
{
    // Freshly parsed (sort queued), sorted by a look-up, with a pair set
    // after the parse, with a bad keyword: taken over in place, the header
    // keeps the copy's entries, order flag and text, and no task of its own.
    using Change = void (*)(FFCSHeader&);
    const Change changes[] = {
        [](FFCSHeader&) {},
        [](FFCSHeader& h) {
            SString v;
            h.GetKeywordValue(SString("$B"), v);
        },
        [](FFCSHeader& h) { h.SetKeywordValue(SString("$AA"), SString("new")); },
        [](FFCSHeader& h) { h.SetKeywordValue(SStr("\x05"), SString("bad")); },
    };
    for (const Change change : changes) {
        auto manager = std::make_unique<TaskManager>();
        SString text("/$Z/1/$B/2/$M/3/");
        auto header = std::make_unique<FFCSHeader>(text);
        change(*header);
        FFCSHeader copy(*header);
        ASSERT_TRUE(header->StandInForCopy());
        EXPECT_EQ(manager->TaskCount(), 0);
        EXPECT_EQ(Entries(*header), Entries(copy));
        EXPECT_EQ(header->IsSorted(), copy.IsSorted());
        EXPECT_EQ(HeaderText(*header), HeaderText(copy));
        EXPECT_EQ(Value(*header, "$M"), "3");
    }
    // Ordered otherwise than a copy's comparator would: left as it is.
    SString text("/$Z/1/$B/2/");
    FFCSHeader header(text);
    static_cast<FCSHeaderComparator*>(header.GetComparator())->SetOrdering(FCSHeaderComparator::kBySequence);
    EXPECT_FALSE(header.StandInForCopy());
}

TEST(FFCSHeaderTest, TaskRoles)
{
    FFCSHeader header;
    TaskInput input{kFCSHeaderSortTaskCode, nullptr};
    EXPECT_EQ(header.SampleLoaded(input), kTaskNeedsNoEvents);
    TaskOutput output;
    output.result = 99;
    header.ExecuteTask(input, output);
    EXPECT_EQ(output.result, kTaskDone);

    TheFailedCheckDouble().reports.clear();
    TaskInput other{'XXXX', nullptr};
    try {
        header.ExecuteTask(other, output);
        ADD_FAILURE() << "an unknown task code must fail the check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 1u);
}

TEST(FFCSHeaderTest, WrittenTextReadsBackToTheSamePairs)
{
    // Random TEXT over a small alphabet rich in delimiters, digits, case
    // and blanks; a fixed seed keeps the cases the same on every run.
    const char alphabet[] = "//aA01 .$";
    UInt32 seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = "/";
        int length = static_cast<int>(next() % 40);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[next() % (sizeof alphabet - 1)]);
        auto header = Parse(text);
        SString written;
        header->GetHeader(written);
        Pairs before;
        for (const auto& [key, value] : Entries(*header))
            before.emplace_back(key, value.empty() ? std::string(" ") : value);
        FFCSHeader again(written);
        ASSERT_EQ(Entries(again), before) << "TEXT " << text << " written " << Str(written);
    }
}

namespace {

// The array's own search under the header's comparator: what every
// keyword look-up must answer.
ArrayIndexT SearchedIndex(const FFCSHeader& header, const std::string& key)
{
    FCSHeaderSearchKey searchKey{key.data(), static_cast<SInt32>(key.size())};
    return header.FetchIndexOfKey(&searchKey);
}

// Headers large enough for keyword look-ups through the table: numbers
// with leading zeros and of many digits, case, digits first, bytes above
// 127, points after digits (which the comparator reads as real numbers).
const char* const kTableHeaders[] = {
    "/$P1N/a/$P2N/b/$P10N/c/$P02B/d/$TOT/5/$par/3/$P1R/1024/$P10R/2/$SYS/x/$CYT/y/",
    "/10X/a/9Y/b/1abc/c/$A/d/zz/e/Z1/f/z01/g/Q\xE9/h/Q\xC9/i/Qe/j/Q1/k/QA/l/",
    "/K1.5/a/K1.25/b/K2/c/K0001234567890/d/K1234567890/e/K12345678901/f/A/g/B/h/C/i/D/j/",
    "/P#DISPLAY/a/$P#DISPLAY/b/QY_$P1R/c/$P1D/d/$P1DISPLAY/e/$TIMESTEP/f/$ETIM/g/$BTIM/h/$DATE/i/",
    // Numbers across byte widths, the highest and lowest bytes, keys alike
    // in their first eight characters.
    "/$P255N/a/$P256N/b/$P300N/c/$P20N/d/$P65536N/e/$P65535N/f/$P16777216N/g/$P999999999N/h/A\x7F/i/"
    "A\x7E/j/A1/k/A\x80/l/12/m/2/n/\x7F/o/LONGKEYNAME1/p/LONGKEYNAME2/q/LONGKEYNAME/r/LONGKEYNAME10/s/",
};

const char* const kProbes[] = {"$P1N", "$p01n", "$P10N", "$P2B", "$PAR", "$TOT", "$P3N",  "10x",
                               "09y",  "1ABC",  "Z01",   "z1",   "Q\xE9", "Q\xC9", "QE",    "K1.50",
                               "K2.0", "K1234567890", "k12345678901", "P#display", "$P1D", "nothere", ""};

void ExpectLookupsAsSearched(const FFCSHeader& header, const char* what)
{
    for (const char* probe : kProbes)
        EXPECT_EQ(header.FetchIndexOf(SString(probe)), SearchedIndex(header, probe)) << what << ": " << probe;
    // Every entry finds itself.
    SString key, value;
    for (UInt32 i = 1; i <= header.GetCount(); ++i) {
        header.GetKeyVal(header.EntryAt(static_cast<ArrayIndexT>(i)), key, value);
        EXPECT_EQ(header.FetchIndexOf(key), SearchedIndex(header, Str(key))) << what << ": " << Str(key);
    }
}

}  // namespace

TEST(FFCSHeaderTest, KeywordTableAnswersAsTheSearchThroughChanges)
{
    for (const char* text : kTableHeaders) {
        SCOPED_TRACE(text);
        auto header = Parse(text);
        ASSERT_GE(header->GetCount(), 8u);
        ExpectLookupsAsSearched(*header, "parsed");

        header->SetKeywordValue(SString("$p1n"), SString("renamed"));
        header->SetKeywordValue(SString("NEW KEY"), SString("1"));
        EXPECT_EQ(Value(*header, "new key"), "1");
        ExpectLookupsAsSearched(*header, "set");

        header->DeleteKeyword(SString("$TOT"));
        header->DeleteKeyword(SString("10X"));
        ExpectLookupsAsSearched(*header, "deleted");

        // Changes through the array itself.
        header->SwapItems(1, static_cast<ArrayIndexT>(header->GetCount()));
        ExpectLookupsAsSearched(*header, "swapped");
        KeyValueIndex first = header->EntryAt(1);
        KeyValueIndex second = header->EntryAt(2);
        header->SetItemAt(2, &first);
        header->SetItemAt(1, &second);
        ExpectLookupsAsSearched(*header, "replaced");
        header->RemoveItemsAt(1, 3);
        header->InsertItemsAt(1, 1, &first);
        ExpectLookupsAsSearched(*header, "inserted");

        FFCSHeader copy(*header);
        ExpectLookupsAsSearched(copy, "copied");
        // The copy's table is its own: a change to one leaves the other's answers right.
        copy.SetKeywordValue(SString("COPY ONLY"), SString("2"));
        copy.DeleteKeyword(SString("$P2N"));
        ExpectLookupsAsSearched(copy, "copy changed");
        ExpectLookupsAsSearched(*header, "original after the copy changed");
        SString value;
        EXPECT_FALSE(header->GetKeywordValue(SString("COPY ONLY"), value));
    }
}

TEST(FFCSHeaderTest, OfTwoEqualKeywordsTheLookupFindsTheFirstInTheArray)
{
    // A second entry whose keyword, "$p01n", is REF's value: equal to the
    // first entry's. Put in through the array last, then swapped first, so
    // that the table meets the later one in the array first.
    auto header = Parse("/$P1N/a/$P2N/b/$P10N/c/$TOT/5/$PAR/3/$P1R/1024/$SYS/x/$CYT/y/REF/$p01n/");
    const ArrayIndexT ref = header->FetchIndexOf(SString("REF"));
    ASSERT_NE(ref, static_cast<ArrayIndexT>(LArray::index_Bad));
    const KeyValueIndex refEntry = header->EntryAt(ref);
    KeyValueIndex equal{refEntry.valueStart, refEntry.valueLength, header->EntryAt(2).valueStart,
                        header->EntryAt(2).valueLength, 99};
    const auto count = static_cast<ArrayIndexT>(header->GetCount());
    header->InsertItemsAt(1, count + 1, &equal);
    ExpectLookupsAsSearched(*header, "repeated");
    EXPECT_EQ(header->FetchIndexOf(SString("$P1N")), 1);
    header->SwapItems(1, count + 1);
    ExpectLookupsAsSearched(*header, "swapped");
    EXPECT_EQ(header->FetchIndexOf(SString("$P1N")), 1);
    SString value;
    EXPECT_TRUE(header->GetKeywordValue(SString("$p1n"), value, true));
    EXPECT_EQ(Str(value), "b");
    FFCSHeader copied(*header);
    ExpectLookupsAsSearched(copied, "copied");

    // Spelt otherwise, by hand and from a TEXT.
    header = Parse(kTableHeaders[0]);
    header->SetKeywordValue(SString("$P01N"), SString("same keyword"));
    EXPECT_EQ(Value(*header, "$p1n"), "same keyword");
    SString extra = SStr("/$p01n/x/$P1n/y/");
    header->AddHeaderString(extra);
    ExpectLookupsAsSearched(*header, "parsed again");
    EXPECT_EQ(Value(*header, "$P1N"), "y");
}

TEST(FFCSHeaderTest, HeadersSortedInARowEachOrderAsTheComparator)
{
    // Alike headers one after the other: the same keywords, other values,
    // case, digits, lengths and orders.
    const char* const texts[] = {
        "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$P2N/x/$P10N/y/$P1N/z/$TOT/2/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$p2n/x/$P10N/y/$P1N/z/$TOT/2/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$P2N/x/$P01N/y/$P1N/z/$TOT/2/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$P2N/x/$P10N/y/$P1NN/z/$TOT/2/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$P2N/x/$P10N/y/$P1NN/z/$TOT/2/A/a/Z/z/$P3N/d/$PAR/3/",
        "/$P10N/b/$P2N/a/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto header = Parse(text);
        FFCSHeader byComparator(*header);
        header->Sort();
        byComparator.LArray::Sort();
        EXPECT_EQ(Entries(*header), Entries(byComparator));
        ExpectLookupsAsSearched(*header, "sorted");
    }
}

TEST(FFCSHeaderTest, HeadersOfOneParseWithKeywordsSetAfterItSortAsTheComparator)
{
    // Headers parsed from TEXTs of the same keywords, then given keywords
    // (new ones last, or set into a sorted header, or values only) or one
    // taken away before they are sorted.
    struct Step {
        const char* text;
        const char* set[2];   // keywords set, in turn (null: none)
        bool sortFirst;       // the keywords are set into the sorted header
        const char* removed;
    };
    const char* const text = "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/";
    const Step steps[] = {
        {text, {"QY_$TIMESTEP", nullptr}, false, nullptr},
        {text, {"QY_$TIMESTEP", nullptr}, false, nullptr},
        {text, {"$A", nullptr}, false, nullptr},
        {text, {"$P2N", "$A"}, false, nullptr},
        {text, {"$A", "QY_$TIMESTEP"}, false, nullptr},
        {text, {"QY_$TIMESTEP", "$A"}, false, nullptr},
        {text, {"$B", nullptr}, true, nullptr},
        {text, {"$A", nullptr}, false, "$P2N"},
        {text, {"$A", nullptr}, false, nullptr},
        {text, {nullptr, nullptr}, false, nullptr},
        {text, {nullptr, nullptr}, false, "A"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.set[0] ? step.set[0] : "-") + " " + (step.set[1] ? step.set[1] : "-") +
                     (step.removed ? std::string(" without ") + step.removed : std::string()));
        auto header = Parse(step.text);
        if (step.sortFirst)
            header->Sort();
        for (const char* key : step.set)
            if (key != nullptr)
                header->SetKeywordValue(SString(key), SString("v"));
        if (step.removed != nullptr)
            header->DeleteKeyword(SString(step.removed));
        FFCSHeader byComparator(*header);
        byComparator.LArray::Sort();
        // A new keyword sorts the header at once (a sort again would hide
        // what that one did).
        if (!header->IsSorted())
            header->Sort();
        EXPECT_EQ(Entries(*header), Entries(byComparator));
        ExpectLookupsAsSearched(*header, "sorted");
    }
    // The parse's last entry added again, after the others and then before
    // them: the same keywords end the array, but the parse's no longer
    // lead it.
    for (const ArrayIndexT at : {arrayIndex_Last, ArrayIndexT{1}}) {
        auto header = Parse(text);
        const KeyValueIndex last = header->EntryAt(arrayIndex_Last);
        header->InsertItemsAt(1, at, &last);
        FFCSHeader byComparator(*header);
        byComparator.LArray::Sort();
        header->Sort();
        EXPECT_EQ(Entries(*header), Entries(byComparator)) << at;
    }
}

TEST(FFCSHeaderTest, KeywordsSetIntoHeadersSortedAlikeGoWhereTheComparatorPutsThem)
{
    // Headers of the same keywords sorted one after the other, each given
    // the same new keywords, with one of other keywords between them; then
    // entries moved by hand and the header sorted again.
    const char* const same = "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/";
    const char* const texts[] = {
        same, same, "/$P2N/x/$P10N/y/$P1N/z/$TOT/2/Z/z/A/a/$P3N/d/$PAR/3/",
        "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/M/m/", same,
        "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/M/m/", same,
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto header = Parse(text);
        header->Sort();
        for (const char* key : {"QY_$P2R", "$A", "QY_$P2R", "ZZ"}) {
            header->SetKeywordValue(SString(key), SString("v"));
            FFCSHeader byComparator(*header);
            byComparator.LArray::Sort();
            EXPECT_EQ(Entries(*header), Entries(byComparator)) << key;
            ExpectLookupsAsSearched(*header, key);
        }
        FFCSHeader copy(*header);
        copy.SetKeywordValue(SString("$P2R"), SString("v"));
        FFCSHeader copyByComparator(copy);
        copyByComparator.LArray::Sort();
        EXPECT_EQ(Entries(copy), Entries(copyByComparator));
        header->SwapItems(1, static_cast<ArrayIndexT>(header->GetCount()));
        header->MoveItem(2, 5);
        header->Sort();
        FFCSHeader byComparator(*header);
        byComparator.LArray::Sort();
        EXPECT_EQ(Entries(*header), Entries(byComparator));
        ExpectLookupsAsSearched(*header, "moved and sorted again");
    }
}

TEST(FFCSHeaderTest, SortOrdersAsTheComparator)
{
    for (const char* text : kTableHeaders) {
        SCOPED_TRACE(text);
        auto header = Parse(text);
        FFCSHeader byComparator(*header);
        // Looked up before the sort: the keyword table follows the entries.
        ExpectLookupsAsSearched(*header, "parsed");
        header->Sort();
        byComparator.LArray::Sort();
        EXPECT_TRUE(header->IsSorted());
        EXPECT_EQ(Entries(*header), Entries(byComparator));
        ExpectLookupsAsSearched(*header, "sorted");
        // The text order is untouched.
        EXPECT_EQ(HeaderText(*header), HeaderText(byComparator));
        // Writing sorted by sequence and back.
        ExpectLookupsAsSearched(*header, "written");
    }
}

TEST(FFCSHeaderTest, AParseAfterAnotherLeavesWhatAFreshParseLeaves)
{
    const char* const kLongKeywords =
        "/$P2N/a/ABCDEFGH/1/LONGKEYWORDNAME12/b/AVERYLONGKEYWORDOFMORETHAN24/c/$TOT/1/";
    // Each TEXT parsed right after its predecessor (the same keywords with
    // other values; fewer; more; one spelt otherwise; one repeated; a long
    // table) and after an unrelated one.
    const std::pair<const char*, const char*> cases[] = {
        {"/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/$P1R/1/", "/$P2N/x/$P10N/yy/$P1N//z/$TOT/2/Z/z/A/a/$P3N/d/$PAR/3/$P1R/1/"},
        {"/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/$P1R/1/", "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/"},
        {"/$P2N/a/$P10N/b/$P1N/c/$TOT/1/", "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/"},
        {"/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/", "/$P2N/a/$P10n/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/"},
        {"/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P3N/d/$PAR/3/", "/$P2N/a/$P10N/b/$P1N/c/$TOT/1/Z/z/A/a/$P02N/d/$PAR/3/"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/A/10/"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/A/10/", "/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/A/10/"},
        {kTableHeaders[4], kTableHeaders[4]},
        {kTableHeaders[2], kTableHeaders[2]},
        // Keywords of eight bytes and more, a last value without its
        // delimiter, a keyword that differs past its first eight bytes.
        {kLongKeywords, "/$P2N/aa/ABCDEFGH/1/LONGKEYWORDNAME12/bbb/AVERYLONGKEYWORDOFMORETHAN24/cccc/$TOT/12"},
        {kLongKeywords, "/$P2N/a/ABCDEFGX/1/LONGKEYWORDNAME12/b/AVERYLONGKEYWORDOFMORETHAN24/c/$TOT/1/"},
        {kLongKeywords, "/$P2N/a/ABCDEFGH/1/LONGKEYWORDNAME13/b/AVERYLONGKEYWORDOFMORETHAN24/c/$TOT/1/"},
        {kLongKeywords, "/$P2N/a/ABCDEFGH/1/LONGKEYWORDNAME12/b/AVERYLONGKEYWORDOFMORETHAN25/c/$TOT/1/"},
        {kLongKeywords, "/$P2N/a/ABCDEFGH/1/LONGKEYWORDNAME12/b/AVERYLONGKEYWORDOFMORETHAN24/c/$TOT"},
        // A TEXT that ends in a keyword, with or without its delimiter; a
        // doubled delimiter; another delimiter; a keyword grown; values
        // holding bytes below 32.
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C//3/D/4/E/5/F/6/G/7/H/8/I/9/"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8//I/9/"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "|A|1|B|2|C|3|D|4|E|5|F|6|G|7|H|8|I|9|"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C/3/DD/4/E/5/F/6/G/7/H/8/I/9/"},
        {"/A/1/B/2/C/3/D/4/E/5/F/6/G/7/H/8/I/9/", "/A/1/B/2/C/3/D/\x01/E/5/F/6/G/7/H/8/I/\t9/"},
    };
    for (const auto& [before, text] : cases) {
        SCOPED_TRACE(text);
        Parse("/UNRELATED/1/");
        auto fresh = Parse(text);
        Parse(before);
        auto after = Parse(text);
        EXPECT_EQ(Entries(*after), Entries(*fresh));
        EXPECT_EQ(after->IsSorted(), fresh->IsSorted());
        EXPECT_EQ(after->TextLengthEstimate(), fresh->TextLengthEstimate());
        ExpectLookupsAsSearched(*after, "parsed after");
        after->Sort();
        fresh->Sort();
        EXPECT_EQ(Entries(*after), Entries(*fresh));
        ExpectLookupsAsSearched(*after, "sorted after");
        EXPECT_EQ(HeaderText(*after), HeaderText(*fresh));
    }
}
