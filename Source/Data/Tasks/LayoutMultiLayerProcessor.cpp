/*
 * Gathers pictures made by separate tasks into a layout item's list, while standing as one
 * outstanding task of a parent job. The constructor adds that one count and AllTasksFinished gives
 * it back. In between, TaskFinished puts each picture in its slot, and the base class's count
 * decides when the end has come. If the parent dies first, its pointer and the list are dropped
 * and the job ends at idle time without reporting to it.
 */
#include "Source/Data/Tasks/LayoutMultiLayerProcessor.h"

#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Source/Data/Tasks/TaskReferences.h"

#include <memory>

namespace {

// The bytes 00 00 01 02 give 258, and FF FF FF FF gives -1, which TaskFinished rejects as an
// index.
SInt32 LayerJobBigEndian(const unsigned char* p)
{
    return SInt32(UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]));
}

}  // namespace

LayoutMultiLayerProcessor* LayoutMultiLayerProcessor::New(QYMLDrawerJob* parent, bool compress,
                                                          GenericPreferences* preferences)
{
    return new LayoutMultiLayerProcessor(parent, compress, preferences);
}

LayoutMultiLayerProcessor::LayoutMultiLayerProcessor(QYMLDrawerJob* parent, bool compress,
                                                     GenericPreferences* preferences)
    : fParent(parent), fPreferences(preferences), fCompress(compress)
{
    // The layer tasks find the job's preferences through the registry, so a
    // task that outlives them finds nothing rather than freed memory.
    if (fPreferences != nullptr) fPreferencesReference = RegisterTaskReference<GenericPreferences>(fPreferences);
    if (fParent != nullptr) {
        fParent->JobBroadcaster().AddListener(this);
        fParent->IncrementTasks();
    }
}

LayoutMultiLayerProcessor::~LayoutMultiLayerProcessor()
{
    ForgetPreferences();
    if (fParent != nullptr) fParent->JobBroadcaster().RemoveListener(this);
}

// A zero reference means nothing is registered, so the destructor may call this again after the
// parent's death already has.
void LayoutMultiLayerProcessor::ForgetPreferences()
{
    if (fPreferencesReference != 0) WithdrawTaskReference(fPreferencesReference);
    fPreferencesReference = 0;
    fPreferences = nullptr;
}

void LayoutMultiLayerProcessor::SetRects(Rect first, Rect second, Rect third)
{
    fRects[0] = first;
    fRects[1] = second;
    fRects[2] = third;
}

void LayoutMultiLayerProcessor::TaskFinished(TaskOutput& output)
{
    // The picture is taken out of the registry whatever happens, so it is never lost.
    std::unique_ptr<PicList> picture;
    // Stays -1 when the handle is null or shorter than 8 bytes, so the range check below fails.
    SInt32 index = -1;
    if (output.data != nullptr) {
        if (GetHandleSize(output.data) >= 8) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(*output.data);
            const SInt32 reference = LayerJobBigEndian(bytes);
            index = LayerJobBigEndian(bytes + 4);
            picture.reset(ResolveTaskReference<PicList>(reference));
            if (picture) WithdrawTaskReference(reference);
        }
        DisposeHandle(output.data);
        output.data = nullptr;
    }
    // Indices are 0-based and list items 1-based: with three items, 0 to 2 are accepted and 3 is
    // not. A picture that is not placed is deleted on return.
    if (!HasEnded() && !HasFailed() && output.result == kTaskDone && picture && fList != nullptr && index >= 0 &&
        index + 1 <= SInt32(fList->GetCount()))
        fList->Replace(index + 1, picture.release(), false);
    // Comes last because it may end the job and flatten the list, which must already hold this
    // picture.
    MultiTaskProcessor::TaskFinished(output);
}

void LayoutMultiLayerProcessor::ListenToMessage(MessageT message, void*)
{
    if (message != msg_BroadcasterDied) return;
    // The parent's list goes with it: nothing of it may be touched again.
    fParent = nullptr;
    fList = nullptr;
    ForgetPreferences();
    // KillProcessor(false) only withdraws the tasks; this mark is what makes the next SpendTime
    // end the job.
    SetFailed();
    KillProcessor(false);
}

void LayoutMultiLayerProcessor::AllTasksFinished(bool cancelled)
{
    if (!cancelled && fCompress && fList != nullptr && fList->GetCount() > 2) CompressToBitmap(fList, fBackColor);
    QYMLDrawerJob* parent = fParent;
    if (parent != nullptr) {
        // Cleared and unregistered before the parent is told, since DecrementTasks may end the
        // parent too.
        fParent = nullptr;
        parent->JobBroadcaster().RemoveListener(this);
        parent->DecrementTasks(cancelled ? 1 : 0);
    }
}

void LayoutMultiLayerProcessor::CompressToBitmap(PicList* list, RGBColor back)
{
    if (list == nullptr || list->GetCount() < 2) return;
    const SInt32 count = SInt32(list->GetCount());
    const Rect whole = list->LargestRect(2, count, false);
    if (whole.right <= whole.left || whole.bottom <= whole.top) return;
    auto bitmap = std::make_unique<PicBitmap>(32, nullptr, &back, "LMLP compressor");
    {
        // With whole at left 10, top 20, right 110, bottom 70, the bitmap is 100 wide and 50 high,
        // and an item at left 30, top 25 is drawn at 20, 5.
        Rect size{0, 0, SInt16(whole.bottom - whole.top), SInt16(whole.right - whole.left)};
        StPicOpen open(bitmap.get(), size);
        for (SInt32 i = 2; i <= count; ++i) {
            PicItem* item = list->GetItem(i);
            if (item == nullptr) continue;
            Rect place = item->BoundingRect(false);
            ::OffsetRect(&place, SInt16(-whole.left), SInt16(-whole.top));
            item->Draw(&place);
        }
    }
    // Checked before anything is purged, so the layers survive when no bitmap could be made.
    if (bitmap->GetBitMap() == nullptr || bitmap->GetBitMap()->GetWorld() == nullptr) return;
    // Runs backwards so that the numbers of the items still to be purged do not shift.
    for (SInt32 i = count; i >= 2; --i) list->PurgeItem(SInt16(i));
    list->AddPic(bitmap.release(), whole, 0x7FFFFFFF);
}
