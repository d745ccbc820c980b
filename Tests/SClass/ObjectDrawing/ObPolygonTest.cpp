/*
 * Checks ObPolygon from construction to storage: colours, annotation placement, clipping to the
 * frame, centroid and area, transposing, regions, hit testing, the binary and XML forms and the
 * preferences it reads. Points come in two systems: raw points on a 256-unit scale with v growing
 * upward, and Mac points in pixels of the polygon's frame with v growing downward, so the frame
 * size of a test decides the numbers expected. Small helpers build a polygon from either kind and
 * take it to XML text and back. Several tests carry one polygon through successive changes, so
 * their steps cannot be reordered freely.
 */
#include "SClass/ObjectDrawing/ObPolygon.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDRegion.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/SClass/ObjectDrawing/ObPolygonTestSupport.h"
#include "Tests/Support/ServiceDoubles.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace polygontest;

namespace {

bool Same(Point a, Point b) { return a.h == b.h && a.v == b.v; }

// A polygon on a frame of the given size with the given Mac vertices.
std::unique_ptr<ObPolygon> PolygonOf(SDimension16 frame, const std::vector<Point>& pts)
{
    auto p = std::make_unique<ObPolygon>(SInt32(kObPolygonType), frame);
    // The array handed over is a copy, so the caller's const points cannot be altered.
    std::vector<Point> copy = pts;
    p->SetVertices(copy.data(), SInt32(copy.size()));
    return p;
}

// Uses the default constructor, so the polygon starts without vertices and gets no frame size
// here; a test that needs frame pixels sets one itself, as TransposeAndDisplayable does.
std::unique_ptr<ObPolygon> RawPolygon(const std::vector<Point>& raw)
{
    auto p = std::make_unique<ObPolygon>();
    std::vector<Point> copy = raw;
    p->SetRawPoints(copy.data(), SInt32(copy.size()));
    return p;
}

// The unique_ptr takes over the element that the foundry made. The length is passed along with the
// data, so the text is compared whole, line ends included.
std::string XMLOf(ObPolygon& p)
{
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&p));
    SString out;
    e->StreamTo(out);
    return std::string(out.Data(), size_t(out.Length()));
}

// Returns null when the parser refuses the text, so callers check for that before they use the
// element. The text is closed with a carriage return, the line end of the written form as well.
std::unique_ptr<SXMLElement> ParseXML(const std::string& text)
{
    auto e = std::make_unique<SXMLElement>();
    const std::string ended = text + "\r";
    SString s(ended.data(), SInt32(ended.size()));
    if (!e->StreamFrom(s))
        return nullptr;
    return e;
}

}  // namespace

TEST(ObPolygon, ConstructionAndCopies)
{
    ObPolygon plain;
    EXPECT_EQ(plain.GetType(), kObPolygonType);
    EXPECT_EQ(plain.GetNVertices(), 0);
    EXPECT_FALSE(plain.ColorDefined());   // both colours are "no fill"
    EXPECT_FALSE(plain.GetSelect());

    // Given a type and a frame, the polygon starts selected and with two vertices, both at the
    // lower left corner: on a frame 200 high that is Mac v 200.
    ObPolygon gate(SInt32(kObPolygonType), SDimension16{300, 200});
    ASSERT_EQ(gate.GetNVertices(), 2);
    EXPECT_TRUE(gate.GetSelect());
    for (SInt32 i = 0; i < 2; ++i)
        EXPECT_TRUE(Same(gate.GetMacPoint(i), P(0, 200))) << Str(gate.GetMacPoint(i));

    FPolygonGate owner;
    gate.SetGate(&owner);
    gate.SetAnnotationOffset(P(30, -10));
    gate.SetAnnotatable(false);
    RGBColor red{65535, 0, 0};
    gate.SetColor(red);
    // The copy takes over the colour, the frame, the offset and the annotatable flag but not the
    // gate, so code that copies a polygon has to set the gate again.
    ObPolygon copy(gate);
    EXPECT_EQ(copy.GetGate(), nullptr);
    EXPECT_TRUE(Same(copy.GetStoredAnnotationOffset(), gate.GetStoredAnnotationOffset()));
    EXPECT_TRUE(copy.ColorDefined());
    SDimension16 f;
    copy.PointSet().GetFrameSize(f);
    EXPECT_EQ(f.width, 300);
    Rect box;
    EXPECT_FALSE(copy.PointInAnnotation(SDimension16{300, 200}, P(0, 0), box));   // not annotatable
}

TEST(ObPolygon, ColourDefinition)
{
    const RGBColor none = gColorOfNoFill, blue{0, 0, 65535};
    struct Case {
        RGBColor fill, line;
        bool defined;
    };
    // One colour other than "no fill" is enough to count as defined, whether it is the fill or the
    // line.
    const Case cases[] = {{none, none, false}, {blue, none, true}, {none, blue, true}, {blue, blue, true}};
    for (const Case& c : cases) {
        ObPolygon p;
        p.SetFillColor(c.fill);
        p.SetLineColor(c.line);
        EXPECT_EQ(p.ColorDefined(), c.defined);
    }
    ObPolygon p;
    RGBColor c = none;
    p.SetFillColor(blue);
    // SetColor replaces both colours: the blue fill set just before is gone, so nothing is defined
    // any more.
    p.SetColor(c);
    EXPECT_FALSE(p.ColorDefined());
    p.SetColor(c = blue);
    EXPECT_TRUE(p.ColorDefined());
    p.UndefineColor();
    EXPECT_FALSE(p.ColorDefined());
}

TEST(ObPolygon, AnnotationOffsets)
{
    auto p = PolygonOf(SDimension16{512, 256}, {P(100, 100), P(200, 100), P(200, 150), P(100, 150)});
    // The stored offset is in 256ths of the frame: 30 pixels on a width of 512 are 15, while -10
    // on a height of 256 stays -10. GetAnnotationOffset scales back to the polygon's own frame.
    p->SetAnnotationOffset(P(30, -10));
    EXPECT_TRUE(Same(p->GetStoredAnnotationOffset(), P(15, -10)));
    EXPECT_TRUE(Same(p->GetAnnotationOffset(), P(30, -10)));
    EXPECT_FALSE(p->NoAnnotationOffset());
    p->ResetAnnotationOffset();
    EXPECT_TRUE(p->NoAnnotationOffset());

    // The nine positions around a 100 x 50 object on a 256 frame.
    auto q = PolygonOf(SDimension16{256, 256}, {P(50, 50), P(150, 50), P(150, 100), P(50, 100)});
    // Positions run row by row: 0 is (-70, -34), 4 is no offset and 8 is (70, 34). The steps are
    // larger than half the object, 50 and 25, so the outer positions put the centre of the
    // annotation past its edges.
    const Point expected[9] = {P(-70, -34), P(0, -34), P(70, -34), P(-70, 0), P(0, 0),
                               P(70, 0),    P(-70, 34), P(0, 34),  P(70, 34)};
    for (SInt32 pos = 0; pos < 9; ++pos) {
        q->SetAnnotationPosition(pos);
        EXPECT_TRUE(Same(q->GetAnnotationOffset(), expected[pos])) << pos << " " << Str(q->GetAnnotationOffset());
    }
    // A position outside 0..8 clears the offset, here the one left by position 8.
    q->SetAnnotationPosition(42);
    EXPECT_TRUE(q->NoAnnotationOffset());

    // The first move leaves the default place by half the box.
    struct Move {
        SInt16 dh;
        SInt16 expectedH;
    };
    // From no offset, a move of more than 5 pixels gains 10 in its own direction: 12 gives 22 and
    // -12 gives -22, while 5 stays 5.
    const Move moves[] = {{12, 22}, {3, 3}, {-12, -22}, {5, 5}, {6, 16}};
    for (const Move& m : moves) {
        // Without this reset the second move would start from an existing offset and get no extra
        // step.
        q->ResetAnnotationOffset();
        q->MoveAnnotationOffset(SDimension16{256, 256}, m.dh, 0);
        EXPECT_EQ(q->GetAnnotationOffset().h, m.expectedH) << m.dh;
        EXPECT_EQ(q->GetAnnotationOffset().v, 0);
    }
    // Later moves are plain, scaled from the shown size.
    q->MoveAnnotationOffset(SDimension16{512, 512}, 10, 10);
    EXPECT_TRUE(Same(q->GetAnnotationOffset(), P(21, 5)));
}

TEST(ObPolygon, AnnotationPlacement)
{
    const SDimension16 frame{256, 256};
    struct Case {
        const char* what;
        std::vector<Point> pts;
        Point pos;
        SInt16 justification;
    };
    // The label is 20 by 12. For the inner square the centre (120, 120) less half the label gives
    // (110, 114). At the left edge the centre is at 5, so the label would start at -5 and is moved
    // to the margin of 2. Justification is 0 for left, -1 for right and 1 for centred.
    const Case cases[] = {
        {"top-left quadrant", {P(-100, -100), P(128, -100), P(128, 128), P(-100, 128)}, P(2, 2), 0},
        {"top-right quadrant", {P(128, -100), P(400, -100), P(400, 128), P(128, 128)}, P(256 - 2 - 20, 2), -1},
        {"bottom-right", {P(128, 128), P(400, 128), P(400, 400), P(128, 400)}, P(234, 256 - 2 - 12), -1},
        {"bottom-left", {P(-100, 128), P(128, 128), P(128, 400), P(-100, 400)}, P(4, 242), 0},
        // Away from the corners: centred on the bounds' centre.
        {"inner square", {P(100, 100), P(140, 100), P(140, 140), P(100, 140)}, P(110, 114), 1},
        // Near the left edge: pushed inside and left-justified.
        {"left edge", {P(0, 100), P(10, 100), P(10, 140), P(0, 140)}, P(2, 114), 0},
    };
    for (const Case& c : cases) {
        auto p = PolygonOf(frame, c.pts);
        Point pos;
        // 9 is none of the expected justifications, so a call that leaves j alone fails.
        SInt16 j = 9;
        p->GetAnnotationPosition(pos, j, 20, 12);
        EXPECT_TRUE(Same(pos, c.pos)) << c.what << " " << Str(pos);
        EXPECT_EQ(j, c.justification) << c.what;
    }

    // With an offset to the right, the box starts at the displaced centre.
    auto p = PolygonOf(frame, cases[4].pts);
    // The centre 120 moved by 40 is 160, and the label starts there, not at 150 as a centred one
    // would.
    p->SetAnnotationOffset(P(40, 0));
    Point pos;
    SInt16 j;
    p->GetAnnotationPosition(pos, j, 20, 12);
    EXPECT_TRUE(Same(pos, P(160, 114))) << Str(pos);
    Rect box;
    // On a view twice the size of the frame the box doubles: 160 becomes 320, 114 becomes 228, and
    // 20 by 12 becomes 40 by 24. The second point, at h 300, lies to the left of it.
    EXPECT_TRUE(p->PointInAnnotation(SDimension16{512, 512}, P(330, 235), box));
    EXPECT_EQ(box.left, 320);
    EXPECT_EQ(box.top, 228);
    EXPECT_EQ(box.right, 360);
    EXPECT_EQ(box.bottom, 252);
    EXPECT_FALSE(p->PointInAnnotation(SDimension16{512, 512}, P(300, 235), box));
}

TEST(ObPolygon, PinnedSegments)
{
    ObPolygon p(SInt32(kObPolygonType), SDimension16{256, 256});
    EXPECT_TRUE(Same(p.FindPinnedPoint(P(-7, 400)), P(0, 255)));
    // Without a crossing the answer is (15000, 15000), far outside 0..255, so it cannot be taken
    // for a point on the frame. These segments run parallel to an axis, where a slope formula
    // could divide by zero.
    EXPECT_TRUE(Same(p.FindIntersection(P(0, 5), P(10, 5), 0, 0), P(15000, 15000)));
    EXPECT_TRUE(Same(p.FindIntersection(P(5, 0), P(5, 10), 2, 0), P(15000, 15000)));
    struct Case {
        const char* what;
        Point a, b;
        bool visible;
        Point out1, out2;
    };
    // The outputs keep the order of the inputs, as the reversed case shows: the point standing for
    // a comes first. An end that is already inside is passed on unchanged.
    const Case cases[] = {
        {"inside", P(10, 10), P(100, 200), true, P(10, 10), P(100, 200)},
        {"outside, not crossing", P(-50, 10), P(-10, 300), false, {}, {}},
        {"across the whole frame", P(-100, 128), P(400, 128), true, P(0, 128), P(255, 128)},
        {"across, reversed", P(400, 128), P(-100, 128), true, P(255, 128), P(0, 128)},
        {"leaves at the right", P(128, 50), P(300, 50), true, P(128, 50), P(255, 50)},
        {"enters from the top", P(60, -60), P(60, 60), true, P(60, 0), P(60, 60)},
        {"diagonal across", P(-10, -10), P(300, 300), true, P(0, 0), P(255, 255)},
    };
    for (const Case& c : cases) {
        Point o1{}, o2{};
        const bool visible = p.GetPinned(c.a, c.b, o1, o2);
        EXPECT_EQ(visible, c.visible) << c.what;
        // For a segment that is not visible only the result counts; the output points are not
        // looked at.
        if (visible && c.visible) {
            EXPECT_TRUE(Same(o1, c.out1)) << c.what << " " << Str(o1);
            EXPECT_TRUE(Same(o2, c.out2)) << c.what << " " << Str(o2);
        }
    }
}

TEST(ObPolygon, CentroidAndArea)
{
    struct Case {
        const char* what;
        std::vector<Point> raw;
        float cx, cy, area;
    };
    // The area is positive whichever way the outline runs. Two vertices are a range: the centroid
    // is their middle, (50 + 20) / 2 = 35, and the area is their distance, 30.
    const Case cases[] = {
        {"square", {P(0, 0), P(0, 10), P(10, 10), P(10, 0)}, 5, 5, 100},
        {"square, other direction", {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 5, 5, 100},
        {"range", {P(50, 0), P(20, 0)}, 35, 0, 30},
        {"triangle", {P(0, 0), P(30, 0), P(0, 30)}, 10, 10, 450},
        // No area: the vertex mean, never a division by zero.
        {"collinear", {P(0, 0), P(10, 10), P(20, 20)}, 10, 10, 0},
        {"one point thrice", {P(7, 9), P(7, 9), P(7, 9)}, 7, 9, 0},
    };
    for (const Case& c : cases) {
        auto p = RawPolygon(c.raw);
        // Set to -1, which no case expects, so that an output left unwritten shows up.
        float cx = -1, cy = -1, area = -1;
        p->GetInfo(cx, cy, area);
        EXPECT_FLOAT_EQ(cx, c.cx) << c.what;
        EXPECT_FLOAT_EQ(cy, c.cy) << c.what;
        EXPECT_FLOAT_EQ(area, c.area) << c.what;
        EXPECT_TRUE(std::isfinite(cx) && std::isfinite(cy)) << c.what;
    }
    ObPolygon empty;
    float cx = -1, cy = -1, area = -1;
    empty.GetInfo(cx, cy, area);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(area, 0);
    // The computational offset counts.
    auto moved = RawPolygon({P(0, 0), P(0, 10), P(10, 10), P(10, 0)});
    // The centroid (5, 5) shifted by (3, -2) is (8, 3).
    moved->SetRawComputationalOffset(3, -2);
    moved->GetInfo(cx, cy, area);
    EXPECT_FLOAT_EQ(cx, 8);
    EXPECT_FLOAT_EQ(cy, 3);
}

TEST(ObPolygon, Equality)
{
    auto a = RawPolygon({P(0, 0), P(0, 10), P(10, 10)});
    auto b = RawPolygon({P(0, 0), P(0, 10), P(10, 10)});
    a->SetXAxisName(SString("FSC"));
    b->SetXAxisName(SString("FSC"));
    EXPECT_TRUE(a->IsEqual(b.get()));
    // Case matters in this comparison, unlike in Displayable, where "fsc" matches "FSC".
    b->SetXAxisName(SString("fsc"));
    EXPECT_FALSE(a->IsEqual(b.get()));
    b->SetXAxisName(SString("FSC"));
    // One coordinate of one vertex differs by 1, which is enough to make the polygons unequal. The
    // temporary array lives only to the end of this statement.
    b->SetRawPoints(std::vector<Point>{P(0, 0), P(0, 10), P(10, 11)}.data(), 3);
    EXPECT_FALSE(a->IsEqual(b.get()));
    EXPECT_FALSE(a->IsEqual(nullptr));
    auto c = RawPolygon({P(0, 0), P(0, 10)});
    EXPECT_FALSE(a->IsEqual(c.get()));
}

TEST(ObPolygon, TransposeAndDisplayable)
{
    FPolygonGate gate;
    auto p = RawPolygon({P(10, 20), P(30, 40), P(50, 5)});
    p->SetGate(&gate);
    p->SetXAxisName(SString("FSC"));
    p->SetYAxisName(SString("SSC"));
    // RawPolygon sets no frame, and the offset is scaled by it: at 256 by 256 the pixels (6, -4)
    // are stored unchanged.
    p->PointSet().SetFrameSize(SDimension16{256, 256});
    p->SetAnnotationOffset(P(6, -4));

    struct Case {
        const char* x;
        const char* y;
        bool displayable;
        bool transposed;
    };
    // Displayable can change the polygon: when the graph shows the same two parameters swapped,
    // the polygon is transposed to fit and the answer is true. That is why each case works on a
    // new copy.
    const Case cases[] = {
        {"FSC", "SSC", true, false},
        {"fsc", "ssc", true, false},
        {"SSC", "FSC", true, true},
        {"FSC", "CD4", false, false},
    };
    for (const Case& c : cases) {
        auto q = std::make_unique<ObPolygon>(*p);
        q->SetGate(&gate);
        GraphSpec spec;
        spec.SetXAxisName(SString(c.x));
        spec.SetYAxisName(SString(c.y));
        EXPECT_EQ(q->Displayable(&spec), c.displayable) << c.x << "," << c.y;
        SString x;
        q->GetXAxisName(x);
        EXPECT_EQ(x.IsEqual(SString("SSC")), c.transposed) << c.x << "," << c.y;
        if (c.transposed) {
            // Raw points swap h and v. The offset (6, -4) becomes (4, -6), swapped and with both
            // signs turned, because its v grows downward while raw v grows upward.
            EXPECT_TRUE(Same(q->GetRawPoint(0), P(20, 10)));
            EXPECT_TRUE(Same(q->GetStoredAnnotationOffset(), P(4, -6)));
        }
        q->SetGate(nullptr);
    }

    // A referential gate's "x<TAB>y" lines change places with the axes.
    struct Text {
        const char* before;
        const char* after;
    };
    const Text texts[] = {
        {"a\tb", "a\tb"},   // one line: left alone
        {"a\tb\rc\td\re\tf\r", "b\ta\rd\tc\rf\te\r"},
        {"a\tb\tc\rd\te\tf\r", "a\tb\tc\rd\te\tf\r"},   // three columns: left alone
    };
    // The same polygon is transposed each time, so its points and axis names flip back and forth.
    // The text is set anew in each round and is the only thing checked.
    for (const Text& t : texts) {
        gate.SetReferentialQYML(SString(t.before));
        p->Transpose();
        SString text;
        gate.GetReferentialQYML(text);
        EXPECT_EQ(std::string(text.Data(), size_t(text.Length())), t.after) << t.before;
    }
    p->SetGate(nullptr);
}

TEST(ObPolygon, RawRegionIsTheEvenOddOutline)
{
    // The gate engine tests channel pairs against this region: it must be
    // the platform's polygon rule on the offset raw points.
    const std::vector<std::vector<Point>> shapes = {
        {P(10, 30), P(20, 30), P(20, 40), P(10, 40)},
        {P(0, 0), P(255, 0), P(0, 255)},
        {P(20, 20), P(200, 20), P(200, 200), P(110, 60), P(20, 200)},   // concave
        {P(-40, -40), P(300, -40), P(300, 128), P(-40, 128)},           // past 0..255
        {P(50, 50), P(150, 150), P(150, 50), P(50, 150)},                // self-crossing
    };
    for (const auto& raw : shapes) {
        auto p = RawPolygon(raw);
        p->SetRawComputationalOffset(5, -3);
        // The computational offset has to be in the region already, so the expected one is built
        // from the offset points read back from the polygon, not from the table.
        RgnHandle rgn = p->MakeRegion(false, true);
        ASSERT_NE(rgn, nullptr);
        // Raw points read back truncated toward zero (-40 as -39).
        std::vector<Point> moved;
        for (SInt32 i = 0; i < p->GetNVertices(); ++i)
            moved.push_back(p->GetOffsetRawPoint(i));
        const QDRegion expected = QDRegion::FromPolygon(moved.data(), SInt32(moved.size()));
        EXPECT_TRUE(RegionOf(rgn) == expected) << Str(raw[1]);
        // The region belongs to the caller, who has to dispose of it; that holds for the empty one
        // below too.
        DisposeRgn(rgn);
    }
    auto square = RawPolygon(shapes[0]);
    RgnHandle rgn = square->MakeRegion(false, false);
    // Left and top edges belong to the region, right and bottom edges do not: 10 by 10 gives an
    // area of 100, (10, 30) is in and (20, 35) is out.
    EXPECT_EQ(RegionOf(rgn).Area(), 100);
    EXPECT_TRUE(PtInRgn(P(10, 30), rgn));
    EXPECT_FALSE(PtInRgn(P(20, 35), rgn));
    DisposeRgn(rgn);

    ObPolygon empty;
    // A polygon without vertices gives an empty region, not null, so a caller can test points
    // against it without a special case.
    rgn = empty.MakeRegion(false, false);
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(EmptyRgn(rgn));
    DisposeRgn(rgn);
}

TEST(ObPolygon, HitsAndHandles)
{
    auto p = PolygonOf(SDimension16{256, 256}, {P(50, 50), P(150, 50), P(150, 150), P(50, 150)});
    p->Select(false);
    struct Case {
        Point where;
        bool selected;
        SInt16 handle;
    };
    // 1 to 4 are the vertices, 5 is the body and 0 is a miss. A vertex is still hit 2 pixels off
    // in both directions, as at (48, 48), but not 3 off, as at (47, 47).
    const Case cases[] = {
        {P(100, 100), false, 5},
        {P(200, 100), false, 0},
        {P(52, 48), false, 1},     // a vertex handle, 2 pixels off
        {P(48, 48), true, 1},      // outside the body but on the selected handle
        {P(47, 47), true, 0},
    };
    for (const Case& c : cases) {
        p->Select(c.selected);
        EXPECT_EQ(p->PtInDrawObjectHandle(c.where), c.handle) << Str(c.where);
    }
    // A handle outside the body hits only while the object is selected.
    p->Select(false);
    EXPECT_FALSE(p->Hit(P(48, 48)));
    p->Select(true);
    EXPECT_TRUE(p->Hit(P(48, 48)));
    // The vertices of a referential gate cannot be grabbed.
    FPolygonGate gate;
    gate.SetReferentialQYML(SString("a\tb\r"));
    p->SetGate(&gate);
    p->Select(false);
    // The point is 2 pixels from vertex 1, yet it counts as the body, 5.
    EXPECT_EQ(p->PtInDrawObjectHandle(P(52, 52)), 5);
    p->SetGate(nullptr);
}

TEST(ObPolygon, GeometryKeepsTheBounds)
{
    auto p = PolygonOf(SDimension16{512, 256}, {P(10, 20), P(110, 20), P(60, 120)});
    Rect b = p->GetBounds();
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.right, 110);
    EXPECT_EQ(b.bottom, 120);
    p->Move(5, 6);
    b = p->GetBounds();
    EXPECT_EQ(b.left, 15);
    EXPECT_EQ(b.bottom, 126);
    p->MoveUnscaledMac(10, 10);   // 20 x 10 frame pixels on 512 x 256
    b = p->GetBounds();
    EXPECT_EQ(b.left, 35);
    EXPECT_EQ(b.top, 36);
    // 35 on a width of 512 is 17.5 on 256, and the bounds drop the fraction.
    p->ChangePolyFrameSize(SDimension16{256, 256});
    b = p->GetBounds();
    EXPECT_EQ(b.left, 17);

    TSArray<PointToPoint> edges;
    auto sq = PolygonOf(SDimension16{256, 256}, {P(50, 50), P(150, 50), P(150, 150), P(50, 150)});
    sq->GetDrawingList(edges);
    sq->GetDrawingList(edges);   // the same edges are not added twice
    // Four vertices give four edges, the closing one included. That one runs from (50, 150) to
    // (50, 50) in the outline but is stored the other way round; a fixed direction lets an edge be
    // recognised whichever way it is travelled.
    ASSERT_EQ(edges.GetCount(), 4);
    EXPECT_TRUE(Same(edges[3].from, P(50, 50)));   // the smaller h comes first
    EXPECT_TRUE(Same(edges[3].to, P(50, 150)));
    TSArray<Point> raw;
    sq->GetRawDrawingList(raw);
    EXPECT_EQ(raw.GetCount(), 4);

    // Vertex snapshots restore the outline.
    Handle snap = sq->GetVertexInfo();
    sq->Move(30, 0);
    sq->SetVertexInfo(snap);
    EXPECT_TRUE(Same(sq->GetMacPoint(0), P(50, 50)));
    SMemoryManager::MyDisposeHandle(snap);

    // A pending drag becomes permanent.
    sq->SetRawComputationalOffset(10, 0);
    // The offset of 10 goes into the vertices, 50 to 60, and is then set to zero; left in place it
    // would count twice.
    sq->PrepareForDrag();
    EXPECT_TRUE(Same(sq->GetMacPoint(0), P(60, 50)));
    SInt16 h, v;
    sq->GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, 0);
}

TEST(ObPolygon, BinaryForm)
{
    ObPolygon p;
    p.SetName(SString("A"));
    p.SetXAxisName(SString("FSC"));
    p.SetYAxisName(SString("SSC"));
    p.SetMaskBit(3);
    p.SetNegation(true);
    const FloatPoint pts[1] = {{0.25f, 0.5f}};
    p.SetScalePoints(pts, 1, true);
    p.SetAnnotationOffset(P(2, -1));
    SHandleStream s;
    s.SetVersion(125);
    p.PutSelf(&s, nullptr);
    const Bytes form = {
        'T', 'p', 'o', 'l', 'A', 13,                    // type, name
        0, 0, 0, 0, 0, 0, 0, 0,                         // bounds
        0x00, 0x02, 0x00, 0x00,                         // flags: negated
        0, 3,                                           // gate bit
        0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,             // fill and line: no fill
        1, 1, 0, 0,                                     // line style
        'F', 'S', 'C', 9, 'S', 'S', 'C', 13,            // axis names
        0, 0, 0, 1, 0x3E, 0x80, 0, 0, 0x3F, 0, 0, 0,    // one vertex (0.25, 0.5)
        0, 0, 0, 0,                                     // raw offset
        0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0,             // scalers
        0,                                              // colorDefined
        0xFF, 0xFF, 0x00, 0x02,                         // annotation offset v, h
    };
    // The whole stream is compared, so a change to the order or width of a field fails here even
    // if writing and reading still agree with each other.
    EXPECT_EQ(BytesOf(s), form);

    struct Version {
        SInt32 version;
        Point offset;
    };
    // The same bytes are read under several version numbers. At 35 the annotation offset is not
    // taken from the stream and stays zero, while the name, the vertices and the flags still come
    // through.
    const Version versions[] = {{125, P(2, -1)}, {107, P(2, -1)}, {106, P(2, -1)}, {35, P(0, 0)}};
    for (const Version& ver : versions) {
        SHandleStream in = StreamOf(form, ver.version);
        ObPolygon back(in);
        EXPECT_TRUE(back.IsEqual(&p)) << ver.version;
        EXPECT_TRUE(back.GetNegation());
        EXPECT_EQ(back.GetMaskBit(), 3);
        EXPECT_TRUE(Same(back.GetStoredAnnotationOffset(), ver.offset)) << ver.version;
    }
    // A damaged vertex count is refused.
    Bytes bad = form;
    // Byte 46 is the third of the four bytes of the vertex count, 44 to 47, so the count becomes
    // 0x7F01, or 32513, while the stream holds one vertex.
    bad[46] = 0x7F;
    SHandleStream b = StreamOf(bad, 125);
    EXPECT_THROW(ObPolygon broken(b), LException);
}

TEST(ObPolygon, XMLForm)
{
    ObPolygon p;
    p.SetName(SString("G"));
    const FloatPoint pts[2] = {{0.25f, 0.5f}, {100.0f, -2.5f}};
    p.SetScalePoints(pts, 2, true);
    // Defaults are left out; the vertices are always written.
    EXPECT_EQ(XMLOf(p),
              "<Polygon name=\"G\" bounds=\"0,0,0,0\" editable=\"0\" lineColor=\"Transparent\" lineArrow=\"None\">\r"
              " <Polygon>\r"
              "  <Vertex x=\"0.25\" y=\"0.5\" />\r"
              "  <Vertex x=\"100\" y=\"-2.5\" />\r"
              " </Polygon>\r"
              "</Polygon>\r");

    RGBColor blue{0, 0, 65535};
    p.SetColor(blue);
    p.SetAnnotationOffset(P(3, -4));
    p.SetRawComputationalOffset(-7, 8);
    float sx = 2, sy = 0.5f;
    p.SetScalers(sx, sy);
    const std::string full = XMLOf(p);
    // The attributes are sought as one string that closes the tag, so their order and their place
    // after the other attributes are fixed too.
    const std::string own =
        " colorDefined=\"1\" annotationOffset=\"3,-4\" hComputeOffset=\"-7\" vComputeOffset=\"8\""
        " hScaleFactor=\"2\" vScaleFactor=\"0.5\">";
    EXPECT_NE(full.find(own), std::string::npos) << full;

    auto element = ParseXML(full);
    ASSERT_NE(element, nullptr);
    std::unique_ptr<ObDraw> object(ObDrawFoundry::StreamFromXML(element.get(), nullptr));
    auto* back = dynamic_cast<ObPolygon*>(object.get());
    ASSERT_NE(back, nullptr);
    // The colour state, the offsets and the scale factors are checked one by one after this, so
    // that a failure names what was lost.
    EXPECT_TRUE(back->IsEqual(&p));
    EXPECT_TRUE(back->ColorDefined());
    EXPECT_TRUE(Same(back->GetStoredAnnotationOffset(), P(3, -4)));
    SInt16 h, v;
    back->GetRawComputationalOffset(h, v);
    EXPECT_EQ(h, -7);
    EXPECT_EQ(v, 8);
    back->GetScalers(sx, sy);
    EXPECT_EQ(sx, 2.0f);
    EXPECT_EQ(sy, 0.5f);
    // Writing the object that was read has to give the same text again, which catches a value that
    // is altered on the way.
    EXPECT_EQ(XMLOf(*back), full);

    // No "Polygon" child: the vertices stay as made; an empty one clears
    // them.
    for (const char* xml : {"<Polygon bounds=\"0,0,0,0\" lineArrow=\"None\"></Polygon>",
                            "<Polygon bounds=\"0,0,0,0\" lineArrow=\"None\"><Polygon></Polygon></Polygon>"}) {
        auto e = ParseXML(xml);
        ASSERT_NE(e, nullptr) << xml;
        std::unique_ptr<ObDraw> o(ObDrawFoundry::StreamFromXML(e.get(), nullptr));
        auto* poly = dynamic_cast<ObPolygon*>(o.get());
        ASSERT_NE(poly, nullptr) << xml;
        EXPECT_EQ(poly->GetNVertices(), 0) << xml;
    }
    // A vertex without one of its coordinates is damage, never a vertex at 0.
    for (const char* vertex : {"<Vertex y=\"3\"/>", "<Vertex x=\"3\"/>", "<Vertex/>", "<Vertex x=\"1\" q=\"720\"/>"}) {
        // A good vertex comes first, so an error in the second must refuse the whole polygon, not
        // give a shorter outline.
        const std::string xml = std::string("<Polygon bounds=\"0,0,0,0\" lineArrow=\"None\"><Polygon>"
                                            "<Vertex x=\"1\" y=\"2\"/>") + vertex + "</Polygon></Polygon>";
        auto e = ParseXML(xml);
        ASSERT_NE(e, nullptr) << xml;
        // Caught by hand because the error code is checked as well as the type. ADD_FAILURE is
        // reached only when nothing was thrown.
        try {
            std::unique_ptr<ObDraw> o(ObDrawFoundry::StreamFromXML(e.get(), nullptr));
            ADD_FAILURE() << "read: " << xml;
        } catch (const LException& error) {
            EXPECT_EQ(error.GetErrorCode(), err_BadStreamData) << xml;
        }
    }
}

TEST(ObPolygonPreferencesTest, GraphWindowPreferencesOfTheSourceAreRead)
{
    ObDrawView view;
    GenericPreferences* prefs = view.GetPreferences();
    ASSERT_NE(prefs, nullptr);
    // Writes one flag in the view's preferences: SetPreferenceSource gives the record for the id,
    // and the member pointer picks the flag in it. All three flags are turned off first, so the
    // test does not lean on their defaults.
    auto set = [&](UInt32 id, bool PreferencesRecord::*field, bool on) { prefs->SetPreferenceSource(id)->*field = on; };
    set(GW_AutoTintNewGates, &PreferencesRecord::GW_AutoTintNewGates, false);
    set(GW_ShowGateFrequenciesOnGraphs, &PreferencesRecord::GW_ShowGateFrequenciesOnGraphs, false);
    set(GW_ShowGateNamesOnGraphs, &PreferencesRecord::GW_ShowGateNamesOnGraphs, false);

    ObPolygon plain(&view);
    EXPECT_FALSE(plain.GetTinting());
    EXPECT_FALSE(plain.ShowAnnotation());

    // New gates take the auto-tint setting when they are made.
    set(GW_AutoTintNewGates, &PreferencesRecord::GW_AutoTintNewGates, true);
    // The tint setting is taken once, in the constructor: plain was made while it was off and
    // stays untinted.
    ObPolygon tinted(&view);
    EXPECT_TRUE(tinted.GetTinting());
    EXPECT_FALSE(plain.GetTinting());

    // Either annotation preference shows the annotation, read when asked.
    const struct {
        UInt32 id;
        bool PreferencesRecord::*field;
    } annotation[] = {
        {GW_ShowGateFrequenciesOnGraphs, &PreferencesRecord::GW_ShowGateFrequenciesOnGraphs},
        {GW_ShowGateNamesOnGraphs, &PreferencesRecord::GW_ShowGateNamesOnGraphs},
    };
    // Each preference is turned on alone and off again before the next, so each is seen to work
    // without the other.
    for (const auto& c : annotation) {
        SCOPED_TRACE(c.id);
        set(c.id, c.field, true);
        EXPECT_TRUE(plain.ShowAnnotation());
        set(c.id, c.field, false);
        EXPECT_FALSE(plain.ShowAnnotation());
    }
}

TEST(ObPolygonPreferencesTest, WithoutASourceTheApplicationsPreferencesCount)
{
    GenericPreferences app;
    app.SetPreferenceSource(GW_AutoTintNewGates)->GW_AutoTintNewGates = true;
    GenericPreferences* saved = gPrefsMgr;
    gPrefsMgr = &app;
    ObPolygon tinted;
    // Put back before the check, so that the global no longer points at a local when the test
    // ends. The polygon took its tinting when it was made and keeps it.
    gPrefsMgr = saved;
    EXPECT_TRUE(tinted.GetTinting());
}
