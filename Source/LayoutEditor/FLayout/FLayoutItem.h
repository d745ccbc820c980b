#pragma once
// A layout graph item ('T2dg', "LayoutGraph"): a graph node shown on a
// layout. It names its node by live-node id, so a node deleted since shows
// as a box without a name. Only the frame and the node's name are drawn yet;
// the graph picture comes with the layout editor.
#include "SClass/ObjectDrawing/ObRect.h"

class FAnalysisNode;
class FWorkspace;
class SLayoutView;

class FLayoutItem : public ObRectangle {
public:
    // An empty item of a layout view and the layout's workspace.
    FLayoutItem(SLayoutView* view, FWorkspace* workspace);
    ~FLayoutItem() override = default;

    virtual void SetNode(FAnalysisNode* node);
    // The item's node; null once it has died (or before one was set).
    virtual FAnalysisNode* GetNode() const;
    FWorkspace* GetWorkspace() const { return fWorkspace; }

    // The frame, then the node's name inside it.
    void DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv) override;

private:
    FWorkspace* fWorkspace;
    UInt32 fNodeID = 0;
};
