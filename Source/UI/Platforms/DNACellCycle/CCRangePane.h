#pragma once
// The histogram pane of a node fitted over named ranges (cell cycle,
// proliferation): the node's range markers as the pane's drawing objects,
// markers moved by drags inside the pane only, the parent population's mask
// held while attached, and a plot that shows the error graph when it fails.
// Node is the analysis node class; the members are defined in
// CCRangePaneImpl.h and instantiated by each pane's source.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GObjectPane.h"

// The drag flavour of the range markers.
constexpr FlavorType kCCRangeDragFlavor = 'Cycl';

template <class Node>
class TCCRangePane : public GObjectPane {
public:
    explicit TCCRangePane(LStream* stream) : GObjectPane(stream) {}
    // Releases the parent's mask when one was taken.
    ~TCCRangePane() override;

    void DrawSelf() override;
    void DrawOtherPaneItems(short gates) override;
    void TaskFinished(TaskOutput& output) override;
    // The plot task: PreparePlot, then the plot; any failure shows the error graph.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void AboutToClose() override;
    void AddDrawObject(ObDraw* object) override;
    void DeleteDrawObject(ObDraw* object) override;
    void DrawObjectChanged(ObDraw* object) override;
    // Deletes the ranges of the selection that the node lets go.
    void DeleteSelectedDrawObjects() override;
    // DefaultRangeName(), then numbered names while the node has one so named.
    void GetDefaultObjectName(SString& name) override;
    void FillVisibleList() override;
    void SetModified(bool modified) override;
    SInt32 GetMask() override { return fMask; }
    FlavorType GetCustomFlavor() override { return kCCRangeDragFlavor; }
    bool AllowGraphTypesOnYAxis() override { return false; }
    bool ExportGatesUnderGraph() override { return false; }
    // The drop area's whole drop: every acceptable item.
    void DoDragReceive(DragRef drag) override;

    // Fits drawn over the plot; compute fits first (pictures only).
    virtual void DrawModels(bool compute) = 0;
    // The view's objects become the node's range markers.
    virtual void CollectRanges();
    // Range markers dragged inside this pane only.
    virtual bool ItemIsAcceptable(DragReference drag, ItemReference item);
    virtual void ReceiveDragItem(DragReference drag, ItemReference item, UInt32 size, Rect& itemBounds);

protected:
    void FinishCreateSelf() override;
    Node* GetRangeNode();
    // Attaches node and takes its parent population's full mask.
    void SetRangeNode(Node* node);
    virtual const char* DefaultRangeName() const = 0;
    // What the plot task does before it plots.
    virtual void PreparePlot() { CollectRanges(); }

private:
    // The parent population's full mask; -1 until the node is attached.
    SInt32 fMask = -1;
};
