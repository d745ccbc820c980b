// The tree-gate cutoff dialog driven with prepared answers: its starting
// cutoffs and percentage, the answers of its buttons in single and
// many-sample runs, typed and dragged cutoffs, the place it reopens at, and
// a gate made through a real comparison. Pictures of the dialog as
// <build>/screenshots/cutoff-dialog*.png.
#include "Source/UI/Platforms/Comparison/MDCCutoffDialog.h"

#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/UI/Platforms/Comparison/MDCChiGraph.h"
#include "Source/Analysis/Platforms/Comparison/MultiDimCompare.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Source/GraphWindow/GraphDialogsTestSupport.h"
#include "Tests/Source/Platforms/Comparison/ProbabilityBinningFixture.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ScopedService.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace graphdlgtest;

namespace {

// Six ranked bins of 100 events each; the last two hold nearly all of the
// chi-squared.
struct CutDlgRanking {
    // Running totals in ranked order, smallest bin first. Each entry belongs to the bin at the
    // same index in counts, so the two vectors must keep equal length.
    std::vector<float> cum{0.0f, 0.001f, 0.002f, 0.01f, 0.05f, 0.3f};
    std::vector<SInt32> counts{100, 100, 100, 100, 100, 100};
    SString name{"Different"};
    MultiDimCompare compare;

    // The question only points into this struct, so the ranking must outlive it. An accepted name
    // and cutoffs come back through those pointers into name and compare. The sample total of 600
    // is the sum of counts, which makes each bin 16.67 % of the events.
    CutoffQuestion Question()
    {
        CutoffQuestion q;
        q.compare = &compare;
        q.cumulative = cum.data();
        q.rankedCounts = counts.data();
        q.sampleTotal = 600;
        q.leaves = SInt32(cum.size());
        q.controlTotal = 900;
        q.name = &name;
        return q;
    }
};

// Reads the number the field holds rather than its text, so callers compare it with a tolerance
// for the figures lost in display.
float CutDlgFloat(LWindow& d, PaneIDT id) { return GDlgPane<SDecimalNumberField>(d, id)->GetFloatValue(); }

class MDCCutoffDialogTest : public AnsweredDialogsTest {
protected:
    // A picture that cannot be written fails the test instead of passing unnoticed.
    static void Shot(LWindow& d, const char* file)
    {
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / file).string().c_str()));
    }
};

}  // namespace

TEST_F(MDCCutoffDialogTest, OpensAtTheScoreOfTwoAboveEveryBinAndOkayMakesTheGate)
{
    CutDlgRanking r;
    // m = 600 (the smaller count): 6/600 + 2 sqrt(6)/600; bins 4 and 5 reach it.
    const float low = float(6.0 / 600.0 + 2.0 * std::sqrt(6.0) / 600.0);
    // Worked out: 0.01 + 0.00816 = 0.01816. The running total 0.01 of bin 3 falls short of it,
    // 0.05 and 0.3 do not.
    EXPECT_FLOAT_EQ(DefaultLowCutoff(6, 600, 900), low);
    // An empty sample gives a cutoff of 0 instead of a division by zero.
    EXPECT_EQ(DefaultLowCutoff(6, 0, 900), 0.0f);
    // SelectCutoff returns only once the dialog is answered, so every step is queued before the
    // call. The steps are taken in the order prepared: first the look, then the button.
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        auto* graph = GDlgPane<MDCChiGraph>(d, 'Plot');
        EXPECT_TRUE(graph->HasValues());
        // The curve takes the cutoff as the field shows it, to 5 figures.
        EXPECT_NEAR(graph->GetLow(), low, low * 1e-4);
        EXPECT_FLOAT_EQ(graph->GetHigh(), 1.0f);
        EXPECT_NEAR(CutDlgFloat(d, 'MinS'), low, low * 1e-4);
        EXPECT_EQ(GDlgText(d, 'MaxS'), "1");
        // Bins 4 and 5 hold 200 of the 600 events.
        EXPECT_EQ(GDlgCaption(d, '%Gat'), "33.33");
        EXPECT_EQ(GDlgText(d, 'Name'), "Different");
        EXPECT_FALSE(GDlgEnabled(d, 'UChT'));   // a single comparison
        Shot(d, "cutoff-dialog.png");
        GDlgType(d, 'Name', "Shifted");
    }));
    StDialogHandler::PrepareAnswer('Okay');
    CutoffQuestion q = r.Question();
    EXPECT_EQ(SelectCutoff(q), kCutoffMakeGate);
    EXPECT_EQ(Str(r.name), "Shifted");
    // The accepted cutoff carries the field's rounding, hence the same tolerance as inside the
    // dialog.
    EXPECT_NEAR(r.compare.lowCutoff, low, low * 1e-4);
    EXPECT_FLOAT_EQ(r.compare.highCutoff, 1.0f);
    // An accepted answer also records where the dialog stood, so the next one no longer opens at
    // the default place.
    EXPECT_FALSE(r.compare.defaultDialogPosition);
    EXPECT_FALSE(r.compare.reuseCutoffs);
}

TEST_F(MDCCutoffDialogTest, EachButtonAnswersAsTheRunAllows)
{
    // One row is one run state and button. useSameEnabled is true just for the rows of a
    // many-sample run with samples still to come, since reusing cutoffs needs a later sample to
    // use them on.
    struct Case {
        MessageT message;
        bool multiSample, lastSample;
        SInt16 answer;
        bool reuse, useSameEnabled;
    } const cases[] = {
        {'More', false, false, kCutoffMakeAnother, false, false},
        {'Next', true, false, kCutoffMakeGate, false, true},
        {'UChT', true, false, kCutoffMakeGate, true, true},
        {'Okay', true, false, kCutoffCancel, false, true},   // not the last sample: stops
        {'Okay', true, true, kCutoffMakeGate, false, false},
        {'Okay', false, false, kCutoffMakeGate, false, false},
        {'Canc', true, true, kCutoffCancel, false, false},
    };
    // Each row gets a new ranking, so cutoffs, name or position accepted in one row cannot reach
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(GDlgPaneCode(c.message) + (c.multiSample ? " many" : " single") + (c.lastSample ? " last" : ""));
        CutDlgRanking r;
        // The run state has to be set before SelectCutoff, because the dialog enables its buttons
        // and reads 'Okay' by it.
        r.compare.multiSample = c.multiSample;
        r.compare.lastSample = c.lastSample;
        StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
            EXPECT_EQ(GDlgEnabled(d, 'UChT'), c.useSameEnabled);
            GDlgType(d, 'Name', "Typed");
        }));
        StDialogHandler::PrepareAnswer('Help');   // opens help and asks on
        StDialogHandler::PrepareAnswer(c.message);
        CutoffQuestion q = r.Question();
        EXPECT_EQ(SelectCutoff(q), c.answer);
        EXPECT_EQ(r.compare.reuseCutoffs, c.reuse);
        // A cancel leaves everything as it was.
        const bool answered = c.answer != kCutoffCancel;
        // The name was typed in every row, so a cancelled row also shows that typed text is
        // dropped.
        EXPECT_EQ(Str(r.name), answered ? "Typed" : "Different");
        EXPECT_EQ(r.compare.defaultDialogPosition, !answered);
        // 1 is the starting high cutoff being accepted; 0 is what a new comparison holds before
        // any answer.
        EXPECT_EQ(r.compare.highCutoff, answered ? 1.0f : 0.0f);
    }
}

TEST_F(MDCCutoffDialogTest, TypedCutoffsSelectTheBinsBetweenThem)
{
    // A bin is selected when its running total is at least low and below high. For 0.002 to 0.05
    // that takes bins 2 and 3 (0.002 and 0.01) and leaves out bin 4 at exactly 0.05: 200 of 600
    // events, 33.33 %.
    struct Case {
        const char *low, *high;
        const char* percent;
        float lowTaken, highTaken;
    } const cases[] = {
        {"0", "0.3", "83.33", 0.0f, 0.3f},        // the top bin reaches high: left out
        {"0.002", "0.05", "33.33", 0.002f, 0.05f},
        {"0.5", "0.1", "0", 0.5f, 0.1f},          // low above high selects nothing
        {"abc", "1", "100", 0.0f, 1.0f},          // no number reads 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.low) + ".." + c.high);
        CutDlgRanking r;
        // Typing is one step and reading the percentage the next, both on the same open dialog.
        StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
            GDlgType(d, 'MinS', c.low);
            GDlgType(d, 'MaxS', c.high);
        }));
        StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
            EXPECT_EQ(GDlgCaption(d, '%Gat'), c.percent);
            // The fields keep what was typed.
            EXPECT_EQ(GDlgText(d, 'MinS'), c.low);
        }));
        StDialogHandler::PrepareAnswer('Next');
        CutoffQuestion q = r.Question();
        EXPECT_EQ(SelectCutoff(q), kCutoffMakeGate);
        // The cutoffs are handed back as typed: 0.5 and 0.1 are not swapped, although they select
        // nothing.
        EXPECT_FLOAT_EQ(r.compare.lowCutoff, c.lowTaken);
        EXPECT_FLOAT_EQ(r.compare.highCutoff, c.highTaken);
    }
}

TEST_F(MDCCutoffDialogTest, DragsReadTheCutoffsOffTheDrawnCurve)
{
    CutDlgRanking r;
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        auto* graph = GDlgPane<MDCChiGraph>(d, 'Plot');
        // Points at 1/6, 2/6 ... 1 of the events; between them the curve is
        // a straight line.
        struct Span {
            // x is a fraction of the events and point i lies at (i + 1) / 6. So 0.25 is halfway
            // from 0 to 0.001, and 0.75 halfway from 0.01 to 0.05. 0.9 is 5.4 sixths, four tenths
            // of the way from 0.05 to 0.3, or 0.15. Beyond 1 the last value holds.
            double x1, x2;
            float low, high;
        } const spans[] = {
            {0.0, 1.0, 0.0f, 0.3f},                   // edge to edge: the whole range
            {0.25, 0.75, 0.0005f, 0.03f},             // halfway along segments 0-1 and 3-4
            {0.5, 0.5, 0.002f, 0.002f},               // on a point
            {0.9, 2.0, 0.3f * 0.4f + 0.05f * 0.6f, 0.3f},
        };
        for (const Span& s : spans) {
            // No running total is negative, so a result that was not written would show as -1.
            float low = -1, high = -1;
            graph->CutoffsForSpan(s.x1, s.x2, low, high);
            EXPECT_NEAR(low, s.low, 1e-6) << s.x1;
            EXPECT_NEAR(high, s.high, 1e-6) << s.x2;
        }

        // A press at the plot's left edge dragged to its right edge.
        Rect plot;
        graph->PlotRect(plot);
        // Takes a horizontal place in the plot to global coordinates at mid-height. Point lists
        // the vertical coordinate first.
        auto global = [&](SInt16 h) {
            Point p{SInt16((plot.top + plot.bottom) / 2), h};
            graph->LocalToPortPoint(p);
            graph->PortToGlobalPoint(p);
            return p;
        };
        // The path ends one pixel inside the plot, as a Rect's right edge lies just outside it.
        // The drag must still reach the top value 0.3.
        std::vector<Point> path{global(plot.left), global(SInt16((plot.left + plot.right) / 2)),
                                global(SInt16(plot.right - 1))};
        PressAndDragIn(d, path);
        EXPECT_FLOAT_EQ(graph->GetLow(), 0.0f);
        EXPECT_FLOAT_EQ(graph->GetHigh(), 0.3f);
        EXPECT_EQ(GDlgText(d, 'MinS'), "0");
        EXPECT_EQ(GDlgText(d, 'MaxS'), "0.3");
        // Every point but the one at the top value is red.
        EXPECT_EQ(GDlgCaption(d, '%Gat'), "83.33");
        Shot(d, "cutoff-dialog-dragged.png");
    }));
    StDialogHandler::PrepareAnswer('More');
    CutoffQuestion q = r.Question();
    EXPECT_EQ(SelectCutoff(q), kCutoffMakeAnother);
    // Dragged cutoffs are handed back just like typed ones.
    EXPECT_FLOAT_EQ(r.compare.lowCutoff, 0.0f);
    EXPECT_FLOAT_EQ(r.compare.highCutoff, 0.3f);
}

TEST_F(MDCCutoffDialogTest, ReopensWhereItWasLeft)
{
    CutDlgRanking r;
    // Filled by the look while SelectCutoff runs and used again by the second look, so it lives
    // outside both.
    Rect first{};
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        d.GetGlobalBounds(first);
        // The two offsets differ so that swapped vertical and horizontal coordinates would be
        // noticed.
        d.DoSetPosition(Point{SInt16(first.top + 37), SInt16(first.left + 53)});
    }));
    StDialogHandler::PrepareAnswer('Next');
    CutoffQuestion q = r.Question();
    ASSERT_EQ(SelectCutoff(q), kCutoffMakeGate);
    EXPECT_EQ(r.compare.dialogPosition.v, first.top + 37);
    EXPECT_EQ(r.compare.dialogPosition.h, first.left + 53);
    // The same question is asked again: the position travels in r.compare, so a new ranking here
    // would open at the default place.
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        Rect again;
        d.GetGlobalBounds(again);
        EXPECT_EQ(again.top, first.top + 37);
        EXPECT_EQ(again.left, first.left + 53);
    }));
    StDialogHandler::PrepareAnswer('Canc');
    EXPECT_EQ(SelectCutoff(q), kCutoffCancel);
}

// Okay in a single comparison makes the gate on the bins the dialog selects.
TEST_F(MDCCutoffDialogTest, OkayInASingleComparisonMakesTheTreeGate)
{
    using namespace pbfixture;
    // The service is emptied for this scope and InstallCutoffDialog then fills it, so ChiSquare
    // below asks the dialog that the prepared steps drive.
    ScopedService<CutoffDialogService> cutoffDialogSwap(nullptr);
    InstallCutoffDialog();
    const SInt32 n = 6000;
    PBSample control(RandomColumns(2, n, 70));
    // The shift of 2 on the first parameter is needed: equal populations give 0 and open no
    // dialog, which would leave the steps untaken.
    PBSample test(RandomColumns(2, n, 71, {2.0}));
    SStringArray names;
    for (const std::string& s : ParameterNames(2)) *names[SStringArray::NextNewElement] = SString(s.c_str());
    StDialogHandler::PrepareAnswer(GDlgLook([&](LWindow& d) {
        SString path;
        test.node->Path(path);
        EXPECT_EQ(GDlgCaption(d, 'Samp'), Str(path));
        Shot(d, "cutoff-dialog-tree.png");
        // The running total stays below 2, so 0 to 100 takes in every bin.
        GDlgType(d, 'MinS', "0");
        GDlgType(d, 'MaxS', "100");
        GDlgType(d, 'Name', "All bins");
    }));
    StDialogHandler::PrepareAnswer('Okay');
    MultiDimCompare compare;
    // bins goes in as the number asked for and comes back as the number of bins built.
    SInt32 bins = 50, testEvents = 0, controlEvents = 0;
    // The three flags ask for a gate and admit bins above and bins below the control.
    EXPECT_GT(compare.ChiSquare(test.node.get(), control.node.get(), names, bins, testEvents, controlEvents, true, true,
                                true),
              0.1f);
    // The gate arrives as a child population of the test node; the control gets none checked here.
    auto* child = dynamic_cast<FPopulationNode*>(test.node->Child());
    ASSERT_NE(child, nullptr);
    SString name;
    child->GetName(name);
    EXPECT_EQ(Str(name), "All bins");
    FGate* gate = child->GetGate();
    ASSERT_NE(gate, nullptr);
    SInt32 members = 0;
    // With every bin selected, each event must carry the gate's bit, so the count has to reach n.
    for (SInt32 e = 0; e < n; ++e) members += test.InGate(e, gate->GetGateBit());
    EXPECT_EQ(members, n);
}
