// The overlay window on real files: the population list and the matrix kept
// in step (colours, order, missing populations, deleted rows), the buttons'
// states, gates drawn on a plot with a scripted mouse becoming populations
// under the selected row, the window's picture, and the two ways the
// controller ends (closed, or its matrix gone first).
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMGOView.h"
#include "Source/UI/Platforms/MultigraphOverlay/FMultiGraphOverlay.h"
#include "Source/Analysis/Platforms/MultigraphOverlay/FOverlayNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class FMGOViewTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        // A gate is made in the population's real graph window.
        mOldWindows = GraphWindowService::Install(&GraphWindows());
        if (gTaskManager == nullptr) tasks = std::make_unique<TaskManager>();
        Pump().FixTicks(1000);
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    }
    void TearDown() override
    {
        delete workspace;
        workspace = nullptr;
        if (gTaskManager != nullptr) gTaskManager->DeleteAllTasks();
        tasks.reset();
        AnsweredDialogsTest::TearDown();
        GraphWindowService::Install(mOldWindows);
    }
    // The file's overlay of its sample node, window open, with the graphs.
    FMGOView* Open(const char* file, const std::vector<std::pair<const char*, const char*>>& graphs)
    {
        FSSpec spec;
        FSPathMakeFSSpec(RealDataDir() + "/fcs/" + file, &spec);
        EXPECT_EQ(workspace->AddFile(spec, sample, nullptr), 1) << file;
        if (sample == nullptr) return nullptr;
        FPopulationNode* root = sample->GetNode();
        overlay = FOverlayNode::OpenNewOverlayNode(&root, 1, nullptr);
        view = overlay != nullptr ? OverlayViewOf(*overlay) : nullptr;
        if (view == nullptr) return nullptr;
        matrix = view->GetMatrix();
        list = view->GetList();
        matrix->DeleteAllGraphs();
        for (auto& [x, y] : graphs) matrix->AddGraphic(SString(x), SString(y));
        view->EnDisableButtons();
        return view;
    }
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> out;
        for (SInt32 r = 0; r < list->GetNRows(); ++r) out.push_back(Str(*list->GetCell(r, 1)));
        return out;
    }
    void SelectOnly(SInt32 row)
    {
        list->ClearAllSelections(false);
        if (row >= 0) list->SetRowSelected(row, true, false);
        view->TableSelection();
    }
    LControl* Control(PaneIDT id) const { return dynamic_cast<LControl*>(view->GetWindow()->FindPaneByID(id)); }
    std::string Caption() const
    {
        auto* c = dynamic_cast<SCaption*>(view->GetWindow()->FindPaneByID('Dady'));
        Str255 text{};
        c->GetDescriptor(text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    // A gate as the matrix hands it over: a rectangle (two corners) in a
    // 200 x 200 plot.
    void Gate(UInt32 tool, const char* x, const char* y, std::vector<Point> points, SInt32 size = 200)
    {
        OverlayGateRecord r;
        r.points = points.data();
        r.count = SInt32(points.size());
        r.tool = tool;
        r.xName = SString(x);
        r.yName = SString(y);
        r.plotWidth = r.plotHeight = size;
        matrix->BroadcastMessage(msg_OverlayNewGate, &r);
    }
    // The global point at (h, v) of graph g's plot.
    Point OnPlot(SInt32 g, SInt32 h, SInt32 v) const
    {
        OverlayAlignment a;
        matrix->ComputeAlignment(a.columns, a.graphs, a.plotWidth, a.plotHeight, a.pitchH, a.pitchV);
        const Rect plot = FMultiGraphOverlay::PlotRect(a, g);
        Rect frame;
        matrix->CalcLocalFrameRect(frame);
        Point p{SInt16(frame.top + plot.top + v), SInt16(frame.left + plot.left + h)};
        matrix->LocalToPortPoint(p);
        matrix->PortToGlobalPoint(p);
        return p;
    }
    struct Step {
        Point global;
        bool button;
        UInt32 ticks;
    };
    // A press at the first step, the hand through the steps (a few pump
    // passes each), then the button up and Escape, so no loop outlives it.
    void Hand(const std::vector<Step>& steps)
    {
        auto pumps = std::make_shared<size_t>(0);
        auto escaped = std::make_shared<bool>(false);
        Pump().button = true;
        Pump().mouse = steps.front().global;
        Pump().fixedTicks = steps.front().ticks;
        Pump().onPump = [steps, pumps, escaped](HeadlessEventPump& p) {
            const size_t i = (*pumps)++ / 6;
            if (i >= steps.size()) {
                p.button = false;
                if (!*escaped) p.PostKey(0x1B);
                *escaped = true;
                return;
            }
            const bool released = p.button && !steps[i].button;
            p.mouse = steps[i].global;
            p.button = steps[i].button;
            p.fixedTicks = steps[i].ticks;
            if (released) p.PostMouse(mouseUp, p.mouse);
        };
        EventRecord e{};
        e.what = mouseDown;
        e.when = steps.front().ticks;
        e.where = steps.front().global;
        view->GetWindow()->ClickInContent(e);
        Pump().onPump = nullptr;
        Pump().button = false;
        FlushEvents(everyEvent, 0);
    }
    void Drag(Point a, Point b)
    {
        const Point half{SInt16((a.v + b.v) / 2), SInt16((a.h + b.h) / 2)};
        Hand({{a, true, 1000}, {half, true, 1000}, {b, true, 1000}, {b, false, 1000}});
    }
    // Slow clicks at each point, the last one doubled quickly: a polygon.
    void Clicks(const std::vector<Point>& points)
    {
        std::vector<Step> steps{{points[0], true, 1000}, {points[0], false, 1000}};
        UInt32 t = 1000;
        for (size_t i = 1; i < points.size(); ++i) {
            t += 200;
            steps.push_back({points[i], false, t});
            steps.push_back({points[i], true, t});
            steps.push_back({points[i], false, t});
        }
        steps.push_back({points.back(), true, t + 5});
        steps.push_back({points.back(), false, t + 5});
        Hand(steps);
    }
    // The gate-name dialog of the next gate: the name typed (empty: the
    // proposal kept), then OK.
    static void NameNextGate(const char* name)
    {
        const std::string typed(name);
        StDialogHandler::PrepareAnswer([typed](LWindow& d) {
            if (!typed.empty())
                if (auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('EBox'))) field->SetText(typed);
            return MessageT('Okay');
        });
    }
    bool Has(const char* path) const
    {
        FPopulationNode* node = nullptr;
        return sample->GetNode()->HasPopulation(SString(path), node) && node != nullptr;
    }

    ScopedAppPreferences prefs;
    std::unique_ptr<TaskManager> tasks;
    IGraphWindowService* mOldWindows = nullptr;
    FWorkspace* workspace = new FWorkspace;
    FSample* sample = nullptr;
    FOverlayNode* overlay = nullptr;
    FMGOView* view = nullptr;
    FMultiGraphOverlay* matrix = nullptr;
    MGOSampleList* list = nullptr;
};

bool MGOVSame(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

}  // namespace

TEST_F(FMGOViewTest, ARectangleARangeAndAPolygonDrawnWithTheMouseBecomePopulations)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}, {"FL1-H", ""}}), nullptr);
    ASSERT_EQ(Paths(), std::vector<std::string>{"Ungated"});

    // No row selected: no tool, no gating, and a drag on a plot makes nothing.
    SelectOnly(-1);
    EXPECT_FALSE(view->GatingAllowed());
    EXPECT_FALSE(Control('Tpy4')->IsEnabled());
    EXPECT_EQ(Caption(), "(Select Parent)");
    UInt32 tool = 0;
    matrix->BroadcastMessage(msg_OverlayGateTool, &tool);
    EXPECT_EQ(tool, 0u);

    SelectOnly(0);
    EXPECT_TRUE(view->GatingAllowed());
    EXPECT_EQ(Caption(), "Ungated");

    // The rectangle tool: pressed, the matrix in gating mode; a drag on the
    // scatter plot makes a gate of the sample, listed by its name alone.
    Control('Tpy4')->SetValue(1);
    EXPECT_EQ(view->GetCurrentTool(), UInt32(kOverlayToolRect));
    NameNextGate("");
    EXPECT_TRUE(matrix->GetGatingMode());
    Drag(OnPlot(1, 30, 30), OnPlot(1, 120, 140));
    EXPECT_EQ(view->GetCurrentTool(), 0u) << "the tool is released after a gate";
    EXPECT_FALSE(matrix->GetGatingMode());
    ASSERT_EQ(list->GetNRows(), 2);
    const std::string rect = Paths()[1];
    EXPECT_TRUE(Has(rect.c_str())) << rect;
    EXPECT_EQ(matrix->CountPopulations(), 2);
    EXPECT_NE(matrix->GetPopulationNode(2), nullptr);
    EXPECT_FALSE(list->IsItalicized(1));
    EXPECT_FALSE(MGOVSame(matrix->GetPopulationColor(1), matrix->GetPopulationColor(2)));

    // A range on the histogram, again under the sample.
    SelectOnly(0);
    Control('Tpol')->SetValue(1);
    NameNextGate("");
    Drag(OnPlot(2, 40, 60), OnPlot(2, 150, 60));
    ASSERT_EQ(list->GetNRows(), 3);
    const std::string range = Paths()[2];
    EXPECT_TRUE(Has(range.c_str())) << range;
    EXPECT_NE(range, rect);

    // A polygon under the rectangle's population: "rect/name".
    SelectOnly(1);
    EXPECT_EQ(Caption(), rect);
    Control('Tpol')->SetValue(1);
    NameNextGate("");
    Clicks({OnPlot(1, 40, 40), OnPlot(1, 110, 45), OnPlot(1, 100, 120), OnPlot(1, 45, 115)});
    ASSERT_EQ(list->GetNRows(), 4);
    const std::string poly = Paths()[3];
    EXPECT_EQ(poly.rfind(rect + "/", 0), 0u) << poly;
    EXPECT_TRUE(Has(poly.c_str())) << poly;
    EXPECT_EQ(matrix->CountPopulations(), 4);
    EXPECT_TRUE(LWindow::WindowList().size() >= 1);
    ASSERT_TRUE(view->GetWindow()->WriteImagePNG((ScreenshotDir() / "overlay-window-gates.png").string().c_str()));

    // A record whose plot has no size is refused.
    SelectOnly(0);
    Gate(kOverlayToolRect, "FSC-H", "SSC-H", {{10, 10}, {50, 50}}, 0);
    EXPECT_EQ(list->GetNRows(), 4);
}

TEST_F(FMGOViewTest, GateToolAnswersFollowTheToolAndTheModifiers)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}}), nullptr);
    SelectOnly(0);
    struct Case {
        UInt32 selected;
        EventModifiers modifiers;
        UInt32 want;
    };
    const Case cases[] = {
        {0, 0, 7},
        {0, controlKey, kOverlayToolPolygon},
        {0, optionKey, kOverlayToolRect},
        {0, cmdKey, kOverlayToolEllipse},
        {0, controlKey | optionKey, kOverlayToolPolygon},
        {kOverlayToolEllipse, optionKey, kOverlayToolEllipse},
    };
    for (const Case& c : cases) {
        view->ToolSelection(c.selected);
        EXPECT_EQ(view->AnswerGateTool(7, c.modifiers), c.want) << c.modifiers;
        view->ToolSelection(0);
    }
    // The same tool twice leaves gating; another tool releases the first.
    view->ToolSelection(kOverlayToolRect);
    view->ToolSelection(kOverlayToolPolygon);
    EXPECT_EQ(Control('Tpy4')->GetValue(), 0);
    EXPECT_EQ(Control('Tpol')->GetValue(), 1);
    view->ToolSelection(kOverlayToolPolygon);
    EXPECT_EQ(view->GetCurrentTool(), 0u);
    EXPECT_FALSE(matrix->GetGatingMode());
    // Without a graph nothing may be gated.
    matrix->DeleteAllGraphs();
    view->EnDisableButtons();
    EXPECT_EQ(view->AnswerGateTool(7, optionKey), 0u);
}

TEST_F(FMGOViewTest, RowsKeepTheirColoursOrderAndButtonsInStepWithTheMatrix)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}}), nullptr);
    // One row: nothing to sort or move, and it cannot be deleted.
    SelectOnly(0);
    EXPECT_FALSE(Control('Sort')->IsEnabled());
    for (PaneIDT id : {PaneIDT('MTop'), PaneIDT('MvUp'), PaneIDT('MvDn'), PaneIDT('MBot')})
        EXPECT_FALSE(Control(id)->IsEnabled());
    list->DeleteSelectedRows();
    EXPECT_EQ(list->GetNRows(), 1);
    EXPECT_EQ(matrix->CountPopulations(), 1);

    // A small gate, the sample again (listed twice), and a path it lacks.
    NameNextGate("small");
    Gate(kOverlayToolRect, "FSC-H", "SSC-H", {{60, 60}, {140, 140}});
    ASSERT_TRUE(Has("small")) << "named by the prepared answer";
    view->AddNode(sample->GetNode());
    SStringArray missing;
    missing.InsertItemAt(0, SString("Nowhere"));
    view->SetGraphs(missing, matrix->GetGraphTable(), {}, RGBColor{0, 0, 0}, 50, Rect{}, matrix->GetGraphType());
    EXPECT_EQ(Paths(), (std::vector<std::string>{"Ungated", "small", "Ungated", "Nowhere"}));
    EXPECT_EQ(matrix->CountPopulations(), 4);
    EXPECT_TRUE(list->IsItalicized(3));
    EXPECT_EQ(matrix->GetPopulationNode(4), nullptr);
    EXPECT_EQ(matrix->GetPercentOfDots(), 50);

    // An italic row cannot be gated.
    SelectOnly(3);
    EXPECT_FALSE(view->GatingAllowed());
    EXPECT_FALSE(Control('MvDn')->IsEnabled());
    EXPECT_FALSE(Control('MBot')->IsEnabled());
    EXPECT_TRUE(Control('MTop')->IsEnabled());
    SelectOnly(0);
    EXPECT_FALSE(Control('MTop')->IsEnabled());
    EXPECT_FALSE(Control('MvUp')->IsEnabled());
    EXPECT_TRUE(Control('MBot')->IsEnabled());

    // Colours: white is kept off white, no fill shows "N"; each changed row
    // gives its colour to its matrix population.
    struct Case {
        RGBColor chosen, stored;
        const char* swatch;
    };
    const Case cases[] = {
        {{65535, 65535, 65535}, kOverlayWhiteReplacement, ""},
        {gColorOfNoFill, gColorOfNoFill, "N"},
        {{65535, 0, 0}, {65535, 0, 0}, ""},
    };
    auto* colour = dynamic_cast<SPopUpPalette*>(view->GetWindow()->FindPaneByID('Colr'));
    for (const Case& c : cases) {
        SelectOnly(1);
        EXPECT_TRUE(colour->IsEnabled());
        colour->StopBroadcasting();
        if (MGOVSame(c.chosen, gColorOfNoFill))
            colour->SetValue(0);
        else
            colour->SetColor(c.chosen);
        colour->StartBroadcasting();
        view->ColorChanged();
        const RGBColor got = matrix->GetPopulationColor(2);
        EXPECT_TRUE(MGOVSame(got, c.stored)) << got.red << "," << got.green << "," << got.blue;
        EXPECT_TRUE(MGOVSame(list->GetRowTextTraits(1).color, c.stored));
        EXPECT_EQ(Str(*list->GetCell(1, 0)), c.swatch);
    }
    // Two rows selected: no single colour to show.
    list->SetRowSelected(2, true, false);
    view->TableSelection();
    EXPECT_FALSE(colour->IsEnabled());
    EXPECT_EQ(colour->GetValue(), -1);

    // Moves carry the matrix's population with the row.
    FPopulationNode* small = matrix->GetPopulationNode(2);
    SelectOnly(1);
    view->MovePopulation('MBot');
    EXPECT_EQ(Paths(), (std::vector<std::string>{"Ungated", "Ungated", "Nowhere", "small"}));
    EXPECT_EQ(matrix->GetPopulationNode(4), small);
    SelectOnly(3);
    view->MovePopulation('MvUp');
    EXPECT_EQ(Paths()[2], "small");
    EXPECT_EQ(matrix->GetPopulationNode(3), small);

    // Sort: most events first, equal counts in their order, missing last.
    gTaskManager->DoTasks(false);
    ASSERT_GT(small->Count(true), 0);
    ASSERT_LT(small->Count(true), sample->GetNode()->Count(true));
    FPopulationNode* first = matrix->GetPopulationNode(1);
    FPopulationNode* second = matrix->GetPopulationNode(2);
    view->MovePopulation('Sort');
    EXPECT_EQ(Paths(), (std::vector<std::string>{"Ungated", "Ungated", "small", "Nowhere"}));
    EXPECT_EQ(matrix->GetPopulationNode(1), first);
    EXPECT_EQ(matrix->GetPopulationNode(2), second);
    EXPECT_EQ(matrix->GetPopulationNode(3), small);

    // Deleting a row deletes its matrix population.
    SelectOnly(0);
    list->DeleteSelectedRows();
    EXPECT_EQ(Paths(), (std::vector<std::string>{"Ungated", "small", "Nowhere"}));
    EXPECT_EQ(matrix->CountPopulations(), 3);
    EXPECT_EQ(matrix->GetPopulationNode(2), small);

    // The node keeps what the window shows.
    overlay->SynchronizeView();
    EXPECT_EQ(overlay->GetGatePaths().GetCount(), 3);
    EXPECT_EQ(overlay->GetColors().size(), 3u);
}

TEST_F(FMGOViewTest, RenamedAndReaddedPopulationsFollowTheirRows)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}}), nullptr);
    NameNextGate("blob");
    SelectOnly(0);
    Gate(kOverlayToolRect, "FSC-H", "SSC-H", {{20, 20}, {180, 180}});
    ASSERT_EQ(Paths(), (std::vector<std::string>{"Ungated", "blob"}));
    FPopulationNode* blob = matrix->GetPopulationNode(2);
    ASSERT_NE(blob, nullptr);
    blob->SetName(SString("Blob2"));
    EXPECT_EQ(Paths()[1], "Blob2");

    // A row whose population is missing comes back when one of that path,
    // in any letter case, is added to the sample.
    SStringArray paths;
    paths.InsertItemAt(0, SString("blob3"));
    view->SetGraphs(paths, matrix->GetGraphTable(), {}, RGBColor{0, 0, 0}, 100, Rect{}, matrix->GetGraphType());
    ASSERT_TRUE(list->IsItalicized(2));
    NameNextGate("BLOB3");
    SelectOnly(0);
    Gate(kOverlayToolRect, "FSC-H", "SSC-H", {{30, 30}, {90, 90}});
    EXPECT_FALSE(list->IsItalicized(2));
    EXPECT_NE(matrix->GetPopulationNode(3), nullptr);
}

TEST_F(FMGOViewTest, ThePictureStacksTheListAboveTheMatrixCentred)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}, {"FL1-H", ""}}), nullptr);
    for (int pass = 0; pass < 4; ++pass) {
        gTaskManager->DoTasks(false);
        matrix->Draw();
    }
    std::unique_ptr<PicItem> out(view->MakeOutputPicture());
    ASSERT_NE(out, nullptr);
    std::unique_ptr<Pic> m(matrix->GetPic());
    std::unique_ptr<Pic> l(list->GetPic());
    const Rect mr = m->BoundingRect(true), lr = l->BoundingRect(true);
    const Rect r = out->BoundingRect(true);
    EXPECT_EQ(r.right, std::max(mr.right, lr.right));
    EXPECT_EQ(r.bottom, mr.bottom + lr.bottom + 10);
    SString title;
    out->GetTitle(title);
    EXPECT_EQ(Str(title), "FMGOView");
    ASSERT_TRUE(view->GetWindow()->WriteImagePNG((ScreenshotDir() / "overlay-window.png").string().c_str()));
}

TEST_F(FMGOViewTest, ClosingHidesTheWindowAndDeletesTheControllerLater)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}}), nullptr);
    LWindow* window = view->GetWindow();
    window->AttemptClose();
    EXPECT_EQ(overlay->GetView(), nullptr) << "the node forgets the window at once";
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(view->IsDeletionPending());
    EXPECT_EQ(overlay->GetGraphList().GetNRows(), 1) << "its state kept";
    IdleOnce();
    // The node opens a new window.
    overlay->Open();
    ASSERT_NE(overlay->GetView(), nullptr);
    EXPECT_TRUE(OverlayViewOf(*overlay)->GetWindow()->IsVisible());
    EXPECT_EQ(OverlayViewOf(*overlay)->GetMatrix()->CountGraphs(), 1);
}

TEST_F(FMGOViewTest, AMatrixThatGoesFirstLeavesTheWindowAloneAndTheNodeFree)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}}), nullptr);
    // All windows go (as at quit): the matrix dies inside its window.
    delete view->GetWindow();
    EXPECT_EQ(overlay->GetView(), nullptr);
    EXPECT_TRUE(view->IsDeletionPending());
    IdleOnce();
    overlay->Open();
    EXPECT_NE(overlay->GetView(), nullptr);
}

// The overlay window is listed in the Window menu while it lives; choosing
// its item brings it to the front, and it leaves the menu with the window.
TEST_F(FMGOViewTest, TheWindowIsListedInTheWindowMenuUntilItGoes)
{
    ASSERT_NE(Open("Data001.fcs", {{"FSC-H", "SSC-H"}}), nullptr);
    LWindow* window = view->GetWindow();
    const auto& listed = UWindowsUsher::Windows();
    const auto at = std::find(listed.begin(), listed.end(), window);
    ASSERT_NE(at, listed.end());
    const CommandT command = kWindowsUsherFirstCommand + CommandT(at - listed.begin());
    EXPECT_EQ(UWindowsUsher::WindowOfCommand(command), window);
    EXPECT_TRUE(UWindowsUsher::ObeyWindowCommand(command));
    EXPECT_TRUE(window->IsFront());

    window->AttemptClose();
    IdleOnce();  // the controller goes, and its window with it
    EXPECT_EQ(std::find(listed.begin(), listed.end(), window), listed.end());
}
