#pragma once
// What a workspace asks of its window. The workspace window answers for
// itself once it exists; the headless default makes no window (the
// workspace then makes its outline panes as plain objects) and knows the
// open workspaces' names as the only window names.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

class FGroupTwistWidget;
class GenericPreferences;
class FSampleTwistWidget;
class FSplitViewCMgr;
class FWorkspace;
class LWindow;
class SString;

// The window of a workspace with the panes found in it. Panes the window
// does not provide are null: the workspace makes and owns them then.
struct WorkspaceWindowParts {
    LWindow* window = nullptr;
    FSampleTwistWidget* samplePane = nullptr;   // 'Smpl'
    FGroupTwistWidget* groupPane = nullptr;     // 'Grup'
    FSplitViewCMgr* columnManager = nullptr;    // 'CMgr'
};

class IWorkspaceWindowService {
public:
    virtual ~IWorkspaceWindowService() = default;

    // Window 1001 with the workspace as super-commander, its panes checked
    // and linked (user constant 'WSWn'); no window when it cannot be made.
    virtual WorkspaceWindowParts MakeWorkspaceWindow(FWorkspace* workspace) = 0;
    // Deletes the window (with the panes it owns).
    virtual void DeleteWorkspaceWindow(FWorkspace* workspace, LWindow* window) = 0;
    // A window of exactly that title is open.
    virtual bool WindowNameExists(const SString& name) = 0;
    virtual void SetWindowTitle(LWindow* window, const SString& title) = 0;
    virtual void RefreshWindow(LWindow* window) = 0;
    // The window menu lists the window (its standard width limited to 350
    // pixels while it is added) or no longer.
    virtual void AddToWindowMenu(LWindow* window) = 0;
    virtual void RemoveFromWindowMenu(LWindow* window) = 0;
    // Asks a window to close (it may refuse).
    virtual void CloseWindow(LWindow* window) = 0;
    // Shows, with the workspace as value provider, or hides the
    // time-since-save display 'SvTm' (nothing when the window has none).
    virtual void ShowTimeSinceSave(FWorkspace* workspace, bool show) = 0;
    // The workspace of the frontmost window with user constant 'WSWn' (null
    // when none, or when that window's super-commander is no workspace).
    virtual FWorkspace* TopWorkspace() = 0;

    // The question before closing a modified workspace.
    enum SaveChangesAnswer { kSaveChanges, kDiscardChanges, kCancelClose };
    virtual SaveChangesAnswer AskSaveChanges(FWorkspace* workspace, bool quitting) = 0;
    // The preferences dialog titled title on edited; true when confirmed
    // (edited then holds the new values for target).
    virtual bool ModifyPreferences(const SString& title, GenericPreferences& edited,
                                   GenericPreferences& target) = 0;
};
using WorkspaceWindowService = ServiceSlot<IWorkspaceWindowService>;

// The headless default.
class HeadlessWorkspaceWindowService : public IWorkspaceWindowService {
public:
    WorkspaceWindowParts MakeWorkspaceWindow(FWorkspace*) override { return {}; }
    void DeleteWorkspaceWindow(FWorkspace*, LWindow*) override {}
    // The open workspaces' names stand for the window titles.
    bool WindowNameExists(const SString& name) override;
    void SetWindowTitle(LWindow*, const SString&) override {}
    void RefreshWindow(LWindow*) override {}
    void AddToWindowMenu(LWindow*) override {}
    void RemoveFromWindowMenu(LWindow*) override {}
    void CloseWindow(LWindow*) override {}
    void ShowTimeSinceSave(FWorkspace*, bool) override {}
    FWorkspace* TopWorkspace() override { return nullptr; }
    // Nobody to ask: nothing is closed or changed.
    SaveChangesAnswer AskSaveChanges(FWorkspace*, bool) override { return kCancelClose; }
    bool ModifyPreferences(const SString&, GenericPreferences&, GenericPreferences&) override { return false; }
};
