// The workspace's commands: which are enabled from the selection and the pane
// on duty, work of absent subsystems disabled, the menu texts that change,
// every-n-th selection answers, the selection taken afresh before a command
// acts, adding samples through the command, and the live display texts.
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Answer of one status query, with the menu text already converted from its Pascal form and empty
// when the command set none.
struct Status {
    bool enabled;
    std::string text;
};

// Fixture around a workspace with three bare samples, A, B and C. A test puts a pane on duty,
// lists in service.available the commands whose subsystem counts as there, and selects nodes. It
// then reads a status or obeys a command and looks at the calls the service double recorded.
class WorkspaceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // These doubles are reached through functions and are not members of the fixture, so
        // notices or queued answers from an earlier test have to be dropped here.
        TheNotificationDouble().Reset();
        TheNameQuestionDouble().Reset();
        WorkspaceCommandService::Install(&service);
        savedPrefs = gPrefsMgr;
        gPrefsMgr = &appPrefs;
        // Keeps the sample nodes, not the samples, since the tests work on selections: nodes[0] is
        // A, nodes[1] is B and nodes[2] is C.
        for (const char* name : {"A", "B", "C"}) nodes.push_back(wssample::AddBareSample(workspace, name)->GetNode());
    }
    // The globals are released before the members they point at are destroyed.
    void TearDown() override
    {
        WorkspaceCommandService::Install(nullptr);
        gPrefsMgr = savedPrefs;
    }

    Status StatusOf(CommandT command)
    {
        Boolean enabled = false;
        Boolean usesMark = true;
        UInt16 mark = 0;
        Str255 text = {0};
        // Refreshed on every query, so a test may change the selection or the pane and ask
        // straight away. It also means that a query updates the stored selection summary, which
        // CommandsTakeTheSelectionAfresh depends on.
        workspace.PreProcessMenuOptions();
        workspace.FindCommandStatus(command, enabled, usesMark, mark, text);
        EXPECT_FALSE(usesMark);
        return {enabled != 0, std::string(reinterpret_cast<const char*>(text + 1), text[0])};
    }
    // Both pane helpers return the base type, which lets them be assigned to service.onDuty and
    // compared with the pane of a recorded call.
    TwistWidget* SamplesPane() { return workspace.GetSampleWidget(); }
    TwistWidget* GroupsPane() { return workspace.GetGroupWidget(); }

    // Declared ahead of the workspace, like the preferences and the service, so that all three are
    // destroyed after it.
    TaskManager tasks;
    GenericPreferences appPrefs;
    GenericPreferences* savedPrefs = nullptr;
    WorkspaceCommandDouble service;
    FWorkspace workspace;
    std::vector<FSampleNode*> nodes;
};

// Commands whose rule holds are enabled only while the subsystem doing the
// work is there; the workspace's own commands need no subsystem.
TEST_F(WorkspaceCommandsTest, StatusFollowsTheRuleAndTheSubsystem)
{
    // One combination of conditions. samplesOnDuty set to false means no pane at all, not the
    // groups pane; selectFirst selects sample A; available makes the subsystem there for this one
    // command.
    struct Case {
        const char* what;
        CommandT command;
        bool samplesOnDuty;
        bool selectFirst;
        bool available;
        bool enabled;
    };
    // Most conditions are shown by rows that differ in a single flag: copy is on with everything
    // given, and off once the pane, the selection or the duty is taken away. 'AddF' and 6008 are
    // on although available is false, so they need no subsystem. 'TrnD' stays off with every flag
    // in its favour.
    const Case cases[] = {
        {"copy with a sample selection, pane there", cmd_Copy, true, true, true, true},
        {"copy with a sample selection, pane absent", cmd_Copy, true, true, false, false},
        {"copy without a selection", cmd_Copy, true, false, true, false},
        {"copy with no pane on duty", cmd_Copy, false, true, true, false},
        {"add files with a target", 'AddF', true, false, false, true},
        {"add files without a target", 'AddF', false, false, false, false},
        {"sort without a target", 'Sort', false, false, false, false},
        {"group from the selected samples", 6008, true, true, false, true},
        {"concatenate a selected sample, dialog absent", 'CCsm', true, true, false, false},
        {"concatenate a selected sample, dialog there", 'CCsm', true, true, true, true},
        {"database tables, dialog absent", 'Suro', true, true, false, false},
        {"get info of one sample, window absent", 2028, true, true, false, false},
        {"get info of one sample, window there", 2028, true, true, true, true},
        {"kinetics with one population, platforms absent", 2041, true, true, false, false},
        {"kinetics with one population, platforms there", 2041, true, true, true, true},
        {"select every 3rd with nothing selected", 'Sel3', true, false, true, true},
        {"transform D is never on", 'TrnD', true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.onDuty = c.samplesOnDuty ? SamplesPane() : nullptr;
        // The service and the nodes are shared by all cases. The set is emptied and A's selection
        // is written either way, so nothing carries over from the previous row.
        service.available.clear();
        if (c.available) service.available.insert(c.command);
        nodes[0]->SetSelected(c.selectFirst);
        EXPECT_EQ(StatusOf(c.command).enabled, c.enabled);
    }
}

TEST_F(WorkspaceCommandsTest, MenuTextsFollowTheState)
{
    // 2022 and 'WSUn' are left out on purpose of the checks below: only the text of 2022 is looked
    // at, and 'WSUn' is expected to be enabled without a subsystem.
    service.available = {2012, 2025, 2029, 'CNod'};
    service.onDuty = SamplesPane();
    nodes[0]->SetSelected(true);
    EXPECT_EQ(StatusOf(2012).text, "Hide Statistics");
    EXPECT_EQ(StatusOf(2025).text, "Compute");
    EXPECT_EQ(StatusOf(2029).text, "Clear & Recompute");
    EXPECT_EQ(StatusOf(2022).text, "Compensate Sample...");
    // A sample node cannot be cloned.
    EXPECT_FALSE(StatusOf('CNod').enabled);
    // Just the pane changes; A stays selected. The new texts therefore follow from the pane on
    // duty and not from the sample selection.
    service.onDuty = GroupsPane();
    EXPECT_EQ(StatusOf(2025).text, "Compute For All Samples");
    EXPECT_EQ(StatusOf(2022).text, "Compensate Group...");

    const Status before = StatusOf('WSUn');
    EXPECT_TRUE(before.enabled);
    EXPECT_EQ(before.text, "Enable General Undo");
    // The text names what the next use will do, so it flips from Enable to Disable once the
    // command has run. It can start at Enable because the preferences belong to the fixture.
    EXPECT_TRUE(workspace.ObeyCommand('WSUn', nullptr));
    EXPECT_EQ(StatusOf('WSUn').text, "Disable General Undo");
}

// Renaming: the "All Samples" group cannot be edited, another group's
// attributes can.
TEST_F(WorkspaceCommandsTest, RenamingAGroupNeedsAGroupOtherThanAllSamples)
{
    service.available = {2019};
    service.onDuty = GroupsPane();
    SString name("Mine");
    FGroup* mine = workspace.CreateNewGroup(name);
    ASSERT_NE(mine, nullptr);
    FGroupNode* allNode = workspace.GetGroupMgr()->AllSamplesGroup()->GetNode();
    ASSERT_NE(allNode, nullptr);
    allNode->SetSelected(true);
    EXPECT_FALSE(StatusOf(2019).enabled);
    // Cleared before the other group is selected, so that All Samples is no longer part of the
    // selection when the second status is read.
    allNode->SetSelected(false);
    mine->GetNode()->SetSelected(true);
    const Status other = StatusOf(2019);
    EXPECT_TRUE(other.enabled);
    EXPECT_EQ(other.text, "Edit Attributes...");
}

// Only a whole number of at least 1 selects; anything else selects nothing.
TEST_F(WorkspaceCommandsTest, EveryNthTakesOnlyAWholeNumberFromOne)
{
    struct Case {
        std::optional<std::string> answer;
        SInt32 n;   // 0: nothing selected
    };
    // Blanks around a number are accepted, so " 12 " gives 12. "2.5" and "3x" are refused as a
    // whole and not cut to 2 or 3. "99999999999" is beyond the largest 32-bit signed value,
    // 2147483647, and selects nothing instead of wrapping. An empty answer and a cancelled
    // question end the same way.
    const Case cases[] = {
        {"3", 3}, {" 12 ", 12}, {"1", 1}, {"0", 0}, {"-2", 0}, {"2.5", 0},
        {"3x", 0}, {"", 0}, {"99999999999", 0}, {std::nullopt, 0},
    };
    service.onDuty = SamplesPane();
    service.available = {'Seln'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancelled)"));
        service.calls.clear();
        // Queued before the command runs, because the question is asked and answered inside
        // ObeyCommand. That call returns true for refused answers too: the command counts as
        // handled even when nothing gets selected.
        TheNameQuestionDouble().answers.Push(c.answer);
        EXPECT_TRUE(workspace.ObeyCommand('Seln', nullptr));
        if (c.n == 0) {
            EXPECT_TRUE(service.calls.empty());
        } else {
            ASSERT_EQ(service.calls.size(), 1u);
            EXPECT_EQ(service.calls[0].n, c.n);
            EXPECT_EQ(service.calls[0].pane, SamplesPane());
        }
    }
}

// The menus were updated with a node selected that is gone when the command
// comes: the command sees the selection of now.
TEST_F(WorkspaceCommandsTest, CommandsTakeTheSelectionAfresh)
{
    service.onDuty = SamplesPane();
    service.available = {cmd_Copy};
    nodes[1]->SetSelected(true);
    EXPECT_TRUE(StatusOf(cmd_Copy).enabled);
    // The status query above stored B as the first selected node. This check makes sure there is a
    // stale summary for the command to trip over.
    EXPECT_EQ(workspace.GetSelectionSummary().first, nodes[1]);
    nodes[1]->SetSelected(false);
    nodes[2]->SetSelected(true);
    // No status query comes between the new selection and this call. A command working from the
    // stored summary would hand on B, while the recorded call must name C.
    EXPECT_TRUE(workspace.ObeyCommand(cmd_Copy, nullptr));
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].first, nodes[2]);
}

// With no pane on duty a command still acts on the samples pane; command 202
// is swallowed; a status query while closing leaves the item as it was.
TEST_F(WorkspaceCommandsTest, NoPaneOnDutyClosingAndTheIgnoredCommand)
{
    service.available = {2043};
    EXPECT_TRUE(workspace.ObeyCommand(2043, nullptr));
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].pane, SamplesPane());
    EXPECT_TRUE(workspace.ObeyCommand(202, nullptr));

    workspace.SetClosing(true);
    // The arguments start with values a normal query would change, which is why StatusOf is not
    // used. With no pane on duty 'AddF' would be disabled, so an enabled flag that stays true
    // shows that the query left early. The text is a Pascal string of length 3.
    Boolean enabled = true;
    Boolean usesMark = true;
    UInt16 mark = 7;
    Str255 text = {3, 'a', 'b', 'c'};
    workspace.FindCommandStatus('AddF', enabled, usesMark, mark, text);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(usesMark);
    EXPECT_EQ(mark, 7);
    EXPECT_EQ(text[0], 3);
    workspace.SetClosing(false);
}

// Without a selected row defining a calibration does nothing, and says
// nothing.
TEST_F(WorkspaceCommandsTest, DefiningACalibrationWithoutASelectedRowDoesNothing)
{
    // The subsystem is made available so that the missing call can only come from the empty
    // selection. Selecting A further down and obeying again gives exactly one call, which confirms
    // this.
    service.available = {2045};
    service.onDuty = SamplesPane();
    EXPECT_TRUE(workspace.ObeyCommand(2045, nullptr));
    EXPECT_TRUE(service.calls.empty());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    nodes[0]->SetSelected(true);
    EXPECT_TRUE(workspace.ObeyCommand(2045, nullptr));
    EXPECT_EQ(service.calls.size(), 1u);
}

// 'AddF' asks for files and adds the chosen folder as a group.
TEST_F(WorkspaceCommandsTest, AddFilesCommandAddsTheChosenFolder)
{
    ScratchFolder folder;
    const std::string run = folder.File("Run");
    std::filesystem::create_directories(run);
    for (const char* name : {"x.fcs", "y.fcs"}) {
        FCSFixture f;
        f.keywords = ListModeKeywords(1, 2, 16, "1,2");
        f.keywords.push_back({"$FIL", name});
        // The length is passed explicitly because the data contains zero bytes. Without it the
        // string would end after the first byte.
        f.data = std::string("\x01\x00\x02\x00", 4);
        // The temporary stream is closed at the end of this statement, so each file is complete on
        // disk before the command reads it. Binary mode keeps the bytes from being translated.
        std::ofstream(run + "/" + name, std::ios::binary) << BuildFCS(f);
    }
    service.onDuty = SamplesPane();
    // The choice is the folder itself, not the two files in it, and must be queued before the
    // command opens the chooser.
    TheFileDialogDouble().choices.Push(std::vector<std::string>{run});
    EXPECT_TRUE(workspace.ObeyCommand('AddF', nullptr));
    ASSERT_FALSE(TheFileDialogDouble().chooserRequests.empty());
    const FileChooserRequest& asked = TheFileDialogDouble().chooserRequests.back();
    EXPECT_EQ(asked.title, "Add Samples");
    EXPECT_TRUE(asked.allowFolders);
    EXPECT_TRUE(asked.allowMultiple);
    FGroup* group = workspace.GetGroupMgr()->FindByName(SString("Run"));
    ASSERT_NE(group, nullptr);
    // The three samples from SetUp plus the two files in the folder make five. The new group takes
    // the folder's name and becomes the current one.
    EXPECT_EQ(workspace.GetSampleMgr()->SampleCount(), 5);
    EXPECT_EQ(workspace.GetCurrentGroup(), group);
}

// The matrix menu: names made safe for the menu, numbers in order, unused
// matrices hidden on request, never more items than command numbers.
TEST_F(WorkspaceCommandsTest, MatrixMenuItems)
{
    FCalcDimMgr* matrices = workspace.GetCalcDimMgr();
    for (const char* name : {"M10", "M9", "a/b (x)", "M9b"}) {
        bool notified = true;
        SString text(name);
        text.Append("\rFL1\tFL2\r1\t0.1\r0\t1");
        matrices->Add(text, notified);
    }
    std::vector<FWorkspace::MenuItemRow> rows;
    workspace.GetCompMenuItems(rows);
    std::vector<std::pair<std::string, CommandT>> got;
    for (const auto& r : rows) got.emplace_back(r.text, r.command);
    // Command numbers follow the order of adding, starting at 16001, while the rows are sorted by
    // name. M9 comes before M10 although it was added later, because the digits compare as
    // numbers. In the third name the slash becomes a dash and the parentheses become square
    // brackets.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, CommandT>>{
                       {"a-b [x]", 16003}, {"M9", 16002}, {"M9b", 16004}, {"M10", 16001}}));

    // A new matrix counts as used until the flags are taken from the samples.
    for (SInt32 id = 1; id <= 4; ++id) matrices->SetUsageFlag(id, id == 2);
    matrices->SetHideUnused(true);
    // The same vector is passed again. One row is expected after the four from before, so the call
    // has to replace the contents and not append to them.
    workspace.GetCompMenuItems(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].command, 16002);
    matrices->SetHideUnused(false);

    // Adds 996 matrices to the four above, 1000 in all. The menu must stop at 999 items, the last
    // number being 16999, one short of what is there.
    for (int i = 5; i <= 1000; ++i) {
        bool notified = true;
        SString text(("N" + std::to_string(i) + "\rFL1\r1").c_str());
        matrices->Add(text, notified);
    }
    ASSERT_GE(matrices->GetCount(), 1000);
    workspace.GetCompMenuItems(rows);
    EXPECT_EQ(rows.size(), 999u);
    CommandT highest = 0;
    for (const auto& r : rows) highest = std::max(highest, r.command);
    EXPECT_EQ(highest, 16999);
}

// Needs no fixture, since both text functions are called on the class without a workspace.
TEST(WorkspaceLiveDisplays, TextsOfTimeAndMemory)
{
    struct TimeCase {
        UInt32 seconds;
        const char* text;
    };
    // 3725 seconds are 3600 + 120 + 5, hence "1:02:05" with the hour not padded. Below an hour the
    // hour part is dropped and the minutes get two digits. 59 gives 55 and not 59, so the seconds
    // shown are coarser than the input and rounded down.
    for (const TimeCase& c : {TimeCase{3725, "1:02:05"}, TimeCase{59, "00:55"}, TimeCase{0, "00:00"},
                              TimeCase{36000, "10:00:00"}}) {
        SString text;
        FWorkspace::ElapsedTimeText(c.seconds, text);
        EXPECT_EQ(Str(text), c.text) << c.seconds;
    }
    struct MemoryCase {
        SInt64 bytes;
        const char* text;
    };
    // Units are decimal and fractions are cut: 9999999 bytes give 9999 Kb, and one byte more
    // switches to 10 Mb. The last value starts from an SInt64 so that the product is computed in
    // 64 bits; in plain 32-bit int it would overflow.
    for (const MemoryCase& c : {MemoryCase{10000000, "10 Mb"}, MemoryCase{9999999, "9999 Kb"},
                                MemoryCase{SInt64{64} * 1000 * 1000 * 1000, "64000 Mb"}}) {
        SString text;
        FWorkspace::FreeMemoryText(c.bytes, text);
        EXPECT_EQ(Str(text), c.text) << c.bytes;
    }
}

}  // namespace
