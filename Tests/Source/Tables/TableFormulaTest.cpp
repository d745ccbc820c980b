// Column references of table formulas, their order and their evaluation
// over a parsed table.
#include "Source/Analysis/Tables/FTableCalculations.h"

#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

SStringArray TableFormulaNames(std::initializer_list<const char*> names)
{
    SStringArray out;
    SInt32 i = 0;
    for (const char* n : names)
        out[i++]->Assign(n);
    return out;
}

// Rows of tab-separated cells.
SStringTable TableFormulaGrid(std::initializer_list<std::initializer_list<const char*>> rows)
{
    SStringTable table;
    SInt32 r = 0;
    for (const auto& row : rows) {
        SInt32 c = 0;
        for (const char* cell : row)
            (*table[r])[c++]->Assign(cell);
        ++r;
    }
    return table;
}

std::string TableFormulaCell(const SStringTable& table, SInt32 row, SInt32 column)
{
    const SString* cell = table.GetCell(row, column);
    return cell ? Str(*cell) : std::string();
}

}  // namespace

TEST(TableFormulaReferences, RewritesReferencesIntoIdentifiers)
{
    // Column 0 named "A", column 1 unnamed, column 2 "B,C" (comma doubled as
    // column titles are kept), column 3 a title with a quote in it.
    const SStringArray names = TableFormulaNames({"A", "", "B,,C", "say \"hi\""});
    struct Case {
        const char* in;
        const char* out;
        bool ok;
    } cases[] = {
        {"<Column \"A\">+1", "Column_00000_000000+1", true},
        {"<Column \"A\"[-2]>", "Column_00000_-00002", true},
        {"<Column \"A\"[+7]>", "Column_00000_+00007", true},
        {"<Column \"A\"[3]>", "Column_00000_000003", true},
        {"<column \"A\"> * <COLUMN \"B,C\">", "Column_00000_000000 * Column_00002_000000", true},
        {"<Column \"say \"\"hi\"\"\">", "Column_00003_000000", true},
        {"<Column \"Nope\">+1", "", false},
        {"<Column \"\">", "", false},             // an unnamed column is not found by its empty place
        {"1+<Column \"A", "1+<Column \"A", true},  // no closing quote: the rest stays as it was
        {"2*<Column A>", "2*<Column A>", true},    // no quote at all
        {"no references", "no references", true},
    };
    for (const auto& c : cases) {
        SString expression(c.in);
        EXPECT_EQ(RewriteFormulaColumnReferences(expression, names), c.ok) << c.in;
        EXPECT_EQ(Str(expression), c.out) << c.in;
    }
}

TEST(TableFormulaReferences, DependentFormulasFollowWhatTheyUse)
{
    // Columns: 1 "C" (uses B), 2 "X" (independent), 3 "B" (uses A), 4 "A".
    const SStringArray names = TableFormulaNames({"C", "X", "B", "A"});
    SStringTable formulas = TableFormulaGrid({{"1", "c", "Y"}, {"2", "x", "Y"}, {"3", "b", "Y"}, {"4", "a", "Y"}});
    SStringTable dependencies = TableFormulaGrid({{"C", "B", "A"}, {"X"}, {"B", "A"}, {"A"}});

    EXPECT_EQ(CompareFormulaRows(*formulas.GetRow(0), *formulas.GetRow(2), dependencies, names), 1);
    EXPECT_EQ(CompareFormulaRows(*formulas.GetRow(2), *formulas.GetRow(0), dependencies, names), -1);
    EXPECT_EQ(CompareFormulaRows(*formulas.GetRow(0), *formulas.GetRow(1), dependencies, names), 0);

    OrderFormulaRows(formulas, dependencies, names);
    std::vector<std::string> order;
    for (SInt32 r = 0; r < formulas.GetNRows(); ++r)
        order.push_back(TableFormulaCell(formulas, r, 1));
    auto at = [&order](const char* e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
    EXPECT_LT(at("a"), at("b"));
    EXPECT_LT(at("b"), at("c"));
    EXPECT_EQ(order.size(), 4u);
    // Rows that depend on nothing keep their place ahead of later ones.
    EXPECT_LT(at("x"), at("b"));
}

namespace {

// A table of three data rows: label, a keyword column (0), a statistic
// column (1) and a formula column (2).
struct TableFormulaFixture {
    SStringTable table;
    SStringTable formulas;
    FTableFormulaContext context;

    TableFormulaFixture(std::initializer_list<std::initializer_list<const char*>> rows)
        : table(TableFormulaGrid(rows))
    {
        context.formulas = &formulas;
        context.statisticColumns = {false, true, false};
        context.sigFigs = {0, 0, 4};
        context.dataRows = table.GetNRows() - 1;
        context.gridRows = context.dataRows;
        context.gridColumns = 4;
    }
    void Formula(const char* expression, bool blankIsError = true)
    {
        SStringArray* row = formulas[formulas.GetNRows()];
        (*row)[0]->Assign("3");
        (*row)[1]->Assign(expression);
        (*row)[2]->Assign(blankIsError ? "Y" : "N");
    }
    std::string Run(SInt32 row)
    {
        ComputeTableFormulas(table, context);
        return TableFormulaCell(table, row, 3);
    }
};

}  // namespace

TEST(TableFormulaEvaluation, ResultsAndEmptyCellsByInput)
{
    struct Case {
        const char* keyword;     // row 1's keyword cell
        const char* statistic;   // row 1's statistic cell
        const char* formula;
        bool blankIsError;
        const char* expected;    // row 1's result
    } cases[] = {
        {"k", "2.5", "Column_00001_000000*2", true, "5"},
        {"k", "1", "Column_00001_000000/3", true, "0.3333"},             // the column's 4 figures
        {"He said \"hi\"", "1", "Column_00000_000000", true, "He said \"hi\""},
        {"C:\\dir\\", "1", "Column_00000_000000", true, "C:\\dir\\"},  // backslashes come through
        {"", "1", "Column_00000_000000", true, ""},
        {"", "1", "Column_00000_000000", false, ""},                  // "" evaluates to empty text
        {"", "1", "\"x\"+Column_00000_000000", false, "x"},
        {"k", "\xA5", "Column_00001_000000+1", true, ""},             // no sample behind the cell
        {"k", "abc", "Column_00001_000000+1", true, ""},              // a statistic that is no number
        {"k", "", "Column_00001_000000+1", true, ""},
        {"k", "\xC9", "Column_00001_000000+1", true, ""},             // still pending
        {"k", "1", "Column_00001_-00001+1", true, ""},                // row 0 is the titles
        {"k", "1", "Column_00007_000000+1", true, ""},                // no such column
        {"k", "1", "Column_00001_000009+1", true, ""},                // no such row
        {"k", "1", "Column_0000", true, ""},                          // cut short
        {"k", "1", "x+1", true, ""},                                  // unassigned variable
        {"k", "1", "(1+", true, ""},                                  // syntax error
        {"k", "0", "1/Column_00001_000000", true, ""},                // evaluation fails
        {"Column_00000_000000", "1", "Column_00000_000000", true, "Column_00000_000000"},
    };
    for (const auto& c : cases) {
        TableFormulaFixture f({{"Sample", "K", "S", "F"},
                               {"a", c.keyword, c.statistic, "src"},
                               {"b", "k2", "4", "src"}});
        f.Formula(c.formula, c.blankIsError);
        EXPECT_EQ(f.Run(1), c.expected) << c.formula << " over [" << c.keyword << "] [" << c.statistic << "]";
    }
}

TEST(TableFormulaEvaluation, RowReferencesAndChainedFormulas)
{
    TableFormulaFixture f({{"Sample", "K", "S", "F", "G"},
                           {"a", "k1", "1", "", ""},
                           {"b", "k2", "10", "", ""},
                           {"c", "k3", "100", "", ""}});
    f.context.statisticColumns = {false, true, false, false};
    f.context.sigFigs = {0, 0, 6, 6};
    f.context.gridColumns = 5;
    f.Formula("Column_00001_-00001+Column_00001_000000");   // previous row plus this row
    SStringArray* second = f.formulas[1];
    (*second)[0]->Assign("4");
    (*second)[1]->Assign("Column_00002_000000*2+Column_00001_000003");   // uses the first formula
    (*second)[2]->Assign("Y");
    ComputeTableFormulas(f.table, f.context);
    EXPECT_EQ(TableFormulaCell(f.table, 1, 3), "");
    EXPECT_EQ(TableFormulaCell(f.table, 2, 3), "11");
    EXPECT_EQ(TableFormulaCell(f.table, 3, 3), "110");
    // The first formula's results are read as text: "" is a blank input.
    EXPECT_EQ(TableFormulaCell(f.table, 1, 4), "");
    EXPECT_EQ(TableFormulaCell(f.table, 2, 4), "122");
    EXPECT_EQ(TableFormulaCell(f.table, 3, 4), "320");
}
