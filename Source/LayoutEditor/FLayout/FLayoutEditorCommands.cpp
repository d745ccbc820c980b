// The layout editor's commands and the output of the page shown.
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Source/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

// Routes the layout editor's commands and messages to its base classes. A message heard is taken
// as a command number and goes through ObeyCommand, so both arrive at one handler with the same
// parameter.
Boolean FLayoutEditor::ObeyCommand(CommandT command, void* param)
{
    return SLayoutEditor::ObeyCommand(command, param);
}

void FLayoutEditor::FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                      Str255 outName)
{
    // Names LCommander directly, so the status does not pass through SLayoutEditor the way
    // ObeyCommand does.
    LCommander::FindCommandStatus(command, outEnabled, outUsesMark, outMark, outName);
}

void FLayoutEditor::ListenToMessage(MessageT message, void* param) { ObeyCommand(static_cast<CommandT>(message), param); }
void FLayoutEditor::SuggestFileName(SString& name) { name.Assign(""); }
void FLayoutEditor::DoOptions() {}
void FLayoutEditor::LayoutOutput(SInt32) {}
bool FLayoutEditor::OutputOneFrame(FLayoutStream&, SInt32) { return false; }
void FLayoutEditor::DoPrint(Pic*) {}
