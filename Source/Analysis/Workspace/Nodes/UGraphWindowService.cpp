/*
 * Carries out the graph window service with framework windows and the screen device list. Most
 * calls go straight to the window passed in, which must not be null; WindowOf finds that window
 * from a pane inside it. The rectangles are in global coordinates.
 */
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"

namespace {

// Without a main device, a screen 768 high and 1024 wide is assumed.
Rect MainScreen()
{
    GDHandle device = GetMainDevice();
    return device != nullptr && *device != nullptr ? (**device).gdRect : Rect{0, 0, 768, 1024};
}

}  // namespace

// The search starts at the pane itself, so a window passed in is its own answer.
LWindow* FrameworkGraphWindowService::WindowOf(LPane* pane)
{
    for (LPane* at = pane; at != nullptr; at = at->GetSuperView())
        if (auto* window = dynamic_cast<LWindow*>(at)) return window;
    return nullptr;
}

void FrameworkGraphWindowService::Select(LWindow* window) { window->Select(); }
void FrameworkGraphWindowService::Show(LWindow* window) { window->Show(); }
void FrameworkGraphWindowService::AttemptClose(LWindow* window) { window->AttemptClose(); }

Rect FrameworkGraphWindowService::GetGlobalBounds(LWindow* window)
{
    Rect r;
    window->GetGlobalBounds(r);
    return r;
}

Rect FrameworkGraphWindowService::GetStructureRect(LWindow* window)
{
    Rect r = GetGlobalBounds(window), frame;
    window->GetStructureOffsets(frame);
    // The offsets are frame widths, growing the content outward: top 100 with offset 20 gives 80,
    // bottom 500 with offset 5 gives 505.
    return Rect{SInt16(r.top - frame.top), SInt16(r.left - frame.left), SInt16(r.bottom + frame.bottom),
                SInt16(r.right + frame.right)};
}

void FrameworkGraphWindowService::MoveTo(LWindow* window, Point topLeft) { window->DoSetPosition(topLeft); }

void FrameworkGraphWindowService::ObeyCommand(LWindow* window, CommandT command, void* param)
{
    window->ObeyCommand(command, param);
}

Rect FrameworkGraphWindowService::GetGraphInfoRect(LWindow* window)
{
    const Rect r = GetGlobalBounds(window);
    // Only the top left corner carries meaning; bottom and right stay 0.
    return Rect{r.top, r.left, 0, 0};
}

Rect FrameworkGraphWindowService::DesktopBounds()
{
    // Starting from the main screen keeps the result usable when the device list is empty.
    Rect all = MainScreen();
    for (GDHandle d = GetDeviceList(); d != nullptr; d = GetNextDevice(d))
        if (*d != nullptr) UnionRect(&all, &(**d).gdRect, &all);
    return all;
}

Rect FrameworkGraphWindowService::ScreenBounds(FWorkspace*) { return MainScreen(); }

template <>
IGraphWindowService& ServiceSlot<IGraphWindowService>::Default()
{
    static FrameworkGraphWindowService service;
    return service;
}
