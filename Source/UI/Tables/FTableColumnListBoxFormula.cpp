// The formula dialog of a table column (layout 4215): the column's name, its
// expression with the formula functions and the columns it may refer to, and
// whether a blank input makes the result an error.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "Source/Data/Parser/Parser.h"
#include "Source/UI/Tables/FTableColumnDialogs.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/Analysis/Tables/FTableCalculations.h"
#include "Source/UI/Tables/FTableEditor.h"

#include <memory>

namespace {

constexpr const char* kFormulaSource = "Source/Analysis/Tables/FTableColumnListBox";

// The role text and kFormulaSource travel with the lookup to TableDialogPane, so each call names
// only the type, the id and the role.
template <class T>
T* FormulaPane(LWindow* dialog, PaneIDT id, const char* role)
{
    return TableDialogPane<T>(dialog, id, role, kFormulaSource);
}

// The reference a formula makes to a column: the marker, a blank and the
// name in double quotes, each quote inside doubled.
SString FormulaColumnReference(const SString& name)
{
    // Quotes are doubled in a copy before the outer ones are added, or those would be doubled too.
    // The name a"b becomes a""b here, and the reference then reads: marker, blank, "a""b", closing
    // angle bracket.
    SString quoted(name);
    quoted.Replace("\"", "\"\"");
    SString reference(kFormulaColumnReference);
    reference.Append(" \"").Append(quoted).Append("\">");
    return reference;
}

}  // namespace

// Sets the text of either kind of caption. An SCaption takes the SString itself; another pane gets
// a Pascal string, whose length byte allows at most 255 characters. pane must not be null, because
// the fallback calls through it without a test.
void SetTableDialogCaption(LPane* pane, const SString& text)
{
    if (auto* caption = dynamic_cast<SCaption*>(pane)) {
        caption->SetDescriptor(text);
        return;
    }
    SString copy(text);
    pane->SetDescriptor(copy.PStr());
}

// Opens the formula dialog for an existing formula column, or for a new one when row names no such
// column. A negative row stands for the first selected one. A new column goes into the list before
// the dialog opens, because EditTableColumnFormula works on a row that exists.
void FTableColumnListBox::InsertFormula(long row)
{
    if (row < 0) row = FirstSelectedRow();
    if (row >= 0 && row < CountRows()) {
        const std::unique_ptr<SXMLElement> column = ColumnElementAt(SInt32(row));
        if (column != nullptr && GetTableColumnValueType(column.get()) == kTableColumnFormula) {
            EditTableColumnFormula(this, row, nullptr, nullptr);
            return;
        }
    }
    UnselectAll();
    SXMLElement formula(SString(XMLElem_TE_Column), 0);
    // The type has to be set before the row is stored, since the test above recognises a formula
    // column by it the next time.
    formula.AddAttribute(XMLAttr_TE_CO_ValueType, SString(XMLValue_TE_CO_Formula));
    InsertRowXML(formula);
    // The new column is taken to be the last row: with three columns before, CountRows is now 4
    // and added is 3.
    const SInt32 added = CountRows() - 1;
    if (EditTableColumnFormula(this, added, nullptr, nullptr)) return;
    // The dialog was cancelled or did not open, so the provisional row goes again. added is -1 if
    // the list is empty.
    if (GetDataList() != nullptr && added >= 0) GetDataList()->DeleteRecord(added);
    CleanInsertionLine();
    AdjustImageSize();
    Refresh();
    ItemChanged();
}

// Runs the formula dialog for one row. It returns true once the user confirms, and false on
// cancel, a null list, a negative or absent row, or when no column can be referred to. The row is
// not written before confirmation, so a caller may undo its own preparation on false. Both out
// strings are optional and set only on true.
bool EditTableColumnFormula(FTableColumnListBox* list, long row, SString* expressionOut, SString* nameOut)
{
    if (list == nullptr || row < 0) return false;
    std::unique_ptr<SXMLElement> column = list->ColumnElementAt(SInt32(row));
    if (column == nullptr) return false;
    SString expression;
    column->GetAttributeValue(XMLAttr_TE_CO_FormulaExpression, expression);
    SString name;
    if (!column->GetAttributeValue(XMLAttr_TE_CO_Name, name)) {
        // The proposed name counts from one: row 2 gives "Formula: Column 3".
        name.Assign("Formula: Column ");
        name.Append(SInt32(row + 1));
    }
    bool blankIsError = true;
    column->Get(XMLAttr_TE_CO_BlankInputIsError, blankIsError, true);

    // Without a column to refer to there is nothing to build a formula from.
    SStringArray candidates;
    list->UniqueUnreferencedColumnNames(candidates, name);
    // Empty names are dropped, as a reference to one would have nothing between its quotes.
    SStringArray names;
    for (SInt32 i = 0; i < candidates.GetCount(); ++i)
        if (!candidates[i]->IsEmpty()) names.InsertItemAt(names.GetCount(), *candidates[i]);
    if (names.GetCount() == 0) {
        Notify(kTableFormulaNoColumnsNotice, nullptr);
        return false;
    }

    FTableEditor* editor = list->GetParent();
    LCommander* super = editor != nullptr ? static_cast<LCommander*>(editor) : LCommander::GetTopCommander();
    // The handler owns the dialog, so the pane pointers below are good only until this function
    // returns.
    StDialogHandler handler(kTableFormulaDialogLayout, super);
    LWindow* dialog = handler.GetDialog();
    auto* nameField = FormulaPane<LEditField>(dialog, 'FNam', "nameFld");
    auto* blankBox = FormulaPane<LStdCheckBox>(dialog, 'Blnk', "blankError");
    auto* editView = FormulaPane<LTextEditView>(dialog, 'Edit', "editView");
    auto* functionMenu = FormulaPane<SPopupMenu>(dialog, 'FxnP', "fxnMenu");
    auto* columnMenu = FormulaPane<SPopupMenu>(dialog, 'Colm', "colMenu");

    blankBox->SetValue(blankIsError ? 1 : 0);
    editView->SetText(StdOfSString(expression));
    nameField->SetText(StdOfSString(name));
    Parser::FillMenuWithFunctions(functionMenu, true, true, true);
    functionMenu->SetValue(1);
    columnMenu->RemoveAll();
    // Item 1 is a prompt, so names[0] is item 2, and the cases below take a value under 2 as no
    // choice.
    columnMenu->Append(SString("Choose..."));
    for (SInt32 i = 0; i < names.GetCount(); ++i) columnMenu->Append(*names[i]);
    columnMenu->SetValue(1);
    dialog->Show();
    LCommander::SwitchTarget(editView);

    for (;;) {
        const MessageT message = handler.DoDialog();
        switch (message) {
        case 'Colm': {
            if (columnMenu->GetValue() < 2) break;
            SString chosen;
            // Read before the menu goes back to item 1, or the text would be the prompt.
            columnMenu->GetStringValue(chosen);
            columnMenu->SetValue(1);
            editView->InsertText(StdOfSString(FormulaColumnReference(chosen)));
            break;
        }
        case 'FxnP': {
            if (functionMenu->GetValue() < 2) break;
            SString item;
            functionMenu->GetStringValue(item);
            functionMenu->SetValue(1);
            if (item.StartsWith('[')) break;  // a heading
            long caret = 0;
            // The conversion also sets caret, which the insertion needs along with the text, so
            // the two calls keep this order.
            Parser::ConvertFunctionPopup(item, caret);
            InsertIntoEditField(editView, item, SInt32(caret), true, false);
            break;
        }
        case 'FHlp':
            LaunchHelpUrl(kTableFormulaHelpPage);
            break;
        case 'Cncl':
            return false;
        case 'Cre8': {
            const SString newExpression = SStringOfStd(editView->GetText());
            const SString newName = SStringOfStd(nameField->GetText());
            // The row is fetched afresh, changed as XML and put back whole, so attributes the
            // dialog does not show are carried along.
            if (std::unique_ptr<SXMLElement> stored = list->ColumnElementAt(SInt32(row))) {
                stored->AddAttribute(XMLAttr_TE_CO_FormulaExpression, newExpression);
                stored->AddAttribute(XMLAttr_TE_CO_Name, newName);
                stored->Add(XMLAttr_TE_CO_BlankInputIsError, blankBox->GetValue() != 0, true);
                list->SetNthElementFromXML(SInt32(row), stored.get());
            }
            list->AdjustImageSize();
            list->Refresh();
            list->ItemChanged();
            if (nameOut != nullptr) nameOut->Assign(newName);
            if (expressionOut != nullptr) expressionOut->Assign(newExpression);
            return true;
        }
        default:
            break;
        }
    }
}
