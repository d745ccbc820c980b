/*
 * Stores items of differing sizes back to back in one block and finds each through a second block
 * of running offsets, where an item's size is the gap between two neighbouring offsets. Insertion
 * and removal shift the tail of both blocks and then tell the iterators, once counts and offsets
 * agree again. Reordering works on copies of the items and writes both blocks anew, because
 * swapping items of unequal size would move everything between them. The sorted flag steers where
 * new items go, so each change of content or order also has to settle that flag. Raw pointers into
 * either block hold only until the next resize.
 */
#include "Platform/Framework/LVariableArray.h"

#include "Platform/Framework/LComparator.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The block may move when a handle is resized, so this pointer has to be fetched again after any
// resize.
UInt32* Offsets(Handle h) { return reinterpret_cast<UInt32*>(*h); }

// Sets a block's size, or throws the memory error.
void Resize(Handle h, UInt64 size)
{
    // The limit is tested in 64 bits, before the cast can cut the value down.
    if (size > 0x7FFFFFFF)
        Throw_(memFullErr);
    SetHandleSize(h, static_cast<Size>(size));
    // SetHandleSize returns nothing; its failure shows only in MemError, which must be read before
    // another memory call replaces it.
    if (MemError() != noErr)
        ThrowMemError();
}

}  // namespace

LVariableArray::LVariableArray(LComparator* inComparator, Boolean inKeepSorted)
    : LArray(0, inComparator, inKeepSorted), mItemOffsetsH(nullptr)
{
    // An empty array still holds one offset, the end at 0, so that count + 1 offsets is true from
    // the start.
    mItemOffsetsH = NewHandleClear(sizeof(UInt32));
    if (!mItemOffsetsH)
        ThrowMemError();
}

// Delegating completes an empty array first, so if AdoptHandles throws, the destructor runs and
// frees the initial offsets block. The sorted flag is set after AdoptHandles because that resets
// it, and keep-sorted comes last, when items and flag are both in place.
LVariableArray::LVariableArray(Handle inItemsHandle, Handle inOffsetsHandle,
                               LComparator* inComparator, Boolean inIsSorted,
                               Boolean inKeepSorted)
    : LVariableArray(inComparator, false)
{
    AdoptHandles(inItemsHandle, inOffsetsHandle);
    mIsSorted = inIsSorted || mItemCount < 2;
    SetKeepSorted(inKeepSorted);
}

// Copies count + 1 offsets, so the end of the last item comes along too.
LVariableArray::LVariableArray(const LVariableArray& inOriginal)
    : LArray(inOriginal), mItemOffsetsH(nullptr)
{
    Size size = static_cast<Size>((inOriginal.mItemCount + 1) * sizeof(UInt32));
    mItemOffsetsH = NewHandle(size);
    if (!mItemOffsetsH)
        ThrowMemError();
    std::memcpy(*mItemOffsetsH, *inOriginal.mItemOffsetsH, static_cast<size_t>(size));
}

LVariableArray& LVariableArray::operator=(const LVariableArray& inOriginal)
{
    if (this == &inOriginal)
        return *this;
    // The copy is made first, so running out of memory there leaves this array as it was. After
    // the swap the old offsets block belongs to the local copy and is disposed of with it.
    LVariableArray copy(inOriginal);
    LArray::operator=(copy);
    std::swap(mItemOffsetsH, copy.mItemOffsetsH);
    return *this;
}

LVariableArray::~LVariableArray()
{
    if (mItemOffsetsH)
        DisposeHandle(mItemOffsetsH);
}

// Takes ownership of both blocks and derives all bookkeeping from them. For example, offsets 0, 3,
// 8 (12 bytes) with a 10-byte items block give 12 / 4 - 1 = 2 items of 3 and 5 bytes, 8 bytes
// stored and 10 allocated.
void LVariableArray::AdoptHandles(Handle inItemsHandle, Handle inOffsetsHandle)
{
    // Check first: the array keeps its old contents when the blocks do not
    // describe each other, and the caller keeps the blocks.
    Size itemsSize = inItemsHandle ? GetHandleSize(inItemsHandle) : 0;
    Size offSize = inOffsetsHandle ? GetHandleSize(inOffsetsHandle) : 0;
    if (inOffsetsHandle) {
        if (offSize < static_cast<Size>(sizeof(UInt32)) || offSize % sizeof(UInt32) != 0)
            Throw_(err_BadStreamData);
        const UInt32* off = Offsets(inOffsetsHandle);
        UInt32 n = static_cast<UInt32>(offSize / sizeof(UInt32));
        if (off[0] != 0)
            Throw_(err_BadStreamData);
        // Equal neighbours are accepted and mean an empty item. A falling offset is refused
        // because sizes are unsigned differences and would wrap to huge values.
        for (UInt32 i = 1; i < n; ++i) {
            if (off[i] < off[i - 1])
                Throw_(err_BadStreamData);
        }
        // The items block may be longer than the last offset; the surplus counts as spare room for
        // later insertions.
        if (off[n - 1] > static_cast<UInt32>(itemsSize))
            Throw_(err_BadStreamData);
    } else if (itemsSize > 0) {
        // Without offsets, only an absent or zero-length items block makes sense, and the result
        // is an empty array.
        Throw_(err_BadStreamData);
    }

    UInt32 oldCount = mItemCount;
    // A block passed back in that the array already owns must survive, hence the comparison before
    // each disposal.
    if (mItemsH && mItemsH != inItemsHandle)
        DisposeHandle(mItemsH);
    if (mItemOffsetsH && mItemOffsetsH != inOffsetsHandle)
        DisposeHandle(mItemOffsetsH);
    mItemsH = inItemsHandle;
    mItemOffsetsH = inOffsetsHandle;
    if (!mItemOffsetsH) {
        mItemOffsetsH = NewHandleClear(sizeof(UInt32));
        if (!mItemOffsetsH)
            ThrowMemError();
    }
    mItemCount = static_cast<UInt32>(GetHandleSize(mItemOffsetsH) / sizeof(UInt32)) - 1;
    mDataStored = Offsets(mItemOffsetsH)[mItemCount];
    mDataAllocated = static_cast<UInt32>(itemsSize);
    // Nothing is known about the order of adopted items, so only fewer than two count as sorted.
    mIsSorted = mItemCount < 2;
    // Locks taken on the array outlive the exchange of blocks, so the new items block has to be
    // locked as well.
    if (mLockCount > 0 && mItemsH)
        HLock(mItemsH);
    // Iterators learn that all the old items are gone; the adopted ones are not announced as
    // insertions.
    if (oldCount)
        ItemsRemoved(oldCount, 1);
}

// Does no range check. Valid arguments are 1 to count + 1, the last giving the end of the data,
// which is why a size can be taken as OffsetAt(i + 1) - OffsetAt(i) even for the last item.
UInt32 LVariableArray::OffsetAt(ArrayIndexT inIndex) const
{
    return Offsets(mItemOffsetsH)[inIndex - 1];
}

// A result of 0 means either an invalid index or an item that really is empty.
UInt32 LVariableArray::GetItemSize(ArrayIndexT inIndex) const
{
    if (!ValidIndex(inIndex))
        return 0;
    return OffsetAt(inIndex + 1) - OffsetAt(inIndex);
}

void* LVariableArray::GetItemPtr(ArrayIndexT inIndex) const
{
    if (!ValidIndex(inIndex))
        return nullptr;
    return *mItemsH + OffsetAt(inIndex);
}

// Copies the whole item whatever its size, so outItem needs room for GetItemSize bytes.
Boolean LVariableArray::FetchItemAt(ArrayIndexT inIndex, void* outItem) const
{
    if (!ValidIndex(inIndex))
        return false;
    UInt32 size = OffsetAt(inIndex + 1) - OffsetAt(inIndex);
    if (size)
        std::memcpy(outItem, *mItemsH + OffsetAt(inIndex), size);
    return true;
}

Boolean LVariableArray::FetchItemAt(ArrayIndexT inIndex, void* outItem, UInt32& ioItemSize) const
{
    if (!ValidIndex(inIndex))
        return false;
    UInt32 size = OffsetAt(inIndex + 1) - OffsetAt(inIndex);
    // With a 10-byte item and ioItemSize 4, four bytes are copied and ioItemSize comes back as 10,
    // which shows the caller that the item was cut. A null outItem just asks for the size.
    UInt32 n = std::min(size, ioItemSize);
    if (n && outItem)
        std::memcpy(outItem, *mItemsH + OffsetAt(inIndex), n);
    ioItemSize = size;
    return true;
}

// Walks from the front even when the array is sorted, so among equal items the lowest index is
// returned.
ArrayIndexT LVariableArray::FetchIndexOf(const void* inItem, UInt32 inItemSize) const
{
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    for (UInt32 i = 1; i <= mItemCount; ++i) {
        ArrayIndexT idx = static_cast<ArrayIndexT>(i);
        if (c->IsEqualTo(*mItemsH + OffsetAt(idx), inItem, GetItemSize(idx), inItemSize))
            return idx;
    }
    return index_Bad;
}

ArrayIndexT LVariableArray::FetchIndexOfKey(const void* inKey) const
{
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    for (UInt32 i = 1; i <= mItemCount; ++i) {
        ArrayIndexT idx = static_cast<ArrayIndexT>(i);
        // The key is handed over without a size; its layout is a matter between caller and
        // comparator.
        if (c->IsEqualToKey(*mItemsH + OffsetAt(idx), GetItemSize(idx), inKey))
            return idx;
    }
    return index_Bad;
}

ArrayIndexT LVariableArray::FetchInsertIndexOf(const void* inItem, UInt32 inItemSize) const
{
    // Without a known order there is no place to look for, so the answer is the end; InsertItemsAt
    // then appends even when mKeepSorted is set.
    if (!mIsSorted)
        return static_cast<ArrayIndexT>(mItemCount) + 1;
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    return FirstIndexNotBefore([&](ArrayIndexT i) {
        // Using <= 0 counts equal items as lying before the new one, so a duplicate goes after its
        // equals: 3 into 1, 3, 3, 5 gets index 4.
        return c->Compare(*mItemsH + OffsetAt(i), inItem, GetItemSize(i), inItemSize) <= 0;
    });
}

ArrayIndexT LVariableArray::FetchInsertIndexOfKey(const void* inKey) const
{
    if (!mIsSorted)
        return static_cast<ArrayIndexT>(mItemCount) + 1;
    const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
    return FirstIndexNotBefore([&](ArrayIndexT i) {
        return c->CompareToKey(*mItemsH + OffsetAt(i), GetItemSize(i), inKey) <= 0;
    });
}

ArrayIndexT LVariableArray::InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex,
                                          const void* inItem, UInt32 inItemSize)
{
    if (inCount == 0)
        return index_Bad;
    // inItem may point into this array's own block, which is about to be resized and shifted, so
    // the bytes are copied out first.
    std::vector<char> temp;
    if (inItem && inItemSize) {
        temp.assign(static_cast<const char*>(inItem), static_cast<const char*>(inItem) + inItemSize);
        inItem = temp.data();
    }
    // A null item has nothing to compare, so it stays at the index the caller asked for.
    if (mKeepSorted && inItem)
        inAtIndex = FetchInsertIndexOf(inItem, inItemSize);
    if (inAtIndex < 1)
        inAtIndex = 1;
    if (static_cast<UInt32>(inAtIndex) > mItemCount + 1)
        inAtIndex = static_cast<ArrayIndexT>(mItemCount) + 1;

    // Sums are formed in 64 bits so that a large count times size is caught by the limit below and
    // does not wrap.
    UInt64 addBytes = static_cast<UInt64>(inCount) * inItemSize;
    UInt64 newStored = mDataStored + addBytes;
    UInt64 newCount = static_cast<UInt64>(mItemCount) + inCount;
    if (newStored > 0x7FFFFFFF || (newCount + 1) * sizeof(UInt32) > 0x7FFFFFFF)
        Throw_(memFullErr);

    if (!mItemsH) {
        mItemsH = NewHandle(static_cast<Size>(newStored));
        if (!mItemsH)
            ThrowMemError();
        mDataAllocated = static_cast<UInt32>(newStored);
        if (mLockCount > 0)
            HLock(mItemsH);
    } else if (newStored > mDataAllocated) {
        // Grows by at least half to keep repeated insertions from resizing each time: with 100
        // bytes allocated, a need of 104 asks for 150, a need of 200 for 200. If the larger size
        // cannot be had, the exact need is tried before giving up.
        UInt64 want = std::max<UInt64>(newStored, mDataAllocated + mDataAllocated / 2);
        if (want > 0x7FFFFFFF)
            want = newStored;
        SetHandleSize(mItemsH, static_cast<Size>(want));
        if (MemError() != noErr) {
            want = newStored;
            Resize(mItemsH, want);
        }
        mDataAllocated = static_cast<UInt32>(want);
    }
    // Both blocks are enlarged before any byte or offset moves, so a failure here leaves items and
    // count intact.
    Resize(mItemOffsetsH, (newCount + 1) * sizeof(UInt32));

    UInt32* off = Offsets(mItemOffsetsH);
    UInt32 at = off[inAtIndex - 1];
    char* base = *mItemsH;
    if (mDataStored > at)
        std::memmove(base + at + addBytes, base + at, mDataStored - at);
    for (UInt32 i = 0; i < inCount; ++i) {
        char* dst = base + at + static_cast<size_t>(i) * inItemSize;
        if (inItem)
            std::memcpy(dst, inItem, inItemSize);
        else if (inItemSize)
            std::memset(dst, 0, inItemSize);
    }
    // Shift the offsets from the insertion point on, then fill the new ones.
    for (UInt32 k = mItemCount + 1; k >= static_cast<UInt32>(inAtIndex); --k)
        off[k - 1 + inCount] = off[k - 1] + static_cast<UInt32>(addBytes);
    // Two 4-byte items put at index 2 into offsets 0, 3, 8 first move the tail to 11 and 16, then
    // fill in 3 and 7, giving 0, 3, 7, 11, 16.
    for (UInt32 i = 0; i < inCount; ++i)
        off[inAtIndex - 1 + i] = at + i * inItemSize;

    bool wasSorted = mIsSorted;
    mItemCount = static_cast<UInt32>(newCount);
    mDataStored = static_cast<UInt32>(newStored);
    // An item placed by FetchInsertIndexOf leaves the sorted flag as it was. Otherwise the
    // inserted copies are identical, so only the two seams, before the first and after the last,
    // need comparing; without an own comparator the order counts as lost.
    if (!mKeepSorted || !inItem) {
        bool inOrder = false;
        if (wasSorted && mComparator) {
            const LComparator* c = mComparator;
            ArrayIndexT last = inAtIndex + static_cast<ArrayIndexT>(inCount) - 1;
            inOrder = !(inAtIndex > 1 && c->Compare(GetItemPtr(inAtIndex - 1), GetItemPtr(inAtIndex),
                                                    GetItemSize(inAtIndex - 1),
                                                    GetItemSize(inAtIndex)) > 0) &&
                      !(static_cast<UInt32>(last) < mItemCount &&
                        c->Compare(GetItemPtr(last), GetItemPtr(last + 1), GetItemSize(last),
                                   GetItemSize(last + 1)) > 0);
        }
        mIsSorted = mItemCount < 2 || inOrder;
    }
    ItemsInserted(inCount, inAtIndex);
    return inAtIndex;
}

void LVariableArray::RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex)
{
    if (inCount == 0 || !ValidIndex(inAtIndex))
        return;
    UInt32 avail = mItemCount - static_cast<UInt32>(inAtIndex) + 1;
    if (inCount > avail)
        inCount = avail;
    UInt32* off = Offsets(mItemOffsetsH);
    UInt32 from = off[inAtIndex - 1];
    UInt32 to = off[inAtIndex - 1 + inCount];
    UInt32 removed = to - from;
    if (mDataStored > to)
        std::memmove(*mItemsH + from, *mItemsH + to, mDataStored - to);
    // Runs upwards because each offset moves to a lower slot. Removing two items at index 2 from
    // 0, 3, 7, 11, 16 drops 8 bytes, so 11 and 16 become 3 and 8.
    for (UInt32 k = static_cast<UInt32>(inAtIndex) + inCount; k <= mItemCount + 1; ++k)
        off[k - 1 - inCount] = off[k - 1] - removed;
    mItemCount -= inCount;
    mDataStored -= removed;
    // The offsets block is trimmed to count + 1 entries, while the items block keeps its size and
    // mDataAllocated, leaving the freed bytes for later insertions.
    SetHandleSize(mItemOffsetsH, static_cast<Size>((mItemCount + 1) * sizeof(UInt32)));
    if (mItemCount < 2)
        mIsSorted = true;
    ItemsRemoved(inCount, inAtIndex);
}

ArrayIndexT LVariableArray::SetItemAt(ArrayIndexT inIndex, const void* inItem,
                                      UInt32 inItemSize)
{
    if (!ValidIndex(inIndex))
        return index_Bad;
    // Copied before the removal, which may overwrite the bytes if inItem points into this array.
    std::vector<char> temp(static_cast<const char*>(inItem),
                           static_cast<const char*>(inItem) + inItemSize);
    // Replace in place: take the old item out without telling iterators, so
    // an iterator standing on it stays there.
    std::vector<LArrayIterator*> iterators;
    iterators.swap(mIterators);
    Boolean keep = mKeepSorted;
    // Keep-sorted is off during the exchange so that the insertion goes to inIndex and is not
    // placed by order.
    mKeepSorted = false;
    try {
        RemoveItemsAt(1, inIndex);
        InsertItemsAt(1, inIndex, temp.data(), inItemSize);
    } catch (...) {
        mKeepSorted = keep;
        iterators.swap(mIterators);
        throw;
    }
    mKeepSorted = keep;
    iterators.swap(mIterators);
    if (mKeepSorted && !mIsSorted) {
        RemoveItemsAt(1, inIndex);
        inIndex = InsertItemsAt(1, index_Last, temp.data(), inItemSize);
    }
    return inIndex;
}

// Expects the items from CopyAllItems in a new order. Neither block is resized and mDataStored is
// not updated, so the total number of bytes must match what is stored.
void LVariableArray::SetItemsSorted(const std::vector<std::vector<char>>& inItems)
{
    // Rewrites both blocks in the given order; count and sizes are unchanged.
    UInt32* off = Offsets(mItemOffsetsH);
    UInt32 pos = 0;
    for (size_t i = 0; i < inItems.size(); ++i) {
        off[i] = pos;
        if (!inItems[i].empty())
            std::memcpy(*mItemsH + pos, inItems[i].data(), inItems[i].size());
        pos += static_cast<UInt32>(inItems[i].size());
    }
    // The closing offset marks the end of the last item.
    off[inItems.size()] = pos;
}

std::vector<std::vector<char>> LVariableArray::CopyAllItems() const
{
    std::vector<std::vector<char>> items(mItemCount);
    for (UInt32 i = 0; i < mItemCount; ++i) {
        const char* p = static_cast<const char*>(GetItemPtr(static_cast<ArrayIndexT>(i + 1)));
        items[i].assign(p, p + GetItemSize(static_cast<ArrayIndexT>(i + 1)));
    }
    return items;
}

void LVariableArray::SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB)
{
    if (!ValidIndex(inIndexA) || !ValidIndex(inIndexB) || inIndexA == inIndexB)
        return;
    std::vector<std::vector<char>> items = CopyAllItems();
    std::swap(items[inIndexA - 1], items[inIndexB - 1]);
    SetItemsSorted(items);
    // The flag drops without comparing, so later insertions are appended until the array is sorted
    // again.
    mIsSorted = false;
}

void LVariableArray::MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex)
{
    if (!MoveTarget(inFromIndex, inToIndex))
        return;
    std::vector<std::vector<char>> items = CopyAllItems();
    std::vector<char> moved = std::move(items[inFromIndex - 1]);
    items.erase(items.begin() + (inFromIndex - 1));
    // inToIndex is the position after the item has been taken out: moving item 1 to 3 in A, B, C,
    // D leaves B, C, D, then gives B, C, A, D.
    items.insert(items.begin() + (inToIndex - 1), std::move(moved));
    SetItemsSorted(items);
    mIsSorted = false;
    // Iterators see the move as a removal followed by an insertion, in the same order as the
    // indexes were applied.
    ItemsRemoved(1, inFromIndex);
    ItemsInserted(1, inToIndex);
}

void LVariableArray::Sort()
{
    if (mItemCount >= 2) {
        const LComparator* c = mComparator ? mComparator : LComparator::GetComparator();
        std::vector<std::vector<char>> items(mItemCount);
        for (UInt32 i = 0; i < mItemCount; ++i) {
            char* p = static_cast<char*>(GetItemPtr(static_cast<ArrayIndexT>(i + 1)));
            items[i].assign(p, p + GetItemSize(static_cast<ArrayIndexT>(i + 1)));
        }
        // Shell sort (gaps 1, 4, 13, ...), as the fixed-size array does.
        UInt32 n = mItemCount;
        UInt32 gap = 1;
        // For 20 items the gap climbs 1, 4, 13 and stops, as 13 is not below 20 / 3 = 6; the
        // passes then use 13, 4 and 1. The last pass with gap 1 is what guarantees the order.
        while (gap < n / 3)
            gap = 3 * gap + 1;
        for (; gap > 0; gap /= 3) {
            for (UInt32 i = gap; i < n; ++i) {
                std::vector<char> t = std::move(items[i]);
                UInt32 j = i;
                while (j >= gap &&
                       c->Compare(items[j - gap].data(), t.data(),
                                  static_cast<UInt32>(items[j - gap].size()),
                                  static_cast<UInt32>(t.size())) > 0) {
                    items[j] = std::move(items[j - gap]);
                    j -= gap;
                }
                items[j] = std::move(t);
            }
        }
        SetItemsSorted(items);
    }
    mIsSorted = true;
}

// Sets the items block to exactly the stored bytes plus inExtraData, so a call with 0 also gives
// back spare room. The item count is ignored because InsertItemsAt sizes the offsets block itself.
void LVariableArray::AdjustAllocation(UInt32, UInt32 inExtraData)
{
    UInt64 want = static_cast<UInt64>(mDataStored) + inExtraData;
    if (!mItemsH) {
        mItemsH = NewHandle(static_cast<Size>(want));
        if (!mItemsH)
            ThrowMemError();
        if (mLockCount > 0)
            HLock(mItemsH);
    } else {
        Resize(mItemsH, want);
    }
    mDataAllocated = static_cast<UInt32>(want);
}
