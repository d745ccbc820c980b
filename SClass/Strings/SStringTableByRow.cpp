/*
 * Lays out, measures, hit-tests and draws a table of strings whose heights, text traits, selection
 * flags and cell colours are kept by row beside the cells of the base class. Methods that reorder
 * rows call the base first and then shift these side lists to match. Heights and traits may be
 * table-wide, a single entry with a flag set, or per row, where rows past the end of the list
 * follow its last entry. Layout changes are announced through GeometryChanged and
 * DimensionsChanged, and the cached row tops are compared with fGeometryVersion before use.
 * Drawing paints the row bands and cells first and the grid lines over them.
 */
#include "SClass/Strings/SStringTableByRow.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr RGBColor kRowTableBlack = {0, 0, 0};
constexpr RGBColor kRowTableWhite = {0xFFFF, 0xFFFF, 0xFFFF};
// Each component is four fifths of full intensity: 0.8 * 65535 = 52428.
constexpr RGBColor kRowTableSelectedGrey = {52428, 52428, 52428};
// The QuickDraw transfer mode adMin, which keeps the smaller of source and destination for each
// colour component. A grid line drawn with it can darken a pixel but not lighten it.
constexpr SInt16 kRowTableAdMin = 39;

bool SameRowTableColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Compares just what selects a font. Colour and justification are left out because they change
// neither the text widths nor the font metrics.
bool SameRowTableTraits(const TextTraitsRecord& a, const TextTraitsRecord& b)
{
    // fontName is a Pascal string, so the length byte plus that many characters are compared.
    // Names of different length already differ in the first byte, and the bytes after the name are
    // not looked at.
    return a.size == b.size && a.style == b.style && a.fontNumber == b.fontNumber &&
           std::memcmp(a.fontName, b.fontName, static_cast<size_t>(a.fontName[0]) + 1) == 0;
}

// The port's font for a scope: measuring and drawing in a row's traits.
class StRowTableFont {
public:
    StRowTableFont()
    {
        // Font, size and face are read from the port that is current now. The destructor sets them
        // through sPicGraph, so the same port should still be current when the scope ends.
        GrafPtr port = QyCurrentPort();
        fFont = GetPortTextFont(port);
        fSize = GetPortTextSize(port);
        fFace = GetPortTextFace(port);
    }
    ~StRowTableFont()
    {
        sPicGraph.TextFont(fFont);
        sPicGraph.TextSize(fSize);
        sPicGraph.TextFace(fFace);
    }
    void Use(const TextTraitsRecord& traits)
    {
        // Rows in sequence often share traits, and the test saves setting the font again. fHave is
        // needed because fCurrent starts zeroed and could otherwise match zeroed traits before any
        // font was set.
        if (fHave && SameRowTableTraits(traits, fCurrent)) return;
        sPicGraph.TextFont(traits.fontNumber);
        sPicGraph.TextSize(traits.size);
        sPicGraph.TextFace(traits.style);
        // Reads the metrics of the port's present font, so it has to follow the three calls above.
        GetFontInfo(&fInfo);
        fCurrent = traits;
        fHave = true;
    }
    // All zero until Use has been called once.
    const FontInfo& Info() const { return fInfo; }

private:
    SInt16 fFont;
    SInt16 fSize;
    Style fFace;
    TextTraitsRecord fCurrent{};
    FontInfo fInfo{};
    bool fHave = false;
};

// Makes index a valid position and never shrinks the list. With two entries and index 5 the list
// grows to six, and entries 2 to 5 take the fill value.
template <class T>
void GrowRowList(std::vector<T>& list, SInt32 index, const T& fill)
{
    if (index >= static_cast<SInt32>(list.size())) list.resize(static_cast<size_t>(index) + 1, fill);
}

}  // namespace

SStringTableByRow::SStringTableByRow(SInt32) : SStringTable(0) { SetGrid(0, 0, kRowTableBlack); }

SStringTableByRow::~SStringTableByRow() = default;

// ---- rows ------------------------------------------------------------------------------------

void SStringTableByRow::Clear()
{
    SStringTable::Clear();
    fColumnWidths.clear();
    fSelected.clear();
    // A table-wide height or set of traits is a setting rather than row data, so it survives;
    // per-row entries go with their rows.
    if (!fTableWideHeight) fRowHeights.clear();
    if (!fTableWideTraits) fRowTraits.clear();
    // Cell colours stay where they are (callers refill the same layout).
    GeometryChanged();
    DimensionsChanged();
}

void SStringTableByRow::ExpandTo(SInt32 rows)
{
    SStringTable::ExpandTo(rows);
    GeometryChanged();
    DimensionsChanged();
}

void SStringTableByRow::CopyArray(const SStringTable& other)
{
    SStringTable::CopyArray(other);
    GeometryChanged();
    DimensionsChanged();
}

void SStringTableByRow::InsertRow(UInt32 row)
{
    SStringTable::InsertRow(row);
    const size_t at = row;
    // The new row starts at height 0, which GetHeight leaves out of its sum, until SetRowHeight
    // gives it one. A list that ends before this row needs no shift, because the rows past its end
    // share its last entry.
    if (!fTableWideHeight && fRowHeights.size() >= at) fRowHeights.insert(fRowHeights.begin() + static_cast<long>(at), 0);
    if (!fTableWideTraits && fRowTraits.size() >= at && !fRowTraits.empty()) {
        // The traits of the row now at that place (for row 0, of row 2).
        const size_t from = at == 0 ? std::min<size_t>(2, fRowTraits.size() - 1) : std::min(at, fRowTraits.size() - 1);
        // Taken by value before the insert, which moves the entries. With four entries and row 3
        // inserted, entry 3 is copied and the old one becomes entry 4.
        const TextTraitsRecord copy = fRowTraits[from];
        fRowTraits.insert(fRowTraits.begin() + static_cast<long>(at), copy);
    }
    if (fSelected.size() >= at) fSelected.insert(fSelected.begin() + static_cast<long>(at), 0);
    // Colours are stored with their row number, so those at or below the new row move down with
    // their strings.
    for (SCellColor& c : fCellColors)
        if (c.row >= row) ++c.row;
    GeometryChanged();
}

void SStringTableByRow::DeleteRow(UInt32 row)
{
    if (row >= static_cast<UInt32>(GetNRows())) return;
    SStringTable::DeleteRow(row);
    // Asked after the base has removed the row. A list with one entry describes all the remaining
    // rows, so that entry may go only when no row is left.
    const bool othersRemain = GetNRows() > 0;
    if (!fTableWideHeight && row < fRowHeights.size() && !(fRowHeights.size() == 1 && othersRemain))
        fRowHeights.erase(fRowHeights.begin() + row);
    if (!fTableWideTraits && row < fRowTraits.size() && !(fRowTraits.size() == 1 && othersRemain))
        fRowTraits.erase(fRowTraits.begin() + row);
    bool wasSelected = false;
    if (row < fSelected.size()) {
        wasSelected = fSelected[row] != 0;
        fSelected.erase(fSelected.begin() + row);
    }
    // Comes after the flag has been erased, so a query made in response no longer finds the
    // deleted row's selection.
    if (wasSelected) SelectionChanged();
    // The deleted row's colours must go before the others are renumbered. In the other order the
    // colours of the next row would take this row's number and be erased too.
    fCellColors.erase(std::remove_if(fCellColors.begin(), fCellColors.end(), [row](const SCellColor& c) { return c.row == row; }),
                      fCellColors.end());
    for (SCellColor& c : fCellColors)
        if (c.row > row) --c.row;
    GeometryChanged();
    DimensionsChanged();
}

void SStringTableByRow::MoveRow(SInt32 from, SInt32 to)
{
    if (from == to) return;
    SStringTable::MoveRow(from, to);
    if (from < 0 || to < 0 || from >= GetNRows()) return;
    // Moves one entry within a side list. If the list ends before both rows, they share the same
    // implied value and nothing has to move. Otherwise it is first grown to cover both: heights
    // 10, 20 with row 0 moved to 3 become 10, 20, 20, 20 and then 20, 20, 20, 10.
    auto moveEntry = [from, to](auto& list, const auto& fill) {
        const SInt32 n = static_cast<SInt32>(list.size());
        if (n <= from && n <= to) return;
        GrowRowList(list, std::max(from, to), fill);
        auto item = list[static_cast<size_t>(from)];
        list.erase(list.begin() + from);
        // After the erase, to is the entry's final position whichever way the row moved, so it
        // needs no correction.
        list.insert(list.begin() + to, item);
    };
    if (!fTableWideHeight && !fRowHeights.empty()) moveEntry(fRowHeights, fRowHeights.back());
    if (!fTableWideTraits && !fRowTraits.empty()) moveEntry(fRowTraits, fRowTraits.back());
    // The fill is 0 because rows past the end of fSelected count as unselected.
    moveEntry(fSelected, UInt8{0});
    // Rows between the two places close the gap by one. Moving row 1 to 3 turns 1 into 3, 2 into 1
    // and 3 into 2; moving 3 to 1 is the reverse.
    for (SCellColor& c : fCellColors) {
        const SInt32 r = static_cast<SInt32>(c.row);
        if (r == from) c.row = static_cast<UInt32>(to);
        else if (from < to && r > from && r <= to) --c.row;
        else if (from > to && r >= to && r < from) ++c.row;
    }
    GeometryChanged();
}

void SStringTableByRow::CopyRow(UInt32 from, UInt32 to)
{
    SStringTable::CopyRow(from, to);
    if (!fTableWideHeight && from < fRowHeights.size()) {
        // Growing with the last entry keeps the rows between the old end and the target at the
        // height they already had by implication.
        GrowRowList(fRowHeights, static_cast<SInt32>(to), fRowHeights.back());
        fRowHeights[to] = fRowHeights[from];
    }
    if (!fTableWideTraits && from < fRowTraits.size()) {
        GrowRowList(fRowTraits, static_cast<SInt32>(to), fRowTraits.back());
        fRowTraits[to] = fRowTraits[from];
    }
    const bool sourceSelected = GetRowSelected(static_cast<SInt32>(from));
    // Set quietly, so that the single notice below stands for the copied selection.
    SetRowSelected(static_cast<SInt32>(to), sourceSelected, true);
    if (sourceSelected) SelectionChanged();
    // Gathered in a separate list first, because SetOverrideColor can append to fCellColors and
    // would invalidate a loop running over it. Overrides the target row has in other columns stay.
    std::vector<SCellColor> copies;
    for (const SCellColor& c : fCellColors)
        if (c.row == from) copies.push_back(SCellColor{to, c.column, c.color});
    for (const SCellColor& c : copies) SetOverrideColor(static_cast<SInt32>(c.row), static_cast<SInt32>(c.column), &c.color);
    GeometryChanged();
    DimensionsChanged();
}

// Returns 0 when the table was sorted. A non-zero result means the sort was refused because there
// are per-row heights, traits or cell colours that would not follow their strings to new rows.
SInt32 SStringTableByRow::Sort(SInt32 column, bool ascending, bool keepRow0First)
{
    // One entry can serve all rows alike. With row 0 held in place two are acceptable, one for
    // that row and one shared by the rest.
    const size_t limit = keepRow0First ? 2 : 1;
    if ((!fTableWideHeight && fRowHeights.size() > limit) || (!fTableWideTraits && fRowTraits.size() > limit) ||
        fCellColors.size() > limit)
        return static_cast<SInt32>(limit);
    // The flags belong to row numbers, and after sorting these would point at other strings. No
    // notice is sent.
    ClearAllSelections(false);
    SStringTable::Sort(column, ascending, keepRow0First, false);
    return 0;
}

// ---- widths ------------------------------------------------------------------------------------

SInt32 SStringTableByRow::CalcColumnWidths(std::vector<SInt32>& outWidths, UInt32 inFirstRow) const
{
    outWidths.clear();
    const SInt32 rows = GetNRows();
    const SInt32 columns = GetNCols();
    // Restores the port's font on return, since measuring switches it from row to row.
    StRowTableFont font;
    std::vector<SInt32> widths(static_cast<size_t>(columns), fMinColumnWidth);
    auto measure = [&](SInt32 from, SInt32 to, const std::vector<bool>* only) {
        for (SInt32 r = from; r < to; ++r) {
            const SStringArray* row = GetRow(r);
            if (row == nullptr) continue;
            // Without traits the text is measured in whatever font the port has now.
            if (!fRowTraits.empty()) font.Use(GetRowTextTraits(r));
            // A row may hold fewer cells than the table has columns, so the shorter count limits
            // the loop.
            const SInt32 n = std::min(row->GetCount(), columns);
            for (SInt32 c = 0; c < n; ++c) {
                if (only != nullptr && !(*only)[static_cast<size_t>(c)]) continue;
                const SString* cell = GetCell(r, c);
                if (cell == nullptr || cell->IsEmpty()) continue;
                widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], cell->TextWidth());
            }
        }
    };
    measure(static_cast<SInt32>(inFirstRow), rows, nullptr);
    if (inFirstRow > 0) {
        // Header rows widen only columns that show something below them.
        std::vector<bool> shown(static_cast<size_t>(columns));
        // The test is on the width after the first pass. With a minimum of 0, a column that is
        // empty from inFirstRow on stays at width 0 even if its header has text, and width 0 hides
        // a column. A minimum above 0 makes every column count as shown.
        for (SInt32 c = 0; c < columns; ++c) shown[static_cast<size_t>(c)] = widths[static_cast<size_t>(c)] > 0;
        measure(0, std::min<SInt32>(static_cast<SInt32>(inFirstRow), rows), &shown);
    }
    SInt32 sum = 0;
    for (SInt32 w : widths) {
        outWidths.push_back(w);
        sum += w;
    }
    return sum;
}

SInt32 SStringTableByRow::CalcColumnWidths(LArray& outWidths, UInt32 inFirstRow) const
{
    std::vector<SInt32> widths;
    const SInt32 sum = CalcColumnWidths(widths, inFirstRow);
    // LArray positions start at 1, so removing what follows position 0 empties the array.
    outWidths.RemoveAllItemsAfter(0);
    for (SInt32 w : widths) outWidths.AddItem(&w, sizeof w);
    return sum;
}

void SStringTableByRow::SizeWidthsToText(UInt32 inFirstRow)
{
    CalcColumnWidths(fColumnWidths, inFirstRow);
    DimensionsChanged();
}

// ---- layout settings ------------------------------------------------------------------------------

void SStringTableByRow::SetGrid(SInt32 columnGridWidth, SInt32 rowGridWidth, const RGBColor& color)
{
    fColumnGridWidth = columnGridWidth;
    fRowGridWidth = rowGridWidth;
    fGridColor = color;
    GeometryChanged();
}

void SStringTableByRow::SetSpacing(SInt32 topMargin, SInt32 leftMargin, UInt32 columnGap, UInt32 rowGap)
{
    fTopMargin = topMargin;
    fLeftMargin = leftMargin;
    fColumnGap = columnGap;
    fRowGap = rowGap;
    GeometryChanged();
    DimensionsChanged();
}

void SStringTableByRow::SetColWidth(SInt32 column, SInt32 width)
{
    if (column < 0) return;
    // Columns skipped over take the last known width, or 0 when there was none, which leaves them
    // hidden.
    GrowRowList(fColumnWidths, column, fColumnWidths.empty() ? 0 : fColumnWidths.back());
    fColumnWidths[static_cast<size_t>(column)] = width;
    DimensionsChanged();
}

// Unlike row heights, widths do not carry on past the end of their list: a column without an entry
// has width 0.
SInt32 SStringTableByRow::GetColWidth(SInt32 column) const
{
    return column >= 0 && column < CountColWidths() ? fColumnWidths[static_cast<size_t>(column)] : 0;
}

// Replaces any per-row heights with one entry and sets the flag, after which SetRowHeight changes
// the height of all rows whatever row it is given.
void SStringTableByRow::SetTableRowHeight(SInt32 height)
{
    fRowHeights.assign(1, height);
    fTableWideHeight = true;
    GeometryChanged();
    DimensionsChanged();
}

void SStringTableByRow::SetRowHeight(SInt32 row, SInt32 height)
{
    if (fTableWideHeight) {
        fRowHeights.assign(1, height);
    } else if (row >= 0) {
        // Heights of 12 alone with row 3 set to 20 become 12, 12, 12, 20. Rows from 4 on then
        // follow the new last entry. In an empty list the rows before this one take the new height
        // as well.
        GrowRowList(fRowHeights, row, fRowHeights.empty() ? height : fRowHeights.back());
        fRowHeights[static_cast<size_t>(row)] = height;
    }
    GeometryChanged();
    DimensionsChanged();
}

void SStringTableByRow::LoadTextTraits(ResIDT traitsID, TextTraitsRecord& outTraits)
{
    UTextTraits::LoadTextTraits(traitsID, outTraits);
}

void SStringTableByRow::SetTableTextTraits(const TextTraitsRecord& traits)
{
    fRowTraits.assign(1, traits);
    fTableWideTraits = true;
}

void SStringTableByRow::SetTableTextTraits(ResIDT traitsID)
{
    TextTraitsRecord traits;
    LoadTextTraits(traitsID, traits);
    SetTableTextTraits(traits);
}

void SStringTableByRow::SetRowTextTraits(SInt32 row, const TextTraitsRecord& traits)
{
    // With table-wide traits the row number is ignored and the shared entry is replaced.
    if (fTableWideTraits) {
        std::fill(fRowTraits.begin(), fRowTraits.end(), traits);
        if (fRowTraits.empty()) fRowTraits.push_back(traits);
    } else if (row >= 0) {
        GrowRowList(fRowTraits, row, fRowTraits.empty() ? traits : fRowTraits.back());
        fRowTraits[static_cast<size_t>(row)] = traits;
    }
}

void SStringTableByRow::SetRowTextTraits(SInt32 row, ResIDT traitsID)
{
    TextTraitsRecord traits;
    LoadTextTraits(traitsID, traits);
    SetRowTextTraits(row, traits);
}

// Rows past the list get the last entry, negative rows the first, and an empty list gives 0.
SInt32 SStringTableByRow::GetRowHeight(SInt32 row) const
{
    if (fRowHeights.empty()) return 0;
    if (fTableWideHeight || row < 0) return fRowHeights.front();
    return fRowHeights[std::min<size_t>(static_cast<size_t>(row), fRowHeights.size() - 1)];
}

TextTraitsRecord SStringTableByRow::GetRowTextTraits(SInt32 row) const
{
    if (fRowTraits.empty()) {
        TextTraitsRecord none{};
        return none;
    }
    if (fTableWideTraits || row < 0) return fRowTraits.front();
    return fRowTraits[std::min<size_t>(static_cast<size_t>(row), fRowTraits.size() - 1)];
}

// A column of width 0 adds neither gap nor grid line. Widths 50, 0 and 30 with a gap of 4 and a
// grid of 1 give 55 + 35 = 90. The left margin is not included.
SInt32 SStringTableByRow::GetWidth() const
{
    SInt32 width = 0;
    for (SInt32 w : fColumnWidths)
        if (w != 0) width += w + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
    return width;
}

// Covers the rows without the top margin. One shared height needs no loop: 10 rows of 12 with a
// gap of 2 and a grid of 1 give 10 * 15 = 150.
SInt32 SStringTableByRow::GetHeight() const
{
    const SInt32 extra = static_cast<SInt32>(fRowGap) + fRowGridWidth;
    const SInt32 rows = GetNRows();
    if (fTableWideHeight || fRowHeights.size() <= 1) {
        const SInt32 h = GetRowHeight(0);
        return h > 0 ? rows * (h + extra) : 0;
    }
    SInt32 height = 0;
    for (SInt32 r = 0; r < rows; ++r) {
        const SInt32 h = GetRowHeight(r);
        if (h > 0) height += h + extra;
    }
    return height;
}

// ---- selection -------------------------------------------------------------------------------------

bool SStringTableByRow::SetRowSelected(SInt32 row, bool on, bool quiet)
{
    if (row < 0) return false;
    GrowRowList(fSelected, row, UInt8{0});
    const UInt8 flag = on ? 1 : 0;
    if (fSelected[static_cast<size_t>(row)] == flag) return false;
    fSelected[static_cast<size_t>(row)] = flag;
    if (!quiet) SelectionChanged();
    return true;
}

void SStringTableByRow::InvertRowSelection(SInt32 row) { SetRowSelected(row, !GetRowSelected(row), false); }

void SStringTableByRow::ClearAllSelections(bool notify)
{
    fSelected.clear();
    if (notify) SelectionChanged();
}

bool SStringTableByRow::GetRowSelected(SInt32 row) const
{
    return row >= 0 && row < static_cast<SInt32>(fSelected.size()) && fSelected[static_cast<size_t>(row)] != 0;
}

// The search includes start, so to continue a caller passes the found row plus one. outRow is left
// untouched when nothing is found.
bool SStringTableByRow::GetNextSelected(SInt32 start, SInt32& outRow) const
{
    for (SInt32 r = std::max<SInt32>(start, 0); r < static_cast<SInt32>(fSelected.size()); ++r)
        if (fSelected[static_cast<size_t>(r)] != 0) {
            outRow = r;
            return true;
        }
    return false;
}

bool SStringTableByRow::GetPreviousSelected(SInt32 start, SInt32& outRow) const
{
    for (SInt32 r = std::min<SInt32>(start, static_cast<SInt32>(fSelected.size()) - 1); r >= 0; --r)
        if (fSelected[static_cast<size_t>(r)] != 0) {
            outRow = r;
            return true;
        }
    return false;
}

bool SStringTableByRow::GetNextUnselected(SInt32 start, SInt32& outRow)
{
    // Runs to the table's row count and not the length of fSelected, because rows past that list
    // are unselected too.
    for (SInt32 r = std::max<SInt32>(start, 0); r < GetNRows(); ++r)
        if (!GetRowSelected(r)) {
            outRow = r;
            return true;
        }
    return false;
}

SInt32 SStringTableByRow::GetFirstSelected() const
{
    SInt32 row = -1;
    return GetNextSelected(0, row) ? row : -1;
}

SInt32 SStringTableByRow::SelectionCount() const
{
    return static_cast<SInt32>(std::count_if(fSelected.begin(), fSelected.end(), [](UInt8 f) { return f != 0; }));
}

void SStringTableByRow::DeleteSelectedRows()
{
    // Goes from the bottom up, as each deletion renumbers the rows below it. With rows 1 and 3
    // selected, deleting 3 first leaves 1 where it was.
    for (SInt32 r = static_cast<SInt32>(fSelected.size()) - 1; r >= 0; --r)
        if (GetRowSelected(r)) DeleteRow(static_cast<UInt32>(r));
    DimensionsChanged();
}

// ---- cell colours --------------------------------------------------------------------------------------

SInt32 SStringTableByRow::GetOverrideColor(SInt32 row, SInt32 column, RGBColor& outColor) const
{
    for (size_t i = 0; i < fCellColors.size(); ++i)
        if (static_cast<SInt32>(fCellColors[i].row) == row && static_cast<SInt32>(fCellColors[i].column) == column) {
            outColor = fCellColors[i].color;
            return static_cast<SInt32>(i) + 1;
        }
    return -1;
}

// A null colour removes the override. Replacing an existing entry in place keeps one entry for a
// cell, which the search for the first match relies on.
void SStringTableByRow::SetOverrideColor(SInt32 row, SInt32 column, const RGBColor* color)
{
    RGBColor old;
    const SInt32 at = GetOverrideColor(row, column, old);
    if (color == nullptr) {
        if (at > 0) fCellColors.erase(fCellColors.begin() + (at - 1));
        return;
    }
    if (at > 0) fCellColors[static_cast<size_t>(at - 1)].color = *color;
    else fCellColors.push_back(SCellColor{static_cast<UInt32>(row), static_cast<UInt32>(column), *color});
}

// ---- geometry -------------------------------------------------------------------------------------------

SInt32 SStringTableByRow::RowBand(SInt32 row) const
{
    return GetRowHeight(row) + static_cast<SInt32>(fRowGap) + fRowGridWidth;
}

// One height for every row: arithmetic. Otherwise the prefix sums of the
// bands, rebuilt after a change, so a hit test never walks the rows.
void SStringTableByRow::EnsureRowTops() const
{
    const SInt32 rows = GetNRows();
    // The row count is compared as well as the version, so a changed number of rows also forces a
    // rebuild.
    if (fRowTopsVersion == fGeometryVersion && fRowTopsRows == rows) return;
    // One entry more than there are rows: the last holds the bottom of the table. Bands of 12, 20
    // and 12 give 0, 12, 32, 44.
    fRowTops.resize(static_cast<size_t>(rows) + 1);
    SInt64 top = 0;
    for (SInt32 r = 0; r < rows; ++r) {
        fRowTops[static_cast<size_t>(r)] = top;
        top += RowBand(r);
    }
    fRowTops[static_cast<size_t>(rows)] = top;
    fRowTopsVersion = fGeometryVersion;
    fRowTopsRows = rows;
}

// The distance from the top of row 0, without the top margin. Passing the row count gives the
// bottom of the last row, and rows beyond that are placed as if the table went on.
SInt32 SStringTableByRow::RowTop(SInt32 row) const
{
    if (row <= 0) return 0;
    if (fTableWideHeight || fRowHeights.size() <= 1) return row * RowBand(0);
    const SInt32 rows = GetNRows();
    EnsureRowTops();
    if (row <= rows) return static_cast<SInt32>(fRowTops[static_cast<size_t>(row)]);
    return static_cast<SInt32>(fRowTops[static_cast<size_t>(rows)]) + (row - rows) * RowBand(rows);
}

bool SStringTableByRow::PixelToRow(SInt32 y, SInt32& outRow) const
{
    // The incoming y counts from above the margin, while the row tops do not.
    y -= fTopMargin;
    const SInt32 rows = GetNRows();
    if (y < 0 || rows == 0) return false;
    if (fTableWideHeight || fRowHeights.size() <= 1) {
        const SInt32 band = RowBand(0);
        // Guards the division below when height, gap and grid add up to nothing.
        if (band <= 0) return false;
        const SInt32 row = y / band;
        if (row >= rows) return false;
        outRow = row;
        return true;
    }
    EnsureRowTops();
    if (y >= fRowTops[static_cast<size_t>(rows)]) return false;
    // Finds the first top greater than y; the row before it contains y. With tops 0, 12, 32, 44
    // both y = 12 and y = 31 give row 1. Where rows of no extent share a top, the last of them is
    // chosen, which is the one that covers y.
    auto it = std::upper_bound(fRowTops.begin(), fRowTops.begin() + rows + 1, static_cast<SInt64>(y));
    outRow = static_cast<SInt32>(it - fRowTops.begin()) - 1;
    return true;
}

bool SStringTableByRow::PixelToCol(SInt32 x, SInt32& outColumn) const
{
    x -= fLeftMargin;
    if (x < 0) return false;
    SInt32 left = 0;
    for (SInt32 c = 0; c < CountColWidths(); ++c) {
        const SInt32 w = fColumnWidths[static_cast<size_t>(c)];
        if (w == 0) continue;
        // The gap and grid line after a column belong to it, so a point there still hits that
        // column.
        const SInt32 span = w + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
        if (x < left + span) {
            outColumn = c;
            return true;
        }
        left += span;
    }
    return false;
}

// Coordinates start at the table's own corner, without margins. A row at or past the end gives the
// place just below the last row, with the last row's band as its height.
Rect SStringTableByRow::GetRowRect(SInt32 row) const
{
    Rect r = {0, 0, 0, 0};
    if (row < 0) return r;
    const SInt32 rows = GetNRows();
    const SInt32 at = std::min(row, rows);
    const SInt32 top = RowTop(at);
    const SInt32 band = RowBand(row < rows ? row : std::max(rows - 1, 0));
    // Rect holds 16-bit coordinates, so a long table is clamped at the limit instead of wrapping
    // round to negative values.
    r.top = static_cast<SInt16>(std::clamp<SInt32>(top, -32768, 32767));
    r.bottom = static_cast<SInt16>(std::clamp<SInt32>(top + band, -32768, 32767));
    r.right = static_cast<SInt16>(std::min<SInt32>(GetWidth(), 32767));
    return r;
}

Rect SStringTableByRow::GetCellRect(SInt32 row, SInt32 column) const
{
    Rect r = {0, 0, 0, 0};
    if (row < 0 || row >= GetNRows() || column < 0 || column >= CountColWidths()) return r;
    r = GetRowRect(row);
    SInt32 left = 0;
    for (SInt32 c = 0; c < column; ++c)
        left += fColumnWidths[static_cast<size_t>(c)] + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
    r.left = static_cast<SInt16>(std::min<SInt32>(left, 32767));
    r.right = static_cast<SInt16>(std::min<SInt32>(
        left + fColumnWidths[static_cast<size_t>(column)] + static_cast<SInt32>(fColumnGap) + fColumnGridWidth, 32767));
    return r;
}

// ---- drawing --------------------------------------------------------------------------------------------

SInt32 SStringTableByRow::DrawnColumns() const { return std::min(CountColWidths(), GetNCols()); }

void SStringTableByRow::DrawOneRow(SInt32 row, SInt32 top, const Rect& frame, SInt32 drawnColumns)
{
    const SInt32 h = GetRowHeight(row);
    const TextTraitsRecord traits = GetRowTextTraits(row);
    Rect band = frame;
    band.top = static_cast<SInt16>(std::clamp<SInt32>(top, -32768, 32767));
    band.bottom = static_cast<SInt16>(std::clamp<SInt32>(top + RowBand(row), -32768, 32767));
    // The whole band is filled first, which wipes what was there, including an earlier selection
    // colour.
    sPicGraph.PaintRect(band, GetRowSelected(row) ? kRowTableSelectedGrey : kRowTableWhite);

    StRowTableFont font;
    font.Use(traits);
    SInt32 x = 0;
    for (SInt32 c = 0; c < drawnColumns; ++c) {
        const SInt32 w = fColumnWidths[static_cast<size_t>(c)];
        if (w == 0) continue;
        Rect box;
        box.top = static_cast<SInt16>(std::clamp<SInt32>(top + fRowGridWidth + static_cast<SInt32>(fRowGap / 2), -32768, 32767));
        box.bottom = static_cast<SInt16>(std::clamp<SInt32>(box.top + h, -32768, 32767));
        // Half the gap lies on each side of the text. With a margin of 2, a gap of 4 and a grid of
        // 1, the first box starts at 5; after a width of 50 the next starts at 60.
        box.left = static_cast<SInt16>(std::clamp<SInt32>(x + fLeftMargin + static_cast<SInt32>(fColumnGap / 2) + fColumnGridWidth, -32768, 32767));
        box.right = static_cast<SInt16>(std::clamp<SInt32>(box.left + w, -32768, 32767));
        // Advanced before the visibility tests, so a column skipped on the left still pushes the
        // following ones to the right place.
        x += w + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
        // Cells wholly outside the frame are never seen: a wide table
        // lays out only the columns that show.
        if (box.left >= frame.right) break;
        if (box.right <= frame.left) continue;

        const SString* cell = GetCell(row, c);
        const bool hasText = cell != nullptr && !cell->IsEmpty();
        RGBColor color = traits.color;
        // In this mode the row's colour fills the box of one column and is no longer used for
        // text, which becomes black. The fill is left out for gColorOfNoFill, and for black where
        // the cell has text, since black text would vanish in it.
        if (fColorColumnOn) {
            color = kRowTableBlack;
            if (c == fColorColumn && !SameRowTableColor(traits.color, gColorOfNoFill) &&
                !(SameRowTableColor(traits.color, kRowTableBlack) && hasText))
                sPicGraph.PaintRect(box, traits.color);
        }
        RGBColor over;
        // Looked up last so that a cell's own colour wins over both the row's colour and the black
        // of the colour column.
        if (!fCellColors.empty() && GetOverrideColor(row, c, over) > 0) color = over;
        if (!hasText) continue;
        sPicGraph.RGBForeColor(&color);
        const short baseline = static_cast<short>(box.top + font.Info().ascent);
        if (traits.justification == -1) cell->DrawTextRight(box.left, baseline, static_cast<short>(w), 0);
        else if (traits.justification == 1) cell->DrawTextCentered(box.left, baseline, static_cast<short>(w), 0);
        else cell->DrawText(box.left, baseline, static_cast<short>(w), 0);
    }
    sPicGraph.RGBForeColor(&kRowTableBlack);
}

// Limits this wide let each row pass the visibility test, and the negative top keeps DrawTableRows
// from looking for a first visible row.
void SStringTableByRow::DrawTable(const Rect& frame) { DrawTableRows(frame, INT32_MIN, INT32_MAX); }

void SStringTableByRow::DrawTableRows(const Rect& frame, SInt32 inVisibleTop, SInt32 inVisibleBottom, SInt32 inOffsetV)
{
    if (fRowTraits.empty() || fRowHeights.empty()) return;
    const SInt32 drawnColumns = DrawnColumns();
    const SInt32 rows = GetNRows();
    // Like the visible limits, lineTop counts from the top of row 0. The margin and inOffsetV come
    // in only when a position is handed to the port.
    SInt32 lineTop = 0;  // the margin goes into the cell boxes
    auto drawLine = [&](SInt32 row) {
        const SInt32 band = RowBand(row);
        if (lineTop + band > inVisibleTop && lineTop < inVisibleBottom)
            DrawOneRow(row, lineTop + fTopMargin - inOffsetV, frame, drawnColumns);
        // Advances for undrawn rows too, so the next one lands in its proper place.
        lineTop += band;
    };
    if (fHeaderRepeat == 0) {
        // Straight to the first visible row.
        SInt32 first = 0;
        // PixelToRow subtracts the margin, so it is added here first. If no row is found, drawing
        // starts at row 0 and drawLine does the filtering.
        if (inVisibleTop > 0 && PixelToRow(inVisibleTop + fTopMargin, first)) lineTop = RowTop(first);
        else first = 0;
        for (SInt32 r = first; r < rows && lineTop < inVisibleBottom; ++r) drawLine(r);
        // The loop may stop at the visible bottom, but the column lines below need the bottom of
        // the whole table.
        lineTop = RowTop(rows);
    } else {
        SInt32 data = 1;
        // Row 0 is drawn again on each line divisible by fHeaderRepeat. With a repeat of 3 and
        // five rows, the lines show rows 0, 1, 2, 0, 3, 4. The second condition draws the header
        // when row 0 is the sole row.
        for (SInt32 line = 0; data < rows || (line == 0 && rows > 0); ++line) {
            if (line % static_cast<SInt32>(fHeaderRepeat) == 0) drawLine(0);
            else drawLine(data++);
        }
    }

    // Grid lines last, never lightening what lies under them.
    if (fRowGridWidth <= 0 && fColumnGridWidth <= 0) return;
    const SInt32 span = GridSpan(drawnColumns);
    sPicGraph.RGBForeColor(&fGridColor);
    sPicGraph.PenMode(kRowTableAdMin);
    if (fRowGridWidth > 0) {
        const SInt32 right = std::min<SInt32>(frame.right, fLeftMargin + span - fColumnGridWidth);
        // The QuickDraw pen hangs below and to the right of its path, so its height gives the
        // line's thickness.
        sPicGraph.PenSize(1, static_cast<short>(fRowGridWidth));
        SInt32 first = 0;
        if (inVisibleTop > 0 && fHeaderRepeat == 0) PixelToRow(inVisibleTop + fTopMargin, first);
        for (SInt32 r = first; r < rows; ++r) {
            // The line takes the last part of the band: with a height of 12, a gap of 2 and a grid
            // of 1, the band is 15 and the line lies 14 below its top.
            const SInt32 tableY = fTopMargin + RowTop(r) + GetRowHeight(r) + static_cast<SInt32>(fRowGap);
            if (tableY > inVisibleBottom + fTopMargin) break;
            const SInt32 y = tableY - inOffsetV;
            sPicGraph.MoveTo(frame.left, static_cast<short>(std::clamp<SInt32>(y, -32768, 32767)));
            sPicGraph.LineTo(static_cast<short>(std::max<SInt32>(right - 1, frame.left)), static_cast<short>(std::clamp<SInt32>(y, -32768, 32767)));
        }
    }
    if (fColumnGridWidth > 0) {
        const SInt32 bottom = std::min<SInt32>(frame.bottom, fTopMargin + lineTop - fRowGridWidth + static_cast<SInt32>(fRowGap / 2) - inOffsetV);
        DrawColumnGrid(frame, drawnColumns, static_cast<short>(std::max<SInt32>(bottom - 1, frame.top)));
    }
    // Puts back the pen's size and mode; otherwise later drawing in this port would still use the
    // grid's.
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kRowTableBlack);
}

SInt32 SStringTableByRow::GridSpan(SInt32 drawnColumns) const
{
    SInt32 span = 0;
    for (SInt32 c = 0; c < drawnColumns; ++c)
        if (fColumnWidths[static_cast<size_t>(c)] != 0)
            span += fColumnWidths[static_cast<size_t>(c)] + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
    return span;
}

void SStringTableByRow::DrawColumnGrid(const Rect& frame, SInt32 drawnColumns, short inLastY) const
{
    sPicGraph.PenSize(static_cast<short>(fColumnGridWidth), 1);
    SInt32 x = fLeftMargin;
    for (SInt32 c = 0; c < drawnColumns; ++c) {
        const SInt32 w = fColumnWidths[static_cast<size_t>(c)];
        if (w != 0) x += w + static_cast<SInt32>(fColumnGap) + fColumnGridWidth;
        // Far right of a wide table the line stays at the coordinates' edge.
        const short lineX = static_cast<short>(std::clamp<SInt32>(x - fColumnGridWidth, -32768, 32767));
        sPicGraph.MoveTo(lineX, frame.top);
        sPicGraph.LineTo(lineX, inLastY);
    }
}

// Draws one row with its top at frame.top, adding neither the top margin nor the row's place in
// the table. The caller chooses the position through frame, and the grid lines are redrawn because
// the band fill covers them.
void SStringTableByRow::DrawRowAt(SInt32 row, const Rect& frame)
{
    if (fRowTraits.empty() || fRowHeights.empty()) return;
    const SInt32 drawnColumns = DrawnColumns();
    DrawOneRow(row, frame.top, frame, drawnColumns);
    const SInt32 h = GetRowHeight(row);
    const SInt32 span = GridSpan(drawnColumns);
    sPicGraph.RGBForeColor(&fGridColor);
    sPicGraph.PenMode(kRowTableAdMin);
    if (fRowGridWidth > 0) {
        const short y = static_cast<short>(frame.top + h + static_cast<SInt32>(fRowGap));
        sPicGraph.PenSize(1, static_cast<short>(fRowGridWidth));
        sPicGraph.MoveTo(frame.left, y);
        sPicGraph.LineTo(static_cast<short>(std::min<SInt32>(frame.right, fLeftMargin + span - fColumnGridWidth) - 1), y);
    }
    if (fColumnGridWidth > 0) {
        const SInt32 bottom = std::min<SInt32>(frame.bottom, frame.top + h + static_cast<SInt32>(fRowGap) + static_cast<SInt32>(fRowGap / 2));
        DrawColumnGrid(frame, drawnColumns, static_cast<short>(bottom - 1));
    }
    sPicGraph.PenNormal();
    sPicGraph.RGBForeColor(&kRowTableBlack);
}

Pic* SStringTableByRow::GetPic()
{
    // Must come first, as GetWidth adds up the column widths for the frame. The new widths stay in
    // the table afterwards.
    SizeWidthsToText(0);
    // Made with new and not kept here, so the caller has to delete it.
    auto* pic = new Pic("SStringTableByRow");
    Rect frame = {0, 0, static_cast<SInt16>(std::min<SInt32>(GetHeight(), 32767)), static_cast<SInt16>(std::min<SInt32>(GetWidth(), 32767))};
    // What is drawn between OpenPicture and Close goes into the picture, so DrawTable has to stand
    // between them.
    pic->OpenPicture(frame);
    DrawTable(frame);
    pic->Close();
    return pic;
}
