// The 'Parm' menu of the reduction tools and the selection table (dialog
// 4307), headless with prepared answers.
#include "Source/Data/PCALDA/SelectParameters.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Tests/Source/Sample/FSampleTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

Names SPTNames(const SStringArray& a)
{
    Names out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(Str(*a[i]));
    return out;
}

SStringArray SPTArray(const Names& names)
{
    SStringArray a;
    for (const auto& n : names) a.InsertItemAt(a.GetCount(), SString(n.c_str()));
    return a;
}

// The texts of the marked items.
Names SPTMarked(const SMenuUtility& menu)
{
    Names out;
    SString text;
    for (SInt32 i = 1; i <= menu.GetCount(); ++i)
        if (menu.IsItemChecked(i)) {
            menu.GetItemText(i, text);
            out.push_back(Str(text));
        }
    return out;
}

Names SPTItems(const SMenuUtility& menu)
{
    Names out;
    SString text;
    for (SInt32 i = 1; i <= menu.GetCount(); ++i) {
        menu.GetItemText(i, text);
        out.push_back(Str(text));
    }
    return out;
}

// A double click broadcasts several messages, each taken in a pass of its
// own: passes without an answer let them through; those left when the
// dialog has closed are dropped.
void SPTIdlePasses(int n = 8)
{
    for (int i = 0; i < n; ++i) StDialogHandler::PrepareAnswer(msg_Nothing);
}

ListTableView& SPTList(LWindow& w) { return *dynamic_cast<ListTableView*>(w.FindPaneByID('PLis')); }

std::string SPTMark(LWindow& w, SInt32 row)
{
    const SString* cell = SPTList(w).GetCell(row, 0);
    return cell != nullptr ? Str(*cell) : std::string("(none)");
}

// Scatter, two stained fluorescence channels and time; with twins, the
// compensated version of each fluorescence channel as well, and the sample
// compensated.
void SPTFillSample(sampletest::SampleFixture& f, bool twins)
{
    f.Add("FSC-A");
    f.Add("SSC-A");
    f.Add("FL1-A", "CD3");
    f.Add("FL2-A", "CD4");
    if (twins) {
        f.Add("<FL1-A>", "CD3", kParmCompensated);
        f.Add("<FL2-A>", "CD4", kParmCompensated);
        f.sample->SetCompensatorID(1);
        // Raw twins are listed only when the preference shows them.
        f.Prefs(QY_ShowUncompensatedParameters)->QY_ShowUncompensatedParameters = true;
    }
    f.Add("Time");
}

class SelectParametersTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
    }

    void MakeSample(bool twins) { SPTFillSample(f, twins); }

    SMenuUtility menu;
    sampletest::SampleFixture f;
    SStringArray selection;
};

}  // namespace

// ---- the menu ----------------------------------------------------------------------------------

TEST_F(SelectParametersTest, TheMenuHoldsTheFixedItemsThenTheParameters)
{
    MakeSample(false);
    const struct {
        EParmMenuTool tool;
        const char* item3;
    } cases[] = {
        {EParmMenuTool::kPCA, "Select all compensated parameters"},
        {EParmMenuTool::kLDA, "Select all compensated"},
        {EParmMenuTool::kTSNE, "Select all compensated"},
    };
    for (const auto& c : cases) {
        selection = SPTArray({"stale"});
        menu.AppendMenu(SString("left over"), true);
        menu.SetItemMark(1, 0xA5);
        ReductionParameterMenu parm(menu, f.sample, selection, c.tool);
        parm.Build();
        EXPECT_EQ(SPTItems(menu), (Names{"Choose...", "Show table to select...", c.item3, "Select all parameters",
                                         "Deselect all", "-", "FSC-A", "SSC-A", "FL1-A: CD3", "FL2-A: CD4", "Time"}));
        EXPECT_TRUE(SPTMarked(menu).empty());
        EXPECT_EQ(selection.GetCount(), 0);
        EXPECT_EQ(menu.GetValue(), 1);
    }
}

TEST_F(SelectParametersTest, GroupItemsSelectByCompensation)
{
    const struct {
        const char* what;
        bool twins;
        SInt32 item;
        Names selected;
    } cases[] = {
        {"uncompensated, compensated only", false, kParmItemCompensated, {}},
        {"uncompensated, all", false, kParmItemAll, {"FSC-A", "SSC-A", "FL1-A", "FL2-A", "Time"}},
        {"twins, compensated only", true, kParmItemCompensated, {"<FL1-A>", "<FL2-A>"}},
        {"twins, all but the raw twins", true, kParmItemAll, {"FSC-A", "SSC-A", "<FL1-A>", "<FL2-A>", "Time"}},
        {"twins, none", true, kParmItemNone, {}},
    };
    for (const auto& c : cases) {
        sampletest::SampleFixture own;
        SPTFillSample(own, c.twins);
        ReductionParameterMenu parm(menu, own.sample, selection, EParmMenuTool::kPCA);
        parm.Build();
        if (c.twins) {
            // The raw twins are in the menu, so leaving them out is the rule's doing.
            EXPECT_GT(menu.Find(SString("FL1-A: CD3")), 0) << c.what;
        }
        // Something selected beforehand is replaced, not added to.
        ASSERT_TRUE(parm.Act(menu.Find(SString("SSC-A")))) << c.what;
        ASSERT_TRUE(parm.Act(c.item)) << c.what;
        EXPECT_EQ(SPTNames(selection), c.selected) << c.what;
        Names marked;
        for (const auto& n : c.selected) {
            GParameter* p = own.sample->FindParmByName(SString(n.c_str()), false);
            SString d;
            p->GetDescriptor(d);
            marked.push_back(Str(d));
        }
        EXPECT_EQ(SPTMarked(menu), marked) << c.what;
        EXPECT_EQ(menu.GetValue(), 1) << c.what;
    }
}

TEST_F(SelectParametersTest, ChoosingAParameterTogglesItAndKeepsTheOrder)
{
    MakeSample(false);
    ReductionParameterMenu parm(menu, f.sample, selection, EParmMenuTool::kTSNE);
    parm.Build();
    const SInt32 fl2 = menu.Find(SString("FL2-A: CD4"));
    const SInt32 fsc = menu.Find(SString("FSC-A"));
    const SInt32 fl1 = menu.Find(SString("FL1-A: CD3"));
    for (SInt32 item : {fl2, fsc, fl1}) ASSERT_TRUE(parm.Act(item));
    EXPECT_EQ(SPTNames(selection), (Names{"FL2-A", "FSC-A", "FL1-A"}));
    ASSERT_TRUE(parm.Act(fsc));   // off again: the others keep their order
    EXPECT_EQ(SPTNames(selection), (Names{"FL2-A", "FL1-A"}));
    EXPECT_EQ(SPTMarked(menu), (Names{"FL1-A: CD3", "FL2-A: CD4"}));
    ASSERT_TRUE(parm.Act(fsc));   // on again: at the end
    EXPECT_EQ(SPTNames(selection), (Names{"FL2-A", "FL1-A", "FSC-A"}));
    // The separator and the resting item change nothing.
    EXPECT_TRUE(parm.Act(kParmItemSeparator));
    EXPECT_FALSE(parm.Act(kParmItemChoose));
    EXPECT_FALSE(parm.Act(menu.GetCount() + 1));
    EXPECT_EQ(SPTNames(selection), (Names{"FL2-A", "FL1-A", "FSC-A"}));
    // The menu's own value drives ActOnChoice.
    menu.SetValue(fl2);
    EXPECT_TRUE(parm.ActOnChoice());
    EXPECT_EQ(SPTNames(selection), (Names{"FL1-A", "FSC-A"}));
    EXPECT_EQ(menu.GetValue(), 1);
    EXPECT_FALSE(parm.ActOnChoice());
}

// Two choices of the pop-up before the tool's loop looks (the second click
// was already queued behind the first): both count, and the loop hears that
// the selection changed.
TEST_F(SelectParametersTest, ChoicesMadeBeforeTheLoopLooksAreAllTaken)
{
    MakeSample(false);
    SPopupMenu control(SPaneInfo{}, 'Parm', 0, 0, 0, 0);
    SMenuUtility& popup = *control.GetMenuUtility();
    ReductionParameterMenu parm(popup, f.sample, selection, EParmMenuTool::kLDA);
    parm.Build();
    control.SetValue(popup.Find(SString("FSC-A")));
    control.SetValue(popup.Find(SString("SSC-A")));
    EXPECT_EQ(SPTNames(selection), (Names{"FSC-A", "SSC-A"}));
    EXPECT_EQ(popup.GetValue(), 1);
    EXPECT_TRUE(parm.ActOnChoice());
    EXPECT_FALSE(parm.ActOnChoice());
    EXPECT_EQ(SPTNames(selection), (Names{"FSC-A", "SSC-A"}));
}

TEST_F(SelectParametersTest, RestoredNamesNeedTheParameterAndItsItem)
{
    MakeSample(false);
    ReductionParameterMenu parm(menu, f.sample, selection, EParmMenuTool::kTSNE);
    parm.Build();
    parm.Restore(SPTArray({"FL2-A", "gone", "FSC-A", "FL2-A"}));
    EXPECT_EQ(SPTNames(selection), (Names{"FL2-A", "FSC-A"}));
    EXPECT_EQ(SPTMarked(menu), (Names{"FSC-A", "FL2-A: CD4"}));

    // Parameters made while the tool is open join the menu; deleting their
    // series takes them out of menu and selection, and nothing else.
    for (const char* name : {"tSNE P 1/2", "tSNE P 2/2", "tSNE Pop 1/2"}) {
        GParameter* p = f.Add(name, "", kParmTSNE);
        parm.AppendParameter(p);
        ASSERT_TRUE(parm.Act(menu.GetCount()));
    }
    EXPECT_EQ(SPTNames(selection), (Names{"FL2-A", "FSC-A", "tSNE P 1/2", "tSNE P 2/2", "tSNE Pop 1/2"}));
    parm.RemoveSeries(EReductionKind::kTSNE, SString("P"));
    EXPECT_EQ(SPTNames(selection), (Names{"FL2-A", "FSC-A", "tSNE Pop 1/2"}));
    EXPECT_EQ(menu.Find(SString("tSNE P 1/2")), 0);
    EXPECT_GT(menu.Find(SString("tSNE Pop 1/2")), 0);
    EXPECT_EQ(parm.ItemOfName(SString("tSNE Pop 1/2")), menu.GetCount());
}

// ---- the selection table ---------------------------------------------------------------------

TEST_F(SelectParametersTest, TheTableShowsMarksNamesAndStainsAndAnswersDone)
{
    SStringArray names = SPTArray({"FSC-A", "FL1-A", "FL2-A"}), stains = SPTArray({"", "CD3", "CD4"});
    SStringArray compensated, preselected = SPTArray({"FL2-A", "FSC-A"}), chosen = SPTArray({"old"});
    bool compVisible = true;
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        compVisible = w.FindPaneByID('Comp')->IsVisible();
        ListTableView& list = SPTList(w);
        EXPECT_EQ(list.GetNRows(), 3);
        EXPECT_EQ(Str(*list.GetCell(1, 1)), "FL1-A");
        EXPECT_EQ(Str(*list.GetCell(1, 2)), "CD3");
        EXPECT_EQ(SPTMark(w, 0), "\xA5");
        EXPECT_EQ(SPTMark(w, 1), "");
        EXPECT_EQ(list.GetColWidth(0), 15);
        EXPECT_TRUE(w.WriteImagePNG((ScreenshotDir() / "select-parameters-table.png").string().c_str()));
        return MessageT('Done');
    });
    EXPECT_TRUE(SelectParameters(names, stains, compensated, preselected, chosen));
    EXPECT_FALSE(compVisible);
    // Row order, not the order of the preselection.
    EXPECT_EQ(SPTNames(chosen), (Names{"FSC-A", "FL2-A"}));
}

TEST_F(SelectParametersTest, DoubleClicksMarkOrUnmarkTheSelectedRows)
{
    const struct {
        const char* what;
        std::vector<SInt32> selectedRows;
        SInt32 clicked;
        Names chosen;
    } cases[] = {
        // Row 1 is marked: all three selected rows lose their marks.
        {"marked row, three selected", {0, 1, 2}, 1, {"D"}},
        // Row 0 is blank: the selected rows all become marked.
        {"blank row, two selected", {0, 2}, 0, {"A", "B", "C", "D"}},
        // Without a selection only the clicked row changes.
        {"no selection", {}, 3, {"B"}},
        // A selection elsewhere takes the state; the clicked row stays.
        {"clicked row outside the selection", {2}, 0, {"B", "C", "D"}},
    };
    for (const auto& c : cases) {
        SStringArray names = SPTArray({"A", "B", "C", "D"}), stains = SPTArray({"", "", "", ""});
        SStringArray compensated, preselected = SPTArray({"B", "D"}), chosen;
        StDialogHandler::PrepareAnswer([&](LWindow& w) {
            ListTableView& list = SPTList(w);
            for (SInt32 r : c.selectedRows) list.SetRowSelected(r, true, true);
            list.DoubleClick(c.clicked, 1);
            return msg_Nothing;
        });
        StDialogHandler::PrepareAnswer(MessageT('Done'));
        SPTIdlePasses();
        EXPECT_TRUE(SelectParameters(names, stains, compensated, preselected, chosen)) << c.what;
        StDialogHandler::ClearPreparedAnswers();
        EXPECT_EQ(SPTNames(chosen), c.chosen) << c.what;
    }
}

TEST_F(SelectParametersTest, CompensatedButtonMarksExactlyTheCompensated)
{
    SStringArray names = SPTArray({"FSC-A", "<FL1-A>", "FL1-A", "<FL2-A>"}), stains = SPTArray({"", "", "", ""});
    SStringArray compensated = SPTArray({"<FL1-A>", "<FL2-A>"}), preselected = SPTArray({"FSC-A", "FL1-A"}), chosen;
    bool compVisible = false;
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        compVisible = w.FindPaneByID('Comp')->IsVisible();
        return MessageT('Comp');
    });
    StDialogHandler::PrepareAnswer(MessageT('Done'));
    EXPECT_TRUE(SelectParameters(names, stains, compensated, preselected, chosen));
    EXPECT_TRUE(compVisible);
    EXPECT_EQ(SPTNames(chosen), (Names{"<FL1-A>", "<FL2-A>"}));
}

TEST_F(SelectParametersTest, CancelAnswersFalseWithNothingChosen)
{
    SStringArray names = SPTArray({"A", "B"}), stains = SPTArray({"", ""});
    SStringArray compensated, preselected = SPTArray({"A"}), chosen = SPTArray({"old"});
    StDialogHandler::PrepareAnswer(MessageT('Comp'));   // no button: nothing happens
    StDialogHandler::PrepareAnswer(MessageT('Canc'));
    EXPECT_FALSE(SelectParameters(names, stains, compensated, preselected, chosen));
    EXPECT_EQ(chosen.GetCount(), 0);
}

TEST_F(SelectParametersTest, TheMenuOpensTheTableAndTakesItsChoiceInMenuOrder)
{
    MakeSample(true);
    ReductionParameterMenu parm(menu, f.sample, selection, EParmMenuTool::kLDA);
    parm.Build();
    ASSERT_TRUE(parm.Act(menu.Find(SString("FL2-A: CD4"))));
    ASSERT_TRUE(parm.Act(menu.Find(SString("FSC-A"))));
    Names rows, stains, marks;
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        ListTableView& list = SPTList(w);
        for (SInt32 r = 0; r < list.GetNRows(); ++r) {
            rows.push_back(Str(*list.GetCell(r, 1)));
            stains.push_back(Str(*list.GetCell(r, 2)));
            marks.push_back(SPTMark(w, r));
        }
        EXPECT_TRUE(w.FindPaneByID('Comp')->IsVisible());
        return MessageT('Comp');   // the compensated ones only
    });
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        // And the last row, time, by a double click without a selection.
        SPTList(w).DoubleClick(SPTList(w).GetNRows() - 1, 1);
        return MessageT('Done');
    });
    SPTIdlePasses();
    ASSERT_TRUE(parm.Act(kParmItemShowTable));
    StDialogHandler::ClearPreparedAnswers();
    // The menu's order: the parameter-list preferences put compensated
    // parameters before their raw twins.
    EXPECT_EQ(rows, (Names{"FSC-A", "SSC-A", "<FL1-A>", "<FL2-A>", "FL1-A", "FL2-A", "Time"}));
    EXPECT_EQ(stains, (Names{"", "", "CD3", "CD4", "CD3", "CD4", ""}));
    EXPECT_EQ(marks, (Names{"\xA5", "", "", "", "", "\xA5", ""}));
    EXPECT_EQ(SPTNames(selection), (Names{"<FL1-A>", "<FL2-A>", "Time"}));
    EXPECT_EQ(SPTMarked(menu), (Names{"<FL1-A>: CD3", "<FL2-A>: CD4", "Time"}));
    EXPECT_EQ(menu.GetValue(), 1);

    // Cancel: the selection is empty, the marks stay as they were.
    StDialogHandler::PrepareAnswer(MessageT('Canc'));
    ASSERT_TRUE(parm.Act(kParmItemShowTable));
    EXPECT_EQ(selection.GetCount(), 0);
    EXPECT_EQ(SPTMarked(menu), (Names{"<FL1-A>: CD3", "<FL2-A>: CD4", "Time"}));
}
