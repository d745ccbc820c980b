/*
 * Computes the derived content of tables: formula columns, constraint tests, T-scores and summary
 * rows. RewriteFormulaColumnReferences turns column titles into fixed-width identifiers, and
 * OrderFormulaRows puts a formula after the ones it reads, as far as cycles allow.
 * ComputeTableFormulas then relies on both: it finds cells by identifier and writes results into
 * the same table that later formulas read. ComputeTableSummary takes another path, reading cells
 * through an FTableCellReader, collecting numbers per column and building one line of text per
 * statistic. Callers own all the data; no results are kept between calls.
 */
#include "Source/Analysis/Tables/FTableCalculations.h"

#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Parser/FunctionInterpreter.h"
#include "Source/Data/Parser/ParseInfo.h"
#include "Source/Data/Parser/Parser.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// ---- reference rewriting ---------------------------------------------------------

void AppendRowIdentifier(SString& out, bool isSigned, SInt32 row)
{
    // Row 12 gives "000012", offset -2 gives "-00002" and offset +2 gives "+00002". The width must
    // stay fixed, because ReadColumnIdentifier finds the parts by position alone.
    char digits[16];
    SInt32 magnitude = row < 0 ? -row : row;
    if (magnitude > 999999)
        magnitude = 999999;
    std::snprintf(digits, sizeof digits, "%06ld", static_cast<long>(magnitude));
    if (isSigned) {
        // The sign takes the first place: an offset has 5 digits.
        if (magnitude > 99999)
            std::snprintf(digits, sizeof digits, "%06ld", 99999L);
        digits[0] = row < 0 ? '-' : '+';
    }
    out.Append(digits, kFormulaRowIDWidth);
}

SInt32 FindColumnTitle(const SStringArray& names, const SString& title)
{
    // Without this test an empty title would match the first unnamed column.
    if (title.IsEmpty())
        return -1;   // unnamed columns keep empty places
    for (SInt32 i = 0, n = names.GetCount(); i < n; ++i)
        if (names[i]->IsEqual(title))
            return i;
    return -1;
}

// ---- identifiers in the table window ---------------------------------------------

bool ReadDigits(const SString& text, SInt32 at, SInt32 count, SInt32& value)
{
    // Does no bounds check of its own: the caller must know that count characters exist from at.
    // On failure value may hold the digits read so far.
    value = 0;
    for (SInt32 i = 0; i < count; ++i) {
        const char c = text.Data()[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Column and target row of the identifier at at; false when it is not one.
bool ReadColumnIdentifier(const SString& text, SInt32 at, SInt32 row, SInt32& column,
                          SInt32& targetRow)
{
    // This one length check covers every fixed-position read below.
    if (at + kFormulaIdentifierLength > text.Length())
        return false;
    // The prefix takes 7 characters, then come the column digits, one separator and the row part.
    const SInt32 columnAt = at + 7;
    if (!ReadDigits(text, columnAt, kFormulaColumnIDWidth, column))
        return false;
    const SInt32 rowAt = columnAt + kFormulaColumnIDWidth + 1;   // the separator is never read
    const char first = text.Data()[rowAt];
    SInt32 number = 0;
    if (first == '-' || first == '+') {
        if (!ReadDigits(text, rowAt + 1, kFormulaRowIDWidth - 1, number))
            return false;
        // A signed row is an offset from the row being computed: with row 10, "-00002" targets row
        // 8. The result may fall outside the table, which SubstituteFormulaInputs checks.
        targetRow = first == '-' ? row - number : row + number;
    } else {
        if (!ReadDigits(text, rowAt, kFormulaRowIDWidth, number))
            return false;
        // Zero means the current row. A reference written without a row in brackets arrives here
        // as "000000".
        targetRow = number == 0 ? row : number;
    }
    return true;
}

template <class T>
T EntryOr(const std::vector<T>& values, SInt32 index, T fallback)
{
    // Lets callers pass vectors shorter than the table; a negative index also yields the fallback.
    return index >= 0 && index < static_cast<SInt32>(values.size()) ? values[static_cast<size_t>(index)]
                                                                    : fallback;
}

const SString& TableCell(const SStringTable& table, SInt32 row, SInt32 column)
{
    // A missing cell reads as blank text, so callers never handle null.
    const SString* cell = table.GetCell(row, column);
    return cell ? *cell : kBlank;
}

void SetTableCell(SStringTable& table, SInt32 row, SInt32 column, const SString& text)
{
    SStringArray* cells = table[row];
    // The row may be shorter than the column to be written, so it is lengthened before the cell is
    // used.
    cells->ExpandTo(column + 1);
    (*cells)[column]->Assign(text);
}

// The expression of one formula for one row with every identifier replaced;
// false when the row's result is to be empty.
bool SubstituteFormulaInputs(SString& expression, const SStringTable& table, SInt32 row,
                             bool blankIsError, const FTableFormulaContext& context)
{
    SInt32 from = 0;
    for (;;) {
        const SInt32 at = expression.Find(kFormulaColumnIdentifier, from);
        if (at < 0)
            return true;
        // Column is the zero-based place among the column names, while target is a table row,
        // where row 0 holds no data.
        SInt32 column = 0, target = 0;
        if (!ReadColumnIdentifier(expression, at, row, column, target))
            return false;
        // Table column 0 comes before the named columns, so name index 3 is read from table column
        // 4 and needs gridColumns to be at least 5.
        if (target < 1 || target > context.gridRows || column + 2 > context.gridColumns)
            return false;
        const SString& value = TableCell(table, target, column + 1);
        // A cell showing the ellipsis has no final value yet, so the whole result stays empty
        // instead of being computed from a placeholder.
        if (value.StartsWith(kEllipses))
            return false;
        SString inserted;
        // Statistic columns go in as bare numbers, so a blank or non-numeric cell empties the
        // result whatever blankIsError says. Other columns go in as quoted text, where a blank is
        // allowed unless blankIsError is set.
        if (EntryOr(context.statisticColumns, column, false)) {
            if (value.IsBlank() || !value.IsNumericString())
                return false;
            inserted.Assign(value);
        } else if (value.IsBlank() && blankIsError) {
            return false;
        } else {
            Parser::AppendQuotedText(inserted, value);
        }
        expression.Replace(at, kFormulaIdentifierLength, static_cast<const char*>(inserted));
        // The inserted text is a value, never scanned for references again.
        from = at + inserted.Length();
    }
}

// The result of a complete expression; false for an empty cell.
bool EvaluateFormula(SString& expression, SInt32 sigFigs, SString& result)
{
    if (expression.IsBlank())
        return false;
    ParseInfo info;
    const char* start = expression;
    info.formulaStart = start;
    info.segmentStart = start;
    // The segment end is inclusive, hence the -1; the blank test above ensures there is at least
    // one character. The pointers refer into expression, which must stay unchanged while the
    // interpreter works.
    info.segmentEnd = start + expression.Length() - 1;
    try {
        FunctionInterpreter interpreter(&info);
        // A name left without a value means the expression cannot be computed, so the cell becomes
        // empty.
        if (interpreter.GetNumberOfUnassignedVariables() > 0)
            return false;
        // Two levels of handling: whatever evaluation throws empties the cell, while the outer
        // handler catches only parse errors raised on building the interpreter.
        try {
            bool isString = false;
            SString text;
            const double value = interpreter.Evaluate(text, isString);
            if (isString)
                result.Assign(text);
            else
                result.Assign(value, sigFigs);
            return true;
        } catch (...) {
            return false;
        }
    } catch (const ParseErrorMsg&) {
        return false;
    }
}

// ---- summary rows --------------------------------------------------------------------

enum class SummaryKind { Unknown, Mean, Median, StdDev, CV, Min, Max, Percentile, IQR, Range,
                         TTest, Wilcoxon, Count };

SummaryKind SummaryKindOf(const SString& type)
{
    // Names match without regard to case. An unlisted name becomes Unknown, which yields no
    // values, yet its summary row still appears with its label and empty cells.
    static const struct { const char* name; SummaryKind kind; } kKinds[] = {
        {"Mean", SummaryKind::Mean},         {"Median", SummaryKind::Median},
        {"StdDev", SummaryKind::StdDev},     {"CV", SummaryKind::CV},
        {"Min", SummaryKind::Min},           {"Max", SummaryKind::Max},
        {"Percentile", SummaryKind::Percentile}, {"IQR", SummaryKind::IQR},
        {"Range", SummaryKind::Range},       {"TTest", SummaryKind::TTest},
        {"WilcoxonRank", SummaryKind::Wilcoxon}, {"Count", SummaryKind::Count},
    };
    for (const auto& k : kKinds)
        if (SString::CaselessCompare(type, k.name) == 0)
            return k.kind;
    return SummaryKind::Unknown;
}

// One summary row as requested by the XML. Both flag vectors have one entry more than there are
// data rows, so they are indexed by the row number itself and entry 0 is unused.
struct SummaryStatistic {
    SummaryKind kind = SummaryKind::Unknown;
    SString label;
    double percentile = 0;
    std::vector<bool> inFirst;    // per data row (index = row)
    std::vector<bool> inSecond;
};

void CollectConstraints(SXMLElement* group, std::vector<SXMLElement*>& constraints)
{
    constraints.clear();
    // The cursor carries the position from one call to the next; starting it at null begins with
    // the first constraint.
    SXMLElement* cursor = nullptr;
    while (SXMLElement* c = group->GetNextElement(XMLElem_TE_Gr_Constraint, cursor))
        constraints.push_back(c);
}

void FillGroupFlags(FTableCellReader& cells, SXMLElement* group, std::vector<bool>& flags)
{
    const SInt32 rows = cells.DataRows();
    // Without a group every row stays selected. A TTest given only one group therefore compares
    // that group with all rows.
    flags.assign(static_cast<size_t>(rows) + 1, true);
    if (group == nullptr)
        return;
    std::vector<SXMLElement*> constraints;
    CollectConstraints(group, constraints);
    for (SInt32 r = 1; r <= rows; ++r)
        flags[static_cast<size_t>(r)] = TableRowMeetsConstraints(cells, r, constraints);
}

// The summary's value over A (and B); false when it has none.
bool SummaryValue(const SummaryStatistic& s, StatisticsArray& a, StatisticsArray& b, double& result)
{
    // Both arrays hold only the numeric values of a single column, already filtered by the groups.
    // Kinds other than TTest and Wilcoxon ignore b.
    const SInt32 n = a.GetCount();
    switch (s.kind) {
    case SummaryKind::Mean:
        result = a.Mean();
        break;
    case SummaryKind::Median:
        result = a.Percentile(50.0);
        break;
    case SummaryKind::StdDev:
        result = a.StdDev();
        break;
    case SummaryKind::CV: {
        // The ratio needs a deviation and a mean it can divide by.
        if (n < 2)
            return false;
        const double mean = a.Mean();
        if (mean == 0.0)
            return false;
        // Expressed as a percentage: a deviation of 5 around a mean of 50 gives 10.
        result = a.StdDev() * 100.0 / mean;
        break;
    }
    case SummaryKind::Min:
        result = a.Min();
        break;
    case SummaryKind::Max:
        result = a.Max();
        break;
    case SummaryKind::Percentile:
        result = a.Percentile(s.percentile);
        break;
    case SummaryKind::IQR: {
        const double upper = a.Percentile(75.0);
        result = upper - a.Percentile(25.0);
        break;
    }
    case SummaryKind::Range: {
        const double high = a.Max();
        result = high - a.Min();
        break;
    }
    case SummaryKind::TTest:
        // Each group needs at least two values here, whereas Wilcoxon below accepts one in each.
        if (n < 2 || b.GetCount() < 2)
            return false;
        result = a.TTest(b);
        break;
    case SummaryKind::Wilcoxon:
        if (n < 1 || b.GetCount() < 1)
            return false;
        result = a.Wilcoxon(b);
        break;
    case SummaryKind::Count:
        result = a.Count();
        break;
    case SummaryKind::Unknown:
        return false;
    }
    // Last filter for every kind that reaches it: a result flagged invalid by the array, an
    // infinity or a NaN leaves the summary cell empty.
    return a.IsResultValid() && std::isfinite(result);
}

bool CompareConstraint(const SString& cell, const SString& comparator, const SString& value)
{
    const bool contains = SString::CaselessCompare(comparator, "Contains") == 0;
    if (contains || SString::CaselessCompare(comparator, "NotContains") == 0) {
        SString upperCell(cell), upperValue(value);
        upperCell.ToUpper();
        upperValue.ToUpper();
        // An empty search value counts as found in every cell, so Contains accepts all rows and
        // NotContains rejects all. Both sides are upper-cased to ignore case.
        const bool found = upperValue.IsEmpty() || upperCell.Find(upperValue) >= 0;
        return contains ? found : !found;
    }
    SInt32 order = 0;
    double x = 0, y = 0;
    // Compares as numbers only when both sides are numeric: "10" against "9" gives order 1, while
    // as text "10" would sort before "9". Otherwise the order is that of caseless text.
    if (cell.IsNumericString() && value.IsNumericString() && cell.CopyTo(x) == 1 && value.CopyTo(y) == 1)
        order = x < y ? -1 : (x > y ? 1 : 0);
    else
        order = SString::CaselessCompare(cell, value);
    if (SString::CaselessCompare(comparator, "Equal") == 0) return order == 0;
    if (SString::CaselessCompare(comparator, "NotEqual") == 0) return order != 0;
    if (SString::CaselessCompare(comparator, "Greater") == 0) return order > 0;
    if (SString::CaselessCompare(comparator, "GreaterOrEqual") == 0) return order >= 0;
    if (SString::CaselessCompare(comparator, "Less") == 0) return order < 0;
    if (SString::CaselessCompare(comparator, "LessOrEqual") == 0) return order <= 0;
    return true;   // a comparator nobody knows accepts the row
}

}  // namespace

// ---- table editor side ------------------------------------------------------------------

namespace {

// One "<Column "title"[row]>" reference of a formula.
struct FormulaReference {
    SInt32 start = 0;   // its "<"
    SInt32 end = 0;     // its ">"
    SString title;      // commas doubled, as column titles are kept
    bool isSigned = false;
    SInt32 row = 0;
};

// The first complete reference at or after from; false when there is none
// (or the text after "<Column" is incomplete).
bool FindFormulaReference(const SString& expression, SInt32 from, FormulaReference& ref)
{
    // Only the first opening found at or after from is tried. If it proves incomplete the search
    // fails, even when complete references follow it.
    const SInt32 at = expression.Find(kFormulaColumnReference, from, false);
    if (at < 0)
        return false;
    const SInt32 open = expression.Find('"', at + 7);
    if (open < 0)
        return false;
    SInt32 position = open + 1;
    // GetToken moves position past the closing quote, so the bracket test below looks at the
    // character straight after the title.
    expression.GetToken(ref.title, "\"", position, 4);
    if (position < 0)
        return false;   // no closing quote
    ref.start = at;
    ref.isSigned = false;
    ref.row = 0;
    SInt32 searchFrom = position;
    if (position < expression.Length() && expression.Data()[position] == '[') {
        const SInt32 close = expression.Find(']', position);
        if (close < 0)
            return false;
        SString rowText;
        expression.Substring(rowText, position + 1, close - position - 1);
        rowText.Trim();
        // The sign is remembered apart from the number, because "[+2]" is an offset and "[2]" an
        // absolute row. An unsigned row cannot end up negative.
        if (rowText.StartsWith('+') || rowText.StartsWith('-')) {
            ref.isSigned = true;
            const bool negative = rowText.StartsWith('-');
            rowText.Delete(0, 1);
            SInt32 n = 0;
            rowText.CopyTo(n);
            ref.row = negative ? -n : n;
        } else {
            rowText.CopyTo(ref.row);
            if (ref.row < 0)
                ref.row = 0;
        }
        searchFrom = close + 1;
    }
    // The search starts behind the title and the brackets, so a ">" inside the title does not end
    // the reference.
    ref.end = expression.Find('>', searchFrom);
    if (ref.end < 0)
        return false;
    // Titles in the names arrays have their commas doubled, so the comparison would miss them
    // without this step.
    ref.title.QuoteSelf(',');
    return true;
}

}  // namespace

bool RewriteFormulaColumnReferences(SString& expression, const SStringArray& names)
{
    FormulaReference ref;
    // An incomplete reference leaves the rest as it was written.
    while (FindFormulaReference(expression, 0, ref)) {
        // The index found here is zero-based and is what the identifier stores. A title at index 3
        // with "[-2]" becomes the prefix followed by "00003_-00002".
        const SInt32 column = FindColumnTitle(names, ref.title);
        if (column < 0) {
            // One unknown title discards the whole formula. ComputeTableFormulas skips a formula
            // whose text is empty.
            expression.Clear();
            return false;
        }
        SString identifier(kFormulaColumnIdentifier);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05ld", static_cast<long>(column));
        identifier.Append(digits);
        identifier.Append('_');
        AppendRowIdentifier(identifier, ref.isSigned, ref.row);
        // The replaced reference is gone, so the loop can search from the start again and meets
        // the next one.
        expression.Replace(ref.start, ref.end - ref.start + 1, static_cast<const char*>(identifier));
    }
    return true;
}

void FormulaReferencedTitles(const SString& expression, SStringArray& titles)
{
    titles.Clear();
    FormulaReference ref;
    // Continues behind each reference found; a title used several times is listed once.
    for (SInt32 from = 0; FindFormulaReference(expression, from, ref); from = ref.end + 1)
        titles.AddUnique(ref.title);
}

void FormulaDependencies(const SStringArray& titles, const std::vector<SString>& expressions,
                         const SString& title, SStringArray& out)
{
    // Item 0 is the title itself and the items after it are what it needs, directly or indirectly.
    // CompareFormulaRows expects dependency rows of this shape.
    out.Clear();
    out[0]->Assign(title);
    // Breadth first over the references; every title once.
    SStringArray referenced;
    // The list is both queue and record of visited titles: it grows while the loop runs, and the
    // duplicate check ends cycles. If C reads B and B reads A, starting from C gives C, B, A.
    for (SInt32 next = 0; next < out.GetCount(); ++next) {
        SInt32 column = -1;
        for (SInt32 i = 0, n = titles.GetCount(); i < n && column < 0; ++i)
            if (!titles[i]->IsEmpty() && titles[i]->IsEqual(*out[next]))
                column = i;
        // A title that is no known column, or has no expression, stays in the list but leads no
        // further.
        if (column < 0 || column >= static_cast<SInt32>(expressions.size()))
            continue;
        FormulaReferencedTitles(expressions[static_cast<size_t>(column)], referenced);
        for (SInt32 r = 0, m = referenced.GetCount(); r < m; ++r)
            if (out.FindIndexOf(*referenced[r]) < 0)
                out.InsertItemAt(out.GetCount(), *referenced[r]);
    }
}

SInt32 CompareFormulaRows(const SStringArray& a, const SStringArray& b,
                          const SStringTable& dependencies, const SStringArray& names)
{
    // Cell 0 of a formula row holds a one-based column number, hence the -1. A number out of range
    // gives a blank title, which depends on nothing.
    auto titleOf = [&names](const SStringArray& row) -> const SString& {
        SInt32 number = 0;
        if (row.GetCount() > 0)
            row[0]->CopyTo(number);
        return number >= 1 && number <= names.GetCount() ? *names[number - 1] : kBlank;
    };
    auto dependsOn = [&dependencies](const SString& title, const SString& other) {
        if (title.IsEmpty() || other.IsEmpty())
            return false;
        // Only the first dependency row for the title counts. The scan of its items starts at 1
        // because item 0 is the title itself.
        for (SInt32 r = 0, n = dependencies.GetNRows(); r < n; ++r) {
            const SStringArray* row = dependencies.GetRow(r);
            if (row == nullptr || row->GetCount() == 0 || !(*row)[0]->IsEqual(title))
                continue;
            for (SInt32 i = 1, m = row->GetCount(); i < m; ++i)
                if ((*row)[i]->IsEqual(other))
                    return true;
            return false;
        }
        return false;
    };
    const SString& titleA = titleOf(a);
    const SString& titleB = titleOf(b);
    // A result of 1 means a must be computed after b. When each depends on the other, this first
    // test decides, so both argument orders return 1.
    if (dependsOn(titleA, titleB))
        return 1;
    if (dependsOn(titleB, titleA))
        return -1;
    return 0;
}

void OrderFormulaRows(SStringTable& formulas, const SStringTable& dependencies,
                      const SStringArray& names)
{
    // "Depends on" is only a partial order, which a comparison sort may
    // break: take, again and again, the first row that waits for no other.
    const SInt32 n = formulas.GetNRows();
    std::vector<SInt32> left;
    for (SInt32 i = 0; i < n; ++i)
        left.push_back(i);
    std::vector<SInt32> order;
    while (!left.empty()) {
        // If every remaining row waits, as in a cycle, pick stays 0 and the first one is taken, so
        // the loop still ends.
        size_t pick = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            bool waits = false;
            for (size_t j = 0; j < left.size() && !waits; ++j)
                waits = j != i && CompareFormulaRows(*formulas.GetRow(left[i]), *formulas.GetRow(left[j]),
                                                     dependencies, names) > 0;
            // Taking the first free row keeps independent formulas in their given order. Rows C,
            // B, A, where C needs B and A and B needs A, come out as A, B, C.
            if (!waits) {
                pick = i;
                break;
            }
        }
        order.push_back(left[pick]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    // The rows go through a second table, since copying in place would overwrite rows still to be
    // moved.
    SStringTable sorted(n);
    for (SInt32 i = 0; i < n; ++i)
        sorted[i]->CopyArray(*formulas.GetRow(order[static_cast<size_t>(i)]));
    for (SInt32 i = 0; i < n; ++i)
        formulas[i]->CopyArray(*sorted.GetRow(i));
}

// ---- formulas in the table window -------------------------------------------------------

void ComputeTableFormulas(SStringTable& table, const FTableFormulaContext& context)
{
    if (context.formulas == nullptr)
        return;
    const SStringTable& formulas = *context.formulas;
    // Row 0 is no data row, so the last usable index is one less than the row count.
    const SInt32 lastRow = std::min(context.dataRows, table.GetNRows() - 1);
    for (SInt32 f = 0, n = formulas.GetNRows(); f < n; ++f) {
        // Own is the one-based target column and also the table column written to, since table
        // column 0 precedes the named ones.
        SInt32 own = 0;
        TableCell(formulas, f, 0).CopyTo(own);
        const SString& source = TableCell(formulas, f, 1);
        if (source.IsEmpty() || own < 1)
            continue;
        const bool blankIsError = TableCell(formulas, f, 2).StartsWith('Y');
        const SInt32 sigFigs = EntryOr(context.sigFigs, own - 1, 0);
        // One formula fills all its rows before the next starts, so a later formula may refer to
        // any row of this column. Within a column rows go upward, so a reference to an earlier row
        // of the same column finds its new result.
        for (SInt32 r = 1; r <= lastRow; ++r) {
            SString expression(source);
            SString result;
            if (!SubstituteFormulaInputs(expression, table, r, blankIsError, context) ||
                !EvaluateFormula(expression, sigFigs, result))
                result.Clear();
            // Written even when empty, so a failed formula clears the old cell content.
            SetTableCell(table, r, own, result);
        }
    }
}

// ---- summary rows and T-scores ---------------------------------------------------------------

bool TableRowMeetsConstraints(FTableCellReader& cells, SInt32 row,
                              const std::vector<SXMLElement*>& constraints)
{
    SString columnName, comparator, value, label, cell;
    // All constraints must hold, and an empty list accepts every row.
    for (SXMLElement* constraint : constraints) {
        constraint->GetAttributeValue(XMLAttr_TE_GC_ColumnName, columnName);
        constraint->GetAttributeValue(XMLAttr_TE_GC_Comparator, comparator);
        constraint->GetAttributeValue(XMLAttr_TE_GC_Value, value);
        SInt32 column = 0;
        for (SInt32 c = 1, n = cells.Columns(); c <= n && column == 0; ++c) {
            cells.ColumnLabel(c, label);
            if (label.IsEqualCaseless(columnName))
                column = c;
        }
        // A constraint naming a column the table does not have rejects the row.
        if (column == 0)
            return false;
        cells.CellText(row, column, cell);
        if (!CompareConstraint(cell, comparator, value))
            return false;
    }
    return true;
}

float TableCellTScore(double value, double mean, double deviation)
{
    // Written as a negated comparison so that a NaN deviation also gives 0, as does one too small
    // to divide by. A value of 12 with mean 10 and deviation 4 gives 0.5.
    if (!(deviation > 1e-7))
        return 0.0f;
    return static_cast<float>((value - mean) / deviation);
}

void ComputeTableSummary(FTableCellReader& cells, const SString& summaryXML,
                         const std::vector<SInt32>& sigFigs, FTableSummary& out)
{
    // This object lives until the function returns, so all cell reads for constraints and columns
    // happen during its lifetime.
    StQYMLSigFigs figures(8);
    const SInt32 rows = cells.DataRows();
    const SInt32 columns = cells.Columns();

    SXMLElement root;
    std::vector<SummaryStatistic> statistics;
    if (!summaryXML.IsBlank()) {
        // A fragment reads as its element even when the reader notes the
        // missing document around it.
        SString text(summaryXML);
        root.StreamFrom(text);
        SXMLElement* cursor = nullptr;
        SString type;
        while (SXMLElement* element = root.GetNextElement(XMLElem_TE_SS_Statistic, cursor)) {
            if (!element->GetAttributeValue(XMLAttr_TE_SS_StatType, type))
                continue;
            SummaryStatistic s;
            s.kind = SummaryKindOf(type);
            // Without a name of its own the statistic is labelled with its type.
            if (!element->GetAttributeValue(XMLAttr_TE_SS_StatName, s.label))
                s.label.Assign(type);
            SString percent;
            if (element->GetAttributeValue(XMLAttr_TE_SS_StatValue, percent)) {
                float p = 0;
                percent.CopyTo(p);
                s.percentile = p;
            }
            SXMLElement* groupCursor = nullptr;
            SXMLElement* first = element->GetNextElement(XMLElem_TE_SS_Group, groupCursor);
            // Both calls share one cursor, so this one continues behind the first group. Further
            // groups are ignored.
            SXMLElement* second = first ? element->GetNextElement(XMLElem_TE_SS_Group, groupCursor) : nullptr;
            if (first) {
                SString name;
                first->GetAttributeValue(XMLAttr_TE_SS_GroupName, name);
                s.label.Append(": ");
                s.label.Append(name);
            }
            // Row membership does not depend on the column being summarised, so it is worked out
            // once here and reused for all columns.
            FillGroupFlags(cells, first, s.inFirst);
            FillGroupFlags(cells, second, s.inSecond);
            statistics.push_back(std::move(s));
        }
    }

    // Column scan: a column is numeric when every cell with text is a number.
    const size_t width = static_cast<size_t>(std::max<SInt32>(columns, 0)) + 1;
    out.numeric.assign(width, false);
    out.means.assign(width, 0.0);
    out.deviations.assign(width, 0.0);
    std::vector<std::vector<bool>> hasValue(width);
    std::vector<std::vector<double>> values(width);
    std::vector<std::vector<double>> results(statistics.size(), std::vector<double>(width, 0.0));
    std::vector<std::vector<bool>> valid(statistics.size(), std::vector<bool>(width, false));
    SString text;
    for (SInt32 c = 2; c <= columns; ++c) {
        auto& has = hasValue[static_cast<size_t>(c)];
        auto& v = values[static_cast<size_t>(c)];
        has.assign(static_cast<size_t>(rows) + 1, false);
        v.assign(static_cast<size_t>(rows) + 1, 0.0);
        bool numeric = true;
        for (SInt32 r = 1; r <= rows && numeric; ++r) {
            cells.CellText(r, c, text);
            // Blank, pending and invalid cells are passed over without making the column
            // non-numeric; a column holding nothing else still counts as numeric.
            if (text.IsBlank() || text.StartsWith(kEllipses) ||
                (text.Length() == 1 && text.Data()[0] == kInvalidStatString[0]))
                continue;
            if (!text.IsNumericString()) {
                numeric = false;
                continue;
            }
            // A number beyond the range of doubles counts as no value.
            double x = 0;
            if (text.CopyTo(x) == 1 && std::isfinite(x)) {
                has[static_cast<size_t>(r)] = true;
                v[static_cast<size_t>(r)] = x;
            }
        }
        out.numeric[static_cast<size_t>(c)] = numeric;
        // A non-numeric column keeps mean and deviation at 0 and gets empty summary cells, even if
        // some of its cells were numbers.
        if (!numeric)
            continue;

        // The mean and deviation use every value in the column, regardless of groups.
        StatisticsArray all(rows);
        for (SInt32 r = 1; r <= rows; ++r)
            if (has[static_cast<size_t>(r)])
                all.AddValue(v[static_cast<size_t>(r)]);
        double mean = 0, deviation = 0;
        DistributionStatistics(all.GetData(), all.GetCount(), mean, deviation);
        out.means[static_cast<size_t>(c)] = mean;
        out.deviations[static_cast<size_t>(c)] = deviation;

        for (size_t s = 0; s < statistics.size(); ++s) {
            StatisticsArray a(rows), b(rows);
            for (SInt32 r = 1; r <= rows; ++r) {
                if (!has[static_cast<size_t>(r)])
                    continue;
                // The two tests are independent, so a row that meets both groups is counted in
                // both.
                if (statistics[s].inFirst[static_cast<size_t>(r)])
                    a.AddValue(v[static_cast<size_t>(r)]);
                if (statistics[s].inSecond[static_cast<size_t>(r)])
                    b.AddValue(v[static_cast<size_t>(r)]);
            }
            double result = 0;
            if (SummaryValue(statistics[s], a, b, result)) {
                results[s][static_cast<size_t>(c)] = result;
                valid[s][static_cast<size_t>(c)] = true;
            }
        }
    }

    out.text.Clear();
    out.rowStarts.clear();
    SString number;
    for (size_t s = 0; s < statistics.size(); ++s) {
        // Records the offset in the text at which each summary row begins, so a row can be found
        // without searching for line ends.
        out.rowStarts.push_back(out.text.Length());
        out.text.Append(statistics[s].label);
        for (SInt32 c = 2; c <= columns; ++c) {
            out.text.Append('\t');
            if (valid[s][static_cast<size_t>(c)]) {
                // Column 2 takes the first entry of sigFigs; a column beyond its end uses 0.
                number.Assign(results[s][static_cast<size_t>(c)], EntryOr(sigFigs, c - 2, 0));
                out.text.Append(number);
            }
            // The padding follows every cell, filled or empty, so each row has the same number of
            // tabs and pads.
            out.text.Append(kSpacePad);
        }
        out.text.Append('\r');
    }
}
