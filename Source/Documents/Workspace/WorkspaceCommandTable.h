#pragma once
// The workspace's menu commands as a table: for each command number the rule
// that enables it (state and menu text) and the action that carries it out.
// Each subsystem registers the commands it owns beside its own code; the
// workspace looks a command up here and leaves what is not here, or what a
// rule or action declines, to the document's framework base.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"

#include <initializer_list>
#include <map>
#include <vector>

class FWorkspace;
class SString;
class TwistWidget;

// What an enabling rule sees and sets.
struct WorkspaceCommandStatus {
    FWorkspace& workspace;
    CommandT command;
    const WorkspaceSelectionSummary& s;
    Boolean& enabled;
    StringPtr name;   // the menu text; may be null

    // Each answers true: the status is set.
    // Work of another subsystem: enabled by the rule only while it is there.
    bool Other(bool rule);
    bool Enable(bool rule)
    {
        enabled = rule;
        return true;
    }
    // Off unless the rule holds; then the framework base decides (false).
    bool OffUnless(bool rule)
    {
        if (rule) return false;
        enabled = false;
        return true;
    }
    void SetName(const char* text);
    void SetName(const SString& text);

    // The rules of many commands: always on, or whenever its subsystem is there.
    static bool Always(WorkspaceCommandStatus& c) { return c.Enable(true); }
    static bool WhileThere(WorkspaceCommandStatus& c) { return c.Other(true); }
    bool HasTarget() const { return s.target != nullptr; }
    // The samples pane shows at least one row.
    bool SampleRows() const;
};

// What an action sees: the selection taken afresh, and the pane on duty (the
// samples pane when neither is).
struct WorkspaceCommandCall {
    FWorkspace& workspace;
    CommandT command;
    const WorkspaceSelectionSummary& s;
    TwistWidget* target;
    bool option;   // the option key was down

    // Hands the work to the subsystem that does it, when it is there; true.
    bool Other(TwistWidget* pane, void* param = nullptr);
    TwistWidget* SamplesPane() const;
    TwistWidget* GroupsPane() const;

    // The actions of most commands: the work handed on for the pane on duty,
    // or for the samples pane.
    static bool OnTarget(WorkspaceCommandCall& c) { return c.Other(c.target); }
    static bool OnSamples(WorkspaceCommandCall& c) { return c.Other(c.SamplesPane()); }
};

// Each answers false to leave the command to the framework base.
using WorkspaceStatusRule = bool (*)(WorkspaceCommandStatus&);
using WorkspaceCommandAction = bool (*)(WorkspaceCommandCall&);

struct WorkspaceCommandEntry {
    WorkspaceStatusRule status = nullptr;    // null: the base's status
    WorkspaceCommandAction action = nullptr;   // null: the base's action
};

class WorkspaceCommandTable;
using WorkspaceCommandRegistrar = void (*)(WorkspaceCommandTable&);

class WorkspaceCommandTable {
public:
    // Built once, from every subsystem's registration: those of this layer,
    // then those added below in the order added.
    static const WorkspaceCommandTable& Get();
    // The windows layer adds the registrations of the commands its panes
    // carry out when it is installed; each counts once, and one added after
    // the table was built registers into it at once.
    static void AddRegistrar(WorkspaceCommandRegistrar registrar);

    void Add(CommandT command, WorkspaceStatusRule status, WorkspaceCommandAction action);
    void Add(std::initializer_list<CommandT> commands, WorkspaceStatusRule status, WorkspaceCommandAction action);
    // Null for a command no subsystem registered.
    const WorkspaceCommandEntry* Find(CommandT command) const;
    // Every registered command, in increasing order.
    std::vector<CommandT> Commands() const;
    // Commands registered more than once (the later registration is dropped).
    const std::vector<CommandT>& Duplicates() const { return fDuplicates; }

private:
    static WorkspaceCommandTable& Built();

    std::map<CommandT, WorkspaceCommandEntry> fEntries;
    std::vector<CommandT> fDuplicates;
};

// Texts of menu items that change with the state, by number.
const char* WorkspaceAltText(int index);
// Preference QY_EnableGeneralUndo of the workspace.
bool WorkspaceGeneralUndoOn(FWorkspace& workspace);
// Tasks are queued.
bool WorkspaceQueueHasTasks();

// The registrations, each beside the code of the subsystem owning the commands.
void RegisterWorkspaceDocumentCommands(WorkspaceCommandTable& table);   // FWorkspaceCommands.cpp
void RegisterWorkspaceUndoCommands(WorkspaceCommandTable& table);       // FWorkspaceUndo.cpp
void RegisterWorkspaceSaveCommands(WorkspaceCommandTable& table);       // FWorkspaceSave.cpp
void RegisterWorkspaceMenuCommands(WorkspaceCommandTable& table);       // FWorkspaceMenus.cpp
void RegisterWorkspaceGroupCommands(WorkspaceCommandTable& table);      // FWorkspaceGroups.cpp
void RegisterWorkspaceAddCommands(WorkspaceCommandTable& table);        // FWorkspaceAdd.cpp
void RegisterWorkspaceSortCommands(WorkspaceCommandTable& table);       // FWorkspaceSort.cpp
void RegisterWorkspaceFindCommands(WorkspaceCommandTable& table);       // FWorkspaceFind.cpp
void RegisterWorkspaceKeywordCommands(WorkspaceCommandTable& table);    // FKeywordCommands.cpp
void RegisterWorkspaceGateCommands(WorkspaceCommandTable& table);       // FWorkspaceCompensation.cpp
void RegisterWorkspacePlatformCommands(WorkspaceCommandTable& table);   // FWorkspaceCompensation.cpp
