// The comparison window over a synthetic sample: made from its layout, its
// controls editing the node, the control population dropped on its box (and
// refused from another workspace), the bin pop-up, the gate button, the graph
// kinds, the statistics task and the desired bin count asked for. Pictures
// are left as <build>/screenshots/comparison-window*.png.
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/SDropBox.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"
#include "Source/UI/Platforms/Comparison/GComparisonPane.h"
#include "Source/UI/Platforms/Comparison/GComparisonWindow.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/DropBoxNodes.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/GraphWindowPlotting.h"
#include "Tests/Support/NodeDragSupport.h"
#include "Tests/Source/Platforms/FitWindowTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Number of events in each sample. It also bounds the desired bin count in the question test, and
// the populations below are cut from it.
constexpr SInt32 kCmpWinEvents = 4000;

std::string CmpWinText(LPane* pane)
{
    // A missing pane gets a text of its own. Read as "", it would satisfy the tests that expect an
    // empty caption.
    if (pane == nullptr) return "<missing>";
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Events in memory whose reload can be made to fail.
class CmpWinSample : public stattree::MemorySample {
public:
    using stattree::MemorySample::MemorySample;
    // Any result other than 0 counts as a failed reload. The switch can be thrown after the window
    // is open, so that only the plot meets the failure.
    SInt16 Reload(bool) override { return failReload ? SInt16(-36) : SInt16(0); }
    bool failReload = false;
};

// Fixture with one comparison node under a population of a synthetic sample. A second, empty
// workspace serves the drops from elsewhere. The node and population pointers are borrowed:
// TearDown frees them through the roots, after the windows that show them.
class GComparisonWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        InstallDropBoxNodeService();
        // The failed checks and prepared answers are shared between tests, so both are emptied
        // here. What TearDown finds then belongs to this test alone.
        TheFailedCheckDouble().Reset();
        StDialogHandler::ClearPreparedAnswers();
        app = std::make_unique<LApplication>();
        workspace = std::make_unique<FWorkspace>();
        other = std::make_unique<FWorkspace>();
        root = AddSample(*workspace, "S", 11);
        FGateMgr* gates = root->GetSample()->GetGateMgr();
        // Cells takes in all events, 0 to 3999, and Low the first half, 0 to 1999. They are
        // siblings below the sample, so Low can serve as the control for the node under Cells.
        cells = stattree::AddEventPopulation(root, gates, root, "Cells", 0, kCmpWinEvents - 1);
        low = stattree::AddEventPopulation(root, gates, root, "Low", 0, kCmpWinEvents / 2 - 1);
        node = fitnode::AddUnder<FComparisonNode>(cells);
        node->SetDefaultXParm();
    }
    void TearDown() override
    {
        // An answer left over means that a question the test had prepared for was never asked.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        // Checks that failed inside the program are only recorded while the test runs. Here they
        // become test failures with their place in the source.
        for (const RecordedFailedCheck& r : TheFailedCheckDouble().reports)
            ADD_FAILURE() << "failed check " << r.expression << " at " << r.file << ":" << r.line;
        TheFailedCheckDouble().Reset();
        // Waiting tasks are dropped before the windows, so that none is run later for a window or
        // node that is gone.
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        // Deleting a window takes it off the list, so the loop takes the first one each time and
        // holds no iterator across the delete. Graph windows must be released with AllowDeletion()
        // first.
        while (!LWindow::WindowList().empty()) {
            LWindow* w = LWindow::WindowList().front();
            if (auto* graph = dynamic_cast<GParentGraphWindow*>(w)) graph->AllowDeletion();
            delete w;
        }
        // The nodes follow the windows and precede their workspaces. The application object was
        // made before the workspaces and goes last.
        for (FSampleNode* n : roots) n->Delete();
        roots.clear();
        other.reset();
        workspace.reset();
        AppWindowsTest::TearDown();
        app.reset();
    }
    // A sample of ws with FL1-H normal around 300 and FL2-H around 500.
    FSampleNode* AddSample(FWorkspace& ws, const char* name, unsigned seed)
    {
        auto* sample = new CmpWinSample(&ws);
        sample->GetInfo().name.Assign(name);
        sampletest::LoadEventsAndGates(*sample, kCmpWinEvents);
        // One generator runs through both parameters, so the seed alone fixes all values of the
        // sample and each run sees the same events.
        std::mt19937 random(seed);
        std::normal_distribution<double> normal(0.0, 40.0);
        for (const auto& [parm, centre] : {std::pair<const char*, double>{"FL1-H", 300}, {"FL2-H", 500}}) {
            // The capture copies centre under its own name because a structured binding cannot be
            // captured directly in C++17. Values are rounded and held to 0 to 1023, so that a far
            // tail cannot wrap around in the conversion to UInt16.
            fitnode::AddChannelParameter(
                sample, parm, "", kCmpWinEvents,
                [&, centre = centre](SInt32) {
                    return UInt16(std::clamp(std::lround(centre + normal(random)), 0L, 1023L));
                },
                10);
        }
        auto* sampleNode = new FSampleNode(sample, SString(name), &ws);
        ws.GetSampleMgr()->Add(sample);
        // Samples of either workspace are listed here, since this list is what TearDown deletes.
        roots.push_back(sampleNode);
        return sampleNode;
    }
    GComparisonWindow* Open()
    {
        // May give null, and Pane() then gives null too. For that reason the tests assert the
        // result before they go on.
        window = GComparisonWindow::CreateComparisonWindow(node, true);
        return window;
    }
    LPane* Pane(PaneIDT id) const { return window != nullptr ? window->FindPaneByID(id) : nullptr; }
    SDropBox* Drop() const { return dynamic_cast<SDropBox*>(Pane('Drop')); }
    static bool Enabled(LPane* p) { return p != nullptr && p->GetEnabledState() != triState_Off; }
    // The node dropped on the box as the outline drags it.
    static void DropNode(SDropBox* box, TwistListNode* dropped, FWorkspace* from)
    {
        ASSERT_NE(box, nullptr);
        DropWorkspaceNode(*box, dropped, from);
    }
    // Plotted, then the statistics task the plot queued.
    bool DrawPlotted()
    {
        // The order matters: the plot queues the statistics, DoTasks() runs them, and the update
        // then draws the texts they set. The result tells only whether the plot succeeded.
        const bool plotted = DrawGraphWindowPlotted(*window, *window->GetComparisonPane(), 10);
        gTaskManager->DoTasks(false);
        window->UpdatePort();
        return plotted;
    }
    void Choose(PaneIDT id, SInt32 value)
    {
        // Serves pop-ups, tabs and tick boxes alike, since all of them are set by value. The
        // assertion ends this helper only, not the calling test.
        auto* control = dynamic_cast<LControl*>(Pane(id));
        ASSERT_NE(control, nullptr) << id;
        control->SetValue(value);
    }

    TaskManager manager;
    std::unique_ptr<LApplication> app;
    std::unique_ptr<FWorkspace> workspace, other;
    std::vector<FSampleNode*> roots;
    FSampleNode* root = nullptr;
    FPopulationNode* cells = nullptr;
    FPopulationNode* low = nullptr;
    FComparisonNode* node = nullptr;
    GComparisonWindow* window = nullptr;
};

}  // namespace

TEST_F(GComparisonWindowTest, OpensOnTheOneParameterPanelWithTheNodesSettings)
{
    node->SetChiSquaredNBins(20);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(ComparisonWindowOf(node), window);
    EXPECT_EQ(window->GetComparisonNode(), node);
    EXPECT_NE(ComparisonPaneOf(node), nullptr);
    EXPECT_NE(ComparisonGridOf(node), nullptr);
    // The literal is split after \xC9 because a hex escape takes in every hex digit that follows,
    // and the C and e of "Cells" are such digits.
    EXPECT_EQ(CmpWinText(window), "S\xC9" "Cells: Population Comparison");
    EXPECT_EQ(CmpWinText(Pane('Path')), "S/Cells");
    EXPECT_EQ(Pane('Tabs')->GetValue(), 1);
    // Item 2 stands for 20, the count set on the node. The desired bin count further down is a
    // separate setting with its own value of 300.
    EXPECT_EQ(Pane('Bins')->GetValue(), 2);
    EXPECT_EQ(Pane('yTyp')->GetValue(), 1);
    // Searching backwards from position 0 tests for a prefix, so whatever follows the parameter
    // name in the title does not matter.
    EXPECT_EQ(CmpWinText(Pane('pop1')).rfind("FL1-H", 0), 0u) << CmpWinText(Pane('pop1'));
    EXPECT_EQ(CmpWinText(Pane('#Bin')), "Desired # bins: 300");
    EXPECT_FALSE(Enabled(Pane('Gate')));
    EXPECT_EQ(Drop()->GetIcon(), 0);
    // Opening showed the node: nothing of it changed.
    EXPECT_EQ(node->GetChiSquaredNBins(), 20);
    EXPECT_FALSE(node->IsMultiDimensional());
}

// The pop-up shows the first count at least as large as the node's; a count
// no item stands for shows none.
TEST_F(GComparisonWindowTest, BinItemsStandForTheirCountsOnly)
{
    // A count is rounded up to the next item: 11 goes to item 2, which stands for 20, and 30 goes
    // to item 4, which stands for 50. Zero and anything above 100 have no item and give 0.
    const struct {
        SInt32 count, item;
    } cases[] = {{0, 0}, {1, 1}, {10, 1}, {11, 2}, {20, 2}, {25, 3}, {30, 4}, {50, 4}, {99, 5}, {100, 5}, {101, 0},
                 {255, 0}};
    for (const auto& c : cases) EXPECT_EQ(ComparisonBinItemForCount(c.count), c.item) << c.count;
}

TEST_F(GComparisonWindowTest, ABinCountBetweenItemsShowsTheNextAndChoosingItSetsIt)
{
    // The pop-up shows item 4, the one for 50, while the node keeps its 30: showing a setting must
    // not write it back.
    node->SetChiSquaredNBins(30);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Pane('Bins')->GetValue(), 4);
    EXPECT_EQ(node->GetChiSquaredNBins(), 30);
    // Item 4 is on show already, so item 1 is chosen in between. Picking 4 afterwards is then a
    // real change of value, which takes the node to 50.
    Choose('Bins', 1);
    EXPECT_EQ(node->GetChiSquaredNBins(), 10);
    Choose('Bins', 4);
    EXPECT_EQ(node->GetChiSquaredNBins(), 50);

    // A count above every item shows none and is kept.
    node->SetChiSquaredNBins(200);
    // Reads the node into the controls again, as the count was changed behind the window's back.
    window->GetComparisonPane()->GetSettingsFromNode();
    EXPECT_EQ(Pane('Bins')->GetValue(), 0);
    EXPECT_EQ(node->GetChiSquaredNBins(), 200);
}

TEST_F(GComparisonWindowTest, ADroppedPopulationOfTheOwnSampleBecomesTheControl)
{
    ASSERT_NE(Open(), nullptr);
    DropNode(Drop(), low, workspace.get());
    EXPECT_EQ(node->GetControlPopulation(), low);
    EXPECT_TRUE(node->UsesOwnSampleAsControl());
    EXPECT_EQ(Drop()->GetIcon(), 2);
    EXPECT_EQ(CmpWinText(Pane('CtNm')), "S/Low");
    // The box itself remembers the sample's number and the path. Those two are what the window has
    // to find the population by.
    SDropSampleID id;
    SString path;
    Drop()->GetContentInfo(id, path);
    EXPECT_EQ(id.sampleID, root->GetSample()->GetSampleID().sampleID);
    EXPECT_EQ(Str(path), "S/Low");

    // A reopened window shows the control it finds in the node.
    window->AllowDeletion();
    delete window;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Drop()->GetIcon(), 2);
    EXPECT_EQ(CmpWinText(Pane('CtNm')), "S/Low");
}

// A sample of another workspace may carry the same number as one of ours:
// its populations are refused, whatever the drag claims.
TEST_F(GComparisonWindowTest, DropsFromAnotherWorkspaceLeaveTheControlAlone)
{
    // Named like our own sample and with a population named like our own, so both paths read
    // "S/Low" and only the workspace tells them apart.
    FSampleNode* foreignRoot = AddSample(*other, "S", 12);
    FPopulationNode* foreign = stattree::AddEventPopulation(foreignRoot, foreignRoot->GetSample()->GetGateMgr(),
                                                             foreignRoot, "Low", 0, 9);
    ASSERT_NE(Open(), nullptr);
    DropNode(Drop(), low, workspace.get());
    ASSERT_EQ(node->GetControlPopulation(), low);
    DropNode(Drop(), foreign, other.get());
    // The same foreign node again, this time with a drag that claims to come from our workspace.
    DropNode(Drop(), foreign, workspace.get());
    // This pointer is what decides the test. The caption would read "S/Low" for either population.
    EXPECT_EQ(node->GetControlPopulation(), low);
    EXPECT_EQ(CmpWinText(Pane('CtNm')), "S/Low");
}

TEST_F(GComparisonWindowTest, ADropWhosePopulationIsGoneClearsTheControl)
{
    ASSERT_NE(Open(), nullptr);
    DropNode(Drop(), low, workspace.get());
    ASSERT_EQ(node->GetControlPopulation(), low);
    const SampleIDT id = root->GetSample()->GetSampleID();
    // The sample number is valid but no population has this path, as after the deletion of a
    // dropped one. The contents are set by hand, so the message a real drop would send is passed
    // on by hand as well.
    Drop()->SetContents(SDropSampleID{id.reservedID, id.batchID, id.sampleID}, SString("Nowhere"));
    window->ListenToMessage('Drop', nullptr);
    EXPECT_EQ(node->GetControlPopulation(), nullptr);
    EXPECT_EQ(Drop()->GetIcon(), 0);
    EXPECT_EQ(CmpWinText(Pane('CtNm')), "");
}

TEST_F(GComparisonWindowTest, TheGateButtonNeedsAControlASideAndParameters)
{
    const struct {
        // The button is expected only with a control, at least one of the two sides, and
        // parameters. The last three cases each lack exactly one of these.
        bool control, higher, lower, parameters, enabled;
    } cases[] = {
        {true, true, false, true, true},   {true, false, true, true, true},   {true, true, true, true, true},
        {true, false, false, true, false}, {false, true, true, true, false},  {true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << c.higher << c.lower << c.parameters);
        // Set before the window opens, so that the window has to pick the control up from the
        // node.
        node->SetControlPopulation(c.control ? low : nullptr, true);
        // Puts the node back into one-parameter mode, so that the parameter included in the round
        // before does not decide this one.
        node->SetDimensionality(false);
        ASSERT_NE(Open(), nullptr);
        Choose('Bigr', c.higher ? 1 : 0);
        Choose('Smlr', c.lower ? 1 : 0);
        // The parameter list reaches the window through the node.
        node->IncludeParameter(0, c.parameters);
        EXPECT_EQ(Enabled(Pane('Gate')), c.enabled);
        // Each case gets a fresh window. Without this the next Open() would meet a node that still
        // has one.
        window->AllowDeletion();
        delete window;
        window = nullptr;
    }
}

TEST_F(GComparisonWindowTest, TabsSwitchTheNodesModeAndPrintingFollowsIt)
{
    ASSERT_NE(Open(), nullptr);
    node->IncludeParameter(1, true);
    // Wraps the command query and its output arguments and keeps only whether the command is
    // enabled.
    auto status = [&](CommandT command) {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        window->FindCommandStatus(command, enabled, usesMark, mark, name);
        return bool(enabled);
    };
    Choose('Tabs', 2);
    EXPECT_TRUE(node->IsMultiDimensional());
    // These commands are off on the multi-parameter panel and come back with the first tab, while
    // 5515 and 5516 are available here.
    for (CommandT c : {CommandT(9), CommandT(13), CommandT('Copy')}) EXPECT_FALSE(status(c)) << c;
    EXPECT_TRUE(status(5515));
    EXPECT_TRUE(status(5516));
    Choose('Tabs', 1);
    EXPECT_FALSE(node->IsMultiDimensional());
    // Going back to the first tab empties the parameter list as well as changing the mode.
    EXPECT_EQ(node->GetParameterList().GetCount(), 0);
    for (CommandT c : {CommandT(9), CommandT(13), CommandT('Copy')}) EXPECT_TRUE(status(c)) << c;
    // The node's mode shown by the window changes nothing.
    node->IncludeParameter(1, true);
    // Moving the tab from code must not act like a click on it, or the list with its one parameter
    // would be changed by merely showing it.
    window->SetView(true);
    EXPECT_EQ(Pane('Tabs')->GetValue(), 2);
    EXPECT_EQ(node->GetParameterList().GetCount(), 1);
}

TEST_F(GComparisonWindowTest, TheCDFKindFixesTheYAxisAndTheHistogramFreesIt)
{
    ASSERT_NE(Open(), nullptr);
    Choose('yTyp', 2);
    GraphSpec* spec = node->GetGraphSpec(1);
    // These two hide the fixture's population of the same name for the rest of the test.
    float low = 0, high = 0;
    spec->GetYAxisLimits(low, high);
    EXPECT_EQ(spec->GetType(), UInt32(kGraphTypeCDF));
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 100.0f);
    // With automatic scaling left on, the fixed range from 0 to 100 could be replaced at the next
    // plot. Going back to the histogram turns it on again.
    EXPECT_FALSE(spec->GetAutoY());
    Choose('yTyp', 1);
    EXPECT_EQ(spec->GetType(), UInt32(kGraphTypeHistogram));
    EXPECT_TRUE(spec->GetAutoY());
}

TEST_F(GComparisonWindowTest, DesiredBinCountsAreReadWithinTwoAndTheEventCount)
{
    const struct {
        const char* text;
        SInt32 events, count;
    } cases[] = {{"1", 50000, 2},          {"10000000", 50000, 50000}, {"many", 50000, 2},
                 {"400", 50000, 400},      {"99999999999", 0, INT32_MAX}, {"-5", 100, 2}};
    for (const auto& c : cases) EXPECT_EQ(ComparisonBinCountFromText(SString(c.text), c.events), c.count) << c.text;

    // Through the question: this sample has kCmpWinEvents events.
    ASSERT_NE(Open(), nullptr);
    // Answers are used in the order they are prepared: the first types into the edit field, the
    // second presses Okay. Both must be in place before the message, which runs the dialog to its
    // end.
    StDialogHandler::PrepareAnswer(graphdlgtest::GDlgLook([](LWindow& d) { graphdlgtest::GDlgType(d, 'Edit', "10000000"); }));
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Okay'); });
    window->ListenToMessage('SBin', nullptr);
    EXPECT_EQ(node->GetDesiredBinCount(), kCmpWinEvents);
    EXPECT_EQ(CmpWinText(Pane('#Bin')), "Desired # bins: " + std::to_string(kCmpWinEvents));
}

TEST_F(GComparisonWindowTest, WithoutAControlThePlotRunsTheStatisticsAndSaysSo)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(DrawPlotted());
    // The missing control is reported in the chi squared caption, and the other three are emptied
    // so that no older result stays beside it.
    EXPECT_EQ(CmpWinText(Pane('Chi0')), "No control population assigned");
    EXPECT_EQ(CmpWinText(Pane('Func')), "");
    EXPECT_EQ(CmpWinText(Pane('%Pos')), "");
    EXPECT_EQ(CmpWinText(Pane('%SED')), "");
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "comparison-window-no-control.png").string().c_str()));
}

TEST_F(GComparisonWindowTest, WithAControlThePlotShowsTheComparisonTexts)
{
    node->SetShowDifference(true);
    ASSERT_NE(Open(), nullptr);
    DropNode(Drop(), low, workspace.get());
    ASSERT_TRUE(DrawPlotted());
    EXPECT_TRUE(node->IsValid());
    SString chi, ks, overton, sed;
    node->GetStatsText(chi, ks, overton, sed);
    // Makes sure that the comparison with the caption is not one of two empty texts.
    EXPECT_FALSE(ks.IsEmpty());
    EXPECT_EQ(CmpWinText(Pane('Func')), Str(ks));
    EXPECT_EQ(CmpWinText(Pane('Chi0')), Str(chi));
    EXPECT_EQ(CmpWinText(Pane('%Pos')), Str(overton));
    EXPECT_EQ(CmpWinText(Pane('%SED')), Str(sed));
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "comparison-window.png").string().c_str()));
    // Unticking the difference reaches the node and replots.
    Choose('SDif', 0);
    EXPECT_FALSE(node->GetShowDifference());
    // The change has to mark the plot as out of date. It is not drawn again at this point, so the
    // state must be something other than plotted.
    EXPECT_NE(window->GetComparisonPane()->GetPlotState(), kGraphPlotted);
    // The statistics groups never switch their statistics off.
    Choose('KSBx', 0);
    // Setting these group boxes to 0 must not reach the node, where both statistics stay active.
    Choose('Chi2', 0);
    EXPECT_TRUE(node->GetKSActive());
    EXPECT_TRUE(node->GetChiSquaredActive());

    window->SetView(true);
    // The result is not checked here. The call is there to bring the parameter panel up to date
    // for its picture.
    DrawPlotted();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "comparison-window-parameters.png").string().c_str()));
}

TEST_F(GComparisonWindowTest, ClosingLetsTheNodeForgetItsWindow)
{
    ASSERT_NE(Open(), nullptr);
    window->ObeyGraphCommand(kGraphCmdClose, nullptr, 0);
    // The waiting tasks run before the node is asked, so that a close finished by a task is
    // complete by then.
    gTaskManager->DoTasks(false);
    EXPECT_EQ(ComparisonWindowOf(node), nullptr);
    window = nullptr;
}

TEST_F(GComparisonWindowTest, APlotThatFailsShowsTheErrorGraphAndTheStatisticsStillRun)
{
    ASSERT_NE(Open(), nullptr);
    // The cast holds because AddSample() makes each sample of this type. The flag is set after
    // opening, so the failure strikes during the plot.
    static_cast<CmpWinSample*>(root->GetSample())->failReload = true;
    // The plot is meant to fail, so its result is not asserted. The helper still runs the queued
    // tasks, which is how the statistics text below gets set.
    DrawPlotted();
    EXPECT_EQ(node->GetGraphSpec(1)->GetType(), UInt32(kGraphTypeError));
    EXPECT_EQ(CmpWinText(Pane('Chi0')), "No control population assigned");
}
