#pragma once
// SStringTable: a two-dimensional table of text, rows of string arrays.
// Rows may have different lengths; the column count is the length of the
// longest row. Rows and cells are 0-based. The table owns its rows.
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LComparator.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"

class LStream;
class SCommonStreamIO;
class SString;
class SStringArray;
class SStringTableByRow;
class SXMLElement;

// One access may add at most 9 rows by implication.
constexpr SInt32 kMaxArraysToAddByImplication = 9;

// One key of a multi-key sort.
struct TableSortInfo {
    UInt32 column;
    bool ascending;
    bool numeric;             // compare the cells as floats
    bool caseSensitive;
    bool numericComponents;   // natural order
};

// Compares rows (items are SStringArray*) by one or more columns; a header
// row, when set, sorts before every other row.
class SStringTableComparator : public LComparator {
public:
    SStringTableComparator(bool ascending = true, bool caseSensitive = false, bool numeric = false);
    ~SStringTableComparator() override;

    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
    LComparator* Clone() override;

    virtual SInt32 CompareColumn(SStringArray* a, SStringArray* b, UInt32 column, bool ascending,
                                 bool numeric, bool caseSensitive, bool numericComponents) const;
    // Replaces the keys by one key on column with this comparator's flags.
    virtual void SetSortColumn(UInt32 column);
    virtual void SetSortInfo(TSArray<TableSortInfo>& keys);
    virtual void SetHeaderRow(SStringArray* row);
    virtual void SetUseNumericComponents(bool use);

    SStringArray* fHeaderRow;
    bool fAscending;
    bool fCaseSensitive;
    bool fNumeric;
    bool fUseNumericComponents;
    TSArray<TableSortInfo> fSortInfo;
};

// The item of the fast numeric sort: a cell's value and its row.
struct StrIndexValue {
    float value;
    SInt32 row;
};
static_assert(sizeof(StrIndexValue) == 8);

// Compares StrIndexValue items by their value.
class StrIndexValueComparator : public LComparator {
public:
    explicit StrIndexValueComparator(bool ascending) : fAscending(ascending) {}
    SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
    LComparator* Clone() override;

    bool fAscending;
};

class SStringTable {
public:
    explicit SStringTable(SInt32 rows = 0);
    SStringTable(const SStringTable& other);
    SStringTable& operator=(const SStringTable& other);
    virtual ~SStringTable();

    // ---- life and shape ----------------------------------------------------------
    void Initialize(SInt32 rows);
    virtual SInt32 GetSize() const;   // characters in all cells
    virtual void Clear();
    virtual void ExpandTo(SInt32 rows);
    virtual void ExpandTo(SInt32 rows, SInt32 columns);
    // Per column the widest text (in the current port) of the rows from
    // firstRow on; with firstRow > 0 the rows above widen only columns that
    // show something below them. The widths replace the list's items (32-bit
    // each); the result is their sum.
    virtual SInt32 CalcColumnWidths(LArray& widths, UInt32 firstRow) const;

    // The row; a row past the end is created together with the rows before it
    // (at most kMaxArraysToAddByImplication at once); -9876 appends one.
    SStringArray* operator[](SInt32 row);
    // An existing row, or null for an index outside the table.
    SStringArray* GetRow(SInt32 row) const;
    SInt32 GetNRows() const;
    SInt32 GetNCols() const;
    // The cell's text when row and cell exist, else null; never grows.
    const SString* GetCell(SInt32 row, SInt32 column) const;

    virtual void DeleteRow(UInt32 row);
    virtual void InsertRow(UInt32 row);
    virtual void CopyRow(UInt32 from, UInt32 to);
    virtual void MoveRow(SInt32 from, SInt32 to);
    virtual void CopyArray(const SStringTable& other);

    void SetComparator(LComparator* comparator, bool owned);
    // Leaves the table unchanged: the case flag changes only through
    // Initialize and CopyArray.
    void SetCaseSensitive(bool caseSensitive);
    bool IsCaseSensitive() const { return fCaseSensitive; }
    bool ContentChanged();

    // ---- columns -------------------------------------------------------------------
    void InsertColumn(SInt32 c);
    void DeleteColumn(SInt32 c);
    void MoveColumn(SInt32 from, SInt32 to);
    void CopyColumnTo(SInt32 c, SStringTable& other, SInt32 otherColumn);
    // The same into a row table, which then hears that its dimensions changed.
    void CopyColumnTo(SInt32 c, SStringTableByRow& other, SInt32 otherColumn);
    void ColumnToArray(SInt32 c, SStringArray& out);
    void DeleteEmptyColumns(bool blankCounts);
    void DeleteEmptyRows(bool blankCounts);
    void DeleteRowsWithBlankCol(SInt32 c);

    // ---- search ----------------------------------------------------------------------
    SInt32 FindFirstInColumn(UInt32 c, const SString& s) const;
    bool HasValueInColumn(UInt32 c, const SString& s) const { return FindFirstInColumn(c, s) >= 0; }
    // Index of an equal row (same count, items equal byte for byte), else
    // the index of the appended copy.
    SInt32 AddUnique(SStringArray& row);
    bool IsNumeric(SInt32 c, bool headerRow);

    // ---- sorting ----------------------------------------------------------------------
    virtual void Sort(SInt32 column, bool ascending, bool headerRow, bool numericComponents);
    void SortNumericFast(SInt32 column, bool ascending, bool headerRow);
    void SortPossibleNumeric(SInt32 column, bool ascending, bool unused, bool headerRow);
    void SortWithInfo(TSArray<TableSortInfo>& keys);

    // ---- text forms ---------------------------------------------------------------------
    void ParseTextToTable(const SString& text, const char* rowDelimiter,
                          const char* columnDelimiters);
    // Tab between cells, CR after each row, whatever the separators say.
    void CopyTo(SString& out, char columnSeparator, char rowSeparator, bool ragged);
    OSErr PutOnClipboard(const SString& columnSeparator, const SString& rowSeparator,
                         SInt32 firstRow = 0, SInt32 lastRow = -1, SInt32 firstColumn = 0,
                         SInt32 lastColumn = -1, bool clearFirst = true) const;
    // Row-column-value triples: "row,cell,text," with commas in the text
    // doubled; empty cells are left out.
    void StreamToString(SString& out) const;
    bool StreamFromString(SString& text);

    // ---- binary and XML ------------------------------------------------------------------
    // Big-endian row count, then each row's string-array record.
    bool StreamTo(SCommonStreamIO& stream) const;
    bool StreamTo(LStream& stream) const;
    bool StreamFrom(LStream& stream);
    virtual SXMLElement* StreamToXML();   // "StringTable" of "StringArray" rows
    virtual bool StreamFromXML(SXMLElement* element);

    // ---- the shared comparators ---------------------------------------------------------------
    static SStringTableComparator CompareTableAscendingCI;
    static SStringTableComparator CompareTableDescendingCI;
    static SStringTableComparator CompareTableAscendingCS;
    static SStringTableComparator CompareTableDescendingCS;
    static SStringTableComparator CompareTableAscendingNumeric;
    static SStringTableComparator CompareTableDescendingNumeric;
    static StrIndexValueComparator CompareTableIVAscending;
    static StrIndexValueComparator CompareTableIVDescending;

protected:
    SStringArray* NewRow() const;
    SStringArray* RowAt(SInt32 row) const;   // 0-based, in range
    // The row list; a subclass that keeps its rows in another form until the
    // rows are asked for (fDeferred) builds them first.
    LArray& Rows() const;
    virtual void MaterializeDeferred();

    LArray fRows;
    bool fDeferred = false;
    bool fCustomComparator;
    bool fCaseSensitive;
    SInt32 fLastRowCount;
};

// XML names of the table's forms.
extern const char* const XMLElem_StringTable;   // "StringTable"
