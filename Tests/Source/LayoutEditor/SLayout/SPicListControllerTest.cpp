// The batch output window: its tiled picture and columns, the custom
// arrangement, the movie panel, and every way the batch leaves it.
#include "Source/UI/LayoutEditor/SLayout/SPicListController.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/QuickTime/QTMovie.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/CoreFoundationInterface/CFEnumeratedSettings.h"
#include "Source/Data/CoreFoundationInterface/CFTextForm.h"
#include "Source/Documents/LayoutEditor/HTMLGeneration/SHtml.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/UI/LayoutEditor/SLayout/FCustomLayoutDlog.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutEditor.h"
#include "Source/UI/LayoutEditor/SLayout/SPicListWindow.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Tests/Support/ExternalTools.h"
#include "Tests/Support/PictureFileKind.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// n pictures of w x h, each a filled block with a band that moves with i.
PicList* PlcPictures(int n, SInt16 w = 120, SInt16 h = 90)
{
    // The list and its pictures are held by unique pointers while they are being filled, so an
    // exception part way leaks nothing.
    auto list = std::make_unique<PicList>(Rect{0, 0, 500, 500}, "View List");
    for (int i = 0; i < n; ++i) {
        Rect r{0, 0, h, w};
        auto pic = std::make_unique<Pic>("Panel");
        {
            // Drawing goes into the picture while this object lives. The inner block ends the
            // recording before the picture is titled and added to the list.
            StPicOpen open(pic.get(), r);
            Rect frame{2, 2, SInt16(h - 2), SInt16(w - 2)};
            sPicGraph.FrameRect(&frame);
            // The band is eight high and moves down seven with each picture, wrapping at h - 12.
            // For h = 90 it starts at 4, 11, 18 and so on up to 81 for i = 11, then at 10 for i =
            // 12. The height must not be 12, since the remainder would then divide by zero.
            Rect band{SInt16(4 + (i * 7) % (h - 12)), 6, SInt16(12 + (i * 7) % (h - 12)), SInt16(w - 6)};
            sPicGraph.PaintRect(&band);
        }
        pic->SetTitle(SString(("P" + std::to_string(i + 1)).c_str()));
        // The list takes the picture over here.
        list->AddPic(pic.release(), r, 0x7FFFFFFF);
    }
    list->SetListTiled(true);
    // The caller gets the list as a raw pointer and passes it on to MakeWindow or SetPicList.
    return list.release();
}

// A record with just the values the output window needs. constant true makes columns a number of
// columns and false a number of rows; across chooses filling row by row or downwards.
LayoutInfoRec PlcRecord(SInt32 columns, bool constant, bool across = true, OSType report = 'Tile')
{
    // Everything not set below is zero, not the preference's default.
    LayoutInfoRec info{};
    info.defaultColumns = columns;
    info.layoutFlags = (constant ? kLayoutSizeByColumns : 0u) | (across ? kLayoutTileAcross : 0u);
    // Four panels to a printed page, which is why seven pictures print on two pages further down.
    info.batchPanelsPerPage = 4;
    info.batchPanelArrangement = 4;
    info.reportType = report;
    info.SetLayoutName(SString("Output"));
    return info;
}

// Files of this process cannot grow past limit bytes while it lives (a
// write past it fails rather than stopping the process): a full disk for
// the page, not for the pictures written before.
class StPlcFileSizeLimit {
public:
    explicit StPlcFileSizeLimit(rlim_t limit)
    {
        // The signal is ignored before the limit is lowered, because its default action ends the
        // process. When it is ignored, the write that passes the limit returns an error instead.
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &fOld);
        // Only the soft limit is changed. Lowering the hard one could not be undone by an ordinary
        // process, and the destructor has to restore it.
        rlimit now = fOld;
        now.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~StPlcFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        // The handler comes back after the limit, so no write can meet the low limit with the
        // signal active again.
        std::signal(SIGXFSZ, fOldHandler);
    }
    // A copy would restore the limit and the handler a second time, possibly while another limit
    // is in force.
    StPlcFileSizeLimit(const StPlcFileSizeLimit&) = delete;
    StPlcFileSizeLimit& operator=(const StPlcFileSizeLimit&) = delete;

private:
    rlimit fOld{};
    void (*fOldHandler)(int) = nullptr;
};

SInt16 PlcWidth(const Rect& r) { return SInt16(r.right - r.left); }
SInt16 PlcHeight(const Rect& r) { return SInt16(r.bottom - r.top); }

// Gives each test a task manager, a temporary folder and preferences, and on request a workspace.
// The tests prepare the answers of dialogs beforehand, then drive the controller through its
// panes, commands and messages.
class SPicListControllerTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // A manager is made only when there is none. mTasks then owns it and TearDown removes it;
        // one that was already there is left alone.
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        std::string templ = (fs::temp_directory_path() / "qy-picout-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of
        // templ, and the final name is read from there afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        mFolder = templ;
    }
    void TearDown() override
    {
        // Controllers go first, because their windows are listed in the workspace and use
        // preferences of this fixture. The jobs follow, and the workspace and task manager are
        // released after them.
        SPicListController::CloseAll();
        // An answer that a test prepared and did not use would otherwise be given to the first
        // dialog of the next one.
        StDialogHandler::ClearPreparedAnswers();
        MultiTaskPlaceHolder::DeleteAllJobs();
        mWorkspace.reset();
        mTasks.reset();
        AppWindowsTest::TearDown();
        // With an error code remove_all reports a failure instead of throwing, so cleaning up
        // cannot fail the test.
        std::error_code ec;
        fs::remove_all(mFolder, ec);
    }
    SPicListController* Open(int n, const LayoutInfoRec* info, bool withWorkspace = false, SInt16 w = 120,
                             SInt16 h = 90)
    {
        // The workspace is made once and kept. Once it exists it is passed to later controllers
        // too, even when withWorkspace is false.
        if (withWorkspace && !mWorkspace) mWorkspace = std::make_unique<FWorkspace>();
        SPicListController* c = SPicListController::New(&mPrefs);
        c->MakeWindow(PlcPictures(n, w, h), nullptr, SString("Template"), info, mWorkspace.get(), SString("Group A"));
        return c;
    }
    // An HTML batch job whose page, started in the test's folder, answers
    // picturesResult for its pictures (writing none); null when the page
    // cannot be started.
    MultiTaskPlaceHolder* HtmlJob(OSErr picturesResult, SAttribValueSet* foot)
    {
        // Replaces the formatting of the pictures by a fixed result, so a test can choose whether
        // this step fails without touching the disk. Starting and ending the page still run the
        // real code.
        struct PlcPage : SHtml {
            explicit PlcPage(OSErr result) : fResult(result) {}
            OSErr FormatPicList(PicList&) override { return fResult; }
            OSErr fResult;
        };
        // foot is taken over at once, so it is freed on the early returns too. The caller gives it
        // up by calling.
        std::unique_ptr<SAttribValueSet> attributes(foot);
        auto page = std::make_unique<PlcPage>(picturesResult);
        FSSpec folder;
        SInt32 dirID = 0;
        Boolean isFolder = false;
        // The page wants its folder as a volume and a directory number, so the path is turned into
        // a file spec and then into its directory ID.
        if (FSPathMakeFSSpec(mFolder.string(), &folder) != noErr ||
            FSpGetDirectoryID(&folder, &dirID, &isFolder) != noErr)
            return nullptr;
        page->SetTargetDirectory(folder.vRefNum, dirID);
        if (page->StartPage("T", "L", "W") != noErr) return nullptr;
        MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(nullptr, nullptr, 5, SString("Output"));
        // From here the job has both the page and the attributes, and the unique pointers let go
        // of them.
        job->SetHtmlObject(page.release(), attributes.release());
        return job;
    }
    // The controller's tiling values, and its tiled picture of cols x rows
    // pictures of 120 x 90.
    static void ExpectTiling(SPicListController* c, bool across, bool constant, unsigned long n, int cols, int rows)
    {
        // The variables start with the opposite of what is expected, so a call that leaves them
        // untouched cannot pass.
        bool isAcross = !across, isConstant = !constant;
        unsigned long is = 0;
        c->GetCustomValues(isAcross, isConstant, is);
        EXPECT_EQ(isAcross, across);
        EXPECT_EQ(isConstant, constant);
        EXPECT_EQ(is, n);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(c->GetTiledPic(), nullptr);
        const Rect r = c->GetTiledPic()->BoundingRect(false);
        EXPECT_EQ(PlcWidth(r), cols * 120);
        EXPECT_EQ(PlcHeight(r), rows * 90);
    }
    static SInt16 PopupValue(SPicListController* c)
    {
        // The pop-up's items 1 to 4 are column counts and item 5 is the custom arrangement.
        return SInt16(c->GetWindow()->FindPaneByID('NCol')->GetValue());
    }

    // Passed by address to the controllers, which TearDown closes before the members of the
    // fixture are destroyed.
    GenericPreferences mPrefs;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<FWorkspace> mWorkspace;
    fs::path mFolder;
};

}  // namespace

// The number fixes one side of the grid and the other is rounded up: 10 pictures by 3 columns need
// 4 rows, and by 3 rows need 4 columns. A number below one counts as one, so 5 by 0 gives 5 rows
// of one. No pictures give 0 rows but keep the 2 columns.
TEST_F(SPicListControllerTest, TheGridCountsColumnsOrRowsAndNeverDividesByZero)
{
    struct Case {
        SInt32 count, n;
        bool constant;
        SInt16 rows, cols;
    } cases[] = {
        {10, 3, true, 4, 3}, {10, 3, false, 3, 4}, {1, 1, true, 1, 1},
        {5, 0, true, 5, 1},  {5, -3, false, 1, 5}, {0, 2, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " by " + std::to_string(c.n));
        // Minus one is no possible result, so a value that was not written would be noticed.
        SInt16 rows = -1, cols = -1;
        SPicListController::TileGrid(c.count, c.n, c.constant, rows, cols);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(cols, c.cols);
    }
}

// The batch window's Save button writes the tiled picture in the format its
// file's name says; a name without a picture suffix gets the preference's.
TEST_F(SPicListControllerTest, TheSaveButtonWritesTheFormatTheNameSays)
{
    const LayoutInfoRec info = PlcRecord(3, true);
    SPicListController* c = Open(4, &info);
    ASSERT_NE(c->GetWindow(), nullptr);
    auto* save = dynamic_cast<LControl*>(c->GetWindow()->FindPaneByID('Save'));
    ASSERT_NE(save, nullptr);
    const struct {
        const char* typed;
        const char* written;
        const char* kind;
    } cases[] = {{"Batch.pdf", "Batch.pdf", "PDF"}, {"Batch.svg", "Batch.svg", "SVG"}, {"Batch.png", "Batch.png", "PNG"},
                 {"Batch.jpg", "Batch.jpg", "JPEG"}, {"Batch.tif", "Batch.tif", "TIFF"}, {"Batch.bmp", "Batch.bmp", "BMP"},
                 {"Report", "Report.pic", "PICT"}};
    // One window serves all the cases, so saving has to work repeatedly and with a different
    // format each time.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        // The path that the save dialog will answer; it must be queued before the click, which
        // runs the dialog.
        TheFileDialogDouble().answerPaths.Push((mFolder / k.typed).string());
        save->SimulateHotSpotClick(kControlButtonPart);
        // The kind is read from the written file, so a right suffix on wrong content fails.
        // "Report" has no suffix and comes out as "Report.pic".
        EXPECT_EQ(picturefilekind::KindOfFile(mFolder / k.written), k.kind);
    }
    c->Close();
}

TEST_F(SPicListControllerTest, TheWindowShowsTheTiledPictureOfTheRecordsGrid)
{
    // Without a picture list no window is made, but the controller still exists and has to be
    // closed.
    SPicListController* none = SPicListController::New(&mPrefs);
    none->MakeWindow(nullptr, nullptr, SString("x"), nullptr, nullptr, SString());
    EXPECT_EQ(none->GetWindow(), nullptr);
    none->Close();

    // Ten pictures each time. Three columns give 4 rows, three rows give 4 columns, and a record
    // with 0 columns is shown as a single column of 10.
    struct Case {
        SInt32 columns;
        bool constant;
        SInt16 rows, cols;
    } cases[] = {{3, true, 4, 3}, {3, false, 3, 4}, {0, true, 10, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.columns);
        const LayoutInfoRec info = PlcRecord(k.columns, k.constant);
        SPicListController* c = Open(10, &info);
        ASSERT_NE(c->GetWindow(), nullptr);
        EXPECT_TRUE(c->GetWindow()->IsVisible());
        ASSERT_NE(c->GetTiledPic(), nullptr);
        // Each picture is 120 x 90, so the size of the tiled picture tells its grid: 3 columns and
        // 4 rows are 360 x 360.
        const Rect r = c->GetTiledPic()->BoundingRect(false);
        EXPECT_EQ(PlcWidth(r), 120 * k.cols);
        EXPECT_EQ(PlcHeight(r), 90 * k.rows);
        EXPECT_EQ(c->GetWindow()->GetTitleUTF8(), ": Output");
        EXPECT_FALSE(c->ShowsMovie());
        c->Close();
    }
    // Closing took each controller off the list of open ones, the one without a window included.
    EXPECT_TRUE(SPicListController::OpenControllers().empty());
}

TEST_F(SPicListControllerTest, ThePopupShowsTheCustomItemUnlessOneToFourConstantColumns)
{
    // Seven columns have no item of their own and show 5, and so do 2 rows, although 2 columns
    // show 2. A count of 0 is taken as one column.
    struct Case {
        SInt32 columns;
        bool constant;
        SInt16 shown;
    } cases[] = {{2, true, 2}, {4, true, 4}, {7, true, 5}, {2, false, 5}, {0, true, 1}};
    for (const Case& k : cases) {
        const LayoutInfoRec info = PlcRecord(k.columns, k.constant);
        SPicListController* c = Open(3, &info);
        EXPECT_EQ(PopupValue(c), k.shown) << k.columns << (k.constant ? " columns" : " rows");
        c->Close();
    }
}

TEST_F(SPicListControllerTest, ColumnsChosenInThePopupRetileAndTheCustomItemRunsTheArrangement)
{
    const LayoutInfoRec info = PlcRecord(2, true);
    SPicListController* c = Open(10, &info);
    // Custom, cancelled at once: back to the record's 2.
    StDialogHandler::PrepareAnswer('Cncl');
    // Setting the value runs the custom dialog before it returns, so the answer has to be prepared
    // first.
    c->GetWindow()->FindPaneByID('NCol')->SetValue(5);
    EXPECT_EQ(PopupValue(c), 2);
    Pic* first = c->GetTiledPic();
    // The same count again changes nothing.
    c->SetNCols(2);
    // The same pointer shows that the picture was not built again. This holds for a count that
    // matches the present grid of columns across.
    EXPECT_EQ(c->GetTiledPic(), first);

    c->GetWindow()->FindPaneByID('NCol')->SetValue(4);   // the popup broadcasts
    EXPECT_EQ(c->GetLayoutInfo().defaultColumns, 4);
    EXPECT_EQ(PlcWidth(c->GetTiledPic()->BoundingRect(false)), 4 * 120);
    EXPECT_EQ(c->GetNColValue(), 4);

    // Custom, cancelled: the popup goes back and nothing changes.
    StDialogHandler::PrepareAnswer('Cncl');
    c->GetWindow()->FindPaneByID('NCol')->SetValue(5);
    EXPECT_EQ(PopupValue(c), 4);
    // The record is checked as well as the pop-up, since the dialog could have changed it before
    // it was cancelled.
    EXPECT_EQ(c->GetLayoutInfo().defaultColumns, 4);

    // Custom, 3 rows filled down.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // The answer fills in the dialog as a user would and then ends it with the message of its
        // OK button.
        dynamic_cast<LEditField*>(d.FindPaneByID('Dimn'))->SetText("3");
        d.FindPaneByID('Rows')->SetValue(1);
        d.FindPaneByID('OsDn')->SetValue(1);
        return MessageT('Okay');
    });
    c->GetWindow()->FindPaneByID('NCol')->SetValue(5);
    // Ten pictures in 3 rows need 4 columns. The number kept is 3, the rows, not the columns that
    // follow from it.
    ExpectTiling(c, false, false, 3, 4, 3);
}

// A column count from the popup that equals the number of a custom grid of
// rows, or of columns filled down, is a change: the picture is retiled in
// that many columns across.
// The layout editor an output came from, keeping what the output writes back.
class PlcRecordingEditor : public SLayoutEditor {
public:
    // The column count is copied when SetState is called, because the record comes by reference
    // and may change afterwards.
    struct Written {
        std::string name;
        SInt32 columns;
        bool asDefault;
    };
    void SetState(const SString& name, LayoutInfoRec& info, bool makeDefault) override
    {
        written.push_back({Str(name), info.defaultColumns, makeDefault});
    }
    void PackRecord(Handle) override {}
    SInt32 UnpackRecord(char*, SInt32) override { return 0; }
    std::vector<Written> written;
};

TEST_F(SPicListControllerTest, SavedSettingsGoToTheEditorsLayoutAndAreTheDefaultOnlyWhenAsked)
{
    const LayoutInfoRec info = PlcRecord(2, true);
    // Declared before the controller that gets its address, so it is still there when the
    // controller closes.
    PlcRecordingEditor editor;
    SPicListController* c = SPicListController::New(&mPrefs);
    c->MakeWindow(PlcPictures(6), &editor, SString("Template"), &info, nullptr, SString("Group A"));
    // Changed from the record's 2 to 3, so a save that wrote the record the window was opened with
    // would be caught.
    c->GetWindow()->FindPaneByID('NCol')->SetValue(3);
    EXPECT_TRUE(c->ObeyCommand(cmd_PicListSaveState, nullptr));
    EXPECT_TRUE(c->ObeyCommand(cmd_PicListSaveDefault, nullptr));
    ASSERT_EQ(editor.written.size(), 2u);
    for (const PlcRecordingEditor::Written& w : editor.written) {
        EXPECT_EQ(w.name, "Template");
        EXPECT_EQ(w.columns, 3) << "the record written is not the one shown";
    }
    // The two commands write the same name and record; they differ in the flag that makes it the
    // default.
    EXPECT_FALSE(editor.written[0].asDefault);
    EXPECT_TRUE(editor.written[1].asDefault);
    c->Close();

    // An output of no editor (a batch job's) has nowhere to write: its save
    // commands are off rather than confirming what was never kept.
    SPicListController* alone = Open(2, &info);
    for (CommandT command : {cmd_PicListSaveState, cmd_PicListSaveDefault}) {
        // enabled starts true here, so the controller itself has to turn the command off. Further
        // down it starts false and must be turned on.
        Boolean enabled = true, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        alone->FindCommandStatus(command, enabled, usesMark, mark, name);
        EXPECT_FALSE(enabled) << command;
        // The command still counts as handled, but nothing is written: the number of records below
        // stays at 2.
        EXPECT_TRUE(alone->ObeyCommand(command, nullptr));
    }
    EXPECT_EQ(editor.written.size(), 2u);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    c = SPicListController::New(&mPrefs);
    c->MakeWindow(PlcPictures(2), &editor, SString("Template"), &info, nullptr, SString("Group A"));
    c->FindCommandStatus(cmd_PicListSaveState, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    c->Close();
}

TEST_F(SPicListControllerTest, AColumnCountEqualToACustomGridsNumberStillRetiles)
{
    // Columns across is not among the cases, because there the same number means the same grid and
    // nothing is retiled.
    struct Case {
        bool constant, across;
    } cases[] = {{false, true}, {false, false}, {true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.constant ? "columns" : "rows") + (k.across ? " across" : " down"));
        const LayoutInfoRec info = PlcRecord(3, k.constant, k.across);
        SPicListController* c = Open(10, &info);
        SInt32 three = 3;   // the popup's message, also when it already shows 3
        // The message is sent directly, since setting the pop-up would not reproduce a choice of
        // the value it may already show.
        c->ListenToMessage('NCol', &three);
        // Each of the three grids becomes 3 columns across, with 4 rows for the ten pictures.
        ExpectTiling(c, true, true, 3, 3, 4);
        EXPECT_EQ(c->GetNColValue(), 3);
        c->Close();
    }
}

// A movie panel that gets no movie leaves the picture panel as it was: its
// launch button, its columns and its tab.
TEST_F(SPicListControllerTest, AMovieThatCannotBeMadeLeavesThePicturePanelWhole)
{
    if (!QuickTimeIsPresent()) GTEST_SKIP() << "the movie layer has no codec";
    // A list without pictures still gets a window, unlike a null list, but there is no frame to
    // make a movie from.
    SPicListController* c = Open(0, nullptr);
    ASSERT_NE(c->GetWindow(), nullptr);
    LPane* tabs = c->GetWindow()->FindPaneByID('Tabs');
    tabs->SetValue(2);   // the tab's message
    EXPECT_FALSE(c->ShowsMovie());
    EXPECT_EQ(c->GetMovie(), nullptr);
    // The tab goes back to 1, so that it matches the panel still on show.
    EXPECT_EQ(tabs->GetValue(), 1);
    EXPECT_TRUE(c->GetWindow()->FindPaneByID('Exec')->IsVisible());
    EXPECT_TRUE(c->GetWindow()->FindPaneByID('NCol')->IsVisible());
    // With no pictures the page and the notebook entry are refused, and false tells the caller
    // that nothing was kept.
    EXPECT_FALSE(c->Html());
    EXPECT_FALSE(c->SaveToVavArer());
}

TEST_F(SPicListControllerTest, TheArrangementIsExplainedAndRefusesNumbersBelowOne)
{
    // The side that was not chosen is rounded up: 10 reports by 3 give 4. "column" and "row"
    // follow their number, while "reports" keeps its plural even for 1.
    struct Case {
        unsigned long count;
        SInt32 n;
        bool rows;
        const char* explanation;
        const char* scaling;
    } cases[] = {
        {10, 3, false, "The current layout has 10 reports, and will be arranged as 3 columns and 4 rows.",
         "If you choose \"Scale to Page\", the width of each page will be 3 columns."},
        {10, 3, true, "The current layout has 10 reports, and will be arranged as 4 columns and 3 rows.",
         "If you choose \"Scale to Page\", the height of each page will be 3 rows."},
        {1, 1, false, "The current layout has 1 reports, and will be arranged as 1 column and 1 row.",
         "If you choose \"Scale to Page\", the width of each page will be 1 column."},
    };
    for (const Case& k : cases) {
        SString explanation, scaling;
        FCustomLayoutDlog::Explain(k.count, k.n, k.rows, explanation, scaling);
        EXPECT_EQ(Str(explanation), k.explanation);
        EXPECT_EQ(Str(scaling), k.scaling);
    }

    const LayoutInfoRec info = PlcRecord(3, true);
    SPicListController* c = Open(10, &info);
    FCustomLayoutDlog dialog(c, 10);
    // Two answers are queued for each bad text: the first types it, the second looks at the OK
    // button. They are used in the order they were queued, so the eight of this loop come before
    // the two below.
    for (const char* bad : {"0", "", "-2", "x"}) {
        StDialogHandler::PrepareAnswer([bad](LWindow& d) {
            dynamic_cast<LEditField*>(d.FindPaneByID('Dimn'))->SetText(bad);
            // The message of the edit field makes the dialog check the number again and keeps it
            // open.
            return MessageT('Dimn');
        });
        StDialogHandler::PrepareAnswer([bad](LWindow& d) {
            EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled()) << '"' << bad << '"';
            return MessageT('Okay');   // refused while disabled
        });
    }
    // A valid number after the bad ones shows that the button is enabled again, not just disabled
    // for good.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LEditField*>(d.FindPaneByID('Dimn'))->SetText("2");
        return MessageT('Dimn');
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Okay')->IsEnabled());
        Str255 text;
        d.FindPaneByID('Expl')->GetDescriptor(text);
        // A Str255 holds its length in the first byte and its characters behind it.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]),
                  "The current layout has 10 reports, and will be arranged as 2 columns and 5 rows.");
        return MessageT('Cncl');
    });
    // DlogLoop goes through all the queued answers and returns false because the last one cancels.
    EXPECT_FALSE(dialog.DlogLoop());
    EXPECT_EQ(c->GetLayoutInfo().defaultColumns, 3) << "a cancelled dialog wrote the controller";
}

TEST_F(SPicListControllerTest, ALargeWindowIsHalvedUntilItFitsKeepingItsCorner)
{
    // Each picture alone is larger than the limits checked below, so the window has to shrink
    // whatever the grid is.
    SPicListController* c = Open(2, nullptr, false, 2400, 1700);
    ASSERT_NE(c->GetWindow(), nullptr);
    Rect bounds;
    c->GetWindow()->GetGlobalBounds(bounds);
    EXPECT_LE(PlcWidth(bounds), 1000);
    EXPECT_LE(PlcHeight(bounds), 750);
    // The lower bound makes sure that halving stops once the window fits and does not go on to a
    // tiny one.
    EXPECT_GT(PlcWidth(bounds), 250);
}

TEST_F(SPicListControllerTest, TheRecordTextRoundTripsAndDamagedTextGivesTheDefaults)
{
    // The values differ from those a zeroed record holds, so what comes back can only have been
    // read from the text.
    LayoutInfoRec info = PlcRecord(3, true, false, 'Moov');
    info.singlePageHideHeader = 1;
    info.windowPosition = Rect{40, 20, 600, 800};
    SString text;
    SPicListController::ConvertInfoToString(&info, text);
    // Each entry is a pair of a named key and a typed value; a true flag is written as a Bool with
    // T.
    EXPECT_NE(Str(text).find("<Strg Vew Page Hide Header><Bool T>"), std::string::npos) << Str(text);
    LayoutInfoRec back{};
    SPicListController::ConvertStringToInfo(text, &back);
    EXPECT_EQ(back.defaultColumns, 3);
    // Both bits are masked but one is expected: filling across was off, and a cleared bit must
    // survive the trip as well.
    EXPECT_EQ(back.layoutFlags & (kLayoutSizeByColumns | kLayoutTileAcross), UInt32(kLayoutSizeByColumns));
    EXPECT_EQ(back.singlePageHideHeader, 1);
    EXPECT_EQ(back.reportType, OSType('Moov'));
    EXPECT_EQ(back.windowPosition.bottom, 600);
    EXPECT_EQ(Str(back.GetLayoutName()), "Output");

    const LayoutInfoRec defaults = PreferenceOrFactory(nullptr, LE_DefaultViewInformation).LE_DefaultViewInformation;
    // Cleared first, so that the reports counted after the loop come from the damaged texts alone.
    TheFailedCheckDouble().Reset();
    // The texts cover an empty one, unknown words, missing values or brackets, a count larger than
    // the entries present, a top level that is not a dictionary, and a value of the wrong type.
    for (const char* damaged : {"", "junk", "Dict 2 <Strg a>", "Dict 1 x<Strg a><Numb 1>", "Dict 1 <Strg a>",
                                "Dict 27 <Strg Batch Panels Per Page><Numb 6>", "Aray 1 <Wxyz 1>", "Numb 5",
                                "Dict 1 <Strg Magnification><Strg high>"}) {
        // Starts as the valid record and not as the defaults, so a conversion that returned early
        // or kept some entries would differ from the defaults.
        LayoutInfoRec read = info;
        SPicListController::ConvertStringToInfo(SString(damaged), &read);
        EXPECT_EQ(std::memcmp(&read, &defaults, sizeof read), 0) << '"' << damaged << '"';
    }
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty()) << "a damaged text reached an internal check";
}

TEST_F(SPicListControllerTest, ClosingAsksOnlyWhileNothingLeftTheProgram)
{
    const LayoutInfoRec info = PlcRecord(2, true);
    SPicListController* c = Open(3, &info);
    TheNotificationDouble().confirmAnswers.Push('Canc');   // "Keep Open"
    c->ObeyCommand(cmd_Close, nullptr);
    // The answer refused to close, so the controller is still listed and c may still be used.
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u);

    // The close box asks the same.
    TheNotificationDouble().confirmAnswers.Push('Canc');
    c->GetWindow()->AttemptClose();
    ASSERT_EQ(SPicListController::OpenControllers().size(), 1u);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 2u);

    // A save dialog cancelled saves nothing: still asked.
    TheFileDialogDouble().answerPaths.Push("");
    // The empty path stands for a cancelled file dialog. It gives false and leaves the output
    // unsaved.
    EXPECT_FALSE(c->SaveAs(false));
    EXPECT_FALSE(c->IsSaved());

    EXPECT_TRUE(c->Copy());
    // Copying counts as leaving the program, so the window is then treated as saved although no
    // file was written.
    EXPECT_TRUE(c->IsSaved());
    EXPECT_FALSE(TheClipboardDouble().flavors.empty());
    c->ObeyCommand(cmd_Close, nullptr);
    EXPECT_TRUE(SPicListController::OpenControllers().empty());
    // Still two: the last close went through without a question.
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 2u);
}

TEST_F(SPicListControllerTest, AWindowDeletedFromOutsideTakesItsControllerAlong)
{
    // The movie panel has more to take down, so it is used where the codec allows it and the tiled
    // one elsewhere.
    const LayoutInfoRec movie = PlcRecord(2, true, true, QuickTimeIsPresent() ? 'Moov' : 'Tile');
    SPicListController* c = Open(4, &movie, true);
    ASSERT_EQ(mWorkspace->GetDependentWindows().size(), 1u);
    // c is no longer valid after this line. Both the list of open controllers and the workspace's
    // list of windows must have dropped their entries, or TearDown would meet dead pointers.
    delete c->GetWindow();
    EXPECT_TRUE(SPicListController::OpenControllers().empty());
    EXPECT_TRUE(mWorkspace->GetDependentWindows().empty());
}

TEST_F(SPicListControllerTest, AnHtmlBatchWhosePicturesFailIsToldAndGetsNoAttributes)
{
    auto attributes = std::make_unique<SAttribValueSet>();
    attributes->AddAttribute("date", "PLC-DATE");
    // The page is started here without trouble. The disk error comes later, when the job formats
    // its pictures.
    MultiTaskPlaceHolder* job = HtmlJob(dskFulErr, attributes.release());
    ASSERT_NE(job, nullptr);
    // The double may already hold notices, so the new one is counted from here.
    const size_t before = TheNotificationDouble().notices.size();
    job->SetPicList(PlcPictures(2));
    // Runs the waiting job at once, on this thread, so its results can be checked on the next
    // line.
    gTaskManager->DoTasks(false);
    ASSERT_EQ(TheNotificationDouble().notices.size(), before + 1);
    // rfind with position 0 looks only at the start, so this asks whether the message begins with
    // the words.
    EXPECT_EQ(TheNotificationDouble().notices.back().message.rfind("An unexpected error", 0), 0u);
    // The output folder is named, and why it failed.
    EXPECT_NE(TheNotificationDouble().notices.back().message.find("\": the disk is full."), std::string::npos)
        << TheNotificationDouble().notices.back().message;
    std::ifstream index(mFolder / "index.html");
    const std::string text((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
    // The date attribute belongs to the foot of a finished page and must not appear after a
    // failure.
    EXPECT_EQ(text.find("PLC-DATE"), std::string::npos);
}

// The page's bytes reach its file when it ends: a page that could not be
// written is said so, and neither the job nor the window counts it as done.
TEST_F(SPicListControllerTest, AnHtmlPageThatCannotBeWrittenIsToldAndNotCountedAsSaved)
{
    // The pictures answer noErr, so the writing of the page itself is the one step left to fail.
    MultiTaskPlaceHolder* job = HtmlJob(noErr, new SAttribValueSet);
    ASSERT_NE(job, nullptr);
    size_t before = TheNotificationDouble().notices.size();
    {
        // With a limit of 0 not a single byte can be written to a file. The block ends before the
        // checks, so the test's own output is not limited.
        StPlcFileSizeLimit full(0);
        job->SetPicList(PlcPictures(2));
        gTaskManager->DoTasks(false);
    }
    ASSERT_EQ(TheNotificationDouble().notices.size(), before + 1) << "the job's page failed silently";
    EXPECT_EQ(TheNotificationDouble().notices.back().message.rfind("An unexpected error", 0), 0u);
    EXPECT_NE(TheNotificationDouble().notices.back().message.find("\": the disk is full."), std::string::npos)
        << TheNotificationDouble().notices.back().message;

    // The window: the pictures are written, the page (long with its
    // escaped name) is not.
    LayoutInfoRec info = PlcRecord(2, true);
    // 63 is the longest name the record takes, and an ampersand needs five bytes when escaped for
    // HTML, so the name alone grows to 315 bytes wherever it appears.
    info.SetLayoutName(SString(std::string(63, '&').c_str()));
    // A picture small enough for the limit that the page exceeds.
    SPicListController* c = Open(1, &info, false, 4, 4);
    const fs::path chosen = mFolder / "site";
    fs::create_directories(chosen);
    TheFileDialogDouble().answerPaths.Push(chosen.string());
    before = TheNotificationDouble().notices.size();
    bool written = true;
    {
        // 700 bytes lie between the size of the small picture and that of the page, so the first
        // is written and the second fails.
        StPlcFileSizeLimit full(700);
        written = c->Html();
    }
    EXPECT_FALSE(written);
    // The pictures on disk do not count: without its page the output is still unsaved, and closing
    // would ask.
    EXPECT_FALSE(c->IsSaved());
    ASSERT_EQ(TheNotificationDouble().notices.size(), before + 1);
    EXPECT_EQ(TheNotificationDouble().notices.back().message.rfind("An unexpected error", 0), 0u);
    EXPECT_NE(TheNotificationDouble().notices.back().message.find("\": the disk is full."), std::string::npos)
        << TheNotificationDouble().notices.back().message;
    // The picture itself was written whole.
    int pictures = 0;
    // The output makes its own folder inside the chosen one, so the files are one level further
    // down.
    for (const auto& site : fs::directory_iterator(chosen))
        for (const auto& entry : fs::directory_iterator(site.path()))
            if (entry.path().extension() != ".html") {
                ++pictures;
                // A file cut off by the limit would be exactly 700 bytes long, so a smaller one
                // was written whole.
                EXPECT_LT(fs::file_size(entry.path()), 700u);
            }
    EXPECT_EQ(pictures, 1);
}

// Follows one batch from the job through the window to file, notebook, HTML, clipboard and
// printer, first as a tiled picture and then as a movie.
TEST_F(SPicListControllerTest, ABatchJobReachesTheWindowAndEveryOutput)
{
    struct Destination {
        OSType report;
        bool movie;
    };
    for (const Destination d : {Destination{'Tile', false}, Destination{'Moov', true}}) {
        SCOPED_TRACE(d.movie ? "movie" : "tiled");
        // A skip leaves the whole test, so the movie comes second: the tiled round has been
        // checked by then.
        if (d.movie && !QuickTimeIsPresent()) GTEST_SKIP() << "the movie layer has no codec";
        if (!mWorkspace) mWorkspace = std::make_unique<FWorkspace>();
        MultiTaskPlaceHolder* job = MultiTaskPlaceHolder::CreateMTPH(mWorkspace.get(), nullptr, 5, SString("Output"));
        // The job gets its record and names before the pictures. The window is looked at only
        // after DoTasks has run the job.
        job->MakePicListController(PlcRecord(3, true, true, d.report), SString("Template"), SString("Group A"));
        job->SetPicList(PlcPictures(7));
        gTaskManager->DoTasks(false);
        SPicListController* c = job->GetController();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->GetWindow(), nullptr);
        EXPECT_EQ(c->ShowsMovie(), d.movie);
        EXPECT_EQ(c->GetMovie() != nullptr, d.movie);
        // Names the files, the notebook entry and the folder of this round, so the two rounds do
        // not meet.
        const std::string tag = d.movie ? "movie" : "tiled";
        if (!d.movie) {
            EXPECT_TRUE(c->GetWindow()->WriteImagePNG((ScreenshotDir() / "batch-output-window.png").string().c_str()));
        }

        // Saved as a file (a movie file on the movie panel).
        const fs::path saved = mFolder / (tag + (d.movie ? ".mov" : ".png"));
        TheFileDialogDouble().answerPaths.Push(saved.string());
        EXPECT_TRUE(c->SaveAs(false));
        EXPECT_TRUE(fs::exists(saved));
        // A file that merely exists could be empty, so some content is asked for as well.
        EXPECT_GT(fs::file_size(saved), 100u);
        if (!d.movie) {
            EXPECT_EQ(picturefilekind::KindOfFile(saved), "PNG");
        }

        // The notebook: the entry carries the record as text.
        StDialogHandler::PrepareAnswer([tag](LWindow& w) {
            dynamic_cast<LEditField*>(w.FindPaneByID('Name'))->SetText(tag);
            return MessageT('AddS');
        });
        VavArer* notebook = mWorkspace->GetVavArer();
        ASSERT_NE(notebook, nullptr);
        // The old count is also the index of the entry about to be added, since GetItem counts
        // from zero.
        const SInt32 before = SInt32(notebook->GetCount());
        EXPECT_TRUE(c->SaveToVavArer());
        ASSERT_EQ(SInt32(notebook->GetCount()), before + 1);
        VavArerEntry* added = nullptr;
        ASSERT_TRUE(notebook->GetItem(before, added));
        SStringAVTable& attributes = added->GetAttributes();
        SString value;
        ASSERT_TRUE(attributes.GetValue(SString("Movie"), value));
        EXPECT_EQ(Str(value), d.movie ? "Y" : "N");
        ASSERT_TRUE(attributes.GetValue(SString("#Frames"), value));
        EXPECT_EQ(Str(value), "7");
        ASSERT_TRUE(attributes.GetValue(SString("TiledPictGroup"), value));
        EXPECT_EQ(Str(value), "Group A");
        ASSERT_TRUE(attributes.GetValue(SString("TiledPictInfo"), value));
        // Zeroed first, so the report type and the 3 columns must come from the text stored in the
        // entry.
        LayoutInfoRec stored{};
        SPicListController::ConvertStringToInfo(value, &stored);
        EXPECT_EQ(stored.reportType, d.report);
        EXPECT_EQ(stored.defaultColumns, 3);
        // Opened again from the notebook: the same panel and grid, already saved.
        SPicListController* again = SPicListController::OpenNotebookEntry(*added, mWorkspace.get());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->ShowsMovie(), d.movie);
        // What comes from the notebook is already kept there, so it starts as saved and closes
        // without a question.
        EXPECT_TRUE(again->IsSaved());
        EXPECT_FALSE(again->GetWindow()->FindPaneByID('SciB')->IsVisible());
        EXPECT_EQ(again->GetWindow()->GetTitleUTF8(), "VavArer: " + tag);
        ASSERT_NE(again->GetTiledPic(), nullptr);
        EXPECT_EQ(PlcWidth(again->GetTiledPic()->BoundingRect(false)), 3 * 120);
        again->ObeyCommand(cmd_Close, nullptr);   // nothing asked
        // Only the reopened window went; c is still open and is used by the steps below.
        EXPECT_EQ(SPicListController::OpenControllers().size(), 1u);

        // HTML pages: a new folder in the one chosen, with the index and a
        // picture a page, or the movie on the movie panel.
        const fs::path chosen = mFolder / (tag + "-site");
        fs::create_directories(chosen);
        TheFileDialogDouble().answerPaths.Push(chosen.string());
        EXPECT_TRUE(c->Html());
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(chosen)) made.push_back(entry.path());
        // Exactly one new folder, with nothing written beside it in the chosen one.
        ASSERT_EQ(made.size(), 1u);
        const fs::path site = made[0];
        EXPECT_TRUE(fs::exists(site / "index.html"));
        {
            // The foot's version is the program's, nothing read past its end.
            std::ifstream in(site / "index.html", std::ios::binary);
            const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SString version;
            // The expected version is asked from the program, so the check holds when the version
            // changes. The tag right behind it would expose stray characters.
            GetAppVersionString(version);
            EXPECT_NE(page.find("ver. " + Str(version) + "<BR>"), std::string::npos) << page;
        }
        int files = 0;
        for (const auto& entry : fs::directory_iterator(site))
            if (entry.path().filename() != "index.html") ++files;
        // Seven pictures give seven files, while a movie is one file however many frames it has.
        EXPECT_EQ(files, d.movie ? 1 : 7);

        // Copied: the picture, or the movie's frame on the movie panel.
        TheClipboardDouble().Reset();
        EXPECT_TRUE(c->Copy());
        if (!d.movie) {
            EXPECT_FALSE(TheClipboardDouble().flavors.empty());
        }
        EXPECT_TRUE(c->IsSaved());

        // Printed into a PDF: 4 panels a page make two pages of 7.
        if (!d.movie && exttools::HasTool("pdfinfo")) {
            const fs::path pdf = mFolder / "batch.pdf";
            StDialogHandler::PrepareAnswer('Prin');
            ThePrintDialogDouble().answers.Push([pdf](PMPageFormat, PMPrintSettings settings) {
                // Sends the print job to a file instead of a printer; returning true accepts the
                // print dialog.
                QySetPrintSettingsFile(settings, pdf.string());
                return true;
            });
            EXPECT_TRUE(c->Print());
            // Seven panels at four to a page fill one page and leave three for a second.
            EXPECT_EQ(exttools::PdfPageCount(pdf), 2);
        }
        c->Close();
        // The finished job is removed so that the next round starts with its own.
        MultiTaskPlaceHolder::DeleteFinishedJobs();
    }
}
