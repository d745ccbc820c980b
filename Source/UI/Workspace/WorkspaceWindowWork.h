#pragma once
// The work on a workspace's panes that its views (FWorkspaceViews.h) carry
// out for its commands, and that the outline panes and the statistics
// window ask for too.
#include "Platform/Toolbox/MacTypes.h"

class FWorkspace;
class SMenuUtility;
class TwistWidget;
class WorkspaceCommandTable;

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
// Shows or hides the statistic rows of one pane as the workspace does now.
void ApplyStatisticsVisibility(FWorkspace& workspace, TwistWidget* pane);
// Rename on the given pane (null: the samples pane).
void RenameSelectedRow(FWorkspace& workspace, TwistWidget* onDuty);
// The parameters of the selected row's sample into a pop-up menu; false
// without a selected row that has a sample.
bool FillDimensionPopUp(FWorkspace& workspace, SMenuUtility* menu, SInt16 menuID);
// The pane on duty (else the samples pane) scrolls one row, towards the
// start for a delta of 1 or more.
void ScrollWheel(FWorkspace& workspace, SInt32 delta, bool horizontal);
}  // namespace WorkspaceWindowWork
