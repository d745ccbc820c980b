#pragma once
// The growable array of the system: fixed-size items kept contiguously in one
// relocatable handle from the memory manager. Slots past the count are zero
// (except after DuplicateNoClear). Stream form: big-endian 32-bit count, then,
// for a non-empty array, the items as a handle block (big-endian length, then
// the bytes; plain arrays store them little-endian, as they lay in memory on
// the machines that wrote the files).
#include "Platform/Toolbox/MacTypes.h"

class LStream;

class SArray {
public:
    // As an index: the slot after the last item.
    static constexpr SInt32 NextNewElement = -9876;

    SArray();
    SArray(const SArray& other);
    SArray& operator=(const SArray& other);
    virtual ~SArray();

    virtual void Clear();
    virtual void EmptyOut();
    virtual void DeleteItem(SInt32 index);
    virtual void InsertItem(SInt32 index, const void* item);
    virtual SInt32 FetchIndexOf(const void* item) const;
    virtual void CopyFrom(const SArray& other);
    virtual bool StreamFrom(LStream& stream);
    virtual void AdoptAsContents(Handle h);
    virtual void Initialize(SInt32 initialCapacity, bool lockForLife, SInt32 itemSize);
    virtual void ExpandTo(SInt32 n);
    virtual void WriteSelf(LStream& stream) const;
    virtual void SwapDataBigToHost();
    virtual void SwapDataHostToBig();

    // Writes the count and, when there are items, WriteSelf. True when the
    // items were written or there were none.
    bool StreamTo(LStream& stream) const;

    void Lock();
    void Unlock();
    void TrimStorage() const;
    void TrimTo(SInt32 n);

    // Address of item index, growing the array when index is at or past the
    // count (at most 10,000,000 past the capacity; 10 in a test build).
    // Valid until the storage next moves (unless locked).
    void* GetPointerTo(SInt32 index);

    void Duplicate(const SArray& other);
    void DuplicateNoClear(const SArray& other);
    void CopyFromNoClear(const SArray& other) { DuplicateNoClear(other); }

    SInt32 GetCount() const { return fCount; }
    SInt32 GetCapacity() const { return fCapacity; }
    SInt32 GetItemSize() const { return fItemSize; }
    SInt32 GetLockCount() const { return fLockCount; }
    Handle GetItemsHandle() const { return fItems; }
    // Start of the items (null without storage); moves when the storage does.
    void* GetStorage() const { return fItems ? static_cast<void*>(*fItems) : nullptr; }

protected:
    char* ItemAddress(SInt32 index) const { return *fItems + static_cast<size_t>(index) * fItemSize; }

    SInt32 fItemSize;
    SInt32 fLockCount;   // -1: locked for the array's lifetime
    SInt32 fCount;
    mutable SInt32 fCapacity;
    mutable Handle fItems;
};
