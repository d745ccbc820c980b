/*
 * Lets callers work with graph windows while holding them as plain LWindow pointers. Calls that
 * need a graph window first cast the pointer down: some accept any GParentGraphWindow, others need
 * the narrower GGraphWindow, and a window of another class turns the call into a no-op or a
 * neutral answer. The plain window calls, such as Select and MoveTo, forward at once and need a
 * non-null window. The service holds no state of its own; one shared instance is handed to
 * GraphWindowService by the install function at the end.
 */
#include "Source/GraphWindow/GraphingPanes/GGraphWindowService.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Source/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/UGraphWindowService.h"

namespace {

// dynamic_cast gives null for a null pointer as well as for a window of the wrong class, so one
// test of the result covers both cases.
GParentGraphWindow* AsGraphWindow(LWindow* window) { return dynamic_cast<GParentGraphWindow*>(window); }
GGraphWindow* AsGatingWindow(LWindow* window) { return dynamic_cast<GGraphWindow*>(window); }

Rect GraphWindowsMainScreen()
{
    // The device counts only when both the handle and the pointer it holds are non-null. Otherwise
    // a rectangle 768 high and 1024 wide stands in, since a Rect runs top, left, bottom, right.
    GDHandle device = GetMainDevice();
    return device != nullptr && *device != nullptr ? (**device).gdRect : Rect{0, 0, 768, 1024};
}

class GGraphWindowService : public IGraphWindowService {
public:
    LWindow* CreateGraphWindow(FSample* sample, FWorkspace* workspace, FGraphNode* node) override
    {
        return GGraphWindow::CreateGGraphWindow(sample, workspace, node);
    }
    void OpenBackgateWindow(FPopulationNode*) override {}
    bool IsGraphWindow(LWindow* window) override { return AsGraphWindow(window) != nullptr; }
    bool IsGatingGraphWindow(LWindow* window) override { return AsGatingWindow(window) != nullptr; }
    LWindow* WindowOf(LPane* pane) override
    {
        // The climb starts at the pane itself, so a pane that is a window answers itself; a null
        // pane or one outside any window gives null.
        for (LPane* at = pane; at != nullptr; at = at->GetSuperView())
            if (auto* window = dynamic_cast<LWindow*>(at)) return window;
        return nullptr;
    }
    bool WillBeDeleted(LWindow* window) override
    {
        GParentGraphWindow* w = AsGraphWindow(window);
        return w != nullptr && w->WillBeDeleted();
    }
    std::vector<LWindow*> GatingGraphWindows() override
    {
        std::vector<LWindow*> all;
        for (GParentGraphWindow* w : GParentGraphWindow::AllGraphWindows())
            if (AsGatingWindow(w) != nullptr && !w->WillBeDeleted()) all.push_back(w);
        return all;
    }
    void Select(LWindow* window) override { window->Select(); }
    // A graph window the person opens comes to the front and takes the keys.
    void Show(LWindow* window) override
    {
        window->Show();
        window->Select();
    }
    void AttemptClose(LWindow* window) override { window->AttemptClose(); }
    Rect GetGlobalBounds(LWindow* window) override
    {
        Rect r;
        window->GetGlobalBounds(r);
        return r;
    }
    Rect GetStructureRect(LWindow* window) override
    {
        Rect r = GetGlobalBounds(window), frame;
        window->GetStructureOffsets(frame);
        // Each offset pushes its edge outward: a top of 100 with an offset of 20 becomes 80, a
        // bottom of 400 with 5 becomes 405. The casts are needed because the sums are int and
        // braces refuse narrowing.
        return Rect{SInt16(r.top - frame.top), SInt16(r.left - frame.left), SInt16(r.bottom + frame.bottom),
                    SInt16(r.right + frame.right)};
    }
    void MoveTo(LWindow* window, Point topLeft) override { window->DoSetPosition(topLeft); }
    void ObeyCommand(LWindow* window, CommandT command, void* param) override { window->ObeyCommand(command, param); }
    void SetGateSequence(LWindow* window, FGraphNode* node) override
    {
        // A graph window that is not a GGraphWindow is passed over silently here and in the
        // polygon and statistics calls below.
        if (GGraphWindow* w = AsGatingWindow(window)) w->SetGateSequence(node);
    }
    Rect GetGraphInfoRect(LWindow* window) override
    {
        if (GParentGraphWindow* w = AsGraphWindow(window)) return w->GetGraphInfoRect();
        const Rect r = GetGlobalBounds(window);
        return Rect{r.top, r.left, 0, 0};
    }
    void SetAxesPopups(LWindow* window) override
    {
        if (GParentGraphWindow* w = AsGraphWindow(window)) w->SetAxesPopups();
    }
    void InvalidateGraph(LWindow* window) override
    {
        if (GParentGraphWindow* w = AsGraphWindow(window)) w->InvalidateGraph();
    }
    void UpdateDimensionMenu(LWindow* window) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->UpdateDimensionMenu();
    }
    void PolygonAdded(LWindow* window) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->PolygonAdded();
    }
    void NodeDeleting(LWindow* window) override
    {
        if (GParentGraphWindow* w = AsGraphWindow(window)) w->NodeDeleting();
    }
    void SelectPolygon(LWindow* window, ObDraw* polygon) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->SelectPolygon(polygon);
    }
    void SelectionChanged(LWindow* window) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->SelectionChanged();
    }
    void RemovePolygon(LWindow* window, ObDraw* polygon) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->RemovePolygon(polygon);
    }
    void PolygonRenamed(LWindow* window, const SString& oldName) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->PolygonRenamed(oldName);
    }
    void ResetStatistics(LWindow* window) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->ResetStatistics();
    }
    Rect DesktopBounds() override
    {
        // Starting from the main screen keeps the result usable when the device list is empty; the
        // loop can only widen it.
        Rect all = GraphWindowsMainScreen();
        for (GDHandle d = GetDeviceList(); d != nullptr; d = GetNextDevice(d))
            if (*d != nullptr) UnionRect(&all, &(**d).gdRect, &all);
        return all;
    }
    Rect ScreenBounds(FWorkspace*) override { return GraphWindowsMainScreen(); }
    void ShoulderToShoulder(FWorkspace* workspace, LWindow* window) override
    {
        if (workspace != nullptr) workspace->ShoulderToShoulder(window, false);
    }
};

}  // namespace

IGraphWindowService& GraphWindows()
{
    // Built on the first call and kept until the program exits, so the reference and the installed
    // pointer stay valid and must not be deleted.
    static GGraphWindowService service;
    return service;
}

void InstallGraphWindowService() { GraphWindowService::Install(&GraphWindows()); }
