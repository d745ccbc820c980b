/*
 * Checks background gates from their stored forms to the event bits they produce. Break points
 * come from low and high control populations and fill a square table, with a row for the parameter
 * that spreads and a column for the one that receives. The computation takes this table with a
 * name list in the same order, takes the spread off the gated value, compares the rest with the
 * threshold and writes one bit per event into the member matrix. Controls and samples are small
 * and made by hand, so the expected numbers can be worked out from the inputs.
 */
#include "Source/Data/Gates/FBackgroundGate.h"

#include "Source/Data/Gates/ComputeTreeBackgroundBoolean.h"
#include "Source/Data/Gates/SMemberMgr.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace gatekinds;

namespace {

// The three lists run in parallel, one entry per parameter, with side 1 for positive and 0 for
// negative. The vectors are gone when this returns while the tests go on using the gate, so the
// gate has to hold values of its own.
std::unique_ptr<FBackgroundGate> MakeGate(std::vector<const char*> names, std::vector<float> thresholds,
                                          std::vector<unsigned char> sides)
{
    SStringArray a;
    for (const char* n : names)
        *a[a.GetCount()] = n;
    return std::make_unique<FBackgroundGate>(a, thresholds.data(), sides.data());
}

// A control population whose medians and percentiles are given per
// parameter name; it has no sample, so applying a matrix leaves it alone.
class ControlNode : public FPopulationNode {
public:
    // The maps hold just what a test expects to be asked for. A name that is not in them makes
    // at() throw, so an unexpected request fails the test.
    ControlNode(std::map<std::string, double> medians, std::map<std::string, double> percentiles)
        : FPopulationNode(SString("control")), fMedians(std::move(medians)), fPercentiles(std::move(percentiles))
    {
    }
    double Median(const SString& name, bool& enough) override
    {
        enough = true;
        return fMedians.at(Str(name));
    }
    using FPopulationNode::Median;
    double Percentile(const SString& name, float percentile, bool& enough) override
    {
        enough = true;
        // Kept so that a test can see whether the caller's percentile reaches the control.
        lastPercentile = percentile;
        return fPercentiles.at(Str(name));
    }
    float lastPercentile = 0.0f;

private:
    std::map<std::string, double> fMedians, fPercentiles;
};

}  // namespace

TEST(FBackgroundGateTest, BreakPointTableFromControlPopulations)
{
    InstallServiceDoubles();
    // Parameter A spreads into B (high control's B percentile 100 against
    // the low control's 10); nothing spreads into or from C.
    ControlNode lowA({{"<A>", 50}}, {{"<A>", 10}, {"<B>", 10}, {"<C>", 10}});
    ControlNode highA({{"<A>", 1000}}, {{"<A>", 900}, {"<B>", 100}, {"<C>", 15}});
    ControlNode lowB({{"<B>", 20}}, {{"<A>", 10}, {"<B>", 10}, {"<C>", 10}});
    ControlNode highB({{"<B>", 800}}, {{"<A>", 12}, {"<B>", 700}, {"<C>", 10}});
    ControlNode lowC({{"<C>", 5}}, {{"<A>", 10}, {"<B>", 10}, {"<C>", 10}});
    ControlNode highC({{"<C>", 600}}, {{"<A>", 10}, {"<B>", 10}, {"<C>", 500}});
    SString a("A"), b("B"), c("C");
    // The controls are listed as A, B and C while their values are stored under <A>, <B> and <C>,
    // so the lookup has to add the brackets. Each control has a median for its own parameter alone
    // but percentiles for all three, since spread shows in the other parameters.
    CompensatorRec controls[3] = {{&a, &lowA, &highA}, {&b, &lowB, &highB}, {&c, &lowC, &highC}};
    double table[9];
    // Filled with -1 so that an entry left unwritten, on the diagonal or elsewhere, stands out
    // against the expected zeros.
    std::fill(std::begin(table), std::end(table), -1.0);
    ASSERT_TRUE(ComputeBreakPoints(1, 95.0f, 3, table, controls));
    EXPECT_EQ(lowA.lastPercentile, 95.0f);
    // From A into B the percentile rises from 10 to 100: 1000 x (10/100)^2 = 10, which the low
    // control's median lifts to 50. A into C goes from 10 to 15 and B into A from 10 to 12;
    // neither doubles, so both entries are 0.
    const double want[9] = {0, 50, 0,   // row A: into B at max(10^1, 50)
                            0, 0, 0,    //
                            0, 0, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(table[k], want[k], 1e-9) << k;
}

TEST(FBackgroundGateTest, RecordIsNamesThenFiveBytesPerParameter)
{
    auto g = MakeGate({"FITC", "PE"}, {100.0f, 2.5f}, {1, 0});
    EXPECT_EQ(g->GetGateType(), UInt32('Back'));
    // The floats are written big-endian, 0x42C80000 for 100 and 0x40200000 for 2.5, each followed
    // by its side byte.
    const Bytes expected =
        Cat({PlainCommon('Back'), Names({"FITC", "PE"}), BE32(0x42C80000), {1}, BE32(0x40200000), {0}});
    EXPECT_EQ(Written(*g), expected);
    auto back = ReadBack<FBackgroundGate>(expected);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsGateEquivalent(g.get()));
    // One byte short, the record lacks its last side; reading must throw and not fill in a
    // default.
    EXPECT_THROW(ReadBack<FBackgroundGate>(Bytes(expected.begin(), expected.end() - 1)), LException);

    // Side and threshold each count for equivalence, so each is varied alone, both times for PE.
    auto otherSide = MakeGate({"FITC", "PE"}, {100.0f, 2.5f}, {1, 1});
    auto otherValue = MakeGate({"FITC", "PE"}, {100.0f, 2.0f}, {1, 0});
    EXPECT_FALSE(otherSide->IsGateEquivalent(g.get()));
    EXPECT_FALSE(otherValue->IsGateEquivalent(g.get()));
    FBackgroundGate copy(*g, 3, nullptr);
    EXPECT_TRUE(copy.IsGateEquivalent(g.get()));
}

TEST(FBackgroundGateTest, XMLBasisInformationPerParameter)
{
    auto g = MakeGate({"FITC", "PE"}, {100.0f, 2.5f}, {1, 0});
    const std::string xml = XMLText(*g);
    EXPECT_NE(xml.find("<BasisInformation parameter=\"FITC\" value=\"100\" positive=\"1\" />"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<BasisInformation parameter=\"PE\" value=\"2.5\" positive=\"0\" />"), std::string::npos)
        << xml;
    FBackgroundGate back;
    back.StreamSelfFromXML(ParseXML(xml).get(), SXMLReadContext());
    EXPECT_TRUE(back.IsGateEquivalent(g.get()));

    FBackgroundGate sparse;
    // Absent attributes read as 0, which gives a threshold of 0 on the negative side.
    sparse.StreamSelfFromXML(ParseXML("<BackgroundGate><BasisInformation parameter=\"APC\" /></BackgroundGate>").get(), SXMLReadContext());
    SStringArray* names = nullptr;
    float* thresholds = nullptr;
    unsigned char* sides = nullptr;
    sparse.GetComputeInfo(names, thresholds, sides);
    ASSERT_EQ(names->GetCount(), 1);
    EXPECT_EQ(Str(*(*names)[0]), "APC");
    EXPECT_EQ(thresholds[0], 0.0f);
    EXPECT_EQ(sides[0], 0);
}

// Without a population the gate lists its parameters alone. Once its population's sample turns out
// to have no background information, one marker name follows them. The same array goes into both
// calls and ends with two names and not three, so the second call does not append to the first
// one's result.
TEST(FBackgroundGateTest, ParameterNamesMarkASampleWithoutBackgroundInformation)
{
    auto g = MakeGate({"FITC"}, {1.0f}, {1});
    SStringArray names;
    g->GetParmNames(names);
    EXPECT_EQ(names.GetCount(), 1);
    FakePopulations tree;
    FSample sample;
    tree.sample = &sample;
    g->SetPopulation(tree.Add("P", {}));
    g->GetParmNames(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(Str(*names[1]), "\xD0");
}

TEST(FBackgroundGateTest, BreakPointsFromControls)
{
    // The result is the larger of medHigh x (pLow/pHigh)^2 and medLow, or 0 when pHigh is no more
    // than twice pLow. So 20 against 10 gives 0, while 20.001 just passes and gives about 249.98.
    const struct {
        double pLow, pHigh, medLow, medHigh, expected;
    } cases[] = {
        {10, 100, 50, 1000, 50}, {10, 100, 5, 1000, 10}, {10, 20, 5, 1000, 0}, {10, 20.001, 5, 1000, 1000 * (10 / 20.001) * (10 / 20.001)},
        // Compensated controls at or below zero: the median floor alone, or no break point.
        {0, 100, 50, 1000, 50}, {-5, 100, 50, 1000, 50}, {-5, 100, -3, 1000, 0}, {10, 100, 0, -2, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ComputeBreakPoint(c.pLow, c.pHigh, c.medLow, c.medHigh), c.expected, 1e-9 * (1 + c.expected))
            << c.pLow << " " << c.pHigh;
}

TEST(FBackgroundGateTest, SpecificationTextGivesNamesAndTable)
{
    SStringArray names;
    std::vector<float> table;
    // Carriage returns end the lines and tabs split the fields. The second line holds the prefix
    // and suffix put around each name, and the blank field between FITC and PE is dropped. Lines
    // before BackgroundInfo are passed over, then three names call for three rows of three values,
    // and what follows is ignored.
    ParseBackgroundSpec(SString("Matrix 1\r<\t>\rFITC\t\tPE\tAPC\rother\rBackgroundInfo\t90\r0\t50\t0\r7.5\t0\t1\r"
                                "0\t0\t0\rtrailing"),
                        names, table);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_EQ(Str(*names[0]), "<FITC>");
    EXPECT_EQ(Str(*names[2]), "<APC>");
    EXPECT_EQ(table, (std::vector<float>{0, 50, 0, 7.5f, 0, 1, 0, 0, 0}));

    // The texts fail in different ways: too few lines, no BackgroundInfo line, a row with one cell
    // of two, a missing row, a cell that is no number. All must end in the same error code.
    const char* bad[] = {
        "",
        "one\rtwo",
        "m\r\tx\rA\tB\rno table here\r0\t1\r1\t0",
        "m\r\t\rA\tB\rBackgroundInfo\r0\t1\r1",
        "m\r\t\rA\tB\rBackgroundInfo\r0\t1",
        "m\r\t\rA\tB\rBackgroundInfo\r0\tx\r1\t0",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            ParseBackgroundSpec(SString(text), names, table);
            ADD_FAILURE() << "accepted";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
        }
    }
}

// ---- computation ------------------------------------------------------------------

class BackgroundComputeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controller is a global, so it is set aside for the test and put back in TearDown;
        // the computation has to manage without one here.
        mSaved = gMPTaskController;
        gMPTaskController = nullptr;
    }
    void TearDown() override { gMPTaskController = mSaved; }

    // Parameters A, B, C with the given channel values; linear scale.
    void MakeSample(const std::vector<std::vector<UInt16>>& values)
    {
        mSample = std::make_unique<FSample>();
        // The first list sets the number of events for sample and matrix alike, so the other lists
        // must be just as long.
        mSample->SetNRows(SInt32(values[0].size()));
        const char* names[] = {"A", "B", "C"};
        for (size_t k = 0; k < values.size(); ++k)
            AddChannels(*mSample, names[k], values[k]);
        *mNames[0] = "A";
        *mNames[1] = "B";
        *mNames[2] = "C";
        mMatrix = std::make_unique<SMemberMgr>(UInt32(values[0].size()), 0);
        ASSERT_EQ(mMatrix->Load(), noErr);
        // The computed gate writes its result into this reserved bit. A, B, C in mNames is also
        // the order of the table's rows and columns.
        mBit = mMatrix->Reserve();
    }
    std::vector<bool> Column()
    {
        std::vector<bool> out;
        // The mask must stay held until the last event is tested and is then released.
        SInt32 mask = FakePopulations::MaskOf({mBit});
        for (SInt32 e = 0; e < mMatrix->GetTotalCount(); ++e)
            out.push_back(mMatrix->Test(e, mask));
        GMM_ReleaseMask(mask);
        return out;
    }

    MPTaskController* mSaved = nullptr;
    std::unique_ptr<FSample> mSample;
    std::unique_ptr<SMemberMgr> mMatrix;
    SStringArray mNames;
    SInt16 mBit = 0;
};

TEST_F(BackgroundComputeTest, ValuesAtTheThresholdDifferBetweenOneAndSeveralParameters)
{
    // A at exactly 100 with B and C below their break points.
    MakeSample({{100, 101, 99}, {10, 10, 10}, {100, 100, 100}});
    const double scaleA = mSample->FindParmByName(SString("A"), false)->GetScaleValue(0, false);
    ASSERT_EQ(scaleA, 100.0) << "linear channels are scale values";
    // The 50 in row B, column A is where B starts to spread into A; B at 10 stays below it, so A
    // is compared as it stands. The 50 in row C, column B concerns spread into B, which no gate
    // here tests.
    const std::vector<float> table = {0, 0, 0, 50, 0, 0, 0, 50, 0};
    // For one parameter, positive takes 100 and above and negative takes what is below, so the
    // event at exactly 100 is positive. Both turns write the same bit, and the second has to
    // replace the first one's result.
    for (UInt8 positive : {1, 0}) {
        ASSERT_TRUE(ComputeSingleBackgroundGate(*mMatrix, mBit, mSample.get(), SString("A"), 100.0f, positive,
                                                mNames, table));
        EXPECT_TRUE(mMatrix->TestMemberValid(mBit));
        EXPECT_EQ(Column(), (positive ? std::vector<bool>{true, true, false} : std::vector<bool>{false, false, true}));
    }
    // With several parameters equality falls the other way: positive needs more than 100, and
    // negative takes 100 itself. C at 100 is over its threshold of 50 in each event, so A decides.
    auto two = MakeGate({"A", "C"}, {100.0f, 50.0f}, {1, 1});
    two->SetGateBit(mBit);
    ASSERT_TRUE(ComputeBackgroundGate(*mMatrix, two.get(), mSample.get(), mNames, table));
    EXPECT_EQ(Column(), (std::vector<bool>{false, true, false}));
    auto negative = MakeGate({"A", "C"}, {100.0f, 50.0f}, {0, 1});
    negative->SetGateBit(mBit);
    ASSERT_TRUE(ComputeBackgroundGate(*mMatrix, negative.get(), mSample.get(), mNames, table));
    EXPECT_EQ(Column(), (std::vector<bool>{true, false, true}));
}

TEST_F(BackgroundComputeTest, SpreadFromAnotherParameterRaisesTheThreshold)
{
    // Break point 50 from B into A; B at 200 spreads 100 x (10^(0.5 log10 4) - 1) = 100 into A.
    MakeSample({{199, 201, 150, 201}, {200, 200, 40, 49}, {0, 0, 0, 0}});
    const std::vector<float> table = {0, 0, 0, 50, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ComputeSingleBackgroundGate(*mMatrix, mBit, mSample.get(), SString("A"), 100.0f, 1, mNames, table));
    // With B at 200, A's 199 drops to 99 and fails while 201 drops to 101 and passes. B at 40 and
    // 49 is below its break point and takes nothing off, so 150 and 201 pass as they are.
    EXPECT_EQ(Column(), (std::vector<bool>{false, true, true, true}));
    // C is 0 throughout and its negative side takes values equal to the threshold of 0, so that
    // half is met and A alone decides.
    auto two = MakeGate({"A", "C"}, {100.0f, 0.0f}, {1, 0});
    two->SetGateBit(mBit);
    ASSERT_TRUE(ComputeBackgroundGate(*mMatrix, two.get(), mSample.get(), mNames, table));
    EXPECT_EQ(Column(), (std::vector<bool>{false, true, true, true}));
    // The one-gate computation through the gate itself.
    auto one = MakeGate({"A"}, {100.0f}, {1});
    one->SetGateBit(mBit);
    ASSERT_TRUE(ComputeBackgroundGate(*mMatrix, one.get(), mSample.get(), mNames, table));
    EXPECT_EQ(Column(), (std::vector<bool>{false, true, true, true}));
}

TEST_F(BackgroundComputeTest, SpreadFromSeveralParametersAddsUp)
{
    // B (break 20) and C (break 10) both spread into A: B at 80 and C at 40
    // each take 100 x (2 - 1) = 100 off. A at 301 keeps 101, at 299 only 99;
    // with C at its break point only B's 100 comes off.
    MakeSample({{301, 299, 299}, {80, 80, 80}, {40, 40, 10}});
    const std::vector<float> table = {0, 0, 0, 20, 0, 0, 10, 0, 0};
    const std::vector<bool> expected = {true, false, true};
    ASSERT_TRUE(ComputeSingleBackgroundGate(*mMatrix, mBit, mSample.get(), SString("A"), 100.0f, 1, mNames, table));
    EXPECT_EQ(Column(), expected);
    // Nothing spreads into B, as its column holds only zeros, and 80 is above 0. A decides again,
    // so the result must equal the single gate's.
    auto two = MakeGate({"A", "B"}, {100.0f, 0.0f}, {1, 1});
    two->SetGateBit(mBit);
    ASSERT_TRUE(ComputeBackgroundGate(*mMatrix, two.get(), mSample.get(), mNames, table));
    EXPECT_EQ(Column(), expected);
}

TEST_F(BackgroundComputeTest, NamesOutsideTheTableAreInternalErrors)
{
    MakeSample({{1}, {1}, {1}});
    const std::vector<float> table(9, 0.0f);
    TheFailedCheckDouble().reports.clear();
    // Z is missing from the table's names and so has no row or column to work with. The last
    // report tells which check stopped the computation.
    EXPECT_THROW(ComputeSingleBackgroundGate(*mMatrix, mBit, mSample.get(), SString("Z"), 1, 1, mNames, table),
                 LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "baseParmIdx >= 0");
    auto two = MakeGate({"A", "Z"}, {1, 1}, {1, 1});
    two->SetGateBit(mBit);
    EXPECT_THROW(ComputeBackgroundGate(*mMatrix, two.get(), mSample.get(), mNames, table), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "gateParmToMatrixIndex[iParm] >= 0");
    SStringArray withMissing = mNames;
    *withMissing[2] = "Q";
    // A itself is found in the names; the failure comes from Q, which the sample does not have,
    // even though a table of zeros lets nothing spread.
    EXPECT_THROW(ComputeSingleBackgroundGate(*mMatrix, mBit, mSample.get(), SString("A"), 1, 1, withMissing, table),
                 LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "parms[iParm]");
    // A failed computation must not leave the bit marked valid, or its contents could be taken for
    // a result.
    EXPECT_FALSE(mMatrix->TestMemberValid(mBit));
    TheFailedCheckDouble().reports.clear();
}
