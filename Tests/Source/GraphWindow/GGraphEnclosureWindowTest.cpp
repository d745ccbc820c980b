// A small graph window on a real file (111.fcs): the enclosure around a
// graph pane with the two axis pop-ups filled by the sample, the statistic
// captions, and a listener standing in for the graph window. Choosing an
// axis changes the specification and replots; the captions follow the
// graphed population (empty, not infinite, for a sample of no events); the
// Y pop-up follows the graph type; the margin shows the arrow. The picture
// is left as <build>/screenshots/graph-enclosure-axis-popups.png. Skipped
// without the real test data.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphEnclosure.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GAxisPopup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace gencltest {

// A real file's sample whose number of events can be made to read 0.
class EventlessableSample : public FSample {
public:
    using FSample::FSample;
    SInt32 GetNRows() const override { return noEvents ? 0 : FSample::GetNRows(); }
    bool noEvents = false;
};

// The file loaded, with two populations: the first half of the events and
// an event range that holds none.
class EnclosureFileGraph {
public:
    explicit EnclosureFileGraph(const char* file)
    {
        const std::string path = RealDataDir() + "/fcs/" + file;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        sample = new EventlessableSample(spec, &workspace);
        root = new FSampleNode(sample, SString(file), &workspace);
        ok = sample->Reload(true) == 0 && sample->GetNParms() >= 2;
        if (!ok) return;
        sample->MakeGateMgr();
        ok = sample->GetGateMgr()->Load() == noErr;
        half = AddPopulation("Half", 0, sample->GetNRows() / 2 - 1);
        none = AddPopulation("None", 5, 4);
    }
    ~EnclosureFileGraph() { root->Delete(); }
    EnclosureFileGraph(const EnclosureFileGraph&) = delete;
    EnclosureFileGraph& operator=(const EnclosureFileGraph&) = delete;

    FPopulationNode* AddPopulation(const char* name, SInt32 first, SInt32 last)
    {
        FEventNumberGate* gate = sample->GetGateMgr()->MakeEventGate();
        gate->SetGateBounds(first, last);
        FPopulationNode* node = root->CreatePopulationNode(SString(name), root, gate->GetGateBit());
        root->AddPopulationNode(node, root);
        gate->SetPopulation(node);
        return node;
    }

    FWorkspace workspace;
    EventlessableSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FPopulationNode* half = nullptr;
    FPopulationNode* none = nullptr;
    bool ok = false;
};

// Does what the graph window does with a chosen axis: the parameter whose
// descriptor the pop-up shows becomes the axis, and the graph is redone.
class AxisChoiceWindow : public LListener {
public:
    AxisChoiceWindow(GGraphPane* pane, FSample* sample) : fPane(pane), fSample(sample) {}
    void ListenToMessage(MessageT message, void* param) override
    {
        messages.push_back(message);
        if (message != msg_XAxisChosen && message != msg_YAxisChosen) return;
        auto* popup = static_cast<GAxisPopup*>(param);
        SString text;
        popup->GetStringValue(text);
        GParameter* parameter = fSample->FindParmByDescriptor(text, true, false);
        if (parameter == nullptr || !fSample->LoadParm(parameter)) return;
        GraphSpec* spec = fPane->GetGraphSpec();
        if (message == msg_XAxisChosen) spec->SetXAxisName(parameter->Name());
        else spec->SetYAxisName(parameter->Name());
        fPane->GraphSpecChanged();
    }
    std::vector<MessageT> messages;

private:
    GGraphPane* fPane;
    FSample* fSample;
};

inline std::string CaptionText(LWindow* window, PaneIDT id)
{
    auto* caption = dynamic_cast<SCaption*>(window->FindPaneByID(id));
    if (caption == nullptr) return "<none>";
    SString text;
    caption->GetDescriptor(text);
    return std::string(text.Data(), size_t(text.Length()));
}

inline std::string DescriptorOf(GParameter* parameter)
{
    SString text;
    parameter->GetDescriptor(text);
    return std::string(text.Data(), size_t(text.Length()));
}

}  // namespace gencltest

namespace {

using gencltest::CaptionText;
using graphpanetest::PlotTestPane;

// The enclosure holds the 256 x 256 pane at (70, 20) with the X pop-up
// under it and the Y pop-up on the left; the captions lie below.
std::string EnclosureWindowLayout(bool withStatList)
{
    std::string text =
        "PPob 1\n'wind' title=\"Graph\" bounds=100,60,360,420 {\n"
        "  'Encl' id='GEnc' frame=0,0,360,330 {\n"
        "    'TGrf' id='Ctnt' frame=70,20,256,256\n"
        "    'PAxs' id='pop1' frame=70,304,256,18\n"
        "    'PAxs' id='pop2' frame=4,20,18,256\n"
        "  }\n"
        "  'capt' id='Totl' frame=10,336,80,16 text=\"\"\n"
        "  'capt' id='Visb' frame=100,336,80,16 text=\"\"\n"
        "  'capt' id='Pcnt' frame=190,336,80,16 text=\"\"\n"
        "  'capt' id='ShwC' frame=10,356,60,16 text=\"Shown:\"\n"
        "  'capt' id='Shwn' frame=70,356,80,16 text=\"\"\n";
    if (withStatList) text += "  'etxt' id='Stat' frame=10,380,300,30\n";
    return text + "}\n";
}

class GGraphEnclosureWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        TRegistrar<PlotTestPane>::Register(PlotTestPane::class_ID);
        TRegistrar<GatePane>::Register(GatePane::class_ID);
        mOldTracker = MenuTrackerService::Install(&TheMenuTrackerDouble());
        TheMenuTrackerDouble().Reset();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
    }
    void TearDown() override
    {
        while (!LWindow::WindowList().empty()) delete LWindow::WindowList().front();
        mChoices.reset();
        mGraph.reset();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        TheMenuTrackerDouble().Reset();
        MenuTrackerService::Install(mOldTracker);
        AppWindowsTest::TearDown();
    }

    // Opens the window on the file's half population with the pop-ups
    // attached to the sample and showing the axes; false without the file.
    bool Open(const char* file, bool withStatList = false)
    {
        if (RealDataDir().empty() || !std::filesystem::exists(RealDataDir() + "/fcs/" + file)) return false;
        mGraph = std::make_unique<gencltest::EnclosureFileGraph>(file);
        if (!mGraph->ok) return false;
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(EnclosureWindowLayout(withStatList)));
        if (mWindow == nullptr) return false;
        mPane = dynamic_cast<PlotTestPane*>(mWindow->FindPaneByID('Ctnt'));
        mEnclosure = dynamic_cast<GGraphEnclosure*>(mWindow->FindPaneByID('GEnc'));
        mX = dynamic_cast<GAxisPopup*>(mWindow->FindPaneByID('pop1'));
        mY = dynamic_cast<GAxisPopup*>(mWindow->FindPaneByID('pop2'));
        if (mPane == nullptr || mEnclosure == nullptr || mX == nullptr || mY == nullptr) return false;
        mPane->SetTwistNode(mGraph->half);
        GParameter* x = mGraph->sample->GetParm(0, false);
        GParameter* y = mGraph->sample->GetParm(2, false);
        mPane->GetGraphSpec()->SetGraphSpec(x->Name(), y->Name(), kGraphTypeDotPlot, 0, 20);
        mGraph->sample->AttachToPopup(mX->GetMenuUtility(), false, 0);
        mGraph->sample->AttachToPopup(mY->GetMenuUtility(), true, 0);
        mX->LoadValues();
        mY->LoadValues();
        mX->SetStringValue(SString(gencltest::DescriptorOf(x).c_str()), -1);
        mY->SetStringValue(SString(gencltest::DescriptorOf(y).c_str()), -1);
        mChoices = std::make_unique<gencltest::AxisChoiceWindow>(mPane, mGraph->sample);
        mX->AddListener(mChoices.get());
        mY->AddListener(mChoices.get());
        mWindow->Show();
        return true;
    }
    // Draws the window (which queues the plot), runs the task pass, and
    // answers the pixels drawn then.
    graphpanetest::WindowPixels DrawAndPlot()
    {
        graphpanetest::WindowPixels first(*mWindow);
        gTaskManager->DoTasks(false);
        mWindow->Refresh();
        return graphpanetest::WindowPixels(*mWindow);
    }
    static void ClickOn(LPane* inPane)
    {
        Rect r;
        inPane->CalcPortFrameRect(r);
        SMouseDownEvent down{};
        down.wherePort = Point{static_cast<SInt16>(r.top + 5), static_cast<SInt16>(r.left + 5)};
        inPane->Click(down);
    }
    static std::string TextOf(GAxisPopup* popup)
    {
        SString text;
        popup->GetStringValue(text);
        return std::string(text.Data(), size_t(text.Length()));
    }
    static std::vector<std::string> ItemsOf(GAxisPopup* popup)
    {
        std::vector<std::string> items;
        SString text;
        for (SInt32 i = 1; i <= popup->GetMenuUtility()->GetCount(); ++i) {
            popup->GetMenuUtility()->GetMenuItem(static_cast<short>(i), text);
            items.emplace_back(text.Data(), size_t(text.Length()));
        }
        return items;
    }

    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<gencltest::EnclosureFileGraph> mGraph;
    std::unique_ptr<gencltest::AxisChoiceWindow> mChoices;
    IMenuTracker* mOldTracker = nullptr;
    LWindow* mWindow = nullptr;
    PlotTestPane* mPane = nullptr;
    GGraphEnclosure* mEnclosure = nullptr;
    GAxisPopup* mX = nullptr;
    GAxisPopup* mY = nullptr;
};

#define ENCLOSURE_OPEN_OR_SKIP(...)                                    \
    do {                                                               \
        if (!Open(__VA_ARGS__)) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs"); \
    } while (0)

// The file's 22 channels by name, in file order; the Y menu adds the
// one-dimensional entries after a separator.
TEST_F(GGraphEnclosureWindowTest, ThePopupsOfARealFileListItsParameters)
{
    ENCLOSURE_OPEN_OR_SKIP("111.fcs");
    const std::vector<std::string> channels = {
        "FSC-A",  "FSC-H",  "SSC-A",  "B710-A", "B515-A", "G780-A", "G710-A", "G660-A",
        "G610-A", "G560-A", "R780-A", "R710-A", "R660-A", "V800-A", "V705-A", "V655-A",
        "V605-A", "V585-A", "V565-A", "V545-A", "V450-A", "Time"};
    struct Case {
        const char* name;
        GAxisPopup* popup;
        std::vector<std::string> tail;   // after the channels
    };
    const Case cases[] = {
        {"X", mX, {}},
        {"Y", mY, {"-", "Histogram", "CDF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheMenuTrackerDouble().answers.Push(SInt16{0});
        ClickOn(c.popup);
        std::vector<std::string> expected = channels;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        const std::vector<std::string> items = ItemsOf(c.popup);
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            // A channel's item is its name, possibly followed by its stain.
            EXPECT_EQ(items[i].substr(0, expected[i].size()), expected[i]) << i;
        }
    }
    // Both show the graphed axes.
    EXPECT_EQ(TextOf(mX).substr(0, 5), "FSC-A");
    EXPECT_EQ(TextOf(mY).substr(0, 5), "SSC-A");
}

TEST_F(GGraphEnclosureWindowTest, ChoosingAnAxisChangesTheSpecificationAndReplots)
{
    ENCLOSURE_OPEN_OR_SKIP("111.fcs");
    DrawAndPlot();
    ASSERT_EQ(mPane->GetPlotState(), kGraphPlotted);
    const int plotsBefore = mPane->plots;

    struct Case {
        GAxisPopup* popup;
        SInt16 item;
        const char* x;
        const char* y;
    };
    const Case cases[] = {
        {mX, 5, "B515-A", "SSC-A"},
        {mY, 4, "B710-A", ""},   // Y: the parameter of item 4; X stays
    };
    int plots = plotsBefore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TheMenuTrackerDouble().answers.Push(c.item);
        ClickOn(c.popup);
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotNeeded);
        DrawAndPlot();
        EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted);
        EXPECT_EQ(mPane->plots, ++plots);
    }
    const GraphSpec* spec = mPane->GetGraphSpec();
    auto name = [](SString s) { return std::string(s.Data(), size_t(s.Length())); };
    EXPECT_EQ(name(spec->GetXAxisName()), "B515-A");
    EXPECT_EQ(name(spec->GetYAxisName()), "B710-A");
    EXPECT_EQ(mChoices->messages, (std::vector<MessageT>{msg_XAxisChosen, msg_YAxisChosen}));

    // Dismissing a menu changes nothing and does not replot.
    TheMenuTrackerDouble().answers.Push(SInt16{0});
    ClickOn(mX);
    EXPECT_EQ(mPane->GetPlotState(), kGraphPlotted);
    EXPECT_EQ(TextOf(mX).substr(0, 6), "B515-A");

    graphpanetest::WindowPixels pixels = DrawAndPlot();
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "graph-enclosure-axis-popups.png").string().c_str()));
    // The plot shows, and both pop-ups draw a text inside their boxes.
    EXPECT_GT(pixels.CountIn(Rect{20, 70, 276, 326}, graphpanetest::IsMarked), 200);
    for (GAxisPopup* popup : {mX, mY}) {
        Rect r;
        popup->CalcPortFrameRect(r);
        ::InsetRect(&r, 4, 4);
        if (popup == mY) r.bottom = SInt16(r.bottom - 12);
        else r.right = SInt16(r.right - 16);
        EXPECT_GT(pixels.CountIn(r, graphpanetest::IsMarked), 20) << (popup == mX ? "X" : "Y");
    }
}

// Totals, counts and percentages of a population, of an empty one, and of a
// sample without events (no division by zero shown).
TEST_F(GGraphEnclosureWindowTest, TheStatisticCaptionsFollowTheGraphedPopulation)
{
    ENCLOSURE_OPEN_OR_SKIP("111.fcs");
    const SInt32 total = mGraph->sample->GetNRows();
    ASSERT_EQ(total, 10000);
    // A population outside any sample: nothing to count.
    FPopulationNode* orphan = new FPopulationNode(SString("Orphan"));
    struct DeleteOrphan {
        FPopulationNode* node;
        ~DeleteOrphan() { node->Delete(); }
    } deleteOrphan{orphan};
    struct Case {
        const char* name;
        FPopulationNode* node;
        bool noEvents;
        const char* totl;
        const char* visb;
        double percent;   // < 0: empty caption
    };
    const Case cases[] = {
        {"half", mGraph->half, false, "10000", "5000", 50.0},
        {"empty population", mGraph->none, false, "10000", "0", 0.0},
        {"sample without events", mGraph->half, true, "0", nullptr, -1},
        {"no sample above the node", orphan, false, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGraph->sample->noEvents = c.noEvents;
        mPane->SetTwistNode(c.node);
        if (c.node != orphan) {
            ASSERT_TRUE(c.node->ComputePopulationGates());
        }
        mEnclosure->SetStatFields();
        EXPECT_EQ(CaptionText(mWindow, 'Totl'), c.totl);
        if (c.visb != nullptr) {
            EXPECT_EQ(CaptionText(mWindow, 'Visb'), c.visb);
        }
        const std::string percent = CaptionText(mWindow, 'Pcnt');
        if (c.percent < 0) {
            EXPECT_EQ(percent, "");
        } else {
            ASSERT_FALSE(percent.empty());
            EXPECT_EQ(percent.back(), '%');
            EXPECT_DOUBLE_EQ(std::strtod(percent.c_str(), nullptr), c.percent) << percent;
        }
        EXPECT_EQ(percent.find("inf"), std::string::npos);
        EXPECT_EQ(percent.find("nan"), std::string::npos);
    }
    mGraph->sample->noEvents = false;

    // The pane fills them before each plot.
    mPane->SetTwistNode(mGraph->half);
    for (PaneIDT id : {PaneIDT('Totl'), PaneIDT('Visb'), PaneIDT('Pcnt')})
        dynamic_cast<SCaption*>(mWindow->FindPaneByID(id))->SetDescriptor(SString(""));
    DrawAndPlot();
    EXPECT_EQ(CaptionText(mWindow, 'Totl'), "10000");
    EXPECT_EQ(CaptionText(mWindow, 'Visb'), "5000");
}

// 'ShwC' and 'Shwn' show only while a dot or polychromatic plot shows fewer
// events than the population has (5,000 here).
TEST_F(GGraphEnclosureWindowTest, TheShownCountAppearsOnlyWhileFewerEventsAreShown)
{
    ENCLOSURE_OPEN_OR_SKIP("111.fcs");
    struct Case {
        UInt32 type;
        float limit;
        bool shown;
    };
    const Case cases[] = {
        {kGraphTypeDotPlot, 2000, true},       {kGraphTypeDotPlot, 5000, false},
        {kGraphTypeDotPlot, 0, false},         {kGraphTypePolyChromatic, 2000, true},
        {kGraphTypeHistogram, 2000, false},    {kGraphTypeDensity, 2000, false},
    };
    GraphSpec* spec = mPane->GetGraphSpec();
    LPane* caption = mWindow->FindPaneByID('ShwC');
    LPane* shown = mWindow->FindPaneByID('Shwn');
    ASSERT_TRUE(mGraph->half->ComputePopulationGates());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " limit " + std::to_string(c.limit));
        spec->SetType(c.type);
        spec->SetEventsToDisplay(c.limit);
        mEnclosure->SetStatFields();
        EXPECT_EQ(caption->IsVisible(), c.shown);
        EXPECT_EQ(shown->IsVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(CaptionText(mWindow, 'Shwn'), "2000");
        }
    }
}

// With a statistics list in the window, a pane that does not gate leaves the
// list and the shown count as they were; a gating pane fills both.
TEST_F(GGraphEnclosureWindowTest, AStatisticsListWithoutAGatingPaneLeavesTheShownCountAlone)
{
    ENCLOSURE_OPEN_OR_SKIP("111.fcs", true);
    GraphSpec* spec = mPane->GetGraphSpec();
    spec->SetType(kGraphTypeDotPlot);
    spec->SetEventsToDisplay(2000);
    LPane* caption = mWindow->FindPaneByID('ShwC');
    caption->Hide();
    auto* stats = dynamic_cast<LEditField*>(mWindow->FindPaneByID('Stat'));
    ASSERT_NE(stats, nullptr);
    stats->SetText("kept");
    mEnclosure->SetStatFields();
    EXPECT_FALSE(caption->IsVisible());
    EXPECT_EQ(stats->GetText(), "kept");
    EXPECT_EQ(CaptionText(mWindow, 'Totl'), "10000");   // the counts are still set

    // A gating pane: the list holds the population's statistics, one per
    // line, and the shown count follows.
    mGraph->half->InsertChild(new FStatNode(SString("Count"), mGraph->half->GetIndent() + 1, kStat_Count, SString(),
                                            SString(), 0, &mGraph->workspace),
                              false);
    mGraph->half->InsertChild(new FStatNode(SString("Freq. of Parent"), mGraph->half->GetIndent() + 1,
                                            kStat_FreqOfParent, SString(), SString(), 0, &mGraph->workspace),
                              false);
    SString expected;
    mGraph->half->GetChildrensStatsStr(expected);
    ASSERT_NE(std::string(expected.Data(), size_t(expected.Length())).find('\r'), std::string::npos);
    // A pane that only carries the gate pane's class ID is no gating pane.
    mPane->SetClassID(GatePane::class_ID);
    mEnclosure->SetStatFields();
    EXPECT_EQ(stats->GetText(), "kept");
    mPane->SetClassID(PlotTestPane::class_ID);

    std::string layout = EnclosureWindowLayout(true);
    layout.replace(layout.find("'TGrf'"), 6, "'GaPa'");
    auto* gateWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(layout));
    ASSERT_NE(gateWindow, nullptr);
    auto* gatePane = dynamic_cast<GatePane*>(gateWindow->FindPaneByID('Ctnt'));
    auto* gateEnclosure = dynamic_cast<GGraphEnclosure*>(gateWindow->FindPaneByID('GEnc'));
    auto* gateStats = dynamic_cast<LEditField*>(gateWindow->FindPaneByID('Stat'));
    LPane* gateCaption = gateWindow->FindPaneByID('ShwC');
    ASSERT_NE(gatePane, nullptr);
    ASSERT_NE(gateEnclosure, nullptr);
    ASSERT_NE(gateStats, nullptr);
    gatePane->SetTwistNode(mGraph->half);
    gateWindow->Show();
    gateCaption->Hide();
    ASSERT_TRUE(mGraph->half->ComputePopulationGates());
    gateEnclosure->SetStatFields();
    EXPECT_EQ(gateStats->GetText(), std::string(expected.Data(), size_t(expected.Length())));
    EXPECT_TRUE(gateCaption->IsVisible());
    // A sample node's graph lists the sample's statistics: none here.
    gatePane->SetTwistNode(mGraph->root);
    gateEnclosure->SetStatFields();
    EXPECT_EQ(gateStats->GetText(), "");
    gatePane->SetTwistNode(mGraph->half);
}

TEST_F(GGraphEnclosureWindowTest, TheYPopupIsEnabledByGraphType)
{
    ENCLOSURE_OPEN_OR_SKIP("111.fcs");
    struct Case {
        UInt32 type;
        bool enabled;
    };
    // CDF keeps the state it finds.
    const Case cases[] = {
        {kGraphTypeDotPlot, true},   {kGraphTypeComparison, false}, {kGraphTypeCDF, false},
        {kGraphTypeHistogram, true}, {kGraphTypeCDF, true},         {kGraphTypeCellCycle, false},
        {kGraphTypeContour, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        mPane->GetGraphSpec()->SetType(c.type);
        mPane->GraphSpecChanged();
        EXPECT_EQ(mY->IsEnabled(), c.enabled);
        EXPECT_TRUE(mX->IsEnabled());
    }
}

// Over the margin the arrow, over the pane the pane's own cursor.
TEST_F(GGraphEnclosureWindowTest, TheMarginShowsTheArrowAndThePaneItsTool)
{
    ENCLOSURE_OPEN_OR_SKIP("111.fcs");
    DrawAndPlot();
    mPane->SetTool('Trct');
    struct Case {
        const char* name;
        Point port;
        ResIDT cursor;
    };
    const Case cases[] = {
        {"plot", Point{100, 150}, crossCursor},
        {"left margin", Point{100, 40}, kArrowCursorID},
        {"bottom margin", Point{290, 150}, kArrowCursorID},
        {"right margin", Point{100, 340}, kArrowCursorID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UCursor::SetCursorID(-1);
        EventRecord event{};
        event.where = c.port;
        mWindow->PortToGlobalPoint(event.where);
        mWindow->AdjustCursor(event);
        EXPECT_EQ(UCursor::GetCurrentCursorID(), c.cursor);
    }
}

}  // namespace
