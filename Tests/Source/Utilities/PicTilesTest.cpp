/*
 * Checks how a PicList lays its pictures out as tiles. The first tests call the static arithmetic
 * with plain numbers: edge positions, the corner of the nth cell, the total size. Later ones build
 * lists of red blocks and call DrawTiled, either inside an open recording, whose embedded-picture
 * entries are then parsed for their places, or straight into a small world whose pixels are
 * probed. Failed checks arrive as LException and are identified by the expression the double
 * collected.
 */
#include "SClass/Utilities/Pic.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using pictest::RecordOf;
using pictest::World;

class PicTilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        TheFailedCheckDouble().reports.clear();
    }

    // A picture painting its whole frame (0, 0, h, w) red.
    static Pic* Block(SInt16 w, SInt16 h)
    {
        auto pic = std::make_unique<Pic>("block");
        Rect frame{0, 0, h, w};
        // The recorder goes out of scope after release() has run and before the caller gets the
        // pointer, so the picture handed over is already closed.
        StPicOpen open(pic.get(), frame);
        sPicGraph.RGBForeColor(&kRed);
        sPicGraph.PaintRect(&frame);
        return pic.release();
    }
    // A list of n blocks of w x h with tiles of tileW x tileH.
    static std::unique_ptr<PicList> Blocks(int n, SInt16 w, SInt16 h, SInt16 tileW, SInt16 tileH)
    {
        // The list's own rectangle sets the tile size, which may differ from the blocks' size: 30
        // x 20 blocks can sit in 40 x 25 tiles.
        auto list = std::make_unique<PicList>(Rect{0, 0, tileH, tileW}, "tiles");
        for (int i = 0; i < n; ++i) list->AddPic(Block(w, h), Rect{0, 0, h, w}, 0x7FFFFFFF);
        return list;
    }
    // The places of the pictures embedded in a recording, in order.
    static std::vector<Rect> EmbeddedPlaces(const Pic& pic)
    {
        const std::string rec = RecordOf(pic);
        std::vector<Rect> places;
        // "GP", the place, the embedded record's length and bytes, "GE".
        size_t at = rec.find("GP");
        // The letters GP can also turn up inside operands, so a match counts only when its length
        // fits the record and the end code stands where that length says. With n = 48 at position
        // 19, the end code must be at 19 + 2 + 8 + 4 + 48 = 81.
        while (at != std::string::npos) {
            SInt32 n = -1;
            if (at + 2 + sizeof(Rect) + sizeof n <= rec.size())
                std::memcpy(&n, rec.data() + at + 2 + sizeof(Rect), sizeof n);
            const size_t end = at + 2 + sizeof(Rect) + sizeof n + size_t(std::max(n, 0));
            if (n < 0 || end + 2 > rec.size() || rec.compare(end, 2, "GE") != 0) {
                at = rec.find("GP", at + 1);
                continue;
            }
            Rect r;
            std::memcpy(&r, rec.data() + at + 2, sizeof r);
            places.push_back(r);
            // The search resumes behind the whole entry, so pictures nested inside an embedded one
            // are not listed.
            at = rec.find("GP", end + 2);
        }
        return places;
    }
};

// The test compares just the x edges, so the widths matter here. Edge i is where tile i starts;
// the last edge is one step past the last tile and still includes the spacing, as in 3 x 220 =
// 660.
struct TilePositionCase {
    const char* name;
    SDimension16 tile, spacing, page;
    bool breaks;
    SInt16 n;
    std::vector<SInt32> expected;   // n + 1 edges
};

TEST_F(PicTilesTest, TilePositionsKeepTilesOnOnePage)
{
    // With breaks on, a tile that would cross a page boundary starts on the boundary. The third
    // tile of the second case would run from 440 to 640, so it moves to 600. Where the first tile
    // ends at 600 exactly, the next starts there and not at 610, and the last edge is 600 + 600 +
    // 10 = 1210.
    const TilePositionCase cases[] = {
        {"no breaks", {200, 200}, {20, 20}, {600, 800}, false, 3, {0, 220, 440, 660}},
        {"third tile moves to the page boundary", {200, 200}, {20, 20}, {600, 800}, true, 3, {0, 220, 600, 820}},
        {"a page side of 0 counts as 600", {200, 200}, {20, 20}, {0, 0}, true, 3, {0, 220, 600, 820}},
        {"a negative page side counts as 600", {200, 200}, {20, 20}, {-5, -5}, true, 3, {0, 220, 600, 820}},
        {"a tile ending on a boundary: the next starts there", {600, 600}, {10, 10}, {600, 800}, true, 2,
         {0, 600, 1210}},
        {"tiles wider than a page start on boundaries", {700, 700}, {0, 0}, {600, 800}, true, 3,
         {0, 1200, 2400, 3100}},
        {"no tiles", {200, 200}, {20, 20}, {600, 800}, true, 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arrays are filled with -7, so a write beyond entry n is visible.
        std::vector<SInt32> x(1001, -7), y(1001, -7);
        PicList::PrecomputeTilePositions(c.tile, c.breaks, c.n, c.n, c.spacing, c.page, x.data(), y.data());
        EXPECT_EQ(std::vector<SInt32>(x.begin(), x.begin() + c.n + 1), c.expected);
        EXPECT_EQ(x[static_cast<size_t>(c.n) + 1], -7) << "nothing past the last edge";
    }
    // Rows use heights and the page height.
    std::vector<SInt32> x(4), y(4);
    // Rows come before columns in the arguments: 3 rows, 1 column. The third row would span 600 to
    // 900 across the page end at 800, so it starts at 800 and the last edge is 1100.
    PicList::PrecomputeTilePositions({100, 300}, true, 3, 1, {0, 0}, {600, 800}, x.data(), y.data());
    EXPECT_EQ(y, (std::vector<SInt32>{0, 300, 800, 1100}));
    EXPECT_EQ(x[1], 100);
}

TEST_F(PicTilesTest, TilePositionsNeverWritePastTheirThousandEntries)
{
    // One entry more than the thousand allowed serves as a sentinel. The last one written is 999 x
    // 10 = 9990, though 1500 rows and 1200 columns were asked for.
    std::vector<SInt32> x(1001, -7), y(1001, -7);
    PicList::PrecomputeTilePositions({10, 10}, false, 1500, 1200, {0, 0}, {600, 800}, x.data(), y.data());
    EXPECT_EQ(x[999], 9990);
    EXPECT_EQ(x[1000], -7);
    EXPECT_EQ(y[1000], -7);
}

TEST_F(PicTilesTest, NthTileStartInBothOrdersAndBeyondTheLimit)
{
    // Three rows of four columns, 50 and 100 apart. Row-major cell 5 is row 5 / 4 = 1, column 5 %
    // 4 = 1; column-major it is column 5 / 3 = 1, row 5 % 3 = 2.
    std::vector<SInt32> x(5), y(4);
    PicList::PrecomputeTilePositions({100, 50}, false, 3, 4, {0, 0}, {600, 800}, x.data(), y.data());
    struct Case {
        const char* name;
        UInt32 n;
        bool rowMajor;
        Point expected;
        bool beyond;
    } cases[] = {
        {"row-major 5 is row 1, column 1", 5, true, {50, 100}, false},
        {"column-major 5 is column 1, row 2", 5, false, {100, 100}, false},
        {"row-major 11 is the last cell", 11, true, {100, 300}, false},
        {"past the grid", 12, true, {0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected flag, so the call has to set it in both
        // directions.
        bool beyond = !c.beyond;
        const Point p = PicList::GetNthTileStart(c.n, 3, 4, c.rowMajor, x.data(), y.data(), {100, 50}, beyond);
        EXPECT_EQ(p.v, c.expected.v);
        EXPECT_EQ(p.h, c.expected.h);
        EXPECT_EQ(beyond, c.beyond);
    }
    // A far edge at 16383 is drawn, one at 16384 is not.
    const SInt32 edges[] = {0, 16183, 16184};
    bool beyond = true;
    // The far edge is start plus tile width: 16183 + 200 = 16383 still fits, while 16184 + 200 =
    // 16384 does not and gives back (0, 0).
    EXPECT_EQ(PicList::GetNthTileStart(1, 1, 3, true, edges, edges, {200, 10}, beyond).h, 16183);
    EXPECT_FALSE(beyond);
    const Point p = PicList::GetNthTileStart(2, 1, 3, true, edges, edges, {200, 10}, beyond);
    EXPECT_TRUE(beyond);
    EXPECT_EQ(p.h, 0);
}

TEST_F(PicTilesTest, TotalOutputSizeIsCappedAt16383)
{
    Rect out{};
    // The spacing after the last tile is not counted: 3 x 200 + 2 x 20 = 640 across, 2 x 100 + 10
    // = 210 down. The result says whether a side was cut: 100 rows of 200 would be 20000, so the
    // second call returns true.
    EXPECT_FALSE(PicList::TotalOutputSize(out, {200, 100}, false, {20, 10}, {600, 800}, 2, 3));
    EXPECT_EQ(out, (Rect{0, 0, 210, 640}));
    EXPECT_TRUE(PicList::TotalOutputSize(out, {200, 200}, false, {0, 0}, {600, 800}, 100, 1));
    EXPECT_EQ(out, (Rect{0, 0, 16383, 200}));
    EXPECT_FALSE(PicList::TotalOutputSize(out, {200, 200}, true, {20, 20}, {600, 800}, 1, 3));
    EXPECT_EQ(out.right, 800);
    // Counts past the grid's limit are held to 999 lines.
    EXPECT_FALSE(PicList::TotalOutputSize(out, {1, 1}, false, {0, 0}, {600, 800}, 5000, 5000));
    EXPECT_EQ(out, (Rect{0, 0, 999, 999}));
}

TEST_F(PicTilesTest, DrawTiledRecordsEachItemAtItsTileCorner)
{
    struct Case {
        const char* name;
        bool rowMajor, countsColumns;
        SInt16 perLine;
        SInt16 rows, cols;
    } cases[] = {
        {"perLine 0 with 10 items: 3 rows of 4, row-major", true, true, 0, 3, 4},
        {"perLine 0 counting rows: 4 rows by 3 columns, column-major", false, false, 0, 4, 3},
        {"2 per line counting columns", true, true, 2, 5, 2},
    };
    const SDimension16 spacing{5, 10};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = Blocks(10, 30, 20, 40, 25);
        Pic outer("outer");
        Rect out{1, 1, 1, 1};
        {
            Rect frame{0, 0, 400, 400};
            StPicOpen open(&outer, frame);
            list->DrawTiled(c.rowMajor, c.countsColumns, c.perLine, &spacing, false, nullptr, &out, nullptr);
        }
        const std::vector<Rect> places = EmbeddedPlaces(outer);
        ASSERT_EQ(places.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            // Columns are 45 apart and rows 35. Item 6 with four columns, row-major, is at left
            // 90, top 35; with four rows, column-major, it is at left 45, top 70. The place has
            // the block's size, not the tile's.
            const int col = c.rowMajor ? i % c.cols : i / c.rows;
            const int row = c.rowMajor ? i / c.cols : i % c.rows;
            const SInt16 top = SInt16(row * 35), left = SInt16(col * 45);
            EXPECT_EQ(places[size_t(i)], (Rect{top, left, SInt16(top + 20), SInt16(left + 30)})) << "item " << i;
        }
        EXPECT_EQ(out, (Rect{0, 0, SInt16(c.rows * 35 - 10), SInt16(c.cols * 45 - 5)}));
    }
}

TEST_F(PicTilesTest, DrawTiledPaintsTheTilesAndLeavesTheGapsWhite)
{
    // Built before the world becomes current, so nothing drawn while the blocks are recorded can
    // mark it.
    auto list = Blocks(4, 10, 10, 10, 10);
    World world(40, 40);
    const SDimension16 spacing{5, 5};
    list->DrawTiled(true, true, 2, &spacing, false, nullptr, nullptr, nullptr);
    pictest::SavePNG(world, "tiles_2x2.png");
    RGBColor c;
    // Tiles cover 0 to 9 and 15 to 24 on each axis, so 2 and 17 are inside, 12 is in the gap and
    // 30 is past the last tile. Point is v, h, while GetCPixel takes h, v.
    const Point inside[] = {{2, 2}, {2, 17}, {17, 2}, {17, 17}};
    for (const Point& p : inside) {
        GetCPixel(p.h, p.v, &c);
        EXPECT_EQ(c.red, 0xFFFF);
        EXPECT_EQ(c.green, 0) << p.h << "," << p.v;
    }
    GetCPixel(12, 12, &c);
    EXPECT_EQ(c.green, 0xFFFF) << "the gap stays white";
    GetCPixel(30, 30, &c);
    EXPECT_EQ(c.green, 0xFFFF);
}

// A panel framed by its items' bounds, set off from the origin, in a list
// tiled with the origin: the panel keeps its scale and its offset in the tile.
TEST_F(PicTilesTest, DrawTiledKeepsAPanelOffsetFromTheOriginAtItsScale)
{
    auto panel = std::make_unique<PicList>(Rect{0, 0, 500, 500}, "panel");
    panel->AddPic(Block(20, 20), Rect{20, 20, 40, 40}, 0x7FFFFFFF);
    panel->SetBoundingRect(false);
    PicList outer(Rect{0, 0, 500, 500}, "outer");
    // Read before the call below, because its arguments may be evaluated in any order and
    // release() empties the pointer.
    const Rect place = panel->BoundingRect(false);
    outer.AddPic(panel.release(), place, 0x7FFFFFFF);
    outer.AddPic(Block(10, 10), Rect{0, 0, 10, 10}, 0x7FFFFFFF);
    outer.SetListTiled(true);
    World world(100, 50);
    outer.DrawTiled(true, true, 2, nullptr, false, nullptr, nullptr, nullptr);
    // The panel's block covers 20 to 39 both ways, so 19 and 41 must be white; the red at h 45, v
    // 5 comes from the second picture's tile.
    const struct {
        SInt16 h, v;
        bool red;
    } probes[] = {{5, 5, false}, {19, 19, false}, {20, 20, true}, {39, 39, true}, {41, 30, false}, {30, 41, false},
                  {45, 5, true}};
    for (const auto& p : probes) {
        RGBColor c;
        GetCPixel(p.h, p.v, &c);
        EXPECT_EQ(c.green == 0, p.red) << p.h << "," << p.v;
    }
}

TEST_F(PicTilesTest, DrawTiledLeavesOutTilesPastTheLimitAndOutsideTheClip)
{
    {
        // Tiles start at 0, 8000 and 16000. The third ends at 24000, past the 16383 limit, and is
        // not recorded, yet the reported size still counts it.
        auto list = Blocks(3, 10, 10, 8000, 10);
        Pic outer("outer");
        Rect out{};
        {
            Rect frame{0, 0, 10, 10};
            StPicOpen open(&outer, frame);
            list->DrawTiled(true, true, 3, nullptr, false, nullptr, &out, nullptr);
        }
        const std::vector<Rect> places = EmbeddedPlaces(outer);
        ASSERT_EQ(places.size(), 2u) << "the third tile would end at 24000";
        EXPECT_EQ(places[1].left, 8000);
        EXPECT_EQ(out.right, 24000) << "the size is not capped here";
    }
    {
        auto list = Blocks(4, 10, 10, 20, 20);
        Pic outer("outer");
        // The clip runs from 25 to 60 across tiles 20 wide: the first ends at 20 and the fourth
        // starts at 60, so the middle two remain.
        const Rect clip{0, 25, 15, 60};
        {
            Rect frame{0, 0, 100, 100};
            StPicOpen open(&outer, frame);
            list->DrawTiled(true, true, 4, nullptr, false, nullptr, nullptr, &clip);
        }
        const std::vector<Rect> places = EmbeddedPlaces(outer);
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(places[0].left, 20);
        EXPECT_EQ(places[1].left, 40) << "a tile only touching the clip's edge is left out";
    }
}

TEST_F(PicTilesTest, DrawTiledWithPageBreaksMovesTilesToTheNextPage)
{
    auto list = Blocks(3, 200, 200, 200, 200);
    Pic outer("outer");
    // The third tile would span 440 to 640 across the page end, so it moves to 600 and the total
    // width becomes 800.
    const SDimension16 spacing{20, 20}, page{600, 800};
    Rect out{};
    {
        Rect frame{0, 0, 10, 10};
        StPicOpen open(&outer, frame);
        list->DrawTiled(true, true, 3, &spacing, true, &page, &out, nullptr);
    }
    const std::vector<Rect> places = EmbeddedPlaces(outer);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[2].left, 600);
    EXPECT_EQ(out, (Rect{0, 0, 200, 800}));
}

TEST_F(PicTilesTest, DrawTiledChecksAndEmptyLists)
{
    PicList empty(Rect{0, 0, 10, 10}, "empty");
    Rect out{1, 2, 3, 4};
    Pic outer("outer");
    {
        Rect frame{0, 0, 10, 10};
        StPicOpen open(&outer, frame);
        // For an empty list, page breaks without a page size raise nothing, the record does not
        // grow and out keeps its values. With two items the same arguments fail the check further
        // down.
        const std::string before = RecordOf(outer);
        empty.DrawTiled(true, true, 0, nullptr, true, nullptr, &out, nullptr);
        EXPECT_EQ(RecordOf(outer), before);
    }
    EXPECT_EQ(out, (Rect{1, 2, 3, 4}));
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());

    auto list = Blocks(2, 10, 10, 10, 10);
    EXPECT_THROW(list->DrawTiled(true, true, 0, nullptr, true, nullptr, &out, nullptr), LException);
    ASSERT_FALSE(TheFailedCheckDouble().reports.empty());
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "pageSize");

    PicList many(Rect{0, 0, 1, 1}, "many");
    // A thousand items, one per line, reach the limit: counting rows gives 1000 columns, counting
    // columns gives 1000 rows, and each direction has its own check.
    for (int i = 0; i < 1000; ++i) many.AddPic(new Pic, Rect{}, 0x7FFFFFFF);
    EXPECT_THROW(many.DrawTiled(true, false, 1, nullptr, false, nullptr, &out, nullptr), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "nCols < MAXCOLS");
    EXPECT_THROW(many.DrawTiled(true, true, 1, nullptr, false, nullptr, &out, nullptr), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.back().expression, "nRows < MAXROWS");
}

TEST_F(PicTilesTest, LargestTileTakesWidthAndHeightIndependently)
{
    PicList list(Rect{0, 0, 1, 1}, "l");
    EXPECT_EQ(list.LargestTile(false).width, 0);
    // The blocks are added with empty places, so the sizes come from the pictures themselves:
    // width 30 from the first, height 40 from the second.
    list.AddPic(Block(30, 5), Rect{}, 0x7FFFFFFF);
    list.AddPic(Block(10, 40), Rect{}, 0x7FFFFFFF);
    const PicGraphicSize s = list.LargestTile(false);
    EXPECT_EQ(s.width, 30);
    EXPECT_EQ(s.height, 40);
}

}  // namespace
