/*
 * Moves an action between done and undone, and finds a keeper for a new one or runs it on the
 * spot. Redo and Undo change the flag only after the virtual step returns, so a step that throws
 * leaves the state as it was. PostAction deletes an action that no commander takes, even when its
 * redo throws.
 */
#include "Platform/PowerPlant/LAction.h"

#include "Platform/PowerPlant/LCommander.h"

#include <cstring>

LAction::LAction(ResIDT stringListID, SInt16 stringIndex, Boolean alreadyDone)
    : mStringListID(stringListID), mStringIndex(stringIndex), mIsDone(alreadyDone)
{
}

void LAction::Redo()
{
    if (!CanRedo()) return;
    RedoSelf();
    mIsDone = true;
}

void LAction::Undo()
{
    if (!CanUndo()) return;
    UndoSelf();
    mIsDone = false;
}

void LAction::GetDescription(Str255 outRedoString, Str255 outUndoString) const
{
    static const char kRedo[] = "Redo";
    static const char kUndo[] = "Undo";
    // sizeof counts the closing zero, so "Redo" gives 5 - 1 = 4 for the length byte.
    outRedoString[0] = sizeof kRedo - 1;
    std::memcpy(outRedoString + 1, kRedo, sizeof kRedo - 1);
    outUndoString[0] = sizeof kUndo - 1;
    std::memcpy(outUndoString + 1, kUndo, sizeof kUndo - 1);
}

void PostAction(LCommander* inCommander, LAction* inAction)
{
    if (inAction == nullptr) return;
    if (inCommander != nullptr && inAction->IsPostable() && inCommander->ProcessCommand(msg_PostAction, inAction))
        return;
    // Nobody keeps it: done now, then gone.
    try {
        if (inAction->CanRedo()) inAction->Redo();
    } catch (...) {
        inAction->Finalize();
        delete inAction;
        throw;
    }
    inAction->Finalize();
    delete inAction;
}
