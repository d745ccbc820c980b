#pragma once
// The menu bar when no document window is open. Every document window
// carries the bar, so closing the last one would leave the menus out of
// reach: while the program runs, a small window titled with its name then
// holds the bar (same menus, same commands, same command keys) and hides
// again once another window with the bar shows. Closing it quits, as
// closing a program's last window does. Off until the program turns it on,
// so tests without windows never see it.
#include "Platform/PowerPlant/LWindow.h"

#include <string>

class LMenuBarWindow : public LWindow {
public:
    // The shell turns it on before the loop runs; TurnOff deletes the window.
    static void TurnOn(const std::string& inTitleUTF8);
    static void TurnOff();
    static Boolean IsOn();
    // The window, once it was needed (null before).
    static LMenuBarWindow* Get();
    // Shows or hides the window as the windows now on screen require: shown
    // while the application processes events (not starting up, not
    // quitting), a menu bar exists and no other shown window carries it.
    // Each pass of the application's loop calls it.
    static void Update();

    ~LMenuBarWindow() override;

    // The close box asks the application to quit through its Quit command.
    void AttemptClose() override;

private:
    explicit LMenuBarWindow(const std::string& inTitleUTF8);
    void FitToBar();
};
