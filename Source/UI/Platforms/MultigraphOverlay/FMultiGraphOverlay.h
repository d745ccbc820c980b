#pragma once
// The overlay matrix: a grid of square plots, one per graph (an x and a y
// parameter name; no y is a histogram), each showing every population of
// the overlay over a common background in the population's colour. The
// window owns populations, colours and settings; the matrix asks it through
// broadcasts for what only it knows (parameter names to offer, populations
// to open, the gate tool) and hands it the gates drawn on a plot.
#include "Source/UI/Platforms/MultigraphOverlay/FMultiNodeMultiGraph.h"
#include "SClass/Strings/SStringTable.h"

#include <vector>

class FSample;
class Pic;

// Messages the matrix broadcasts to its window.
enum : MessageT {
    msg_OverlayXParameters = 'XPop',  // SStringArray*, empty: names for an x axis
    msg_OverlayYParameters = 'YPop',  // the same for y, then a separator and "no y"
    msg_OverlayOpenable = 'AOpn',     // UInt8[populations], zeroed: 1 = may open its graph
    msg_OverlayGateTool = 'GTul',     // UInt32*: the two-parameter gate tool, 0 none
    msg_OverlayNewGate = 'NGat',      // OverlayGateRecord*
};

// The gate tools of the plots.
enum : UInt32 {
    kOverlayToolRange = 'Trng',
    kOverlayToolRect = 'Tpy4',
    kOverlayToolEllipse = 'Ttel',
    kOverlayToolPolygon = 'Tpol',
};

// Where a point of the matrix lies.
enum MGOPosition : SInt32 {
    kMGOBelowPlot = 0,  // the x-label margin
    kMGOLeftOfPlot = 1, // the y-label margin
    kMGOOnPlot = 2,
    kMGOElsewhere = 3,
};

// A shape drawn on a plot, in the plot's own pixels (origin at its top
// left). It and its points live only during the 'NGat' broadcast: the
// listener copies what it keeps.
struct OverlayGateRecord {
    Point* points = nullptr;
    SInt32 count = 0;
    UInt32 tool = 0;
    SString xName;
    SString yName;
    SInt32 plotWidth = 0;
    SInt32 plotHeight = 0;
};

// The grid of a given number of graphs in a w by h drawing rectangle with
// margin m for the labels: the column count whose plots are largest (the
// fewest columns among equals), the plot size and the slot pitch.
struct OverlayAlignment {
    SInt32 columns = 1;
    SInt32 graphs = 1;
    SInt32 plotWidth = 1;
    SInt32 plotHeight = 1;
    SInt32 pitchH = 1;
    SInt32 pitchV = 1;
};
// graphs 0 leaves columns as given.
OverlayAlignment ComputeOverlayAlignment(SInt32 graphs, SInt32 w, SInt32 h, SInt32 m, SInt32 columns = 1);

class FMultiGraphOverlay : public FMultiNodeMultiGraph {
public:
    enum { class_ID = 'FMGO' };
    explicit FMultiGraphOverlay(LStream* inStream);
    FMultiGraphOverlay(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~FMultiGraphOverlay() override;

    // ---- graphs (1-based; row r of the table is graph r + 1) ----
    void AddGraphic(const SString& x, const SString& y);
    void DeleteAllGraphs();
    const SStringTable& GetGraphTable() const { return fGraphAxes; }
    SInt32 CountGraphs() const { return fGraphAxes.GetNRows(); }
    SString GraphX(SInt32 graph) const;
    SString GraphY(SInt32 graph) const;
    SInt32 NGraphsPerPopulation() override { return fGraphAxes.GetNRows(); }

    // ---- layout ----
    void ComputeAlignment(SInt32& columns, SInt32& graphs, SInt32& plotWidth, SInt32& plotHeight, SInt32& pitchH,
                          SInt32& pitchV);
    // The plot of graph (1-based) under the layout, from the drawing
    // rectangle's top left.
    static Rect PlotRect(const OverlayAlignment& a, SInt32 graph);
    // The graph-axes text size plus 1 (the workspace's preferences, else the
    // application's).
    SInt32 GetPlotMargin();
    void MouseToLocationType(Point local, MGOPosition& position, SInt32& graph);

    // ---- rebuilding ----
    void RecreateGraph(SInt32 graph) override;
    void RecreateGraphForNode(SInt32 population) override;
    void RecreatePicItem(SInt32 item) override;
    // A plot whose cell has changed since it was queued is dropped.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;

    // ---- pictures ----
    void DrawLabels(bool frame);
    // A picture of the whole matrix with its labels, "FMGO picture"; the
    // caller owns it.
    virtual Pic* GetPic();

    // ---- interaction ----
    void SetGatingMode(bool on) { fGatingMode = on; }
    bool GetGatingMode() const { return fGatingMode; }
    void ClickSelf(const SMouseDownEvent& event) override;
    void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
    void AdaptToNewSurroundings() override;
    void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
    void ParameterPopup(bool yAxis, SInt32 graph, const SMouseDownEvent& event);
    void GraphicPopup(SInt32 graph, const SMouseDownEvent& event);
    // The tool that a press on graph would use: 'Trng' for a histogram,
    // else the window's answer to 'GTul' (0 none).
    UInt32 GateToolFor(SInt32 graph);
    // A press on the plot of graph: false when no tool applies (the click
    // goes to the graphic pop-up), true when the click was used.
    bool GateTool(SInt32 graph, const SMouseDownEvent& event);

    // Trackers: from the press at event's point (port coordinates of the
    // tracking port), kept within the plot (left, top, width, height, port
    // coordinates) widened by a pixel right and below. count 0: no shape;
    // else points (port coordinates) in a block of the memory manager
    // (SMemoryManager::MyNewPtr), which the caller frees.
    static void TrackRect(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width, SInt32 height,
                          Point*& points, SInt32& count);
    static void TrackTrueEllipse(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width,
                                 SInt32 height, Point*& points, SInt32& count);
    static void TrackRange(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width, SInt32 height,
                           Point*& points, SInt32& count);
    static void TrackPoly(const SMouseDownEvent& event, SInt32 left, SInt32 top, SInt32 width, SInt32 height,
                          Point*& points, SInt32& count);

    // ---- what the overlay window's earlier callers read ----
    void SetSample(FSample* sample) { fSample = sample; }
    FSample* GetSample() const { return fSample; }
    SInt32 CountPopulations() { return GetNPopulations(); }
    // The events (indices) of a population through its gates; all events
    // for a sample node; none for a population that has gone.
    void PopulationEvents(SInt32 population, std::vector<SInt32>& out);

protected:
    void DrawSelf() override;

private:
    OverlayAlignment Alignment();
    void RebuildItem(SInt32 population, SInt32 graph, const OverlayAlignment& a, const Rect& d);
    bool PlotQueued(const MultiGraphPlotRequest& request) const;
    // Whether the request still describes its cell.
    bool IsCurrent(const MultiGraphPlotRequest& request);

    SStringTable fGraphAxes;
    bool fGatingMode = false;
    FSample* fSample = nullptr;
};
