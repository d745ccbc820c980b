// The stored forms of the graph specification: the handle form (written at
// version 17, read from every version), the compressed form of workspace
// streams with its dictionary, and the XML element.
#include "Source/Data/GraphWindow/GraphSpec.h"

#include "Platform/Framework/LException.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/GraphWindow/GraphSpecTestSupport.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace graphspectest;

namespace {

using Bytes = std::vector<UInt8>;

// Joins the in-memory byte store and the common stream interface in one object, so the tests can
// hand it to CompressToStream and DecompressFromStream, attach a dictionary to it and then inspect
// its bytes.
class SpecMemoryStream : public LHandleStream, public SCommonStreamIO {
public:
    // Declared because the constructor below suppresses the implicit default one. It gives an
    // empty stream to write into.
    SpecMemoryStream() = default;
    explicit SpecMemoryStream(Handle h) : LHandleStream(h) {}
};

// High byte first whatever the host's byte order, so BE16(0xFFCE) gives FF CE. The tests build
// expected data from these helpers instead of from the code under test.
Bytes BE16(UInt16 v) { return {UInt8(v >> 8), UInt8(v)}; }
Bytes BE32(UInt32 v) { return {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)}; }
// Stores the IEEE bit pattern, not a converted number: BEF(1) gives 3F 80 00 00.
Bytes BEF(float f) { return BE32(std::bit_cast<UInt32>(f)); }
// A 32-bit length followed by the characters, without a terminator. Text("FSC") gives 00 00 00 03
// 46 53 43.
Bytes Text(const std::string& s)
{
    Bytes b = BE32(UInt32(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
// The string form of the older handles: no length, a zero byte at the end. An empty string is
// therefore one zero byte, not nothing.
Bytes CText(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
// A braced item such as {17} becomes one byte of value 17, because the list constructor of the
// vector wins. Bytes(8, 0) in parentheses is eight zero bytes. Swapping the two notations changes
// the expected data without a compile error.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A 32-bit count, then the names in the form of Text. Names({}) is four zero bytes, which is how
// an empty list is stored.
Bytes Names(std::initializer_list<const char*> names)
{
    Bytes out = BE32(UInt32(names.size()));
    for (const char* n : names)
        out = Cat({out, Text(n)});
    return out;
}

// Takes over the handle: the bytes are copied out first and the handle is then disposed, so the
// caller must not use it again.
Bytes BytesOf(Handle h)
{
    Bytes b(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    return b;
}

Handle HandleOf(const Bytes& b)
{
    Handle h = NewHandle(Size(b.size()));
    // An empty vector may give a null data pointer, which memcpy must not receive even for a
    // length of 0.
    if (!b.empty())
        std::memcpy(*h, b.data(), b.size());
    return h;
}

// Takes the size from the stream's length instead of the handle's size, and leaves the handle
// alone because the stream still holds it. The result is a copy, so later writes to the stream do
// not change it.
Bytes Contents(SpecMemoryStream& s)
{
    Handle h = s.GetDataHandle();
    return Bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + s.GetLength());
}

// The factory text style: size 10, mode 1, black, font 0 "Helvetica".
Bytes StandardStyle17() { return Cat({BE16(10), BE16(0), BE16(0), BE16(1), Bytes(8, 0), Text("Helvetica")}); }

// A framework text-style record of 272 bytes.
Bytes FrameworkStyle(SInt16 size, const std::string& font)
{
    // Four 16-bit words and eight zero bytes fill offsets 0 to 15. The length byte of the font
    // name is at 16 and its characters start at 17. That leaves 255 bytes for the name, which is
    // why the record is 272 bytes long.
    Bytes b = Cat({BE16(UInt16(size)), BE16(0), BE16(0), BE16(1), Bytes(8, 0), {UInt8(font.size())}});
    b.insert(b.end(), font.begin(), font.end());
    // Pads with zeros to the fixed length. The fields after a style in the old forms are found by
    // this length, so a shorter record would shift them.
    b.resize(272, 0);
    return b;
}

// FSC/SSC dot plot on the factory preferences.
std::unique_ptr<GraphSpec> DotPlot()
{
    auto spec = std::make_unique<GraphSpec>();
    // The 0 is the flags and the 20 the levels. CompactTail expects that 20 as its first word, so
    // a change here has to be made there as well.
    spec->SetGraphSpec(SString("FSC"), SString("SSC"), kGraphTypeDotPlot, 0, 20);
    return spec;
}

// The fields the compact form keeps, for DotPlot.
Bytes CompactBody()
{
    // One scaling record is 12 bytes: four bytes starting with 1, then two floats. The body starts
    // with an empty label list, then the record count 2 and the block length 2 * 12 = 24. When the
    // count is 0, no length word follows, as the handles built further down show.
    const Bytes scaling = Cat({{1, 0, 0, 0}, BEF(0), BEF(0)});
    return Cat({BE32(0), BE32(2), BE32(24), scaling, scaling});
}
Bytes CompactTail()
{
    // In order: levels, the source of the text styles, two styles, the source of the colours,
    // black, white, the third style and the event limit. The 1 after the limit stands for the
    // default transformation, with no transformation data behind it. Where that byte is 0, the
    // pivot, the window and the vectors follow.
    return Cat({BE32(20), BE32(1), StandardStyle17(), StandardStyle17(), BE32(1), Bytes(6, 0), Bytes(6, 0xFF),
                StandardStyle17(), BEF(0), {1}, {0}});
}

// A parse failure is recorded with the text, but the test goes on and gets the element back.
// Callers that pass get() of the returned temporary rely on it living until the end of the full
// expression.
std::unique_ptr<SXMLElement> ParseSpecXML(const std::string& text)
{
    auto e = std::make_unique<SXMLElement>();
    SString s(text.c_str(), SInt32(text.size()));
    EXPECT_TRUE(e->StreamFrom(s)) << text;
    return e;
}

// The context of a document of version v.
struct XMLVersion {
    explicit XMLVersion(UInt8 v) { context.version = v; }
    SXMLReadContext context;
};

}  // namespace

// ---- handle form

TEST(GraphSpecStorageTest, HandleFormVersion17HasTheseBytes)
{
    // Between the names and the tail, the full form has the type, the flags, eight zero bytes of
    // window, and the saved 2D type with its flags. DotPlot sets no saved type, so Pseudocolor
    // with flags 4 is what a new specification starts with.
    const Bytes full = BytesOf(DotPlot()->CopyToHandle(false));
    EXPECT_EQ(full, Cat({{17}, Names({"FSC", "SSC"}), CompactBody(), BE32(kGraphTypeDotPlot), BE32(0), Bytes(8, 0),
                         BE32(kGraphTypePseudocolor), BE32(4), CompactTail()}));
    // The compact form drops the names, type, flags, window and saved 2D type. It still starts
    // with the same version byte 17, so the bytes do not tell a reader which of the two forms it
    // has.
    const Bytes compact = BytesOf(DotPlot()->CopyToHandle(true));
    EXPECT_EQ(compact, Cat({{17}, CompactBody(), CompactTail()}));
}

// Gives the fields values that differ from one another and mostly from the starting ones, so that
// a field that is skipped or read at the wrong place shows up after the round trip.
TEST(GraphSpecStorageTest, HandleFormKeepsEveryField)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("A"), SString("B"), kGraphTypePolyChromatic, 0xFFFFFFFF, -20);
    // A third name beyond the two that SetGraphSpec takes, so the stored count has to be 3.
    spec.GetAxisNames()[2]->Assign("C");
    spec.SetXAxisLabel(SString("\xA5 label"));
    spec.SetXAxisLimits(-1.5f, 2.5f, false);
    spec.SetGraphSizesInfo(Rect{-3, 4, 500, 600});
    TextTraitsRecord t{};
    // The font name is a Pascal string: the length in byte 0, then four characters and no
    // terminator. The record was zeroed above, so its other bytes have known values.
    t.size = 17;
    t.fontName[0] = 4;
    std::memcpy(t.fontName + 1, "Mono", 4);
    spec.SetGraphTraits(t, t, t);
    spec.SetForeColor(RGBColor{1, 2, 3});
    spec.SetColorSource(kGraphPrefsLayoutPreferences);
    // A negative event limit is a percentage, a positive one a number of events. The fraction must
    // survive here, unlike in the XML form, which keeps whole numbers.
    spec.SetEventsToDisplay(-12.5f);
    spec.SetTransformPivot(0.3f);
    const ParameterTransformation v[3] = {{0.5f, 0.5f, 0.3f}, {0, 1, 0.3f}, {1, 0, 0.6f}};
    spec.SetTransformations(v, 3);
    // Sets the flags again, so the value compared below does not depend on the setters above
    // leaving them alone.
    spec.SetFlags(0xFFFFFFFF);
    // The top bit is set to show that the saved flags keep their full 32 bits.
    spec.SetGraph2DSave(kGraphTypeZebra, 0x80000001);
    spec.SetTransformMinMax(0.1f, 0.9f, 0.2f, 0.8f);
    PCPlotParameter green;
    green.name.Assign("CD8");
    green.scalingType = 3;
    green.priority = 2.5;
    spec.SetPCPlotParameter(1, green);
    spec.SetPCPlotSourcePath(SString("a/b"));

    GraphSpec read;
    Handle h = spec.CopyToHandle(false);
    read.CopyFromHandle(h, false);
    DisposeHandle(h);
    // Compares the whole first. The single checks that follow name the field that went wrong, and
    // they do not rely on IsEqual looking at it.
    EXPECT_TRUE(read.IsEqual(&spec));
    EXPECT_EQ(read.GetFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(read.GetLevels(), -20);
    EXPECT_EQ(read.GetAxisNames().GetCount(), 3);
    EXPECT_EQ(Str(read.GetXAxisLabel()), "\xA5 label");
    // A Rect is ordered top, left, bottom, right, so -3 is the top and 600 the right. The negative
    // top shows that the sign is kept.
    EXPECT_EQ(read.GetGraphSizesInfo().top, -3);
    EXPECT_EQ(read.GetGraphSizesInfo().right, 600);
    UInt32 type = 0, flags = 0;
    read.GetGraph2DSave(type, flags);
    EXPECT_EQ(type, UInt32(kGraphTypeZebra));
    EXPECT_EQ(flags, 0x80000001u);
    EXPECT_FALSE(read.TraitsSetByPrefs());
    EXPECT_EQ(read.GetAxisTraits().size, 17);
    EXPECT_EQ(read.GetColorSource(), kGraphPrefsLayoutPreferences);
    EXPECT_EQ(read.ActualEventsDisplay(), -12.5f);
    float xMin, xMax, yMin, yMax;
    read.GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_FLOAT_EQ(yMax, 0.8f);
    ASSERT_EQ(read.GetTransformations()->GetCount(), 3);
    EXPECT_FLOAT_EQ((*read.GetTransformations())[2].Pivot, 0.6f);
    EXPECT_EQ(read.GetPCPlotParameter(1).priority, 2.5);
    EXPECT_EQ(Str(read.GetPCPlotSourcePath()), "a/b");
}

// Pivot and window are left at their defaults and the vectors alone differ. A writer that judged
// by the window only would store the byte for the default transformation and lose them.
TEST(GraphSpecStorageTest, NonIdentityVectorsUnderTheDefaultWindowSurviveTheHandleForm)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("A"), SString("B"), kGraphTypeDotPlot, 0, 20);
    const ParameterTransformation v[2] = {{0.7f, 0.3f, 0.25f}, {0, 1, 0.25f}};
    spec.SetTransformations(v, 2);
    GraphSpec read;
    Handle h = spec.CopyToHandle(false);
    read.CopyFromHandle(h, false);
    DisposeHandle(h);
    ASSERT_EQ(read.GetTransformations()->GetCount(), 2);
    EXPECT_FLOAT_EQ((*read.GetTransformations())[0].XFactor, 0.7f);
}

TEST(GraphSpecStorageTest, CompactReadingKeepsTheFieldsTheFormLeavesOut)
{
    GraphSpec target;
    target.SetGraphSpec(SString("X"), SString("Y"), kGraphTypeContour, 0x40, 20);
    target.SetGraphSizesInfo(Rect{1, 2, 3, 4});
    auto source = DotPlot();
    // Differs from the target's 20, so the last check can tell a level that was read from one that
    // was merely left in place.
    source->SetLevels(7);
    Handle h = source->CopyToHandle(true);
    // The second argument has to match the one given to CopyToHandle, since both forms begin with
    // the same version byte. The names, type, flags and window checked below are the target's own.
    target.CopyFromHandle(h, true);
    DisposeHandle(h);
    EXPECT_EQ(Str(target.GetXAxisName()), "X");
    EXPECT_EQ(target.GetType(), UInt32(kGraphTypeContour));
    EXPECT_EQ(target.GetFlags(), 0x40u);
    EXPECT_EQ(target.GetGraphSizesInfo().right, 4);
    EXPECT_EQ(target.GetLevels(), 7);
}

namespace {

// A handle of version 7 or 8 of the older layout.
Bytes OldHandle(UInt8 v)
{
    // Names and labels end in a zero byte, and type, flags and levels are 16-bit. 0xFFCE is 65486,
    // which as a signed word is 65486 - 65536 = -50. The Y limits come before the X limits, but
    // the automatic byte for X comes before the one for Y. The last six words are the two colours.
    return Cat({{v}, CText("FSC"), CText("SSC"), BE16(kGraphTypeDotPlot), BE16(kGraphFlagSmoothing),
                BE16(10), BE16(20), BE16(110), BE16(220),   // window
                BE16(kGraphTypeDensity), BE16(4), BE16(0xFFCE),   // saved type and flags, levels -50
                BEF(1), BEF(100), BEF(2), BEF(200), {1}, {0},     // y min/max, x min/max, x auto, y auto
                BE32(0), FrameworkStyle(12, "Old"), {0xEE}, CText("lx"), CText(""),
                BE32(0), BE16(1), BE16(2), BE16(3), BE16(4), BE16(5), BE16(6)});
}

}  // namespace

TEST(GraphSpecStorageTest, OlderHandlesReadFieldByField)
{
    // Both rounds read the same bytes apart from the version byte, so a difference in the result
    // comes from the version alone.
    for (UInt8 v : {UInt8(7), UInt8(8)}) {
        GraphSpec spec;
        spec.CopyFromHandle(HandleOf(OldHandle(v)), false);
        EXPECT_EQ(Str(spec.GetXAxisName()), "FSC") << int(v);
        EXPECT_EQ(Str(spec.GetYAxisName()), "SSC");
        EXPECT_EQ(spec.GetType(), UInt32(kGraphTypeDotPlot));
        EXPECT_EQ(spec.GetFlags(), UInt32(kGraphFlagSmoothing));
        // Window information is applied from version 8 on.
        EXPECT_EQ(spec.GetGraphSizesInfo().right, v == 8 ? 220 : 0) << int(v);
        EXPECT_EQ(spec.GetLevels(), -50);
        float min, max;
        spec.GetXAxisLimits(min, max);
        // X has 2 to 200 and Y has 1 to 100, four different numbers. A reader that swapped the two
        // pairs would give 100 here and 2 for the Y minimum below.
        EXPECT_EQ(max, 200);
        EXPECT_TRUE(spec.GetAutoX());
        EXPECT_FALSE(spec.GetAutoY());
        spec.GetYAxisLimits(min, max);
        EXPECT_EQ(min, 1);
        EXPECT_EQ(Str(spec.GetXAxisLabel()), "lx");
        EXPECT_FALSE(spec.TraitsSetByPrefs());
        EXPECT_EQ(spec.GetAxisTraits().size, 12);
        EXPECT_EQ(spec.GetAxisLabelTraits().size, 12);     // before 12: the axis style
        EXPECT_EQ(spec.GetGateAnnotationTraits().size, 12); // before 10: the axis style
        EXPECT_EQ(spec.GetColorSource(), 0);
        // Blue is the third word of the first colour and red the first of the second, so these two
        // checks pin the border between the colours.
        EXPECT_EQ(spec.GetForeColor().blue, 3);
        EXPECT_EQ(spec.GetBackColor().red, 4);
    }
    // Version 1: a skipped word, length-prefixed names, integer Y limits
    // (automatic when the maximum is 0), no X limits.
    const Bytes v1 = Cat({{1}, BE16(0x7777), {3, 'F', 'S', 'C'}, {1, 'Y'}, BE16(kGraphTypeHistogram), BE16(0),
                          Bytes(8, 0), BE16(kGraphTypeDotPlot), BE16(0), BE16(20), BE32(5), BE32(0)});
    GraphSpec spec;
    // Makes the X axis automatic beforehand. Version 1 has no X limits, yet the axis is no longer
    // automatic afterwards, so the reading itself must reset it.
    spec.SetXAxisLimits(1, 2, true);
    spec.CopyFromHandle(HandleOf(v1), false);
    EXPECT_EQ(Str(spec.GetXAxisName()), "FSC");
    // The type is set after the names, so the histogram drops the Y name.
    EXPECT_EQ(Str(spec.GetGraphParameterName(1)), "");
    EXPECT_EQ(spec.GetType(), UInt32(kGraphTypeHistogram));
    EXPECT_TRUE(spec.GetAutoY());
    EXPECT_FALSE(spec.GetAutoX());
    float min, max;
    spec.GetYAxisLimits(min, max);
    // The maximum of 0 makes the axis automatic, but the stored minimum of 5 is still taken over.
    EXPECT_EQ(min, 5);
}

TEST(GraphSpecStorageTest, Version13To16HandlesReadTheirOwnTails)
{
    // The shared start of versions 13 to 16: 32-bit fields and length-prefixed names, but still
    // 272-byte style records. Labels and scalings are empty lists, and the 0 after the levels
    // marks the styles as the specification's own.
    const Bytes head = Cat({Names({"A", "B"}), BE32(0), BE32(0), BE32(kGraphTypeDotPlot), BE32(0x20000), Bytes(8, 0),
                            BE32(kGraphTypeDotPlot), BE32(0), BE32(20), BE32(0), FrameworkStyle(9, "F"),
                            FrameworkStyle(9, "F"), BE32(1), Bytes(6, 0), Bytes(6, 0xFF), FrameworkStyle(9, "F"),
                            BEF(500)});
    // The pivot, the window as x min, y min, x max, y max, then one vector: count 1, length 12 for
    // three floats, and the floats. In these versions no byte for the default transformation comes
    // first.
    const Bytes vectors = Cat({BEF(0.5f), BEF(0), BEF(0), BEF(1), BEF(1), BE32(1), BE32(12), BEF(1), BEF(1), BEF(0.5f)});
    // Version 13 ends after the event limit: vectors and channels stay.
    GraphSpec spec;
    // The vector and the channel are set before reading, because version 13 has no data for them
    // and the checks must find them untouched.
    const ParameterTransformation keep[1] = {{0.5f, 0.5f, 0.25f}};
    spec.SetTransformations(keep, 1);
    PCPlotParameter red;
    red.name.Assign("R");
    spec.SetPCPlotParameter(0, red);
    spec.CopyFromHandle(HandleOf(Cat({{13}, head})), false);
    EXPECT_EQ(spec.GetFlags(), 0x20000u);
    EXPECT_EQ(spec.ActualEventsDisplay(), 500);
    EXPECT_EQ(spec.GetTransformations()->GetCount(), 1);
    EXPECT_EQ(Str(spec.GetPCPlotParameter(0).name), "R");
    EXPECT_FALSE(spec.TraitsSetByPrefs());
    EXPECT_EQ(spec.GetAxisTraits().size, 9);
    // Version 14 always has the transformation.
    GraphSpec v14;
    v14.CopyFromHandle(HandleOf(Cat({{14}, head, vectors})), false);
    EXPECT_FLOAT_EQ(v14.GetTransformPivot(), 0.5f);
    ASSERT_EQ(v14.GetTransformations()->GetCount(), 1);
    // Version 15 adds the channels' names and scaling types.
    const Bytes channels = Cat({Text("CD3"), BE32(1), Text(""), BE32(0), Text("CD8"), BE32(2)});
    // Three channels follow without a count, a name and a scaling type for each. The middle one
    // has an empty name but still takes its place, so CD8 is found at index 2.
    GraphSpec v15;
    v15.CopyFromHandle(HandleOf(Cat({{15}, head, vectors, channels})), false);
    EXPECT_EQ(Str(v15.GetPCPlotParameter(2).name), "CD8");
    EXPECT_EQ(v15.GetPCPlotParameter(2).scalingType, 2);
    EXPECT_TRUE(v15.PCPlotInitialized());
    // Version 16 carries the channels as XML text.
    std::unique_ptr<SXMLElement> pc(v15.PolyChromaticInfoToXML());
    // The channel text comes from the object read from version 15, so the version 16 reading is
    // tested against what PolyChromaticInfoToXML really produces.
    SString xml;
    pc->StreamTo(xml);
    GraphSpec v16;
    v16.CopyFromHandle(HandleOf(Cat({{16}, head, vectors, Text(Str(xml))})), false);
    EXPECT_EQ(Str(v16.GetPCPlotParameter(0).name), "CD3");
    EXPECT_EQ(v16.GetPCPlotParameter(2).scalingType, 2);
}

TEST(GraphSpecStorageTest, DamagedHandlesEndTheReading)
{
    // One below the lowest and one above the highest version, and a value far outside. The 40 zero
    // bytes behind it make sure that the version is refused, not a lack of data.
    for (UInt8 v : {UInt8(0), UInt8(18), UInt8(200)}) {
        GraphSpec spec;
        EXPECT_EQ(FailedCheckCode([&] { spec.CopyFromHandle(HandleOf(Cat({{v}, Bytes(40, 0)})), false); }),
                  err_BadStreamData)
            << int(v);
    }
    // A short handle fails in the stream, and a block length that does not
    // match its count is refused before anything is allocated.
    Bytes full = BytesOf(DotPlot()->CopyToHandle(false));
    // The form ends with a float and two single bytes. Cutting five bytes removes both of these
    // and three bytes of the float, so the data runs out in the middle of the event limit.
    const Bytes shortened(full.begin(), full.end() - 5);
    GraphSpec spec;
    EXPECT_NE(FailedCheckCode([&] { spec.CopyFromHandle(HandleOf(shortened), false); }), 0);
    // Two empty name lists, then a scaling count of 0x10000000. That count would need 12 *
    // 268435456 = 3221225472 bytes, while the length word says 12.
    Bytes bad = Cat({{17}, Names({}), Names({}), BE32(0x10000000), BE32(12)});
    EXPECT_NE(FailedCheckCode([&] { spec.CopyFromHandle(HandleOf(bad), false); }), 0);
}

TEST(GraphSpecStorageTest, ReadingAPivotOrWindowOutOfRangeGivesTheDefaults)
{
    // The closing 0 announces transformation data, where CompactTail has 1.
    const Bytes head = Cat({{17}, Names({"A", "B"}), Names({}), BE32(0), BE32(kGraphTypeDotPlot), BE32(0), Bytes(8, 0),
                            BE32(kGraphTypeDotPlot), BE32(0), BE32(20), BE32(1), StandardStyle17(),
                            StandardStyle17(), BE32(1), Bytes(6, 0), Bytes(6, 0xFF), StandardStyle17(), BEF(0), {0}});
    const Bytes tail = Cat({BE32(1), BE32(12), BEF(1), BEF(0), BEF(0)});
    // pivot 0, window x 0.5..0.5, y 0..1; the one vector's pivot 0.
    GraphSpec spec;
    // The window is stored as x min, y min, x max, y max, so 0.5, 0, 0.5, 1 gives an X range
    // without width. It is replaced by 0 to 1. The pivot of 0 becomes 0.25, both for the
    // specification and in the vector.
    spec.CopyFromHandle(HandleOf(Cat({head, BEF(0), BEF(0.5f), BEF(0), BEF(0.5f), BEF(1), tail, {0}})), false);
    EXPECT_FLOAT_EQ(spec.GetTransformPivot(), 0.25f);
    float xMin, xMax, yMin, yMax;
    spec.GetTransformMinMax(xMin, xMax, yMin, yMax);
    EXPECT_EQ(xMin, 0);
    EXPECT_EQ(xMax, 1);
    EXPECT_FLOAT_EQ((*spec.GetTransformations())[0].Pivot, 0.25f);
}

// ---- compressed form

TEST(GraphSpecStorageTest, EqualSpecificationsShareOneDictionaryEntry)
{
    auto first = DotPlot();
    auto second = DotPlot();
    // The name goes into the part written out for each specification. The rest is compared as one
    // text, so the second specification finds the first one's entry.
    second->SetXAxisName(SString("CD4"));   // the header differs, the body does not
    SStringArray dictionary;
    SpecMemoryStream out;
    // The stream gets a pointer to the dictionary, so the dictionary is declared first and
    // outlives the stream. It has to be set before the first CompressToStream, which fails an
    // assertion without it.
    out.SetGSCompression(&dictionary);
    first->CompressToStream(out);
    second->CompressToStream(out);
    EXPECT_EQ(dictionary.GetCount(), 1);
    // The dictionary text is the compact handle form with its own version byte, so 17 occurs twice
    // in the first record.
    const Bytes body = Cat({{17}, CompactBody(), CompactTail()});
    const Bytes header = Cat({BE32(kGraphTypeDotPlot), BE32(0), Bytes(8, 0), BE32(kGraphTypePseudocolor), BE32(4)});
    // A negative number announces a new entry and its text follows: -1 defines entry 1. The second
    // record then needs just the number 1.
    const Bytes one = Cat({{17}, Names({"FSC", "SSC"}), header, BE32(UInt32(-1)), Text(std::string(body.begin(), body.end()))});
    const Bytes two = Cat({{17}, Names({"CD4", "SSC"}), header, BE32(1)});
    EXPECT_EQ(Contents(out), Cat({one, two}));

    // Read back in the same order into a fresh dictionary.
    SStringArray readDictionary;
    SpecMemoryStream in(HandleOf(Contents(out)));
    in.SetGSCompression(&readDictionary);
    GraphSpec a, b;
    // The order matters: reading the first record adds entry 1 to the empty dictionary, and the
    // second record refers to it.
    a.DecompressFromStream(in);
    b.DecompressFromStream(in);
    // Reading must use up exactly what was written. A byte too many or too few would put the next
    // record of a workspace stream out of step.
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    EXPECT_TRUE(a.IsEqual(first.get()));
    EXPECT_TRUE(b.IsEqual(second.get()));
    EXPECT_EQ(readDictionary.GetCount(), 1);
}

TEST(GraphSpecStorageTest, CompressedReadingChecksTheDictionary)
{
    const Bytes header = Cat({{17}, Names({"A"}), BE32(kGraphTypeDotPlot), BE32(0), Bytes(8, 0), BE32(0), BE32(0)});
    struct Case {
        const char* what;
        Bytes code;
    } cases[] = {
        {"a reference beyond the dictionary", BE32(1)},
        {"a new entry out of order", Cat({BE32(UInt32(-2)), Text("x")})},
    };
    // The dictionary is new and empty in each round. Reference 1 therefore points past its end,
    // and the next new entry would have to be -1, so -2 is out of order.
    for (const Case& c : cases) {
        SStringArray dictionary;
        SpecMemoryStream in(HandleOf(Cat({header, c.code})));
        in.SetGSCompression(&dictionary);
        GraphSpec spec;
        EXPECT_EQ(FailedCheckCode([&] { spec.DecompressFromStream(in); }), err_BadStreamData) << c.what;
    }
    SpecMemoryStream noDictionary;
    GraphSpec spec;
    // A missing dictionary is an error of the caller and fails an assertion, while bad data gives
    // err_BadStreamData.
    EXPECT_EQ(FailedCheckCode([&] { spec.CompressToStream(noDictionary); }), kAssertionFailedException);
}

// ---- XML

TEST(GraphSpecStorageTest, XMLElementHasTheseBytes)
{
    auto spec = DotPlot();
    spec->SetFlags(kGraphFlagSmoothing | kGraphFlagHideYLabel);
    spec->SetXAxisLabel(SString("Fwd & <1>"));
    spec->SetYAxisLimits(1, 1000, false);
    // Top 40, left 50, bottom 340, right 450 is written as position and size: width 450 - 50 =
    // 400, height 340 - 40 = 300.
    spec->SetGraphSizesInfo(Rect{40, 50, 340, 450});
    spec->SetEventsToDisplay(2500);
    std::unique_ptr<SXMLElement> e(spec->StreamToXML());
    SString text;
    e->StreamTo(text);
    // Lines end in a carriage return, and the X axis, still automatic, has no limits written. The
    // spelling "dimemsion" belongs to the stored form and the reading test below uses it too, so
    // correcting it would break existing documents.
    EXPECT_EQ(Str(text),
              "<GraphInformation type=\"Dot Plot\" smoothing=\"1\" prevGraphType=\"Pseudocolor\" "
              "prevHighResolution=\"1\" foreColor=\"Black\" backColor=\"White\">\r"
              " <Axis name=\"FSC\" overrideLabel=\"Fwd &amp; &lt;1&gt;\" dimemsion=\"1\" />\r"
              " <Axis name=\"SSC\" minimum=\"1\" maximum=\"1000\" autoScale=\"0\" hideLabel=\"1\" "
              "dimemsion=\"2\" />\r"
              " <WindowPosition y=\"40\" x=\"50\" width=\"400\" height=\"300\" />\r"
              " <AxisText size=\"10\" justification=\"Default\" macFontNumber=\"0\" macFontName=\"Helvetica\" />\r"
              " <AxisLabelText size=\"10\" justification=\"Default\" color=\"Transparent\" macFontNumber=\"0\" "
              "macFontName=\"Helvetica\" />\r"
              " <GateText size=\"10\" justification=\"Default\" macFontNumber=\"0\" macFontName=\"Helvetica\" />\r"
              " <EventLimit Type=\"Absolute\" Value=\"2500\" />\r"
              "</GraphInformation>\r");
}

TEST(GraphSpecStorageTest, XMLRoundTripKeepsWhatAPersonCanSet)
{
    GraphSpec spec;
    spec.SetGraphSpec(SString("A"), SString("B"), kGraphTypeContour, 0xFFFFFFFF, -20);
    spec.SetXAxisLabel(SString("\xA5\xB5 & label"));
    spec.SetGraphTraits(StandardGraphTextTraits(), StandardGraphTextTraits(), StandardGraphTextTraits());
    spec.SetBackColor(RGBColor{100, 200, 300});
    spec.SetColorSource(kGraphPrefsLayoutPreferences);
    spec.SetTransformPivot(0.3f);
    const ParameterTransformation v[2] = {{1, 0.25f, 0.3f}, {0, 1, 0.4f}};
    spec.SetTransformations(v, 2);
    spec.SetFlags(0xFFFFFFFF);
    spec.SetTransformMinMax(0.1f, 0.9f, 0, 1);
    PCPlotParameter blue;
    blue.name.Assign("CD19");
    blue.scalingType = 1;
    blue.priority = 0.5;
    spec.SetPCPlotParameter(2, blue);
    std::unique_ptr<SXMLElement> e(spec.StreamToXML());
    SString text;
    e->StreamTo(text);
    XMLVersion version(3);
    GraphSpec read;
    EXPECT_TRUE(read.StreamFromXML(ParseSpecXML(Str(text)).get(), version.context));
    // Only the option, hide, grid, all-events and option-group bits are kept.
    EXPECT_EQ(read.GetFlags(), 0x3FFC7u);
    EXPECT_EQ(read.GetLevels(), -20);
    EXPECT_EQ(Str(read.GetXAxisLabel()), "\xA5\xB5 & label");
    EXPECT_FALSE(read.TraitsSetByPrefs());
    EXPECT_EQ(read.GetColorSource(), kGraphPrefsLayoutPreferences);
    EXPECT_FLOAT_EQ(read.GetTransformPivot(), 0.3f);
    ASSERT_EQ(read.GetTransformations()->GetCount(), 2);
    EXPECT_FLOAT_EQ((*read.GetTransformations())[0].YFactor, 0.25f);
    EXPECT_FLOAT_EQ((*read.GetTransformations())[1].Pivot, 0.4f);
    EXPECT_EQ(Str(read.GetPCPlotParameter(2).name), "CD19");
    EXPECT_EQ(read.GetPCPlotParameter(2).priority, 0.5);
    // Puts back the bits that the XML leaves out, so that IsEqual can compare the remaining
    // fields.
    read.SetFlags(spec.GetFlags());
    EXPECT_TRUE(read.IsEqual(&spec));
}

TEST(GraphSpecStorageTest, XMLEventLimitsAreWholeNumbersAndPercentagesAreHeldTo100)
{
    // Fractions are rounded down, not toward zero: 2500.7 gives 2500 and -0.5 gives -1. A
    // percentage beyond 100 is held, so -150 gives -100.
    struct Case {
        float stored, want;
    } cases[] = {{-150, -100}, {2500.7f, 2500}, {0, 0}, {-0.5f, -1}, {-40, -40}};
    for (const Case& c : cases) {
        auto spec = DotPlot();
        spec->SetEventsToDisplay(c.stored);
        std::unique_ptr<SXMLElement> e(spec->StreamToXML());
        SString text;
        e->StreamTo(text);
        XMLVersion version(3);
        GraphSpec read;
        read.StreamFromXML(ParseSpecXML(Str(text)).get(), version.context);
        EXPECT_EQ(read.ActualEventsDisplay(), c.want) << c.stored;
    }
}

TEST(GraphSpecStorageTest, XMLFromOlderDocumentsReadsTheirNames)
{
    // Version 1: "parameter", "AxisNumber", "graphType", "positionInformation",
    // older option names, the X and Y axis elements and a bare "Logarithmic".
    const std::string v1 =
        "<GraphSpecification graphType=\"Zebra\" smooth=\"1\" levels=\"Logarithmic\" prevGraphType=\"DotPlot\" "
        "positionInformation=\"1,2,3,4\" foreColor=\"Red\">\r"
        " <XAxis parameter=\"FSC\" minimum=\"5\" maximum=\"7\" autoScale=\"0\" overrideLabel=\"Fwd\" />\r"
        " <YAxis parameter=\"SSC\" />\r</GraphSpecification>\r";
    {
        XMLVersion version(1);
        GraphSpec spec;
        spec.StreamFromXML(ParseSpecXML(v1).get(), version.context);
        EXPECT_EQ(spec.GetType(), UInt32(kGraphTypeZebra));
        EXPECT_EQ(spec.GetFlags(), UInt32(kGraphFlagSmoothing));
        // The bare word stands for the same -50 that the older handles store as their levels.
        EXPECT_EQ(spec.GetLevels(), -50);
        UInt32 type = 0, flags = 0;
        spec.GetGraph2DSave(type, flags);
        EXPECT_EQ(type, UInt32(kGraphTypeDotPlot));
        EXPECT_EQ(spec.GetGraphSizesInfo().right, 4);
        EXPECT_EQ(Str(spec.GetXAxisName()), "FSC");
        EXPECT_EQ(Str(spec.GetYAxisName()), "SSC");
        EXPECT_EQ(Str(spec.GetXAxisLabel()), "Fwd");
        EXPECT_FALSE(spec.GetAutoX());
        EXPECT_TRUE(spec.GetAutoY());
        EXPECT_EQ(spec.GetForeColor().red, 0);   // own colour read, source still the preferences
        EXPECT_EQ(spec.GetColorSource(), kGraphPrefsGraphPreferences);
        EXPECT_EQ(spec.ActualEventsDisplay(), 0);
    }
    // Versions 2 and 3 need a known type; a missing one ends the reading.
    XMLVersion version(2);
    GraphSpec spec;
    // The saved type alone is not enough. The missing type raises an exception, while the null
    // element below just makes the function return false.
    EXPECT_EQ(FailedCheckCode([&] { spec.StreamFromXML(ParseSpecXML("<GraphInformation prevGraphType=\"Blank\" />\r").get(), version.context); }),
              err_BadStreamData);
    EXPECT_FALSE(spec.StreamFromXML(nullptr, version.context));
    // Styles read as the specification's own, but an element without the
    // text specifier leaves the preferences in charge.
    const std::string v2 =
        "<GraphInformation type=\"pseudocolor\" prevGraphType=\"Histogram\">"
        " <Axis name=\"A\" dimemsion=\"2\" />\r <AxisText size=\"31\" macFontName=\"X\" />\r</GraphInformation>\r";
    GraphSpec styled;
    styled.StreamFromXML(ParseSpecXML(v2).get(), version.context);
    EXPECT_EQ(styled.GetType(), UInt32(kGraphTypePseudocolor));
    // Dimension 2 is index 1, so the place comes from the attribute and not from the order of the
    // elements. The lower-case type name is accepted as well.
    EXPECT_EQ(Str(styled.GetGraphParameterName(1)), "A");
    EXPECT_EQ(styled.GetLevels(), 20);
    EXPECT_TRUE(styled.TraitsSetByPrefs());
    EXPECT_NE(styled.GetAxisTraits().size, 31);
    // The size of 31 was read and kept but not used while the preferences were in charge.
    // Switching to the specification's own values brings it out.
    styled.SetDefaultTraits(kGraphPrefsOwnValues);
    EXPECT_EQ(styled.GetAxisTraits().size, 31);
}

TEST(GraphSpecStorageTest, GraphTypeNamesMapBothWays)
{
    // The label indexes run from 0 to 14. Going to the option and back must give the same index,
    // which also shows that no two labels share an option.
    for (SInt32 i = 0; i < 15; ++i)
        EXPECT_EQ(GraphSpec::GraphOptionToXMLLabelIndex(GraphSpec::XMLLabelIndexToGraphOption(i)), i);
    EXPECT_EQ(GraphSpec::XMLLabelIndexToGraphOption(14), UInt32(kGraphTypePolyChromatic));
    // An unknown option, and the index 15 just past the last label, fail an assertion instead of
    // giving a substitute.
    EXPECT_EQ(FailedCheckCode([] { GraphSpec::GraphOptionToXMLLabelIndex(5527); }), kAssertionFailedException);
    EXPECT_EQ(FailedCheckCode([] { GraphSpec::XMLLabelIndexToGraphOption(15); }), kAssertionFailedException);
}
