/*
 * Keeps a list's rows and selection itself and mirrors them in a QListWidget. Rows count from 1
 * here and from 0 in Qt; mValue is the current row, 0 for none, and mSelectedRows holds one flag
 * per row while several may be selected. Changes made in code update these fields first and then
 * the widget with its signals blocked; the person's clicks come back through the signals connected
 * in CreateWidgetSelf. A disabled list answers a click by showing its stored state again.
 */
#include "Platform/PowerPlant/LListBox.h"

#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/PPQt.h"
#include "Platform/PowerPlant/PPText.h"

#include <QListWidget>
#include <QSignalBlocker>

LListBox::LListBox(const SPaneInfo& inPaneInfo, MessageT inMessage, const std::vector<std::string>& inRows)
    : LControl(inPaneInfo, inMessage, 0, 0, static_cast<SInt32>(inRows.size())), mRows(inRows)
{
    mClassID = class_ID;
    RebuildWidget();
}

LListBox::LListBox(LStream* inStream) : LControl(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    mRows = PPSplitItems(obj.GetText("items"));
    mMinValue = 0;
    mMaxValue = CountRows();
    mValue = obj.GetNumber("value", 0);
    // A value outside the rows means no selection.
    if (mValue < 0 || mValue > mMaxValue) mValue = 0;
    mDoubleClickMessage = obj.GetNumber("doubleclick", msg_Nothing);
    mMultiple = obj.GetNumber("multiple", 0) != 0;
    if (mMultiple) mSelectedRows.assign(mRows.size(), false);
    RebuildWidget();
}

void LListBox::AddRow(const std::string& inText, SInt32 inBefore)
{
    // A position outside the rows, 0 for example, adds the row at the end.
    if (inBefore < 1 || inBefore > CountRows()) inBefore = CountRows() + 1;
    mRows.insert(mRows.begin() + (inBefore - 1), inText);
    // The flags move along with the rows, so each flag stays with its own row.
    if (mMultiple) mSelectedRows.insert(mSelectedRows.begin() + (inBefore - 1), false);
    mMaxValue = CountRows();
    // With row 3 selected, inserting before 2 or before 3 makes it row 4; inserting before 4
    // leaves it at 3.
    if (mValue >= inBefore) ++mValue;  // the selection stays on its row
    RebuildRows();
}

void LListBox::RemoveRow(SInt32 inRow)
{
    if (inRow < 1 || inRow > CountRows()) return;
    mRows.erase(mRows.begin() + (inRow - 1));
    if (mMultiple) mSelectedRows.erase(mSelectedRows.begin() + (inRow - 1));
    mMaxValue = CountRows();
    // Removing the selected row leaves none selected; removing one above it moves the selection up
    // by one.
    if (mValue == inRow) mValue = 0;
    else if (mValue > inRow) --mValue;
    RebuildRows();
}

void LListBox::RemoveAllRows()
{
    mRows.clear();
    mSelectedRows.clear();
    mValue = mMaxValue = 0;
    RebuildRows();
}

std::string LListBox::GetRowText(SInt32 inRow) const
{
    return inRow >= 1 && inRow <= CountRows() ? mRows[static_cast<size_t>(inRow - 1)] : std::string();
}

void LListBox::SetRowText(SInt32 inRow, const std::string& inText)
{
    if (inRow < 1 || inRow > CountRows()) return;
    mRows[static_cast<size_t>(inRow - 1)] = inText;
    RebuildRows();
}

void LListBox::SimulateDoubleClick(SInt32 inRow)
{
    if (!IsEnabled() || inRow < 1 || inRow > CountRows()) return;
    // The value is set before the message goes out, so a listener asking for it finds the row
    // clicked.
    SetValue(inRow);
    if (mDoubleClickMessage == msg_Nothing) return;
    SInt32 row = inRow;
    // The row travels as a pointer to a local, valid only during the broadcast; a listener that
    // needs it later must copy the number.
    BroadcastMessage(mDoubleClickMessage, &row);
}

void LListBox::SetAllowsMultipleRows(bool inMultiple)
{
    mMultiple = inMultiple;
    // Switching modes drops the flags of selected rows but leaves mValue as it is.
    mSelectedRows.assign(inMultiple ? mRows.size() : 0, false);
    // With no widget yet, CreateWidgetSelf sets the mode from mMultiple when it makes one.
    if (mWidget == nullptr || !mWidget->widget) return;
    static_cast<QListWidget*>(mWidget->widget.data())
        ->setSelectionMode(inMultiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    RebuildRows();
}

bool LListBox::IsRowSelected(SInt32 inRow) const
{
    if (inRow < 1 || inRow > CountRows()) return false;
    return mMultiple ? bool(mSelectedRows[static_cast<size_t>(inRow - 1)]) : inRow == mValue;
}

void LListBox::SetRowSelected(SInt32 inRow, bool inSelected)
{
    if (inRow < 1 || inRow > CountRows()) return;
    if (!mMultiple) {
        // Deselecting a row that is not the selected one changes nothing.
        if (inSelected) mValue = inRow;
        else if (mValue == inRow) mValue = 0;
        ValueChanged();
        return;
    }
    mSelectedRows[static_cast<size_t>(inRow - 1)] = inSelected;
    ShowSelectedRows();
}

std::vector<SInt32> LListBox::GetSelectedRows() const
{
    std::vector<SInt32> rows;
    for (SInt32 r = 1; r <= CountRows(); ++r)
        if (IsRowSelected(r)) rows.push_back(r);
    return rows;
}

void LListBox::ShowSelectedRows()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* list = static_cast<QListWidget*>(mWidget->widget.data());
    // Without this, each setSelected would run the selection handler, which copies the
    // half-updated widget state back over mSelectedRows.
    QSignalBlocker block(list);
    for (int r = 0; r < list->count() && size_t(r) < mSelectedRows.size(); ++r)
        list->item(r)->setSelected(mSelectedRows[size_t(r)]);
}

void LListBox::ValueChanged()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* list = static_cast<QListWidget*>(mWidget->widget.data());
    QSignalBlocker block(list);
    if (mMultiple) {
        // The current row moves; the selection is the rows' own.
        if (mValue >= 1) list->setCurrentRow(mValue - 1, QItemSelectionModel::NoUpdate);
        ShowSelectedRows();
        return;
    }
    if (mValue >= 1) list->setCurrentRow(mValue - 1);
    else list->clearSelection();
}

void LListBox::RebuildRows()
{
    if (mWidget == nullptr || !mWidget->widget) return;
    auto* list = static_cast<QListWidget*>(mWidget->widget.data());
    {
        // Clearing the list changes Qt's current row, and the handler would then overwrite mValue;
        // ValueChanged puts the selection back afterwards.
        QSignalBlocker block(list);
        list->clear();
        for (const std::string& row : mRows) list->addItem(PPQStringFromMacRoman(row));
    }
    ValueChanged();
}

void LListBox::CreateWidgetSelf()
{
    auto* list = new QListWidget(GetSuperView()->GetWidget()->widget);
    list->setSelectionMode(mMultiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // The list takes no keyboard focus, so keys do not go to it.
    list->setFocusPolicy(Qt::NoFocus);
    // The list is also the context object of the connections, so they end with the widget.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, list]() {
        if (!mMultiple) return;
        if (!IsEnabled()) {
            // Undoes in the widget what the click changed, as the stored flags stand.
            ShowSelectedRows();
            return;
        }
        for (int r = 0; r < list->count() && size_t(r) < mSelectedRows.size(); ++r)
            mSelectedRows[size_t(r)] = list->item(r)->isSelected();
    });
    QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int row) {
        // Qt's row -1, for no current row, becomes 0, the value for no selection.
        if (IsEnabled()) SetValue(row + 1);
        else ValueChanged();
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                     [this, list](QListWidgetItem* item) { SimulateDoubleClick(list->row(item) + 1); });
    mWidget = new PPWidget;
    mWidget->widget = list;
    // Comes after mWidget is set, since RebuildRows returns at once without a widget.
    RebuildRows();
}
