#pragma once
// A view of an ordered list of pictures, each placed in a cell given as
// fractions of the view's drawing rectangle. Screen drawing copies an
// offscreen bitmap made from each picture (small ones at once, large ones by
// a task); later items are drawn over earlier ones in the transparent mode,
// so pictures that share a cell overlay one another. Never registered: its
// subclasses are made from window layouts.
#include "Platform/PowerPlant/LView.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <vector>

class PicItem;

// The bitmap task: input code, task type (its title "Creating Y-by-Y
// plots..."), priority. The input's data is one 32-bit big-endian index.
constexpr UInt32 kMultiPicBitmapTask = 'MPBC';
constexpr SInt16 kMultiPicTaskType = 84;
constexpr UInt32 kMultiPicBitmapPriority = 7100;
// Pictures of at most this many bytes get their bitmap at once.
constexpr SInt32 kMultiPicImmediateBytes = 2047;
// The transparent transfer mode of the bitmaps (white shows what is below).
constexpr SInt16 kMultiPicTransferMode = 36;

// Bitmap states of an item.
enum : UInt8 {
    kPicItemReady = 0,
    kPicItemInvalid = 1,    // no bitmap, or the picture changed
    kPicItemScheduled = 2,  // a bitmap task is queued
    kPicItemFailed = 3,     // no bitmap could be made
};

struct PicViewInfo {
    bool visible = true;
    bool highlighted = false;
    UInt8 state = kPicItemInvalid;
    PicItem* pic = nullptr;     // owned by the view; null: an empty cell
    PicItem* bitmap = nullptr;  // the PicBitmap made from pic; owned by the view
    Rect bitmapFrame = {0, 0, 0, 0};  // drawing rectangle when the bitmap was made
    Rect cellRect = {0, 0, 0, 0};     // the cell then, in view coordinates
    float hFraction = 0.0f;
    float vFraction = 0.0f;
    float heightFraction = 0.0f;
    float widthFraction = 0.0f;
};

class GMultiPicView : public LView, public TaskScheduler, public TaskExecutor {
public:
    explicit GMultiPicView(LStream* inStream);
    GMultiPicView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
    ~GMultiPicView() override;
    GMultiPicView(const GMultiPicView&) = delete;
    GMultiPicView& operator=(const GMultiPicView&) = delete;

    // Items are 1-based; an index that names no item is ignored everywhere.
    // The view takes over every picture handed to it.
    virtual SInt32 AddPicItem(PicItem* pic, float h, float v, float height, float width);
    virtual void ReplacePicItem(PicItem* pic, SInt32 index);
    virtual void ReplacePicItem(SInt32 index, PicItem* pic, float h, float v, float height, float width);
    virtual void ChangeOrder(SInt32 from, SInt32 to);
    virtual void InsertPicItem(SInt32 index, PicItem* pic, float h, float v, float height, float width);
    virtual void RemoveAll();
    virtual Rect GetDrawingRect();
    virtual void DeletePicItem(SInt32 index);
    virtual void SetVisibility(SInt32 index, bool visible);
    virtual void SetHighlight(SInt32 index, bool highlighted);
    virtual void SetAllHighlightsOff();
    // Subclasses rebuild the item's picture; nothing here.
    virtual void RecreatePicItem(SInt32 index);
    // RecreatePicItem for every visible item in state invalid.
    virtual void RescheduleInvalidPics();
    // Draws every item into the picture being recorded (no scheduling).
    virtual void DrawForPic();

    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    SInt32 SampleLoaded(TaskInput& input) override;
    void ExecutorSamples(TaskInput& input, TSArray<FSample*>& samples) override;

    virtual void ScheduleNewBitmap(SInt32 index);
    virtual void MakeNewBitmap(SInt32 index, bool refresh);
    virtual void DrawMPic(PicViewInfo& item, SInt16 dh, SInt16 dv);
    // Draws item four times, offset by a pixel right and down: bold.
    void DrawMPicBold(PicViewInfo& item);

    SInt32 CountItems() const { return SInt32(fItems.size()); }
    // The item, or null for an index that names none.
    const PicViewInfo* GetItem(SInt32 index) const;
    // The cell of item within the drawing rectangle d.
    static Rect CellRect(const PicViewInfo& item, const Rect& d);

    bool IsDrawingSuspended() const { return fDrawingSuspended; }
    void SetDrawingSuspended(bool suspended) { fDrawingSuspended = suspended; }

    // Removes the view's queued tasks (and stops its running one); items
    // that waited for a bitmap task go back to invalid, so that the next
    // drawing makes their bitmaps again instead of leaving them blank.
    void WithdrawQueuedTasks();

protected:
    void DrawSelf() override;
    PicViewInfo* ItemAt(SInt32 index);
    // Deletes the item's bitmap and picture.
    static void DisposeItem(PicViewInfo& item);

private:
    std::vector<PicViewInfo> fItems;
    bool fDrawingSuspended = false;
};
