#pragma once
// GatePane: the gating layer of a graph window ('Ctnt'). It plots the events
// that lie in every gate on the path from the sample to its node, shows the
// gates of the node's child populations as editable shapes, turns every
// named shape into a gate and a population one level below, fills the
// window's title and path text, and tells the window when a plot is ready.
#include "Source/GraphWindow/GatingLayerSupport/GObjectPane.h"

class FGate;
class FPopulationNode;
class GGraphWindow;

class GatePane : public GObjectPane {
public:
    enum { class_ID = 'GaPa' };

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
    // The tethering dialog for target, or for the selected gates when null.
    virtual void TetherGates(ObPolygon* target);
    // The pane's window as a graph window; null in another window.
    GGraphWindow* GraphWindowOfPane();

private:
    SInt32 fPlotMask = -1;
    SString fPathText;
    // The workspace's modified state before the current shape was begun
    // (selecting it marks it modified); -1 outside a shape's creation.
    SInt8 fModifiedBeforeShape = -1;
};
