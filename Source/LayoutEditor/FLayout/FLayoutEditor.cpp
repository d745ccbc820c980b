#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

#include "SClass/ObjectDrawing/ObDraw.h"
#include "Source/LayoutEditor/FLayout/FLayoutView.h"

void FLayoutEditor::StatisticChanged(FAnalysisNode*) {}

void FLayoutEditor::CompensationChanged(FSample*) {}

// ---- node drops on the layout ----------------------------------------------------------------

FLayoutEditor::~FLayoutEditor()
{
    if (fLayoutView != nullptr && fLayoutView->GetLayoutEditor() == this) fLayoutView->SetLayoutEditor(nullptr);
}

void FLayoutEditor::SetLayoutView(FLayoutView* view)
{
    fLayoutView = view;
    if (view != nullptr) view->SetLayoutEditor(this);
}

void FLayoutEditor::QueueDragInfoRec(FlavorType flavor, const DragInfoRec& record)
{
    DragInfoRec kept = record;
    kept.fKind = flavor;
    fDrops.push_back(kept);
}

void FLayoutEditor::CheckForDrops()
{
    // Taken first: a drop processed here may queue again.
    std::vector<DragInfoRec> batch;
    batch.swap(fDrops);
    SInt32 index = 0;
    for (DragInfoRec& record : batch) {
        ++index;
        if (record.fTargetID == 0 || fLayoutView == nullptr) continue;
        if (ObDraw* target = fLayoutView->FindDrawObjectByID(record.fTargetID)) target->ProcessDrop(record, index);
    }
}
