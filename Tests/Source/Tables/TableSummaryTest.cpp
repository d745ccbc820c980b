// Summary rows of a table over known numbers, subgroups by criteria, and
// T-scores.
#include "Source/Analysis/Tables/FTableCalculations.h"

#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Support/TestHelpers.h"

#include <libalglib/statistics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// A filled table as the summary reads it: row 0 the labels.
class SummaryTestCells : public FTableCellReader {
public:
    // Row 0 sets the column count and must exist. CellText indexes unchecked, so every other row
    // needs at least as many cells as the label row.
    explicit SummaryTestCells(std::vector<std::vector<std::string>> rows) : fRows(std::move(rows)) {}
    // The label row is not data: a table of labels alone has 0 data rows, which the empty Count
    // case of WhatHasNoValue relies on.
    SInt32 DataRows() const override { return static_cast<SInt32>(fRows.size()) - 1; }
    SInt32 Columns() const override { return static_cast<SInt32>(fRows[0].size()); }
    void CellText(SInt32 row, SInt32 column, SString& out) override
    {
        // Data rows count from 1 because row 0 holds the labels, so the row number is used as it
        // stands. Columns also count from 1 and are shifted: column 2 reads index 1.
        out.Assign(fRows[static_cast<size_t>(row)][static_cast<size_t>(column - 1)].c_str());
    }
    void ColumnLabel(SInt32 column, SString& out) override { CellText(0, column, out); }

private:
    std::vector<std::vector<std::string>> fRows;
};

// The summary lines, split into cells (pad removed).
std::vector<std::vector<std::string>> SummaryTestLines(const FTableSummary& summary)
{
    std::vector<std::vector<std::string>> lines;
    std::string text = Str(summary.text);
    size_t start = 0;
    while (start < text.size()) {
        // Each line, the last one included, is taken to end in '\r'; the next search starts just
        // behind it.
        const size_t end = text.find('\r', start);
        std::string line = text.substr(start, end - start);
        std::vector<std::string> cells;
        size_t c = 0;
        // Runs once more after the last tab, so an empty cell at the end of a line is kept:
        // "Mean\t" gives "Mean" and "". The tests can then index a blank cell.
        for (;;) {
            const size_t tab = line.find('\t', c);
            std::string cell = line.substr(c, tab == std::string::npos ? std::string::npos : tab - c);
            // For a cell of spaces alone find_last_not_of returns npos, and adding 1 wraps it to
            // 0, so the whole cell is erased.
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            if (tab == std::string::npos)
                break;
            c = tab + 1;
        }
        lines.push_back(cells);
        start = end + 1;
    }
    return lines;
}

// A blank cell reads as 0 here, so a test that expects no value has to compare the text instead.
double SummaryTestNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Plain computations to hold the summary against.
double SummaryTestMean(const std::vector<double>& v)
{
    // Needs at least one value. The 0.0 makes accumulate add in double; an int 0 would truncate
    // each partial sum.
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}
double SummaryTestSD(const std::vector<double>& v)
{
    const double m = SummaryTestMean(v);
    double s = 0;
    for (double x : v)
        s += (x - m) * (x - m);
    // The sample deviation, divided by n - 1, so it needs at least two values.
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}
// Position (n + 1) p / 100 - 1, clamped, interpolated.
double SummaryTestPercentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // With the eight values of the first test and p = 30 this is 9 * 30 / 100 - 1 = 1.7. Sorted,
    // index 1 holds 3.5 and index 2 holds 4, so the result is 3.5 + 0.7 * 0.5 = 3.85.
    double position = (static_cast<double>(v.size()) + 1) * p / 100.0 - 1;
    // Small and large percentiles fall outside the list: p = 5 of eight values gives -0.55, which
    // becomes 0, the minimum.
    position = std::clamp(position, 0.0, static_cast<double>(v.size() - 1));
    const size_t low = static_cast<size_t>(std::floor(position));
    // At the last position there is no next value; high then equals low and the interpolation adds
    // nothing.
    const size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (position - static_cast<double>(low)) * (v[high] - v[low]);
}

}  // namespace

TEST(TableSummaryRows, StatisticsAgainstPlainComputations)
{
    const std::vector<double> values = {3.5, 12, 7.25, 1, 9, 4, 15.5, 6};
    std::vector<std::vector<std::string>> rows = {{"Sample", "Values"}};
    for (size_t i = 0; i < values.size(); ++i) {
        char text[32];
        // Six significant digits hold each of these values exactly, so the table's text loses
        // nothing against the doubles in values.
        std::snprintf(text, sizeof text, "%g", values[i]);
        rows.push_back({"s" + std::to_string(i), text});
    }
    SummaryTestCells cells(rows);
    const SString xml(
        "<SummaryStatistics><Statistic type=\"Mean\"/><Statistic type=\"stddev\"/>"
        "<Statistic type=\"CV\"/><Statistic type=\"Median\"/>"
        "<Statistic type=\"Percentile\" value=\"30\" name=\"P30\"/><Statistic type=\"IQR\"/>"
        "<Statistic type=\"Min\"/><Statistic type=\"Max\"/><Statistic type=\"Range\"/>"
        "<Statistic type=\"Count\"/><Statistic type=\"Nonsense\"/><Statistic name=\"untyped\"/>"
        "</SummaryStatistics>");
    FTableSummary summary;
    ComputeTableSummary(cells, xml, {8}, summary);
    const auto lines = SummaryTestLines(summary);
    ASSERT_EQ(lines.size(), 11u);   // the untyped statistic is skipped
    ASSERT_EQ(summary.rowStarts.size(), 11u);

    // The expected numbers come from the helpers above, not from the code under test. The type
    // "stddev" is in lower case on purpose: it must be recognised all the same, and the label
    // keeps the spelling given.
    const double mean = SummaryTestMean(values), sd = SummaryTestSD(values);
    const struct {
        const char* label;
        double expected;
    } expected[] = {
        {"Mean", mean},
        {"stddev", sd},
        {"CV", sd * 100 / mean},
        {"Median", SummaryTestPercentile(values, 50)},
        {"P30", SummaryTestPercentile(values, 30)},
        {"IQR", SummaryTestPercentile(values, 75) - SummaryTestPercentile(values, 25)},
        {"Min", 1},
        {"Max", 15.5},
        {"Range", 14.5},
        {"Count", 8},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(lines[i][0], expected[i].label);
        // The summary cell is a number written as text, so the tolerance is relative and wider
        // than the 1e-12 allowed for the unformatted means and deviations below.
        EXPECT_NEAR(SummaryTestNumber(lines[i][1]), expected[i].expected,
                    std::fabs(expected[i].expected) * 1e-7)
            << expected[i].label;
    }
    // An unknown type still gets its line, with a blank cell, unlike a statistic without a type.
    EXPECT_EQ(lines[10][0], "Nonsense");
    EXPECT_EQ(lines[10][1], "");
    // means and deviations are indexed by column number from 1, so 2 is "Values". The cells of a
    // line count from 0, where the same column is 1.
    EXPECT_NEAR(summary.means[2], mean, 1e-12);
    EXPECT_NEAR(summary.deviations[2], sd, 1e-12);
    // A row start is an offset into the summary text, at the first character of the row's label.
    EXPECT_EQ(summary.rowStarts[1], static_cast<SInt32>(Str(summary.text).find("stddev")));
}

TEST(TableSummaryRows, TTestAgreesWithAlglib)
{
    // Two groups of equal size and variance, told apart by a keyword column.
    const std::vector<double> a = {10.1, 11.4, 9.8, 12.0, 10.7, 11.1};
    // Each value is the one in a plus 2.2, so the variances match. With equal sizes too, the
    // pooled and the unequal-variance t-test give the same t and 10 degrees of freedom, and either
    // may serve as the reference.
    const std::vector<double> b = {12.3, 13.6, 12.0, 14.2, 12.9, 13.3};
    std::vector<std::vector<std::string>> rows = {{"Sample", "Kind", "Value"}};
    for (size_t i = 0; i < a.size(); ++i) {
        // The two groups alternate, so only the constraints can separate them, not the row order.
        rows.push_back({"a" + std::to_string(i), "treated", std::to_string(a[i])});
        rows.push_back({"b" + std::to_string(i), "control", std::to_string(b[i])});
    }
    SummaryTestCells cells(rows);
    // The constraints also cover matching without regard to case: "kind" finds the column "Kind",
    // and "TREATED" equals "treated". "ntr" occurs in "control" but not in "treated".
    const SString xml(
        "<SummaryStatistics><Statistic type=\"TTest\" name=\"T\">"
        "<Group name=\"Treated\"><Constraint columnName=\"kind\" comparator=\"Equal\" value=\"TREATED\"/></Group>"
        "<Group name=\"Control\"><Constraint columnName=\"Kind\" comparator=\"Contains\" value=\"ntr\"/></Group>"
        "</Statistic></SummaryStatistics>");
    FTableSummary summary;
    ComputeTableSummary(cells, xml, {0, 0}, summary);
    const auto lines = SummaryTestLines(summary);
    ASSERT_EQ(lines.size(), 1u);
    // The label joins the statistic's name and the name of its first group.
    EXPECT_EQ(lines[0][0], "T: Treated");
    EXPECT_EQ(lines[0][1], "");   // a text column has no summaries

    alglib::real_1d_array x, y;
    x.setcontent(static_cast<alglib::ae_int_t>(a.size()), a.data());
    y.setcontent(static_cast<alglib::ae_int_t>(b.size()), b.data());
    double both = 0, left = 0, right = 0;
    alglib::unequalvariancettest(x, static_cast<alglib::ae_int_t>(a.size()), y,
                                 static_cast<alglib::ae_int_t>(b.size()), both, left, right);
    // Compares the two-tailed p-value; the absolute part of the tolerance keeps the check
    // meaningful when the p-value is very small.
    EXPECT_NEAR(SummaryTestNumber(lines[0][2]), both, 1e-4 + both * 1e-3);
}

TEST(TableSummaryRows, WhatHasNoValue)
{
    // Some of the numbers: CV of 2 and 4 is 100 * sqrt(2) / 3 = 47.140452. The Range of -1e308 and
    // 1e308 would be 2e308, beyond a double. A TTest without groups compares the column with
    // itself, so its p-value is 1.
    struct Case {
        const char* type;
        std::vector<std::string> cells;   // the column's cells
        const char* expected;             // the summary cell
    } cases[] = {
        {"StdDev", {"4"}, ""},                         // one value
        {"CV", {"4"}, ""},
        {"CV", {"-1", "1"}, ""},                       // mean 0
        {"CV", {"2", "4"}, "47.140452"},
        {"Count", {}, "0"},
        {"Count", {"", "\xA5", "\xC9", "3"}, "1"},      // blank, no sample, pending: no values
        {"Mean", {"", "2", "", "4"}, "3"},
        {"Mean", {"1", "text", "2"}, ""},               // one text makes the column textual
        {"Count", {"1", "text", "2"}, ""},
        {"Range", {"-1e308", "1e308"}, ""},            // no infinity is shown
        {"Max", {"1e400", "2"}, "2"},                   // a value that overflows is no value
        {"TTest", {"1", "2"}, "1"},                     // each group the whole column
        {"TTest", {"1"}, ""},
        {"WilcoxonRank", {"1"}, "1"},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> rows = {{"Sample", "V"}};
        for (const auto& cell : c.cells)
            rows.push_back({"s", cell});
        SummaryTestCells cells(rows);
        SString xml("<SummaryStatistics><Statistic type=\"");
        xml.Append(c.type);
        xml.Append("\"/></SummaryStatistics>");
        FTableSummary summary;
        ComputeTableSummary(cells, xml, {8}, summary);
        const auto lines = SummaryTestLines(summary);
        ASSERT_EQ(lines.size(), 1u);
        // Blank is checked as text, because a cell showing "0" would also convert to 0 and pass
        // the numeric comparison.
        if (std::string(c.expected).empty())
            EXPECT_EQ(lines[0][1], "") << c.type;
        else
            EXPECT_NEAR(SummaryTestNumber(lines[0][1]), SummaryTestNumber(c.expected), 1e-5) << c.type;
    }
}

// Column V is numeric in all four rows, so its Count is the number of rows the constraints let
// through.
TEST(TableSummaryRows, CriteriaPickTheRows)
{
    SummaryTestCells cells({{"Sample", "Dose", "Name", "V"},
                            {"s1", "10", "alpha", "1"},
                            {"s2", "9.5", "Beta", "2"},
                            {"s3", "100", "gamma", "4"},
                            {"s4", "abc", "ALPHABET", "8"}});
    // Several constraints must all hold: Dose below 50 keeps s1 and s2, and both names contain
    // "a", giving 2. An unknown comparator excludes no row, while a column that doesn't exist
    // excludes all of them.
    struct Case {
        const char* constraints;
        const char* count;   // of column V
    } cases[] = {
        {"", "4"},
        {"<Constraint columnName=\"Dose\" comparator=\"Greater\" value=\"9.5\"/>", "3"},   // 10 as a number; "abc" as a text
        {"<Constraint columnName=\"Dose\" comparator=\"LessOrEqual\" value=\"10\"/>", "2"},
        {"<Constraint columnName=\"name\" comparator=\"equal\" value=\"ALPHA\"/>", "1"},
        {"<Constraint columnName=\"Name\" comparator=\"Contains\" value=\"alpha\"/>", "2"},
        {"<Constraint columnName=\"Name\" comparator=\"NotContains\" value=\"ALPHA\"/>", "2"},
        {"<Constraint columnName=\"Name\" comparator=\"NotEqual\" value=\"beta\"/>", "3"},
        {"<Constraint columnName=\"Name\" comparator=\"Whatever\" value=\"x\"/>", "4"},
        {"<Constraint columnName=\"Missing\" comparator=\"Equal\" value=\"x\"/>", "0"},
        {"<Constraint columnName=\"Dose\" comparator=\"Less\" value=\"50\"/>"
         "<Constraint columnName=\"Name\" comparator=\"Contains\" value=\"a\"/>", "2"},
    };
    for (const auto& c : cases) {
        SString xml("<SummaryStatistics><Statistic type=\"Count\"><Group name=\"g\">");
        xml.Append(c.constraints);
        xml.Append("</Group></Statistic></SummaryStatistics>");
        FTableSummary summary;
        ComputeTableSummary(cells, xml, {}, summary);
        const auto lines = SummaryTestLines(summary);
        ASSERT_EQ(lines.size(), 1u);
        // Cell 0 is the label and stands in the first column's place, so V, column 4, is cell 3.
        EXPECT_EQ(lines[0][3], c.count) << c.constraints;
    }
}

// Without any statistics the summary has no text, but the means and deviations that the T-scores
// need are still filled in.
TEST(TableSummaryRows, TScoresOfColumns)
{
    SummaryTestCells cells({{"Sample", "A", "B"}, {"s1", "2", "5"}, {"s2", "4", "5"}, {"s3", "", "5"}, {"s4", "6", "5"}});
    FTableSummary summary;
    ComputeTableSummary(cells, SString(), {}, summary);
    EXPECT_TRUE(summary.text.IsEmpty());
    ASSERT_TRUE(summary.numeric[2]);
    EXPECT_DOUBLE_EQ(summary.means[2], 4.0);   // the blank cell takes no part
    EXPECT_DOUBLE_EQ(summary.deviations[2], 2.0);
    // Column A has the values 2, 4 and 6, so the score of 6 is (6 - 4) / 2 = 1.
    EXPECT_FLOAT_EQ(TableCellTScore(6, summary.means[2], summary.deviations[2]), 1.0f);
    // All cells of column B are 5, so the deviation is 0 and the score must come out as 0, not as
    // the result of a division by zero.
    EXPECT_FLOAT_EQ(TableCellTScore(5, summary.means[3], summary.deviations[3]), 0.0f);   // no spread
}
