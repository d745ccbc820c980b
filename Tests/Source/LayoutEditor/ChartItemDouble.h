/*
 * Stands in for a chart item without drawing anything, so tests can see what its dependents tell
 * it and can steer its geometry. Moves and attachments are logged first and then passed on to
 * FChartItem, so the base behaviour still runs, while the Clear overrides only count and null a
 * pointer. Hold sets dependents and their parent links directly, past the attach calls and their
 * log. The public fields feed the resize: natural gives the size and decides whether there is a
 * node at all, and spec replaces the base graph spec when it is set.
 */
#pragma once
// A chart item for the tests of its dependents and geometry: no picture,
// a natural size of its own, and a record of what its dependents report.
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"

#include <string>
#include <tuple>
#include <vector>

// A layout view that deletes its objects with itself.
struct DependentsTestView : SLayoutView {
    // Runs before the SLayoutView destructor, so the objects are deleted while the view is still
    // whole.
    ~DependentsTestView() override { DeleteAllDrawObjects(); }
};

class ChartItemDouble : public FChartItem {
public:
    explicit ChartItemDouble(SLayoutView* view) : FChartItem(view) {}
    ~ChartItemDouble() override
    {
        // The dependents stay on the page without a parent.
        if (fLegendItem != nullptr) fLegendItem->SetParentItem(nullptr);
        if (fAnnotationItem != nullptr) fAnnotationItem->SetParentItem(nullptr);
        if (fStatTable != nullptr) fStatTable->SetParentItem(nullptr);
        // Nulled here because the FChartItem destructor runs next and must find no dependents.
        fLegendItem = nullptr;
        fAnnotationItem = nullptr;
        fStatTable = nullptr;
    }

    PicItem* LayerPic(SInt32, Rect&, LayoutMultiLayerProcessor*) override { return nullptr; }
    void RequestContents() override {}
    bool GetLegendInfo(SInt32, SString&, UInt8&) override { return false; }

    // Dependents as they would be after being made or attached.
    void Hold(FAnnotationItem* annotation, FLegendItem* legend, FLEItemStatTable* table)
    {
        // Passing null drops the item's pointer only; the dependent held before keeps its parent
        // link.
        fAnnotationItem = annotation;
        fLegendItem = legend;
        fStatTable = table;
        if (annotation) annotation->SetParentItem(this);
        if (legend) legend->SetParentItem(this);
        if (table) table->SetParentItem(this);
    }

    // ---- what the dependents report ----
    void AnnotationMoved(SInt16 dh, SInt16 dv) override
    {
        // Logged before the base call, so the entry stands even if the base goes on to trigger
        // further reports.
        reports.emplace_back("annotation", dh, dv);
        FChartItem::AnnotationMoved(dh, dv);
    }
    void LegendMoved(SInt16 dh, SInt16 dv) override
    {
        reports.emplace_back("legend", dh, dv);
        FChartItem::LegendMoved(dh, dv);
    }
    void StatTableMoved(SInt16 dh, SInt16 dv) override
    {
        reports.emplace_back("table", dh, dv);
        FChartItem::StatTableMoved(dh, dv);
    }
    void AttachAnnotation(FAnnotationItem* a) override
    {
        attached.push_back(a);
        FChartItem::AttachAnnotation(a);
        // Set after the base call, so the pointer is the one given whatever the base did with it.
        fAnnotationItem = a;
    }
    void AttachLegend(FLegendItem* l) override
    {
        attached.push_back(l);
        FChartItem::AttachLegend(l);
        fLegendItem = l;
    }
    void AttachStatTable(FLEItemStatTable* t) override
    {
        attached.push_back(t);
        FChartItem::AttachStatTable(t);
        fStatTable = t;
    }
    void ClearAnnotation() override
    {
        // The base version is not called, so nothing but the count and the pointer changes here.
        ++clears;
        fAnnotationItem = nullptr;
    }
    void ClearLegend() override
    {
        ++clears;
        fLegendItem = nullptr;
    }
    void ClearStatTable() override
    {
        ++clears;
        fStatTable = nullptr;
    }

    // ---- the natural size of the resize ----
    FGraphNode* OriginalGraphNode(SInt32) override
    {
        // The address of a char serves as a non-null token and must not be dereferenced. A natural
        // rectangle whose right edge is 0 means there is no node.
        return natural.right > 0 ? reinterpret_cast<FGraphNode*>(&fNodeToken) : nullptr;
    }
    FGraphNode* CurrentGraphNode(SInt32 layer) override
    {
        layersAsked.push_back(layer);
        // Layers count from 1: with two nodes, layer 2 gives layerNodes[1], and layers 0 and 3
        // give null. The test against 1 comes first, so a negative layer is not cast to a huge
        // size_t.
        return layer >= 1 && size_t(layer) <= layerNodes.size() ? layerNodes[size_t(layer - 1)] : nullptr;
    }
    GraphSpec* GetGraphSpec() override { return spec != nullptr ? spec : FChartItem::GetGraphSpec(); }
    bool IsHomosampular() override { return homosampular; }
    SInt32 GetLegendCount() override { return layerCount; }
    void GetLayoutRect(FGraphNode* node, Rect& r) override
    {
        // Without a node the caller's rectangle is left as it was.
        if (node != nullptr) r = natural;
    }
    void OpenCurrentNode() override { ++opened; }
    bool GetAnnotations(SString& out) override
    {
        out = annotationText;
        return !annotationText.IsEmpty();
    }

    std::vector<std::tuple<std::string, SInt16, SInt16>> reports;
    std::vector<ObDraw*> attached;
    int clears = 0;
    int opened = 0;
    SString annotationText;
    Rect natural{};
    std::vector<SInt32> layersAsked;
    bool homosampular = true;
    SInt32 layerCount = 1;
    std::vector<FGraphNode*> layerNodes;   // the current node of each layer
    GraphSpec* spec = nullptr;

private:
    char fNodeToken = 0;
};
