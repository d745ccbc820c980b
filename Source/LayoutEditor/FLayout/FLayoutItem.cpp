/*
 * Draws a layout item as a frame with its analysis node's name inside. SetNode stores a
 * live-object id and GetNode looks it up anew on each call, so DrawSelf asks once, keeps the
 * pointer for that one drawing and stops after the frame when it is null.
 */
#include "Source/LayoutEditor/FLayout/FLayoutItem.h"

#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/ObjectDrawing/ObArrow.h"  // StColorPenState
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/LayoutEditor/SLayout/SLayoutView.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"

#include <algorithm>

FLayoutItem::FLayoutItem(SLayoutView* view, FWorkspace* workspace)
    : ObRectangle(view, kObLayoutItemType), fWorkspace(workspace)
{
}

void FLayoutItem::SetNode(FAnalysisNode* node)
{
    // The id is taken for the TwistListNode base, and GetNode must cast the found object back to
    // that same type before going on to FAnalysisNode.
    fNodeID = SLiveObjects::IdOf(static_cast<TwistListNode*>(node), SLiveObjects::kNode);
}

FAnalysisNode* FLayoutItem::GetNode() const
{
    auto* node = static_cast<TwistListNode*>(SLiveObjects::Find(fNodeID, SLiveObjects::kNode));
    return dynamic_cast<FAnalysisNode*>(node);
}

void FLayoutItem::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    ObRectangle::DrawSelf(color, penSize, dh, dv);
    FAnalysisNode* node = GetNode();
    if (node == nullptr) return;
    SString name;
    node->GetName(name);
    if (name.IsEmpty()) return;
    Rect r;
    // Scaling comes before the shift, so dh and dv are added as they are and not magnified.
    ScaleRect(fBounds, PosMagnification(), r);
    OffsetRect(&r, dh, dv);
    StColorPenState pen;
    const RGBColor black{0, 0, 0};
    sPicGraph.RGBForeColor(&black);
    sPicGraph.TextSize(10);
    sPicGraph.MoveTo(static_cast<SInt16>(r.left + 4), static_cast<SInt16>(r.top + 14));
    // At most 255 characters are drawn, which also keeps the count within a short: a length of 300
    // becomes 255.
    sPicGraph.DrawText(name.Data(), 0, static_cast<short>(std::min<SInt32>(name.Length(), 255)));
}
