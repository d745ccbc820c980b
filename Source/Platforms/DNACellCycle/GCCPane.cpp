#include "Source/Platforms/DNACellCycle/GCCPane.h"

#include "Source/Platforms/DNACellCycle/FCCNode.h"

GCCPane::GCCPane(LStream* stream) : GObjectPane(stream) {}

GCCPane::~GCCPane() {}

void GCCPane::FinishCreateSelf() { GObjectPane::FinishCreateSelf(); }

void GCCPane::ClickSelf(const SMouseDownEvent& event) { GObjectPane::ClickSelf(event); }

void GCCPane::AdjustMouseSelf(Point portPt, const EventRecord& event, RgnHandle region)
{
    GObjectPane::AdjustMouseSelf(portPt, event, region);
}

void GCCPane::DrawSelf() { GObjectPane::DrawSelf(); }

void GCCPane::AddDrawObject(ObDraw* object) { GObjectPane::AddDrawObject(object); }

void GCCPane::DeleteDrawObject(ObDraw* object) { GObjectPane::DeleteDrawObject(object); }

void GCCPane::DrawObjectChanged(ObDraw* object) { GObjectPane::DrawObjectChanged(object); }

void GCCPane::DeleteSelectedDrawObjects() {}

void GCCPane::AboutToClose() {}

ObDraw* GCCPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name)
{
    return GObjectPane::CreateNewDrawObject(points, n, type, name);
}

void GCCPane::DrawOtherPaneItems(short gates) { GObjectPane::DrawOtherPaneItems(gates); }

void GCCPane::TaskFinished(TaskOutput& output) { GGraphPane::TaskFinished(output); }

void GCCPane::ExecuteTask(TaskInput& input, TaskOutput& output) { GObjectPane::ExecuteTask(input, output); }

void GCCPane::GetDefaultObjectName(SString& name) { name = kCCRangeDefaultName; }

void GCCPane::MakeAxesPic() { GObjectPane::MakeAxesPic(); }

void GCCPane::SetModified(bool) {}

void GCCPane::FillVisibleList() { GObjectPane::FillVisibleList(); }

SInt16 GCCPane::MouseInBoundaryFlags(Point, float) { return 0; }

bool GCCPane::TrackBoundaryChanges(const SMouseDownEvent&, SInt16& delta)
{
    delta = 0;
    return false;
}

float GCCPane::GetScaler() { return 0.0f; }

void GCCPane::DrawModels(bool) {}

void GCCPane::CollectRanges() {}

FCCNode* GCCPane::GetCCNode() { return dynamic_cast<FCCNode*>(GetTwistNode()); }

void GCCPane::SetCCNode(FCCNode* node) { SetTwistNode(node); }

bool GCCPane::ItemIsAcceptable(DragReference, ItemReference) { return false; }

void GCCPane::ReceiveDragItem(DragReference, ItemReference, UInt32, Rect&) {}

void GCCPane::DoDragReceive(DragRef drag) { GObjectPane::DoDragReceive(drag); }
