#pragma once
// The workspace's kinds and constants, apart from the document so that
// those that only name a file kind, an undo action or a message need not
// see the whole workspace.
#include "Platform/Toolbox/MacTypes.h"

// The kind of file a workspace is made from.
enum EAppFileType : SInt32 {
    kUnknownAppFile = 0,
    kDataAppFile = 1,
    kOtherDataAppFile = 2,
    kWorkspaceAppFile = 3,
    kDeskSummaryAppFile = 4,
    kSummaryAppFile = 5,
    kXMLWorkspaceAppFile = 6,
    kURLListAppFile = 7,
};

enum UndoRedoActionType : SInt32 {
    kNoUndoRedoAction = 0,
    kUndoAction = 1,
    kRedoAction = 2,
};

// Broadcast by a workspace when it starts closing (no data).
constexpr MessageT msg_WorkspaceClosing = 'WSCl';
// User constant of workspace windows.
constexpr SInt32 kWorkspaceWindowConstant = 'WSWn';
// Results of AddFile.
enum : UInt8 {
    kAddFileSampleAdded = 1,
    kAddFileReadAsList = 2,
    kAddFileRefused = 3,
    kAddFileNothingAdded = 4,
    kAddFileFailedCriteria = 6,
};
// Format version of workspaces made by this version.
constexpr SInt32 kCurrentWorkspaceVersion = 125;
// Notification shown when closing while long tasks are queued.
constexpr SInt16 kWaitForTasksBeforeCloseMessage = 125;
// Notification shown before editing the workspace's own preferences.
constexpr SInt16 kWorkspacePreferencesMessage = 184;
