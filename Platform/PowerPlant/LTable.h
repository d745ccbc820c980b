#pragma once
// The simple table: a grid of equal cells (every column one width, every
// row one height unless changed), one fixed-size record per cell and at most
// one selected cell. Layout keys: rows, cols, rowheight (16), colwidth (50)
// and cellsize (bytes per cell, 4). Cells draw a grid line at their right
// and bottom edges; the selected cell is inverted.
#include "Platform/PowerPlant/LTableView.h"

class LTable : public LTableView {
public:
    enum { class_ID = 'tabl' };
    LTable(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, UInt32 inRows, UInt32 inCols,
           UInt16 inRowHeight, UInt16 inColWidth, UInt32 inCellSize);
    explicit LTable(LStream* inStream);

protected:
    // A click selects only the cell under it.
    Boolean ClickSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown) override;
    void DrawCell(const STableCell& inCell, const Rect& inLocalRect) override;

private:
    void InitTable(UInt32 inRows, UInt32 inCols, UInt16 inRowHeight, UInt16 inColWidth, UInt32 inCellSize);
};
