#pragma once
// The compensation wizard's control table: one row per single-stain control
// below a header row. Clicks on the Use, Primary Color, Positive and
// Negative columns go to the wizard; cells are edited in place with a smart
// edit field whose pop-up offers the wizard's choices; sample and population
// nodes dragged in from this process's workspace become controls.
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditor.h"

class FCompWizard;
struct DragInfoRec;

class CompWizList : public ListTableView, public SSmartEditor {
public:
    enum { class_ID = 'CWzL' };
    // Pane ID of the edit field inside the table.
    static constexpr PaneIDT kEditFieldID = 'SmEd';
    static constexpr UInt32 kNoCell = 0xFFFFFFFF;

    explicit CompWizList(LStream* inStream);
    ~CompWizList() override;

    void SetWizard(FCompWizard* wizard) { fWizard = wizard; }
    FCompWizard* GetWizard() const { return fWizard; }

    void StartEditing(UInt32 row, UInt32 col);
    void FinishEditing(bool store);
    void GetEditValues(unsigned long& row, unsigned long& col, SString& text);
    bool IsEditing() const { return fEditRow != kNoCell; }
    // Adds the sample of every population node at or below the dragged one.
    void AddTree(DragInfoRec& record);

    void GetMenuStrings(long inPaneID, SStringArray& outValues) override;
    Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
    Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override;
    void DoDragReceive(DragReference inDragRef) override;

    // Moves the selection by a step with wrap-around over rows 1..n.
    void MoveSelection(SInt32 step);

protected:
    void ClickSelf(const SMouseDownEvent& inMouseDown) override;
    void DrawSelf() override;
    void FinishCreateSelf() override;

    FCompWizard* fWizard = nullptr;
    UInt32 fEditRow = kNoCell;
    UInt32 fEditCol = kNoCell;
};
