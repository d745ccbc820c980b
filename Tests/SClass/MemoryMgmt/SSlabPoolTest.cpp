// Slab pools: slots never overlap, keep what is written in them while
// others come and go, and fill more than one slab; sizes beyond the pools go
// to the heap.
#include "SClass/MemoryMgmt/SSlabPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

TEST(SSlabPoolTest, SlotsAreDistinctAndKeepTheirBytesAcrossSlabs)
{
    SSlabPool pool(200);
    EXPECT_EQ(pool.SlotBytes(), 208u);
    // More than two slabs' worth.
    const size_t count = 3 * SSlabPool::kSlabBytes / pool.SlotBytes();
    std::vector<unsigned char*> slots;
    for (size_t i = 0; i < count; ++i) {
        auto* p = static_cast<unsigned char*>(pool.Take());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, int(i & 0xFF), pool.SlotBytes());
        slots.push_back(p);
    }
    std::vector<unsigned char*> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i] - sorted[i - 1], std::ptrdiff_t(pool.SlotBytes()));
    // Every other slot goes and comes back: the rest keep their bytes.
    for (size_t i = 0; i < count; i += 2) pool.Give(slots[i]);
    for (size_t i = 0; i < count; i += 2) {
        slots[i] = static_cast<unsigned char*>(pool.Take());
        std::memset(slots[i], int(i & 0xFF), pool.SlotBytes());
    }
    for (size_t i = 0; i < count; ++i)
        for (size_t b = 0; b < pool.SlotBytes(); b += 51)
            ASSERT_EQ(slots[i][b], (i & 0xFF)) << i;
    for (unsigned char* p : slots) pool.Give(p);
    // Emptied slabs are reused or handed back; the pool still serves.
    void* again = pool.Take();
    EXPECT_NE(again, nullptr);
    pool.Give(again);
}

TEST(SSlabPoolTest, SizedTakeServesEverySizeClassAndTheHeapBeyond)
{
    for (size_t bytes : {size_t(1), size_t(64), size_t(65), size_t(600), kSlabSizedMaxBytes, kSlabSizedMaxBytes + 1,
                         size_t(5000)}) {
        SCOPED_TRACE(bytes);
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 100; ++i) {
            auto* p = static_cast<unsigned char*>(SlabSizedTake(bytes));
            std::memset(p, i, bytes);
            blocks.push_back(p);
        }
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(blocks[size_t(i)][0], i);
            ASSERT_EQ(blocks[size_t(i)][bytes - 1], i);
        }
        for (unsigned char* p : blocks) SlabSizedGive(p, bytes);
    }
    SlabSizedGive(nullptr, 100);
}
