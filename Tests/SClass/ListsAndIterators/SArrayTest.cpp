/*
 * Exercises a growable array held in a handle, its typed and sortable wrappers, its stream form,
 * and a plain owned block of items. The array keeps a count of live items and a larger or equal
 * capacity, and most tests check how an operation changes the two separately. Indexing at or past
 * the count grows the array, so the tests look at unused slots through the raw storage instead. A
 * global build flag sets how far past the end an index may reach, and the fixture therefore
 * controls it around each array test. Stream tests write or fill a handle stream, put its marker
 * back at the start, and read into another array.
 */
#include "SClass/ListsAndIterators/SArray.h"
#include "SClass/ListsAndIterators/StPtrTNoCheck.h"
#include "SClass/ListsAndIterators/TSArray.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Utilities/AppGlobals.h"
#include "Tests/SClass/ListsAndIterators/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Restores the build flag that sets the index limit after each test.
class SArrayTest : public ::testing::Test {
protected:
    // The test framework runs TearDown even when an assertion ends a test early, so a test may
    // turn the flag on without affecting later ones.
    void SetUp() override { mSavedBeta = betaTestVersion; betaTestVersion = false; }
    void TearDown() override { betaTestVersion = mSavedBeta; }
    bool mSavedBeta = false;
};

// Item sizes of 12 and 32 bytes, with char, reach each of the growth rules tested below.
struct Medium {
    char bytes[12];
};
struct Large {
    char bytes[32];
};

// A capacity is recorded only when it differs from the last one, so the result lists one entry per
// growth. The bare index expression is what appends the item.
template <class T>
std::vector<SInt32> CapacitiesWhileAppending(int n)
{
    TSArray<T> a;
    std::vector<SInt32> caps;
    for (int i = 0; i < n; ++i) {
        a[SArray::NextNewElement];
        if (caps.empty() || caps.back() != a.GetCapacity())
            caps.push_back(a.GetCapacity());
    }
    return caps;
}

// Works on bytes, from count * item size up to capacity * item size. A full array has no such
// bytes and passes.
bool SlotsPastCountAreZero(const SArray& a)
{
    const char* p = static_cast<const char*>(a.GetStorage());
    for (SInt32 i = a.GetCount() * a.GetItemSize(); i < a.GetCapacity() * a.GetItemSize(); ++i)
        if (p[i] != 0)
            return false;
    return true;
}

} // namespace

TEST_F(SArrayTest, GrowthSlackDependsOnItemSize)
{
    // Small items get the larger of 10 slots and a fifth of the needed count, rounded down: the
    // first item gives 1 + 10 = 11, and the 56th gives 56 + 11 = 67. For 12-byte items the 61st
    // gives 61 + 6 = 67.
    EXPECT_EQ(CapacitiesWhileAppending<char>(200),
              (std::vector<SInt32>{11, 22, 33, 44, 55, 67, 81, 98, 118, 142, 171, 206}));
    // 9 to 16 bytes: 5 slots or 5%; above 16 bytes: exactly what is asked.
    EXPECT_EQ(CapacitiesWhileAppending<Medium>(70), (std::vector<SInt32>{6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 67, 74}));
    EXPECT_EQ(CapacitiesWhileAppending<Large>(4), (std::vector<SInt32>{1, 2, 3, 4}));
}

TEST_F(SArrayTest, NextNewElementAppendsAZeroItem)
{
    TSArray<double> a;
    EXPECT_EQ(a.GetStorage(), nullptr);
    double& d = a[SArray::NextNewElement];
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.GetCapacity(), 11);
    a[SArray::NextNewElement] = 7.5;
    EXPECT_EQ(a[1], 7.5);
}

TEST_F(SArrayTest, IndexingPastTheEndGrowsWithinLimits)
{
    {
        TSArray<SInt32> a;
        // Items 0 to 14 come into being as zeros along with item 15.
        a[15] = 3;
        EXPECT_EQ(a.GetCount(), 16);
        for (SInt32 i = 0; i < 15; ++i)
            EXPECT_EQ(a[i], 0);
    }
    // With the flag on, the reach is much shorter: on an empty array index 15 is refused and index
    // 10 accepted. The refused call must leave the count at 0, which is why the count is checked
    // between the two.
    betaTestVersion = true;
    TSArray<SInt32> a;
    EXPECT_EQ(FailedCheckText([&] { a[15]; }), "false");
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(FailedCheckText([&] { a[10]; }), "");
    EXPECT_EQ(a.GetCount(), 11);
    EXPECT_EQ(FailedCheckText([&] { a[-1]; }), "idx >= 0 or idx == SArray::NextNewElement");

    betaTestVersion = false;
    TSArray<char> b;
    EXPECT_EQ(FailedCheckText([&] { b[10000001]; }), "false");
}

TEST_F(SArrayTest, LastCreatesItemZeroOnAnEmptyArray)
{
    TSArray<SInt32> a;
    // Asking for the last item of an empty array changes it: the count goes from 0 to 1. Code that
    // only wants to look must test the count first.
    EXPECT_EQ(a.Last(), 0);
    EXPECT_EQ(a.GetCount(), 1);
    a[4] = 9;
    EXPECT_EQ(a.Last(), 9);
}

TEST_F(SArrayTest, InsertAndDeleteKeepOrderAndZeroTheVacatedSlot)
{
    TSArray<SInt32> a;
    for (SInt32 v : {10, 20, 30})
        a[SArray::NextNewElement] = v;
    // The steps give 5 10 20 30, then 5 10 15 20 30, and inserting at the count appends 35.
    a.InsertItem(0, 5);
    a.InsertItem(2, 15);
    a.InsertItem(a.GetCount(), 35);
    std::vector<SInt32> got(a.GetData(), a.GetData() + a.GetCount());
    EXPECT_EQ(got, (std::vector<SInt32>{5, 10, 15, 20, 30, 35}));

    // Inserting an item of the array itself, while the array grows.
    TSArray<SInt32> b;
    for (SInt32 i = 0; i < 11; ++i)
        b[SArray::NextNewElement] = i + 100;
    // Makes sure there is no spare slot, so the insert below has to grow the storage.
    ASSERT_EQ(b.GetCount(), b.GetCapacity());
    // The argument refers to slot 10 of the storage being shifted. Were it read after the shift,
    // it would give 109, the item that moved up from slot 9, instead of 110.
    b.InsertItem(0, b[10]);
    EXPECT_EQ(b[0], 110);

    a.DeleteItem(1);
    a.DeleteItem(a.GetCount());   // at the count: ignored
    a.DeleteItem(-1);             // negative: ignored
    got.assign(a.GetData(), a.GetData() + a.GetCount());
    EXPECT_EQ(got, (std::vector<SInt32>{5, 15, 20, 30, 35}));
    EXPECT_TRUE(SlotsPastCountAreZero(a));

    // An insert may name the count itself, since that appends, but nothing beyond it.
    EXPECT_EQ(FailedCheckText([&] { a.InsertItem(a.GetCount() + 1, 1); }), "idx >= 0 and idx <= GetCount()");
}

TEST_F(SArrayTest, FetchIndexOfComparesBytes)
{
    TSArray<Point> a;
    a[0] = Point{1, 2};
    a[1] = Point{3, 4};
    a[2] = Point{3, 4};
    Point p{3, 4};
    Point q{4, 3};
    // Of two equal items the first is found. The comparison is by raw bytes, so for an item type
    // with padding, two items with equal fields could still differ.
    EXPECT_EQ(a.FetchIndexOf(&p), 1);
    EXPECT_EQ(a.FetchIndexOf(&q), -1);
}

TEST_F(SArrayTest, LockingGuardsClearAndAdopt)
{
    TSArray<SInt32> a;
    // An extra Unlock must not take the count below 0, because -1 has its own meaning: locked for
    // life.
    a.Unlock();
    EXPECT_EQ(a.GetLockCount(), 0);
    a.Lock();   // no storage: nothing to lock
    EXPECT_EQ(a.GetLockCount(), 0);
    a[0] = 1;
    a.Lock();
    a.Lock();
    // Locks nest, so the handle stays locked until the second Unlock.
    EXPECT_EQ(a.GetLockCount(), 2);
    EXPECT_TRUE(IsHandleLocked(a.GetItemsHandle()));
    // Clearing or adopting would replace storage that a lock holder may still point into. The
    // check refuses counts above 0 only, so an array locked for life, at -1, passes it.
    EXPECT_EQ(FailedCheckText([&] { a.Clear(); }), "fLockCount <= 0");
    EXPECT_EQ(FailedCheckText([&] { a.AdoptAsContents(nullptr); }), "fLockCount <= 0");
    a.Unlock();
    a.Unlock();
    EXPECT_FALSE(IsHandleLocked(a.GetItemsHandle()));
    a.Clear();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetItemsHandle(), nullptr);

    // Locked for life: stays locked through growth, and may be cleared.
    SArray b;
    b.Initialize(0, true, 4);
    EXPECT_EQ(b.GetLockCount(), -1);
    b.GetPointerTo(30);
    EXPECT_TRUE(IsHandleLocked(b.GetItemsHandle()));
    b.Lock();
    EXPECT_EQ(b.GetLockCount(), -1);
    EXPECT_EQ(FailedCheckText([&] { b.Clear(); }), "");
}

TEST_F(SArrayTest, DuplicateAndDuplicateNoClear)
{
    TSArray<SInt32> src;
    for (SInt32 v : {1, 2, 3})
        src[SArray::NextNewElement] = v;
    TSArray<SInt32> dst;
    for (SInt32 v : {9, 9, 9, 9, 9})
        dst[SArray::NextNewElement] = v;

    TSArray<SInt32> noClear(dst);
    // The five nines become 1 2 3 9 9 with a count of 3. Slot 3 is then read through GetData,
    // because indexing it would grow the array.
    noClear.CopyFromNoClear(src);
    EXPECT_EQ(noClear.GetCount(), 3);
    EXPECT_EQ(noClear[2], 3);
    EXPECT_EQ(noClear.GetData()[3], 9);   // slots past the count keep what they held

    dst.CopyFrom(src);
    EXPECT_EQ(dst.GetCount(), 3);
    EXPECT_EQ(dst.GetCapacity(), 13);   // 3 + 10 slack
    EXPECT_TRUE(SlotsPastCountAreZero(dst));
    // Writing to the copy shows that the two arrays do not share storage.
    dst[0] = 100;
    EXPECT_EQ(src[0], 1);
}

TEST_F(SArrayTest, TrimToAndTrimStorageAndEmptyOut)
{
    TSArray<SInt32> a;
    for (SInt32 v : {1, 2, 3, 4})
        a[SArray::NextNewElement] = v;
    // Lowers the count and zeroes the dropped items but keeps the 11 slots. TrimStorage then cuts
    // the handle to 2 items of 4 bytes, 8 in all.
    a.TrimTo(2);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetCapacity(), 11);
    EXPECT_TRUE(SlotsPastCountAreZero(a));
    a.TrimStorage();
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_EQ(GetHandleSize(a.GetItemsHandle()), 8);
    // Keeps the storage with its capacity of 2, where Clear would leave no handle.
    a.EmptyOut();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_TRUE(SlotsPastCountAreZero(a));
}

TEST_F(SArrayTest, AdoptAsContentsCountsWholeItems)
{
    TSArray<SInt32> a;
    a[0] = 5;
    // Ten bytes hold two whole 4-byte items, and the 2 bytes left over count for nothing. The
    // array takes this very handle, not a copy, so the test must not dispose of it.
    Handle h = NewHandle(10);
    std::memset(*h, 0, 10);
    a.AdoptAsContents(h);
    EXPECT_EQ(a.GetItemsHandle(), h);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetCapacity(), 2);
}

TEST_F(SArrayTest, QuickSortSortsARangeInEitherDirection)
{
    // Holds repeated and negative values, so equal keys are sorted too.
    const std::vector<SInt32> values = {5, -3, 9, 9, 0, 12, -7, 4, 4, 1, 8};
    struct Case {
        SInt32 first, last;
        bool ascending;
    };
    // Both ends of a range are included, hence the last + 1 given to std::sort. For 2..7 the items
    // 9 9 0 12 -7 4 become -7 0 4 9 9 12. The whole array is compared, so a change outside the
    // range also fails.
    for (Case c : {Case{0, 10, true}, Case{0, 10, false}, Case{2, 7, true}, Case{3, 3, true}}) {
        TSortableSArray<SInt32> a;
        for (SInt32 v : values)
            a[SArray::NextNewElement] = v;
        a.QuickSort(c.first, c.last, c.ascending);
        std::vector<SInt32> expected = values;
        if (c.ascending)
            std::sort(expected.begin() + c.first, expected.begin() + c.last + 1);
        else
            std::sort(expected.begin() + c.first, expected.begin() + c.last + 1, std::greater<SInt32>());
        EXPECT_EQ(std::vector<SInt32>(a.GetData(), a.GetData() + a.GetCount()), expected)
            << c.first << ".." << c.last << (c.ascending ? " up" : " down");
    }

    TSortableSArray<double> big;
    // Multiplying by 7919 modulo 5003 scatters the values without repeats and gives the same order
    // on every run. The largest product, 4999 * 7919, still fits in 32 bits.
    for (SInt32 i = 0; i < 5000; ++i)
        big[SArray::NextNewElement] = static_cast<double>((i * 7919) % 5003);
    big.QuickSort(0, big.GetCount() - 1, true);
    EXPECT_TRUE(std::is_sorted(big.GetData(), big.GetData() + big.GetCount()));
}

// ---------------------------------------------------------------------------
// Stream form

TEST_F(SArrayTest, EmptyArrayIsFourZeroBytes)
{
    // An empty array writes its count alone, with no byte length after it. Reading that back also
    // drops the storage the target had.
    TSArray<SInt32> a;
    LHandleStream s;
    EXPECT_TRUE(a.StreamTo(s));
    EXPECT_EQ(WrittenBytes(s), (std::vector<unsigned char>{0, 0, 0, 0}));

    TSArray<SInt32> b;
    b[3] = 1;
    s.SetMarker(0, streamFrom_Start);
    EXPECT_TRUE(b.StreamFrom(s));
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetItemsHandle(), nullptr);
}

TEST_F(SArrayTest, ItemsAreStoredLittleEndianWithTheWholeCapacity)
{
    // Three items sit in a capacity of 11, so the stored length is 11 * 4 = 44. The count and
    // length are big-endian, the items little-endian.
    TSArray<SInt32> a;
    for (SInt32 v : {1, -2, 0x01020304})
        a[SArray::NextNewElement] = v;
    LHandleStream s;
    a.StreamTo(s);
    std::vector<unsigned char> expected = {0, 0, 0, 3, 0, 0, 0, 44,           // count, byte length
                                           1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
    expected.resize(4 + 4 + 44, 0);   // 8 unused slots of zero bytes
    EXPECT_EQ(WrittenBytes(s), expected);

    TSArray<SInt32> b;
    s.SetMarker(0, streamFrom_Start);
    b.StreamFrom(s);
    EXPECT_EQ(b.GetCount(), 3);
    // The unused slots are read past but not kept: the capacity is 3, yet the stream ends up at
    // its end.
    EXPECT_EQ(b.GetCapacity(), 3);
    EXPECT_EQ(b[1], -2);
    EXPECT_EQ(b[2], 0x01020304);
    EXPECT_TRUE(s.AtEnd());

    // Growth after reading keeps the items.
    b[SArray::NextNewElement] = 7;
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 7);
}

TEST_F(SArrayTest, DoublesAndRecordsReadFromLiteralBytes)
{
    LHandleStream s;
    FillStream(s, {0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    TSArray<double> d;
    d.StreamFrom(s);
    ASSERT_EQ(d.GetCount(), 1);
    EXPECT_EQ(d[0], 1.0);

    LHandleStream r;
    // Each 16-bit field is little-endian by itself, so bytes 1 0 2 0 are the fields 1 and 2.
    // Reversing the record as one 8-byte value would mix up the fields.
    FillStream(r, {0, 0, 0, 1, 0, 0, 0, 8, 1, 0, 2, 0, 3, 0, 4, 0});
    TSArray<Rect> rects;
    rects.StreamFrom(r);
    ASSERT_EQ(rects.GetCount(), 1);
    EXPECT_EQ(rects[0], (Rect{1, 2, 3, 4}));
}

TEST_F(SArrayTest, ImpossibleStoredLengthsAreRejected)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        ExceptionCode code;
    };
    // A header that can be read but cannot be true gives err_BadStreamData; one that ends too soon
    // gives readErr. Two items need 8 bytes, for example, so a length of 4 is refused.
    const Case cases[] = {
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, err_BadStreamData},
        {"absent block for items", {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, err_BadStreamData},
        {"negative length", {0, 0, 0, 1, 0x80, 0, 0, 0}, err_BadStreamData},
        {"fewer bytes than items", {0, 0, 0, 2, 0, 0, 0, 4, 1, 2, 3, 4}, err_BadStreamData},
        {"length beyond the data", {0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, err_BadStreamData},
        {"length past the end", {0, 0, 0, 1, 0, 0, 0, 8, 1, 2, 3, 4}, err_BadStreamData},
        {"count cut short", {0, 0}, readErr},
        {"length cut short", {0, 0, 0, 1, 0}, readErr},
    };
    for (const Case& c : cases) {
        TSArray<SInt32> a;
        a[0] = 42;
        LHandleStream s;
        FillStream(s, c.bytes);
        EXPECT_EQ(ThrownCode([&] { a.StreamFrom(s); }), c.code) << c.what;
        // A failed read leaves the old contents.
        ASSERT_EQ(a.GetCount(), 1) << c.what;
        // The count is asserted first because indexing an empty array would create item 0.
        EXPECT_EQ(a[0], 42) << c.what;
    }
}

TEST_F(SArrayTest, ReadingALongerBlockKeepsTheStoredCount)
{
    LHandleStream s;
    // The block holds two items but the count says 1, so the 6 is dropped and the capacity follows
    // the count.
    FillStream(s, {0, 0, 0, 1, 0, 0, 0, 8, 5, 0, 0, 0, 6, 0, 0, 0});
    TSArray<SInt32> a;
    a.StreamFrom(s);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.GetCapacity(), 1);
    EXPECT_EQ(a[0], 5);
}

// ---------------------------------------------------------------------------

TEST(StPtrTNoCheckTest, OwnsABlockOfItems)
{
    // The second argument asks for zeroed items.
    StPtrTNoCheck<SInt32> p(4, true);
    ASSERT_NE(p.Get(), nullptr);
    EXPECT_EQ(p.GetCount(), 4);
    for (SInt32 i = 0; i < 4; ++i)
        EXPECT_EQ(p[i], 0);

    const SInt32 src[3] = {7, 8, 9};
    StPtrTNoCheck<SInt32> copy(src, 3);
    EXPECT_EQ(copy[2], 9);

    copy.ResetSizeClear(10);
    EXPECT_EQ(copy.GetCount(), 10);
    EXPECT_EQ(copy[9], 0);

    // A refused block is null; the count still records the request.
    StPtrTNoCheck<double> huge(0x7FFFFFFF);
    // The count does not reveal a failed allocation, so a caller must test the pointer before
    // using an item.
    EXPECT_EQ(huge.Get(), nullptr);
    EXPECT_EQ(huge.GetCount(), 0x7FFFFFFF);
    huge.ResetSize(0);
    EXPECT_EQ(huge.Get(), nullptr);
}
