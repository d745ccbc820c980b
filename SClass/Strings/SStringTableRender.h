#pragma once
// Renders a string table as a framed grid into the current picture: one set
// of text traits, margins and justification for the table, with text traits
// per row or column, border widths and colours per row (below it) and per
// column (right of it), and a background colour per cell. Rows and columns
// count from 0; cell texts are drawn on one line.
#include "Platform/Toolbox/MacTypes.h"

#include <map>
#include <utility>
#include <vector>

class SStringTable;

class SStringTableRender {
public:
    // A border line: width 0 draws none.
    struct Border {
        SInt16 width = 0;
        RGBColor color{0, 0, 0};
    };

    // The table stays the caller's and must outlive the renderer.
    explicit SStringTableRender(const SStringTable& table);

    void SetTextTraits(const TextTraitsRecord& traits) { fTraits = traits; }
    void SetOuterBorder(SInt16 width, const RGBColor& color) { fOuter = {width, color}; }
    void SetBackground(const RGBColor& color) { fBackground = color; }
    // Lines between all rows and columns that have no border of their own.
    void SetInnerBorders(SInt16 width, const RGBColor& color) { fInner = {width, color}; }
    // Horizontal: 0 left, 1 centred, -1 right. Vertical: 0 top, 1 centred,
    // 2 bottom.
    void SetJustification(SInt16 horizontal, SInt16 vertical)
    {
        fHJust = horizontal;
        fVJust = vertical;
    }
    void SetMargins(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right);
    void SetRowBorder(SInt32 row, SInt16 width, const RGBColor& color) { fRowBorders[row] = {width, color}; }
    void SetColumnBorder(SInt32 column, SInt16 width, const RGBColor& color) { fColumnBorders[column] = {width, color}; }
    // Row traits win over column traits, which win over the table's.
    void SetRowTextTraits(SInt32 row, const TextTraitsRecord& traits) { fRowTraits[row] = traits; }
    void SetColumnTextTraits(SInt32 column, const TextTraitsRecord& traits) { fColumnTraits[column] = traits; }
    void SetCellBackground(SInt32 row, SInt32 column, const RGBColor& color) { fCellBackgrounds[{row, column}] = color; }
    bool GetCellBackground(SInt32 row, SInt32 column, RGBColor& outColor) const;

    // Measures the table; outSize (when given) receives (0, 0, height, width).
    void PrepareForRendering(Rect* outSize);
    // Draws at (0, 0) of the current port or picture (prepares first when
    // not prepared); without drawBackground the table and cell backgrounds
    // are left out.
    void Render(bool drawBackground);

    // After preparing: a cell's box, borders excluded.
    Rect CellRect(SInt32 row, SInt32 column) const;
    SInt32 Rows() const { return static_cast<SInt32>(fRowHeights.size()); }
    SInt32 Columns() const { return static_cast<SInt32>(fColumnWidths.size()); }

private:
    TextTraitsRecord TraitsOf(SInt32 row, SInt32 column) const;
    Border RowBorder(SInt32 row) const;
    Border ColumnBorder(SInt32 column) const;

    const SStringTable& fTable;
    TextTraitsRecord fTraits{};
    Border fOuter;
    Border fInner;
    RGBColor fBackground{65535, 65535, 65535};
    SInt16 fHJust = 0;
    SInt16 fVJust = 0;
    SInt16 fTop = 0, fLeft = 0, fBottom = 0, fRight = 0;
    std::map<SInt32, Border> fRowBorders;
    std::map<SInt32, Border> fColumnBorders;
    std::map<SInt32, TextTraitsRecord> fRowTraits;
    std::map<SInt32, TextTraitsRecord> fColumnTraits;
    std::map<std::pair<SInt32, SInt32>, RGBColor> fCellBackgrounds;
    std::vector<SInt32> fColumnWidths, fColumnLefts;
    std::vector<SInt32> fRowHeights, fRowTops;
    std::vector<SInt16> fRowAscents;
    SInt32 fWidth = 0, fHeight = 0;
    bool fPrepared = false;
};
