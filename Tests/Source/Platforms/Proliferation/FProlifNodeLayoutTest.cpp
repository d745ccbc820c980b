// A proliferation node dropped into a layout: the table of live statistic
// commands beside its graph, when the workspace asks for platform tables.
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"
#include "Tests/Source/Platforms/Proliferation/ProlifNodeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Inserts a proliferation node into a layout page twice, first with the platform tables preference
// off and then with it on, and checks what lands beside the graph. The fit is set by hand, so the
// size and texts of the grid follow from a known number of generations. The page is emptied before
// each insertion, and the last state is saved as a picture.
class ProlifLayoutTest : public layoutpage::LayoutPageFixture {};

}  // namespace

// Eight generations: the subset and thirteen attributes and eight
// generations across the top, the model's commands below them.
TEST_F(ProlifLayoutTest, StatisticsTableBesideTheGraph)
{
    auto* node = new FProlifNode(a);
    a->InsertChild(node, false);
    node->SetXParameter(parameter);
    std::vector<float> c = {800.0f, 20.0f, 0.5f, 0.0f};
    // The four values above describe the peaks; the resize appends the heights, 100 for each of
    // the eight generations.
    c.resize(static_cast<size_t>(CCProlif::kFirstHeight + 8), 100.0f);
    prolifnodetest::SetFit(*node, parameter, 1024, c);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "platform tables on" : "platform tables off");
        mView->DeleteAllDrawObjects();
        workspace.WorkspacePreferences()->SetPreferenceSource(LE_AddPlatformTables)->LE_AddPlatformTables = on;
        Point where = Global(Point{150, 200});
        ObDraw* item = mView->InsertNodeAt(where, node, false);
        ASSERT_NE(item, nullptr);
        const std::vector<ObTable*> tables = PageTables();
        if (!on) {
            EXPECT_TRUE(tables.empty());
            continue;
        }
        ASSERT_EQ(tables.size(), 1u);
        ObTable& grid = *tables[0];
        ASSERT_EQ(grid.RowCount(), 2);
        // One subset column, thirteen attributes and eight generations make 22, so column 13 is
        // the last attribute and column 21 the last generation.
        ASSERT_EQ(grid.ColumnCount(), 22);
        EXPECT_EQ(GridCellText(grid, 0, 0), "A");
        EXPECT_EQ(GridCellText(grid, 0, 1), "Undiv. \xB5");
        EXPECT_EQ(GridCellText(grid, 0, 13), "Rep. Index");
        EXPECT_EQ(GridCellText(grid, 0, 21), "Generation #7");
        EXPECT_EQ(GridCellText(grid, 1, 0), "Proliferation");
        for (long col : {1L, 21L}) {
            const std::string command = GridCellText(grid, 1, col);
            EXPECT_NE(command.find("Proliferation"), std::string::npos) << command;
            EXPECT_NE(command.find(GridCellText(grid, 0, col)), std::string::npos) << command;
        }
        const Rect graph = item->GetBounds();
        const Rect table = grid.GetBounds();
        EXPECT_EQ(table.left, graph.right + 10);
        EXPECT_EQ(table.top, graph.top);
    }
    // The loop ends with the tables on, so the picture shows the graph with its table. The folder
    // is found through /proc, beside the running test program.
    mView->Show();
    mWindow->UpdatePort();
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(mWindow->WriteImagePNG((dir / "prolif-layout-table.png").string().c_str()));
}
