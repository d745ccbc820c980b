// A legend edits its graph's layers: the line-style menu's rules, clicks
// that select and drag rows (the layers follow), the delete keys, the
// control mark, the row style chosen from the pop-up and the cursors.
#include "Platform/Framework/LArray.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/UMouseTracking.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutView.h"
#include "Tests/Source/LayoutEditor/ChartItemDouble.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The page deletes its draw objects in its own destructor, so the chart and the legends that the
// tests add with AddDrawObject are never deleted by the tests themselves.
struct LegendRowsView : SLayoutView {
    using SLayoutView::SLayoutView;
    ~LegendRowsView() override { DeleteAllDrawObjects(); }
};

// A graph that counts how often its picture was invalidated.
class LegendRowsChart : public ChartItemDouble {
public:
    using ChartItemDouble::ChartItemDouble;
    void InvalidatePicture() override
    {
        ++invalidations;
        ChartItemDouble::InvalidatePicture();
    }
    // The layers there are, so that removing the second-last one takes the
    // legend away as on a real page.
    SInt32 GetLegendCount() override { return fLegendData != nullptr ? SInt32(fLegendData->GetCount()) : 0; }
    // MakeLegend sets this back to 0 once the layers are in place, so a test counts what its own
    // clicks and keys cause.
    int invalidations = 0;
};

// A graph of layers named "L1".. on a page in a window, with a legend of
// rows 12 high whose bounds start at top 100 (the header 103 to 115, then
// the last layer's row downwards to layer 1's).
class LegendRowEditingTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // The window is 600 wide and 500 high (100 to 700, 60 to 560), the size of the view that
        // SetUp puts at its top left corner.
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Legend\" bounds=100,60,700,560 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new LegendRowsView(PaneInfoAt('LyVw', 0, 0, 600, 500, mWindow), SViewInfo{});
        mChart = new LegendRowsChart(mView);
        mView->AddDrawObject(mChart);
    }
    void TearDown() override
    {
        // The pump holds the hand, the button and the modifier keys outside the fixture. A button
        // left down or a played hand left in place would reach the next test's tracking.
        Pump().onPump = nullptr;
        Pump().button = false;
        Pump().modifiers = 0;
        QtWindowsTest::TearDown();
    }
    // Adds layers L1, L2 and so on, then a legend tied to the chart's legend data. The height is
    // one header and one row per layer, 12 each, plus 6 for the margins: three layers give 100 +
    // 12 * 4 + 6 = 154, with the header at 103, row 2 at 115, row 1 at 127 and row 0 at 139.
    FLegendItem* MakeLegend(int layers)
    {
        for (int i = 1; i <= layers; ++i) {
            auto* layer = new LegendSpec;
            layer->name = SString(("L" + std::to_string(i)).c_str());
            layer->penWidth = 1;
            mChart->AddLayer(layer);
        }
        mChart->layerCount = layers;
        auto* legend = new FLegendItem(mView);
        mView->AddDrawObject(legend);
        // The chart has to know its legend: the test that removes the second-last layer asks it
        // for the legend afterwards and expects null.
        mChart->Hold(nullptr, legend, nullptr);
        legend->SetLegendData(mChart->GetLegendData());
        legend->SetRowHeightValue(12);
        legend->SetBounds(Rect{100, 50, SInt16(100 + 12 * (layers + 1) + 6), 250});
        mChart->invalidations = 0;
        return legend;
    }
    // Walks the layers from 1 until GetLayer gives null and puts a space after each name, which is
    // why the expected texts end in a space.
    std::string LayerNames()
    {
        std::string names;
        for (SInt32 i = 1; LegendSpec* layer = mChart->GetLayer(i); ++i)
            names += std::string(layer->name.Data(), size_t(layer->name.Length())) + " ";
        return names;
    }
    // Middle of the text of a row, in the view's coordinates.
    static Point RowPoint(FLegendItem* legend, SInt32 row)
    {
        const Rect r = legend->GetRowTextRect(row);
        // A Point takes v before h, here and in the points written out in the tests.
        return Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 20)};
    }
    // The point is a copy that the two calls convert in place, first from the view to the window
    // and then to the screen. Tracking reads the mouse in screen coordinates.
    Point Global(Point local)
    {
        mView->LocalToPortPoint(local);
        mView->PortToGlobalPoint(local);
        return local;
    }
    // The view sits at 0,0 of its window, so the same point serves as local and port position.
    // Only the screen position in macEvent needs converting.
    SMouseDownEvent Click(Point local, EventModifiers mods = 0)
    {
        SMouseDownEvent event{};
        event.whereLocal = local;
        event.wherePort = local;
        event.macEvent.what = mouseDown;
        event.macEvent.where = Global(local);
        event.macEvent.modifiers = mods;
        return event;
    }
    static EventRecord Key(UInt8 code)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = code;
        return e;
    }

    LWindow* mWindow = nullptr;
    LegendRowsView* mView = nullptr;
    LegendRowsChart* mChart = nullptr;
};

// Each case gives the values before the choice and the values wanted after it. Items 3 and 5 set
// pens of 3 and 6, item 7 toggles the fill, item 8 switches between fill only and a line, and
// items 11 and 13 set dashes of 1 and 6. A dash and an absent pen do not go together: with pen 0
// and dash 3, even item 0 raises the pen to 1.
TEST(LegendRowStyleMenu, ItemsChangePenFillAndDashByTheirRules)
{
    struct Case {
        long item;
        short pen;
        bool filled;
        short dash;
        short wantPen;
        bool wantFilled;
        short wantDash;
    };
    const Case cases[] = {
        {3, 1, false, 0, 3, false, 0},   // a pen width
        {5, 1, false, 0, 6, false, 0},
        {8, 2, false, 3, 0, true, 0},    // fill only from a dashed line
        {8, 0, true, 0, 1, false, 0},    // and again: back to a line
        {11, 0, true, 0, 1, false, 1},   // a dash on fill only needs a pen
        {7, 0, false, 0, 1, true, 0},    // filled under a new line
        {7, 2, true, 0, 2, false, 0},    // with a line the fill toggles
        {7, 2, false, 3, 2, true, 0},    // filling ends the dash
        {7, -1, false, 0, -1, true, 0},
        {6, 2, false, 3, 2, false, 3},   // separators change nothing
        {0, 0, false, 3, 1, false, 3},   // nothing chosen: the dash rule alone
        {13, 2, false, 0, 2, false, 6},
    };
    for (const Case& c : cases) {
        // SetValuesFromStyleMenu changes its arguments in place, so it works on copies of the
        // case's values.
        short pen = c.pen, dash = c.dash;
        bool filled = c.filled;
        FLegendItem::SetValuesFromStyleMenu(c.item, pen, filled, dash);
        EXPECT_EQ(pen, c.wantPen) << "item " << c.item;
        EXPECT_EQ(filled, c.wantFilled) << "item " << c.item;
        EXPECT_EQ(dash, c.wantDash) << "item " << c.item;
    }
}

TEST(LegendRowStyleMenu, TheMenuMarksTheLayersValuesOnly)
{
    MenuRef menu = GetMenu(4313);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(CountMenuItems(menu), 13);
    // Returns the numbers of the items that carry a mark, in menu order, so one comparison shows
    // both missing marks and marks left over from an earlier set-up.
    auto marked = [&]() {
        std::vector<int> items;
        for (SInt16 i = 1; i <= 13; ++i) {
            CharParameter mark = 0;
            GetItemMark(menu, i, &mark);
            if (mark != 0) items.push_back(i);
        }
        return items;
    };
    // Pen 2 marks item 2 and dash 3 marks item 12. Without a fill neither item 7 nor item 8 gets a
    // mark.
    FLegendItem::SetUpStyleMenu(menu, 2, false, 3, 0);
    EXPECT_EQ(marked(), (std::vector<int>{2, 12}));
    FLegendItem::SetUpStyleMenu(menu, 0, true, 0, 0);
    EXPECT_EQ(marked(), (std::vector<int>{8, 10})) << "the earlier marks are gone";
    // A fill together with a pen marks item 7. Item 8 stands for a fill without a line and was
    // marked by the previous set-up, where the pen was 0.
    FLegendItem::SetUpStyleMenu(menu, 6, true, 1, 0);
    EXPECT_EQ(marked(), (std::vector<int>{5, 7, 11}));
    DisposeMenu(menu);
}

TEST_F(LegendRowEditingTest, AClickInTheHeaderOrOnAnUnselectedLegendSelectsNoRow)
{
    FLegendItem* legend = MakeLegend(3);
    // Rows count from the bottom, so row 0 is layer 1. With three layers, row 2 starts right under
    // the header at 115 and row 0 lies two rows lower, at 115 + 24 = 139.
    ASSERT_EQ(legend->GetRowRect(0).top, 139);
    ASSERT_EQ(legend->GetRowRect(2).top, 115);
    // Height 105 lies in the header, which runs from 103 to 115. The second argument says whether
    // the legend was already selected before the click.
    EXPECT_FALSE(legend->ClickSelf(Click(Point{105, 120}), true));
    EXPECT_EQ(legend->GetSelectedRow(), -1);
    EXPECT_FALSE(legend->ClickSelf(Click(RowPoint(legend, 1)), false)) << "the first click selects the legend";
    EXPECT_EQ(legend->GetSelectedRow(), -1);
    EXPECT_FALSE(legend->ClickSelf(Click(Point{90, 120}), true)) << "above the legend";
}

TEST_F(LegendRowEditingTest, DraggingARowAcrossTheOthersMovesItsLayerOnePlaceAtATime)
{
    FLegendItem* legend = MakeLegend(4);
    // Layer 1 (the bottom row) is dragged to the top row and let go there.
    const Point start = RowPoint(legend, 0);
    const Point top = RowPoint(legend, 3);
    // Each step is a screen position and whether the button is still down.
    std::vector<HeadlessEventPump::HandStep> hand;
    // The hand moves 4 at a time over rows 12 high, so it stops in each row on the way and skips
    // none. From row 0 to row 3 is 36, which makes ten steps with both ends.
    for (SInt16 v = start.v; v >= top.v; v = SInt16(v - 4)) hand.push_back({Global(Point{v, start.h}), true});
    // The step with the button up ends the tracking over the top row.
    hand.push_back({Global(top), false});
    Pump().mouse = Global(start);
    Pump().button = true;
    Pump().PlayHand(hand);
    EXPECT_TRUE(legend->ClickSelf(Click(start), true));
    // L1 passes one neighbour at a time: L2 L1 L3 L4, then L2 L3 L1 L4, then L2 L3 L4 L1. The
    // others keep their order, which a plain swap of L1 and L4 would not give.
    EXPECT_EQ(LayerNames(), "L2 L3 L4 L1 ");
    EXPECT_EQ(legend->GetSelectedRow(), 3) << "the selection follows the row";
    EXPECT_EQ(mChart->invalidations, 1) << "once, on release";

    // A click on a row without moving selects it and changes nothing.
    Pump().mouse = Global(RowPoint(legend, 1));
    // With the button already up the click is over before any movement, so it selects the row
    // without dragging it.
    Pump().button = false;
    EXPECT_TRUE(legend->ClickSelf(Click(RowPoint(legend, 1)), true));
    EXPECT_EQ(legend->GetSelectedRow(), 1);
    EXPECT_EQ(LayerNames(), "L2 L3 L4 L1 ");
    EXPECT_EQ(mChart->invalidations, 1);

    // Deselecting the legend also drops its row, so a later delete key finds no row to remove.
    legend->Select(false);
    EXPECT_EQ(legend->GetSelectedRow(), -1);
}

TEST_F(LegendRowEditingTest, TheDeleteKeysRemoveTheSelectedLayerAndOtherKeysPass)
{
    FLegendItem* legend = MakeLegend(3);
    EXPECT_FALSE(legend->HandleKeyPress(Key(127))) << "no row selected";
    Pump().mouse = Global(RowPoint(legend, 1));
    ASSERT_TRUE(legend->ClickSelf(Click(RowPoint(legend, 1)), true));
    EXPECT_FALSE(legend->HandleKeyPress(Key('a')));
    // Row 1 is the middle one of three and stands for layer 2, so L2 goes.
    EXPECT_TRUE(legend->HandleKeyPress(Key(127)));
    EXPECT_EQ(LayerNames(), "L1 L3 ");
    // The selection does not pass on to a neighbour, so holding the key down cannot remove one
    // layer after another.
    EXPECT_EQ(legend->GetSelectedRow(), -1);
    EXPECT_FALSE(legend->HandleKeyPress(Key(8))) << "nothing selected any more";
}

TEST_F(LegendRowEditingTest, OptionClickRemovesAndControlClickMarksALayer)
{
    FLegendItem* legend = MakeLegend(3);
    // The modifier clicks act on the layer but return false and select no row. The second control
    // click takes the mark off again.
    EXPECT_FALSE(legend->ClickSelf(Click(RowPoint(legend, 2), controlKey), true));
    ASSERT_NE(mChart->GetLayer(3), nullptr);
    EXPECT_TRUE(mChart->GetLayer(3)->IsControl());
    EXPECT_FALSE(legend->ClickSelf(Click(RowPoint(legend, 2), controlKey), true));
    EXPECT_FALSE(mChart->GetLayer(3)->IsControl());

    EXPECT_FALSE(legend->ClickSelf(Click(RowPoint(legend, 0), optionKey), true));
    EXPECT_EQ(LayerNames(), "L2 L3 ");
    EXPECT_EQ(legend->GetSelectedRow(), -1);
}

TEST_F(LegendRowEditingTest, TheLineSampleOpensTheStyleMenuOnTheLayer)
{
    FLegendItem* legend = MakeLegend(2);
    legend->SetShowLineStyle(true);
    LegendSpec* layer = mChart->GetLayer(2);
    layer->penWidth = 2;
    layer->dashLength = 3;
    const Rect box = legend->GetLineBoxRect(1);
    // The click below lands one pixel inside the box, so the box must have a width first.
    ASSERT_LT(box.left, box.right);
    // The answer is prepared before the click because the menu opens and closes inside ClickSelf.
    // Item 8 turns the line of pen 2 and dash 3 into fill only, so pen and dash both become 0.
    TheMenuTrackerDouble().answers.Push(SInt16(8));
    EXPECT_TRUE(legend->ClickSelf(Click(Point{SInt16((box.top + box.bottom) / 2), SInt16(box.left + 1)}), true));
    EXPECT_EQ(layer->penWidth, 0);
    EXPECT_EQ(layer->dashLength, 0);
    EXPECT_EQ(layer->filled, 1);
    EXPECT_EQ(mChart->invalidations, 1);
    EXPECT_EQ(TheMenuTrackerDouble().shownItems, (std::vector<SInt16>{1}));

    // Nothing chosen: only the dash rule applies, and the picture stays.
    TheMenuTrackerDouble().answers.Push(SInt16(0));
    // Layer 1 has a pen and no dash, so the dash rule finds nothing to change and the count stays
    // at 1.
    legend->EditRowStyle(0);
    EXPECT_EQ(mChart->invalidations, 1);
    legend->EditRowStyle(5);  // no such row: no menu
}

TEST_F(LegendRowEditingTest, CursorsTellWhatAClickWouldDo)
{
    FLegendItem* legend = MakeLegend(2);
    legend->SetShowLineStyle(true);
    // A control click would take the mark off layer 1 and put one on layer 2, so the two rows show
    // different cursors, 11 and 10.
    mChart->GetLayer(1)->flags |= kLegendSpecControl;
    const Point text = RowPoint(legend, 0);
    const Rect colour = legend->GetColorBoxRect(0);
    const Rect line = legend->GetLineBoxRect(0);
    struct Case {
        const char* what;
        Point p;
        EventModifiers mods;
        bool selected;
        SInt16 cursor;
    };
    // The legend spans 100 to 154 down and 50 to 250 across. Height 101 is above the header but
    // still on the frame, and 150 is the middle of the top edge. Height 98 is outside the bounds,
    // and 101,51 lies on the top left corner.
    const Case cases[] = {
        {"not selected", text, 0, false, 0},
        {"row text", text, 0, true, 7},
        {"option", text, optionKey, true, 8},
        {"option and command", text, optionKey | cmdKey, true, 9},
        {"control on a control layer", text, controlKey, true, 11},
        {"control on layer 2", RowPoint(legend, 1), controlKey, true, 10},
        {"colour box", Point{SInt16(colour.top + 2), SInt16(colour.left + 2)}, 0, true, 1211},
        {"line box", Point{SInt16(line.top + 2), SInt16(line.left + 2)}, 0, true, 1210},
        {"header", Point{105, 150}, 0, true, 1204},
        {"top middle handle", Point{101, 150}, 0, true, 1204},
        {"on the frame", Point{101, 70}, 0, true, 1204},
        {"just outside", Point{98, 70}, 0, true, 2},
        {"corner handle", Point{101, 51}, 0, true, 2},
    };
    for (const Case& c : cases) {
        legend->Select(c.selected);
        Pump().modifiers = c.mods;
        EXPECT_EQ(legend->GetDesiredCursor(c.p, false), c.cursor) << c.what;
    }
}

TEST_F(LegendRowEditingTest, TheColourBoxPicksTheLayersLineColourFromThePalette)
{
    FLegendItem* legend = MakeLegend(2);
    GraphSpec spec;
    // The spec lives on the stack, so the pointer is cleared again before the test ends. The chart
    // outlives the spec and is deleted later with the view.
    mChart->spec = &spec;
    const RGBColor black{0, 0, 0};
    const long current = ColorToIndex(black, 13, 10, 129);
    // The palette has ten cells a row. From columns 0 to 7 the hand goes two to the right, from 8
    // and 9 two to the left, so the target stays in the same row: 13 leads to 15, 18 leads to 16.
    const long target = current % 10 < 8 ? current + 2 : current - 2;
    const Rect box = legend->GetColorBoxRect(0);
    const Point where{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)};
    // The palette opens centred on the current colour; the hand moves two
    // cells along the row and lets go there.
    const Point centre = Global(where);
    // The hand moves 12 for each cell along the row, so two cells are 24 to the right or to the
    // left.
    const Point chosen{centre.v, SInt16(centre.h + (target - current) * 12)};
    Pump().mouse = centre;
    Pump().button = true;
    Pump().PlayHand({{centre, true}, {chosen, true}, {chosen, false}});
    EXPECT_TRUE(legend->ClickSelf(Click(where), true));
    const RGBColor want = IndexToColor(target, 129);
    const RGBColor line = mChart->GetLayer(1)->lineColor;
    EXPECT_EQ(std::vector<int>({line.red, line.green, line.blue}), std::vector<int>({want.red, want.green, want.blue}));
    const RGBColor fore = spec.GetForeColor();
    EXPECT_EQ(fore.red, want.red) << "layer 1 also colours the graph";
    EXPECT_EQ(mChart->invalidations, 1);
    mChart->spec = nullptr;

    // A row past the layers does nothing.
    legend->EditRowColor(5, where);
    EXPECT_EQ(mChart->invalidations, 1);
}

TEST_F(LegendRowEditingTest, DeletingTheSecondLastLayerTakesTheLegendAwayWhileItHandlesTheKey)
{
    FLegendItem* legend = MakeLegend(2);
    Pump().mouse = Global(RowPoint(legend, 1));
    ASSERT_TRUE(legend->ClickSelf(Click(RowPoint(legend, 1)), true));
    // The legend is deleted inside its own key handling.
    EXPECT_TRUE(legend->HandleKeyPress(Key(8)));
    EXPECT_EQ(LayerNames(), "L1 ");
    EXPECT_EQ(mChart->GetLegendItem(), nullptr);
    // The pointer is stale by now, so its address is compared and the object is never touched.
    for (ArrayIndexT i = 1; i <= mView->Objects().Count(); ++i) EXPECT_NE(mView->Objects().At(i), legend);
}

}  // namespace
