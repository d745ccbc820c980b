#include "Source/Data/Tasks/TaskUtilities.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Tasks/WindowIDRegistry.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Blocks of a huge page and more are asked for as huge pages: the table of a
// workspace of a hundred thousand samples takes tens of megabytes, which
// otherwise cost a page fault for every 4 KB as it grows.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr size_t kHuge = size_t(2) * 1024 * 1024;
    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kHuge) return static_cast<T*>(::operator new(bytes));
        void* p = nullptr;
        if (posix_memalign(&p, kHuge, (bytes + kHuge - 1) / kHuge * kHuge) != 0 || p == nullptr)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        // Refused advice costs only speed.
        madvise(p, (bytes + kHuge - 1) / kHuge * kHuge, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n * sizeof(T) < kHuge)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

// Live executors by address, with the serial each got when it was made
// (serials start at 1; 0 stands for none). Every node of a workspace is an
// executor, so opening one adds tens of thousands in a row: open addressing
// in one flat block, where a node-based map paid an allocation and a cache
// miss or two for each.
class LiveExecutorTable {
public:
    void Set(const TaskExecutor* key, UInt64 serial)
    {
        if ((fCount + 1) * 2 > fSlots.size())
            Grow();
        size_t i = Home(key);
        while (fSlots[i].key != nullptr && fSlots[i].key != key)
            i = (i + 1) & Mask();
        if (fSlots[i].key == nullptr)
            ++fCount;
        fSlots[i] = Slot{key, serial};
    }
    UInt64 SerialOf(const TaskExecutor* key) const
    {
        if (fSlots.empty())
            return 0;
        for (size_t i = Home(key);; i = (i + 1) & Mask()) {
            if (fSlots[i].key == key)
                return fSlots[i].serial;
            if (fSlots[i].key == nullptr)
                return 0;
        }
    }
    void Erase(const TaskExecutor* key)
    {
        if (fSlots.empty())
            return;
        size_t i = Home(key);
        while (fSlots[i].key != key) {
            if (fSlots[i].key == nullptr)
                return;
            i = (i + 1) & Mask();
        }
        // Later entries of the same run move back into the gap when their
        // home lies at or before it, so that no search stops short.
        for (size_t j = (i + 1) & Mask(); fSlots[j].key != nullptr; j = (j + 1) & Mask()) {
            const size_t home = Home(fSlots[j].key);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays)
                continue;
            fSlots[i] = fSlots[j];
            i = j;
        }
        fSlots[i] = Slot{};
        --fCount;
    }

private:
    struct Slot {
        const TaskExecutor* key = nullptr;
        UInt64 serial = 0;
    };
    size_t Mask() const { return fSlots.size() - 1; }
    // Nodes are made one after another in the same 2 MB block: their slots
    // follow each other in address order, so a run of inserts walks memory
    // forwards instead of missing the cache at every one. The block's
    // number is scattered, so that blocks do not pile onto each other.
    size_t Home(const TaskExecutor* key) const
    {
        const UInt64 address = static_cast<UInt64>(reinterpret_cast<uintptr_t>(key));
        const UInt64 block = (address >> 21) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(((address >> 6) + (block >> 40)) & Mask());
    }
    void Grow()
    {
        std::vector<Slot, HugePageAllocator<Slot>> old;
        old.swap(fSlots);
        const size_t size = old.empty() ? 1024 : old.size() * 2;
        fSlots.assign(size, Slot{});
        fCount = 0;
        for (const Slot& slot : old)
            if (slot.key != nullptr)
                Set(slot.key, slot.serial);
    }

    std::vector<Slot, HugePageAllocator<Slot>> fSlots;
    size_t fCount = 0;
};

LiveExecutorTable& LiveExecutors()
{
    static auto* sLive = new LiveExecutorTable;
    return *sLive;
}

UInt64 sNextLiveSerial = 0;

struct StoredRef {
    TaskExecutor* object;
    UInt64 serial;
};

}  // namespace

TaskExecutor::TaskExecutor() : fLiveSerial(++sNextLiveSerial)
{
    LiveExecutors().Set(this, fLiveSerial);
}

TaskExecutor::~TaskExecutor()
{
    LiveExecutors().Erase(this);
    if (gTaskManager)
        gTaskManager->ExecutorDied(this, true);
}

void TaskExecutor::DeleteExec()
{
    SetBeingDeleted();
    if (IsExecuting())
        gTaskManager->DeleteExecutorAfterTask();
    else
        delete this;
}

void TaskExecutor::ExecuteTask(TaskInput&, TaskOutput&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

SInt32 TaskExecutor::SampleLoaded(TaskInput&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

void TaskExecutor::ExecutorSamples(TaskInput&, TSArray<FSample*>&)
{
    AssertionFailed("false", __FILE__, __LINE__);
}

void TaskExecutor::RequestCancel()
{
    if (gTaskManager)
        gTaskManager->ExecutorDied(this, false);
}

bool TaskExecutor::IsExecuting() const
{
    return gTaskManager && gTaskManager->IsObjectExecutor(this);
}

TaskScheduler::~TaskScheduler()
{
    if (gTaskManager)
        gTaskManager->SchedulerDied(this);
}

void TaskScheduler::NewTask(SInt16 type, UInt32 priority, TaskExecutor* executor,
                            TaskInput& input, TaskScheduler* scheduler, UInt8 killEquivalent)
{
    if (!gTaskManager)
        AssertionFailed("gTaskManager", __FILE__, __LINE__);
    if (scheduler == kThisScheduler)
        scheduler = this;
    gTaskManager->AddTask(type, priority, executor, input, scheduler, killEquivalent);
}

TaskExecutorRef::TaskExecutorRef(TaskExecutor* executor)
    : fObject(executor), fSerial(executor ? executor->LiveSerial() : 0)
{
}

TaskExecutor* TaskExecutorRef::Get() const
{
    if (!fObject)
        return nullptr;
    const UInt64 live = LiveExecutors().SerialOf(fObject);
    return live != 0 && live == fSerial ? fObject : nullptr;
}

void SetTaskInputObject(TaskInput& input, TaskExecutor* executor)
{
    StoredRef ref{executor, executor ? executor->LiveSerial() : 0};
    Handle h = NewHandle(sizeof(ref));
    ThrowIfMemFail_(h);
    std::memcpy(*h, &ref, sizeof(ref));
    if (input.data)
        DisposeHandle(input.data);
    input.data = h;
}

TaskExecutor* GetTaskInputObject(const TaskInput& input)
{
    if (!input.data || GetHandleSize(input.data) != Size(sizeof(StoredRef)))
        return nullptr;
    StoredRef ref;
    std::memcpy(&ref, *input.data, sizeof(ref));
    if (!ref.object)
        return nullptr;
    const UInt64 live = LiveExecutors().SerialOf(ref.object);
    return live != 0 && live == ref.serial ? ref.object : nullptr;
}

// ---- close tasks of windows ---------------------------------------------------------------------

TaskInput MakeWindowIDTaskInput(UInt32 code, UInt32 id)
{
    TaskInput input;
    input.code = code;
    input.data = NewHandle(4);
    if (input.data != nullptr) {
        auto* b = reinterpret_cast<UInt8*>(*input.data);
        b[0] = UInt8(id >> 24);
        b[1] = UInt8(id >> 16);
        b[2] = UInt8(id >> 8);
        b[3] = UInt8(id);
    }
    return input;
}

bool ReadWindowIDTaskInput(const TaskInput& input, UInt32 code, UInt32& id)
{
    if (input.code != code || input.data == nullptr || *input.data == nullptr || GetHandleSize(input.data) != 4)
        return false;
    const auto* b = reinterpret_cast<const UInt8*>(*input.data);
    id = (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | UInt32(b[3]);
    return true;
}
