// The graph pane's answers on a small sample held in memory: coordinates
// of its frame as axis values (round trips through the parameters' scales),
// the coordinates caption, what the memory manager may take, the graph
// options, the end of failed, cancelled and foreign tasks, the preferences
// that replot, the axis labels and the events-on-axes warning.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Source/GraphingAlgsAndObjs/MultiPlotTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using graphpanetest::PlotTestPane;

constexpr SInt32 kGraphPaneEvents = 1000;
// A pane wider than high, so that a swapped width and height shows.
constexpr SInt16 kGraphPaneWidth = 200, kGraphPaneHeight = 100;

// A window holding the pane at (10, 10), the coordinates caption and the
// axis warning; a sample of "X" (linear, 256 channels) and "L" (4 decades
// on 1024 channels), its population A (events 0..499) graphed.
class GGraphPaneTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TheNotificationDouble().Reset();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();

        sample = new plottest::LoadedSample(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, kGraphPaneEvents);
        x = AddParameter("X", 256);
        log = AddParameter("L", 1024);
        log->SetAxisValues(1, 1.0, 4.0f, 1024);
        for (SInt32 i = 0; i < kGraphPaneEvents; ++i) {
            x->SetShort(i, UInt16(20 + i % 200));
            log->SetShort(i, UInt16(100 + i % 800));
        }
        root = new FSampleNode(sample, SString("S"), &workspace);
        FEventNumberGate* gate = gates->MakeEventGate();
        gate->SetGateBounds(0, 499);
        a = root->CreatePopulationNode(SString("A"), root, gate->GetGateBit());
        root->AddPopulationNode(a, root);
        gate->SetPopulation(a);

        TRegistrar<PlotTestPane>::Register(PlotTestPane::class_ID);
        window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Graph\" bounds=100,60,260,160 {\n"
            "  'TGrf' id='Ctnt' frame=10,10,200,100\n"
            "  'SCVD' id='Cord' frame=10,120,200,16\n"
            "  'capt' id='CZWn' frame=10,140,240,16 text=\"\" visible=0\n}\n"));
        ASSERT_NE(window, nullptr);
        pane = dynamic_cast<PlotTestPane*>(window->FindPaneByID('Ctnt'));
        ASSERT_NE(pane, nullptr);
        pane->SetTwistNode(a);
        Spec()->SetGraphSpec(SString("X"), SString("L"), kGraphTypeDotPlot, 0, 20);
        window->Show();
    }
    void TearDown() override
    {
        delete window;   // the pane tells its node: before the node goes
        root->Delete();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        AppWindowsTest::TearDown();
    }

    GParameter* AddParameter(const char* name, UInt32 range)
    {
        auto* p = new GParameter(SString(name), SString(), sample);
        p->SetDataLength(16);
        p->SetDataRange(range);
        p->SetNumEvents(kGraphPaneEvents);
        p->CreateDataArray(kGraphPaneEvents);
        sample->AddParameter(p, false);
        return p;
    }
    GraphSpec* Spec() { return pane->GetGraphSpec(); }
    // Draws (queuing the plot) and runs the task pass.
    void DrawAndPlot()
    {
        // Grabbing the window draws it as the screen would.
        graphpanetest::WindowPixels drawn(*window);
        gTaskManager->DoTasks(false);
    }
    // A local point of the pane in global coordinates.
    Point Global(SInt16 h, SInt16 v)
    {
        Point p = P(h, v);
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return p;
    }
    std::string Caption(SInt16 h, SInt16 v, PaneIDT id = kGraphCoordinatesCaption)
    {
        SString text("stale");
        pane->GetCaptionValue(id, text, Global(h, v));
        return Str(text);
    }

    std::unique_ptr<TaskManager> mTasks;
    FWorkspace workspace;
    plottest::LoadedSample* sample = nullptr;
    FGateMgr* gates = nullptr;
    GParameter* x = nullptr;
    GParameter* log = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* a = nullptr;
    LWindow* window = nullptr;
    PlotTestPane* pane = nullptr;
};

TEST_F(GGraphPaneTest, FramePointsBecomeAxisValuesThatMapBackToTheSamePixel)
{
    // Each point of the frame as axis values, and those values back through
    // the parameter's scale to the channel, then the pixel.
    const Point points[] = {P(0, 0), P(1, 99), P(100, 50), P(199, 1), P(37, 81), P(150, 25)};
    for (const Point& p : points) {
        SCOPED_TRACE(Str(p));
        Point q = p;
        float sx = 0, sy = 0;
        pane->FrameToScale(q, sx, sy);
        const double xChannel = x->ScaleToFloatChannel(sx);
        const double yChannel = log->ScaleToFloatChannel(sy);
        EXPECT_NEAR(xChannel * kGraphPaneWidth / 256.0, p.h, 0.01);
        // The vertical axis grows upwards from the bottom edge.
        EXPECT_NEAR(kGraphPaneHeight - yChannel * kGraphPaneHeight / 1024.0, p.v, 0.01);
    }
    // The logarithmic axis: the bottom is its offset, the middle two decades up.
    Point bottom = P(0, kGraphPaneHeight), middle = P(0, kGraphPaneHeight / 2);
    float sx = 0, sy = 0;
    pane->FrameToScale(bottom, sx, sy);
    EXPECT_NEAR(sy, 1.0f, 1e-4);
    pane->FrameToScale(middle, sx, sy);
    EXPECT_NEAR(sy, 100.0f, 1e-2);
}

TEST_F(GGraphPaneTest, AxesWithoutAParameterGivePercentOfTheWidthAndTheYAxisLimits)
{
    struct Case {
        const char* xName;
        const char* yName;
        Point point;
        float x, y;
    };
    const Case cases[] = {
        // No X parameter: the percentage of the width.
        {"none", "L", P(100, 50), 50.0f, -1},
        {"none", "L", P(0, 50), 0.0f, -1},
        {"none", "L", P(150, 50), 75.0f, -1},
        // No Y parameter: between the Y-axis limits 10 and 60, upwards.
        {"X", "", P(0, 100), -1, 10.0f},
        {"X", "", P(0, 0), -1, 60.0f},
        {"X", "", P(0, 25), -1, 47.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xName) + "/" + c.yName + " " + Str(c.point));
        Spec()->SetGraphSpec(SString(c.xName), SString(c.yName), kGraphTypeHistogram, 0, 20);
        Spec()->SetYAxisLimits(10.0f, 60.0f, false);
        Point q = c.point;
        float sx = 0, sy = 0;
        pane->FrameToScale(q, sx, sy);
        if (c.x >= 0) {
            EXPECT_FLOAT_EQ(sx, c.x);
        }
        if (c.y >= 0) {
            EXPECT_FLOAT_EQ(sy, c.y);
        }
    }
}

TEST_F(GGraphPaneTest, TheCoordinatesCaptionSpeaksOnlyForAPlottedPaneInsideItsFrame)
{
    // The window's caption asks this pane, at every pass of the loop.
    auto* caption = dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID(kGraphCoordinatesCaption));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetProvider(), pane);
    EXPECT_TRUE(caption->IsRepeater());
    // Not plotted yet: nothing, whatever the point.
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotNeeded);
    EXPECT_EQ(Caption(100, 50), "");
    DrawAndPlot();
    ASSERT_EQ(pane->GetPlotState(), kGraphPlotted);

    SString expected("(");
    Point mid = P(100, 50);
    float sx = 0, sy = 0;
    pane->FrameToScale(mid, sx, sy);
    expected.Append(sx, 0);
    expected.Append(", ");
    expected.Append(sy, 0);
    expected.Append(")");
    EXPECT_EQ(Caption(100, 50), Str(expected));
    EXPECT_NE(Caption(0, 0), "");
    // The right and bottom edges pass the caption's test but not the
    // descriptor's; outside, and for another caption, nothing.
    EXPECT_EQ(Caption(kGraphPaneWidth, 50), "");
    EXPECT_EQ(Caption(100, kGraphPaneHeight), "");
    EXPECT_EQ(Caption(-1, 50), "");
    EXPECT_EQ(Caption(100, 50, 'Othr'), "");
    // Invalidated: silent again until plotted.
    pane->InvalidateGraph();
    EXPECT_EQ(Caption(100, 50), "");
}

TEST_F(GGraphPaneTest, MemoryPressureTakesTheFormThatCanGo)
{
    struct Case {
        SInt32 picture, bitmap;   // sizes; 0: the form is missing
        SInt64 size;              // what GetSize answers
        bool pictureGoes, bitmapGoes;
    };
    const Case cases[] = {
        {70000, 60000, 70000, true, false},
        {64000, 10000, 10000, true, false},   // the size test is strict, the purge's is not
        {63999, 10000, 10000, false, true},
        {50000, 80000, 80000, false, true},
        {70000, 70000, 70000, true, false},
        {70000, 0, 0, false, false},
        {0, 80000, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture) + " / " + std::to_string(c.bitmap));
        pane->SetForms(c.picture > 0 ? new graphpanetest::SizedPicList(c.picture) : nullptr,
                       c.bitmap > 0 ? new graphpanetest::SizedBitmap(c.bitmap) : nullptr);
        pane->SetPurged(false);
        EXPECT_EQ(pane->GetSize(), c.size);
        pane->Purge(0);
        EXPECT_TRUE(pane->TestPurged());
        EXPECT_EQ(pane->GetPlotPicture() == nullptr, c.picture == 0 || c.pictureGoes);
        EXPECT_EQ(pane->GetPlotBitmap() == nullptr, c.bitmap == 0 || c.bitmapGoes);
    }
    pane->SetForms(nullptr, nullptr);
}

TEST_F(GGraphPaneTest, OptionFlagsChangeByModeWithoutReplotting)
{
    struct Case {
        UInt32 before;
        short mode;
        bool changed;
        UInt32 after;
    };
    const Case cases[] = {
        {0, 0, true, kGraphFlagSmoothing},
        {kGraphFlagSmoothing, 0, true, 0},
        {kGraphFlagSmoothing, 1, true, 0},
        {0, 1, false, 0},
        {0, 2, true, kGraphFlagSmoothing},
        {kGraphFlagSmoothing, 2, false, kGraphFlagSmoothing},
        {0, 3, false, 0},
        {kGraphFlagSmoothing, 7, false, kGraphFlagSmoothing},
    };
    DrawAndPlot();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " mode " + std::to_string(c.mode));
        Spec()->SetFlags(c.before | kGraphFlagOutliers);
        EXPECT_EQ(pane->ChangeSmoothing(c.mode), c.changed);
        EXPECT_EQ(Spec()->GetFlags(), c.after | kGraphFlagOutliers);
        EXPECT_EQ(pane->GetPlotState(), kGraphPlotted);
    }
    Spec()->SetFlags(kGraphFlagHighResolution);
    EXPECT_TRUE(pane->IsOptionSet(kGraphOptionHighResolution));
    EXPECT_FALSE(pane->IsOptionSet(kGraphOptionOutliers));
    EXPECT_TRUE(pane->ChangeOutliers(2));
    EXPECT_TRUE(pane->IsOptionSet(kGraphOptionOutliers));
    EXPECT_TRUE(pane->ChangeResolution(1));
    EXPECT_FALSE(pane->IsHighRes());
    EXPECT_FALSE(pane->IsOptionSet(4711));
}

TEST_F(GGraphPaneTest, AFailedPlotSwitchesToTheErrorGraphOnceAndTheGraphIsGivenBack)
{
    Spec()->SetFlags(kGraphFlagSmoothing);
    DrawAndPlot();
    ASSERT_EQ(pane->GetPlotState(), kGraphPlotted);
    const UInt32 flags = Spec()->GetFlags();   // with the axis-label flags of the axes picture

    TaskOutput failed;
    failed.code = kGraphPlotTask;
    failed.result = kTaskFailed;
    pane->TaskFinished(failed);
    EXPECT_EQ(pane->GetGraphType(), UInt32(kGraphTypeError));
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotNeeded);   // the error graph is plotted next
    // Saving again keeps the graph that failed first.
    Spec()->SetFlags(0);
    pane->SaveGraphSpec();
    // The error graph failing too ends the waiting.
    pane->TaskFinished(failed);
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotted);
    pane->RestoreGraphSpec();
    EXPECT_EQ(pane->GetGraphType(), UInt32(kGraphTypeDotPlot));
    EXPECT_EQ(Spec()->GetFlags(), flags);

    // A cancelled plot is plotted again, not shown as an error.
    TaskOutput cancelled;
    cancelled.code = kGraphPlotTask;
    cancelled.result = kTaskCancelled;
    pane->TaskFinished(cancelled);
    EXPECT_EQ(pane->GetGraphType(), UInt32(kGraphTypeDotPlot));
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotNeeded);

    // Another task's end is reported and changes nothing.
    TaskOutput other;
    other.code = 'Abcd';
    pane->TaskFinished(other);
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotNeeded);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("GGraphPane :: TaskFinished, id = Abcd"),
              std::string::npos);
}

TEST_F(GGraphPaneTest, ChangedPreferencesReplotOnlyTheGraphsThatFollowThem)
{
    struct Case {
        UInt32 type;
        UInt32 flags;
        bool replots;
    };
    const Case cases[] = {
        {kGraphTypeDotPlot, 0, true},
        {kGraphTypePolyChromatic, 0, true},
        {kGraphTypeContour, kGraphFlagOutliers, true},
        {kGraphTypeContour, 0, false},
        {kGraphTypeDensity, kGraphFlagOutliers, false},
        {kGraphTypeHistogram, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " flags " + std::to_string(c.flags));
        Spec()->SetGraphSpec(SString("X"), SString(c.type == kGraphTypeHistogram ? "" : "L"), c.type, c.flags, 20);
        pane->SetPlotState(kGraphPlotted);
        pane->PrefsChanged();
        EXPECT_EQ(pane->GetPlotState(), c.replots ? kGraphPlotNeeded : kGraphPlotted);
    }
}

TEST_F(GGraphPaneTest, AxisLabelsAndTheDefaultGateNameComeFromTheParameters)
{
    SString sx("old"), sy("old"), name;
    pane->GetShortAxesLabels(sx, sy);
    EXPECT_EQ(Str(sx), "X");
    EXPECT_EQ(Str(sy), "L");
    pane->GetDefaultObjectName(name);
    EXPECT_EQ(Str(name), "X, L");

    Spec()->SetGraphSpec(SString("X"), SString(""), kGraphTypeHistogram, 0, 20);
    pane->GetShortAxesLabels(sx, sy);
    EXPECT_EQ(Str(sy), "");
    pane->GetDefaultObjectName(name);
    EXPECT_EQ(Str(name), "X");
    SString lx, ly;
    pane->GetLongAxesLabels(lx, ly);
    EXPECT_EQ(Str(lx).find("X"), 0u);
}

TEST_F(GGraphPaneTest, EventsOnTheAxisWarnOncePerPaneAndTheWindowTextFollowsEachPlot)
{
    LPane* text = window->FindPaneByID(kGraphAxisWarningText);
    ASSERT_NE(text, nullptr);
    // Every n-th event of the population on the X axis: 2 % (exactly the
    // threshold: no warning), 10 %, 5 %, 0 %.
    struct Case {
        SInt32 every;
        bool eventsOnAxis;
        bool textShown;   // above 8 %
    };
    const Case cases[] = {{50, false, false}, {10, true, true}, {20, true, false}, {0, false, false}, {10, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.every);
        for (SInt32 i = 0; i < kGraphPaneEvents; ++i)
            x->SetShort(i, UInt16(c.every > 0 && i % c.every == 0 ? 0 : 20 + i % 200));
        pane->InvalidateGraph();
        DrawAndPlot();
        ASSERT_EQ(pane->GetPlotState(), kGraphPlotted);
        EXPECT_EQ(pane->EventsOnAxis(), c.eventsOnAxis);
        EXPECT_EQ(text->IsVisible(), c.textShown);
        Str255 descriptor;
        text->GetDescriptor(descriptor);
        EXPECT_EQ(PStr(descriptor), "Warning! More than 8% of events on the axis!");
    }
    EXPECT_TRUE(pane->AxisWarningShown());
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

TEST_F(GGraphPaneTest, AxesPictureIsRemadeForANewPlotSizeAndLeavesTheLabelFlagsSet)
{
    DrawAndPlot();
    ASSERT_NE(pane->GetPlotPicture(), nullptr);
    EXPECT_TRUE(Spec()->TestFlag(kGraphFlagHideXLabel));
    EXPECT_TRUE(Spec()->TestFlag(kGraphFlagHideYLabel));
    Pic* axes = pane->GetAxesPic();
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(pane->GetAxesPic(), axes);   // same size: kept
    const SInt16 before = axes->OriginalRect().right;
    // The enclosure asks for the axes before the pane draws itself anew.
    pane->ResizeFrameBy(20, 0, false);
    Pic* remade = pane->GetAxesPic();
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(remade->OriginalRect().right, before + 20);
    graphpanetest::WindowPixels drawn(*window);
    EXPECT_EQ(pane->GetLastFrame().right, kGraphPaneWidth + 20);
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotted);   // the picture is drawn to the new size
}

}  // namespace

namespace {

TEST_F(GGraphPaneTest, TheSampleIsLockedAgainstPurgingOnlyWhileThePlotReadsItsEvents)
{
    EXPECT_FALSE(static_cast<SPurgeableObject*>(sample)->IsLocked());
    DrawAndPlot();
    ASSERT_EQ(pane->GetPlotState(), kGraphPlotted);
    EXPECT_TRUE(pane->lockedWhilePlotting);
    EXPECT_FALSE(static_cast<SPurgeableObject*>(sample)->IsLocked());
}

}  // namespace

namespace {

TEST_F(GGraphPaneTest, AChangeWhileThePlotRunsMakesThatPlotStaleAndTheNextDrawingReplots)
{
    pane->onPlotting = [this] {
        pane->onPlotting = nullptr;
        pane->InvalidateGraph();
    };
    graphpanetest::WindowPixels queued(*window);
    ASSERT_EQ(pane->GetPlotState(), kGraphPlotQueued);
    // Hidden, so that no drawing during the pass queues the next plot.
    window->Hide();
    gTaskManager->DoTasks(false);
    EXPECT_EQ(pane->plots, 1);
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotNeeded);
    window->Show();
    DrawAndPlot();
    EXPECT_EQ(pane->plots, 2);
    EXPECT_EQ(pane->GetPlotState(), kGraphPlotted);
    EXPECT_NE(pane->GetPlotPicture(), nullptr);
}

}  // namespace
