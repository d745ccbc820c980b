// The statistics window on a real file: which kinds it lists (with and
// without Option), when Add is enabled (kinds, parameter, percentile,
// ancestor, target), the statistic nodes Add makes (all fluorescence
// parameters in the sample's order with their stains, nothing twice,
// percentile prefixes, the climb from a selected statistic to its
// population), the column-list use, the one-Add window, and targets that
// died without being cleared, menus filled as they open, the undo snapshot
// before Add, cell-cycle nodes, keys through the window and statistics
// added while the workspace hides them. Pictures as
// <build>/screenshots/stats-window*.png.
// Skipped without the real test data.
#include "Source/UI/Workspace/Stats/FStatDialog.h"

#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LPeriodical.h"
#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Takes pointer and length together, so the copy does not depend on a terminating zero and gtest
// can print the text when a comparison fails.
std::string StatsText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

std::string StatsPaneText(LPane* pane)
{
    // A Pascal string: byte 0 holds the length and the characters start at byte 1, so "CD4+"
    // arrives as 4, 'C', 'D', '4', '+'.
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Counts only the columns-added message. Whatever else the dialog broadcasts is ignored, so the
// count tells how often an Add was announced.
struct StatsColumnsHeard : LListener {
    void ListenToMessage(MessageT message, void*) override
    {
        if (message == kStatColumnsAddedMessage) ++heard;
    }
    int heard = 0;
};

std::string StatsCFText(const QYCFString* s)
{
    // A missing text becomes "(null)", so a snapshot taken without its undo or redo name shows up
    // as a failed comparison instead of a crash.
    if (s == nullptr) return "(null)";
    char buffer[256] = {};
    CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// Records the undo snapshots asked of it instead of writing them.
struct StatsSnapshot {
    std::string undo, redo;
    // What statsNow returned at the moment of the snapshot. Compared with the count after Add, it
    // shows on which side of the insertion the snapshot was taken.
    size_t statsThen;
};
// Stands in for the workspace in the whole fixture. The override does not call the base class, so
// asking for a snapshot here only leaves a record.
class StatsRecordingWorkspace : public FWorkspace {
public:
    void SaveWorkspaceToHandle(bool, bool, const QYCFString* undo, const QYCFString* redo, bool) override
    {
        // Calling an empty std::function throws, so tests that never set statsNow get 0 here.
        snapshots.push_back({StatsCFText(undo), StatsCFText(redo), statsNow ? statsNow() : 0});
    }
    std::vector<StatsSnapshot> snapshots;
    std::function<size_t()> statsNow;
};

EventRecord StatsKey(char c, EventModifiers modifiers = 0)
{
    EventRecord e{};
    e.what = keyDown;
    // Goes through unsigned char because a plain char may be signed: a character above 127 would
    // otherwise set the upper bits of message as well.
    e.message = static_cast<unsigned char>(c);
    e.modifiers = modifiers;
    return e;
}

// Each test gets a fresh workspace with one real file and the gates Lymphocytes and, below it,
// CD4+. The dialog's target and default percentile are static and outlive a test, so SetUp and
// TearDown both put shared state back.
class StatDialogTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // Must come before the file is used. When SetUp stops early gtest skips the test body but
        // still runs TearDown, so TearDown must not rely on sample, lymph or cd4 being set.
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        InstallServiceDoubles();
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(RealDataDir() + "/fcs/Data001.fcs", &spec), noErr);
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        ASSERT_NE(sample, nullptr);
        const auto pair = wstree::AddLymphAndCD4(sample->GetNode(), sample->GetGateMgr());
        lymph = pair.lymph;
        cd4 = pair.cd4;
        // The dialog remembers the last percentile across windows, and one test leaves 5 behind.
        // Starting from 50 keeps the tests independent of their order.
        FStatDialog::SetDefaultPercentile(50);
        FStatDialog::ClearTarget(columnsNone);
    }
    void TearDown() override
    {
        // The window and the targets go while ws and its nodes are still alive; the fixture's
        // members are destroyed only after TearDown.
        FStatDialog::CloseStatsWindow();
        FStatDialog::ClearTarget(columnsNone);
        Pump().modifiers = 0;
        AppWindowsTest::TearDown();
    }
    // The target is set before the window is shown, so the window comes up already describing
    // node. With multiple true it stays open after an Add; with false the first Add closes it.
    FStatDialog* Open(FAnalysisNode* node, bool multiple = true)
    {
        FStatDialog::StatTarget(node);
        FStatDialog::ShowStatsWindow(&ws, multiple, false);
        return FStatDialog::GetStatsWindow();
    }
    static void ChooseParameter(FStatDialog* d, const char* text)
    {
        // Item 1 is "Choose...", so a real parameter must be found at 2 or above. A failed ASSERT
        // leaves only this helper, not the calling test, which then goes on with the old choice.
        const long item = d->GetParameterMenu()->Find(SString(text));
        ASSERT_GT(item, 1) << text;
        d->GetParameterMenu()->SetValue(item);
    }
    static bool AddEnabled(FStatDialog* d)
    {
        // Has the dialog work out the button's state again before it is read, so the answer fits
        // the choices the test has just made directly in the menus and lists.
        d->HiliteAddButton();
        return d->GetAddButton()->IsEnabled();
    }
    // The statistic children of node as "name|parameter|stain|percentile".
    static std::vector<std::string> Stats(FAnalysisNode* node)
    {
        // Looks at direct children only, in tree order, and passes over those that are not
        // statistics, such as CD4+ below Lymphocytes. Empty fields stay as empty places: a count
        // reads "Count|||0".
        std::vector<std::string> out;
        for (auto* c = static_cast<STreeNode*>(node->Child()); c != nullptr; c = c->Next())
            if (auto* s = dynamic_cast<FStatNode*>(c))
                out.push_back(StatsText(s->GetPrefix()) + "|" + StatsText(s->GetParameter()) + "|" +
                              StatsText(s->GetStain()) + "|" + std::to_string(s->GetPercentile()));
        return out;
    }

    // Declared before ws and so destroyed after it: the task manager exists for the workspace's
    // whole life.
    TaskManager manager;
    StatsRecordingWorkspace ws;
    FSample* sample = nullptr;
    FPopulationNode* lymph = nullptr;
    FPopulationNode* cd4 = nullptr;
    SStringArray columnsNone;
};

TEST_F(StatDialogTest, ListsFifteenKindsAndTheChannelKindsOnlyWithOption)
{
    FStatDialog* d = Open(lymph);
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> expected = {
        "Median", "Mean", "Geom. Mean", "CV", "SD", "Robust CV", "Robust SD", "Median Abs Dev (%)", "%ile",
        "Freq. of Total", "Freq. of Parent", "Freq. of Grandparent", "Freq. of", "Count", "Mode"};
    SListData* rows = d->GetKindList()->GetDataList();
    // Asserted before the loop, so the names are read only for rows that exist.
    ASSERT_EQ(rows->CountVisibleElements(), 15);
    for (SInt32 r = 0; r < 15; ++r) EXPECT_EQ(StatsText(rows->GetNthName(r)), expected[size_t(r)]) << r;
    EXPECT_EQ(StatsPaneText(d->GetWindow()->FindPaneByID('CurP')), "Lymphocytes");
    EXPECT_TRUE(d->GetWindow()->WriteImagePNG((ScreenshotDir() / "stats-window.png").string().c_str()));
    FStatDialog::CloseStatsWindow();

    Pump().modifiers = optionKey;
    d = Open(lymph);
    // Option is held only while the window opens. It is released before the rows are read, and the
    // longer list must remain all the same.
    Pump().modifiers = 0;
    rows = d->GetKindList()->GetDataList();
    ASSERT_EQ(rows->CountVisibleElements(), 21);
    // Rows count from 0 but the kinds in kDialogStatList are read from index 1: row 0 is compared
    // with entry 1 and row 20 with entry 21.
    for (SInt32 r = 0; r < 21; ++r)
        EXPECT_EQ(StatsText(rows->GetNthName(r)), kQyntelStatisticStrings[kDialogStatList[r + 1]]) << r;
}

TEST_F(StatDialogTest, AddIsEnabledOnlyWhenKindParameterPercentileAndAncestorAreComplete)
{
    FStatDialog* d = Open(cd4);
    ASSERT_NE(d, nullptr);
    // The ancestor menu climbs populations only: CD4+ -> Lymphocytes.
    ASSERT_EQ(d->GetAncestorMenu()->GetCount(), 2);
    struct Case {
        const char* what;
        std::vector<EStatType> kinds;
        const char* parameter;  // null: "Choose..."
        SInt32 percentile;
        // A menu item, counted from 1: 1 is "Choose...", 2 is Lymphocytes, the only ancestor
        // population CD4+ has.
        long ancestor;
        bool enabled;
    };
    // Each row leaves out or supplies one requirement. Percentiles are tried on both sides of each
    // limit: 0 and 100 are refused, 1 and 99 accepted. One kind that lacks its parameter keeps Add
    // off for the whole selection, even if Count beside it needs nothing.
    const Case cases[] = {
        {"no kind", {}, "FL1-H", 50, 1, false},
        {"count needs nothing", {kStat_Count}, nullptr, 50, 1, true},
        {"median without parameter", {kStat_Median}, nullptr, 50, 1, false},
        {"median with parameter", {kStat_Median}, "FL1-H", 50, 1, true},
        {"count and median without parameter", {kStat_Count, kStat_Median}, nullptr, 50, 1, false},
        {"percentile 0", {kStat_Percentile}, "FL1-H", 0, 1, false},
        {"percentile 1", {kStat_Percentile}, "FL1-H", 1, 1, true},
        {"percentile 99", {kStat_Percentile}, "FL1-H", 99, 1, true},
        {"percentile 100", {kStat_Percentile}, "FL1-H", 100, 1, false},
        {"freq. of without ancestor", {kStat_FreqOf}, nullptr, 50, 1, false},
        {"freq. of with ancestor", {kStat_FreqOf}, nullptr, 50, 2, true},
        {"all fluorescence parameters", {kStat_Mean}, kAllFluorescenceParameters, 50, 1, true},
    };
    for (const Case& c : cases) {
        // One dialog serves all the cases, so every control is set anew; otherwise a parameter or
        // ancestor from the case before could enable Add.
        d->GetKindList()->GetDataList()->SelectNone();
        d->GetParameterMenu()->SetValue(1);
        if (c.parameter != nullptr) ChooseParameter(d, c.parameter);
        d->GetPercentileField()->SetValue(c.percentile);
        d->GetAncestorMenu()->SetValue(c.ancestor);
        d->SelectKinds({});
        // Selects straight in the list data, adding one row per kind. The lambda turns a kind into
        // its row by searching the 15 listed entries, with the same shift by one as above: row 13
        // is compared with entry 14. A kind not listed gives -1.
        for (EStatType k : c.kinds) d->GetKindList()->GetDataList()->SetSelected([&] {
            for (SInt32 r = 0; r < 15; ++r)
                if (kDialogStatList[r + 1] == k) return r;
            return SInt32(-1);
        }());
        EXPECT_EQ(AddEnabled(d), c.enabled) << c.what;
        // Looking at the first kind is enough, because the cases with Freq. of select nothing
        // else. The ancestor menu is read after AddEnabled, once the dialog has refreshed its
        // controls.
        const bool freqOf = !c.kinds.empty() && c.kinds[0] == kStat_FreqOf;
        EXPECT_EQ(d->GetAncestorMenu()->IsEnabled(), freqOf) << c.what;
    }
    // Without any target nothing can be added.
    FStatDialog::ClearTarget(columnsNone);
    // Count needs no parameter, percentile or ancestor, so the missing target is the only thing
    // left that can turn Add off.
    d->SelectKinds({kStat_Count});
    EXPECT_FALSE(AddEnabled(d));
    EXPECT_EQ(StatsPaneText(d->GetWindow()->FindPaneByID('CurP')), "No target selected to add statistics.");
}

TEST_F(StatDialogTest, AllFluorescenceParametersGiveOneStatisticEachInOrderAndNothingTwice)
{
    FStatDialog* d = Open(lymph);
    ASSERT_NE(d, nullptr);
    d->SelectKinds({kStat_Median});
    ChooseParameter(d, kAllFluorescenceParameters);
    ASSERT_TRUE(AddEnabled(d));
    d->AddStat();
    // The expected list is built from the sample's own parameters, so it follows whatever the file
    // holds. Empty slots, the event number and non-fluorescence parameters such as scatter are
    // left out, and the loop's order is the order the nodes must have.
    std::vector<std::string> expected;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParm(i, false);
        if (p == nullptr || p->IsEventNumber() || !GParameter::IsFluorescenceParameter(p->Name(), p)) continue;
        SString stain;
        p->GetStain(stain);
        expected.push_back("Median|" + StatsText(p->Name()) + "|" + StatsText(stain) + "|0");
    }
    // Without this an empty expectation would match an empty result and the test would pass with
    // nothing added.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Stats(lymph), expected);
    d->AddStat();
    EXPECT_EQ(Stats(lymph), expected) << "a second Add makes nothing new";
    // CD4+ is a child of the target; adding to Lymphocytes must not spread down to it.
    EXPECT_TRUE(Stats(cd4).empty());
}

TEST_F(StatDialogTest, PercentilePrefixAndTheRememberedValue)
{
    FStatDialog* d = Open(lymph);
    d->SelectKinds({kStat_Percentile});
    ChooseParameter(d, "FL2-H");
    d->GetPercentileField()->SetValue(5);
    ASSERT_TRUE(AddEnabled(d));
    d->AddStat();
    ASSERT_EQ(Stats(lymph).size(), 1u);
    // The 16 characters run through the empty stain field: 8 for "5th %ile", 1 bar, 5 for "FL2-H",
    // 2 bars. With the ending checked next, the whole text is "5th %ile|FL2-H||5".
    EXPECT_EQ(Stats(lymph)[0].substr(0, 16), "5th %ile|FL2-H||");
    EXPECT_EQ(Stats(lymph)[0].substr(Stats(lymph)[0].size() - 2), "|5");
    FStatDialog::CloseStatsWindow();
    // A new window after the old one was closed: SetUp had set 50, so the 5 read here can only be
    // the value remembered from the Add.
    d = Open(lymph);
    EXPECT_EQ(d->GetPercentileField()->GetValue(), 5);
}

TEST_F(StatDialogTest, WorkspaceSelectionClimbsFromAStatisticToItsPopulationAndOneAddCloses)
{
    auto* existing = new FStatNode(SString("Count"), cd4->GetIndent() + 1, kStat_Count, SString(), SString(), 0, &ws);
    cd4->InsertChild(existing, false);
    // Leaves the statistic as the selection under test, so that the population has to be found by
    // climbing from it and not through the sample's node.
    sample->GetNode()->SetSelected(false);
    existing->SetSelected(true);
    // With no explicit target the dialog falls back on the selection of the workspace passed to
    // ShowStatsWindow.
    FStatDialog::ClearTarget(columnsNone);
    FStatDialog::ShowStatsWindow(&ws, false, false);
    FStatDialog* d = FStatDialog::GetStatsWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(StatsPaneText(d->GetWindow()->FindPaneByID('CurP')), "Selected nodes in workspace");
    d->SelectKinds({kStat_FreqOfParent, kStat_Count});
    ASSERT_TRUE(AddEnabled(d));
    // The window closes itself during this call, so d must not be used after it.
    d->AddStat();
    // Count is there already; Freq. of Parent joins CD4+, not the statistic.
    EXPECT_EQ(Stats(cd4), (std::vector<std::string>{"Count|||0", "Freq. of Parent|||0"}));
    EXPECT_EQ(existing->Child(), nullptr);
    EXPECT_EQ(FStatDialog::GetStatsWindow(), nullptr) << "a one-Add window closes";
}

TEST_F(StatDialogTest, ColumnListGetsNamedColumnsAndWithoutItsNodeNothing)
{
    SStringArray columns;
    StatsColumnsHeard heard;
    FStatDialog* d = FStatDialog::StatTarget(columns, cd4, nullptr);
    ASSERT_NE(d, nullptr);
    d->AddListener(&heard);
    EXPECT_EQ(StatsPaneText(d->GetWindow()->FindPaneByID('CurP')), "list of columns");
    d->SelectKinds({kStat_Median, kStat_Count, kStat_FreqOf});
    ChooseParameter(d, "FL1-H");
    // Item 2 is Lymphocytes; its name becomes the second half of the "Freq. of" column below.
    d->GetAncestorMenu()->SetValue(2);
    ASSERT_TRUE(AddEnabled(d));
    EXPECT_TRUE(d->GetWindow()->WriteImagePNG((ScreenshotDir() / "stats-window-columns.png").string().c_str()));
    EXPECT_TRUE(d->HandleKeyPress(13)) << "Return adds in the column-list window";
    EXPECT_EQ(FStatDialog::GetStatsWindow(), nullptr) << "the column-list window adds once";
    // Column texts are the kind, then a colon and its parameter or ancestor if it has one. They
    // come in the order of the dialog's list, not of the SelectKinds call: Freq. of stands before
    // Count although it was asked for after it.
    ASSERT_EQ(columns.GetCount(), 3);
    EXPECT_EQ(StatsText(*columns[0]), "Median:FL1-H");
    EXPECT_EQ(StatsText(*columns[1]), "Freq. of:Lymphocytes");
    EXPECT_EQ(StatsText(*columns[2]), "Count");
    // One message for the whole Add, not one for each of the three columns.
    EXPECT_EQ(heard.heard, 1);

    // A list handed over without its node: Add stays off and adds nothing.
    SStringArray orphan;
    // The Return above closed the earlier dialog, so d has to be taken again here.
    d = FStatDialog::StatTarget(orphan, nullptr, nullptr);
    d->SelectKinds({kStat_Count});
    EXPECT_FALSE(AddEnabled(d));
    d->AddAllSelectedStats(&orphan);
    EXPECT_EQ(orphan.GetCount(), 0);
    // 27 is Escape, which must close the window even though Add is off.
    EXPECT_TRUE(d->HandleKeyPress(27));
    EXPECT_EQ(FStatDialog::GetStatsWindow(), nullptr);
}

TEST_F(StatDialogTest, ATargetThatDiedWithoutBeingClearedIsNeverTouched)
{
    FStatDialog* d = Open(cd4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(FStatDialog::TargetNode(), cd4);
    cd4->Delete();
    // The fixture's pointer dangles once the node is deleted, so it is cleared at once.
    cd4 = nullptr;
    EXPECT_EQ(FStatDialog::TargetNode(), nullptr);
    // Makes the window describe its target again. With the node gone it must fall back to the
    // selection text and not read the dead node's name.
    d->SetNewTarget();
    EXPECT_EQ(StatsPaneText(d->GetWindow()->FindPaneByID('CurP')), "Selected nodes in workspace");
    {
        // A workspace that closed is no target either.
        auto* other = new FWorkspace;
        FStatDialog::StatTarget(other);
        EXPECT_EQ(FStatDialog::TargetWorkspace(), other);
        // Deleted on purpose without a ClearTarget call: the dialog has to notice by itself that
        // the workspace is gone.
        delete other;
        EXPECT_EQ(FStatDialog::TargetWorkspace(), nullptr);
        d->SelectKinds({kStat_Count});
        EXPECT_FALSE(AddEnabled(d));
    }
}

TEST_F(StatDialogTest, TheCloseButtonAndTheCloseBoxLeaveNoDialogBehind)
{
    EventRecord idle{};
    FStatDialog* d = Open(lymph);
    ASSERT_NE(d, nullptr);
    // Close from the window's own button: hidden now, gone at the next idle.
    d->ListenToMessage(kStatCloseMessage, nullptr);
    // The dialog is already unregistered here but the object still exists, which is why d can be
    // asked for its window until the idlers run.
    EXPECT_EQ(FStatDialog::GetStatsWindow(), nullptr);
    EXPECT_FALSE(d->GetWindow()->IsVisible());
    LPeriodical::DevoteTimeToIdlers(idle);
    // The close box deletes the window itself; the dialog follows.
    d = Open(lymph);
    ASSERT_NE(d, nullptr);
    d->GetWindow()->DoClose();
    EXPECT_EQ(FStatDialog::GetStatsWindow(), nullptr);
    // In this order the window dies first. The dialog outlives it with a null window until the
    // next idle, so d may be read here but not after the idlers have run.
    EXPECT_EQ(d->GetWindow(), nullptr);
    LPeriodical::DevoteTimeToIdlers(idle);
    // A target change after that touches nothing that is gone.
    FStatDialog::StatTarget(cd4);
    d = Open(cd4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(StatsPaneText(d->GetWindow()->FindPaneByID('CurP')), "CD4+");
}

}  // namespace

namespace {

TEST_F(StatDialogTest, MenusAreFilledAgainWhenTheyOpenAndKeepTheirChoice)
{
    FStatDialog* d = Open(cd4);
    ASSERT_NE(d, nullptr);
    SPopupMenu* parameters = d->GetParameterMenu();
    SPopupMenu* ancestors = d->GetAncestorMenu();
    // The dialog itself supplies the menus' items, so LoadValues below, the call that refills a
    // menu as it opens, ends up asking the dialog.
    EXPECT_EQ(parameters->GetMenuUtility()->GetProvider(), d);
    EXPECT_EQ(ancestors->GetMenuUtility()->GetProvider(), d);
    ChooseParameter(d, "FL2-H");
    ancestors->SetValue(2);
    // Kept for comparison: a refill must replace the items, and one that appended them would give
    // a larger count.
    const long parameterCount = parameters->GetCount();
    // The ancestor was renamed since the window was made: opening the menu
    // shows the name of now, and the parameter stays chosen.
    ASSERT_TRUE(lymph->SetName(SString("Lymphs")));
    parameters->LoadValues();
    ancestors->LoadValues();
    EXPECT_EQ(parameters->GetCount(), parameterCount);
    SString text;
    parameters->GetStringValue(text);
    EXPECT_EQ(StatsText(text), "FL2-H");
    ASSERT_EQ(ancestors->GetCount(), 2);
    ancestors->GetMenuItemText(2, text);
    EXPECT_EQ(StatsText(text), "Lymphs");
    // Without any target the menus hold "Choose..." alone.
    FStatDialog::ClearTarget(columnsNone);
    parameters->LoadValues();
    ancestors->LoadValues();
    EXPECT_EQ(parameters->GetCount(), 1);
    EXPECT_EQ(ancestors->GetCount(), 1);
}

TEST_F(StatDialogTest, AnUndoSnapshotIsTakenBeforeAddOnlyWhenUndoIsOn)
{
    // Evaluated inside the snapshot call, so it sees the tree exactly as it was when the dialog
    // asked for the snapshot.
    ws.statsNow = [this] { return Stats(lymph).size(); };
    GenericPreferences* prefs = ws.WorkspacePreferences();
    ASSERT_NE(prefs, nullptr);
    FStatDialog* d = Open(lymph);
    ASSERT_NE(d, nullptr);
    d->SelectKinds({kStat_Count});
    prefs->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = false;
    d->AddStat();
    EXPECT_TRUE(ws.snapshots.empty());
    ASSERT_EQ(Stats(lymph).size(), 1u);

    prefs->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = true;
    // A different kind from the first Add. Count is already on the node and would add nothing, and
    // the step from 1 to 2 statistics could not be seen.
    d->SelectKinds({kStat_FreqOfTotal});
    d->AddStat();
    ASSERT_EQ(ws.snapshots.size(), 1u);
    EXPECT_EQ(ws.snapshots[0].undo, "Undo Add Statistic");
    EXPECT_EQ(ws.snapshots[0].redo, "Redo Add Statistic");
    EXPECT_EQ(ws.snapshots[0].statsThen, 1u) << "the snapshot holds the state before Add";
    EXPECT_EQ(Stats(lymph).size(), 2u);
    prefs->SetPreferenceSource(QY_EnableGeneralUndo)->QY_EnableGeneralUndo = false;
}

TEST_F(StatDialogTest, ACellCycleNodeTakesAttributeTextsNotStatisticNodes)
{
    auto* cellCycle = new FCCNode(lymph);
    lymph->InsertChild(cellCycle, false);
    FStatDialog* d = Open(cellCycle);
    ASSERT_NE(d, nullptr);
    // The node holds one statistic: the latest chosen replaces the one before.
    d->SelectKinds({kStat_Count});
    d->AddStat();
    d->SelectKinds({kStat_Median});
    ChooseParameter(d, "FL1-H");
    ASSERT_TRUE(AddEnabled(d));
    d->AddStat();
    // The expected text needs the stain the file gives FL1-H, so it is looked up in the sample and
    // not written out.
    GParameter* fl1 = sample->FindParmByDescriptor(SString("FL1-H"), true, false);
    ASSERT_NE(fl1, nullptr);
    SString stain;
    fl1->GetStain(stain);
    // Built with MakeXMLString, so the test fixes which kind, stain and parameter are stored, not
    // how the XML is laid out. A single entry means that the earlier Count has been replaced.
    const std::vector<std::string> expected = {
        StatsText(MakeXMLString(kStat_Median, SString(), stain, SString("FL1-H"), SString(), SString()))};
    auto held = [&] {
        std::vector<std::string> out;
        for (const SString& s : cellCycle->GetStats()) out.push_back(StatsText(s));
        return out;
    };
    EXPECT_EQ(held(), expected);
    // Neither the cell-cycle node nor the population above it may receive a statistic node; the
    // result lives only in the node's own texts.
    EXPECT_EQ(cellCycle->Child(), nullptr);
    EXPECT_TRUE(Stats(lymph).empty());
    d->AddStat();
    EXPECT_EQ(held(), expected) << "asked again, nothing new";
}

TEST_F(StatDialogTest, KeysReachTheDialogThroughItsWindow)
{
    struct Case {
        const char* what;
        bool columns;
        EventRecord key;
        // The number of columns expected in the list. It is 0 for the regular window too, whose
        // results would go into the tree.
        size_t added;
        bool stillOpen;
    };
    // '\r' is Return and 3 is Enter on the keypad. The period is tried with and without Command,
    // to show that the modifier and not the character closes the window.
    const Case cases[] = {
        {"Return adds in the column-list window", true, StatsKey('\r'), 1, false},
        {"Enter adds in the column-list window", true, StatsKey(3), 1, false},
        {"Escape closes the column-list window", true, StatsKey(27), 0, false},
        {"Command-period closes the column-list window", true, StatsKey('.', cmdKey), 0, false},
        {"a plain period does nothing", true, StatsKey('.'), 0, true},
        {"Return in the other window adds nothing", false, StatsKey('\r'), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SStringArray columns;
        FStatDialog* d = c.columns ? FStatDialog::StatTarget(columns, cd4, nullptr) : Open(cd4);
        ASSERT_NE(d, nullptr);
        d->SelectKinds({kStat_Count});
        // Add is on in every case, so a key that adds nothing does so because of the key or the
        // kind of window, not because the button was disabled.
        ASSERT_TRUE(AddEnabled(d));
        // Sent to the window and not to HandleKeyPress, so the way from the window to the dialog
        // is tested too.
        d->GetWindow()->ProcessKeyPress(c.key);
        EXPECT_EQ(size_t(columns.GetCount()), c.added);
        if (!c.columns) {
            EXPECT_TRUE(Stats(cd4).empty());
        }
        EXPECT_EQ(FStatDialog::GetStatsWindow() != nullptr, c.stillOpen);
        // Closes and clears while this pass's columns list still exists; it is destroyed at the
        // end of the loop body.
        FStatDialog::CloseStatsWindow();
        FStatDialog::ClearTarget(columnsNone);
    }
}

TEST_F(StatDialogTest, StatisticsAddedWhileTheWorkspaceHidesThemStayHiddenWithOneNotice)
{
    TheNotificationDouble().Reset();
    ws.SetShowingStats(false);
    FStatDialog* d = Open(lymph);
    ASSERT_NE(d, nullptr);
    d->SelectKinds({kStat_Count});
    d->AddStat();
    d->SelectKinds({kStat_FreqOfParent});
    d->AddStat();
    // Counts the statistic nodes found, hidden or not. The check for 2 afterwards proves that the
    // loop did test some nodes.
    size_t shown = 0;
    for (auto* c = static_cast<STreeNode*>(lymph->Child()); c != nullptr; c = c->Next())
        if (auto* s = dynamic_cast<FStatNode*>(c)) {
            ++shown;
            EXPECT_FALSE(s->IsVisible());
        }
    EXPECT_EQ(shown, 2u);
    size_t notices = 0;
    for (const RecordedNotice& n : TheNotificationDouble().notices)
        if (n.message.find("Show Statistics") != std::string::npos) ++notices;
    // At most one, not exactly one: the notice is given once per run, so an earlier test in the
    // same process may already have used it up.
    EXPECT_LE(notices, 1u) << "told once per run at most";

    ws.SetShowingStats(true);
    d->SelectKinds({kStat_FreqOfTotal});
    d->AddStat();
    // No parameter and percentile 0 are what identify this statistic. A null result stops the test
    // here, before the next line dereferences it.
    ASSERT_NE(lymph->HasStatNode(kStat_FreqOfTotal, SString(), 0), nullptr);
    EXPECT_TRUE(lymph->HasStatNode(kStat_FreqOfTotal, SString(), 0)->IsVisible());
}

}  // namespace

namespace {

// A commander that records what reaches it and claims to handle everything, so a command stops at
// the first recorder on its way.
struct StatsCommandsHeard : LCommander {
    Boolean ObeyCommand(CommandT command, void*) override
    {
        obeyed.push_back(command);
        return true;
    }
    void FindCommandStatus(CommandT command, Boolean& enabled, Boolean&, UInt16&, Str255) override
    {
        asked.push_back(command);
        enabled = true;
    }
    std::vector<CommandT> obeyed, asked;
};

TEST_F(StatDialogTest, MenuCommandsGoToTheRegularWindowInFrontAndClosingStaysHere)
{
    FStatDialog* d = Open(lymph);
    ASSERT_NE(d, nullptr);
    StatsCommandsHeard own, front;
    // With one recorder above the dialog and another above the document window, the list a command
    // lands in shows which way it was sent.
    d->SetSuperCommander(&own);
    auto* document = dynamic_cast<LWindow*>(
        UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Under\" bounds=40,40,200,200 {\n}\n"));
    ASSERT_NE(document, nullptr);
    document->SetSuperCommander(&front);
    // Only a visible window counts as the regular window in front; hiding it later sends the
    // commands back to the dialog's own chain.
    document->Show();
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    // Used as an ordinary command, in contrast to cmd_Close below, which must stay with the
    // statistics window.
    d->ObeyCommand(2012, nullptr);
    d->FindCommandStatus(2012, enabled, usesMark, mark, name);
    EXPECT_EQ(front.obeyed, std::vector<CommandT>{2012});
    EXPECT_EQ(front.asked, std::vector<CommandT>{2012});
    EXPECT_TRUE(own.obeyed.empty());
    // Closing is the statistics window's own; so is everything when no
    // regular window is open.
    d->FindCommandStatus(cmd_Close, enabled, usesMark, mark, name);
    EXPECT_EQ(own.asked, std::vector<CommandT>{cmd_Close});
    document->Hide();
    d->ObeyCommand(2012, nullptr);
    EXPECT_EQ(own.obeyed, std::vector<CommandT>{2012});
    // Still the one command from before: the second went to the dialog's own commander and not to
    // both.
    EXPECT_EQ(front.obeyed.size(), 1u);
    delete document;
    // own is a local and dies with this function, while TearDown closes the dialog later; the
    // dialog must not keep a pointer to it.
    d->SetSuperCommander(nullptr);
}

TEST_F(StatDialogTest, ClosingTheNodesWorkspaceDropsTheNodeWhateverWorkspaceIsTargeted)
{
    Open(cd4);
    auto* other = new FWorkspace;
    // The selection of another workspace's outline: its workspace is the
    // target, the node stays.
    FStatDialog::StatTarget(other);
    // Node and workspace are separate targets. Clearing ws must drop CD4+, which lives in it, but
    // leave other, which is the targeted workspace at this moment.
    FStatDialog::ClearTarget(&ws);
    EXPECT_EQ(FStatDialog::TargetWorkspace(), other);
    // Back in the node's workspace the node is no target any more.
    FStatDialog::StatTarget(&ws);
    EXPECT_EQ(FStatDialog::TargetNode(), nullptr);
    delete other;
}

}  // namespace
