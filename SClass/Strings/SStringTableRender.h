#pragma once
// A string table that draws itself as a formatted grid through the recording
// layer, so it lands in whatever picture records. Each cell has a 32-byte
// format whose colours and text style are 1-based indexes into two shared
// lists (0 = the table's own value) and whose -1 values fall back to the
// table's defaults. Widths and heights of 0 or more are fixed; a negative one
// is automatic and holds the complement of its last measured size.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SStringTable.h"

class SCommonStreamIO;

// Four side values in pixels, in the order top, left, bottom, right.
struct STCF_4ValueF {
    float value[4];
};

class SStringTableRender : public SStringTable {
public:
    enum { kSideTop = 0, kSideLeft = 1, kSideBottom = 2, kSideRight = 3 };

    SStringTableRender();
    SStringTableRender(const SStringTableRender&) = delete;
    SStringTableRender& operator=(const SStringTableRender&) = delete;
    ~SStringTableRender() override;

    // ---- the string table's shape, kept in step with the formats ----------------
    SInt32 GetSize() const override;   // characters plus the five arrays' bytes
    void Clear() override;             // strings, formats, lists, sizes; defaults stay
    using SStringTable::ExpandTo;
    void ExpandTo(SInt32 rows, SInt32 columns) override;
    void DeleteRow(UInt32 row) override;
    void InsertRow(UInt32 row) override;
    void CopyRow(UInt32 from, UInt32 to) override;   // not supported: a failed check
    void MoveRow(SInt32 from, SInt32 to) override;

    // ---- drawing ---------------------------------------------------------------------
    // Measures automatic sizes when the strings changed since the last
    // measure; size, when given, becomes (0, 0, total height, total width).
    virtual void PrepareForRendering(Rect* size);
    // Draws with the top-left corner at (0, 0) of the current coordinates.
    virtual void Render(bool measureFirst);

    // ---- the formatting stream (the strings travel apart) -----------------------------
    // Damaged data throws err_BadStreamData and leaves the table cleared of formats.
    virtual bool StreamFormattingFrom(SCommonStreamIO& stream);
    virtual bool StreamFormattingTo(SCommonStreamIO& stream);

    // ---- table defaults ------------------------------------------------------------------
    void SetTableTextTraits(const TextTraitsRecord& traits) { fTableTraits = traits; }
    void SetTableBackgroundColor(const RGBColor& color) { fTableBackground = color; }
    void SetTableBorderColor(const RGBColor& color) { fTableBorderColor = color; }
    void SetTableOuterBorderColor(const RGBColor& color) { fOuterBorderColor = color; }
    void SetTableOuterBorderWidth(float pixels);
    void SetTableBorderPenWidth(float pixels);
    void SetTableTextMargins(STCF_4ValueF& margins);
    // 0-2 are kept, anything else becomes 0.
    void SetTableJustificationHorizontal(SInt8 justification);
    void SetTableJustificationVertical(SInt8 justification);
    // The smallest size an automatic or fixed row and column is drawn at.
    void SetMinimumSizes(SInt32 rowHeight, SInt32 colWidth)
    {
        fMinRowHeight = rowHeight;
        fMinColWidth = colWidth;
    }

    // ---- cell formats (0-based; each grows the grid to hold the cell) ----------------------
    void SetCellTextTraits(SInt32 row, SInt32 col, const TextTraitsRecord* traits);
    void SetCellBackgroundColor(SInt32 row, SInt32 col, const RGBColor* color);
    void SetCellBorderColor(SInt32 row, SInt32 col, SInt16 side, const RGBColor* color);
    // Per side: -1 keeps the side, -2 returns it to the table default.
    void SetCellBorderPenWidth(SInt32 row, SInt32 col, STCF_4ValueF& widths);
    // Null leaves that one; 3 and more become 2, below -1 becomes -1.
    void SetCellJustification(SInt32 row, SInt32 col, const SInt8* horizontal, const SInt8* vertical);
    void SetCellFormatDefault(SInt32 row, SInt32 col);
    void SetFormat(SInt32 row, SInt32 col, const STableCellFormat& format);
    void GetFormat(SInt32 row, SInt32 col, STableCellFormat& format);

    // A row's cells over the string table's columns, a column's over its rows.
    void SetRowTextTraits(SInt32 row, const TextTraitsRecord* traits);
    void SetRowBackgroundColor(SInt32 row, const RGBColor* color);
    void SetRowBorderColor(SInt32 row, SInt16 side, const RGBColor* color);
    void SetRowBorderPenWidth(SInt32 row, STCF_4ValueF& widths);
    void SetRowFormatDefault(SInt32 row);
    void SetColTextTraits(SInt32 col, const TextTraitsRecord* traits);
    void SetColBackgroundColor(SInt32 col, const RGBColor* color);
    void SetColBorderColor(SInt32 col, SInt16 side, const RGBColor* color);
    void SetColBorderPenWidth(SInt32 col, STCF_4ValueF& widths);
    void SetColFormatDefault(SInt32 col);

    // ---- effective values of a format ----------------------------------------------------
    void GetCurrentTraits(const STableCellFormat& format, TextTraitsRecord& traits) const;
    void GetCurrentBackgroundColor(const STableCellFormat& format, RGBColor& color) const;
    void GetCurrentBorderColor(const STableCellFormat& format, SInt16 side, RGBColor& color) const;
    void GetCurrentJustification(const STableCellFormat& format, short& horizontal, short& vertical) const;
    // Whole pixels; an edge shared with the cell above or to the left, and
    // the table's edge under an outer border, get pen 0.
    void GetCurrentDrawDimensions(SInt32 row, SInt32 col, const STableCellFormat& format, Rect& margins,
                                  Rect& pens) const;
    void GetTraitsForCell(SInt32 row, SInt32 col, TextTraitsRecord& traits);

    // ---- sizes and geometry -----------------------------------------------------------------
    // Negative = automatic; rows and columns outside the grid are ignored.
    void SetRowHeight(SInt32 row, SInt32 height);
    void SetColWidth(SInt32 col, SInt32 width);
    // The table's own lists (32-bit entries, negative = complement of the measure).
    void GetTableDimensions(LArray*& widths, LArray*& heights, bool measureFirst);
    // The cell under p (walking from 0, the outer border not counted) and its rectangle.
    Rect GetCellRectAt(Point p, SInt32& row, SInt32& col) const;

    // ---- the grid and its lists ---------------------------------------------------------------
    // Grows the format grid to hold (row, col).
    void ExpandTCTArrays(SInt32 row, SInt32 col);
    // Drops styles and colours no cell refers to and renumbers the cells.
    void GarbageCollection();
    SInt32 GetFormatRows() const { return fGridRows; }
    SInt32 GetFormatColumns() const { return fGridCols; }
    SInt32 GetStyleCount() const { return SInt32(fStyles.GetCount()); }
    SInt32 GetColorCount() const { return SInt32(fColors.GetCount()); }

private:
    STableCellFormat* FormatAt(SInt32 row, SInt32 col) const;   // inside the grid
    // A row's cells over the string table's columns, a column's over its rows.
    template <class F>
    void EachCellOfRow(SInt32 row, F f)
    {
        for (SInt32 c = 0, n = GetNCols(); c < n; ++c) f(row, c);
    }
    template <class F>
    void EachCellOfCol(SInt32 col, F f)
    {
        for (SInt32 r = 0, n = GetNRows(); r < n; ++r) f(r, col);
    }
    // The 1-based list index of a style or colour, appended when new; 0 when
    // the list is full even after garbage collection.
    UInt8 StyleIndex(const TextTraitsRecord& traits);
    UInt8 ColorIndex(const RGBColor& color);
    UInt8 ListIndex(LArray& list, const void* item, UInt32 size);
    void DropUnknownIndexes(STableCellFormat& format) const;
    SInt32 SizeAt(const LArray& sizes, SInt32 index) const;   // 0-based, complement undone
    void MeasureAutomaticSizes();
    void DrawCell(SInt32 row, SInt32 col, const Rect& cell);

    SInt32 fMinRowHeight = 0;
    SInt32 fMinColWidth = 0;
    RGBColor fOuterBorderColor;
    SInt16 fOuterBorderWidth = 0;   // hundredths of a pixel
    SInt16 fReserved = 0;
    STableCellFormat fTableFormat;
    TextTraitsRecord fTableTraits;
    RGBColor fTableBackground;
    RGBColor fTableBorderColor;
    SwappableTableCellArray fFormats;
    SInt32 fGridRows = 0;
    SInt32 fGridCols = 0;
    SwappableTraitsArray fStyles;
    SwappableColorLArray fColors;
    SwappableSInt32Array fColWidths;
    SwappableSInt32Array fRowHeights;
};
