/*
 * Runs tasks on detached std::threads and lets threads talk through message queues and counting
 * semaphores named by opaque ids. A create call puts a shared object into a registry and hands out
 * its number as the id; later calls look the object up by that id, keep a shared reference and
 * work under the object's own mutex. Deleting takes the object out of the registry first, then
 * marks it deleted and wakes its waiters. The end of a task is reported through the same queues,
 * by posting its result to the queue named at its creation.
 */
#include "Platform/Multiprocessing/Multiprocessing.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

namespace {

using MPClock = std::chrono::steady_clock;

// Waits on cv until ready() or the duration ran out; false on time-out.
template <class Ready>
bool MPWaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout,
             Ready ready)
{
    // Tested before the time-out, so a poll with kDurationImmediate still succeeds when the
    // condition already holds. The caller must hold the lock, because ready() reads state that the
    // mutex guards.
    if (ready())
        return true;
    if (timeout == kDurationImmediate)
        return false;
    if (timeout == kDurationForever) {
        cv.wait(lock, ready);
        return true;
    }
    // Widened to 64 bits first, so neither the factor 1000 nor negating the smallest SInt32
    // overflows. A timeout of 5 gives 5000 microseconds, one of -200 gives 200.
    auto span = timeout > 0 ? std::chrono::microseconds(SInt64(timeout) * 1000)
                            : std::chrono::microseconds(-SInt64(timeout));
    // One fixed deadline on the steady clock: a spurious wake-up does not start the time again,
    // and setting the system time does not move it.
    return cv.wait_until(lock, MPClock::now() + span, ready);
}

struct MPMessage {
    void* p1;
    void* p2;
    void* p3;
};

struct MPQueueObject {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<MPMessage> messages;
    bool deleted = false;
    std::atomic<size_t> count{0};  // messages.size(), readable without the lock
};

// Work comes in rounds: a waiter that keeps yielding briefly before it
// sleeps catches the next message without the cost of a wake-up (tens of
// microseconds), and yielding leaves the processor to threads with work.
constexpr auto kMPSpinTime = std::chrono::microseconds(50);

// Runs without the queue's mutex, so a non-zero count is only a hint: another thread may take the
// message first, and MPWaitOnQueue tests again under the lock.
void MPSpinUntilMessage(MPQueueObject& q, Duration timeout)
{
    if (timeout == kDurationImmediate)
        return;
    const auto until = MPClock::now() + kMPSpinTime;
    for (unsigned i = 1;; ++i) {
        if (q.count.load(std::memory_order_acquire) != 0)
            return;
        std::this_thread::yield();
        // The clock is read on every eighth turn only, to keep the turns cheap.
        if ((i & 7) == 0 && MPClock::now() >= until)
            return;
    }
}

struct MPSemaphoreObject {
    std::mutex mutex;
    std::condition_variable cv;
    MPSemaphoreCount maximum;
    MPSemaphoreCount value;
    bool deleted = false;
};

// Live objects by id. Operations hold a shared reference while they wait,
// so deleting an id never frees an object that a thread still uses.
template <class T>
class MPRegistry {
public:
    uintptr_t Add(std::shared_ptr<T> object)
    {
        std::lock_guard<std::shared_mutex> lock(fMutex);
        // Counted up before use, so ids start at 1 and a null id, which reads as 0, finds nothing.
        // Remove does not give a number back, so a stale id does not reach a newer object.
        uintptr_t id = ++fNextID;
        fObjects.emplace(id, std::move(object));
        return id;
    }
    std::shared_ptr<T> Find(uintptr_t id)
    {
        std::shared_lock<std::shared_mutex> lock(fMutex);
        auto it = fObjects.find(id);
        return it == fObjects.end() ? nullptr : it->second;
    }
    std::shared_ptr<T> Remove(uintptr_t id)
    {
        std::lock_guard<std::shared_mutex> lock(fMutex);
        auto it = fObjects.find(id);
        if (it == fObjects.end())
            return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        fObjects.erase(it);
        return object;
    }

private:
    std::shared_mutex fMutex;
    std::unordered_map<uintptr_t, std::shared_ptr<T>> fObjects;
    uintptr_t fNextID = 0;
};

// Never destroyed: detached workers may use them while the process exits.
MPRegistry<MPQueueObject>& MPQueues()
{
    static auto* sQueues = new MPRegistry<MPQueueObject>;
    return *sQueues;
}

MPRegistry<MPSemaphoreObject>& MPSemaphores()
{
    static auto* sSemaphores = new MPRegistry<MPSemaphoreObject>;
    return *sSemaphores;
}

std::atomic<uintptr_t> sMPNextTaskID{0};

}  // namespace

OSStatus MPCreateTask(TaskProc entryPoint, void* parameter, ByteCount, MPQueueID notifyQueue,
                      void* terminationParameter1, void* terminationParameter2, MPTaskOptions,
                      MPTaskID* task)
{
    if (!entryPoint)
        return paramErr;
    try {
        // Captured by copy, since the thread outlives this call; what parameter points to must
        // stay valid for as long as the task uses it. The task may even finish before its id is
        // stored below.
        std::thread worker([=] {
            OSStatus result = entryPoint(parameter);
            if (notifyQueue)
                MPNotifyQueue(notifyQueue, terminationParameter1, terminationParameter2,
                              reinterpret_cast<void*>(static_cast<intptr_t>(result)));
        });
        worker.detach();
    } catch (...) {
        // std::thread throws when the system cannot start a thread; callers get an error code
        // instead of an exception.
        return kMPInsufficientResourcesErr;
    }
    if (task)
        *task = reinterpret_cast<MPTaskID>(++sMPNextTaskID);
    return noErr;
}

OSStatus MPCreateQueue(MPQueueID* queue)
{
    if (!queue)
        return paramErr;
    *queue = reinterpret_cast<MPQueueID>(MPQueues().Add(std::make_shared<MPQueueObject>()));
    return noErr;
}

OSStatus MPDeleteQueue(MPQueueID queue)
{
    // From here new calls with this id fail, while threads that found the queue earlier keep it
    // alive through their own references.
    std::shared_ptr<MPQueueObject> q = MPQueues().Remove(reinterpret_cast<uintptr_t>(queue));
    if (!q)
        return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // Set under the mutex, so a waiter cannot miss it between testing its condition and going
        // to sleep.
        q->deleted = true;
    }
    q->cv.notify_all();
    return noErr;
}

OSStatus MPNotifyQueue(MPQueueID queue, void* param1, void* param2, void* param3)
{
    std::shared_ptr<MPQueueObject> q = MPQueues().Find(reinterpret_cast<uintptr_t>(queue));
    if (!q)
        return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->messages.push_back({param1, param2, param3});
        q->count.store(q->messages.size(), std::memory_order_release);
    }
    // One message serves one waiter. Notifying after the lock is released spares the woken thread
    // from blocking on it again.
    q->cv.notify_one();
    return noErr;
}

OSStatus MPWaitOnQueue(MPQueueID queue, void** param1, void** param2, void** param3,
                       Duration timeout)
{
    std::shared_ptr<MPQueueObject> q = MPQueues().Find(reinterpret_cast<uintptr_t>(queue));
    if (!q)
        return kMPInvalidIDErr;
    MPSpinUntilMessage(*q, timeout);
    std::unique_lock<std::mutex> lock(q->mutex);
    if (!MPWaitFor(q->cv, lock, timeout, [&] { return q->deleted || !q->messages.empty(); }))
        return kMPTimeoutErr;
    // An empty queue gets past the wait only through the deleted flag. Messages still held at
    // deletion go first to threads that had already found the queue.
    if (q->messages.empty())
        return kMPDeletedErr;
    MPMessage m = q->messages.front();
    q->messages.pop_front();
    q->count.store(q->messages.size(), std::memory_order_release);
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
    auto s = std::make_shared<MPSemaphoreObject>();
    s->maximum = maximumValue;
    s->value = initialValue;
    *semaphore = reinterpret_cast<MPSemaphoreID>(MPSemaphores().Add(std::move(s)));
    return noErr;
}

OSStatus MPDeleteSemaphore(MPSemaphoreID semaphore)
{
    std::shared_ptr<MPSemaphoreObject> s = MPSemaphores().Remove(reinterpret_cast<uintptr_t>(semaphore));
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
    std::shared_ptr<MPSemaphoreObject> s = MPSemaphores().Find(reinterpret_cast<uintptr_t>(semaphore));
    if (!s)
        return kMPInvalidIDErr;
    std::unique_lock<std::mutex> lock(s->mutex);
    if (!MPWaitFor(s->cv, lock, timeout, [&] { return s->deleted || s->value > 0; }))
        return kMPTimeoutErr;
    // Deletion wins here even when the value is above zero, unlike the queue, which hands out its
    // remaining messages.
    if (s->deleted)
        return kMPDeletedErr;
    --s->value;
    return noErr;
}

OSStatus MPSignalSemaphore(MPSemaphoreID semaphore)
{
    std::shared_ptr<MPSemaphoreObject> s = MPSemaphores().Find(reinterpret_cast<uintptr_t>(semaphore));
    if (!s)
        return kMPInvalidIDErr;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Keeps value within 0 to maximum. With maximum 1 and value 1, another signal returns the
        // error and wakes nobody.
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
    // hardware_concurrency() may answer 0 when the number is unknown; callers can count on at
    // least 1.
    return n ? n : 1;
}

UInt32 MPProcessorsScheduled()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can name fewer processors than the machine has. When it cannot be read,
    // the machine's number is used.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<UInt32>(n);
    }
    return MPProcessors();
}

Boolean MPIsFullyInitialized() { return true; }
