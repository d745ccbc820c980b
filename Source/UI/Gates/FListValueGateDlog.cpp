// The list-value gate dialog (layout 460): gates on a sample-information
// parameter for one typed integer, or, from a table file that names the
// integers, one gate per value or per text of a column.
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/UI/Gates/GateDialogs.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "Source/UI/Gates/GateDialogSupport.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include <set>
#include <string>
#include <vector>

using namespace gatedialog;

namespace {

constexpr SInt16 kListValueGateHelpPage = 82;
// Above this many gates 'CreA' asks first.
constexpr SInt16 kListValueQuietGateCount = 10;
// 'ColN': 1 "Choose", 2 the table's first column (the values themselves),
// 3 "-", then the table's information columns.
constexpr SInt16 kListValueValuesItem = 2;
// Picking this line sets the menu back to "Choose" in the 'ColN' case, so later code does not see
// it as a chosen column.
constexpr SInt16 kListValueSeparatorItem = 3;
// Subtracting this from the menu value gives the zero-based information column: item 4 is column
// 0, item 5 is column 1.
constexpr SInt16 kListValueFirstColumnItem = 4;

// The sample-information parameters' descriptors, in parameter order.
SStringArray ListValueParameterTexts(FSample* sample)
{
    SStringArray out;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        // The two calls count differently: this test takes the parameter's number from 1, while
        // GetParm below takes its index from 0.
        if (!FListValueGate::IsSampleInformationParameter(sample, i + 1)) continue;
        GParameter* parm = sample->GetParm(i, false);
        if (parm == nullptr) continue;
        SString text;
        parm->GetDescriptor(text);
        out.InsertItemAt(out.GetCount(), text);
    }
    return out;
}

// Item 1 is "Choose" whatever the list holds, so real entries start at item 2. An empty list
// leaves that one line, which is how the callers recognise a menu with nothing to offer.
void FillListValueMenu(LStdPopupMenu* popup, const SStringArray& items)
{
    popup->DeleteAllMenuItems();
    popup->AppendMenuItem("Choose");
    for (SInt32 i = 0; i < items.GetCount(); ++i) popup->AppendMenuItem(StdOf(*items[i]));
    popup->SetValue(1);
}

// The distinct integers of the table's first column (column < 0) or the
// distinct texts of an information column, sorted as the menu shows them.
SStringArray ListValueChoices(const SampleInfoTable& table, SInt32 column)
{
    // Keeps the first appearance of each text: values 3, 5, 3 give "3" and "5".
    std::set<std::string> seen;
    SStringArray out;
    for (size_t row = 0; row < table.values.size(); ++row) {
        std::string text;
        if (column < 0) {
            text = std::to_string(table.values[row]);
        } else {
            // Rows of texts run parallel to the values, so both are read with the same row index.
            const SStringArray& texts = table.texts[row];
            // A row may have fewer texts than the table has columns; it then adds nothing to this
            // column's choices.
            if (column >= texts.GetCount()) continue;
            text = StdOf(*texts[column]);
        }
        if (seen.insert(text).second) out.InsertItemAt(out.GetCount(), TextOf(text));
    }
    out.SortComponents(true);
    return out;
}

// Everything after a file path's last "/".
std::string ListValueFileName(const FSSpec& spec)
{
    const std::string path = FSSpecPath(spec);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Runs the dialog as a loop: each pass enables the panes from the present state, waits for one
// message and acts on it. Making gates does not close the dialog, so several can be made in a row;
// within the loop, 'Canc' is the way out. The table that was read lives in this call and is gone
// once it returns.
void RunListValueGateDialog(FAnalysisNode* node)
{
    if (node == nullptr) return;
    AssertMsg_(node->IsPopulation() || node->GetType() == kSampleNodeType, "node is a population node");
    FSample* sample = node->ParentSample();
    if (sample == nullptr) return;

    // Checked before the handler exists, so a sample with nothing to gate on gets the notice and
    // no dialog.
    const SStringArray parameters = ListValueParameterTexts(sample);
    if (parameters.GetCount() == 0) {
        Notify("This data file has no parameters with sample information.");
        return;
    }

    StDialogHandler handler(460, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    LPane* create = RequirePane<LPane>(dialog, 'Cre8', "create");
    auto* nameField = RequirePane<LEditField>(dialog, 'Name', "gateName");
    auto* valueField = RequirePane<LBroadcasterEditField>(dialog, 'CmpV', "compValue");
    // The handler hears controls only; the value field names the gate as
    // the person types.
    valueField->AddListener(&handler);
    auto* columnMenu = RequirePane<LStdPopupMenu>(dialog, 'ColN', "colMenu");
    auto* parmMenu = RequirePane<LStdPopupMenu>(dialog, 'smpP', "parmMenu");
    auto* valuesMenu = RequirePane<LStdPopupMenu>(dialog, 'AllV', "autoMenu");
    LPane* fileCaption = RequirePane<LPane>(dialog, 'File', "fileInfo");
    // Looked up without RequirePane, so a layout lacking this button still works; its use below
    // tests for null.
    LPane* createAll = dialog->FindPaneByID('CreA');

    FillListValueMenu(columnMenu, SStringArray());
    FillListValueMenu(valuesMenu, SStringArray());
    parmMenu->DeleteAllMenuItems();
    for (SInt32 i = 0; i < parameters.GetCount(); ++i) parmMenu->AppendMenuItem(StdOf(*parameters[i]));
    parmMenu->SetValue(1);
    // These two lines bring the menu to the item order of the constants above: "Choose", the
    // values column, the separator.
    columnMenu->AppendMenuItem(parmMenu->GetMenuItemText(1));
    columnMenu->AppendMenuItem("-");

    SampleInfoTable table;
    bool tableRead = false;
    // Reads the menu at each call, so a name made later follows the parameter chosen by then.
    auto parameterText = [&]() { return parmMenu->GetMenuItemText(SInt16(parmMenu->GetValue())); };
    auto nameFor = [&](const std::string& valueText) { nameField->SetText(parameterText() + "=" + valueText); };
    dialog->Show();

    for (;;) {
        // Taken before the wait, and the 'CreA' case below relies on it. It cannot go stale there,
        // because a column choice or a newly read file is a message of its own and leads to
        // another pass.
        const bool columnChosen = tableRead && columnMenu->GetValue() > 1;
        EnablePane(columnMenu, tableRead);
        EnablePane(valuesMenu, columnChosen);
        // More than one item means there is at least one value after "Choose".
        if (createAll != nullptr) EnablePane(createAll, columnChosen && valuesMenu->CountMenuItems() > 1);
        EnablePane(create, !IsBlankText(nameField->GetText()));

        const MessageT message = handler.DoDialog();
        switch (message) {
        case 'Canc': return;
        case 'Help': LaunchHelpUrl(kListValueGateHelpPage); break;
        case 'CmpV': nameFor(valueField->GetText()); break;
        case 'smpP':
            // The first column is named by the parameter it codes.
            columnMenu->SetMenuItemText(kListValueValuesItem, parameterText());
            break;
        case 'ColN': {
            const SInt16 item = SInt16(columnMenu->GetValue());
            if (item == kListValueSeparatorItem) {
                columnMenu->SetValue(1);
            } else if (item >= kListValueValuesItem) {
                // ListValueChoices takes -1 for the values themselves, so item 2 becomes -1 and
                // item 4 becomes 0.
                const SInt32 column = item == kListValueValuesItem ? -1 : item - kListValueFirstColumnItem;
                FillListValueMenu(valuesMenu, ListValueChoices(table, column));
            }
            break;
        }
        case 'AllV': {
            const SInt16 item = SInt16(valuesMenu->GetValue());
            if (item < 2) break;
            const std::string text = valuesMenu->GetMenuItemText(item);
            valueField->SetText(text);
            // The menu serves as a way to fill the field, so it returns to "Choose" once the text
            // is copied.
            valuesMenu->SetValue(1);
            nameFor(text);
            break;
        }
        case 'Read': {
            FSSpec file;
            Handle h = ReadHandleFromTextFile(&file);
            // Without a handle the earlier table, caption and menus stay as they were.
            if (h == nullptr) break;
            const SString text(*h, SInt32(GetHandleSize(h)));
            DisposeHandle(h);
            FListValueGate::ParseSampleInfoTable(text, table);
            tableRead = true;
            SetCaption(fileCaption, TextOf("Current File: " + ListValueFileName(file)));
            // Saved before the menu is emptied, since this item's text follows the chosen
            // parameter and is not in the file.
            const std::string first = columnMenu->GetMenuItemText(kListValueValuesItem);
            columnMenu->DeleteAllMenuItems();
            columnMenu->AppendMenuItem("Choose");
            columnMenu->AppendMenuItem(first);
            columnMenu->AppendMenuItem("-");
            for (SInt32 i = 0; i < table.columnNames.GetCount(); ++i)
                columnMenu->AppendMenuItem(StdOf(*table.columnNames[i]));
            // A single information column is selected at once, and its values are loaded by the
            // lines below. Otherwise the values menu keeps its old items, but stays disabled until
            // a column is chosen and fills it anew.
            columnMenu->SetValue(table.columnNames.GetCount() == 1 ? kListValueFirstColumnItem : 1);
            if (table.columnNames.GetCount() == 1)
                FillListValueMenu(valuesMenu, ListValueChoices(table, 0));
            break;
        }
        case 'Cre8':
        case 'CreA': {
            // The button's state was set before the wait and the name may have been edited since,
            // so the name is tested again.
            if (message == 'Cre8' && IsBlankText(nameField->GetText())) break;
            // The menu shows descriptors, so the parameter is found by descriptor; the gate is
            // then given its name.
            GParameter* parm = sample->FindParmByDescriptor(TextOf(parameterText()), true, false);
            if (parm == nullptr) break;
            SString parmName;
            parm->GetName(parmName);
            SStringArray parmNames;
            parmNames.InsertItemAt(0, parmName);
            const SInt32 column = tableRead ? SInt32(columnMenu->GetValue()) - kListValueFirstColumnItem : -1;
            std::vector<std::pair<std::string, std::string>> gates;  // name, value text
            if (message == 'Cre8') {
                gates.emplace_back(nameField->GetText(), valueField->GetText());
            } else {
                if (!columnChosen) break;
                // Starts at 2 to pass over "Choose".
                for (SInt16 i = 2; i <= valuesMenu->CountMenuItems(); ++i) {
                    const std::string text = valuesMenu->GetMenuItemText(i);
                    gates.emplace_back(parameterText() + "=" + text, text);
                }
                // Ten gates are made without asking; eleven bring up the question.
                if (gates.size() > size_t(kListValueQuietGateCount)) {
                    const std::string question = "This will create " + std::to_string(gates.size()) + " new gates.";
                    if (!ConfirmButtonNames(question.c_str(), "Continue", "Cancel")) break;
                }
            }
            // One typed gate and a whole column take the same path. Gates made before a failure
            // remain.
            for (auto& [name, valueText] : gates) {
                TSArray<SInt32> values;
                FListValueGate::ValuesForText(table, column, TextOf(valueText), values);
                SString gateName = TextOf(name);
                // No free gate bit: nothing more can be made.
                if (FListValueGate::CreateListValueGate(node, gateName, values, parmNames) == nullptr) break;
            }
            break;
        }
        default: break;
        }
    }
}
