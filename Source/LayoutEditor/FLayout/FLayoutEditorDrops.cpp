// Drops on the layout page and layouts dragged between layout lists.
#include "Source/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Platform/Framework/LArray.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "Source/LayoutEditor/SLayout/SLayoutView.h"

// Queues node drop records on the editor and later hands them to the objects of the layout view.
// QueueDragInfoRec appends a copy of each record, and CheckForDrops empties the queue and delivers
// the records by object id. They share fDropQueue, which is null until the first record arrives,
// so a null queue counts as empty.
void FLayoutEditor::AddDragInfo(SInt32, DragReference, ItemReference) {}
bool FLayoutEditor::ListItemIsAcceptable(DragReference, ItemReference) { return false; }
void FLayoutEditor::ListDragReceive(DragReference) {}
void FLayoutEditor::HandleDrop(void*) {}

size_t FLayoutEditor::QueuedDropCount() const { return fDropQueue ? fDropQueue->GetCount() : 0; }

void FLayoutEditor::QueueDragInfoRec(FlavorType flavor, const DragInfoRec& record)
{
    // The item size fixed here must match the DragInfoRec slots that CheckForDrops fetches into.
    if (!fDropQueue) fDropQueue = std::make_unique<LArray>(sizeof(DragInfoRec));
    DragInfoRec kept = record;
    // The flavor argument replaces the kind in the record; the caller's own record stays
    // unchanged.
    kept.fKind = flavor;
    fDropQueue->InsertItemsAt(1, LArray::index_Last, &kept, sizeof(kept));
}

void FLayoutEditor::CheckForDrops()
{
    if (!fDropQueue) return;
    // Taken first: a drop processed here may queue again.
    std::vector<DragInfoRec> batch(fDropQueue->GetCount());
    // LArray counts its items from 1, the vector from 0.
    for (UInt32 i = 0; i < batch.size(); ++i) fDropQueue->FetchItemAt(static_cast<ArrayIndexT>(i + 1), &batch[i]);
    fDropQueue->RemoveAllItemsAfter(0);
    FLayoutView* view = GetLayoutView();
    SInt32 index = 0;
    for (DragInfoRec& record : batch) {
        // Skipped records are counted too: if the second of three names no object, the third still
        // arrives as 3.
        ++index;
        if (record.fTargetID == 0 || view == nullptr) continue;
        if (ObDraw* target = view->FindDrawObjectByID(record.fTargetID)) target->ProcessDrop(record, index);
    }
}

LayoutEditorDelay::LayoutEditorDelay(FLayoutEditor* editor, UInt32 delaySeconds)
    : fEditor(editor), fDueTime(delaySeconds)
{
}

LayoutEditorDelay::~LayoutEditorDelay() = default;

void LayoutEditorDelay::SpendTime(const EventRecord&) {}
