#include "App/AppWorkspaceWindows.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include <cstring>

WorkspaceWindowParts AppWorkspaceWindowService::MakeWorkspaceWindow(FWorkspace* workspace)
{
    WorkspaceWindowParts parts;
    parts.window = LWindow::CreateWindow(170, workspace);
    if (parts.window == nullptr) return parts;
    parts.window->SetUserCon(kWorkspaceWindowConstant);
    // The memory displays ask the workspace; its buttons speak to it.
    for (PaneIDT id : {PaneIDT('FrMm'), PaneIDT('FMTm')})
        if (auto* display = dynamic_cast<SPaneUpdater*>(parts.window->FindPaneByID(id))) display->SetProvider(workspace);
    LinkListenerToBroadcastersDeep(workspace, parts.window);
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

void AppWorkspaceWindowService::ShowTimeSinceSave(FWorkspace* workspace, bool show)
{
    LWindow* window = workspace != nullptr ? workspace->GetWindow() : nullptr;
    auto* display = window != nullptr ? dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID('SvTm')) : nullptr;
    if (display == nullptr) return;
    if (show) {
        // Kept up to date even while the window is in the back.
        display->SetProvider(workspace);
        display->SetAlwaysOn(true);
        display->Activate();
        display->Show();
    } else {
        display->SetAlwaysOn(false);
        display->Deactivate();
        display->Hide();
    }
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

namespace {

// The workspace window's side of the workspace commands: whether the window
// is active and which outline pane is on duty. Until the panes take the
// target themselves, the samples pane is on duty whenever the window is
// active. No other subsystem carries out workspace commands yet.
class AppWorkspaceCommandService : public HeadlessWorkspaceCommandService {
public:
    bool IsWindowActive(FWorkspace* workspace) override
    {
        LWindow* window = workspace != nullptr ? workspace->GetWindow() : nullptr;
        return window != nullptr && window->IsActive();
    }
    TwistWidget* OnDutyPane(FWorkspace* workspace) override
    {
        if (!IsWindowActive(workspace)) return nullptr;
        return workspace->GetSampleWidget();
    }
};

}  // namespace

void InstallAppWorkspaceWindows()
{
    static AppWorkspaceWindowService sService;
    WorkspaceWindowService::Install(&sService);
    static AppWorkspaceCommandService sCommands;
    WorkspaceCommandService::Install(&sCommands);
}
