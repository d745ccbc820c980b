// The frequency difference of two event sets: the grid, its normalising
// and contrast, the bins bounds select and the region gates made of them,
// the class statistics and the bound search against plain counts, the
// colours, stepping, axes, and the map and legend pictures.
#include "Source/Analysis/Platforms/Comparison/BivariateDifference.h"

#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPNG.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

using namespace gatecompute;

namespace {

// Events in memory count as loaded, so that populations count them.
class BivLoadedSample : public GivenSample {
public:
    bool DataLoaded() const override { return true; }
};

// Two populations A and B of one sample: A's events first, then B's, on
// "X" and "Y" (range 1024, so a bin is a channel / 4) and a marker
// parameter "G" (0 for A, 255 for B) whose region gates make the two
// populations.
struct BivBlobs {
    // Declared before root, so it is destroyed after it: members go in reverse order, and root was
    // built on a pointer to the sample that f owns.
    GateFixture f;
    // The drawn channels are kept in event order, so the expected counts can be worked out without
    // the gate or grid code under test.
    std::vector<UInt16> xs, ys;
    SInt32 nA = 0, nB = 0;
    std::unique_ptr<FSampleNode> root;
    // Both stay null if their gate cannot be made or computed.
    FPopulationNode* a = nullptr;
    FPopulationNode* b = nullptr;

    // Each population takes a count, the means in x and y, and one spread for both axes. A count
    // of 0 is allowed and gives a population without events.
    BivBlobs(SInt32 countA, double ax, double ay, double sa, SInt32 countB, double bx, double by, double sb)
        : nA(countA), nB(countB)
    {
        // The fixed seed makes runs repeatable with one standard library. The normal distribution
        // may still differ between libraries, so the tests compare against counts taken from xs
        // and ys rather than literal numbers.
        std::mt19937 random(91);
        const auto draw = [&](double mean, double sd) {
            std::normal_distribution<double> d(mean, sd);
            // Clamping to 0..1023 keeps the bin, channel >> 2, within 0..255. Without it a far
            // outlier could wrap in the conversion to UInt16 or index past the grid in ValueAt.
            return UInt16(std::clamp(std::lround(d(random)), 0L, 1023L));
        };
        f.sample = std::make_unique<BivLoadedSample>();
        std::vector<UInt16> marks;
        for (SInt32 i = 0; i < countA + countB; ++i) {
            const bool inA = i < countA;
            xs.push_back(draw(inA ? ax : bx, inA ? sa : sb));
            ys.push_back(draw(inA ? ay : by, inA ? sa : sb));
            marks.push_back(inA ? 0 : 255);
        }
        // With 256 channels the marks 0 and 255 are directly the first and last cell of a 256-wide
        // gate grid.
        gatekinds::AddChannels(*f.sample, "G", marks, 256);
        f.Events(xs, ys, 1024);
        root = std::make_unique<FSampleNode>(f.sample.get(), SString("S"), nullptr);
        f.sample->AddNodeReference();  // the fixture owns the sample
        // The populations can only be made once the events are loaded and root exists, since the
        // gate is created under root and computed at once.
        a = Population("A", 0);
        b = Population("B", 255);
    }
    // Runs before the members are destroyed, so the sample and root both still exist when the
    // reference is cleared.
    ~BivBlobs() { f.sample->ClearNode(); }

    // Puts the marker on both axes, so an event with mark m always lies in cell (m, m) and a gate
    // of that one cell picks exactly one population. The gate is computed here, so that the
    // population's mask is ready for Build.
    FPopulationNode* Population(const char* name, UInt8 mark)
    {
        SStringArray names;
        *names[0] = SString("G");
        *names[1] = SString("G");
        UInt8 cells[] = {mark, mark};
        SString title(name);
        FRegionGate* gate = FRegionGate::CreateRegionGate(root.get(), title, cells, 1, names);
        if (gate == nullptr || !f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1))
            return nullptr;
        return gate->GetPopulation();
    }
    bool InA(SInt32 e) const { return e < nA; }
    // The normalised difference at the event's bin, as a plain lookup.
    double ValueAt(const BivDifference& d, SInt32 e) const
    {
        // The grid is stored row by row with y as the row: channels (500, 520) fall in bin (125,
        // 130), index 130 * 256 + 125 = 33405.
        return d.diff[size_t(ys[size_t(e)] >> 2) * 256 + size_t(xs[size_t(e)] >> 2)];
    }
    // Events of A (or B) whose bin has lo% < v <= hi%.
    SInt32 PlainCount(const BivDifference& d, bool ofA, SInt32 lo, SInt32 hi) const
    {
        // The lower bound is excluded and the upper one included, so two classes that share a
        // bound never count an event twice. It is also why the lowest class starts at -101: with
        // -100 the bins at exactly -1 would be left out.
        const double L = double(float(lo)) * 0.01, U = double(float(hi)) * 0.01;
        SInt32 n = 0;
        for (SInt32 e = 0; e < nA + nB; ++e)
            if (InA(e) == ofA) {
                const double v = ValueAt(d, e);
                n += L < v && v <= U;
            }
        return n;
    }
    // A against B, or (againstItself) A against A.
    bool Build(BivDifference& d, bool againstItself = false)
    {
        // The two mask holders live until the function returns, so the masks stay available while
        // the grid is built. Against itself, the same population's mask is taken twice.
        StMask ma(a->GetFullMask()), mb((againstItself ? a : b)->GetFullMask());
        return BivBuildDifference(BivEventSet{f.sample.get(), ma.Get()}, BivEventSet{f.sample.get(), mb.Get()},
                                  SString("X"), SString("Y"), nullptr, 0.5, d);
    }
};

// Makes a grid that is zero except for the given bins; the index is y * 256 + x, so 256 is the bin
// at (0, 1).
std::vector<float> BivFlatGrid(std::initializer_list<std::pair<size_t, float>> cells)
{
    std::vector<float> g(size_t(kBivGridBins), 0.0f);
    for (const auto& [i, v] : cells) g[i] = v;
    return g;
}

using BivRendered = RenderedPicture;

// Compares only the upper byte of each 16-bit component, because the colours checked here start
// from 8-bit pixels. 56797 is 0xDDDD and equals any value from 0xDD00 to 0xDDFF.
bool BivSameColor(const RGBColor& a, const RGBColor& b)
{
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

}  // namespace

TEST(BivariateDifferenceTest, IdenticalSetsGiveAZeroGridMiddleColourAndOnlyTheMiddleGate)
{
    StPool pool(false);
    // B gets no events, as this test only sets A against itself.
    BivBlobs blobs(3000, 500, 500, 60, 0, 0, 0, 1);
    BivDifference d;
    ASSERT_TRUE(blobs.Build(d, true));
    ASSERT_TRUE(d.HasGrid());
    // Both sides are scaled alike, so the subtraction cancels exactly and the zeros can be
    // compared without a tolerance.
    EXPECT_EQ(std::count(d.diff.begin(), d.diff.end(), 0.0f), kBivGridBins);
    EXPECT_EQ(d.max, 0.0f);
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_TRUE(BivSelectBins(d, 20, 100).empty());
    EXPECT_TRUE(BivSelectBins(d, -101, -20).empty());
    // Each selected bin adds two bytes, x and y, which gives twice the number of bins. Zero lies
    // above -0.2 and not above 0.2, so all bins are in.
    EXPECT_EQ(BivSelectBins(d, -20, 20).size(), size_t(2 * kBivGridBins));

    BivDrawSettings s;
    std::vector<UInt32> argb;
    BivPaintMap(d, s, argb);
    SInt32 middle = 0, back = 0;
    for (UInt32 p : argb) {
        middle += p == 0xFFDDDDDDu;
        back += p == 0xFFFFFFFFu;
    }
    EXPECT_GT(middle, 0);
    // Each pixel is either the middle colour, where there is density, or white background where
    // there is none. A zero difference alone does not make a bin background.
    EXPECT_EQ(middle + back, kBivGridBins);
}

TEST(BivariateDifferenceTest, AnEmptySetIsAbsentAndNothingIsComputed)
{
    BivDifference d;
    // Each side is tried as the empty one, and neither call may leave a grid behind in d.
    EXPECT_FALSE(BivComputeDifference(BivFlatGrid({{5, 1.0f}}), 1, BivFlatGrid({}), 0, 0.5, d));
    EXPECT_FALSE(BivComputeDifference(BivFlatGrid({}), 0, BivFlatGrid({{5, 1.0f}}), 1, 0.5, d));
    EXPECT_FALSE(d.HasGrid());
    EXPECT_TRUE(BivSelectBins(d, -20, 20).empty());
    BivClassStats stats;
    // The populations are null here: the absent grid has to end the call before they matter.
    EXPECT_FALSE(BivComputeClassStats(d, nullptr, nullptr, SString("X"), SString("Y"), -20, 20, stats));
    EXPECT_EQ(BivDrawMapPicture(d, BivDrawSettings(), 256, 257), nullptr);

    StPool pool(false);
    BivBlobs blobs(2000, 500, 500, 60, 0, 0, 0, 1);
    EXPECT_FALSE(blobs.Build(d));  // B holds no event
    BivROCResult roc;
    EXPECT_FALSE(BivROCAnalysis(d, blobs.a, blobs.b, SString("X"), SString("Y"), roc));
}

TEST(BivariateDifferenceTest, ScalingNormalisingAndContrast)
{
    // A: 2 events at bin 0, 2 at bin 1; B: 4 events at bin 2 and 4 at bin 3
    // (scaled to the common total both sets weigh the same).
    struct Case {
        double c;
        float at0, at2, at4;
    } cases[] = {{1.0, 1.0f, -1.0f, 0.0625f}, {0.5, 1.0f, -1.0f, 0.25f}, {0.25, 1.0f, -1.0f, 0.5f}};
    for (const Case& k : cases) {
        BivDifference d;
        // A's counts are scaled by 65536 / 32 = 2048 and B's by 65536 / 64 = 1024. That puts 32768
        // in bin 0 as the maximum and -65536 in bin 2 as the minimum.
        ASSERT_TRUE(BivComputeDifference(BivFlatGrid({{0, 16.0f}, {1, 15.0f}, {4, 1.0f}}), 32,
                                         BivFlatGrid({{2, 64.0f}, {3, 0.0f}}), 64, k.c, d));
        EXPECT_FLOAT_EQ(d.max, 16.0f * 2048.0f);
        EXPECT_FLOAT_EQ(d.min, -64.0f * 1024.0f);
        // Positive values are divided by the maximum and negative ones by the size of the minimum,
        // so both ends reach 1 and -1 whatever the contrast.
        EXPECT_FLOAT_EQ(d.diff[0], k.at0) << k.c;
        EXPECT_FLOAT_EQ(d.diff[2], k.at2) << k.c;
        // Bin 4 is 1/16 of the maximum. The contrast is a power applied after the division: 0.0625
        // stays for 1.0, becomes 0.25 for 0.5 and 0.5 for 0.25, so a smaller exponent lifts weak
        // differences.
        EXPECT_FLOAT_EQ(d.diff[4], k.at4) << k.c;
        EXPECT_EQ(d.diff[3], 0.0f);
        EXPECT_FLOAT_EQ(d.densA[0], 16.0f * 2048.0f);
        EXPECT_FLOAT_EQ(d.densB[2], 64.0f * 1024.0f);
    }
    EXPECT_EQ(BivContrastExponent(3, 0.5), 0.25);
    EXPECT_EQ(BivContrastExponent(1, 0.5), 1.0);
    // 1 and 3 give their own exponents whatever is passed in, while 7 gives back the 0.25 passed
    // to it.
    EXPECT_EQ(BivContrastExponent(7, 0.25), 0.25);
}

TEST(BivariateDifferenceTest, BoundsSelectBinsAndDifferFromTheMapAtTheirEdges)
{
    // Bin values: 1.0 at (0,0), -1.0 at (1,0), 0.5 at (2,0), -0.5 at (3,0),
    // 0.75 at (0,1); zero elsewhere. Densities set where the values are.
    BivDifference d;
    // The grid is filled by hand, so that values sit exactly on the bounds; scaled counts would
    // seldom do that.
    d.diff.assign(size_t(kBivGridBins), 0.0f);
    d.densA.assign(size_t(kBivGridBins), 0.0f);
    d.densB.assign(size_t(kBivGridBins), 0.0f);
    const std::pair<size_t, float> set[] = {{0, 1.0f}, {1, -1.0f}, {2, 0.5f}, {3, -0.5f}, {256, 0.75f}};
    for (const auto& [i, v] : set) {
        d.diff[i] = v;
        // Densities are set in A even for the negative values. The map only needs them to tell an
        // occupied bin from an empty one, and the colour comes from diff.
        d.densA[i] = 1.0f;
    }
    struct Case {
        SInt32 lo, hi;
        std::vector<UInt8> cells;  // (x, y) pairs, x the outer loop
    } cases[] = {
        {50, 100, {0, 0, 0, 1}},    // 0.5 itself belongs to the middle class
        {100, 100, {}},             // v <= 1 never exceeds 1
        {-101, -100, {1, 0}},       // exactly the most negative bin
        {-101, -50, {1, 0, 3, 0}},  // -0.5 belongs to the lower class
        {75, 100, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BivSelectBins(d, c.lo, c.hi), c.cells) << c.lo << ".." << c.hi;
    // Four bins fall outside: 1.0, 0.75, -1.0, and -0.5, which equals the excluded lower bound.
    // 0.5 equals the included upper bound and stays in.
    EXPECT_EQ(BivSelectBins(d, -50, 50).size(), size_t(2 * (kBivGridBins - 4)));

    // The map: rows flipped (y = 0 is the bottom row 255).
    struct MapCase {
        SInt32 lo, hi;
        bool middle;
        UInt32 at0, at1, at2, at3;
    } maps[] = {
        {-50, 50, false, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFFFFFFFFu},
        {-50, 50, true, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFFDDDDDDu},
        {-100, 100, true, 0xFF0000FFu, 0xFFDDDDDDu, 0xFFDDDDDDu, 0xFFDDDDDDu},
        {50, 50, true, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u},  // equal bounds: no middle
    };
    for (const MapCase& m : maps) {
        BivDrawSettings s;
        // Gated drawing paints each class in one flat colour. Without it the map shows the ramp
        // and the bounds would not show in the pixels.
        s.drawGated = true;
        s.createMiddle = m.middle;
        s.boundLo = m.lo;
        s.boundHi = m.hi;
        std::vector<UInt32> argb;
        BivPaintMap(d, s, argb);
        const size_t row = size_t(255) * 256;
        EXPECT_EQ(argb[row + 0], m.at0) << m.lo << " " << m.hi;
        EXPECT_EQ(argb[row + 1], m.at1) << m.lo << " " << m.hi;
        EXPECT_EQ(argb[row + 2], m.at2) << m.lo << " " << m.hi;
        EXPECT_EQ(argb[row + 3], m.at3) << m.lo << " " << m.hi;
        EXPECT_EQ(argb[row + 4], 0xFFFFFFFFu);  // both densities 0: background
    }
}

TEST(BivariateDifferenceTest, ClassGatesHoldThePlainLookupEventsAndStatisticsEqualPlainCounts)
{
    // The whole check runs with the pool made both ways, and the counts must not depend on it.
    for (bool workers : {false, true}) {
        StPool pool(workers);
        BivBlobs blobs(20000, 400, 520, 70, 15000, 560, 440, 90);
        BivDifference d;
        ASSERT_TRUE(blobs.Build(d));
        EXPECT_GT(d.max, 0.0f);
        EXPECT_LT(d.min, 0.0f);
        // The x axis comes first and the y axis second; swapped names would look the events up in
        // a transposed grid.
        SStringArray names;
        *names[0] = SString("X");
        *names[1] = SString("Y");
        // The holders stay in scope for all the loops below, since both event sets work with the
        // masks taken from them.
        StMask ma(blobs.a->GetFullMask()), mb(blobs.b->GetFullMask());
        const BivEventSet setA{blobs.f.sample.get(), ma.Get()}, setB{blobs.f.sample.get(), mb.Get()};
        // The classes include the usual three, the single edge class -101..-100 that holds only
        // bins at exactly -1, the strictly positive half, and bounds that are no multiples of 5.
        const std::pair<SInt32, SInt32> classes[] = {{20, 100}, {-20, 20}, {-101, -20}, {-101, -100}, {0, 100},
                                                     {73, 100}, {-101, -45}};
        for (const auto& [lo, hi] : classes) {
            EXPECT_EQ(BivCountInClass(d, setA, names, lo, hi), blobs.PlainCount(d, true, lo, hi)) << lo << " " << hi;
            EXPECT_EQ(BivCountInClass(d, setB, names, lo, hi), blobs.PlainCount(d, false, lo, hi)) << lo << " " << hi;
        }
        for (const auto& [lo, hi] : {std::pair{-20, 20}, std::pair{-5, 30}}) {
            BivClassStats stats;
            ASSERT_TRUE(BivComputeClassStats(d, blobs.a, blobs.b, SString("X"), SString("Y"), lo, hi, stats));
            // The upper class belongs to A and the lower one to B. Sensitivity is the share of a
            // population inside its own class, and specificity is 100 minus the share of the other
            // population in that class: 1500 of B's 15000 events in the upper class would make
            // specA 90.
            const SInt32 hiA = blobs.PlainCount(d, true, hi, 100), hiB = blobs.PlainCount(d, false, hi, 100);
            const SInt32 loA = blobs.PlainCount(d, true, -101, lo), loB = blobs.PlainCount(d, false, -101, lo);
            EXPECT_EQ(stats.hiA, hiA);
            EXPECT_EQ(stats.loB, loB);
            EXPECT_EQ(stats.nA, 20000);
            EXPECT_EQ(stats.nB, 15000);
            EXPECT_FLOAT_EQ(stats.sensA, float(100.0 * hiA / 20000));
            EXPECT_FLOAT_EQ(stats.specA, float(100.0 - 100.0 * hiB / 15000));
            EXPECT_FLOAT_EQ(stats.sensB, float(100.0 * loB / 15000));
            EXPECT_FLOAT_EQ(stats.specB, float(100.0 - 100.0 * loA / 20000));
            // Well separated blobs: most of each lies in its own class.
            EXPECT_GT(stats.sensA, 50.0f);
            EXPECT_GT(stats.sensB, 50.0f);
        }
    }
}

TEST(BivariateDifferenceTest, FinalGateIsNamedAndHoldsTheSelectedBinsOfItsParent)
{
    StPool pool(false);
    BivBlobs blobs(8000, 400, 520, 70, 8000, 560, 440, 90);
    BivDifference d;
    ASSERT_TRUE(blobs.Build(d));
    SStringArray names;
    *names[0] = SString("X");
    *names[1] = SString("Y");
    // The gate's population is named from the prefix and the label with a space between, and is
    // placed under A.
    FRegionGate* gate = BivMakeGate(d, blobs.a, names, SString("BivDis Gate"), SString("A>B"), 20, 100);
    ASSERT_NE(gate, nullptr);
    FPopulationNode* made = gate->GetPopulation();
    ASSERT_NE(made, nullptr);
    SString name;
    made->GetName(name);
    EXPECT_EQ(Str(name), "BivDis Gate A>B");
    EXPECT_EQ(made->Parent(), blobs.a);
    // The new gate has to be computed before its population is counted.
    ASSERT_TRUE(blobs.f.mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
    // Because the gate's parent is A, only A's events count, although B has events in the same
    // bins.
    EXPECT_EQ(made->Count(true), blobs.PlainCount(d, true, 20, 100));
    EXPECT_EQ(BivMakeGate(BivDifference(), blobs.a, names, SString("x"), SString("y"), 20, 100), nullptr);
}

TEST(BivariateDifferenceTest, BoundSearchMatchesPlainCountsAndTiesGoToTheLargerBound)
{
    StPool pool(false);
    {
        // Identical populations: every sum is 1; ties go to the larger bound.
        BivBlobs blobs(3000, 500, 500, 60, 0, 0, 0, 1);
        BivDifference d;
        ASSERT_TRUE(blobs.Build(d, true));
        BivROCResult roc;
        ASSERT_TRUE(BivROCAnalysis(d, blobs.a, blobs.a, SString("X"), SString("Y"), roc));
        // All values are 0, so no bound from 0 to 99 has anything above it. sensA is 0 and specA 1
        // in each of these rows, and the last bound, 99, wins the tie.
        EXPECT_EQ(roc.bestHi, 99);
        EXPECT_EQ(roc.bestLo, 0);
        // Row 99 is bound 0, as the index is bound + 99. The lower class includes its bound, so it
        // holds every event: sensB is 1, and specB is 1 - 1 = 0. The sum is again 1, which ties
        // with the negative bounds and makes 0 the best lower bound.
        EXPECT_EQ(roc.rows[99].sensB, 1.0f);
        EXPECT_EQ(roc.rows[99].specB, 0.0f);
    }
    BivBlobs blobs(12000, 400, 520, 70, 9000, 560, 440, 90);
    BivDifference d;
    ASSERT_TRUE(blobs.Build(d));
    BivROCResult roc;
    ASSERT_TRUE(BivROCAnalysis(d, blobs.a, blobs.b, SString("X"), SString("Y"), roc));
    // Starting below any possible sum makes the first row examined the best so far.
    float bestUpper = -1, bestLower = -1;
    SInt32 hiBound = 0, loBound = 0;
    for (SInt32 b = -99; b <= 99; ++b) {
        const BivROCRow& r = roc.rows[size_t(b + 99)];
        EXPECT_EQ(r.bound, b);
        // The upper class is only measured from bound 0 up and the lower one from 0 down; row 0
        // fills both. Elsewhere the counts are 0, which reads as sensitivity 0 and specificity 1.
        const SInt32 hiA = b >= 0 ? blobs.PlainCount(d, true, b, 100) : 0;
        const SInt32 hiB = b >= 0 ? blobs.PlainCount(d, false, b, 100) : 0;
        const SInt32 loA = b <= 0 ? blobs.PlainCount(d, true, -101, b) : 0;
        const SInt32 loB = b <= 0 ? blobs.PlainCount(d, false, -101, b) : 0;
        EXPECT_FLOAT_EQ(r.sensA, float(hiA) / 12000.0f) << b;
        EXPECT_FLOAT_EQ(r.specA, 1.0f - float(hiB) / 9000.0f) << b;
        EXPECT_FLOAT_EQ(r.sensB, float(loB) / 9000.0f) << b;
        EXPECT_FLOAT_EQ(r.specB, 1.0f - float(loA) / 12000.0f) << b;
        // The >= lets a later, larger bound replace an equal one, which is the tie rule under
        // test. The comma keeps both assignments under the one condition.
        if (b >= 0 && r.sensA + r.specA >= bestUpper) bestUpper = r.sensA + r.specA, hiBound = b;
        if (b <= 0 && r.sensB + r.specB >= bestLower) bestLower = r.sensB + r.specB, loBound = b;
    }
    EXPECT_EQ(roc.bestHi, hiBound);
    EXPECT_EQ(roc.bestLo, loBound);
    const std::string text = Str(roc.AsText());
    // Finding the text at position 0 is a test of how it starts: the heading, then the row for
    // -99.
    EXPECT_EQ(text.rfind("bound\tsensA\tspecA\tsensB\tspecB\r-99\t", 0), 0u);
    // One heading and 199 rows, each ended by a carriage return.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 200);
}

TEST(BivariateDifferenceTest, RampColoursAndReadableText)
{
    const RGBColor lo{65535, 0, 0}, mid{56797, 56797, 56797}, up{0, 0, 65535};
    // The ramp mixes linearly from mid towards up for positive values and towards lo for negative
    // ones. At 0.5 red is 56797 / 2 = 28398.5, cut to 28398, and blue is (56797 + 65535) / 2 =
    // 61166.
    struct Case {
        float v;
        RGBColor expected;
    } cases[] = {
        {0.0f, mid}, {1.0f, up}, {-1.0f, lo}, {0.5f, {28398, 28398, 61166}}, {-0.5f, {61166, 28398, 28398}},
    };
    for (const Case& c : cases) {
        const RGBColor got = GetDrawColor(c.v, lo, mid, up);
        EXPECT_EQ(got.red, c.expected.red) << c.v;
        EXPECT_EQ(got.green, c.expected.green) << c.v;
        EXPECT_EQ(got.blue, c.expected.blue) << c.v;
    }
    // Black text is only for light backgrounds. Lowering red alone from 50000 to 48000 is enough
    // to lose it, and a bright pure red does not get it either.
    const struct {
        RGBColor in;
        bool black;
    } texts[] = {{{50000, 50000, 50000}, true}, {{48000, 50000, 50000}, false}, {{65535, 0, 0}, false}};
    for (const auto& t : texts) {
        const RGBColor c = BivReadableTextColor(t.in);
        EXPECT_EQ(c.red == 0 && c.green == 0 && c.blue == 0, t.black) << t.in.red;
    }
}

TEST(BivariateDifferenceTest, BoundSteppingStaysWithinItsRange)
{
    // A large step goes to the next multiple of 5 in its direction: 7 goes up to 10 or down to 5,
    // while 10, already a multiple, goes to 15 or 5. A small step moves by 1. The result stays
    // within -100..100, and neither bound may pass the other, so with both at 20 the upper cannot
    // go down nor the lower up.
    struct Case {
        bool upper, small, up;
        SInt32 lo, hi, expected;
    } cases[] = {
        {true, false, true, -20, 7, 10},    {true, false, false, -20, 7, 5},   {false, false, true, -7, 20, -5},
        {false, false, false, -7, 20, -10}, {true, false, true, -20, 10, 15},  {true, false, false, -20, 10, 5},
        {true, true, true, -20, 100, 100},  {true, true, false, 20, 20, 20},   {false, true, true, 20, 20, 20},
        {false, false, false, -98, 0, -100}, {true, false, false, -20, -7, -10}, {false, true, false, -20, 20, -21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BivSteppedBound(c.upper, c.small, c.up, c.lo, c.hi), c.expected)
            << c.upper << c.small << c.up << " " << c.lo << " " << c.hi;
    bool upper = false, small = false, up = false;
    // The first letter picks the bound, the middle two the step size and the last the direction.
    // The second message is the opposite in all three, so each flag has to be written again and
    // cannot keep its old value.
    ASSERT_TRUE(BivBoundStepOfMessage('LSmU', upper, small, up));
    EXPECT_FALSE(upper);
    EXPECT_TRUE(small);
    EXPECT_TRUE(up);
    ASSERT_TRUE(BivBoundStepOfMessage('HLgD', upper, small, up));
    EXPECT_TRUE(upper);
    EXPECT_FALSE(small);
    EXPECT_FALSE(up);
    EXPECT_FALSE(BivBoundStepOfMessage('Copy', upper, small, up));
}

TEST(BivariateDifferenceTest, ChangesAskForTheirRedraws)
{
    // Bounds and boxes only touch the map when it is drawn by class, so the same change is listed
    // with gated off and on. A contrast change alters the grid values themselves, and therefore
    // also the statistics. The last case shows that gated drawing alone asks for nothing.
    struct Case {
        BivChanges changes;
        bool gated;
        bool map, legend, statistics;
    } cases[] = {
        {{.axes = true}, false, true, false, true},
        {{.drawGated = true}, false, true, false, false},
        {{.bounds = true}, false, false, true, true},
        {{.bounds = true}, true, true, true, true},
        {{.createBoxes = true}, false, false, true, false},
        {{.createBoxes = true}, true, true, true, false},
        {{.colors = true}, false, true, true, false},
        {{.contrast = true}, false, true, true, true},
        {{}, true, false, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const BivRedraws r = BivRedrawsFor(cases[i].changes, cases[i].gated);
        EXPECT_EQ(r.map, cases[i].map) << i;
        EXPECT_EQ(r.legend, cases[i].legend) << i;
        EXPECT_EQ(r.statistics, cases[i].statistics) << i;
    }
}

TEST(BivariateDifferenceTest, PreferredAxesAndPercentTexts)
{
    const auto items = [](std::initializer_list<const char*> texts) {
        std::vector<SString> out;
        for (const char* t : texts) out.emplace_back(t);
        return out;
    };
    // x and y are item positions counted from 1. Of a numbered pair the second goes on x, so PCA2
    // at 4 and PCA1 at 3 give (4, 3). Failing that, SSC goes on x and FSC on y, in whatever order
    // they are listed. With no match the answer is items 2 and 1.
    struct Case {
        std::vector<SString> items;
        SInt16 x, y;
    } cases[] = {
        {items({"FSC-A", "SSC-A", "PCA1", "PCA2", "Time"}), 4, 3},
        {items({"LDA1", "tSNE1", "tSNE2", "Time"}), 3, 2},         // tSNE wins over LDA
        {items({"SSC-A", "FSC-A", "FL1", "tSNE1"}), 1, 2},         // the last item is not examined
        {items({"FL1", "SSC-H", "FSC-H", "Time"}), 2, 3},
        {items({"FL1", "FL2", "FL3"}), 2, 1},
        {items({"fsc", "ssc", "Time"}), 2, 1},                     // case-sensitive
    };
    for (const Case& c : cases) {
        // 0 is no valid position, so an axis left unset would show.
        SInt16 x = 0, y = 0;
        BivPreferredAxes(c.items, x, y);
        EXPECT_EQ(x, c.x) << Str(c.items[0]);
        EXPECT_EQ(y, c.y) << Str(c.items[0]);
    }
    // Below 10 the text keeps two significant digits, so 0.0456 becomes 0.046. From 10 up and for
    // negative values the decimals are cut off without rounding: 99.9 shows as 99%, not 100%.
    const struct {
        float v;
        const char* text;
    } figures[] = {{0.0f, "0%"}, {5.234f, "5.2%"}, {0.0456f, "0.046%"}, {10.0f, "10%"}, {99.9f, "99%"}, {-3.5f, "-3%"}};
    for (const auto& f : figures) EXPECT_EQ(Str(BivFormatPercent(f.v)), f.text) << f.v;
}

TEST(BivariateDifferenceTest, MapAndLegendPictures)
{
    StPool pool(false);
    BivBlobs blobs(20000, 400, 520, 70, 15000, 560, 440, 90);
    BivDifference d;
    ASSERT_TRUE(blobs.Build(d));
    for (bool gated : {false, true}) {
        BivDrawSettings s;
        s.drawGated = gated;
        s.createMiddle = true;
        std::vector<UInt32> argb;
        BivPaintMap(d, s, argb);
        // The picture is 260 by 260, larger than the 256 by 256 map, so there are margins to
        // check. The caller owns the returned picture.
        std::unique_ptr<Pic> pic(BivDrawMapPicture(d, s, 260, 260));
        ASSERT_NE(pic, nullptr);
        SString title;
        pic->GetTitle(title);
        EXPECT_EQ(Str(title), "bivCGraph2");
        BivRendered shown(pic.get(), 260, 260);
        // Row 0 and the columns past 255 are outside the map.
        EXPECT_TRUE(BivSameColor(shown.At(10, 0), RGBColor{65535, 65535, 65535}));
        // Mismatches are counted and checked once at the end, as one expectation per pixel could
        // report up to 65536 failures.
        SInt32 wrong = 0;
        for (SInt32 v = 0; v < 256; ++v)
            for (SInt32 h = 0; h < 256; ++h) {
                const UInt32 p = argb[size_t(v) * 256 + size_t(h)];
                // Multiplying by 257 widens a byte to 16 bits by repeating it: 0xDD becomes
                // 0xDDDD.
                const RGBColor c{UInt16(((p >> 16) & 0xFF) * 257), UInt16(((p >> 8) & 0xFF) * 257),
                                 UInt16((p & 0xFF) * 257)};
                // The map starts one row down in the picture, so map row v is read at v + 1.
                wrong += !BivSameColor(shown.At(h, v + 1), c);
            }
        EXPECT_EQ(wrong, 0);
        shown.WritePNG(gated ? "bivariate-map-classes.png" : "bivariate-map-ramp.png");
    }
    BivDrawSettings s;
    s.createMiddle = true;
    std::unique_ptr<Pic> legend(BivDrawLegendPicture(s, 60, 200));
    ASSERT_NE(legend, nullptr);
    BivRendered shown(legend.get(), 60, 200);
    // A legend row r of the 200 stands for 1 - r / 100: row 0 is 1, row 100 is 0, and the last
    // row, 199, is -0.99. That is why the bottom is compared with the ramp at -0.99 and not with
    // the full lower colour.
    EXPECT_TRUE(BivSameColor(shown.At(5, 0), s.colorUp));
    EXPECT_TRUE(BivSameColor(shown.At(5, 100), s.colorMid));
    EXPECT_TRUE(BivSameColor(shown.At(5, 199), GetDrawColor(-0.99f, s.colorLo, s.colorMid, s.colorUp)));
    // Brackets: upper colour above the upper bound's row, black between, lower below.
    EXPECT_TRUE(BivSameColor(shown.At(57, 40), s.colorUp));
    EXPECT_TRUE(BivSameColor(shown.At(57, 100), RGBColor{0, 0, 0}));
    EXPECT_TRUE(BivSameColor(shown.At(57, 160), s.colorLo));
    shown.WritePNG("bivariate-legend.png");
}
