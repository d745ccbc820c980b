/*
 * Draws the cells of the table window and handles their labels, selection, copying, widths and
 * conditional formats. Cell text comes from the controller, while the numbers that pick a format
 * come from the record stored in the grid, so DrawCell and MaxColumnContentWidth need both. Labels
 * share one tab-separated string; formats and hidden flags are arrays that begin at column 2.
 * Scrolling is passed on to the title view so that headings stay above their columns. Until
 * SetController has been called there is no text, sorting or copying, and cells show just their
 * borders.
 */
#include "Source/UI/Tables/FTableView.h"

#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/UI/Tables/FTableViewTitles.h"
#include "Source/UI/Tables/FTableViewer.h"

#include <algorithm>

namespace {

constexpr SInt16 kTableCellFont = 1;   // the application font
constexpr SInt16 kTableCellSize = 9;
constexpr SInt16 kTableCopiedSound = 132;
constexpr RGBColor kTableBorderColor = {39000, 59535, 59535};
constexpr RGBColor kTableSelectionColor = {46000, 54000, 65535};


// The range tests are opposites: with 10 and 20, both ends count as between, and 9.5 counts as not
// between. The bounds are not put in order, so with 20 and 10 no value is between.
bool TableFormatMatches(const FTableColumnFormatSpecification& format, float x)
{
    switch (format.comparator) {
        case kTableFormatEqual: return x == format.firstValue;
        case kTableFormatNotEqual: return x != format.firstValue;
        case kTableFormatGreater: return x > format.firstValue;
        case kTableFormatGreaterOrEqual: return x >= format.firstValue;
        case kTableFormatLess: return x < format.firstValue;
        case kTableFormatLessOrEqual: return x <= format.firstValue;
        case kTableFormatBetween: return format.firstValue <= x && x <= format.secondValue;
        case kTableFormatNotBetween: return x < format.firstValue || x > format.secondValue;
        default: return false;
    }
}

// The start and end of field n (1-based) of a tab-separated text; the end
// is the text's length when no tab follows.
void TableLabelField(const SString& labels, SInt32 n, SInt32& start, SInt32& end)
{
    // Each pass skips one field and its tab. In "A\tBC\tD", field 2 gives start 2 and end 4. A
    // field past the last gives start and end at the length, an empty label.
    const char* p = labels.Data();
    const SInt32 length = labels.Length();
    start = 0;
    for (SInt32 field = 1; field < n; ++field) {
        while (start < length && p[start] != '\t') ++start;
        if (start < length) ++start;
    }
    end = start;
    while (end < length && p[end] != '\t') ++end;
}

SInt32 TableTabCount(const SString& text)
{
    return static_cast<SInt32>(std::count(text.Data(), text.Data() + text.Length(), '\t'));
}

}  // namespace

FTableView::FTableView(LStream* inStream) : LTableView(inStream)
{
    mClassID = class_ID;
}

FTableView::FTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LTableView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

void FTableView::SetBorders(bool horizontal, bool vertical)
{
    fHorizontalBorders = horizontal;
    fVerticalBorders = vertical;
}

void FTableView::GetBorders(bool& horizontal, bool& vertical) const
{
    horizontal = fHorizontalBorders;
    vertical = fVerticalBorders;
}

// ---- labels ---------------------------------------------------------------------------------

void FTableView::GetColumnLabel(SInt32 column, SString& out) const
{
    if (column < 1) {
        out.Clear();
        return;
    }
    SInt32 start = 0, end = 0;
    TableLabelField(fLabels, column, start, end);
    out.Assign(fLabels.Data() + start, end - start);
}

void FTableView::SetColumnLabel(SInt32 column, const SString& text)
{
    if (column < 1) return;
    // Pads until there are as many tabs as the column number, so the field exists and is closed by
    // a tab. Setting column 1 to "A" in an empty string gives "A\t"; setting column 3 to "C" then
    // gives "A\t\tC\t".
    for (SInt32 tabs = TableTabCount(fLabels); tabs < column; ++tabs) fLabels.Append('\t');
    SInt32 start = 0, end = 0;
    TableLabelField(fLabels, column, start, end);
    SString label(text);
    // A tab in a label would shift every later one.
    label.Replace('\t', ' ');
    fLabels.Delete(start, end - start);
    fLabels.Insert(start, label);
}

// Takes the labels from text, or from the string list when text is null. The first empty label
// ends the loop, so of "A\t\tC" only column 1 is taken.
void FTableView::InitializeColumns(const SString* text)
{
    fLabels.Clear();
    for (SInt32 n = 1;; ++n) {
        SString label;
        if (text != nullptr) {
            if (n > TableTabCount(*text) + 1) break;
            SInt32 start = 0, end = 0;
            TableLabelField(*text, n, start, end);
            label.Assign(text->Data() + start, end - start);
        } else {
            label.AssignIndString(kTableDefaultLabelsID, static_cast<short>(n));
        }
        if (label.Length() == 0) break;
        SetColumnLabel(n, label);
    }
}

SInt32 FTableView::NColumns() const
{
    return TableTabCount(fLabels) + 1;
}

// Searches from the outermost view, so the titles may sit anywhere in the same view tree. The
// result is null if the pane is missing or of another type, and callers must test for it.
FTableViewTitles* FTableView::GetTitleBar()
{
    LView* top = this;
    while (top->GetSuperView() != nullptr) top = top->GetSuperView();
    return dynamic_cast<FTableViewTitles*>(top->FindPaneByID('TITL'));
}

void FTableView::SetController(FTableViewer* controller)
{
    fController = controller;
}

// ---- selection ------------------------------------------------------------------------------------

bool FTableView::AnySelectedCells() const
{
    const STableCell first = GetFirstSelectedCell();
    return !(first.row == 0 && first.col == 0);
}

bool FTableView::SingleCellSelected() const
{
    STableCell cell = {0, 0};
    // GetNextSelectedCell moves cell on to what it finds, so the second call looks beyond the
    // first hit and must fail for a single selection.
    if (!GetNextSelectedCell(cell)) return false;
    return !GetNextSelectedCell(cell);
}

void FTableView::SelectColumn(SInt32 column, UInt32 modifiers)
{
    if (column <= 0 || column > static_cast<SInt32>(mCols)) return;
    // With neither modifier bit set the old selection is dropped first; with either one the column
    // is added to it.
    if ((modifiers & (0x0100 | 0x0200)) == 0) UnselectAllCells();
    for (UInt32 r = 1; r <= mRows; ++r) SelectCell({r, static_cast<UInt32>(column)});
    if (fController != nullptr) fController->CheckGroupButton();
}

void FTableView::SortClick(SInt32 column, bool descending)
{
    if (fController != nullptr) fController->SortClick(column, descending);
}

SInt32 FTableView::GetSortIndex() const
{
    return fController != nullptr ? fController->GetSortIndex() : 1;
}

void FTableView::CopySelection()
{
    if (fController == nullptr || fController->GetTextHandle() == nullptr) return;
    SString copy;
    STableCell cell = {0, 0};
    bool more = GetNextSelectedCell(cell);
    while (more) {
        SString text;
        fController->GetCellString(cell, text);
        copy.Append(text);
        STableCell next = cell;
        more = GetNextSelectedCell(next);
        // A tab joins a cell to its right-hand neighbour; anything else ends the line. Cells
        // (1,2), (1,3) and (2,2) holding a, b and c give "a\tb\rc\r", while a gap between columns
        // also starts a new line. The test needs the old position, so cell moves on afterwards.
        copy.Append(more && next.row == cell.row && next.col == cell.col + 1 ? '\t' : '\r');
        cell = next;
    }
    // Even an empty cell adds a separator, so zero length means that nothing was selected, and the
    // clipboard is left as it was.
    if (copy.Length() == 0) return;
    copy.PutOnClipboard('TEXT', true);
    PlaySound(true, kTableCopiedSound);
}

// ---- columns --------------------------------------------------------------------------------------

SInt32 FTableView::CumulativeWidth(SInt32 first, SInt32 last) const
{
    if (mCols == 0) return 0;
    const SInt32 columns = static_cast<SInt32>(mCols);
    // Out-of-range columns are pulled in, which lets callers pass 9999 for the last one: with 5
    // columns it becomes 5. A last below first is raised to first, so one width is still counted.
    first = std::clamp<SInt32>(first, 1, columns);
    last = std::clamp<SInt32>(last, first, columns);
    SInt32 width = 0;
    for (SInt32 c = first; c <= last; ++c) width += GetColWidth(static_cast<TableIndexT>(c));
    return width;
}

// Finds the widest text of a column in the font and style DrawCell uses, plus 8 for the margins.
// Zero is kept for hidden columns, and ResizeColumn relies on that. A table without text or rows
// gives 8, so its columns do not vanish.
SInt32 FTableView::MaxColumnContentWidth(SInt32 column)
{
    if (fController == nullptr || fController->GetTextHandle() == nullptr || mRows == 0) return 8;
    if (IsHidden(column)) return 0;
    StPicTextState saved;
    sPicGraph.TextFont(kTableCellFont);
    sPicGraph.TextSize(kTableCellSize);
    SInt32 widest = 0;
    for (UInt32 r = 1; r <= mRows; ++r) {
        const STableCell cell = {r, static_cast<UInt32>(column)};
        SString text;
        fController->GetCellString(cell, text);
        FTableViewCellData record;
        GetCellRecord(cell, record);
        SInt16 style = 0;
        bool hidden = false;
        GetCellFormat(record, column, style, hidden, nullptr, nullptr);
        sPicGraph.TextFace(style);
        widest = std::max(widest, text.TextWidth());
    }
    return widest + 8;
}

// Stores the settings without touching widths or redrawing. A newly hidden column loses its width
// when ResizeColumn next runs over it.
void FTableView::SetColumnFormats(const TSArray<FTableColumnFormatSet>& formats, const TSArray<bool>& hidden)
{
    fColumnFormats.CopyFrom(formats);
    fHidden.CopyFrom(hidden);
}

bool FTableView::IsHidden(SInt32 column) const
{
    // Column 1 cannot be hidden, and columns past the end of fHidden count as shown. With three
    // flags, columns 2 to 4 are looked up.
    if (column <= 1 || column - 2 >= fHidden.GetCount()) return false;
    return fHidden[column - 2];
}

void FTableView::GetCellString(SInt32 row, SInt32 column, SString& out) const
{
    if (fController != nullptr)
        fController->GetCellString({static_cast<UInt32>(row + 1), static_cast<UInt32>(column + 1)}, out);
}

bool FTableView::GetCellRecord(const STableCell& cell, FTableViewCellData& out) const
{
    if (!IsValidCell(cell)) return false;
    UInt32 size = sizeof(FTableViewCellData);
    // Read into a local first, so that out stays untouched when the size does not match.
    FTableViewCellData record;
    GetCellData(cell, &record, size);
    if (size != sizeof(FTableViewCellData)) return false;
    out = record;
    return true;
}

void FTableView::SetCellRecord(const STableCell& cell, const FTableViewCellData& record)
{
    SetCellData(cell, &record, sizeof(record));
}

// ---- formats and drawing --------------------------------------------------------------------------

void FTableView::GetCellFormat(const FTableViewCellData& cellData, SInt32 column, SInt16& style, bool& hidden,
                               RGBColor* textColor, RGBColor* cellColor) const
{
    // The defaults come first, so each early return below leaves valid results. The colour
    // pointers may be null, as when MaxColumnContentWidth wants just the style.
    style = normal;
    hidden = false;
    if (textColor != nullptr) *textColor = kBlack;
    if (cellColor != nullptr) *cellColor = gColorOfNoFill;
    if (column < 2) return;
    hidden = IsHidden(column);
    if (cellData.numeric == 0 || hidden || column - 2 >= fColumnFormats.GetCount()) return;
    const FTableColumnFormatSet& formats = fColumnFormats[column - 2];
    // The first match wins, so the order of the specifications matters. If "greater than 5" stands
    // before "greater than 10", a value of 12 takes the format of the former.
    for (const FTableColumnFormatSpecification& format : formats.spec) {
        const float x = format.useTScore != 0 ? cellData.tScore : cellData.value;
        if (!TableFormatMatches(format, x)) continue;
        style = format.style;
        if (textColor != nullptr) *textColor = format.textColor;
        if (cellColor != nullptr) *cellColor = format.cellColor;
        return;
    }
}

void FTableView::DrawCell(const STableCell& inCell, const Rect& inLocalRect)
{
    StPicTextState saved;
    sPicGraph.TextFont(kTableCellFont);
    sPicGraph.TextSize(kTableCellSize);
    if (fController == nullptr || fController->GetTextHandle() == nullptr) {
        DrawCellBorders(inCell, inLocalRect);
        return;
    }
    SString text;
    fController->GetCellString(inCell, text);
    FTableViewCellData record;
    GetCellRecord(inCell, record);
    SInt16 style = normal;
    bool hidden = false;
    RGBColor textColor = kBlack, cellColor = gColorOfNoFill;
    GetCellFormat(record, static_cast<SInt32>(inCell.col), style, hidden, &textColor, &cellColor);
    if (hidden) return;
    const bool pending = text.Length() > 0 && text.Data()[0] == kEllipses;
    // Pending values and rows after the data rows lose a format's colours but keep its style. With
    // 10 data rows, row 11 is drawn in black without a fill.
    if (pending || static_cast<SInt32>(inCell.row) > fNDataRows) {
        textColor = kBlack;
        cellColor = gColorOfNoFill;
    }
    if (!(cellColor == gColorOfNoFill)) sPicGraph.PaintRect(inLocalRect, cellColor);
    // Painted after the cell colour and before the text, so a selected cell shows the selection in
    // place of its fill. Prints leave the selection out.
    if (!fPrinting && CellIsSelected(inCell)) sPicGraph.PaintRect(inLocalRect, kTableSelectionColor);

    sPicGraph.RGBForeColor(&textColor);
    sPicGraph.TextFace(style);
    // Leaves 4 on either side. A cell from 100 to 160 has 52 for its text, which starts at 104 in
    // column 1 and is centred on 130 in the others.
    const short width = static_cast<short>(inLocalRect.right - inLocalRect.left - 8);
    const short baseline = static_cast<short>(inLocalRect.top + 12);
    if (inCell.col == 1) {
        text.DrawText(static_cast<short>(inLocalRect.left + 4), baseline, std::max<short>(width, 1), 0);
    } else {
        text.DrawTextCentered(static_cast<short>((inLocalRect.left + inLocalRect.right) / 2), baseline,
                              std::max<short>(width, 1), 0x4000);
    }
    DrawCellBorders(inCell, inLocalRect);
}

void FTableView::DrawCellBorders(const STableCell&, const Rect& rect)
{
    if (!fHorizontalBorders && !fVerticalBorders) return;
    StPicTextState saved;
    sPicGraph.PenNormal();
    const RGBColor color = fPrinting ? kGray6 : kTableBorderColor;
    sPicGraph.RGBForeColor(&color);
    if (fHorizontalBorders) {
        sPicGraph.MoveTo(rect.left, rect.top);
        sPicGraph.LineTo(static_cast<short>(rect.right - 1), rect.top);
        sPicGraph.MoveTo(rect.left, rect.bottom);
        sPicGraph.LineTo(static_cast<short>(rect.right - 1), rect.bottom);
    }
    if (fVerticalBorders) {
        sPicGraph.MoveTo(rect.left, rect.top);
        sPicGraph.LineTo(rect.left, static_cast<short>(rect.bottom - 1));
        sPicGraph.MoveTo(rect.right, rect.top);
        sPicGraph.LineTo(rect.right, static_cast<short>(rect.bottom - 1));
    }
}

// ---- framework ------------------------------------------------------------------------------------

void FTableView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh)
{
    // The grid moves first, because the titles place their headings by the grid's scroll position.
    // They get no vertical delta and so stay put when rows scroll.
    LTableView::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
    if (FTableViewTitles* titles = GetTitleBar()) titles->ScrollImageBy(inLeftDelta, 0, inRefresh);
}

void FTableView::AdjustImageSize(Boolean inRefresh)
{
    if (GetDeferAdjustment() || mTableGeometry == nullptr) return;
    UInt32 width = 0, height = 0;
    mTableGeometry->GetTableDimensions(width, height);
    // The titles' SetImageSize adds the same 30, which keeps both images equally wide; change the
    // two together.
    ResizeImageTo(static_cast<SInt32>(width) + 30, static_cast<SInt32>(height), inRefresh);
}

Boolean FTableView::GetLocalCellRect(const STableCell& inCell, Rect& outRect) const
{
    if (LTableView::GetLocalCellRect(inCell, outRect)) return true;
    if (!fPrinting || !IsValidCell(inCell)) return false;
    // Printing draws every cell, in the frame or not.
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    GetImageCellBounds(inCell, left, top, right, bottom);
    // The bounds are 32-bit and a Rect is 16-bit. A plain cast would turn a bottom of 40000 into a
    // negative number; the clamp stops it at 32767.
    auto clip = [](SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32767, 32767)); };
    outRect = {clip(top), clip(left), clip(bottom), clip(right)};
    return true;
}

void FTableView::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    // The base class has to settle the selection before the controller looks at it.
    LTableView::ClickSelf(inMouseDown);
    if (fController != nullptr) fController->CheckGroupButton();
}

void FTableView::ClickCell(const STableCell& inCell, const SMouseDownEvent& inMouseDown)
{
    // A double click on a data cell opens the graph of the cell's population;
    // the first click has already made it the one selected cell.
    if (ClickCountOf(inMouseDown.macEvent, this) < 2 || fController == nullptr) return;
    if (inCell.row < 1 || SInt32(inCell.row) > fNDataRows) return;
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    // Asks the controller first, so the command runs only if it is enabled at this moment.
    fController->ProcessCommandStatus(kCmdOpenGraphForCell, enabled, usesMark, mark, name);
    if (enabled) fController->ProcessCommand(kCmdOpenGraphForCell, nullptr);
}
