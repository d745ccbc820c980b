/*
 * Exercises an array of typed handles, a growable matrix, and ranges with their paired domains.
 * Each test builds its own containers, so the one thing shared between them is the global handle
 * count, which is compared as a difference. Refusals are observed through FailedCheckText, which
 * returns the text of the failed condition, so rewording a check inside a container breaks these
 * tests. Indexing may grow a container while the plain getters do not, and much of the code pins
 * down that difference.
 */
#include "SClass/ListsAndIterators/Range32T.h"
#include "SClass/ListsAndIterators/SHandleArray.h"
#include "SClass/ListsAndIterators/SMatrix.h"

#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Tests/SClass/ListsAndIterators/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The terminating null is left out, so the handle is exactly strlen bytes long and TextOf gives
// the same text back.
Handle HandleWith(const char* text)
{
    const SInt32 n = static_cast<SInt32>(std::strlen(text));
    Handle h = SMemoryManager::MyNewHandle(n);
    std::memcpy(*h, text, static_cast<size_t>(n));
    return h;
}

// A null handle reads as "<null>", so it cannot be mistaken for an existing empty handle, which
// gives "".
std::string TextOf(Handle h)
{
    return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string("<null>");
}

} // namespace

TEST(SHandleArrayTest, IndexingCreatesEmptyItemsWithinTheLimit)
{
    SHandleArray a;
    Handle h = a[SHandleArray::NextNewElement];
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.GetType(0), 0xFFFFFFFFu);

    SHandleArray b;
    // Indexing may add at most 99 items at once: 98 - 0 is below the limit, while 99 - 0 below is
    // refused and leaves the count at 0.
    b[98];
    EXPECT_EQ(b.GetCount(), 99);
    SHandleArray c;
    EXPECT_EQ(FailedCheckText([&] { c[99]; }), "arrayIndex - ct < kMaxHandlesToAddByImplication");
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(FailedCheckText([&] { c[-2]; }), "idx >= 0 or idx == NextNewElement");

    // Unlike indexing, these getters never grow the array: an index out of range answers null or
    // the all-ones type.
    EXPECT_EQ(b.GetHandle(b.GetCount()), nullptr);
    EXPECT_EQ(b.GetType(b.GetCount()), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetHandle(-1), nullptr);
}

TEST(SHandleArrayTest, AssignReplacesAndFreesTheOldHandleOnce)
{
    SHandleArray a;
    a.Assign(2, HandleWith("two"), 'TEXT');
    EXPECT_EQ(a.GetCount(), 3);
    // Read before the second handle is made, so a leaked old handle would leave the count one
    // higher.
    const SInt32 handlesBefore = SMemoryManager::sNHandles;
    a.Assign(2, HandleWith("deux"), 'utf8');
    EXPECT_EQ(SMemoryManager::sNHandles, handlesBefore);   // one made, one freed
    EXPECT_EQ(TextOf(a.GetHandle(2)), "deux");
    EXPECT_EQ(a.GetType(2), static_cast<UInt32>('utf8'));
}

TEST(SHandleArrayTest, DeleteMoveRemoveAndCopy)
{
    SHandleArray a;
    const char* texts[] = {"a", "b", "c", "d"};
    for (SInt32 i = 0; i < 4; ++i)
        a.Assign(i, HandleWith(texts[i]), static_cast<UInt32>(i));

    // The order goes from a b c d to b c a d, and the type moves along with its handle.
    a.MoveItem(0, 2);
    EXPECT_EQ(TextOf(a.GetHandle(2)), "a");
    EXPECT_EQ(a.GetType(2), 0u);
    EXPECT_EQ(TextOf(a.GetHandle(0)), "b");

    SHandleArray copy(a);
    EXPECT_EQ(copy.GetCount(), 4);
    EXPECT_NE(copy.GetHandle(0), a.GetHandle(0));
    EXPECT_EQ(TextOf(copy.GetHandle(0)), "b");

    // This leaves b a d, so index 3 is now past the end and the second Delete answers false.
    EXPECT_TRUE(a.Delete(1));
    EXPECT_FALSE(a.Delete(3));
    EXPECT_EQ(TextOf(a.GetHandle(1)), "a");
    a.RemoveItemsAfter(0);
    EXPECT_EQ(a.GetCount(), 1);
    a.RemoveItemsAfter(-5);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(TextOf(copy.GetHandle(3)), "d");
}

TEST(SMatrixTest, GrowthKeepsCellsInPlaceAndZeroesNewOnes)
{
    SMatrix<float> m(2, 2);
    m[0][0] = 1;
    m[0][1] = 2;
    m[1][0] = 3;
    m[1][1] = 4;
    // Wider rows change where a cell lies: the 3 at [1][0] moves from offset 1 * 2 to offset 1 *
    // 4. The used size stays 2 by 2.
    m.ExpandTo(3, 4);
    EXPECT_EQ(m.GetAllocatedRows(), 3);
    EXPECT_EQ(m.GetAllocatedColumns(), 4);
    const float expected[3][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}};
    const float* data = m.GetData();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(data[r * 4 + c], expected[r][c]) << r << "," << c;
    EXPECT_EQ(m.GetUsedRows(), 2);
    EXPECT_EQ(m.GetUsedColumns(), 2);
}

TEST(SMatrixTest, IndexingUsesNextNewElementAndTheGrowthLimit)
{
    SMatrix<SInt32> m;
    for (SInt32 r = 0; r < 3; ++r)
        m.Cell(r, 0) = r + 1;
    EXPECT_EQ(m.GetUsedRows(), 3);
    SInt32& cell = m.Cell(SBaseMatrix::NextNewElement, 0);
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(m.GetUsedRows(), 4);

    EXPECT_EQ(FailedCheckText([&] { m.Cell(m.GetAllocatedRows() + 11, 0); }), "false");
    EXPECT_EQ(FailedCheckText([&] { m.Cell(0, 11 + m.GetAllocatedColumns()); }), "false");
    EXPECT_EQ(FailedCheckText([&] { m.Cell(-1, 0); }), "inRow >= 0 or inRow == SBaseMatrix::NextNewElement");
    EXPECT_EQ(FailedCheckText([&] { m.Cell(0, -1); }), "inCol >= 0 or inCol == SBaseMatrix::NextNewElement");
    // The growth limit counts from the allocated rows, not the used ones: 10 past them is
    // accepted, 11 is refused.
    EXPECT_EQ(FailedCheckText([&] { m.Cell(m.GetAllocatedRows() + 10, 0); }), "");
}

TEST(SMatrixTest, DeleteColumnsShiftsEveryUsedRow)
{
    SMatrix<SInt16> m(2, 5);
    for (SInt16 r = 0; r < 2; ++r)
        for (SInt16 c = 0; c < 5; ++c)
            m[r][c] = static_cast<SInt16>(10 * r + c);
    m.DeleteColumns(1, 2);
    EXPECT_EQ(m.GetUsedColumns(), 3);
    const SInt16* d = m.GetData();
    // Row 0: 0 3 4, then the last two cells keep their former contents.
    EXPECT_EQ(std::vector<SInt16>(d, d + 5), (std::vector<SInt16>{0, 3, 4, 3, 4}));
    EXPECT_EQ(std::vector<SInt16>(d + 5, d + 10), (std::vector<SInt16>{10, 13, 14, 13, 14}));

    // More columns than there are: only the rest of the row goes.
    m.DeleteColumns(2, 100);
    EXPECT_EQ(m.GetUsedColumns(), 0);
}

TEST(Range32TTest, LengthsAndStatics)
{
    Range32T r;
    r.SetLength(0);
    // An empty range is stored with this marker instead of 0, so emptiness must be asked through
    // IsEmpty.
    EXPECT_EQ(static_cast<UInt32>(r.length), 0x80000000u);
    EXPECT_TRUE(r.IsEmpty());
    r.SetLength(5);
    EXPECT_EQ(r.length, 5);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(ThrownCode([&] { r.SetLength(-1); }), paramErr);
    EXPECT_EQ(r.length, 5);

    EXPECT_EQ(Range32T::sUndefined.start, 0);
    EXPECT_EQ(Range32T::sUndefined.length, -1);
    EXPECT_EQ(Range32T::sAll.length, 0x7FFFFFFF);
    EXPECT_EQ(Domain32T::sAll.second.length, 0x7FFFFFFF);
    EXPECT_EQ(Domain32T::sUndefined.first.length, -1);
    Domain32T d(Range32T(1, 2), Range32T(3, 4));
    EXPECT_EQ(d.second.start, 3);
}
