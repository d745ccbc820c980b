// The compensation wizard's control table.
#include "Source/Platforms/Compensation/CompWizList.h"

#include "Source/Platforms/Compensation/FCompWizard.h"

CompWizList::CompWizList(LStream* inStream) : ListTableView(inStream) {}

CompWizList::~CompWizList() = default;

void CompWizList::StartEditing(UInt32, UInt32) {}

void CompWizList::FinishEditing(bool) {}

void CompWizList::GetEditValues(unsigned long& row, unsigned long& col, SString& text)
{
    // Reports the cell held in fEditRow and fEditCol, always with an empty text, so whatever the
    // caller had in it is lost.
    row = fEditRow;
    col = fEditCol;
    text.Clear();
}

void CompWizList::AddTree(DragInfoRec&) {}

// Clearing the list keeps choices from an earlier call from showing up again.
void CompWizList::GetMenuStrings(long, SStringArray& outValues) { outValues.Clear(); }

// The base class decides on each key, and its answer is passed on unchanged.
Boolean CompWizList::HandleKeyPress(const EventRecord& inKeyEvent) { return ListTableView::HandleKeyPress(inKeyEvent); }

// Refuses every dragged item, whatever it holds.
Boolean CompWizList::ItemIsAcceptable(DragReference, ItemReference) { return false; }

void CompWizList::DoDragReceive(DragReference) {}

void CompWizList::MoveSelection(SInt32) {}

void CompWizList::ClickSelf(const SMouseDownEvent& inMouseDown) { ListTableView::ClickSelf(inMouseDown); }

void CompWizList::DrawSelf() { ListTableView::DrawSelf(); }

void CompWizList::FinishCreateSelf() { ListTableView::FinishCreateSelf(); }

void FCompWizard::ClickWizList(UInt32, UInt32) {}

void FCompWizard::DoubleClick(UInt32, UInt32) {}

// The caller's list comes back empty for every cell, even if it held entries before.
void FCompWizard::GetMenuChoices(UInt32, UInt32, SStringArray& list) { list.Clear(); }

void FCompWizard::HandleEditField() {}
