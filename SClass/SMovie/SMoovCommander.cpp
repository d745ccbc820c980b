/*
 * Adapts a movie pane to a controller bar that normally stays detached from the movie. A resize
 * attaches the bar, lets the base class work, then detaches and insets the bar again. The calls
 * that go straight to mController do nothing while it is null.
 */
#include "SClass/SMovie/SMoovCommander.h"

SMoovCommander::SMoovCommander(const SPaneInfo& inPaneInfo, Boolean inAllowEditing, Boolean inKeysEnabled)
    : LMoovCommander(inPaneInfo, inAllowEditing, inKeysEnabled)
{
    mClassID = class_ID;
}

SMoovCommander::SMoovCommander(LStream* inStream) : LMoovCommander(inStream)
{
    mClassID = class_ID;
}

void SMoovCommander::Attach()
{
    if (mController != nullptr) mController->SetAttached(true);
}

void SMoovCommander::Detach()
{
    if (mController != nullptr) mController->SetAttached(false);
}

void SMoovCommander::PositionController(Rect& ioMovieRect, Rect& ioControllerRect, SInt32 inFlags)
{
    if (mController != nullptr) mController->PositionController(ioMovieRect, ioControllerRect, static_cast<UInt32>(inFlags));
}

void SMoovCommander::InsetController(SInt16 inLeft, SInt16 inRight)
{
    if (mController != nullptr) mController->InsetBar(inLeft, inRight);
}

void SMoovCommander::SetLoopingOptions(Boolean inLoop, Boolean inPalindrome)
{
    // The flag itself travels in the pointer argument, 0 or 1; there is no storage behind it.
    SetCtlrValue(mcActionSetLooping, reinterpret_cast<void*>(static_cast<intptr_t>(inLoop)));
    SetCtlrValue(mcActionSetLoopIsPalindrome, reinterpret_cast<void*>(static_cast<intptr_t>(inPalindrome)));
}

void SMoovCommander::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    // The bar has to be attached before the base class resizes, because SetControllerBoxFromPane
    // passes its call on only while it is.
    if (mController != nullptr && !mController->IsAttached()) Attach();
    LMoovCommander::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    Detach();
    // The bar's right end stays clear of the window's grow box.
    InsetController(0, 16);
}

void SMoovCommander::SetControllerBoxFromPane()
{
    if (mController != nullptr && mController->IsAttached()) LMoovCommander::SetControllerBoxFromPane();
}

void SMoovCommander::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                       UInt16& outMark, Str255 outName)
{
    if (inCommand == cmd_Paste) {
        // Answered without the base class; the mark and name arguments stay as the caller set
        // them.
        outEnabled = false;
        return;
    }
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}
