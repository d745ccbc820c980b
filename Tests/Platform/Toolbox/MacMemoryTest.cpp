#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MacMemory, HandleResizeKeepsBytesAndLockedBlocksDoNotGrow)
{
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    SetHandleSize(h, 1000);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1000);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    {
        StHandleLocker lock(h);
        SetHandleSize(h, 2000);
        EXPECT_EQ(MemError(), memFullErr);
        EXPECT_EQ(GetHandleSize(h), 1000);
    }
    EXPECT_FALSE(IsHandleLocked(h));
    DisposeHandle(h);
}

TEST(MacMemory, TestLimitMakesAllocationsFailAndGrowZoneIsAsked)
{
    static int calls = 0;
    calls = 0;
    SetGrowZoneProc([](int32_t) -> int32_t { ++calls; return 0; });
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 100);
    EXPECT_EQ(NewHandle(1000), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(NewPtr(1000), nullptr);
    EXPECT_EQ(calls, 2);
    SetAllocationLimitForTesting(-1);
    SetGrowZoneProc(nullptr);
    Ptr p = NewPtrClear(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPtrSize(p), 16);
    SetPtrSize(p, 32);
    EXPECT_EQ(MemError(), memFullErr);
    DisposePtr(p);
}
