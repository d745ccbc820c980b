#pragma once
// Worker threads, message queues and counting semaphores in the manner of
// the host's Multiprocessing Services, over std::thread, mutexes and
// condition variables. Ids are opaque and checked: a deleted or unknown id
// answers kMPInvalidIDErr instead of touching freed memory, and a thread
// blocked on a queue or semaphore that is deleted wakes with kMPDeletedErr.
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacTypes.h"

#include <cstddef>

typedef struct OpaqueMPTaskID* MPTaskID;
typedef struct OpaqueMPQueueID* MPQueueID;
typedef struct OpaqueMPSemaphoreID* MPSemaphoreID;
typedef UInt32 MPSemaphoreCount;
typedef UInt32 MPTaskOptions;
typedef size_t ByteCount;

// Waiting time: positive values are milliseconds, negative values
// microseconds, 0 polls, kDurationForever waits without limit.
typedef SInt32 Duration;
constexpr Duration kDurationImmediate = 0;
constexpr Duration kDurationForever = 0x7FFFFFFF;
constexpr Duration kDurationMillisecond = 1;
constexpr Duration kDurationMicrosecond = -1;

typedef OSStatus (*TaskProc)(void* parameter);

// Starts a thread running entry(parameter). When the entry returns and
// notifyQueue is given, (terminationParameter1, terminationParameter2,
// result) is posted there. The stack size and options are accepted and
// ignored; the thread is never joined.
OSStatus MPCreateTask(TaskProc entryPoint, void* parameter, ByteCount stackSize,
                      MPQueueID notifyQueue, void* terminationParameter1,
                      void* terminationParameter2, MPTaskOptions options, MPTaskID* task);

// Message queues of three pointer-sized parameters, first in, first out.
OSStatus MPCreateQueue(MPQueueID* queue);
OSStatus MPDeleteQueue(MPQueueID queue);
OSStatus MPNotifyQueue(MPQueueID queue, void* param1, void* param2, void* param3);
// Takes the oldest message, waiting at most timeout (kMPTimeoutErr when
// none came). Null parameter pointers are allowed.
OSStatus MPWaitOnQueue(MPQueueID queue, void** param1, void** param2, void** param3,
                       Duration timeout);

// Counting semaphores; with maximum 1 a binary one, not re-entrant: a
// second wait by the thread that holds it blocks like any other. A signal
// on a full semaphore changes nothing.
OSStatus MPCreateSemaphore(MPSemaphoreCount maximumValue, MPSemaphoreCount initialValue,
                           MPSemaphoreID* semaphore);
OSStatus MPDeleteSemaphore(MPSemaphoreID semaphore);
OSStatus MPWaitOnSemaphore(MPSemaphoreID semaphore, Duration timeout);
OSStatus MPSignalSemaphore(MPSemaphoreID semaphore);

// Processors of the machine, and those this process may run on.
UInt32 MPProcessors();
UInt32 MPProcessorsScheduled();
Boolean MPIsFullyInitialized();
