/*
 * Serves callers that expect graph windows when there are none. Creation returns null, questions
 * about graph windows get false or an empty list, and requests that concern graph contents do
 * nothing. Operations that a plain framework window can perform are passed on to it, and screen
 * geometry comes from the device list. The default service slot hands out one shared instance.
 */
#include "Source/Workspace/Nodes/UGraphWindowService.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"

namespace {

Rect MainScreen()
{
    // The fallback also covers an emptied handle. The order is top, left, bottom, right, so it is
    // 1024 wide and 768 high.
    GDHandle device = GetMainDevice();
    return device != nullptr && *device != nullptr ? (**device).gdRect : Rect{0, 0, 768, 1024};
}

// No graph windows: plain framework windows, the main screen.
class HeadlessGraphWindowService : public IGraphWindowService {
public:
    LWindow* CreateGraphWindow(FSample*, FWorkspace*, FGraphNode*) override { return nullptr; }
    void OpenBackgateWindow(FPopulationNode*) override {}
    bool IsGraphWindow(LWindow*) override { return false; }
    bool IsGatingGraphWindow(LWindow*) override { return false; }
    LWindow* WindowOf(LPane* pane) override
    {
        // The walk starts at the pane itself, so a window passed in is returned as its own window;
        // a null pane gives null.
        for (LPane* at = pane; at != nullptr; at = at->GetSuperView())
            if (auto* window = dynamic_cast<LWindow*>(at)) return window;
        return nullptr;
    }
    bool WillBeDeleted(LWindow*) override { return false; }
    std::vector<LWindow*> GatingGraphWindows() override { return {}; }
    // This and the other forwarding methods use the window unchecked, so it must not be null.
    void Select(LWindow* window) override { window->Select(); }
    void Show(LWindow* window) override { window->Show(); }
    void AttemptClose(LWindow* window) override { window->AttemptClose(); }
    Rect GetGlobalBounds(LWindow* window) override
    {
        Rect r;
        window->GetGlobalBounds(r);
        return r;
    }
    Rect GetStructureRect(LWindow* window) override
    {
        // The offsets widen the content bounds on each side. Bounds 100, 100, 300, 400 with
        // offsets 22, 1, 1, 1 give 78, 99, 301, 401.
        Rect r = GetGlobalBounds(window), frame;
        window->GetStructureOffsets(frame);
        return Rect{SInt16(r.top - frame.top), SInt16(r.left - frame.left), SInt16(r.bottom + frame.bottom),
                    SInt16(r.right + frame.right)};
    }
    void MoveTo(LWindow* window, Point topLeft) override { window->DoSetPosition(topLeft); }
    void ObeyCommand(LWindow* window, CommandT command, void* param) override
    {
        window->ObeyCommand(command, param);
    }
    void SetGateSequence(LWindow*, FGraphNode*) override {}
    Rect GetGraphInfoRect(LWindow* window) override
    {
        // Only the top left corner is filled in; bottom and right are zero.
        const Rect r = GetGlobalBounds(window);
        return Rect{r.top, r.left, 0, 0};
    }
    void SetAxesPopups(LWindow*) override {}
    void InvalidateGraph(LWindow*) override {}
    void UpdateDimensionMenu(LWindow*) override {}
    void PolygonAdded(LWindow*) override {}
    void NodeDeleting(LWindow*) override {}
    void SelectPolygon(LWindow*, ObDraw*) override {}
    void SelectionChanged(LWindow*) override {}
    void RemovePolygon(LWindow*, ObDraw*) override {}
    void PolygonRenamed(LWindow*, const SString&) override {}
    void ResetStatistics(LWindow*) override {}
    Rect DesktopBounds() override
    {
        // Starting from the main screen keeps the result usable with an empty device list. A
        // second screen at 0, 1024, 768, 2048 widens 0, 0, 768, 1024 to 0, 0, 768, 2048.
        Rect all = MainScreen();
        for (GDHandle d = GetDeviceList(); d != nullptr; d = GetNextDevice(d))
            if (*d != nullptr) UnionRect(&all, &(**d).gdRect, &all);
        return all;
    }
    Rect ScreenBounds(FWorkspace*) override { return MainScreen(); }
    void ShoulderToShoulder(FWorkspace*, LWindow*) override {}
};

}  // namespace

template <>
IGraphWindowService& ServiceSlot<IGraphWindowService>::Default()
{
    static HeadlessGraphWindowService service;
    return service;
}
