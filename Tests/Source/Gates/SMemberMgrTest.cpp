/*
 * Checks the bit matrix that records which events lie in which gates: one row per event, one bit
 * column per gate. A typical test loads the storage, reserves bits, writes them with Set, then
 * compares Count, Test and the looping calls for a mask of bits with a model kept in plain vectors
 * or worked out by hand. The constructor's second argument is the value new columns start with, so
 * matrices built with 1 begin with every event inside. Work is split over threads when the global
 * gMPTaskController points to a pool; the fixture clears that pointer, and tests that want a pool
 * install their own. Looping tests also draw on a limited set of mask slots shared by all
 * matrices.
 */
#include "Source/Data/Gates/SMemberMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Exposes the rows for checks on their literal bytes.
class TestMatrix : public SMemberMgr {
public:
    using SMemberMgr::SMemberMgr;
    // The row stride is the current mask width, so a pointer taken before a Reserve that widens
    // the rows must not be used afterwards.
    const UInt8* RowBytes(SInt32 event) const { return Rows() + size_t(event) * fMaskBytes; }
};

// Counts its destructions.
class CountedGate : public FGate {
public:
    // The counter is held by reference and must outlive the gate, which may be deleted as late as
    // the matrix's destructor.
    explicit CountedGate(int& deleted) : FGate('Trct'), fDeleted(deleted) {}
    ~CountedGate() override { ++fDeleted; }
    void InitStainNames(FSample*) override {}
    void GetParmNames(SStringArray&) override {}

private:
    int& fDeleted;
};

// Builds a mask of `size` bytes with the given bits set. Bit b needs at least b / 8 + 1 bytes, so
// bit 12 needs two. The caller owns the returned mask; the tests hand it to an StMask.
SInt32 MaskOf(const std::vector<SInt16>& bits, SInt16 size)
{
    SInt32 m = GMM_NewMask(size);
    for (SInt16 b : bits)
        GMM_ModifyBit(m, b, 1);
    return m;
}

// Reserves gates up to bit `last`.
void ReserveThrough(SMemberMgr& m, SInt16 last)
{
    // Reserve hands out the lowest free bit and a new matrix already holds bit 0, so the calls
    // return 1, 2, ... up to `last`. With `last` 0 nothing is reserved.
    SInt16 bit = 0;
    while (bit < last)
        bit = m.Reserve();
}

class SMemberMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Failed checks are collected in a shared double, so reports from earlier tests have to go
        // before this one counts its own. With no pool set, work stays on the calling thread.
        TheFailedCheckDouble().reports.clear();
        mSavedPool = gMPTaskController;
        gMPTaskController = nullptr;
    }
    void TearDown() override
    {
        // Restores the globals even when an ASSERT has left the test early: a test's local pool is
        // gone by now and must not stay reachable, and -1 lifts the allocation limit.
        gMPTaskController = mSavedPool;
        SetAllocationLimitForTesting(-1);
    }
    MPTaskController* mSavedPool = nullptr;
};

}  // namespace

TEST_F(SMemberMgrTest, RowsWidenAsGatesAreReserved)
{
    TestMatrix m(10, 1);
    ASSERT_EQ(m.Load(), noErr);
    EXPECT_TRUE(GMM_TestBit(m.GetReservedMask(), 0));
    EXPECT_FALSE(GMM_TestBit(m.GetReservedMask(), 1));
    EXPECT_EQ(m.GetMaskSize(), 1);
    EXPECT_EQ(m.Reserve(), 1);

    // bit 1 gets a known column before the rows widen.
    for (SInt32 e = 0; e < 10; ++e)
        m.Set(e, 1, e % 3 == 0);
    m.SetMemberValid(1, true);

    // The first bit that needs more room and the last that fits, for each width in bytes. The
    // widths don't follow the bare need: bit 16 would fit in 3 bytes but gets 4, and bit 64 would
    // fit in 9 but gets 12.
    const struct {
        SInt16 bit;
        SInt16 width;
    } steps[] = {{7, 1}, {8, 2}, {15, 2}, {16, 4}, {31, 4}, {32, 6}, {47, 6},
                 {48, 8}, {63, 8}, {64, 12}, {95, 12}, {96, 16}};
    SInt16 last = 1;
    for (const auto& s : steps) {
        while (last < s.bit)
            last = m.Reserve();
        EXPECT_EQ(last, s.bit);
        EXPECT_EQ(m.GetMaskSize(), s.width) << "bit " << s.bit;
        EXPECT_FALSE(m.TestMemberValid(s.bit));
    }
    // The old column and its validity survive; new columns read 1 everywhere.
    EXPECT_TRUE(m.TestMemberValid(SInt16(1)));
    StMask one(MaskOf({1}, m.GetMaskSize()));
    StMask newest(MaskOf({96}, m.GetMaskSize()));
    // Events 0, 3, 6 and 9 were set in bit 1, hence 4 of 10.
    EXPECT_EQ(m.Count(one.Get()), 4);
    EXPECT_EQ(m.Count(newest.Get()), 10);
    // Event 1 is not a multiple of 3, so its bit 1 is clear: 0xFF without 0x02 is 0xFD. Byte 15,
    // the last of the widened row, is all new columns and reads all ones.
    EXPECT_EQ(m.RowBytes(1)[0], 0xFD);
    EXPECT_EQ(m.RowBytes(1)[15], 0xFF);
}

TEST_F(SMemberMgrTest, CountsTestsAndLoopsAgreeWithAPlainModel)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    const SInt32 eventCounts[] = {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 1001};
    const SInt16 lastBits[] = {7, 15, 31, 47, 63, 95, 127};
    for (SInt32 events : eventCounts) {
        for (SInt16 lastBit : lastBits) {
            SCOPED_TRACE(testing::Message() << events << " events, bits to " << lastBit);
            SMemberMgr m(UInt32(events), 0);
            ASSERT_EQ(m.Load(), noErr);
            ReserveThrough(m, lastBit);
            const SInt16 width = m.GetMaskSize();
            // model[event][bit] mirrors each Set. Bits start at 1 because the complement below
            // overwrites bit 0 for every mask, which would spoil a model that used it.
            std::vector<std::vector<bool>> model(size_t(events), std::vector<bool>(width * 8));
            for (SInt32 e = 0; e < events; ++e)
                for (SInt16 b = 1; b <= lastBit; ++b) {
                    // dense enough that masks of several bits match some rows
                    bool v = (random() % 8) != 0;
                    model[size_t(e)][size_t(b)] = v;
                    m.Set(e, b, v);
                }
            std::vector<std::vector<SInt16>> masks = {
                {1}, {lastBit}, {1, 2}, {3, 9}, {lastBit, SInt16(lastBit - 1)}, {5, 6, 7}};
            for (int k = 0; k < 4; ++k) {
                std::vector<SInt16> bits;
                for (int j = 0; j < 1 + k; ++j)
                    bits.push_back(SInt16(1 + random() % lastBit));
                masks.push_back(bits);
            }
            for (const auto& bits : masks) {
                SInt16 maxBit = 0;
                for (SInt16 b : bits)
                    maxBit = std::max(maxBit, b);
                // A mask naming a bit that was not reserved is left out, such as {3, 9} when the
                // rows stop at bit 7.
                if (maxBit > lastBit)
                    continue;
                // masks as wide as the rows, and as narrow as their bits allow
                for (SInt16 size : {width, SInt16(maxBit / 8 + 1)}) {
                    StMask mask(MaskOf(bits, size));
                    SInt32 expected = 0;
                    // Both flags start true so that the assertion after the setup proves it wrote
                    // them: a mask with bits on a loaded matrix selects neither everything nor
                    // nothing by rule.
                    bool allEvents = true, noData = true;
                    SInt32 slot = -1;
                    StLoopSetup loop(&m, mask.Get(), allEvents, noData, slot);
                    ASSERT_EQ(loop.Error(), noErr);
                    ASSERT_FALSE(allEvents || noData);
                    // The rows at once, from one before the first to one past
                    // the last: those two hold nothing.
                    std::vector<UInt8> held(size_t(events) + 2, 7);
                    // Both ends of the range are included, so -1 to `events` fills events + 2
                    // bytes and event e lands in held[e + 1]. The buffer starts as 7, which makes
                    // a byte that was never written fail the comparisons with 0 and 1.
                    m.LoopingBytes(-1, events, slot, held.data());
                    EXPECT_EQ(held.front(), 0);
                    EXPECT_EQ(held.back(), 0);
                    for (SInt32 e = 0; e < events; ++e) {
                        bool in = true;
                        for (SInt16 b : bits)
                            in = in && model[size_t(e)][size_t(b)];
                        expected += in;
                        ASSERT_EQ(m.Test(e, mask.Get()), in) << "event " << e;
                        ASSERT_EQ(m.LoopingTest(e, slot), in) << "event " << e;
                        ASSERT_EQ(held[size_t(e) + 1], in ? 1 : 0) << "event " << e;
                    }
                    EXPECT_EQ(m.Count(mask.Get()), expected);
                    // The complement written into the scratch bit 0.
                    ASSERT_EQ(m.SetNotBit(mask.Get(), 0), noErr);
                    // One byte is enough to name bit 0, however wide the rows are.
                    StMask scratch(MaskOf({0}, 1));
                    EXPECT_EQ(m.Count(scratch.Get()), events - expected);
                    for (SInt32 e = 0; e < events; ++e)
                        ASSERT_NE(m.Test(e, scratch.Get()), m.Test(e, mask.Get())) << e;
                }
            }
        }
    }
}

TEST_F(SMemberMgrTest, ClearMasksOverlongMasksAndMissingStorage)
{
    // Nothing is loaded yet. Masks without bits still count all 10 events, while a mask with a bit
    // counts none and the tests of single events answer false.
    SMemberMgr m(10, 1);
    StMask clear(GMM_NewMask(SInt16(1)));
    StMask empty(GMM_NewMask(SInt16(0)));
    StMask bit1(MaskOf({1}, 1));
    EXPECT_EQ(m.Count(clear.Get()), 10);
    EXPECT_EQ(m.Count(empty.Get()), 10);
    EXPECT_EQ(m.Count(bit1.Get()), 0);
    EXPECT_FALSE(m.Test(0, clear.Get()));
    EXPECT_FALSE(m.LoopingTest(0, 0));

    ASSERT_EQ(m.Load(), noErr);
    m.Reserve();
    // Columns start at 1 here, so clearing event 4 leaves 9 of 10.
    m.Set(4, 1, 0);
    EXPECT_EQ(m.Count(bit1.Get()), 9);
    // One byte longer than the rows: zero there counts as usual...
    StMask longZero(MaskOf({1}, 2));
    EXPECT_EQ(m.Count(longZero.Get()), 9);
    // ...a bit there selects nothing, in every path.
    StMask longSet(MaskOf({1, 12}, 2));
    EXPECT_EQ(m.Count(longSet.Get()), 0);
    EXPECT_FALSE(m.Test(0, longSet.Get()));
    bool all = false, none = false;
    SInt32 slot = -1;
    StLoopSetup loop(&m, longSet.Get(), all, none, slot);
    EXPECT_FALSE(m.LoopingTest(0, slot));
    // Events beyond the rows are outside.
    EXPECT_FALSE(m.Test(10, bit1.Get()));
    EXPECT_FALSE(m.Test(-1, bit1.Get()));
    m.Set(10, 1, 0);  // ignored
    EXPECT_EQ(m.Count(bit1.Get()), 9);
}

TEST_F(SMemberMgrTest, RowBytesHoldBitsLeastSignificantFirst)
{
    TestMatrix m(3, 0);
    ASSERT_EQ(m.Load(), noErr);
    ReserveThrough(m, 10);
    ASSERT_EQ(m.GetMaskSize(), 2);
    m.Set(0, 1, 1);
    m.Set(0, 9, 1);
    m.Set(1, 10, 1);
    m.Set(2, 7, 1);
    m.Set(2, 8, 1);
    // Bit b sits in byte b / 8 at value 1 << (b % 8). Event 0 has bits 1 and 9, giving 0x02 in
    // both bytes; event 2 has bits 7 and 8, giving 0x80 and then 0x01. With a start value of 0 the
    // unset bits, bit 0 included, stay clear.
    const UInt8 expected[3][2] = {{0x02, 0x02}, {0x00, 0x04}, {0x80, 0x01}};
    for (SInt32 e = 0; e < 3; ++e)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(m.RowBytes(e)[i], expected[e][i]) << e << "," << i;
    m.Set(2, 7, 0);
    EXPECT_EQ(m.RowBytes(2)[0], 0x00);
    // A slot's copy compares with literal row bytes.
    StMask mask(MaskOf({1, 9}, 2));
    bool all = false, none = false;
    SInt32 slot = -1;
    StLoopSetup loop(&m, mask.Get(), all, none, slot);
    // A row matches when it holds all bits of the mask, and extra bits do no harm: the first row
    // has bits 0, 1 and 9 and matches {1, 9}, the second has 1 and 10 and lacks 9.
    const unsigned char inside[2] = {0x03, 0x02}, outside[2] = {0x02, 0x04};
    EXPECT_TRUE(LoopingGMM_BitsSet(inside, slot));
    EXPECT_FALSE(LoopingGMM_BitsSet(outside, slot));
}

TEST_F(SMemberMgrTest, ComplementFillsTheOtherEventsAndMarksTheBitValid)
{
    SMemberMgr m(10, 1);
    ASSERT_EQ(m.Load(), noErr);
    const SInt16 g = m.Reserve(), notG = m.Reserve();
    for (SInt32 e = 0; e < 10; ++e)
        m.Set(e, g, e == 2 || e == 5 || e == 9);
    StMask pop(MaskOf({g}, 1));
    StMask out(MaskOf({notG}, 1));
    ASSERT_EQ(m.SetNotBit(pop.Get(), notG), noErr);
    EXPECT_TRUE(m.TestMemberValid(notG));
    EXPECT_EQ(m.Count(out.Get()), 7);
    for (SInt32 e = 0; e < 10; ++e)
        EXPECT_NE(m.Test(e, out.Get()), m.Test(e, pop.Get())) << e;

    // The complement of everything is nothing.
    StMask clear(GMM_NewMask(SInt16(1)));
    // A mask without bits stands for all events. Its complement clears the column, overwriting the
    // 7 events written above, so a target bit needs no clearing beforehand.
    ASSERT_EQ(m.SetNotBit(clear.Get(), notG), noErr);
    EXPECT_EQ(m.Count(out.Get()), 0);

    // Without storage nothing is written, yet the bit counts as computed.
    SMemberMgr unloaded(10, 1);
    const SInt16 u = unloaded.Reserve();
    ASSERT_EQ(unloaded.SetNotBit(pop.Get(), u), noErr);
    EXPECT_TRUE(unloaded.TestMemberValid(u));
}

TEST_F(SMemberMgrTest, EventCutSplitsByAvailableWorkers)
{
    MPTaskController pool(false);
    for (int i = 0; i < 4; ++i)
        pool.CreateMPTask();
    gMPTaskController = &pool;
    // The pool offers no more workers than the machine has processors.
    const SInt32 n = std::max<SInt32>(pool.GetAvailableTaskCount(), 1);
    // Work is cut when the events exceed the threshold: 5000 over 4999 is cut, 4999 is not. The
    // size is events / pieces + 1, so the pieces always cover the events, and Last clips the final
    // one to the last event. Zero events give one piece whose last event is -1, so a loop over it
    // does nothing. On a single processor n is 1, yet a count above the threshold still expects
    // runHere to be false.
    const struct {
        SInt32 events, threshold, pieces, size, lastOfLast;
        bool runHere;
    } cases[] = {
        {5000, 4999, n, 5000 / n + 1, 4999, false},
        {4999, 4999, 1, 5000, 4998, true},
        {0, 4999, 1, 1, -1, true},
        {50001, 49999, n, 50001 / n + 1, 50000, false},
    };
    for (const auto& c : cases) {
        EventCut cut = MakeEventCut(c.events, c.threshold);
        EXPECT_EQ(cut.pieces, c.pieces) << c.events;
        EXPECT_EQ(cut.size, c.size) << c.events;
        EXPECT_EQ(cut.runHere, c.runHere) << c.events;
        EXPECT_EQ(cut.Last(cut.pieces - 1, c.events), c.lastOfLast) << c.events;
    }
    // With four workers 5000 events make pieces of 1251: 0-1250, 1251-2501, 2502-3752, and
    // 3753-4999, which holds the remaining 1247.
    if (n == 4) {
        EventCut cut = MakeEventCut(5000, 4999);
        EXPECT_EQ(cut.Last(3, 5000) - cut.First(3) + 1, 1247);
        EXPECT_EQ(cut.Last(0, 5000) - cut.First(0) + 1, 1251);
    }
}

TEST_F(SMemberMgrTest, ComplementOnThePoolEqualsOneThread)
{
    const SInt32 events = 200003;
    // Each call seeds its own generator, so both matrices start with identical rows. Bit 20 is
    // left at its start value because the complement is what fills it.
    auto build = [&](TestMatrix& m) {
        ASSERT_EQ(m.Load(), noErr);
        ReserveThrough(m, 20);
        std::mt19937 random(11);
        for (SInt32 e = 0; e < events; ++e)
            for (SInt16 b = 1; b <= 19; ++b)
                m.Set(e, b, random() % 3 != 0);
    };
    TestMatrix single(events, 1), pooled(events, 1);
    build(single);
    build(pooled);
    StMask pop(MaskOf({2, 9, 17}, single.GetMaskSize()));

    ASSERT_EQ(single.SetNotBit(pop.Get(), 20), noErr);
    {
        MPTaskController pool(true);
        gMPTaskController = &pool;
        ASSERT_EQ(pooled.SetNotBit(pop.Get(), 20), noErr);
        // The global must be cleared before the pool is destroyed at the end of this block.
        gMPTaskController = nullptr;
    }
    StMask out(MaskOf({20}, single.GetMaskSize()));
    EXPECT_EQ(single.Count(out.Get()), events - single.Count(pop.Get()));
    EXPECT_EQ(pooled.Count(out.Get()), single.Count(out.Get()));
    // Comparing whole rows of 4 bytes, not just bit 20, also catches a piece that disturbs other
    // columns or misses an event where two pieces meet.
    for (SInt32 e = 0; e < events; ++e)
        ASSERT_EQ(std::memcmp(single.RowBytes(e), pooled.RowBytes(e), 4), 0) << e;
}

// Counts the calls of worker function 14 while it lives.
struct StCountPieces {
    // Puts a counting wrapper in place of the worker function and restores the old one at the end.
    // The old function is kept in a static, so two of these must not live at once: the second
    // would save the wrapper as its original and the wrapper would call itself. Create and destroy
    // it while no work is running.
    StCountPieces() { sOriginal = MPRegisterWorkerFunction(kMP_ComputeGateMasks, Counted); }
    ~StCountPieces() { MPRegisterWorkerFunction(kMP_ComputeGateMasks, sOriginal); }
    static bool Counted(void* record, MPProgress& progress, SInt32 worker)
    {
        ++sCalls;
        return sOriginal(record, progress, worker);
    }
    static inline MPWorkerFunction sOriginal = nullptr;
    // Atomic because several workers may add to it at once. Neither constructor nor destructor
    // resets it; the reader does, with exchange(0).
    static inline std::atomic<int> sCalls{0};
};

TEST_F(SMemberMgrTest, CountsOnThePoolEqualAPlainModel)
{
    // Event counts around the pool's threshold, odd and not multiples of the
    // compared word; rows of 1, 4, 6, 8, 12, 16 and 20 bytes; masks whose
    // last byte is the row's last (the last row is read into the padding).
    const SInt32 eventCounts[] = {kCountThreshold, kCountThreshold + 1, 131071, 200003};
    const SInt16 lastBits[] = {7, 20, 40, 63, 90, 127, 150};
    MPTaskController pool(true);
    std::mt19937 random(5);
    for (size_t k = 0; k < std::size(lastBits); ++k) {
        const SInt16 lastBit = lastBits[k];
        // The four event counts are dealt out in turn over the seven row widths, so each width
        // runs with one count.
        const SInt32 events = eventCounts[k % std::size(eventCounts)];
        SCOPED_TRACE(testing::Message() << events << " events, bits to " << lastBit);
        SMemberMgr m(UInt32(events), 1);
        ASSERT_EQ(m.Load(), noErr);
        ReserveThrough(m, lastBit);
        const SInt16 rowBits = SInt16(m.GetMaskSize() * 8);
        // The bits the masks use; every other bit stays set.
        const std::vector<SInt16> varied = {1, 2, SInt16(lastBit / 2), SInt16(lastBit - 1), lastBit,
                                            SInt16(rowBits - 1)};
        // Bits that are never varied stay true, matching columns that start at 1. With 7 as the
        // last bit `varied` names 7 twice; the later value replaces the earlier in model and
        // matrix alike.
        std::vector<std::vector<bool>> model(size_t(events), std::vector<bool>(size_t(rowBits), true));
        for (SInt32 e = 0; e < events; ++e)
            for (SInt16 b : varied)
                if (b <= lastBit || b == rowBits - 1) {
                    const bool v = random() % 6 != 0;
                    model[size_t(e)][size_t(b)] = v;
                    m.Set(e, b, v);
                }
        const std::vector<std::vector<SInt16>> masks = {
            {1}, {SInt16(rowBits - 1)}, {1, 2, lastBit}, {SInt16(lastBit / 2), SInt16(lastBit - 1)},
            {2, SInt16(rowBits - 1)}};
        for (const auto& bits : masks) {
            StMask mask(MaskOf(bits, m.GetMaskSize()));
            SInt32 expected = 0;
            for (SInt32 e = 0; e < events; ++e) {
                bool in = true;
                for (SInt16 b : bits)
                    in = in && model[size_t(e)][size_t(b)];
                expected += in;
            }
            // The same mask is counted first on this thread and then on the pool, so a failure
            // tells which path is wrong.
            gMPTaskController = nullptr;
            EXPECT_EQ(m.Count(mask.Get()), expected) << "one thread, mask of " << bits.size();
            gMPTaskController = &pool;
            StCountPieces pieces;
            EXPECT_EQ(m.Count(mask.Get()), expected) << "pool, mask of " << bits.size();
            // Beyond the threshold the count is cut into pieces.
            EXPECT_EQ(StCountPieces::sCalls.exchange(0) > 1, events > kCountThreshold &&
                                                               pool.GetAvailableTaskCount() > 1);
            gMPTaskController = nullptr;
        }
    }
}

TEST_F(SMemberMgrTest, PoolCountsWithoutAFreeSlotRunHere)
{
    MPTaskController pool(true);
    gMPTaskController = &pool;
    const SInt32 events = 100001;
    SMemberMgr m(UInt32(events), 1);
    ASSERT_EQ(m.Load(), noErr);
    const SInt16 g = m.Reserve();
    // Clears events 0, 3, 6, ..., 99999. That is (100001 + 2) / 3 = 33334 events, so 66667 remain
    // in the gate.
    for (SInt32 e = 0; e < events; e += 3)
        m.Set(e, g, 0);
    StMask pop(MaskOf({g}, 1));
    // The slots must exist before the loop below can use them up. The loop keeps taking them until
    // a setup reports an error, so the first count finds no slot free and must still be right,
    // without a failed check.
    SMemberMgr::EnsureLoopingSlots();
    std::vector<std::unique_ptr<StLoopSetup>> held;
    bool all = false, none = false;
    SInt32 slot = -1;
    do
        held.push_back(std::make_unique<StLoopSetup>(&m, pop.Get(), all, none, slot));
    while (held.back()->Error() == noErr);
    EXPECT_EQ(m.Count(pop.Get()), events - (events + 2) / 3);
    held.clear();
    EXPECT_EQ(m.Count(pop.Get()), events - (events + 2) / 3);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    gMPTaskController = nullptr;
}

TEST_F(SMemberMgrTest, ExhaustedLoopingSlotsGiveAnErrorNotAnAssertion)
{
    // Drops slots kept from earlier tests, perhaps made for a larger pool, so that the count is
    // worked out anew for no pool.
    SMemberMgr::ReleaseLoopingSlots();
    SMemberMgr m(100, 1);  // no pool: 2 x (1 + 1) slots
    ASSERT_EQ(SMemberMgr::LoopingSlotCount(), 4);
    ASSERT_EQ(m.Load(), noErr);
    const SInt16 g = m.Reserve(), other = m.Reserve();
    StMask pop(MaskOf({g}, 1));
    StMask clear(GMM_NewMask(SInt16(1)));
    bool all = false, none = false;
    SInt32 slots[5];
    {
        std::vector<std::unique_ptr<StLoopSetup>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<StLoopSetup>(&m, pop.Get(), all, none, slots[i]));
            ASSERT_EQ(held.back()->Error(), noErr);
            EXPECT_EQ(slots[i], i);
        }
        // All four slots are held, so this setup fails: it gives slot -1 and sets neither flag.
        // Callers have to look at Error() before looping.
        StLoopSetup fifth(&m, pop.Get(), all, none, slots[4]);
        EXPECT_EQ(fifth.Error(), kLoopingSlotsExhaustedErr);
        EXPECT_EQ(slots[4], -1);
        EXPECT_FALSE(all || none);
        // The complement reports the error and leaves its bit invalid.
        EXPECT_EQ(m.SetNotBit(pop.Get(), other), kLoopingSlotsExhaustedErr);
        EXPECT_FALSE(m.TestMemberValid(other));
        // Setups that copy no mask need no slot.
        StLoopSetup everything(&m, clear.Get(), all, none, slots[4]);
        EXPECT_EQ(everything.Error(), noErr);
        EXPECT_TRUE(all);
        EXPECT_EQ(TheFailedCheckDouble().reports.size(), 0u);
        // Switching gives the old slot back before taking one.
        EXPECT_EQ(held[2]->SwitchToMask(&m, pop.Get(), all, none, slots[2]), noErr);
        // With every slot taken, the switch can succeed only by reusing its own, so it gets number
        // 2 again.
        EXPECT_EQ(slots[2], 2);
    }
    // Released on every path, exceptions included.
    try {
        // The throw unwinds both setups. Taking all four slots afterwards shows that none was
        // lost.
        StLoopSetup a(&m, pop.Get(), all, none, slots[0]);
        StLoopSetup b(&m, pop.Get(), all, none, slots[1]);
        Throw_(-50);
    } catch (const LException&) {
    }
    std::vector<std::unique_ptr<StLoopSetup>> again;
    for (int i = 0; i < 4; ++i) {
        again.push_back(std::make_unique<StLoopSetup>(&m, pop.Get(), all, none, slots[i]));
        EXPECT_EQ(again.back()->Error(), noErr);
    }
    // SetNotBit takes a slot of its own and failed above while all were held, so these have to be
    // given back first.
    again.clear();
    EXPECT_EQ(m.SetNotBit(pop.Get(), other), noErr);
}

TEST_F(SMemberMgrTest, SlotsCoverEveryWorkerAndTheCaller)
{
    MPTaskController pool(false);
    for (int i = 0; i < 9; ++i)
        pool.CreateMPTask();
    gMPTaskController = &pool;
    SMemberMgr m(10, 1);
    ASSERT_EQ(m.Load(), noErr);
    const SInt16 g = m.Reserve();
    StMask pop(MaskOf({g}, 1));
    EXPECT_GE(SMemberMgr::LoopingSlotCount(), 2 * (9 + 1));
    std::vector<std::unique_ptr<StLoopSetup>> held;
    bool all = false, none = false;
    SInt32 slot = -1;
    // Two slots for each of the 9 workers and for the calling thread, 20 in all, must be available
    // at the same time.
    for (int i = 0; i < 2 * (9 + 1); ++i) {
        held.push_back(std::make_unique<StLoopSetup>(&m, pop.Get(), all, none, slot));
        EXPECT_EQ(held.back()->Error(), noErr) << i;
    }
    held.clear();
    gMPTaskController = nullptr;
}

TEST_F(SMemberMgrTest, GateObjectsBelongToReservedBits)
{
    // Declared outside the block so that it outlives the matrix, whose destructor deletes the gate
    // still held.
    int deleted = 0;
    {
        SMemberMgr m(5, 1);
        const SInt16 a = m.Reserve(), b = m.Reserve();
        // SetMember hands the gate over: the matrix deletes it in Free or in its own destructor,
        // so callers must not.
        m.SetMember(a, new CountedGate(deleted));
        m.SetMember(b, new CountedGate(deleted));
        m.SetMember(0, new CountedGate(deleted));
        EXPECT_NE(m.GetMember(a), nullptr);
        EXPECT_EQ(m.GetMember(-1), nullptr);
        EXPECT_EQ(m.GetMember(8), nullptr);
        EXPECT_EQ(m.GetMember(5), nullptr);  // not reserved

        // Bit 0 stays reserved after Free; its gate goes.
        m.SetMemberValid(0, true);
        m.Free(0);
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(m.TestMemberValid(SInt16(0)));
        EXPECT_TRUE(GMM_TestBit(m.GetReservedMask(), 0));
        m.Free(a);
        EXPECT_EQ(deleted, 2);
        EXPECT_FALSE(GMM_TestBit(m.GetReservedMask(), a));
        EXPECT_EQ(m.Reserve(), a);  // the lowest free bit again

        // Rows are one byte wide here, so indexes 0 to 7 are accepted. Reading index 8 above gave
        // null, but writing it reports a failed check and throws.
        EXPECT_THROW(m.SetMember(8, nullptr), LException);
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression,
                  "INRANGE(idx, 0, fMaskBytes * 8 - 1)");
    }
    EXPECT_EQ(deleted, 3);  // the destructor frees the gate of b
}

TEST_F(SMemberMgrTest, StorageLifecycle)
{
    TestMatrix m(10, 1);
    // Reserving works before Load, since it needs no rows; filling does need them and throws.
    const SInt16 g = m.Reserve();
    StMask pop(MaskOf({g}, 1));
    EXPECT_FALSE(m.ValidData());
    EXPECT_THROW(m.FillAll(), LException);
    ASSERT_EQ(m.Load(), noErr);
    m.SetMemberValid(g, true);
    m.Set(3, g, 0);
    // The added row is all ones, so 11 events less the cleared event 3 count as 10. The gate's bit
    // becomes invalid because the gate has not been computed for the new event.
    m.AddRow();
    EXPECT_EQ(m.GetTotalCount(), 11);
    EXPECT_EQ(m.RowBytes(10)[0], 0xFF);
    EXPECT_EQ(m.Count(pop.Get()), 10);
    EXPECT_FALSE(m.TestMemberValid(g));

    // The rows are made anew and not cut short: event 3 was cleared before, yet all 4 events count
    // as inside.
    m.SetNewRowCount(4);
    EXPECT_TRUE(m.ValidData());
    EXPECT_EQ(m.Count(pop.Get()), 4);
    m.Purge();
    EXPECT_FALSE(m.ValidData());
    EXPECT_EQ(m.Count(pop.Get()), 0);

    // With no events Load succeeds but there is still no data, so noErr alone doesn't mean that
    // rows exist.
    SMemberMgr empty(0, 1);
    EXPECT_EQ(empty.Load(), noErr);
    EXPECT_FALSE(empty.ValidData());
}

TEST_F(SMemberMgrTest, OutOfMemoryLeavesTheMatrixUnloadedWithNotice127)
{
    SMemberMgr big(1000000, 1);
    // One million rows of one byte cannot fit in the 100000 bytes allowed beyond what is already
    // in use.
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 100000);
    EXPECT_NE(big.Load(), noErr);
    EXPECT_FALSE(big.ValidData());
    SetAllocationLimitForTesting(-1);

    ASSERT_EQ(big.Load(), noErr);
    ReserveThrough(big, 7);
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 100000);
    // Bits to 7 fill the single byte, so this call needs rows of two bytes. When that fails the
    // old rows are dropped too, but the width stays at 2, and the later Load builds rows that fit
    // the reserved bits.
    big.Reserve();  // widening needs a second copy of the rows
    SetAllocationLimitForTesting(-1);
    EXPECT_FALSE(big.ValidData());
    EXPECT_EQ(big.GetMaskSize(), 2);
    // Load reports failure through its result and leaves no notice. Reserve returns a bit and no
    // error, so the notice is how the lost rows become known.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find(
                  "compute additional gates for this sample; gates may be incorrectly computed.  "
                  "You should quit"),
              std::string::npos);
    EXPECT_EQ(big.Load(), noErr);
}

TEST_F(SMemberMgrTest, GateManagerStartsColumnsInside)
{
    // With no sample given, the row count has to be set by hand before Load. A gate not yet
    // computed then holds all 6 events.
    FGateMgr mgr(nullptr);
    mgr.SetNewRowCount(6);
    ASSERT_EQ(mgr.Load(), noErr);
    const SInt16 g = mgr.Reserve();
    StMask pop(MaskOf({g}, 1));
    EXPECT_EQ(mgr.Count(pop.Get()), 6);
}
