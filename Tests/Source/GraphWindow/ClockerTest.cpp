// The clocker on graph windows of a real file: the clock's geometry, the
// scale fractions against the graph's window, spoke, pivot and handle
// drags with the injected mouse (each pushed to the graph, which replots),
// adding and removing parameters, Cancel, Clear, clipboard paste checks and
// a picture of the dialog (<build>/screenshots/clocker-dialog.png).
// Skipped without the real test data.
#include "Source/UI/GraphWindow/Clocker.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// Name of the real data file, looked up in the fcs folder under the test data directory. If the
// directory or the file is absent, OpenGraph returns false and the test leaves early.
constexpr const char* kClockerTestFile = "Data001.fcs";

// Fixture that gives a test a real sample, a half-file population, its open graph window and, on
// demand, a Clocker over that window's graph pane. A test runs OpenGraph first, then Open, because
// the dialog takes the node and the pane that OpenGraph creates. Drags go through the headless
// event pump and the dialog's own click handling. Results are read twice, from the dialog's
// working copy and from the node's graph specification, so a change that stays in the dialog
// without reaching the graph is noticed.
class ClockerTest : public graphpanetest::GraphWindowFixture {
protected:
    void SetUp() override
    {
        GraphWindowFixture::SetUp();
        // Fresh doubles for every service but the graph windows, which stay real.
        InstallServiceDoubles();
        // Registered after the doubles, so that the last graph window service installed is the
        // fixture's own. With the two calls swapped, a later installation could take its place.
        GraphWindowService::Install(&GraphWindows());
        // Prepared answers, recorded notices and the clipboard outlive a single test. What an
        // earlier test left would otherwise be consumed by the next dialog, or would upset checks
        // such as exactly one notice.
        StDialogHandler::ClearPreparedAnswers();
        TheNotificationDouble().Reset();
        UScrap::ClearData();
    }
    void TearDown() override
    {
        // The dialog was built on the node and the graph pane, so it goes before the base class
        // takes those down.
        mDialog.reset();
        GraphWindowFixture::TearDown();
    }
    void ReleaseDocuments() override
    {
        // The root node was created with a pointer to the workspace, so it is deleted while the
        // workspace still exists. It is null when OpenGraph returned before creating it, for
        // instance without the data file.
        if (mRoot != nullptr) mRoot->Delete();
        mWorkspace.reset();
    }
    void RestoreServices() override
    {
        StDialogHandler::ClearPreparedAnswers();
        // Drag clears these itself, but a test that stops in the middle could leave the button
        // down or a callback installed, and the next test would start with a mouse press in
        // progress.
        Pump().onPump = nullptr;
        Pump().button = false;
        Pump().modifiers = 0;
    }

    // The first half of the file's events in a graph window, plotted; false
    // without the data.
    bool OpenGraph()
    {
        if (RealDataDir().empty()) return false;
        const std::string path = RealDataDir() + "/fcs/" + kClockerTestFile;
        if (!std::filesystem::exists(path)) return false;
        mWorkspace = std::make_unique<FWorkspace>();
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        mSample = new FSample(spec, mWorkspace.get());
        mRoot = new FSampleNode(mSample, SString(kClockerTestFile), mWorkspace.get());
        mWorkspace->GetSampleMgr()->Add(mSample);
        // The tests need a third parameter beyond the two plotted ones to add as a spoke, so a
        // file with fewer than three counts as missing data.
        if (mSample->Reload(true) != 0 || mSample->GetNParms() < 3) return false;
        mSample->MakeGateMgr();
        if (mSample->GetGateMgr()->Load() != noErr) return false;
        FEventNumberGate* gate = mSample->GetGateMgr()->MakeEventGate();
        // Event numbers start at 0, so the upper bound is one less than half the row count: 10000
        // events give the bounds 0 and 4999.
        gate->SetGateBounds(0, mSample->GetNRows() / 2 - 1);
        mNode = mRoot->CreatePopulationNode(SString("Half"), mRoot, gate->GetGateBit());
        mRoot->AddPopulationNode(mNode, mRoot);
        gate->SetPopulation(mNode);
        mNode->Open();
        mWindow = dynamic_cast<GGraphWindow*>(mNode->GetWindow(1));
        if (mWindow == nullptr) return false;
        PlotNow();
        // A window alone is not enough. Several tests check that an edit takes the pane out of the
        // plotted state, which means something only if it was plotted to begin with.
        return mWindow->GetGraphPane()->GetPlotState() == kGraphPlotted;
    }
    void PlotNow()
    {
        // Drawing a pane that needs a plot puts the plot in the task queue, and DoTasks then runs
        // it, so drawing comes first in each round. The loop ends as soon as the pane is plotted.
        // The limit of four rounds turns a plot that does not finish into a failed check in the
        // caller instead of an endless loop.
        for (int i = 0; i < 4 && mWindow->GetGraphPane()->GetPlotState() != kGraphPlotted; ++i) {
            mWindow->UpdatePort();
            graphpanetest::WindowPixels drawn(*mWindow);
            gTaskManager->DoTasks(false);
        }
    }
    // Looked up through the node at each use, not kept in a member, so a check reads what the node
    // holds for this pane after the dialog's latest push.
    GraphSpec* NodeSpec() { return mNode->GetGraphSpec(mWindow->GetGraphPane()); }
    void Open() { mDialog = std::make_unique<Clocker>(mNode, mWindow->GetGraphPane()); }
    SString ParmName(SInt32 i) { return mSample->GetParmNoLoad(i)->Name(); }
    // The menu item of parameter i.
    SInt32 MenuItemOf(SInt32 i)
    {
        // Items are found by the parameter's descriptor, not by its name, since that is the text
        // searched for in the menu. The dialog must be open. The result is 0 when there is no such
        // menu, and callers that need a real item test for more than 1.
        SString descriptor;
        mSample->GetParmNoLoad(i)->GetDescriptor(descriptor);
        auto* menu = dynamic_cast<SPopupMenu*>(mDialog->GetDialog()->FindPaneByID('Parm'));
        return menu != nullptr ? SInt32(menu->Find(descriptor)) : 0;
    }

    // A point of a pane of the dialog (pane coordinates) on the screen.
    Point Global(LPane* pane, Point inPane)
    {
        // The given point counts from the pane's top left corner, while the pane's local
        // coordinates may start elsewhere, so the frame's origin is added before the two
        // conversions from local to port and from port to screen.
        Rect frame;
        pane->CalcLocalFrameRect(frame);
        Point p{SInt16(inPane.v + frame.top), SInt16(inPane.h + frame.left)};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return p;
    }
    // Presses at from in the pane, moves to to in four steps, lets go there.
    void Drag(LPane* pane, Point from, Point to, EventModifiers modifiers = 0)
    {
        // Five points, start and end included, with integer steps: a move from 0 to 10 passes
        // through 0, 2, 5, 7 and 10. They are shared pointers because the pump callback holds on
        // to them as well.
        auto where = std::make_shared<std::vector<Point>>();
        for (int k = 0; k <= 4; ++k)
            where->push_back(Global(pane, Point{SInt16(from.v + (to.v - from.v) * k / 4),
                                                SInt16(from.h + (to.h - from.h) * k / 4)}));
        auto pumps = std::make_shared<size_t>(0);
        Pump().modifiers = modifiers;
        Pump().button = true;
        Pump().mouse = where->front();
        Pump().onPump = [where, pumps](HeadlessEventPump& p) {
            // Every point lasts three pumps, so that tracking code which pumps more than once for
            // a mouse position still sees all of them. Pumps 0 to 14 cover the five points with
            // the button down. From pump 15 on the button is up and the mouse rests on the last
            // point, which is where the release happens.
            const size_t i = (*pumps)++ / 3;
            p.mouse = (*where)[std::min(i, where->size() - 1)];
            p.button = i < where->size();
        };
        // Presses are 60 ticks, one second, apart, so that two drags starting at the same place do
        // not look like a double click.
        mWhen += 60;
        EventRecord e{};
        e.what = mouseDown;
        e.when = mWhen;
        e.where = where->front();
        e.modifiers = modifiers;
        // The tracking runs inside this call and ends when the callback reports the button up. The
        // pump is therefore prepared before the call and reset after it.
        mDialog->GetDialog()->ClickInContent(e);
        Pump().onPump = nullptr;
        Pump().button = false;
        Pump().modifiers = 0;
    }
    Point Knob(SInt32 i, const ParameterTransformation& t)
    {
        const Clocker::ClockGeometry g = ClockGeometryOfDialog();
        (void)i;
        // Vertical coordinates grow downwards, so a positive Y factor is subtracted from the
        // centre. Both offsets are cut towards zero: with radius 119 a factor of 0.5 gives 59
        // pixels and -0.5 gives -59.
        return Point{SInt16(g.v - SInt32(std::trunc(g.radius * double(t.YFactor)))),
                     SInt16(g.h + SInt32(std::trunc(g.radius * double(t.XFactor))))};
    }
    // Computed from the pane's actual size, so the drags still hit their targets if the dialog's
    // layout changes.
    Clocker::ClockGeometry ClockGeometryOfDialog()
    {
        SDimension16 size;
        mDialog->ClockPane()->GetFrameSize(size);
        return Clocker::GetClockDimensions(size.width, size.height);
    }
    // The length is passed explicitly, so the text's terminating zero is not part of the data and
    // an empty string is given as length 0.
    void PutClipboardText(const std::string& text) { UScrap::SetData('TEXT', text.data(), SInt32(text.size()), true); }

    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSample = nullptr;
    FSampleNode* mRoot = nullptr;
    FPopulationNode* mNode = nullptr;
    GGraphWindow* mWindow = nullptr;
    std::unique_ptr<Clocker> mDialog;
    UInt32 mWhen = 1000;
};

// A macro and not a function, because leaving the test has to happen in the test's own body: a
// return inside a helper would end the helper and let the test run on with null pointers. The
// do-while makes it a single statement that takes a semicolon.
#define CLOCKER_OPEN_OR_SKIP()                                        \
    do {                                                              \
        if (!OpenGraph()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");       \
    } while (0)

TEST(ClockerGeometryTest, RadiusAndCentreFollowThePaneSize)
{
    struct Case {
        // Pane width and height, then the expected radius and centre. The first two rows swap the
        // sides and keep the radius, since it follows the smaller side. An empty pane must give
        // zeros.
        SInt32 w, h, r, cx, cy;
    } cases[] = {
        {400, 300, 119, 261, 134},   // 239.99999999999997 truncates to 239 before halving
        {300, 400, 119, 166, 139},
        {250, 150, 59, 178, 66},     // 0.8 itself would give 60
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Clocker::ClockGeometry g = Clocker::GetClockDimensions(c.w, c.h);
        EXPECT_EQ(g.radius, c.r) << c.w << "x" << c.h;
        EXPECT_EQ(g.h, c.cx) << c.w << "x" << c.h;
        EXPECT_EQ(g.v, c.cy) << c.w << "x" << c.h;
    }
}

TEST(ClockerGeometryTest, ColoursCycleAndPivotsStayInsideTheOpenInterval)
{
    EXPECT_EQ(Clocker::ParameterColor(0).blue, 65535);
    // The colours repeat after eight parameters, so a ninth spoke shares the first one's colour
    // and no index in a long list is without one.
    for (SInt32 i = 0; i < 8; ++i) {
        const RGBColor a = Clocker::ParameterColor(i), b = Clocker::ParameterColor(i + 8);
        EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue) << i;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pivots at or beyond 0 and 1 are moved just inside, because bending divides by the pivot
    // below it and by one minus the pivot above it. NaN needs its own answer, 0.5, since every
    // ordered comparison with NaN is false and a plain range check would let it through.
    struct Case {
        float in, out;
    } cases[] = {{0.0f, Clocker::kPivotEpsilon}, {1.0f, 1 - Clocker::kPivotEpsilon}, {0.4f, 0.4f}, {-2.0f, Clocker::kPivotEpsilon}, {nan, 0.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Clocker::LimitPivot(c.in), c.out) << c.in;
}

// The arithmetic the dialog edits: each value bent so that its own pivot
// lands on the global one, summed along every spoke, then placed in the
// window and kept inside the grid.
TEST(ClockerTransformationTest, BentValuesSumAlongTheSpokesIntoTheWindow)
{
    // X factor, Y factor and own pivot of three parameters. The global pivot in the calls below is
    // 0.4, so a value v at or under its own pivot p becomes v x 0.4 / p: 0.1 with pivot 0.2 gives
    // 0.2.
    const ParameterTransformation spokes[3] = {{1, -0.5f, 0.2f}, {-0.5f, 1, 0.5f}, {0.5f, 0.5f, 0.8f}};
    struct Case {
        const char* name;
        float values[3];
        float xMin, xMax, yMin, yMax;
        // Expected position as a fraction of the window. In the first row X sums to 0.2, and (0.2
        // + 0.5) / 2 is 0.35. In the third X sums to 1.5 in a window ending at 0.5 and is held at
        // 0.999, not 1, while a sum below the window is held at 0.
        float x, y;
    } cases[] = {
        // bent to 0.2, 0.4, 0.4: X = 0.2 - 0.2 + 0.2, Y = -0.1 + 0.4 + 0.2
        {"below and at the pivots", {0.1f, 0.5f, 0.8f}, -0.5f, 1.5f, -0.5f, 1.5f, 0.35f, 0.5f},
        // bent to 0.4, 1, 0: a value above its pivot goes 0.4 + (v - p) x 0.6 / (1 - p)
        {"above a pivot, negative sum", {0.2f, 1.0f, 0.0f}, -1, 1, -1, 1, 0.45f, 0.9f},
        {"beyond the window", {1, 0, 1}, 0, 0.5f, 0, 0.5f, 0.999f, 0},
        {"below the window", {0, 1, 0}, 0, 1, 0, 1, 0, 0.999f},
    };
    for (const Case& c : cases) {
        // Started at -1, a value no row expects, so an output left unwritten shows up as a
        // failure.
        float x = -1, y = -1;
        GraphSpec::GetScaledTransValue(c.values, 3, 0.4f, c.xMin, c.xMax, c.yMin, c.yMax, spokes, x, y);
        EXPECT_NEAR(x, c.x, 1e-5) << c.name;
        EXPECT_NEAR(y, c.y, 1e-5) << c.name;
    }
    // The graph settings' own form takes their pivot, window and spokes in axis order.
    GraphSpec spec;
    // The two axis names come first and the third is inserted behind them, so that names and
    // spokes match by index. The expected result is that of the second row above, with the same
    // pivot, window and spokes.
    spec.SetGraphSpec(SString("A"), SString("B"), kGraphTypeDotPlot, 0, 20);
    spec.GetAxisNames().InsertItemAt(2, SString("C"));
    ASSERT_TRUE(spec.SetTransformPivot(0.4f));
    spec.SetTransformations(spokes, 3);
    ASSERT_TRUE(spec.SetTransformMinMax(-1, 1, -1, 1));
    float x = 0, y = 0;
    spec.GetTransValue(cases[1].values, 3, x, y);
    EXPECT_NEAR(x, 0.45f, 1e-5);
    EXPECT_NEAR(y, 0.9f, 1e-5);
}

TEST_F(ClockerTest, PlainGraphOpensWithTwoSpokesAndTheFullWindow)
{
    CLOCKER_OPEN_OR_SKIP();
    ASSERT_FALSE(NodeSpec()->UsesTransformedParms());
    Open();
    const float a = mDialog->WorkingSpec().GetTransformPivot();
    const auto& t = mDialog->Transformations();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].XFactor, 1.0f);
    EXPECT_EQ(t[0].YFactor, 0.0f);
    EXPECT_EQ(t[1].XFactor, 0.0f);
    EXPECT_EQ(t[1].YFactor, 1.0f);
    // Each parameter's own pivot starts at the global one, where the bending changes nothing: v x
    // a / p is v when p equals a. A freshly opened dialog therefore describes the same picture as
    // the plain graph.
    EXPECT_EQ(t[0].Pivot, a);
    // The four fractions are X low, X high, Y low and Y high, measured along the range from the
    // sum of the negative factors to the sum of the positive ones.
    const float* f = mDialog->ScaleFractions();
    EXPECT_FLOAT_EQ(f[0], 0);
    EXPECT_FLOAT_EQ(f[1], 1);
    EXPECT_FLOAT_EQ(f[2], 0);
    EXPECT_FLOAT_EQ(f[3], 1);
    // Opening pushes nothing: the graph is as it was.
    EXPECT_FALSE(NodeSpec()->UsesTransformedParms());
    EXPECT_EQ(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted);
}

TEST_F(ClockerTest, AWindowOnlyTransformationOpensWithASpokePerAxis)
{
    CLOCKER_OPEN_OR_SKIP();
    GraphSpec* spec = NodeSpec();
    spec->ClearTransformations();
    // Setting a window is enough to make the graph count as transformed, although it has no
    // spokes. The dialog has to supply one for each axis. As each axis then has a single factor of
    // 1, its range is 0 to 1 and the fractions equal the window's own numbers.
    ASSERT_TRUE(spec->SetTransformMinMax(0.2f, 0.8f, 0, 1));
    ASSERT_TRUE(spec->UsesTransformedParms());
    ASSERT_EQ(spec->GetTransformations()->GetCount(), 0);
    Open();
    const auto& t = mDialog->Transformations();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].XFactor, 1.0f);
    EXPECT_EQ(t[1].YFactor, 1.0f);
    EXPECT_NEAR(mDialog->ScaleFractions()[0], 0.2f, 1e-6);
    EXPECT_NEAR(mDialog->ScaleFractions()[1], 0.8f, 1e-6);
}

TEST_F(ClockerTest, ScaleFractionsAndTheGraphWindowConvertBothWays)
{
    CLOCKER_OPEN_OR_SKIP();
    struct Case {
        const char* name;
        std::vector<ParameterTransformation> vectors;
        float xLow, xHigh, yLow, yHigh;
        float xMin, xMax, yMin, yMax;
        bool roundTrip;   // the fractions come back as set
    };
    // In the second case X runs from -0.5 to 1, and a low Y fraction of 0.5 gives -0.5 + 0.5 x 1.5
    // = 0.25. In the third both handles stand at 0.5, so the upper end is pushed to 0.6 and the
    // fractions cannot come back as set. In the last the X factors sum to zero, and the substitute
    // range of 0.1 avoids a division by zero on the way back.
    const Case cases[] = {
        {"non-negative X: 0.2 and 0.7 of the positive sum",
         {{1, 0, 0.25f}, {0, 1, 0.25f}, {0.5f, 0.5f, 0.25f}}, 0.2f, 0.7f, 0, 1, 0.3f, 1.05f, 0, 1.5f, true},
        {"negative factors widen the range below zero",
         {{1, -0.5f, 0.25f}, {-0.5f, 1, 0.25f}}, 0, 1, 0.5f, 1, -0.5f, 1, 0.25f, 1, true},
        {"coinciding handles keep a 0.1 window",
         {{1, 0, 0.25f}, {0, 1, 0.25f}}, 0.5f, 0.5f, 0, 1, 0.5f, 0.6f, 0, 1, false},
        {"no X factor at all: the range is 0.1 wide",
         {{0, 1, 0.25f}, {0, 0.5f, 0.25f}}, 0, 1, 0, 1, 0, 0.1f, 0, 1.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphSpec* spec = NodeSpec();
        SStringArray& names = spec->GetAxisNames();
        // Keeps the two axis names and drops what the previous case added. The loop then appends
        // names until there is one for each spoke, since the two lists are matched by position.
        names.RemoveItemsAfter(1);
        for (size_t i = 2; i < c.vectors.size(); ++i) names.InsertItemAt(names.GetCount(), ParmName(SInt32(i)));
        // Also clears the window left by the previous case, which would otherwise feed the
        // fractions of the newly opened dialog.
        spec->ClearTransformations();
        spec->SetTransformations(c.vectors.data(), SInt32(c.vectors.size()));
        Open();
        ASSERT_EQ(mDialog->Transformations().size(), c.vectors.size());
        mDialog->SetScaleFractions(c.xLow, c.xHigh, c.yLow, c.yHigh);
        mDialog->SetAxisBoundsFromUI();
        float xMin, xMax, yMin, yMax;
        mDialog->WorkingSpec().GetTransformMinMax(xMin, xMax, yMin, yMax);
        EXPECT_NEAR(xMin, c.xMin, 1e-6);
        EXPECT_NEAR(xMax, c.xMax, 1e-6);
        EXPECT_NEAR(yMin, c.yMin, 1e-6);
        EXPECT_NEAR(yMax, c.yMax, 1e-6);
        // Overwrites the fractions with impossible values, so the checks below can pass only if
        // loading works them out again from the window.
        mDialog->SetScaleFractions(-1, -1, -1, -1);
        mDialog->LoadCurrentValuesToGraphs();
        const float* f = mDialog->ScaleFractions();
        if (c.roundTrip) {
            EXPECT_NEAR(f[0], c.xLow, 1e-6);
            EXPECT_NEAR(f[1], c.xHigh, 1e-6);
            EXPECT_NEAR(f[2], c.yLow, 1e-6);
            EXPECT_NEAR(f[3], c.yHigh, 1e-6);
        } else {
            EXPECT_NEAR(f[1] - f[0], 0.1f, 1e-6);
        }
        // Released before the next case rewrites the names and spokes of the specification this
        // dialog was opened on.
        mDialog.reset();
    }
}

TEST_F(ClockerTest, SpokeDragsChangeTheGraphWhichReplots)
{
    CLOCKER_OPEN_OR_SKIP();
    Open();
    const Clocker::ClockGeometry g = ClockGeometryOfDialog();
    const SInt32 r = g.radius;
    // Half a radius in whole pixels can fall short of 0.5 by up to 1 / (2r). That stays within the
    // 0.01 tolerance used below only for a radius above 50: 25 of 51 pixels is 0.490.
    ASSERT_GT(r, 50);
    struct Case {
        const char* name;
        SInt32 parameter;
        Point to;   // in pane coordinates
        EventModifiers modifiers;
        float x, y;   // the spoke afterwards
    };
    // The cases run in order on one dialog, so the third starts from where the first left
    // parameter 0. Its expected factors are placeholders, as a Shift drag is checked by the two
    // factors having equal size.
    const Case cases[] = {
        {"inside the circle", 0, Point{SInt16(g.v - r / 2), SInt16(g.h + r / 2)}, 0, 0.5f, 0.5f},
        // Beyond the circle the knob stays on it in the mouse's direction.
        {"beyond the circle", 1, Point{SInt16(g.v), SInt16(g.h - 2 * r)}, 0, -1, 0},
        // Shift pins to 45 degrees: a point a little off the diagonal.
        {"with Shift", 0, Point{SInt16(g.v - r / 4), SInt16(g.h + r / 4 + 6)}, shiftKey, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterTransformation before = mDialog->Transformations()[size_t(c.parameter)];
        // The press must land on the knob's present position, so it is computed from the spoke as
        // it stands now and not from its starting value.
        Drag(mDialog->ClockPane(), Knob(c.parameter, before), c.to, c.modifiers);
        const ParameterTransformation after = mDialog->Transformations()[size_t(c.parameter)];
        if (c.modifiers & shiftKey) {
            EXPECT_NEAR(std::fabs(after.XFactor), std::fabs(after.YFactor), 1e-6) << after.XFactor << " " << after.YFactor;
        } else {
            EXPECT_NEAR(after.XFactor, c.x, 0.01);
            EXPECT_NEAR(after.YFactor, c.y, 0.01);
        }
        // A spoke may reach the circle but not pass it, whichever way it was dragged. The small
        // allowance covers rounding in the two factors.
        EXPECT_LE(std::hypot(after.XFactor, after.YFactor), 1.0f + 1e-6);
        EXPECT_EQ(after.Pivot, before.Pivot);
        // The graph has it and plots again.
        const SwappableParmTransArray* v = NodeSpec()->GetTransformations();
        ASSERT_GT(v->GetCount(), c.parameter);
        EXPECT_EQ((*v)[c.parameter].XFactor, after.XFactor);
        EXPECT_TRUE(NodeSpec()->UsesTransformedParms());
        // The push invalidates the plot, and nothing has run the task queue yet. PlotNow brings
        // the pane back to plotted, without which this check would pass trivially in the next
        // case.
        EXPECT_NE(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted);
        PlotNow();
        EXPECT_EQ(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted);
    }
    // The window follows the new factor sums.
    float xMin, xMax, yMin, yMax;
    NodeSpec()->GetTransformMinMax(xMin, xMax, yMin, yMax);
    const auto& t = mDialog->Transformations();
    float nx = 0, px = 0;
    // Negative factors make up the lower end and the others the upper end. The handles were not
    // touched, so the window must span the whole range. A zero factor goes to the upper sum and
    // adds nothing.
    for (const auto& v : t) (v.XFactor < 0 ? nx : px) += v.XFactor;
    EXPECT_NEAR(xMin, nx, 1e-5);
    EXPECT_NEAR(xMax, px, 1e-5);
}

TEST_F(ClockerTest, PivotAndHandleDragsKeepTheirLimits)
{
    CLOCKER_OPEN_OR_SKIP();
    Open();
    const Clocker::ClockGeometry g = ClockGeometryOfDialog();
    const SInt32 r = g.radius;
    SDimension16 size;
    mDialog->ClockPane()->GetFrameSize(size);
    const float a = mDialog->WorkingSpec().GetTransformPivot();
    // Radius of the pivot circle in pixels. The presses grab it to the right of the centre, well
    // inside the knob of the first parameter, which sits at the full radius on the same line.
    const SInt32 pr = SInt32(std::trunc(float(r) * a));

    // Released outside the clock: the pivot stays and nothing is pushed.
    Drag(mDialog->ClockPane(), Point{SInt16(g.v), SInt16(g.h + pr)}, Point{SInt16(g.v), SInt16(g.h - r - 20)});
    EXPECT_EQ(mDialog->WorkingSpec().GetTransformPivot(), a);
    EXPECT_FALSE(NodeSpec()->UsesTransformedParms());
    // Released inside: the pivot is the distance over the radius.
    Drag(mDialog->ClockPane(), Point{SInt16(g.v), SInt16(g.h + pr)}, Point{SInt16(g.v), SInt16(g.h + r / 2)});
    EXPECT_NEAR(mDialog->WorkingSpec().GetTransformPivot(), float(r / 2) / float(r), 1e-6);
    EXPECT_NEAR(NodeSpec()->GetTransformPivot(), float(r / 2) / float(r), 1e-6);
    // At the centre the pivot stays above zero.
    Drag(mDialog->ClockPane(), Point{SInt16(g.v), SInt16(g.h + r / 2)}, Point{SInt16(g.v), SInt16(g.h)});
    EXPECT_GT(NodeSpec()->GetTransformPivot(), 0.0f);

    // The X low handle pushed past the high one stops 0.1 before it.
    const SInt32 bx = (size.height - g.v - r) / 2;
    const SInt16 xBandV = SInt16(size.height - bx);
    Drag(mDialog->ClockPane(), Point{xBandV, SInt16(g.h - r)}, Point{xBandV, SInt16(g.h + r + 30)});
    const float* f = mDialog->ScaleFractions();
    EXPECT_GE(f[1] - f[0], 0.1f - 1e-6);
    EXPECT_NEAR(f[0], 0.9f, 0.01);
    float xMin, xMax, yMin, yMax;
    NodeSpec()->GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_NEAR(xMin, f[0], 1e-6);   // one positive X factor of 1
    // The Y high handle dragged out of its band snaps back and applies nothing.
    const SInt32 by = (g.h - r) / 2;
    const float yHighBefore = f[3];
    Drag(mDialog->ClockPane(), Point{SInt16(g.v - r), SInt16(by)}, Point{SInt16(g.v), SInt16(g.h)});
    EXPECT_EQ(mDialog->ScaleFractions()[3], yHighBefore);
    NodeSpec()->GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_FLOAT_EQ(yMax, 1);
    // Inside the band it moves down, to no less than 0.1 above the low one.
    Drag(mDialog->ClockPane(), Point{SInt16(g.v - r), SInt16(by)}, Point{SInt16(g.v + r + 5), SInt16(by)});
    EXPECT_GE(mDialog->ScaleFractions()[3], 0.1f - 1e-6);
    EXPECT_NEAR(mDialog->ScaleFractions()[3], 0.1f, 0.01);
    NodeSpec()->GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_NEAR(yMax, mDialog->ScaleFractions()[3], 1e-6);

    // A histogram pivot follows the mouse along its strip.
    SDimension16 hs;
    mDialog->HistoPane()->GetFrameSize(hs);
    const float p0 = mDialog->Transformations()[1].Pivot;
    // Two parameters share the pane's height, one strip each, and the second has the lower strip,
    // whose middle is at strip + strip / 2. Across the strip the position divided by the width is
    // the pivot, so three quarters of the width means 0.75.
    const SInt32 strip = hs.height / 2;
    Drag(mDialog->HistoPane(), Point{SInt16(strip + strip / 2), SInt16(std::trunc(hs.width * p0))},
         Point{SInt16(strip + strip / 2), SInt16(hs.width * 3 / 4)});
    EXPECT_NEAR(mDialog->Transformations()[1].Pivot, 0.75f, 0.01);
    EXPECT_NEAR((*NodeSpec()->GetTransformations())[1].Pivot, 0.75f, 0.01);
    // Leaving the strip cancels.
    const float p1 = mDialog->Transformations()[1].Pivot;
    // The release point lies in the first parameter's strip. The drag must neither move the second
    // pivot nor hand the movement to the first.
    Drag(mDialog->HistoPane(), Point{SInt16(strip + strip / 2), SInt16(std::trunc(hs.width * p1))},
         Point{SInt16(strip / 2), SInt16(hs.width / 4)});
    EXPECT_EQ(mDialog->Transformations()[1].Pivot, p1);
}

TEST_F(ClockerTest, ParameterMenuAddsAndRemovesSpokesAndCancelRestoresTheGraph)
{
    CLOCKER_OPEN_OR_SKIP();
    // An independent copy taken before the dialog opens, against which the state after Cancel is
    // compared.
    GraphSpec backup(NodeSpec(), nullptr);
    Open();
    const SInt32 third = MenuItemOf(2);
    // Rules out both 0, for a descriptor that was not found, and item 1, which stands for no
    // parameter.
    ASSERT_GT(third, 1);
    mDialog->DoParameterMenu(third);
    ASSERT_EQ(mDialog->Transformations().size(), 3u);
    EXPECT_EQ(mDialog->Transformations()[2].XFactor, 0.5f);
    EXPECT_EQ(mDialog->Transformations()[2].YFactor, 0.5f);
    ASSERT_EQ(NodeSpec()->GetAxisNames().GetCount(), 3);
    EXPECT_TRUE(NodeSpec()->GetAxisNames()[2]->IsEqual(ParmName(2)));
    EXPECT_TRUE(NodeSpec()->UsesTransformedParms());
    // Chosen again it goes; with two left, choosing one changes nothing.
    mDialog->DoParameterMenu(third);
    EXPECT_EQ(mDialog->Transformations().size(), 2u);
    EXPECT_EQ(NodeSpec()->GetAxisNames().GetCount(), 2);
    mDialog->DoParameterMenu(MenuItemOf(0));
    EXPECT_EQ(mDialog->Transformations().size(), 2u);
    // Item 1 and an unknown parameter change nothing either.
    mDialog->DoParameterMenu(1);
    EXPECT_EQ(mDialog->Transformations().size(), 2u);

    // Added again and followed by a spoke drag, so Cancel has both an extra axis name and changed
    // factors to undo. The check that the specification differs from the copy keeps the later
    // comparison from passing for lack of any edit.
    mDialog->DoParameterMenu(third);
    const Clocker::ClockGeometry g = ClockGeometryOfDialog();
    Drag(mDialog->ClockPane(), Knob(0, mDialog->Transformations()[0]), Point{SInt16(g.v + 20), SInt16(g.h + 30)});
    ASSERT_FALSE(NodeSpec()->IsEqual(&backup));
    mDialog->ListenToMessage('Cncl', nullptr);
    EXPECT_TRUE(mDialog->IsDone());
    EXPECT_TRUE(NodeSpec()->IsEqual(&backup));
    EXPECT_FALSE(NodeSpec()->UsesTransformedParms());
    EXPECT_EQ(NodeSpec()->GetAxisNames().GetCount(), 2);
    EXPECT_EQ(NodeSpec()->GetFlags(), backup.GetFlags());
}

TEST_F(ClockerTest, ClearingGivesBackAPlainGraphWithThePreferencesAxes)
{
    CLOCKER_OPEN_OR_SKIP();
    // Copies of the names, since the specification they come from is edited and cleared further
    // down.
    const SString x = NodeSpec()->GetXAxisName(), y = NodeSpec()->GetYAxisName();
    Open();
    mDialog->DoParameterMenu(MenuItemOf(2));
    // Destroying the dialog without Cancel leaves the edit in the graph, and the rest of the test
    // needs that transformed graph.
    mDialog.reset();
    ASSERT_TRUE(NodeSpec()->UsesTransformedParms());
    // The window offers Clear only for a transformed graph.
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    // The same four-character code serves as the command and as the ID of the button's pane, so it
    // is used both to ask for the status and to find the control.
    mWindow->FindCommandStatus('ClcC', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    // The window shows its clocker buttons instead of the axis pop-ups.
    EXPECT_TRUE(mWindow->FindPaneByID('ClcC')->IsVisible());
    EXPECT_TRUE(mWindow->FindPaneByID('Clck')->IsVisible());
    EXPECT_FALSE(mWindow->FindPaneByID('pop1')->IsVisible());
    // The three-parameter projection plots.
    PlotNow();
    ASSERT_EQ(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted);
    mWindow->UpdatePort();
    graphpanetest::WindowPixels shown(*mWindow);
    Rect plot;
    mWindow->GetGraphPane()->CalcPortFrameRect(plot);
    // The plotted state says only that the plot finished. Counting marked pixels inside the plot
    // frame also catches a projection whose events all fell outside the window.
    EXPECT_GT(shown.CountIn(plot, graphpanetest::IsMarked), 200) << "empty projection";
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "clocker-projected-graph.png").string().c_str()));
    auto* clear = dynamic_cast<LControl*>(mWindow->FindPaneByID('ClcC'));
    ASSERT_NE(clear, nullptr);
    // Clicking the control tests the whole way from the button through the window to the graph,
    // not just the clearing itself.
    clear->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_FALSE(NodeSpec()->UsesTransformedParms());
    EXPECT_FALSE(mWindow->FindPaneByID('ClcC')->IsVisible());
    EXPECT_TRUE(mWindow->FindPaneByID('pop1')->IsVisible());
    EXPECT_EQ(NodeSpec()->GetAxisNames().GetCount(), 2);
    EXPECT_TRUE(NodeSpec()->GetXAxisName().IsEqual(x));
    EXPECT_TRUE(NodeSpec()->GetYAxisName().IsEqual(y));
    // Factory preferences show ticks, labels and numbers.
    EXPECT_EQ(NodeSpec()->GetFlags() & 0x3F00u, 0u);
    mWindow->FindCommandStatus('ClcC', enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);
    mWindow->FindCommandStatus('Clck', enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    PlotNow();
    EXPECT_EQ(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted);
}

TEST_F(ClockerTest, PasteTakesOnlyUsableGraphDescriptions)
{
    CLOCKER_OPEN_OR_SKIP();
    Open();
    // A third spoke makes the copied description one that differs from the plain graph, so a
    // successful paste can be told from no paste at all.
    mDialog->DoParameterMenu(MenuItemOf(2));
    mDialog->CopySpec();
    std::string good;
    ASSERT_TRUE(ClipboardService::Get().Fetch('TEXT', good));
    ASSERT_NE(good.find("<VectorTransformation"), std::string::npos) << good;
    // Damages the first match in the copied text. The check inside names a pattern that matched
    // nothing, for instance after an attribute was renamed, where the case would otherwise be
    // handed the intact text.
    auto replaced = [&good](const char* pattern, const char* with) {
        const std::string out = std::regex_replace(good, std::regex(pattern), with, std::regex_constants::format_first_only);
        EXPECT_NE(out, good) << pattern;
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        bool pasteable;
    };
    // Renames the first parameter and leaves the others valid: a single name that the sample lacks
    // must be enough to refuse the whole description.
    const std::string unknown = std::regex_replace(good, std::regex("Parameter=\"[^\"]*\""), "Parameter=\"NoSuchParm\"",
                                                   std::regex_constants::format_first_only);
    // The space before Pivot in the NaN case matters, because without it the pattern would first
    // match the end of VectorPivot. The maximum of -5 is below the copied minimum of 0, as none of
    // the X factors 1, 0 and 0.5 is negative.
    const Case cases[] = {
        {"as copied", good, true},
        {"not XML", "FSC-A\tSSC-A\n", false},
        {"empty", "", false},
        {"another element", replaced("GraphInformation", "GraphInfo"), false},
        {"pivot 0", replaced("VectorPivot=\"[^\"]*\"", "VectorPivot=\"0\""), false},
        {"pivot 1", replaced("VectorPivot=\"[^\"]*\"", "VectorPivot=\"1\""), false},
        {"parameter pivot NaN", replaced(" Pivot=\"[^\"]*\"", " Pivot=\"nan\""), false},
        {"infinite factor", replaced("XFactor=\"[^\"]*\"", "XFactor=\"inf\""), false},
        {"minimum above maximum", replaced("XMax=\"[^\"]*\"", "XMax=\"-5\""), false},
        {"unknown parameter", unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutClipboardText(c.text);
        EXPECT_EQ(mDialog->PasteableSpec(), c.pasteable);
        // The button follows after any message.
        mDialog->ListenToMessage(msg_Nothing, nullptr);
        EXPECT_EQ(mDialog->GetDialog()->FindPaneByID('PsSp')->IsEnabled(), c.pasteable);
    }
    // A refused text pastes nothing; the good one comes back whole.
    mDialog->ListenToMessage('ClrV', nullptr);
    ASSERT_FALSE(NodeSpec()->UsesTransformedParms());
    PutClipboardText(replaced("VectorPivot=\"[^\"]*\"", "VectorPivot=\"0\""));
    mDialog->ListenToMessage('PsSp', nullptr);
    EXPECT_FALSE(NodeSpec()->UsesTransformedParms());
    PutClipboardText(good);
    mDialog->ListenToMessage('PsSp', nullptr);
    EXPECT_TRUE(NodeSpec()->UsesTransformedParms());
    EXPECT_EQ(mDialog->Transformations().size(), 3u);
    EXPECT_EQ(NodeSpec()->GetAxisNames().GetCount(), 3);
}

TEST_F(ClockerTest, DialogRunsFromTheWindowCommandAndDrawsInsideItsPanes)
{
    CLOCKER_OPEN_OR_SKIP();
    // Three spokes, so that the clock and the strips show several colours.
    StDialogHandler::PrepareAnswer([this](LWindow& d) {
        auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Parm'));
        SString descriptor;
        mSample->GetParmNoLoad(2)->GetDescriptor(descriptor);
        menu->SetValue(menu->Find(descriptor));
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        d.UpdatePort();
        graphpanetest::WindowPixels pixels(d);
        Rect clock, histos;
        d.FindPaneByID('Ctrl')->CalcPortFrameRect(clock);
        d.FindPaneByID('Hist')->CalcPortFrameRect(histos);
        // A pixel counts as coloured when its largest and smallest channels differ by more than
        // 64. Black, white and greys have a difference of 0, so only the parameter colours are
        // counted and not outlines or text.
        auto coloured = [](UInt32 p) {
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            return std::max(r, std::max(g, b)) - std::min(r, std::min(g, b)) > 0x40;
        };
        EXPECT_GT(pixels.CountIn(clock, coloured), 200) << "no spokes";
        EXPECT_GT(pixels.CountIn(histos, coloured), 500) << "no histograms";
        // Holds only if the clock also draws things without colour, so a clock showing nothing but
        // its spokes would fail.
        EXPECT_GT(pixels.CountIn(clock, graphpanetest::IsMarked), pixels.CountIn(clock, coloured));
        // Nothing of the pictures between and below the two panes.
        const Rect gap{clock.top, clock.right, clock.bottom, histos.left};
        EXPECT_EQ(pixels.CountIn(gap, coloured), 0);
        const Rect below{SInt16(clock.bottom), clock.left, SInt16(clock.bottom + 8), histos.right};
        EXPECT_EQ(pixels.CountIn(below, coloured), 0);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "clocker-dialog.png").string().c_str()));
        auto* done = dynamic_cast<LControl*>(d.FindPaneByID('Exit'));
        EXPECT_NE(done, nullptr);
        if (done != nullptr) done->SimulateHotSpotClick(kControlButtonPart);
        return msg_Nothing;
    });
    // A plot waiting in the queue: the person is told the graph waits for
    // the other tasks, and the dialog's passes run them.
    mWindow->GetGraphPane()->InvalidateGraph();
    // Draws without running the tasks, so the plot stays in the queue until the dialog opens. It
    // stops at the first queued task, because more drawing adds nothing to the test.
    for (int i = 0; i < 3 && gTaskManager->TaskCount() == 0; ++i) {
        mWindow->UpdatePort();
        graphpanetest::WindowPixels drawn(*mWindow);
    }
    ASSERT_GT(gTaskManager->TaskCount(), 0);
    // Returns after the dialog has closed, so both prepared answers have run by the next line. An
    // answer left over would mean that the dialog ended early or did not open.
    EXPECT_TRUE(mWindow->ObeyCommand('Clck', nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("will not be updated until you close this window"),
              std::string::npos);
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    // Exit keeps the edit; the queued plot ran between the passes.
    EXPECT_EQ(NodeSpec()->GetAxisNames().GetCount(), 3);
    EXPECT_TRUE(NodeSpec()->UsesTransformedParms());
    // A size limit catches an image file that was created but has practically nothing in it.
    EXPECT_GE(std::filesystem::file_size(ScreenshotDir() / "clocker-dialog.png"), 1000u);
}

TEST_F(ClockerTest, CursorTellsWhatADragWouldMove)
{
    CLOCKER_OPEN_OR_SKIP();
    Open();
    const Clocker::ClockGeometry g = ClockGeometryOfDialog();
    const SInt32 r = g.radius;
    SDimension16 size, hs;
    mDialog->ClockPane()->GetFrameSize(size);
    mDialog->HistoPane()->GetFrameSize(hs);
    const SInt32 pr = SInt32(std::trunc(float(r) * mDialog->WorkingSpec().GetTransformPivot()));
    // Middle of the band below the clock and of the band left of it, where the X and Y handles
    // are, as in the drag test.
    const SInt32 bx = (size.height - g.v - r) / 2, by = (g.h - r) / 2;
    struct Case {
        const char* name;
        bool clock;
        Point at;
        ResIDT cursor;   // 0: left alone
    } cases[] = {
        {"knob", true, Point{SInt16(g.v + 2), SInt16(g.h + r - 2)}, 1206},
        {"pivot circle", true, Point{SInt16(g.v), SInt16(g.h - pr - 3)}, 1206},
        {"X handle", true, Point{SInt16(size.height - bx), SInt16(g.h + r + 3)}, 1027},
        {"Y handle", true, Point{SInt16(g.v + r - 4), SInt16(by)}, 1026},
        {"histogram pivot", false, Point{SInt16(hs.height / 4), SInt16(hs.width / 4 + 1)}, 1027},
        {"inside the clock away from everything", true, Point{SInt16(g.v + r / 2), SInt16(g.h - r / 2)}, 0},
        {"beside a histogram pivot", false, Point{SInt16(hs.height / 4), SInt16(hs.width / 2)}, 0},
    };
    for (const Case& c : cases) {
        SPicture* pane = c.clock ? mDialog->ClockPane() : mDialog->HistoPane();
        // Sets a known cursor first, so that one left alone can be told from one set by the
        // previous case.
        UCursor::SetCursorID(1);
        EventRecord e{};
        e.where = Global(pane, c.at);
        SPictureClick click{pane, nullptr, &e, nullptr, false, Rect{0, 0, 0, 0}, 1};
        mDialog->ListenToMessage(msg_SPictureAdjustMouse, &click);
        EXPECT_EQ(UCursor::GetCurrentCursorID(), c.cursor == 0 ? 1 : c.cursor) << c.name;
        // The dialog must claim the mouse exactly when it has set a cursor, so both results are
        // checked against the same column.
        EXPECT_EQ(click.handled, c.cursor != 0) << c.name;
    }
}

TEST_F(ClockerTest, OneParameterGraphsAreRefused)
{
    CLOCKER_OPEN_OR_SKIP();
    NodeSpec()->SetType(kGraphTypeHistogram);
    ASSERT_EQ(NodeSpec()->Dimensions(), 1);
    // Starts as true, so a status call that does not answer at all fails the check.
    Boolean enabled = true, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    mWindow->FindCommandStatus('Clck', enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);
    // No answers are prepared here, since DoClocker has to return 0 before it runs a dialog. The
    // calls with null pointers must come back in the same way.
    EXPECT_EQ(Clocker::DoClocker(mNode, mWindow->GetGraphPane()), 0);
    EXPECT_EQ(Clocker::DoClocker(nullptr, nullptr), 0);
    Clocker::ClearClocker(nullptr, nullptr);
}

}  // namespace

namespace {

// Layout graphs of the node, selected on a page: the page's clock command
// edits the first one's graph specification and every selected item takes each change.
TEST_F(ClockerTest, SelectedLayoutGraphsAllTakeTheEditOrKeepTheirSpecOnCancel)
{
    CLOCKER_OPEN_OR_SKIP();
    struct Case {
        const char* name;
        // The button that ends the dialog, then the number of axis names and the transformed state
        // expected of both selected items afterwards.
        MessageT button;
        SInt32 axes;
        bool transformed;
    } cases[] = {
        {"exit keeps the added spoke", 'Exit', 3, true},
        {"cancel puts the items back", 'Cncl', 2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FLayoutView page;
        page.GetPreferences()->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = true;
        // The workspace's own editor, as in the program.
        FLayoutEditor* editor = mWorkspace->GetLayoutEditor();
        ASSERT_NE(editor, nullptr);
        // The page is local to this round of the loop, so the editor is given a null view at the
        // end, before the page is destroyed.
        editor->SetLayoutView(&page);
        std::vector<FLayoutItem*> items;
        for (SInt16 i = 0; i < 2; ++i) {
            SString name("graph");
            // Each graph is 150 pixels on a side, at 10 and 210 in the first direction, with the
            // third at 500, so none overlaps another.
            Rect bounds{SInt16(10 + 200 * i), 10, SInt16(160 + 200 * i), 160};
            items.push_back(new FLayoutItem(&page, name, bounds, mNode, true));
            page.AddDrawObject(items.back());
        }
        // A plain graph that is not on the page: it keeps its graph specification.
        SString otherName("other");
        Rect otherBounds{500, 10, 650, 160};
        auto* other = new FLayoutItem(&page, otherName, otherBounds, mNode, true);
        page.AddDrawObject(other);
        // Selecting everything and then dropping one by name works because the third item's name
        // is unique, while the two to be edited share theirs.
        page.SelectAllDrawObjects();
        page.UnselectDrawObjectByName(otherName);
        ASSERT_EQ(page.NSelected(), 2);
        // Noted before the edit, to show afterwards that the layout items change their own
        // specifications and not the one of the node they were made from.
        const SInt32 nodeAxes = NodeSpec()->GetAxisNames().GetCount();

        // A parameter on neither axis of the items' graph becomes a third spoke.
        SInt32 third = 0;
        // Stops at the first parameter that is on neither axis: if the axes are parameters 1 and
        // 2, the result is 3. It stays 0 when there is none, which the assertion below catches.
        for (SInt32 i = 1; i <= SInt32(mSample->GetNParms()) && third == 0; ++i)
            if (!ParmName(i).IsEqual(items[0]->GetGraphSpec()->GetXAxisName()) &&
                !ParmName(i).IsEqual(items[0]->GetGraphSpec()->GetYAxisName()))
                third = i;
        ASSERT_NE(third, 0);
        ASSERT_EQ(items[0]->GetGraphSpec()->Dimensions(), 2);
        ASSERT_EQ(items[0]->CurrentGraphNode(1), mNode);
        StDialogHandler::PrepareAnswer([this, third](LWindow& d) {
            auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Parm'));
            EXPECT_NE(menu, nullptr);
            SString descriptor;
            mSample->GetParmNoLoad(SInt16(third))->GetDescriptor(descriptor);
            if (menu != nullptr) menu->SetValue(menu->Find(descriptor));
            return msg_Nothing;
        });
        // The case is captured by reference, which is valid because Clockerize runs the answer
        // within this round. The picture is taken in the Exit round, so the Cancel round does not
        // overwrite it.
        StDialogHandler::PrepareAnswer([&k](LWindow& d) {
            if (k.button == 'Exit') {
                d.UpdatePort();
                EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "clocker-layout-graphs.png").string().c_str()));
            }
            auto* button = dynamic_cast<LControl*>(d.FindPaneByID(k.button));
            EXPECT_NE(button, nullptr);
            if (button != nullptr) button->SimulateHotSpotClick(kControlButtonPart);
            return msg_Nothing;
        });
        // Runs the dialog to its end, so the items can be compared straight afterwards.
        page.Clockerize();
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        for (FLayoutItem* item : items) {
            EXPECT_EQ(item->GetGraphSpec()->GetAxisNames().GetCount(), k.axes);
            EXPECT_EQ(item->GetGraphSpec()->UsesTransformedParms(), k.transformed);
        }
        EXPECT_EQ(other->GetGraphSpec()->GetAxisNames().GetCount(), 2);
        EXPECT_FALSE(other->GetGraphSpec()->UsesTransformedParms());
        // The population's own graph is not the layout's.
        EXPECT_EQ(NodeSpec()->GetAxisNames().GetCount(), nodeAxes);
        // The draw objects are removed while the editor still has the page as its view, and the
        // editor lets go of the page after that.
        page.DeleteAllDrawObjects();
        editor->SetLayoutView(nullptr);
    }
}

TEST_F(ClockerTest, NoLayoutGraphsOrOneParameterLayoutGraphsAreRefused)
{
    CLOCKER_OPEN_OR_SKIP();
    FLayoutView page;
    page.GetPreferences()->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = true;
    SString name("graph");
    Rect bounds{10, 10, 160, 160};
    auto* item = new FLayoutItem(&page, name, bounds, mNode, true);
    page.AddDrawObject(item);
    // The cast picks the overload for layout items, as a bare null pointer would not say which one
    // is meant. An empty list must give 0 without a look at a first item.
    EXPECT_EQ(Clocker::DoClocker(static_cast<FLayoutItem**>(nullptr), 0), 0);
    // The type is changed on the item's own specification, and the dimension check makes sure that
    // the refusal below comes from there being a single parameter.
    item->GetGraphSpec()->SetType(kGraphTypeHistogram);
    ASSERT_EQ(item->GetGraphSpec()->Dimensions(), 1);
    FLayoutItem* one[] = {item};
    EXPECT_EQ(Clocker::DoClocker(one, 1), 0);
    // Nothing selected: the page's command opens nothing.
    page.UnselectAll();
    page.Clockerize();
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    page.DeleteAllDrawObjects();
}

}  // namespace
