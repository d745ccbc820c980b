#pragma once
// Arrays of small fixed-layout records whose items are host order in memory
// and big-endian in every stream. Each class carries the swap rule of its
// record; writing swaps a copy (the array never changes), reading replaces
// the items and swaps them to host order. The bytes of a record that the
// rule does not name are written unchanged, in memory order.
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LVariableArray.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/ParameterTransformation.h"
#include "SClass/ListsAndIterators/TSArray.h"

#include <bit>
#include <cstddef>

// Host order <-> big-endian for one field in place (nothing on big-endian
// hosts). Each is its own inverse.
inline void SwpBig16(void* p)
{
    if constexpr (std::endian::native == std::endian::little)
        QyReverseBytes(p, 2);
}
inline void SwpBig32(void* p)
{
    if constexpr (std::endian::native == std::endian::little)
        QyReverseBytes(p, 4);
}
inline void SwpBig64(void* p)
{
    if constexpr (std::endian::native == std::endian::little)
        QyReverseBytes(p, 8);
}

class LComparator;
class LHandleStream;
class SCommonStreamIO;

// ---------------------------------------------------------------------------
// Records

// A node of a division tree: the parameter split at a channel into two leaves.
struct LeafDivision {
    SInt32 parameter;     // index into the tree's parameter names
    SInt32 channel1024;   // the split on a 1024-channel scale
    SInt32 lowerLeaf;
    SInt32 upperLeaf;
};
static_assert(sizeof(LeafDivision) == 16);

static_assert(sizeof(TextTraitsRecord) == 272);
static_assert(offsetof(TextTraitsRecord, color) == 8 && offsetof(TextTraitsRecord, fontNumber) == 14 &&
              offsetof(TextTraitsRecord, fontName) == 16);

// Four side values of a table cell, in hundredths (-1 = the table's default).
struct STCF_4ValueInt16 {
    SInt16 value[4];

    void SwapSelf();
    // Four 16-bit big-endian values in order.
    void PutSelf(SCommonStreamIO& stream) const;
};
static_assert(sizeof(STCF_4ValueInt16) == 8);

// Per-cell format of the table renderer.
struct STableCellFormat {
    UInt8 backgroundColor;     // 0 = default, else 1-based index into the colour list
    UInt8 textStyle;           // 0 = default
    UInt8 borderColor[4];
    STCF_4ValueInt16 borderWidth;
    STCF_4ValueInt16 sides2;
    STCF_4ValueInt16 textMargin;
    SInt8 hJustification;      // -1 = default
    SInt8 vJustification;      // -1 = default

    // The 32 bytes in record order, side values big-endian.
    void PutSelf(SCommonStreamIO& stream) const;
    // Reads 32 bytes and turns the side values to host order.
    void GetSelf(LStream& stream);
    void SwapSelfHostToBig();
    void SwapSelfBigToHost();
};
static_assert(sizeof(STableCellFormat) == 32);
static_assert(offsetof(STableCellFormat, borderWidth) == 6 && offsetof(STableCellFormat, hJustification) == 30);

// Axis scaling of a graph: automatic flag, then the limits.
struct AxisScaling {
    UInt8 autoScale;
    UInt8 pad[3];
    float minimum;
    float maximum;
};
static_assert(sizeof(AxisScaling) == 12 && offsetof(AxisScaling, minimum) == 4);

// One column of the workspace window's column layout.
struct SVColumn {
    SInt16 tabPosition;
    SInt16 columnWidth;
    SInt8 justification;
    UInt8 columnType;
    Str63 heading;
};
static_assert(sizeof(SVColumn) == 70 && offsetof(SVColumn, heading) == 6);

void SwapSVColumnHostToBig(SVColumn* column);
void SwapSVColumnBigToHost(SVColumn* column);

// ---------------------------------------------------------------------------
// On the framework's fixed-size array

class SwappableArray : public LArray {
public:
    explicit SwappableArray(UInt32 itemSize, LComparator* comparator = nullptr, Boolean keepSorted = false);
    SwappableArray(const SwappableArray& other) = default;
    SwappableArray& operator=(const SwappableArray& other) = default;
    ~SwappableArray() override;

    // A big-endian copy of the items as one handle block (absent when empty).
    virtual void WriteSelf(SCommonStreamIO& stream) const;
    virtual void WriteSelf(LHandleStream& stream) const;
    // Swap every item by the subclass's rule (nothing in this class).
    virtual void SwapDataBigToHost();
    virtual void SwapDataHostToBig();

    // Replaces the items with the block read (count = size / item size).
    void ReadSelf(SCommonStreamIO& stream);
    void ReadSelf(LHandleStream& stream);

protected:
    // Turns one item between host and big-endian order (its own inverse).
    virtual void SwapItem(char* item) const;
    void SwapAll(char* items, UInt32 count) const;

private:
    void WriteBigEndian(LStream& stream) const;
    void ReadBigEndian(LStream& stream);
};

class SwappableSInt32Array : public SwappableArray {
public:
    explicit SwappableSInt32Array(LComparator* comparator = nullptr, Boolean keepSorted = false)
        : SwappableArray(sizeof(SInt32), comparator, keepSorted) {}

protected:
    void SwapItem(char* item) const override;
};

class SwappableColorLArray : public SwappableArray {
public:
    explicit SwappableColorLArray(LComparator* comparator = nullptr, Boolean keepSorted = false)
        : SwappableArray(sizeof(RGBColor), comparator, keepSorted) {}

protected:
    void SwapItem(char* item) const override;
};

class SwappableLeafDivArray : public SwappableArray {
public:
    explicit SwappableLeafDivArray(LComparator* comparator = nullptr, Boolean keepSorted = false)
        : SwappableArray(sizeof(LeafDivision), comparator, keepSorted) {}

protected:
    void SwapItem(char* item) const override;
};

class SwappableTraitsArray : public SwappableArray {
public:
    explicit SwappableTraitsArray(LComparator* comparator = nullptr, Boolean keepSorted = false)
        : SwappableArray(sizeof(TextTraitsRecord), comparator, keepSorted) {}

protected:
    void SwapItem(char* item) const override;
};

class SwappableTableCellArray : public SwappableArray {
public:
    explicit SwappableTableCellArray(LComparator* comparator = nullptr, Boolean keepSorted = false)
        : SwappableArray(sizeof(STableCellFormat), comparator, keepSorted) {}

protected:
    void SwapItem(char* item) const override;
};

// ---------------------------------------------------------------------------
// On the framework's variable-size array

class SwappableVariableArray : public LVariableArray {
public:
    SwappableVariableArray(LComparator* comparator, unsigned char keepSorted);
    SwappableVariableArray(const SwappableVariableArray& other) = default;
    SwappableVariableArray& operator=(const SwappableVariableArray& other) = default;
    ~SwappableVariableArray() override;

    // The items block, then the offsets block, both big-endian copies.
    virtual void WriteSelf(SCommonStreamIO& stream) const;
    virtual void SwapDataBigToHost();
    virtual void SwapDataHostToBig();

    void ReadSelf(SCommonStreamIO& stream);
    void SwapOffsetsHostToBig();
    void SwapOffsetsBigToHost();

protected:
    // Turns one item of size bytes between host and big-endian order.
    virtual void SwapItem(char* item, UInt32 size) const;
    // Swaps every item of an items block described by host-order offsets.
    void SwapItems(char* items, UInt32 itemsSize, const UInt32* offsets, UInt32 count) const;
};


// ---------------------------------------------------------------------------
// On the system's typed array: the stream form of SArray, items big-endian

template <class T>
class SwappableTSArray : public TSArray<T> {
public:
    explicit SwappableTSArray(SInt32 initialCapacity = 0) : TSArray<T>(initialCapacity) {}

    void WriteSelf(LStream& stream) const override
    {
        TSArray<T> copy(*this);
        SwapItems(copy.GetData(), copy.GetCount());
        copy.TrimStorage();
        copy.SArray::WriteSelf(stream);
    }
    void SwapDataBigToHost() override { SwapItems(this->GetData(), this->GetCount()); }
    void SwapDataHostToBig() override { SwapItems(this->GetData(), this->GetCount()); }

protected:
    bool ItemsStoredLittleEndian() const override { return false; }
    virtual void SwapOne(T& item) const = 0;

private:
    void SwapItems(T* items, SInt32 n) const
    {
        for (SInt32 i = 0; i < n; ++i)
            SwapOne(items[i]);
    }
};

class SwappableParmTransArray : public SwappableTSArray<ParameterTransformation> {
public:
    explicit SwappableParmTransArray(SInt32 initialCapacity = 0) : SwappableTSArray(initialCapacity) {}

protected:
    void SwapOne(ParameterTransformation& item) const override;
};

class SwappableColorTSArray : public SwappableTSArray<RGBColor> {
public:
    explicit SwappableColorTSArray(SInt32 initialCapacity = 0) : SwappableTSArray(initialCapacity) {}

protected:
    void SwapOne(RGBColor& item) const override;
};

class SwappableAxisScalingArray : public SwappableTSArray<AxisScaling> {
public:
    explicit SwappableAxisScalingArray(SInt32 initialCapacity = 0) : SwappableTSArray(initialCapacity) {}

protected:
    void SwapOne(AxisScaling& item) const override;
};

class SwappableSVColumnArray : public SwappableTSArray<SVColumn> {
public:
    explicit SwappableSVColumnArray(SInt32 initialCapacity = 0) : SwappableTSArray(initialCapacity) {}

protected:
    void SwapOne(SVColumn& item) const override;
};
