#pragma once
// A table of text cells (rows and columns from 1) with one selected cell;
// a selection by the person broadcasts the table's message with the cell.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LTableView.h"  // STableCell

#include <string>
#include <vector>

class LTextTableView : public LControl {
public:
    enum { class_ID = 'tabv' };
    LTextTableView(const SPaneInfo& inPaneInfo, MessageT inMessage, UInt32 inRows, UInt32 inCols);
    // Layout keys: rows, cols, colwidth, rowheight.
    explicit LTextTableView(LStream* inStream);

    void GetTableSize(UInt32& outRows, UInt32& outCols) const { outRows = mRows; outCols = mCols; }
    void InsertRows(UInt32 inHowMany, UInt32 inAfterRow);
    void InsertCols(UInt32 inHowMany, UInt32 inAfterCol);
    void RemoveRows(UInt32 inHowMany, UInt32 inFromRow);
    void RemoveAllRows();
    Boolean IsValidCell(const STableCell& inCell) const;
    // Mac Roman; setting a cell outside the table does nothing.
    void SetCellData(const STableCell& inCell, const std::string& inText);
    std::string GetCellData(const STableCell& inCell) const;
    // {0,0} when none.
    STableCell GetSelectedCell() const { return mSelected; }
    void SelectCell(const STableCell& inCell);
    void UnselectAllCells();

protected:
    void CreateWidgetSelf() override;
    void RebuildTable();
    void SelectCellQuietly(const STableCell& inCell);

    UInt32 mRows = 0;
    UInt32 mCols = 0;
    SInt16 mColWidth = 80;
    SInt16 mRowHeight = 18;
    std::vector<std::string> mCells;  // row by row
    STableCell mSelected = {0, 0};
};
