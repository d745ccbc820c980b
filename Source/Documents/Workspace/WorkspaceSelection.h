#pragma once
// What is selected in one workspace: the facts about the panes' selection
// that the command states come from, the current group and the pane
// selected in last. The workspace owns one and forwards its selection
// methods to it; the panes themselves are reached through the workspace's
// views.
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"

class FGroup;
class FSample;
class FSampleNode;
class FWorkspace;
class TwistListNode;
class TwistWidget;

class WorkspaceSelection {
public:
    explicit WorkspaceSelection(FWorkspace& workspace) : fWorkspace(workspace) {}
    WorkspaceSelection(const WorkspaceSelection&) = delete;
    WorkspaceSelection& operator=(const WorkspaceSelection&) = delete;

    // Takes the facts afresh from the panes (nothing while closing).
    void Summarize();
    const WorkspaceSelectionSummary& Summary() const { return fSummary; }
    // A command is about to run: the pane the framework has on duty decides
    // the target even without an active window. Returns the target (the
    // groups pane when on duty, else the samples pane).
    TwistWidget* AimAtPaneOnDuty();

    // The group shown as current: the all-samples group unless one was set.
    FGroup* GetCurrentGroup() const;
    void SetCurrentGroup(FGroup* group) { fCurrentGroup = group; }
    // Marks the node of group 0 selected, nothing else.
    void SelectOneGroup();

    // The pane selected in last (null: none yet).
    void SetLastSelectedWidget(TwistWidget* pane) { fLastSelectedWidget = pane; }
    TwistWidget* GetLastSelectedWidget() const { return fLastSelectedWidget; }
    bool LastSelectedWidgetIsGroup() const;

    // The first row of the samples pane when a sample node.
    FSampleNode* FirstSampleNode() const;
    // The first selected row of the groups pane, or of the samples pane.
    TwistListNode* FirstSelectedRow(bool groupsPane) const;
    // The groups pane's first selected row when asked and it was the pane
    // last selected in; else the samples pane's. Any node kind.
    TwistListNode* FirstSelectedPopulation(bool preferGroups) const;
    // The sample of the samples pane's first selected row.
    FSample* FirstSelectedWSSample() const;

    // The group leaves the workspace: it stops being current.
    void GroupDying(FGroup* group);
    // The panes and the group manager are deleted: nothing stays remembered
    // of them.
    void PanesDeleted();

private:
    FWorkspace& fWorkspace;
    WorkspaceSelectionSummary fSummary;
    FGroup* fCurrentGroup = nullptr;
    TwistWidget* fLastSelectedWidget = nullptr;
};
