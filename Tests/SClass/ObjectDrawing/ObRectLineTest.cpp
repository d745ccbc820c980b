/*
 * Checks rectangle and line objects by what they draw, report and store. Record draws an object
 * into a fresh picture and decodes it; Only and Segments then cut the entries down to the codes or
 * pen strokes a case is about, so the checks compare plain integers in drawing order. Points are
 * written h, v but rectangles top, left, bottom, right, so the same corner appears with its
 * numbers swapped. Magnification comes from the ObDrawView an object is attached to; without a
 * view the model numbers are drawn as they are. Stored forms are compared as text or bytes and
 * then read back.
 */
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObRect.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/SClass/ObjectDrawing/ObRecordedDrawing.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using obtest::Only;
using obtest::R;
using obtest::Record;
using obtest::Segments;

namespace {


std::string XMLOf(ObDraw& object)
{
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&object));
    SString text;
    e->StreamTo(text);
    // Copied by length into a string of its own, because the characters belong to the local
    // SString and go with it.
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

TEST(ObRectangleTest, PaintsItsFillAndFramesWithTheMagnifiedLineWidth)
{
    ObRectangle r;
    r.SetBounds(R(10, 20, 30, 60));
    // Only keeps the recorded order, so the indexes below also check the sequence: the fill first,
    // then the pen size {1, 1}, then the frame drawn with that pen.
    auto entries = Only(Record([&] { r.Draw(nullptr, 0, 0, 0); }), {"RP", "RF", "NS"});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].code, "RP");
    EXPECT_EQ(entries[0].v, (std::vector<int>{10, 20, 30, 60}));
    EXPECT_EQ(entries[1].v, (std::vector<int>{1, 1}));
    EXPECT_EQ(entries[2].code, "RF");

    // Neither fill nor line in the no-fill colour; no frame for width 0.
    r.SetFillColor(gColorOfNoFill);
    r.SetLineColor(gColorOfNoFill);
    EXPECT_TRUE(Only(Record([&] { r.Draw(nullptr, 0, 0, 0); }), {"RP", "RF"}).empty());
    // The line gets a visible colour again, so that width 0 alone must suppress the frame. The
    // fill is still the no-fill colour.
    r.SetLineColor(kRed);
    r.SetLineWidth(0);
    EXPECT_TRUE(Only(Record([&] { r.Draw(nullptr, 0, 0, 0); }), {"RP", "RF"}).empty());
}

TEST(ObRectangleTest, FramePenRoundsTheMagnifiedWidthButNeverGoesBelowOne)
{
    // The product of width and magnification is rounded and then raised to at least 1: 3 x 0.5 =
    // 1.5 gives 2, while 4 x 0.1 = 0.4 would round to 0 and gives 1. Width 0 also gives 1, so a
    // pen of 0 cannot serve as the sign for "no frame".
    struct Case {
        UInt8 width;
        float m;
        SInt16 pen;
    } cases[] = {{1, 0.4f, 1}, {1, 1.5f, 2}, {0, 1.0f, 1}, {3, 2.0f, 6}, {4, 0.1f, 1}, {1, 0.5f, 1}, {3, 0.5f, 2}};
    for (const Case& c : cases) EXPECT_EQ(MagnifiedFramePen(c.width, c.m), c.pen) << int(c.width) << " " << c.m;
}

TEST(ObRectangleTest, CornersFromADragAreDividedByTheMagnification)
{
    ObDrawView view;
    view.PokeMagnification(2.0f);
    // The lower right corner comes first, so the constructor has to sort the two. The odd numbers
    // show the truncation: 61 / 2 gives 30 and 41 / 2 gives 20, and likewise 21 and 11 give 10 and
    // 5.
    Point corners[] = {P(61, 41), P(21, 11)};
    ObRectangle r(&view, corners);
    EXPECT_EQ(r.GetBounds(), R(5, 10, 20, 30));
    EXPECT_EQ(r.GetType(), UInt32('Trct'));
    // Drawn at the magnification again.
    const auto painted = Only(Record([&] { r.Draw(nullptr, 0, 0, 0); }), {"RP"});
    ASSERT_EQ(painted.size(), 1u);
    // Twice the stored bounds, not the dragged corners: the halves lost in the division stay lost,
    // so the right edge is 60 and not 61.
    EXPECT_EQ(painted[0].v, (std::vector<int>{10, 20, 40, 60}));
    r.SetDrawView(nullptr);
}

TEST(ObRectangleTest, VerticesGiveTheEnclosingBoundsAndPatternAndArrowDoNotApply)
{
    ObRectangle r;
    Point pts[] = {P(50, 10), P(5, 40), P(30, 20)};
    // A single point is not enough to span a rectangle. The enclosing box of (50, 10) would be 10,
    // 50, 10, 50, but the bounds stay empty at the origin.
    r.SetVertices(pts, 1);
    EXPECT_EQ(r.GetBounds(), R(0, 0, 0, 0));
    r.SetVertices(pts, 3);
    EXPECT_EQ(r.GetBounds(), R(10, 5, 40, 50));

    UInt8 byte = 0;
    // GetAttribute answers 0 for an attribute the object does not have and 1 for one it has.
    EXPECT_EQ(r.GetAttribute(kObAttrLinePattern, &byte, false), 0);
    EXPECT_EQ(r.GetAttribute(kObAttrArrow, &byte, false), 0);
    EXPECT_EQ(r.GetAttribute(kObAttrLineWidth, &byte, false), 1);
}

TEST(ObRectangleTest, StoresOnlyTheCommonPartAndLogsItsOwnMilestone)
{
    ObRectangle r;
    r.SetName(SString("R"));
    r.SetBounds(R(1, 2, 3, 4));
    SHandleStream s;
    Handle log = NewHandle(0);
    r.PutSelf(&s, log);
    // The bounds are four 16-bit numbers, high byte first, after the type and the name ended by a
    // return. The six FF bytes are the white fill, and 1, 1, 0, 0 is the line style: width,
    // height, arrow, pattern. The literals with zero bytes need their lengths spelled out, or the
    // string would stop at the first zero.
    const std::string expected = std::string("Trct") + "R\r" + std::string("\0\1\0\2\0\3\0\4", 8) +
                                 std::string(4, '\0') + std::string(2, '\0') + std::string(6, '\xFF') +
                                 std::string(6, '\0') + std::string("\1\1\0\0", 4) + "\t\r";
    EXPECT_EQ(StreamString(s), expected);
    // The text in a handle has no terminator, so its length must come from the handle.
    const std::string logged(*log, static_cast<size_t>(GetHandleSize(log)));
    EXPECT_NE(logged.find("Rectangle, item ID"), std::string::npos);
    EXPECT_EQ(logged.find("ObDraw, item ID"), std::string::npos);
    DisposeHandle(log);

    // Writing left the marker at the end. The constructor reads the type code too, so it has to
    // start at the very first byte.
    s.SetMarker(0, streamFrom_Start);
    ObRectangle back(s);
    EXPECT_EQ(back.GetType(), UInt32('Trct'));
    EXPECT_EQ(back.GetBounds(), R(1, 2, 3, 4));
    EXPECT_EQ(back.GetFillColor(), (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
}

// A line from (10, 20) to (50, 40) with the given style.
std::unique_ptr<ObLine> MakeLine(UInt8 width = 1, UInt8 arrow = 0, UInt8 pattern = 0)
{
    auto line = std::make_unique<ObLine>();
    line->SetStartPoint(P(10, 20));
    line->SetEndPoint(P(50, 40));
    // The one width serves as both width and height of the pen.
    LineStyleT style{width, width, arrow, pattern};
    line->SetLineStyle(style);
    return line;
}

TEST(ObLineTest, LineOptionsTruncateThePenAndRaiseTheDashToThePenAverage)
{
    ObDrawView view;
    struct Case {
        UInt8 width, pattern;
        float m;
        SInt16 pen, dash;
    } cases[] = {
        {1, 0, 1.5f, 1, 0},   // a line's pen truncates (1.5 -> 1)
        {3, 1, 1.0f, 3, 3},   // dash 1 raised to the 3 x 3 pen
        {2, 7, 2.0f, 4, 7},   // a longer dash stays
        {1, 3, 0.5f, 1, 3},   // below 1 the pen is 1
    };
    for (const Case& c : cases) {
        auto line = MakeLine(c.width, 0, c.pattern);
        line->SetDrawView(&view);
        // Set after the line joined the view, so GetLineOptions must ask the view at the time of
        // the call. Only the pen and the head radius are magnified: pattern 7 at magnification 2
        // stays 7, while the default radius 16 becomes 32.
        view.PokeMagnification(c.m);
        SInt16 w, h, dash;
        UInt8 arrow;
        float radius;
        line->GetLineOptions(w, h, arrow, dash, radius);
        EXPECT_EQ(w, c.pen) << int(c.width) << " " << c.m;
        EXPECT_EQ(h, c.pen);
        EXPECT_EQ(dash, c.dash);
        EXPECT_FLOAT_EQ(radius, 16 * c.m);
    }
}

TEST(ObLineTest, ArrowCodesPutHeadsOnTheEndTheStartOrBoth)
{
    // Without a head the shaft stops one short of the end in both directions, at (49, 39). A head
    // on the end pulls it back by 8 across and 4 down, which keeps the slope of the 40 by 20 line.
    struct Case {
        UInt8 arrow;
        size_t heads;
        std::vector<std::vector<int>> shaft;
    } cases[] = {
        {0, 0, {{10, 20, 49, 39}}},
        {2, 1, {{10, 20, 42, 36}}},   // head on the end: the end pulled back
        {3, 1, {{50, 40, 18, 24}}},   // head on the start: drawn from the end
        {4, 2, {{17, 23, 42, 36}}},   // both ends shortened
    };
    for (const Case& c : cases) {
        auto line = MakeLine(1, c.arrow);
        const auto entries = Record([&] { line->Draw(nullptr, 0, 0, 0); });
        EXPECT_EQ(Only(entries, {"AP"}).size(), c.heads) << int(c.arrow);
        // Segments keeps the direction of each stroke, so arrow code 3 fails here if the shaft is
        // drawn from the start.
        EXPECT_EQ(Segments(entries), c.shaft) << int(c.arrow);
    }
}

TEST(ObLineTest, HitsAndHandlesFollowTheEndsAndThePen)
{
    auto line = MakeLine(1);
    line->SetStartPoint(P(10, 10));
    line->SetEndPoint(P(10, 50));
    // Handle 1 is the start, 2 the end, 5 the body and -1 a miss. The line stands at h = 10, and
    // the reach is lopsided: 3 to the right still hits, 3 to the left does not.
    struct Case {
        Point p;
        SInt16 handle;
        bool hitUnselected;
    } cases[] = {
        {P(11, 11), 1, true},    // within the slop of the start
        {P(9, 49), 2, true},     // of the end
        {P(8, 50), 5, true},     // 2 off is outside the slop: the body
        {P(12, 30), 5, true},    // on the body
        {P(13, 30), 5, true},    // pen width counts on the right
        {P(7, 30), -1, false},   // 3 left of it
        {P(10, 60), -1, false},  // past the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line->PointToHandleIndex(c.p), c.handle) << c.p.h << "," << c.p.v;
        EXPECT_EQ(line->Hit(c.p), c.hitUnselected) << c.p.h << "," << c.p.v;
    }
}

TEST(ObLineTest, FrameIsAThinOutlineAroundTheLine)
{
    auto line = MakeLine();
    // Flat: one pixel above and below.
    EXPECT_EQ(Segments(Record([&] { line->Frame(0, 0, false); })),
              (std::vector<std::vector<int>>{{10, 21, 50, 41}, {50, 41, 50, 39}, {50, 39, 10, 19}, {10, 19, 10, 21}}));
    // Steep: one pixel left and right, displaced by (dh, dv).
    line->SetEndPoint(P(20, 60));
    // The line runs 10 across and 40 down, so the outline widens in h: 10 + 5 - 1 = 14 and 10 + 5
    // + 1 = 16 at the start, 24 and 26 at the end.
    EXPECT_EQ(Segments(Record([&] { line->Frame(5, 0, false); })),
              (std::vector<std::vector<int>>{{14, 20, 24, 60}, {24, 60, 26, 60}, {26, 60, 16, 20}, {16, 20, 14, 20}}));
}

TEST(ObLineTest, SelectedLinesDrawXorHandlesOnBothEnds)
{
    ObDrawView view;
    auto line = MakeLine(3);
    line->SetDrawView(&view);
    line->Select(true);
    const auto entries = Record([&] { line->Draw(nullptr, 0, 0, 0); });
    const auto modes = Only(entries, {"NM"});
    ASSERT_FALSE(modes.empty());
    // In xor mode, drawing the same handles a second time removes them again. The last mode set
    // counts, since the handles are drawn with it.
    EXPECT_EQ(modes.back().v, (std::vector<int>{patXor}));
    // Handles centred on the ends plus half the 3-pixel pen.
    const auto squares = Only(entries, {"RP", "RF"});
    ASSERT_EQ(squares.size(), 2u);
    // Each handle is a square of 6: 20 + 1 - 3 = 18 is the top of the first, 10 + 1 - 3 = 8 its
    // left side. The start comes before the end.
    EXPECT_EQ(squares[0].v, (std::vector<int>{18, 8, 24, 14}));
    EXPECT_EQ(squares[1].v, (std::vector<int>{38, 48, 44, 54}));
    line->SetDrawView(nullptr);
}

TEST(ObLineTest, BoundsSpanThePointsPlusHeadsAndPenAndResizingKeepsTheDirection)
{
    auto line = MakeLine(3);
    EXPECT_EQ(line->GetBounds(), R(18, 8, 42, 52));  // (3 + 1) / 2 around the points
    // Code 2 puts a head on the end only, yet all four sides move out by 32: the top goes from 18
    // to -14.
    line->SetLineStyle(LineStyleT{3, 3, 2, 0});
    EXPECT_EQ(line->GetBounds(), R(-14, -24, 74, 84));  // plus 2 x radius 16

    // Start upper-left, end lower-right: they keep their corners.
    line->SetBounds(R(0, 0, 100, 200));
    // The rectangle becomes the box of the points themselves, without the margin for pen and heads
    // that GetBounds adds. The two calls are therefore not inverses.
    EXPECT_EQ(line->GetStartPoint(), P(0, 0));
    EXPECT_EQ(line->GetEndPoint(), P(200, 100));
    // A line from lower-left to upper-right stays so.
    line->SetStartPoint(P(0, 100));
    line->SetEndPoint(P(200, 0));
    line->SetBounds(R(10, 10, 20, 20));
    EXPECT_EQ(line->GetStartPoint(), P(10, 20));
    EXPECT_EQ(line->GetEndPoint(), P(20, 10));
    // A horizontal line given a rectangle of two extents becomes diagonal.
    line->SetStartPoint(P(0, 5));
    // With no height there is no up or down to keep, so the start takes the top left corner and
    // the end the bottom right.
    line->SetEndPoint(P(50, 5));
    line->SetBounds(R(0, 0, 10, 50));
    EXPECT_EQ(line->GetStartPoint(), P(0, 0));
    EXPECT_EQ(line->GetEndPoint(), P(50, 10));

    line->Move(5, -5);
    EXPECT_EQ(line->GetStartPoint(), P(5, -5));
    EXPECT_EQ(line->GetEndPoint(), P(55, 5));
}

TEST(ObLineTest, DraggingAnEndKeepsItsRoleAndShiftPinsTo45Degrees)
{
    // The pin goes to the nearest multiple of 45 degrees: 23 down on 60 right is about 21 degrees
    // and falls to horizontal, 23 on 50 is about 25 and rises to the diagonal. A diagonal takes
    // the smaller extent, so the end lands at (10 + 23, 20 + 23).
    struct Case {
        SInt16 handle;
        Point where;
        bool shift;
        Point start, end;
    } cases[] = {
        {2, P(70, 45), false, P(10, 20), P(70, 45)},
        {1, P(0, 0), false, P(0, 0), P(50, 40)},
        {2, P(70, 43), true, P(10, 20), P(70, 20)},   // 60 right, 23 down: horizontal
        {2, P(60, 43), true, P(10, 20), P(33, 43)},   // 50 right, 23 down: diagonal
        {2, P(35, 45), true, P(10, 20), P(35, 45)},   // 25 right, 25 down: diagonal
        {2, P(10, 25), true, P(10, 20), P(10, 25)},   // vertical
        {5, P(99, 99), true, P(10, 20), P(50, 40)},   // the body is not an end
    };
    for (const Case& c : cases) {
        auto line = MakeLine();
        line->FinishEndDrag(c.handle, c.where, c.shift);
        EXPECT_EQ(line->GetStartPoint(), c.start) << c.handle << " " << c.where.h;
        EXPECT_EQ(line->GetEndPoint(), c.end) << c.handle << " " << c.where.h;
    }
    // At magnification 2 the drag is in magnified pixels.
    ObDrawView view;
    view.PokeMagnification(2.0f);
    auto line = MakeLine();
    line->SetDrawView(&view);
    // (140, 80) is (70, 40) in the model, which is 60 right and 20 down from the start and so pins
    // to horizontal.
    line->FinishEndDrag(2, P(140, 80), true);
    EXPECT_EQ(line->GetEndPoint(), P(70, 20));
    // The drag also refreshes the rectangle kept by the base class. The qualified call reads it
    // without the margin that ObLine adds.
    EXPECT_EQ(line->ObDraw::GetBounds(), R(20, 10, 20, 70));
    line->SetDrawView(nullptr);
}

TEST(ObLineTest, SetVerticesTakesExactlyTwoPoints)
{
    auto line = MakeLine();
    Point two[] = {P(1, 2), P(3, 4)};
    line->SetVertices(two, 2);
    EXPECT_EQ(line->GetStartPoint(), P(1, 2));
    EXPECT_EQ(line->GetEndPoint(), P(3, 4));
    Point three[] = {P(7, 7), P(8, 8), P(9, 9)};
    // The count is checked before a point is stored, so the refused call leaves the line as it
    // was.
    EXPECT_EQ(CodeOf([&] { line->SetVertices(three, 3); }), 9932);
    EXPECT_EQ(line->GetStartPoint(), P(1, 2));
}

TEST(ObLineTest, ArrowSizeAndSpreadAreAttributesButFillIsNot)
{
    auto line = MakeLine();
    SInt32 value = 24;
    EXPECT_TRUE(line->SetAttribute(kObAttrArrowSize, &value));
    value = 24;
    // With true as last argument the object's value is compared with the one passed in: 1 means
    // equal, 2 means different, and the variable then holds the object's own value, here the
    // default spread of 40.
    EXPECT_EQ(line->GetAttribute(kObAttrArrowSize, &value, true), 1);
    value = 30;
    EXPECT_EQ(line->GetAttribute(kObAttrArrowSpread, &value, true), 2);
    EXPECT_EQ(value, 40);
    RGBColor c{};
    EXPECT_EQ(line->GetAttribute(kObAttrFillColor, &c, false), 0);
    UInt8 arrow = 4;
    EXPECT_TRUE(line->SetAttribute(kObAttrArrow, &arrow));
    EXPECT_EQ(line->LineArrow(), 4);
}

TEST(ObLineTest, XMLWritesThePointsAndOnlyNonDefaultArrowValues)
{
    auto line = MakeLine();
    // The bounds attribute is the base class's rectangle, written top, left, bottom, right,
    // whereas start and end are written h, v. The spread is left out because it still has its
    // default, and reading must supply the 40 again.
    line->ObDraw::SetBounds(R(20, 10, 40, 50));
    SInt32 radius = 20;
    line->SetAttribute(kObAttrArrowSize, &radius);
    const std::string xml = XMLOf(*line);
    EXPECT_EQ(xml,
              "<Line bounds=\"20,10,40,50\" editable=\"0\" fillColor=\"White\" lineArrow=\"None\" "
              "start=\"10,20\" end=\"50,40\" arrowRadius=\"20\" />\r");

    SXMLElement e;
    SString text(xml.c_str());
    ASSERT_TRUE(e.StreamFrom(text));
    std::unique_ptr<ObDraw> back(ObDrawFoundry::StreamFromXML(&e, nullptr));
    auto* read = dynamic_cast<ObLine*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetStartPoint(), P(10, 20));
    EXPECT_EQ(read->GetEndPoint(), P(50, 40));
    EXPECT_EQ(read->GetArrowRadius(), 20);
    EXPECT_EQ(read->GetArrowSpread(), 40);

    // Missing points read as (0, 0).
    SXMLElement bare;
    SString bareText("<Line/>\r");
    ASSERT_TRUE(bare.StreamFrom(bareText));
    std::unique_ptr<ObDraw> empty(ObDrawFoundry::StreamFromXML(&bare, nullptr));
    EXPECT_EQ(static_cast<ObLine*>(empty.get())->GetEndPoint(), P(0, 0));
}

TEST(ObLineTest, BinaryFormAddsPointsAndArrowValuesReadOnlyFromNewerStreams)
{
    auto line = MakeLine();
    SHandleStream s;
    Handle log = NewHandle(0);
    line->PutSelf(&s, log);
    const std::string bytes = StreamString(s);
    // Each point is stored v before h in 16 bits: 20, 10, then 40, 50. The radius 16 and the
    // spread 40 follow as 32-bit numbers.
    const std::string tail = std::string("\0\x14\0\x0A\0\x28\0\x32", 8) + std::string("\0\0\0\x10\0\0\0\x28", 8);
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(0, 4), "Tlin");
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    const std::string logged(*log, static_cast<size_t>(GetHandleSize(log)));
    EXPECT_NE(logged.find("Line, item ID"), std::string::npos);
    EXPECT_EQ(logged.find("Rectangle, item ID"), std::string::npos);
    DisposeHandle(log);

    // A version 79 stream ends after the points: radius and spread default.
    SInt32 radius = 30;
    // A radius other than the default, so that reading 30 back proves the value came from the
    // stream.
    line->SetAttribute(kObAttrArrowSize, &radius);
    SHandleStream newer;
    line->PutSelf(&newer, nullptr);
    newer.SetMarker(0, streamFrom_Start);
    newer.SetVersion(80);
    EXPECT_EQ(ObLine(newer).GetArrowRadius(), 30);

    SHandleStream older;
    // The last 8 bytes, the two arrow values, are cut off. Reading them regardless would run past
    // the end; the final check shows that nothing before them was left unread.
    older.WriteBlock(bytes.data(), static_cast<SInt32>(bytes.size() - 8));
    older.SetMarker(0, streamFrom_Start);
    older.SetVersion(79);
    ObLine old(older);
    EXPECT_EQ(old.GetArrowRadius(), 16);
    EXPECT_EQ(old.GetArrowSpread(), 40);
    EXPECT_EQ(old.GetEndPoint(), P(50, 40));
    EXPECT_FALSE(older.MoreData());
}

}  // namespace
