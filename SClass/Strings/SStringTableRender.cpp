#include "SClass/Strings/SStringTableRender.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>

namespace {

SInt16 TableRenderClamp16(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

// Restores the port's font, size and face when the scope ends.
class StTableRenderFont {
public:
    StTableRenderFont()
    {
        GrafPtr port = QyCurrentPort();
        fFont = GetPortTextFont(port);
        fSize = GetPortTextSize(port);
        fFace = GetPortTextFace(port);
    }
    ~StTableRenderFont()
    {
        sPicGraph.TextFont(fFont);
        sPicGraph.TextSize(fSize);
        sPicGraph.TextFace(fFace);
    }
    StTableRenderFont(const StTableRenderFont&) = delete;
    StTableRenderFont& operator=(const StTableRenderFont&) = delete;
    FontInfo Use(const TextTraitsRecord& traits)
    {
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextSize(traits.size);
        sPicGraph.TextFace(traits.style);
        FontInfo info{};
        GetFontInfo(&info);
        return info;
    }

private:
    SInt16 fFont;
    SInt16 fSize;
    Style fFace;
};

}  // namespace

SStringTableRender::SStringTableRender(const SStringTable& table) : fTable(table)
{
    fTraits.size = 12;
    fTraits.fontNumber = 0;
}

void SStringTableRender::SetMargins(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right)
{
    fTop = top;
    fLeft = left;
    fBottom = bottom;
    fRight = right;
}

bool SStringTableRender::GetCellBackground(SInt32 row, SInt32 column, RGBColor& outColor) const
{
    auto it = fCellBackgrounds.find({row, column});
    if (it == fCellBackgrounds.end()) return false;
    outColor = it->second;
    return true;
}

TextTraitsRecord SStringTableRender::TraitsOf(SInt32 row, SInt32 column) const
{
    if (auto it = fRowTraits.find(row); it != fRowTraits.end()) return it->second;
    if (auto it = fColumnTraits.find(column); it != fColumnTraits.end()) return it->second;
    return fTraits;
}

SStringTableRender::Border SStringTableRender::RowBorder(SInt32 row) const
{
    if (auto it = fRowBorders.find(row); it != fRowBorders.end()) return it->second;
    return fInner;
}

SStringTableRender::Border SStringTableRender::ColumnBorder(SInt32 column) const
{
    if (auto it = fColumnBorders.find(column); it != fColumnBorders.end()) return it->second;
    return fInner;
}

void SStringTableRender::PrepareForRendering(Rect* outSize)
{
    const SInt32 rows = std::max<SInt32>(fTable.GetNRows(), 0);
    const SInt32 columns = std::max<SInt32>(fTable.GetNCols(), 0);
    fColumnWidths.assign(static_cast<size_t>(columns), 0);
    fRowHeights.assign(static_cast<size_t>(rows), 0);
    fRowAscents.assign(static_cast<size_t>(rows), 0);
    {
        StTableRenderFont font;
        for (SInt32 r = 0; r < rows; ++r) {
            for (SInt32 c = 0; c < columns; ++c) {
                const FontInfo info = font.Use(TraitsOf(r, c));
                const SInt32 lineHeight = info.ascent + info.descent + info.leading;
                if (lineHeight > fRowHeights[size_t(r)]) {
                    fRowHeights[size_t(r)] = lineHeight;
                    fRowAscents[size_t(r)] = info.ascent;
                }
                if (const SString* cell = fTable.GetCell(r, c))
                    fColumnWidths[size_t(c)] = std::max(fColumnWidths[size_t(c)], cell->TextWidth());
            }
        }
    }
    const SInt32 outer = std::max<SInt16>(fOuter.width, 0);
    fColumnLefts.assign(static_cast<size_t>(columns), 0);
    SInt32 x = outer;
    for (SInt32 c = 0; c < columns; ++c) {
        fColumnWidths[size_t(c)] += fLeft + fRight;
        fColumnLefts[size_t(c)] = x;
        x += fColumnWidths[size_t(c)];
        if (c + 1 < columns) x += std::max<SInt16>(ColumnBorder(c).width, 0);
    }
    fWidth = x + outer;
    fRowTops.assign(static_cast<size_t>(rows), 0);
    SInt32 y = outer;
    for (SInt32 r = 0; r < rows; ++r) {
        fRowHeights[size_t(r)] += fTop + fBottom;
        fRowTops[size_t(r)] = y;
        y += fRowHeights[size_t(r)];
        if (r + 1 < rows) y += std::max<SInt16>(RowBorder(r).width, 0);
    }
    fHeight = y + outer;
    fPrepared = true;
    if (outSize != nullptr) *outSize = Rect{0, 0, TableRenderClamp16(fHeight), TableRenderClamp16(fWidth)};
}

Rect SStringTableRender::CellRect(SInt32 row, SInt32 column) const
{
    if (row < 0 || column < 0 || row >= Rows() || column >= Columns()) return Rect{0, 0, 0, 0};
    const SInt32 top = fRowTops[size_t(row)], left = fColumnLefts[size_t(column)];
    return Rect{TableRenderClamp16(top), TableRenderClamp16(left), TableRenderClamp16(top + fRowHeights[size_t(row)]),
                TableRenderClamp16(left + fColumnWidths[size_t(column)])};
}

void SStringTableRender::Render(bool drawBackground)
{
    if (!fPrepared) PrepareForRendering(nullptr);
    const SInt32 rows = Rows(), columns = Columns();
    const Rect all{0, 0, TableRenderClamp16(fHeight), TableRenderClamp16(fWidth)};
    if (drawBackground) sPicGraph.PaintRect(all, fBackground);

    // Inner borders first: the whole band between two rows or columns.
    const SInt32 outer = std::max<SInt16>(fOuter.width, 0);
    for (SInt32 r = 0; r + 1 < rows; ++r) {
        const Border b = RowBorder(r);
        if (b.width <= 0) continue;
        const SInt32 top = fRowTops[size_t(r)] + fRowHeights[size_t(r)];
        sPicGraph.PaintRect(Rect{TableRenderClamp16(top), TableRenderClamp16(outer), TableRenderClamp16(top + b.width),
                                 TableRenderClamp16(fWidth - outer)},
                            b.color);
    }
    for (SInt32 c = 0; c + 1 < columns; ++c) {
        const Border b = ColumnBorder(c);
        if (b.width <= 0) continue;
        const SInt32 left = fColumnLefts[size_t(c)] + fColumnWidths[size_t(c)];
        sPicGraph.PaintRect(Rect{TableRenderClamp16(outer), TableRenderClamp16(left), TableRenderClamp16(fHeight - outer),
                                 TableRenderClamp16(left + b.width)},
                            b.color);
    }

    StTableRenderFont font;
    for (SInt32 r = 0; r < rows; ++r) {
        for (SInt32 c = 0; c < columns; ++c) {
            const Rect cell = CellRect(r, c);
            RGBColor back;
            if (drawBackground && GetCellBackground(r, c, back)) sPicGraph.PaintRect(cell, back);
            const SString* text = fTable.GetCell(r, c);
            if (text == nullptr || text->IsEmpty()) continue;
            const TextTraitsRecord traits = TraitsOf(r, c);
            const FontInfo info = font.Use(traits);
            const SInt32 lineHeight = info.ascent + info.descent + info.leading;
            const SInt32 free = fRowHeights[size_t(r)] - fTop - fBottom - lineHeight;
            SInt32 top = cell.top + fTop;
            if (fVJust == 1) top += free / 2;
            else if (fVJust == 2) top += free;
            const short baseline = TableRenderClamp16(top + info.ascent);
            const short left = TableRenderClamp16(cell.left + fLeft);
            const short width = TableRenderClamp16(fColumnWidths[size_t(c)] - fLeft - fRight);
            sPicGraph.RGBForeColor(&traits.color);
            if (fHJust == -1) text->DrawTextRight(left, baseline, width, 0);
            else if (fHJust == 1) text->DrawTextCentered(left, baseline, width, 0);
            else text->DrawText(left, baseline, width, 0);
        }
    }

    if (outer > 0) {
        sPicGraph.RGBForeColor(&fOuter.color);
        sPicGraph.PenSize(fOuter.width, fOuter.width);
        sPicGraph.FrameRect(&all);
        sPicGraph.PenNormal();
    }
    const RGBColor black{0, 0, 0};
    sPicGraph.RGBForeColor(&black);
}
