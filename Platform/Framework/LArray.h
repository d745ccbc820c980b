#pragma once
// The framework's array: fixed-size items stored one after another in one
// relocatable block, indexed from 1. An optional comparator decides searches
// and sorting; a kept-sorted array inserts every item at its sorted place.
// Iterators attached to an array stay valid while items come and go.
#include "Platform/Toolbox/MacTypes.h"

#include <vector>

class LComparator;
class LArrayIterator;

constexpr ArrayIndexT arrayIndex_Bad = 0;
constexpr ArrayIndexT arrayIndex_First = 1;
constexpr ArrayIndexT arrayIndex_Last = 0x7FFFFFFF;

class LArray {
public:
    enum : ArrayIndexT {
        index_Bad = arrayIndex_Bad,
        index_First = arrayIndex_First,
        index_Last = arrayIndex_Last
    };

    // The array owns a comparator given here (except the shared instances
    // of LComparator and LLongComparator, which are never deleted).
    explicit LArray(UInt32 inItemSize = sizeof(void*), LComparator* inComparator = nullptr,
                    Boolean inKeepSorted = false);
    // Takes over inItemsHandle (its size / item size items, a remainder is
    // ignored); inIsSorted tells whether they already are in order.
    LArray(UInt32 inItemSize, Handle inItemsHandle, LComparator* inComparator = nullptr,
           Boolean inIsSorted = false, Boolean inKeepSorted = false);
    // Copies items and settings; the comparator is cloned when the source
    // owns it, shared otherwise. Iterators are not copied.
    LArray(const LArray& inOriginal);
    LArray& operator=(const LArray& inOriginal);
    virtual ~LArray();

    UInt32 GetCount() const { return mItemCount; }
    // Size of the item at inIndex (all items have the same size here).
    virtual UInt32 GetItemSize(ArrayIndexT inIndex = index_First) const;
    Handle GetItemsHandle() const { return mItemsH; }

    // True for 1..count; index_Last is turned into the last index first.
    Boolean ValidIndex(ArrayIndexT& ioIndex) const;

    // Address of an item inside the block (moves when the block grows, unless
    // locked); null for a bad index.
    virtual void* GetItemPtr(ArrayIndexT inIndex) const;

    // Copies the item into outItem; false (nothing copied) for a bad index.
    virtual Boolean FetchItemAt(ArrayIndexT inIndex, void* outItem) const;
    virtual Boolean FetchItemAt(ArrayIndexT inIndex, void* outItem, UInt32& ioItemSize) const;

    // Index of the first item equal under the comparator, or index_Bad.
    virtual ArrayIndexT FetchIndexOf(const void* inItem, UInt32 inItemSize = 0) const;
    virtual ArrayIndexT FetchIndexOfKey(const void* inKey) const;
    // Where the item would go in a sorted array (count + 1 when unsorted).
    virtual ArrayIndexT FetchInsertIndexOf(const void* inItem, UInt32 inItemSize = 0) const;
    virtual ArrayIndexT FetchInsertIndexOfKey(const void* inKey) const;

    // Appends (or, kept sorted, inserts at the sorted place); the new index.
    virtual ArrayIndexT AddItem(const void* inItem, UInt32 inItemSize = 0);
    // Inserts inCount copies of inItem (zeros when null) before inAtIndex
    // (past the end appends; kept sorted ignores the index). The index of the
    // first inserted item. Throws memFullErr when the block cannot grow.
    virtual ArrayIndexT InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                                      UInt32 inItemSize = 0);
    virtual void RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex);
    // Removes every item after inAfterIndex (0 removes all).
    virtual void RemoveAllItemsAfter(ArrayIndexT inAfterIndex);
    // Replaces the item; kept sorted may move it. The item's index afterwards.
    virtual ArrayIndexT SetItemAt(ArrayIndexT inIndex, const void* inItem,
                                  UInt32 inItemSize = 0);
    // Removes the first item equal to inItem, if any.
    virtual void Remove(const void* inItem, UInt32 inItemSize = 0);

    virtual void SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB);
    // Removes the item at inFromIndex and inserts it at inToIndex.
    virtual void MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex);

    // Locking keeps the block in place (nested; the block cannot grow then).
    void Lock();
    void Unlock();
    Boolean IsLocked() const { return mLockCount > 0; }

    // The array owns the comparator when inTakeOwnership is true and deletes
    // it when it is replaced or the array dies. Null means "no comparator":
    // searches then compare bytes.
    void SetComparator(LComparator* inComparator, Boolean inTakeOwnership = true);
    LComparator* GetComparator() const { return mComparator; }

    void SetKeepSorted(Boolean inKeepSorted);
    Boolean IsKeptSorted() const { return mKeepSorted; }
    // True when the items are known to be in comparator order.
    Boolean IsSorted() const { return mIsSorted; }
    // Shell sort with the comparator: equal items have no defined order.
    virtual void Sort();

    // Makes room for inExtraItems more items beyond the count (0 trims the
    // block to exactly count × item size bytes).
    virtual void AdjustAllocation(UInt32 inExtraItems, UInt32 inExtraData = 0);

    // Iterators register themselves here.
    void AttachIterator(LArrayIterator* inIterator);
    void DetachIterator(LArrayIterator* inIterator);

protected:
    void* ItemAddress(ArrayIndexT inIndex) const
    {
        return *mItemsH + static_cast<size_t>(inIndex - 1) * mItemSize;
    }
    // Grows the block to hold inNewCount items (throws memFullErr).
    void EnsureRoomFor(UInt32 inNewCount);
    // Gives the array a new block (its size / item size items); the old one
    // is disposed of. Used by subclasses that read their items whole.
    void AdoptItemsHandle(Handle inItemsHandle);
    SInt32 CompareItems(const void* inItemOne, const void* inItemTwo) const;
    // For MoveItem: both indexes resolved (index_Last...), ioToIndex brought
    // into 1..count; false when there is nothing to move (a bad source, or
    // the item already there).
    bool MoveTarget(ArrayIndexT& ioFromIndex, ArrayIndexT& ioToIndex) const;
    // Binary search over the sorted items 1..mItemCount: the first index for
    // which inComesBefore(index) is false (mItemCount + 1 when none).
    template <class ComesBefore>
    ArrayIndexT FirstIndexNotBefore(ComesBefore inComesBefore) const
    {
        ArrayIndexT lo = 1, hi = static_cast<ArrayIndexT>(mItemCount) + 1;
        while (lo < hi) {
            ArrayIndexT mid = lo + (hi - lo) / 2;
            if (inComesBefore(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // Whether the items at inAtIndex..+inCount-1 sit in order with their
    // neighbours (false without a comparator).
    Boolean InsertedInOrder(ArrayIndexT inAtIndex, UInt32 inCount) const;
    void ShellSort();

    void ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex);
    void ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex);

    Handle mItemsH;
    UInt32 mItemSize;
    UInt32 mItemCount;
    UInt32 mDataStored;     // bytes of the block in use
    UInt32 mDataAllocated;  // size of the block
    SInt32 mLockCount;
    LComparator* mComparator;
    Boolean mOwnsComparator;
    Boolean mKeepSorted;
    Boolean mIsSorted;
    std::vector<LArrayIterator*> mIterators;

    friend class LArrayIterator;
};

// Walks an array forwards or backwards. Items inserted or removed during the
// walk are accounted for: a removed current item is not visited twice and
// the next item is not skipped.
class LArrayIterator {
public:
    enum : ArrayIndexT { from_Start = 0, from_End = arrayIndex_Last };

    explicit LArrayIterator(const LArray& inArray, ArrayIndexT inPosition = from_Start);
    LArrayIterator(const LArrayIterator&) = delete;
    LArrayIterator& operator=(const LArrayIterator&) = delete;
    virtual ~LArrayIterator();

    // Positions before the item at inPosition (from_Start: before the first;
    // from_End: after the last).
    void ResetTo(ArrayIndexT inPosition);
    ArrayIndexT GetCurrentIndex() const { return mCurrIndex; }

    // Copies the current item; false when there is none.
    Boolean Current(void* outItem);
    // Steps and copies; false at the end. A null outItem only steps.
    Boolean Next(void* outItem);
    Boolean Previous(void* outItem);

    const LArray* GetArray() const { return mArray; }

protected:
    friend class LArray;
    virtual void ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex);
    virtual void ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex);
    void ArrayDied() { mArray = nullptr; }

    LArray* mArray;
    ArrayIndexT mCurrIndex;
    ArrayIndexT mNextIndex;
};
