#pragma once
// A job inside a batch job: it collects the layers of one layout item and
// counts as one outstanding task of its parent until its own tasks have
// all reported. Each 'LItm' result names a registered picture and a 0-based
// layer index; the picture replaces item index + 1 of the layer list. At
// the end the layers may be flattened into one bitmap, and the parent is
// told. A failed or cancelled task, the parent going, or tasks that can no
// longer come end it as cancelled.
//
// It deletes itself at the idle time after it has ended (made with New);
// whoever keeps it keeps a Ref, never the pointer.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Source/QYML/QYMLDrawer.h"
#include "Source/Tasks/TaskUtilities.h"

#include <set>

class PicList;

class LayoutMultiLayerProcessor : public QYMLDrawerJob,
                                  public TaskScheduler,
                                  public LPeriodical,
                                  public LListener {
public:
    // Counts itself in with the parent (which may be null).
    static LayoutMultiLayerProcessor* New(QYMLDrawerJob* parent, bool compress);
    // Tells its drawers (202) and withdraws its queued tasks.
    ~LayoutMultiLayerProcessor() override;
    LayoutMultiLayerProcessor(const LayoutMultiLayerProcessor&) = delete;
    LayoutMultiLayerProcessor& operator=(const LayoutMultiLayerProcessor&) = delete;

    // The layers (not owned: the layout item's list).
    void SetPicList(PicList* list) { fList = list; }
    void SetRects(Rect first, Rect second, Rect third);
    void SetBackColor(RGBColor color) { fBackColor = color; }

    // Queues a task with the job as its scheduler, and counts it.
    void AddTask(SInt16 titleIndex, UInt32 priority, TaskExecutor* executor, TaskInput& input);
    void IncrementTasks() override;
    void DecrementTasks(UInt8 cancelled) override;
    LBroadcaster& JobBroadcaster() override { return fBroadcaster; }
    void TaskFinished(TaskOutput& output) override;
    // 202 from the parent: it is going.
    void ListenToMessage(MessageT message, void* parameter) override;
    void SpendTime(const EventRecord& event) override;

    // Flattens items 2 to the end of the list into one 32-bit bitmap on back.
    static void CompressToBitmap(PicList* list, RGBColor back);

    SInt32 PendingTasks() const { return fPending; }
    SInt32 TotalTasks() const { return fTotal; }
    bool HasFailed() const { return fFailed; }
    bool HasEnded() const { return fEnded; }
    // True once the job ended and told its parent whether it was cancelled.
    bool EndedCancelled() const { return fEndedCancelled; }
    QYMLDrawerJob* GetParent() const { return fParent; }
    const Rect* GetRects() const { return fRects; }

    // A checked reference: null once the job has gone.
    class Ref {
    public:
        Ref() = default;
        explicit Ref(LayoutMultiLayerProcessor* job);
        LayoutMultiLayerProcessor* Get() const;

    private:
        LayoutMultiLayerProcessor* fJob = nullptr;
        UInt64 fSerial = 0;
    };

private:
    LayoutMultiLayerProcessor(QYMLDrawerJob* parent, bool compress);
    // Stops its tasks; with end, ends it as cancelled.
    void KillProcessor(bool end);
    void AllTasksFinished(bool cancelled);

    QYMLDrawerJob* fParent;
    PicList* fList = nullptr;
    Rect fRects[3]{};
    bool fCompress;
    RGBColor fBackColor{0xFFFF, 0xFFFF, 0xFFFF};
    bool fFailed = false;
    bool fEnded = false;
    bool fEndedCancelled = false;
    SInt32 fPending = 0;
    SInt32 fTotal = 0;
    SInt32 fQueuedHere = 0;
    std::set<UInt32> fTaskCodes;
    UInt64 fSerial;
    // Last: it tells the drawers while the rest of the job still exists.
    LBroadcaster fBroadcaster;
};
