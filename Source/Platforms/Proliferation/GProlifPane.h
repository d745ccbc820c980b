#pragma once
// GProlifPane: the histogram pane of the proliferation window. It plots the
// parent population's histogram of the node's dye parameter, draws the
// fitted generation curves, their sum and the generation numbers over it,
// and holds the node's one range marker, which tells the fit where the
// undivided peak lies.
#include "Platform/PowerPlant/UDragAndDrop.h"
#include "Source/GraphWindow/GatingLayerSupport/GObjectPane.h"

class FProlifNode;

// The one range the pane holds.
constexpr char kProlifRangeName[] = "Undivided";
// The default object name, numbered while taken.
constexpr char kProlifDefaultObjectName[] = "Generation #";

class GProlifPane : public GObjectPane {
public:
    enum { class_ID = 'PfPn' };

    explicit GProlifPane(LStream* stream);
    // Releases the parent's mask when one was taken.
    ~GProlifPane() override;

    // ---- overrides ----
    void DrawSelf() override;
    void TaskFinished(TaskOutput& output) override;
    void DrawOtherPaneItems(short gates) override;
    void AboutToClose() override;
    void DeleteDrawObject(ObDraw* object) override;
    SInt32 GetMask() override { return fMask; }
    void SetModified(bool modified) override;
    void AddDrawObject(ObDraw* object) override;
    // The base's object, always named "Undivided".
    ObDraw* CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name) override;
    void DrawObjectChanged(ObDraw* object) override;
    void DeleteSelectedDrawObjects() override;
    void GetDefaultObjectName(SString& name) override;
    void FillVisibleList() override;
    FlavorType GetCustomFlavor() override { return 'Cycl'; }
    // The plot task: ranges and plot (the window's calculate command fits);
    // any failure shows the error graph.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 MaximumObjectCount() override { return 1; }
    bool AllowGraphTypesOnYAxis() override { return false; }
    bool ExportGatesUnderGraph() override { return false; }
    void DoDragReceive(DragRef drag) override;

    // ---- what this pane adds ----
    // Curves and generation labels; compute fits first (pictures only).
    virtual void DrawModels(bool compute);
    // The view's objects become the node's range markers.
    virtual void CollectRanges();
    virtual FProlifNode* GetProlifNode();
    virtual void SetProlifNode(FProlifNode* node);
    virtual void SetModelDrawOptions(bool components, bool sum, bool fill, bool labels);
    virtual void GetModelDrawOptions(bool& components, bool& sum, bool& fill, bool& labels);
    // Range markers dragged inside this pane only.
    virtual bool ItemIsAcceptable(DragReference drag, ItemReference item);
    virtual void ReceiveDragItem(DragReference drag, ItemReference item, UInt32 size, Rect& itemBounds);

protected:
    void FinishCreateSelf() override;

private:
    // The generation numbers along the top, over a strip of the graph's background.
    void DrawGenerationLabels(FProlifNode& node);

    // The parent population's full mask; -1 until the node is attached.
    SInt32 fMask = -1;
};
