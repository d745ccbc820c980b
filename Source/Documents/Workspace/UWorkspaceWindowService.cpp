/*
 * Looks for a name among the open workspaces' descriptors, and supplies one static headless
 * service, built on the first call of Default.
 */
#include "Source/Documents/Workspace/UWorkspaceWindowService.h"

#include "Source/Documents/Workspace/FWorkspace.h"

bool HeadlessWorkspaceWindowService::WindowNameExists(const SString& name)
{
    for (FWorkspace* workspace : FWorkspace::OpenWorkspaces())
        if (workspace->GetDescriptor().IsEqual(name)) return true;
    return false;
}

template <>
IWorkspaceWindowService& ServiceSlot<IWorkspaceWindowService>::Default()
{
    static HeadlessWorkspaceWindowService service;
    return service;
}
