/*
 * Checks BitFlagBuffer at its edges: bit order and storage size, indexes out of range, clearing on
 * resize, and refused memory. Each test builds its own buffer. The last test also changes the
 * allocation limit and puts it back before its first check.
 */
#include "Source/Data/Utilities/BitFlagBuffer.h"

#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

TEST(BitFlagBufferTest, BitsLieLeastSignificantFirst)
{
    BitFlagBuffer b(9);
    EXPECT_EQ(b.GetNBits(), 9);
    ASSERT_NE(b.GetBytes(), nullptr);
    EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(const_cast<unsigned char*>(b.GetBytes()))), 2);
    b.SetBit(8);
    b.SetBit(1);
    EXPECT_EQ(b.GetBytes()[0], 0x02);
    EXPECT_EQ(b.GetBytes()[1], 0x01);
    EXPECT_TRUE(b.TestBit(8));
    EXPECT_TRUE(b.TestBit(1));
    EXPECT_FALSE(b.TestBit(0));
}

TEST(BitFlagBufferTest, IndexesOutsideTheSetAreIgnored)
{
    BitFlagBuffer b(9);
    b.SetBit(9);
    b.SetBit(-1);
    EXPECT_EQ(b.GetBytes()[0], 0);
    EXPECT_EQ(b.GetBytes()[1], 0);
    EXPECT_FALSE(b.TestBit(9));
    EXPECT_FALSE(b.TestBit(-1));
}

TEST(BitFlagBufferTest, SetNBitsClearsEverything)
{
    BitFlagBuffer b;
    EXPECT_EQ(b.GetNBits(), 0);
    EXPECT_FALSE(b.TestBit(0));
    EXPECT_TRUE(b.SetNBits(16));
    b.SetBit(15);
    EXPECT_TRUE(b.SetNBits(16));
    EXPECT_FALSE(b.TestBit(15));
    EXPECT_FALSE(b.SetNBits(0));
    EXPECT_EQ(b.GetNBits(), 0);
    b.SetBit(0);
    EXPECT_FALSE(b.TestBit(0));
}

TEST(BitFlagBufferTest, RefusedMemoryLeavesNoBits)
{
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 1024);
    BitFlagBuffer b;
    // 1 << 20 bits take 131072 bytes, far more than the 1024 the limit leaves, so the request has
    // to fail and leave the buffer at zero bits.
    const bool ok = b.SetNBits(1 << 20);
    SetAllocationLimitForTesting(-1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(b.GetNBits(), 0);
    b.SetBit(3);
    EXPECT_FALSE(b.TestBit(3));
}
