// The cluster engine on test-made samples (separated Gaussian blobs, a
// uniform spread) and on a real file: the division's bins partition the
// population, the tree routes every event to the bin holding it, and each
// cluster gate admits exactly the events of its cluster's bins.
#include "Source/Analysis/Platforms/Cluster/Cluster.h"

#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/RealFilesWorkspaceTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <numeric>
#include <random>
#include <set>

namespace {

using pbfixture::PBSample;

// Runs the engine from events to gates and checks it against answers found without it. The blob
// samples have a known structure: the row number of an event tells which blob it came from. A test
// sets attributes, then calls CreateClusters, and after it JoinClusters or CreateSubsets where
// needed, since each step works on what the one before left. ClusterPlainBinOf walks the leaf
// records by itself and is the yardstick for bin counts, purity and gate membership. The bead test
// adds a reference grouping of its own, made from smoothed histograms.
constexpr SInt32 kBlobEvents = 5000;
constexpr SInt32 kBlobs = 4;

// Four well separated blobs in three parameters (range 1024); event e
// belongs to blob e / kBlobEvents.
std::vector<std::vector<UInt16>> ClusterBlobColumns(UInt32 seed)
{
    // No single parameter parts all four: blobs 0 and 2 share 200 in the first, 0 and 1 in the
    // second, 0 and 3 in the third. Yet any two are at least 500 apart in some parameter, over 16
    // standard deviations, so cuts in more than one parameter are needed.
    const double centres[kBlobs][3] = {{200, 200, 200}, {800, 200, 600}, {200, 800, 800}, {700, 700, 200}};
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0.0, 30.0);
    // Each column holds one parameter, and blob b fills rows b * 5000 to b * 5000 + 4999 in all of
    // them.
    std::vector<std::vector<UInt16>> columns(3, std::vector<UInt16>(size_t(kBlobs * kBlobEvents)));
    for (SInt32 b = 0; b < kBlobs; ++b)
        for (SInt32 i = 0; i < kBlobEvents; ++i)
            for (size_t p = 0; p < 3; ++p)
                columns[p][size_t(b * kBlobEvents + i)] = pbfixture::PBClampChannel(centres[b][p] + spread(random));
    return columns;
}

SStringArray ClusterNames(const std::vector<std::string>& names)
{
    SStringArray out;
    // Indexing with NextNewElement appends an element and yields it for the assignment.
    for (const auto& n : names) *out[SStringArray::NextNewElement] = SString(n.c_str());
    return out;
}

// Settings under which shaving and separation can cut at this resolution.
void ClusterTestSettings(Cluster& engine)
{
    engine.SetAttribute(Cluster::kShaveMinimumChannels, 0.05f);
    engine.SetAttribute(Cluster::kMinChannelDivision, 0.0f);
}

// The bin an event reaches, walked plainly from the root through the leaf
// records with its matrix channels; 0 when its leaf has no bin.
SInt32 ClusterPlainBinOf(const Cluster& engine, FSample* sample, SInt32 event)
{
    const SInt32 n = engine.GetNParms();
    std::vector<UInt16> channels(static_cast<size_t>(n));
    for (SInt32 p = 0; p < n; ++p) {
        GParameter* parm = sample->FindParmByName(*engine.GetParameterNames()[p], false);
        // Uses the engine's own conversion to its resolution, because the cuts are stored in
        // matrix channels and can't be compared with raw data channels.
        channels[size_t(p)] = Cluster::MatrixChannel(parm->GetShort(event), parm->GetDataRange(true),
                                                     engine.GetResolution());
    }
    // Records are numbered from 1 and the root is the last one, so the walk starts at the count. A
    // lower branch of 0 marks a terminal record. An event on the cut channel itself goes up: with
    // a cut at 100, channel 99 takes the lower branch and 100 the upper.
    SInt32 r = engine.CountLeaves();
    while (engine.GetLeaf(r).lowerLeaf != 0) {
        const ClusterLeaf& leaf = engine.GetLeaf(r);
        r = channels[size_t(leaf.parameter)] < leaf.channel ? leaf.lowerLeaf : leaf.upperLeaf;
    }
    for (SInt32 b = 1; b <= engine.CountBins(); ++b)
        if (engine.GetBin(b).clusterLeaf == r) return b;
    return 0;
}

// Every event of the population reaches a bin, every other event no bin
// holding it; bin counts add up to the population and match the walk.
void ExpectBinsPartition(const Cluster& engine, FSample* sample, const std::function<bool(SInt32)>& member)
{
    std::map<SInt32, SInt32> reached;
    SInt32 members = 0;
    for (SInt32 e = 0; e < sample->GetNRows(); ++e) {
        if (!member(e)) continue;
        ++members;
        const SInt32 bin = ClusterPlainBinOf(engine, sample, e);
        // A fatal assertion ends just this helper, not the test that called it, so the caller's
        // later checks still run.
        ASSERT_GT(bin, 0) << "event " << e << " reached a leaf without a bin";
        ++reached[bin];
    }
    SInt64 total = 0;
    for (SInt32 b = 1; b <= engine.CountBins(); ++b) {
        const ClusterBin& bin = engine.GetBin(b);
        total += bin.eventCount;
        // Indexing the map adds 0 for a bin that no event reached, so such a bin is compared too.
        EXPECT_EQ(reached[b], bin.eventCount) << "bin " << b;
        // The bin's rows lie in its box, and its box gives its volume.
        double volume = 1.0;
        for (SInt32 p = 0; p < engine.GetNParms(); ++p) {
            const ClusterBinParameter& bp = bin.parameters[size_t(p)];
            volume *= bp.high - bp.low + 1;
            // A bin owns a run of matrix rows starting at firstRow, counted from 0, and each row
            // holds one channel per parameter side by side. Both ends of the box are allowed
            // values, which is why its width adds 1.
            for (SInt32 r = bin.firstRow; r < bin.firstRow + bin.eventCount; ++r) {
                const UInt16 v = engine.GetMatrix()[size_t(r) * size_t(engine.GetNParms()) + size_t(p)];
                ASSERT_GE(v, bp.low);
                ASSERT_LE(v, bp.high);
            }
        }
        EXPECT_DOUBLE_EQ(bin.volume, volume);
    }
    EXPECT_EQ(total, members);
    EXPECT_EQ(engine.GetNCells(), members);
}

// The labels of the clusters still owning bins, largest first.
std::vector<SInt32> ClusterLabelsBySize(const Cluster& engine)
{
    std::vector<std::pair<SInt32, SInt32>> sizes;
    for (SInt32 i = 1; i <= engine.CountGroups(); ++i) {
        ClusterGroup group;
        SInt32 label = 0;
        // The call returns false for a group that joining has emptied, so absorbed clusters get no
        // place in the ranking.
        if (engine.GetClusterByIndex(i, group, label)) sizes.emplace_back(group.eventCount, label);
    }
    // The stable sort keeps clusters of equal size in group order. Callers take position k as rank
    // k + 1, so the order of ties matters.
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<SInt32> labels;
    for (const auto& s : sizes) labels.push_back(s.second);
    return labels;
}

class ClusterEngineTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
};

}  // namespace

// Attributes go in and out as floats but are held by kind. Switches turn 0.25 and -1 into 1, whole
// numbers drop their fraction towards 0, so 3.9 gives 3 and -2.7 gives -2, and the resolution
// keeps 16 bits: 70000 - 65536 = 4464. A new engine for each row keeps one setting from affecting
// the next.
TEST_F(ClusterEngineTest, AttributesTakeBoolsIntsAndFloatsAsTheirKind)
{
    struct Case {
        Cluster::ClusterAttribute attribute;
        float value;
        float stored;
    } const cases[] = {
        {Cluster::kAttemptJoin, 0.0f, 0.0f},        {Cluster::kAttemptJoin, 0.25f, 1.0f},
        {Cluster::kMinClusters, 3.9f, 3.0f},        {Cluster::kMinClusters, -2.7f, -2.0f},
        {Cluster::kMaxSubsets, 12.5f, 12.0f},       {Cluster::kResolution, 512.9f, 512.0f},
        {Cluster::kResolution, 70000.0f, 4464.0f},  // 16 bits kept
        {Cluster::kSDSumFactor, 2.5f, 2.5f},        {Cluster::kUniDivisionAttempt, -1.0f, 1.0f},
        {Cluster::kSPkFireSlope, 0.125f, 0.125f},   {Cluster::kShaveThreshold, 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        Cluster engine;
        engine.SetAttribute(c.attribute, c.value);
        EXPECT_EQ(engine.GetAttribute(c.attribute), c.stored) << int(c.attribute) << " " << c.value;
    }
    Cluster engine;
    // The defaults of a new engine.
    const float defaults[Cluster::kAttributeCount] = {1, 1, 6, 30, 256, 8, 0.1f, 16, 10, 1, 0.5f, 0, 0.8f, 100, 0, 100, 5, 0.1f, 0.1f};
    for (SInt32 a = 0; a < Cluster::kAttributeCount; ++a)
        EXPECT_EQ(engine.GetAttribute(Cluster::ClusterAttribute(a)), defaults[a]) << "attribute " << a;
    // The list of defaults has 19 entries, numbered 0 to 18, so 19 is one past the last. Comparing
    // every attribute with a new engine shows that the write landed in none of them.
    engine.SetAttribute(Cluster::ClusterAttribute(19), 5.0f);  // ignored
    for (SInt32 a = 0; a < Cluster::kAttributeCount; ++a) {
        Cluster fresh;
        EXPECT_EQ(engine.GetAttribute(Cluster::ClusterAttribute(a)), fresh.GetAttribute(Cluster::ClusterAttribute(a)));
    }
}

// The width follows the digits of the last rank, which keeps the names in rank order when sorted
// as text: of 12 the seventh is #07, of 100 the fifth is #005. A prefix is set off by a space, and
// an empty one adds none.
TEST_F(ClusterEngineTest, SubsetNamesPadTheRankToTheLargestRank)
{
    struct Case {
        const char* prefix;
        SInt32 rank, ranks;
        const char* name;
    } const cases[] = {
        {"", 1, 9, "Cluster #1"},     {"", 7, 12, "Cluster #07"},    {"A", 1, 40, "A Cluster #01"},
        {"", 5, 100, "Cluster #005"}, {"B2", 10, 10, "B2 Cluster #10"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(Cluster::SubsetName(SString(c.prefix), c.rank, c.ranks)), c.name);
}

TEST_F(ClusterEngineTest, SeparatedBlobsDivideIntoPureBinsThatPartitionTheSample)
{
    PBSample blobs(ClusterBlobColumns(5));
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(blobs.node.get(), ClusterNames(pbfixture::ParameterNames(3)));
    // At least four, not exactly four: a blob may be cut into more than one bin, and before
    // joining each bin is a cluster of its own.
    ASSERT_GE(engine.GetClusterCount(), kBlobs);
    EXPECT_EQ(engine.GetClusterCount(), engine.CountBins());
    EXPECT_EQ(engine.CountGroups(), engine.CountBins());
    EXPECT_EQ(engine.GetResolution(), 256);
    ExpectBinsPartition(engine, blobs.sample, [](SInt32) { return true; });

    // Each bin above 1 % of the events draws 95 % from one blob.
    std::map<SInt32, std::array<SInt32, kBlobs>> fromBlob;
    for (SInt32 e = 0; e < kBlobs * kBlobEvents; ++e) ++fromBlob[ClusterPlainBinOf(engine, blobs.sample, e)][size_t(e / kBlobEvents)];
    for (const auto& [bin, counts] : fromBlob) {
        const SInt32 total = std::accumulate(counts.begin(), counts.end(), 0);
        // Bins of up to 200 of the 20000 events are passed over, as purity means little for a
        // handful of strays. Multiplying by 100 and 95 keeps the comparison in whole numbers.
        if (total * 100 <= kBlobs * kBlobEvents) continue;
        EXPECT_GE(*std::max_element(counts.begin(), counts.end()) * 100, total * 95) << "bin " << bin;
    }
    // Each group starts as its bin.
    for (SInt32 i = 1; i <= engine.CountGroups(); ++i) {
        ClusterGroup group;
        SInt32 label = 0;
        ASSERT_TRUE(engine.GetClusterByIndex(i, group, label));
        EXPECT_EQ(label, i);
        const ClusterBin& bin = engine.GetBin(i);
        EXPECT_EQ(group.eventCount, bin.eventCount);
        // A box covers whole channels, so 0 to 31 spans 0.0 to 32.0 and has its centre at 16.
        EXPECT_EQ(group.parameters[0].center, float(bin.parameters[0].low + bin.parameters[0].high + 1) * 0.5f);
    }
    ClusterGroup group;
    SInt32 label = 0;
    // Cluster indexes run from 1, so 0 and the count plus 1 are both refused.
    EXPECT_FALSE(engine.GetClusterByIndex(0, group, label));
    EXPECT_FALSE(engine.GetClusterByIndex(engine.CountGroups() + 1, group, label));
}

TEST_F(ClusterEngineTest, ASubsetPopulationIsClusteredAlone)
{
    PBSample blobs(ClusterBlobColumns(6));
    // Takes events 2500 to 12499: half of blob 0, all of blob 1, half of blob 2 and none of blob
    // 3, 10000 in total. The upper bound is inclusive here and exclusive in the predicate below.
    FPopulationNode* half = stattree::AddEventPopulation(blobs.node.get(), blobs.mgr, blobs.node.get(), "Half",
                                                         kBlobEvents / 2, 2 * kBlobEvents + kBlobEvents / 2 - 1);
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(half, ClusterNames(pbfixture::ParameterNames(3)));
    ASSERT_GT(engine.GetClusterCount(), 0);
    EXPECT_EQ(engine.GetNCells(), 2 * kBlobEvents);
    ExpectBinsPartition(engine, blobs.sample,
                        [](SInt32 e) { return e >= kBlobEvents / 2 && e < 2 * kBlobEvents + kBlobEvents / 2; });
}

TEST_F(ClusterEngineTest, JoinedBlobClustersStayPure)
{
    PBSample blobs(ClusterBlobColumns(12));
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(blobs.node.get(), ClusterNames(pbfixture::ParameterNames(3)));
    const SInt32 divided = engine.GetClusterCount();
    engine.JoinClusters();
    ASSERT_GE(engine.GetClusterCount(), kBlobs);
    EXPECT_LE(engine.GetClusterCount(), divided);

    // Each cluster above 1 % of the events draws 95 % from one blob, and
    // no blob is the main source of two of them.
    std::map<SInt32, std::array<SInt32, kBlobs>> fromBlob;
    for (SInt32 e = 0; e < kBlobs * kBlobEvents; ++e) {
        const SInt32 bin = ClusterPlainBinOf(engine, blobs.sample, e);
        ASSERT_GT(bin, 0);
        // The walk still ends at a bin after joining; the bin's cluster label then tells which
        // joined cluster the event belongs to.
        ++fromBlob[engine.GetBin(bin).clusterID][size_t(e / kBlobEvents)];
    }
    std::set<size_t> mainBlobs;
    for (const auto& [label, counts] : fromBlob) {
        const SInt32 total = std::accumulate(counts.begin(), counts.end(), 0);
        if (total * 100 <= kBlobs * kBlobEvents) continue;
        const auto top = std::max_element(counts.begin(), counts.end());
        EXPECT_GE(*top * 100, total * 95) << "cluster " << label;
        mainBlobs.insert(size_t(top - counts.begin()));
    }
    // The set reaches four only if every blob leads some large cluster; two blobs under one label
    // would leave it short.
    EXPECT_EQ(mainBlobs.size(), size_t(kBlobs));
}

TEST_F(ClusterEngineTest, ClusterGatesAdmitExactlyTheEventsOfTheirBins)
{
    PBSample blobs(ClusterBlobColumns(7));
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(blobs.node.get(), ClusterNames(pbfixture::ParameterNames(3)));
    engine.JoinClusters();
    const std::vector<SInt32> labels = ClusterLabelsBySize(engine);
    ASSERT_GE(labels.size(), size_t(kBlobs));
    // Sets the padding of the expected names: with 12 groups rank 1 becomes "A Cluster #01", and
    // the count is capped at 40.
    const SInt32 ranks = std::min<SInt32>(40, engine.CountGroups());

    // Each event is walked once and its bin kept, since three clusters are compared against the
    // same result.
    std::vector<SInt32> binOf(size_t(blobs.sample->GetNRows()));
    for (SInt32 e = 0; e < blobs.sample->GetNRows(); ++e) binOf[size_t(e)] = ClusterPlainBinOf(engine, blobs.sample, e);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        FPopulationNode* made = nullptr;
        engine.CreateSubsets(labels[k], made, SString(k == 0 ? "A" : ""));
        ASSERT_NE(made, nullptr);
        SString name;
        made->GetName(name);
        EXPECT_EQ(Str(name), Str(Cluster::SubsetName(SString(k == 0 ? "A" : ""), SInt32(k) + 1, ranks)));
        FGate* gate = made->GetGate();
        ASSERT_NE(gate, nullptr);
        ASSERT_TRUE(gate->IsTreeGate());
        const LeafComparison tree = static_cast<FTreeGate*>(gate)->GetLeafComparison();
        EXPECT_EQ(tree.divisionMethod, kDivisionVariableCluster);
        EXPECT_EQ(tree.maxLeafEvents, -1);
        EXPECT_LE(tree.divisions.size(), size_t(engine.CountLeaves()));
        // Uniform subtrees were collapsed: no division ends in two equal leaves.
        for (const LeafDivision& d : tree.divisions) {
            // In the gate's tree a lower branch of 0 marks a leaf, whose upper field then holds
            // its value instead of a branch. Branch numbers start at 1, hence the - 1. Two sibling
            // leaves with equal values would be a division that decides nothing.
            if (d.lowerLeaf == 0) continue;
            const LeafDivision& lower = tree.divisions[size_t(d.lowerLeaf - 1)];
            const LeafDivision& upper = tree.divisions[size_t(d.upperLeaf - 1)];
            EXPECT_FALSE(lower.lowerLeaf == 0 && upper.lowerLeaf == 0 && lower.upperLeaf == upper.upperLeaf);
        }
        // The workspace keeps it as a "VariableCluster" tree and reads the same gate back.
        const std::string xml = gatekinds::XMLText(*gate);
        EXPECT_NE(xml.find("divisionMethod=\"VariableCluster\""), std::string::npos);
        FTreeGate back;
        back.StreamSelfFromXML(gatekinds::ParseXML(xml).get(), SXMLReadContext());
        EXPECT_TRUE(back.IsGateEquivalent(gate));
        SInt32 mismatches = 0, admitted = 0;
        for (SInt32 e = 0; e < blobs.sample->GetNRows(); ++e) {
            // Errors in both directions count as mismatches, events wrongly let in as well as
            // events wrongly left out. The test for a bin above 0 guards the lookup, as bins are
            // numbered from 1.
            const bool expected = binOf[size_t(e)] > 0 && engine.GetBin(binOf[size_t(e)]).clusterID == labels[k];
            const bool member = blobs.InGate(e, gate->GetGateBit());
            mismatches += expected != member;
            admitted += member;
        }
        EXPECT_EQ(mismatches, 0);
        ClusterGroup group;
        SInt32 label = 0;
        for (SInt32 i = 1; i <= engine.CountGroups(); ++i)
            if (engine.GetClusterByIndex(i, group, label) && label == labels[k]) {
                EXPECT_EQ(admitted, group.eventCount);
            }
    }
}

TEST_F(ClusterEngineTest, OnlyTheLargestClustersBecomeGates)
{
    PBSample blobs(ClusterBlobColumns(8));
    Cluster engine;
    ClusterTestSettings(engine);
    // With room for one subset the second largest cluster gets no node, and neither does an
    // unknown label. The last call shows that the engine still serves the largest cluster after
    // those refusals.
    engine.SetAttribute(Cluster::kMaxSubsets, 1.0f);
    engine.CreateClusters(blobs.node.get(), ClusterNames(pbfixture::ParameterNames(3)));
    const std::vector<SInt32> labels = ClusterLabelsBySize(engine);
    ASSERT_GE(labels.size(), 2u);
    FPopulationNode* made = nullptr;
    engine.CreateSubsets(labels[1], made, SString(""));
    EXPECT_EQ(made, nullptr);
    engine.CreateSubsets(-1, made, SString(""));  // no cluster carries it
    EXPECT_EQ(made, nullptr);
    engine.CreateSubsets(labels[0], made, SString(""));
    ASSERT_NE(made, nullptr);
    SString name;
    made->GetName(name);
    EXPECT_EQ(Str(name), "Cluster #1");
}

TEST_F(ClusterEngineTest, NoFreeGateBitMakesNoNodeAndSaysSo)
{
    PBSample blobs(ClusterBlobColumns(9), 1024, true);
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(blobs.node.get(), ClusterNames(pbfixture::ParameterNames(3)));
    const std::vector<SInt32> labels = ClusterLabelsBySize(engine);
    ASSERT_FALSE(labels.empty());
    // A junk pointer that must never be followed. It shows that the call itself sets the argument
    // to null, which a null start value couldn't tell.
    FPopulationNode* made = reinterpret_cast<FPopulationNode*>(1);
    engine.CreateSubsets(labels[0], made, SString(""));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

TEST_F(ClusterEngineTest, AnUndividedSpreadIsOneBinOneCluster)
{
    // Every channel equally full: no margin to shave, no valley to cut.
    std::vector<std::vector<UInt16>> columns(2);
    // Gives 40 events to each of the 256 matrix channels in both parameters: the first counts 0 to
    // 255 over and over, the second does the same, shifted by one more in each round. The factor 4
    // stretches this over 1024 data channels. The pairs form a diagonal band, but each parameter's
    // histogram alone is flat.
    for (SInt32 i = 0; i < 256 * 40; ++i) {
        columns[0].push_back(UInt16((i % 256) * 4));
        columns[1].push_back(UInt16(((i / 256 + i) % 256) * 4));
    }
    PBSample flat(columns);
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(flat.node.get(), ClusterNames(pbfixture::ParameterNames(2)));
    EXPECT_EQ(engine.CountLeaves(), 1);
    EXPECT_EQ(engine.CountBins(), 1);
    EXPECT_EQ(engine.GetClusterCount(), 1);
    EXPECT_EQ(engine.GetBin(1).eventCount, 256 * 40);
    EXPECT_DOUBLE_EQ(engine.GetBin(1).volume, 256.0 * 256.0);
}

TEST_F(ClusterEngineTest, SidesOfNoneOrOneRowEndAsLeavesAndOnlyOccupiedLeavesAreBins)
{
    // One outlier far below a flat block: the outlier is cut off alone, then
    // the empty margin below the block is shaved off into an empty leaf.
    std::vector<std::vector<UInt16>> columns(1);
    // The value 40 falls in matrix channel 10, and the 2000 events of the block fill channels 128
    // to 255.
    columns[0].push_back(40);
    for (SInt32 i = 0; i < 2000; ++i) columns[0].push_back(UInt16((128 + i % 128) * 4));
    PBSample sample(columns);
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(sample.node.get(), ClusterNames(pbfixture::ParameterNames(1)));
    ASSERT_EQ(engine.CountBins(), 2);
    std::vector<SInt32> counts{engine.GetBin(1).eventCount, engine.GetBin(2).eventCount};
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<SInt32>{1, 2000}));
    SInt32 terminals = 0, empty = 0;
    for (SInt32 r = 1; r <= engine.CountLeaves(); ++r) {
        const ClusterLeaf& leaf = engine.GetLeaf(r);
        if (leaf.lowerLeaf != 0) continue;
        ++terminals;
        EXPECT_EQ(leaf.parameter, -1);
        empty += leaf.upperLeaf == 0;
    }
    // The three are the outlier, the empty margin and the block. Only two have bins: a terminal
    // record with 0 in its upper field stands for a region without events.
    EXPECT_EQ(terminals, 3);
    EXPECT_EQ(empty, 1);
    EXPECT_NE(engine.GetLeaf(engine.CountLeaves()).lowerLeaf, 0);  // the root, a division, comes last
    ExpectBinsPartition(engine, sample.sample, [](SInt32) { return true; });
}

// The request is held between 2 and 4096 and to the data range: 10000 on a range of 8192 gives
// 4096, 256 on a range of 64 gives 64, and 1 or -5 gives 2. Powers of two aren't required, as 300
// stays 300.
TEST_F(ClusterEngineTest, ResolutionIsHeldToItsLimitsAndTheDataRange)
{
    struct Case {
        float requested;
        SInt32 range;
        SInt16 used;
    } const cases[] = {
        {256, 1024, 256}, {10000, 8192, 4096}, {1, 1024, 2}, {-5, 1024, 2}, {256, 64, 64}, {300, 1024, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        std::vector<std::vector<UInt16>> columns(1);
        for (SInt32 i = 0; i < 200; ++i) columns[0].push_back(UInt16((i * 7) % c.range));
        PBSample sample(columns, c.range);
        Cluster engine;
        engine.SetAttribute(Cluster::kResolution, c.requested);
        engine.CreateClusters(sample.node.get(), ClusterNames(pbfixture::ParameterNames(1)));
        EXPECT_EQ(engine.GetResolution(), c.used);
        ASSERT_GT(engine.CountBins(), 0);
        // With one parameter the row number is also the index into the matrix. Channels run from
        // 0, so the highest one allowed is the resolution minus 1.
        for (SInt32 r = 0; r < engine.GetNCells(); ++r) EXPECT_LT(engine.GetMatrix()[r], c.used);
    }
}

TEST_F(ClusterEngineTest, VolumesOfManyParametersDoNotOverflow)
{
    // Six parameters at resolution 256: the root box alone is 2^48.
    std::vector<std::vector<UInt16>> columns(6);
    for (SInt32 i = 0; i < 3000; ++i)
        for (SInt32 p = 0; p < 6; ++p) columns[size_t(p)].push_back(UInt16(((i * (p + 3)) % 1024)));
    PBSample sample(columns);
    Cluster engine;
    engine.CreateClusters(sample.node.get(), ClusterNames(pbfixture::ParameterNames(6)));
    ASSERT_GT(engine.CountBins(), 0);
    for (SInt32 b = 1; b <= engine.CountBins(); ++b) EXPECT_GT(engine.GetBin(b).volume, 0.0);
    // Holds only while the first bin is the whole space, so these evenly spread values must stay
    // undivided under the default settings. A double holds 2^48 exactly.
    EXPECT_DOUBLE_EQ(engine.GetBin(1).volume, std::pow(256.0, 6));
}

TEST_F(ClusterEngineTest, CancelDuringDivisionLeavesNoClusters)
{
    PBSample blobs(ClusterBlobColumns(10));
    // Queues more answers than a division that stops early will ask for, which is why unused ones
    // have to be allowed.
    for (int i = 0; i < 200; ++i) TheProgressDouble().stopAnswers.Push(true);
    TheProgressDouble().stopAnswers.AllowUnused();
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(blobs.node.get(), ClusterNames(pbfixture::ParameterNames(3)));
    EXPECT_TRUE(engine.WasCancelled());
    EXPECT_EQ(engine.GetClusterCount(), 0);
    EXPECT_EQ(engine.CountGroups(), 0);
    EXPECT_LE(engine.CountBins(), 1);
}

// None of these inputs raises an error: the engine stays empty, and asking it for a subset makes
// no node. The first row pairs a valid name with a missing one, so a single missing parameter is
// enough to stop the run.
TEST_F(ClusterEngineTest, NothingToDivideLeavesNoClusters)
{
    PBSample blobs(ClusterBlobColumns(13));
    struct Case {
        const char* label;
        FPopulationNode* population;
        std::vector<std::string> names;
    } const cases[] = {
        {"a parameter the sample lacks", blobs.node.get(), {"P0", "Missing"}},
        {"no parameters", blobs.node.get(), {}},
        {"no population", nullptr, {"P0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Cluster engine;
        ClusterTestSettings(engine);
        engine.CreateClusters(c.population, ClusterNames(c.names));
        EXPECT_EQ(engine.GetClusterCount(), 0);
        EXPECT_EQ(engine.CountLeaves(), 0);
        EXPECT_EQ(engine.CountGroups(), 0);
        FPopulationNode* made = nullptr;
        engine.CreateSubsets(1, made, SString(""));
        EXPECT_EQ(made, nullptr);
    }
}

// Cutting single peaks is switched on while joining is switched off, a pair the engine refuses.
// The double answers the report with continue, yet the call still has to throw, with exactly one
// report made and no leaves, clusters or matrix left behind.
TEST_F(ClusterEngineTest, UniModalDivisionWithoutJoiningIsRefused)
{
    PBSample blobs(ClusterBlobColumns(11));
    Cluster engine;
    engine.SetAttribute(Cluster::kUniDivisionAttempt, 1.0f);
    engine.SetAttribute(Cluster::kAttemptJoin, 0.0f);
    TheFailedCheckDouble().answer = FailedCheckDouble::kContinue;
    EXPECT_ANY_THROW(engine.CreateClusters(blobs.node.get(), ClusterNames(pbfixture::ParameterNames(3))));
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(engine.GetClusterCount(), 0);
    EXPECT_EQ(engine.CountLeaves(), 0);
    EXPECT_EQ(engine.GetMatrix(), nullptr);
}

// The scatter parameters of a real file: the bins partition the sample, and
// the gates of the largest clusters hold their clusters' events, no event
// in two of them.
class ClusterRealFileTest : public RealFilesWorkspaceTest {};

TEST_F(ClusterRealFileTest, ScatterClustersPartitionTheSample)
{
    FSample* sample = OpenRealSample("111.fcs");
    ASSERT_NE(sample, nullptr);
    FPopulationNode* all = sample->GetNode();
    Cluster engine;
    ClusterTestSettings(engine);
    engine.CreateClusters(all, ClusterNames({"FSC-A", "SSC-A"}));
    ASSERT_GT(engine.GetClusterCount(), 1);
    ExpectBinsPartition(engine, sample, [](SInt32) { return true; });

    const std::vector<SInt32> labels = ClusterLabelsBySize(engine);
    // Counts for each event how many of the new gates admit it. Clusters own separate bins, so a 2
    // would mean that two gates overlap.
    std::vector<UInt8> gatesHolding(size_t(sample->GetNRows()), 0);
    SInt64 admittedTotal = 0, expectedTotal = 0;
    for (size_t k = 0; k < std::min<size_t>(4, labels.size()); ++k) {
        FPopulationNode* made = nullptr;
        engine.CreateSubsets(labels[k], made, SString("Scatter"));
        ASSERT_NE(made, nullptr);
        const SInt16 bit = made->GetGate()->GetGateBit();
        FGateMgr* mgr = sample->GetGateMgr();
        // A mask with only the new gate's bit set asks about that gate alone. It is computed
        // before the events are tested against it, and released in each round because each round
        // makes its own.
        const SInt32 mask = GMM_NewMask(SInt16(mgr->GetMaskSize()));
        GMM_ModifyBit(mask, bit, 1);
        mgr->ComputeGate(mask);
        for (SInt32 e = 0; e < sample->GetNRows(); ++e) {
            if (!mgr->Test(e, mask)) continue;
            ++gatesHolding[size_t(e)];
            ++admittedTotal;
        }
        GMM_ReleaseMask(mask);
        ClusterGroup group;
        SInt32 label = 0;
        for (SInt32 i = 1; i <= engine.CountGroups(); ++i)
            if (engine.GetClusterByIndex(i, group, label) && label == labels[k]) expectedTotal += group.eventCount;
    }
    EXPECT_EQ(admittedTotal, expectedTotal);
    // Exactly 1 also rules out gates that admit nothing at all.
    EXPECT_EQ(*std::max_element(gatesHolding.begin(), gatesHolding.end()), 1);
}

// Beads in three fluorescences: the division must find every bead population
// as a bin of its own, and joining with a moderate factor must keep them
// apart. The populations are worked out here without the engine: valleys of
// the smoothed FL2 histogram part the beads, and the beads saturated in FL2
// are parted by the valleys of their FL1 histogram.
namespace {

// Cuts (in 256ths of the 1024-channel range) between the peaks of a box-
// smoothed histogram whose valley falls below half of the lower peak; peaks
// under 2 % of the highest are noise.
std::vector<SInt32> BeadValleys(const std::vector<UInt16>& values)
{
    std::array<double, 256> h{};
    // Four data channels fall into one of the 256 bins, and the cap puts anything past 1023 into
    // the last.
    for (UInt16 v : values) h[std::min<size_t>(v / 4u, 255u)] += 1.0;
    std::array<double, 256> s{};
    for (SInt32 i = 0; i < 256; ++i) {
        double sum = 0.0;
        // Near the ends fewer bins are summed while the divisor stays 5, so the curve is lowered
        // there.
        for (SInt32 k = std::max(0, i - 2); k <= std::min(255, i + 2); ++k) sum += h[size_t(k)];
        s[size_t(i)] = sum / 5.0;
    }
    const double top = *std::max_element(s.begin(), s.end());
    std::vector<SInt32> peaks;
    for (SInt32 i = 0; i < 256; ++i) {
        // The uneven comparisons make a flat top count once, at its last bin: in 3, 5, 5, 2 only
        // the second 5 passes both. The ends need no outer neighbour, so a pile of saturated
        // events in bin 255 can still be a peak.
        const bool rises = i == 0 || s[size_t(i)] >= s[size_t(i - 1)];
        const bool falls = i == 255 || s[size_t(i)] > s[size_t(i + 1)];
        if (rises && falls && s[size_t(i)] > 0.02 * top) peaks.push_back(i);
    }
    std::vector<SInt32> cuts;
    std::vector<SInt32> kept;
    for (SInt32 p : peaks) {
        if (kept.empty()) {
            kept.push_back(p);
            continue;
        }
        const SInt32 a = kept.back();
        SInt32 valley = a;
        for (SInt32 i = a; i <= p; ++i)
            if (s[size_t(i)] < s[size_t(valley)]) valley = i;
        // With peaks of 100 and 80, a valley of 30 is under half of 80, so it becomes a cut and
        // the second peak is kept. A valley of 50 isn't, and the two count as one peak,
        // represented by the higher. The next peak is then measured against that one.
        if (s[size_t(valley)] < 0.5 * std::min(s[size_t(a)], s[size_t(p)])) {
            cuts.push_back(valley);
            kept.push_back(p);
        } else if (s[size_t(p)] > s[size_t(a)]) {
            kept.back() = p;
        }
    }
    return cuts;
}

SInt32 BeadGroup(const std::vector<SInt32>& cuts, UInt16 value)
{
    // Counts the cuts at or below the value's bin: with cuts at 50 and 90, bin 49 is group 0, bin
    // 50 group 1 and bin 90 group 2. An event on a cut goes up, as in the engine's tree.
    return SInt32(std::upper_bound(cuts.begin(), cuts.end(), SInt32(value / 4u)) - cuts.begin());
}

}  // namespace

TEST_F(ClusterRealFileTest, BeadPopulationsComeOutAsClustersOfTheirOwn)
{
    FSample* sample = OpenRealSample("Data001.fcs");
    if (sample == nullptr) GTEST_SKIP() << "Data001.fcs not readable";
    GParameter* fl1 = sample->FindParmByName(SString("FL1-H"), false);
    GParameter* fl2 = sample->FindParmByName(SString("FL2-H"), false);
    ASSERT_NE(fl1, nullptr);
    ASSERT_NE(fl2, nullptr);
    const SInt32 n = sample->GetNRows();

    // The reference: FL2 peaks, the saturated FL2 peak parted along FL1.
    std::vector<UInt16> fl2Values(static_cast<size_t>(n)), topFl1;
    for (SInt32 e = 0; e < n; ++e) fl2Values[size_t(e)] = fl2->GetShort(e);
    const std::vector<SInt32> fl2Cuts = BeadValleys(fl2Values);
    ASSERT_EQ(fl2Cuts.size(), 5u) << "six FL2 peaks";
    for (SInt32 e = 0; e < n; ++e)
        if (BeadGroup(fl2Cuts, fl2Values[size_t(e)]) == SInt32(fl2Cuts.size())) topFl1.push_back(fl1->GetShort(e));
    const std::vector<SInt32> fl1Cuts = BeadValleys(topFl1);
    ASSERT_EQ(fl1Cuts.size(), 2u) << "three FL1 peaks among the FL2-saturated beads";
    // Five FL2 peaks below the saturated one plus the three FL1 peaks inside it: groups 0 to 4
    // come from FL2 alone, 5 to 7 from adding the FL1 group to 5.
    const SInt32 kBeads = 8;
    std::vector<SInt32> reference(static_cast<size_t>(n));
    std::vector<SInt32> beadSize(size_t(kBeads), 0);
    for (SInt32 e = 0; e < n; ++e) {
        SInt32 g = BeadGroup(fl2Cuts, fl2Values[size_t(e)]);
        if (g == SInt32(fl2Cuts.size())) g += BeadGroup(fl1Cuts, fl1->GetShort(e));
        reference[size_t(e)] = g;
        ++beadSize[size_t(g)];
    }
    for (SInt32 g = 0; g < kBeads; ++g) EXPECT_GT(beadSize[size_t(g)], n / 10) << "bead " << g;

    // Each of the largest clusters is one bead, nearly whole and nearly pure.
    const auto expectBeads = [&](const Cluster& engine, const char* stage) {
        SCOPED_TRACE(stage);
        const std::vector<SInt32> labels = ClusterLabelsBySize(engine);
        ASSERT_GE(labels.size(), size_t(kBeads));
        std::map<SInt32, SInt32> rank;
        for (SInt32 k = 0; k < kBeads; ++k) rank[labels[size_t(k)]] = k;
        // Rows are the eight largest clusters, columns the reference beads. Events in smaller
        // clusters are left out of the table but still count against the 90 % share, because
        // beadSize covers the whole sample.
        std::vector<std::vector<SInt32>> counts(size_t(kBeads), std::vector<SInt32>(size_t(kBeads), 0));
        for (SInt32 e = 0; e < n; ++e) {
            const SInt32 bin = ClusterPlainBinOf(engine, sample, e);
            ASSERT_GT(bin, 0);
            const auto it = rank.find(engine.GetBin(bin).clusterID);
            if (it != rank.end()) ++counts[size_t(it->second)][size_t(reference[size_t(e)])];
        }
        std::set<SInt32> beadsFound;
        for (SInt32 k = 0; k < kBeads; ++k) {
            const auto& row = counts[size_t(k)];
            const SInt32 bead = SInt32(std::max_element(row.begin(), row.end()) - row.begin());
            const SInt32 size = std::accumulate(row.begin(), row.end(), 0);
            // Each cluster stands for the bead it holds the most of, so eight clusters with eight
            // different beads leave no bead claimed twice.
            beadsFound.insert(bead);
            EXPECT_GE(row[size_t(bead)], 0.95 * size) << "cluster " << k + 1 << " mixes beads";
            EXPECT_GE(row[size_t(bead)], 0.9 * beadSize[size_t(bead)]) << "cluster " << k + 1 << " holds part of bead " << bead;
        }
        EXPECT_EQ(beadsFound.size(), size_t(kBeads)) << "two clusters share a bead";
    };

    // The fluorescences alone, and with the scatter as the window first
    // chooses them; the window's first settings.
    const std::vector<std::vector<std::string>> parameterSets = {{"FL1-H", "FL2-H", "FL3-H"},
                                                                 {"FSC-H", "SSC-H", "FL1-H", "FL2-H", "FL3-H"}};
    for (const auto& parameters : parameterSets) {
        SCOPED_TRACE(std::to_string(parameters.size()) + " parameters");
        Cluster engine;
        engine.SetAttribute(Cluster::kShaveMinimumChannels, 0.05f);
        engine.SetAttribute(Cluster::kMinChannelDivision, 0.0f);
        engine.SetAttribute(Cluster::kSDSumFactor, 3.0f);
        engine.CreateClusters(sample->GetNode(), ClusterNames(parameters));
        // The partition is checked on the division's result. The bead test then runs before and
        // after joining, so a join that merged two beads would show in the second run only.
        ExpectBinsPartition(engine, sample, [](SInt32) { return true; });
        expectBeads(engine, "divided");
        engine.JoinClusters();
        expectBeads(engine, "joined");
    }
}
