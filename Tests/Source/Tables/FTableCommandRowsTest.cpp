// The selection commands' arithmetic: which source lines deleting rows
// removes, how the source is rebuilt, and which cell's population a
// selected cell stands for.
#include "Source/Analysis/Tables/FTableCommandRows.h"

#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TableCommandRows, DeletedLinesFollowSummaryPreferenceAndSorting)
{
    // Four data rows; grid rows 5 and 6 are summary rows. Sorted, grid row r
    // shows data line sortedLines[r - 1].
    const std::vector<SInt32> sortedLines = {3, 1, 4, 2};
    struct Case {
        const char* name;
        std::vector<SInt32> selected;
        bool summaryShown;
        bool sorted;
        std::vector<SInt32> expected;
    };
    const Case cases[] = {
        {"data rows with a summary row, summary shown", {6, 3, 1}, true, false, {1, 3}},
        {"summary rows alone, summary hidden", {5, 6}, false, false, {}},
        {"several cells of one row", {2, 2, 2}, true, false, {2}},
        {"sorted rows remove the lines shown there", {1, 4}, true, true, {2, 3}},
        {"sorted summary row", {5}, false, true, {}},
        {"no selection", {}, true, false, {}},
        {"title row is never taken", {0}, false, false, {}},
    };
    for (const Case& c : cases) {
        const auto lineOf = [&](SInt32 row) -> SInt32 {
            if (!c.sorted)
                return row;
            return row >= 1 && row <= 4 ? sortedLines[size_t(row - 1)] : -1;
        };
        EXPECT_EQ(tablecommands::SourceLinesToDelete(c.selected, 4, c.summaryShown, lineOf), c.expected) << c.name;
    }
}

TEST(TableCommandRows, RemovingLinesKeepsTheOthersAndTheFinalReturn)
{
    const SString source("T1\tT2\rA\t1\rB\t2\rC\t3\r");
    struct Case {
        std::vector<SInt32> lines;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "T1\tT2\rA\t1\rB\t2\rC\t3\r"},
        {{2}, "T1\tT2\rA\t1\rC\t3\r"},
        {{1, 3}, "T1\tT2\rB\t2\r"},
        {{1, 2, 3}, "T1\tT2\r"},
    };
    for (const Case& c : cases) {
        SString out;
        tablecommands::RemoveSourceLines(source, c.lines, out);
        EXPECT_EQ(Str(out), c.expected);
    }
}

TEST(TableCommandRows, CellPopulationWrapsAcrossItsRow)
{
    // Two rows of four columns: row 1 has populations at columns 2 and 4,
    // row 2 only at column 1.
    const std::vector<bool> set = {false, true, false, true, true, false, false, false};
    const auto isSet = [&](SInt32 i) { return i >= 0 && size_t(i) < set.size() && set[size_t(i)]; };
    struct Case {
        SInt32 row, column, expected;
    };
    const Case cases[] = {
        {1, 2, 1},    // its own
        {1, 3, 3},    // the next to the right
        {1, 1, 1},    // rightwards from column 2
        {2, 3, 4},    // wraps to column 1
        {2, 1, 4},
        {3, 1, -1},   // a summary row
        {0, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tablecommands::PopulationEntryForCell(c.row, c.column, 2, 4, isSet), c.expected)
            << c.row << "," << c.column;

    const auto none = [](SInt32) { return false; };
    EXPECT_EQ(tablecommands::PopulationEntryForCell(1, 2, 2, 4, none), -1);
}
