// The legend options dialog: OK rebuilds the legend's columns from the list
// (blank headings are none), the insert menu and the statistics chosen
// while it is open add rows, Update applies and stays, Cancel keeps what
// Update applied, and the frame, colours and colour-box setting reach the
// legend and its graph.
#include "Platform/PowerPlant/LControl.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLegendOptionsDlog.h"
#include "Source/UI/LayoutEditor/SLayout/SLayoutView.h"
#include "Tests/Source/LayoutEditor/ChartItemDouble.h"
#include "Source/UI/Workspace/Stats/FStatDialog.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/TestHelpers.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The items are deleted here, while the view is still whole, rather than left to the destructors
// of its base classes.
struct LegendDlogView : SLayoutView {
    using SLayoutView::SLayoutView;
    ~LegendDlogView() override { DeleteAllDrawObjects(); }
};

std::string LegendDlogText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// The legend's columns as "type:command:heading".
std::vector<std::string> LegendDlogColumns(const FLegendItem& legend)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < legend.CountColumns(); ++i) {
        const FLegendColumn& c = legend.ColumnAt(i);
        // The type is a small integer and is promoted to int, so it prints as a number. A count
        // without a heading reads "2:Count:".
        out.push_back(std::to_string(c.type) + ":" + LegendDlogText(c.command) + ":" + LegendDlogText(c.heading));
    }
    return out;
}

// A two-layer graph with its legend on a page; the legend's columns are a
// gate name headed "Gate", a count without heading and a keyword.
class LegendOptionsDlogTest : public AnsweredDialogsTest {
protected:
    // Builds the page from the outside in: window, view, chart, legend. The chart has to hold the
    // legend and hand over its legend data before the columns are added, so that settings made in
    // the dialog can reach both.
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        // Forgets pages opened by earlier tests, since one test counts them.
        TheURLOpenDouble().Reset();
        mWindow = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Page\" bounds=100,60,700,560 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        mView = new LegendDlogView(PaneInfoAt('LyVw', 0, 0, 600, 500, mWindow), SViewInfo{});
        mChart = new ChartItemDouble(mView);
        mView->AddDrawObject(mChart);
        for (int i = 0; i < 2; ++i) mChart->AddLayer(new LegendSpec);
        // The double keeps its layer count apart from its list of layers, so it is set to match
        // the two added above.
        mChart->layerCount = 2;
        mLegend = new FLegendItem(mView);
        mView->AddDrawObject(mLegend);
        mChart->Hold(nullptr, mLegend, nullptr);
        mLegend->SetLegendData(mChart->GetLegendData());
        // The types are 3 for a property, 2 for a statistic and 1 for a keyword, as the first test
        // shows by their words in the list.
        mLegend->AddColumnAt(0, Column(3, "GateName", "Gate"));
        mLegend->AddColumnAt(1, Column(2, "Count", ""));
        mLegend->AddColumnAt(2, Column(1, "$CYT", ""));
    }
    static FLegendColumn Column(UInt8 type, const char* command, const char* heading)
    {
        FLegendColumn c;
        c.type = type;
        c.command = command;
        c.heading = heading;
        return c;
    }
    std::vector<std::string> Columns() const { return LegendDlogColumns(*mLegend); }
    // Gives null when the dialog has no such pane or the pane is of another type.
    static EditRowTableView* List(LWindow& d) { return dynamic_cast<EditRowTableView*>(d.FindPaneByID('SLst')); }
    // Writes straight into the stored string without opening an editor. Rows and columns count
    // from 0, and column 1 is the heading.
    static void SetCell(LWindow& d, SInt32 row, SInt32 column, const char* text)
    {
        (*(*List(d))[row])[column]->Assign(SString(text));
    }
    // Queues a step that works on the open dialog and then answers with no message, so the dialog
    // stays open and takes the next answer in the queue. Steps have to be queued before the dialog
    // is run, in the order they should happen.
    static void Look(std::function<void(LWindow&)> f)
    {
        StDialogHandler::PrepareAnswer([f](LWindow& d) {
            f(d);
            return MessageT(msg_Nothing);
        });
    }
    static void SetValue(PaneIDT id, SInt32 value)
    {
        // The values are captured by copy because the step runs only later, when this call has
        // long returned.
        Look([=](LWindow& d) { d.FindPaneByID(id)->SetValue(value); });
    }
    // Queues a plain message, such as that of the OK button, as the next answer.
    static void Say(MessageT m) { StDialogHandler::PrepareAnswer(m); }

    LWindow* mWindow = nullptr;
    LegendDlogView* mView = nullptr;
    ChartItemDouble* mChart = nullptr;
    FLegendItem* mLegend = nullptr;
};

TEST_F(LegendOptionsDlogTest, OkWithoutChangesRebuildsTheSameColumns)
{
    const std::vector<std::string> before = Columns();
    std::vector<std::string> rows;
    SInt32 typeWidth = -1;
    // The starting values are the opposite of what is expected, so a step that never runs cannot
    // pass the checks.
    bool typeCellEdited = true, headingEdited = false;
    Look([&](LWindow& d) {
        EditRowTableView* list = List(d);
        for (SInt32 r = 0; r < list->GetNRows(); ++r)
            rows.push_back(LegendDlogText(*list->GetCell(r, 0)) + "|" + LegendDlogText(*list->GetCell(r, 1)) + "|" +
                           LegendDlogText(*list->GetCell(r, 2)));
        typeWidth = list->GetColWidth(2);
        // Puts the editor into the heading of row 0. The next field would be the type word in
        // column 2, so the move must end in row 1.
        list->TargetCell(0, 1);
        headingEdited = list->IsEditing();
        // Tab from a heading passes the type word by.
        list->SelectNextField(true, false);
        typeCellEdited = list->GetEditedColumn() == 2;
        EXPECT_EQ(list->GetEditedRow(), 1);
        // Closes the open editor before OK is answered, so that no half-made edit takes part in
        // the result.
        list->FinishEditing();
    });
    Say('Okay');
    // OK returns 1 even when the columns come out the same.
    EXPECT_EQ(mLegend->DoInfoDlog(0), 1);
    // The third column holds the type as a word, which is how the kind of a column survives the
    // way through the list and back.
    EXPECT_EQ(rows, (std::vector<std::string>{"GateName|Gate|Property", "Count||Statistic", "$CYT||Keyword"}));
    EXPECT_EQ(typeWidth, 0) << "the type word is hidden";
    EXPECT_FALSE(typeCellEdited) << "the type word is never edited";
    EXPECT_TRUE(headingEdited);
    EXPECT_EQ(Columns(), before);
}

TEST_F(LegendOptionsDlogTest, AnInsertedCountTakesTheHeadingTypedIntoItsCell)
{
    SInt32 menuAfter = 0;
    // The menu item adds a count as row 3, behind the three existing ones. It is queued before the
    // next step because that one writes into the new row.
    SetValue('Inse', 6);
    Look([&](LWindow& d) {
        menuAfter = d.FindPaneByID('Inse')->GetValue();
        SetCell(d, 3, 1, "Events");
    });
    Say('Okay');
    EXPECT_EQ(mLegend->DoInfoDlog(0), 1);
    EXPECT_EQ(menuAfter, 1) << "the insert menu goes back to its title";
    ASSERT_EQ(mLegend->CountColumns(), 4);
    EXPECT_EQ(Columns()[3], "2:Count:Events");

    // Emptied (or only blanks), the heading is none: the command shows.
    Look([&](LWindow& d) { SetCell(d, 3, 1, "  "); });
    Say('Okay');
    // A second run on the same legend: row 3 is the column that the first run left there.
    mLegend->DoInfoDlog(0);
    EXPECT_EQ(Columns()[3], "2:Count:");
}

TEST_F(LegendOptionsDlogTest, TheInsertMenuAppendsItsReadyMadeColumns)
{
    struct Case {
        SInt32 item;
        const char* column;  // empty: nothing added
    };
    const Case cases[] = {
        {2, "3:GateName:Gate"},      {3, "3:IndentedGateName:Gate"}, {4, "3:SampleName:Sample"},
        {5, "3:Path:Gating list"},   {7, "2:Freq. of Total:%Total"}, {8, "2:Freq. of Parent:%"},
        {9, "3:Comment:Comments"},   {12, "3:GatePositionArea:Gate Center & Area"},
        {13, "3:GateOffsetVector:Magnetic Offset"},
        // Without a graph node the keyword, statistics and workspace items do nothing.
        {14, ""}, {15, ""}, {16, ""},
    };
    // The legend keeps what each pass adds. The count is therefore compared with the one taken
    // just before, and only the last column is looked at.
    for (const Case& c : cases) {
        const SInt32 before = mLegend->CountColumns();
        SetValue('Inse', c.item);
        Say('Okay');
        mLegend->DoInfoDlog(0);
        if (*c.column == 0) {
            EXPECT_EQ(mLegend->CountColumns(), before) << c.item;
            continue;
        }
        ASSERT_EQ(mLegend->CountColumns(), before + 1) << c.item;
        EXPECT_EQ(Columns().back(), c.column) << c.item;
    }
}

TEST_F(LegendOptionsDlogTest, StatisticsChosenWhileOpenBecomeStatisticRowsAndCheckAddToPopulations)
{
    // The dialog is made directly, not through the legend, because the test needs access to its
    // list of chosen statistics.
    FLegendOptionsDlog dialog(*mLegend);
    SInt32 rows = 0, addStats = 0;
    // The statistics are taken up only after this step has returned to the dialog, so their rows
    // are looked at in a second step.
    Look([&](LWindow&) {
        dialog.ChosenStatistics().InsertItemAt(0, SString("Median : FL1-H"));
        dialog.ChosenStatistics().InsertItemAt(1, SString("CV : FL2-H"));
    });
    Look([&](LWindow& d) {
        rows = List(d)->GetNRows();
        addStats = d.FindPaneByID('AddS')->GetValue();
    });
    Say('Okay');
    EXPECT_TRUE(dialog.Run());
    // The three columns from the set-up and the two chosen statistics.
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(addStats, 1);
    // The list is emptied as its entries become rows; otherwise they would be added again.
    EXPECT_EQ(dialog.ChosenStatistics().GetCount(), 0);
    ASSERT_EQ(mLegend->CountColumns(), 5);
    EXPECT_EQ(Columns()[3], "2:Median : FL1-H:");
    EXPECT_EQ(Columns()[4], "2:CV : FL2-H:");
}

TEST_F(LegendOptionsDlogTest, UpdateAppliesAndCancelKeepsWhatItApplied)
{
    const RGBColor red{0xFFFF, 0, 0};
    // A value that no setting here gives, so the later check proves that the step ran.
    UInt8 widthWhileOpen = 99;
    SetValue('Wght', 1);  // hairline: a frame of width 0
    SetValue('HBox', 1);
    Look([&](LWindow& d) {
        dynamic_cast<SPopUpColorPalette*>(d.FindPaneByID('GrdC'))->SetColor(red);
        SetCell(d, 0, 1, "Population");
    });
    Say('Upda');
    // Read while the dialog is still open: Update has to write to the legend at once and must not
    // wait for the closing.
    Look([&](LWindow&) { widthWhileOpen = mLegend->LineWidth(); });
    SetValue('Wght', 4);  // changed after Update, then cancelled
    Say('Cncl');
    // The result tells whether the legend was changed at all, not which button closed the dialog.
    EXPECT_EQ(mLegend->DoInfoDlog(0), 1) << "Update changed the legend";
    EXPECT_EQ(widthWhileOpen, 0);
    // Still the hairline from Update; the weight chosen afterwards is dropped by Cancel.
    EXPECT_EQ(mLegend->LineWidth(), 0);
    EXPECT_EQ(mLegend->LineHeight(), 0);
    EXPECT_EQ(mLegend->GetLineStyle().arrow, 1);
    // The colour-box setting belongs to the chart, not the legend, so it is checked there.
    EXPECT_EQ(mChart->GetHideLegendColorLine(), 1);
    EXPECT_EQ(mLegend->GetGridColor().red, 0xFFFF);
    EXPECT_EQ(mLegend->GetGridColor().green, 0);
    EXPECT_EQ(Columns()[0], "3:GateName:Population");
}

TEST_F(LegendOptionsDlogTest, CancelAloneChangesNothingAndHelpOpensItsPage)
{
    const std::vector<std::string> before = Columns();
    const UInt8 width = mLegend->LineWidth();
    SetValue('Inse', 6);
    SetValue('Wght', 6);
    SetValue('HBox', 1);
    // Help leaves the dialog open, which is why Cancel still has to be answered after it.
    Say('Help');
    Say('Cncl');
    // Nothing was applied before Cancel, so the result is 0, unlike the test with Update.
    EXPECT_EQ(mLegend->DoInfoDlog(0), 0);
    EXPECT_EQ(Columns(), before);
    EXPECT_EQ(mLegend->LineWidth(), width);
    EXPECT_EQ(mChart->GetHideLegendColorLine(), 0);
    EXPECT_EQ(TheURLOpenDouble().opened.size(), 1u);
}

TEST_F(LegendOptionsDlogTest, ADoubleClickOnTheLegendOpensItsOptions)
{
    mLegend->SetBounds(Rect{100, 300, 140, 450});
    mView->SelectDrawObject(mLegend);
    SetValue('Inse', 4);
    Say('Okay');
    // A Point is vertical, then horizontal: 120 lies between 100 and 140, and 350 between 300 and
    // 450, so the click falls inside the legend.
    mView->DoDoubleClick(Point{120, 350});
    ASSERT_EQ(mLegend->CountColumns(), 4);
    EXPECT_EQ(Columns()[3], "3:SampleName:Sample");
}

TEST_F(LegendOptionsDlogTest, TheDialogIsGrabbedForAPerson)
{
    bool written = false;
    SetValue('Inse', 7);
    Look([&](LWindow& d) {
        // The image is written while the dialog is open, after the menu has added a row, so the
        // picture shows a list in use.
        written = d.WriteImagePNG((ScreenshotDir() / "legend-options-dialog.png").string().c_str());
    });
    Say('Cncl');
    mLegend->DoInfoDlog(0);
    EXPECT_TRUE(written);
}

// The same legend over the statistic test tree: layer 1 shows population A,
// so the keyword and workspace-column items have a node to ask.
class LegendOptionsNodeTest : public stattree::StatTree {
protected:
    // This fixture is built on the statistic tree and not on the one for answered dialogs, so it
    // sets up the event pump and the prepared answers itself. TearDown undoes these steps.
    void SetUp() override
    {
        stattree::StatTree::SetUp();
        URegistrar::RegisterFrameworkClasses();
        RegisterClasses();
        // Installing null hands back the pump in use until now, which is kept so that TearDown can
        // restore it.
        mOldPump = EventPumpService::Install(nullptr);
        InstallQtEventPump();
        FlushEvents(everyEvent, 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        auto* window = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Page\" bounds=100,60,700,560 { }\n"));
        ASSERT_NE(window, nullptr);
        auto* view = new LegendDlogView(PaneInfoAt('LyVw', 0, 0, 600, 500, window), SViewInfo{});
        mChart = new ChartItemDouble(view);
        view->AddDrawObject(mChart);
        mChart->AddLayer(new LegendSpec);
        mChart->layerNodes = {a};
        // No columns are added here, so the lists expected in the tests are complete.
        mLegend = new FLegendItem(view);
        view->AddDrawObject(mLegend);
        mChart->Hold(nullptr, mLegend, nullptr);
        mLegend->SetLegendData(mChart->GetLegendData());
    }
    void TearDown() override
    {
        // An answer left over means that a dialog ended sooner than the test had planned.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        FlushEvents(everyEvent, 0);
        EventPumpService::Install(mOldPump);
        URegistrar::RegisterFrameworkClasses();
        // The tree goes last, after the windows, because the chart's layer refers to one of its
        // nodes.
        stattree::StatTree::TearDown();
    }
    std::vector<std::string> Columns() const { return LegendDlogColumns(*mLegend); }
    // Unlike Look, the step chooses its own message and can therefore close a dialog depending on
    // what it finds there.
    static void Answer(std::function<MessageT(LWindow&)> f) { StDialogHandler::PrepareAnswer(std::move(f)); }

    IEventPump* mOldPump = nullptr;
    ChartItemDouble* mChart = nullptr;
    FLegendItem* mLegend = nullptr;
};

TEST_F(LegendOptionsNodeTest, WorkspaceColumnsBecomeAGateRowAndARowPerKnownColumnType)
{
    // Four columns give three rows: the name becomes the gate row, the statistic and the keyword
    // one row each, and the unknown type 6 is passed over.
    const std::vector<SVColumn> set = {ColumnOfType(1, "Name"), ColumnOfType(2, "Statistic"),
                                       ColumnOfType(5, "$CYT"), ColumnOfType(6, "Unknown kind")};
    Handle h = NewHandle(static_cast<Size>(set.size() * sizeof(SVColumn)));
    // The handle is a plain block with the records one after another, so it is sized and filled by
    // the number of columns times the size of one.
    std::memcpy(*h, set.data(), set.size() * sizeof(SVColumn));
    workspace.GetCMgr()->SetColumnInfo(reinterpret_cast<SVColumn**>(h));
    DisposeHandle(h);

    Answer([](LWindow& d) {
        d.FindPaneByID('Inse')->SetValue(FLegendOptionsDlog::kInsertWorkspaceColumnsItem);
        return MessageT(msg_Nothing);
    });
    Answer([](LWindow&) { return MessageT('Okay'); });
    EXPECT_EQ(mLegend->DoInfoDlog(0), 1);
    // The gate row has no heading here, unlike the one from the insert menu, which brings "Gate"
    // with it.
    EXPECT_EQ(Columns(),
              (std::vector<std::string>{"3:IndentedGateName:", "2:Freq. of Parent:", "1:$CYT:"}));
}

TEST_F(LegendOptionsNodeTest, KeywordsPickedForTheLayersSampleBecomeKeywordRows)
{
    // The answers go to two dialogs in turn. The first opens the keyword chooser from the options
    // dialog, the second serves the chooser, and the third confirms the options dialog after the
    // chooser has closed.
    Answer([](LWindow& d) {
        d.FindPaneByID('Inse')->SetValue(FLegendOptionsDlog::kInsertKeywordsItem);
        return MessageT(msg_Nothing);
    });
    // The keyword chooser: two rows offered, the second chosen.
    Answer([](LWindow& d) {
        auto* keys = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
        // Without the list the chooser is cancelled. No row is added then, and the test fails at
        // its last check instead of using a null pointer.
        if (keys == nullptr) return MessageT('Cncl');
        keys->ExpandTo(2, 2);
        (*(*keys)[0])[0]->Assign(SString("$FIL"));
        (*(*keys)[1])[0]->Assign(SString("$CYT"));
        // Row 1 is the second one. Only the selected keyword may become a column, so "$FIL" must
        // not appear in the result.
        keys->SetRowSelected(1, true, true);
        return MessageT('Okay');
    });
    Answer([](LWindow&) { return MessageT('Okay'); });
    EXPECT_EQ(mLegend->DoInfoDlog(0), 1);
    EXPECT_EQ(Columns(), (std::vector<std::string>{"1:$CYT:"}));
}

TEST_F(LegendOptionsNodeTest, TheStatisticsWindowIsAimedAtTheDialogAndGoesWithIt)
{
    bool aimed = false;
    StDialogHandler::PrepareAnswer(MessageT('Stat'));
    Answer([&](LWindow& d) {
        // Asked from within a step, since the statistics window exists only while the options
        // dialog is open.
        FStatDialog* stats = FStatDialog::GetStatsWindow();
        // The dialog has to be the window's super commander, so that statistics chosen there are
        // sent to the dialog and not to the page.
        aimed = stats != nullptr && stats->GetSuperCommander() == &d;
        return MessageT(msg_Nothing);
    });
    Answer([](LWindow&) { return MessageT('Okay'); });
    EXPECT_EQ(mLegend->DoInfoDlog(0), 1);
    EXPECT_TRUE(aimed);
    // The window must not outlive the dialog it was aimed at.
    EXPECT_EQ(FStatDialog::GetStatsWindow(), nullptr);
}

}  // namespace
