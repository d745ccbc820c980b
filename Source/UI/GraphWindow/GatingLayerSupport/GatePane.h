#pragma once
// GatePane: the gating layer of a graph window ('Ctnt'). It plots the events
// that lie in every gate on the path from the sample to its node, shows the
// gates of the node's child populations as editable shapes, turns every
// named shape into a gate and a population one level below, fills the
// window's title and path text, and tells the window when a plot is ready.
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

#include <vector>

class FGate;
class FPopulationNode;
class GGraphWindow;

class GatePane : public GObjectPane {
public:
    enum { class_ID = 'GaPa' };
    // The window's Rename command: the gate menu sends it, the pane renames
    // the one selected gate.
    static constexpr CommandT cmd_RenameGate = 2019;

    explicit GatePane(LStream* stream);
    GatePane(const SPaneInfo& pane, const SViewInfo& view);
    ~GatePane() override;

    // 'GPlt': collects the gates and plots over the path's mask; a failing
    // plot is replaced by the error graph, never left waiting.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void TaskFinished(TaskOutput& output) override;
    SInt32 GetMask() override { return fPlotMask; }
    // The window title and path text of node (the pane's own when null);
    // the graph is plotted again.
    virtual void SetGateSequence(FGraphNode* node);
    // The path text last shown ("Ungated" for a sample's own events).
    const SString& GetPathText() const { return fPathText; }

    // Every finished shape: named, then a polygon becomes a gate and a
    // population (null when cancelled or when the gate could not be made).
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override;
    // The name of a new shape: the axes and " subset", made unique among
    // the node's children.
    void GetDefaultObjectName(SString& name) override;
    bool NameInUse(SString& name) override;
    // Marks the node's workspace modified.
    void SetModified(bool) override;
    void ActivateSelf() override;

    // Rebuilds the object list from the polygon gates of the node's child
    // populations (the shapes belong to their gates).
    virtual void CollectGates();
    // Makes the polygon a gate of the sample's gate manager, computes it and
    // adds its population under the node. False (reported, the gate, the
    // polygon and the population removed, nothing marked modified) when it
    // fails; the polygon is then deleted.
    virtual bool AddGate(SString& name, ObPolygon* polygon);
    // The gate of a polygon through its mask bit; null without one.
    FGate* GetGate(ObPolygon* polygon);
    // The gate of the one selected shape when it is a polygon; else null.
    FGate* GetSingleSelectedGate();
    // The name in 'PNam', then the frequency caption.
    void UpdatePolygonInfo(SString& name) override;
    // The window's 'GFrq' caption: the named child population's share of
    // the node's events in percent; empty for no name, no such child or
    // while the frequencies are not computed (a 'GSta' task computes them).
    virtual void UpdateGateFrequency(SString& name);
    // The direct child population of the node named name; null if none.
    FPopulationNode* FindChildPopulation(const SString& name);

    // ---- quadrant centres, bisected ranges, tethering, drags, moulding ----
    // A press on a quadrant centre moves the centre (Option: frees the four
    // quadrants as polygons); one on a bisected range's meeting point selects
    // both halves; the rest is the gating pane's.
    void ClickSelf(const SMouseDownEvent& event) override;
    // Moves the selection; the outlines of the gates tethered to it (through
    // any chain) move along, and those gates follow through their tethering.
    void Drag(const SMouseDownEvent& event) override;
    // Inserts a vertex into every visible polygon with a segment under the
    // point; a quadrant hit so becomes a free polygon.
    void AddVertex(Point local) override;
    virtual void MoldGates();
    // Tethers target (null: the selected gates) to a gate chosen in dialog
    // 555, or unties it; only gates whose chains are free of the targets are
    // offered, so no cycle can be made.
    virtual void TetherGates(ObPolygon* target);
    // The visible polygons that may become the reference of targets: not a
    // target (without target: not selected), and their tether chain ends at
    // an untethered gate without passing a target. A stored cycle is refused.
    void TetherCandidates(ObPolygon* target, std::vector<ObPolygon*>& candidates);
    virtual bool QuadCenterPointHit(Point& local);
    virtual void CheckBisectCenterPointHit(Point& local);
    virtual void ConvertQuadsToSpider(Point& local);
    // Moves the quadrants with a corner at from so that it lands on to
    // (kept 1 pixel inside the frame).
    virtual void MoveQuads(Point from, Point to);
    // ---- quadrant statistics captions ('Q1st' to 'Q4st': quadrants 1 to 4)
    // Shows or hides the window's four captions, this pane their provider.
    virtual void SwitchQuadStats(unsigned char on);
    // Redraws the four captions, computing at once.
    virtual void ForceDrawQuadCaps();
    void GetCaptionValue(long paneID, SString& text, Point where) override;
    // One quadrant caption's text for a pane-local point: the share with 3
    // digits and "%", empty off the plot or without a value.
    virtual void GetQuadValue(long paneID, SString& text, Point local);
    void SetForceQuadStats(bool force) { fForceQuadStats = force ? 1 : 0; }

    // ---- manual gate entry
    // Runs the manual gate dialog over this pane's graph (window command 5559).
    virtual void ManuallyEnterGate();
    void DoManualGate() { ManuallyEnterGate(); }
    // ---- editing gates, related graphs and window commands (GatePaneEdits.cpp) ----
    // An edited shape: its population is cut from its group, its events,
    // count, children and statistics are invalidated and the graphs told.
    void DrawObjectChanged(ObDraw* object) override;
    // Referential, tethered and magnetic gates follow a moved plot.
    void UpdatePolygonPosition(ObDraw* object) override;
    // Gates are deleted with their populations, through the outline
    // (confirmation asked unless Option is down).
    void DeleteSelectedDrawObjects() override;
    void DrawObjectAdded() override;
    bool PasteableItems() override { return false; }
    void ResetTool() override;
    void AboutToClose() override;
    // Opens the selected gates' graphs (replace: in this window's place).
    void DoubleClickSelected(bool replace) override;
    virtual void ActivateParent();
    virtual void ActivateChildGate(bool replace);
    virtual void RenamePolygon();
    virtual void RecalculatePolygon(bool invalidate);
    // A graph node with this graph under the node, named by the user.
    virtual void AddGraphNode();
    // The QYML vertex window on the polygon's gate.
    virtual void ManuallyEnterQYMLGate(ObPolygon* polygon);
    // The window's commands that concern gates (cmd_RenameGate, recalculate
    // 2025/2029, graph node 6004, 'QYgt', 'UpBn', 'DnBn'); false for others.
    virtual bool ObeyGateCommand(long command);
    // The population named like the first selected shape; null if none.
    FPopulationNode* GetSelectedNode();
    SInt16 VisibleGates() { return SInt16(fVisibleObjects.Count()); }
    SInt16 SelectedGates() { return SInt16(fSelection.Count()); }
    SInt16 SelectedPolygons();
    SInt32 GetEventCount();
    // ---- pop-up menus and annotations (GatePaneMenus.cpp, GatePaneAnnotations.cpp) ----
    // The gate menu of a press held on a gate: rename, open (replacing this
    // window), open, delete, edit as QYML, tether. Always handled.
    bool DoCmdPolyMenu(const SMouseDownEvent& event) override;
    // The graph menu of a press held away from the gates: the graph types and
    // the options the graph supports. Always handled.
    bool DoCmdGraphMenu(const SMouseDownEvent& event) override;
    // Draws the gate, turned to the graph's axes, and its annotation when the
    // preferences ask for one; nothing while the sample's events are not loaded.
    void DrawPolyAndAnnotation(ObPolygon* polygon, RGBColor& color, short& penWidth) override;
    // The annotation text box of the gate in its own colour (color when it has
    // none); the polygon learns the box's size for its hit test.
    virtual void DrawAnnotation(ObPolygon* polygon, SString& text, RGBColor& color);
    // The pane's window as a graph window; null in another window.
    GGraphWindow* GraphWindowOfPane();

private:
    // The captions and the process's calculator stop referring to this pane.
    void ReleaseQuadStats();
    UInt8 fForceQuadStats = 0;
    SInt32 fPlotMask = -1;
    SString fPathText;
    // The workspace's modified state before the current shape was begun
    // (selecting it marks it modified); -1 outside a shape's creation.
    SInt8 fModifiedBeforeShape = -1;
};
