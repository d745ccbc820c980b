/*
 * Checks that objects which can free their memory on demand stay known to the memory manager, and
 * that locks hold back a purge. Objects join the manager's list on construction and leave it on
 * destruction, so the tests read its count and positions around each lifetime. Lock counting,
 * delayed purges and scoped lockers are checked on small subclasses that expose or count what
 * happens. The list is shared between tests, so each one has to allow for what is already there.
 */
#include "SClass/MemoryMgmt/SPurgeableObject.h"

#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Tests/SClass/MemoryMgmt/PurgeableTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Positions count from 1, so 0 means not listed. The first test also passes a pointer whose object
// is already destroyed, so it may be compared but never dereferenced.
bool IsRegistered(SPurgeableObject* object) { return SMemoryManager::MemoryObjectPosition(object) != 0; }

TEST(SPurgeableObject, RegisteredFromConstructionToDestructionAndStartsPurged)
{
    UInt32 before = QyGetDateTime();
    auto object = std::make_unique<TestPurgeable>("a", 5000);
    SPurgeableObject* raw = object.get();
    EXPECT_TRUE(IsRegistered(raw));
    EXPECT_TRUE(object->TestPurged());
    EXPECT_GE(object->GetTouchDate(), before);

    UInt32 touch;
    SInt64 size;
    SInt32 priority;
    object->GetInfo(touch, size, priority);
    EXPECT_EQ(size, 0);   // purged: nothing to free yet
    EXPECT_EQ(priority, 0);
    // Holds only while no other listed object has anything to free, so loaded objects must not
    // outlive their own test.
    EXPECT_EQ(SMemoryManager::FindBlockToPurge(), nullptr);

    object->Load();
    object->SetPriority(4);
    object->GetInfo(touch, size, priority);
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(priority, 4);
    EXPECT_EQ(SMemoryManager::FindBlockToPurge(), raw);

    object.reset();
    EXPECT_FALSE(IsRegistered(raw));
}

TEST(SPurgeableObject, RegistrationKeepsOrderAndRemovesOnlyTheDeadOne)
{
    using MM = SMemoryManager;
    // Later counts are relative to this one, as the list may already have entries. Starting from
    // 0, b sits at position 2 and moves to 1 once a is gone.
    UInt32 count = MM::CountMemoryObjects();
    auto a = std::make_unique<TestPurgeable>("a", 1);
    TestPurgeable b("b", 1);
    EXPECT_EQ(MM::CountMemoryObjects(), count + 2);
    EXPECT_EQ(MM::MemoryObjectPosition(&b), count + 2);
    a.reset();
    EXPECT_EQ(MM::CountMemoryObjects(), count + 1);
    EXPECT_EQ(MM::MemoryObjectPosition(&b), count + 1);
}

class CountingLockable : public SLockableObject {
public:
    SInt32 Count() const { return fLockCount; }
};

TEST(SLockableObject, UnbalancedUnlockStaysAtZero)
{
    CountingLockable object;
    // If this took the count to -1, the next Lock would only bring it back to 0 and leave the
    // object unlocked.
    object.Unlock();
    EXPECT_EQ(object.Count(), 0);
    EXPECT_FALSE(object.IsLocked());
    object.Lock();
    object.Lock();
    object.Unlock();
    EXPECT_TRUE(object.IsLocked());
    object.Unlock();
    object.Unlock();
    EXPECT_FALSE(object.IsLocked());
    EXPECT_EQ(object.Count(), 0);
}

class TestDelayPurge : public SDelayPurgeObject {
public:
    void PurgeUnlocked() override { ++purges; }
    int purges = 0;
};

TEST(SDelayPurgeObject, PurgeWaitsForLastUnlockAndRunsOnce)
{
    TestDelayPurge object;
    object.Lock();
    object.Lock();
    EXPECT_FALSE(object.AttemptPurge());
    EXPECT_TRUE(object.IsPurgePending());
    object.Unlock();
    EXPECT_EQ(object.purges, 0);
    object.Unlock();
    EXPECT_EQ(object.purges, 1);
    EXPECT_FALSE(object.IsPurgePending());
    object.Lock();
    object.Unlock();
    EXPECT_EQ(object.purges, 1);
}

TEST(SDelayPurgeObject, UnlockedPurgesAtOnce)
{
    TestDelayPurge object;
    EXPECT_TRUE(object.AttemptPurge());
    EXPECT_EQ(object.purges, 1);
    object.Unlock();   // unbalanced: no second purge
    object.Lock();
    object.Unlock();
    EXPECT_EQ(object.purges, 1);
}

TEST(StObjectLocker, LocksForScopeAndCarriesOutPendingPurge)
{
    TestDelayPurge object;
    {
        StObjectLocker outer(&object);
        {
            StObjectLocker inner(&object);
            // Refused at a lock count of 2, but the request is remembered: it outlasts inner and
            // is carried out when outer releases the last lock.
            EXPECT_FALSE(object.AttemptPurge());
        }
        EXPECT_TRUE(object.IsLocked());
        EXPECT_EQ(object.purges, 0);
    }
    EXPECT_FALSE(object.IsLocked());
    EXPECT_EQ(object.purges, 1);

    StObjectLocker none(nullptr);   // neither locks nor unlocks anything
}

TEST(StObjectLocker, ProtectsPurgeableFromForcedPurge)
{
    TestPurgeable object("locked", 10000);
    object.Load();
    {
        StObjectLocker lock(&object);
        SMemoryManager::ForcePurge(true);
        EXPECT_EQ(object.purges, 0);
    }
    SMemoryManager::ForcePurge(true);
    EXPECT_EQ(object.purges, 1);
}

}  // namespace
