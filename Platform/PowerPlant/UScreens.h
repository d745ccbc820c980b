#pragma once
// Screens: the main device follows the primary screen; the dominant device
// of a rectangle is the screen holding most of it. Menus live in the
// windows, so the menu bar takes no height from the screen.
#include "Platform/QuickDraw/QDOffscreen.h"

#include <vector>

// Reads the screens again (the main device's rectangle); called at start-up
// and when screens change. Without a window system nothing changes.
void QyRefreshScreenDevices();
// The screen holding most of inGlobalRect (the main one when none).
GDHandle FindDominantDevice(const Rect& inGlobalRect);
GDHandle GetDeviceList();
GDHandle GetNextDevice(GDHandle inDevice);
SInt16 GetMBarHeight();
// The part of each screen that windows may use (without panels and docks),
// the main screen first; the screens' whole rectangles without a window
// system.
std::vector<Rect> QyAvailableScreenRects();
// The number of screens, for tests.
SInt32 QyCountScreens();
