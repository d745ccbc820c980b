/*
 * Checks how alignment commands become flag words and how ObDrawList turns those words into new
 * object positions. Shapes owns test objects and enters their raw pointers in a list, so a test
 * aligns through the list and then reads the new bounds in the order the shapes were given. The
 * one-axis modes are tried with expected tops and lefts, the comparator with plain differences.
 * The grid is followed in its steps: giving each object a cell, squeezing out unused rows and
 * columns, and placing the cells from the origin.
 */
#include "SClass/ObjectDrawing/ObAlign.h"

#include "SClass/ObjectDrawing/ObDrawList.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using obtest::R;
using obtest::Shape;

// Stands outside the unnamed namespace on purpose: the vector comparisons below find it through
// the namespace of ObGridCell, and argument-dependent lookup would not look into an unnamed one.
static bool operator==(const ObGridCell& a, const ObGridCell& b)
{
    return a.row == b.row && a.column == b.column;
}

namespace {

// Shapes with the given bounds, listed in the given order.
class Shapes {
public:
    // The list gets raw pointers while fShapes owns the objects. Each shape has its own
    // allocation, so the pointers in the list stay valid when the vector grows.
    explicit Shapes(std::initializer_list<Rect> bounds)
    {
        for (const Rect& r : bounds) {
            fShapes.push_back(std::make_unique<Shape>());
            fShapes.back()->SetBounds(r);
            list.Append(fShapes.back().get());
        }
    }
    // Counts from 0 in the order given to the constructor and reads the bounds at the time of the
    // call, so after Align it shows the new position.
    Rect operator[](size_t i) const { return fShapes[i]->GetBounds(); }
    std::vector<SInt16> Tops() const
    {
        std::vector<SInt16> out;
        for (const auto& s : fShapes) out.push_back(s->GetBounds().top);
        return out;
    }
    std::vector<SInt16> Lefts() const
    {
        std::vector<SInt16> out;
        for (const auto& s : fShapes) out.push_back(s->GetBounds().left);
        return out;
    }

    ObDrawList list;

private:
    std::vector<std::unique_ptr<Shape>> fShapes;
};

// Both edge flags together ask for centres: 12113 gives TopFlag and BotFlag, which the "centres"
// case of the next test places by the middles. Zero is the answer for a command without an
// alignment of its own.
TEST(ObAlignTest, CommandsMapToTheirFlags)
{
    struct Case {
        SInt32 command;
        UInt32 flags;
    } cases[] = {
        {12101, AlignHorz | LeftFlag},  {12102, AlignHorz | RightFlag}, {12103, AlignHorz | LeftFlag | RightFlag},
        {12104, DistHorz | LeftFlag},   {12111, AlignVert | TopFlag},   {12112, AlignVert | BotFlag},
        {12113, AlignVert | TopFlag | BotFlag}, {12114, DistVert | TopFlag}, {12121, AlignGrid},
        {12122, DistGrid},              {12100, 0},                      {5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AlignFlagsForCommand(c.command), c.flags) << c.command;
}

TEST(ObAlignTest, VerticalAlignmentAndDistribution)
{
    // Rectangles are top, left, bottom, right, and the tops are expected in the order of bounds,
    // not from top to bottom. In "bottoms" the lowest edge is 40, so heights 10 and 15 give 30 and
    // 25. In "stack" the tops 0, 50, 70 set the order: 0, then 0 + 20 - 1 = 19, then 19 + 10 - 1 =
    // 28.
    struct Case {
        const char* what;
        UInt32 flags;
        std::vector<Rect> bounds;
        std::vector<SInt16> tops;
    } cases[] = {
        {"tops", AlignVert | TopFlag, {R(30, 0, 40, 10), R(10, 20, 25, 30)}, {10, 10}},
        {"bottoms", AlignVert | BotFlag, {R(30, 0, 40, 10), R(10, 20, 25, 30)}, {30, 25}},
        // Heights 10 and 21 over 0..100: both centres on 50.
        {"centres", AlignVert | TopFlag | BotFlag, {R(0, 0, 10, 10), R(79, 20, 100, 30)}, {45, 40}},
        // No edge flag: stacked from the top with one pixel of overlap.
        {"stack", AlignVert, {R(50, 0, 60, 10), R(0, 20, 20, 30), R(70, 40, 75, 50)}, {19, 0, 28}},
        // By tops 10, 50, 200: the middle one goes to 10 + 0.5 x 190.
        {"distribute tops", DistVert | TopFlag, {R(10, 0, 30, 10), R(50, 0, 80, 10), R(200, 0, 240, 10)},
         {10, 105, 200}},
        // Equal gaps of (100 - 60) / 2 between heights 10, 20 and 30.
        {"distribute gaps", DistVert, {R(0, 0, 10, 10), R(40, 0, 60, 10), R(70, 0, 100, 10)}, {0, 30, 70}},
        // Two objects that fit: nothing moves.
        {"two fit", DistVert | TopFlag, {R(0, 0, 10, 10), R(50, 0, 60, 10)}, {0, 50}},
        // Two that do not fit into their span: stacked edge to edge.
        {"two overlap", DistVert | TopFlag, {R(0, 0, 30, 10), R(10, 0, 40, 10)}, {0, 30}},
        // Bottoms distributed: f = 0.5 between bottoms 20 and 120.
        {"distribute bottoms", DistVert | BotFlag, {R(0, 0, 20, 10), R(10, 0, 30, 10), R(100, 0, 120, 10)},
         {0, 50, 100}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Shape>> owned;
        ObDrawList list;
        for (const Rect& r : c.bounds) {
            owned.push_back(std::make_unique<Shape>());
            owned.back()->SetBounds(r);
            list.Append(owned.back().get());
        }
        list.Align(c.flags, false);
        std::vector<SInt16> tops;
        // Read through owned rather than through the list, so the expected order holds whatever
        // order the list has after Align.
        for (const auto& s : owned) tops.push_back(s->GetBounds().top);
        EXPECT_EQ(tops, c.tops) << c.what;
        // A vertical alignment never moves anything sideways.
        for (size_t i = 0; i < owned.size(); ++i) EXPECT_EQ(owned[i]->GetBounds().left, c.bounds[i].left) << c.what;
    }
}

TEST(ObAlignTest, HorizontalCommandsWorkOnLeftsAndRights)
{
    Shapes left({R(0, 30, 10, 40), R(20, 10, 30, 25)});
    left.list.Align(cmd_AlignLeft);
    EXPECT_EQ(left.Lefts(), (std::vector<SInt16>{10, 10}));
    EXPECT_EQ(left.Tops(), (std::vector<SInt16>{0, 20}));

    // The rightmost edge is 40, so widths 10 and 15 put the left edges at 30 and 25. Comparing
    // lefts also shows that the widths are kept.
    Shapes right({R(0, 30, 10, 40), R(20, 10, 30, 25)});
    right.list.Align(cmd_AlignRight);
    EXPECT_EQ(right.Lefts(), (std::vector<SInt16>{30, 25}));

    Shapes spread({R(0, 0, 5, 10), R(0, 30, 5, 40), R(0, 200, 5, 210)});
    spread.list.Align(cmd_DistributeHorz);
    EXPECT_EQ(spread.Lefts(), (std::vector<SInt16>{0, 100, 200}));

    // Fewer than two objects, or a command without flags: nothing moves.
    Shapes one({R(5, 5, 10, 10)});
    // A grid starts at the origin, so a single object that did get placed would show up at 0, 0
    // instead of 5, 5.
    one.list.Align(cmd_AlignToGrid);
    one.list.Align(cmd_AlignLeft);
    EXPECT_EQ(one[0], R(5, 5, 10, 10));
    Shapes two({R(5, 5, 10, 10), R(20, 30, 30, 40)});
    two.list.Align(99);
    EXPECT_EQ(two[1], R(20, 30, 30, 40));
}

TEST(ObAlignTest, ComparatorOrdersByTopOrLeftIn16Bits)
{
    Shape a, b;
    a.SetBounds(R(10, 50, 20, 60));
    b.SetBounds(R(30, 5, 40, 15));
    ObDraw* pa = &a;
    ObDraw* pb = &b;
    // Compare takes pointers to the stored pointers, hence &pa. Kind 1 compares tops, 10 - 30 =
    // -20, and false as the second argument turns the sign. Kind 2 compares lefts, 50 - 5 = 45,
    // and an unknown kind makes all objects equal.
    EXPECT_EQ(ObDrawObjectComparator(1, true).Compare(&pa, &pb, 8, 8), -20);
    EXPECT_EQ(ObDrawObjectComparator(1, false).Compare(&pa, &pb, 8, 8), 20);
    EXPECT_EQ(ObDrawObjectComparator(2, true).Compare(&pa, &pb, 8, 8), 45);
    EXPECT_EQ(ObDrawObjectComparator(3, true).Compare(&pa, &pb, 8, 8), 0);
    // The difference wraps as a 16-bit value.
    a.SetBounds(R(30000, 0, 30010, 10));
    b.SetBounds(R(-30000, 0, -29990, 10));
    // 30000 - (-30000) = 60000 comes out as -5536, so with tops this far apart the lower object
    // sorts first.
    EXPECT_EQ(ObDrawObjectComparator(1, true).Compare(&pa, &pb, 8, 8), SInt16(60000 - 65536));
}

// Copies the cells into a vector in list order, so cell i belongs to object i. LArray counts from
// 1, hence the i + 1. The rows and columns are handed back through the references.
std::vector<ObGridCell> CellsOf(ObDrawList& list, SInt32& rows, SInt32& columns)
{
    LArray cells(sizeof(ObGridCell));
    list.AssignToOptimalGrid(cells, rows, columns);
    std::vector<ObGridCell> out(cells.GetCount());
    for (UInt32 i = 0; i < cells.GetCount(); ++i) cells.FetchItemAt(static_cast<ArrayIndexT>(i + 1), &out[i]);
    return out;
}

TEST(ObAlignTest, OptimalGridFollowsWhereTheObjectsLie)
{
    SInt32 rows = 0, columns = 0;
    // Two by two, listed out of order.
    Shapes square({R(60, 60, 90, 90), R(0, 0, 30, 30), R(60, 0, 90, 30), R(0, 60, 30, 90)});
    EXPECT_EQ(CellsOf(square.list, rows, columns),
              (std::vector<ObGridCell>{{1, 1}, {0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);

    Shapes row({R(0, 0, 10, 10), R(0, 50, 10, 60), R(0, 100, 10, 110)});
    const auto cells = CellsOf(row.list, rows, columns);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(cells, (std::vector<ObGridCell>{{0, 0}, {0, 1}, {0, 2}}));

    // An empty list has no grid.
    ObDrawList none;
    // The counts are still 1 and 3 from the row above, so the zeros below show that an empty list
    // overwrites them.
    EXPECT_TRUE(CellsOf(none, rows, columns).empty());
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
}

TEST(ObAlignTest, RemovingEmptyRowsAndColumnsMakesTheIndicesDense)
{
    LArray cells(sizeof(ObGridCell));
    for (ObGridCell c : {ObGridCell{4, 0}, ObGridCell{1, 3}, ObGridCell{4, 3}}) cells.AddItem(&c);
    SInt32 rows = 6, columns = 5;
    // Rows 1 and 4 are in use and become 0 and 1; columns 0 and 3 become 0 and 1. So {4, 0} turns
    // into {1, 0} and {1, 3} into {0, 1}, and the order of the cells in the array stays.
    ObDrawList::RemoveEmptyRowsAndColumns(cells, rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    ObGridCell c;
    cells.FetchItemAt(1, &c);
    EXPECT_TRUE((c == ObGridCell{1, 0}));
    cells.FetchItemAt(2, &c);
    EXPECT_TRUE((c == ObGridCell{0, 1}));

    LArray empty(sizeof(ObGridCell));
    rows = 3;
    columns = 2;
    // With no cells every row and column is empty, so the counts passed in drop to 0.
    ObDrawList::RemoveEmptyRowsAndColumns(empty, rows, columns);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
}

TEST(ObAlignTest, GridPlacementPacksOrSpreadsFromTheOrigin)
{
    // Three columns 10 wide over a bounding width of 60: spread, the
    // columns start at 0, 10 + 10 and 20 + 2 x 10 from the origin.
    Shapes spread({R(5, 0, 15, 10), R(5, 25, 15, 35), R(5, 50, 15, 60)});
    spread.list.Align(cmd_DistributeToGrid);
    EXPECT_EQ(spread.Lefts(), (std::vector<SInt16>{0, 10, 30}));
    EXPECT_EQ(spread.Tops(), (std::vector<SInt16>{0, 0, 0}));

    // Packed: edge to edge, rows as high as their tallest object.
    Shapes packed({R(100, 100, 120, 110), R(100, 150, 110, 170), R(150, 100, 160, 130), R(150, 150, 155, 155)});
    // Column 0 is as wide as its widest object, 30, so column 1 starts at 30. Row 0 is as high as
    // its tallest, 20, so row 1 starts at 20. Each object sits at the top left of its cell and
    // keeps its own size.
    packed.list.Align(cmd_AlignToGrid);
    EXPECT_EQ(packed[0], R(0, 0, 20, 10));
    EXPECT_EQ(packed[1], R(0, 30, 10, 50));
    EXPECT_EQ(packed[2], R(20, 0, 30, 30));
    EXPECT_EQ(packed[3], R(20, 30, 25, 35));
}

}  // namespace
