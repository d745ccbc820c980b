#pragma once
// Cell access of the statistic table dialog's two lists: reading a cell
// that is not there gives empty text, writing one grows the row.
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

inline SString StatListCell(const SStringTable& inTable, SInt32 inRow, SInt32 inColumn)
{
    const SString* cell = inRow >= 0 && inColumn >= 0 ? inTable.GetCell(inRow, inColumn) : nullptr;
    return cell != nullptr ? *cell : SString();
}

inline void SetStatListCell(SStringTable& inTable, SInt32 inRow, SInt32 inColumn, const SString& inText)
{
    if (inRow < 0 || inColumn < 0)
        return;
    *(*inTable[inRow])[inColumn] = inText;
}
