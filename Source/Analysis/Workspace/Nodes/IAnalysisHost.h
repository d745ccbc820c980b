#pragma once
// What nodes, groups and their managers ask of the workspace that holds
// them. The workspace implements it; the analysis code reaches it through
// TwistListNode::GetHost or AnalysisHostOf, so it never needs the
// workspace's own header.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Data/Parameters/SampleIDT.h"

class FAnalysisNode;
class FGroup;
class FGroupMgr;
class FKeywordList;
class FSample;
class FSampleMgr;
class FWorkspace;
class GenericPreferences;
class SString;
class TwistListRootNode;

class IAnalysisHost {
public:
    virtual ~IAnalysisHost() = default;

    // ---- managers and state ----
    // The workspace's preferences (null before it has any).
    virtual GenericPreferences* AnalysisPreferences() const = 0;
    virtual FSampleMgr* SampleManager() const = 0;
    virtual FGroupMgr* GroupManager() const = 0;
    // The keyword names of all samples.
    virtual FKeywordList& Keywords() = 0;
    // The sample with that sample number, or null.
    virtual FSample* SampleByID(SampleIDT id) const = 0;
    // The group shown as current, and setting it (no redraw).
    virtual FGroup* CurrentGroup() const = 0;
    virtual void ChangeCurrentGroup(FGroup* group) = 0;
    // Fixed when the workspace was created: tells workspaces apart.
    virtual UInt32 CreationStamp() const = 0;
    // Nodes skip redraws and follow-ups while the workspace is read,
    // restored or closed.
    virtual bool IsBeingRead() const = 0;
    virtual bool IsBeingClosed() const = 0;
    virtual void MarkModified() = 0;
    // Redraws the workspace's window when there is one.
    virtual void RedrawWindow() = 0;

    // ---- reading ----
    // Where a binary read has got to, for the notice of a damaged file.
    virtual void NoteReadingPlace(const char* part, SInt32 number) = 0;
    virtual void NoteReadingName(const SString& name) = 0;
    virtual void NoteReadingDetail(const char* detail) = 0;

    // ---- the outline panes ----
    // Shows node under parent (the root when null) in the groups or the
    // samples pane.
    virtual void ShowNode(FAnalysisNode* node, FAnalysisNode* parent, bool groupsPane) = 0;
    // A drag that named the workspace's nodes is over.
    virtual void DropNodeLists() = 0;
    // The root of the samples pane's rows; null without the pane.
    virtual TwistListRootNode* SamplesPaneRoot() = 0;
    // The pane's row count changed: its image follows.
    virtual void AdjustPaneImage(bool groupsPane) = 0;
    // Drops source on target through the samples pane on behalf of group
    // (null: none), or through the groups pane; false without that pane.
    virtual bool DropThroughSamplesPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags,
                                        FGroup* group) = 0;
    virtual bool DropThroughGroupsPane(FAnalysisNode* source, FAnalysisNode* target, UInt32& flags) = 0;
    // Group memberships changed: the layouts that show groups follow.
    virtual void GroupsChangedForLayouts() = 0;
    // The dialog that defines group (its name, look and criteria).
    virtual void EditGroup(FGroup* group) = 0;
};

// The workspace as host; null for null.
IAnalysisHost* AnalysisHostOf(FWorkspace* workspace);

// The significant figures of the host's preferences (the application's
// without a host).
SInt32 HostSigFigs(IAnalysisHost* host);

// A workspace pointer turned into the faces it shows the tree and the
// samples, where only the workspace's name is known. The workspace installs
// it when the first one is made; before that there is no workspace to turn,
// and the default answers null.
class IWorkspaceFaces {
public:
    virtual ~IWorkspaceFaces() = default;
    virtual IAnalysisHost* HostOf(FWorkspace* workspace) = 0;
    virtual SampleWorkspaceRef SampleWorkspaceOf(FWorkspace* workspace) = 0;
};
using WorkspaceFaces = ServiceSlot<IWorkspaceFaces>;
