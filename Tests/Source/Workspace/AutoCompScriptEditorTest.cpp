// The automatic-compensation script editor driven with prepared answers:
// scripts created, edited, read back, refused while invalid and deleted;
// parameter rows added and removed; the menus of the value and gate fields
// and of the run menu on the compensation controls (skipped without the
// real test data); the text the editor writes through the workspace's binary
// and XML forms; the command that opens it. A picture of the dialog as
// <build>/screenshots/auto-compensation-script-editor.png.
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/UI/Platforms/Compensation/UScriptEditorWindows.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/WorkspaceWindow/UWorkspaceCompCommands.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace graphdlgtest;

namespace {

// Takes the length from the string rather than from a terminator, so comparisons see the whole
// text, and a failed expectation prints it in readable form.
std::string ScriptEdStr(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

// Mirrors the dialog's numbering: ten IDs per row, with slot 1 the caption, 2 the keyword pop-up,
// 3 the value, 4 the positive gate and 5 the negative gate. Row 1, slot 3 is kRowBase + 13. A slot
// of 10 or more would land in the next row.
PaneIDT RowPane(SInt32 row, SInt32 slot) { return FAutoCompensation::kRowBase + 10 * row + slot; }

std::string RowCaption(LWindow& d, SInt32 row)
{
    auto* caption = dynamic_cast<SCaption*>(d.FindPaneByID(RowPane(row, 1)));
    if (caption == nullptr) return "<none>";
    SString text;
    caption->GetDescriptor(text);
    return ScriptEdStr(text);
}

// Reads the items from 1, as the menu counts them, and a null menu gives an empty list. Separators
// come back as "-" and keep their place, so an expected list also shows which number GDlgSet
// needs: the first script, after two commands and a separator, is item 4.
std::vector<std::string> MenuItems(LWindow& d, PaneIDT id)
{
    std::vector<std::string> out;
    auto* menu = GDlgPane<SPopupMenu>(d, id);
    for (SInt32 i = 1; menu != nullptr && i <= menu->CountMenuItems(); ++i) {
        SString text;
        menu->GetMenuItemText(static_cast<short>(i), text);
        out.push_back(ScriptEdStr(text));
    }
    return out;
}

// A step that types into a field and answers the field's message.
StDialogHandler::AnswerFunc TypeInto(PaneIDT id, const char* text)
{
    // The lambda keeps the pointer, not the characters, and runs only once the dialog is open. The
    // text must therefore live until EditScript returns, which string literals do.
    return [id, text](LWindow& d) {
        GDlgType(d, id, text);
        // The pane ID doubles as the message, so this step suits only fields where the two are
        // equal. The row-removal test checks that renumbered rows keep them so.
        return static_cast<MessageT>(id);
    };
}

// A step that chooses a pop-up's item by its text and answers its message.
StDialogHandler::AnswerFunc ChooseIn(PaneIDT id, const char* text)
{
    return [id, text](LWindow& d) {
        GDlgChoose(d, id, text);
        return static_cast<MessageT>(id);
    };
}

// The runs asked of the scripts.
class RecordingScripts : public FAutoCompensation {
public:
    using FAutoCompensation::FAutoCompensation;
    // Stands in for a real run: nothing is compensated, and the call is kept as name|set|mode, for
    // example "Sets|060909.003|5". The 7 is just a recognisable result that the RunAllScripts
    // check looks for.
    SInt32 RunScript(SString& name, SString& setName, SInt32 mode) override
    {
        runs.push_back(ScriptEdStr(name) + "|" + ScriptEdStr(setName) + "|" + std::to_string(mode));
        return 7;
    }
    std::vector<std::string> runs;
};

// Valid as it stands, with both rows full. Each row has its own gate names, so a test can tell
// from the stored text which row an edit touched.
const char* const kTwoRows =
    "<Script name=\"Two\" overrideCompensation=\"0\">"
    "<ParameterDefinition parameterName=\"FL1-H\" searchKeyword=\"TUBE\" searchValue=\"1\" positiveGate=\"P1\" "
    "negativeGate=\"N1\"/>"
    "<ParameterDefinition parameterName=\"FL2-H\" searchKeyword=\"TUBE\" searchValue=\"2\" positiveGate=\"P2\" "
    "negativeGate=\"N2\"/></Script>";

// Holds a workspace and a script editor whose dialog is driven from a queue. A test first queues
// its steps, then calls EditScript, which takes them in order until one closes the dialog. Tests
// can also seed scripts directly with SetScript and read the results back through Scripts and
// ScriptText.
class ScriptEditorTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        TheNotificationDouble().Reset();
        TheNameQuestionDouble().Reset();
        TheURLOpenDouble().Reset();
        mApp = std::make_unique<LApplication>();
        // The queue is static and so shared by all tests in the process; steps left by an earlier
        // test must go before this one queues its own.
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        mWorkspace = std::make_unique<FWorkspace>();
        // These two fill the keyword menus of the tests that load no controls. The menus list them
        // as PANEL, TUBE, although they are added the other way round.
        mWorkspace->AddKeyword(SString("TUBE"), SString("1"));
        mWorkspace->AddKeyword(SString("PANEL"), SString("A"));
        mScripts = std::make_unique<RecordingScripts>(mWorkspace.get());
    }
    void TearDown() override
    {
        // A step still queued means the dialog closed sooner than the test planned, so its later
        // expectations never ran. The count has to be taken before the queue is cleared.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The scripts and the nodes were both built on the raw workspace pointer, so they go first
        // and the workspace last.
        mScripts.reset();
        for (FSampleNode* n : mNodes) n->Delete();
        mNodes.clear();
        mWorkspace.reset();
        TheNotificationDouble().Reset();
        TheNameQuestionDouble().Reset();
        AppWindowsTest::TearDown();
        mApp.reset();
    }

    // A sample of a few events with these parameters.
    void AddSynthetic(std::initializer_list<std::pair<const char*, const char*>> parameters)
    {
        // The sample has parameters but comes from no file. It is there so that the 'AddC' menu
        // has names to offer; rows read from a stored script appear without any sample.
        auto* sample = new FSample(mWorkspace.get());
        GDlgAddParameters(*sample, parameters);
        mNodes.push_back(new FSampleNode(sample, SString("synthetic"), mWorkspace.get()));
        mWorkspace->GetSampleMgr()->Add(sample);
    }

    // The compensation controls; false without the real test data.
    bool LoadControls()
    {
        // Without a data directory this stays empty, and the first pass of the loop then returns
        // false.
        const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs/compensation/";
        for (int i = 1; i <= 5; ++i) {
            // The single digit completes a three-digit extension, giving 060909.001 to 060909.005.
            // The pattern holds only while i stays below 10.
            const std::string path = dir + "060909.00" + std::to_string(i);
            if (dir.empty() || !std::filesystem::exists(path)) return false;
            FSSpec spec;
            FSPathMakeFSSpec(path, &spec);
            auto* sample = new FSample(spec, mWorkspace.get());
            // Cutting off the directory leaves the bare file name, such as 060909.001, as the
            // node's name.
            auto* node = new FSampleNode(sample, SString(path.substr(dir.size()).c_str()), mWorkspace.get());
            // Recorded before anything below can return false, so that TearDown deletes the node
            // even when loading stops halfway.
            mNodes.push_back(node);
            mWorkspace->GetSampleMgr()->Add(sample);
            // A file that exists but does not load counts as missing data too, and the calling
            // test then treats both cases alike.
            if (sample->Reload(true) != 0) return false;
            // Gives each control the populations that the gate menus are later expected to offer.
            wstree::AddLymphAndCD4(node, sample->GetGateMgr());
        }
        // The field menu test refers to $FIL and SAMPLE ID in its script, so the workspace is told
        // of these keywords here, each with one sample value.
        mWorkspace->AddKeyword(SString("$FIL"), SString("060909.001"));
        mWorkspace->AddKeyword(SString("$CYT"), SString("FACSCalibur"));
        mWorkspace->AddKeyword(SString("SAMPLE ID"), SString("pe"));
        return true;
    }

    std::vector<std::string> Scripts() const
    {
        std::vector<std::string> out;
        SString name, text;
        // Indexes run from 0, and the first one GetScript refuses ends the list, so no separate
        // count is needed.
        for (SInt32 i = 0; mScripts->GetScript(i, name, text); ++i) out.push_back(ScriptEdStr(name));
        return out;
    }
    std::string ScriptText(SInt32 i) const
    {
        SString name, text;
        mScripts->GetScript(i, name, text);
        return ScriptEdStr(text);
    }

    std::unique_ptr<LApplication> mApp;
    std::unique_ptr<FWorkspace> mWorkspace;
    std::unique_ptr<RecordingScripts> mScripts;
    // Raw pointers that the fixture must release: TearDown calls Delete on each one while the
    // workspace still exists.
    std::vector<FSampleNode*> mNodes;
};

}  // namespace

// A new script made in the dialog: two rows filled in, sets by disk folder,
// validation; what the editor stores, and the same dialog when it is chosen
// again.
TEST_F(ScriptEditorTest, ANewScriptIsWrittenAsTheDialogShowsItAndReadsBack)
{
    // Three parameters, of which only two get rows, so that the menus can be seen to split them:
    // FL3-H stays on offer in 'AddC' while the other two move to 'Remo'.
    AddSynthetic({{"FL1-H", ""}, {"FL2-H", ""}, {"FL3-H", ""}});
    // The name is asked for in the middle of EditScript, when the create item is chosen, so the
    // answer has to be waiting before the dialog opens.
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("Spill"));
    // Nothing in this block runs yet; PrepareAnswer only queues it. It captures by reference, so
    // whatever it uses must still exist when EditScript is called further down.
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        // No script: only the script pop-up and Done are of use.
        EXPECT_EQ(MenuItems(d, 'Scrp'), (std::vector<std::string>{"Choose...", "Create New Script...", "-"}));
        EXPECT_FALSE(GDlgEnabled(d, 'DScr'));
        EXPECT_FALSE(GDlgEnabled(d, 'Exec'));
        EXPECT_TRUE(GDlgEnabled(d, 'Done'));
        EXPECT_FALSE(GDlgEnabled(d, 'M2Ky'));
        EXPECT_EQ(MenuItems(d, 'M1Ky'), (std::vector<std::string>{"Choose...", "Disk Folder", "-", "PANEL", "TUBE"}));
        EXPECT_EQ(MenuItems(d, 'AddC'), (std::vector<std::string>{"Choose...", "Add all parameters", "FL1-H", "FL2-H",
                                                                  "FL3-H", "Universal Negative"}));
    }));
    // Item 2 is "Create New Script...", which takes the waiting name "Spill" and makes that script
    // current.
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 2));
    StDialogHandler::PrepareAnswer(ChooseIn('AddC', "FL1-H"));
    StDialogHandler::PrepareAnswer(ChooseIn('AddC', "FL2-H"));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(ScriptEdStr(mScripts->GetCurrentScriptName()), "Spill");
        EXPECT_EQ(RowCaption(d, 0), "FL1-H");
        EXPECT_EQ(RowCaption(d, 1), "FL2-H");
        EXPECT_EQ(MenuItems(d, 'AddC'),
                  (std::vector<std::string>{"Choose...", "Add all parameters", "FL3-H", "Universal Negative"}));
        EXPECT_EQ(MenuItems(d, 'Remo'), (std::vector<std::string>{"Choose...", "FL1-H", "FL2-H"}));
        EXPECT_TRUE(GDlgEnabled(d, 'DScr'));
        // New rows start with blank cells, so adding them to an empty script leaves it invalid,
        // and both running and closing with Done are held back.
        EXPECT_FALSE(GDlgEnabled(d, 'Exec')) << "rows not filled in";
        EXPECT_FALSE(GDlgEnabled(d, 'Done'));
        // The row panes where the rows go.
        Rect frame;
        d.FindPaneByID(RowPane(1, 3))->CalcLocalFrameRect(frame);
        auto* rows = GDlgPane<LView>(d, 'Cmps');
        SDimension32 image;
        rows->GetImageSize(image);
        // Each row takes 24 units and the list 4 more, so two rows make an image 52 high. The
        // scrolling area has to follow the number of rows.
        EXPECT_EQ(image.height, 2 * 24 + 4);
        EXPECT_EQ(MenuItems(d, RowPane(0, 2)), (std::vector<std::string>{"Choose...", "PANEL", "TUBE"}));
        EXPECT_EQ(d.FindPaneByID(RowPane(0, 4)) != nullptr, true);
    }));
    // Queues four steps per row, slots 2 to 5 in turn. Row 0 ends up as TUBE = 1 with Lymph/FITC+,
    // row 1 as TUBE = 2 with Lymph/PE+, and both share Lymph/neg.
    for (SInt32 row = 0; row < 2; ++row) {
        StDialogHandler::PrepareAnswer(ChooseIn(RowPane(row, 2), "TUBE"));
        StDialogHandler::PrepareAnswer(TypeInto(RowPane(row, 3), row == 0 ? "1" : "2"));
        StDialogHandler::PrepareAnswer(TypeInto(RowPane(row, 4), row == 0 ? "Lymph/FITC+" : "Lymph/PE+"));
        StDialogHandler::PrepareAnswer(TypeInto(RowPane(row, 5), "Lymph/neg"));
    }
    // The first look found the second keyword pop-up disabled, so the matching box, the first
    // keyword and the "and" box are set before a choice is made there.
    StDialogHandler::PrepareAnswer(GDlgSet('Mtch', 1));
    StDialogHandler::PrepareAnswer(ChooseIn('M1Ky', "Disk Folder"));
    StDialogHandler::PrepareAnswer(GDlgSet('MAnd', 1));
    StDialogHandler::PrepareAnswer(ChooseIn('M2Ky', "PANEL"));
    StDialogHandler::PrepareAnswer(TypeInto('K2Vl', "B"));
    // These become attributes in the stored text: 'C#ev' gives minimumEventCount, 'SScr' gives
    // haltScript, and 'OvrC' gives overrideCompensation on the script itself.
    StDialogHandler::PrepareAnswer(GDlgSet('Vali', 1));
    StDialogHandler::PrepareAnswer(TypeInto('C#ev', "250"));
    StDialogHandler::PrepareAnswer(GDlgSet('SScr', 1));
    StDialogHandler::PrepareAnswer(GDlgSet('OvrC', 1));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_TRUE(GDlgEnabled(d, 'Exec'));
        EXPECT_TRUE(GDlgEnabled(d, 'Done'));
        EXPECT_TRUE(GDlgEnabled(d, 'M2Ky'));
        EXPECT_TRUE(GDlgEnabled(d, 'EqCp'));
        // The keyword chosen in a row is offered first in every row.
        EXPECT_EQ(MenuItems(d, RowPane(1, 2)), (std::vector<std::string>{"Choose...", "TUBE", "-", "PANEL", "TUBE"}));
        EXPECT_EQ(MenuItems(d, 'Scrp'), (std::vector<std::string>{"Choose...", "Create New Script...", "-", "Spill"}));
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "auto-compensation-script-editor.png").string().c_str()));
    }));
    StDialogHandler::PrepareAnswer('Done');
    mScripts->EditScript();

    ASSERT_EQ(Scripts(), std::vector<std::string>{"Spill"});
    // The comparison is exact, so attribute order, the single space of indent and the carriage
    // returns all count. The menu text "Disk Folder" is not stored; the keyword QY_ParentDirectory
    // stands for it.
    EXPECT_EQ(ScriptText(0),
              "<Script name=\"Spill\" overrideCompensation=\"1\">\r"
              " <MatchingCriteria primaryKeyword=\"QY_ParentDirectory\" secondaryKeyword=\"PANEL\" "
              "secondaryValue=\"B\" />\r"
              " <ValidateCompensation minimumEventCount=\"250\" haltScript=\"1\" />\r"
              " <ParameterDefinition parameterName=\"FL1-H\" searchKeyword=\"TUBE\" searchValue=\"1\" "
              "positiveGate=\"Lymph/FITC+\" negativeGate=\"Lymph/neg\" />\r"
              " <ParameterDefinition parameterName=\"FL2-H\" searchKeyword=\"TUBE\" searchValue=\"2\" "
              "positiveGate=\"Lymph/PE+\" negativeGate=\"Lymph/neg\" />\r"
              "</Script>\r");

    // Chosen again: the dialog as it was left.
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 4));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgMenuText(d, 'M1Ky'), "Disk Folder");
        EXPECT_EQ(GDlgMenuText(d, 'M2Ky'), "PANEL");
        EXPECT_EQ(GDlgText(d, 'K2Vl'), "B");
        EXPECT_EQ(GDlgText(d, 'C#ev'), "250");
        EXPECT_EQ(GDlgValue(d, 'SScr'), 1);
        EXPECT_EQ(GDlgValue(d, 'OvrC'), 1);
        EXPECT_EQ(RowCaption(d, 1), "FL2-H");
        EXPECT_EQ(GDlgMenuText(d, RowPane(1, 2)), "TUBE");
        EXPECT_EQ(GDlgText(d, RowPane(1, 4)), "Lymph/PE+");
        // Asks the validity check directly, which shows that the text read back fills every cell
        // the check looks at, beyond those compared one by one above.
        EXPECT_TRUE(mScripts->CheckScriptValidity(&d));
        EXPECT_EQ(MenuItems(d, 'Remo'), (std::vector<std::string>{"Choose...", "FL1-H", "FL2-H"}));
    }));
    StDialogHandler::PrepareAnswer('Canc');
    mScripts->EditScript();
}

// Validity: every row needs keyword, value, positive gate and a negative
// gate unless a universal negative row serves it; at least two rows, three
// with the universal negative.
TEST_F(ScriptEditorTest, ValidityFollowsTheRows)
{
    // Leaves out the keyword or gate attribute altogether when its argument is blank, so the cases
    // test absent attributes rather than empty ones. The search value is always "1" and plays no
    // part in the differences.
    auto row = [](const char* name, const char* keyword, const char* pos, const char* neg) {
        std::string s = std::string("<ParameterDefinition parameterName=\"") + name + "\"";
        if (*keyword) s += std::string(" searchKeyword=\"") + keyword + "\"";
        s += " searchValue=\"1\"";
        if (*pos) s += std::string(" positiveGate=\"") + pos + "\"";
        if (*neg) s += std::string(" negativeGate=\"") + neg + "\"";
        return s + "/>";
    };
    // Each case names its fault or its special rule. The universal negative cases mark the limit:
    // with two ordinary rows beside it their blank negative gates are accepted, with one they are
    // not. That row itself needs no positive gate.
    struct Case {
        const char* what;
        std::string rows;
        bool valid;
    } cases[] = {
        {"two full rows", row("A", "TUBE", "P", "N") + row("B", "TUBE", "P", "N"), true},
        {"one row", row("A", "TUBE", "P", "N"), false},
        {"a missing negative gate", row("A", "TUBE", "P", "N") + row("B", "TUBE", "P", ""), false},
        {"a missing positive gate", row("A", "TUBE", "", "N") + row("B", "TUBE", "P", "N"), false},
        {"no keyword chosen", row("A", "", "P", "N") + row("B", "TUBE", "P", "N"), false},
        {"a keyword the menu lacks is added", row("A", "OTHER", "P", "N") + row("B", "TUBE", "P", "N"), true},
        {"universal negative serves blank negatives",
         row("Universal Negative", "TUBE", "", "N") + row("A", "TUBE", "P", "") + row("B", "TUBE", "P", ""), true},
        {"universal negative needs two more rows", row("Universal Negative", "TUBE", "", "N") + row("A", "TUBE", "P", ""),
         false},
    };
    for (const Case& c : cases) {
        // A fresh object per case holds just one script, so the script under test is item 4 every
        // time.
        mScripts = std::make_unique<RecordingScripts>(mWorkspace.get());
        mScripts->SetScript(SString("S"), SString(("<Script name=\"S\" overrideCompensation=\"0\">" + c.rows + "</Script>").c_str()));
        StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 4));
        StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
            // The check and both buttons must agree; a button that lagged behind the check would
            // let an invalid script be run or kept.
            EXPECT_EQ(mScripts->CheckScriptValidity(&d), c.valid) << c.what;
            EXPECT_EQ(GDlgEnabled(d, 'Exec'), c.valid) << c.what;
            EXPECT_EQ(GDlgEnabled(d, 'Done'), c.valid) << c.what;
        }));
        // Cancel closes the dialog whatever the state of the script. Done would be refused in the
        // invalid cases, and the dialog would go on asking for steps.
        StDialogHandler::PrepareAnswer('Canc');
        mScripts->EditScript();
    }
}

// An invalid script holds the dialog: no other script, no Done.
TEST_F(ScriptEditorTest, AnInvalidScriptCannotBeLeftOrClosed)
{
    // The order of creation sets the menu positions used below: "Two" is item 4 and "Other" item
    // 5.
    mScripts->SetScript(SString("Two"), SString(kTwoRows));
    mScripts->SetScript(SString("Other"), SString());
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 4));
    // Clearing a gate makes it invalid.
    StDialogHandler::PrepareAnswer(TypeInto(RowPane(0, 4), ""));
    // Asks for "Other" while "Two" is invalid. The editor shows its notice and puts the pop-up
    // back on item 4.
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 5));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgValue(d, 'Scrp'), 4) << "the current script chosen again";
        EXPECT_EQ(ScriptEdStr(mScripts->GetCurrentScriptName()), "Two");
        EXPECT_FALSE(GDlgEnabled(d, 'Done'));
    }));
    StDialogHandler::PrepareAnswer('Done');   // refused
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) { EXPECT_EQ(RowCaption(d, 0), "FL1-H"); }));
    StDialogHandler::PrepareAnswer('Canc');
    mScripts->EditScript();
    // Two attempts were refused but only one notice appears: the change of script is explained,
    // while Done is refused silently.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message,
              "The current script is not valid.  You can't change scripts until it is fixed or deleted.");
    // The edit that broke it was written while the turn began valid.
    const std::string stored = ScriptText(0);
    // Cancel does not undo the edit. The cleared gate has already reached the stored text, while
    // the gate of the other row is untouched.
    EXPECT_EQ(stored.find("P1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("positiveGate=\"P2\""), std::string::npos) << stored;
}

// New scripts need a name; deleting asks first.
TEST_F(ScriptEditorTest, ScriptsAreCreatedOnlyWhenNamedAndDeletedOnlyWhenConfirmed)
{
    mScripts->SetScript(SString("Two"), SString(kTwoRows));
    // The empty optional stands for a cancelled question and the two spaces for a name that is
    // blank once trimmed. Neither may create a script, and both leave the pop-up on item 1.
    TheNameQuestionDouble().answers.Push(std::optional<std::string>(), std::optional<std::string>("  "));
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 2));   // cancelled
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 2));   // blank
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgValue(d, 'Scrp'), 1);
        EXPECT_FALSE(GDlgEnabled(d, 'DScr'));
    }));
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 4));
    StDialogHandler::PrepareAnswer('DScr');   // not confirmed
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) { EXPECT_EQ(RowCaption(d, 1), "FL2-H"); }));
    StDialogHandler::PrepareAnswer('DScr');   // confirmed
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(MenuItems(d, 'Scrp'), (std::vector<std::string>{"Choose...", "Create New Script...", "-"}));
        EXPECT_EQ(RowCaption(d, 0), "<none>");
        EXPECT_FALSE(GDlgEnabled(d, 'DScr'));
        // With no script current there is nothing to be invalid, so Done is available again after
        // the deletion.
        EXPECT_TRUE(GDlgEnabled(d, 'Done'));
    }));
    StDialogHandler::PrepareAnswer('Done');
    // The answers pair up in order with the two 'DScr' steps: the first deletion is called off and
    // the second goes through. Pushing them this late is fine because no question is asked before
    // EditScript runs.
    TheNotificationDouble().confirmAnswers.Push(uint32_t('Canc'), uint32_t('Conf'));
    mScripts->EditScript();
    EXPECT_TRUE(Scripts().empty());
    EXPECT_EQ(TheNameQuestionDouble().prompts, (std::vector<std::string>{"Enter name for the new script:",
                                                                          "Enter name for the new script:"}));
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 2u);
}

// Removing a row moves the later rows up into its pane IDs and messages.
TEST_F(ScriptEditorTest, RemovingTheFirstOfThreeRowsRenumbersTheOthers)
{
    AddSynthetic({{"FL1-H", ""}, {"FL2-H", ""}, {"FL3-H", ""}});
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("Three"));
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 2));
    StDialogHandler::PrepareAnswer(ChooseIn('AddC', "FL1-H"));
    StDialogHandler::PrepareAnswer(ChooseIn('AddC', "FL2-H"));
    StDialogHandler::PrepareAnswer(ChooseIn('AddC', "FL3-H"));
    // Marks the third row with text of its own, so that the move can be followed: after the
    // removal the same text must be found in row 1.
    StDialogHandler::PrepareAnswer(TypeInto(RowPane(2, 3), "three"));
    // The row reads FL1-H, so this step also relies on the item being matched without regard to
    // case.
    StDialogHandler::PrepareAnswer(ChooseIn('Remo', "fl1-h"));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(RowCaption(d, 0), "FL2-H");
        EXPECT_EQ(RowCaption(d, 1), "FL3-H");
        EXPECT_EQ(d.FindPaneByID(RowPane(2, 1)), nullptr);
        EXPECT_EQ(GDlgText(d, RowPane(1, 3)), "three");
        auto* popup = GDlgPane<SPopupMenu>(d, RowPane(1, 2));
        // The message has to be renumbered along with the ID. If it kept the old number, a choice
        // made in this row would be handled as one made in the row below.
        EXPECT_EQ(popup->GetValueMessage(), MessageT(RowPane(1, 2)));
        auto* field = GDlgPane<SSmartEditField>(d, RowPane(1, 5));
        EXPECT_EQ(field->GetMessage(), MessageT(RowPane(1, 5)));
        SPoint32 where;
        SDimension16 size;
        field->GetFrameInSuperImage(where, size);
        // Rows are 24 apart and the field sits 3 below the top of its row, so row 1 gives 27. The
        // horizontal place belongs to the slot and does not change with the row.
        EXPECT_EQ(where.v, 24 * 1 + 3);
        EXPECT_EQ(where.h, 461);
        SDimension32 image;
        GDlgPane<LView>(d, 'Cmps')->GetImageSize(image);
        EXPECT_EQ(image.height, 2 * 24 + 4);
        EXPECT_EQ(MenuItems(d, 'Remo'), (std::vector<std::string>{"Choose...", "FL2-H", "FL3-H"}));
    }));
    // "Add all" brings the rest back, the universal negative without a
    // positive gate field.
    StDialogHandler::PrepareAnswer(GDlgSet('AddC', 2));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(RowCaption(d, 2), "FL1-H");
        EXPECT_EQ(RowCaption(d, 3), "Universal Negative");
        EXPECT_EQ(d.FindPaneByID(RowPane(3, 4)), nullptr);
        EXPECT_NE(d.FindPaneByID(RowPane(3, 5)), nullptr);
        // Every parameter and the universal negative now have a row, so there is nothing left to
        // add.
        EXPECT_FALSE(GDlgEnabled(d, 'AddC'));
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "auto-compensation-script-editor-rows.png").string().c_str()));
    }));
    StDialogHandler::PrepareAnswer('Canc');
    mScripts->EditScript();
}

// Reading: "Disk Folder" is the parent-directory keyword; a validation
// element without its attributes shows 100 events and no stop.
TEST_F(ScriptEditorTest, ScriptElementsReadIntoTheDialogWithTheirDefaults)
{
    mScripts->SetScript(SString("V"),
                        SString("<Script name=\"V\" overrideCompensation=\"0\"><MatchingCriteria "
                                "primaryKeyword=\"QY_ParentDirectory\"/><ValidateCompensation/></Script>"));
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 4));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        EXPECT_EQ(GDlgValue(d, 'Mtch'), 1);
        EXPECT_EQ(GDlgMenuText(d, 'M1Ky'), "Disk Folder");
        // The script names no secondary keyword, so the box that joins a second condition stays
        // off.
        EXPECT_EQ(GDlgValue(d, 'MAnd'), 0);
        EXPECT_EQ(GDlgValue(d, 'Vali'), 1);
        EXPECT_EQ(GDlgText(d, 'C#ev'), "100");
        EXPECT_EQ(GDlgValue(d, 'SScr'), 0);
        // No sets: the fixed items of the run menu only.
        auto* run = GDlgPane<SPopupMenu>(d, 'Exec');
        // Filled by hand here, because the test reads the menu without opening it. With no samples
        // in the workspace, no set follows the separator.
        mScripts->LoadMenuItems(run->GetMenuUtility());
        EXPECT_EQ(MenuItems(d, 'Exec'),
                  (std::vector<std::string>{"Choose sample set...", "Only uncompensated samples", "All samples", "-"}));
    }));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        // With a script current, 'Help' opens page 72 and keeps the dialog.
        (void)d;
    }));
    // This step is not the last one: the cancel queued after it is used up only if the dialog
    // stays open once the help page has been requested.
    StDialogHandler::PrepareAnswer('Help');
    StDialogHandler::PrepareAnswer('Canc');
    mScripts->EditScript();
    EXPECT_EQ(TheURLOpenDouble().opened.size(), 1u);
}

// The value and gate fields offer the controls' keyword values and
// populations; the run menu lists the sets and runs the chosen one.
TEST_F(ScriptEditorTest, FieldMenusAndRunMenuComeFromTheControls)
{
    // Comes before any step is queued, since leaving early with steps prepared would make TearDown
    // report them as unused.
    if (!LoadControls()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation");
    // The secondary condition narrows the five controls to those whose SAMPLE ID is "pe". Only
    // 060909.003 then shows up as a set, although $FIL has five values.
    mScripts->SetScript(SString("Sets"),
                        SString("<Script name=\"Sets\" overrideCompensation=\"0\"><MatchingCriteria "
                                "primaryKeyword=\"$FIL\" secondaryKeyword=\"SAMPLE ID\" secondaryValue=\"pe\"/>"
                                "<ParameterDefinition parameterName=\"FL1-H\" searchKeyword=\"$FIL\" "
                                "searchValue=\"060909.002\" positiveGate=\"Lymphocytes/CD4+\" negativeGate=\"Lymphocytes\"/>"
                                "<ParameterDefinition parameterName=\"FL2-H\" searchKeyword=\"$FIL\" "
                                "searchValue=\"060909.003\" positiveGate=\"Lymphocytes/CD4+\" negativeGate=\"Lymphocytes\"/>"
                                "</Script>"));
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 4));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        SStringArray values;
        mScripts->GetMenuStrings(RowPane(0, 3), values);
        std::vector<std::string> got;
        for (SInt32 i = 0; i < values.GetCount(); ++i) got.push_back(ScriptEdStr(*values[i]));
        EXPECT_EQ(got, (std::vector<std::string>{"060909.001", "060909.002", "060909.003", "060909.004",
                                                 "060909.005"}));
        // The array still holds the five values from the call before. Finding exactly two entries
        // afterwards shows that the call replaces the contents and does not append.
        mScripts->GetMenuStrings(RowPane(1, 4), values);
        got.clear();
        for (SInt32 i = 0; i < values.GetCount(); ++i) got.push_back(ScriptEdStr(*values[i]));
        EXPECT_EQ(got.size(), 2u);
        // A blank value offers no gates.
        GDlgType(d, RowPane(1, 3), "");
        mScripts->GetMenuStrings(RowPane(1, 5), values);
        EXPECT_EQ(values.GetCount(), 0);
        // Puts the value back, because the blank left the row incomplete, and the steps that
        // follow need a valid script both to run and to close with Done.
        GDlgType(d, RowPane(1, 3), "060909.003");
        auto* run = GDlgPane<SPopupMenu>(d, 'Exec');
        mScripts->LoadMenuItems(run->GetMenuUtility());
        EXPECT_EQ(MenuItems(d, 'Exec'), (std::vector<std::string>{"Choose sample set...", "Only uncompensated samples",
                                                                  "All samples", "-", "060909.003"}));
    }));
    // The set is the fifth item of the menu, and 5 is also the mode recorded for the run. The next
    // look checks that the pop-up has gone back to its title item.
    StDialogHandler::PrepareAnswer(ChooseIn('Exec', "060909.003"));
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) { EXPECT_EQ(GDlgValue(d, 'Exec'), 1); }));
    StDialogHandler::PrepareAnswer('Done');
    mScripts->EditScript();
    EXPECT_EQ(mScripts->runs, std::vector<std::string>{"Sets|060909.003|5"});
    // The 7 from the recording override comes through as the result. Running everything passes an
    // empty set name and the mode -1, unlike a run chosen from the menu.
    EXPECT_EQ(mScripts->RunAllScripts(), 7);
    EXPECT_EQ(mScripts->runs.back(), "Sets||-1");
}

// What the editor writes goes through the workspace's stored forms whole.
TEST_F(ScriptEditorTest, EditorTextSurvivesTheBinaryAndXMLForms)
{
    mScripts->SetScript(SString("Two"), SString(kTwoRows));
    StDialogHandler::PrepareAnswer(GDlgSet('Scrp', 4));
    // Changing one option makes the editor write its own text, so what is compared below is the
    // editor's output and not the kTwoRows literal.
    StDialogHandler::PrepareAnswer(GDlgSet('OvrC', 1));
    StDialogHandler::PrepareAnswer('Done');
    mScripts->EditScript();
    const std::string written = ScriptText(0);
    ASSERT_NE(written.find("overrideCompensation=\"1\""), std::string::npos);

    std::unique_ptr<SXMLElement> xml(mScripts->StreamToXML());
    SString xmlText;
    xml->StreamTo(xmlText);
    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(xmlText));
    // Built without a workspace, which shows that reading scripts from their stored form does not
    // depend on one.
    FAutoCompensation fromXML(nullptr);
    fromXML.StreamFromXML(&parsed);
    SString name, text;
    ASSERT_TRUE(fromXML.GetScript(0, name, text));
    EXPECT_EQ(ScriptEdStr(name), "Two");
    // The script is itself markup held inside other markup, so its quotes and angle brackets must
    // come back exactly as the editor wrote them.
    EXPECT_EQ(ScriptEdStr(text), written);
}

// The workspace's command opens the editor once the service is installed.
TEST_F(ScriptEditorTest, TheWorkspaceCommandOpensTheEditor)
{
    // Takes the service away for the length of this test, so that the command can be seen both
    // before and after the editor is installed.
    ScopedService<CompensationWindows> compensationWindowsSwap(nullptr);
    EXPECT_FALSE(WorkspaceCompCommandAvailable(mWorkspace.get(), 'ACmp'));
    InstallScriptEditorWindows();
    EXPECT_TRUE(WorkspaceCompCommandAvailable(mWorkspace.get(), 'ACmp'));
    EXPECT_TRUE(WorkspaceCompCommandAvailable(mWorkspace.get(), 'ExSc')) << "the runner comes with the editor";
    // Set only from within the dialog, and only if the script pop-up is there, so it proves that
    // the command opened this editor and did more than return.
    bool opened = false;
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) { opened = d.FindPaneByID('Scrp') != nullptr; }));
    StDialogHandler::PrepareAnswer('Canc');
    ObeyWorkspaceCompCommand(mWorkspace.get(), 'ACmp', nullptr);
    EXPECT_TRUE(opened);
}

// A layout without a pane, or with a pane of the wrong kind, fails the
// check that names the pane.
TEST_F(ScriptEditorTest, MissingOrWronglyTypedPanesFailTheirChecks)
{
    // The layouts fail at different points: no script pop-up at all, a check box in its place, and
    // finally three proper pop-ups followed by a check box where the second value field belongs.
    // The last one shows that the earlier checks passed.
    struct Case {
        const char* layout;
        const char* check;
    } cases[] = {
        {"PPob 9 'dlog' bounds=0,0,100,100 { 'pbut' id='Done' frame=0,0,40,20 }", "scriptMenu"},
        {"PPob 9 'dlog' bounds=0,0,100,100 { 'cbox' id='Scrp' frame=0,0,40,20 }", "scriptMenu"},
        {"PPob 9 'dlog' bounds=0,0,100,100 { 'gpop' id='Scrp' frame=0,0,40,20 'gpop' id='M1Ky' frame=0,20,40,20 "
         "'gpop' id='M2Ky' frame=0,40,40,20 'cbox' id='K2Vl' frame=0,60,40,20 }",
         "match2Value"},
    };
    for (const Case& c : cases) {
        // Reports pile up across cases, so the count of exactly one below needs a clean start each
        // time.
        TheFailedCheckDouble().Reset();
        std::unique_ptr<LWindow> w(BuildShownWindow(c.layout));
        ASSERT_NE(w, nullptr) << c.check;
        SXMLElement script;
        EXPECT_THROW(mScripts->StreamDialogToXML(w.get(), script), LException) << c.check;
        ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u) << c.check;
        // The report carries the text of the checked expression, so renaming that variable in the
        // editor's code means changing the expected name here as well.
        EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, c.check);
    }
    TheFailedCheckDouble().Reset();
}
