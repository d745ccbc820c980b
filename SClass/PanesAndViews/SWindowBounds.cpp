/*
 * Finds the screen a window belongs to and moves or shrinks the window so that it fits there. The
 * first group of functions computes on plain rectangles, and the second feeds them with the bounds
 * of real windows and devices. KeepWindowOnScreen picks the device, moves the window if it sticks
 * out, and resizes it only if it still does. Two rectangles must be kept apart throughout: tests
 * use the window with its title bar, while positions and sizes that are set are those of the
 * content alone.
 */
#include "SClass/PanesAndViews/SWindowBounds.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UScreens.h"

#include <algorithm>

namespace {

// Both lists run in step: an index found among the rectangles also picks the device.
struct SScreenDevices {
    std::vector<GDHandle> devices;
    std::vector<Rect> rects;
};

SScreenDevices SActiveScreens()
{
    SScreenDevices out;
    for (GDHandle d = GetDeviceList(); d != nullptr; d = GetNextDevice(d)) {
        out.devices.push_back(d);
        out.rects.push_back((**d).gdRect);
    }
    return out;
}

SInt16 SMenuBarOn(GDHandle inDevice) { return inDevice == GetMainDevice() ? GetMBarHeight() : 0; }

SInt64 SOverlap(const Rect& a, const Rect& b)
{
    Rect s;
    if (!SectRect(&a, &b, &s)) return 0;
    // One side is widened before multiplying, because two sides of up to 65535 would overflow 32
    // bits.
    return static_cast<SInt64>(s.right - s.left) * (s.bottom - s.top);
}

Rect SContentRect(LWindow* inWindow)
{
    Rect r;
    inWindow->GetGlobalBounds(r);
    return r;
}

}  // namespace

// --- computations -----------------------------------------------------------------------

SInt32 SGreatestScreenIndex(const Rect& inWindow, const std::vector<Rect>& inScreens)
{
    SInt32 best = -1;
    SInt64 bestArea = 0;
    for (size_t i = 0; i < inScreens.size(); ++i) {
        SInt64 area = SOverlap(inWindow, inScreens[i]);
        // The strict test from 0 means that a screen merely touched does not count, that the first
        // of equals wins, and that the result is -1 when the window is on no screen.
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<SInt32>(i);
        }
    }
    return best;
}

SInt32 SClosestScreenIndex(const Rect& inWindow, const std::vector<Rect>& inScreens)
{
    // Doubled centres keep the halves exact.
    auto centre2 = [](const Rect& r) { return std::pair<SInt64, SInt64>{SInt64{r.left} + r.right, SInt64{r.top} + r.bottom}; };
    auto [wx, wy] = centre2(inWindow);
    SInt32 best = -1;
    SInt64 bestDistance = 0;
    for (size_t i = 0; i < inScreens.size(); ++i) {
        auto [sx, sy] = centre2(inScreens[i]);
        SInt64 d = (sx - wx) * (sx - wx) + (sy - wy) * (sy - wy);
        // The first screen is taken whatever its distance, so -1 comes back only for an empty
        // list. Squared distances are enough for comparing.
        if (best < 0 || d < bestDistance) {
            best = static_cast<SInt32>(i);
            bestDistance = d;
        }
    }
    return best;
}

Boolean SRectOutOfBounds(const Rect& r, const Rect& inBounds, SInt16 inMenuBar)
{
    return r.right > inBounds.right || r.bottom > inBounds.bottom || r.left < inBounds.left ||
           r.top < inBounds.top + inMenuBar;
}

Point SInboundsPosition(const Rect& r, SInt16 inTitleHeight, const Rect& inBounds, SInt16 m)
{
    // r includes the title bar, but the returned position is that of the content beneath it, hence
    // the added title height. An axis that needs no change keeps its present position.
    SInt32 left = r.left, top = r.top + inTitleHeight;
    const SInt32 width = r.right - r.left, height = r.bottom - r.top;
    if (width > inBounds.right - inBounds.left || height > inBounds.bottom - inBounds.top - m) {
        // Too large: only the left and top edges are brought in.
        if (r.left < inBounds.left) left = inBounds.left + 4;
        if (r.top < inBounds.top + m) top = inBounds.top + m + inTitleHeight + 4;
    } else {
        // The window stops 4 pixels inside the edge: one 200 wide that passes the right edge of a
        // screen ending at 1000 gets left 1000 - 200 - 4 = 796.
        if (r.left < inBounds.left)
            left = inBounds.left + 4;
        else if (r.right > inBounds.right)
            left = inBounds.right - width - 4;
        // With a screen top of 0, a menu bar of 20 and a title of 19, the content goes to 43, so
        // the title bar starts at 24, just below the menu bar.
        if (r.top < inBounds.top + m)
            top = inBounds.top + m + inTitleHeight + 4;
        else if (r.bottom > inBounds.bottom)
            top = inBounds.bottom - height - 4 + m;
    }
    Point p;
    p.h = static_cast<SInt16>(left);
    p.v = static_cast<SInt16>(top);
    return p;
}

SDimension16 SInboundsSize(SDimension16 inSize, const Rect& inBounds, SInt16 inMenuBar, SInt16 inTitleHeight)
{
    SDimension16 size = inSize;
    // Each dimension is cut only if it exceeds the screen's: a width of 1200 on a screen 1000 wide
    // becomes 992. A height that is cut also leaves room for the menu bar and title.
    if (size.width > inBounds.right - inBounds.left) size.width = static_cast<SInt16>(inBounds.right - inBounds.left - 8);
    if (size.height > inBounds.bottom - inBounds.top)
        size.height = static_cast<SInt16>(inBounds.bottom - inBounds.top - 8 - inMenuBar - inTitleHeight);
    return size;
}

Boolean SRectTitleOnScreens(const Rect& inRect, const std::vector<Rect>& inScreens)
{
    Rect strip = inRect;
    // Only the top 16 rows count, and one pixel of them on a screen is enough. A rectangle without
    // width is never on screen.
    strip.bottom = static_cast<SInt16>(inRect.top + 16);
    if (strip.right <= strip.left) return false;
    for (const Rect& screen : inScreens)
        if (SOverlap(strip, screen) > 0) return true;
    return false;
}

Rect SPlaceOnScreens(const Rect& inContent, SInt16 inTitleHeight, Boolean inResizable,
                     const std::vector<Rect>& inScreens, SInt16 inMenuBar)
{
    SInt32 screen = SGreatestScreenIndex(inContent, inScreens);
    // A window on no screen goes to the nearest one; with no screens at all it is returned
    // unchanged.
    if (screen < 0) screen = SClosestScreenIndex(inContent, inScreens);
    if (screen < 0) return inContent;
    const Rect& bounds = inScreens[static_cast<size_t>(screen)];
    // The caller must list the screen with the menu bar first, since index 0 stands for it here.
    const SInt16 m = screen == 0 ? inMenuBar : 0;
    Rect content = inContent;
    // The lambda reads content by reference, so each call measures the rectangle as moved so far.
    auto windowRect = [&] {
        Rect r = content;
        r.top = static_cast<SInt16>(r.top - inTitleHeight);
        return r;
    };
    if (!SRectOutOfBounds(windowRect(), bounds, m)) return content;
    Point at = SInboundsPosition(windowRect(), inTitleHeight, bounds, m);
    OffsetRect(&content, static_cast<short>(at.h - content.left), static_cast<short>(at.v - content.top));
    // Shrinking comes after the move because it keeps the top left corner and only pulls in the
    // right and bottom edges.
    if (SRectOutOfBounds(windowRect(), bounds, m) && inResizable) {
        SDimension16 size = {static_cast<SInt16>(content.right - content.left),
                             static_cast<SInt16>(content.bottom - content.top)};
        size = SInboundsSize(size, bounds, m, screen == 0 ? inTitleHeight : 0);
        content.right = static_cast<SInt16>(content.left + size.width);
        content.bottom = static_cast<SInt16>(content.top + size.height);
    }
    return content;
}

// --- on windows -------------------------------------------------------------------------

SInt16 GetWTitleHeight(LWindow* inWindow)
{
    if (inWindow == nullptr) return 0;
    // A hidden window is not asked for its structure offsets; 19 is assumed for its title bar.
    if (!inWindow->IsVisible()) return 19;
    Rect offsets;
    inWindow->GetStructureOffsets(offsets);
    return offsets.top;
}

void GetWindowRect(LWindow* inWindow, Rect* outRect)
{
    if (inWindow == nullptr || outRect == nullptr) return;
    *outRect = SContentRect(inWindow);
    outRect->top = static_cast<SInt16>(outRect->top - GetWTitleHeight(inWindow));
}

GDHandle GetGreatestDevice(LWindow* inWindow)
{
    if (inWindow == nullptr) return nullptr;
    SScreenDevices screens = SActiveScreens();
    SInt32 i = SGreatestScreenIndex(SContentRect(inWindow), screens.rects);
    return i < 0 ? nullptr : screens.devices[static_cast<size_t>(i)];
}

GDHandle GetClosestDevice(LWindow* inWindow)
{
    if (inWindow == nullptr) return nullptr;
    SScreenDevices screens = SActiveScreens();
    SInt32 i = SClosestScreenIndex(SContentRect(inWindow), screens.rects);
    return i < 0 ? nullptr : screens.devices[static_cast<size_t>(i)];
}

GDHandle GetOwningDevice(LWindow* inWindow)
{
    GDHandle d = GetGreatestDevice(inWindow);
    return d != nullptr ? d : GetClosestDevice(inWindow);
}

Boolean OutOfBoundsRect(GDHandle inDevice, LWindow* inWindow, const Rect& inBounds)
{
    if (inWindow == nullptr) return false;
    // Cleared first because GetWindowRect leaves its output untouched when it is given a null
    // pointer.
    Rect r{};
    GetWindowRect(inWindow, &r);
    return SRectOutOfBounds(r, inBounds, SMenuBarOn(inDevice));
}

void MoveInbounds(LWindow* inWindow, GDHandle inDevice, const Rect& inBounds)
{
    if (inWindow == nullptr) return;
    Rect r;
    GetWindowRect(inWindow, &r);
    // DoSetPosition receives the content's corner, which SInboundsPosition works out from the
    // rectangle with the title bar.
    inWindow->DoSetPosition(SInboundsPosition(r, GetWTitleHeight(inWindow), inBounds, SMenuBarOn(inDevice)));
}

void ResizeInbounds(LWindow* inWindow, GDHandle inDevice, const Rect& inBounds)
{
    if (inWindow == nullptr || !inWindow->HasAttribute(windAttr_Resizable)) return;
    Rect content = SContentRect(inWindow);
    SDimension16 size = {static_cast<SInt16>(content.right - content.left), static_cast<SInt16>(content.bottom - content.top)};
    bool main = inDevice == GetMainDevice();
    // The title height is taken off only on the main device, as SPlaceOnScreens does for its first
    // screen.
    size = SInboundsSize(size, inBounds, SMenuBarOn(inDevice), main ? GetWTitleHeight(inWindow) : 0);
    content.right = static_cast<SInt16>(content.left + size.width);
    content.bottom = static_cast<SInt16>(content.top + size.height);
    inWindow->DoSetBounds(content);
}

// A null window yields no device and ends here. The bounds are tested again after the move, so a
// window that fits once moved keeps its size, and one that is not resizable is only moved.
void KeepWindowOnScreen(LWindow* inWindow)
{
    GDHandle device = GetOwningDevice(inWindow);
    if (device == nullptr) return;
    const Rect bounds = (**device).gdRect;
    if (!OutOfBoundsRect(device, inWindow, bounds)) return;
    MoveInbounds(inWindow, device, bounds);
    if (OutOfBoundsRect(device, inWindow, bounds)) ResizeInbounds(inWindow, device, bounds);
}

// Panels and docks cover part of a screen: a title bar under them cannot be
// grabbed.
Boolean IsRectOnScreen(const Rect& inRect) { return SRectTitleOnScreens(inRect, QyAvailableScreenRects()); }

Boolean CheckIfRectOnscreen(Rect inRect, bool) { return IsRectOnScreen(inRect); }

SInt32 GrowLiveWindow(LWindow* inWindow, void*, Point, Rect* inLimits)
{
    if (inWindow == nullptr || inLimits == nullptr) return 0;
    // The limits' bottom and right are one past the largest size.
    Rect minMax = {inLimits->top, inLimits->left, static_cast<SInt16>(inLimits->bottom - 1),
                   static_cast<SInt16>(inLimits->right - 1)};
    // The limits must be stored before ApplySizeLimits can use them. No drag is tracked here, and
    // the result is 0 on every path.
    inWindow->SetMinMaxSize(minMax);
    inWindow->ApplySizeLimits();
    return 0;
}
