/*
 * Pairs each row or column record with a size, so that old sizes can be matched to new records by
 * content. Assignment copies the identity and equality compares it without the size.
 */
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableSizes.h"

#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

namespace {

// An empty path stands for the whole sample, as "Ungated" does.
bool StatSizePathsEqual(const SString& a, const SString& b)
{
    const SString ungated(kText_UngatedName);
    return (a.IsEmpty() ? ungated : a).IsEqual(b.IsEmpty() ? ungated : b);
}

}  // namespace

FLEStatTableRowSize& FLEStatTableRowSize::operator=(const FLEStatTableRow& row)
{
    sample = row.sample;
    path = row.path;
    control = row.control;
    // The size is not part of the source record, so it must be stored after the assignment.
    height = 0;
    return *this;
}

bool FLEStatTableRowSize::operator==(const FLEStatTableRowSize& other) const
{
    return sample.sampleID == other.sample.sampleID && StatSizePathsEqual(path, other.path);
}

FLEStatTableColumnSize& FLEStatTableColumnSize::operator=(const FLEStatTableColumn& column)
{
    path = column.path;
    pieceType = column.pieceType;
    command = column.command;
    width = 0;
    return *this;
}

bool FLEStatTableColumnSize::operator==(const FLEStatTableColumnSize& other) const
{
    if (pieceType != other.pieceType)
        return false;
    // This relies on the order of the piece types: statistics (2) and properties (3) depend on a
    // subset, so their paths count too.
    if (pieceType > kStatTableKeyword)
        return command.IsEqual(other.command) && StatSizePathsEqual(path, other.path);
    return command.IsEqual(other.command);
}

void StatTableSizeLists(FLEStatTable& table, LArray*& widths, LArray*& heights)
{
    widths = nullptr;
    heights = nullptr;
    table.GetRenderTable().GetTableDimensions(widths, heights, true);
}
