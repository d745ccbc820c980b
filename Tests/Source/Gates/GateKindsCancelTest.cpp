/*
 * Checks that a cancelled gate computation reports failure and leaves its member bit invalid, and
 * that the same request succeeds once the cancel is withdrawn. The first test raises the cancel
 * before each kind of gate starts, which makes the outcome independent of timing. The second
 * raises it from another thread while pool workers are busy. Both share the process-wide cancel
 * request of FGateMgr, so it has to be cleared before a computation is expected to finish.
 */
#include "Source/Data/Gates/ComputeDownSample.h"
#include "Source/Data/Gates/ComputeTreeBackgroundBoolean.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace gatekinds;

namespace {

// Withdraws the cancel request on every way out of a test, an early return from a failed ASSERT
// included, so that it cannot stop the computations of the next test.
struct StNoCancel {
    ~StNoCancel() { FGateMgr::RequestCancel(false); }
};

}  // namespace

// A cancel leaves each kind's bit invalid; the next request computes it.
TEST(GateKindsCancelTest, CancelledComputationsLeaveTheBitInvalid)
{
    StNoCancel reset;
    MPTaskController* saved = gMPTaskController;
    MPTaskController pool(true);
    gMPTaskController = &pool;
    const SInt32 n = 30000;
    std::vector<UInt16> a(n), b(n);
    for (SInt32 i = 0; i < n; ++i) {
        a[size_t(i)] = UInt16(i % 1024);
        b[size_t(i)] = UInt16((i * 7) % 1024);
    }
    FSample sample;
    sample.SetNRows(n);
    StPtrTNoCheck<GParameter*> parms(2);
    parms[0] = AddChannels(sample, "A", a);
    parms[1] = AddChannels(sample, "B", b);
    SStringArray tableNames;
    *tableNames[0] = "A";
    *tableNames[1] = "B";
    const std::vector<float> table = {0, 10, 10, 0};
    SMemberMgr m(UInt32(n), 0);
    ASSERT_EQ(m.Load(), noErr);
    // All kinds write to the same bit, one after another; operand is the input of the two Boolean
    // gates.
    const SInt16 operand = m.Reserve(), bit = m.Reserve();
    for (SInt32 i = 0; i < n; ++i)
        m.Set(i, operand, i % 3 == 0);
    FakePopulations tree;
    tree.Add("X", {{operand}, -1});

    FTreeGate treeGate;
    LeafComparison t;
    *t.treeParameters[0] = "A";
    t.divisions = {{0, 0, 0, -1}, {0, 0, 0, 0}, {0, 512, 2, 1}};
    treeGate.SetLeafComparison(t);
    treeGate.SetGateBit(bit);
    SStringArray two = tableNames;
    const float thresholds[] = {100, 100};
    const unsigned char sides[] = {1, 0};
    FBackgroundGate background(two, thresholds, sides);
    background.SetGateBit(bit);
    FBooleanGate andForm, formula;
    SStringArray paths;
    *paths[0] = "X";
    // Both texts mean "not X". The parentheses make the second one the formula case, so each way
    // of computing a Boolean gate gets its own cancel.
    andForm.SetSpecification(SString("!G0"));
    formula.SetSpecification(SString("(!G0)"));
    for (FBooleanGate* g : {&andForm, &formula}) {
        g->SetPaths(paths);
        g->SetGateBit(bit);
    }

    // The calls are wrapped in functions so that the loop can raise the cancel before any of them
    // runs.
    const struct {
        const char* kind;
        std::function<bool()> compute;
    } cases[] = {
        {"tree", [&] { return ComputeTreeGate(m, &treeGate, &sample); }},
        {"background", [&] { return ComputeBackgroundGate(m, &background, &sample, tableNames, table); }},
        {"single background",
         [&] { return ComputeSingleBackgroundGate(m, bit, &sample, SString("B"), 100, 1, tableNames, table); }},
        {"Boolean and-only", [&] { return ComputeBooleanGate(m, &andForm); }},
        {"Boolean formula", [&] { return ComputeBooleanGate(m, &formula); }},
        {"down-sample", [&] { return ComputeDownSampleGate(m, bit, 100, n, kDSDensityLinear, 16, 50, -1, parms); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The case before left the bit valid; without this the check after the cancel would see
        // that older result.
        m.SetMemberValid(bit, false);
        FGateMgr::RequestCancel(true);
        EXPECT_FALSE(c.compute());
        EXPECT_FALSE(m.TestMemberValid(bit));
        FGateMgr::RequestCancel(false);
        EXPECT_TRUE(c.compute());
        EXPECT_TRUE(m.TestMemberValid(bit));
    }
    EXPECT_FALSE(andForm.SetCalculating(false));
    gMPTaskController = saved;
}

// A cancel while the pieces run on the pool: the workers stop, the bit stays
// invalid, and the next request computes the whole column.
TEST(GateKindsCancelTest, CancelWhileTheFormulaRunsOnThePool)
{
    StNoCancel reset;
    MPTaskController* saved = gMPTaskController;
    MPTaskController pool(true);
    gMPTaskController = &pool;
    // Large enough to give the other thread time to see progress and cancel before the work is
    // done.
    const SInt32 n = 8000000;
    SMemberMgr m(UInt32(n), 0);
    ASSERT_EQ(m.Load(), noErr);
    const SInt16 a = m.Reserve(), b = m.Reserve(), bit = m.Reserve();
    for (SInt32 i = 0; i < n; ++i) {
        m.Set(i, a, i % 3 == 0);
        m.Set(i, b, i % 5 == 0);
    }
    FakePopulations tree;
    tree.Add("A", {{a}, -1});
    tree.Add("B", {{b}, -1});
    FBooleanGate g;
    g.SetSpecification(SString("(G0 | G1)"));
    SStringArray paths;
    *paths[0] = "A";
    *paths[1] = "B";
    g.SetPaths(paths);
    g.SetGateBit(bit);
    // Shared by the two threads, hence atomic. done ends the polling when the computation finishes
    // without visible progress.
    std::atomic<bool> done{false}, sawProgress{false};
    std::thread canceller([&] {
        while (!done.load()) {
            // Waits until a worker reports progress above zero, so the cancel comes after work has
            // begun and not before the start.
            for (SInt32 w = 0; w < pool.WorkerCount(); ++w)
                if (float(pool.Worker(w)->progress) > 0.0f)
                    sawProgress = true;
            if (sawProgress) {
                FGateMgr::RequestCancel(true);
                return;
            }
            std::this_thread::yield();
        }
    });
    const bool computed = ComputeBooleanGate(m, &g);
    // Must precede the join: a canceller that saw no progress would otherwise poll forever.
    done = true;
    canceller.join();
    // Cleared after the join, when the other thread can no longer raise it, so the second
    // computation runs through.
    FGateMgr::RequestCancel(false);
    // Without progress no cancel was sent, and the result would say nothing about cancelling.
    if (!sawProgress)
        GTEST_SKIP() << "the computation ended before any progress was seen";
    EXPECT_FALSE(computed);
    EXPECT_FALSE(m.TestMemberValid(bit));
    EXPECT_FALSE(g.SetCalculating(false));
    ASSERT_TRUE(ComputeBooleanGate(m, &g));
    SInt32 mask = FakePopulations::MaskOf({bit});
    SInt32 expected = 0;
    // Recounts the union directly: of every 15 events, 7 are divisible by 3 or 5 (0, 3, 5, 6, 9,
    // 10, 12). A piece left out after the cancel would lower the count.
    for (SInt32 i = 0; i < n; ++i)
        expected += i % 3 == 0 || i % 5 == 0;
    EXPECT_EQ(m.Count(mask), expected);
    GMM_ReleaseMask(mask);
    gMPTaskController = saved;
}
