#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(MacMemory, LargeDataBlocksStartOnHugePagesAndBehaveAsOtherBlocks)
{
    const SInt64 live = PlatformAllocatedBytes();
    // A million 16-bit values, just below 2 MiB, are large data too.
    const Size sizes[] = {0, 100, 2'000'000, kLargeDataBlock, 4'000'000, 5 * kLargeDataBlock + 1};
    for (Size size : sizes) {
        SCOPED_TRACE(size);
        Handle h = NewLargeDataHandle(size);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetHandleSize(h), size);
        if (size >= 2'000'000) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(*h) % kLargeDataBlock, 0u);
        }
        if (size > 0) {
            (*h)[0] = 'a';
            (*h)[size - 1] = 'z';
        }
        SetHandleSize(h, size + 5000);
        ASSERT_EQ(MemError(), noErr);
        if (size > 0) {
            EXPECT_EQ((*h)[0], 'a');
            EXPECT_EQ((*h)[size - 1], 'z');
        }
        (*h)[size + 4999] = 'e';
        DisposeHandle(h);

        Ptr p = NewLargeDataPtr(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GetPtrSize(p), size);
        if (size > 0) std::memset(p, 'x', static_cast<size_t>(size));
        DisposePtr(p);
        EXPECT_EQ(MemError(), noErr);
        EXPECT_EQ(PlatformAllocatedBytes(), live);
    }
    SetAllocationLimitForTesting(live + 1000);
    EXPECT_EQ(NewLargeDataHandle(4 * kLargeDataBlock), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(NewLargeDataPtr(4 * kLargeDataBlock), nullptr);
    SetAllocationLimitForTesting(-1);
    EXPECT_EQ(PlatformAllocatedBytes(), live);
}

// A disposed large handle's block serves the next handle of its size, and
// only a disposed one: live handles never share memory, another size or a
// handle over the test limit does not get it.
TEST(MacMemory, DisposedLargeBlocksServeTheNextOfTheirSize)
{
    ReleaseKeptLargeDataBlocks();
    const SInt64 live = PlatformAllocatedBytes();
    const Size size = 200'000;
    Handle a = NewLargeDataHandle(size);
    Handle b = NewLargeDataHandle(size);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(*a, *b);
    char* const kept = *a;
    DisposeHandle(a);
    Handle other = NewLargeDataHandle(size + 16);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(*other, kept);
    Handle again = NewLargeDataHandle(size);
    ASSERT_NE(again, nullptr);
    // The address sanitizer's build keeps none; the rest holds there too.
    if constexpr (kKeepsDisposedLargeBlocks) {
        EXPECT_EQ(*again, kept);
    }
    EXPECT_EQ(GetHandleSize(again), size);
    (*again)[size - 1] = 'z';
    DisposeHandle(again);

    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 1000);
    EXPECT_EQ(NewLargeDataHandle(size), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    SetAllocationLimitForTesting(-1);

    DisposeHandle(b);
    DisposeHandle(other);
    EXPECT_EQ(PlatformAllocatedBytes(), live);
    ReleaseKeptLargeDataBlocks();
}
