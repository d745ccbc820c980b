// The range marker: its geometry, hits, drawing (recorded and on screen),
// tracking and stored forms.
#include "SClass/ObjectDrawing/ObRangeMarker.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/UPolygonGateService.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Tests/SClass/ObjectDrawing/ObPolygonTestSupport.h"
#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A horizontal marker from h0 to h1 at level v of a 256 x 256 frame.
std::unique_ptr<ObRangeMarker> RangeFromTo(SInt16 h0, SInt16 h1, SInt16 v)
{
    // The constructor's second argument is the orientation: false gives a horizontal marker, true
    // a vertical one.
    auto m = std::make_unique<ObRangeMarker>(SDimension16{256, 256}, false);
    // A new marker starts selected and would draw its handles, so the drawing tests would record
    // extra frames without this.
    m->Select(false);
    Point pts[2] = {P(h0, v), P(h1, v)};
    m->SetVertices(pts, 2);
    return m;
}

// The text is taken by pointer and length, so the result holds exactly what the element streamed,
// carriage returns included.
std::string RangeXMLText(SXMLElement& e)
{
    SStringSt text;
    e.StreamTo(text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// Preferences whose switches a test sets; the previous service returns.
class StRangePrefs {
public:
    // The service is already swapped in when the body runs; the set is filled afterwards, before
    // the test can ask for a switch. An empty set means that every switch is off.
    explicit StRangePrefs(std::set<std::string> on) { mDouble.on = std::move(on); }

private:
    // Declared before mSwap, so it is built first and destroyed last: the previous service is back
    // in place before this double goes away.
    SwitchPreferencesDouble mDouble;
    ScopedService<PreferencesService> mSwap{&mDouble};
};

}  // namespace

// ---- geometry ---------------------------------------------------------------------------

TEST(ObRangeMarkerTest, SetVerticesOrdersTheEndsAndTakesTheSecondPointsLevelWithinTheFrame)
{
    // The ends are sorted by h, but the level comes from the point passed second, wherever it ends
    // up. With (200, 40) and (50, 60), the second point becomes end 0 and both ends lie at 60. The
    // level is held to 1..255.
    struct Case {
        Point a, b;
        Point end0, end1;
    } cases[] = {
        {P(200, 40), P(50, 60), P(50, 60), P(200, 60)},
        {P(20, 90), P(180, 0), P(20, 1), P(180, 1)},       // level 0: 1
        {P(20, 90), P(180, 300), P(20, 255), P(180, 255)},  // beyond the frame: 255
        {P(70, 10), P(30, 200), P(30, 200), P(70, 200)},
    };
    for (const Case& c : cases) {
        ObRangeMarker m(SDimension16{256, 256}, false);
        Point pts[2] = {c.a, c.b};
        m.SetVertices(pts, 2);
        ASSERT_EQ(m.GetNVertices(), 2);
        EXPECT_EQ(m.GetMacPoint(0), c.end0) << Str(m.GetMacPoint(0));
        EXPECT_EQ(m.GetMacPoint(1), c.end1) << Str(m.GetMacPoint(1));
        const Rect b = m.GetBounds();
        EXPECT_EQ(b.left, c.end0.h);
        EXPECT_EQ(b.right, c.end1.h);
    }
    // A range has exactly two ends; any other count tried here is refused by an LException, not
    // cut down to the first two points.
    ObRangeMarker m(SDimension16{256, 256}, false);
    Point three[3] = {P(1, 1), P(2, 2), P(3, 3)};
    try {
        m.SetVertices(three, 3);
        ADD_FAILURE() << "three points were taken";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
}

TEST(ObRangeMarkerTest, GateRangeAndLevelInRawChannelsWithTheOffset)
{
    ObRangeMarker m(SDimension16{256, 256}, false);
    // The level is a fraction of the frame height: 0.5 of 256 gives raw channel 128. The range
    // ends are already raw channels and are stored as given.
    m.SetGateRange(10, 100, 0.5f);
    SInt16 lo = -1, hi = -1;
    m.GetGateRange(lo, hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(m.GetGateYPosition(), 128);
    // Bottom up on the raw grid, top down on the screen.
    EXPECT_EQ(m.GetMacPoint(0).v, 128);

    // The offset is added when the values are read: 10 + 5 = 15, 100 + 5 = 105 and 128 - 8 = 120.
    // Raw v grows upwards, so a negative v offset lowers the level.
    m.SetRawComputationalOffset(5, -8);
    m.GetGateRange(lo, hi);
    EXPECT_EQ(lo, 15);
    EXPECT_EQ(hi, 105);
    EXPECT_EQ(m.GetGateYPosition(), 120);
}

TEST(ObRangeMarkerTest, ConstructionCopyAndEquality)
{
    // Even the default constructor leaves two vertices, so code that reads both ends needs no
    // check for an empty marker.
    ObRangeMarker plain;
    EXPECT_EQ(plain.GetType(), UInt32(kObRangeType));
    EXPECT_EQ(plain.GetNVertices(), 2);
    EXPECT_FALSE(plain.GetVert());
    EXPECT_TRUE(SameRGBColor(plain.GetFillColor(), RGBColor{0, 0, 0}));

    ObRangeMarker vertical(SDimension16{256, 256}, true);
    EXPECT_TRUE(vertical.GetSelect());   // new gates start selected
    vertical.SetGateRange(30, 90, 0.25f);
    vertical.SetXAxisName(SString("FSC"));
    vertical.SetYAxisName(SString("SSC"));
    vertical.SetShowAnnotation(false);
    // The copy takes over the orientation, range and axis names, but not the hidden annotation.
    ObRangeMarker copy(vertical);
    EXPECT_TRUE(copy.GetVert());
    {
        // Two conditions must hold for an annotation to show: the marker's own flag, and a
        // preference for names or frequencies. Here the preference is on, so the flag alone tells
        // the two markers apart.
        StRangePrefs prefs({"GW_ShowGateNamesOnGraphs"});
        EXPECT_FALSE(vertical.ShowAnnotation());
        EXPECT_TRUE(copy.ShowAnnotation());   // shown again on the copy
    }
    {
        StRangePrefs prefs({});
        EXPECT_FALSE(copy.ShowAnnotation());   // neither name nor frequency shown
    }
    // Equality holds although one marker hides its annotation and the other doesn't, so that flag
    // is no part of the comparison.
    EXPECT_TRUE(copy.IsEqual(&vertical));

    // A vertical marker compares its Y axis, a horizontal one its X axis.
    copy.SetXAxisName(SString("CD3"));
    EXPECT_TRUE(copy.IsEqual(&vertical));
    copy.SetYAxisName(SString("CD4"));
    EXPECT_FALSE(copy.IsEqual(&vertical));
    // Now the copy is horizontal and the other still vertical, with different Y names (CD4 and
    // SSC). They are equal once the X names match: the marker being asked decides which axis
    // counts, and a difference in orientation alone does not make them unequal.
    copy.SetVert(false);
    vertical.SetXAxisName(SString("CD3"));
    EXPECT_TRUE(copy.IsEqual(&vertical));
    // One channel of difference at the upper end, 91 against 90, is enough to make them unequal.
    copy.SetGateRange(30, 91, 0.25f);
    EXPECT_FALSE(copy.IsEqual(&vertical));
    EXPECT_FALSE(copy.IsEqual(static_cast<ObRangeMarker*>(nullptr)));
}

// ---- hits -------------------------------------------------------------------------------

TEST(ObRangeMarkerTest, HitsOnTheEndsTheBarAndBesideIt)
{
    // The answers are 1 and 2 for the low and high end and 5 for the bar; 0 means no part of the
    // marker. An end is tested before the bar, so (52, 98) gives 1 although it also lies within
    // the bar's 6 pixels.
    auto m = RangeFromTo(50, 150, 100);
    // Hit asks the region (the box from level - 5 to level + 7), the handle
    // test the bar's 6 pixels either way.
    struct Case {
        Point p;
        SInt16 answer;
        bool hit;
    } cases[] = {
        {P(50, 100), 1, true},   {P(52, 98), 1, true},    {P(150, 100), 2, false}, {P(148, 102), 2, true},
        {P(100, 100), 5, true},  {P(100, 106), 5, true},  {P(100, 107), 0, false}, {P(100, 94), 5, false},
        {P(100, 93), 0, false},  {P(53, 106), 5, true},   {P(44, 100), 0, false},  {P(156, 100), 0, false},
    };
    // The two tests disagree at the edges on purpose. The region is half open, 50 to 150 by 95 to
    // 107, so (150, 100) is handle 2 but no hit. At level 94 the handle test still reaches the bar
    // (100 - 6), while the region starts one pixel lower.
    for (const Case& c : cases) {
        EXPECT_EQ(m->PtInDrawObjectHandle(c.p), c.answer) << Str(c.p);
        EXPECT_EQ(m->Hit(c.p), c.hit) << Str(c.p);
    }

    // The region is the box around the bar, whatever is asked.
    for (const bool framed : {false, true}) {
        // MakeRegion hands over a region the caller must dispose of, once in each pass of the
        // loop.
        RgnHandle rgn = m->MakeRegion(framed, true);
        ASSERT_NE(rgn, nullptr);
        const Rect box = RegionOf(rgn).Bounds();
        EXPECT_EQ(box.left, 50);
        EXPECT_EQ(box.right, 150);
        EXPECT_EQ(box.top, 95);
        EXPECT_EQ(box.bottom, 107);
        DisposeRgn(rgn);
    }
}

TEST(ObRangeMarkerTest, TheAnnotationSitsAboveTheBarOrBelowItWithoutRoom)
{
    // For a text 12 high the position above is the level less 18: 100 gives 82 and 18 gives
    // exactly 0, which still fits. At 17 it would be -1, so the text goes below instead, at 17 + 9
    // = 26.
    for (const auto& [level, expectedV] : std::vector<std::pair<SInt16, SInt16>>{{100, 82}, {18, 0}, {17, 26}}) {
        auto m = RangeFromTo(50, 150, level);
        Point pos{0, 0};
        SInt16 justification = 0;
        m->GetAnnotationPosition(pos, justification, 40, 12);
        EXPECT_EQ(pos.v, expectedV) << level;
    }
    // A moved annotation keeps the polygon's placement.
    auto m = RangeFromTo(50, 150, 100);
    // With an offset set, the automatic choice between above and below no longer applies; 40 down
    // puts the text under the bar even though there is room above it.
    m->SetAnnotationOffset(P(0, 40));
    Point pos{0, 0};
    SInt16 justification = 0;
    m->GetAnnotationPosition(pos, justification, 40, 12);
    EXPECT_GT(pos.v, 100);
}

// ---- drawing ----------------------------------------------------------------------------

TEST(ObRangeMarkerTest, DrawFigureDrawsTheEndsAcrossTheFrameAndAThickBarAtTheMovingEnd)
{
    // Rect fields run top, left, bottom, right, so this frame spans v 10 to 100 and h 5 to 150.
    // Lines across it stop at 99 and 149, one short of the exclusive edge.
    const Rect frame{10, 5, 100, 150};
    const Point start{50, 20}, end{60, 80};   // v, h
    // The bar lies at the moving end's coordinate: at v 60 for a horizontal marker, at h 80 for a
    // vertical one. It stops one pixel before the second end line, at 79 or 59.
    struct Case {
        bool vertical;
        std::vector<std::vector<int>> segments;   // h0, v0, h1, v1
    } cases[] = {
        {false, {{20, 10, 20, 99}, {80, 10, 80, 99}, {20, 60, 79, 60}}},
        {true, {{5, 50, 149, 50}, {5, 60, 149, 60}, {80, 50, 80, 59}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
        // The annotation flag must not change the figure: both passes are checked against the same
        // segments and pen sizes.
        for (const bool annotation : {false, true}) {
            const auto drawn =
                obtest::Record([&] { ObRangeMarker::DrawFigure(start, end, frame, c.vertical, annotation); });
            EXPECT_EQ(obtest::Segments(drawn), c.segments);
            // Three pen sizes are recorded, 1, 2 and 1 again; a missing last one would leave the
            // thick pen set for later drawing.
            const auto pens = obtest::Only(drawn, {"NS"});
            ASSERT_EQ(pens.size(), 3u);
            EXPECT_EQ(pens[0].v, (std::vector<int>{1, 1}));
            EXPECT_EQ(pens[1].v, (std::vector<int>{2, 2}));
            EXPECT_EQ(pens.back().v, (std::vector<int>{1, 1}));   // left at 1 for whoever draws next
            // The bar is drawn with the thick pen, the ends before it with 1.
            size_t barAt = 0, thickAt = 0;
            // Both indices keep their last match. The bar is the last line of the figure, so barAt
            // ends on it, and the thick pen must have been set before that.
            for (size_t i = 0; i < drawn.size(); ++i) {
                if (drawn[i].code == "NS" && drawn[i].v == pens[1].v) thickAt = i;
                if (drawn[i].code == "LT") barAt = i;
            }
            EXPECT_LT(thickAt, barAt);
        }
    }
}

TEST(ObRangeMarkerTest, TicksAndBarOrTheOutlineFormClippedToTheFrame)
{
    // Ticks run from level - 5 to level + 7 and the bar stops one pixel before the second end. An
    // end at 300 is drawn at the frame edge: its tick moves to 256 and the bar ends at 255.
    struct Case {
        const char* what;
        SInt16 h0, h1;
        bool outline, vertical;
        std::vector<std::vector<int>> segments;
    } cases[] = {
        {"ticks and bar", 40, 120, false, false, {{40, 95, 40, 107}, {120, 95, 120, 107}, {40, 100, 119, 100}}},
        {"clipped at the right", 40, 300, false, false, {{40, 95, 40, 107}, {256, 95, 256, 107}, {40, 100, 255, 100}}},
        {"I-beam outline",
         40,
         120,
         true,
         false,
         {{39, 95, 39, 105},
          {39, 105, 41, 105},
          {41, 105, 41, 101},
          {41, 101, 119, 101},
          {119, 101, 119, 105},
          {119, 105, 121, 105},
          {121, 105, 121, 95},
          {121, 95, 119, 95},
          {119, 95, 119, 99},
          {119, 99, 41, 99},
          {41, 99, 41, 95},
          {41, 95, 39, 95}}},
        {"vertical: across the frame", 40, 120, false, true, {{0, 100, 0, 100}, {0, 100, 256, 100}, {256, 100, 256, 100}, {256, 100, 0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = RangeFromTo(10, 20, 100);
        // Raw v counts from the bottom, so 156 is level 256 - 156 = 100 on the screen. The
        // temporary vector lives until the end of this statement, long enough for the call.
        m->SetRawPoints(std::vector<Point>{P(c.h0, 156), P(c.h1, 156)}.data(), 2);
        m->SetVert(c.vertical);
        const auto drawn = obtest::Record([&] { m->FrameMarker(0, 0, true, c.outline); });
        EXPECT_EQ(obtest::Segments(drawn), c.segments);
    }
    // Frame is the outline form.
    auto m = RangeFromTo(40, 120, 100);
    // Twelve segments are the closed I-beam outline; ticks and bar would give three.
    EXPECT_EQ(obtest::Segments(obtest::Record([&] { m->Frame(0, 0, true); })).size(), 12u);
    // A shift moves the whole figure.
    const auto shifted = obtest::Segments(obtest::Record([&] { m->FrameMarker(10, 20, false, false); }));
    // The first tick of the plain form, (40, 95) to (40, 107), moves by 10 across and 20 down to
    // (50, 115) and (50, 127).
    EXPECT_EQ(shifted.front(), (std::vector<int>{50, 115, 50, 127}));
}

TEST(ObRangeMarkerTest, TintColoursAndHandlesInTheRecordedPicture)
{
    ObDrawView view;
    view.ResizeFrameTo(256, 256, false);
    // A tint covers the full frame height whatever the level. For ends 40 and 120 it is one band
    // between them; negated, it is two rectangles, 0 to 40 and 120 to 256. The marker's own colour
    // takes precedence over the override, and the override over black.
    struct Case {
        const char* what;
        bool tinted, negated, selected, ownColour;
        const RGBColor* override;
        std::vector<std::vector<int>> tintRects;   // top, left, bottom, right
        RGBColor outline;
    } cases[] = {
        {"plain", false, false, false, false, nullptr, {}, RGBColor{0, 0, 0}},
        {"band", true, false, false, false, nullptr, {{0, 40, 256, 120}}, RGBColor{0, 0, 0}},
        {"negated: outside the range", true, true, false, false, nullptr, {{0, 0, 256, 40}, {0, 120, 256, 256}}, RGBColor{0, 0, 0}},
        {"override colour", false, false, false, false, &kBlue, {}, kBlue},
        {"own colour wins", false, false, false, true, &kBlue, {}, kRed},
        {"selected: handles", false, false, true, false, nullptr, {}, RGBColor{0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = RangeFromTo(40, 120, 100);
        m->SetDrawView(&view);
        m->SetTinting(c.tinted);
        m->SetNegation(c.negated);
        m->Select(c.selected);
        if (c.ownColour) {
            RGBColor red = kRed;
            m->SetColor(red);
        } else {
            // Without this the marker could answer with a colour of its own, and the rows for the
            // override and the black default would not test what they name.
            m->UndefineColor();
        }
        // gColorOfNoFill stands for no override: the rows that pass it expect the black outline.
        RGBColor override = c.override ? *c.override : gColorOfNoFill;
        const auto drawn = obtest::Record([&] { m->DrawSelf(&override, 1, 0, 0); }, Rect{0, 0, 256, 256});
        std::vector<std::vector<int>> rects;
        for (const auto& e : obtest::Only(drawn, {"RP"}))
            rects.push_back(e.v);
        EXPECT_EQ(rects, c.tintRects);
        // The last colour before the bar is the outline's.
        std::vector<int> outline;
        // Later colour changes overwrite earlier ones until the first line is reached, so outline
        // holds the colour in force when the line is drawn.
        for (const auto& e : drawn) {
            if (e.code == "XF") outline = e.v;
            if (e.code == "LI") break;
        }
        EXPECT_EQ(outline, (std::vector<int>{c.outline.red, c.outline.green, c.outline.blue}));
        const auto frames = obtest::Only(drawn, {"RF"});
        // Each handle is a 6 pixel square around its end: 40 - 3 to 40 + 3 across, and 98 to 104
        // down for a bar at 100. Unselected markers frame no rectangle at all.
        if (c.selected) {
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0].v, (std::vector<int>{98, 37, 104, 43}));
            EXPECT_EQ(frames[1].v, (std::vector<int>{98, 117, 104, 123}));
        } else {
            EXPECT_TRUE(frames.empty());
        }
        // Everything is undone: one group, pen back to what it was.
        EXPECT_EQ(obtest::Only(drawn, {"CS"}).size(), 1u);
    }
}

TEST(ObRangeMarkerTest, OffsetAndTetherArrowsFollowThePreference)
{
    auto m = RangeFromTo(40, 120, 100);
    // A sideways offset in raw channels; a positive h points the arrow to the right.
    m->SetRawComputationalOffset(20, 0);
    {
        StRangePrefs prefs({});
        EXPECT_TRUE(obtest::Segments(obtest::Record([&] { m->DrawOffsetLine(); })).empty());
    }
    StRangePrefs prefs({"GW_ShowGateOffsetLine"});
    const auto segments = obtest::Segments(obtest::Record([&] { m->DrawOffsetLine(); }));
    ASSERT_FALSE(segments.empty());
    // The shaft leaves the middle of the ends, 6 below the bar, towards the offset.
    bool fromMiddle = false;
    // The middle of the ends is (40 + 120) / 2 = 80 and the line lies at 100 + 6 = 106. One
    // segment must start exactly there and run right along that level.
    for (const auto& s : segments)
        fromMiddle = fromMiddle || (s[0] == 80 && s[1] == 106 && s[2] > 80 && s[3] == 106);
    EXPECT_TRUE(fromMiddle);
}

namespace {

// A stand-in gate: the marker only hands it to the service.
FGate* RangeStandInGate()
{
    // One char whose address serves as a gate pointer. There is no FGate behind it, so nothing in
    // these tests may dereference it; questions about the gate are answered by PolygonGateDouble.
    static char sGate;
    return reinterpret_cast<FGate*>(&sGate);
}

}  // namespace

TEST(ObRangeMarkerTest, AGatesTetherDrawsADashedArrowAndAReferentialGateKeepsItsEnds)
{
    PolygonGateDouble gates;
    ScopedService<PolygonGateService> gatesSwap(&gates);
    StRangePrefs prefs({"GW_ShowGateOffsetLine"});
    auto m = RangeFromTo(40, 120, 100);
    m->SetGate(RangeStandInGate());

    // No offset, no tether: nothing.
    EXPECT_TRUE(obtest::Segments(obtest::Record([&] { m->DrawOffsetLine(); })).empty());
    // The tether's third field is the distance back from the middle.
    gates.tether = "Lymph\tFL1-H\t30\t\t";
    const auto drawn = obtest::Record([&] { m->DrawOffsetLine(); });
    bool dashed = false;
    // The dashes lie at level 106 between 80 - 30 = 50 and the middle at 80; segments of zero
    // length don't count.
    for (const auto& s : obtest::Segments(drawn))
        dashed = dashed || (s[1] == 106 && s[3] == 106 && s[0] >= 50 && s[2] <= 80 && s[0] != s[2]);
    EXPECT_TRUE(dashed);
    int leftmost = 1000;
    for (const auto& s : obtest::Segments(drawn))
        leftmost = std::min({leftmost, s[0], s[2]});
    // The arrow's far end is expected near 50. The limits of 49 and 58 leave room for the arrow
    // head and for where the dashes fall.
    EXPECT_GE(leftmost, 80 - 30 - 1);
    EXPECT_LE(leftmost, 80 - 30 + 8);

    // Formula vertices: the ends are not offered for dragging, the bar still is.
    EXPECT_EQ(m->PtInDrawObjectHandle(P(40, 100)), 1);
    // A referential gate's ends come from formulas, so both end points now answer 5, as the bar
    // does, instead of 1 and 2.
    gates.referential = true;
    EXPECT_EQ(m->PtInDrawObjectHandle(P(40, 100)), 5);
    EXPECT_EQ(m->PtInDrawObjectHandle(P(120, 100)), 5);
    m->SetGate(nullptr);
}

TEST(ObRangeMarkerTest, ARangeGateShowsOnHistogramsOfItsOwnParameter)
{
    PolygonGateDouble gates;
    ScopedService<PolygonGateService> gatesSwap(&gates);
    auto m = RangeFromTo(40, 120, 100);
    m->SetXAxisName(SString("FL1-H"));
    m->SetGate(RangeStandInGate());
    // The X name is compared without regard to case, and the Y name must be empty: a graph with a
    // second axis is no histogram, so the last row fails although its X axis matches.
    struct Case {
        const char* x;
        const char* y;
        bool shown;
    } cases[] = {{"FL1-H", "", true}, {"fl1-h", "", true}, {"FL2-H", "", false}, {"FL1-H", "SSC-H", false}};
    for (const Case& c : cases) {
        GraphSpec graph;
        graph.SetXAxisName(SString(c.x));
        graph.SetYAxisName(SString(c.y));
        EXPECT_EQ(m->Displayable(&graph), c.shown) << c.x << " " << c.y;
    }
    m->SetGate(nullptr);
}

// On screen: a window whose view draws a tinted marker and a negated one.
class ObRangeMarkerShotTest : public QtWindowsTest {};

TEST_F(ObRangeMarkerShotTest, TintedAndNegatedRangesInAWindow)
{
    // One 256 x 256 view per marker, side by side, each erased white first.
    struct RangeShotView : ObDrawView {
        // The view owns the markers added to it, and place releases them into it, so they are
        // deleted here.
        ~RangeShotView() override { DeleteAllDrawObjects(); }
        void DrawSelf() override
        {
            const Rect all{0, 0, 256, 256};
            const RGBColor white{65535, 65535, 65535};
            RGBBackColor(&white);
            EraseRect(&all);
            // The list counts from 1. Drawing runs from the last object to the first, so the first
            // one ends up on top.
            for (ArrayIndexT i = static_cast<ArrayIndexT>(VisibleObjects().GetCount()); i >= 1; --i)
                VisibleObjects().At(i)->Draw(nullptr, 1, 0, 0);
        }
    };
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Ranges\" bounds=100,60,520,256 { }\n"));
    ASSERT_NE(window, nullptr);
    auto place = [&](SInt32 left, std::unique_ptr<ObRangeMarker> marker) {
        auto* view = new RangeShotView;
        view->PutInside(window);
        view->ResizeFrameTo(256, 256, false);
        view->PlaceInSuperFrameAt(left, 0, false);
        view->Show();
        marker->SetDrawView(view);
        // The marker already points to its view; release then passes ownership to the view, and
        // the unique_ptr must not be used again.
        view->AddDrawObject(marker.release());
    };
    auto band = RangeFromTo(40, 120, 80);
    band->SetTinting(true);
    RGBColor red = kRed;
    band->SetColor(red);
    auto outside = RangeFromTo(100, 180, 180);
    outside->SetTinting(true);
    outside->SetNegation(true);
    RGBColor blue = kBlue;
    outside->SetColor(blue);
    outside->Select(true);
    place(0, std::move(band));
    // The second view starts 8 pixels past the first one's 256 and ends at 264 + 256 = 520, which
    // is why the picture must be at least that wide.
    place(264, std::move(outside));
    window->Show();
    window->UpdatePort();

    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(pixels, w, h));
    ASSERT_GE(w, 520);
    ASSERT_GE(h, 256);
    // Pixels are stored row by row, w to a row; the mask drops the top byte and leaves red, green
    // and blue from high to low.
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
    // The tint is a blend whose exact value isn't fixed here, so a clear lead of one channel is
    // enough. White has equal channels and fails both tests.
    auto redish = [](UInt32 p) { return ((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 40; };
    auto bluish = [](UInt32 p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 40; };
    // Ticks and bar in the marker's colour, the band tinted over the full
    // height, nothing beyond it.
    EXPECT_EQ(at(40, 78), 0xFF0000u);
    EXPECT_EQ(at(120, 84), 0xFF0000u);
    EXPECT_EQ(at(80, 80), 0xFF0000u);
    EXPECT_TRUE(redish(at(80, 2)));
    EXPECT_TRUE(redish(at(80, 253)));
    EXPECT_EQ(at(140, 30), 0xFFFFFFu);
    EXPECT_EQ(at(30, 30), 0xFFFFFFu);
    // The negated range shades both sides over the whole height, not inside.
    EXPECT_EQ(at(264 + 140, 180), 0x0000FFu);
    // The negated range runs from 100 to 180 in its view, so 50 and 220 lie outside it, one on
    // each side, and 140 lies inside.
    EXPECT_TRUE(bluish(at(264 + 50, 30)));
    EXPECT_TRUE(bluish(at(264 + 220, 250)));
    EXPECT_EQ(at(264 + 140, 30), 0xFFFFFFu);
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "range-markers.png").string().c_str()));
}

// ---- tracking ---------------------------------------------------------------------------

namespace {

class ObRangeMarkerTracking : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPump = &TheEventPumpDouble();
        mOld = EventPumpService::Install(mPump);
        // Fixed ticks keep the tracking independent of the real clock.
        mPump->FixTicks(1000);
        mView.ResizeFrameTo(256, 256, false);
    }
    // The pump installed before comes back, so later tests don't run on this test's script.
    void TearDown() override { EventPumpService::Install(mOld); }
    // Presses at from, moves through the points, lets go at the last.
    void Drag(Point from, std::vector<Point> through)
    {
        // Only sets up the script; the drag happens when Track pumps events. With two moves, pumps
        // one and two move the mouse, the third lets go and posts the mouse up, and any further
        // pump changes nothing.
        mSteps = through;
        mNext = 0;
        mPump->mouse = from;
        mPump->button = true;
        mPump->modifiers = 0;
        mPump->onPump = [this](HeadlessEventPump& p) {
            if (mNext > mSteps.size())
                return;
            // Letting go takes a pump of its own after the last move, so the tracking loop sees
            // the final position with the button still down. mNext then passes the size, so the
            // mouse up is posted once.
            if (mNext == mSteps.size()) {
                ++mNext;
                p.button = false;
                p.PostMouse(mouseUp, p.mouse);
                return;
            }
            p.mouse = mSteps[mNext++];
        };
    }

    HeadlessEventPump* mPump = nullptr;
    IEventPump* mOld = nullptr;
    std::vector<Point> mSteps;
    size_t mNext = 0;
    ObDrawView mView;
};

}  // namespace

TEST_F(ObRangeMarkerTracking, DraggingAnEndMovesItAndTheLevelAndSwapsPastTheOtherEnd)
{
    // The level of both ends follows the last mouse position. Dragging the low end from 50 to 180
    // passes the other end at 150, so 150 becomes vertex 0 and the dragged end vertex 1. A press
    // on the bar itself moves nothing.
    struct Case {
        const char* what;
        bool vertical;
        Point press;
        std::vector<Point> moves;
        Point end0, end1;
    } cases[] = {
        {"high end outwards, level follows", false, P(150, 100), {P(170, 90), P(200, 60)}, P(50, 60), P(200, 60)},
        {"low end past the high end", false, P(50, 100), {P(120, 100), P(180, 120)}, P(150, 120), P(180, 120)},
        {"pinned to the frame", false, P(150, 100), {P(400, 100)}, P(50, 100), P(255, 100)},
        {"vertical: the anchor stays vertex 0", true, P(50, 100), {P(180, 120)}, P(150, 120), P(180, 120)},
        {"press off the ends: nothing", false, P(100, 100), {P(180, 120)}, P(50, 100), P(150, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = RangeFromTo(50, 150, 100);
        // Set after the vertices, so the points are the same in each row and only the orientation
        // differs.
        m->SetVert(c.vertical);
        Drag(c.press, c.moves);
        m->Track(c.press, &mView, nullptr, nullptr);
        EXPECT_EQ(m->GetMacPoint(0), c.end0) << Str(m->GetMacPoint(0));
        EXPECT_EQ(m->GetMacPoint(1), c.end1) << Str(m->GetMacPoint(1));
    }
}

// ---- stored forms -----------------------------------------------------------------------

TEST(ObRangeMarkerTest, RangeXMLIsPinnedAndReadsBackHorizontalAndAnnotated)
{
    auto m = RangeFromTo(64, 192, 128);
    m->SetName(SString("CD3+"));
    m->SetXAxisName(SString("FL1-H"));
    // The orientation and the annotation flag are set away from their defaults to show that
    // neither reaches the text.
    m->SetVert(true);
    m->SetShowAnnotation(false);
    // StreamToXML returns an element the caller owns, as StreamFromXML returns an owned object
    // below. Vertices are written as fractions of the frame: 64 / 256 = 0.25, 192 / 256 = 0.75 and
    // 128 / 256 = 0.5.
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(m.get()));
    ASSERT_TRUE(e);
    const std::string text = RangeXMLText(*e);
    EXPECT_EQ(text,
              "<Range name=\"CD3+\" bounds=\"128,64,128,192\" editable=\"0\" fillColor=\"Black\" "
              "lineColor=\"Transparent\" lineArrow=\"None\" xAxisName=\"FL1-H\">\r"
              " <Polygon>\r"
              "  <Vertex x=\"0.25\" y=\"0.5\" />\r"
              "  <Vertex x=\"0.75\" y=\"0.5\" />\r"
              " </Polygon>\r"
              "</Range>\r");

    SXMLElement read;
    SStringSt source(text.c_str());
    ASSERT_TRUE(read.StreamFrom(source));
    std::unique_ptr<ObDraw> back(ObDrawFoundry::StreamFromXML(&read, nullptr));
    auto* range = dynamic_cast<ObRangeMarker*>(back.get());
    ASSERT_NE(range, nullptr);
    // The orientation isn't stored, so the original is turned back to horizontal before the two
    // are compared.
    m->SetVert(false);
    EXPECT_TRUE(range->IsEqual(m.get()));
    EXPECT_FALSE(range->GetVert());
    // The frequency preference alone is enough to show the annotation, so this proves that the
    // hidden flag did not survive the trip.
    StRangePrefs prefs({"GW_ShowGateFrequenciesOnGraphs"});
    EXPECT_TRUE(range->ShowAnnotation());
    std::unique_ptr<SXMLElement> again(ObDrawFoundry::StreamToXML(range));
    // Writing the marker that was read gives the same text again, so nothing is lost or rounded in
    // a round trip.
    EXPECT_EQ(RangeXMLText(*again), text);

    // An element with a single vertex still gives a marker with two ends.
    SXMLElement lone;
    SStringSt loneText("<Range>\r <Polygon>\r  <Vertex x=\"0.5\" y=\"0.5\" />\r </Polygon>\r</Range>\r");
    ASSERT_TRUE(lone.StreamFrom(loneText));
    std::unique_ptr<ObDraw> one(ObDrawFoundry::StreamFromXML(&lone, nullptr));
    auto* short1 = dynamic_cast<ObRangeMarker*>(one.get());
    ASSERT_NE(short1, nullptr);
    EXPECT_EQ(short1->GetNVertices(), 2);
    SInt16 lo = 0, hi = 0;
    short1->GetGateRange(lo, hi);
    // The one vertex gives 0.5 * 256 = 128; the missing end counts as 0 and, being lower, becomes
    // the low end.
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 128);
}

TEST(ObRangeMarkerTest, BinaryRoundTripLeavesTheUnstoredFlagsOut)
{
    using namespace polygontest;
    auto m = RangeFromTo(30, 90, 200);
    m->SetXAxisName(SString("FSC-A"));
    SHandleStream plain;
    m->PutSelf(&plain);
    m->SetVert(true);
    m->SetShowAnnotation(false);
    SHandleStream flagged;
    m->PutSelf(&flagged);
    // The second stream was written with both flags changed, so equal bytes show that neither is
    // stored.
    EXPECT_EQ(BytesOf(plain), BytesOf(flagged));

    // Writing left the marker at the end, so the stream is rewound first. The version must be set
    // before the constructor below reads from it.
    flagged.SetMarker(0, streamFrom_Start);
    flagged.SetVersion(125);
    ObRangeMarker back(flagged);
    // The constructor has to consume exactly what PutSelf wrote; stopping short or running over
    // would misplace whatever follows in a longer stream.
    EXPECT_EQ(flagged.GetMarker(), flagged.GetLength());
    EXPECT_EQ(back.GetType(), UInt32(kObRangeType));
    EXPECT_FALSE(back.GetVert());
    // The marker read back is horizontal, so the original is set the same way before comparing.
    m->SetVert(false);
    EXPECT_TRUE(back.IsEqual(m.get()));
    SInt16 lo = 0, hi = 0;
    back.GetGateRange(lo, hi);
    EXPECT_EQ(lo, 30);
    EXPECT_EQ(hi, 90);
}
