#pragma once
// Comparators of the framework's arrays. Compare returns < 0, 0 or > 0 for
// two items (pointers at item slots, with their sizes); the key forms compare
// an item against a key of the comparator's own choosing.
#include "Platform/Toolbox/MacTypes.h"

class LComparator {
public:
    LComparator() = default;
    virtual ~LComparator();

    // The default compares the bytes, shorter first on a common prefix.
    virtual SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                           UInt32 inSizeTwo) const;
    virtual Boolean IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                              UInt32 inSizeTwo) const;
    // The default treats the key as an item of the same size.
    virtual SInt32 CompareToKey(const void* inItem, UInt32 inSize, const void* inKey) const;
    virtual Boolean IsEqualToKey(const void* inItem, UInt32 inSize, const void* inKey) const;

    // A new comparator of the same kind and settings; the caller owns it.
    virtual LComparator* Clone();

    // Shared instance of the default comparator.
    static LComparator* GetComparator();
};

// Items are signed 32-bit integers.
class LLongComparator : public LComparator {
public:
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    Boolean IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                      UInt32 inSizeTwo) const override;
    // The key points at a signed 32-bit integer.
    SInt32 CompareToKey(const void* inItem, UInt32 inSize, const void* inKey) const override;
    Boolean IsEqualToKey(const void* inItem, UInt32 inSize, const void* inKey) const override;
    LComparator* Clone() override;

    static LLongComparator* GetComparator();
};
