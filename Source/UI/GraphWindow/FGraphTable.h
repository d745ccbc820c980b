#pragma once
// FGraphTable: the small results table platform graph windows show beside
// their graph. Text cells with a bold first row and column, numbers right-
// aligned, optional colour swatches that make rows a legend of the graph's
// curves, light grid lines and column widths that follow the window. It
// draws through the recording drawing layer, so its picture and printout
// look as on screen; its text copies are tab-separated with CR line ends.
#include "Platform/PowerPlant/LPane.h"
#include "Platform/PowerPlant/LTableView.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class Pic;

class FGraphTable : public LPane {
public:
    enum { class_ID = 'GrfT' };
    static constexpr SInt16 kDefaultMinColWidth = 65;
    static constexpr SInt16 kSwatchWidth = 12;

    FGraphTable(const SPaneInfo& info, UInt32 rows, UInt32 cols);
    // Layout keys: rows, cols, colwidth, rowheight.
    explicit FGraphTable(LStream* stream);
    ~FGraphTable() override;

    // ---- geometry and cells (rows and columns from 1) ----
    void GetTableSize(UInt32& rows, UInt32& cols) const { rows = fRows; cols = fCols; }
    void InsertRows(UInt32 howMany, UInt32 afterRow);
    void InsertCols(UInt32 howMany, UInt32 afterCol);
    // Removes up to howMany rows (columns) from fromRow (fromCol) on.
    void RemoveRows(UInt32 howMany, UInt32 fromRow);
    void RemoveCols(UInt32 howMany, UInt32 fromCol);
    bool IsValidCell(const STableCell& cell) const;
    SInt16 GetColWidth(UInt32 col) const;
    void SetColWidth(SInt16 width, UInt32 fromCol, UInt32 toCol);
    SInt16 GetRowHeight() const { return fRowHeight; }
    void SetRowHeight(SInt16 height) { fRowHeight = height > 0 ? height : SInt16(1); }
    // The cell's rectangle in local coordinates.
    Rect GetLocalCellRect(const STableCell& cell) const;
    // The cell under a local point; {0, 0} outside every cell.
    STableCell CellAt(Point local) const;
    void SelectCell(const STableCell& cell, bool extend = false);
    void UnselectAllCells();
    // Selected cells, row by row; {0, 0} first when none.
    std::vector<STableCell> GetSelectedCells() const;
    STableCell GetFirstSelectedCell() const;

    // ---- the table's own operations ----
    using LPane::AdaptToNewSurroundings;
    virtual void SetRowBorders(bool on) { fRowBorders = on; }
    virtual void SetColBorders(bool on) { fColBorders = on; }
    virtual void AdaptToNewSurroundings(bool fixedLabelColumn);
    virtual void ClearRow(long row);
    virtual void ClearCol(long col);
    virtual void SetCell(STableCell cell, const char* text);
    virtual void SetCell(STableCell cell, const char* text, long length);
    virtual void SetCell(STableCell cell, float value, long digits);
    virtual void SetCell(STableCell cell, long value);
    virtual void SetCell(STableCell cell, const SString& text);
    virtual void GetCell(STableCell cell, SString& text) const;
    virtual void SetRowColor(unsigned long row, RGBColor color);
    virtual void RemoveRowColor(unsigned long row);
    virtual void CopyTable(const SString& header, SString& text);
    virtual void CopySelection(SString& text);
    virtual void SetMinColSize(short width) { fMinColWidth = width; }
    virtual void SetFirstLegendRow(long row) { fFirstLegendRow = row; }
    virtual long SetFirstLegendRow() const { return fFirstLegendRow; }
    virtual long CumulativeWidth(unsigned long first, unsigned long last) const;
    // A new picture of the whole table; the caller owns it.
    virtual Pic* GetPict();
    // The same as printed: the cells framed by the table's outline.
    virtual Pic* GetPrintPict();
    // Draws the printed panel at its local place.
    virtual void PrintPanelSelf();
    virtual void DrawCellData(const SString& text, const Rect& rect, short justification);

    const TSArray<RGBColor>& GetRowColors() const { return fRowColors; }
    SInt16 GetMinColSize() const { return fMinColWidth; }

    // ---- framework ----
    void AdaptToSuperFrameSize(SInt32 widthDelta, SInt32 heightDelta, Boolean refresh) override;
    void Click(SMouseDownEvent& event) override;
    virtual void DrawCell(const STableCell& cell, const Rect& rect);
    virtual void HiliteCell(const STableCell& cell);
    virtual void ClickCell(const STableCell& cell, const SMouseDownEvent& event);

protected:
    void DrawSelf() override;
    // Draws every cell of the table at its local place.
    void DrawAllCells();

private:
    Pic* RecordTable(bool printed);
    size_t CellIndex(const STableCell& cell) const { return size_t(cell.row - 1) * fCols + (cell.col - 1); }

    UInt32 fRows = 0;
    UInt32 fCols = 0;
    SInt16 fRowHeight = 16;
    std::vector<SInt16> fColWidths;
    std::vector<std::string> fCells;   // row by row
    std::set<std::pair<UInt32, UInt32>> fSelected;

    SInt16 fMinColWidth = kDefaultMinColWidth;
    bool fColBorders = true;
    bool fRowBorders = true;
    TSArray<RGBColor> fRowColors;
    // Past every row until the owner sets it: no legend rows.
    long fFirstLegendRow = 0x7FFFFFFF;
};
