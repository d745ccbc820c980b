#pragma once
// Turns one graph of the analysis tree into pictures: the plot (dots,
// density, contours, histogram curves, time series) and, behind it, an
// optional grid. A plot object lives for one drawing, usually on the
// caller's stack.
#include "Platform/Geometry/QDRegion.h"
#include "Source/Data/GraphingAlgsAndObjs/PlottedGraph.h"
#include "Source/Data/GraphingAlgsAndObjs/SMultiPlot.h"

#include <functional>

class FGateMgr;
class GenericPreferences;
class GVector;
class Pic;
struct PreferencesRecord;
template <class T> class StPtrTNoCheck;

// How dots are drawn: filled rectangles or pen points, and their size.
struct DotStyle {
    bool filled = false;
    SInt32 factor = 1;   // the dot-size factor (polychromatic cell size)
    SInt32 width = 1;
    SInt32 height = 1;
};

// Usage counters raised by plotting.
constexpr SInt32 kGraphPlottedUsageCounter = 67;
constexpr SInt32 kPolychromaticUsageCounter = 77;
// The usage statistic of plotted graphs.
extern const char* const kQYGraphs;   // "Graphs generated"

class FMultiPlot : public SMultiPlot {
public:
    // No node, no mask, empty rectangles, flags 0.
    explicit FMultiPlot(GenericPreferences* prefs);
    ~FMultiPlot() override;

    // The plot of spec for node; the caller owns the list. rect null: the
    // type's default rectangle. mask -1 keeps the population's own mask,
    // otherwise that mask is drawn (and stays the caller's). A non-null
    // eventsToDisplay replaces the specification's count (negative: a
    // percentage of the events). A time-series graph draws series.
    PicList* PlotGraph(IPlottedGraph* node, GraphSpec* spec, UInt32 flags, SLayoutOptionRec* options, SInt32 mask,
                       const Rect* rect, const SInt32* eventsToDisplay, const GVector* series = nullptr);

    // Binds the plot; the population's full mask (when the node's first
    // graph parameter is there) becomes the plot's own.
    void SetValues(IPlottedGraph* node, GraphSpec* spec, UInt32 flags, const Rect& plotRect, const Rect* frameRect);
    using SMultiPlot::SetValues;
    // Releases the mask when the plot owns it.
    void DeleteMask();

    GParameter* GetGraphParameter(SInt32 index, bool flag) override;
    virtual void GetParmList(StPtrTNoCheck<GParameter*>& list, bool flag);

    // The axes picture "Axes Pic" on frameRect (the caller's): frame, ticks,
    // numbers and titles as the switches and the graph specification's flags allow
    // (PlotAxes.cpp). Afterwards GetLabelRect() encloses all that was drawn.
    Pic* DrawAxes(IPlottedGraph* node, GraphSpec* spec, const Rect& plotRect, const Rect& frameRect, bool drawX,
                  bool drawY, bool drawAltY, SLayoutOptionRec* options);
    // "Grid Pict" over the plot rectangle (the caller's).
    Pic* DrawGrid();
    // The dot-plot counters as text on the clipboard.
    void ReportDebuggingInformation();
    // The text ReportDebuggingInformation puts on the clipboard.
    SString DebuggingInformation() const;

    void SetNoFilledDots(bool on) { fNoFilledDots = on ? 1 : 0; }
    float GetFractionOnAxes() const { return fFractionOnAxes; }
    SInt32 GetLoopCount() const { return fLoopCount; }
    SInt32 GetDrawnCount() const { return fDrawnCount; }
    SInt32 GetGatedCount() const { return fGatedCount; }
    SInt32 GetMask() const { return fMask; }
    bool OwnsMask() const { return fOwnsMask != 0; }
    IPlottedGraph* GetNode() const { return fNode; }
    FGateMgr* GetMemberMgr() const { return fMemberMgr; }

    // Polychromatic cells: red x priority 0 + green x priority 1 + blue x
    // priority 2 of the specification's channels.
    double MoodyPriority(const RGBColor& color) const;

    // Dot target: 0 all events, n > 0 n, n < 0 (-n) % of the events.
    static SInt64 DotTarget(SInt64 eventsToDisplay, SInt64 events);

protected:
    // Each returns a new list or null (missing or unloaded parameters).
    PicList* DotPlot(SInt64 eventsToDisplay);
    PicList* DensityPlot();
    PicList* ContourPlot();
    PicList* HistogramPlot(bool cdf);
    PicList* TimeSeriesPlot(const GVector* series);
    PicList* PlotOfType(SInt64 eventsToDisplay, const GVector* series);
    // The polychromatic plot: each cell keeps the dot of the highest
    // channel priority (FMultiPlotPolychromatic.cpp).
    PicList* MoodyPlot(SInt64 eventsToDisplay);
    // Calls draw(event, u, v) for each event the dot stride picks, up to
    // target, at plot position (u, v) of a width x height plot; answers the
    // events examined. Sets the dot-plot counters.
    SInt64 VisitDrawnEvents(StPtrTNoCheck<GParameter*>& parms, SInt32 events, SInt64 target, SInt32 width,
                            SInt32 height, const std::function<void(SInt32, SInt32, SInt32)>& draw);
    // Sets the pen for pen-point dots.
    DotStyle DotStyleFor(SInt32 width, SInt32 height) const;
    static void DrawDot(SInt32 h, SInt32 top, SInt32 dotWidth, SInt32 dotHeight, bool filled);
    // At least two parameters, every one present and loaded.
    static bool TwoLoadedParameters(StPtrTNoCheck<GParameter*>& parms);
    // A list of plotRect holding pic (when given) as its last item.
    static PicList* NewPlotList(const Rect& plotRect, const char* title, Pic* pic);
    const PreferencesRecord& Pref(UInt32 id) const;

    IPlottedGraph* fNode = nullptr;
    FGateMgr* fMemberMgr = nullptr;
    SInt32 fMask = -1;
    UInt8 fOwnsMask = 0;
    UInt8 fNoFilledDots = 0;
    float fFractionOnAxes = 0.0f;
    GenericPreferences* fPrefs = nullptr;
    SInt32 fLoopCount = 0;
    SInt32 fDrawnCount = 0;
    SInt32 fGatedCount = 0;
    // Dots whose pixel lies in this region are not drawn (the density
    // plot's own area when its outliers are drawn as dots).
    RgnHandle fDotExclusion = nullptr;
};

// Plot symbols of model curves.
struct SymbolInfoRec {
    UInt8 shape;     // 1 paint oval, 2 frame oval, 3 paint rect, 4 frame rect, 6 picture
    SInt16 size;     // half the side; 0 a single pixel
    SInt16 pictID;   // picture resource of shape 6
    RGBColor color;
};

class FGraphMaker {
public:
    static void DrawSymbolAt(Point point, const SymbolInfoRec& symbol);
};
