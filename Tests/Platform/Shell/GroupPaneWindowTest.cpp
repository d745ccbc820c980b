// The groups pane in the workspace window with real files (choosing a group
// shows its samples below), and the program's group dialogs: the group
// definition and the order of the groups pane.
#include "App/AppWorkspaceGroupDialogs.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"

#include <filesystem>
#include <set>
#include <string>
#include "Tests/Support/TestHelpers.h"

namespace {

// Checks the groups pane against real files in a folder tree, and the group dialogs against
// samples that carry only keywords. The dialog tests queue their answers first and then run the
// dialog. Each answer is a function that inspects the open window, fills in fields and returns the
// message of the button to press, so the state one answer leaves behind is what the next one sees.
// After the run the tests look at the group manager, the group's membership or the returned order.
class GroupPaneWindowTest : public QyntelAppFixture {
protected:
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave answers queued; without this they
        // would go to the next test's dialog.
        StDialogHandler::ClearPreparedAnswers();
        QyntelAppFixture::TearDown();
    }
    // Walks from the list head's first child through Next(0) and compares each node's own name.
    // The result is null when no name matches, or when the match is not a group node, so callers
    // assert on it before use.
    FGroupNode* GroupRow(FWorkspace* ws, const char* name)
    {
        SString wanted(name);
        for (FAnalysisNode* n = ws->GetGroupWidget()->GetListHead()->Child(0); n != nullptr; n = n->Next(0))
            if (n->OwnName().IsEqual(wanted)) return dynamic_cast<FGroupNode*>(n);
        return nullptr;
    }
    // Collects the samples in the pane by path below the fcs folder:
    // "/data/fcs/compensation/060909.001" becomes "compensation/060909.001", the 5 being the
    // length of "/fcs/". The path must contain that part. Rows that are not sample nodes are
    // passed over, and since the result is a set, a sample listed twice counts once and the size
    // then falls short of the row count.
    static std::set<std::string> ShownSamples(FWorkspace* ws)
    {
        std::set<std::string> out;
        FSampleTwistWidget* samples = ws->GetSampleWidget();
        for (SInt32 r = 0; r < samples->CountRows(); ++r)
            if (auto* node = dynamic_cast<FSampleNode*>(samples->NodeAtRow(r))) {
                const std::string path = FSSpecPath(node->GetSample()->GetFSSpec());
                out.insert(path.substr(path.find("/fcs/") + 5));
            }
        return out;
    }
    // Goes through the widget's own cell selection with a value-initialised event, so that the
    // change of group and the refill of the samples pane come from the pane's reaction and not
    // from the test.
    static void ClickRow(FWorkspace* ws, TwistListNode* node)
    {
        SMouseDownEvent click{};
        ws->GetGroupWidget()->SelectOrDragCell(ws->GetGroupWidget()->RowOfNode(node), click);
    }
    // A sample without data with keywords, in All Samples and the outline.
    static FSample* KeywordSample(FWorkspace& ws, const char* name, const char* site)
    {
        return wssample::AddBareSample(ws, name, {{"SITE", site}}, wssample::kBareSampleListKeywords);
    }
};

}  // namespace

TEST_F(GroupPaneWindowTest, ChoosingAFolderGroupShowsItsSamplesInTheSamplesPane)
{
    const std::string data = RealDataDir();
    if (data.empty() || !std::filesystem::exists(data + "/fcs/compensation")) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    ASSERT_NE(ws->GetWindow(), nullptr);
    ws->GetWindow()->Show();
    ws->GetWindow()->Select();
    FSSpec folder{};
    ASSERT_EQ(FSPathMakeFSSpec(data + "/fcs", &folder), noErr);
    // Adding the one folder yields a group for it and another for its sub-folder, the latter named
    // with a colon between the two parts.
    ws->AddFSSpec(true, folder, nullptr);

    FGroupNode* fcs = GroupRow(ws, "fcs");
    FGroupNode* compensation = GroupRow(ws, "fcs:compensation");
    ASSERT_NE(fcs, nullptr);
    ASSERT_NE(compensation, nullptr);
    // Right after the walk the pane shows the current group's samples only,
    // though the outer folder's later files were added after its sub-folder.
    ASSERT_NE(ws->GetCurrentGroup(), nullptr);
    EXPECT_EQ(static_cast<SInt32>(ShownSamples(ws).size()), ws->GetCurrentGroup()->GetCount());
    // All Samples shows both folders' samples.
    ClickRow(ws, ws->GetAllSamplesGroup()->GetNode());
    // The plain sum holds because the two groups share no sample: the outer folder's group has
    // only the files directly in it, as the cases below check.
    EXPECT_EQ(static_cast<SInt32>(ShownSamples(ws).size()),
              fcs->GetGroup()->GetCount() + compensation->GetGroup()->GetCount());
    struct Case {
        FGroupNode* row;
        bool inCompensation;
    } cases[] = {{compensation, true}, {fcs, false}};
    // The sub-folder comes first and the outer folder second, so samples shown for the first case
    // have to be gone again in the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inCompensation ? "fcs:compensation" : "fcs");
        ClickRow(ws, c.row);
        EXPECT_EQ(ws->GetCurrentGroup(), c.row->GetGroup());
        const std::set<std::string> shown = ShownSamples(ws);
        EXPECT_EQ(static_cast<SInt32>(shown.size()), c.row->GetGroup()->GetCount());
        // With no samples the loop below would pass without checking a single file.
        ASSERT_FALSE(shown.empty());
        // rfind with position 0 can match only at the start, so this asks whether the path begins
        // with "compensation/". It must be so for every file of the sub-folder's group and for no
        // file of the outer one.
        for (const std::string& file : shown)
            EXPECT_EQ(file.rfind("compensation/", 0) == 0, c.inCompensation) << file;
    }
    ClickRow(ws, compensation);
    ws->GetWindow()->Refresh();
    ws->GetWindow()->UpdatePort();
    EXPECT_TRUE(ws->GetWindow()->WriteImagePNG((ScreenshotDir() / "workspace-window-group-chosen.png").string().c_str()));
}

TEST_F(GroupPaneWindowTest, TheGroupDefinitionMakesAGroupOfTheSamplesItsKeywordRuleNames)
{
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    FSample* boston = KeywordSample(*ws, "A", "Boston");
    FSample* paris = KeywordSample(*ws, "B", "Paris");
    // Taken as a baseline because a new workspace already has groups, All Samples among them.
    const SInt32 before = ws->GetGroupMgr()->GetCount();
    AppWorkspaceGroupDialogs dialogs;

    // A name that is taken keeps the dialog open; then the rule is set.
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        dynamic_cast<LEditField*>(d.FindPaneByID('GrNm'))->SetText("All Samples");
        return 'NewF';
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Hint')->IsVisible());
        dynamic_cast<LEditField*>(d.FindPaneByID('GrNm'))->SetText("Boston");
        EXPECT_GE(dynamic_cast<SPopupMenu*>(d.FindPaneByID('Atr1'))->SetStringValue(SString("SITE")), 2);
        dynamic_cast<LEditField*>(d.FindPaneByID('VL11'))->SetText("Boston");
        return 'NewF';
    });
    dialogs.RunCreateGroupDialog(ws);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    // Exactly one more: the attempt with the taken name must not have left a group behind.
    ASSERT_EQ(ws->GetGroupMgr()->GetCount(), before + 1);
    SString name("Boston");
    FGroup* made = ws->GetGroupMgr()->FindByName(name);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->ContainsSample(boston));
    EXPECT_FALSE(made->ContainsSample(paris));
    EXPECT_EQ(ws->GetCurrentGroup(), made);

    // Editing: the rule changes and the membership follows.
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        // When editing, the create button is hidden and the dialog is accepted with 'EdtF'
        // instead.
        EXPECT_FALSE(d.FindPaneByID('NewF')->IsVisible());
        dynamic_cast<LEditField*>(d.FindPaneByID('VL11'))->SetText("Paris");
        dynamic_cast<LEditField*>(d.FindPaneByID('GrNm'))->SetText("Paris");
        return 'EdtF';
    });
    dialogs.RunEditGroupDialog(ws, made);
    // Editing works on the same FGroup object, so the pointer from the creation is still the one
    // to look at.
    EXPECT_EQ(Str(made->GetName()), "Paris");
    EXPECT_FALSE(made->ContainsSample(boston));
    EXPECT_TRUE(made->ContainsSample(paris));

    // Cancel changes nothing.
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        dynamic_cast<LEditField*>(d.FindPaneByID('GrNm'))->SetText("Other");
        return 'Canc';
    });
    dialogs.RunEditGroupDialog(ws, made);
    EXPECT_EQ(Str(made->GetName()), "Paris");
}

TEST_F(GroupPaneWindowTest, TheSortDialogStartsOnTheCurrentOrderAndAnswersTheChosenOne)
{
    AppWorkspaceGroupDialogs dialogs;
    // startsOn is the button that must be on when the dialog opens, chosen the one to switch on,
    // with 0 leaving the choice alone, and on the order handed back. In the last case 'Name' is
    // chosen but the dialog is cancelled, so the order handed back is 0 and not 'Name'.
    struct Case {
        SInt32 current;
        PaneIDT startsOn;
        PaneIDT chosen;
        MessageT hit;
        MessageT answer;
        PaneIDT on;
    } cases[] = {
        {kGroupSortByName, 'Name', 'Numb', 'Sort', kGroupSortOkay, 'Numb'},
        {kGroupSortByTextStyle, 'Styl', 0, 'Sort', kGroupSortOkay, 'Styl'},
        {kGroupSortBySampleCount, 'Numb', 'Name', 'Canc', kGroupSortCancel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        StDialogHandler::PrepareAnswer([c](LWindow& d) -> MessageT {
            EXPECT_EQ(d.FindPaneByID(c.startsOn)->GetValue(), 1);
            if (c.chosen != 0) d.FindPaneByID(c.chosen)->SetValue(1);
            return c.hit;
        });
        // A value that no case expects, so a dialog that left the variable untouched would fail,
        // on Cancel too.
        MessageT on = 'xxxx';
        EXPECT_EQ(dialogs.RunGroupSortDialog(c.current, on), c.answer);
        EXPECT_EQ(on, c.on);
    }
}

namespace {

// Sets the text of either kind of text pane, as the name and rule values are edit fields and the
// formula is a text view. An ID that is missing or belongs to another kind of pane is passed over
// silently, so a mistyped ID shows up only in a later check.
void GroupDlgSet(LWindow& d, PaneIDT id, const char* text)
{
    if (auto* field = dynamic_cast<LEditField*>(d.FindPaneByID(id))) field->SetText(text);
    else if (auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID(id))) view->SetText(text);
}

// Reads a pane's descriptor as a Pascal string: the first byte is the length and the characters
// follow it. The bytes 3, 'a', 'b', 'c' give "abc", and a length of 0 gives an empty string.
std::string GroupDlgText(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

// Two keyword rows, converted to a formula after confirmation; a formula
// that does not parse holds the Create button and shows the parser's
// message; 'Keep' makes two groups in one run and is remembered.
TEST_F(GroupPaneWindowTest, GroupRowsBecomeAFormulaAndKeepMakesSeveralGroups)
{
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    FSample* boston = KeywordSample(*ws, "A", "Boston");
    FSample* paris = KeywordSample(*ws, "B", "Paris");
    FSample* rome = KeywordSample(*ws, "C", "Rome");
    // Starts from an empty record, so that the single confirmation counted after the run is the
    // one this dialog asked for.
    TheNotificationDouble().Reset();
    AppWorkspaceGroupDialogs dialogs;

    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        // The dialog opens with one keyword row, so there is none to take away; 'More' adds the
        // second row that the next answer fills in.
        EXPECT_FALSE(d.FindPaneByID('Atr2')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Fewr')->IsEnabled());
        EXPECT_EQ(d.FindPaneByID(110)->GetValue(), 3);
        // Dark blue, as near (0, 0, 50000) as the swatch's palette comes.
        const RGBColor blue = dynamic_cast<SPopUpPalette*>(d.FindPaneByID('Colr'))->GetColor();
        EXPECT_TRUE(blue.red == 0 && blue.green == 0 && blue.blue > 40000);
        return 'More';
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Atr2')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('And2')->IsVisible());
        dynamic_cast<SPopupMenu*>(d.FindPaneByID('Atr1'))->SetStringValue(SString("SITE"));
        GroupDlgSet(d, 'VL11', "Boston");
        // The connector between the rows decides the operator in the formula: this choice becomes
        // the | between the two bracketed terms checked in the next answer.
        d.FindPaneByID('And2')->SetValue(kConnectorOr);
        dynamic_cast<SPopupMenu*>(d.FindPaneByID('Atr2'))->SetStringValue(SString("SITE"));
        GroupDlgSet(d, 'VL12', "Rome");
        return 'Form';
    });
    // Queued before the dialog runs, because 'Form' asks for confirmation in the middle of the
    // run, between the second and third answers.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('Box2')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('BoxF')->IsVisible());
        const std::string formula = dynamic_cast<LTextEditView*>(d.FindPaneByID('Edit'))->GetText();
        EXPECT_EQ(formula, "(<Keyword SITE> = \"Boston\") | (<Keyword SITE> = \"Rome\")");
        // A formula that does not parse: no Create, the message shows.
        GroupDlgSet(d, 'Edit', "(<Keyword SITE> = ");
        GroupDlgSet(d, 'GrNm', "Boston or Rome");
        d.FindPaneByID('Keep')->SetValue(1);
        // Keeps the dialog open without pressing a button, so the next answer can see how the
        // button and the message responded to the broken formula.
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_FALSE(d.FindPaneByID('NewF')->IsEnabled());
        EXPECT_FALSE(GroupDlgText(d.FindPaneByID('AHlp')).empty());
        GroupDlgSet(d, 'Edit', "(<Keyword SITE> = \"Boston\") | (<Keyword SITE> = \"Rome\")");
        return 'NewF';
    });
    // With 'Keep' on, creating the first group leaves the dialog open. The message is gone and the
    // name is empty, so the second group needs a name of its own.
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(GroupDlgText(d.FindPaneByID('AHlp')).empty());
        EXPECT_TRUE(d.FindPaneByID('GrNm')->IsVisible());
        EXPECT_TRUE(dynamic_cast<LEditField*>(d.FindPaneByID('GrNm'))->GetText().empty()) << "kept open, name empty";
        GroupDlgSet(d, 'GrNm', "Rome too");
        GroupDlgSet(d, 'Edit', "<Keyword SITE> = \"Rome\"");
        return 'NewF';
    });
    // Creating a group does not end the dialog while 'Keep' is on, so the run has to be closed by
    // Cancel; the two groups already made stay, as the lookups below show.
    StDialogHandler::PrepareAnswer('Canc');
    dialogs.RunCreateGroupDialog(ws);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 1u);

    SString both("Boston or Rome"), rome1("Rome too");
    FGroup* made = ws->GetGroupMgr()->FindByName(both);
    FGroup* second = ws->GetGroupMgr()->FindByName(rome1);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(made->ContainsSample(boston));
    EXPECT_TRUE(made->ContainsSample(rome));
    EXPECT_FALSE(made->ContainsSample(paris));
    // The group's membership now rests on the formula alone, and none of the keyword rows it was
    // converted from remain as criteria.
    EXPECT_EQ(made->GetAttributes()->nCriteria, 0);
    // Rome is in both groups: a sample may belong to several at once.
    EXPECT_TRUE(second->ContainsSample(rome));
    EXPECT_FALSE(second->ContainsSample(boston));

    // The next dialog opens with 'Keep' on; cancelling the conversion
    // leaves the rows.
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_EQ(d.FindPaneByID('Keep')->GetValue(), 1);
        return 'Form';
    });
    // This refuses the conversion only. The group dialog itself stays open and is cancelled by the
    // answer after it.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Canc'));
    StDialogHandler::PrepareAnswer([](LWindow& d) -> MessageT {
        EXPECT_TRUE(d.FindPaneByID('Box2')->IsVisible());
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "group-definition-dialog.png").string().c_str()));
        return 'Canc';
    });
    dialogs.RunCreateGroupDialog(ws);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
}
