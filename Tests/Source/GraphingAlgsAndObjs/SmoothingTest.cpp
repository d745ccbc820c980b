/*
 * Checks the smoothing of plot grids and histograms by working out the expected kernel with
 * SmoothingMatrix and comparing it with what the smoothers leave in single cells, in the total and
 * at the edge of the reach. A kernel is stored one-sided: w[0] is the centre and w[i] the weight
 * at distance i to either side. A lone count in a grid therefore gives count * w[i] * w[j] at
 * offset (i, j), and count * w[i] in a histogram. The kernel tables are shared state that outlives
 * a single call; one test builds and deletes them, and SmoothValue1 builds them again when they
 * are gone.
 */
#include "Source/Data/GraphingAlgsAndObjs/Smoothing.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// The 0.0 start makes accumulate add in double; starting from 0.0f would round to float after each
// cell and blur the tight tolerances below.
double Total(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// The kernel SmoothingMatrix gives for a count, with the size the smoothers
// use (capped at the margin).
std::vector<float> KernelFor(SInt16 resolution, float count, SInt16 size)
{
    // One weight for the centre and one for each distance up to size, so a size of 13 needs 14
    // entries.
    std::vector<float> w(static_cast<size_t>(size) + 1);
    SmoothingMatrix(resolution, count, 2.4f, w.data(), size);
    return w;
}

// Cells lie row by row, as Smooth is handed them: in a grid of 3 rows and 2 columns, at(2, 1) is
// cell 2 * 2 + 1 = 5. Indexes are not checked.
struct Grid {
    SInt32 rows, columns;
    std::vector<float> cells;
    Grid(SInt32 r, SInt32 c) : rows(r), columns(c), cells(static_cast<size_t>(r * c), 0.0f) {}
    float& at(SInt32 i, SInt32 j) { return cells[static_cast<size_t>(i * columns + j)]; }
};

}  // namespace

TEST(SmoothingTest, KernelsSumToOneOverEveryResolution)
{
    for (SInt16 resolution : {32, 64, 100, 128, 200, 256, 1024}) {
        for (float count : {1.0f, 2.0f, 17.0f, 255.0f, 256.0f, 5000.0f}) {
            const SInt16 size = SmoothingMatrixSize(count, resolution);
            ASSERT_LE(size, MaxRadius(resolution));
            const std::vector<float> w = KernelFor(resolution, count, size);
            double sum = w[0];
            for (SInt16 i = 1; i <= size; ++i) {
                // Each weight off the centre is stored once but applies on both sides, so a kernel
                // of size 2 sums as w[0] + 2 * w[1] + 2 * w[2].
                sum += 2.0 * w[static_cast<size_t>(i)];
                EXPECT_LT(w[static_cast<size_t>(i)], w[static_cast<size_t>(i - 1)]);
            }
            EXPECT_NEAR(sum, 1.0, 1e-6) << resolution << " " << count;
        }
    }
}

TEST(SmoothingTest, TablesLiveFromBuildToDelete)
{
    BuildAllSmoothingMatrices();
    ASSERT_TRUE(SmoothingMatricesBuilt());
    // Kept from the first set of tables, to compare with the value after they are deleted and
    // built again.
    const float built = SmoothValue1(256);
    DeleteAllSmoothingMatrices();
    EXPECT_FALSE(SmoothingMatricesBuilt());
    DeleteAllSmoothingMatrices();   // nothing left to free
    EXPECT_FALSE(SmoothingMatricesBuilt());
    // A smoother used without the tables builds them instead of reading nothing.
    EXPECT_EQ(SmoothValue1(256), built);
    EXPECT_TRUE(SmoothingMatricesBuilt());
}

TEST(SmoothingTest, SmoothValue1IsTheSquaredCentreWeight)
{
    // Resolutions between the tables compute the kernel at their own radius.
    const struct { SInt16 resolution; SInt16 kernelResolution; } cases[] = {
        {32, 32}, {64, 64}, {100, 100}, {128, 128}, {200, 200}, {256, 256}, {300, 256}, {4096, 256}};
    // 256 is the largest kernel resolution here, so 300 and 4096 both give the value of 256, while
    // 100 and 200 keep their own.
    for (const auto& c : cases) {
        const std::vector<float> w =
            KernelFor(c.kernelResolution, 1.0f, SmoothingMatrixSize(1.0f, c.kernelResolution));
        // The weight is squared because an event is spread along rows and along columns, and its
        // own cell takes the centre weight from each.
        EXPECT_EQ(SmoothValue1(c.resolution), w[0] * w[0]) << c.resolution;
    }
    EXPECT_GT(SmoothValue1(64), SmoothValue1(256));   // narrower kernel, higher peak
}

TEST(SmoothingTest, OneEventKeepsItsTotalAndPeak)
{
    for (SInt16 resolution : {32, 64, 100, 128, 200, 256}) {
        Grid g(resolution, resolution);
        g.at(resolution / 2, resolution / 2) = 1.0f;
        Smooth(resolution, g.cells.data(), g.rows, g.columns);
        EXPECT_NEAR(Total(g.cells), 1.0, 1e-5) << resolution;
        EXPECT_FLOAT_EQ(g.at(resolution / 2, resolution / 2), SmoothValue1(resolution)) << resolution;
        // The kernel is symmetric in both directions.
        EXPECT_FLOAT_EQ(g.at(resolution / 2 - 3, resolution / 2 + 2), g.at(resolution / 2 + 3, resolution / 2 - 2));
        // Swapping the row and column offsets must change nothing: both cells hold w[3] * w[2].
        EXPECT_FLOAT_EQ(g.at(resolution / 2 - 3, resolution / 2 + 2), g.at(resolution / 2 + 2, resolution / 2 - 3));
    }
}

TEST(SmoothingTest, KernelReachMatchesTheCount)
{
    // A count of 256 at resolution 256 reaches 4 cells; 1000 (above the
    // tables) gets its own kernel of reach 3; a count of 0 spreads nothing.
    const struct { float count; SInt32 reach; } cases[] = {{1.0f, 13}, {256.0f, 4}, {1000.0f, 3}};
    for (const auto& c : cases) {
        Grid g(64, 64);
        g.at(30, 30) = c.count;
        // The resolution picks the kernel, not the size of the grid: a 64 x 64 grid is smoothed
        // here with the kernels of 256.
        Smooth(256, g.cells.data(), g.rows, g.columns);
        // The reach from the case table is used as the kernel size instead of asking
        // SmoothingMatrixSize, so the expected numbers don't depend on that function.
        const std::vector<float> w = KernelFor(256, c.count, static_cast<SInt16>(c.reach));
        EXPECT_FLOAT_EQ(g.at(30, 30), c.count * w[0] * w[0]) << c.count;
        EXPECT_GT(g.at(30 + c.reach, 30), 0.0f) << c.count;
        // Exactly zero, not merely small: with a count of 256 and a reach of 4, row 34 is still
        // positive, while row 35 and column 25 get nothing.
        EXPECT_EQ(g.at(30 + c.reach + 1, 30), 0.0f) << c.count;
        EXPECT_EQ(g.at(30, 30 - c.reach - 1), 0.0f) << c.count;
        EXPECT_NEAR(Total(g.cells), c.count, c.count * 1e-5) << c.count;
    }
    Grid empty(16, 16);
    Smooth(256, empty.cells.data(), empty.rows, empty.columns);
    EXPECT_EQ(Total(empty.cells), 0.0);
}

TEST(SmoothingTest, EdgesFoldBackSoTheTotalIsKept)
{
    // Corners need both folds; grids narrower than the margin fold repeatedly;
    // fractional values get a kernel capped at the margin.
    const struct { SInt16 resolution; SInt32 rows, columns; } shapes[] = {
        {256, 40, 30}, {64, 64, 64}, {100, 17, 50}, {256, 3, 2}, {128, 1, 1}};
    for (const auto& s : shapes) {
        Grid g(s.rows, s.columns);
        // Added rather than assigned because corners can coincide: in the 1 x 1 grid all four land
        // on one cell, which then holds 306.5.
        g.at(0, 0) += 1.0f;
        g.at(s.rows - 1, 0) += 5.0f;
        g.at(0, s.columns - 1) += 300.0f;
        g.at(s.rows - 1, s.columns - 1) += 0.5f;
        const double before = Total(g.cells);
        Smooth(s.resolution, g.cells.data(), g.rows, g.columns);
        EXPECT_NEAR(Total(g.cells), before, before * 1e-5) << s.resolution << " " << s.rows << "x" << s.columns;
        for (float v : g.cells)
            EXPECT_GE(v, 0.0f);
    }
}

TEST(SmoothingTest, FractionalValueUsesKernelCappedAtTheMargin)
{
    Grid g(60, 60);
    g.at(30, 30) = 0.25f;
    Smooth(256, g.cells.data(), g.rows, g.columns);
    // 13 is the margin at resolution 256, the same reach a count of 1 has; a value below 1 would
    // otherwise ask for a wider kernel.
    const std::vector<float> w = KernelFor(256, 0.25f, 13);
    EXPECT_FLOAT_EQ(g.at(30, 30), 0.25f * w[0] * w[0]);
    // Column 43 is 13 cells from the event and takes the last weight; column 44 is already
    // outside.
    EXPECT_FLOAT_EQ(g.at(30, 43), 0.25f * w[0] * w[13]);
    EXPECT_EQ(g.at(30, 44), 0.0f);
    EXPECT_NEAR(Total(g.cells), 0.25, 1e-6);
}

TEST(SmoothingTest, ReflectMarginsMirrorsAtTheEdges)
{
    // Interior 2 rows x 3 columns, margin 1: scratch 4 x 5, interior rows 1..2
    // and columns 1..3.
    const struct { SInt32 fromRow, fromColumn, toRow, toColumn; } cases[] = {
        {0, 0, 1, 1},   // corner: both folds
        {0, 2, 1, 2},   // bottom margin
        {3, 4, 2, 3},   // top-right corner
        {2, 0, 2, 1},   // left margin
        {1, 4, 1, 3},   // right margin
        {2, 2, 2, 2},   // interior stays
    };
    for (const auto& c : cases) {
        std::vector<float> scratch(20, 0.0f);
        // The scratch is 5 wide including both margins, so the case (3, 4) starts in cell 19 and
        // must end in cell 13, which is (2, 3).
        scratch[static_cast<size_t>(c.fromRow * 5 + c.fromColumn)] = 7.0f;
        ReflectMargins(scratch.data(), 2, 3, 1);
        EXPECT_EQ(scratch[static_cast<size_t>(c.toRow * 5 + c.toColumn)], 7.0f) << c.fromRow << "," << c.fromColumn;
        // The value has to move, not be copied: if the margin cell kept its 7, the total would be
        // 14.
        EXPECT_EQ(Total(scratch), 7.0) << c.fromRow << "," << c.fromColumn;
    }
}

TEST(SmoothingTest, HistogramKeepsItsSumAndUsesTheRightKernel)
{
    // Resolutions of 128 and more share the 128 kernels up to a count of 256;
    // larger counts get their own at the histogram's resolution.
    const struct { SInt16 resolution; SInt32 count; SInt16 kernelResolution; } cases[] = {
        {64, 1, 64}, {100, 7, 100}, {128, 1, 128}, {256, 1, 128}, {1024, 256, 128}, {256, 300, 256}};
    for (const auto& c : cases) {
        std::vector<SInt32> counts(200, 0);
        counts[100] = c.count;
        // Filled with -1 so that a cell SmoothHistogram skips shows up: cells beyond the reach
        // must be written as 0, not left as they were.
        std::vector<float> smoothed(200, -1.0f);
        SmoothHistogram(c.resolution, counts.data(), smoothed.data(), 200);
        const SInt16 size = SmoothingMatrixSize(static_cast<float>(c.count), c.kernelResolution);
        const std::vector<float> w = KernelFor(c.kernelResolution, static_cast<float>(c.count), size);
        // A histogram is smoothed along one axis only, so the centre weight enters once and is not
        // squared.
        EXPECT_FLOAT_EQ(smoothed[100], c.count * w[0]) << c.resolution << " " << c.count;
        EXPECT_FLOAT_EQ(smoothed[100 - size], c.count * w[static_cast<size_t>(size)]) << c.resolution;
        EXPECT_EQ(smoothed[static_cast<size_t>(100 + size + 1)], 0.0f) << c.resolution;
        EXPECT_NEAR(Total(smoothed), c.count, c.count * 1e-5) << c.resolution;
    }

    // Counts at both ends and histograms shorter than the margin keep their sum.
    for (SInt32 n : {256, 5, 1}) {
        std::vector<SInt32> counts(static_cast<size_t>(n));
        for (SInt32 i = 0; i < n; ++i)
            counts[static_cast<size_t>(i)] = (i * 37) % 11;
        // With n = 1 the front and back are the same cell, which becomes 400 + 3 = 403. The 400
        // lies above 256, so it also takes the path for large counts right at the edge.
        counts.front() = 400;
        counts.back() += 3;
        std::vector<float> smoothed(static_cast<size_t>(n));
        SmoothHistogram(256, counts.data(), smoothed.data(), n);
        const double sum = std::accumulate(counts.begin(), counts.end(), 0.0);
        EXPECT_NEAR(Total(smoothed), sum, sum * 1e-5) << n;
    }
}

TEST(SmoothingTest, ScratchThatCannotBeHadIsMemoryFull)
{
    float cell = 1.0f;
    try {
        // Only one real cell stands behind this huge grid, so Smooth must give up on its scratch
        // before it reads or writes any cells.
        Smooth(256, &cell, INT32_MAX, INT32_MAX);
        FAIL() << "no exception";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), memFullErr);
    }
    // The caller's data is unchanged after the failure.
    EXPECT_EQ(cell, 1.0f);
}
