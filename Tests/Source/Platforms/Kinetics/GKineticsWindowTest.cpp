// The kinetics window over a synthetic sample whose y values climb with
// time: the several-slices arithmetic, the "Disp" items and the description,
// the window made offscreen from its layout (picture
// <build>/screenshots/kinetics-window.png), its controls, the threshold
// dialog, slices made, named, moved, edited and deleted, the table and its
// copy. Dialogs are answered by prepared steps.
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/Platforms/Kinetics/FKineticsTable.h"
#include "Source/UI/Platforms/Kinetics/GKineticsWindow.h"
#include "Source/UI/Platforms/Kinetics/GTimeSeriesPane.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/GraphWindowPlotting.h"
#include "Tests/Source/Platforms/FitWindowTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// ---- the arithmetic -----------------------------------------------------------------------------

TEST(KineticsSliceSplit, SpanDurationAndCountFollowEachOther)
{
    // Above 10 the span gains 0.75 and the duration is whole.
    TimeSliceSplit wide(0, 100, 4);
    // The span is 100 - 0 + 0.75 = 100.75, and 100.75 / 4 = 25.1875 is cut to the whole duration
    // 25.
    EXPECT_FLOAT_EQ(wide.Span(), 100.75f);
    EXPECT_FLOAT_EQ(wide.Duration(), 25.0f);
    // The slices lie back to back, and the last one ends at 100, the end of the range, although
    // the span is 0.75 longer.
    const auto slices = wide.Slices();
    ASSERT_EQ(slices.size(), 4u);
    const float expected[4][2] = {{0, 25}, {25, 50}, {50, 75}, {75, 100}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(slices[i].first, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(slices[i].second, expected[i][1]) << i;
    }

    // Not above 10: a fractional duration; a typed one counts again, and
    // the slice that would be empty is left out.
    TimeSliceSplit narrow(0, 6, 4);
    EXPECT_FLOAT_EQ(narrow.Duration(), 1.5f);
    narrow.Pass(4, 1.5f);
    EXPECT_EQ(narrow.Count(), 4);
    // With a duration of 2 the slices are 0-2, 2-4 and 4-6. A fourth would begin at 6, where the
    // range ends, so Slices() gives three while Count() still says 4. Code that walks the slices
    // has to use the size of the vector, not Count().
    narrow.Pass(4, 2.0f);
    EXPECT_EQ(narrow.Count(), 4);
    EXPECT_FLOAT_EQ(narrow.Duration(), 2.0f);
    const auto three = narrow.Slices();
    ASSERT_EQ(three.size(), 3u);
    EXPECT_FLOAT_EQ(three[2].first, 4.0f);
    EXPECT_FLOAT_EQ(three[2].second, 6.0f);

    // A changed count gives the duration, as the field shows it.
    SString shown;
    TimeSliceSplit counted(0, 100, 4);
    // The count 3 differs from the 4 held, so the count wins over the duration passed with it:
    // 100.75 / 3 = 33.58 is cut to 33 and the old 25 is dropped.
    counted.PassWithText(3, 25.0f, shown);
    EXPECT_EQ(counted.Count(), 3);
    EXPECT_FLOAT_EQ(counted.Duration(), 33.0f);

    // The duration shown first is the one kept: no count change unasked.
    TimeSliceSplit thirds(0, 10, 3);
    // A range of exactly 10 is not above 10, so the duration is the fraction 10 / 3. Its text has
    // fewer digits, and parsing that text could look like a newly typed duration. RoundToShown
    // therefore has to come before Pass gets the parsed value.
    thirds.RoundToShown(shown);
    thirds.Pass(3, std::strtof(Str(shown).c_str(), nullptr));
    EXPECT_EQ(thirds.Count(), 3);
}

TEST(KineticsSliceSplit, UnusableSplitsMakeNoSlices)
{
    // Each case spoils one value and keeps the other usable: the bad durations go with a count of
    // 4, the bad counts with a duration of 25. A failure then points at the check for that one
    // value.
    struct Case {
        const char* what;
        SInt32 count;
        float duration;
    };
    const Case cases[] = {
        {"duration 0", 4, 0.0f},
        {"negative duration", 4, -3.0f},
        {"duration not a number", 4, std::nanf("")},
        {"too many slices", 5000, 25.0f},
        {"no slices", 0, 25.0f},
    };
    for (const Case& c : cases) {
        // A fresh split for each case keeps the values of one case from reaching the next through
        // the remembered count and duration.
        TimeSliceSplit split(0, 100, 4);
        split.Pass(c.count, c.duration);
        EXPECT_FALSE(split.Usable()) << c.what;
        EXPECT_TRUE(split.Slices().empty()) << c.what;
    }
}

TEST(KineticsWindowText, DisplayItemsAndTheDescription)
{
    // Menu item 5 has no calculation. Codes 0 to 3 sit at code + 1 and codes 4 to 8 at code + 2,
    // so code 3 is item 4 and code 4 is item 6. The loop checks both directions, so a change to
    // one conversion needs the same change in the other.
    const SInt32 items[] = {1, 2, 3, 4, 6, 7, 8, 9, 10};
    for (SInt32 code = 0; code <= 8; ++code) {
        EXPECT_EQ(KineticsCalculationToItem(code), items[code]) << code;
        EXPECT_EQ(KineticsItemToCalculation(items[code]), code) << code;
    }

    struct Case {
        UInt8 calculation;
        SInt16 thresholdType;
        UInt8 smoothing;
        UInt8 autoScale;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, 1, "Median of FL1\rSmoothing: None  Autoscale:  On."},
        {3, 0, 1, 0, "75%ile of FL1\rSmoothing: Gaussian  Autoscale:  Off."},
        {4, 0, 2, 1, "% of cells with FL1 above 200 scale units\rSmoothing: Moving average  Autoscale:  On."},
        {6, 1, 0, 1,
         "Mean of FL1, for events  above 90%ile of events in time slice \"Early\" (currently, 321 units)"
         "\rSmoothing: None  Autoscale:  On."},
    };
    for (const Case& c : cases) {
        KineticsSpec spec;
        spec.timeSeriesInfo.calculation = c.calculation;
        spec.timeSeriesInfo.percentile = 75;
        // The threshold in the series info is the percentile worked out in scale units. The text
        // quotes it as "currently, 321 units" for threshold type 1, while type 0 quotes the 200 of
        // the threshold info instead.
        spec.timeSeriesInfo.threshold = 321;
        spec.timeSeriesInfo.smoothingAlgorithm = c.smoothing;
        spec.scalingInfo.autoScale = c.autoScale;
        spec.thresholdInfo.type = c.thresholdType;
        // The same field has two meanings: a percentile of the events in a slice for type 1, an
        // absolute scale value for type 0.
        spec.thresholdInfo.value = c.thresholdType == 1 ? 90.0f : 200.0f;
        spec.thresholdInfo.sliceName = "Early";
        EXPECT_EQ(Str(KineticsFunctionText(spec, SString("FL1"))), c.text) << int(c.calculation);
    }
}

// ---- the window ---------------------------------------------------------------------------------

constexpr SInt32 kKWEvents = 4000;

// A dialog step: looks at or changes the dialog, then sends message.
StDialogHandler::AnswerFunc KWStep(std::function<void(LWindow&)> act, MessageT message = 0)
{
    // Both captures are copies because the step runs later, when the dialog is up and the
    // arguments of KWStep are gone. A step that returns 0 leaves the dialog open for the next
    // prepared step; 'Okay' or 'Cncl' acts as a click on that button.
    return [act, message](LWindow& dialog) {
        act(dialog);
        return message;
    };
}

// Finds a pane of the dialog by its ID and checks its type. A missing pane, or one of another
// class, is recorded as a failure but the test goes on with null.
template <class T>
T* KWDlg(LWindow& dialog, PaneIDT id)
{
    auto* pane = dynamic_cast<T*>(dialog.FindPaneByID(id));
    EXPECT_NE(pane, nullptr);
    return pane;
}

void KWSetText(LWindow& dialog, PaneIDT id, const char* text)
{
    if (auto* field = KWDlg<LEditField>(dialog, id)) field->SetText(text);
}

// Any state but triState_Off counts as enabled, the latent one too, where the pane itself is on
// but a view around it is not. The answer is thus about the pane's own setting. A null pane counts
// as off. KWVisible works the same way.
bool KWEnabled(LPane* pane) { return pane != nullptr && pane->GetEnabledState() != triState_Off; }
bool KWVisible(LPane* pane) { return pane != nullptr && pane->GetVisibleState() != triState_Off; }


// Fixture for a kinetics node over a made-up sample. A test may add slices, opens the window with
// Open, drives it through Send, Choose and Type, and then reads the result from the node, the
// panes or the table cells.
class KineticsWindowTest : public fitnode::WindowTest<FKineticsNode, GKineticsWindow> {
protected:
    void SetUp() override
    {
        // The order matters: the services are in place before a window is made, the sample exists
        // before parameters are added to it, and the tree supplies the node that gets the Y
        // parameter last.
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        InstallKineticsWindowService();
        StDialogHandler::SetRequireAnswers(true);
        MakeSample(kKWEvents);
        // Time runs 0..999 over the events; the y values climb with it.
        time = AddParameter("Time", "", [](SInt32 i) { return UInt16(i / 4); });
        // The values climb by one every two time steps, with i % 7 as a small spread on top. The
        // first event has 100, and the highest value is 605, at event 3996: 100 + 999 / 2 + 6 in
        // whole numbers.
        y = AddParameter("FL1-H", "CD4", [](SInt32 i) { return UInt16(100 + (i / 4) / 2 + (i % 7)); });
        MakeTree("Cells", kKWEvents);
        node->SetYParameter(y);
    }
    void TearDown() override
    {
        // The prepared answers and the requirement are shared by the whole program, so they are
        // reset here. An answer left over from a failed test would otherwise go to a dialog of the
        // next one.
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        TakeDown();
        // The window service is removed after TakeDown, so it is still there while the fixture's
        // objects go away.
        KineticsWindowService::Install(nullptr);
        AppWindowsTest::TearDown();
    }
    template <class F>
    GParameter* AddParameter(const char* name, const char* label, F value)
    {
        return fitnode::AddChannelParameter(sample, name, label, kKWEvents, value);
    }
    // Keeps the window in the fixture, where the other helpers use it, and also returns it so that
    // a test can stop at once on null.
    GKineticsWindow* Open(bool offscreen = false)
    {
        window = GKineticsWindow::CreateGKineticsWindow(sample, &workspace, node, offscreen);
        return window;
    }
    void Send(PaneIDT command) { window->ObeyGraphCommand(long(command), nullptr, 0); }
    // A control set as the person sets it, then its message.
    void Choose(PaneIDT id, SInt32 value)
    {
        // SetValue broadcasts the control's message. With the window not listening, that message
        // is lost and the Send below delivers the command exactly once, after the value is in
        // place. Type does the same for number fields.
        window->StopListening();
        Pane(id)->SetValue(value);
        window->StartListening();
        Send(id);
    }
    void Type(PaneIDT id, double value)
    {
        window->StopListening();
        dynamic_cast<SDecimalNumberField*>(Pane(id))->SetValue(value);
        window->StartListening();
        Send(id);
    }
    // Rows and columns count from 1. Row 1 is the header, row 2 is "All Events", and slice n of
    // the node stands in row n + 2.
    std::string Cell(UInt32 row, UInt32 col)
    {
        SString text;
        window->Table()->GetCell(STableCell{row, col}, text);
        return Str(text);
    }
    // Adds a slice straight to the node, without the dialog or the window. The fixture keeps no
    // pointer to it and does not delete it. When the window is already open, the slice reaches the
    // pane and the table with a later draw or CollectTimeSlices.
    void AddSlice(const char* name, float start, float end)
    {
        auto* slice = new OKineticsMarker(start, end, 128, false);
        slice->SetKineticsNode(node);
        slice->SetName(SString(name));
        node->AddTimeSlice(slice);
    }

    GParameter* time = nullptr;
    GParameter* y = nullptr;
};

TEST_F(KineticsWindowTest, OpensWithTitleTableAndThePlottedSeries)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(window->GetKNode(), node);
    EXPECT_FALSE(window->IsOffscreen());
    EXPECT_EQ(KineticsWindowService::Get().ViewOf(window), static_cast<IKineticsView*>(window));
    Str255 title;
    window->GetDescriptor(title);
    SString sampleName;
    sample->GetDescriptor(sampleName);
    // A Str255 holds its length in byte 0 and the characters from byte 1. The literal is split
    // after \xC9 because the C and e of "Cells" are hex digits and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), Str(sampleName) + "\xC9" "Cells: Kinetics");
    GraphSpec* spec = node->GetGraphSpec(1);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetType(), UInt32(kGraphTypeTimeSeries));
    EXPECT_EQ(Str(spec->GetXAxisName()), "Time");
    EXPECT_EQ(Str(spec->GetYAxisName()), "FL1-H");

    // The window is open already, so the row and the pane object checked below also show that
    // drawing fetches the slices from the node.
    AddSlice("Early", 50, 300);
    ASSERT_TRUE(DrawGraphWindowPlotted(*window, *window->FindObjPane()));
    const char* header[] = {"", "Start t", "End t", "Peak t", "Peak", "Mean Y", "Slope", "AUC", "dt"};
    for (UInt32 c = 1; c <= 9; ++c) EXPECT_EQ(Cell(1, c), header[c - 1]) << c;
    EXPECT_EQ(Cell(2, 1), "All Events");
    EXPECT_EQ(Cell(3, 1), "Early");
    UInt32 rows = 0, cols = 0;
    window->Table()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 3u);
    // The slice's row stands for it in the pane.
    EXPECT_EQ(window->FindObjPane()->Objects().Count(), 1);
    // The slice is a light tinted band the series shows through, never a
    // black one hiding it.
    Rect frame;
    window->FindObjPane()->CalcPortFrameRect(frame);
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    window->GrabPixels(pixels, w, h);
    int tinted = 0, black = 0;
    // The pane's frame is clamped to the grabbed picture, so a frame reaching past the window
    // cannot index outside the pixels.
    for (SInt32 v = std::max<SInt32>(frame.top, 0); v < std::min<SInt32>(frame.bottom, h); ++v)
        for (SInt32 x = std::max<SInt32>(frame.left, 0); x < std::min<SInt32>(frame.right, w); ++x) {
            const UInt32 px = pixels[size_t(v) * size_t(w) + size_t(x)];
            const int r = int((px >> 16) & 0xFF), g = int((px >> 8) & 0xFF), b = int(px & 0xFF);
            // Tinted means strong red with clearly less green and blue, yet not a full red. A
            // pixel of 255, 200, 200 counts. White does not, as its red is no higher than its
            // green, and neither does 255, 0, 0, whose green is too low.
            tinted += r > 0xE0 && g > 0x80 && r - g > 0x20 && r - b > 0x20;
            black += r < 0x40 && g < 0x40 && b < 0x40;
        }
    EXPECT_GT(tinted, 5000) << "the slice is not tinted";
    // The limit is relative because the drawing has dark pixels of its own: with 6000 tinted
    // pixels, fewer than 1500 may be near black.
    EXPECT_LT(black, tinted / 4) << "the slice's band hides the series";
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "kinetics-window.png").string().c_str()));
}

TEST_F(KineticsWindowTest, AnOffscreenWindowIsNeverShown)
{
    ASSERT_NE(Open(true), nullptr);
    EXPECT_TRUE(window->IsOffscreen());
    // Show is called outright, so the test covers the window refusing to appear and not just its
    // state after being made.
    window->Show();
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(KineticsWindowTest, OptionsOpenAndCloseAndTheChoiceStaysWithTheNode)
{
    ASSERT_NE(Open(), nullptr);
    auto height = [&] {
        Rect bounds;
        window->GetGlobalBounds(bounds);
        return bounds.bottom - bounds.top;
    };
    SDimension16 options;
    // The size is read while the options are still hidden; the growth of the window is measured
    // against it below.
    Pane('Opts')->GetFrameSize(options);
    // A new node keeps its options closed: the description shows instead.
    EXPECT_FALSE(KWVisible(Pane('Opts')));
    EXPECT_TRUE(KWVisible(Pane('Func')));
    const int closed = height();
    Choose('OptT', 1);
    EXPECT_TRUE(KWVisible(Pane('Opts')));
    EXPECT_FALSE(KWVisible(Pane('Func')));
    // The window grows by the height of the options less 20, so options 120 high add 100. Closing
    // has to take off the same amount, or the window would creep with each toggle.
    EXPECT_EQ(height(), closed + options.height - 20);
    // The choice is a flag in the node's graph spec, not a field of the window, so it can outlast
    // the window.
    EXPECT_TRUE(node->GetGraphSpec(1)->TestFlag(kKineticsOptionsSpecFlag));
    Choose('OptT', 0);
    EXPECT_EQ(height(), closed);
    EXPECT_FALSE(node->GetGraphSpec(1)->TestFlag(kKineticsOptionsSpecFlag));
}

TEST_F(KineticsWindowTest, ControlsApplyClampedValuesAndOnlyChanges)
{
    ASSERT_NE(Open(), nullptr);
    // Autoscale goes off first, which enables the scale fields that the next steps type into.
    Choose('KAut', 0);
    EXPECT_EQ(node->GetScaleInfo().autoScale, 0);
    EXPECT_TRUE(KWEnabled(Pane('Scls')));
    Type('YMin', -5);
    EXPECT_DOUBLE_EQ(node->GetScaleInfo().yMinimum, 0.0);
    // A maximum not above the minimum becomes just above it.
    Type('YMax', 0);
    // The minimum was clamped to 0 just before, so a typed maximum of 0 becomes 0.0001. The range
    // never ends up empty or reversed here.
    EXPECT_NEAR(node->GetScaleInfo().yMaximum, 0.0001, 1e-9);
    Type('YMax', 600);
    EXPECT_DOUBLE_EQ(node->GetScaleInfo().yMaximum, 600.0);

    // The same value again leaves the series alone.
    GTimeSeries* series = node->GetTimeSeries();
    ASSERT_NE(series, nullptr);
    // Pop-up items count from 1 and the algorithms from 0. Item 1 is therefore what the node
    // already has, and the unchanged series pointer shows that nothing was computed again. Item 2
    // below stores algorithm 1.
    Choose('SmAl', 1);
    EXPECT_EQ(node->GetTimeSeries(), series);
    Choose('SmAl', 2);
    EXPECT_EQ(node->GetTimeSeriesInfo().smoothingAlgorithm, 1);

    // The percentile field serves calculations 3 and 8 only.
    Choose('Disp', KineticsCalculationToItem(3));
    EXPECT_EQ(node->GetTimeSeriesInfo().calculation, 3);
    EXPECT_TRUE(KWEnabled(Pane('Perc')));
    EXPECT_FALSE(KWEnabled(Pane('StTh')));
    EXPECT_FALSE(KWVisible(Pane('ThrV')));
}

TEST_F(KineticsWindowTest, TheYPopupChoosesTheNodesParameter)
{
    ASSERT_NE(Open(), nullptr);
    // The axis pop-ups are set up explicitly before the current choice is read from one of them.
    window->SetAxesPopups();
    auto* popup = dynamic_cast<SPopupMenu*>(Pane('pop2'));
    ASSERT_NE(popup, nullptr);
    SString shown, descriptor;
    popup->GetStringValue(shown);
    y->GetDescriptor(descriptor);
    EXPECT_EQ(Str(shown), Str(descriptor));
    // Choosing the time parameter makes it the plotted statistic's.
    time->GetDescriptor(descriptor);
    // Choose does not fit here: the item is picked by its text, and the command sent is the axis
    // command instead of the pop-up's own pane ID.
    window->StopListening();
    popup->SetStringValue(descriptor);
    window->StartListening();
    Send(PaneIDT(kKineticsCmdChangeYAxis));
    SString name;
    node->GetYParameter(name);
    EXPECT_EQ(Str(name), "Time");
    EXPECT_EQ(Str(node->GetGraphSpec(1)->GetYAxisName()), "Time");
    EXPECT_EQ(node->GetScaleInfo().autoScale, 1);
}

TEST_F(KineticsWindowTest, AThresholdCalculationAsksForTheMissingThreshold)
{
    ASSERT_NE(Open(), nullptr);
    // A negative value marks a threshold that has not been defined yet, which is why choosing a
    // threshold calculation brings up the dialog.
    ASSERT_LT(node->GetThresholdInfo().value, 0);
    // Cancelled: the node keeps its calculation and the pop-up shows it again.
    StDialogHandler::PrepareAnswer('Cncl');
    // Item 6 is calculation 4, since item 5 has no calculation. After the cancel the node is still
    // at calculation 0, so the pop-up has to go back to item 1.
    Choose('Disp', 6);
    EXPECT_EQ(node->GetTimeSeriesInfo().calculation, 0);
    EXPECT_EQ(dynamic_cast<SPopupMenu*>(Pane('Disp'))->GetValue(), 1);

    // Accepted with an absolute value.
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        // This node has no slices, so the pop-up holds just the placeholder. The percentile choice
        // is disabled with it, and the absolute value is the one way left to define a threshold.
        EXPECT_EQ(KWDlg<LStdPopupMenu>(d, 'Mrks')->GetMenuItemText(1), "(No time ranges defined)");
        EXPECT_FALSE(KWEnabled(d.FindPaneByID('PrcR')));
        EXPECT_TRUE(KWEnabled(d.FindPaneByID('AbsV')));
        EXPECT_FALSE(KWEnabled(d.FindPaneByID('Perc')));
        KWDlg<SDecimalNumberField>(d, 'AbsV')->SetValue(250.0);
    }, 'Okay'));
    Choose('Disp', 6);
    EXPECT_EQ(node->GetTimeSeriesInfo().calculation, 4);
    EXPECT_EQ(node->GetThresholdInfo().type, 0);
    EXPECT_FLOAT_EQ(node->GetThresholdInfo().value, 250.0f);
    EXPECT_TRUE(KWEnabled(Pane('StTh')));
    EXPECT_TRUE(KWVisible(Pane('ThrV')));
    // Zero answers left proves that the dialog really came up; without this check, a skipped
    // dialog could go unnoticed.
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
}

TEST_F(KineticsWindowTest, ThresholdDialogTakesAPercentileOfASlice)
{
    AddSlice("Early", 50, 300);
    AddSlice("Late", 600, 900);
    ASSERT_NE(Open(), nullptr);
    // Send('StTh') does not return until the dialog is done, so the whole conversation is prepared
    // beforehand. The five steps run in order on one dialog, and each checks the effect of the
    // change made by the step before it.
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        EXPECT_EQ(KWDlg<LStdPopupMenu>(d, 'Mrks')->GetMenuItemText(2), "Late");
        d.FindPaneByID('PrcR')->SetValue(1);
        KWDlg<SDecimalNumberField>(d, 'Perc')->SetValue(101.0);
        KWDlg<LStdPopupMenu>(d, 'Mrks')->SetValue(2);
    }));
    // Out of 0-100 OK stays disabled and a click on it does nothing.
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        // The 101 set in the previous step has disabled OK. The 'Okay' sent from here must not
        // close the dialog; if it did, the steps after it would be left over and 101 could be
        // stored.
        EXPECT_FALSE(KWEnabled(d.FindPaneByID('Okay')));
        EXPECT_TRUE(KWEnabled(d.FindPaneByID('Mrks')));
        EXPECT_FALSE(KWEnabled(d.FindPaneByID('AbsV')));
    }, 'Okay'));
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        // The other side of the range: -1 must disable OK just as 101 did.
        KWDlg<SDecimalNumberField>(d, 'Perc')->SetValue(-1.0);
    }));
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        EXPECT_FALSE(KWEnabled(d.FindPaneByID('Okay')));
        KWDlg<SDecimalNumberField>(d, 'Perc')->SetValue(80.0);
    }));
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) { EXPECT_TRUE(KWEnabled(d.FindPaneByID('Okay'))); }, 'Okay'));
    Send('StTh');
    EXPECT_EQ(node->GetThresholdInfo().type, 1);
    EXPECT_FLOAT_EQ(node->GetThresholdInfo().value, 80.0f);
    EXPECT_EQ(Str(node->GetThresholdInfo().sliceName), "Late");

    // Opened again, the dialog shows the stored definition.
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        EXPECT_EQ(d.FindPaneByID('PrcR')->GetValue(), 1);
        EXPECT_EQ(KWDlg<LStdPopupMenu>(d, 'Mrks')->GetValue(), 2);
        EXPECT_FLOAT_EQ(KWDlg<SDecimalNumberField>(d, 'Perc')->GetFloatValue(), 80.0f);
    }, 'Cncl'));
    // Called directly to see its result: a cancelled dialog returns false and leaves the stored
    // percentile at 80.
    EXPECT_FALSE(window->DefineNewThreshold());
    EXPECT_FLOAT_EQ(node->GetThresholdInfo().value, 80.0f);
}

TEST_F(KineticsWindowTest, SlicesAreMadeEditedMovedAndDeleted)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(DrawGraphWindowPlotted(*window, *window->FindObjPane()));
    float tmin = 0, tmax = 0;
    node->GetMinMaxTime(tmin, tmax);
    // The whole-duration rule holds for ranges above 10, and the expected times below rely on it.
    ASSERT_GT(tmax, tmin + 10);
    GTimeSeriesPane* pane = window->FindObjPane();

    // Four slices over the whole range, the count typed.
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        KWSetText(d, 'Name', "Part ");
        KWDlg<LEditField>(d, 'NRan')->SetValue(4);
    }, 'Okay'));
    Send('Cre8');
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    ASSERT_EQ(node->CountTimeSlices(), 4);
    // Whole durations over the span (plus 0.75), back to back from tmin.
    const float duration = std::trunc((tmax - tmin + 0.75f) / 4);
    float start = 0, end = 0;
    for (SInt32 i = 1; i <= 4; ++i) {
        node->NthTimeRange(i)->GetBoundingTimes(start, end);
        EXPECT_FLOAT_EQ(start, tmin + float(i - 1) * duration) << i;
        EXPECT_FLOAT_EQ(end, std::min(start + duration, tmax)) << i;
    }
    SString name;
    node->NthTimeRange(3)->GetName(name);
    // The number is put straight after the typed text, so the blank in "Part 3" is the one typed
    // at the end of "Part ".
    EXPECT_EQ(Str(name), "Part 3");
    UInt32 rows = 0, cols = 0;
    window->Table()->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 6u);

    // Another slice's name (in any case) is refused even when OK comes at
    // once; the slice's own is accepted.
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) { KWSetText(d, 'EBox', "part 1"); }, 'Okay'));
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        EXPECT_FALSE(KWEnabled(d.FindPaneByID('Okay')));
        EXPECT_TRUE(KWVisible(d.FindPaneByID('BadN')));
        KWSetText(d, 'EBox', "Part 2");
    }));
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        EXPECT_TRUE(KWEnabled(d.FindPaneByID('Okay')));
        KWSetText(d, 'EBox', "Middle");
        KWSetText(d, 'Strt', "400");
        KWSetText(d, 'EndT', "600");
    }, 'Okay'));
    // The number counts slices, not table rows: 2 is the slice "Part 2", which stands in table row
    // 4.
    window->EditRow(2);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    SInt32 index = 0;
    // The slice is looked up by its new name, and its index is fetched with it, so the row checks
    // below do not assume that it kept its place after the edit.
    OKineticsMarker* middle = node->FindMarkerByName(SString("Middle"), &index);
    ASSERT_NE(middle, nullptr);
    middle->GetBoundingTimes(start, end);
    EXPECT_NEAR(start, 400, 5);
    EXPECT_NEAR(end, 600, 5);
    EXPECT_EQ(Cell(UInt32(index + 2), 1), "Middle");

    // Moved along the time axis, the slice's times follow its vertices.
    middle->Move(32, 0);
    // The pane is told of the move before the times are read again. The slice should shift as a
    // whole, so its length is compared as well as its start.
    pane->DrawObjectChanged(middle);
    float movedStart = 0, movedEnd = 0;
    middle->GetBoundingTimes(movedStart, movedEnd);
    EXPECT_GT(movedStart, start + 50);
    EXPECT_NEAR(movedEnd - movedStart, end - start, 10);

    // Selecting its table row selects it; clear deletes it, confirmed.
    window->Table()->SelectCell(STableCell{UInt32(index + 2), 1});
    // The cell is selected by code, so the table's reaction is called by hand. It carries the
    // selection over to the pane, and the clear command then works on what is selected there.
    window->Table()->SelectionChanged();
    ASSERT_EQ(pane->NSelected(), 1);
    // The answer to the confirmation is queued before the command, because the command asks for it
    // while it runs.
    TheNotificationDouble().confirmAnswers.Push(UInt32('Conf'));
    Send(PaneIDT(kKineticsCmdClear));
    EXPECT_EQ(node->FindMarkerByName(SString("Middle"), nullptr), nullptr);
    EXPECT_EQ(node->CountTimeSlices(), 3);

    // The header and "All Events" rows select nothing.
    window->Table()->UnselectAllCells();
    window->Table()->SelectCell(STableCell{2, 1});
    window->Table()->SelectionChanged();
    EXPECT_EQ(pane->NSelected(), 0);
    // Deleting nothing asks nothing.
    Send(PaneIDT(kKineticsCmdClear));
    EXPECT_EQ(node->CountTimeSlices(), 3);
}

TEST_F(KineticsWindowTest, CopyPutsTheTableOnTheClipboard)
{
    AddSlice("Early", 50, 300);
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(DrawGraphWindowPlotted(*window, *window->FindObjPane()));
    Send('Copy');
    std::string text;
    ASSERT_TRUE(TheClipboardDouble().Fetch('TEXT', text));
    SString sampleName;
    sample->GetDescriptor(sampleName);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // how the text begins.
    EXPECT_EQ(text.rfind(Str(sampleName) + "\tKinetics", 0), 0u) << text;
    EXPECT_NE(text.find("Start t\tEnd t"), std::string::npos) << text;
    EXPECT_NE(text.find("Early\t"), std::string::npos) << text;

    // The series as text.
    window->CopyText();
    ASSERT_TRUE(TheClipboardDouble().Fetch('TEXT', text));
    EXPECT_FALSE(text.empty());
}

}  // namespace

// A node whose series cannot be made, as with damaged data.
class KWFailingNode : public FKineticsNode {
public:
    using FKineticsNode::FKineticsNode;
    // Leaves by exception, so no value is returned. As an override it also meets the window's own
    // calls, which go through an FKineticsNode.
    GTimeSeries* GetTimeSeries() override { Throw_(-1); }
};

TEST_F(KineticsWindowTest, AFailingSeriesShowsTheErrorGraphAndLeavesTheTable)
{
    // The fixture's node works normally, so this test builds its own node, slice and window.
    // AddSlice cannot help here, as it adds to the fixture's node.
    auto* failing = new KWFailingNode(cells);
    cells->InsertChild(failing, false);
    failing->SetYParameter(y);
    auto* slice = new OKineticsMarker(50.0f, 300.0f, 128, false);
    slice->SetName(SString("Early"));
    failing->AddTimeSlice(slice);
    GKineticsWindow* other = GKineticsWindow::CreateGKineticsWindow(sample, &workspace, failing, false);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(DrawGraphWindowPlotted(*other, *other->FindObjPane()));
    EXPECT_EQ(failing->GetGraphSpec(1)->GetType(), UInt32(kGraphTypeError));
    UInt32 rows = 0, cols = 0;
    other->Table()->GetTableSize(rows, cols);
    // The rows are the header and "All Events". The node does have the slice "Early", but it gets
    // no row while the series fails.
    EXPECT_EQ(rows, 2u);
    // This window is not the fixture's, so the test deletes it itself, and AllowDeletion has to
    // come before the delete.
    other->AllowDeletion();
    delete other;
}

// ---- the pane under the mouse -------------------------------------------------------------------

namespace {

// Adds mouse work to the window fixture: the window is open and drawn before each test, so the
// pane has its final place when local points are turned into screen points.
class TimeSeriesPaneTest : public KineticsWindowTest {
protected:
    void SetUp() override
    {
        KineticsWindowTest::SetUp();
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(DrawGraphWindowPlotted(*window, *window->FindObjPane()));
        pane = window->FindObjPane();
    }
    Point Global(Point local)
    {
        // Both conversions change the point in place and must run in this order, local to port to
        // global. The argument is a copy, so the caller's point stays as it was.
        pane->LocalToPortPoint(local);
        pane->PortToGlobalPoint(local);
        return local;
    }
    // A press at local h held while the mouse goes right to h + by.
    void DragAlong(SInt16 v, SInt16 h, SInt16 by)
    {
        std::vector<Point> path{Global(Point{v, h})};
        // Multiplying before dividing makes the last point land exactly on h + by. From 100 by 160
        // the mouse passes 140, 180, 220 and 260. A Point takes v first, then h.
        for (int k = 1; k <= 4; ++k) path.push_back(Global(Point{v, SInt16(h + by * k / 4)}));
        PressAndDragIn(*window, path);
    }
    // Gives the time at a horizontal pane position by asking a slice placed there. The probe is
    // one pixel wide and lives on the stack, and it is not added to the node, so the slice count
    // stays the same.
    float TimeAt(SInt16 h)
    {
        float tmin = 0, tmax = 0;
        node->GetMinMaxTime(tmin, tmax);
        OKineticsMarker probe(pane->GetFrameSize(), false);
        probe.SetKineticsNode(node);
        Point points[2] = {Point{100, h}, Point{100, SInt16(h + 1)}};
        probe.SetVertices(points, 2);
        float a = 0, b = 0;
        probe.GetBoundingTimes(a, b);
        return a;
    }

    GTimeSeriesPane* pane = nullptr;
};

TEST_F(TimeSeriesPaneTest, ASliceDrawnWithTheRangeToolIsNamedWithItsTimes)
{
    pane->SetTool(kGraphToolRange);
    // The dialog shows the dragged times and a unique name; OK takes them.
    StDialogHandler::PrepareAnswer(KWStep([](LWindow& d) {
        Str255 text;
        KWDlg<LEditField>(d, 'EBox')->GetDescriptor(text);
        // The dialog proposes a name of its own, different from the "Time Slice" that
        // GetDefaultObjectName gives further down.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "Unnamed Time Slice");
        KWDlg<LEditField>(d, 'Strt')->GetDescriptor(text);
        EXPECT_GT(std::strtof(std::string(reinterpret_cast<const char*>(text + 1), text[0]).c_str(), nullptr), 0.0f);
        KWSetText(d, 'EBox', "Drawn");
    }, 'Okay'));
    DragAlong(100, 100, 160);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    ASSERT_EQ(node->CountTimeSlices(), 1);
    OKineticsMarker* slice = node->NthTimeRange(1);
    SString name;
    slice->GetName(name);
    EXPECT_EQ(Str(name), "Drawn");
    float start = 0, end = 0;
    slice->GetBoundingTimes(start, end);
    // The expected times come from the same pixels the drag used, 100 and 260, with some room for
    // rounding between pixels and times.
    EXPECT_NEAR(start, TimeAt(100), 8.0f);
    EXPECT_NEAR(end, TimeAt(260), 8.0f);
    EXPECT_EQ(Cell(3, 1), "Drawn");

    // Cancelled, the next one makes nothing.
    pane->SetTool(kGraphToolRange);
    StDialogHandler::PrepareAnswer('Cncl');
    DragAlong(100, 300, 100);
    EXPECT_EQ(node->CountTimeSlices(), 1);

    // The default name is numbered while a slice has it.
    SString proposed;
    pane->GetDefaultObjectName(proposed);
    EXPECT_EQ(Str(proposed), "Time Slice");
    // The only slice is called "Drawn" up to here, so the plain default was free. Once the slice
    // takes that name, the proposal has to move on to "Time Slice-1".
    slice->SetName(SString("Time Slice"));
    pane->GetDefaultObjectName(proposed);
    EXPECT_EQ(Str(proposed), "Time Slice-1");
}

TEST_F(TimeSeriesPaneTest, SliceDragsMoveOnlyTheNamedSliceOfThisPane)
{
    AddSlice("Early", 100, 300);
    // No draw follows the AddSlice, so the slices are collected by hand; the selection made next,
    // and the drag built from it, need them in the pane.
    pane->CollectTimeSlices();
    pane->SelectAllDrawObjects();
    // Another kinetics window's slice of the same name.
    auto* second = new FKineticsNode(cells);
    cells->InsertChild(second, false);
    second->SetYParameter(y);
    // Name and times match the first slice exactly, so neither can tell the two apart. What
    // differs is the node and the pane they belong to.
    auto* foreign = new OKineticsMarker(100.0f, 300.0f, 128, false);
    foreign->SetKineticsNode(second);
    foreign->SetName(SString("Early"));
    second->AddTimeSlice(foreign);
    GKineticsWindow* other = GKineticsWindow::CreateGKineticsWindow(sample, &workspace, second, true);
    ASSERT_NE(other, nullptr);
    GTimeSeriesPane* otherPane = other->FindObjPane();
    otherPane->CollectTimeSlices();
    otherPane->SelectAllDrawObjects();

    struct Case {
        const char* what;
        GTimeSeriesPane* from;
        bool accepted;
    };
    const Case cases[] = {{"own slice", pane, true}, {"another pane's slice", otherPane, false}};
    for (const Case& c : cases) {
        DragRef drag = nullptr;
        ASSERT_EQ(NewDrag(&drag), noErr);
        // The source pane changes from case to case, while the pane asked below is the same one
        // each time. Drag items count from 1, and one slice is selected, so item 1 is that slice.
        c.from->AddSelectionToDrag(drag);
        ItemReference item = 0;
        ASSERT_EQ(GetDragItemReferenceNumber(drag, 1, &item), noErr) << c.what;
        EXPECT_EQ(pane->ItemIsAcceptable(drag, item), c.accepted) << c.what;
        DisposeDrag(drag);
    }
    other->AllowDeletion();
    delete other;
}

}  // namespace
