/*
 * Formats, measures and draws a table of strings whose cells can have their own text style,
 * colours, borders, margins and justification. The cell formats form a grid, kept row after row in
 * one list beside the strings, and that grid can be smaller than the table until something grows
 * it. Cells name shared styles and colours by one-byte positions, where 0 means the table's own
 * value. Preparing brings the grid up to the table's size and settles automatic sizes; drawing
 * then relies on those sizes. The formatting, without the strings, can be written to a stream and
 * read back.
 */
#include "SClass/Strings/SStringTableRender.h"

#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/Fonts.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Style and colour indexes are one byte: at most 255 entries per list.
constexpr UInt32 kRenderListLimit = 255;
// Stays below 32767, the largest 16-bit coordinate, so the narrowing to short in
// PrepareForRendering cannot wrap.
constexpr SInt32 kRenderSizeCap = 32000;
// The fixed fields of the formatting stream, up to the first list.
constexpr SInt32 kRenderFixedStreamBytes = 4 + 4 + 6 + 2 + 2 + 32 + 272 + 6 + 6 + 4 + 4;

// Widths and margins are kept as whole hundredths of a pixel: 1.5 becomes 150. Anything above
// 327.67 pixels stays at 32767.
SInt16 RenderHundredths(float pixels)
{
    // The clamp has to come before the cast, because converting a float outside the 16-bit range
    // is undefined.
    return static_cast<SInt16>(std::clamp(pixels * 100.0f, -32768.0f, 32767.0f));
}

// Saturates instead of wrapping: an edge at 40000 becomes 32767, not a negative coordinate on the
// other side of the table.
short RenderShort(SInt64 v) { return static_cast<short>(std::clamp<SInt64>(v, -32768, 32767)); }

// The format of a cell that overrides nothing. In widths, margins and justifications -1 means the
// table's value; the style and colour indexes stay 0, which means the same for them.
STableCellFormat RenderDefaultCellFormat()
{
    STableCellFormat f{};
    for (int s = 0; s < 4; ++s) {
        f.borderWidth.value[s] = -1;
        f.sides2.value[s] = -1;
        f.textMargin.value[s] = -1;
    }
    f.hJustification = -1;
    f.vJustification = -1;
    return f;
}

// The pen and back colour as well as the text state and fore colour.
class StRenderDrawState {
public:
    // fText is constructed before this body and destroyed after the destructor's body, so the pen
    // and back colour are put back before the text state.
    StRenderDrawState()
    {
        GetPenState(&fPen);
        GetBackColor(&fBack);
    }
    ~StRenderDrawState()
    {
        SetPenState(&fPen);
        sPicGraph.RGBBackColor(&fBack);
    }
    // A copy would restore the same state a second time, at a moment when other drawing may have
    // changed it.
    StRenderDrawState(const StRenderDrawState&) = delete;
    StRenderDrawState& operator=(const StRenderDrawState&) = delete;

private:
    StPicTextState fText;
    PenState fPen;
    RGBColor fBack;
};

// The field order must match RenderGetTraits exactly. The font name goes out as its whole fixed
// block, whatever its length, so that every record takes the same space in the stream.
void RenderPutTraits(SCommonStreamIO& stream, const TextTraitsRecord& t)
{
    stream << t.size << t.style << t.justification << t.mode << t.color.red << t.color.green << t.color.blue
           << t.fontNumber;
    stream.WriteBlock(t.fontName, sizeof t.fontName);
}

void RenderGetTraits(SCommonStreamIO& stream, TextTraitsRecord& t)
{
    stream >> t.size >> t.style >> t.justification >> t.mode >> t.color.red >> t.color.green >> t.color.blue >>
        t.fontNumber;
    stream.ReadBlock(t.fontName, sizeof t.fontName);
}

// Reads one list written as a byte count and its entries: the count must fit
// the stream and be whole entries (-1 is the empty list).
void RenderReadList(SCommonStreamIO& stream, SwappableArray& list, UInt32 entrySize)
{
    // The count is only looked at here. The marker then goes back to this position because the
    // list's own ReadSelf expects to read the count itself.
    const SInt32 start = stream.GetMarker();
    // Makes sure the count itself is there before it is read. After that, a count of 10 for 4-byte
    // entries is refused, since 10 % 4 is 2, and so is a count larger than what remains.
    if (stream.GetLength() - start < SInt32(sizeof(SInt32))) Throw_(err_BadStreamData);
    SInt32 bytes = 0;
    stream >> bytes;
    if (bytes != -1 && (bytes < 0 || bytes % SInt32(entrySize) != 0 || bytes > stream.GetLength() - stream.GetMarker()))
        Throw_(err_BadStreamData);
    stream.SetMarker(start, streamFrom_Start);
    list.ReadSelf(stream);
}

}  // namespace

// The table's own format must hold real values, since cells fall back on it: borders of 1 pixel
// (100), text margins of 2 pixels (200), both justifications 0 and 10 point Helvetica, before
// preferences are consulted.
SStringTableRender::SStringTableRender()
    : fOuterBorderColor(gColorOfNoFill), fTableFormat{}, fTableTraits{}, fTableBackground(gColorOfNoFill),
      fTableBorderColor{0, 0, 0}
{
    for (int s = 0; s < 4; ++s) {
        fTableFormat.borderWidth.value[s] = 100;
        fTableFormat.textMargin.value[s] = 200;
    }
    fTableTraits.size = 10;
    const char* font = "Helvetica";
    // The name is a Pascal string: a length byte, 9 here, and then the characters without a
    // terminator. GetFNum needs this form.
    fTableTraits.fontName[0] = UInt8(std::strlen(font));
    std::memcpy(fTableTraits.fontName + 1, font, fTableTraits.fontName[0]);
    GetFNum(fTableTraits.fontName, &fTableTraits.fontNumber);
    // Comes after the record is filled in, so the preference lookup starts from complete built-in
    // traits.
    PreferencesService::Get().TextTraits(nullptr, "LE_TextboxTraits", fTableTraits);
}

SStringTableRender::~SStringTableRender() = default;

// ---- shape ---------------------------------------------------------------------------------------

SInt32 SStringTableRender::GetSize() const
{
    return SStringTable::GetSize() + SInt32(fFormats.GetCount() * sizeof(STableCellFormat)) +
           SInt32(fStyles.GetCount() * sizeof(TextTraitsRecord)) + SInt32(fColors.GetCount() * sizeof(RGBColor)) +
           SInt32((fColWidths.GetCount() + fRowHeights.GetCount()) * sizeof(SInt32));
}

// Removes strings and cell formatting but leaves the table-wide defaults alone. The two grid
// counts must go to 0 together with the lists, since every position in the format list is worked
// out from them.
void SStringTableRender::Clear()
{
    SStringTable::Clear();
    fFormats.RemoveAllItemsAfter(0);
    fStyles.RemoveAllItemsAfter(0);
    fColors.RemoveAllItemsAfter(0);
    fColWidths.RemoveAllItemsAfter(0);
    fRowHeights.RemoveAllItemsAfter(0);
    fGridRows = 0;
    fGridCols = 0;
}

void SStringTableRender::ExpandTo(SInt32 rows, SInt32 columns)
{
    SStringTable::ExpandTo(rows);
    // Only row 0 is widened here; with no rows there is no row to widen, hence the test.
    if (rows > 0) (*this)[0]->ExpandTo(columns);
    ExpandTCTArrays(rows - 1, columns - 1);
}

// Takes the last row and column needed, not counts, and never shrinks the grid. An index of -1
// asks for nothing in that direction. Columns are handled before rows, so that the rows appended
// afterwards already have the new width.
void SStringTableRender::ExpandTCTArrays(SInt32 row, SInt32 col)
{
    if (row < fGridRows && col < fGridCols) return;
    const STableCellFormat blank = RenderDefaultCellFormat();
    const SInt32 automatic = -1;
    if (col >= fGridCols) {
        const SInt32 k = col - fGridCols + 1;
        fColWidths.InsertItemsAt(UInt32(k), ArrayIndexT(fColWidths.GetCount() + 1), &automatic);
        // Each existing row gets its new cells at its own end, and the position allows for rows
        // already widened. With 2 rows of 2 columns and one column more, k is 1 and the blanks go
        // in at 3 and then at 6.
        for (SInt32 r = 0; r < fGridRows; ++r)
            fFormats.InsertItemsAt(UInt32(k), ArrayIndexT(r * (fGridCols + k) + fGridCols + 1), &blank);
        fGridCols += k;
    }
    if (row >= fGridRows) {
        const SInt32 k = row - fGridRows + 1;
        // Without columns a row has no formats to add, but its height is still recorded below, so
        // that the heights match the row count.
        if (fGridCols > 0)
            fFormats.InsertItemsAt(UInt32(k * fGridCols), ArrayIndexT(fFormats.GetCount() + 1), &blank);
        fRowHeights.InsertItemsAt(UInt32(k), ArrayIndexT(fRowHeights.GetCount() + 1), &automatic);
        fGridRows += k;
    }
}

void SStringTableRender::InsertRow(UInt32 row)
{
    SStringTable::InsertRow(row);
    if (SInt64(row) > fGridRows) return;   // the grid reaches it when it grows
    const STableCellFormat blank = RenderDefaultCellFormat();
    const SInt32 automatic = -1;
    // Row r begins at entry r * columns + 1: in a grid of 3 columns, row 2 starts at entry 7. A
    // row equal to the grid's count is appended.
    if (fGridCols > 0) fFormats.InsertItemsAt(UInt32(fGridCols), ArrayIndexT(SInt32(row) * fGridCols + 1), &blank);
    fRowHeights.InsertItemsAt(1, ArrayIndexT(row + 1), &automatic);
    ++fGridRows;
}

void SStringTableRender::DeleteRow(UInt32 row)
{
    SStringTable::DeleteRow(row);
    // A row the grid never reached has no format or height to remove.
    if (SInt64(row) >= fGridRows) return;
    if (fGridCols > 0) fFormats.RemoveItemsAt(UInt32(fGridCols), ArrayIndexT(SInt32(row) * fGridCols + 1));
    fRowHeights.RemoveItemsAt(1, ArrayIndexT(row + 1));
    --fGridRows;
    // The row may have held the last use of a style or colour, so the shared lists are trimmed
    // now.
    GarbageCollection();
}

void SStringTableRender::CopyRow(UInt32, UInt32)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

void SStringTableRender::MoveRow(SInt32 from, SInt32 to)
{
    const SInt32 n = GetNRows();
    // Moves from or to a row outside the table, or onto itself, are ignored.
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    SStringTable::MoveRow(from, to);
    if (from >= fGridRows || to >= fGridRows) return;
    if (fGridCols > 0) {
        // The formats are copied out first, because the pointer from FormatAt leads into the list
        // that the removal is about to close up.
        std::vector<STableCellFormat> moved(static_cast<size_t>(fGridCols));
        std::memcpy(moved.data(), FormatAt(from, 0), moved.size() * sizeof(STableCellFormat));
        fFormats.RemoveItemsAt(UInt32(fGridCols), ArrayIndexT(from * fGridCols + 1));
        // The target position counts in the list without the moved row. Moving row 0 to 2 in a
        // grid of 3 rows and 2 columns leaves 4 entries, and the formats go in at 5 and 6. They go
        // one at a time because a single insert repeats one item.
        for (SInt32 c = 0; c < fGridCols; ++c)
            fFormats.InsertItemsAt(1, ArrayIndexT(to * fGridCols + c + 1), &moved[size_t(c)]);
    }
    fRowHeights.MoveItem(from + 1, to + 1);
}

// Does no range check: a column past the grid would land in the next row, so callers grow the grid
// or test the indexes first. The pointer leads into the list and should not be kept across
// anything that adds or removes formats.
STableCellFormat* SStringTableRender::FormatAt(SInt32 row, SInt32 col) const
{
    return static_cast<STableCellFormat*>(fFormats.GetItemPtr(ArrayIndexT(row * fGridCols + col + 1)));
}

// ---- the style and colour lists --------------------------------------------------------------------

UInt8 SStringTableRender::ListIndex(LArray& list, const void* item, UInt32 size)
{
    // Entries are compared byte for byte, so two traits records that differ only in unused bytes
    // of the font name count as different styles. Positions start at 1, which leaves 0 free for
    // the table's own value.
    auto find = [&]() -> UInt32 {
        for (UInt32 i = 1; i <= list.GetCount(); ++i)
            if (std::memcmp(list.GetItemPtr(ArrayIndexT(i)), item, size) == 0) return i;
        return 0;
    };
    if (const UInt32 found = find()) return UInt8(found);
    // A full list first sheds what no cell uses; when nothing goes, the cell
    // keeps the table's own value rather than an index that cannot be stored.
    if (list.GetCount() >= kRenderListLimit) GarbageCollection();
    if (list.GetCount() >= kRenderListLimit) return 0;
    // The new entry is not yet named by any cell, so a collection would drop it. Callers store the
    // index in a cell before they ask for another.
    return UInt8(list.AddItem(item, size));
}

UInt8 SStringTableRender::StyleIndex(const TextTraitsRecord& traits)
{
    return ListIndex(fStyles, &traits, sizeof traits);
}

UInt8 SStringTableRender::ColorIndex(const RGBColor& color)
{
    return ListIndex(fColors, &color, sizeof color);
}

// Drops styles and colours that no cell names and renumbers the cells to match. An index obtained
// earlier and not yet stored in a cell may be wrong afterwards.
void SStringTableRender::GarbageCollection()
{
    // One flag for each value a byte can hold, so any index found in a cell is a valid subscript.
    // Slot 0 gets marked too, but no list entry corresponds to it.
    std::array<bool, 256> colorUsed{}, styleUsed{};
    const UInt32 nColors = fColors.GetCount(), nStyles = fStyles.GetCount();
    const UInt32 cells = fFormats.GetCount();
    for (UInt32 i = 1; i <= cells; ++i) {
        const auto* f = static_cast<const STableCellFormat*>(fFormats.GetItemPtr(ArrayIndexT(i)));
        colorUsed[f->backgroundColor] = true;
        for (UInt8 b : f->borderColor) colorUsed[b] = true;
        styleUsed[f->textStyle] = true;
    }
    // Builds the old-to-new map before removing anything. If 1 and 3 of three entries are used, 1
    // stays 1, 3 becomes 2 and entry 2 is removed; whatever is not kept maps to 0.
    auto renumber = [](LArray& list, UInt32 count, const std::array<bool, 256>& used) {
        std::array<UInt8, 256> map{};
        UInt8 next = 0;
        for (UInt32 i = 1; i <= count && i < 256; ++i)
            if (used[i]) map[i] = ++next;
        // Goes from the end so that a removal does not shift the entries still to be checked.
        for (UInt32 i = count; i >= 1; --i)
            if (i >= 256 || !used[i]) list.RemoveItemsAt(1, ArrayIndexT(i));
        return map;
    };
    const auto colorMap = renumber(fColors, nColors, colorUsed);
    const auto styleMap = renumber(fStyles, nStyles, styleUsed);
    // Every cell must be rewritten in the same call, or its indexes would name the wrong entries
    // in the shortened lists.
    for (UInt32 i = 1; i <= cells; ++i) {
        auto* f = static_cast<STableCellFormat*>(fFormats.GetItemPtr(ArrayIndexT(i)));
        f->backgroundColor = colorMap[f->backgroundColor];
        for (UInt8& b : f->borderColor) b = colorMap[b];
        f->textStyle = styleMap[f->textStyle];
    }
}

// An index past its list reads as the table's own value, and must not come
// to name an entry appended later.
void SStringTableRender::DropUnknownIndexes(STableCellFormat& f) const
{
    const UInt32 nColors = fColors.GetCount();
    if (f.backgroundColor > nColors) f.backgroundColor = 0;
    for (UInt8& b : f.borderColor)
        if (b > nColors) b = 0;
    if (f.textStyle > fStyles.GetCount()) f.textStyle = 0;
}

// ---- table defaults ------------------------------------------------------------------------------

void SStringTableRender::SetTableOuterBorderWidth(float pixels) { fOuterBorderWidth = RenderHundredths(pixels); }

void SStringTableRender::SetTableBorderPenWidth(float pixels)
{
    for (SInt16& w : fTableFormat.borderWidth.value) w = RenderHundredths(pixels);
}

void SStringTableRender::SetTableTextMargins(STCF_4ValueF& margins)
{
    // Negative margins become 0, since -1 is the cells' sign for taking the table's margin and the
    // table has nothing further to fall back on.
    for (int s = 0; s < 4; ++s) fTableFormat.textMargin.value[s] = std::max<SInt16>(RenderHundredths(margins.value[s]), 0);
}

void SStringTableRender::SetTableJustificationHorizontal(SInt8 justification)
{
    // Values outside 0 to 2 become 0. Unlike a cell, the table may not hold -1 here, as this is
    // the value that cells with -1 resolve to.
    fTableFormat.hJustification = (justification >= 0 && justification <= 2) ? justification : 0;
}

void SStringTableRender::SetTableJustificationVertical(SInt8 justification)
{
    fTableFormat.vJustification = (justification >= 0 && justification <= 2) ? justification : 0;
}

// ---- cell formats ----------------------------------------------------------------------------------

void SStringTableRender::SetCellTextTraits(SInt32 row, SInt32 col, const TextTraitsRecord* traits)
{
    if (row < 0 || col < 0) return;
    // The grid grows first so that the cell exists when FormatAt is called. Null traits give index
    // 0, which returns the cell to the table's style.
    ExpandTCTArrays(row, col);
    const UInt8 index = traits ? StyleIndex(*traits) : 0;
    FormatAt(row, col)->textStyle = index;
}

void SStringTableRender::SetCellBackgroundColor(SInt32 row, SInt32 col, const RGBColor* color)
{
    if (row < 0 || col < 0) return;
    ExpandTCTArrays(row, col);
    const UInt8 index = color ? ColorIndex(*color) : 0;
    FormatAt(row, col)->backgroundColor = index;
}

void SStringTableRender::SetCellBorderColor(SInt32 row, SInt32 col, SInt16 side, const RGBColor* color)
{
    // The side is a subscript into the four border colours, so anything outside 0 to 3 is refused
    // along with negative cells.
    if (row < 0 || col < 0 || side < 0 || side > 3) return;
    ExpandTCTArrays(row, col);
    const UInt8 index = color ? ColorIndex(*color) : 0;
    FormatAt(row, col)->borderColor[side] = index;
}

void SStringTableRender::SetCellBorderPenWidth(SInt32 row, SInt32 col, STCF_4ValueF& widths)
{
    if (row < 0 || col < 0) return;
    ExpandTCTArrays(row, col);
    STableCellFormat* f = FormatAt(row, col);
    for (int s = 0; s < 4; ++s) {
        const float v = widths.value[s];
        // Two values are special here: -1 leaves that side as it is, and -2 stores -1, which
        // returns the side to the table's width. Other widths are stored in hundredths, so 0 means
        // no border.
        if (v == -1.0f) continue;
        f->borderWidth.value[s] = v == -2.0f ? SInt16(-1) : RenderHundredths(v);
    }
}

void SStringTableRender::SetCellJustification(SInt32 row, SInt32 col, const SInt8* horizontal, const SInt8* vertical)
{
    if (row < 0 || col < 0) return;
    ExpandTCTArrays(row, col);
    STableCellFormat* f = FormatAt(row, col);
    // Keeps -1, which means the table's value, and pulls the rest into range: 5 becomes 2 and -7
    // becomes -1. A null pointer leaves that direction unchanged.
    auto bound = [](SInt8 v) { return SInt8(std::clamp<int>(v, -1, 2)); };
    if (horizontal) f->hJustification = bound(*horizontal);
    if (vertical) f->vJustification = bound(*vertical);
}

void SStringTableRender::SetCellFormatDefault(SInt32 row, SInt32 col)
{
    SetFormat(row, col, RenderDefaultCellFormat());
}

// The style and colour bytes in the format are positions in this table's lists, so a format taken
// from another table would name different entries here.
void SStringTableRender::SetFormat(SInt32 row, SInt32 col, const STableCellFormat& format)
{
    if (row < 0 || col < 0) return;
    ExpandTCTArrays(row, col);
    STableCellFormat* f = FormatAt(row, col);
    *f = format;
    DropUnknownIndexes(*f);
}

void SStringTableRender::GetFormat(SInt32 row, SInt32 col, STableCellFormat& format)
{
    if (row < 0 || col < 0) {
        format = RenderDefaultCellFormat();
        return;
    }
    // Even reading can grow the grid, so that a cell not yet formatted answers with the blank
    // format. Only negative indexes avoid this.
    ExpandTCTArrays(row, col);
    format = *FormatAt(row, col);
}

// ---- rows and columns ------------------------------------------------------------------------------

void SStringTableRender::SetRowTextTraits(SInt32 row, const TextTraitsRecord* traits)
{
    // The row and column setters work through the one-cell setters, so growth of the grid and the
    // meaning of null are the same for both.
    EachCellOfRow(row, [&](SInt32 r, SInt32 c) { SetCellTextTraits(r, c, traits); });
}

void SStringTableRender::SetRowBackgroundColor(SInt32 row, const RGBColor* color)
{
    // ListIndex finds the entry that the first cell added, so giving many cells one colour costs a
    // single list entry.
    EachCellOfRow(row, [&](SInt32 r, SInt32 c) { SetCellBackgroundColor(r, c, color); });
}

void SStringTableRender::SetRowBorderColor(SInt32 row, SInt16 side, const RGBColor* color)
{
    EachCellOfRow(row, [&](SInt32 r, SInt32 c) { SetCellBorderColor(r, c, side, color); });
}

void SStringTableRender::SetRowBorderPenWidth(SInt32 row, STCF_4ValueF& widths)
{
    EachCellOfRow(row, [&](SInt32 r, SInt32 c) { SetCellBorderPenWidth(r, c, widths); });
}

void SStringTableRender::SetRowFormatDefault(SInt32 row)
{
    EachCellOfRow(row, [&](SInt32 r, SInt32 c) { SetCellFormatDefault(r, c); });
}

void SStringTableRender::SetColTextTraits(SInt32 col, const TextTraitsRecord* traits)
{
    EachCellOfCol(col, [&](SInt32 r, SInt32 c) { SetCellTextTraits(r, c, traits); });
}

void SStringTableRender::SetColBackgroundColor(SInt32 col, const RGBColor* color)
{
    EachCellOfCol(col, [&](SInt32 r, SInt32 c) { SetCellBackgroundColor(r, c, color); });
}

void SStringTableRender::SetColBorderColor(SInt32 col, SInt16 side, const RGBColor* color)
{
    EachCellOfCol(col, [&](SInt32 r, SInt32 c) { SetCellBorderColor(r, c, side, color); });
}

void SStringTableRender::SetColBorderPenWidth(SInt32 col, STCF_4ValueF& widths)
{
    EachCellOfCol(col, [&](SInt32 r, SInt32 c) { SetCellBorderPenWidth(r, c, widths); });
}

void SStringTableRender::SetColFormatDefault(SInt32 col)
{
    EachCellOfCol(col, [&](SInt32 r, SInt32 c) { SetCellFormatDefault(r, c); });
}

// ---- effective values --------------------------------------------------------------------------------

void SStringTableRender::GetCurrentTraits(const STableCellFormat& format, TextTraitsRecord& traits) const
{
    // An index past the list reads as the table's style, which also covers a format that the
    // caller supplies and that was never stored here.
    if (format.textStyle > 0 && format.textStyle <= fStyles.GetCount())
        fStyles.FetchItemAt(format.textStyle, &traits);
    else
        traits = fTableTraits;
}

void SStringTableRender::GetCurrentBackgroundColor(const STableCellFormat& format, RGBColor& color) const
{
    if (format.backgroundColor > 0 && format.backgroundColor <= fColors.GetCount())
        fColors.FetchItemAt(format.backgroundColor, &color);
    else
        color = fTableBackground;
}

void SStringTableRender::GetCurrentBorderColor(const STableCellFormat& format, SInt16 side, RGBColor& color) const
{
    // A side outside 0 to 3 is treated as index 0 and so gives the table's border colour.
    const UInt8 index = (side >= 0 && side <= 3) ? format.borderColor[side] : 0;
    if (index > 0 && index <= fColors.GetCount())
        fColors.FetchItemAt(index, &color);
    else
        color = fTableBorderColor;
}

void SStringTableRender::GetCurrentJustification(const STableCellFormat& format, short& horizontal,
                                                 short& vertical) const
{
    horizontal = format.hJustification == -1 ? fTableFormat.hJustification : format.hJustification;
    vertical = format.vJustification == -1 ? fTableFormat.vJustification : format.vJustification;
}

// The two Rects carry four separate widths each, not rectangles. Hundredths are cut to whole
// pixels, so 150 gives 1 and 99 gives 0. Measuring and drawing both use this method, which keeps
// the space reserved equal to the space used.
void SStringTableRender::GetCurrentDrawDimensions(SInt32 row, SInt32 col, const STableCellFormat& format,
                                                  Rect& margins, Rect& pens) const
{
    short pen[4], margin[4];
    for (int s = 0; s < 4; ++s) {
        const SInt16 w = format.borderWidth.value[s] == -1 ? fTableFormat.borderWidth.value[s]
                                                            : format.borderWidth.value[s];
        const SInt16 m = format.textMargin.value[s] == -1 ? fTableFormat.textMargin.value[s]
                                                           : format.textMargin.value[s];
        pen[s] = short(w / 100);
        margin[s] = short(m / 100);
    }
    // The cell above and the cell to the left draw the edges they share.
    if (row > 0) pen[kSideTop] = 0;
    if (col > 0) pen[kSideLeft] = 0;
    // With an outer border set, the cells along the table's edge give up their pens on that side.
    if (fOuterBorderColor != gColorOfNoFill && fOuterBorderWidth > 0) {
        if (row == 0) pen[kSideTop] = 0;
        if (col == 0) pen[kSideLeft] = 0;
        if (row == fGridRows - 1) pen[kSideBottom] = 0;
        if (col == fGridCols - 1) pen[kSideRight] = 0;
    }
    pens = Rect{pen[kSideTop], pen[kSideLeft], pen[kSideBottom], pen[kSideRight]};
    margins = Rect{margin[kSideTop], margin[kSideLeft], margin[kSideBottom], margin[kSideRight]};
}

void SStringTableRender::GetTraitsForCell(SInt32 row, SInt32 col, TextTraitsRecord& traits)
{
    // Unlike GetFormat this never grows the grid. Both the table and the grid are tested, because
    // either can be the smaller one.
    if (row < 0 || col < 0 || row >= GetNRows() || col >= GetNCols() || row >= fGridRows || col >= fGridCols) {
        traits = fTableTraits;
        return;
    }
    GetCurrentTraits(*FormatAt(row, col), traits);
}

// ---- sizes ----------------------------------------------------------------------------------------------

void SStringTableRender::SetRowHeight(SInt32 row, SInt32 height)
{
    // Works only on rows the grid already has. A height of 0 or more is fixed, while a negative
    // one makes the row automatic.
    if (row >= 0 && row < fGridRows) fRowHeights.SetItemAt(row + 1, &height);
}

void SStringTableRender::SetColWidth(SInt32 col, SInt32 width)
{
    if (col >= 0 && col < fGridCols) fColWidths.SetItemAt(col + 1, &width);
}

// Sizes are encoded in one number: 0 or more is fixed, negative is automatic and holds the
// complement of the measured size. A measured 20 is stored as -21 and ~(-21) gives 20 again; a new
// entry of -1 reads as 0.
SInt32 SStringTableRender::SizeAt(const LArray& sizes, SInt32 index) const
{
    const SInt32 v = *static_cast<const SInt32*>(sizes.GetItemPtr(index + 1));
    return v < 0 ? ~v : v;
}

// Hands out the table's own lists, not copies. Automatic sizes in them are still negative and must
// be decoded the way SizeAt does it.
void SStringTableRender::GetTableDimensions(LArray*& widths, LArray*& heights, bool measureFirst)
{
    if (measureFirst) PrepareForRendering(nullptr);
    widths = &fColWidths;
    heights = &fRowHeights;
}

Rect SStringTableRender::GetCellRectAt(Point p, SInt32& row, SInt32& col) const
{
    // The span (start, start + size] that holds x; the last one when none does.
    auto find = [this](const LArray& sizes, SInt32 count, SInt32 x, SInt32& index, SInt32& start, SInt32& end) {
        // With no rows or no columns the index stays -1 and the span is empty. With heights 20 and
        // 30, 20 falls in row 0 and 21 in row 1, while 0 or 60 gives row 1, the last.
        index = -1;
        start = end = 0;
        SInt32 s = 0;
        for (SInt32 i = 0; i < count; ++i) {
            const SInt32 e = s + SizeAt(sizes, i);
            index = i;
            start = s;
            end = e;
            if (s < x && x <= e) return;
            s = e;
        }
    };
    SInt32 top, bottom, left, right;
    find(fRowHeights, fGridRows, p.v, row, top, bottom);
    find(fColWidths, fGridCols, p.h, col, left, right);
    return Rect{RenderShort(top), RenderShort(left), RenderShort(bottom), RenderShort(right)};
}

// Measures every cell of the grid, so the grid must already have its full size. Row needs are
// collected for all rows, column needs only for automatic columns.
void SStringTableRender::MeasureAutomaticSizes()
{
    // Starting from the minimums means the largest need found can never fall below them.
    std::vector<SInt32> rowNeed(size_t(fGridRows), fMinRowHeight), colNeed(size_t(fGridCols), fMinColWidth);
    std::vector<bool> colAuto(static_cast<size_t>(fGridCols));
    for (SInt32 c = 0; c < fGridCols; ++c)
        colAuto[size_t(c)] = *static_cast<const SInt32*>(fColWidths.GetItemPtr(c + 1)) < 0;
    const SString empty;
    for (SInt32 r = 0; r < fGridRows; ++r) {
        for (SInt32 c = 0; c < fGridCols; ++c) {
            const STableCellFormat& f = *FormatAt(r, c);
            TextTraitsRecord traits;
            GetCurrentTraits(f, traits);
            Rect margins, pens;
            GetCurrentDrawDimensions(r, c, f, margins, pens);
            const SString* text = GetCell(r, c);
            SInt32 width = 0, height = 0;
            (text ? *text : empty).MultiLineDimensions(traits, width, height);
            // The need is the text plus margins and pens. A text 12 high in a second row with the
            // default format needs 12 + 2 + 2 + 0 + 1 = 17, the top pen being 0 because the row
            // above draws that edge.
            rowNeed[size_t(r)] = std::max(rowNeed[size_t(r)],
                                          height + margins.top + margins.bottom + pens.top + pens.bottom);
            if (colAuto[size_t(c)])
                colNeed[size_t(c)] = std::max(colNeed[size_t(c)],
                                              width + margins.left + margins.right + pens.left + pens.right);
        }
    }
    auto settle = [](LArray& sizes, const std::vector<SInt32>& need, SInt32 minimum) {
        for (size_t i = 0; i < need.size(); ++i) {
            auto* v = static_cast<SInt32*>(sizes.GetItemPtr(ArrayIndexT(i + 1)));
            // Storing the complement keeps the entry automatic, so it is measured again next time:
            // 17 is stored as -18. A fixed size is only raised to the minimum and stays fixed.
            if (*v < 0) *v = ~need[i];
            else if (*v < minimum) *v = minimum;
        }
    };
    settle(fRowHeights, rowNeed, fMinRowHeight);
    settle(fColWidths, colNeed, fMinColWidth);
}

void SStringTableRender::PrepareForRendering(Rect* size)
{
    // Must come first: measuring and drawing go by the grid's counts, so rows added to the table
    // since would otherwise be left out.
    ExpandTCTArrays(GetNRows() - 1, GetNCols() - 1);
    auto anyAutomatic = [](const LArray& sizes) {
        for (UInt32 i = 1; i <= sizes.GetCount(); ++i)
            if (*static_cast<const SInt32*>(sizes.GetItemPtr(ArrayIndexT(i))) < 0) return true;
        return false;
    };
    // Measuring is costly, so it runs only if some size is automatic and the content has changed.
    // Otherwise the sizes stored by the last measurement stand.
    if ((anyAutomatic(fRowHeights) || anyAutomatic(fColWidths)) && ContentChanged()) MeasureAutomaticSizes();
    if (size == nullptr) return;
    // The outer border takes room on both sides: a width of 250 is 2 whole pixels and adds 4. The
    // sums are 64-bit so that many rows cannot overflow before the cap is applied.
    const SInt64 outer = 2 * (fOuterBorderWidth / 100);
    SInt64 height = outer, width = outer;
    for (SInt32 r = 0; r < fGridRows; ++r) height += SizeAt(fRowHeights, r);
    for (SInt32 c = 0; c < fGridCols; ++c) width += SizeAt(fColWidths, c);
    // SizeAt never gives a negative size, so only a negative outer border width can bring a total
    // below 0.
    if (height < 0 || width < 0) AssertionFailed("false", __FILE__, __LINE__);
    *size = Rect{0, 0, short(std::min<SInt64>(height, kRenderSizeCap)), short(std::min<SInt64>(width, kRenderSizeCap))};
}

// ---- drawing ---------------------------------------------------------------------------------------------

void SStringTableRender::Render(bool measureFirst)
{
    // Declared first so that the caller's drawing state comes back however this method is left,
    // also by an exception.
    StRenderDrawState saved;
    sPicGraph.PenNormal();
    if (measureFirst) PrepareForRendering(nullptr);

    const SInt32 outer = fOuterBorderWidth / 100;
    // Holds the edges between cells, one more than there are cells. With an outer border of 2 and
    // heights of 20 and 30 the edges are 2, 22 and 52. They stay 64-bit until RenderShort
    // saturates them.
    std::vector<SInt64> y(size_t(fGridRows) + 1), x(size_t(fGridCols) + 1);
    y[0] = outer;
    x[0] = outer;
    for (SInt32 r = 0; r < fGridRows; ++r) y[size_t(r) + 1] = y[size_t(r)] + SizeAt(fRowHeights, r);
    for (SInt32 c = 0; c < fGridCols; ++c) x[size_t(c) + 1] = x[size_t(c)] + SizeAt(fColWidths, c);

    for (SInt32 r = 0; r < fGridRows; ++r)
        for (SInt32 c = 0; c < fGridCols; ++c)
            DrawCell(r, c,
                     Rect{RenderShort(y[size_t(r)]), RenderShort(x[size_t(c)]), RenderShort(y[size_t(r) + 1]),
                          RenderShort(x[size_t(c) + 1])});

    // Drawn after the cells, in the strip they leave free at the top and left and just beyond the
    // last edges at the bottom and right.
    if (fOuterBorderColor != gColorOfNoFill && fOuterBorderWidth >= 100) {
        const short w = short(fOuterBorderWidth / 100);
        const short right = RenderShort(x[size_t(fGridCols)]), bottom = RenderShort(y[size_t(fGridRows)]);
        sPicGraph.RGBForeColor(&fOuterBorderColor);
        // The QuickDraw pen hangs below and to the right of its position, so only its height
        // matters for horizontal lines and only its width for vertical ones.
        sPicGraph.PenSize(1, w);
        sPicGraph.MoveTo(0, 0);
        sPicGraph.LineTo(right, 0);
        sPicGraph.MoveTo(0, bottom);
        sPicGraph.LineTo(right, bottom);
        sPicGraph.PenSize(w, 1);
        sPicGraph.MoveTo(0, 0);
        sPicGraph.LineTo(0, bottom);
        sPicGraph.MoveTo(right, 0);
        sPicGraph.LineTo(right, bottom);
    }
}

void SStringTableRender::DrawCell(SInt32 row, SInt32 col, const Rect& cell)
{
    sPicGraph.PenNormal();
    const STableCellFormat f = *FormatAt(row, col);
    RGBColor color;
    GetCurrentBackgroundColor(f, color);
    // Without a fill colour nothing is painted, and whatever was there before shows through.
    if (color != gColorOfNoFill) sPicGraph.PaintRect(cell, color);

    Rect margins, pens;
    GetCurrentDrawDimensions(row, col, f, margins, pens);
    const short pen[4] = {pens.top, pens.left, pens.bottom, pens.right};
    // Thinnest first, so that a thicker border crosses over a thinner one.
    std::array<int, 4> order{kSideTop, kSideLeft, kSideBottom, kSideRight};
    // With pens of top 1, left 3, bottom 2 and right 1 the order becomes top, right, bottom, left.
    for (int k = 0; k < 3; ++k)
        for (int m = k + 1; m < 4; ++m)
            if (pen[order[size_t(m)]] < pen[order[size_t(k)]]) std::swap(order[size_t(k)], order[size_t(m)]);
    for (int side : order) {
        const short w = pen[side];
        // Sides with no pen include the ones a neighbouring cell or the outer border draws
        // instead.
        if (w <= 0) continue;
        GetCurrentBorderColor(f, SInt16(side), color);
        if (color == gColorOfNoFill) continue;
        sPicGraph.RGBForeColor(&color);
        switch (side) {
            case kSideTop:
                sPicGraph.PenSize(1, w);
                sPicGraph.MoveTo(cell.left, cell.top);
                sPicGraph.LineTo(cell.right, cell.top);
                break;
            case kSideLeft:
                sPicGraph.PenSize(w, 1);
                sPicGraph.MoveTo(cell.left, cell.top);
                sPicGraph.LineTo(cell.left, cell.bottom);
                break;
            case kSideBottom:
                sPicGraph.PenSize(1, w);
                // The pen hangs downwards, so the line is raised by its width to stay inside the
                // cell: with a bottom of 40 and a width of 2 it covers 38 and 39. It stops at
                // right - 1 because the pen is also 1 wide.
                sPicGraph.MoveTo(cell.left, short(cell.bottom - w));
                sPicGraph.LineTo(short(cell.right - 1), short(cell.bottom - w));
                break;
            default:
                sPicGraph.PenSize(w, 1);
                // Moved left by the pen's width for the same reason, since the pen also extends to
                // the right of its position.
                sPicGraph.MoveTo(short(cell.right - w), cell.top);
                sPicGraph.LineTo(short(cell.right - w), short(cell.bottom - 1));
                break;
        }
    }

    const SString* text = GetCell(row, col);
    // The text comes last, so an empty cell still has its background and borders by now.
    if (text == nullptr || text->IsEmpty()) return;
    const SInt32 top = cell.top + pens.top + margins.top, left = cell.left + pens.left + margins.left;
    const SInt32 bottom = cell.bottom - pens.bottom - margins.bottom, right = cell.right - pens.right - margins.right;
    // No room between the margins: the text would spill over its neighbours.
    if (right <= left) return;
    TextTraitsRecord traits;
    GetCurrentTraits(f, traits);
    FontInfo info{};
    SetTextMode(traits, &info);
    sPicGraph.RGBForeColor(&traits.color);
    // Set after SetTextMode so that it has the last word: with srcOr only the letters are drawn
    // and the background painted above stays visible between them.
    sPicGraph.TextMode(srcOr);
    SInt32 textWidth = 0, textHeight = 0;
    text->MultiLineDimensions(traits, textWidth, textHeight);
    short horizontal, vertical;
    GetCurrentJustification(f, horizontal, vertical);
    SInt32 textTop = top;
    // For a box from 10 to 50 and text 12 high, the middle position is 30 - 6 = 24 and the bottom
    // position 38. Other values leave the text at the top.
    if (vertical == 1) textTop = (bottom + top) / 2 - textHeight / 2;
    else if (vertical == 2) textTop = bottom - textHeight;
    // Only -1 and 1 pass through to the text drawing; every other value in the traits counts as 0.
    const short justification = (traits.justification == -1 || traits.justification == 1) ? traits.justification : 0;
    text->DrawMultiLineText(RenderShort(left), RenderShort(textTop), RenderShort(right - left),
                            short(info.ascent + info.descent), justification, 0, 0, info.ascent, nullptr);
}

// ---- the formatting stream ---------------------------------------------------------------------------------

bool SStringTableRender::StreamFormattingTo(SCommonStreamIO& stream)
{
    // The order of everything written here is the format of the stream, and StreamFormattingFrom
    // must read it in the same order. A field added here also changes the fixed byte count checked
    // there.
    stream << fMinRowHeight << fMinColWidth << fOuterBorderColor << fOuterBorderWidth << fReserved;
    fTableFormat.PutSelf(stream);
    RenderPutTraits(stream, fTableTraits);
    stream << fTableBackground << fTableBorderColor << fGridRows << fGridCols;
    fFormats.WriteSelf(stream);
    fStyles.WriteSelf(stream);
    fColors.WriteSelf(stream);
    fColWidths.WriteSelf(stream);
    fRowHeights.WriteSelf(stream);
    return true;
}

bool SStringTableRender::StreamFormattingFrom(SCommonStreamIO& stream)
{
    SwappableArray* lists[] = {&fFormats, &fStyles, &fColors, &fColWidths, &fRowHeights};
    auto empty = [&] {
        for (SwappableArray* list : lists) list->RemoveAllItemsAfter(0);
        fGridRows = 0;
        fGridCols = 0;
    };
    // The old formatting goes before anything is read, so a failed read leaves an empty grid and
    // not a mixture of old and new.
    empty();
    try {
        // The fixed part adds up to 342 bytes. Checking it once up front spares a check before
        // each field.
        if (stream.GetLength() - stream.GetMarker() < kRenderFixedStreamBytes) Throw_(err_BadStreamData);
        // The fixed fields wait in locals until all checks have passed, so bad data leaves the
        // table's defaults as they were.
        SInt32 minRow, minCol, rows, cols;
        RGBColor outerColor, background, border;
        SInt16 outerWidth, reserved;
        STableCellFormat tableFormat;
        TextTraitsRecord traits;
        stream >> minRow >> minCol >> outerColor >> outerWidth >> reserved;
        tableFormat.GetSelf(stream);
        RenderGetTraits(stream, traits);
        stream >> background >> border >> rows >> cols;
        RenderReadList(stream, fFormats, sizeof(STableCellFormat));
        RenderReadList(stream, fStyles, sizeof(TextTraitsRecord));
        RenderReadList(stream, fColors, sizeof(RGBColor));
        RenderReadList(stream, fColWidths, sizeof(SInt32));
        RenderReadList(stream, fRowHeights, sizeof(SInt32));
        // The counts must agree with the lists, since FormatAt trusts them without a check. The
        // product is 64-bit because 65536 rows by 65536 columns would wrap to 0 in 32 bits and
        // match an empty list.
        if (rows < 0 || cols < 0 || SInt64(rows) * cols != SInt64(fFormats.GetCount()) ||
            SInt64(fColWidths.GetCount()) != cols || SInt64(fRowHeights.GetCount()) != rows ||
            fStyles.GetCount() > kRenderListLimit || fColors.GetCount() > kRenderListLimit)
            Throw_(err_BadStreamData);
        fMinRowHeight = minRow;
        fMinColWidth = minCol;
        fOuterBorderColor = outerColor;
        fOuterBorderWidth = outerWidth;
        fReserved = reserved;
        fTableFormat = tableFormat;
        fTableTraits = traits;
        fTableBackground = background;
        fTableBorderColor = border;
        fGridRows = rows;
        fGridCols = cols;
    } catch (...) {
        // Some lists may already be filled when a later one fails, so all are emptied again before
        // the exception goes on to the caller.
        empty();
        throw;
    }
    // Can run only once the style and colour lists are in, because their lengths decide which
    // indexes are unknown.
    for (UInt32 i = 1; i <= fFormats.GetCount(); ++i)
        DropUnknownIndexes(*static_cast<STableCellFormat*>(fFormats.GetItemPtr(ArrayIndexT(i))));
    return true;
}
