/*
 * Lays out drawing objects in a grid of rows and columns and owns them while they are in it. Two
 * offset arrays hold the far edge of each row and column relative to the table's top left corner,
 * and fTableCells ties each member to a row and column; the bounds are derived from the offsets. A
 * change of size or count therefore updates the offsets first, then the bounds, and moves the
 * members through PositionObjectInCell. A member that changes reports to MemberChanged, which
 * either fits it into its cell or, with dynamic sizing, widens the cell. While cells are selected,
 * attributes and the clear command go to them instead of to the table.
 */
#include "SClass/ObjectDrawing/ObTable.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObAlign.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

namespace {

// Every content size of an axis stays at least this.
constexpr SInt32 kObTableMinContent = 5;

// The content sizes of an axis from its offsets.
std::vector<SInt32> TableContentSizes(const std::vector<SInt32>& offsets, SInt32 pen)
{
    std::vector<SInt32> sizes(offsets.size());
    SInt32 previous = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Each step holds one grid line of pen width, a margin of 2 on both sides and the content.
        // With pen 1, offsets 20 and 50 give content sizes 15 and 25.
        sizes[i] = offsets[i] - previous - (pen + 4);
        previous = offsets[i];
    }
    return sizes;
}

// The inverse of TableContentSizes: with pen 1, sizes 15 and 25 give offsets 20 and 50. The two
// must use the same pen + 4, or a round trip through them would change the cell sizes.
void TableOffsetsFromSizes(std::vector<SInt32>& offsets, const std::vector<SInt32>& sizes, SInt32 pen)
{
    offsets.resize(sizes.size());
    SInt32 at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        at += sizes[i] + pen + 4;
        offsets[i] = at;
    }
}

// The index of the first content interval [previous + pen + 2, own - 2]
// holding x, or offsets.size().
long TableAxisIndex(const std::vector<SInt32>& offsets, SInt32 pen, SInt32 x)
{
    SInt32 previous = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // With pen 1 and offsets 45 and 90 the intervals are 3 to 43 and 48 to 88. An x of 45 lies
        // on the line between them, matches neither and yields 2, the count, which callers read as
        // "no cell".
        if (x >= previous + pen + 2 && x <= offsets[i] - 2) return static_cast<long>(i);
        previous = offsets[i];
    }
    return static_cast<long>(offsets.size());
}

// Finds the first offset within 2 units of x on either side. The index is that of the row or
// column that ends at the divider, so the outer top or left edge, which has no offset, is not
// represented. index is left as it was when nothing is near.
bool TableDividerNear(const std::vector<SInt32>& offsets, SInt32 x, long& index)
{
    for (size_t i = 0; i < offsets.size(); ++i)
        if (std::abs(offsets[i] - x) <= 2) {
            index = static_cast<long>(i);
            return true;
        }
    return false;
}

// The height of row (or width of column) i.
SInt32 TableStep(const std::vector<SInt32>& offsets, size_t i)
{
    // The first entry has no predecessor and starts at 0, so its offset is its size. The array
    // must not be empty.
    return i == 0 ? offsets[0] : offsets[i] - offsets[i - 1];
}

}  // namespace

ObTable::ObTable(ObDrawView* view, Point p, long rows, long cols, unsigned char centred)
    : ObDraw(view, kObTableType)
{
    SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
    // Initialize sets the line colour, on which PenWidth depends, so it has to run before the
    // offsets are worked out.
    Initialize();
    fNRows = static_cast<SInt32>(rows);
    fNCols = static_cast<SInt32>(cols);
    CreateTableArrays();
    const SInt32 pen = PenWidth();
    // Every row starts with 15 units of content and every column with 40, plus pen + 4. With pen
    // 1, three rows get offsets 20, 40 and 60, and the height is 61: the extra pen is the closing
    // line at the bottom.
    for (SInt32 r = 0; r < fNRows; ++r) fRowOffsets[static_cast<size_t>(r)] = (r + 1) * (pen + 19);
    for (SInt32 c = 0; c < fNCols; ++c) fColumnOffsets[static_cast<size_t>(c)] = (c + 1) * (pen + 44);
    const SInt32 width = pen + (pen + 44) * fNCols;
    const SInt32 height = pen + (pen + 19) * fNRows;
    Rect b{};
    if (centred) {
        b.top = static_cast<SInt16>(p.v - height / 2);
        b.left = static_cast<SInt16>(p.h - width / 2);
    } else {
        b.top = p.v;
        b.left = p.h;
    }
    b.bottom = static_cast<SInt16>(b.top + height);
    b.right = static_cast<SInt16>(b.left + width);
    // The base version is called because the table's own SetBounds would rescale the cells to fit,
    // and here the cells already determine the size.
    ObDraw::SetBounds(b);
    CellsResized();
    Select(true);
}

ObTable::ObTable(ObDrawView* view, bool fromSelection) : ObDraw(view, kObTableType)
{
    SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
    Initialize();
    if (!fromSelection || view == nullptr) return;

    ObDrawList selection = view->Selection();
    // The corner is taken before the loop below adjusts the objects and removes them from the
    // view, so the table appears where the selection was.
    const Rect box = selection.BoundingRect(false);
    const Point corner{box.top, box.left};
    LArray cells(sizeof(ObGridCell));
    SInt32 rows = 0, cols = 0;
    selection.AssignToOptimalGrid(cells, rows, cols);
    // A table has at least one row and one column, even when the selection yields no grid.
    fNRows = std::max<SInt32>(rows, 1);
    fNCols = std::max<SInt32>(cols, 1);
    CreateTableArrays();
    // List and grid array are both counted from 1 and run in parallel: entry i of cells is the
    // place of object i. An object without an entry stays in the view.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(selection.GetCount()); ++i) {
        ObDraw* object = selection.At(i);
        ObGridCell where{0, 0};
        if (object == nullptr || !cells.FetchItemAt(i, &where)) continue;
        object->Unselect();
        object->AdjustForGrid();
        // The object leaves the view before AddItem makes it a member, so it is not held by both
        // at once.
        view->RemoveDrawObject(object);
        ObTableCell cell{where.row, where.column, object};
        AddItem(cell);
    }
    SetCellDimensionsFromList(corner);
    Select(true);
}

ObTable::~ObTable()
{
    std::vector<ObTableCell> cells;
    // The records are moved out first, so an ObjectDeleted call arriving while members are being
    // deleted finds an empty list and cannot disturb this loop.
    cells.swap(fTableCells);
    for (ObTableCell& cell : cells) {
        if (cell.fObject == nullptr) continue;
        cell.fObject->Decontainerize();
        cell.fObject->DeleteDependents();
        cell.fObject->DeleteExec();
    }
}

void ObTable::Initialize()
{
    // By default rows and columns keep their size and members are stretched to the cell content.
    // The centred justification set below has an effect only once fForceResize is turned off.
    fDynamicSizing = 0;
    fForceResize = 1;
    fFirstRowHeader = 0;
    fFirstColumnHeader = 0;
    fHiliteRow = fHiliteColumn = -1;
    fCellHilited = 0;
    fHorizJustification = kJustifyCenter;
    fVertJustification = kObJustVCentre;
    fChangeCount = 0;
    fDropIntoEmptyCells = 0;
    SetFillColor();
    SetLineColor();
}

void ObTable::CreateTableArrays()
{
    // The arrays get their length here but hold only zeros; the caller must fill in real offsets
    // before the cells are used. Their lengths have to match fNRows and fNCols, since GetCellRect
    // indexes them by row and column.
    fRowOffsets.assign(static_cast<size_t>(std::max<SInt32>(fNRows, 0)), 0);
    fColumnOffsets.assign(static_cast<size_t>(std::max<SInt32>(fNCols, 0)), 0);
}

// ---- container --------------------------------------------------------------------------

SInt32 ObTable::MemberCt()
{
    return static_cast<SInt32>(fTableCells.size());
}

ObDraw* ObTable::GetMember(SInt32 index)
{
    // Members are counted from 1 here, while CellIndexOf answers with a position from 0.
    if (index < 1 || index > MemberCt()) return nullptr;
    return fTableCells[static_cast<size_t>(index - 1)].fObject;
}

SInt32 ObTable::CellIndexOf(const ObDraw* member) const
{
    for (size_t i = 0; i < fTableCells.size(); ++i)
        if (fTableCells[i].fObject == member) return static_cast<SInt32>(i);
    return -1;
}

void ObTable::ObjectDeleted(ObDraw* member)
{
    // Only the record goes. The member is neither decontainerized nor deleted here, unlike in
    // DeleteMember.
    const SInt32 i = CellIndexOf(member);
    if (i >= 0) fTableCells.erase(fTableCells.begin() + i);
}

void ObTable::MemberChanged(ObDraw* member)
{
    // While the count is above zero, changes are only tallied and no layout takes place.
    if (fChangeCount > 0) {
        ++fChangeCount;
        return;
    }
    // A member still computing its content will report again when done.
    for (const ObTableCell& cell : fTableCells)
        if (cell.fObject != nullptr && cell.fObject->ValidityState() == kObContentComputing) return;
    const SInt32 i = CellIndexOf(member);
    if (i < 0) return;
    // Depending on fDynamicSizing this moves the member into its cell or enlarges the cell around
    // it.
    ReconcileObjectAndCell(fTableCells[static_cast<size_t>(i)]);
    Refresh();
}

void ObTable::DeleteMember(ObDraw* member)
{
    const SInt32 i = CellIndexOf(member);
    if (i < 0) return;
    // A copy is needed: RemoveItem erases the record and then uses its argument, so a reference
    // into fTableCells would by then denote another cell or none.
    ObTableCell cell = fTableCells[static_cast<size_t>(i)];
    RemoveItem(cell);
    member->DeleteDependents();
    member->DeleteExec();
    Refresh();
}

void ObTable::AddItem(ObTableCell& cell)
{
    // The record goes in before Containerize, so a call back from the member can already be
    // matched to its cell.
    fTableCells.push_back(cell);
    if (cell.fObject != nullptr) cell.fObject->Containerize(this);
}

void ObTable::RemoveItem(ObTableCell& cell)
{
    // Row, column and object must all match for a record to go. The argument has to be a copy and
    // not an element of fTableCells, because it is still read after the erase. The member is
    // detached but not deleted; the caller decides whether to delete it or pass it to FreeMember.
    const size_t curCount = fTableCells.size();
    for (size_t i = 0; i < fTableCells.size(); ++i)
        if (fTableCells[i].fRow == cell.fRow && fTableCells[i].fCol == cell.fCol &&
            fTableCells[i].fObject == cell.fObject) {
            fTableCells.erase(fTableCells.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    AssertMsg_(curCount == 0 || curCount != fTableCells.size(),
               "curCount == 0 or (curCount != fTableCells.GetCount())");
    if (cell.fObject != nullptr) cell.fObject->Decontainerize();
}

void ObTable::FreeMember(ObDraw* member)
{
    if (member == nullptr) return;
    // This does not touch fTableCells. The record must have been removed with RemoveItem
    // beforehand, or the table would go on listing an object that the view now holds.
    member->Decontainerize();
    if (fView != nullptr) {
        fView->AddDrawObject(member);
    } else {
        // Nowhere to hand it: it goes with the grid's ownership.
        member->DeleteDependents();
        member->DeleteExec();
    }
}

bool ObTable::GetTableCell(long row, long col, ObTableCell& cell) const
{
    for (const ObTableCell& c : fTableCells)
        if (c.fRow == row && c.fCol == col) {
            cell = c;
            return true;
        }
    // On failure only fObject is cleared; the row and column in cell keep whatever the caller had
    // there.
    cell.fObject = nullptr;
    return false;
}

ObDraw* ObTable::GetObjectInCell(long row, long col, Point* pt) const
{
    ObTableCell cell{};
    if (!GetTableCell(row, col, cell)) return nullptr;
    if (pt != nullptr) {
        // pt is compared with the member's own bounds, so it must be in the same coordinates as
        // fBounds and not relative to the table as TablePoint returns. A point in the cell but
        // beside the member gives null.
        const Rect b = cell.fObject->GetBounds();
        if (!::PtInRect(*pt, &b)) return nullptr;
    }
    return cell.fObject;
}

// ---- geometry ---------------------------------------------------------------------------

SInt16 ObTable::PenWidth() const
{
    // Without a line colour the grid lines take no room, so switching the colour on or off changes
    // what the same offsets mean as content size.
    return fLineColor == gColorOfNoFill ? 0 : static_cast<SInt16>(LineWidth());
}

Point ObTable::TablePoint(Point p) const
{
    return Point{static_cast<SInt16>(p.v - fBounds.top), static_cast<SInt16>(p.h - fBounds.left)};
}

bool ObTable::PointToCell(Point tablePt, long& row, long& col) const
{
    const SInt32 pen = PenWidth();
    // Both indices are set even when the result is false; an axis without a hit then holds its
    // count. Points on grid lines or in the margins belong to no cell.
    col = TableAxisIndex(fColumnOffsets, pen, tablePt.h);
    row = TableAxisIndex(fRowOffsets, pen, tablePt.v);
    return col < fNCols && row < fNRows;
}

Rect ObTable::GetCellRect(long row, long col) const
{
    AssertMsg_(row >= 0 && row < fNRows, "row < fNRows");
    AssertMsg_(col >= 0 && col < fNCols, "col < fNCols");
    const size_t r = static_cast<size_t>(row), c = static_cast<size_t>(col);
    Rect rect;
    // The rectangle is relative to the table's top left corner and must be shifted by fBounds
    // before it is given to a member. It includes the line at its top and left, while the line at
    // its far edge belongs to the next cell or to the table's closing border.
    rect.top = static_cast<SInt16>(r == 0 ? 0 : fRowOffsets[r - 1]);
    rect.left = static_cast<SInt16>(c == 0 ? 0 : fColumnOffsets[c - 1]);
    rect.bottom = static_cast<SInt16>(fRowOffsets[r]);
    rect.right = static_cast<SInt16>(fColumnOffsets[c]);
    return rect;
}

Rect ObTable::GetCellContentRect(long row, long col) const
{
    Rect rect = GetCellRect(row, col);
    // The inset is larger at the top and left because the cell's own grid line lies there. With
    // pen 1, a row from 0 to 20 has content from 3 to 18, the 15 units that TableContentSizes
    // computes.
    const SInt16 in = static_cast<SInt16>(2 + PenWidth());
    rect.top = static_cast<SInt16>(rect.top + in);
    rect.left = static_cast<SInt16>(rect.left + in);
    rect.bottom = static_cast<SInt16>(rect.bottom - 2);
    rect.right = static_cast<SInt16>(rect.right - 2);
    return rect;
}

bool ObTable::CursorOnColumnDivider(Point tablePt, long& col) const
{
    return TableDividerNear(fColumnOffsets, tablePt.h, col);
}

bool ObTable::CursorOnRowDivider(Point tablePt, long& row) const
{
    return TableDividerNear(fRowOffsets, tablePt.v, row);
}

void ObTable::CellsResized()
{
    const SInt32 pen = PenWidth();
    Rect b = fBounds;
    // The far edges follow from the last offsets plus the closing line. Members are not moved
    // here, so a caller that changed the offsets has to call RepositionCellItems as well.
    b.bottom = static_cast<SInt16>(b.top + (fRowOffsets.empty() ? 0 : fRowOffsets.back()) + pen);
    b.right = static_cast<SInt16>(b.left + (fColumnOffsets.empty() ? 0 : fColumnOffsets.back()) + pen);
    ObDraw::SetBounds(b);
    // An enclosing container is told first, since this table may itself sit in a cell that must
    // react to the new size.
    if (fContainer != nullptr) fContainer->MemberChanged(this);
    if (fView != nullptr) {
        fView->DrawObjectChanged(this);
        fView->AdjustImageSize();
    }
}

void ObTable::SetCellDimensionsFromList(Point topLeft)
{
    const SInt32 pen = PenWidth();
    // Every row and column starts at the minimum, so one without members still gets a usable size.
    std::vector<SInt32> heights(static_cast<size_t>(fNRows), kObTableMinContent);
    std::vector<SInt32> widths(static_cast<size_t>(fNCols), kObTableMinContent);
    for (const ObTableCell& cell : fTableCells) {
        // Records outside the grid are skipped because they would index past the ends of heights
        // and widths.
        if (cell.fObject == nullptr || cell.fRow < 0 || cell.fRow >= fNRows || cell.fCol < 0 ||
            cell.fCol >= fNCols)
            continue;
        const Rect d = cell.fObject->GetDrawBounds();
        SInt32& w = widths[static_cast<size_t>(cell.fCol)];
        SInt32& h = heights[static_cast<size_t>(cell.fRow)];
        // The largest member decides: two members 30 and 42 high in one row give a content height
        // of 42, and with pen 1 a row step of 47.
        w = std::max<SInt32>(w, d.right - d.left);
        h = std::max<SInt32>(h, d.bottom - d.top);
    }
    TableOffsetsFromSizes(fRowOffsets, heights, pen);
    TableOffsetsFromSizes(fColumnOffsets, widths, pen);
    Rect b;
    b.top = topLeft.v;
    b.left = topLeft.h;
    b.bottom = static_cast<SInt16>(b.top + (fRowOffsets.empty() ? 0 : fRowOffsets.back()) + pen - 1);
    b.right = static_cast<SInt16>(b.left + (fColumnOffsets.empty() ? 0 : fColumnOffsets.back()) + pen - 1);
    ObDraw::SetBounds(b);
    // This must follow the new offsets and bounds, as the member positions are computed from both.
    RepositionCellItems();
    if (fContainer != nullptr) fContainer->MemberChanged(this);
}

void ObTable::SetBounds(Rect r)
{
    // Before it has cells (a grid being read) the bounds are taken as given.
    if (fNRows <= 0 || fNCols <= 0) {
        ObDraw::SetBounds(r);
        return;
    }
    const SInt32 pen = PenWidth();
    const SInt32 c = pen + 4;
    // Only the content is scaled; lines and margins keep their size. With pen 1 and two columns at
    // 45 and 90, a width of 91 holds 91 - 10 - 1 = 80 units of content. A new width of 171 holds
    // 160, so sx is 2, the contents grow from 40 to 80 and the offsets become 85 and 170.
    const SInt32 oldW = (fBounds.right - fBounds.left) - c * fNCols - pen;
    const SInt32 newW = (r.right - r.left) - c * fNCols - pen;
    const SInt32 oldH = (fBounds.bottom - fBounds.top) - c * fNRows - pen;
    const SInt32 newH = (r.bottom - r.top) - c * fNRows - pen;
    // A grid with no content to scale keeps its cells.
    const float sx = oldW > 0 ? static_cast<float>(newW) / static_cast<float>(oldW) : 1.0f;
    const float sy = oldH > 0 ? static_cast<float>(newH) / static_cast<float>(oldH) : 1.0f;
    std::vector<SInt32> heights = TableContentSizes(fRowOffsets, pen);
    std::vector<SInt32> widths = TableContentSizes(fColumnOffsets, pen);
    for (size_t i = heights.size(); i-- > 0;)
        heights[i] = static_cast<SInt32>(std::max(static_cast<float>(heights[i]) * sy, 5.0f));
    // Each size is cut to a whole number and kept at 5 or more. A very small or even inverted r,
    // which makes the factor negative, therefore still leaves usable columns.
    for (size_t i = widths.size(); i-- > 0;)
        widths[i] = static_cast<SInt32>(std::max(static_cast<float>(widths[i]) * sx, 5.0f));
    TableOffsetsFromSizes(fRowOffsets, heights, pen);
    TableOffsetsFromSizes(fColumnOffsets, widths, pen);
    Rect b;
    // Only the top left corner is taken from r. The far edges are computed from the offsets again,
    // because truncation and the minimum can make the cells differ from the size asked for.
    b.top = r.top;
    b.left = r.left;
    b.bottom = static_cast<SInt16>(b.top + (fRowOffsets.empty() ? 0 : fRowOffsets.back()) + pen - 1);
    b.right = static_cast<SInt16>(b.left + (fColumnOffsets.empty() ? 0 : fColumnOffsets.back()) + pen - 1);
    ObDraw::SetBounds(b);
    RepositionCellItems();
}

long ObTable::ClampUserCount(long n)
{
    return std::clamp<long>(n, 1, kObTableMaxUserCount);
}

void ObTable::ResizeAxis(std::vector<SInt32>& offsets, SInt32& count, long newCount, bool rows)
{
    const SInt32 n = static_cast<SInt32>(newCount);
    if (n > count) {
        // New rows or columns repeat the size of the last one: offsets 20 and 50 extended to four
        // entries become 20, 50, 80 and 110. An empty axis uses the same default steps as the
        // constructor.
        const SInt32 step = offsets.empty() ? (PenWidth() + (rows ? 19 : 44))
                                            : TableStep(offsets, offsets.size() - 1);
        while (static_cast<SInt32>(offsets.size()) < n)
            offsets.push_back((offsets.empty() ? 0 : offsets.back()) + step);
    } else if (n < count) {
        // The records to drop are collected first, since RemoveItem erases from fTableCells and
        // would invalidate a loop over it. Their members are handed back through FreeMember, which
        // returns them to the view when there is one.
        std::vector<ObTableCell> cut;
        for (const ObTableCell& cell : fTableCells)
            if ((rows ? cell.fRow : cell.fCol) >= n) cut.push_back(cell);
        for (ObTableCell& cell : cut) {
            RemoveItem(cell);
            FreeMember(cell.fObject);
        }
        offsets.resize(static_cast<size_t>(n));
    }
    // The count changes last, so it and the offsets still describe the old grid while members are
    // being released.
    count = n;
}

void ObTable::ResizeTableTo(long rows, long cols)
{
    // The user limit caps growth; a grid stored with more keeps its count.
    const long rowCap = std::max<long>(kObTableMaxUserCount, fNRows);
    const long colCap = std::max<long>(kObTableMaxUserCount, fNCols);
    rows = std::clamp<long>(rows, 1, rowCap);
    cols = std::clamp<long>(cols, 1, colCap);
    // Rows go first. A member outside both new limits is released with its row, and its record is
    // gone by the time the columns are cut, so it is not released twice.
    ResizeAxis(fRowOffsets, fNRows, rows, true);
    ResizeAxis(fColumnOffsets, fNCols, cols, false);
    // Any record still outside the grid gives its member back rather than
    // losing it.
    std::vector<ObTableCell> outside;
    for (const ObTableCell& cell : fTableCells)
        if (cell.fRow < 0 || cell.fRow >= fNRows || cell.fCol < 0 || cell.fCol >= fNCols)
            outside.push_back(cell);
    for (ObTableCell& cell : outside) {
        RemoveItem(cell);
        FreeMember(cell.fObject);
    }
    // Bounds, container and view are updated even if neither count changed. The remaining members
    // stay put until the caller repositions them.
    CellsResized();
}

// ---- members ----------------------------------------------------------------------------

void ObTable::PositionObjectInCell(ObTableCell cell)
{
    if (cell.fObject == nullptr) return;
    const Rect content = GetCellContentRect(cell.fRow, cell.fCol);
    Rect r = content;
    // With fForceResize on, the member takes the whole content rectangle. Otherwise it keeps its
    // size and only its place in the cell is chosen.
    if (!fForceResize) {
        const Rect b = cell.fObject->GetBounds();
        const SInt32 width = b.right - b.left, height = b.bottom - b.top;
        SInt32 left = r.left, right = r.right, top = r.top, bottom = r.bottom;
        switch (fHorizJustification) {
        case kJustifyLeft: right = left + width; break;
        // The far edge is computed first and the near edge derived from it, so halving cannot
        // change the size. For content from 3 to 43 and a width of 20, right is 23 + 10 = 33 and
        // left is 13; a width of 21 gives 12 to 33.
        case kJustifyCenter:
            right = (left + right) / 2 + width / 2;
            left = right - width;
            break;
        case kJustifyRight: left = right - width; break;
        default: break;
        }
        switch (fVertJustification) {
        case kObJustTop: bottom = top + height; break;
        case kObJustVCentre:
            bottom = (top + bottom) / 2 + height / 2;
            top = bottom - height;
            break;
        case kObJustBottom: top = bottom - height; break;
        default: break;
        }
        // Too large a member hangs out right and below, never left or above.
        if (top < content.top) {
            top = content.top;
            bottom = top + height;
        }
        if (left < content.left) {
            left = content.left;
            right = left + width;
        }
        r = Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(bottom),
                 static_cast<SInt16>(right)};
    }
    ::OffsetRect(&r, fBounds.left, fBounds.top);
    // When the result is 4 units or less in either direction, the member gets the full cell
    // rectangle instead. The test is on r, so with fForceResize off it is the member's own size
    // that counts, not the cell's.
    if (r.right - r.left <= 4 || r.bottom - r.top <= 4) {
        Rect whole = GetCellRect(cell.fRow, cell.fCol);
        ::OffsetRect(&whole, fBounds.left, fBounds.top);
        cell.fObject->SetBoundsFromDragResize(whole, false);
    } else {
        cell.fObject->SetBoundsFromDragResize(r, true);
    }
    if (fView != nullptr) fView->DrawObjectChanged(this);
}

void ObTable::ReconcileObjectAndCell(ObTableCell cell)
{
    AssertMsg_(cell.fObject != nullptr, "newCell.fObject");
    AssertMsg_(cell.fRow >= 0 && cell.fRow < fNRows && cell.fCol >= 0 && cell.fCol < fNCols,
               "newCell.fRow < fNRows and newCell.fCol < fNCols");
    // With fixed sizing the cell wins and the member adapts; with dynamic sizing the member wins
    // and the cell grows.
    if (!fDynamicSizing) {
        PositionObjectInCell(cell);
        return;
    }
    const Rect d = cell.fObject->GetDrawBounds();
    const Rect content = GetCellContentRect(cell.fRow, cell.fCol);
    // Cells grow to hold the member but do not shrink, as a negative difference counts as 0.
    const SInt32 dw = std::max<SInt32>(0, (d.right - d.left) - (content.right - content.left));
    const SInt32 dh = std::max<SInt32>(0, (d.bottom - d.top) - (content.bottom - content.top));
    // Every offset from this column on moves by the same amount, so only this column widens and
    // the later ones shift. With offsets 45, 90 and 135, a member 12 units too wide in column 1
    // gives 45, 102 and 147.
    for (size_t c = static_cast<size_t>(cell.fCol); c < fColumnOffsets.size(); ++c) fColumnOffsets[c] += dw;
    for (size_t r = static_cast<size_t>(cell.fRow); r < fRowOffsets.size(); ++r) fRowOffsets[r] += dh;
    CellsResized();
    // Members in later rows and columns have to follow their shifted cells, and those sharing the
    // enlarged row or column must be placed anew.
    RepositionCellItems();
}

void ObTable::RepositionCellItems()
{
    // The loop runs over a copy, so a member that causes fTableCells to change while being moved
    // cannot invalidate it.
    const std::vector<ObTableCell> cells = fTableCells;
    for (const ObTableCell& cell : cells)
        if (cell.fRow >= 0 && cell.fRow < fNRows && cell.fCol >= 0 && cell.fCol < fNCols)
            PositionObjectInCell(cell);
}

void ObTable::ResizeSelectedCells()
{
    const std::vector<SelectedCell> selected = fSelectedCells;
    for (const SelectedCell& s : selected) {
        ObTableCell cell{};
        if (!GetTableCell(s.row, s.col, cell)) continue;
        Rect content = GetCellContentRect(s.row, s.col);
        ::OffsetRect(&content, fBounds.left, fBounds.top);
        // The member is first given the full content size whatever fForceResize says, then placed
        // by the usual rules. With fForceResize off, this is how selected members get stretched to
        // their cells.
        cell.fObject->SetBoundsFromDragResize(content, true);
        PositionObjectInCell(cell);
    }
}

long ObTable::AssignItemToTable(ObDraw* object, long row, long col)
{
    // The result is 0 on success, -1 for a place outside the grid and -2 for an occupied cell. In
    // both failures the object has not been touched and stays with the caller.
    if (row < 0 || row >= fNRows || col < 0 || col >= fNCols) return -1;
    ObTableCell existing{};
    if (GetTableCell(row, col, existing)) return -2;
    object->AdjustForGrid();
    ObTableCell cell{static_cast<SInt32>(row), static_cast<SInt32>(col), object};
    AddItem(cell);
    ReconcileObjectAndCell(cell);
    return 0;
}

bool ObTable::GetNextEmptyCell(long& row, long& col, unsigned char grow)
{
    // A start beyond the grid in either direction skips the search entirely and goes straight to
    // the question of growing.
    if (row >= fNRows || col >= fNCols) {
        row = fNRows;
        col = 0;
    }
    if (row < 0) row = 0;
    if (col < 0) col = 0;
    // Cells are searched row by row from the given place, and the column returns to 0 after the
    // first row. In a grid of 2 rows and 3 columns with (0, 2) and (1, 0) filled, a start at (0,
    // 2) finds (1, 1).
    for (long r = row, c = col; r < fNRows; ++r, c = 0)
        for (; c < fNCols; ++c) {
            ObTableCell cell{};
            if (!GetTableCell(r, c, cell)) {
                row = r;
                col = c;
                return true;
            }
        }
    // Growth stops at the user limit so it never cuts a larger grid.
    if (!grow || fNRows >= kObTableMaxUserCount) return false;
    ResizeTableTo(fNRows + 1, fNCols);
    // The row just added holds no members, so its first cell is free.
    row = fNRows - 1;
    col = 0;
    return true;
}

// ---- cell selection -----------------------------------------------------------------------

bool ObTable::CellIsSelected(long row, long col) const
{
    return std::any_of(fSelectedCells.begin(), fSelectedCells.end(),
                       [&](const SelectedCell& s) { return s.row == row && s.col == col; });
}

void ObTable::SelectCell(long row, long col)
{
    // This check keeps each cell in fSelectedCells at most once, which UnselectCell relies on when
    // it erases a single entry.
    if (CellIsSelected(row, col)) return;
    fSelectedCells.push_back(SelectedCell{static_cast<SInt32>(row), static_cast<SInt32>(col)});
    Refresh();
}

void ObTable::UnselectCell(long row, long col)
{
    auto it = std::find_if(fSelectedCells.begin(), fSelectedCells.end(),
                           [&](const SelectedCell& s) { return s.row == row && s.col == col; });
    if (it != fSelectedCells.end()) fSelectedCells.erase(it);
    // The member in the cell loses its own selection too, even if the cell was not listed as
    // selected.
    if (ObDraw* member = GetObjectInCell(row, col, nullptr)) member->Select(false);
    Refresh();
}

void ObTable::UnselectAll()
{
    while (!fSelectedCells.empty()) {
        // Copying the entry and unselecting that very cell removes an entry on each pass, which is
        // what ends the loop.
        const SelectedCell last = fSelectedCells.back();
        UnselectCell(last.row, last.col);
    }
}

void ObTable::SelectCellRange(long row, long col)
{
    if (fSelectedCells.empty()) {
        SelectCell(row, col);
        return;
    }
    // The range is the smallest block holding the given cell and all cells selected so far: with
    // (1, 1) selected, (3, 2) selects rows 1 to 3 of columns 1 and 2. The limits are complete
    // before any SelectCell call, because that call appends to the list being read.
    long top = row, bottom = row, left = col, right = col;
    for (const SelectedCell& s : fSelectedCells) {
        top = std::min<long>(top, s.row);
        bottom = std::max<long>(bottom, s.row);
        left = std::min<long>(left, s.col);
        right = std::max<long>(right, s.col);
    }
    for (long c = left; c <= right; ++c)
        for (long r = top; r <= bottom; ++r) SelectCell(r, c);
}

void ObTable::Select(bool on)
{
    // Selecting the table leaves its cell selection alone; unselecting it clears the cells as
    // well.
    if (!on) UnselectAll();
    ObDraw::Select(on);
}

// ---- deleting ---------------------------------------------------------------------------

UInt8 ObTable::AskDeleteAction()
{
    StDialogHandler handler(kObTableDeleteDialogID, LCommander::GetTarget());
    // The dialog is polled until one of the five known messages arrives; anything else keeps it
    // open.
    for (;;) {
        switch (handler.DoDialog()) {
        case 'Itms': return kObTableDeleteContents;
        case 'Rows': return kObTableDeleteRows;
        case 'Cols': return kObTableDeleteColumns;
        case 'AllT': return kObTableDeleteGrid;
        case 'Canc': return kObTableDeleteNothing;
        default: break;
        }
    }
}

void ObTable::DeleteSelection(unsigned char ask)
{
    // Without asking, only the members in the selected cells are deleted and the grid keeps its
    // shape.
    if (!ask) {
        DeleteSelectedContents();
        return;
    }
    switch (AskDeleteAction()) {
    case kObTableDeleteContents: DeleteSelectedContents(); break;
    case kObTableDeleteRows: DeleteSelectedRows(true); break;
    case kObTableDeleteColumns: DeleteSelectedColumns(true); break;
    case kObTableDeleteGrid:
        // The table must not be used after this call, which is why the case leaves without
        // refreshing.
        if (fView != nullptr) fView->DeleteDrawObject(this);
        break;
    default: break;
    }
}

void ObTable::DeleteSelectedContents()
{
    // The cells stay selected after their members are gone. DeleteSelectedLines depends on that,
    // as it reads the selection afterwards to learn which lines to remove.
    const std::vector<SelectedCell> selected = fSelectedCells;
    for (const SelectedCell& s : selected) {
        ObTableCell cell{};
        if (!GetTableCell(s.row, s.col, cell)) continue;
        RemoveItem(cell);
        cell.fObject->DeleteDependents();
        cell.fObject->DeleteExec();
    }
    Refresh();
}

void ObTable::DeleteRowOrColumn(bool rows, long index)
{
    std::vector<SInt32>& offsets = rows ? fRowOffsets : fColumnOffsets;
    SInt32& count = rows ? fNRows : fNCols;
    // The line must already be empty. Only records beyond it are renumbered, so one still on it
    // would end up in the line that takes its place.
    for (ObTableCell& cell : fTableCells) {
        SInt32& at = rows ? cell.fRow : cell.fCol;
        if (at > index) --at;
    }
    const size_t i0 = static_cast<size_t>(index);
    const SInt32 step = TableStep(offsets, i0);
    // Later offsets move down by the size of the removed line. Deleting index 1 from 20, 50 and 70
    // takes off 30 and leaves 20 and 40, so the last row keeps its 20 units.
    for (size_t i = i0; i + 1 < offsets.size(); ++i) offsets[i] = offsets[i + 1] - step;
    offsets.pop_back();
    --count;
}

void ObTable::DeleteSelectedLines(bool rows)
{
    // The selection is widened from single cells to whole rows or columns. The loop needs this
    // copy because SelectCell appends to fSelectedCells.
    const std::vector<SelectedCell> selected = fSelectedCells;
    for (size_t k = selected.size(); k-- > 0;) {
        const long n = rows ? fNCols : fNRows;
        for (long j = 0; j < n; ++j) {
            if (rows)
                SelectCell(selected[k].row, j);
            else
                SelectCell(j, selected[k].col);
        }
    }
    DeleteSelectedContents();
    std::vector<long> lines;
    for (const SelectedCell& s : fSelectedCells) lines.push_back(rows ? s.row : s.col);
    // Widening lists every line once per cell, so duplicates are removed; otherwise a line would
    // be deleted repeatedly and take its neighbours with it.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // The selection must go before the lines do, since its row and column numbers would refer to
    // other cells afterwards.
    UnselectAll();
    // Deleting from the highest index down keeps the remaining indices valid: for rows 1 and 3,
    // removing 3 first leaves row 1 where it was.
    for (size_t k = lines.size(); k-- > 0;) {
        // The last remaining line is kept, though its members have been deleted. With all of three
        // rows selected, rows 2 and 1 go and row 0 stays empty.
        if ((rows ? fNRows : fNCols) < 2) break;
        if (lines[k] < 0 || lines[k] >= (rows ? fNRows : fNCols)) continue;
        DeleteRowOrColumn(rows, lines[k]);
    }
    RepositionCellItems();
    CellsResized();
}

void ObTable::DeleteSelectedRows(unsigned char /*refresh*/)
{
    DeleteSelectedLines(true);
}

void ObTable::DeleteSelectedColumns(unsigned char /*refresh*/)
{
    DeleteSelectedLines(false);
}

// ---- keys, commands, attributes ----------------------------------------------------------

namespace {
constexpr SInt32 kObTableCmdUndo = 11, kObTableCmdPaste = 14, kObTableCmdClear = 15;
}

bool ObTable::HandleKeyPress(const EventRecord& event)
{
    if (fSelectedCells.empty()) return false;
    // The low byte of the message is the character code; backspace (8) and delete (127) both act
    // as the clear command. Without selected cells the key is reported as not handled.
    const unsigned char ch = static_cast<unsigned char>(event.message & 0xFF);
    if (ch == 8 || ch == 127) return ObeyCommand(kObTableCmdClear, nullptr);
    return false;
}

bool ObTable::ObeyCommand(SInt32 command, void* /*param*/)
{
    if (fSelectedCells.empty() || command != kObTableCmdClear) return false;
    // The clear command goes through the dialog, so it counts as handled even when the user
    // cancels.
    DeleteSelection(true);
    return true;
}

bool ObTable::FindCommandStatus(SInt32 command, bool& enabled, bool& usesMark, UInt16& /*mark*/,
                                UInt8* /*name*/)
{
    usesMark = false;
    if (fSelectedCells.empty()) return false;
    // The whole range 11 to 14 is claimed and disabled while cells are selected, including 12 and
    // 13, which have no constant here.
    if (command >= kObTableCmdUndo && command <= kObTableCmdPaste) {
        enabled = false;
        return true;
    }
    if (command == kObTableCmdClear) {
        enabled = true;
        return true;
    }
    return false;
}

namespace {

// Answers 1 for a value stored or equal and 2 for a different one. value must point to a T, so the
// type given in each case below fixes what the caller has to supply.
template <typename T>
SInt16 TableAnswerAttribute(T own, void* value, bool compare)
{
    T* v = static_cast<T*>(value);
    if (compare) return *v == own ? 1 : 2;
    *v = own;
    return 1;
}

}  // namespace

SInt16 ObTable::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (!fSelectedCells.empty()) {
        bool any = false;
        for (const SelectedCell& s : fSelectedCells) {
            ObDraw* member = GetObjectInCell(s.row, s.col, nullptr);
            if (member == nullptr) continue;
            // The first member that answers stores its value and the later ones are compared with
            // it. For members holding 1, 1 and 3, the first writes 1, the second agrees and the
            // third makes the result 2, meaning mixed. Empty cells and members without the
            // attribute do not count; if none answers, the result is 0.
            const SInt16 answer = member->GetAttribute(attribute, value, compare || any);
            if (answer == 0) continue;
            if (answer == 2) return 2;
            any = true;
        }
        return any ? 1 : 0;
    }
    switch (static_cast<SInt32>(attribute)) {
    case kObAttrLinePattern: return 0;
    case kObAttrFirstRowHeader: return TableAnswerAttribute<UInt8>(fFirstRowHeader, value, compare);
    case kObAttrFirstColumnHeader: return TableAnswerAttribute<UInt8>(fFirstColumnHeader, value, compare);
    case kObAttrGridDash: return TableAnswerAttribute<UInt8>(fLineStyle.pattern, value, compare);
    case kObAttrRowCount: return TableAnswerAttribute<SInt32>(fNRows, value, compare);
    case kObAttrColumnCount: return TableAnswerAttribute<SInt32>(fNCols, value, compare);
    case kObAttrForceResize: return TableAnswerAttribute<UInt8>(fForceResize, value, compare);
    case kObAttrDynamicSizing: return TableAnswerAttribute<UInt8>(fDynamicSizing, value, compare);
    case kObAttrHorizJustification:
        return TableAnswerAttribute<UInt8>(fHorizJustification, value, compare);
    case kObAttrVertJustification:
        return TableAnswerAttribute<UInt8>(fVertJustification, value, compare);
    default: return ObDraw::GetAttribute(attribute, value, compare);
    }
}

bool ObTable::SetAttribute(ObAttribute attribute, void* value)
{
    if (!fSelectedCells.empty()) {
        bool result = false;
        // A copy is walked because setting an attribute can lead back into the table. The result
        // is true if at least one member accepted the value.
        for (const SelectedCell& s : std::vector<SelectedCell>(fSelectedCells))
            if (ObDraw* member = GetObjectInCell(s.row, s.col, nullptr))
                result = member->SetAttribute(attribute, value) || result;
        return result;
    }
    // The single-byte attributes treat a null value as 0. The row and column counts need a pointer
    // to an SInt32.
    const UInt8 byte = value != nullptr ? *static_cast<UInt8*>(value) : 0;
    long rows = fNRows, cols = fNCols;
    switch (static_cast<SInt32>(attribute)) {
    case kObAttrLinePattern: return false;
    // Headers and dash do not affect the cell geometry, so these cases return without a new
    // layout. The cases that break go on to resize and reposition.
    case kObAttrFirstRowHeader: fFirstRowHeader = byte; return true;
    case kObAttrFirstColumnHeader: fFirstColumnHeader = byte; return true;
    case kObAttrGridDash: fLineStyle.pattern = byte; return true;
    case kObAttrRowCount: rows = ClampUserCount(*static_cast<SInt32*>(value)); break;
    case kObAttrColumnCount: cols = ClampUserCount(*static_cast<SInt32*>(value)); break;
    case kObAttrForceResize: fForceResize = byte; break;
    case kObAttrDynamicSizing: fDynamicSizing = byte; break;
    case kObAttrHorizJustification: fHorizJustification = static_cast<EJustificationT>(byte); break;
    case kObAttrVertJustification: fVertJustification = static_cast<EVertJustificationT>(byte); break;
    default: return ObDraw::SetAttribute(attribute, value);
    }
    // Also run when only sizing or justification changed: the counts are then the current ones, so
    // no row is added or cut and the members are merely placed again.
    ResizeTableTo(rows, cols);
    RepositionCellItems();
    return true;
}

void ObTable::SetTableAttributes(unsigned char dynamicSizing, unsigned char forceResize,
                                 EJustificationT horiz, EVertJustificationT vert)
{
    // Only the fields are set; members keep their places until something lays the table out again.
    fDynamicSizing = dynamicSizing;
    fForceResize = forceResize;
    fHorizJustification = horiz;
    fVertJustification = vert;
}

void ObTable::SetHeaders(unsigned char firstRowHeader, unsigned char firstColumnHeader)
{
    fFirstRowHeader = firstRowHeader;
    fFirstColumnHeader = firstColumnHeader;
}

// ---- whole-grid operations ----------------------------------------------------------------

void ObTable::Transpose()
{
    // Selected cells are stored by row and column, which are about to trade places, so the
    // selection is cleared first.
    UnselectAll();
    const Point corner{fBounds.top, fBounds.left};
    std::swap(fFirstRowHeader, fFirstColumnHeader);
    std::swap(fNRows, fNCols);
    // Swapping the arrays keeps their lengths in step with the swapped counts. The sizes in them
    // do not last: the call below fits every row and column to its members again, so sizes set by
    // dragging are lost.
    std::swap(fRowOffsets, fColumnOffsets);
    for (ObTableCell& cell : fTableCells) std::swap(cell.fRow, cell.fCol);
    SetCellDimensionsFromList(corner);
}

void ObTable::UnTable()
{
    AssertMsg_(fView != nullptr, "parent");
    ObDrawView* view = fView;
    // RemoveItem shrinks fTableCells on each pass, so the loop needs its own copy.
    const std::vector<ObTableCell> cells = fTableCells;
    for (ObTableCell cell : cells) {
        cell.fObject->Select(true);
        view->AddDrawObject(cell.fObject);
        RemoveItem(cell);
    }
    // By now the members belong to the view and the table lists none, so deleting the table cannot
    // take them along. DeleteExec comes last because nothing of the table may be used after it.
    view->RemoveDrawObject(this);
    DeleteExec();
}

void ObTable::Refresh()
{
    if (fView != nullptr) fView->Refresh();
}

// Vertices are ignored, since the shape of a table follows from its row and column offsets.
void ObTable::SetVertices(Point* /*points*/, SInt32 /*n*/) {}
