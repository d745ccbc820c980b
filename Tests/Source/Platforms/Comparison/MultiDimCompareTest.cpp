// The probability-binning tree: partitions, median splits, leaf sizes,
// counting, pruning and copying, checked against plain walks of the tree.
#include "SClass/Strings/SStringArray.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace pbfixture;

namespace {

// A case for SortPartition: the column to split, the channel to split at and the number of rows
// expected below it. For {5, 5, 4, 5, 5, 1} at channel 5 only 4 and 1 lie below, so lower is 2.
struct PartitionCase {
    const char* label;
    std::vector<UInt16> values;
    SInt32 channel;
    SInt32 lower;
};

TEST(MultiDimCompareTest, SortPartitionPutsRowsBelowTheChannelFirst)
{
    const PartitionCase cases[] = {
        {"empty", {}, 5, 0},
        {"one below", {3}, 5, 1},
        {"one above", {7}, 5, 0},
        {"all below", {1, 2, 3, 4}, 5, 4},
        {"none below", {5, 6, 7}, 5, 0},
        {"ties at the channel go upper", {5, 5, 4, 5, 5, 1}, 5, 2},
        {"alternating", {9, 1, 8, 2, 7, 3, 6}, 5, 3},
        {"reversed", {9, 8, 7, 6, 4, 3, 2, 1}, 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Two columns: the split one and a row tag that must travel with it.
        std::vector<UInt16> matrix;
        for (size_t i = 0; i < c.values.size(); ++i) {
            matrix.push_back(c.values[i]);
            // The tag is computed from the value, so the check after the partition can tell which
            // tag belongs beside each value. Equal values have equal tags, which leaves their
            // order among themselves open.
            matrix.push_back(UInt16(100 + c.values[i]));
        }
        // Rows outside the part stay where they are.
        matrix.insert(matrix.begin(), {0, 0});
        // The guard value 0 is below channel 5, the split in every case, so a partition that
        // reached past the part would treat a guard row as a lower one.
        matrix.insert(matrix.end(), {0, 0});
        const LeafDivision d{0, c.channel, 0, 0};
        // The part starts at row 1, after the leading guard, and the result is compared as a count
        // within the part, not as a row of the matrix.
        const SInt32 m = MultiDimCompare::SortPartition(d, matrix.data(), 2, 1, SInt32(c.values.size()));
        EXPECT_EQ(m, c.lower);
        for (size_t r = 0; r < c.values.size(); ++r) {
            const UInt16 v = matrix[2 * (r + 1)];
            EXPECT_EQ(matrix[2 * (r + 1) + 1], UInt16(100 + v));
            // Checks both directions at once: positions 0 to m - 1 hold only lower rows, and no
            // row from m on is below the channel.
            EXPECT_EQ(SInt32(v) < c.channel, SInt32(r) < m) << "row " << r;
        }
        EXPECT_EQ(matrix[0], 0);
        EXPECT_EQ(matrix[matrix.size() - 2], 0);
    }
}

TEST(MultiDimCompareTest, AControlThatCannotBeSplitIsOneLeaf)
{
    // All 50 events tie at channel 0 in both parameters, so no channel separates them, and the
    // single leaf keeps 50 events although the limit is 10.
    PBSample control({"A", "B"}, {std::vector<UInt16>(50, 0), std::vector<UInt16>(50, 0)});
    LeafComparison cDef = TreeDefinition({"A", "B"}, kDivisionMaxVariance, 10);
    MultiDimCompare compare;
    ASSERT_TRUE(compare.BuildComparisonTree(control.sample, -1, cDef, false));
    ASSERT_EQ(cDef.divisions.size(), 1u);
    EXPECT_EQ(cDef.divisions[0].parameter, kTerminalLeaf.parameter);
    EXPECT_EQ(cDef.divisions[0].lowerLeaf, 0);

    std::vector<SInt32> counts;
    ASSERT_TRUE(compare.FilterSampleThroughTree(control.sample, -1, cDef, counts, true, false));
    EXPECT_EQ(counts, std::vector<SInt32>{50});
}

TEST(MultiDimCompareTest, SequentialSplitsTakeTheParametersInTurn)
{
    PBSample control(RandomColumns(3, 4000, 11));
    LeafComparison cDef = TreeDefinition({"P0", "P1", "P2"}, kDivisionSequential, 300);
    MultiDimCompare compare;
    ASSERT_TRUE(compare.BuildComparisonTree(control.sample, -1, cDef, false));
    // Walk down from the root: depth d splits on d mod 3.
    std::function<void(SInt32, SInt32)> check = [&](SInt32 r, SInt32 depth) {
        // Record numbers start at 1 and leave 0 free to mean no child, so record r sits at index r
        // - 1 and a lowerLeaf of 0 ends the walk.
        const LeafDivision& d = cDef.divisions[size_t(r - 1)];
        if (d.lowerLeaf == 0) return;
        EXPECT_EQ(d.parameter, depth % 3) << "record " << r;
        // Children are stored before their parent, so the root is the last record and a walk down
        // moves to smaller numbers.
        EXPECT_LT(d.lowerLeaf, r);
        EXPECT_LT(d.upperLeaf, r);
        check(d.lowerLeaf, depth + 1);
        check(d.upperLeaf, depth + 1);
    };
    const SInt32 root = SInt32(cDef.divisions.size());
    check(root, 0);
    // Eight leaves at depth 3 would average 500 events, above the limit of 300, so the tree must
    // go deeper. That makes the walk see the turn come back to parameter 0 at depth 3.
    EXPECT_GT(MaxDepth(cDef.divisions, root), 3);
}

TEST(MultiDimCompareTest, APartOfMaxLeafEventsIsDividedAgainAndOneFewerIsALeaf)
{
    // 198 events split into 99 and 99, both under the limit of 100, which gives a root and two
    // leaves. 200 split into 100 and 100, and each is divided again into 50s, which gives 3 splits
    // and 4 leaves.
    struct Case {
        SInt32 events;
        size_t records;
    } const cases[] = {{198, 3}, {200, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        std::vector<UInt16> distinct(static_cast<size_t>(c.events));
        std::iota(distinct.begin(), distinct.end(), UInt16(10));
        PBSample control({"A"}, {distinct});
        LeafComparison cDef = TreeDefinition({"A"}, kDivisionMaxVariance, 100);
        MultiDimCompare compare;
        ASSERT_TRUE(compare.BuildComparisonTree(control.sample, -1, cDef, false));
        EXPECT_EQ(cDef.divisions.size(), c.records);
        // The root splits at the first channel holding the (n + 1) / 2-th event.
        EXPECT_EQ(cDef.divisions.back().channel1024, 10 + c.events / 2);
    }
}

// Leaves of a control built from well-spread synthetic events of 2 to 8
// parameters: sizes, sums and the counts of filtering the control itself.
TEST(MultiDimCompareTest, LeavesHoldFewerThanMaxLeafEventsAndAddUp)
{
    for (SInt32 nParms = 2; nParms <= 8; ++nParms) {
        for (UInt8 method : {kDivisionSequential, kDivisionMaxVariance}) {
            SCOPED_TRACE(testing::Message() << nParms << " parameters, method " << int(method));
            const SInt32 events = 20000;
            PBSample control(RandomColumns(nParms, events, UInt32(nParms * 7 + method)));
            LeafComparison cDef = TreeDefinition(ParameterNames(nParms), method, 120);
            MultiDimCompare compare;
            ASSERT_TRUE(compare.BuildComparisonTree(control.sample, -1, cDef, false));
            std::vector<SInt32> counts;
            ASSERT_TRUE(compare.FilterSampleThroughTree(control.sample, -1, cDef, counts, true, false));
            EXPECT_EQ(SInt32(counts.size()), LeafCount(cDef.divisions));
            EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), events);
            // The strict limit depends on well-spread values: events equal in every parameter
            // cannot be separated, however many there are.
            for (SInt32 n : counts) EXPECT_LT(n, cDef.maxLeafEvents);
            // The plain walk ties each count to its own leaf, which the sum and the limit alone
            // would not do.
            EXPECT_EQ(counts, PlainLeafCounts(cDef, control.sample));
        }
    }
}

TEST(MultiDimCompareTest, WithoutTiesEveryLeafHoldsAtLeastHalfOfMaxLeafEvents)
{
    // Each parameter a permutation of distinct channels: no two events tie.
    const SInt32 events = 1000;
    std::vector<std::vector<UInt16>> columns;
    std::mt19937 random(5);
    for (SInt32 p = 0; p < 4; ++p) {
        std::vector<UInt16> c(static_cast<size_t>(events));
        // The values 12 to 1011 fit the default range of 1024, so scaling keeps them distinct.
        std::iota(c.begin(), c.end(), UInt16(12));
        std::shuffle(c.begin(), c.end(), random);
        columns.push_back(c);
    }
    PBSample control(ParameterNames(4), columns);
    LeafComparison cDef = TreeDefinition(ParameterNames(4), kDivisionMaxVariance, 40);
    MultiDimCompare compare;
    ASSERT_TRUE(compare.BuildComparisonTree(control.sample, -1, cDef, false));
    std::vector<SInt32> counts;
    ASSERT_TRUE(compare.FilterSampleThroughTree(control.sample, -1, cDef, counts, true, false));
    for (SInt32 n : counts) {
        EXPECT_LT(n, 40);
        // Only a part of 40 or more is divided, and a median split without ties then leaves at
        // least 20 on each side. Here 1000 goes through 500, 250, 125 and 62 or 63 to leaves of 31
        // or 32.
        EXPECT_GE(n, 20);
    }
}

TEST(MultiDimCompareTest, AlternateCountsOddAndEvenOrdinalsOfTheMaskedEvents)
{
    // Ten events; the population holds seven of them.
    PBSample sample({"A"}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    // The masked channels are 1, 3, 4, 6, 7, 9 and 10. Ordinals count within the mask, not within
    // the sample, so the odd ones pick 1, 4, 7, 10 and the even ones 3, 6, 9.
    const SInt32 mask = sample.MaskOf({0, 2, 3, 5, 6, 8, 9});
    LeafComparison cDef = TreeDefinition({"A"}, kDivisionMaxVariance, 100);
    // With a tree of one leaf, the single count is the number of events taken.
    cDef.divisions = {kTerminalLeaf};
    MultiDimCompare compare;
    std::vector<SInt32> odd, even, all;
    // The last argument turns alternation on, and the one before it picks the odd or the even
    // half.
    ASSERT_TRUE(compare.FilterSampleThroughTree(sample.sample, mask, cDef, odd, true, true));
    ASSERT_TRUE(compare.FilterSampleThroughTree(sample.sample, mask, cDef, even, false, true));
    ASSERT_TRUE(compare.FilterSampleThroughTree(sample.sample, mask, cDef, all, true, false));
    EXPECT_EQ(odd, std::vector<SInt32>{4});
    EXPECT_EQ(even, std::vector<SInt32>{3});
    EXPECT_EQ(all, std::vector<SInt32>{7});

    // A tree built with alternate sees the 1st, 3rd, 5th... masked events only:
    // channels 1, 4, 7, 10 on a range of 1024.
    cDef.divisions.clear();
    // A limit of 2 forces the four events that the build sees down to one per leaf. The filter
    // below must take the same odd half for that bound to apply.
    cDef.maxLeafEvents = 2;
    ASSERT_TRUE(compare.BuildComparisonTree(sample.sample, mask, cDef, true));
    ASSERT_TRUE(compare.FilterSampleThroughTree(sample.sample, mask, cDef, odd, true, true));
    EXPECT_EQ(std::accumulate(odd.begin(), odd.end(), 0), 4);
    for (SInt32 n : odd) EXPECT_LT(n, 2);
}

TEST(MultiDimCompareTest, AMissingParameterMeansNoTreeAndNoCounts)
{
    PBSample sample({"A"}, {{1, 2, 3}});
    LeafComparison cDef = TreeDefinition({"A", "Absent"}, kDivisionMaxVariance, 2);
    MultiDimCompare compare;
    EXPECT_FALSE(compare.BuildComparisonTree(sample.sample, -1, cDef, false));
    EXPECT_TRUE(cDef.divisions.empty());
    // With a tree in place, the second failure comes from the missing parameter and not from an
    // empty tree. The lone leaf splits on nothing, so an absent name in treeParameters is enough
    // to fail.
    cDef.divisions = {kTerminalLeaf};
    // The 9 stands for left-over content, which a failed call must clear.
    std::vector<SInt32> counts{9};
    EXPECT_FALSE(compare.FilterSampleThroughTree(sample.sample, -1, cDef, counts, true, false));
    EXPECT_TRUE(counts.empty());
}

TEST(MultiDimCompareTest, PruningMergesLeavesOfOneMarkAndAddLeafKeepsWhatIsReachable)
{
    // Records (1-based): 1,2 leaves under 3; 4,5 leaves under 6; root 7.
    const LeafDivisionList tree = {
        {-1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 100, 1, 2}, {-1, 0, 0, -1}, {-1, 0, 0, 0}, {1, 300, 4, 5}, {0, 500, 3, 6},
    };
    {
        LeafDivisionList allZero = tree;
        // In a leaf, lowerLeaf is 0 and upperLeaf holds the mark. With record 4 set to 0 all four
        // leaves agree, so merging can rise through records 3 and 6 to the root.
        allZero[3].upperLeaf = 0;
        MultiDimCompare::PruneEquivalentLeaves(allZero, 7);
        EXPECT_EQ(allZero[6].lowerLeaf, 0);
        EXPECT_EQ(allZero[6].upperLeaf, 0);
        // A merged record keeps its old parameter and channel; the child fields alone make it a
        // leaf.
        EXPECT_EQ(allZero[6].channel1024, 500);
        LeafDivisionList copy;
        EXPECT_EQ(MultiDimCompare::AddLeaf(allZero, copy, 7), 1);
        ASSERT_EQ(copy.size(), 1u);
        EXPECT_EQ(copy[0].lowerLeaf, 0);
    }
    LeafDivisionList pruned = tree;
    // Pruning works in place and keeps the numbering, so records 1 and 2 stay in the list,
    // unreachable, until AddLeaf makes a copy without them.
    MultiDimCompare::PruneEquivalentLeaves(pruned, 7);
    EXPECT_EQ(pruned[2].lowerLeaf, 0);   // both children marked 0
    EXPECT_GT(pruned[5].lowerLeaf, 0);   // marks differ
    LeafDivisionList copy;
    // The result is the root's number in the copy. Old records 3 to 7 become 1 to 5, so links must
    // be rewritten: the root's children 3 and 6 become 1 and 4.
    ASSERT_EQ(MultiDimCompare::AddLeaf(pruned, copy, 7), 5);
    const LeafDivisionList expected = {
        {0, 100, 0, 0}, {-1, 0, 0, -1}, {-1, 0, 0, 0}, {1, 300, 2, 3}, {0, 500, 1, 4},
    };
    ASSERT_EQ(copy.size(), expected.size());
    for (size_t i = 0; i < copy.size(); ++i) {
        EXPECT_EQ(copy[i].parameter, expected[i].parameter) << i;
        EXPECT_EQ(copy[i].channel1024, expected[i].channel1024) << i;
        EXPECT_EQ(copy[i].lowerLeaf, expected[i].lowerLeaf) << i;
        EXPECT_EQ(copy[i].upperLeaf, expected[i].upperLeaf) << i;
    }
}

TEST(MultiDimCompareTest, TheScaledChannelIsTheIntegerQuotientForEveryValueAndRange)
{
    const UInt32 ranges[] = {1, 3, 256, 1000, 1023, 1024, 4096, 65535, 65536, 100003, 262144, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (UInt32 range : ranges) {
        const UInt64 m = TreeScaleMultiplier(range);
        SInt32 wrong = 0;
        // The largest product, 65535 * 1024 = 67107840, fits in 32 bits. Small ranges give
        // quotients beyond 16 bits, and only the low 16 are compared: range 1 and value 64 give
        // 65536, which becomes 0. The loop variable is wider than 16 bits so that it can pass
        // 0xFFFF and end.
        for (UInt32 v = 0; v <= 0xFFFF; ++v) wrong += TreeScaledChannel(UInt16(v), m) != UInt16((v * 1024u) / range);
        EXPECT_EQ(wrong, 0) << "range " << range;
    }
}

TEST(MultiDimCompareTest, OneEventCountsInEveryRecordOnItsWayToTheLeaf)
{
    // Channels 100 and 900 of A: the first goes lower at the root, then
    // lower again; the second goes upper.
    PBSample sample({"A", "B"}, {{100, 900}, {10, 10}});
    const LeafDivisionList tree = {{-1, 0, 0, 0}, {-1, 0, 0, 0}, {1, 50, 1, 2}, {-1, 0, 0, 0}, {0, 512, 3, 4}};
    // The order here must match the parameter numbers in the tree: 0 is A and 1 is B.
    GParameter* parms[2] = {sample.sample->FindParmByName(SString("A"), false),
                            sample.sample->FindParmByName(SString("B"), false)};
    const UInt64 multipliers[2] = {TreeScaleMultiplier(1024), TreeScaleMultiplier(1024)};
    std::vector<SInt32> records(tree.size(), 0);
    MultiDimCompare::FilterEventThroughLeaf(records.data(), tree.data(), 0, parms, multipliers, 5);
    // Event 0 starts at record 5, moves to 3 because 100 < 512, then to 1 because 10 < 50.
    EXPECT_EQ(records, (std::vector<SInt32>{1, 0, 1, 0, 1}));
    MultiDimCompare::FilterEventThroughLeaf(records.data(), tree.data(), 1, parms, multipliers, 5);
    // Counts add up over calls: the root now holds 2, and 900 took event 1 straight to leaf 4.
    EXPECT_EQ(records, (std::vector<SInt32>{1, 0, 1, 1, 2}));
    LeafComparison cDef = TreeDefinition({"A", "B"}, kDivisionMaxVariance, 1);
    cDef.divisions = tree;
    std::vector<SInt32> leaves;
    // Split records 3 and 5 are dropped; leaves 1, 2 and 4 stay in record order, the empty one
    // included.
    MultiDimCompare::CleanUpLeafCounts(cDef, records, leaves);
    EXPECT_EQ(leaves, (std::vector<SInt32>{1, 0, 1}));
}

TEST(MultiDimCompareTest, ScaledValuesFollowTheParameterRange)
{
    // On a range of 4096 channel 2048 is 512 on the tree's scale.
    PBSample sample({"A"}, {{100, 2047, 2048, 4000}}, 4096);
    LeafComparison cDef = TreeDefinition({"A"}, kDivisionMaxVariance, 1);
    cDef.divisions = {kTerminalLeaf, kTerminalLeaf, {0, 512, 1, 2}};
    MultiDimCompare compare;
    std::vector<SInt32> counts;
    ASSERT_TRUE(compare.FilterSampleThroughTree(sample.sample, -1, cDef, counts, true, false));
    // 2047 * 1024 / 4096 is 511 in whole numbers, so 2047 stays lower while 2048 goes upper. Raw
    // values compared with 512 would give 1 and 3.
    EXPECT_EQ(counts, (std::vector<SInt32>{2, 2}));
}

}  // namespace
