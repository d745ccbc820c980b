#pragma once
// The window menu's list of windows: windows registered here appear, by
// title, below a separator at the end of the Window menu (132) in the order
// they were added; choosing one brings it to the front. The item of the
// front window carries a check mark.
#include "Platform/PowerPlant/PP_Types.h"

#include <vector>

class LMenu;
class LWindow;

constexpr ResIDT kWindowsUsherMenuID = 132;
// The commands of the listed windows' items.
constexpr CommandT kWindowsUsherFirstCommand = 19001;
constexpr CommandT kWindowsUsherLastCommand = 19999;

namespace UWindowsUsher {

// Adding a window twice lists it once; removing one not listed does nothing.
void AddWindow(LWindow* inWindow);
void RemoveWindow(LWindow* inWindow);
const std::vector<LWindow*>& Windows();
bool IsWindowCommand(CommandT inCommand);
// The window of an item's command; null when it is gone.
LWindow* WindowOfCommand(CommandT inCommand);
// Puts the list into the menu (done before the Window menu shows): the
// items of the list replace those of the last time, titles as they are now.
void UpdateWindowMenu(LMenu* inMenu);
// The command chosen from the menu: its window comes to the front. False
// for other commands.
bool ObeyWindowCommand(CommandT inCommand);

}  // namespace UWindowsUsher
