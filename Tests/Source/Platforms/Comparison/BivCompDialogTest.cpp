// The bivariate comparison dialog of two populations driven with prepared
// answers and injected drops over real files: the hint, one population's
// graph, the difference map with its class statistics, bound stepping, the
// bound search on identical populations, the gates, a dropped population
// that goes away, and the workspace closing under the dialog.
#include "Source/UI/Platforms/Comparison/BivCompDialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/DropBoxNodes.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/NodeDragSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// SetUp loads these in order, so mNodes[0] is the first file and mNodes[1] the second. Its loop
// runs to a literal 2, so a change to this list must also change that bound and the size of
// mNodes.
const char* const kBivDlgFiles[] = {"compensation/060909.001", "compensation/060909.002"};

// The descriptor is a Pascal string: byte 0 holds the length and the characters follow it. The
// length is zeroed first, so a pane that writes nothing reads as "". The pane must exist, since
// the lookup is used unchecked.
std::string BivDlgText(LWindow& d, PaneIDT id)
{
    Str255 text;
    text[0] = 0;
    d.FindPaneByID(id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A pane that is no picture, or holds none yet, gives "" so that a comparison with an expected
// title fails instead of crashing.
std::string BivDlgPictureTitle(LWindow& d, PaneIDT id)
{
    auto* pane = dynamic_cast<SPicture*>(d.FindPaneByID(id));
    if (pane == nullptr || pane->GetPic() == nullptr) return "";
    SString title;
    pane->GetPic()->GetTitle(title);
    return Str(title);
}

SInt32 BivDlgValue(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->GetValue(); }

// Drops a single node. box must name an SDropBox, because the cast is dereferenced at once. The
// tests look at the effect in the following answer, after the dialog has had a turn.
void BivDlgDrop(LWindow& d, PaneIDT box, TwistListNode* node)
{
    DropNodeRecords(*dynamic_cast<SDropBox*>(d.FindPaneByID(box)), {node}, 'Flv3');
}

// The tests queue their answers first and then call Open, which consumes them one by one. Each
// answer sees the dialog as the previous message left it and returns the next message, so a result
// is checked in the answer after the one that asked for it.
class BivCompDialogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        // Install hands back the service that was in place; it is kept here so that TearDown can
        // reinstall it.
        mOldNodes = DropBoxNodeService::Install(nullptr);
        InstallDropBoxNodeService();
        // With a global manager already present mTasks stays null, and TearDown then destroys no
        // manager it did not make.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        TheClipboardDouble().Reset();
        mWorkspace = std::make_unique<FWorkspace>();
        for (int i = 0; i < 2; ++i)
            if (LoadSharedSampleFile(kBivDlgFiles[i], *mWorkspace, mNodes[i]) == nullptr) mNodes[i] = nullptr;
        // The dialog leaves its settings in the bcd_ globals, so they are captured before a test
        // can change them; otherwise one test's bounds and check boxes would leak into the next.
        mSaved = BivDrawSettings::FromGlobals();
        mSavedBase = gateBaseName;
    }
    // Undoes SetUp in roughly reverse order: the workspace goes while the task manager and node
    // service still exist, then leftover tasks, then the manager itself. Resetting the workspace
    // does no harm when a test has already destroyed it.
    void TearDown() override
    {
        bcd_createUpper = mSaved.createUpper;
        bcd_createMiddle = mSaved.createMiddle;
        bcd_createLower = mSaved.createLower;
        bcd_drawGated = mSaved.drawGated;
        bcd_boundLo = mSaved.boundLo;
        bcd_boundHi = mSaved.boundHi;
        gateBaseName = mSavedBase;
        mWorkspace.reset();
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        mTasks.reset();
        DropBoxNodeService::Install(mOldNodes);
        AnsweredDialogsTest::TearDown();
    }
    // False when either load failed, since SetUp leaves that entry null. Tests that use real
    // events check this before touching mNodes.
    bool HaveFiles() const { return mNodes[0] != nullptr && mNodes[1] != nullptr; }
    static void Screenshot(LWindow& d, const char* name)
    {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / name).string().c_str())) << name;
    }
    // Names of the gated children of node in the order their gates were
    // made (the outline sorts by name).
    static std::vector<std::string> ChildNames(FAnalysisNode* node)
    {
        // Pairs sort by gate bit first and by name only on a tie, so later gates come last as long
        // as they get higher bits. Bits 5, 6 and 7 for "A>B", "A~B" and "A<B" keep that order,
        // whereas a sort by name would not.
        std::vector<std::pair<SInt32, std::string>> made;
        for (FAnalysisNode* child = node->Child(); child != nullptr; child = child->Next()) {
            auto* population = dynamic_cast<FPopulationNode*>(child);
            SString name;
            child->GetName(name);
            // A child without a gate gets -1 and so sorts ahead of the gated ones.
            const SInt32 bit = population != nullptr && population->GetGate() != nullptr
                                   ? population->GetGate()->GetGateBit()
                                   : -1;
            made.emplace_back(bit, Str(name));
        }
        std::sort(made.begin(), made.end());
        std::vector<std::string> names;
        for (const auto& m : made) names.push_back(m.second);
        return names;
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> mWorkspace;
    // Plain pointers to nodes loaded into mWorkspace; a test that destroys the workspace early
    // clears them first.
    FSampleNode* mNodes[2] = {};
    IDropBoxNodeService* mOldNodes = nullptr;
    BivDrawSettings mSaved;
    SString mSavedBase;
};

}  // namespace

TEST_F(BivCompDialogTest, OpenedWithNothingShowsTheHintAndClosesClean)
{
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(BivDlgPictureTitle(d, 'PGrf'), "bivCHint");
        EXPECT_EQ(BivDlgPictureTitle(d, 'PLeg'), "bivCLegend");
        for (PaneIDT id : {PaneIDT('ASen'), PaneIDT('ASpc'), PaneIDT('BSen'), PaneIDT('BSpc')})
            EXPECT_EQ(BivDlgText(d, id), "");
        // The button is off, yet the message is still sent below, so the handler's own check is
        // tested as well as the button state.
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
        // The class check boxes take their class's readable colour.
        for (const auto& [id, colour] : {std::pair{PaneIDT('CrUp'), bcd_colorUp},
                                         std::pair{PaneIDT('CrLo'), bcd_colorLo}}) {
            const RGBColor want = BivReadableTextColor(colour);
            const RGBColor got = dynamic_cast<LStdCheckBox*>(d.FindPaneByID(id))->GetTextColor();
            EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue) << id;
        }
        EXPECT_EQ(sBCD != nullptr, true);
        Screenshot(d, "bivcomp-dialog-hint.png");
        return MessageT('Cre8');   // nothing drawn: nothing made
    });
    StDialogHandler::PrepareAnswer(MessageT('ROCa'));
    StDialogHandler::PrepareAnswer(MessageT('Clos'));
    BivCompDialog::Open(mWorkspace.get(), nullptr, nullptr);
    EXPECT_EQ(sBCD, nullptr);
    // Neither the create request nor 'ROCa' may leave anything behind; with two populations 'ROCa'
    // writes its table to the clipboard as text.
    EXPECT_TRUE(TheClipboardDouble().flavors.empty());
}

TEST_F(BivCompDialogTest, DropsShowOneGraphThenTheDifferenceWithItsFigures)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // B goes in before A to reach the state with one population, which the next answer
        // inspects.
        BivDlgDrop(d, 'DrpB', mNodes[1]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // B alone: its graph, but the axis menus stay as they were.
        EXPECT_NE(BivDlgPictureTitle(d, 'PGrf'), "bivCHint");
        EXPECT_EQ(dynamic_cast<SPopupMenu*>(d.FindPaneByID('pop1'))->GetCount(), 0);
        EXPECT_EQ(BivDlgText(d, 'BNam'), "");   // a whole sample: the empty path
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
        BivDlgDrop(d, 'DrpA', mNodes[0]);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The axis menu was empty with B alone and fills only once both populations are present.
        EXPECT_GT(dynamic_cast<SPopupMenu*>(d.FindPaneByID('pop1'))->GetCount(), 1);
        EXPECT_EQ(BivDlgPictureTitle(d, 'PGrf'), "bivCGraph2");
        EXPECT_NE(sBCD, nullptr);
        // A failed EXPECT does not leave the lambda, and ASSERT cannot be used where a value is
        // returned, so this closes the dialog instead of dereferencing null.
        if (sBCD == nullptr) return MessageT('Clos');
        EXPECT_TRUE(sBCD->Difference().HasGrid());
        const BivClassStats& s = sBCD->ClassStats();
        EXPECT_GT(s.nA, 0);
        EXPECT_GT(s.nB, 0);
        // The expected texts come from the dialog's own statistics, so these lines check that each
        // figure reaches its field, not that the figure is right.
        EXPECT_EQ(BivDlgText(d, 'ASen'), Str(BivFormatPercent(s.sensA)));
        EXPECT_EQ(BivDlgText(d, 'ASpc'), Str(BivFormatPercent(s.specA)));
        EXPECT_EQ(BivDlgText(d, 'BSen'), Str(BivFormatPercent(s.sensB)));
        EXPECT_EQ(BivDlgText(d, 'BSpc'), Str(BivFormatPercent(s.specB)));
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
        Screenshot(d, "bivcomp-dialog-difference.png");
        return MessageT('HLgU');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The test sets no starting bounds: 25 here and -21 below count from whatever the bcd_
        // globals held when the dialog opened.
        EXPECT_EQ(BivDlgValue(d, 'HBnd'), 25);
        return MessageT('LSmD');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(BivDlgValue(d, 'LBnd'), -21);
        return MessageT('Clos');
    });
    BivCompDialog::Open(mWorkspace.get(), nullptr, nullptr);
    // The settings outlive the dialog.
    EXPECT_EQ(bcd_boundHi, 25);
    EXPECT_EQ(bcd_boundLo, -21);
}

// The same node serves as A and B, so the two distributions cannot differ and the outcome of the
// search is fixed whatever the file holds.
TEST_F(BivCompDialogTest, TheSearchOnIdenticalPopulationsPicksNinetyNineAndZero)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer(MessageT('ROCa'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(BivDlgValue(d, 'HBnd'), 99);
        EXPECT_EQ(BivDlgValue(d, 'LBnd'), 0);
        return MessageT('Clos');
    });
    BivCompDialog::Open(mWorkspace.get(), mNodes[0], mNodes[0]);
    SString text;
    ASSERT_TRUE(text.GetTextFromClipboard());
    const std::string table = Str(text);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test: the header line, then the row for bound -99.
    EXPECT_EQ(table.rfind("bound\tsensA\tspecA\tsensB\tspecB\r-99\t", 0), 0u) << table.substr(0, 60);
    // One return ends the header and one ends each row: bounds -99 to 99 are 199 rows, so 200 in
    // all.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\r'), 200);
}

TEST_F(BivCompDialogTest, CreateMakesTheCheckedClassesUnderAInOrder)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const struct {
        bool middle;
        std::vector<std::string> gates;
    } cases[] = {
        {true, {"BivDis Gate A>B", "BivDis Gate A~B", "BivDis Gate A<B"}},
        {false, {"BivDis Gate A>B", "BivDis Gate A<B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.middle);
        // Set before Open so that both cases start from the same classes, bounds and base name.
        // The gate names are this base name followed by the class, as in "BivDis Gate A>B".
        bcd_createUpper = bcd_createLower = true;
        bcd_createMiddle = c.middle;
        bcd_boundLo = -20;
        bcd_boundHi = 20;
        gateBaseName = SString("BivDis Gate");
        const std::vector<std::string> before = ChildNames(mNodes[0]);
        StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
        StDialogHandler::PrepareAnswer(MessageT('Cre8'));
        StDialogHandler::PrepareAnswer(MessageT('Clos'));
        BivCompDialog::Open(mWorkspace.get(), mNodes[0], mNodes[1]);
        std::vector<std::string> after = ChildNames(mNodes[0]);
        // Stops here on a wrong count, because the erase below needs at least before.size()
        // entries.
        ASSERT_EQ(after.size(), before.size() + c.gates.size());
        // ChildNames puts older gates first, so cutting off the earlier count leaves just the new
        // ones.
        after.erase(after.begin(), after.begin() + SInt32(before.size()));
        EXPECT_EQ(after, c.gates);
        for (FAnalysisNode* child = mNodes[0]->Child(); child != nullptr;) {
            // The successor is read before Delete, after which child may not be used. Removing the
            // gates lets the second case start without those of the first.
            FAnalysisNode* next = child->Next();
            child->Delete();
            child = next;
        }
    }
}

TEST_F(BivCompDialogTest, ADroppedPopulationThatGoesEmptiesItsBox)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSample* sample = mNodes[0]->GetSample();
    SStringArray names;
    names[0]->Assign(sample->GetParm(0, true)->Name());
    names[1]->Assign(sample->GetParm(1, true)->Name());
    // A two by two grid with half its cells set, enough to get a real gated population to delete.
    UInt8 cells[] = {0, 0, 1, 1};
    SString title("Gone");
    FRegionGate* gate = FRegionGate::CreateRegionGate(mNodes[0], title, cells, 2, names);
    ASSERT_NE(gate, nullptr);
    FPopulationNode* gone = gate->GetPopulation();
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The box shows the path below the sample, so a gated population has a name here while a
        // whole sample would show "".
        EXPECT_EQ(BivDlgText(d, 'ANam'), "Gone");
        // Deleted while the dialog still has it as A; the dialog must let go of it before the next
        // answer runs.
        gone->Delete();
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(BivDlgText(d, 'ANam'), "");
        // B is still there and shows alone.
        EXPECT_NE(BivDlgPictureTitle(d, 'PGrf'), "bivCGraph2");
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
        return MessageT('Cre8');
    });
    StDialogHandler::PrepareAnswer(MessageT('Clos'));
    BivCompDialog::Open(mWorkspace.get(), gone, mNodes[1]);
    // Shows two things at once: the population is gone, and the create request with only B left
    // made no gate.
    EXPECT_TRUE(ChildNames(mNodes[0]).empty());
}

TEST_F(BivCompDialogTest, ClosingTheWorkspaceClosesTheDialogAndASecondDialogClosesAtOnce)
{
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        // Only one bivariate dialog at a time: a second one ends at once.
        BivCompDialog::Open(mWorkspace.get(), nullptr, nullptr);
        // The inner Open has returned without using up an answer and must leave the first dialog
        // registered.
        EXPECT_NE(sBCD, nullptr);
        // No 'Clos' is prepared anywhere in this test, so the broadcast alone has to end the outer
        // dialog.
        mWorkspace->BroadcastMessage(msg_WorkspaceClosing, nullptr);
        return MessageT(msg_Nothing);
    });
    BivCompDialog::Open(mWorkspace.get(), nullptr, nullptr);
    EXPECT_EQ(sBCD, nullptr);
}

TEST_F(BivCompDialogTest, AWorkspaceDestroyedUnderTheDialogIsNotTouchedAgain)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        // Cleared because the nodes go with the workspace. Open received its arguments before this
        // answer ran, so the dialog still started with both populations.
        mNodes[0] = mNodes[1] = nullptr;
        mWorkspace.reset();
        // A queued request after the workspace went finds nothing to work on.
        return MessageT('Cre8');
    });
    BivCompDialog::Open(mWorkspace.get(), mNodes[0], mNodes[1]);
    EXPECT_EQ(sBCD, nullptr);
}

TEST_F(BivCompDialogTest, CopyPutsTheFramedGraphAndPreReleaseBuildsTheGrid)
{
    if (!HaveFiles()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // TearDown does not restore this flag, so the test switches it off itself once Open returns.
    copyDiffMatrixToClipboard = true;
    std::string grid;
    StDialogHandler::PrepareAnswer(MessageT(msg_Nothing));
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        // Drawing the map put one line a bin on the clipboard.
        SString text;
        EXPECT_TRUE(text.GetTextFromClipboard());
        grid = Str(text);
        // Emptied so that the checks at the end see only what 'Copy' puts there.
        TheClipboardDouble().Reset();
        return MessageT('Copy');
    });
    StDialogHandler::PrepareAnswer(MessageT('Clos'));
    BivCompDialog::Open(mWorkspace.get(), mNodes[0], mNodes[1]);
    copyDiffMatrixToClipboard = false;
    EXPECT_EQ(std::count(grid.begin(), grid.end(), '\r'), kBivGridBins);
    // Two tabs a line means three columns for each bin.
    EXPECT_EQ(std::count(grid.begin(), grid.end(), '\t'), 2 * kBivGridBins);
    EXPECT_EQ(TheClipboardDouble().flavors.count('PICT'), 1u);
    // The flag is still on during the copy, so text here would mean that the grid had been written
    // again.
    EXPECT_EQ(TheClipboardDouble().flavors.count('TEXT'), 0u);
}
