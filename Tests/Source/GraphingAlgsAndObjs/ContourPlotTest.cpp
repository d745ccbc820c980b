#include "Source/Data/GraphingAlgsAndObjs/ContourPlot.h"

#include "Platform/Geometry/QDRegion.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ContourGrid = std::vector<float>;

ContourGrid Zeros(SInt32 rows, SInt32 columns) { return ContourGrid(static_cast<size_t>(rows * columns), 0.0f); }
void Put(ContourGrid& g, SInt32 columns, SInt32 column, SInt32 row, float v)
{
    g[static_cast<size_t>(row * columns + column)] = v;
}

struct Polys {
    MacPolygon*** list = nullptr;
    SInt16 n = 0;
    ~Polys() { KillPolyList(list, n); }
    std::vector<Point> Points(SInt16 k) const
    {
        const SInt32 count = GetPolyPointCount(list[k]);
        return std::vector<Point>((*list[k])->polyPoints, (*list[k])->polyPoints + count);
    }
    Rect Box(SInt16 k) const { return (*list[k])->polyBBox; }
};

class ContourPlotTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
    std::unique_ptr<Pic> Contour(ContourGrid& grid, SInt16 rows, SInt16 columns, SInt32 levels, Polys& out,
                                 Rect frame = {0, 0, 100, 100}, SInt32 flags = 0)
    {
        SInt32 events = 0;
        for (float v : grid) events += static_cast<SInt32>(v);
        return std::unique_ptr<Pic>(ContourPlotOfGrid(grid.data(), rows, columns, events, levels, flags, frame,
                                                      out.list, out.n, nullptr, RGBColor{0, 0, 0}));
    }
};

}  // namespace

TEST(ContourColoursTest, HueAndRampBands)
{
    struct Case {
        float h, s, v;
        RGBColor want;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, {65535, 0, 0}},
        {0.6667f, 1.0f, 1.0f, {13, 0, 65535}},
        {1.0f, 1.0f, 1.0f, {65535, 0, 0}},
        {0.3f, 0.0f, 0.5f, {32767, 32767, 32767}},
        {0.5f, 2.0f, 2.0f, {0, 65535, 65535}},   // saturation and brightness cap at 1
    };
    for (const auto& c : cases) {
        const RGBColor got = HSBtoRGB(c.h, c.s, c.v);
        EXPECT_EQ(got.red, c.want.red) << c.h;
        EXPECT_EQ(got.green, c.want.green) << c.h;
        EXPECT_EQ(got.blue, c.want.blue) << c.h;
    }

    const RGBColor fore{0, 0, 0};
    // The no-fill colour as background means white.
    std::unique_ptr<RGBColor[]> ramp(InitColorArray(50, true, true, false, fore, gColorOfNoFill));
    EXPECT_EQ(ramp[0].red, 0);
    EXPECT_EQ(ramp[49].red, 65535);
    EXPECT_EQ(ramp[49].blue, 65535);
    EXPECT_LT(ramp[10].red, ramp[40].red);
    std::unique_ptr<RGBColor[]> hues(InitColorArray(50, false, false, false, fore, fore));
    EXPECT_EQ(hues[0].red, 65535);
    EXPECT_EQ(hues[49].blue, 65535);
    EXPECT_EQ(hues[49].red, 13);
}

TEST(ContourSegmentsTest, SquaresGiveSegmentsAroundTheHighCorners)
{
    // 2 x 2 grids: corners g (0,0), h (1,0), m (1,1), d (0,1).
    auto square = [](float g, float h, float m, float d) { return ContourGrid{g, h, d, m}; };
    LineT out[2];
    {
        ContourGrid grid = square(10, 0, 0, 0);
        ASSERT_EQ(AddSegs(out, 5.0, 0, 0, grid.data(), 2, 2), 1);
        // From the bottom crossing to the left one: anticlockwise around the peak.
        EXPECT_FLOAT_EQ(out[0].x1, 0.5f);
        EXPECT_FLOAT_EQ(out[0].y1, 0.0f);
        EXPECT_FLOAT_EQ(out[0].x2, 0.0f);
        EXPECT_FLOAT_EQ(out[0].y2, 0.5f);
    }
    {
        // A saddle with g and m above: the two corners are cut off apart.
        ContourGrid grid = square(10, 0, 10, 0);
        ASSERT_EQ(AddSegs(out, 5.0, 0, 0, grid.data(), 2, 2), 2);
        EXPECT_FLOAT_EQ(out[0].x1, 0.5f);   // bottom to left, around g
        EXPECT_FLOAT_EQ(out[0].y2, 0.5f);
        EXPECT_FLOAT_EQ(out[0].x2, 0.0f);
        EXPECT_FLOAT_EQ(out[1].x1, 0.5f);   // top to right, around m
        EXPECT_FLOAT_EQ(out[1].y1, 1.0f);
        EXPECT_FLOAT_EQ(out[1].x2, 1.0f);
    }
    {
        // A corner exactly at the level counts as below it: never three crossings.
        ContourGrid grid = square(10, 5, 0, 0);
        EXPECT_EQ(AddSegs(out, 5.0, 0, 0, grid.data(), 2, 2), 1);
        ContourGrid flat = square(5, 5, 5, 5);
        EXPECT_EQ(AddSegs(out, 5.0, 0, 0, flat.data(), 2, 2), 0);
    }
    ContourGrid grid = square(10, 0, 0, 0);
    EXPECT_EQ(AddSegs(out, 5.0, 1, 0, grid.data(), 2, 2), 0);   // no square right of the last column
    EXPECT_EQ(AddSegs(out, 5.0, -1, 0, grid.data(), 2, 2), 0);
}

TEST_F(ContourPlotTest, EqualShareLevelEnclosesThePeak)
{
    // 26 events: 10 in the centre cell, 4 in each neighbour. Two levels of 13
    // events: one contour between the centre and its neighbours, at
    // 4 + 6 x 0.25 x 0.99 = 5.485, crossing 0.7525 cells from the centre.
    ContourGrid grid = Zeros(5, 5);
    Put(grid, 5, 2, 2, 10);
    for (auto [c, r] : {std::pair{1, 2}, {3, 2}, {2, 1}, {2, 3}}) Put(grid, 5, c, r, 4);
    Polys polys;
    auto pic = Contour(grid, 5, 5, 2, polys);
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(polys.n, 1);
    const Rect box = polys.Box(0);
    // Cells of 20 pixels; the centre cell's middle is (50, 50).
    EXPECT_EQ(box.left, 34);
    EXPECT_EQ(box.right, 65);
    EXPECT_EQ(box.top, 34);
    EXPECT_EQ(box.bottom, 65);
    const auto points = polys.Points(0);
    ASSERT_GE(points.size(), 5u);
    EXPECT_EQ(points.front().h, points.back().h);   // closed
    EXPECT_EQ(points.front().v, points.back().v);
    QDRegion inside = QDRegion::FromPolygon(points.data(), static_cast<SInt32>(points.size()));
    EXPECT_TRUE(inside.Contains(50, 50));
    EXPECT_FALSE(inside.Contains(30, 50));
}

TEST_F(ContourPlotTest, PopulationOnTheBorderGivesClosedPolygons)
{
    // A ridge along the bottom row, highest in the corner.
    ContourGrid grid = Zeros(6, 6);
    Put(grid, 6, 0, 0, 40);
    Put(grid, 6, 1, 0, 20);
    Put(grid, 6, 0, 1, 20);
    Put(grid, 6, 2, 0, 8);
    Put(grid, 6, 1, 1, 8);
    Polys polys;
    auto pic = Contour(grid, 6, 6, 4, polys);
    ASSERT_NE(pic, nullptr);
    ASSERT_GE(polys.n, 1);
    for (SInt16 k = 0; k < polys.n; ++k) {
        const auto points = polys.Points(k);
        ASSERT_GE(points.size(), 3u);
        EXPECT_EQ(points.front().h, points.back().h) << k;
        EXPECT_EQ(points.front().v, points.back().v) << k;
        // Every vertex stays inside the frame's grid area.
        for (const Point& p : points) {
            EXPECT_GE(p.h, 0);
            EXPECT_LE(p.v, 100);
        }
    }
}

TEST_F(ContourPlotTest, LevelCountsAndDegenerateGrids)
{
    {
        // All events in one cell: no equal-share level, still a picture.
        ContourGrid grid = Zeros(4, 4);
        Put(grid, 4, 1, 1, 50);
        Polys polys;
        auto pic = Contour(grid, 4, 4, 20, polys);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(polys.n, 0);
    }
    {
        // No events: no picture.
        ContourGrid grid = Zeros(4, 4);
        Polys polys;
        EXPECT_EQ(Contour(grid, 4, 4, 20, polys), nullptr);
    }
    {
        // A level count above 100 means 20; logarithmic levels halve from
        // half the peak. Both give the outermost level last.
        ContourGrid grid = Zeros(9, 9);
        for (SInt32 r = 0; r < 9; ++r)
            for (SInt32 c = 0; c < 9; ++c)
                Put(grid, 9, c, r, static_cast<float>(std::max(0, 40 - 10 * (std::abs(c - 4) + std::abs(r - 4)))));
        ContourGrid copy = grid;
        Polys tiny, log;
        auto a = Contour(grid, 9, 9, 200, tiny);
        auto b = Contour(copy, 9, 9, -50, log);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(tiny.n, 1);
        ASSERT_EQ(log.n, 1);
        // The last logarithmic level lies at or above the floor of 0.8 events:
        // 20, 10, 5, 2.5, 1.25: the 1.25 contour reaches past the 10-cells.
        const Rect box = log.Box(0);
        EXPECT_LT(box.left, 34);
        EXPECT_GT(box.right, 66);
    }
}

TEST(DensityPlotTest, BandsPaintEveryOccupiedCell)
{
    InstallServiceDoubles();
    ContourGrid grid = Zeros(4, 4);
    Put(grid, 4, 0, 0, 1);
    Put(grid, 4, 3, 3, 30);
    Put(grid, 4, 1, 2, 10);
    const RGBColor fore{0, 0, 0}, back{0xFFFF, 0xFFFF, 0xFFFF};
    {
        RgnHandle region = NewRgn();
        ContourGrid g = grid;
        std::unique_ptr<Pic> pic(DensityPlotOfGrid(g.data(), 4, 4, 41, Rect{0, 0, 40, 40}, region, 0, fore, back));
        ASSERT_NE(pic, nullptr);
        // Cells are 10 x 10; row 0 is the bottom.
        QDRegion want = QDRegion::Union(QDRegion(Rect{30, 0, 40, 10}),
                                        QDRegion::Union(QDRegion(Rect{0, 30, 10, 40}), QDRegion(Rect{10, 10, 20, 20})));
        EXPECT_TRUE(RegionOf(region) == want);
        DisposeRgn(region);
    }
    {
        // Smoothed ramp: the sparsest band stays unpainted, so the painted
        // area is smaller than the smoothed grid's occupied area.
        RgnHandle smooth = NewRgn();
        ContourGrid g = grid;
        std::unique_ptr<Pic> pic(DensityPlotOfGrid(g.data(), 4, 4, 41, Rect{0, 0, 40, 40}, smooth,
                                                   kDensitySmooth | kDensityRamp, fore, back));
        ASSERT_NE(pic, nullptr);
        SInt32 occupied = 0;
        for (float v : g) occupied += v > 0.0f;
        Rect bounds;
        GetRegionBounds(smooth, &bounds);
        EXPECT_FALSE(EmptyRgn(smooth));
        EXPECT_LT(RegionOf(smooth).Area(), occupied * 100);
        DisposeRgn(smooth);
    }
    ContourGrid empty = Zeros(4, 4);
    EXPECT_EQ(DensityPlotOfGrid(empty.data(), 4, 4, 0, Rect{0, 0, 40, 40}, nullptr, 0, fore, back), nullptr);
}

TEST(ContourPlotSampleTest, AxesFollowTheParameters)
{
    // Events at high x, low y: the contour lies bottom right of the frame.
    InstallServiceDoubles();
    MPTaskController pool{true};
    MPTaskController* saved = gMPTaskController;
    gMPTaskController = &pool;
    {
        FWorkspace workspace;
        FSample sample(&workspace);
        const SInt32 n = 400;
        sample.SetNRows(n);
        auto add = [&](const char* name, auto channel) {
            auto* p = new GParameter(SString(name), SString(), &sample);
            p->SetDataLength(10);
            p->SetDataRange(1024);
            p->SetNumEvents(n);
            p->CreateDataArray(n);
            for (SInt32 i = 0; i < n; ++i) p->GetDataPtr()[i] = channel(i);
            sample.AddParameter(p, false);
            return p;
        };
        GParameter* x = add("X", [](SInt32 i) { return static_cast<UInt16>(900 + i % 7); });
        GParameter* y = add("Y", [](SInt32 i) { return static_cast<UInt16>(100 + i % 5); });
        StPtrTNoCheck<GParameter*> parms(2);
        parms[0] = x;
        parms[1] = y;
        Rect frame = {0, 0, 256, 256};
        Polys polys;
        std::unique_ptr<Pic> pic(
            ContourPlot(parms, nullptr, nullptr, -1, 64, 64, kContourSmooth, &frame, polys.list, polys.n, nullptr));
        ASSERT_NE(pic, nullptr);
        ASSERT_GE(polys.n, 1);
        const Rect box = polys.Box(0);
        EXPECT_GT(box.left, 200);
        EXPECT_GT(box.top, 200);
        float onAxis = -1;
        RgnHandle region = NewRgn();
        std::unique_ptr<Pic> density(
            DrawGrayScale2DHistogram(parms, nullptr, nullptr, -1, 64, 64, &frame, region, 0, onAxis));
        ASSERT_NE(density, nullptr);
        EXPECT_EQ(onAxis, 0.0f);
        Rect painted;
        GetRegionBounds(region, &painted);
        EXPECT_GT(painted.left, 200);
        EXPECT_GT(painted.top, 200);
        DisposeRgn(region);
    }
    gMPTaskController = saved;
}
