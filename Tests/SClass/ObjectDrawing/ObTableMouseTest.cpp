// The mouse over a grid in a drawing view, driven by a scripted hand on the
// headless pump: cursors, cell selection, divider drags (live, outline and
// the fall from one to the other), double clicks and members dragged out.
// The view's frame sits away from the port's origin so that every
// conversion shows; the port is an offscreen world, so exclusive-or
// feedback left behind shows as ink.
#include "SClass/ObjectDrawing/ObTable.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Support/TextTranslationDouble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using obtest::R;

// The view's frame is 300 x 300 at (20, 30) of the port.
constexpr SInt16 kGmDH = 20, kGmDV = 30;
// The grid's top-left corner in the model.
constexpr SInt16 kGmLeft = 10, kGmTop = 10;

// A view point (model at magnification 1) from grid coordinates.
Point GmAt(SInt16 h, SInt16 v)
{
    // Point takes v before h, so the arguments are swapped here: GmAt(45, 10) gives v = 20, h =
    // 55.
    return Point{static_cast<SInt16>(kGmTop + v), static_cast<SInt16>(kGmLeft + h)};
}

// A point in grid coordinates, h first.
struct GmXY {
    SInt16 h, v;
};

// A member with a cursor of its own and counted clicks.
class GmMember : public ObRectangle {
public:
    // 99 is returned by no other object in these tests, so seeing it from the grid proves that the
    // grid asked its member.
    SInt16 GetDesiredCursor(Point, bool) override { return 99; }
    SInt32 DoDoubleClick(Point) override
    {
        // The 1 differs from the 0 that the grid's own double click paths return, so a test can
        // tell whose answer came back.
        ++doubleClicks;
        return 1;
    }
    int doubleClicks = 0;
};

// A grid that notes the ID of each information dialog asked for and answers 0, so a double click
// can be tested without anyone to dismiss a dialog.
class GmGrid : public ObTable {
public:
    using ObTable::ObTable;
    SInt32 DoInfoDlog(SInt32 id) override
    {
        infoDialogs.push_back(id);
        return 0;
    }
    std::vector<SInt32> infoDialogs;
};

// A view whose every draw of the window takes drawTicks of the test clock,
// that reads objects in, and that notes what it is asked to drag.
// The layout editor of the view: text boxes are edited only in layouts.
class GmLayoutEditor : public ObLayoutEditorLink {
public:
    FWorkspace* GetWorkspace() const override { return nullptr; }
    void QueueDragInfoRec(FlavorType, const DragInfoRec&) override {}
};

// The view is its own layout link and hands out its own layout editor. Calls that would need a
// workspace, a node or a flavor get nothing back; the rest note what was asked so that a test can
// count it.
class GmView : public ObDrawView, public ObLayoutViewLink {
public:
    // The objects go while the derived view and its editor still exist; by the time the base
    // destructor runs, both overrides and members are gone.
    ~GmView() override { DeleteAllDrawObjects(); }
    ObLayoutViewLink* GetLayoutLink() override { return this; }
    ObLayoutEditorLink* GetLayoutEditorLink() override { return &editor; }
    FWorkspace* GetLayoutWorkspace() override { return nullptr; }
    FlavorType FindGoodNodeFlavor(DragReference, ItemReference) override { return 0; }
    ObDraw* InsertNodeAt(Point&, FAnalysisNode*, bool) override { return nullptr; }
    GmLayoutEditor editor;
    HeadlessEventPump* pump = nullptr;
    // Zero makes drawing cost no time, which keeps a live drag live; a large value makes the
    // window look slow.
    UInt32 drawTicks = 0;
    int multiInfo = 0;
    // One inner list for each call of Drag, so the outer size counts the drags. The pointers are
    // not owned here.
    std::vector<std::vector<ObDraw*>> dragged;

    bool CanInsertItems() override { return true; }
    void InsertItems(char** items, bool) override { InsertObjectsFromHandle(items, true); }
    bool DoMultiItemInfoDLog() override
    {
        ++multiInfo;
        return false;
    }
    void Drag(const SMouseDownEvent&) override
    {
        // The selection is copied out at the moment of the call, because later steps may change
        // it. The list counts from 1.
        std::vector<ObDraw*> now;
        ObDrawList list = Selection();
        for (ArrayIndexT i = 1; i <= list.Count(); ++i) now.push_back(list.At(i));
        dragged.push_back(now);
    }

protected:
    void DrawSelf() override
    {
        // Time passes but nothing is drawn, so ink found on a canvas is not the view's own
        // drawing.
        if (pump) pump->AdvanceTicks(drawTicks);
    }
};

// Each test gets a fresh view with the event pump and the preferences replaced by doubles. The
// usual order in a test is to build the grid, script the hand, and then click: the script has to
// be waiting when the click starts tracking the mouse.
class ObTableMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPump = &TheEventPumpDouble();
        mPump->Reset();
        mOld = EventPumpService::Install(mPump);
        mOldPrefs = PreferencesService::Install(&mPrefs);
        // The clock stands at a known value and moves on by drawTicks with each draw, so the
        // timing of a drag does not depend on the machine.
        mPump->FixTicks(1000);
        mView.pump = mPump;
        mView.ResizeFrameTo(300, 300, false);
        mView.PlaceInSuperFrameAt(kGmDH, kGmDV, false);
        mView.Show();
    }
    void TearDown() override
    {
        // The objects are deleted while the doubles are still installed; the former services come
        // back after that.
        mView.DeleteAllDrawObjects();
        PreferencesService::Install(mOldPrefs);
        EventPumpService::Install(mOld);
        mPump->Reset();
    }
    // A rows x cols grid at (kGmLeft, kGmTop), in the view and selected.
    GmGrid* AddGrid(long rows, long cols)
    {
        // The tests rely on the default cell size of 45 x 20: a 2 x 3 grid has column dividers at
        // 45, 90 and 135 and row dividers at 20 and 40. The corner is passed v first.
        auto* grid = new GmGrid(&mView, Point{kGmTop, kGmLeft}, rows, cols, false);
        mView.AddDrawObject(grid);
        mView.SelectDrawObject(grid);
        return grid;
    }
    // Puts a new member, 20 wide and 8 high, into a cell, where it fits with room around it. The
    // grid takes the member over, so the caller keeps the pointer only for comparing.
    GmMember* PutMember(ObTable& grid, long row, long col)
    {
        auto* m = new GmMember;
        m->SetBounds(R(0, 0, 8, 20));
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value. 0 means that the cell took the member.
        EXPECT_EQ(grid.AssignItemToTable(m, row, col), 0);
        return m;
    }
    Point PortOf(Point local)
    {
        // The conversion changes its argument in place; the point is passed by value so the
        // caller's stays as it was. With the frame at (20, 30), local h = 55 becomes port h = 75.
        mView.LocalToPortPoint(local);
        return local;
    }
    Point LocalOf(Point model)
    {
        // The magnification is read at each call, so it must be set before a hand or a click is
        // built. At 2, model h = 55 becomes local h = 110.
        const float m = mView.GetPosMagnification();
        return Point{static_cast<SInt16>(model.v * m), static_cast<SInt16>(model.h * m)};
    }
    // The button goes down at a model point, the hand moves through the
    // model points and lets go at the last one.
    void Hand(Point fromModel, std::vector<Point> throughModel, EventModifiers mods = 0)
    {
        // For a drag from 45 through 55 to 65 the script has four steps: down at 45, down at 55,
        // down at 65, and up at 65. The release repeats the last point so that letting go adds no
        // movement.
        std::vector<HeadlessEventPump::HandStep> steps{{PortOf(LocalOf(fromModel)), true}};
        for (const Point& p : throughModel) steps.push_back({PortOf(LocalOf(p)), true});
        steps.push_back({steps.back().mouse, false});
        // The pump's present state is made to agree with the first step, with the button already
        // down when the click arrives.
        mPump->mouse = steps.front().mouse;
        mPump->button = true;
        mPump->modifiers = mods;
        mPump->PlayHand(steps);
    }
    // A click of the view at a model point, as the framework gives it; a
    // second apart from the one before, so no double clicks by chance.
    SMouseDownEvent Click(Point model, EventModifiers mods = 0)
    {
        mWhen += 60;
        SMouseDownEvent e{};
        e.macEvent.what = mouseDown;
        e.macEvent.modifiers = mods;
        e.macEvent.when = mWhen;
        e.whereLocal = LocalOf(model);
        e.wherePort = PortOf(e.whereLocal);
        e.macEvent.where = e.wherePort;
        return e;
    }
    // A click without moving: the button is already up again.
    void ClickAt(Point model, EventModifiers mods = 0)
    {
        // With the button up, tracking ends at once and the press counts as a click in place.
        mPump->button = false;
        mPump->modifiers = mods;
        // This goes through the view, which finds the object and knows whether it was selected
        // before. Tests that need the answer, or want to set that flag themselves, call the grid's
        // ClickSelf directly.
        mView.ClickSelf(Click(model, mods));
    }
    // Lists cells row by row and left to right within a row, so a result can be compared with a
    // written list without sorting.
    static std::vector<std::pair<long, long>> SelectedCells(const ObTable& grid)
    {
        std::vector<std::pair<long, long>> out;
        for (long r = 0; r < grid.RowCount(); ++r)
            for (long c = 0; c < grid.ColumnCount(); ++c)
                if (grid.CellIsSelected(r, c)) out.emplace_back(r, c);
        return out;
    }
    // Counts the pixels that are not pure white. Exclusive-or feedback drawn twice in the same
    // place cancels itself, so a clean drag ends at 0.
    static int Ink(const pictest::World& world)
    {
        const std::vector<UInt16> px = world.Pixels();
        int n = 0;
        // Each pixel is three 16-bit components; the bound i + 2 keeps a short tail from being
        // read as a pixel.
        for (size_t i = 0; i + 2 < px.size(); i += 3)
            n += (px[i] != 0xFFFF || px[i + 1] != 0xFFFF || px[i + 2] != 0xFFFF) ? 1 : 0;
        return n;
    }

    HeadlessEventPump* mPump = nullptr;
    IEventPump* mOld = nullptr;
    SwitchPreferencesDouble mPrefs;
    IPreferencesService* mOldPrefs = nullptr;
    GmView mView;
    UInt32 mWhen = 100000;
};

using GmOffsets = std::vector<SInt32>;

// ---- cursor -----------------------------------------------------------------------------------

TEST_F(ObTableMouseTest, CursorFollowsDividersCellsAndMembers)
{
    // 2 x 3: row dividers at 20 and 40, column dividers at 45, 90 and 135.
    GmGrid* grid = AddGrid(2, 3);
    PutMember(*grid, 1, 1);
    // Points are in grid coordinates. A divider reaches two pixels to the side: 47 is 2 from 45
    // and still gives 6, 48 is 3 away and gives 1204. The left outer edge is no divider, so 2
    // pixels from it gives the plain cell cursor, while the right outer edge at 135 does count.
    struct Case {
        const char* what;
        GmXY at;
        SInt16 cursor;
    } cases[] = {
        {"in a cell", {20, 10}, 1204},
        {"column divider", {45, 10}, 6},
        {"two pixels off it", {47, 10}, 6},
        {"three pixels off it", {48, 10}, 1204},
        {"right outer edge", {135, 10}, 6},
        {"row divider", {20, 20}, 7},
        {"where both meet the column wins", {90, 20}, 6},
        {"the left margin", {2, 10}, 1204},
        {"on the member", {70, 31}, 99},
        {"top-left handle", {0, 0}, 2},
        {"outside", {200, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(grid->GetDesiredCursor(GmAt(c.at.h, c.at.v), false), c.cursor);
    }
    // Unselected, only the flag asks for the selected grid's cursors.
    mView.UnselectAll();
    // The same point gives 0 or 6 by the flag alone, so a caller can ask for the selected cursors
    // before the grid is selected.
    EXPECT_EQ(grid->GetDesiredCursor(GmAt(45, 10), false), 0);
    EXPECT_EQ(grid->GetDesiredCursor(GmAt(45, 10), true), 6);
    // The view sets it by ID.
    grid->AdjustCursorSelf(GmAt(45, 10));
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 0);
    mView.SelectDrawObject(grid);
    grid->AdjustCursorSelf(GmAt(20, 20));
    EXPECT_EQ(UCursor::GetCurrentCursorID(), 7);
}

// ---- clicks -----------------------------------------------------------------------------------

TEST_F(ObTableMouseTest, ClicksSelectCellsByTheirModifiers)
{
    GmGrid* grid = AddGrid(3, 3);
    // A point 20 right and 10 down in the cell, well clear of the two-pixel reach of the dividers:
    // cell (1, 2) gives grid point (110, 30).
    auto cell = [](long r, long c) { return GmAt(SInt16(20 + 45 * c), SInt16(10 + 20 * r)); };
    using Cells = std::vector<std::pair<long, long>>;

    // The first click on an unselected grid selects the grid only.
    mView.UnselectAll();
    ClickAt(cell(1, 1));
    EXPECT_TRUE(grid->GetSelect());
    EXPECT_EQ(SelectedCells(*grid), Cells{});

    ClickAt(cell(1, 1));
    EXPECT_EQ(SelectedCells(*grid), (Cells{{1, 1}}));
    ClickAt(cell(0, 0));
    EXPECT_EQ(SelectedCells(*grid), (Cells{{0, 0}})) << "a plain click selects only its cell";
    ClickAt(cell(2, 2), controlKey);
    EXPECT_EQ(SelectedCells(*grid), (Cells{{0, 0}, {2, 2}})) << "Control adds";
    // Control on a selected cell takes it out and leaves the click unhandled.
    EXPECT_FALSE(grid->ClickSelf(Click(cell(2, 2), controlKey), true));
    EXPECT_EQ(SelectedCells(*grid), (Cells{{0, 0}}));
    // The span is the rectangle around the selected cell (0, 0) and the clicked cell (2, 1): rows
    // 0 to 2 by columns 0 to 1, six cells.
    ClickAt(cell(2, 1), shiftKey);
    EXPECT_EQ(SelectedCells(*grid), (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}})) << "Shift spans";

    // Pressing an unselected cell and moving leaves the press to the view.
    grid->UnselectAll();
    // The script starts with a step that does not move, then goes to (160, 60), beyond the right
    // edge at 135, so the movement can't be taken for a jitter.
    Hand(cell(1, 2), {cell(1, 2), GmAt(160, 60)});
    EXPECT_FALSE(grid->ClickSelf(Click(cell(1, 2)), true));
    EXPECT_EQ(SelectedCells(*grid), Cells{});
    // A grid that is not selected yet never takes the click, nor a margin.
    mPump->button = false;
    EXPECT_FALSE(grid->ClickSelf(Click(cell(1, 2)), false));
    // Grid point (2, 10) lies in the left margin, which belongs to no cell and to no divider, so
    // even a selected grid leaves it alone.
    EXPECT_FALSE(grid->ClickSelf(Click(GmAt(2, 10)), true));
    EXPECT_EQ(SelectedCells(*grid), Cells{});
}

// ---- dividers ---------------------------------------------------------------------------------

TEST_F(ObTableMouseTest, DividerDragsMoveLaterDividersAndStopAtTheSmallestCell)
{
    // The last two members are the expected dividers. Moving 45 to 65 shifts the later ones by the
    // same 20, giving 65, 110 and 155. A divider stops 10 past the one before it: dragging 90 to
    // 30 ends at 45 + 10 = 55, and the third follows from 135 to 100. Rows keep the same least
    // step, so 40 dragged to 0 ends at 20 + 10 = 30.
    struct Case {
        const char* what;
        bool live;
        float magnification;
        bool rows;
        GmXY from, to;
        GmOffsets columns, rowOffsets;
    } cases[] = {
        {"live right", true, 1.0f, false, {45, 10}, {65, 12}, {65, 110, 155}, {20, 40}},
        {"live far left stops at content 5", true, 1.0f, false, {45, 10}, {-80, 10}, {10, 55, 100}, {20, 40}},
        {"live second column", true, 1.0f, false, {90, 30}, {30, 30}, {45, 55, 100}, {20, 40}},
        {"live row down", true, 1.0f, true, {20, 20}, {20, 33}, {45, 90, 135}, {33, 53}},
        {"live row up stops", true, 1.0f, true, {20, 40}, {20, 0}, {45, 90, 135}, {20, 30}},
        {"outline right", false, 1.0f, false, {45, 10}, {70, 10}, {70, 115, 160}, {20, 40}},
        {"outline far left", false, 1.0f, false, {135, 10}, {0, 10}, {45, 90, 100}, {20, 40}},
        {"outline magnified", false, 2.0f, false, {45, 10}, {55, 10}, {55, 100, 145}, {20, 40}},
        {"live magnified", true, 2.0f, true, {20, 20}, {20, 30}, {45, 90, 135}, {30, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mView.DeleteAllDrawObjects();
        // Set before the hand is scripted, as the port points depend on it. The expected offsets
        // are model units: at 2 the mouse travels 20 pixels for a divider move of 10.
        mView.PokeMagnification(c.magnification);
        // Live dragging is what an empty set of switches gives; turning this switch on asks for
        // the outline from the start.
        if (c.live) mPrefs.on.clear();
        else mPrefs.on = {"QY_NoLiveWindowResizing"};
        GmGrid* grid = AddGrid(2, 3);
        // A new canvas for each case, so ink from one can't be counted in the next. At 400 x 400
        // it holds the whole view frame, which ends at (320, 330).
        pictest::World canvas(400, 400);
        const Point from = GmAt(c.from.h, c.from.v);
        mView.drawTicks = 0;
        // One stop halfway along h and then the target, so the drag has an intermediate position
        // whose feedback must also be taken away.
        Hand(from, {GmAt(SInt16((c.from.h + c.to.h) / 2), c.to.v), GmAt(c.to.h, c.to.v)});
        EXPECT_TRUE(grid->ClickSelf(Click(from), true));
        EXPECT_EQ(grid->ColumnOffsets(), c.columns);
        EXPECT_EQ(grid->RowOffsets(), c.rowOffsets);
        // The bounds include the line of the last divider, hence the extra 1: a last offset of 155
        // makes a grid 156 wide.
        EXPECT_EQ(grid->GetBounds().right - grid->GetBounds().left, c.columns.back() + 1) << "the grid follows";
        EXPECT_EQ(grid->GetBounds().bottom - grid->GetBounds().top, c.rowOffsets.back() + 1);
        EXPECT_EQ(Ink(canvas), 0) << "feedback left on screen";
        EXPECT_EQ(SelectedCells(*grid).size(), 0u) << "a divider drag selects no cell";
    }
}

TEST_F(ObTableMouseTest, SlowWindowTurnsALiveDragIntoAnOutlineThatEndsWhereReleased)
{
    // Twenty ticks for each draw is slow enough to make the grid give up live drawing. No switch
    // is set, so the drag does begin live.
    mView.drawTicks = 20;
    GmGrid* grid = AddGrid(2, 3);
    PutMember(*grid, 0, 1);
    pictest::World canvas(400, 400);
    // The first step is drawn live (and slowly); the rest is an outline.
    Hand(GmAt(45, 10), {GmAt(50, 10), GmAt(60, 10), GmAt(75, 10), GmAt(72, 10)});
    EXPECT_TRUE(grid->ClickSelf(Click(GmAt(45, 10)), true));
    EXPECT_EQ(grid->ColumnOffsets(), (GmOffsets{72, 117, 162}));
    EXPECT_EQ(Ink(canvas), 0);
    // The member moved with its column.
    const Rect content = grid->GetCellContentRect(0, 1);
    const Rect member = grid->GetObjectInCell(0, 1, nullptr)->GetBounds();
    // The content rectangle is in grid coordinates and the member's bounds are in the model, so
    // the grid's corner is added before comparing.
    EXPECT_GE(member.left, kGmLeft + content.left);
    EXPECT_LE(member.right, kGmLeft + content.right);
}

// ---- double clicks ----------------------------------------------------------------------------

TEST_F(ObTableMouseTest, DoubleClicksGoToTheMemberTheCellsOrTheGrid)
{
    GmGrid* grid = AddGrid(2, 3);
    GmMember* member = PutMember(*grid, 0, 0);
    // The three points lie in cells (0, 0), (0, 1) and (1, 2). DoDoubleClick takes model points
    // directly, so no event is built.
    const Point onMember = GmAt(20, 10), empty = GmAt(65, 10), other = GmAt(110, 30);

    // Outside the selected cells: the grid's information dialog.
    EXPECT_EQ(grid->DoDoubleClick(empty), 0);
    EXPECT_EQ(grid->infoDialogs, std::vector<SInt32>{4304});

    // The member is reached only through a selected cell; the 1 below is its own answer passed
    // back by the grid.
    grid->SelectCell(0, 0);
    EXPECT_EQ(grid->DoDoubleClick(onMember), 1);
    EXPECT_EQ(member->doubleClicks, 1);

    // A selected empty cell: nothing without Option.
    grid->UnselectAll();
    grid->SelectCell(0, 1);
    // DoDoubleClick is given a point and no event, so the state of the Option key has to come from
    // the pump.
    mPump->modifiers = 0;
    EXPECT_EQ(grid->DoDoubleClick(empty), 0);
    EXPECT_EQ(grid->GetObjectInCell(0, 1, nullptr), nullptr);

    // Several cells: the view's dialog for the selection.
    grid->SelectCell(1, 2);
    grid->DoDoubleClick(other);
    EXPECT_EQ(mView.multiInfo, 1);
    // Still the single 4304 from the start: neither the empty cell nor the double click on several
    // cells asked the grid for its dialog.
    EXPECT_EQ(grid->infoDialogs.size(), 1u);
}

TEST_F(ObTableMouseTest, OptionDoubleClickOnASelectedEmptyCellMakesAWrappingTextBoxThere)
{
    GmGrid* grid = AddGrid(2, 3);
    grid->SelectCell(1, 2);
    TextTranslationDouble editing;
    // No real editor is opened; the double still notes which box was asked for. It is declared
    // before the swap, so it outlives the time it is installed.
    editing.openEditor = [](ObTextBox&) -> IObTextEditor* { return nullptr; };
    ScopedService<ObTextTranslationService> obTextTranslationSwap(&editing);
    mPump->modifiers = optionKey;
    grid->DoDoubleClick(GmAt(110, 30));
    mPump->modifiers = 0;
    // The cast gives null both for an empty cell and for a member of another kind, and the box is
    // used below, so the test stops there.
    auto* box = dynamic_cast<ObTextBox*>(grid->GetObjectInCell(1, 2, nullptr));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(editing.opened, std::vector<ObTextBox*>{box}) << "the new box is edited at once";
    EXPECT_EQ(box->GetWrapping(), 1);
    Rect content = grid->GetCellContentRect(1, 2);
    // Moves the cell's rectangle from grid coordinates into the model. Only widths are compared,
    // as the height of a text box may depend on its text.
    OffsetRect(&content, kGmLeft, kGmTop);
    const Rect b = box->GetBounds();
    EXPECT_EQ(b.right - b.left, content.right - content.left);
    EXPECT_FALSE(mView.Objects().ExistsInList(box)) << "a member, not a free object";
}

// ---- dragging members out ---------------------------------------------------------------------

TEST_F(ObTableMouseTest, DraggingSelectedCellsTakesTheirMembersOutOrCopiesThemWithOption)
{
    // Plain and Option drags run on the same setup with a new grid each time; the list of drags is
    // emptied too, so each pass expects exactly one.
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "option" : "plain");
        mView.DeleteAllDrawObjects();
        mView.dragged.clear();
        GmGrid* grid = AddGrid(2, 3);
        GmMember* a = PutMember(*grid, 0, 0);
        GmMember* b = PutMember(*grid, 1, 2);
        grid->SelectCell(0, 0);
        grid->SelectCell(1, 1);  // empty: nothing to drag there
        grid->SelectCell(1, 2);
        const EventModifiers mods = option ? optionKey : 0;
        // The hand ends at (80, 80), below the grid's bottom edge at 40. The modifiers are given
        // to both the pump and the event, so they agree wherever they are read.
        Hand(GmAt(20, 10), {GmAt(20, 10), GmAt(80, 80)}, mods);
        EXPECT_TRUE(grid->ClickSelf(Click(GmAt(20, 10), mods), true));
        ASSERT_EQ(mView.dragged.size(), 1u);
        const std::vector<ObDraw*>& dragged = mView.dragged[0];
        ASSERT_EQ(dragged.size(), 2u);
        // Without Option the very same objects leave the grid and become free objects of the view.
        // Their order in the drag is not fixed, so both orders pass.
        if (!option) {
            EXPECT_EQ(grid->GetObjectInCell(0, 0, nullptr), nullptr);
            EXPECT_EQ(grid->GetObjectInCell(1, 2, nullptr), nullptr);
            EXPECT_TRUE(mView.Objects().ExistsInList(a));
            EXPECT_TRUE(mView.Objects().ExistsInList(b));
            EXPECT_TRUE((dragged[0] == a && dragged[1] == b) || (dragged[0] == b && dragged[1] == a));
            EXPECT_FALSE(grid->GetSelect()) << "the view unselected everything else";
        } else {
            // With Option the originals stay in their cells, unselected, and the drag carries two
            // other objects that the view now holds.
            EXPECT_EQ(grid->GetObjectInCell(0, 0, nullptr), a);
            EXPECT_EQ(grid->GetObjectInCell(1, 2, nullptr), b);
            EXPECT_FALSE(a->GetSelect());
            EXPECT_FALSE(b->GetSelect());
            for (ObDraw* copy : dragged) {
                EXPECT_NE(copy, a);
                EXPECT_NE(copy, b);
                EXPECT_TRUE(mView.Objects().ExistsInList(copy));
            }
        }
    }
}

TEST_F(ObTableMouseTest, PressWithoutMovingOnASelectedCellDragsNothing)
{
    GmGrid* grid = AddGrid(2, 3);
    PutMember(*grid, 0, 0);
    grid->SelectCell(0, 0);
    mPump->button = false;
    // Grid point (5, 16) is in cell (0, 0) and 4 above the divider at 20, out of its reach. Unlike
    // a press that moves off an unselected cell, this one is handled by the grid.
    EXPECT_TRUE(grid->ClickSelf(Click(GmAt(5, 16)), true));  // beside the member
    EXPECT_TRUE(mView.dragged.empty());
    EXPECT_NE(grid->GetObjectInCell(0, 0, nullptr), nullptr);
}

// ---- drops, in a real (offscreen) window ------------------------------------------------------

class GmWindowView : public ObDrawView {
public:
    using ObDrawView::ObDrawView;
    ~GmWindowView() override { DeleteAllDrawObjects(); }
};

// Runs drops through a real window, with a double that supplies the place where the hand lets go.
// The grid has one row of two cells, 90 wide, and starts out empty and unselected.
class ObTableDropTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mOldTracker = DragTrackerService::Install(&TheDragTrackerDouble());
        TheDragTrackerDouble().Reset();
        // Muting stops the noise but not the count, which the row limit test reads.
        SetAlertSoundMuted(true);
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Grid\" bounds=100,60,440,360 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mWindow->Select();
        mView = new GmWindowView(PaneInfoAt('DrVw', 10, 10, 320, 280, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        mGrid = new ObTable(mView, Point{kGmTop, kGmLeft}, 1, 2, false);
        mView->AddDrawObject(mGrid);
        // Nothing is selected to begin with, so a drag carries just what the test selects.
        mView->UnselectAll();
    }
    void TearDown() override
    {
        // The window and its contents are taken down while the drag tracker double is still
        // installed; the former tracker returns afterwards.
        QtWindowsTest::TearDown();
        DragTrackerService::Install(mOldTracker);
    }
    // The global point of a model point of the view.
    Point Global(Point model)
    {
        // Both conversions work in place on the copy. The model point is used as a local point
        // without scaling, which holds because these tests leave the magnification at 1.
        mView->LocalToPortPoint(model);
        mView->PortToGlobalPoint(model);
        return model;
    }
    // The centre of a cell, global.
    Point CellGlobal(long row, long col)
    {
        const Rect r = mGrid->GetCellContentRect(row, col);
        return Global(Point{static_cast<SInt16>(kGmTop + (r.top + r.bottom) / 2),
                            static_cast<SInt16>(kGmLeft + (r.left + r.right) / 2)});
    }
    // Adds a free rectangle, 20 wide and 10 high, to the view. The arguments are left then top,
    // while R takes top first.
    ObRectangle* AddRect(SInt16 left, SInt16 top)
    {
        auto* r = new ObRectangle(mView);
        r->SetBounds(R(top, left, SInt16(top + 10), SInt16(left + 20)));
        mView->AddDrawObject(r);
        return r;
    }
    // The view drags its selection from a model point and the hand lets go
    // over a global point.
    void DragSelectionTo(Point fromModel, Point globalDrop)
    {
        SMouseDownEvent down{};
        down.macEvent.what = mouseDown;
        down.whereLocal = fromModel;
        down.macEvent.where = Global(fromModel);
        // The drop point must be queued before Drag is called, since the tracking takes place
        // inside that call.
        TheDragTrackerDouble().drops.Push(globalDrop);
        mView->Drag(down);
    }
    static std::vector<std::pair<long, long>> SelectedCells(const ObTable& grid)
    {
        std::vector<std::pair<long, long>> out;
        for (long r = 0; r < grid.RowCount(); ++r)
            for (long c = 0; c < grid.ColumnCount(); ++c)
                if (grid.CellIsSelected(r, c)) out.emplace_back(r, c);
        return out;
    }

    IDragTracker* mOldTracker = nullptr;
    LWindow* mWindow = nullptr;
    GmWindowView* mView = nullptr;
    ObTable* mGrid = nullptr;
};

TEST_F(ObTableDropTest, ObjectsDroppedFromTheSameWindowFillEmptyCellsInRowOrder)
{
    // The three stand one below another, at tops 150, 180 and 210, clear of the grid. The drag
    // starts at v = 155, h = 160, which is inside the first.
    ObRectangle* a = AddRect(150, 150);
    ObRectangle* b = AddRect(150, 180);
    ObRectangle* c = AddRect(150, 210);
    for (ObRectangle* r : {a, b, c}) mView->SelectObject(r);
    DragSelectionTo(Point{155, 160}, CellGlobal(0, 0));

    // Two cells, then a new row for the third.
    ASSERT_EQ(mGrid->RowCount(), 2);
    std::vector<ObDraw*> members{mGrid->GetObjectInCell(0, 0, nullptr), mGrid->GetObjectInCell(0, 1, nullptr),
                                 mGrid->GetObjectInCell(1, 0, nullptr)};
    // Which object lands in which cell is left open; the test asks that the three filled cells
    // hold these three objects and that none stays behind in the view.
    for (ObRectangle* r : {a, b, c}) {
        EXPECT_NE(std::find(members.begin(), members.end(), r), members.end());
        EXPECT_FALSE(mView->Objects().ExistsInList(r)) << "out of the view's lists";
        EXPECT_FALSE(r->GetSelect());
    }
    EXPECT_EQ(SelectedCells(*mGrid), (std::vector<std::pair<long, long>>{{0, 0}, {0, 1}, {1, 0}}));
    EXPECT_EQ(mView->NSelected(), 1);
    EXPECT_TRUE(mGrid->GetSelect()) << "the grid alone is selected in the view";
}

TEST_F(ObTableDropTest, AGridIsNeverDroppedIntoItself)
{
    ObRectangle* a = AddRect(150, 150);
    mView->SelectObject(a);
    // The grid is now part of what is dragged, and the target is one of its own cells. The whole
    // drop is refused, so the rectangle dragged along with it stays in the view too.
    mView->SelectObject(mGrid);
    DragSelectionTo(Point{155, 160}, CellGlobal(0, 1));
    EXPECT_EQ(mGrid->GetObjectInCell(0, 1, nullptr), nullptr);
    EXPECT_TRUE(mView->Objects().ExistsInList(a));
}

TEST_F(ObTableDropTest, OnlyEmptyCellsAreADropAreaAndTheFrameFollowsTheDrag)
{
    ObRectangle* a = AddRect(150, 150);
    // Taken out of the view's list first, so that the object has one holder when the grid takes
    // it.
    mView->RemoveDrawObject(a);
    ASSERT_EQ(mGrid->AssignItemToTable(a, 0, 1), 0);
    // The points are v first. The divider case is 45 from the grid's left edge, the boundary of
    // the two cells; 200 is past the grid's width of 90 but still inside the view.
    struct Case {
        const char* what;
        Point global;
        bool inside;
    } cases[] = {
        {"empty cell", CellGlobal(0, 0), true},
        {"occupied cell", CellGlobal(0, 1), false},
        {"column divider", Global(Point{kGmTop + 10, kGmLeft + 45}), false},
        {"left margin", Global(Point{kGmTop + 10, kGmLeft + 1}), false},
        {"beside the grid", Global(Point{kGmTop + 10, kGmLeft + 200}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mGrid->PointInDropArea(c.global), c.inside);
    }

    DragRef drag = nullptr;
    NewDrag(&drag);
    // The drag needs an item to offer; one byte of text is enough.
    AddDragItemFlavor(drag, 1, 'TEXT', "x", 1, 0);
    DeliverDragOver(drag, CellGlobal(0, 0));
    // The framed cell is kept as a row and a column, and -1 in both means that no cell is framed.
    EXPECT_EQ(mGrid->HiliteRow(), 0);
    EXPECT_EQ(mGrid->HiliteColumn(), 0);
    DeliverDragOver(drag, Global(Point{kGmTop + 10, kGmLeft + 200}));
    EXPECT_EQ(mGrid->HiliteRow(), -1) << "leaving unframes";
    EXPECT_EQ(mGrid->HiliteColumn(), -1);
    // A point outside every cell receives nothing.
    DeliverDragOver(drag, Global(Point{kGmTop + 10, kGmLeft + 45}));
    // The last position was on the divider, so no cell is framed and the receive has no target,
    // even though cell (0, 0) is empty.
    mGrid->DoDragReceive(drag);
    EXPECT_EQ(mGrid->GetObjectInCell(0, 0, nullptr), nullptr);
    DisposeDrag(drag);
}

TEST_F(ObTableDropTest, ADropNeedingARowBeyondTheLimitSkipsItsItemWithTheAlertSound)
{
    // 100 rows, every cell taken but the first.
    mGrid->ResizeTableTo(100, 1);
    // Rows 1 to 99 are filled, which leaves (0, 0) as the one free cell. Of the two objects
    // dropped, one goes there and the other would need row number 101.
    for (long r = 1; r < 100; ++r) {
        auto* filler = new ObRectangle;
        filler->SetBounds(R(0, 0, 5, 5));
        ASSERT_EQ(mGrid->AssignItemToTable(filler, r, 0), 0);
    }
    ObRectangle* a = AddRect(150, 150);
    ObRectangle* b = AddRect(150, 180);
    mView->SelectObject(a);
    mView->SelectObject(b);
    // The count runs on from earlier sounds, so it is read just before the drop and compared by
    // difference: one skipped item, one sound.
    const SInt32 sounds = GetAlertSoundCount();
    DragSelectionTo(Point{155, 160}, CellGlobal(0, 0));
    EXPECT_EQ(mGrid->RowCount(), 100);
    EXPECT_EQ(GetAlertSoundCount(), sounds + 1);
    ObDraw* placed = mGrid->GetObjectInCell(0, 0, nullptr);
    EXPECT_TRUE(placed == a || placed == b);
    // Either object may get the cell; whichever did not is the one that must still be in the view.
    ObDraw* left = placed == a ? b : a;
    EXPECT_TRUE(mView->Objects().ExistsInList(left)) << "the skipped object stays in the view";
}

}  // namespace
