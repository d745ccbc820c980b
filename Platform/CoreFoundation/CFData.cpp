/*
 * Keeps each byte block in a vector owned by its object. Creating and copying duplicate the bytes,
 * so a later change to the source or to the caller's buffer does not show in the new block.
 */
#include "Platform/CoreFoundation/CFInternal.h"

#include <cstring>

bool QYCFData::Equals(const QYCFObject& other) const
{
    return bytes == static_cast<const QYCFData&>(other).bytes;
}

CFHashCode QYCFData::Hash() const
{
    UInt64 h = 1469598103934665603ULL;
    // At most 80 bytes are read, which bounds the cost for long blocks. Two blocks of 100 bytes
    // that differ only at index 90 get the same hash, so an equal hash does not prove equal data.
    for (size_t i = 0; i < bytes.size() && i < 80; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ULL;
    }
    return static_cast<CFHashCode>(h ^ bytes.size());
}

CFTypeID CFDataGetTypeID() { return kQYCFTypeIDData; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    // Null bytes are accepted with length 0 and give an empty block.
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    auto* d = new QYCFData;
    if (length > 0)
        d->bytes.assign(bytes, bytes + length);
    return d;
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData)
{
    if (!theData)
        return nullptr;
    auto* d = new QYCFData;
    d->bytes = theData->bytes;
    return d;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) { return new QYCFData; }

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef theData)
{
    auto* d = new QYCFData;
    if (theData)
        d->bytes = theData->bytes;
    return d;
}

CFIndex CFDataGetLength(CFDataRef theData)
{
    return theData ? static_cast<CFIndex>(theData->bytes.size()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData)
{
    return theData ? theData->bytes.data() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData)
{
    return theData ? theData->bytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer)
{
    if (!theData || !buffer || range.location < 0 || range.length <= 0)
        return;
    CFIndex size = static_cast<CFIndex>(theData->bytes.size());
    if (range.location >= size)
        return;
    // Clips to what is left: with 10 bytes, {7, 5} copies 3. The caller is not told how many bytes
    // were written.
    CFIndex n = range.length < size - range.location ? range.length : size - range.location;
    std::memcpy(buffer, theData->bytes.data() + range.location, static_cast<size_t>(n));
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length)
{
    // Growing fills the new bytes with zeros, shrinking cuts the end off, and a negative length is
    // ignored.
    if (theData && length >= 0)
        theData->bytes.resize(static_cast<size_t>(length), 0);
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length)
{
    if (theData && bytes && length > 0)
        theData->bytes.insert(theData->bytes.end(), bytes, bytes + length);
}
