#pragma once
// A fixed-size set of bits: bit i is bit (i mod 8), least significant first,
// of byte i / 8. SetNBits clears every bit; there is no single-bit clear.
#include "Platform/Toolbox/MacTypes.h"

class BitFlagBuffer {
public:
    BitFlagBuffer();
    explicit BitFlagBuffer(SInt32 n);
    BitFlagBuffer(const BitFlagBuffer&) = delete;
    BitFlagBuffer& operator=(const BitFlagBuffer&) = delete;
    ~BitFlagBuffer();

    // n zero bits; false (and 0 bits) for n <= 0 or when memory is refused.
    bool SetNBits(SInt32 n);
    // Indexes outside 0..count - 1 are ignored (TestBit answers false).
    void SetBit(SInt32 i);
    bool TestBit(SInt32 i) const;

    SInt32 GetNBits() const { return mNBits; }
    const unsigned char* GetBytes() const { return reinterpret_cast<const unsigned char*>(mBits); }

private:
    void Free();

    SInt32 mNBits;
    Ptr mBits;
};
