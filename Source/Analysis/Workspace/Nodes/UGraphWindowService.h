#pragma once
// What a graph node asks of its graph windows and of the desktop. The graph
// windows answer for themselves once they exist; the headless default makes
// no graph windows and treats any other window as a plain framework window.
#include "Platform/Framework/UServices.h"
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class FGraphNode;
class FPopulationNode;
class FSample;
class FWorkspace;
class LPane;
class LWindow;
class ObDraw;
class SString;

class IGraphWindowService {
public:
    virtual ~IGraphWindowService() = default;

    // ---- making windows ----
    // A new hidden graph window of node (the master) for the sample; null
    // when none can be made.
    virtual LWindow* CreateGraphWindow(FSample* sample, FWorkspace* workspace, FGraphNode* node) = 0;
    // The back-gating window of the population (none when null).
    virtual void OpenBackgateWindow(FPopulationNode* population) = 0;

    // ---- what a window is ----
    // A graph window of any kind.
    virtual bool IsGraphWindow(LWindow* window) = 0;
    // A graph window that draws gates (the kind that takes new outlines and
    // has a dimension menu).
    virtual bool IsGatingGraphWindow(LWindow* window) = 0;
    // The window that holds pane (the pane itself when it is one); null
    // when none.
    virtual LWindow* WindowOf(LPane* pane) = 0;
    // The window is on its way out.
    virtual bool WillBeDeleted(LWindow* window) = 0;
    // Every gating graph window of the program, front to back.
    virtual std::vector<LWindow*> GatingGraphWindows() = 0;

    // ---- plain window operations ----
    virtual void Select(LWindow* window) = 0;
    virtual void Show(LWindow* window) = 0;
    // May close the window, which then tells its node (WindowClosing).
    virtual void AttemptClose(LWindow* window) = 0;
    virtual Rect GetGlobalBounds(LWindow* window) = 0;
    // The window with its frame, in global coordinates.
    virtual Rect GetStructureRect(LWindow* window) = 0;
    virtual void MoveTo(LWindow* window, Point topLeft) = 0;
    // A command (kGraphSpecChangedCommand, kReplotGraphCommand) told to the
    // window.
    virtual void ObeyCommand(LWindow* window, CommandT command, void* param) = 0;

    // ---- graph-window operations ----
    virtual void SetGateSequence(LWindow* window, FGraphNode* node) = 0;
    // The window's global top and left, and its graph's height and width in
    // the places of bottom and right.
    virtual Rect GetGraphInfoRect(LWindow* window) = 0;
    virtual void SetAxesPopups(LWindow* window) = 0;
    virtual void InvalidateGraph(LWindow* window) = 0;
    virtual void UpdateDimensionMenu(LWindow* window) = 0;
    virtual void PolygonAdded(LWindow* window) = 0;
    // The node of the window goes.
    virtual void NodeDeleting(LWindow* window) = 0;
    // A child population's outline shows selected in the window.
    virtual void SelectPolygon(LWindow* window, ObDraw* polygon) = 0;
    // The window's selection of outlines changed.
    virtual void SelectionChanged(LWindow* window) = 0;
    // A child population's outline leaves the window.
    virtual void RemovePolygon(LWindow* window, ObDraw* polygon) = 0;
    // A child population's outline, formerly named oldName, was renamed.
    virtual void PolygonRenamed(LWindow* window, const SString& oldName) = 0;
    // The window recomputes and redraws the statistics it shows.
    virtual void ResetStatistics(LWindow* window) = 0;
    // Whether the window already showed the notices it shows once (the
    // warning about events on the axes); a window that takes the place of
    // another one after an undo takes that over rather than telling again.
    virtual bool NoticesTold(LWindow*) { return false; }
    virtual void SetNoticesTold(LWindow*, bool) {}

    // ---- the desktop ----
    // The bounds of the whole desktop.
    virtual Rect DesktopBounds() = 0;
    // The screen that holds most of the workspace's window.
    virtual Rect ScreenBounds(FWorkspace* workspace) = 0;
    // The workspace places window beside its own window.
    virtual void ShoulderToShoulder(FWorkspace* workspace, LWindow* window) = 0;
};

// Plain framework windows on the main screen and no graph windows: the
// default without the graph-window subsystem, and the base of the real
// service, which adds what graph windows do.
class FrameworkGraphWindowService : public IGraphWindowService {
public:
    LWindow* CreateGraphWindow(FSample*, FWorkspace*, FGraphNode*) override { return nullptr; }
    void OpenBackgateWindow(FPopulationNode*) override {}
    bool IsGraphWindow(LWindow*) override { return false; }
    bool IsGatingGraphWindow(LWindow*) override { return false; }
    LWindow* WindowOf(LPane* pane) override;
    bool WillBeDeleted(LWindow*) override { return false; }
    std::vector<LWindow*> GatingGraphWindows() override { return {}; }
    void Select(LWindow* window) override;
    void Show(LWindow* window) override;
    void AttemptClose(LWindow* window) override;
    Rect GetGlobalBounds(LWindow* window) override;
    Rect GetStructureRect(LWindow* window) override;
    void MoveTo(LWindow* window, Point topLeft) override;
    void ObeyCommand(LWindow* window, CommandT command, void* param) override;
    void SetGateSequence(LWindow*, FGraphNode*) override {}
    Rect GetGraphInfoRect(LWindow* window) override;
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
    Rect DesktopBounds() override;
    Rect ScreenBounds(FWorkspace*) override;
    void ShoulderToShoulder(FWorkspace*, LWindow*) override {}
};
using GraphWindowService = ServiceSlot<IGraphWindowService>;
