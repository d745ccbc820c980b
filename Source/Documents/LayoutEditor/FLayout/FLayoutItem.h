#pragma once
// FLayoutItem ('T2dg', "LayoutGraph"): the graph of a population on a layout
// page, or an overlay of several populations (its layers), drawn with the
// item's own graph specification through the graph nodes' picture maker.
// Its pop-up menus live in
// Source/UI/LayoutEditor/FLayout/FLayoutItemMenus.cpp, its stored forms in
// FLayoutItemStorage.cpp.
#include "SClass/ObjectDrawing/ObDraw.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"

class FAnalysisNode;
class FGraphNode;
class FWorkspace;
class LayoutMultiLayerProcessor;
class PicItem;
class PicList;
class SHandleStream;
class SString;
class SXMLElement;
struct SLayoutOptionRec;
struct SMouseDownEvent;

// Show flags of a graph item beyond those the chart item names.
enum : UInt32 {
    kLIHistoryHorizontal = 0x80,
    kLIShowOriginalSample = 0x800,
    kLIHistoryBackGate = 0x4000000,
    kLIHistorySizeEqual = 0x8000000
};

// Display attributes of a graph item (after the drawing object's own).
enum : SInt32 {
    kLIAttrXAxisName = 24,
    kLIAttrYAxisName,
    kLIAttrGraphType,
    kLIAttrContourLevels,
    kLIAttrSmoothing,
    kLIAttrHighResolution,
    kLIAttrOutliers = 31,
    kLIAttrAutoX,
    kLIAttrXMin,
    kLIAttrXMax,
    kLIAttrAutoY,
    kLIAttrOffsetOverlay,
    kLIAttrYMin,
    kLIAttrYMax,
    kLIAttrStatTable,
    kLIAttrAnnotation,
    kLIAttrGraphTitle,
    kLIAttrHideLegendColorLine,
    kLIAttrShowSample,
    kLIAttrShowPath,
    kLIAttrShowFullPath,
    kLIAttrShowFrequency,
    kLIAttrShowCount,
    kLIAttrLegend,
    kLIAttrHideXTicks,
    kLIAttrHideYTicks,
    kLIAttrHideXNumbers,
    kLIAttrHideYNumbers,
    kLIAttrHideXLabel,
    kLIAttrHideYLabel,
    kLIAttrHistory,
    kLIAttrShowGates,
    kLIAttrHistoryHorizontal,
    kLIAttrGatedOverlay,
    kLIAttrHistoryBackGate,
    kLIAttrHistorySizeEqual,
    kLIAttrAllLayersGates,
    kLIAttrGateFrequencies,
    kLIAttrGateNames,
    kLIAttrWidthPercent,
    kLIAttrHeightPercent,
    kLIAttrOffsetPercent,
    kLIAttrOffsetAngle,
    kLIAttrXAxisLabel,
    kLIAttrYAxisLabel,
    kLIAttrForeColor,
    kLIAttrBackColor,
    kLIAttrGrid,
    kLIAttrAnnotationText,
    kLIAttrEventsToDisplay,
    kLIAttrTraitsByPrefs,
    kLIAttrGateFontName,
    kLIAttrGateFontSize,
    kLIAttrGateFontStyle,
    kLIAttrLabelFontName,
    kLIAttrLabelFontSize,
    kLIAttrLabelFontStyle,
    kLIAttrAxisFontName,
    kLIAttrAxisFontSize,
    kLIAttrAxisFontStyle
};

// The task that draws one layer for a layer job, and its priority.
constexpr UInt32 kLayoutItemLayerTaskPriority = 1700;
// Where a click on a graph item landed (ClickArea).
enum : SInt16 { kLIClickNothing = 0, kLIClickXAxis = 1, kLIClickYAxis = 2, kLIClickPlot = 3 };

// Makes the drawing-object foundry build graph items ('T2dg', "LayoutGraph")
// for layout views; once per run.
void RegisterLayoutGraphKind();

class FLayoutItem : public FChartItem {
public:
    // An empty item, as the XML reader makes it.
    FLayoutItem(ObDrawView* view, FWorkspace* workspace);
    // The item for a node dropped on a page; inGrid when it went into a grid
    // cell (no dependents then). bounds receives the item's bounds united
    // with those of the dependents it made.
    FLayoutItem(ObDrawView* view, SString& name, Rect& bounds, FAnalysisNode* node, bool inGrid);
    // The binary form. Damaged data raises err_BadStreamData.
    FLayoutItem(SHandleStream& stream, ObDrawView* view, FWorkspace* workspace, bool addToView);
    ~FLayoutItem() override;

    void Init() override;

    // ---- added -----------------------------------------------------------------------
    virtual void TransposeAxes();
    // The histogram options, then the layer's share of the time range common
    // to the kinetics layers; the item's limits become the common ranges.
    virtual void FillKineticsOptions(SLayoutOptionRec* options, SInt32 layer);
    virtual void FillHistogramOptions(SLayoutOptionRec* options, SInt32 layer);
    // Adds node as a new layer (nothing for a node already shown, of another
    // workspace, or refusing the item's specification).
    virtual void AddToLegend(FGraphNode* node);
    // The node's rectangles; threeD widens by the 3-D scaler.
    virtual void GetLayoutRect(FGraphNode* node, Rect& r, bool threeD);
    virtual void GetContentRect(FGraphNode* node, Rect& r, bool threeD);
    using FChartItem::GetContentRect;
    using FChartItem::GetLayoutRect;
    virtual bool ParmNameExists(SString& name);
    // 0 not applicable, 1 equal (or not compared), 2 different; store
    // writes the item's value into value.
    virtual SInt16 GetCompareAttribute(ObAttribute attribute, void* value, bool compare, bool store);
    virtual void AddDrawRect(Rect& r);
    virtual void ColorChange();
    virtual void ModifyGraphSpec();

    // ---- chart item ------------------------------------------------------------------
    PicItem* LayerPic(SInt32 layer, Rect& outRect, LayoutMultiLayerProcessor* processor) override;
    void FillLayerOptions(SLayoutOptionRec* options, SInt32 layer) override;
    void RequestContents() override;
    void SetGraphSpec(GraphSpec* spec) override;
    bool GetLegendInfo(SInt32 layer, SString& text, UInt8& isControl) override;
    bool GetAnnotations(SString& text) override;
    SInt16 ClickArea(Point where) override;
    void DoAxisMenu(const SMouseDownEvent& event, bool yAxis) override;
    void DoGraphMenu(const SMouseDownEvent& event) override;

    // ---- drawing object --------------------------------------------------------------
    void ListenToMessage(MessageT message, void* param) override;
    bool ItemIsAcceptable(DragReference drag, UInt32 item) override;
    void DoDragReceive(DragReference drag) override;
    bool InvalidateIfInvalidInternal() override;
    void ListenerMaintenance(Boolean listen) override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    SInt16 GetDesiredCursor(Point p, bool flag) override;
    SInt32 DoInfoDlog(SInt32 dialogID) override;
    void ProcessDrop(DragInfoRec& record, SInt32 index) override;
    Rect GetBounds() const override;
    Rect GetDrawBounds() const override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    using FChartItem::PutSelf;
    bool ObeyCommand(SInt32 command, void* param) override;
    bool FindCommandStatus(SInt32 command, bool& enabled, bool& usesMark, UInt16& mark, UInt8* name) override;
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    bool SetAttribute(ObAttribute attribute, void* value) override;

    // Layer 1's current graph node (null when it has none).
    FGraphNode* GetNode();
    // Takes the workspace, type, sample, specification and first layer of
    // node, as the node constructor does.
    void SetNode(FAnalysisNode* node);
    Rect GetDrawRect() const { return fDrawRect; }

protected:
    // Workspace, node type, sample, specification and first layer from node.
    void TakeNode(FAnalysisNode* node);
    // The item's preference of id along its chain.
    const struct PreferencesRecord& ItemPref(UInt32 id) const;
    // The item's own info dialog, run to its end (LayoutItemDialogs).
    SInt32 RunInfoDialog();

    Rect fDrawRect{};
};
