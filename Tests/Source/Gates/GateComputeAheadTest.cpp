// Gates computed ahead on the worker pool, a sample per worker: the bits a
// task installs are the ones the gate manager computes itself, event by
// event, for every geometric kind and for each outline a gate has at its
// post; a gate moved, a computation cancelled or
// a sample gone after the post never receives the column made before; the
// counts and histograms measured ahead are the ones the manager and the
// histogram make themselves, and are refused once a bit of their mask or
// the channels counted changed, or the computation was cancelled.
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateComputeAhead.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace gatecompute;

namespace {

// A sample whose events are in memory and count as loaded.
class LoadedSample : public GivenSample {
public:
    bool DataLoaded() const override { return true; }
};

struct Events {
    std::vector<UInt16> x, y;
};

Events RandomEvents(SInt32 n, SInt32 range, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<SInt32> value(0, range - 1);
    Events e;
    for (SInt32 i = 0; i < n; ++i) {
        e.x.push_back(UInt16(value(random)));
        e.y.push_back(UInt16(value(random)));
    }
    return e;
}

// A loaded sample of the events with one gate of the outline.
struct AheadFixture {
    GateFixture f;
    FPolygonGate* gate = nullptr;
    AheadFixture(const Events& e, SInt32 range, UInt32 type, const std::vector<Point>& raw, bool outside)
    {
        f.sample = std::make_unique<LoadedSample>();
        f.Events(e.x, e.y, range);
        gate = f.Gate(Outline(type, raw), outside);
    }
    SInt16 Bit() const { return gate->GetGateBit(); }
    std::vector<UInt8> Members(SInt32 n)
    {
        std::vector<UInt8> out;
        for (SInt32 i = 0; i < n; ++i) out.push_back(f.Member(i, Bit()) ? 1 : 0);
        return out;
    }
};

bool NoWorkerBusy(MPTaskController& pool)
{
    for (SInt32 w = 0; w < pool.WorkerCount(); ++w)
        if (pool.IsTaskExecuting(w)) return false;
    return true;
}

class GateComputeAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        FGateMgr::RequestCancel(false);
    }
    void TearDown() override
    {
        FGateMgr::RequestCancel(false);
        GateComputeAhead::DropAll();
    }
};

struct KindCase {
    const char* name;
    UInt32 type;
    std::vector<Point> raw;  // v = y, h = x on the 256 grid
    bool outside;
    SInt32 events;
    SInt32 range;  // 256: channels are the grid; 1024: shifted by 2
};

}  // namespace

TEST_F(GateComputeAheadTest, EveryGeometricKindInstallsTheBitsTheManagerComputes)
{
    const std::vector<KindCase> cases = {
        {"wide polygon, tested cell by cell", kObPolygonType, {{10, 10}, {10, 240}, {230, 250}, {120, 30}}, false, 20000, 256},
        {"small polygon, through the cell map", kObPolygonType, {{40, 40}, {40, 90}, {80, 70}}, false, 20000, 1024},
        {"outside a polygon", kObPolygonType, {{40, 40}, {40, 190}, {200, 120}}, true, 20000, 256},
        {"outside a polygon, through the cell map", kObPolygonType, {{40, 40}, {40, 190}, {200, 120}}, true, 90000, 1024},
        {"polygon over events no multiple of eight", kObPolygonType, {{10, 10}, {10, 240}, {230, 250}, {120, 30}}, false, 20005, 256},
        {"rectangle", kObRectangleType, {{30, 10}, {30, 200}, {180, 200}, {180, 10}}, false, 20000, 1024},
        {"outside a rectangle", kObRectangleType, {{30, 10}, {30, 200}, {180, 200}, {180, 10}}, true, 20000, 256},
        {"four-point outline", kObPoly4Type, {{128, 0}, {128, 100}, {256, 100}, {256, 0}}, false, 20000, 256},
        {"ellipse", kObEllipseType, {{20, 40}, {120, 200}}, false, 20000, 1024},
        {"range", kObRangeType, {{0, 60}, {0, 170}}, false, 20000, 1024},
        {"outside a range", kObRangeType, {{0, 60}, {0, 170}}, true, 20000, 256},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Events e = RandomEvents(c.events, c.range, 7);
        std::vector<UInt8> expected;
        {
            MPTaskController* saved = gMPTaskController;
            gMPTaskController = nullptr;
            AheadFixture serial(e, c.range, c.type, c.raw, c.outside);
            ASSERT_TRUE(serial.f.mgr->ComputeGateByIndex(serial.Bit(), -1));
            expected = serial.Members(c.events);
            gMPTaskController = saved;
        }
        StPool pool;
        AheadFixture ahead(e, c.range, c.type, c.raw, c.outside);
        ASSERT_TRUE(GateComputeAhead::Post(*ahead.f.sample));
        EXPECT_TRUE(GateComputeAhead::IsPosted(ahead.f.mgr));
        const UInt32 installed = GateComputeAhead::InstalledCount();
        ASSERT_TRUE(ahead.f.mgr->ComputeGateByIndex(ahead.Bit(), -1));
        EXPECT_EQ(GateComputeAhead::InstalledCount(), installed + 1) << "the column made ahead was not used";
        EXPECT_TRUE(ahead.f.mgr->TestMemberValid(ahead.Bit()));
        const std::vector<UInt8> got = ahead.Members(c.events);
        SInt32 members = 0, differing = 0;
        for (SInt32 i = 0; i < c.events; ++i) {
            members += expected[size_t(i)];
            differing += expected[size_t(i)] != got[size_t(i)];
        }
        EXPECT_EQ(differing, 0) << "of " << c.events << " events";
        EXPECT_GT(members, 0);
        EXPECT_LT(members, c.events);
        // Taken once: the sample is done with.
        EXPECT_FALSE(GateComputeAhead::IsPosted(ahead.f.mgr));
        EXPECT_TRUE(NoWorkerBusy(pool.Get()));
    }
}

TEST_F(GateComputeAheadTest, AGateMovedAfterThePostIsComputedWithItsNewOutline)
{
    const Events e = RandomEvents(20000, 256, 3);
    const std::vector<Point> before = {{10, 10}, {10, 120}, {120, 120}, {120, 10}};
    const std::vector<Point> after = {{100, 100}, {100, 250}, {250, 250}, {250, 100}};
    SInt32 expected = 0;
    {
        MPTaskController* saved = gMPTaskController;
        gMPTaskController = nullptr;
        AheadFixture moved(e, 256, kObPolygonType, after, false);
        ASSERT_TRUE(moved.f.mgr->ComputeGateByIndex(moved.Bit(), -1));
        expected = moved.f.CountOf(moved.Bit());
        gMPTaskController = saved;
    }
    StPool pool;
    AheadFixture f(e, 256, kObPolygonType, before, false);
    ASSERT_TRUE(GateComputeAhead::Post(*f.f.sample));
    // The person drags the gate: its outline changes and its bit is invalidated.
    f.gate->GetPolygon()->SetRawPoints(after.data(), SInt32(after.size()));
    f.f.mgr->SetMemberValid(f.Bit(), false);
    const UInt32 installed = GateComputeAhead::InstalledCount();
    ASSERT_TRUE(f.f.mgr->ComputeGateByIndex(f.Bit(), -1));
    EXPECT_EQ(GateComputeAhead::InstalledCount(), installed);
    EXPECT_EQ(f.f.CountOf(f.Bit()), expected);
}

// Wells of a plate carry copies of one outline, and a person may move a
// gate between two runs and back: each run installs the bits of the outline
// the gate has at its post.
TEST_F(GateComputeAheadTest, EachPostComputesTheOutlineTheGateHasThen)
{
    const Events e = RandomEvents(20000, 256, 11);
    const std::vector<std::vector<Point>> outlines = {
        {{10, 10}, {10, 120}, {120, 120}, {120, 10}},
        {{10, 10}, {10, 120}, {121, 120}, {120, 10}},
        {{100, 100}, {100, 250}, {250, 250}, {250, 100}},
        {{10, 10}, {10, 120}, {120, 120}, {120, 10}},
    };
    std::vector<SInt32> expected;
    {
        MPTaskController* saved = gMPTaskController;
        gMPTaskController = nullptr;
        for (const auto& raw : outlines) {
            AheadFixture serial(e, 256, kObPolygonType, raw, false);
            ASSERT_TRUE(serial.f.mgr->ComputeGateByIndex(serial.Bit(), -1));
            expected.push_back(serial.f.CountOf(serial.Bit()));
        }
        gMPTaskController = saved;
    }
    ASSERT_NE(expected[0], expected[1]);
    StPool pool;
    AheadFixture well(e, 256, kObPolygonType, outlines[0], false);
    AheadFixture other(e, 256, kObPolygonType, outlines[0], false);
    for (size_t run = 0; run < outlines.size(); ++run) {
        SCOPED_TRACE(run);
        for (AheadFixture* f : {&well, &other}) {
            f->gate->GetPolygon()->SetRawPoints(outlines[run].data(), SInt32(outlines[run].size()));
            f->f.mgr->SetMemberValid(f->Bit(), false);
            ASSERT_TRUE(GateComputeAhead::Post(*f->f.sample));
            const UInt32 installed = GateComputeAhead::InstalledCount();
            ASSERT_TRUE(f->f.mgr->ComputeGateByIndex(f->Bit(), -1));
            EXPECT_EQ(GateComputeAhead::InstalledCount(), installed + 1);
            EXPECT_EQ(f->f.CountOf(f->Bit()), expected[run]);
        }
    }
}

TEST_F(GateComputeAheadTest, ACancelledComputationInstallsNothingAndTheNextOneIsWhole)
{
    const Events e = RandomEvents(20000, 256, 5);
    const std::vector<Point> raw = {{10, 10}, {10, 200}, {200, 220}, {150, 10}};
    SInt32 expected = 0;
    {
        MPTaskController* saved = gMPTaskController;
        gMPTaskController = nullptr;
        AheadFixture serial(e, 256, kObPolygonType, raw, false);
        ASSERT_TRUE(serial.f.mgr->ComputeGateByIndex(serial.Bit(), -1));
        expected = serial.f.CountOf(serial.Bit());
        gMPTaskController = saved;
    }
    StPool pool;
    AheadFixture f(e, 256, kObPolygonType, raw, false);
    ASSERT_TRUE(GateComputeAhead::Post(*f.f.sample));
    FGateMgr::RequestCancel(true);
    const UInt32 installed = GateComputeAhead::InstalledCount();
    EXPECT_FALSE(f.f.mgr->ComputeGateByIndex(f.Bit(), -1));
    EXPECT_FALSE(f.f.mgr->TestMemberValid(f.Bit()));
    EXPECT_EQ(GateComputeAhead::InstalledCount(), installed);
    FGateMgr::RequestCancel(false);
    ASSERT_TRUE(f.f.mgr->ComputeGateByIndex(f.Bit(), -1));
    EXPECT_EQ(f.f.CountOf(f.Bit()), expected);
    EXPECT_TRUE(NoWorkerBusy(pool.Get()));
}

TEST_F(GateComputeAheadTest, ASampleGoneWhilePostedLeavesNoWorkerBehind)
{
    StPool pool;
    const Events e = RandomEvents(90000, 1024, 9);
    {
        AheadFixture f(e, 1024, kObPolygonType, {{10, 10}, {10, 200}, {200, 220}, {150, 10}}, true);
        ASSERT_TRUE(GateComputeAhead::Post(*f.f.sample));
        EXPECT_EQ(GateComputeAhead::Pending(), 1);
    }
    EXPECT_EQ(GateComputeAhead::Pending(), 0);
    EXPECT_TRUE(NoWorkerBusy(pool.Get()));
}

TEST_F(GateComputeAheadTest, NothingIsPostedWithoutWorkersOrWithEveryBitValid)
{
    const Events e = RandomEvents(1000, 256, 11);
    const std::vector<Point> raw = {{10, 10}, {10, 200}, {200, 220}, {150, 10}};
    {
        MPTaskController* saved = gMPTaskController;
        gMPTaskController = nullptr;
        AheadFixture f(e, 256, kObPolygonType, raw, false);
        EXPECT_EQ(GateComputeAhead::Capacity(), 0);
        EXPECT_FALSE(GateComputeAhead::Post(*f.f.sample));
        gMPTaskController = saved;
    }
    StPool pool;
    AheadFixture f(e, 256, kObPolygonType, raw, false);
    ASSERT_TRUE(f.f.mgr->ComputeGateByIndex(f.Bit(), -1));
    EXPECT_FALSE(GateComputeAhead::Post(*f.f.sample));
    EXPECT_EQ(GateComputeAhead::Pending(), 0);
}

namespace {

// A loaded sample with a polygon (computed ahead) and a rectangle
// (computed before the post, so measured from a copy of its bits).
struct MeasureFixture {
    GateFixture f;
    FPolygonGate* polygon = nullptr;
    FPolygonGate* rectangle = nullptr;
    explicit MeasureFixture(const Events& e)
    {
        f.sample = std::make_unique<LoadedSample>();
        f.Events(e.x, e.y, 1024);
        polygon = f.Gate(Outline(kObPolygonType, {{10, 10}, {10, 200}, {200, 230}, {150, 20}}));
        rectangle = f.Gate(Outline(kObRectangleType, {{60, 30}, {60, 220}, {240, 220}, {240, 30}}));
        EXPECT_TRUE(f.mgr->ComputeGateByIndex(rectangle->GetGateBit(), -1));
    }
    std::vector<SInt16> Bits(int which) const
    {
        std::vector<SInt16> bits;
        if (which & 1) bits.push_back(polygon->GetGateBit());
        if (which & 2) bits.push_back(rectangle->GetGateBit());
        return bits;
    }
    // A mask of the pool of the bits.
    SInt32 Mask(const std::vector<SInt16>& bits)
    {
        const SInt32 m = GMM_NewMask(SInt16(f.mgr->GetMaskSize()));
        for (SInt16 b : bits) GMM_ModifyBit(m, b, 1);
        return m;
    }
    // The count and the histogram of X over the bits, as a statistic asks.
    std::pair<SInt32, std::vector<SInt32>> Measured(const std::vector<SInt16>& bits)
    {
        const SInt32 m = Mask(bits);
        f.mgr->ComputeGate(m);
        const SInt32 count = f.mgr->Count(m);
        GHistogram::ReleasePersistentHistogram();
        GHistogram h(f.Parm("X"), f.mgr, m, 0, 0, -1, false, false);
        std::vector<SInt32> buckets{h.GetTotal()};
        for (SInt32 b = 0; b < h.GetNBuckets(); ++b) buckets.push_back(h.EventsAt(b));
        GMM_ReleaseMask(m);
        return {count, buckets};
    }
    bool Post(const std::vector<std::vector<SInt16>>& masks)
    {
        std::vector<GateComputeAhead::Measure> measures;
        for (const auto& bits : masks) measures.push_back({bits, f.Parm("X")});
        return GateComputeAhead::Post(*f.sample, measures);
    }
};

}  // namespace

TEST_F(GateComputeAheadTest, CountsAndHistogramsMadeAheadAreTheOnesMadeHere)
{
    const Events e = RandomEvents(30000, 1024, 13);
    // Each mask: the polygon's bit, the rectangle's, both.
    const std::vector<int> masks = {1, 2, 3};
    std::vector<std::pair<SInt32, std::vector<SInt32>>> expected;
    {
        MPTaskController* saved = gMPTaskController;
        gMPTaskController = nullptr;
        MeasureFixture serial(e);
        for (int which : masks) expected.push_back(serial.Measured(serial.Bits(which)));
        gMPTaskController = saved;
    }
    StPool pool;
    MeasureFixture f(e);
    std::vector<std::vector<SInt16>> posted;
    for (int which : masks) posted.push_back(f.Bits(which));
    ASSERT_TRUE(f.Post(posted));
    for (size_t i = 0; i < masks.size(); ++i) {
        SCOPED_TRACE("mask " + std::to_string(masks[i]));
        const UInt32 taken = GateComputeAhead::MeasuresTaken();
        const auto got = f.Measured(f.Bits(masks[i]));
        EXPECT_EQ(GateComputeAhead::MeasuresTaken(), taken + 2) << "the count and histogram made ahead were not used";
        EXPECT_EQ(got.first, expected[i].first);
        EXPECT_GT(got.first, 0);
        EXPECT_LT(got.first, 30000);
        EXPECT_EQ(got.second, expected[i].second);
    }
    // Everything taken: the sample is done with.
    EXPECT_FALSE(GateComputeAhead::IsPosted(f.f.mgr));
    EXPECT_TRUE(NoWorkerBusy(pool.Get()));
}

// A count alone is left to the caller when it would need a valid bit copied
// for it (the copy costs what the count does); it rides along when a
// histogram's population copies that bit anyway.
TEST_F(GateComputeAheadTest, ACountAloneIsMadeAheadOnlyWithoutCopyingAValidBit)
{
    const Events e = RandomEvents(30000, 1024, 19);
    struct Case {
        const char* name;
        std::vector<std::pair<int, bool>> posted;  // the masks' bits, as Bits, and whether with X's histogram
        int asked;
        bool madeAhead;
    };
    const std::vector<Case> cases = {
        {"over the polygon computed ahead", {{1, false}}, 1, true},
        {"over the rectangle valid at the post", {{2, false}}, 2, false},
        {"over both", {{3, false}}, 3, false},
        {"over the rectangle, whose bits a histogram's population copies", {{3, true}, {2, false}}, 2, true},
        {"the same, the count posted first", {{2, false}, {3, true}}, 2, true},
    };
    std::vector<SInt32> expected(4);
    {
        MPTaskController* saved = gMPTaskController;
        gMPTaskController = nullptr;
        MeasureFixture serial(e);
        for (int which = 1; which <= 3; ++which) expected[size_t(which)] = serial.Measured(serial.Bits(which)).first;
        gMPTaskController = saved;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StPool pool;
        MeasureFixture f(e);
        std::vector<GateComputeAhead::Measure> measures;
        for (const auto& [which, histogram] : c.posted)
            measures.push_back({f.Bits(which), histogram ? f.f.Parm("X") : nullptr});
        ASSERT_TRUE(GateComputeAhead::Post(*f.f.sample, measures));
        const SInt32 mask = f.Mask(f.Bits(c.asked));
        f.f.mgr->ComputeGate(mask);
        const UInt32 taken = GateComputeAhead::MeasuresTaken();
        EXPECT_EQ(f.f.mgr->Count(mask), expected[size_t(c.asked)]);
        EXPECT_EQ(GateComputeAhead::MeasuresTaken() - taken, c.madeAhead ? 1u : 0u);
        GMM_ReleaseMask(mask);
        GateComputeAhead::DropAll();
        EXPECT_TRUE(NoWorkerBusy(pool.Get()));
    }
}

TEST_F(GateComputeAheadTest, MeasuresAreRefusedOnceABitOfTheirMaskChangedOrTheRunIsCancelled)
{
    const Events e = RandomEvents(30000, 1024, 17);
    const std::vector<Point> moved = {{100, 100}, {100, 250}, {250, 250}, {250, 100}};
    struct Case {
        const char* name;
        int which;                                        // the mask's bits, as Bits
        std::function<void(MeasureFixture&)> afterPost;  // what happens while the work is out
        // Still refused once the run goes on (a cancel refuses only while it
        // lasts: what the worker finished before it is whole).
        bool refusedAfter;
        bool countRefused = true;  // else only the histogram is
    };
    const std::vector<Case> cases = {
        {"the polygon computed ahead is dragged", 3,
         [&](MeasureFixture& f) {
             f.polygon->GetPolygon()->SetRawPoints(moved.data(), SInt32(moved.size()));
             f.f.mgr->SetMemberValid(f.polygon->GetGateBit(), false);
         },
         true},
        {"the rectangle valid at the post is dragged", 2,
         [&](MeasureFixture& f) {
             f.rectangle->GetPolygon()->SetRawPoints(moved.data(), SInt32(moved.size()));
             f.f.mgr->SetMemberValid(f.rectangle->GetGateBit(), false);
         },
         true},
        {"the run is cancelled", 3, [](MeasureFixture&) { FGateMgr::RequestCancel(true); }, false},
        // Over the rectangle's bits alone, which stay valid meanwhile.
        {"the histogram's parameter is rewritten where it is, as compensation does", 2,
         [](MeasureFixture& f) {
             UInt16* x = f.f.Parm("X")->GetDataPtr();
             for (SInt32 i = 0; i < 30000; i += 3) x[i] = UInt16(1023 - x[i]);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::pair<SInt32, std::vector<SInt32>> expected;
        {
            MPTaskController* saved = gMPTaskController;
            gMPTaskController = nullptr;
            MeasureFixture serial(e);
            c.afterPost(serial);
            FGateMgr::RequestCancel(false);
            expected = serial.Measured(serial.Bits(c.which));
            gMPTaskController = saved;
        }
        StPool pool;
        MeasureFixture f(e);
        ASSERT_TRUE(f.Post({f.Bits(c.which)}));
        c.afterPost(f);
        const SInt32 mask = f.Mask(f.Bits(c.which));
        SInt32 count = 0, total = 0;
        std::vector<SInt32> buckets(1024);
        if (c.countRefused) {
            EXPECT_FALSE(GateComputeAhead::TakeCount(*f.f.mgr, mask, count));
        }
        EXPECT_FALSE(GateComputeAhead::TakeHistogram(*f.f.mgr, f.f.Parm("X"), f.f.Parm("X")->GetDataPtr(), mask,
                                                     1024, 1024, buckets.data(), total));
        GMM_ReleaseMask(mask);
        FGateMgr::RequestCancel(false);
        // What is shown comes from the bits as they are now.
        const UInt32 taken = GateComputeAhead::MeasuresTaken();
        EXPECT_EQ(f.Measured(f.Bits(c.which)), expected);
        if (c.refusedAfter) {
            EXPECT_EQ(GateComputeAhead::MeasuresTaken(), taken);
        }
        GateComputeAhead::DropAll();
        EXPECT_TRUE(NoWorkerBusy(pool.Get()));
    }
}
