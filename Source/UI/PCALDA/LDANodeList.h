#pragma once
// The population list of the discriminant tool: row 0 is the header, row r
// population r - 1 of the dialog. It takes sample and population nodes
// dragged from this program's outline (a sample brings every population
// below it) and deletes the selected population by key.
#include "SClass/PanesAndViews/RowTableView.h"

class LDADialog;
struct DragInfoRec;

// More dropped items than this are added only after asking.
constexpr UInt16 kLDADropAskAbove = 20;

class LDANodeList : public ListTableView {
public:
    enum { class_ID = 'LDAL' };
    explicit LDANodeList(LStream* inStream);
    ~LDANodeList() override;

    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;
    // Lists the dragged node and every population of its subtree.
    virtual void AddTree(DragInfoRec& record);

    LDADialog* fDialog = nullptr;

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;
    void FinishCreateSelf() override;
};
