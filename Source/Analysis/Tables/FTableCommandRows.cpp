/*
 * Turns a grid selection into line numbers of the source text and cuts those lines out, and
 * separately picks the population entry that answers for a cell. The line list comes out sorted
 * and without duplicates, which the removal step relies on. The functions keep no state and reach
 * the grid only through the callbacks passed in.
 */
#include "Source/Analysis/Tables/FTableCommandRows.h"

#include "SClass/Strings/SString.h"

#include <algorithm>
#include <set>

namespace tablecommands {

std::vector<SInt32> SourceLinesToDelete(const std::vector<SInt32>& selectedRows, SInt32 tableRows,
                                        bool summaryShown, const std::function<SInt32(SInt32)>& lineOfRow)
{
    std::set<SInt32> lines;
    for (SInt32 row : selectedRows) {
        if (summaryShown && row > tableRows)
            continue;
        const SInt32 line = lineOfRow(row);
        // A summary row has no source line; neither the title line nor the
        // empty piece after the last carriage return may go.
        if (line >= 1 && line <= tableRows)
            lines.insert(line);
    }
    return std::vector<SInt32>(lines.begin(), lines.end());
}

void RemoveSourceLines(const SString& source, const std::vector<SInt32>& lines, SString& out)
{
    out.Clear();
    const char* p = source.Data();
    const SInt32 n = source.Length();
    SInt32 line = 0;
    SInt32 start = 0;
    for (SInt32 i = 0; i <= n; ++i) {
        if (i < n && p[i] != '\r')
            continue;
        const SInt32 end = i < n ? i + 1 : i;   // the carriage return goes with its line
        // The binary search needs lines in ascending order. With source "T\rA\rB\r" and lines {1},
        // pieces 0 and 2 and the empty piece 3 stay, which gives "T\rB\r".
        if (!std::binary_search(lines.begin(), lines.end(), line))
            out.Append(p + start, end - start);
        start = end;
        ++line;
    }
}

SInt32 PopulationEntryForCell(SInt32 row, SInt32 column, SInt32 tableRows, SInt32 tableColumns,
                              const std::function<bool(SInt32)>& isSet)
{
    if (row < 1 || row > tableRows || column < 1 || column > tableColumns)
        return -1;
    // Entries count from 0, cells from 1. With 3 columns, cell (2, 2) has rowStart 3, so entry 4
    // is tried first, then 5, then 3.
    const SInt32 rowStart = (row - 1) * tableColumns;
    if (isSet(rowStart + column - 1))
        return rowStart + column - 1;
    for (SInt32 c = column + 1; c <= tableColumns; ++c)
        if (isSet(rowStart + c - 1))
            return rowStart + c - 1;
    for (SInt32 c = 1; c < column; ++c)
        if (isSet(rowStart + c - 1))
            return rowStart + c - 1;
    return -1;
}

}  // namespace tablecommands
