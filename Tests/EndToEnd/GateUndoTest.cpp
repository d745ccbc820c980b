// Gates drawn, moved and deleted by hand in a graph window, each step undone
// and redone from the graph window and from the workspace window with
// general undo on; the outline's counts and frequencies after every step are
// worked out here from the file's own events and the gate's vertices.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/TestHelpers.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr const char* kSampleName = "060909.001";
// The outline names the sample by its keywords: this file's read "NA".
constexpr const char* kSampleRow = "NA";
constexpr const char* kGateName = "Box";

// What the outline should show for the gate: its event count and its
// share of the sample's events.
struct Expected {
    long cells = -1;
    double percent = 0;
};

class GateUndoTest : public EndToEndTest {
protected:
    static GGraphWindow* FrontGraph() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()); }


    // The gate of the population named kGateName under the sample, as the
    // model holds it now; null when there is none.
    static FPolygonGate* BoxGate(FWorkspace* ws)
    {
        FSample* sample = ws != nullptr && ws->GetSampleMgr() != nullptr ? ws->GetSampleMgr()->GetSample(SInt32(1))
                                                                          : nullptr;
        FSampleNode* node = sample != nullptr ? sample->GetNode() : nullptr;
        for (STreeNode* child = node != nullptr ? node->Child() : nullptr; child != nullptr; child = child->Next()) {
            auto* population = dynamic_cast<FPopulationNode*>(child);
            if (population == nullptr) continue;
            SString name;
            population->GetName(name);
            if (Str(name) != kGateName || sample->GetGateMgr() == nullptr) continue;
            return dynamic_cast<FPolygonGate*>(sample->GetGateMgr()->GetGate(population->GetMaskBit()));
        }
        return nullptr;
    }

    // The events of the file inside the gate's rectangle: its vertices are
    // in the graph's 256 channels per axis, lower edges inside and upper
    // ones outside, each event value falling in channel value × 256 / range.
    Expected Count(FWorkspace* ws)
    {
        Expected want;
        FPolygonGate* gate = BoxGate(ws);
        ObPolygon* polygon = gate != nullptr ? gate->GetPolygon() : nullptr;
        if (polygon == nullptr) return want;
        SString xName, yName;
        polygon->GetXAxisName(xName);
        polygon->GetYAxisName(yName);
        const int x = mFile.Column(Str(xName)), y = mFile.Column(Str(yName));
        EXPECT_GE(x, 0) << Str(xName);
        EXPECT_GE(y, 0) << Str(yName);
        if (x < 0 || y < 0) return want;
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        for (SInt32 i = 0; i < polygon->GetNVertices(); ++i) {
            const Point p = polygon->GetOffsetRawPoint(i);
            x0 = std::min<int>(x0, p.h);
            x1 = std::max<int>(x1, p.h);
            y0 = std::min<int>(y0, p.v);
            y1 = std::max<int>(y1, p.v);
        }
        want.cells = 0;
        for (const auto& event : mFile.rows) {
            const int cx = static_cast<int>(event[x] * 256 / mFile.ranges[x]);
            const int cy = static_cast<int>(event[y] * 256 / mFile.ranges[y]);
            if (cx >= x0 && cx < x1 && cy >= y0 && cy < y1) ++want.cells;
        }
        want.percent = 100.0 * double(want.cells) / double(mFile.Events());
        return want;
    }

    // The outline's row of the gate as shown: its count and frequency
    // match want (the frequency to the digits shown); absent when want has
    // no count.
    bool OutlineShows(FWorkspace* ws, const Expected& want, std::string* why = nullptr)
    {
        const std::vector<std::string> rows = SampleRows(ws);
        const SInt32 row = RowNamed(rows, kGateName);
        if (want.cells < 0) {
            if (why) *why = row < 0 ? "" : "the gate's row is still shown";
            return row < 0;
        }
        if (row < 0) {
            if (why) *why = "no row of the gate";
            return false;
        }
        const std::string cells = Cell(rows, row, "#Cells"), freq = Cell(rows, row, "Statistic");
        if (why) *why = "#Cells " + cells + " (want " + std::to_string(want.cells) + "), Statistic " + freq +
                        " (want " + std::to_string(want.percent) + ")";
        if (cells != std::to_string(want.cells)) return false;
        char* end = nullptr;
        const double shown = std::strtod(freq.c_str(), &end);
        if (end == freq.c_str()) return false;
        const size_t dot = freq.find('.');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(freq.size() - dot - 1);
        return std::fabs(shown - want.percent) <= 0.5 * std::pow(10.0, -decimals) + 1e-9;
    }

    // Runs until the outline shows want, opening the sample's row once when
    // the gate's row is hidden under it.
    void ExpectOutline(const char* step, const Expected& want)
    {
        SCOPED_TRACE(step);
        if (want.cells >= 0) {
            RunUntil([&]() { return BoxGate(FrontWorkspace()) != nullptr; }, 8000);
            FWorkspace* now = FrontWorkspace();
            ASSERT_NE(now, nullptr);
            const std::vector<std::string> rows = SampleRows(now);
            if (RowNamed(rows, kGateName) < 0 && RowNamed(rows, kSampleRow) >= 0)
                ClickTriangle(now->GetSampleWidget(), RowNamed(rows, kSampleRow));
        }
        std::string why;
        RunUntil([&]() { return FrontWorkspace() != nullptr && OutlineShows(FrontWorkspace(), want, &why); }, 8000);
        EXPECT_TRUE(OutlineShows(FrontWorkspace(), want, &why)) << why;
    }

    // The Edit menu's first item as the window offers it now.
    std::string UndoItem(LWindow* window, const std::string& menu, CommandT command)
    {
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        window->FindCommandStatus(command, enabled, usesMark, mark, name);
        if (!enabled) return "(disabled)";
        (void)menu;
        return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    }

    // A workspace undo or redo from a graph window rebuilds the workspace and
    // opens the graph of the same population again: the new window (told by
    // its number, as it may take the old one's place in memory).
    GGraphWindow* GraphAgain(UInt32 oldID)
    {
        GGraphWindow* graph = nullptr;
        RunUntil([&]() {
            graph = FrontGraph();
            return graph != nullptr && graph->GetWindowID() != oldID;
        }, 10000);
        if (graph != nullptr) RunFor(500);
        return graph;
    }

    IntegerFCS mFile;
};

TEST_F(GateUndoTest, ANewMovedAndDeletedGateUndoAndRedoFromTheGraphAndTheWorkspace)
{
    const std::string path = FCSPath((std::string("compensation/") + kSampleName).c_str());
    if (!std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation");
    mFile = ReadIntegerFCS(path);
    ASSERT_EQ(mFile.Events(), 10000u);
    FWorkspace* ws = NewWorkspaceWithSamples({std::string("compensation/") + kSampleName});
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Enable General Undo"));
    EXPECT_EQ(UndoItem(ws->GetWindow(), "Edit", 11), "(disabled)");

    ASSERT_GE(RowNamed(SampleRows(ws), kSampleRow), 0);
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), kSampleRow));
    ASSERT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
    LPane* pane = graph->FindPaneByID('Ctnt');
    ASSERT_NE(pane, nullptr);

    // A rectangle dragged with the rectangle tool and named.
    AnswerNameDialog(kGateName);
    ASSERT_TRUE(Click(graph->FindPaneByID('Tpy4')));
    ASSERT_TRUE(Hand(DragSteps(PanePoint(pane, 70, 190), PanePoint(pane, 170, 90))));
    RunUntil([&]() { return BoxGate(FrontWorkspace()) != nullptr; }, 5000);
    Shot(graph, "gate-drawn");
    const Expected drawn = Count(FrontWorkspace());
    ASSERT_GT(drawn.cells, 0) << "the rectangle holds no event";
    ASSERT_LT(drawn.cells, 10000);
    ExpectOutline("drawn", drawn);
    EXPECT_EQ(UndoItem(graph, "Edit", 11), "Undo Add Gate");
    EXPECT_EQ(UndoItem(ws->GetWindow(), "Edit", 11), "Undo Add Gate");

    // Moved with the arrow tool: selected with a click, then dragged by 40
    // pixels to the right from inside, away from the frequency shown in its
    // middle (a drag there moves only that label).
    ASSERT_TRUE(Click(graph->FindPaneByID('Tarw')));
    ASSERT_TRUE(Hand(ClickSteps(PanePoint(pane, 90, 110))));
    RunFor(1000);  // the drag's press must not make a double click
    ASSERT_TRUE(Hand(DragSteps(PanePoint(pane, 90, 110), PanePoint(pane, 130, 110))));
    RunFor(500);
    Shot(graph, "gate-moved");
    const Expected moved = Count(FrontWorkspace());
    ASSERT_NE(moved.cells, drawn.cells) << "the move changed nothing";
    ExpectOutline("moved", moved);
    EXPECT_EQ(UndoItem(graph, "Edit", 11), "Undo Move");

    // The move undone and redone in the graph window.
    ASSERT_TRUE(ChooseMenu(graph, "Edit", "Undo Move"));
    ExpectOutline("move undone", drawn);
    EXPECT_EQ(Count(FrontWorkspace()).cells, drawn.cells);
    ASSERT_TRUE(ChooseMenu(graph, "Edit", "Redo Move"));
    ExpectOutline("move redone", moved);

    // Selected and deleted with the Delete key in the graph window, confirmed.
    Whenever([]() {
        LWindow* question = FrontModalWindow();
        return question != nullptr && ClickButtonTitled(question, "Delete");
    });
    ASSERT_TRUE(Click(graph->FindPaneByID('Tarw')));
    ASSERT_TRUE(Hand(ClickSteps(PanePoint(pane, 130, 110))));
    QTest::keyClick(graph->GetWidget()->widget->window(), Qt::Key_Delete);
    RunUntil([&]() { return BoxGate(FrontWorkspace()) == nullptr; }, 5000);
    ExpectOutline("deleted", Expected{});
    EXPECT_EQ(UndoItem(graph, "Edit", 11), "Undo Deletion");

    UInt32 oldID = 0;
    // Undone from the graph window: the workspace comes back with the gate
    // as it was, and the graph opens again.
    oldID = graph->GetWindowID();
    ASSERT_TRUE(ChooseMenu(graph, "Edit", "Undo Deletion"));
    graph = GraphAgain(oldID);
    ASSERT_NE(graph, nullptr) << "the graph did not open again after the undo";
    ExpectOutline("deletion undone in the graph window", moved);
    EXPECT_EQ(Count(FrontWorkspace()).cells, moved.cells);
    Shot(graph, "deletion-undone");

    // Redone from the graph window: the gate goes again.
    oldID = graph->GetWindowID();
    ASSERT_TRUE(ChooseMenu(graph, "Workspace", "Redo Deletion"));
    graph = GraphAgain(oldID);
    ASSERT_NE(graph, nullptr);
    ExpectOutline("deletion redone in the graph window", Expected{});

    // The same from the workspace window.
    ws = FrontWorkspace();
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Edit", "Undo Deletion"));
    ExpectOutline("deletion undone in the workspace window", moved);
    ASSERT_NE(FrontWorkspace(), nullptr);
    EXPECT_TRUE(FrontWorkspace()->GetWindow()->IsVisible()) << "the rebuilt workspace window is hidden";
    ws = FrontWorkspace();
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Redo Deletion"));
    ExpectOutline("deletion redone in the workspace window", Expected{});
    ws = FrontWorkspace();
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Edit", "Undo Deletion"));
    ExpectOutline("deletion undone again", moved);

    // One more undo takes the new gate away (the move went with it); redo
    // brings it back where it was moved to.
    ws = FrontWorkspace();
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Edit", "Undo Add Gate"));
    ExpectOutline("new gate undone in the workspace window", Expected{});
    ws = FrontWorkspace();
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Redo Add Gate"));
    ExpectOutline("new gate redone in the workspace window", moved);

    // And from a graph window of the sample.
    ws = FrontWorkspace();
    graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), kSampleRow));
    ASSERT_NE(graph, nullptr);
    oldID = graph->GetWindowID();
    ASSERT_TRUE(ChooseMenu(graph, "Edit", "Undo Add Gate"));
    graph = GraphAgain(oldID);
    ASSERT_NE(graph, nullptr);
    ExpectOutline("new gate undone in the graph window", Expected{});
    oldID = graph->GetWindowID();
    ASSERT_TRUE(ChooseMenu(graph, "Workspace", "Redo Add Gate"));
    graph = GraphAgain(oldID);
    ASSERT_NE(graph, nullptr);
    ExpectOutline("new gate redone in the graph window", moved);
    Shot(graph, "gate-redone");
}

// The X axis pop-up of 060909.001, whose FL1 detector is recorded as
// height (FL1-H) and area (FL1-A). By default the parameter lists keep only
// the area form of a fluorescence family; with the Option key held as the
// menu opens, every parameter is offered, FL1-H among them.
TEST_F(GateUndoTest, TheAxisPopupOffersFL1HeightWithTheOptionKey)
{
    const std::string path = FCSPath((std::string("compensation/") + kSampleName).c_str());
    if (!std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation");
    FWorkspace* ws = NewWorkspaceWithSamples({std::string("compensation/") + kSampleName});
    ASSERT_NE(ws, nullptr);
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), kSampleRow));
    ASSERT_NE(graph, nullptr);
    LPane* popup = graph->FindPaneByID('pop1');
    ASSERT_NE(popup, nullptr);
    QWidget* widget = popup->GetWidget() != nullptr ? popup->GetWidget()->widget.data() : nullptr;
    ASSERT_NE(widget, nullptr);

    // The items of the menu that opens, read and the menu closed unchosen.
    auto offered = [&](Qt::KeyboardModifiers keys) {
        auto items = std::make_shared<std::vector<std::string>>();
        Whenever([items]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) return false;
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->isVisible()) items->push_back(a->text().toStdString());
            menu->close();
            return true;
        }, 5000);
        QTest::mouseClick(widget, Qt::LeftButton, keys, QPoint(widget->width() / 2, widget->height() / 2));
        RunUntil([items]() { return !items->empty(); }, 5000);
        RunFor(200);
        std::vector<std::string> names;
        // An item reads the name, then the stain after ": " when there is one.
        for (const std::string& item : *items) names.push_back(item.substr(0, item.find(':')));
        return names;
    };
    const std::vector<std::string> plain = offered(Qt::NoModifier);
    EXPECT_EQ(plain, (std::vector<std::string>{"FSC-H", "SSC-H", "FL2-H", "FL3-H", "FL1-A", "FL4-H"}));
    const std::vector<std::string> all = offered(Qt::AltModifier);
    EXPECT_EQ(all, (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H", "FL2-H", "FL3-H", "FL1-A", "FL4-H"}));
}

}  // namespace
