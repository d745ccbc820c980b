// Sorting the samples pane: criteria changed by clicks on column headings,
// numbers, natural-order text and dates, ties kept in order, and the
// criteria's XML form (bytes pinned).
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using KeywordPairs = std::vector<std::pair<std::string, std::string>>;

constexpr UInt8 kName = 1;
constexpr UInt8 kKeyword = 5;

// Direction 0 sorts increasing and 1 decreasing; the XML test shows direction 1 written as
// increasing="0".
SVColumn SortColumn(UInt8 type, const char* heading, SInt16 direction = 0)
{
    return ColumnOfType(type, heading, direction);   // a sort criterion keeps its direction in the tab
}

// "type:heading:direction" of each criterion.
std::vector<std::string> Criteria(FWorkspace& w)
{
    TSArray<SVColumn>* list = nullptr;
    // The call points list at the workspace's own criteria, not a copy: SetCriteria edits through
    // the same pointer and later sorts see the edits. Passing false keeps the application's
    // defaults out, so an empty list reads back empty.
    w.GetSampleComparisonCriteria(list, false);
    std::vector<std::string> out;
    for (SInt32 i = 0; i < list->GetCount(); ++i) {
        const SVColumn& c = (*list)[i];
        // The heading holds its length in its first byte and its text from the second, so the
        // length is passed along with the pointer. A keyword column "$FIL" sorted increasing gives
        // "5:$FIL:0".
        out.push_back(std::to_string(c.columnType) + ":" +
                      std::string(reinterpret_cast<const char*>(c.heading + 1), c.heading[0]) + ":" +
                      std::to_string(c.tabPosition));
    }
    return out;
}

void SetCriteria(FWorkspace& w, std::initializer_list<SVColumn> columns)
{
    TSArray<SVColumn>* list = nullptr;
    w.GetSampleComparisonCriteria(list, false);
    list->Clear();
    // Inserting at the current count appends, so the first column passed stays the main criterion
    // and the later ones break its ties.
    for (const SVColumn& c : columns) list->InsertItem(list->GetCount(), c);
}

class WorkspaceSortTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }

    // Samples named and listed in order, each with its keywords.
    void AddSamples(const std::vector<std::pair<const char*, KeywordPairs>>& samples)
    {
        for (const auto& [name, keywords] : samples) wssample::AddBareSample(workspace, name, keywords);
    }
    // The rows of the samples pane, in order.
    std::string Rows()
    {
        // Names are joined by single spaces with none in front, following the sibling links from
        // the list head's first child. This reads the order of the linked rows themselves, not of
        // the samples behind them.
        std::string out;
        for (TwistListNode* row = workspace.GetSampleWidget()->GetListHead()->Child(short(0)); row != nullptr;
             row = row->Next(short(0))) {
            SString name;
            row->GetName(name);
            out += (out.empty() ? "" : " ") + Str(name);
        }
        return out;
    }

    // Declared before the workspace, so it is built first and outlives it.
    TaskManager manager;
    FWorkspace workspace;
};

}  // namespace

TEST_F(WorkspaceSortTest, ClickedColumnBecomesFirstAndAClickAgainTurnsIt)
{
    const SVColumn fil = SortColumn(kKeyword, "$FIL");
    // An empty list takes the clicked column alone.
    workspace.SortSamples(false, const_cast<SVColumn*>(&fil));
    EXPECT_EQ(Criteria(workspace), (std::vector<std::string>{"5:$FIL:0"}));

    SetCriteria(workspace, {SortColumn(kName, "Name"), SortColumn(kKeyword, "$DATE"), SortColumn(kKeyword, "TUBE", 1),
                            SortColumn(kKeyword, "$FIL"), SortColumn(kKeyword, "$fil")});
    // The clicked column carries direction 1, yet the criterion put first is expected with 0: a
    // newly inserted criterion does not take over the click's direction.
    SVColumn clicked = SortColumn(kKeyword, "$FIL", 1);
    workspace.SortSamples(false, &clicked);
    // Inserted increasing; its equal later entry goes, the others keep order.
    EXPECT_EQ(Criteria(workspace),
              (std::vector<std::string>{"5:$FIL:0", "1:Name:0", "5:$DATE:0", "5:TUBE:1", "5:$fil:0"}));
    // The column now matches the first criterion, so the click turns the direction, 0 to 1 here
    // and back to 0 on the next click, instead of inserting again.
    workspace.SortSamples(false, &clicked);
    EXPECT_EQ(Criteria(workspace)[0], "5:$FIL:1");
    workspace.SortSamples(false, &clicked);
    EXPECT_EQ(Criteria(workspace)[0], "5:$FIL:0");
    // Same heading, other kind: a new first criterion.
    SVColumn name = SortColumn(kName, "$FIL");
    workspace.SortSamples(false, &name);
    // Five criteria become six because the kind is part of the match: type 1 with heading "$FIL"
    // does not replace type 5 with the same heading.
    EXPECT_EQ(Criteria(workspace).size(), 6u);
    // Nothing clicked, no dialog: the criteria stay.
    workspace.SortSamples(false, nullptr);
    EXPECT_EQ(Criteria(workspace).size(), 6u);
}

TEST_F(WorkspaceSortTest, RowsAreOrderedAsNumbersTextOrDates)
{
    // The values are picked so that a wrong comparison changes the order. Comparing N by runs of
    // digits would put 2.10 after 2.5, since 10 is more than 5; plain character order on T would
    // put "Tube 10" first; $DATE as text would give A C B.
    AddSamples({{"A", {{"N", "2.5"}, {"T", "Tube 9"}, {"$DATE", "01-FEB-2020"}, {"M", "7"}}},
                {"B", {{"N", "3"}, {"T", "Tube 10"}, {"$DATE", "15-JAN-2020"}, {"M", "x"}}},
                {"C", {{"N", "2.10"}, {"T", "Tube 2"}, {"$DATE", "03-MAR-2019"}, {"M", "10"}}}});
    const struct {
        SVColumn column;
        const char* rows;
    } cases[] = {
        {SortColumn(kKeyword, "N"), "C A B"},         // numbers: 2.10 < 2.5 < 3
        {SortColumn(kKeyword, "T"), "C A B"},         // natural text: 2 < 9 < 10
        {SortColumn(kKeyword, "$DATE"), "C B A"},     // dates, not text
        {SortColumn(kKeyword, "M"), "A C B"},         // one non-number: all as text (7 < 10 < x)
        {SortColumn(kName, ""), "A B C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // Clearing the list makes the clicked column the sole criterion, so the first click sorts
        // increasing and the second decreasing, with nothing left over from the previous case.
        SetCriteria(workspace, {});
        SVColumn column = c.column;
        workspace.SortSamples(false, &column);
        EXPECT_EQ(Rows(), c.rows);
        workspace.SortSamples(false, &column);   // decreasing
        // Reversing the characters reverses the rows only because each name is a single letter: "C
        // A B" becomes "B A C". No case has ties, which would keep their order instead of being
        // reversed.
        std::string reversed(c.rows);
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(Rows(), reversed);
    }
}

TEST_F(WorkspaceSortTest, LaterCriteriaBreakTiesAndFullTiesKeepTheirOrder)
{
    AddSamples({{"A", {{"G", "1"}, {"H", "b"}}},
                {"B", {{"G", "0"}, {"H", "b"}}},
                {"C", {{"G", "1"}, {"H", "a"}}},
                {"D", {{"G", "0"}, {"H", "b"}}},
                {"E", {{"G", "1"}, {"H", "b"}}}});
    SetCriteria(workspace, {SortColumn(kKeyword, "G")});
    workspace.SortSamples(false, nullptr);
    EXPECT_EQ(Rows(), "B D A C E");
    // Each criterion has its own direction. G decreasing puts A, C and E before B and D; H
    // increasing then moves C, with "a", ahead. A and E tie on both, as do B and D, and stay in
    // the order the previous sort left.
    SetCriteria(workspace, {SortColumn(kKeyword, "G", 1), SortColumn(kKeyword, "H")});
    workspace.SortSamples(false, nullptr);
    EXPECT_EQ(Rows(), "C A E B D");
    // The relinked rows are whole both ways.
    TwistListNode* last = workspace.GetSampleWidget()->GetListHead()->Child(short(0));
    while (last->Next(short(0)) != nullptr) last = last->Next(short(0));
    std::string back;
    for (TwistListNode* row = last; row != nullptr; row = row->Prev(short(0))) {
        SString name;
        row->GetName(name);
        back += Str(name);
    }
    // The forward order C A E B D read from its end; a stale backward link would drop or repeat a
    // row here.
    EXPECT_EQ(back, "DBEAC");
    EXPECT_TRUE(workspace.IsModified());
}

TEST_F(WorkspaceSortTest, ManyTiedRowsKeepTheirOrder)
{
    // Enough rows that an unstable sort would reorder ties.
    std::vector<std::string> names;
    std::vector<std::pair<const char*, KeywordPairs>> samples;
    // All names are stored before any pointer to their text is taken, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    for (int i = 0; i < 40; ++i) names.push_back("S" + std::to_string(100 + i));
    for (int i = 0; i < 40; ++i) samples.push_back({names[i].c_str(), {{"G", std::to_string((i * 7) % 3)}}});
    AddSamples(samples);
    SetCriteria(workspace, {SortColumn(kKeyword, "G")});
    workspace.SortSamples(false, nullptr);
    std::string expected;
    // The expected order is built without sorting: one pass per value of G, each taking names in
    // the order they were added. The values run 0, 1, 2, 0 and so on, so tied rows start out
    // spread apart.
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 40; ++i)
            if ((i * 7) % 3 == g) expected += (expected.empty() ? "" : " ") + names[i];
    EXPECT_EQ(Rows(), expected);
}

TEST_F(WorkspaceSortTest, ASingleSampleIsLeftUntouched)
{
    AddSamples({{"A", {}}});
    // Cleared after the sample is added, so a set flag below could come only from the sort.
    workspace.SetModified(false);
    SVColumn column = SortColumn(kName, "");
    workspace.SortSamples(false, &column);
    EXPECT_FALSE(workspace.IsModified());
    EXPECT_EQ(Rows(), "A");
}

TEST_F(WorkspaceSortTest, CriteriaXMLIsPinnedAndReadsBack)
{
    // With no criteria there is no element at all, so callers must expect null.
    EXPECT_EQ(workspace.SaveSampleSortCriteriaToXML(), nullptr);
    SetCriteria(workspace, {SortColumn(kKeyword, "$FIL", 1), SortColumn(kName, "Name")});
    std::unique_ptr<SXMLElement> element(workspace.SaveSampleSortCriteriaToXML());
    ASSERT_NE(element, nullptr);
    SString text;
    element->StreamTo(text);
    // Increasing is the default and is left out; only a decreasing criterion writes the attribute.
    EXPECT_EQ(Str(text),
              "<SampleSortCriteria>\r"
              " <Criterion type=\"Keyword\" name=\"$FIL\" increasing=\"0\" />\r"
              " <Criterion type=\"Name\" name=\"Name\" />\r"
              "</SampleSortCriteria>\r");

    FWorkspace other;
    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    other.ReadSampleSortCriteriaFromXML(&parsed);
    EXPECT_EQ(Criteria(other), Criteria(workspace));
}

TEST_F(WorkspaceSortTest, ReadingFillsCriteriaInOrderAndKeepsTheRest)
{
    workspace.ReadSampleSortCriteriaFromXML(nullptr);
    EXPECT_TRUE(Criteria(workspace).empty());

    // Four entries against three Criterion elements in the text: the first three are overwritten
    // by position and "d" remains.
    SetCriteria(workspace, {SortColumn(kName, "a"), SortColumn(kName, "b"), SortColumn(kName, "c"), SortColumn(kName, "d")});
    const std::string longName(70, 'k');
    SString text(("<SampleSortCriteria>"
                  "<Criterion type=\"keyword\" name=\"$FIL\" increasing=\"0\"/>"
                  "<Other type=\"Keyword\"/>"
                  "<Criterion type=\"Bogus\" name=\"X\"/>"
                  "<Criterion name=\"" + longName + "\" increasing=\"1\"/>"
                  "</SampleSortCriteria>\r").c_str());
    SXMLElement element;
    ASSERT_TRUE(element.StreamFrom(text));
    workspace.ReadSampleSortCriteriaFromXML(&element);
    // The kind is matched without regard to case, and the element named Other uses up no position.
    // The unknown and the missing kind both end as type 1, a missing increasing attribute gives
    // direction 0, and the 70-character name is cut to 63.
    EXPECT_EQ(Criteria(workspace), (std::vector<std::string>{"5:$FIL:1", "1:X:0", "1:" + longName.substr(0, 63) + ":0",
                                                             "1:d:0"}));
}

TEST_F(WorkspaceSortTest, DefaultsFromTheApplicationFillOnlyAnEmptyListWhenAsked)
{
    struct StAppPrefs {
        // The old pointer is saved before the global is replaced, and the destructor puts it back
        // even when a test leaves its scope early.
        explicit StAppPrefs(GenericPreferences* p) : saved(gPrefsMgr) { gPrefsMgr = p; }
        ~StAppPrefs() { gPrefsMgr = saved; }
        GenericPreferences* saved;
    };
    GenericPreferences app;
    TSArray<SVColumn>& defaults = app.OwnRecord().WS_SortCriteria;
    defaults.Clear();
    defaults.InsertItem(0, SortColumn(kKeyword, "$FIL", 1));
    defaults.InsertItem(1, SortColumn(kName, "Name"));
    TSArray<SVColumn>* list = nullptr;
    {
        // With no preferences installed, asking for defaults must leave the list empty.
        StAppPrefs none(nullptr);
        workspace.GetSampleComparisonCriteria(list, true);
        EXPECT_EQ(list->GetCount(), 0);
    }
    // Declared after app, so the global is restored before app is destroyed.
    StAppPrefs installed(&app);
    EXPECT_TRUE(Criteria(workspace).empty());   // not asked for defaults
    workspace.GetSampleComparisonCriteria(list, true);
    // Criteria does not ask for defaults, so seeing them here shows they were copied into the
    // workspace's own list.
    EXPECT_EQ(Criteria(workspace), (std::vector<std::string>{"5:$FIL:1", "1:Name:0"}));
    // A list of its own is kept.
    SetCriteria(workspace, {SortColumn(kKeyword, "TUBE")});
    workspace.GetSampleComparisonCriteria(list, true);
    EXPECT_EQ(Criteria(workspace), (std::vector<std::string>{"5:TUBE:0"}));
}
