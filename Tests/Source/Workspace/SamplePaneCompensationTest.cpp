// The samples pane's compensation, derived-parameter and transformation
// commands over real data files: which samples take a matrix and when the
// person is asked, loading a matrix file, removing compensation, deleting
// derived parameters, the transformation dialog's matrix list and values,
// setting transformation tables aside; and the workspace's hooks into the
// compensation and gate windows.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/UQYMLGateWindow.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/UWorkspaceCommandService.h"
#include "Source/UI/Workspace/WorkspaceWindow/UWorkspaceCompCommands.h"
#include "Platform/Framework/UFileDialogService.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The compensation windows as a recorder: what the workspace asked for.
class CompWindowsRecorder : public ICompensationWindows {
public:
    // Every feature is reported as present, so workspace code that asks first goes on to the
    // recording methods below.
    bool IsAvailable(Feature) override { return true; }
    // The request is noted and no window is made. The caller gets null, so a test using this must
    // not expect a window to work with afterwards.
    LWindow* NewCompWindow(FWorkspace*, FSample* sample) override
    {
        compWindowSamples.push_back(sample);
        return nullptr;
    }
    void OpenCompWizard(FWorkspace*, const std::vector<FSampleNode*>& nodes) override { wizardNodes = nodes; }
    // The workspace has to hold something other than null while the editor runs, so the address of
    // editorToken stands in for an editor. The pointer may be passed around and compared, but
    // never dereferenced.
    DeCompensator* NewMatrixEditor(FWorkspace*, FSample* sample) override
    {
        editorSamples.push_back(sample);
        return reinterpret_cast<DeCompensator*>(&editorToken);
    }
    // Returns at once unless a test has set duringRun. That callback runs while the workspace
    // still regards its editor as open, which lets a test call back into the workspace at that
    // moment.
    void RunMatrixEditor(DeCompensator*) override
    {
        ++runs;
        if (duringRun) duringRun();
    }
    void ActivateMatrixEditor(DeCompensator*) override { ++activations; }
    void DeleteMatrixEditor(DeCompensator*) override { ++deletions; }
    // The 7 has no meaning of its own. Being neither 0 nor 1, it shows that FWorkspace::AutoComp
    // hands this result on to its caller.
    SInt32 RunAllScripts(FAutoCompensation*) override
    {
        ++scriptRuns;
        return 7;
    }
    void EditScripts(FAutoCompensation*) override {}

    std::vector<FSample*> compWindowSamples;
    std::vector<FSampleNode*> wizardNodes;
    std::vector<FSample*> editorSamples;
    std::function<void()> duringRun;
    int runs = 0, activations = 0, deletions = 0, scriptRuns = 0;
    int editorToken = 0;
};

// The window active with the samples pane on duty, carrying out this group
// of commands as the window does.
class CompCommandsOnDuty : public HeadlessWorkspaceCommandService {
public:
    bool IsWindowActive(FWorkspace*) override { return true; }
    TwistWidget* OnDutyPane(FWorkspace* workspace) override { return workspace->GetSampleWidget(); }
    // Both tests must pass: the command has to belong to the compensation group and be available
    // in this workspace. A command of another group is refused before its availability is asked.
    bool IsAvailable(FWorkspace* workspace, CommandT command) override
    {
        return IsWorkspaceCompCommand(command) && WorkspaceCompCommandAvailable(workspace, command);
    }
    // The selection summary and the last argument are dropped, because the compensation commands
    // take what they need from the workspace and the pane.
    void Obey(FWorkspace* workspace, CommandT command, TwistWidget* pane, const WorkspaceSelectionSummary&,
              void*) override
    {
        ObeyWorkspaceCompCommand(workspace, command, pane);
    }
};

// A matrix text: its first line is its name.
SString MatrixText(const char* name)
{
    // Lines end in carriage returns, the form in which the matrix manager keeps its text.
    // MatrixText("A") gives the lines "A", "<tab>", "FSC-H" and "1", which is a one by one matrix.
    SString text(name);
    // A detector all three files measure: every sample can take it.
    text.Append("\r<\t>\rFSC-H\r1\r");
    return text;
}

class SamplePaneCompTest : public AppWindowsTest {
protected:
    // The doubles are installed and emptied before the first file is added, so nothing in loading
    // can reach a real dialog or find an answer left by an earlier test.
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        dataDir = RealDataDir();
        if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
        TheTaskApplicationDouble().usage.clear();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // 111.fcs and the LSR II file carry SPILL matrices; Data001.fcs none.
        for (const char* name : {"111.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", "Data001.fcs"}) {
            FSSpec spec;
            ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + name, &spec), noErr) << name;
            FSample* sample = nullptr;
            ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1) << name;
            // The order of loading fixes the indexes that spill1, spill2 and plain rely on. A file
            // put in front of these three would shift all of them.
            samples.push_back(sample);
        }
        pane = ws.GetSampleWidget();
        ASSERT_NE(pane, nullptr);
    }
    void TearDown() override
    {
        // An answer still waiting means that a dialog the test prepared for never opened, so it
        // counts as a failure. The count has to be taken before the answers are cleared.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The doubles for these services are locals of the test bodies, so none may stay installed
        // once a test has ended.
        CompensationWindows::Install(nullptr);
        QYMLGateWindow::Install(nullptr);
        WorkspaceCommandService::Install(nullptr);
        AppWindowsTest::TearDown();
    }

    FSample* spill1() { return samples[0]; }
    FSample* spill2() { return samples[1]; }
    FSample* plain() { return samples[2]; }
    // Clears the nodes of the loaded samples first, then marks the listed ones. Population nodes
    // are not part of that first pass; they are touched only when they are listed.
    void Select(std::initializer_list<FAnalysisNode*> nodes)
    {
        for (FSample* s : samples) s->GetNode()->SetSelected(false);
        for (FAnalysisNode* n : nodes) n->SetSelected(true);
    }
    // The samples selected, in outline order.
    std::vector<FSample*> SelectAllInOrder()
    {
        // Outline order can differ from the order of loading, and questions are asked in outline
        // order. Tests that care which sample is asked first must therefore index this result and
        // not the samples field.
        std::vector<FSample*> ordered;
        for (SInt32 r = 0; r < pane->CountRows(); ++r) {
            auto* node = dynamic_cast<FSampleNode*>(pane->NodeAtRow(r));
            // Rows that belong to anything but a sample, such as a population, are passed over and
            // keep their selection.
            if (node == nullptr) continue;
            node->SetSelected(true);
            ordered.push_back(node->GetSample());
        }
        return ordered;
    }
    // The ids read as follows in the expectations: 0 is no matrix, -1 is the matrix the file's own
    // keywords define, and a positive number is a 1-based place in the workspace's matrix list.
    std::vector<SInt32> IDs(const std::vector<FSample*>& of)
    {
        std::vector<SInt32> out;
        for (FSample* s : of) out.push_back(s->GetCompensatorID());
        return out;
    }
    // Returns the id under which the manager filed the matrix, ready to be given to
    // SetCompensatorID or added to 16000 for a menu command.
    SInt32 AddMatrix(const char* name)
    {
        bool notified = false;
        return ws.GetCalcDimMgr()->Add(MatrixText(name), notified);
    }
    // Adds a table of two points, 0 to 0 and 1024 to 1024. The tests look at its name and its
    // place in the list, so the curve itself does not matter.
    SInt32 AddTable(const char* name)
    {
        const float pairs[] = {0, 0, 1024, 1024};
        Handle h = NewHandle(sizeof pairs);
        std::memcpy(*h, pairs, sizeof pairs);
        // A Handle is a pointer to a pointer, hence the cast to float**. The handle belongs to
        // this helper, which disposes it after the call.
        const SInt32 k = ws.AddCalibrationTable(SString(name), reinterpret_cast<float**>(h));
        DisposeHandle(h);
        return k;
    }
    // The names of the tables from the first (1-based) on.
    std::vector<std::string> TableNames(SInt32 first = 1)
    {
        std::vector<std::string> out;
        // Tables are numbered from 1 to the count inclusive. A first beyond the count gives an
        // empty list.
        for (SInt32 i = first; i <= ws.GetCalTableCount(); ++i) {
            SString name;
            ws.GetTableName(i, name);
            out.push_back(Str(name));
        }
        return out;
    }

    std::string dataDir;
    FWorkspace ws;
    // Belongs to ws, as the samples do, and is not deleted here.
    FSampleTwistWidget* pane = nullptr;
    std::vector<FSample*> samples;
};

TEST_F(SamplePaneCompTest, AddedFilesTakeTheMatrixTheirKeywordsDefine)
{
    // No command has been given yet. The two files with SPILL stand at -1 by loading alone, and
    // Data001.fcs stays at 0 since there is nothing to take.
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{-1, -1, 0}));
    EXPECT_TRUE(ws.GetKeywordCompensation());
}

// One "Change" covers the samples that follow; "Don't Change" leaves the
// sample and the next one that has another matrix asks again. A sample
// without a matrix takes the new one without a question.
TEST_F(SamplePaneCompTest, ApplyingAMatrixAsksOnceUntilTheFirstSampleChanges)
{
    const SInt32 a = AddMatrix("A");
    const SInt32 b = AddMatrix("B");
    SString text = MatrixText("A");
    struct Case {
        const char* name;
        // One answer for each question expected. The number of questions is checked against this
        // length, so a question too many or too few fails the case.
        std::vector<uint32_t> answers;
        std::vector<SInt32> expected;   // in outline order
    };
    // In the second case the first row refuses and keeps b, the second is asked again, agrees and
    // takes a, and the third has no matrix and takes a unasked. That gives {b, a, a} after two
    // questions. The third case shows that a refusal is not carried over to the next sample.
    const Case cases[] = {
        {"change", {'Conf'}, {a, a, a}},
        {"keep the first, change the second", {'Canc', 'Conf'}, {b, a, a}},
        {"keep both", {'Canc', 'Canc'}, {b, b, a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Confirmations pile up in the double, so without this the count of one case would include
        // those of the case before.
        TheNotificationDouble().Reset();
        // The first two rows use another matrix, the last none.
        const std::vector<FSample*> ordered = SelectAllInOrder();
        ASSERT_EQ(ordered.size(), 3u);
        // Ids are given by outline position, not by file, because the first row decides whether
        // the second is asked at all.
        ordered[0]->SetCompensatorID(b);
        ordered[1]->SetCompensatorID(b);
        ordered[2]->SetCompensatorID(0);
        TheNotificationDouble().confirmAnswers.PushAll(c.answers);
        // The last argument turns the question on; the call further down passes false and must
        // replace all three matrices silently.
        pane->DoCompensation(a, text, nullptr, true);
        EXPECT_EQ(IDs(ordered), c.expected);
        const auto& asked = TheNotificationDouble().confirmations;
        // Stops the test when the count is wrong, so that asked[0] below is not read from an empty
        // list.
        ASSERT_EQ(asked.size(), c.answers.size());
        EXPECT_NE(asked[0].message.find("change the compensation on this sample"), std::string::npos);
        EXPECT_EQ(asked[0].confirmName.value_or(""), "Change");
        EXPECT_EQ(asked[0].cancelName.value_or(""), "Don't Change");
    }
    // From the menu nothing is asked.
    TheNotificationDouble().Reset();
    // With asking on, this state would raise at least one question, since all samples hold a
    // matrix other than a.
    for (FSample* s : samples) s->SetCompensatorID(b);
    pane->DoCompensation(a, text, nullptr, false);
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{a, a, a}));
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
}

TEST_F(SamplePaneCompTest, ASampleIsWorkedOnceForSeveralOfItsRowsAndOnlySelectedSamplesChange)
{
    FSampleNode* root = plain()->GetNode();
    // The populations added next need a gate manager to hold their gates, and a newly loaded
    // sample may have none yet.
    if (plain()->GetGateMgr() == nullptr) plain()->MakeGateMgr();
    const auto pair = wstree::AddLymphAndCD4(root, plain()->GetGateMgr());
    plain()->SetCompensatorID(0);
    spill1()->SetCompensatorID(2);   // a matrix of another list
    // Three selected rows lead to one sample. It starts without a matrix, so its first row needs
    // no question, and its other two rows must not raise one either.
    Select({root, pair.lymph, pair.cd4});
    const SInt32 id = AddMatrix("A");
    SString text = MatrixText("A");
    pane->DoCompensation(id, text, nullptr, true);
    EXPECT_EQ(plain()->GetCompensatorID(), id);
    // This sample is not selected, so its 2 must survive.
    EXPECT_EQ(spill1()->GetCompensatorID(), 2);
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
}

TEST_F(SamplePaneCompTest, RemovingThenApplyingTheKeywordMatricesRestoresThem)
{
    SelectAllInOrder();
    pane->RemoveCompensation(nullptr);
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{0, 0, 0}));
    // Only samples whose files carry a matrix go back to -1. The plain one was 0 before the
    // removal and stays 0 after it.
    pane->ApplySampleDefinedComps(nullptr);
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{-1, -1, 0}));
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
}

// Loads three times with one chooser: a good file, a file of another layout, and no file. The
// matrix count may grow only at the first.
TEST_F(SamplePaneCompTest, LoadingAMatrixFileAddsItAndAppliesItAskingFirst)
{
    const std::string foreign = dataDir + "/fcs/compensation/compref1";
    if (!std::filesystem::exists(foreign)) QY_FAIL_OR_SKIP_MISSING("compref1 absent");
    // A matrix text written with this system's line ends.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qy-sample-pane-Loaded.txt";
    // Binary mode keeps each "\n" a single byte on every platform. The temporary stream closes at
    // the end of the statement, so the file is complete before the loading starts.
    std::ofstream(file, std::ios::binary) << "Loaded\n<\t>\nFSC-H\n1\n";
    // Both use another matrix: whichever comes first asks, once.
    plain()->SetCompensatorID(AddMatrix("B"));
    Select({spill1()->GetNode(), plain()->GetNode()});
    // Counted after B was added, so the loaded matrix must land at before + 1. With B as matrix 1,
    // the new one is matrix 2.
    const SInt32 before = ws.GetCalcDimMgr()->GetCount();
    FileDialogDouble& chooser = TheFileDialogDouble();
    chooser.Reset();
    chooser.answerPaths.Push(file.string());
    TheNotificationDouble().confirmAnswers.Push('Conf');
    pane->LoadCompensator(ws.GetCalcDimMgr(), nullptr);
    // Removed before the first assertion, so a failing test leaves no temporary file behind.
    std::filesystem::remove(file);
    ASSERT_EQ(chooser.openTypes.size(), 1u);
    EXPECT_EQ(chooser.openTypes[0], std::vector<OSType>(4, 'TEXT'));
    ASSERT_EQ(ws.GetCalcDimMgr()->GetCount(), before + 1);
    const SInt32 id = before + 1;
    SString stored;
    ASSERT_TRUE(ws.GetCalcDimMgr()->GetText(id, stored));
    // The newlines of the file have become carriage returns, the same form that MatrixText builds.
    EXPECT_EQ(Str(stored), "Loaded\r<\t>\rFSC-H\r1\r");
    // The two selected samples took the new matrix after one confirmation, although one held -1
    // and the other B. The middle sample was not selected and keeps its -1.
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{id, -1, id}));
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // The matrix is offered in the compensation menu under its first line.
    std::vector<FWorkspace::MenuItemRow> rows;
    ws.GetCompMenuItems(rows);
    ASSERT_EQ(rows.size(), 2u);
    // A matrix command is 16000 plus the id, so matrix 2 is command 16002.
    EXPECT_EQ(rows[1].command, 16000 + id);
    EXPECT_EQ(rows[1].text, "Loaded");

    // A spillover file of another program's layout holds no matrix text:
    // told, with the file's name, and nothing joins the workspace.
    TheNotificationDouble().Reset();
    chooser.answerPaths.Push(foreign);
    pane->LoadCompensator(ws.GetCalcDimMgr(), nullptr);
    EXPECT_EQ(ws.GetCalcDimMgr()->GetCount(), before + 1);
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{id, -1, id}));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    // A search from the end limited to position 0 succeeds only if the message begins with this
    // text. What follows it may vary, and the whole message is printed on failure.
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind(
                  "The compensation settings were not changed.  File \"compref1\": it holds no compensation matrix", 0),
              0u)
        << TheNotificationDouble().notices[0].message;

    // Nothing chosen: the notice, and nothing changes.
    TheNotificationDouble().Reset();
    chooser.answerPaths.Push("");
    pane->LoadCompensator(ws.GetCalcDimMgr(), nullptr);
    EXPECT_EQ(ws.GetCalcDimMgr()->GetCount(), before + 1);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message, "The compensation settings were not changed.");
}

// The menu's matrix commands go through the manager, which asks once before
// replacing another matrix.
TEST_F(SamplePaneCompTest, MatrixCommandsReachTheSelectedSamplesThroughTheManager)
{
    const SInt32 b = AddMatrix("B");
    Select({spill2()->GetNode(), plain()->GetNode()});
    ws.PreProcessMenuOptions();
    ASSERT_TRUE(IsWorkspaceCompCommand(16000 + b));
    EXPECT_TRUE(WorkspaceCompCommandAvailable(&ws, 16000 + b));
    TheNotificationDouble().confirmAnswers.Push('Conf');
    ObeyWorkspaceCompCommand(&ws, 16000 + b, pane);
    // The first selected sample had its keyword matrix, so replacing it needed the one
    // confirmation. The plain sample had none and took b unasked.
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{-1, b, b}));
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    // A number past the list changes nothing.
    ObeyWorkspaceCompCommand(&ws, 16000 + b + 1, pane);
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{-1, b, b}));
}

// The manager's own command asks before it replaces a compensation.
TEST_F(SamplePaneCompTest, TheManagerAppliesACommandsMatrixAskingFirst)
{
    const SInt32 a = AddMatrix("A");
    Select({spill2()->GetNode(), plain()->GetNode()});
    FCalcDimMgr* matrices = ws.GetCalcDimMgr();
    // Two refusals: a valid matrix with no pane to take the selection from, and a pane with a
    // number one past the list. Both must return false and, as the next check shows, leave the
    // samples alone.
    EXPECT_FALSE(matrices->ObeyCompCommand(16000 + a, nullptr, nullptr));
    EXPECT_FALSE(matrices->ObeyCompCommand(16000 + a + 1, pane, nullptr));
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{-1, -1, 0}));
    // Adding the matrix may already have marked the workspace as changed. Clearing the mark here
    // makes the last check speak for the command alone.
    ws.SetModified(false);
    TheNotificationDouble().confirmAnswers.Push('Conf');
    EXPECT_TRUE(matrices->ObeyCompCommand(16000 + a, pane, nullptr));
    EXPECT_EQ(IDs(samples), (std::vector<SInt32>{-1, a, a}));
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_TRUE(ws.IsModified());
}

// Windows that are not there leave their commands disabled.
TEST_F(SamplePaneCompTest, CommandsOfMissingWindowsAreUnavailable)
{
    // These commands end in a window that some service has to supply, and this test installs none.
    // Those in the second list work without such a window. There, 16001 counts as available
    // although no matrix was added, so carrying out a number past the list has to be harmless.
    for (CommandT command : {CommandT(2016), CommandT('CWiz'), CommandT('DCmp'), CommandT('ACmp'), CommandT('ExSc'),
                             CommandT(2040), CommandT('TrnM'), CommandT('QYgt')})
        EXPECT_FALSE(WorkspaceCompCommandAvailable(&ws, command)) << command;
    for (CommandT command : {CommandT(2017), CommandT('AcqC'), CommandT('RemC'), CommandT('Trns'), CommandT('TrnR'),
                             CommandT(2043), CommandT('DDpP'), CommandT(16001), CommandT(17001)})
        EXPECT_TRUE(WorkspaceCompCommandAvailable(&ws, command)) << command;
    EXPECT_FALSE(IsWorkspaceCompCommand('ECol'));
    // With no compensation windows installed no script runs and the result is 0; the recorder
    // would give 7.
    EXPECT_EQ(ws.AutoComp(), 0);
}

TEST_F(SamplePaneCompTest, DeletingDerivedParametersAsksOnceAndOnlyWhenThereAreSome)
{
    FCalibrationMgr& standards = *ws.GetCalibrationMgr();
    // The calibrated parameter made further down rests on this standard, so it must be in the
    // manager first.
    CalibrationStandard standard;
    standard.name = "Beads";
    standard.sourceParameter = "FL1-H";
    standard.gainOrDecades = 4.0f;
    standards.AddStandard(standard);

    // No selected sample has derived parameters: no question.
    Select({plain()->GetNode(), spill1()->GetNode()});
    // No answer is prepared, and the check that follows shows that none was asked for.
    pane->DeleteDerivedParms(nullptr, kDPPCA);
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());

    // Two rows of one sample: one calibrated parameter.
    if (plain()->GetGateMgr() == nullptr) plain()->MakeGateMgr();
    const auto pair = wstree::AddLymphAndCD4(plain()->GetNode(), plain()->GetGateMgr());
    Select({plain()->GetNode(), pair.lymph});
    // Taken before the parameter is added, so that the two selected rows can be seen to add one
    // parameter to their sample and not two.
    const SInt16 parameters = plain()->GetNParms();
    pane->AddCalibratedParameter(1, nullptr);
    EXPECT_EQ(plain()->GetNParms(), parameters + 1);
    ASSERT_TRUE(plain()->HasDerivedParameters());

    struct Case {
        DPType type;
        uint32_t answer;
        const char* question;
        bool remains;
    };
    // The cases share one sample and depend on their order: both refusals leave the parameter in
    // place for the next case, and only the last removes it. The PCA case is asked although the
    // sample holds just a calibrated parameter, so the question depends on there being derived
    // parameters at all, not on their type.
    const Case cases[] = {
        {kDPPCA, 'Canc', "remove all PCA parameters for all selected samples", true},
        {kDPAll, 'Canc', "remove all derived parameters for all selected samples", true},
        {kDPAll, 'Conf', "remove all derived parameters for all selected samples", false},
    };
    for (const Case& c : cases) {
        TheNotificationDouble().Reset();
        TheNotificationDouble().confirmAnswers.Push(c.answer);
        // One sample without derived parameters and two rows of the one that has some still make a
        // single question.
        Select({spill1()->GetNode(), plain()->GetNode(), pair.cd4});
        pane->DeleteDerivedParms(nullptr, c.type);
        const auto& asked = TheNotificationDouble().confirmations;
        ASSERT_EQ(asked.size(), 1u) << c.question;
        EXPECT_NE(asked[0].message.find(c.question), std::string::npos) << asked[0].message;
        EXPECT_EQ(asked[0].confirmName.value_or(""), "Remove");
        EXPECT_EQ(plain()->HasDerivedParameters(), c.remains) << c.question;
    }
}

// ---- transformations ----------------------------------------------------------------------------

class SamplePaneTransformTest : public SamplePaneCompTest {
protected:
    void SetUp() override
    {
        SamplePaneCompTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check the lines
        // below would go on in a fixture that was not fully set up.
        if (IsSkipped()) return;
        prefs = PrefObj(ws.WorkspacePreferences());
        // A preference is written to the object SetPreferenceSource returns and read from the one
        // GetPreferenceSource returns, each chosen by the preference's id. The tests follow the
        // same path instead of reading prefs directly.
        prefs->SetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform = true;
        // These equal the factory values, so a dialog starts with its custom values hidden unless
        // a test sets others.
        prefs->SetCustomVisValues(4.5f, 0);
    }
    static SPopupMenu* Menu(LWindow& d) { return dynamic_cast<SPopupMenu*>(d.FindPaneByID('CMat')); }
    static std::vector<std::string> Items(LWindow& d)
    {
        std::vector<std::string> out;
        SPopupMenu* m = Menu(d);
        // Menu items are numbered from 1. If the dialog has no such menu, the loop ends at once
        // and the list is empty.
        for (long i = 1; m != nullptr && i <= m->GetCount(); ++i) {
            SString text;
            m->GetMenuItemText(static_cast<short>(i), text);
            out.push_back(Str(text));
        }
        return out;
    }
    GenericPreferences* prefs = nullptr;
};

TEST_F(SamplePaneTransformTest, TheMatrixListStartsWithTheCurrentThenTheKeywordsOne)
{
    const SInt32 a = AddMatrix("A");
    const SInt32 b = AddMatrix("B");
    struct Case {
        SInt32 current;
        FSample* sample;
        std::vector<std::string> items;
    };
    // In the first case B is current and comes first, the keywords' matrix follows, and A closes
    // the list without B being repeated. In the last case the sample's file defines no matrix, so
    // that entry is missing.
    const Case cases[] = {
        {b, spill1(), {"B", "Acquisition-defined", "A"}},
        {-1, spill1(), {"Acquisition-defined", "A", "B"}},
        {a, plain(), {"A", "B"}},
    };
    const SInt32 tables = ws.GetCalTableCount();
    for (const Case& c : cases) {
        c.sample->SetCompensatorID(c.current);
        std::vector<std::string> items;
        bool hidden = false;
        // The function runs inside DefineTransformation while the dialog is open, and what it
        // returns acts as the person's click. It has to be prepared before the call, and its
        // findings can be read only after it.
        StDialogHandler::PrepareAnswer([&](LWindow& d) {
            items = Items(d);
            hidden = !d.FindPaneByID('Cust')->IsVisible();
            return MessageT('Canc');
        });
        pane->DefineTransformation(c.sample->GetNode());
        EXPECT_EQ(items, c.items);
        EXPECT_TRUE(hidden) << "factory values";
    }
    EXPECT_EQ(ws.GetCalTableCount(), tables) << "cancelled";
}

TEST_F(SamplePaneTransformTest, FactoryDefaultsAreStoredAndTheNextDialogHidesTheCustomValues)
{
    const SInt32 a = AddMatrix("A");
    spill1()->SetCompensatorID(a);
    // Values other than 4.5 and 0 make the dialog open with the custom values shown and the
    // factory button enabled.
    prefs->SetCustomVisValues(3.0f, 1.0f);
    bool shownAtFirst = false, factoryEnabled = false, factoryAfter = true;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        shownAtFirst = d.FindPaneByID('Cust')->IsVisible();
        factoryEnabled = d.FindPaneByID('FDef')->IsEnabled();
        return MessageT('FDef');
    });
    // A second answer for the same dialog: 'FDef' does not close it, so it waits again, now with
    // the factory button disabled. 'Comp' then finishes it and the factory values are found in the
    // preferences.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        factoryAfter = d.FindPaneByID('FDef')->IsEnabled();
        return MessageT('Comp');
    });
    pane->DefineTransformation(spill1()->GetNode());
    EXPECT_TRUE(shownAtFirst);
    EXPECT_TRUE(factoryEnabled);
    EXPECT_FALSE(factoryAfter);
    EXPECT_FLOAT_EQ(prefs->GetPreferenceSource(DT_32BitFPDecades)->DT_32BitFPDecades, 4.5f);
    EXPECT_FLOAT_EQ(prefs->GetPreferenceSource(DT_32BitFPExtra)->DT_32BitFPExtra, 0.0f);
    EXPECT_EQ(TheTaskApplicationDouble().usage[40], 1);

    // The triangle shows the values again and makes room for them.
    bool hidden = false, shown = false;
    SInt16 height = 0, grown = 0;
    auto heightOf = [](LWindow& d) {
        Rect r;
        d.GetGlobalBounds(r);
        return SInt16(r.bottom - r.top);
    };
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        hidden = !d.FindPaneByID('Cust')->IsVisible();
        height = heightOf(d);
        // The value is set before the message goes back, so the dialog finds the triangle already
        // turned when it handles the click.
        dynamic_cast<LControl*>(d.FindPaneByID('COpt'))->SetValue(1);
        return MessageT('COpt');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        shown = d.FindPaneByID('Cust')->IsVisible();
        grown = heightOf(d);
        // The window is redrawn before the picture is taken, so the image shows the enlarged
        // dialog and not its earlier state.
        d.Refresh();
        d.UpdatePort();
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "define-transformation-dialog.png").string().c_str()));
        return MessageT('Canc');
    });
    pane->DefineTransformation(spill1()->GetNode());
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown);
    // The height is measured once before the click is handled and once after it, so the difference
    // is exactly what the dialog grew by.
    EXPECT_EQ(grown - height, 84) << "the height of the custom values";
}

TEST_F(SamplePaneTransformTest, WithTransformationsOffThePersonIsAskedToAllowThem)
{
    prefs->SetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform = false;
    TheNotificationDouble().confirmAnswers.Push(uint32_t('Canc'));
    pane->DefineTransformation(spill1()->GetNode());   // no dialog prepared: none may open
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().confirmations[0].confirmName.value_or(""), "Change Preference");
    // The refusal must leave the preference off as well as keep the dialog shut.
    EXPECT_FALSE(prefs->GetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform);

    TheNotificationDouble().confirmAnswers.Push(uint32_t('Conf'));
    // After agreeing, the dialog does open and is cancelled. TearDown would report this answer if
    // it had not been used.
    StDialogHandler::PrepareAnswer(MessageT('Canc'));
    pane->DefineTransformation(spill1()->GetNode());
    // Cancelling the dialog does not take back the preference that was agreed to before it opened.
    EXPECT_TRUE(prefs->GetPreferenceSource(DT_UseCustomTransform)->DT_UseCustomTransform);
}

TEST_F(SamplePaneTransformTest, RemovingATransformationSetsTheMatrixTablesAsideUnderFreeNames)
{
    const SInt32 m = AddMatrix("M");
    spill1()->SetCompensatorID(m);
    // Tables the samples' standard scales made stay first.
    const SInt32 first = ws.GetCalTableCount() + 1;
    // The current matrix is M, so M-FL1 and M-FL2 are renamed and Other is not.
    // RemoveTransformation_M-FL2 already exists, so M-FL2 becomes RemoveTransformation-1_M-FL2,
    // while the existing table keeps its name because it does not begin with the matrix's. Places
    // in the list do not change.
    AddTable("M-FL1");
    AddTable("Other");
    AddTable("M-FL2");
    AddTable("RemoveTransformation_M-FL2");
    pane->RemoveTransformation(spill1()->GetNode());
    EXPECT_EQ(TableNames(first), (std::vector<std::string>{"RemoveTransformation_M-FL1", "Other",
                                                      "RemoveTransformation-1_M-FL2",
                                                      "RemoveTransformation_M-FL2"}));
    EXPECT_EQ(TheTaskApplicationDouble().usage[41], 1);

    // Without a matrix nothing is renamed.
    plain()->SetCompensatorID(0);
    // The name would fit matrix M, but this sample has id 0, so there is no matrix name to match
    // it against.
    AddTable("M-FL3");
    pane->RemoveTransformation(plain()->GetNode());
    EXPECT_EQ(TableNames().back(), "M-FL3");
}

// ---- the compensation windows and the gate window ----------------------------------------------

TEST_F(SamplePaneCompTest, TheCompensationWindowAndWizardGetTheSelectedSamples)
{
    // Declared before the swap, so it is destroyed after it and the service does not point at a
    // dead recorder. The later tests keep the same order.
    CompWindowsRecorder windows;
    ScopedService<CompensationWindows> windowsSwap(&windows);
    if (plain()->GetGateMgr() == nullptr) plain()->MakeGateMgr();
    const auto pair = wstree::AddLymphAndCD4(plain()->GetNode(), plain()->GetGateMgr());

    // Only a population is selected; the window must be asked for with the sample it belongs to.
    Select({pair.cd4});
    pane->MakeCompensator(nullptr);
    ASSERT_EQ(windows.compWindowSamples.size(), 1u);
    EXPECT_EQ(windows.compWindowSamples[0], plain());
    EXPECT_EQ(TheTaskApplicationDouble().usage[36], 1);

    // In outline order; the population follows its own sample's row.
    const std::vector<FSample*> ordered = SelectAllInOrder();
    // Selecting populations as well must not add entries: the wizard still gets one node for each
    // sample.
    pair.lymph->SetSelected(true);
    pair.cd4->SetSelected(true);
    pane->CompensationWizard();
    std::vector<FSampleNode*> expected;
    for (FSample* s : ordered) expected.push_back(s->GetNode());
    EXPECT_EQ(windows.wizardNodes, expected);
    EXPECT_EQ(ws.AutoComp(), 7);
}

// From the groups pane the wizard gets the current group's sample nodes.
TEST_F(SamplePaneCompTest, TheWizardFromTheGroupsPaneGetsTheGroupsSamples)
{
    CompWindowsRecorder windows;
    ScopedService<CompensationWindows> windowsSwap(&windows);
    FGroup* all = ws.GetAllSamplesGroup();
    ASSERT_NE(all, nullptr);
    ASSERT_NE(ws.GetGroupWidget(), nullptr);
    ws.SetCurrentGroup(all);
    // The pane passed in decides where the nodes come from. Nothing is selected in this test, so a
    // list taken from the selection could not match.
    ObeyWorkspaceCompCommand(&ws, 'CWiz', ws.GetGroupWidget());
    std::vector<FSampleNode*> expected;
    FSampleList* list = all->GetSampleList();
    // The sample list is numbered from 1.
    for (SInt32 i = 1; i <= SInt32(list->GetCount()); ++i) expected.push_back(list->Get(i)->GetNode());
    // The expected nodes are built from the group itself, so an empty group would match an empty
    // wizard. This check rules that out.
    EXPECT_EQ(expected.size(), samples.size());
    EXPECT_EQ(windows.wizardNodes, expected);
}

TEST_F(SamplePaneCompTest, TheMatrixEditorIsBroughtForwardWhileItRunsAndTakesTheSelectedSample)
{
    CompWindowsRecorder windows;
    ScopedService<CompensationWindows> windowsSwap(&windows);
    WorkspaceCommandDouble commands;   // the samples pane on duty
    // Decompensate is called without a sample below and finds one through the selection of the
    // pane on duty.
    commands.onDuty = ws.GetSampleWidget();
    ScopedService<WorkspaceCommandService> commandsSwap(&commands);
    Select({spill2()->GetNode()});
    // Runs inside RunMatrixEditor, so this is a second request while the first editor is open. It
    // must bring that editor forward; starting another run would call this function again without
    // end.
    windows.duringRun = [&] {
        EXPECT_NE(ws.GetDeCompensator(), nullptr);
        ws.Decompensate(nullptr);
    };
    ws.Decompensate(nullptr);
    // A single entry shows that the inner request made no second editor. The counts below agree:
    // one run, one activation, one deletion.
    EXPECT_EQ(windows.editorSamples, std::vector<FSample*>{spill2()});
    EXPECT_EQ(windows.runs, 1);
    EXPECT_EQ(windows.activations, 1);
    EXPECT_EQ(windows.deletions, 1);
    // The workspace has to forget the editor once it is deleted, or the next request would try to
    // activate one that is gone.
    EXPECT_EQ(ws.GetDeCompensator(), nullptr);
    EXPECT_EQ(TheTaskApplicationDouble().usage[43], 1);

    // A sample given is taken as it is.
    windows.duringRun = nullptr;
    // The other sample is still selected, so getting plain() shows that the argument wins over the
    // selection.
    ws.Decompensate(plain());
    EXPECT_EQ(windows.editorSamples.back(), plain());
}

TEST_F(SamplePaneCompTest, TheGateVertexWindowOpensOnlyOnAPolygonGate)
{
    QYMLGateWindowDouble gateWindow;
    ScopedService<QYMLGateWindow> gateWindowSwap(&gateWindow);
    WorkspaceCommandDouble commands;   // the samples pane on duty
    commands.onDuty = ws.GetSampleWidget();
    ScopedService<WorkspaceCommandService> commandsSwap(&commands);
    if (plain()->GetGateMgr() == nullptr) plain()->MakeGateMgr();
    const auto pair = wstree::AddLymphAndCD4(plain()->GetNode(), plain()->GetGateMgr());
    FGate* rectangle = pair.cd4->GetGate();
    // Guards the negative half of the test: it runs only if the builder gave this population a
    // gate that is not a polygon.
    if (dynamic_cast<FPolygonGate*>(rectangle) == nullptr) {
        Select({pair.cd4});
        ws.EditReferentialGate();
        EXPECT_TRUE(gateWindow.opened.empty());
    }
    Select({pair.lymph});
    ws.EditReferentialGate();
    ASSERT_EQ(gateWindow.opened.size(), 1u);
    EXPECT_EQ(gateWindow.opened[0].second, pair.lymph);
    // The window is handed the polygon inside the gate, not the gate, together with the
    // population's node. The cast is needed because GetPolygon belongs to the polygon gate class.
    EXPECT_EQ(gateWindow.opened[0].first, dynamic_cast<FPolygonGate*>(pair.lymph->GetGate())->GetPolygon());
}

// The scripts run after samples are added and by their command, which is
// offered only while the workspace holds a script.
TEST_F(SamplePaneCompTest, TheAutoCompensationScriptsRunByTheirCommandOnceThereAreSome)
{
    CompWindowsRecorder windows;
    ScopedService<CompensationWindows> windowsSwap(&windows);
    // The workspace asks this service for a command's status and to carry it out, so it must be
    // installed before either is tried.
    CompCommandsOnDuty commands;
    ScopedService<WorkspaceCommandService> commandsSwap(&commands);
    // Asks through the workspace as a menu would, so the answer covers the route through the
    // service too. The mark and name are required by the call and ignored.
    auto enabled = [&] {
        Boolean on = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws.FindCommandStatus('ExSc', on, usesMark, mark, name);
        return bool(on);
    };
    ws.PreProcessMenuOptions();
    EXPECT_FALSE(enabled());
    // The recorder only counts runs and does not read the script, so any text will do. Its
    // presence alone is what enables the command.
    ws.GetAutoCompensation()->SetScript(SString("Spill"), SString("<Script name=\"Spill\"/>"));
    EXPECT_TRUE(enabled());
    ws.ObeyCommand('ExSc', nullptr);
    EXPECT_EQ(windows.scriptRuns, 1);
    EXPECT_TRUE(ws.IsModified());

    // The chooser for adding samples answers with a list of paths, since several files can be
    // picked at once.
    TheFileDialogDouble().choices.Push(std::vector<std::string>{dataDir + "/fcs/G11.fcs"});
    ws.AddSamples(false);
    // Three samples were loaded by SetUp, so the fourth is the one just added.
    EXPECT_NE(ws.GetSampleMgr()->GetSample(SInt32(4)), nullptr);
    // One run came from the command and one from adding the sample, with no command given the
    // second time.
    EXPECT_EQ(windows.scriptRuns, 2) << "after adding samples";
}

// Uses no fixture, so it needs no data files and runs even where they are absent.
TEST(WorkspaceDecompensateTest, AnEmptyWorkspaceOpensNoEditor)
{
    InstallServiceDoubles();
    CompWindowsRecorder windows;
    ScopedService<CompensationWindows> windowsSwap(&windows);
    FWorkspace ws;
    // There is no sample given and none to be found, so the call has to return before it asks for
    // an editor.
    ws.Decompensate(nullptr);
    EXPECT_TRUE(windows.editorSamples.empty());
    EXPECT_EQ(windows.runs, 0);
}

}  // namespace
