#pragma once
// An ordered list of owned memory handles, each tagged with a 32-bit type
// code. A new, empty item is a 0-byte handle of type 0xFFFFFFFF.
#include "SClass/ListsAndIterators/TSArray.h"

class SHandleArray {
public:
    static constexpr SInt32 NextNewElement = -9876;
    static constexpr SInt32 kMaxHandlesToAddByImplication = 100;
    static constexpr UInt32 kNoType = 0xFFFFFFFF;

    explicit SHandleArray(SInt32 n = 0);
    SHandleArray(const SHandleArray& other);
    SHandleArray& operator=(const SHandleArray& other);
    virtual ~SHandleArray();

    void Initialize(SInt32 n);
    // Appends empty items until there are n.
    void ExpandTo(SInt32 n);
    void Clear();

    // The handle of item i, creating empty items up to i; the array keeps it.
    Handle operator[](SInt32 i);
    // Stores h (the array takes it) and its type at i, freeing the old handle.
    void Assign(SInt32 i, Handle h, UInt32 type);

    Handle GetHandle(SInt32 i) const;   // null outside the items
    UInt32 GetType(SInt32 i) const;     // 0xFFFFFFFF outside the items
    SInt32 GetCount() const { return mHandles.GetCount(); }

    bool Delete(SInt32 i);
    // Deletes every item after i; i below -1 counts as -1.
    void RemoveItemsAfter(SInt32 i);
    void MoveItem(SInt32 from, SInt32 to);
    void CopyArray(const SHandleArray& other);

private:
    void CheckIndex(SInt32& i);
    void AppendEmpty();

    TSArray<Handle> mHandles;
    TSArray<UInt32> mTypes;
};
