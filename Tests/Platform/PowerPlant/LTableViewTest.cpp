// The drawn table view and its parts: where cells lie as rows and columns
// come and go, which cells a click selects, and the records cells keep.
#include "Platform/PowerPlant/LTableView.h"

#include "Platform/Framework/UEventPump.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TableViewRecord {
    SInt32 a;
    SInt32 b;
};

// Gives each test a fresh, empty table. Rows and columns count from 1, and {0, 0} stands for no
// cell.
class TableViewPartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SPaneInfo pane;
        pane.width = 100;
        pane.height = 50;
        SViewInfo view;
        view.imageSize = {100, 50};
        fTable = std::make_unique<LTableView>(pane, view);
        // 60 and 16 are the default column width and row height, which the bounds and hits
        // expected further down build on.
        fTable->SetTableGeometry(new LTableMultiGeometry(fTable.get(), 60, 16));
        fTable->SetTableSelector(new LTableMultiSelector(fTable.get()));
        fTable->SetTableStorage(new LTableArrayStorage(fTable.get(), sizeof(TableViewRecord)));
    }
    void Put(UInt32 row, UInt32 col, SInt32 a)
    {
        TableViewRecord r{a, -a};
        fTable->SetCellData({row, col}, &r, sizeof(r));
    }
    // The size goes in as the room there is and comes back as the bytes the cell gave. A cell
    // outside the table gives another size and so -1; -999 would mean a full size with nothing
    // written.
    SInt32 Get(UInt32 row, UInt32 col)
    {
        TableViewRecord r{-999, 0};
        UInt32 size = sizeof(r);
        fTable->GetCellData({row, col}, &r, size);
        return size == sizeof(r) ? r.a : -1;
    }
    // Walks from {0, 0}, which is before the first cell going forward and past the last going
    // backwards. The call moves c to the cell it found, so c must carry over from one round to the
    // next.
    std::vector<STableCell> Selected(bool backwards = false)
    {
        std::vector<STableCell> cells;
        STableCell c = {0, 0};
        while (backwards ? fTable->GetPreviousSelectedCell(c) : fTable->GetNextSelectedCell(c)) cells.push_back(c);
        return cells;
    }
    static SMouseDownEvent Click(UInt16 modifiers)
    {
        SMouseDownEvent e{};
        e.macEvent.modifiers = modifiers;
        return e;
    }
    std::unique_ptr<LTableView> fTable;
};

TEST_F(TableViewPartsTest, CellsMoveAsRowsAndColumnsAreInsertedAndRemoved)
{
    fTable->InsertRows(2, 0);
    fTable->InsertCols(2, 0);
    for (UInt32 r = 1; r <= 2; ++r)
        for (UInt32 c = 1; c <= 2; ++c) Put(r, c, SInt32(r * 10 + c));
    fTable->InsertRows(1, 1);   // a new row 2
    fTable->InsertCols(1, 0);   // a new column 1
    UInt32 rows = 0, cols = 0;
    fTable->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(cols, 3u);
    // Row by row: the old row 1 has moved to columns 2 and 3, the new row 2 is zeros, and the old
    // row 2 is now row 3.
    const std::vector<SInt32> expected = {0, 11, 12, 0, 0, 0, 0, 21, 22};
    std::vector<SInt32> got;
    for (UInt32 r = 1; r <= 3; ++r)
        for (UInt32 c = 1; c <= 3; ++c) got.push_back(Get(r, c));
    EXPECT_EQ(got, expected);

    // The arguments are how many and the first to go. Removing the new row 2 and the new column 1
    // brings 21 back to row 2, column 1.
    fTable->RemoveRows(1, 2);
    fTable->RemoveCols(1, 1);
    EXPECT_EQ(Get(2, 1), 21);
    EXPECT_EQ(Get(1, 2), 12);
    EXPECT_EQ(Get(3, 1), -1);   // outside the table: no record
    fTable->RemoveRows(5, 1);   // more than there are
    fTable->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(cols, 2u);
}

TEST_F(TableViewPartsTest, InsertedRowsTakeTheGivenRecord)
{
    fTable->InsertCols(2, 0);
    TableViewRecord fill{7, 8};
    fTable->InsertRows(2, 0, &fill, sizeof(fill));
    EXPECT_EQ(Get(1, 1), 7);
    EXPECT_EQ(Get(2, 2), 7);
}

TEST_F(TableViewPartsTest, GeometryKeepsEachSizeAndFindsCells)
{
    fTable->InsertRows(3, 0);
    fTable->InsertCols(3, 0);
    // The size comes first, then the first and last column it applies to. Columns are now 60, 100
    // and 0 wide, rows 20, 16 and 16 high.
    fTable->SetColWidth(100, 2, 2);
    fTable->SetColWidth(0, 3, 3);
    fTable->SetRowHeight(20, 1, 1);
    SInt32 l, t, r, b;
    fTable->GetImageCellBounds({2, 2}, l, t, r, b);
    EXPECT_EQ((std::vector<SInt32>{l, t, r, b}), (std::vector<SInt32>{60, 20, 160, 36}));
    struct Hit {
        SInt32 h, v;
        bool hits;
        STableCell cell;
    };
    // A cell owns its left and top edges but not its right and bottom ones: h 59 is column 1, 60
    // is column 2. The table ends at 160 by 52, and column 3, with no width, can't be hit.
    const Hit hits[] = {
        {0, 0, true, {1, 1}}, {59, 19, true, {1, 1}}, {60, 20, true, {2, 2}},
        {159, 51, true, {3, 2}}, {160, 10, false, {0, 0}}, {10, 52, false, {0, 0}}, {-1, 5, false, {0, 0}},
    };
    for (const Hit& h : hits) {
        STableCell cell = {0, 0};
        EXPECT_EQ(fTable->GetCellHitBy({h.h, h.v}, cell), h.hits) << h.h << "," << h.v;
        if (h.hits) {
            EXPECT_EQ(cell, h.cell) << h.h << "," << h.v;
        }
    }
    // A new column takes the default width and moves the ones after it.
    fTable->InsertCols(1, 1);
    EXPECT_EQ(fTable->GetColWidth(2), 60);
    EXPECT_EQ(fTable->GetColWidth(3), 100);
    STableCell topLeft, botRight;
    // Rect runs top, left, bottom, right. Columns now end at 60, 120 and 220, so 100 falls in
    // column 2; rows end at 20, 36 and 52, so 50 falls in row 3.
    ASSERT_TRUE(fTable->FetchIntersectingCells(Rect{0, 0, 50, 100}, topLeft, botRight));
    EXPECT_EQ(topLeft, (STableCell{1, 1}));
    EXPECT_EQ(botRight, (STableCell{3, 2}));
}

TEST_F(TableViewPartsTest, ClicksSelectExtendAndToggle)
{
    fTable->InsertRows(3, 0);
    fTable->InsertCols(3, 0);
    LTableSelector* selector = fTable->GetTableSelector();
    selector->ClickSelect({1, 1}, Click(0));
    selector->ClickSelect({2, 2}, Click(shiftKey));   // the block from the anchor
    EXPECT_EQ(Selected().size(), 4u);
    selector->ClickSelect({3, 3}, Click(cmdKey));     // one more cell
    selector->ClickSelect({1, 1}, Click(cmdKey));     // toggled off
    EXPECT_EQ(Selected(), (std::vector<STableCell>{{1, 2}, {2, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(Selected(true), (std::vector<STableCell>{{3, 3}, {2, 2}, {2, 1}, {1, 2}}));
    selector->ClickSelect({3, 1}, Click(0));          // a plain click replaces
    EXPECT_EQ(Selected(), (std::vector<STableCell>{{3, 1}}));
    EXPECT_EQ(fTable->GetFirstSelectedCell(), (STableCell{3, 1}));

    // Selection follows inserted and removed rows.
    fTable->InsertRows(1, 0);
    EXPECT_EQ(Selected(), (std::vector<STableCell>{{4, 1}}));
    fTable->RemoveRows(1, 4);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(fTable->GetFirstSelectedCell(), (STableCell{0, 0}));
}

}  // namespace
