// The grid's creation and information dialogs answered through prepared
// answers, the view's grid commands that open them, and the notice about a
// mended stored grid.
#include "SClass/ObjectDrawing/ObTableDialogs.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/EmbeddedResources.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObGroup.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Only the failure messages below use this text.
std::string ObTblDlgCode(PaneIDT id) { return std::string(reinterpret_cast<const char*>(&id), 4); }

template <class T>
T* ObTblDlgPane(LWindow& d, PaneIDT id)
{
    // A missing pane and one of the wrong class both give null. The expectation only records that
    // and goes on, and callers use the result directly, so id and type have to match the layout.
    auto* pane = dynamic_cast<T*>(d.FindPaneByID(id));
    EXPECT_NE(pane, nullptr) << ObTblDlgCode(id);
    return pane;
}

// Looks at or changes the open dialog; the step answers nothing.
StDialogHandler::AnswerFunc ObTblDlgLook(std::function<void(LWindow&)> look)
{
    // The step runs later, when the dialog loop asks for its next answer. msg_Nothing keeps the
    // loop going to the step after it. Whatever a look captures by reference must therefore live
    // until the dialog has ended.
    return [look](LWindow& d) {
        look(d);
        return msg_Nothing;
    };
}

// Types into a field of the open dialog.
StDialogHandler::AnswerFunc ObTblDlgType(PaneIDT id, const char* text)
{
    // Only the pointer is kept, so the text has to outlive the dialog. Literals and the strings of
    // the case tables do.
    return ObTblDlgLook([id, text](LWindow& d) { ObTblDlgPane<LEditField>(d, id)->SetText(text); });
}

// A real press on a control of the open dialog.
StDialogHandler::AnswerFunc ObTblDlgClick(PaneIDT id)
{
    // The press goes in as an event, so the queue is pumped here. Otherwise the control's reaction
    // could come after the next step has already looked at the dialog.
    return [id](LWindow& d) {
        EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID(id))) << ObTblDlgCode(id);
        EventPumpService::Get().Pump(kEventPassFull);
        return msg_Nothing;
    };
}

bool ObTblDlgEnabled(LWindow& d, PaneIDT id) { return ObTblDlgPane<LPane>(d, id)->IsEnabled(); }
SInt32 ObTblDlgValue(LWindow& d, PaneIDT id) { return ObTblDlgPane<LControl>(d, id)->GetValue(); }

// A view that does not open the dialog for several items but counts the requests and gives a
// preset answer. Its destructor deletes the objects while the ObDrawView part they refer to still
// exists.
class ObTblDlgView : public ObDrawView {
public:
    using ObDrawView::ObDrawView;
    ~ObTblDlgView() override { DeleteAllDrawObjects(); }
    bool DoMultiItemInfoDLog() override
    {
        ++multiAsked;
        return multiAnswer;
    }
    int multiAsked = 0;
    bool multiAnswer = true;
};

ObRectangle* ObTblDlgRect(SInt16 width, SInt16 height)
{
    // The result belongs to the caller until a view or a grid takes it. Rect takes the bottom
    // before the right, hence height before width.
    auto* r = new ObRectangle;
    r->SetBounds(Rect{0, 0, height, width});
    return r;
}

// Gives each test an application, a window and a drawing view in it. Dialogs are driven by a queue
// of prepared answers that is shared by the whole program: a test fills it in the order the dialog
// will ask, then starts the dialog, which uses the steps up. The bare pointers are not deleted by
// the fixture.
class ObTableDialogsTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        mApp = std::make_unique<LApplication>();
        StDialogHandler::ClearPreparedAnswers();
        // From here on, a dialog has to find a prepared answer. Tests that expect no dialog rely
        // on this and simply prepare none.
        StDialogHandler::SetRequireAnswers(true);
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=100,60,440,320 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
        mView = new ObTblDlgView(PaneInfoAt('DrVw', 10, 10, 320, 240, mWindow), SViewInfo{});
        mView->SetSuperCommander(mWindow);
        mNoticesBefore = TheNotificationDouble().notices.size();
    }
    void TearDown() override
    {
        // A step left over means that a dialog ended earlier than the test assumed, or never
        // opened. Clearing the queue then keeps it from answering a dialog of the next test.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The reverse of SetUp: the windows' part is taken down while the application still
        // exists.
        AppWindowsTest::TearDown();
        mApp.reset();
    }

    // A grid of the view, selected in it.
    ObTable* AddGrid(long rows, long cols)
    {
        // The view deletes the grid with its other objects, so the pointer is good until
        // DeleteAllDrawObjects or the end of the view.
        auto* grid = new ObTable(mView, Point{20, 20}, rows, cols, false);
        mView->AddDrawObject(grid);
        return grid;
    }
    size_t NewNotices() const { return TheNotificationDouble().notices.size() - mNoticesBefore; }
    // Static, so that the lambdas that capture nothing can call it.
    static std::string Shot(const char* name) { return (ScreenshotDir() / name).string(); }

    std::unique_ptr<LApplication> mApp;
    LWindow* mWindow = nullptr;
    ObTblDlgView* mView = nullptr;
    size_t mNoticesBefore = 0;
};

// ---- the creation dialog -------------------------------------------------------------------

TEST_F(ObTableDialogsTest, CreationOKWaitsForTwoCountsOfAtLeastOne)
{
    struct Case {
        const char* rows;
        const char* cols;
        bool ok;
    } cases[] = {{"", "2", false}, {"0", "3", false}, {"-1", "3", false}, {"3", "0", false},
                 {"3", "", false}, {"1", "1", true},  {"150", "7", true}};
    for (const Case& c : cases) {
        StDialogHandler::PrepareAnswer(ObTblDlgType('Row#', c.rows));
        StDialogHandler::PrepareAnswer(ObTblDlgType('Col#', c.cols));
        StDialogHandler::PrepareAnswer(ObTblDlgLook([&](LWindow& d) {
            EXPECT_EQ(ObTblDlgEnabled(d, 'Okay'), c.ok) << c.rows << " x " << c.cols;
        }));
        // Return on a refused OK does not end the dialog.
        StDialogHandler::PrepareAnswer('Okay');
        // A refused OK needs a way out, so Cancel follows it. If the refused OK did end the
        // dialog, the Cancel would stay in the queue and TearDown would report it.
        if (!c.ok) StDialogHandler::PrepareAnswer('Cncl');
        STableCreatorDialog dialog;
        // The -9 shows that both counts are written even when the dialog is cancelled. They come
        // back as typed: an empty field is 0, "-1" is -1, and 150 is not cut down here.
        long rows = -9, cols = -9;
        EXPECT_EQ(dialog.DlogLoop(rows, cols), c.ok) << c.rows << " x " << c.cols;
        EXPECT_EQ(rows, std::atol(c.rows));
        EXPECT_EQ(cols, std::atol(c.cols));
    }
}

TEST_F(ObTableDialogsTest, TheNewGridCommandMakesAGridOfTheCountsLimitedTo100)
{
    // The limit of 100 belongs to the command and not to the dialog, which hands 150 back
    // unchanged in the test above.
    struct Case {
        const char* rows;
        const char* cols;
        long gotRows, gotCols;
        float magnification;
    } cases[] = {{"2", "3", 2, 3, 1.0f}, {"150", "500", 100, 100, 1.0f}, {"4", "1", 4, 1, 2.0f}};
    for (const Case& c : cases) {
        mView->SetMagnification(c.magnification);
        StDialogHandler::PrepareAnswer(ObTblDlgType('Row#', c.rows));
        StDialogHandler::PrepareAnswer(ObTblDlgType('Col#', c.cols));
        StDialogHandler::PrepareAnswer('Okay');
        const SInt32 before = static_cast<SInt32>(mView->Objects().GetCount());
        mView->ObeyCommand('Tabl', nullptr);
        ASSERT_EQ(static_cast<SInt32>(mView->Objects().GetCount()), before + 1) << c.rows;
        // The newest object is the front one.
        auto* grid = dynamic_cast<ObTable*>(mView->Objects().At(1));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->RowCount(), c.gotRows);
        EXPECT_EQ(grid->ColumnCount(), c.gotCols);
        EXPECT_TRUE(grid->GetSelect());
        // Centred on the middle of the frame, in model coordinates.
        Rect frame{};
        mView->CalcLocalFrameRect(frame);
        const Rect b = grid->GetBounds();
        // The frame is in pixels and the grid in model units: at magnification 2, a middle at
        // pixel 160 is 80 in the model. One unit is allowed for rounding.
        EXPECT_NEAR((b.left + b.right) / 2.0, (frame.left + frame.right) / 2 / c.magnification, 1.0);
        EXPECT_NEAR((b.top + b.bottom) / 2.0, (frame.top + frame.bottom) / 2 / c.magnification, 1.0);
        // The new grid is selected, and with a selection the command would put that into a grid
        // instead of asking. The next round needs the dialog.
        mView->UnselectAll();
    }
}

TEST_F(ObTableDialogsTest, CancelMakesNoGridAndASelectionNeedsNoDialog)
{
    StDialogHandler::PrepareAnswer('Cncl');
    mView->ObeyCommand('Tabl', nullptr);
    EXPECT_EQ(mView->Objects().GetCount(), 0);

    // The selection goes into a grid without asking.
    for (SInt16 i = 0; i < 2; ++i) {
        ObRectangle* r = ObTblDlgRect(30, 20);
        // Two rectangles side by side in one row, from 10 to 40 and from 70 to 100, so they do not
        // overlap.
        r->SetBounds(Rect{10, static_cast<SInt16>(10 + 60 * i), 30, static_cast<SInt16>(40 + 60 * i)});
        mView->AddDrawObject(r);
        mView->SelectObject(r);
    }
    mView->ObeyCommand('Tabl', nullptr);
    // The rectangles have moved out of the view's own list into the grid, which leaves one object
    // where there were two.
    ASSERT_EQ(mView->Objects().GetCount(), 1);
    auto* grid = dynamic_cast<ObTable*>(mView->Objects().At(1));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->MemberCt(), 2);
}

TEST_F(ObTableDialogsTest, ALayoutWithoutACountFieldIsAFailedCheck)
{
    const EmbeddedResource* res = FindEmbeddedResource("PPob/4312.txt");
    ASSERT_NE(res, nullptr);
    const std::string layout(reinterpret_cast<const char*>(res->data), res->size);
    // Each round takes the real layout and drops the row of one needed pane, so the other two are
    // still there and only the missing one can fail the check.
    for (const char* missing : {"'Row#'", "'Col#'", "'Okay'"}) {
        std::string text;
        size_t start = 0;
        while (start < layout.size()) {
            size_t end = layout.find('\n', start);
            // A last row without a line end runs to the end of the text. start then lies beyond
            // the size, which ends the loop.
            if (end == std::string::npos) end = layout.size();
            const std::string row = layout.substr(start, end - start);
            if (row.find(std::string("id=") + missing) == std::string::npos) text += row + "\n";
            start = end + 1;
        }
        auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(text));
        ASSERT_NE(window, nullptr);
        FailedCheckRecorder recorder;
        // Swapped in for this round only, so each round starts with an empty list of texts.
        ScopedService<FailedCheckReporter> checkSwap(&recorder);
        try {
            // The panes are looked up during construction, so the failure comes before any dialog
            // loop runs and no answers are needed.
            STableCreatorDialog dialog(window);
            ADD_FAILURE() << "the dialog ran without " << missing;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
        }
        ASSERT_EQ(recorder.texts.size(), 1u) << missing;
        // The recorded text names the member that stayed null, which tells the three failures
        // apart.
        EXPECT_EQ(recorder.texts[0], std::string(missing) == "'Row#'" ? "fRows"
                                     : std::string(missing) == "'Col#'" ? "fCols" : "fOkay");
        // The window handed to the dialog must be gone again, although the construction did not
        // finish.
        EXPECT_TRUE(LWindow::WindowList().size() == 1) << missing;   // only the layout window
    }
}

TEST_F(ObTableDialogsTest, CreationDialogScreenshot)
{
    StDialogHandler::PrepareAnswer(ObTblDlgType('Row#', "3"));
    StDialogHandler::PrepareAnswer(ObTblDlgType('Col#', "4"));
    // The picture is taken after both counts are typed, so it shows a dialog that could be
    // accepted. Cancel then ends it.
    StDialogHandler::PrepareAnswer(ObTblDlgLook(
        [](LWindow& d) { EXPECT_TRUE(d.WriteImagePNG(Shot("grid-creation-dialog.png").c_str())); }));
    StDialogHandler::PrepareAnswer('Cncl');
    STableCreatorDialog dialog;
    long rows = 0, cols = 0;
    EXPECT_FALSE(dialog.DlogLoop(rows, cols));
}

// ---- the information dialog -----------------------------------------------------------------

TEST_F(ObTableDialogsTest, TheInformationDialogShowsTheGrid)
{
    ObTable* grid = AddGrid(2, 3);
    LineStyleT style = grid->GetLineStyle();
    SetLineAttributes(style, 2, 2, 1, 3);
    grid->SetLineStyle(style);
    grid->SetFillColor(RGBColor{0xFFFF, 0, 0});
    grid->SetHeaders(true, false);
    // In the order of the controls checked below: ASiz on, GSiz off, and the justification right
    // and top, which are item 3 of HJus and item 1 of VJus.
    grid->SetTableAttributes(true, false, kJustifyRight, kObJustTop);
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) {
        EXPECT_EQ(ObTblDlgPane<SPopUpColorPalette>(d, 'FPop')->GetColor().red, 0xFFFF);
        // The popup's value is the position of an item, not the width: the 2-point line shows as
        // item 3, though item 4 stands for 4 points.
        EXPECT_EQ(ObTblDlgValue(d, 'Wght'), 3);
        EXPECT_EQ(ObTblDlgValue(d, 'Dash'), 3);
        EXPECT_TRUE(ObTblDlgEnabled(d, 'Dash'));
        EXPECT_FALSE(ObTblDlgEnabled(d, 'Arro'));
        EXPECT_EQ(ObTblDlgValue(d, 'ASiz'), 1);
        EXPECT_EQ(ObTblDlgValue(d, 'GSiz'), 0);
        EXPECT_EQ(ObTblDlgValue(d, 'RowH'), 1);
        EXPECT_EQ(ObTblDlgValue(d, 'ColH'), 0);
        EXPECT_EQ(ObTblDlgValue(d, 'RSiz'), 0);
        EXPECT_FALSE(ObTblDlgEnabled(d, 'RSiz'));   // no cell selected
        EXPECT_EQ(ObTblDlgValue(d, 'HJus'), 3);
        EXPECT_EQ(ObTblDlgValue(d, 'VJus'), 1);
        // The justification can be chosen because GSiz is off; members that fill their cells leave
        // no room to justify them.
        EXPECT_TRUE(ObTblDlgEnabled(d, 'HJus'));
        EXPECT_EQ(ObTblDlgPane<LEditField>(d, 'Row#')->GetValue(), 2);
        EXPECT_EQ(ObTblDlgPane<LEditField>(d, 'Col#')->GetValue(), 3);
        EXPECT_FALSE(ObTblDlgPane<LPane>(d, 'Warn')->IsVisible());
    }));
    // The picture shows the warning of a smaller grid too.
    StDialogHandler::PrepareAnswer(ObTblDlgType('Row#', "1"));
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) {
        EXPECT_TRUE(ObTblDlgPane<LPane>(d, 'Warn')->IsVisible());
        EXPECT_TRUE(d.WriteImagePNG(Shot("grid-information-dialog.png").c_str()));
    }));
    StDialogHandler::PrepareAnswer('Cncl');
    EXPECT_FALSE(grid->DoInfoDlogForTable());
    // Cancel leaves the grid as it was, including the row count, though 1 had been typed into the
    // field.
    EXPECT_EQ(grid->HorizJustification(), kJustifyRight);
    EXPECT_EQ(grid->LineWidth(), 2);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_TRUE(LWindow::WindowList().size() == 1);
}

TEST_F(ObTableDialogsTest, TheWarningAndTheJustificationFollowTheControls)
{
    ObTable* grid = AddGrid(3, 3);
    grid->SelectCell(0, 0);
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) {
        EXPECT_TRUE(ObTblDlgEnabled(d, 'RSiz'));   // a cell is selected
        // A new grid fills its cells: nothing to justify.
        EXPECT_EQ(ObTblDlgValue(d, 'GSiz'), 1);
        EXPECT_FALSE(ObTblDlgEnabled(d, 'HJus'));
        EXPECT_FALSE(ObTblDlgEnabled(d, 'VJus'));
    }));
    StDialogHandler::PrepareAnswer(ObTblDlgType('Row#', "2"));
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) { EXPECT_TRUE(ObTblDlgPane<LPane>(d, 'Warn')->IsVisible()); }));
    StDialogHandler::PrepareAnswer(ObTblDlgType('Row#', "5"));
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) { EXPECT_FALSE(ObTblDlgPane<LPane>(d, 'Warn')->IsVisible()); }));
    // Five rows are still in the other field. One count below the grid's own is enough for the
    // warning, even while the other one grows.
    StDialogHandler::PrepareAnswer(ObTblDlgType('Col#', "1"));
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) { EXPECT_TRUE(ObTblDlgPane<LPane>(d, 'Warn')->IsVisible()); }));
    // Clicked and not set by value, because the two justification popups have to follow the
    // control while the dialog is open. The second click below must turn them off again.
    StDialogHandler::PrepareAnswer(ObTblDlgClick('GSiz'));
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) {
        EXPECT_TRUE(ObTblDlgEnabled(d, 'HJus'));
        EXPECT_TRUE(ObTblDlgEnabled(d, 'VJus'));
    }));
    StDialogHandler::PrepareAnswer(ObTblDlgClick('GSiz'));
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) { EXPECT_FALSE(ObTblDlgEnabled(d, 'HJus')); }));
    // Cancel: nothing typed or ticked reaches the grid.
    StDialogHandler::PrepareAnswer('Cncl');
    EXPECT_FALSE(grid->DoInfoDlogForTable());
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->ColumnCount(), 3);
    EXPECT_TRUE(grid->ForceResize());
}

TEST_F(ObTableDialogsTest, OKAppliesTheControls)
{
    ObTable* grid = AddGrid(2, 2);
    // At 10 by 10 it differs from its cell, so the comparison at the end can tell whether it was
    // resized.
    ObRectangle* member = ObTblDlgRect(10, 10);
    ASSERT_EQ(grid->AssignItemToTable(member, 0, 0), 0);
    grid->SelectCell(0, 0);
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) {
        ObTblDlgPane<SPopUpColorPalette>(d, 'FPop')->SetColor(RGBColor{0, 0xFFFF, 0});
        ObTblDlgPane<SPopUpColorPalette>(d, 'PPop')->SetColor(RGBColor{0, 0, 0xFFFF});
        ObTblDlgPane<LControl>(d, 'Wght')->SetValue(4);   // 4 points
        ObTblDlgPane<LControl>(d, 'Dash')->SetValue(2);   // dotted
        for (PaneIDT box : {'ASiz', 'RowH', 'ColH'}) ObTblDlgPane<LControl>(d, box)->SetValue(1);
        ObTblDlgPane<LControl>(d, 'GSiz')->SetValue(0);
    }));
    // A separate step, after GSiz has been turned off, since the justification popups depend on
    // it.
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) {
        ObTblDlgPane<LControl>(d, 'HJus')->SetValue(1);
        ObTblDlgPane<LControl>(d, 'VJus')->SetValue(3);
        ObTblDlgPane<LControl>(d, 'RSiz')->SetValue(1);
    }));
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_TRUE(grid->DoInfoDlogForTable());
    EXPECT_EQ(grid->GetFillColor().green, 0xFFFF);
    EXPECT_EQ(grid->GetLineColor().blue, 0xFFFF);
    EXPECT_EQ(grid->LineWidth(), 4);
    // The dialog has one weight for both directions, so the height of the pen follows its width.
    EXPECT_EQ(grid->GetLineStyle().height, 4);
    EXPECT_EQ(grid->GetLineStyle().pattern, 1);
    EXPECT_TRUE(grid->DynamicSizing());
    EXPECT_FALSE(grid->ForceResize());
    EXPECT_TRUE(grid->FirstRowHeader());
    EXPECT_TRUE(grid->FirstColumnHeader());
    EXPECT_EQ(grid->HorizJustification(), kJustifyLeft);
    EXPECT_EQ(grid->VertJustification(), kObJustBottom);
    // The selected cell's member was fitted to its cell.
    const Rect content = grid->GetCellContentRect(0, 0);
    const Rect got = member->GetDrawBounds();
    EXPECT_EQ(got.right - got.left, content.right - content.left);
    EXPECT_EQ(got.bottom - got.top, content.bottom - content.top);
}

TEST_F(ObTableDialogsTest, CountsApplyOnlyWhenChangedAndThenWithin1To100)
{
    // A typed count is brought into 1 to 100: "500" becomes 100 and "0" becomes 1. An untouched
    // count is not limited, so 150 stored rows survive a change of the columns, but typing 120
    // brings them to 100.
    struct Case {
        const char* name;
        long rows, cols;          // the grid before
        const char* typedRows;    // null: left as shown
        const char* typedCols;
        long gotRows, gotCols;
        SInt32 freed;             // members handed back to the view
    } cases[] = {
        {"nothing typed", 3, 2, nullptr, nullptr, 3, 2, 0},
        {"more rows", 3, 2, "5", nullptr, 5, 2, 0},
        {"fewer columns", 3, 2, nullptr, "1", 3, 1, 1},
        {"above the limit", 3, 2, "500", "0", 100, 1, 1},
        // A stored grid beyond the limit keeps its rows unless they are asked for.
        {"stored 150 rows, columns typed", 150, 2, nullptr, "3", 150, 3, 0},
        {"stored 150 rows, rows typed", 150, 2, "120", nullptr, 100, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mView->DeleteAllDrawObjects();
        ObTable* grid = AddGrid(c.rows, c.cols);
        // The member sits in the second column. Going down to one column takes its cell away,
        // while a change of the rows never touches it.
        ASSERT_EQ(grid->AssignItemToTable(ObTblDlgRect(8, 8), 0, 1), 0);
        if (c.typedRows) StDialogHandler::PrepareAnswer(ObTblDlgType('Row#', c.typedRows));
        if (c.typedCols) StDialogHandler::PrepareAnswer(ObTblDlgType('Col#', c.typedCols));
        StDialogHandler::PrepareAnswer('Okay');
        EXPECT_TRUE(grid->DoInfoDlogForTable());
        EXPECT_EQ(grid->RowCount(), c.gotRows);
        EXPECT_EQ(grid->ColumnCount(), c.gotCols);
        // A member that loses its cell is not deleted: it leaves the grid and joins the view's
        // list, next to the grid itself.
        EXPECT_EQ(grid->MemberCt(), 1 - c.freed);
        EXPECT_EQ(static_cast<SInt32>(mView->Objects().GetCount()), 1 + c.freed);
    }
}

TEST_F(ObTableDialogsTest, TheInformationRequestPicksTheMembersOrTheGridsDialog)
{
    // The member's dialog opens only for a single selected cell that holds something. With several
    // cells, an empty one or none, the request is about the grid.
    struct Case {
        const char* name;
        std::vector<std::pair<long, long>> selected;
        bool memberDialog;
    } cases[] = {
        {"one cell with a member", {{0, 0}}, true},
        {"one empty cell", {{1, 1}}, false},
        {"two cells", {{0, 0}, {1, 1}}, false},
        {"no cell", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mView->DeleteAllDrawObjects();
        ObTable* grid = AddGrid(2, 2);
        ASSERT_EQ(grid->AssignItemToTable(ObTblDlgRect(8, 8), 0, 0), 0);
        for (auto [r, col] : c.selected) grid->SelectCell(r, col);
        StDialogHandler::PrepareAnswer(ObTblDlgLook([&](LWindow& d) {
            // The object dialog has the text panes, the grid's the counts.
            EXPECT_EQ(d.FindPaneByID('ObF0') != nullptr, c.memberDialog);
            EXPECT_EQ(d.FindPaneByID('Row#') != nullptr, !c.memberDialog);
        }));
        StDialogHandler::PrepareAnswer('Cncl');
        // The request answers 0 after Cancel, whichever of the two dialogs was open.
        EXPECT_EQ(grid->DoInfoDlog(kObInfoDialogID), 0);
    }
}

TEST_F(ObTableDialogsTest, TheMultipleItemPreferenceHandsTheGridToTheView)
{
    SwitchPreferencesDouble prefs;
    prefs.on = {"LE_UseMultiItemUI"};
    // The double replaces the preferences until the end of the test, when the former service
    // returns.
    ScopedService<PreferencesService> preferencesSwap(&prefs);
    ObTable* grid = AddGrid(2, 2);
    // No answer is prepared: the grid's dialog must not open.
    EXPECT_TRUE(grid->DoInfoDlogForTable());
    // The view was asked exactly once, and its answer is passed on: true above, false once
    // multiAnswer is changed.
    EXPECT_EQ(mView->multiAsked, 1);
    mView->multiAnswer = false;
    EXPECT_FALSE(grid->DoInfoDlogForTable());
    // A grid without a view has nobody to hand the request to. It answers false and does not fall
    // back to its own dialog.
    ObTable alone(nullptr, Point{0, 0}, 1, 1, false);
    EXPECT_FALSE(alone.DoInfoDlogForTable());
}

TEST_F(ObTableDialogsTest, TheGridInformationCommandOpensTheGridsDialog)
{
    ObTable* grid = AddGrid(2, 2);
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    // The status is asked while the new grid is selected, which is what enables the command.
    mView->FindCommandStatus('TInf', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    StDialogHandler::PrepareAnswer(ObTblDlgType('Col#', "4"));
    StDialogHandler::PrepareAnswer('Okay');
    EXPECT_TRUE(mView->ObeyCommand('TInf', nullptr));
    EXPECT_EQ(grid->ColumnCount(), 4);

    // Help keeps the dialog open.
    TheURLOpenDouble().opened.clear();
    // The click opens a page through the recording double and gives the dialog no answer, so the
    // loop goes on and the next step can still look at the window.
    StDialogHandler::PrepareAnswer(ObTblDlgClick('Help'));
    StDialogHandler::PrepareAnswer(ObTblDlgLook([](LWindow& d) {
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(TheURLOpenDouble().opened.size(), 1u);
    }));
    StDialogHandler::PrepareAnswer('Cncl');
    mView->ObeyCommand('TInf', nullptr);

    // Without a grid selected nothing opens.
    mView->UnselectAll();
    // The command counts as handled even though it does nothing. No answer is prepared, so an
    // opened dialog would be noticed.
    EXPECT_TRUE(mView->ObeyCommand('TInf', nullptr));
}

// ---- the layout's parameter menu ----------------------------------------------------------------

// A layout that notes what the grid offers its parameter menu.
struct ObTblDlgLayout : ObLayoutViewLink {
    // The four functions up to AddItemToMenu are there only because the interface demands them.
    // They answer null or 0.
    ObLayoutEditorLink* GetLayoutEditorLink() override { return nullptr; }
    FWorkspace* GetLayoutWorkspace() override { return nullptr; }
    FlavorType FindGoodNodeFlavor(DragReference, ItemReference) override { return 0; }
    ObDraw* InsertNodeAt(Point&, FAnalysisNode*, bool) override { return nullptr; }
    void AddItemToMenu(SStringArray&, SStringArray&, ObDraw* item, long& count) override
    {
        // Null is noted and counted as well, so a test can see that an empty cell was offered. The
        // pointers are not owned.
        offered.push_back(item);
        ++count;
    }
    std::vector<ObDraw*> offered;
};

// An ObDrawView with a layout behind it. The objects are deleted in this destructor because its
// body runs before the layout member goes; in the base destructor, GetLayoutLink would no longer
// reach this class.
struct ObTblDlgLayoutView : ObDrawView {
    ~ObTblDlgLayoutView() override { DeleteAllDrawObjects(); }
    ObLayoutViewLink* GetLayoutLink() override { return &layout; }
    ObTblDlgLayout layout;
};

TEST(ObTableParameterMenuTest, TheSelectedCellsMembersGoToTheLayoutInSelectionOrder)
{
    ObTblDlgLayoutView view;
    auto* grid = new ObTable(&view, Point{0, 0}, 2, 2, false);
    view.AddDrawObject(grid);
    ObRectangle* a = ObTblDlgRect(8, 8);
    ObRectangle* b = ObTblDlgRect(8, 8);
    ASSERT_EQ(grid->AssignItemToTable(a, 0, 0), 0);
    ASSERT_EQ(grid->AssignItemToTable(b, 1, 1), 0);
    // Selected from the last cell to the first, so an order by position would give a, null, b and
    // fail. The empty cell in between keeps its place as null and is counted too.
    grid->SelectCell(1, 1);
    grid->SelectCell(0, 1);   // empty
    grid->SelectCell(0, 0);
    SStringArray names, stains;
    long count = 0;
    grid->IterateFillParameterMenu(names, stains, count);
    EXPECT_EQ(view.layout.offered, (std::vector<ObDraw*>{b, nullptr, a}));
    EXPECT_EQ(count, 3);
    // A plain view has no layout to offer anything to.
    ObTable alone(nullptr, Point{0, 0}, 1, 1, false);
    alone.SelectCell(0, 0);
    alone.IterateFillParameterMenu(names, stains, count);
    // Still 3 from the first grid: without a layout the count is left alone.
    EXPECT_EQ(count, 3);
}

TEST(ObTableParameterMenuTest, AGroupOffersEveryMemberInOrderAndNothingOutsideALayout)
{
    ObTblDlgLayoutView view;
    ObRectangle* a = ObTblDlgRect(8, 8);
    ObRectangle* b = ObTblDlgRect(30, 8);
    view.AddDrawObject(a);
    view.AddDrawObject(b);
    ObDrawList members;
    members.Append(a);
    members.Append(b);
    auto* group = new ObGroup(members, &view);
    SStringArray names, stains;
    long count = 0;
    group->IterateFillParameterMenu(names, stains, count);
    ASSERT_EQ(group->MemberCt(), 2);
    // The expected list is taken from the group by its 1-based members, so the test does not
    // depend on how the group arranged them when it was built.
    EXPECT_EQ(view.layout.offered, (std::vector<ObDraw*>{group->GetMember(1), group->GetMember(2)}));
    EXPECT_EQ(count, 2);
    ObGroup alone;
    // This group has neither members nor a view, and the count must stay as it was.
    alone.IterateFillParameterMenu(names, stains, count);
    EXPECT_EQ(count, 2);
}

// ---- the repair notice -------------------------------------------------------------------------

std::unique_ptr<ObDraw> ObTblDlgReadXML(const std::string& xml, ObDrawView* view)
{
    SXMLElement e;
    SStringSt text(xml.c_str());
    EXPECT_TRUE(e.StreamFrom(text));
    // The caller owns the object. Each call is a read of its own, and damage it finds is reported
    // when it ends unless a notice scope around it is still open.
    return std::unique_ptr<ObDraw>(ObDrawFoundry::StreamFromXML(&e, view));
}

TEST_F(ObTableDialogsTest, AMendedGridIsReportedOncePerRead)
{
    // Offsets must rise from one to the next. The equal pair "20,20" is damage here, as is the
    // falling pair "45,30" of the nested grid below, which holds the first damaged grid in its
    // cell.
    const std::string damaged = "<Grid bounds=\"0,0,21,46\" rowOffsets=\"20,20\" columnOffsets=\"45\" />";
    const std::string sound = "<Grid bounds=\"0,0,21,46\" rowOffsets=\"20\" columnOffsets=\"45\" />";
    const std::string nested = "<Grid bounds=\"0,0,21,46\" rowOffsets=\"20\" columnOffsets=\"45,30\">\r"
                               "<Cell row=\"0\" column=\"0\">\r" + damaged + "\r</Cell>\r</Grid>\r";
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        bool oneScope;   // the reads together, as a paste reads them
        size_t notices;
    } cases[] = {
        {"sound grid", {sound}, false, 0},
        {"damaged grid", {damaged}, false, 1},
        {"damaged grid in a damaged grid", {nested}, false, 1},
        {"two damaged grids read apart", {damaged, damaged}, false, 2},
        {"two damaged grids in one read", {damaged, sound, damaged}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of notices is shared and keeps growing, so each case counts from its own start.
        const size_t before = TheNotificationDouble().notices.size();
        {
            // The notice appears when the outermost scope ends. The inner braces end it before the
            // count is taken; without them, the case that shares one scope would find no notice
            // yet.
            std::unique_ptr<StObTableRepairNotice> scope;
            if (c.oneScope) scope = std::make_unique<StObTableRepairNotice>();
            for (const std::string& xml : c.reads) EXPECT_NE(ObTblDlgReadXML(xml, mView), nullptr);
        }
        const auto& notices = TheNotificationDouble().notices;
        ASSERT_EQ(notices.size() - before, c.notices);
        if (c.notices > 0) {
            EXPECT_EQ(notices.back().message, StObTableRepairNotice::kNoticeText);
        }
    }
}

TEST_F(ObTableDialogsTest, AMendedBinaryGridIsReportedOnce)
{
    ObTable grid(nullptr, Point{0, 0}, 1, 2, false);
    SHandleStream out;
    grid.PutSelf(&out, nullptr);
    std::string bytes = StreamString(out);
    // The second column offset (after the common record, four flags, two
    // counts and the row offset) falls back to 0.
    bytes.replace(bytes.size() - 8, 4, std::string(4, '\0'));
    SHandleStream in;
    SInt32 n = static_cast<SInt32>(bytes.size());
    in.PutBytes(bytes.data(), n);
    in.SetMarker(0, streamFrom_Start);
    in.SetVersion(200);
    const size_t before = TheNotificationDouble().notices.size();
    std::unique_ptr<ObDraw> back(ObDrawFoundry::InstantiateFromStream(in, mView));
    ASSERT_NE(back, nullptr);
    // The damaged grid is mended and returned, not refused: the second column offset is above 45
    // again.
    EXPECT_GT(static_cast<ObTable*>(back.get())->ColumnOffsets()[1], 45);
    EXPECT_EQ(TheNotificationDouble().notices.size(), before + 1);

    // Pasting two of them: one notice for the paste.
    const std::string two = bytes + bytes;
    Handle data = NewHandle(static_cast<Size>(two.size()));
    std::memcpy(*data, two.data(), two.size());
    EXPECT_TRUE(mView->InsertObjectsFromHandle(data, false));
    // The view only reads the handle, so it still has to be disposed of here.
    DisposeHandle(data);
    EXPECT_EQ(mView->Objects().GetCount(), 2);
    // One notice from the single read above and one for the whole paste. Reporting each grid would
    // make it three.
    EXPECT_EQ(TheNotificationDouble().notices.size(), before + 2);
}

TEST_F(ObTableDialogsTest, AReadThatFailsReportsNoMending)
{
    const size_t before = TheNotificationDouble().notices.size();
    try {
        StObTableRepairNotice scope;
        EXPECT_NE(ObTblDlgReadXML("<Grid bounds=\"0,0,21,46\" />", mView), nullptr);
        // Any exception will do. It leaves the scope by unwinding, and a scope left that way must
        // not report, since the objects it read are not going to be used.
        Throw_(10001);
    } catch (const LException&) {
    }
    EXPECT_EQ(TheNotificationDouble().notices.size(), before);
    // The next read starts afresh.
    EXPECT_NE(ObTblDlgReadXML("<Grid bounds=\"0,0,21,46\" rowOffsets=\"20\" columnOffsets=\"45\" />", mView),
              nullptr);
    // The mending noted in the failed scope must be dropped with it. If it were kept, this read of
    // a sound grid would report it.
    EXPECT_EQ(TheNotificationDouble().notices.size(), before);
}

}  // namespace
