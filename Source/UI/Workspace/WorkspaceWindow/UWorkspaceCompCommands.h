#pragma once
// The workspace window's compensation, derived-parameter and transformation
// commands: whether each can be carried out, and carrying it out on the
// outline pane on duty. The commands whose windows belong to subsystems not
// there yet answer unavailable through those subsystems' services.
#include "Platform/Toolbox/MacTypes.h"

class FWorkspace;
class TwistWidget;
class WorkspaceCommandTable;

// The matrix commands (16001 to 16999), the calibration-standard commands
// (17001 to 17100) and the named commands of this group.
bool IsWorkspaceCompCommand(CommandT command);
bool WorkspaceCompCommandAvailable(FWorkspace* workspace, CommandT command);
void ObeyWorkspaceCompCommand(FWorkspace* workspace, CommandT command, TwistWidget* pane);

// Their entries in the workspace's command table, added when the windows
// layer is installed (InstallWorkspaceWindows).
void RegisterWorkspaceCompCommands(WorkspaceCommandTable& table);
