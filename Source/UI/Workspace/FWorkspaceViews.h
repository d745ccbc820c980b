#pragma once
// The windows layer's side of a workspace: the real views every workspace
// makes, the notebook's entry windows and the commands the outline panes
// carry out, installed together at start-up (InstallClassLibraryServices;
// a benchmark or fuzz target that builds workspaces without it calls this).
#include "Platform/Toolbox/MacTypes.h"

class FSample;
class FSampleNode;
class FWorkspace;
class WorkspaceCommandTable;

void InstallWorkspaceWindows();

// The commands the samples pane carries out itself (FWorkspacePaneCommands.cpp).
void RegisterWorkspacePaneCommands(WorkspaceCommandTable& table);

// What the views do for the workspace's commands of the same names, on its
// panes, column bar and layout editor (FWorkspaceWindowBehaviour.cpp,
// FWorkspaceDrops.cpp).
namespace WorkspaceWindowWork {
void ShowStatisticRows(FWorkspace& workspace);
void Rename(FWorkspace& workspace);
void Clone(FWorkspace& workspace);
void Export(FWorkspace& workspace);
bool DoPrint(FWorkspace& workspace);
void AddKeywordToList(FWorkspace& workspace);
void CopySamplesAsList(FWorkspace& workspace);
void CheckForDrops(FWorkspace& workspace);
void StartWorkspaceDrag(FWorkspace& workspace);
void ReleaseNodeLists(FWorkspace& workspace);
bool ObeyNodeClipboardCommand(FWorkspace& workspace, CommandT command);
void ForgetDrops(FWorkspace& workspace);
}  // namespace WorkspaceWindowWork
