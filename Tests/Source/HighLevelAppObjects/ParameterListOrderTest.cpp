// Parameter lists filtered and ordered by the person's preferences.

#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ParmRows = std::vector<std::pair<std::string, std::string>>;   // name, stain

// Builds the two input columns, name at 0 and stain at 1. ModifyParameterList works on this table,
// and the row numbers are later read from column 2.
SStringTable ParmTable(const ParmRows& rows)
{
    SStringTable t;
    for (const auto& r : rows) {
        SStringArray* cells = t[SStringArray::NextNewElement];
        *(*cells)[0] = SString(r.first.c_str());
        *(*cells)[1] = SString(r.second.c_str());
    }
    return t;
}

std::vector<std::string> ParmColumn(const SStringTable& t, SInt32 column)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < t.GetNRows(); ++i) out.push_back(Str(*t.GetCell(i, column)));
    return out;
}

using ParmNames = std::vector<std::string>;

// The four list switches set here start off, so a test's result comes from those it turns on
// itself.
class ParameterListOrderTest : public AppPreferencesFixture {
protected:
    void SetUp() override
    {
        AppPreferencesFixture::SetUp();
        PreferencesRecord& r = app->OwnRecord();
        r.QY_ParmList_OnlyFluorArea = false;
        r.QY_ParmList_SortList = false;
        r.QY_ParmList_SortStain = false;
        r.QY_ParmList_InterleaveComps = false;
    }
    // Builds a new table on each call, so the same rows can be run under changing preferences.
    // Returns the names in their final order and leaves the row numbers in last, which the next
    // call overwrites.
    ParmNames Run(const ParmRows& rows, bool keepAll = false, bool keepOrder = false)
    {
        SStringTable t = ParmTable(rows);
        app->ModifyParameterList(t, keepAll, keepOrder);
        last = ParmColumn(t, 2);
        return ParmColumn(t, 0);
    }
    std::vector<std::string> last;
};

TEST_F(ParameterListOrderTest, HiddenUnlessKept)
{
    *app->OwnRecord().QY_ParmList_HideStrings[0] = SString("-H");
    const ParmRows rows = {{"FSC-A", ""}, {"FSC-H", ""}, {"FL1-H", ""}, {"FL1-A", ""}};
    // Both names containing -H go. Once FSC is a keep text, FSC-H matches both lists and the keep
    // text wins, while FL1-H still goes.
    EXPECT_EQ(Run(rows), (ParmNames{"FSC-A", "FL1-A"}));
    *app->OwnRecord().QY_ParmList_KeepStrings[0] = SString("FSC");
    EXPECT_EQ(Run(rows), (ParmNames{"FSC-A", "FSC-H", "FL1-A"}));
    // Matching is case-sensitive.
    app->OwnRecord().QY_ParmList_KeepStrings.Clear();
    *app->OwnRecord().QY_ParmList_HideStrings[0] = SString("-h");
    EXPECT_EQ(Run(rows).size(), 4u);
    // keepAll keeps every row, numbered in the incoming order.
    *app->OwnRecord().QY_ParmList_HideStrings[0] = SString("-H");
    EXPECT_EQ(Run(rows, true), (ParmNames{"FSC-A", "FSC-H", "FL1-H", "FL1-A"}));
    EXPECT_EQ(last, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST_F(ParameterListOrderTest, OnlyTheAreaFormOfFluorescence)
{
    // Only fluorescence rows are thinned out: FL1-H and FL1-W give way to FL1-A, while FSC-H stays
    // beside FSC-A.
    app->OwnRecord().QY_ParmList_OnlyFluorArea = true;
    EXPECT_EQ(Run({{"FL1-A", ""}, {"FL1-H", ""}, {"FL1-W", ""}, {"FSC-A", ""}, {"FSC-H", ""}}),
              (ParmNames{"FL1-A", "FSC-A", "FSC-H"}));
    // The area row after its family still removes the rows before it.
    EXPECT_EQ(Run({{"FL2-H", ""}, {"FL1-H", ""}, {"FL2-A", ""}, {"FL1-A", ""}}), (ParmNames{"FL2-A", "FL1-A"}));
    // Numbers are given after the filtering: the two rows left came in third and fourth, yet they
    // count from 0.
    EXPECT_EQ(last, (std::vector<std::string>{"0", "1"}));
    // Without an area form nothing goes.
    EXPECT_EQ(Run({{"FL3-H", ""}, {"FL3-W", ""}}), (ParmNames{"FL3-H", "FL3-W"}));
}

TEST_F(ParameterListOrderTest, PreferredOrder)
{
    const ParmRows rows = {{"Time", ""},  {"FSC-A", ""}, {"<FL2-A>", ""},  {"FL1-A", ""},
                           {"FSC-H", ""}, {"SSC-A", ""}, {"Event #", ""}};
    app->OwnRecord().QY_ParmList_SortList = true;
    // Without interleaving, the compensated rows form a block ahead of the measured ones, so the
    // compensated FL2-A precedes FL1-A.
    EXPECT_EQ(Run(rows), (ParmNames{"FSC-A", "FSC-H", "SSC-A", "<FL2-A>", "FL1-A", "Time", "Event #"}));
    app->OwnRecord().QY_ParmList_InterleaveComps = true;
    // Interleaving orders by channel first, which puts FL1-A ahead of the compensated FL2-A.
    // Channel numbers compare as numbers, so in the next list FL2-A precedes FL10-A, where plain
    // text order would reverse them.
    EXPECT_EQ(Run(rows), (ParmNames{"FSC-A", "FSC-H", "SSC-A", "FL1-A", "<FL2-A>", "Time", "Event #"}));
    // A compensated form comes directly ahead of its measured form; the
    // quality-control parameter comes last.
    EXPECT_EQ(Run({{"QY Sample QC", ""}, {"FL2-A", ""}, {"<FL2-A>", ""}, {"FL10-A", ""}, {"FL1-A", ""}}),
              (ParmNames{"FL1-A", "<FL2-A>", "FL2-A", "FL10-A", "QY Sample QC"}));
    // keepOrder numbers the rows but leaves them.
    EXPECT_EQ(Run(rows, false, true)[0], "Time");
}

TEST_F(ParameterListOrderTest, ByStainOnlyWhenSomeRowIsLabelled)
{
    app->OwnRecord().QY_ParmList_SortList = true;
    app->OwnRecord().QY_ParmList_SortStain = true;
    app->OwnRecord().QY_ParmList_InterleaveComps = true;
    // The row without a stain comes first, then CD4 before CD8, although the channels alone would
    // give FL1, FL2, FL3.
    EXPECT_EQ(Run({{"FL3-A", "CD8"}, {"FL1-A", "CD4"}, {"FL2-A", ""}}), (ParmNames{"FL2-A", "FL1-A", "FL3-A"}));
    // A stain of one space does not count as a label, so the rows fall back to channel order.
    EXPECT_EQ(Run({{"FL3-A", ""}, {"FL1-A", ""}, {"FL2-A", " "}}), (ParmNames{"FL1-A", "FL2-A", "FL3-A"}));
}

TEST_F(ParameterListOrderTest, UnsortedListMovesOnlyCompensatedFluorescenceAhead)
{
    // Sorting is off, as the fixture left it. The compensated row still moves to the front,
    // whereas the next list, which has none, keeps its incoming order.
    EXPECT_EQ(Run({{"FL1-A", ""}, {"<FL2-A>", ""}, {"Time", ""}}), (ParmNames{"<FL2-A>", "FL1-A", "Time"}));
    EXPECT_EQ(Run({{"Time", ""}, {"SSC-A", ""}, {"FL2-A", ""}, {"FSC-A", ""}}),
              (ParmNames{"Time", "SSC-A", "FL2-A", "FSC-A"}));
    EXPECT_EQ(Run({}), ParmNames{});
}

}  // namespace
