// The polychromatic controller on graph windows of a real file: opened by
// choosing the polychromatic type, edits that change the plot, priorities
// typed and slid, Revert after idle passes, a source that goes away, paste
// validation, the legend's forms and the explorer windows (pictures left as
// <build>/screenshots/pc-*.png). Skipped without the real test data, except
// the legend's geometry, which needs none.
#include "Source/UI/GraphWindow/PCController.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPictureWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Source/Utilities/PicTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using graphpanetest::WindowPixels;

// Of a colour rather than grey.
bool PCIsColored(UInt32 pixel)
{
    // The pixel is read as 0xRRGGBB. Spread between the largest and smallest component decides:
    // (200, 170, 160) has 40 and counts as grey, (200, 100, 100) has 100 and counts as coloured,
    // the limit being 0x30 = 48.
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    return std::max(r, std::max(g, b)) - std::min(r, std::min(g, b)) > 0x30;
}

// Fixture with one real sample, a population of its first half and that population's graph window.
// The helpers act through the panes, as a person would, and read results back from the spec stored
// on the population. The controller itself is reached through the global gPCController, so Control
// and the helpers built on it need ChoosePolyChromatic to have succeeded first.
class PCControllerWindowTest : public graphpanetest::GraphWindowFixture {
protected:
    void SetUp() override
    {
        GraphWindowFixture::SetUp();
        // The clipboard double is shared between tests; emptied here, it cannot let a copy check
        // pass on flavors that an earlier test left.
        TheClipboardDouble().Reset();
    }
    void TearDown() override
    {
        // The controller is a global and would outlast the test. It goes first, while the window,
        // the population and the workspace it works on still exist.
        PCController::DeleteController();
        GraphWindowFixture::TearDown();
    }
    // Only the workspace is reset. mSample, mRoot and mPopulation keep their old values, so
    // nothing may use them after this.
    void ReleaseDocuments() override { mWorkspace.reset(); }

    // Data001's first half as a population, its graph window open and
    // plotted; false without the data.
    bool OpenWindow()
    {
        const std::string path = RealDataDir() + "/fcs/Data001.fcs";
        // The directory is tested by itself because an empty one would turn the path into
        // "/fcs/Data001.fcs", a place outside the test data.
        if (RealDataDir().empty() || !std::filesystem::exists(path)) return false;
        mWorkspace = std::make_unique<FWorkspace>();
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        mSample = new FSample(spec, mWorkspace.get());
        mRoot = new FSampleNode(mSample, SString("Data001.fcs"), mWorkspace.get());
        mWorkspace->GetSampleMgr()->Add(mSample);
        // Five parameters are the least the tests can work with: they choose menu items up to 6,
        // and since item 1 is "Choose...", item 6 is the fifth parameter.
        if (mSample->Reload(true) != 0 || mSample->GetNParms() < 5) return false;
        // The gate manager has to exist before it can load or make the event gate below.
        mSample->MakeGateMgr();
        if (mSample->GetGateMgr()->Load() != noErr) return false;
        FEventNumberGate* gate = mSample->GetGateMgr()->MakeEventGate();
        // Both bounds are included and count from 0: 10000 rows give 0..4999, and an odd count
        // such as 5 gives 0..1, the middle row being left out.
        gate->SetGateBounds(0, mSample->GetNRows() / 2 - 1);
        // Population and gate are tied both ways: the population is created with the gate's bit,
        // and the gate is pointed back at the population once that is in the tree.
        mPopulation = mRoot->CreatePopulationNode(SString("Lymphocytes"), mRoot, gate->GetGateBit());
        mRoot->AddPopulationNode(mPopulation, mRoot);
        gate->SetPopulation(mPopulation);
        mPopulation->Open();
        mWindow = dynamic_cast<GGraphWindow*>(mPopulation->GetWindow(1));
        if (mWindow == nullptr) return false;
        Plot();
        return true;
    }
    // Chooses the polychromatic type from the window's type menu.
    PCController* ChoosePolyChromatic()
    {
        // Setting the menu's value is what opens the controller; nothing here creates it directly.
        // The result is null when that did not happen, so callers assert on it before they use
        // Control.
        mWindow->FindPaneByID('GTyp')->SetValue(GGraphWindow::kPolyChromaticTypeItem);
        return gPCController;
    }
    // Alternates drawing with running the queued tasks until the pane reports its plot finished,
    // five rounds at most. Running out of rounds is not reported here: a test that depends on a
    // finished plot checks GetPlotState itself. The last update and read come after the final
    // tasks, so the returned pixels show their result.
    WindowPixels Plot()
    {
        for (int i = 0; i < 5 && mWindow->GetGraphPane()->GetPlotState() != kGraphPlotted; ++i) {
            mWindow->UpdatePort();
            WindowPixels drawn(*mWindow);
            gTaskManager->DoTasks(false);
        }
        mWindow->UpdatePort();
        return WindowPixels(*mWindow);
    }
    Rect PaneInPort()
    {
        Rect r;
        mWindow->GetGraphPane()->CalcPortFrameRect(r);
        return r;
    }
    // Asked for anew at each call rather than kept, so a check sees what the controller has pushed
    // to the population and not a spec from before the edit. It needs the graph window to be open,
    // as the pane selects the spec.
    GraphSpec* NodeSpec() { return mPopulation->GetGraphSpec(static_cast<LPane*>(mWindow->GetGraphPane())); }
    LPane* Control(PaneIDT id) { return gPCController->GetWindow()->FindPaneByID(id); }
    // Items count from 1. The pane must be a popup menu, since the cast is not checked.
    SString ParameterItem(PaneIDT menu, long item)
    {
        SString text;
        dynamic_cast<SPopupMenu*>(Control(menu))->GetStringValue(item, text);
        return text;
    }
    // A channel in use: the parameter menu's item chosen as the person does.
    void UseChannel(PaneIDT menu, long item) { Control(menu)->SetValue(item); }

    // The one owning pointer of the fixture. The raw pointers below are never deleted by the tests
    // and are good only while the workspace and its windows live.
    std::unique_ptr<FWorkspace> mWorkspace;
    FSample* mSample = nullptr;
    FSampleNode* mRoot = nullptr;
    FPopulationNode* mPopulation = nullptr;
    GGraphWindow* mWindow = nullptr;
};

// Belongs at the start of a test, as the window, population and sample pointers are null until
// OpenWindow has run. The do-while makes the macro one statement that ends with a semicolon.
#define PC_OPEN_OR_SKIP()                                                         \
    do {                                                                          \
        if (!OpenWindow()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");    \
    } while (0)

TEST_F(PCControllerWindowTest, ChoosingTheTypeOpensTheControllerWhoseEditsRecolourThePlot)
{
    PC_OPEN_OR_SKIP();
    // Taken before the type is chosen, so that the later check on the same pane shows a change and
    // not a button that was there all along.
    EXPECT_EQ(mWindow->FindPaneByID('PCPl')->GetVisibleState(), triState_Off);
    auto* types = dynamic_cast<SPopupMenu*>(mWindow->FindPaneByID('GTyp'));
    ASSERT_NE(types, nullptr);
    // Items count from 1, so a count equal to the item's own number means that the polychromatic
    // type is the last one in the menu.
    ASSERT_EQ(types->GetCount(), GGraphWindow::kPolyChromaticTypeItem);
    SString last;
    types->GetStringValue(GGraphWindow::kPolyChromaticTypeItem, last);
    EXPECT_EQ(Str(last), "PolyChromatic Plot");
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr) << "choosing the polychromatic type opened no controller";
    EXPECT_EQ(NodeSpec()->GetType(), kGraphTypePolyChromatic);
    EXPECT_EQ(types->GetValue(), GGraphWindow::kPolyChromaticTypeItem) << "the type menu names another type";
    EXPECT_TRUE(controller->GetWindow()->IsVisible());
    EXPECT_EQ(controller->GetGraphNode(), mPopulation);
    EXPECT_TRUE(Control('Pare')->IsEnabled());
    // The button that opens it again shows (latent while its group is closed).
    EXPECT_NE(mWindow->FindPaneByID('PCPl')->GetVisibleState(), triState_Off);
    // Every parameter of the sample after "Choose...", populations after "Sample".
    auto* red = dynamic_cast<SPopupMenu*>(Control('RdPm'));
    EXPECT_EQ(red->GetCount(), 1 + mSample->GetNParms());
    EXPECT_EQ(Str(ParameterItem('RdPm', 1)), "Choose...");
    EXPECT_EQ(Str(ParameterItem('Subs', 2)), "Lymphocytes");

    // The baseline: coloured pixels in the pane while no channel has a parameter. Gates, labels or
    // other decoration that are coloured anyway are in this count, and so cannot pass for the
    // plot's colours below.
    const int grey = Plot().CountIn(PaneInPort(), PCIsColored);
    // Three parameters beyond the axes, one per colour, Uniform as shown.
    UseChannel('RdPm', 4);
    UseChannel('GrPm', 5);
    UseChannel('BlPm', 6);
    const PaneIDT menus[3] = {'RdPm', 'GrPm', 'BlPm'};
    for (SInt32 c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const PCPlotParameter& p = NodeSpec()->GetPCPlotParameter(c);
        // Channel c took item 4 + c of its own menu: red 4, green 5, blue 6. Comparing names by
        // channel would show two channels stored in each other's place.
        EXPECT_EQ(Str(p.name), Str(ParameterItem(menus[c], 4 + c)));
        EXPECT_EQ(p.scalingType, kPCScalingUniform);
    }
    // Has to be checked before Plot is called, which runs the tasks and would bring the state back
    // to plotted.
    EXPECT_NE(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted) << "the edit did not replot";
    WindowPixels coloured = Plot();
    EXPECT_GT(coloured.CountIn(PaneInPort(), PCIsColored), grey + 500) << "the plot did not take the colours";
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "pc-graph-window.png").string().c_str()));

    // The legend: a triangle in the pane, nothing outside it.
    auto* legend = dynamic_cast<SPicture*>(Control('Disp'));
    ASSERT_NE(legend->GetPic(), nullptr);
    Rect frame;
    legend->CalcPortFrameRect(frame);
    LWindow* window = controller->GetWindow();
    // The legend has to be drawn into the window before its pixels are read.
    window->UpdatePort();
    WindowPixels shown(*window);
    EXPECT_GT(shown.CountIn(frame, PCIsColored), 3000);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "pc-controller.png").string().c_str()));

    // Reversing red and picking Clustered for green, then "Choose..." for blue.
    Control('InRd')->SetValue(1);
    // A kind is made of two controls: twice the scale menu's item, less 1, plus 1 when inverted.
    // Uniform is item 2, so 3 plain and 4 reversed; Clustered, item 3, gives 5.
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(0).scalingType, kPCScalingUniformReversed);
    Control('ScGr')->SetValue(3);
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(1).scalingType, kPCScalingClustered);
    UseChannel('BlPm', 1);
    // Item 1 does not just blank the menu: it takes the channel out of use, clearing both the kind
    // and the stored name.
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(2).scalingType, kPCScalingUnused);
    EXPECT_TRUE(NodeSpec()->GetPCPlotParameter(2).name.IsEmpty());
    // Chosen again, the kind comes from the menus as shown.
    UseChannel('BlPm', 6);
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(2).scalingType, kPCScalingUniform);

    // The source population menu.
    Control('Subs')->SetValue(2);
    // The menu's second item is stored as the population's path. The first one, the whole sample,
    // is stored as an empty path, as the next check shows.
    EXPECT_EQ(Str(NodeSpec()->GetPCPlotSourcePath()), "Lymphocytes");
    Control('Subs')->SetValue(1);
    EXPECT_TRUE(NodeSpec()->GetPCPlotSourcePath().IsEmpty());
}

TEST_F(PCControllerWindowTest, PrioritiesAreClampedAndAnUnchangedValuePushesNothing)
{
    PC_OPEN_OR_SKIP();
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr);
    UseChannel('RdPm', 4);
    auto* field = dynamic_cast<LEditField*>(Control('RPVl'));
    LPane* slider = Control('RPri');
    struct Case {
        const char* typed;
        SInt32 shown;
        double stored;
    };
    // Field and slider show hundredths of the stored priority, which runs from -1 to 1. So "250"
    // is cut to 100 and stored as 1.0, while "37" is kept and stored as 0.37.
    const Case cases[] = {{"250", 100, 1.0}, {"-250", -100, -1.0}, {"37", 37, 0.37}, {"0", 0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field->SetText(c.typed);
        // SetText stands in for typing, and the field's message is then delivered by hand. The
        // controller has to write the clamped value back to the field as well as move the slider.
        controller->ListenToMessage('RPVl', field);
        EXPECT_EQ(field->GetValue(), c.shown);
        EXPECT_EQ(slider->GetValue(), c.shown);
        EXPECT_DOUBLE_EQ(NodeSpec()->GetPCPlotParameter(0).priority, c.stored);
    }
    // The slider moves the field along.
    slider->SetValue(-40);
    EXPECT_EQ(field->GetValue(), -40);
    EXPECT_DOUBLE_EQ(NodeSpec()->GetPCPlotParameter(0).priority, -0.4);
    // The blue field's message ends in a capital L.
    auto* blue = dynamic_cast<LEditField*>(Control('BPVl'));
    UseChannel('BlPm', 6);
    blue->SetText("55");
    controller->ListenToMessage('BPVL', blue);
    EXPECT_DOUBLE_EQ(NodeSpec()->GetPCPlotParameter(2).priority, 0.55);

    // Plotted, the same value again leaves the plot alone.
    Plot();
    // Without a finished plot at this point the check after the repeated edits would prove nothing
    // about them.
    ASSERT_EQ(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted);
    // Red still stands at -0.4, since only blue was changed in between. Both ways of entering the
    // value are repeated, slider and field.
    slider->SetValue(-40);
    field->SetText("-40");
    controller->ListenToMessage('RPVl', field);
    EXPECT_EQ(mWindow->GetGraphPane()->GetPlotState(), kGraphPlotted) << "an unchanged priority replotted";
    // 'Rese' sets all three to 0.
    controller->ListenToMessage('Rese', nullptr);
    // Red was at -0.4 and blue at 0.55 before the reset, so for these two the zeros are a real
    // change.
    for (SInt32 c = 0; c < 3; ++c) EXPECT_EQ(NodeSpec()->GetPCPlotParameter(c).priority, 0.0);
}

// Runs the opposite way to the other edits: a spec is stored on the population without the
// controller, and the controls must then show it.
TEST_F(PCControllerWindowTest, StoredChannelsShowInTheControlsAsTheyWouldBeChosen)
{
    PC_OPEN_OR_SKIP();
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr);
    // The name behind item 4, which is why the named cases in use expect the parameter menu to
    // return to 4.
    const SString parameter = ParameterItem('RdPm', 4);
    struct Case {
        const char* what;
        bool named;
        SInt32 kind;
        double priority;
        long parmItem, scaleItem, invert;
        SInt32 slider, kindAfter;
    };
    // A channel counts as used only with both a name and a kind; lacking either, it shows item 1,
    // Uniform and a priority of 0, even where 0.5 was stored. The two odd priorities pin the
    // conversion down: 0.57 * 100 falls just below 57 in double arithmetic, so plain truncation
    // would show 56, while rounding would turn -0.999 into -100.
    const Case cases[] = {
        {"kind without a parameter", false, 3, 0.5, 1, 2, 0, 0, 0},
        {"uniform reversed", true, 4, 0.25, 4, 2, 1, 25, 4},
        {"clustered", true, 5, 0.57, 4, 3, 0, 57, 5},
        {"percentile reversed, truncated toward zero", true, 2, -0.999, 4, 1, 1, -99, 2},
        {"unused", true, 0, 0.0, 1, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphSpec stored(nullptr);
        // Starting from the node's own spec leaves axes, type and the other two channels alone, so
        // that a case differs in channel 0 only.
        stored.CopyFromGraphSpec(NodeSpec());
        PCPlotParameter p;
        p.name = c.named ? parameter : SString();
        p.scalingType = c.kind;
        p.priority = c.priority;
        stored.SetPCPlotParameter(0, p);
        mPopulation->SetGraphSpec(&stored, false, static_cast<LPane*>(mWindow->GetGraphPane()));
        // Makes the controller read the population's spec again. Without it the controls would
        // still show the previous case.
        controller->GetNodeSpec();
        EXPECT_EQ(Control('RdPm')->GetValue(), c.parmItem);
        EXPECT_EQ(Control('ScRd')->GetValue(), c.scaleItem);
        EXPECT_EQ(Control('InRd')->GetValue(), c.invert);
        EXPECT_EQ(Control('RPri')->GetValue(), c.slider);
        EXPECT_EQ(Control('RPVl')->GetValue(), c.slider);
        EXPECT_EQ(controller->GetWorkingSpec().GetPCPlotParameter(0).scalingType, c.kindAfter);
    }
    // 'Exit' hides the window; 'CDia' puts the legend on the clipboard.
    UseChannel('RdPm', 4);
    controller->ListenToMessage('CDia', nullptr);
    EXPECT_FALSE(TheClipboardDouble().flavors.empty()) << "the legend did not reach the clipboard";
    controller->ListenToMessage('Exit', nullptr);
    EXPECT_FALSE(controller->GetWindow()->IsVisible());
}

TEST_F(PCControllerWindowTest, RevertAfterIdlePassesRestoresTheSettingsTheSourceHadWhenTaken)
{
    PC_OPEN_OR_SKIP();
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr);
    UseChannel('RdPm', 4);
    Control('RPri')->SetValue(80);
    // The idle follow-up finds the same graph in front on every pass.
    mWindow->Select();
    // Several passes, because a pass that took the present settings as the state to revert to
    // would make Revert a no-op.
    for (int i = 0; i < 3; ++i) IdleOnce();
    EXPECT_EQ(controller->GetGraphNode(), mPopulation);
    // The edit must have survived the idle passes; otherwise the unused channel found after Revert
    // would say nothing about Revert.
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(0).scalingType, kPCScalingUniform);
    controller->ListenToMessage('Rvrt', nullptr);
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(0).scalingType, kPCScalingUnused) << "Revert went back to an idle pass";
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(0).priority, 0.0);
    EXPECT_EQ(Control('RdPm')->GetValue(), 1);
}

TEST_F(PCControllerWindowTest, ClosingHidesTheControllerAndASourceThatWentIsDropped)
{
    PC_OPEN_OR_SKIP();
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr);
    UseChannel('RdPm', 4);
    LWindow* own = controller->GetWindow();

    // Closing the controller's window only hides it; 'PCPl' shows it again.
    own->AttemptClose();
    EXPECT_EQ(gPCController, controller);
    EXPECT_FALSE(own->IsVisible());
    // Hiding also lets go of the source, so a hidden controller has no graph to push edits to
    // until it is shown again.
    EXPECT_EQ(controller->GetGraphNode(), nullptr);
    mWindow->ObeyCommand('PCPl', nullptr);
    EXPECT_TRUE(own->IsVisible());
    EXPECT_EQ(controller->GetGraphNode(), mPopulation);

    // The graph window closes (through its task): the source is gone.
    mWindow->ObeyCommand(kGraphCmdClose, nullptr);
    // The close command only queues the work. From here on mWindow must not be used, nor NodeSpec
    // and Plot, which go through it; the remaining checks ask the controller.
    gTaskManager->DoTasks(false);
    gTaskManager->DoTasks(false);
    EXPECT_FALSE(controller->CheckSource());
    EXPECT_EQ(controller->GetGraphNode(), nullptr);
    controller->SetScaler(0, 50);   // nothing to push to, nothing touched
    controller->ListenToMessage('ESca', nullptr);
    // With no source there is nothing to lay out, so the explorer command must return without
    // making a window.
    EXPECT_EQ(controller->GetLastExplorer(), nullptr);
    // With no polychromatic graph in front the controls are off and the
    // working graph is blank.
    IdleOnce();
    EXPECT_FALSE(Control('Pare')->IsEnabled());
    EXPECT_EQ(controller->GetWorkingSpec().GetType(), UInt32(kGraphTypeBlank));
}

// A polychromatic graph item of a layout page, drawn for the given node.
class PCLayoutItem : public FLayoutItem {
public:
    // The spec is the item's own and starts out polychromatic, which is what lets the controller
    // take the item as a source. The node is borrowed and has to outlive the item.
    PCLayoutItem(ObDrawView* view, FWorkspace* ws, FGraphNode* node) : FLayoutItem(view, ws), fNode(node)
    {
        fSpec.SetType(kGraphTypePolyChromatic);
    }
    // The index is ignored: current and original node are the same for this item, whatever
    // iteration is asked for.
    FGraphNode* CurrentGraphNode(SInt32) override { return fNode; }
    FGraphNode* OriginalGraphNode(SInt32) override { return fNode; }
    GraphSpec* GetGraphSpec() override { return &fSpec; }

private:
    FGraphNode* fNode;
    GraphSpec fSpec;
};

TEST_F(PCControllerWindowTest, ALayoutPageInFrontLendsItsSelectedPolychromaticItem)
{
    PC_OPEN_OR_SKIP();
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetSourceWindow(), mWindow);

    // A window holding a layout page where the layout editor's window holds it.
    LWindow* layout = BuildShownWindow("PPob 1\n'wind' title=\"Layout\" bounds=60,60,420,320 { }");
    ASSERT_NE(layout, nullptr);
    auto* page = new FLayoutView();
    // The ID is how a layout page is told from other panes of a window, so it is set before the
    // page goes into its window.
    page->SetPaneID(FLayoutEditor::kViewPane);
    page->PutInside(layout);
    auto* item = new PCLayoutItem(page, mWorkspace.get(), mPopulation);
    page->AddDrawObject(item);
    // Nothing selected on the page: the graph window behind stays the source.
    IdleOnce();
    // Being in front is not enough: a page lends a graph only through its selection.
    EXPECT_EQ(controller->GetSourceWindow(), mWindow);

    page->SelectObject(item);
    IdleOnce();
    EXPECT_EQ(controller->GetSourceWindow(), layout) << "the page in front was not followed";
    EXPECT_EQ(controller->GetGraphNode(), mPopulation);
    EXPECT_EQ(controller->GetWorkingSpec().GetType(), UInt32(kGraphTypePolyChromatic));
    // The item holds plain pointers to the workspace and the population, so it is removed here,
    // before teardown releases them.
    page->DeleteAllDrawObjects();
}

TEST_F(PCControllerWindowTest, PasteTakesOnlySettingsThisSampleCouldHave)
{
    PC_OPEN_OR_SKIP();
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr);
    UseChannel('RdPm', 4);
    UseChannel('GrPm', 5);
    Control('RPri')->SetValue(30);
    controller->ListenToMessage('CSet', nullptr);
    // The copied text is the model for the cases below. Red's priority of 30 appears in it as
    // displayPriority="0.3", and the Uniform kind of red and green as scalingType="3".
    const std::string good = TheClipboardDouble().flavors['TEXT'];
    ASSERT_NE(good.find("PolyChromaticPlot"), std::string::npos) << good;
    const std::string red = Str(ParameterItem('RdPm', 4));

    // Changes the first occurrence only; one bad channel is enough to have the whole text refused.
    // The check on find matters: if the written form changed, a case would otherwise run on the
    // unaltered text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    struct Case {
        const char* what;
        std::string text;
        bool pasteable;
    };
    // Several rows are values that a loose reader would let through: "2.5" cut to a whole number
    // is 2, a valid kind, and nan is neither below -1 nor above 1, so a range test phrased that
    // way misses it. The last two rows are well formed and fail only against this sample, whose
    // single population is Lymphocytes.
    const Case cases[] = {
        {"as copied", good, true},
        {"the sample's population as source", replaced("sourcePath=\"\"", "sourcePath=\"Lymphocytes\""), true},
        {"another element", replaced("<PolyChromaticPlot", "<PolyChromaticPlotX"), false},
        {"not XML", "PolyChromaticPlot red=1", false},
        {"empty", "", false},
        {"kind 7", replaced("scalingType=\"3\"", "scalingType=\"7\""), false},
        {"kind -1", replaced("scalingType=\"3\"", "scalingType=\"-1\""), false},
        {"kind not a number", replaced("scalingType=\"3\"", "scalingType=\"three\""), false},
        {"kind not whole", replaced("scalingType=\"3\"", "scalingType=\"2.5\""), false},
        {"priority above 1", replaced("displayPriority=\"0.3\"", "displayPriority=\"1.5\""), false},
        {"priority not finite", replaced("displayPriority=\"0.3\"", "displayPriority=\"nan\""), false},
        {"priority infinite", replaced("displayPriority=\"0.3\"", "displayPriority=\"-inf\""), false},
        {"parameter the sample lacks", replaced(red, "NoSuchParameter"), false},
        {"population the sample lacks", replaced("sourcePath=\"\"", "sourcePath=\"Monocytes\""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphSpec out(nullptr);
        // The reader is tried first by itself, on a spec of its own, so that a wrong verdict can
        // be told from a Paste button that was not updated.
        EXPECT_EQ(PCController::ReadPasteableSettings(SStringOfStd(c.text), mSample, out), c.pasteable) << c.text;
        // Through the clipboard: Paste enabled at idle exactly for these.
        TheClipboardDouble().flavors['TEXT'] = c.text;
        // The idle pass judges the clipboard against the graph in front, so the graph window is
        // brought there first.
        mWindow->Select();
        IdleOnce();
        EXPECT_EQ(Control('PSet')->IsEnabled(), c.pasteable);
    }
    // A refused paste changes nothing; a good one replaces the channels.
    UseChannel('RdPm', 1);
    // With both channels cleared, a refused paste is seen by red staying unused and an accepted
    // one by red coming back.
    UseChannel('GrPm', 1);
    TheClipboardDouble().flavors['TEXT'] = replaced("scalingType=\"3\"", "scalingType=\"9\"");
    controller->ListenToMessage('PSet', nullptr);
    EXPECT_EQ(NodeSpec()->GetPCPlotParameter(0).scalingType, kPCScalingUnused);
    TheClipboardDouble().flavors['TEXT'] = good;
    controller->ListenToMessage('PSet', nullptr);
    EXPECT_EQ(Str(NodeSpec()->GetPCPlotParameter(0).name), red);
    EXPECT_DOUBLE_EQ(NodeSpec()->GetPCPlotParameter(0).priority, 0.3);
    EXPECT_EQ(Control('RdPm')->GetValue(), 4);
    EXPECT_EQ(Control('RPri')->GetValue(), 30);
}

TEST_F(PCControllerWindowTest, ExplorersLayOutOnePlotPerCombinationAndADoubleClickTakesOne)
{
    PC_OPEN_OR_SKIP();
    PCController* controller = ChoosePolyChromatic();
    ASSERT_NE(controller, nullptr);
    struct Case {
        int channels;
        bool scaling;
        int plots;
        SInt16 width, height;
    };
    // Three choices per channel give 3, 9 and 27 plots. Plots are 256 pixels with gaps of 5, after
    // 15 pixels on the left and 30 on top. Three columns take 15 + 3 * 256 + 2 * 5 = 793, one row
    // 30 + 256 = 286 and three rows 30 + 3 * 256 + 2 * 5 = 808. For three channels the width is
    // three times 793 and 30 more.
    const Case cases[] = {{1, false, 3, 793, 286}, {2, true, 9, 793, 808}, {3, false, 27, 2409, 808}};
    const PaneIDT menus[3] = {'RdPm', 'GrPm', 'BlPm'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // Channels beyond the case's count are put back to "Choose...", so no choice from an
        // earlier case adds to the number of combinations.
        for (int i = 0; i < 3; ++i) UseChannel(menus[i], i < c.channels ? 4 + i : 1);
        controller->ListenToMessage(c.scaling ? 'ESca' : 'EPri', nullptr);
        auto* explorer = dynamic_cast<SPictureWindow*>(controller->GetLastExplorer());
        ASSERT_NE(explorer, nullptr);
        EXPECT_EQ(explorer->GetTitleUTF8(), c.scaling ? "PolyChromatic Explorer: Color Scaling"
                                                      : "PolyChromatic Explorer: Color Priorities");
        // The explorer is complete when the message returns; no tasks are run here before its
        // picture is examined.
        EXPECT_FALSE(controller->IsBusy());
        SPicture* pane = explorer->GetPicture();
        const Rect bounds = pane->GetPicBounds();
        EXPECT_EQ(bounds.right - bounds.left, c.width);
        EXPECT_EQ(bounds.bottom - bounds.top, c.height);
        SString text = pane->GetInformation();
        SXMLElement info;
        // The picture carries its description as XML, with one element per plot, so plots can be
        // counted without looking at pixels.
        ASSERT_TRUE(info.StreamFrom(text));
        EXPECT_EQ(info.CountElements("PCGraphInfo"), c.plots);
        if (c.channels == 1) {
            explorer->UpdatePort();
            WindowPixels shown(*explorer);
            EXPECT_GT(shown.CountIn(Rect{0, 0, SInt16(shown.Height()), SInt16(shown.Width())}, graphpanetest::IsMarked), 2000);
            EXPECT_TRUE(explorer->WriteImagePNG((ScreenshotDir() / "pc-explorer-priorities.png").string().c_str()));
        }
    }

    // One channel again: a double click on the third plot takes priority +1,
    // one in the gap between plots nothing.
    UseChannel('GrPm', 1);
    UseChannel('BlPm', 1);
    controller->ListenToMessage('EPri', nullptr);
    // Fetched again because the message above asked for a new explorer; the pointers from the loop
    // belong to earlier ones.
    auto* explorer = dynamic_cast<SPictureWindow*>(controller->GetLastExplorer());
    ASSERT_NE(explorer, nullptr);
    SPicture* pane = explorer->GetPicture();
    const Rect bounds = pane->GetPicBounds();
    // Takes a position in the picture and turns it into the pane's local coordinates by
    // subtracting the image point at the pane's corner, so it holds for a scrolled pane too. Point
    // lists v before h, the reverse of the arguments. The click refers to locals of this lambda
    // and is valid only during the call.
    auto doubleClick = [&](SInt16 h, SInt16 v) {
        SMouseDownEvent down{};
        SPoint32 origin;
        pane->LocalToImagePoint(Point{0, 0}, origin);
        down.whereLocal = Point{SInt16(v - origin.v), SInt16(h - origin.h)};
        SString information = pane->GetInformation();
        SPictureClick click{pane, &down, &down.macEvent, &information, false, bounds, 1.0f};
        controller->ListenToMessage('PDCl', &click);
    };
    const UInt32 flags = NodeSpec()->GetFlags();
    // The third plot starts at 15 + 2 * 261 = 537, 261 being a plot and its gap, so 128 more is
    // its centre at 665.
    doubleClick(15 + 2 * 261 + 128, 30 + 128);
    EXPECT_DOUBLE_EQ(NodeSpec()->GetPCPlotParameter(0).priority, 1.0);
    EXPECT_EQ(Control('RPri')->GetValue(), 100);
    EXPECT_EQ(NodeSpec()->GetFlags() & 0x3F00u, flags & 0x3F00u) << "the explorer's hidden axes came along";
    // The first plot covers 15 to 270 and the second starts at 276, so 273 falls between them. The
    // priority must stay at the 1.0 just taken.
    doubleClick(15 + 256 + 2, 30 + 128);
    EXPECT_DOUBLE_EQ(NodeSpec()->GetPCPlotParameter(0).priority, 1.0);
    // The centre of the first plot, which stands for -1. It shows that the explorer still answers
    // after a click that hit nothing.
    doubleClick(15 + 128, 30 + 128);
    EXPECT_DOUBLE_EQ(NodeSpec()->GetPCPlotParameter(0).priority, -1.0);
}

// ---- the legend's forms, on ramps (no data needed) --------------------------------------------

class PCLegendTest : public ::testing::Test {
protected:
    PCLegendTest() : maps(3, 256)
    {
        // 257 spreads 0..255 over the full 16 bits, as 255 * 257 = 65535, and leaves j itself in
        // the high byte. A colour read back and shifted right by 8 is therefore the map index that
        // was drawn.
        for (SInt32 c = 0; c < 3; ++c)
            for (SInt32 j = 0; j < 256; ++j) maps.Cell(c, j) = static_cast<unsigned short>(j * 257);
    }
    SMatrix<unsigned short> maps;
};

TEST_F(PCLegendTest, EachCountOfChannelsDrawsItsFormInsideThePane)
{
    struct Probe {
        SInt16 h, v;   // in the pane
        int red, green, blue;   // expected 8-bit components, -1 any
    };
    // An empty label means the channel is not in use, and the labels alone choose the form. In a
    // square the first channel used grows from left to right and the second from bottom to top: at
    // (178, 178) the first is at 251 and the second near 0, at (22, 22) the other way round.
    struct Case {
        const char* what;
        const char* labels[3];
        SInt16 width, height;
        // Zero is a case of its own: no coloured pixel may appear at all, instead of the usual
        // "more than".
        int minColored;
        std::vector<Probe> probes;
    };
    // Triangle of 200 x 200: G = 170, L = 195, corners (3, 185), (198, 185), apex (100, 15).
    const Case cases[] = {
        {"three: triangle", {"R", "G", "B"}, 200, 200, 10000,
         {{12, 183, 255, -1, 0}, {188, 183, -1, 255, 0}, {100, 20, -1, -1, 255}}},
        {"three in 30 pixels: no triangle", {"R", "G", "B"}, 200, 30, 0, {}},
        {"red and blue: square", {"R", "", "B"}, 200, 200, 10000,
         {{22, 178, 3, 0, 3}, {178, 178, 251, 0, 3}, {22, 22, 3, 0, 251}}},
        {"green and blue: square", {"", "G", "B"}, 200, 200, 10000, {{178, 178, 0, 251, 3}, {22, 22, 0, 3, 251}}},
        {"green alone: bar", {"", "G", ""}, 200, 100, 3000, {{27, 50, 0, 3, 0}, {172, 50, 0, 249, 0}}},
        {"none: empty", {"", "", ""}, 200, 200, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SString labels[3] = {SString(c.labels[0]), SString(c.labels[1]), SString(c.labels[2])};
        // The caller owns the picture that is returned.
        std::unique_ptr<PicItem> pic(PCController::MakeLegendPicture(c.width, c.height, maps, labels));
        ASSERT_NE(pic, nullptr);
        // Drawn 10 pixels in from the corner of a larger world.
        pictest::World world(SInt16(c.width + 20), SInt16(c.height + 20));
        // Rect lists top, left, bottom, right, so the height goes into the third place. The 10
        // pixels around it are what make drawing beyond the pane visible.
        Rect where{10, 10, SInt16(10 + c.height), SInt16(10 + c.width)};
        pic->Draw(&where);
        int colored = 0, outside = 0;
        for (SInt16 v = 0; v < c.height + 20; ++v)
            for (SInt16 h = 0; h < c.width + 20; ++h) {
                RGBColor px;
                GetCPixel(h, v, &px);
                const bool white = px.red > 0xF000 && px.green > 0xF000 && px.blue > 0xF000;
                const bool in = h >= 10 && v >= 10 && h < 10 + c.width && v < 10 + c.height;
                // Outside the pane each pixel that is not near white counts, grey and black
                // included, so stray lines and label text are caught as well as colour.
                if (!in && !white) ++outside;
                const int hi = std::max({px.red, px.green, px.blue}) >> 8, lo = std::min({px.red, px.green, px.blue}) >> 8;
                if (in && hi - lo > 0x30) ++colored;
            }
        EXPECT_EQ(outside, 0) << "drawn outside the pane";
        if (c.minColored == 0)
            EXPECT_EQ(colored, 0);
        else
            EXPECT_GT(colored, c.minColored);
        for (const Probe& p : c.probes) {
            RGBColor px;
            // Probes are given within the pane, so the margin of 10 is added to reach the world's
            // pixels.
            GetCPixel(SInt16(p.h + 10), SInt16(p.v + 10), &px);
            SCOPED_TRACE(std::to_string(p.h) + "," + std::to_string(p.v));
            const int got[3] = {px.red >> 8, px.green >> 8, px.blue >> 8};
            const int want[3] = {p.red, p.green, p.blue};
            for (int k = 0; k < 3; ++k)
                if (want[k] >= 0) {
                    // A tolerance of 40 allows for how the form is rasterised and still keeps the
                    // ends of a ramp, about 3 and 251, far apart.
                    EXPECT_NEAR(got[k], want[k], 40) << "component " << k;
                }
        }
        // The case's position in the array numbers the picture, which works because c is a
        // reference into it and not a copy.
        pictest::SavePNG(world, std::string("pc-legend-") + std::to_string(&c - cases) + ".png");
    }
}

TEST(PCControllerGeometry, PointToLineDistanceIsPerpendicular)
{
    struct Case {
        Point p, a, b;
        double distance;
    };
    // In the third case the line is the diagonal v = h and the point lies 10 along h, which gives
    // 10 / sqrt(2) = 7.0710678. The first has the point 3 to the side of a vertical line, and its
    // v of 5 does not matter.
    const Case cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 3.0},   // Points are (v, h): the vertical line h = 0
        {{0, 0}, {0, 0}, {10, 10}, 0.0},
        {{0, 10}, {0, 0}, {10, 10}, 7.0710678118654755},
        {{4, 7}, {4, 0}, {4, 20}, 0.0},   // on the line beyond the segment's ends
    };
    for (const Case& c : cases) EXPECT_NEAR(PCController::PtToLineDistance(c.p, c.a, c.b), c.distance, 1e-9);
}

}  // namespace
