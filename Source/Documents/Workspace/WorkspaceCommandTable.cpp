/*
 * Connects menu commands to the rule and action registered for them. The first call to Built()
 * runs this layer's registrations and then the added ones into one shared map, which Find() reads
 * from then on. A rule writes its answer through the references in WorkspaceCommandStatus, and an
 * action works from a WorkspaceCommandCall. Both have an Other() that asks the command service
 * whether the command is available before relying on it. When two registrations claim the same
 * command, the earlier one stays in force, so registration order matters.
 */
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"

#include <algorithm>
#include <cstring>

namespace {

// WorkspaceAltText() finds these by position, so inserting or reordering an entry changes the text
// behind every later number; new texts belong at the end.
const char* const kAltText[] = {
    "",
    "Show Statistics",
    "Hide Statistics",
    "Compensate Sample...",
    "Compensate Group...",
    "Compute",
    "Compute For All Samples",
    "Clear & Recompute",
    "Clear & Recompute Group",
    "Compute Gate",
    "Clear & Recompute Gate",
    "Edit Attributes...",
    "Rename...",
    "Copy Selected Items",
    "Copy Layout Picture",
    "Stop Monitoring Tasks",
    "Start Monitoring Tasks",
    "Copy With gates",
    "Copy Without gates",
    "Reset Preferences...",
    "Preferences...",
    "Copy",
    "Create New Grid...",
    "Put Into Grid",
    "Quit",
    "Can't Quit While Tasks Active",
    "Disable Tinting",
    "Enable Tinting",
    "Copy Samples as Text",
    "Copy Data as Text",
    "Lock Qyntel Version...",
    "Unlock Qyntel Version...",
    "Edit Vertices With QYML...",
    "Create New QYML Gate...",
    "Identify Gate Vertices",
    "Hide Gate Vertex IDs",
    "Enable General Undo",
    "Disable General Undo",
    "Clone Gate...",
    "Unclone Gate",
};

// Writes a Pascal string, a length byte followed by the characters without a closing zero. The
// length byte holds at most 255, so a 300-character text is cut to 255 and out needs room for up
// to 256 bytes.
void PutMenuText(StringPtr out, const char* text, size_t length)
{
    if (out == nullptr) return;
    const size_t n = std::min<size_t>(length, 255);
    out[0] = static_cast<UInt8>(n);
    std::memcpy(out + 1, text, n);
}

}  // namespace

// The index is used unchecked, so it must lie within kAltText.
const char* WorkspaceAltText(int index) { return kAltText[index]; }

bool WorkspaceGeneralUndoOn(FWorkspace& workspace)
{
    GenericPreferences* prefs = PrefObj(workspace.WorkspacePreferences());
    return prefs != nullptr && prefs->GetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo;
}

bool WorkspaceQueueHasTasks() { return gTaskManager != nullptr && gTaskManager->TaskCount() > 0; }

// ---- what rules and actions see ----------------------------------------------------------------

bool WorkspaceCommandStatus::Other(bool rule)
{
    // The service is asked only when the rule holds. The answer is true even when the command ends
    // up disabled, so the framework base does not decide its status again.
    enabled = rule && WorkspaceCommandService::Get().IsAvailable(&workspace, command);
    return true;
}

void WorkspaceCommandStatus::SetName(const char* text) { PutMenuText(name, text, std::strlen(text)); }

void WorkspaceCommandStatus::SetName(const SString& text)
{
    // A negative length would turn into a huge size_t in the cast, so it is raised to 0 first.
    PutMenuText(name, text.Data(), static_cast<size_t>(std::max<SInt32>(text.Length(), 0)));
}

bool WorkspaceCommandStatus::SampleRows() const
{
    TwistListRootNode* rows = workspace.GetViews().SampleRows();
    return rows != nullptr && rows->Child(0) != nullptr;
}

bool WorkspaceCommandCall::Other(TwistWidget* pane, void* param)
{
    IWorkspaceCommandService& service = WorkspaceCommandService::Get();
    // Availability is checked again here, apart from the status rule. When the service declines,
    // nothing runs, yet true is still returned and the base does not try the command.
    if (service.IsAvailable(&workspace, command)) service.Obey(&workspace, command, pane, s, param);
    return true;
}

TwistWidget* WorkspaceCommandCall::SamplesPane() const { return workspace.GetViews().SamplesPane(); }

TwistWidget* WorkspaceCommandCall::GroupsPane() const { return workspace.GetViews().GroupsPane(); }

// ---- the table ----------------------------------------------------------------------------------

namespace {

// A function-local static exists from its first use, so a registrar can be added even during
// another file's static initialization.
std::vector<WorkspaceCommandRegistrar>& AddedRegistrars()
{
    static std::vector<WorkspaceCommandRegistrar> sAdded;
    return sAdded;
}

// Kept apart from the table so that AddRegistrar() can ask whether it exists without causing it to
// be built.
bool& TableBuilt()
{
    static bool sBuilt = false;
    return sBuilt;
}

}  // namespace

WorkspaceCommandTable& WorkspaceCommandTable::Built()
{
    // A registration must work on the table it is handed. Calling Get() from inside one would
    // re-enter the initialization of this static, which is undefined behaviour.
    static WorkspaceCommandTable sTable = [] {
        WorkspaceCommandTable table;
        for (auto* registration :
             {RegisterWorkspaceDocumentCommands, RegisterWorkspaceUndoCommands, RegisterWorkspaceSaveCommands,
              RegisterWorkspaceMenuCommands, RegisterWorkspaceGroupCommands, RegisterWorkspaceAddCommands,
              RegisterWorkspaceSortCommands, RegisterWorkspaceFindCommands, RegisterWorkspaceKeywordCommands,
              RegisterWorkspaceGateCommands, RegisterWorkspacePlatformCommands})
            registration(table);
        for (WorkspaceCommandRegistrar registration : AddedRegistrars()) registration(table);
        TableBuilt() = true;
        return table;
    }();
    return sTable;
}

const WorkspaceCommandTable& WorkspaceCommandTable::Get() { return Built(); }

void WorkspaceCommandTable::AddRegistrar(WorkspaceCommandRegistrar registrar)
{
    std::vector<WorkspaceCommandRegistrar>& added = AddedRegistrars();
    if (registrar == nullptr || std::find(added.begin(), added.end(), registrar) != added.end()) return;
    added.push_back(registrar);
    // Before the build, queuing is enough, as Built() runs the queue. Afterwards the queue is not
    // read again, so the registrar runs now; commands already in the table keep their entries.
    if (TableBuilt()) registrar(Built());
}

void WorkspaceCommandTable::Add(CommandT command, WorkspaceStatusRule status, WorkspaceCommandAction action)
{
    // emplace leaves an existing entry untouched and reports false. A command registered three
    // times therefore keeps its first rule and action and appears twice in fDuplicates.
    if (!fEntries.emplace(command, WorkspaceCommandEntry{status, action}).second) fDuplicates.push_back(command);
}

void WorkspaceCommandTable::Add(std::initializer_list<CommandT> commands, WorkspaceStatusRule status,
                                WorkspaceCommandAction action)
{
    for (CommandT command : commands) Add(command, status, action);
}

const WorkspaceCommandEntry* WorkspaceCommandTable::Find(CommandT command) const
{
    // Entries are never erased and map insertions do not move them, so a pointer into the shared
    // table stays valid when a late registrar adds more.
    const auto found = fEntries.find(command);
    return found == fEntries.end() ? nullptr : &found->second;
}

std::vector<CommandT> WorkspaceCommandTable::Commands() const
{
    std::vector<CommandT> out;
    out.reserve(fEntries.size());
    for (const auto& entry : fEntries) out.push_back(entry.first);
    return out;
}
