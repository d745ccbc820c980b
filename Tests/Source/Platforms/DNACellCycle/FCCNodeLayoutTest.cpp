// A cell-cycle node dropped into a layout: the statistics table beside its
// graph, when the workspace asks for platform tables.
#include "Source/Analysis/Platforms/DNACellCycle/FCCNode.h"

#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Analysis/Workspace/Nodes/UFitNodeWindows.h"
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"
#include "Tests/Source/Platforms/DNACellCycle/CCSyntheticHistograms.h"
#include "Tests/Support/ScopedService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Gives "" both for a cell that holds no text box and for one whose text is empty, so a comparison
// with "" can't tell the two apart.
std::string CCLayoutCell(ObTable& grid, long row, long col)
{
    auto* box = dynamic_cast<ObTextBox*>(grid.GetObjectInCell(row, col, nullptr));
    if (box == nullptr) return "";
    const SString text = box->GetText();
    return std::string(text.Data(), size_t(text.Length()));
}

// Walks the view's list, indexed from 1, from its last object to its first, so the tables come out
// in reverse list order. The pointers are borrowed from the view and go stale once its objects are
// deleted.
std::vector<ObTable*> CCLayoutTables(FLayoutView& view)
{
    std::vector<ObTable*> out;
    for (ArrayIndexT i = view.Objects().Count(); i >= 1; --i)
        if (auto* table = dynamic_cast<ObTable*>(view.Objects().At(i))) out.push_back(table);
    return out;
}

class CCLayoutTest : public layoutpage::LayoutPageFixture {
protected:
    FCCNode* FittedWatsonAndFox()
    {
        auto* node = new FCCNode(a);
        a->InsertChild(node, false);
        // Clears the node's models so that the two added below are the only ones. Their order sets
        // the table's columns: Watson in column 1, Dean/Jett/Fox in column 2.
        node->DeleteModels();
        CCModelsInfo* info = node->GetModelsInfo();
        const ccsynth::DNACase dna{"layout", 200.0f, 0.04f, 1.95f, 60.0f, 25.0f, 15.0f, false};
        // Release hands the histogram over to the models info as a raw pointer; otherwise the
        // temporary owner would destroy it at the end of this statement.
        info->histogram = ccsynth::MakeDNAHistogram(dna, 5u).release();
        info->nBuckets = 1024;
        info->valid = true;
        node->AddModel(kCCTypeWatson);
        node->AddModel(kCCTypeDJF);
        return node;
    }
    void PlatformTables(bool on)
    {
        GenericPreferences* prefs = workspace.WorkspacePreferences();
        prefs->SetPreferenceSource(LE_AddPlatformTables)->LE_AddPlatformTables = on;
        SStringArray& listed = prefs->SetPreferenceSource(CC_LayoutTableStatistics)->CC_LayoutTableStatistics;
        // The layout test calls this once per pass on the same workspace. Without the clearing,
        // the second call would leave four names, and the table would have five rows instead of
        // three.
        listed.Clear();
        listed.InsertItemAt(0, SString("%G1"));
        listed.InsertItemAt(1, SString("%G2"));
    }
};

}  // namespace

TEST_F(CCLayoutTest, TheTableStandsBesideTheGraphWithAModelPerColumn)
{
    FCCNode* node = FittedWatsonAndFox();
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "platform tables on" : "platform tables off");
        // Drops what the previous pass drew, so the tables counted below come from this insertion
        // alone. The node itself is used again.
        mView->DeleteAllDrawObjects();
        PlatformTables(on);
        Point where = Global(Point{150, 200});
        ObDraw* item = mView->InsertNodeAt(where, node, false);
        ASSERT_NE(item, nullptr);
        const std::vector<ObTable*> tables = CCLayoutTables(*mView);
        if (!on) {
            EXPECT_TRUE(tables.empty());
            continue;
        }
        // Must stop the test on a mismatch, since the next line indexes the first element.
        ASSERT_EQ(tables.size(), 1u);
        ObTable& grid = *tables[0];
        // Subset and attribute names down the first column, a model per column.
        ASSERT_EQ(grid.RowCount(), 3);
        // One column of names plus one for each of the two models.
        ASSERT_EQ(grid.ColumnCount(), 3);
        EXPECT_EQ(CCLayoutCell(grid, 0, 0), "A");
        EXPECT_EQ(CCLayoutCell(grid, 1, 0), "%G1");
        EXPECT_EQ(CCLayoutCell(grid, 2, 0), "%G2");
        EXPECT_EQ(CCLayoutCell(grid, 0, 1), "");
        EXPECT_NE(CCLayoutCell(grid, 1, 1).find("Watson Pragmatic"), std::string::npos);
        // With the cell checked above, this diagonal pair covers both statistic rows and both
        // model columns.
        EXPECT_NE(CCLayoutCell(grid, 2, 2).find("Dean/Jett/Fox"), std::string::npos);
        const Rect graph = item->GetBounds();
        const Rect table = grid.GetBounds();
        // A graph whose right edge is at 450 puts the table's left edge at 460, with the tops
        // level.
        EXPECT_EQ(table.left, graph.right + 10);
        EXPECT_EQ(table.top, graph.top);
    }
    // The last pass had the tables on, so the picture shows graph and table together.
    mView->Show();
    mWindow->UpdatePort();
    // Resolves the running test program's own path, so the picture lands beside it whatever the
    // working directory.
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(mWindow->WriteImagePNG((dir / "cellcycle-layout-table.png").string().c_str()));
}

// The tables come from the windows' side: a program without it (the headless
// default in the fit-window slot) lays out the graph alone.
TEST_F(CCLayoutTest, WithoutTheWindowsServiceOnlyTheGraphIsLaidOut)
{
    FCCNode* node = FittedWatsonAndFox();
    // Turned on so that a missing table can't be put down to the preference.
    PlatformTables(true);
    Point where = Global(Point{150, 200});
    ObDraw* item = nullptr;
    {
        // The empty slot lasts only to the end of this block, which is why the item is declared
        // outside it.
        ScopedService<FitNodeWindows> noWindows(nullptr);
        item = mView->InsertNodeAt(where, node, false);
    }
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(CCLayoutTables(*mView).empty());
    // With the service back the same drop brings the table.
    mView->DeleteAllDrawObjects();
    ASSERT_NE(mView->InsertNodeAt(where, node, false), nullptr);
    EXPECT_EQ(CCLayoutTables(*mView).size(), 1u);
}
