/*
 * Keeps fixed-size items, copied byte by byte, in one relocatable Handle block and addresses them
 * by indices that start at 1. Most edits pass through InsertItemsAt and RemoveItemsAt, which shift
 * the bytes, update the counts and then tell the attached iterators, so that a loop survives
 * changes to the array. mIsSorted records whether the order is known to hold and lets lookups use
 * binary search when a comparator is set; mKeepSorted makes insertions choose their own place.
 * Block addresses must be taken afresh after any growth, since resizing can move the block.
 */
#include "Platform/Framework/LArray.h"

#include "Platform/Framework/LComparator.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// These two come from GetComparator and are shared, so no array may delete them, even one marked
// as owner. Each delete of mComparator is guarded by this test.
bool IsSharedComparator(const LComparator* c)
{
    return c == LComparator::GetComparator() || c == LLongComparator::GetComparator();
}

}  // namespace

// A comparator passed here becomes the array's own. No block is allocated until items or room are
// asked for, and an empty array counts as sorted.
LArray::LArray(UInt32 inItemSize, LComparator* inComparator, Boolean inKeepSorted)
    : mItemsH(nullptr),
      mItemSize(inItemSize),
      mItemCount(0),
      mDataStored(0),
      mDataAllocated(0),
      mLockCount(0),
      mComparator(inComparator),
      mOwnsComparator(inComparator != nullptr),
      mKeepSorted(inKeepSorted),
      mIsSorted(true)
{
}

LArray::LArray(UInt32 inItemSize, Handle inItemsHandle, LComparator* inComparator,
               Boolean inIsSorted, Boolean inKeepSorted)
    : LArray(inItemSize, inComparator, false)
{
    // The order matters. Adopting resets mIsSorted to false for two or more items, so the caller's
    // claim is applied afterwards, and SetKeepSorted comes last because it sorts unless that claim
    // holds.
    AdoptItemsHandle(inItemsHandle);
    mIsSorted = inIsSorted || mItemCount < 2;
    SetKeepSorted(inKeepSorted);
}

LArray::LArray(const LArray& inOriginal)
    : mItemsH(nullptr),
      mItemSize(inOriginal.mItemSize),
      mItemCount(0),
      mDataStored(0),
      mDataAllocated(0),
      mLockCount(0),
      mComparator(nullptr),
      mOwnsComparator(false),
      mKeepSorted(inOriginal.mKeepSorted),
      mIsSorted(inOriginal.mIsSorted)
{
    if (inOriginal.mItemsH) {
        // The copy gets just the stored bytes, without the original's spare room. Iterators and
        // lock count are not taken over, as they belong to the original object.
        mItemsH = NewHandle(static_cast<Size>(inOriginal.mDataStored));
        if (!mItemsH) ThrowMemError();
        if (inOriginal.mDataStored)
            std::memcpy(*mItemsH, *inOriginal.mItemsH, inOriginal.mDataStored);
        mItemCount = inOriginal.mItemCount;
        mDataStored = mDataAllocated = inOriginal.mDataStored;
    }
    // An owned private comparator is cloned so that each array deletes its own. Any other is
    // merely pointed to, so an unowned one has to outlive both arrays.
    if (inOriginal.mComparator) {
        if (inOriginal.mOwnsComparator && !IsSharedComparator(inOriginal.mComparator)) {
            mComparator = inOriginal.mComparator->Clone();
            mOwnsComparator = true;
        } else {
            mComparator = inOriginal.mComparator;
        }
    }
}

LArray& LArray::operator=(const LArray& inOriginal)
{
    if (this == &inOriginal)
        return *this;
    // Copying first means that a failed allocation throws while this array is still unchanged.
    // After the swaps, copy holds the old block and comparator and its destructor disposes of
    // them.
    LArray copy(inOriginal);
    // Tells the iterators that the old items are gone, which puts them back at position 1, ready
    // for the new contents.
    RemoveAllItemsAfter(0);
    std::swap(mItemsH, copy.mItemsH);
    std::swap(mItemSize, copy.mItemSize);
    std::swap(mItemCount, copy.mItemCount);
    std::swap(mDataStored, copy.mDataStored);
    std::swap(mDataAllocated, copy.mDataAllocated);
    std::swap(mComparator, copy.mComparator);
    std::swap(mOwnsComparator, copy.mOwnsComparator);
    std::swap(mKeepSorted, copy.mKeepSorted);
    std::swap(mIsSorted, copy.mIsSorted);
    // The lock state stays with the object, not the data.
    if (mLockCount > 0 && mItemsH)
        HLock(mItemsH);
    return *this;
}

LArray::~LArray()
{
    // Iterators can outlive the array, so they hear of its end before the block goes;
    // LArrayIterator tests mArray for null throughout.
    for (LArrayIterator* it : mIterators)
        it->ArrayDied();
    mIterators.clear();
    if (mItemsH)
        DisposeHandle(mItemsH);
    if (mOwnsComparator && !IsSharedComparator(mComparator))
        delete mComparator;
}

UInt32 LArray::GetItemSize(ArrayIndexT) const { return mItemSize; }

// Replaces index_Last by the real last index in the caller's variable. In an empty array that is
// 0, which then fails the range test.
Boolean LArray::ValidIndex(ArrayIndexT& ioIndex) const
{
    if (ioIndex == index_Last)
        ioIndex = static_cast<ArrayIndexT>(mItemCount);
    return ioIndex >= 1 && static_cast<UInt32>(ioIndex) <= mItemCount;
}

// The pointer leads into the block and can go stale once an insertion or removal resizes it.
void* LArray::GetItemPtr(ArrayIndexT inIndex) const
{
    if (!ValidIndex(inIndex))
        return nullptr;
    return ItemAddress(inIndex);
}

Boolean LArray::FetchItemAt(ArrayIndexT inIndex, void* outItem) const
{
    if (!ValidIndex(inIndex))
        return false;
    std::memcpy(outItem, ItemAddress(inIndex), mItemSize);
    return true;
}

Boolean LArray::FetchItemAt(ArrayIndexT inIndex, void* outItem, UInt32& ioItemSize) const
{
    if (!ValidIndex(inIndex))
        return false;
    // On entry ioItemSize is the room in outItem, on return the full item size, even if less was
    // copied. With room for 2 bytes and 8-byte items, 2 are copied and 8 is reported.
    UInt32 n = std::min(ioItemSize, mItemSize);
    std::memcpy(outItem, ItemAddress(inIndex), n);
    ioItemSize = mItemSize;
    return true;
}

SInt32 LArray::CompareItems(const void* inItemOne, const void* inItemTwo) const
{
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    return c->Compare(inItemOne, inItemTwo, mItemSize, mItemSize);
}

ArrayIndexT LArray::FetchIndexOf(const void* inItem, UInt32) const
{
    if (mItemCount == 0)
        return index_Bad;
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    // The order is relied on only with a comparator of the array's own; otherwise the search is
    // linear and uses IsEqualTo. Both ways return the first match.
    if (mIsSorted && mComparator) {
        // Lower bound: the first item not below inItem.
        ArrayIndexT lo = FirstIndexNotBefore([&](ArrayIndexT i) {
            return c->Compare(ItemAddress(i), inItem, mItemSize, mItemSize) < 0;
        });
        // lo is one past the end when every item is below inItem, so the range test has to come
        // before the item is read.
        if (static_cast<UInt32>(lo) <= mItemCount &&
            c->Compare(ItemAddress(lo), inItem, mItemSize, mItemSize) == 0)
            return lo;
        return index_Bad;
    }
    for (UInt32 i = 1; i <= mItemCount; ++i) {
        if (c->IsEqualTo(ItemAddress(static_cast<ArrayIndexT>(i)), inItem, mItemSize, mItemSize))
            return static_cast<ArrayIndexT>(i);
    }
    return index_Bad;
}

ArrayIndexT LArray::FetchIndexOfKey(const void* inKey) const
{
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    // Items were ordered by Compare, but this search steers by CompareToKey, so a comparator must
    // rank keys and items the same way.
    if (mIsSorted && mComparator) {
        ArrayIndexT lo = FirstIndexNotBefore([&](ArrayIndexT i) {
            return c->CompareToKey(ItemAddress(i), mItemSize, inKey) < 0;
        });
        if (static_cast<UInt32>(lo) <= mItemCount && c->IsEqualToKey(ItemAddress(lo), mItemSize, inKey))
            return lo;
        return index_Bad;
    }
    for (UInt32 i = 1; i <= mItemCount; ++i) {
        if (c->IsEqualToKey(ItemAddress(static_cast<ArrayIndexT>(i)), mItemSize, inKey))
            return static_cast<ArrayIndexT>(i);
    }
    return index_Bad;
}

// With 10, 20, 20, 30 and a new 20 the result is 4, just before the 30. In an unsorted array no
// place is better than another, so the end is returned.
ArrayIndexT LArray::FetchInsertIndexOf(const void* inItem, UInt32) const
{
    if (!mIsSorted)
        return static_cast<ArrayIndexT>(mItemCount) + 1;
    // Upper bound: after the items equal to inItem, so equal items keep the
    // order in which they came.
    return FirstIndexNotBefore(
        [&](ArrayIndexT i) { return CompareItems(ItemAddress(i), inItem) <= 0; });
}

ArrayIndexT LArray::FetchInsertIndexOfKey(const void* inKey) const
{
    if (!mIsSorted)
        return static_cast<ArrayIndexT>(mItemCount) + 1;
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    return FirstIndexNotBefore(
        [&](ArrayIndexT i) { return c->CompareToKey(ItemAddress(i), mItemSize, inKey) <= 0; });
}

void LArray::EnsureRoomFor(UInt32 inNewCount)
{
    // Computed in 64 bits, since count times size can exceed 32 bits; more than 0x7FFFFFFF bytes
    // is refused.
    UInt64 need = static_cast<UInt64>(inNewCount) * mItemSize;
    if (need > 0x7FFFFFFF)
        Throw_(memFullErr);
    if (!mItemsH) {
        mItemsH = NewHandle(static_cast<Size>(need));
        if (!mItemsH) ThrowMemError();
        mDataAllocated = static_cast<UInt32>(need);
        // Lock may have been called while there was no block; the lock it asked for is applied
        // now.
        if (mLockCount > 0)
            HLock(mItemsH);
        return;
    }
    if (need <= mDataAllocated)
        return;
    // Grow by half again so that appending stays linear.
    UInt64 want = std::max<UInt64>(need, static_cast<UInt64>(mDataAllocated) + mDataAllocated / 2);
    if (want > 0x7FFFFFFF)
        want = need;
    SetHandleSize(mItemsH, static_cast<Size>(want));
    // If the generous size cannot be had, the exact need is tried before giving up. With 1000
    // bytes held and 1004 needed, 1500 is asked for first, then 1004. When both fail the throw
    // comes before mDataAllocated changes, so the array still describes its old block.
    if (MemError() != noErr && want != need) {
        want = need;
        SetHandleSize(mItemsH, static_cast<Size>(want));
    }
    ThrowIfMemError_();
    mDataAllocated = static_cast<UInt32>(want);
}

// Takes ownership of the handle and disposes of the previous block. Bytes that do not fill a whole
// item count as spare room: 10 bytes of 4-byte items give 2 items, 8 bytes stored and 10
// allocated.
void LArray::AdoptItemsHandle(Handle inItemsHandle)
{
    if (mItemsH && mItemsH != inItemsHandle)
        DisposeHandle(mItemsH);
    UInt32 oldCount = mItemCount;
    mItemsH = inItemsHandle;
    Size size = inItemsHandle ? GetHandleSize(inItemsHandle) : 0;
    mItemCount = mItemSize ? static_cast<UInt32>(size) / mItemSize : 0;
    mDataStored = mItemCount * mItemSize;
    mDataAllocated = static_cast<UInt32>(size);
    mIsSorted = mItemCount < 2;
    if (mLockCount > 0 && mItemsH)
        HLock(mItemsH);
    // Iterators learn that all old items went away and so start again at 1; the adopted items are
    // not announced as insertions.
    if (oldCount)
        ItemsRemoved(oldCount, 1);
}

ArrayIndexT LArray::AddItem(const void* inItem, UInt32 inItemSize)
{
    return InsertItemsAt(1, index_Last, inItem, inItemSize);
}

ArrayIndexT LArray::InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                                  UInt32)
{
    // inItem points to a single item, which is repeated inCount times; null inserts zeroed items
    // instead. With mKeepSorted and an item given, the requested index is ignored.
    if (inCount == 0)
        return index_Bad;
    // The item may lie inside our own block, which may move as it grows.
    std::vector<char> temp;
    if (inItem && mItemsH && inItem >= *mItemsH && inItem < *mItemsH + mDataAllocated) {
        temp.assign(static_cast<const char*>(inItem), static_cast<const char*>(inItem) + mItemSize);
        inItem = temp.data();
    }
    if (mKeepSorted && inItem)
        inAtIndex = FetchInsertIndexOf(inItem);
    if (inAtIndex < 1)
        inAtIndex = 1;
    // An index beyond the end means append: with 3 items, 9 becomes 4.
    if (static_cast<UInt32>(inAtIndex) > mItemCount + 1)
        inAtIndex = static_cast<ArrayIndexT>(mItemCount) + 1;
    if (static_cast<UInt64>(mItemCount) + inCount > 0x7FFFFFFE)
        Throw_(memFullErr);

    EnsureRoomFor(mItemCount + inCount);
    // Read after EnsureRoomFor, which may have moved the block.
    char* base = *mItemsH;
    size_t at = static_cast<size_t>(inAtIndex - 1) * mItemSize;
    // For two 4-byte items inserted at index 2 of three, at is 4, and the 8 bytes behind it move
    // from offset 4 to offset 12.
    size_t moveBytes = mDataStored - at;
    size_t insBytes = static_cast<size_t>(inCount) * mItemSize;
    if (moveBytes)
        std::memmove(base + at + insBytes, base + at, moveBytes);
    for (UInt32 i = 0; i < inCount; ++i) {
        char* dst = base + at + static_cast<size_t>(i) * mItemSize;
        if (inItem)
            std::memcpy(dst, inItem, mItemSize);
        else
            std::memset(dst, 0, mItemSize);
    }
    bool wasSorted = mIsSorted;
    mItemCount += inCount;
    mDataStored += static_cast<UInt32>(insBytes);
    // When FetchInsertIndexOf chose the place the flag stays as it was, because that place keeps a
    // sorted array sorted. In the other cases the neighbours decide.
    if (!mKeepSorted || !inItem)
        mIsSorted = mItemCount < 2 || (wasSorted && InsertedInOrder(inAtIndex, inCount));
    ItemsInserted(inCount, inAtIndex);
    return inAtIndex;
}

Boolean LArray::InsertedInOrder(ArrayIndexT inAtIndex, UInt32 inCount) const
{
    // Without a comparator no order is claimed, so later lookups scan linearly.
    if (!mComparator)
        return false;
    ArrayIndexT last = inAtIndex + static_cast<ArrayIndexT>(inCount) - 1;
    // Checking the two seams is enough, because the new items are copies of one another and the
    // rest was in order before.
    if (inAtIndex > 1 && CompareItems(ItemAddress(inAtIndex - 1), ItemAddress(inAtIndex)) > 0)
        return false;
    if (static_cast<UInt32>(last) < mItemCount &&
        CompareItems(ItemAddress(last), ItemAddress(last + 1)) > 0)
        return false;
    return true;
}

void LArray::RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex)
{
    if (inCount == 0 || !ValidIndex(inAtIndex))
        return;
    // Cuts a count that runs past the end: with 5 items, removing from index 4 takes 2 at most.
    UInt32 avail = mItemCount - static_cast<UInt32>(inAtIndex) + 1;
    if (inCount > avail)
        inCount = avail;
    char* base = *mItemsH;
    size_t at = static_cast<size_t>(inAtIndex - 1) * mItemSize;
    size_t remBytes = static_cast<size_t>(inCount) * mItemSize;
    size_t tail = mDataStored - at - remBytes;
    if (tail)
        std::memmove(base + at, base + at + remBytes, tail);
    mItemCount -= inCount;
    mDataStored -= static_cast<UInt32>(remBytes);
    // Removal cannot disturb an existing order, so the flag needs a change just when fewer than
    // two items remain.
    if (mItemCount < 2)
        mIsSorted = true;
    // Give back room when much more is held than used.
    if (mLockCount == 0 && mDataAllocated > 4096 && mDataAllocated / 2 > mDataStored) {
        // Skipped while locked, since whoever locked the block counts on it staying in place. With
        // 10000 bytes held and 4000 used, the block shrinks to 4000. If the resize fails, the old
        // size stays recorded and the items are unaffected.
        SetHandleSize(mItemsH, static_cast<Size>(mDataStored));
        if (MemError() == noErr)
            mDataAllocated = mDataStored;
    }
    ItemsRemoved(inCount, inAtIndex);
}

void LArray::RemoveAllItemsAfter(ArrayIndexT inAfterIndex)
{
    if (inAfterIndex < 0)
        inAfterIndex = 0;
    if (static_cast<UInt32>(inAfterIndex) < mItemCount)
        RemoveItemsAt(mItemCount - static_cast<UInt32>(inAfterIndex), inAfterIndex + 1);
}

ArrayIndexT LArray::SetItemAt(ArrayIndexT inIndex, const void* inItem, UInt32)
{
    if (!ValidIndex(inIndex))
        return index_Bad;
    // memmove, as inItem may point into this array and overlap the slot.
    std::memmove(ItemAddress(inIndex), inItem, mItemSize);
    if (mKeepSorted) {
        bool before = inIndex > 1 && CompareItems(ItemAddress(inIndex - 1), ItemAddress(inIndex)) > 0;
        bool after = static_cast<UInt32>(inIndex) < mItemCount &&
                     CompareItems(ItemAddress(inIndex), ItemAddress(inIndex + 1)) > 0;
        if (before || after) {
            // The item is saved because RemoveItemsAt shifts others over its slot. InsertItemsAt
            // then finds the sorted place, so the returned index can differ from the one passed
            // in, and iterators see a removal followed by an insertion.
            std::vector<char> temp(static_cast<char*>(ItemAddress(inIndex)),
                                   static_cast<char*>(ItemAddress(inIndex)) + mItemSize);
            RemoveItemsAt(1, inIndex);
            inIndex = InsertItemsAt(1, index_Last, temp.data());
        }
    } else if (mItemCount > 1) {
        // Replacing an item can break the order but is not taken as proof that an unsorted array
        // has become sorted.
        mIsSorted = mIsSorted && InsertedInOrder(inIndex, 1);
    }
    return inIndex;
}

// Removes the first equal item and leaves further duplicates; without a match nothing happens.
void LArray::Remove(const void* inItem, UInt32 inItemSize)
{
    ArrayIndexT index = FetchIndexOf(inItem, inItemSize);
    if (index != index_Bad)
        RemoveItemsAt(1, index);
}

void LArray::SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB)
{
    if (!ValidIndex(inIndexA) || !ValidIndex(inIndexB) || inIndexA == inIndexB)
        return;
    std::vector<char> temp(mItemSize);
    std::memcpy(temp.data(), ItemAddress(inIndexA), mItemSize);
    std::memcpy(ItemAddress(inIndexA), ItemAddress(inIndexB), mItemSize);
    std::memcpy(ItemAddress(inIndexB), temp.data(), mItemSize);
    // The order is given up without comparing, so lookups turn linear until the array is sorted
    // again. Iterators are not told, since no index has shifted.
    if (mItemCount > 1)
        mIsSorted = false;
}

void LArray::MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex)
{
    if (!MoveTarget(inFromIndex, inToIndex))
        return;
    std::vector<char> temp(static_cast<char*>(ItemAddress(inFromIndex)),
                           static_cast<char*>(ItemAddress(inFromIndex)) + mItemSize);
    char* base = *mItemsH;
    size_t from = static_cast<size_t>(inFromIndex - 1) * mItemSize;
    size_t to = static_cast<size_t>(inToIndex - 1) * mItemSize;
    // inToIndex is the item's final position. Moving 2 to 4 in A B C D E shifts C and D down one
    // place and gives A C D B E.
    if (inFromIndex < inToIndex)
        std::memmove(base + from, base + from + mItemSize, to - from);
    else
        std::memmove(base + to + mItemSize, base + to, from - to);
    std::memcpy(base + to, temp.data(), mItemSize);
    mIsSorted = false;
    // Reported in this order because inToIndex counts positions with the item already taken out.
    // An iterator standing on the moved item loses its current item.
    ItemsRemoved(1, inFromIndex);
    ItemsInserted(1, inToIndex);
}

bool LArray::MoveTarget(ArrayIndexT& ioFromIndex, ArrayIndexT& ioToIndex) const
{
    if (!ValidIndex(ioFromIndex))
        return false;
    // A target past the end is pulled back to the last item, so 9 becomes 5 in an array of five. A
    // false result means nothing would move, and MoveItem then leaves data, flag and iterators
    // alone.
    if (ioToIndex == index_Last || static_cast<UInt32>(ioToIndex) > mItemCount)
        ioToIndex = static_cast<ArrayIndexT>(mItemCount);
    if (ioToIndex < 1)
        ioToIndex = 1;
    return ioFromIndex != ioToIndex;
}

// Calls nest: the first one locks the block and the matching last Unlock frees it. Surplus Unlock
// calls are ignored.
void LArray::Lock()
{
    if (mLockCount++ == 0 && mItemsH)
        HLock(mItemsH);
}

void LArray::Unlock()
{
    if (mLockCount > 0 && --mLockCount == 0 && mItemsH)
        HUnlock(mItemsH);
}

void LArray::SetComparator(LComparator* inComparator, Boolean inTakeOwnership)
{
    if (inComparator != mComparator) {
        if (mOwnsComparator && !IsSharedComparator(mComparator))
            delete mComparator;
        mComparator = inComparator;
        // Nothing is known about the order under the new comparator. Passing the same comparator
        // again skips this and changes the ownership alone.
        mIsSorted = mItemCount < 2;
    }
    mOwnsComparator = inTakeOwnership;
    if (mKeepSorted && !mIsSorted)
        Sort();
}

void LArray::SetKeepSorted(Boolean inKeepSorted)
{
    mKeepSorted = inKeepSorted;
    if (mKeepSorted && !mIsSorted)
        Sort();
}

void LArray::Sort()
{
    ShellSort();
    mIsSorted = true;
}

void LArray::ShellSort()
{
    // Also protects the access to *mItemsH below, as an empty array may have no block.
    if (mItemCount < 2)
        return;
    // Gaps 1, 4, 13, 40, ... (h = 3h + 1).
    UInt32 gap = 1;
    // For 20 items the limit is 6, so gap goes 1, 4, 13 and stops. The passes then use 13, 4 and
    // 1, and the integer division 1 / 3 = 0 ends the loop.
    while (gap < mItemCount / 3)
        gap = 3 * gap + 1;
    std::vector<char> temp(mItemSize);
    // Held through the whole sort, so a comparator must not add to, remove from or resize this
    // array.
    char* base = *mItemsH;
    const size_t sz = mItemSize;
    for (; gap > 0; gap /= 3) {
        for (UInt32 i = gap; i < mItemCount; ++i) {
            std::memcpy(temp.data(), base + i * sz, sz);
            UInt32 j = i;
            // j >= gap must be tested first, because j and gap are unsigned and j - gap would
            // wrap. Items equal to temp are not passed within a pass, yet the long gaps can still
            // reorder equal items.
            while (j >= gap && CompareItems(base + (j - gap) * sz, temp.data()) > 0) {
                std::memcpy(base + j * sz, base + (j - gap) * sz, sz);
                j -= gap;
            }
            if (j != i)
                std::memcpy(base + j * sz, temp.data(), sz);
        }
    }
}

void LArray::AdjustAllocation(UInt32 inExtraItems, UInt32)
{
    // Sets the room to exactly the present items plus inExtraItems, so it may shrink the block as
    // well as grow it, but it cannot cut off stored items.
    UInt64 want = (static_cast<UInt64>(mItemCount) + inExtraItems) * mItemSize;
    if (want > 0x7FFFFFFF)
        Throw_(memFullErr);
    if (!mItemsH) {
        mItemsH = NewHandle(static_cast<Size>(want));
        if (!mItemsH) ThrowMemError();
        if (mLockCount > 0)
            HLock(mItemsH);
    } else {
        SetHandleSize(mItemsH, static_cast<Size>(want));
        ThrowIfMemError_();
    }
    mDataAllocated = static_cast<UInt32>(want);
}

void LArray::AttachIterator(LArrayIterator* inIterator)
{
    // An iterator is listed once at most; listed twice it would shift its position twice per
    // change.
    if (std::find(mIterators.begin(), mIterators.end(), inIterator) == mIterators.end())
        mIterators.push_back(inIterator);
}

void LArray::DetachIterator(LArrayIterator* inIterator)
{
    auto it = std::find(mIterators.begin(), mIterators.end(), inIterator);
    if (it != mIterators.end())
        mIterators.erase(it);
}

void LArray::ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex)
{
    for (LArrayIterator* it : mIterators)
        it->ItemsInserted(inCount, inAtIndex);
}

void LArray::ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex)
{
    for (LArrayIterator* it : mIterators)
        it->ItemsRemoved(inCount, inAtIndex);
}

// ---------------------------------------------------------------------------
// LArrayIterator

LArrayIterator::LArrayIterator(const LArray& inArray, ArrayIndexT inPosition)
    : mArray(const_cast<LArray*>(&inArray)), mCurrIndex(0), mNextIndex(1)
{
    // Attaching changes the array's list of iterators, hence the const_cast; iterating does not
    // alter the items.
    mArray->AttachIterator(this);
    ResetTo(inPosition);
}

LArrayIterator::~LArrayIterator()
{
    if (mArray)
        mArray->DetachIterator(this);
}

// mCurrIndex 0 means no current item, and mNextIndex is where Next will go. After ResetTo(3), Next
// gives item 3 and Previous item 2; after from_End, Previous gives the last item.
void LArrayIterator::ResetTo(ArrayIndexT inPosition)
{
    mCurrIndex = 0;
    if (!mArray) {
        mNextIndex = 1;
        return;
    }
    ArrayIndexT count = static_cast<ArrayIndexT>(mArray->GetCount());
    if (inPosition == from_End || inPosition > count)
        mNextIndex = count + 1;
    else if (inPosition < 1)
        mNextIndex = 1;
    else
        mNextIndex = inPosition;
}

Boolean LArrayIterator::Current(void* outItem)
{
    if (!mArray || mCurrIndex < 1)
        return false;
    return mArray->FetchItemAt(mCurrIndex, outItem);
}

Boolean LArrayIterator::Next(void* outItem)
{
    if (!mArray)
        return false;
    ArrayIndexT count = static_cast<ArrayIndexT>(mArray->GetCount());
    if (mNextIndex >= 1 && mNextIndex <= count) {
        mCurrIndex = mNextIndex;
        mNextIndex = mCurrIndex + 1;
        // outItem may be null to step without copying.
        if (outItem)
            mArray->FetchItemAt(mCurrIndex, outItem);
        return true;
    }
    // Stands behind the last item, so a following Previous returns that item again.
    mCurrIndex = 0;
    mNextIndex = count + 1;
    return false;
}

Boolean LArrayIterator::Previous(void* outItem)
{
    if (!mArray)
        return false;
    ArrayIndexT count = static_cast<ArrayIndexT>(mArray->GetCount());
    // With no current item the iterator stands in a gap before mNextIndex, so the item just below
    // it is the previous one.
    ArrayIndexT prev = mCurrIndex != 0 ? mCurrIndex - 1 : mNextIndex - 1;
    if (prev >= 1 && prev <= count) {
        mCurrIndex = prev;
        mNextIndex = prev + 1;
        if (outItem)
            mArray->FetchItemAt(mCurrIndex, outItem);
        return true;
    }
    mCurrIndex = 0;
    mNextIndex = 1;
    return false;
}

void LArrayIterator::ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex)
{
    ArrayIndexT n = static_cast<ArrayIndexT>(inCount);
    // With current 3 and next 4, two items inserted at 3 make them 5 and 6, so the same item stays
    // current. Inserted at 4 they change neither index and are visited next.
    if (mCurrIndex != 0 && inAtIndex <= mCurrIndex)
        mCurrIndex += n;
    // Items inserted at the next position are visited; earlier ones are not.
    if (inAtIndex < mNextIndex)
        mNextIndex += n;
}

void LArrayIterator::ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex)
{
    ArrayIndexT n = static_cast<ArrayIndexT>(inCount);
    // With current 5 and next 6, removing 2 items at 2 makes last 3, and both indices drop by 2 to
    // 3 and 4.
    ArrayIndexT last = inAtIndex + n - 1;
    if (mCurrIndex != 0) {
        if (mCurrIndex >= inAtIndex && mCurrIndex <= last) {
            // The current item is gone: stand in the gap it left.
            mCurrIndex = 0;
            // Next then returns the item that followed the removed ones, and Previous the one
            // before them, so a loop may delete its current item without skipping another.
            mNextIndex = inAtIndex;
            return;
        }
        if (mCurrIndex > last)
            mCurrIndex -= n;
    }
    if (mNextIndex > last)
        mNextIndex -= n;
    else if (mNextIndex > inAtIndex)
        mNextIndex = inAtIndex;
}
