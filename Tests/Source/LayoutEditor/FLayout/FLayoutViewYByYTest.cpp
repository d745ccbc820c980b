// Y-by-Y grids: which cells a matrix kind makes and where, which axes keep
// their annotations, what the dialogs remember, and the polychromatic grid
// with its headers. The page's copy and insertion are stood in for by the
// view below, so the grid's own arithmetic is what is checked.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutYByY.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A graph item that records the attributes set on it and knows its node.
class YbItem : public FLayoutItem {
public:
    // The node is kept as a plain pointer and handed out again by the two node getters below; the
    // item never deletes it.
    YbItem(SLayoutView* view, FWorkspace* ws, FGraphNode* node) : FLayoutItem(view, ws), fNode(node) {}
    // The value arrives untyped, so the attribute number alone decides how it is read: a string
    // for 24, 25 and 69, a 32-bit integer for 26, a single byte for the rest. An attribute passed
    // with another type needs its own branch here, or the cast reads the wrong bytes. Setting an
    // attribute twice keeps the last value.
    bool SetAttribute(ObAttribute attribute, void* value) override
    {
        const SInt32 a = SInt32(attribute);
        if (a == 24 || a == 25 || a == 69)
            texts[a] = StdOfSString(*static_cast<SString*>(value));
        else if (a == 26)
            numbers[a] = *static_cast<SInt32*>(value);
        else
            numbers[a] = *static_cast<UInt8*>(value);
        return true;
    }
    // Both getters ignore the index and return the same node, so current and original graph cannot
    // differ in these tests.
    FGraphNode* CurrentGraphNode(SInt32) override { return fNode; }
    FGraphNode* OriginalGraphNode(SInt32) override { return fNode; }
    // The content area: 20 in from the left, 10 down from the top.
    Rect GetAlignmentBounds(bool) const override
    {
        // The template of 200 by 200 leaves 180 by 190 here. Neighbouring cells are stepped by one
        // less, 179 across and 189 down, so content areas share a one-unit edge: the first
        // column's content ends at 450 and the second's starts at 449.
        Rect r = GetBounds();
        r.left += 20;
        r.top += 10;
        return r;
    }
    GraphSpec* GetGraphSpec() override { return &spec; }
    // "-" means the attribute was never set, which a test can tell from one set to an empty
    // string. Number does the same with -1, so a comparison with 0 demands that the grid
    // explicitly cleared the attribute.
    std::string Text(SInt32 a) const { return texts.count(a) ? texts.at(a) : "-"; }
    SInt32 Number(SInt32 a) const { return numbers.count(a) ? numbers.at(a) : -1; }

    std::map<SInt32, std::string> texts;
    std::map<SInt32, SInt32> numbers;
    GraphSpec spec;

private:
    FGraphNode* fNode;
};

// The page: a copy is a token handle; each insertion makes a recording item
// at the template's place, selected, and hands it back.
class YbView : public FLayoutView {
public:
    // The view's items, template and grid cells alike, are deleted here, while the view they were
    // built with still exists. The pointers in templ and made are therefore plain observers, and
    // no test deletes them.
    ~YbView() override { DeleteAllDrawObjects(); }
    Handle CopyItemsInList(ObDrawList& list) override
    {
        ++copies;
        // One item per copy: a grid is built from its template alone, whatever else the view
        // holds.
        EXPECT_EQ(list.Count(), 1);
        // The content is never read. The handle only has to be non-null, so that InsertItems can
        // check that a copy was really passed on.
        return NewHandle(4);
    }
    ObDraw* InsertItems(char** data, bool, SInt16, SInt16, bool, bool) override
    {
        EXPECT_NE(data, nullptr);
        auto* item = new YbItem(this, workspace, node);
        // Each new item starts exactly on the template, so whatever position a test later reads
        // was set by the grid code after the insertion. This needs templ to be set before a grid
        // is made.
        item->SetBounds(templ->GetBounds());
        AddDrawObject(item);
        SelectObject(item);
        made.push_back(item);
        return item;
    }
    FWorkspace* workspace = nullptr;
    FGraphNode* node = nullptr;
    YbItem* templ = nullptr;
    // Items in order of insertion. Clearing it between grids only forgets the pointers; the items
    // stay in the view.
    std::vector<YbItem*> made;
    int copies = 0;
};

// One grid cell, in the same form for the expected tables and for what Cells() reads back. An axis
// counts as shown only if both of its attributes, 53 and 49 for x or 54 and 50 for y, were set to
// 0.
struct YbCell {
    std::string x, y;   // y "" for a histogram
    SInt16 p, L;        // cell column and row on the grid
    bool xShown, yShown;
};

// A sample of three parameters with one graph node and a template on the page. Dialogs run inside
// the Create calls, so each test queues its answers first, then calls Create, then drops the
// leftovers.
class YByYTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        // The remembered choices outlive a dialog, so without this reset a test would open with
        // the marks and matrix kind confirmed by an earlier one. TearDown resets them again for
        // whatever runs next.
        ResetYByYChoices();
        sample = wssample::AddBareSample(workspace, "S");
        // The order fixes the list rows that the tests address by number: 0 is FSC-A, 1 is SSC-A,
        // 2 is FL1-A.
        for (const char* name : {"FSC-A", "SSC-A", "FL1-A"})
            sample->AddParameter(new GParameter(SString(name), SString(""), sample), false);
        node = new FGraphNode(SString("G"), 1, kGraphNodeType, &workspace);
        sample->GetNode()->InsertChild(node, false);
        view.workspace = &workspace;
        view.node = node;
        templ = new YbItem(&view, &workspace, node);
        templ->SetBounds(Rect{100, 50, 300, 250});   // 200 wide; content 180 by 190
        view.AddDrawObject(templ);
        view.templ = templ;
    }
    void TearDown() override
    {
        ResetYByYChoices();
        AnsweredDialogsTest::TearDown();
    }
    // Static, so that lambdas without captures can call it too. The result is null if the pane is
    // absent or not a list.
    static ListTableView* List(LWindow& d) { return dynamic_cast<ListTableView*>(d.FindPaneByID('PLis')); }
    // The grid's cells, in the order made.
    std::vector<YbCell> Cells() const
    {
        std::vector<YbCell> out;
        for (YbItem* item : view.made) {
            const Rect r = item->GetBounds();
            // A histogram has no second parameter, so attribute 25 is ignored for it and y is left
            // empty, matching the "" in the expected tables.
            const bool histogram = item->Number(26) == 7;
            // The grid starts at the template's right edge, 250, and its top, 100. A cell at left
            // 608 and top 289 is column (608 - 250) / 179 = 2, row (289 - 100) / 189 = 1.
            out.push_back(YbCell{item->Text(24), histogram ? "" : item->Text(25), SInt16((r.left - 250) / 179),
                                 SInt16((r.top - 100) / 189), item->Number(53) == 0 && item->Number(49) == 0,
                                 item->Number(54) == 0 && item->Number(50) == 0});
            // The integer division above would round a misplaced cell to a nearby column or row;
            // the remainders catch it.
            EXPECT_EQ((r.left - 250) % 179, 0);
            EXPECT_EQ((r.top - 100) % 189, 0);
            EXPECT_EQ(r.right - r.left, 200);
            EXPECT_EQ(item->Number(39) + item->Number(40) + item->Number(48), 0) << "table, annotation, legend off";
            EXPECT_EQ(item->Number(51) + item->Number(52), 2) << "tick numbers hidden";
        }
        return out;
    }

    // Members are destroyed in reverse order, so the view, with the items that point at the
    // workspace and node, goes before the workspace. Keep the workspace declared ahead of it.
    FWorkspace workspace;
    FSample* sample = nullptr;
    FGraphNode* node = nullptr;
    YbView view;
    YbItem* templ = nullptr;
};

// Passes of the dialog in which the person does nothing: they hand out, in
// order, what the controls broadcast when the previous step changed them.
// Those left when the dialog has closed are dropped (YbClosed).
void YbPasses(int n = 12)
{
    // Answers are used up in the order prepared, so a step queued after this call is reached only
    // when all n idle passes are spent, by which time the earlier broadcasts have been handled.
    for (int i = 0; i < n; ++i) StDialogHandler::PrepareAnswer(msg_Nothing);
}

// Call this after each Create that had idle passes queued. Leftover passes would otherwise answer
// the next dialog ahead of the step prepared for it.
void YbClosed()
{
    StDialogHandler::ClearPreparedAnswers();
}

// Turns a whole grid into one string, so a mismatch prints every cell at once. The order of
// creation is part of the comparison.
std::string YbDescribe(const std::vector<YbCell>& cells)
{
    std::string s;
    for (const YbCell& c : cells)
        s += c.x + "/" + (c.y.empty() ? "hist" : c.y) + "@" + std::to_string(c.p) + "," + std::to_string(c.L) +
             (c.xShown ? " X" : "") + (c.yShown ? " Y" : "") + "; ";
    return s;
}

}  // namespace

// In the full matrix the x annotation stays on the lowest cell of each column and the y annotation
// on the leftmost cell of each row. Without histograms the diagonal is empty, so the last column's
// lowest cell is C/B in row 1, not row 2, and the first row's leftmost is B/A in column 1.
TEST_F(YByYTest, MatrixKindsPlaceTheRightCellsWithTheRightAnnotations)
{
    const std::string A = "FSC-A", B = "SSC-A", C = "FL1-A";
    // Empty columns close up. The half matrix without histograms has nothing in A's column, so B/A
    // moves to column 0. With only row 1 selected, B's column would hold just the missing
    // diagonal, so C/B lands in column 1. With rows 0 and 2 selected, each column is used by at
    // least one row and none is dropped.
    struct Case {
        const char* what;
        PaneIDT kind;
        bool histograms;
        std::vector<SInt32> selectedRows;
        std::vector<YbCell> cells;
    } cases[] = {
        {"full without histograms", 'FMat', false, {},
         {{B, A, 1, 0, false, true}, {C, A, 2, 0, false, false},
          {A, B, 0, 1, false, true}, {C, B, 2, 1, true, false},
          {A, C, 0, 2, true, true}, {B, C, 1, 2, true, false}}},
        {"full with histograms", 'FMat', true, {},
         {{A, "", 0, 0, false, true}, {B, A, 1, 0, false, false}, {C, A, 2, 0, false, false},
          {A, B, 0, 1, false, true}, {B, "", 1, 1, false, false}, {C, B, 2, 1, false, false},
          {A, C, 0, 2, true, true}, {B, C, 1, 2, true, false}, {C, "", 2, 2, true, false}}},
        {"half with histograms", 'HMat', true, {},
         {{A, "", 0, 0, true, true}, {B, A, 1, 0, false, true}, {C, A, 2, 0, false, false},
          {B, "", 1, 1, true, true}, {C, B, 2, 1, false, true},
          {C, "", 2, 2, true, false}}},
        {"half without histograms", 'HMat', false, {},
         {{B, A, 0, 0, true, true}, {C, A, 1, 0, false, false},
          {C, B, 1, 1, true, true}}},
        {"one selected row", 'SMat', false, {1},
         {{A, B, 0, 0, true, true}, {C, B, 1, 0, true, false}}},
        {"two selected rows", 'SMat', false, {0, 2},
         {{B, A, 1, 0, false, true}, {C, A, 2, 0, true, false},
          {A, C, 0, 1, true, true}, {B, C, 1, 1, true, false}}},
        {"two selected rows with histograms", 'SMat', true, {0, 2},
         {{A, "", 0, 0, false, false}, {B, A, 1, 0, false, false}, {C, A, 2, 0, false, false},
          {A, C, 0, 1, true, true}, {B, C, 1, 1, true, false}, {C, "", 2, 1, true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.made.clear();
        // The references captured here are used only while CreateYByY runs its dialog, within the
        // same turn of the loop. Kind and histograms are set explicitly each time because the
        // dialog opens with what the previous case confirmed.
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            d.FindPaneByID(c.kind)->SetValue(1);
            d.FindPaneByID('Hist')->SetValue(c.histograms ? 1 : 0);
            for (SInt32 r : c.selectedRows) List(d)->SetRowSelected(r, true, false);
            return MessageT('Cre8');
        });
        YbPasses();
        view.CreateYByY(templ);
        YbClosed();
        const std::vector<YbCell> got = Cells();
        EXPECT_EQ(YbDescribe(got), YbDescribe(c.cells));
        // One group of the new items, selected; the template stays as it was.
        ObDrawList selection = view.Selection();
        // A count of one also shows that the single cells, each selected on insertion, are no
        // longer selected beside their group.
        ASSERT_EQ(selection.Count(), 1);
        auto* group = dynamic_cast<ObGroup*>(selection.At(1));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->MemberCt(), static_cast<SInt32>(c.cells.size()));
        EXPECT_EQ(templ->GetBounds().left, 50);
        // Without this the group would still be selected when the next case inserts its items, and
        // the count of one could fail.
        view.UnselectAll();
    }
    // Equals the number of entries in cases, so adding a case means raising it.
    EXPECT_EQ(view.copies, 7) << "one copy of the template per grid";
}

TEST_F(YByYTest, DiagonalLabelsAndTheTemplateFromTheSelection)
{
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        d.FindPaneByID('HMat')->SetValue(1);
        d.FindPaneByID('Hist')->SetValue(1);
        return MessageT('Cre8');
    });
    YbPasses();
    view.SelectObject(templ);
    // With no template given, the selected item serves as one.
    view.CreateYByY(nullptr);
    YbClosed();
    // Creation order is row by row: A, B/A, C/A, B, C/B, C. The diagonal histograms are therefore
    // items 0, 3 and 5.
    ASSERT_EQ(view.made.size(), 6u);
    // Half matrix: every diagonal but the last takes its parameter as Y label.
    EXPECT_EQ(view.made[0]->Text(69), "FSC-A");
    EXPECT_EQ(view.made[3]->Text(69), "SSC-A");
    EXPECT_EQ(view.made[5]->Text(69), "-");
    EXPECT_EQ(view.made[5]->Number(54), 1);
    EXPECT_EQ(view.made[0]->Number(28), 1) << "smoothed histogram";
    // Item 1 is the B/A plot, and -1 shows that smoothing was not touched there, as opposed to
    // being set to 0.
    EXPECT_EQ(view.made[1]->Number(28), -1);

    // Nothing selected and no template: nothing happens, no dialog.
    view.UnselectAll();
    // Needed before the check below, since the list still holds the six cells of the first grid.
    // The finished grid is also left selected, so it must be unselected first or it could serve as
    // the template.
    view.made.clear();
    view.CreateYByY(nullptr);
    view.CreatePCYByY(nullptr);
    EXPECT_TRUE(view.made.empty());
}

TEST_F(YByYTest, DialogRemembersChoicesAndMarksByDoubleClick)
{
    // All three offered marked; a double click on a selected marked row
    // unmarks the selected rows, leaving one: Create makes nothing.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        ListTableView* list = List(d);
        EXPECT_EQ(list->GetNRows(), 3);
        for (SInt32 r = 0; r < 3; ++r) EXPECT_EQ(StdOfSString(*list->GetCell(r, 0)), "\xA5") << r;
        EXPECT_EQ(StdOfSString(*list->GetCell(1, 1)), "SSC-A");
        EXPECT_FALSE(d.FindPaneByID('Comp')->IsVisible()) << "no compensation matrix";
        EXPECT_EQ(d.FindPaneByID('HMat')->GetValue(), 1);
        EXPECT_TRUE(d.FindPaneByID('HMBt')->IsVisible() == false && d.FindPaneByID('HNBt')->IsVisible());
        list->SetRowSelected(0, true, false);
        list->SetRowSelected(2, true, false);
        // Row 0 is clicked but row 2 changes as well, because both are selected. The result is
        // checked in a later step, after the idle passes have let the dialog act.
        list->DoubleClick(0, 1);
        return msg_Nothing;
    });
    YbPasses();
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(StdOfSString(*List(d)->GetCell(0, 0)), "");
        EXPECT_EQ(StdOfSString(*List(d)->GetCell(1, 0)), "\xA5");
        EXPECT_EQ(StdOfSString(*List(d)->GetCell(2, 0)), "");
        // Even a full matrix with histograms makes nothing from a single marked parameter, yet
        // Create still stores the marks and settings, as the checks after the dialog show.
        d.FindPaneByID('FMat')->SetValue(1);
        d.FindPaneByID('Hist')->SetValue(1);
        return MessageT('Cre8');
    });
    YbPasses();
    view.CreateYByY(templ);
    YbClosed();
    EXPECT_TRUE(view.made.empty());
    const YByYChoices& memory = RememberedYByYChoices();
    // Stops the test here on a wrong count, since the next line indexes the first entry.
    ASSERT_EQ(memory.previousParameters.GetCount(), 1);
    EXPECT_EQ(StdOfSString(*memory.previousParameters[0]), "SSC-A");

    // The next dialog starts from what was confirmed; with single mode and
    // nothing selected Create is disabled. Cancel changes nothing.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(StdOfSString(*List(d)->GetCell(0, 0)), "");
        EXPECT_EQ(StdOfSString(*List(d)->GetCell(1, 0)), "\xA5");
        EXPECT_EQ(d.FindPaneByID('FMat')->GetValue(), 1);
        EXPECT_EQ(d.FindPaneByID('Hist')->GetValue(), 1);
        EXPECT_TRUE(d.FindPaneByID('FMBt')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
        d.FindPaneByID('SMat')->SetValue(1);
        return msg_Nothing;
    });
    YbPasses();
    // The button states and the matrix pictures are checked in a separate step because they change
    // only once the dialog has handled the switch to 'SMat'.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
        EXPECT_TRUE(d.FindPaneByID('SMBt')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('FMBt')->IsVisible());
        d.WriteImagePNG((ScreenshotDir() / "ybyy_dialog.png").string().c_str());
        return MessageT('Canc');
    });
    YbPasses();
    view.CreateYByY(templ);
    YbClosed();
    // The cancelled dialog had already been switched to single mode, so still finding the full
    // matrix shows that choices are stored on Create and not as controls change.
    EXPECT_EQ(RememberedYByYChoices().previousMatrixState, kYByYFullMatrix);
}

TEST_F(YByYTest, PolychromaticGridHasColouredHeadersAndChannelsByRowAndColumn)
{
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* colours = dynamic_cast<SPopupMenu*>(d.FindPaneByID('COpt'));
        EXPECT_EQ(colours->GetValue(), 3);
        colours->SetValue(2);   // Red & Green
        dynamic_cast<SPopupMenu*>(d.FindPaneByID('AOpt'))->SetValue(2);
        // The polychromatic list opens with nothing marked, so each row is marked by its own
        // double click; no row is selected, so each click affects only that row.
        for (SInt32 r = 0; r < 3; ++r) List(d)->DoubleClick(r, 1);
        return msg_Nothing;
    });
    YbPasses();
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        d.WriteImagePNG((ScreenshotDir() / "ybyy_polychromatic_dialog.png").string().c_str());
        return MessageT('Cre8');
    });
    YbPasses();
    view.CreatePCYByY(templ);
    YbClosed();

    // Three marked parameters give 3 by 3 plots, with the diagonal included even though it pairs a
    // parameter with itself.
    ASSERT_EQ(view.made.size(), 9u);
    const char* names[] = {"FSC-A", "SSC-A", "FL1-A"};
    for (size_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        YbItem* item = view.made[k];
        // Cells are made row by row. For k = 5, i is 1 and j is 2: SSC-A on red, FL1-A on green,
        // at left 50 + 230 + 358 = 638 and top 140 + 189 = 329.
        const size_t i = k / 3, j = k % 3;
        EXPECT_EQ(item->spec.GetType(), UInt32(kGraphTypePolyChromatic));
        EXPECT_EQ(StdOfSString(item->spec.GetPCPlotParameter(0).name), names[i]) << "row on red";
        EXPECT_EQ(StdOfSString(item->spec.GetPCPlotParameter(1).name), names[j]) << "column on green";
        EXPECT_EQ(item->spec.GetPCPlotParameter(0).scalingType, 3);
        // The bottom row keeps its x annotation and the first column its y annotation; here 0
        // means kept and 1 hidden.
        EXPECT_EQ(item->Number(49), i == 2 ? 0 : 1);
        EXPECT_EQ(item->Number(50), j == 0 ? 0 : 1);
        const Rect r = item->GetBounds();
        // Compared with the ordinary grid, which starts at 250 and 100, this one starts 30 further
        // right and 40 further down, with the same steps of 179 and 189.
        EXPECT_EQ(r.left, 50 + 230 + SInt16(j) * 179);
        EXPECT_EQ(r.top, 100 + 40 + SInt16(i) * 189);
    }
    ObDrawList selection = view.Selection();
    ASSERT_EQ(selection.Count(), 1);
    auto* group = dynamic_cast<ObGroup*>(selection.At(1));
    ASSERT_NE(group, nullptr);
    // Three row headers and three column headers are grouped with the plots, though they do not
    // pass through InsertItems and so are absent from made.
    EXPECT_EQ(group->MemberCt(), 15) << "9 plots and 6 headers";
    const YByYChoices& memory = RememberedYByYChoices();
    EXPECT_EQ(memory.previousPCParameters.GetCount(), 3);
    EXPECT_EQ(memory.pcColorOption, 2);
    EXPECT_EQ(memory.pcAlgOption, 2);
}

TEST_F(YByYTest, ParametersOfferedFollowTheSampleAndItsCompensation)
{
    // A compensated sample: time and event number are never offered marked;
    // of the fluorescence parameters only the compensated ones are.
    sample->GetInfo().compensationID = 7;
    for (const char* name : {"Time", "FL2-A", "Comp-FL2-A"}) {
        auto* p = new GParameter(SString(name), SString(""), sample);
        // The kind is set on this one parameter explicitly; the "Comp-" in its name is not what
        // the test relies on.
        if (std::string(name) == "Comp-FL2-A") p->SetKind(kParmCompensated);
        sample->AddParameter(p, false);
    }
    struct Row {
        std::string name;
        bool marked;
    };
    auto rowsOf = [](LWindow& d) {
        std::vector<Row> rows;
        ListTableView* list = List(d);
        for (SInt32 r = 0; r < list->GetNRows(); ++r)
            rows.push_back({StdOfSString(*list->GetCell(r, 2)), !list->GetCell(r, 0)->IsEmpty()});
        return rows;
    };
    // A marked row gets a star, so names, order and marks are compared in one string.
    auto describe = [](const std::vector<Row>& rows) {
        std::string s;
        for (const Row& r : rows) s += r.name + (r.marked ? "*" : "") + " ";
        return s;
    };
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Comp')->IsVisible());
        EXPECT_EQ(describe(rowsOf(d)), "FSC-A* SSC-A* FL1-A Time FL2-A Comp-FL2-A* ");
        return MessageT('Comp');
    });
    // No idle passes are queued before this step: the 'Comp' message returned above has already
    // changed the marks when the dialog asks for its next answer.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(describe(rowsOf(d)), "FSC-A SSC-A FL1-A Time FL2-A Comp-FL2-A* ") << "only the compensated marked";
        return MessageT('Canc');
    });
    YbPasses();
    view.CreateYByY(templ);
    YbClosed();

    // The polychromatic list leaves out time and the uncompensated fluorescence.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // No stars: the polychromatic dialog starts unmarked even for parameters that the Y-by-Y
        // dialog offers marked.
        EXPECT_EQ(describe(rowsOf(d)), "FSC-A SSC-A Comp-FL2-A ");
        return MessageT('Canc');
    });
    YbPasses();
    view.CreatePCYByY(templ);
    YbClosed();
    // Both dialogs were cancelled, so neither may have inserted an item.
    EXPECT_TRUE(view.made.empty());
}
