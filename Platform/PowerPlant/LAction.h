#pragma once
// Undoable actions. A commander posts one along its chain (msg_PostAction
// with the action as the parameter); the commander that keeps the undo
// takes it over. When nobody takes it, it is done at once and deleted.
#include "Platform/PowerPlant/PP_Types.h"

class LCommander;

class LAction {
public:
    // The texts of the undo item: string list stringListID, entry index.
    LAction(ResIDT stringListID = 150, SInt16 stringIndex = 2, Boolean alreadyDone = false);
    virtual ~LAction() = default;

    virtual Boolean IsPostable() const { return true; }
    Boolean IsDone() const { return mIsDone; }
    virtual Boolean CanRedo() const { return !mIsDone; }
    virtual Boolean CanUndo() const { return mIsDone; }
    // RedoSelf (DoSelf the first time) when it can be redone; then it is done.
    virtual void Redo();
    // UndoSelf when it can be undone; then it is not done.
    virtual void Undo();
    // The menu texts for redoing and undoing it (Mac Roman, length byte).
    virtual void GetDescription(Str255 outRedoString, Str255 outUndoString) const;
    // Called once when the undo lets the action go for good.
    virtual void Finalize() {}

protected:
    virtual void RedoSelf() {}
    virtual void UndoSelf() {}

    ResIDT mStringListID;
    SInt16 mStringIndex;
    Boolean mIsDone;
};

// Posts the action from inCommander up its chain (see above).
void PostAction(LCommander* inCommander, LAction* inAction);
