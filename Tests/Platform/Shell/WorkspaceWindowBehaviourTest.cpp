// The workspace window's own behaviour with real data files: printing the
// samples list to a PDF file (menu command and the --print start), the
// Window menu's list of windows, statistic rows, renaming, cloning, the
// wheel, and placing a window beside the workspace window.
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Framework/UScrap.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Platform/PowerPlant/PP_Types.h"
#include "Platform/PowerPlant/UPrinting.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Analysis/Workspace/Nodes/UAnalysisNodeQuestions.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Workspace/WorkspaceWindowWork.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/UI/Workspace/WorkspaceWindow/FSplitView.h"
#include "Platform/Toolbox/MacMemory.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Support/ExternalTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The pages of a PDF file: its page objects.
int PdfPageCount(const std::filesystem::path& file)
{
    // The file is read as raw bytes because a PDF mixes text with binary streams. If it can't be
    // opened, the string stays empty and the count is 0.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // The final [^s] keeps "/Type /Pages", the node of the page tree, out of the count. It also
    // means that one more character must follow "/Page" for a match. The expression is static, so
    // it is built once for all calls.
    static const std::regex page(R"(/Type\s*/Page[^s])");
    return static_cast<int>(std::distance(std::sregex_iterator(s.begin(), s.end(), page), std::sregex_iterator()));
}

// Fixture for the tests that need a running app: it adds a scratch folder per process, doubles
// that answer the dialogs, and a builder for sample trees of known shape. Row numbers written into
// the tests depend on that shape.
class WorkspaceWindowBehaviourTest : public QyntelAppFixture {
protected:
    // The doubles are shared by all the tests, so what an earlier test queued or recorded is
    // cleared before they are installed. The base fixture goes first.
    void SetUp() override
    {
        QyntelAppFixture::SetUp();
        ThePrintDialogDouble().Reset();
        TheAnalysisNodeQuestionsDouble().Reset();
        TheNameQuestionDouble().Reset();
        mServices.emplace();
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        mDir = std::filesystem::temp_directory_path() / ("qy-ws-behaviour-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
    }
    // Undoes SetUp in reverse: the services go first, then the files, and the base fixture last.
    void TearDown() override
    {
        mServices.reset();
        std::filesystem::remove_all(mDir);
        QyntelAppFixture::TearDown();
    }    // Each sample gets Lymphocytes/CD4+ with a statistic under each, expanded.
    // Opened out, a sample takes five rows: the sample, Lymphocytes, two Count statistics and
    // CD4+. Three samples therefore give 15 rows, two give 10. The returned pairs are in row
    // order, one per sample, and point at nodes that belong to the tree.
    static std::vector<wstree::LymphAndCD4> AddTrees(FWorkspace* ws)
    {
        std::vector<wstree::LymphAndCD4> trees;
        FSampleTwistWidget* samples = ws->GetSampleWidget();
        for (SInt32 r = 0; r < samples->CountRows(); ++r) {
            // The list grows while it is walked, so the loop also meets the population and
            // statistic rows it has just added. The cast fails for those and they are passed over.
            auto* node = dynamic_cast<FSampleNode*>(samples->NodeAtRow(r));
            if (node == nullptr) continue;
            FSample* sample = node->GetSample();
            // AddLymphAndCD4 is handed the sample's gate manager, so one has to exist by then.
            if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
            const auto [lymph, cd4] = wstree::AddLymphAndCD4(node, sample->GetGateMgr());
            trees.push_back({lymph, cd4});
            for (FAnalysisNode* parent : {static_cast<FAnalysisNode*>(lymph), static_cast<FAnalysisNode*>(cd4)})
                parent->InsertChild(new FStatNode(SString("Count"), parent->GetIndent() + 1, kStat_Count, SString(),
                                                  SString(), 0, ws),
                                    false);
            // All three levels are opened. With a closed one, the rows below it would be missing
            // from CountRows.
            node->ShowSublist(true);
            lymph->ShowSublist(true);
            cd4->ShowSublist(true);
            // The walk goes on from the row where the node is now. CountRows is read again on each
            // turn, so samples pushed down by the new rows are still reached.
            r = samples->RowOfNode(node);
        }
        // The image size is brought up to date once, after the last row has been added. The
        // printing and scrolling tests rely on it.
        samples->AdjustImageSize();
        return trees;
    }
    // The next print dialog is answered with "print to this PDF file".
    void AnswerPrintToFile(const std::filesystem::path& pdf)
    {
        // The lambda runs later, when the dialog would open, so it holds its own copy of the path.
        // Its result stands for the button: true prints, false cancels.
        const std::string path = pdf.string();
        ThePrintDialogDouble().answers.Push([path](PMPageFormat, PMPrintSettings s) {
            QySetPrintSettingsFile(s, path);
            return true;
        });
    }

    std::filesystem::path mDir;
    // The window's printing, its commands as the program has them, and the
    // node questions answered by the doubles, while each test runs.
    struct Services {
        ScopedService<PrintDialogService> print{&ThePrintDialogDouble()};
        ScopedService<WorkspaceCommandService> commands{&AppWorkspaceCommands()};
        ScopedService<AnalysisNodeQuestions> questions{&TheAnalysisNodeQuestionsDouble()};
        ScopedService<NameQuestionService> names{&TheNameQuestionDouble()};
    };
    // Optional so that the services start in SetUp, after the doubles are reset, and end in
    // TearDown, not with the construction and destruction of the fixture object.
    std::optional<Services> mServices;
};

TEST_F(WorkspaceWindowBehaviourTest, ThePrintCommandPrintsEveryRowOnWholePagesToTheChosenFile)
{
    FWorkspace* ws = OpenFiles({"3FITC_4PE_004.fcs", "Data001.fcs", "data1.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    AddTrees(ws);
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    const SInt32 rows = samples->CountRows();
    // Three samples with five rows each. The page arithmetic below uses this count.
    ASSERT_EQ(rows, 3 * 5);

    // The window with its command bar, for a person to look at.
    ws->GetWindow()->Refresh();
    // Refresh only marks the window for redrawing. UpdatePort does the drawing now, so the image
    // shows the current state.
    ws->GetWindow()->UpdatePort();
    EXPECT_TRUE(ws->GetWindow()->WriteImagePNG((ScreenshotDir() / "workspace-window-toolbar.png").string().c_str()));

    // The menu item is there and enabled for a list with rows.
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    // The menu options are prepared before the status of the command is asked for, as when a menu
    // is opened.
    ws->PreProcessMenuOptions();
    ws->FindCommandStatus(cmd_Print, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);

    // Cancelled in the dialog: nothing is written.
    ThePrintDialogDouble().answers.Push([](PMPageFormat, PMPrintSettings) { return false; });
    EXPECT_FALSE(ws->DoPrint());

    // A row height that makes several pages: the default printable page is
    // 540 by 756 points, the list shrunk to its width.
    samples->SetRowHeight(60);
    // The image size follows the new row height only after this call, and it is read again below.
    samples->AdjustImageSize();
    const auto pdf = mDir / "samples.pdf";
    AnswerPrintToFile(pdf);
    ws->ObeyCommand(cmd_Print, nullptr);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // From here the expected page count is worked out from the live sizes of the list and heading
    // bar, so the test doesn't depend on fixed column widths.
    SDimension32 image{};
    samples->GetImageSize(image);
    const double width = std::max<double>(image.width + 1, ws->GetCMgr()->GetImageWidth() + 1);
    // The scale is a whole percentage, rounded down so that the width fits, and a narrow list is
    // not enlarged. A width of 700 gives 54000 / 700 = 77.1, so 77.
    const double scale = width > 540 ? std::floor(100.0 * 540 / width) : 100.0;
    SDimension16 bar{};
    ws->GetWindow()->FindPaneByID('CMgr')->GetFrameSize(bar);
    // Shrinking makes room for more list height: at 77 percent a page holds 75600 / 77 = 981
    // units. The heading bar and one more unit are taken off, as the headings are on each page.
    const SInt32 usable = static_cast<SInt32>(756 * 100.0 / scale) - bar.height - 1;
    // Only whole rows count. With 735 usable units and rows of 60, a page takes 12, and the 15
    // units left over stay blank.
    const SInt32 perPage = std::max<SInt32>(1, usable / 60);
    // Division rounded up: 15 rows at 12 per page give (15 + 11) / 12 = 2 pages.
    const SInt32 pages = (rows + perPage - 1) / perPage;
    ASSERT_GT(pages, 1) << "the case needs several pages";
    EXPECT_EQ(PdfPageCount(pdf), pages);
}

// Checks the printed page from outside the program: one tool tests the structure of the PDF, one
// reads its page count, and one renders it so that the ink can be measured.
TEST_F(WorkspaceWindowBehaviourTest, ThePrintedSamplesListHasHeadingsRowsAndPageBands)
{
    FWorkspace* ws = OpenFiles({"3FITC_4PE_004.fcs", "Data001.fcs", "data1.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"})
        if (!exttools::HasTool(tool)) GTEST_SKIP() << tool << " not on PATH";
    AddTrees(ws);
    // This PDF goes to the tools' output folder and not to mDir, which TearDown deletes, so it can
    // be looked at afterwards. A file from an earlier run is removed first, so it can't be taken
    // for the new one.
    const fs::path pdf = exttools::OutputDir("print-test") / "samples-list.pdf";
    fs::remove(pdf);
    AnswerPrintToFile(pdf);
    EXPECT_TRUE(ws->DoPrint());
    std::string text;
    EXPECT_EQ(exttools::RunTool({"qpdf", "--check", pdf.string()}, text), 0) << text;
    ASSERT_EQ(exttools::RunTool({"pdfinfo", pdf.string()}, text), 0);
    // At the normal row height the 15 rows fit on one page, so rendering the first page covers the
    // whole print.
    EXPECT_EQ(exttools::InfoField(text, "Pages:"), "1");
    const exttools::GrayPage page = exttools::RenderFirstPage(pdf);
    ASSERT_FALSE(page.isNull());
    // Rows with ink from the top: the header band, then the headings and
    // the sample rows below them, and the footer band at the bottom.
    std::vector<int> inked;
    for (int y = 0; y < page.height; ++y) {
        int dark = 0;
        for (int x = 0; x < page.width; ++x)
            if (page.gray(x, y) < 128) ++dark;
        // A pixel row counts as inked from four dark pixels up, so a few specks don't count.
        if (dark > 3) inked.push_back(y);
    }
    // Counts inked rows from top up to but not including bottom, so bands that share an edge don't
    // count a row twice.
    auto inkBetween = [&](int top, int bottom) {
        return std::count_if(inked.begin(), inked.end(), [&](int y) { return y >= top && y < bottom; });
    };
    // The bands are measured from both edges of the page. With a height of 792, the footer is
    // looked for in rows 744 to 773 and the list in 48 to 743.
    const int h = page.height;
    EXPECT_GT(inkBetween(18, 48), 3) << "header band";
    EXPECT_GT(inkBetween(h - 48, h - 18), 3) << "footer band";
    EXPECT_GT(inkBetween(48, h - 48), 60) << "headings and rows";
}

TEST_F(WorkspaceWindowBehaviourTest, AnEmptyListPrintsNothingAndAsksNothing)
{
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    // No dialog answer is prepared: asking would fail the test.
    EXPECT_FALSE(ws->DoPrint());
}

// One call both opens the file and prints it, so the dialog's answer has to be queued before it.
// The workspace is still open afterwards, with the sample as its single row.
TEST_F(WorkspaceWindowBehaviourTest, PrintingFromTheCommandLineOpensAndPrints)
{
    const std::string file = FCSFile("Data001.fcs");
    if (!std::filesystem::exists(file)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const auto pdf = mDir / "started.pdf";
    AnswerPrintToFile(pdf);
    mApp->OpenOrPrintDocList({file}, true);
    ASSERT_EQ(mApp->GetOpenWSCount(), 1);
    EXPECT_EQ(mApp->GetWorkspaceList().front()->GetSampleWidget()->CountRows(), 1);
    EXPECT_EQ(PdfPageCount(pdf), 1);
}

TEST_F(WorkspaceWindowBehaviourTest, TheWindowMenuListsTheWorkspaceWindowsAndBringsTheChosenOneForward)
{
    mApp->Initialize();
    mApp->MakeMenuBarForTest();
    FWorkspace* first = mApp->NewWorkspace();
    FWorkspace* second = mApp->NewWorkspace();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    LWindow* w1 = first->GetWindow();
    LWindow* w2 = second->GetWindow();
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    for (LWindow* w : {w1, w2}) w->Show();
    w2->Select();
    // One pass of the event loop lets the Show and Select calls take effect before the window
    // order is checked.
    LEventDispatcher::ProcessNextEvent(0);
    // The list keeps the order in which the windows were made. The second window was selected
    // last, yet it stays second.
    ASSERT_EQ(UWindowsUsher::Windows(), (std::vector<LWindow*>{w1, w2}));

    ASSERT_TRUE(LMenuBar::ShowWindowMenu(w2, kWindowsUsherMenuID, 0));
    LMenuBar::SItemState state{};
    // An item's command is the first command plus its place in the list, so 0 is the first window
    // and 1 the second.
    ASSERT_TRUE(LMenuBar::GetWindowItemState(w2, kWindowsUsherFirstCommand, state));
    EXPECT_EQ(state.textUTF8, w1->GetTitleUTF8());
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(LMenuBar::GetWindowItemState(w2, kWindowsUsherFirstCommand + 1, state));
    EXPECT_EQ(state.textUTF8, w2->GetTitleUTF8());

    // Choosing the first brings its window to the front.
    ASSERT_TRUE(LMenuBar::TriggerWindowItem(w2, kWindowsUsherFirstCommand));
    EXPECT_TRUE(w1->IsActive());

    // A closed workspace leaves the list; shown again, the menu has one item.
    first->AttemptClose(false);
    EXPECT_EQ(UWindowsUsher::Windows(), (std::vector<LWindow*>{w2}));
    ASSERT_TRUE(LMenuBar::ShowWindowMenu(w2, kWindowsUsherMenuID, 0));
    // With one window left, the second command no longer has an item. The remaining window moves
    // up to the first command, which the next lines check.
    EXPECT_FALSE(LMenuBar::GetWindowItemState(w2, kWindowsUsherFirstCommand + 1, state));
    ASSERT_TRUE(LMenuBar::GetWindowItemState(w2, kWindowsUsherFirstCommand, state));
    EXPECT_EQ(state.textUTF8, w2->GetTitleUTF8());
}

TEST_F(WorkspaceWindowBehaviourTest, StatisticRowsHideAndShowAndRenameNeedsOneRow)
{
    FWorkspace* ws = OpenFiles({"3FITC_4PE_004.fcs", "Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    AddTrees(ws);
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    ASSERT_EQ(samples->CountRows(), 10);

    // The command is a switch: the first call hides the statistic rows and the second brings them
    // back.
    ws->ObeyCommand(2012, nullptr);
    EXPECT_FALSE(ws->IsShowingStats());
    // Each of the two samples loses two of its five rows, so 10 becomes 6.
    EXPECT_EQ(samples->CountRows(), 6) << "the four statistic rows hidden";
    SDimension32 image{};
    samples->GetImageSize(image);
    // The scrollable height has to shrink with the rows, otherwise blank space would be left below
    // the last one.
    EXPECT_EQ(image.height, 6 * samples->GetRowHeight() + TwistWidget::kImagePadding);
    ws->ObeyCommand(2012, nullptr);
    EXPECT_EQ(samples->CountRows(), 10);

    // Two rows selected: no name is asked for.
    samples->NodeAtRow(1)->SetSelected(1);
    // Rows 0 to 4 belong to the first sample, so row 1 is its Lymphocytes and row 5 is the second
    // sample itself.
    samples->NodeAtRow(5)->SetSelected(1);
    ws->ObeyCommand(2019, nullptr);
    // The double records each name it is asked for, so an empty record shows that the question was
    // not put.
    EXPECT_TRUE(TheNameQuestionDouble().proposals.empty());
    // Building the trees may already have marked the workspace as modified. Clearing the mark here
    // ties the check at the end to the renaming.
    ws->SetModified(false);

    // One population: renamed, and the workspace is modified.
    samples->NodeAtRow(5)->ClearSelected();
    TheNameQuestionDouble().names.Push(std::optional<std::string>("Lymphs"));
    ws->ObeyCommand(2019, nullptr);
    const SString& renamed = samples->NodeAtRow(1)->OwnName();
    EXPECT_EQ(std::string(renamed.Data(), static_cast<size_t>(renamed.Length())), "Lymphs");
    EXPECT_TRUE(ws->IsModified());
}

// The state of the first selected population decides for the whole selection, so a mixed selection
// ends up uniform instead of each node being flipped.
TEST_F(WorkspaceWindowBehaviourTest, CloningFollowsTheFirstSelectedPopulation)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const auto trees = AddTrees(ws);
    ASSERT_EQ(trees.size(), 1u);
    FAnalysisNode* lymph = trees[0].lymph;
    FAnalysisNode* cd4 = trees[0].cd4;
    lymph->SetSelected(1);
    cd4->SetSelected(1);

    // Neither a clone: both become clones (the question is answered once per node).
    TheAnalysisNodeQuestionsDouble().confirms.Push(true, true);
    ws->ObeyCommand('CNod', nullptr);
    EXPECT_TRUE(lymph->IsClone());
    EXPECT_TRUE(cd4->IsClone());
    // The first is a clone: every selected one stops being one, without asking.
    cd4->ChangeCloneStatus(false, false);
    ASSERT_FALSE(cd4->IsClone());
    ws->ObeyCommand('CNod', nullptr);
    EXPECT_FALSE(lymph->IsClone());
    EXPECT_FALSE(cd4->IsClone());
}

TEST_F(WorkspaceWindowBehaviourTest, TheWheelScrollsOneRowPerNotchInBothDirections)
{
    FWorkspace* ws = OpenFiles({"3FITC_4PE_004.fcs", "Data001.fcs", "data1.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    AddTrees(ws);
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    // The frame is cut down to three rows while the list has 15, so there is something to scroll.
    samples->ResizeFrameTo(200, static_cast<SInt16>(3 * samples->GetRowHeight()), false);
    const SInt32 h = samples->GetRowHeight();
    SPoint32 at;
    ws->ScrollWheel(-1, false);
    // The size of the turn is ignored and only its sign counts: -1 and -3 move the list one row
    // each, which makes two rows and not four.
    ws->ScrollWheel(-3, false);
    samples->GetScrollPosition(at);
    EXPECT_EQ(at.v, 2 * h) << "one row per event, away from the start";
    ws->ScrollWheel(1, false);
    samples->GetScrollPosition(at);
    EXPECT_EQ(at.v, h);
    // The second argument makes the turn horizontal. The step is again one row height, and the
    // vertical position must stay as it was.
    ws->ScrollWheel(-1, true);
    samples->GetScrollPosition(at);
    EXPECT_EQ(at.h, h);
    EXPECT_EQ(at.v, h);
    ws->ScrollWheel(2, true);
    samples->GetScrollPosition(at);
    EXPECT_EQ(at.h, 0);
}

// The position is computed from rectangles alone, so this test needs no app and no window.
TEST(WorkspaceShoulderToShoulder, TheWindowTouchesTheWorkspaceWindowAndStaysOnItsScreen)
{
    struct Case {
        // The rectangles are given as top, left, bottom, right.
        Rect workspace;
        SInt16 screenRight;
        SInt16 wantFrameLeft;
    } cases[] = {
        {{40, 60, 540, 780}, 1280, 780},    // room to the right: frames touch
        {{40, 700, 540, 1260}, 1280, 880},  // at the right edge: pulled left, overlapping
    };
    // The other window: a 400-wide frame, content 4 in and 22 down.
    const Rect otherFrame = {300, 100, 700, 500};
    const Rect otherContent = {322, 104, 696, 496};
    for (const Case& c : cases) {
        // The result is where the content goes, so 4 and 22 are taken off to get the frame. In the
        // first case the content starts at 784 and the frame at 780, the workspace's right edge.
        // In the second, 1260 + 400 would pass 1280, so the frame starts at 1280 - 400 = 880.
        const Point at = FWorkspace::ShoulderPosition(c.workspace, otherFrame, otherContent, c.screenRight);
        EXPECT_EQ(at.h - 4, c.wantFrameLeft) << c.workspace.left;
        EXPECT_EQ(at.v, c.workspace.top + 22) << "frames top-aligned";
    }
}

}  // namespace

namespace {

// What a person sees of a workspace window: its bounds, the two panes'
// heights and the column records.
struct WindowLook {
    Rect bounds{};
    SInt32 top = 0, bottom = 0;
    std::vector<std::string> columns;
};

// Collects the look in a form that can be compared after the workspace itself has been closed.
// Nothing in the result points back into the window.
WindowLook LookOf(FWorkspace* ws)
{
    WindowLook look;
    ws->GetWindow()->GetGlobalBounds(look.bounds);
    auto* split = dynamic_cast<FSplitView*>(ws->GetWindow()->FindPaneByID('Splt'));
    // Without a split view both heights stay 0.
    if (split != nullptr) split->GetImageHeights(look.top, look.bottom);
    // Columns are numbered from 1, so the last index is the count itself.
    for (SInt32 k = 1; k <= static_cast<SInt32>(ws->GetCMgr()->GetCount()); ++k) {
        SVColumn c{};
        ws->GetCMgr()->GetColumn(k, c);
        // The record is kept as raw bytes, so a change in any of its fields shows up. The length
        // is passed because the bytes can contain zeros.
        look.columns.emplace_back(reinterpret_cast<const char*>(&c), sizeof c);
    }
    return look;
}

// Saves, closes and reopens the same window in two file formats. The look before saving is the
// reference for the look after opening.
TEST_F(WorkspaceWindowBehaviourTest, ASavedWorkspaceOpensWithTheSameWindow)
{
    struct Case {
        const char* file;
        OSType type;
    } cases[] = {{"look.qn", 'QYws'}, {"look.xml", 'Sxml'}};
    for (const Case& c : cases) {
        FWorkspace* ws = OpenFiles({"3FITC_4PE_004.fcs", "Data001.fcs"});
        if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
        // Another window size and place, another split, a keyword column.
        ws->GetWindow()->DoSetBounds(Rect{90, 130, 690, 930});
        auto* split = dynamic_cast<FSplitView*>(ws->GetWindow()->FindPaneByID('Splt'));
        ASSERT_NE(split, nullptr);
        // The heights are set first and the split then moved by 40, so the upper pane ends at 100
        // + 40 = 140. The assertion below makes sure the move took effect before anything is
        // saved.
        split->SetImageHeights(100, 300);
        split->MoveSplit(40, true);
        AppendColumn(ws, "$CYT", 90, kTwistColumnKeyword);
        const WindowLook before = LookOf(ws);
        ASSERT_EQ(before.top, 140);

        const std::string path = (mDir / c.file).string();
        FSSpec spec{};
        FSPathMakeFSSpec(path, &spec);
        ws->DoAESave(spec, c.type);
        ASSERT_TRUE(std::filesystem::exists(path)) << c.file;
        // With the mark cleared, closing has no changes to ask about.
        ws->SetModified(false);
        ASSERT_TRUE(ws->AttemptClose(false));
        // No workspace may be left open, or the front of the list further down could be the old
        // one instead of the reopened one.
        ASSERT_EQ(mApp->GetOpenWSCount(), 0);

        mApp->OpenOrPrintDocList({path}, false);
        ASSERT_EQ(mApp->GetOpenWSCount(), 1) << c.file;
        FWorkspace* again = mApp->GetWorkspaceList().front();
        const WindowLook after = LookOf(again);
        EXPECT_EQ(after.bounds.top, before.bounds.top) << c.file;
        EXPECT_EQ(after.bounds.left, before.bounds.left) << c.file;
        EXPECT_EQ(after.bounds.bottom, before.bounds.bottom) << c.file;
        EXPECT_EQ(after.bounds.right, before.bounds.right) << c.file;
        EXPECT_EQ(after.top, before.top) << c.file;
        EXPECT_EQ(after.bottom, before.bottom) << c.file;
        EXPECT_EQ(after.columns, before.columns) << c.file;
        EXPECT_EQ(again->GetSampleWidget()->CountRows(), 2) << c.file;
        // The reopened workspace is closed as well, so the next format starts with none open.
        again->SetModified(false);
        ASSERT_TRUE(again->AttemptClose(false));
    }
}

}  // namespace

namespace {

// Copies by length, so the text needs no terminating zero.
std::string StdOf(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

TEST_F(WorkspaceWindowBehaviourTest, ANewKeywordIsUniqueTrimmedAndShownInAColumn)
{
    FWorkspace* ws = OpenFiles({"Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    const SInt32 columns = static_cast<SInt32>(ws->GetCMgr()->GetCount());
    // Queues one pass of the dialog: the text is put in the edit field and the given button is
    // reported as pressed. The lambda keeps only the pointer to the text, which is fine for the
    // string literals used here. The length has to fit the single length byte of a Pascal string,
    // so 255 at most.
    auto typeAndPress = [](const char* text, MessageT button) {
        StDialogHandler::PrepareAnswer([text, button](LWindow& d) {
            Str255 p;
            p[0] = static_cast<UInt8>(std::strlen(text));
            std::memcpy(p + 1, text, p[0]);
            d.FindPaneByID('Edit')->SetDescriptor(p);
            return button;
        });
    };
    StDialogHandler::SetRequireAnswers(true);
    // Typing is one pass of the dialog, a button the next. A name the
    // samples have already (any case) keeps OK disabled; Cancel adds nothing.
    typeAndPress("$fil", 'Edit');
    typeAndPress("$fil", 'Okay');
    typeAndPress("$fil", 'Cncl');
    ws->ObeyCommand('KeyW', nullptr);
    // The column count is the same as before, so neither the disabled OK nor Cancel added a
    // keyword.
    EXPECT_EQ(static_cast<SInt32>(ws->GetCMgr()->GetCount()), columns);

    typeAndPress("  Tube note\t", 'Edit');
    typeAndPress("  Tube note\t", 'Okay');
    ws->ObeyCommand('KeyW', nullptr);
    StDialogHandler::ClearPreparedAnswers();
    // The prepared answers and this switch belong to the class and not to one dialog, so they are
    // put back for the tests that follow.
    StDialogHandler::SetRequireAnswers(false);
    SString name("Tube note");
    // The two spaces in front and the tab at the end are gone, while the space between the words
    // is kept.
    EXPECT_TRUE(ws->GetKeywordList().KeywordExists(name));
    ASSERT_EQ(static_cast<SInt32>(ws->GetCMgr()->GetCount()), columns + 1);
    SVColumn added{};
    // The new column comes last, and columns are numbered from 1. Its heading is a Pascal string:
    // byte 0 holds the length and the text starts at byte 1.
    ws->GetCMgr()->GetColumn(columns + 1, added);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(added.heading + 1), added.heading[0]), "Tube note");
}

TEST_F(WorkspaceWindowBehaviourTest, RowsAsTextParametersAndReagentsOfTheSamples)
{
    FWorkspace* ws = OpenFiles({"3FITC_4PE_004.fcs", "Data001.fcs", "data1.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");

    // The rows as text reach the clipboard.
    UScrap::ClearData();
    ws->ObeyCommand('CpyT', nullptr);
    SString rows;
    ws->GetSampleWidget()->GetRowsAsText(rows);
    // The handle starts empty and is sized by GetData. It belongs to the test, which disposes of
    // it after the comparison.
    Handle h = NewHandle(0);
    ASSERT_EQ(UScrap::GetData('TEXT', h), rows.Length());
    EXPECT_EQ(std::string(*h, static_cast<size_t>(GetHandleSize(h))), StdOf(rows));
    DisposeHandle(h);

    // Each parameter name once, whatever the sample.
    SStringArray names;
    // A name that is already in the list must not be added a second time, so the list starts with
    // one.
    names.InsertItemAt(0, SString("Time"));
    EXPECT_EQ(ws->AddUniqueParameterNames(names, false, false, false), 3);
    std::set<std::string> seen;
    // insert reports false for a name that is already in the set, which makes a duplicate fail
    // here.
    for (SInt32 i = 0; i < names.GetCount(); ++i) EXPECT_TRUE(seen.insert(StdOf(*names[i])).second) << StdOf(*names[i]);
    // The opposite check: each parameter of each sample must be in the combined list, so removing
    // duplicates has lost none.
    for (SInt32 s = 1; s <= 3; ++s) {
        SStringArray own;
        ws->GetSampleMgr()->GetSample(s)->GetParameterList(own, false, nullptr, 0);
        for (SInt32 i = 0; i < own.GetCount(); ++i) EXPECT_TRUE(seen.count(StdOf(*own[i]))) << StdOf(*own[i]);
    }

    // One row per distinct reagent text, its payload the text.
    std::vector<std::string> reagents;
    for (SInt32 s = 1; s <= 3; ++s) {
        SString text;
        ws->GetSampleMgr()->GetSample(s)->ReagentString(text);
        // The expected texts are kept in the order they are first met, because the rows are
        // compared by position below. A set would lose that order.
        if (std::find(reagents.begin(), reagents.end(), StdOf(text)) == reagents.end()) reagents.push_back(StdOf(text));
    }
    // The data is declared before the list that uses it, so it is destroyed after it.
    SListData data;
    SListBox list(SPaneInfo{'List', 200, 100, true, true, {false, false, false, false}, 0, 0, 0, nullptr}, SViewInfo{});
    list.InitListBox(nullptr);
    list.SetDataList(&data);
    ws->PutReagentsIntoList(&list);
    ASSERT_EQ(data.CountVisibleElements(), static_cast<SInt32>(reagents.size()));
    for (SInt32 row = 0; row < data.CountVisibleElements(); ++row) {
        // The stored name is only a number and a fixed label, "1: SListPayloadName" for row 0. The
        // reagent text is what the list shows, so it is read through RowText.
        EXPECT_EQ(StdOf(data.GetNthName(row)), std::to_string(row + 1) + ": SListPayloadName");
        SString shown;
        ASSERT_TRUE(list.RowText(row, shown));
        EXPECT_EQ(StdOf(shown), reagents[static_cast<size_t>(row)]);
    }
}

// Adding a folder of samples sizes the panes once, to all rows.
TEST_F(WorkspaceWindowBehaviourTest, AFolderAddedFitsThePaneToAllItsRows)
{
    const std::string folder = RealDataDir() + "/fcs";
    if (!std::filesystem::exists(folder)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FWorkspace* ws = mApp->NewWorkspace();
    ASSERT_NE(ws, nullptr);
    FSSpec spec{};
    ASSERT_EQ(FSPathMakeFSSpec(folder, &spec), noErr);
    ws->AddFSSpec(false, spec, nullptr);
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    // Several rows are needed here, as an image sized too early for the first few would otherwise
    // go unnoticed.
    ASSERT_GT(samples->CountRows(), 3);
    SDimension32 image{};
    samples->GetImageSize(image);
    EXPECT_EQ(image.height, samples->CountRows() * samples->GetRowHeight() + TwistWidget::kImagePadding);
    EXPECT_TRUE(ws->IsModified());
}

}  // namespace

namespace {

// The parameter pop-up follows the selected row's sample; without a selected
// row it stays empty.
TEST_F(WorkspaceWindowBehaviourTest, TheParameterPopUpIsTheSelectedRowsSample)
{
    FWorkspace* ws = OpenFiles({"3FITC_4PE_004.fcs", "Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    SMenuUtility none;
    // The call reports false and leaves the menu empty, so a caller can tell that there is nothing
    // to choose from.
    EXPECT_FALSE(WorkspaceWindowWork::FillDimensionPopUp(*ws, &none, 0));
    EXPECT_EQ(none.CountItems(), 0);

    // No trees are added in this test, so each sample takes one row and row 1 is the second
    // sample.
    auto* second = dynamic_cast<FSampleNode*>(ws->GetSampleWidget()->NodeAtRow(1));
    ASSERT_NE(second, nullptr);
    second->SetSelected(true);
    // One menu is filled through the workspace, the other directly from the selected sample. The
    // second is the reference.
    SMenuUtility fromWorkspace, fromSample;
    EXPECT_TRUE(WorkspaceWindowWork::FillDimensionPopUp(*ws, &fromWorkspace, 0));
    ASSERT_TRUE(second->GetSample()->FillDimensionPopUp(&fromSample, false, 0, false, false));
    ASSERT_GT(fromSample.CountItems(), 0);
    // The first row's sample has other parameters: the case tells them apart.
    SMenuUtility fromFirst;
    auto* first = dynamic_cast<FSampleNode*>(ws->GetSampleWidget()->NodeAtRow(0));
    ASSERT_NE(first, nullptr);
    first->GetSample()->FillDimensionPopUp(&fromFirst, false, 0, false, false);
    // Only the numbers of items are compared at the end. That proves something only while the two
    // samples differ in number, so this is asserted first.
    ASSERT_NE(fromFirst.CountItems(), fromSample.CountItems());
    EXPECT_EQ(fromWorkspace.CountItems(), fromSample.CountItems());
}

}  // namespace
