#pragma once
// A string table that presents itself row by row: per-column widths,
// per-row heights and text traits (or one entry for the whole table), a
// selection flag per row, per-cell text colours, margins, gaps and grid
// lines. It draws itself, or one row, through the recording drawing layer,
// so the same drawing serves windows, pictures and printing. Rows and
// columns count from 0.
#include "Platform/Framework/LArray.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SStringTable.h"

#include <vector>

class Pic;

struct SCellColor {
    UInt32 row;
    UInt32 column;
    RGBColor color;
};

class SStringTableByRow : public SStringTable {
public:
    explicit SStringTableByRow(SInt32 columns = 0);
    ~SStringTableByRow() override;

    using SStringTable::ExpandTo;
    using SStringTable::Sort;

    void Clear() override;
    void ExpandTo(SInt32 rows) override;
    // Bare text widths per column (the gap and grid are the layout's); the
    // result is their sum.
    SInt32 CalcColumnWidths(LArray& outWidths, UInt32 inFirstRow) const override;
    SInt32 CalcColumnWidths(std::vector<SInt32>& outWidths, UInt32 inFirstRow) const;
    void DeleteRow(UInt32 row) override;
    void InsertRow(UInt32 row) override;
    void CopyRow(UInt32 from, UInt32 to) override;
    void MoveRow(SInt32 from, SInt32 to) override;
    void CopyArray(const SStringTable& other) override;
    virtual void SizeWidthsToText(UInt32 inFirstRow);
    virtual bool GetNextUnselected(SInt32 inStart, SInt32& outRow);
    // Hooks through which views learn of changes; nothing here.
    virtual void SelectionChanged() {}
    // The caller owns the picture.
    virtual Pic* GetPic();
    virtual void DimensionsChanged() {}

    // Refused (1, or 2 with row 0 kept first) while per-row heights, traits
    // or cell colours would not follow the rows; 0 when sorted.
    SInt32 Sort(SInt32 column, bool ascending, bool keepRow0First);

    // ---- layout ------------------------------------------------------------------------
    void SetGrid(SInt32 columnGridWidth, SInt32 rowGridWidth, const RGBColor& color);
    void SetSpacing(SInt32 topMargin, SInt32 leftMargin, UInt32 columnGap, UInt32 rowGap);
    void SetColWidth(SInt32 column, SInt32 width);
    SInt32 GetColWidth(SInt32 column) const;
    SInt32 CountColWidths() const { return static_cast<SInt32>(fColumnWidths.size()); }
    void SetTableRowHeight(SInt32 height);
    void SetRowHeight(SInt32 row, SInt32 height);
    void SetTableTextTraits(const TextTraitsRecord& traits);
    void SetTableTextTraits(ResIDT traitsID);
    void SetRowTextTraits(SInt32 row, const TextTraitsRecord& traits);
    void SetRowTextTraits(SInt32 row, ResIDT traitsID);
    // Traits for a text-traits ID, as the framework's text traits give them.
    static void LoadTextTraits(ResIDT traitsID, TextTraitsRecord& outTraits);

    SInt32 GetRowHeight(SInt32 row) const;
    TextTraitsRecord GetRowTextTraits(SInt32 row) const;
    SInt32 CountRowHeights() const { return static_cast<SInt32>(fRowHeights.size()); }
    SInt32 CountRowTextTraits() const { return static_cast<SInt32>(fRowTraits.size()); }
    SInt32 GetWidth() const;
    SInt32 GetHeight() const;

    // ---- selection -----------------------------------------------------------------------
    bool SetRowSelected(SInt32 row, bool on, bool quiet);
    void InvertRowSelection(SInt32 row);
    void ClearAllSelections(bool notify);
    bool GetRowSelected(SInt32 row) const;
    bool IsSelected(SInt32 row) const { return GetRowSelected(row); }
    bool GetNextSelected(SInt32 start, SInt32& outRow) const;
    bool GetPreviousSelected(SInt32 start, SInt32& outRow) const;
    SInt32 GetFirstSelected() const;
    SInt32 SelectionCount() const;
    bool AnySelected() const { return SelectionCount() > 0; }
    bool SingleSelection() const { return SelectionCount() == 1; }
    virtual void DeleteSelectedRows();

    // ---- cell colours ----------------------------------------------------------------------
    // The 1-based position of the override and its colour, or -1.
    SInt32 GetOverrideColor(SInt32 row, SInt32 column, RGBColor& outColor) const;
    // Null removes the override.
    void SetOverrideColor(SInt32 row, SInt32 column, const RGBColor* color);
    SInt32 CountOverrideColors() const { return static_cast<SInt32>(fCellColors.size()); }

    // ---- geometry (the table's own coordinates, margins included for hits) -------------------
    bool PixelToCol(SInt32 x, SInt32& outColumn) const;
    bool PixelToRow(SInt32 y, SInt32& outRow) const;
    // The band of a row: height + row gap + row grid width.
    SInt32 RowBand(SInt32 row) const;
    // The sum of the bands of the rows before row.
    SInt32 RowTop(SInt32 row) const;
    Rect GetRowRect(SInt32 row) const;
    Rect GetCellRect(SInt32 row, SInt32 column) const;

    // ---- drawing ------------------------------------------------------------------------------
    void DrawTable(const Rect& frame);
    // Only the rows whose bands meet inVisibleTop..inVisibleBottom (table
    // coordinates); the grid likewise. Drawing happens inOffsetV above the
    // table's coordinates (tables taller than 16-bit coordinates draw near
    // their visible part). DrawTable is this over everything.
    void DrawTableRows(const Rect& frame, SInt32 inVisibleTop, SInt32 inVisibleBottom, SInt32 inOffsetV = 0);
    void DrawRowAt(SInt32 row, const Rect& frame);

    // Set directly by callers.
    SInt32 fMinColumnWidth = 0;
    UInt32 fHeaderRepeat = 0;
    bool fColorColumnOn = false;
    SInt32 fColorColumn = -1;

protected:
    // One line of the drawing: row's band from top (drawing coordinates).
    virtual void DrawOneRow(SInt32 row, SInt32 top, const Rect& frame, SInt32 drawnColumns);
    SInt32 DrawnColumns() const;
    // The width the drawn columns take with their gaps and grid lines.
    SInt32 GridSpan(SInt32 drawnColumns) const;
    // A grid line after each drawn column, from the frame's top to inLastY.
    void DrawColumnGrid(const Rect& frame, SInt32 drawnColumns, short inLastY) const;
    // Bumped on every change of heights, gaps, grid or rows, so that the
    // cached row tops are rebuilt.
    void GeometryChanged() { ++fGeometryVersion; }
    void EnsureRowTops() const;

    std::vector<SInt32> fColumnWidths;
    std::vector<SInt32> fRowHeights;
    std::vector<TextTraitsRecord> fRowTraits;
    std::vector<UInt8> fSelected;
    SInt32 fTopMargin = 0;
    SInt32 fLeftMargin = 0;
    UInt32 fColumnGap = 0;
    UInt32 fRowGap = 0;
    bool fTableWideTraits = false;
    bool fTableWideHeight = false;
    SInt32 fRowGridWidth = 0;
    SInt32 fColumnGridWidth = 0;
    RGBColor fGridColor = {0, 0, 0};
    std::vector<SCellColor> fCellColors;

private:
    // Tops of the rows (prefix sums of the bands), valid for one geometry.
    mutable std::vector<SInt64> fRowTops;
    mutable UInt64 fRowTopsVersion = ~UInt64{0};
    mutable SInt32 fRowTopsRows = -1;
    UInt64 fGeometryVersion = 0;
};
