// The scientist's daily loop, done by hand in the real program: samples
// added through the file dialog, a gate drawn with the mouse on a sample's
// graph, a statistic, the population spread to the group, a table, a page
// of the layout editor and the workspace saved and opened again.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "Source/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const char* const kDailyFiles[] = {"Data001.fcs", "111.fcs", "3FITC_4PE_004.fcs"};

class DailyLoopFixture : public EndToEndTest {
protected:
    // File > New, then File > Add Samples… with the file dialog answered:
    // the folder typed, then the files' names.
    FWorkspace* NewWorkspaceWithSamples()
    {
        for (const char* name : kDailyFiles)
            if (!std::filesystem::exists(FCSPath(name))) return nullptr;
        if (!ChooseMenu(nullptr, "File", "New")) return nullptr;
        if (!RunUntil([this]() { return FrontWorkspace() != nullptr; }, 5000)) return nullptr;
        FWorkspace* ws = FrontWorkspace();
        // The files' paths typed in the dialog's name field, each in quotes.
        std::string names;
        for (const char* name : kDailyFiles) names += "\"" + FCSPath(name) + "\" ";
        Whenever([names]() { return AnswerFileDialog(names); });
        if (!ChooseMenu(ws->GetWindow(), "File", "Add Samples…")) return nullptr;
        // A heading line and a line per sample.
        RunUntil([ws]() { return SampleRows(ws).size() > std::size(kDailyFiles); }, 10000);
        return ws;
    }
    // Double-clicks a row of the samples pane (0 is the first sample) and
    // waits for the graph window that opens, plotted.
    GGraphWindow* OpenGraphOfSampleRow(FWorkspace* ws, SInt32 row)
    {
        FSampleTwistWidget* samples = ws->GetSampleWidget();
        Rect r{};
        samples->GetRowRect(row, r);
        const Point at = PanePoint(samples, 60, static_cast<SInt16>((r.top + r.bottom) / 2));
        GGraphWindow* graph = nullptr;
        Hand({{HandStep::DoubleClick, at, 30}});
        RunUntil([&graph]() {
            graph = dynamic_cast<GGraphWindow*>(LWindow::FrontWindow());
            return graph != nullptr;
        }, 8000);
        if (graph != nullptr) RunFor(500);
        return graph;
    }
    // The displayed row (0 is the first under the heading) whose first cell is inName; -1 when none.
    static SInt32 RowNamed(const std::vector<std::string>& rows, const std::string& inName)
    {
        for (size_t i = 1; i < rows.size(); ++i) {
            const std::string first = rows[i].substr(0, rows[i].find('\t'));
            if (first.find_first_not_of(' ') != std::string::npos &&
                first.substr(first.find_first_not_of(' ')) == inName)
                return static_cast<SInt32>(i - 1);
        }
        return -1;
    }
    // The cell of a displayed row under the heading inColumn.
    static std::string Cell(const std::vector<std::string>& rows, SInt32 row, const std::string& inColumn)
    {
        auto split = [](const std::string& line) {
            std::vector<std::string> cells;
            size_t from = 0;
            for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
                cells.push_back(line.substr(from, tab - from));
            cells.push_back(line.substr(from));
            return cells;
        };
        if (rows.empty() || row < 0 || static_cast<size_t>(row) + 1 >= rows.size()) return "?";
        const std::vector<std::string> heads = split(rows[0]), cells = split(rows[static_cast<size_t>(row) + 1]);
        for (size_t i = 0; i < heads.size() && i < cells.size(); ++i)
            if (heads[i] == inColumn) return cells[i];
        return "?";
    }
    static Point RowPoint(TwistWidget* pane, SInt32 row, SInt16 h = 60)
    {
        Rect r{};
        pane->GetRowRect(row, r);
        return PanePoint(pane, h, static_cast<SInt16>((r.top + r.bottom) / 2));
    }
    // Opens (or closes) a row's children with a click on its triangle.
    bool ClickTriangle(TwistWidget* pane, SInt32 row)
    {
        Rect r{};
        pane->GetButtonRect(row, r);
        return Hand(ClickSteps(PanePoint(pane, static_cast<SInt16>((r.left + r.right) / 2),
                                         static_cast<SInt16>((r.top + r.bottom) / 2))));
    }
    // A name for the gate that is being made: typed over the proposed one, then OK.
    static void AnswerNameDialog(const std::string& name)
    {
        // The keys go through the dialog's own loop: OK only once they have arrived.
        auto typed = std::make_shared<int>(0);
        Whenever([name, typed]() {
            LWindow* dialog = FrontModalWindow();
            if (dialog == nullptr) return false;
            QWidget* top = dialog->GetWidget()->widget->window();
            if (*typed == 0) {
                QTest::keyClick(top, Qt::Key_A, Qt::ControlModifier);
                TypeInto(top, name);
            }
            return ++*typed > 5 && ClickButtonTitled(dialog, "OK");
        });
    }
    // Clicks at each corner, then a double click at the last one.
    bool DrawPolygon(GGraphWindow* graph, const std::vector<std::pair<SInt16, SInt16>>& corners)
    {
        LPane* tool = graph->FindPaneByID('Tpol');
        LPane* pane = graph->FindPaneByID('Ctnt');
        if (tool == nullptr || pane == nullptr) return false;
        if (!Click(tool)) return false;
        std::vector<HandStep> steps;
        for (size_t i = 0; i + 1 < corners.size(); ++i) {
            const Point p = PanePoint(pane, corners[i].first, corners[i].second);
            steps.push_back({HandStep::Press, p, 250});
            steps.push_back({HandStep::Release, p, 80});
        }
        steps.push_back({HandStep::DoubleClick, PanePoint(pane, corners.back().first, corners.back().second), 250});
        return Hand(steps);
    }
};

class DailyGatingTest : public DailyLoopFixture {};

TEST_F(DailyGatingTest, SamplesAddedThroughTheFileDialogShowTheirCounts)
{
    FWorkspace* ws = NewWorkspaceWithSamples();
    if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    ASSERT_NE(ws, nullptr) << "no workspace came from File > New";
    const std::vector<std::string> rows = SampleRows(ws);
    ASSERT_EQ(rows.size(), std::size(kDailyFiles) + 1) << "a heading and a row per file";
    EXPECT_NE(rows[1].find("Data.001\t\t20949"), std::string::npos) << rows[1];
    Shot(ws->GetWindow(), "workspace-added");

    GGraphWindow* graph = OpenGraphOfSampleRow(ws, 0);
    ASSERT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
    AnswerNameDialog("Lymphocytes");
    ASSERT_TRUE(DrawPolygon(graph, {{40, 200}, {200, 200}, {200, 60}, {40, 60}}));
    RunFor(500);
    Shot(graph, "graph-gated");
    ASSERT_TRUE(ClickTriangle(ws->GetSampleWidget(), 0));
    RunFor(200);
    std::vector<std::string> after = SampleRows(ws);
    for (const std::string& r : after) std::fprintf(stderr, "row: %s\n", r.c_str());
    const SInt32 gateRow = RowNamed(after, "Lymphocytes");
    ASSERT_GE(gateRow, 0);
    const SInt32 groupRow = RowNamed(GroupRows(ws), "All Samples");
    ASSERT_GE(groupRow, 0);
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), gateRow, 110), RowPoint(ws->GetGroupWidget(), groupRow, 110)));
    RunFor(2000);
    for (const std::string& r : SampleRows(ws)) std::fprintf(stderr, "row: %s\n", r.c_str());
    for (const std::string& r : GroupRows(ws)) std::fprintf(stderr, "grp: %s\n", r.c_str());
    Shot(ws->GetWindow(), "dropped-on-group");
}

}  // namespace
