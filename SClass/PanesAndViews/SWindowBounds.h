#pragma once
// Keeping windows on a screen, and live resizing. The bounds functions work
// over the screens' geometry (global coordinates); the functions on plain
// rectangles and screen lists below them are what they compute with.
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/QuickDraw/QDOffscreen.h"

#include <vector>

// Height of the window's title bar: 0 for no window, 19 while it is not
// shown (the window manager has no frame for it yet).
SInt16 GetWTitleHeight(LWindow* inWindow);
// The content in global coordinates with the title bar added on top.
void GetWindowRect(LWindow* inWindow, Rect* outRect);
// The screen holding the largest part of the window; null when none does.
GDHandle GetGreatestDevice(LWindow* inWindow);
// The screen whose centre lies nearest the window's centre.
GDHandle GetClosestDevice(LWindow* inWindow);
GDHandle GetOwningDevice(LWindow* inWindow);
Boolean OutOfBoundsRect(GDHandle inDevice, LWindow* inWindow, const Rect& inBounds);
// Moves the window 4 pixels inside the edges it crosses (best effort: some
// window systems ignore moves).
void MoveInbounds(LWindow* inWindow, GDHandle inDevice, const Rect& inBounds);
// Makes a resizable window 8 pixels smaller than the bounds where it is larger.
void ResizeInbounds(LWindow* inWindow, GDHandle inDevice, const Rect& inBounds);
// What the window list does: move onto the owning screen, then shrink.
void KeepWindowOnScreen(LWindow* inWindow);

// Whether a remembered window rectangle is still usable: its top 16 pixels
// (the title bar) overlap the usable part of some screen. The second argument is not used.
Boolean IsRectOnScreen(const Rect& inRect);
Boolean CheckIfRectOnscreen(Rect inRect, bool inUnused = false);

// Live resizing: the window manager resizes the window live, so this hands
// it the limits (top minimum height, left minimum width, bottom and right
// the maxima plus 1) and answers 0, the answer of a finished live resize.
SInt32 GrowLiveWindow(LWindow* inWindow, void* inMacWindow, Point inStartGlobal, Rect* inLimits);

// --- the computations ---------------------------------------------------------------------

// Index of the screen with the largest overlap (the first of equals); -1 for none.
SInt32 SGreatestScreenIndex(const Rect& inWindow, const std::vector<Rect>& inScreens);
// Index of the screen whose centre is nearest the window's (the first of
// equals); -1 without screens.
SInt32 SClosestScreenIndex(const Rect& inWindow, const std::vector<Rect>& inScreens);
// inWindowRect includes the title bar; inMenuBar counts on the main screen only.
Boolean SRectOutOfBounds(const Rect& inWindowRect, const Rect& inBounds, SInt16 inMenuBar);
// The new top-left of the content.
Point SInboundsPosition(const Rect& inWindowRect, SInt16 inTitleHeight, const Rect& inBounds, SInt16 inMenuBar);
// The new content size; inMenuBar and inTitleHeight count on the main screen only.
SDimension16 SInboundsSize(SDimension16 inSize, const Rect& inBounds, SInt16 inMenuBar, SInt16 inTitleHeight);
// IsRectOnScreen on a screen list.
Boolean SRectTitleOnScreens(const Rect& inRect, const std::vector<Rect>& inScreens);
// The whole of KeepWindowOnScreen on a screen list (the first is the main
// screen): the content rectangle the window gets.
Rect SPlaceOnScreens(const Rect& inContent, SInt16 inTitleHeight, Boolean inResizable,
                     const std::vector<Rect>& inScreens, SInt16 inMenuBar);
