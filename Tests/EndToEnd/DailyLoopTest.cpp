// The scientist's daily loop, done by hand in the real program: samples
// added through the file dialog, a gate drawn with the mouse on a sample's
// graph, a statistic, the population spread to the group, a table, a page
// of the layout editor and the workspace saved and opened again.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const char* const kDailyFiles[] = {"Data001.fcs", "111.fcs", "3FITC_4PE_004.fcs"};

// The first bytes of a file, as a reader sniffs its kind.
std::string FileHead(const std::string& path, size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}


class DailyLoopFixture : public EndToEndTest {
protected:
    // The steps every scenario starts with: the samples added, Data.001's
    // graph opened with a double click and a polygon gate "Lymphocytes"
    // drawn on it, the graph window closed again and the sample's row opened.
    FWorkspace* AddSamplesAndGate()
    {
        FWorkspace* ws = NewWorkspaceWithSamples({std::begin(kDailyFiles), std::end(kDailyFiles)});
        if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs"))) {
            [&]() { QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs"); }();
            return nullptr;
        }
        EXPECT_NE(ws, nullptr) << "no workspace with the samples";
        if (ws == nullptr) return nullptr;
        const std::vector<std::string> rows = SampleRows(ws);
        EXPECT_EQ(rows.size(), std::size(kDailyFiles) + 1) << "a heading and a row per file";
        EXPECT_EQ(Cell(rows, RowNamed(rows, "Data.001"), "#Cells"), "20949");
        GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(rows, "Data.001"));
        EXPECT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
        if (graph == nullptr) return nullptr;
        AnswerNameDialog("Lymphocytes");
        EXPECT_TRUE(DrawPolygon(graph, {{40, 200}, {200, 200}, {200, 60}, {40, 60}}));
        RunUntil([graph]() { return PaneText(graph, 'GFrq') != ""; }, 3000);
        mGraphFrequency = PaneText(graph, 'GFrq');
        Shot(graph, "graph-gated");
        // Closed, as a person clears the way to the outline.
        EXPECT_TRUE(ChooseMenu(graph, "File", "Close"));
        RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
        EXPECT_TRUE(ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001")));
        RunUntil([ws]() { return RowNamed(SampleRows(ws), "Lymphocytes") >= 0; }, 3000);
        return ws;
    }
    // The common start, then a median of FSC-H under "Lymphocytes", shown in the outline.
    FWorkspace* AddSamplesGateAndMedian()
    {
        FWorkspace* ws = AddSamplesAndGate();
        if (ws == nullptr) return nullptr;
        AddMedian(ws, "Lymphocytes");
        if (HasFatalFailure()) return nullptr;
        ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Lymphocytes"));
        RunFor(300);
        return ws;
    }
    // The population's row selected, the Statistic button, "Median" typed in
    // the kinds' list of the "Add Statistics" window, Add and Close.
    void AddMedian(FWorkspace* ws, const std::string& population)
    {
        AddMedianAtRow(ws, RowNamed(SampleRows(ws), population));
    }
    void AddMedianAtRow(FWorkspace* ws, SInt32 row) { ASSERT_TRUE(AddMedianOf(ws, row, "FSC-H", "stats-median")); }
    // The Table Editor from the workspace's button; null when none opened.
    LWindow* OpenTableEditor(FWorkspace* ws)
    {
        Click(ws->GetWindow()->FindPaneByID('Tabl'));
        LWindow* editor = nullptr;
        RunUntil([&editor, ws]() {
            editor = LWindow::FrontWindow();
            return editor != nullptr && editor != ws->GetWindow();
        }, 3000);
        RunFor(300);
        return editor != ws->GetWindow() ? editor : nullptr;
    }
    // The editor's Create Table: the table's window, or null.
    LWindow* CreateTable(FWorkspace* ws, LWindow* editor)
    {
        Click(editor->FindPaneByID('TVuw'));
        LWindow* table = nullptr;
        RunUntil([&table, editor, ws]() {
            table = LWindow::FrontWindow();
            return table != nullptr && table != editor && table != ws->GetWindow();
        }, 5000);
        RunFor(500);
        return table != editor && table != ws->GetWindow() ? table : nullptr;
    }
    // The table window's Save with the file dialog answered: the text written.
    std::string SaveTableText(LWindow* table, const std::string& path)
    {
        AnswerFileDialogAfterNotices(path);
        EXPECT_TRUE(ClickButtonTitled(table, "Save"));
        EXPECT_TRUE(RunUntil([&path]() { return std::filesystem::exists(path); }, 10000)) << "no text file written";
        RunFor(200);
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The lines of a table's text that name one of the samples.
    static std::vector<std::string> SampleLines(const std::string& text)
    {
        std::vector<std::string> lines;
        for (size_t from = 0; from < text.size();) {
            size_t end = text.find_first_of("\r\n", from);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(from, end - from);
            for (const char* name : {"Data.001", "Untitled Sample", "CD3 FITC"})
                if (line.find(name) != std::string::npos) {
                    lines.push_back(line);
                    break;
                }
            from = end + 1;
        }
        return lines;
    }
    std::string mGraphFrequency;
};

class DailyGatingTest : public DailyLoopFixture {};

TEST_F(DailyGatingTest, GatesDrawnByHandShowTheirFrequenciesInTheOutline)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = AddSamplesAndGate());
    if (ws == nullptr) return;
    // The outline shows what the graph window showed: 96.7 % of Data.001's events.
    const std::vector<std::string> rows = SampleRows(ws);
    const SInt32 gateRow = RowNamed(rows, "Lymphocytes");
    ASSERT_GE(gateRow, 0);
    EXPECT_EQ(Cell(rows, gateRow, "Statistic"), "96.7");
    EXPECT_EQ(Cell(rows, gateRow, "#Cells"), "20252");
    EXPECT_EQ(mGraphFrequency, "96.7%");
    Shot(ws->GetWindow(), "outline-gated");

    // A child gate: the population's own graph from a double click on its
    // row, a polygon drawn in it and named.
    GGraphWindow* child = OpenGraphOfRow(ws, gateRow);
    ASSERT_NE(child, nullptr) << "a double click on the population opened no graph window";
    AnswerNameDialog("Small");
    ASSERT_TRUE(DrawPolygon(child, {{40, 250}, {130, 250}, {130, 120}, {40, 120}}));
    RunFor(300);
    const std::string childFrequency = PaneText(child, 'GFrq');
    Shot(child, "graph-child-gated");
    ASSERT_TRUE(ChooseMenu(child, "File", "Close"));
    ASSERT_TRUE(ClickTriangle(ws->GetSampleWidget(), gateRow));
    RunUntil([ws]() { return RowNamed(SampleRows(ws), "Small") >= 0; }, 3000);
    const std::vector<std::string> after = SampleRows(ws);
    const SInt32 childRow = RowNamed(after, "Small");
    ASSERT_GE(childRow, 0) << "the child gate is not in the outline";
    EXPECT_EQ(Cell(after, childRow, "Statistic") + "%", childFrequency);
    EXPECT_NE(Cell(after, childRow, "#Cells"), "");
}

// A population dropped on "All Samples" at ordinary mouse speed reaches every
// member, whose numbers show without Compute.
TEST_F(DailyGatingTest, APopulationDroppedOnAllSamplesShowsEveryMembersFrequency)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = AddSamplesAndGate());
    if (ws == nullptr) return;
    const SInt32 gateRow = RowNamed(SampleRows(ws), "Lymphocytes");
    const SInt32 groupRow = RowNamed(GroupRows(ws), "All Samples");
    ASSERT_GE(gateRow, 0);
    ASSERT_GE(groupRow, 0);
    // A member the gate does not fit (its parameters differ) is told in a
    // notice, which a person reads and closes.
    // Counted once each: the click takes a few passes to land.
    std::vector<std::string> notices;
    LWindow* lastNotice = nullptr;
    Whenever([&notices, &lastNotice]() {
        if (LWindow* notice = FrontModalWindow()) {
            if (notice != lastNotice) notices.push_back(PaneText(notice, 'Mesg'));
            lastNotice = notice;
            ClickButtonTitled(notice, "OK");
        }
        return false;
    }, 15000);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), gateRow, 110), RowPoint(ws->GetGroupWidget(), groupRow, 110)));
    // Every member that got the gate shows its frequency without Compute.
    std::vector<std::string> rows;
    SInt32 copies = 0, withNumbers = 0;
    const bool shown = RunUntil([ws, &rows, &copies, &withNumbers]() {
        rows = SampleRows(ws);
        copies = withNumbers = 0;
        for (SInt32 r = 0; r + 1 < static_cast<SInt32>(rows.size()); ++r) {
            if (rows[static_cast<size_t>(r) + 1].find("Lymphocytes") == std::string::npos) continue;
            ++copies;
            if (!Cell(rows, r, "Statistic").empty() && !Cell(rows, r, "#Cells").empty()) ++withNumbers;
        }
        return copies > 1 && withNumbers == copies;
    }, 10000);
    Shot(ws->GetWindow(), "dropped-on-group");
    EXPECT_TRUE(shown) << withNumbers << " of " << copies << " copies of the gate show their numbers";
    EXPECT_EQ(copies + static_cast<SInt32>(notices.size()), static_cast<SInt32>(std::size(kDailyFiles)))
        << "every member either got the gate or was named in a notice";
    // Each names the member that cannot take the gate.
    for (const std::string& n : notices) {
        const std::string lead = "Some gates rely on parameters that do not exist in the destination sample \"";
        ASSERT_EQ(n.rfind(lead, 0), 0u) << n;
        const std::string named = n.substr(lead.size(), n.size() - lead.size() - 2);
        EXPECT_EQ(n.substr(n.size() - 2), "\".") << n;
        EXPECT_GE(RowNamed(rows, named), 0) << n;
    }
}

class DailySaveTest : public DailyLoopFixture {
protected:
    // The graph of Data.001 copied (Edit > Copy in its window) and pasted
    // on the page of the layout editor that the workspace's button opens.
    LWindow* LayoutWithTheGraph(FWorkspace* ws)
    {
        GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
        EXPECT_NE(graph, nullptr);
        if (graph == nullptr) return nullptr;
        EXPECT_TRUE(ChooseMenu(graph, "Edit", "Copy With gates"));
        EXPECT_TRUE(ChooseMenu(graph, "File", "Close"));
        RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
        LPane* button = ws->GetWindow()->FindPaneByID('Layo');
        EXPECT_NE(button, nullptr);
        if (button == nullptr) return nullptr;
        Click(button);
        LWindow* layout = nullptr;
        RunUntil([ws, &layout]() {
            layout = LWindow::FrontWindow();
            return layout != nullptr && layout != ws->GetWindow();
        }, 5000);
        EXPECT_NE(layout, ws->GetWindow()) << "the Layout Editor button opened no window";
        if (layout == nullptr || layout == ws->GetWindow()) return nullptr;
        // A click on the page, then Paste.
        Hand(ClickSteps(PanePoint(layout, 400, 300)));
        EXPECT_TRUE(ChooseMenu(layout, "Edit", "Paste"));
        RunFor(500);
        return layout;
    }
};

TEST_F(DailySaveTest, AWorkspaceSavedAsBinaryAndAsXMLOpensAgainAsItWas)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = AddSamplesGateAndMedian());
    if (ws == nullptr) return;
    // A layout page with the graph, closed again.
    LWindow* page = LayoutWithTheGraph(ws);
    ASSERT_NE(page, nullptr);
    const ArrayIndexT pageObjects = ws->GetLayoutEditor()->GetLayoutView()->Objects().Count();
    ASSERT_GT(pageObjects, 0) << "the graph did not reach the page";
    EXPECT_TRUE(ChooseMenu(page, "File", "Close"));
    RunUntil([page]() { return LWindow::FrontWindow() != page; }, 3000);
    // A table of the median.
    const std::vector<std::string> samples = SampleRows(ws), groups = GroupRows(ws);
    ASSERT_GE(RowNamed(samples, "(FSC-H): Median"), 0);
    LWindow* editor = OpenTableEditor(ws);
    ASSERT_NE(editor, nullptr);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(samples, "(FSC-H): Median"), 130),
                   PaneCentre(editor->FindPaneByID(2))));
    LWindow* table = CreateTable(ws, editor);
    ASSERT_NE(table, nullptr);
    const std::vector<std::string> tableRows = SampleLines(SaveTableText(table, OutDir() + "/Before.txt"));
    ASSERT_EQ(tableRows.size(), std::size(kDailyFiles));

    // The table's window lies over the workspace's, which is brought to the
    // front as its title bar would before its menus are used.
    ws->GetWindow()->Select();
    RunFor(200);
    const std::string binary = OutDir() + "/Daily.qn", xml = OutDir() + "/Daily.xml";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", binary));
    ASSERT_TRUE(RunUntil([&binary]() { return std::filesystem::exists(binary); }, 10000)) << "nothing written";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As XML", xml));
    RunUntil([&xml]() { return std::filesystem::exists(xml); }, 10000);
    ASSERT_TRUE(CloseWorkspace(ws));

    for (const std::string& path : {binary, xml}) {
        SCOPED_TRACE(path);
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "not written";
            continue;
        }
        FWorkspace* opened = OpenWorkspaceFile(path, std::size(kDailyFiles));
        ASSERT_NE(opened, nullptr) << "File > Open… opened no workspace";
        // Rows open as they were saved; those left closed open by hand.
        for (const char* parent : {"Data.001", "Lymphocytes"})
            if (RowNamed(SampleRows(opened), parent) >= 0 && RowNamed(SampleRows(opened), parent) + 1 ==
                                                                 RowNamed(samples, parent) + 1 &&
                SampleRows(opened).size() < samples.size()) {
                const std::vector<std::string> before = SampleRows(opened);
                ClickTriangle(opened->GetSampleWidget(), RowNamed(before, parent));
                RunFor(200);
            }
        EXPECT_EQ(SampleRows(opened), samples);
        EXPECT_EQ(GroupRows(opened), groups);
        // The table's definition came back: the same table again.
        LWindow* again = OpenTableEditor(opened);
        ASSERT_NE(again, nullptr);
        // Both forms reopen with the saved table chosen: Create Table works at once.
        LPane* create = again->FindPaneByID('TVuw');
        ASSERT_NE(create, nullptr);
        EXPECT_TRUE(create->IsEnabled()) << "no table chosen in the reopened Table Editor";
        if (!create->IsEnabled()) Hand(ClickSteps(PanePoint(again->FindPaneByID('LVew'), 40, 8)));
        Shot(again, std::filesystem::path(path).extension().string().substr(1) + "-reopened-table-editor");
        LWindow* made = CreateTable(opened, again);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(SampleLines(SaveTableText(made, path + ".txt")), tableRows);
        Shot(opened->GetWindow(), std::filesystem::path(path).extension().string().substr(1) + "-reopened");
        // Showing the saved table and making its window change nothing: the
        // table window closes, then one Close closes the workspace unasked.
        EXPECT_TRUE(ChooseMenu(made, "File", "Close"));
        RunUntil([made]() { return LWindow::FrontWindow() != made; }, 3000);
        EXPECT_FALSE(opened->IsModified()) << "the workspace counts as changed";
        const size_t open = mApp->GetWorkspaceList().size();
        auto asked = std::make_shared<int>(0);
        AnswerDontSave(asked, 3000);
        // The Table Editor's windows lie over the workspace's window, which
        // is brought to the front as its title bar would.
        opened->GetWindow()->Select();
        RunFor(200);
        EXPECT_EQ(LWindow::FrontWindow(), opened->GetWindow());
        EXPECT_TRUE(ChooseMenu(opened->GetWindow(), "File", "Close"));
        EXPECT_TRUE(RunUntil([this, open]() { return mApp->GetWorkspaceList().size() < open; }, 3000))
            << "the first File > Close left the workspace open";
        EXPECT_EQ(*asked, 0) << "Save changes? asked though nothing changed since the save";
        if (mApp->GetWorkspaceList().size() >= open) {
            ASSERT_TRUE(CloseWorkspace(opened));
        }
        // Opened once more: the layout editor shows the page as it was.
        opened = OpenWorkspaceFile(path, std::size(kDailyFiles));
        ASSERT_NE(opened, nullptr) << "File > Open… opened no workspace";
        if (LPane* layoutButton = opened->GetWindow()->FindPaneByID('Layo')) {
            Click(layoutButton);
            LWindow* layout = nullptr;
            RunUntil([opened, &layout]() {
                layout = LWindow::FrontWindow();
                return layout != nullptr && layout != opened->GetWindow();
            }, 5000);
            ASSERT_NE(layout, opened->GetWindow()) << "the Layout Editor button opened no window";
            RunFor(300);
            Shot(layout, std::filesystem::path(path).extension().string().substr(1) + "-reopened-layout");
            EXPECT_EQ(opened->GetLayoutEditor()->GetLayoutView()->Objects().Count(), pageObjects);
            EXPECT_TRUE(ChooseMenu(layout, "File", "Close"));
            RunUntil([layout]() { return LWindow::FrontWindow() != layout; }, 3000);
            // Looking at the page changed nothing.
            EXPECT_FALSE(opened->IsModified()) << "showing the layout page marked the workspace changed";
        } else {
            ADD_FAILURE() << "no Layout Editor button";
        }
        ASSERT_TRUE(CloseWorkspace(opened));
    }
}

class DailyLayoutTest : public DailySaveTest {};

// The page's Save writes what the typed name says.
TEST_F(DailyLayoutTest, APageWithTheGraphSavesAsPDFSVGAndPNG)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = AddSamplesAndGate());
    if (ws == nullptr) return;
    LWindow* layout = LayoutWithTheGraph(ws);
    ASSERT_NE(layout, nullptr);
    Shot(layout, "layout-page");
    struct Kind {
        const char* name;
        std::string magic;
    };
    const Kind kinds[] = {{"Page.pdf", "%PDF-"}, {"Page.svg", "<?xml"}, {"Page.png", "\x89PNG\r\n\x1a\n"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = OutDir() + "/" + k.name;
        // The page's own Save… button.
        AnswerFileDialogAfterNotices(path);
        ASSERT_TRUE(ClickButtonTitled(layout, "Save..."));
        ASSERT_TRUE(RunUntil([&path]() { return std::filesystem::exists(path); }, 10000)) << "nothing written";
        RunFor(200);
        std::string head = FileHead(path, 512);
        EXPECT_EQ(head.substr(0, k.magic.size()), k.magic) << "not what the name says";
        if (std::string(k.name) == "Page.svg") {
            EXPECT_NE(head.find("<svg"), std::string::npos);
        }
    }
    // A PDF reader draws the page.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        const std::string out = OutDir() + "/page-render";
        EXPECT_EQ(std::system(("pdftoppm -png -r 30 -f 1 -l 1 '" + OutDir() + "/Page.pdf' '" + out + "'").c_str()), 0);
    }
}

class DailyTableTest : public DailySaveTest {};

TEST_F(DailyTableTest, AMedianAndAKeywordDroppedInTheTableEditorMakeATableSavedAsText)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = AddSamplesGateAndMedian());
    if (ws == nullptr) return;
    const std::vector<std::string> rows = SampleRows(ws);
    const SInt32 medianRow = RowNamed(rows, "(FSC-H): Median");
    ASSERT_GE(medianRow, 0) << "no median under the population";
    const std::string median = Cell(rows, medianRow, "Statistic");
    EXPECT_EQ(median, "358");

    LWindow* editor = OpenTableEditor(ws);
    ASSERT_NE(editor, nullptr) << "the Table Editor button opened no window";
    LPane* columns = editor->FindPaneByID(2);
    ASSERT_NE(columns, nullptr);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), medianRow, 130), PaneCentre(columns)));
    RunFor(300);
    // A keyword from the sample's list: "$CYT" clicked, then Include.
    Whenever([]() {
        LWindow* d = FrontModalWindow();
        auto* keys = d != nullptr ? dynamic_cast<RowTableView*>(d->FindPaneByID('Keys')) : nullptr;
        if (keys == nullptr) return false;
        for (SInt32 r = 0; r < 500; ++r) {
            const SString* name = keys->GetCell(r, 0);
            if (name == nullptr) break;
            if (Str(*name) != "$CYT") continue;
            PlayHand(ClickSteps(PanePoint(keys, 30, static_cast<SInt16>(17 * r + 8))));
            PlayHand({{HandStep::Press, PaneCentre(d->FindPaneByID('Okay')), 300},
                      {HandStep::Release, PaneCentre(d->FindPaneByID('Okay')), 80}});
            return true;
        }
        ADD_FAILURE() << "no $CYT among the keywords";
        return ClickButtonTitled(d, "Cancel");
    });
    Click(editor->FindPaneByID('AdKW'));
    RunUntil([]() { return FrontModalWindow() == nullptr && HandDone(); }, 5000);
    Shot(editor, "table-editor");

    LWindow* table = CreateTable(ws, editor);
    ASSERT_NE(table, nullptr) << "Create Table opened no window";
    Shot(table, "table");

    // Saved as text: a line per sample, the median and the keyword's value
    // as the outline and the file show them.
    const std::string text = SaveTableText(table, OutDir() + "/Table.txt");
    std::string dataLine;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        if (line.find("Data.001") != std::string::npos) dataLine = line;
        from = end + 1;
    }
    EXPECT_NE(dataLine.find("\t" + median), std::string::npos) << "the outline's median in: " << dataLine;
    EXPECT_NE(dataLine.find("FACScan"), std::string::npos) << dataLine;
}

// A table made for a group of two of the samples: a row per member, each
// with the median of its own copy of the gate, though only the first member
// has the statistic in its tree; the value is the one the workspace shows
// once the statistic is added to the other, and the summary is over both.
TEST_F(DailyTableTest, ATableMadeForAGroupShowsEveryMembersStatistic)
{
    FWorkspace* ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(ws = AddSamplesGateAndMedian());
    if (ws == nullptr) return;
    // The member the gate does not fit is told in a notice, read and closed.
    Whenever([]() {
        LWindow* notice = FrontModalWindow();
        if (notice == nullptr || notice->FindPaneByID('Mesg') == nullptr) return false;
        ClickButtonTitled(notice, "OK");
        return false;
    }, 60000);
    // The gate (not its statistic) to every sample.
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Lymphocytes"), 110),
                   RowPoint(ws->GetGroupWidget(), RowNamed(GroupRows(ws), "All Samples"), 110)));
    std::vector<std::string> rows;
    ASSERT_TRUE(RunUntil([&]() {
        rows = SampleRows(ws);
        const SInt32 cd3 = RowNamed(rows, "CD3 FITC");
        return cd3 >= 0 && Cell(rows, cd3 + 1, "Name").find("Lymphocytes") != std::string::npos;
    }, 10000)) << "the gate did not reach CD3 FITC";

    // Data.001 and CD3 FITC chosen, Workspace > Group From Selected Samples, named "Pair".
    Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), RowNamed(rows, "Data.001"), 130)));
    {
        const Point at = RowPoint(ws->GetSampleWidget(), RowNamed(rows, "CD3 FITC"), 130);
        const QPoint global(at.h, at.v);
        QWindow* w = QGuiApplication::topLevelAt(global);
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, w->mapFromGlobal(global));
    }
    RunFor(100);
    auto typed = std::make_shared<int>(0);
    Whenever([typed]() {
        LWindow* dialog = FrontModalWindow();
        if (dialog == nullptr || dialog->FindPaneByID('Mesg') != nullptr) return false;
        QWidget* top = dialog->GetWidget()->widget->window();
        if ((*typed)++ == 0) {
            QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
            TypeInto(top, "Pair");
            return false;
        }
        // Once the keys have come through the dialog's own loop.
        return *typed > 20 && ClickButtonTitled(dialog, "Create");
    }, 10000);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Group From Selected Samples"));
    ASSERT_TRUE(RunUntil([ws]() { return RowNamed(GroupRows(ws), "Pair") >= 0; }, 5000)) << "no group named Pair";
    // The group made current with a click on it: the outline shows its members.
    Hand(ClickSteps(RowPoint(ws->GetGroupWidget(), RowNamed(GroupRows(ws), "Pair"), 60)));
    ASSERT_TRUE(RunUntil([&]() { return RowNamed(rows = SampleRows(ws), "Untitled Sample") < 0; }, 5000));

    // The same statistic added to CD3 FITC's gate: the table shows what the
    // outline shows for each member.
    const SInt32 gate = RowNamed(rows, "CD3 FITC") + 1;
    AddMedianAtRow(ws, gate);
    if (HasFatalFailure()) return;
    if (RowNamed(SampleRows(ws), "CD3 FITC") + 2 >= SInt32(SampleRows(ws).size()) ||
        Cell(SampleRows(ws), gate + 1, "Name").find("Median") == std::string::npos)
        ClickTriangle(ws->GetSampleWidget(), gate);
    std::string cd3;
    ASSERT_TRUE(RunUntil([&]() {
        rows = SampleRows(ws);
        cd3 = Cell(rows, gate + 1, "Statistic");
        return Cell(rows, gate + 1, "Name").find("(FSC-H): Median") != std::string::npos && !cd3.empty();
    }, 5000)) << "no median under CD3 FITC's gate";

    LWindow* editor = OpenTableEditor(ws);
    ASSERT_NE(editor, nullptr);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(rows, "(FSC-H): Median"), 130),
                   PaneCentre(editor->FindPaneByID(2))));
    RunFor(300);
    LWindow* table = CreateTable(ws, editor);
    ASSERT_NE(table, nullptr);
    RunFor(1000);
    Shot(table, "group-table");
    const std::string text = SaveTableText(table, OutDir() + "/Pair.txt");
    // Each line: the row's label, a tab, the value.
    std::map<std::string, std::string> cells;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        if (const size_t tab = line.find('\t'); tab != std::string::npos) cells[line.substr(0, tab)] = line.substr(tab + 1);
        from = end + 1;
    }
    ASSERT_EQ(cells.count("1: Data.001"), 1u) << text;
    ASSERT_EQ(cells.count("2: CD3 FITC"), 1u) << text;
    EXPECT_EQ(cells.count("3: Untitled Sample"), 0u) << "a sample outside the group: " << text;
    EXPECT_EQ(cells["1: Data.001"], "358");
    EXPECT_EQ(cells["2: CD3 FITC"], cd3) << text;
    // The summary is over both members (shown to three figures).
    EXPECT_NEAR(std::atof(cells["Mean"].c_str()), (358 + std::atof(cd3.c_str())) / 2, 0.6) << text;

    // File > Close in the new table's window closes the table, and only it.
    Str255 title;
    table->GetDescriptor(title);
    const std::string tableTitle(reinterpret_cast<const char*>(title + 1), title[0]);
    auto asked = std::make_shared<int>(0);
    AnswerDontSave(asked, 3000);
    ASSERT_TRUE(ChooseMenu(table, "File", "Close"));
    RunUntil([&tableTitle]() { return WindowTitled(tableTitle) == nullptr; }, 3000);
    RunFor(300);
    ASSERT_EQ(*asked, 0) << "File > Close in the table's window asked to save the workspace";
    ASSERT_EQ(mApp->GetWorkspaceList().size(), 1u) << "File > Close in the table's window closed the workspace";
    EXPECT_EQ(WindowTitled(tableTitle), nullptr) << "the table's window stayed";
}

}  // namespace
