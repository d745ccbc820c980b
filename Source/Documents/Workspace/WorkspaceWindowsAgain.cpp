#include "Source/Documents/Workspace/WorkspaceWindowsAgain.h"

#include <algorithm>

namespace {

// Never destroyed: a window deleted during static teardown still finds it.
std::vector<IWorkspaceWindow*>& Registered()
{
    static auto* windows = new std::vector<IWorkspaceWindow*>;
    return *windows;
}

}  // namespace

IWorkspaceWindow::IWorkspaceWindow()
{
    Registered().push_back(this);
}

IWorkspaceWindow::~IWorkspaceWindow()
{
    auto& windows = Registered();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

const std::vector<IWorkspaceWindow*>& IWorkspaceWindow::All()
{
    return Registered();
}
