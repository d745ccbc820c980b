// The compensation and parameters menus of the running program over a
// workspace window with real data files: the menus list the workspace's
// matrices and calibration standards, and choosing an item reaches the
// selected samples through the window's command service.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/WorkspaceWindow/UCalibrationApplyHook.h"
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks that a workspace's matrices and calibration standards become menu items whose command
// numbers lead back to them. The fixture gives the app a menu bar, opens three files as one
// workspace and collects their samples. A test then adds matrices or standards, has the workspace
// fill the menu by a command, reads the generated items and obeys one of them on the selected
// samples, in that order. Replies to confirmations are queued before the command that asks.
constexpr ResIDT kCompMenu = 160;
constexpr ResIDT kParametersMenu = 167;

class WorkspaceCompMenuTest : public QyntelAppFixture {
protected:
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        mOldCommands = WorkspaceCommandService::Install(&AppWorkspaceCommands());
        InstallWorkspaceCalibrationHook();
        mApp->MakeMenuBarForTest();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the menu
        // bar, the workspace and the rows without checking them again.
        ASSERT_NE(mApp->GetMenuBar(), nullptr);
        std::vector<std::string> paths;
        for (const char* name : {"111.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "Data001.fcs"}) {
            paths.push_back(FCSFile(name));
            if (!std::filesystem::exists(paths.back())) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        }
        mApp->OpenOrPrintDocList(paths, false);
        ASSERT_EQ(mApp->GetOpenWSCount(), 1);
        ws = mApp->GetWorkspaceList().front();
        ASSERT_NE(ws->GetWindow(), nullptr);
        ws->GetWindow()->Show();
        ws->GetWindow()->Select();
        // Rows that are not sample nodes are passed over, so the count checked below means one
        // sample for each file.
        for (SInt32 r = 0; r < ws->GetSampleWidget()->CountRows(); ++r)
            if (auto* node = dynamic_cast<FSampleNode*>(ws->GetSampleWidget()->NodeAtRow(r)))
                rows.push_back(node->GetSample());
        ASSERT_EQ(rows.size(), 3u);
    }
    void TearDown() override
    {
        WorkspaceCommandService::Install(mOldCommands);
        QyntelAppFixture::TearDown();
    }
    // Deselects all three samples before it selects the chosen ones, so nothing stays selected
    // among them from an earlier step.
    void SelectOnly(std::initializer_list<FSample*> chosen)
    {
        for (FSample* s : rows) s->GetNode()->SetSelected(false);
        for (FSample* s : chosen) s->GetNode()->SetSelected(true);
    }
    // Compares the whole file name; a name that was not opened gives null.
    FSample* Named(const char* file)
    {
        for (FSample* s : rows) {
            SString name;
            s->GetFileName(name);
            if (Str(name) == file) return s;
        }
        return nullptr;
    }
    // Asks the workspace and not the menu, so it also answers for a command that no item shows.
    bool Enabled(CommandT command)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws->FindCommandStatus(command, enabled, usesMark, mark, name);
        return enabled;
    }
    // The items after the menu's last separator.
    static std::vector<std::pair<std::string, CommandT>> GeneratedItems(LMenu* menu)
    {
        // Emptied at each separator: the items A, -, B, -, C leave only C, and a menu without a
        // separator gives all its items. Menu items count from 1.
        std::vector<std::pair<std::string, CommandT>> out;
        for (SInt16 i = 1; i <= menu->CountItems(); ++i) {
            Str255 text;
            GetMenuItemText(menu->GetMacMenuH(), i, text);
            const std::string item = PStr(text);
            if (item == "-") {
                out.clear();
                continue;
            }
            out.emplace_back(item, menu->CommandFromIndex(i));
        }
        return out;
    }
    SInt32 AddMatrix(const char* name)
    {
        // The text starts with the name, ended by a carriage return, and goes on with one detector
        // and the single value 1. Add returns the ID from which the tests work out the item's
        // command number.
        SString text(name);
        // A detector all three files measure: every sample can take it.
        text.Append("\r<\t>\rFSC-H\r1\r");
        bool notified = true;
        return ws->GetCalcDimMgr()->Add(text, notified);
    }

    IWorkspaceCommandService* mOldCommands = nullptr;
    FWorkspace* ws = nullptr;
    std::vector<FSample*> rows;
};

TEST_F(WorkspaceCompMenuTest, TheCompensationMenuListsTheMatricesAndAppliesTheChosenOne)
{
    LMenu* menu = mApp->GetMenuBar()->FetchMenu(kCompMenu);
    ASSERT_NE(menu, nullptr);
    // IndexFromCommand gives a position from 1, or 0 when the menu has no such command.
    for (CommandT command : {CommandT(2016), CommandT(2017), CommandT('AcqC'), CommandT('RemC'), CommandT('Trns')})
        EXPECT_GT(menu->IndexFromCommand(command), 0) << command;

    // M10 is added first, yet M9 must be listed first. Neither the order of adding nor plain text
    // order, where M10 comes before M9, gives that; the digits have to be compared as a number.
    const SInt32 b = AddMatrix("M10");
    const SInt32 a = AddMatrix("M9");
    // Built as when the person opens the menu bar, twice: no item doubles.
    for (int pass = 0; pass < 2; ++pass) ws->ProcessCommand(2021, nullptr);
    // A matrix's command is 16000 plus its ID: with ID 1 for M10 and 2 for M9, the menu must list
    // M9 with 16002 and then M10 with 16001.
    EXPECT_EQ(GeneratedItems(menu),
              (std::vector<std::pair<std::string, CommandT>>{{"M9", 16000 + a}, {"M10", 16000 + b}}));

    FSample* lsr = Named("HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs");
    FSample* plain = Named("Data001.fcs");
    ASSERT_NE(lsr, nullptr);
    ASSERT_NE(plain, nullptr);
    // 111.fcs is left unselected, to show that the command touches only the selection.
    SelectOnly({lsr, plain});
    ASSERT_TRUE(Enabled(16000 + a));
    // The file's own matrix is replaced only after one question.
    TheNotificationDouble().confirmAnswers.Push('Conf');
    ws->ObeyCommand(16000 + a, nullptr);
    EXPECT_EQ(lsr->GetCompensatorID(), a);
    EXPECT_EQ(plain->GetCompensatorID(), a);
    // The steps here show three kinds of value: -1 for the file's own matrix, 0 for none and a
    // positive ID for one chosen from the menu.
    EXPECT_EQ(Named("111.fcs")->GetCompensatorID(), -1);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);

    // The acquisition-defined matrix comes back where the keywords have one.
    EXPECT_TRUE(Enabled('AcqC'));
    EXPECT_TRUE(Enabled('RemC'));
    ws->ObeyCommand('RemC', nullptr);
    EXPECT_EQ(lsr->GetCompensatorID(), 0);
    // Removing came first, so the -1 cannot be left over from the start. Data001.fcs has no matrix
    // in its keywords to bring back and stays at 0.
    ws->ObeyCommand('AcqC', nullptr);
    EXPECT_EQ(lsr->GetCompensatorID(), -1);
    EXPECT_EQ(plain->GetCompensatorID(), 0);

    // The windows of the compensation subsystem are not there yet.
    for (CommandT command : {CommandT(2016), CommandT('CWiz'), CommandT('DCmp'), CommandT('ExSc')})
        EXPECT_FALSE(Enabled(command)) << command;
}

// One item per command number: a workspace of 1000 matrices lists 999.
TEST_F(WorkspaceCompMenuTest, TheCompensationMenuStopsAtTheLastMatrixCommand)
{
    // In a new workspace the IDs run from 1 without gaps, so the loop's index is also the ID and
    // M999 is the matrix with command 16999.
    for (int i = 1; i <= 1000; ++i) ASSERT_EQ(AddMatrix(("M" + std::to_string(i)).c_str()), i);
    ws->ProcessCommand(2021, nullptr);
    const auto items = GeneratedItems(mApp->GetMenuBar()->FetchMenu(kCompMenu));
    // Matrix commands go from 16001 to 16999. The thousandth would need 17000, past the end of
    // that range, so it gets no item.
    ASSERT_EQ(items.size(), 999u);
    EXPECT_EQ(items.front(), (std::pair<std::string, CommandT>{"M1", 16001}));
    EXPECT_EQ(items.back(), (std::pair<std::string, CommandT>{"M999", 16999}));
}

TEST_F(WorkspaceCompMenuTest, TheParametersMenuListsStandardsAndAddsTheCalibratedParameter)
{
    CalibrationStandard standard;
    standard.name = "Beads (FL1)";
    standard.sourceParameter = "FL1-H";
    standard.gainOrDecades = 4.0f;
    ws->GetCalibrationMgr()->AddStandard(standard);
    ws->ProcessCommand(2046, nullptr);
    LMenu* menu = mApp->GetMenuBar()->FetchMenu(kParametersMenu);
    ASSERT_NE(menu, nullptr);
    // The round brackets of the name turn square in the item's text, because "(" is a special
    // character of the classic Menu Manager that disables an item. The first standard has command
    // 17001.
    EXPECT_EQ(GeneratedItems(menu), (std::vector<std::pair<std::string, CommandT>>{{"Beads [FL1]", 17001}}));

    FSample* plain = Named("Data001.fcs");
    ASSERT_NE(plain, nullptr);
    SelectOnly({plain});
    // Counted beforehand, so the check asks for exactly one more parameter, however many the file
    // brings.
    const SInt16 parameters = plain->GetNParms();
    ASSERT_TRUE(Enabled(17001));
    ws->ObeyCommand(17001, nullptr);
    EXPECT_EQ(plain->GetNParms(), parameters + 1);
    EXPECT_TRUE(plain->HasDerivedParameters());

    EXPECT_TRUE(Enabled(2043));
    TheNotificationDouble().confirmAnswers.Push(uint32_t('Conf'));
    // After one confirmation this takes the calibrated parameter away again, so the sample ends
    // without derived parameters.
    ws->ObeyCommand(2043, nullptr);
    EXPECT_FALSE(plain->HasDerivedParameters());
    EXPECT_FALSE(Enabled(2040)) << "the derive-parameters dialog is not there yet";
    EXPECT_FALSE(Enabled(2045)) << "nor the calibration window";
}

}  // namespace
