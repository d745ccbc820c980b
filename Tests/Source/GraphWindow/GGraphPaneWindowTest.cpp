// A graph pane in a real (offscreen) window over real data files: the first
// drawing queues the plot task and shows the waiting display, the task pass
// plots, and the pane then shows the plot inside its frame with the axes
// around it (pictures left as <build>/screenshots/graph-pane-*.png); failed
// plots end as the error graph or an empty frame, never waiting; purging
// for memory and resizing keep a drawable plot. Skipped without the shared
// data.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/Utilities/CMultiPlotBitMap.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include "Tests/Support/TestHelpers.h"

namespace {

using graphpanetest::PlotTestPane;

// The window of a graph: the enclosure with the pane at (60, 20) inside,
// 256 x 256, the coordinates caption and the axis warning below.
constexpr char kGraphWindowLayout[] =
    "PPob 1\n'wind' title=\"Graph\" bounds=100,60,340,330 {\n"
    "  'Encl' id='GEnc' frame=0,0,340,300 {\n"
    "    'TGrf' id='Ctnt' frame=60,20,256,256\n"
    "  }\n"
    "  'SCVD' id='Cord' frame=10,306,200,16\n"
    "  'capt' id='CZWn' frame=10,310,300,16 text=\"\" visible=0\n"
    "}\n";

// The pane's place in the window's port.
constexpr SInt32 kGraphPaneLeft = 60, kGraphPaneTop = 20, kGraphPaneSize = 256;

// The events of a real file, loaded, and one population of half of them.
class RealFileGraph : public graphpanetest::RealFilePopulation<graphpanetest::SwitchableSample> {
public:
    explicit RealFileGraph(const char* file) : RealFilePopulation(file)
    {
        if (ok) AddRows("Half", 0, sample->GetNRows() / 2 - 1);
    }
};

class GGraphPaneWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TRegistrar<PlotTestPane>::Register(PlotTestPane::class_ID);
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
    }
    void TearDown() override
    {
        // The panes tell their node when they go: windows before the data.
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        mGraph.reset();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        AppWindowsTest::TearDown();
    }

    // Loads the file (skipping the test without it) and opens the hidden
    // graph window of its population with spec's axes and type.
    bool Open(const char* file, const char* x, const char* y, UInt32 type, UInt32 flags = 0)
    {
        if (RealDataDir().empty() || !std::filesystem::exists(RealDataDir() + "/fcs/" + file)) return false;
        mGraph = std::make_unique<RealFileGraph>(file);
        if (!mGraph->ok) return false;
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kGraphWindowLayout));
        if (mWindow == nullptr) return false;
        mPane = dynamic_cast<PlotTestPane*>(mWindow->FindPaneByID('Ctnt'));
        if (mPane == nullptr) return false;
        mPane->SetTwistNode(mGraph->population);
        mPane->GetGraphSpec()->SetGraphSpec(SString(x), SString(y), type, flags, 20);
        mWindow->Show();
        return true;
    }

    // The window's pixels as drawn now.
    graphpanetest::WindowPixels Grab()
    {
        mWindow->UpdatePort();
        return graphpanetest::WindowPixels(*mWindow);
    }
    // One pass of the task manager.
    void RunTasks() { gTaskManager->DoTasks(false); }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<RealFileGraph> mGraph;
    LWindow* mWindow = nullptr;
    PlotTestPane* mPane = nullptr;
};

#define GRAPH_PANE_OPEN_OR_SKIP(...)                                         \
    do {                                                          \
        if (!Open(__VA_ARGS__)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs"); \
    } while (0)

const Rect kGraphPaneInPort = {kGraphPaneTop, kGraphPaneLeft, kGraphPaneTop + kGraphPaneSize, kGraphPaneLeft + kGraphPaneSize};

TEST_F(GGraphPaneWindowTest, FirstDrawingQueuesOnePlotAndTheTaskPassDrawsItInsideTheFrame)
{
    struct Case {
        const char* file;
        const char* x;
        const char* y;
        UInt32 type;
        const char* shot;
        bool bitmap;   // the type keeps an offscreen copy
    };
    const Case cases[] = {
        {"Data001.fcs", "FSC-H", "SSC-H", kGraphTypeDotPlot, "graph-pane-dot-plot.png", true},
        {"111.fcs", "FSC-A", "SSC-A", kGraphTypeDensity, "graph-pane-density.png", true},
        {"Data001.fcs", "FL1-H", "", kGraphTypeHistogram, "graph-pane-histogram.png", false},
        {"111.fcs", "FSC-A", "SSC-A", kGraphTypeContour, "graph-pane-contour.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        TearDown();
        SetUp();
        GRAPH_PANE_OPEN_OR_SKIP(c.file, c.x, c.y, c.type);
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotNeeded);

        // The first drawing queues the task and waits; drawing again adds none.
        graphpanetest::WindowPixels waiting = Grab();
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotQueued);
        Grab();
        EXPECT_EQ(gTaskManager->TaskCount(), 1);
        EXPECT_GT(waiting.CountIn(kGraphPaneInPort, graphpanetest::IsPurple), 10) << "no \"Computing Plot...\"";
        if (c.type == kGraphTypeDotPlot) {
            EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "graph-pane-waiting.png").string().c_str()));
        }

        RunTasks();
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted);
        ASSERT_NE(mPane->GetPlotPicture(), nullptr);
        EXPECT_EQ(mPane->GetPlotBitmap() != nullptr, c.bitmap);
        EXPECT_NE(mPane->GetAxesPic(), nullptr);

        graphpanetest::WindowPixels plotted = Grab();
        EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / c.shot).string().c_str()));
        EXPECT_EQ(plotted.CountIn(kGraphPaneInPort, graphpanetest::IsPurple), 0);
        // The plot marks its frame; the axes lie left of and below it.
        EXPECT_GT(plotted.CountIn(kGraphPaneInPort, graphpanetest::IsMarked), 200);
        EXPECT_GT(plotted.CountIn(Rect{kGraphPaneTop, 0, kGraphPaneTop + kGraphPaneSize, kGraphPaneLeft - 3}, graphpanetest::IsMarked), 20)
            << "no Y axis";
        EXPECT_GT(plotted.CountIn(Rect{kGraphPaneTop + kGraphPaneSize + 3, kGraphPaneLeft, 300, kGraphPaneLeft + kGraphPaneSize},
                                  graphpanetest::IsMarked),
                  20)
            << "no X axis";
        // Nothing above the frame nor right of the last number of the X axis.
        EXPECT_EQ(plotted.CountIn(Rect{0, 0, 10, 340}, graphpanetest::IsMarked), 0);
        EXPECT_EQ(plotted.CountIn(Rect{0, 334, 300, 340}, graphpanetest::IsMarked), 0);
        // The axes carry no labels: the enclosure draws them itself.
        EXPECT_TRUE(mPane->GetGraphSpec()->TestFlag(kGraphFlagHideXLabel | kGraphFlagHideYLabel));
    }
}

TEST_F(GGraphPaneWindowTest, InvalidatingTwiceBeforeDrawingQueuesOnePlot)
{
    GRAPH_PANE_OPEN_OR_SKIP("Data001.fcs", "FSC-H", "SSC-H", kGraphTypeDotPlot);
    Grab();
    RunTasks();
    ASSERT_EQ(mPane->GetPlotState(), kGraphPlotted);
    const PicList* first = mPane->GetPlotPicture();
    ASSERT_NE(first, nullptr);

    mPane->InvalidateGraph();
    mPane->InvalidateGraph();
    EXPECT_EQ(mPane->GetPlotPicture(), nullptr);
    // The old plot stays in view, greyed, under the waiting text.
    EXPECT_NE(mPane->GetDimmedBitmap(), nullptr);
    EXPECT_NE(mPane->GetInvalAxesPic(), nullptr);
    Grab();
    mPane->InvalidateGraph();   // after queuing: the queued plot is withdrawn
    Grab();
    EXPECT_EQ(gTaskManager->TaskCount(), 1);
    RunTasks();
    EXPECT_EQ(mPane->plots, 2);
    EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted);
    EXPECT_EQ(mPane->GetDimmedBitmap(), nullptr);
}

TEST_F(GGraphPaneWindowTest, AFailedPlotEndsAsTheErrorGraphOrAnEmptyFrameNeverWaiting)
{
    struct Case {
        const char* name;
        const char* x;
        bool failReload;
        bool errorGraph;   // the error graph replaces the failed one (else the renderer's blank)
    };
    const Case cases[] = {
        {"events cannot be reloaded", "FSC-H", true, true},
        {"no such parameter", "NoSuchParameter", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        GRAPH_PANE_OPEN_OR_SKIP("Data001.fcs", c.x, "SSC-H", kGraphTypeDotPlot, kGraphFlagSmoothing);
        mGraph->sample->failReload = c.failReload;
        Grab();
        // Two passes at most: the failed plot, then the error graph.
        for (int pass = 0; pass < 2 && mPane->GetPlotState() != kGraphPlotted; ++pass) {
            RunTasks();
            Grab();
        }
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted);
        EXPECT_EQ(gTaskManager->TaskCount(), 0);
        graphpanetest::WindowPixels shown = Grab();
        EXPECT_EQ(shown.CountIn(kGraphPaneInPort, graphpanetest::IsPurple), 0) << "\"Computing Plot...\" stayed";
        EXPECT_EQ(mPane->GetGraphType() == kGraphTypeError, c.errorGraph);
        if (c.errorGraph) {
            EXPECT_NE(mPane->GetPlotPicture(), nullptr);
        }
        if (c.errorGraph) {
            EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "graph-pane-error.png").string().c_str()));
        }
    }
    // Closing the window gives the node its graph back: type and flags.
    delete mWindow;
    mWindow = nullptr;
    GraphSpec* spec = mGraph->population->GetGraphSpec(1);
    EXPECT_EQ(spec->GetType(), UInt32(kGraphTypeDotPlot));
    EXPECT_TRUE(spec->TestFlag(kGraphFlagSmoothing));
}

TEST_F(GGraphPaneWindowTest, APurgedCacheIsRemadeByTheNextDrawingAndAResizeKeepsAPlot)
{
    GRAPH_PANE_OPEN_OR_SKIP("111.fcs", "FSC-A", "SSC-A", kGraphTypeDotPlot);
    Grab();
    RunTasks();
    graphpanetest::WindowPixels before = Grab();
    ASSERT_NE(mPane->GetPlotBitmap(), nullptr);
    ASSERT_NE(mPane->GetPlotPicture(), nullptr);
    EXPECT_GT(mPane->GetSize(), 0);
    EXPECT_FALSE(mPane->TestPurged());
    // Registered with the memory manager at the graph panes' priority.
    UInt32 touched = 0;
    SInt64 size = 0;
    SInt32 priority = 0;
    mPane->GetInfo(touched, size, priority);
    EXPECT_EQ(priority, kGraphPanePurgePriority);
    EXPECT_GT(touched, 0u);

    // The memory manager takes whichever form can go; the pane is purged.
    mPane->Purge(0);
    EXPECT_TRUE(mPane->TestPurged());
    EXPECT_NE(mPane->GetPlotPicture() == nullptr, mPane->GetPlotBitmap() == nullptr);
    EXPECT_EQ(mPane->GetSize(), 0);
    // Drawn from what is left, as before; the bitmap comes back with it.
    graphpanetest::WindowPixels after = Grab();
    EXPECT_EQ(after.CountIn(kGraphPaneInPort, graphpanetest::IsMarked), before.CountIn(kGraphPaneInPort, graphpanetest::IsMarked));
    EXPECT_NE(mPane->GetPlotBitmap(), nullptr);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);

    // Only the bitmap left and the pane resized: it no longer fits, so the
    // graph is plotted again rather than left blank.
    mPane->DropForms(true, false);
    mPane->ResizeFrameBy(-56, -56, true);
    Grab();
    EXPECT_EQ(mPane->GetPlotState(), kGraphPlotQueued);
    RunTasks();
    Grab();
    ASSERT_NE(mPane->GetPlotBitmap(), nullptr);
    EXPECT_EQ(mPane->GetPlotBitmap()->GetBounds().right, 200);
}

}  // namespace

namespace {

TEST_F(GGraphPaneWindowTest, ClosingAWindowLeftAtTheErrorGraphRestoresItsOwnGraphNotAnother)
{
    GRAPH_PANE_OPEN_OR_SKIP("Data001.fcs", "FSC-H", "SSC-H", kGraphTypeDotPlot, kGraphFlagSmoothing);
    FPopulationNode* node = mGraph->population;
    node->SetWindow(mWindow, -1);
    // A second window of the same population shows a histogram.
    auto* second = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kGraphWindowLayout));
    ASSERT_NE(second, nullptr);
    auto* other = dynamic_cast<PlotTestPane*>(second->FindPaneByID('Ctnt'));
    ASSERT_NE(other, nullptr);
    node->AddDefaultGraphSpec();
    node->SetWindow(second, -1);
    other->SetTwistNode(node);
    other->GetGraphSpec()->SetGraphSpec(SString("FL1-H"), SString(""), kGraphTypeHistogram, 0, 20);
    GraphSpec* mine = mPane->GetGraphSpec();
    ASSERT_NE(mine, other->GetGraphSpec());

    TaskOutput failed;
    failed.code = kGraphPlotTask;
    failed.result = kTaskFailed;
    mPane->TaskFinished(failed);
    ASSERT_EQ(mine->GetType(), UInt32(kGraphTypeError));

    delete mWindow;
    mWindow = nullptr;
    EXPECT_EQ(mine->GetType(), UInt32(kGraphTypeDotPlot));
    EXPECT_TRUE(mine->TestFlag(kGraphFlagSmoothing));
    EXPECT_EQ(other->GetGraphSpec()->GetType(), UInt32(kGraphTypeHistogram));
    EXPECT_EQ(node->GetGraphSpec(1), other->GetGraphSpec());
}

}  // namespace

namespace {

TEST_F(GGraphPaneWindowTest, ThePlainGraphPaneIsBuiltFromItsClassID)
{
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Graph\" bounds=100,60,300,300 {\n"
        "  'Encl' id='GEnc' frame=0,0,300,300 { 'Graf' id='Ctnt' frame=40,20,240,240 }\n}\n"));
    ASSERT_NE(window, nullptr);
    auto* pane = dynamic_cast<GGraphPane*>(window->FindPaneByID('Ctnt'));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotNeeded);
    auto* enclosure = dynamic_cast<GGraphEnclosure*>(window->FindPaneByID('GEnc'));
    ASSERT_NE(enclosure, nullptr);
    EXPECT_EQ(enclosure->GetContentPane(), pane);
    // The plot area relative to the enclosure, inside the whole axes area.
    Rect plot, frame;
    enclosure->GetRects(plot, frame);
    EXPECT_EQ(plot.left, 40);
    EXPECT_EQ(plot.top, 20);
    EXPECT_EQ(plot.right, 280);
    EXPECT_EQ(plot.bottom, 260);
    EXPECT_EQ(frame.right - frame.left, 300);
    EXPECT_EQ(frame.bottom - frame.top, 300);
    delete window;
}

}  // namespace
