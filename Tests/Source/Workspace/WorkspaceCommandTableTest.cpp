// The workspace's command table: every command the workspace answers is in
// it, and each keeps its enabled state, menu text and the work it hands on
// in a few selection states of a small workspace.
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The selection states every command is looked at in.
enum State { kNothing, kSample, kPopulation, kGroup, kStateCount };

// Fixture around a workspace with two bare samples, A and B, and one population called First under
// A. The service double reports every subsystem as there, so a "0" in the table below does not
// come from an absent subsystem. A test calls Enter to choose a selection and a pane, then
// StatusOf or ObeyOf, whose compact strings are compared with the rows.
class WorkspaceCommandTableTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture's members before it calls this, so the workspace already
    // exists when the doubles and the preferences are put in place. The samples are added
    // afterwards and therefore do see them.
    void SetUp() override
    {
        InstallServiceDoubles();
        service.allAvailable = true;   // every subsystem is there
        WorkspaceCommandService::Install(&service);
        // The editors stay without windows whatever earlier tests registered.
        savedEditorWindow = URegistrar::FindCreator(SRecListWindow::class_ID);
        // The creator has to be read before it is unregistered, because TearDown registers that
        // saved pointer again for later tests.
        URegistrar::UnregisterClass(SRecListWindow::class_ID);
        savedPrefs = gPrefsMgr;
        // Whatever a command writes through gPrefsMgr lands in the fixture's own object and is
        // gone with it. Each test therefore starts from fresh preferences, which the expected
        // "Enable General Undo" text of 'WSUn' relies on.
        gPrefsMgr = &appPrefs;
        for (const char* name : {"A", "B"}) samples.push_back(wssample::AddBareSample(workspace, name));
        samples[0]->MakeGateMgr();
        // A gets a gate because the population below is built from one. B receives neither gate
        // nor population here, so the kPopulation state has exactly one node to select.
        FEventNumberGate* gate = samples[0]->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(0, 9);
        population = wstree::AddPopulation(samples[0]->GetNode(), samples[0]->GetNode(), "First", gate);
    }
    // Runs while the members are still alive, so the globals stop pointing at service and appPrefs
    // before those objects are destroyed. The creator is registered again only if there was one
    // before, which leaves a class that had none as it was found.
    void TearDown() override
    {
        WorkspaceCommandService::Install(nullptr);
        if (savedEditorWindow != nullptr) URegistrar::RegisterClass(SRecListWindow::class_ID, savedEditorWindow);
        gPrefsMgr = savedPrefs;
    }

    // Selections persist between calls, so every node this function can select is cleared first
    // and the states don't add up. Call it before StatusOf, which does not refresh the menu state
    // by itself. kNothing selects no node but still puts the samples pane on duty, so its row
    // describes an empty selection and not a missing pane.
    void Enter(State state)
    {
        for (FSample* s : samples) s->GetNode()->SetSelected(false);
        population->SetSelected(false);
        workspace.GetGroupMgr()->AllSamplesGroup()->GetNode()->SetSelected(false);
        // The two getters return different widget types. Both branches are cast to the common base
        // so that the conditional expression has a single type.
        service.onDuty = state == kGroup ? static_cast<TwistWidget*>(workspace.GetGroupWidget())
                                         : static_cast<TwistWidget*>(workspace.GetSampleWidget());
        if (state == kSample) samples[0]->GetNode()->SetSelected(true);
        if (state == kPopulation) population->SetSelected(true);
        if (state == kGroup) workspace.GetGroupMgr()->AllSamplesGroup()->GetNode()->SetSelected(true);
        // Has to come last: it prepares the menu state from the selection and the pane set above,
        // and the status queries that follow are answered for that state.
        workspace.PreProcessMenuOptions();
    }

    // '1' enabled, '0' not; then the menu text when one was given.
    std::string StatusOf(CommandT command)
    {
        Boolean enabled = false;
        // Starts as true so that the check below proves the query really cleared it. With a start
        // value of false, a query that left the argument alone would pass unnoticed.
        Boolean usesMark = true;
        UInt16 mark = 0;
        Str255 text = {0};
        workspace.FindCommandStatus(command, enabled, usesMark, mark, text);
        EXPECT_FALSE(usesMark);
        // Str255 is a Pascal string: text[0] holds the length and the characters start at text[1].
        // An enabled command with the four letters Copy gives "1Copy"; one that sets no text
        // leaves the length at 0 and gives just "1" or "0".
        return std::string(enabled ? "1" : "0") + std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }

    // The panes the work went to ('S', 'G', '-' none), then 'm' when the
    // workspace became modified and 'f' when the command was not handled.
    std::string ObeyOf(CommandT command)
    {
        // The modified flag and the recorded calls outlive a command, so both are reset here.
        // Otherwise the 'm' or the pane letters of an earlier row would show up in this one.
        workspace.SetModified(false);
        service.calls.clear();
        const bool handled = workspace.ObeyCommand(command, nullptr);
        std::string out;
        for (const WorkspaceCommandDouble::Call& c : service.calls) {
            // A '!' marks a call that carries another command number than the one obeyed, and '?'
            // below marks a pane that is neither of the two. No row expects either sign, so both
            // make the comparison fail and show what went wrong.
            if (c.command != command) out += '!';
            // Letters are added in call order. Command 2012 gives "SG", a call for the samples
            // pane followed by one for the groups pane; 2040 gives "Sm", one call for the samples
            // pane and a modified workspace.
            out += c.pane == nullptr                                            ? '-'
                 : c.pane == static_cast<TwistWidget*>(workspace.GetSampleWidget()) ? 'S'
                 : c.pane == static_cast<TwistWidget*>(workspace.GetGroupWidget())  ? 'G'
                                                                                    : '?';
        }
        if (workspace.IsModified()) out += 'm';
        if (!handled) out += 'f';
        return out;
    }

    // Declaration order matters here. Members are destroyed in reverse, so the workspace goes
    // before the service, the preferences and the task manager declared above it, and these
    // outlive it.
    TaskManager tasks;
    GenericPreferences appPrefs;
    GenericPreferences* savedPrefs = nullptr;
    ClassCreatorFunc savedEditorWindow = nullptr;
    WorkspaceCommandDouble service;
    FWorkspace workspace;
    std::vector<FSample*> samples;
    FPopulationNode* population = nullptr;
};

// Makes a command readable in a failure trace. Values up to 0xFFFFFF are printed as decimal
// numbers, so 2012 becomes "2012". Larger ones are taken as four characters, highest byte first:
// 'AddF' is 0x41646446, and the shifts 24, 16, 8 and 0 yield A, d, d and F.
std::string CommandName(CommandT c)
{
    if (c <= 0xFFFFFF) return std::to_string(c);
    std::string s = "'";
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((c >> shift) & 0xFF);
    return s + "'";
}

// Every command the workspace answers itself, taken from the switch that
// served them before the table: its status with nothing selected, a sample,
// a population and the "All Samples" group selected ('1' enabled, then the
// menu text when one is given), and what obeying it with the sample selected
// did (null: not obeyed here, it asks a question or closes the workspace).
struct Row {
    CommandT command;
    // Indexed by State, so the four strings must stay in the order of that enum. Each has to equal
    // the result of StatusOf exactly, menu text and punctuation included.
    const char* status[kStateCount];
    // Compared with ObeyOf. An empty string differs from null: the command is obeyed, and is
    // expected to be handled with no recorded call and no change to the workspace.
    const char* obey;
};
// Status and work are independent columns. 'AcqC' is disabled in all four states and still expects
// "S", because the test obeys a command without asking first whether it is enabled. The row order
// is part of the test too, since all rows share one workspace.
const Row kRows[] = {
        {3, {"0", "0", "0", "0"}, nullptr},
        {4, {"1", "1", "1", "1"}, nullptr},
        {5, {"1", "1", "1", "1"}, nullptr},
        {6, {"1", "1", "1", "1"}, nullptr},
        {7, {"0", "0", "0", "0"}, nullptr},
        {9, {"1", "1", "1", "1"}, "S"},
        {10, {"0", "0", "0", "0"}, nullptr},
        {11, {"0", "0", "0", "0"}, "f"},
        {28, {"0", "0", "0", "0"}, "f"},
        {13, {"0Copy", "1Copy", "1Copy", "0Copy"}, "S"},
        {14, {"0", "1", "1", "0"}, "S"},
        {15, {"0", "1", "1", "0"}, "S"},
        {16, {"1", "1", "1", "1"}, "G"},
        {2012, {"1Hide Statistics", "1Hide Statistics", "1Hide Statistics", "1Hide Statistics"}, "SG"},
        {2016, {"1", "1", "1", "1"}, "S"},
        {2017, {"0", "1", "1", "1"}, "S"},
        {2019, {"0Rename...", "1Rename...", "1Rename...", "0Edit Attributes..."}, nullptr},
        {2020, {"0", "0", "0", "0"}, "f"},
        {2021, {"0", "0", "0", "0"}, ""},
        {2022, {"1Compensate Sample...", "1Compensate Sample...", "1Compensate Sample...", "1Compensate Group..."}, "f"},
        {2025, {"0Compute", "1Compute", "1Compute", "1Compute For All Samples"}, "S"},
        {2026, {"1", "1", "1", "1"}, ""},
        {2027, {"1", "1", "1", "1"}, ""},
        {2028, {"0", "1", "1", "0"}, ""},
        {2029, {"0Clear & Recompute", "1Clear & Recompute", "1Clear & Recompute", "1Clear & Recompute Group"}, "S"},
        {2030, {"0", "1", "1", "0"}, "S"},
        {2032, {"0Select Equivalent Nodes", "1Select Equivalent Nodes", "1Select Equivalent Nodes", "0Select Equivalent Nodes"}, "S"},
        {2040, {"0", "1", "1", "0"}, "Sm"},
        {2041, {"0", "1", "1", "0"}, "Sm"},
        {2042, {"0", "0", "0", "0"}, "Gm"},
        {2043, {"1", "1", "1", "1"}, "Sm"},
        {2044, {"0", "0", "0", "0"}, "f"},
        {2045, {"0", "1", "1", "0"}, "Sm"},
        {2046, {"0", "0", "0", "0"}, ""},
        {2047, {"0", "1", "1", "0"}, "Sm"},
        {2048, {"0", "1", "1", "0"}, "Sm"},
        {2049, {"0", "1", "1", "0"}, "Sm"},
        {5509, {"0", "1", "1", "0"}, "S"},
        {5510, {"0", "1", "1", "0"}, "S"},
        {6001, {"1", "1", "1", "1"}, nullptr},
        {6008, {"0", "1", "1", "0"}, nullptr},
        {'ACmp', {"1", "1", "1", "1"}, "Sm"},
        {'AcqC', {"0", "0", "0", "0"}, "S"},
        {'AddD', {"0", "0", "0", "0"}, "f"},
        {'AddF', {"1", "1", "1", "1"}, nullptr},
        {'AddG', {"0", "0", "0", "1"}, nullptr},
        {'AddU', {"1", "1", "1", "1"}, nullptr},
        {'AddX', {"0", "0", "0", "0"}, "f"},
        {'BCmb', {"0", "0", "0", "0"}, "S"},
        {'BCre', {"0", "1", "1", "0"}, "S"},
        {'BEdt', {"0", "0", "0", "0"}, "S"},
        {'Biex', {"1", "1", "1", "1"}, "f"},
        {'BivG', {"1", "1", "1", "1"}, "S"},
        {'BivS', {"0", "1", "1", "0"}, "S"},
        {'Bool', {"1", "1", "1", "1"}, "f"},
        {'CCsm', {"0", "1", "1", "0"}, nullptr},
        {'CDpL', {"0", "0", "0", "0"}, "Gm"},
        {'CDpP', {"0", "0", "0", "0"}, "Gm"},
        {'CNod', {"0Clone Gate...", "0Clone Gate...", "1Clone Gate...", "0Clone Gate..."}, "S"},
        {'CRcl', {"1", "1", "1", "1"}, "G"},
        {'CWiz', {"1", "1", "1", "1"}, "S"},
        {'Clus', {"0", "1", "1", "0"}, "Sm"},
        {'CpEv', {"0", "0", "0", "0"}, "S"},
        {'CpKw', {"1", "1", "1", "0"}, "S"},
        {'CpyA', {"0", "1", "1", "0"}, "S"},
        {'CpyC', {"0", "1", "1", "0"}, "S"},
        {'CpyF', {"0", "1", "1", "0"}, "S"},
        {'CpyT', {"1Copy Samples as Text", "1Copy Samples as Text", "1Copy Samples as Text", "1Copy Samples as Text"}, "S"},
        {'CrGr', {"1", "1", "1", "1"}, "S"},
        {'DCmp', {"1", "1", "1", "1"}, "S"},
        {'DDpL', {"0", "0", "0", "0"}, "Sm"},
        {'DDpP', {"0", "0", "0", "0"}, "Sm"},
        {'DDpT', {"0", "0", "0", "0"}, "Sm"},
        {'DSCr', {"0", "1", "1", "0"}, "S"},
        {'DSEd', {"0", "0", "0", "0"}, "S"},
        {'Dele', {"0", "0", "0", "0"}, "S"},
        {'DimR', {"1", "1", "1", "1"}, "f"},
        {'DsGt', {"1", "1", "1", "1"}, "f"},
        {'DupG', {"1", "1", "1", "1"}, nullptr},
        {'ECol', {"1", "1", "1", "1"}, "S"},
        {'ECre', {"0", "1", "1", "0"}, "S"},
        {'EEdt', {"0", "0", "1", "0"}, "S"},
        {'EIdx', {"0", "0", "0", "0"}, "S"},
        {'EvGt', {"1", "1", "1", "1"}, "f"},
        {'ExSc', {"0", "0", "0", "0"}, "Sm"},
        {'GSrt', {"1", "1", "1", "1"}, nullptr},
        {'HMac', {"1", "1", "1", "1"}, ""},
        {'Help', {"0", "0", "0", "0"}, nullptr},
        {'ICmp', {"0", "0", "0", "0"}, "Sm"},
        {'KeyW', {"0", "1", "1", "1"}, "S"},
        {'LDAd', {"0", "1", "1", "0"}, "S"},
        {'Layo', {"1", "1", "1", "1"}, ""},
        {'MNCP', {"1", "1", "1", "1"}, "S"},
        {'NuGW', {"0", "1", "1", "0"}, "S"},
        {'OpGt', {"0", "0", "0", "0"}, "S"},
        {'OpnG', {"0", "0", "0", "0"}, "S"},
        {'OvLy', {"0", "1", "1", "0"}, "Sm"},
        {'PCAd', {"0", "1", "1", "0"}, "S"},
        {'PosG', {"0", "0", "0", "0"}, "S"},
        {'PrfC', {"0", "0", "0", "0"}, ""},
        {'PsiB', {"1", "1", "1", "1"}, "S"},
        {'QYgt', {"0Edit Vertices With QYML...", "0Edit Vertices With QYML...", "0Edit Vertices With QYML...", "0Edit Vertices With QYML..."}, "S"},
        {'RClc', {"0", "0", "0", "0"}, "G"},
        {'Rcal', {"1", "1", "1", "1"}, "G"},
        {'RemC', {"1", "1", "1", "1"}, "S"},
        {'Remo', {"0", "0", "0", "0"}, "S"},
        {'Resi', {"0", "0", "0", "0"}, "S"},
        {'STAT', {"0", "0", "0", "0"}, "S"},
        {'SVal', {"1", "1", "1", "1"}, "S"},
        {'SMac', {"1", "1", "1", "1"}, ""},
        {'Sel2', {"1", "1", "1", "0"}, "S"},
        {'Sel3', {"1", "1", "1", "0"}, "S"},
        {'Sel4', {"1", "1", "1", "0"}, "S"},
        {'Sel5', {"1", "1", "1", "0"}, "S"},
        {'Sel6', {"1", "1", "1", "0"}, "S"},
        {'SelE', {"0", "0", "0", "0"}, "f"},
        {'Seln', {"1", "1", "1", "0"}, nullptr},
        {'ShDG', {"0", "0", "1", "0"}, "S"},
        {'Sort', {"1", "1", "1", "1"}, nullptr},
        {'SrEd', {"1", "1", "1", "1"}, "S"},
        {'SubG', {"0", "1", "1", "0"}, "S"},
        {'Sur1', {"0", "0", "0", "0"}, nullptr},
        {'Suro', {"1", "1", "1", "1"}, nullptr},
        {'SvRm', {"1", "1", "1", "1"}, nullptr},
        {'SvTm', {"1", "1", "1", "1"}, nullptr},
        {'SvTp', {"1", "1", "1", "1"}, nullptr},
        {'Sxml', {"1", "1", "1", "1"}, nullptr},
        {'Tabl', {"1", "1", "1", "1"}, ""},
        {'TrnD', {"0", "0", "0", "0"}, ""},
        {'TrnM', {"0", "0", "0", "0"}, "S"},
        {'TrnR', {"0", "0", "0", "0"}, "S"},
        {'Trns', {"0", "0", "0", "0"}, "S"},
        {'ValS', {"1", "1", "1", "0"}, "S"},
        {'WPrf', {"1", "1", "1", "1"}, nullptr},
        {'WSUn', {"1Enable General Undo", "1Enable General Undo", "1Enable General Undo", "1Enable General Undo"}, ""},
        {'tSNE', {"0", "1", "1", "0"}, "S"},
        {'Opn0', {"0", "0", "0", "0"}, "S"},
        {'Opn1', {"0", "0", "0", "0"}, "S"},
        {'Opn2', {"0", "0", "0", "0"}, "S"},
        {'Opn3', {"0", "0", "0", "0"}, "S"},
        {'Opn4', {"0", "0", "0", "0"}, "S"},
        {'Opn5', {"0", "0", "0", "0"}, "S"},
        {'Opn6', {"0", "0", "0", "0"}, "S"},
        {'Opn7', {"0", "0", "0", "0"}, "S"},
        {'Opn8', {"0", "0", "0", "0"}, "S"},
        {'Opn9', {"0", "0", "0", "0"}, "S"},
};

// Compares the table with kRows in both directions, so a command added to the table needs a row
// here and a removed one must lose its row.
TEST_F(WorkspaceCommandTableTest, TheTableServesExactlyTheWorkspacesCommands)
{
    const WorkspaceCommandTable& table = WorkspaceCommandTable::Get();
    EXPECT_TRUE(table.Duplicates().empty());
    std::set<CommandT> expected;
    for (const Row& row : kRows) expected.insert(row.command);
    const std::vector<CommandT> served = table.Commands();
    EXPECT_EQ(std::set<CommandT>(served.begin(), served.end()), expected);
    // The sets above would hide a command listed twice by Commands(). Comparing the plain counts
    // reveals it.
    EXPECT_EQ(served.size(), expected.size());
}

// One walk over the rows in order: an obeyed command may change what the
// later ones find (a duplicated group, the undo preference turned on).
TEST_F(WorkspaceCommandTableTest, EachCommandKeepsItsStatusAndWork)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(CommandName(row.command));
        for (int state = 0; state < kStateCount; ++state) {
            Enter(State(state));
            EXPECT_EQ(StatusOf(row.command), row.status[state]) << "state " << state;
        }
        // This skip also keeps a null pointer out of the string comparison below, where it would
        // be undefined behaviour.
        if (row.obey == nullptr) continue;
        // The status loop ends in kGroup with the groups pane on duty, so the sample state must be
        // entered again before the command is obeyed.
        Enter(kSample);
        EXPECT_EQ(ObeyOf(row.command), row.obey);
    }
}

// A command no subsystem registered is the framework's: disabled, and not
// handled by the workspace.
TEST_F(WorkspaceCommandTableTest, UnknownCommandsGoToTheFramework)
{
    const CommandT unknown = 'Zzzz';
    // A fatal check, because the expectations below mean nothing if the table does serve this
    // command.
    ASSERT_EQ(WorkspaceCommandTable::Get().Find(unknown), nullptr);
    Enter(kSample);
    // Just "0" means disabled with no menu text. StatusOf also checks that the mark argument was
    // cleared, so that holds for unknown commands as well.
    EXPECT_EQ(StatusOf(unknown), "0");
    EXPECT_EQ(ObeyOf(unknown), "f");
}

}  // namespace
