// The analysis platforms used by hand in the real program: a sample's graph
// window opened with a double click, a platform chosen from its Graph >
// Platforms menu, its window and its node in the workspace's outline.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace e2e;

class PlatformWindowsTest : public EndToEndTest {
protected:
    // Data.001 alone in a new workspace, its graph window opened with a
    // double click on its row.
    GGraphWindow* GraphOfData001(FWorkspace*& ws)
    {
        ws = NewWorkspaceWithSamples({"Data001.fcs"});
        if (ws == nullptr && !std::filesystem::exists(FCSPath("Data001.fcs"))) {
            [&]() { QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs"); }();
            return nullptr;
        }
        EXPECT_NE(ws, nullptr) << "no workspace with the sample";
        if (ws == nullptr) return nullptr;
        const SInt32 row = RowNamed(SampleRows(ws), "Data.001");
        EXPECT_GE(row, 0) << "Data.001 is not in the outline";
        if (row < 0) return nullptr;
        GGraphWindow* graph = OpenGraphOfRow(ws, row);
        EXPECT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
        return graph;
    }
};

// Each platform chosen in the graph window gets its node under the sample,
// shown in the outline at once (the pane's rows grow with the tree), and
// its window.
TEST_F(PlatformWindowsTest, PlatformsChosenInTheGraphWindowShowTheirNodesInTheOutline)
{
    FWorkspace* ws = nullptr;
    GGraphWindow* graph = GraphOfData001(ws);
    if (graph == nullptr) return;
    struct Platform {
        const char* item;
        const char* node;
        const char* window;
    };
    // Kinetics goes last and Population Comparison first in the outline's
    // order: rows are inserted both after and before the ones shown.
    const Platform platforms[] = {
        {"Add Kinetics Analysis", "Kinetics", "Data.001: Kinetics"},
        {"Add Comparison Analysis", "Population Comparison", "Data.001: Population Comparison"},
        {"Add Cell Cycle Analysis", "Cell Cycle", "Data.001: Cell Cycle Analysis"},
    };
    std::vector<std::string> made;
    for (const Platform& p : platforms) {
        SCOPED_TRACE(p.item);
        graph->Select();
        RunFor(100);
        ASSERT_TRUE(ChooseMenu(graph, "Graph", "Platforms", p.item)) << "Graph > Platforms > " << p.item;
        LWindow* window = nullptr;
        EXPECT_TRUE(RunUntil([&window, &p]() {
            window = LWindow::FrontWindow();
            return window != nullptr && window == WindowTitled(p.window);
        }, 8000)) << "no window \"" << p.window << "\" in front";
        RunFor(300);
        made.push_back(p.node);
        const std::vector<std::string> rows = SampleRows(ws);
        for (const std::string& node : made) {
            EXPECT_GE(RowNamed(rows, node), 0) << node << " is not shown in the outline";
        }
        EXPECT_EQ(rows.size(), made.size() + 2) << "a heading, the sample and a row per platform";
        // The pane's picture is as tall as its rows: the last one is drawn, not cut off.
        TwistWidget* pane = ws->GetSampleWidget();
        Rect second{}, third{};
        pane->GetRowRect(1, second);
        pane->GetRowRect(2, third);
        SDimension32 image{};
        pane->GetImageSize(image);
        EXPECT_GE(image.height, pane->CountRows() * (third.top - second.top))
            << pane->CountRows() << " rows, the last ones outside the pane's picture";
        EXPECT_TRUE(ws->IsModified());
    }
}

}  // namespace
