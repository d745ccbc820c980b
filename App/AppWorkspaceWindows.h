#pragma once
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"
// Workspace windows of the running program: layout 1001 with the workspace as
// its super-commander, titled by the workspace, listed among the windows.
#include "Source/Documents/Workspace/UWorkspaceWindowService.h"

class AppWorkspaceWindowService : public HeadlessWorkspaceWindowService {
public:
    WorkspaceWindowParts MakeWorkspaceWindow(FWorkspace* workspace) override;
    void DeleteWorkspaceWindow(FWorkspace* workspace, LWindow* window) override;
    bool WindowNameExists(const SString& name) override;
    void SetWindowTitle(LWindow* window, const SString& title) override;
    void RefreshWindow(LWindow* window) override;
    void CloseWindow(LWindow* window) override;
    // The 'SvTm' display, with the workspace as its provider, polled while
    // shown.
    void ShowTimeSinceSave(FWorkspace* workspace, bool show) override;
    FWorkspace* TopWorkspace() override;
    // Save, don't save or cancel, as a message dialog.
    SaveChangesAnswer AskSaveChanges(FWorkspace* workspace, bool quitting) override;
    // The Window menu lists the workspace window.
    void AddToWindowMenu(LWindow* window) override;
    void RemoveFromWindowMenu(LWindow* window) override;
};

// The window's side of the workspace commands (installed by the function below).
IWorkspaceCommandService& AppWorkspaceCommands();
void InstallAppWorkspaceWindows();
