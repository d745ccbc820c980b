// The workspace window: its outline panes in the split view, with real
// data files, and the split between the panes.
#include "App/AppDialogServices.h"
#include "App/AppWorkspaceWindows.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Source/UI/HighLevelAppObjects/QyntelApp.h"
#include "Source/UI/Workspace/Notebook/VavArerView.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Source/UI/Workspace/WorkspaceWindow/FSplitView.h"

#include "Tests/Platform/Shell/QyntelAppFixture.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test opens data files into a workspace and then works on the live window and its panes, so
// the checks depend on the layout that the window really gives them. The panes are found by
// four-character ID, not through members, which ties the tests to those IDs.
class WorkspaceWindowTest : public QyntelAppFixture {
protected:    static FSplitView* Split(FWorkspace* ws)
    {
        // The cast gives null both when no pane has this ID and when the pane found is of another
        // class, so a single null check covers both cases.
        return dynamic_cast<FSplitView*>(ws->GetWindow()->FindPaneByID('Splt'));
    }

};

TEST_F(WorkspaceWindowTest, TheWindowsPanesAreTheWorkspacesAndShowOneRowPerSample)
{
    FWorkspace* ws = OpenFiles({"111.fcs", "3FITC_4PE_004.fcs", "Data001.fcs"});
    // A null workspace is taken to mean that the data files are missing. The macro has to leave
    // the test body here, because the next line already dereferences ws.
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    LWindow* window = ws->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ws->GetSampleWidget(), window->FindPaneByID('Smpl'));
    EXPECT_EQ(ws->GetGroupWidget(), window->FindPaneByID('Grup'));
    ASSERT_NE(Split(ws), nullptr);
    // The bottom help bar stays.
    EXPECT_NE(window->FindPaneByID('Whlp'), nullptr);

    FSampleTwistWidget* samples = ws->GetSampleWidget();
    EXPECT_EQ(samples->CountRows(), 3);
    SDimension32 image;
    samples->GetImageSize(image);
    // The height is the row height times the number of rows plus a fixed 6, so with rows 20 high
    // the three samples would need 66.
    EXPECT_EQ(image.height, 3 * samples->GetRowHeight() + 6);
    EXPECT_EQ(image.width, ws->GetCMgr()->GetImageWidth());
    SString text;
    samples->GetRowsAsText(text);
    // The string is built from pointer and length, so the code does not count on a terminating
    // zero in the text.
    const std::string rows(text.Data(), static_cast<size_t>(text.Length()));
    // Each sample's row counts its cells as the file's $TOT says.
    for (SInt32 r = 0; r < samples->CountRows(); ++r) {
        // No sample is expanded yet, so each row must be a sample and the cast to the sample node
        // has to succeed. An open population tree would put other node types between them.
        auto* node = dynamic_cast<FSampleNode*>(samples->NodeAtRow(r));
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->GetSample(), nullptr);
        SString total;
        node->GetSample()->GetKeywordValue(SString("$TOT"), total, false);
        ASSERT_GT(total.Length(), 0);
        // The tab before and the return after the number pin down the whole field. A count of 500
        // is then not found inside 1500 or 5000, and it must also stand in the last column of its
        // row.
        const std::string cells = "\t" + std::string(total.Data(), static_cast<size_t>(total.Length())) + "\r";
        EXPECT_NE(rows.find(cells), std::string::npos) << cells << " in " << rows;
    }
    EXPECT_GE(ws->GetGroupWidget()->CountRows(), 1) << "the All Samples group";

    // Refresh only marks the contents as needing to be drawn, and UpdatePort draws them at once.
    // Both come before the picture is written, so that it shows the current state.
    window->Refresh();
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "workspace-window-samples.png").string().c_str()));
}

// The bar starts right of its split button, yet each border it draws must
// stand over the same column border in the panes, also after scrolling.
TEST_F(WorkspaceWindowTest, TheColumnBarsBordersStandOverThePanesColumns)
{
    FWorkspace* ws = OpenFiles({"111.fcs", "Data001.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    auto* bar = dynamic_cast<LView*>(ws->GetWindow()->FindPaneByID('CMgr'));
    ASSERT_NE(bar, nullptr);
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    // Brings an image position to the one coordinate system that the bar and the pane share. The
    // first step takes out the view's own scroll position, the second adds the view's place in the
    // window. Comparing image or local positions would say nothing about how the borders line up.
    auto portH = [](const LView& view, SInt32 imageH) {
        Point p;
        view.ImageToLocalPoint(SPoint32{imageH, 0}, p);
        view.LocalToPortPoint(p);
        return p.h;
    };
    // The split view and the samples pane are brought to the same offset before the borders are
    // compared. Offset 0 is the resting position, and 40 shows that the borders still agree once
    // the views have moved.
    for (SInt32 scroll : {0, 40}) {
        Split(ws)->ScrollHorizontalTo(scroll);
        samples->ScrollImageTo(scroll, 0, false);
        // Columns are numbered from 1, so the loop includes the count itself.
        for (SInt32 n = 1; n <= ws->GetCMgr()->GetColumnCount(); ++n) {
            const SInt32 right = ws->GetCMgr()->GetColumnRight(n);
            EXPECT_EQ(portH(*bar, right), portH(*samples, right)) << "column " << n << " scrolled " << scroll;
        }
    }
}

// The window's buttons and the Workspace menu reach the notebook and keyword
// replacement; a command that needs a selected node stays disabled without one.
TEST_F(WorkspaceWindowTest, TheNotebookColumnsAndKeywordCommandsAreAvailableInTheWindow)
{
    // Install hands back the service that was in place before. It is kept so that it can be put
    // back, since the installed service outlives this window and other tests would otherwise meet
    // it.
    IWorkspaceCommandService* old = WorkspaceCommandService::Install(&AppWorkspaceCommands());
    FWorkspace* ws = OpenFiles({"111.fcs"});
    if (ws == nullptr) {
        // The old service goes back before the macro, because the macro leaves the test and the
        // line at the end is not reached.
        WorkspaceCommandService::Install(old);
        QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    }
    ws->GetWindow()->Select();
    struct Case {
        CommandT command;
        bool enabled;
    } cases[] = {{'PsiB', true}, {'ECol', true}, {'SrEd', true}, {'tSNE', false}, {'Tabl', true}};
    for (const Case& c : cases) {
        // The results are reset for each command, so an answer left from the command before cannot
        // pass for this one.
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        ws->FindCommandStatus(c.command, enabled, usesMark, mark, name);
        // The message prints the command's four bytes in memory order. On a little-endian machine
        // 'PsiB' therefore reads "BisP" in a failure report.
        EXPECT_EQ(bool(enabled), c.enabled) << std::string(reinterpret_cast<const char*>(&c.command), 4);
    }
    // Compute belongs to the groups pane the window brings; the table
    // editor's button opens the workspace's table editor.
    ASSERT_NE(ws->GetWindow()->FindPaneByID('RClc'), nullptr);
    EXPECT_TRUE(ws->GetWindow()->FindPaneByID('RClc')->IsEnabled());
    EXPECT_TRUE(ws->GetWindow()->FindPaneByID('Tabl')->IsEnabled());
    // The command is sent to the workspace directly instead of by a click. The notebook view is
    // fetched only afterwards, since obeying the command is what has to bring it up.
    ws->ObeyCommand('PsiB', nullptr);
    ASSERT_NE(ws->GetVavArerView(), nullptr);
    EXPECT_TRUE(ws->GetVavArerView()->IsVisible());
    WorkspaceCommandService::Install(old);
}

TEST_F(WorkspaceWindowTest, SplitHeightsAreKeptAboveFiftyAndMoveTheBar)
{
    FWorkspace* ws = OpenFiles({"111.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSplitView* split = Split(ws);
    ASSERT_NE(split, nullptr);
    SInt32 top = 0, bottom = 0;
    // The starting heights are checked first because the first case below expects them back
    // unchanged.
    split->GetImageHeights(top, bottom);
    ASSERT_EQ(top, 120);
    ASSERT_EQ(bottom, 308);

    // The cases run in order on the same split view, so each starts from the heights the one
    // before left. In the first, the 0 makes the whole pair void, although 200 alone would be
    // valid. In the last, only the 30 is raised, so the total becomes 250 and not 230.
    struct Case {
        SInt32 top, bottom;
        SInt32 wantTop, wantBottom;
    } cases[] = {
        {0, 200, 120, 308},    // a height below 1 changes nothing
        {100, 300, 100, 300},
        {150, 250, 150, 250},  // same total: the split moves down by 50
        {30, 200, 50, 200},    // neither pane below 50
    };
    for (const Case& c : cases) {
        split->SetImageHeights(c.top, c.bottom);
        split->GetImageHeights(top, bottom);
        EXPECT_EQ(top, c.wantTop) << c.top << "/" << c.bottom;
        EXPECT_EQ(bottom, c.wantBottom) << c.top << "/" << c.bottom;
        SDimension16 barSize;
        ws->GetWindow()->FindPaneByID('CMgr')->GetFrameSize(barSize);
        // The split position counts the column bar as well as the upper pane. With a bar 20 high
        // and a top height of 150 it would be 170, so the bar's height is read from the pane
        // instead of being assumed.
        EXPECT_EQ(split->GetSplitPosition(), top + barSize.height);
    }

    // Moving the split keeps the total and stores both heights with the
    // columns, so that the workspace saves them.
    split->SetImageHeights(100, 300);
    // Moving by 40 gives 100 + 40 = 140 above and 300 - 40 = 260 below, so the total stays 400.
    split->MoveSplit(40, true);
    split->GetImageHeights(top, bottom);
    EXPECT_EQ(top, 140);
    EXPECT_EQ(bottom, 260);
    SInt32 storedTop = 0, storedBottom = 0, width = 0;
    // These sizes are read from the column manager and not from the split view, which shows that
    // the move reached the place they are stored.
    ws->GetCMgr()->GetSizes(storedTop, storedBottom, width);
    EXPECT_EQ(storedTop, 140);
    EXPECT_EQ(storedBottom, 260);
}

TEST_F(WorkspaceWindowTest, KeysAndTheWheelReachTheSamplesPaneAndAnExpandedTreeIsDrawn)
{
    FWorkspace* ws = OpenFiles({"111.fcs", "3FITC_4PE_004.fcs", "Data001.fcs", "Applied_Biosystems_-_Attune.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    LWindow* window = ws->GetWindow();
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    ASSERT_NE(samples->GetEditField(), nullptr) << "the inline edit field of the samples pane";

    // A keyword column beside the standard ones.
    AppendColumn(ws, "$CYT", 120, 5);
    // The new column makes the image wider, and the split view has to be told the new width after
    // the column is added.
    Split(ws)->SetImageWidths(ws->GetCMgr()->GetImageWidth());

    // A small gate tree under the second sample, expanded.
    auto* second = dynamic_cast<FSampleNode*>(samples->NodeAtRow(1));
    ASSERT_NE(second, nullptr);
    auto* lymph = new FPopulationNode(SString("Lymphocytes"));
    second->InsertChild(lymph, false);
    lymph->InsertChild(new FPopulationNode(SString("CD3+")), false);
    lymph->InsertChild(new FPopulationNode(SString("CD3-")), false);
    second->InsertChild(new FPopulationNode(SString("Monocytes")), false);
    // Both levels must be open for all the populations to get rows. Opening just the sample would
    // show Lymphocytes and Monocytes but not the two nodes below Lymphocytes.
    second->ShowSublist(true);
    lymph->ShowSublist(true);
    // The nodes were changed directly, without the pane, so it has to work out its size again. The
    // count is then 4 samples + 2 populations + 2 subpopulations = 8 rows.
    samples->AdjustImageSize();
    ASSERT_EQ(samples->CountRows(), 8);

    // Down arrow from the sample row goes to its first population.
    LCommander::SwitchTarget(samples);
    ASSERT_TRUE(samples->IsTarget()) << "super " << (void*)samples->GetSuperCommander() << " window " << (void*)static_cast<LCommander*>(window);
    // The arrow key moves on from the selected row, so the sample is selected first.
    second->SetSelected(1);
    EventRecord down{};
    down.what = keyDown;
    // The low byte of the message is the character code, and 31 is the down arrow. No modifier is
    // set, so the selection moves instead of growing, and the sample must end up unselected.
    down.message = 31;
    LEventDispatcher::DispatchEvent(down);
    EXPECT_TRUE(lymph->TestSelected());
    EXPECT_FALSE(second->TestSelected());

    window->Refresh();
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "workspace-window-expanded-tree.png").string().c_str()));

    // An annotation typed into the first sample's cell in place; Return
    // takes the edit to the next row.
    {
        const auto [notes, notesIndex] = AppendColumn(ws, "Notes", 100, kTwistColumnAnnotation);
        // Editing needs both the column and its index, which is why AppendColumn returns the two
        // together.
        samples->StartEditing(0, notes, notesIndex);
        ASSERT_TRUE(samples->IsEditing());
        SSmartEditField* field = samples->GetEditField();
        EXPECT_TRUE(field->IsVisible());
        EXPECT_TRUE(field->IsTarget());
        field->SetDescriptor(SString("checked by hand"));
        EventRecord ret{};
        ret.what = keyDown;
        // 13 is the Return character. It stores the text of row 0 and opens the editor on row 1,
        // so the pane is still editing afterwards. The annotation is read before FinishEditing,
        // which shows that Return alone stored it.
        ret.message = 13;
        LEventDispatcher::DispatchEvent(ret);
        EXPECT_TRUE(samples->IsEditing());
        EXPECT_EQ(samples->GetEditRow(), 1);
        SString note;
        samples->NodeAtRow(0)->GetAnnotation(note);
        EXPECT_EQ(std::string(note.Data(), static_cast<size_t>(note.Length())), "checked by hand");
        samples->FinishEditing();
        EXPECT_FALSE(field->IsVisible());
    }

    // The wheel scrolls one row per notch.
    samples->ResizeFrameTo(705, static_cast<SInt16>(3 * samples->GetRowHeight()), false);
    ASSERT_TRUE(InjectWheel(window, 1, -2));
    // The wheel event is only queued until the pump runs, so the scroll position must be read
    // after this call.
    EventPumpService::Get().Pump(kEventPassFull);
    SPoint32 at;
    samples->GetScrollPosition(at);
    EXPECT_EQ(at.v, 2 * samples->GetRowHeight());
}

TEST_F(WorkspaceWindowTest, AFieldSeriesFillsTheEditedColumnThroughTheReplacementTable)
{
    FWorkspace* ws = OpenFiles({"111.fcs", "3FITC_4PE_004.fcs", "Data001.fcs", "Applied_Biosystems_-_Attune.fcs"});
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    // The second column begins where the first ends, at 57 + 177 = 234. Headings are Pascal
    // strings, with the length in byte 0 and the characters after it.
    std::vector<SVColumn> set(2);
    set[0].tabPosition = 57;
    set[0].columnWidth = 177;
    set[0].columnType = 1;
    set[0].heading[0] = 4;
    std::memcpy(set[0].heading + 1, "Name", 4);
    set[1].tabPosition = 234;
    set[1].columnWidth = 100;
    set[1].columnType = kTwistColumnAnnotation;
    set[1].heading[0] = 4;
    std::memcpy(set[1].heading + 1, "Tube", 4);
    // The column manager takes its columns through a Toolbox handle, so the array is copied into
    // one. The test made the handle and disposes of it itself after the call.
    Handle h = NewHandle(static_cast<Size>(set.size() * sizeof(SVColumn)));
    std::memcpy(*h, set.data(), set.size() * sizeof(SVColumn));
    ws->GetCMgr()->SetColumnInfo(reinterpret_cast<SVColumn**>(h));
    DisposeHandle(h);
    // The column index counts from 1, so 2 goes with set[1].
    samples->StartEditing(0, set[1], 2);
    ASSERT_TRUE(samples->IsEditing());

    // Dialog fields take Pascal strings. The length has to fit into one byte, so the text may have
    // at most 255 characters.
    auto setText = [](LWindow& d, PaneIDT id, const char* text) {
        Str255 p;
        p[0] = static_cast<UInt8>(std::strlen(text));
        std::memcpy(p + 1, text, p[0]);
        d.FindPaneByID(id)->SetDescriptor(p);
    };
    auto paneText = [](LWindow& d, PaneIDT id) {
        Str255 p;
        d.FindPaneByID(id)->GetDescriptor(p);
        return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
    };
    std::string preview, total;
    StDialogHandler::SetRequireAnswers(true);
    // Values 7, 8, 9 for three of the four rows.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        setText(d, 'Strt', "7");
        setText(d, 'Incr', "1");
        setText(d, 'Mult', "1");
        setText(d, 'RptC', "1");
        setText(d, 'NVal', "3");
        return MessageT('Strt');
    });
    // 7 becomes "Tube 007"; the others stay numbers.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* table = dynamic_cast<EditRowTableView*>(d.FindPaneByID('CTab'));
        // If the table is missing or has no second row, the dialog is cancelled. The checks at the
        // end then fail, instead of the test crashing on a bad pointer.
        if (table == nullptr || table->GetNRows() < 2) return MessageT('Cncl');
        (*(*table)[1])[1]->Assign("Tube ###");
        return MessageT('ERfc');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        preview = paneText(d, 'CurV');
        total = paneText(d, 'Totl');
        return MessageT('Okay');
    });
    samples->CreateFieldSeries();
    // The prepared answers and the flag are static and outlive this test, so both are reset for
    // the tests that follow.
    StDialogHandler::ClearPreparedAnswers();
    StDialogHandler::SetRequireAnswers(false);

    EXPECT_EQ(preview, "Tube 007, 8, 9");
    EXPECT_EQ(total, "9");
    EXPECT_FALSE(samples->IsEditing());
    // Three values over four rows leave the last annotation empty; the series does not start again
    // from 7.
    const char* want[] = {"Tube 007", "8", "9", ""};
    for (SInt32 r = 0; r < 4; ++r) {
        SString note;
        samples->NodeAtRow(r)->GetAnnotation(note);
        EXPECT_EQ(std::string(note.Data(), static_cast<size_t>(note.Length())), want[r]) << "row " << r;
    }
    EXPECT_EQ(TwistWidget::FieldSeriesSettings().nValues, 3) << "a count other than offered is kept";
}

}  // namespace
