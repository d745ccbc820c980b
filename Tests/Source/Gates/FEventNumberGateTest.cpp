/*
 * Checks event-number gates in two parts: the gate as a stored pair of bounds, written to and read
 * back from a binary record and XML, and the static helpers that turn index-sorting keywords into
 * wells. On the keyword path GetIndexSortLocations joins the keywords into one text, which the
 * parser, the per-event positions and the gate plan then each read for their own purpose. Several
 * tests keep their cases in tables and flatten the result to one string, so a mismatch prints
 * whole. The last test runs the path on a real FCS file and compares it with a plain reading of
 * the same keywords.
 */
#include "Source/Data/Gates/FEventNumberGate.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sstream>

using namespace gatekinds;

namespace {

// The comma goes before each entry but the first, so an empty array gives "" and the tables can
// write "no wells" as an empty string.
std::string Joined(const SStringArray& a)
{
    std::string out;
    for (SInt32 i = 0; i < a.GetCount(); ++i)
        out += (i ? "," : "") + Str(*a[i]);
    return out;
}

// "A01:1-2 A02:3-3 | B01:..." for the rows and wells of a plan.
std::string Describe(const IndexedGatePlan& plan)
{
    std::string out;
    for (const IndexedRow& row : plan.rows) {
        if (!out.empty())
            out += " | ";
        // Rows count from 0 and are shown as letters, so row 15 prints as P. The event range in
        // brackets is that of the whole row; each well's own range follows its name.
        out += std::string(1, char('A' + row.row)) + "[" + std::to_string(row.firstEvent) + "-" +
               std::to_string(row.lastEvent) + "]";
        for (const IndexedWell& w : row.wells) {
            SString name;
            FEventNumberGate::WellName(w.row, w.column, name);
            out += " " + Str(name) + ":" + std::to_string(w.firstEvent) + "-" + std::to_string(w.lastEvent);
        }
    }
    return out;
}

}  // namespace

TEST(FEventNumberGateTest, RecordsArePinnedAndReadBack)
{
    FEventNumberGate g;
    EXPECT_EQ(g.GetGateType(), UInt32('Evnt'));
    g.SetGateBounds(3, 9);
    // The record is the common gate part followed by the two bounds as big-endian 32-bit numbers,
    // first before last. Swapping them or changing their width would make records already stored
    // unreadable.
    const Bytes expected = Cat({PlainCommon('Evnt'), BE32(3), BE32(9)});
    EXPECT_EQ(Written(g), expected);
    auto back = ReadBack<FEventNumberGate>(expected);
    ASSERT_NE(back, nullptr);
    SInt32 first = 0, last = 0;
    back->GetGateBounds(first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 9);
    EXPECT_TRUE(back->IsGateEquivalent(&g));
    // A record that ends after the first bound must throw; it must not yield a gate with a default
    // last bound.
    EXPECT_THROW(ReadBack<FEventNumberGate>(Cat({PlainCommon('Evnt'), BE32(3)})), LException);

    const std::string xml = XMLText(g);
    // rfind with position 0 can match only at the very start, so this is a prefix test; whatever
    // follows the opening tag is left open.
    EXPECT_EQ(xml.rfind("<EventNumberGate firstEvent=\"3\" lastEvent=\"9\">", 0), 0u) << xml;
    FEventNumberGate fromXML;
    fromXML.StreamSelfFromXML(ParseXML(xml).get(), SXMLReadContext());
    EXPECT_TRUE(fromXML.IsGateEquivalent(&g));
    // Both bounds are always written: a missing one is damage, not event 0.
    for (const char* xml : {"<EventNumberGate lastEvent=\"7\" />", "<EventNumberGate firstEvent=\"7\" />",
                            "<EventNumberGate firstEvent=\"0\" lastEvenu=\"7\" />"}) {
        FEventNumberGate missing;
        // EXPECT_THROW would check only the exception's type. The error code matters too, so the
        // exception is caught here, and a read that returns normally has to be reported by hand.
        try {
            missing.StreamSelfFromXML(ParseXML(xml).get(), SXMLReadContext());
            ADD_FAILURE() << "read: " << xml;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData) << xml;
        }
    }

    FEventNumberGate copy(g, 7, nullptr);
    EXPECT_TRUE(copy.IsGateEquivalent(&g));
    // Moving one bound by a single event is enough to end the equivalence, and it also shows that
    // the copy holds bounds of its own.
    copy.SetGateBounds(3, 10);
    EXPECT_FALSE(copy.IsGateEquivalent(&g));
    // The array starts with one entry so that the count of 0 below proves GetParmNames empties it.
    // An array empty from the start would pass even if the call did nothing.
    SStringArray names;
    *names[0] = "x";
    g.GetParmNames(names);
    EXPECT_EQ(names.GetCount(), 0);
}

// Every pair the dialog can store reads back from either stored form: it
// keeps typed numbers at 1 or more and the computation clamps them to the
// sample; -1 (a field left at 0 or empty, as older versions stored it)
// reads back too. A bound below that is no event: damage in either form.
// A bound that is no whole number is damage.
TEST(FEventNumberGateTest, BoundsTheDialogCanStoreReadBackAndOthersAreRefused)
{
    // The kept flag is false exactly where a bound is below -1. The order of the bounds is not
    // checked on reading: 10..9 is kept although its last event precedes its first.
    const struct {
        SInt32 first, last;
        bool kept;
    } bounds[] = {{0, 0, true},   {0, 499, true},           {7, INT32_MAX, true},   {-1, 5, true},
                  {10, 9, true},  {-1, -1, true},           {INT32_MIN, 499, false}, {0, INT32_MIN, false},
                  {-2, 5, false}, {3, -2, false}};
    for (const auto& b : bounds) {
        SCOPED_TRACE(std::to_string(b.first) + ".." + std::to_string(b.last));
        FEventNumberGate gate;
        gate.SetGateBounds(b.first, b.last);
        const Bytes bytes = Written(gate);
        MemoryStream s(HandleOf(bytes));
        s.SetVersion(125);
        SString name;
        // Writing does not refuse a bad pair; both readers do. The refused pairs stop here, since
        // the comparisons below need a gate to look at.
        if (!b.kept) {
            EXPECT_THROW(FGate::CreateNewGate(s, name, nullptr, nullptr), LException);
            EXPECT_THROW(FGate::StreamFromXML(ParseXML(XMLText(gate)).get(), nullptr, SXMLReadContext()), LException);
            continue;
        }
        std::unique_ptr<FGate> back(FGate::CreateNewGate(s, name, nullptr, nullptr));
        ASSERT_NE(back, nullptr);
        std::unique_ptr<FGate> fromXML(FGate::StreamFromXML(ParseXML(XMLText(gate)).get(), nullptr, SXMLReadContext()));
        ASSERT_NE(fromXML, nullptr);
        // GetGateBounds belongs to the event-number gate, hence the cast. It relies on both
        // readers having picked the class from the record's type, as the bytes and the XML were
        // written by such a gate.
        for (FGate* read : {back.get(), fromXML.get()}) {
            SInt32 first = 0, last = 0;
            static_cast<FEventNumberGate*>(read)->GetGateBounds(first, last);
            EXPECT_EQ(first, b.first);
            EXPECT_EQ(last, b.last);
        }
    }
    // Each text would slip through a lenient number parser: trailing letters, nothing at all, a
    // fraction, a hex prefix, and a value above the 32-bit maximum of 2147483647.
    for (const char* text : {"499x", "", "4.5", "0x10", "99999999999"}) {
        SCOPED_TRACE(text);
        const std::string xml = std::string("<EventNumberGate firstEvent=\"0\" lastEvent=\"") + text + "\" />";
        try {
            std::unique_ptr<FGate> read(FGate::StreamFromXML(ParseXML(xml).get(), nullptr, SXMLReadContext()));
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
}

TEST(FEventNumberGateTest, LocationEntriesAreBoundedAndMalformedOnesSkipped)
{
    // Two numbers are row and column, and first is then 0; three numbers put first in front. Rows
    // run 0..25 and columns 0..47, so "25,47" is kept while "26,0" and "0,48" are dropped. Blanks
    // and a carriage return around numbers are ignored, but a trailing comma, as in "2,0,0,",
    // spoils the entry. A bad entry is left out without ending the parse.
    const struct {
        const char* text;
        const char* entries;  // first:row:column per entry
    } cases[] = {
        {"0,0;0,1;1,0", "0:0:0 0:0:1 0:1:0"},
        {"", ""},
        {";;0,0;;", "0:0:0"},
        {" 3 , 0 , 1 ;1,5", "3:0:1 0:1:5"},
        {"25,47;26,0;0,48;-1,0;0,-1", "0:25:47"},
        {"a,1;1;1,2,3,4;1,,2;0x1,2;1.5,2;99999999999,1", ""},
        {"2,0,0,", ""},
        {"0,0\r;1,1", "0:0:0 0:1:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<IndexSortEntry> entries;
        FEventNumberGate::ParseIndexSortLocations(SString(c.text), entries);
        std::string got;
        for (const IndexSortEntry& e : entries)
            got += (got.empty() ? "" : " ") + std::to_string(e.first) + ":" + std::to_string(e.row) + ":" +
                   std::to_string(e.column);
        EXPECT_EQ(got, c.entries);
    }
}

TEST(FEventNumberGateTest, PositionsByEventReadThreeNumbersAsCounts)
{
    // Here the first of three numbers is a repeat count: "3,0,1" gives three events in A2, and
    // "1,5" gives one in B6. The output stops at the event count, so with 2 events only two of
    // those three appear. A count of zero or less adds nothing. Columns are shown from 1, without
    // a leading zero.
    const struct {
        const char* text;
        SInt32 events;
        const char* rows;
        const char* columns;
    } cases[] = {
        {"3,0,1;1,5", 10, "A,A,A,B", "2,2,2,6"},
        {"3,0,1;1,5", 2, "A,A", "2,2"},
        {"0,0,1;-2,0,1;1,5", 10, "B", "6"},
        {"15,23", 1, "P", "24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SStringArray columns, rows;
        FEventNumberGate::GetIndexPositionsByEvent(SString(c.text), c.events, columns, rows);
        EXPECT_EQ(Joined(rows), c.rows);
        EXPECT_EQ(Joined(columns), c.columns);
    }
}

TEST(FEventNumberGateTest, WellGatesFromLocations)
{
    // Unlike the positions by event, the plan takes the first of three numbers as an event number;
    // an entry of two takes its place in the list. In "5,0,0;3,0,0;6,0,0" event 5 opens A01, 3
    // lies before it and is reported out of order, and 6 extends the range to 5-6 and is reported
    // as consecutive. Events outside 1..events are dropped, which leaves only event 7 in the last
    // case. Wells come out sorted by column, whatever their order in the text.
    const struct {
        const char* text;
        SInt32 events;
        const char* plan;
        const char* consecutive;
        const char* outOfOrder;
    } cases[] = {
        {"0,0;0,1;1,0", 3, "A[1-2] A01:1-1 A02:2-2 | B[3-3] B01:3-3", "", ""},
        {"0,0;0,0", 2, "A[1-2] A01:1-2", "A01", ""},
        {"0,0;0,1;0,0", 3, "A[1-2] A01:1-1 A02:2-2", "", "A01"},
        {"0,0;0,0;0,0", 3, "A[1-3] A01:1-3", "A01,A01", ""},
        {"0,9;0,8", 2, "A[1-2] A09:2-2 A10:1-1", "", ""},
        // Explicit event numbers; one before the well's range is out of order.
        {"5,0,0;3,0,0;6,0,0", 10, "A[5-6] A01:5-6", "A01", "A01"},
        {"0,0;0,1;0,2", 2, "A[1-2] A01:1-1 A02:2-2", "", ""},
        {"0,0,0;11,1,1;7,15,23", 10, "P[7-7] P24:7-7", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        IndexedGatePlan plan;
        FEventNumberGate::PlanIndexedGates(SString(c.text), c.events, plan);
        EXPECT_EQ(Describe(plan), c.plan);
        EXPECT_EQ(Joined(plan.consecutive), c.consecutive);
        EXPECT_EQ(Joined(plan.outOfOrder), c.outOfOrder);
    }
}

TEST(FEventNumberGateTest, LocationKeywordsReadAsOneText)
{
    // The texts are joined with no separator, so an entry may be split between two keywords:
    // "0,0;0," and "1;1,0" together hold "0,1". The numbering must start at 1 and stops at the
    // first gap, so _3 without _2 is not read. INDEXSORTLOCATIONS is added after the numbered ones
    // even when it was set first.
    const struct {
        std::vector<std::pair<const char*, const char*>> keywords;
        bool indexed;
        const char* text;
    } cases[] = {
        {{{"INDEX SORTING LOCATIONS_1", "0,0;0,"}, {"INDEX SORTING LOCATIONS_2", "1;1,0"}}, true, "0,0;0,1;1,0"},
        {{{"INDEX SORTING LOCATIONS_1", "0,0;"}, {"INDEX SORTING LOCATIONS_3", "1,1;"}}, true, "0,0;"},
        {{{"INDEXSORTLOCATIONS", "2,2;"}, {"INDEX SORTING LOCATIONS_1", "0,0;"}}, true, "0,0;2,2;"},
        {{{"INDEX SORTING LOCATIONS_2", "0,0;"}}, false, ""},
    };
    for (const auto& c : cases) {
        FSample sample;
        auto* header = new FFCSHeader;
        for (const auto& k : c.keywords)
            header->SetKeywordValue(SString(k.first), SString(k.second));
        sample.SetFCSHeader(header);
        EXPECT_EQ(FEventNumberGate::SampleHasIndexedInfo(&sample), c.indexed);
        SString text;
        FEventNumberGate::GetIndexSortLocations(&sample, text);
        EXPECT_EQ(Str(text), c.text);
    }
}

TEST(FEventNumberGateTest, RealIndexSortedFileGivesOneWellPerEvent)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    const std::string path = dir + "/index_sorted_example.fcs";
    // With no data folder set, dir is empty and path would point at the file system's root, so dir
    // is tested before the path is looked up.
    if (dir.empty() || !std::filesystem::exists(path))
        QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FWorkspace workspace;
    FSample sample(&workspace);
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FCSFileStream s(spec, &sample);
    s.Open();
    ASSERT_EQ(s.Parse(true, 0, false), 0);
    ASSERT_NE(s.GetFCSHeader(false), nullptr);
    // The sample gets its own copy of the header, so the one the stream returned is not shared
    // between the two.
    sample.SetFCSHeader(new FFCSHeader(*s.GetFCSHeader(false)));
    ASSERT_TRUE(FEventNumberGate::SampleHasIndexedInfo(&sample));
    EXPECT_FALSE(FEventNumberGate::SampleHasIndexedInfo(nullptr));
    SString locations;
    FEventNumberGate::GetIndexSortLocations(&sample, locations);

    // The keywords read plainly: LOCATIONS_1, _2, ... in order, "row,col;" entries.
    std::string plain;
    // Read without the helper under test, so that the comparison below is between two independent
    // results. It stops at the first missing number, as the helper does.
    for (int n = 1;; ++n) {
        SString value;
        if (!sample.GetKeywordValue(SString(("INDEX SORTING LOCATIONS_" + std::to_string(n)).c_str()), value, true))
            break;
        plain += Str(value);
    }
    EXPECT_EQ(Str(locations), plain);
    std::vector<std::pair<int, int>> wells;
    std::stringstream in(plain);
    std::string entry;
    while (std::getline(in, entry, ';'))
        if (!entry.empty())
            wells.emplace_back(std::stoi(entry.substr(0, entry.find(','))), std::stoi(entry.substr(entry.find(',') + 1)));
    const SInt32 events = s.GetNEvents();
    // Must stop the test on failure: the checks below index wells by event number and would run
    // past its end if there were fewer entries than events.
    ASSERT_EQ(SInt32(wells.size()), events);

    SStringArray columns, rows;
    // This overload takes no event count, so the sample is given its row count before the call.
    sample.SetNRows(events);
    FEventNumberGate::GetIndexPositionsByEvent(&sample, columns, rows);
    ASSERT_EQ(rows.GetCount(), events);
    IndexedGatePlan plan;
    FEventNumberGate::PlanIndexedGates(locations, events, plan);
    SInt32 planned = 0;
    for (const IndexedRow& row : plan.rows)
        for (const IndexedWell& w : row.wells) {
            ++planned;
            ASSERT_EQ(w.firstEvent, w.lastEvent);
            // Planned events count from 1 and the list from 0, so event 1 belongs to wells[0].
            const auto& expected = wells[size_t(w.firstEvent - 1)];
            EXPECT_EQ(w.row, expected.first);
            EXPECT_EQ(w.column, expected.second);
        }
    EXPECT_EQ(planned, events);
    // No well occurs twice in this file, so nothing is reported as repeated, either directly after
    // itself or later.
    EXPECT_EQ(plan.consecutive.GetCount() + plan.outOfOrder.GetCount(), 0);
    for (SInt32 i = 0; i < events; ++i) {
        EXPECT_EQ(Str(*rows[i]), std::string(1, char('A' + wells[size_t(i)].first)));
        EXPECT_EQ(Str(*columns[i]), std::to_string(wells[size_t(i)].second + 1));
    }
}
