#pragma once
// FChartItem: the layout item that shows a picture made from its layers (the
// graph of a population, or an overlay of several). It owns a graph
// specification, the show flags that say what goes around the graph, an
// overlay offset, and three dependent drawing objects that travel with it on
// the page: an annotation, a legend and a statistic table of its gates. Its
// picture is never drawn inside an event: it is asked for through the task
// manager ('LPlt'), kept until invalidated or purged, and a placeholder is
// drawn meanwhile. Placement of the dependents, click routing and the
// interactive resize are in FChartItemGeometry.cpp.
#include "Source/Documents/LayoutEditor/FLayout/FNodeListItem.h"
#include "Source/Data/Tasks/TaskUtilities.h"

class FAnnotationItem;
class FLEItemStatTable;
class FLegendItem;
class LayoutEditorHost;
class LayoutMultiLayerProcessor;
class MultiTaskProcessor;
class PicItem;
class PicList;
class SLayoutStream;
struct SLayoutOptionRec;

// The picture task: input code, task type and priority.
constexpr UInt32 kLayoutPictureTask = 'LPlt';
constexpr SInt16 kLayoutPictureTaskType = 54;
constexpr UInt32 kLayoutPictureTaskPriority = 1900;
// ExecuteTask's result when no layer picture could be made.
constexpr SInt32 kLayoutPictureImpossible = 100;

// Show flags: what goes around the graph.
enum : UInt32 {
    kShowSampleName = 0x1,
    kShowCount = 0x2,
    kShowFrequency = 0x4,
    kShowGates = 0x8,
    kShowAnnotation = 0x20,
    kShowGatingHistory = 0x40,
    kShowDefaultStart = 0x80,
    kShowTitle = 0x100,
    kShowHideLegendColorLine = 0x200,
    kShowPath = 0x400,
    kShowStatTable = 0x1000,
    kShowLegend = 0x2000,
    kShowNoGateFrequencies = 0x10000,
    kShowFullPath = 0x20000,
    kShow3DOverlayOffset = 0x40000,
    kShowNoGateNames = 0x2000000,
    kShowLayerGates = 0x10000000,
    kShowFullyGated = 0x20000000
};

// The attributes by which the show flags of the dependents are set.
enum : SInt32 { kChartAttrShowStatTable = 39, kChartAttrShowAnnotation = 40, kChartAttrShowLegend = 48 };

class FChartItem : public FNodeListItem, public TaskExecutor, public TaskScheduler {
public:
    explicit FChartItem(ObDrawView* view);
    FChartItem(SHandleStream& stream, ObDrawView* view);
    FChartItem(ObDrawView* view, SString& name, Rect& bounds);
    // Frees the picture and the graph specification; the dependents belong to the page and
    // stay, without a parent.
    ~FChartItem() override;

    // ---- node-list item ---------------------------------------------------------
    GraphSpec* GetGraphSpec() override { return fGraphSpec; }
    void InvalidatePicture() override;
    void SetDepth(SInt16 depth) override { fDepth = depth; }
    SInt32 GetDepth() const { return fDepth; }
    void Init() override;
    // Refuses a single layer; with at most one left the legend goes.
    bool RemoveFromLegend(UInt32 index) override;

    // ---- tasks --------------------------------------------------------------------
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void DeleteExec() override;
    void RequestCancel() override;

    // ---- geometry (FChartItemGeometry.cpp) --------------------------------------------
    void SetBounds(Rect r) override;
    // 0 none, 1 X axis, 2 Y axis, 3 and above the graph menu.
    virtual SInt16 ClickArea(Point p);
    virtual void DoAxisMenu(const SMouseDownEvent& event, bool yAxis);
    virtual void DoGraphMenu(const SMouseDownEvent& event);
    bool ClickSelf(const SMouseDownEvent& event, bool flag) override;
    void Move(SInt16 dh, SInt16 dv) override;
    void MoveDependents(SInt16 dh, SInt16 dv) override;
    void Track(Point p, ObDrawView* view, SCaptionValueDisplayer* displayer,
               TSArray<ObPolygon*>* polygons) override;
    virtual void InitializeLegendPosition();
    virtual void InitializeAnnotationPosition();
    virtual void InitializeStatTablePosition();
    virtual void FeedbackAnnotation(float xScale, float yScale, UInt8 below, UInt8 left, Point pt);
    virtual void DrawPercent(float scale, bool right, bool up, Point pt, bool hints);

    // ---- picture ------------------------------------------------------------------
    // Fixed: top 6, left 51, bottom 261, right 306.
    virtual Rect ContentRect();
    virtual void FreePicture();
    PicList* GetPicture() const { return fPicture; }
    void PurgeUnlocked() override;
    // A new picture list of every layer (caller owns).
    virtual PicList* AllLayerPic(MultiTaskProcessor* holder);
    virtual PicItem* LayerPic(SInt32 layer, Rect& r, LayoutMultiLayerProcessor* processor) = 0;
    PicList* MakePicture(Rect& bounds, MultiTaskProcessor* holder, bool flag) override;
    void GetMarkup(SHtml* html) override;
    bool HasMarkup() override { return true; }
    bool SizeToTableCell() override { return false; }
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    using SLayoutItem::DrawSelf;
    Rect GetAlignmentBounds(bool content) const override;
    // Queues the picture task (the graph item).
    virtual void RequestContents() = 0;

    // ---- graph specification and flags -----------------------------------------------
    virtual void SetGraphSpec(GraphSpec* spec);
    virtual void SetShowFlagBits(UInt32 bits, UInt8 on);
    virtual void SetShowFlagBits(UInt32 bits);
    virtual void ClearShowFlagBits(UInt32 bits);
    // All of bits set.
    virtual bool TestShowFlagBits(UInt32 bits);
    virtual UInt32 GetShowFlags() { return fShowFlags; }
    virtual void SetShowFlags(SInt32 flags) { fShowFlags = static_cast<UInt32>(flags); }
    virtual void GetDescriptor(SString& out);
    virtual UInt8 AcceptsDrops() { return fAcceptsDrops; }
    virtual void SetAcceptsDrops(UInt8 on) { fAcceptsDrops = on; }
    virtual SInt16 GraphType() { return fNodeType; }
    void SetGraphType(SInt16 type) { fNodeType = type; }
    virtual void FillLayerOptions(SLayoutOptionRec* options, SInt32 layer);
    virtual bool GetLegendInfo(SInt32 layer, SString& text, UInt8& flag) = 0;
    virtual void SetOffsetPercent(float percent) { fOffsetPercent = percent; }
    virtual float GetOffsetPercent() { return fOffsetPercent; }
    virtual void SetOffsetAngle(float angle) { fOffsetAngle = angle; }
    virtual float GetOffsetAngle() { return fOffsetAngle; }
    virtual LayoutEditorHost* GetLayoutEditor();

    // ---- legend ---------------------------------------------------------------------
    virtual void CreateLegend();
    virtual void DestroyLegend();
    virtual void ClearLegend();
    virtual void LegendMoved(SInt16 dh, SInt16 dv);
    virtual Rect GetLegendPosition() { return fLegendPosition; }
    virtual void SetLegendPosition(Rect& r) { fLegendPosition = r; }
    virtual TextTraitsRecord GetLegendTextTraits() { return fLegendTraits; }
    virtual void SetLegendTextTraits(TextTraitsRecord& traits) { fLegendTraits = traits; }
    virtual void AttachLegend(FLegendItem* legend);
    virtual UInt8 GetHideLegendColorLine();
    virtual void SetHideLegendColorLine(UInt8 on);
    virtual FLegendItem* GetLegendItem() { return fLegendItem; }

    // ---- annotation -------------------------------------------------------------------
    virtual void GetAnnotation(SString& out) { out = fAnnotation; }
    virtual void SetAnnotation(SString& text) { fAnnotation = text; }
    virtual void AnnotationMoved(SInt16 dh, SInt16 dv);
    // The annotation text the item makes; false in the chart item.
    virtual bool GetAnnotations(SString& out);
    virtual Rect GetAnnotationPosition() { return fAnnotationPosition; }
    virtual void SetAnnotationPosition(Rect& r) { fAnnotationPosition = r; }
    virtual TextTraitsRecord GetAnnotationTextTraits() { return fAnnotationTraits; }
    virtual void SetAnnotationTextTraits(TextTraitsRecord& traits) { fAnnotationTraits = traits; }
    virtual void CreateAnnotation();
    virtual void DestroyAnnotation();
    virtual void ClearAnnotation();
    virtual void AttachAnnotation(FAnnotationItem* annotation);
    virtual FAnnotationItem* GetAnnotationItem() { return fAnnotationItem; }

    // ---- statistic table ------------------------------------------------------------------
    virtual void CreateStatTable();
    virtual void DestroyStatTable();
    virtual void ClearStatTable();
    virtual void StatTableMoved(SInt16 dh, SInt16 dv);
    virtual Rect GetStatTablePosition() { return fStatTablePosition; }
    virtual void SetStatTablePosition(Rect& r) { fStatTablePosition = r; }
    virtual void AttachStatTable(FLEItemStatTable* table);
    virtual FLEItemStatTable* GetStatTable() { return fStatTable; }

    // ---- dependents together -----------------------------------------------------------
    virtual void DisassociateDependents();
    virtual void AssociateDependents();
    virtual void DisassociateLegend() { fLegendAssociated = false; }
    virtual void DisassociateAnnotation() { fAnnotationAssociated = false; }
    virtual void DisassociateStatTable() { fStatTableAssociated = false; }
    virtual void AssociateLegend() { fLegendAssociated = true; }
    virtual void AssociateAnnotation() { fAnnotationAssociated = true; }
    virtual void AssociateStatTable() { fStatTableAssociated = true; }
    bool IsLegendAssociated() const { return fLegendAssociated; }
    bool IsAnnotationAssociated() const { return fAnnotationAssociated; }
    bool IsStatTableAssociated() const { return fStatTableAssociated; }
    void SelectDependents() override;
    void DeleteDependents() override;
    void RemoveWithDependentsFromStream(SLayoutStream& stream) override;
    void AddUnselectedDependentsToList(LArray* list) override;
    Rect GetDrawBoundsWithDependents() const override;

protected:
    // Sets the show flag through the attribute protocol, or directly when the
    // item kind has no such attribute.
    void SetShowAttribute(SInt32 attribute, UInt32 flag);
    // Fills fSamples from the layers' current nodes when it is empty.
    void FillSamples();
    // The finished pictures at the item's magnified bounds.
    void DrawPictureList(SInt16 dh, SInt16 dv);
    // An item inside a group keeps no dependencies.
    void DissolveIfContained();
    // A dependent the editor made: the view shows it and its show flag goes on.
    void ShowNewDependent(ObDraw* made, const char* check, UInt32 flag);

    SInt16 fNodeType = 0;
    UInt8 fAcceptsDrops = 1;
    UInt32 fShowFlags = kShowDefaultStart;
    SInt32 fDepth = 0;
    float fOffsetPercent = 5.0f;
    float fOffsetAngle = 10.0f;
    GraphSpec* fGraphSpec = nullptr;
    PicList* fPicture = nullptr;
    SString fAnnotation;
    FAnnotationItem* fAnnotationItem = nullptr;
    Rect fAnnotationPosition{};
    TextTraitsRecord fAnnotationTraits{};
    bool fAnnotationAssociated = true;
    FLegendItem* fLegendItem = nullptr;
    Rect fLegendPosition{};
    TextTraitsRecord fLegendTraits{};
    bool fLegendAssociated = true;
    FLEItemStatTable* fStatTable = nullptr;
    Rect fStatTablePosition{};
    bool fStatTableAssociated = true;
    TSArray<FSample*>* fSamples = nullptr;
};

// Makes the item's picture on this thread and takes the result, as the
// picture task would in the background.
void MakePictureNow(FChartItem& item);
