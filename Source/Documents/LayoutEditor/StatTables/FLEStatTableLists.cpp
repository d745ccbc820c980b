/*
 * Stores row and column records as pointers in untyped arrays and hands them back by 0-based
 * index, until the lists are disposed of together with their records.
 */
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTableLists.h"

#include "Platform/Framework/LArray.h"

namespace {

template <class T>
T* StatTableRecordAt(const LArray& list, SInt32 index)
{
    T* record = nullptr;
    // The array counts from 1, so index 0 fetches item 1; a failed fetch gives null.
    if (index < 0 || !list.FetchItemAt(index + 1, &record))
        return nullptr;
    return record;
}

}  // namespace

void AppendStatTableRow(LArray& rows, FLEStatTableRow* row)
{
    rows.AddItem(&row, sizeof row);
}

void AppendStatTableColumn(LArray& columns, FLEStatTableColumn* column)
{
    columns.AddItem(&column, sizeof column);
}

FLEStatTableRow* StatTableRowAt(const LArray& rows, SInt32 index)
{
    return StatTableRecordAt<FLEStatTableRow>(rows, index);
}

FLEStatTableColumn* StatTableColumnAt(const LArray& columns, SInt32 index)
{
    return StatTableRecordAt<FLEStatTableColumn>(columns, index);
}

void DisposeStatTableLists(LArray& rows, LArray& columns)
{
    for (SInt32 i = 0, n = static_cast<SInt32>(rows.GetCount()); i < n; ++i)
        delete StatTableRowAt(rows, i);
    for (SInt32 i = 0, n = static_cast<SInt32>(columns.GetCount()); i < n; ++i)
        delete StatTableColumnAt(columns, i);
    // Emptied only after the deletes, which still read the pointers; the arrays themselves
    // survive.
    rows.RemoveAllItemsAfter(0);
    columns.RemoveAllItemsAfter(0);
}
