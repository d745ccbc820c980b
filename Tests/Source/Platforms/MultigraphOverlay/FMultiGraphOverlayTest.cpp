// The overlay matrix: its layout of square plots, where a point lies, the
// axis and graphic pop-ups, and gates drawn on a plot with the mouse (each
// tool driven through the window by a scripted hand), ending in the record
// the window receives.
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"

#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTrackingPort.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/RenderedPicture.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(OverlayAlignmentTest, TheColumnCountWithTheLargestPlotWins)
{
    struct Case {
        const char* what;
        SInt32 graphs, w, h, m, columnsBefore;
        OverlayAlignment want;
    };
    const Case cases[] = {
        // One graph in a wide window: as tall as the window less a margin.
        {"one wide", 1, 600, 300, 13, 1, {1, 1, 287, 287, 300, 300}},
        // Five in a square: two and three columns give 123, the fewer wins.
        {"five square", 5, 400, 400, 10, 1, {2, 5, 123, 123, 133, 133}},
        {"four square", 4, 400, 400, 10, 1, {2, 4, 190, 190, 200, 200}},
        {"three in a row", 3, 600, 200, 10, 1, {3, 3, 190, 190, 200, 200}},
        // Too small for the margins: a plot size below zero, kept.
        {"tiny", 2, 10, 10, 13, 1, {1, 2, -8, -8, 5, 5}},
        // No graph: the columns stay as the caller had them.
        {"none", 0, 400, 400, 10, 7, {7, 0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const OverlayAlignment a = ComputeOverlayAlignment(c.graphs, c.w, c.h, c.m, c.columnsBefore);
        EXPECT_EQ(a.columns, c.want.columns) << c.what;
        EXPECT_EQ(a.graphs, c.want.graphs) << c.what;
        EXPECT_EQ(a.plotWidth, c.want.plotWidth) << c.what;
        EXPECT_EQ(a.plotHeight, c.want.plotHeight) << c.what;
        EXPECT_EQ(a.pitchH, c.want.pitchH) << c.what;
        EXPECT_EQ(a.pitchV, c.want.pitchV) << c.what;
    }
}

// The overlay window's side of the conversation: names to offer, the gate
// tool, the populations that may open, and the gates it receives (copied,
// as the record lives only during the broadcast).
class OVMWindowDouble : public LListener {
public:
    struct Gate {
        std::vector<std::pair<int, int>> points;  // (h, v)
        UInt32 tool;
        std::string x, y;
        SInt32 width, height;
    };
    void ListenToMessage(MessageT message, void* param) override
    {
        switch (message) {
        case msg_OverlayXParameters:
        case msg_OverlayYParameters: {
            auto* list = static_cast<SStringArray*>(param);
            for (const char* n : {"FSC-H", "SSC-H", "FL1-H"}) list->InsertItemAt(list->GetCount(), SString(n));
            if (message == msg_OverlayYParameters) {
                list->InsertItemAt(list->GetCount(), SString("-"));
                list->InsertItemAt(list->GetCount(), SString("Histogram"));
            }
            return;
        }
        case msg_OverlayGateTool: *static_cast<UInt32*>(param) = tool; return;
        case msg_OverlayOpenable:
            ++openableAsked;
            for (size_t i = 0; i < openable.size(); ++i) static_cast<UInt8*>(param)[i] = openable[i];
            return;
        case msg_OverlayNewGate: {
            const auto* r = static_cast<const OverlayGateRecord*>(param);
            Gate g{{}, r->tool, Str(r->xName), Str(r->yName), r->plotWidth, r->plotHeight};
            for (SInt32 i = 0; i < r->count; ++i) g.points.emplace_back(r->points[i].h, r->points[i].v);
            gates.push_back(g);
            return;
        }
        default: return;
        }
    }
    UInt32 tool = 0;
    int openableAsked = 0;
    std::vector<UInt8> openable;  // the answer to 'AOpn', population by population
    std::vector<Gate> gates;
};

class FMultiGraphOverlayTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        menus.Reset();
        Pump().FixTicks(1000);
    }
    void TearDown() override
    {
        EXPECT_EQ(menus.answers.Unused(), 0u);
        AppWindowsTest::TearDown();
    }
    // A window of w x h holding only the matrix, which has the graphs.
    void Build(SInt16 w, SInt16 h, const std::vector<std::pair<const char*, const char*>>& graphs)
    {
        const std::string layout = "PPob 1\n'wind' title=\"Overlay\" bounds=40,40," + std::to_string(w) + "," +
                                   std::to_string(h) + " {\n'FMGO' id='Grfs' frame=0,0," + std::to_string(w) + "," +
                                   std::to_string(h) + " bind=1,1,1,1\n}\n";
        window = BuildShownWindow(layout);
        ASSERT_NE(window, nullptr);
        matrix = dynamic_cast<FMultiGraphOverlay*>(window->FindPaneByID('Grfs'));
        ASSERT_NE(matrix, nullptr);
        matrix->AddListener(&listener);
        for (auto& [x, y] : graphs) matrix->AddGraphic(SString(x), SString(y));
        m = matrix->GetPlotMargin();
    }
    Point Global(Point local) const
    {
        matrix->LocalToPortPoint(local);
        matrix->PortToGlobalPoint(local);
        return local;
    }
    // A local point at (x, y) of graph g's plot in a one-row layout of
    // plots h - m high in slots h wide.
    Point OnPlot(SInt32 g, SInt32 x, SInt32 y, SInt32 slot) const
    {
        return Point{SInt16(y), SInt16(slot * g - (slot - m) + x)};
    }

    struct Step {
        Point local;
        bool button;
        UInt32 ticks;
    };
    // A press at the first step's point, then the hand through the steps
    // (a few pump passes each, the clock at the step's ticks); at the end the
    // button is up and Escape is pressed, so no loop outlives its script.
    void Hand(const std::vector<Step>& steps, EventModifiers modifiers = 0)
    {
        auto pumps = std::make_shared<size_t>(0);
        auto escaped = std::make_shared<bool>(false);
        std::vector<std::pair<Point, Step>> path;
        for (const Step& s : steps) path.emplace_back(Global(s.local), s);
        Pump().button = true;
        Pump().mouse = path.front().first;
        Pump().modifiers = modifiers;
        Pump().fixedTicks = steps.front().ticks;
        Pump().onPump = [path, pumps, escaped](HeadlessEventPump& p) {
            const size_t i = (*pumps)++ / 6;
            if (i >= path.size()) {
                p.button = false;
                if (!*escaped) p.PostKey(0x1B);
                *escaped = true;
                return;
            }
            const bool released = p.button && !path[i].second.button;
            p.mouse = path[i].first;
            p.button = path[i].second.button;
            p.fixedTicks = path[i].second.ticks;
            if (released) p.PostMouse(mouseUp, p.mouse);
        };
        EventRecord e{};
        e.what = mouseDown;
        e.when = steps.front().ticks;
        e.where = path.front().first;
        e.modifiers = modifiers;
        window->ClickInContent(e);
        Pump().onPump = nullptr;
        Pump().button = false;
        Pump().modifiers = 0;
        FlushEvents(everyEvent, 0);
    }
    // A press at a, dragged in two moves to a + (dh, dv) and let go.
    void Drag(Point a, SInt16 dh, SInt16 dv, EventModifiers modifiers = 0)
    {
        const Point half{SInt16(a.v + dv / 2), SInt16(a.h + dh / 2)};
        const Point end{SInt16(a.v + dv), SInt16(a.h + dh)};
        Hand({{a, true, 1000}, {half, true, 1000}, {end, true, 1000}, {end, false, 1000}}, modifiers);
    }
    // Items' pictures, to tell rebuilt cells from kept ones.
    std::vector<PicItem*> Pictures() const
    {
        std::vector<PicItem*> out;
        for (SInt32 i = 1; i <= matrix->CountItems(); ++i) out.push_back(matrix->GetItem(i)->pic);
        return out;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (SInt32 g = 1; g <= matrix->CountGraphs(); ++g)
            out.push_back(Str(matrix->GraphX(g)) + "/" + Str(matrix->GraphY(g)));
        return out;
    }

    MenuTrackerDouble& menus = TheMenuTrackerDouble();
    OVMWindowDouble listener;
    LWindow* window = nullptr;
    FMultiGraphOverlay* matrix = nullptr;
    SInt32 m = 0;
};

using OVMPoints = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(FMultiGraphOverlayTest, PointsAreLocatedInPlotsAndTheirLabelMargins)
{
    // Two graphs side by side: slots 200 wide, plots 200 - m square at the
    // slot's top right.
    Build(400, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}});
    ASSERT_GT(m, 1);
    const SInt32 s = 200 - m;
    struct Case {
        SInt32 h, v;
        MGOPosition position;
        SInt32 graph;
    };
    const Case cases[] = {
        {m, 0, kMGOOnPlot, 1},
        {m + s - 1, s, kMGOOnPlot, 1},   // the bottom edge is on the plot
        {m, s + 1, kMGOBelowPlot, 1},    // a pixel lower: the x-label margin
        {m - 1, 10, kMGOLeftOfPlot, 1},  // the y-label margin
        {m - 1, s + 1, kMGOElsewhere, 0},
        {200 + m, 50, kMGOOnPlot, 2},
        {200 + m - 2, 50, kMGOLeftOfPlot, 2},
        {400, 50, kMGOElsewhere, 0},  // past the last column
    };
    for (const Case& c : cases) {
        MGOPosition position = kMGOElsewhere;
        SInt32 graph = -1;
        matrix->MouseToLocationType(Point{SInt16(c.v), SInt16(c.h)}, position, graph);
        EXPECT_EQ(position, c.position) << c.h << "," << c.v;
        EXPECT_EQ(graph, c.graph) << c.h << "," << c.v;
    }
    // A window too small for a plot has nothing to point at, and draws
    // empty cells.
    matrix->ResizeFrameTo(10, 10, false);
    matrix->Draw();
    for (SInt32 i = 1; i <= matrix->CountItems(); ++i) EXPECT_EQ(matrix->GetItem(i)->pic, nullptr) << i;
    MGOPosition position = kMGOOnPlot;
    SInt32 graph = -1;
    matrix->MouseToLocationType(Point{2, 2}, position, graph);
    EXPECT_EQ(position, kMGOElsewhere);
}

TEST_F(FMultiGraphOverlayTest, GraphsAreBlocksOfCellsSharedByEveryPopulation)
{
    Build(600, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}, {"FL2-H", "FL3-H"}});
    RGBColor red{65535, 0, 0}, green{0, 65535, 0};
    matrix->InsertPopulation(nullptr, red, 1);
    matrix->InsertPopulation(nullptr, green, 2);
    ASSERT_EQ(matrix->CountItems(), 9);
    for (SInt32 g = 1; g <= 3; ++g) {
        const PicViewInfo* back = matrix->GetItem(g);
        EXPECT_NE(back->pic, nullptr) << "graph " << g << " has its background";
        for (SInt32 p = 1; p <= 2; ++p) {
            const PicViewInfo* item = matrix->GetItem(p * 3 + g);
            EXPECT_EQ(item->pic, nullptr) << "a population without node draws nothing";
            EXPECT_FLOAT_EQ(item->hFraction, back->hFraction);
            EXPECT_FLOAT_EQ(item->vFraction, back->vFraction);
            EXPECT_FLOAT_EQ(item->widthFraction, back->widthFraction);
        }
        // Slots of 200 with the plot at their top right.
        EXPECT_FLOAT_EQ(back->hFraction, float(200 * g - (200 - m)) / 600.0f);
        EXPECT_FLOAT_EQ(back->heightFraction, float(200 - m) / 200.0f);
    }

    // The matrix's picture holds the graphs and their labels.
    std::unique_ptr<Pic> pic(matrix->GetPic());
    ASSERT_NE(pic, nullptr);
    SString title;
    pic->GetTitle(title);
    EXPECT_EQ(Str(title), "FMGO picture");

    matrix->DeleteAllGraphs();
    EXPECT_EQ(matrix->CountGraphs(), 0);
    EXPECT_EQ(matrix->CountItems(), 0);
    EXPECT_EQ(matrix->GetNPopulations(), 2);
}

TEST_F(FMultiGraphOverlayTest, AxisPopupsChangeOneGraphAndTheSeparatorNothing)
{
    Build(600, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}, {"FL2-H", "FL3-H"}});
    const SInt32 slot = 200;
    const Point yLabel{SInt16(20), SInt16(m - 2)};
    const Point xLabel = OnPlot(1, 10, 200 - m + 2, slot);

    // The y menu shows the current name; the separator changes nothing.
    menus.answers.Push(4);
    std::vector<PicItem*> before = Pictures();
    Hand({{yLabel, true, 1000}, {yLabel, false, 1000}});
    EXPECT_EQ(menus.lastTexts, (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H", "", "Histogram"}));
    EXPECT_EQ(menus.shownItems.back(), 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FSC-H/SSC-H", "FL1-H/", "FL2-H/FL3-H"}));
    EXPECT_EQ(Pictures(), before);

    // The last item makes a histogram and rebuilds only that graph.
    menus.answers.Push(5);
    Hand({{yLabel, true, 1000}, {yLabel, false, 1000}});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FSC-H/", "FL1-H/", "FL2-H/FL3-H"}));
    const std::vector<PicItem*> after = Pictures();
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);

    // The x menu of graph 1: an empty y shows as "Histogram" in the y menu;
    // the x menu marks the x name.
    menus.answers.Push(3);
    Hand({{xLabel, true, 1000}, {xLabel, false, 1000}});
    EXPECT_EQ(menus.lastTexts, (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H"}));
    EXPECT_EQ(menus.shownItems.back(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FL1-H/", "FL1-H/", "FL2-H/FL3-H"}));
    menus.answers.Push(0);
    Hand({{yLabel, true, 1000}, {yLabel, false, 1000}});
    EXPECT_EQ(menus.shownItems.back(), 5);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FL1-H/", "FL1-H/", "FL2-H/FL3-H"}));
}

TEST_F(FMultiGraphOverlayTest, TheGraphicPopupDeletesAndMovesGraphs)
{
    Build(600, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}, {"FL2-H", "FL3-H"}});
    matrix->InsertPopulation(nullptr, RGBColor{65535, 0, 0}, 1);
    auto click = [&](SInt32 g, SInt16 answer) {
        menus.answers.Push(answer);
        const Point p = OnPlot(g, 20, 20, 200);
        Hand({{p, true, 1000}, {p, false, 1000}});
    };

    // No population may open its graphs: item 1 is off; graph 1 cannot
    // move first, graph 3 not last.
    click(1, 0);
    EXPECT_EQ(menus.lastTexts.size(), 4u);
    EXPECT_EQ(menus.lastEnabled, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(listener.openableAsked, 1);
    click(3, 0);
    EXPECT_EQ(menus.lastEnabled, (std::vector<bool>{false, true, false, true}));

    click(3, 4);  // first
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FL2-H/FL3-H", "FSC-H/SSC-H", "FL1-H/"}));
    click(1, 3);  // last
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FSC-H/SSC-H", "FL1-H/", "FL2-H/FL3-H"}));

    // The last graph goes without a rebuild when the plots keep their size
    // (the cells shown, their bitmaps made).
    matrix->Draw();
    std::vector<PicItem*> before = Pictures();
    click(3, 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FSC-H/SSC-H", "FL1-H/"}));
    ASSERT_EQ(matrix->CountItems(), 4);
    EXPECT_EQ(Pictures(), (std::vector<PicItem*>{before[0], before[1], before[3], before[4]}));
    EXPECT_EQ(matrix->GetItem(1)->state, kPicItemReady);
    // Another one rebuilds all: new pictures, no bitmaps yet.
    click(1, 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"FL1-H/"}));
    ASSERT_EQ(matrix->CountItems(), 2);
    EXPECT_EQ(matrix->GetItem(1)->state, kPicItemInvalid);
    // One graph left: it can be neither deleted nor moved.
    click(1, 0);
    EXPECT_EQ(menus.lastEnabled, (std::vector<bool>{false, false, false, false}));
}

TEST_F(FMultiGraphOverlayTest, RectanglesNeedMoreThanThreePixelsAndShiftMakesSquares)
{
    Build(400, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}});
    matrix->SetGatingMode(true);
    listener.tool = kOverlayToolRect;
    const Point a = OnPlot(1, 60, 60, 200);
    struct Case {
        SInt16 dh, dv;
        EventModifiers modifiers;
        OVMPoints want;  // empty: no gate
    };
    const Case cases[] = {
        {2, 1, 0, {}},
        {2, 2, 0, {{60, 60}, {62, 62}}},
        {-20, 30, 0, {{60, 60}, {40, 90}}},
        {10, -4, shiftKey, {{60, 60}, {70, 50}}},
        {0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        listener.gates.clear();
        Drag(a, c.dh, c.dv, c.modifiers);
        if (c.want.empty()) {
            EXPECT_TRUE(listener.gates.empty()) << c.dh << "," << c.dv;
            continue;
        }
        ASSERT_EQ(listener.gates.size(), 1u) << c.dh << "," << c.dv;
        EXPECT_EQ(StTrackingPort::LastInkCount(), 0) << "the rubber band is taken off";
        const OVMWindowDouble::Gate& g = listener.gates[0];
        EXPECT_EQ(g.points, c.want) << c.dh << "," << c.dv;
        EXPECT_EQ(g.tool, UInt32(kOverlayToolRect));
        EXPECT_EQ(g.x, "FSC-H");
        EXPECT_EQ(g.y, "SSC-H");
        EXPECT_EQ(g.width, 200 - m);
        EXPECT_EQ(g.height, 200 - m);
    }
    // The mouse is held to the plot and its right and bottom edges.
    listener.gates.clear();
    Drag(a, 300, 300);
    ASSERT_EQ(listener.gates.size(), 1u);
    EXPECT_EQ(listener.gates[0].points, (OVMPoints{{60, 60}, {200 - m, 200 - m}}));
}

TEST_F(FMultiGraphOverlayTest, HistogramsTakeRangesInLeftToRightOrder)
{
    Build(400, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}});
    // Ranges need no tool from the window, but a modifier or gating mode.
    listener.tool = 0;
    const Point a = OnPlot(2, 50, 80, 200);
    struct Case {
        SInt16 dh;
        OVMPoints want;
    };
    const Case cases[] = {{1, {}}, {2, {{50, 80}, {52, 80}}}, {-10, {{40, 80}, {50, 80}}}};
    for (const Case& c : cases) {
        listener.gates.clear();
        Drag(a, c.dh, 0, cmdKey);
        if (c.want.empty()) {
            EXPECT_TRUE(listener.gates.empty()) << c.dh;
            continue;
        }
        ASSERT_EQ(listener.gates.size(), 1u) << c.dh;
        EXPECT_EQ(listener.gates[0].points, c.want) << c.dh;
        EXPECT_EQ(listener.gates[0].tool, UInt32(kOverlayToolRange));
        EXPECT_EQ(listener.gates[0].x, "FL1-H");
        EXPECT_EQ(listener.gates[0].y, "");
    }
    // Without tool, modifier or gating mode a press opens the graphic menu.
    listener.gates.clear();
    menus.answers.Push(0);
    Drag(a, 20, 0);
    EXPECT_TRUE(listener.gates.empty());
    EXPECT_EQ(menus.shownItems.size(), 1u);
    // A two-parameter plot without a window tool goes to the menu too.
    matrix->SetGatingMode(true);
    menus.answers.Push(0);
    Drag(OnPlot(1, 50, 80, 200), 20, 20);
    EXPECT_TRUE(listener.gates.empty());
    EXPECT_EQ(menus.shownItems.size(), 2u);
}

TEST_F(FMultiGraphOverlayTest, EllipsesGiveBothAxesAndAClickGivesNothing)
{
    Build(400, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}});
    matrix->SetGatingMode(true);
    listener.tool = kOverlayToolEllipse;
    const Point a = OnPlot(1, 40, 50, 200);
    // A click: no gate and no menu (none is prepared).
    Drag(a, 2, 1);
    EXPECT_TRUE(listener.gates.empty());

    Drag(a, 60, 20);
    ASSERT_EQ(listener.gates.size(), 1u);
    const OVMPoints& p = listener.gates[0].points;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], (std::pair<int, int>{40, 50}));
    EXPECT_EQ(p[1], (std::pair<int, int>{100, 70}));
    // The minor axis crosses the major one at its middle, at right angles,
    // half as long.
    const double mh = (p[2].first + p[3].first) / 2.0, mv = (p[2].second + p[3].second) / 2.0;
    EXPECT_NEAR(mh, 70, 1.0);
    EXPECT_NEAR(mv, 60, 1.0);
    const double dot = double(p[1].first - p[0].first) * (p[3].first - p[2].first) +
                       double(p[1].second - p[0].second) * (p[3].second - p[2].second);
    const double major = std::hypot(60.0, 20.0);
    const double minor = std::hypot(p[3].first - p[2].first, p[3].second - p[2].second);
    EXPECT_NEAR(dot / (major * minor), 0.0, 0.05);
    EXPECT_NEAR(minor, major / 2, 1.5);
    EXPECT_EQ(listener.gates[0].tool, UInt32(kOverlayToolEllipse));
}

TEST_F(FMultiGraphOverlayTest, PolygonsCloseByDoubleClickAndStopAtTwentyNineVertices)
{
    Build(400, 200, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}});
    matrix->SetGatingMode(true);
    listener.tool = kOverlayToolPolygon;
    auto at = [&](SInt32 x, SInt32 y) { return OnPlot(1, x, y, 200); };
    // A click at each point, slow (a second apart) unless quick is set.
    auto clicks = [&](const std::vector<std::pair<int, int>>& pts, bool lastQuick) {
        std::vector<Step> steps;
        UInt32 t = 1000;
        steps.push_back({at(pts[0].first, pts[0].second), true, t});
        steps.push_back({at(pts[0].first, pts[0].second), false, t});
        for (size_t i = 1; i < pts.size(); ++i) {
            const bool quick = lastQuick && i + 1 == pts.size();
            if (!quick) t += 200;
            const Point p = at(pts[i].first, pts[i].second);
            steps.push_back({p, false, t});
            steps.push_back({p, true, t});
            steps.push_back({p, false, t});
        }
        listener.gates.clear();
        Hand(steps);
    };

    // Three vertices, the third clicked twice quickly.
    clicks({{10, 10}, {100, 10}, {60, 90}, {61, 90}}, true);
    ASSERT_EQ(listener.gates.size(), 1u);
    EXPECT_EQ(listener.gates[0].points, (OVMPoints{{10, 10}, {100, 10}, {60, 90}}));
    EXPECT_EQ(listener.gates[0].tool, UInt32(kOverlayToolPolygon));
    EXPECT_GT(StTrackingPort::LastInkCount(), 0) << "the edges were drawn on the tracking overlay";

    // Closed on the first vertex after two: too few, no gate.
    clicks({{10, 10}, {100, 10}, {11, 11}}, false);
    EXPECT_TRUE(listener.gates.empty());

    // Closed on the first vertex after four.
    clicks({{10, 10}, {100, 10}, {100, 100}, {10, 100}, {12, 12}}, false);
    ASSERT_EQ(listener.gates.size(), 1u);
    EXPECT_EQ(listener.gates[0].points, (OVMPoints{{10, 10}, {100, 10}, {100, 100}, {10, 100}}));

    // The 29th vertex ends it; the 30th click is not taken.
    std::vector<std::pair<int, int>> many;
    for (int i = 0; i < 30; ++i) many.emplace_back(10 + 5 * i, 20 + (i % 2) * 40);
    clicks(many, false);
    ASSERT_EQ(listener.gates.size(), 1u);
    EXPECT_EQ(listener.gates[0].points, OVMPoints(many.begin(), many.begin() + 29));

    // Escape cancels.
    listener.gates.clear();
    const Point p = at(10, 10), q = at(80, 10);
    Hand({{p, true, 1000}, {p, false, 1000}, {q, false, 1300}, {q, true, 1300}, {q, false, 1300}});
    EXPECT_TRUE(listener.gates.empty());
}

namespace {

// A real data file's sample in a workspace, and the task queue that makes
// the plots.
class FMultiGraphOverlayRealTest : public FMultiGraphOverlayTest {
protected:
    void SetUp() override
    {
        FMultiGraphOverlayTest::SetUp();
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        FSSpec spec;
        FSPathMakeFSSpec(RealDataDir() + "/fcs/Data001.fcs", &spec);
        if (workspace->AddFile(spec, sample, nullptr) != 1 || sample == nullptr) QY_FAIL_OR_SKIP_MISSING("Data001.fcs");
    }
    void TearDown() override
    {
        // The tree first (the matrix hears of its nodes' end), then the
        // graph windows the double made, then the other windows.
        delete workspace;
        workspace = nullptr;
        TheGraphWindowDouble().Reset();
        FMultiGraphOverlayTest::TearDown();
    }
    // Plot tasks, then the bitmaps that drawing asks for.
    void Settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            manager.DoTasks(false);
            matrix->Draw();
        }
    }
    TaskManager manager;
    FWorkspace* workspace = new FWorkspace;
    FSample* sample = nullptr;
};

}  // namespace

TEST_F(FMultiGraphOverlayRealTest, EveryPlotShowsThePopulationInItsColourInsideItsCell)
{
    Build(600, 300, {{"FSC-H", "SSC-H"}, {"FL1-H", ""}, {"FL2-H", "FL3-H"}});
    matrix->SetWorkspace(workspace);
    matrix->SetBackgroundColor(RGBColor{65535, 65535, 65535});
    const RGBColor red{65535, 0, 0};
    matrix->InsertPopulation(sample->GetNode(), red, 1);
    // One plot task per graph, however often the cells were asked for.
    SInt32 plots = 0;
    for (TaskItem* t : manager.QueuedTasks()) plots += t->input.code == kMultiGraphPlotTask ? 1 : 0;
    EXPECT_EQ(plots, 3);
    Settle();
    for (SInt32 g = 1; g <= 3; ++g) EXPECT_NE(matrix->GetItem(3 + g)->pic, nullptr) << g;
    ASSERT_TRUE(window->WriteImagePNG((ScreenshotDir() / "overlay-matrix.png").string().c_str()));

    // The matrix's picture: red only inside the plots, blue labels outside.
    std::unique_ptr<Pic> pic(matrix->GetPic());
    RenderedPicture shown(pic.get(), 600, 300);
    shown.WritePNG("overlay-matrix-picture.png");
    const OverlayAlignment a = ComputeOverlayAlignment(3, 600, 300, m);
    ASSERT_EQ(a.columns, 3);
    SInt32 outside = 0, blue = 0;
    std::vector<SInt32> inside(3, 0);
    for (SInt32 v = 0; v < 300; ++v)
        for (SInt32 h = 0; h < 600; ++h) {
            const RGBColor c = shown.At(h, v);
            const bool isRed = c.red > 50000 && c.green < 15000 && c.blue < 15000;
            blue += c.blue > 50000 && c.red < 15000 && c.green < 15000 ? 1 : 0;
            bool in = false;
            for (SInt32 g = 1; g <= 3; ++g) {
                const Rect r = FMultiGraphOverlay::PlotRect(a, g);
                if (h >= r.left && h < r.right && v >= r.top && v < r.bottom) {
                    in = true;
                    inside[size_t(g - 1)] += isRed ? 1 : 0;
                }
            }
            outside += !in && isRed ? 1 : 0;
        }
    for (SInt32 g = 0; g < 3; ++g) EXPECT_GT(inside[size_t(g)], 50) << "graph " << g + 1;
    EXPECT_EQ(outside, 0);
    EXPECT_GT(blue, 50);

    // A plot queued for a cell that has changed since does not land there;
    // one that still fits it does.
    auto run = [&](const MultiGraphPlotRequest& r) {
        TaskInput input;
        input.code = kMultiGraphPlotTask;
        input.data = MakeMultiGraphPlotData(r);
        TaskOutput output;
        matrix->ExecuteTask(input, output);
    };
    MultiGraphPlotRequest current;
    current.xName = SString("FSC-H");
    current.yName = SString("SSC-H");
    current.color = red;
    current.population = 1;
    current.item = 4;
    current.width = current.height = a.plotWidth;
    MultiGraphPlotRequest swapped = current, resized = current, recoloured = current;
    std::swap(swapped.xName, swapped.yName);
    resized.width = resized.height = a.plotWidth + 20;
    recoloured.color = RGBColor{0, 65535, 0};
    PicItem* shownPlot = matrix->GetItem(4)->pic;
    for (const MultiGraphPlotRequest* r : {&swapped, &resized, &recoloured}) {
        run(*r);
        EXPECT_EQ(matrix->GetItem(4)->pic, shownPlot);
    }
    run(current);
    EXPECT_NE(matrix->GetItem(4)->pic, shownPlot) << "a new plot, made while the old one was shown";
    EXPECT_NE(matrix->GetItem(4)->pic, nullptr);

    // "Open graphs" shows the population's graph of that plot: a histogram
    // smoothed, two parameters in pseudo-colour.
    listener.openable = {1};
    FSampleNode* root = sample->GetNode();
    auto open = [&](SInt32 g) {
        menus.answers.Push(1);
        const Point p = OnPlot(g, 30, 30, 200);
        Hand({{p, true, 1000}, {p, false, 1000}});
        EXPECT_TRUE(menus.lastEnabled.at(0)) << g;
        GraphSpec* spec = root->GetGraphSpec(root->CountWindows());
        SString x, y;
        if (spec->GetAxisNames().GetCount() > 0) x = *spec->GetAxisNames()[0];
        if (spec->GetAxisNames().GetCount() > 1) y = *spec->GetAxisNames()[1];
        return std::make_tuple(spec->GetType(), spec->TestFlag(kGraphFlagSmoothing), Str(x), Str(y));
    };
    EXPECT_EQ(open(2), std::make_tuple(UInt32(kGraphTypeHistogram), true, std::string("FL1-H"), std::string("")));
    EXPECT_EQ(open(1), std::make_tuple(UInt32(kGraphTypePseudocolor), false, std::string("FSC-H"), std::string("SSC-H")));

    // A new size rebuilds every cell for it.
    matrix->ResizeFrameTo(300, 300, false);
    EXPECT_EQ(matrix->GetItem(4)->pic, nullptr) << "replotted for the new size";
    Settle();
    EXPECT_NE(matrix->GetItem(4)->pic, nullptr);
}
