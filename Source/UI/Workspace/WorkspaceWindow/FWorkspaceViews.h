#pragma once
// The windows layer's side of a workspace: the real views every workspace
// makes, the notebook's entry windows and the commands the outline panes
// carry out, installed together at start-up (InstallClassLibraryServices;
// a benchmark or fuzz target that builds workspaces without it calls this).
// What the views do for the workspace's commands is WorkspaceWindowWork.h.

void InstallWorkspaceWindows();
