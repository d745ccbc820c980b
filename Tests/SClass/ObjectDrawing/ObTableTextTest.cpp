// Grids of text boxes made from tab- and return-separated text.
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/Strings/SString.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ObTextTableView : public ObDrawView {
public:
    using ObDrawView::ObDrawView;
    // The body runs before the ObDrawView destructor, so the objects are deleted while the view is
    // still whole; virtual calls made later, from the base destructor, would no longer reach this
    // class.
    ~ObTextTableView() override { DeleteAllDrawObjects(); }
};

class ObTableTextTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=100,60,440,320 { }\n"));
        // The cast gives null both when nothing was read and when the object is no LWindow. A
        // fatal failure in SetUp keeps the test body from running, so the tests use mView without
        // a check.
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new ObTextTableView(PaneInfoAt('DrVw', 10, 10, 320, 240, mWindow), SViewInfo{});
    }
    LWindow* mWindow = nullptr;
    ObTextTableView* mView = nullptr;
};

// The text of a cell's box, "" for an empty cell; "*" marks a bold box.
std::string ObTextTableCell(ObTable& grid, long row, long col)
{
    // Rows and columns count from 0. An object of another kind also gives null here and reads as
    // an empty cell.
    auto* box = dynamic_cast<ObTextBox*>(grid.GetObjectInCell(row, col, nullptr));
    if (box == nullptr) return "";
    const SString text = box->GetText();
    std::string s(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
    // Bit 0 of the style is bold; other style bits are ignored. The prefix lets one string
    // comparison check both text and style.
    return (box->GetTextTraits().style & 1) ? "*" + s : s;
}

TEST_F(ObTableTextTest, TokensFillTheCellsRowByRow)
{
    // The rows in cells must all be equally long, because the column count is taken from the
    // first. Short rows are padded with "": in "ragged rows" the middle row has three tokens, so
    // "1" is followed by two empty cells.
    struct Case {
        const char* name;
        std::string text;
        unsigned char boldRow, boldColumn;
        std::vector<std::vector<std::string>> cells;   // rows of cells
    } cases[] = {
        {"no final return", "A\tB\rC", 1, 0, {{"*A", "*B"}, {"C", ""}}},
        {"two tabs leave a cell empty", "a\t\tc\rd\r", 0, 0, {{"a", "", "c"}, {"d", "", ""}}},
        {"ragged rows", "1\r2\t3\t4\r\t5\r", 0, 1, {{"*1", "", ""}, {"*2", "3", "4"}, {"", "5", ""}}},
        {"header row and column", "x\ty\rz\tw\r", 1, 1, {{"*x", "*y"}, {"*z", "w"}}},
        {"empty text", "", 1, 1, {{""}}},
        {"only returns", "\r\r", 0, 0, {{""}, {""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the grid of the case before would still be in the view, and the object
        // count of 1 below would fail.
        mView->DeleteAllDrawObjects();
        TheClipboardDouble().Reset();
        const std::string kept = "kept";
        TheClipboardDouble().Put('TEXT', kept.data(), static_cast<SInt32>(kept.size()));
        SString text(c.text.c_str());
        // With true as the last argument the point is in the view's own coordinates, vertical part
        // first. The text is passed as a variable because the call may add a return to it.
        ObTable* grid = ObTable::CreateTextTable(text, mView, Point{50, 50}, c.boldRow, c.boldColumn, true);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->RowCount(), static_cast<long>(c.cells.size()));
        ASSERT_EQ(grid->ColumnCount(), static_cast<long>(c.cells[0].size()));
        size_t members = 0;
        for (size_t r = 0; r < c.cells.size(); ++r)
            for (size_t col = 0; col < c.cells[r].size(); ++col) {
                EXPECT_EQ(ObTextTableCell(*grid, static_cast<long>(r), static_cast<long>(col)), c.cells[r][col])
                    << r << "," << col;
                // Empty cells hold no box and so are no members: "two tabs leave a cell empty" has
                // six cells but three members.
                if (!c.cells[r][col].empty()) ++members;
            }
        EXPECT_EQ(grid->MemberCt(), static_cast<SInt32>(members));
        // The text now ends with a return; the clipboard is as it was.
        ASSERT_GT(text.Length(), 0);
        // This holds for the empty text too, which gets a return and becomes a grid of one empty
        // cell.
        EXPECT_EQ(text.Data()[text.Length() - 1], '\r');
        EXPECT_EQ(TheClipboardDouble().clears, 0);
        EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], kept);
        // Added to the view, alone in its selection, at the point given.
        EXPECT_EQ(mView->Objects().GetCount(), 1);
        EXPECT_EQ(mView->NSelected(), 1);
        EXPECT_TRUE(grid->GetSelect());
        EXPECT_EQ(grid->GetBounds().top, 50);
        EXPECT_EQ(grid->GetBounds().left, 50);
        // Filled, the grid justifies and no longer grows.
        EXPECT_FALSE(grid->DynamicSizing());
        EXPECT_FALSE(grid->ForceResize());
    }
}

TEST_F(ObTableTextTest, CellsFitTheirBoxesAndEveryBoxLiesInItsCell)
{
    // The widest text of column 0 is in row 1 and that of column 1 in row 2, so column widths
    // taken from the first row would not pass.
    SString text("Name\tValue\rA rather long label\t1\rB\t123456789\r");
    ObTable* grid = ObTable::CreateTextTable(text, mView, Point{10, 20}, 1, 0, true);
    ASSERT_NE(grid, nullptr);
    const Rect g = grid->GetBounds();
    std::vector<SInt32> widest(2, 0), tallest(3, 0);
    for (long r = 0; r < 3; ++r)
        for (long c = 0; c < 2; ++c) {
            ObDraw* box = grid->GetObjectInCell(r, c, nullptr);
            ASSERT_NE(box, nullptr);
            // The box's text lies in the cell (its drawn bounds add a
            // slop on the right and below, which the cell size includes).
            const Rect b = box->GetBounds();
            Rect cell = grid->GetCellContentRect(r, c);
            // Cell rectangles are relative to the grid's top left, box bounds to the view.
            // Shifting by the grid's corner makes the two comparable.
            OffsetRect(&cell, g.left, g.top);
            EXPECT_GE(b.left, cell.left) << r << "," << c;
            EXPECT_GE(b.top, cell.top) << r << "," << c;
            EXPECT_LE(b.right, cell.right) << r << "," << c;
            EXPECT_LE(b.bottom, cell.bottom) << r << "," << c;
            // Sizes are taken from the drawn bounds, not from b, since the cells make room for the
            // slop as well.
            const Rect d = box->GetDrawBounds();
            widest[c] = std::max<SInt32>(widest[c], d.right - d.left);
            tallest[r] = std::max<SInt32>(tallest[r], d.bottom - d.top);
        }
    // Each column is as wide as its widest box, each row as tall as its tallest.
    for (long c = 0; c < 2; ++c) {
        const Rect content = grid->GetCellContentRect(0, c);
        EXPECT_EQ(content.right - content.left, widest[c]) << c;
    }
    for (long r = 0; r < 3; ++r) {
        const Rect content = grid->GetCellContentRect(r, 0);
        EXPECT_EQ(content.bottom - content.top, tallest[r]) << r;
    }
}

TEST_F(ObTableTextTest, AGlobalPointLandsWhereItPointsAtAnyMagnification)
{
    for (float m : {1.0f, 2.0f}) {
        mView->DeleteAllDrawObjects();
        mView->SetMagnification(m);
        // The vertical part comes first. At magnification 2 the point 60, 40 must give a grid with
        // top 30 and left 20; at 1 it stays 60, 40.
        Point at{60, 40};   // view-local (magnified)
        mView->LocalToPortPoint(at);
        mView->PortToGlobalPoint(at);
        SString text("a\tb\r");
        // With false the point is global, so creation has to undo both conversions above and then
        // divide by the magnification.
        ObTable* grid = ObTable::CreateTextTable(text, mView, at, 1, 0, false);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetBounds().top, static_cast<SInt16>(60 / m)) << m;
        EXPECT_EQ(grid->GetBounds().left, static_cast<SInt16>(40 / m)) << m;
    }
}

}  // namespace
