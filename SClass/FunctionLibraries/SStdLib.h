#pragma once
// Small helpers that nearly every pane, view and drawing routine calls:
// rectangles and points, patterns and colours, drawing through the recording
// layer, window placement, modifier keys, sounds and pauses. Coordinates are
// QuickDraw's 16-bit integers.
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacTypes.h"

struct OpaqueWindowPtr;

// ---- rectangles and points ----
// bottom - top and right - left, negative for an unsorted rectangle. The
// geometry's own sizes, under the toolkit's names.
inline short Height(const Rect& r) { return RectHeight(r); }
inline short Width(const Rect& r) { return RectWidth(r); }
// The picture's frame.
short Height(PicHandle inPicture);
short Width(PicHandle inPicture);
// The window's content.
short Height(OpaqueWindowPtr* inWindow);
short Width(OpaqueWindowPtr* inWindow);

// ((left + right) / 2, (top + bottom) / 2), halves truncated toward zero.
Point Center(const Rect& r);
Point TopLeft(const Rect& r);
Point TopRight(const Rect& r);
Point BottomLeft(const Rect& r);
// Swaps left/right and top/bottom where they are the wrong way round.
Rect& SortRect(Rect& ioRect);
// Top-left from a, bottom-right from b, then sorted.
Rect& SetRectFromDiag(Rect& outRect, Point a, Point b);
// Clamps the point into the rectangle, both edges inclusive.
void PinPtToRect(const Rect* inRect, Point* ioPoint);
bool PtCompare(const Point& a, const Point& b);
inline SInt32 Square(SInt32 n) { return n * n; }
// The main screen less the menu bar.
Rect GetMainDeviceRect();
// Ascent + descent + leading of the current port's font.
short GetLineHeight();

// ---- patterns and colours ----
// Static copies of QuickDraw's patterns, filled at each call.
const Pattern* Black();
const Pattern* White();
const Pattern* Gray();
inline RGBColor MakeColor(short r, short g, short b)
{
    return RGBColor{static_cast<UInt16>(r), static_cast<UInt16>(g), static_cast<UInt16>(b)};
}

// ---- drawing through the recording layer ----
// Frames the rectangle and draws a one-pixel shadow below and to the right.
void ShadowFrameRect(const Rect* inRect);
// Paints the rectangle in the selection grey (50000), pen and colours kept.
void FillSelectionRect(const Rect* inRect);
// The picture at its own size with its top-left at (h, v).
void DrawPic(short h, short v, PicHandle inPicture);
void DrawCenteredPict(PicHandle inPicture, Point inCenter);
// Direct QuickDraw: the clip becomes (-32000, -32000, 32000, 32000).
void NoClipping();

// ---- windows ----
// Centres the window on the main screen less a 50-pixel strip at the top
// (the strip is not added to the position) and brings it to the front.
void CenterWindow(OpaqueWindowPtr* inWindow);
// Global position of the window's content origin.
Point GetTopLeft(OpaqueWindowPtr* inWindow);

// ---- keys, sound, time ----
// Bit (code mod 8) of byte (code div 8) of the key map, which follows the
// event pump's modifiers.
bool IsKeyDown(UInt16 inKeyCode);
// Key codes 55, 56, 58 and 59 of the map: the framework's own tests.
inline bool CmdKeyDown() { return CommandKeyIsDown(); }
inline bool ShiftKeyDown() { return ShiftKeyIsDown(); }
inline bool OptionKeyDown() { return OptionKeyIsDown(); }
inline bool ControlKeyDown() { return ControlKeyIsDown(); }
// Plays the platform alert when inPlay is set and QY_MuteSounds is off; the
// sound IDs of the old resources all map onto it. 0 always.
OSErr PlaySound(Boolean inPlay, SInt16 inSoundID);
// Waits inTicks sixtieths of a second.
void Pause(SInt32 inTicks);

// Alert 4000: the feature is not available. Returns when dismissed.
void TBDAlert();

constexpr SInt16 kTBDAlertID = 4000;
