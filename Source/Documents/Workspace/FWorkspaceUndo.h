#pragma once
// Undo by whole-workspace snapshots, and the periodic offer to save a
// modified workspace. A snapshot is the binary workspace file's header and
// sections with the document's own state before them (remote address, file,
// specified, modified) and the editors' window states after them.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/HIViewSources/XUndoStack.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Source/Documents/Workspace/WorkspaceConstants.h"

#include <vector>

class FWorkspace;
class SCommonStreamIO;
class SRecListDocument;
class SString;

// The prefix's byte telling whether a file reference follows.
constexpr UInt8 kFileStreamInValid = 0;
constexpr UInt8 kFileStreamValid = 1;

// The snapshot stream's own format version.
constexpr SInt32 kUndoSnapshotVersion = 125;

// Messages of this topic.
constexpr SInt16 kAutoSaveConfirmation = 14;        // "*Save workspace "*STR*"? ..."
constexpr SInt16 kSlowUndoNotification = 15;         // "... enabling "General Undo" is slowing you down ..."
constexpr SInt16 kSnapshotFailedNotification = 24;   // "Error during save.  Save was not executed."
constexpr SInt16 kSnapshotLayoutsNotification = 189; // the layouts could not be read

// A snapshot lasting longer than this many ticks warns once per run.
constexpr UInt32 kSlowUndoTicks = 59;

// The auto-save task: type 57 ("Cleaning up..."), priority 9000, input
// 'WSSv' with two big-endian 32-bit values, the workspace's reference and
// its creation time. A workspace is referred to by its creation time, which
// no other workspace of this run shares.
constexpr UInt32 kAutoSaveTaskCode = 'WSSv';
constexpr SInt16 kAutoSaveTaskType = 57;
constexpr UInt32 kAutoSaveTaskPriority = 9000;

// Set while auto-save must not start: by AutoSave itself while it works and
// by StPreventAutoSave.
extern UInt8 gPreventAutoSave;
// The slow-undo warning was shown in this run.
extern UInt8 longUndoTimeWarned;

// Keeps auto-save from starting while it lives; the earlier state comes back
// when it ends.
class StPreventAutoSave {
public:
    StPreventAutoSave();
    virtual ~StPreventAutoSave();
    StPreventAutoSave(const StPreventAutoSave&) = delete;
    StPreventAutoSave& operator=(const StPreventAutoSave&) = delete;

private:
    UInt8 fSaved;
};

// The undo stack of one workspace, shared with the workspace rebuilt from
// one of its snapshots. Also remembers which snapshots were taken after the
// last save.
class WorkspaceUndoState {
public:
    WorkspaceUndoState() = default;
    WorkspaceUndoState(const WorkspaceUndoState&) = delete;
    WorkspaceUndoState& operator=(const WorkspaceUndoState&) = delete;

    XUndoStack& Stack() { return fStack; }
    const XUndoStack& Stack() const { return fStack; }

    // The snapshot that undo (1) or redo (2) would restore, the stack left
    // as it is; null for any other action or when there is none.
    XUndoHandleStream* PeekSnapshot(UndoRedoActionType action) const;
    // Moves the stack as the action does and returns its snapshot (which
    // the caller then owns when it was a redone top-of-stack snapshot).
    XUndoHandleStream* TakeSnapshot(UndoRedoActionType action);

    void SetTakenAfterSave(const XUndoHandleStream* snapshot, bool after);
    bool IsTakenAfterSave(const XUndoHandleStream* snapshot) const;
    // The workspace was saved after the snapshot was taken.
    bool SavedSince(const XUndoHandleStream* snapshot) const;
    // A snapshot that left the stack.
    void Forget(const XUndoHandleStream* snapshot);
    // Deletes the present state saved for an undo that did not happen; it
    // must still be the newest snapshot. Saving it and marking it top of
    // stack left the indexes as they were, so the stack is as before.
    void TakeBackPresentState(XUndoHandleStream* snapshot);

private:
    XUndoStack fStack;
    std::vector<const XUndoHandleStream*> fTakenAfterSave;
};

// The 'WSSv' input of a workspace (data: a new handle the task then owns).
void MakeAutoSaveTaskInput(TaskInput& input, const FWorkspace& workspace);
// What the application does with a 'WSSv' task: only a workspace still open
// with that creation time is saved; the result is kTaskRetryLater while
// auto-save is prevented, else kTaskDone (also for a malformed input or a
// workspace gone).
SInt32 ExecuteAutoSaveTask(const TaskInput& input);
// The executor that runs 'WSSv' tasks for the application.
TaskExecutor* AutoSaveTaskExecutor();

// The clock of auto-save and the save times: seconds since 1904. Tests
// install their own; null restores the system's.
using WorkspaceClock = UInt32 (*)();
void SetWorkspaceClock(WorkspaceClock clock);
UInt32 WorkspaceNow();
