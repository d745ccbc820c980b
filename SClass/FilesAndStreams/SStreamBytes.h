/*
 * Turns 16-, 32- and 64-bit unsigned values into big-endian bytes and back through memcpy, so the
 * byte pointers need no alignment. Writing swaps a value before copying it out, reading copies it
 * in before swapping, and both rely on one swap being its own inverse.
 */
#pragma once
// Big-endian packing of stream values. The host is little-endian; the
// stored forms are not.
#include "Platform/Toolbox/MacTypes.h"

#include <bit>
#include <cstring>

namespace BigEndianBytes {

// A mixed-endian host would fall into the byte-swap branch below and get wrong bytes, so
// compilation stops there.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

inline UInt16 Swap16(UInt16 v)
{
    return std::endian::native == std::endian::big ? v : __builtin_bswap16(v);
}
inline UInt32 Swap32(UInt32 v)
{
    return std::endian::native == std::endian::big ? v : __builtin_bswap32(v);
}
inline UInt64 Swap64(UInt64 v)
{
    return std::endian::native == std::endian::big ? v : __builtin_bswap64(v);
}

// Host order to big-endian and back (the same swap).
inline UInt16 ToBig(UInt16 v) { return Swap16(v); }
inline UInt32 ToBig(UInt32 v) { return Swap32(v); }
inline UInt64 ToBig(UInt64 v) { return Swap64(v); }

inline void Put16(unsigned char* p, UInt16 v)
{
    v = Swap16(v);
    std::memcpy(p, &v, 2);
}
// The value 0x01020304 is stored as the bytes 01 02 03 04 on either kind of host.
inline void Put32(unsigned char* p, UInt32 v)
{
    v = Swap32(v);
    std::memcpy(p, &v, 4);
}
inline void Put64(unsigned char* p, UInt64 v)
{
    v = Swap64(v);
    std::memcpy(p, &v, 8);
}
inline UInt16 Get16(const unsigned char* p)
{
    UInt16 v;
    std::memcpy(&v, p, 2);
    return Swap16(v);
}
inline UInt32 Get32(const unsigned char* p)
{
    UInt32 v;
    std::memcpy(&v, p, 4);
    return Swap32(v);
}
inline UInt64 Get64(const unsigned char* p)
{
    UInt64 v;
    std::memcpy(&v, p, 8);
    return Swap64(v);
}

}  // namespace BigEndianBytes
