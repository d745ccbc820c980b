/*
 * Checks how a tree gate is stored, which trees it refuses, and how its walk sorts events into a
 * population. A tree is a flat vector of records, and the walk starts at the last one, following
 * child numbers until it reaches a leaf. The storage tests compare a sample tree with fixed bytes
 * and XML, while damaged trees must raise an exception whether read or set directly. The compute
 * tests fill a sample with channels, load a member manager, reserve a bit for the gate, and then
 * compare the resulting column event by event, with and without a task pool.
 */
#include "Source/Data/Gates/FTreeGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Source/Data/Gates/ComputeTreeBackgroundBoolean.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

using namespace gatekinds;

namespace {

// Root 3 splits SSC at 512: below to the unselected leaf 2, at or above to
// the selected leaf 1.
LeafComparison SmallTree()
{
    LeafComparison t;
    t.divisionMethod = kDivisionVariableCluster;
    *t.treeParameters[0] = "FSC";
    *t.treeParameters[1] = "SSC";
    // Child numbers count from 1, so the root's lowerLeaf 2 means divisions[1], and 0 means no
    // child. A record with lowerLeaf 0 is a leaf when its upperLeaf is 0 or -1, and -1 marks it
    // selected. The root has to stay last.
    t.divisions = {{0, 0, 0, -1}, {0, 0, 0, 0}, {1, 512, 2, 1}};
    t.maxLeafEvents = -1;
    return t;
}

// One stored record is four big-endian 32-bit fields, 16 bytes in all. The casts keep negative
// values intact: -1 is written as FFFFFFFF.
Bytes Record(SInt32 p, SInt32 c, SInt32 lo, SInt32 up)
{
    return Cat({BE32(UInt32(p)), BE32(UInt32(c)), BE32(UInt32(lo)), BE32(UInt32(up))});
}

// The stored form of SmallTree, so the two must change together. After the common part come the
// division method, the parameter names, the length of the records in bytes (3 records of 16 make
// 48, not a count of 3), the records, and maxLeafEvents as -1.
const Bytes kSmallTreeRecord = Cat({PlainCommon('Tree'), BE32(2), Names({"FSC", "SSC"}), BE32(48),
                                    Record(0, 0, 0, -1), Record(0, 0, 0, 0), Record(1, 512, 2, 1),
                                    BE32(0xFFFFFFFF)});

}  // namespace

TEST(FTreeGateTest, NewGateHasTheDefaults)
{
    FTreeGate g;
    EXPECT_EQ(g.GetGateType(), UInt32('Tree'));
    EXPECT_TRUE(g.IsTreeGate());
    const LeafComparison t = g.GetLeafComparison();
    EXPECT_EQ(t.divisionMethod, kDivisionSequential);
    EXPECT_EQ(t.treeParameters.GetCount(), 0);
    EXPECT_TRUE(t.divisions.empty());
    EXPECT_EQ(t.maxLeafEvents, 0);
}

TEST(FTreeGateTest, BinaryRecordIsPinnedAndReadsBack)
{
    FTreeGate g;
    g.SetLeafComparison(SmallTree());
    EXPECT_EQ(Written(g), kSmallTreeRecord);
    auto back = ReadBack<FTreeGate>(kSmallTreeRecord);
    ASSERT_NE(back, nullptr);
    const LeafComparison t = back->GetLeafComparison();
    EXPECT_EQ(t.divisionMethod, kDivisionVariableCluster);
    EXPECT_TRUE(t.treeParameters == SmallTree().treeParameters);
    ASSERT_EQ(t.divisions.size(), 3u);
    EXPECT_EQ(t.divisions[2].channel1024, 512);
    EXPECT_EQ(t.divisions[0].upperLeaf, -1);
    EXPECT_EQ(t.maxLeafEvents, -1);
    EXPECT_EQ(Written(*back), kSmallTreeRecord);
    // The method is the low byte of its field.
    Bytes highBits = kSmallTreeRecord;
    highBits[9] = 0x7F;
    EXPECT_EQ(ReadBack<FTreeGate>(highBits)->GetLeafComparison().divisionMethod, 2);
}

TEST(FTreeGateTest, DamagedTreesAreRefusedWhenRead)
{
    // In every case the last record is the root and record 1 is a selected leaf, so the walk meets
    // the damage at once or one step down. In the last case root 3 goes to record 2, whose upper
    // child is 3 again, a walk that would never end.
    const struct {
        const char* what;
        std::vector<LeafDivision> divisions;
    } cases[] = {
        {"child 0 beside a child", {{0, 0, 0, -1}, {0, 5, 1, 0}}},
        {"child past the count", {{0, 0, 0, -1}, {0, 5, 1, 3}}},
        {"negative child", {{0, 0, 0, -1}, {0, 5, -1, 1}}},
        {"parameter past the names", {{0, 0, 0, -1}, {2, 5, 1, 1}}},
        {"negative parameter", {{0, 0, 0, -1}, {-1, 5, 1, 1}}},
        {"record naming itself", {{0, 0, 0, -1}, {0, 5, 1, 2}}},
        {"cycle through two records", {{0, 0, 0, -1}, {0, 5, 1, 3}, {1, 9, 2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes are put together by hand because SetLeafComparison refuses these same trees,
        // so no gate could be made to write them.
        Bytes bytes = Cat({PlainCommon('Tree'), BE32(0), Names({"FSC", "SSC"}),
                           BE32(UInt32(16 * c.divisions.size()))});
        for (const LeafDivision& d : c.divisions)
            bytes = Cat({bytes, Record(d.parameter, d.channel1024, d.lowerLeaf, d.upperLeaf)});
        bytes = Cat({bytes, BE32(0)});
        try {
            ReadBack<FTreeGate>(bytes);
            ADD_FAILURE() << "read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
        FTreeGate g;
        LeafComparison t = SmallTree();
        t.divisions = c.divisions;
        EXPECT_THROW(g.SetLeafComparison(t), LException);
    }
    // A record no walk reaches, and a leaf's own fields, are not checked; a
    // child shared by two records is no cycle.
    FTreeGate g;
    LeafComparison t = SmallTree();
    // Root 5 leads to records 4 and 1, and record 4 to 1 and 3. Record 2 is never reached, so its
    // wild parameter and children pass; record 3 is a leaf, so its parameter 9 passes too; record
    // 1 has two parents.
    t.divisions = {{0, 0, 0, -1}, {77, 5, 99, 99}, {9, 0, 0, 0}, {0, 3, 1, 3}, {1, 700, 4, 1}};
    EXPECT_NO_THROW(g.SetLeafComparison(t));

    // A length of 15 is not a whole number of 16-byte records. 0x7FFFFFF0 does divide by 16, but
    // only one record follows it.
    const Bytes lengths[] = {
        Cat({PlainCommon('Tree'), BE32(0), Names({"FSC"}), BE32(15), Bytes(15, 0), BE32(0)}),
        Cat({PlainCommon('Tree'), BE32(0), Names({"FSC"}), BE32(0x7FFFFFF0), Record(0, 0, 0, -1)}),
    };
    for (const Bytes& b : lengths)
        EXPECT_THROW(ReadBack<FTreeGate>(b), LException);
}

TEST(FTreeGateTest, XMLFormRoundTripsAndReadsDefaults)
{
    FTreeGate g;
    g.SetLeafComparison(SmallTree());
    const std::string xml = XMLText(g);
    EXPECT_NE(xml.find("<TreeGate maxLeafEvents=\"-1\" divisionMethod=\"VariableCluster\">"),
              std::string::npos)
        << xml;
    // Child numbers of 0 are left out of the element, and a missing one reads back as 0, so an
    // unselected leaf carries neither attribute.
    EXPECT_NE(xml.find("<Leaf parameter=\"0\" channel1024=\"0\" upperLeaf=\"-1\" />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Leaf parameter=\"0\" channel1024=\"0\" />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Leaf parameter=\"1\" channel1024=\"512\" lowerLeaf=\"2\" upperLeaf=\"1\" />"),
              std::string::npos)
        << xml;
    auto e = ParseXML(xml);
    ASSERT_NE(e, nullptr);
    FTreeGate back;
    back.StreamSelfFromXML(e.get(), SXMLReadContext());
    EXPECT_EQ(XMLText(back), xml);

    // An unknown method name falls back to sequential and a missing maxLeafEvents to 0, where
    // neither raises an error.
    auto other = ParseXML(
        "<TreeGate divisionMethod=\"Bogus\"><Parameters><StringArray><String>A</String></StringArray></Parameters>"
        "<Leaves><Leaf parameter=\"0\" channel1024=\"3\" /></Leaves></TreeGate>");
    ASSERT_NE(other, nullptr);
    FTreeGate read;
    read.StreamSelfFromXML(other.get(), SXMLReadContext());
    const LeafComparison t = read.GetLeafComparison();
    EXPECT_EQ(t.divisionMethod, kDivisionSequential);
    EXPECT_EQ(t.maxLeafEvents, 0);
    ASSERT_EQ(t.divisions.size(), 1u);
    EXPECT_EQ(t.divisions[0].lowerLeaf, 0);
    EXPECT_EQ(t.divisions[0].upperLeaf, 0);

    // The only record names itself as both children, and there are no parameter names. The gate
    // must still hold its earlier three records after the exception, so a tree is checked before
    // it replaces the old one.
    auto bad = ParseXML("<TreeGate><Leaves><Leaf parameter=\"0\" lowerLeaf=\"1\" upperLeaf=\"1\" /></Leaves></TreeGate>");
    FTreeGate refused;
    refused.SetLeafComparison(SmallTree());
    EXPECT_THROW(refused.StreamSelfFromXML(bad.get(), SXMLReadContext()), LException);
    EXPECT_EQ(refused.GetLeafComparison().divisions.size(), 3u);
}

// Gates a and b differ in records and maxLeafEvents yet are equivalent. Gate c has b's tree with
// another division method, so the method alone makes it unequal.
TEST(FTreeGateTest, EquivalenceIgnoresTheTreeItself)
{
    FTreeGate a, b, c;
    a.SetLeafComparison(SmallTree());
    LeafComparison t = SmallTree();
    t.divisions = {{0, 0, 0, -1}};
    t.maxLeafEvents = 5;
    b.SetLeafComparison(t);
    EXPECT_TRUE(a.IsGateEquivalent(&b));
    t.divisionMethod = kDivisionManual;
    c.SetLeafComparison(t);
    EXPECT_FALSE(a.IsGateEquivalent(&c));
}

TEST(FTreeGateTest, LeafComparisonIsACopy)
{
    FTreeGate g;
    g.SetLeafComparison(SmallTree());
    LeafComparison t = g.GetLeafComparison();
    t.divisions[0].upperLeaf = 0;
    EXPECT_EQ(g.GetLeafComparison().divisions[0].upperLeaf, -1);
}

// Clears the global task controller so that each test starts without a pool, and puts the old one
// back afterwards. TearDown also runs when an ASSERT ends a test early, which matters for the test
// that points the global at a local pool.
class TreeComputeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSaved = gMPTaskController;
        gMPTaskController = nullptr;
    }
    void TearDown() override { gMPTaskController = mSaved; }
    MPTaskController* mSaved = nullptr;
};

TEST_F(TreeComputeTest, EventsWalkToTheirLeaves)
{
    // The values 511, 512 and 513 straddle the split: a channel equal to the split point goes to
    // the upper side.
    const std::vector<UInt16> ssc = {0, 511, 512, 513, 1023, 200};
    FSample sample;
    sample.SetNRows(SInt32(ssc.size()));
    AddChannels(sample, "FSC", std::vector<UInt16>(ssc.size(), 7));
    AddChannels(sample, "SSC", ssc);
    SMemberMgr m(UInt32(ssc.size()), 0);
    ASSERT_EQ(m.Load(), noErr);
    const SInt16 bit = m.Reserve();

    FTreeGate g;
    g.SetGateBit(bit);
    g.SetLeafComparison(SmallTree());
    ASSERT_TRUE(ComputeTreeGate(m, &g, &sample));
    EXPECT_TRUE(m.TestMemberValid(bit));
    const bool expected[] = {false, false, true, true, true, false};
    SInt32 mask = FakePopulations::MaskOf({bit});
    for (size_t e = 0; e < ssc.size(); ++e)
        EXPECT_EQ(m.Test(SInt32(e), mask), expected[e]) << e;

    // One selected leaf takes every event, an unselected one none.
    for (SInt32 upper : {-1, 0}) {
        // With a single record the root is itself a leaf. Computing again on the same bit replaces
        // the earlier column, so the mask made above still serves.
        LeafComparison t = SmallTree();
        t.divisions = {{0, 0, 0, upper}};
        g.SetLeafComparison(t);
        ASSERT_TRUE(ComputeTreeGate(m, &g, &sample));
        EXPECT_EQ(m.Count(mask), upper == -1 ? SInt32(ssc.size()) : 0);
    }
    GMM_ReleaseMask(mask);
}

TEST_F(TreeComputeTest, SplitPointsAreOnTheThousandTwentyFourScale)
{
    // Range 4096: channel 2048 is 512 on the tree's scale.
    FSample sample;
    sample.SetNRows(4);
    AddChannels(sample, "FSC", {0, 0, 0, 0});
    // Channels are scaled by 1024/4096 before the comparison with 512. 2047 becomes 511.75 and
    // must stay below the split, so the scaled value may not be rounded up.
    AddChannels(sample, "SSC", {2044, 2047, 2048, 4000}, 4096);
    SMemberMgr m(4, 0);
    ASSERT_EQ(m.Load(), noErr);
    FTreeGate g;
    g.SetGateBit(m.Reserve());
    g.SetLeafComparison(SmallTree());
    ASSERT_TRUE(ComputeTreeGate(m, &g, &sample));
    SInt32 mask = FakePopulations::MaskOf({g.GetGateBit()});
    EXPECT_FALSE(m.Test(0, mask));
    EXPECT_FALSE(m.Test(1, mask));
    EXPECT_TRUE(m.Test(2, mask));
    EXPECT_TRUE(m.Test(3, mask));
    GMM_ReleaseMask(mask);
}

TEST_F(TreeComputeTest, AMissingParameterLeavesTheBitInvalid)
{
    FSample sample;
    sample.SetNRows(2);
    AddChannels(sample, "FSC", {1, 2});
    SMemberMgr m(2, 0);
    ASSERT_EQ(m.Load(), noErr);
    FTreeGate g;
    g.SetGateBit(m.Reserve());
    g.SetLeafComparison(SmallTree());
    // The reports are shared between tests, so they are emptied first to be sure the last one
    // comes from this call, and again at the end so that none carries over.
    TheFailedCheckDouble().reports.clear();
    EXPECT_THROW(ComputeTreeGate(m, &g, &sample), LException);
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    // This is the text of the failed check itself, so renaming the variables in that check breaks
    // the test.
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "parms[iParm]");
    EXPECT_FALSE(m.TestMemberValid(g.GetGateBit()));
    TheFailedCheckDouble().reports.clear();
}

TEST_F(TreeComputeTest, PiecesOnThePoolGiveTheSameColumn)
{
    const SInt32 n = 50000;
    std::vector<UInt16> fsc(n), ssc(n);
    for (SInt32 i = 0; i < n; ++i) {
        // 37 and 101 are odd, so each channel runs through all 1024 values before repeating, and
        // both sides of each split are well filled. Event 9 has 333 and 909 and is selected; event
        // 7 has 259 and 707 and is not.
        fsc[size_t(i)] = UInt16((i * 37) % 1024);
        ssc[size_t(i)] = UInt16((i * 101) % 1024);
    }
    FSample sample;
    sample.SetNRows(n);
    AddChannels(sample, "FSC", fsc);
    AddChannels(sample, "SSC", ssc);
    // FSC >= 300 and SSC >= 700 selects.
    LeafComparison t = SmallTree();
    // Root 4 sends FSC below 300 to the unselected leaf 2 and the rest to record 3, which sends
    // SSC below 700 to that same leaf and the rest to the selected leaf 1.
    t.divisions = {{0, 0, 0, -1}, {0, 0, 0, 0}, {1, 700, 2, 1}, {0, 300, 2, 3}};
    FTreeGate g;
    g.SetLeafComparison(t);
    MPTaskController pool(true);
    gMPTaskController = &pool;
    SMemberMgr m(UInt32(n), 0);
    ASSERT_EQ(m.Load(), noErr);
    g.SetGateBit(m.Reserve());
    ASSERT_TRUE(ComputeTreeGate(m, &g, &sample));
    // The global is cleared before the local pool goes out of scope, so it is not left pointing at
    // a destroyed object.
    gMPTaskController = nullptr;
    SInt32 mask = FakePopulations::MaskOf({g.GetGateBit()});
    SInt32 expected = 0;
    for (SInt32 i = 0; i < n; ++i) {
        const bool in = fsc[size_t(i)] >= 300 && ssc[size_t(i)] >= 700;
        expected += in;
        ASSERT_EQ(m.Test(i, mask), in) << i;
    }
    EXPECT_EQ(m.Count(mask), expected);
    GMM_ReleaseMask(mask);
}
