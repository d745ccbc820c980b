#pragma once
// The arithmetic of made tables, apart from windows and workspaces: column
// references of formulas and their order, formula evaluation over the
// parsed table, summary rows and T-scores. The table editor and the table
// window call these; tests and benchmarks call them directly.
#include "SClass/Strings/SString.h"

#include <vector>

class SStringArray;
class SStringTable;
class SXMLElement;

// Room left after every number for re-formatting in place.
inline constexpr char kSpacePad[] = "      ";

// ---- formulas as the table editor hands them on ---------------------------------
// "<Column" in the user's formula text, and the identifier that replaces each
// reference: "Column_", 5 digits of the column's position, a separator and 6
// characters of row (digits, or a sign and 5 digits for an offset).
constexpr const char* kFormulaColumnReference = "<Column";
constexpr const char* kFormulaColumnIdentifier = "Column_";
constexpr SInt32 kFormulaColumnIDWidth = 5;
constexpr SInt32 kFormulaRowIDWidth = 6;
constexpr SInt32 kFormulaIdentifierLength = 7 + kFormulaColumnIDWidth + 1 + kFormulaRowIDWidth;

// Replaces every reference of expression by its identifier; names holds the
// column titles by position (commas doubled, empty for unnamed columns). A
// reference to a title that is not there empties the expression (false).
bool RewriteFormulaColumnReferences(SString& expression, const SStringArray& names);

// The titles a formula refers to (commas doubled), each once, in order.
void FormulaReferencedTitles(const SString& expression, SStringArray& titles);

// The title, then every title it depends on directly or indirectly;
// titles and expressions by column position (empty expression: no formula).
void FormulaDependencies(const SStringArray& titles, const std::vector<SString>& expressions,
                         const SString& title, SStringArray& out);

// Dependency order of two rows of the formula table (cell 0: the 1-based
// column number): 1 when a depends on b, -1 when b depends on a, else 0.
// dependencies holds one row per formula: its title, then every title it
// depends on directly or indirectly.
SInt32 CompareFormulaRows(const SStringArray& a, const SStringArray& b,
                          const SStringTable& dependencies, const SStringArray& names);

// Sorts the formula table so that every formula comes after those it
// depends on; formulas that do not depend on each other keep their order.
void OrderFormulaRows(SStringTable& formulas, const SStringTable& dependencies,
                      const SStringArray& names);

// ---- formula evaluation in the table window --------------------------------------
struct FTableFormulaContext {
    const SStringTable* formulas = nullptr;   // cell index, expression, "Y"/"N"
    std::vector<bool> statisticColumns;       // per defined column
    std::vector<SInt32> sigFigs;              // per defined column
    SInt32 dataRows = 0;
    SInt32 gridRows = 0;      // bounds of the references
    SInt32 gridColumns = 0;
};

// Writes the formula results into table (row 0 titles; cell 0 of a row is
// its label, defined column k at cell k + 1). A formula that cannot be
// computed for a row leaves an empty cell.
void ComputeTableFormulas(SStringTable& table, const FTableFormulaContext& context);

// ---- summary rows and T-scores ----------------------------------------------------
// What the summary rows read of a filled table (grid numbering: rows 1 ...
// data rows, column 1 the row label).
class FTableCellReader {
public:
    virtual ~FTableCellReader() = default;
    virtual SInt32 DataRows() const = 0;
    virtual SInt32 Columns() const = 0;
    // The displayed text; numbers without trailing spaces.
    virtual void CellText(SInt32 row, SInt32 column, SString& out) = 0;
    virtual void ColumnLabel(SInt32 column, SString& out) = 0;
};

// Whether a data row meets every "Constraint" of the list.
bool TableRowMeetsConstraints(FTableCellReader& cells, SInt32 row,
                              const std::vector<SXMLElement*>& constraints);

struct FTableSummary {
    SString text;                      // one line per summary row, each ended by CR
    std::vector<SInt32> rowStarts;     // offset of each line in text
    std::vector<double> means;         // per grid column (index = column number)
    std::vector<double> deviations;
    std::vector<bool> numeric;
};

// The summary lines of summaryXML (may be empty: no lines, means and
// deviations all the same) over the cells; sigFigs per defined column.
void ComputeTableSummary(FTableCellReader& cells, const SString& summaryXML,
                         const std::vector<SInt32>& sigFigs, FTableSummary& out);

// The T-score of a cell value within its column; 0 when the column does not
// vary.
float TableCellTScore(double value, double mean, double deviation);
