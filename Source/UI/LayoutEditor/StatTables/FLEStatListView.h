#pragma once
// The column list of the statistic table's dialog: one row per table
// column (kind word, command, population, title). Dropped analysis nodes
// add their statistic commands, each once; the title column is edited in
// place after a double click, Return and Tab moving to the next row.
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Strings/SString.h"

class FAnalysisNode;
class LEditField;
struct DragInfoRec;

// The kind word of dropped statistics.
extern const char* const kStatListStatisticWord;  // "Statistic"

class FLEStatListView : public ListTableView {
public:
    enum { class_ID = 'SLsV' };
    static constexpr PaneIDT kEditFieldID = 'TEdt';

    explicit FLEStatListView(LStream* inStream);
    FLEStatListView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FLEStatListView() override;

    // Ends editing, adds the commands of the record's node and its subtree;
    // true when any node had commands.
    virtual bool AddTree(const DragInfoRec& inRecord);
    // True when the node has statistic commands (added unless listed).
    virtual bool AddNode(FAnalysisNode* inNode);

    void StartEditing(SInt32 inRow);
    void FinishEditing();
    void UpdateEditField();
    void PositionEditField();
    bool IsEditing() const { return editRow >= 0; }
    LEditField* GetEditField() const { return editField; }

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    void DoubleClick(SInt32 inRow, SInt32 inColumn) override;

    SInt32 editColumn = 0;
    SInt32 commandColumn = -1;
    SInt32 typeColumn = 1;
    SInt32 extraColumn = 2;
    UInt8 useExtraColumn = 0;
    SInt32 editRow = -1;
    LEditField* editField = nullptr;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
};
