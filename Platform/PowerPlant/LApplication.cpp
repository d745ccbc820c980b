/*
 * Starts the program, pumps events until the state turns to quitting, and turns exceptions from
 * events into notices. Run builds the menu bar before the start-up hooks, then repeats
 * ProcessNextEvent; the quit command reaches DoQuit, which sets the state that ends the loop.
 * Failures caught during an event go through ReportCommandFailure, which decides whether the
 * person hears of them.
 */
#include "Platform/PowerPlant/LApplication.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UNotificationService.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LMenuBarWindow.h"
#include "Platform/PowerPlant/UCommandFailure.h"
#include "Platform/Toolbox/FileErrors.h"
#include "Platform/Toolbox/ReportedException.h"

#include <new>

LApplication* LApplication::sApplication = nullptr;

LApplication::LApplication() : LCommander(nullptr)
{
    sApplication = this;
    SetTopCommander(this);
    SetDefaultCommander(this);
    SwitchTarget(this);
}

LApplication::~LApplication()
{
    delete mMenuBar;
    // Only the registered application clears the pointer; destroying another one leaves it
    // standing.
    if (sApplication == this) sApplication = nullptr;
}

void LApplication::MakeMenuBar()
{
    if (mMenuBar == nullptr) mMenuBar = new LMenuBar(MBAR_Initial);
}

void LApplication::UpdateMenus()
{
    if (mMenuBar != nullptr) mMenuBar->UpdateMenus();
}

void LApplication::Run()
{
    try {
        MakeMenuBar();
        Initialize();
        StartUp();
    } catch (const LException&) {
        // A failure while starting leaves a program without documents, not
        // no program.
    }
    // Start-up may already have quit; keeping that state means the loop runs no pass at all.
    if (mState == programState_StartingUp) mState = programState_ProcessingEvents;
    while (mState != programState_Quitting) ProcessNextEvent();
    LMenuBarWindow::Update();  // quitting: the bar's own window goes
}

void LApplication::ProcessNextEvent()
{
    try {
        LMenuBarWindow::Update();
        LEventDispatcher::ProcessNextEvent(mSleepTime);
    } catch (const LException& e) {
        ReportCommandFailure(e, std::string());
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first, or a memory
        // failure would be reported as ioErr.
        ReportCommandFailure(LException(memFullErr), std::string());
    } catch (const std::exception& e) {
        ReportCommandFailure(LException(ioErr, e.what()), std::string());
    }
}

bool ReportCommandFailure(const LException& inError, const std::string& inCommand)
{
    // A silent failure shows nothing, and false tells the caller that no notice went up.
    if (IsSilentFailure(inError)) return false;
    std::string text = inCommand.empty() ? std::string("The action could not be completed: ")
                                         : "The command \"" + inCommand + "\" could not be completed: ";
    text += FileErrorReason(inError.GetErrorCode()) + ".";
    NotificationService::Get().ShowNotice(text, std::string(), false);
    return true;
}

void LApplication::DoQuit(SInt32 inSaveOption)
{
    // A refusal leaves the state alone, so the loop in Run goes on.
    if (AttemptQuit(inSaveOption)) mState = programState_Quitting;
}

Boolean LApplication::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (inCommand == cmd_Quit) {
        DoQuit();
        return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void LApplication::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                     UInt16& outMark, Str255 outName)
{
    if (inCommand == cmd_Quit) {
        outEnabled = true;
        return;
    }
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}
