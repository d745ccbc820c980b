// Chart items on a page in a real (offscreen) window: the first draw asks
// for the pictures, the task manager's pass makes them, and the page then
// shows the pictures at the view's magnification, and the two-line
// placeholder for an item whose population the sample lacks.
#include "Tests/Source/LayoutEditor/LayoutItemTestSupport.h"

#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

namespace {

using layoutitems::ItemTestLayer;

class ChartItemPageTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        InstallServiceDoubles();
        // The editor is made before the view, and the workspace is told of it before any item is
        // placed that works with that workspace.
        editor = new layoutitems::ItemTestEditor(nullptr, &workspace);
        workspace.SetLayoutEditor(editor);
        // The cast gives null if the text yields something other than a window, and the check
        // below then ends the set-up before the window is used.
        window = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=100,60,520,360 { }\n"));
        ASSERT_NE(window, nullptr);
        window->Show();
        view = new layoutitems::ItemTestView(PaneInfoAt('LyVw', 0, 0, 420, 300, window), SViewInfo{});
        view->SetSuperCommander(window);
        editor->SetLayoutView(view);
    }
    void TearDown() override
    {
        // The base tears down while the editor still exists. The workspace then drops its pointer
        // before the editor is deleted, so it is not left dangling.
        QtWindowsTest::TearDown();
        workspace.SetLayoutEditor(nullptr);
        delete editor;
    }
    layoutitems::ItemTestChart* Place(LegendSpec* layer, Rect bounds)
    {
        auto* item = new layoutitems::ItemTestChart(view, &workspace, 5521);
        item->AddLayer(layer);
        // The item takes its sample from the layer, so the layer must have one before it comes
        // here.
        item->SetSampleID(layer->sample);
        item->ObDraw::SetBounds(bounds);
        view->AddDrawObject(item);
        return item;
    }

    TaskManager manager;
    FWorkspace workspace;
    layoutitems::ItemTestEditor* editor = nullptr;
    LWindow* window = nullptr;
    layoutitems::ItemTestView* view = nullptr;
};

TEST_F(ChartItemPageTest, PicturesArriveAfterTheFirstDraw)
{
    stattree::MemorySample* sample = new stattree::MemorySample(&workspace);
    FGateMgr* gates = sampletest::LoadEventsAndGates(*sample, stattree::kEvents);
    sample->AddParameter(new GParameter(SString("FL1-H"), SString(), sample), false);
    auto* root = new FSampleNode(sample, SString("one"), &workspace);
    workspace.GetSampleMgr()->Add(sample);
    FPopulationNode* a = stattree::AddEventPopulation(root, gates, root, "A", 0, 59);

    // A magnification other than 1 makes the images show whether the pictures are scaled with the
    // view.
    view->PokeMagnification(0.75f);
    auto* shown = Place(ItemTestLayer(a), Rect{20, 20, 200, 200});
    LegendSpec* missing = ItemTestLayer(a);
    // Only the name is changed, to a population the sample does not have; the sample itself is
    // valid, so the item is still asked for and fails only when its task runs.
    missing->name = SString("A/absent");
    auto* impossible = Place(missing, Rect{20, 240, 200, 420});

    // Writing the image draws the window, and that draw is what queues one task for each of the
    // two items.
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "layout-chart-items-asked.png").string().c_str()));
    EXPECT_EQ(shown->GetValidityByte(), kObContentComputing);
    EXPECT_EQ(manager.TaskCount(), 2);
    manager.DoTasks(false);
    EXPECT_EQ(shown->GetValidityByte(), kObContentReady);
    EXPECT_EQ(impossible->GetValidityByte(), kObContentImpossible);
    // This second draw shows the finished picture and the placeholder, and the count after it
    // proves that neither state queues new work.
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "layout-chart-items.png").string().c_str()));
    EXPECT_EQ(manager.TaskCount(), 0) << "drawing valid and impossible items asks for nothing";
}

}  // namespace
