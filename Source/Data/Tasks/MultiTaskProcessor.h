#pragma once
// A job that counts the tasks it queued (and the drawers that count
// themselves in) and acts once when the last one has reported, or ends as
// cancelled when one fails or is cancelled, when it is stopped, or when its
// tasks can no longer come (seen at idle time: nothing of its own queued or
// running). Its other tasks are then withdrawn unreported.
//
// A job lives on the heap and deletes itself at the idle time after it has
// ended (a subclass may hand that to its owner); whoever keeps it keeps a
// Ref, never the pointer. When it goes it tells its listeners (202), so that
// no drawer or layer job reaches it later.
#include "Platform/Framework/LBroadcaster.h"
#include "Platform/Framework/LPeriodical.h"
#include "Source/Data/Tasks/QYMLDrawerJob.h"
#include "Source/Data/Tasks/TaskUtilities.h"

#include <set>

class GenericPreferences;

class MultiTaskProcessor : public QYMLDrawerJob, public TaskScheduler, public LPeriodical {
public:
    ~MultiTaskProcessor() override;
    MultiTaskProcessor(const MultiTaskProcessor&) = delete;
    MultiTaskProcessor& operator=(const MultiTaskProcessor&) = delete;

    // Queues a task with the job as its scheduler (equivalent tasks are
    // kept), and counts it. Nothing is queued once the job has failed.
    void AddTask(SInt16 titleIndex, UInt32 priority, TaskExecutor* executor, TaskInput& input);
    void IncrementTasks() override;
    // A cancelled part, or any part of a job that has failed, ends the job
    // as cancelled.
    void DecrementTasks(UInt8 cancelled) override;
    LBroadcaster& JobBroadcaster() override { return fBroadcaster; }
    // A result other than 0 ends the job as cancelled. A result handle left
    // by a subclass is disposed of.
    void TaskFinished(TaskOutput& output) override;
    void SpendTime(const EventRecord& event) override;

    // Withdraws the job's tasks and kills its running one; with end, the job
    // ends as cancelled now, else at the next idle time.
    void KillProcessor(bool end);

    SInt32 PendingTasks() const { return fPending; }
    SInt32 TotalTasks() const { return fTotal; }
    bool HasFailed() const { return fFailed; }
    bool HasEnded() const { return fEnded; }
    // How the job ended (meaningful once HasEnded).
    bool EndedCancelled() const { return fEndedCancelled; }
    // The preferences the job's pictures are drawn with (null: the
    // program's).
    virtual GenericPreferences* GetPreferences() const { return nullptr; }

    // A checked reference: null once the job has gone, even when another
    // job now lives at the same address.
    class Ref {
    public:
        Ref() = default;
        explicit Ref(MultiTaskProcessor* job);
        MultiTaskProcessor* Get() const;

    private:
        MultiTaskProcessor* fJob = nullptr;
        UInt64 fSerial = 0;
    };

protected:
    MultiTaskProcessor();
    // Each tells the subclass: the count changed; the job has ended (once).
    virtual void UpdateTaskCount() {}
    virtual void AllTasksFinished(bool cancelled) { (void)cancelled; }
    // Marks the job failed; it ends at the next idle time.
    void SetFailed() { fFailed = true; }
    // Whether the job may end once nothing is outstanding; one that waits
    // for something more calls EndIfDone when it has come.
    virtual bool ReadyToEnd() const { return true; }
    void EndIfDone();
    // Whether a job that has queued nothing gives up at idle time once the
    // task manager is idle (its maker may still be queuing when it is not).
    virtual bool GivesUpWithoutTasks() const { return true; }
    // The job has ended and the idle walk lets it go.
    virtual void DeleteJob() { delete this; }
    // Withdraws the job's queued tasks unreported and forgets the count.
    void WithdrawTasks();

private:
    void End(bool cancelled);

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
