// The manual gate dialog on a real file, run from the graph window's command
// with prepared answers: typed channels, scale values (also of a
// biexponential scale), percentiles, a quadrant centre, ranges on a
// histogram and grids make the gates they say, whose populations count as
// the 256-grid rule over the decoded channels; values outside the bounds,
// bad grid widths and oversized grids are refused with a message and make
// nothing. The dialog's picture as <build>/screenshots/manual-gate-dialog.png.
// Skipped without the real test data.
#include "Source/UI/GraphWindow/GatingLayerSupport/FManualGateDlog.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests send this number to the graph window and do not call the dialog directly, so the path
// from the command to the finished gates is covered as well.
constexpr CommandT kManualGateCommand = 5559;

// The gate pane with the quadrant set recorded (quadrant gates are another
// part's own).
class ManualGateRecordingPane : public GatePane {
public:
    using GatePane::GatePane;
    // Nothing is built here, so a quadrant set adds no children to the sample and the test can
    // check the centre alone.
    void CreateNewQuadrant(Point centre) override { quadrants.push_back(centre); }
    std::vector<Point> quadrants;
};

// Seventeen significant digits are enough for any double to be read back unchanged. With fewer, a
// value typed at the very edge of the bounds could come back just outside them and be refused.
std::string ManualGateExact(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// A test queues the whole conversation with the dialog first and then sends the command, which
// uses the answers up in order. An answer left over, or a dialog that ended too soon, shows in
// CountPreparedAnswers, which must be 0 afterwards.
class FManualGateDlogTest : public graphpanetest::GatePaneFixture<ManualGateRecordingPane> {
protected:
    // False when the file cannot be loaded or lacks one of the two parameters; the macro below
    // turns that into a skip or a failure. mX and mY must be set before PlainCount is called,
    // since it reads both even for a range.
    bool Load()
    {
        if (!LoadOwnSample("Data001.fcs")) return false;
        mX = mSample->FindParmByName(SString("FSC-H"), true);
        mY = mSample->FindParmByName(SString("SSC-H"), true);
        return mX != nullptr && mY != nullptr;
    }
    // The sample's graph window, FSC-H against SSC-H (y empty: a histogram), plotted.
    bool OpenGraph(const char* y, const char* x = "FSC-H")
    {
        return OpenGraphWindow(mRoot, SString(x), SString(y)) && DrawUntilPlotted();
    }

    // ---- prepared answers of the dialog -------------------------------------------------------
    static void Look(std::function<void(LWindow&)> look)
    {
        // Returning msg_Nothing presses no button, so the dialog stays open and goes on to the
        // next prepared answer. This lets checks stand between two steps of the conversation.
        StDialogHandler::PrepareAnswer([look](LWindow& d) {
            look(d);
            return msg_Nothing;
        });
    }
    // Sets the control and then returns its pane ID as the message, so that the dialog reacts to
    // the new value as it does to a user's choice. Setting the value alone would not send that
    // message through the answer.
    static void Choose(PaneIDT popup, SInt32 mode)
    {
        StDialogHandler::PrepareAnswer([popup, mode](LWindow& d) {
            d.FindPaneByID(popup)->SetValue(mode);
            return MessageT(popup);
        });
    }
    // Fills fields by pane ID and leaves those not listed alone. Every ID must belong to an edit
    // field, because the result of the cast is used directly. Hidden fields can be filled too,
    // which the quadrant tests use.
    static void Type(std::vector<std::pair<PaneIDT, std::string>> fields)
    {
        Look([fields](LWindow& d) {
            for (const auto& [id, text] : fields) dynamic_cast<LEditField*>(d.FindPaneByID(id))->SetText(text);
        });
    }
    static void Press(MessageT button) { StDialogHandler::PrepareAnswer(button); }
    // The prefix question of a grid: the text typed, then OK.
    static void AnswerPrefix(const char* typed)
    {
        StDialogHandler::PrepareAnswer([typed](LWindow& d) {
            dynamic_cast<LEditField*>(d.FindPaneByID('Edit'))->SetText(typed);
            return MessageT('Okay');
        });
    }

    // Looks only at the direct children of the sample's node, in their order there, and leaves out
    // nodes that are not populations.
    std::vector<FPopulationNode*> Children()
    {
        std::vector<FPopulationNode*> out;
        for (STreeNode* c = mRoot->Child(); c != nullptr; c = c->Next())
            if (auto* p = dynamic_cast<FPopulationNode*>(c)) out.push_back(p);
        return out;
    }
    static std::string NameOf(FPopulationNode* p)
    {
        SString n;
        p->GetName(n);
        return graphpanetest::Text(n);
    }
    // Counts through the mask bit the gate itself set, so the result can be held against
    // PlainCount, which goes over the events without using any gate.
    SInt32 CountOf(FPopulationNode* p) { return CountInBits({p->GetMaskBit()}); }
    // Events whose grid cells lie in the rectangle's box (y ignored for ranges).
    SInt32 PlainCount(const graphpanetest::GridBounds& b, bool withY)
    {
        SInt32 n = 0;
        for (SInt32 e = 0; e < mSample->GetNRows(); ++e) {
            const SInt32 bx = gatecompute::PlainByte(mX, e), by = gatecompute::PlainByte(mY, e);
            n += bx >= b.loH && bx < b.hiH && (!withY || (by >= b.loV && by < b.hiV));
        }
        return n;
    }

    GParameter* mX = nullptr;
    GParameter* mY = nullptr;
};

// A macro and not a function, because skipping or failing in GoogleTest returns from the function
// it stands in, and that must be the test body. The do-while makes it a single statement.
#define MANUAL_GATE_LOAD_OR_SKIP()                                                 \
    do {                                                                           \
        if (!Load()) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");           \
    } while (0)

}  // namespace

TEST_F(FManualGateDlogTest, TypedRectanglesAreGatesCountedAsThePlainRule)
{
    struct Case {
        const char* name;
        SInt32 mode;  // of both axes
        const char *xLow, *xHigh, *yLow, *yHigh;
        // The expected box on the 256 grid (-1: not checked).
        SInt32 loH, hiH;
    };
    // The axes have 1024 channels and the grid 256 cells, four channels to a cell: channels 100
    // and 400 become 25 and 100. The swapped case, 800 and 200, must come out as 50 to 200.
    const Case cases[] = {
        {"Channels", FManualGateDlog::kModeChannel, "100", "400", "48", "300", 25, 100},
        // The lower value above the upper one: swapped.
        {"Swapped channels", FManualGateDlog::kModeChannel, "800", "200", "1000", "0", 50, 200},
        {"Scale values", FManualGateDlog::kModeScale, "", "", "", "", -1, -1},
        {"Percentiles", FManualGateDlog::kModePercentile, "10", "90", "0", "100", -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a new fixture, so that gates, notices and prepared answers of the case
        // before it cannot be counted again. The pair stays balanced with the SetUp and TearDown
        // that the framework calls itself.
        TearDown();
        SetUp();
        MANUAL_GATE_LOAD_OR_SKIP();
        ASSERT_TRUE(OpenGraph("SSC-H"));
        // Copies, because the scale values depend on the loaded sample and can be filled in only
        // now.
        std::string xl = k.xLow, xh = k.xHigh, yl = k.yLow, yh = k.yHigh;
        if (k.mode == FManualGateDlog::kModeScale) {
            // Scale values of channels 120 and 700 (X), 40 and 900 (Y).
            xl = ManualGateExact(mX->ChannelToScale(120, false, true)), xh = ManualGateExact(mX->ChannelToScale(700, false, true));
            yl = ManualGateExact(mY->ChannelToScale(40, false, true)), yh = ManualGateExact(mY->ChannelToScale(900, false, true));
        }
        Look([](LWindow& d) {
            EXPECT_EQ(graphpanetest::Descriptor(d.FindPaneByID('Xnam')), "FSC-H");
            EXPECT_EQ(graphpanetest::Descriptor(d.FindPaneByID('Ynam')), "SSC-H");
            EXPECT_TRUE(d.FindPaneByID('Quad')->IsVisible()) << "quadrants on two parameters";
            EXPECT_FALSE(d.FindPaneByID('NGat')->IsVisible());
        });
        Choose('Xscl', k.mode);
        Choose('Yscl', k.mode);
        if (k.mode == FManualGateDlog::kModeChannel)
            Look([](LWindow& d) { EXPECT_EQ(graphpanetest::Descriptor(d.FindPaneByID('Xbnd')), "0 - 1023"); });
        Type({{'XLow', xl}, {'Xupr', xh}, {'YLow', yl}, {'Yupr', yh}});
        Press('Okay');
        // The name is asked for after the button is pressed, so this answer has to be queued
        // behind it.
        AnswerName(k.name);
        ASSERT_TRUE(mWindow->ObeyCommand(kManualGateCommand, nullptr));
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early or late";
        EXPECT_TRUE(TheNotificationDouble().notices.empty());

        const auto made = Children();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(NameOf(made[0]), k.name);
        ObPolygon* shape = ShapeOf(made[0]);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetType(), kObPoly4Type);
        const graphpanetest::GridBounds box = graphpanetest::GridBoundsOf(shape);
        if (k.loH >= 0) {
            EXPECT_EQ(box.loH, k.loH);
            EXPECT_EQ(box.hiH, k.hiH);
        }
        // Channels 120 and 700 went through the scale and back, and must land in the cells they
        // started from: 30 and 175.
        if (k.mode == FManualGateDlog::kModeScale) {
            EXPECT_EQ(box.loH, 120 * 256 / 1024);
            EXPECT_EQ(box.hiH, 700 * 256 / 1024);
        }
        const SInt32 plain = PlainCount(box, true);
        // Without this, a gate that catches nothing would agree with a plain count of 0 and the
        // comparison below would prove nothing.
        EXPECT_GT(plain, 0);
        EXPECT_EQ(CountOf(made[0]), plain);
        if (k.mode == FManualGateDlog::kModePercentile) {
            // The middle 80 % of the events, up to the grid's coarseness.
            const double share = double(plain) / mSample->GetNRows();
            // Percentiles 10 to 90 on X keep about 0.8 of the events, and 0 to 100 on Y takes none
            // away. The margin of 0.1 on either side allows for events piled up in the cells at
            // the edges.
            EXPECT_GT(share, 0.7);
            EXPECT_LT(share, 0.9);
        }
    }
}

TEST_F(FManualGateDlogTest, TheNegativeEndOfABiexponentialScaleIsWithinTheBounds)
{
    MANUAL_GATE_LOAD_OR_SKIP();
    // A log parameter of the file on a biexponential table with channels below zero.
    GParameter* logParm = nullptr;
    // Takes the first log parameter; the test on logParm in the loop condition ends the search.
    for (SInt32 i = 0; i < mSample->GetNParms() && logParm == nullptr; ++i)
        if (GParameter* p = mSample->GetParm(SInt16(i), true); p != nullptr && p->IsLog()) logParm = p;
    if (logParm == nullptr) QY_FAIL_OR_SKIP_MISSING("Data001.fcs has no log parameter");
    // PlainCount reads mX, so it has to be the parameter that is put on the X axis below.
    mX = logParm;
    SString table("Manual gate biexponential");
    const SInt32 index = FSample::CreateDefaultTransformation(
        mWorkspace.get(), SInt32(mX->GetDataRange(true)), 262144, 0, -10, 4.5f, 1, table);
    ASSERT_GT(index, 0);
    // The table is attached before the scale values are read and before the graph opens, so the
    // typed values and the plot use the same scale.
    mX->SetCalibrationTable(index, 0, 4.5f);
    const double lowest = mX->ChannelToScale(0, false, true);
    // The test is about negative values within the bounds, so it would be pointless if channel 0
    // were not below zero.
    ASSERT_LT(lowest, 0) << "the table gives no negative values";
    const std::string xName(mX->Name().Data(), size_t(mX->Name().Length()));
    ASSERT_TRUE(OpenGraph("SSC-H", xName.c_str()));
    const double top = mX->ChannelToScaleF(float(mX->GetDataRange(true) - 1));
    // The very lowest scale value up to the middle of the axis.
    const SInt32 middle = SInt32(mX->GetDataRange(true) / 2);
    const std::string low = ManualGateExact(lowest), high = ManualGateExact(mX->ChannelToScale(middle, false, true));
    Look([](LWindow& d) { EXPECT_EQ(graphpanetest::Descriptor(d.FindPaneByID('Xbnd')).substr(0, 1), "-"); });
    // Y runs from 0 to the value of channel 1023. The X values are typed with all their digits,
    // because the lower one lies exactly on the bound.
    Type({{'XLow', low}, {'Xupr', high}, {'YLow', "0"}, {'Yupr', ManualGateExact(mY->ChannelToScale(1023, false, true))}});
    // 'Cre8' makes the gate and leaves the dialog open, so another set of values can be typed
    // after the name is given. 'Okay' closes the dialog, but only when the values are accepted.
    Press('Cre8');
    AnswerName("Negative end");
    // Beyond the top by more than a hundredth of the span: refused.
    Type({{'XLow', "0"}, {'Xupr', ManualGateExact(top + 0.02 * (top - lowest))}});
    Press('Okay');
    // The refused values keep the dialog open, so it has to be cancelled to let the command
    // return.
    Press('Cncl');
    ASSERT_TRUE(mWindow->ObeyCommand(kManualGateCommand, nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    const auto made = Children();
    ASSERT_EQ(made.size(), 1u);
    const graphpanetest::GridBounds box = graphpanetest::GridBoundsOf(ShapeOf(made[0]));
    EXPECT_EQ(box.loH, 0);
    // The middle of the data range is half of the 256 cells. Together with a lower edge of 0 this
    // shows that the lowest value was neither refused nor moved.
    EXPECT_EQ(box.hiH, 128);
    EXPECT_EQ(CountOf(made[0]), PlainCount(box, true));
    // The plot may warn of events piled on the axis; of the bounds, one notice.
    const auto& notices = TheNotificationDouble().notices;
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                            [](const RecordedNotice& n) {
                                return n.message ==
                                       "You must enter lower and upper values that fall within the bounds shown.";
                            }),
              1);
}

TEST_F(FManualGateDlogTest, BadValuesAreRefusedWithAMessageAndMakeNothing)
{
    MANUAL_GATE_LOAD_OR_SKIP();
    ASSERT_TRUE(OpenGraph("SSC-H"));
    struct Case {
        const char* what;
        bool grid;
        const char *xLow, *xHigh, *yLow, *yHigh;
        const char* message;
    };
    // These strings must outlive the cases, which keep only pointers to their characters.
    const std::string bounds = "You must enter lower and upper values that fall within the bounds shown.";
    const std::string widths = "The gate widths must be numbers above 0.";
    // A refusal leaves the dialog open, so all the cases run one after another in a single dialog.
    // The rows with a grid leave the lower fields empty and put the gate width into the upper
    // ones.
    const Case cases[] = {
        {"upper percentile above 100", false, "0", "100.5", "0", "100", bounds.c_str()},
        {"negative percentile", false, "-1", "50", "0", "100", bounds.c_str()},
        {"no number", false, "ten", "50", "0", "100", bounds.c_str()},
        {"not finite", false, "0", "inf", "0", "100", bounds.c_str()},
        {"zero width", true, "", "0", "", "25", widths.c_str()},
        {"negative width", true, "", "25", "", "-5", widths.c_str()},
        {"width no number", true, "", "wide", "", "25", widths.c_str()},
        {"width not a number", true, "", "nan", "", "25", widths.c_str()},
        {"more than a graph holds", true, "", "0.5", "", "0.5",
         "A grid of 39601 gates is more than the 1000 gates a graph can hold; choose wider gates."},
    };
    Choose('Xscl', FManualGateDlog::kModePercentile);
    Choose('Yscl', FManualGateDlog::kModePercentile);
    for (const Case& k : cases) {
        // Set for every case, since the dialog keeps the mode of the case before it.
        Choose('Mult', k.grid ? 1 : 0);
        Type({{'XLow', k.xLow}, {'Xupr', k.xHigh}, {'YLow', k.yLow}, {'Yupr', k.yHigh}});
        Press('Okay');
    }
    // In quadrant mode only the centre counts: the upper fields are not read.
    Choose('Mult', 0);
    Choose('Quad', 1);
    // The scales are still percentiles, so 101 puts the centre beyond the bounds. The one notice
    // this adds is the last in the list.
    Type({{'XLow', "101"}, {'Xupr', "0"}, {'YLow', "50"}, {'Yupr', "0"}});
    Press('Okay');
    Look([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Xupr')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('QdNm')->IsVisible());
    });
    Press('Help');
    Press('Cncl');
    URLOpenDouble& urls = TheURLOpenDouble();
    // Help would open a page, so the service is replaced by a double until the end of the test.
    // Placing it after Press is early enough, as the prepared answers run only inside ObeyCommand.
    ScopedService<URLOpenService> urlOpenSwap(&urls);
    urls.Reset();
    ASSERT_TRUE(mWindow->ObeyCommand(kManualGateCommand, nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early";
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(mPane->quadrants.empty());
    const auto& notices = TheNotificationDouble().notices;
    // One notice for each refused case, in the order of the cases, and one for the centre.
    // Pressing Help adds none.
    ASSERT_EQ(notices.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(notices[i].message, cases[i].message) << cases[i].what;
    EXPECT_EQ(notices.back().message, bounds) << "a centre beyond the bounds";
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty());
}

TEST_F(FManualGateDlogTest, AQuadrantSetIsCentredOnTheLowerValues)
{
    MANUAL_GATE_LOAD_OR_SKIP();
    ASSERT_TRUE(OpenGraph("SSC-H"));
    Choose('Xscl', FManualGateDlog::kModeChannel);
    Choose('Yscl', FManualGateDlog::kModeChannel);
    Choose('Quad', 1);
    // The upper values are far outside the channels on purpose: if they were read, the dialog
    // would refuse them and record no quadrant.
    Type({{'XLow', "512"}, {'Xupr', "99999"}, {'YLow', "256"}, {'Yupr', "-1"}});
    Look([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('QdNm')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('LwNm')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Yupr')->IsVisible());
        std::filesystem::create_directories(ScreenshotDir());
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "manual-gate-dialog-quadrant.png").string().c_str()));
    });
    // No name is queued behind this, because a quadrant set does not ask for one; a question would
    // find no answer.
    Press('Okay');
    ASSERT_TRUE(mWindow->ObeyCommand(kManualGateCommand, nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    ASSERT_EQ(mPane->quadrants.size(), 1u);
    EXPECT_EQ(mPane->quadrants[0].h, 128);
    // Channel 256 is cell 64 counted from the bottom, while the point's v runs from the top, so it
    // is 256 - 64 = 192.
    EXPECT_EQ(mPane->quadrants[0].v, 256 - 64);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(FManualGateDlogTest, GridsAreNamedByColumnAndRowAndCountAsThePlainRule)
{
    MANUAL_GATE_LOAD_OR_SKIP();
    ASSERT_TRUE(OpenGraph("SSC-H"));
    Choose('Xscl', FManualGateDlog::kModeChannel);
    Choose('Yscl', FManualGateDlog::kModeChannel);
    Choose('Mult', 1);
    // With a grid the upper fields hold the widths. 1024 channels at 512 give two columns; at 400
    // they give 2.56, rounded up to three rows, the last one narrower. That makes the six gates
    // checked next.
    Type({{'Xupr', "512"}, {'Yupr', "400"}});
    Look([](LWindow& d) {
        EXPECT_EQ(graphpanetest::Descriptor(d.FindPaneByID('NGat')), "Total number of gates: 6");
        EXPECT_TRUE(d.FindPaneByID('Eve2')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('XLow')->IsVisible());
        std::filesystem::create_directories(ScreenshotDir());
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "manual-gate-dialog.png").string().c_str()));
    });
    Press('Okay');
    AnswerPrefix("Gate");
    ASSERT_TRUE(mWindow->ObeyCommand(kManualGateCommand, nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_TRUE(TheNotificationDouble().confirmations.empty()) << "six gates need no confirmation";

    // Children are listed by name; each name tells the gate's column and row.
    const auto made = Children();
    ASSERT_EQ(made.size(), 6u);
    SInt64 sum = 0;
    for (SInt32 row = 1; row <= 3; ++row)
        for (SInt32 column = 1; column <= 2; ++column) {
            const std::string name = "Gate (" + std::to_string(column) + "," + std::to_string(row) + ")";
            SCOPED_TRACE(name);
            // Looked up by name, since the order of the children is not the order of columns and
            // rows.
            auto it = std::find_if(made.begin(), made.end(), [&](FPopulationNode* p) { return NameOf(p) == name; });
            ASSERT_NE(it, made.end());
            const graphpanetest::GridBounds box = graphpanetest::GridBoundsOf(ShapeOf(*it));
            EXPECT_EQ(box.loH, (column - 1) * 128);
            EXPECT_EQ(box.hiH, column * 128);
            // Rows of 400 channels from the bottom: 100 grid cells each.
            EXPECT_EQ(box.loV, (row - 1) * 100);
            EXPECT_EQ(CountOf(*it), PlainCount(box, true));
            sum += CountOf(*it);
        }
    // The comparisons above would also hold if every gate were empty; this makes sure that some
    // events were caught.
    EXPECT_GT(sum, 0);
}

TEST_F(FManualGateDlogTest, OnAHistogramGatesAreRangesAndAWideGridIsConfirmedFirst)
{
    MANUAL_GATE_LOAD_OR_SKIP();
    ASSERT_TRUE(OpenGraph(""));
    Look([](LWindow& d) {
        // With one parameter there is no Y axis to set and no quadrant to make, so these controls
        // must be hidden.
        for (PaneIDT id : {'Yscl', 'YLow', 'Yupr', 'Ynam', 'Quad'}) EXPECT_FALSE(d.FindPaneByID(id)->IsVisible());
    });
    Choose('Xscl', FManualGateDlog::kModeChannel);
    // Channels 200 and 600 are cells 50 and 150 of the range checked below.
    Type({{'XLow', "200"}, {'Xupr', "600"}});
    Press('Cre8');
    AnswerName("Middle");
    // Percentiles, width 8: 13 ranges, confirmed first; refused, then taken.
    Choose('Xscl', FManualGateDlog::kModePercentile);
    Choose('Mult', 1);
    Type({{'Xupr', "8"}});
    Look([](LWindow& d) { EXPECT_EQ(graphpanetest::Descriptor(d.FindPaneByID('NGat')), "Total number of gates: 13"); });
    // 100 percent at a width of 8 is 12.5, rounded up to 13 ranges. The refused confirmation makes
    // no gates, asks for no prefix and leaves the dialog open for the next width.
    Press('Cre8');
    // 100 divided by 25 is four ranges, few enough to be made without asking.
    Type({{'Xupr', "25"}});
    Press('Okay');
    AnswerPrefix("Part");
    // Answers to confirmations wait in a queue of their own, apart from the dialog's answers. One
    // is enough, as only the 13 ranges ask.
    TheNotificationDouble().confirmAnswers.Push(uint32_t('Canc'));
    ASSERT_TRUE(mWindow->ObeyCommand(kManualGateCommand, nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    EXPECT_EQ(TheNotificationDouble().confirmations.size(), 1u) << "13 gates are confirmed first";
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    const auto made = Children();
    const char* names[] = {"Middle", "Part (1)", "Part (2)", "Part (3)", "Part (4)"};
    ASSERT_EQ(made.size(), std::size(names));
    // Starts high so that the first range of the grid passes; from then on each has to lie above
    // the one before it. "Middle" is a single gate and takes no part in this.
    SInt16 lastHeight = 1000;
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(NameOf(made[i]), names[i]);
        auto* range = dynamic_cast<ObRangeMarker*>(ShapeOf(made[i]));
        ASSERT_NE(range, nullptr);
        SInt16 lo = 0, hi = 0;
        range->GetGateRange(lo, hi);
        if (i == 0) {
            EXPECT_EQ(lo, 50);
            EXPECT_EQ(hi, 150);
        } else {
            // The ranges of a grid are staggered upwards on the plot.
            EXPECT_LT(range->GetGateYPosition(), lastHeight);
            lastHeight = range->GetGateYPosition();
        }
        // The two zeros stand for the Y edges, which are not looked at when withY is false.
        EXPECT_EQ(CountOf(made[i]), PlainCount(graphpanetest::GridBounds{lo, hi, 0, 0}, false));
    }
    // Four quarters of the events, up to the grid's coarseness.
    SInt64 sum = 0;
    for (size_t i = 1; i < made.size(); ++i) sum += CountOf(made[i]);
    // Only a lower limit is needed: the four ranges together must hold more than 95 of every 100
    // events, which leaves room for those lost at the outer edges through rounding to cells.
    EXPECT_GT(sum, mSample->GetNRows() * 95 / 100);
}
