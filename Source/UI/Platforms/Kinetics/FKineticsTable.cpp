/*
 * Makes the time-series pane's selection follow the table's: after a click the selected cells are
 * read back, and their slices replace whatever the pane had selected.
 */
#include "Source/UI/Platforms/Kinetics/FKineticsTable.h"

#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/Platforms/Kinetics/GTimeSeriesPane.h"

#include <set>

void FKineticsTable::ClickCell(const STableCell& cell, const SMouseDownEvent& event)
{
    FGraphTable::ClickCell(cell, event);
    SelectionChanged();
}

void FKineticsTable::SelectionChanged()
{
    if (fPane == nullptr) {
        AssertionFailed("fPane", __FILE__, __LINE__);
        return;
    }
    fPane->UnselectAll();
    // Several selected cells can share a row; the set lets each row through once, so row 5 selects
    // slice 3 once.
    std::set<UInt32> rows;
    for (const STableCell& cell : GetSelectedCells())
        // The header and "All Events" rows stand for no slice.
        if (cell.row >= 3 && rows.insert(cell.row).second) fPane->SelectNthRange(SInt16(cell.row - 2));
    fPane->Refresh();
}
