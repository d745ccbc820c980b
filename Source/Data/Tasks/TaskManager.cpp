#include "Source/Data/Tasks/TaskManager.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UAppMessages.h"
#include "SClass/Utilities/UserCancel.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Tasks/TaskProgressWindowService.h"
#include "Source/Data/Tasks/TaskSampleReading.h"

#include <algorithm>
#include <iterator>
#include <vector>

TaskManager* gTaskManager = nullptr;
UInt32 globalTaskCt = 0;
bool gTaskIdling = false;
UInt32 gActiveTimer = 0;

const char* const kQYTasks = "Tasks finished";
const char* const kQYTime = "Active analysis time (hrs)";

SInt16 TaskManager::cancelMessage = 66;
SInt16 TaskManager::idlingMessage = 67;

namespace {

constexpr SInt32 kMaxDoTickRecursion = 2;
constexpr SInt32 kMaxEventsPerLoop = 10;
const char* const kPleaseWait = "Please wait...";

class HeadlessTaskProgressWindow : public ITaskProgressWindow {
public:
    void ShowSoon(SInt32) override {}
    void ResetAndHide() override {}
    void ChangeDesiredState(bool) override {}
    void SetPosition() override {}
    void ShowProgress() override { mBarberPole = false; }
    void SetBarberPole(bool on) override { mBarberPole = on; }
    bool IsBarberPole() override { return mBarberPole; }
    void SetBar(float) override {}
    std::string GetTitle() override { return mTitle; }
    void SetTitle(const std::string& title) override { mTitle = title; }
    void IncrementTaskCounter() override {}
    void DecrementTaskCounter() override {}
    void Resume() override {}
    bool ContainsPoint(Point) override { return false; }

private:
    bool mBarberPole = false;
    std::string mTitle;
};

// Without an application object events are taken and dropped, so that a
// tick never loops on them, and periodicals still get their time.
class HeadlessTaskApplication : public ITaskApplication {
public:
    void ProcessNextEvent() override
    {
        EventRecord e;
        GetNextEvent(everyEvent, &e);
        LPeriodical::DevoteTimeToRepeaters(e);
    }
    void UseIdleTime(const EventRecord& e) override { LPeriodical::DevoteTimeToIdlers(e); }
    void DispatchEvent(const EventRecord&) override {}
    bool IsOnDuty() override { return false; }
    void UpdateMenus() override {}
    void IncrementStatistic(const char*, double) override {}
    void AddUsage(SInt32, float) override {}
};

UInt32 TaskClockSeconds() { return UEventPump::Ticks() / 60; }

// Restores a byte on every exit.
class StSaveByte {
public:
    explicit StSaveByte(UInt8& b) : mRef(b), mSaved(b) {}
    ~StSaveByte() { mRef = mSaved; }

private:
    UInt8& mRef;
    UInt8 mSaved;
};

std::string TaskTitleText(SInt16 index) { return AppMessageService::Get().MessageText(kAppAnimationStringsTable, index); }

constexpr SInt16 kRecalculatingTitle = 3;     // "Recalculating node"
constexpr SInt16 kRecalculatingOfTitle = 53;  // "Recalculating node %d of %d"

bool IsRecalculation(const TaskItem* item)
{
    static const std::string sTitle = TaskTitleText(kRecalculatingTitle);
    return item->title == sTitle;
}

// The title with its two %d filled.
std::string CountedTitle(SInt16 index, UInt32 first, UInt32 second)
{
    std::string text = TaskTitleText(index);
    for (UInt32 n : {first, second}) {
        const size_t at = text.find("%d");
        if (at == std::string::npos) break;
        text.replace(at, 2, std::to_string(n));
    }
    return text;
}

// The first sample a task's executor works on (null: none).
FSample* FirstSampleOf(const TaskItem* item)
{
    if (item->executor == nullptr) return nullptr;
    TSArray<FSample*> samples;
    item->executor->ExecutorSamples(const_cast<TaskInput&>(item->input), samples);
    return samples.GetCount() > 0 ? samples.GetData()[0] : nullptr;
}

// The queued tasks looked at per sample of the read-ahead's depth.
constexpr size_t kReadAheadWalkPerSample = 16;

// The samples a queued task recalculates (none when it is no recalculation).
void RecalculatedSamples(const TaskItem* item, TSArray<FSample*>& samples)
{
    samples.Clear();
    if (item->executor != nullptr && IsRecalculation(item))
        item->executor->ExecutorSamples(const_cast<TaskInput&>(item->input), samples);
}

// Before a recalculation runs: the files of its sample and of the samples
// of the next queued recalculations (a group's wells) are read ahead on the
// worker pool, as many as the samples allow at once, while this one is computed.
// The queue's order does not change: a sample read ahead is not loaded.
void ReadAheadForRecalculations(const TaskItem* current, const std::deque<TaskItem*>& queue)
{
    MPTaskController* pool = gMPTaskController;
    if (pool == nullptr || !IsRecalculation(current)) return;
    ITaskSampleReading& reading = TaskSampleReading::Get();
    const SInt32 depth = reading.ReadAheadDepth();
    SInt32 taken = 0;
    TSArray<FSample*> samples;
    // A sample is counted once, however many of its tasks are queued.
    std::vector<const FSample*> counted;
    auto readAhead = [&](const TaskItem* item) {
        RecalculatedSamples(item, samples);
        for (SInt32 i = 0; i < samples.GetCount(); ++i) {
            FSample* s = samples.GetData()[i];
            if (s == nullptr || std::find(counted.begin(), counted.end(), s) != counted.end()) continue;
            if (!reading.DataLoaded(*s) && reading.ReadAhead(*s)) {
                counted.push_back(s);
                ++taken;
            }
        }
    };
    readAhead(current);
    // A well has several recalculations queued (a gate, its statistics):
    // the walk goes on to the depth's worth of samples, not of tasks, but
    // never far down a queue of samples already in memory.
    const size_t walk = static_cast<size_t>(depth) * kReadAheadWalkPerSample;
    for (size_t i = 0; i < queue.size() && taken < depth && i < walk; ++i) readAhead(queue[i]);
}

// How many of the next samples are kept loaded ahead of the recalculation
// that runs: half the files read ahead, at least one.
SInt32 LoadAheadCount(SInt32 depth)
{
    return std::max<SInt32>(depth / 2, 1);
}

// Before a recalculation runs: the first samples of the next queued
// recalculations whose files are read ahead are loaded now, taking their
// reads over. Their gates and measures then go to the workers with the
// recalculation about to run, and are made while this sample and the next
// are computed here. Samples already loaded count: the queue's front holds
// a bounded few loaded ahead.
void LoadAheadForRecalculations(const TaskItem* current, const std::deque<TaskItem*>& queue)
{
    if (gMPTaskController == nullptr || !IsRecalculation(current)) return;
    ITaskSampleReading& reading = TaskSampleReading::Get();
    const SInt32 wanted = LoadAheadCount(reading.ReadAheadDepth());
    const FSample* own = FirstSampleOf(current);
    std::vector<const FSample*> seen;
    TSArray<FSample*> samples;
    const size_t walk = static_cast<size_t>(wanted) * kReadAheadWalkPerSample;
    for (size_t i = 0; i < queue.size() && i < walk && static_cast<SInt32>(seen.size()) < wanted; ++i) {
        RecalculatedSamples(queue[i], samples);
        for (SInt32 k = 0; k < samples.GetCount() && static_cast<SInt32>(seen.size()) < wanted; ++k) {
            FSample* s = samples.GetData()[k];
            if (s == nullptr || s == own || std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
            seen.push_back(s);
            // A load that fails here is made again by the sample's own
            // recalculation, which reports it: the running one goes on.
            try {
                if (!reading.DataLoaded(*s)) reading.LoadReadAhead(*s);
            } catch (...) {
            }
        }
    }
}

}  // namespace

template <>
ITaskProgressWindow& ServiceSlot<ITaskProgressWindow>::Default()
{
    static HeadlessTaskProgressWindow sWindow;
    return sWindow;
}

template <>
ITaskApplication& ServiceSlot<ITaskApplication>::Default()
{
    static HeadlessTaskApplication sApp;
    return sApp;
}

// ---- ordering ----

SInt32 TaskComparator::EffectivePriority(TaskItem* item)
{
    SInt32 weight = 0;
    if (item->executor) {
        try {
            weight = item->executor->SampleLoaded(item->input);
        } catch (...) {
            weight = 0;  // the failed check was reported; order it as not ready
        }
    }
    // Signed 32-bit, wrapping as the design's arithmetic did.
    return static_cast<SInt32>(item->priority + 10u * static_cast<UInt32>(weight));
}

SInt32 TaskComparator::Compare(TaskItem* a, TaskItem* b) const
{
    SInt32 ea = EffectivePriority(a);
    SInt32 eb = EffectivePriority(b);
    if (ea != eb)
        return eb > ea ? 1 : -1;
    if (a->serial == b->serial)
        return 0;
    return a->serial < b->serial ? -1 : 1;
}

void TaskManager::SortTasksByPriority()
{
    // Each task's weight is asked once per sort, so a weight that changes
    // meanwhile cannot upset the order.
    struct Keyed {
        SInt32 effective;
        TaskItem* item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(fQueue.size());
    for (TaskItem* t : fQueue)
        keyed.push_back({TaskComparator::EffectivePriority(t), t});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.effective != b.effective)
            return a.effective > b.effective;
        return a.item->serial < b.item->serial;
    });
    for (size_t i = 0; i < keyed.size(); ++i) {
        fQueue[i] = keyed[i].item;
        fQueue[i]->sortKey = keyed[i].effective;
    }
    fOrderKnown = true;
    fReadinessChanged.clear();
    fAddedUnordered.clear();
}

void TaskManager::SampleReadinessChanged(FSample* sample)
{
    // Tasks that name no samples may weigh any: the whole queue is sorted.
    if (sample == nullptr || fQueuedUnlisted > 0)
        fResortNeeded = 1;
    else if (fQueuedPerSample.count(sample) != 0)
        fReadinessChanged.push_back(sample);
}

void TaskManager::ListSamples(TaskItem* item)
{
    item->samples.clear();
    item->listed = true;
    TSArray<FSample*> samples;
    bool named = item->executor->WeighsByItsSamples();
    if (named) {
        try {
            item->executor->ExecutorSamples(item->input, samples);
        } catch (...) {
            named = false;  // the failed check was reported; weigh it as any other
        }
    }
    if (named) {
        for (SInt32 i = 0; i < samples.GetCount(); ++i)
            if (FSample* s = samples.GetData()[i];
                s != nullptr && std::find(item->samples.begin(), item->samples.end(), s) == item->samples.end())
                item->samples.push_back(s);
        for (FSample* s : item->samples) fQueuedPerSample[s].push_back(item);
    } else {
        item->listed = false;
        ++fQueuedUnlisted;
    }
}

void TaskManager::UnlistSamples(TaskItem* item)
{
    if (!item->listed) {
        --fQueuedUnlisted;
        return;
    }
    for (FSample* s : item->samples) {
        auto found = fQueuedPerSample.find(s);
        if (found == fQueuedPerSample.end()) continue;
        std::vector<TaskItem*>& tasks = found->second;
        tasks.erase(std::remove(tasks.begin(), tasks.end(), item), tasks.end());
        if (tasks.empty()) fQueuedPerSample.erase(found);
    }
}

namespace {

// Where item stands in the queue (end: not queued), searched from both
// ends at once.
std::deque<TaskItem*>::const_iterator FindFromBothEnds(const std::deque<TaskItem*>& queue, const TaskItem* item)
{
    for (size_t front = 0, back = queue.size(); front < back; ++front) {
        if (queue[front] == item)
            return queue.begin() + static_cast<std::ptrdiff_t>(front);
        if (queue[--back] == item)
            return queue.begin() + static_cast<std::ptrdiff_t>(back);
    }
    return queue.end();
}

}  // namespace

void TaskManager::ReorderChangedSamples()
{
    if (fQueuedUnlisted > 0 && !fReadinessChanged.empty()) {
        SortTasksByPriority();
        return;
    }
    // The rest of the queue keeps its keys and its order: each task added
    // or whose weight changed leaves it and goes back where the sort would
    // put it.
    std::vector<TaskItem*> moved;
    moved.swap(fAddedUnordered);
    for (TaskItem* t : moved) t->sortKey = TaskComparator::EffectivePriority(t);
    for (FSample* sample : fReadinessChanged) {
        auto found = fQueuedPerSample.find(sample);
        if (found == fQueuedPerSample.end()) continue;
        for (TaskItem* t : found->second) {
            const SInt32 key = TaskComparator::EffectivePriority(t);
            if (key == t->sortKey || std::find(moved.begin(), moved.end(), t) != moved.end()) continue;
            t->sortKey = key;
            moved.push_back(t);
        }
    }
    fReadinessChanged.clear();
    auto before = [](const TaskItem* a, const TaskItem* b) {
        if (a->sortKey != b->sortKey)
            return a->sortKey > b->sortKey;
        return a->serial < b->serial;
    };
    for (TaskItem* t : moved) {
        fQueue.erase(FindFromBothEnds(fQueue, t));
        fQueue.insert(std::lower_bound(fQueue.begin(), fQueue.end(), t, before), t);
    }
}

void TaskManager::PutInOrder()
{
    // Tasks added to a long queue (a header's sort after each well's load)
    // are put in their places; the queue is sorted whole only when weights
    // may have changed where nothing says.
    if (fResortNeeded || (!fOrderKnown && fAddedUnordered.size() > kMaxInsertedInOrder))
        SortTasksByPriority();
    else if (!fOrderKnown || !fReadinessChanged.empty())
        ReorderChangedSamples();
    fOrderKnown = true;
}

// ---- life ----

TaskManager::TaskManager()
{
    fProgressWindow = &TaskProgressWindowService::Get();
    fLastTickTime = TaskClockSeconds();
    if (gActiveTimer == 0)
        gActiveTimer = fLastTickTime;  // active time counts from here
    gTaskManager = this;
}

TaskManager::~TaskManager()
{
    if (gTaskManager == this)
        gTaskManager = nullptr;
    for (TaskItem* t : fPostponed)
        DeleteTask(t);
    for (TaskItem* t : fQueue)
        DeleteTask(t);
}

// ---- queue ----

void TaskManager::AddTask(SInt16 type, UInt32 priority, TaskExecutor* executor,
                          TaskInput& input, TaskScheduler* scheduler, UInt8 killEquivalent)
{
    if (!executor)
        AssertionFailed("object", __FILE__, __LINE__);
    auto* item = new TaskItem;
    item->serial = ++globalTaskCt;
    item->title = TaskTitleText(type);
    item->priority = priority;
    item->executor = executor;
    item->input = input;
    // The queued task owns the handle now.
    input.data = nullptr;
    item->scheduler = scheduler;

    UInt8 savedKilled = fKilled;
    fKilled = 0;
    if (killEquivalent)
        CancelEquivalentTasks(item);
    if (fKilled) {
        fSuperseded = 1;
        fKilled = 0;
    }
    AddTaskToList(item);
    ++fTasksTotal;
    fKilled = savedKilled;
}

void TaskManager::AddTaskToList(TaskItem* item)
{
    fQueue.push_back(item);
    fOrderKnown = false;
    if (fAddedUnordered.size() <= kMaxInsertedInOrder) fAddedUnordered.push_back(item);
    if (item->scheduler) fQueuedPerScheduler[item->scheduler].push_back(item);
    if (IsRecalculation(item)) ++fRecalculationsQueued;
    ListSamples(item);
    IncrementTaskCounter();
    if (item->priority > kTaskBlockingPriority)
        ++fHighPriorityCount;
    ++item->executor->fQueuedTaskCount;
    TaskApplicationService::Get().AddUsage(2, 1.0f);
}


void TaskManager::RemoveTaskFromList(TaskItem* item, bool tellWindow)
{
    // A task run leaves from the front; cancelled ones mostly from the back
    // (their objects go newest first), but one that weighs more than its
    // priority says may stand anywhere: the queue is searched from both ends.
    if (!fQueue.empty() && fQueue.front() == item) {
        fQueue.pop_front();
    } else {
        const auto at = FindFromBothEnds(fQueue, item);
        if (at == fQueue.end())
            return;
        fQueue.erase(at);
    }
    if (item->scheduler) {
        auto queued = fQueuedPerScheduler.find(item->scheduler);
        if (queued != fQueuedPerScheduler.end()) {
            std::vector<TaskItem*>& tasks = queued->second;
            tasks.erase(std::remove(tasks.begin(), tasks.end(), item), tasks.end());
            if (tasks.empty())
                fQueuedPerScheduler.erase(queued);
        }
    }
    if (IsRecalculation(item) && fRecalculationsQueued > 0) --fRecalculationsQueued;
    UnlistSamples(item);
    fAddedUnordered.erase(std::remove(fAddedUnordered.begin(), fAddedUnordered.end(), item), fAddedUnordered.end());
    if (tellWindow)
        DecrementTaskCounter();
    if (item->priority > kTaskBlockingPriority)
        --fHighPriorityCount;
    if (item->executor->fQueuedTaskCount > 0)
        --item->executor->fQueuedTaskCount;
    ++fTasksDone;
    // Requeued postponed tasks are not counted in the total; never let the
    // bar run past its end.
    if (fTasksDone >= fTasksTotal) {
        fTasksDone = 0;
        fTasksTotal = 0;
    } else if (!SAnimationCursor::sPreventNewCursors && fProgressWindow) {
        fProgressWindow->SetBar(static_cast<float>(fTasksDone) / static_cast<float>(fTasksTotal));
    }
}

void TaskManager::DeleteTask(TaskItem* item)
{
    if (item->input.data)
        DisposeHandle(item->input.data);
    delete item;
}

bool TaskManager::TasksEquivalent(const TaskItem* a, const TaskItem* b)
{
    return a->scheduler && a->scheduler == b->scheduler && a->input.code == b->input.code;
}

const std::vector<TaskItem*>* TaskManager::QueuedOf(const TaskScheduler* scheduler) const
{
    const auto queued = scheduler != nullptr ? fQueuedPerScheduler.find(scheduler) : fQueuedPerScheduler.end();
    return queued == fQueuedPerScheduler.end() ? nullptr : &queued->second;
}

bool TaskManager::IsQueuedFor(const TaskItem* item, const TaskScheduler* scheduler) const
{
    const std::vector<TaskItem*>* queued = QueuedOf(scheduler);
    return queued != nullptr && std::find(queued->begin(), queued->end(), item) != queued->end();
}

TaskItem* TaskManager::TaskExists(const TaskItem* item) const
{
    // Only tasks of the same scheduler are equivalent.
    if (const std::vector<TaskItem*>* queued = QueuedOf(item->scheduler))
        for (TaskItem* t : *queued)
            if (TasksEquivalent(t, item))
                return t;
    return nullptr;
}

namespace {

// Searched from the back, where the tasks of the objects going first are.
bool Queued(const std::deque<TaskItem*>& queue, const TaskItem* item)
{
    return std::find(queue.rbegin(), queue.rend(), item) != queue.rend();
}

}  // namespace

template <class Pred>
std::vector<TaskItem*> TaskManager::QueuedMatching(SInt32 count, Pred pred) const
{
    std::vector<TaskItem*> found;
    for (auto it = fQueue.rbegin(); it != fQueue.rend() && static_cast<SInt32>(found.size()) < count; ++it)
        if (pred(*it))
            found.push_back(*it);
    std::reverse(found.begin(), found.end());
    return found;
}

void TaskManager::CancelEquivalentTasks(TaskItem* item)
{
    if (fCurrentTask && TasksEquivalent(item, fCurrentTask))
        fKilled = 1;
    bool itemWasQueued = false;
    // The latest queued of the equivalent tasks.
    auto equivalent = [&](const TaskItem* i) -> TaskItem* {
        if (const std::vector<TaskItem*>* queued = QueuedOf(i->scheduler))
            for (auto t = queued->rbegin(); t != queued->rend(); ++t)
                if (TasksEquivalent(*t, i))
                    return *t;
        return nullptr;
    };
    while (TaskItem* t = equivalent(item)) {
        RemoveTaskFromList(t, true);
        if (t == item) {
            itemWasQueued = true;
        } else {
            HideProgressWindow();
            DeleteTask(t);
        }
    }
    if (itemWasQueued) {
        DeleteTask(item);
        // Outside a run nothing else hides the window that a reading shown
        // meanwhile: its last task gone this way would leave it up.
        HideProgressWindow();
    }
}

namespace {

template <class List, class Pred>
std::vector<TaskItem*> TasksMatching(const List& list, Pred pred)
{
    std::vector<TaskItem*> found;
    for (TaskItem* t : list)
        if (pred(t))
            found.push_back(t);
    return found;
}

}  // namespace

void TaskManager::RemoveTask(TaskScheduler* scheduler, UInt32 code)
{
    if (!scheduler)
        return;
    std::vector<TaskItem*> matching;
    if (const std::vector<TaskItem*>* queued = QueuedOf(scheduler))
        matching = TasksMatching(*queued, [&](TaskItem* t) { return t->input.code == code; });
    for (TaskItem* t : matching)
        if (IsQueuedFor(t, scheduler))
            CancelEquivalentTasks(t);
}

void TaskManager::SchedulerDied(TaskScheduler* scheduler)
{
    if (!scheduler)
        return;
    fDeadSchedulers.push_back(scheduler);
    StSetMonitorTitle title{std::string(kPleaseWait)};
    StEventInterceptor restrict(kQYEventsRestricted);
    if (fCurrentTask && fCurrentTask->scheduler == scheduler) {
        fSchedulerGone = 1;
        CancelEquivalentTasks(fCurrentTask);
    }
    // Copied: each cancel takes tasks off the scheduler's list.
    std::vector<TaskItem*> queued;
    if (const std::vector<TaskItem*>* of = QueuedOf(scheduler))
        queued = *of;
    for (TaskItem* t : queued)
        if (IsQueuedFor(t, scheduler))
            CancelEquivalentTasks(t);
    // A parked task would otherwise report to the dead scheduler later.
    for (TaskItem* t : TasksMatching(fPostponed, [&](TaskItem* t) { return t->scheduler == scheduler; })) {
        fPostponed.erase(std::find(fPostponed.begin(), fPostponed.end(), t));
        DeleteTask(t);
    }
}

void TaskManager::ExecutorDied(TaskExecutor* executor, bool destroyed)
{
    if (!executor)
        return;
    StSetMonitorTitle title{std::string(kPleaseWait)};
    StEventInterceptor restrict(kQYEventsRestricted);
    if (fCurrentTask && fCurrentTask->executor == executor) {
        if (destroyed) {
            // A programming error (DeleteExec is the way). Report it, but do
            // not throw out of a destructor; the task must not touch the
            // executor again.
            fExecutorGone = 1;
            fKilled = 1;
            try {
                AssertionFailed("false", __FILE__, __LINE__);
            } catch (...) {
            }
        } else {
            // The running task is told to stop even when it has no
            // scheduler (and so is equivalent to nothing).
            fKilled = 1;
            CancelEquivalentTasks(fCurrentTask);
        }
    }
    for (TaskItem* t : QueuedMatching(executor->fQueuedTaskCount, [&](TaskItem* t) { return t->executor == executor; })) {
        if (!Queued(fQueue, t))
            continue;
        if (destroyed && !t->scheduler) {
            // Nothing could run it any more.
            RemoveTaskFromList(t, true);
            DeleteTask(t);
        } else {
            CancelEquivalentTasks(t);
        }
    }
    if (destroyed) {
        for (TaskItem* t : TasksMatching(fPostponed, [&](TaskItem* t) { return t->executor == executor; })) {
            fPostponed.erase(std::find(fPostponed.begin(), fPostponed.end(), t));
            DeleteTask(t);
        }
    }
}

bool TaskManager::IsObjectExecutor(const TaskExecutor* executor) const
{
    return fCurrentTask && fCurrentTask->executor == executor && !fExecutorGone;
}

bool TaskManager::SchedulerDiedDuringTask(const TaskScheduler* scheduler) const
{
    return std::find(fDeadSchedulers.begin(), fDeadSchedulers.end(), scheduler) !=
           fDeadSchedulers.end();
}

void TaskManager::InitResult(TaskOutput& output, const TaskItem* item)
{
    output.code = item->input.code;
    output.result = kTaskDone;
    output.data = nullptr;
}

void TaskManager::DeleteAllTasks()
{
    for (TaskItem* t : fPostponed)
        DeleteTask(t);
    fPostponed.clear();
    while (!fQueue.empty()) {
        TaskItem* t = fQueue.front();
        RemoveTaskFromList(t, true);
        DeleteTask(t);
        HideProgressWindow();
    }
    fTasksDone = 0;
    fTasksTotal = 0;
}

// ---- running ----

bool TaskManager::UserCancelled() { return UserCancelEvent(true); }

UInt32 TaskManager::CloseIdleStretch()
{
    const UInt32 now = TaskClockSeconds();
    const UInt32 idle = fIdleTimer != 0 && now - fIdleTimer > 30 ? now - fIdleTimer : 0;
    fIdleTimer = 0;
    return idle;
}

std::vector<void (*)()>& TaskManager::RunEndedHooks()
{
    static std::vector<void (*)()> sHooks;
    return sHooks;
}

void TaskManager::AddRunEndedHook(void (*hook)())
{
    auto& hooks = RunEndedHooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

void TaskManager::DoTasks(bool oneOnly)
{
    if (fBusy)
        return;
    SetCancelled(false);
    UInt32 now = TaskClockSeconds();
    ITaskApplication& app = TaskApplicationService::Get();

    if (fQueue.empty()) {
        if (fIdleTimer == 0) {
            fIdleTimer = now;
        } else if (now - fIdleTimer > 30) {
            app.AddUsage(1, static_cast<float>(now - fIdleTimer));
            fIdleTimer = now;
            gTaskIdling = true;
        }
        return;
    }

    fIdleTimer = 0;
    gTaskIdling = false;
    fLastBarTick = 0;
    fLastEventTick = 0;
    fLastCancelSearchTick = 0;
    StSaveByte busy(fBusy);
    fBusy = 1;
    UInt8 localCancel = 0;
    StCancelFlag cancelFlag(localCancel);
    ShowProgressWindow(false);
    // A caller taking one task at a time (a dialog's idle loop) would sort the
    // whole queue per task; the order stands until a task is added or a
    // sample's loading changes what comes first.
    if (!oneOnly || !fOrderKnown || fResortNeeded)
        SortTasksByPriority();
    else
        PutInOrder();

    struct RunEnd {
        TaskManager* m;
        ~RunEnd()
        {
            m->fExecuting = 0;
            m->fCurrentTask = nullptr;
        }
    } runEnd{this};

    // Set once a recalculation of this run has loaded its sample: the next
    // ones' files are then read ahead (recalculations that need no events
    // read nothing ahead).
    bool recalculationsLoad = false;
    while (!fQueue.empty()) {
        fDeadSchedulers.clear();
        TaskItem* task = fQueue.front();
        fExecuting = 1;
        fKilled = 0;
        fSuperseded = 0;
        fResortNeeded = 0;
        fDeleteExecutorAfterTask = 0;
        fExecutorGone = 0;
        RemoveTaskFromList(task, false);
        std::string shown = task->title;
        if (IsRecalculation(task)) {
            // Of a run of many (a plate's wells): which one of how many.
            const UInt32 of = ++fRecalculationsTaken + fRecalculationsQueued;
            if (of > 1) shown = CountedTitle(kRecalculatingOfTitle, fRecalculationsTaken, of);
        }
        {
            StSetMonitorTitle title(shown);
            fCurrentTask = task;
            TaskOutput output;
            InitResult(output, task);
            fSchedulerGone = 0;

            if (!fCancelled) {
                try {
                    FSample* sample = gMPTaskController != nullptr && IsRecalculation(task) ? FirstSampleOf(task) : nullptr;
                    const bool unloaded = sample != nullptr && !TaskSampleReading::Get().DataLoaded(*sample);
                    if (recalculationsLoad) {
                        ReadAheadForRecalculations(task, fQueue);
                        LoadAheadForRecalculations(task, fQueue);
                    }
                    task->executor->ExecuteTask(task->input, output);
                    if (unloaded && !fExecutorGone && !fDeleteExecutorAfterTask && FirstSampleOf(task) == sample &&
                        TaskSampleReading::Get().DataLoaded(*sample))
                        recalculationsLoad = true;
                    app.AddUsage(3, 1.0f);
                } catch (...) {
                    output.result = kTaskFailed;
                }
            }
            DecrementTaskCounter();
            fCurrentTask = nullptr;
            bool executorGone = fExecutorGone != 0;
            if (fDeleteExecutorAfterTask && !executorGone) {
                TaskExecutor* executor = task->executor;
                delete executor;
                executorGone = true;
            }
            // Each search of the queue for a cancel pumps the window system,
            // which repaints the progress window whose title every task
            // changes: a run of short tasks searches every few ticks, often
            // enough that what is posted meanwhile is handled at once.
            if (localCancel || (CancelSearchDue() && UserCancelled()))
                SetCancelled(true);
            if (fCancelled || fKilled || fSuperseded)
                output.result = kTaskCancelled;

            if (output.result == kTaskRetryLater && !executorGone) {
                fPostponed.push_back(task);
            } else {
                bool tell = task->scheduler && !SchedulerDiedDuringTask(task->scheduler) &&
                            !fSuperseded && !fSchedulerGone;
                if (tell) {
                    try {
                        task->scheduler->TaskFinished(output);
                    } catch (...) {
                    }
                } else if (output.data) {
                    // Nobody will take the executor's handle over.
                    DisposeHandle(output.data);
                }
                DeleteTask(task);
            }

            PutInOrder();
            fExecuting = 0;
            DoTick(-1.0f, false, false);
            app.IncrementStatistic(kQYTasks, 1.0);
        }
        if (oneOnly)
            break;
    }

    fRecalculationsTaken = 0;
    if (fQueue.empty())
        for (void (*hook)() : RunEndedHooks())
            hook();
    // Reads ahead serve the run that started them: what a later run reads is
    // read as things then stand.
    if (!oneOnly || fQueue.empty()) TaskSampleReading::Get().DropAllReadAheads();
    // A kill or supersede belongs to the task it was meant for.
    fKilled = 0;
    fSuperseded = 0;

    std::vector<TaskItem*> postponed;
    postponed.swap(fPostponed);
    for (TaskItem* t : postponed) {
        if (TaskExists(t))
            DeleteTask(t);
        else
            AddTaskToList(t);
    }

    SetCancelled(false);
    fBusy = 0;
    HideProgressWindow();
    if (app.IsOnDuty())
        app.UpdateMenus();
}

bool TaskManager::CancelSearchDue()
{
    const UInt32 ticks = UEventPump::Ticks();
    // A cancel a pass saw is looked for after this task, not some ticks on:
    // a run of short tasks could end before then and leave it to the window.
    if (fLastCancelSearchTick != 0 && ticks - fLastCancelSearchTick <= kCancelSearchTicks && !UserCancelLeftQueued())
        return false;
    fLastCancelSearchTick = ticks;
    return true;
}

void TaskManager::DoOneTask()
{
    StSaveByte allowBar(fAllowBarUpdate);
    fAllowBarUpdate = 0;
    if (fBusy || fQueue.empty())
        DoTick(-1.0f, false, false);
    if (!fBusy && !fQueue.empty()) {
        StEventInterceptor restrict(kQYEventsRestricted);
        DoTasks(true);
    }
}

bool TaskManager::DoTick(float progress, UInt8 showBar, bool)
{
    ITaskApplication& app = TaskApplicationService::Get();

    UInt32 now = TaskClockSeconds();
    if (now - fLastTickTime > 300)
        gActiveTimer += now - fLastTickTime;  // a long gap is not active time
    if (now - gActiveTimer > 30) {
        app.IncrementStatistic(kQYTime, (now - gActiveTimer) / 3600.0);
        gActiveTimer = now;
    }
    fLastTickTime = now;

    StSaveByte busy(fBusy);
    fBusy = 1;

    const UInt32 ticks = UEventPump::Ticks();
    const bool barDue = fAllowBarUpdate && progress >= 0 && showBar &&
                        ticks - fLastBarTick > fTickInterval;
    const bool eventsDue = ticks - fLastEventTick > fTickInterval;
    if (!barDue && !eventsDue)
        return fCancelled || fKilled;

    fLastEventTick = ticks;
    if (barDue) {
        if (fProgressWindow)
            fProgressWindow->SetBar(progress);
        fLastBarTick = ticks;
    }
    const bool cancel = UserCancelled();

    if (fEventsAllowed && fTickDepth < kMaxDoTickRecursion) {
        ++fTickDepth;
        struct Depth {
            SInt32& d;
            ~Depth() { --d; }
        } depth{fTickDepth};

        while (fEventsAllowed) {
            if (fEventsRestricted || fTickDepth == kMaxDoTickRecursion) {
                StEventPass pass(kEventPassRestricted);
                EventRecord e;
                if (!GetNextEvent(kRestrictedEventMask, &e))
                    break;
                // Only clicks in the progress window (Pause, Stop) count.
                if (e.what != mouseDown ||
                    (fProgressWindow && fProgressWindow->ContainsPoint(e.where)))
                    app.DispatchEvent(e);
                LPeriodical::DevoteTimeToRepeaters(e);
            } else {
                StEventPass pass(kEventPassFull);
                SInt32 passes = 0;
                bool waiting = false;
                EventRecord e;
                for (;;) {
                    app.ProcessNextEvent();
                    waiting = EventAvail(everyEvent, &e);
                    if (!fPaused)
                        ++passes;
                    if (!fEventsAllowed || fEventsRestricted)
                        break;
                    if (!waiting && !fPaused)
                        break;
                    if (passes >= kMaxEventsPerLoop)
                        break;
                }
                if (!fEventsAllowed || fEventsRestricted)
                    continue;
                if (!waiting) {
                    app.UseIdleTime(e);
                    break;
                }
            }
        }
    }

    if (cancel)
        fCancelled = 1;
    return fCancelled || fKilled;
}

bool TaskManager::CancelRequested()
{
    return fCancelled || UserCancelled() || fKilled || fSuperseded;
}

void TaskManager::SetCancelled(bool cancelled)
{
    if (cancelled && !fCancelled)
        SetTitle(TaskTitleText(cancelMessage));
    else if (!cancelled)
        SetTitle(TaskTitleText(idlingMessage));
    fCancelled = cancelled ? 1 : 0;
    if (cancelled && fPaused) {
        // Stop while paused resumes first.
        fPaused = 0;
        if (fProgressWindow)
            fProgressWindow->Resume();
    }
    if (cancelled && fBusy)
        BroadcastMessage(msg_TaskCancelled);
}

bool TaskManager::PauseContinue()
{
    fPaused = fPaused ? 0 : 1;
    return fPaused != 0;
}

// ---- progress window ----

void TaskManager::ShowProgressWindow(bool now)
{
    if (fProgressWindow)
        fProgressWindow->ShowSoon(now ? 0 : fShowDelay);
}

void TaskManager::HideProgressWindow()
{
    if (fProgressWindow && !AnyActivity())
        fProgressWindow->ResetAndHide();
}

void TaskManager::SetProgressWindowState(bool show)
{
    if (fProgressWindow)
        fProgressWindow->ChangeDesiredState(show);
}

void TaskManager::SetProgressWindowPosition()
{
    if (fProgressWindow)
        fProgressWindow->SetPosition();
}

void TaskManager::ShowProgress()
{
    if (fProgressWindow)
        fProgressWindow->ShowProgress();
}

void TaskManager::SetBarberPole(bool on)
{
    if (!fProgressWindow)
        return;
    fProgressWindow->SetBarberPole(on);
    if (on)
        ShowProgressWindow(true);
    else
        HideProgressWindow();
}

void TaskManager::SetTitle(const std::string& title)
{
    if (fProgressWindow && !fCancelled)
        fProgressWindow->SetTitle(title);
}

std::string TaskManager::GetTitle() const
{
    return fProgressWindow ? fProgressWindow->GetTitle() : std::string();
}

void TaskManager::IncrementTaskCounter()
{
    if (fProgressWindow)
        fProgressWindow->IncrementTaskCounter();
}

void TaskManager::DecrementTaskCounter()
{
    if (fProgressWindow)
        fProgressWindow->DecrementTaskCounter();
}

bool TaskManager::AnyActivity() const
{
    return fBusy || !fQueue.empty() || SAnimationCursor::sCurAnimationCursor ||
           (fProgressWindow && fProgressWindow->IsBarberPole());
}

// ---- scope guards ----

StSetMonitorTitle::StSetMonitorTitle(SInt16 titleIndex) : StSetMonitorTitle(TaskTitleText(titleIndex)) {}

StSetMonitorTitle::StSetMonitorTitle(const std::string& title)
{
    if (!gTaskManager)
        return;
    mSavedTitle = gTaskManager->GetTitle();
    mSaved = true;
    gTaskManager->SetTitle(title);
}

StSetMonitorTitle::StSetMonitorTitle(const SString& title)
    : StSetMonitorTitle(std::string(title.Data(), static_cast<size_t>(title.Length())))
{
}

StSetMonitorTitle::~StSetMonitorTitle()
{
    if (mSaved && gTaskManager)
        gTaskManager->SetTitle(mSavedTitle);
}

void StSetMonitorTitle::SetTitle(const std::string& title)
{
    if (gTaskManager)
        gTaskManager->SetTitle(title);
}

void StSetMonitorTitle::SetTitle(const SString& title)
{
    SetTitle(std::string(title.Data(), static_cast<size_t>(title.Length())));
}

StEventInterceptor::StEventInterceptor(UInt8 type) : mType(type), mManager(gTaskManager)
{
    if (!mManager)
        return;
    if (type == kQYEventsNone) {
        mSaved = mManager->fEventsAllowed;
        mManager->fEventsAllowed = 0;
    } else if (type == kQYEventsRestricted) {
        mSaved = mManager->fEventsRestricted;
        mManager->fEventsRestricted = 1;
    }
}

StEventInterceptor::~StEventInterceptor()
{
    if (!mManager || mManager != gTaskManager)
        return;
    if (mType == kQYEventsNone)
        mManager->fEventsAllowed = mSaved;
    else if (mType == kQYEventsRestricted)
        mManager->fEventsRestricted = mSaved;
}

StBarberPole::StBarberPole()
{
    if (!gTaskManager || !gTaskManager->GetProgressWindow())
        return;
    mActive = true;
    mWasOn = gTaskManager->GetProgressWindow()->IsBarberPole();
    gTaskManager->SetBarberPole(true);
}

StBarberPole::~StBarberPole()
{
    if (mActive && gTaskManager)
        gTaskManager->SetBarberPole(mWasOn);
}

// ---- progress service for nested reporters ----

void TaskManagerProgressService::ShowProgressWindow()
{
    if (gTaskManager)
        gTaskManager->ShowProgressWindow(false);
}

void TaskManagerProgressService::HideProgressWindow()
{
    if (gTaskManager)
        gTaskManager->HideProgressWindow();
}

void TaskManagerProgressService::AdjustRunningTaskCount(int32_t delta)
{
    if (!gTaskManager)
        return;
    if (delta > 0)
        gTaskManager->IncrementTaskCounter();
    else if (delta < 0)
        gTaskManager->DecrementTaskCounter();
}

bool TaskManagerProgressService::AnyTaskQueued() { return gTaskManager && gTaskManager->TaskCount() > 0; }

std::string TaskManagerProgressService::GetTitle()
{
    return gTaskManager ? gTaskManager->GetTitle() : std::string();
}

void TaskManagerProgressService::SetTitle(const std::string& title)
{
    if (gTaskManager)
        gTaskManager->SetTitle(title);
}

bool TaskManagerProgressService::DoTick(float fraction, bool moveBar, bool saveFocus)
{
    return gTaskManager && gTaskManager->DoTick(fraction, moveBar ? 1 : 0, saveFocus);
}
