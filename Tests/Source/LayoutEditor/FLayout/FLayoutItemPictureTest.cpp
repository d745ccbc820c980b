// Graph items of a real file's sample drawn by the graph nodes' picture
// maker, and a page of them left as a picture under the build folder.
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Data/GraphingAlgsAndObjs/SLayoutOptionRec.h"
#include "Source/Data/Tasks/TaskUtilities.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr const char* kGraphPictureFile = "3FITC_4PE_004.fcs";

// A fixture with a real sample, a window, a view and the workspace's layout editor, so that items
// draw actual data. Pop-up menus are answered through TheMenuTrackerDouble: a test pushes an item
// number, then calls the method that opens the menu.
class GraphItemPictureTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        InstallServiceDoubles();
        // The call also fills node, the sample's node, from which PlaceItem builds its items.
        sample = LoadSharedSampleFile(kGraphPictureFile, workspace, node);
        if (sample == nullptr) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        // The window measures 720 by 520 inside these bounds, the size given to the view below.
        window = dynamic_cast<LWindow*>(
            UReanimator::ReadObjectsFromText("PPob 1\n'wind' title=\"Layout\" bounds=40,40,760,560 { }\n"));
        ASSERT_NE(window, nullptr);
        view = new FLayoutView(PaneInfoAt('LyVw', 0, 0, 720, 520, window), SViewInfo{});
        view->SetSuperCommander(window);
        editor = workspace.GetLayoutEditor();
        ASSERT_NE(editor, nullptr);
        // The link is needed in both directions: the editor has to know its view and the view its
        // editor.
        editor->SetLayoutView(view);
        view->SetLayoutEditor(editor);
        window->Show();
    }
    void TearDown() override
    {
        // SetUp can stop before editor is assigned, hence the test. The view is detached while the
        // editor still exists, so the editor keeps no pointer to it during the rest of the
        // teardown.
        if (editor != nullptr) editor->SetLayoutView(nullptr);
        QtWindowsTest::TearDown();
    }
    // An item of the sample's graph at (left, top), its picture made now.
    FLayoutItem* PlaceItem(SInt16 left, SInt16 top, UInt32 type)
    {
        SString name("graph");
        // Every item is 220 high and 300 wide; the page test spaces its items by these numbers.
        Rect bounds{top, left, SInt16(top + 220), SInt16(left + 300)};
        auto* item = new FLayoutItem(view, name, bounds, node, true);
        GraphSpec* spec = item->GetGraphSpec();
        spec->SetType(type);
        spec->SetDefaultOptions();
        item->SetBounds(bounds);
        view->AddDrawObject(item);
        // Making the picture here spares the tests from running queued tasks before they can look
        // at the content.
        MakePictureNow(*item);
        return item;
    }

    // The workspace is held by value; the pointers below are null until SetUp fills them.
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* node = nullptr;
    LWindow* window = nullptr;
    FLayoutView* view = nullptr;
    FLayoutEditor* editor = nullptr;
};

TEST_F(GraphItemPictureTest, ALayerIsThePictureTheGraphNodeDrawsForTheSameOptions)
{
    FLayoutItem* item = PlaceItem(10, 10, kGraphTypeDotPlot);
    ASSERT_EQ(item->GetLegendCount(), 1);
    Rect frame{};
    // Layer 0 starts the covered area afresh.
    std::unique_ptr<PicItem> layer(item->LayerPic(0, frame, nullptr));
    ASSERT_NE(layer, nullptr);
    // LayerPic returns the general picture type. The count needed for the comparison exists on the
    // list, so the layer has to be one.
    auto* list = dynamic_cast<PicList*>(layer.get());
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->GetCount(), 0u);
    // LayerPic fills in the frame, which the direct call to the node then takes as its input.
    EXPECT_FALSE(EmptyRect(&frame));
    const Rect drawn = item->GetDrawRect();
    EXPECT_GT(drawn.right - drawn.left, 0) << "the covered area is kept";

    // The same graph asked of the node directly covers the same area.
    GraphSpec copy(item->GetGraphSpec(), nullptr);
    SLayoutOptionRec options;
    item->FillLayerOptions(&options, 0);
    Rect direct{};
    std::unique_ptr<PicList> picture(node->GetPicture(&copy, frame, &options, false, direct, false, 0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetCount(), list->GetCount());
    // Width and height are compared, not positions, because the two rectangles need not share an
    // origin.
    EXPECT_EQ(direct.right - direct.left, drawn.right - drawn.left);
    EXPECT_EQ(direct.bottom - direct.top, drawn.bottom - drawn.top);

    // Without a node for the layer there is no picture, and no draw bounds.
    Rect none{};
    // The item has one layer, so layer 2 has no node.
    EXPECT_EQ(item->LayerPic(2, none, nullptr), nullptr);
    // Placeholders forced: no picture at all.
    editor->ForcePlaceHolders(true);
    // Layer 1 does have a node, so the missing picture is due to the placeholder setting.
    EXPECT_EQ(item->LayerPic(1, none, nullptr), nullptr);
    editor->ForcePlaceHolders(false);
}

// The axes layer of a graph whose node has no second Y scale leaves the
// strip right of the plot frame blank: no ticks, numbers or title there.
TEST_F(GraphItemPictureTest, TheAxesLayerDrawsNoSecondYAxisRightOfThePlot)
{
    const struct {
        UInt32 type;
        const char* name;
    } cases[] = {{kGraphTypeDotPlot, "dot"}, {kGraphTypeHistogram, "histogram"}, {kGraphTypeContour, "contour"},
                 {kGraphTypeDensity, "density"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FLayoutItem* item = PlaceItem(10, 10, c.type);
        FGraphNode* graph = item->CurrentGraphNode(1);
        ASSERT_NE(graph, nullptr);
        Rect frame{};
        std::unique_ptr<PicItem> axes(item->LayerPic(0, frame, nullptr));
        ASSERT_NE(axes, nullptr);
        Rect content{};
        item->GetContentRect(graph, content, false);
        // The scan below starts 4 to the right of the plot. Without a strip wide enough it would
        // visit no pixels and the test would pass without looking at anything.
        ASSERT_LT(content.right + 6, frame.right) << "room right of the plot to look at";

        CGrafPtr savedPort = nullptr;
        GDHandle savedDevice = nullptr;
        // The current port and device are remembered here because drawing off screen replaces
        // them.
        GetGWorld(&savedPort, &savedDevice);
        GWorldPtr world = nullptr;
        // The off-screen world gets the frame as its bounds, so picture and pixel coordinates are
        // the same and need no shift.
        ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
        SetGWorld(world, nullptr);
        // The pixels of a new world are not defined until erased, and stray dark ones would count
        // as ink.
        EraseRect(&frame);
        axes->Draw(&frame);
        const auto path = ScreenshotDir() / (std::string("layout-axes-layer-") + c.name + ".png");
        const bool saved = QySaveGWorldPNG(world, path.string().c_str());
        int ink = 0;
        for (SInt16 v = frame.top; v < content.bottom; ++v)   // beside the plot, above the X numbers
            for (SInt16 h = SInt16(content.right + 4); h < frame.right; ++h) {
                RGBColor pixel{};
                GetCPixel(h, v, &pixel);
                // The 16-bit colour parts are cut to 8 bits and summed. The limit is 480: white
                // gives 765 and a light grey of 200 gives 600, both blank, while a grey of 150
                // gives 450 and counts as ink.
                if ((pixel.red >> 8) + (pixel.green >> 8) + (pixel.blue >> 8) < 3 * 160) ++ink;
            }
        // The saved port goes back first, since a world must not be disposed of while it is the
        // current port.
        SetGWorld(savedPort, savedDevice);
        DisposeGWorld(world);
        EXPECT_TRUE(saved);
        EXPECT_EQ(ink, 0) << "ink right of the plot frame";
    }
}

TEST_F(GraphItemPictureTest, APageOfGraphItemsIsDrawn)
{
    const UInt32 types[] = {kGraphTypeDotPlot, kGraphTypeHistogram, kGraphTypeContour, kGraphTypeDensity};
    for (int i = 0; i < 4; ++i) {
        // Two columns and two rows: i = 3 lands at left 360, top 260. Steps of 350 and 250 leave
        // 50 and 30 between items.
        FLayoutItem* item = PlaceItem(SInt16(10 + 350 * (i % 2)), SInt16(10 + 250 * (i / 2)), types[i]);
        // PlaceItem has already made the picture, so the content must count as ready without
        // another pass.
        EXPECT_EQ(item->GetValidityByte(), kObContentReady) << i;
        Rect drawn = item->GetDrawBounds();
        EXPECT_FALSE(EmptyRect(&drawn)) << i;
    }
    view->Refresh();
    ASSERT_TRUE(window->WriteImagePNG((ScreenshotDir() / "layout-graph-items.png").string().c_str()));
}

TEST_F(GraphItemPictureTest, AHistogramChosenFromTheGraphMenuGoesBackToTheSavedPlotFromItsYAxisMenu)
{
    FLayoutItem* item = PlaceItem(10, 10, kGraphTypeDotPlot);
    GraphSpec* spec = item->GetGraphSpec();
    // Set before the flags are recorded, so the last comparison shows that a flag set by hand
    // survives the trip through the histogram.
    spec->SetFlag(kGraphFlagHighResolution);
    const UInt32 flags = spec->GetFlags();
    SMouseDownEvent click{};
    click.wherePort = Point{60, 60};
    // Item 7 of the graph menu is the histogram.
    TheMenuTrackerDouble().answers.Push(7);
    item->DoGraphMenu(click);
    EXPECT_EQ(spec->GetType(), kGraphTypeHistogram);
    UInt32 savedType = 0, savedFlags = 0;
    // The change to a histogram must have stored the former type, which is what the Y axis menu
    // goes back to.
    spec->GetGraph2DSave(savedType, savedFlags);
    EXPECT_EQ(savedType, UInt32(kGraphTypeDotPlot));
    // Item 2 of the Y axis menu is the sample's second parameter.
    TheMenuTrackerDouble().answers.Push(2);
    item->DoAxisMenu(click, true);
    EXPECT_EQ(spec->GetType(), kGraphTypeDotPlot);
    EXPECT_EQ(spec->GetFlags(), flags);
    // Menu items count from 1 and parameters from 0, so item 2 is parameter 1.
    EXPECT_TRUE(spec->GetYAxisName().IsEqual(sample->GetParm(1, false)->Name()));
}

// Both pop-ups separate their groups with a line, never with an item "-".
TEST_F(GraphItemPictureTest, TheGraphAndAxisMenusSeparateTheirGroupsWithALine)
{
    FLayoutItem* item = PlaceItem(10, 10, kGraphTypeDotPlot);
    SMouseDownEvent click{};
    click.wherePort = Point{60, 60};
    const struct {
        const char* menu;
        std::function<void()> open;
        const char* afterLine;
    } cases[] = {
        {"graph", [&] { item->DoGraphMenu(click); }, "Create N by N Plots..."},
        {"X axis", [&] { item->DoAxisMenu(click, false); }, "All Axis Annotations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        // Answer 0 chooses nothing: the menu is built and its texts are recorded, but no command
        // runs.
        TheMenuTrackerDouble().answers.Push(0);
        c.open();
        const std::vector<std::string>& texts = TheMenuTrackerDouble().lastTexts;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("-")), 0);
        const auto after = std::find_if(texts.begin(), texts.end(),
                                        [&](const std::string& t) { return t.find(c.afterLine) != std::string::npos; });
        // Both checks guard the access to the entry before the match: there must be a match, and
        // it must not be the first item. A line is recorded as an empty text.
        ASSERT_NE(after, texts.end());
        ASSERT_NE(after, texts.begin());
        EXPECT_EQ(after[-1], "") << "a line before \"" << *after << "\"";
    }
}

TEST_F(GraphItemPictureTest, AxisMenuItemsToggleTheAxisAnnotations)
{
    FLayoutItem* item = PlaceItem(10, 10, kGraphTypeDotPlot);
    GraphSpec* spec = item->GetGraphSpec();
    SMouseDownEvent click{};
    click.wherePort = Point{200, 100};
    SStringArray parameters;
    sample->GetParameterList(parameters, true, item->GetPrefsSource(), 0);
    // Items 1 to n are the parameters and n + 1 is the separator. With 8 parameters first is 9,
    // and the ticks entry at offset 3 is item 12.
    const SInt16 first = SInt16(parameters.GetCount() + 1);   // after the parameters: "-"
    struct Case {
        const char* name;
        SInt16 item;   // from the separator
        UInt32 flags;  // hidden afterwards
    } cases[] = {
        {"all annotations hidden", 1, kGraphFlagHideXTicks | kGraphFlagHideXNumbers | kGraphFlagHideXLabel},
        {"all shown again", 1, 0},
        {"ticks hidden", 3, kGraphFlagHideXTicks},
        {"numbers hidden", 4, kGraphFlagHideXTicks | kGraphFlagHideXNumbers},
        {"label hidden", 5, kGraphFlagHideXTicks | kGraphFlagHideXNumbers | kGraphFlagHideXLabel},
    };
    // The first row expects its choice to hide everything, so all three annotations have to be
    // showing at the start.
    spec->ClrFlag(kGraphFlagHideXTicks | kGraphFlagHideXNumbers | kGraphFlagHideXLabel);
    // The rows share one item and build on each other: ticks stay hidden while numbers and then
    // the label join them. Reordering the rows would change the expected flags.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TheMenuTrackerDouble().answers.Push(SInt16(first + k.item));
        item->DoAxisMenu(click, false);
        // The mask leaves out the other flags of the graph, which are not under test here.
        EXPECT_EQ(spec->GetFlags() & (kGraphFlagHideXTicks | kGraphFlagHideXNumbers | kGraphFlagHideXLabel), k.flags);
    }
}

}  // namespace
