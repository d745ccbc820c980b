/*
 * Passes the request to the workspace after testing the pointer for null.
 */
#include "Source/UI/Workspace/WorkspacePrefs.h"

#include "Source/Workspace/FWorkspace.h"

GenericPreferences* WorkspacePrefsOf(const FWorkspace* workspace)
{
    return workspace != nullptr ? workspace->WorkspacePreferences() : nullptr;
}
