#pragma once
// Helpers of the layout statistic table's tests.
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"

#include <vector>

// The entries of a list of sizes, in order.
inline std::vector<SInt32> StatTableSizes(SwappableSInt32Array& list)
{
    std::vector<SInt32> out;
    for (UInt32 i = 1; i <= list.GetCount(); ++i) {
        SInt32 v = 0;
        list.FetchItemAt(ArrayIndexT(i), &v);
        out.push_back(v);
    }
    return out;
}

// The columns of the tables checked against the reference values: the
// cytometer keyword and the ungated event count.
inline void AppendCytometerAndCountColumns(FLEStatTable& table)
{
    auto* cytometer = new FLEStatTableColumn;
    cytometer->pieceType = kStatTableKeyword;
    cytometer->command = "$CYT";
    table.AppendColumn(cytometer);
    auto* events = new FLEStatTableColumn;
    events->pieceType = kStatTableStatistic;
    events->command = "Count";
    events->path = "Ungated";
    table.AppendColumn(events);
}
