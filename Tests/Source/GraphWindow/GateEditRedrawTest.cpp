// What a gate edit redraws on a real file: nudging a polygon gate leaves the
// parent graph's events unchanged, so its window keeps its plot and only
// draws the outline (and a tint) anew, while the gated population's own
// window plots again. Either way the window must then show exactly what a
// plot from scratch shows. Skipped without the real test data. The tinted
// gate's window as <build>/screenshots/gate-edit-tinted.png.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<UInt32> GateEditRedrawPixels(LWindow& window)
{
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    window.GrabPixels(pixels, w, h);
    return pixels;
}

class GateEditRedrawTest : public graphpanetest::GatePaneFixture<> {
public:
    // The sample's graph window (FSC-H against SSC-H) with the polygon
    // "Blob" on it, selected, and Blob's own graph window open.
    bool Build(bool tinted)
    {
        mChild = nullptr;  // a window of the case before is gone
        if (!AddSampleFile("Data001.fcs")) return false;
        if (mSample->GetGateMgr() == nullptr) mSample->MakeGateMgr();
        if (mSample->Reload(true) != 0) return false;
        if (!OpenGraphWindow(mSample->GetNode(), SString("FSC-H"), SString("SSC-H"))) return false;
        Settle();
        if (mPane->GetPlotState() != kGraphPlotted) return false;
        std::vector<Point> corners = {Point{120, 20}, Point{110, 150}, Point{250, 170}, Point{245, 25}};
        for (Point& p : corners) mPane->LocalToPortPoint(p);
        auto* shape = dynamic_cast<ObPolygon*>(mPane->CreateNewDrawObject(corners.data(), 4, 'Tpol', SString("Blob")));
        mBlob = shape != nullptr ? shape->GetGate()->GetPopulation() : nullptr;
        if (mBlob == nullptr) return false;
        shape->SetTinting(tinted);
        mPane->SelectDrawObject(shape);
        mPane->SelectionChanged(true);
        mBlob->Open();
        mChild = dynamic_cast<GGraphWindow*>(mBlob->GetWindow(1));
        if (mChild == nullptr) return false;
        graphpanetest::ShowAxes(*mChild->GetGraphPane(), SString("FSC-H"), SString("SSC-H"));
        mChild->GetGraphPane()->InvalidateGraph();
        mWindow->Select();
        Settle();
        return mChild->GetGraphPane()->GetPlotState() == kGraphPlotted;
    }
    void Settle()
    {
        for (int i = 0; i < 8; ++i) {
            for (LWindow* w : {static_cast<LWindow*>(mWindow), static_cast<LWindow*>(mChild)})
                if (w != nullptr) {
                    w->UpdatePort();
                    graphpanetest::WindowPixels drawn(*w);
                }
            gTaskManager->DoTasks(false);
        }
    }
    void Nudge(UInt8 key, int times)
    {
        for (int i = 0; i < times; ++i) {
            EventRecord e{};
            e.what = keyDown;
            e.message = key;
            mWindow->HandleKeyPress(e);
        }
    }

    GGraphWindow* mChild = nullptr;
    FPopulationNode* mBlob = nullptr;
};

}  // namespace

TEST_F(GateEditRedrawTest, NudgedGateKeepsTheParentPlotAndBothWindowsMatchAFreshPlot)
{
    if (graphpanetest::SharedFcsPath("Data001.fcs").empty())
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
    const struct {
        const char* name;
        bool tinted;
        UInt8 key;
        int times;
    } cases[] = {
        {"outline only, nudged right", false, 29, 6},
        {"tinted, nudged down", true, 31, 5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(Build(k.tinted)) << "the gated graphs could not be built";
        const std::vector<UInt32> parentBefore = GateEditRedrawPixels(*mWindow);
        const std::vector<UInt32> childBefore = GateEditRedrawPixels(*mChild);

        Nudge(k.key, k.times);
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted) << "the parent's events did not change";
        EXPECT_NE(mChild->GetGraphPane()->GetPlotState(), kGraphPlotted) << "the gated events changed";
        Settle();
        ASSERT_EQ(mPane->GetPlotState(), kGraphPlotted);
        ASSERT_EQ(mChild->GetGraphPane()->GetPlotState(), kGraphPlotted);
        const std::vector<UInt32> parentAfter = GateEditRedrawPixels(*mWindow);
        const std::vector<UInt32> childAfter = GateEditRedrawPixels(*mChild);
        EXPECT_NE(parentAfter, parentBefore) << "the outline did not move";
        EXPECT_NE(childAfter, childBefore) << "the gated plot did not change";

        // What a plot from scratch draws, in both windows.
        mPane->InvalidateGraph();
        mChild->GetGraphPane()->InvalidateGraph();
        Settle();
        ASSERT_EQ(mPane->GetPlotState(), kGraphPlotted);
        EXPECT_TRUE(GateEditRedrawPixels(*mWindow) == parentAfter) << "the parent differs from a fresh plot";
        EXPECT_TRUE(GateEditRedrawPixels(*mChild) == childAfter) << "the gated graph differs from a fresh plot";
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        if (k.tinted) {
            EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "gate-edit-tinted.png").string().c_str()));
        }
    }
}
