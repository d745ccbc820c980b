/*
 * Ties each object's life to the memory manager: it is listed from construction to destruction,
 * and touching it or flipping its purged flag makes the manager read its size again.
 */
#include "SClass/MemoryMgmt/SPurgeableObject.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"

SPurgeableObject::SPurgeableObject()
{
    SMemoryManager::AddMemoryObject(this);
    GetDateTime(&fTouchDate);
}

SPurgeableObject::~SPurgeableObject() { SMemoryManager::RemoveMemoryObject(this); }

void SPurgeableObject::Touch()
{
    GetDateTime(&fTouchDate);
    SMemoryManager::MemoryObjectChanged(this);
}

void SPurgeableObject::SetPurged(bool purged)
{
    // Set before the manager is told, because the size counts as 0 while purged.
    fPurged = purged;
    SMemoryManager::MemoryObjectChanged(this);
}

void SPurgeableObject::GetInfo(UInt32& touchDate, SInt64& size, SInt32& priority) const
{
    touchDate = fTouchDate;
    size = TestPurged() ? 0 : GetSize();
    priority = fPriority;
}

bool SDelayPurgeObject::AttemptPurge()
{
    if (IsLocked()) {
        fPurgePending = true;
        return false;
    }
    PurgeUnlocked();
    fPurgePending = false;
    return !IsLocked();
}

void SDelayPurgeObject::Unlock()
{
    SLockableObject::Unlock();
    if (fLockCount == 0 && fPurgePending) {
        // Cleared first, so a Lock and Unlock pair inside PurgeUnlocked cannot start the purge
        // again.
        fPurgePending = false;
        PurgeUnlocked();
    }
}
