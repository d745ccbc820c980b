#pragma once
// The legend of a graph item ('Tlgd', "Legend"): a text box beside the graph
// with one row per layer (colour box, optional line sample, the texts of its
// columns) under a header of column headings. It belongs to its graph item
// (the parent), reports its moves to it and finds it again by stream
// identifier when a layout is read. LegendSpec is one layer of a graph item.
// The rows' texts and headings are those of the legend's statistic sub-table.
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <vector>

class FChartItem;
class FLegendStatSubTable;
class MultiTaskProcessor;
class PicList;
class GenericPreferences;
class LArray;
class SHandleStream;
class SXMLElement;

// Flag bit of a control layer (its legend row is in italics).
constexpr UInt32 kLegendSpecControl = 0x1;

// One layer of a graph item.
class LegendSpec {
public:
    SString name;            // the population path of the layer's node
    SampleIDT sample;
    RGBColor fillColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor lineColor{0, 0, 0};
    UInt32 flags = 0;
    SInt16 dashLength = 0;   // 0 solid, else dash and gap length
    SInt16 penWidth = 1;     // 0 no line
    UInt8 filled = 0;

    bool IsControl() const { return (flags & kLegendSpecControl) != 0; }
    // Binary form (big-endian): name only withName, the sample's 12 bytes,
    // fill and line colours, flags, dash length, pen width, filled. A short
    // read raises the stream's error.
    void PutSelf(SHandleStream* stream, bool withName) const;
    void GetSelf(SHandleStream* stream, bool withName);
    // The attributes of one "Layer" element.
    void StreamToXML(SXMLElement* layer) const;
    void StreamFromXML(SXMLElement* layer);
};

// "Layer": the element of one layer inside a graph item's element.
extern const char* const XMLElem_LE_Layer;

// A legend column: QYML piece type (0 text, 1 keyword, 2 statistic,
// 3 property), command, and the explicit heading (empty: none).
struct FLegendColumn {
    UInt8 type = 0;
    SString command;
    SString heading;
};

class FLegendItem : public ObTextBox {
public:
    explicit FLegendItem(ObDrawView* view);
    // The binary form after the type code's common part.
    FLegendItem(SHandleStream& stream, ObDrawView* view);
    // Tells the parent; the sub-table goes once none of its tasks runs.
    ~FLegendItem() override;

    void Init(GenericPreferences* prefs);

    // ---- parent and layers ----
    virtual void SetParentItem(FChartItem* parent);
    virtual FChartItem* GetParentItem() const { return fParent; }
    virtual SInt32 GetParentStreamID() const { return fParentStreamID; }
    // The parent's layers (array of LegendSpec*, not owned; null: none).
    virtual void SetLegendData(LArray* layers);
    LArray* GetLegendData() const { return fLayers; }
    virtual SInt32 NRows() const;
    // Row changes of the parent (index -1: the last layer).
    virtual void ItemAdded(SInt32 index);
    virtual void DeleteRow(SInt32 row);
    virtual void FillSubTable();
    virtual void EnsureColumns();
    // Statistic nodes under the layers' populations for the statistic columns.
    virtual void AddStatsToSubsets();
    virtual void CopyTableFromLegendItem(FLegendItem* other);

    // ---- columns (those of the sub-table) ----
    FLegendStatSubTable* GetSubTable() const { return fSubTable; }
    SInt32 CountColumns() const;
    FLegendColumn ColumnAt(SInt32 index) const;
    void AddColumnAt(SInt32 index, const FLegendColumn& column);
    void RemoveAllColumns();

    // ---- display ----
    virtual void SetShowLineStyle(bool on);
    virtual bool GetShowLineStyle() const { return fShowLineStyle != 0; }
    virtual void SetShowFullName(bool on) { fShowFullName = on ? 1 : 0; }
    RGBColor GetGridColor() const { return fGridColor; }
    void SetGridColor(RGBColor color) { fGridColor = color; }
    virtual SInt16 GetRowHeight() const { return fRowHeight; }
    virtual void SetRowHeight();
    void SetRowHeightValue(SInt16 height) { fRowHeight = height; }
    virtual SInt16 ScaledRowHeight() const;
    virtual SInt16 MagnifiedTextSize(SInt16 size) const;
    // Rectangles of the header and the rows (row 0, layer 1, at the bottom).
    virtual Rect GetRowRect(SInt32 row) const;
    virtual Rect GetHeaderTextRect() const;
    virtual Rect GetRowTextRect(SInt32 row) const;
    virtual Rect GetColorBoxRect(SInt32 row) const;
    virtual Rect GetLineBoxRect(SInt32 row) const;
    virtual SInt32 Point2Row(Point pt);
    // Whether the rows show colour boxes (the parent may hide them).
    bool ColorLineShown() const;
    virtual void DrawAllLines();
    virtual void DrawHeader(const TextTraitsRecord& traits);
    virtual void DrawRow(SInt32 row);

    // ---- drawing object ----
    // Pending while the sub-table has queued tasks.
    UInt8 ValidityState() override;
    bool RecordBatchSampleID() override { return true; }
    void Move(SInt16 dh, SInt16 dv) override;
    void AddUnselectedDependentsToList(LArray* list) override;
    // Finds the parent by its stream identifier; a legend whose parent
    // cannot be found stays detached.
    void AssignDependentsFrom(LArray* objects) override;
    bool IsADependent() override { return true; }
    ObDraw* GetDependentsController() override;
    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;
    void Track(Point, ObDrawView*, SCaptionValueDisplayer*, TSArray<ObPolygon*>*) override {}
    void SetTextTraits(TextTraitsRecord traits) override;
    Rect GetDrawBounds() const override { return GetBounds(); }
    // Without a job the boxes and line samples now; with one a placeholder
    // that a batched sub-table replaces by the whole table once computed.
    PicList* MakePicture(Rect& outRect, MultiTaskProcessor* job, bool setFont) override;
    void PutSelf(SHandleStream* stream, Handle milestones) override;
    SInt16 GetAttribute(ObAttribute attribute, void* value, bool compare) override;
    bool SetAttribute(ObAttribute attribute, void* value) override;

    // ==== Row editing on the page and the options dialog ====================
    // (FLegendItemRows.cpp; the dialog through LayoutItemDialogs). Rows are
    // edited on the parent's layers; the parent's picture is invalidated
    // afterwards.
    bool ClickSelf(const SMouseDownEvent& event, bool flag) override;
    bool HandleKeyPress(const EventRecord& event) override;
    void Select(bool on) override;
    SInt16 GetDesiredCursor(Point p, bool flag) override;
    // The legend options dialog; nonzero when OK or Update was used.
    SInt32 DoInfoDlog(SInt32 dialogID) override;
    virtual void EditRowColor(SInt16 row, Point where);
    virtual void EditRowStyle(SInt16 row);
    virtual void InvertSelection();
    virtual void Draw2Lines(SInt16 row);
    virtual void Swap2Lines(SInt32 row, bool withPrevious);
    SInt16 GetSelectedRow() const { return fSelectedRow; }
    // The line-style menu (4313) of a row and of the preferences' overlay
    // style: items 1-5 pen widths 1, 2, 3, 4, 6; 7 line filled; 8 fill only;
    // 10-13 dash 0, 1, 3, 6 (6 and 9 separate), numbered from 1 after inBase.
    // Marks the items of the values; a menu holding no more than its first
    // inBase items gets the style items after them.
    static void SetUpStyleMenu(MenuRef& ioMenu, short inPenWidth, bool inFilled, short inDashLength, long inBase);
    static void SetValuesFromStyleMenu(long inItem, short& ioPenWidth, bool& ioFilled, short& ioDashLength);
    // ==== end of row editing ===============================================

private:
    SInt32 OwnerStreamIdentifier();
    float ViewMagnification() const;
    // The layer shown in row (null without one).
    LegendSpec* LayerOfRow(SInt32 row) const;

    LArray* fLayers = nullptr;
    FChartItem* fParent = nullptr;
    SInt32 fParentStreamID = 0;
    SInt16 fRowHeight = 0;
    SInt16 fSelectedRow = -1;
    FLegendStatSubTable* fSubTable = nullptr;
    UInt8 fMakingPicture = 0;
    UInt8 fShowLineStyle = 0;
    UInt8 fShowFullName = 0;
    RGBColor fGridColor{};
};

// Stream version from which a legend stores its columns, and after which
// its grid colour and the columns' headings.
constexpr SInt32 kLegendColumnsVersion = 77;
constexpr SInt32 kLegendHeadingsVersion = 110;
