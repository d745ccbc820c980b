#pragma once
// Objects whose data can be rebuilt: they can be locked while in use and have
// their data discarded under memory pressure.
//   SLockableObject    a lock count
//   SPurgeableObject   registered with the memory manager, which purges the
//                      unlocked ones by priority, age and size
//   SDelayPurgeObject  a purge asked for while locked runs at the last unlock
//   StObjectLocker     locks an object for a scope
#include "Platform/Toolbox/MacTypes.h"

class SLockableObject {
public:
    SLockableObject() = default;
    virtual ~SLockableObject() = default;

    virtual void Lock() { ++fLockCount; }
    // An unbalanced Unlock is absorbed at 0.
    virtual void Unlock()
    {
        if (fLockCount > 0) --fLockCount;
    }
    virtual bool IsLocked() const { return fLockCount != 0; }

protected:
    SInt32 fLockCount = 0;
};

class SPurgeableObject : public SLockableObject {
public:
    // Registers with the memory manager; starts purged (nothing loaded).
    SPurgeableObject();
    ~SPurgeableObject() override;
    SPurgeableObject(const SPurgeableObject&) = delete;
    SPurgeableObject& operator=(const SPurgeableObject&) = delete;

    // Marks the data as used now, so that it is purged last.
    virtual void Touch();
    // Each unit of priority outweighs 100,000 seconds of idleness.
    virtual void SetPriority(SInt32 priority) { fPriority = priority; }
    virtual void SetPurged(bool purged);
    virtual bool TestPurged() const { return fPurged; }
    // Touch date, size (0 while purged) and priority.
    virtual void GetInfo(UInt32& touchDate, SInt64& size, SInt32& priority) const;
    // Discards the data and sets the purged flag.
    virtual void Purge(SInt32 inWhat) = 0;
    // Bytes that purging would free while the data is loaded.
    virtual SInt64 GetSize() const = 0;
    virtual UInt32 GetTouchDate() const { return fTouchDate; }

protected:
    SInt32 fPriority = 0;
    UInt32 fTouchDate = 0;   // seconds since 1904
    bool fPurged = true;

private:
    // The memory manager's list and the size it last counted for this object.
    friend class SMemoryManager;
    friend class StMemoryObjectScan;
    SPurgeableObject* fPrevManaged = nullptr;
    SPurgeableObject* fNextManaged = nullptr;
    SInt64 fManagedSize = 0;
    bool fManaged = false;
};

class SDelayPurgeObject : public SLockableObject {
public:
    SDelayPurgeObject() = default;
    // Purges now when unlocked (true unless the purge left it locked); when
    // locked, the purge waits for the last Unlock (false).
    bool AttemptPurge();
    void Unlock() override;
    // Discards the cached data.
    virtual void PurgeUnlocked() = 0;
    bool IsPurgePending() const { return fPurgePending; }

protected:
    bool fPurgePending = false;
};

class StObjectLocker {
public:
    explicit StObjectLocker(SLockableObject* object) : fObject(object)
    {
        if (fObject) fObject->Lock();
    }
    ~StObjectLocker()
    {
        if (fObject) fObject->Unlock();
    }
    StObjectLocker(const StObjectLocker&) = delete;
    StObjectLocker& operator=(const StObjectLocker&) = delete;

private:
    SLockableObject* fObject;
};
