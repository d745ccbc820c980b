// The table window's commands, buttons and selection actions.
#include "Source/UI/Tables/FTableViewer.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/StringUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Analysis/Tables/FTableCommandRows.h"
#include "Source/UI/Tables/FTableView.h"
#include "Source/UI/Tables/FTableViewTitles.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Turns the table window's commands, button messages and selections into actions. Buttons arrive
// in HandleControlMessage, which passes the export and print codes on to ObeyCommand, where the
// menu code and button code of one action share a case; FindCommandStatus decides what the menus
// offer. Menus and buttons both depend on fActionsEnabled, which ActionsVisible sets. The
// selection actions walk the grid's selected cells and reach populations through
// GetPopulationForCell, while deleting rows edits the source text and rebuilds the table from it.
constexpr SInt16 kCmdTablesHelpPage = 6;                // "html/tables.html"
constexpr SInt16 kCmdDeleteRowsConfirmation = 46;
constexpr CommandT kCmdCopyForLayoutCommand = 'CpLE';
constexpr CommandT kCmdOpenInTableAppCommand = 'Exec';
constexpr CommandT kCmdPrintButtonCommand = 'Prin';
constexpr CommandT kCmdSaveButtonCommand = 'Save';
constexpr CommandT kCmdCopyButtonCommand = 'Copy';
constexpr CommandT kCmdNotebookCommand = 'SciB';
constexpr CommandT kCmdSaveXMLCommand = 'Sxml';
constexpr CommandT kCmdOpenGraphCommand = kCmdOpenGraphForCell;
constexpr CommandT kCmdOpenLayoutCommand = 'Layo';
constexpr PaneIDT kCmdGroupButtonID = 'Grup';
constexpr PaneIDT kCmdTitleBarID = 'TITL';
constexpr char kCmdGroupNamePrefix[] = "Selected from Table";

}  // namespace

bool FTableViewer::HandleControlMessage(MessageT inMessage, void*)
{
    switch (inMessage) {
        case cmd_Save:
        case cmd_Print:
        case cmd_Copy:
        case kCmdCopyButtonCommand:
        case kCmdCopyForLayoutCommand:
        case kCmdOpenInTableAppCommand:
        case kCmdPrintButtonCommand:
        case kCmdSaveButtonCommand:
        case kCmdNotebookCommand:
        case kCmdSaveXMLCommand:
            // ObeyCommand's result is dropped: the message counts as handled even when the user
            // cancels a dialog on the way.
            ObeyCommand(inMessage, nullptr);
            return true;
        case 'Grup':
            CreateGroup();
            return true;
        case 'Help':
            LaunchHelpUrl(kCmdTablesHelpPage);
            return true;
        case 'Resi':
            if (auto* titles = FindRequiredPane<FTableViewTitles>(fWindow, kCmdTitleBarID, "titleView"))
                titles->ResizeColumn(-1);
            return true;
        case 'Strt':
            ActivateTasks(true);
            return true;
        default:
            return false;
    }
}

void FTableViewer::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                     UInt16& outMark, Str255 outName)
{
    const bool anySelected = fTable != nullptr && fTable->AnySelectedCells();
    switch (inCommand) {
        case cmd_Save:
        case cmd_SaveAs:
            outEnabled = fActionsEnabled;
            break;
        case cmd_PageSetup:
        case cmd_Print:
            outEnabled = true;
            break;
        case cmd_Copy:
            // A selection can be copied while the other actions are still off, because Copy then
            // takes just those cells; without one it takes the whole table and has to wait for
            // fActionsEnabled.
            outEnabled = anySelected || fActionsEnabled;
            C2PCopy("Copy", outName, 255);
            break;
        case cmd_Clear:
            // Needs both: rows come from the selected cells, and deleting stays unavailable until
            // the actions are on.
            outEnabled = fActionsEnabled && anySelected;
            break;
        case kCmdOpenGraphCommand:
            outEnabled = fTable != nullptr && fTable->SingleCellSelected();
            break;
        default:
            LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
            break;
    }
    // Runs after the default case too, so a mark set by LCommander is cleared as well.
    outUsesMark = false;
}

Boolean FTableViewer::ObeyCommand(CommandT inCommand, void* ioParam)
{
    switch (inCommand) {
        case cmd_Save:
        case cmd_SaveAs:
        case kCmdSaveButtonCommand:
            Save(false);
            return true;
        case kCmdOpenInTableAppCommand: {
            GenericPreferences* prefs = PrefObj(GetWorkspace() != nullptr ? GetWorkspace()->WorkspacePreferences()
                                                                          : nullptr);
            // Without preferences or a verified program nothing is saved, yet the command still
            // counts as obeyed and goes no further up the command chain.
            if (prefs != nullptr && prefs->VerifyTableApp())
                Save(true);
            return true;
        }
        case cmd_Print:
        case kCmdPrintButtonCommand:
            Print();
            return true;
        case cmd_Copy:
        case kCmdCopyButtonCommand:
            // Holding the Option key swaps rows and columns.
            Copy(OptionKeyDown(), false);
            return true;
        case kCmdCopyForLayoutCommand:
            // The order matters: the copy must be on the clipboard before the paste, and the
            // layout command runs before the editor is looked up, so that an editor it opens is
            // found. Without a workspace the table is only copied.
            Copy(false, true);
            if (fWorkspace != nullptr) {
                fWorkspace->ObeyCommand(kCmdOpenLayoutCommand, nullptr);
                FLayoutEditor* editor = fWorkspace->GetLayoutEditor();
                if (FLayoutView* view = editor != nullptr ? editor->GetLayoutView() : nullptr)
                    view->ObeyCommand(cmd_Paste, nullptr);
            }
            return true;
        case cmd_Clear:
            DeleteSelectedRows();
            return true;
        case kCmdOpenGraphCommand:
            OpenGraphForCell();
            return true;
        case kCmdNotebookCommand:
            CopyToVavArer();
            return true;
        case kCmdSaveXMLCommand:
            SaveAsXML();
            return true;
        default:
            return LCommander::ObeyCommand(inCommand, ioParam);
    }
}

Boolean FTableViewer::HandleKeyPress(const EventRecord& inKeyEvent)
{
    const UInt8 key = static_cast<UInt8>(inKeyEvent.message & charCodeMask);
    // Backspace (8) and forward delete (127) both act as cmd_Clear, which asks for confirmation
    // before it removes rows.
    if (key == 8 || key == 127)
        return ObeyCommand(cmd_Clear, nullptr);
    return LCommander::HandleKeyPress(inKeyEvent);
}

void FTableViewer::ActionsVisible(bool enable)
{
    if (fWindow == nullptr)
        return;
    LPane* sciB = FindRequiredPane<LPane>(fWindow, kCmdNotebookCommand, "sciB");
    LPane* save = FindRequiredPane<LPane>(fWindow, kCmdSaveButtonCommand, "save");
    LPane* copy = FindRequiredPane<LPane>(fWindow, kCmdCopyButtonCommand, "copy");
    LPane* exec = FindRequiredPane<LPane>(fWindow, kCmdOpenInTableAppCommand, "exec");
    LPane* prin = FindRequiredPane<LPane>(fWindow, kCmdPrintButtonCommand, "prin");
    // Read before the loop changes the panes. The Save button stands for all five, which are
    // switched together, so the window is redrawn only when the state really flips.
    const bool wasEnabled = save != nullptr && save->IsEnabled();

    // Paused tasks win: with fTasksPaused set, even a call with enable true leaves the actions
    // off.
    fActionsEnabled = enable && !fTasksPaused;
    for (LPane* pane : {sciB, save, copy, exec, prin}) {
        if (pane == nullptr)
            continue;
        if (fActionsEnabled)
            pane->Enable();
        else
            pane->Disable();
    }
    // Has to follow the assignment to fActionsEnabled, which it reads for the group button.
    CheckGroupButton();
    if (save != nullptr && save->IsEnabled() != wasEnabled)
        fWindow->Refresh();
    // FindCommandStatus answers from fActionsEnabled, so the menus must be asked again after it
    // changes.
    LCommander::SetUpdateCommandStatus(true);
}

void FTableViewer::CheckGroupButton()
{
    LPane* button = FindRequiredPane<LPane>(fWindow, kCmdGroupButtonID, "grup");
    if (button == nullptr)
        return;
    // A table without an editor, such as one made from a source text and a title, shows no group
    // button at all.
    if (fEditor == nullptr) {
        button->Hide();
        return;
    }
    if (fActionsEnabled && fTable != nullptr && fTable->AnySelectedCells())
        button->Enable();
    else
        button->Disable();
    button->Refresh();
}

FPopulationNode* FTableViewer::GetPopulationForCell(STableCell cell, bool)
{
    const SInt32 count = fCellNodes.GetCount();
    // The helper picks the index into fCellNodes and uses the lambda to ask whether an entry holds
    // a population. The lambda tests the upper bound first, so an index past the end reads as
    // empty; a negative result becomes null here.
    const SInt32 entry = tablecommands::PopulationEntryForCell(
        SInt32(cell.row), SInt32(cell.col), SInt32(fTableRows), SInt32(fTableColumns),
        [&](SInt32 index) { return index < count && fCellNodes[index] != nullptr; });
    return entry >= 0 ? fCellNodes[entry] : nullptr;
}

void FTableViewer::CreateGroup()
{
    // Grid cells count from 1, so {0, 0} lies before the first one and starts the search. The call
    // below already fetches the first selected cell, which is why the loop tests at its end.
    STableCell cell{0, 0};
    if (fTable == nullptr || !fTable->GetNextSelectedCell(cell))
        return;
    FSampleList samples;
    do {
        // Cells without a population, or whose population has no parent sample, are passed over
        // and do not stop the walk.
        if (FPopulationNode* population = GetPopulationForCell(cell, false))
            if (FSample* sample = population->ParentSample())
                samples.Add(sample);
    } while (fTable->GetNextSelectedCell(cell));
    SString name(kCmdGroupNamePrefix);
    name.Append(' ');
    name.Append(fTableName);
    if (fWorkspace != nullptr)
        fWorkspace->CreateGroupFromSampleList(samples, name, true);
}

void FTableViewer::OpenGraphForCell()
{
    STableCell cell{0, 0};
    // Only the first selected cell is opened; FindCommandStatus offers the command for a single
    // cell.
    if (fTable == nullptr || !fTable->GetNextSelectedCell(cell))
        return;
    if (FPopulationNode* population = GetPopulationForCell(cell, false))
        population->Open();
}

void FTableViewer::DeleteSelectedRows()
{
    if (!ConfirmButtonNames(kCmdDeleteRowsConfirmation, "Delete", "Cancel", 0))
        return;
    if (fSource == nullptr)
        return;

    // Backwards from the last selected cell; cells of one row come together.
    std::vector<SInt32> rows;
    if (fTable != nullptr) {
        STableCell cell{0, 0};
        // No grid row is -1, so the first cell found always adds its row. Selected cells in rows
        // 5, 5 and 3 give the list 5, 3.
        SInt32 previous = -1;
        while (fTable->GetPreviousSelectedCell(cell)) {
            if (SInt32(cell.row) != previous)
                rows.push_back(SInt32(cell.row));
            previous = SInt32(cell.row);
        }
    }
    GenericPreferences* prefs = GetWorkspace() != nullptr ? GetWorkspace()->WorkspacePreferences() : nullptr;
    const bool summaryShown = PreferenceOrFactory(prefs, TE_ShowSummaryStatistics).TE_ShowSummaryStatistics;
    const bool sorted = fSortIndex != 0;
    const std::vector<SInt32> lines = tablecommands::SourceLinesToDelete(
        rows, SInt32(fTableRows), summaryShown, [&](SInt32 row) {
            if (!sorted)
                return row;
            const SInt32 position = GetSourcePosition(row);
            return position >= 0 ? position + 1 : -1;
        });

    SString source(fSource);
    SString kept;
    tablecommands::RemoveSourceLines(source, lines, kept);
    // The new handle is made and checked before the old one is disposed: if memory runs out, the
    // exception leaves fSource still pointing at the full source.
    Handle replacement = NewHandle(kept.Length());
    ThrowIfNil_(replacement);
    // Skipped when no text is left; the replacement is then an empty handle, not null.
    if (kept.Length() > 0)
        std::memcpy(*replacement, kept.Data(), size_t(kept.Length()));
    DisposeHandle(fSource);
    fSource = replacement;
    // Both calls must come after fSource is replaced, and the translation before the fill, so that
    // the grid is built from the shortened source. The second true keeps the column widths.
    TranslateSource();
    FillTable(true, true);
}
