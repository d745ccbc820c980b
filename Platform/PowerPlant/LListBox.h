#pragma once
// A list of text rows; the value is the selected row (from 1, 0 for none).
// A selection by the person broadcasts the value message with the row; a
// double click broadcasts the double-click message (layout key
// "doubleclick", default none). With the layout key multiple=1 the person
// may select several rows (Shift and Command clicks); the value is then the
// row clicked last.
#include "Platform/PowerPlant/LControl.h"

#include <string>
#include <vector>

class LListBox : public LControl {
public:
    enum { class_ID = 'lbox' };
    LListBox(const SPaneInfo& inPaneInfo, MessageT inMessage, const std::vector<std::string>& inRows);
    // Layout keys: items="One\rTwo", value, doubleclick.
    explicit LListBox(LStream* inStream);

    SInt32 CountRows() const { return static_cast<SInt32>(mRows.size()); }
    // inRow from 1; NextNewElement-like: past the end appends.
    void AddRow(const std::string& inText, SInt32 inBefore = 0x7FFFFFFF);
    void RemoveRow(SInt32 inRow);
    void RemoveAllRows();
    std::string GetRowText(SInt32 inRow) const;  // Mac Roman; empty outside
    void SetRowText(SInt32 inRow, const std::string& inText);
    SInt32 GetSelectedRow() const { return mValue; }
    void SelectRow(SInt32 inRow) { SetValue(inRow); }
    MessageT GetDoubleClickMessage() const { return mDoubleClickMessage; }
    void SetDoubleClickMessage(MessageT inMessage) { mDoubleClickMessage = inMessage; }
    // What a double click on a row does.
    void SimulateDoubleClick(SInt32 inRow);

    // Several selected rows (lists made with multiple=1; a single-selection
    // list has its value's row alone).
    bool AllowsMultipleRows() const { return mMultiple; }
    void SetAllowsMultipleRows(bool inMultiple);
    bool IsRowSelected(SInt32 inRow) const;
    // Quiet: broadcasts nothing.
    void SetRowSelected(SInt32 inRow, bool inSelected);
    std::vector<SInt32> GetSelectedRows() const;

protected:
    void ValueChanged() override;
    void CreateWidgetSelf() override;
    void RebuildRows();
    std::vector<std::string> mRows;  // Mac Roman
    MessageT mDoubleClickMessage = msg_Nothing;
    bool mMultiple = false;
    std::vector<bool> mSelectedRows;  // multiple only, one per row
    void ShowSelectedRows();
};
