#pragma once
// The single accountant of the application's memory. Every pointer block and
// handle the application allocates, resizes or frees goes through these
// wrappers, which keep running counts and a running byte total, purge large
// purgeable objects when the total approaches a limit derived from the
// machine's memory and the utilisation preference, and retry a failed request
// after purging. The manager also keeps the live purgeable objects in the
// order they were made (a list linked through the objects, so that making and
// destroying one costs the same however many there are), with a running total
// of their loaded sizes, and answers the grow zone with the same purge policy.
//
// Byte totals and limits are 64-bit (a 32-bit total overflows on machines
// with 4 GB or more); single requests stay 32-bit and below
// MoreMemoryThanWeCanConceiveOf.
#include "Platform/Framework/LListener.h"
#include "Platform/Toolbox/MacTypes.h"

class SPurgeableObject;

// Category of a tagged allocation; only the (disabled) allocation log uses it.
enum EStreamValueType : UInt32 {
    kStreamValueUntagged = 0,
    kStreamValueDupHandle = 1,
    kStreamValueDupHandleNR = 2,
};

constexpr SInt32 MoreMemoryThanWeCanConceiveOf = 2000000000;

class SMemoryManager : public LListener {
public:
    SMemoryManager();
    ~SMemoryManager() override;

    // ---- set-up and accounting ----
    static SMemoryManager* GetMemMgr();
    // Listens to the framework's grow zone, which must exist already.
    static void NewGrowZone();
    // msg_GrowZone (801): ioParam points at the 32-bit count of bytes needed;
    // the bytes freed are written back.
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

    static void Reset();
    static UInt64 GetAllocatedMemory() { return sTotalAllocatedMemory; }
    // Adds delta to the running total (never below 0) and raises the peak.
    static void IncreaseAllocatedMemory(SInt64 delta);
    // Purges before a request of the given size when memory runs short.
    static void MemoryCheck(SInt64 inBytesNeeded);
    // True when a handle of inBytesNeeded could be allocated now.
    static bool MemoryAvailable(SInt32 inBytesNeeded);
    static void EnsureMinimumMemoryAvailability() {}

    // ---- purgeable objects ----
    static void AddMemoryObject(SPurgeableObject* inObject);
    // Records the peak of the other objects' loaded sizes, then forgets the
    // object.
    static void RemoveMemoryObject(SPurgeableObject* inObject);
    // The object was loaded, purged or touched: its share of the running
    // total is read again (0 while purged).
    static void MemoryObjectChanged(SPurgeableObject* inObject);
    static UInt32 CountMemoryObjects() { return sObjectCount; }
    // 1-based place in the order of making, 0 for an object not listed
    // (a linear walk: for checks, not for hot paths).
    static UInt32 MemoryObjectPosition(const SPurgeableObject* inObject);
    // Sum of the loaded sizes as last read.
    static SInt64 GetManagedMemory() { return sManagedBytes; }
    static SPurgeableObject* FindBlockToPurge();
    static void FreeUpCarbonMemory(SInt64 inTargetBytes, bool inForce);
    static void PurgeReallyOldMemory(bool inAll);
    static void ForcePurge(bool inAll);

    // ---- pointer blocks ----
    static Ptr MyNewPtr(SInt32 size);
    static Ptr MyNewPtrClear(SInt32 size);
    static OSErr MyDisposePtr(Ptr& p);
    static OSErr MySetPtrSize(Ptr& p, SInt32 newSize);
    static Ptr MyNewPtr(SInt32 size, const char* file, SInt32 line, EStreamValueType category);
    static Ptr MyNewPtrClear(SInt32 size, const char* file, SInt32 line, EStreamValueType category);
    static OSErr MyDisposePtr(Ptr& p, const char* file, SInt32 line, EStreamValueType category);
    static OSErr MySetPtrSize(Ptr& p, SInt32 newSize, const char* file, SInt32 line,
                              EStreamValueType category);
    // Typed pointer blocks: frees and nulls the caller's variable.
    template <class T>
    static OSErr MyDisposePtr(T*& p, const char* file = nullptr, SInt32 line = 0,
                              EStreamValueType category = kStreamValueUntagged)
    {
        Ptr raw = reinterpret_cast<Ptr>(p);
        OSErr err = MyDisposePtr(raw, file, line, category);
        p = nullptr;
        return err;
    }

    // ---- handles ----
    static Handle MyNewHandle(SInt32 size);
    static OSErr MyDisposeHandle(Handle& h);
    // Throws the platform's error code when the handle cannot be resized; the
    // handle then keeps its size and contents.
    static void MySetHandleSize(Handle h, SInt32 newSize);
    static Handle MyNewHandle(SInt32 size, const char* file, SInt32 line, EStreamValueType category);
    static OSErr MyDisposeHandle(Handle& h, const char* file, SInt32 line, EStreamValueType category);
    static void MySetHandleSize(Handle h, SInt32 newSize, const char* file, SInt32 line,
                                EStreamValueType category);
    template <class T>
    static OSErr MyDisposeHandle(T**& h, const char* file = nullptr, SInt32 line = 0,
                                 EStreamValueType category = kStreamValueUntagged)
    {
        Handle raw = reinterpret_cast<Handle>(h);
        OSErr err = MyDisposeHandle(raw, file, line, category);
        h = nullptr;
        return err;
    }

    // Grows h by count bytes and copies them to its end; null h is left alone.
    static void AppendToHandle(Handle h, const void* bytes, SInt32 count);
    // A new handle with a copy of the bytes (null for null); throws 'nilP'
    // when the copy cannot be had.
    static Handle DupHandle(Handle h);
    static Handle DupHandleNR(Handle h);
    static void NullOutBytes(void* address, SInt32 count);
    // Accounts for handles made or freed outside the wrappers, only while the
    // allocation log is on.
    static void RegisterHandle(Handle h, const char* file, SInt32 line, EStreamValueType category);
    static void UnregisterHandle(Handle h, const char* file, SInt32 line, EStreamValueType category);

    // ---- statistics and state ----
    static SInt32 sNHandles;
    static SInt32 sNPtrs;
    static UInt64 sTotalAllocatedMemory;
    static float sMaxAllocatedMemory;   // peak total, millions of bytes
    static float sMaxManagedMemory;     // peak of purgeable sizes, millions of bytes
    static SInt32 sAllocationFails;
    static SInt64 gPhysicalRAMSizeKB;
    static SInt64 gLogicalRAMSizeKB;
    static bool sDumpMemInfo;
    static UInt64 sStartMemTime;

    // The limits MemoryCheck works with (recomputed when the utilisation
    // preference changes).
    static float GetMemoryFraction() { return sMemFrxn; }
    static UInt64 GetPurgeLimit() { return sPurgeLimit; }
    static UInt64 GetTargetSize() { return sTargetSize; }
    // Tests: forget the limits and the small-request count, so that the next
    // check starts afresh (for example after changing the memory sizes).
    static void ResetChecksForTesting();

private:
    static Handle DupHandleImpl(Handle h, EStreamValueType category);
    // Re-reads the object's size into the running total.
    static void Account(SPurgeableObject* inObject, SInt64 inSize);

    static SPurgeableObject* sFirstObject;
    static SPurgeableObject* sLastObject;
    static UInt32 sObjectCount;
    static SInt64 sManagedBytes;
    // The scans in progress (a purge may end up in another scan): where each
    // goes next, moved on when that object is removed.
    static SPurgeableObject** sScanCursors[8];
    static SInt32 sScanDepth;
    friend class StMemoryObjectScan;

    static float sPrefsMemUtilization;
    static float sMemFrxn;
    static UInt64 sPurgeLimit;
    static UInt64 sTargetSize;
    static SInt32 sChecksAutoAllowed;
};

// The single instance, created by GetMemMgr().
extern SMemoryManager* gMemMgrPtr;
