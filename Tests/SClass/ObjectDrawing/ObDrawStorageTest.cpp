/*
 * Checks how drawing objects are saved and restored, as XML attributes and as a binary record, and
 * how the foundry picks the right class for a stored kind. The XML tests write a shape's common
 * attributes to text and read them into a new shape. The binary tests write with PutSelf, move the
 * stream marker back to the start and construct a shape from the stream. The foundry tests cover
 * element names, unknown or missing input, and full round trips through a kind registered by the
 * tests themselves.
 */
#include "SClass/ObjectDrawing/ObDrawFoundry.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using obtest::R;
using obtest::Shape;

namespace {

std::string XMLOf(SXMLElement& e)
{
    SStringSt text;
    e.StreamTo(text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// The common attributes as the writer gives them.
std::string CommonXML(Shape& s)
{
    SXMLElement e(SStringSt("Rectangle"), 0);
    s.StreamSelfToXML(&e);
    return XMLOf(e);
}

// Parses the text and fills a new shape from it; the caller owns the result. The line colour is
// set to 9, 9, 9 beforehand so that a test can tell a default applied by the reader from a value
// that was merely left in place.
Shape* ReadCommon(const char* xml)
{
    SXMLElement e;
    SStringSt text(xml);
    EXPECT_TRUE(e.StreamFrom(text));
    Shape* s = new Shape();
    s->SetLineColor(RGBColor{9, 9, 9});   // what a class set before reading
    s->StreamSelfFromXML(&e, SXMLReadContext());
    return s;
}

// A kind no class of the library makes yet, served by the test shape.
void RegisterTestKind()
{
    // The registration outlasts a single test, so this guard keeps the kind from being registered
    // again in the same process.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The second maker builds the shape from a stream and leaves its view argument unused; the
    // other two make an empty shape attached to the view.
    ObDrawKind kind{kObStatTableType,
                    [](ObDrawView* view) -> ObDraw* { return new Shape(view, kObStatTableType); },
                    [](SHandleStream& in, ObDrawView*) -> ObDraw* { return new Shape(in); },
                    [](ObDrawView* view) -> ObDraw* { return new Shape(view, kObStatTableType); }};
    ObDrawFoundry::RegisterKind(kind);
}

// Runs f and passes only if it raises LException with the failed-assertion code. Returning
// normally or raising another code is reported as a test failure.
void ExpectFailedCheck(const std::function<void()>& f)
{
    try {
        f();
        ADD_FAILURE() << "no failed check";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
}

// ---- XML ---------------------------------------------------------------------------------------

TEST(ObDrawStorageTest, DefaultsLeaveOnlyBoundsAndArrow)
{
    Shape s;
    // Editable counts as the default, so it is written only when it is off. Bounds and lineArrow
    // appear even at their plain values, while the black line colour is left out.
    s.SetEditable(true);
    s.SetLineColor(RGBColor{0, 0, 0});
    s.SetBounds(R(1, 2, 3, 4));
    EXPECT_EQ(CommonXML(s), "<Rectangle bounds=\"1,2,3,4\" lineArrow=\"None\" />\r");

    s.SetEditable(false);
    EXPECT_EQ(CommonXML(s), "<Rectangle bounds=\"1,2,3,4\" editable=\"0\" lineArrow=\"None\" />\r");
}

TEST(ObDrawStorageTest, EveryCommonAttributeInItsOrder)
{
    Shape s;
    s.SetName(SStringSt("CD4 & \"T\""));
    s.SetBounds(R(-5, 10, 20, 300));
    // The value has six bits set, but the text shows only five flags: editable is on, which is its
    // default, and so it is omitted.
    s.SetAttributes(0x03170000);   // every flag
    s.SetMaskBit(12);
    s.SetFillColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    s.SetLineColor(RGBColor{1, 2, 3});
    s.SetLineStyle(LineStyleT{2, 3, 4, 7});
    s.SetXAxisName(SStringSt("FSC"));
    s.SetYAxisName(SStringSt("SSC"));
    // The order of the attributes is part of the check. White is written by name and other colours
    // as three numbers, while the ampersand and quotes in the name are escaped.
    EXPECT_EQ(CommonXML(s),
              "<Rectangle name=\"CD4 &amp; &quot;T&quot;\" bounds=\"-5,10,20,300\" locked=\"1\" "
              "tinted=\"1\" negated=\"1\" validated=\"1\" selected=\"1\" gateBitID=\"12\" "
              "fillColor=\"White\" lineColor=\"1,2,3\" lineWidth=\"2\" lineHeight=\"3\" "
              "lineArrow=\"Double\" linePattern=\"7\" xAxisName=\"FSC\" yAxisName=\"SSC\" />\r");

    // Reading the text back must restore the same flags, including editable, which the text does
    // not mention.
    std::unique_ptr<Shape> back(ReadCommon(CommonXML(s).c_str()));
    EXPECT_EQ(back->GetAttributes(), s.GetAttributes());
    EXPECT_EQ(back->GetMaskBit(), 12);
    EXPECT_EQ(back->GetBounds().top, -5);
    EXPECT_EQ(back->GetBounds().right, 300);
    EXPECT_EQ(back->GetLineColor().blue, 3);
    EXPECT_EQ(back->GetFillColor().green, 0xFFFF);
    const LineStyleT st = back->GetLineStyle();
    EXPECT_EQ(st.width, 2);
    EXPECT_EQ(st.height, 3);
    EXPECT_EQ(st.arrow, 4);
    EXPECT_EQ(st.pattern, 7);
    SStringSt text;
    back->GetName(text);
    EXPECT_STREQ(text, "CD4 & \"T\"");
    back->GetYAxisName(text);
    EXPECT_STREQ(text, "SSC");
}

TEST(ObDrawStorageTest, MissingAttributesReadAsTheirDefaults)
{
    std::unique_ptr<Shape> s(ReadCommon("<Rectangle />"));
    // With no flags in the text, editable is the one that ends up set.
    EXPECT_EQ(static_cast<UInt32>(s->GetAttributes()), static_cast<UInt32>(kObFlagEditable));
    const RGBColor line = s->GetLineColor();
    EXPECT_EQ(line.red + line.green + line.blue, 0);   // black, not what the class set
    // The default fill is not black: its red part is 1, the same value the binary record below
    // holds for a fill that was never set.
    EXPECT_EQ(s->GetFillColor().red, 1);
    EXPECT_EQ(s->GetBounds().right, 0);
    EXPECT_EQ(s->LineWidth(), 1);
    EXPECT_EQ(s->LineHeight(), 1);
}

TEST(ObDrawStorageTest, ArrowNamesReadWithoutCaseAndUnknownAsNone)
{
    struct Case {
        const char* xml;
        UInt8 arrow;
    } cases[] = {
        {"<Line lineArrow=\"forward\" />", 2},
        {"<Line lineArrow=\"BACKWARD\" />", 3},
        {"<Line lineArrow=\"Double\" />", 4},
        {"<Line lineArrow=\"None\" />", 0},
        {"<Line lineArrow=\"sideways\" />", 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> s(ReadCommon(c.xml));
        EXPECT_EQ(s->LineArrow(), c.arrow) << c.xml;
    }
    // Arrow value 1 also means none: written as "None", read back as 0.
    Shape one;
    // The round trip is not exact for this value: 1 goes in and 0 comes out.
    one.SetLineStyle(LineStyleT{1, 1, 1, 0});
    std::unique_ptr<Shape> back(ReadCommon(CommonXML(one).c_str()));
    EXPECT_EQ(back->LineArrow(), 0);
}

// ---- the binary record ----------------------------------------------------------------------------

TEST(ObDrawStorageTest, BinaryCommonPartIsPinned)
{
    Shape s('Trct');
    s.SetName(SStringSt("A"));
    s.SetBounds(R(1, 2, 3, 4));
    s.SetEditable(true);
    s.SetMaskBit(5);
    s.SetLineColor(RGBColor{0, 0, 0});
    s.SetLineStyle(LineStyleT{1, 1, 2, 0});
    s.SetXAxisName(SStringSt("X"));
    s.SetYAxisName(SStringSt("Y"));
    SHandleStream out;
    s.PutSelf(&out, nullptr);
    const std::string expected("Trct" "A\r"
                               "\x00\x01\x00\x02\x00\x03\x00\x04"
                               "\x00\x10\x00\x00"
                               "\x00\x05"
                               "\x00\x01\x00\x00\x00\x00"
                               "\x00\x00\x00\x00\x00\x00"
                               "\x01\x01\x02\x00"
                               "X\t" "Y\r",
                               40);
    EXPECT_EQ(StreamString(out), expected);

    // Writing left the marker at the end, so it has to go back before reading.
    out.SetMarker(0, streamFrom_Start);
    Shape back(out);
    EXPECT_EQ(back.GetType(), static_cast<UInt32>('Trct'));
    EXPECT_EQ(back.GetMaskBit(), 5);
    EXPECT_EQ(back.GetAttributes(), s.GetAttributes());
    EXPECT_EQ(back.LineArrow(), 2);
    SStringSt text;
    back.GetName(text);
    EXPECT_STREQ(text, "A");
    back.GetXAxisName(text);
    EXPECT_STREQ(text, "X");
    back.GetYAxisName(text);
    EXPECT_STREQ(text, "Y");
    // The reader must consume exactly what was written, or the next object in a stream would start
    // at the wrong place.
    EXPECT_EQ(out.GetMarker(), out.GetLength());
}

TEST(ObDrawStorageTest, EmptyAndOverlongNamesKeepTheRecordAligned)
{
    // Empty axis names: the reader must stop at each terminator, not skip it.
    Shape a;
    // Two records and a closing long are written back to back. If the first reader took one byte
    // too many or too few, the mask bit of the second record or the final long would come out
    // wrong.
    SHandleStream out;
    a.PutSelf(&out, nullptr);
    Shape b;
    b.SetName(SStringSt(std::string(300, 'n').c_str()));
    b.SetXAxisName(SStringSt(std::string(260, 'x').c_str()));
    b.SetMaskBit(3);
    b.PutSelf(&out, nullptr);
    out.PutLong(static_cast<UInt32>('Next'));

    out.SetMarker(0, streamFrom_Start);
    Shape first(out);
    SStringSt text;
    first.GetXAxisName(text);
    EXPECT_EQ(text.Length(), 0);
    Shape second(out);
    EXPECT_EQ(second.GetMaskBit(), 3);
    second.GetName(text);
    // Names of 300 and 260 characters both come back as 255, and the excess must not spill into
    // the fields that follow.
    EXPECT_EQ(text.Length(), 255);
    second.GetXAxisName(text);
    EXPECT_EQ(text.Length(), 255);
    UInt32 next = 0;
    out.GetLong(next);
    EXPECT_EQ(next, static_cast<UInt32>('Next'));
}

TEST(ObDrawStorageTest, ShortRecordsRaise)
{
    Shape s;
    s.SetName(SStringSt("gate"));
    SHandleStream full;
    s.PutSelf(&full, nullptr);
    const std::string bytes = StreamString(full);
    // The record is 41 bytes: type 4, name with terminator 5, fixed fields 30, two axis name
    // terminators. The cuts fall inside the type (2), inside the name before its terminator (7),
    // inside the flags at bytes 17 to 20 (20), and just before the last terminator (40).
    for (size_t cut : {size_t(2), size_t(7), size_t(20), bytes.size() - 1}) {
        SHandleStream in;
        in.WriteBlock(bytes.data(), static_cast<SInt32>(cut));
        in.SetMarker(0, streamFrom_Start);
        EXPECT_THROW(Shape{in}, LException) << cut;
    }
}

TEST(ObDrawStorageTest, PutSelfLogsAMilestoneWhenGivenALog)
{
    Shape s;
    SInt32 counter = 100000;
    s.SetStreamIdentifier(counter);
    SHandleStream out;
    // The log starts with no bytes and PutSelf makes it grow, so its size is read only afterwards.
    // The test keeps ownership and disposes it.
    Handle log = NewHandle(0);
    s.PutSelf(&out, log);
    const std::string text(*log, static_cast<size_t>(GetHandleSize(log)));
    EXPECT_NE(text.find("ObDraw, item ID"), std::string::npos) << text;
    EXPECT_NE(text.find("100000"), std::string::npos) << text;
    DisposeHandle(log);
}

// ---- the factory ----------------------------------------------------------------------------------

TEST(ObDrawStorageTest, ElementNamesOfEveryKind)
{
    // The order matters as well as the pairs: the walk below compares entry n of the public name
    // table with entry n here, so a new kind must take the same place in both.
    struct Case {
        UInt32 type;
        const char* name;
    } cases[] = {
        {'Trct', "Rectangle"},  {'Tpol', "Polygon"},         {'Telp', "MacEllipse"},
        {'Tlin', "Line"},       {'Ttel', "Ellipse"},         {'Ttxt', "Text"},
        {'Grup', "Group"},      {'TTbl', "Grid"},            {'TPic', "Picture"},
        {'StTb', "StatisticsTable"}, {'Trng', "Range"},      {'Tpy4', "PolyRect"},
        {'T2dg', "LayoutGraph"}, {'Tano', "Annotation"},     {'Tlgd', "Legend"},
        {'GStT', "GateStatTable"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ObDrawFoundry::ElementName(c.type), c.name);
    EXPECT_EQ(ObDrawFoundry::ElementName('Zzzz'), nullptr);

    SInt32 n = 0;
    // The table carries no count; the walk ends at an entry whose first character is zero.
    while (**XMLElem_OD_Objects[n] != 0) {
        EXPECT_STREQ(*XMLElem_OD_Objects[n], cases[n].name);
        ++n;
    }
    EXPECT_EQ(n, 16);
    // The gate names are a subset of the names above, in a table of their own.
    const char* gates[] = {"Polygon", "MacEllipse", "Ellipse", "Range", "PolyRect"};
    for (SInt32 i = 0; i < 5; ++i)
        EXPECT_STREQ(*XMLElem_OD_GateObjects[i], gates[i]);
    EXPECT_STREQ(*XMLElem_OD_GateObjects[5], "");
}

TEST(ObDrawStorageTest, UnknownKindsFailTheCheckAndNullGivesNull)
{
    Shape odd('Zzzz');
    // Writing or reading XML of an unknown kind raises a failed check, whereas a null argument
    // quietly gives null.
    ExpectFailedCheck([&] { ObDrawFoundry::StreamToXML(&odd); });
    SXMLElement bogus(SStringSt("rectangle"), 0);   // names match with case
    ExpectFailedCheck([&] { ObDrawFoundry::StreamFromXML(&bogus, nullptr); });
    EXPECT_EQ(ObDrawFoundry::StreamToXML(nullptr), nullptr);
    EXPECT_EQ(ObDrawFoundry::StreamFromXML(nullptr, nullptr), nullptr);
}

TEST(ObDrawStorageTest, StreamsWithoutARecordGiveNullAndKeepThePosition)
{
    SHandleStream in;
    // When no object can be made, the marker returns to where it was, so the caller can still read
    // the same bytes as something else.
    in.PutLong(static_cast<UInt32>('Trng'));
    in.PutLong(static_cast<UInt32>(0));
    in.SetMarker(0, streamFrom_Start);
    EXPECT_EQ(ObDrawFoundry::InstantiateFromStream(in, nullptr), nullptr);
    EXPECT_EQ(in.GetMarker(), 0);

    SHandleStream tail;
    // Three bytes are too few for a four-byte type. This gives null too, not an exception as for a
    // record cut short in the Shape constructor.
    tail.WriteBlock("Trc", 3);
    tail.SetMarker(0, streamFrom_Start);
    EXPECT_EQ(ObDrawFoundry::InstantiateFromStream(tail, nullptr), nullptr);
    EXPECT_EQ(tail.GetMarker(), 0);

    // Unlike the XML route, asking for an unknown kind here gives null without a failed check.
    EXPECT_EQ(ObDrawFoundry::InstantiateDrawObject('Zzzz', nullptr), nullptr);
    EXPECT_EQ(ObDrawFoundry::NewGraph(nullptr), nullptr);
}

TEST(ObDrawStorageTest, TheFactoryDispatchesByKindAndGivesTheViewsPreferences)
{
    // Must run before the foundry is asked for this kind. The view is declared ahead of the
    // objects so that it outlives them.
    RegisterTestKind();
    ObDrawView view;

    Shape original(kObStatTableType);
    original.SetName(SStringSt("stats"));
    original.SetBounds(R(0, 0, 10, 20));
    std::unique_ptr<SXMLElement> e(ObDrawFoundry::StreamToXML(&original));
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->GetName(), "StatisticsTable");
    SStringSt text;
    e->StreamTo(text);
    // The text goes through a second element, so the check covers parsing and not just the element
    // built in memory.
    SXMLElement read;
    ASSERT_TRUE(read.StreamFrom(text));
    std::unique_ptr<ObDraw> fromXML(ObDrawFoundry::StreamFromXML(&read, &view));
    ASSERT_TRUE(fromXML);
    EXPECT_EQ(fromXML->GetType(), static_cast<UInt32>(kObStatTableType));
    // The restored object is tied to the view it was read for and uses that view's preferences,
    // neither of which is part of the stored text.
    EXPECT_EQ(fromXML->GetDrawView(), &view);
    EXPECT_EQ(fromXML->GetPrefsSource(), view.GetPreferences());
    EXPECT_EQ(fromXML->GetBounds().right, 20);
    SStringSt name;
    fromXML->GetName(name);
    EXPECT_STREQ(name, "stats");

    SHandleStream stream;
    original.PutSelf(&stream, nullptr);
    stream.SetMarker(0, streamFrom_Start);
    std::unique_ptr<ObDraw> fromStream(ObDrawFoundry::InstantiateFromStream(stream, &view));
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(fromStream->GetBounds().right, 20);
    EXPECT_EQ(stream.GetMarker(), stream.GetLength());

    // The view can also make an object of a kind directly, with no stored data, and must reach the
    // same registered kind.
    std::unique_ptr<ObDraw> forTool(view.InstantiateDrawObject(kObStatTableType));
    ASSERT_TRUE(forTool);
    EXPECT_EQ(forTool->GetType(), static_cast<UInt32>(kObStatTableType));
}

}  // namespace
