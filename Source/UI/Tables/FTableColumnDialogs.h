#pragma once
// What the column and summary dialogs of the table editor share: their
// layouts and help pages, panes found by ID, and the formula dialog that the
// formatting dialog opens as well.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <string>

class FSample;
class FTableColumnListBox;
class FWorkspace;
class LPane;
template <class T> class TSArray;

constexpr ResIDT kTableFormulaDialogLayout = 4215;
constexpr ResIDT kTableFormattingDialogLayout = 4216;
constexpr ResIDT kTableSummaryDialogLayout = 4217;
constexpr ResIDT kTableSummaryGroupDialogLayout = 4218;

// Pages of the help table.
constexpr SInt16 kTableFormulaHelpPage = 70;
constexpr SInt16 kTableFormattingHelpPage = 74;

// Notice when a formula would have no column to refer to.
constexpr SInt16 kTableFormulaNoColumnsNotice = 89;

// The pane of that ID and class; a missing one is a failed check named
// after its role, reported from the given source.
template <class T>
T* TableDialogPane(LWindow* dialog, PaneIDT id, const char* role, const char* file)
{
    T* pane = dialog != nullptr ? dynamic_cast<T*>(dialog->FindPaneByID(id)) : nullptr;
    if (pane == nullptr) AssertionFailed(role, file, __LINE__);
    return pane;
}

// Sets a caption or any other pane's descriptor.
void SetTableDialogCaption(LPane* pane, const SString& text);

// The formula dialog on a row of the list: true when the person created the
// formula; expression and name, when given, receive what was stored.
bool EditTableColumnFormula(FTableColumnListBox* list, long row, SString* expression, SString* name);

// The samples a keyword is chosen from: the current group's, else all.
void TableKeywordSamples(FWorkspace* workspace, TSArray<FSample*>& samples);
