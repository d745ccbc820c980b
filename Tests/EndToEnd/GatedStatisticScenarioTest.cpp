// A statistic of a population gated by hand in the real program: a
// rectangle drawn with the polygon tool on a sample's scatter graph, the
// median of a third parameter added through the statistics window, and the
// number the workspace's row shows against the file's own events.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Support/TestHelpers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace e2e;

using GatedStatisticScenarioTest = EndToEndTest;

// The figures are the file's own: the events whose FSC-H and SSC-H lie in
// the drawn rectangle (on the graph's 256 steps of 4 channels: FSC-H 160 to
// 800, SSC-H 224 to 784, upper ends excluded) are 62,605 of 94,569; the
// median of their FL1-H, 10^(4 v / 1024) of the 10-bit values, is 13.4557.
TEST_F(GatedStatisticScenarioTest, TheMedianOfAHandDrawnGateIsTheFilesMedianOfItsEvents)
{
    FWorkspace* ws = NewWorkspaceWithSamples({"3FITC_4PE_004.fcs"});
    if (ws == nullptr && !std::filesystem::exists(FCSPath("3FITC_4PE_004.fcs")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    ASSERT_NE(ws, nullptr) << "no workspace with the sample";
    GGraphWindow* graph = OpenGraphOfRow(ws, 0);
    ASSERT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
    AnswerNameDialog("Drawn");
    ASSERT_TRUE(DrawPolygon(graph, {{40, 200}, {200, 200}, {200, 60}, {40, 60}}));
    RunUntil([graph]() { return PaneText(graph, 'GFrq') != ""; }, 3000);
    EXPECT_EQ(PaneText(graph, 'GFrq'), "66.2%");
    FSample* sample = graph->GetGraphNode()->ParentSample();
    ASSERT_NE(sample, nullptr);
    Shot(graph, "drawn-rectangle");
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
    ASSERT_TRUE(ClickTriangle(ws->GetSampleWidget(), 0));
    RunUntil([ws]() { return RowNamed(SampleRows(ws), "Drawn") >= 0; }, 3000);

    // The rectangle lies where the figures take it.
    FPolygonGate* gate = nullptr;
    for (SInt16 bit = 1; bit < 64 && gate == nullptr; ++bit)
        gate = dynamic_cast<FPolygonGate*>(sample->GetGateMgr()->GetGate(bit));
    ASSERT_TRUE(gate != nullptr && gate->GetPolygon() != nullptr) << "no drawn gate on the sample";
    ObPolygon* outline = gate->GetPolygon();
    ASSERT_EQ(outline->GetNVertices(), 4);
    const FloatPoint corners[4] = {{160, 224}, {800, 224}, {800, 784}, {160, 784}};
    for (SInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(outline->GetScalePoint(i).x, corners[i].x) << "corner " << i;
        EXPECT_EQ(outline->GetScalePoint(i).y, corners[i].y) << "corner " << i;
    }
    std::vector<std::string> rows = SampleRows(ws);
    const SInt32 gateRow = RowNamed(rows, "Drawn");
    ASSERT_GE(gateRow, 0);
    EXPECT_EQ(Cell(rows, gateRow, "#Cells"), "62605");
    EXPECT_EQ(Cell(rows, gateRow, "Statistic"), "66.2");

    // A median of FL1-H under the population, from "Add Statistics".
    ASSERT_TRUE(AddMedianOf(ws, gateRow, "FL1-H"));
    ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Drawn"));
    RunUntil([ws]() { return RowNamed(SampleRows(ws), "(FL1-H): Median") >= 0; }, 3000);
    rows = SampleRows(ws);
    Shot(ws->GetWindow(), "drawn-rectangle-median");
    const SInt32 medianRow = RowNamed(rows, "(FL1-H): Median");
    ASSERT_GE(medianRow, 0) << "no median under the population";
    // Written with the workspace's three significant figures.
    EXPECT_EQ(Cell(rows, medianRow, "Statistic"), "13.5");
}

}  // namespace
