/*
 * Keeps a grid of fixed-size items row by row in one handle. The allocated dimensions set the
 * distance between rows, while the used dimensions record how far cells have been asked for.
 * GetPointerTo resolves the append index, grows the grid through ExpandTo and raises the used
 * counts; DeleteColumns closes the gap inside the existing allocation. Growth can move the
 * storage, so a cell pointer must be fetched again after it.
 */
#include "SClass/ListsAndIterators/SMatrix.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cstring>

SBaseMatrix::SBaseMatrix()
    : fItemSize(1), fUsedRows(0), fUsedColumns(0), fAllocatedRows(0), fAllocatedColumns(0), fData(nullptr)
{
}

SBaseMatrix::~SBaseMatrix()
{
    if (fData)
        SMemoryManager::MyDisposeHandle(fData, __FILE__, __LINE__, kStreamValueUntagged);
}

void SBaseMatrix::Clear()
{
    if (fData)
        SMemoryManager::MyDisposeHandle(fData, __FILE__, __LINE__, kStreamValueUntagged);
    fData = nullptr;
    // Zero dimensions must go with the null handle, because ExpandTo compares against them to
    // decide whether to allocate.
    fUsedRows = fUsedColumns = fAllocatedRows = fAllocatedColumns = 0;
}

void SBaseMatrix::Initialize(SInt32 rows, SInt32 columns, SInt32 itemSize)
{
    // The old contents go first, since they were laid out for the previous item size.
    Clear();
    fItemSize = itemSize > 0 ? itemSize : 1;
    ExpandTo(rows, columns);
}

void SBaseMatrix::ExpandTo(SInt32 rows, SInt32 columns)
{
    if (rows < fAllocatedRows && columns < fAllocatedColumns)
        return;
    // Neither dimension shrinks, so asking for more of one keeps the other as it is.
    const SInt32 newRows = std::max(fAllocatedRows, rows);
    const SInt32 newCols = std::max(fAllocatedColumns, columns);
    if (newRows == fAllocatedRows && newCols == fAllocatedColumns)
        return;
    // Computed in 64 bits so the limit test sees the true size: 50,000 by 50,000 one-byte items
    // come to 2,500,000,000, which a signed 32-bit value cannot hold.
    const SInt64 bytes64 = static_cast<SInt64>(newRows) * newCols * fItemSize;
    if (newRows < 0 || newCols < 0 || bytes64 >= MoreMemoryThanWeCanConceiveOf)
        Throw_(memFullErr);
    const SInt32 bytes = static_cast<SInt32>(bytes64);

    if (!fData) {
        Handle h = SMemoryManager::MyNewHandle(bytes, __FILE__, __LINE__, kStreamValueUntagged);
        if (!h)
            Throw_(memFullErr);
        std::memset(*h, 0, static_cast<size_t>(bytes));
        fData = h;
    } else {
        SMemoryManager::MySetHandleSize(fData, bytes, __FILE__, __LINE__, kStreamValueUntagged);
        // Read after the resize, which may have moved the block.
        char* base = *fData;
        const size_t oldRowBytes = static_cast<size_t>(fAllocatedColumns) * fItemSize;
        const size_t newRowBytes = static_cast<size_t>(newCols) * fItemSize;
        if (newCols > fAllocatedColumns) {
            // Rows move to their new places from the last down; row 0 stays.
            for (SInt32 r = fAllocatedRows - 1; r >= 0; --r) {
                // Widening 2 rows from 3 to 5 one-byte columns moves row 1 from offset 3 to 5,
                // then zeroes 8 and 9. Row 0 can then zero 3 and 4, where row 1 used to begin. The
                // old and new places overlap, hence memmove.
                if (r > 0)
                    std::memmove(base + r * newRowBytes, base + r * oldRowBytes, oldRowBytes);
                std::memset(base + r * newRowBytes + oldRowBytes, 0, newRowBytes - oldRowBytes);
            }
        }
        if (newRows > fAllocatedRows)
            std::memset(base + fAllocatedRows * newRowBytes, 0,
                        static_cast<size_t>(newRows - fAllocatedRows) * newRowBytes);
    }
    fAllocatedRows = newRows;
    fAllocatedColumns = newCols;
}

void* SBaseMatrix::GetPointerTo(SInt32 row, SInt32 column)
{
    if (row < 0 && row != NextNewElement)
        AssertionFailed("inRow >= 0 or inRow == SBaseMatrix::NextNewElement", __FILE__, __LINE__);
    if (column < 0 && column != NextNewElement)
        AssertionFailed("inCol >= 0 or inCol == SBaseMatrix::NextNewElement", __FILE__, __LINE__);
    if (row == NextNewElement)
        row = fUsedRows;
    if (column == NextNewElement)
        column = fUsedColumns;
    // Catches runaway indices before they allocate: with 4 rows allocated, row 14 passes and row
    // 15 is reported.
    if (row - fAllocatedRows > 10 || column - fAllocatedColumns > 10)
        AssertionFailed("false", __FILE__, __LINE__);
    if (row >= fAllocatedRows || column >= fAllocatedColumns)
        ExpandTo(row + 1, column + 1);
    // Asking for an address counts as use, even if the caller only reads the cell.
    fUsedRows = std::max(fUsedRows, row + 1);
    fUsedColumns = std::max(fUsedColumns, column + 1);
    // The stride is the allocated column count, not the used one. With 5 allocated columns and
    // 4-byte items, row 2, column 3 lies at (2 * 5 + 3) * 4 = 52.
    return *fData + (static_cast<size_t>(row) * fAllocatedColumns + column) * fItemSize;
}

void SBaseMatrix::DeleteColumns(SInt32 first, SInt32 n)
{
    if (first < 0 || n <= 0 || first >= fAllocatedColumns || !fData)
        return;
    // Cuts n to the columns that exist from first on: with 5 columns, first 3 and n 9 give 2.
    const SInt32 k = std::min(n, fAllocatedColumns - first);
    char* base = *fData;
    const size_t rowBytes = static_cast<size_t>(fAllocatedColumns) * fItemSize;
    for (SInt32 r = 0; r < fUsedRows; ++r) {
        char* row = base + r * rowBytes;
        // Each row closes up within its own stride. Deleting 2 columns from column 1 of 5 moves
        // columns 3 and 4 to 1 and 2.
        std::memmove(row + static_cast<size_t>(first) * fItemSize, row + static_cast<size_t>(first + k) * fItemSize,
                     static_cast<size_t>(fAllocatedColumns - first - k) * fItemSize);
    }
    fUsedColumns = std::max(0, fUsedColumns - k);
}
