#pragma once
// GGraphPane: the pane of a graph window that shows the graph of one node
// of the analysis tree. The node's graph specification says what to draw;
// the pane queues a plot task ('GPlt'), computes the plot and axes
// pictures in it, shows "Computing Plot..." until they exist, keeps them
// (and, for the types that ask, an offscreen bitmap of the plot) and gives
// one form up when the memory manager needs room. It answers the window's
// coordinates caption.
//
// It is the base of every graph pane: the gating panes derive from it and
// override the hooks below; gates live in it as drawing objects.
//
// Plot states: 1 plot needed (stale or missing pictures), 2 plot task
// queued, 0 plotted. While not 0 the pane answers no coordinates and the
// gating subclasses treat it as read-only.
#include "SClass/MemoryMgmt/SPurgeableObject.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "Source/Data/Tasks/TaskUtilities.h"

class CMultiPlotBitMap;
class FGraphNode;
class FSample;
class GGraphEnclosure;
class GParameter;
class GraphSpec;
class GVector;
class MultiTaskPlaceHolder;
class ObPolygon;
class Pic;
class PicList;

// Plot states of GGraphPane::GetPlotState().
enum : UInt8 { kGraphPlotted = 0, kGraphPlotNeeded = 1, kGraphPlotQueued = 2 };
// The plot task: its input code, title (task-title table) and priority.
constexpr UInt32 kGraphPlotTask = 'GPlt';
constexpr SInt16 kGraphPlotTaskTitle = 55;
constexpr UInt32 kGraphPlotTaskPriority = 5000;
// Plot failures that leave by exception (reload or gates failed).
constexpr SInt16 kGraphPlotFailed = 9982;
// The purge threshold of the plot picture, in bytes.
constexpr SInt32 kGraphPlotPurgeThreshold = 64000;
// Purge priority of graph panes.
constexpr SInt32 kGraphPanePurgePriority = 5;
// The auto-save minutes that ask each plot for the plotter's debugging
// report instead (no usable interval is negative).
constexpr SInt32 kGraphDebugReportMinutes = -1;
// Pane IDs looked up in the window.
constexpr PaneIDT kGraphCoordinatesCaption = 'Cord';
constexpr PaneIDT kGraphAxisWarningText = 'CZWn';

class GGraphPane : public ObDrawView,
                   public SPaneValueProvider,
                   public SPurgeableObject,
                   public TaskScheduler,
                   public TaskExecutor {
public:
    enum { class_ID = 'Graf' };

    explicit GGraphPane(LStream* stream);
    // A pane placed by code (FinishCreate is the caller's).
    GGraphPane(const SPaneInfo& pane, const SViewInfo& view);
    // Tells the node that the window closes, gives a specification left at
    // the error type back its saved type and flags, drops the pictures.
    ~GGraphPane() override;
    GGraphPane(const GGraphPane&) = delete;
    GGraphPane& operator=(const GGraphPane&) = delete;

    // ---- overrides of the drawing view and the framework ----
    void DrawSelf() override;
    // Every command goes to the window; the drawing view's table is unused.
    Boolean ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                           Str255 name) override;
    // False: keys go on to the window (gating panes override).
    Boolean HandleKeyPress(const EventRecord& event) override;
    // The specification's background colour.
    RGBColor GetBackgroundColor() override;
    LWindow* GetWindow() override;

    // ---- hooks, in this order ----
    // The pictures become the dimmed snapshot and the previous axes.
    virtual void PurgePlot();
    // Computes the pictures (inside the plot task); throws on failure.
    virtual void Plot();
    // The gating subclasses draw their objects; nothing here.
    virtual void DrawOtherPaneItems(short /*gates*/) {}
    // Drops the queued plot and the pictures; the next draw replots.
    virtual void InvalidateGraph();
    void TaskFinished(TaskOutput& output) override;
    // Concrete panes run their plot task themselves; nothing here.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    // Memory pressure: the plot picture or the bitmap, whichever can go.
    void Purge(SInt32 what) override;
    SInt64 GetSize() const override;
    virtual void Transpose();
    virtual void UpdateDimensionMenu() {}
    // Replots the graphs whose look follows the preferences.
    virtual void PrefsChanged();
    // A local point as axis values (scale units, or a percentage of the
    // width / the Y-axis limits without a parameter).
    virtual void FrameToScale(Point& point, float& x, float& y);
    virtual void SetSample(FSample* /*sample*/) {}
    // The gate-membership mask of the shown population; concrete panes
    // provide it (a failed check here).
    virtual SInt32 GetMask();
    // The only selected object when it is a polygon.
    virtual ObPolygon* SingleSelectedPolygon();
    virtual void GraphSpecChanged();
    // The node's specification for this pane (the pane must have a node).
    virtual GraphSpec* GetGraphSpec();
    virtual GParameter* GetXParm();
    virtual GParameter* GetYParm();
    virtual UInt32 GetGraphType();
    virtual UInt32 GetGraphFlags();
    // The values a time-series graph draws; null for every other pane.
    virtual const GVector* GetPlotSeries() { return nullptr; }
    virtual bool TestGraphFlag(UInt32 flag);
    // Toggles.
    virtual void ChangeGraphFlag(UInt32 flag);
    virtual SInt32 GetLevels();
    virtual void GetYAxisLimits(float& min, float& max);
    virtual bool IsHighRes();
    virtual bool ChangeResolution(short mode);
    virtual bool GetSmoothing();
    virtual bool ChangeSmoothing(short mode);
    virtual bool GetOutliers();
    virtual bool ChangeOutliers(short mode);
    // Mode 0 toggles, 1 clears, 2 sets; true when the flag changed. No
    // replot: the caller invalidates when asked.
    virtual bool SetFlagByValue(UInt32 flag, short mode);
    virtual bool IsOptionSet(SInt32 option);
    virtual void GetShortAxesLabels(SString& x, SString& y);
    virtual void GetLongAxesLabels(SString& x, SString& y);
    virtual void GetDefaultObjectName(SString& name);
    // "(x, y)" for a point inside the frame (right and bottom edges out).
    virtual void GetCoordsDescriptor(Point point, SString& text);
    // Pictures and movies of the pane; made by the pane's export code.
    virtual Pic* GetPicture(short gates);
    virtual SInt32 GetEventCount() { return 0; }
    void GetCaptionValue(long paneID, SString& text, Point where) override;
    virtual void MakeTimeMovie(short frames, bool accumulate, bool drawGates);
    virtual void MakeParameterMovie(short frames, GParameter* parameter, bool equalRanges, bool accumulate,
                                    bool drawGates);
    virtual PicList* MakeParameterPicList(short frames, GParameter* parameter, bool equalRanges, Rect& movieRect,
                                          bool accumulate, bool drawGates, MultiTaskPlaceHolder* placeHolder);
    virtual PicList* MakeTimePicList(short frames, Rect& movieRect, bool accumulate, bool drawGates,
                                     MultiTaskPlaceHolder* placeHolder);
    virtual Pic* BuildAxesPic(GGraphEnclosure* enclosure);
    virtual void SetTwistNode(FGraphNode* node) { fTwistNode = node; }
    virtual FGraphNode* GetTwistNode() { return fTwistNode; }
    virtual FSample* GetSample();
    virtual SCaptionValueDisplayer* GetCoordinatesCaption() { return fCoordinatesCaption; }
    virtual void DrawGraphPlot(Rect r, UInt32 type, bool vector, PicList* picture, CMultiPlotBitMap* bitmap);
    // Remade first when the plot area changed size; null while replotting.
    virtual Pic* GetAxesPic();
    virtual Pic* GetInvalAxesPic() { return fInvalAxesPic; }
    // Also leaves the axis-label hide flags (0x400, 0x2000) set in the
    // node's specification: the enclosure draws the labels itself.
    virtual void MakeAxesPic();
    virtual bool EraseFirst() { return true; }
    // Queues the plot when one is needed; touches the purge record.
    virtual void PrepareToDraw();
    virtual void DrawContents(Rect r);
    virtual bool AllowGraphTypesOnYAxis() { return true; }
    virtual bool ExportGatesUnderGraph() { return false; }
    virtual bool DrawAxisLabelsAsContext() { return true; }
    // Called by Plot after plotting.
    virtual void AddOverlays() {}

    // ---- exported pictures (GGraphPanePictures.cpp) ----
    // Axes picture, window title (options bit 0x1) and axis labels around
    // the plot rectangle of an exported graph.
    virtual void DrawContext(GraphSpec* spec, GGraphEnclosure* enclosure, Rect frame, Rect plot, UInt32 options);

    // ---- plain members ----
    // Keeps the type and flags (unless the type is the error type).
    void SaveGraphSpec();
    void RestoreGraphSpec();
    UInt8 GetPlotState() const { return fPlotState; }
    bool InObjectChange() const { return fInObjectChange != 0; }
    void SetInObjectChange(bool on) { fInObjectChange = on ? 1 : 0; }
    bool GetQuadrantCaptions() const { return fQuadrantCaptions != 0; }
    void SetQuadrantCaptions(bool on) { fQuadrantCaptions = on ? 1 : 0; }
    bool EventsOnAxis() const { return fEventsOnAxis != 0; }
    bool AxisWarningShown() const { return fAxisWarningShown != 0; }
    void SetAxisWarningShown(bool shown) { fAxisWarningShown = shown ? 1 : 0; }
    // The current pictures (the pane's; for the window and tests).
    PicList* GetPlotPicture() const { return fPlotPicture; }
    CMultiPlotBitMap* GetPlotBitmap() const { return fPlotBitmap; }
    CMultiPlotBitMap* GetDimmedBitmap() const { return fDimmedBitmap; }
    Rect GetLastFrame() const { return fLastFrame; }

protected:
    void FinishCreateSelf() override;
    // The enclosure's plot and frame rectangles; the pane's own frame for
    // both when it lies in no enclosure.
    void GetPlotRects(Rect& plot, Rect& frame);
    // The pane's frame at the local origin.
    Rect PaneRect();
    // Events-on-axes warning and the window's 'CZWn' text after a plot.
    void ReportEventsOnAxes(float fraction);
    void RefreshWindow();
    // A bitmap of the plot picture in r for the types that keep one.
    void RemakePlotBitmap(const Rect& r);
    // After a failed plot: the error graph is plotted in its place (nothing
    // without a node; a failure of that too leaves no picture).
    void PlotErrorGraph();

    UInt8 fPlotState = kGraphPlotNeeded;
    UInt8 fInObjectChange = 0;
    PicList* fPlotPicture = nullptr;
    CMultiPlotBitMap* fDimmedBitmap = nullptr;
    CMultiPlotBitMap* fPlotBitmap = nullptr;
    Pic* fAxesPic = nullptr;
    Pic* fInvalAxesPic = nullptr;
    SCaptionValueDisplayer* fCoordinatesCaption = nullptr;
    UInt8 fQuadrantCaptions = 0;
    Rect fLastFrame = {0, 0, 0, 0};
    FGraphNode* fTwistNode = nullptr;
    UInt32 fSavedType = 5519;   // blank
    UInt32 fSavedFlags = 0;
    UInt8 fEventsOnAxis = 0;
    UInt8 fAxisWarningShown = 0;
    // Invalidated while its own plot task ran.
    UInt8 fInvalidatedWhilePlotting = 0;
};
