#pragma once
// GObjectPane: the graph pane on which gate shapes are drawn, selected,
// moved, reshaped, nudged and named. It decides what a click does (tool,
// modifier keys, hit object), tracks new shapes through the drawing view,
// names each finished one and hands it on through CreateNewDrawObject, which
// the gating layer overrides to make the gate and its population. Shapes are
// drawn over the plot, selected ones on top. While the plot is not valid the
// pane is read-only.
//
// Its clicks and shape changes hold the busy flag (InObjectChange), which
// the graph window reads before closing itself.
#include "Platform/Geometry/QDPolygon.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"

#include <memory>

class FAutoGateMaker;
class LDragAndDrop;
class TwistListNode;
class LBevelButton;
class ObPolygon;
template <class T>
class TSArray;

using EGraphTool = UInt32;

// The gating tools.
enum : EGraphTool {
    kGraphToolArrow = 'Tarw',
    kGraphToolPolygon = 'Tpol',
    kGraphToolPoly4 = 'Tpy4',
    kGraphToolRect = 'Trct',
    kGraphToolEllipse = 'Telp',
    kGraphToolTrueEllipse = 'Ttel',
    kGraphToolRange = 'Trng',
    kGraphToolQuadrant = 'Tqud',
    kGraphToolCorrectedQuadrant = 'Tcqd',
    kGraphToolBisect = 'TBsc',
    kGraphToolAutoGate = 'AGat',
    kGraphToolAddVertex = 'AdVx',
};
// The time slice a range becomes on a time-series graph.
constexpr UInt32 kGraphObjectTimeSlice = 'Ttim';
// The drag flavour of the pane's own shapes.
constexpr FlavorType kGateDragFlavor = 'GATE';
// How many shapes a pane holds unless a derived pane says otherwise.
constexpr SInt32 kGraphPaneMaxObjects = 1000;
// The name a new shape bears until it is named.
constexpr char kUnnamedGateName[] = "Unnamed Gate";
// How far beyond a gate's bounds its annotation may be dragged.
constexpr SInt16 kAnnotationDragMargin = 250;

// Cursors of the gating tools.
enum : ResIDT {
    kGateCursorMoveVertexOption = 13,
    kGateCursorAddVertex = 14,
    kGateCursorRectangle = 1201,
    kGateCursorPolygon = 1202,
    kGateCursorMoveShape = 1204,
    kGateCursorVertex = 1206,
    kGateCursorEllipse = 1207,
    kGateCursorRange = 1208,
    kGateCursorBisect = 1209,
    kGateCursorAnnotation = 1240,
};

// Orders one coordinate of two points: a's is not greater than b's (the
// vertical one when vertical, else the horizontal one).
void NormalizePointOrder(Point& a, Point& b, bool vertical);

class GObjectPane : public GGraphPane {
public:
    enum { class_ID = 'GObP' };

    explicit GObjectPane(LStream* stream);
    GObjectPane(const SPaneInfo& pane, const SViewInfo& view);
    // Empties the visible list (objects are not deleted) and drops the
    // automatic gate maker.
    ~GObjectPane() override;

    // ---- overrides of the graph pane and the drawing view ----
    void ClickSelf(const SMouseDownEvent& event) override;
    void AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region) override;
    void DrawSelf() override;
    Boolean HandleKeyPress(const EventRecord& event) override;
    // Proposes the graph's default object name ("X, Y") and runs the name
    // dialog: gate mode on a population (or sample) node, rename mode else.
    bool AskForDrawObjectName(SString& name, bool& option, bool& choice) override;
    ObDraw* InstantiateDrawObject(SInt32 type) override;
    void SelectionChanged(bool refresh) override;
    FlavorType GetCustomFlavor() override { return kGateDragFlavor; }
    void TrackingFeedback() override;
    // The one place where every new shape of the pane is born: counted,
    // named (a blank name asks the name dialog), returned or, after a
    // cancel, deleted (null). points in port coordinates; type 0 is the tool.
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override;
    // Gives polygons the scale converters of the graph's parameters.
    void InstallVertices(ObDraw* object, Point* points, SInt32 n) override;
    void DrawOtherPaneItems(short gates) override;
    void InvalidateGraph() override;
    void Transpose() override;
    void GraphSpecChanged() override;

    // ---- what this pane adds ----
    virtual void AdjustCursorArrowTool(Point local, EventModifiers modifiers);
    // In a pre-release build: a single selected gate whose preferences come
    // neither from the workspace nor the application is told once per run.
    void DebugVerifyPrefsSource();
    // Context menus of a held press; the gating layer shows them.
    virtual bool DoCmdGraphMenu(const SMouseDownEvent&) { return false; }
    virtual bool DoCmdPolyMenu(const SMouseDownEvent&) { return false; }
    // The population of each shape follows its new form.
    virtual void DrawObjectsChanged(TSArray<ObPolygon*>& changed);
    virtual void DrawObDrawItems();
    virtual void DrawPolyAndAnnotation(ObPolygon* polygon, RGBColor& color, short& penWidth);
    virtual void UpdatePolygonPosition(ObDraw*) {}
    virtual void GrowSelected(short amount);
    // Four rectangle gates (or, with 'Tcqd', four background gates) meeting
    // at the click, named without a dialog.
    virtual void CreateNewQuadrant(Point local);
    virtual void CreateNewAutogate(Point local);
    virtual bool GetReadOnly() { return GetPlotState() != kGraphPlotted; }
    virtual void SetModified(bool) {}
    virtual void SetAxisInfo(ObDraw* object);
    virtual void DoubleClickSelected(bool) {}
    virtual SInt32 MaximumObjectCount() { return kGraphPaneMaxObjects; }
    // Moves the pane's own shapes dropped in the same window.
    virtual void DoDragReceive(DragRef drag);
    void SetTool(UInt32 tool) override;
    virtual EGraphTool GetEGTool() { return GetTool(); }
    virtual void AddVertex(Point) {}
    virtual void SetIdentifyVertices(bool on) { fIdentifyVertices = on; }
    virtual bool GetIdentifyVertices() { return fIdentifyVertices; }
    virtual void TrackNewHistogram(Point local);
    // A "+" range right of the click and a "-" range left of it.
    virtual void CreateBisectRange(Point local);
    // The exclusive-or cross-hair follows the mouse; a point outside the
    // frame takes it off.
    virtual void TrackQuadrant(Point local);
    virtual void DrawQuadLines(Point local, bool);
    virtual void DeleteAutoGater(bool redraw);
    virtual void CreateAutoGater();
    virtual void TrackAutoGate(Point local);
    virtual void DrawAutoPolygon();
    virtual void DeleteAutoPoly();
    virtual bool NameInUse(SString&) { return false; }
    virtual void FillVisibleList();
    virtual void UpdatePolygonInfo(SString& name);
    // The window's 'Tcqd' button: shown only for a sample with background
    // information, untransformed axes and both axes' parameters compensated.
    virtual void EnDisableCQButton();
    // The gate-name dialog (GGateNaming's): true unless cancelled.
    static bool GetGateName(SString& name, bool gateMode, unsigned char& optionHeld, unsigned char& openAfter,
                            TwistListNode* node, LWindow* window);

    // ---- plain members ----
    bool GetOpenAfterCreation() const { return fOpenAfterCreation; }
    bool GetOptionAtClose() const { return fOptionAtClose; }
    FAutoGateMaker* GetAutoGateMaker() const { return fAutoGateMaker.get(); }
    PolyHandle GetAutoPolygon() const { return fAutoPolygon; }
    Point GetQuadrantPoint() const { return fQuadrantPoint; }
    // The tool a click would use at once (modifiers as the event's).
    EGraphTool EffectiveTool(EventModifiers modifiers);

protected:
    void FinishCreateSelf() override;
    bool IsTwoParameterGraph() { return GetYParm() != nullptr; }
    // What the automatic tool choice picks for a press on empty space with
    // the arrow; 0 for nothing.
    EGraphTool AutoChosenTool(EventModifiers modifiers);
    // The shape tracking of the tool from a local point.
    void TrackNewShape(Point local);
    // The outline's grid polygon as pane points (local).
    void SetAutoPolygon(PolyHandle poly);
    // A press in the selected gate's annotation drags it (Option: back to
    // its default place); the gate's population is told.
    void DragAnnotation(ObPolygon* polygon, Rect box, Point local, bool option);

    LBevelButton* fUpButton = nullptr;
    LBevelButton* fDownButton = nullptr;
    Point fQuadrantPoint = {-1, -1};
    bool fOpenAfterCreation = false;
    bool fOptionAtClose = false;
    std::unique_ptr<FAutoGateMaker> fAutoGateMaker;
    PolyHandle fAutoPolygon = nullptr;
    SInt32 fLastAutoCol = -1;
    SInt32 fLastAutoRow = -1;
    bool fIdentifyVertices = false;
    // Forwards drops to DoDragReceive; made with the window.
    LDragAndDrop* fDropArea = nullptr;
};

// Sets the pane's busy flag for a scope and restores the previous value,
// also when the scope is left by an exception.
class StGraphPaneBusy {
public:
    explicit StGraphPaneBusy(GGraphPane& pane) : fPane(pane), fWas(pane.InObjectChange()) { pane.SetInObjectChange(true); }
    ~StGraphPaneBusy() { fPane.SetInObjectChange(fWas); }
    StGraphPaneBusy(const StGraphPaneBusy&) = delete;
    StGraphPaneBusy& operator=(const StGraphPaneBusy&) = delete;

private:
    GGraphPane& fPane;
    bool fWas;
};
