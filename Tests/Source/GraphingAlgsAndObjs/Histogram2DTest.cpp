/*
 * Checks the counting of event pairs into a two-dimensional grid and the turning of such a grid
 * into a sorted list of bins. For grids, the fixture builds a sample in memory with two parameters
 * and one gate bit, Count runs the real Build2DHistogram, and Plain repeats the count with simple
 * arithmetic, so that ExpectSameGrid can compare the two. Cases where clamping, masking or a
 * transformation matters use cells worked out by hand instead. The fixture puts its own worker
 * pool into the global gMPTaskController for the length of a test, and Make must run before a test
 * uses x, y, gates or mask. The bin tests need no sample and feed small grids straight to
 * BuildBinArray.
 */
#include "Source/Data/GraphingAlgsAndObjs/Histogram2D.h"

#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// The two counts start at -1, which no real count can be, so a call that leaves them unset cannot
// pass for an empty result. Cells stays empty when no grid was handed back.
struct GridResult {
    OSErr err = noErr;
    SInt32 events = -1;
    SInt32 onAxis = -1;
    std::vector<float> cells;
};

// Counts through Build2DHistogram and takes the grid over.
GridResult Count(GParameter* x, GParameter* y, FGateMgr* gates, SInt32 mask, SInt16 rows, SInt16 columns)
{
    StPtrTNoCheck<GParameter*> parms(2);
    parms[0] = x;
    parms[1] = y;
    GridResult r;
    float* grid = nullptr;
    // A mask of -1 counts the whole sample, even when a gate manager is passed. The grid comes
    // back as a block that the caller has to free.
    r.err = Build2DHistogram(parms, nullptr, gates, mask, rows, columns, r.events, grid, r.onAxis);
    if (grid != nullptr) {
        // The cells are copied row by row into the vector before the block is freed, so the result
        // can outlive it and no test has to dispose of it.
        r.cells.assign(grid, grid + static_cast<size_t>(rows) * static_cast<size_t>(columns));
        DisposePtr(reinterpret_cast<Ptr>(grid));
    }
    return r;
}

// The same grid counted plainly from the channels.
GridResult Plain(const std::vector<UInt16>& xs, const std::vector<UInt16>& ys, SInt64 xRange, SInt64 yRange,
                 const std::vector<bool>* members, SInt16 rows, SInt16 columns)
{
    GridResult r;
    r.events = 0;
    r.onAxis = 0;
    r.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0.0f);
    for (size_t i = 0; i < xs.size(); ++i) {
        if (members != nullptr && !(*members)[i])
            continue;
        // Multiplying before dividing keeps the fraction until the end: channel 1023 of 1024 on
        // 100 columns gives 102300 / 1024 = 99. The limit to the last cell matters only for
        // channels at or above the range, such as 1010 of 1000 on 256 rows, which gives 258 and
        // becomes 255.
        const SInt64 column = std::min<SInt64>(xs[i] * columns / xRange, columns - 1);
        const SInt64 row = std::min<SInt64>(ys[i] * rows / yRange, rows - 1);
        r.cells[static_cast<size_t>(row * columns + column)] += 1.0f;
        ++r.events;
        // An event in the corner cell lies on both axes but counts once.
        if (row == 0 || column == 0)
            ++r.onAxis;
    }
    return r;
}

using Cell = std::pair<SInt32, SInt32>;   // row, column

// A grid with one count per listed cell.
std::vector<float> GridOf(SInt32 rows, SInt32 columns, const std::vector<Cell>& cells)
{
    std::vector<float> grid(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0.0f);
    for (const auto& [row, column] : cells)
        grid[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)] += 1.0f;
    return grid;
}

// Exact comparison of floats is right here, because the cells hold whole counts, which a float
// represents exactly up to 16,777,216. The sizes are asserted first so that the loop cannot read
// past the shorter grid.
void ExpectSameGrid(const GridResult& got, const GridResult& want)
{
    ASSERT_EQ(got.err, noErr);
    EXPECT_EQ(got.events, want.events);
    EXPECT_EQ(got.onAxis, want.onAxis);
    ASSERT_EQ(got.cells.size(), want.cells.size());
    for (size_t c = 0; c < want.cells.size(); ++c)
        ASSERT_EQ(got.cells[c], want.cells[c]) << "cell " << c;
}

// A sample with parameters X and Y holding given channels, a worker pool,
// and a gate bit holding the events whose number is a multiple of three.
class Histogram2DTest : public ::testing::Test {
public:
    // Can be called repeatedly within one test: the old mask and sample go first, then all
    // pointers are set anew. Pointers taken from x, y or gates before a call must not be used
    // after it. Both channel lists need the same length, since the event count comes from xs
    // alone.
    void Make(const std::vector<UInt16>& xs, const std::vector<UInt16>& ys, UInt32 xRange, UInt32 yRange)
    {
        InstallServiceDoubles();
        GMM_ReleaseMask(mask);
        mask = -1;
        sample.reset();
        const SInt32 n = static_cast<SInt32>(xs.size());
        sample = std::make_unique<FSample>(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, n);
        x = AddParm("X", xs, xRange);
        y = AddParm("Y", ys, yRange);
        // A plain copy of the gate's membership, kept so that Plain can apply the same gating
        // without asking the gate manager. Of 10,000 events, 0 to 9999, it holds 3334.
        members.assign(static_cast<size_t>(n), false);
        for (SInt32 i = 0; i < n; ++i) members[static_cast<size_t>(i)] = i % 3 == 0;
        const SInt16 bit =
            sampletest::MarkEvents(*gates, n, [this](SInt32 i) { return members[static_cast<size_t>(i)]; });
        // The mask takes its size from the gate manager after the bit has been marked, and then
        // selects that one bit.
        mask = GMM_NewMask(gates->GetMaskSize());
        GMM_ModifyBit(mask, bit, 1);
    }
    void SetUp() override
    {
        // The previous controller is remembered because the global outlives this fixture; TearDown
        // puts it back before the pool is destroyed with the fixture.
        saved = gMPTaskController;
        gMPTaskController = &pool;
    }
    void TearDown() override
    {
        // A test that never called Make arrives here with mask still -1 and no sample.
        GMM_ReleaseMask(mask);
        sample.reset();
        gMPTaskController = saved;
    }

    // Channels are written to memory as they are, also above the range.
    GParameter* AddParm(const char* name, const std::vector<UInt16>& channels, UInt32 range)
    {
        const SInt32 n = static_cast<SInt32>(channels.size());
        auto* p = new GParameter(SString(name), SString(), sample.get());
        // A range of 1000 still gets ten bits, so a channel read through the mask can exceed the
        // range: 1010 stays 1010, while 1500 loses its 1024 and becomes 476.
        p->SetDataLength(range > 1024 ? 16 : 10);
        p->SetDataRange(range);
        p->SetNumEvents(n);
        // The array must exist with room for n values before the copy, which checks no bounds.
        p->CreateDataArray(n);
        std::copy(channels.begin(), channels.end(), p->GetDataPtr());
        sample->AddParameter(p, false);
        return p;
    }

    MPTaskController pool{true};
    MPTaskController* saved = nullptr;
    FWorkspace workspace;
    std::unique_ptr<FSample> sample;
    FGateMgr* gates = nullptr;
    GParameter* x = nullptr;
    GParameter* y = nullptr;
    std::vector<bool> members;
    SInt32 mask = -1;
};

// Spreads channels over 0 to range - 1 in a repeatable way. The i / 11 term shifts the pattern
// slowly; without it, step 7 over 1024 channels would repeat after 1024 events. Event 150 gives
// 1050 + 13 = 1063, so channel 39.
std::vector<UInt16> Channels(SInt32 n, SInt32 step, SInt32 range)
{
    std::vector<UInt16> v(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<UInt16>((static_cast<SInt64>(i) * step + i / 11) % range);
    return v;
}

}  // namespace

TEST_F(Histogram2DTest, CountsEqualAPlainCount)
{
    // 9,999 events run in one piece on this thread, from 10,000 on in chunks
    // on the pool; 256 x 256 and 64 x 128 over 1024 channels take the shift
    // path, the others the general one.
    for (SInt32 n : {9999, 10000, 60000}) {
        for (UInt32 yRange : {1024u, 1000u}) {
            const auto xs = Channels(n, 7, 1024);
            const auto ys = Channels(n, 13, static_cast<SInt32>(yRange));
            Make(xs, ys, 1024, yRange);
            // In the 1 x 1 grid each counted event falls in row 0 and column 0, so the on-axis
            // count must equal the event count. 60 and 100 do not divide 1024, which makes cells
            // of uneven width.
            const struct { SInt16 rows, columns; bool gated; } cases[] = {
                {256, 256, false}, {256, 256, true}, {128, 64, true}, {60, 100, false}, {1, 1, true},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << n << " events, y range " << yRange << ", " << c.rows << " x "
                                                << c.columns << (c.gated ? " gated" : ""));
                const GridResult got = Count(x, y, gates, c.gated ? mask : -1, c.rows, c.columns);
                ExpectSameGrid(got, Plain(xs, ys, 1024, yRange, c.gated ? &members : nullptr, c.rows, c.columns));
            }
        }
    }
}

TEST_F(Histogram2DTest, ChannelsClampToTheGrid)
{
    // Channels at and above the top of the range land in the last cell on
    // both paths; channel 0 counts on an axis. Over 1024 x 1024 channels a
    // 256 x 256 grid takes the shift path, which reads channels unmasked;
    // over 1000 channels the general path reads them through the mask.
    const std::vector<UInt16> xs = {0, 1023, 1500, 512, 4};
    const std::vector<UInt16> ys = {500, 999, 1010, 0, 3};
    // Worked for the third event, (1500, 1010): with range 1024 the shift gives column 375,
    // limited to 255, and row 252. With range 1000 the column is 476 / 4 = 119 and row 258 is
    // limited to 255. The on-axis events are the first, with x = 0, and the last two, which land
    // in row 0.
    const struct {
        UInt32 yRange;
        std::vector<Cell> cells;
        SInt32 onAxis;
    } cases[] = {
        {1024, {{125, 0}, {249, 255}, {252, 255}, {0, 128}, {0, 1}}, 3},
        {1000, {{128, 0}, {255, 255}, {255, 119}, {0, 128}, {0, 1}}, 3},   // 1500 & 1023 = 476
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yRange);
        Make(xs, ys, 1024, c.yRange);
        const GridResult got = Count(x, y, nullptr, -1, 256, 256);
        ASSERT_EQ(got.err, noErr);
        EXPECT_EQ(got.events, 5);
        EXPECT_EQ(got.onAxis, c.onAxis);
        const std::vector<float> want = GridOf(256, 256, c.cells);
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got.cells[i], want[i]) << "row " << i / 256 << " column " << i % 256;
    }
}

TEST_F(Histogram2DTest, TransformedAxesPlaceEventsThroughTheGraph)
{
    // Three parameters, x = X and y = Y (Z weighs nothing), the plot window
    // x 0..0.5, y 0.5..1 of the normalised values: column = 16 x 2X / 1024,
    // row = 8 x (2Y / 1024 - 1), both clamped. Channels avoid cell borders.
    const std::vector<UInt16> xs = {5, 100, 300, 700, 200, 1000};
    const std::vector<UInt16> ys = {10, 600, 900, 1020, 520, 3};
    Make(xs, ys, 1024, 1024);
    // Z is added after Make, so the gate and mask built there stay in use. It fills the third
    // place that the three transformation vectors call for.
    GParameter* z = AddParm("Z", {1, 2, 3, 4, 5, 6}, 1024);
    GraphSpec spec;
    const ParameterTransformation vectors[] = {{1, 0, 0.25f}, {0, 1, 0.25f}, {0, 0, 0.25f}};
    spec.SetTransformPivot(0.25f);
    spec.SetTransformations(vectors, 3);
    ASSERT_TRUE(spec.SetTransformMinMax(0.0f, 0.5f, 0.5f, 1.0f));
    ASSERT_TRUE(spec.UsesTransformedParms());
    // Column is X / 32 and row is Y / 64 - 8. The second event, (100, 600), gives column 3 and row
    // 9.375 - 8, so 1; the fourth, (700, 1020), gives column 21, limited to 15, and row 7. Y = 10
    // gives a negative row, limited to 0.
    const struct {
        bool gated;
        std::vector<Cell> cells;
        SInt32 onAxis;
    } cases[] = {
        {false, {{0, 0}, {1, 3}, {6, 9}, {7, 15}, {0, 6}, {0, 15}}, 3},
        {true, {{0, 0}, {7, 15}}, 1},   // events 0 and 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gated);
        StPtrTNoCheck<GParameter*> parms(3);
        parms[0] = x;
        parms[1] = y;
        parms[2] = z;
        SInt32 events = -1, onAxis = -1;
        float* grid = nullptr;
        // Called directly because Count passes only two parameters and no graph specification.
        ASSERT_EQ(Build2DHistogram(parms, &spec, gates, c.gated ? mask : -1, 8, 16, events, grid, onAxis), noErr);
        ASSERT_NE(grid, nullptr);
        const std::vector<float> got(grid, grid + 8 * 16);
        DisposePtr(reinterpret_cast<Ptr>(grid));
        // Events outside the plot window are moved to its border cells, not dropped, so the count
        // equals the whole population.
        EXPECT_EQ(events, static_cast<SInt32>(c.cells.size()));
        EXPECT_EQ(onAxis, c.onAxis);
        EXPECT_EQ(got, GridOf(8, 16, c.cells));
    }
}

TEST_F(Histogram2DTest, EmptyPopulationsAndGridsWithoutCells)
{
    Make(Channels(50, 7, 1024), Channels(50, 3, 1024), 1024, 1024);
    const SInt16 emptyBit = gates->ReserveGateBit();
    // The bit is cleared for all 50 events before it is declared valid, so the gate manager holds
    // a finished result that happens to have no members.
    for (SInt32 i = 0; i < 50; ++i)
        gates->Set(i, emptyBit, 0);
    gates->SetMemberValid(emptyBit, true);
    const SInt32 emptyMask = GMM_NewMask(gates->GetMaskSize());
    GMM_ModifyBit(emptyMask, emptyBit, 1);
    const GridResult none = Count(x, y, gates, emptyMask, 16, 16);
    GMM_ReleaseMask(emptyMask);
    ASSERT_EQ(none.err, noErr);
    EXPECT_EQ(none.events, 0);
    EXPECT_EQ(none.onAxis, 0);
    // An empty population still yields a full grid, 16 x 16 zeros, and no error.
    EXPECT_EQ(none.cells, std::vector<float>(256, 0.0f));

    const GridResult noCells = Count(x, y, gates, -1, 0, 16);
    EXPECT_EQ(noCells.err, paramErr);
    EXPECT_TRUE(noCells.cells.empty());

    // A grid that cannot be had: 148 and no grid; so for a bin array, -108.
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 1000);
    // The grid needs 65,536 floats, 262,144 bytes, far beyond the 1000 bytes left under the limit.
    const GridResult noMemory = Count(x, y, gates, -1, 256, 256);
    // With each cell at 1 none is dropped, so the bin list would need 65,537 entries including the
    // zero bin.
    std::vector<float> cells(256 * 256, 1.0f);
    SInt32 count = -7;
    Bin* bins = nullptr;
    const OSErr binErr = BuildBinArray(cells.data(), 256, 256, count, bins, kSortBinsByCount);
    // The limit is lifted before the checks, so that neither they nor the teardown run under it.
    SetAllocationLimitForTesting(-1);
    EXPECT_EQ(noMemory.err, 148);
    EXPECT_TRUE(noMemory.cells.empty());
    EXPECT_EQ(binErr, memFullErr);
    EXPECT_EQ(bins, nullptr);
    // A failed call leaves the count as the caller set it.
    EXPECT_EQ(count, -7);
}

TEST_F(Histogram2DTest, GridOfARealFile)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    const std::string path = dir + "/3FITC_4PE_004.fcs";
    if (dir.empty() || !std::filesystem::exists(path))
        QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // Declared before the stream that refers to it, so it is destroyed after it.
    FSample fileSample(&workspace);
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FCSFileStream s(spec, &fileSample);
    s.Open();
    ASSERT_EQ(s.Parse(true, 0, false), 0);
    const SInt32 n = s.GetNEvents();
    ASSERT_GE(n, 10000);   // counted in chunks on the pool
    ASSERT_GE(s.GetNParms(), 3);
    GParameter* px = s.GetParm(0);
    GParameter* py = s.GetParm(2);
    std::vector<UInt16> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
    // The channels are read through GetShort, so Plain sees the values the parameters themselves
    // report and not the raw file data.
    for (SInt32 e = 0; e < n; ++e) {
        xs[static_cast<size_t>(e)] = px->GetShort(e);
        ys[static_cast<size_t>(e)] = py->GetShort(e);
    }
    // 100 is no power of two, so its cells cannot be found by shifting alone.
    for (SInt16 cells : {256, 100}) {
        SCOPED_TRACE(cells);
        ExpectSameGrid(Count(px, py, nullptr, -1, cells, cells),
                       Plain(xs, ys, px->GetDataRange(true), py->GetDataRange(true), nullptr, cells, cells));
    }
}

// ---- bin arrays ---------------------------------------------------------------------------------

namespace {

// A count of -7 cannot come from a real list, so it shows when BuildBinArray left the argument
// alone.
struct BinList {
    OSErr err = noErr;
    SInt32 count = -7;
    std::vector<std::tuple<float, int, int>> bins;   // count, row, column
};

// Copies the bins into tuples and frees the array, which belongs to the caller; with no array the
// list stays empty.
BinList Bins(const std::vector<float>& grid, SInt16 rows, SInt16 columns, EHistoSortMode mode)
{
    BinList r;
    Bin* bins = nullptr;
    r.err = BuildBinArray(grid.data(), rows, columns, r.count, bins, mode);
    if (bins != nullptr) {
        for (SInt32 i = 0; i < r.count; ++i)
            r.bins.emplace_back(bins[i].count, bins[i].row, bins[i].column);
        DisposePtr(reinterpret_cast<Ptr>(bins));
    }
    return r;
}

}  // namespace

TEST(BinArrayTest, KeepsTheOccupiedCellsAndAZeroBin)
{
    using B = std::tuple<float, int, int>;
    // 2 rows x 3 columns, row 0 first.
    const struct {
        // Cells count row by row: in the second grid the 9 at index 4 is row 1, column 1. The list
        // is one longer than the number of cells kept, so six kept cells give seven bins, and a
        // grid with none kept still gives one.
        const char* what;
        std::vector<float> grid;
        std::vector<B> bins;
    } cases[] = {
        {"nothing above the threshold", {0, 0.005f, 0, 0.004f, 0, 0}, {B{0.0f, 0, 0}}},
        {"largest first, then the zero bin", {3, 0, 0.002f, 0, 9, 5}, {B{9, 1, 1}, B{5, 1, 2}, B{3, 0, 0}, B{0, 0, 0}}},
        {"a low cell at the end is dropped", {2, 0, 0, 0, 4, 0.003f}, {B{4, 1, 1}, B{2, 0, 0}, B{0, 1, 1}}},
        {"every cell kept", {1, 2, 3, 4, 5, 6},
         {B{6, 1, 2}, B{5, 1, 1}, B{4, 1, 0}, B{3, 0, 2}, B{2, 0, 1}, B{1, 0, 0}, B{0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BinList r = Bins(c.grid, 2, 3, kSortBinsByCount);
        ASSERT_EQ(r.err, noErr);
        // Asserted, not expected, since the loop below indexes r.bins by the wanted length.
        ASSERT_EQ(r.count, static_cast<SInt32>(c.bins.size()));
        for (size_t i = 0; i < c.bins.size(); ++i) {
            EXPECT_EQ(std::get<0>(r.bins[i]), std::get<0>(c.bins[i])) << i;
            if (std::get<0>(c.bins[i]) != 0.0f) {   // the zero bin's place is no matter
                EXPECT_EQ(std::get<1>(r.bins[i]), std::get<1>(c.bins[i])) << i;
                EXPECT_EQ(std::get<2>(r.bins[i]), std::get<2>(c.bins[i])) << i;
            }
        }
    }

    // A grid with no rows is no error here, unlike in Build2DHistogram, which answers paramErr.
    const BinList none = Bins({}, 0, 5, kSortBinsByCount);
    EXPECT_EQ(none.err, noErr);
    EXPECT_EQ(none.count, -7);   // untouched
    EXPECT_TRUE(none.bins.empty());
    // 257 rows are one too many; SortsByPosition shows that 256 still work.
    EXPECT_EQ(Bins(std::vector<float>(257 * 2, 1.0f), 257, 2, kSortBinsByCount).err, paramErr);
}

TEST(BinArrayTest, SortsByPosition)
{
    std::vector<float> grid(256 * 256, 0.0f);
    // All six cells hold the same count, so only their positions can decide the order.
    for (const auto& [row, column] : {std::pair{0, 0}, {254, 254}, {255, 254}, {255, 255}, {254, 255}, {3, 200}})
        grid[static_cast<size_t>(row * 256 + column)] = 1.0f;
    const BinList r = Bins(grid, 256, 256, kSortBinsByPosition);
    ASSERT_EQ(r.err, noErr);
    // Six occupied cells and the zero bin.
    ASSERT_EQ(r.count, 7);
    std::vector<std::pair<int, int>> order;
    for (const auto& [count, row, column] : r.bins)
        if (count != 0.0f)
            order.emplace_back(row, column);
    // (255, 254) and (254, 255) tie; the rest is fixed.
    ASSERT_EQ(order.size(), 6u);
    // The order runs from the far corner down to the origin, the reverse of the order in which the
    // grid is stored.
    EXPECT_EQ(order[0], std::make_pair(255, 255));
    EXPECT_TRUE((order[1] == std::make_pair(255, 254) && order[2] == std::make_pair(254, 255)) ||
                (order[1] == std::make_pair(254, 255) && order[2] == std::make_pair(255, 254)));
    EXPECT_EQ(order[3], std::make_pair(254, 254));
    EXPECT_EQ(order[4], std::make_pair(3, 200));
    EXPECT_EQ(order[5], std::make_pair(0, 0));
}
