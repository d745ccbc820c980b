/*
 * Holds a grid of Mac Roman strings in one row-by-row vector and shows it in a QTableWidget. The
 * vector and mSelected are the master copy: inserting or removing rows or columns edits them and
 * then refills the widget through RebuildTable. Cells count from 1 here and from 0 in Qt, with
 * {0,0} for no selection. A choice made in the widget arrives through currentCellChanged and goes
 * to SelectCell, which broadcasts; the table's own updates use SelectCellQuietly and stay silent.
 */
#include "Platform/PowerPlant/LTextTableView.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

LTextTableView::LTextTableView(const SPaneInfo& inPaneInfo, MessageT inMessage, UInt32 inRows, UInt32 inCols)
    : LControl(inPaneInfo, inMessage, 0, 0, 0), mRows(inRows), mCols(inCols),
      mCells(static_cast<size_t>(inRows) * inCols)
{
    mClassID = class_ID;
    RebuildWidget();
}

LTextTableView::LTextTableView(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    SInt32 rows = obj.GetNumber("rows", 0), cols = obj.GetNumber("cols", 0);
    // Negative counts become 0 before the cast; -1 would otherwise turn into a huge unsigned row
    // count.
    mRows = static_cast<UInt32>(rows < 0 ? 0 : rows);
    mCols = static_cast<UInt32>(cols < 0 ? 0 : cols);
    mColWidth = static_cast<SInt16>(obj.GetNumber("colwidth", 80));
    mRowHeight = static_cast<SInt16>(obj.GetNumber("rowheight", 18));
    // Cells and sizes are set before RebuildWidget because CreateWidgetSelf and RebuildTable read
    // them.
    mCells.assign(static_cast<size_t>(mRows) * mCols, std::string());
    mValue = mMinValue = mMaxValue = 0;
    RebuildWidget();
}

// Row 0 inserts at the top, and a row past the end appends. A selection below the insertion point
// moves with its text: two rows inserted after row 1 take a selection in row 3 to row 5.
void LTextTableView::InsertRows(UInt32 inHowMany, UInt32 inAfterRow)
{
    if (inAfterRow > mRows) inAfterRow = mRows;
    mCells.insert(mCells.begin() + static_cast<ptrdiff_t>(inAfterRow) * mCols,
                  static_cast<size_t>(inHowMany) * mCols, std::string());
    mRows += inHowMany;
    if (mSelected.row > inAfterRow) mSelected.row += inHowMany;
    RebuildTable();
}

// Each row grows in the middle, so the whole vector is built anew. With cells a, b and one column
// inserted after column 1, the row becomes a, empty, b: the last comes from old index 2 - 1 = 1.
void LTextTableView::InsertCols(UInt32 inHowMany, UInt32 inAfterCol)
{
    if (inAfterCol > mCols) inAfterCol = mCols;
    std::vector<std::string> cells;
    cells.reserve(static_cast<size_t>(mRows) * (mCols + inHowMany));
    for (UInt32 r = 0; r < mRows; ++r)
        for (UInt32 c = 0; c < mCols + inHowMany; ++c) {
            if (c < inAfterCol) cells.push_back(mCells[static_cast<size_t>(r) * mCols + c]);
            else if (c < inAfterCol + inHowMany) cells.emplace_back();
            else cells.push_back(mCells[static_cast<size_t>(r) * mCols + c - inHowMany]);
        }
    mCells.swap(cells);
    // mCols changes only after the copy, since the loop uses the old count to find each old row.
    mCols += inHowMany;
    if (mSelected.col > inAfterCol) mSelected.col += inHowMany;
    RebuildTable();
}

void LTextTableView::RemoveRows(UInt32 inHowMany, UInt32 inFromRow)
{
    if (inFromRow < 1 || inFromRow > mRows) return;
    // inFromRow is known to be in range here, so the subtraction cannot wrap. Asking for 10 rows
    // from row 4 of 5 removes 5 - 4 + 1 = 2.
    if (inHowMany > mRows - inFromRow + 1) inHowMany = mRows - inFromRow + 1;
    auto first = mCells.begin() + static_cast<ptrdiff_t>(inFromRow - 1) * mCols;
    mCells.erase(first, first + static_cast<ptrdiff_t>(inHowMany) * mCols);
    mRows -= inHowMany;
    // A selection inside the removed rows is dropped, and one below moves up: with rows 2 and 3
    // removed, row 5 becomes row 3. An empty selection has row 0, so neither branch touches it.
    if (mSelected.row >= inFromRow && mSelected.row < inFromRow + inHowMany) mSelected = {0, 0};
    else if (mSelected.row >= inFromRow + inHowMany) mSelected.row -= inHowMany;
    RebuildTable();
}

// On a table without rows, the range check in RemoveRows makes this a no-op. The columns stay.
void LTextTableView::RemoveAllRows() { RemoveRows(mRows, 1); }

Boolean LTextTableView::IsValidCell(const STableCell& inCell) const
{
    return inCell.row >= 1 && inCell.row <= mRows && inCell.col >= 1 && inCell.col <= mCols;
}

void LTextTableView::SetCellData(const STableCell& inCell, const std::string& inText)
{
    if (!IsValidCell(inCell)) return;
    mCells[static_cast<size_t>(inCell.row - 1) * mCols + (inCell.col - 1)] = inText;
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* table = static_cast<QTableWidget*>(mWidget->widget.data());
    QSignalBlocker block(table);
    // The table widget takes ownership of the new item and deletes the one it replaces.
    table->setItem(static_cast<int>(inCell.row - 1), static_cast<int>(inCell.col - 1),
                   new QTableWidgetItem(PPQStringFromMacRoman(inText)));
}

std::string LTextTableView::GetCellData(const STableCell& inCell) const
{
    return IsValidCell(inCell) ? mCells[static_cast<size_t>(inCell.row - 1) * mCols + (inCell.col - 1)] : std::string();
}

// Sets the selection in both the member and the widget without a broadcast. A cell outside the
// table means no selection.
void LTextTableView::SelectCellQuietly(const STableCell& inCell)
{
    mSelected = IsValidCell(inCell) ? inCell : STableCell{0, 0};
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* table = static_cast<QTableWidget*>(mWidget->widget.data());
    QSignalBlocker block(table);
    if (mSelected.row == 0) table->clearSelection();
    else table->setCurrentCell(static_cast<int>(mSelected.row - 1), static_cast<int>(mSelected.col - 1));
}

void LTextTableView::SelectCell(const STableCell& inCell)
{
    STableCell before = mSelected;
    SelectCellQuietly(inCell);
    // Broadcasts only for a change to a real cell, so choosing the same cell again or clearing the
    // selection sends nothing.
    if (mSelected == before || mSelected.row == 0 || mValueMessage == msg_Nothing) return;
    // Listeners get a pointer to a copy, which keeps its value even if one of them changes the
    // selection during the broadcast.
    STableCell cell = mSelected;
    BroadcastMessage(mValueMessage, &cell);
}

void LTextTableView::UnselectAllCells() { SelectCellQuietly({0, 0}); }

void LTextTableView::RebuildTable()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* table = static_cast<QTableWidget*>(mWidget->widget.data());
    {
        QSignalBlocker block(table);
        table->clear();
        table->setRowCount(static_cast<int>(mRows));
        table->setColumnCount(static_cast<int>(mCols));
        for (UInt32 r = 0; r < mRows; ++r)
            for (UInt32 c = 0; c < mCols; ++c)
                table->setItem(static_cast<int>(r), static_cast<int>(c),
                               new QTableWidgetItem(PPQStringFromMacRoman(mCells[static_cast<size_t>(r) * mCols + c])));
    }
    // Clearing the widget lost its selection, so it is put back from mSelected; a cell no longer
    // in the table becomes none.
    SelectCellQuietly(mSelected);
}

void LTextTableView::CreateWidgetSelf()
{
    auto* table = new QTableWidget(GetSuperView()->GetWidget()->widget);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(mColWidth);
    table->verticalHeader()->setDefaultSectionSize(mRowHeight);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    QObject::connect(table, &QTableWidget::currentCellChanged, table, [this](int row, int col, int, int) {
        // Qt has already moved its current cell by now. If the control is disabled or the cell is
        // invalid, the else branch puts the widget back to mSelected.
        if (IsEnabled() && row >= 0 && col >= 0)
            SelectCell({static_cast<UInt32>(row + 1), static_cast<UInt32>(col + 1)});
        else SelectCellQuietly(mSelected);
    });
    mWidget = new PPWidget;
    mWidget->widget = table;
    RebuildTable();
}
