// Graph windows opened the way the workspace opens them (the node's Open,
// through the installed graph-window service) on populations of real
// files: the window from layout 550 with its pane, axis pop-ups and tool
// palette, the plot drawn after the task pass (pictures left as
// <build>/screenshots/graph-window-*.png), closing through the close task,
// a failing Init, and stepping through samples with and without Option.
// Skipped without the real test data.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"

#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LMenuBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/MenuRelated/SPopupMenuDot.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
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

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The gate pane with a hook inside its plot (to close the window while the
// plot runs).
class HookedGatePane : public GatePane {
public:
    // Takes the same stream constructor as GatePane, which lets the registrar build this class
    // from the window layout.
    explicit HookedGatePane(LStream* stream) : GatePane(stream) {}
    // Replaces the inherited version without calling it. The count goes up before the hook runs,
    // so a plot is counted even when the hook closes the window.
    void AddOverlays() override
    {
        ++plots;
        if (onPlotting) onPlotting();
    }
    // Static because the layout reader builds the pane and a test has no chance to set up the
    // instance. All hooked panes share the count, so SetUp puts it back to zero.
    static inline int plots = 0;
    // An empty function means no hook. A test that sets it with references to its own locals must
    // clear it before those locals go out of scope.
    static inline std::function<void()> onPlotting;
};

// Samples of real files in one workspace, each with the populations named
// in its outline (each the first or second half of the events).
class GraphWindowWorkspace {
public:
    // Answers false when the file does not load, has fewer than two parameters or its gates do not
    // load. The order of the calls gives each sample its index in roots, and the same file may be
    // added twice to get two separate samples.
    bool AddSample(const char* file)
    {
        const std::string path = RealDataDir() + "/fcs/" + file;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto* sample = new FSample(spec, &workspace);
        auto* root = new FSampleNode(sample, SString(file), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        roots.push_back(root);
        // A two-parameter graph needs two different axes, so a file with one parameter is of no
        // use to these tests.
        if (sample->Reload(true) != 0 || sample->GetNParms() < 2) return false;
        // The gate manager has to exist before the next line can load into it.
        sample->MakeGateMgr();
        return sample->GetGateMgr()->Load() == noErr;
    }
    // Makes a top-level population under the sample node. The gate is made first because the node
    // is created with its gate bit, and the gate is pointed back at the node once that exists.
    FPopulationNode* AddPopulation(size_t sampleIndex, const char* name, bool firstHalf)
    {
        FSampleNode* root = roots[sampleIndex];
        FSample* sample = root->ParentSample();
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        const SInt32 half = sample->GetNRows() / 2;
        // Both bounds are inclusive. With 10001 rows, half is 5000: the first population takes
        // events 0 to 4999 and the second 5000 to 10000, so an odd event falls to the second. At
        // least two rows are needed, or the first range would end at -1.
        firstHalf ? gate->SetGateBounds(0, half - 1) : gate->SetGateBounds(half, sample->GetNRows() - 1);
        FPopulationNode* population = root->CreatePopulationNode(SString(name), root, gate->GetGateBit());
        root->AddPopulationNode(population, root);
        gate->SetPopulation(population);
        return population;
    }

    // Declared before roots, so it is destroyed after it. The vector holds plain pointers and
    // deletes no node itself.
    FWorkspace workspace;
    std::vector<FSampleNode*> roots;
};

// Index 1 is the node's first window. The result is null both when the node has no window and when
// that window is of another class, so tests use it to check that a window has gone, too.
GGraphWindow* WindowOfNode(FGraphNode* node) { return dynamic_cast<GGraphWindow*>(node->GetWindow(1)); }

// Compares addresses without following the pointer, so a deleted window may be passed. The answer
// means little once another window has been made, since that one may have taken the same address.
bool IsLive(LWindow* window)
{
    const auto& all = LWindow::WindowList();
    return std::find(all.begin(), all.end(), window) != all.end();
}

// Gives each test an empty notification list, the hooked pane in place of the plain one, and one
// workspace that Load fills on request.
class GGraphWindowTest : public graphpanetest::GraphWindowFixture {
protected:
    void SetUp() override
    {
        GraphWindowFixture::SetUp();
        // Registered under GatePane's own class ID, so a window built from the layout gets the
        // hooked pane without any change to the layout. This has to happen before a test opens its
        // first window.
        TRegistrar<HookedGatePane>::Register(GatePane::class_ID);
        HookedGatePane::plots = 0;
        HookedGatePane::onPlotting = nullptr;
        TheNotificationDouble().Reset();
    }
    void TearDown() override
    {
        // Cleared before the inherited tear-down, because the hook may refer to locals of a test
        // that has already returned, and a plot run during the tear-down would touch them.
        HookedGatePane::onPlotting = nullptr;
        GraphWindowFixture::TearDown();
    }
    // Does nothing when Load never made a workspace, so a skipped test goes through the same
    // tear-down.
    void ReleaseDocuments() override { mData.reset(); }
    // An ASSERT can leave a test between setting the Option key and releasing it. Releasing it
    // here keeps it from reaching the next test.
    void RestoreServices() override { Pump().modifiers = 0; }

    // The files, loaded, in one workspace; false without the data.
    bool Load(std::vector<const char*> files)
    {
        if (RealDataDir().empty()) return false;
        // All files are looked for before a workspace is made, so a missing one costs no loading.
        for (const char* f : files)
            if (!std::filesystem::exists(RealDataDir() + "/fcs/" + f)) return false;
        // The samples join the workspace in the order of the list, so index 0 in AddPopulation
        // means the first file named.
        mData = std::make_unique<GraphWindowWorkspace>();
        for (const char* f : files)
            if (!mData->AddSample(f)) return false;
        return true;
    }

    // Draws the window (queuing the plot), runs the task pass, draws again.
    static graphpanetest::WindowPixels DrawPlotted(GGraphWindow* window)
    {
        // The task pass below can plot only what is already queued, so the window has to be
        // painted before it.
        DrawUntilQueued(window);
        gTaskManager->DoTasks(false);
        // The plot made by the task pass reaches the window only with a new drawing, which is why
        // the pixels are taken after it and not before.
        window->UpdatePort();
        return graphpanetest::WindowPixels(*window);
    }
    // Paints the window until its pane has drawn once.
    static void DrawUntilQueued(GGraphWindow* window)
    {
        // Stops after five paints, so a pane that never queues its plot makes a later check fail
        // instead of hanging the run. A pane that is already queued or plotted is not painted at
        // all.
        for (int i = 0; i < 5 && window->GetGraphPane()->GetPlotState() == kGraphPlotNeeded; ++i) {
            window->UpdatePort();
            // The pixels are thrown away, as only the pane's change of state matters here.
            graphpanetest::WindowPixels drawn(*window);
        }
    }
    // The pane's frame in the window's port.
    static Rect PaneInPort(GGraphWindow* window)
    {
        Rect r;
        // Port coordinates are what the pixel counts take, so the counts cover the plot and leave
        // out the tool palette and the rest of the window.
        window->GetGraphPane()->CalcPortFrameRect(r);
        return r;
    }

    std::unique_ptr<GraphWindowWorkspace> mData;
};

// The arguments are variadic because the preprocessor splits a braced list such as {"a", "b"} at
// its comma, and __VA_ARGS__ puts it together again. It is a macro and not a function so that a
// return made by the inner macro leaves the test body itself.
#define GRAPH_WINDOW_LOAD_OR_SKIP(...)                                    \
    do {                                                                  \
        if (!Load(__VA_ARGS__)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");     \
    } while (0)

// Each case opens a window on a fresh workspace and checks its parts before the plot. The
// histogram case then changes the graph through the Y pop-up, while the others check the dot plot
// as opened.
TEST_F(GGraphWindowTest, OpeningAPopulationShowsItsGraphWindowWithThePlotDrawn)
{
    struct Case {
        const char* file;
        bool histogram;   // chosen from the Y pop-up after opening
        const char* shot;
    };
    const Case cases[] = {
        {"Data001.fcs", false, "graph-window-dot-plot.png"},
        {"111.fcs", false, "graph-window-111-dot-plot.png"},
        {"Data001.fcs", true, "graph-window-histogram.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        // Each case needs its own documents and a plot count of zero. Calling TearDown first keeps
        // the calls paired: the framework has already run SetUp once and will run TearDown after
        // the last case.
        TearDown();
        SetUp();
        GRAPH_WINDOW_LOAD_OR_SKIP({c.file});
        FPopulationNode* population = mData->AddPopulation(0, "Lymphocytes", true);
        population->Open();
        GGraphWindow* window = WindowOfNode(population);
        ASSERT_NE(window, nullptr) << "the node's Open made no graph window";
        EXPECT_TRUE(window->IsVisible());
        EXPECT_EQ(window->GetGraphWindowStyle(), kGGraphWindowLayoutID);
        EXPECT_EQ(window->GetGraphNode(), population);
        // An ASSERT, because the static_cast further down relies on the pane really being a
        // GatePane.
        ASSERT_NE(dynamic_cast<GatePane*>(window->GetGraphPane()), nullptr);
        EXPECT_NE(std::find(UWindowsUsher::Windows().begin(), UWindowsUsher::Windows().end(), window),
                  UWindowsUsher::Windows().end());
        // Title and path name the population; the arrow tool is on.
        EXPECT_NE(window->GetTitleUTF8().find("Lymphocytes"), std::string::npos) << window->GetTitleUTF8();
        EXPECT_EQ(Str(static_cast<GatePane*>(window->GetGraphPane())->GetPathText()), "Lymphocytes");
        EXPECT_EQ(window->FindPaneByID('Tarw')->GetValue(), 1);
        // Only the presence of these panes is checked here. Whether a tool is enabled or visible
        // depends on the graph type and is tested separately.
        for (PaneIDT tool : {'Tarw', 'Tpol', 'Tpy4', 'Telp', 'Ttel', 'Tqud', 'Tcqd', 'AGat', 'GTyp', 'SmpS'})
            EXPECT_NE(window->FindPaneByID(tool), nullptr);
        // The axis pop-ups show the graph's axes.
        auto* x = dynamic_cast<GAxisPopup*>(window->FindPaneByID('pop1'));
        auto* y = dynamic_cast<GAxisPopup*>(window->FindPaneByID('pop2'));
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        SString xText, yText;
        x->GetStringValue(xText);
        // Kept as well as checked: the histogram case uses this text later to choose the same
        // parameter again.
        y->GetStringValue(yText);
        EXPECT_FALSE(xText.IsEmpty());
        EXPECT_FALSE(yText.IsEmpty());
        GraphSpec* spec = window->GetGraphSpec();
        EXPECT_EQ(spec->Dimensions(), 2);

        if (c.histogram) {
            // "Histogram" from the Y menu makes a one-parameter graph, and
            // the range tool takes the place of the two-parameter tools.
            const UInt32 twoDType = spec->GetType();
            // Stands in for a choice from the menu. The message carries the pop-up and not the
            // chosen name, so the text has to be in place before it is sent.
            y->SetStringValue(SString("Histogram"));
            y->BroadcastMessage(msg_YAxisChosen, y);
            EXPECT_EQ(spec->GetType(), kGraphTypeHistogram);
            EXPECT_TRUE(window->FindPaneByID('Trng')->IsVisible());
            EXPECT_FALSE(window->FindPaneByID('Tpol')->IsEnabled());
            // A parameter chosen afterwards restores the saved type.
            graphpanetest::WindowPixels histogram = DrawPlotted(window);
            // A blank or failed plot has few marked pixels or none, so a count above 200 shows
            // that something was drawn without fixing its exact shape.
            EXPECT_GT(histogram.CountIn(PaneInPort(window), graphpanetest::IsMarked), 200);
            EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / c.shot).string().c_str()));
            y->SetStringValue(yText);
            y->BroadcastMessage(msg_YAxisChosen, y);
            EXPECT_EQ(spec->GetType(), twoDType);
            // The checks below are for a dot plot as first opened. This case has already drawn and
            // saved its histogram and has since changed the graph again.
            continue;
        }
        graphpanetest::WindowPixels plotted = DrawPlotted(window);
        EXPECT_EQ(window->GetGraphPane()->GetPlotState(), kGraphPlotted);
        // Shows that the plot went through the hooked pane, which the hook tests depend on.
        EXPECT_GT(HookedGatePane::plots, 0);
        EXPECT_GT(plotted.CountIn(PaneInPort(window), graphpanetest::IsMarked), 200) << "empty plot";
        EXPECT_EQ(plotted.CountIn(PaneInPort(window), graphpanetest::IsPurple), 0) << "still waiting";
        EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / c.shot).string().c_str()));
    }
}

// The caption wraps its text; one line high, a second line would not show,
// so the axis warning must fit the window's caption on one line.
TEST_F(GGraphWindowTest, AxisWarningFitsOnItsOneLineCaption)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* population = mData->AddPopulation(0, "Lymphocytes", true);
    population->Open();
    GGraphWindow* window = WindowOfNode(population);
    ASSERT_NE(window, nullptr);
    LPane* caption = window->FindPaneByID(kGraphAxisWarningText);
    ASSERT_NE(caption, nullptr);
    Rect frame;
    caption->CalcPortFrameRect(frame);
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(0, traits);
    // TextWidth measures in the font of the current port. Without this the result would depend on
    // whatever font the last drawing left there.
    UTextTraits::SetPortTextTraits(traits);
    // The widest text: the display threshold is a percentage of up to 100.
    const std::string text = "Warning! More than 100% of events on the axis!";
    // The text is plain ASCII, so its byte count is also its number of characters.
    EXPECT_LE(TextWidth(text.data(), 0, SInt16(text.size())), frame.right - frame.left);
}

// Compares three depths: the sample itself, a population directly under it, and a population
// inside that one. The path text, the title and the back-gating button all change with the depth.
TEST_F(GGraphWindowTest, SampleWindowIsUngatedAndOnlyDeeperPopulationsOfferBackGating)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FSampleNode* root = mData->roots[0];
    FPopulationNode* first = mData->AddPopulation(0, "First", true);
    // A population inside First (the same events: the path is what counts).
    FEventNumberGate* gate = root->ParentSample()->GetGateMgr()->MakeEventGate();
    // These are the first 100 events, fewer than First holds in a large file. The checks look at
    // tools, path and title, so no count depends on it.
    gate->SetGateBounds(0, 99);
    // The parent is first and not root, which is what makes this population the second level.
    FPopulationNode* second = root->CreatePopulationNode(SString("Second"), first, gate->GetGateBit());
    root->AddPopulationNode(second, first);
    gate->SetPopulation(second);

    root->Open();
    GGraphWindow* sampleWindow = WindowOfNode(root);
    ASSERT_NE(sampleWindow, nullptr);
    EXPECT_EQ(Str(static_cast<GatePane*>(sampleWindow->GetGraphPane())->GetPathText()), "Ungated");
    // The ellipsis stands for a left-out part of the path. A sample has no path above it, while
    // the window of Second at the end of this test must show one.
    EXPECT_EQ(sampleWindow->GetTitleUTF8().find("\u2026"), std::string::npos) << sampleWindow->GetTitleUTF8();
    // The sample's own events are gated like a population's.
    for (PaneIDT tool : {'Tpol', 'Tpy4', 'Telp', 'Ttel', 'Tqud', 'Tcqd'})
        EXPECT_TRUE(sampleWindow->FindPaneByID(tool)->IsEnabled());
    EXPECT_FALSE(sampleWindow->FindPaneByID('Trng')->IsVisible());

    first->Open();
    second->Open();
    GGraphWindow* firstWindow = WindowOfNode(first);
    GGraphWindow* secondWindow = WindowOfNode(second);
    ASSERT_NE(firstWindow, nullptr);
    ASSERT_NE(secondWindow, nullptr);
    EXPECT_TRUE(firstWindow->FindPaneByID('Tpol')->IsEnabled());
    // First sits directly under the sample, so it has no parent population to offer. Second has
    // one, and its button shows.
    EXPECT_FALSE(firstWindow->FindPaneByID('BGat')->IsVisible());
    EXPECT_TRUE(secondWindow->FindPaneByID('BGat')->IsVisible());
    EXPECT_EQ(Str(static_cast<GatePane*>(secondWindow->GetGraphPane())->GetPathText()), "First + Second");
    EXPECT_NE(secondWindow->GetTitleUTF8().find("\u2026Second"), std::string::npos) << secondWindow->GetTitleUTF8();
}

TEST_F(GGraphWindowTest, GraphTypeMenuAndOptionGroupsFollowTheSpecification)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* population = mData->AddPopulation(0, "P1", true);
    population->Open();
    GGraphWindow* window = WindowOfNode(population);
    ASSERT_NE(window, nullptr);
    GraphSpec* spec = window->GetGraphSpec();
    const SString xName = spec->GetXAxisName();

    // Histogram from the type menu, then a two-parameter type: Y becomes a
    // parameter other than X.
    window->ObeyCommand(kGraphTypeHistogram, nullptr);
    EXPECT_EQ(spec->Dimensions(), 1);
    window->ObeyCommand(kGraphTypeContour, nullptr);
    EXPECT_EQ(spec->GetType(), UInt32(kGraphTypeContour));
    EXPECT_FALSE(spec->GetYAxisName().IsEmpty());
    EXPECT_FALSE(spec->GetYAxisName().IsEqual(spec->GetXAxisName()));

    // Opening group 2 sets its flag; closing it clears it and gives the
    // window back its height.
    LPane* tri2 = window->FindPaneByID('Tri2');
    ASSERT_NE(tri2, nullptr);
    // Read from the window, not assumed, so the test works whether the group starts open or
    // closed. If it starts closed, the flag goes from clear to set and back.
    const bool wasOpen = tri2->GetValue() != 0;
    EXPECT_EQ(wasOpen, spec->TestFlag(0x80));
    SDimension16 before;
    window->GetFrameSize(before);
    // The command reads as a finished click, so the triangle gets its new value first and the
    // command follows.
    tri2->SetValue(wasOpen ? 0 : 1);
    window->ObeyCommand('Tri2', nullptr);
    EXPECT_EQ(spec->TestFlag(0x80), !wasOpen);
    EXPECT_EQ(window->FindPaneByID('Box2')->IsVisible(), !wasOpen);
    tri2->SetValue(wasOpen ? 1 : 0);
    window->ObeyCommand('Tri2', nullptr);
    EXPECT_EQ(spec->TestFlag(0x80), wasOpen);
    SDimension16 after;
    window->GetFrameSize(after);
    // Two toggles must cancel out. A window that grew by one amount and shrank by another would
    // drift in height with every click.
    EXPECT_EQ(after.height, before.height);
}

TEST_F(GGraphWindowTest, ZoomBoxStepsThroughTheStandardGraphSizes)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* population = mData->AddPopulation(0, "P1", true);
    population->Open();
    GGraphWindow* window = WindowOfNode(population);
    ASSERT_NE(window, nullptr);
    // Asks the window for its pane on each call, so the value is the one after the latest zoom.
    auto paneSize = [window] { return window->GetGraphPane()->GetFrameSize().width; };
    EXPECT_EQ(paneSize(), 256);
    // From the opening size of 256 the steps go to 384, then 512, then round to 256 again. The
    // pane stays square at each step.
    const SInt16 want[] = {384, 512, 256};
    for (SInt16 w : want) {
        // The argument is the same each time, so the next size has to follow from the present one
        // and not from the argument.
        window->DoSetZoom(true);
        EXPECT_EQ(paneSize(), w);
        EXPECT_EQ(window->GetGraphPane()->GetFrameSize().height, w);
    }
}

TEST_F(GGraphWindowTest, NewWindowShowsItsWholeMenuBarAroundAStandardSizedGraph)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    // Has to exist before the event loop runs below, since that is where the window receives it.
    LMenuBar bar(128);
    FPopulationNode* population = mData->AddPopulation(0, "P1", true);
    population->Open();
    GGraphWindow* window = WindowOfNode(population);
    ASSERT_NE(window, nullptr);
    // The loop gives a new window the application's menu bar.
    LEventDispatcher::ProcessNextEvent(0);
    const SInt16 needed = window->MenuBarWidthNeeded();
    // Without a bar the width needed would be 0 and the comparison with the window's width would
    // pass while proving nothing.
    ASSERT_GT(needed, 0) << "the window got no menu bar";
    SDimension16 size;
    window->GetFrameSize(size);
    EXPECT_LE(needed, size.width) << "menus fold into the bar's overflow button";
    EXPECT_EQ(window->GetGraphPane()->GetFrameSize().width, 256);
    EXPECT_EQ(window->GetGraphPane()->GetFrameSize().height, 256);
    // The tool buttons lie side by side within the window.
    SInt16 lastRight = 0;
    for (PaneIDT tool : {'Tarw', 'Tpol', 'Tpy4', 'Trng', 'Telp', 'Ttel', 'Tqud', 'Tcqd', 'TBsc', 'AGat'}) {
        LPane* button = window->FindPaneByID(tool);
        ASSERT_NE(button, nullptr);
        Rect r;
        // The frame counts whether or not the button is showing, so a tool that is hidden for this
        // graph type still has to keep a place of its own.
        button->CalcPortFrameRect(r);
        EXPECT_GE(r.left, lastRight);
        EXPECT_LE(r.right, size.width);
        lastRight = r.right;
    }
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "graph-window-menu-bar.png").string().c_str()));
}

// Each case closes from A's window and looks at what happens to B's. The plain Close command
// reaches B only with Option, while the other two commands say for themselves how far they go.
TEST_F(GGraphWindowTest, CloseCommandsCloseThisWindowOrEveryGraphWindow)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* a = mData->AddPopulation(0, "A", true);
    FPopulationNode* b = mData->AddPopulation(0, "B", false);
    struct Case {
        const char* what;
        CommandT command;
        bool option;
        bool closesOther;
    };
    const Case cases[] = {
        {"Close", kGraphCmdClose, false, false},
        {"Option-Close", kGraphCmdClose, true, true},
        {"close this graph window", kGraphCmdCloseThis, false, false},
        {"close all graph windows", kGraphCmdCloseAll, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        // Both are opened anew for each case, because the case before may have left B's window
        // open or closed it.
        a->Open();
        b->Open();
        GGraphWindow* wa = WindowOfNode(a);
        GGraphWindow* wb = WindowOfNode(b);
        ASSERT_NE(wa, nullptr);
        ASSERT_NE(wb, nullptr);
        // The key state is set on the event pump and held only while the command runs, so the task
        // pass and the next case do not see it.
        Pump().modifiers = c.option ? optionKey : 0;
        wa->ObeyCommand(c.command, nullptr);
        Pump().modifiers = 0;
        // Covers closes that were queued as well as those carried out at once.
        gTaskManager->DoTasks(false);
        EXPECT_FALSE(IsLive(wa));
        EXPECT_EQ(IsLive(wb), !c.closesOther);
        // The node must drop its entry too, or opening it again could lead to a deleted window.
        EXPECT_EQ(a->GetWindow(1), nullptr);
    }
}

TEST_F(GGraphWindowTest, StoredGraphSizeAndPlaceApplyWhenAskedAndOnScreen)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* population = mData->AddPopulation(0, "P", true);
    population->Open();
    GGraphWindow* window = WindowOfNode(population);
    ASSERT_NE(window, nullptr);
    GraphSpec* spec = window->GetGraphSpec();
    Rect start;
    window->GetGlobalBounds(start);
    struct Case {
        const char* what;
        Rect stored;        // top, left, pane height, pane width
        bool move;
        Point wantTopLeft;  // v, h; {-1, -1}: where the window was
        SInt16 wantPane;
    };
    // Size and place are judged separately. In the last case 20000 lies on no screen, so the
    // window stays where it was, yet its pane still takes the stored 300. A stored width of 0
    // rules out both, even with a height of 384 and a place on screen.
    const Case cases[] = {
        {"not asked", {120, 140, 384, 384}, false, {-1, -1}, 256},
        {"no stored width", {120, 140, 384, 0}, true, {-1, -1}, 256},
        {"on screen", {120, 140, 384, 384}, true, {120, 140}, 384},
        {"off every screen", {20000, 20000, 300, 300}, true, {-1, -1}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the pane back to 256 and the window to its starting place, as the case before may
        // have changed either. Without this, the cases that expect no change would start from the
        // wrong values.
        window->ZoomToStdSize(0);
        window->DoSetPosition(Point{start.top, start.left});
        spec->SetGraphSizesInfo(c.stored);
        // The command takes a pointer to the flag, so it gets a local copy and the table stays
        // constant.
        bool move = c.move;
        window->ObeyCommand(kGraphCmdSpecChanged, &move);
        Rect now;
        window->GetGlobalBounds(now);
        // A negative h marks a case where the window should stay, and the starting corner is then
        // expected.
        const Point want = c.wantTopLeft.h < 0 ? Point{start.top, start.left} : c.wantTopLeft;
        EXPECT_EQ(now.top, want.v);
        EXPECT_EQ(now.left, want.h);
        EXPECT_EQ(window->GetGraphPane()->GetFrameSize().width, c.wantPane);
        EXPECT_EQ(window->GetGraphPane()->GetFrameSize().height, c.wantPane);
    }
}

TEST_F(GGraphWindowTest, ClosingWhilePlottingHidesTheWindowUntilTheCloseTaskDeletesIt)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* population = mData->AddPopulation(0, "P1", true);
    population->Open();
    GGraphWindow* window = WindowOfNode(population);
    ASSERT_NE(window, nullptr);
    // The number can still be looked up after the window is deleted, when the pointer may no
    // longer be followed.
    const UInt32 id = window->GetWindowID();
    bool hiddenWhilePlotting = false, aliveWhilePlotting = false;
    // Runs inside the plot task by way of AddOverlays. Deleting the window at that moment would
    // pull the pane out from under its own drawing, so the close may only hide and mark it.
    HookedGatePane::onPlotting = [&] {
        window->ObeyCommand(kGraphCmdClose, nullptr);
        hiddenWhilePlotting = !window->IsVisible();
        // The list is checked first, so the window is asked about its deletion only while it still
        // exists.
        aliveWhilePlotting = IsLive(window) && window->WillBeDeleted();
    };
    DrawUntilQueued(window);   // queues the plot
    // This pass has to end with the close task still waiting, as the window is expected to be
    // there below. The later pass with false then runs it.
    gTaskManager->DoTasks(true);   // the plot runs and the close arrives inside it
    HookedGatePane::onPlotting = nullptr;
    EXPECT_TRUE(hiddenWhilePlotting);
    EXPECT_TRUE(aliveWhilePlotting);
    // An ASSERT, because the next check calls the window through its pointer.
    ASSERT_EQ(GParentGraphWindow::FindByID(id), window) << "deleted while its task ran";
    // Messages to the hidden window are dropped.
    EXPECT_FALSE(window->ObeyCommand(kGraphCmdInvalidate, nullptr));

    gTaskManager->DoTasks(false);
    EXPECT_EQ(GParentGraphWindow::FindByID(id), nullptr);
    EXPECT_FALSE(IsLive(window));
    EXPECT_EQ(population->GetWindow(1), nullptr) << "the node still lists the window";
}

TEST_F(GGraphWindowTest, CloseTaskNamingAWindowThatWentDoesNothing)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* first = mData->AddPopulation(0, "P1", true);
    first->Open();
    GGraphWindow* gone = WindowOfNode(first);
    ASSERT_NE(gone, nullptr);
    // Has to be read now, as the window is gone after the next line.
    const UInt32 goneID = gone->GetWindowID();
    gone->ObeyCommand(kGraphCmdClose, nullptr);   // idle: closes at once
    EXPECT_FALSE(IsLive(gone));
    // Another window, possibly at the same address, is not touched by a
    // close task of the old one.
    FPopulationNode* second = mData->AddPopulation(0, "P2", false);
    second->Open();
    GGraphWindow* other = WindowOfNode(second);
    ASSERT_NE(other, nullptr);
    // Window numbers must not be reused, since the number is all that tells a late close task
    // which window it meant.
    EXPECT_NE(other->GetWindowID(), goneID);
    TaskInput input;
    input.code = kGraphWindowCloseTask;
    input.data = NewHandle(4);
    // Writes the number with its highest byte first. For 0x00000102 the shifts of 24, 16, 8 and 0
    // give the bytes 00, 00, 01 and 02.
    for (int i = 0; i < 4; ++i) (*input.data)[i] = char(goneID >> (24 - 8 * i));
    gTaskManager->AddTask(kGraphWindowCloseTaskType, kGraphWindowClosePriority, &GParentGraphWindow::Closer(), input,
                          nullptr, 0);
    gTaskManager->DoTasks(false);
    EXPECT_TRUE(IsLive(other));
    // Being alive is not enough: a window marked by mistake would only disappear in a later pass.
    EXPECT_FALSE(other->WillBeDeleted());
}

TEST_F(GGraphWindowTest, FailingInitLeavesNoWindowAndIsReported)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    // No pointer comes back from a failed creation, so a leftover window can only be noticed by
    // the lists having grown.
    const size_t windowsBefore = LWindow::WindowList().size();
    const size_t listedBefore = UWindowsUsher::Windows().size();
    // Without a node the specification fields cannot be filled.
    GGraphWindow* window =
        GGraphWindow::CreateGGraphWindow(mData->roots[0]->ParentSample(), &mData->workspace, nullptr);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(LWindow::WindowList().size(), windowsBefore);
    EXPECT_EQ(UWindowsUsher::Windows().size(), listedBefore);
    // Exactly one notice, so the user is not told twice. It is an ASSERT because the next line
    // reads the first entry.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("graph window"), std::string::npos);
}

TEST_F(GGraphWindowTest, SteppingSamplesMovesOneWindowOrEveryWindowWithOption)
{
    // The same file twice gives two samples with equal contents, so each population of the first
    // has a counterpart of the same name in the second.
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs", "Data001.fcs"});
    FPopulationNode* a1 = mData->AddPopulation(0, "Low", true);
    FPopulationNode* a2 = mData->AddPopulation(0, "High", false);
    FPopulationNode* b1 = mData->AddPopulation(1, "Low", true);
    FPopulationNode* b2 = mData->AddPopulation(1, "High", false);
    struct Case {
        const char* what;
        bool option;
        bool bySamplePopup;
    };
    const Case cases[] = {
        {"Page Down", false, false},
        {"Option-Page Down", true, false},
        {"sample pop-up item 2", false, true},
        {"Option and sample pop-up item 2", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        // Runs whatever the deleted windows of the case before left in the queue, so that it does
        // not mix with the tasks checked here.
        gTaskManager->DoTasks(false);
        a1->Open();
        a2->Open();
        GGraphWindow* w1 = WindowOfNode(a1);
        GGraphWindow* w2 = WindowOfNode(a2);
        ASSERT_NE(w1, nullptr);
        ASSERT_NE(w2, nullptr);
        Pump().modifiers = c.option ? optionKey : 0;
        if (c.bySamplePopup) {
            // Items count from 1, so 2 is the second sample.
            SInt32 item = 2;
            w1->ObeyCommand(kGraphSamplePopup, &item);
        } else {
            // The key goes where the framework sends it: the target of the
            // front window.
            w1->Select();
            LCommander* target = LCommander::GetTarget();
            ASSERT_NE(target, nullptr);
            // The record's own modifiers stay zero. In the Option case the key state comes from
            // the event pump set above.
            EventRecord key{};
            key.what = keyDown;
            key.message = 0x0C;
            EXPECT_TRUE(target->ProcessKeyPress(key));
        }
        Pump().modifiers = 0;
        // The new window's plot waits in the queue beside the old window's
        // close: sorting them must not trip a check, and the plot is drawn.
        TheFailedCheckDouble().Reset();
        // The window is tested for null so that a failed step is reported by the checks below and
        // does not crash here. Painting it queues its plot before the task pass.
        if (GGraphWindow* next = WindowOfNode(b1)) DrawUntilQueued(next);
        gTaskManager->DoTasks(false);
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty())
            << (TheFailedCheckDouble().reports.empty() ? "" : TheFailedCheckDouble().reports[0].file);
        EXPECT_NE(WindowOfNode(b1), nullptr) << "the window did not go to the next sample";
        if (GGraphWindow* next = WindowOfNode(b1)) {
            EXPECT_EQ(next->GetGraphPane()->GetPlotState(), kGraphPlotted);
        }
        EXPECT_EQ(WindowOfNode(a1), nullptr);
        // The old window has to be deleted, not just dropped from the node's list.
        EXPECT_FALSE(IsLive(w1));
        if (c.option) {
            EXPECT_NE(WindowOfNode(b2), nullptr) << "Option moves every graph window";
            EXPECT_FALSE(IsLive(w2));
        } else {
            // Without Option, High stays on the first sample: its window there remains and none
            // appears on the second.
            EXPECT_EQ(WindowOfNode(b2), nullptr);
            EXPECT_TRUE(IsLive(w2));
        }
        // Choosing the current sample's item does nothing.
        GGraphWindow* now = WindowOfNode(b1);
        ASSERT_NE(now, nullptr);
        // The window now shows the second sample, so item 2 names the sample it is already on.
        SInt32 same = 2;
        now->ObeyCommand(kGraphSamplePopup, &same);
        // A close queued by mistake would run here, so the checks after it would notice.
        gTaskManager->DoTasks(false);
        EXPECT_EQ(WindowOfNode(b1), now);
        EXPECT_TRUE(IsLive(now));
    }
}

}  // namespace

namespace {

SString PaneTextOf(GAxisPopup* popup)
{
    SString text;
    popup->GetStringValue(text);
    return text;
}

// Clicks the middle of the pop-up, so a frame from 10 to 30 is hit at 20. The menu is tracked
// inside the click, so a test has to push its answer before calling this.
void ClickAxisPopup(GAxisPopup* popup)
{
    Rect r;
    popup->CalcPortFrameRect(r);
    SMouseDownEvent down{};
    down.wherePort = Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    down.whereLocal = down.wherePort;
    popup->Click(down);
}

TEST_F(GGraphWindowTest, AxisPopupMenusOfferTheSampleAndAChoiceChangesTheAxisAndReplots)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* population = mData->AddPopulation(0, "Lymphocytes", true);
    population->Open();
    GGraphWindow* window = WindowOfNode(population);
    ASSERT_NE(window, nullptr);
    auto* x = dynamic_cast<GAxisPopup*>(window->FindPaneByID('pop1'));
    auto* y = dynamic_cast<GAxisPopup*>(window->FindPaneByID('pop2'));
    ASSERT_NE(x, nullptr) << "the X pop-up is no axis pop-up";
    ASSERT_NE(y, nullptr) << "the Y pop-up is no axis pop-up";
    EXPECT_EQ(x->GetAxisMessage(), msg_XAxisChosen);
    EXPECT_EQ(y->GetAxisMessage(), msg_YAxisChosen);
    // The pane has to be plotted first. Otherwise its state would already ask for a plot and the
    // check after the axis change would prove nothing.
    DrawPlotted(window);
    ASSERT_EQ(window->GetGraphPane()->GetPlotState(), kGraphPlotted);

    MenuTrackerDouble& tracker = TheMenuTrackerDouble();
    tracker.Reset();
    // Puts the double in place of the real menu tracking until the test returns, including an
    // early return from an ASSERT.
    ScopedService<MenuTrackerService> menuTrackerSwap(&tracker);
    GraphSpec* spec = window->GetGraphSpec();
    FSample* sample = population->ParentSample();

    // X: the menu lists the sample's parameters; another one becomes the axis.
    const SString oldX = spec->GetXAxisName();
    std::string other;
    for (SInt32 i = 0; i < sample->GetNParms() && other.empty(); ++i) {
        GParameter* parm = sample->GetParm(i, false);
        // The present Y parameter is passed over along with the X one, so the new graph still has
        // two different axes. The null test comes first because the others use the pointer.
        if (parm == nullptr || parm->Name().IsEqual(oldX) || parm->Name().IsEqual(spec->GetYAxisName())) continue;
        SString d;
        // The menu shows descriptors while the specification keeps names, so parameters are
        // compared by name but the answer is given as a descriptor.
        parm->GetDescriptor(d);
        other = Str(d);
    }
    ASSERT_FALSE(other.empty());
    tracker.textAnswers.Push(other);
    ClickAxisPopup(x);
    // At least that many, as the menu may hold entries beside the parameters.
    EXPECT_GE(tracker.lastTexts.size(), size_t(sample->GetNParms())) << "the menu lacks the sample's parameters";
    EXPECT_NE(std::find(tracker.lastTexts.begin(), tracker.lastTexts.end(), other), tracker.lastTexts.end());
    EXPECT_FALSE(spec->GetXAxisName().IsEqual(oldX)) << "the X axis did not change";
    EXPECT_EQ(Str(PaneTextOf(x)), other);
    EXPECT_EQ(window->GetGraphPane()->GetPlotState(), kGraphPlotNeeded) << "no replot after the axis change";
    graphpanetest::WindowPixels replotted = DrawPlotted(window);
    EXPECT_EQ(window->GetGraphPane()->GetPlotState(), kGraphPlotted);
    EXPECT_GT(replotted.CountIn(PaneInPort(window), graphpanetest::IsMarked), 200);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "graph-window-x-axis-chosen.png").string().c_str()));

    // Y: the one-parameter entries are in its menu; "CDF" makes a CDF, a
    // dismissal changes nothing, a parameter brings the dot plot back.
    const UInt32 twoD = spec->GetType();
    const SString oldY = spec->GetYAxisName();
    SString yText = PaneTextOf(y);
    tracker.textAnswers.Push("CDF");
    ClickAxisPopup(y);
    // Looks at the menu from the click that chose "CDF", so one click checks both the entries and
    // the choice.
    EXPECT_NE(std::find(tracker.lastTexts.begin(), tracker.lastTexts.end(), "Histogram"), tracker.lastTexts.end());
    EXPECT_EQ(spec->GetType(), kGraphTypeCDF);
    // A text that matches no item makes the double act as if the menu had been dismissed.
    tracker.textAnswers.Push("no such item");
    ClickAxisPopup(y);
    EXPECT_EQ(spec->GetType(), kGraphTypeCDF);
    EXPECT_EQ(Str(PaneTextOf(y)), "CDF");
    tracker.textAnswers.Push(Str(yText));
    ClickAxisPopup(y);
    // The type from before the CDF comes back, not a default one, so it has to be remembered while
    // the graph has one parameter.
    EXPECT_EQ(spec->GetType(), twoD);
    EXPECT_TRUE(spec->GetYAxisName().IsEqual(oldY));
}

}  // namespace

namespace {

TEST_F(GGraphWindowTest, CopyToLayoutPlacesThisGraphOrEveryOpenGraphInOneRow)
{
    GRAPH_WINDOW_LOAD_OR_SKIP({"Data001.fcs"});
    FPopulationNode* a = mData->AddPopulation(0, "A", true);
    FPopulationNode* b = mData->AddPopulation(0, "B", false);
    FLayoutView page;
    page.GetPreferences()->SetPreferenceSource(LE_DontShowAnnotation)->LE_DontShowAnnotation = true;
    FLayoutEditor editor(nullptr, &mData->workspace);
    editor.SetLayoutView(&page);
    struct StLayoutEditorOfWorkspace {
        FWorkspace& ws;
        ~StLayoutEditorOfWorkspace() { ws.SetLayoutEditor(nullptr); }
    } restore{mData->workspace};
    mData->workspace.SetLayoutEditor(&editor);
    a->Open();
    b->Open();
    GGraphWindow* wa = WindowOfNode(a);
    ASSERT_NE(wa, nullptr);
    auto graphItems = [&page] {
        std::vector<ObDraw*> items;
        // Positions count from 1. Going from the end to the front puts the graph placed first at
        // index 0, which the position checks below rely on.
        for (ArrayIndexT i = page.Objects().Count(); i >= 1; --i)
            if (dynamic_cast<FLayoutItem*>(page.Objects().At(i)) != nullptr) items.push_back(page.Objects().At(i));
        return items;
    };
    EXPECT_TRUE(wa->ObeyGraphCommand('CpLE', nullptr, 0));
    ASSERT_EQ(graphItems().size(), 1u);
    // Adds one item for each of the two open windows to the one already there: 1 + 2 = 3.
    EXPECT_TRUE(wa->ObeyGraphCommand('CpLG', nullptr, 0));
    const std::vector<ObDraw*> items = graphItems();
    ASSERT_EQ(items.size(), 3u);
    // Below what was there, then side by side 10 apart.
    EXPECT_GT(items[1]->GetBounds().top, items[0]->GetBounds().top);
    EXPECT_EQ(items[2]->GetBounds().top, items[1]->GetBounds().top);
    // Measured from the right edge of one graph to the left edge of the next, so with a right edge
    // at 300 the next graph starts at 310.
    EXPECT_EQ(items[2]->GetBounds().left - items[1]->GetBounds().right, 10);
    page.DeleteAllDrawObjects();
    // The editor lets go of the page while both still exist.
    editor.SetLayoutView(nullptr);
}

}  // namespace
