// Gating in the graph windows as a person does it: limits typed into the
// gate coordinates dialog, on a plain and on a transposed graph, counted
// against the file's own values; a population spread to the group and its
// graph followed to the neighbouring sample with the Graph menu and the keys;
// a Boolean gate over typed gates, one of them cleared, saved and reopened.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QWidget>
#include <QtTest/QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

class GatingWindowsTest : public EndToEndTest {
protected:
    static GGraphWindow* FrontGraph() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()); }
    static std::string SampleOf(GGraphWindow* graph)
    {
        FGraphNode* node = graph != nullptr ? graph->GetGraphNode() : nullptr;
        FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
        if (sample == nullptr) return "?";
        SString name;
        sample->GetDescriptor(name);
        return std::string(name.Data(), static_cast<size_t>(name.Length()));
    }
    // Data.001 and a second sample with the same scatter parameters.
    FWorkspace* TwoSamples()
    {
        FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs", "3FITC_4PE_004.fcs"});
        if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs"))) {
            [&]() { QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs"); }();
            return nullptr;
        }
        EXPECT_NE(ws, nullptr) << "no workspace with the samples";
        return ws;
    }
};

// The expected counts come from the file's channel values (FSC-H and SSC-H,
// linear, 0 to 1023): lower limits inclusive, upper ones exclusive.
TEST_F(GatingWindowsTest, TypedGateLimitsCountTheEventsBetweenThem)
{
    struct Case {
        const char* name;
        bool transposed;  // X is SSC-H, Y is FSC-H
        const char *xLow, *xUp, *yLow, *yUp;
        const char* cells;
    };
    const Case cases[] = {
        {"Typed", false, "300", "400", "400", "500", "7517"},          // FSC-H 300-400, SSC-H 400-500
        {"TypedTransposed", true, "700", "900", "100", "300", "20"},  // SSC-H 700-900, FSC-H 100-300
    };
    FWorkspace* ws = TwoSamples();
    if (ws == nullptr) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
        ASSERT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
        if (c.transposed) {
            ASSERT_TRUE(ChooseMenu(graph, "Graph", "Transpose Axes"));
            RunFor(500);
        }
        EXPECT_TRUE(TypeGateLimits(graph, c.xLow, c.xUp, c.yLow, c.yUp, c.name));
        RunFor(800);
        Shot(graph, std::string("typed-gate-") + c.name);
        ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
        RunUntil([]() { return FrontGraph() == nullptr; }, 3000);
        if (RowNamed(SampleRows(ws), c.name) < 0) ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"));
        std::vector<std::string> rows;
        RunUntil([&]() { rows = SampleRows(ws); return Cell(rows, RowNamed(rows, c.name), "#Cells") == c.cells; }, 5000);
        EXPECT_EQ(Cell(rows, RowNamed(rows, c.name), "#Cells"), c.cells);
    }
}

// Next and previous sample, from the menu and from Page Down and Page Up,
// show the same population's graph in the neighbouring sample of the group.
TEST_F(GatingWindowsTest, NextAndPreviousSampleFollowAPopulationSpreadToTheGroup)
{
    FWorkspace* ws = TwoSamples();
    if (ws == nullptr) return;
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(TypeGateLimits(graph, "100", "600", "100", "600", "Box"));
    RunFor(800);
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunUntil([]() { return FrontGraph() == nullptr; }, 3000);
    ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_TRUE(RunUntil([ws]() { return RowNamed(SampleRows(ws), "Box") >= 0; }, 3000));
    Hand(DragSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Box"), 110),
                   RowPoint(ws->GetGroupWidget(), RowNamed(GroupRows(ws), "All Samples"), 110)));
    RunFor(1500);

    GGraphWindow* box = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Box"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(SampleOf(box), "Data.001");
    const auto showsSample = [this](const std::string& sample) {
        return RunUntil([&sample]() { return FrontGraph() != nullptr && SampleOf(FrontGraph()) == sample; }, 5000);
    };
    ASSERT_TRUE(ChooseMenu(box, "Graph", "Next Sample"));
    EXPECT_TRUE(showsSample("CD3 FITC"));
    ASSERT_NE(FrontGraph(), nullptr);
    SString shown;
    FrontGraph()->GetGraphNode()->GetName(shown);
    EXPECT_EQ(std::string(shown.Data(), static_cast<size_t>(shown.Length())), "Box");
    ASSERT_TRUE(ChooseMenu(FrontGraph(), "Graph", "Previous Sample"));
    EXPECT_TRUE(showsSample("Data.001"));
    // The keys of the graph window: Page Down to the next sample, Page Up back.
    const struct {
        Qt::Key key;
        const char* sample;
    } keys[] = {{Qt::Key_PageDown, "CD3 FITC"}, {Qt::Key_PageUp, "Data.001"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.sample);
        ASSERT_NE(FrontGraph(), nullptr);
        QWidget* window = FrontGraph()->GetWidget()->widget->window();
        QTest::keyClick(window, k.key);
        EXPECT_TRUE(showsSample(k.sample));
    }
}

}  // namespace

// A Boolean gate made with the Workspace menu's dialog over two typed gates
// counts their union; once an operand is cleared its row says "RefError",
// and so it does in the workspace saved and opened again.
TEST_F(GatingWindowsTest, ABooleanGateWithAClearedOperandShowsRefErrorAlsoWhenReopened)
{
    FWorkspace* ws = TwoSamples();
    if (ws == nullptr) return;
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
    EXPECT_TRUE(TypeGateLimits(graph, "300", "400", "400", "500", "Small"));
    RunFor(800);
    EXPECT_TRUE(TypeGateLimits(graph, "700", "900", "100", "300", "Large"));
    RunFor(800);
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunUntil([]() { return FrontGraph() == nullptr; }, 3000);
    if (RowNamed(SampleRows(ws), "Small") < 0) ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"));
    RunUntil([&]() { return RowNamed(SampleRows(ws), "Large") >= 0; }, 5000);

    // The sample chosen, the expression typed into the dialog, Create.
    Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"), 130)));
    auto step = std::make_shared<int>(0);
    Whenever([step]() {
        LWindow* dialog = FrontModalWindow();
        if (dialog == nullptr || dialog->FindPaneByID('Spec') == nullptr) return false;
        if ((*step)++ == 0) {
            TypeInto(dialog->GetWidget()->widget->window(), "Small Or Large");
            return false;
        }
        return *step > 5 && ClickButtonTitled(dialog, "Create");
    });
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Workspace", "Boolean Gate…"));
    // The two gates lie apart: the union holds both counts.
    std::vector<std::string> rows = SampleRows(ws);
    const std::string both = std::to_string(std::stoi(Cell(rows, RowNamed(rows, "Small"), "#Cells")) +
                                            std::stoi(Cell(rows, RowNamed(rows, "Large"), "#Cells")));
    EXPECT_EQ(Cell(rows, RowNamed(rows, "Small"), "#Cells"), "7517");
    RunUntil([&]() {
        rows = SampleRows(ws);
        return Cell(rows, RowNamed(rows, "Boolean Gate"), "#Cells") == both;
    }, 5000);
    EXPECT_EQ(Cell(rows, RowNamed(rows, "Boolean Gate"), "#Cells"), both);

    // Clearing the operand warns that the Boolean gate now refers to
    // nothing, and so does the gate's count made again.
    Hand(ClickSteps(RowPoint(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Small"), 130)));
    auto warned = std::make_shared<int>(0);
    Whenever([warned]() {
        LWindow* notice = FrontModalWindow();
        if (notice != nullptr && ClickButtonTitled(notice, "OK")) ++*warned;
        return false;
    }, 6000);
    ASSERT_TRUE(ChooseMenu(ws->GetWindow(), "Edit", "Clear"));
    auto Shown = [](const std::vector<std::string>& shown) {
        std::string all;
        for (const std::string& line : shown) all += line + "\n";
        return all;
    };
    auto refError = [](const std::vector<std::string>& shown) {
        const SInt32 row = RowNamed(shown, "Boolean Gate");
        return row >= 0 && shown[static_cast<size_t>(row) + 1].find("RefError") != std::string::npos;
    };
    RunUntil([&]() {
        rows = SampleRows(ws);
        return RowNamed(rows, "Small") < 0 && refError(rows);
    }, 5000);
    Shot(ws->GetWindow(), "boolean-operand-cleared");
    ASSERT_LT(RowNamed(rows, "Small"), 0) << "Edit > Clear left the population";
    EXPECT_GE(*warned, 1) << "no notice of the Boolean gate's missing operand";
    EXPECT_TRUE(refError(rows)) << Shown(rows);

    const std::string saved = OutDir() + "/Boolean.qn";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As…", saved));
    ASSERT_TRUE(RunUntil([&saved]() { return std::filesystem::exists(saved); }, 10000)) << "nothing written";
    ASSERT_TRUE(CloseWorkspace(ws));
    FWorkspace* opened = OpenWorkspaceFile(saved, 2);
    ASSERT_NE(opened, nullptr) << "File > Open… opened no workspace";
    if (RowNamed(SampleRows(opened), "Boolean Gate") < 0)
        ClickTriangle(opened->GetSampleWidget(), RowNamed(SampleRows(opened), "Data.001"));
    RunUntil([&]() { return RowNamed(SampleRows(opened), "Boolean Gate") >= 0; }, 5000);
    rows = SampleRows(opened);
    Shot(opened->GetWindow(), "boolean-operand-cleared-reopened");
    EXPECT_TRUE(refError(rows)) << "reopened: " << Shown(rows);
    ASSERT_TRUE(CloseWorkspace(opened));
}
