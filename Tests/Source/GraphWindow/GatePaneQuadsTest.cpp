// Quadrants, bisecting ranges and tethering on the gate pane of a graph
// window opened the way the workspace opens it, on real files: one injected
// click makes four quadrant populations (or two ranges) under the graphed
// node that partition it and count as the 256-grid rule written plainly;
// the centre is moved by a drag; tethering offers no gate that would close
// a cycle and the tethered gate follows its reference. Pictures as
// <build>/screenshots/gate-quads-*.png. Skipped without the real test data.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SPaneUpdater.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/QuadStat.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using graphpanetest::PaneLocal;

// Fixture for gating on a plotted graph window. Load has to succeed before OpenGraph, which takes
// the axis names from mX and mY, and a plot has to exist before ClickWithTool gates on it. The
// tests then find the new populations by name under mRoot and compare their events and shapes.
class GatePaneQuadsTest : public graphpanetest::GatePaneFixture<> {
protected:
    void SetUp() override
    {
        GatePaneFixture::SetUp();
        InstallQuadStat();
    }

    // False means the sample or one of its first two parameters is missing. The tests hand that to
    // the load macro, so code after a successful load uses mX and mY without a null check.
    bool Load(const char* file)
    {
        if (!LoadOwnSample(file)) return false;
        mX = mSample->GetParm(0, true);
        mY = mSample->GetParm(1, true);
        return mX != nullptr && mY != nullptr;
    }
    // The sample's graph window over the first two parameters, plotted.
    bool OpenGraph(bool histogram)
    {
        // An empty Y name asks for a histogram. Settle runs only if the window opened, so a failed
        // opening ends here.
        return OpenGraphWindow(mRoot, mX->Name(), histogram ? SString("") : mY->Name()) && Settle();
    }
    bool Settle() { return DrawUntilPlotted(4, 4); }
    // One click with the tool of the window's palette.
    void ClickWithTool(PaneIDT tool, Point local)
    {
        // Gating waits for the plot of the last change.
        ASSERT_TRUE(Settle());
        // A failed ASSERT in this helper leaves only the helper, not the calling test. The same
        // four-character code serves as the id of the palette pane here and as the command number
        // on the next line.
        ASSERT_TRUE(mWindow->FindPaneByID(tool) != nullptr && mWindow->FindPaneByID(tool)->IsEnabled());
        ASSERT_TRUE(mWindow->ObeyCommand(CommandT(tool), nullptr));
        Press(local);
    }
    FPopulationNode* Child(const std::string& name) { return ChildNamed(mRoot, name); }
    // The populations' events after their shapes changed.
    void Recompute(const std::vector<FPopulationNode*>& populations)
    {
        // Needed after a shape was moved and before its events are counted: each membership is
        // marked invalid first, then computed again from the gate's present outline.
        FGateMgr* mgr = mSample->GetGateMgr();
        for (FPopulationNode* p : populations) {
            mgr->SetMemberValid(p->GetMaskBit(), false);
            ASSERT_TRUE(mgr->ComputeGateByIndex(p->GetMaskBit(), -1));
        }
    }
    // The populations partition the sample and each counts as the plain
    // rule over its raw bounds.
    void ExpectPartitionByPlainRule(const std::vector<FPopulationNode*>& parts, bool twoD)
    {
        // Three checks together prove a partition: each part has the plainly counted size, no two
        // parts share an event, and the sizes add up to all rows. The sum alone would miss an
        // overlap that hides a gap of the same size. The whole sample is the yardstick, so the
        // parts must be children of the root.
        const SInt32 rows = mSample->GetNRows();
        SInt32 sum = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const graphpanetest::GridBounds b = graphpanetest::GridBoundsOf(ShapeOf(parts[i]));
            // For ranges the low bound belongs to the part and the high bound does not. With a cut
            // at 128, byte 127 falls in the lower range and byte 128 in the upper one, so no event
            // on the cut is counted twice or lost.
            SInt32 plain = 0;
            for (SInt32 e = 0; e < rows; ++e)
                plain += (twoD ? b.In(gatecompute::PlainByte(mX, e), gatecompute::PlainByte(mY, e))
                               : gatecompute::PlainByte(mX, e) >= b.loH && gatecompute::PlainByte(mX, e) < b.hiH)
                             ? 1
                             : 0;
            // One bit counts the population's own events; two bits, as in the loop below, count
            // the events that lie in both. Starting that loop at i + 1 compares each pair once,
            // six pairs for four quadrants.
            const SInt32 counted = CountInBits({parts[i]->GetMaskBit()});
            EXPECT_EQ(counted, plain) << "part " << i + 1;
            sum += counted;
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_EQ(CountInBits({parts[i]->GetMaskBit(), parts[j]->GetMaskBit()}), 0)
                    << "parts " << i + 1 << " and " << j + 1 << " overlap";
        }
        EXPECT_EQ(sum, rows) << "the parts leave events out";
    }
    SString StainOf(GParameter* p)
    {
        // Builds the label the pane is expected to put into population names: the stain, or the
        // parameter's name if the stain is blank, with slashes turned into hyphens. "A/B" becomes
        // "A-B".
        SString s;
        p->GetStain(s);
        if (s.IsBlank()) s = p->Name();
        s.Replace('/', '-');
        return s;
    }
    std::vector<std::string> QuadNames(SInt32 first, const char* kind = "Q")
    {
        const std::string x = graphpanetest::Text(StainOf(mX)), y = graphpanetest::Text(StainOf(mY));
        // Order of the quadrants: upper left, upper right, lower right, lower left, with the X
        // sign first and the Y sign second. \xD0 is the en dash in Mac Roman. QuadNames(5)[2]
        // therefore starts with "Q7: " and has X positive and Y negative. Tests index shapes and
        // gates in this same order.
        const char* signs[4][2] = {{"\xD0", "+"}, {"+", "+"}, {"+", "\xD0"}, {"\xD0", "\xD0"}};
        std::vector<std::string> names;
        for (int q = 0; q < 4; ++q)
            names.push_back(std::string(kind) + std::to_string(first + q) + ": " + x + signs[q][0] + ", " + y +
                            signs[q][1]);
        return names;
    }
    std::vector<FPopulationNode*> Children(const std::vector<std::string>& names)
    {
        // A name that is not found leaves a null entry, so the result keeps the length and order
        // of the names. Callers check for null before they use an entry.
        std::vector<FPopulationNode*> found;
        for (const std::string& n : names) found.push_back(Child(n));
        return found;
    }

    // The horizontal and vertical parameters of the graph, null until Load has run and set anew by
    // each Load.
    GParameter* mX = nullptr;
    GParameter* mY = nullptr;
};

// The do/while wrapper makes the macro one statement that takes a semicolon, also after an
// unbraced if. It stands in the test body itself because a skip or fatal failure in a helper
// function would leave only that helper.
#define GATE_QUADS_LOAD_OR_SKIP(file)                                           \
    do {                                                                        \
        if (!Load(file)) QY_FAIL_OR_SKIP_MISSING("no FCS data (" << file << ")"); \
    } while (0)

}  // namespace

TEST_F(GatePaneQuadsTest, OneClickMakesFourQuadrantsThatPartitionTheParentAsThePlainRule)
{
    for (const char* file : {"Data001.fcs", "111.fcs"}) {
        SCOPED_TRACE(file);
        // Gives each file a fresh fixture. The framework has already called SetUp once and calls
        // TearDown after the body, so this pair in this order keeps the calls balanced.
        TearDown();
        SetUp();
        GATE_QUADS_LOAD_OR_SKIP(file);
        ASSERT_TRUE(OpenGraph(false));
        // The count is taken before the click and later checks are relative to it, so nothing
        // depends on how many children the root starts with.
        const SInt32 before = ChildCount(mRoot);
        const Point centre = PaneLocal(110, 140);
        ClickWithTool('Tqud', centre);
        // The tool serves for one click only, which is why ClickWithTool chooses it again each
        // time.
        EXPECT_EQ(mWindow->GetCurrentTool(), PaneIDT('Tarw')) << "back to the arrow";
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        ASSERT_EQ(ChildCount(mRoot), before + 4);
        std::vector<FPopulationNode*> quads = Children(QuadNames(1));
        // Fatal, because the lines below dereference all four.
        for (size_t q = 0; q < 4; ++q) ASSERT_NE(quads[q], nullptr) << QuadNames(1)[q] << " missing";
        for (FPopulationNode* q : quads) EXPECT_EQ(ShapeOf(q)->GetType(), SInt32('Tpy4'));
        ExpectPartitionByPlainRule(quads, true);
        // The centre lies inside the cloud: the cut is not trivial.
        EXPECT_GE(std::count_if(quads.begin(), quads.end(),
                                [this](FPopulationNode* q) { return CountInBits({q->GetMaskBit()}) > 0; }),
                  2);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());

        // A second set goes on after the last complete set of four.
        ClickWithTool('Tqud', PaneLocal(60, 60));
        // The first set stays: four more children are expected, named from Q5 on, not replacements
        // of Q1 to Q4.
        std::vector<FPopulationNode*> next = Children(QuadNames(5));
        for (size_t q = 0; q < 4; ++q) EXPECT_NE(next[q], nullptr) << QuadNames(5)[q] << " missing";
        EXPECT_EQ(ChildCount(mRoot), before + 8);
    }
}

TEST_F(GatePaneQuadsTest, QuadrantNamesFollowThePreferencesAndAvoidTakenNames)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    auto* prefs = PrefObj(mWorkspace->WorkspacePreferences());
    ASSERT_NE(prefs, nullptr);
    // The record that really supplies the setting has to be changed; writing to another one would
    // leave the names as they were.
    PreferencesRecord* source = prefs->GetPreferenceSource(GW_IncludeQuadNumber);
    ASSERT_NE(source, nullptr);
    // The switches may be the application's: put back for the next test.
    struct Restore {
        // The destructor puts the three switches back even when an ASSERT returns early from the
        // test, so changed settings do not leak into later tests.
        PreferencesRecord* r;
        bool ask, number, stains;
        ~Restore()
        {
            r->GW_AlwaysAskQuadPrefix = ask;
            r->GW_IncludeQuadNumber = number;
            r->GW_IncludeQuadStains = stains;
        }
    } restore{source, source->GW_AlwaysAskQuadPrefix, source->GW_IncludeQuadNumber, source->GW_IncludeQuadStains};
    // With numbers off and stains on, a name is only the two signed stains, without the leading
    // "Q1: ".
    source->GW_IncludeQuadNumber = false;
    source->GW_IncludeQuadStains = true;
    ClickWithTool('Tqud', PaneLocal(100, 100));
    const std::string x = graphpanetest::Text(StainOf(mX)), y = graphpanetest::Text(StainOf(mY));
    const std::string upperLeft = x + "\xD0, " + y + "+";
    EXPECT_NE(Child(upperLeft), nullptr) << "the en dash marks the negative side";
    // Without numbers a taken name is numbered.
    ClickWithTool('Tqud', PaneLocal(120, 120));
    // Here the suffix goes behind the whole name, after the last sign, unlike the bisected ranges,
    // where it goes between stain and sign.
    EXPECT_NE(Child(upperLeft + "-1"), nullptr);

    // With both switches off the names still carry numbers; a prefix asked
    // for goes in front.
    source->GW_IncludeQuadStains = false;
    ClickWithTool('Tqud', PaneLocal(80, 80));
    // Numbering starts at 1 although two sets exist already, since neither carries a Q number in
    // its names.
    for (const char* n : {"Q1", "Q2", "Q3", "Q4"}) EXPECT_NE(Child(n), nullptr) << n;
    source->GW_AlwaysAskQuadPrefix = true;
    // Numbers on, stains off, prefix "T": the expected names are "T Q1" to "T Q4". The plain Q1 to
    // Q4 made above do not push the prefixed set on to 5.
    source->GW_IncludeQuadNumber = true;
    // Prepared before the click, because the prompt opens and is answered while the click is being
    // handled.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('Edit'));
        // EXPECT with a null check instead of ASSERT, which cannot be used in a lambda that
        // returns a value.
        EXPECT_NE(field, nullptr);
        if (field != nullptr) field->SetText("T");
        return MessageT('Okay');
    });
    ClickWithTool('Tqud', PaneLocal(90, 90));
    for (const char* n : {"T Q1", "T Q4"}) EXPECT_NE(Child(n), nullptr) << n;
    // A cancelled prompt makes nothing.
    const SInt32 before = ChildCount(mRoot);
    // Cancelling has to undo the whole click: no child is added and the stored cross-hair point is
    // back at -1, the value for no cross-hair.
    StDialogHandler::PrepareAnswer(MessageT('Cncl'));
    ClickWithTool('Tqud', PaneLocal(95, 95));
    EXPECT_EQ(ChildCount(mRoot), before);
    EXPECT_EQ(mPane->GetQuadrantPoint().h, -1);
}

TEST_F(GatePaneQuadsTest, ABisectOnAHistogramMakesTwoRangesThatPartitionTheParent)
{
    for (const char* file : {"Data001.fcs", "111.fcs"}) {
        SCOPED_TRACE(file);
        TearDown();
        SetUp();
        GATE_QUADS_LOAD_OR_SKIP(file);
        ASSERT_TRUE(OpenGraph(true));
        ClickWithTool('TBsc', PaneLocal(120, 100));
        const std::string stain = graphpanetest::Text(StainOf(mX));
        // Range names use a plain hyphen for the negative side, not the en dash of the quadrants.
        FPopulationNode* upper = Child(stain + "+");
        FPopulationNode* lower = Child(stain + "-");
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        EXPECT_EQ(mPane->NSelected(), 2) << "both new ranges are selected";
        // With twoD false only the horizontal bounds are compared, so mY plays no part.
        ExpectPartitionByPlainRule({lower, upper}, false);
        // Without these two checks a cut beyond all events would pass, since everything on one
        // side is a partition as well.
        EXPECT_GT(CountInBits({upper->GetMaskBit()}), 0);
        EXPECT_GT(CountInBits({lower->GetMaskBit()}), 0);

        // The stain is numbered for a second bisect, not the whole name.
        ClickWithTool('TBsc', PaneLocal(80, 100));
        EXPECT_NE(Child(stain + "-1+"), nullptr);
        EXPECT_NE(Child(stain + "-1-"), nullptr);

        // Clicking where a pair meets selects both halves.
        mPane->UnselectAll();
        const ObPolygon* shape = ShapeOf(upper);
        ASSERT_NE(shape, nullptr);
        Point meet = PaneLocal(120, 100);
        // The first pair meets at 120 and the second at 80, so this point belongs to the first
        // pair. The selection was cleared before, so both flags below can come only from this
        // call.
        mPane->CheckBisectCenterPointHit(meet);
        EXPECT_TRUE(ShapeOf(upper)->GetSelect());
        EXPECT_TRUE(ShapeOf(lower)->GetSelect());
        // One picture is enough; the second file would overwrite it under the same name.
        if (std::string(file) == "Data001.fcs") {
            Settle();
            EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "gate-quads-histogram-bisect.png").string().c_str()));
        }
    }
}

TEST_F(GatePaneQuadsTest, DraggingTheCentreMovesAllFourAndStopsInsideTheFrame)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    const Point centre = PaneLocal(110, 140);
    ClickWithTool('Tqud', centre);
    std::vector<FPopulationNode*> quads = Children(QuadNames(1));
    for (FPopulationNode* q : quads) ASSERT_NE(q, nullptr);
    ASSERT_TRUE(Settle());
    Point hit = centre;
    // Checked after Settle, so that the hit test works on a finished plot with the new shapes in
    // place.
    EXPECT_TRUE(mPane->QuadCenterPointHit(hit));
    Point beside = PaneLocal(115, 140);
    EXPECT_FALSE(mPane->QuadCenterPointHit(beside)) << "5 pixels off is not the centre";

    const Point moved = PaneLocal(150, 100);
    // While the centre moves the four captions show shares that add up to
    // the whole; they go again on release.
    struct CaptionsSeen {
        int shownWithValues = 0;
        double lastSum = 0;
    };
    // Held by shared pointer because the lambda is copied into the pump's hook. All copies then
    // write to the one record that the test reads after the drag.
    auto seen = std::make_shared<CaptionsSeen>();
    GGraphWindow* window = mWindow;
    // Leaves without recording if a caption is missing, hidden or empty, so a sum is kept only
    // when all four show a value at once. atof reads the leading number and ignores text after it.
    auto readCaptions = [window, seen]() {
        double sum = 0;
        for (PaneIDT id : {'Q1st', 'Q2st', 'Q3st', 'Q4st'}) {
            auto* caption = dynamic_cast<SCaptionValueDisplayer*>(window->FindPaneByID(id));
            if (caption == nullptr || !caption->IsVisible()) return;
            SString text;
            caption->GetDescriptor(text);
            if (text.IsEmpty()) return;
            sum += std::atof(graphpanetest::Text(text).c_str());
        }
        ++seen->shownWithValues;
        seen->lastSum = sum;
    };
    for (PaneIDT id : {'Q1st', 'Q2st', 'Q3st', 'Q4st'})
        ASSERT_FALSE(mWindow->FindPaneByID(id)->IsVisible()) << "captions shown before the drag";
    // The path goes from (110,140) to (150,100) in quarters: (120,130), (130,120), (140,110),
    // (150,100), then the button is released on the spot. Multiplying before dividing by 4 keeps
    // the integer steps exact, and Point is filled with v before h.
    std::vector<graphpanetest::HandStep> steps{{centre, true}};
    for (int k = 1; k <= 4; ++k)
        steps.push_back({Point{SInt16(centre.v + (moved.v - centre.v) * k / 4),
                               SInt16(centre.h + (moved.h - centre.h) * k / 4)}, true});
    steps.push_back({moved, false});
    Play(steps);
    // Taken after Play and wrapped, not replaced: each pump first plays the scripted mouse step
    // and then reads the captions. Without the call to the earlier hook the drag would get no
    // steps.
    auto hand = Pump().onPump;
    Pump().onPump = [hand, readCaptions](HeadlessEventPump& p) {
        hand(p);
        readCaptions();
    };
    Press(centre);
    EXPECT_GT(seen->shownWithValues, 0) << "no shares while the centre moved";
    // The shares are read back as displayed text, so rounding can move their sum slightly off 100.
    EXPECT_NEAR(seen->lastSum, 100.0, 0.2);
    for (PaneIDT id : {'Q1st', 'Q2st', 'Q3st', 'Q4st'})
        EXPECT_FALSE(mWindow->FindPaneByID(id)->IsVisible()) << "captions stayed after the release";
    for (FPopulationNode* q : quads) {
        ObPolygon* shape = ShapeOf(q);
        ASSERT_NE(shape, nullptr);
        // PointToHandleIndex gives a negative number when no corner lies at the point. All four
        // shapes must have one at the new centre, otherwise the set has come apart.
        EXPECT_GE(shape->PointToHandleIndex(moved), 0) << "a corner lies at the new centre";
        EXPECT_EQ(shape->GetType(), SInt32('Tpy4'));
    }
    // The earlier counts belong to the old centre, so the gates are computed again before the
    // partition is checked.
    Recompute(quads);
    ExpectPartitionByPlainRule(quads, true);

    // Beyond the frame the centre stops one pixel inside.
    const SDimension16 frame = mPane->GetFrameSize();
    // The first point is where the centre lies now, the second is too far right and too high. In a
    // frame 256 wide, h 296 is cut to 255 and v -30 to 1.
    mPane->MoveQuads(moved, PaneLocal(SInt16(frame.width + 40), -30));
    const Point clamped = PaneLocal(SInt16(frame.width - 1), 1);
    for (FPopulationNode* q : quads) EXPECT_GE(ShapeOf(q)->PointToHandleIndex(clamped), 0);
    Recompute(quads);
    ExpectPartitionByPlainRule(quads, true);

    // Option-click frees the four as polygons.
    Point corner = clamped;
    mPane->ConvertQuadsToSpider(corner);
    for (FPopulationNode* q : quads) {
        EXPECT_EQ(ShapeOf(q)->GetType(), SInt32('Tpol'));
        // Shape and gate each hold a type of their own, and both must change to the free polygon.
        EXPECT_EQ(mSample->GetGateMgr()->GetGate(q->GetMaskBit())->GetGateType(), UInt32('Tpol'));
    }
    EXPECT_FALSE(mPane->QuadCenterPointHit(corner)) << "no longer a quadrant set";
}

TEST_F(GatePaneQuadsTest, TetheringOffersNoGateThatWouldCloseACycle)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    ClickWithTool('Tqud', PaneLocal(110, 140));
    std::vector<FPopulationNode*> quads = Children(QuadNames(1));
    for (FPopulationNode* q : quads) ASSERT_NE(q, nullptr);
    ASSERT_TRUE(Settle());
    // Filled in step with quads, so index 0 is Q1 in shapes, gates and names alike.
    std::vector<ObPolygon*> shapes;
    std::vector<FGate*> gates;
    for (FPopulationNode* q : quads) {
        shapes.push_back(ShapeOf(q));
        gates.push_back(mSample->GetGateMgr()->GetGate(q->GetMaskBit()));
    }
    auto names = QuadNames(1);
    // Gives the names of the gates offered as a reference for the target, in the pane's order. The
    // target itself is not among them.
    auto offered = [&](ObPolygon* target) {
        std::vector<ObPolygon*> candidates;
        mPane->TetherCandidates(target, candidates);
        std::vector<std::string> out;
        for (ObPolygon* c : candidates) {
            SString n;
            c->GetName(n);
            out.push_back(graphpanetest::Text(n));
        }
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(offered(shapes[0]), (Names{names[1], names[2], names[3]}));

    // Q2 hangs on Q1: Q2 is no reference for Q1.
    gates[1]->CreateTethering(shapes[0]);
    ASSERT_TRUE(gates[1]->IsTethered());
    EXPECT_EQ(offered(shapes[0]), (Names{names[2], names[3]}));
    // A stored cycle between Q3 and Q4 (from an older document) is refused
    // rather than walked for ever.
    gates[2]->SetTethering(SString((names[3] + "\tX\t0").c_str()));
    gates[3]->SetTethering(SString((names[2] + "\tX\t0").c_str()));
    // Q1 has nothing left: Q2 leads back to Q1, and Q3 and Q4 lead only to each other.
    EXPECT_EQ(offered(shapes[0]), Names{});
    // Q2 may still choose Q1, although it is tethered to it already, because Q1 hangs on nothing
    // and so closes no cycle.
    EXPECT_EQ(offered(shapes[1]), (Names{names[0]}));

    // With nothing left to offer the command says why and stops.
    mPane->TetherGates(shapes[0]);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("No other gates"), std::string::npos);
    mPane->UnselectAll();
    // No shape is passed to the next call, so the selection is what it has to go by, and the
    // notice speaks of the unselected gates. Notices accumulate, hence the second entry is
    // checked.
    mPane->SelectObject(shapes[0]);
    mPane->TetherGates(nullptr);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 2u);
    EXPECT_NE(TheNotificationDouble().notices[1].message.find("All unselected gates"), std::string::npos);
}

TEST_F(GatePaneQuadsTest, ATetheredGateIsChosenInTheDialogAndFollowsItsReference)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    // Two rectangles made as quadrant sets far apart; Q5 is tethered to Q3.
    ClickWithTool('Tqud', PaneLocal(60, 200));
    ClickWithTool('Tqud', PaneLocal(170, 60));
    ASSERT_TRUE(Settle());
    // Q3 is the lower right part of the set at (60,200), Q5 the upper left part of the set at
    // (170,60).
    FPopulationNode* reference = Child(QuadNames(1)[2]);
    FPopulationNode* follower = Child(QuadNames(5)[0]);
    ASSERT_TRUE(reference != nullptr && follower != nullptr);
    ObPolygon* refShape = ShapeOf(reference);
    ObPolygon* shape = ShapeOf(follower);
    const std::string refName = QuadNames(1)[2];
    // The dialog is answered in two steps. This one chooses the menu item and returns msg_Nothing,
    // which leaves the dialog open; the next can then see that the choice enabled the button
    // before pressing it.
    StDialogHandler::PrepareAnswer([refName](LWindow& d) {
        auto* menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID('TGat'));
        EXPECT_NE(menu, nullptr);
        EXPECT_FALSE(d.FindPaneByID('Unth')->IsVisible()) << "nothing to untie yet";
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled()) << "no gate chosen yet";
        // The item is found by its text from the second one on, so the test does not depend on the
        // order of the gates in the menu.
        if (menu != nullptr)
            for (SInt16 i = 2; i <= menu->CountMenuItems(); ++i)
                if (menu->GetMenuItemText(i) == refName) menu->SetValue(i);
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
        return MessageT('Cre8');
    });
    mPane->TetherGates(shape);
    // Both prepared steps were used, which shows that the dialog opened and was confirmed.
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    FGate* gate = mSample->GetGateMgr()->GetGate(follower->GetMaskBit());
    ASSERT_TRUE(gate->IsTethered());
    EXPECT_EQ(gate->GetTetheredReference(), refShape);

    // Dragging the reference drags the follower's outline; the follower
    // moves by the same amount through its tethering.
    const Point refBefore = refShape->GetRawPoint(0), before = shape->GetRawPoint(0);
    // Only the reference is selected, so any movement of the follower has to come from its
    // tethering and not from being dragged along.
    mPane->UnselectAll();
    mPane->SelectObject(refShape);
    // The pane's drag itself: the quadrants of the two sets overlap, so a
    // press would pick the frontmost.
    const Point grip = PaneLocal(100, 230), to = PaneLocal(130, 210);
    // Thirty pixels right and twenty up, then the release. The grip lies in Q3, right of 60 and
    // below 200, but also in Q8 of the second set, left of 170 and below 60.
    Play({{grip, true}, {PaneLocal(115, 220), true}, {to, true}, {to, false}});
    SMouseDownEvent press{};
    press.macEvent.what = mouseDown;
    press.macEvent.where = Global(grip);
    press.whereLocal = grip;
    {
        // The braces limit the busy guard to the drag, so it is gone before the shapes are read
        // and the window is drawn again.
        StGraphPaneBusy busy(*mPane);
        mPane->Drag(press);
    }
    // Drag was called directly, so the script and the button are reset by hand; later pumps must
    // not see leftovers of this drag.
    Pump().onPump = nullptr;
    Pump().button = false;
    const Point refAfter = refShape->GetRawPoint(0), after = shape->GetRawPoint(0);
    EXPECT_NE(refAfter.h, refBefore.h) << "the reference did not move";
    // The relation is kept in whole scale units: one grid step of rounding.
    EXPECT_NEAR(after.h - before.h, refAfter.h - refBefore.h, 1);
    EXPECT_NEAR(after.v - before.v, refAfter.v - refBefore.v, 1);
    // Guards the two comparisons above, which would also hold if neither shape had moved.
    EXPECT_GT(std::abs(after.h - before.h), 20) << "the follower stayed";
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // The picture: a polygon beside the quadrants.
    Point corners[4] = {PaneLocal(150, 150), PaneLocal(200, 160), PaneLocal(210, 230), PaneLocal(140, 220)};
    // CreateNewDrawObject is given port coordinates here, so the pane-local corners are converted
    // in place first.
    for (Point& c : corners) mPane->LocalToPortPoint(c);
    ASSERT_NE(mPane->CreateNewDrawObject(corners, 4, SInt32('Tpol'), SString("Polygon")), nullptr);
    ASSERT_NE(Child("Polygon"), nullptr);
    ASSERT_TRUE(Settle());
    // Two sets of four quadrants and the polygon make nine.
    EXPECT_GE(mPane->VisibleObjects().Count(), 9);
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "gate-quads-dot-plot.png").string().c_str()));

    // The second set's vertical line shows in the gate colour over the
    // whole height of the plot, and its horizontal line ends at the frame.
    SInt16 penWidth = 1;
    const RGBColor gateColor = mPane->GetGraphSpec()->GetDefaultPolygonStyle(penWidth);
    // The colour parts have 16 bits; the high byte of each is packed as red, green, blue. Full
    // red, 0xFFFF, gives 0xFF0000. The lookup below masks the top byte of each pixel to compare in
    // the same form.
    const UInt32 want = (UInt32(gateColor.red >> 8) << 16) | (UInt32(gateColor.green >> 8) << 8) | (gateColor.blue >> 8);
    graphpanetest::WindowPixels pixels(*mWindow);
    // Also accepts a match one pixel to any side, so the check does not hang on the exact pixel
    // the line is drawn on.
    auto gateColoured = [&](SInt16 h, SInt16 v) {
        Point p = PaneLocal(h, v);
        mPane->LocalToPortPoint(p);
        for (SInt16 d = -1; d <= 1; ++d)
            if ((pixels.At(p.h + d, p.v) & 0xFFFFFFu) == want || (pixels.At(p.h, p.v + d) & 0xFFFFFFu) == want)
                return true;
        return false;
    };
    const SDimension16 frame = mPane->GetFrameSize();
    int onLine = 0, rows = 0;
    // Samples every fourth row at h 170. Q5 has moved away with its reference, but Q6 and Q7 still
    // have an edge there. Nine tenths must match: 54 of 60 samples, for example.
    for (SInt16 v = 4; v < frame.height - 4; v += 4, ++rows) onLine += gateColoured(170, v) ? 1 : 0;
    EXPECT_GE(onLine, rows * 9 / 10) << "the quadrant line is not drawn in the gate colour";
    EXPECT_TRUE(gateColoured(SInt16(frame.width - 3), 60));
    for (SInt16 h = SInt16(frame.width + 3); h < frame.width + 12; ++h)
        EXPECT_FALSE(gateColoured(h, 60)) << "drawn beyond the frame at " << h;
}

TEST_F(GatePaneQuadsTest, OptionAtTheCentreFreesTheQuadrantsAndDragsTheirSharedCorner)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    const Point centre = PaneLocal(110, 140), to = PaneLocal(130, 120);
    ClickWithTool('Tqud', centre);
    std::vector<FPopulationNode*> quads = Children(QuadNames(1));
    for (FPopulationNode* q : quads) ASSERT_NE(q, nullptr);
    ASSERT_TRUE(Settle());
    std::vector<graphpanetest::HandStep> steps{{centre, true}, {PaneLocal(120, 130), true}, {to, true}, {to, false}};
    Play(steps);
    // The option key is held for the whole press, so one gesture both frees the four shapes and
    // drags the corner they share. The mouse path has to be set up by Play beforehand.
    Press(centre, optionKey);
    for (FPopulationNode* q : quads) {
        ObPolygon* shape = ShapeOf(q);
        EXPECT_EQ(shape->GetType(), SInt32('Tpol')) << "a free polygon now";
        EXPECT_EQ(shape->GetNVertices(), 4);
        EXPECT_GE(shape->PointToHandleIndex(to), 0) << "the shared corner moved";
        // The old centre must hold no corner any more, which rules out a vertex that was added at
        // the new place instead of moved.
        EXPECT_LT(shape->PointToHandleIndex(centre), 0);
    }
    ASSERT_TRUE(Settle());
    Point at = to;
    EXPECT_FALSE(mPane->QuadCenterPointHit(at));
}

TEST_F(GatePaneQuadsTest, AVertexAddedToAQuadrantMakesItAFreePolygon)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    ClickWithTool('Tqud', PaneLocal(110, 140));
    std::vector<FPopulationNode*> quads = Children(QuadNames(1));
    for (FPopulationNode* q : quads) ASSERT_NE(q, nullptr);
    ASSERT_TRUE(Settle());
    // On the vertical line between the two upper quadrants, away from the
    // centre: both get the vertex; the lower two stay quadrants.
    mPane->UnselectAll();
    // The point is 80 pixels above the centre, on the edge shared by Q1 and Q2 only. Q3 and Q4
    // begin at v 140 and do not touch it.
    mPane->AddVertex(PaneLocal(110, 60));
    for (size_t q = 0; q < 4; ++q) {
        ObPolygon* shape = ShapeOf(quads[q]);
        const bool upper = q < 2;
        EXPECT_EQ(shape->GetType(), upper ? SInt32('Tpol') : SInt32('Tpy4')) << "quadrant " << q + 1;
        EXPECT_EQ(shape->GetNVertices(), upper ? 5 : 4) << "quadrant " << q + 1;
        // Everything was unselected before, so the selection marks exactly the shapes that got the
        // vertex.
        EXPECT_EQ(shape->GetSelect(), upper) << "quadrant " << q + 1;
        EXPECT_EQ(mSample->GetGateMgr()->GetGate(quads[q]->GetMaskBit())->GetGateType(),
                  upper ? UInt32('Tpol') : UInt32('Tpy4'));
    }
}

TEST_F(GatePaneQuadsTest, TheCrossHairFollowsTheMouseAndGoesWhenItLeaves)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    // The tool is chosen without a click, since a click would make the quadrants and end the
    // tracking that is tested here.
    ASSERT_TRUE(mWindow->ObeyCommand(CommandT('Tqud'), nullptr));
    const SDimension16 frame = mPane->GetFrameSize();
    struct Case {
        Point at;
        Point stored;
    };
    // The order matters, as each case starts from the point the last one stored. The far corner
    // (width, height) still counts as inside; one pixel beyond, or -1, clears both coordinates.
    // The last case shows that tracking resumes after the mouse has left.
    const Case cases[] = {
        {PaneLocal(40, 50), PaneLocal(40, 50)},
        {PaneLocal(40, 50), PaneLocal(40, 50)},  // the same point: nothing
        {PaneLocal(SInt16(frame.width), SInt16(frame.height)), PaneLocal(SInt16(frame.width), SInt16(frame.height))},
        {PaneLocal(-1, 50), PaneLocal(-1, -1)},
        {PaneLocal(60, SInt16(frame.height + 1)), PaneLocal(-1, -1)},
        {PaneLocal(70, 80), PaneLocal(70, 80)},
    };
    for (const Case& c : cases) {
        mPane->TrackQuadrant(c.at);
        EXPECT_EQ(mPane->GetQuadrantPoint().h, c.stored.h) << c.at.h << "," << c.at.v;
        EXPECT_EQ(mPane->GetQuadrantPoint().v, c.stored.v) << c.at.h << "," << c.at.v;
    }
    // A click makes the quadrants there and takes the cross-hair down.
    Press(PaneLocal(70, 80));
    EXPECT_EQ(mPane->GetQuadrantPoint().h, -1);
    EXPECT_NE(Child(QuadNames(1)[0]), nullptr);
}

TEST_F(GatePaneQuadsTest, BackgroundQuadrantsShareTheNumberingAndCutAtTheClickedValues)
{
    GATE_QUADS_LOAD_OR_SKIP("Data001.fcs");
    ASSERT_TRUE(OpenGraph(false));
    ClickWithTool('Tqud', PaneLocal(110, 140));
    ASSERT_TRUE(Settle());
    // The palette hides the tool for a sample without background
    // information; the pane's own tool is set here.
    mPane->SetTool('Tcqd');
    ASSERT_EQ(mPane->GetTool(), UInt32('Tcqd'));
    const Point click = PaneLocal(90, 150);
    Press(click);
    EXPECT_EQ(mPane->GetTool(), UInt32('Tarw'));
    const SDimension16 frame = mPane->GetFrameSize();
    // The expected threshold is the click's share of the frame times the data range, converted
    // from channel to scale value. With a frame 256 wide and a range of 1024, h 90 gives channel
    // 360.
    const float xValue =
        float(mX->ChannelToScaleF(float(double(click.h) / frame.width * double(mX->GetDataRange(true)))));
    // Pixels count from the top but values from the bottom, so v is subtracted from the height. In
    // a frame 256 high, v 150 leaves 106, which is channel 424 of 1024.
    const float yValue = float(mY->ChannelToScaleF(
        float(double(frame.height - click.v) / frame.height * double(mY->GetDataRange(true)))));
    const std::vector<std::string> names = QuadNames(5, "QC");
    // X flag, then Y flag, in the order of QuadNames: the upper left quadrant is negative in X and
    // positive in Y.
    const unsigned char positives[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (size_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(names[q]);
        FPopulationNode* made = Child(names[q]);
        ASSERT_NE(made, nullptr) << "numbered after Q1 to Q4";
        // The cast proves the kind of gate: quadrants of this tool are background gates with
        // thresholds, not four-cornered shapes like Q1 to Q4.
        auto* gate = dynamic_cast<FBackgroundGate*>(mSample->GetGateMgr()->GetGate(made->GetMaskBit()));
        ASSERT_NE(gate, nullptr);
        SStringArray* parms = nullptr;
        float* thresholds = nullptr;
        unsigned char* positive = nullptr;
        gate->GetComputeInfo(parms, thresholds, positive);
        ASSERT_TRUE(parms && thresholds && positive);
        // All four gates carry the same two thresholds and differ only in their flags, so they
        // meet at the clicked point.
        EXPECT_FLOAT_EQ(thresholds[0], xValue);
        EXPECT_FLOAT_EQ(thresholds[1], yValue);
        EXPECT_EQ(positive[0], positives[q][0]);
        EXPECT_EQ(positive[1], positives[q][1]);
    }
}
