// The mouse over a selected layout statistic table, driven by a scripted
// hand on the headless pump: the line tolerance at each magnification, the
// cursors, and row and column lines dragged live, as an outline and live
// turning into an outline when the window draws slowly.
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"

#include "Platform/Framework/UEventPump.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/Source/LayoutEditor/StatTables/StatTableTestSupport.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/HandServices.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The view's frame sits at (20, 30) of the port; the table at (10, 10).
constexpr SInt16 kStmDH = 20, kStmDV = 30;
constexpr SInt16 kStmTop = 10, kStmLeft = 10;
// Two rows of 20 and columns of 50 and 40 inside an outer border of 2.
constexpr SInt16 kStmBorder = 2;

// Each draw of the window takes drawTicks of the test clock.
class StmView : public ObDrawView {
public:
    ~StmView() override { DeleteAllDrawObjects(); }
    HeadlessEventPump* pump = nullptr;
    UInt32 drawTicks = 0;

protected:
    void DrawSelf() override
    {
        if (pump != nullptr)
            pump->AdvanceTicks(drawTicks);
        ObDrawView::DrawSelf();
    }
};

class StatTableMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mView.pump = mPump;
        mView.ResizeFrameTo(300, 300, false);
        mView.PlaceInSuperFrameAt(kStmDH, kStmDV, false);
        mView.Show();
    }
    void TearDown() override
    {
        mView.DeleteAllDrawObjects();
    }
    FLEStatTable* AddTable()
    {
        auto* table = new FLEStatTable(nullptr, nullptr);
        table->SetDrawView(&mView);
        auto* row = new FLEStatTableRow;
        table->AppendRow(row);
        table->AppendRow(new FLEStatTableRow(*row));
        for (const char* text : {"a", "b"}) {
            auto* column = new FLEStatTableColumn;
            column->command = text;
            table->AppendColumn(column);
        }
        table->FillStatTable(false);
        table->SetDraggedSize(true, 0, 20);
        table->SetDraggedSize(true, 1, 20);
        table->SetDraggedSize(false, 0, 50);
        table->SetDraggedSize(false, 1, 40);
        table->SetBounds(Rect{kStmTop, kStmLeft, kStmTop + 44, kStmLeft + 94});
        mView.AddDrawObject(table);
        mView.SelectDrawObject(table);
        return table;
    }
    // A model point from table coordinates (inside the border).
    static Point At(SInt16 h, SInt16 v) { return Point{SInt16(kStmTop + kStmBorder + v), SInt16(kStmLeft + kStmBorder + h)}; }
    Point LocalOf(Point model)
    {
        const float m = mView.GetPosMagnification();
        return Point{SInt16(model.v * m), SInt16(model.h * m)};
    }
    Point PortOf(Point local)
    {
        mView.LocalToPortPoint(local);
        return local;
    }
    // The button goes down at a model point and the hand moves through the
    // local (magnified) offsets from there, letting go at the last.
    SMouseDownEvent Press(Point model, std::vector<Point> offsets)
    {
        const Point from = PortOf(LocalOf(model));
        std::vector<HeadlessEventPump::HandStep> steps{{from, true}};
        for (const Point& d : offsets)
            steps.push_back({Point{SInt16(from.v + d.v), SInt16(from.h + d.h)}, true});
        steps.push_back({steps.back().mouse, false});
        mPump->mouse = from;
        mPump->button = true;
        mPump->PlayHand(steps);
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.whereLocal = LocalOf(model);
        e.wherePort = from;
        e.macEvent.where = from;
        return e;
    }

    ScopedHandServices mHand;
    HeadlessEventPump* mPump = mHand.pump;
    SwitchPreferencesDouble& mPrefs = mHand.prefs;
    StmView mView;
};

}  // namespace

TEST_F(StatTableMouseTest, LinesAreFoundWithinAToleranceThatShrinksWithMagnification)
{
    FLEStatTable* table = AddTable();
    struct Case {
        float magnification;
        SInt32 tolerance;
    } cases[] = {{1.0f, 3}, {2.0f, 1}, {0.5f, 6}};
    for (const Case& c : cases) {
        mView.PokeMagnification(c.magnification);
        EXPECT_EQ(table->LineTolerance(), c.tolerance) << c.magnification;
    }
    mView.PokeMagnification(1.0f);
    struct Where {
        SInt16 h, v;
        bool onRow;
        SInt32 rowLine;
        bool onColumn;
        SInt32 columnLine;
    } points[] = {
        {10, 20, true, 1, false, 0},   // between the rows
        {10, 22, true, 1, false, 0},   // two below it
        {10, 10, false, 0, false, 0},  // inside a cell
        {10, 1, false, 0, false, 0},   // the table's top edge is no line
        {50, 10, false, 0, true, 1},   // between the columns
        {88, 30, false, 0, true, 2},   // the right edge
    };
    for (const Where& w : points) {
        SCOPED_TRACE(std::to_string(w.h) + "," + std::to_string(w.v));
        const Point inTable{SInt16(kStmBorder + w.v), SInt16(kStmBorder + w.h)};
        SInt32 line = 0;
        EXPECT_EQ(table->CursorOnRowLine(inTable, line), w.onRow);
        if (w.onRow) {
            EXPECT_EQ(line, w.rowLine);
        }
        EXPECT_EQ(table->CursorOnColumnLine(inTable, line), w.onColumn);
        if (w.onColumn) {
            EXPECT_EQ(line, w.columnLine);
        }
    }
    EXPECT_EQ(table->GetDesiredCursor(At(10, 20), false), 7);
    EXPECT_EQ(table->GetDesiredCursor(At(50, 10), false), 6);
    EXPECT_EQ(table->GetDesiredCursor(At(25, 10), false), 1204);
    table->Select(false);
    EXPECT_EQ(table->GetDesiredCursor(At(25, 10), false), 0) << "unselected";
    EXPECT_EQ(table->GetDesiredCursor(At(25, 10), true), 1204) << "asked as if selected";
}

// However the drag is drawn, the line ends at its original size plus the
// whole way the mouse went, unmagnified.
TEST_F(StatTableMouseTest, DraggedLinesEndAtTheOriginalSizePlusTheMouseMovement)
{
    struct Case {
        const char* what;
        bool live;
        UInt32 drawTicks;
        float magnification;
        bool rows;
        std::vector<Point> offsets;   // local (v, h) from the press
        std::vector<SInt32> heights, widths;
    } cases[] = {
        {"live row", true, 0, 1.0f, true, {{4, 0}, {10, 0}}, {30, 20}, {50, 40}},
        {"outline row", false, 0, 1.0f, true, {{4, 0}, {10, 0}}, {30, 20}, {50, 40}},
        {"live, then slow: outline", true, 20, 1.0f, true, {{4, 0}, {7, 0}, {10, 0}}, {30, 20}, {50, 40}},
        {"live column at 2", true, 0, 2.0f, false, {{0, 6}, {0, 10}}, {20, 20}, {55, 40}},
        {"slow column at 2", true, 20, 2.0f, false, {{0, 6}, {0, -20}}, {20, 20}, {40, 40}},
        {"a row never closes up", false, 0, 1.0f, true, {{-40, 0}}, {6, 20}, {50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.DeleteAllDrawObjects();
        mView.PokeMagnification(c.magnification);
        mView.drawTicks = c.drawTicks;
        if (c.live)
            mPrefs.on.clear();
        else
            mPrefs.on = {"QY_NoLiveWindowResizing"};
        FLEStatTable* table = AddTable();
        pictest::World canvas(400, 400);
        const Point press = c.rows ? At(10, 20) : At(50, 10);
        EXPECT_TRUE(table->ClickSelf(Press(press, c.offsets), true));
        EXPECT_EQ(StatTableSizes(table->RowHeights()), c.heights);
        EXPECT_EQ(StatTableSizes(table->ColumnWidths()), c.widths);
    }
}
