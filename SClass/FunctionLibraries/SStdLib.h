#pragma once
// Whole-file helpers and small system helpers of the toolkit. The folder,
// system and alias helpers live in SSystemUtilities.h and SAliasUtilities.h,
// opening documents in other programs in SAppLaunch.h; this header brings
// them all.
#include "Platform/Toolbox/Files.h"
// Small helpers that nearly every pane, view and drawing routine calls:
// rectangles and points, patterns and colours, drawing through the recording
// layer, window placement, modifier keys, sounds and pauses. Coordinates are
// QuickDraw's 16-bit integers.
#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SSystemUtilities.h"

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

// The characters the file helpers use.
constexpr char kSlash = '/';
constexpr char kDash = '-';
constexpr char kSpace = ' ';
constexpr char kColon = ':';
constexpr char kEllipses = static_cast<char>(0xC9);   // Mac Roman ellipsis

// The open dialog limited to four file types (0 entries are ignored; all 0
// means any file). True when a file was chosen.
Boolean GetFile(FSSpec& outFile, OSType type1, OSType type2, OSType type3, OSType type4);

// Replaces the file with length bytes of data. The bytes go to a temporary
// file beside it, which takes the file's name only once written and on disk,
// so a failed write leaves the old file as it was. Creator and type are
// accepted and ignored (this file system keeps none). Returns the error of
// the first failing step.
OSErr WriteFile(char* data, long length, FSSpec& file, long creator, long type);
OSErr WriteBlockToFile(char* data, long length, FSSpec& file, long creator, long type);

// The whole data fork in a new handle; null when the file cannot be opened or
// read. Throws 'nilP' (after closing the file) when no handle can be had.
Handle ReadHandleFromFile(FSSpec* file);
// GetFile with the four types, then the file's contents; null when
// cancelled. The chosen file goes to outFile when it is not null.
Handle ReadHandleFromFile(OSType type1, OSType type2, OSType type3, OSType type4, FSSpec* outFile);
// Any file, asked with the title "Read File" and "Select a text file.".
Handle ReadHandleFromTextFile(FSSpec* outFile);

// "No file": volume and directory 0, empty name.
void ClearFSSpec(FSSpec* spec);
// True when volume and directory are both set.
Boolean TestFSSpec(const FSSpec* spec);
Boolean IsDummyFSSpec(const FSSpec* spec);

// True when the item exists and is a folder.
Boolean IsDirectory(FSSpec* item);
// A folder's directory number; dirNFErr (-120) for anything else.
OSErr GetFolderDirID(FSSpec* folder, long* outDirID);
// The running program's own file (/proc/self/exe).
OSErr GetAppSpec(FSSpec* outSpec);
