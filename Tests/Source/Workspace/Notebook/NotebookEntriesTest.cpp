/*
 * Tests what a notebook entry goes through: content handed to AddItem passes a name dialog and
 * becomes a data handle plus a list of attributes, the entry then measures or draws itself, and
 * DoOutput sends it to the clipboard, a file or a batch window. Dialogs, file dialogs, notices and
 * the clipboard are stood in for by doubles that the tests share. A dialog runs inside the call
 * under test, so its answer has to be queued before that call. Answers, notices and the Open flag
 * outlive a single call, which is why the tests reset or count them.
 */
#include "Source/Documents/Workspace/VavArer.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/Pic.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The prepared answers and the Open flag are static, so they would carry over from one test to the
// next. SetUp and TearDown both reset them, which makes the tests independent of the order they
// run in.
class NotebookEntriesTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        // The base class is set up first here and torn down last below, so the dialog handler is
        // touched only while the base fixture is up.
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        VavArer::fVavArerOpenWhenDone = false;
    }
    void TearDown() override
    {
        // An answer left over means that a dialog the test counted on was not shown. The count has
        // to be read before the clearing below, which would bring it to zero.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        VavArer::fVavArerOpenWhenDone = false;
        AppWindowsTest::TearDown();
    }
    static std::string NotebookAttr(const VavArerEntry* e, const char* key)
    {
        SString v;
        e->GetValue(SString(key), v);
        return Str(v);
    }
    static std::string NotebookData(const VavArerEntry* e)
    {
        Handle h = e->GetData();
        return h == nullptr ? "<none>" : std::string(*h, static_cast<size_t>(GetHandleSize(h)));
    }
    // Builds an entry without a workspace and without the name dialog, so it has no attributes
    // until a test sets them. The caller owns the entry and here wraps it in a unique_ptr; the
    // handle goes to the entry and is not disposed here.
    static VavArerEntry* NotebookEntry(OSType type, const std::string& data)
    {
        auto* e = new VavArerEntry(nullptr);
        e->SetType(type);
        Handle h = NewHandle(static_cast<Size>(data.size()));
        std::memcpy(*h, data.data(), data.size());
        e->SetData(h);
        return e;
    }
    static std::string ReadWholeFile(const std::string& path)
    {
        // Binary mode leaves the bytes as they are on disk, which matters for texts whose lines
        // end in a bare return.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The name dialog, answered: name, comments, text (when shown) and the
    // 'Open' box typed in, then the button.
    static void AnswerNameDialog(const char* name, const char* comments, MessageT button, bool open = false,
                                 std::string* shownText = nullptr, const char* newText = nullptr)
    {
        // The lambda copies the pointers, not what they point to, and it runs only when the dialog
        // comes up. The strings and shownText must therefore live until the AddItem call that
        // follows has returned.
        StDialogHandler::PrepareAnswer([=](LWindow& d) {
            auto* text = dynamic_cast<LTextEditView*>(d.FindPaneByID('Text'));
            // The text is read before it is replaced, so shownText receives what the dialog
            // proposed and not newText. Both steps are skipped when the pane is missing, as a
            // dialog for a picture or table may ask for no text.
            if (shownText != nullptr && text != nullptr) *shownText = text->GetText();
            if (newText != nullptr && text != nullptr) text->SetText(newText);
            dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText(name);
            dynamic_cast<LTextEditView*>(d.FindPaneByID('Comm'))->SetText(comments);
            d.FindPaneByID('Open')->SetValue(open ? 1 : 0);
            return button;
        });
    }
};

TEST_F(NotebookEntriesTest, FittingScalesDownKeepingProportionsAndCentres)
{
    struct Case {
        // Rect holds top, left, bottom, right, so {0, 0, 100, 200} is 100 high and 200 wide. In a
        // 100 by 100 frame its width asks for a half, giving 50 by 100, and the 50 left over in
        // height is split into 25 above and 25 below. For 400 by 200 the height asks for a quarter
        // and the width for a half; the quarter wins, giving 100 by 50 with 25 on each side.
        Rect r, f, expected;
    } cases[] = {
        {{0, 0, 100, 200}, {0, 0, 100, 100}, {25, 0, 75, 100}},   // wider: halved, centred vertically
        {{0, 0, 300, 60}, {0, 0, 100, 100}, {0, 40, 100, 60}},    // taller: a third, centred across
        {{0, 0, 40, 20}, {0, 0, 100, 100}, {30, 40, 70, 60}},     // smaller: kept, centred
        {{0, 0, 400, 200}, {0, 0, 100, 100}, {0, 25, 100, 75}},   // both: the tighter side wins
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        // AdjustRect changes its argument in place, so it works on a copy and the failure message
        // can still print the size that went in, height first.
        Rect r = c.r;
        VavArerEntry::AdjustRect(r, c.f);
        EXPECT_EQ((std::vector<SInt16>{r.top, r.left, r.bottom, r.right}),
                  (std::vector<SInt16>{c.expected.top, c.expected.left, c.expected.bottom, c.expected.right}))
            << c.r.bottom << "x" << c.r.right;
    }
}

TEST_F(NotebookEntriesTest, AddingATextCutsTheDialogsCopyAndLeavesTheCallersText)
{
    // The limit applies to the text the dialog holds. Of 30,001 characters the dialog shows
    // 30,000, and since the entry is made from the dialog's text it stores 30,000 too, while the
    // caller's string keeps its 30,001.
    VavArer book;
    const SString longText(std::string(30001, 'a').c_str());
    std::string shown;
    AnswerNameDialog("Notes", "mine", 'AddS', false, &shown);
    // The name goes both ways: it comes in as the proposal and returns as the name accepted in the
    // dialog, here "Notes".
    SString name("Text");
    SStringAVTable* attributes = book.AddItem(longText, name);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(shown.size(), 30000u);
    EXPECT_EQ(longText.Length(), 30001);
    // Exactly one notice must tell of the cut. This is an ASSERT because the next line reads
    // element 0.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("30,000"), std::string::npos);

    VavArerEntry* e = nullptr;
    ASSERT_TRUE(book.GetItem(0, e));
    EXPECT_EQ(e->GetType(), static_cast<OSType>('Text'));
    EXPECT_EQ(NotebookData(e).size(), 30000u);
    EXPECT_EQ(Str(name), "Notes");
    // AddItem hands back the address of the entry's own attribute table and not of a copy, so a
    // caller that changes it changes the entry, and the pointer is good only as long as the entry.
    EXPECT_EQ(&e->GetAttributes(), attributes);
    // The keys in the order the entry is given them.
    std::vector<std::string> keys;
    SString key, value;
    // GetPair answers false past the last pair, which ends the loop without a separate count.
    for (SInt32 i = 0; attributes->GetPair(i, key, value); ++i) keys.push_back(Str(key));
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Date", "Time", "Comments"}));
    EXPECT_EQ(NotebookAttr(e, kSB_AttrComments), "mine");
    EXPECT_FALSE(NotebookAttr(e, kSB_AttrDate).empty());
    const std::string time = NotebookAttr(e, kSB_AttrTime);
    // Two colons mean hours, minutes and seconds, as in 10:11:12; a time without seconds would
    // have one.
    EXPECT_EQ(std::count(time.begin(), time.end(), ':'), 2) << "time with seconds: " << time;
}

TEST_F(NotebookEntriesTest, EditedTextIsStoredAndOnlyAnAcceptedOpenBoxIsRemembered)
{
    VavArer book;
    SString name("Text");
    // This answer returns msg_Nothing, which leaves the dialog up, so the next prepared answer
    // gets the same dialog. The single AddItem below uses up both: the first only takes the
    // screenshot, the second fills in the fields and accepts.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LTextEditView*>(d.FindPaneByID('Comm'))->SetText("Plate 2, after the wash.");
        d.Show();
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "notebook-name-dialog.png").string().c_str()));
        return MessageT(msg_Nothing);
    });
    AnswerNameDialog("First", "", 'AddS', true, nullptr, "typed\rlines");
    ASSERT_NE(book.AddItem(SString("given"), name), nullptr);
    VavArerEntry* e = nullptr;
    book.GetItem(0, e);
    EXPECT_EQ(NotebookData(e), "typed\rlines");
    // Accepting with the box ticked sets the static flag, from which the next dialog takes its
    // box.
    EXPECT_TRUE(VavArer::fVavArerOpenWhenDone);

    // A cancel adds nothing, clears the name and leaves the box as accepted.
    bool openShown = false;
    // The box must come up ticked from the accepted dialog before. It is then unticked and the
    // dialog cancelled, so a flag still true at the end shows that a cancel does not write the box
    // back.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        openShown = d.FindPaneByID('Open')->GetValue() != 0;
        d.FindPaneByID('Open')->SetValue(0);
        return MessageT('Cncl');
    });
    name.Assign("Picture");
    EXPECT_EQ(book.AddItem(SString("x"), name), nullptr);
    EXPECT_TRUE(openShown);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(book.GetCount(), 1);
    EXPECT_TRUE(VavArer::fVavArerOpenWhenDone);
}

TEST_F(NotebookEntriesTest, EmptyContentAsksNothingAndAddsNothing)
{
    VavArer book;
    // The name is the witness here: a cancelled dialog would clear it, so "T" still standing at
    // the end shows that AddItem returned before touching it. No answer is prepared, since no
    // dialog is expected.
    SString name("T");
    SStringTable noRows;
    EXPECT_EQ(book.AddItem(noRows, name), nullptr);
    // A bare nullptr would fit several AddItem overloads, so each cast picks the one under test.
    EXPECT_EQ(book.AddItem(static_cast<PicList*>(nullptr), name), nullptr);
    EXPECT_EQ(book.AddItem(static_cast<Picture**>(nullptr), name), nullptr);
    EXPECT_EQ(book.AddItem(static_cast<Pic*>(nullptr), name), nullptr);
    EXPECT_EQ(book.AddItem(static_cast<PicItem*>(nullptr), name), nullptr);
    EXPECT_EQ(book.GetCount(), 0);
    EXPECT_EQ(Str(name), "T");
}

TEST_F(NotebookEntriesTest, ATableIsStoredInAWholeZeroedChunkAndMeasuredAsItsRowTable)
{
    VavArer book;
    SStringTable table;
    // Returns part the rows and tabs the cells, which gives the rows "a", "bb" and "ccc", "d".
    table.ParseTextToTable(SString("a\tbb\rccc\td\r"), "\r", "\t");
    SString name("Table");
    // Without a text the text area goes and the dialog is shorter by it.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('TVew')->IsVisible());
        Rect bounds{};
        d.GetGlobalBounds(bounds);
        SDimension16 text{};
        d.FindPaneByID('TVew')->GetFrameSize(text);
        // The full dialog is 420 high. With a text pane of, say, 120 the window must measure 300.
        EXPECT_EQ(bounds.bottom - bounds.top, 420 - text.height);
        // The one-letter name enters the size sum below as 1, and the comments are left empty and
        // count 0.
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("T");
        return MessageT('AddS');
    });
    ASSERT_NE(book.AddItem(table, name), nullptr);
    VavArerEntry* e = nullptr;
    book.GetItem(0, e);
    // The table's form is far shorter than this; the handle is filled up to a chunk of 4096, and
    // GetSize counts the whole chunk.
    ASSERT_EQ(GetHandleSize(e->GetData()), 4096);
    // The form is a row count and two short rows; all after it is zero.
    const std::string data = NotebookData(e);
    // The position of the last byte that is not zero, plus one, is the length of the form. For a
    // chunk of nothing but zeros npos + 1 wraps to 0.
    const size_t used = data.find_last_not_of('\0') + 1;
    EXPECT_LT(used, 100u);
    EXPECT_EQ(data.substr(0, 4), Be32(2));
    EXPECT_EQ(data.find_first_not_of('\0', used), std::string::npos);
    SString d, t;
    e->GetValue(SString("Date"), d);
    // The 8 at the end is the key "Comments" with its empty value. With a date and a time of 8
    // characters each the sum is 4096 + 5 + 12 + 12 + 8 = 4133.
    e->GetValue(SString("Time"), t);
    // The data plus every key and value: Name=T, Date, Time, Comments (empty).
    EXPECT_EQ(e->GetSize(), 4096 + (4 + 1) + (4 + d.Length()) + (4 + t.Length()) + 8);

    const Rect r = e->GetEntryRect();
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_GT(r.bottom, 10);
    EXPECT_GT(r.right, 20);
}

TEST_F(NotebookEntriesTest, ATiledPictureEntryShowsTheFirstPictureWhenItsFrameIsOutOfRange)
{
    pictest::World world(80, 80);
    PicList list(Rect{0, 0, 60, 60}, "tiles");
    // Each picture has its own height and twice that as width, so the rectangle an entry reports
    // tells which picture it chose.
    for (SInt16 size : {10, 20, 30}) {
        OpenCPicParams params{Rect{0, 0, size, static_cast<SInt16>(size * 2)}, 0x00480000, 0x00480000, -2, 0, 0};
        // Drawing is recorded between OpenCPicture and ClosePicture, so PaintRect has to stand
        // between them. The world above supplies the port that the recording needs.
        PicHandle p = OpenCPicture(&params);
        Rect painted{0, 0, size, size};
        PaintRect(&painted);
        ClosePicture();
        list.Add(p, Rect{0, 0, size, static_cast<SInt16>(size * 2)});
    }
    // The frame attribute counts from zero: "1" is the second picture, 20 high, and "2" the third,
    // 30 high. With three pictures "7" and "-1" lie outside and fall back to the first, 10 high,
    // the same as "0".
    struct Case {
        const char* frame;
        SInt16 height;
    } cases[] = {{"1", 20}, {"2", 30}, {"7", 10}, {"-1", 10}, {"0", 10}};
    for (const Case& c : cases) {
        VavArerEntry e(nullptr);
        e.SetType('TPic');
        e.SetData(list.ConvertToHandle());
        e.SetValue(SString(kSB_AttrFrame), SString(c.frame));
        const Rect r = e.GetEntryRect();
        EXPECT_EQ(r.bottom - r.top, c.height) << c.frame;
        EXPECT_EQ(r.right - r.left, c.height * 2) << c.frame;
    }
}

// A batch output leaves the program only through its own window: every
// output command of a tiled-picture entry opens that window on the entry's
// pictures, and copying from there puts the tiled picture on the clipboard.
TEST_F(NotebookEntriesTest, EveryOutputOfATiledPictureOpensItsBatchWindow)
{
    pictest::World world(80, 80);
    PicList list(Rect{0, 0, 60, 60}, "tiles");
    for (SInt16 size : {10, 20, 30}) {
        OpenCPicParams params{Rect{0, 0, size, size}, 0x00480000, 0x00480000, -2, 0, 0};
        PicHandle p = OpenCPicture(&params);
        Rect painted{0, 0, size, size};
        PaintRect(&painted);
        ClosePicture();
        list.Add(p, Rect{0, 0, size, size});
    }
    for (const UInt32 command : {UInt32('Copy'), UInt32('Save'), UInt32('Exec'), UInt32('Prin')}) {
        // The trace shows the command's four bytes as they lie in memory, so on a little-endian
        // machine 'Copy' reads "ypoC".
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&command), 4));
        // The clipboard double is shared by all four rounds. Without the reset the picture copied
        // in the 'Copy' round would still be there when the later rounds expect an empty
        // clipboard.
        TheClipboardDouble().Reset();
        VavArerEntry e(nullptr);
        e.SetType('TPic');
        e.SetData(list.ConvertToHandle());
        e.SetValue(SString(kSB_AttrName), SString("Tiles"));
        e.SetValue(SString(kSB_AttrMovie), SString("N"));
        e.SetValue(SString(kSB_AttrTPName), SString("Batch"));
        e.SetValue(SString(kSB_AttrTPGroup), SString("Group A"));
        // Taken before the output, to be compared afterwards: opening the batch window must leave
        // the entry's own data as it was.
        const std::string stored = NotebookData(&e);
        EXPECT_TRUE(e.DoOutput(command));
        // The list of open controllers is shared, so exactly one holds only because each round
        // closes its window at the end. The next line takes the front one and relies on this.
        ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
        SPicListController* c = SPicListController::OpenControllers().front();
        ASSERT_NE(c->GetPicList(), nullptr);
        EXPECT_EQ(c->GetPicList()->GetCount(), 3);
        EXPECT_EQ(c->GetWindow()->GetTitleUTF8(), "VavArer: Tiles");
        EXPECT_EQ(Str(c->GetName()), "Batch");
        EXPECT_EQ(Str(c->GetGroup()), "Group A");
        // The attribute "N" set above turns the movie off.
        EXPECT_FALSE(c->ShowsMovie());
        EXPECT_TRUE(c->IsSaved());   // closing asks nothing
        EXPECT_EQ(NotebookData(&e), stored);
        EXPECT_TRUE(TheClipboardDouble().flavors.empty()) << "nothing leaves before the window is used";
        // Only this round goes on to use the window. The screenshot goes to a folder beside the
        // test program, found through /proc and so on Linux only.
        if (command == 'Copy') {
            const auto png = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
            std::filesystem::create_directories(png);
            EXPECT_TRUE(c->GetWindow()->WriteImagePNG((png / "notebook-batch-window.png").string().c_str()));
            ASSERT_TRUE(c->Copy());
            std::string clip;
            ASSERT_TRUE(TheClipboardDouble().Fetch('PICT', clip));
            EXPECT_FALSE(clip.empty());
        }
        c->Close();
    }
    // Without data: done, and no window.
    VavArerEntry empty(nullptr);
    empty.SetType('TPic');
    // True does not prove that something was put out. A text entry without data answers false to
    // the same command, as OutputByKindAndCommand checks.
    EXPECT_TRUE(empty.DoOutput('Copy'));
    EXPECT_TRUE(SPicListController::OpenControllers().empty());
}

TEST_F(NotebookEntriesTest, RenderingATextMeasuresIt)
{
    pictest::World world(200, 200);
    std::unique_ptr<VavArerEntry> e(NotebookEntry('Text', "one\rtwo"));
    Rect unknown = e->GetEntryRect();
    // A text has no size of its own until it is drawn; Render works it out and leaves it in the
    // entry's rectangle.
    EXPECT_EQ(unknown.bottom, 0);
    Rect frame{0, 0, 200, 200};
    e->Render(frame);
    const Rect two = e->GetEntryRect();
    // `two` is a copy, so clearing the entry's rectangle does not change the value compared below.
    e->SetEntryRect(Rect{0, 0, 0, 0});
    std::unique_ptr<VavArerEntry> one(NotebookEntry('Text', "one"));
    one->Render(frame);
    const Rect single = one->GetEntryRect();
    EXPECT_GT(single.bottom, 0);
    // The height is the number of lines times the line height with nothing added: if "one" takes
    // 12, "one\rtwo" takes 24.
    EXPECT_EQ(two.bottom, 2 * single.bottom);   // two lines
    EXPECT_GT(single.right, 0);
    // The width is that of the text and not of the 200 wide frame it was drawn in.
    EXPECT_LT(single.right, 200);
}

TEST_F(NotebookEntriesTest, OutputByKindAndCommand)
{
    ScopedConfigHome folder("qy-notebook");
    SStringTable table;
    table.ParseTextToTable(SString("a\tb\rc\td\r"), "\r", "\t");
    CommonHandleStream tableForm;
    // These bytes are the table's bare form, without the zeros that AddItem adds up to 4096. The
    // entries below must read it all the same.
    table.StreamTo(static_cast<SCommonStreamIO&>(tableForm));
    const std::string tableBytes = StreamString(tableForm);

    struct Case {
        OSType type;
        std::string data;
        UInt32 command;
        // An empty string is a third case besides null and a name: the dialog is asked and
        // answered with an empty path, which counts as a cancel, so DoOutput answers false.
        const char* savePath;   // answered to the save dialog; null: none asked
        bool done;
        ResType clipFlavor;     // 0: nothing put
        std::string clipOrFile; // what the clipboard or the file holds
    } cases[] = {
        {'Text', "hello\rworld", 'Copy', nullptr, true, 'TEXT', "hello\rworld"},
        {'Text', "hello", 'Save', "t.txt", true, 0, "hello"},
        {'Text', "hello", 'Save', "", false, 0, ""},   // cancelled
        {'Text', "hello", 'Exec', nullptr, false, 0, ""},
        {'Text', "hello", 'Prin', nullptr, false, 0, ""},
        {'Tabl', tableBytes, 'Copy', nullptr, true, 'TEXT', "a\tb\rc\td\r"},
        {'Tabl', tableBytes, 'Save', "table.txt", true, 0, "a\tb\rc\td\r"},
        {'Tabl', tableBytes, 'Prin', nullptr, false, 0, ""},
        {'Junk', "x", 'Copy', nullptr, false, 0, ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an empty clipboard at the end of the loop speaks for this case
        // alone.
        TheClipboardDouble().Reset();
        std::unique_ptr<VavArerEntry> e(NotebookEntry(c.type, c.data));
        std::string path;
        if (c.savePath != nullptr) {
            // The dereference tests the first character, so "" stays an empty path and is not
            // joined to the folder, where it would name the folder itself.
            path = *c.savePath ? folder.Root() + "/" + c.savePath : "";
            TheFileDialogDouble().answerPaths.Push(path);
        }
        EXPECT_EQ(e->DoOutput(c.command), c.done) << std::string(reinterpret_cast<const char*>(&c.command), 4);
        // A case is checked in one of three ways: by the clipboard if a flavor is expected, by the
        // file if a path was given, and otherwise by the clipboard having stayed empty. A
        // cancelled save has an empty path and so ends in the last.
        if (c.clipFlavor != 0) {
            std::string clip;
            ASSERT_TRUE(TheClipboardDouble().Fetch(c.clipFlavor, clip));
            EXPECT_EQ(clip, c.clipOrFile);
        } else if (!path.empty()) {
            EXPECT_EQ(ReadWholeFile(path), c.clipOrFile);
        } else {
            EXPECT_TRUE(TheClipboardDouble().flavors.empty());
        }
    }
    // Without data nothing is output.
    VavArerEntry empty(nullptr);
    empty.SetType('Text');
    EXPECT_FALSE(empty.DoOutput('Copy'));
}

TEST_F(NotebookEntriesTest, AFailedSaveIsReportedAndTheOldFileStays)
{
    ScopedConfigHome folder("qy-notebook");
    // A file that cannot be replaced: the name is taken by a folder.
    const std::string taken = folder.Root() + "/taken";
    std::filesystem::create_directory(taken);
    std::filesystem::path inside = std::filesystem::path(taken) / "kept";
    // The stream is a temporary and closes at the end of this statement, so "old" is on disk
    // before the save is tried.
    std::ofstream(inside) << "old";
    std::unique_ptr<VavArerEntry> e(NotebookEntry('Text', "new"));
    TheFileDialogDouble().answerPaths.Push(taken);
    // The save has to clear the chosen name first. A folder stands there, so it gives up before
    // writing, answers false and leaves the folder's contents alone.
    EXPECT_FALSE(e->DoOutput('Save'));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Could not delete previously-existing file"),
              std::string::npos);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("\"taken\": a folder has that name"), std::string::npos)
        << TheNotificationDouble().notices[0].message;
    EXPECT_EQ(ReadWholeFile(inside.string()), "old");

    // Where nothing stood, the notice says the save failed, not that an
    // old file could not be deleted.
    TheNotificationDouble().notices.clear();
    // Here the parent folder is missing, so there is no old file to remove and the failure comes
    // later. The notices were cleared just before, so the count of one below belongs to this save.
    TheFileDialogDouble().answerPaths.Push(folder.Root() + "/no-such-folder/new");
    EXPECT_FALSE(e->DoOutput('Save'));
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    const std::string told = TheNotificationDouble().notices[0].message;
    EXPECT_NE(told.find("Save was not executed"), std::string::npos) << told;
    EXPECT_NE(told.find("File \"new\": "), std::string::npos) << told;
    EXPECT_EQ(told.find("previously-existing"), std::string::npos) << told;
}

TEST_F(NotebookEntriesTest, APictureIsCopiedAsItsBytes)
{
    pictest::World world(40, 40);
    OpenCPicParams params{Rect{0, 0, 20, 30}, 0x00480000, 0x00480000, -2, 0, 0};
    PicHandle picture = OpenCPicture(&params);
    Rect painted{2, 2, 10, 10};
    PaintRect(&painted);
    ClosePicture();
    VavArer book;
    SString name("Picture");
    // Has to stand before AddItem, which runs the dialog and returns only when it is answered.
    AnswerNameDialog("P", "", 'AddS');
    ASSERT_NE(book.AddItem(picture, name), nullptr);
    VavArerEntry* e = nullptr;
    book.GetItem(0, e);
    // The entry has a handle of its own with the same bytes. The caller therefore still owns the
    // picture and kills it at the end of the test.
    EXPECT_NE(e->GetData(), reinterpret_cast<Handle>(picture));   // a copy
    const std::string bytes(*reinterpret_cast<Handle>(picture), static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(picture))));
    EXPECT_EQ(NotebookData(e), bytes);
    // The size comes from the picture's frame, 20 high and 30 wide, and not from the 8 by 8 square
    // painted in it.
    const Rect r = e->GetEntryRect();
    EXPECT_EQ(r.bottom - r.top, 20);
    EXPECT_EQ(r.right - r.left, 30);
    TheClipboardDouble().Reset();
    EXPECT_TRUE(e->DoOutput('Copy'));
    std::string clip;
    ASSERT_TRUE(TheClipboardDouble().Fetch('PICT', clip));
    EXPECT_EQ(clip, bytes);
    KillPicture(picture);
}

}  // namespace

// The display records every entry as a picture; a table entry records its
// own picture inside that recording.
TEST_F(NotebookEntriesTest, ATableEntryRendersInsideTheDisplaysRecording)
{
    SStringTable table;
    table.ParseTextToTable(SString("Sample\tCount\rA\t30\rB\t10\r"), "\r", "\t");
    CommonHandleStream tableForm;
    table.StreamTo(static_cast<SCommonStreamIO&>(tableForm));
    std::unique_ptr<VavArerEntry> e(NotebookEntry('Tabl', StreamString(tableForm)));

    pictest::World world(200, 100);
    // The world takes width before height, while Rect has top, left, bottom, right, so both
    // describe an area 100 high and 200 wide.
    Rect frame{0, 0, 100, 200};
    Pic display("display");
    {
        // The recording lasts as long as this object. The block ends it before the picture is
        // drawn below.
        StPicOpen open(&display, frame);
        e->Render(frame);
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    // The display's picture is now played into the world whose pixels are counted. Marks there
    // show that the table's inner picture reached the outer recording.
    world.MakeCurrent();
    display.Draw(&frame);
    EXPECT_GT(world.CountMarked(), 20);
}
