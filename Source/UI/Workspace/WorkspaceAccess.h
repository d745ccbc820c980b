#pragma once
// What the many windows that hold a workspace only by pointer ask of it, so
// that they need not include the workspace's header. Each answers null (or
// false) for no workspace.
class FSampleTwistWidget;
class FSplitViewCMgr;
class FWorkspace;
class GenericPreferences;
class VavArer;

GenericPreferences* WorkspacePrefsOf(const FWorkspace* workspace);
// The outline pane of the samples, the column bar above the panes and the
// notebook.
FSampleTwistWidget* SampleWidgetOf(const FWorkspace* workspace);
FSplitViewCMgr* ColumnBarOf(const FWorkspace* workspace);
VavArer* NotebookOf(const FWorkspace* workspace);
bool WorkspaceIsModified(FWorkspace* workspace);
// Sets or clears the workspace's modified flag.
void SetWorkspaceModified(FWorkspace& workspace, bool modified);
// A named undo snapshot of the workspace before a change (nothing while
// general undo is off).
void SaveWorkspaceUndoStep(FWorkspace* workspace, const char* undoKey, const char* redoKey);
