/*
 * Sets up a table view with one size for rows, one for columns, a fixed record per cell and single
 * selection. InitTable attaches the three helpers first and then inserts the cells, so that each
 * helper grows with the table.
 */
#include "Platform/PowerPlant/LTable.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <algorithm>

LTable::LTable(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, UInt32 inRows, UInt32 inCols,
               UInt16 inRowHeight, UInt16 inColWidth, UInt32 inCellSize)
    : LTableView(inPaneInfo, inViewInfo)
{
    InitTable(inRows, inCols, inRowHeight, inColWidth, inCellSize);
}

LTable::LTable(LStream* inStream) : LTableView(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    auto count = [&obj](const char* key, SInt32 dflt) { return static_cast<UInt32>(std::max<SInt32>(0, obj.GetNumber(key, dflt))); };
    auto size = [&obj](const char* key, SInt32 dflt) {
        // Keeps sizes from 1 to 32767, so a cell has some area and the value fits the 16-bit type.
        return static_cast<UInt16>(std::clamp<SInt32>(obj.GetNumber(key, dflt), 1, 0x7FFF));
    };
    InitTable(count("rows", 0), count("cols", 0), size("rowheight", 16), size("colwidth", 50), count("cellsize", 4));
}

void LTable::InitTable(UInt32 inRows, UInt32 inCols, UInt16 inRowHeight, UInt16 inColWidth, UInt32 inCellSize)
{
    mClassID = class_ID;
    SetTableGeometry(new LTableMultiGeometry(this, inColWidth, inRowHeight));
    SetTableSelector(new LTableMultiSelector(this));
    SetTableStorage(new LTableArrayStorage(this, inCellSize));
    InsertCols(inCols, 0);
    InsertRows(inRows, 0);
}

Boolean LTable::ClickSelect(const STableCell& inCell, const SMouseDownEvent&)
{
    // The selector's own click handling is bypassed, so Shift and Command do not extend the
    // selection.
    if (!CellIsSelected(inCell)) {
        UnselectAllCells();
        SelectCell(inCell);
    }
    return true;
}

void LTable::DrawCell(const STableCell& inCell, const Rect& inLocalRect)
{
    PenNormal();
    MoveTo(inLocalRect.left, static_cast<SInt16>(inLocalRect.bottom - 1));
    LineTo(static_cast<SInt16>(inLocalRect.right - 1), static_cast<SInt16>(inLocalRect.bottom - 1));
    LineTo(static_cast<SInt16>(inLocalRect.right - 1), inLocalRect.top);
    if (CellIsSelected(inCell)) {
        // Leaves the grid lines uninverted: a cell 50 by 16 has its lines at 49 and 15, and 49 by
        // 15 pixels are inverted.
        Rect inside = inLocalRect;
        inside.right = static_cast<SInt16>(inside.right - 1);
        inside.bottom = static_cast<SInt16>(inside.bottom - 1);
        InvertRect(&inside);
    }
}
