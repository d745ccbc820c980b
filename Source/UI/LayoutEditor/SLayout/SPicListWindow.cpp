/*
 * Passes commands, menu status, standard bounds and close requests on to the controller, with a
 * fallback for the time when none is set. SetController makes the link in one direction, and the
 * destructor reports the window's end in the other.
 */
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"

#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"

SPicListWindow::SPicListWindow(LStream* inStream) : LWindow(inStream) { mClassID = class_ID; }

SPicListWindow::~SPicListWindow()
{
    UWindowsUsher::RemoveWindow(this);
    if (controller != nullptr) controller->WindowGone(this);
}

void SPicListWindow::FinishCreateSelf() { LWindow::FinishCreateSelf(); }

Boolean SPicListWindow::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (controller == nullptr) return false;
    return controller->ObeyCommand(inCommand, ioParam);
}

void SPicListWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                       UInt16& outMark, Str255 outName)
{
    // Without a controller the out parameters keep whatever values the caller put in them.
    if (controller != nullptr) controller->FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean SPicListWindow::CalcStandardBounds(Rect& outStdBounds) const
{
    if (controller != nullptr) return controller->CalcStandardBounds(outStdBounds);
    // Without a controller the window's present bounds count as the standard ones, and the answer
    // is still true.
    GetGlobalBounds(outStdBounds);
    return true;
}

void SPicListWindow::AttemptClose()
{
    if (controller != nullptr)
        controller->TryClosing();
    else
        LWindow::AttemptClose();
}

void SPicListWindow::SetController(SPicListController* inController)
{
    controller = inController;
    SetSuperCommander(inController);
}
