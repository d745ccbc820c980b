#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Fresh blocks made while the mapping is left to the writer are listed for
// it, and only they: a kept block is mapped already, a small handle's data
// is no large block, and once the scope ends blocks are mapped at once again
// (and listed nowhere). Mapping a listed block changes none of its bytes,
// even after it was written or disposed of.
TEST(MacMemory, BlocksLeftUnmappedAreListedForTheirWriterToMap)
{
    ReleaseKeptLargeDataBlocks();
    const Size keptSize = 20'000, freshSize = 50'000;
    Handle first = NewLargeDataHandle(keptSize);
    ASSERT_NE(first, nullptr);
    DisposeHandle(first);
    std::vector<UnmappedLargeBlock> listed, inner;
    Handle small = nullptr, reused = nullptr, fresh = nullptr, nested = nullptr;
    {
        StLargeDataLeftUnmapped unmapped(&listed);
        small = NewLargeDataHandle(1'000);
        reused = NewLargeDataHandle(keptSize);
        fresh = NewLargeDataHandle(freshSize);
        {
            StLargeDataLeftUnmapped within(&inner);
            nested = NewLargeDataHandle(freshSize);
        }
    }
    Handle after = NewLargeDataHandle(freshSize);
    ASSERT_TRUE(small && reused && fresh && nested && after);
    if constexpr (kKeepsDisposedLargeBlocks) {
        ASSERT_EQ(listed.size(), 1u);
    } else {
        ASSERT_EQ(listed.size(), 2u);   // nothing is kept: the reused size is fresh too
    }
    EXPECT_EQ(listed.back().p, static_cast<void*>(*fresh));
    EXPECT_EQ(listed.back().n, static_cast<size_t>(freshSize));
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].p, static_cast<void*>(*nested));

    std::memset(*fresh, 'q', static_cast<size_t>(freshSize));
    MapLargeDataForWriting(listed.data(), listed.size());
    EXPECT_EQ((*fresh)[0], 'q');
    EXPECT_EQ((*fresh)[freshSize - 1], 'q');
    EXPECT_EQ(std::string(*fresh, 4096), std::string(4096, 'q'));
    for (Handle h : {small, reused, fresh, after}) DisposeHandle(h);
    MapLargeDataForWriting(listed.data(), listed.size());
    (*nested)[freshSize - 1] = 'z';
    MapLargeDataForWriting(inner.data(), inner.size());
    EXPECT_EQ((*nested)[freshSize - 1], 'z');
    DisposeHandle(nested);
    ReleaseKeptLargeDataBlocks();
}

// A kept block serves a smaller request it fits with at most a quarter to
// spare, the smallest such block first; a request it would fit loosely, one
// above it, and blocks too small to keep get fresh memory. The handle has
// the size asked for, and disposing it keeps the whole block again. The
// address sanitizer's build keeps none: there only the reuse goes unchecked.
TEST(MacMemory, KeptLargeBlocksServeTheRequestsTheyFit)
{
    struct Case {
        Size kept, asked;
        bool served;
    };
    const Case cases[] = {
        {20'000, 20'000, true},     // below the huge-page sizes: kept all the same
        {20'000, 16'000, true},     // a quarter to spare
        {20'000, 15'000, false},    // more than a quarter
        {20'000, 20'001, false},    // too small
        {300'000, 250'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kept) + " for " + std::to_string(c.asked));
        ReleaseKeptLargeDataBlocks();
        const SInt64 live = PlatformAllocatedBytes();
        Handle a = NewLargeDataHandle(c.kept);
        ASSERT_NE(a, nullptr);
        char* const block = *a;
        DisposeHandle(a);
        Handle b = NewLargeDataHandle(c.asked);
        ASSERT_NE(b, nullptr);
        if constexpr (kKeepsDisposedLargeBlocks) {
            EXPECT_EQ(*b == block, c.served);
        }
        EXPECT_EQ(GetHandleSize(b), c.asked);
        EXPECT_EQ(PlatformAllocatedBytes(), live + c.asked);
        (*b)[c.asked - 1] = 'z';
        DisposeHandle(b);
        // Kept whole: it serves its own size again.
        Handle again = NewLargeDataHandle(c.kept);
        ASSERT_NE(again, nullptr);
        if (kKeepsDisposedLargeBlocks && c.served) {
            EXPECT_EQ(*again, block);
        }
        DisposeHandle(again);
        EXPECT_EQ(PlatformAllocatedBytes(), live);
    }

    // The smallest block that fits serves, whatever the order of keeping.
    ReleaseKeptLargeDataBlocks();
    Handle big = NewLargeDataHandle(24'000);
    Handle fit = NewLargeDataHandle(21'000);
    Handle small = NewLargeDataHandle(19'000);
    ASSERT_TRUE(big && fit && small);
    char* const fitBlock = *fit;
    DisposeHandle(fit);
    DisposeHandle(big);
    DisposeHandle(small);
    Handle want = NewLargeDataHandle(20'000);
    ASSERT_NE(want, nullptr);
    if constexpr (kKeepsDisposedLargeBlocks) {
        EXPECT_EQ(*want, fitBlock);
    }
    DisposeHandle(want);
    ReleaseKeptLargeDataBlocks();
}

// A freed small pointer block serves the next block of its size class on
// the same thread, cleared when asked, with the size asked for; a block of
// another class, one made over the test limit and one shrunk below its
// class's sizes keep the rules of fresh blocks. The address sanitizer's
// build keeps none: there only the reuse goes unchecked.
TEST(MacMemory, FreedSmallBlocksServeTheNextOfTheirClass)
{
    struct Case {
        Size freed, asked;
        bool served;
    };
    const Case cases[] = {
        {18, 18, true},
        {18, 30, true},     // the same class of 16 bytes, with the header
        {18, 10, false},    // a smaller class
        {18, 40, false},    // a larger class
        {400, 390, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freed) + " then " + std::to_string(c.asked));
        ReleaseKeptLargeDataBlocks();
        const SInt64 live = PlatformAllocatedBytes();
        // Held while the freed one is reused, so that the heap cannot hand
        // the freed address back by itself.
        Ptr holder = NewPtr(c.freed);
        Ptr a = NewPtr(c.freed);
        ASSERT_NE(a, nullptr);
        std::memset(a, 'x', static_cast<size_t>(c.freed));
        DisposePtr(a);
        // The freed block is kept, so the heap cannot give its address to
        // a block of another class.
        Ptr b = NewPtrClear(c.asked);
        ASSERT_NE(b, nullptr);
        if constexpr (kKeepsDisposedLargeBlocks) {
            EXPECT_EQ(b == a, c.served);
        }
        EXPECT_EQ(GetPtrSize(b), c.asked);
        for (Size i = 0; i < c.asked; ++i)
            ASSERT_EQ(b[i], 0) << i;
        EXPECT_EQ(PlatformAllocatedBytes(), live + c.freed + c.asked);
        DisposePtr(b);
        DisposePtr(holder);
        EXPECT_EQ(PlatformAllocatedBytes(), live);
    }

    // Over the test limit a kept block is not handed out either.
    ReleaseKeptLargeDataBlocks();
    DisposePtr(NewPtr(20));
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 10);
    EXPECT_EQ(NewPtr(20), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    SetAllocationLimitForTesting(-1);

    // A block shrunk to a smaller class's size is freed into a class it still
    // holds: the next block of its first size is whole.
    ReleaseKeptLargeDataBlocks();
    Ptr shrunk = NewPtr(100);
    ASSERT_NE(shrunk, nullptr);
    SetPtrSize(shrunk, 10);
    DisposePtr(shrunk);
    Ptr whole = NewPtr(100);
    ASSERT_NE(whole, nullptr);
    std::memset(whole, 'y', 100);
    Ptr small = NewPtr(10);
    ASSERT_NE(small, nullptr);
    std::memset(small, 'z', 10);
    EXPECT_EQ(whole[99], 'y');
    DisposePtr(small);
    DisposePtr(whole);
    ReleaseKeptLargeDataBlocks();
}

// The data of a disposed small handle (large data as well, below the size
// from which large blocks are kept) serves the next handle of its class on
// the same thread, with the size asked for and the live bytes counted as
// for a fresh one; a resized handle's data goes back to the heap, not to
// the class it was made in.
TEST(MacMemory, DisposedHandleDataServesTheNextHandleOfItsClass)
{
    struct Case {
        Size freed;
        bool freedLarge;
        Size asked;
        bool askedLarge;
        bool served;
    };
    const Case cases[] = {
        {18, false, 30, false, true},
        {18, false, 40, false, false},   // a larger class
        {768, true, 768, true, true},    // a small file's channels
        {768, true, 700, false, true},   // classes of 128 bytes above 512
        {768, true, 600, true, false},
        {0, false, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freed) + " then " + std::to_string(c.asked));
        ReleaseKeptLargeDataBlocks();
        const SInt64 live = PlatformAllocatedBytes();
        Handle holder = NewHandle(c.freed);
        Handle a = c.freedLarge ? NewLargeDataHandle(c.freed) : NewHandle(c.freed);
        ASSERT_NE(a, nullptr);
        Ptr data = *a;
        if (c.freed > 0) std::memset(data, 'x', static_cast<size_t>(c.freed));
        DisposeHandle(a);
        Handle b = c.askedLarge ? NewLargeDataHandle(c.asked) : NewHandleClear(c.asked);
        ASSERT_NE(b, nullptr);
        if constexpr (kKeepsDisposedLargeBlocks) {
            EXPECT_EQ(*b == data, c.served);
        }
        EXPECT_EQ(GetHandleSize(b), c.asked);
        std::memset(*b, 0, static_cast<size_t>(c.asked));
        EXPECT_EQ(PlatformAllocatedBytes(), live + c.freed + c.asked);
        SetHandleSize(b, c.asked + 1000);
        EXPECT_EQ(MemError(), noErr);
        EXPECT_EQ(GetHandleSize(b), c.asked + 1000);
        for (Size i = 0; i < c.asked; ++i)
            ASSERT_EQ((*b)[i], 0) << i;
        DisposeHandle(b);
        DisposeHandle(holder);
        EXPECT_EQ(PlatformAllocatedBytes(), live);
    }

    // Over the test limit a kept block is not handed out either.
    ReleaseKeptLargeDataBlocks();
    DisposeHandle(NewHandle(200));
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 100);
    EXPECT_EQ(NewHandle(200), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    SetAllocationLimitForTesting(-1);

    // A handle shrunk to a smaller class's size is no block of its first
    // class any more: the next handle of that size is whole.
    ReleaseKeptLargeDataBlocks();
    Handle shrunk = NewHandle(800);
    ASSERT_NE(shrunk, nullptr);
    SetHandleSize(shrunk, 10);
    DisposeHandle(shrunk);
    Handle whole = NewHandle(800);
    ASSERT_NE(whole, nullptr);
    std::memset(*whole, 'y', 800);
    Handle small = NewHandle(10);
    ASSERT_NE(small, nullptr);
    std::memset(*small, 'z', 10);
    EXPECT_EQ((*whole)[799], 'y');
    DisposeHandle(small);
    DisposeHandle(whole);
    ReleaseKeptLargeDataBlocks();
}
