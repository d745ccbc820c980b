/*
 * Checks ellipse, oval, four-cornered and free polygon shapes by their coordinates, recorded
 * drawing calls, regions, handle drags and stored forms. Shapes are built from vertices either in
 * raw coordinates or in Mac coordinates, whose v runs the other way, so the setter used decides
 * which results can be compared. Drawing goes through a recorder whose entries are filtered by
 * code, leaving the moves, lines and ovals to count and compare. Regions belong to the test that
 * made them and are disposed there. The last test compares the hit test of several shapes with
 * their regions, point by point.
 */
#include "SClass/ObjectDrawing/ObEllipse.h"
#include "SClass/ObjectDrawing/ObPoly4.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDRegion.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using obtest::Only;
using obtest::R;
using obtest::Record;

namespace {

// The 100 x 50 ellipse about (150, 100), major axis horizontal.
std::unique_ptr<ObTrueEllipse> FlatEllipse(bool raw)
{
    auto e = std::make_unique<ObTrueEllipse>();
    // The vertex order matters: slots 0 and 1 are the ends of the major axis, 2 and 3 those of the
    // minor. The same numbers mean different places in the two systems: Mac v 75 to 125 is raw v
    // 131 to 181, that is 256 minus v.
    Point pts[] = {P(100, 100), P(200, 100), P(150, 125), P(150, 75)};
    if (raw)
        e->SetRawPoints(pts, 4);
    else
        e->SetMacPoints(pts, 4);
    return e;
}

// Pixels of the 256 x 256 grid inside the region.
int PixelsIn(RgnHandle rgn)
{
    int n = 0;
    // Anything of the region outside 0 to 255 is not counted, so the shape must lie wholly in the
    // grid for the count to be its area.
    for (SInt16 v = 0; v < 256; ++v)
        for (SInt16 h = 0; h < 256; ++h) n += PtInRgn(P(h, v), rgn) ? 1 : 0;
    return n;
}

TEST(ObTrueEllipseTest, MinorVerticesOfANewEllipse)
{
    // Only the major ends are given; the call fills slots 2 and 3 with a minor axis half as long.
    // For a major axis of 100 the exact ends would be (150, 125) and (150, 75).
    Point pts[4] = {P(100, 100), P(200, 100)};
    ObTrueEllipse::AddMinorVertices(pts);
    // Same v: the points change places; the single-precision right angle
    // makes both truncations fall one short of (150, 125).
    const Point expected[] = {P(200, 100), P(100, 100), P(149, 124), P(151, 76)};
    // The second minor end is the first mirrored through the centre (150, 100), so the truncation
    // error shows up with the opposite sign: 300 - 149 = 151 and 200 - 124 = 76.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pts[i], expected[i]) << i;

    Point steep[4] = {P(50, 200), P(50, 100)};
    ObTrueEllipse::AddMinorVertices(steep);
    EXPECT_EQ(steep[0], P(50, 100));  // the higher point first
    // Vertical axis: the single-precision right angle truncates both
    // coordinates of the minor end one short.
    EXPECT_EQ(steep[2], P(74, 149));
    EXPECT_EQ(steep[3], P(26, 151));  // mirrored through the centre (50, 150)
}

TEST(ObTrueEllipseTest, BoundsAndInfoAreInRawCoordinates)
{
    auto flat = FlatEllipse(true);
    // Rectangles are top, left, bottom, right while points are h, v, so the numbers change places
    // between the two.
    EXPECT_EQ(flat->GetBounds(), R(75, 100, 125, 200));
    float cx, cy, area;
    flat->GetInfo(cx, cy, area);
    EXPECT_FLOAT_EQ(cx, 150);
    EXPECT_FLOAT_EQ(cy, 100);
    // Half axes of 50 and 25 give pi * 50 * 25 = 3926.99, the area of the true ellipse and not of
    // its drawn outline.
    EXPECT_NEAR(area, 3926.99, 0.01);

    ObTrueEllipse turned;
    Point pts[] = {P(100, 100), P(200, 200), P(125, 175), P(175, 125)};
    turned.SetRawPoints(pts, 4);
    // The box is that of the curve, not of the axis ends, which span only 100 to 200. At 45
    // degrees the half extent is the root of (5000 + 1250) / 2, about 55.9, and 55 whole pixels
    // each side of 150 give 95 to 205.
    EXPECT_EQ(turned.GetBounds(), R(95, 95, 205, 205));
    turned.UpdateBounds();
    // The qualified call skips the override and reads the box kept by the base class, which shows
    // that UpdateBounds stored the computed one.
    EXPECT_EQ(turned.ObDraw::GetBounds(), R(95, 95, 205, 205));

    // Kept as designed: the bounds stay on the raw grid (v upwards) even for
    // an ellipse drawn at Mac v 75 .. 125 of the 256-pixel frame.
    EXPECT_EQ(FlatEllipse(false)->GetBounds(), R(131, 100, 181, 200));
}

TEST(ObTrueEllipseTest, OutlineHasSixtyOnePointsFromTheMajorAxisEnd)
{
    const auto entries = Only(
        Record([] { ObTrueEllipse::DrawTrueEllipse(P(150, 100), 50, 100, std::atan2(0.0f, -100.0f), nullptr); }),
        {"MT", "LT", "LP", "LE"});
    ASSERT_EQ(entries.size(), 63u);  // path, one move, 60 lines (61 = 0: no closing line), end
    EXPECT_EQ(entries.front().code, "LP");
    EXPECT_EQ(entries[1].code, "MT");
    EXPECT_EQ(entries[1].v, (std::vector<int>{100, 100}));
    // The path start and the move come first, so point n is entry n + 1. Sixty steps make 6
    // degrees each, and 15 of them make 90.
    EXPECT_EQ(entries[16].v, (std::vector<int>{150, 75}));  // point 15: a quarter round
    EXPECT_EQ(entries[61].v, (std::vector<int>{100, 100}));  // point 60 is point 0
    EXPECT_EQ(entries.back().code, "LE");

    // The rubber band of a drag from p to q is the same ellipse.
    const auto band = Only(Record([] { ObTrueEllipse::DrawDefaultEllipse(P(100, 100), P(200, 100), nullptr); }),
                           {"MT", "LT"});
    EXPECT_EQ(band.size(), 61u);
    // The path entries are filtered out here, so point n is simply entry n.
    EXPECT_EQ(band[15].v, (std::vector<int>{150, 75}));
}

TEST(ObTrueEllipseTest, DrawingListsHoldTheDistinctOutlinePoints)
{
    auto e = FlatEllipse(false);
    TSArray<Point> points;
    e->GetRawDrawingList(points);
    EXPECT_EQ(points.GetCount(), 60);
    // The list holds Mac coordinates for this ellipse: the same axis end has the raw v 156.
    EXPECT_EQ(points[0], P(100, 100));
    TSArray<PointToPoint> edges;
    e->GetDrawingList(edges);
    EXPECT_GT(edges.GetCount(), 50);
    EXPECT_LE(edges.GetCount(), 60);
    for (SInt32 i = 0; i < edges.GetCount(); ++i) {
        const PointToPoint& edge = edges[i];
        // Edges run from left to right, and vertical ones towards larger v, whichever way the
        // outline was walked.
        EXPECT_TRUE(edge.from.h < edge.to.h || (edge.from.h == edge.to.h && edge.from.v <= edge.to.v));
    }
    EXPECT_EQ(e->Center(), P(150, 100));
}

TEST(ObTrueEllipseTest, PointInEllipseByTheFoci)
{
    auto e = FlatEllipse(false);
    // The foci lie about 43.3 either side of the centre, and a point is inside while its distances
    // to them add up to no more than the major axis, 100. One pixel decides it: (150, 124) gives
    // about 99.0 and (150, 126) about 101.0.
    struct Case {
        Point p;
        bool inside;
    } cases[] = {{P(150, 124), true}, {P(199, 100), true}, {P(150, 126), false}, {P(201, 100), false},
                 {P(150, 100), true}};
    for (const Case& c : cases) EXPECT_EQ(e->IsPointInEllipse(c.p), c.inside) << c.p.h << "," << c.p.v;
}

TEST(ObTrueEllipseTest, PinnedOutlineOnlyDrawsSegmentsEndingInTheFrame)
{
    ObTrueEllipse e;
    // With the centre at h 10 and a half axis of 50, roughly 27 of the 60 points have a negative
    // h. Both limits of 20 below therefore leave room for rounding at the frame's edge.
    Point pts[] = {P(-40, 100), P(60, 100), P(10, 125), P(10, 75)};
    e.SetMacPoints(pts, 4);
    const auto entries = Only(Record([&] { e.DrawPoly(0, 0, true); }), {"MT", "LT"});
    int moves = 0, lines = 0;
    for (const auto& entry : entries) {
        if (entry.code == "MT") ++moves;
        // Moves may lie outside the frame; only the end point of a drawn line has to be within it.
        if (entry.code != "LT") continue;
        ++lines;
        EXPECT_GE(entry.v[0], 0);
        EXPECT_LT(entry.v[0], 256);
    }
    EXPECT_GT(moves, 20);  // every point left of the frame is a move
    EXPECT_GT(lines, 20);
    // Unpinned, it is one move and 60 lines.
    EXPECT_EQ(Only(Record([&] { e.DrawPoly(0, 0, false); }), {"MT"}).size(), 1u);
}

TEST(ObTrueEllipseTest, RegionOfTheSixtyOnePointOutline)
{
    auto e = FlatEllipse(true);
    RgnHandle rgn = e->MakeRegion(false, false);
    ASSERT_NE(rgn, nullptr);
    Rect box;
    GetRegionBounds(rgn, &box);
    EXPECT_EQ(box, R(75, 100, 125, 200));
    // The exact count pins the rounding of the outline: it is below the 3927 of the true ellipse,
    // so a change in the steps or the truncation can show here while the box stays the same.
    EXPECT_EQ(PixelsIn(rgn), 3742);
    // Regions include their left and top edges and exclude the right and bottom ones, hence (100,
    // 100) is in and (200, 100) out. (110, 85) lies exactly on the true curve, 0.64 + 0.36 = 1,
    // yet outside the region.
    struct Probe {
        Point p;
        bool in;
    } probes[] = {{P(100, 100), true},  {P(199, 100), true}, {P(200, 100), false}, {P(150, 76), true},
                  {P(150, 75), true},   {P(150, 74), false},  {P(150, 124), true}, {P(150, 125), false}, {P(110, 85), false},
                  {P(115, 90), true}};
    for (const Probe& p : probes) EXPECT_EQ(PtInRgn(p.p, rgn), p.in) << p.p.h << "," << p.p.v;
    DisposeRgn(rgn);

    // The computational offset moves the region.
    e->SetRawComputationalOffset(10, 5);
    rgn = e->MakeRegion(false, false);
    GetRegionBounds(rgn, &box);
    // The offset is given as h, v: 10 is added to left and right, 5 to top and bottom.
    EXPECT_EQ(box, R(80, 110, 130, 210));
    DisposeRgn(rgn);
}

TEST(ObTrueEllipseTest, AxesOutOfOrderAreNormalisedAndDegenerateOnesGiveNoArea)
{
    auto flat = FlatEllipse(true);
    RgnHandle expected = flat->MakeRegion(false, false);
    // Minor ends stored first: the same ellipse.
    ObTrueEllipse swapped;
    // Slots 0 and 1 hold the shorter axis here, so code that took them for the major axis without
    // comparing lengths would go wrong.
    Point pts[] = {P(150, 125), P(150, 75), P(100, 100), P(200, 100)};
    swapped.SetRawPoints(pts, 4);
    RgnHandle rgn = swapped.MakeRegion(false, false);
    EXPECT_TRUE(EqualRgn(rgn, expected));
    swapped.SetMacPoints(pts, 4);
    // This point is 40 from the centre along the longer axis, and the next one 30 along the
    // shorter. With the axes confused, both answers would be reversed.
    EXPECT_TRUE(swapped.IsPointInEllipse(P(190, 100)));
    EXPECT_FALSE(swapped.IsPointInEllipse(P(150, 130)));
    DisposeRgn(rgn);
    DisposeRgn(expected);

    struct Case {
        const char* what;
        Point pts[4];
    } cases[] = {
        {"no major axis", {P(50, 50), P(50, 50), P(40, 50), P(60, 50)}},
        {"no axes", {P(50, 50), P(50, 50), P(50, 50), P(50, 50)}},
        {"no minor axis", {P(10, 50), P(90, 50), P(50, 50), P(50, 50)}},
    };
    for (Case& c : cases) {
        ObTrueEllipse e;
        e.SetRawPoints(c.pts, 4);
        RgnHandle r = e.MakeRegion(false, false);
        // An ellipse without area still yields a region, an empty one rather than null, and the
        // caller has to dispose of it like any other.
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_TRUE(EmptyRgn(r)) << c.what;
        DisposeRgn(r);
        EXPECT_TRUE(Only(Record([&] { e.FrameRaw(); }), {"LT"}).empty()) << c.what;
    }
}

TEST(ObTrueEllipseTest, SetBoundsScalesAboutTheCentreAndLeavesAFlatEllipseAlone)
{
    auto e = FlatEllipse(true);
    e->SetBounds(R(75, 50, 125, 250));  // twice as wide
    // The centre stays at (150, 100) and the width goes from 100 to 200, so the left end moves
    // from 50 to 50 pixels left of the centre times two: 150 - 2 * 50 = 50. The height is
    // unchanged, and so are the minor ends.
    EXPECT_EQ(e->GetRawPoint(0), P(50, 100));
    EXPECT_EQ(e->GetRawPoint(1), P(250, 100));
    EXPECT_EQ(e->GetRawPoint(2), P(150, 125));
    EXPECT_EQ(e->ObDraw::GetBounds(), R(75, 50, 125, 250));

    ObTrueEllipse flat;
    Point pts[] = {P(10, 50), P(90, 50), P(50, 50), P(50, 50)};
    flat.SetRawPoints(pts, 4);
    // The old box has no height, so there is no vertical scale factor to work out, and all the
    // points stay as they are.
    flat.SetBounds(R(0, 0, 100, 100));
    EXPECT_EQ(flat.GetRawPoint(0), P(10, 50));
    EXPECT_EQ(flat.GetRawPoint(2), P(50, 50));
}

TEST(ObTrueEllipseTest, DraggingAHandleTurnsAndResizesWithTheLongerAxisAsMajor)
{
    // The handle number is the vertex slot, and the opposite end is mirrored through the centre:
    // 130 becomes 300 - 130 = 170. Afterwards the longer axis is back in slots 0 and 1, so a
    // dragged end can change its slot, as in the first row, where it ends up in slot 2.
    struct Case {
        const char* what;
        SInt16 handle;
        Point where;
        Point expected[4];
    } cases[] = {
        // A major end 20 from the centre: the former minor axis is the major
        // one now, and the minor axis is 40 long across it.
        {"major end inward", 0, P(130, 100), {P(150, 125), P(150, 75), P(130, 100), P(170, 100)}},
        // A minor end 60 from the centre: the dragged axis is the major one,
        // the former major axis (100) the minor.
        {"minor end outward", 2, P(150, 40), {P(150, 40), P(150, 160), P(200, 100), P(100, 100)}},
        // A major end turned by 90 degrees keeps the lengths.
        {"major end turned", 1, P(150, 50), {P(150, 50), P(150, 150), P(175, 100), P(125, 100)}},
    };
    for (const Case& c : cases) {
        auto e = FlatEllipse(false);
        e->FinishHandleDrag(c.handle, c.where);
        for (SInt32 i = 0; i < 4; ++i) EXPECT_EQ(e->GetMacPoint(i), c.expected[i]) << c.what << " " << i;
        // The stored box must equal the freshly computed one, so a finished drag has to refresh
        // it.
        EXPECT_EQ(e->ObDraw::GetBounds(), e->GetBounds()) << c.what;
    }

    // Minor ends that would coincide are pulled a pixel apart vertically.
    ObTrueEllipse thin;
    Point pts[] = {P(100, 100), P(200, 100), P(150, 100), P(150, 100)};
    thin.SetMacPoints(pts, 4);
    // Both minor ends start on the centre (150, 100), which the drag keeps. They end up at v 99
    // and 101, one pixel either side.
    thin.FinishHandleDrag(0, P(90, 100));
    EXPECT_EQ(thin.GetMacPoint(2), P(150, 99));
    EXPECT_EQ(thin.GetMacPoint(3), P(150, 101));

    // A miss changes nothing.
    auto e = FlatEllipse(false);
    e->FinishHandleDrag(-1, P(0, 0));
    EXPECT_EQ(e->GetMacPoint(0), P(100, 100));
}

TEST(ObTrueEllipseTest, HasNoArrowAndAFixedVertexCount)
{
    ObTrueEllipse e;
    UInt8 value = 0;
    // The return value tells whether the kind has the attribute at all: 0 for the arrow, 1 for the
    // line width.
    EXPECT_EQ(e.GetAttribute(kObAttrArrow, &value, false), 0);
    EXPECT_EQ(e.GetAttribute(kObAttrLineWidth, &value, false), 1);
    EXPECT_EQ(e.GetNVertices(), 4);
    EXPECT_EQ(e.GetType(), UInt32('Ttel'));
    SInt16 w, h, dash;
    e.SetLineStyle(LineStyleT{3, 3, 0, 1});
    e.GetLineOptions(w, h, dash);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(dash, 3);
}

std::unique_ptr<SXMLElement> ParseEllipseXML(const std::string& text)
{
    auto e = std::make_unique<SXMLElement>();
    SString s((text + "\r").c_str());
    // A failure is recorded but the element is still returned, because a fatal assertion can't be
    // used in a function that returns a value.
    EXPECT_TRUE(e->StreamFrom(s)) << text;
    return e;
}

std::string WithVertices(const char* name, int n)
{
    std::string text = std::string("<") + name + " bounds=\"0,0,0,0\"><Polygon>";
    // The coordinates are mere fillers; only the number of vertices counts. With n = 0 the polygon
    // element is present but empty.
    for (int i = 0; i < n; ++i) text += "<Vertex x=\"" + std::to_string(i) + "\" y=\"0.5\"/>";
    return text + "</Polygon></" + name + ">";
}

TEST(ObTrueEllipseTest, StoredShapesWithTheWrongVertexCountAreRefused)
{
    // A code of 0 means the shape must load and have the given type. In the refused rows the type
    // is unused.
    struct Case {
        const char* name;
        int vertices;
        ExceptionCode code;
        UInt32 type;
    } cases[] = {
        {"Ellipse", 4, 0, 'Ttel'},         {"Ellipse", 3, err_BadStreamData, 0},
        {"Ellipse", 0, err_BadStreamData, 0}, {"PolyRect", 4, 0, 'Tpy4'},
        {"PolyRect", 2, err_BadStreamData, 0}, {"MacEllipse", 2, 0, 'Telp'},
        {"MacEllipse", 3, err_BadStreamData, 0},
    };
    for (const Case& c : cases) {
        auto element = ParseEllipseXML(WithVertices(c.name, c.vertices));
        std::unique_ptr<ObDraw> object;
        // The object is set only if reading doesn't throw, so it stays null for the refused
        // counts.
        EXPECT_EQ(CodeOf([&] { object.reset(ObDrawFoundry::StreamFromXML(element.get(), nullptr)); }), c.code)
            << c.name << " " << c.vertices;
        if (c.code == 0) {
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->GetType(), c.type);
        }
    }

    // The binary form: a true ellipse record of three vertices.
    ObPolygon three(kObTrueEllipseType);
    // A plain polygon accepts three points while carrying the true ellipse's type, which makes it
    // possible to write a record with the wrong count.
    Point pts[] = {P(1, 1), P(2, 2), P(3, 3)};
    three.SetMacPoints(pts, 3);
    SHandleStream s;
    three.PutSelf(&s, nullptr);
    // The stream stands at its end after writing and must be rewound before the ellipse is read
    // from it.
    s.SetMarker(0, streamFrom_Start);
    s.SetVersion(200);
    EXPECT_EQ(CodeOf([&] { ObTrueEllipse bad(s); }), err_BadStreamData);
}

TEST(ObTrueEllipseTest, XMLRoundTripKeepsTheKindAndTheFourVertices)
{
    auto e = FlatEllipse(false);
    std::unique_ptr<SXMLElement> element(ObDrawFoundry::StreamToXML(e.get()));
    EXPECT_TRUE(element->GetName().IsEqual(SString("Ellipse")));
    SString text;
    // Going through text, not just the element tree, also covers the writing and parsing of the
    // vertex values.
    element->StreamTo(text);
    SXMLElement read;
    ASSERT_TRUE(read.StreamFrom(text));
    std::unique_ptr<ObDraw> back(ObDrawFoundry::StreamFromXML(&read, nullptr));
    // The cast fails for a plain polygon with the same four points, so this checks the class that
    // was created, not only the data.
    auto* ellipse = dynamic_cast<ObTrueEllipse*>(back.get());
    ASSERT_NE(ellipse, nullptr);
    for (SInt32 i = 0; i < 4; ++i) EXPECT_EQ(ellipse->GetMacPoint(i), e->GetMacPoint(i)) << i;
}

TEST(ObEllipseTest, OvalOfTwoCornersInAnyOrder)
{
    ObEllipse oval;
    Point pts[] = {P(60, 40), P(20, 10)};
    oval.SetMacPoints(pts, 2);
    EXPECT_EQ(oval.GetNVertices(), 2);
    EXPECT_EQ(oval.GetType(), UInt32('Telp'));
    const auto framed = Only(Record([&] { oval.DrawPoly(0, 0, true); }), {"OF"});
    ASSERT_EQ(framed.size(), 1u);
    // The oval is recorded as top, left, bottom, right, sorted although the lower right corner was
    // given first.
    EXPECT_EQ(framed[0].v, (std::vector<int>{10, 20, 40, 60}));
    // Never clipped to the frame.
    Point outside[] = {P(-20, -10), P(20, 10)};
    oval.SetMacPoints(outside, 2);
    // The offset of 5 is added to each side: -10 and -20 become -5 and -15, 10 and 20 become 15
    // and 25. The whole oval is drawn although the pinning argument is true.
    EXPECT_EQ(Only(Record([&] { oval.DrawPoly(5, 5, true); }), {"OF"})[0].v, (std::vector<int>{-5, -15, 15, 25}));

    // The raw region is the oval of the raw corners.
    Point raw[] = {P(100, 50), P(20, 10)};
    oval.SetRawPoints(raw, 2);
    RgnHandle rgn = oval.MakeRegion(false, false);
    RgnHandle expected = NewRgn();
    SetRegion(expected, QDRegion::FromOval(R(10, 20, 50, 100)));
    EXPECT_TRUE(EqualRgn(rgn, expected));
    DisposeRgn(rgn);
    DisposeRgn(expected);

    // Coinciding corners: an oval without area.
    Point same[] = {P(40, 40), P(40, 40)};
    oval.SetRawPoints(same, 2);
    rgn = oval.MakeRegion(false, false);
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(EmptyRgn(rgn));
    DisposeRgn(rgn);
}

TEST(ObEllipseTest, AReleasedOvalIsAtLeastFourPixelsEachWay)
{
    ObEllipse oval;
    Point pts[] = {P(20, 10), P(60, 40)};
    oval.SetMacPoints(pts, 2);
    // Corner 0 was the top left one. Releasing it also reorders the stored corners to bottom left
    // and top right, so the next drag of corner 0 moves the bottom left.
    oval.FinishCornerDrag(0, P(30, 15));
    EXPECT_EQ(oval.GetMacPoint(0), P(30, 40));  // bottom-left
    EXPECT_EQ(oval.GetMacPoint(1), P(60, 15));  // top-right
    // Two pixels wide: the second corner goes 4 right of the first.
    oval.FinishCornerDrag(0, P(58, 20));
    EXPECT_EQ(oval.GetMacPoint(0), P(58, 20));
    // The other corner was at h 60, only 2 from 58, and is pushed to 58 + 4 = 62. The height is 20
    // - 15 = 5, enough already, so v stays.
    EXPECT_EQ(oval.GetMacPoint(1), P(62, 15));
}

TEST(ObPoly4Test, BuiltFromTwoCornersOrFourPointsWhileItIsARectangle)
{
    ObPoly4 quad;
    Point two[] = {P(10, 20), P(50, 60)};
    quad.SetVertices(two, 2);
    // Two corners are expanded to four stored vertices; the qualified call reads the polygon's own
    // count past any override.
    EXPECT_EQ(quad.ObPolygon::GetNVertices(), 4);
    EXPECT_EQ(quad.GetNVertices(), 4);
    EXPECT_EQ(quad.GetBounds(), R(20, 10, 60, 50));

    Point three[] = {P(1, 1), P(2, 2), P(3, 3)};
    // Three points can't make the rectangle. The call throws, and the checks after it show that
    // the earlier vertices and box survive.
    EXPECT_EQ(CodeOf([&] { quad.SetVertices(three, 3); }), 9932);
    EXPECT_EQ(quad.ObPolygon::GetNVertices(), 4);
    EXPECT_EQ(quad.GetBounds(), R(20, 10, 60, 50));

    // A free polygon now: any count.
    quad.SetType(static_cast<SInt32>(kObPolygonType));
    Point five[] = {P(1, 1), P(9, 1), P(9, 9), P(5, 12), P(1, 9)};
    quad.SetVertices(five, 5);
    EXPECT_EQ(quad.GetNVertices(), 5);
    EXPECT_EQ(quad.GetBounds(), R(1, 1, 12, 9));
}

}  // namespace

// Hit tests reject far points before building a region; the answer must stay
// the region's everywhere, also where a turned ellipse reaches past the box
// of its axis ends, and for shapes moved by a computational offset.
TEST(ObPolygonHitTest, HitAgreesWithTheFramedRegionAroundEachShape)
{
    auto turned = std::make_unique<ObTrueEllipse>();
    // The half axes are about 70.7 and 21.2, so the curve reaches about 52 from the centre (110,
    // 110), while the axis ends reach only 50. A quick rejection by the box of the ends would lose
    // those pixels.
    Point axes[] = {P(60, 60), P(160, 160), P(125, 95), P(95, 125)};  // 45 degrees, thin
    turned->SetMacPoints(axes, 4);
    auto wide = std::make_unique<ObTrueEllipse>();
    Point wideAxes[] = {P(40, 110), P(180, 90), P(112, 160), P(108, 40)};  // nearly a circle, tilted
    wide->SetMacPoints(wideAxes, 4);
    auto oval = std::make_unique<ObEllipse>();
    Point corners[] = {P(70, 80), P(190, 140)};
    oval->SetMacPoints(corners, 2);
    auto concave = std::make_unique<ObPolygon>();
    Point zigzag[] = {P(30, 30), P(200, 40), P(90, 90), P(210, 200), P(20, 180)};
    concave->SetMacPoints(zigzag, 5);
    auto moved = std::make_unique<ObPolygon>();
    Point tri[] = {P(50, 50), P(120, 60), P(70, 140)};
    moved->SetMacPoints(tri, 3);
    moved->Move(37, -21);

    struct Case {
        const char* name;
        // Borrowed from the unique pointers above, which outlive the loop.
        ObPolygon* shape;
    };
    for (const Case& c : {Case{"turned", turned.get()}, Case{"wide", wide.get()}, Case{"oval", oval.get()},
                          Case{"concave", concave.get()}, Case{"moved", moved.get()}}) {
        SCOPED_TRACE(c.name);
        c.shape->Select(false);
        RgnHandle rgn = c.shape->MakeRegion(true, false);
        ASSERT_NE(rgn, nullptr);
        int inside = 0, mismatches = 0;
        // The scan starts at -10 so that points outside the frame, with negative coordinates, are
        // tested as well.
        for (SInt16 v = -10; v < 250; ++v)
            for (SInt16 h = -10; h < 250; ++h) {
                const bool expected = PtInRgn(P(h, v), rgn);
                inside += expected ? 1 : 0;
                // The counter goes up only on a disagreement, since the second operand is then
                // evaluated. The first three are reported in detail, while all of them count
                // towards the check below.
                if (c.shape->Hit(P(h, v)) != expected && ++mismatches <= 3)
                    ADD_FAILURE() << "at " << h << "," << v << " region says " << expected;
            }
        // Guards against an empty test: with an empty region and a hit test that always says no,
        // there would be no mismatches either.
        EXPECT_GT(inside, 500);
        EXPECT_EQ(mismatches, 0);
        DisposeRgn(rgn);
    }
}
