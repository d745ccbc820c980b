/*
 * Supplies the ordering that arrays use to search and sort: a bytewise default and a variant for
 * SInt32 values. Equality and key tests in the base class all end in the virtual Compare, so a
 * subclass that overrides it changes them too. Each class offers one shared static instance, while
 * Clone makes a separate heap object.
 */
#include "Platform/Framework/LComparator.h"

#include <cstring>

LComparator::~LComparator() = default;

SInt32 LComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                            UInt32 inSizeTwo) const
{
    // The common prefix decides first, as unsigned bytes; on a tie the shorter item sorts first.
    // Sizes 2 and 3 with equal first two bytes give -1.
    UInt32 common = inSizeOne < inSizeTwo ? inSizeOne : inSizeTwo;
    int r = common ? std::memcmp(inItemOne, inItemTwo, common) : 0;
    if (r != 0)
        return r < 0 ? -1 : 1;
    if (inSizeOne == inSizeTwo)
        return 0;
    return inSizeOne < inSizeTwo ? -1 : 1;
}

Boolean LComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                               UInt32 inSizeTwo) const
{
    return Compare(inItemOne, inItemTwo, inSizeOne, inSizeTwo) == 0;
}

SInt32 LComparator::CompareToKey(const void* inItem, UInt32 inSize, const void* inKey) const
{
    // The key is read as if it were an item, so it must have inSize readable bytes.
    return Compare(inItem, inKey, inSize, inSize);
}

Boolean LComparator::IsEqualToKey(const void* inItem, UInt32 inSize, const void* inKey) const
{
    return CompareToKey(inItem, inSize, inKey) == 0;
}

LComparator* LComparator::Clone() { return new LComparator; }

LComparator* LComparator::GetComparator()
{
    static LComparator sComparator;
    return &sComparator;
}

namespace {
SInt32 LoadLong(const void* p)
{
    // Copying the bytes works even when the item is not aligned for SInt32.
    SInt32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

SInt32 LLongComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const
{
    SInt32 a = LoadLong(inItemOne);
    SInt32 b = LoadLong(inItemTwo);
    // Comparing instead of subtracting avoids overflow for values far apart.
    return a < b ? -1 : (a > b ? 1 : 0);
}

Boolean LLongComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32,
                                   UInt32) const
{
    return LoadLong(inItemOne) == LoadLong(inItemTwo);
}

SInt32 LLongComparator::CompareToKey(const void* inItem, UInt32 inSize, const void* inKey) const
{
    return Compare(inItem, inKey, inSize, sizeof(SInt32));
}

Boolean LLongComparator::IsEqualToKey(const void* inItem, UInt32, const void* inKey) const
{
    return LoadLong(inItem) == LoadLong(inKey);
}

LComparator* LLongComparator::Clone() { return new LLongComparator; }

LLongComparator* LLongComparator::GetComparator()
{
    static LLongComparator sComparator;
    return &sComparator;
}
