// A statistic table whose cells are stored one by one, row by row.
#include "Source/Documents/LayoutEditor/StatTables/FQYMLTable.h"

#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Gives the cache table at least the grid's shape, so that its rows and
// columns move together with the cells.
void FitStatCacheShape(SStringTable* cache, SInt32 rows, SInt32 columns)
{
    // With no cache table there is nothing to keep in step, so a null pointer is accepted and
    // ignored.
    if (cache == nullptr) return;
    // Rows come first because the width is set through row 0, which has to exist by then. A grid
    // without rows has no row 0, hence the test on rows below.
    if (cache->GetNRows() < rows) cache->ExpandTo(rows);
    if (rows > 0 && cache->GetNCols() < columns) cache->GetRow(0)->ExpandTo(columns);
}

}  // namespace

// The list stores pointers to heap cells, so its item size is that of a pointer. The table owns
// the cells and has to delete them itself.
FStatTable::FStatTable(GenericPreferences* prefs, FWorkspace* workspace)
    : FQYMLTable(prefs, workspace), fCells(sizeof(StatCellInfo*))
{
}

// Clones the cells instead of sharing their pointers, because both tables delete their own cells
// on destruction.
FStatTable::FStatTable(GenericPreferences* prefs, const FStatTable& other)
    : FQYMLTable(prefs, other), fCells(sizeof(StatCellInfo*)), fRows(other.fRows),
      fColumns(other.fColumns)
{
    for (UInt32 i = 1, n = other.fCells.GetCount(); i <= n; ++i) {
        StatCellInfo* source = nullptr;
        other.fCells.FetchItemAt(static_cast<ArrayIndexT>(i), &source);
        // The smart pointer holds the clone until the list has stored its address, so a failing
        // AddItem does not leak it. Ownership passes to the list with the release.
        auto copy = std::make_unique<StatCellInfo>(*source);
        StatCellInfo* p = copy.get();
        fCells.AddItem(&p);
        copy.release();
    }
}

FStatTable::~FStatTable()
{
    DisposeCells();
}

// Deletes the cells and empties the list but leaves fRows and fColumns as they were. A caller that
// goes on using the table has to set both anew, as CreateEmptySize does.
void FStatTable::DisposeCells()
{
    for (UInt32 i = 1, n = fCells.GetCount(); i <= n; ++i) {
        StatCellInfo* cell = nullptr;
        fCells.FetchItemAt(static_cast<ArrayIndexT>(i), &cell);
        delete cell;
    }
    fCells.RemoveAllItemsAfter(0);
}

// Turns a zero-based row and column into the list's one-based position, counting row by row. With
// 4 columns, row 2 and column 1 give 2 * 4 + 1 + 1 = 10. The result 0 is no valid position and
// stands for a place outside the grid.
ArrayIndexT FStatTable::ArrayIndex(SInt32 row, SInt32 column) const
{
    if (row < 0 || column < 0 || row >= fRows || column >= fColumns) return 0;
    return static_cast<ArrayIndexT>(row * fColumns + column + 1);
}

StatCellInfo* FStatTable::Cell(SInt32 row, SInt32 column) const
{
    const ArrayIndexT index = ArrayIndex(row, column);
    if (index == 0) return nullptr;
    StatCellInfo* cell = nullptr;
    fCells.FetchItemAt(index, &cell);
    return cell;
}

const StatCellInfo* FStatTable::CellAt(SInt32 row, SInt32 column) const
{
    return Cell(row, column);
}

// ---- cell accessors --------------------------------------------------------------------------

void FStatTable::GetTableSize(SInt32& rows, SInt32& columns)
{
    rows = fRows;
    columns = fColumns;
}

// The text is cleared before the lookup, so a place outside the grid leaves it empty as well as
// returning false.
bool FStatTable::GetCellQYML(SInt32 row, SInt32 column, SString& text)
{
    text.Clear();
    StatCellInfo* cell = Cell(row, column);
    if (cell == nullptr) return false;
    return CellQYML(cell->type, cell->sampleID, cell->path, cell->text, text);
}

void FStatTable::GetCellSampleID(SInt32 row, SInt32 column, SampleIDT& id)
{
    const StatCellInfo* cell = Cell(row, column);
    id = cell != nullptr ? cell->sampleID : SampleIDT{};
}

void FStatTable::GetCellPath(SInt32 row, SInt32 column, SString& path)
{
    path.Clear();
    if (const StatCellInfo* cell = Cell(row, column)) path.Assign(cell->path);
}

QYMLPieceType FStatTable::GetCellQYMLType(SInt32 row, SInt32 column)
{
    const StatCellInfo* cell = Cell(row, column);
    return cell != nullptr ? cell->type : kQYMLTextPiece;
}

void FStatTable::StreamTo(LStream&) {}

void FStatTable::StreamFrom(LStream&) {}

// ---- filling ---------------------------------------------------------------------------------

void FStatTable::AssignTo(SInt32 row, SInt32 column, QYMLPieceType type, const SampleIDT& sampleID,
                          const SString& path, const SString& text, bool force)
{
    // Replaces the content of an existing cell and does not grow the grid, so the table must
    // already have its size, for instance from CreateEmptySize.
    const ArrayIndexT index = ArrayIndex(row, column);
    AssertMsg_(index != 0, "iRow < fRows and iCol < fCols");
    auto cell = std::make_unique<StatCellInfo>();
    cell->type = type;
    cell->sampleID = sampleID;
    cell->path.Assign(path);
    cell->text.Assign(text);
    StatCellInfo* old = nullptr;
    fCells.FetchItemAt(index, &old);
    StatCellInfo* p = cell.release();
    fCells.SetItemAt(index, &p);
    // The old cell goes last: path and text are references and may point into it, and by now they
    // have been copied and the list holds the new cell.
    delete old;
    ScheduleStatValue(row, column, force);
}

// Discards the whole content and builds a grid of default cells. The cached texts belong to the
// old cells and are cleared with them; negative sizes count as zero.
void FStatTable::CreateEmptySize(SInt32 rows, SInt32 columns)
{
    if (SStringTable* cache = GetCacheTable()) cache->Clear();
    DisposeCells();
    rows = std::max<SInt32>(rows, 0);
    columns = std::max<SInt32>(columns, 0);
    // Multiplied in 64 bits because the product can pass the signed 32-bit limit: 50000 rows by
    // 50000 columns make 2500000000 cells.
    const SInt64 count = static_cast<SInt64>(rows) * columns;
    fCells.AdjustAllocation(static_cast<UInt32>(count));
    for (SInt64 i = 0; i < count; ++i) {
        StatCellInfo* cell = new StatCellInfo;
        fCells.AddItem(&cell);
    }
    fRows = rows;
    fColumns = columns;
    RefreshTable();
}

// ---- rows ------------------------------------------------------------------------------------

void FStatTable::InsertEmptyRowAt(SInt32 index)
{
    // An index equal to fRows is allowed and appends the row at the end.
    AssertMsg_(index >= 0 && index < fRows + 1, "idx < fRows + 1");
    ShapeChanged();
    // All the new cells go in at this one position, each pushing the previous one to the right.
    // They are alike, so their order does not matter. With 3 columns, a row at index 2 starts at
    // position 7.
    const ArrayIndexT at = static_cast<ArrayIndexT>(index * fColumns + 1);
    for (SInt32 c = 0; c < fColumns; ++c) {
        StatCellInfo* cell = new StatCellInfo;
        fCells.InsertItemsAt(1, at, &cell);
    }
    ++fRows;
    if (SStringTable* cache = GetCacheTable()) cache->InsertRow(static_cast<UInt32>(index));
    RefreshTable();
}

void FStatTable::DeleteRow(SInt32 row)
{
    if (row < 0 || row >= fRows) return;
    ShapeChanged();
    if (SStringTable* cache = GetCacheTable()) cache->DeleteRow(static_cast<UInt32>(row));
    // Runs from the last column back, since a removal shifts what lies behind it. In a table of 3
    // columns, row 1 is removed at positions 6, 5 and 4.
    for (SInt32 c = fColumns - 1; c >= 0; --c) {
        const ArrayIndexT index = ArrayIndex(row, c);
        StatCellInfo* cell = nullptr;
        fCells.FetchItemAt(index, &cell);
        fCells.RemoveItemsAt(1, index);
        delete cell;
    }
    // Lowered after the loop, because ArrayIndex checks against fRows and would return 0 for the
    // last row if the count had already dropped.
    --fRows;
    RefreshTable();
}

void FStatTable::MoveRow(SInt32 from, SInt32 to)
{
    if (from < 0 || from >= fRows || to < 0 || to >= fRows) return;
    if (from != to) ShapeChanged();
    SStringTable* cache = GetCacheTable();
    // The cache may be smaller than the grid, so it is grown until both the source and the target
    // row exist in it.
    FitStatCacheShape(cache, fRows, fColumns);
    if (cache != nullptr) cache->MoveRow(from, to);
    if (from != to && fColumns > 0) {
        // The pointers are reordered in a plain array and written back. No cell is created or
        // deleted, so ownership stays as it was.
        std::vector<StatCellInfo*> cells(static_cast<size_t>(fCells.GetCount()));
        for (size_t i = 0; i < cells.size(); ++i)
            fCells.FetchItemAt(static_cast<ArrayIndexT>(i + 1), &cells[i]);
        const auto rowBegin = [&](SInt32 r) { return cells.begin() + static_cast<ptrdiff_t>(r) * fColumns; };
        // Rotates just the rows between the two places. Moving row 0 to 2 in A B C D turns A B C
        // into B C A; moving row 2 to 0 turns it into C A B. D stays put in both cases.
        if (from < to)
            std::rotate(rowBegin(from), rowBegin(from + 1), rowBegin(to + 1));
        else
            std::rotate(rowBegin(to), rowBegin(from), rowBegin(from + 1));
        for (size_t i = 0; i < cells.size(); ++i)
            fCells.SetItemAt(static_cast<ArrayIndexT>(i + 1), &cells[i]);
    }
    RefreshTable();
}

// ---- columns ---------------------------------------------------------------------------------

void FStatTable::InsertEmptyColumnAt(SInt32 index)
{
    AssertMsg_(index >= 0 && index < fColumns + 1, "idx < fCols + 1");
    ShapeChanged();
    // Goes from the bottom row up, so that an insertion does not shift the rows still to come.
    // With 2 rows of 3 columns and index 1, the cells go in at positions 5 and then 2.
    for (SInt32 r = fRows - 1; r >= 0; --r) {
        StatCellInfo* cell = new StatCellInfo;
        fCells.InsertItemsAt(1, static_cast<ArrayIndexT>(r * fColumns + index + 1), &cell);
    }
    // The positions above are reckoned with the old width, so the count may change only after the
    // loop.
    ++fColumns;
    if (SStringTable* cache = GetCacheTable()) cache->InsertColumn(index);
    RefreshTable();
}

void FStatTable::DeleteColumn(SInt32 column)
{
    if (column < 0 || column >= fColumns) return;
    ShapeChanged();
    if (SStringTable* cache = GetCacheTable()) cache->DeleteColumn(column);
    // Bottom row first, again so that the positions of the rows above stay right while fColumns
    // still holds the old width.
    for (SInt32 r = fRows - 1; r >= 0; --r) {
        const ArrayIndexT index = ArrayIndex(r, column);
        StatCellInfo* cell = nullptr;
        fCells.FetchItemAt(index, &cell);
        fCells.RemoveItemsAt(1, index);
        delete cell;
    }
    --fColumns;
    RefreshTable();
}

void FStatTable::MoveColumn(SInt32 from, SInt32 to)
{
    if (from < 0 || from >= fColumns || to < 0 || to >= fColumns) return;
    if (from != to) ShapeChanged();
    SStringTable* cache = GetCacheTable();
    FitStatCacheShape(cache, fRows, fColumns);
    if (cache != nullptr) cache->MoveColumn(from, to);
    if (from != to) {
        // A move stays within the span of its own row, so the positions of the other rows do not
        // change and their order is free.
        for (SInt32 r = 0; r < fRows; ++r)
            fCells.MoveItem(ArrayIndex(r, from), ArrayIndex(r, to));
    }
    RefreshTable();
}
