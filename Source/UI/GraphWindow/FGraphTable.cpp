/*
 * Keeps a grid of texts in one flat vector, row after row, and draws it as a pane, as a recorded
 * picture or as tab-separated text. Rows and columns count from 1, and a cell of {0, 0} stands for
 * none. The SetCell overloads end in the one taking an SString, and drawing and copying read back
 * through GetCell. Screen, picture and print share DrawAllCells, so they look alike apart from the
 * printed outline. Inserting or removing rows or columns drops the selection, because its stored
 * numbers would then name other cells.
 */
#include "Source/UI/GraphWindow/FGraphTable.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Every cell is painted white before its text.
constexpr bool sWhiteBackground = true;
// QuickDraw channels run from 0 to 65535, so this is a light cyan.
constexpr RGBColor kGraphTableGridColor = {39000, 59535, 59535};
constexpr RGBColor kGraphTableWhite = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kGraphTableOutlineColor = {0, 0, 0};

// Row 1 and column 1 are bold. TextWidth measures in the current font, so the style has to be set
// before a text is measured as well as before it is drawn; otherwise bold labels would come out
// wider than the room computed for them.
void GraphTableCellStyle(const STableCell& cell)
{
    sPicGraph.TextFont(1);
    sPicGraph.TextSize(9);
    sPicGraph.TextFace(cell.row == 1 || cell.col == 1 ? bold : normal);
}

// The cap of 255 matches GetCell and DrawCellData, so the measured width belongs to the same
// characters that are drawn.
SInt16 GraphTableTextWidth(const SString& text)
{
    return TextWidth(text.Data(), 0, SInt16(std::min<SInt32>(text.Length(), 255)));
}

}  // namespace

FGraphTable::FGraphTable(const SPaneInfo& info, UInt32 rows, UInt32 cols)
    : LPane(info), fRows(rows), fCols(cols), fColWidths(cols, 80), fCells(size_t(rows) * cols)
{
    mClassID = class_ID;
}

FGraphTable::FGraphTable(LStream* stream) : LPane(stream)
{
    const LLayoutObject& layout = LayoutOf(stream);
    // A negative count from the layout becomes 0 before the unsigned cast, which would otherwise
    // turn it into a huge table. The row height is kept at 1 or more.
    fRows = UInt32(std::max<SInt32>(layout.GetNumber("rows", 0), 0));
    fCols = UInt32(std::max<SInt32>(layout.GetNumber("cols", 0), 0));
    fRowHeight = SInt16(std::max<SInt32>(layout.GetNumber("rowheight", 16), 1));
    fColWidths.assign(fCols, SInt16(layout.GetNumber("colwidth", 80)));
    fCells.assign(size_t(fRows) * fCols, std::string());
}

FGraphTable::~FGraphTable() { fRowColors.Clear(); }

// ---- geometry and cells ------------------------------------------------------------------------

void FGraphTable::InsertRows(UInt32 howMany, UInt32 afterRow)
{
    // An afterRow of 0 puts the new rows on top, and one past the end appends them.
    afterRow = std::min(afterRow, fRows);
    fCells.insert(fCells.begin() + ptrdiff_t(size_t(afterRow) * fCols), size_t(howMany) * fCols, std::string());
    fRows += howMany;
    fSelected.clear();
}

void FGraphTable::InsertCols(UInt32 howMany, UInt32 afterCol)
{
    afterCol = std::min(afterCol, fCols);
    // A new column changes the length of each stored row, so the vector is rebuilt instead of
    // patched. With 2 columns and 1 inserted after column 1, each row takes old column 1, an empty
    // text, then old column 2 (c = 2 reads c - 1).
    std::vector<std::string> cells;
    cells.reserve(size_t(fRows) * (fCols + howMany));
    for (UInt32 r = 0; r < fRows; ++r)
        for (UInt32 c = 0; c < fCols + howMany; ++c) {
            if (c < afterCol) cells.push_back(fCells[size_t(r) * fCols + c]);
            else if (c < afterCol + howMany) cells.emplace_back();
            else cells.push_back(fCells[size_t(r) * fCols + c - howMany]);
        }
    fCells.swap(cells);
    fColWidths.insert(fColWidths.begin() + afterCol, howMany, SInt16(80));
    fCols += howMany;
    fSelected.clear();
}

void FGraphTable::RemoveRows(UInt32 howMany, UInt32 fromRow)
{
    if (fromRow < 1 || fromRow > fRows) return;
    // Trims the count to the rows that exist: with 5 rows, removing 10 from row 4 removes 2.
    howMany = std::min(howMany, fRows - fromRow + 1);
    const auto first = fCells.begin() + ptrdiff_t(size_t(fromRow - 1) * fCols);
    fCells.erase(first, first + ptrdiff_t(size_t(howMany) * fCols));
    fRows -= howMany;
    fSelected.clear();
}

void FGraphTable::RemoveCols(UInt32 howMany, UInt32 fromCol)
{
    if (fromCol < 1 || fromCol > fCols) return;
    howMany = std::min(howMany, fCols - fromCol + 1);
    std::vector<std::string> cells;
    cells.reserve(size_t(fRows) * (fCols - howMany));
    // c counts from 0, so c + 1 is the column number. With fromCol 2 and howMany 2, columns 2 and
    // 3 are skipped and the others move across in order; the old vector is thrown away after the
    // swap, so its strings may be emptied.
    for (UInt32 r = 0; r < fRows; ++r)
        for (UInt32 c = 0; c < fCols; ++c)
            if (c + 1 < fromCol || c + 1 >= fromCol + howMany) cells.push_back(std::move(fCells[size_t(r) * fCols + c]));
    fCells.swap(cells);
    fColWidths.erase(fColWidths.begin() + ptrdiff_t(fromCol - 1), fColWidths.begin() + ptrdiff_t(fromCol - 1 + howMany));
    fCols -= howMany;
    fSelected.clear();
}

bool FGraphTable::IsValidCell(const STableCell& cell) const
{
    return cell.row >= 1 && cell.row <= fRows && cell.col >= 1 && cell.col <= fCols;
}

SInt16 FGraphTable::GetColWidth(UInt32 col) const
{
    return col >= 1 && col <= fCols ? fColWidths[col - 1] : 0;
}

void FGraphTable::SetColWidth(SInt16 width, UInt32 fromCol, UInt32 toCol)
{
    // Both ends are held to existing columns, so a caller may pass a range that reaches past the
    // table.
    for (UInt32 c = std::max<UInt32>(fromCol, 1); c <= toCol && c <= fCols; ++c) fColWidths[c - 1] = width;
}

Rect FGraphTable::GetLocalCellRect(const STableCell& cell) const
{
    Rect frame;
    CalcLocalFrameRect(frame);
    SInt32 left = frame.left;
    // Columns differ in width, so the left edge is the sum of those before it, while rows share
    // one height: with a height of 16, row 3 starts 32 below the frame's top.
    for (UInt32 c = 1; c < cell.col && c <= fCols; ++c) left += fColWidths[c - 1];
    const SInt32 top = frame.top + SInt32(cell.row - 1) * fRowHeight;
    return Rect{SInt16(top), SInt16(left), SInt16(top + fRowHeight), SInt16(left + GetColWidth(cell.col))};
}

STableCell FGraphTable::CellAt(Point local) const
{
    for (UInt32 r = 1; r <= fRows; ++r)
        for (UInt32 c = 1; c <= fCols; ++c) {
            // Right and bottom edges are excluded, so a point on a shared border belongs to
            // exactly one cell, the one to the right or below.
            const Rect rect = GetLocalCellRect({r, c});
            if (local.v >= rect.top && local.v < rect.bottom && local.h >= rect.left && local.h < rect.right)
                return {r, c};
        }
    return {0, 0};
}

void FGraphTable::SelectCell(const STableCell& cell, bool extend)
{
    // Without extend the old selection goes even when the new cell is invalid, so selecting {0, 0}
    // amounts to unselecting.
    if (!extend) fSelected.clear();
    if (IsValidCell(cell)) fSelected.insert({cell.row, cell.col});
}

void FGraphTable::UnselectAllCells() { fSelected.clear(); }

std::vector<STableCell> FGraphTable::GetSelectedCells() const
{
    std::vector<STableCell> cells;
    for (const auto& [row, col] : fSelected) cells.push_back({row, col});
    return cells;
}

STableCell FGraphTable::GetFirstSelectedCell() const
{
    // The {0, 0} result tells CopyTable that nothing is selected.
    return fSelected.empty() ? STableCell{0, 0} : STableCell{fSelected.begin()->first, fSelected.begin()->second};
}

// ---- cell texts --------------------------------------------------------------------------------

void FGraphTable::SetCell(STableCell cell, const char* text)
{
    SetCell(cell, SString(text != nullptr ? text : ""));
}

void FGraphTable::SetCell(STableCell cell, const char* text, long length)
{
    SString s;
    if (text != nullptr && length > 0) s.Assign(text, SInt32(length));
    SetCell(cell, s);
}

void FGraphTable::SetCell(STableCell cell, float value, long digits)
{
    SString s;
    s.Assign(value, SInt32(digits));
    SetCell(cell, s);
}

void FGraphTable::SetCell(STableCell cell, long value)
{
    SString s;
    s.Assign(SInt32(value));
    SetCell(cell, s);
}

void FGraphTable::SetCell(STableCell cell, const SString& text)
{
    // A write outside the table is dropped silently, so callers need not check the size first.
    if (!IsValidCell(cell)) return;
    // Stored as a C string: the text up to any NUL inside it.
    std::string data(text.Data(), size_t(text.Length()));
    // c_str() always ends in a NUL, so strlen stops at the end of the text at the latest.
    data.resize(std::strlen(data.c_str()));
    fCells[CellIndex(cell)] = std::move(data);
}

void FGraphTable::GetCell(STableCell cell, SString& text) const
{
    text.Clear();
    if (!IsValidCell(cell)) return;
    const std::string& data = fCells[CellIndex(cell)];
    // The store may hold a longer text; readers get its first 255 characters.
    text.Assign(data.data(), SInt32(std::min<size_t>(data.size(), 255)));
}

void FGraphTable::ClearRow(long row)
{
    if (row < 1 || UInt32(row) > fRows || fCols < 2) return;
    for (UInt32 c = 1; c < fCols; ++c) fCells[CellIndex({UInt32(row), c})].clear();
}

void FGraphTable::ClearCol(long col)
{
    if (col < 1 || UInt32(col) > fCols || fRows < 2) return;
    for (UInt32 r = 1; r < fRows; ++r) fCells[CellIndex({r, UInt32(col)})].clear();
}

// ---- legend colours --------------------------------------------------------------------------

void FGraphTable::SetRowColor(unsigned long row, RGBColor color)
{
    // The array is indexed by the row number itself, leaving entry 0 without a row. Gaps are
    // filled with black: setting row 3 on an empty array creates entries 0 to 3, the first three
    // black. The limit also keeps the casts to SInt32 in range.
    if (row > 1000000) return;   // a row number no table reaches
    while (fRowColors.GetCount() <= SInt32(row)) fRowColors.InsertItem(fRowColors.GetCount(), RGBColor{0, 0, 0});
    fRowColors[SInt32(row)] = color;
}

void FGraphTable::RemoveRowColor(unsigned long row)
{
    // Later colours move down one place; the array keeps its length.
    const SInt32 count = fRowColors.GetCount();
    for (SInt64 i = SInt64(row) + 2; i <= SInt64(count) - 2; ++i)
        fRowColors[SInt32(i)] = fRowColors[SInt32(i + 1)];
}

// ---- widths ----------------------------------------------------------------------------------

long FGraphTable::CumulativeWidth(unsigned long first, unsigned long last) const
{
    // Out-of-range columns are pulled into the table, which is why callers pass (1, 9999) for the
    // full width. A last before first yields the width of the first column alone.
    if (fCols == 0) return 0;
    if (first == 0) first = 1;
    first = std::min<unsigned long>(first, fCols);
    if (std::max(first, last) > fCols) last = fCols;
    if (last < first) last = first;
    long width = 0;
    for (unsigned long c = first; c <= last; ++c) width += fColWidths[c - 1];
    return width;
}

void FGraphTable::AdaptToNewSurroundings(bool fixedLabelColumn)
{
    // At least one column besides the labels is needed, since their number is the divisor below.
    if (fCols < 2) return;
    SInt32 label = 0;
    {
        StPicTextState keep;
        for (UInt32 r = 1; r <= fRows; ++r) {
            GraphTableCellStyle({r, 1});
            SString text;
            GetCell({r, 1}, text);
            label = std::max<SInt32>(label, GraphTableTextWidth(text));
        }
    }
    SInt32 minimum = fMinColWidth;
    if (fixedLabelColumn) minimum -= 20;
    else label += 20;
    SDimension16 frame;
    GetFrameSize(frame);
    const SInt32 columns = SInt32(fCols) - 1;
    // Shares what the labels leave among the other columns. For a frame of 400, 4 columns, labels
    // padded to 80 and a minimum of 50, w is 320 / 3 = 106; three columns get 105 and the label
    // column grows to 400 - 315 - 1 = 84, filling 399. When the minimum wins, the table may be
    // wider than the frame.
    const SInt32 w = std::max<SInt32>((frame.width - label) / columns, minimum);
    SetColWidth(SInt16(w - 1), 2, fCols);
    // Filling the frame never makes the label column narrower than its
    // labels (a narrow frame would give it a negative width).
    if (fixedLabelColumn || w > minimum) label = std::max<SInt32>(label, frame.width - columns * (w - 1) - 1);
    SetColWidth(SInt16(label), 1, 1);
}

void FGraphTable::AdaptToSuperFrameSize(SInt32 widthDelta, SInt32 heightDelta, Boolean refresh)
{
    // The base class must resize the pane first, because the column widths are computed from the
    // new frame size.
    LPane::AdaptToSuperFrameSize(widthDelta, heightDelta, refresh);
    AdaptToNewSurroundings(false);
}

// ---- drawing ---------------------------------------------------------------------------------

void FGraphTable::DrawSelf() { DrawAllCells(); }

void FGraphTable::DrawAllCells()
{
    for (UInt32 r = 1; r <= fRows; ++r)
        for (UInt32 c = 1; c <= fCols; ++c) DrawCell({r, c}, GetLocalCellRect({r, c}));
}

void FGraphTable::DrawCell(const STableCell& cell, const Rect& rect)
{
    StPicTextState keep;
    GraphTableCellStyle(cell);
    SString text;
    GetCell(cell, text);
    // The first column is set flush left, the others flush right.
    const short justification = cell.col <= 1 ? 0 : -1;
    Rect where = rect;
    // A swatch needs both a row at or below the first legend row and an entry in the colour array;
    // other cells take the plain path at the end.
    const bool legendRow = cell.col == 1 && long(cell.row) >= fFirstLegendRow &&
                           SInt32(cell.row) < fRowColors.GetCount();
    if (legendRow) {
        Rect swatch{rect.top, rect.left, rect.bottom, SInt16(rect.left + kSwatchWidth)};
        // The inset leaves a white rim of one pixel, so swatches of neighbouring rows don't touch.
        InsetRect(&swatch, 1, 1);
        // The cell is painted first so the swatch stays on top of the white.
        if (sWhiteBackground) sPicGraph.PaintRect(rect, kGraphTableWhite);
        sPicGraph.PaintRect(swatch, fRowColors[SInt32(cell.row)]);
        where.left = SInt16(where.left + kSwatchWidth);
        // The white of the text part must not cover the swatch.
        DrawCellData(text, where, justification);
        return;
    }
    DrawCellData(text, where, justification);
}

void FGraphTable::DrawCellData(const SString& text, const Rect& rect, short justification)
{
    if (sWhiteBackground) sPicGraph.PaintRect(rect, kGraphTableWhite);
    const SInt16 length = SInt16(std::min<SInt32>(text.Length(), 255));
    const SInt16 base = SInt16(rect.bottom - 3);
    // The width is taken in the font DrawCell has just set. With a right edge of 180 and a text 30
    // wide, drawing starts at 146, leaving a margin of 4.
    if (justification == -1) sPicGraph.MoveTo(SInt16(rect.right - 4 - TextWidth(text.Data(), 0, length)), base);
    else sPicGraph.MoveTo(SInt16(rect.left + 4), base);
    sPicGraph.DrawText(text.Data(), 0, length);
    if (fRowBorders || fColBorders) {
        RGBColor fore;
        GetForeColor(&fore);
        sPicGraph.PenNormal();
        sPicGraph.RGBForeColor(&kGraphTableGridColor);
        if (fRowBorders) {
            // The line lies on the cell's own last pixel row. One pixel lower it would belong to
            // the next row, whose white background is painted later and would cover it.
            sPicGraph.MoveTo(rect.left, SInt16(rect.bottom - 1));
            sPicGraph.LineTo(rect.right, SInt16(rect.bottom - 1));
        }
        if (fColBorders) {
            sPicGraph.MoveTo(SInt16(rect.right - 1), rect.top);
            sPicGraph.LineTo(SInt16(rect.right - 1), rect.bottom);
        }
        sPicGraph.RGBForeColor(&fore);
    }
}

// The caller owns the returned picture, here and in GetPrintPict.
Pic* FGraphTable::GetPict() { return RecordTable(false); }

Pic* FGraphTable::GetPrintPict() { return RecordTable(true); }

void FGraphTable::PrintPanelSelf()
{
    DrawAllCells();
    // The grid lines are light and stop inside the table: the outline
    // closes it on paper.
    Rect frame;
    CalcLocalFrameRect(frame);
    // The outline follows the summed rows and columns, not the pane's frame, which can be larger
    // or smaller than the table.
    const Rect outline{frame.top, frame.left, SInt16(frame.top + SInt32(fRows) * fRowHeight),
                       SInt16(frame.left + CumulativeWidth(1, 9999))};
    RGBColor fore;
    GetForeColor(&fore);
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kGraphTableOutlineColor);
    sPicGraph.FrameRect(&outline);
    sPicGraph.RGBForeColor(&fore);
}

Pic* FGraphTable::RecordTable(bool printed)
{
    Rect frame;
    CalcLocalFrameRect(frame);
    // The recording frame is resized to the whole table, so cells beyond the pane's edge are
    // inside the picture too.
    frame.right = SInt16(frame.left + CumulativeWidth(1, 9999));
    frame.bottom = SInt16(frame.top + SInt32(fRows) * fRowHeight);
    auto picture = std::make_unique<Pic>("GraphTable");
    {
        // The inner block ends the recording before the picture is handed out; until the release
        // below, the unique_ptr still owns it.
        StPicOpen recording(picture.get(), frame);
        if (printed)
            PrintPanelSelf();
        else
            DrawAllCells();
    }
    Refresh();
    return picture.release();
}

// ---- text copies -----------------------------------------------------------------------------

void FGraphTable::CopyTable(const SString& header, SString& text)
{
    // A selection takes precedence: then only its cells are copied and the header is left out.
    const STableCell first = GetFirstSelectedCell();
    if (first.row != 0 && first.col != 0) {
        CopySelection(text);
        return;
    }
    text.Clear();
    if (fRows == 0 || fCols == 0) return;
    bool blank = true;
    // A header that is empty or holds only spaces and tabs is omitted, so the copy doesn't begin
    // with a blank line.
    for (SInt32 i = 0; i < header.Length(); ++i)
        if (header.Data()[i] != ' ' && header.Data()[i] != '\t') blank = false;
    if (!blank) {
        text.Append(header);
        text.Append(SString("\r"));
    }
    for (UInt32 r = 1; r <= fRows; ++r)
        for (UInt32 c = 1; c <= fCols; ++c) {
            SString cell;
            GetCell({r, c}, cell);
            text.Append(cell);
            // The last row ends in a return as well, so texts copied one after another stay on
            // separate lines.
            text.Append(SString(c == fCols ? "\r" : "\t"));
        }
}

void FGraphTable::CopySelection(SString& text)
{
    text.Clear();
    const std::vector<STableCell> cells = GetSelectedCells();
    for (size_t i = 0; i < cells.size(); ++i) {
        SString cell;
        GetCell(cells[i], cell);
        text.Append(cell);
        // A tab joins only direct neighbours, which relies on the selection being listed row by
        // row. Cells (2,1), (2,2) and (2,4) give a tab after the first and a return after each of
        // the other two.
        const bool nextToTheRight =
            i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].col == cells[i].col + 1;
        text.Append(SString(nextToTheRight ? "\t" : "\r"));
    }
}

// ---- mouse -----------------------------------------------------------------------------------

void FGraphTable::Click(SMouseDownEvent& event)
{
    const STableCell cell = CellAt(event.whereLocal);
    // A click outside the cells leaves the selection as it was.
    if (IsValidCell(cell)) ClickCell(cell, event);
}

void FGraphTable::ClickCell(const STableCell& cell, const SMouseDownEvent& event)
{
    if (ClickCountOf(event.macEvent, this) > 1) {
        // The window counts rows from 0 starting at table row 2, so a double click on row 5 passes
        // 3 and one on the top row passes -1. In another kind of window the cast gives null and
        // the double click does nothing.
        if (auto* window = dynamic_cast<GParentGraphWindow*>(GetWindow())) window->EditRow(short(SInt32(cell.row) - 2));
        return;
    }
    SelectCell(cell);
    HiliteCell(cell);
}

void FGraphTable::HiliteCell(const STableCell&) { Refresh(); }
