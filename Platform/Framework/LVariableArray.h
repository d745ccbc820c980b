#pragma once
// The framework's array of items of different sizes: the items lie one after
// another in the items block, and an offsets block holds count + 1 unsigned
// 32-bit offsets (the start of every item and the end of the last).
#include "Platform/Framework/LArray.h"

class LVariableArray : public LArray {
public:
    explicit LVariableArray(LComparator* inComparator = nullptr, Boolean inKeepSorted = false);
    // Takes over both blocks; the count is the offsets' size / 4 - 1. Throws
    // err_BadStreamData when the offsets do not describe the items block.
    LVariableArray(Handle inItemsHandle, Handle inOffsetsHandle,
                   LComparator* inComparator = nullptr, Boolean inIsSorted = false,
                   Boolean inKeepSorted = false);
    LVariableArray(const LVariableArray& inOriginal);
    LVariableArray& operator=(const LVariableArray& inOriginal);
    ~LVariableArray() override;

    UInt32 GetItemSize(ArrayIndexT inIndex = index_First) const override;
    Handle GetOffsetsHandle() const { return mItemOffsetsH; }

    void* GetItemPtr(ArrayIndexT inIndex) const override;
    Boolean FetchItemAt(ArrayIndexT inIndex, void* outItem) const override;
    // Copies at most ioItemSize bytes; ioItemSize returns the item's size.
    Boolean FetchItemAt(ArrayIndexT inIndex, void* outItem, UInt32& ioItemSize) const override;

    ArrayIndexT FetchIndexOf(const void* inItem, UInt32 inItemSize = 0) const override;
    ArrayIndexT FetchIndexOfKey(const void* inKey) const override;
    ArrayIndexT FetchInsertIndexOf(const void* inItem, UInt32 inItemSize = 0) const override;
    ArrayIndexT FetchInsertIndexOfKey(const void* inKey) const override;

    ArrayIndexT InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                              UInt32 inItemSize = 0) override;
    void RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex) override;
    ArrayIndexT SetItemAt(ArrayIndexT inIndex, const void* inItem,
                          UInt32 inItemSize = 0) override;

    void SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB) override;
    void MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex) override;

    void Sort() override;
    void AdjustAllocation(UInt32 inExtraItems, UInt32 inExtraData = 0) override;

protected:
    UInt32 OffsetAt(ArrayIndexT inIndex) const;  // start of item inIndex (1-based)
    // Replaces both blocks (validated as by the constructor).
    void AdoptHandles(Handle inItemsHandle, Handle inOffsetsHandle);
    void SetItemsSorted(const std::vector<std::vector<char>>& inItems);
    // A copy of every item, in order.
    std::vector<std::vector<char>> CopyAllItems() const;

    Handle mItemOffsetsH;
};
