// The cell-cycle window's histogram pane: grabbing and dragging the debris
// boundaries, naming and deleting ranges, a failing fit during the plot,
// and the histogram drawn on the Y axis the pane labels.
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/GraphingAlgsAndObjs/SMultiPlot.h"
#include "Source/UI/Platforms/DNACellCycle/GCCPane.h"
#include "Tests/Source/Platforms/DNACellCycle/CCWindowTestSupport.h"
#include "Tests/Support/RenderedPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ccwindowtest::CCWindowTest;

ObRangeMarker* CCPaneRange(const char* name, SInt16 low, SInt16 high)
{
    auto* marker = new ObRangeMarker();
    marker->SetName(SString(name));
    marker->SetGateRange(low, high, 0.5f);
    return marker;
}

// A node whose fit fails, as a damaged model would.
class CCPaneFailingNode : public FCCNode {
public:
    using FCCNode::FCCNode;
    void CalcModels() override { Throw_(-1); }
};

class GCCPaneTest : public CCWindowTest {
protected:
    void SetUp() override
    {
        CCWindowTest::SetUp();
        ASSERT_NE(Open(), nullptr);
        window->Show();
        pane = window->FindObjPane();
        ASSERT_NE(pane, nullptr);
    }
    // The plot width over the parameter's 1024 channels.
    float Scale() const
    {
        Rect plot;
        pane->CalcLocalFrameRect(plot);
        return float(plot.right - plot.left) / 1024.0f;
    }
    Point Global(Point local)
    {
        pane->LocalToPortPoint(local);
        pane->PortToGlobalPoint(local);
        return local;
    }
    // A press at local `from` held while the mouse goes to `to`, then let go.
    void DragFromTo(Point from, Point to)
    {
        std::vector<Point> path{Global(from)};
        for (int k = 1; k <= 4; ++k)
            path.push_back(Global(Point{from.v, SInt16(from.h + (to.h - from.h) * k / 4)}));
        PressAndDragIn(*window, path);
    }

    GCCPane* pane = nullptr;
};

TEST_F(GCCPaneTest, BoundariesAreGrabbedOnlyNearTheirLineInTheTopBand)
{
    const float s = Scale();
    ASSERT_GT(s, 0.0f);
    EXPECT_FLOAT_EQ(pane->GetScaler(), s);
    struct Case {
        float low, high;
        SInt16 h, v;
        SInt16 expected;
    };
    const SInt16 xLow = SInt16(s * 200.0f), xHigh = SInt16(s * 600.0f), xNear = SInt16(s * 590.0f);
    const Case cases[] = {
        {200, 600, SInt16(xHigh + 5), 10, 1},   {200, 600, SInt16(xHigh - 5), 31, 1},
        {200, 600, SInt16(xHigh + 6), 10, 0},   {200, 600, xHigh, 32, 0},
        {200, 600, SInt16(xLow - 5), 0, -1},    {200, 600, SInt16(xLow + 6), 0, 0},
        {590, 600, SInt16((xNear + xHigh) / 2), 5, 1},   // both near: the high one
        {0, 0, 3, 5, 1},                                  // unset boundaries sit at 0
    };
    for (const Case& c : cases) {
        node->SetBoundary(c.low, c.high);
        EXPECT_EQ(pane->MouseInBoundaryFlags(Point{c.v, c.h}, s), c.expected)
            << c.low << ".." << c.high << " at " << c.h << "," << c.v;
    }
    // Without a scale (no data range) nothing is grabbed.
    node->SetBoundary(200, 600);
    EXPECT_EQ(pane->MouseInBoundaryFlags(Point{10, xHigh}, 0.0f), 0);
}

TEST_F(GCCPaneTest, DraggingABoundaryMovesItByThePixelsOverTheScale)
{
    const float s = Scale();
    const SInt16 xLow = SInt16(s * 200.0f), xHigh = SInt16(s * 600.0f);
    struct Case {
        SInt16 from, by;
        float low, high;
    };
    const Case cases[] = {
        {xHigh, 2, 200.0f, 600.0f},                  // within the dead zone
        {xHigh, 3, 200.0f, 600.0f + 3.0f / s},
        {xHigh, -20, 200.0f, 600.0f - 20.0f / s},
        {xLow, 12, 200.0f + 12.0f / s, 600.0f},
    };
    for (const Case& c : cases) {
        node->SetBoundary(200.0f, 600.0f);
        DragFromTo(Point{10, c.from}, Point{10, SInt16(c.from + c.by)});
        float low = 0, high = 0;
        node->GetBoundary(low, high);
        EXPECT_NEAR(low, c.low, 1e-3) << c.from << " by " << c.by;
        EXPECT_NEAR(high, c.high, 1e-3) << c.from << " by " << c.by;
    }
}

TEST_F(GCCPaneTest, NewRangesTakeTheNextFreeDefaultName)
{
    const std::vector<std::string> expected = {"CC Range", "CC Range-1", "CC Range-2"};
    for (const std::string& name : expected) {
        SString proposed;
        pane->GetDefaultObjectName(proposed);
        EXPECT_EQ(std::string(proposed.Data(), size_t(proposed.Length())), name);
        node->AddRange(CCPaneRange(name.c_str(), 100, 200));
    }
    // A freed name is offered again; one in use never is.
    node->DeleteRangeFromList(node->FindMarkerByName(SString("CC Range-1"), nullptr));
    SString proposed;
    pane->GetDefaultObjectName(proposed);
    EXPECT_EQ(std::string(proposed.Data(), size_t(proposed.Length())), "CC Range-1");
}

TEST_F(GCCPaneTest, DeletingTheSelectionKeepsRangesThatConstrainAModel)
{
    node->AddRange(CCPaneRange("Used", 100, 250));
    node->AddRange(CCPaneRange("Free", 300, 500));
    CCModelsOptions options = node->GetModelsOptions();
    options.slot[kCCSlotG1Mean].kind = WithinRange;
    options.slot[kCCSlotG1Mean].name[0] = 4;
    std::memcpy(options.slot[kCCSlotG1Mean].name + 1, "Used", 4);
    node->SetModelsOptions(options);
    pane->CollectRanges();
    ASSERT_EQ(pane->Objects().Count(), 2);
    pane->SelectAllDrawObjects();
    pane->DeleteSelectedDrawObjects();
    EXPECT_NE(node->FindMarkerByName(SString("Used"), nullptr), nullptr);
    EXPECT_EQ(node->FindMarkerByName(SString("Free"), nullptr), nullptr);
    ASSERT_EQ(pane->Objects().Count(), 1);
    SString name;
    pane->Objects().At(1)->GetName(name);
    EXPECT_EQ(std::string(name.Data(), size_t(name.Length())), "Used");
    TheNotificationDouble().Reset();
}

TEST_F(GCCPaneTest, MarkerDragsAreTakenOnlyFromTheSamePane)
{
    node->AddRange(CCPaneRange("R", 100, 200));
    pane->CollectRanges();
    pane->SelectAllDrawObjects();
    // The same selection dragged from another cell-cycle pane.
    auto* second = new FCCNode(cells);
    cells->InsertChild(second, false);
    second->SetXParameter(parameter);
    second->AddRange(CCPaneRange("R", 100, 200));
    GCCWindow* other = GCCWindow::CreateCCWindow(sample, &workspace, second, true);
    ASSERT_NE(other, nullptr);
    GCCPane* otherPane = other->FindObjPane();
    otherPane->CollectRanges();
    otherPane->SelectAllDrawObjects();

    struct Case {
        const char* what;
        GCCPane* from;
        bool gateFlavour;
        bool accepted;
    };
    const Case cases[] = {
        {"own marker", pane, false, true},
        {"another pane's marker", otherPane, false, false},
        {"a gate shape", nullptr, true, false},
    };
    for (const Case& c : cases) {
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        if (c.from != nullptr) c.from->AddSelectionToDrag(drag);
        if (c.gateFlavour) {
            DragInfoRec record{};
            record.fSender = SLiveObjects::IdOf(static_cast<ObDrawView*>(pane), SLiveObjects::kSender);
            AddDragItemFlavor(drag, 1, kGateDragFlavor, &record, sizeof record, 0);
        }
        ItemReference item = 0;
        ASSERT_EQ(GetDragItemReferenceNumber(drag, 1, &item), noErr) << c.what;
        EXPECT_EQ(pane->ItemIsAcceptable(drag, item), c.accepted) << c.what;
        DisposeDrag(drag);
    }
    other->AllowDeletion();
    delete other;
}

TEST_F(GCCPaneTest, AFailingFitShowsTheErrorGraphAndLeavesThePaneIdle)
{
    auto* failing = new CCPaneFailingNode(cells);
    cells->InsertChild(failing, false);
    failing->SetXParameter(parameter);
    GCCWindow* other = GCCWindow::CreateCCWindow(sample, &workspace, failing, true);
    ASSERT_NE(other, nullptr);
    other->Show();
    GCCPane* failingPane = other->FindObjPane();
    for (int i = 0; i < 6 && failingPane->GetPlotState() != kGraphPlotted; ++i) {
        other->UpdatePort();
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        other->GrabPixels(pixels, w, h);
        gTaskManager->DoTasks(false);
    }
    EXPECT_EQ(failingPane->GetPlotState(), kGraphPlotted);
    EXPECT_EQ(failingPane->GetGraphType(), UInt32(kGraphTypeError));
    other->AllowDeletion();
    delete other;
}

}  // namespace

namespace {

// The histogram is drawn on the Y axis the pane labels, which the models
// are drawn on too: its tallest bar stands at its count over the axis's
// top, within the axis. With the debris filter the graph shows what is
// fitted: the buckets between the boundaries (a cut through G1 takes the
// G1 peak away, and the axis falls to the S and G2 phases); an axis the
// user fixed draws the bars on it; the instrument's log display draws the
// same channels. The bars are counted from the events (buckets of 4 of the
// 1024 channels).
TEST_F(GCCPaneTest, TheHistogramIsDrawnOnTheLabelledYAxis)
{
    const std::vector<UInt16> channels = ccwindowtest::SyntheticDNAChannels(ccwindowtest::kDNAEvents, 32);
    struct Case {
        const char* what;
        bool debris;
        float low, high;   // debris boundaries, channels of the 1024
        float fixedTop;    // the Y axis's top fixed by the user, 0: automatic
        const char* amplifiers;   // $PnE: "4,1" the instrument's log scale of 4 decades
    };
    const Case kCases[] = {
        {"whole histogram", false, 0, 0, 0, "0,0"},
        {"debris cut below G1", true, 100, 900, 0, "0,0"},
        {"debris cut through G1", true, 260, 900, 0, "0,0"},
        {"Y axis fixed", false, 0, 0, 5000, "0,0"},
        {"instrument log, debris cut through G1", true, 260, 900, 0, "4,1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The same channels on the instrument's log display or linear.
        parameter->SetAmplifiers(SString(c.amplifiers));
        ASSERT_EQ(parameter->IsLog(), std::string(c.amplifiers) != "0,0");
        // The window's debris box, as a click sets it.
        LPane* box = window->FindPaneByID('Debs');
        ASSERT_NE(box, nullptr);
        box->SetValue(c.debris ? 1 : 0);
        ASSERT_EQ((node->GetFeatureFlags() & kCCFilterDebris) != 0, c.debris);
        // A fit made afresh, on boundaries in the parameter's data units.
        node->InvalidateModels(false);
        const float units = float(parameter->GetDataRange(false)) / 1024.0f;
        node->SetBoundary(c.low * units, c.high * units);
        GraphSpec* spec = pane->GetGraphSpec();
        // Bars as counted, not smoothed.
        spec->SetFlags(spec->GetFlags() & ~UInt32(kPlotSmooth));
        spec->SetYAxisLimits(0.0f, c.fixedTop, c.fixedTop == 0.0f);
        pane->Plot();
        float bottom = 0, top = 0;
        spec->GetYAxisLimits(bottom, top);
        if (c.fixedTop > 0.0f) {
            EXPECT_EQ(top, c.fixedTop);
        }
        ASSERT_GT(top, bottom);

        std::vector<double> bars(256, 0.0);
        for (UInt16 channel : channels) bars[channel / 4] += 1.0;
        if (c.debris)
            for (SInt32 b = 0; b < 256; ++b)
                if (b < SInt32(c.low) / 4 || b > SInt32(c.high) / 4) bars[size_t(b)] = 0.0;
        const double tallest = *std::max_element(bars.begin(), bars.end());
        if (c.fixedTop == 0.0f) {
            EXPECT_LE(tallest, double(top)) << "the tallest bar above the axis";
        }

        PicList* picture = pane->GetPlotPicture();
        ASSERT_NE(picture, nullptr);
        const Rect bounds = picture->BoundingRect(false);
        RenderedPicture drawn(picture, SInt16(bounds.right - bounds.left), SInt16(bounds.bottom - bounds.top));
        const SInt32 highest = drawn.TopmostDarkRow();
        const double height = drawn.height;
        const double expected = std::min(height, (tallest - double(bottom)) / double(top - bottom) * height);
        EXPECT_NEAR(height - double(highest), expected, 2.0) << "bar " << tallest << " on an axis to " << top;
    }
}

}  // namespace
