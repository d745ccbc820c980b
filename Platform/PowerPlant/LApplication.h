#pragma once
// The application object: the top of the commander chain and the main loop.
// Each pass of the loop takes one event (or gives idle time) and gives the
// repeaters their time.
#include "Platform/PowerPlant/LCommander.h"

class LMenuBar;
constexpr ResIDT MBAR_Initial = 128;

enum EProgramState : UInt8 {
    programState_StartingUp = 0,
    programState_ProcessingEvents = 1,
    programState_Quitting = 2,
};

class LApplication : public LCommander {
public:
    LApplication();  // becomes the top and default commander, and the target
    ~LApplication() override;

    static LApplication* GetApplication() { return sApplication; }

    // MakeMenuBar, Initialize, StartUp, then passes of ProcessNextEvent
    // until the state is quitting.
    virtual void Run();
    // One pass. An LException thrown by the work of an event abandons that
    // event only.
    virtual void ProcessNextEvent();
    // Asks every commander whether it may quit; quits when all agree.
    virtual void DoQuit(SInt32 inSaveOption = 0);
    EProgramState GetState() const { return mState; }
    void SetSleepTime(UInt32 inTicks) { mSleepTime = inTicks; }
    UInt32 GetSleepTime() const { return mSleepTime; }

    Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
    void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                           UInt16& outMark, Str255 outName) override;

    // Brings the menus up to date from the target's chain.
    virtual void UpdateMenus();
    // The person opens a menu of the bar (the event holds the modifiers):
    // whatever the menus show is made ready here; the window system then
    // tracks the menu, whose items are brought up to date as it shows, and
    // the choice comes back as a command.
    virtual void ClickMenuBar(const EventRecord& /*inMacEvent*/) {}
    LMenuBar* GetMenuBar() const { return mMenuBar; }

protected:
    // The menu bar of MBAR_Initial; the application owns it.
    virtual void MakeMenuBar();
    virtual void Initialize() {}
    virtual void StartUp() {}

    EProgramState mState = programState_StartingUp;
    UInt32 mSleepTime = 6;
    LMenuBar* mMenuBar = nullptr;

private:
    static LApplication* sApplication;
};
