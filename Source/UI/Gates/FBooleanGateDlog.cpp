// The two dialogs that make Boolean gates: one gate from a typed expression
// (layout 420, also editing an existing gate), and every in/out combination
// of the selected populations (layout 421).
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/UI/Gates/GateDialogs.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LTextTableView.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/Gates/GateDialogSupport.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"

#include <string>
#include <vector>

using namespace gatedialog;

namespace {

// Turns a typed expression, or the in/out combinations of a selection, into Boolean gates. In both
// dialogs a pass of the loop reads the fields, sets which panes are enabled or shown, then waits
// in DoDialog for one message and acts on it. A gate is stored as a specification plus the list of
// paths the specification refers to, so the two are set together before the listeners are assigned
// and the data invalidated. New gates come from the sample's FGateMgr and enter the tree through
// AddGatePopulation, while an edited gate is changed in place.
constexpr SInt32 kBooleanGateUsageCounter = 33;
constexpr SInt16 kBooleanGateHelpPage = 67;
constexpr SInt16 kBooleanCombinationsHelpPage = 68;
constexpr SInt16 kManySubsetsNotice = 91;
constexpr SInt16 kCreatingBooleanGatesTitle = 104;
// The longest example name the combinations dialog accepts.
constexpr size_t kBooleanExampleMaxLength = 30;

// A population of that name directly under parent, other than except.
bool BooleanNameInUse(FAnalysisNode* parent, const std::string& name, FAnalysisNode* except)
{
    // An empty name is reported as free, so callers must refuse blank names themselves, as the
    // expression dialog does when it computes ready.
    if (name.empty()) return false;
    FPopulationNode* found = nullptr;
    parent->HasPopulation(TextOf(name), found);
    // The except node lets an edited population keep its own name without clashing with itself.
    // For a new gate the caller passes null, so any population found counts.
    return found != nullptr && found != except;
}

// The words the function menu inserts, after its title item.
const char* const kBooleanFunctionWords[] = {"And", "Or", "Not", "And Not", "Or Not", "(", ")"};

// The title takes item 1, so items[i] lands at menu item i + 2: three paths occupy items 2 to 4.
// The message loop relies on this when it treats item 1 as no choice. Calling this again replaces
// the old content.
void FillBooleanPopup(LStdPopupMenu* popup, const char* title, const SStringArray& items)
{
    popup->DeleteAllMenuItems();
    popup->AppendMenuItem(title);
    for (SInt32 i = 0; i < items.GetCount(); ++i) popup->AppendMenuItem(StdOf(*items[i]));
    popup->SetValue(1);
}

}  // namespace

// Edits in place only if edit is set and the node is a population holding a Boolean gate;
// otherwise it makes a new gate under the node. Nothing is stored until a Create message arrives
// with ready set, so Cancel leaves the tree as it was.
void RunBooleanGateDialog(FAnalysisNode* node, bool edit)
{
    TaskApplicationService::Get().AddUsage(kBooleanGateUsageCounter, 1.0f);
    if (node == nullptr) return;
    auto* population = node->IsPopulation() ? dynamic_cast<FPopulationNode*>(node) : nullptr;
    // A non-null edited implies a non-null population, which the Create branch relies on when it
    // renames and invalidates the population without a further test.
    FBooleanGate* edited =
        edit && population != nullptr ? dynamic_cast<FBooleanGate*>(population->GetGate()) : nullptr;
    // The parent is where the name must be unique and what the expression is parsed against: the
    // node itself for a new gate, the level above it for an edited one.
    FAnalysisNode* parent = edited != nullptr ? dynamic_cast<FAnalysisNode*>(node->Parent()) : node;
    if (parent == nullptr) return;

    StDialogHandler handler(420, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    LPane* parentCaption = RequirePane<LPane>(dialog, 'Pare', "parentCaption");
    auto* specView = RequirePane<LTextEditView>(dialog, 'Spec', "specification");
    auto* subsets = RequirePane<LStdPopupMenu>(dialog, 'Subs', "subsetMenu");
    auto* below = RequirePane<LStdPopupMenu>(dialog, 'SubG', "gateSubsetMenu");
    auto* functions = RequirePane<LStdPopupMenu>(dialog, 'FxnP', "fxnMenu");
    auto* nameField = RequirePane<LEditField>(dialog, 'Name', "subsetName");
    LPane* badParse = RequirePane<LPane>(dialog, 'PrEr', "badParse");
    LPane* nameInUse = RequirePane<LPane>(dialog, 'NmHn', "errorMsg");
    LPane* create = RequirePane<LPane>(dialog, 'Cre8', "okayButton");

    SString parentPath;
    parent->Path(parentPath);
    SetCaption(parentCaption, parentPath);
    SStringArray list;
    node->GetAllOtherPaths(list, false, true, false);
    FillBooleanPopup(subsets, "Populations", list);
    // The populations below the node, as paths below it: "/" before one
    // climbs from the new gate to the node and reads from there, as the
    // parser's relative forms do.
    list.Clear();
    SStringArray belowPaths;
    node->GetAllOtherPaths(belowPaths, false, true, true);
    SString ownPath;
    node->PopulationPath(ownPath);
    // The closing slash makes the match end at a whole name: with "A/B" as own path, "A/B/C" is
    // kept as "C" but "A/BC" is not. For a node with no population path the prefix is empty and
    // each non-empty path is kept unchanged.
    const std::string prefix = ownPath.IsEmpty() ? std::string() : StdOf(ownPath) + "/";
    for (SInt32 i = 0; i < belowPaths.GetCount(); ++i) {
        const std::string path = StdOf(*belowPaths[i]);
        // The strict size test drops a path equal to the prefix, which would leave an empty menu
        // item.
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
            list.InsertItemAt(list.GetCount(), TextOf(path.substr(prefix.size())));
    }
    FillBooleanPopup(below, "Subpopulations", list);
    functions->DeleteAllMenuItems();
    functions->AppendMenuItem("Insert");
    for (const char* word : kBooleanFunctionWords) functions->AppendMenuItem(word);
    functions->SetValue(1);

    // The gate's readable form becomes the starting text and goes through the same parse as typed
    // text on the first pass, so Create depends on it parsing again.
    if (edited != nullptr) {
        SString name, readable;
        node->GetName(name);
        nameField->SetText(StdOf(name));
        edited->GetCoordinateString(readable, population);
        specView->SetText(StdOf(readable));
    } else {
        // The default name is incremented until the parent has no population of that name, so the
        // dialog does not open with a clash.
        SString name("Boolean Gate");
        FPopulationNode* existing = nullptr;
        while (parent->HasPopulation(name, existing) && existing != nullptr) name.IncrementName();
        nameField->SetText(StdOf(name));
    }
    dialog->Show();

    // Both are filled by the parse at the top of a pass and used by the Create branch of that same
    // pass. They hold something usable only while parsed is true, which ready guarantees.
    SString specification;
    SStringArray paths;
    for (;;) {
        const std::string typed = specView->GetText();
        // Blank text is kept apart from text that fails to parse: both disable Create, but only
        // the second shows the parse message.
        const bool blank = IsBlankText(typed);
        bool parsed = false;
        if (!blank) {
            SStringArray all;
            // The paths offered to the parser are collected anew on each pass, and only when there
            // is text to parse.
            node->GetAllPaths(all, true, false);
            // Line ends of the text view separate words as blanks do.
            std::string oneLine = typed;
            for (char& c : oneLine)
                if (c == '\r' || c == '\n' || c == '\t') c = ' ';
            SString text = TextOf(oneLine);
            // The parse serves as the validity check and also yields the two values to store, so
            // what enabled Create is exactly what the gate receives.
            parsed = FBooleanGate::TryParsingForBooleanGate(parent, all, text, specification, paths);
        }
        const std::string name = nameField->GetText();
        const bool inUse = BooleanNameInUse(parent, name, edited != nullptr ? node : nullptr);
        const bool ready = !blank && parsed && !inUse && !IsBlankText(name);
        EnablePane(create, ready);
        ShowPane(nameInUse, inUse);
        ShowPane(badParse, !blank && !parsed);

        const MessageT message = handler.DoDialog();
        switch (message) {
        case 'Cncl': return;
        case 'Help': LaunchHelpUrl(kBooleanGateHelpPage); break;
        // The four operator buttons insert the same words as the function menu. The next pass then
        // parses the changed text.
        case 'And ': InsertIntoEditField(specView, SString("And"), -1, true, false); break;
        case 'AndN': InsertIntoEditField(specView, SString("And Not"), -1, true, false); break;
        case 'Or  ': InsertIntoEditField(specView, SString("Or"), -1, true, false); break;
        case 'OrN ': InsertIntoEditField(specView, SString("Or Not"), -1, true, false); break;
        case 'Subs':
        case 'FxnP':
        case 'SubG': {
            // The three menus share one path because each has its title at item 1 and its
            // insertable texts after it.
            LStdPopupMenu* popup = message == 'Subs' ? subsets : message == 'FxnP' ? functions : below;
            const SInt16 item = popup->GetCurrentMenuItem();
            // Item 1 is the title, so there is nothing to insert.
            if (item <= 1) break;
            SString token = TextOf(popup->GetMenuItemText(item));
            // The subpopulation items had the node's own path cut off. The slash turns such an
            // item back into a relative path, so "C" is inserted as "/C".
            if (message == 'SubG') token.Insert(0, "/");
            popup->SetValue(1);
            InsertIntoEditField(specView, token, -1, true, false);
            break;
        }
        case 'Cre8': {
            // Tested here as well as through the button state, so a Create message alone cannot
            // store an unparsed expression or a clashing name.
            if (!ready) break;
            if (edited != nullptr) {
                edited->SetSpecification(specification);
                edited->SetPaths(paths);
                // Listeners are assigned again only after the new paths are in the gate, and the
                // data is invalidated last, once the gate and the name are both final.
                population->AssignNodeListeners(true);
                population->SetName(TextOf(name));
                population->InvalidateData(false);
                return;
            }
            // The manager stays null if GateSampleOf finds none. In that case, or if no gate is
            // made, the dialog closes without adding a population.
            FGateMgr* mgr = nullptr;
            GateSampleOf(parent, mgr);
            FBooleanGate* gate = mgr != nullptr ? mgr->MakeBooleanGate() : nullptr;
            if (gate == nullptr) return;
            gate->SetSpecification(specification);
            gate->SetPaths(paths);
            if (FPopulationNode* added = AddGatePopulation(gate, parent, TextOf(name))) {
                added->AssignNodeListeners(true);
                added->InvalidateData(false);
            }
            return;
        }
        default: break;
        }
    }
}

// Makes one gate for each of the 2^n in/out patterns of the n selected populations, all placed
// under their deepest common ancestor. The table holds one row per population, and the gate names
// are built from the abbreviations in its second column.
void RunBooleanGateArrayDialog(TwistWidget* outline)
{
    if (outline == nullptr) return;
    TSArray<FAnalysisNode*> selected;
    outline->GetSelectedNodes(selected);
    std::vector<FAnalysisNode*> chosen;
    for (SInt32 i = 0; i < selected.GetCount(); ++i) {
        FAnalysisNode* n = selected[i];
        // Selected nodes of other types are ignored, so the count n and the minimum of two refer
        // to populations alone.
        if (n != nullptr && n->GetType() == kPopulationNodeType) chosen.push_back(n);
    }
    const size_t n = chosen.size();
    if (n < 2) return;
    // Only a notice, after which the dialog still opens. Eight populations already mean 256 gates.
    if (n > 7) Notify(kManySubsetsNotice, "");

    // The deepest node every chosen population lies below.
    auto* ancestor = dynamic_cast<FAnalysisNode*>(chosen.front()->Parent());
    for (;;) {
        // Starting at the first population's parent, the search climbs until the node is an
        // ancestor of all. With "A/C/D" chosen first and "A/B" second it starts at C, finds that B
        // is not below it and stops at A. Running out of parents ends the command.
        if (ancestor == nullptr) return;
        bool all = true;
        for (FAnalysisNode* c : chosen) all = all && c->HasAncestor(ancestor);
        if (all) break;
        ancestor = dynamic_cast<FAnalysisNode*>(ancestor->Parent());
    }
    // Populations of different samples meet only above the sample level, where a gate cannot be
    // placed, so such a selection ends here.
    if (ancestor->GetType() != kPopulationNodeType && ancestor->GetType() != kSampleNodeType) return;

    StDialogHandler handler(421, LCommander::GetTopCommander());
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) AssertionFailed("dialog", __FILE__, __LINE__);
    LPane* parentCaption = RequirePane<LPane>(dialog, 'Pare', "parentCaption");
    LPane* selectedCount = RequirePane<LPane>(dialog, 'NSel', "nSelected");
    LPane* gateCount = RequirePane<LPane>(dialog, 'NCre', "nGates");
    LPane* tooLong = RequirePane<LPane>(dialog, 'ErMs', "errorMsg");
    LPane* example = RequirePane<LPane>(dialog, 'Exam', "example");
    LPane* create = RequirePane<LPane>(dialog, 'Cre8', "okButton");
    auto* table = RequirePane<LTextTableView>(dialog, 'Gate', "tableView");
    auto* abbreviation = RequirePane<LEditField>(dialog, 'SNam', "tableView");

    SString ancestorPath;
    ancestor->PopulationPath(ancestorPath);
    SetCaption(parentCaption, ancestorPath.IsEmpty() ? SString("Ungated") : ancestorPath);
    SetCaption(selectedCount, SString(std::to_string(n).c_str()));
    // Each population is either in or out, which doubles the count: 3 populations give 8 gates.
    SetCaption(gateCount, SString(std::to_string(1ull << n).c_str()));

    table->RemoveAllRows();
    // Table rows count from 1 and the vector from 0, so chosen[i] belongs to row i + 1 in every
    // access below.
    table->InsertRows(UInt32(n), 0);
    for (size_t i = 0; i < n; ++i) {
        // The path below the ancestor: each intermediate name and "/".
        std::string below;
        // The walk goes from the population upwards and puts each name in front, leaving the
        // ancestor out. Below A, the population "A/C/D" builds "D" and then "C/D".
        for (STreeNode* p = chosen[i]; p != nullptr && p != ancestor; p = p->Parent()) {
            SString name;
            static_cast<FAnalysisNode*>(p)->GetName(name);
            below = below.empty() ? StdOf(name) : StdOf(name) + "/" + below;
        }
        const UInt32 row = UInt32(i + 1);
        table->SetCellData({row, 1}, below);
        // The first character of the relative path belongs to its topmost name, so "C/D" starts
        // with the abbreviation "C".
        table->SetCellData({row, 2}, below.substr(0, 1));
    }
    // The selection and the field must agree before the loop starts, because each pass writes the
    // field's text into the selected row.
    table->SelectCell({1, 2});
    abbreviation->SetText(table->GetCellData({1, 2}));
    dialog->Show();

    for (;;) {
        // The edit field stands for the selected row's abbreviation.
        if (const STableCell cell = table->GetSelectedCell(); cell.row >= 1)
            table->SetCellData({cell.row, 2}, abbreviation->GetText());
        std::string shown;
        // The example shows the pattern with every population in. Since "+" and "-" are both one
        // character, all generated names have this length and one check covers them.
        for (size_t i = 0; i < n; ++i) shown += table->GetCellData({UInt32(i + 1), 2}) + "+";
        // The signs count too: 15 one-character abbreviations give exactly 30 and pass, while 16
        // give 32 and are refused.
        const bool accepted = shown.size() <= kBooleanExampleMaxLength;
        SetCaption(example, TextOf(shown));
        ShowPane(tooLong, !accepted);
        EnablePane(create, accepted);

        const MessageT message = handler.DoDialog();
        if (message == 'Cncl') return;
        if (message == 'Help') {
            LaunchHelpUrl(kBooleanCombinationsHelpPage);
            continue;
        }
        if (message == 'Gate') {
            // Selecting another row must load that row's abbreviation into the field before the
            // next pass. Otherwise the pass would write the previous row's text into the new row.
            const STableCell cell = table->GetSelectedCell();
            if (cell.row >= 1) abbreviation->SetText(table->GetCellData({cell.row, 2}));
            continue;
        }
        if (message == 'Cre8' && accepted) break;
    }

    // The order of the paths is fixed by the row order, because G0, G1 and so on in the
    // specifications refer to positions in this list.
    SStringArray paths;
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) {
        *paths[SInt32(i)] = TextOf("/" + table->GetCellData({UInt32(i + 1), 1}));
        names.push_back(table->GetCellData({UInt32(i + 1), 2}));
    }
    FGateMgr* mgr = nullptr;
    GateSampleOf(ancestor, mgr);
    if (mgr == nullptr) return;
    SAnimationCursor progress(0, 0, 0, kCreatingBooleanGatesTitle);
    const UInt64 combinations = 1ull << n;
    for (UInt64 c = 0; c < combinations; ++c) {
        // A true result from DoTick stops the loop. Gates added in earlier rounds stay in the
        // tree.
        if (progress.DoTick(float(c) / float(combinations))) break;
        std::string spec, name;
        for (size_t i = 0; i < n; ++i) {
            // Bit i of the counter decides whether population i is in. For two populations
            // abbreviated A and B, c = 1 gives "G0 & !G1" named "A+B-", and c = 2 gives "!G0 & G1"
            // named "A-B+".
            const bool in = (c >> i) & 1u;
            if (!in) spec += "!";
            spec += "G" + std::to_string(i);
            if (i + 1 < n) spec += " & ";
            name += names[i] + (in ? "+" : "-");
        }
        FBooleanGate* gate = mgr->MakeBooleanGate();
        if (gate == nullptr) break;
        gate->SetSpecification(TextOf(spec));
        // Each gate gets the full path list, including the populations it negates, so the same G
        // numbers hold in all specifications.
        gate->SetPaths(paths);
        FPopulationNode* added = AddGatePopulation(gate, ancestor, TextOf(name));
        // A failed addition ends the whole run instead of skipping one pattern; the gates made
        // before it remain.
        if (added == nullptr) break;
        added->AssignNodeListeners(true);
        added->InvalidateData(false);
    }
}
