/*
 * Checks the table of bit masks: how slots are handed out and reused, where a bit lies in the
 * bytes, and how masks of unequal length are compared and combined. Masks are plain indexes into
 * one table shared by the whole program, so each test releases what it makes. MakeMask and BytesOf
 * go through GMM_MaskInfo to set and read whole masks, which keeps the expected values readable as
 * bytes.
 */
#include "Source/Data/Gates/GateMaskManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<UInt8>;

SInt32 MakeMask(const Bytes& bytes)
{
    // The cast picks the overload: a 16-bit argument is a size in bytes, while a 32-bit one is the
    // index of a mask to copy.
    SInt32 m = GMM_NewMask(static_cast<SInt16>(bytes.size()));
    unsigned char* p = nullptr;
    SInt16 size = 0;
    // Yields a pointer to the mask's own bytes, so the loop below writes straight into the mask.
    GMM_MaskInfo(m, p, size);
    for (size_t i = 0; i < bytes.size(); ++i)
        p[i] = bytes[i];
    return m;
}

Bytes BytesOf(SInt32 m)
{
    unsigned char* p = nullptr;
    SInt16 size = 0;
    GMM_MaskInfo(m, p, size);
    return Bytes(p, p + size);
}

}  // namespace

TEST(GateMaskManagerTest, TableGrowsByTwentyAndReusesTheLowestFreeSlot)
{
    // The slot numbers checked below are absolute, so the table has to start out empty.
    GMM_ReleaseAllocatedMemory();
    EXPECT_EQ(GMM_SlotCount(), 0);
    std::vector<SInt32> masks;
    for (SInt32 i = 0; i < 20; ++i)
        masks.push_back(GMM_NewMask(static_cast<SInt16>(1)));
    EXPECT_EQ(GMM_SlotCount(), 20);
    EXPECT_EQ(masks.front(), 0);
    EXPECT_EQ(masks.back(), 19);
    // The twenty-first mask finds slots 0 to 19 taken; the table grows by another twenty and the
    // mask gets index 20.
    masks.push_back(GMM_NewMask(static_cast<SInt16>(2)));
    EXPECT_EQ(masks.back(), 20);
    EXPECT_EQ(GMM_SlotCount(), 40);

    GMM_ReleaseMask(3);
    EXPECT_FALSE(GMM_MaskValid(3));
    GMM_ReleaseMask(3);    // releasing twice is ignored
    GMM_ReleaseMask(999);  // unknown index is ignored
    GMM_ReleaseMask(-1);
    // Slot 3 is preferred to the unused slots from 21 on.
    EXPECT_EQ(GMM_NewMask(static_cast<SInt16>(4)), 3);
    // Released out of order, the slots come back lowest first, then the
    // never used ones.
    GMM_ReleaseMask(7);
    GMM_ReleaseMask(5);
    EXPECT_EQ(GMM_NewMask(static_cast<SInt16>(1)), 5);
    EXPECT_EQ(GMM_NewMask(static_cast<SInt16>(1)), 7);
    // With 3, 5 and 7 taken again, the lowest free slot is 21.
    EXPECT_EQ(GMM_NewMask(static_cast<SInt16>(1)), 21);
    for (SInt32 m : masks)
        GMM_ReleaseMask(m);
    // Slot 21 is not in the list of masks, so it is this call that gives it up.
    GMM_ReleaseAllocatedMemory();
}

TEST(GateMaskManagerTest, BitsLieLeastSignificantFirstAndSurviveExpansionAndCopy)
{
    SInt32 m = GMM_NewMask(static_cast<SInt16>(2));
    EXPECT_EQ(BytesOf(m), (Bytes{0x00, 0x00}));
    // Bit n lies in byte n / 8 with the value 1 << (n % 8). Bits 0 and 3 make 0x01 + 0x08 = 0x09
    // in the first byte; bits 9 and 15 make 0x02 + 0x80 = 0x82 in the second.
    for (SInt16 bit : {0, 3, 9, 15})
        GMM_ModifyBit(m, bit, 1);
    GMM_ModifyBit(m, static_cast<SInt16>(16), 1);  // beyond the mask: ignored
    EXPECT_EQ(BytesOf(m), (Bytes{0x09, 0x82}));
    GMM_ModifyBit(m, static_cast<SInt16>(3), 0);
    EXPECT_EQ(BytesOf(m), (Bytes{0x01, 0x82}));
    EXPECT_TRUE(GMM_TestBit(m, 9));
    EXPECT_FALSE(GMM_TestBit(m, 3));
    EXPECT_FALSE(GMM_TestBit(m, 40));

    // The number is how many bytes to add, not the new size: 2 + 3 = 5, and the added bytes are
    // zero.
    GMM_ExpandMask(m, 3);
    EXPECT_EQ(BytesOf(m), (Bytes{0x01, 0x82, 0, 0, 0}));
    SInt32 copy = GMM_NewMask(m);
    // Bit 39 is the top bit of the fifth byte. Setting it in the copy must leave the original as
    // it was.
    GMM_ModifyBit(copy, static_cast<SInt16>(39), 1);
    EXPECT_EQ(BytesOf(copy), (Bytes{0x01, 0x82, 0, 0, 0x80}));
    EXPECT_EQ(BytesOf(m), (Bytes{0x01, 0x82, 0, 0, 0}));
    // Copying an index that holds no mask gives -1 and not a new mask.
    EXPECT_EQ(GMM_NewMask(static_cast<SInt32>(9999)), -1);

    GMM_ClearMask(copy);
    EXPECT_TRUE(GMM_IsClear(copy));
    EXPECT_EQ(BytesOf(copy).size(), 5u);

    // The same bit order holds for a plain row of bytes: bit 10 is bit 2 of the second byte, 0x04.
    unsigned char row[2] = {0, 0};
    GMM_ModifyBit(row, static_cast<SInt16>(10), 1);
    EXPECT_EQ(row[1], 0x04);
    GMM_ReleaseMask(m);
    GMM_ReleaseMask(copy);
}

TEST(GateMaskManagerTest, ContainmentAndCombinationFollowTheShorterMask)
{
    struct Case {
        const char* name;
        Bytes a, b;
        bool aInB;        // GMM_BitsSet(a, b)
        Bytes andResult;  // a after GMM_And(a, b)
        Bytes orResult;   // a after GMM_Or(a, b)
    };
    // Bytes that b lacks count as zero, and a keeps its length. In "one bit missing" 0x10 & 0x20
    // is 0, so a is not contained and And clears its second byte, while Or gives 0x30. A tail of a
    // that is all zero does not spoil containment; one with a bit set does.
    const Case cases[] = {
        {"clear a", {}, {0x55}, true, {}, {}},
        {"zero a", {0, 0}, {}, true, {0, 0}, {0, 0}},
        {"bit 9 against one byte", {0x00, 0x02}, {0xFF}, false, {0x00, 0x00}, {0xFF, 0x02}},
        {"contained", {0x05, 0x10}, {0x0F, 0x30, 0x01}, true, {0x05, 0x10}, {0x0F, 0x30}},
        {"one bit missing", {0x05, 0x10}, {0x0F, 0x20}, false, {0x05, 0x00}, {0x0F, 0x30}},
        {"longer a, zero tail", {0x01, 0x00, 0x00, 0x00}, {0x01, 0x02},
         true, {0x01, 0x00, 0x00, 0x00}, {0x01, 0x02, 0x00, 0x00}},
        {"longer a loses its tail in And", {0x01, 0x03, 0x04, 0x08}, {0xFF, 0xFF},
         false, {0x01, 0x03, 0x00, 0x00}, {0xFF, 0xFF, 0x04, 0x08}},
        {"shorter a ignores b's tail in Or", {0x10, 0x00}, {0x01, 0x02, 0x04, 0x08},
         false, {0x00, 0x00}, {0x11, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SInt32 a = MakeMask(c.a), b = MakeMask(c.b);
        EXPECT_EQ(GMM_BitsSet(a, b), c.aInB);
        GMM_And(a, b);
        EXPECT_EQ(BytesOf(a), c.andResult);
        GMM_ReleaseMask(a);
        // And has changed a in place, so Or needs a fresh one.
        a = MakeMask(c.a);
        GMM_Or(a, b);
        EXPECT_EQ(BytesOf(a), c.orResult);
        EXPECT_EQ(BytesOf(b), c.b);
        GMM_ReleaseMask(a);
        GMM_ReleaseMask(b);
    }
}

TEST(GateMaskManagerTest, RowTestAndClearness)
{
    // A mask of no bytes is still a valid mask. Having no bits, it counts as clear and as
    // contained in the row.
    SInt32 empty = GMM_NewMask(static_cast<SInt16>(0));
    EXPECT_TRUE(GMM_MaskValid(empty));
    EXPECT_TRUE(GMM_IsClear(empty));
    // The row is passed without a length, so it must be at least as long as the mask tested
    // against it.
    const unsigned char row[3] = {0x0F, 0xF0, 0x81};
    EXPECT_TRUE(GMM_BitsSet(empty, row));

    // 0x1F fails against 0x0F because of bit 4, and 0x82 fails against 0x81 because of bit 1. A
    // shorter mask is compared only over its own bytes.
    const struct {
        Bytes mask;
        bool set;
    } cases[] = {
        {{0x00, 0x00, 0x00}, true}, {{0x0F}, true},         {{0x1F}, false},
        {{0x03, 0x30, 0x80}, true}, {{0x03, 0x30, 0x82}, false}, {{0x00, 0x00, 0x01}, true},
    };
    for (const auto& c : cases) {
        SInt32 m = MakeMask(c.mask);
        EXPECT_EQ(GMM_BitsSet(m, row), c.set) << int(c.mask.back());
        GMM_ReleaseMask(m);
    }
    GMM_ReleaseMask(empty);
}
