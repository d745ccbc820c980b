/*
 * These tests drive the memory manager's static interface and check its byte totals, block counts,
 * purge order, limits and failure handling. TestPurgeable objects stand in for the program's data:
 * they are loaded, aged, locked or given a priority, and their logs and counters show what the
 * manager purged and in what order. Memory shortage is produced in two ways: by setting small
 * machine sizes, which lowers the limits used by MemoryCheck, or by capping the platform's
 * allocations so that real requests fail. The totals and counters are static and shared, so the
 * fixture resets the state around a test, and many checks compare with a value taken beforehand.
 */
#include "SClass/MemoryMgmt/SMemoryManager.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LGrowZone.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SLargeDataHandle.h"
#include "Tests/SClass/MemoryMgmt/PurgeableTestSupport.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using MM = SMemoryManager;

// Starts every test from a zero total and fresh limits, and puts back the
// machine's sizes, the preferences and the allocation limit afterwards.
class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MM::GetMemMgr();
        savedPhysicalKB = MM::gPhysicalRAMSizeKB;
        savedLogicalKB = MM::gLogicalRAMSizeKB;
        // Without preferences the utilisation is 0.75, so tests that never call SetUtilization
        // work with a purge limit of three quarters of physical memory.
        gPrefsMgr = nullptr;
        MM::Reset();
        MM::ResetChecksForTesting();
        // Reports of failed checks are collected in one shared place. Clearing them lets a test
        // expect exactly one report of its own.
        TheFailedCheckDouble().reports.clear();
    }
    void TearDown() override
    {
        // This lifts the cap. A test that stops at a failed ASSERT skips its own call, and the cap
        // would otherwise reach into the next test.
        SetAllocationLimitForTesting(-1);
        MM::gPhysicalRAMSizeKB = savedPhysicalKB;
        MM::gLogicalRAMSizeKB = savedLogicalKB;
        prefs.Restore();
        MM::Reset();
        MM::ResetChecksForTesting();
    }

    // Sizes are in KB, while the limits come out in bytes: 1000 KB gives 1,024,000 bytes and, at
    // 0.75, a limit of 768,000. The checks are reset after the sizes change, so that the next
    // MemoryCheck works from the new ones.
    void SetMachine(SInt64 physicalKB, SInt64 logicalKB)
    {
        MM::gPhysicalRAMSizeKB = physicalKB;
        MM::gLogicalRAMSizeKB = logicalKB;
        MM::ResetChecksForTesting();
    }
    // This also works after gPrefsMgr was set to null, as it is in SetUp, because the fixture's
    // preferences object puts usable preferences in place.
    void SetUtilization(float fraction)
    {
        prefs.Set(QY_MemoryUtilization)->QY_MemoryUtilization = fraction;
    }
    // Only the bytes that the manager's own wrappers may still take.
    static void LimitPlatformTo(SInt64 extraBytes)
    {
        // The platform limit is a total, so the bytes already allocated are added. Call this after
        // the test's blocks have been loaded, or they will use up the allowance.
        SetAllocationLimitForTesting(PlatformAllocatedBytes() + extraBytes);
    }

    SInt64 savedPhysicalKB = 0;
    SInt64 savedLogicalKB = 0;
    ScopedAppPreferences prefs;
};

// ---- purge order ----------------------------------------------------------------

struct Candidate {
    const char* name;
    // A higher priority keeps an object in memory longer.
    SInt32 priority;
    SInt64 ageSeconds;
    // This is a declared size only. The ordering test allocates no real block for it.
    SInt64 size;
    bool locked;
};

struct OrderCase {
    const char* what;
    std::vector<Candidate> candidates;   // in registration order
    std::vector<std::string> order;      // purge order under ForcePurge-style purging
};

TEST_F(MemoryManagerTest, PurgesByPriorityAgeAndSize)
{
    // The pairs bracket the weight of each factor. One priority unit outweighs 50,000 seconds of
    // age but not 200,000. Two more seconds of age outweigh 150,000 bytes. Sizes of 999 and 0
    // bytes count as equal, so the order of registration decides there.
    const OrderCase cases[] = {
        {"older first", {{"10s", 0, 10, 0, false}, {"20s", 0, 20, 0, false}}, {"20s", "10s"}},
        {"smaller first at equal age",
         {{"big", 0, 5, 5000000, false}, {"small", 0, 5, 1000000, false}},
         {"small", "big"}},
        {"equal scores: registered first",
         {{"first", 0, 5, 999, false}, {"second", 0, 5, 0, false}},
         {"first", "second"}},
        {"priority outweighs 100,000 s per unit",
         {{"p1 idle 50000s", 1, 50000, 0, false}, {"p0 fresh", 0, 0, 0, false}},
         {"p0 fresh", "p1 idle 50000s"}},
        {"but not 200,000 s",
         {{"p1 idle 200000s", 1, 200000, 0, false}, {"p0 fresh", 0, 0, 0, false}},
         {"p1 idle 200000s", "p0 fresh"}},
        {"one second of age outweighs 100 KB",
         {{"large older", 0, 12, 150000, false}, {"small newer", 0, 10, 0, false}},
         {"large older", "small newer"}},
        {"locked never purged",
         {{"locked old", 0, 100000, 0, true}, {"free", 0, 0, 0, false}},
         {"free"}},
    };
    for (const OrderCase& c : cases) {
        std::vector<std::string> log;
        std::vector<std::unique_ptr<TestPurgeable>> objects;
        for (const Candidate& k : c.candidates) {
            objects.push_back(std::make_unique<TestPurgeable>(k.name, k.size, &log));
            // Load touches the object, so Age has to come after it to move the touch date back.
            objects.back()->Load();
            objects.back()->SetPriority(k.priority);
            objects.back()->Age(k.ageSeconds);
            if (k.locked) objects.back()->Lock();
        }
        // No real blocks are held, so purging cannot lower the allocated total. Passing true makes
        // the call go on through the unlocked objects regardless of the target, which gives the
        // full order.
        MM::FreeUpCarbonMemory(0, true);
        EXPECT_EQ(log, c.order) << c.what;
        for (auto& o : objects) o->Unlock();
    }
}

TEST_F(MemoryManagerTest, FreeUpStopsAtTarget)
{
    std::vector<std::string> log;
    TestPurgeable a("a", 300000, &log), b("b", 300000, &log), c("c", 300000, &log);
    // Real blocks are needed here, because the stop condition looks at the allocated total and
    // declared sizes do not enter it.
    for (TestPurgeable* o : {&a, &b, &c}) o->Load(true);
    a.Age(30);
    b.Age(20);
    c.Age(10);
    UInt64 total = MM::GetAllocatedMemory();
    EXPECT_EQ(total, 900000u);
    MM::FreeUpCarbonMemory(400000, false);   // two purges bring 900,000 to 300,000
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(MM::GetAllocatedMemory(), 300000u);
    MM::FreeUpCarbonMemory(400000, false);   // already below: nothing
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MemoryManagerTest, ReallyOldMeansMoreThanThirtyWholeMinutes)
{
    std::vector<std::string> log;
    TestPurgeable old("31m", 10, &log), almost("30m59s", 10, &log), locked("locked", 10, &log);
    for (TestPurgeable* o : {&old, &almost, &locked}) o->Load();
    old.Age(31 * 60);
    // 30 minutes and 59 seconds is 1859 seconds, which is 30 whole minutes and so not more than
    // 30.
    almost.Age(30 * 60 + 59);
    locked.Age(100 * 60);
    locked.Lock();
    MM::PurgeReallyOldMemory(false);
    EXPECT_EQ(log, std::vector<std::string>{"31m"});
    // With true the age no longer matters and the younger object goes too. The locked one still
    // stays, although it is the oldest.
    MM::PurgeReallyOldMemory(true);
    EXPECT_EQ(log, (std::vector<std::string>{"31m", "30m59s"}));
    locked.Unlock();
}

TEST_F(MemoryManagerTest, UnregisteringRecordsPeakOfOtherObjects)
{
    // The peak is a static value kept in units of 1,000,000 bytes. It is cleared so that peaks
    // from earlier tests cannot hide this one.
    MM::sMaxManagedMemory = 0;
    TestPurgeable kept("kept", 5000000);
    kept.Load();
    {
        // Locals are destroyed in reverse order, so "unloaded" goes before "gone". A departing
        // object is left out of the sum, so the second departure offers only 5 and the peak stays
        // at 8.
        TestPurgeable gone("gone", 3000000);
        gone.Load();
        TestPurgeable unloaded("unloaded", 7000000);   // purged: counts 0
    }
    // On the destruction of "unloaded": kept + gone = 8 MB; of "gone": 5 MB.
    EXPECT_FLOAT_EQ(MM::sMaxManagedMemory, 8.0f);
}

TEST_F(MemoryManagerTest, PeakCountsSizesAsTheyAreWhenEachObjectGoes)
{
    MM::sMaxManagedMemory = 0;
    // Objects that live outside this test may be registered as well, so the sums are taken as
    // differences from this value.
    const SInt64 before = MM::GetManagedMemory();
    TestPurgeable kept("kept", 5000000);
    kept.Load();
    auto purgedLater = std::make_unique<TestPurgeable>("purged later", 9000000);
    purgedLater->Load();
    EXPECT_EQ(MM::GetManagedMemory() - before, 14000000);
    purgedLater->Purge(0);   // no longer counts for the others
    EXPECT_EQ(MM::GetManagedMemory() - before, 5000000);
    {
        TestPurgeable small("small", 1000000);
        small.Load();
    }
    // On "small": kept alone (5 MB), not the 9 MB purged before.
    EXPECT_FLOAT_EQ(MM::sMaxManagedMemory, 5.0f);
    // The object counts as 9 MB again, but its own removal measures the others only. The peak
    // therefore stays at 5 and does not become 14.
    purgedLater->Load();
    purgedLater.reset();   // on its own removal it does not count itself
    EXPECT_FLOAT_EQ(MM::sMaxManagedMemory, 5.0f);
    EXPECT_EQ(MM::GetManagedMemory() - before, 5000000);
}

TEST_F(MemoryManagerTest, ManyObjectsLeaveInAnyOrderAndTheRestKeepTheirs)
{
    const UInt32 before = MM::CountMemoryObjects();
    std::vector<std::unique_ptr<TestPurgeable>> objects;
    for (int i = 0; i < 1000; ++i) objects.push_back(std::make_unique<TestPurgeable>(std::to_string(i), 10));
    // Every third one from the front, then the last, then the first.
    for (size_t i = 0; i < objects.size(); i += 3) objects[i].reset();
    objects.back().reset();
    objects[1].reset();
    std::vector<TestPurgeable*> left;
    for (auto& o : objects)
        if (o) left.push_back(o.get());
    ASSERT_EQ(MM::CountMemoryObjects(), before + left.size());
    // Positions count from 1, and removals must close the gaps without reordering the rest. With
    // two objects registered beforehand, the first survivor would be at position 3.
    for (size_t k = 0; k < left.size(); ++k) EXPECT_EQ(MM::MemoryObjectPosition(left[k]), before + k + 1) << k;

    // Equal scores: the earliest made is purged first.
    std::vector<std::string> log;
    TestPurgeable a("a", 5000, &log), b("b", 5000, &log);
    // The objects are loaded in the opposite order to their construction, so the result shows that
    // registration decides a tie and loading does not. The numbered objects above were never
    // loaded and are no candidates.
    b.Load();
    a.Load();
    a.Age(0);
    b.Age(0);
    EXPECT_EQ(MM::FindBlockToPurge(), &a);
}

// A purge that destroys another object the scan has not reached yet.
class DestroyingPurgeable : public TestPurgeable {
public:
    // Takes the address of the caller's unique_ptr, not the object, because the victim is created
    // only after this object. That order puts the victim behind it in the manager's list.
    DestroyingPurgeable(std::vector<std::string>* log, std::unique_ptr<TestPurgeable>* victim)
        : TestPurgeable("destroyer", 10, log), fVictim(victim)
    {
    }
    void Purge(SInt32 what) override
    {
        TestPurgeable::Purge(what);
        // Destroying the victim here takes it out of the manager's list while the manager is still
        // scanning that list.
        fVictim->reset();
    }

private:
    std::unique_ptr<TestPurgeable>* fVictim;
};

TEST_F(MemoryManagerTest, PurgeScanSurvivesObjectsDestroyedByAPurge)
{
    std::vector<std::string> log;
    std::unique_ptr<TestPurgeable> victim;
    DestroyingPurgeable destroyer(&log, &victim);
    victim = std::make_unique<TestPurgeable>("victim", 10, &log);
    TestPurgeable after("after", 10, &log);
    for (TestPurgeable* o : {static_cast<TestPurgeable*>(&destroyer), victim.get(), &after}) o->Load();
    MM::PurgeReallyOldMemory(true);
    // The victim has no entry because it was destroyed, not purged. "after" must still be reached,
    // so the scan may neither use the destroyed object nor skip the one behind it.
    EXPECT_EQ(log, (std::vector<std::string>{"destroyer", "after"}));
    EXPECT_EQ(victim, nullptr);
}

// ---- limits of MemoryCheck -------------------------------------------------------

struct LimitCase {
    const char* what;
    bool havePrefs;
    float utilization;
    SInt64 physicalKB;
    SInt64 logicalKB;
    // The expected fraction after bounds are applied: 0.1 is raised to 0.2, and 0.95 comes down to
    // 0.9 when logical memory equals physical memory.
    float fraction;
    double purgeLimit;
    // In bytes. Above a fraction of 0.3 the target is 0.2 of physical memory, otherwise it is 0.33
    // of the purge limit. For 1,000,000 KB at 0.5 that is 0.2 * 1,024,000,000 = 204,800,000.
    double target;
};

TEST_F(MemoryManagerTest, LimitsFollowUtilisationAndMachine)
{
    const LimitCase cases[] = {
        {"half", true, 0.5f, 1000000, 2000000, 0.5f, 512000000.0, 204800000.0},
        {"below 0.2 raised", true, 0.1f, 1000000, 2000000, 0.2f, 204800000.0, 0.2 * 0.33 * 1024e6},
        {"0.3 is not above 0.3", true, 0.3f, 1000000, 2000000, 0.3f, 307200000.0, 0.3 * 0.33 * 1024e6},
        {"capped by logical memory", true, 0.95f, 1000000, 1000000, 0.9f, 921600000.0, 204800000.0},
        {"no preferences: 0.75", false, 0.0f, 1000000, 2000000, 0.75f, 768000000.0, 204800000.0},
        {"16 GB does not wrap", true, 0.75f, 16777216, 33554432, 0.75f, 12884901888.0, 3435973836.8},
    };
    for (const LimitCase& c : cases) {
        SetMachine(c.physicalKB, c.logicalKB);
        if (c.havePrefs)
            SetUtilization(c.utilization);
        else
            gPrefsMgr = nullptr;
        // A request of 5000 bytes is large enough for a full check at once, which brings the
        // limits up to date. Smaller ones may only be counted.
        MM::MemoryCheck(5000);
        EXPECT_NEAR(MM::GetMemoryFraction(), c.fraction, 1e-6) << c.what;
        // The fraction is a float, so its rounding error grows when multiplied by the memory size.
        // The tolerance of 200 bytes allows for that.
        EXPECT_NEAR(static_cast<double>(MM::GetPurgeLimit()), c.purgeLimit, 200.0) << c.what;
        EXPECT_NEAR(static_cast<double>(MM::GetTargetSize()), c.target, 200.0) << c.what;
    }
}

TEST_F(MemoryManagerTest, ChangedPreferenceRecomputesLimits)
{
    SetMachine(1000000, 2000000);
    SetUtilization(0.5f);
    MM::MemoryCheck(5000);
    EXPECT_EQ(MM::GetPurgeLimit(), 512000000u);
    // The checks are not reset between the two calls, so MemoryCheck has to notice the changed
    // preference by itself: 0.25 * 1,024,000,000 = 256,000,000.
    SetUtilization(0.25f);
    MM::MemoryCheck(5000);
    EXPECT_EQ(MM::GetPurgeLimit(), 256000000u);
}

TEST_F(MemoryManagerTest, TotalsBeyondFourGigabytesAreKept)
{
    SetMachine(16777216, 33554432);   // 16 GB: the limit is 12 GB
    SetUtilization(0.75f);
    TestPurgeable old("old", 1000);
    old.Load();
    old.Age(40 * 60);

    // Blocks that globals made before the test count too.
    const UInt64 before = MM::GetAllocatedMemory();
    // The total is raised directly, without allocating anything. 5,000,000,000 does not fit in 32
    // bits and would wrap to 705,032,704 there.
    MM::IncreaseAllocatedMemory(5000000000LL);
    EXPECT_EQ(MM::GetAllocatedMemory() - before, 5000000000u);
    MM::MemoryCheck(5000);
    EXPECT_EQ(old.purges, 0);   // 5 GB is below the limit

    MM::IncreaseAllocatedMemory(8000000000LL);
    MM::MemoryCheck(5000);
    EXPECT_EQ(old.purges, 1);   // 13 GB is above it
    // This peak is also kept in millions of bytes, so 13,000,000,000 shows as 13000.
    EXPECT_GE(MM::sMaxAllocatedMemory, 13000.0f);
}

TEST_F(MemoryManagerTest, SmallRequestsCheckEveryTenthUnderPressureElseHundredth)
{
    struct Case {
        const char* what;
        SInt64 total;   // physical memory 1000 KB: pressure above 800,000, limit 768,000
        int checkAt;
    } cases[] = {{"under pressure", 2000000, 10}, {"above limit, no pressure", 780000, 100}};
    for (const Case& c : cases) {
        SetMachine(1000, 2000);
        TestPurgeable old("old", 10);
        old.Load();
        old.Age(40 * 60);
        // The lock keeps the object through the full check that restarts the count. Without it,
        // that check would purge the object before the counting begins.
        old.Lock();
        // Clears the total left by the previous case before the new one is set.
        MM::Reset();
        MM::IncreaseAllocatedMemory(c.total);
        MM::MemoryCheck(1200);   // a full check: resets the count, purges nothing locked
        old.Unlock();
        // Requests of 1199 bytes are below the size that forces a check, so they only advance the
        // count. Under pressure nine of them pass without effect, and the tenth call, made below,
        // runs the check.
        for (int i = 1; i < c.checkAt; ++i) MM::MemoryCheck(1199);
        EXPECT_EQ(old.purges, 0) << c.what;
        MM::MemoryCheck(100);
        EXPECT_EQ(old.purges, 1) << c.what;
    }
}

TEST_F(MemoryManagerTest, FullCheckPurgesOldFirstThenDownToTarget)
{
    std::vector<std::string> log;
    TestPurgeable old("old", 100000, &log), recent("recent", 500000, &log),
        protectedOne("protected", 300000, &log);
    for (TestPurgeable* o : {&old, &recent, &protectedOne}) o->Load(true);
    SetMachine(1000, 2000);   // limit 768,000; target 204,800
    old.Age(31 * 60);
    recent.Age(60);
    // The priority puts this object behind "recent" in the order but does not exempt it.
    protectedOne.SetPriority(1);
    // 900,000 + 2,000 exceeds the limit: the old one goes, 800,000 still does,
    // then the lowest scores go until the total is at most 204,800.
    MM::MemoryCheck(2000);
    // After "old" and "recent" 300,000 bytes remain, still above the target of 204,800, so the
    // object with the higher priority has to go as well.
    EXPECT_EQ(log, (std::vector<std::string>{"old", "recent", "protected"}));

    log.clear();
    for (TestPurgeable* o : {&old, &recent}) o->Load(true);
    MM::MemoryCheck(2000);   // 600,000: below the limit, nothing purged
    EXPECT_TRUE(log.empty());
}

// ---- allocation, purge and retry -----------------------------------------------------

TEST_F(MemoryManagerTest, FailedAllocationPurgesAndRetries)
{
    // The holder takes 1 MB. With 512 KB of room a request for 768 KB fails at first. Purging the
    // holder raises the room to 1.5 MB, and the retry succeeds.
    TestPurgeable holder("holder", 1 << 20);
    holder.Load(true);
    ASSERT_NE(holder.Data(), nullptr);
    SInt32 fails = MM::sAllocationFails;

    LimitPlatformTo(512 * 1024);
    Handle h = MM::MyNewHandle(768 * 1024);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(holder.purges, 1);
    // A request that succeeds on the retry is not counted as a failure.
    EXPECT_EQ(MM::sAllocationFails, fails);
    EXPECT_EQ(MM::GetAllocatedMemory(), 768u * 1024);
    MM::MyDisposeHandle(h);

    holder.Load(true);
    // The cap is set again because it has to be measured from the allocations as they stand after
    // the reload.
    LimitPlatformTo(512 * 1024);
    Ptr p = MM::MyNewPtrClear(768 * 1024);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(holder.purges, 2);
    // The first and last bytes are checked, so that the block obtained by the retry is seen to be
    // cleared over its full length.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[768 * 1024 - 1], 0);
    MM::MyDisposePtr(p);
}

TEST_F(MemoryManagerTest, AllocationFailsWhenNothingCanBePurged)
{
    TestPurgeable holder("holder", 1 << 20);
    holder.Load(true);
    // The lock removes the only block whose purge would make enough room, so the retry cannot
    // help.
    holder.Lock();
    SInt32 fails = MM::sAllocationFails;
    SInt32 handles = MM::sNHandles;
    SInt32 ptrs = MM::sNPtrs;
    UInt64 total = MM::GetAllocatedMemory();

    LimitPlatformTo(512 * 1024);
    EXPECT_EQ(MM::MyNewHandle(768 * 1024), nullptr);
    EXPECT_EQ(MM::MyNewPtr(768 * 1024), nullptr);
    // One byte below the bound of 2,000,000,000, so the request reaches the allocator and counts
    // as a failure. At the bound itself a pointer request is refused without being counted.
    EXPECT_EQ(MM::MyNewPtr(1999999999), nullptr);   // attempted, and refused
    EXPECT_EQ(MM::sAllocationFails, fails + 3);
    EXPECT_EQ(holder.purges, 0);
    EXPECT_EQ(MM::sNHandles, handles);
    EXPECT_EQ(MM::sNPtrs, ptrs);
    EXPECT_EQ(MM::GetAllocatedMemory(), total);
    EXPECT_FALSE(MM::MemoryAvailable(768 * 1024));
    holder.Unlock();
}

TEST_F(MemoryManagerTest, LargeDataHandlesAreCountedAndRefusedAsOtherHandles)
{
    const SInt32 handles = MM::sNHandles;
    const UInt64 total = MM::GetAllocatedMemory();
    // The block comes from a separate function but must enter the same handle count and byte
    // total, and it is released through the ordinary MyDisposeHandle.
    Handle h = MyNewLargeDataHandle(3 << 20);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MM::sNHandles, handles + 1);
    EXPECT_EQ(MM::GetAllocatedMemory(), total + (3u << 20));
    MM::MyDisposeHandle(h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(MM::sNHandles, handles);
    EXPECT_EQ(MM::GetAllocatedMemory(), total);

    const SInt32 fails = MM::sAllocationFails;
    LimitPlatformTo(512 * 1024);
    EXPECT_EQ(MyNewLargeDataHandle(3 << 20), nullptr);
    // Refusal goes through the same path as for other handles: one more failure is counted, while
    // the handle count and the total stay as they were.
    EXPECT_EQ(MM::sAllocationFails, fails + 1);
    EXPECT_EQ(MM::sNHandles, handles);
    EXPECT_EQ(MM::GetAllocatedMemory(), total);
}

TEST_F(MemoryManagerTest, FailedHandleResizeThrowsAndKeepsHandle)
{
    Handle h = MM::MyNewHandle(1000);
    ASSERT_NE(h, nullptr);
    // The fill lets the test see that the contents, and not just the size, survive the failed
    // resize.
    std::memset(*h, 'x', 1000);
    UInt64 total = MM::GetAllocatedMemory();
    SInt32 fails = MM::sAllocationFails;

    // Growing from 1000 to 1,000,000 bytes needs far more than the 100 bytes allowed. Unlike
    // MyNewHandle, which returns null, MySetHandleSize reports this by throwing.
    LimitPlatformTo(100);
    try {
        MM::MySetHandleSize(h, 1000000);
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), memFullErr);
    }
    EXPECT_EQ(GetHandleSize(h), 1000);
    EXPECT_EQ((*h)[0], 'x');
    EXPECT_EQ((*h)[999], 'x');
    EXPECT_EQ(MM::GetAllocatedMemory(), total);
    EXPECT_EQ(MM::sAllocationFails, fails + 1);
    SetAllocationLimitForTesting(-1);

    MM::MySetHandleSize(h, 3000);
    EXPECT_EQ(GetHandleSize(h), 3000);
    // A resize changes the total by the difference only: 3000 - 1000 = 2000.
    EXPECT_EQ(MM::GetAllocatedMemory(), total + 2000);
    MM::MyDisposeHandle(h);
}

// ---- accounting ---------------------------------------------------------------------------

TEST_F(MemoryManagerTest, CountsAndTotalFollowBlocks)
{
    SInt32 handles = MM::sNHandles;
    SInt32 ptrs = MM::sNPtrs;
    // The source position and tag are optional arguments. Blocks made with or without them are
    // counted alike.
    Ptr p = MM::MyNewPtr(100, __FILE__, __LINE__, kStreamValueUntagged);
    Handle h = MM::MyNewHandle(200, __FILE__, __LINE__, kStreamValueUntagged);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MM::sNPtrs, ptrs + 1);
    EXPECT_EQ(MM::sNHandles, handles + 1);
    EXPECT_EQ(MM::GetAllocatedMemory(), 300u);

    EXPECT_EQ(MM::MySetPtrSize(p, 40), noErr);
    // Shrinking the pointer block from 100 to 40 bytes lowers the total from 300 to 240.
    EXPECT_EQ(MM::GetAllocatedMemory(), 240u);

    const char tail[] = "abc";
    std::memset(*h, 'h', 200);
    MM::AppendToHandle(h, tail, 3);
    EXPECT_EQ(GetHandleSize(h), 203);
    EXPECT_EQ(std::memcmp(*h + 200, "abc", 3), 0);
    EXPECT_EQ(MM::GetAllocatedMemory(), 243u);
    MM::AppendToHandle(nullptr, tail, 3);   // left alone

    Handle copy = MM::DupHandle(h);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(GetHandleSize(copy), 203);
    EXPECT_EQ(std::memcmp(*copy, *h, 203), 0);
    EXPECT_EQ(MM::DupHandleNR(nullptr), nullptr);
    // The copy adds its own 203 bytes to 243, giving 446.
    EXPECT_EQ(MM::GetAllocatedMemory(), 446u);

    EXPECT_EQ(MM::MyDisposeHandle(copy), noErr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(MM::MyDisposePtr(p, __FILE__, __LINE__, kStreamValueUntagged), noErr);
    EXPECT_EQ(p, nullptr);
    float* typed = reinterpret_cast<float*>(MM::MyNewPtrClear(4 * sizeof(float)));
    EXPECT_EQ(typed[3], 0.0f);
    // Disposal also works on a typed pointer and sets it to null, as it does for Ptr and Handle
    // variables.
    MM::MyDisposePtr(typed);
    EXPECT_EQ(typed, nullptr);
    EXPECT_EQ(MM::MyDisposeHandle(h), noErr);
    EXPECT_EQ(MM::sNPtrs, ptrs);
    EXPECT_EQ(MM::sNHandles, handles);
    EXPECT_EQ(MM::GetAllocatedMemory(), 0u);

    // Freeing nothing changes nothing.
    Ptr nullPtr = nullptr;
    Handle nullHandle = nullptr;
    EXPECT_EQ(MM::MyDisposePtr(nullPtr), noErr);
    EXPECT_EQ(MM::MyDisposeHandle(nullHandle), noErr);
    EXPECT_EQ(MM::sNPtrs, ptrs);
    EXPECT_EQ(MM::sNHandles, handles);
}

TEST_F(MemoryManagerTest, TotalNeverGoesBelowZero)
{
    Handle h = MM::MyNewHandle(5000);
    // The reset clears the total while the block is still alive. Disposing of it then takes 5000
    // from 100, which must stop at 0, because an unsigned total would otherwise wrap to a huge
    // value.
    MM::Reset();   // the block is now larger than the total
    MM::IncreaseAllocatedMemory(100);
    MM::MyDisposeHandle(h);
    EXPECT_EQ(MM::GetAllocatedMemory(), 0u);
    MM::IncreaseAllocatedMemory(-1);
    EXPECT_EQ(MM::GetAllocatedMemory(), 0u);
}

TEST_F(MemoryManagerTest, DupHandleThrowsNilPWhenCopyFails)
{
    Handle h = MM::MyNewHandle(64 * 1024);
    // The room left is 1 KB and the copy needs 64 KB. DupHandle must turn the failed allocation
    // into an exception with its own code, 'nilP', and not memFullErr.
    LimitPlatformTo(1024);
    try {
        MM::DupHandle(h);
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), static_cast<ExceptionCode>('nilP'));
    }
    SetAllocationLimitForTesting(-1);
    MM::MyDisposeHandle(h);
}

// ---- requests beyond the limits -------------------------------------------------------

TEST_F(MemoryManagerTest, OverLimitRequestsFailTheirChecks)
{
    // The bounds differ. A handle request must be below 2,000,000,000, so that value itself
    // already fails, while the availability cases lie just outside the range on either side: -1
    // and 2,000,000,001.
    struct Case {
        const char* what;
        void (*call)();
        const char* expression;
    } cases[] = {
        {"handle of 2,000,000,000", [] { MM::MyNewHandle(MoreMemoryThanWeCanConceiveOf); },
         "size < MoreMemoryThanWeCanConceiveOf"},
        {"availability of -1", [] { MM::MemoryAvailable(-1); },
         "INRANGE(inBytesNeeded, 0, MoreMemoryThanWeCanConceiveOf)"},
        {"availability of 2,000,000,001", [] { MM::MemoryAvailable(MoreMemoryThanWeCanConceiveOf + 1); },
         "INRANGE(inBytesNeeded, 0, MoreMemoryThanWeCanConceiveOf)"},
    };
    for (const Case& c : cases) {
        // Each case expects exactly one report, so those of the previous case are removed first.
        TheFailedCheckDouble().reports.clear();
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), 9932) << c.what;
        }
        // Asserted, because the next lines read element 0 of the list.
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u) << c.what;
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, c.expression) << c.what;
        EXPECT_EQ(TheFailedCheckDouble().reports[0].file, "SMemoryManager.cpp") << c.what;
    }
}

TEST_F(MemoryManagerTest, HugePointerRequestIsRefusedSilently)
{
    SInt32 fails = MM::sAllocationFails;
    SInt32 ptrs = MM::sNPtrs;
    // A pointer request at the bound returns null with no exception, no report and no counted
    // failure, whereas a handle request of the same size fails a check and throws.
    EXPECT_EQ(MM::MyNewPtr(MoreMemoryThanWeCanConceiveOf), nullptr);
    EXPECT_EQ(MM::MyNewPtrClear(MoreMemoryThanWeCanConceiveOf), nullptr);
    EXPECT_EQ(MM::sAllocationFails, fails);
    EXPECT_EQ(MM::sNPtrs, ptrs);
    EXPECT_EQ(MM::GetAllocatedMemory(), 0u);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    // Asking whether memory is available must not change the allocated total, which the next line
    // confirms.
    EXPECT_TRUE(MM::MemoryAvailable(1000));
    EXPECT_EQ(MM::GetAllocatedMemory(), 0u);
}

TEST_F(MemoryManagerTest, GrowingPointerBlockFailsCheckAndKeepsBlock)
{
    Ptr p = MM::MyNewPtr(100);
    Ptr original = p;
    try {
        // A pointer block may shrink but not grow, so even one extra byte fails the check. That
        // happens before anything is changed: pointer, size and total stay as they were.
        MM::MySetPtrSize(p, 101);
        ADD_FAILURE() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "newsize <= oldSize");
    EXPECT_EQ(p, original);
    EXPECT_EQ(GetPtrSize(p), 100);
    EXPECT_EQ(MM::GetAllocatedMemory(), 100u);
    MM::MyDisposePtr(p);
}

// ---- grow zone -------------------------------------------------------------------------------

TEST_F(MemoryManagerTest, GrowZoneRequestsAreAnsweredByPurging)
{
    ASSERT_EQ(LGrowZone::GetGrowZone(), nullptr);
    // NewGrowZone needs an existing grow zone, so without one it fails its check and throws. The
    // assertion above makes sure that none is left over from elsewhere.
    EXPECT_THROW(MM::NewGrowZone(), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "growZone");

    {
        // While this object lives it is the current grow zone, and NewGrowZone adds the manager to
        // its listeners. The inner scope ends its life before the last check.
        LGrowZone growZone(50000);
        MM::NewGrowZone();
        EXPECT_TRUE(growZone.HasListener(MM::GetMemMgr()));

        SetMachine(1000, 2000);   // limit 768,000 bytes
        TestPurgeable old("old", 1 << 20);
        old.Load(true);
        old.Age(31 * 60);
        // With 64 KB of room, the 200,000 bytes asked for below can only come from purging the 1
        // MB object.
        LimitPlatformTo(1 << 16);

        // The value is used in both directions: it passes in the number of bytes needed and brings
        // back the size of the largest block after the purge.
        SInt32 needed = 200000;
        MM::GetMemMgr()->ListenToMessage(msg_GrowZone, &needed);
        EXPECT_EQ(old.purges, 1);
        EXPECT_GE(needed, 1 << 20);   // the largest block grew by the purged handle

        // Any value other than 0 will do here. It shows that the manager answers a message it does
        // not handle by writing 0.
        SInt32 other = 1234;
        MM::GetMemMgr()->ListenToMessage('Othr', &other);
        EXPECT_EQ(other, 0);
        SetAllocationLimitForTesting(-1);
    }
    EXPECT_EQ(LGrowZone::GetGrowZone(), nullptr);
}

}  // namespace
