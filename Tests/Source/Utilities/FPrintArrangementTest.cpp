#include "Source/Data/Utilities/FPrinting.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    const char* name;
    TileArrangement arrangement;
    SDimension32 body, cell;
    long top;
    long hLeft, vLeft;
    SPoint32 origin, gap;
};

TEST(FPrintCalculateLayout, PlacesGridBySpreadAndPlacement)
{
    // TileArrangement: panels, dimension, fillAcross, shown, placement, spread
    const LayoutCase cases[] = {
        {"2x2 centred, no spread", {4, 2, true, true, 4, 0}, {500, 700}, {100, 200}, 30, 300, 300, {150, 180}, {0, 0}},
        // One row of three: the equal gap is hLeft / 2, smaller than the body height.
        {"one row, equal gaps", {3, 3, true, true, 0, 1}, {400, 700}, {100, 100}, 0, 0, 600, {0, 0}, {50, 50}},
        // Equal gaps take the smaller of the two axes' gaps.
        {"2x2 equal gaps", {4, 2, true, true, 4, 1}, {500, 900}, {100, 200}, 0, 0, 200, {0, 100}, {300, 300}},
        {"vertical spread", {4, 2, true, true, 4, 2}, {500, 700}, {100, 200}, 10, 300, 0, {150, 10}, {0, 300}},
        {"horizontal spread", {4, 2, true, true, 8, 3}, {500, 700}, {100, 200}, 10, 0, 300, {0, 310}, {300, 0}},
        {"both spreads", {4, 2, true, true, 8, 4}, {500, 700}, {100, 200}, 10, 0, 0, {0, 10}, {300, 300}},
        // Bottom right: the block's bottom lies at top + vLeft + rows x cell height.
        {"placement 8", {6, 3, true, true, 8, 0}, {500, 700}, {100, 200}, 20, 200, 300, {200, 320}, {0, 0}},
        // Two rows filled down: (4 - 1) / 2 + 1 = 2 columns.
        {"filled down", {4, 2, false, false, 0, 0}, {500, 700}, {100, 200}, 0, 300, 300, {0, 0}, {0, 0}},
        {"above 8 centres", {1, 1, true, true, 12, 0}, {500, 700}, {100, 200}, 0, 400, 500, {200, 250}, {0, 0}},
        // A spread over a single row or column leaves that axis alone.
        {"single cell spreads nothing", {1, 1, true, true, 4, 4}, {500, 700}, {100, 200}, 0, 400, 500, {200, 250}, {0, 0}},
        {"dimension 0 reads as 1", {3, 0, true, true, 0, 0}, {500, 700}, {100, 200}, 0, 400, 100, {0, 0}, {0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        long hLeft = -1, vLeft = -1;
        SPoint32 origin{-1, -1}, gap{0, 0};
        FPrint::CalculateLayout(c.body, c.cell, c.arrangement, hLeft, vLeft, origin, gap, c.top);
        EXPECT_EQ(hLeft, c.hLeft);
        EXPECT_EQ(vLeft, c.vLeft);
        EXPECT_EQ(origin.h, c.origin.h);
        EXPECT_EQ(origin.v, c.origin.v);
        EXPECT_EQ(gap.h, c.gap.h);
        EXPECT_EQ(gap.v, c.gap.v);
    }
}

TEST(FPrintCalculateLayout, GridFollowsFillDirection)
{
    const struct {
        TileArrangement arrangement;
        SInt32 columns, rows;
    } cases[] = {
        {{4, 2, true, true, 4, 0}, 2, 2},  {{7, 3, true, true, 4, 0}, 3, 3}, {{4, 2, false, false, 4, 0}, 2, 2},
        {{5, 2, false, false, 4, 0}, 3, 2}, {{0, 2, true, true, 4, 0}, 2, 1}, {{-1, 1, true, true, 4, 0}, 1, 1},
    };
    for (const auto& c : cases) {
        const auto [columns, rows] = TileGrid(c.arrangement);
        EXPECT_EQ(columns, c.columns) << c.arrangement.panels << " panels, dimension " << c.arrangement.dimension;
        EXPECT_EQ(rows, c.rows) << c.arrangement.panels << " panels, dimension " << c.arrangement.dimension;
    }
}

} // namespace
