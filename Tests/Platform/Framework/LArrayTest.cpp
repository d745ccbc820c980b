/*
 * Checks the fixed-size LArray, its iterator and the variable-size array, mostly by comparing the
 * whole content after a change. Indexes start at 1, and insertions and removals take the count
 * before the index. Sorting and sorted insertion go through a comparator, which the array may own
 * and then clones when it is copied. An iterator follows changes made to its array while it is in
 * use, and the tests trace its position step by step. LVariableArray keeps its items in one block
 * and their offsets in another.
 */
#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LComparator.h"
#include "Platform/Framework/LVariableArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Works for arrays whose items are SInt32, since FetchItemAt writes a whole item into x.
std::vector<SInt32> Items(const LArray& a)
{
    std::vector<SInt32> v;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(a.GetCount()); ++i) {
        SInt32 x;
        a.FetchItemAt(i, &x);
        v.push_back(x);
    }
    return v;
}

LArray LongArray(std::initializer_list<SInt32> values)
{
    LArray a(sizeof(SInt32));
    for (SInt32 v : values)
        a.AddItem(&v);
    return a;
}

// Sorts by the first 4 bytes only, so that equal keys can be told apart.
struct Pair {
    SInt32 key;
    // Numbers the pairs by arrival. The comparator ignores it, so it shows where equal keys ended
    // up.
    SInt32 tag;
};
class PairComparator : public LComparator {
public:
    SInt32 Compare(const void* a, const void* b, UInt32, UInt32) const override
    {
        // The keys are compared and not subtracted, because a difference of two SInt32 can
        // overflow.
        SInt32 x = static_cast<const Pair*>(a)->key, y = static_cast<const Pair*>(b)->key;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A copied array needs a comparator of its own; if both shared one object, each would delete
    // it.
    LComparator* Clone() override { return new PairComparator; }
};

}  // namespace

TEST(LArray, InsertRemoveAndIndexesFromOne)
{
    LArray a = LongArray({10, 20, 30});
    SInt32 v = 15;
    // Two copies of the same item go in at index 2, and the index of the first is returned.
    EXPECT_EQ(a.InsertItemsAt(2, 2, &v), 2);
    EXPECT_EQ(Items(a), (std::vector<SInt32>{10, 15, 15, 20, 30}));
    v = 99;
    EXPECT_EQ(a.InsertItemsAt(1, 100, &v), 6);  // past the end appends
    a.RemoveItemsAt(2, 2);
    EXPECT_EQ(Items(a), (std::vector<SInt32>{10, 20, 30, 99}));
    a.RemoveItemsAt(10, 3);  // count clipped to what is there
    EXPECT_EQ(Items(a), (std::vector<SInt32>{10, 20}));

    SInt32 out = -1;
    // Index 0 and an index past the end both fail and leave the output untouched, as the -1 below
    // shows.
    EXPECT_FALSE(a.FetchItemAt(0, &out));
    EXPECT_FALSE(a.FetchItemAt(3, &out));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(a.FetchItemAt(LArray::index_Last, &out));
    EXPECT_EQ(out, 20);
    v = 20;
    EXPECT_EQ(a.FetchIndexOf(&v), 2);
    v = 21;
    EXPECT_EQ(a.FetchIndexOf(&v), LArray::index_Bad);

    a.RemoveAllItemsAfter(1);
    EXPECT_EQ(Items(a), (std::vector<SInt32>{10}));
    a.RemoveAllItemsAfter(0);
    EXPECT_EQ(a.GetCount(), 0u);
}

TEST(LArray, AddingAnItemOfItsOwnBlockSurvivesGrowth)
{
    LArray a = LongArray({1, 2, 3});
    // The source pointer lies inside the array's own block, which may move when it grows. The item
    // must be taken over before the old block goes, or the new entry would be read from freed
    // memory.
    for (int i = 0; i < 200; ++i)
        a.AddItem(a.GetItemPtr(1));
    EXPECT_EQ(a.GetCount(), 203u);
    SInt32 last;
    a.FetchItemAt(LArray::index_Last, &last);
    EXPECT_EQ(last, 1);
}

TEST(LArray, SwapAndMove)
{
    LArray a = LongArray({1, 2, 3, 4});
    a.SwapItems(1, 4);
    EXPECT_EQ(Items(a), (std::vector<SInt32>{4, 2, 3, 1}));
    // The item is taken out first and then ends at the target index: 4 leaves place 1, 2 and 3
    // move down, and 4 stands at 3.
    a.MoveItem(1, 3);
    EXPECT_EQ(Items(a), (std::vector<SInt32>{2, 3, 4, 1}));
    a.MoveItem(4, 1);
    EXPECT_EQ(Items(a), (std::vector<SInt32>{1, 2, 3, 4}));
}

TEST(LArray, SortMatchesAReferenceSortAndKeepSortedInsertsInPlace)
{
    // A fixed seed gives the same 500 values on each run, from -500 to 499, so negative numbers
    // are sorted too.
    std::mt19937 rng(7);
    std::vector<SInt32> values(500);
    for (SInt32& v : values)
        v = static_cast<SInt32>(rng() % 1000) - 500;
    LArray a(sizeof(SInt32));
    for (SInt32 v : values)
        a.AddItem(&v);
    a.SetComparator(LLongComparator::GetComparator(), false);
    // Setting a comparator does not sort what is already there; that waits for Sort.
    EXPECT_FALSE(a.IsSorted());
    a.Sort();
    EXPECT_TRUE(a.IsSorted());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(Items(a), values);

    // With true as the last argument, each added item goes straight to its sorted place.
    LArray k(sizeof(SInt32), new LLongComparator, true);
    for (SInt32 v : {5, 1, 4, 1, 3})
        k.AddItem(&v);
    EXPECT_EQ(Items(k), (std::vector<SInt32>{1, 1, 3, 4, 5}));
    SInt32 v = 10;
    // The first 1 is replaced by 10, which may not stay at index 1 and moves to the end.
    k.SetItemAt(1, &v);  // moves to its sorted place
    EXPECT_EQ(Items(k), (std::vector<SInt32>{1, 3, 4, 5, 10}));
    v = 4;
    EXPECT_EQ(k.FetchIndexOf(&v), 3);
    EXPECT_EQ(k.FetchIndexOfKey(&v), 3);
}

TEST(LArray, KeptSortedEqualItemsKeepTheirOrderOfArrival)
{
    LArray a(sizeof(Pair), new PairComparator, true);
    for (Pair p : {Pair{2, 1}, Pair{1, 2}, Pair{2, 3}, Pair{1, 4}}) {
        a.AddItem(&p);
    }
    std::vector<SInt32> tags;
    for (ArrayIndexT i = 1; i <= 4; ++i) {
        Pair p;
        a.FetchItemAt(i, &p);
        tags.push_back(p.tag);
    }
    // The keys arrive as 2, 1, 2, 1. An item goes behind those with an equal key, so tags 2 and 4
    // come first for key 1, then 1 and 3 for key 2.
    EXPECT_EQ(tags, (std::vector<SInt32>{2, 4, 1, 3}));
    LArray copy(a);  // owned comparator cloned: both die without trouble
    EXPECT_EQ(copy.GetCount(), 4u);
}

TEST(LArray, GrowthRefusedThrowsAndKeepsTheItems)
{
    LArray a = LongArray({1, 2});
    // The limit equals what is in use now, so a request for more memory is refused. It is not tied
    // to this array and has to be lifted again before the test goes on.
    SetAllocationLimitForTesting(PlatformAllocatedBytes());
    std::vector<SInt32> many(10000, 7);
    EXPECT_THROW(a.InsertItemsAt(10000, 1, many.data()), LException);
    SetAllocationLimitForTesting(-1);
    EXPECT_EQ(Items(a), (std::vector<SInt32>{1, 2}));
}

TEST(LArrayIterator, RemovingTheCurrentItemSkipsNothing)
{
    LArray a = LongArray({1, 2, 2, 3, 2, 4});
    LArrayIterator it(a);
    SInt32 v;
    std::vector<SInt32> seen;
    while (it.Next(&v)) {
        seen.push_back(v);
        // After the removal the next item slides into the freed index. The following Next must
        // return that item; stepping on by one would skip the second 2.
        if (v == 2)
            a.RemoveItemsAt(1, it.GetCurrentIndex());
    }
    EXPECT_EQ(seen, (std::vector<SInt32>{1, 2, 2, 3, 2, 4}));
    EXPECT_EQ(Items(a), (std::vector<SInt32>{1, 3, 4}));
}

TEST(LArrayIterator, InsertionsAndRemovalsAroundThePosition)
{
    LArray a = LongArray({10, 20, 30, 40});
    LArrayIterator it(a);
    SInt32 v;
    ASSERT_TRUE(it.Next(&v));
    ASSERT_TRUE(it.Next(&v));
    EXPECT_EQ(v, 20);
    SInt32 x = 5;
    a.InsertItemsAt(1, 1, &x);  // before: not visited, position follows
    // With 5 in front, the 20 has moved from index 2 to 3, and the iterator with it.
    EXPECT_EQ(it.GetCurrentIndex(), 3);
    x = 25;
    a.InsertItemsAt(1, 4, &x);  // right after the current item: visited next
    // The array is now 10, 20, 25, 30, 40 and the current index is 2 again.
    a.RemoveItemsAt(1, 1);      // before again
    ASSERT_TRUE(it.Next(&v));
    EXPECT_EQ(v, 25);
    ASSERT_TRUE(it.Previous(&v));
    EXPECT_EQ(v, 20);
    a.RemoveItemsAt(1, it.GetCurrentIndex());  // current gone: stand in its gap
    // Index 0 means that no item is current. The place is still known: 10 lies before the gap and
    // 25 after it.
    EXPECT_EQ(it.GetCurrentIndex(), 0);
    ASSERT_TRUE(it.Previous(&v));
    EXPECT_EQ(v, 10);
    // The iterator stands behind the last item, so Previous gives 40, and a Next from there finds
    // nothing.
    it.ResetTo(LArrayIterator::from_End);
    ASSERT_TRUE(it.Previous(&v));
    EXPECT_EQ(v, 40);
    EXPECT_FALSE(it.Next(&v));
}

TEST(LArrayIterator, OutlivingItsArrayIsHarmless)
{
    // On the heap, so that the array can be deleted before the iterator. Its end must reach the
    // iterator, or Next would read freed memory.
    auto* a = new LArray(sizeof(SInt32));
    SInt32 v = 1;
    a->AddItem(&v);
    LArrayIterator it(*a);
    delete a;
    EXPECT_FALSE(it.Next(&v));
}

TEST(LVariableArray, ItemsOfDifferentSizesAndTheOffsetsBlock)
{
    LVariableArray a;
    a.AddItem("a", 1);
    a.AddItem("ccc", 3);
    a.InsertItemsAt(1, 2, "bb", 2);
    EXPECT_EQ(a.GetCount(), 3u);
    // Three items have four offsets: the start of each and the total size. Sizes 1, 2 and 3 give
    // 0, 1, 3, 6, and the 16 bytes copied are four UInt32.
    std::vector<UInt32> offsets(4);
    std::memcpy(offsets.data(), *a.GetOffsetsHandle(), 16);
    EXPECT_EQ(offsets, (std::vector<UInt32>{0, 1, 3, 6}));
    EXPECT_EQ(std::memcmp(*a.GetItemsHandle(), "abbccc", 6), 0);

    // The item grows from 2 to 4 bytes, so "ccc" must shift in the block and the later offsets
    // with it.
    a.SetItemAt(2, "BBBB", 4);
    a.RemoveItemsAt(1, 1);
    char buf[8] = {};
    // Holds the room in the buffer on the way in and the size of the item on the way out.
    UInt32 size = sizeof buf;
    ASSERT_TRUE(a.FetchItemAt(1, buf, size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(buf, size), "BBBB");
    EXPECT_EQ(a.GetItemSize(2), 3u);
    EXPECT_EQ(a.FetchIndexOf("ccc", 3), 2);

    a.AddItem("a", 1);
    a.Sort();  // bytes compared, shorter first on a common prefix
    std::vector<std::string> items;
    for (ArrayIndexT i = 1; i <= 3; ++i)
        items.emplace_back(static_cast<char*>(a.GetItemPtr(i)), a.GetItemSize(i));
    // 'B' is 0x42 and 'a' is 0x61, so the capital letters come first whatever the lengths.
    EXPECT_EQ(items, (std::vector<std::string>{"BBBB", "a", "ccc"}));
}

TEST(LVariableArray, AdoptedBlocksAreCheckedAgainstEachOther)
{
    // Takes the offsets first but returns the items first, in the order of the LVariableArray
    // constructor.
    auto make = [](std::vector<UInt32> offs, const char* items) {
        Handle o = NewHandle(static_cast<Size>(offs.size() * 4));
        std::memcpy(*o, offs.data(), offs.size() * 4);
        Handle i = NewHandle(static_cast<Size>(std::strlen(items)));
        std::memcpy(*i, items, std::strlen(items));
        return std::make_pair(i, o);
    };
    auto good = make({0, 2, 5}, "xxyyy");
    // The array takes over both handles, so they are not disposed of here. Three offsets describe
    // two items, the second of 5 - 2 = 3 bytes.
    LVariableArray ok(good.first, good.second);
    EXPECT_EQ(ok.GetCount(), 2u);
    EXPECT_EQ(ok.GetItemSize(2), 3u);

    // For the 3 bytes of "abc", the first set ends beyond the block, the second goes backwards
    // from 3 to 1, and the third does not start at 0.
    for (auto offs : {std::vector<UInt32>{0, 9}, std::vector<UInt32>{0, 3, 1}, std::vector<UInt32>{1, 2}}) {
        auto bad = make(offs, "abc");
        try {
            LVariableArray a(bad.first, bad.second);
            ADD_FAILURE() << "accepted bad offsets";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
        // When the constructor throws, the blocks still belong to the caller.
        DisposeHandle(bad.first);
        DisposeHandle(bad.second);
    }
}
