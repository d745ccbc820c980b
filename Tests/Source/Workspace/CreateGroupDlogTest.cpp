// The group dialog driven by prepared answers: the rules it builds from its
// fields, the values and keywords its menus offer, one group per staining
// panel, an edited group read back and applied, the sections that fold and
// the rows that grow, and the notices and questions it asks.
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Workspace/FCreateGroupDlog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacException.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Groups/GroupTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceDialogTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// The tests here run the group dialog against a workspace built in memory, without a user. Each
// one queues prepared answers before the dialog loop starts; an answer receives the open window,
// checks its panes, changes them and returns the message that the dialog then handles. Returning
// msg_Nothing hands control back so that the dialog can react to changed fields, and the next
// answer in the queue sees the result. After the loop ends, the checks turn to what outlives the
// window: the workspace's groups, its preferences, the dialog's remembered state and the clipboard
// and notification doubles.
std::string CreateGroupPaneText(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Accepts either kind of text pane, so callers need not know which one an ID stands for. A pane
// that is neither, or an ID that is not found, is passed over silently; the mistake then shows
// only in a later check.
void CreateGroupSetText(LWindow& d, PaneIDT id, const std::string& text)
{
    if (auto* field = dynamic_cast<LEditField*>(d.FindPaneByID(id))) field->SetText(text);
    else if (auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID(id))) view->SetText(text);
}

// Answers "?" when the ID names no text pane. Since that is not empty, a check that a field is
// empty cannot pass merely because the pane is absent.
std::string CreateGroupFieldOf(LWindow& d, PaneIDT id)
{
    if (auto* field = dynamic_cast<LEditField*>(d.FindPaneByID(id))) return field->GetText();
    if (auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID(id))) return view->GetText();
    return "?";
}

// Gives null when the pane is absent or is not a menu. Most callers use the result at once, so the
// ID must name a popup menu.
SPopupMenu* CreateGroupMenu(LWindow& d, PaneIDT id) { return dynamic_cast<SPopupMenu*>(d.FindPaneByID(id)); }

// Menu items count from 1 and the vector from 0, so menu item 3 is found at index 2. The menu is
// read as it stands; a caller who needs fresh entries calls LoadValues() first.
std::vector<std::string> CreateGroupItems(SPopupMenu* menu)
{
    std::vector<std::string> out;
    for (long i = 1; i <= menu->GetCount(); ++i) {
        SString text;
        menu->GetStringValue(i, text);
        out.push_back(StdOfSString(text));
    }
    return out;
}

// The pane must exist, as the result of the lookup is not tested. The tests compare these
// positions with one another rather than with fixed pixel values.
SInt32 CreateGroupTop(LWindow& d, PaneIDT id)
{
    SPoint32 at{};
    d.FindPaneByID(id)->GetFrameLocation(at);
    return at.v;
}

SInt32 CreateGroupHeight(LPane* pane)
{
    SDimension16 size{};
    pane->GetFrameSize(size);
    return size.height;
}

class CreateGroupDlogTest : public wsdlgtest::WorkspaceDialogFixture {
protected:
    // The dialog keeps its row count and 'Keep' setting beyond a single window, so they are
    // cleared here or one test would open with another's layout. The failed-check double is
    // emptied too, because a test counts its reports exactly.
    void SetUp() override
    {
        WorkspaceDialogFixture::SetUp();
        FCreateGroupDlog::ResetRememberedState();
        TheFailedCheckDouble().Reset();
    }
    // Clears what the test made the dialog remember, so that it does not reach tests that use a
    // different fixture.
    void TearDown() override
    {
        FCreateGroupDlog::ResetRememberedState();
        WorkspaceDialogFixture::TearDown();
    }
    // A null group opens the dialog for creating groups, any other group opens it for editing that
    // one. Every answer must be queued before this call, except those queued from inside a running
    // answer, because it returns only when the dialog has ended.
    static void Run(FWorkspace& ws, FGroup* group)
    {
        FCreateGroupDlog dialog(&ws, group);
        dialog.DlogLoop();
    }
    static FGroup* Group(FWorkspace& ws, const char* name)
    {
        SString wanted(name);
        return ws.GetGroupMgr()->FindByName(wanted);
    }
    // Three real files whose staining panels differ; empty when absent.
    static std::vector<FSample*> AddPanelFiles(FWorkspace& ws)
    {
        // All the listed files are needed: one that is absent or cannot be resolved gives an empty
        // result, even if earlier ones were already added to the workspace. The caller can
        // therefore tell by size alone whether to go on.
        std::vector<FSample*> out;
        const std::string data = RealDataDir();
        if (data.empty()) return out;
        for (const char* file : {"Data001.fcs", "3FITC_4PE_004.fcs", "Yeast_B1_B01.fcs", "111.fcs", "G11.fcs"}) {
            const std::string path = data + "/fcs/" + file;
            if (!std::filesystem::exists(path)) return {};
            FSSpec spec{};
            if (FSPathMakeFSSpec(path, &spec) != noErr) return {};
            ws.AddFSSpec(true, spec, nullptr);
        }
        // Samples are numbered from 1. The loop collects whatever the workspace holds, so the
        // result equals the added files only when the workspace was empty before.
        for (SInt32 i = 1; i <= ws.GetSampleMgr()->SampleCount(); ++i) out.push_back(ws.GetSampleMgr()->GetSample(i));
        return out;
    }
};

}  // namespace

// A new group: its defaults, the hints that hold the Create button, and the
// rule of one keyword row taking in exactly the samples it names.
TEST_F(CreateGroupDlogTest, ANewGroupStartsBlueItalicLiveAndNeedsAUniqueName)
{
    FWorkspace ws;
    FSample* boston = Add(ws, "A", {{"SITE", "Boston"}});
    // The second sample differs only in its SITE value, so it shows that the new rule leaves
    // samples out as well as taking them in.
    FSample* paris = Add(ws, "B", {{"SITE", "Paris"}});
    SString taken("Taken");
    ASSERT_NE(ws.CreateNewGroup(taken), nullptr);

    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        const RGBColor c = dynamic_cast<SPopUpPalette*>(d.FindPaneByID('Colr'))->GetColor();
        // Blue is tested as a range, because the palette offers its nearest colour and not an
        // exact value.
        EXPECT_TRUE(c.red == 0 && c.green == 0 && c.blue > 40000);
        // Pane 110 holds the style. The 3 seen here is the same 3 that GetStyle() reports for the
        // finished group below.
        EXPECT_EQ(d.FindPaneByID(110)->GetValue(), 3);
        EXPECT_EQ(d.FindPaneByID('Live')->GetValue(), 1);
        EXPECT_EQ(d.FindPaneByID('GLiv')->GetValue(), 0);
        EXPECT_EQ(d.FindPaneByID('GAls')->GetValue(), 1);
        EXPECT_TRUE(CreateGroupFieldOf(d, 'GrNm').empty());
        // The button is held because the name is still empty; the hint checked below tells the
        // user the same.
        EXPECT_FALSE(d.FindPaneByID('NewF')->IsEnabled());
        EXPECT_FALSE(d.FindPaneByID('EdtF')->IsVisible());
        EXPECT_EQ(CreateGroupPaneText(d.FindPaneByID('Hint')), "Enter a group name");
        EXPECT_TRUE(d.FindPaneByID('Hint')->IsVisible());
        // The reference groups: none first, never All Samples.
        const std::vector<std::string> refs = CreateGroupItems(CreateGroupMenu(d, 'Grp1'));
        EXPECT_EQ(refs, (std::vector<std::string>{"(No specified group)", "Taken"}));
        // The duplicate name is only entered here. The hint and the button are checked in the next
        // answer, after the dialog has had a turn to notice the change.
        CreateGroupSetText(d, 'GrNm', "Taken");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_EQ(CreateGroupPaneText(d.FindPaneByID('Hint')), "Group name is not unique!");
        EXPECT_FALSE(d.FindPaneByID('NewF')->IsEnabled());
        CreateGroupSetText(d, 'GrNm', "Taken");
        // Sends the button's message although the button is disabled. The next answer is reached
        // only if the dialog stays open, and the group is then created under another name.
        return 'NewF';   // refused: the dialog stays
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        CreateGroupSetText(d, 'GrNm', "Boston");
        // SetStringValue() returns the item it selected. Item 1 is the "Select..." entry, so a
        // result of 2 or more means that SITE was really found in the menu.
        EXPECT_GE(CreateGroupMenu(d, 'Atr1')->SetStringValue(SString("SITE")), 2);
        // The last digit of a row's pane IDs is the row number: 'VL11' is the value of row 1 and
        // 'VL12' that of row 2, just as 'Atr1' and 'Atr2' are their keywords.
        CreateGroupSetText(d, 'VL11', "Boston");
        return 'NewF';
    });
    Run(ws, nullptr);
    FGroup* made = Group(ws, "Boston");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->ContainsSample(boston));
    EXPECT_FALSE(made->ContainsSample(paris));
    EXPECT_EQ(made->GetStyle(), 3);
    const GroupAttributes* rules = made->GetAttributes();
    EXPECT_EQ(rules->live, 1);
    ASSERT_EQ(rules->nCriteria, 1);
    // The first criterion carries a connector as well, although no criterion stands before it to
    // be joined to; And is the value expected there.
    EXPECT_EQ(rules->criteria[0].connector, kConnectorAnd);
    EXPECT_TRUE(rules->matchPanels.GetCount() == 0);
    EXPECT_TRUE(rules->refGroupName.IsEmpty());
}

// The value menu of a row offers the keyword's distinct values (caseless),
// as numbers when all are numbers; choosing one fills the value field and
// the menu returns to "Choose...". It is off while the row has no keyword.
TEST_F(CreateGroupDlogTest, AValueMenuOffersTheKeywordsDistinctValuesAndFillsTheRow)
{
    FWorkspace ws;
    // The values are chosen to tell the rules apart. As text, TUBE would sort 10, 100, 9, but as
    // numbers it must give 9, 10, 100, with the repeated 9 listed once. SITE has "paris" and
    // "Paris", which merge into one entry that keeps the spelling of the first sample.
    Add(ws, "A", {{"SITE", "paris"}, {"TUBE", "10"}});
    Add(ws, "B", {{"SITE", "Boston"}, {"TUBE", "9"}});
    Add(ws, "C", {{"SITE", "Paris"}, {"TUBE", "100"}});
    Add(ws, "D", {{"SITE", "Athens"}, {"TUBE", "9"}});
    struct Case {
        const char* keyword;
        std::vector<std::string> items;
    } cases[] = {
        {"TUBE", {"Choose...", "9", "10", "100"}},
        {"SITE", {"Choose...", "Athens", "Boston", "paris"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        StDialogHandler::PrepareAnswer([&c](LWindow& d) -> MessageT {
            EXPECT_FALSE(d.FindPaneByID('AVl1')->IsEnabled());
            // Choosing the keyword does not enable the value menu within this answer; the next one
            // checks that the dialog has done so.
            CreateGroupMenu(d, 'Atr1')->SetStringValue(SString(c.keyword));
            return msg_Nothing;
        });
        StDialogHandler::PrepareAnswer([&c](LWindow& d) -> MessageT {
            EXPECT_TRUE(d.FindPaneByID('AVl1')->IsEnabled());
            SPopupMenu* values = CreateGroupMenu(d, 'AVl1');
            values->LoadValues();
            EXPECT_EQ(CreateGroupItems(values), c.items);
            // Item 3 is c.items[2], counting "Choose..." as item 1: "10" for TUBE and "Boston" for
            // SITE. The next answer expects that text in the value field.
            values->SetValue(3);
            return 'AVl1';
        });
        StDialogHandler::PrepareAnswer([&c](LWindow& d) -> MessageT {
            EXPECT_EQ(CreateGroupFieldOf(d, 'VL11'), c.items[2]);
            // Back at item 1, the menu acts as a picker only; the value itself lives in the text
            // field.
            EXPECT_EQ(d.FindPaneByID('AVl1')->GetValue(), 1);
            return 'Canc';
        });
        Run(ws, nullptr);
    }
}

// The keyword menus list the interesting keywords, or all of them with
// 'AllK'; a chosen keyword survives the refill.
TEST_F(CreateGroupDlogTest, AllKeywordsWidensTheKeywordMenusAndKeepsTheChoice)
{
    FWorkspace ws;
    // $BYTEORD is a standard FCS keyword about how the data is stored. It serves as the one that
    // must turn up once all keywords are listed.
    Add(ws, "A", {{"SITE", "Paris"}, {"$BYTEORD", "1,2,3,4"}});
    std::vector<std::string> some, all;
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        SPopupMenu* keywords = CreateGroupMenu(d, 'Atr1');
        keywords->SetStringValue(SString("SITE"));
        keywords->LoadValues();
        some = CreateGroupItems(keywords);
        // The menu is refilled in the same answer, so LoadValues() has to take the new state of
        // the checkbox into account without a turn of the dialog loop in between.
        d.FindPaneByID('AllK')->SetValue(1);
        keywords->LoadValues();
        all = CreateGroupItems(keywords);
        SString chosen;
        keywords->GetStringValue(chosen);
        // The refill can move SITE to another position, so the choice is compared by its text and
        // not by its item number.
        EXPECT_EQ(StdOfSString(chosen), "SITE");
        return 'Canc';
    });
    Run(ws, nullptr);
    ASSERT_FALSE(some.empty());
    EXPECT_EQ(some.front(), "Select...");
    EXPECT_GT(all.size(), some.size());
    EXPECT_NE(std::find(all.begin(), all.end(), "$BYTEORD"), all.end());
}

// One group per selected staining panel of real files, each ruled by its
// panel alone; Command-C copies the first selected panel; a click below the
// rows deselects them all and nothing is made.
TEST_F(CreateGroupDlogTest, OneGroupPerSelectedPanelOfRealFiles)
{
    FWorkspace ws;
    const std::vector<FSample*> samples = AddPanelFiles(ws);
    // Checked before any answer is queued, so leaving the test here leaves no unused answers
    // behind.
    if (samples.size() < 3) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    std::vector<std::string> panels;
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        auto* list = dynamic_cast<SListBox*>(d.FindPaneByID('Reag'));
        SListData* rows = list->GetDataList();
        EXPECT_FALSE(rows->AnySelected());
        EXPECT_FALSE(d.FindPaneByID('Cr8a')->IsEnabled());
        // The panel names are copied out as text because they are needed after the window has
        // gone, for comparison with the clipboard and with the groups.
        for (SInt32 r = 0; r < rows->CountVisibleElements(); ++r) {
            SString text;
            list->RowText(r, text);
            panels.push_back(StdOfSString(text));
        }
        // Selects the first row through the list's data. Whether this enables 'Cr8a' is checked in
        // the next answer.
        rows->SetSelected(0);
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Cr8a')->IsEnabled());
        // Command-C with the first panel chosen.
        EventRecord key{};
        key.what = keyDown;
        key.message = 'c';
        key.modifiers = cmdKey;
        // The key event goes straight to the dialog object, which is the window's super commander,
        // and not through the event queue.
        auto* handler = dynamic_cast<FCreateGroupDlog*>(d.GetSuperCommander());
        // The ASSERT macros return without a value and so cannot be used in a lambda that returns
        // a MessageT. EXPECT together with the null tests below takes their place.
        EXPECT_NE(handler, nullptr);
        if (handler != nullptr) handler->HandleKeyPress(key);
        // A click below the rows.
        SInt32 none = -1;
        // A row of -1 stands for a click that hit no row. The copy was made before this, while the
        // first panel was still selected.
        if (handler != nullptr) handler->ListenToMessage(msg_ListSelectionChanged, &none);
        EXPECT_FALSE(dynamic_cast<SListBox*>(d.FindPaneByID('Reag'))->GetDataList()->AnySelected());
        return 'Cr8a';   // nothing chosen: nothing made, the dialog stays
    });
    // Taken before Run(), so it is the count from before the dialog opened. Had the earlier 'Cr8a'
    // with nothing selected made a group, the total checked at the end would not match.
    const SInt32 before = ws.GetGroupMgr()->GetCount();
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        SListData* rows = dynamic_cast<SListBox*>(d.FindPaneByID('Reag'))->GetDataList();
        for (SInt32 r = 0; r < rows->CountVisibleElements(); ++r) rows->SetSelected(r);
        // The chosen style must reach every group made in this one step; the loop after the run
        // checks it on each.
        d.FindPaneByID(110)->SetValue(2);
        d.Refresh();
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "group-dialog-panels.png").string().c_str()));
        return 'Cr8a';
    });
    Run(ws, nullptr);
    ASSERT_GE(panels.size(), 3u);
    EXPECT_EQ(std::set<std::string>(panels.begin(), panels.end()).size(), panels.size()) << "panels listed once";
    std::string copied;
    EXPECT_TRUE(TheClipboardDouble().Fetch('TEXT', copied));
    EXPECT_EQ(copied, panels[0]);
    // One group is expected for each listed row, because the last answer selected them all. With 4
    // panels the count must rise by exactly 4.
    EXPECT_EQ(ws.GetGroupMgr()->GetCount(), before + static_cast<SInt32>(panels.size()));
    for (const std::string& panel : panels) {
        SCOPED_TRACE(panel);
        // A group's name is the panel text cut to 255 bytes with its tabs turned into spaces. The
        // rule keeps the panel text unaltered, which is why the check on matchPanels below
        // compares with the panel and not with this name.
        std::string name = panel.substr(0, 255);
        std::replace(name.begin(), name.end(), '\t', ' ');
        FGroup* g = Group(ws, name.c_str());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetStyle(), 2);
        const GroupAttributes* rules = g->GetAttributes();
        ASSERT_EQ(rules->matchPanels.GetCount(), 1);
        EXPECT_EQ(StdOfSString(*rules->matchPanels[0]), panel);
        EXPECT_EQ(rules->nCriteria, 0);
        EXPECT_EQ(rules->live, 1);
        // Each group holds the samples of its panel.
        for (FSample* s : samples) {
            SString reagents;
            s->ReagentString(reagents);
            // The comparison works both ways: a sample must be in the group if its reagent string
            // equals the panel, and must be absent if it does not.
            EXPECT_EQ(g->ContainsSample(s), StdOfSString(reagents) == panel) << StdOfSString(s->GetInfo().name);
        }
    }
}

// An edited group shows its rules; changing one shows the warning; Apply
// renames the group, takes the new rules and lets go of the samples they
// no longer take.
TEST_F(CreateGroupDlogTest, AnEditedGroupShowsItsRulesAndApplyLetsGoOfNonMatchingSamples)
{
    FWorkspace ws;
    FSample* a = Add(ws, "A", {{"SITE", "Paris"}, {"TUBE", "1"}});
    FSample* b = Add(ws, "B", {{"SITE", "Paris"}, {"TUBE", "2"}});
    SString refName("Reference"), name("Paris");
    ASSERT_NE(ws.CreateNewGroup(refName), nullptr);
    FGroup* g = ws.CreateNewGroup(name);
    ASSERT_NE(g, nullptr);
    GroupAttributes rules;
    FGroup::InitAttributes(rules);
    rules.live = 1;
    rules.criteria.InsertItem(0, group_test::MakeCriterion(kConnectorAnd, kCriterionEquals, "SITE", "Paris"));
    // Neither sample has ODDKEY, so this criterion tests how the dialog shows a keyword that its
    // menu would not list by itself. As it is joined by Or, both samples still match through SITE.
    rules.criteria.InsertItem(1, group_test::MakeCriterion(kConnectorOr, 3, "ODDKEY", "7"));
    // The count is a field of its own beside the list, so it has to be set to match the number of
    // criteria inserted.
    rules.nCriteria = 2;
    rules.refGroupName = refName;
    rules.refGroupOnly = 0;
    rules.synchronized = 1;
    rules.stainMismatch = 0;
    g->CopyAttributes(&rules);
    // Both samples must be members at the start; otherwise the later check that A has left the
    // group would prove nothing.
    ASSERT_TRUE(g->ContainsSample(a));
    ASSERT_TRUE(g->ContainsSample(b));

    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('NewF')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Keep')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('EdtF')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('EdtF')->IsEnabled());
        EXPECT_EQ(CreateGroupFieldOf(d, 'GrNm'), "Paris");
        EXPECT_TRUE(d.FindPaneByID('Atr2')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Atr3')->IsVisible());
        SString keyword;
        CreateGroupMenu(d, 'Atr2')->GetStringValue(keyword);
        EXPECT_EQ(StdOfSString(keyword), "ODDKEY") << "a keyword the workspace lacks is appended";
        EXPECT_EQ(d.FindPaneByID('And2')->GetValue(), kConnectorOr);
        EXPECT_EQ(d.FindPaneByID('Cmp2')->GetValue(), 3);
        EXPECT_EQ(CreateGroupFieldOf(d, 'VL12'), "7");
        SString reference;
        CreateGroupMenu(d, 'Grp1')->GetStringValue(reference);
        EXPECT_EQ(StdOfSString(reference), "Reference");
        // The two entries are "(No specified group)" and "Reference". Paris, the group being
        // edited, must not be offered as its own reference.
        EXPECT_EQ(CreateGroupItems(CreateGroupMenu(d, 'Grp1')).size(), 2u) << "the edited group is no reference";
        EXPECT_EQ(d.FindPaneByID('GLiv')->GetValue(), 1);
        EXPECT_FALSE(d.FindPaneByID('ChgW')->IsVisible());
        // Any change would do to bring up the warning. This value never reaches the group, because
        // the row is removed in the next answer.
        CreateGroupSetText(d, 'VL12', "8");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('ChgW')->IsVisible());
        // The second row goes; the first now takes tube 2 only.
        return 'Fewr';
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('Atr2')->IsVisible());
        // Removing a row must clear its keyword and value as well as hide it. The single criterion
        // counted after Apply depends on nothing being left in the hidden row.
        EXPECT_EQ(CreateGroupMenu(d, 'Atr2')->GetValue(), 1);
        EXPECT_TRUE(CreateGroupFieldOf(d, 'VL12').empty());
        CreateGroupMenu(d, 'Atr1')->SetStringValue(SString("TUBE"));
        // Sample A has TUBE 1 and sample B has TUBE 2, so the changed row takes only B.
        CreateGroupSetText(d, 'VL11', "2");
        // Item 1 is "(No specified group)", so Apply has to empty the reference name that the
        // group had before.
        CreateGroupMenu(d, 'Grp1')->SetValue(1);
        CreateGroupSetText(d, 'GrNm', "Tube 2");
        return 'EdtF';
    });
    Run(ws, g);
    EXPECT_EQ(StdOfSString(g->GetName()), "Tube 2");
    EXPECT_FALSE(g->ContainsSample(a));
    EXPECT_TRUE(g->ContainsSample(b));
    const GroupAttributes* now = g->GetAttributes();
    ASSERT_EQ(now->nCriteria, 1);
    EXPECT_TRUE(now->refGroupName.IsEmpty());
    // The setting stays on although the reference group was taken away in the same step.
    EXPECT_EQ(now->synchronized, 1);
    EXPECT_EQ(now->stainMismatch, 0) << "carried unchanged";
    // The dialog opened with two rows for the two criteria; 'Fewr' left one, and that is the
    // number remembered.
    EXPECT_EQ(FCreateGroupDlog::GetRememberedRows(), 1);
}

// More than four criteria cannot be shown: a failed check, no dialog.
TEST_F(CreateGroupDlogTest, AGroupOfFiveCriteriaFailsItsCheckWhenOpened)
{
    FWorkspace ws;
    SString name("Five");
    FGroup* g = ws.CreateNewGroup(name);
    ASSERT_NE(g, nullptr);
    GroupAttributes rules;
    FGroup::InitAttributes(rules);
    // Four criteria are the most the dialog can show, so five is the smallest number that must
    // fail.
    for (SInt32 i = 0; i < 5; ++i)
        rules.criteria.InsertItem(i, group_test::MakeCriterion(kConnectorAnd, kCriterionEquals, "K", "v"));
    rules.nCriteria = 5;
    g->CopyAttributes(&rules);
    // No answer is queued, because the exception has to come before the dialog asks for one.
    EXPECT_THROW(Run(ws, g), LException);
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    // The expression is compared as text, so renaming the variable or the constant in the dialog's
    // check also requires a change here.
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "attr->nCriteria <= kNCriteria");
}

// All Samples: only colour and style; its sections closed, its name fixed,
// and nothing remembered from it.
TEST_F(CreateGroupDlogTest, AllSamplesChangesOnlyColourAndStyle)
{
    FWorkspace ws;
    FSample* a = Add(ws, "A", {{"SITE", "Paris"}});
    FGroup* all = ws.GetAllSamplesGroup();
    ASSERT_NE(all, nullptr);
    // The name is noted beforehand so that it can be compared after Apply.
    const std::string name = StdOfSString(all->GetName());
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('AllH')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('GrNm')->IsEnabled());
        EXPECT_FALSE(d.FindPaneByID('Live')->IsEnabled());
        EXPECT_FALSE(d.FindPaneByID('GLiv')->IsEnabled());
        for (PaneIDT id : {PaneIDT('Box1'), PaneIDT('Box2'), PaneIDT('Box3')}) EXPECT_FALSE(d.FindPaneByID(id)->IsVisible());
        for (PaneIDT id : {PaneIDT('Tri1'), PaneIDT('Tri2'), PaneIDT('Tri3')}) EXPECT_FALSE(d.FindPaneByID(id)->IsEnabled());
        EXPECT_TRUE(d.FindPaneByID('EdtF')->IsEnabled());
        d.FindPaneByID(110)->SetValue(2);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "group-dialog-all-samples.png").string().c_str()));
        return 'EdtF';
    });
    Run(ws, all);
    EXPECT_EQ(all->GetStyle(), 2);
    EXPECT_EQ(StdOfSString(all->GetName()), name);
    EXPECT_TRUE(all->ContainsSample(a));
    // Zero means that no section is recorded as closed. The three sections were shown closed here
    // only because of the group, and that must not carry over to the next dialog.
    EXPECT_EQ(ws.WorkspacePreferences()->GetPreferenceSource(WS_GroupDisclosureState)->WS_GroupDisclosureState, 0);
}

// Folding a section moves everything below it by the box's height; rows
// grow the criteria box by the row distance; the closed sections, the rows
// and 'Keep' are there again next time.
TEST_F(CreateGroupDlogTest, SectionsFoldRowsGrowAndBothAreRemembered)
{
    FWorkspace ws;
    Add(ws, "A", {{"SITE", "Paris"}});
    SInt32 box1 = 0, tri2 = 0, help = 0, rowStep = 0, box2 = 0;
    // Positions and heights are measured in the untouched dialog, and every later expectation is
    // worked out from them, so a changed layout does not break the test.
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        box1 = CreateGroupHeight(d.FindPaneByID('Box1'));
        tri2 = CreateGroupTop(d, 'Tri2');
        help = CreateGroupTop(d, 'Help');
        // Row 2 is still hidden at this point, but it already has its place, so the distance
        // between the rows can be measured.
        rowStep = CreateGroupTop(d, 'Atr2') - CreateGroupTop(d, 'Atr1');
        box2 = CreateGroupHeight(d.FindPaneByID('Box2'));
        // Setting the triangle to 0 and returning its message together stand for a click on it.
        d.FindPaneByID('Tri1')->SetValue(0);
        return 'Tri1';
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('Box1')->IsVisible());
        // For example, with a box 80 high and 'Tri2' at 200, the triangle must now be at 120, and
        // 'Help' must have moved up by the same 80.
        EXPECT_EQ(CreateGroupTop(d, 'Tri2'), tri2 - box1);
        EXPECT_EQ(CreateGroupTop(d, 'Help'), help - box1);
        return 'More';
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Atr2')->IsVisible());
        EXPECT_EQ(CreateGroupHeight(d.FindPaneByID('Box2')), box2 + rowStep);
        // The two shifts add up: the folded box still takes its height away while the second row
        // adds one row distance.
        EXPECT_EQ(CreateGroupTop(d, 'Help'), help - box1 + rowStep);
        return 'More';
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        d.FindPaneByID('Keep')->SetValue(1);
        // The dialog is cancelled on purpose: folded sections, rows and 'Keep' must be remembered
        // even when no group is made.
        return 'Canc';
    });
    Run(ws, nullptr);
    // The state was 0 with every section open, and closing the first one alone gives 1.
    EXPECT_EQ(ws.WorkspacePreferences()->GetPreferenceSource(WS_GroupDisclosureState)->WS_GroupDisclosureState, 1);
    // One row at the start and 'More' twice make three.
    EXPECT_EQ(FCreateGroupDlog::GetRememberedRows(), 3);
    EXPECT_TRUE(FCreateGroupDlog::GetRememberedKeepOpen());

    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('Box1')->IsVisible());
        EXPECT_EQ(d.FindPaneByID('Tri1')->GetValue(), 0);
        EXPECT_TRUE(d.FindPaneByID('Atr3')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Atr4')->IsVisible());
        EXPECT_EQ(d.FindPaneByID('Keep')->GetValue(), 1);
        // Three rows are two more than the one row that was measured, hence two row distances; the
        // first section is still folded, so its height stays subtracted.
        EXPECT_EQ(CreateGroupTop(d, 'Help'), help - box1 + 2 * rowStep);
        d.FindPaneByID('Tri1')->SetValue(1);
        return 'Tri1';
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Box1')->IsVisible());
        // Opening the section gives back only the box's height. The two extra rows remain.
        EXPECT_EQ(CreateGroupTop(d, 'Help'), help + 2 * rowStep);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "group-dialog-three-rows.png").string().c_str()));
        return 'Canc';
    });
    Run(ws, nullptr);
    EXPECT_EQ(ws.WorkspacePreferences()->GetPreferenceSource(WS_GroupDisclosureState)->WS_GroupDisclosureState, 0);
}

// Each triangle folds its own section: the panes below it, the border and
// the window give up the box's height; the criteria triangle does nothing
// while the formula stands in the rows' place.
TEST_F(CreateGroupDlogTest, EachTriangleFoldsItsSectionAndTheWindowWithIt)
{
    FWorkspace ws;
    struct Case {
        // The pane named last is the one that follows the section. Below the third section that is
        // a box, as there is no further triangle.
        PaneIDT triangle, box, below;
    } cases[] = {{'Tri1', 'Box1', 'Tri2'}, {'Tri2', 'Box2', 'Tri3'}, {'Tri3', 'Box3', 'Box4'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        StDialogHandler::PrepareAnswer([&c](LWindow& d) -> MessageT {
            const SInt32 height = CreateGroupHeight(d.FindPaneByID(c.box));
            const SInt32 below = CreateGroupTop(d, c.below), help = CreateGroupTop(d, 'Help');
            const SInt32 border = CreateGroupHeight(d.FindPaneByID('Brdr'));
            Rect window{};
            d.GetGlobalBounds(window);
            d.FindPaneByID(c.triangle)->SetValue(0);
            // Queued from within the running answer, because its expectations depend on
            // measurements just taken. They must be captured by value: the locals of this answer
            // are gone by the time the inner one runs.
            StDialogHandler::PrepareAnswer([=](LWindow& d2) -> MessageT {
                EXPECT_FALSE(d2.FindPaneByID(c.box)->IsVisible());
                EXPECT_EQ(CreateGroupTop(d2, c.below), below - height);
                EXPECT_EQ(CreateGroupTop(d2, 'Help'), help - height);
                EXPECT_EQ(CreateGroupHeight(d2.FindPaneByID('Brdr')), border - height);
                Rect now{};
                d2.GetGlobalBounds(now);
                EXPECT_EQ(now.bottom - now.top, window.bottom - window.top - height);
                // The section is opened again before cancelling. Closed sections are remembered
                // even after a cancel, so otherwise the next case would begin with a different
                // layout.
                d2.FindPaneByID(c.triangle)->SetValue(1);
                return MessageT(c.triangle);
            });
            StDialogHandler::PrepareAnswer([=](LWindow& d2) -> MessageT {
                EXPECT_TRUE(d2.FindPaneByID(c.box)->IsVisible());
                EXPECT_EQ(CreateGroupTop(d2, 'Help'), help);
                return 'Canc';
            });
            return MessageT(c.triangle);
        });
        Run(ws, nullptr);
    }
    // The formula in place of the rows: 'Tri2' changes nothing.
    StDialogHandler::PrepareAnswer('Form');
    // Switching to the formula asks for confirmation, so the reply is queued in advance.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    SInt32 help = 0;
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        help = CreateGroupTop(d, 'Help');
        d.FindPaneByID('Tri2')->SetValue(0);
        return 'Tri2';
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('BoxF')->IsVisible());
        // The triangle was set to 0 in the answer before; the dialog must put it back to 1 as well
        // as leave the layout alone.
        EXPECT_EQ(d.FindPaneByID('Tri2')->GetValue(), 1);
        EXPECT_EQ(CreateGroupTop(d, 'Help'), help);
        return 'Canc';
    });
    Run(ws, nullptr);
    EXPECT_EQ(ws.WorkspacePreferences()->GetPreferenceSource(WS_GroupDisclosureState)->WS_GroupDisclosureState, 0);
}

// Converting rows with an any-keyword criterion asks until agreed once;
// cancelling leaves rows and formula alone; agreeing drops it with its
// connector. The formula section then takes the rows' place at four rows.
TEST_F(CreateGroupDlogTest, AnAnyKeywordCriterionIsDroppedOnlyOnceAgreed)
{
    FWorkspace ws;
    Add(ws, "A", {{"CD4", "5"}, {"CD8", "20"}});
    // Fills three rows: any keyword with "x", CD4 with 5, and, joined by Or, CD8 with 10. It is
    // kept as a named lambda because both runs of this test use it.
    auto fillRows = [](LWindow& d) -> MessageT {
        SPopupMenu* first = CreateGroupMenu(d, 'Atr1');
        first->AppendMenu(SString(kMatchAnyKeywordAttribute), true);
        // The maximum has to follow the item count, so that the entry just appended lies within
        // the menu's range and can be selected.
        first->SetMaxValue(first->CountMenuItems());
        first->SetStringValue(SString(kMatchAnyKeywordAttribute));
        CreateGroupSetText(d, 'VL11', "x");
        CreateGroupMenu(d, 'Atr2')->SetStringValue(SString("CD4"));
        CreateGroupSetText(d, 'VL12', "5");
        d.FindPaneByID('And3')->SetValue(kConnectorOr);
        CreateGroupMenu(d, 'Atr3')->SetStringValue(SString("CD8"));
        // Comparison 3 is the one that appears as ">" in the converted formula.
        d.FindPaneByID('Cmp3')->SetValue(3);
        CreateGroupSetText(d, 'VL13', "10");
        return 'Form';
    };
    // The any-keyword row goes together with the connector between it and the CD4 row. What is
    // left is CD4, the Or from the third row, and CD8.
    const std::string converted = "(<Keyword CD4> = 5) | (<Keyword CD8> > 10)";
    StDialogHandler::PrepareAnswer('More');
    StDialogHandler::PrepareAnswer('More');
    StDialogHandler::PrepareAnswer(fillRows);
    // Each attempt asks two questions: whether to convert, then whether to drop the any-keyword
    // criterion. Here the first is accepted and the second is cancelled.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    TheNotificationDouble().confirmAnswers.Push(UInt32('Canc'));
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Box2')->IsVisible());
        EXPECT_TRUE(CreateGroupFieldOf(d, 'Edit').empty());
        return 'Form';
    });
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('Box2')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Tri2')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('BoxF')->IsVisible());
        EXPECT_EQ(CreateGroupFieldOf(d, 'Edit'), converted);
        // The formula box below the sections above, at its full height.
        SPoint32 formula{}, help{};
        d.FindPaneByID('BoxF')->GetFrameLocation(formula);
        d.FindPaneByID('Help')->GetFrameLocation(help);
        EXPECT_GT(help.v, formula.v + CreateGroupHeight(d.FindPaneByID('BoxF')));
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "group-dialog-formula.png").string().c_str()));
        return 'Canc';
    });
    Run(ws, nullptr);
    // Two attempts with two questions each make four. Those at indexes 1 and 3 are the ones about
    // the any-keyword criterion, so it was asked again after being cancelled. The count relies on
    // no agreement being remembered when the test starts.
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 4u);
    EXPECT_NE(TheNotificationDouble().confirmations[1].message.find("Any Keyword"), std::string::npos);
    EXPECT_NE(TheNotificationDouble().confirmations[3].message.find("Any Keyword"), std::string::npos);
    EXPECT_EQ(FCreateGroupDlog::GetRememberedRows(), 1) << "the formula leaves the remembered rows";

    // Agreed once, never asked again while the program runs.
    StDialogHandler::PrepareAnswer('More');
    // Two rows have to be added again, because the run with the formula left the remembered number
    // at one.
    StDialogHandler::PrepareAnswer('More');
    StDialogHandler::PrepareAnswer(fillRows);
    // Only one reply is queued this time, for the conversion itself.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        EXPECT_EQ(CreateGroupFieldOf(d, 'Edit'), converted);
        return 'Canc';
    });
    Run(ws, nullptr);
    // The four from the first run and one more: the question about the criterion was not asked.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 5u);
}

// The keyword and function menus insert into the formula; a formula that
// does not parse holds the button and shows its message until corrected.
TEST_F(CreateGroupDlogTest, FormulaMenusInsertAndABadFormulaHoldsTheButton)
{
    FWorkspace ws;
    // The keyword contains ">", the character that also closes a keyword reference, so the test
    // covers how such a name is written in a formula.
    Add(ws, "A", {{"A>B", "1"}});
    // Straight to the formula: no rows chosen, only the switch.
    StDialogHandler::PrepareAnswer('Form');
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('BoxF')->IsVisible());
        SPopupMenu* keys = CreateGroupMenu(d, 'KeyV');
        EXPECT_EQ(keys->SetStringValue(SString("A>B")) > 1, true);
        return 'KeyV';
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        // The ">" inside the name is doubled, so A>B becomes A>>B and the single ">" after it ends
        // the reference. A space is put on either side of the inserted text.
        EXPECT_EQ(CreateGroupFieldOf(d, 'Edit'), " <Keyword A>>B> ");
        EXPECT_EQ(d.FindPaneByID('KeyV')->GetValue(), 1);
        // With a valid name given, the formula is the only thing left that can hold the button.
        CreateGroupSetText(d, 'GrNm', "Formula");
        // Broken in two ways: the parenthesis is never closed and nothing follows the equals sign.
        CreateGroupSetText(d, 'Edit', "(<Keyword A>>B> = ");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('NewF')->IsEnabled());
        EXPECT_FALSE(CreateGroupPaneText(d.FindPaneByID('AHlp')).empty());
        CreateGroupSetText(d, 'Edit', "<Keyword A>>B> = 1");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('NewF')->IsEnabled());
        EXPECT_TRUE(CreateGroupPaneText(d.FindPaneByID('AHlp')).empty());
        SPopupMenu* functions = CreateGroupMenu(d, 'FxnP');
        EXPECT_GT(functions->SetStringValue(SString("& (And)")), 1);
        return 'FxnP';
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_NE(CreateGroupFieldOf(d, 'Edit').find(" & "), std::string::npos);
        EXPECT_EQ(d.FindPaneByID('FxnP')->GetValue(), 1);
        // Replaces the text that now holds the inserted operator with a complete formula, which
        // the created group must store character for character.
        CreateGroupSetText(d, 'Edit', "<Keyword A>>B> = 1");
        return 'NewF';
    });
    Run(ws, nullptr);
    FGroup* g = Group(ws, "Formula");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(StdOfSString(g->GetAttributes()->criteriaFormula), "<Keyword A>>B> = 1");
    EXPECT_EQ(g->GetAttributes()->live, 1) << "a formula group may be live";
    // The one sample has the value 1 for A>B, so a count of 1 shows that the formula, doubled ">"
    // included, is evaluated and not just stored.
    EXPECT_EQ(g->GetCount(), 1);
}

// Black with the plain style: the notice once per dialog; another colour or
// style: none.
TEST_F(CreateGroupDlogTest, PlainBlackIsNoticedOnce)
{
    FWorkspace ws;
    struct Case {
        RGBColor color;
        SInt32 style;
        size_t notices;
    } cases[] = {
        {{0, 0, 0}, 1, 1},
        {{0, 0, 0}, 2, 0},
        {{65535, 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Emptied for each case, since the notices are counted and would otherwise add up over the
        // loop.
        TheNotificationDouble().Reset();
        StDialogHandler::PrepareAnswer([&c](LWindow& d) -> MessageT {
            auto* swatch = dynamic_cast<SPopUpPalette*>(d.FindPaneByID('Colr'));
            swatch->SetColor(c.color);
            const RGBColor shown = swatch->GetColor();
            // Both sides are true or false. The palette may not return the exact colour set, so
            // anything up to 1999 in all three parts counts as black, and the result must agree
            // with whether the case asked for black.
            EXPECT_EQ(shown.red <= 1999 && shown.green <= 1999 && shown.blue <= 1999,
                      c.color.red == 0) << "the palette's nearest colour";
            d.FindPaneByID(110)->SetValue(c.style);
            return msg_Nothing;
        });
        // An extra turn of the loop with nothing changed. If the notice were repeated while the
        // dialog stays open, the count would exceed 1.
        StDialogHandler::PrepareAnswer([](LWindow&) -> MessageT { return msg_Nothing; });
        StDialogHandler::PrepareAnswer('Canc');
        Run(ws, nullptr);
        EXPECT_EQ(TheNotificationDouble().notices.size(), c.notices);
    }
}
