// The table window's commands, buttons and selection actions.
#include "Source/Tables/FTableViewer.h"

// False reports the message as not handled here.
bool FTableViewer::HandleControlMessage(MessageT, void*)
{
    return false;
}

// No command is enabled or marked here; the outputs are whatever LCommander sets.
void FTableViewer::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                     UInt16& outMark, Str255 outName)
{
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean FTableViewer::ObeyCommand(CommandT inCommand, void* ioParam)
{
    return LCommander::ObeyCommand(inCommand, ioParam);
}

Boolean FTableViewer::HandleKeyPress(const EventRecord& inKeyEvent)
{
    return LCommander::HandleKeyPress(inKeyEvent);
}

void FTableViewer::CheckGroupButton() {}

FPopulationNode* FTableViewer::GetPopulationForCell(STableCell, bool)
{
    return nullptr;
}

void FTableViewer::CreateGroup() {}
void FTableViewer::OpenGraphForCell() {}
void FTableViewer::DeleteSelectedRows() {}
// Actions are on only when asked for and tasks are not paused: enable = true during a pause stores
// false. The result is not worked out again when the pause ends, so this must be called once more
// after fTasksPaused changes.
void FTableViewer::ActionsVisible(bool enable)
{
    fActionsEnabled = enable && !fTasksPaused;
}
