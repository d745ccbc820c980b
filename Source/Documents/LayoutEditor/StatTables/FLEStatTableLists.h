#pragma once
// The lists a layout statistic table is made from: one row record per
// sample row, one column record per column, one title per column (the
// first for the sample column; lines separated by carriage returns). The
// arrays hold owned pointers to the records.
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/SampleIDT.h"

class LArray;

// QYML piece types of a column.
enum : UInt8 {
    kStatTableText = 0,
    kStatTableKeyword = 1,
    kStatTableStatistic = 2,
    kStatTableProperty = 3
};

struct FLEStatTableRow {
    SampleIDT sample;
    SString path;
    bool control = false;
};

struct FLEStatTableColumn {
    SString path;
    UInt8 pieceType = kStatTableText;
    // Keyword, statistic (":" parameter) or property name.
    SString command;
};

// Appends an owned record to a list of pointers.
void AppendStatTableRow(LArray& rows, FLEStatTableRow* row);
void AppendStatTableColumn(LArray& columns, FLEStatTableColumn* column);
// The record at 0-based index (null outside the list).
FLEStatTableRow* StatTableRowAt(const LArray& rows, SInt32 index);
FLEStatTableColumn* StatTableColumnAt(const LArray& columns, SInt32 index);
// Deletes every record of the lists and empties them.
void DisposeStatTableLists(LArray& rows, LArray& columns);
