#pragma once
// The dialogs of the workspace's group commands. The headless default
// cancels both.
#include "Platform/Framework/UServices.h"

class FGroup;
class FWorkspace;

// The group-sort dialog and its controls.
constexpr SInt16 kGroupSortDialog = 1008;
constexpr MessageT kGroupSortByNameButton = 'Name';
constexpr MessageT kGroupSortByStyleButton = 'Styl';
constexpr MessageT kGroupSortByNumberButton = 'Numb';
constexpr MessageT kGroupSortOkay = 'Sort';
constexpr MessageT kGroupSortCancel = 'Canc';

class IWorkspaceGroupDialogs {
public:
    virtual ~IWorkspaceGroupDialogs() = default;
    // Runs the create-group dialog for a new group until it closes (it
    // makes the group itself).
    virtual void RunCreateGroupDialog(FWorkspace* workspace) = 0;
    // Runs the same dialog on an existing group (never All Samples).
    virtual void RunEditGroupDialog(FWorkspace*, FGroup*) {}
    // Runs dialog 1008 with the button of current on: kGroupSortOkay or
    // kGroupSortCancel, and which of the three buttons is on.
    virtual MessageT RunGroupSortDialog(SInt32 current, MessageT& buttonOn) = 0;
};
using WorkspaceGroupDialogs = ServiceSlot<IWorkspaceGroupDialogs>;
