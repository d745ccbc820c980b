/*
 * Tests a gate that thins a parent population down to a target number of events. The first tests
 * cover its settings: defaults, the binary and XML forms, refusal of damaged values, and the step
 * from a count or percentage to a target. The fixture tests then run the selection on a small
 * matrix, with the parent in bit 1 and the result in bit 2, and look at which events remain.
 * Random choices come from a shared generator, so results can be repeated only after seeding it.
 * The last test calls the density weighting directly, without a matrix.
 */
#include "Source/Data/Gates/FDownSampleGate.h"

#include "Source/Data/Gates/ComputeDownSample.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <random>
#include <set>

using namespace gatekinds;

namespace {

// These are the bit patterns of the floats, written out so that the expected record does not
// depend on the conversion being tested.
constexpr UInt32 kFloat10 = 0x41200000;  // 10.0f
constexpr UInt32 kFloat16 = 0x41800000;
constexpr UInt32 kFloat50 = 0x42480000;

}  // namespace

// The gate's own part is one flag byte followed by four 4-byte values: constraint, algorithm,
// distance and count threshold, so 1 + 4 * 4 = 17. Any non-zero flag byte reads as true, and a
// record one byte short has to throw.
TEST(FDownSampleGateTest, DefaultsAndTheSeventeenByteRecord)
{
    FDownSampleGate g;
    EXPECT_EQ(g.GetGateType(), UInt32('DwnS'));
    // The outputs start with values other than the expected defaults, so one that GetValues failed
    // to write would be noticed.
    bool percent = true;
    float constraint = 0, distance = 0;
    SInt32 algorithm = -1;
    g.GetValues(percent, constraint, algorithm, distance);
    EXPECT_FALSE(percent);
    EXPECT_EQ(constraint, 50.0f);
    EXPECT_EQ(algorithm, 0);
    EXPECT_EQ(distance, 16.0f);
    EXPECT_EQ(g.GetCountThreshold(), 50.0f);

    g.SetValues(true, 10.0f, kDSDeterministicSPADE, 16.0f);
    const Bytes expected =
        Cat({PlainCommon('DwnS'), {1}, BE32(kFloat10), BE32(8), BE32(kFloat16), BE32(kFloat50)});
    const Bytes written = Written(g);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size() - PlainCommon('DwnS').size(), 17u);
    auto back = ReadBack<FDownSampleGate>(expected);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsGateEquivalent(&g));
    Bytes anyNonZero = expected;
    anyNonZero[PlainCommon('DwnS').size()] = 0x80;
    EXPECT_TRUE(ReadBack<FDownSampleGate>(anyNonZero)->IsGateEquivalent(&g));
    EXPECT_THROW(ReadBack<FDownSampleGate>(Bytes(expected.begin(), expected.end() - 1)), LException);
}

TEST(FDownSampleGateTest, XMLKeepsAllFiveValues)
{
    FDownSampleGate g;
    g.SetValues(true, 12.5f, kDSDensityLog, 20.0f);
    const std::string xml = XMLText(g);
    // rfind with position 0 succeeds only at the very start, so this compares the opening tag,
    // including the order of its attributes.
    EXPECT_EQ(xml.rfind("<DownSampleGate algorithm=\"densityLog\" constraintIsPercent=\"1\" constraintValue=\"12.5\" "
                        "distanceThreshold=\"20\" countThreshold=\"50\">",
                        0),
              0u)
        << xml;
    FDownSampleGate back;
    back.StreamSelfFromXML(ParseXML(xml).get(), SXMLReadContext());
    EXPECT_TRUE(back.IsGateEquivalent(&g));

    // A missing attribute does not always fall back to the value of a new gate: an absent
    // constraint reads as 0, whereas the constructor sets 50. Distance and count threshold do come
    // back as 16 and 50. Algorithm names match regardless of case, and an unknown name gives
    // algorithm 0.
    const struct {
        const char* xml;
        SInt32 algorithm;
        bool percent;
        float constraint, distance, count;
    } cases[] = {
        {"<DownSampleGate />", 0, false, 0, 16, 50},
        {"<DownSampleGate algorithm=\"DENSITYSTRONG\" />", 7, false, 0, 16, 50},
        {"<DownSampleGate algorithm=\"everyOther\" constraintValue=\"3\" countThreshold=\"9\" />", 0, false, 3, 16, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        FDownSampleGate r;
        r.StreamSelfFromXML(ParseXML(c.xml).get(), SXMLReadContext());
        bool percent = true;
        float constraint = -1, distance = -1;
        SInt32 algorithm = -1;
        r.GetValues(percent, constraint, algorithm, distance);
        EXPECT_EQ(algorithm, c.algorithm);
        EXPECT_EQ(percent, c.percent);
        EXPECT_EQ(constraint, c.constraint);
        EXPECT_EQ(distance, c.distance);
        EXPECT_EQ(r.GetCountThreshold(), c.count);
    }
}

// A value of no finite size, or text that is no whole number, is damage in
// either stored form.
TEST(FDownSampleGateTest, ValuesOfNoFiniteSizeOrNoWholeNumberAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float constraint, distance;
        bool kept;
    } values[] = {{10, 16, true}, {nan, 16, false}, {10, inf, false}, {-inf, 16, false}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::to_string(v.constraint) + " " + std::to_string(v.distance));
        FDownSampleGate g;
        g.SetValues(true, v.constraint, 0, v.distance);
        MemoryStream s(HandleOf(Written(g)));
        s.SetVersion(125);
        SString name;
        if (v.kept) {
            // CreateNewGate hands over ownership, so the result goes straight into a unique_ptr.
            std::unique_ptr<FGate> back(FGate::CreateNewGate(s, name, nullptr, nullptr));
            EXPECT_NE(back, nullptr);
        } else {
            EXPECT_THROW(FGate::CreateNewGate(s, name, nullptr, nullptr), LException);
        }
    }
    // An attribute that is present but unreadable throws, unlike an absent one. A valid beginning
    // is not enough: "12x" is refused and not read as 12.
    for (const char* text : {"12x", "", "inf", "nan"}) {
        SCOPED_TRACE(text);
        const std::string xml = std::string("<DownSampleGate constraintValue=\"") + text + "\" />";
        EXPECT_THROW(FGate::StreamFromXML(ParseXML(xml).get(), nullptr, SXMLReadContext()), LException);
    }
}

// The names are set once and stay in the gate while the algorithm changes. Algorithms 0 to 4
// return an empty list, and from 5 on the stored name appears again.
TEST(FDownSampleGateTest, ParameterNamesOnlyForDensityAlgorithms)
{
    FDownSampleGate g;
    SStringArray names;
    *names[0] = "FSC";
    g.SetParmNameArray(names);
    for (SInt32 a = 0; a <= 8; ++a) {
        g.SetValues(false, 5, a, 16);
        SStringArray out;
        g.GetParmNames(out);
        EXPECT_EQ(out.GetCount(), a >= 5 ? 1 : 0) << a;
    }
}

// The target is truncated and then kept between 0 and the parent's count: 33.3 percent of 999 is
// 332.667 and gives 332, 250 percent of 10 is limited to 10, and -5 gives 0. The value 1e30 does
// not fit in a 32-bit integer, so it has to be limited before it is converted.
TEST(FDownSampleGateTest, TargetsFromConstraint)
{
    const struct {
        bool percent;
        float constraint;
        SInt32 parent;
        SInt32 target;
    } cases[] = {
        {true, 10, 1000, 100}, {false, 5000, 1000, 1000}, {true, 33.3f, 999, 332}, {true, 10, 7, 0},
        {false, -5, 100, 0},   {false, 1e30f, 100, 100},  {true, 250, 10, 10},    {false, 7.9f, 100, 7},
    };
    for (const auto& c : cases) {
        FDownSampleGate g;
        g.SetValues(c.percent, c.constraint, 0, 16);
        SInt32 target = -1, threshold = -1;
        g.TargetsFor(c.parent, target, threshold);
        EXPECT_EQ(target, c.target) << c.constraint << " of " << c.parent;
        // The default threshold of 50 is likewise limited to the size of the parent.
        EXPECT_EQ(threshold, std::min(c.parent, 50));
    }
    // Through the population access: the parent's count.
    FakePopulations tree;
    FPopulationNode* parent = tree.Add("P", {{1}, -1, 999});
    // The node has no count of its own (-1), so the 999 expected below can come only from its
    // parent.
    FPopulationNode* node = tree.Add("P/D", {{1, 2}, -1, -1, parent});
    FDownSampleGate g;
    g.SetPopulation(node);
    g.SetValues(true, 33.3f, 3, 2.5f);
    SInt32 target = 0, count = 0, algorithm = 0, threshold = 0;
    FPopulationNode* found = nullptr;
    float distance = 0;
    g.GetDSValues(target, count, algorithm, found, distance, threshold);
    EXPECT_EQ(found, parent);
    EXPECT_EQ(count, 999);
    EXPECT_EQ(target, 332);
    EXPECT_EQ(algorithm, 3);
    EXPECT_EQ(distance, 2.5f);
    EXPECT_EQ(threshold, 50);
}

// ---- computation ------------------------------------------------------------------

class DownSampleComputeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSaved = gMPTaskController;
        gMPTaskController = nullptr;
        // A fixed seed before each test makes the random selections repeatable.
        SeedDownSampleRandom(12345);
    }
    void TearDown() override { gMPTaskController = mSaved; }

    // A matrix of n events whose bit 1 holds the parent; the result goes to
    // bit 2 (every event starts inside it, as new columns do).
    void MakeParent(SInt32 n, const std::vector<SInt32>& parent)
    {
        mMatrix = std::make_unique<SMemberMgr>(UInt32(n), 1);
        ASSERT_EQ(mMatrix->Load(), noErr);
        mMatrix->Reserve();
        mMatrix->Reserve();
        for (SInt32 e = 0; e < n; ++e)
            mMatrix->Set(e, 1, 0);
        for (SInt32 e : parent)
            mMatrix->Set(e, 1, 1);
        mParentMask = FakePopulations::MaskOf({1});
        mParentCount = SInt32(parent.size());
    }
    void TearDownMask() { GMM_ReleaseMask(mParentMask); }

    // Returns the kept events in ascending order. It may be called repeatedly on one matrix, since
    // the result column is written anew. The column must be marked valid even when the algorithm
    // is unknown.
    std::vector<SInt32> Run(SInt32 algorithm, SInt32 target, StPtrTNoCheck<GParameter*>& parms,
                            float distance = 16, SInt32 countThreshold = 50)
    {
        EXPECT_TRUE(ComputeDownSampleGate(*mMatrix, 2, target, mParentCount, algorithm, distance, countThreshold,
                                          mParentMask, parms));
        EXPECT_TRUE(mMatrix->TestMemberValid(SInt16(2)));
        std::vector<SInt32> kept;
        SInt32 mask = FakePopulations::MaskOf({2});
        for (SInt32 e = 0; e < mMatrix->GetTotalCount(); ++e)
            if (mMatrix->Test(e, mask))
                kept.push_back(e);
        GMM_ReleaseMask(mask);
        return kept;
    }

    MPTaskController* mSaved = nullptr;
    std::unique_ptr<SMemberMgr> mMatrix;
    SInt32 mParentMask = -1;
    SInt32 mParentCount = 0;
};

// First-and-last gives the odd event to the end: a target of 3 takes one from the front and two
// from the back. The evenly spaced choice of 3 out of 10 takes ranks 0, 3 and 6 within the parent,
// so the parent starting 1, 3, 4, 5 yields events 1, 5 and 8. Targets above the parent's size keep
// the whole parent.
TEST_F(DownSampleComputeTest, PositionalAlgorithms)
{
    StPtrTNoCheck<GParameter*> none;
    const struct {
        SInt32 algorithm;
        SInt32 target;
        std::vector<SInt32> parent;
        std::vector<SInt32> kept;
    } cases[] = {
        {kDSFirstN, 3, {2, 5, 7, 9}, {2, 5, 7}},
        {kDSLastN, 3, {2, 5, 7, 9}, {5, 7, 9}},
        {kDSFirstAndLast, 3, {2, 5, 7, 9}, {2, 7, 9}},
        {kDSFirstAndLast, 4, {2, 5, 7, 9}, {2, 5, 7, 9}},
        {kDSFirstAndLast, 9, {2, 5, 7, 9}, {2, 5, 7, 9}},
        {kDSSelected, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 3, 6}},
        {kDSSelected, 3, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 5, 8}},
        {kDSFirstN, 0, {2, 5}, {}},
        {kDSSelected, 0, {2, 5}, {}},
        {9, 3, {2, 5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // unknown: nothing written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << " target " << c.target);
        MakeParent(12, c.parent);
        EXPECT_EQ(Run(c.algorithm, c.target, none), c.kept);
        TearDownMask();
    }
    // Ranks 1, 11, 21, ... 991 of a parent of 1,000.
    std::vector<SInt32> all(1000);
    for (SInt32 i = 0; i < 1000; ++i)
        all[size_t(i)] = i;
    MakeParent(1000, all);
    std::vector<SInt32> kept = Run(kDSSelected, 100, none);
    ASSERT_EQ(kept.size(), 100u);
    for (SInt32 i = 0; i < 100; ++i)
        EXPECT_EQ(kept[size_t(i)], 10 * i);
    TearDownMask();
}

TEST_F(DownSampleComputeTest, RandomSubsetKeepsExactlyTargetFromTheParent)
{
    StPtrTNoCheck<GParameter*> none;
    std::vector<SInt32> parent;
    // Every third event below 500, which makes 167.
    for (SInt32 e = 0; e < 500; e += 3)
        parent.push_back(e);
    MakeParent(500, parent);
    const std::set<SInt32> inParent(parent.begin(), parent.end());
    std::vector<SInt32> first;
    // The generator is not seeded again between these runs, so they draw different parts of its
    // sequence. The first selection is kept to compare with another seed.
    for (int run = 0; run < 3; ++run) {
        std::vector<SInt32> kept = Run(kDSRandomSubset, 40, none);
        ASSERT_EQ(kept.size(), 40u);
        for (SInt32 e : kept)
            EXPECT_TRUE(inParent.count(e)) << e;
        if (run == 0)
            first = kept;
    }
    // Seeded alike, the same selection; seeded otherwise, another.
    SeedDownSampleRandom(99);
    const std::vector<SInt32> a = Run(kDSRandomSubset, 40, none);
    SeedDownSampleRandom(99);
    EXPECT_EQ(Run(kDSRandomSubset, 40, none), a);
    EXPECT_NE(a, first);
    // A target above the 167 events available returns the entire parent.
    EXPECT_EQ(Run(kDSRandomSubset, 999, none).size(), parent.size());
    TearDownMask();
}

TEST_F(DownSampleComputeTest, DensityAlgorithmsKeepTargetAndFavourRareEvents)
{
    // 800 events on one spot and a rarer group of 200 on another: every
    // density algorithm takes well over a fifth of its picks from the rarer
    // group (a third for the linear weights, most for the others).
    const SInt32 n = 1000;
    std::vector<UInt16> x(n), y(n);
    for (SInt32 i = 0; i < n; ++i) {
        x[size_t(i)] = i < 800 ? 100 : 200;
        y[size_t(i)] = i < 800 ? 100 : 200;
    }
    FSample sample;
    sample.SetNRows(n);
    StPtrTNoCheck<GParameter*> parms(2);
    parms[0] = AddChannels(sample, "X", x, 256);
    parms[1] = AddChannels(sample, "Y", y, 256);
    std::vector<SInt32> all(n);
    for (SInt32 i = 0; i < n; ++i)
        all[size_t(i)] = i;
    MPTaskController pool(true);
    // The density algorithms run with a pool here. The pointer is cleared at the end of the test
    // because the pool is local and is destroyed before TearDown.
    gMPTaskController = &pool;
    for (SInt32 algorithm : {kDSDensityLinear, kDSDensityLog, kDSDensitySPADE, kDSDeterministicSPADE}) {
        SCOPED_TRACE(algorithm);
        MakeParent(n, all);
        const float distance = algorithm >= kDSDensitySPADE ? 0.0f : 16.0f;
        const std::vector<SInt32> kept = Run(algorithm, 100, parms, distance);
        EXPECT_EQ(kept.size(), 100u);
        const auto rare = std::count_if(kept.begin(), kept.end(), [](SInt32 e) { return e >= 800; });
        // A choice blind to density would take about 20 of its 100 events from the rare group,
        // which holds 200 of the 1000.
        EXPECT_GT(rare, 25) << "rare events kept";
        if (algorithm == kDSDeterministicSPADE) {
            // The deterministic algorithm must give the same selection under a different seed.
            SeedDownSampleRandom(777);
            EXPECT_EQ(Run(algorithm, 100, parms, distance), kept);
        }
        TearDownMask();
    }
    gMPTaskController = nullptr;
}

TEST_F(DownSampleComputeTest, NeighboursNeedEveryParameterWithinTheDistance)
{
    // Two groups 17 channels apart on one parameter: with D = 16 no event of
    // one group is a neighbour of the other, so both groups weigh alike per
    // event whatever the other parameter does.
    const SInt32 n = 40;
    std::vector<UInt16> x(n), y(n);
    for (SInt32 i = 0; i < n; ++i) {
        x[size_t(i)] = UInt16(i < 20 ? 100 : 117);
        y[size_t(i)] = 500;
    }
    FSample sample;
    sample.SetNRows(n);
    StPtrTNoCheck<GParameter*> parms(2);
    parms[0] = AddChannels(sample, "X", x, 256);
    parms[1] = AddChannels(sample, "Y", y, 256);
    std::vector<SInt32> all(n);
    for (SInt32 i = 0; i < n; ++i)
        all[size_t(i)] = i;
    std::vector<float> weights(n);
    MP_DownSampleGateDist d;
    std::vector<SInt32> events = all;
    // Channel values are interleaved by event: event i has its first parameter at index 2 * i and
    // its second at 2 * i + 1.
    std::vector<UInt8> channels(size_t(n) * 2);
    for (SInt32 i = 0; i < n; ++i) {
        channels[size_t(i) * 2] = parms[0]->GetByte(i);
        channels[size_t(i) * 2 + 1] = parms[1]->GetByte(i);
    }
    d.first = 0;
    // The range includes its last index, so 0 to n - 1 covers all 40 events.
    d.last = n - 1;
    // The structure holds plain pointers to these local vectors, which have to outlive the call.
    d.events = &events;
    d.weights = &weights;
    d.channels = channels.data();
    d.parameterCount = 2;
    d.algorithm = kDSDensityLinear;
    d.count = n;
    // Distances are compared squared: 16 * 16 is 256, while the groups lie 17 * 17 = 289 apart.
    d.squaredDistance = 16.0f * 16.0f;
    d.countThreshold = 1000;
    MPProgress progress;
    MP_ComputeDownSampleGateDist(&d, progress, 0);
    // Each event has 19 neighbours at distance 0 (counted as 0.5).
    const float f = 1.0f + 19.0f / std::sqrt(0.5f);
    for (SInt32 i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(weights[size_t(i)], 1.0f / std::sqrt(f)) << i;
    EXPECT_NEAR(d.total, n / std::sqrt(f), 1e-3);
}
