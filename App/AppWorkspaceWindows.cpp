#include "App/AppWorkspaceWindows.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Workspace/FWorkspace.h"

#include <cstring>

WorkspaceWindowParts AppWorkspaceWindowService::MakeWorkspaceWindow(FWorkspace* workspace)
{
    WorkspaceWindowParts parts;
    parts.window = LWindow::CreateWindow(170, workspace);
    if (parts.window != nullptr) parts.window->SetUserCon(kWorkspaceWindowConstant);
    return parts;
}

void AppWorkspaceWindowService::DeleteWorkspaceWindow(FWorkspace*, LWindow* window) { delete window; }

bool AppWorkspaceWindowService::WindowNameExists(const SString& name)
{
    for (LWindow* window : LWindow::WindowList()) {
        Str255 title;
        window->GetDescriptor(title);
        if (title[0] == name.Length() && std::memcmp(title + 1, name.Data(), title[0]) == 0) return true;
    }
    // Workspaces without windows count by their names.
    return HeadlessWorkspaceWindowService::WindowNameExists(name);
}

void AppWorkspaceWindowService::SetWindowTitle(LWindow* window, const SString& title)
{
    if (window != nullptr) window->SetDescriptor(title.PStr());
}

void AppWorkspaceWindowService::RefreshWindow(LWindow* window)
{
    if (window != nullptr) window->Refresh();
}

void AppWorkspaceWindowService::CloseWindow(LWindow* window)
{
    if (window != nullptr) window->AttemptClose();
}

FWorkspace* AppWorkspaceWindowService::TopWorkspace()
{
    for (LWindow* window : LWindow::WindowList()) {
        if (window->GetUserCon() != kWorkspaceWindowConstant || !window->IsVisible()) continue;
        if (auto* ws = dynamic_cast<FWorkspace*>(window->GetSuperCommander())) return ws;
    }
    return nullptr;
}

IWorkspaceWindowService::SaveChangesAnswer AppWorkspaceWindowService::AskSaveChanges(FWorkspace* workspace,
                                                                                    bool quitting)
{
    SString prompt("Save changes to \"");
    prompt.Append(workspace->GetDescriptor());
    prompt.Append(quitting ? "\" before quitting?" : "\" before closing?");
    SStringArray choices;
    choices.InsertItemAt(choices.GetCount(), SString("Save"));
    choices.InsertItemAt(choices.GetCount(), SString("Don't Save"));
    switch (AskMenu(prompt, choices)) {
    case 0:
        return kSaveChanges;
    case 1:
        return kDiscardChanges;
    default:
        return kCancelClose;
    }
}

void InstallAppWorkspaceWindows()
{
    static AppWorkspaceWindowService sService;
    WorkspaceWindowService::Install(&sService);
}
