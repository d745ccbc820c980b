/*
 * Implements a ragged table of text as a list of pointers to row objects that the table itself
 * owns and deletes. The list counts from 1 and the table from 0, so RowAt adds one, and the
 * members reach the list through Rows(), which first lets a subclass build rows it has postponed.
 * Subscripting may grow the table, while GetRow and GetCell answer null for what is absent.
 * Sorting reorders the pointers, either with comparator objects shared by all tables and set up
 * anew before use, or through a temporary list of parsed numbers. The text, binary and XML readers
 * empty the table before they fill it again.
 */
#include "SClass/Strings/SStringTable.h"

#include "Platform/Framework/LStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SStringTableByRow.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be local to this source.
const char* const XMLElem_StringTable = "StringTable";

namespace {

// Element name StreamFromXML looks for, so it has to match the name the rows write for themselves.
const char* const kStringArrayName = "StringArray";

// A cell read as "%f"; no number gives 0.
float CellAsFloat(const SString* cell)
{
    if (cell == nullptr || cell->IsEmpty())
        return 0.0f;
    float value = 0.0f;
    // sscanf stops at the first character that does not fit, so "12abc" counts as 12, while "abc"
    // converts nothing and gives 0.
    if (std::sscanf(static_cast<const char*>(*cell), "%f", &value) != 1)
        return 0.0f;
    return value;
}

// Reduces a result to -1, 0 or 1, so that CompareColumn can negate it for descending order;
// negating the smallest 32-bit integer would overflow.
SInt32 SignOfCompare(SInt32 n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

// Bounds of the row-column-value text: a larger index is no cell of a
// table that was written, and would only exhaust memory.
constexpr SInt32 kMaxTextRow = 1000000;
constexpr SInt32 kMaxTextColumn = 25000;

// A row or column token of the row-column-value text: decimal digits only.
bool ReadIndexToken(const SString& token, SInt32& out, SInt32 limit)
{
    SInt32 n = token.Length();
    // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot
    // overflow. Leading zeros count towards the nine.
    if (n == 0 || n > 9)
        return false;
    const char* p = token.Data();
    SInt32 value = 0;
    for (SInt32 i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        // For "407" the value goes 4, 40, 407.
        value = value * 10 + (p[i] - '0');
    }
    // The limit is exclusive: with kMaxTextRow the largest accepted row is 999999. On failure out
    // keeps its old value.
    if (value >= limit)
        return false;
    out = value;
    return true;
}

}  // namespace

// ---- comparators ------------------------------------------------------------------

SStringTableComparator::SStringTableComparator(bool ascending, bool caseSensitive, bool numeric)
    : fHeaderRow(nullptr),
      fAscending(ascending),
      fCaseSensitive(caseSensitive),
      fNumeric(numeric),
      fUseNumericComponents(false),
      fSortInfo(0)
{
}

SStringTableComparator::~SStringTableComparator() = default;

SInt32 SStringTableComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    // The list hands over the addresses of its slots, and a slot holds a row pointer, hence the
    // extra dereference.
    SStringArray* ra = *static_cast<SStringArray* const*>(a);
    SStringArray* rb = *static_cast<SStringArray* const*>(b);
    // The header is recognised by pointer, ahead of the keys and regardless of direction, so it
    // stays on top in a descending sort too.
    if (fHeaderRow != nullptr) {
        if (ra == fHeaderRow)
            return rb == fHeaderRow ? 0 : -1;
        if (rb == fHeaderRow)
            return 1;
    }
    SInt32 n = fSortInfo.GetCount();
    for (SInt32 i = 0; i < n; ++i) {
        const TableSortInfo& key = fSortInfo[i];
        SInt32 r = CompareColumn(ra, rb, key.column, key.ascending, key.numeric,
                                 key.caseSensitive, key.numericComponents);
        // The first key that differs decides; later keys just break ties. Without keys all rows
        // other than the header compare equal.
        if (r != 0)
            return r;
    }
    return 0;
}

// The keys are copied into the clone, but the header row is shared by pointer and still belongs to
// its table.
LComparator* SStringTableComparator::Clone()
{
    SStringTableComparator* c = new SStringTableComparator(fAscending, fCaseSensitive, fNumeric);
    c->fHeaderRow = fHeaderRow;
    c->fUseNumericComponents = fUseNumericComponents;
    c->fSortInfo.CopyFrom(fSortInfo);
    return c;
}

SInt32 SStringTableComparator::CompareColumn(SStringArray* a, SStringArray* b, UInt32 column,
                                             bool ascending, bool numeric, bool caseSensitive,
                                             bool numericComponents) const
{
    // Cells past the end of a row are created empty.
    SString* sa = (*a)[static_cast<SInt32>(column)];
    // This subscript can lengthen a row, so sorting by a column that some rows lack changes their
    // cell counts.
    SString* sb = (*b)[static_cast<SInt32>(column)];
    SInt32 r;
    // The flags have a precedence: numeric beats numericComponents, which beats the plain text
    // comparisons. Case sensitivity still matters within numericComponents but has no effect on
    // numeric.
    if (numeric) {
        float fa = CellAsFloat(sa);
        float fb = CellAsFloat(sb);
        // Compared rather than subtracted, because a difference such as 0.75 - 0.5 would become 0
        // as an integer.
        r = fa > fb ? 1 : (fa < fb ? -1 : 0);
    } else if (numericComponents) {
        r = CompareComponents(sa->Data(), sa->Length(), sb->Data(), sb->Length(), caseSensitive);
    } else if (caseSensitive) {
        r = SString::Compare(sa->Data(), sb->Data(), sa->Length(), sb->Length());
    } else {
        r = SString::CaselessAsciiCompare(*sa, *sb);
    }
    r = SignOfCompare(r);
    return ascending ? r : -r;
}

void SStringTableComparator::SetSortColumn(UInt32 column)
{
    fSortInfo.Clear();
    // The key takes a snapshot of the flags, so SetUseNumericComponents has to be called before
    // this method; a later call leaves the existing key as it is.
    TableSortInfo key{column, fAscending, fNumeric, fCaseSensitive, fUseNumericComponents};
    fSortInfo[0] = key;
}

// Each key brings its own direction and flags, so the comparator's own flags play no part in
// Compare after this.
void SStringTableComparator::SetSortInfo(TSArray<TableSortInfo>& keys) { fSortInfo.CopyFrom(keys); }

void SStringTableComparator::SetHeaderRow(SStringArray* row) { fHeaderRow = row; }

void SStringTableComparator::SetUseNumericComponents(bool use) { fUseNumericComponents = use; }

SInt32 StrIndexValueComparator::Compare(const void* a, const void* b, UInt32, UInt32) const
{
    // Here the items are the structs themselves, not pointers to them. The row number is not
    // compared, so equal values tie.
    float va = static_cast<const StrIndexValue*>(a)->value;
    float vb = static_cast<const StrIndexValue*>(b)->value;
    SInt32 r = va > vb ? 1 : (va < vb ? -1 : 0);
    return fAscending ? r : -r;
}

LComparator* StrIndexValueComparator::Clone() { return new StrIndexValueComparator(fAscending); }

// The arguments are ascending, case-sensitive and numeric. Sort rewrites the header row and key of
// the first four objects on every call, so their settings belong to the latest sort, whichever
// table ran it.
SStringTableComparator SStringTable::CompareTableAscendingCI(true, false, false);
SStringTableComparator SStringTable::CompareTableDescendingCI(false, false, false);
SStringTableComparator SStringTable::CompareTableAscendingCS(true, true, false);
SStringTableComparator SStringTable::CompareTableDescendingCS(false, true, false);
SStringTableComparator SStringTable::CompareTableAscendingNumeric(true, false, true);
SStringTableComparator SStringTable::CompareTableDescendingNumeric(false, false, true);
StrIndexValueComparator SStringTable::CompareTableIVAscending(true);
StrIndexValueComparator SStringTable::CompareTableIVDescending(false);

// ---- life and shape -----------------------------------------------------------------

SStringTable::SStringTable(SInt32 rows)
    : fRows(sizeof(SStringArray*)), fCustomComparator(false), fCaseSensitive(false), fLastRowCount(-1)
{
    // Initialize calls virtual methods, but during construction they resolve to this class's
    // versions, so a subclass's overrides do not run here.
    Initialize(rows);
}

SStringTable::SStringTable(const SStringTable& other)
    : fRows(sizeof(SStringArray*)), fCustomComparator(false), fCaseSensitive(false), fLastRowCount(-1)
{
    CopyArray(other);
}

SStringTable& SStringTable::operator=(const SStringTable& other)
{
    if (this != &other)
        CopyArray(other);
    return *this;
}

// The list stores bare pointers, so the rows must be deleted explicitly. The qualified name states
// that a subclass's Clear is not involved.
SStringTable::~SStringTable() { SStringTable::Clear(); }

void SStringTable::Initialize(SInt32 rows)
{
    Clear();
    // No row count equals -1, so the next ContentChanged reports a change even for an empty table.
    fLastRowCount = -1;
    fCustomComparator = false;
    // Must be set before ExpandTo, because NewRow hands the flag on to the rows it creates.
    fCaseSensitive = false;
    ExpandTo(rows);
}

LArray& SStringTable::Rows() const
{
    // Const readers can trigger the building as well, which is why constness is cast away here.
    if (fDeferred)
        const_cast<SStringTable*>(this)->MaterializeDeferred();
    return const_cast<LArray&>(fRows);
}

// The base class has nothing to build and just clears the flag. An override must clear it before
// it touches Rows(), or Rows() would call it again without end.
void SStringTable::MaterializeDeferred() { fDeferred = false; }

SStringArray* SStringTable::RowAt(SInt32 row) const
{
    // Row 0 is item 1 of the list. There is no range check here; callers make sure the row exists.
    return *static_cast<SStringArray**>(Rows().GetItemPtr(row + 1));
}

SStringArray* SStringTable::NewRow() const
{
    SStringArray* row = new SStringArray(0);
    row->SetCaseSensitive(fCaseSensitive);
    return row;
}

SInt32 SStringTable::GetNRows() const { return static_cast<SInt32>(Rows().GetCount()); }

SStringArray* SStringTable::GetRow(SInt32 row) const
{
    if (row < 0 || row >= GetNRows())
        return nullptr;
    return RowAt(row);
}

const SString* SStringTable::GetCell(SInt32 row, SInt32 column) const
{
    // Holding the row as const and checking the column first keeps this lookup from creating
    // cells, unlike the subscript in CompareColumn.
    const SStringArray* r = GetRow(row);
    if (r == nullptr || column < 0 || column >= r->GetCount())
        return nullptr;
    return (*r)[column];
}

SInt32 SStringTable::GetSize() const
{
    SInt32 total = 0;
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i)
        total += RowAt(i)->GetSize();
    return total;
}

void SStringTable::Clear()
{
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i)
        delete RowAt(i);
    // The rows are deleted first, since this call just drops the pointers and the rows could no
    // longer be reached.
    Rows().RemoveAllItemsAfter(0);
}

void SStringTable::ExpandTo(SInt32 rows)
{
    // Only grows: a count at or below the present one does nothing. This path has no limit on the
    // number of rows added, in contrast to operator[].
    while (GetNRows() < rows) {
        // The unique_ptr owns the row until the list has stored its pointer, so the row is freed
        // if AddItem throws.
        std::unique_ptr<SStringArray> row(NewRow());
        SStringArray* p = row.get();
        Rows().AddItem(&p);
        row.release();
    }
}

void SStringTable::ExpandTo(SInt32 rows, SInt32 columns)
{
    ExpandTo(rows);
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i)
        RowAt(i)->ExpandTo(columns);
}

SStringArray* SStringTable::operator[](SInt32 row)
{
    SInt32 count = GetNRows();
    // Tested before the check for negative indexes, because the append marker is itself negative.
    if (row == SStringArray::NextNewElement) {
        ExpandTo(count + 1);
        return RowAt(count);
    }
    if (row < 0)
        AssertionFailed("idx >= 0 or idx == SStringArray::NextNewElement", __FILE__, __LINE__);
    if (row >= count) {
        // With 5 rows, index 13 is accepted and adds 9 rows (13 - 5 = 8), while index 14 gives 9
        // and reaches the assertion.
        if (row - count >= kMaxArraysToAddByImplication)
            AssertionFailed("arrayIndex - ct < kMaxArraysToAddByImplication", __FILE__, __LINE__);
        ExpandTo(row + 1);
    }
    return RowAt(row);
}

SInt32 SStringTable::GetNCols() const
{
    // Scans all rows on each call and caches nothing, so loops here fetch the count once
    // beforehand.
    SInt32 cols = 0;
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        SInt32 c = RowAt(i)->GetCount();
        if (c > cols)
            cols = c;
    }
    return cols;
}

void SStringTable::DeleteRow(UInt32 row)
{
    // The index is unsigned, so a negative number passed in becomes very large and is ignored
    // here.
    if (row >= Rows().GetCount())
        return;
    // The row has to be deleted while its slot still exists, as RowAt reads the pointer from the
    // list.
    delete RowAt(static_cast<SInt32>(row));
    Rows().RemoveItemsAt(1, static_cast<ArrayIndexT>(row) + 1);
}

void SStringTable::InsertRow(UInt32 row)
{
    if (row >= Rows().GetCount()) {
        // At or past the end this grows the table instead: inserting at 7 in a table of 4 rows
        // gives 8 rows.
        ExpandTo(static_cast<SInt32>(row) + 1);
        return;
    }
    std::unique_ptr<SStringArray> r(NewRow());
    SStringArray* p = r.get();
    Rows().InsertItemsAt(1, static_cast<ArrayIndexT>(row) + 1, &p);
    r.release();
}

void SStringTable::CopyRow(UInt32 from, UInt32 to)
{
    // Both subscripts may append rows. The source pointer survives growth for the target, because
    // it points to the row object and not into the list's storage.
    SStringArray* source = (*this)[static_cast<SInt32>(from)];
    SStringArray* target = (*this)[static_cast<SInt32>(to)];
    if (source != target)
        *target = *source;
}

void SStringTable::MoveRow(SInt32 from, SInt32 to)
{
    SInt32 n = GetNRows();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    Rows().MoveItem(from + 1, to + 1);
}

void SStringTable::CopyArray(const SStringTable& other)
{
    // Without this test Initialize would delete the very rows about to be copied.
    if (this == &other)
        return;
    Initialize(0);
    // Initialize has just reset the flag, and ExpandTo passes it to the new rows, so it is set
    // between the two. The source's comparator is not taken over, and this table returns to the
    // standard ones.
    fCaseSensitive = other.fCaseSensitive;
    SInt32 n = other.GetNRows();
    ExpandTo(n);
    for (SInt32 i = 0; i < n; ++i)
        *RowAt(i) = *other.RowAt(i);
}

void SStringTable::SetComparator(LComparator* comparator, bool owned)
{
    if (comparator != nullptr) {
        Rows().SetComparator(comparator, owned);
        fCustomComparator = true;
    } else {
        // Null leaves the list's comparator in place; it just allows Sort to install its own
        // again.
        fCustomComparator = false;
    }
}

void SStringTable::SetCaseSensitive(bool) {}

bool SStringTable::ContentChanged()
{
    bool changed = false;
    SInt32 n = GetNRows();
    for (SInt32 i = 0; i < n; ++i) {
        if (RowAt(i)->ContentChanged())
            changed = true;
    }
    // A deleted row can no longer report anything, so the count is compared too. Storing it means
    // that the same count is not reported twice.
    if (n != fLastRowCount) {
        changed = true;
        fLastRowCount = n;
    }
    return changed;
}

// ---- columns ----------------------------------------------------------------------------

void SStringTable::InsertColumn(SInt32 c)
{
    if (c < 0)
        return;
    // With rows of 3 and 1 cells, inserting at 2 makes the first row 4 cells long and leaves the
    // second at 1.
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        SStringArray* row = RowAt(i);
        // A row that ends before c already reads as empty there.
        if (c <= row->GetCount())
            row->InsertItemAt(c, kBlank);
    }
}

void SStringTable::DeleteColumn(SInt32 c)
{
    if (c < 0 || c >= GetNCols())
        return;
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i)
        RowAt(i)->Delete(c);
}

void SStringTable::MoveColumn(SInt32 from, SInt32 to)
{
    SInt32 cols = GetNCols();
    if (from < 0 || from >= cols || to < 0 || to >= cols)
        return;
    // Every row is first made long enough to hold both positions: a move from 0 to 3 needs 4
    // cells. Short rows therefore stay lengthened afterwards.
    SInt32 needed = (from > to ? from : to) + 1;
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        SStringArray* row = RowAt(i);
        row->ExpandTo(needed);
        row->MoveItem(from, to);
    }
}

void SStringTable::CopyColumnTo(SInt32 c, SStringTable& other, SInt32 otherColumn)
{
    if (c < 0 || otherColumn < 0)
        return;
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        const SString* cell = GetCell(i, c);
        // Growing as the copy proceeds ensures that RowAt finds the row. Rows of the target beyond
        // this table's last row keep their text.
        other.ExpandTo(i + 1);
        (*other.RowAt(i))[otherColumn]->Assign(cell ? *cell : kBlank);
    }
}

void SStringTable::ColumnToArray(SInt32 c, SStringArray& out)
{
    out.Clear();
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        const SString* cell = GetCell(i, c);
        // Rows without the cell still get an entry, so that index i in the array stays row i of
        // the table.
        out[i]->Assign(cell ? *cell : kBlank);
    }
}

void SStringTable::DeleteEmptyColumns(bool blankCounts)
{
    // Goes from right to left, so a deletion shifts just the columns already examined.
    for (SInt32 c = GetNCols() - 1; c >= 0; --c) {
        bool empty = true;
        for (SInt32 i = 0, n = GetNRows(); i < n && empty; ++i) {
            // This subscript creates missing cells, so the scan can lengthen short rows even when
            // no column is deleted.
            const SString* cell = (*RowAt(i))[c];
            empty = blankCounts ? cell->IsBlank() : cell->IsEmpty();
        }
        if (empty)
            DeleteColumn(c);
    }
}

void SStringTable::DeleteEmptyRows(bool blankCounts)
{
    for (SInt32 i = GetNRows() - 1; i >= 0; --i) {
        SStringArray* row = RowAt(i);
        // A row without cells goes in either mode. A row whose cells exist but are all blank goes
        // only when blankCounts is set.
        bool remove = row->GetCount() == 0;
        if (!remove && blankCounts) {
            remove = true;
            for (SInt32 c = 0, n = row->GetCount(); c < n && remove; ++c)
                remove = (*row)[c]->IsBlank();
        }
        if (remove)
            DeleteRow(static_cast<UInt32>(i));
    }
}

void SStringTable::DeleteRowsWithBlankCol(SInt32 c)
{
    for (SInt32 i = GetNRows() - 1; i >= 0; --i) {
        const SString* cell = GetCell(i, c);
        // A missing cell counts as blank, so a column number outside the table deletes all rows.
        if (cell == nullptr || cell->IsBlank())
            DeleteRow(static_cast<UInt32>(i));
    }
}

// ---- search -----------------------------------------------------------------------------------

SInt32 SStringTable::FindFirstInColumn(UInt32 c, const SString& s) const
{
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        const SString* cell = GetCell(i, static_cast<SInt32>(c));
        const SString& text = cell ? *cell : kBlank;
        // The table's flag picks the comparison; a row too short for the column takes part with
        // kBlank as its text.
        bool equal = fCaseSensitive ? text.IsEqual(s) : SString::CaselessAsciiCompare(text, s) == 0;
        if (equal)
            return i;
    }
    return -1;
}

SInt32 SStringTable::AddUnique(SStringArray& row)
{
    SInt32 count = row.GetCount();
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        SStringArray* r = RowAt(i);
        // The lengths must agree, so a row with an extra empty cell at its end is a different row.
        if (r->GetCount() != count)
            continue;
        bool equal = true;
        for (SInt32 c = 0; c < count && equal; ++c) {
            const SString* a = (*r)[c];
            const SString* b = const_cast<const SStringArray&>(row)[c];
            equal = SString::Compare(a->Data(), b->Data(), a->Length(), b->Length()) == 0;
        }
        if (equal)
            return i;
    }
    // Taken before the append, since the new row will land at exactly this index.
    SInt32 index = GetNRows();
    *(*this)[SStringArray::NextNewElement] = row;
    return index;
}

bool SStringTable::IsNumeric(SInt32 c, bool headerRow)
{
    for (SInt32 i = headerRow ? 1 : 0, n = GetNRows(); i < n; ++i) {
        const SString* cell = GetCell(i, c);
        // Missing cells are skipped, so a column without any cells, or a table without rows,
        // counts as numeric.
        if (cell != nullptr && !cell->IsNumericString(true))
            return false;
    }
    return true;
}

// ---- sorting ------------------------------------------------------------------------------------

void SStringTable::Sort(SInt32 column, bool ascending, bool headerRow, bool numericComponents)
{
    SStringTableComparator* comparator;
    if (ascending)
        comparator = fCaseSensitive ? &CompareTableAscendingCS : &CompareTableAscendingCI;
    else
        comparator = fCaseSensitive ? &CompareTableDescendingCS : &CompareTableDescendingCI;
    // Set on every call, to null if need be, because the shared comparator still holds the header
    // of the previous sort, perhaps a row of another table.
    comparator->SetHeaderRow(headerRow && GetNRows() > 0 ? RowAt(0) : nullptr);
    comparator->SetUseNumericComponents(numericComponents);
    comparator->SetSortColumn(static_cast<UInt32>(column < 0 ? 0 : column));
    // A comparator installed through SetComparator stays in charge, and then the column, direction
    // and header arguments have no effect on the result. The shared objects are static, hence not
    // owned by the list.
    if (!fCustomComparator)
        Rows().SetComparator(comparator, false);
    Rows().Sort();
}

void SStringTable::SortNumericFast(SInt32 column, bool ascending, bool headerRow)
{
    SInt32 n = GetNRows();
    if (n < 2)
        return;
    // The header row stays out of the sort and goes first: a value of
    // smallest - 1 would tie with the smallest for large floats.
    SInt32 first = headerRow ? 1 : 0;
    LArray items(sizeof(StrIndexValue));
    items.SetComparator(ascending ? &CompareTableIVAscending : &CompareTableIVDescending, false);
    items.AdjustAllocation(static_cast<UInt32>(n - first));
    for (SInt32 i = first; i < n; ++i) {
        // Each cell is parsed once here instead of at every comparison. Missing cells sort as 0,
        // and the original row index travels with the value.
        StrIndexValue item{CellAsFloat(GetCell(i, column)), i};
        items.AddItem(&item);
    }
    items.Sort();

    std::vector<SStringArray*> order;
    order.reserve(static_cast<size_t>(n));
    if (headerRow)
        order.push_back(RowAt(0));
    // Cells "10", "9" and "2.5" without a header sort ascending to 2.5, 9, 10, so rows 2, 1, 0 are
    // collected. The pointers must be fetched before the list is emptied, while the indexes still
    // fit.
    for (UInt32 k = 1; k <= items.GetCount(); ++k)
        order.push_back(RowAt(static_cast<const StrIndexValue*>(items.GetItemPtr(static_cast<ArrayIndexT>(k)))->row));
    // Drops the pointers without deleting the rows, which order now holds until they are added
    // back.
    Rows().RemoveAllItemsAfter(0);
    for (SStringArray* row : order)
        Rows().AddItem(&row);
}

void SStringTable::SortPossibleNumeric(SInt32 column, bool ascending, bool, bool headerRow)
{
    // The header cell is left out of the test, so a title such as "Price" does not turn a numeric
    // column into a text sort.
    if (IsNumeric(column, headerRow))
        SortNumericFast(column, ascending, headerRow);
    else
        Sort(column, ascending, headerRow, true);
}

void SStringTable::SortWithInfo(TSArray<TableSortInfo>& keys)
{
    // The flags given here do not matter, as Compare reads those in the keys. No header row is
    // set, so row 0 is sorted like the others.
    SStringTableComparator* comparator = new SStringTableComparator(true, false, false);
    comparator->SetSortInfo(keys);
    // Passed as owned, because no pointer to this comparator is kept here and the list needs it
    // beyond this call.
    Rows().SetComparator(comparator, true);
    Rows().Sort();
}

// ---- text forms ---------------------------------------------------------------------------------

void SStringTable::ParseTextToTable(const SString& text, const char* rowDelimiter,
                                    const char* columnDelimiters)
{
    Clear();
    SInt32 length = text.Length();
    SInt32 position = 0;
    SStringSt piece;
    for (;;) {
        // Without a row delimiter nothing is found, and the whole text becomes one row.
        SInt32 found = (rowDelimiter && *rowDelimiter) ? text.Find(rowDelimiter, position) : -1;
        SInt32 end = found;
        if (found < 0) {
            // A delimiter at the end of the text adds no empty row: "a;b;" split at ";" gives two
            // rows, and empty text gives none.
            if (position >= length)
                break;
            end = length;
        }
        text.Substring(piece, position, end - position);
        SStringArray* row = (*this)[SStringArray::NextNewElement];
        piece.GetTokens(*row, columnDelimiters, 0);
        position = end + 1;
    }
}

void SStringTable::CopyTo(SString& out, char, char, bool ragged)
{
    out.Clear();
    SInt32 cols = GetNCols();
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        SStringArray* row = RowAt(i);
        // For a table of 3 columns, a row holding just "x" is written as x, tab, tab, CR, or as x,
        // CR when ragged.
        SInt32 cells = ragged ? row->GetCount() : cols;
        for (SInt32 c = 0; c < cells; ++c) {
            const SString* cell = GetCell(i, c);
            if (cell != nullptr)
                out.Append(*cell);
            // The CR replaces the tab after the last cell, so a row that writes no cells leaves no
            // line at all.
            out.Append(c == cells - 1 ? '\r' : '\t');
        }
    }
}

OSErr SStringTable::PutOnClipboard(const SString& columnSeparator, const SString& rowSeparator,
                                   SInt32 firstRow, SInt32 lastRow, SInt32 firstColumn,
                                   SInt32 lastColumn, bool clearFirst) const
{
    SInt32 rows = GetNRows();
    SInt32 cols = GetNCols();
    // -1 means through to the end, and larger numbers are cut back. In an empty table the last row
    // becomes -1, so the loop does not run.
    if (lastRow == -1 || lastRow > rows - 1)
        lastRow = rows - 1;
    if (lastColumn == -1 || lastColumn > cols - 1)
        lastColumn = cols - 1;
    if (firstRow < 0)
        firstRow = 0;
    if (firstColumn < 0)
        firstColumn = 0;

    SString text;
    SStringSt cell;
    SStringSt columnSep(columnSeparator);
    SStringSt rowSep(rowSeparator);
    for (SInt32 r = firstRow; r <= lastRow; ++r) {
        for (SInt32 c = firstColumn; c <= lastColumn; ++c) {
            const SString* source = GetCell(r, c);
            // Works on a copy, so the replacements below do not alter the table.
            cell.Assign(source ? *source : kBlank);
            // A separator inside the text would split the cell when pasted, so it is replaced by a
            // backslash.
            if (!columnSep.IsEmpty())
                cell.Replace(static_cast<const char*>(columnSep), "\\");
            if (!rowSep.IsEmpty())
                cell.Replace(static_cast<const char*>(rowSep), "\\");
            text.Append(cell);
            text.Append(c == lastColumn ? rowSeparator : columnSeparator);
        }
    }
    return static_cast<OSErr>(text.PutOnClipboard('TEXT', clearFirst));
}

void SStringTable::StreamToString(SString& out) const
{
    out.Clear();
    SStringSt cell;
    // Just cells with text are recorded, so rows and cells that are empty at the end do not come
    // back on reading.
    for (SInt32 i = 0, n = GetNRows(); i < n; ++i) {
        SStringArray* row = RowAt(i);
        for (SInt32 c = 0, cells = row->GetCount(); c < cells; ++c) {
            const SString* text = (*const_cast<const SStringArray*>(row))[c];
            // An empty cell would be written as two commas, which read back
            // as one literal comma: leave it out, it reads back empty.
            if (text->IsEmpty())
                continue;
            cell.Assign(*text);
            // Doubling keeps a comma in the text apart from a separator: "a,b" in row 0, cell 1
            // becomes 0,1,a,,b.
            cell.QuoteSelf(',');
            out.Append(i);
            out.Append(',');
            out.Append(c);
            out.Append(',');
            out.Append(cell);
            out.Append(',');
        }
    }
    if (!out.IsEmpty())
        out.Truncate(-1);
}

bool SStringTable::StreamFromString(SString& text)
{
    Clear();
    SStringArray tokens(0);
    SInt32 count = text.GetTokens(tokens, ",", 4);
    // Leftover tokens make the result false, but the whole triples are still loaded: of 7 tokens,
    // those at 0 and 3 are read and the last is ignored.
    bool ok = count % 3 == 0;
    for (SInt32 t = 0; t + 2 < count; t += 3) {
        SInt32 row = 0;
        SInt32 column = 0;
        // Both indexes are checked before any growth, because ExpandTo would create however many
        // rows the text names.
        if (!ReadIndexToken(*tokens[t], row, kMaxTextRow) ||
            !ReadIndexToken(*tokens[t + 1], column, kMaxTextColumn)) {
            // Stops at the first bad index; cells read before it remain in the table.
            ok = false;
            break;
        }
        // Calls ExpandTo directly, since a jump over many empty rows would exceed what operator[]
        // adds at once.
        ExpandTo(row + 1);
        SStringArray* cells = RowAt(row);
        cells->ExpandTo(column + 1);
        (*cells)[column]->Assign(*tokens[t + 2]);
    }
    return ok;
}

// ---- binary and XML --------------------------------------------------------------------------------

bool SStringTable::StreamTo(SCommonStreamIO& stream) const
{
    // The cast selects the LStream overload; without it this method would call itself.
    return StreamTo(static_cast<LStream&>(stream));
}

bool SStringTable::StreamTo(LStream& stream) const
{
    SInt32 n = GetNRows();
    stream << n;
    bool ok = true;
    for (SInt32 i = 0; i < n; ++i) {
        // Carries on after a failure, so the remaining rows are still written, and the failure
        // shows in the result.
        if (!RowAt(i)->StreamTo(stream))
            ok = false;
    }
    return ok;
}

bool SStringTable::StreamFrom(LStream& stream)
{
    Clear();
    SInt32 n = 0;
    stream >> n;
    // A zero or negative count is accepted as an empty table.
    if (n <= 0)
        return true;
    for (SInt32 i = 0; i < n; ++i) {
        std::unique_ptr<SStringArray> row(NewRow());
        bool ok = row->StreamFrom(stream);
        SStringArray* p = row.get();
        // The row joins the table before its result is examined, so on failure the rows read so
        // far, including the partial one, stay and are freed by Clear.
        Rows().AddItem(&p);
        row.release();
        // A row that failed leaves the stream at an unknown place.
        if (!ok)
            return false;
    }
    return true;
}

SXMLElement* SStringTable::StreamToXML()
{
    SInt32 n = GetNRows();
    // Held by a unique_ptr so that it is freed if building a child throws; release then passes
    // ownership to the caller.
    std::unique_ptr<SXMLElement> element(new SXMLElement(SStringSt(XMLElem_StringTable), n));
    for (SInt32 i = 0; i < n; ++i)
        element->AddElement(RowAt(i)->StreamToXML());
    return element.release();
}

bool SStringTable::StreamFromXML(SXMLElement* element)
{
    // Comes before the null test, so a null element also leaves the table empty.
    Clear();
    if (element == nullptr)
        return false;
    SXMLElement* child = nullptr;
    // An element without matching children gives an empty table and still returns true. The
    // outcome of reading a single row is not examined.
    while (element->GetNextUnreadElement(kStringArrayName, child) != nullptr)
        (*this)[SStringArray::NextNewElement]->StreamFromXML(child);
    return true;
}

void SStringTable::CopyColumnTo(SInt32 c, SStringTableByRow& other, SInt32 otherColumn)
{
    // The cast picks the plain table overload, which does the copying; otherwise this method would
    // call itself. The notice follows once the new shape is in place.
    CopyColumnTo(c, static_cast<SStringTable&>(other), otherColumn);
    other.DimensionsChanged();
}

SInt32 SStringTable::CalcColumnWidths(LArray& widths, UInt32 firstRow) const
{
    widths.RemoveAllItemsAfter(0);
    const SInt32 rows = GetNRows();
    const SInt32 columns = GetNCols();
    SInt32 sum = 0;
    for (SInt32 c = 0; c < columns; ++c) {
        auto widest = [&](SInt32 from, SInt32 to) {
            SInt32 w = 0;
            // Rows too short for the column are skipped and add no width.
            for (SInt32 r = from; r < to; ++r)
                if (const SString* cell = GetCell(r, c)) w = std::max(w, cell->TextWidth());
            return w;
        };
        SInt32 width = widest(static_cast<SInt32>(firstRow), rows);
        // With firstRow 1, a title 80 wide over cells 50 wide gives 80, but over cells that are
        // all 0 wide the column stays at 0.
        if (firstRow > 0 && width > 0) width = std::max(width, widest(0, std::min<SInt32>(static_cast<SInt32>(firstRow), rows)));
        // One width is added per column in order, so item 1 of the list belongs to column 0.
        widths.AddItem(&width, sizeof width);
        sum += width;
    }
    return sum;
}
