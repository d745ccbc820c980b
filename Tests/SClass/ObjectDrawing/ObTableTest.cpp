/*
 * Small grids are built and their geometry, members, selection, commands and drawing are checked
 * against worked numbers. Members accepted by AssignItemToTable belong to the grid; those cut off
 * by a smaller size go to the view, which deletes them. With a pen of 1, a cell's content starts 3
 * pixels in from the top and left and ends 2 before the bottom and right, so a row or column needs
 * 5 pixels beyond its content. The drawing tests run Draw inside Record and examine the entries it
 * collects.
 */
#include "SClass/ObjectDrawing/ObTable.h"

#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using obtest::NewShape;
using obtest::R;
using obtest::Shape;

namespace {

struct GridView : ObDrawView {
    ~GridView() override { DeleteAllDrawObjects(); }
};

// A member that notes its own destruction.
class Watched : public Shape {
public:
    // The counter belongs to the test and must outlive the member, so it is declared before the
    // grid.
    explicit Watched(int* deaths) : fDeaths(deaths) {}
    ~Watched() override { ++*fDeaths; }

private:
    int* fDeaths;
};

Watched* NewWatched(Rect bounds, int* deaths)
{
    Watched* w = new Watched(deaths);
    w->SetBounds(bounds);
    return w;
}

// A grid owned by the test, top-left at (0, 0), line width 1 and black.
std::unique_ptr<ObTable> MakeGrid(ObDrawView* view, long rows, long cols)
{
    // The grid is not added to the view: both the view and this pointer would then delete it.
    return std::make_unique<ObTable>(view, Point{0, 0}, rows, cols, false);
}

std::vector<SInt32> Offsets(std::initializer_list<SInt32> v) { return v; }

bool SameRect(const Rect& a, const Rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Each offset is the far edge of a row or column, measured from the grid's corner. The bounds add
// the pen width of 1: 135 + 1 = 136 across and 40 + 1 = 41 down.
TEST(ObTableTest, NewGridHasDefaultCellsAndIsSelected)
{
    ObTable grid(nullptr, Point{0, 0}, 2, 3, false);
    EXPECT_EQ(grid.RowOffsets(), Offsets({20, 40}));
    EXPECT_EQ(grid.ColumnOffsets(), Offsets({45, 90, 135}));
    EXPECT_EQ(grid.GetBounds().right - grid.GetBounds().left, 136);
    EXPECT_EQ(grid.GetBounds().bottom - grid.GetBounds().top, 41);
    EXPECT_TRUE(SameRect(grid.GetCellContentRect(0, 0), R(3, 3, 18, 43)));
    EXPECT_TRUE(SameRect(grid.GetCellRect(1, 2), R(20, 90, 40, 135)));
    EXPECT_TRUE(grid.GetSelect());
}

// Half the size is taken off the point, rounded down: 41 / 2 = 20 in height and 136 / 2 = 68 in
// width.
TEST(ObTableTest, CentredGridIsPlacedAroundThePoint)
{
    ObTable grid(nullptr, Point{100, 200}, 2, 3, true);
    EXPECT_TRUE(SameRect(grid.GetBounds(), R(100 - 20, 200 - 68, 100 - 20 + 41, 200 - 68 + 136)));
}

// The two axes are answered apart. At h 44 the point lies past the first column's content, which
// ends at 43, so the column comes back as 3, the column count, while the row is still 0. At v 19
// it is the row that comes back as its count, 2.
TEST(ObTableTest, PointsOnMarginsBelongToNoCellButNearADivider)
{
    ObTable grid(nullptr, Point{0, 0}, 2, 3, false);
    struct Case {
        SInt16 h, v;
        bool inCell;
        long row, col;
    } cases[] = {
        {3, 3, true, 0, 0},    {43, 18, true, 0, 0}, {44, 10, false, 0, 3}, {48, 10, true, 0, 1},
        {2, 10, false, 0, 3},  {50, 19, false, 2, 1}, {133, 38, true, 1, 2}, {200, 10, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        long row = -9, col = -9;
        EXPECT_EQ(grid.PointToCell(Point{c.v, c.h}, row, col), c.inCell);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
    // The first divider is at 45 and reaches 2 pixels to each side. That overlaps the content of
    // cell (0, 0), which still includes 43.
    for (SInt16 h = 43; h <= 47; ++h) {
        long col = -1;
        EXPECT_TRUE(grid.CursorOnColumnDivider(Point{10, h}, col)) << h;
        EXPECT_EQ(col, 0);
    }
    long col = -1, row = -1;
    EXPECT_FALSE(grid.CursorOnColumnDivider(Point{10, 42}, col));
    EXPECT_TRUE(grid.CursorOnColumnDivider(Point{10, 136}, col));   // the outer edge counts
    EXPECT_EQ(col, 2);
    EXPECT_TRUE(grid.CursorOnRowDivider(Point{39, 10}, row));
    EXPECT_EQ(row, 1);
    // A table point is relative to the grid's corner.
    ObTable moved(nullptr, Point{50, 60}, 1, 1, false);
    EXPECT_EQ(moved.TablePoint(Point{55, 70}).h, 10);
    EXPECT_EQ(moved.TablePoint(Point{55, 70}).v, 5);
}

TEST(ObTableTest, InvisibleLinesMakeNarrowerSteps)
{
    ObTable grid(nullptr, Point{0, 0}, 1, 1, false);
    grid.SetLineColor(gColorOfNoFill);
    EXPECT_EQ(grid.PenWidth(), 0);
    grid.ResizeTableTo(2, 3);
    // Rows and columns added take the last one's size: rebuild from a grid
    // made without a pen to see the bare steps.
    grid.SetCellDimensionsFromList(Point{0, 0});
    // Without members each step is 9; with a pen of 1 it is 10, as the empty rows in the transpose
    // test show.
    EXPECT_EQ(grid.RowOffsets(), Offsets({9, 18}));
    EXPECT_EQ(grid.ColumnOffsets(), Offsets({9, 18, 27}));
}

// The request for 0 rows gives 1, and the one for 500 columns gives 100. The member in (2, 1) then
// lies outside and goes to the view without a container, while the one in (0, 0) stays.
TEST(ObTableTest, ResizingLimitsUserCountsAndFreesCutMembers)
{
    GridView view;
    auto grid = MakeGrid(&view, 3, 2);
    Shape* kept = NewShape(R(0, 0, 5, 5));
    Shape* cut = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(kept, 0, 0), 0);
    ASSERT_EQ(grid->AssignItemToTable(cut, 2, 1), 0);
    grid->ResizeTableTo(0, 500);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->ColumnCount(), 100);
    ASSERT_EQ(grid->ColumnOffsets().size(), 100u);
    EXPECT_EQ(grid->ColumnOffsets()[99] - grid->ColumnOffsets()[98], 45);   // as wide as the last
    EXPECT_EQ(grid->MemberCt(), 1);
    EXPECT_EQ(kept->GetContainer(), grid.get());
    EXPECT_EQ(cut->GetContainer(), nullptr);
    EXPECT_TRUE(view.Objects().ExistsInList(cut));
    EXPECT_EQ(grid->GetBounds().bottom - grid->GetBounds().top, 21);
}

TEST(ObTableTest, AGridOfMoreRowsThanTheLimitKeepsThem)
{
    GridView view;
    auto grid = MakeGrid(&view, 150, 1);
    // The constructor takes 150 rows although a resize stops at 100. Asking for the number already
    // there leaves it alone; otherwise a change of columns would cut 50 rows and their members.
    grid->ResizeTableTo(150, 3);   // columns only
    EXPECT_EQ(grid->RowCount(), 150);
    EXPECT_EQ(grid->ColumnCount(), 3);

    // Full: growth would need row 151, which is refused without cutting.
    auto full = MakeGrid(&view, 120, 1);
    std::vector<Shape*> members;
    for (long r = 0; r < 120; ++r) {
        members.push_back(NewShape(R(0, 0, 5, 5)));
        ASSERT_EQ(full->AssignItemToTable(members.back(), r, 0), 0);
    }
    long row = 0, col = 0;
    EXPECT_FALSE(full->GetNextEmptyCell(row, col, true));
    EXPECT_EQ(full->RowCount(), 120);
    EXPECT_EQ(full->MemberCt(), 120);

    // The user asking for more rows than the limit gets the limit.
    SInt32 rows = 500;
    EXPECT_TRUE(grid->SetAttribute(static_cast<ObAttribute>(kObAttrRowCount), &rows));
    EXPECT_EQ(grid->RowCount(), 100);
}

// The scan starts at the given cell itself, so (0, 0) is its own answer, while (0, 1) passes two
// filled cells and stops at (1, 1). Negative numbers start at 0. A column past the edge moves on
// to the next row, so (1, 5) leads to row 2, which has to be added. That case is last because it
// leaves the grid with 3 rows.
TEST(ObTableTest, NextEmptyCellScansRowByRowAndGrowsWhenAsked)
{
    auto grid = MakeGrid(nullptr, 2, 2);
    ASSERT_EQ(grid->AssignItemToTable(NewShape(R(0, 0, 5, 5)), 0, 1), 0);
    ASSERT_EQ(grid->AssignItemToTable(NewShape(R(0, 0, 5, 5)), 1, 0), 0);
    struct Case {
        long row, col;
        bool grow, found;
        long outRow, outCol;
        long rowsAfter;
    } cases[] = {
        {0, 0, false, true, 0, 0, 2},   {0, 1, false, true, 1, 1, 2}, {-3, -1, false, true, 0, 0, 2},
        {1, 5, false, false, 2, 0, 2},  {1, 5, true, true, 2, 0, 3},
    };
    for (const Case& c : cases) {
        long row = c.row, col = c.col;
        EXPECT_EQ(grid->GetNextEmptyCell(row, col, c.grow), c.found) << c.row << "," << c.col;
        if (c.found) {
            EXPECT_EQ(row, c.outRow);
            EXPECT_EQ(col, c.outCol);
        }
        EXPECT_EQ(grid->RowCount(), c.rowsAfter);
    }
}

// The result is 0 when the item is taken, -1 for a cell outside the grid and -2 for an occupied
// one. A refusal leaves the bounds of both item and grid as they were.
TEST(ObTableTest, AssigningRefusesOutsideAndOccupiedCellsUnchanged)
{
    auto grid = MakeGrid(nullptr, 2, 3);
    Shape* first = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(first, 1, 2), 0);
    EXPECT_EQ(first->GetContainer(), grid.get());
    // Force resize fills the content area.
    EXPECT_TRUE(SameRect(first->GetBounds(), R(23, 93, 38, 133)));

    // This shape lives on the stack, which works because a refused item stays with the caller; a
    // grid that accepted it would try to delete it.
    Shape other;
    other.SetBounds(R(7, 7, 9, 9));
    const Rect before = grid->GetBounds();
    EXPECT_EQ(grid->AssignItemToTable(&other, 1, 2), -2);
    EXPECT_EQ(grid->AssignItemToTable(&other, 2, 0), -1);
    EXPECT_EQ(grid->AssignItemToTable(&other, 0, -1), -1);
    EXPECT_EQ(grid->MemberCt(), 1);
    EXPECT_EQ(other.GetContainer(), nullptr);
    EXPECT_TRUE(SameRect(other.GetBounds(), R(7, 7, 9, 9)));
    EXPECT_TRUE(SameRect(grid->GetBounds(), before));
    EXPECT_EQ(grid->GetObjectInCell(1, 2, nullptr), first);
    // Points are given as v, h. The member spans 93 to 133 across, so h 100 hits it; h 90 is
    // inside the cell but in its margin, and the call returns null.
    Point inside{30, 100}, outside{30, 90};
    EXPECT_EQ(grid->GetObjectInCell(1, 2, &inside), first);
    EXPECT_EQ(grid->GetObjectInCell(1, 2, &outside), nullptr);
}

// A centred 10 by 10 member gets top 3 + (15 - 10) / 2 = 5 and left 3 + (40 - 10) / 2 = 18. A 30
// by 60 member is larger than the content area both ways, so it starts at (3, 3) whatever the
// justification and hangs out to the right and below.
TEST(ObTableTest, JustifiedMembersKeepTheirSizeAndNeverHangLeftOrAbove)
{
    struct Case {
        EJustificationT h;
        EVertJustificationT v;
        Rect member;   // size only
        Rect expected;
    } cases[] = {
        // Content area of (0, 0) is (3, 3, 18, 43).
        {kJustifyCenter, kObJustVCentre, R(0, 0, 10, 10), R(5, 18, 15, 28)},
        {kJustifyLeft, kObJustTop, R(0, 0, 10, 10), R(3, 3, 13, 13)},
        {kJustifyRight, kObJustBottom, R(0, 0, 10, 10), R(8, 33, 18, 43)},
        {kJustifyCenter, kObJustVCentre, R(0, 0, 30, 60), R(3, 3, 33, 63)},
        {kJustifyRight, kObJustBottom, R(0, 0, 30, 60), R(3, 3, 33, 63)},
    };
    for (const Case& c : cases) {
        auto grid = MakeGrid(nullptr, 2, 3);
        grid->SetTableAttributes(false, false, c.h, c.v);
        Shape* m = NewShape(c.member);
        ASSERT_EQ(grid->AssignItemToTable(m, 0, 0), 0);
        EXPECT_TRUE(SameRect(m->GetBounds(), c.expected))
            << int(c.h) << int(c.v) << ": " << m->GetBounds().top << "," << m->GetBounds().left << ","
            << m->GetBounds().bottom << "," << m->GetBounds().right;
    }
    // A member squeezed to 4 pixels or less takes the whole cell instead.
    auto grid = MakeGrid(nullptr, 1, 1);
    grid->SetTableAttributes(false, false, kJustifyCenter, kObJustVCentre);
    // The height of 3 is enough for this, though the width is 20. The bounds become those of the
    // cell rectangle, margins included.
    Shape* thin = NewShape(R(0, 0, 3, 20));
    ASSERT_EQ(grid->AssignItemToTable(thin, 0, 0), 0);
    EXPECT_TRUE(SameRect(thin->GetBounds(), R(0, 0, 20, 45)));
}

// A width of 20 needs 25 and fits in 45, so nothing moves. A width of 70 needs 75: column 1 then
// runs from 45 to 120, and the column after it moves along to 165 with its own width kept. Heights
// of 10 need 15, less than the 20 there are.
TEST(ObTableTest, DynamicSizingWidensColumnsButNeverShrinks)
{
    auto grid = MakeGrid(nullptr, 2, 3);
    grid->SetTableAttributes(true, false, kJustifyCenter, kObJustVCentre);
    ASSERT_EQ(grid->AssignItemToTable(NewShape(R(0, 0, 10, 20)), 0, 0), 0);
    EXPECT_EQ(grid->ColumnOffsets(), Offsets({45, 90, 135}));
    ASSERT_EQ(grid->AssignItemToTable(NewShape(R(0, 0, 10, 70)), 1, 1), 0);
    EXPECT_EQ(grid->ColumnOffsets(), Offsets({45, 120, 165}));
    EXPECT_EQ(grid->RowOffsets(), Offsets({20, 40}));
    EXPECT_EQ(grid->GetBounds().right, 166);
}

// The target leaves 60 for content after the pen and three times 5 for margins, so each column
// gets 20 and is 25 wide. Two rows would share 6, but each gets no less than 5 and so is 10 high,
// which makes the grid 20 high instead of the 17 asked for.
TEST(ObTableTest, ResizingTheWholeGridScalesContentWithAFloor)
{
    auto grid = MakeGrid(nullptr, 2, 3);
    Shape* m = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(m, 0, 1), 0);
    // Content width 120 -> 60: each column 40 -> 20; height content 30 -> 6: floor 5.
    const Rect target = R(10, 10, 10 + 1 + 10 + 6, 10 + 1 + 15 + 60);
    grid->SetBounds(target);
    EXPECT_EQ(grid->ColumnOffsets(), Offsets({25, 50, 75}));
    EXPECT_EQ(grid->RowOffsets(), Offsets({10, 20}));
    EXPECT_TRUE(SameRect(grid->GetBounds(), R(10, 10, 30, 85)));
    // The member follows its cell.
    EXPECT_TRUE(SameRect(m->GetBounds(), R(13, 38, 18, 58)));
}

// Selecting all three rows still leaves one, but without members: the one in row 2 is destroyed,
// and no cell stays selected.
TEST(ObTableTest, DeletingRowsNeverRemovesTheLastAndKeepsOthersInOrder)
{
    GridView view;
    int deaths = 0;
    {
        auto grid = MakeGrid(&view, 3, 2);
        for (long r = 0; r < 3; ++r) grid->SelectCell(r, 0);
        ASSERT_EQ(grid->AssignItemToTable(NewWatched(R(0, 0, 5, 5), &deaths), 2, 1), 0);
        grid->DeleteSelectedRows(true);
        EXPECT_EQ(grid->RowCount(), 1);
        EXPECT_EQ(grid->MemberCt(), 0);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(grid->SelectedCellCount(), 0);
    }

    auto big = MakeGrid(&view, 310, 1);
    Shape* between = NewShape(R(0, 0, 5, 5));
    Shape* below = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(big->AssignItemToTable(between, 100, 0), 0);
    ASSERT_EQ(big->AssignItemToTable(below, 305, 0), 0);
    // The rows are selected out of order, and removing one must not upset the numbers of the
    // others. The member in row 100 loses rows 2 and 40 above it and ends at 98; the one in row
    // 305 loses three and ends at 302.
    big->SelectCell(40, 0);
    big->SelectCell(2, 0);
    big->SelectCell(300, 0);
    big->DeleteSelectedRows(true);
    EXPECT_EQ(big->RowCount(), 307);
    ObTableCell cell{};
    EXPECT_TRUE(big->GetTableCell(98, 0, cell));
    EXPECT_EQ(cell.fObject, between);
    EXPECT_TRUE(big->GetTableCell(302, 0, cell));
    EXPECT_EQ(cell.fObject, below);
    EXPECT_EQ(big->RowOffsets().back(), 307 * 20);
}

// The member follows its column from 2 to 1 and is placed anew: the column begins at 45, so the
// content runs from 48 to 90 - 2 = 88.
TEST(ObTableTest, DeletingColumnsShiftsLaterColumns)
{
    auto grid = MakeGrid(nullptr, 1, 3);
    Shape* last = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(last, 0, 2), 0);
    grid->SelectCell(0, 0);
    grid->DeleteSelectedColumns(true);
    EXPECT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(grid->ColumnOffsets(), Offsets({45, 90}));
    EXPECT_EQ(grid->GetObjectInCell(0, 1, nullptr), last);
    EXPECT_TRUE(SameRect(last->GetBounds(), R(3, 48, 18, 88)));
}

// The first call finds no selected cell to start from and takes just (1, 2). The second spans the
// rectangle from there to (2, 1), four cells, although the column runs backwards. Deselecting the
// grid reaches down to its cells and to a member selected by itself.
TEST(ObTableTest, CellRangeSelectionAndDeselectingTheGrid)
{
    auto grid = MakeGrid(nullptr, 4, 4);
    Shape* m = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(m, 2, 1), 0);
    grid->SelectCellRange(1, 2);
    EXPECT_EQ(grid->SelectedCellCount(), 1);
    grid->SelectCellRange(2, 1);
    EXPECT_EQ(grid->SelectedCellCount(), 4);
    for (long r : {1, 2})
        for (long c : {1, 2}) EXPECT_TRUE(grid->CellIsSelected(r, c));
    m->Select(true);
    grid->Select(false);
    EXPECT_EQ(grid->SelectedCellCount(), 0);
    EXPECT_FALSE(m->GetSelect());
    EXPECT_FALSE(grid->GetSelect());
}

// The new grid is selected, yet without a selected cell it returns false for the commands and the
// key. With one, commands 11 to 14 are claimed but disabled, 15 is claimed and enabled, and 16 is
// left unclaimed.
TEST(ObTableTest, KeysAndCommandsActOnlyWithSelectedCells)
{
    auto grid = MakeGrid(nullptr, 2, 2);
    bool enabled = true, usesMark = true;
    UInt16 mark = 0;
    EXPECT_FALSE(grid->FindCommandStatus(15, enabled, usesMark, mark, nullptr));
    EXPECT_FALSE(usesMark);
    EventRecord backspace{};
    backspace.message = 8;
    EXPECT_FALSE(grid->HandleKeyPress(backspace));
    EXPECT_FALSE(grid->ObeyCommand(15, nullptr));

    grid->SelectCell(0, 0);
    for (SInt32 command : {11, 12, 13, 14}) {
        enabled = true;
        EXPECT_TRUE(grid->FindCommandStatus(command, enabled, usesMark, mark, nullptr));
        EXPECT_FALSE(enabled) << command;
    }
    enabled = false;
    EXPECT_TRUE(grid->FindCommandStatus(15, enabled, usesMark, mark, nullptr));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(grid->FindCommandStatus(16, enabled, usesMark, mark, nullptr));
    EventRecord letter{};
    letter.message = 'a';
    EXPECT_FALSE(grid->HandleKeyPress(letter));
}

// With no cell selected, the header flag and the column count change the grid; once cells are
// selected, the fill colour goes to their members. Values are passed by address, so the variable
// needs the type that fits the attribute: UInt8 for a flag, SInt32 for a count, RGBColor for a
// colour.
TEST(ObTableTest, AttributesReachSelectedMembersOrTheGrid)
{
    GridView view;
    auto grid = MakeGrid(&view, 2, 2);
    Shape* a = NewShape(R(0, 0, 5, 5));
    Shape* b = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(a, 0, 0), 0);
    ASSERT_EQ(grid->AssignItemToTable(b, 1, 1), 0);

    UInt8 header = 1;
    EXPECT_TRUE(grid->SetAttribute(static_cast<ObAttribute>(kObAttrFirstRowHeader), &header));
    EXPECT_TRUE(grid->FirstRowHeader());
    UInt8 probe = 0;
    EXPECT_EQ(grid->GetAttribute(static_cast<ObAttribute>(kObAttrFirstRowHeader), &probe, true), 2);
    EXPECT_EQ(grid->GetAttribute(kObAttrLinePattern, &probe, false), 0);
    SInt32 cols = 0;
    EXPECT_TRUE(grid->SetAttribute(static_cast<ObAttribute>(kObAttrColumnCount), &cols));
    EXPECT_EQ(grid->ColumnCount(), 1);   // 0 asks for the least, one column
    EXPECT_EQ(b->GetContainer(), nullptr);   // its column went back to the view
    EXPECT_TRUE(view.Objects().ExistsInList(b));

    grid->SelectCell(0, 0);
    grid->SelectCell(1, 0);   // empty: skipped
    RGBColor red{0xFFFF, 0, 0};
    EXPECT_TRUE(grid->SetAttribute(kObAttrFillColor, &red));
    EXPECT_TRUE(a->GetFillColor() == red);
    RGBColor asked{};
    EXPECT_EQ(grid->GetAttribute(kObAttrFillColor, &asked, false), 1);
    EXPECT_TRUE(asked == red);
    EXPECT_EQ(grid->GetAttribute(static_cast<ObAttribute>(kObAttrRowCount), &cols, false), 0);
}

// The member moves from (0, 2) to (2, 0). Each row or column takes its member's size plus 5, or 10
// if it has none: rows of 10, 10 and 12 + 5 = 17 end at 10, 20 and 37, and columns of 30 + 5 = 35
// and 10 end at 35 and 45.
TEST(ObTableTest, TransposeSwapsHeadersAndResizesCellsToMembers)
{
    auto grid = MakeGrid(nullptr, 2, 3);
    grid->SetHeaders(true, false);
    grid->SetTableAttributes(false, false, kJustifyLeft, kObJustTop);
    Shape* m = NewShape(R(0, 0, 12, 30));
    ASSERT_EQ(grid->AssignItemToTable(m, 0, 2), 0);
    grid->SelectCell(0, 0);
    grid->Transpose();
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->ColumnCount(), 2);
    EXPECT_FALSE(grid->FirstRowHeader());
    EXPECT_TRUE(grid->FirstColumnHeader());
    EXPECT_EQ(grid->SelectedCellCount(), 0);
    EXPECT_EQ(grid->GetObjectInCell(2, 0, nullptr), m);
    EXPECT_EQ(grid->RowOffsets(), Offsets({10, 20, 37}));
    EXPECT_EQ(grid->ColumnOffsets(), Offsets({35, 45}));
    EXPECT_TRUE(SameRect(grid->GetBounds(), R(0, 0, 37, 45)));
}

// One member that is still computing holds up placement for the whole grid, so the other keeps its
// 2 by 2 bounds. Once the byte says ready, the test reports the change again and the member fills
// its content area.
TEST(ObTableTest, ChangesWhileAMemberComputesDoNotRePlace)
{
    GridView view;
    auto grid = MakeGrid(&view, 1, 2);
    Shape* a = NewShape(R(0, 0, 5, 5));
    Shape* busy = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(a, 0, 0), 0);
    ASSERT_EQ(grid->AssignItemToTable(busy, 0, 1), 0);
    busy->SetValidityByte(kObContentComputing);
    a->SetBounds(R(0, 0, 2, 2));
    grid->MemberChanged(a);
    EXPECT_TRUE(SameRect(a->GetBounds(), R(0, 0, 2, 2)));
    busy->SetValidityByte(kObContentReady);
    grid->MemberChanged(a);
    EXPECT_TRUE(SameRect(a->GetBounds(), R(3, 3, 18, 43)));
}

// DeleteMember destroys a member at once, and the grid destroys those it still has when it goes.
// UnTable dissolves the grid instead: the member moves to the view, selected and without a
// container. The grid leaves the list, and the test does not use its pointer afterwards.
TEST(ObTableTest, MembersDieWithTheGridOrReturnWhenDissolved)
{
    int deaths = 0;
    {
        auto grid = MakeGrid(nullptr, 1, 2);
        ASSERT_EQ(grid->AssignItemToTable(NewWatched(R(0, 0, 5, 5), &deaths), 0, 0), 0);
        ASSERT_EQ(grid->AssignItemToTable(NewWatched(R(0, 0, 5, 5), &deaths), 0, 1), 0);
        Watched* gone = static_cast<Watched*>(grid->GetMember(1));
        grid->DeleteMember(gone);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(grid->MemberCt(), 1);
    }
    EXPECT_EQ(deaths, 2);

    GridView view;
    ObTable* grid = new ObTable(&view, Point{0, 0}, 1, 2, false);
    view.AddDrawObject(grid);
    Shape* m = NewShape(R(0, 0, 5, 5));
    ASSERT_EQ(grid->AssignItemToTable(m, 0, 1), 0);
    grid->UnTable();
    EXPECT_EQ(view.Objects().GetCount(), 1u);
    EXPECT_TRUE(view.Objects().ExistsInList(m));
    EXPECT_TRUE(m->GetSelect());
    EXPECT_EQ(m->GetContainer(), nullptr);
}

// The factory builds the grid from what is selected in the view. Widths of 50 and 20 become
// columns of 55 and 25, ending at 55 and 80; the taller member, 20 high, makes the row 25. Both
// objects leave the view's list, and the unselected one stays.
TEST(ObTableTest, AGridMadeOfTheSelectionTakesItsObjects)
{
    GridView view;
    Shape* left = NewShape(R(10, 10, 30, 60));
    Shape* right = NewShape(R(10, 100, 20, 120));
    Shape* loose = NewShape(R(200, 200, 210, 210));
    for (Shape* s : {left, right, loose}) view.AddDrawObject(s);
    view.SelectObject(left);
    view.SelectObject(right);
    ObDraw* made = ObDrawFoundry::InstantiateDrawObject(kObTableType, &view);
    ASSERT_NE(made, nullptr);
    ObTable* grid = static_cast<ObTable*>(made);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(grid->MemberCt(), 2);
    EXPECT_FALSE(view.Objects().ExistsInList(left));
    EXPECT_FALSE(view.Objects().ExistsInList(right));
    EXPECT_TRUE(view.Objects().ExistsInList(loose));
    EXPECT_FALSE(left->GetSelect());
    EXPECT_TRUE(grid->GetSelect());
    // Cells take their members' sizes; the grid starts at the selection's corner.
    EXPECT_EQ(grid->ColumnOffsets(), Offsets({55, 80}));
    EXPECT_EQ(grid->RowOffsets(), Offsets({25}));
    EXPECT_TRUE(SameRect(grid->GetBounds(), R(10, 10, 35, 90)));
    EXPECT_TRUE(SameRect(left->GetBounds(), R(13, 13, 33, 63)));
    // Adding the grid gives it to the view, whose destructor deletes it.
    view.AddDrawObject(grid);
}

}  // namespace

namespace {

using obtest::Only;
using obtest::Record;
using obtest::Segments;

// How many segments were drawn along the horizontal line at v (or the
// vertical line at h): one for a solid line, several for a dashed one.
int PiecesAlongRow(const std::vector<std::vector<int>>& segments, int v)
{
    int n = 0;
    // A segment is stored as h, v, h, v, so both ends must lie at v for it to count.
    for (const auto& s : segments) n += (s[1] == v && s[3] == v) ? 1 : 0;
    return n;
}

int PiecesAlongColumn(const std::vector<std::vector<int>>& segments, int h)
{
    int n = 0;
    for (const auto& s : segments) n += (s[0] == h && s[2] == h) ? 1 : 0;
    return n;
}

// A header makes just the line next to it solid, under row 0 or right of column 0. The inner line
// at 90 stays dashed in all cases, and the outer edges are one piece each. Those lie one pixel
// inside the last offset: 39 for 40 and 134 for 135.
TEST(ObTableDrawTest, InnerLinesDashedFrameAndHeaderLinesSolid)
{
    struct Case {
        bool rowHeader, columnHeader;
        int underRow0, rightOfColumn0, underRow1, rightOfColumn1;
    } cases[] = {
        // Solid lines are one segment; -1 stands for "several" (dashed).
        {false, false, -1, -1, 1, -1},
        {true, false, 1, -1, 1, -1},
        {false, true, -1, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rowHeader << c.columnHeader);
        ObTable grid(nullptr, Point{0, 0}, 2, 3, false);
        grid.Select(false);
        grid.SetHeaders(c.rowHeader, c.columnHeader);
        UInt8 dash = 3;
        ASSERT_TRUE(grid.SetAttribute(static_cast<ObAttribute>(kObAttrGridDash), &dash));
        const auto segments = Segments(Record([&] { grid.Draw(nullptr, 0, 0, 0); }));
        auto expectPieces = [](int got, int want) {
            if (want < 0)
                EXPECT_GT(got, 1);
            else
                EXPECT_EQ(got, want);
        };
        expectPieces(PiecesAlongRow(segments, 20), c.underRow0);
        expectPieces(PiecesAlongColumn(segments, 45), c.rightOfColumn0);
        expectPieces(PiecesAlongRow(segments, 39), c.underRow1);   // outer edge, one less
        expectPieces(PiecesAlongColumn(segments, 90), c.rightOfColumn1);
        EXPECT_EQ(PiecesAlongColumn(segments, 0), 1);
        EXPECT_EQ(PiecesAlongRow(segments, 0), 1);
        EXPECT_EQ(PiecesAlongColumn(segments, 134), 1);
    }
}

TEST(ObTableDrawTest, InvisibleFillAndLinesStillFrameSelectedCells)
{
    ObTable grid(nullptr, Point{10, 10}, 2, 2, false);
    grid.Select(false);
    grid.SetFillColor(gColorOfNoFill);
    grid.SetLineColor(gColorOfNoFill);
    grid.SelectCell(1, 0);
    const auto entries = Record([&] { grid.Draw(nullptr, 0, 0, 0); });
    EXPECT_TRUE(Only(entries, {"RP"}).empty());
    EXPECT_TRUE(Segments(entries).empty());
    const auto frames = Only(entries, {"RF", "XF"});
    std::vector<int> colour;
    int framed = 0;
    for (const auto& e : frames) {
        // A colour entry applies to the frames after it, so the last one seen is the colour of the
        // next frame.
        if (e.code == "XF") colour = e.v;
        if (e.code != "RF") continue;
        ++framed;
        EXPECT_EQ(colour, (std::vector<int>{0, 40000, 40000}));
        EXPECT_EQ(e.v, (std::vector<int>{30, 10, 50, 55}));   // no pen to step over
    }
    EXPECT_EQ(framed, 1);

    // A painted grid fills its bounds first.
    ObTable painted(nullptr, Point{0, 0}, 1, 1, false);
    painted.Select(false);
    const auto paint = Only(Record([&] { painted.Draw(nullptr, 0, 0, 0); }), {"RP"});
    ASSERT_EQ(paint.size(), 1u);
    EXPECT_EQ(paint[0].v, (std::vector<int>{0, 0, 21, 46}));
}

// The line pen is 1 and the frame pen 2, times the magnification, with 1 as the least. At 0.5 the
// line pen would be half a pixel and is raised to 1, so both pens have the same size.
TEST(ObTableDrawTest, PensFollowTheMagnification)
{
    struct Case {
        float magnification;
        int linePen, framePen;
    } cases[] = {{2.0f, 2, 4}, {0.5f, 1, 1}, {1.0f, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnification);
        GridView view;
        view.PokeMagnification(c.magnification);
        ObTable grid(&view, Point{0, 0}, 1, 2, false);
        grid.Select(false);
        grid.SelectCell(0, 0);
        const auto pens = Only(Record([&] { grid.Draw(nullptr, 0, 0, 0); }, Rect{0, 0, 400, 400}), {"NS"});
        bool sawLine = false, sawFrame = false;
        for (const auto& e : pens) {
            sawLine = sawLine || e.v == std::vector<int>{c.linePen, c.linePen};
            sawFrame = sawFrame || e.v == std::vector<int>{c.framePen, c.framePen};
        }
        EXPECT_TRUE(sawLine);
        EXPECT_TRUE(sawFrame);
    }
}

// A member that changes its bounds whenever it is drawn.
class Restless : public Shape {
public:
    void DrawSelf(RGBColor* c, SInt16 p, SInt16 dh, SInt16 dv) override
    {
        Shape::DrawSelf(c, p, dh, dv);
        // The change is reported from inside the grid's own Draw, when placing the member again
        // would move it in the middle of the drawing. A shape outside a grid has no container to
        // tell.
        if (ObDrawContainer* grid = GetContainer()) grid->MemberChanged(this);
    }
};

TEST(ObTableDrawTest, MembersAreClippedToTheirCellsAndChangesCounted)
{
    auto* member = new Restless;
    member->SetBounds(R(0, 0, 5, 5));
    ObTable grid(nullptr, Point{0, 0}, 1, 2, false);
    ASSERT_EQ(grid.AssignItemToTable(member, 0, 1), 0);
    const Rect placed = member->GetBounds();
    Record([&] { grid.Draw(nullptr, 0, 0, 0); });
    EXPECT_EQ(member->draws, 1);
    // Not re-placed during the drawing, and no clip left behind.
    EXPECT_TRUE(SameRect(member->GetBounds(), placed));
    EXPECT_FALSE(member->GetClipping());
}

}  // namespace

namespace {

// The two list entries are the grid and its one member, and frame receives the grid's bounds.
// Afterwards the grid is still selected, but its cell selection is gone.
TEST(ObTableDrawTest, APictureHoldsTheGridThenEachMemberWithoutSelection)
{
    ObTable grid(nullptr, Point{5, 5}, 1, 2, false);
    ASSERT_EQ(grid.AssignItemToTable(NewShape(R(0, 0, 5, 5)), 0, 1), 0);
    grid.SelectCell(0, 0);
    Rect frame{};
    std::unique_ptr<PicList> list(grid.MakePicture(frame, nullptr, false));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(SameRect(frame, grid.GetBounds()));
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_TRUE(grid.GetSelect());
    EXPECT_EQ(grid.SelectedCellCount(), 0);
}

}  // namespace
