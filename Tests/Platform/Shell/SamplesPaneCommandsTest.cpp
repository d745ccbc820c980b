// The samples pane in the workspace window with real data files: the pane
// on duty follows the clicks, a right click opens the context menu, and the
// selection commands work from the menus.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks how focus, right clicks and menu commands act together on the samples pane. The helpers
// ask the workspace for a command's status, turn the rows' selection into a string of plus and
// minus signs, and send an injected click through the event pump and the dispatcher. Answers for
// menus and name questions are queued in doubles before the action that asks for them. Each test
// opens the same four files and puts focus and selection into a known state before it checks a
// command.
class SamplesPaneCommandsTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
        // The menu double outlives a single test, so an answer left over from another one would be
        // taken by this test's first menu.
        TheMenuTrackerDouble().Reset();
    }
    void TearDown() override
    {
        TheMenuTrackerDouble().Reset();
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
    }    static bool Enabled(FWorkspace* ws, CommandT command)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        // The workspace prepares its menu state first and is then asked for the status; the mark
        // and the name that come back with it are ignored.
        ws->PreProcessMenuOptions();
        ws->FindCommandStatus(command, enabled, usesMark, mark, name);
        return enabled;
    }
    // One sign for each visible row from the top: "+--+" means that rows 0 and 3 of four are
    // selected. Nodes in a closed list do not appear, so opening one makes the string longer.
    static std::string Selected(FSampleTwistWidget* pane)
    {
        std::string out;
        for (SInt32 r = 0; r < pane->CountRows(); ++r)
            out += pane->NodeAtRow(r)->TestSelected() ? "+" : "-";
        return out;
    }
    // A real right click in the middle of a row, delivered.
    static bool RightClickRow(FSampleTwistWidget* pane, SInt32 row)
    {
        Rect r;
        pane->GetRowRect(row, r);
        // The row's rectangle is in local coordinates, but the click is injected relative to the
        // pane's frame. The point therefore goes to port coordinates first and then loses the
        // frame's origin: a port v of 80 with the frame at 30 is injected as 50.
        Point local = {static_cast<SInt16>((r.top + r.bottom) / 2), 120};
        pane->LocalToPortPoint(local);
        SPoint32 frame;
        pane->GetFrameLocation(frame);
        if (!InjectRightClick(pane, static_cast<SInt16>(local.h - frame.h), static_cast<SInt16>(local.v - frame.v)))
            return false;
        // The pump has to run before the loop below can find the injected events.
        EventPumpService::Get().Pump(kEventPassFull);
        EventRecord e;
        bool clicked = false;
        // Takes press and release until none is left, so no half click remains for the next step.
        // The result is true only if at least one of them counted as a secondary click, which
        // tells a right click from a plain one.
        while (EventPumpService::Get().FindEvent(mDownMask | mUpMask, e, true)) {
            clicked = clicked || IsSecondaryClick(e);
            LEventDispatcher::DispatchEvent(e);
        }
        return clicked;
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
};

// Four files give four rows while nothing is expanded; the four-sign strings in the tests rely on
// that.
const std::vector<const char*> kSamplesPaneFiles = {"111.fcs", "3FITC_4PE_004.fcs", "Data001.fcs",
                                         "Applied_Biosystems_-_Attune.fcs"};

TEST_F(SamplesPaneCommandsTest, ThePaneOnDutyIsTheOneClickedLastAndTheSamplesPaneAtFirst)
{
    FWorkspace* ws = OpenFiles(kSamplesPaneFiles);
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    IWorkspaceCommandService& service = WorkspaceCommandService::Get();
    EXPECT_EQ(service.OnDutyPane(ws), ws->GetSampleWidget()) << "the window's first target";
    // The pane on duty follows the commander target, so switching the target takes the place of a
    // click in this test.
    ASSERT_TRUE(LCommander::SwitchTarget(ws->GetGroupWidget()));
    EXPECT_EQ(service.OnDutyPane(ws), ws->GetGroupWidget());
    // The samples pane's commands are off while the groups pane is on duty.
    EXPECT_FALSE(Enabled(ws, 'Sel3'));
    ASSERT_TRUE(LCommander::SwitchTarget(ws->GetSampleWidget()));
    EXPECT_EQ(service.OnDutyPane(ws), ws->GetSampleWidget());
    EXPECT_TRUE(Enabled(ws, 'Sel3'));
    // Neither pane: a target outside the workspace window.
    LCommander::SwitchTarget(mApp.get());
    // Null rather than the pane used last, so callers must be ready for no pane at all.
    EXPECT_EQ(service.OnDutyPane(ws), nullptr);
}

TEST_F(SamplesPaneCommandsTest, SelectionCommandsWorkThroughTheWorkspace)
{
    FWorkspace* ws = OpenFiles(kSamplesPaneFiles);
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    ASSERT_EQ(pane->CountRows(), 4);
    ASSERT_TRUE(LCommander::SwitchTarget(pane));

    ASSERT_TRUE(Enabled(ws, 'Sel3'));
    // Rows 0 and 3 are expected, three apart.
    ws->ObeyCommand('Sel3', nullptr);
    EXPECT_EQ(Selected(pane), "+--+");

    // Select All: the current group's samples.
    ASSERT_TRUE(Enabled(ws, 16));
    ws->ObeyCommand(16, nullptr);
    EXPECT_EQ(Selected(pane), "++++");

    // A typed n; one that is no whole number of at least 1 changes nothing.
    pane->GetListHead()->SelectNone();
    // Row 1 is the starting point: a typed 2 keeps it and adds row 3, two further on, while row 0
    // above it stays unselected.
    pane->NodeAtRow(1)->SetSelected(1);
    struct Case {
        const char* typed;
        std::string selected;
    } cases[] = {{"0", "-+--"}, {"x", "-+--"}, {"2", "-+-+"}};
    // The cases share one pane and their order matters: the two rejected answers are compared with
    // the untouched selection of row 1, so they must come before the one that changes it.
    for (const Case& c : cases) {
        TheNameQuestionDouble().answers.Push(std::optional<std::string>(c.typed));
        ws->ObeyCommand('Seln', nullptr);
        EXPECT_EQ(Selected(pane), c.selected) << c.typed;
    }
}

TEST_F(SamplesPaneCommandsTest, ARightClickSelectsTheRowAndItsMenuCarriesOutTheChoice)
{
    FWorkspace* ws = OpenFiles(kSamplesPaneFiles);
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    auto* second = dynamic_cast<FSampleNode*>(pane->NodeAtRow(1));
    ASSERT_NE(second, nullptr);
    // A bare node without a gate will do, as the test needs only a name and a place in the tree.
    // Once inserted it is left to the tree; the test does not delete it.
    auto* lymph = new FPopulationNode(SString("Lymphocytes"));
    second->InsertChild(lymph, false);
    second->ShowSublist(true);
    // The third sample has one too, not shown.
    pane->NodeAtRow(3)->InsertChild(new FPopulationNode(SString("Lymphocytes")), false);
    pane->AdjustImageSize();
    // From the top: first sample, second sample, its Lymphocytes at row 2, third sample at row 3,
    // fourth sample. The clicks below use these numbers.
    ASSERT_EQ(pane->CountRows(), 5);
    pane->NodeAtRow(0)->SetSelected(0);

    // Nothing chosen: the clicked row alone is selected, the menu was shown.
    TheMenuTrackerDouble().answers.Push(SInt16(0));
    ASSERT_TRUE(RightClickRow(pane, 2));
    EXPECT_EQ(TheMenuTrackerDouble().shownItems.size(), 1u);
    EXPECT_EQ(Selected(pane), "--+--");
    EXPECT_TRUE(pane->IsOnDuty());

    // "Select Equivalent Analyses" of the gate: every sample's, shown.
    std::vector<FSampleTwistWidget::ContextMenuItem> items;
    pane->GetContextMenuItems(items);
    // The tracker's answers count items from 1, with 0 for no choice, so the entry at index i is
    // answered with i + 1. If this stays 0 the menu lacks the command and the assertion stops the
    // test.
    SInt16 equivalents = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].command == 2032) equivalents = static_cast<SInt16>(i + 1);
    ASSERT_GT(equivalents, 0);
    TheMenuTrackerDouble().answers.Push(equivalents);
    // The string grows to six signs because the third sample's list opens: its Lymphocytes is the
    // new row 4, selected together with row 2.
    ASSERT_TRUE(RightClickRow(pane, 2));
    EXPECT_EQ(Selected(pane), "--+-+-");

    // A right click on a selected row keeps the selection.
    TheMenuTrackerDouble().answers.Push(SInt16(0));
    // Row 4 was selected by the command just before. The first click of the test, on an unselected
    // row, replaced the selection; this one must leave both rows selected.
    ASSERT_TRUE(RightClickRow(pane, 4));
    EXPECT_EQ(Selected(pane), "--+-+-");
    // The count runs through the whole test: one menu for each of the three right clicks.
    EXPECT_EQ(TheMenuTrackerDouble().shownItems.size(), 3u);

    LWindow* window = ws->GetWindow();
    window->Refresh();
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "samples-pane-selection.png").string().c_str()));
}

TEST_F(SamplesPaneCommandsTest, RenameActsOnTheOneSelectedRowOfThePaneOnDuty)
{
    FWorkspace* ws = OpenFiles(kSamplesPaneFiles);
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* pane = ws->GetSampleWidget();
    auto* second = dynamic_cast<FSampleNode*>(pane->NodeAtRow(1));
    ASSERT_NE(second, nullptr);
    auto* lymph = new FPopulationNode(SString("Lymphocytes"));
    second->InsertChild(lymph, false);
    second->ShowSublist(true);
    pane->AdjustImageSize();
    ASSERT_TRUE(LCommander::SwitchTarget(pane));
    auto nameOf = [](TwistListNode* node) {
        SString name;
        node->GetName(name);
        return Str(name);
    };

    // Two rows selected: nothing is asked.
    pane->GetListHead()->SelectNone();
    lymph->SetSelected(2);
    second->SetSelected(1);
    // Cleared first, so that the check after the command sees only what the command did.
    ws->SetModified(false);
    // Obeyed without asking for its status, so the command itself must do nothing for two rows,
    // whatever the menu shows.
    ws->ObeyCommand(2019, nullptr);
    EXPECT_TRUE(TheNameQuestionDouble().proposals.empty());
    EXPECT_FALSE(ws->IsModified());

    // One gate: its own dialog; a new name marks the workspace modified.
    pane->GetListHead()->SelectNone();
    lymph->SetSelected(2);
    ASSERT_TRUE(Enabled(ws, 2019));
    // This dialog takes its replies from names, not from the answers queue that serves the typed
    // n.
    TheNameQuestionDouble().names.Push(std::optional<std::string>("Lymphs"));
    ws->ObeyCommand(2019, nullptr);
    EXPECT_EQ(nameOf(lymph), "Lymphs");
    EXPECT_TRUE(ws->IsModified());

    // Cancelled: nothing changes.
    ws->SetModified(false);
    // An optional without a value stands for Cancel; one holding an empty string would be a typed,
    // empty name.
    TheNameQuestionDouble().names.Push(std::optional<std::string>());
    ws->ObeyCommand(2019, nullptr);
    EXPECT_EQ(nameOf(lymph), "Lymphs");
    EXPECT_FALSE(ws->IsModified());
}

}  // namespace
