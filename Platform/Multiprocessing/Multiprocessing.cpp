#include "Platform/Multiprocessing/Multiprocessing.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

// Waits on cv until ready() or the duration ran out; false on time-out.
template <class Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout,
             Ready ready)
{
    if (ready())
        return true;
    if (timeout == kDurationImmediate)
        return false;
    if (timeout == kDurationForever) {
        cv.wait(lock, ready);
        return true;
    }
    auto span = timeout > 0 ? std::chrono::microseconds(SInt64(timeout) * 1000)
                            : std::chrono::microseconds(-SInt64(timeout));
    return cv.wait_until(lock, Clock::now() + span, ready);
}

struct Message {
    void* p1;
    void* p2;
    void* p3;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Message> messages;
    bool deleted = false;
};

struct Semaphore {
    std::mutex mutex;
    std::condition_variable cv;
    MPSemaphoreCount maximum;
    MPSemaphoreCount value;
    bool deleted = false;
};

// Live objects by id. Operations hold a shared reference while they wait,
// so deleting an id never frees an object that a thread still uses.
template <class T>
class Registry {
public:
    uintptr_t Add(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(fMutex);
        uintptr_t id = ++fNextID;
        fObjects.emplace(id, std::move(object));
        return id;
    }
    std::shared_ptr<T> Find(uintptr_t id)
    {
        std::lock_guard<std::mutex> lock(fMutex);
        auto it = fObjects.find(id);
        return it == fObjects.end() ? nullptr : it->second;
    }
    std::shared_ptr<T> Remove(uintptr_t id)
    {
        std::lock_guard<std::mutex> lock(fMutex);
        auto it = fObjects.find(id);
        if (it == fObjects.end())
            return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        fObjects.erase(it);
        return object;
    }

private:
    std::mutex fMutex;
    std::unordered_map<uintptr_t, std::shared_ptr<T>> fObjects;
    uintptr_t fNextID = 0;
};

// Never destroyed: detached workers may use them while the process exits.
Registry<Queue>& Queues()
{
    static auto* sQueues = new Registry<Queue>;
    return *sQueues;
}

Registry<Semaphore>& Semaphores()
{
    static auto* sSemaphores = new Registry<Semaphore>;
    return *sSemaphores;
}

std::atomic<uintptr_t> sNextTaskID{0};

}  // namespace

OSStatus MPCreateTask(TaskProc entryPoint, void* parameter, ByteCount, MPQueueID notifyQueue,
                      void* terminationParameter1, void* terminationParameter2, MPTaskOptions,
                      MPTaskID* task)
{
    if (!entryPoint)
        return paramErr;
    try {
        std::thread worker([=] {
            OSStatus result = entryPoint(parameter);
            if (notifyQueue)
                MPNotifyQueue(notifyQueue, terminationParameter1, terminationParameter2,
                              reinterpret_cast<void*>(static_cast<intptr_t>(result)));
        });
        worker.detach();
    } catch (...) {
        return kMPInsufficientResourcesErr;
    }
    if (task)
        *task = reinterpret_cast<MPTaskID>(++sNextTaskID);
    return noErr;
}

OSStatus MPCreateQueue(MPQueueID* queue)
{
    if (!queue)
        return paramErr;
    *queue = reinterpret_cast<MPQueueID>(Queues().Add(std::make_shared<Queue>()));
    return noErr;
}

OSStatus MPDeleteQueue(MPQueueID queue)
{
    std::shared_ptr<Queue> q = Queues().Remove(reinterpret_cast<uintptr_t>(queue));
    if (!q)
        return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->deleted = true;
    }
    q->cv.notify_all();
    return noErr;
}

OSStatus MPNotifyQueue(MPQueueID queue, void* param1, void* param2, void* param3)
{
    std::shared_ptr<Queue> q = Queues().Find(reinterpret_cast<uintptr_t>(queue));
    if (!q)
        return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->messages.push_back({param1, param2, param3});
    }
    q->cv.notify_one();
    return noErr;
}

OSStatus MPWaitOnQueue(MPQueueID queue, void** param1, void** param2, void** param3,
                       Duration timeout)
{
    std::shared_ptr<Queue> q = Queues().Find(reinterpret_cast<uintptr_t>(queue));
    if (!q)
        return kMPInvalidIDErr;
    std::unique_lock<std::mutex> lock(q->mutex);
    if (!WaitFor(q->cv, lock, timeout, [&] { return q->deleted || !q->messages.empty(); }))
        return kMPTimeoutErr;
    if (q->messages.empty())
        return kMPDeletedErr;
    Message m = q->messages.front();
    q->messages.pop_front();
    if (param1) *param1 = m.p1;
    if (param2) *param2 = m.p2;
    if (param3) *param3 = m.p3;
    return noErr;
}

OSStatus MPCreateSemaphore(MPSemaphoreCount maximumValue, MPSemaphoreCount initialValue,
                           MPSemaphoreID* semaphore)
{
    if (!semaphore || maximumValue == 0 || initialValue > maximumValue)
        return paramErr;
    auto s = std::make_shared<Semaphore>();
    s->maximum = maximumValue;
    s->value = initialValue;
    *semaphore = reinterpret_cast<MPSemaphoreID>(Semaphores().Add(std::move(s)));
    return noErr;
}

OSStatus MPDeleteSemaphore(MPSemaphoreID semaphore)
{
    std::shared_ptr<Semaphore> s = Semaphores().Remove(reinterpret_cast<uintptr_t>(semaphore));
    if (!s)
        return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->deleted = true;
    }
    s->cv.notify_all();
    return noErr;
}

OSStatus MPWaitOnSemaphore(MPSemaphoreID semaphore, Duration timeout)
{
    std::shared_ptr<Semaphore> s = Semaphores().Find(reinterpret_cast<uintptr_t>(semaphore));
    if (!s)
        return kMPInvalidIDErr;
    std::unique_lock<std::mutex> lock(s->mutex);
    if (!WaitFor(s->cv, lock, timeout, [&] { return s->deleted || s->value > 0; }))
        return kMPTimeoutErr;
    if (s->deleted)
        return kMPDeletedErr;
    --s->value;
    return noErr;
}

OSStatus MPSignalSemaphore(MPSemaphoreID semaphore)
{
    std::shared_ptr<Semaphore> s = Semaphores().Find(reinterpret_cast<uintptr_t>(semaphore));
    if (!s)
        return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->value >= s->maximum)
            return kMPInsufficientResourcesErr;
        ++s->value;
    }
    s->cv.notify_one();
    return noErr;
}

UInt32 MPProcessors()
{
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

UInt32 MPProcessorsScheduled()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<UInt32>(n);
    }
    return MPProcessors();
}

Boolean MPIsFullyInitialized() { return true; }
