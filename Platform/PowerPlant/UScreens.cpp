/*
 * Presents Qt's screens as a QuickDraw device list. The main device is the head and takes the
 * primary screen's rectangle; the remaining screens live in two parallel vectors, the devices and
 * the pointers to them, and a handle is the address of an element in the second. A refresh
 * rebuilds both vectors, so handles to secondary devices must not be kept across one.
 */
#include "Platform/PowerPlant/UScreens.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/PPQt.h"

#include <QGuiApplication>
#include <QScreen>

#include <vector>

namespace {

// The screens after the main one, each its own device.
std::vector<GDevice>& OtherDevices()
{
    static std::vector<GDevice> devices;
    return devices;
}
std::vector<GDPtr>& OtherDevicePtrs()
{
    static std::vector<GDPtr> ptrs;
    return ptrs;
}

Rect RectOf(const QRect& inRect)
{
    // Right and bottom are computed from the size because they are exclusive here, while QRect's
    // own right() and bottom() lie one less. A 1920 wide screen at left 1920 gets right 3840.
    return Rect{static_cast<SInt16>(inRect.top()), static_cast<SInt16>(inRect.left()),
                static_cast<SInt16>(inRect.top() + inRect.height()), static_cast<SInt16>(inRect.left() + inRect.width())};
}

SInt32 OverlapArea(const Rect& a, const Rect& b)
{
    Rect s;
    if (!SectRect(&a, &b, &s)) return 0;
    // Widened before multiplying: 1920 by 1080 is 2073600, far beyond 16 bits.
    return static_cast<SInt32>(s.right - s.left) * static_cast<SInt32>(s.bottom - s.top);
}

}  // namespace

void QyRefreshScreenDevices()
{
    if (QGuiApplication::instance() == nullptr) return;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return;
    (**GetMainDevice()).gdRect = RectOf(primary->geometry());
    auto& devices = OtherDevices();
    auto& ptrs = OtherDevicePtrs();
    devices.clear();
    ptrs.clear();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        // Copies the main device so that the fields other than the rectangle hold usable values.
        GDevice d = **GetMainDevice();
        d.gdRect = RectOf(screen->geometry());
        devices.push_back(d);
    }
    // Pointers are taken only once the device vector is full, since growing it could move the
    // elements.
    for (GDevice& d : devices) ptrs.push_back(&d);
}

GDHandle GetDeviceList() { return GetMainDevice(); }

GDHandle GetNextDevice(GDHandle inDevice)
{
    auto& ptrs = OtherDevicePtrs();
    if (inDevice == GetMainDevice()) return ptrs.empty() ? nullptr : &ptrs[0];
    for (size_t i = 0; i + 1 < ptrs.size(); ++i)
        if (inDevice == &ptrs[i]) return &ptrs[i + 1];
    // Reached for the last device and for a handle that is not in the list.
    return nullptr;
}

GDHandle FindDominantDevice(const Rect& inGlobalRect)
{
    GDHandle best = GetMainDevice();
    SInt32 bestArea = OverlapArea(inGlobalRect, (**best).gdRect);
    for (GDHandle d = GetNextDevice(GetMainDevice()); d != nullptr; d = GetNextDevice(d)) {
        SInt32 area = OverlapArea(inGlobalRect, (**d).gdRect);
        // Strictly greater, so a tie stays with the earlier device, and a rectangle touching no
        // screen stays with the main one at area 0.
        if (area > bestArea) {
            best = d;
            bestArea = area;
        }
    }
    return best;
}

SInt16 GetMBarHeight() { return 0; }

SInt32 QyCountScreens() { return 1 + static_cast<SInt32>(OtherDevicePtrs().size()); }

std::vector<Rect> QyAvailableScreenRects()
{
    std::vector<Rect> out;
    QScreen* primary = QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    if (primary == nullptr) {
        for (GDHandle d = GetDeviceList(); d != nullptr; d = GetNextDevice(d)) out.push_back((**d).gdRect);
        return out;
    }
    out.push_back(RectOf(primary->availableGeometry()));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) out.push_back(RectOf(screen->availableGeometry()));
    return out;
}
