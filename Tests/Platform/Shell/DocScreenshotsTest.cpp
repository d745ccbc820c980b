// The pictures of the front page, made from the program's own windows over
// real files: the workspace window with gated samples, a graph window with its
// gates and the layout editor with a graph on its page. They are left in
// <build>/screenshots; with QY_UPDATE_DOC_IMAGES=1 they replace docs/images/
// of the source tree. Each must show drawn content, not an empty window.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Platform/Shell/PlatformNodeCommandFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One instrument's unstained and single-stain controls: the same channels and
// scales in every file.
const char* const kDocShotFiles[] = {"compensation/060909.001",
                                     "compensation/060909.002",
                                     "compensation/060909.003",
                                     "compensation/060909.004",
                                     "compensation/060909.005"};

class DocScreenshotsTest : public PlatformNodeCommandFixture {
protected:
    void SetUp() override
    {
        PlatformNodeCommandFixture::SetUp();
        // Gates on graphs carry their frequencies, as the factory preferences have it.
        mPrefs.on.insert("GW_ShowGateFrequenciesOnGraphs");
    }
    // docs/images of the source tree when asked to update them, else the
    // build's screenshots folder.
    static std::filesystem::path DocShotDir()
    {
        const char* update = std::getenv("QY_UPDATE_DOC_IMAGES");
        if (update == nullptr || std::string(update) != "1") return ScreenshotDir();
        const auto dir = std::filesystem::path(RealDataDir()).parent_path().parent_path() / "docs" / "images";
        std::filesystem::create_directories(dir);
        return dir;
    }
    // Runs the queued work and redraws the window until nothing is queued.
    static void DocShotSettle(LWindow& window, int passes = 40)
    {
        for (int i = 0; i < passes && (i < 4 || gTaskManager->TaskCount() > 0); ++i) {
            IdleOnce();
            gTaskManager->DoTasks(false);
            window.UpdatePort();
            std::vector<UInt32> pixels;
            SInt32 w = 0, h = 0;
            window.GrabPixels(pixels, w, h);
        }
    }
    // Pixels of strong colour in the window's picture: events of a colour
    // scale, gate outlines, node icons; the grey frame of an empty window
    // has next to none.
    static size_t DocShotColouredPixels(LWindow& window)
    {
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        if (!window.GrabPixels(pixels, w, h)) return 0;
        return size_t(std::count_if(pixels.begin(), pixels.end(), [](UInt32 p) {
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            return std::max({r, g, b}) - std::min({r, g, b}) > 0x60;
        }));
    }
    static void DocShotWrite(LWindow& window, const char* name)
    {
        const auto path = DocShotDir() / name;
        EXPECT_TRUE(window.WriteImagePNG(path.string().c_str())) << path;
    }
    // The node's graph window on x and y as a pseudocolour plot, plotted.
    static bool DocShotOpen(FGraphNode* node, const char* x, const char* y, GGraphWindow*& window, GatePane*& pane)
    {
        node->Open();
        window = dynamic_cast<GGraphWindow*>(node->GetWindow(1));
        pane = window != nullptr ? dynamic_cast<GatePane*>(window->GetGraphPane()) : nullptr;
        if (pane == nullptr) return false;
        pane->GetGraphSpec()->SetGraphSpec(SString(x), SString(y), kGraphTypePseudocolor, 0, 20);
        window->SetAxesPopups();
        pane->InvalidateGraph();
        DocShotSettle(*window);
        return pane->GetPlotState() == kGraphPlotted;
    }
    // The pane-local point at fractions of the plot (0,0 bottom left).
    static Point DocShotAt(GatePane& pane, double fh, double fv)
    {
        const SDimension16 size = pane.GetFrameSize();
        Point p{SInt16((1.0 - fv) * size.height), SInt16(fh * size.width)};
        pane.LocalToPortPoint(p);
        return p;
    }
};

}  // namespace

TEST_F(DocScreenshotsTest, TheFrontPagePicturesShowGatedSamplesAGraphWithGatesAndALayout)
{
    FWorkspace* ws = OpenFiles(std::vector<const char*>(std::begin(kDocShotFiles), std::end(kDocShotFiles)));
    if (ws == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    LWindow* wsWindow = ws->GetWindow();
    ASSERT_NE(wsWindow, nullptr);
    FSample* sample = ws->GetSampleMgr()->GetSample(2);  // the FITC control
    ASSERT_NE(sample, nullptr);

    // Scatter gates on the FITC control.
    FSampleNode* node = sample->GetNode();
    GGraphWindow* window = nullptr;
    GatePane* pane = nullptr;
    ASSERT_TRUE(DocShotOpen(node, "FSC-H", "SSC-H", window, pane));
    const Point lymph[] = {DocShotAt(*pane, 0.30, 0.04), DocShotAt(*pane, 0.28, 0.18), DocShotAt(*pane, 0.40, 0.27),
                           DocShotAt(*pane, 0.58, 0.25), DocShotAt(*pane, 0.62, 0.12), DocShotAt(*pane, 0.50, 0.03)};
    std::vector<Point> points(std::begin(lymph), std::end(lymph));
    ASSERT_NE(pane->CreateNewDrawObject(points.data(), SInt32(points.size()), 'Tpol', SString("Lymphocytes")), nullptr);
    points = {DocShotAt(*pane, 0.12, 0.0), DocShotAt(*pane, 0.27, 0.12)};
    ASSERT_NE(pane->CreateNewDrawObject(points.data(), 2, 'Telp', SString("Debris")), nullptr);
    gTaskManager->DoTasks(false);
    DocShotSettle(*window);

    // The stained cells among the lymphocytes.
    FPopulationNode* lymphocytes = ws->FindPopulationByPath(sample->GetSampleID(), SString("Lymphocytes"));
    ASSERT_NE(lymphocytes, nullptr);
    GGraphWindow* fluorWindow = nullptr;
    GatePane* fluorPane = nullptr;
    ASSERT_TRUE(DocShotOpen(lymphocytes, "FL1-H", "SSC-H", fluorWindow, fluorPane));
    points = {DocShotAt(*fluorPane, 0.45, 0.01), DocShotAt(*fluorPane, 0.85, 0.45)};
    ASSERT_NE(fluorPane->CreateNewDrawObject(points.data(), 2, 'Tpy4', SString("FITC+")), nullptr);
    gTaskManager->DoTasks(false);
    DocShotSettle(*fluorWindow);

    // A statistic under the lymphocytes, then the lymphocytes with everything
    // below them copied onto every other sample.
    auto* median = new FStatNode(SString(kQyntelStatisticStrings[kStat_Median]), lymphocytes->GetIndent() + 1,
                                 kStat_Median, SString("FL1-H"), SString(), 0, ws);
    lymphocytes->InsertChild(median, true);
    lymphocytes->ScheduleRecalculate(true);
    gTaskManager->DoTasks(false);
    FSampleTwistWidget* samples = ws->GetSampleWidget();
    ASSERT_TRUE(LCommander::SwitchTarget(samples));
    ws->SetLastSelectedWidget(samples);
    samples->GetListHead()->SelectNone();
    lymphocytes->SetSelected(true);
    ASSERT_TRUE(ws->ObeyCommand('CpyC', nullptr));
    samples->GetListHead()->SelectNone();
    for (SInt32 i = 1; i <= ws->GetSampleMgr()->SampleCount(); ++i)
        if (ws->GetSampleMgr()->GetSample(i) != sample) ws->GetSampleMgr()->GetSample(i)->GetNode()->SetSelected(true);
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));  // "add ... to ALL of the selected"
    ASSERT_TRUE(ws->ObeyCommand(cmd_Paste, nullptr));
    // The Compute button counts every sample's populations.
    ASSERT_TRUE(ws->ObeyCommand('RClc', nullptr));
    DocShotSettle(*wsWindow);
    samples->GetListHead()->SelectNone();
    samples->ExpandOrCollapse(0, true, true, 1);
    for (SInt32 i = 1; i <= ws->GetSampleMgr()->SampleCount(); ++i) {
        FPopulationNode* copy =
            ws->FindPopulationByPath(ws->GetSampleMgr()->GetSample(i)->GetSampleID(), SString("Lymphocytes"));
        ASSERT_NE(copy, nullptr) << i;
        EXPECT_GT(copy->Count(false), 0) << i << ": counted without opening a graph";
    }

    // Every graph window's graph in a row on a page of the layout editor.
    window->Select();
    ASSERT_TRUE(window->ObeyCommand('CpLG', nullptr));
    FLayoutView* page = ws->GetLayoutEditor()->GetLayoutView();
    ASSERT_NE(page, nullptr);
    LWindow* layoutWindow = nullptr;
    for (LWindow* w : LWindow::WindowList())
        if (w->FindPaneByID(FLayoutEditor::kViewPane) == page) layoutWindow = w;
    ASSERT_NE(layoutWindow, nullptr);

    // Tall enough for the first samples' trees.
    Rect bounds;
    wsWindow->GetGlobalBounds(bounds);
    bounds.bottom = SInt16(bounds.top + 540);
    wsWindow->DoSetBounds(bounds);
    samples->AdjustImageSize();
    samples->Refresh();
    DocShotSettle(*window);
    DocShotSettle(*fluorWindow);
    DocShotSettle(*wsWindow);
    DocShotSettle(*layoutWindow);
    // Drawn content: the events' colour scale, the gates, the populations'
    // icons (the window with its samples alone shows about 300 such pixels).
    const struct {
        LWindow* window;
        const char* file;
        size_t colours;
    } shots[] = {
        {wsWindow, "workspace-window.png", 600},
        {window, "graph-window.png", 1500},
        {fluorWindow, "graph-window-fitc.png", 1500},
        {layoutWindow, "layout-editor.png", 1500},
    };
    for (const auto& shot : shots) {
        EXPECT_GT(DocShotColouredPixels(*shot.window), shot.colours) << shot.file;
        DocShotWrite(*shot.window, shot.file);
    }
}
