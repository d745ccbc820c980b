#include "Platform/Multiprocessing/Multiprocessing.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(MPQueue, DeliversMessagesInOrderWithAllThreeParameters)
{
    MPQueueID q = nullptr;
    ASSERT_EQ(MPCreateQueue(&q), noErr);
    for (uintptr_t i = 1; i <= 3; ++i)
        ASSERT_EQ(MPNotifyQueue(q, P(i), P(i * 10), P(i * 100)), noErr);
    for (uintptr_t i = 1; i <= 3; ++i) {
        void *a, *b, *c;
        ASSERT_EQ(MPWaitOnQueue(q, &a, &b, &c, kDurationImmediate), noErr);
        EXPECT_EQ(a, P(i));
        EXPECT_EQ(b, P(i * 10));
        EXPECT_EQ(c, P(i * 100));
    }
    // Null parameter pointers are allowed.
    MPNotifyQueue(q, P(7), nullptr, nullptr);
    EXPECT_EQ(MPWaitOnQueue(q, nullptr, nullptr, nullptr, kDurationForever), noErr);
    EXPECT_EQ(MPDeleteQueue(q), noErr);
}

TEST(MPQueue, EmptyQueueTimesOutForPollsAndShortWaits)
{
    MPQueueID q = nullptr;
    ASSERT_EQ(MPCreateQueue(&q), noErr);
    EXPECT_EQ(MPWaitOnQueue(q, nullptr, nullptr, nullptr, kDurationImmediate), kMPTimeoutErr);
    EXPECT_EQ(MPWaitOnQueue(q, nullptr, nullptr, nullptr, 2), kMPTimeoutErr);
    EXPECT_EQ(MPWaitOnQueue(q, nullptr, nullptr, nullptr, -500), kMPTimeoutErr);  // 500 us
    MPDeleteQueue(q);
}

TEST(MPQueue, DeletedOrUnknownIdsAreRefusedAndWaitersWake)
{
    MPQueueID q = nullptr;
    ASSERT_EQ(MPCreateQueue(&q), noErr);
    std::atomic<OSStatus> waitResult{1};
    std::thread waiter([&] {
        waitResult = MPWaitOnQueue(q, nullptr, nullptr, nullptr, kDurationForever);
    });
    // The waiter may or may not be blocked yet; either way it must end.
    EXPECT_EQ(MPDeleteQueue(q), noErr);
    waiter.join();
    EXPECT_TRUE(waitResult == kMPDeletedErr || waitResult == kMPInvalidIDErr);
    EXPECT_EQ(MPNotifyQueue(q, nullptr, nullptr, nullptr), kMPInvalidIDErr);
    EXPECT_EQ(MPWaitOnQueue(q, nullptr, nullptr, nullptr, 0), kMPInvalidIDErr);
    EXPECT_EQ(MPDeleteQueue(q), kMPInvalidIDErr);
    EXPECT_EQ(MPDeleteQueue(nullptr), kMPInvalidIDErr);
}

TEST(MPQueue, ManyProducersOneConsumerLoseNothing)
{
    MPQueueID q = nullptr;
    ASSERT_EQ(MPCreateQueue(&q), noErr);
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                MPNotifyQueue(q, P(uintptr_t(t)), P(uintptr_t(i)), nullptr);
        });
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kEach; ++n) {
        void *a, *b;
        ASSERT_EQ(MPWaitOnQueue(q, &a, &b, nullptr, kDurationForever), noErr);
        int t = int(reinterpret_cast<uintptr_t>(a));
        // Each producer's messages arrive in its own order.
        EXPECT_EQ(int(reinterpret_cast<uintptr_t>(b)), next[t]++);
    }
    for (auto& p : producers)
        p.join();
    MPDeleteQueue(q);
}

TEST(MPSemaphore, BinarySemaphoreIsNotReentrantAndIgnoresExtraSignals)
{
    MPSemaphoreID s = nullptr;
    ASSERT_EQ(MPCreateSemaphore(1, 1, &s), noErr);
    EXPECT_EQ(MPSignalSemaphore(s), kMPInsufficientResourcesErr);  // full: no effect
    EXPECT_EQ(MPWaitOnSemaphore(s, kDurationImmediate), noErr);
    EXPECT_EQ(MPWaitOnSemaphore(s, kDurationImmediate), kMPTimeoutErr);  // same thread blocks too
    EXPECT_EQ(MPWaitOnSemaphore(s, 1), kMPTimeoutErr);
    EXPECT_EQ(MPSignalSemaphore(s), noErr);
    EXPECT_EQ(MPWaitOnSemaphore(s, kDurationImmediate), noErr);
    EXPECT_EQ(MPSignalSemaphore(s), noErr);
    EXPECT_EQ(MPDeleteSemaphore(s), noErr);
    EXPECT_EQ(MPWaitOnSemaphore(s, 0), kMPInvalidIDErr);
    EXPECT_EQ(MPSignalSemaphore(s), kMPInvalidIDErr);
}

TEST(MPSemaphore, CreationArgumentsAreChecked)
{
    MPSemaphoreID s = nullptr;
    EXPECT_EQ(MPCreateSemaphore(0, 0, &s), paramErr);
    EXPECT_EQ(MPCreateSemaphore(1, 2, &s), paramErr);
    EXPECT_EQ(MPCreateSemaphore(1, 1, nullptr), paramErr);
    EXPECT_EQ(s, nullptr);
}

TEST(MPSemaphore, GuardsACounterAcrossThreads)
{
    MPSemaphoreID s = nullptr;
    ASSERT_EQ(MPCreateSemaphore(1, 1, &s), noErr);
    long counter = 0;  // plain: the semaphore is the only guard
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                MPWaitOnSemaphore(s, kDurationForever);
                ++counter;
                MPSignalSemaphore(s);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 20000);
    MPDeleteSemaphore(s);
}

OSStatus Echo(void* parameter)
{
    auto* q = static_cast<MPQueueID*>(parameter);
    void* v = nullptr;
    if (MPWaitOnQueue(q[0], &v, nullptr, nullptr, kDurationForever) != noErr)
        return -1;
    MPNotifyQueue(q[1], v, nullptr, nullptr);
    return 42;
}

TEST(MPTask, RunsEntryAndPostsTerminationMessage)
{
    MPQueueID queues[2];
    MPQueueID termination = nullptr;
    ASSERT_EQ(MPCreateQueue(&queues[0]), noErr);
    ASSERT_EQ(MPCreateQueue(&queues[1]), noErr);
    ASSERT_EQ(MPCreateQueue(&termination), noErr);
    MPTaskID task = nullptr;
    ASSERT_EQ(MPCreateTask(Echo, queues, 0, termination, P(5), P(6), 0, &task), noErr);
    EXPECT_NE(task, nullptr);
    MPNotifyQueue(queues[0], P(99), nullptr, nullptr);
    void* echoed = nullptr;
    ASSERT_EQ(MPWaitOnQueue(queues[1], &echoed, nullptr, nullptr, kDurationForever), noErr);
    EXPECT_EQ(echoed, P(99));
    void *a, *b, *c;
    ASSERT_EQ(MPWaitOnQueue(termination, &a, &b, &c, kDurationForever), noErr);
    EXPECT_EQ(a, P(5));
    EXPECT_EQ(b, P(6));
    EXPECT_EQ(reinterpret_cast<intptr_t>(c), 42);
    EXPECT_EQ(MPCreateTask(nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, &task), paramErr);
    for (MPQueueID q : {queues[0], queues[1], termination})
        MPDeleteQueue(q);
}

TEST(MPProcessors, ReportsAtLeastOneProcessor)
{
    EXPECT_GE(MPProcessors(), 1u);
    EXPECT_GE(MPProcessorsScheduled(), 1u);
    EXPECT_LE(MPProcessorsScheduled(), MPProcessors());
    EXPECT_TRUE(MPIsFullyInitialized());
}

}  // namespace
