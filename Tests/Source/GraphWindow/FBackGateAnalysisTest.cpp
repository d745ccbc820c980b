// The back-gating window on a real file: a three-gate chain drawn as a grid
// of plots (picture left as <build>/screenshots/backgate-three-gates.png),
// with the population in its own colour on every plot of its path; opened
// from the graph window's Back-gate button; labels, column count,
// magnification; closing at once, through the close task, when a member
// of the chain goes, and a close task whose window went.
// Skipped without the real test data.
#include "Source/UI/GraphWindow/FBackGateAnalysis.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies by length instead of reading to a terminator, so the whole string is compared, the \r
// between gate names included.
std::string BackGateText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// Compares addresses only and never follows the pointer, so it may be asked about a window already
// deleted. Ask before making another window, because a new one could be given the same address and
// pass for the old.
bool BackGateWindowIsLive(LWindow* window)
{
    const auto& all = LWindow::WindowList();
    return std::find(all.begin(), all.end(), window) != all.end();
}

// Returns a copy of the matching pointers, so later opening or closing of windows does not change
// the result; the pointers themselves go stale once a window closes.
std::vector<FBackGateAnalysis*> BackGateWindows()
{
    std::vector<FBackGateAnalysis*> found;
    for (LWindow* w : LWindow::WindowList())
        if (auto* b = dynamic_cast<FBackGateAnalysis*>(w)) found.push_back(b);
    return found;
}

// Pure red and a mid grey, told apart from the white background, the
// black axes and each other.
bool IsGatedRed(UInt32 pixel)
{
    // The pixel is read as 0xRRGGBB and a top byte, if set, is ignored. 0xFF0000 gives 255, 0, 0
    // and passes; white fails on green and blue, black and grey fail on red.
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    return r > 0xC0 && g < 0x50 && b < 0x50;
}
bool IsUngatedGrey(UInt32 pixel)
{
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    // Red must lie strictly between 0x40 and 0xC0, with green and blue less than 16 away from it.
    // 0x808080 passes; white (255) and black (0) fall outside the range.
    return r > 0x40 && r < 0xC0 && std::abs(r - g) < 0x10 && std::abs(r - b) < 0x10;
}

// All three channels must be below 0x40, while IsUngatedGrey needs red above 0x40, so no pixel
// counts as both axis and event.
bool IsAxisBlack(UInt32 pixel)
{
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    return r < 0x40 && g < 0x40 && b < 0x40;
}

// Loads a real sample, builds gate chains on it and works the controls of the window under test.
// The tests change two globals, the remembered magnification and gPrefsMgr; SetUp saves both and
// RestoreServices puts them back, so one test does not leak into the next.
class FBackGateAnalysisTest : public graphpanetest::GraphWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so the values saved below are the ones in force when the
        // test body starts.
        GraphWindowFixture::SetUp();
        mSavedMag = kBGA_MagMenuValue;
        mSavedPrefs = gPrefsMgr;
    }
    void ReleaseDocuments() override { mFile.reset(); }
    void RestoreServices() override
    {
        kBGA_MagMenuValue = mSavedMag;
        // The global is pointed back at the old preferences before mApp is destroyed, so it never
        // refers to a deleted object.
        gPrefsMgr = mSavedPrefs;
        mApp.reset();
    }

    bool Load()
    {
        // The empty check comes first: without a data folder the path would become
        // "/fcs/Data001.fcs", looked up from the root of the disk.
        if (RealDataDir().empty() || !std::filesystem::exists(RealDataDir() + "/fcs/Data001.fcs")) return false;
        mFile = std::make_unique<graphpanetest::RealFilePopulation<>>("Data001.fcs");
        return mFile->ok;
    }

    // A polygon gate drawn on x, y of parent's graph, and its population.
    FPopulationNode* AddPolygon(const char* name, FPopulationNode* parent, const char* x, const char* y,
                                std::vector<Point> outline)
    {
        GraphSpec spec;
        spec.SetGraphSpec(SString(x), SString(y), kGraphTypeDotPlot, 0, 20);
        ObPolygon* shape = gatecompute::Outline(kObPolygonType, outline);
        // The axis names go on the outline as well as on the graph spec, and the two must agree,
        // since MakeGate is handed both.
        shape->SetXAxisName(SString(x));
        shape->SetYAxisName(SString(y));
        // A null parent means the top level. The node is then hung under the file's root, while
        // MakeGate below still receives the null itself.
        FPopulationNode* under = parent == nullptr ? mFile->root : parent;
        // The gate has to exist before the node, because the node is created from the gate's bit.
        // The node is then attached, and the gate told about it, before anything is computed.
        FPolygonGate* gate = mFile->sample->GetGateMgr()->MakeGate(&spec, shape, parent);
        if (gate == nullptr) return nullptr;
        FPopulationNode* node = mFile->root->CreatePopulationNode(SString(name), under, gate->GetGateBit());
        mFile->root->AddPopulationNode(node, under);
        gate->SetPopulation(node);
        // A failed computation is also reported as null, so callers test a single pointer. The
        // gate and node made above stay in the workspace in that case.
        return node->ComputePopulationGates() ? node : nullptr;
    }
    // A1 on FSC/SSC, A2 on FL1/FL2 inside it, P on FSC/FL1 inside A2.
    FPopulationNode* ThreeGateChain()
    {
        FPopulationNode* a1 = AddPolygon("Cells", nullptr, "FSC-H", "SSC-H",
                                         {Point{10, 10}, Point{10, 245}, Point{245, 245}, Point{245, 10}});
        // Each step checks the one before it, because AddPolygon takes a null parent as the top
        // level. Without the check a failed "Cells" would put "Bright" directly under the root,
        // and the chain would be one level short with no error.
        FPopulationNode* a2 = a1 == nullptr ? nullptr
                                            : AddPolygon("Bright", a1, "FL1-H", "FL2-H",
                                                         {Point{5, 40}, Point{5, 250}, Point{250, 250}, Point{250, 40}});
        return a2 == nullptr ? nullptr
                             : AddPolygon("Target", a2, "FSC-H", "FL1-H",
                                          {Point{5, 60}, Point{5, 250}, Point{250, 250}, Point{250, 60}});
    }
    // A chain of event-number gates depth levels deep (no plots, only cells).
    FPopulationNode* EventChain(int depth)
    {
        // Each call starts again at the root, so a second call builds a separate branch that
        // reuses the names L1, L2 and so on. A depth of 0 returns the root itself.
        FPopulationNode* at = mFile->root;
        for (int i = 0; i < depth; ++i) {
            FEventNumberGate* gate = mFile->sample->GetGateMgr()->MakeEventGate();
            // Each level keeps the first part of its parent's range: 0 to 999 at the first level,
            // 0 to 899 at the second, 0 to 399 at the seventh. Depth must stay at 10 or less, as
            // the eleventh level would get an upper bound of -1.
            gate->SetGateBounds(0, 999 - i * 100);
            std::string name = "L" + std::to_string(i + 1);
            FPopulationNode* node = mFile->root->CreatePopulationNode(SString(name.c_str()), at, gate->GetGateBit());
            mFile->root->AddPopulationNode(node, at);
            gate->SetPopulation(node);
            at = node;
        }
        return at;
    }
    // The window is told directly and the new value is set first, so the handler finds it in the
    // control. The ID must belong to a pane of the window, since the lookup result is used
    // unchecked.
    static void SetControl(FBackGateAnalysis* w, PaneIDT id, SInt32 value)
    {
        // As the person does: the control changes and tells the window.
        w->FindPaneByID(id)->SetValue(value);
        w->ListenToMessage(id, nullptr);
    }
    static SInt32 Count(const std::vector<FPopulationNode*>& chain, FPopulationNode* node)
    {
        return SInt32(std::count(chain.begin(), chain.end(), node));
    }

    // Owns the loaded file and its root, under which the tests hang their nodes. The tests keep
    // plain node pointers, which must not be used after ReleaseDocuments.
    std::unique_ptr<graphpanetest::RealFilePopulation<>> mFile;
    SInt32 mSavedMag = 3;
    GenericPreferences* mSavedPrefs = nullptr;
    // Filled only by the preferences test. It is a member and not a local so that it outlives the
    // test body, while gPrefsMgr still points at it.
    std::unique_ptr<GenericPreferences> mApp;
};

// A macro and not a function, because a googletest failure or skip only leaves the function it is
// written in. The do/while makes it one statement that takes a semicolon.
#define BACKGATE_LOAD_OR_SKIP()                                       \
    do {                                                              \
        if (!Load()) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");            \
    } while (0)

TEST_F(FBackGateAnalysisTest, AThreeGateChainShowsThePopulationOnEveryPlotOfItsPath)
{
    BACKGATE_LOAD_OR_SKIP();
    FPopulationNode* target = ThreeGateChain();
    ASSERT_NE(target, nullptr);
    // The chain is walked upwards from the innermost gate, to get the nodes that GetChain must
    // list from the outermost inwards.
    FPopulationNode* bright = static_cast<FPopulationNode*>(target->Parent());
    FPopulationNode* cells = static_cast<FPopulationNode*>(bright->Parent());

    // Reached as the person does: the Back-gate button of the population's
    // graph window.
    target->Open();
    auto* graph = dynamic_cast<GGraphWindow*>(target->GetWindow(1));
    ASSERT_NE(graph, nullptr);
    auto* button = dynamic_cast<LControl*>(graph->FindPaneByID('BGat'));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsVisible());
    button->SimulateHotSpotClick(1);
    std::vector<FBackGateAnalysis*> opened = BackGateWindows();
    // Exactly one window must be open, which also shows that the click made it and that none was
    // left over from before.
    ASSERT_EQ(opened.size(), 1u);
    FBackGateAnalysis* window = opened[0];
    // The order is outermost first with the population itself last, and the root is not part of
    // the chain.
    EXPECT_EQ(window->GetChain(), (std::vector<FPopulationNode*>{cells, bright, target}));
    EXPECT_EQ(window->FindPaneByID('NCol')->GetValue(), 3);
    EXPECT_EQ(window->GetTitleUTF8(), "Target: Backgating Analysis");

    // Gated events pure red over grey ungated ones on white.
    dynamic_cast<SPopUpColorPalette*>(window->FindPaneByID('FClr'))->SetColor(kRed);
    // Colours and plot types are all set before the tasks run, so that the picture is drawn with
    // them and the pixel tests can tell the layers apart.
    dynamic_cast<SPopUpColorPalette*>(window->FindPaneByID('BClr'))->SetColor(kGray6);
    dynamic_cast<SPopUpColorPalette*>(window->FindPaneByID('BckC'))->SetColor(kWhite);
    SetControl(window, 'FTyp', 2);
    SetControl(window, 'BTyp', 2);
    // Building the picture is a queued task, so the picture and labels are read only after the
    // queue has run.
    gTaskManager->DoTasks(false);
    auto* pane = dynamic_cast<SPicture*>(window->FindPaneByID('Pict'));
    ASSERT_NE(pane->GetPic(), nullptr);
    EXPECT_EQ(window->GetColumns(), 3);
    // Stops the test on a wrong count, because the loop below indexes three labels.
    ASSERT_EQ(window->GetLabels().size(), 3u);

    window->UpdatePort();
    graphpanetest::WindowPixels pixels(*window);
    Rect paneFrame;
    pane->CalcPortFrameRect(paneFrame);
    // Plot rectangles are in picture coordinates and are only shifted, not scaled, into the
    // window, which is right only at a magnification of 1.
    const float m = pane->GetMagnification();
    EXPECT_FLOAT_EQ(m, 1.0f);
    // Starts at -1 so that a first plot at left 0 passes. Later plots may touch their neighbour
    // but not overlap it.
    SInt16 previousRight = -1;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Rect plot = window->GetLabels()[i].plot;
        // One row, left to right.
        EXPECT_EQ(plot.top, 0);
        EXPECT_GE(plot.left, previousRight);
        previousRight = plot.right;
        Rect inPort = plot;
        OffsetRect(&inPort, paneFrame.left, paneFrame.top);
        // The plot is cut to the visible pane, as only pixels inside it can be counted. A plot
        // wholly to the right of the pane ends with right at or below left and stops the test.
        inPort.right = std::min<SInt16>(inPort.right, paneFrame.right);
        inPort.bottom = std::min<SInt16>(inPort.bottom, paneFrame.bottom);
        ASSERT_GT(inPort.right, inPort.left) << "plot outside the pane";
        // Asks for more than 50 pixels so that a few stray ones cannot pass for a drawn
        // population.
        EXPECT_GT(pixels.CountIn(inPort, IsGatedRed), 50) << "the population shows on this plot";
        EXPECT_GT(pixels.CountIn(inPort, IsUngatedGrey), 50) << "the parent's events show under it";
        // The plot fills its cell: its horizontal axis lies in the cell's
        // lowest quarter, not shrunk into the top-left corner.
        Rect lowQuarter = inPort;
        // The height comes from the uncut plot. For a plot 200 high whose bottom is at 200, the
        // strip runs from 150 to 200.
        lowQuarter.top = SInt16(inPort.bottom - (plot.bottom - plot.top) / 4);
        EXPECT_GT(pixels.CountIn(lowQuarter, IsAxisBlack), 100);
    }
    // Nothing gated is drawn below the labels of the single row.
    Rect below{SInt16(paneFrame.top + window->GetLabels()[0].plot.bottom + 60), paneFrame.left, paneFrame.bottom,
               paneFrame.right};
    // The strip starts 60 below the plots to clear their labels. With the pane top at 10 and plot
    // bottoms at 200 it starts at 270; a pane that ends sooner leaves nothing to count.
    if (below.bottom > below.top) {
        EXPECT_EQ(pixels.CountIn(below, IsGatedRed), 0);
    }
    const std::filesystem::path shot = ScreenshotDir() / "backgate-three-gates.png";
    EXPECT_TRUE(window->WriteImagePNG(shot.string().c_str()));
    // The size check catches an image file that was created but holds next to nothing.
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

TEST_F(FBackGateAnalysisTest, LabelsNameTheLayersAndTheOverlayOption)
{
    BACKGATE_LOAD_OR_SKIP();
    FPopulationNode* target = ThreeGateChain();
    ASSERT_NE(target, nullptr);
    FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
    ASSERT_NE(window, nullptr);
    // Names are joined by \r. The left label lists the gates above the plot's own: "Ungated" for
    // the first plot, "Cells\rBright" for the third. The right label is the population's path,
    // where option 0 puts "*" in place of the plot's own gate and option 1 names every gate.
    struct Case {
        SInt32 fullyGated;
        std::vector<std::string> left, right;
    } cases[] = {
        {0, {"Ungated", "Cells", "Cells\rBright"}, {"*\rBright\rTarget", "Cells\r*\rTarget", "Cells\rBright\rTarget"}},
        {1, {"Ungated", "Cells", "Cells\rBright"},
         {"Cells\rBright\rTarget", "Cells\rBright\rTarget", "Cells\rBright\rTarget"}},
    };
    // Both cases run on the same window, so the second also shows that changing the option
    // replaces labels already built.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullyGated);
        SetControl(window, 'GBak', c.fullyGated);
        gTaskManager->DoTasks(false);
        ASSERT_EQ(window->GetLabels().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(BackGateText(window->GetLabels()[i].left), c.left[i]) << i;
            EXPECT_EQ(BackGateText(window->GetLabels()[i].right), c.right[i]) << i;
        }
    }
}

TEST_F(FBackGateAnalysisTest, ChainDepthSetsTheColumnsAndShallowPopulationsGetNoWindow)
{
    BACKGATE_LOAD_OR_SKIP();
    FPopulationNode* first = EventChain(1);
    // One gate below the root is too shallow for a window, and the caller gets null, just as for a
    // null population.
    EXPECT_EQ(FBackGateAnalysis::CreateAnalysis(first), nullptr);
    EXPECT_TRUE(BackGateWindows().empty()) << "the refused window is gone";
    EXPECT_EQ(FBackGateAnalysis::CreateAnalysis(nullptr), nullptr);

    FPopulationNode* deep = EventChain(7);
    FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(deep);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetChain().size(), 7u);
    EXPECT_EQ(Count(window->GetChain(), deep), 1);
    // A chain of three gets three columns, but seven gates get four, so the column count does not
    // simply follow the depth.
    EXPECT_EQ(window->FindPaneByID('NCol')->GetValue(), 4);
    gTaskManager->DoTasks(false);
    ASSERT_EQ(window->GetLabels().size(), 7u);
    // Four to a row, then the second row below the first and its labels.
    const auto& labels = window->GetLabels();
    // Plots 0 to 3 share the first row; plot 4 starts the second at the left edge. Its top must be
    // strictly below the first plot's bottom, because the labels lie between the rows.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(labels[i].plot.top, labels[0].plot.top);
    EXPECT_EQ(labels[4].plot.left, 0);
    EXPECT_GT(labels[4].plot.top, labels[0].plot.bottom);
}

TEST_F(FBackGateAnalysisTest, ColumnCountAndMagnificationRebuildAndScale)
{
    BACKGATE_LOAD_OR_SKIP();
    FPopulationNode* target = ThreeGateChain();
    ASSERT_NE(target, nullptr);
    FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
    ASSERT_NE(window, nullptr);
    // The first picture is built before the bounds are taken, so the later difference in width
    // comes from the column change alone.
    gTaskManager->DoTasks(false);
    Rect before;
    window->GetGlobalBounds(before);

    // 3 to 2 columns: a new picture, two rows, and the window resized.
    window->FindPaneByID('NCol')->SetValue(2);
    window->ListenToMessage('NCol', nullptr);
    // The change only queues one rebuild. The columns and labels are checked after the queue has
    // run.
    EXPECT_EQ(gTaskManager->TaskCount(), 1);
    gTaskManager->DoTasks(false);
    EXPECT_EQ(window->GetColumns(), 2);
    ASSERT_EQ(window->GetLabels().size(), 3u);
    // With two columns, plots 0 and 1 fill the first row and plot 2 moves to the second.
    EXPECT_GT(window->GetLabels()[2].plot.top, window->GetLabels()[0].plot.top);
    Rect after;
    window->GetGlobalBounds(after);
    EXPECT_NE(after.right - after.left, before.right - before.left);
    // The same count again: nothing to do.
    window->ListenToMessage('NCol', nullptr);
    // The control still holds 2, the count already built, so the message must not queue another
    // rebuild.
    EXPECT_EQ(gTaskManager->TaskCount(), 0);

    // 200%: the picture doubles, the scroll position follows.
    auto* pane = dynamic_cast<SPicture*>(window->FindPaneByID('Pict'));
    auto* magnification = dynamic_cast<LStdPopupMenu*>(window->FindPaneByID('PMag'));
    ASSERT_NE(magnification, nullptr);
    pane->ScrollPinnedImageTo(20, 10, false);
    // The position is read back and not assumed to be 20, 10, because a pinned scroll may stop
    // short at the edge of the image.
    SPoint32 scrolled{};
    pane->GetScrollPosition(scrolled);
    // The item is found by its text, so the test does not depend on the menu's order. Items count
    // from 1, which leaves 0 to mean not found.
    SInt16 item200 = 0;
    for (SInt16 i = 1; i <= magnification->CountMenuItems(); ++i)
        if (magnification->GetMenuItemText(i) == "200%") item200 = i;
    ASSERT_GT(item200, 0);
    SetControl(window, 'PMag', item200);
    // No tasks are run here: the new magnification and scroll position must be in place as soon as
    // the control has reported.
    EXPECT_FLOAT_EQ(pane->GetMagnification(), 2.0f);
    SPoint32 now{};
    pane->GetScrollPosition(now);
    EXPECT_EQ(now.h, scrolled.h * 2);
    EXPECT_EQ(now.v, scrolled.v * 2);
}

TEST_F(FBackGateAnalysisTest, AChangedMemberRedrawsAndSavedSettingsOpenTheNextWindow)
{
    // The application's preferences, which the workspace follows.
    mApp = std::make_unique<GenericPreferences>();
    gPrefsMgr = mApp.get();
    GenericPreferences& app = *mApp;
    BACKGATE_LOAD_OR_SKIP();
    FPopulationNode* target = ThreeGateChain();
    ASSERT_NE(target, nullptr);

    FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
    ASSERT_NE(window, nullptr);
    gTaskManager->DoTasks(false);
    auto* pane = dynamic_cast<SPicture*>(window->FindPaneByID('Pict'));
    ASSERT_NE(pane->GetPic(), nullptr);
    // The middle member's gate changed: the picture goes and a new one is queued.
    static_cast<FPopulationNode*>(target->Parent())->BroadcastMessage(kNodeDataInvalidatedMessage, nullptr);
    // The outdated picture is dropped at once and only the rebuild waits for the queue, so old
    // data is not left on show in between.
    EXPECT_EQ(pane->GetPic(), nullptr);
    EXPECT_EQ(gTaskManager->TaskCount(), 1);
    gTaskManager->DoTasks(false);
    EXPECT_NE(pane->GetPic(), nullptr);

    // A copy, not a reference, so it keeps the starting values to compare with after windows have
    // closed.
    const PreferencesRecord before = *app.GetPreferenceSource(BG_GatedGraphType);
    // The unsaved case must come first: it expects the next window to show the starting values,
    // which the saved case overwrites.
    struct Case {
        const char* what;
        SInt32 save;
        SInt32 gatedType, ungatedType, fullyGated;
        RGBColor gated;
    } cases[] = {
        {"not saved", 0, 3, 4, 1, kBlue},
        {"saved", 1, 4, 3, 1, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FBackGateAnalysis* w = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(w, nullptr);
        SetControl(w, 'FTyp', c.gatedType);
        SetControl(w, 'BTyp', c.ungatedType);
        SetControl(w, 'GBak', c.fullyGated);
        dynamic_cast<SPopUpColorPalette*>(w->FindPaneByID('FClr'))->SetColor(c.gated);
        w->FindPaneByID('Pref')->SetValue(c.save);
        // Closing is the moment the settings are stored or dropped, so every control is set before
        // it and w is not used after it.
        w->AttemptClose();
        const PreferencesRecord& now = *app.GetPreferenceSource(BG_GatedGraphType);
        // A second window is opened to show that the stored values also reach the controls, not
        // just the preferences record.
        FBackGateAnalysis* next = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(next, nullptr);
        if (c.save == 0) {
            // The unsaved case had set types 3 and 4 in its window; none of that may have reached
            // the record.
            EXPECT_EQ(now.BG_GatedGraphType, before.BG_GatedGraphType);
            EXPECT_EQ(now.BG_UngatedGraphType, before.BG_UngatedGraphType);
            EXPECT_EQ(now.BG_FullyGated, before.BG_FullyGated);
            EXPECT_EQ(next->FindPaneByID('FTyp')->GetValue(), before.BG_GatedGraphType);
        } else {
            EXPECT_EQ(now.BG_GatedGraphType, c.gatedType);
            EXPECT_EQ(now.BG_UngatedGraphType, c.ungatedType);
            EXPECT_EQ(next->FindPaneByID('FTyp')->GetValue(), c.gatedType);
            EXPECT_EQ(next->FindPaneByID('BTyp')->GetValue(), c.ungatedType);
            EXPECT_EQ(next->FindPaneByID('GBak')->GetValue(), 1);
            const RGBColor shown = dynamic_cast<SPopUpColorPalette*>(next->FindPaneByID('FClr'))->GetColor();
            EXPECT_EQ(shown.red, c.gated.red);
            EXPECT_EQ(shown.green, c.gated.green);
            EXPECT_EQ(shown.blue, c.gated.blue);
        }
        // Closed here so that this window does not stay open into the next case.
        next->AttemptClose();
    }
}

TEST_F(FBackGateAnalysisTest, ClosingIsSafeAndAStaleCloseTaskIsIgnored)
{
    BACKGATE_LOAD_OR_SKIP();
    FPopulationNode* target = ThreeGateChain();
    ASSERT_NE(target, nullptr);

    // Closed by the person without saving preferences: gone at once, the
    // remembered magnification untouched, the queued picture withdrawn.
    {
        // No tasks are run in this block, so the first picture is still waiting when the window
        // closes, and the count of 0 shows that closing removed it.
        FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(window, nullptr);
        SetControl(window, 'PMag', 1);
        window->AttemptClose();
        EXPECT_FALSE(BackGateWindowIsLive(window));
        EXPECT_EQ(kBGA_MagMenuValue, mSavedMag);
        EXPECT_EQ(gTaskManager->TaskCount(), 0);
    }
    // Saving preferences remembers the magnification for the next window.
    {
        FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(window, nullptr);
        SetControl(window, 'PMag', 1);
        window->FindPaneByID('Pref')->SetValue(1);
        window->AttemptClose();
        // The remembered value is a global, so it stays at 1 through the blocks below until
        // RestoreServices puts the old one back.
        EXPECT_EQ(kBGA_MagMenuValue, 1);
        FBackGateAnalysis* next = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->FindPaneByID('PMag')->GetValue(), 1);
        next->AttemptClose();
    }
    // A forced close hides the window; the close task deletes it by ID.
    {
        FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(window, nullptr);
        // The ID is taken while the window exists, as it is the only way to ask about it after
        // deletion.
        const UInt32 id = window->GetWindowID();
        window->ScheduleClose(true);
        // Unlike AttemptClose above, a scheduled close leaves the window in the list, hidden,
        // until the queue runs.
        EXPECT_TRUE(BackGateWindowIsLive(window));
        EXPECT_FALSE(window->IsVisible());
        window->ScheduleClose(true);  // a second close changes nothing
        gTaskManager->DoTasks(false);
        EXPECT_EQ(FBackGateAnalysis::FindByID(id), nullptr);
        EXPECT_FALSE(BackGateWindowIsLive(window));
    }
    // The window went before its close task ran: the task finds no window
    // under that ID, even when a new window was made meanwhile.
    {
        FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(window, nullptr);
        const UInt32 id = window->GetWindowID();
        window->ScheduleClose(true);
        // Deleted by hand with its close task still queued, which leaves that task holding the ID
        // of a window that no longer exists.
        delete window;
        FBackGateAnalysis* fresh = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(fresh, nullptr);
        // The new window may be given the old one's address, so only a different ID keeps the
        // waiting task from closing it.
        EXPECT_NE(fresh->GetWindowID(), id);
        gTaskManager->DoTasks(false);
        EXPECT_TRUE(BackGateWindowIsLive(fresh));
        EXPECT_EQ(FBackGateAnalysis::FindByID(fresh->GetWindowID()), fresh);
        // A close task with a made-up or malformed ID does nothing either.
        for (SInt32 size : {4, 3}) {
            // Four bytes of 0xEE make a complete ID, 0xEEEEEEEE, that must match no window; three
            // bytes are too short to hold a 32-bit ID at all.
            TaskInput input;
            input.code = 'ClGW';
            input.data = NewHandle(size);
            std::fill_n(reinterpret_cast<UInt8*>(*input.data), size, UInt8(0xEE));
            gTaskManager->AddTask(57, 9990, &FBackGateAnalysis::Closer(), input, nullptr, 0);
        }
        gTaskManager->DoTasks(false);
        // The fresh window has now outlived the stale task and both hand-made ones.
        EXPECT_TRUE(BackGateWindowIsLive(fresh));
        fresh->AttemptClose();
    }
    // A member of the chain is deleted: the window closes with it.
    {
        FBackGateAnalysis* window = FBackGateAnalysis::CreateAnalysis(target);
        ASSERT_NE(window, nullptr);
        // This block comes last because target, used by all the others, is gone after this call.
        target->Delete();
        EXPECT_FALSE(BackGateWindowIsLive(window));
        // Runs whatever is still queued after the window has gone, to show that it copes without
        // the window and the deleted node.
        gTaskManager->DoTasks(false);
    }
}

}  // namespace
