// The cell-cycle window over synthetic DNA events: made from its layout,
// plotted and fitted through the plot task (pictures left as
// <build>/screenshots/cell-cycle-window*.png), its title and path, the
// commands that edit the node's flags, the gating button's state and the
// groups that open and close.
#include "Platform/PowerPlant/LWindow.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/UI/Platforms/DNACellCycle/GCCPane.h"
#include "Tests/Source/Platforms/DNACellCycle/CCWindowTestSupport.h"

#include "Tests/Support/GraphWindowPlotting.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using ccwindowtest::CCWindowTest;

// A PowerPlant descriptor is a Pascal string: text[0] holds the byte count and the characters
// begin at text[1]. The result is built from that count, so no terminating zero is needed.
std::string CCWinDescriptor(LPane* pane)
{
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class GCCWindowTest : public CCWindowTest {
protected:
    // Dereferences both the window and its object pane, so it must come after a successful Open().
    bool DrawPlotted() { return DrawGraphWindowPlotted(*window, *window->FindObjPane()); }
    // The models a new node gets from the tests' preferences: both
    // single-population models, drawn as components and sum.
    void ChooseModels(bool watson, bool djf)
    {
        // Starts from the node's present options, so that only the two show entries change.
        CCModelsOptions options = node->GetModelsOptions();
        options.show[0] = watson ? 1 : 0;
        options.show[1] = djf ? 1 : 0;
        node->SetModelsOptions(options);
        // The flags are added with OR, which keeps whatever else is already set on the node.
        node->SetFeatureFlags(node->GetFeatureFlags() | kCCDrawComponents | kCCDrawSum | kCCFillModels);
    }
    // The command receives the address of this function's own copy of the value, so the pointer is
    // good only while ObeyGraphCommand runs. 'Calc' carries no data and is therefore sent directly
    // with null.
    void Send(PaneIDT command, SInt32 value)
    {
        window->ObeyGraphCommand(long(command), &value, 0);
    }
};

// Follows the gate button through the whole cycle: disabled in a new window, enabled by a plotted
// fit, disabled again by an edit, enabled by the next plot. The overlay is then switched on and
// looked for in the window's pixels.
TEST_F(GCCWindowTest, FitsTheHistogramAndEnablesGatingAfterASuccessfulFit)
{
    ChooseModels(true, true);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(CCWindowOf(node), window);
    EXPECT_EQ(window->GetCCNode(), node);
    LPane* gate = Pane('Gate');
    ASSERT_NE(gate, nullptr);
    // A new window waits for its first fit.
    EXPECT_FALSE(Enabled(gate));
    window->SetCellCycleFields(false);
    window->ObeyGraphCommand('Calc', nullptr, 0);
    ASSERT_TRUE(DrawPlotted());
    CCModelsInfo* info = node->GetModelsInfo();
    ASSERT_TRUE(info->valid);
    EXPECT_EQ(info->nModels, 2);
    EXPECT_TRUE(Enabled(gate));
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "cell-cycle-window.png").string().c_str()));

    // Any model or feature edit waits for the next fit again.
    Send('Dubs', 1);
    EXPECT_FALSE(Enabled(gate));
    ASSERT_TRUE(DrawPlotted());
    EXPECT_TRUE(Enabled(gate));

    // The S phase in quarters with the mean of each phase drawn over it.
    node->SetStat(SString("statType=Mean channel=DNA-A"));
    for (PaneIDT box : {PaneIDT('SubS'), PaneIDT('Over')}) {
        // Setting the box would broadcast its own message. With the window not listening, the Send
        // below is the one command that arrives, and the box already shows the matching value.
        window->StopListening();
        Pane(box)->SetValue(1);
        window->StartListening();
        Send(box, 1);
    }
    ASSERT_TRUE(DrawPlotted());
    EXPECT_TRUE(node->OverlayLineGraph());
    const std::string overlayShot = (ScreenshotDir() / "cell-cycle-window-overlay.png").string();
    EXPECT_TRUE(window->WriteImagePNG(overlayShot.c_str()));
    // Neither model is drawn red, so red pixels are the phase line's.
    std::vector<UInt32> pixels;
    SInt32 shotWidth = 0, shotHeight = 0;
    ASSERT_TRUE(window->GrabPixels(pixels, shotWidth, shotHeight));
    // A pixel is read with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. 0xFF0000
    // counts; 0xFFA500 does not, because its green is 165. The limits leave room for blended line
    // edges.
    const auto red = std::count_if(pixels.begin(), pixels.end(), [](UInt32 c) {
        return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
    });
    EXPECT_GT(red, 50);
}

TEST_F(GCCWindowTest, TitleAndPathNameThePopulation)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(CCWinDescriptor(Pane('Path')), "Cells");
    SString title;
    sample->GetDescriptor(title);
    // The literal is split after \xC9 because a hexadecimal escape takes in every hex digit that
    // follows: joined to "Cells" it would swallow the C and the e.
    EXPECT_EQ(CCWinDescriptor(window), std::string(title.Data(), size_t(title.Length())) +
                                           "\xC9" "Cells: Cell Cycle Analysis");
}

// The node hangs directly from the root, so there is no population to name: the path reads
// "Ungated" and the title goes from the sample's name straight to the colon.
TEST_F(GCCWindowTest, ANodeUnderTheSampleIsUngated)
{
    auto* direct = new FCCNode(static_cast<FPopulationNode*>(root));
    root->InsertChild(direct, false);
    direct->SetXParameter(parameter);
    window = GCCWindow::CreateCCWindow(sample, &workspace, direct, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CCWinDescriptor(Pane('Path')), "Ungated");
    SString title;
    sample->GetDescriptor(title);
    EXPECT_EQ(CCWinDescriptor(window), std::string(title.Data(), size_t(title.Length())) + ": Cell Cycle Analysis");
}

TEST_F(GCCWindowTest, FeatureBoxesSetTheirFlagAndDebrisOffClearsTheBoundaries)
{
    ASSERT_NE(Open(), nullptr);
    struct Case {
        PaneIDT box;
        UInt32 flag;
        SInt32 value;
        bool boundariesKept;
    };
    // The rows run in order on one node and its flags carry over. Each row with value 0 follows
    // the row that set the same flag, so it shows a set flag being cleared. The debris row with
    // value 0 is the one that loses the boundaries.
    const Case cases[] = {
        {'Debs', kCCFilterDebris, 1, true},   {'Debs', kCCFilterDebris, 0, false},
        {'Dubs', kCCFilterDoublets, 1, true}, {'Dubs', kCCFilterDoublets, 0, true},
        {'Apop', kCCModelApoptosis, 1, true}, {'SubS', kCCSplitSPhase, 1, true},
        {'Over', kCCOverlayStats, 1, true},   {'Over', kCCOverlayStats, 0, true},
    };
    for (const Case& c : cases) {
        // Set afresh in each round, since the debris row with value 0 clears them and the later
        // rows would otherwise start from 0.
        node->SetBoundary(150.0f, 600.0f);
        // A box that the layout lacks is passed over; the command is still sent and its effect on
        // the node still checked.
        if (LPane* box = Pane(c.box)) {
            window->StopListening();
            box->SetValue(c.value);
            window->StartListening();
        }
        Send(c.box, c.value);
        EXPECT_EQ((node->GetFeatureFlags() & c.flag) != 0, c.value == 1) << c.box << " " << c.value;
        float low = 0, high = 0;
        node->GetBoundary(low, high);
        EXPECT_EQ(low, c.boundariesKept ? 150.0f : 0.0f) << c.box << " " << c.value;
        EXPECT_EQ(high, c.boundariesKept ? 600.0f : 0.0f) << c.box << " " << c.value;
        // Nothing is plotted in this test, so no fit can enable the button between the rows.
        EXPECT_FALSE(Enabled(Pane('Gate')));
    }
}

TEST_F(GCCWindowTest, GroupsMoveWhatLiesAroundThemAndAClosingTriangleIsNotReopened)
{
    ASSERT_NE(Open(), nullptr);
    // Start from every group open.
    for (PaneIDT tri : {PaneIDT('Tri1'), PaneIDT('Tri2'), PaneIDT('Tri3')})
        if (Pane(tri)->GetValue() == 0) Pane(tri)->SetValue(1);
    ASSERT_EQ(Pane('Tri2')->GetValue(), 1);
    // Tops are taken in port coordinates, so panes inside different enclosing views can be
    // compared.
    auto top = [&](PaneIDT id) {
        Rect r;
        Pane(id)->CalcPortFrameRect(r);
        return SInt32(r.top);
    };
    auto height = [&](PaneIDT id) {
        SDimension16 size;
        Pane(id)->GetFrameSize(size);
        return SInt32(size.height);
    };
    SDimension16 before;
    window->GetFrameSize(before);
    const SInt32 graph = height('GEnc'), enc1 = top('Enc1'), enc2 = top('Enc2'), enc3 = top('Enc3');
    // The distance that closing the group takes out of the window. With a box 100 high, d is 85:
    // the window gets 85 shorter and 'Enc3' moves up 85, while the graph and the two groups above
    // keep their places.
    const SInt32 d = height('Box2') - 15;

    window->CloseTriangle('Tri2');
    SDimension16 after;
    window->GetFrameSize(after);
    EXPECT_EQ(after.height, before.height - d);
    EXPECT_EQ(height('GEnc'), graph);
    EXPECT_EQ(top('Enc1'), enc1);
    EXPECT_EQ(top('Enc2'), enc2);
    EXPECT_EQ(top('Enc3'), enc3 - d);
    EXPECT_TRUE(Shown(Pane('Cap2')));
    EXPECT_FALSE(Shown(Pane('Box2')));
    // The triangle must end at 0. Were its change of value taken as a click, the group would open
    // again and the box would be shown.
    EXPECT_EQ(Pane('Tri2')->GetValue(), 0);
    // Closing a closed group again changes nothing.
    window->CloseTriangle('Tri2');
    window->GetFrameSize(after);
    EXPECT_EQ(after.height, before.height - d);

    // Opening it (the triangle's message) reverses all of it and records the state.
    Pane('Tri2')->SetValue(1);
    window->GetFrameSize(after);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(height('GEnc'), graph);
    EXPECT_EQ(top('Enc3'), enc3);
    EXPECT_TRUE(Shown(Pane('Box2')));
    EXPECT_TRUE(node->GetGraphSpec(1)->TestFlag(0x40));
}

TEST_F(GCCWindowTest, OpeningTheNodeMakesOneShownWindowAndThenBringsItForward)
{
    node->Open();
    window = CCWindowOf(node);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(node->GetWindow(1), window);
    // Counted after the first Open(), so the second one must bring back the same window without
    // adding to the list.
    const size_t windows = LWindow::WindowList().size();
    node->Open();
    EXPECT_EQ(CCWindowOf(node), window);
    EXPECT_EQ(LWindow::WindowList().size(), windows);
}

TEST_F(GCCWindowTest, GoingToASampleThatIsNoOtherNodeKeepsTheWindow)
{
    ASSERT_NE(Open(), nullptr);
    // The only equivalent node is the window's own; 0 means the current item.
    for (long item : {0L, 1L, 2L, 7L}) {
        window->GotoSample(item);
        // Asked besides the lookup below, so that a window already marked for deletion fails here
        // even while it can still be found.
        EXPECT_FALSE(window->WillBeDeleted()) << item;
        EXPECT_EQ(CCWindowOf(node), window) << item;
    }
    window->NextSample(true, nullptr);
    window->NextSample(false, nullptr);
    EXPECT_FALSE(window->WillBeDeleted());
}

TEST_F(GCCWindowTest, CommandsNeedANode)
{
    ASSERT_NE(Open(), nullptr);
    window->SetCCNode(nullptr);
    EXPECT_THROW(window->ObeyGraphCommand('Calc', nullptr, 0), LException);
    // The node is put back so that the fixture's cleanup meets the window as Open() left it.
    window->SetCCNode(node);
}

}  // namespace
