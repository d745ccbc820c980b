#pragma once
// FNodeListItem: a layout item that stands for a list of populations, its
// layers (one for a plain graph, several for an overlay). A layer names its
// population by path and sample identity, never by pointer, so the item
// survives saving, reopening and copying. It finds the layer's node in the
// workspace and in the current iteration of a batch layout, re-binds itself
// to another sample when a batch makes its pages, and records and remaps the
// sample identities it refers to. It draws nothing itself.
#include "Source/Documents/LayoutEditor/SLayoutItem.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <vector>

class FGraphNode;
class FSample;
class FWorkspace;
class GraphSpec;
class LArray;
struct LegendSpec;
class SStringArray;

// Bit 0 of a layer's flags: a control layer keeps its own sample when the
// item is re-bound.
constexpr UInt32 kLayerControlFlag = 0x1;

class FNodeListItem : public SLayoutItem {
public:
    explicit FNodeListItem(ObDrawView* view);
    FNodeListItem(SHandleStream& stream, ObDrawView* view);
    FNodeListItem(ObDrawView* view, SString& name, Rect& bounds);
    // Deletes every layer, the layer list and the cache.
    ~FNodeListItem() override;

    // ---- finding nodes (layers count from 1; 0 and below mean 1) ------------
    // The item's own sample, else layer 1's original node's (which then
    // becomes the item's and layer 1's identity); null when neither exists.
    virtual FSample* OriginalSample();
    // The layer's node in the workspace itself.
    virtual FGraphNode* OriginalGraphNode(SInt32 layer);
    // The node standing for the layer in the current batch iteration.
    virtual FGraphNode* CurrentGraphNode(SInt32 layer);
    // Every layer with a current node shows layer 1's sample and is no
    // control layer.
    virtual bool IsHomosampular();
    // Opens layer 1's current node's graph window with the item's graph specification.
    virtual void OpenCurrentNode();

    // ---- identity and layers --------------------------------------------------
    virtual SampleIDT GetSampleID();
    virtual void SetSampleID(SampleIDT id);
    // Re-binds the item to a graph node dropped on it; always false.
    virtual bool ReplaceSampleAndNode(FGraphNode* node);
    // Layer 1's name with one layer, else "Multiple Overlays".
    virtual void GetPopulationName(SString& out);
    virtual LArray* GetLegendData();
    virtual bool IsOverlay();
    virtual SInt32 GetLegendCount();
    // Some layer's line colour lies within 4999 of c.
    virtual bool ColorInUse(RGBColor c);
    virtual FWorkspace* GetWorkspace();
    virtual GraphSpec* GetGraphSpec() = 0;
    virtual void InvalidatePicture() = 0;
    virtual void SetDepth(SInt16 depth) = 0;
    // The node's own rectangles; r untouched for a null node.
    virtual void GetLayoutRect(FGraphNode* node, Rect& r);
    virtual void GetContentRect(FGraphNode* node, Rect& r);
    // index counts from 0.
    virtual void ToggleControlFlag(UInt32 index);
    // An empty layer list, no workspace, sample zero.
    virtual void Init();
    // index counts from 0; answers whether a layer was removed.
    virtual bool RemoveFromLegend(UInt32 index);
    // Invalidates the picture when a layer's current node belongs to sample.
    virtual void CompensationChanged(FSample* sample);

    // What the item's view answers; false when it is not a layout view.
    bool ViewIsBatchable();
    bool IsIterating();

    // ---- container operations ---------------------------------------------------
    void ClearSampleListCache() override;
    bool RecordBatchSampleID() override;
    void RemapSampleIDs(SampleIDTArray& from, SampleIDTArray& to) override;
    void AddReferencedSamples(SampleIDTArray& list) override;
    // True when the item cannot be re-bound and leaves the page.
    bool ReplaceSample() override;

    // ---- layers (helpers of the item kinds) ---------------------------------------
    // Layer n (from 1); null out of range.
    LegendSpec* GetLayer(SInt32 layer);
    // Appends a layer the item then owns.
    void AddLayer(LegendSpec* layer);
    void SetWorkspace(FWorkspace* workspace) { fWorkspace = workspace; }
    // The graph's axis names by which nodes are matched: X (Y for a
    // time-series graph), then Y when the graph has two dimensions.
    void GetParameterNames(SStringArray& names);

protected:
    LArray* fLegendData = nullptr;
    SampleIDT fSampleID{};
    FWorkspace* fWorkspace = nullptr;
    // Per layer number (index 0 unused): the sample found for it in the
    // current iteration; null = not looked up yet.
    std::vector<FSample*> fSampleCache;
};
