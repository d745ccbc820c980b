/*
 * Answers requests about graph windows that arrive as plain LWindow pointers. Where a request
 * needs a graph window, the pointer is cast to the class that can carry it out and the call is
 * forwarded; a window of the wrong kind gets false, a default or no action. The service keeps no
 * state of its own, as flags and settings stay in the windows and their panes. GraphWindows
 * returns the one shared object, and InstallGraphWindowService has to run before
 * GraphWindowService can pass requests to it.
 */
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Source/UI/GraphWindow/FBackGateAnalysis.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"

namespace {

// dynamic_cast gives null for a null window as well as for one of another class, so a single test
// of the result covers both.
GParentGraphWindow* AsGraphWindow(LWindow* window) { return dynamic_cast<GParentGraphWindow*>(window); }
GGraphWindow* AsGatingWindow(LWindow* window) { return dynamic_cast<GGraphWindow*>(window); }

class GGraphWindowService : public FrameworkGraphWindowService {
public:
    LWindow* CreateGraphWindow(FSample* sample, FWorkspace* workspace, FGraphNode* node) override
    {
        return GGraphWindow::CreateGGraphWindow(sample, workspace, node);
    }
    void OpenBackgateWindow(FPopulationNode* population) override { FBackGateAnalysis::CreateAnalysis(population); }
    bool IsGraphWindow(LWindow* window) override { return AsGraphWindow(window) != nullptr; }
    bool IsGatingGraphWindow(LWindow* window) override { return AsGatingWindow(window) != nullptr; }
    // False also comes back for a window that is no graph window, so it does not prove that a live
    // graph window is there.
    bool WillBeDeleted(LWindow* window) override
    {
        GParentGraphWindow* w = AsGraphWindow(window);
        return w != nullptr && w->WillBeDeleted();
    }
    std::vector<LWindow*> GatingGraphWindows() override
    {
        // Built anew at each call, without the windows already marked for deletion. The pointers
        // are borrowed and hold good only while the windows exist.
        std::vector<LWindow*> all;
        for (GParentGraphWindow* w : GParentGraphWindow::AllGraphWindows())
            if (AsGatingWindow(w) != nullptr && !w->WillBeDeleted()) all.push_back(w);
        return all;
    }
    // A graph window the person opens comes to the front and takes the keys.
    void Show(LWindow* window) override
    {
        // The window is used directly here, with no cast to filter out null, so the caller has to
        // pass a real one.
        window->Show();
        window->Select();
    }
    void SetGateSequence(LWindow* window, FGraphNode* node) override
    {
        if (GGraphWindow* w = AsGatingWindow(window)) w->SetGateSequence(node);
    }
    Rect GetGraphInfoRect(LWindow* window) override
    {
        if (GParentGraphWindow* w = AsGraphWindow(window)) return w->GetGraphInfoRect();
        return FrameworkGraphWindowService::GetGraphInfoRect(window);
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
    bool NoticesTold(LWindow* window) override
    {
        // The flag lives in the graph pane; without a pane the answer is false, and SetNoticesTold
        // drops the value.
        GParentGraphWindow* w = AsGraphWindow(window);
        GGraphPane* pane = w != nullptr ? w->GetGraphPane() : nullptr;
        return pane != nullptr && pane->AxisWarningShown();
    }
    void SetNoticesTold(LWindow* window, bool told) override
    {
        GParentGraphWindow* w = AsGraphWindow(window);
        if (GGraphPane* pane = w != nullptr ? w->GetGraphPane() : nullptr) pane->SetAxisWarningShown(told);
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
    void ShoulderToShoulder(FWorkspace* workspace, LWindow* window) override
    {
        // The work is the workspace's, so the window goes through uncast and only a null workspace
        // is caught here.
        if (workspace != nullptr) workspace->ShoulderToShoulder(window, false);
    }
};

}  // namespace

IGraphWindowService& GraphWindows()
{
    // Built at the first call and kept until the program ends, so the address given to Install
    // stays valid.
    static GGraphWindowService service;
    return service;
}

void InstallGraphWindowService() { GraphWindowService::Install(&GraphWindows()); }
