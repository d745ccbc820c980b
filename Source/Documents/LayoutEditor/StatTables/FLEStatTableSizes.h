#pragma once
// The sizes of a statistic table's rows and columns before its window
// writes new rows and columns: each old record with its height or width,
// recognised again among the new ones by what it shows.
#include "Platform/Framework/LArray.h"
#include "SClass/Strings/SStringTableRender.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableLists.h"

struct FLEStatTableRowSize : FLEStatTableRow {
    SInt32 height = 0;
    // Takes the row's identity; the height becomes 0.
    FLEStatTableRowSize& operator=(const FLEStatTableRow& row);
    // The same sample number and path ("Ungated" and empty alike); batch
    // and reserved numbers and the control mark are not compared.
    bool operator==(const FLEStatTableRowSize& other) const;
};

struct FLEStatTableColumnSize : FLEStatTableColumn {
    SInt32 width = 0;
    FLEStatTableColumnSize& operator=(const FLEStatTableColumn& column);
    // Statistics and properties: the same command on the same subset
    // ("Ungated" and empty alike); texts and keywords: the same command.
    bool operator==(const FLEStatTableColumnSize& other) const;
};

class FLEStatTable;
class LArray;

// The table's rendered row heights (the header row's first when it has
// one) and column widths: the lists themselves, 32-bit entries, so that
// changes to them are the table's. Null when the table has none.
void StatTableSizeLists(FLEStatTable& table, LArray*& widths, LArray*& heights);
