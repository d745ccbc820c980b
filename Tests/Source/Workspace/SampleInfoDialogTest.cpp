// The keyword table of samples: which keywords each choice of the menus
// shows, cut values, the column widths, copying and saving the table (a
// failed save keeps the old file), and the values of real data files as the
// FCS reader gives them.
#include "Source/UI/Workspace/FSampleInfoDialog.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Sample/USampleInfoService.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/WorkspaceDialogTestSupport.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

// Keyword (as the list spells it): the shown values.
using InfoRows = std::map<std::string, std::vector<std::string>>;

// Files spell some keywords in other cases than the list that keeps the
// first spelling seen.
std::string InfoUpperKey(std::string key)
{
    // The cast to unsigned char comes first because toupper is undefined for negative values,
    // which a plain char above 0x7F can be.
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return key;
}

// A copy of the table's text, so a test can check it after the dialog has closed. The header
// includes the keyword column, but the value lists in rows don't: with three samples the header
// has four entries and each list three.
struct InfoTableSeen {
    std::vector<std::string> header;
    InfoRows rows;
    std::vector<std::string> order;   // the keywords, top to bottom
};

// Row 0 is read as the header and column 0 as the keyword. If the pane isn't found or has no rows,
// the result is empty, which is why the tests check the header's size before relying on a keyword
// being absent.
InfoTableSeen SeeInfoTable(LWindow& d)
{
    InfoTableSeen seen;
    auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('FTab'));
    if (t == nullptr || t->GetNRows() == 0) return seen;
    for (SInt32 c = 0; c < t->GetNCols(); ++c) seen.header.push_back(StdOfSString(*t->GetCell(0, c)));
    for (SInt32 r = 1; r < t->GetNRows(); ++r) {
        const std::string key = StdOfSString(*t->GetCell(r, 0));
        seen.order.push_back(key);
        // The reference points into the map, so a keyword listed in two rows would add its values
        // to one list and make it longer than the number of samples.
        auto& values = seen.rows[key];
        for (SInt32 c = 1; c < t->GetNCols(); ++c) values.push_back(StdOfSString(*t->GetCell(r, c)));
    }
    return seen;
}

// An answer that picks an item of one of the dialog's menus.
StDialogHandler::AnswerFunc ChooseInfoItem(PaneIDT menu, SInt32 item, InfoTableSeen* before = nullptr)
{
    // The lambda runs later, inside the dialog, so it copies the menu, the item and the pointer.
    // The snapshot that the pointer names must still exist then.
    return [=](LWindow& d) {
        // The snapshot is taken before the new choice, so it shows the result of the previous
        // answers, not of this one.
        if (before != nullptr) *before = SeeInfoTable(d);
        d.FindPaneByID(menu)->SetValue(item);
        return MessageT(menu);
    };
}

// The snapshot is held by reference and filled while the dialog runs, so it must outlive the
// InfoDialog call. This answer closes the dialog and therefore goes last in the queue.
StDialogHandler::AnswerFunc SeeAndClose(InfoTableSeen& seen)
{
    return [&seen](LWindow& d) {
        seen = SeeInfoTable(d);
        return MessageT('Okay');
    };
}

class SampleInfoDialogTest : public wsdlgtest::WorkspaceDialogFixture {
protected:
    void SetUp() override
    {
        WorkspaceDialogFixture::SetUp();
        TheFileDialogDouble().Reset();
    }
    void TearDown() override
    {
        // Each test has to end with its dialog closed. This is checked before the base fixture
        // takes down what the dialog was using.
        EXPECT_EQ(FSampleInfoDialog::Current(), nullptr);
        WorkspaceDialogFixture::TearDown();
    }
};

TEST_F(SampleInfoDialogTest, VaryingValuesKeepEveryKeywordWhoseValuesAreNotAllEqual)
{
    struct Case {
        std::vector<const char*> cyt;
        bool shown;
    } cases[] = {
        {{"A", "B", "B"}, true},
        {{"A", "B", "A"}, true},
        {{"A", "A", "B"}, true},
        {{"A", "A", "A"}, false},
        {{"A", "", "A"}, true},   // a sample without the value differs too
    };
    // Each case gets its own workspace, so keywords and samples from one case can't affect the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cyt[0]) + c.cyt[1] + c.cyt[2]);
        FWorkspace ws;
        std::vector<FSample*> samples;
        for (int i = 0; i < 3; ++i) {
            // TUBE is the same in all three samples, while $BYTEORD is "1,2" in the first and
            // "2,1" in the others. A missing $BYTEORD row therefore can't be explained by equal
            // values.
            wssample::HeaderKeywords keys = {{"TUBE", "7"}, {"$BYTEORD", i == 0 ? "1,2" : "2,1"}};
            // An empty entry leaves the keyword out of that sample's header altogether. For "A",
            // "", "A" the middle sample has no $CYT, and its cell is expected to be empty.
            if (*c.cyt[i] != '\0') keys.push_back({"$CYT", c.cyt[i]});
            samples.push_back(Add(ws, ("S" + std::to_string(i)).c_str(), keys));
        }
        InfoTableSeen seen;
        // Answers are queued before InfoDialog and used in this order. The first shows all
        // samples, giving four columns, and the second then compares values across them.
        StDialogHandler::PrepareAnswer(ChooseInfoItem('Samp', 1));
        StDialogHandler::PrepareAnswer(ChooseInfoItem('KeyI', FSampleInfoDialog::kKeysVarying));
        StDialogHandler::PrepareAnswer(SeeAndClose(seen));
        FSampleInfoDialog::InfoDialog(samples[0]->GetNode());
        ASSERT_EQ(seen.header.size(), 4u);
        EXPECT_EQ(seen.header[0], "Keyword");
        EXPECT_EQ(seen.rows.count("$CYT") != 0, c.shown);
        EXPECT_EQ(seen.rows.count("TUBE"), 0u);       // equal everywhere
        EXPECT_EQ(seen.rows.count("$BYTEORD"), 0u);   // varies, but is not of interest
        if (c.shown) {
            const std::vector<std::string> expected(c.cyt.begin(), c.cyt.end());
            EXPECT_EQ(seen.rows["$CYT"], expected);
        }
    }
}

TEST_F(SampleInfoDialogTest, MenusChooseKeywordsSamplesAndWidths)
{
    FWorkspace ws;
    // At 100 characters this is well over the 64 that a cell shows, so the cut is certain to
    // happen.
    const std::string longValue(100, 'x');
    FSample* a = Add(ws, "A", {{"TUBE", "7"}, {"$BYTEORD", "1,2"}, {"NOTE", longValue}});
    FSample* b = Add(ws, "B", {{"TUBE", "7"}, {"$BYTEORD", "1,2"}});
    InfoTableSeen first, oneAll, both, compressedSeen;
    SString item4AfterOne, item4AfterTwo;
    SInt32 widthCompressed = 0, widthFull = 0;
    SInt32 modeShownAfterToggle = 0;
    // Each answer sees the table the step before left.
    StDialogHandler::PrepareAnswer(ChooseInfoItem('KeyI', FSampleInfoDialog::kKeysAll, &first));
    // This snapshot precedes the switch to all samples, so it holds every keyword but still only
    // sample B's column.
    StDialogHandler::PrepareAnswer(ChooseInfoItem('Samp', 1, &oneAll));
    // Item 4 is the width command in the keyword menu. The snapshot shows both samples at full
    // width, just before the first toggle.
    StDialogHandler::PrepareAnswer(ChooseInfoItem('KeyI', 4, &both));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        compressedSeen = SeeInfoTable(d);
        auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('KeyI'));
        menu->GetMenuItemText(4, item4AfterOne);
        // The menu's value is read after item 4 was picked, to show that the command doesn't stay
        // selected in place of the keyword choice.
        modeShownAfterToggle = menu->GetValue();
        widthCompressed = dynamic_cast<RowTableView*>(d.FindPaneByID('FTab'))->GetColWidth(1);
        menu->SetValue(4);
        return MessageT('KeyI');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        dynamic_cast<SPopupMenu*>(d.FindPaneByID('KeyI'))->GetMenuItemText(4, item4AfterTwo);
        widthFull = dynamic_cast<RowTableView*>(d.FindPaneByID('FTab'))->GetColWidth(1);
        EXPECT_EQ(d.FindPaneByID('Samp')->GetValue(), 1);
        return MessageT('Okay');
    });
    FSampleInfoDialog::InfoDialog(b->GetNode());

    // Sample B alone: interesting keywords only, B's values.
    ASSERT_EQ(first.header.size(), 2u);
    EXPECT_EQ(first.rows.count("$BYTEORD"), 0u);
    EXPECT_EQ(first.rows["TUBE"], std::vector<std::string>{"7"});
    // NOTE exists only in sample A, yet it has a row when B alone is shown, because the rows come
    // from the workspace's keyword list. B's cell is empty.
    EXPECT_EQ(first.rows["NOTE"], std::vector<std::string>{""});
    EXPECT_EQ(oneAll.rows["$BYTEORD"], std::vector<std::string>{"1,2"});
    // "All" on all samples: the keywords of no interest too, long values cut.
    ASSERT_EQ(both.header.size(), 3u);
    EXPECT_EQ(both.rows["$BYTEORD"], (std::vector<std::string>{"1,2", "1,2"}));
    ASSERT_EQ(both.rows["NOTE"].size(), 2u);
    // The 100 characters become the first 64 plus one closing mark, 65 bytes in all.
    EXPECT_EQ(both.rows["NOTE"][0], std::string(64, 'x') + '\xC9');
    EXPECT_EQ(both.rows["NOTE"][1], "");
    // Width toggles twice back to full, the keyword choice untouched.
    EXPECT_EQ(StdOfSString(item4AfterOne), "Compressed width");
    EXPECT_EQ(modeShownAfterToggle, FSampleInfoDialog::kKeysAll);
    // Compressing changes the column width only; the text in the cells stays the same.
    EXPECT_EQ(compressedSeen.rows, both.rows);
    EXPECT_NE(widthCompressed, FSampleInfoDialog::kFullColumnWidth);
    EXPECT_EQ(StdOfSString(item4AfterTwo), "Full width");
    EXPECT_EQ(widthFull, FSampleInfoDialog::kFullColumnWidth);
    (void)a;
}

TEST_F(SampleInfoDialogTest, CopyAndSaveWriteTheTableAsTabbedText)
{
    FWorkspace ws;
    FSample* a = Add(ws, "A", {{"TUBE", "7"}, {"WELL", "B2"}});
    Add(ws, "B", {{"TUBE", "8"}});
    ScratchFolder folder;
    // The path must be waiting before the dialog runs, since the Save answer makes the file dialog
    // ask for it.
    TheFileDialogDouble().answerPaths.Push(folder.File("Keywords.txt"));
    std::string descriptorA, descriptorB;
    StDialogHandler::PrepareAnswer(ChooseInfoItem('Samp', 1));
    // The column headings are read from the table itself, so the expected text doesn't depend on
    // how a sample is described there.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('FTab'));
        descriptorA = StdOfSString(*t->GetCell(0, 1));
        descriptorB = StdOfSString(*t->GetCell(0, 2));
        return MessageT('Copy');
    });
    StDialogHandler::PrepareAnswer(MessageT('Save'));
    StDialogHandler::PrepareAnswer(MessageT('Okay'));
    FSampleInfoDialog::InfoDialog(a->GetNode());

    // The expected rows follow the workspace's keyword list in its own order and keep only the
    // interesting ones, since no answer changes the keyword menu.
    std::vector<std::string> keys;
    for (SInt32 k = 0; k < ws.GetKeywordList().GetCount(); ++k) {
        SString key;
        unsigned char numeric = 0, interesting = 0;
        ws.GetKeywordList().GetKeyword(k, key, numeric, &interesting);
        if (interesting) keys.push_back(StdOfSString(key));
    }
    std::string expected = "Keyword\t" + descriptorA + "\t" + descriptorB;
    // A return stands before each row, so the text doesn't end with one. TUBE gives "\t7\t8", WELL
    // gives "\tB2\t" because B has no such value, and any other keyword gives two tabs with
    // nothing after them.
    for (const std::string& k : keys) expected += "\r" + k + (k == "TUBE" ? "\t7\t8" : k == "WELL" ? "\tB2\t" : "\t\t");
    EXPECT_EQ(TheClipboardDouble().flavors['TEXT'], expected);
    ASSERT_EQ(TheFileDialogDouble().asked, std::vector<std::string>{"Keywords.txt"});
    // Binary mode keeps the returns as they were written, so the file can be compared byte for
    // byte with the clipboard text.
    std::ifstream in(folder.File("Keywords.txt"), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, expected);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Keywords.txt"});
}

TEST_F(SampleInfoDialogTest, AFailedSaveReportsAndKeepsTheOldFile)
{
    FWorkspace ws;
    FSample* a = Add(ws, "A", {{"TUBE", "7"}});
    // The three kinds cover the stages of a save: writing the data, flushing it and putting the
    // new file in place of the old. A failure at any of them must leave the old text intact.
    const struct {
        const char* step;
        UInt32 kind;
    } steps[] = {{"write", kQyFileStepWrite}, {"flush", kQyFileStepFlush}, {"rename", kQyFileStepReplace}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // Notices are cleared for each round, so the count of one below belongs to this step
        // alone.
        TheNotificationDouble().Reset();
        ScratchFolder folder;
        {
            // The inner block closes the stream, so the old text is on disk before the dialog
            // tries to replace it.
            std::ofstream old(folder.File("Keywords.txt"), std::ios::binary);
            old << "the old table";
        }
        TheFileDialogDouble().answerPaths.Push(folder.File("Keywords.txt"));
        TheFileDialogDouble().agreeToReplace = true;
        QyFileFaultPlan plan;
        plan.kinds = s.kind;
        plan.failAt = 1;
        plan.error = ioErr;
        StDialogHandler::PrepareAnswer(MessageT('Save'));
        // The dialog stays open after the failed save and still needs an answer that closes it.
        StDialogHandler::PrepareAnswer(MessageT('Okay'));
        // Faults are armed only around the dialog, which keeps the setup before it and the reading
        // back after it out of their reach.
        QyArmFileFaults(plan);
        FSampleInfoDialog::InfoDialog(a->GetNode());
        QyDisarmFileFaults();
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("Could not delete previously-existing file"),
                  std::string::npos)
            << TheNotificationDouble().notices[0].message;
        // Which file, and why.
        EXPECT_NE(TheNotificationDouble().notices[0].message.find("\"Keywords.txt\": the disk could not be written"),
                  std::string::npos)
            << TheNotificationDouble().notices[0].message;
        std::ifstream in(folder.File("Keywords.txt"), std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "the old table");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"Keywords.txt"});   // no temporary left
    }
}

TEST_F(SampleInfoDialogTest, TheServiceOpensTheTableAndANullNodeNothing)
{
    // The service is shared by all tests, so the doubles are put back at the end. The check before
    // that is an EXPECT, which doesn't leave the test early.
    InstallSampleInfoDialog();
    FWorkspace ws;
    FSample* a = Add(ws, "A", {{"TUBE", "7"}});
    FSampleInfoDialog::InfoDialog(nullptr);   // no answer taken: no dialog
    InfoTableSeen seen;
    StDialogHandler::PrepareAnswer(SeeAndClose(seen));
    SampleInfoService::Get().InfoDialog(a, nullptr);
    EXPECT_EQ(seen.rows["TUBE"], std::vector<std::string>{"7"});
    InstallServiceDoubles();
}

// Real data files: every interesting keyword of each file's header, with
// the value the reader gave (cut at 64 characters), for all samples side by
// side; the other keywords of the workspace's list join under "All".
TEST_F(SampleInfoDialogTest, RealFilesShowTheValuesTheReaderGave)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    FWorkspace ws;
    std::vector<FSample*> samples;
    for (const char* name : {"Data001.fcs", "3FITC_4PE_004.fcs", "111.fcs"}) {
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dir + "/" + name, &spec), noErr) << name;
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1) << name;
        samples.push_back(sample);
    }
    InfoTableSeen interesting, everything;
    auto upperRows = [](InfoTableSeen& seen) {
        InfoRows upper;
        // Only the keys are folded; header and order keep the table's spelling. Two keys that
        // differ only in case would fall together here, with the later one winning.
        for (auto& [key, values] : seen.rows) upper[InfoUpperKey(key)] = values;
        seen.rows.swap(upper);
    };
    StDialogHandler::PrepareAnswer(ChooseInfoItem('Samp', 1));
    // This snapshot comes after all samples are shown but before the keyword choice changes, so it
    // holds the interesting keywords for all three files.
    StDialogHandler::PrepareAnswer(ChooseInfoItem('KeyI', FSampleInfoDialog::kKeysAll, &interesting));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        everything = SeeInfoTable(d);
        std::filesystem::create_directories(ScreenshotDir());
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "sample-info-dialog.png").string().c_str()));
        auto* t = dynamic_cast<RowTableView*>(d.FindPaneByID('FTab'));
        // The scroll comes after the snapshot and the first picture, and serves only the second
        // picture.
        t->ScrollImageBy(150, 0, true);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "sample-info-dialog-scrolled.png").string().c_str()));
        return MessageT('Okay');
    });
    FSampleInfoDialog::InfoDialog(samples[1]->GetNode());

    upperRows(interesting);
    upperRows(everything);
    // One column per sample plus the keyword column. The loop below relies on this when it uses a
    // sample's index as its place in a row.
    ASSERT_EQ(interesting.header.size(), samples.size() + 1);
    // Exactly 64 characters stay whole; 65 become 64 plus the mark.
    auto shownValue = [](const SString& v) {
        std::string s = StdOfSString(v);
        return s.size() > 64 ? s.substr(0, 64) + '\xC9' : s;
    };
    size_t interestingKeys = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        FFCSHeader* header = samples[i]->GetFCSHeader();
        ASSERT_NE(header, nullptr);
        // Header keywords are counted from 1 up to and including the count, unlike the workspace's
        // keyword list, which is counted from 0.
        for (SInt32 k = 1; k <= static_cast<SInt32>(header->GetCount()); ++k) {
            SString key, value;
            header->GetKeywordValueByIndex(k, key, value);
            const std::string name = InfoUpperKey(StdOfSString(key));
            const bool isInteresting = ws.GetKeywordList().KeyWordIsInteresting(key);
            const bool listed = ws.GetKeywordList().KeywordExists(key);
            SCOPED_TRACE(name);
            for (InfoTableSeen* seen : {&interesting, &everything}) {
                // A keyword outside the workspace's list must be in neither table, and a listed
                // one of no interest only in the full table. The ASSERT after this keeps the
                // lookup from adding an empty row and indexing past its end.
                if (!listed || (seen == &interesting && !isInteresting)) {
                    EXPECT_EQ(seen->rows.count(name), 0u);
                    continue;
                }
                ASSERT_EQ(seen->rows.count(name), 1u);
                EXPECT_EQ(seen->rows[name][i], shownValue(value));
            }
            // Only the first file is counted, so a keyword found in all three files doesn't count
            // three times. The total then shows that the loop really compared something.
            if (i == 0 && isInteresting && listed) ++interestingKeys;
        }
    }
    EXPECT_GT(interestingKeys, 10u);
    EXPECT_GT(everything.rows.size(), interesting.rows.size());
}

// Only the columns that show are drawn: scrolled far to the right, the
// cells there still appear (about as much text as at the left).
TEST_F(SampleInfoDialogTest, AWideTableScrolledRightStillDrawsItsCells)
{
    FWorkspace ws;
    std::vector<FSample*> samples;
    // The numbers run from 100 to 129, so the values have the same length in every column and the
    // amount of ink is comparable wherever the table is scrolled.
    for (int i = 0; i < 30; ++i)
        samples.push_back(Add(ws, ("S" + std::to_string(i)).c_str(),
                              {{"TUBE", std::to_string(100 + i)}, {"WELL", "W" + std::to_string(100 + i)}}));
    // A pixel counts as dark when red, green and blue are all below 0x60, which picks out text and
    // leaves light backgrounds out.
    auto darkPixels = [](LWindow& d) {
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        EXPECT_TRUE(d.GrabPixels(pixels, w, h));
        return std::count_if(pixels.begin(), pixels.end(), [](UInt32 p) {
            return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        });
    };
    long atLeft = 0, atRight = 0;
    StDialogHandler::PrepareAnswer(ChooseInfoItem('Samp', 1));
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        atLeft = darkPixels(d);
        dynamic_cast<RowTableView*>(d.FindPaneByID('FTab'))->ScrollImageBy(2000, 0, true);
        atRight = darkPixels(d);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "sample-info-dialog-wide-scrolled.png").string().c_str()));
        return MessageT('Okay');
    });
    FSampleInfoDialog::InfoDialog(samples[0]->GetNode());
    // Half is enough, since other columns and partly cut cells change the count somewhat. With
    // 1001 dark pixels at the left, the right needs at least 501.
    EXPECT_GT(atRight, atLeft / 2) << atLeft;
}

}  // namespace
