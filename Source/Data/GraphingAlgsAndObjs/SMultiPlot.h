#pragma once
// Geometry and switches that a graph's plot and its axes share. The data
// side (node, gate manager, mask) is FMultiPlot's.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

class GenericPreferences;
class GParameter;
class GraphSpec;
class PicList;
struct SLayoutOptionRec;

// Renderer flag bits beside the specification's own (1 outliers, 2
// smoothing, 4 high resolution).
constexpr UInt32 kPlotOutliers = 0x1;
constexpr UInt32 kPlotSmooth = 0x2;
constexpr UInt32 kPlotHighResolution = 0x4;
constexpr UInt32 kPlotDensityRamp = 0x10;
constexpr UInt32 kPlotDensityCycle = 0x20;

class SMultiPlot {
public:
    SMultiPlot();
    // Virtual so that a plot deleted through its base still lets go of its mask.
    virtual ~SMultiPlot();
    SMultiPlot(const SMultiPlot&) = delete;
    SMultiPlot& operator=(const SMultiPlot&) = delete;

    // The specification's graph type, 0 without one.
    virtual UInt32 GetType() const;
    virtual GParameter* GetGraphParameter(SInt32 index, bool flag) = 0;
    virtual void SetAlternateYAxis(double min, double max, const SString& label);
    virtual void ClearAlternateYAxis() { fDrawAltYAxis = 0; }

    // Stores spec, flags and the plot rectangle; the frame rectangle only
    // when one is given.
    void SetValues(GraphSpec* spec, UInt32 flags, const Rect& plotRect, const Rect* frameRect);

    // "BlankGraph Parent": a grey picture saying "Error reading file" (error)
    // or "(Graph type has not been selected)". The caller owns it.
    PicList* BlankGraph(bool error);

    // Axes (PlotAxes.cpp): the frame, optional background and the axes the
    // switches ask for, drawn into the picture being recorded; every tick,
    // number and title grows fLabelRect.
    void LabelXYAxes(GraphSpec* spec);
    // The receding grid of a 3-D layout layer.
    void Draw3DGrid();
    // Unites the rectangle from (h, v) spanning dh and dv (negative extents
    // reach left or up, a zero extent counts as one pixel) into rect.
    static void AddToUnionRect(Rect& rect, SInt32 h, SInt32 v, SInt32 dh, SInt32 dv);
    // Axes at (h, v) for views without a graph: ticks (X down, Y left) and
    // numbers at the scale's positions, each growing unionRect (may be nil).
    // A null parameter places linear values by value between min and max.
    static void LabelLinearAxis(bool isX, SInt16 h, SInt16 v, double min, double max, GParameter* parameter,
                                double channelRange, SInt32 length, bool ticks, bool numbers, Rect* unionRect,
                                double slope);
    static void LabelLogAxis(GenericPreferences* prefs, bool isX, SInt16 h, SInt16 v, double top, float decades,
                             double logOffset, GParameter* parameter, double channelRange, SInt32 length, bool ticks,
                             bool numbers, Rect* unionRect, double slope);
    static void LabelCustomAxis(GenericPreferences* prefs, bool isX, SInt16 h, SInt16 v, GParameter* parameter,
                                SInt32 length, bool ticks, bool numbers, Rect* unionRect, double slope);

    GraphSpec* GetSpec() const { return fSpec; }
    UInt32 GetFlags() const { return fFlags; }
    Rect GetPlotRect() const { return fPlotRect; }
    Rect GetFrameRect() const { return fFrameRect; }
    Rect GetLabelRect() const { return fLabelRect; }
    SLayoutOptionRec* GetLayoutOptions() const { return fLayoutOptions; }
    bool DrawsXAxis() const { return fDrawXAxis != 0; }
    bool DrawsYAxis() const { return fDrawYAxis != 0; }
    bool DrawsAltYAxis() const { return fDrawAltYAxis != 0; }
    double GetAltYMin() const { return fAltYMin; }
    double GetAltYMax() const { return fAltYMax; }
    const SString& GetAltYLabel() const { return fAltYLabel; }

protected:
    GraphSpec* fSpec = nullptr;
    Rect fPlotRect{0, 0, 0, 0};
    Rect fFrameRect{0, 0, 0, 0};
    UInt8 fDrawXAxis = 1;
    UInt8 fDrawYAxis = 1;
    UInt8 fDrawAltYAxis = 0;
    SLayoutOptionRec* fLayoutOptions = nullptr;
    UInt32 fFlags = 0;
    Rect fLabelRect{0, 0, 0, 0};
    double fAltYMin = 0.0;
    double fAltYMax = 100.0;
    SString fAltYLabel;
};
