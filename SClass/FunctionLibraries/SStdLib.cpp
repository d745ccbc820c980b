#include "SClass/FunctionLibraries/SStdLib.h"

#include "Platform/Framework/UNotificationService.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UPreferencesService.h"

#include <chrono>
#include <utility>
#include <thread>

namespace {
LWindow* StdLibWindow(OpaqueWindowPtr* inWindow) { return reinterpret_cast<LWindow*>(inWindow); }

Rect StdLibPictureFrame(PicHandle inPicture)
{
    Rect frame = {0, 0, 0, 0};
    if (inPicture != nullptr) QDGetPictureBounds(inPicture, &frame);
    return frame;
}

Rect StdLibWindowBounds(OpaqueWindowPtr* inWindow)
{
    Rect bounds = {0, 0, 0, 0};
    if (inWindow != nullptr) StdLibWindow(inWindow)->GetGlobalBounds(bounds);
    return bounds;
}
}  // namespace

short Height(PicHandle inPicture) { return RectHeight(StdLibPictureFrame(inPicture)); }
short Width(PicHandle inPicture) { return RectWidth(StdLibPictureFrame(inPicture)); }
short Height(OpaqueWindowPtr* inWindow) { return RectHeight(StdLibWindowBounds(inWindow)); }
short Width(OpaqueWindowPtr* inWindow) { return RectWidth(StdLibWindowBounds(inWindow)); }

Point Center(const Rect& r)
{
    Point p;
    p.h = static_cast<short>((r.left + r.right) / 2);
    p.v = static_cast<short>((r.top + r.bottom) / 2);
    return p;
}

Point TopLeft(const Rect& r) { return Point{r.top, r.left}; }
Point TopRight(const Rect& r) { return Point{r.top, r.right}; }
Point BottomLeft(const Rect& r) { return Point{r.bottom, r.left}; }

Rect& SortRect(Rect& ioRect)
{
    if (ioRect.right < ioRect.left) std::swap(ioRect.left, ioRect.right);
    if (ioRect.bottom < ioRect.top) std::swap(ioRect.top, ioRect.bottom);
    return ioRect;
}

Rect& SetRectFromDiag(Rect& outRect, Point a, Point b)
{
    outRect.top = a.v;
    outRect.left = a.h;
    outRect.bottom = b.v;
    outRect.right = b.h;
    return SortRect(outRect);
}

void PinPtToRect(const Rect* inRect, Point* ioPoint)
{
    if (ioPoint->h < inRect->left) ioPoint->h = inRect->left;
    if (ioPoint->h > inRect->right) ioPoint->h = inRect->right;
    if (ioPoint->v < inRect->top) ioPoint->v = inRect->top;
    if (ioPoint->v > inRect->bottom) ioPoint->v = inRect->bottom;
}

bool PtCompare(const Point& a, const Point& b) { return a.h == b.h && a.v == b.v; }

Rect GetMainDeviceRect()
{
    Rect r = {0, 0, 0, 0};
    if (GDHandle device = GetMainDevice()) r = (*device)->gdRect;
    r.top = static_cast<short>(r.top + GetMBarHeight());
    return r;
}

short GetLineHeight()
{
    FontInfo info;
    GetFontInfo(&info);
    return static_cast<short>(info.ascent + info.descent + info.leading);
}

const Pattern* Black()
{
    static Pattern sBlack;
    return GetQDGlobalsBlack(&sBlack);
}

const Pattern* White()
{
    static Pattern sWhite;
    return GetQDGlobalsWhite(&sWhite);
}

const Pattern* Gray()
{
    static Pattern sGray;
    return GetQDGlobalsGray(&sGray);
}

void ShadowFrameRect(const Rect* inRect)
{
    sPicGraph.FrameRect(inRect);
    sPicGraph.MoveTo(static_cast<short>(inRect->left + 1), inRect->bottom);
    sPicGraph.LineTo(inRect->right, inRect->bottom);
    sPicGraph.LineTo(inRect->right, static_cast<short>(inRect->top + 1));
}

void FillSelectionRect(const Rect* inRect)
{
    PenState pen;
    RGBColor fore, back;
    GetPenState(&pen);
    GetForeColor(&fore);
    GetBackColor(&back);
    sPicGraph.PenNormal();
    const RGBColor selection = {50000, 50000, 50000};
    sPicGraph.RGBForeColor(&selection);
    sPicGraph.PaintRect(inRect);
    SetPenState(&pen);
    sPicGraph.RGBForeColor(&fore);
    sPicGraph.RGBBackColor(&back);
}

void DrawPic(short h, short v, PicHandle inPicture)
{
    if (inPicture == nullptr) return;
    Rect r;
    SetRect(&r, h, v, static_cast<short>(h + Width(inPicture)), static_cast<short>(v + Height(inPicture)));
    sPicGraph.DrawPicture(inPicture, &r);
}

void DrawCenteredPict(PicHandle inPicture, Point inCenter)
{
    DrawPic(static_cast<short>(inCenter.h - Width(inPicture) / 2),
            static_cast<short>(inCenter.v - Height(inPicture) / 2), inPicture);
}

void NoClipping()
{
    Rect everything;
    SetRect(&everything, -32000, -32000, 32000, 32000);
    ClipRect(&everything);
}

void CenterWindow(OpaqueWindowPtr* inWindow)
{
    if (inWindow == nullptr) return;
    Rect screen = {0, 0, 0, 0};
    if (GDHandle device = GetMainDevice()) screen = (*device)->gdRect;
    screen.top = static_cast<short>(screen.top + 50);
    LWindow* window = StdLibWindow(inWindow);
    Rect bounds;
    window->GetGlobalBounds(bounds);
    Point topLeft;
    topLeft.h = static_cast<short>((Width(screen) - Width(bounds)) / 2);
    topLeft.v = static_cast<short>((Height(screen) - Height(bounds)) / 2);
    window->DoSetPosition(topLeft);
    window->Select();
}

Point GetTopLeft(OpaqueWindowPtr* inWindow) { return TopLeft(StdLibWindowBounds(inWindow)); }

bool IsKeyDown(UInt16 inKeyCode)
{
    KeyMap keys;
    GetKeys(keys);
    return IsKeyDownInMap(keys, inKeyCode);
}


OSErr PlaySound(Boolean inPlay, SInt16)
{
    if (inPlay && !PreferencesService::Get().PreferenceOn(nullptr, "QY_MuteSounds")) SysBeep(1);
    return noErr;
}

void Pause(SInt32 inTicks)
{
    if (inTicks > 0) std::this_thread::sleep_for(std::chrono::microseconds(inTicks * 1000000LL / 60));
}

void TBDAlert()
{
    NotificationService::Get().ShowAlert(kTBDAlertID);
}
