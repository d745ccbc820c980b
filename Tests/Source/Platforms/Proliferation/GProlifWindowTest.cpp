// The proliferation window over synthetic dye-dilution events: made from its
// layout, fitted through its calculate task (pictures left as
// <build>/screenshots/proliferation-window*.png), the buttons' states along
// a fit, the fields that write the node's settings, the drawing options,
// the pane's one range and the copies.
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/UI/Platforms/Proliferation/GProlifPane.h"
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Platforms/FitWindowTestSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include "Tests/Support/GraphWindowPlotting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Cells per generation, undivided first, at ratio 0.5 on a 4-decade log axis.
const std::vector<SInt32> kProlifWinCells = {1500, 2500, 3000, 2500, 1500, 800, 400, 200};
// Channel of the undivided peak on the 1024-channel axis. Four decades make 256 channels a decade,
// so halving the fluorescence moves a peak down about 77 channels: generation 1 lies near 773 and
// generation 7 near 311, all well inside the axis.
constexpr double kProlifWinUndivided = 850.0;
// Spread in channels, the same for each generation. With peaks about 77 channels apart, neighbours
// are more than five SDs from each other, so the fit has clearly separate peaks to find.
constexpr double kProlifWinSD = 14.0;

// Copies by length into a std::string, so that the tests can search the text and gtest can print
// it when a comparison fails.
std::string ProlifWinText(const SString& text) { return std::string(text.Data(), size_t(text.Length())); }

class GProlifWindowTest : public fitnode::WindowTest<FProlifNode, GProlifWindow> {
protected:
    void SetUp() override
    {
        // Calls the setup of AppWindowsTest by name and not that of WindowTest, because sample,
        // parameter and tree are built here from this test's own events. TearDown does go through
        // WindowTest.
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        // Reports are emptied first, so that the check in TearDown sees only what this test
        // caused.
        TheFailedCheckDouble().reports.clear();
        // The sum is 12400 events. The sample, the parameter's data array and the tree must all be
        // made with this one number.
        SInt32 events = 0;
        for (SInt32 n : kProlifWinCells) events += n;
        MakeSample(events);
        parameter = new GParameter(SString("CFSE-A"), SString("CFSE"), sample);
        // The axis has to be set before the conversions between channel and scale below, which
        // depend on it.
        parameter->SetAxisValues(1, 1.0, 4.0f, 1024);
        parameter->SetDataLength(16);
        parameter->SetDataRange(1024);
        parameter->SetNumEvents(events);
        parameter->CreateDataArray(events);
        // A fixed seed keeps the events, and with them the fitted values, the same from run to
        // run.
        std::mt19937 random(605);
        std::normal_distribution<double> normal(0.0, 1.0);
        // Division halves the fluorescence, not the channel, so the loop steps in scale units and
        // converts each centre back to a channel.
        double scale = parameter->ChannelToScaleF(float(kProlifWinUndivided));
        // Runs on across the generations, so events lie in generation order: 0 to 1499 are
        // undivided, 1500 to 3999 are generation 1, and so on.
        SInt32 at = 0;
        for (SInt32 n : kProlifWinCells) {
            const double centre = parameter->ScaleToDoubleChannel(scale);
            // Rounded draws are clamped to 0..1023, the channels the parameter's range allows. The
            // bounds are written as long because lround returns long and std::clamp takes a single
            // type.
            for (SInt32 i = 0; i < n; ++i)
                parameter->SetShort(at++, UInt16(std::clamp(std::lround(centre + kProlifWinSD * normal(random)), 0L, 1023L)));
            scale *= 0.5;
        }
        sample->AddParameter(parameter, false);
        // The population name given here comes back in the window title that the first test
        // compares.
        MakeTree("Lymphocytes", events);
        node->SetXParameter(parameter);
    }
    void TearDown() override
    {
        // Every pane the window looks for is in its layout.
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty())
            << (TheFailedCheckDouble().reports.empty() ? "" : TheFailedCheckDouble().reports[0].expression);
        WindowTest::TearDown();
    }
    // Keeps the new window in the fixture's member, which Type, Calculate and DrawPlotted work on.
    // Without an argument it opens the fixture's own node.
    GProlifWindow* Open(FProlifNode* which = nullptr)
    {
        window = GProlifWindow::CreateProlifWindow(sample, &workspace, which != nullptr ? which : node, true);
        return window;
    }
    // The user types text into a number field.
    void Type(PaneIDT id, const char* text)
    {
        // A wrong pane ID gives null here. The ASSERT then leaves only this helper, and the
        // calling test carries on.
        auto* field = dynamic_cast<SDecimalNumberField*>(Pane(id));
        ASSERT_NE(field, nullptr);
        // The window is deaf while the text is set, so it hears of the change just once, through
        // the command sent by hand below.
        window->StopListening();
        field->SetDescriptor(SString(text).PStr());
        window->StartListening();
        // The command takes the sender's pane ID by address; the local has to live only until the
        // call returns.
        PaneIDT sender = id;
        window->ObeyGraphCommand(long(msg_DecimalFieldChanged), &sender, 0);
    }
    // The calculate button, then the queued fit.
    void Calculate()
    {
        window->ObeyGraphCommand('Calc', nullptr, 0);
        // The button merely queues the fit, and DoTasks runs it. The loop stops once the model is
        // valid and gives up after four rounds, so callers must check valid themselves. It watches
        // the fixture's node, not another one passed to Open.
        for (int i = 0; i < 4 && !node->GetModelsInfo()->valid; ++i) gTaskManager->DoTasks(false);
    }
    bool DrawPlotted() { return DrawGraphWindowPlotted(*window, *window->FindObjPane()); }

    GParameter* parameter = nullptr;
};

// Follows the buttons through a full round. Before a fit only calculate is on; a fit turns it off
// and gating on; gates turn the overlay button on; an edit brings back the starting state.
TEST_F(GProlifWindowTest, CalculateFitsThenGatesThenAnEditAsksForANewFit)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(ProliferationWindowOf(node), window);
    SString title;
    sample->GetDescriptor(title);
    // The title is the sample's name, an ellipsis (the three UTF-8 bytes E2 80 A6), then the
    // population and the platform.
    EXPECT_EQ(ProlifWinText(SString(window->GetTitleUTF8().c_str())),
              ProlifWinText(title) + "\xE2\x80\xA6" "Lymphocytes: Proliferation");
    EXPECT_NE(ProlifWinText(window->GetTableText()).find("Click on \"Calculate\""), std::string::npos);
    EXPECT_TRUE(Enabled(Pane('Calc')));
    EXPECT_FALSE(Enabled(Pane('Gate')));
    EXPECT_FALSE(Enabled(Pane('ShoO')));

    Calculate();
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_FALSE(Enabled(Pane('Calc')));
    EXPECT_TRUE(Enabled(Pane('Gate')));
    const std::string results = ProlifWinText(window->GetTableText());
    // Generations count from 0, so 7 is the last of the eight peaks in the data.
    EXPECT_NE(results.find("Generation 7: "), std::string::npos) << results;
    // The unfixed ratio field offers the fitted ratio.
    auto* ratio = dynamic_cast<SDecimalNumberField*>(Pane('Rtvl'));
    ASSERT_NE(ratio, nullptr);
    EXPECT_NEAR(ratio->GetFloatValue(), 0.5f, 0.01f);
    // CV and background have no value known beforehand, so their fields are compared with what the
    // node last computed. Only the ratio can be held against the 0.5 used to make the events.
    SInt32 peaks = 0;
    float cv = 0, fittedRatio = 0, background = 0;
    node->GetLastComputedParameters(peaks, cv, fittedRatio, background);
    EXPECT_NEAR(dynamic_cast<SDecimalNumberField*>(Pane('CVvl'))->GetFloatValue(), cv, 0.01f);
    EXPECT_NEAR(dynamic_cast<SDecimalNumberField*>(Pane('Bkvl'))->GetFloatValue(), background, 0.01f);
    ASSERT_TRUE(DrawPlotted());
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "proliferation-window.png").string().c_str()));

    // The answer must be waiting before the command, which asks for the gates' name prefix while
    // it runs.
    TheNameQuestionDouble().answers.Push(std::optional<std::string>("Gen "));
    window->ObeyGraphCommand('Gate', nullptr, 0);
    // One gate for each of the eight generations.
    EXPECT_EQ(node->CurGateListNum(), 8);
    EXPECT_TRUE(Enabled(Pane('ShoO')));

    // Any settings edit throws the fit away: calculate again, overlay off.
    Type('PKvl', "7");
    EXPECT_FALSE(node->GetModelsInfo()->valid);
    EXPECT_TRUE(Enabled(Pane('Calc')));
    EXPECT_FALSE(Enabled(Pane('Gate')));
    EXPECT_FALSE(Enabled(Pane('ShoO')));
    EXPECT_NE(ProlifWinText(window->GetTableText()).find("Click and drag over the undivided peak"), std::string::npos);
}

TEST_F(GProlifWindowTest, NoGatesLeaveTheOverlayButtonOff)
{
    ASSERT_NE(Open(), nullptr);
    Calculate();
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    // The prefix question cancelled: no gates.
    TheNameQuestionDouble().answers.Push(std::optional<std::string>());
    window->ObeyGraphCommand('Gate', nullptr, 0);
    // A valid fit is not enough for the overlay button: it stays off until there are gates to
    // overlay.
    EXPECT_EQ(node->CurGateListNum(), 0);
    EXPECT_FALSE(Enabled(Pane('ShoO')));
}

TEST_F(GProlifWindowTest, AFailedFitSaysSoAndKeepsCalculateOn)
{
    // A population without events has no peak to fit.
    FPopulationNode* empty = stattree::AddEventPopulation(root, gates, root, "None", 5, 4);
    // A second node under the empty population. Calculate() watches the fixture's node, so this
    // test sends the command and runs the tasks itself.
    auto* other = new FProlifNode(empty);
    empty->InsertChild(other, false);
    other->SetXParameter(parameter);
    ASSERT_NE(Open(other), nullptr);
    window->ObeyGraphCommand('Calc', nullptr, 0);
    // Calculate goes off as soon as the fit is queued, before it has run, and comes back on below
    // once the fit has failed.
    EXPECT_FALSE(Enabled(Pane('Calc')));
    for (int i = 0; i < 4; ++i) gTaskManager->DoTasks(false);
    EXPECT_FALSE(other->GetModelsInfo()->valid);
    EXPECT_EQ(ProlifWinText(window->GetTableText()),
              "Computation of the model failed.  Try to adjust some of the fitting parameters before recalculating.");
    EXPECT_TRUE(Enabled(Pane('Calc')));
    EXPECT_FALSE(Enabled(Pane('Gate')));
}

TEST_F(GProlifWindowTest, FixedValueBoxesEnableTheirFieldAndWriteTheNode)
{
    ASSERT_NE(Open(), nullptr);
    struct Case {
        PaneIDT box, field;
        const char* text;
        float value;
    };
    const Case cases[] = {{'FxRt', 'Rtvl', "0.45", 0.45f}, {'FxCV', 'CVvl', "6", 6.0f}, {'FxBk', 'Bkvl', "2", 2.0f}};
    // Picks one flag and its value out of the node's full set of settings. A box that is neither
    // 'FxRt' nor 'FxCV' is read as the background.
    auto read = [&](PaneIDT box, bool& fixed, float& value) {
        SInt32 generations = 0;
        bool fixedCV = false, fixedRatio = false, fixedBackground = false, constrained = false;
        float cv = 0, ratio = 0, background = 0;
        node->GetParameterValues(generations, fixedCV, cv, fixedRatio, ratio, fixedBackground, background,
                                 constrained);
        fixed = box == 'FxRt' ? fixedRatio : box == 'FxCV' ? fixedCV : fixedBackground;
        value = box == 'FxRt' ? ratio : box == 'FxCV' ? cv : background;
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Enabled(Pane(c.field))) << c.box;
        // The text goes in unheard while the field is still disabled, so the value found in the
        // node below can only have come from checking the box.
        window->StopListening();
        Pane(c.field)->SetDescriptor(SString(c.text).PStr());
        window->StartListening();
        Pane(c.box)->SetValue(1);  // the user checks the box
        bool fixed = false;
        float value = 0;
        read(c.box, fixed, value);
        EXPECT_TRUE(fixed) << c.box;
        EXPECT_FLOAT_EQ(value, c.value) << c.box;
        EXPECT_TRUE(Enabled(Pane(c.field))) << c.box;
        Pane(c.box)->SetValue(0);
        read(c.box, fixed, value);
        EXPECT_FALSE(fixed) << c.box;
        EXPECT_FALSE(Enabled(Pane(c.field))) << c.box;
    }
    // Typing in the peaks field applies without leaving it; 'Cons' likewise.
    Type('PKvl', "10");
    EXPECT_EQ(node->GetGenerationCount(), 10);
    // Listening is on here, so the box's own message must carry the setting to the node.
    Pane('Cons')->SetValue(1);
    SInt32 generations = 0;
    bool fixedCV = false, fixedRatio = false, fixedBackground = false, constrained = false;
    float cv = 0, ratio = 0, background = 0;
    node->GetParameterValues(generations, fixedCV, cv, fixedRatio, ratio, fixedBackground, background, constrained);
    EXPECT_TRUE(constrained);
}

TEST_F(GProlifWindowTest, AFixedFieldKeepsItsValueAfterAFit)
{
    ASSERT_NE(Open(), nullptr);
    // The field is filled unheard and then fixed by its box. The fit may fill in the unfixed
    // fields, but must leave this one at exactly 4.5.
    window->StopListening();
    Pane('CVvl')->SetDescriptor(SString("4.5").PStr());
    window->StartListening();
    Pane('FxCV')->SetValue(1);
    Calculate();
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_FLOAT_EQ(dynamic_cast<SDecimalNumberField*>(Pane('CVvl'))->GetFloatValue(), 4.5f);
    // The ratio is still fitted, here with an imposed CV, and gets twice the tolerance of the
    // first test.
    EXPECT_NEAR(dynamic_cast<SDecimalNumberField*>(Pane('Rtvl'))->GetFloatValue(), 0.5f, 0.02f);
}

TEST_F(GProlifWindowTest, DrawOptionsGoToTheNodeAndFillFollowsComponents)
{
    ASSERT_NE(Open(), nullptr);
    struct Case {
        SInt32 components, sum, fill, labels;
        bool fillEnabled;
    };
    // The second and fourth rows leave the fill box checked while components are off: the box is
    // disabled, yet its 1 must still reach the node.
    const Case cases[] = {{1, 1, 1, 1, true}, {0, 1, 1, 0, false}, {1, 0, 0, 1, true}, {0, 0, 1, 1, false}};
    for (const Case& c : cases) {
        // All four boxes change unheard, so the single command below has to make the window read
        // every one of them and not just its sender.
        window->StopListening();
        Pane('DCmp')->SetValue(c.components);
        Pane('DSum')->SetValue(c.sum);
        Pane('FCmp')->SetValue(c.fill);
        Pane('PkID')->SetValue(c.labels);
        window->StartListening();
        window->ObeyGraphCommand('DCmp', nullptr, 0);
        bool components = false, sum = false, fill = false, labels = false;
        node->GetModelDrawOptions(components, sum, fill, labels);
        EXPECT_EQ(components, c.components != 0);
        EXPECT_EQ(sum, c.sum != 0);
        // A disabled fill box still passes its state.
        EXPECT_EQ(fill, c.fill != 0);
        EXPECT_EQ(labels, c.labels != 0);
        EXPECT_EQ(Enabled(Pane('FCmp')), c.fillEnabled);
    }
}

TEST_F(GProlifWindowTest, ThePaneHoldsOneRangeNamedUndivided)
{
    ASSERT_NE(Open(), nullptr);
    GProlifPane* pane = window->FindObjPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->MaximumObjectCount(), 1);
    EXPECT_FALSE(pane->AllowGraphTypesOnYAxis());
    EXPECT_EQ(pane->GetCustomFlavor(), FlavorType('Cycl'));
    SString name;
    pane->GetDefaultObjectName(name);
    EXPECT_EQ(ProlifWinText(name), "Generation #");

    auto* marker = new ObRangeMarker(SDimension16{256, 256}, false);
    // The name is set before the marker is added, since the default name and DeleteRange below
    // both depend on it.
    marker->SetName(SString("Generation #"));
    marker->SetGateRange(200, 230, 0.5f);
    pane->AddDrawObject(marker);
    EXPECT_EQ(node->CountRanges(), 1);
    pane->GetDefaultObjectName(name);
    // The default name is taken now, so the pane has to offer a different one.
    EXPECT_NE(ProlifWinText(name), "Generation #");

    // The node tells the window when its range goes; the pane forgets it.
    node->DeleteRange(SString("Generation #"));
    EXPECT_EQ(node->CountRanges(), 0);
    pane->GetDefaultObjectName(name);
    EXPECT_EQ(ProlifWinText(name), "Generation #");
}

TEST_F(GProlifWindowTest, APictureFitsFirstButRedrawingDoesNot)
{
    ASSERT_NE(Open(), nullptr);
    GProlifPane* pane = window->FindObjPane();
    ASSERT_TRUE(DrawPlotted());
    EXPECT_FALSE(node->GetModelsInfo()->valid);
    // No task is run here: GetPicture itself has to complete the fit before it returns, whereas
    // drawing on screen above left the model invalid. The caller owns the picture.
    std::unique_ptr<Pic> picture(pane->GetPicture(-1));
    EXPECT_NE(picture, nullptr);
    EXPECT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "proliferation-window-picture.png").string().c_str()));
}

TEST_F(GProlifWindowTest, CopiesPutTheResultsAndTheGraphOnTheClipboard)
{
    ASSERT_NE(Open(), nullptr);
    Calculate();
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    // Emptied first, so that the text fetched below must come from this copy.
    TheClipboardDouble().Reset();
    window->ObeyGraphCommand('Copy', nullptr, 0);
    std::string text;
    ASSERT_TRUE(TheClipboardDouble().Fetch('TEXT', text));
    SString expected;
    node->StatsIntoTabDelimitedText(expected);
    EXPECT_EQ(text, ProlifWinText(expected));

    PicItem* table = nullptr;
    ASSERT_TRUE(window->InstallTable(table));
    // InstallTable hands back an item that the caller must delete. It is taken over before the
    // ASSERT that follows, so an early exit frees it too.
    std::unique_ptr<PicItem> owned(table);
    ASSERT_NE(table, nullptr);
    const Rect frame = table->BoundingRect(false);
    EXPECT_GT(frame.bottom, 0);
    EXPECT_GT(frame.right, 0);
    SString name;
    table->GetTitle(name);
    EXPECT_EQ(ProlifWinText(name), "ProlifWin table");
}

// Pixels of the pane's top band, where the generation numbers go: how many
// are red (numbers and curves) and how many nearly black.
struct ProlifWinBandPixels {
    SInt32 red = 0, black = 0, all = 0;
};

TEST_F(GProlifWindowTest, GenerationNumbersNeedCurvesAndABackgroundlessGraphGetsNoBand)
{
    ASSERT_NE(Open(), nullptr);
    Calculate();
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    // Redraws the window, reads back its pixels and counts colours in eight rows near the top of
    // the pane. The loops also stop at the grabbed width and height, so a frame reaching past the
    // image is not read beyond it.
    auto band = [&]() {
        window->Refresh();
        EXPECT_TRUE(DrawPlotted());
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        window->GrabPixels(pixels, w, h);
        Rect frame;
        window->FindObjPane()->CalcPortFrameRect(frame);
        ProlifWinBandPixels out;
        // Below the plot's frame line, above the tallest peak.
        for (SInt32 v = frame.top + 2; v < frame.top + 10 && v < h; ++v)
            for (SInt32 x = frame.left + 2; x < frame.right - 2 && x < w; ++x) {
                const UInt32 p = pixels[size_t(v * w + x)];
                // Red, green and blue sit in the low 24 bits. For example 0xFF2020 gives 255, 32,
                // 32 and counts as red; white counts as neither red nor black.
                const UInt32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                ++out.all;
                if (r > 150 && g < 100 && b < 100) ++out.red;
                if (r < 40 && g < 40 && b < 40) ++out.black;
            }
        return out;
    };
    struct Case {
        bool components, sum, labels;
        bool numbersShown;
    };
    // Numbers need the labels option and at least one kind of curve. The third row, with both
    // curves but no labels, also shows that the curves stay below the band, so red there means
    // numbers.
    const Case cases[] = {{true, true, true, true}, {false, true, true, true}, {true, true, false, false},
                          {false, false, true, false}};
    for (const Case& c : cases) {
        node->SetModelDrawOptions(c.components, c.sum, false, c.labels);
        const ProlifWinBandPixels seen = band();
        EXPECT_EQ(seen.red > 0, c.numbersShown) << c.components << c.sum << c.labels;
    }
    node->SetModelDrawOptions(true, true, false, true);
    window->GetGraphSpec()->SetBackColor(gColorOfNoFill);
    const ProlifWinBandPixels seen = band();
    EXPECT_GT(seen.red, 0);
    // Some dark pixels are tolerated, but a black band behind the numbers would go far past a
    // tenth of the area.
    EXPECT_LT(seen.black, seen.all / 10);
}

TEST_F(GProlifWindowTest, ReopeningANodeWithAStoredFitFitsAgain)
{
    ASSERT_NE(Open(), nullptr);
    Calculate();
    ASSERT_TRUE(node->GetModelsInfo()->valid);
    // The stored coefficients are what should make the reopened window fit by itself, so the test
    // is pointless without them.
    ASSERT_GT(node->GetSavedCoefficients().GetCount(), 0);
    window->AllowDeletion();
    delete window;
    // Cleared so that nothing in the fixture uses the deleted window; the node must have let go of
    // it as well.
    window = nullptr;
    ASSERT_EQ(ProliferationWindowOf(node), nullptr);

    // The node makes the window itself this time, so the pointer has to be fetched from it.
    node->Open();
    window = ProliferationWindowOf(node);
    ASSERT_NE(window, nullptr);
    // The window asked for the fit at once: calculate is pressed, the fit queued.
    EXPECT_FALSE(Enabled(Pane('Calc')));
    EXPECT_FALSE(node->GetModelsInfo()->valid);
    // Only the tasks are run, with no calculate command, so a valid model proves that opening had
    // queued the fit.
    for (int i = 0; i < 4 && !node->GetModelsInfo()->valid; ++i) gTaskManager->DoTasks(false);
    EXPECT_TRUE(node->GetModelsInfo()->valid);
    EXPECT_NE(ProlifWinText(window->GetTableText()).find("Generation 0: "), std::string::npos);
}

}  // namespace
