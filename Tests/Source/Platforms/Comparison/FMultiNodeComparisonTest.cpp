// The multi-sample comparison window over samples held in memory: nodes
// dropped as the outline drops them, the parameter boxes, the control flags,
// the bin count, the values against the pooled controls (picture left as
// <build>/screenshots/multi-sample-comparison.png), rows whose node died,
// gate runs cut short and the window kept open while it computes.
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "Source/UI/Platforms/Comparison/FMultiNodeComparison.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/NodeDragSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using pbfixture::PBSample;
using pbfixture::RandomColumns;

// A null string reads as "", so a cell without text and an empty cell compare alike in the tests.
std::string MNCText(const SString* s) { return s != nullptr ? std::string(s->Data(), size_t(s->Length())) : ""; }

std::string MNCTitle(LPane* pane)
{
    // The descriptor is a Pascal string: byte 0 holds the length and the characters start at byte
    // 1, without a terminating zero.
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Fixture that owns the samples and one window. The controller and the table are borrowed pointers
// that live no longer than the window, so a test that closes the window must not use them
// afterwards.
class MultiNodeComparisonTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        // The cutoff dialog double goes in last and the service it replaces is kept, so that
        // TearDown can put the same one back.
        previousCutoff = CutoffDialogService::Install(&cutoffs);
    }
    void TearDown() override
    {
        // The window goes first, while the nodes its rows refer to still exist. Only then are the
        // samples released and the base environment taken down.
        CloseWindow();
        CutoffDialogService::Install(previousCutoff);
        samples.clear();
        AppWindowsTest::TearDown();
    }
    // Each sample sits behind its own unique_ptr, so the returned reference stays good when later
    // calls make the vector grow. It ends with samples.clear().
    PBSample& AddSample(SInt32 events, UInt32 seed, double shift = 0.0, SInt32 nParms = 2)
    {
        samples.push_back(std::make_unique<PBSample>(RandomColumns(nParms, events, seed, {shift})));
        return *samples.back();
    }
    // The controller is created with new and never deleted here, because deleting its window
    // deletes it. The assertion leaves only this helper, so a test carries on after a failure in
    // it.
    void Open()
    {
        controller = new FMultiNodeComparison(&workspace);
        window = controller->GetWindow();
        table = controller->GetTable();
        ASSERT_NE(table, nullptr);
    }
    void CloseWindow()
    {
        // A test may have closed the window already. The pointer is therefore only compared with
        // the list of open windows, and it is deleted only if found there.
        if (window != nullptr && std::count(LWindow::WindowList().begin(), LWindow::WindowList().end(), window) != 0)
            delete window;   // deletes the controller
        window = nullptr;
        controller = nullptr;
    }
    bool WindowOpen() const
    {
        // Compares the address without dereferencing it, which makes the question valid for a
        // window that has already been deleted.
        return std::count(LWindow::WindowList().begin(), LWindow::WindowList().end(), window) != 0;
    }
    // Sends the nodes through the table's drop handling as drag records, one flavor for all of
    // them. Tests use 'Flv2' by default and pass 'Flv3' to try the other accepted flavor.
    void Drop(const std::vector<TwistListNode*>& nodes, FlavorType flavor = 'Flv2')
    {
        DropNodeRecords(*static_cast<LDropArea*>(table), nodes, flavor);
    }
    void DropSamples()
    {
        std::vector<TwistListNode*> nodes;
        for (auto& s : samples) nodes.push_back(s->node.get());
        Drop(nodes);
    }
    // Gives null when the pane is missing or is no control. Enabled() turns that into false, but
    // Tick() dereferences the result, so its pane has to exist.
    LControl* Control(PaneIDT id) const { return dynamic_cast<LControl*>(window->FindPaneByID(id)); }
    bool Enabled(PaneIDT id) const
    {
        LControl* c = Control(id);
        return c != nullptr && c->GetEnabledState() != triState_Off;
    }
    void Tick(PaneIDT id, bool on) { Control(id)->SetValue(on ? 1 : 0); }
    void Send(MessageT message) { controller->ListenToMessage(message, nullptr); }
    // Rows are table rows, where 0 is the header and node i stands in row i + 1. The selection is
    // emptied before and after, so only the given rows are flagged and none stays selected for the
    // steps that follow.
    void FlagControls(const std::vector<SInt32>& rows)
    {
        table->ClearAllSelections(false);
        for (SInt32 r : rows) table->SetRowSelected(static_cast<unsigned long>(r), true);
        Send('SSel');
        table->ClearAllSelections(false);
    }
    std::string Cell(SInt32 row, SInt32 column) const { return MNCText(table->GetCell(row, column)); }

    // Declared ahead of the workspace and the samples, so it is constructed before them and
    // destroyed after them.
    TaskManager manager;
    FWorkspace workspace;
    std::vector<std::unique_ptr<PBSample>> samples;
    // A reference to the shared double. Tests push the steps it is to play and read back how often
    // it was asked.
    CutoffDialogDouble& cutoffs = TheCutoffDialogDouble();
    ICutoffDialog* previousCutoff = nullptr;
    FMultiNodeComparison* controller = nullptr;
    LWindow* window = nullptr;
    MNCSampleList* table = nullptr;
};

TEST_F(MultiNodeComparisonTest, DroppingASampleAddsItAndEveryPopulationBelowOnce)
{
    // The tree is the sample with A and C below it, and B below A: four nodes from a single
    // dropped one.
    PBSample& s = AddSample(200, 1);
    FPopulationNode* a = stattree::AddEventPopulation(s.node.get(), s.mgr, s.node.get(), "A", 0, 99);
    stattree::AddEventPopulation(s.node.get(), s.mgr, a, "B", 0, 49);
    stattree::AddEventPopulation(s.node.get(), s.mgr, s.node.get(), "C", 100, 199);
    Open();
    EXPECT_EQ(Cell(0, 0), "Undivided");
    EXPECT_EQ(Cell(0, 1), "ChiSq");
    EXPECT_EQ(Cell(0, 2), "T(X)");

    Drop({s.node.get()});
    ASSERT_EQ(table->CountNodes(), 4);
    const std::vector<FPopulationNode*> nodes = table->GetNodeListArray();
    // Each row is compared with the path of the node the table lists at that index, so the test
    // does not depend on the order in which the tree is walked.
    for (SInt32 i = 0; i < 4; ++i) {
        SString path;
        nodes[size_t(i)]->Path(path);
        EXPECT_EQ(Cell(i + 1, 0), MNCText(&path));
        EXPECT_FALSE(table->IsControl(i));
    }
    // Again, and a population already there: nothing new.
    Drop({s.node.get()});
    // A would bring B along, and both are listed already. The count stays at 4 nodes, which with
    // the header makes 5 rows.
    Drop({a}, 'Flv3');
    EXPECT_EQ(table->CountNodes(), 4);
    EXPECT_EQ(table->GetNRows(), 5);
}

TEST_F(MultiNodeComparisonTest, DropsThatCarryNoLiveNodeOfThisProcessAddNothing)
{
    PBSample& s = AddSample(100, 2);
    FPopulationNode* gone = stattree::AddEventPopulation(s.node.get(), s.mgr, s.node.get(), "Gone", 0, 9);
    Open();
    DragInfoRec stale{};
    InitDragInfoRec(stale);
    // The record has to be filled while the node is alive. Deleting the node afterwards leaves a
    // well-formed record that names nothing.
    SetDragNode(stale, gone);
    gone->Delete();
    DragRef drag = nullptr;
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, 'Flv2', &stale, sizeof stale, 0);
    // The item counts as acceptable although its node is dead. The node is only missed on receipt,
    // where nothing is added.
    EXPECT_TRUE(table->ItemIsAcceptable(drag, 1));
    table->DoDragReceive(drag);
    DisposeDrag(drag);

    // A record cut short ends the drop before the live node after it.
    DragInfoRec live{};
    InitDragInfoRec(live);
    SetDragNode(live, s.node.get());
    NewDrag(&drag);
    const char shortRecord[12] = {};
    AddDragItemFlavor(drag, 1, 'Flv3', shortRecord, sizeof shortRecord, 0);
    // A whole record of a living node follows the short one, so a handler that merely skipped the
    // bad item would add a row and fail the count below.
    AddDragItemFlavor(drag, 2, 'Flv2', &live, sizeof live, 0);
    table->DoDragReceive(drag);
    DisposeDrag(drag);

    // Another process's drag: its ids mean nothing here.
    SCarriedDrag carried;
    carried.originMark = "elsewhere";
    // The bytes come from the record of a node that is alive in this process. Only the foreign
    // origin mark can be the reason for adding nothing.
    carried.flavors.push_back(SCarriedFlavor{1, 'Flv2', 0, std::string(reinterpret_cast<char*>(&live), 40)});
    Boolean isNew = false;
    DragRef foreign = ReceiveCarriedDrag(carried, isNew);
    table->DoDragReceive(foreign);
    DisposeDrag(foreign);
    // One count covers all three drops above: had any of them added a row, it would no longer be
    // 0.
    EXPECT_EQ(table->CountNodes(), 0);

    NewDrag(&drag);
    // A flavor other than the node flavors is turned down by the acceptance check itself, before
    // any receipt.
    AddDragItemFlavor(drag, 1, 'TEXT', "x", 1, 0);
    EXPECT_FALSE(table->ItemIsAcceptable(drag, 1));
    DisposeDrag(drag);
}

TEST_F(MultiNodeComparisonTest, ParametersEverySampleHasGetBoxesTitledWithTheirCommonStain)
{
    // One name for each column. "Event #" is common to all samples too, yet the first box, 'Prm0',
    // belongs to P0.
    const std::vector<std::string> all = {"Event #", "P0", "P1", "P2"};
    samples.push_back(std::make_unique<PBSample>(all, RandomColumns(4, 100, 3)));
    samples.push_back(std::make_unique<PBSample>(all, RandomColumns(4, 100, 4)));
    // The third lacks P2.
    samples.push_back(std::make_unique<PBSample>(std::vector<std::string>{"Event #", "P0", "P1"}, RandomColumns(3, 100, 5)));
    PBSample& first = *samples[0];
    PBSample& second = *samples[1];
    PBSample& third = *samples[2];
    // The stains carry blanks in front and a tab behind to show that the title is trimmed: "P0:
    // CD4". All three samples agree on it, which is what lets the stain into the title.
    first.sample->FindParmByName(SString("P0"), false)->SetStain(SString("  CD4\t"));
    second.sample->FindParmByName(SString("P0"), false)->SetStain(SString("  CD4\t"));
    third.sample->FindParmByName(SString("P0"), false)->SetStain(SString("  CD4\t"));
    // The stains of P1 differ between the samples, so its box shows the bare name.
    first.sample->FindParmByName(SString("P1"), false)->SetStain(SString("CD8"));
    second.sample->FindParmByName(SString("P1"), false)->SetStain(SString("CD3"));
    Open();
    DropSamples();
    LPane* p0 = window->FindPaneByID('Prm0');
    LPane* p1 = window->FindPaneByID('Prm1');
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(window->FindPaneByID('Prm2'), nullptr);
    EXPECT_EQ(MNCTitle(p0), "P0: CD4");
    EXPECT_EQ(MNCTitle(p1), "P1");

    // Ticks survive a rebuild of the boxes; the names read back bare.
    Tick('Prm0', true);
    // Row 3 is the third sample, the one without P2. With it gone, both samples left have P2 and a
    // third box must appear. The boxes are looked up anew because the rebuild may have replaced
    // the panes found above.
    table->SetRowSelected(3ul, true);
    table->DeleteSelectedRows();
    ASSERT_NE(window->FindPaneByID('Prm2'), nullptr);
    EXPECT_NE(Control('Prm0')->GetValue(), 0);
    EXPECT_EQ(Control('Prm2')->GetValue(), 0);
    SStringArray names;
    // The name has to come back as "P0" and not as the box title "P0: CD4", since it is used to
    // find the parameter in the samples.
    controller->GetSelectedParms(names, false);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(MNCText(names[0]), "P0");
}

TEST_F(MultiNodeComparisonTest, CompareNeedsAParameterAndAControlAndGateADirectionToo)
{
    AddSample(100, 6);
    AddSample(100, 7);
    Open();
    DropSamples();
    struct Case {
        bool parameter;
        bool control;
        bool bigger;
        bool smaller;
        bool compare;
        bool gate;
    };
    // Compare is expected exactly when parameter and control are both set. Gate needs the same and
    // at least one direction: the fourth case has neither, so it allows Compare but not Gate.
    const Case cases[] = {
        {false, false, true, false, false, false}, {true, false, true, true, false, false},
        {false, true, true, true, false, false},   {true, true, false, false, true, false},
        {true, true, true, false, true, true},     {true, true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parameter << c.control << c.bigger << c.smaller);
        Tick('Prm0', c.parameter);
        Tick('Bigr', c.bigger);
        Tick('Smlr', c.smaller);
        // The buttons for all rows set or clear every flag, so no case inherits flags from the one
        // before it.
        Send(c.control ? 'SAll' : 'CAll');
        EXPECT_EQ(Enabled('Comp'), c.compare);
        EXPECT_EQ(Enabled('Gate'), c.gate);
    }
    // With neither direction Gate computes nothing even when asked.
    Tick('Bigr', false);
    Tick('Smlr', false);
    // The last case left a parameter ticked and the controls set, so the missing direction is all
    // that can stop this run. The message is sent directly, past the disabled button.
    Send('Gate');
    EXPECT_EQ(Cell(1, 1), "");
}

TEST_F(MultiNodeComparisonTest, ControlFlagsFollowButtonsAndDoubleClicksAndShowInTheirTraits)
{
    AddSample(100, 8);
    AddSample(100, 9);
    AddSample(100, 10);
    Open();
    DropSamples();
    EXPECT_FALSE(Enabled('SSel'));
    // Table row 2 is node 1: selections and double clicks count the header, while IsControl() and
    // the flag array do not.
    table->SetRowSelected(2ul, true);
    EXPECT_TRUE(Enabled('SSel'));
    EXPECT_TRUE(Enabled('CSel'));
    Send('SSel');
    EXPECT_EQ(table->GetCtrlCt(), 1);
    EXPECT_TRUE(table->IsControl(1));

    // A double click on a control clears the selected rows' flags; on
    // another row it sets them.
    table->DoubleClick(2ul);
    EXPECT_EQ(table->GetCtrlCt(), 0);
    // Row 2 is still selected, so the double click on row 3, which is no control, flags both rows.
    table->SetRowSelected(3ul, true);
    table->DoubleClick(3ul);
    EXPECT_TRUE(table->IsControl(1));
    EXPECT_TRUE(table->IsControl(2));
    // Starts as the opposite of the expected answer in every place, which proves that both the
    // false and the true entries are written.
    bool flags[3] = {true, false, false};
    table->FillCtrlFlags(flags);
    EXPECT_FALSE(flags[0]);
    EXPECT_TRUE(flags[1]);
    EXPECT_TRUE(flags[2]);

    // Row 2 is flagged and row 1 is not. Their traits are checked against the two resources, and
    // the last comparison makes sure that the colours can be told apart.
    TextTraitsRecord control = table->GetRowTextTraits(2);
    TextTraitsRecord plain = table->GetRowTextTraits(1);
    TextTraitsRecord expected153, expected128;
    SStringTableByRow::LoadTextTraits(153, expected153);
    SStringTableByRow::LoadTextTraits(128, expected128);
    EXPECT_EQ(control.style, expected153.style);
    EXPECT_EQ(control.color.red, expected153.color.red);
    EXPECT_EQ(plain.style, expected128.style);
    EXPECT_NE(control.color.red, plain.color.red);

    // The header is never selected; deleting a row takes its flag along.
    table->SetRowSelected(0ul, true);
    // The header is tried a second time through the base type and its three-argument form, so that
    // neither way of selecting gets past the rule.
    SStringTableByRow* rows = table;
    rows->SetRowSelected(0, true, false);
    EXPECT_FALSE(table->GetRowSelected(0));
    // Row 2 is node 1, a control. The other control moves up from node 2 to node 1, and its flag
    // has to move with it while node 0 stays plain.
    table->DeleteRow(2ul);
    EXPECT_EQ(table->CountNodes(), 2);
    EXPECT_FALSE(table->IsControl(0));
    EXPECT_TRUE(table->IsControl(1));
    Send('CAll');
    EXPECT_EQ(table->GetCtrlCt(), 0);
}

TEST_F(MultiNodeComparisonTest, TypedBinCountsAreHeldToTheRange)
{
    Open();
    auto* caption = dynamic_cast<SCaption*>(window->FindPaneByID('#Bin'));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(controller->GetBinCount(), 1000);
    EXPECT_EQ(MNCTitle(caption), "Desired # bins: 1000");
    struct Case {
        const char* typed;
        SInt32 bins;
    };
    // The count is held between 2 and 1000000. Text without a number and negative numbers give 2,
    // a number too long for an integer gives the upper end, and blanks around the digits are
    // ignored. The last case leaves 64, which the cancelled question below must keep.
    const Case cases[] = {{"1", 2},           {"5000000", 1000000}, {"bins", 2},  {"300", 300},
                          {"-40", 2},         {"99999999999999999", 1000000}, {" 64 ", 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The answer must be queued before the message, because the question is put and answered
        // within Send().
        TheNameQuestionDouble().answers.Push(std::string(c.typed));
        Send('SBin');
        EXPECT_EQ(controller->GetBinCount(), c.bins);
        EXPECT_EQ(MNCTitle(caption), "Desired # bins: " + std::to_string(c.bins));
    }
    EXPECT_EQ(TheNameQuestionDouble().prompts.back(), "Enter desired number of bins:");
    // Cancelled: kept.
    TheNameQuestionDouble().answers.Push(std::nullopt);
    Send('SBin');
    EXPECT_EQ(controller->GetBinCount(), 64);
}

TEST_F(MultiNodeComparisonTest, EveryRowGetsItsChiSquaredAndScoreAgainstThePooledControls)
{
    // The first two samples are the controls, so the pool holds 3000 + 3000 = 6000 events. The
    // other two lie on either side of that size to reach both outcomes of the minimum used below.
    AddSample(3000, 11);
    AddSample(3000, 12);
    AddSample(2000, 13, 0.5);    // fewer events than the pool
    AddSample(8000, 14, 0.2);    // more
    Open();
    DropSamples();
    FlagControls({1, 2});
    Tick('Prm0', true);
    Tick('Prm1', true);
    TheNameQuestionDouble().answers.Push(std::string("100"));
    Send('SBin');
    EXPECT_FALSE(Enabled('Copy'));
    Send('Comp');
    ASSERT_TRUE(Enabled('Copy'));

    // The same run by hand.
    std::vector<FPopulationNode*> nodes;
    for (auto& s : samples) nodes.push_back(s->node.get());
    // The same choice as rows 1 and 2 in the window, counted here without the header.
    const bool controls[] = {true, true, false, false};
    SStringArray names;
    *names[SStringArray::NextNewElement] = SString("P0");
    *names[SStringArray::NextNewElement] = SString("P1");
    MultiDimCompare compare;
    SInt32 bins = 100, controlEvents = 0;
    float chi[4] = {};
    ASSERT_TRUE(compare.MultiChiSquare(nodes, controls, names, bins, chi, controlEvents, false, true, true));
    EXPECT_EQ(controlEvents, 6000);
    const double events[] = {3000, 3000, 2000, 8000};
    for (SInt32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The smaller of the row's events and the pool sets the scale: 2000 for the third row,
        // 6000 for the fourth. With 100 bins and m = 2000 the expected value is 100 / 2000 = 0.05
        // and the spread 10 / 2000 = 0.005, so a chi squared of 0.08 scores 6. Values below the
        // expected one score 0.
        const double m = std::min(events[i], 6000.0);
        const double t = std::max(0.0, (chi[i] - bins / m) / (std::sqrt(double(bins)) / m));
        const double shownChi = std::strtod(Cell(i + 1, 1).c_str(), nullptr);
        const double shownT = std::strtod(Cell(i + 1, 2).c_str(), nullptr);
        // Cells hold rounded text, hence a tolerance relative to the value. The small constant
        // keeps it above zero when the value itself is 0.
        EXPECT_NEAR(shownChi, chi[i], std::abs(chi[i]) * 1e-4 + 1e-9);
        EXPECT_NEAR(shownT, t, std::abs(t) * 1e-4 + 1e-6);
    }
    // Controls are compared too; the shifted rows differ most.
    EXPECT_GT(std::strtod(Cell(1, 1).c_str(), nullptr), 0.0);
    EXPECT_GT(std::strtod(Cell(3, 2).c_str(), nullptr), std::strtod(Cell(1, 2).c_str(), nullptr));

    // Copy: rows 1 on, tab between cells, CR after each row.
    TheClipboardDouble().Reset();
    Send('Copy');
    std::string expected;
    for (SInt32 r = 1; r <= 4; ++r) expected += Cell(r, 0) + "\t" + Cell(r, 1) + "\t" + Cell(r, 2) + "\r";
    EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], expected);

    window->Show();
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "multi-sample-comparison.png").string().c_str()));

    // Any change of parameters or controls clears the values.
    Tick('Prm1', false);
    Send('Prm1');
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_FALSE(Enabled('Copy'));
}

TEST_F(MultiNodeComparisonTest, ARowWhoseNodeDiedIsDroppedBeforeComputing)
{
    PBSample& s = AddSample(3000, 15);
    FPopulationNode* half = stattree::AddEventPopulation(s.node.get(), s.mgr, s.node.get(), "Half", 0, 1499);
    AddSample(3000, 16, 0.5);
    Open();
    // Dropping the first sample brings Half along, so the two samples make three rows.
    DropSamples();
    ASSERT_EQ(table->CountNodes(), 3);
    FlagControls({1});
    Tick('Prm0', true);
    // The node dies while its row is still in the table. Comp has to remove that row before it
    // reads any events.
    half->Delete();
    Send('Comp');
    EXPECT_EQ(table->CountNodes(), 2);
    EXPECT_EQ(table->GetNRows(), 3);
    EXPECT_NE(Cell(2, 0).find("S"), std::string::npos);
    // The second sample has moved up to row 2 and has a value there, so the run went on after the
    // dead row was removed.
    EXPECT_NE(Cell(2, 1), "");
    // Every node gone: nothing to compare, nothing shown.
    samples.clear();
    Send('Comp');
    EXPECT_EQ(table->CountNodes(), 0);
    EXPECT_FALSE(Enabled('Copy'));
}

TEST_F(MultiNodeComparisonTest, RowsAfterACancelledGateRunStayEmptyAndTheWindowStaysOpenMeanwhile)
{
    AddSample(3000, 17);
    AddSample(3000, 18, 1.0);
    AddSample(3000, 19, 1.0);
    Open();
    DropSamples();
    FlagControls({1});
    Tick('Prm0', true);
    Tick('Bigr', true);
    // The control equals the pool: no question for it. The first test row
    // is asked, tries to close the window, and cancels.
    bool closedMeanwhile = true;
    // Runs inside Send('Gate'), while the rows are being computed. The locals it captures by
    // reference are therefore still alive. Both ways of closing are tried before the question is
    // cancelled.
    cutoffs.steps.Push([&](CutoffQuestion&) {
        window->AttemptClose();
        Send('WSCl');
        closedMeanwhile = !WindowOpen();
        return kCutoffCancel;
    });
    Send('Gate');
    EXPECT_FALSE(closedMeanwhile);
    // Two rows differ from the control but only one question was put, so the cancel ended the
    // whole run. Row 2 keeps the value computed before its question, and row 3 was never reached.
    EXPECT_EQ(cutoffs.asked, 1);
    EXPECT_NE(Cell(2, 1), "");
    EXPECT_EQ(Cell(3, 1), "");
    EXPECT_EQ(Cell(3, 2), "");
    // Afterwards the window closes again, taking its controller along.
    ASSERT_TRUE(WindowOpen());
    window->AttemptClose();
    EXPECT_FALSE(WindowOpen());
    // The window is deleted by now. Clearing the pointer keeps TearDown from searching for its old
    // address.
    window = nullptr;
}

TEST_F(MultiNodeComparisonTest, TheWindowSitsBelowItsPassThroughCommanderUntilItCloses)
{
    LCommander top(nullptr);
    Open();
    // The chain of command runs from the pass-through commander to the window and from there to
    // the controller.
    PassThruCommander& passThru = controller->GetPassThru();
    EXPECT_EQ(window->GetSuperCommander(), &passThru);
    EXPECT_EQ(controller->GetSuperCommander(), window);
    EXPECT_TRUE(passThru.AllowSubRemoval(window));

    // Given back, the window returns to the commander above.
    PassThruCommander standalone;
    standalone.SetSuperCommander(&top);
    LCommander sub(&top);
    // Puts standalone between top and sub. Passing null takes it out again: sub goes back to top,
    // and the removal flag, set to false here on purpose, returns to true.
    standalone.SetPassThru(&sub);
    EXPECT_EQ(sub.GetSuperCommander(), &standalone);
    EXPECT_EQ(standalone.GetSuperCommander(), &top);
    standalone.fAllowRemoval = false;
    standalone.SetPassThru(nullptr);
    EXPECT_EQ(sub.GetSuperCommander(), &top);
    EXPECT_TRUE(standalone.fAllowRemoval);
    sub.SetSuperCommander(nullptr);
}

}  // namespace
