#pragma once
// Undo by snapshots: before an undoable change the workspace writes its whole
// state into a new snapshot; undo and redo read a saved state back. Each
// workspace owns its own stack, so an undo never restores another
// workspace's state.
#include "Platform/CoreFoundation/CFString.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "Source/Data/HIViewSources/XChunkHandleStream.h"

// One snapshot, with the texts of the Undo and Redo menu items.
class XUndoHandleStream : public XChunkHandleStream {
public:
    XUndoHandleStream();
    ~XUndoHandleStream() override;
    XUndoHandleStream(const XUndoHandleStream&) = delete;
    XUndoHandleStream& operator=(const XUndoHandleStream&) = delete;

    // Null names take the localized "Undo" and "Redo".
    void Initialize(CFStringRef inUndoName, CFStringRef inRedoName);
    void SetUndoName(CFStringRef inName);  // null is ignored
    void SetRedoName(CFStringRef inName);
    CFStringRef GetUndoName() const { return fUndoName; }
    CFStringRef GetRedoName() const { return fRedoName; }

    bool IsTopOfStack() const { return fTopOfStack != 0; }
    void SetTopOfStackFlag(bool inTop) { fTopOfStack = inTop ? 1 : 0; }

private:
    CFStringRef fUndoName;
    CFStringRef fRedoName;
    UInt8 fTopOfStack;
};

template <class T>
class XStack : public TSArray<T> {
public:
    void Push(const T& inItem) { this->InsertItem(this->GetCount(), inItem); }
};

class XUndoStack : public XStack<XUndoHandleStream*> {
public:
    XUndoStack();
    ~XUndoStack() override;
    XUndoStack(const XUndoStack&) = delete;
    XUndoStack& operator=(const XUndoStack&) = delete;

    void Initialize(SInt32 inCount);

    bool IsUndoable() const { return fUndoIndex >= 0; }
    bool IsRedoable() const { return fRedoIndex >= 0; }
    // The current state is in no snapshot and must be saved before the first
    // undo of a series.
    bool NeedToSaveCurrentState() const { return fUndoIndex >= 0 && fRedoIndex == -1; }

    // The held names, or the fixed "Undo"/"Redo" when there is none; the
    // caller does not own them.
    CFStringRef GetUndoName() const;
    CFStringRef GetRedoName() const;

    // A new snapshot to write into; the stack keeps it. Drops the redo chain.
    XUndoHandleStream* GetNewUndoHandle();
    void SetTopOfStack();
    // The snapshot to restore for an undo, or null.
    XUndoHandleStream* GetPastUndoHandle();
    // The snapshot to restore for a redo, or null. A top-of-stack snapshot
    // is handed over: the caller deletes it after reading.
    XUndoHandleStream* GetRedoHandle();

    SInt32 GetUndoIndex() const { return fUndoIndex; }
    SInt32 GetRedoIndex() const { return fRedoIndex; }

private:
    SInt32 fUndoIndex;
    SInt32 fRedoIndex;
};

// Menu texts for undoing and redoing a drop of an item of the given kind;
// the caller releases the string.
CFStringRef GetDragFlavorUndoName(UInt32 inKind);
CFStringRef GetDragFlavorRedoName(UInt32 inKind);
