// The model of the sample-group comparison map: reading a characteristics
// file, the characteristic menu and value pickers, the groups' samples and
// their p-values against a plain Welch test, numbers without a slot, the
// fixed colour scale and the batch table.
#include "Source/Analysis/Platforms/Comparison/BivCompMap.h"

#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "Source/Analysis/Platforms/Comparison/BivariateDifference.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string BivMapStd(const SString& s) { return StdOfSString(s); }

// Copies the list into standard strings so that a single EXPECT_EQ can check length, order and
// text together and print both lists when they differ.
std::vector<std::string> BivMapStdList(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(StdOfSString(*a[i]));
    return out;
}

// Builds the array by writing to the index one past its end, which relies on TSArray growing on
// such a write. The position in the list becomes the sample number, so {10, 20, 0} gives sample 1
// a count of 20.
TSArray<SInt32> BivMapCounts(std::initializer_list<SInt32> values)
{
    TSArray<SInt32> out;
    for (SInt32 v : values) out[out.GetCount()] = v;
    return out;
}

// Starts from an empty result each time, so nothing from an earlier text can show up in a later
// check.
BivCharacteristics BivMapParse(const char* text)
{
    BivCharacteristics c;
    BivParseCharacteristics(SString(text), c);
    return c;
}

}  // namespace

TEST(BivCompMapFile, ParsesLinesCellsAndQuotes)
{
    // LF and CR line ends mixed, quotes removed, a short line, a first cell that is no number.
    const BivCharacteristics c =
        BivMapParse("\"Sample\"\tState\tSex\n0\tsick\tF\r1\t\"well\"\tM\n2\tsick\nx\twell\tF\n");
    // The header's first cell heads the sample number column and is not a characteristic, so three
    // header cells give two names.
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(BivMapStdList(c.names), (std::vector<std::string>{"State", "Sex"}));
    EXPECT_EQ(c.sampleNumbers, (std::vector<SInt32>{0, 1, 2, 0}));
    // Value takes the characteristic first and the line second, both counted from 0. Here it is
    // State on the second data line.
    EXPECT_EQ(BivMapStd(c.Value(0, 1)), "well");
    EXPECT_EQ(BivMapStd(c.Value(1, 2)), "");  // the short line
    EXPECT_EQ(BivMapStd(c.Value(1, 3)), "F");
    EXPECT_EQ(BivMapStd(c.Value(2, 0)), "");  // no such characteristic
    EXPECT_EQ(BivMapStd(c.Value(0, 9)), "");  // no such line
}

TEST(BivCompMapFile, MenuItemsAndChoices)
{
    const BivCharacteristics one = BivMapParse("n\tState\r1\ta\r");
    const BivCharacteristics two = BivMapParse("n\tState\tSex\r1\ta\tb\r");
    // With one characteristic only "Choose" stands before the names. With two or more, the batch
    // item and the separator come as well, which makes three.
    EXPECT_EQ(BivFixedCharacteristicItems(one), 1);
    EXPECT_EQ(BivFixedCharacteristicItems(two), 3);
    std::vector<std::string> items;
    for (const SString& s : BivCharacteristicMenuItems(two)) items.push_back(BivMapStd(s));
    EXPECT_EQ(items, (std::vector<std::string>{"Choose", "Batch all characteristics", "-", "State", "Sex"}));
    items.clear();
    for (const SString& s : BivCharacteristicMenuItems(one)) items.push_back(BivMapStd(s));
    EXPECT_EQ(items, (std::vector<std::string>{"Choose", "State"}));

    // v is the menu item counted from 1, with 0 for no item, and f the number of fixed items
    // before the names. The characteristic is v - f - 1: item 5 behind 3 fixed items gives 1, and
    // item 2 behind 1 gives 0.
    struct Case {
        SInt32 v, f;
        BivMenuChoice choice;
        SInt32 k;
    } cases[] = {{0, 3, BivMenuChoice::kChoose, -1},         {1, 3, BivMenuChoice::kChoose, -1},
                 {2, 3, BivMenuChoice::kBatch, -1},          {3, 3, BivMenuChoice::kSeparator, -1},
                 {4, 3, BivMenuChoice::kCharacteristic, 0},  {5, 3, BivMenuChoice::kCharacteristic, 1},
                 {2, 1, BivMenuChoice::kCharacteristic, 0},  {1, 1, BivMenuChoice::kChoose, -1}};
    for (const Case& c : cases) {
        // 99 is not an expected result, so the check on k also fails if the call leaves it
        // unwritten. For the choices that are no characteristic, k must come back as -1.
        SInt32 k = 99;
        EXPECT_EQ(BivChoiceOfMenuItem(c.v, c.f, k), c.choice) << c.v << " of " << c.f;
        EXPECT_EQ(k, c.k) << c.v << " of " << c.f;
    }
}

TEST(BivCompMapFile, ValuesAreDistinctSortedCaseSensitiveAndNeverSampleNumbers)
{
    const BivCharacteristics c = BivMapParse("n\tA\tB\r7\tb\tx\r8\tB\tx\r9\ta\t\r10\tb\ty\r");
    // Capitals sort before small letters, so "B" comes before "a", and "b" stays a value of its
    // own. The second "b" adds nothing.
    EXPECT_EQ(BivMapStdList(BivCharacteristicValues(c, 0)), (std::vector<std::string>{"B", "a", "b"}));
    // Sample 9 has an empty cell in this column, and an empty value is not offered.
    EXPECT_EQ(BivMapStdList(BivCharacteristicValues(c, 1)), (std::vector<std::string>{"x", "y"}));
    // Index -1 gathers the values of all characteristics into one sorted list. The sample numbers
    // 7 to 10 must not appear in it.
    EXPECT_EQ(BivMapStdList(BivCharacteristicValues(c, -1)), (std::vector<std::string>{"B", "a", "b", "x", "y"}));
    EXPECT_TRUE(BivCharacteristicValues(c, 5).GetCount() == 0);
    const TSArray<SInt32> b = BivSamplesWithValue(c, 0, SString("b"));
    ASSERT_EQ(b.GetCount(), 2);
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[1], 10);
    EXPECT_TRUE(BivIsBlankText(SString(" \t\r")));
    EXPECT_FALSE(BivIsBlankText(SString(" a")));
}

TEST(BivCompMapGroups, FractionsAndPValuesEqualAPlainWelchTest)
{
    // Samples 0..5; 0, 2, 4 sick, 1, 3, 5 well; sample 5 has no events.
    const BivCharacteristics c = BivMapParse("n\tState\r0\tsick\r1\twell\r2\tsick\r3\twell\r4\tsick\r5\twell\r");
    const TSArray<SInt32> totals = BivMapCounts({100, 200, 100, 200, 50, 0});
    const TSArray<SInt32> up = BivMapCounts({40, 20, 50, 30, 20, 0});
    const TSArray<SInt32> lo = BivMapCounts({10, 80, 5, 90, 4});  // shorter: a missing count is 0
    BivGroupTest t;
    BivCompareGroups(c, 0, SString("sick"), SString("well"), totals, up, lo, t);
    // "well" names samples 1, 3 and 5, but sample 5 has a total of 0 and so no fraction; it is
    // left out of the group instead of counting as 0.
    EXPECT_EQ(t.samples1, 3);
    EXPECT_EQ(t.samples2, 2);
    TSArray<double> u1, u2, l1, l2;
    // The expected fractions are divided as float and then widened to double, because the checks
    // below ask for exact equality. Dividing in double would give slightly different values for a
    // fraction such as 0.4. Upper fractions here are 0.4, 0.5 and 0.4 against 0.1 and 0.15.
    for (SInt32 s : {0, 2, 4}) {
        u1[u1.GetCount()] = double(float(up[s]) / float(totals[s]));
        l1[l1.GetCount()] = double(float(lo[s]) / float(totals[s]));
    }
    for (SInt32 s : {1, 3}) {
        u2[u2.GetCount()] = double(float(up[s]) / float(totals[s]));
        l2[l2.GetCount()] = double(float(lo[s]) / float(totals[s]));
    }
    ASSERT_EQ(t.upper1.GetCount(), 3);
    for (SInt32 i = 0; i < 3; ++i) EXPECT_EQ(t.upper1[i], u1[i]);
    // The group order and the arguments must match those used by BivCompareGroups, or the p-values
    // would not be exactly equal.
    EXPECT_EQ(t.pUpper, StudentsTTest(u1, u2, true, true, 1e-20, true));
    EXPECT_EQ(t.pLower, StudentsTTest(l1, l2, true, true, 1e-20, true));
    EXPECT_LT(t.pUpper, 1.0);
    EXPECT_LT(t.pLower, 0.05);  // lower fractions 0.1 .. 0.08 against 0.4 .. 0.45
    EXPECT_FALSE(BivPValueText(t.pLower).Length() == 0);
    EXPECT_EQ(BivMapStd(t.pLowerText), BivMapStd(BivPValueText(t.pLower)));
}

TEST(BivCompMapGroups, EqualValuesAndMissingGroupsGiveNoPValue)
{
    const BivCharacteristics c = BivMapParse("n\tState\r0\tsick\r1\tsick\r2\twell\r");
    const TSArray<SInt32> totals = BivMapCounts({100, 100, 100});
    const TSArray<SInt32> up = BivMapCounts({10, 30, 50});
    // The first case compares a group with itself, fractions 0.1 and 0.3 on both sides. The other
    // two name a value that no line has, so one side holds no sample. Each must leave both texts
    // empty while the sample counts are still reported.
    struct Case {
        const char* v1;
        const char* v2;
        SInt32 samples1, samples2;
    } cases[] = {{"sick", "sick", 2, 2}, {"sick", "none", 2, 0}, {"none", "well", 0, 1}};
    for (const Case& k : cases) {
        BivGroupTest t;
        BivCompareGroups(c, 0, SString(k.v1), SString(k.v2), totals, up, up, t);
        EXPECT_EQ(t.samples1, k.samples1) << k.v1 << "/" << k.v2;
        EXPECT_EQ(t.samples2, k.samples2) << k.v1 << "/" << k.v2;
        EXPECT_EQ(t.pUpperText.Length(), 0) << k.v1 << "/" << k.v2;
        EXPECT_EQ(t.pLowerText.Length(), 0) << k.v1 << "/" << k.v2;
    }
}

TEST(BivCompMapGroups, SampleNumbersWithoutASlotAreIgnored)
{
    // -1 and 3 have no slot among 3 totals; 2 has no events. A duplicate
    // line of sample 0 counts it once.
    const BivCharacteristics c = BivMapParse("n\tS\r-1\ta\r0\ta\r0\ta\r1\ta\r3\tb\r2\tb\r1\tb\r");
    const TSArray<SInt32> totals = BivMapCounts({10, 20, 0});
    // Events rounding to the slot past the end land beyond the totals.
    const TSArray<SInt32> up = BivMapCounts({5, 10, 0, 7});
    BivGroupTest t;
    BivCompareGroups(c, 0, SString("a"), SString("b"), totals, up, up, t);
    // Group "a" keeps samples 0 and 1. Group "b" loses 3 and 2 and keeps 1, whose fraction is 10 /
    // 20 = 0.5. Sample 1 has lines with both values and therefore counts in both groups.
    EXPECT_EQ(t.samples1, 2);
    EXPECT_EQ(t.samples2, 1);
    ASSERT_EQ(t.upper2.GetCount(), 1);
    EXPECT_DOUBLE_EQ(t.upper2[0], 0.5);
    // Without totals no sample has a slot. t still holds the counts 2 and 1 from the call before,
    // so this also checks that they are reset.
    BivCompareGroups(c, 0, SString("a"), SString("b"), TSArray<SInt32>(), up, up, t);
    EXPECT_EQ(t.samples1 + t.samples2, 0);

    // The slot count is the largest sample number cut to a whole number, plus one: 4.6 gives 4 + 1
    // = 5. Negative and non-finite input gives 0, and the result is capped at 1 << 20, so a stray
    // huge number cannot ask for a huge array.
    struct Case {
        double largest;
        SInt32 slots;
    } cases[] = {{0.0, 1}, {4.0, 5}, {4.6, 5}, {-1.0, 0}, {NAN, 0}, {INFINITY, 0}, {1e12, 1 << 20}};
    for (const Case& k : cases) EXPECT_EQ(BivSampleSlots(k.largest), k.slots) << k.largest;
}

TEST(BivCompMapScale, NormalisersFixTheColourScale)
{
    // Two one-bin grids: A has 3 events at bin 0 and 1 at bin 1, B 1 and 3.
    std::vector<float> a(size_t(kBivGridBins), 0.0f), b(size_t(kBivGridBins), 0.0f);
    a[0] = 3;
    a[1] = 1;
    b[0] = 1;
    b[1] = 3;
    BivDifference d;
    ASSERT_TRUE(BivComputeDifference(std::move(a), 4, std::move(b), 4, 1.0, d));
    // Each count is scaled by bins / total, here 65536 / 4 = 16384, so bin 0 gives (3 - 1) * 16384
    // = 32768 and bin 1 the same with a minus sign.
    const float big = d.densA[0] - d.densB[0];  // 32768
    EXPECT_FLOAT_EQ(d.diff[0], 1.0f);
    // n1 divides the positive values and n2 the negative ones; 0 means the grid's own extreme.
    // With 65536 for n1, bin 0 becomes 32768 / 65536 = 0.5. In the fourth case 32768 / 131072 =
    // 0.25 is raised to the power 0.5, giving 0.5 with the sign kept.
    struct Case {
        SInt32 n1, n2;
        double c;
        float v0, v1;
    } cases[] = {{0, 0, 1.0, 1.0f, -1.0f},
                 {SInt32(big) * 2, 0, 1.0, 0.5f, -1.0f},
                 {0, SInt32(big) * 4, 1.0, 1.0f, -0.25f},
                 {SInt32(big) * 4, SInt32(big) * 4, 0.5, 0.5f, -0.5f},
                 {1, 1, 1.0, 1.0f, -1.0f}};  // small normalisers saturate
    for (const Case& k : cases) {
        // The same d is normalised again in every round, so a result must not build on the diff
        // values left by the round before.
        BivNormaliseWith(d, k.n1, k.n2, k.c);
        EXPECT_FLOAT_EQ(d.diff[0], k.v0) << k.n1 << "/" << k.n2;
        EXPECT_FLOAT_EQ(d.diff[1], k.v1) << k.n1 << "/" << k.n2;
        EXPECT_EQ(d.diff[2], 0.0f);
    }
}

TEST(BivCompMapBatch, HeaderAndLines)
{
    EXPECT_EQ(BivMapStd(BivBatchHeader(SString("sick"), SString("well"))),
              "Category\t# Samples: sick\t# Samples: well\tpVal: sick\tpVal: well\tSpecificity: sick\t"
              "Specificity: well\tSensitivity: sick\tSensitivity: well\t# Events: sick\t# Events: well\r");
    // Two fields are left empty on purpose: an empty value must still get its tab, or the later
    // columns would shift under the wrong headings.
    BivMapResults r;
    r.samples1 = "3";
    r.samples2 = "2";
    r.pUpper = "0.0123";
    r.pLower = "";
    r.specA = "85%";
    r.specB = "";
    r.sensA = "7.5%";
    r.sensB = "40%";
    r.events1 = "1200";
    r.events2 = "0";
    // The percent signs are dropped, so "7.5%" becomes 7.5 and the cells read as plain numbers.
    // The line ends in a carriage return, like the header.
    EXPECT_EQ(BivMapStd(BivBatchLine(SString("State"), r)), "State\t3\t2\t0.0123\t\t85\t\t7.5\t40\t1200\t0\r");
}
