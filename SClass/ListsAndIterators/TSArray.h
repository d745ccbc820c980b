#pragma once
// Typed access to SArray, and the sortable variant.
#include "SClass/ListsAndIterators/SArray.h"

#include <bit>
#include <cstring>
#include <type_traits>

// Reverses the bytes of one value in place.
inline void QyReverseBytes(void* p, size_t n)
{
    unsigned char* b = static_cast<unsigned char*>(p);
    for (size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j) {
        unsigned char t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

// Stored byte order of the items of a plain typed array: little-endian, field
// by field. Only used on big-endian hosts (on little-endian hosts the stored
// form is the memory form). Numbers, enums and pointers swap whole; a record
// type streamed in a plain TSArray needs a specialisation swapping its fields.
template <class T, class Enable = void>
struct TSArrayItemOrder {
    static void SwapLittleHost(T&)
    {
        static_assert(sizeof(T) == 0, "specialise TSArrayItemOrder for this record");
    }
};

template <class T>
struct TSArrayItemOrder<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                                            std::is_pointer_v<T>>> {
    static void SwapLittleHost(T& v) { QyReverseBytes(&v, sizeof(T)); }
};

template <>
struct TSArrayItemOrder<Point> {
    static void SwapLittleHost(Point& p)
    {
        QyReverseBytes(&p.v, 2);
        QyReverseBytes(&p.h, 2);
    }
};

template <>
struct TSArrayItemOrder<Rect> {
    static void SwapLittleHost(Rect& r)
    {
        QyReverseBytes(&r.top, 2);
        QyReverseBytes(&r.left, 2);
        QyReverseBytes(&r.bottom, 2);
        QyReverseBytes(&r.right, 2);
    }
};

template <>
struct TSArrayItemOrder<RGBColor> {
    static void SwapLittleHost(RGBColor& c)
    {
        QyReverseBytes(&c.red, 2);
        QyReverseBytes(&c.green, 2);
        QyReverseBytes(&c.blue, 2);
    }
};

template <class T>
class TSArray : public SArray {
    // Items are moved, zero-filled and streamed as raw bytes.
    static_assert(std::is_trivially_copyable_v<T>, "TSArray items must be plain data");

public:
    explicit TSArray(SInt32 initialCapacity = 0) { SArray::Initialize(initialCapacity, false, sizeof(T)); }
    TSArray(const TSArray& other) : SArray()
    {
        SArray::Initialize(0, false, sizeof(T));
        Duplicate(other);
    }
    TSArray& operator=(const TSArray& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~TSArray() override = default;

    using SArray::CopyFrom;
    using SArray::InsertItem;

    // Item index, growing the array when index is at or past the count.
    virtual T& operator[](SInt32 index) { return *static_cast<T*>(GetPointerTo(index)); }
    // Reading an existing item; never grows.
    const T& operator[](SInt32 index) const { return *static_cast<const T*>(ExistingItem(index)); }
    // The last item; an empty array first gets a zero item 0.
    virtual T& Last() { return (*this)[fCount > 0 ? fCount - 1 : 0]; }
    virtual void InsertItem(SInt32 index, const T& item)
    {
        T copy = item;   // item may lie in this array's storage, which may move
        SArray::InsertItem(index, &copy);
    }
    virtual void CopyFrom(const TSArray<T>& other) { Duplicate(other); }
    virtual void CopyFromNoClear(const TSArray<T>& other) { DuplicateNoClear(other); }

    // The items, for loops that do not grow the array (null without storage).
    T* GetData() const { return static_cast<T*>(GetStorage()); }

    void WriteSelf(LStream& stream) const override
    {
        if constexpr (std::endian::native == std::endian::little) {
            SArray::WriteSelf(stream);
        } else {
            TSArray<T> copy(*this);
            T* p = copy.GetData();
            for (SInt32 i = 0; i < copy.fCapacity; ++i)
                TSArrayItemOrder<T>::SwapLittleHost(p[i]);
            copy.SArray::WriteSelf(stream);
        }
    }

    bool StreamFrom(LStream& stream) override
    {
        bool ok = SArray::StreamFrom(stream);
        if constexpr (std::endian::native != std::endian::little) {
            if (ItemsStoredLittleEndian()) {
                T* p = GetData();
                for (SInt32 i = 0; i < fCount; ++i)
                    TSArrayItemOrder<T>::SwapLittleHost(p[i]);
            }
        }
        return ok;
    }

protected:
    // False for the arrays that store their items big-endian.
    virtual bool ItemsStoredLittleEndian() const { return true; }

private:
    const void* ExistingItem(SInt32 index) const;
};

// Fails the index check unless 0 <= index < count.
[[noreturn]] void SArrayBadConstIndex(const char* file, SInt32 line);

template <class T>
const void* TSArray<T>::ExistingItem(SInt32 index) const
{
    if (index < 0 || index >= fCount)
        SArrayBadConstIndex(__FILE__, __LINE__);
    return ItemAddress(index);
}

template <class T>
class TSortableSArray : public TSArray<T> {
public:
    explicit TSortableSArray(SInt32 initialCapacity = 0) : TSArray<T>(initialCapacity) {}

    // Sorts items first..last (inclusive) in place with < and > of T.
    void QuickSort(SInt32 first, SInt32 last, bool ascending)
    {
        if (first < 0 || last >= this->fCount || first >= last)
            return;
        SortRange(this->GetData(), first, last, ascending);
    }

    // One quicksort pass over a[first..last] around its middle item: on
    // return a[first..outJ] and a[outI..last] are the parts still to sort.
    static void PartitionRange(T* a, SInt32 first, SInt32 last, bool ascending,
                               SInt32& outI, SInt32& outJ)
    {
        SInt32 i = first;
        SInt32 j = last;
        const T pivot = a[first + (last - first) / 2];
        while (i <= j) {
            if (ascending) {
                while (a[i] < pivot) ++i;
                while (a[j] > pivot) --j;
            } else {
                while (a[i] > pivot) ++i;
                while (a[j] < pivot) --j;
            }
            if (i <= j) {
                T t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        outI = i;
        outJ = j;
    }

private:
    static void SortRange(T* a, SInt32 first, SInt32 last, bool ascending)
    {
        while (first < last) {
            SInt32 i, j;
            PartitionRange(a, first, last, ascending, i, j);
            // Recurse into the smaller part and loop on the larger, so the
            // depth stays logarithmic.
            if (j - first < last - i) {
                if (first < j) SortRange(a, first, j, ascending);
                first = i;
            } else {
                if (i < last) SortRange(a, i, last, ascending);
                last = j;
            }
        }
    }
};
