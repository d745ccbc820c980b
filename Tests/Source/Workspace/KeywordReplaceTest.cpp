// Keyword edits in bulk: reading and checking command files, carrying out
// each command on samples (in memory and the real files of the shared
// data), and the dialog that runs one search or a command file.
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/UI/Workspace/FKeyValueReplaceDialog.h"
#include "Source/Documents/Workspace/FKeywordCommands.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using KeywordMap = std::map<std::string, std::string>;

// Samples of one workspace with the given keywords, all in "All Samples".
struct KeywordSamples {
    FWorkspace workspace;
    // Kept in the order of the Add calls, which is the order the expected lists of the tests
    // follow.
    std::vector<FSample*> samples;

    FSample* Add(const char* name, const KeywordMap& keywords)
    {
        FSample* s = wssample::AddBareSample(workspace, name, keywords, wssample::kBareSampleListKeywords);
        samples.push_back(s);
        return s;
    }
};

std::string KeywordOf(FSample* s, const char* keyword)
{
    SString value;
    if (!s->GetKeywordValue(SString(keyword), value, false)) return "<none>";
    return Str(value);
}

std::vector<std::string> KeywordOfAll(const std::vector<FSample*>& samples, const char* keyword)
{
    std::vector<std::string> out;
    for (FSample* s : samples) out.push_back(KeywordOf(s, keyword));
    return out;
}

// Reads the text once, checks it, then runs the whole list on one sample after the other. Later
// rows therefore see what earlier rows did to the same sample. The interesting keywords matter to
// a Search row whose keyword cell is empty.
void RunKeywordCommands(const std::string& text, const std::vector<FSample*>& samples,
                 const std::vector<SString>& interesting = {})
{
    FKeywordCommands commands;
    commands.ReadText(text);
    std::string failure;
    // A failed ASSERT leaves just this helper, not the calling test. The caller then goes on with
    // unchanged samples, so its own expectations are likely to fail as well; the text printed here
    // is the one that explains why.
    ASSERT_TRUE(commands.Check(failure)) << failure;
    for (FSample* s : samples) commands.Execute(s, interesting);
}

class KeywordCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
};

// Cells are compared exactly, spaces included. In the third case the row splits into seven cells;
// the last three are empty or a single space and are dropped, while the empty second cell stays,
// because the position of a cell tells what it means. The value keeps the spaces around x.
TEST_F(KeywordCommandsTest, RowsAreCutAtLineEndsAndTabsKeepingEmptyCells)
{
    struct Case {
        const char* what;
        // Tabs part the cells. A row that starts with two slashes is dropped, but with spaces
        // before the slashes, or with the slashes in a later cell, the text is ordinary data.
        std::string text;
        std::vector<FKeywordCommands::Row> rows;
    } cases[] = {
        {"comments and blank rows only", "// note\tx\n \t\r\n\t\t", {}},
        {"LF, CR and CR LF", "Copy\tA\tB\nMerge\tC\tD\r\nJoin\rEndJoin",
         {{"Copy", "A", "B"}, {"Merge", "C", "D"}, {"Join"}, {"EndJoin"}}},
        {"empty cells inside stay, blank cells at the end go", "Search\t\tEquals\t x \t\t \t",
         {{"Search", "", "Equals", " x "}}},
        {"a comment must start the row", "Copy\t//A\tB\n  // not a comment",
         {{"Copy", "//A", "B"}, {"  // not a comment"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FKeywordCommands commands;
        commands.ReadText(c.text);
        EXPECT_EQ(commands.Rows(), c.rows);
    }
}

// The number in front of a failure counts the rows of a Join block too: in the last case the block
// takes rows 1 to 4, so the Search after it is number 5. A fault inside a block goes by the number
// of its Join row, even when the faulty Match is two rows further down.
TEST_F(KeywordCommandsTest, TheFirstFaultyCommandIsNamedByItsNumber)
{
    struct Case {
        // The number of records in a Join comes from its Match rows, and a Conditional holds one
        // value for each record before its keyword, operator and text. With two records, the cells
        // v and w are values and the next cell is the keyword, so an empty cell there is a blank
        // keyword. One block can collect two faults behind the same number, as when its sole Match
        // is faulty and so no Match is left.
        std::string text;
        const char* failure;   // null: sound
    } cases[] = {
        {"Search\t\tEquals\t\tbad op", nullptr},   // no keyword: any keyword, nothing else checked
        {"Copy\tA\tB\nSearch\tK\tEquals\t \tReplace Search\tx", "2: Blank search string (Search)"},
        {"Search\tK\tLike\tx\tReplace Search\ty", "1: Invalid search operator (Search)"},
        {"Search\tK\tis blank\tx\treplace keyword\ty", nullptr},
        {"Search\tK\tEquals\tx\tReplace All\ty", "1: Invalid replace operator (Search)"},
        {"Merge\tA", "1: Blank keyword name (Replace or Merge)"},
        {"Concatenate\t \t\"x", "1: Blank keyword name (Concatenate)"},
        {"Define\tA\tEquals\tx\t\tv", "1: Blank keyword name (Define)"},
        {"Define\tA\tStarts With\tx\tB\tv", "1: Invalid search operator (Define)"},
        {"Define\tA\tStarts\t\tB\tv", "1: Blank search string (Define)"},
        {"Frobnicate\tx\nCopy\tA\tB", nullptr},
        {"Copy\tA\tB\nJoin\nDefine\tS\tv\nEndJoin", "2: No Match commands (Join)"},
        {"Join\nMatch\tA\t\t1\nDefine\tS\tv\nEndJoin",
         "1: Blank keyword or value in Match (Join)No Match commands (Join)"},
        {"Join\nMatch\tA\t1\nMatch\t\t2\nDefine\tS\tv\nEndJoin", "1: Blank keyword or value in Match (Join)"},
        {"Join\nMatch\tA\t1\nEndJoin", "1: No Define or Conditional commands (Join)"},
        {"Join\nMatch\tA\t1\t2\nDefine\tS\tv\tw\nConditional\tT\tv\tw\t\tEquals\tx",
         "1: Blank conditional Keyword or value in Conditional (Join)"},
        {"Join\nMatch\tA\t1\t2\nConditional\tT\tv\tw\tK\tEqual\tx\nEndJoin",
         "1: Invalid search operator in Conditional (Join); maybe you have the wrong number of columns in the "
         "command?No Define or Conditional commands (Join)"},
        {"Join\nMatch\tA\t1\nDefine\tS\tv\nCopy\tA\tB", "1: EndJoin does not follow Defines and Conditionals (Join)"},
        {"join\nmatch\tA\t1\ndefine\tS\tv\nendjoin\nSearch\tK\tEquals\t\tReplace Search\tx",
         "5: Blank search string (Search)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FKeywordCommands commands;
        commands.ReadText(c.text);
        std::string failure;
        EXPECT_EQ(commands.Check(failure), c.failure == nullptr);
        // A sound text has no message to compare, and comparing a std::string with a null pointer
        // is undefined, hence the guard.
        if (c.failure != nullptr) {
            EXPECT_EQ(failure, c.failure);
        }
    }
}

// The replacements can be followed by hand. Searching ab in "Cab ABc" without regard to case finds
// two places and gives "CX Xc". Concatenate takes a cell that starts with a quote as literal text,
// with or without a closing quote, and other cells as keyword names, so the first sample yields
// Tube-, A1, / and tube 1 in a row.
TEST_F(KeywordCommandsTest, EachCommandChangesTheKeywordsItNames)
{
    struct Case {
        const char* what;
        std::string text;
        // The keyword read back after the run, which is the target of the command and not always
        // the one it searches.
        const char* keyword;
        // In the order one, two, three. The third sample starts without these keywords, so its
        // entry shows how a command treats a missing value: Merge and Copy write an empty value, a
        // Search for a text leaves it missing, and the blank test fills it.
        std::vector<std::string> expected;   // per sample
    } cases[] = {
        {"replace every occurrence, whatever the case", "Search\tK\tContains\tab\tReplace Search\tX", "K",
         {"CX Xc", "none", "<none>"}},
        {"replace the whole value", "Search\tK\tStarts\tca\tReplace Keyword\tnew", "K", {"new", "none", "<none>"}},
        {"blank or missing values", "Search\tB\tIsBlank\tunused\tReplace Keyword\tN/A", "B",
         {"N/A", "set", "N/A"}},
        {"a command word in any case runs", "SEARCH\tK\tequals\tNONE\treplace keyword\tsome", "K",
         {"Cab ABc", "some", "<none>"}},
        {"define on a test", "Define\tT\tEnds\t1\tOut\tyes", "Out", {"yes", "<none>", "<none>"}},
        {"define tests a missing value as empty", "Define\tMissing\tIs Blank\tx\tOut\tempty", "Out",
         {"empty", "empty", "empty"}},
        {"copy, also of a missing keyword", "Copy\tT\tK", "K", {"tube 1", "tube 2", ""}},
        {"merge only into a blank keyword", "Merge\tT\tB", "B", {"tube 1", "set", ""}},
        {"concatenate literals and values", "Concatenate\tL\t\"Tube-\"\tTUBE NAME\t\"/\tT", "L",
         {"Tube-A1/tube 1", "Tube-B2/tube 2", "Tube-/"}},
        {"an empty search text replaces nothing", "Search\tK\tContains\tx\tReplace Search\ty\n", "K",
         {"Cab ABc", "none", "<none>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Commands rewrite the samples, so each case builds its own set and does not see the
        // results of the case before.
        KeywordSamples s;
        // The value of B is a single space. It counts as blank both for the blank test and for
        // Merge, which is why this sample takes the new value while the second keeps "set".
        s.Add("one", {{"K", "Cab ABc"}, {"B", " "}, {"T", "tube 1"}, {"TUBE NAME", "A1"}});
        s.Add("two", {{"K", "none"}, {"B", "set"}, {"T", "tube 2"}, {"TUBE NAME", "B2"}});
        s.Add("three", {});
        RunKeywordCommands(c.text, s.samples);
        EXPECT_EQ(KeywordOfAll(s.samples, c.keyword), c.expected);
    }
}

// Each value column over the Match rows is one record, and a record matches when all its cells do.
// The columns are a.fcs with 1, b.fcs with 2, and a.fcs with no TUBE. Sample b meets the second
// although its name is in capitals. Sample mixed has the file of the first and the tube of the
// second, so it meets neither, and its TUBE keeps it from the third.
TEST_F(KeywordCommandsTest, AJoinSetsTheValuesOfTheFirstMatchingRecord)
{
    KeywordSamples s;
    s.Add("a", {{"$FIL", "a.fcs"}, {"TUBE", "1"}, {"CYT", "Attune"}});
    s.Add("b", {{"$FIL", "B.FCS"}, {"TUBE", "2"}, {"CYT", "LSR"}});
    s.Add("mixed", {{"$FIL", "a.fcs"}, {"TUBE", "2"}});
    s.Add("none", {});
    RunKeywordCommands("Join\n"
                "Match\t$FIL\ta.fcs\tb.fcs\ta.fcs\n"
                "Match\tTUBE\t1\t2\n"
                "Define\tStim\tLPS\tnone\n"
                "Conditional\tDose\t10\t20\t30\tCYT\tContains\tatt\n"
                "EndJoin\n"
                "Copy\tStim\tCopied",
                s.samples);
    EXPECT_EQ(KeywordOfAll(s.samples, "Stim"), (std::vector<std::string>{"LPS", "none", "<none>", "<none>"}));
    // The third record has no TUBE: a sample without the keyword matches it.
    EXPECT_EQ(KeywordOfAll(s.samples, "Dose"), (std::vector<std::string>{"10", "<none>", "<none>", "<none>"}));
    // The rows after the block still run.
    EXPECT_EQ(KeywordOfAll(s.samples, "Copied"), (std::vector<std::string>{"LPS", "none", "", ""}));
}

// An empty keyword cell stands for the keywords handed to Execute. B holds the same text as A and
// C but is not in that list, so it must keep its old value.
TEST_F(KeywordCommandsTest, ASearchWithoutKeywordGoesThroughEveryKeywordGiven)
{
    KeywordSamples s;
    s.Add("a", {{"A", "old"}, {"B", "old"}, {"C", "old"}});
    RunKeywordCommands("Search\t\tEquals\told\tReplace Keyword\tnew", s.samples, {SString("A"), SString("C")});
    EXPECT_EQ(KeywordOf(s.samples[0], "A"), "new");
    EXPECT_EQ(KeywordOf(s.samples[0], "B"), "old");
    EXPECT_EQ(KeywordOf(s.samples[0], "C"), "new");
}

// The real files of the real test data: values read from their TEXT segments.
TEST_F(KeywordCommandsTest, ACommandFileOverRealSamples)
{
    const std::string dataDir = RealDataDir();
    if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FWorkspace ws;
    std::vector<FSample*> samples;
    for (const char* name : {"FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",
                             "Yeast_B1_B01.fcs", "G11.fcs"}) {
        FSSpec spec;
        // Both steps are asserted, so a file that cannot be found or loaded ends the test before
        // its pointer is stored and handed to the commands.
        ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + name, &spec), noErr) << name;
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1) << name;
        samples.push_back(sample);
    }
    // The order of the rows shows in the results. Concatenate reads $OP before the later search
    // shortens it, so the third sample ends with BrianTeague in LABEL but BT in $OP. The $FIL in
    // the Match row is the name stored inside the file: it lacks the leading part that the first
    // file has on disk.
    RunKeywordCommands("// edits over the real files\r\n"
                "Search\t$CYT\tContains\tlsr\tReplace Search\tFortessa-\n"
                "Define\t$FIL\tStarts\tspecimen\tBatch\tEugene\n"
                "Concatenate\tLABEL\t\"Well-\tWELL ID\t\"/\"\t$OP\n"
                "Merge\t$SRC\tTUBE NAME\n"
                "search\t$OP\tEquals\tbrianteague\tReplace Keyword\tBT\n"
                "Join\n"
                "Match\t$FIL\tSpecimen_001_A1_A01.fcs\tG11.fcs\n"
                "Define\tStim\tLPS\tnone\n"
                "Conditional\tDose\t10\t20\t$CYT\tContains\tAttune\n"
                "EndJoin\n",
                samples);
    // The hyphen comes from the replacement text: taking lsr out of LSRII, whatever its case, and
    // putting "Fortessa-" in its place gives Fortessa-II. The Attune value does not contain the
    // search text and stays as read.
    EXPECT_EQ(KeywordOfAll(samples, "$CYT"),
              (std::vector<std::string>{"Fortessa-II", "Fortessa-II", "Fortessa-II",
                                        "4486521 Attune NxT Acoustic Focusing Cytometer (Lasers: BRVY)"}));
    EXPECT_EQ(KeywordOfAll(samples, "Batch"), (std::vector<std::string>{"Eugene", "Eugene", "<none>", "<none>"}));
    // The last sample has nothing to offer for WELL ID, so the part between "Well-" and the slash
    // is empty there and the rest is still written.
    EXPECT_EQ(KeywordOfAll(samples, "LABEL"),
              (std::vector<std::string>{"Well-A01/EugeneYurtsev", "Well-D06/EUGENEYURTSEVGORE", "Well-B01/BrianTeague",
                                        "Well-/Cole Urnes"}));
    EXPECT_EQ(KeywordOfAll(samples, "TUBE NAME"), (std::vector<std::string>{"A1", "D6", "B1", "NA"}));
    EXPECT_EQ(KeywordOfAll(samples, "$OP"),
              (std::vector<std::string>{"EugeneYurtsev", "EUGENEYURTSEVGORE", "BT", "Cole Urnes"}));
    EXPECT_EQ(KeywordOfAll(samples, "Stim"), (std::vector<std::string>{"LPS", "<none>", "<none>", "none"}));
    // The first sample matches the first record and gets its Stim, but its cytometer fails the
    // condition, so it gets no Dose. The last one matches the second record and passes, which
    // gives it 20.
    EXPECT_EQ(KeywordOfAll(samples, "Dose"), (std::vector<std::string>{"<none>", "<none>", "<none>", "20"}));
}

// ---- the dialog ----------------------------------------------------------------------------

class KeyValueReplaceDialogTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        InstallPopupMenuControlService();   // real menus in the dialog
        // The usage counts and the prepared answers are shared state that outlives a test. Both
        // are emptied here because the tests compare exact counts and the order of answers.
        TheTaskApplicationDouble().usage.clear();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // WELL holds 10, 9 and 9, so that a list of known values has a duplicate to drop and an
        // order in which numbers and text differ.
        s.Add("one", {{"TUBE", "Cab ABc"}, {"WELL", "10"}});
        s.Add("two", {{"TUBE", "cab"}, {"WELL", "9"}});
        s.Add("three", {{"TUBE", "x"}, {"WELL", "9"}});
    }
    void TearDown() override
    {
        // An answer still waiting means that the dialog ended earlier than the test planned. It is
        // reported here and then cleared, so that it cannot be taken by a dialog of the next test.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        AppWindowsTest::TearDown();
    }
    // Null when the pane is missing or is no popup menu; Choose checks for that before it uses the
    // result.
    static SPopupMenu* Menu(LWindow& d, PaneIDT id) { return dynamic_cast<SPopupMenu*>(d.FindPaneByID(id)); }
    static void SetText(LWindow& d, PaneIDT id, const char* text) { d.FindPaneByID(id)->SetDescriptor(SString(text).PStr()); }
    // Picks an item by its text, so that tests do not depend on its position. Positions start at
    // 1, and a result of 0 or less counts as not found. The ASSERTs work here because the function
    // returns void, but they leave only this helper: the calling answer goes on with the menu as
    // it was.
    static void Choose(LWindow& d, PaneIDT id, const char* item)
    {
        SPopupMenu* m = Menu(d, id);
        ASSERT_NE(m, nullptr);
        const long n = m->Find(SString(item));
        ASSERT_GT(n, 0) << item;
        m->SetValue(n);
    }
    // The process number in the name keeps test programs that run side by side apart. Within one
    // process the path is the same for each call, so a new text replaces the last one and a test
    // can use just one command file at a time.
    std::string WriteCommandFile(const std::string& text)
    {
        const auto path = std::filesystem::temp_directory_path() /
                          ("qy-keyword-commands-" + std::to_string(::getpid()) + ".txt");
        // Binary mode keeps the line ends as the test wrote them. The stream is a temporary, so it
        // is flushed and closed at the end of this statement, before the dialog opens the path.
        std::ofstream(path, std::ios::binary) << text;
        files.push_back(path);
        return path.string();
    }
    // Runs after TearDown, also when a test has failed. The list can hold the same path several
    // times; removing a file that is already gone just returns false.
    ~KeyValueReplaceDialogTest() override
    {
        for (const auto& f : files) std::filesystem::remove(f);
    }
    KeywordSamples s;
    std::vector<std::filesystem::path> files;
};

TEST_F(KeyValueReplaceDialogTest, TheFieldsMakeOneSearchOverTheGroup)
{
    // Both start with the opposite of what is expected, so an answer that is never called makes
    // the test fail.
    bool replaceBefore = true, replaceAfter = false;
    // Prepared answers are used in the order they were added, one for each round of the dialog. An
    // answer works on the open window and returns the message the dialog handles next. Returning
    // msg_Nothing ends the round without a command, so the next answer can see how the buttons
    // followed the new fields.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        replaceBefore = d.FindPaneByID('Repl')->IsEnabled();   // no search text yet
        Choose(d, 'KeyW', "TUBE");
        Choose(d, 'SOpe', "Contains");
        SetText(d, 'Srch', "ab");
        Choose(d, 'ROpe', "Replace Search");
        SetText(d, 'Edit', "X");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        replaceAfter = d.FindPaneByID('Repl')->IsEnabled();
        return MessageT('Repl');
    });
    // The constructor runs the dialog to its end, so the answers have to be prepared before this
    // line and the results can be read right after it.
    FKeyValueReplaceDialog dialog(&s.workspace);
    EXPECT_FALSE(replaceBefore);
    EXPECT_TRUE(replaceAfter);
    // Contains ignores case, and only the found text is replaced: "Cab ABc" has two places, "cab"
    // has one, and "x" has none.
    EXPECT_EQ(KeywordOfAll(s.samples, "TUBE"), (std::vector<std::string>{"CX Xc", "cX", "x"}));
    // The entry at 34 goes up by one for a replace made through the fields; running a command file
    // counts at 35 instead.
    EXPECT_EQ(TheTaskApplicationDouble().usage[34], 1);
    const SStringArray& favourites = FGroup::GetGlobalAttributeFavorites();
    bool remembered = false;
    // The favourites are global and may hold keywords from elsewhere, so the loop looks for TUBE
    // at any position and does not compare the whole list.
    for (SInt32 i = 0; i < favourites.GetCount(); ++i) remembered |= Str(*favourites[i]) == "TUBE";
    EXPECT_TRUE(remembered);
}

// Six answers drive one dialog. The first replaces 9 by nine and keeps the window open, the second
// and third try a replace without a keyword, the fourth and fifth run the blank test on PLATE, and
// the last closes the dialog. The replacement text is typed once and serves both runs.
TEST_F(KeyValueReplaceDialogTest, TheBlankTestEmptiesTheSearchAndKeepOpenRunsAgain)
{
    bool searchEnabled = true, replaceEnabled = false;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(d, 'KeyW', "WELL");
        SetText(d, 'Srch', "9");
        Choose(d, 'SOpe', "Equals");
        Choose(d, 'ROpe', "Replace Keyword");
        SetText(d, 'Edit', "nine");
        // With this box on, a replace does not close the dialog, so the later answers still find
        // it open.
        d.FindPaneByID('Keep')->SetValue(1);
        return MessageT('Repl');
    });
    bool replaceWithoutKeyword = true;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        d.FindPaneByID('SOpe')->SetValue(5);   // the blank test
        d.FindPaneByID('KeyW')->SetValue(1);   // "Choose..." is no keyword
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        replaceWithoutKeyword = d.FindPaneByID('Repl')->IsEnabled();
        // The message is sent although the button is disabled, which shows that the dialog itself
        // turns the command down and does not rely on the button.
        return MessageT('Repl');   // refused
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(d, 'KeyW', "PLATE");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        searchEnabled = d.FindPaneByID('Srch')->IsEnabled();
        replaceEnabled = d.FindPaneByID('Repl')->IsEnabled();
        return MessageT('Repl');
    });
    StDialogHandler::PrepareAnswer(MessageT('Canc'));
    // Has to come before the dialog is built, because the answers run inside its constructor and
    // Choose must find PLATE in the menu by then. None of the samples has a value for it.
    s.workspace.AddKeyword(SString("PLATE"), SString(""));
    FKeyValueReplaceDialog dialog(&s.workspace);
    EXPECT_FALSE(replaceWithoutKeyword);
    // The first menu item is a prompt. Had the refused replace run, its text could have ended up
    // as a keyword name.
    EXPECT_EQ(KeywordOfAll(s.samples, "Choose..."), (std::vector<std::string>{"<none>", "<none>", "<none>"}));
    EXPECT_FALSE(searchEnabled);
    EXPECT_TRUE(replaceEnabled);
    EXPECT_EQ(KeywordOfAll(s.samples, "WELL"), (std::vector<std::string>{"10", "nine", "nine"}));
    EXPECT_EQ(KeywordOfAll(s.samples, "PLATE"), (std::vector<std::string>{"nine", "nine", "nine"}));
    // Three replace messages were sent, but the refused one does not count.
    EXPECT_EQ(TheTaskApplicationDouble().usage[34], 2);
}

// The file is checked as a whole before its first command runs. In the faulty case row 1 is a
// sound Copy, yet OLD must stay missing because row 2 is wrong.
TEST_F(KeyValueReplaceDialogTest, AFaultyFileChangesNothingAndNamesItsRow)
{
    struct Case {
        const char* what;
        std::string file;   // "" = the choice is cancelled
        std::vector<std::string> tube;
        size_t notices;
        // A file that holds only comments and blank rows still counts as one use; a cancelled
        // choice or a faulty file does not.
        float uses;
    } cases[] = {
        {"faulty", "Copy\tTUBE\tOLD\nSearch\tTUBE\tEquals\tx\tReplace\ty", {"Cab ABc", "cab", "x"}, 1, 0},
        {"cancelled", "", {"Cab ABc", "cab", "x"}, 0, 0},
        {"no commands", "// nothing\n\t \n", {"Cab ABc", "cab", "x"}, 0, 1},
        {"sound", "// only\n\nsearch\tTUBE\tequals\tX\treplace keyword\tY", {"Cab ABc", "cab", "Y"}, 0, 1},
    };
    // The samples are set up once for all four cases, so the order matters: the sound file comes
    // last, as it is the one that changes TUBE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        TheTaskApplicationDouble().usage.clear();
        // An empty list of paths plays the cancelled file choice.
        TheFileDialogDouble().choices.Push(c.file.empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{WriteCommandFile(c.file)});
        StDialogHandler::PrepareAnswer(MessageT('Load'));
        FKeyValueReplaceDialog dialog(&s.workspace);
        EXPECT_EQ(KeywordOfAll(s.samples, "TUBE"), c.tube);
        // Asserted, since the message of the first notice is read below and must exist.
        ASSERT_EQ(TheNotificationDouble().notices.size(), c.notices);
        if (c.notices > 0) {
            EXPECT_EQ(TheNotificationDouble().notices[0].message,
                      "No changes were done because there is an error in the file, in row #2: Invalid replace "
                      "operator (Search)");
        }
        EXPECT_EQ(TheTaskApplicationDouble().usage[35], c.uses);
        EXPECT_EQ(KeywordOfAll(s.samples, "OLD"), (std::vector<std::string>{"<none>", "<none>", "<none>"}));
    }
}

TEST_F(KeyValueReplaceDialogTest, KnownValuesFillTheSearchField)
{
    std::vector<std::string> items;
    std::string search;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Choose(d, 'KeyW', "WELL");
        SPopupMenu* autoEnter = Menu(d, 'Auto');
        // Fills the menu for the keyword chosen just before. Without the choice of WELL there
        // would be no values of it to list.
        autoEnter->LoadValues();
        for (long i = 1; i <= autoEnter->GetCount(); ++i) {
            SString text;
            autoEnter->GetMenuItemText(static_cast<short>(i), text);
            items.push_back(Str(text));
        }
        // Item 1 is the prompt, item 2 is 9 and item 3 is 10. Sorted as text, 10 would come before
        // 9 and this would pick the wrong value.
        autoEnter->SetValue(3);
        return MessageT('Auto');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Str255 text;
        d.FindPaneByID('Srch')->GetDescriptor(text);
        // A Str255 keeps its length in the first byte and its characters after it, without a
        // closing zero.
        search.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        // After a pick the menu goes back to its prompt, so the same value can be picked again.
        EXPECT_EQ(d.FindPaneByID('Auto')->GetValue(), 1);
        const auto path = ScreenshotDir() / "keyword-replace-dialog.png";
        EXPECT_TRUE(d.WriteImagePNG(path.string().c_str()));
        return MessageT('Canc');
    });
    FKeyValueReplaceDialog dialog(&s.workspace);
    // Distinct values, sorted as numbers since all are numbers.
    EXPECT_EQ(items, (std::vector<std::string>{"Choose...", "9", "10"}));
    EXPECT_EQ(search, "10");
    // Picking a known value only fills the field; the samples stay as they were once the dialog is
    // cancelled.
    EXPECT_EQ(KeywordOfAll(s.samples, "WELL"), (std::vector<std::string>{"10", "9", "9"}));
}

}  // namespace
