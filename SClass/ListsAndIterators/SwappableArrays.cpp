/*
 * Converts array items between host byte order and the big-endian order used in streams. The array
 * classes walk their items and leave the swapping of one item to a virtual method that each
 * subclass supplies for its layout. Writing swaps a copy, so the live array stays in host order;
 * reading takes over the handle from the stream and swaps it in place. Swapping twice restores a
 * value, so both directions share the same code. Arrays with items of varying length also carry an
 * offset table, which must be in host order whenever items are located.
 */
#include "SClass/ListsAndIterators/SwappableArrays.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

// Writes the byte count, then the bytes, the form the read methods take back with ReadHandle. A
// count of zero has no bytes after it, and callers write -1 in its place when there is no block.
void SwpWriteBlockForm(LStream& stream, const void* bytes, SInt32 count)
{
    stream << count;
    if (count > 0)
        stream.WriteBlock(bytes, count);
}

// Owns a handle read from a stream until it is handed on.
struct SwpHandleGuard {
    // Disposes of the handle if an exception leaves the reader early; Release gives up ownership
    // once an array has taken it.
    Handle h = nullptr;
    ~SwpHandleGuard()
    {
        if (h)
            DisposeHandle(h);
    }
    Handle Release()
    {
        Handle r = h;
        h = nullptr;
        return r;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Records

void STCF_4ValueInt16::SwapSelf()
{
    for (SInt16& v : value)
        SwpBig16(&v);
}

void STCF_4ValueInt16::PutSelf(SCommonStreamIO& stream) const
{
    for (SInt16 v : value)
        stream << v;
}

void STableCellFormat::PutSelf(SCommonStreamIO& stream) const
{
    // The order must follow the record's memory layout, because GetSelf reads the record back as
    // one block.
    stream << backgroundColor << textStyle;
    for (UInt8 b : borderColor)
        stream << b;
    borderWidth.PutSelf(stream);
    sides2.PutSelf(stream);
    textMargin.PutSelf(stream);
    stream << hJustification << vJustification;
}

void STableCellFormat::GetSelf(LStream& stream)
{
    // A short record would leave garbage: read it whole or fail.
    unsigned char bytes[sizeof(STableCellFormat)];
    stream.ReadBlock(bytes, sizeof bytes);
    std::memcpy(static_cast<void*>(this), bytes, sizeof bytes);
    SwapSelfBigToHost();
}

void STableCellFormat::SwapSelfHostToBig()
{
    // Only these three groups of 16-bit values are swapped; the remaining fields are left alone.
    borderWidth.SwapSelf();
    sides2.SwapSelf();
    textMargin.SwapSelf();
}

void STableCellFormat::SwapSelfBigToHost()
{
    SwapSelfHostToBig();
}

void SwapSVColumnHostToBig(SVColumn* column)
{
    if (!column)
        return;
    SwpBig16(&column->tabPosition);
    SwpBig16(&column->columnWidth);
}

void SwapSVColumnBigToHost(SVColumn* column)
{
    SwapSVColumnHostToBig(column);
}

// ---------------------------------------------------------------------------
// SwappableArray

SwappableArray::SwappableArray(UInt32 itemSize, LComparator* comparator, Boolean keepSorted)
    : LArray(itemSize, comparator, keepSorted)
{
}

SwappableArray::~SwappableArray() = default;

// The default suits items without multi-byte fields; other item types need an override.
void SwappableArray::SwapItem(char*) const {}

void SwappableArray::SwapAll(char* items, UInt32 count) const
{
    if (!items)
        return;
    for (UInt32 i = 0; i < count; ++i)
        SwapItem(items + static_cast<size_t>(i) * mItemSize);
}

void SwappableArray::SwapDataBigToHost()
{
    if (mItemsH)
        SwapAll(*mItemsH, mItemCount);
}

void SwappableArray::SwapDataHostToBig()
{
    if (mItemsH)
        SwapAll(*mItemsH, mItemCount);
}

void SwappableArray::WriteBigEndian(LStream& stream) const
{
    // An empty array is written as -1, which leaves ReadBigEndian without a handle and so with an
    // empty array.
    if (mItemCount == 0 || !mItemsH) {
        stream << static_cast<SInt32>(-1);
        return;
    }
    const size_t bytes = static_cast<size_t>(mItemCount) * mItemSize;
    // Three 4-byte items give a copy of 12 bytes; swapping mItemsH itself would spoil the array
    // for its users.
    std::vector<char> copy(*mItemsH, *mItemsH + bytes);
    SwapAll(copy.data(), mItemCount);
    SwpWriteBlockForm(stream, copy.data(), static_cast<SInt32>(bytes));
}

void SwappableArray::ReadBigEndian(LStream& stream)
{
    SwpHandleGuard block;
    // Reading comes before the removal, so a read that throws leaves the old items in place.
    stream.ReadHandle(block.h);
    RemoveAllItemsAfter(0);
    if (!block.h)
        return;
    AdoptItemsHandle(block.Release());
    // Must follow the adoption, since it works on the array's own handle and item count.
    SwapDataBigToHost();
}

// Both stream types share one format, so data written through either can be read through the
// other.
void SwappableArray::WriteSelf(SCommonStreamIO& stream) const { WriteBigEndian(stream); }
void SwappableArray::WriteSelf(LHandleStream& stream) const { WriteBigEndian(stream); }
void SwappableArray::ReadSelf(SCommonStreamIO& stream) { ReadBigEndian(stream); }
void SwappableArray::ReadSelf(LHandleStream& stream) { ReadBigEndian(stream); }

void SwappableSInt32Array::SwapItem(char* item) const
{
    SwpBig32(item);
}

void SwappableColorLArray::SwapItem(char* item) const
{
    SwpBig16(item);
    SwpBig16(item + 2);
    SwpBig16(item + 4);
}

void SwappableLeafDivArray::SwapItem(char* item) const
{
    // Covers bytes 0 to 15 of the item as four 32-bit values.
    for (int k = 0; k < 4; ++k)
        SwpBig32(item + 4 * k);
}

void SwappableTraitsArray::SwapItem(char* item) const
{
    // size, style, justification, mode, colour, font number; the name stays.
    for (int k = 0; k < 8; ++k)
        SwpBig16(item + 2 * k);
}

void SwappableTableCellArray::SwapItem(char* item) const
{
    // Swaps twelve 16-bit values, at offsets 6 to 28; bytes 0 to 5 and those from 30 on are
    // untouched.
    for (int off = 6; off <= 28; off += 2)
        SwpBig16(item + off);
}

// ---------------------------------------------------------------------------
// SwappableVariableArray

SwappableVariableArray::SwappableVariableArray(LComparator* comparator, unsigned char keepSorted)
    : LVariableArray(comparator, keepSorted)
{
}

SwappableVariableArray::~SwappableVariableArray() = default;

void SwappableVariableArray::SwapItem(char*, UInt32) const {}

// Needs count + 1 offsets, because item i runs from offsets[i] to offsets[i + 1]: offsets 0, 5, 12
// describe items of 5 and 7 bytes. A span that runs backwards or past the block is skipped.
void SwappableVariableArray::SwapItems(char* items, UInt32 itemsSize, const UInt32* offsets, UInt32 count) const
{
    if (!items || !offsets)
        return;
    for (UInt32 i = 0; i < count; ++i) {
        const UInt32 start = offsets[i];
        const UInt32 end = offsets[i + 1];
        if (start <= end && end <= itemsSize)
            SwapItem(items + start, end - start);
    }
}

void SwappableVariableArray::SwapDataBigToHost()
{
    if (mItemsH && mItemOffsetsH)
        SwapItems(*mItemsH, static_cast<UInt32>(GetHandleSize(mItemsH)),
                  reinterpret_cast<const UInt32*>(*mItemOffsetsH), mItemCount);
}

void SwappableVariableArray::SwapDataHostToBig()
{
    // Call this before SwapOffsetsHostToBig, as the offsets must still be readable; in the other
    // direction the offsets are swapped first.
    SwapDataBigToHost();
}

void SwappableVariableArray::SwapOffsetsHostToBig()
{
    if (!mItemOffsetsH)
        return;
    const UInt32 n = static_cast<UInt32>(GetHandleSize(mItemOffsetsH)) / 4;
    // One offset more than the items, limited to what the handle holds: with 3 items and a 32-byte
    // handle, 4 of the 8 entries are swapped.
    const UInt32 swapCount = mItemCount + 1 < n ? mItemCount + 1 : n;
    for (UInt32 i = 0; i < swapCount; ++i)
        SwpBig32(*mItemOffsetsH + 4 * static_cast<size_t>(i));
}

void SwappableVariableArray::SwapOffsetsBigToHost()
{
    SwapOffsetsHostToBig();
}

void SwappableVariableArray::WriteSelf(SCommonStreamIO& stream) const
{
    // Swap a copy: the items first, while the offsets that find them are
    // still in host order, then the offsets.
    const UInt32 count = mItemCount;
    std::vector<UInt32> offsets;
    if (mItemOffsetsH) {
        const UInt32 n = static_cast<UInt32>(GetHandleSize(mItemOffsetsH)) / 4;
        const UInt32 keep = count + 1 < n ? count + 1 : n;
        offsets.assign(reinterpret_cast<const UInt32*>(*mItemOffsetsH),
                       reinterpret_cast<const UInt32*>(*mItemOffsetsH) + keep);
    }
    std::vector<char> items;
    if (mItemsH) {
        // The last offset marks the end of the used bytes, so spare room in the block is not
        // written.
        UInt32 used = (!offsets.empty() && count < offsets.size()) ? offsets[count] : 0;
        const UInt32 have = static_cast<UInt32>(GetHandleSize(mItemsH));
        if (used > have)
            used = have;
        items.assign(*mItemsH, *mItemsH + used);
        // Items are swapped only when the table is complete, since SwapItems reads one offset past
        // the last item.
        if (offsets.size() == static_cast<size_t>(count) + 1)
            SwapItems(items.data(), used, offsets.data(), count);
    }
    for (UInt32& o : offsets)
        SwpBig32(&o);

    if (mItemsH)
        SwpWriteBlockForm(stream, items.data(), static_cast<SInt32>(items.size()));
    else
        stream << static_cast<SInt32>(-1);
    if (mItemOffsetsH)
        SwpWriteBlockForm(stream, offsets.data(), static_cast<SInt32>(offsets.size() * 4));
    else
        stream << static_cast<SInt32>(-1);
}

void SwappableVariableArray::ReadSelf(SCommonStreamIO& stream)
{
    SwpHandleGuard items;
    SwpHandleGuard offsets;
    // Both blocks are read before the old items are removed, so a failed read changes nothing; a
    // throw after the removal leaves the array empty.
    stream.ReadHandle(items.h);
    stream.ReadHandle(offsets.h);
    RemoveAllItemsAfter(0);
    if (!items.h)
        return;

    // Offsets to host order, then check that they describe the items block
    // before any item is looked at.
    const Size offsetBytes = offsets.h ? GetHandleSize(offsets.h) : 0;
    // Even a table for no items has one offset, the closing one.
    if (offsetBytes < 4)
        Throw_(err_BadStreamData);
    const UInt32 n = static_cast<UInt32>(offsetBytes) / 4;
    UInt32* off = reinterpret_cast<UInt32*>(*offsets.h);
    for (UInt32 i = 0; i < n; ++i)
        SwpBig32(&off[i]);
    const UInt32 itemsSize = static_cast<UInt32>(GetHandleSize(items.h));
    // Offsets must start at zero, never decrease and stay within the block: for 12 bytes of items,
    // 0, 5, 12 passes and 0, 5, 14 throws.
    if (off[0] != 0)
        Throw_(err_BadStreamData);
    for (UInt32 i = 1; i < n; ++i)
        if (off[i] < off[i - 1] || off[i] > itemsSize)
            Throw_(err_BadStreamData);
    // Drops a partial entry at the end. The off pointer is not used after this, as resizing may
    // move the block.
    if (offsetBytes % 4 != 0)
        SetHandleSize(offsets.h, static_cast<Size>(n) * 4);

    AdoptHandles(items.h, offsets.h);   // the blocks stay ours if it refuses them
    items.Release();
    offsets.Release();
    SwapDataBigToHost();
}

// ---------------------------------------------------------------------------
// Typed arrays

void SwappableParmTransArray::SwapOne(ParameterTransformation& item) const
{
    // Each field is swapped by address, so a multi-byte field added to the struct needs its own
    // line here.
    SwpBig32(&item.XFactor);
    SwpBig32(&item.YFactor);
    SwpBig32(&item.Pivot);
}

void SwappableColorTSArray::SwapOne(RGBColor& item) const
{
    SwpBig16(&item.red);
    SwpBig16(&item.green);
    SwpBig16(&item.blue);
}

void SwappableAxisScalingArray::SwapOne(AxisScaling& item) const
{
    SwpBig32(&item.minimum);
    SwpBig32(&item.maximum);
}

void SwappableSVColumnArray::SwapOne(SVColumn& item) const
{
    // Shares the column routine, so single records and arrays keep the same byte order.
    SwapSVColumnHostToBig(&item);
}
