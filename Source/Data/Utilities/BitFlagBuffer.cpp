/*
 * Keeps a zeroed block from the memory manager beside its bit count. The two change together, so
 * the range tests in SetBit and TestBit also guard the null block.
 */
#include "Source/Data/Utilities/BitFlagBuffer.h"

#include "SClass/MemoryMgmt/SMemoryManager.h"

BitFlagBuffer::BitFlagBuffer() : mNBits(0), mBits(nullptr) {}

BitFlagBuffer::BitFlagBuffer(SInt32 n) : mNBits(0), mBits(nullptr)
{
    SetNBits(n);
}

BitFlagBuffer::~BitFlagBuffer()
{
    Free();
}

void BitFlagBuffer::Free()
{
    if (mBits)
        SMemoryManager::MyDisposePtr(mBits, __FILE__, __LINE__, kStreamValueUntagged);
    mBits = nullptr;
    mNBits = 0;
}

bool BitFlagBuffer::SetNBits(SInt32 n)
{
    // The old block goes first, so a failed call leaves 0 bits, not the former ones.
    Free();
    if (n <= 0)
        return false;
    // Rounds up: 9 bits take (9 + 7) / 8 = 2 bytes. The 64-bit sum cannot overflow.
    const SInt32 bytes = static_cast<SInt32>((static_cast<SInt64>(n) + 7) / 8);
    mBits = SMemoryManager::MyNewPtrClear(bytes, __FILE__, __LINE__, kStreamValueUntagged);
    if (!mBits)
        return false;
    mNBits = n;
    return true;
}

void BitFlagBuffer::SetBit(SInt32 i)
{
    if (i < 0 || i >= mNBits)
        return;
    mBits[i >> 3] = static_cast<char>(static_cast<unsigned char>(mBits[i >> 3]) | (1u << (i & 7)));
}

bool BitFlagBuffer::TestBit(SInt32 i) const
{
    if (i < 0 || i >= mNBits)
        return false;
    return (static_cast<unsigned char>(mBits[i >> 3]) >> (i & 7)) & 1u;
}
