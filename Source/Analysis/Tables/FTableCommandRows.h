#pragma once
// What the table window's selection commands work out before they touch the
// viewer: the source lines that deleting selected rows removes, and the
// cell whose population stands for a selected cell.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <functional>
#include <vector>

namespace tablecommands {

// The data lines (1 = the first line after the titles) that deleting the
// selected grid rows removes, each once, ascending. selectedRows are grid
// rows in any order; with summaryShown only data rows (at most tableRows)
// are taken. lineOfRow gives the data line a grid row shows (-1 for none);
// lines outside 1 ... tableRows are never removed.
std::vector<SInt32> SourceLinesToDelete(const std::vector<SInt32>& selectedRows, SInt32 tableRows,
                                        bool summaryShown, const std::function<SInt32(SInt32)>& lineOfRow);

// The source (lines ended by carriage returns) without the given lines
// (0 being the title line); the other lines keep their order and ends.
void RemoveSourceLines(const SString& source, const std::vector<SInt32>& lines, SString& out);

// The index ((row - 1) * columns + column - 1) of the cell-node entry that
// gives a cell's population: the cell's own when set, else the first set
// entry of its row scanning right from the next column and then from
// column 1; -1 for none or for a cell below the data rows.
SInt32 PopulationEntryForCell(SInt32 row, SInt32 column, SInt32 tableRows, SInt32 tableColumns,
                              const std::function<bool(SInt32)>& isSet);

}  // namespace tablecommands
