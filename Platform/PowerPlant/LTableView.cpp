/*
 * Runs a table of cells numbered from 1 through three replaceable helpers: one places the cells,
 * one remembers which are selected and one stores their bytes. The view passes each insertion and
 * removal to all three before it changes its own counts and the image size. The helpers here keep
 * counts or edges of their own, so rows and columns must be changed through the view to stay in
 * step. A click goes from local point to image point to cell, then to selection and ClickCell;
 * drawing finds the range of cells in the frame and draws them one by one.
 */
#include "Platform/PowerPlant/LTableView.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <algorithm>
#include <cstring>

namespace {

// Image positions have 32 bits, a Rect has 16. Clipping leaves a far edge far away: 40000 becomes
// 32767, where a plain cast would wrap to -25536.
SInt16 TableClip16(SInt32 v)
{
    return static_cast<SInt16>(std::clamp<SInt32>(v, -32767, 32767));
}

// Edges are running sums of the sizes: edit the sizes, then sum them again.
template <class Edit>
void EditSizes(std::vector<SInt32>& ioEdges, Edit inEdit)
{
    std::vector<SInt32> sizes;
    sizes.reserve(ioEdges.size());
    // Edges 0, 50, 100 give sizes 50, 50. With a 20 inserted between them, the new edges are 0,
    // 50, 70, 120.
    for (size_t i = 1; i < ioEdges.size(); ++i) sizes.push_back(ioEdges[i] - ioEdges[i - 1]);
    inEdit(sizes);
    // The leading 0 stays even when no sizes are left, so back() is valid and the count, size() -
    // 1, is 0.
    ioEdges.assign(1, 0);
    for (SInt32 s : sizes) ioEdges.push_back(ioEdges.back() + s);
}

}  // namespace

// ---- LTableMultiGeometry ---------------------------------------------------------------

LTableMultiGeometry::LTableMultiGeometry(LTableView* inTableView, UInt16 inColWidth, UInt16 inRowHeight)
    : LTableGeometry(inTableView), mDefaultColWidth(inColWidth), mDefaultRowHeight(inRowHeight)
{
}

// inAfter 0 puts the new entries before the first; a number past the end appends them.
void LTableMultiGeometry::InsertSizes(std::vector<SInt32>& ioEdges, UInt32 inHowMany, TableIndexT inAfter,
                                      UInt16 inSize)
{
    const UInt32 count = static_cast<UInt32>(ioEdges.size()) - 1;
    if (inAfter > count) inAfter = count;
    EditSizes(ioEdges, [&](std::vector<SInt32>& sizes) { sizes.insert(sizes.begin() + inAfter, inHowMany, inSize); });
}

void LTableMultiGeometry::RemoveSizes(std::vector<SInt32>& ioEdges, UInt32 inHowMany, TableIndexT inFrom)
{
    const UInt32 count = static_cast<UInt32>(ioEdges.size()) - 1;
    if (inFrom < 1 || inFrom > count || inHowMany == 0) return;
    // Cuts the count to what is there: of 5 entries, removing 4 from entry 4 takes 5 - 4 + 1 = 2.
    inHowMany = std::min(inHowMany, count - inFrom + 1);
    EditSizes(ioEdges, [&](std::vector<SInt32>& sizes) {
        sizes.erase(sizes.begin() + (inFrom - 1), sizes.begin() + (inFrom - 1 + inHowMany));
    });
}

// Both ends of the range are included and are cut to the existing entries, so a caller may pass a
// range wider than the table. A range that is empty after that changes nothing.
void LTableMultiGeometry::SetSizes(std::vector<SInt32>& ioEdges, UInt16 inSize, TableIndexT inFrom,
                                   TableIndexT inTo)
{
    const UInt32 count = static_cast<UInt32>(ioEdges.size()) - 1;
    if (inFrom < 1) inFrom = 1;
    if (inTo > count) inTo = count;
    if (inFrom > inTo) return;
    EditSizes(ioEdges, [&](std::vector<SInt32>& sizes) {
        std::fill(sizes.begin() + (inFrom - 1), sizes.begin() + inTo, SInt32(inSize));
    });
}

Boolean LTableMultiGeometry::FindIndex(const std::vector<SInt32>& inEdges, SInt32 inPos, TableIndexT& outIndex)
{
    // The total size itself is already outside, as an entry covers its first edge but not its
    // last.
    if (inEdges.size() < 2 || inPos < 0 || inPos >= inEdges.back()) return false;
    // The last edge not beyond the position; zero-size entries are skipped.
    auto it = std::upper_bound(inEdges.begin(), inEdges.end(), inPos);
    // The first edge beyond the position has the entry's number as its index. With edges 0, 16,
    // 16, 32, position 15 gives entry 1 and position 16 gives entry 3; entry 2 has no size and
    // cannot be hit.
    outIndex = static_cast<TableIndexT>(it - inEdges.begin());
    return outIndex >= 1 && outIndex < inEdges.size();
}

void LTableMultiGeometry::GetImageCellBounds(const STableCell& inCell, SInt32& outLeft, SInt32& outTop,
                                             SInt32& outRight, SInt32& outBottom) const
{
    // A cell outside the table gives an empty box at 0. The edge lists hold one more item than
    // there are rows or columns, so an index equal to the list's size is already too large.
    outLeft = outTop = outRight = outBottom = 0;
    if (inCell.row < 1 || inCell.row >= mRowEdges.size() || inCell.col < 1 || inCell.col >= mColEdges.size())
        return;
    // Entry n lies between edge n - 1 and edge n.
    outLeft = mColEdges[inCell.col - 1];
    outRight = mColEdges[inCell.col];
    outTop = mRowEdges[inCell.row - 1];
    outBottom = mRowEdges[inCell.row];
}

Boolean LTableMultiGeometry::GetCellHitBy(const SPoint32& inImagePt, STableCell& outCell) const
{
    TableIndexT row = 0, col = 0;
    // On a miss outCell keeps its old contents, so callers must look at the answer first.
    if (!FindIndex(mRowEdges, inImagePt.v, row) || !FindIndex(mColEdges, inImagePt.h, col)) return false;
    outCell = {row, col};
    return true;
}

void LTableMultiGeometry::GetTableDimensions(UInt32& outWidth, UInt32& outHeight) const
{
    // The last edge is the sum of all sizes, and 0 for an empty table.
    outWidth = static_cast<UInt32>(mColEdges.back());
    outHeight = static_cast<UInt32>(mRowEdges.back());
}

UInt16 LTableMultiGeometry::GetRowHeight(TableIndexT inRow) const
{
    if (inRow < 1 || inRow >= mRowEdges.size()) return 0;
    return static_cast<UInt16>(mRowEdges[inRow] - mRowEdges[inRow - 1]);
}

void LTableMultiGeometry::SetRowHeight(UInt16 inHeight, TableIndexT inFromRow, TableIndexT inToRow)
{
    SetSizes(mRowEdges, inHeight, inFromRow, inToRow);
}

UInt16 LTableMultiGeometry::GetColWidth(TableIndexT inCol) const
{
    if (inCol < 1 || inCol >= mColEdges.size()) return 0;
    return static_cast<UInt16>(mColEdges[inCol] - mColEdges[inCol - 1]);
}

void LTableMultiGeometry::SetColWidth(UInt16 inWidth, TableIndexT inFromCol, TableIndexT inToCol)
{
    SetSizes(mColEdges, inWidth, inFromCol, inToCol);
}

void LTableMultiGeometry::InsertRows(UInt32 inHowMany, TableIndexT inAfterRow)
{
    // New rows take the default height, whatever heights their neighbours have been given.
    InsertSizes(mRowEdges, inHowMany, inAfterRow, mDefaultRowHeight);
}

void LTableMultiGeometry::InsertCols(UInt32 inHowMany, TableIndexT inAfterCol)
{
    InsertSizes(mColEdges, inHowMany, inAfterCol, mDefaultColWidth);
}

void LTableMultiGeometry::RemoveRows(UInt32 inHowMany, TableIndexT inFromRow)
{
    RemoveSizes(mRowEdges, inHowMany, inFromRow);
}

void LTableMultiGeometry::RemoveCols(UInt32 inHowMany, TableIndexT inFromCol)
{
    RemoveSizes(mColEdges, inHowMany, inFromCol);
}

// ---- LTableMultiSelector ---------------------------------------------------------------

LTableMultiSelector::LTableMultiSelector(LTableView* inTableView) : LTableSelector(inTableView)
{
    // The table may already have cells when a selector is made for it.
    Resize();
}

// Takes the table's present size and starts with no cell selected; the old flags are not carried
// over.
void LTableMultiSelector::Resize()
{
    UInt32 rows = 0, cols = 0;
    if (mTableView != nullptr) mTableView->GetTableSize(rows, cols);
    mRows = rows;
    mCols = cols;
    // One byte per cell, row after row. In a table of 5 columns, cell {2, 3} is at (2 - 1) * 5 + 3
    // - 1 = 7.
    mSelected.assign(static_cast<size_t>(rows) * cols, 0);
}

Boolean LTableMultiSelector::CellIsSelected(const STableCell& inCell) const
{
    // A cell outside the table counts as unselected; this also keeps the index inside the vector.
    if (inCell.row < 1 || inCell.row > mRows || inCell.col < 1 || inCell.col > mCols) return false;
    return mSelected[static_cast<size_t>(inCell.row - 1) * mCols + inCell.col - 1] != 0;
}

void LTableMultiSelector::SelectCell(const STableCell& inCell)
{
    if (inCell.row < 1 || inCell.row > mRows || inCell.col < 1 || inCell.col > mCols) return;
    mSelected[static_cast<size_t>(inCell.row - 1) * mCols + inCell.col - 1] = 1;
    // Just this cell is redrawn, while the methods that change many cells refresh the whole view.
    mTableView->RefreshCell(inCell);
}

void LTableMultiSelector::UnselectCell(const STableCell& inCell)
{
    if (inCell.row < 1 || inCell.row > mRows || inCell.col < 1 || inCell.col > mCols) return;
    mSelected[static_cast<size_t>(inCell.row - 1) * mCols + inCell.col - 1] = 0;
    mTableView->RefreshCell(inCell);
}

void LTableMultiSelector::SelectAllCells()
{
    std::fill(mSelected.begin(), mSelected.end(), UInt8(1));
    mTableView->Refresh();
}

void LTableMultiSelector::UnselectAllCells()
{
    std::fill(mSelected.begin(), mSelected.end(), UInt8(0));
    mTableView->Refresh();
}

// The corners may come in any order and are cut to the table. Cells outside the block keep their
// state, so a caller that wants the block alone clears the flags first.
void LTableMultiSelector::SelectBlock(const STableCell& inFrom, const STableCell& inTo, Boolean inSelect)
{
    const UInt32 r0 = std::min(inFrom.row, inTo.row), r1 = std::max(inFrom.row, inTo.row);
    const UInt32 c0 = std::min(inFrom.col, inTo.col), c1 = std::max(inFrom.col, inTo.col);
    for (UInt32 r = std::max<UInt32>(r0, 1); r <= std::min(r1, mRows); ++r)
        for (UInt32 c = std::max<UInt32>(c0, 1); c <= std::min(c1, mCols); ++c)
            mSelected[static_cast<size_t>(r - 1) * mCols + c - 1] = inSelect ? 1 : 0;
    mTableView->Refresh();
}

void LTableMultiSelector::ClickSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown)
{
    const UInt16 modifiers = inMouseDown.macEvent.modifiers;
    // Shift is tested before Command and adds the block from the anchor to the cell. The anchor
    // stays where it is, so the next Shift-click starts from the same cell. Row 0 means that there
    // is no anchor yet.
    if ((modifiers & shiftKey) != 0 && mAnchor.row != 0 && mTableView->IsValidCell(mAnchor)) {
        SelectBlock(mAnchor, inCell, true);
        return;
    }
    if ((modifiers & cmdKey) != 0) {
        if (CellIsSelected(inCell)) UnselectCell(inCell);
        else SelectCell(inCell);
        // The anchor moves here even when the click turned the cell off.
        mAnchor = inCell;
        return;
    }
    // The flags are cleared directly, not through UnselectAllCells, because SelectBlock refreshes
    // the view anyway.
    std::fill(mSelected.begin(), mSelected.end(), UInt8(0));
    mAnchor = inCell;
    SelectBlock(inCell, inCell, true);
}

void LTableMultiSelector::DragSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown)
{
    // Clearing before each step lets the block shrink when the mouse comes back towards the
    // anchor. With Command held, earlier selections stay, and so do cells the drag has already
    // passed over.
    if ((inMouseDown.macEvent.modifiers & cmdKey) == 0) std::fill(mSelected.begin(), mSelected.end(), UInt8(0));
    if (mAnchor.row == 0) mAnchor = inCell;
    SelectBlock(mAnchor, inCell, true);
}

void LTableMultiSelector::InsertRows(UInt32 inHowMany, TableIndexT inAfterRow)
{
    inAfterRow = std::min(inAfterRow, mRows);
    // Rows lie one after another, so new ones go in as a single unselected run.
    mSelected.insert(mSelected.begin() + static_cast<ptrdiff_t>(inAfterRow) * mCols,
                     static_cast<size_t>(inHowMany) * mCols, UInt8(0));
    mRows += inHowMany;
    // The anchor follows its cell: at row 4, with 2 rows inserted after row 3, it moves to row 6.
    if (mAnchor.row > inAfterRow) mAnchor.row += inHowMany;
}

void LTableMultiSelector::InsertCols(UInt32 inHowMany, TableIndexT inAfterCol)
{
    inAfterCol = std::min(inAfterCol, mCols);
    // A new column changes the length of each row, so the flags are copied row by row: the part
    // before the gap, the new cells, the part after it.
    std::vector<UInt8> cells;
    cells.reserve(static_cast<size_t>(mRows) * (mCols + inHowMany));
    for (UInt32 r = 0; r < mRows; ++r) {
        auto row = mSelected.begin() + static_cast<ptrdiff_t>(r) * mCols;
        cells.insert(cells.end(), row, row + inAfterCol);
        cells.insert(cells.end(), inHowMany, UInt8(0));
        cells.insert(cells.end(), row + inAfterCol, row + mCols);
    }
    mSelected.swap(cells);
    // mCols must keep its old value until the copying is done, since it locates the rows in the
    // old vector.
    mCols += inHowMany;
    if (mAnchor.col > inAfterCol) mAnchor.col += inHowMany;
}

void LTableMultiSelector::RemoveRows(UInt32 inHowMany, TableIndexT inFromRow)
{
    if (inFromRow < 1 || inFromRow > mRows || inHowMany == 0) return;
    inHowMany = std::min(inHowMany, mRows - inFromRow + 1);
    auto first = mSelected.begin() + static_cast<ptrdiff_t>(inFromRow - 1) * mCols;
    mSelected.erase(first, first + static_cast<ptrdiff_t>(inHowMany) * mCols);
    mRows -= inHowMany;
    // An anchor in or below the removed rows is forgotten, not moved up; the next Shift-click then
    // acts as a click without Shift.
    if (mAnchor.row >= inFromRow) mAnchor = {0, 0};
}

void LTableMultiSelector::RemoveCols(UInt32 inHowMany, TableIndexT inFromCol)
{
    if (inFromCol < 1 || inFromCol > mCols || inHowMany == 0) return;
    inHowMany = std::min(inHowMany, mCols - inFromCol + 1);
    std::vector<UInt8> cells;
    for (UInt32 r = 0; r < mRows; ++r)
        for (UInt32 c = 1; c <= mCols; ++c)
            if (c < inFromCol || c >= inFromCol + inHowMany)
                cells.push_back(mSelected[static_cast<size_t>(r) * mCols + c - 1]);
    mSelected.swap(cells);
    mCols -= inHowMany;
    // As with rows, an anchor at or past the first removed column is dropped.
    if (mAnchor.col >= inFromCol) mAnchor = {0, 0};
}

// ---- LTableArrayStorage ----------------------------------------------------------------

LTableArrayStorage::LTableArrayStorage(LTableView* inTableView, UInt32 inDataSize)
    : LTableStorage(inTableView), mDataSize(inDataSize)
{
    // Starts at the table's present size with zeroed records, so storage may be attached to a
    // table that already has cells.
    UInt32 rows = 0, cols = 0;
    if (inTableView != nullptr) inTableView->GetTableSize(rows, cols);
    mRows = rows;
    mCols = cols;
    mData.assign(static_cast<size_t>(rows) * cols * mDataSize, 0);
}

// Data longer than a record is cut. Null data leaves the record zeroed.
void LTableArrayStorage::SetCellData(const STableCell& inCell, const void* inData, UInt32 inSize)
{
    if (inCell.row < 1 || inCell.row > mRows || inCell.col < 1 || inCell.col > mCols) return;
    char* at = mData.data() + (static_cast<size_t>(inCell.row - 1) * mCols + inCell.col - 1) * mDataSize;
    // Zeroing first leaves no old bytes behind shorter data: 2 bytes put in a 4-byte record are
    // followed by two zeros.
    std::memset(at, 0, mDataSize);
    if (inData != nullptr) std::memcpy(at, inData, std::min(inSize, mDataSize));
}

// ioSize goes in as the room in outData and comes back as the full record size, even if fewer
// bytes were copied. A null outData just asks for that size; a cell outside the table gives 0.
void LTableArrayStorage::GetCellData(const STableCell& inCell, void* outData, UInt32& ioSize) const
{
    if (inCell.row < 1 || inCell.row > mRows || inCell.col < 1 || inCell.col > mCols) {
        ioSize = 0;
        return;
    }
    const char* at = mData.data() + (static_cast<size_t>(inCell.row - 1) * mCols + inCell.col - 1) * mDataSize;
    if (outData != nullptr) std::memcpy(outData, at, std::min(ioSize, mDataSize));
    ioSize = mDataSize;
}

// inData holds one record, not one per cell: each new cell gets the same copy, filled up with
// zeros or cut to the record size.
void LTableArrayStorage::InsertRows(UInt32 inHowMany, TableIndexT inAfterRow, const void* inData, UInt32 inSize)
{
    inAfterRow = std::min(inAfterRow, mRows);
    std::vector<char> record(mDataSize, 0);
    if (inData != nullptr) std::memcpy(record.data(), inData, std::min(inSize, mDataSize));
    std::vector<char> added;
    added.reserve(static_cast<size_t>(inHowMany) * mCols * mDataSize);
    for (size_t i = 0; i < static_cast<size_t>(inHowMany) * mCols; ++i)
        added.insert(added.end(), record.begin(), record.end());
    // The new rows are built apart and go in together, so the rows below move just once.
    mData.insert(mData.begin() + static_cast<ptrdiff_t>(inAfterRow) * mCols * mDataSize, added.begin(),
                 added.end());
    mRows += inHowMany;
}

void LTableArrayStorage::InsertCols(UInt32 inHowMany, TableIndexT inAfterCol, const void* inData, UInt32 inSize)
{
    inAfterCol = std::min(inAfterCol, mCols);
    std::vector<char> record(mDataSize, 0);
    if (inData != nullptr) std::memcpy(record.data(), inData, std::min(inSize, mDataSize));
    std::vector<char> cells;
    cells.reserve(static_cast<size_t>(mRows) * (mCols + inHowMany) * mDataSize);
    for (UInt32 r = 0; r < mRows; ++r) {
        // Offsets are in bytes: rows times columns times record size, with mCols still the old
        // count.
        auto row = mData.begin() + static_cast<ptrdiff_t>(r) * mCols * mDataSize;
        cells.insert(cells.end(), row, row + static_cast<ptrdiff_t>(inAfterCol) * mDataSize);
        for (UInt32 i = 0; i < inHowMany; ++i) cells.insert(cells.end(), record.begin(), record.end());
        cells.insert(cells.end(), row + static_cast<ptrdiff_t>(inAfterCol) * mDataSize,
                     row + static_cast<ptrdiff_t>(mCols) * mDataSize);
    }
    mData.swap(cells);
    mCols += inHowMany;
}

void LTableArrayStorage::RemoveRows(UInt32 inHowMany, TableIndexT inFromRow)
{
    if (inFromRow < 1 || inFromRow > mRows || inHowMany == 0) return;
    inHowMany = std::min(inHowMany, mRows - inFromRow + 1);
    // Whole rows lie together, so one erase takes them out and the rows below close up.
    auto first = mData.begin() + static_cast<ptrdiff_t>(inFromRow - 1) * mCols * mDataSize;
    mData.erase(first, first + static_cast<ptrdiff_t>(inHowMany) * mCols * mDataSize);
    mRows -= inHowMany;
}

void LTableArrayStorage::RemoveCols(UInt32 inHowMany, TableIndexT inFromCol)
{
    if (inFromCol < 1 || inFromCol > mCols || inHowMany == 0) return;
    inHowMany = std::min(inHowMany, mCols - inFromCol + 1);
    std::vector<char> cells;
    for (UInt32 r = 0; r < mRows; ++r)
        for (UInt32 c = 1; c <= mCols; ++c)
            if (c < inFromCol || c >= inFromCol + inHowMany) {
                // c counts from 1 and r from 0, hence the - 1 for the column alone.
                auto at = mData.begin() + (static_cast<ptrdiff_t>(r) * mCols + c - 1) * mDataSize;
                cells.insert(cells.end(), at, at + mDataSize);
            }
    mData.swap(cells);
    // The count changes last, as the loops above use it to find records in the old layout.
    mCols -= inHowMany;
}

// ---- LTableView ------------------------------------------------------------------------

LTableView::LTableView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LView(inPaneInfo, inViewInfo)
{
    mClassID = class_ID;
}

LTableView::LTableView(LStream* inStream) : LView(inStream)
{
    mClassID = class_ID;
}

LTableView::~LTableView() = default;

// The view takes over the geometry, which must come without cells: it is given the view's rows and
// columns here, at its default sizes. Sizes set in an earlier geometry are lost.
void LTableView::SetTableGeometry(LTableGeometry* inGeometry)
{
    mTableGeometry.reset(inGeometry);
    if (inGeometry != nullptr) {
        inGeometry->InsertRows(mRows, 0);
        inGeometry->InsertCols(mCols, 0);
    }
}

// The selector and the storage are not told the table's size here; those above read it from the
// view when they are made. Rows or columns inserted between making and attaching one would be
// unknown to it.
void LTableView::SetTableSelector(LTableSelector* inSelector) { mTableSelector.reset(inSelector); }

void LTableView::SetTableStorage(LTableStorage* inStorage) { mTableStorage.reset(inStorage); }

Boolean LTableView::IsValidCell(const STableCell& inCell) const
{
    return inCell.row >= 1 && inCell.row <= mRows && inCell.col >= 1 && inCell.col <= mCols;
}

void LTableView::InsertRows(UInt32 inHowMany, TableIndexT inAfterRow, const void* inData, UInt32 inSize,
                            Boolean inRefresh)
{
    if (inHowMany == 0) return;
    // Cut once here, so that the helpers all insert at the same place. 0 puts the rows before the
    // first.
    inAfterRow = std::min(inAfterRow, mRows);
    if (mTableGeometry) mTableGeometry->InsertRows(inHowMany, inAfterRow);
    if (mTableSelector) mTableSelector->InsertRows(inHowMany, inAfterRow);
    if (mTableStorage) mTableStorage->InsertRows(inHowMany, inAfterRow, inData, inSize);
    mRows += inHowMany;
    // Follows the geometry's change, because the new image size is read from there. It passes
    // false so that inRefresh alone decides about redrawing here.
    AdjustImageSize(false);
    if (inRefresh) Refresh();
}

void LTableView::InsertCols(UInt32 inHowMany, TableIndexT inAfterCol, const void* inData, UInt32 inSize,
                            Boolean inRefresh)
{
    if (inHowMany == 0) return;
    inAfterCol = std::min(inAfterCol, mCols);
    if (mTableGeometry) mTableGeometry->InsertCols(inHowMany, inAfterCol);
    if (mTableSelector) mTableSelector->InsertCols(inHowMany, inAfterCol);
    // inData is a single record that the storage copies into each new cell.
    if (mTableStorage) mTableStorage->InsertCols(inHowMany, inAfterCol, inData, inSize);
    mCols += inHowMany;
    AdjustImageSize(false);
    if (inRefresh) Refresh();
}

void LTableView::RemoveRows(UInt32 inHowMany, TableIndexT inFromRow, Boolean inRefresh)
{
    if (inFromRow < 1 || inFromRow > mRows || inHowMany == 0) return;
    // With 10 rows, removing 5 from row 8 becomes 10 - 8 + 1 = 3; the helpers and the view's count
    // then use the same number.
    inHowMany = std::min(inHowMany, mRows - inFromRow + 1);
    if (mTableGeometry) mTableGeometry->RemoveRows(inHowMany, inFromRow);
    if (mTableSelector) mTableSelector->RemoveRows(inHowMany, inFromRow);
    if (mTableStorage) mTableStorage->RemoveRows(inHowMany, inFromRow);
    mRows -= inHowMany;
    AdjustImageSize(false);
    if (inRefresh) Refresh();
}

void LTableView::RemoveCols(UInt32 inHowMany, TableIndexT inFromCol, Boolean inRefresh)
{
    if (inFromCol < 1 || inFromCol > mCols || inHowMany == 0) return;
    inHowMany = std::min(inHowMany, mCols - inFromCol + 1);
    if (mTableGeometry) mTableGeometry->RemoveCols(inHowMany, inFromCol);
    if (mTableSelector) mTableSelector->RemoveCols(inHowMany, inFromCol);
    if (mTableStorage) mTableStorage->RemoveCols(inHowMany, inFromCol);
    // Changed after the helpers, since both checks above need the old count.
    mCols -= inHowMany;
    AdjustImageSize(false);
    if (inRefresh) Refresh();
}

UInt16 LTableView::GetRowHeight(TableIndexT inRow) const
{
    return mTableGeometry ? mTableGeometry->GetRowHeight(inRow) : 0;
}

void LTableView::SetRowHeight(UInt16 inHeight, TableIndexT inFromRow, TableIndexT inToRow)
{
    if (mTableGeometry) mTableGeometry->SetRowHeight(inHeight, inFromRow, inToRow);
}

UInt16 LTableView::GetColWidth(TableIndexT inCol) const
{
    return mTableGeometry ? mTableGeometry->GetColWidth(inCol) : 0;
}

void LTableView::SetColWidth(UInt16 inWidth, TableIndexT inFromCol, TableIndexT inToCol)
{
    if (mTableGeometry) mTableGeometry->SetColWidth(inWidth, inFromCol, inToCol);
}

void LTableView::SetCellData(const STableCell& inCell, const void* inData, UInt32 inSize)
{
    if (mTableStorage) mTableStorage->SetCellData(inCell, inData, inSize);
}

void LTableView::GetCellData(const STableCell& inCell, void* outData, UInt32& ioSize) const
{
    if (mTableStorage) mTableStorage->GetCellData(inCell, outData, ioSize);
    else ioSize = 0;
}

Boolean LTableView::CellIsSelected(const STableCell& inCell) const
{
    return mTableSelector && mTableSelector->CellIsSelected(inCell);
}

void LTableView::SelectCell(const STableCell& inCell)
{
    if (mTableSelector) mTableSelector->SelectCell(inCell);
}

void LTableView::UnselectCell(const STableCell& inCell)
{
    if (mTableSelector) mTableSelector->UnselectCell(inCell);
}

void LTableView::SelectAllCells()
{
    if (mTableSelector) mTableSelector->SelectAllCells();
}

void LTableView::UnselectAllCells()
{
    if (mTableSelector) mTableSelector->UnselectAllCells();
}

// Looks along the rows, beginning after ioCell, so passing each result back in visits the selected
// cells in turn. Row 0 starts at the top. When nothing more is found, ioCell is unchanged.
Boolean LTableView::GetNextSelectedCell(STableCell& ioCell) const
{
    if (!mTableSelector || mRows == 0 || mCols == 0) return false;
    UInt32 r = ioCell.row, c = ioCell.col;
    if (r == 0) {
        r = 1;
        c = 0;
    }
    for (;;) {
        // The step comes before the test, so the starting cell itself is not found again. In a
        // table of 3 columns, {1, 3} is followed by {2, 1}.
        if (++c > mCols) {
            c = 1;
            if (++r > mRows) return false;
        }
        // Ends the search when the starting row was already past the table, for instance after
        // rows were removed.
        if (r > mRows) return false;
        if (mTableSelector->CellIsSelected({r, c})) {
            ioCell = {r, c};
            return true;
        }
    }
}

// The same walk backwards. Row 0, or a row past the table, starts behind the last cell, so that
// the last cell is looked at too.
Boolean LTableView::GetPreviousSelectedCell(STableCell& ioCell) const
{
    if (!mTableSelector || mRows == 0 || mCols == 0) return false;
    UInt32 r = ioCell.row, c = ioCell.col;
    if (r == 0 || r > mRows) {
        r = mRows;
        c = mCols + 1;
    }
    for (;;) {
        // At the first column the search goes to the end of the row above: in a table of 3
        // columns, {2, 1} is followed by {1, 3}.
        if (c <= 1) {
            if (r <= 1) return false;
            --r;
            c = mCols;
        } else {
            --c;
        }
        if (mTableSelector->CellIsSelected({r, c})) {
            ioCell = {r, c};
            return true;
        }
    }
}

STableCell LTableView::GetFirstSelectedCell() const
{
    // Row 0 makes the search start before cell {1, 1}; {0, 0} also stands for no selected cell in
    // the answer.
    STableCell cell = {0, 0};
    if (!GetNextSelectedCell(cell)) cell = {0, 0};
    return cell;
}

void LTableView::GetImageCellBounds(const STableCell& inCell, SInt32& outLeft, SInt32& outTop, SInt32& outRight,
                                    SInt32& outBottom) const
{
    outLeft = outTop = outRight = outBottom = 0;
    if (mTableGeometry && IsValidCell(inCell))
        mTableGeometry->GetImageCellBounds(inCell, outLeft, outTop, outRight, outBottom);
}

// Answers true when some of the cell lies in the frame and then gives the whole cell, not just the
// visible part. Otherwise the rectangle is emptied.
Boolean LTableView::GetLocalCellRect(const STableCell& inCell, Rect& outRect) const
{
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    GetImageCellBounds(inCell, left, top, right, bottom);
    outRect = {TableClip16(top), TableClip16(left), TableClip16(bottom), TableClip16(right)};
    Rect frame;
    CalcLocalFrameRect(frame);
    Rect meet;
    // The size is tested on the 32-bit edges, before clipping; a row or column of size 0 has
    // nothing to draw.
    if (right > left && bottom > top && SectRect(&outRect, &frame, &meet)) return true;
    outRect = {0, 0, 0, 0};
    return false;
}

Boolean LTableView::GetCellHitBy(const SPoint32& inImagePt, STableCell& outCell) const
{
    // The view's own counts have the last word if the geometry reports a cell that they do not
    // cover.
    return mTableGeometry && mTableGeometry->GetCellHitBy(inImagePt, outCell) && IsValidCell(outCell);
}

Boolean LTableView::FetchIntersectingCells(const Rect& inLocalRect, STableCell& outTopLeft,
                                           STableCell& outBotRight) const
{
    if (!mTableGeometry || mRows == 0 || mCols == 0) return false;
    UInt32 width = 0, height = 0;
    mTableGeometry->GetTableDimensions(width, height);
    const SInt32 left = std::max<SInt32>(inLocalRect.left, 0);
    const SInt32 top = std::max<SInt32>(inLocalRect.top, 0);
    // The right and bottom of a Rect lie just outside it, so 1 is taken off to reach the last
    // pixel. With rows 16 high, a bottom of 32 becomes 31, which is in row 2; 32 would be in row
    // 3.
    const SInt32 right = std::min<SInt32>(inLocalRect.right, static_cast<SInt32>(width)) - 1;
    const SInt32 bottom = std::min<SInt32>(inLocalRect.bottom, static_cast<SInt32>(height)) - 1;
    // The rectangle misses the cells altogether, for instance when it lies right of the last
    // column.
    if (right < left || bottom < top) return false;
    if (!mTableGeometry->GetCellHitBy({left, top}, outTopLeft)) return false;
    if (!mTableGeometry->GetCellHitBy({right, bottom}, outBotRight)) return false;
    return true;
}

void LTableView::RefreshCell(const STableCell& inCell)
{
    Rect r;
    // A cell outside the frame costs no redraw.
    if (GetLocalCellRect(inCell, r)) RefreshRect(r);
}

void LTableView::AdjustImageSize(Boolean inRefresh)
{
    // While mDeferAdjustment is set the image keeps its old size, so this must be called again
    // once it is cleared.
    if (mDeferAdjustment || !mTableGeometry) return;
    UInt32 width = 0, height = 0;
    mTableGeometry->GetTableDimensions(width, height);
    ResizeImageTo(static_cast<SInt32>(width), static_cast<SInt32>(height), inRefresh);
}

void LTableView::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    // The cells may not fill the frame, so the whole of it is erased, including the part past the
    // last row and column.
    EraseRect(&frame);
    STableCell topLeft, botRight;
    if (FetchIntersectingCells(frame, topLeft, botRight)) DrawCellRange(topLeft, botRight);
}

void LTableView::DrawCellRange(const STableCell& inTopLeft, const STableCell& inBottomRight)
{
    for (UInt32 r = inTopLeft.row; r <= inBottomRight.row; ++r)
        for (UInt32 c = inTopLeft.col; c <= inBottomRight.col; ++c) {
            Rect cellRect;
            // DrawCell gets the full cell even at the frame's edge, so its contents do not shift
            // when the cell is partly hidden.
            if (GetLocalCellRect({r, c}, cellRect)) DrawCell({r, c}, cellRect);
        }
}

// The answer tells ClickSelf whether to go on to ClickCell. It is true without a selector too, so
// cells can react to clicks in a table that selects nothing; an override may answer false to stop
// there.
Boolean LTableView::ClickSelect(const STableCell& inCell, const SMouseDownEvent& inMouseDown)
{
    if (mTableSelector) mTableSelector->ClickSelect(inCell, inMouseDown);
    return true;
}

void LTableView::ClickSelf(const SMouseDownEvent& inMouseDown)
{
    SPoint32 imagePt;
    LocalToImagePoint(inMouseDown.whereLocal, imagePt);
    STableCell cell;
    // A click beside the cells does nothing and leaves the selection as it is.
    if (!GetCellHitBy(imagePt, cell)) return;
    // Selection comes first, so ClickCell already sees the new state of the cell.
    if (ClickSelect(cell, inMouseDown)) ClickCell(cell, inMouseDown);
}
