// The outline pane's rows: geometry, the text of the rows, selection
// queries and what a row draws (status marks, grid lines, icons).
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/Strings/SStringTable.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A sample whose status marks the test chooses.
class MarkedOutlineSample : public FSample {
public:
    using FSample::FSample;
    // Both answers come from plain fields, so a test can change a row's marks between two drawings
    // without reading data or computing a compensation.
    SInt32 GetCompensatorID() const override { return compensator; }
    bool DataLoaded() const override { return loaded; }
    SInt32 compensator = 0;
    bool loaded = false;
};

// A statistic row: an analysis node of the statistic kind.
class OutlineStatRow : public FAnalysisNode {
public:
    // The kind passed to the base is what matters: the pane indents such a row like a graph and
    // leaves it out of AnySelectedIsNotStat.
    OutlineStatRow(const char* name, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, kStatisticNode, SString(name), workspace)
    {
    }
};

// Gives each test a fresh workspace and the outline pane that belongs to it. Tests add bare
// samples and nodes, then ask the pane for geometry, text or selection. The pane's image does not
// follow added rows by itself in these tests; they call AdjustImageSize before they rely on its
// height.
class TwistWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }

    MarkedOutlineSample* NewSample(const char* name)
    {
        return wssample::AddBareSample<MarkedOutlineSample>(workspace, name, {}, wssample::kBareSampleFileName);
    }
    // Adds the node and opens its parent, so the new node has a row at once if the levels above
    // are open too. A test that wants a collapsed parent has to close it after the last Add.
    static FAnalysisNode* Add(FAnalysisNode* parent, FAnalysisNode* node)
    {
        parent->InsertChild(node, false);
        parent->ShowSublist(true);
        return node;
    }
    FSampleTwistWidget* Pane() { return workspace.GetSampleWidget(); }
    // Two steps are needed: the size is written into the workspace's own text preference, then
    // SetTextTraits makes the pane take it up. Without the second step the row height would still
    // be that of the old size.
    void SetTextSize(SInt16 size)
    {
        workspace.WorkspacePreferences()->SetPreferenceSource(WS_TextTraits)->WS_TextTraits.size = size;
        Pane()->SetTextTraits();
    }
    SInt32 ImageHeight()
    {
        SDimension32 size;
        Pane()->GetImageSize(size);
        return size.height;
    }

    // Declared before the workspace, so it is constructed first and destroyed last; the workspace
    // has a task manager for its whole life.
    TaskManager manager;
    FWorkspace workspace;
};

TEST_F(TwistWidgetTest, RowHeightAndImageHeightFollowTheTextSizeAndTheRowCount)
{
    SetTextSize(12);
    // Size 12 gives rows of 19 pixels, and size 10, used further down, gives rows of 17.
    EXPECT_EQ(Pane()->GetRowHeight(), 19);
    Pane()->AdjustImageSize();
    EXPECT_EQ(ImageHeight(), 6) << "no rows";
    for (int i = 0; i < 10; ++i) NewSample(("S" + std::to_string(i)).c_str());
    Pane()->AdjustImageSize();
    EXPECT_EQ(Pane()->CountRows(), 10);
    // Ten rows of 19 pixels plus the 6 that an empty image already has: 10 x 19 + 6 = 196.
    EXPECT_EQ(ImageHeight(), 196);
    // The scroll unit is one row.
    SPoint32 unit;
    Pane()->GetScrollUnit(unit);
    EXPECT_EQ(unit.v, 19);
}

// An outline pane with no nodes of its own.
class BareOutlinePane : public TwistWidget {
public:
    // Leaves the list as it was given, so this pane never adds a selected node.
    void GetSelectedNodes(TSArray<FAnalysisNode*>&) override {}
};

TEST(TwistWidgetDragFrameTest, TheDragFrameIsThePaneOnTheScreenAndFollowsTheWindow)
{
    auto* window = new LWindow();
    // A Rect lists top, left, bottom, right, so this window is 600 wide and 400 high, with its
    // left edge at 50 and its top at 100.
    window->DoSetBounds(Rect{100, 50, 500, 650});
    auto* pane = new BareOutlinePane();
    pane->PutInside(window);
    pane->PlaceInSuperFrameAt(30, 20, false);
    pane->ResizeFrameTo(300, 200, false);

    // Called before each GetDragFrame, here and again after the window has moved, so that the drag
    // frame is worked out from the window's current place.
    pane->SetLocalFrame();
    Rect bounds;
    // The expected place is built from the bounds the window reports, not from the numbers passed
    // in, so the test holds even if the window was placed elsewhere.
    window->GetGlobalBounds(bounds);
    const Rect first = pane->GetDragFrame();
    EXPECT_EQ(first.left, bounds.left + 30);
    EXPECT_EQ(first.top, bounds.top + 20);
    EXPECT_EQ(first.right - first.left, 300);
    EXPECT_EQ(first.bottom - first.top, 200);

    // Moves the window 30 to the right and 40 down; the drag frame has to shift by the same
    // amounts and keep its width.
    OffsetRect(&bounds, 30, 40);
    window->DoSetBounds(bounds);
    pane->SetLocalFrame();
    const Rect moved = pane->GetDragFrame();
    EXPECT_EQ(moved.left - first.left, 30);
    EXPECT_EQ(moved.top - first.top, 40);
    EXPECT_EQ(moved.right - moved.left, 300);
    // Only the window is deleted; the pane was put inside it and goes with it.
    delete window;
}

TEST_F(TwistWidgetTest, PointsRowsAndRectanglesAgree)
{
    SetTextSize(12);
    const SInt16 h = Pane()->GetRowHeight();
    // Rows start 3 pixels down the image, so the row is (v - 3) / h. With h = 19, v 21 is still
    // row 0 and v 22 is row 1. The point at v 2, above the first row, also counts as row 0. The
    // last case, v 38003, is more than a 16-bit coordinate can hold.
    struct Case {
        SInt32 v;
        SInt32 row;
    } cases[] = {{2, 0}, {3, 0}, {3 + h - 1, 0}, {3 + h, 1}, {3 + 5 * h, 5}, {3 + 2000 * h, 2000}};
    for (const Case& c : cases) EXPECT_EQ(Pane()->ImagePointToRow(SPoint32{0, c.v}), c.row) << "v " << c.v;

    Rect r0, r1, button;
    // The rectangles do not start where the hit test changes rows: with h = 19, row 1's rectangle
    // starts at 19, while points belong to row 1 from 22 on. Row 0's rectangle runs from 1 to 20,
    // so it overlaps row 1's by one pixel.
    Pane()->GetRowRect(0, r0);
    Pane()->GetRowRect(1, r1);
    EXPECT_EQ(r0.top, 1) << "row 0 starts one pixel lower";
    EXPECT_EQ(r0.bottom, 1 + h);
    EXPECT_EQ(r1.top, h);
    // The button is 15 pixels wide and keeps one pixel clear of the row's top and bottom.
    Pane()->GetButtonRect(1, button);
    EXPECT_EQ(button.left, 18);
    EXPECT_EQ(button.right, 33);
    EXPECT_EQ(button.top, r1.top + 1);
    EXPECT_EQ(button.bottom, r1.bottom - 1);
}

TEST_F(TwistWidgetTest, RowsFarDownAPaneKeepTheirPlaceAfterScrolling)
{
    // 18,000 rows of 17 pixels lie far beyond 16-bit coordinates.
    SetTextSize(10);
    // Row 18000 starts at 18000 x 17 = 306000. The pane has no nodes at all here; the conversions
    // are pure arithmetic and do not check that a row exists.
    const SInt32 row = 18000;
    // The image is 50 rows longer than the row sought, so the scroll on the next line is not cut
    // short at the image's end.
    Pane()->ResizeImageTo(600, (row + 50) * 17 + 6, false);
    Pane()->ScrollImageBy(0, row * 17, false);
    Rect r;
    Pane()->GetRowRect(row, r);
    // A Point holds v before h: this is 5 pixels below the row's top, at h 100.
    Point local = {static_cast<SInt16>(r.top + 5), 100};
    EXPECT_EQ(Pane()->LocalPointToRow(local), row);
    EXPECT_EQ(r.bottom - r.top, 17);
    SInt32 first = 0, last = 0;
    Pane()->GetVisibleRows(first, last);
    // Because rows start 3 pixels down, the end of the row above still shows: (306000 - 3) / 17 =
    // 17999, one less than the row scrolled to.
    EXPECT_EQ(first, (row * 17 - 3) / 17);
}

TEST_F(TwistWidgetTest, GraphsAndStatisticsAreIndentedHalfAStepLessThanPopulations)
{
    FSample* s = NewSample("A");
    FAnalysisNode* population = Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    FAnalysisNode* graph = Add(s->GetNode(), new FGraphNode(SString("G"), 1, kGraphNodeType, &workspace));
    FAnalysisNode* stat = Add(s->GetNode(), new OutlineStatRow("Count", &workspace));
    // One level is 24 pixels. The sample is at level 1 (24) and its children at level 2 (48); a
    // graph or statistic there takes 12 less, so 36.
    EXPECT_EQ(Pane()->IndentOf(population), 2 * 24);
    EXPECT_EQ(Pane()->IndentOf(graph), 2 * 24 - 12);
    EXPECT_EQ(Pane()->IndentOf(stat), 2 * 24 - 12);
    EXPECT_EQ(Pane()->IndentOf(s->GetNode()), 24);
}

TEST_F(TwistWidgetTest, RowsAsTextHaveTheHeaderAndIndentedCells)
{
    SString text;
    Pane()->GetRowsAsText(text);
    EXPECT_EQ(std::string(text.Data(), static_cast<size_t>(text.Length())), "Name\tStatistic\t#Cells\r") << "no rows: only the header";

    FSample* s = NewSample("A");
    FAnalysisNode* lymph = Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    Add(lymph, new FPopulationNode(SString("CD4")));
    s->GetNode()->ShowSublist(true);
    // The Add of CD4 opened Lymph, so it has to be closed again for CD4 to leave the text.
    lymph->ShowSublist(false);
    Pane()->GetRowsAsText(text);
    const std::string rows(text.Data(), static_cast<size_t>(text.Length()));
    // The collapsed population hides CD4; the population (level 2) starts
    // with six spaces.
    EXPECT_NE(rows.find("\r   A\t"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\r      Lymph\t"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("CD4"), std::string::npos) << rows;
    EXPECT_EQ(rows.back(), '\r');
}

TEST_F(TwistWidgetTest, SelectionQueriesLookAtTheKindsSelected)
{
    FSample* s = NewSample("A");
    FAnalysisNode* population = Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    FAnalysisNode* graph = Add(s->GetNode(), new FGraphNode(SString("G"), 1, kGraphNodeType, &workspace));
    FAnalysisNode* stat = Add(s->GetNode(), new OutlineStatRow("Count", &workspace));
    // The queries treat a sample as a population, but neither as a gate nor as an analysis. A
    // statistic is an analysis but no gate, and a graph is none of these. The notStat answer is
    // true as soon as one selected row is something other than a statistic.
    struct Case {
        const char* what;
        std::vector<FAnalysisNode*> selected;
        bool any, population, multiple, gate, notStat, analysis;
    } cases[] = {
        {"nothing", {}, false, false, false, false, false, false},
        {"the sample", {s->GetNode()}, true, true, false, false, true, false},
        {"a population", {population}, true, true, false, true, true, true},
        {"sample and population", {s->GetNode(), population}, true, true, true, true, true, true},
        {"a graph", {graph}, true, false, false, false, true, false},
        {"a statistic", {stat}, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        Pane()->GetListHead()->SelectNone();
        // Each node is given row 0 whatever its place; the answers expected depend only on the
        // kinds selected.
        for (FAnalysisNode* n : c.selected) n->SetSelected(0);
        EXPECT_EQ(Pane()->AnySelected(), c.any) << c.what;
        EXPECT_EQ(Pane()->IsAnySelectedNodeAPopulation(), c.population) << c.what;
        EXPECT_EQ(Pane()->MultiplePopulationsSelected(), c.multiple) << c.what;
        EXPECT_EQ(Pane()->AnyGateSelected(), c.gate) << c.what;
        EXPECT_EQ(Pane()->AnySelectedIsNotStat(), c.notStat) << c.what;
        EXPECT_EQ(Pane()->AnyAnalysisSelected(), c.analysis) << c.what;
    }
}

// ---- selection, keys, expansion and editing -------------------------------------------------

// Three samples A, B, C; A holds Lymph (with CD4 and CD8) and Mono.
class TwistWidgetSelectionTest : public TwistWidgetTest {
protected:
    // The base SetUp comes first, since it installs the services before any sample is made. Row
    // numbers used in the tests below follow from this tree with everything open, as Add leaves
    // it.
    void SetUp() override
    {
        TwistWidgetTest::SetUp();
        a = NewSample("A");
        b = NewSample("B");
        c = NewSample("C");
        lymph = Add(a->GetNode(), new FPopulationNode(SString("Lymph")));
        cd4 = Add(lymph, new FPopulationNode(SString("CD4")));
        cd8 = Add(lymph, new FPopulationNode(SString("CD8")));
        mono = Add(a->GetNode(), new FPopulationNode(SString("Mono")));
        // Rows: A, Lymph, CD4, CD8, Mono, B, C.
        Pane()->ResizeImageTo(600, 0, false);
        // The line before sets only the width; this one takes the height from the seven rows.
        Pane()->AdjustImageSize();
    }
    // The event is zeroed apart from its modifiers. A test that cares where the click falls sets
    // whereLocal itself.
    static SMouseDownEvent ClickWith(EventModifiers modifiers)
    {
        SMouseDownEvent e{};
        e.macEvent.modifiers = modifiers;
        return e;
    }
    // Names the selected nodes in row order, separated by commas. It walks the rows, so a node
    // that is selected but hidden in a collapsed parent does not appear here; such a node has to
    // be asked directly.
    std::string Selected()
    {
        std::string out;
        for (SInt32 r = 0; r < Pane()->CountRows(); ++r) {
            TwistListNode* n = Pane()->NodeAtRow(r);
            if (n == nullptr || !n->TestSelected()) continue;
            SString name;
            n->GetName(name);
            if (!out.empty()) out += ",";
            out += std::string(name.Data(), static_cast<size_t>(name.Length()));
        }
        return out;
    }
    // The character code goes into the low byte of the message, where a key event carries it; the
    // key code above it stays zero.
    static EventRecord Key(UInt8 key, EventModifiers modifiers = 0)
    {
        EventRecord e{};
        e.what = keyDown;
        e.message = key;
        e.modifiers = modifiers;
        return e;
    }
    // Lays out the given columns side by side, 80 pixels wide from 57 on: 57, 137, 217. No count
    // is passed to SetColumnInfo, so the handle has to be exactly as long as the columns in it.
    // The handle belongs to this method, which disposes of it after the call.
    void UseColumns(const std::vector<std::pair<UInt8, const char*>>& kinds)
    {
        std::vector<SVColumn> set;
        SInt16 left = 57;
        for (const auto& [kind, heading] : kinds) {
            set.push_back(ColumnOfType(kind, heading, left, 80));
            left = static_cast<SInt16>(left + 80);
        }
        Handle h = NewHandle(static_cast<Size>(set.size() * sizeof(SVColumn)));
        std::memcpy(*h, set.data(), set.size() * sizeof(SVColumn));
        workspace.GetCMgr()->SetColumnInfo(reinterpret_cast<SVColumn**>(h));
        DisposeHandle(h);
    }
    static std::string Annotation(FAnalysisNode* node)
    {
        SString text;
        node->GetAnnotation(text);
        return std::string(text.Data(), static_cast<size_t>(text.Length()));
    }

    FSample *a = nullptr, *b = nullptr, *c = nullptr;
    FAnalysisNode *lymph = nullptr, *cd4 = nullptr, *cd8 = nullptr, *mono = nullptr;
};

TEST_F(TwistWidgetSelectionTest, ClicksSelectAsTheKeysSay)
{
    // A shift range runs over siblings only: from A to C it takes B but none of A's populations
    // between them. When the clicked row has another parent, it is just added to the selection. A
    // plain click on a row that is already selected leaves the others selected, and a row past the
    // end changes nothing.
    struct Case {
        const char* what;
        std::vector<SInt32> before;  // rows selected first
        SInt32 row;
        EventModifiers keys;
        const char* after;
    } cases[] = {
        {"plain click on an unselected row", {0, 5}, 6, 0, "C"},
        {"plain click on a selected row", {0, 5}, 5, 0, "A,B"},
        {"command toggles on", {0}, 5, cmdKey, "A,B"},
        {"command toggles off", {0, 5}, 5, cmdKey, "A"},
        {"shift below, same parent", {0}, 6, shiftKey, "A,B,C"},
        {"shift above, same parent", {6}, 0, shiftKey, "A,B,C"},
        {"shift, other parent: only the row", {5}, 2, shiftKey, "CD4,B"},
        {"a row beyond the last", {0}, 40, 0, "A"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty selection, so nothing carries over from the one before.
        Pane()->GetListHead()->SelectNone();
        for (SInt32 r : c.before) Pane()->NodeAtRow(r)->SetSelected(r);
        Pane()->SelectOrDragCell(c.row, ClickWith(c.keys));
        EXPECT_EQ(Selected(), c.after) << c.what;
    }
}

TEST_F(TwistWidgetSelectionTest, ClicksAreClassifiedByWhereTheyFall)
{
    // 500 pixels wide, so that the case at h 600 lies outside the frame.
    Pane()->ResizeFrameTo(500, 300, false);
    const SInt16 h = Pane()->GetRowHeight();
    // Row 1 is Lymph (selected below), row 0 the sample A with a triangle.
    lymph->SetSelected(1);
    SString name("A");
    Rect text;
    // The name's place is asked of the pane, so the first case does not depend on the width of the
    // font.
    Pane()->GetTextRect(a->GetNode(), 0, 1, name, 20, text);
    // A press where there is nothing to hit starts a marquee, except in a selected row or with
    // shift down, where it is an ordinary click on that cell. Row 4 is Mono, which is not
    // selected, so the blank cell there starts one while the same cell of Lymph does not.
    struct Case {
        const char* what;
        SInt16 h, v;
        EventModifiers keys;
        SInt16 state;
        bool marquee;
        SInt32 row, column;
    } cases[] = {
        {"on the name", static_cast<SInt16>(text.left + 2), static_cast<SInt16>(h / 2), 0, kTwistClickSingle, false, 0, 1},
        {"left of the triangle", 10, static_cast<SInt16>(h / 2), 0, kTwistClickSingle, true, 0, 0},
        {"left of the triangle, shift", 10, static_cast<SInt16>(h / 2), shiftKey, kTwistClickSingle, false, 0, 0},
        {"on the triangle", 30, static_cast<SInt16>(h / 2), 0, kTwistClickTriangle, false, 0, 0},
        {"blank cell of a selected row", 250, static_cast<SInt16>(h + h / 2), 0, kTwistClickSingle, false, 1, 2},
        {"blank cell of an unselected row", 250, static_cast<SInt16>(4 * h + h / 2), 0, kTwistClickSingle, true, 4, 2},
        {"outside the frame", 600, 10, 0, kTwistClickOutside, false, -7, -7},
    };
    for (const Case& c : cases) {
        SMouseDownEvent e = ClickWith(c.keys);
        e.whereLocal = {c.v, c.h};
        // The value -7 is no row or column. It shows that a click outside the frame leaves both
        // arguments as they were.
        SInt32 row = -7, column = -7;
        bool marquee = false;
        EXPECT_EQ(Pane()->GetClickState(e, row, marquee, column), c.state) << c.what;
        EXPECT_EQ(marquee, c.marquee) << c.what;
        EXPECT_EQ(row, c.row) << c.what;
        EXPECT_EQ(column, c.column) << c.what;
    }
}

TEST_F(TwistWidgetSelectionTest, TheMarqueeSelectsTheRowsItSweepsAndTheTriangleNeedsARelease)
{
    HeadlessEventPump pump;
    // The scripted pump stands in for the event service during this test only; the scope puts the
    // former one back.
    ScopedService<EventPumpService> eventPumpSwap(&pump);
    Pane()->ResizeFrameTo(500, 300, false);
    const SInt16 h = Pane()->GetRowHeight();
    // The middle of a row at h 10, left of the triangle, where a press starts a marquee.
    auto at = [&](SInt32 row) { return Point{static_cast<SInt16>(row * h + h / 2), 10}; };
    struct Case {
        const char* what;
        std::vector<SInt32> path;  // rows the mouse passes, button down
        const char* selected;
    } cases[] = {
        {"down over four rows", {1, 2, 3}, "A,Lymph,CD4,CD8"},
        {"down and back up", {1, 2, 3, 1}, "A,Lymph"},
        {"no move", {0}, "A"},
    };
    for (const Case& c : cases) {
        Pane()->GetListHead()->SelectNone();
        // Mono is selected beforehand and is in none of the expected results: the marquee replaces
        // the old selection.
        mono->SetSelected(4);
        std::vector<HeadlessEventPump::HandStep> hand;
        for (SInt32 r : c.path) hand.push_back({at(r), true});
        // The script ends with a release at the last point, so that tracking which waits for the
        // button to come up has an end.
        hand.push_back({at(c.path.back()), false});
        pump.button = true;
        pump.PlayHand(hand);
        SMouseDownEvent e = ClickWith(0);
        e.whereLocal = at(0);
        Pane()->MarqueSelection(0, e);
        // Going back up takes rows out again: after 3 and back to 1, only rows 0 and 1 stay
        // selected.
        EXPECT_EQ(Selected(), c.selected) << c.what;
    }

    // A press on the triangle released away from it changes nothing;
    // released on it, the sample collapses.
    for (bool releasedOnIt : {false, true}) {
        // The round with the release elsewhere comes first, because it must leave the sample open
        // for the second round to collapse.
        const Point triangle = {static_cast<SInt16>(h / 2), 30};
        const Point away = {static_cast<SInt16>(h / 2), 200};
        pump.button = true;
        pump.PlayHand({{triangle, true}, {releasedOnIt ? triangle : away, false}});
        EXPECT_EQ(Pane()->DoTwistDownClick(0), releasedOnIt);
        EXPECT_EQ(a->GetNode()->TestShowSublist(), !releasedOnIt);
    }
}

TEST_F(TwistWidgetSelectionTest, ArrowKeysMoveTheSelectionAndPagesScrollByRows)
{
    Pane()->NodeAtRow(1)->SetSelected(1);
    // The keys are the character codes of the Mac keyboard: 30 is up, 31 is down, 11 is Page Up
    // and 12 is Page Down.
    EXPECT_TRUE(Pane()->HandleKeyPress(Key(31)));
    EXPECT_EQ(Selected(), "CD4");
    EXPECT_TRUE(Pane()->HandleKeyPress(Key(30)));
    EXPECT_EQ(Selected(), "Lymph");
    EXPECT_TRUE(Pane()->HandleKeyPress(Key(31, shiftKey)));
    EXPECT_EQ(Selected(), "Lymph,CD4") << "shift extends";
    Pane()->GetListHead()->SelectNone();
    Pane()->NodeAtRow(0)->SetSelected(0);
    Pane()->HandleKeyPress(Key(30));
    EXPECT_EQ(Selected(), "A") << "nothing above the first row";

    // Page Down: a frame of n rows scrolls n - 1 rows, at least one.
    for (int i = 0; i < 40; ++i) NewSample(("S" + std::to_string(i)).c_str());
    const SInt16 h = Pane()->GetRowHeight();
    // With ten rows in the frame, nine are scrolled and one stays in view; with a single row, n -
    // 1 would be 0, so one row is scrolled instead. The forty extra samples make the image long
    // enough for the full distance.
    struct Case {
        SInt16 frameRows;
        SInt32 scrolledRows;
    } cases[] = {{10, 9}, {1, 1}};
    for (const Case& c : cases) {
        Pane()->ResizeFrameTo(300, static_cast<SInt16>(c.frameRows * h), false);
        Pane()->ScrollImageTo(0, 0, false);
        Pane()->HandleKeyPress(Key(12));
        SPoint32 at;
        Pane()->GetScrollPosition(at);
        EXPECT_EQ(at.v, c.scrolledRows * h) << c.frameRows << " rows";
        Pane()->HandleKeyPress(Key(11));
        Pane()->GetScrollPosition(at);
        EXPECT_EQ(at.v, 0);
    }
    // The wheel: one row per notch.
    Pane()->ScrollImageTo(0, 5 * h, false);
    // A negative turn goes down and a positive one up. From row 5, -2 leads to row 7, and 3 then
    // leads back to row 4, so neither end of the image gets in the way.
    Pane()->WheelScroll(-2);
    SPoint32 at;
    Pane()->GetScrollPosition(at);
    EXPECT_EQ(at.v, 7 * h);
    Pane()->WheelScroll(3);
    Pane()->GetScrollPosition(at);
    EXPECT_EQ(at.v, 4 * h);
}

TEST_F(TwistWidgetSelectionTest, ExpandingAndCollapsingShiftsTheSelectedRowsAndDeselectsHiddenOnes)
{
    // Collapse A: its populations leave the rows and their selection.
    cd4->SetSelected(2);
    // B sits below the four rows that are about to vanish. Its stored row has to go from 5 to 1
    // and back to 5 on expanding, or the selection would point at another row.
    b->GetNode()->SetSelected(5);
    Pane()->ExpandOrCollapse(0, false, false, 0);
    EXPECT_EQ(Pane()->CountRows(), 3);
    EXPECT_FALSE(cd4->TestSelected());
    EXPECT_EQ(b->GetNode()->GetRow(), 1u);
    // Expanding with all descendants opens Lymph too.
    lymph->ShowSublist(false);
    Pane()->ExpandOrCollapse(0, true, false, 0);
    EXPECT_TRUE(lymph->TestShowSublist());
    EXPECT_EQ(Pane()->CountRows(), 7);
    EXPECT_EQ(b->GetNode()->GetRow(), 5u);
    // With all siblings (only A has rows below it) everything collapses.
    Pane()->ExpandOrCollapse(0, false, true, 2);
    Pane()->AdjustImageSize();
    EXPECT_EQ(Pane()->CountRows(), 3);
}

// Option-click (all descendants), with and without Command (all siblings),
// on a sample whose first child is a leaf row before a collapsed population
// with children: the leaf's row counts, so the recursion lands on the
// population's own children (it once found the population again, forever).
TEST_F(TwistWidgetSelectionTest, ExpandingAllDescendantsCountsLeafRowsBeforeACollapsedSibling)
{
    // A gate without subsets has no triangle.
    Add(b->GetNode(), new FPopulationNode(SString("Beads")))->SetHasTwistDown(false);
    FAnalysisNode* cells = Add(b->GetNode(), new FPopulationNode(SString("Cells")));
    FAnalysisNode* live = Add(cells, new FPopulationNode(SString("Live")));
    Add(live, new FPopulationNode(SString("CD3")));
    // An invisible node makes no row. It is there to be left out of the count as the recursion
    // steps through B's children.
    Add(b->GetNode(), new FPopulationNode(SString("Hidden")))->SetVisible(false);
    for (const bool siblings : {false, true}) {
        SCOPED_TRACE(siblings ? "all siblings" : "one sample");
        // The inner nodes are closed as well as the samples. Otherwise the second round would find
        // them open from the first, and the checks below would prove nothing.
        for (TwistListNode* n : {static_cast<TwistListNode*>(a->GetNode()), static_cast<TwistListNode*>(b->GetNode()),
                                 static_cast<TwistListNode*>(cells), static_cast<TwistListNode*>(live),
                                 static_cast<TwistListNode*>(lymph)})
            n->ShowSublist(false);
        Pane()->AdjustImageSize();
        ASSERT_EQ(Pane()->CountRows(), 3);
        // With A collapsed, row 1 is B.
        Pane()->ExpandOrCollapse(1, true, siblings, 1);
        Pane()->AdjustImageSize();
        EXPECT_TRUE(cells->TestShowSublist());
        EXPECT_TRUE(live->TestShowSublist());
        // B, Beads, Cells, Live, CD3 below A; with siblings A's five rows too.
        EXPECT_EQ(Pane()->CountRows(), siblings ? 11 : 7);
        EXPECT_EQ(lymph->TestShowSublist(), siblings);
    }
}

TEST_F(TwistWidgetSelectionTest, APastedBlockFillsCellsRightAndDown)
{
    struct Case {
        const char* what;
        UInt8 nextKind;
        const char* lymphNext;
        const char* monoNext;
    } cases[] = {
        {"next column editable", kTwistColumnAnnotation, "b", "d"},
        {"next column not editable", 2, "", ""},
    };
    for (const Case& c : cases) {
        // The first two columns stay the same; only the kind of the third changes, and that
        // decides whether the second field of a pasted row has a cell to go to.
        UseColumns({{1, "Name"}, {kTwistColumnAnnotation, "Notes"}, {c.nextKind, "More"}});
        // Cleared for each case, so that text left by the one before cannot pass for this one's
        // result.
        for (FAnalysisNode* n : {lymph, mono}) n->SetAnnotation(SString());
        // Lymph's next visible sibling is Mono.
        SVColumn notes{};
        // Columns count from 1, so 2 is the notes column.
        workspace.GetCMgr()->GetColumn(2, notes);
        Pane()->StartEditing(1, notes, 2);
        ASSERT_TRUE(Pane()->IsEditing()) << c.what;
        // Tabs part the cells and returns part the rows: a and b are for Lymph, c and d for Mono.
        // CD4 and CD8 lie between the two on screen but are passed over, since the paste goes down
        // by siblings.
        Pane()->SetPendingEditText(SString("a\tb\rc\td"));
        Pane()->FinishEditing();
        EXPECT_FALSE(Pane()->IsEditing());
        // Both columns are annotations of the node here, so the second
        // column shows the second field when it may be edited.
        if (c.nextKind == kTwistColumnAnnotation) {
            // The second field is written after the first into the same annotation, so b replaces
            // a.
            EXPECT_EQ(Annotation(lymph), c.lymphNext) << c.what;
            EXPECT_EQ(Annotation(mono), c.monoNext) << c.what;
        } else {
            // With no editable cell to the right, b and d are dropped and the first fields stand.
            EXPECT_EQ(Annotation(lymph), "a") << c.what;
            EXPECT_EQ(Annotation(mono), "c") << c.what;
        }
    }
}

TEST_F(TwistWidgetSelectionTest, ReturnAndTabMoveTheEditAndWrap)
{
    UseColumns({{1, "Name"}, {kTwistColumnAnnotation, "Notes"}});
    SVColumn notes{};
    workspace.GetCMgr()->GetColumn(2, notes);
    // Row 6, sample C, is the last row, so the next Return has nowhere to go but round to the top.
    const SInt32 last = Pane()->CountRows() - 1;
    Pane()->StartEditing(last, notes, 2);
    ASSERT_TRUE(Pane()->IsEditing());
    Pane()->HandleKeyPress(Key(13));
    EXPECT_EQ(Pane()->GetEditRow(), 0) << "Return from the last row wraps to row 0";
    EXPECT_EQ(Pane()->GetEditColumnIndex(), 2);
    // Tab from the last column goes to the next row's first editable cell.
    Pane()->HandleKeyPress(Key(9));
    // The name column is not editable in these rows, so the first cell Tab can open in row 1 is
    // again column 2.
    EXPECT_EQ(Pane()->GetEditRow(), 1);
    EXPECT_EQ(Pane()->GetEditColumnIndex(), 2);
    // Character 27 is Escape; it ends the edit without moving to another cell.
    Pane()->HandleKeyPress(Key(27));
    EXPECT_FALSE(Pane()->IsEditing());
}

TEST(TwistFieldSeriesTest, SeriesRepeatAndReplicate)
{
    // Each new value is (previous + increment) x multiplier: from 1 with 1 and 2 come (1 + 1) x 2
    // = 4 and (4 + 1) x 2 = 10. A replication of 2 writes each value twice. A repeat unit of 3
    // starts the series again after three entries, which cuts the pair of 4s; a unit of 0 never
    // restarts it.
    struct Case {
        float first, increment, multiplier;
        SInt32 replication, repeatUnit, count;
        std::vector<float> want;
    } cases[] = {
        {1, 1, 2, 2, 0, 6, {1, 1, 4, 4, 10, 10}},
        {1, 1, 2, 2, 3, 6, {1, 1, 4, 1, 1, 4}},
        {5, -1, 1, 1, 0, 4, {5, 4, 3, 2}},
        {1, 1, 1, 0, 0, 3, {1, 2, 3}},  // a replication below 1 counts as 1
    };
    for (const Case& c : cases) {
        TwistFieldSeriesSettings settings;
        settings.first = c.first;
        settings.increment = c.increment;
        settings.multiplier = c.multiplier;
        settings.replication = c.replication;
        std::vector<float> got;
        TwistWidget::MakeFieldSeries(settings, c.repeatUnit, c.count, got);
        EXPECT_EQ(got, c.want) << c.first << " " << c.increment << " " << c.multiplier;
    }
}

TEST(TwistFieldSeriesTest, NumbersBecomeTextThroughTheReplacementTable)
{
    // A run of # signs becomes the number, filled with zeros to the length of the run: ### gives
    // 007. A # after a backslash stays a plain #. The default of row 0 is used only when the
    // number has a row whose replacement is blank; a number without a row, such as 8, is written
    // as it is.
    struct Case {
        float value;
        const char* anyValue;  // row 0's replacement
        const char* seven;     // the replacement of "7"
        const char* want;
    } cases[] = {
        {7, "", "Tube ###", "Tube 007"},
        {7, "", "\\#A#", "#A7"},
        {7, "", "Tube #", "Tube 7"},
        {7, "", "", "7"},            // blank replacement, blank default
        {7, "Any ##", "", "Any 07"}, // blank replacement: the default
        {8, "Any ##", "Tube ###", "8"},  // no row for 8
        {123, "", "", "123"},
    };
    for (const Case& c : cases) {
        SStringTable table;
        // The table needs its cells before they are assigned: column 0 holds the value to match
        // and column 1 its replacement.
        table.ExpandTo(2, 2);
        (*table[0])[0]->Assign("(Any Value)");
        (*table[0])[1]->Assign(c.anyValue);
        (*table[1])[0]->Assign("7");
        (*table[1])[1]->Assign(c.seven);
        SString text;
        TwistWidget::EditRepTranslate(c.value, table, text);
        EXPECT_EQ(std::string(text.Data(), static_cast<size_t>(text.Length())), c.want) << c.seven;
    }
}

// ---- drawing -----------------------------------------------------------------------------------

class TwistWidgetDrawingTest : public TwistWidgetTest {
protected:
    // Sends all drawing to a 32-bit offscreen world, 400 wide and 200 high, so that the tests can
    // read back single pixels. The current port and device are saved before the world is made
    // current.
    void SetUp() override
    {
        TwistWidgetTest::SetUp();
        Rect bounds = {0, 0, 200, 400};
        ASSERT_EQ(NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
        GetGWorld(&fSavedPort, &fSavedDevice);
        SetGWorld(fWorld, nullptr);
        EraseRect(&bounds);
    }
    void TearDown() override
    {
        // The former port comes back before the world is disposed of, so the current port is never
        // one that has gone.
        SetGWorld(fSavedPort, fSavedDevice);
        DisposeGWorld(fWorld);
    }
    // Draws every row straight into the offscreen world, without a window update. The world is
    // erased first, since the tests call this once per case and look for marks that must be absent
    // as well. Callers add at least one row beforehand.
    void DrawAll()
    {
        Rect bounds = {0, 0, 200, 400};
        EraseRect(&bounds);
        Pane()->ResizeImageTo(400, 0, false);
        Pane()->AdjustImageSize();
        Pane()->DrawRows(0, Pane()->CountRows() - 1);
    }
    // Reads from the current port, so it works only while the offscreen world is set. It takes h
    // before v, the other way round from a Point.
    static RGBColor Pixel(SInt16 h, SInt16 v)
    {
        RGBColor c{};
        GetCPixel(h, v, &c);
        return c;
    }
    static bool Near(const RGBColor& a, const RGBColor& b)
    {
        // Colours have 16 bits per part, but the world keeps 8, so a value read back can be off by
        // up to one step of 257. For example, 39000 may return as 38807 or 39064. The limit of
        // 1024 covers this and still tells the tested colours apart.
        auto close = [](UInt16 x, UInt16 y) { return (x > y ? x - y : y - x) < 0x0400; };
        return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
    }
    static bool IsWhite(const RGBColor& c) { return c.red > 0xF000 && c.green > 0xF000 && c.blue > 0xF000; }

    GWorldPtr fWorld = nullptr;
    CGrafPtr fSavedPort = nullptr;
    GDHandle fSavedDevice = nullptr;
};

TEST_F(TwistWidgetDrawingTest, SampleRowsShowCompensationDerivedAndLoadedMarks)
{
    MarkedOutlineSample* s = NewSample("A");
    Rect row;
    Pane()->GetRowRect(0, row);
    // Half way down the row, clear of the grid lines at its edges.
    const SInt16 middle = static_cast<SInt16>(row.top + (row.bottom - row.top) / 2);
    // The bar depends on the compensator alone and is drawn in print too. The green mark needs
    // loaded data and a drawing that is not for print: the last case is loaded, yet shows only its
    // bar.
    struct Case {
        SInt32 compensator;
        bool loaded;
        bool printing;
        RGBColor bar;  // white: no bar
        bool mark;
    } cases[] = {
        {0, false, false, {65535, 65535, 65535}, false},
        {7, false, false, kHalfPurple, false},
        {6, false, false, kCyan, false},
        {-1, false, false, {46857, 33750, 42597}, false},
        {0, true, false, {65535, 65535, 65535}, true},
        {3, true, true, kRed, false},
    };
    for (const Case& c : cases) {
        s->compensator = c.compensator;
        s->loaded = c.loaded;
        Pane()->SetPrinting(c.printing);
        DrawAll();
        // The bar is looked for 2 pixels from the row's left edge and the loaded mark 10 pixels
        // from it, so the two checks do not disturb each other.
        EXPECT_TRUE(Near(Pixel(static_cast<SInt16>(row.left + 2), middle), c.bar))
            << "compensator " << c.compensator;
        EXPECT_EQ(Near(Pixel(static_cast<SInt16>(row.left + 10), middle), kGreen), c.mark)
            << "loaded " << c.loaded << " printing " << c.printing;
    }
    Pane()->SetPrinting(false);
}

TEST_F(TwistWidgetDrawingTest, GridLinesFollowTheBorderAttributes)
{
    NewSample("A");
    Rect row;
    Pane()->GetRowRect(0, row);
    SVColumn name{};
    ASSERT_TRUE(workspace.GetCMgr()->GetColumn(1, name));
    // The line between rows is drawn on the row's last line of pixels, one above its bottom.
    const SInt16 lineV = static_cast<SInt16>(row.bottom - 1);
    const SInt16 probeH = static_cast<SInt16>(name.tabPosition + 5);
    // The right edge of the last column, where its vertical line falls. Columns count from 1, so
    // the count is also the last column's number.
    const SInt16 lastRight = [&] {
        SVColumn last{};
        workspace.GetCMgr()->GetColumn(workspace.GetCMgr()->GetCount(), last);
        return static_cast<SInt16>(last.tabPosition + last.columnWidth);
    }();
    const RGBColor grid = {39000, 59535, 59535};
    struct Case {
        // All four combinations are tried, to show that neither attribute switches the other's
        // lines.
        bool rows, columns;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        Pane()->SetBorderAttributes(c.rows, c.columns);
        DrawAll();
        EXPECT_EQ(Near(Pixel(probeH, lineV), grid), c.rows) << c.rows << c.columns;
        // Three pixels below the row's top, so that a horizontal line cannot be taken for the
        // vertical one.
        EXPECT_EQ(Near(Pixel(lastRight, static_cast<SInt16>(row.top + 3)), grid), c.columns) << c.rows << c.columns;
    }
}

TEST_F(TwistWidgetDrawingTest, TrianglesAndIconsAreDrawnAndTheSelectionIsGrey)
{
    FSample* s = NewSample("A");
    Add(s->GetNode(), new FPopulationNode(SString("Lymph")));
    s->GetNode()->SetSelected(0);
    // The grid is off, so any pixel that is not white comes from the triangle, the icon, the frame
    // or the text.
    Pane()->SetBorderAttributes(false, false);
    DrawAll();
    Rect button, row;
    Pane()->GetButtonRect(0, button);
    Pane()->GetRowRect(0, row);
    // Something dark in the triangle's square.
    bool triangle = false;
    for (SInt16 x = 29; x < 45; ++x)
        for (SInt16 y = row.top; y < row.bottom; ++y)
            if (!IsWhite(Pixel(x, y))) triangle = true;
    EXPECT_TRUE(triangle);
    // The icon of the sample lies just left of its name; the pane is not on
    // duty, so the selected name is framed, not filled.
    SString name("A");
    Rect text, icon;
    Pane()->GetTextRect(s->GetNode(), 0, 1, name, 20, text);
    Pane()->GetIconRect(text, icon);
    // The icon is 16 pixels wide and ends 2 pixels before the name's rectangle. The smaller of
    // left and right is taken, so the check holds for a rectangle whose sides are swapped as well.
    EXPECT_EQ(icon.right, std::min(text.left, text.right) - 2);
    EXPECT_EQ(icon.right - icon.left, 16);
    bool iconDrawn = false;
    // One line of pixels across the icon, 8 below its top, is enough to show that something was
    // drawn.
    for (SInt16 x = icon.left; x < icon.right; ++x)
        if (!IsWhite(Pixel(x, static_cast<SInt16>(icon.top + 8)))) iconDrawn = true;
    EXPECT_TRUE(iconDrawn);
    // One pixel left of the name's rectangle is where the frame of the selection runs.
    EXPECT_FALSE(IsWhite(Pixel(static_cast<SInt16>(text.left - 1), static_cast<SInt16>(text.top + 5))));
    // The name's letters inside the frame.
    bool letters = false;
    // The scan keeps a few pixels inside the rectangle, so that the frame itself cannot pass for
    // letters.
    for (SInt16 x = static_cast<SInt16>(text.left + 2); x < text.right - 2; ++x)
        for (SInt16 y = static_cast<SInt16>(text.top + 3); y < text.bottom - 2; ++y)
            if (!IsWhite(Pixel(x, y))) letters = true;
    EXPECT_TRUE(letters);
}

// A row whose statistic and count columns show one error between them, as a
// Boolean population with a missing operand does: the first column asked
// with the row's flag still clear shows it.
class OneErrorRow : public FAnalysisNode {
public:
    OneErrorRow(const char* name, FWorkspace* workspace)
        : FAnalysisNode(nullptr, 1, kStatisticNode, SString(name), workspace)
    {
    }
    // Columns of other kinds go to the base class. The two that share the error are blank unless
    // the caller's flag is given and still clear; then the text is written and the flag set, so
    // the next of the two stays blank. A caller that passes no flag gets blank text for both.
    void GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row, bool forExport,
                          bool* errorShown) override
    {
        if (column.columnType != kStatisticColumn && column.columnType != kCellsColumn)
            return FAnalysisNode::GetDisplayColumn(column, out, row, forExport, errorShown);
        out.Clear();
        if (errorShown != nullptr && !*errorShown) {
            out.Assign("RefError");
            *errorShown = true;
        }
    }
    // Claims every column, so that both the statistic and the count column are asked for their
    // text.
    bool UsesColumnType(UInt8, SInt32) override { return true; }
    static constexpr UInt8 kStatisticColumn = 2;
    static constexpr UInt8 kCellsColumn = 3;
};

TEST_F(TwistWidgetDrawingTest, AnErrorSharedByARowsColumnsIsDrawnOnce)
{
    FSample* s = NewSample("A");
    Add(s->GetNode(), new OneErrorRow("Bool", &workspace));
    // Without the grid, ink inside a cell can only be its text.
    Pane()->SetBorderAttributes(false, false);
    DrawAll();
    Rect row;
    Pane()->GetRowRect(1, row);
    // Whether anything is drawn inside the row's part of the column of a kind.
    const auto inked = [&](UInt8 kind) {
        // Looks up the column by its kind, not by position, and scans its cell 2 pixels in from
        // each side, so that ink at the edges does not count.
        for (SInt32 k = 1; k <= static_cast<SInt32>(workspace.GetCMgr()->GetCount()); ++k) {
            SVColumn column{};
            if (!workspace.GetCMgr()->GetColumn(k, column) || column.columnType != kind) continue;
            for (SInt32 x = column.tabPosition + 2; x < column.tabPosition + column.columnWidth - 2; ++x)
                for (SInt16 y = static_cast<SInt16>(row.top + 2); y < row.bottom - 2; ++y)
                    if (!IsWhite(Pixel(static_cast<SInt16>(x), y))) return true;
            return false;
        }
        // A column that is not there counts as a failure. A plain false would let the check for an
        // empty cell pass without looking at anything.
        ADD_FAILURE() << "no column of kind " << int(kind);
        return false;
    };
    // The statistic column gets the text, so it is the one asked while the row's flag is still
    // clear.
    EXPECT_TRUE(inked(OneErrorRow::kStatisticColumn));
    EXPECT_FALSE(inked(OneErrorRow::kCellsColumn));
}

}  // namespace

