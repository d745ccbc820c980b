// The polygon gate's stored forms (binary record by format version, XML),
// its copies, its coordinates texts and its tethering.
#include "Source/Data/Gates/FPolygonGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Gates/UTimeSliceOutline.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/ScopedService.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <map>

using namespace gatekinds;
using namespace gatecompute;

namespace {

Bytes BE16(UInt16 v) { return {UInt8(v >> 8), UInt8(v)}; }
// The float's bit pattern, high byte first, as the record stores it; 0.5 becomes 3F 00 00 00.
Bytes BEF(float f) { return BE32(std::bit_cast<UInt32>(f)); }

// Stored ellipses have two vertices, four-point kinds and rotated ellipses
// four; the others get three here.
SInt32 VertexCountOf(UInt32 type)
{
    // The small numeric codes are older names of the same kinds, so they need the vertex counts of
    // those kinds: 5 goes with the ellipse, 4 and 7 with the four-point outlines.
    switch (type) {
        case 5:
        case kObEllipseType: return 2;
        case 4:
        case 7:
        case kObPoly4Type:
        case kObRectangleType:
        case kObTrueEllipseType: return 4;
        default: return 3;
    }
}

// A polygon on FSC/SSC with exact unit coordinates (three vertices for a
// plain polygon).
std::unique_ptr<FPolygonGate> Triangle(UInt32 type = kObPolygonType)
{
    GraphSpec spec;
    spec.SetXAxisName(SString("FSC"));
    spec.SetYAxisName(SString("SSC"));
    // Divided by 256 these give the unit coordinates 0.25, 0.5 and 0.75, which are exact as
    // floats. OutlineBytes spells out the same corners, so the two lists must change together.
    std::vector<Point> raw = {{64, 64}, {64, 128}, {192, 128}, {192, 64}};  // (v, h)
    // A kind with fewer vertices keeps the first ones: a plain polygon loses the fourth corner, an
    // ellipse the last two.
    raw.resize(size_t(VertexCountOf(type)));
    ObPolygon* outline = Outline(type, raw);
    outline->SetXAxisName(SString("FSC"));
    outline->SetYAxisName(SString("SSC"));
    outline->SetName(SString("P1"));
    outline->SetMaskBit(3);
    // The specification is a local that ends with this function, yet tests write the returned gate
    // with it later. The gate must therefore hold its own copy and not this pointer.
    return std::make_unique<FPolygonGate>(&spec, outline, nullptr, 3, SString("CD4"), SString("CD8"));
}

// The compressed graph specification of Triangle: its header (a factory
// pseudo-colour graph on FSC/SSC) and, as the first entry of the stream's
// dictionary, its compact handle form.
Bytes SpecHeader()
{
    return Cat({{17}, Names({"FSC", "SSC"}), BE32(kGraphTypePseudocolor), BE32(4), Bytes(8, 0),
                BE32(kGraphTypePseudocolor), BE32(4)});
}

Bytes SpecBytes()
{
    const Bytes style = Cat({BE16(10), BE16(0), BE16(0), BE16(1), Bytes(8, 0), Text("Helvetica")});
    const Bytes body = Cat({{17}, BE32(0), BE32(2), BE32(24), {0, 0, 0, 0}, BEF(0), BEF(0), {1, 0, 0, 0}, BEF(0),
                            BEF(0), BE32(20), BE32(1), style, style, BE32(1), Bytes(6, 0), Bytes(6, 0xFF), style,
                            BEF(0), {1}, {0}});
    // The -1 says that the specification itself follows, as a length and a body. A later gate in
    // the same stream has the position of the stored entry there instead.
    return Cat({SpecHeader(), BE32(UInt32(-1)), BE32(UInt32(body.size())), body});
}

// The vertices are those of Triangle, as many as the kind has.
Bytes OutlineBytes(UInt32 type, UInt32 flags, bool colored = false)
{
    // Three 16-bit parts, high byte first. The coloured variant is the pure red that the flags
    // test gives its outline; the other is what an outline has when no colour was set.
    const Bytes color = colored ? Bytes{0xFF, 0xFF, 0, 0, 0, 0} : Bytes{0, 1, 0, 0, 0, 0};
    const Bytes corners[4] = {Cat({BEF(0.25f), BEF(0.25f)}), Cat({BEF(0.5f), BEF(0.25f)}),
                              Cat({BEF(0.5f), BEF(0.75f)}), Cat({BEF(0.25f), BEF(0.75f)})};
    const SInt32 n = VertexCountOf(type);
    // The vertices are written as a count and then x and y for each, so the body's length changes
    // with the kind.
    Bytes vertices = BE32(UInt32(n));
    for (SInt32 i = 0; i < n; ++i)
        vertices = Cat({vertices, corners[i]});
    // The texts inside the outline have no length: the name ends at a carriage return (13), and
    // the axis names are parted by a tab (9) and ended by a carriage return.
    const Bytes body = Cat({BE32(type), {'P', '1', 13}, Bytes(8, 0), BE32(flags), BE16(3), color, color,
                            {1, 1, 0, 0}, {'F', 'S', 'C', 9, 'S', 'S', 'C', 13}, vertices, BE16(0), BE16(0),
                            BEF(1.0f), BEF(1.0f), {UInt8(colored ? 1 : 0)}, BE16(0), BE16(0)});
    // The outline is a block preceded by its length, which a reader has to check against what the
    // stream still holds.
    return Cat({BE32(UInt32(body.size())), body});
}

std::unique_ptr<FGate> ReadGate(const Bytes& bytes, SInt32 version, SInt32* left = nullptr)
{
    MemoryStream s(HandleOf(bytes));
    s.SetVersion(version);
    // A fresh dictionary for each call, so a record read here must contain its specification in
    // full. Gates that share one need a stream set up by the test itself.
    SStringArray specs;
    s.SetGSCompression(&specs);
    SString name("P1");
    // An exception leaves this function before left is set; the callers that check left expect a
    // successful read.
    std::unique_ptr<FGate> gate(FGate::CreateNewGate(s, name, nullptr, nullptr));
    if (left)
        *left = s.GetLength() - s.GetMarker();
    return gate;
}

}  // namespace

TEST(FPolygonGateTest, BinaryRecordIsPinnedAndReadsBackWithItsFlags)
{
    auto gate = Triangle();
    gate->SetOutside(true);
    gate->SetMagnetic(true);
    gate->GetPolygon()->Select(true);
    gate->GetPolygon()->SetTinting(true);
    RGBColor red{65535, 0, 0};
    gate->GetPolygon()->SetColor(red);
    // Set after SetMagnetic on purpose: a gate that is already referential refuses the magnetic
    // switch, and the expected flags would lack a bit.
    gate->SetReferentialQYML(SString("a\tb"));
    SStringArray specs;
    MemoryStream s;
    s.SetGSCompression(&specs);
    gate->WriteSelf(s);
    const Bytes bytes = Contents(s);
    // The order is the type code, the transformation flag, the count of names, the gate's flags,
    // the referential text, the tethering text, the specification and the outline. Five settings
    // were made above and five bits are expected in the gate's flags.
    const Bytes expected = Cat({BE32(kObPolygonType), {0}, BE32(0), BE32(2 | 4 | 8 | 16 | 32),
                                Text("a\tb"), Text(""), SpecBytes(), OutlineBytes(kObPolygonType, 0x00020000 | 0x00040000 | 0x01000000, true)});
    EXPECT_EQ(bytes, expected);

    // Starts at -1 so that 0 proves that the reader reached the end of the record exactly.
    SInt32 left = -1;
    auto back = ReadGate(bytes, 125, &left);
    EXPECT_EQ(left, 0);
    auto* p = dynamic_cast<FPolygonGate*>(back.get());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->GetOutside());
    EXPECT_TRUE(p->IsMagnetic());
    EXPECT_TRUE(p->GetPolygon()->GetSelect());
    EXPECT_TRUE(p->GetPolygon()->GetTinting());
    EXPECT_TRUE(p->GetPolygon()->ColorDefined());
    EXPECT_TRUE(p->IsReferential());
    EXPECT_EQ(p->GetGateType(), kObPolygonType);
    EXPECT_TRUE(p->IsGateEquivalent(gate.get()));
    // Written again, the bytes are the same.
    MemoryStream again;
    // A second writing needs an empty dictionary. With the first one, which already holds the
    // specification, the short form would be written and the bytes would differ.
    SStringArray specs2;
    again.SetGSCompression(&specs2);
    p->WriteSelf(again);
    EXPECT_EQ(Contents(again), bytes);
}

TEST(FPolygonGateTest, OlderFormatVersionsReadWhatTheyHold)
{
    // Each version's record built by hand: the common part, then the kind.
    GraphSpec spec;
    spec.SetXAxisName(SString("FSC"));
    spec.SetYAxisName(SString("SSC"));
    Handle h = spec.CopyToHandle();
    // The bytes are copied out while the handle is still valid; it is disposed of on the next
    // line.
    const Bytes handleSpec(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    // Older records hold the specification as a length and its plain handle bytes. The compressed
    // form with a dictionary appears in the case for 120.
    const Bytes oldSpec = Cat({BE32(UInt32(handleSpec.size())), handleSpec});
    const Bytes outline = OutlineBytes(kObPolygonType, 0);
    // Two entries, hence 24 bytes. They have the shape of an identity, but their pivot is 0.3 and
    // not 0.25.
    const Bytes entries = Cat({BE32(2), BE32(24), BEF(1), BEF(0), BEF(0.3f), BEF(0), BEF(1), BEF(0.3f)});
    // The cases follow the record as it grows: 87 has no transformation, 90 has a pivot and
    // entries, 93 the window, 108 the parameter names, 115 the referential text and 119 the
    // tethering text. At 120 the transformation is behind a flag and the specification is
    // compressed. A record without a pivot must come back with 0.25.
    struct Case {
        SInt32 version;
        Bytes record;
        bool referential, tethered;
        float pivot, xMax;
        SInt32 names;
    } cases[] = {
        {87, Cat({BE32(kObPolygonType), BE32(8), oldSpec, outline}), false, false, 0.25f, 1, 0},
        {90, Cat({BE32(kObPolygonType), BEF(0.3f), entries, BE32(0), oldSpec, outline}), false, false, 0.3f, 1, 0},
        {93, Cat({BE32(kObPolygonType), BEF(0.3f), BEF(0), BEF(2), BEF(0), BEF(1), entries, BE32(0), oldSpec, outline}),
         false, false, 0.3f, 2, 0},
        {108, Cat({BE32(kObPolygonType), BEF(0.3f), BEF(0), BEF(2), BEF(0), BEF(1), entries, Names({"FSC", "SSC"}),
                   BE32(0), oldSpec, outline}),
         false, false, 0.3f, 2, 2},
        {115, Cat({BE32(kObPolygonType), BEF(0.3f), BEF(0), BEF(2), BEF(0), BEF(1), entries, Names({"FSC", "SSC"}),
                   BE32(0), Text("r"), oldSpec, outline}),
         true, false, 0.3f, 2, 2},
        {119, Cat({BE32(kObPolygonType), BEF(0.3f), BEF(0), BEF(2), BEF(0), BEF(1), entries, Names({"FSC", "SSC"}),
                   BE32(0), Text("r"), Text("t"), oldSpec, outline}),
         true, true, 0.3f, 2, 2},
        {120, Cat({BE32(kObPolygonType), {0}, Names({}), BE32(0), Text(""), Text("t"), SpecBytes(), outline}),
         false, true, 0.25f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SInt32 left = -1;
        auto gate = ReadGate(c.record, c.version, &left);
        // A field that is read in the wrong version shifts what follows, so bytes left over reveal
        // it even when the gate looks right.
        EXPECT_EQ(left, 0);
        auto* p = dynamic_cast<FPolygonGate*>(gate.get());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->IsReferential(), c.referential);
        EXPECT_EQ(p->IsTethered(), c.tethered);
        EXPECT_FLOAT_EQ(p->GetTransformPivot(), c.pivot);
        float a, b, cc, d;
        p->GetTransformScales(a, b, cc, d);
        // The second of the four scales is the window's upper x, which the records from 93 to 119
        // set to 2.
        EXPECT_FLOAT_EQ(b, c.xMax);
        SStringArray names;
        p->GetParmNames(names);
        EXPECT_EQ(names.GetCount(), 2);  // transformed: its names; else the axes
        EXPECT_EQ(p->GetGraphSpec()->GetXAxisName().IsEqual(SString("FSC")), true);
        EXPECT_EQ(p->GetPolygon()->GetNVertices(), 3);
    }
}

TEST(FPolygonGateTest, EveryOutlineKindReadsAndUnknownCodesRaise10001)
{
    struct Case {
        UInt32 code;
        bool reads;
    } cases[] = {{kObPolygonType, true}, {kObRangeType, true},       {kObPoly4Type, true},
                 {kObRectangleType, true}, {kObEllipseType, true}, {kObTrueEllipseType, true},
                 {kObKineticsType, true}, {1, true}, {2, true}, {4, true}, {5, true}, {7, true},
                 {0xFFFFFFFFu, true}, {'Tzzz', false}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The records differ in the type code and in the vertex count that goes with it, so a
        // refusal is due to the code.
        const Bytes record = Cat({BE32(c.code), {0}, BE32(0), BE32(0), Text(""), Text(""), SpecBytes(),
                                  OutlineBytes(c.code, 0)});
        if (c.reads) {
            auto gate = ReadGate(record, 125);
            auto* p = dynamic_cast<FPolygonGate*>(gate.get());
            ASSERT_NE(p, nullptr);
            ASSERT_NE(p->GetPolygon(), nullptr);
            if (c.code == kObKineticsType) {
                // A time slice is read into the kinetics platform's own outline class and not into
                // a plain range.
                EXPECT_NE(dynamic_cast<OKineticsMarker*>(p->GetPolygon()), nullptr);
                // Written in the range marker's form, it reads back as one
                // with the same ends.
                auto element = ParseXML(XMLText(*p));
                ASSERT_NE(element, nullptr);
                std::unique_ptr<FGate> back(FGate::StreamFromXML(element.get(), nullptr, SXMLReadContext()));
                auto* q = dynamic_cast<FPolygonGate*>(back.get());
                ASSERT_NE(q, nullptr);
                EXPECT_EQ(q->GetPolygon()->GetType(), UInt32(kObRangeType));
                // The two ends of the range are compared as raw points, since the type itself has
                // changed and cannot serve as the check.
                for (SInt32 v = 0; v < 2; ++v) {
                    EXPECT_EQ(q->GetPolygon()->GetRawPoint(v).h, p->GetPolygon()->GetRawPoint(v).h);
                    EXPECT_EQ(q->GetPolygon()->GetRawPoint(v).v, p->GetPolygon()->GetRawPoint(v).v);
                }
            } else if (c.code != 0xFFFFFFFFu) {
                // Numeric and 'Trct' codes become their class's code, so the
                // gate's XML reads back.
                auto element = ParseXML(XMLText(*p));
                ASSERT_NE(element, nullptr);
                std::unique_ptr<FGate> back(FGate::StreamFromXML(element.get(), nullptr, SXMLReadContext()));
                auto* q = dynamic_cast<FPolygonGate*>(back.get());
                ASSERT_NE(q, nullptr);
                // Compared with the type the gate had after reading, not with the stored code: a
                // record with code 1 is not expected to keep the 1.
                EXPECT_EQ(q->GetPolygon()->GetType(), p->GetPolygon()->GetType());
            }
        } else {
            // A try block instead of EXPECT_THROW, so that the error code can be compared as well;
            // reaching ADD_FAILURE means that nothing was raised.
            try {
                ReadGate(record, 125);
                ADD_FAILURE() << "read";
            } catch (const LException& e) {
                EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
            }
        }
    }
}

TEST(FPolygonGateTest, ARecordReadDrawsWithTheGivenPreferences)
{
    const Bytes record = Cat({BE32(kObPolygonType), {0}, BE32(0), BE32(0), Text(""), Text(""), SpecBytes(),
                              OutlineBytes(kObPolygonType, 0)});
    // Declared before the gate and so destroyed after it. The gate's parts keep pointers to this
    // object, which must outlive them.
    GenericPreferences workspacePreferences;
    MemoryStream s(HandleOf(record));
    s.SetVersion(125);
    SStringArray specs;
    s.SetGSCompression(&specs);
    SString name("P1");
    std::unique_ptr<FGate> gate(FGate::CreateNewGate(s, name, nullptr, &workspacePreferences));
    auto* p = dynamic_cast<FPolygonGate*>(gate.get());
    ASSERT_NE(p, nullptr);
    // The addresses are compared: both the specification and the outline must refer to the given
    // preferences and not to a copy.
    EXPECT_EQ(p->GetGraphSpec()->GetPrefsSource(), &workspacePreferences);
    EXPECT_EQ(p->GetPolygon()->GetPrefsSource(), &workspacePreferences);
}

TEST(FPolygonGateTest, WithoutTheKineticsPlatformATimeSliceIsDamagedData)
{
    const Bytes record = Cat({BE32(kObKineticsType), {0}, BE32(0), BE32(0), Text(""), Text(""), SpecBytes(),
                              OutlineBytes(kObKineticsType, 0)});
    // Read before the service is taken away, because the copy at the end of the test needs a gate
    // that already has a kinetics outline.
    std::unique_ptr<FGate> slice = ReadGate(record, 125);  // while the platform is there
    ASSERT_NE(dynamic_cast<OKineticsMarker*>(dynamic_cast<FPolygonGate&>(*slice).GetPolygon()), nullptr);
    // The service is absent from here to the end of the test, when the destructor puts the former
    // one back.
    ScopedService<TimeSliceOutline> noPlatform(nullptr);
    try {
        ReadGate(record, 125);
        ADD_FAILURE() << "read";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
    }
    // Read whole, the record is out of range and the stream stays in step.
    MemoryStream s(HandleOf(record));
    s.SetVersion(125);
    SStringArray specs;
    s.SetGSCompression(&specs);
    SString name("P1");
    bool outOfRange = false;
    // With a place to report it, the same record gives null and sets the flag instead of raising.
    // The caller can then skip this gate and go on.
    EXPECT_EQ(FGate::CreateNewGate(s, name, nullptr, nullptr, &outOfRange), nullptr);
    EXPECT_TRUE(outOfRange);
    // The whole record has been consumed, so whatever follows it in a stream would be read from
    // the right position.
    EXPECT_EQ(s.GetMarker(), s.GetLength());
    try {
        // Copying a time slice needs the platform just as reading does, and fails with the same
        // code.
        std::unique_ptr<FGate> copy(FGate::DuplicateGate(slice.get(), 7, nullptr));
        ADD_FAILURE() << "copied";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
    }
}

TEST(FPolygonGateTest, ShortOrOversizedRecordsRaiseInsteadOfReading)
{
    const Bytes whole = Cat({BE32(kObPolygonType), {0}, BE32(0), BE32(0), Text(""), Text(""), SpecBytes(),
                             OutlineBytes(kObPolygonType, 0)});
    // The first cut falls inside the flags word, which takes bytes 9 to 12 after the code (4), the
    // transformation flag (1) and the count of names (4). The second falls in the specification,
    // and the last takes three bytes off the outline.
    for (size_t cut : {size_t(12), size_t(40), whole.size() - 3}) {
        const Bytes part(whole.begin(), whole.begin() + long(cut));
        EXPECT_THROW(ReadGate(part, 125), LException) << cut;
    }
    // An outline handle longer than the record.
    Bytes bad = Cat({BE32(kObPolygonType), {0}, BE32(0), BE32(0), Text(""), Text(""), SpecBytes(), BE32(1000000)});
    EXPECT_THROW(ReadGate(bad, 125), LException);
}

TEST(FPolygonGateTest, CopiesKeepTheOutlineKindAndFailCleanlyForTemporaryGates)
{
    for (UInt32 type : {UInt32(kObPolygonType), UInt32(kObRangeType), UInt32(kObPoly4Type),
                        UInt32(kObRectangleType), UInt32(kObEllipseType), UInt32(kObTrueEllipseType),
                        UInt32(kObKineticsType)}) {
        SCOPED_TRACE(type);
        auto gate = Triangle(type);
        gate->SetOutside(true);
        // Texts and flags are set as well, so that the equivalence below covers more than the
        // outline.
        gate->SetTethering(SString("A\tFSC\t1"));
        std::unique_ptr<FGate> copy(FGate::DuplicateGate(gate.get(), 7, nullptr));
        auto* p = dynamic_cast<FPolygonGate*>(copy.get());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetGateBit(), 7);
        EXPECT_EQ(p->GetPolygon()->GetType(), type);
        EXPECT_NE(p->GetPolygon(), gate->GetPolygon());
        // The copied outline must point back to the copy. If it still referred to the source gate,
        // it would outlive its target once the source is deleted.
        EXPECT_EQ(p->GetPolygon()->GetGate(), p);
        EXPECT_TRUE(p->GetOutside());
        EXPECT_TRUE(p->IsGateEquivalent(gate.get()));
        SString stain;
        p->GetYStainName(stain);
        EXPECT_TRUE(stain.IsEqual(SString("CD8")));
    }
    GraphSpec spec;
    FPolygonGate temporary(&spec, 0, nullptr, 0, 0, 0);
    // A record with this code can be read, as the table of kinds shows, but such a gate cannot be
    // duplicated: the request raises and gives no half-made copy.
    temporary.GetPolygon()->SetType(0xFFFFFFFFu);
    EXPECT_THROW(FGate::DuplicateGate(&temporary, 2, nullptr), LException);
}

TEST(FPolygonGateTest, XMLRoundTripsThroughTheFactory)
{
    auto gate = Triangle();
    gate->SetMagnetic(true);
    gate->SetReferentialQYML(SString("MIN\tMAX"));
    const std::string xml = XMLText(*gate);
    // Matched no further than "MIN", because a tab follows and this check does not depend on how a
    // tab is written in an attribute.
    EXPECT_NE(xml.find("<PolygonGate magnetic=\"1\" QYMLReference=\"MIN"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<GraphInformation"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Polygon "), std::string::npos) << xml;
    auto element = ParseXML(xml);
    ASSERT_NE(element, nullptr);
    std::unique_ptr<FGate> back(FGate::StreamFromXML(element.get(), nullptr, SXMLReadContext()));
    auto* p = dynamic_cast<FPolygonGate*>(back.get());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsMagnetic());
    EXPECT_EQ(p->GetGateType(), kObPolygonType);
    // Writing the gate that was read gives the same text, so nothing that the form holds was lost
    // or changed on the way.
    EXPECT_EQ(XMLText(*p), xml);

    // Settings that are off or empty leave no trace in the text, and a four-point kind has an
    // element of its own name.
    auto plain = Triangle(kObPoly4Type);
    const std::string rect = XMLText(*plain);
    EXPECT_EQ(rect.find("magnetic"), std::string::npos);
    EXPECT_EQ(rect.find("TetheringInfo"), std::string::npos);
    EXPECT_NE(rect.find("<PolyRect "), std::string::npos);
}

namespace {

// What each stored form makes of the gate: 10001 for a refusal, 0 when it
// reads back.
ExceptionCode BinaryReadCode(FPolygonGate& gate)
{
    SStringArray specs;
    MemoryStream s;
    s.SetGSCompression(&specs);
    // Writing stays outside the try block: refusing a bad vertex is the reader's task, and an
    // exception raised here would end the test instead of being taken for a code.
    gate.WriteSelf(s);
    try {
        ReadGate(Contents(s), 125);
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

ExceptionCode XMLReadCode(const std::string& xml)
{
    auto element = ParseXML(xml);
    // Text that is no XML gives -1, which no case expects, so a broken test text cannot pass for a
    // refusal by the gate's reader.
    if (element == nullptr)
        return -1;
    try {
        std::unique_ptr<FGate> back(FGate::StreamFromXML(element.get(), nullptr, SXMLReadContext()));
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

}  // namespace

// The XML text with the value of attribute ("x" or "y") of vertex n (from 0)
// replaced, as a damaged file would hold it.
std::string WithVertexText(std::string xml, int n, const char* attribute, const std::string& text)
{
    // The search starts one past the last hit, so n + 1 rounds stop at vertex n. The text must
    // contain that vertex and the attribute, since the result of find is used as it is.
    size_t at = 0;
    for (int i = 0; i <= n; ++i)
        at = xml.find("<Vertex ", at + 1);
    // The leading blank and the =" make the key match the whole attribute name and not the end of
    // a longer one.
    const std::string key = std::string(" ") + attribute + "=\"";
    at = xml.find(key, at) + key.size();
    xml.replace(at, xml.find('"', at) - at, text);
    return xml;
}

// A vertex drawn past an axis end is kept; one that no drawing gives (not
// finite, or beyond any data range) is damage in either stored form.
TEST(FPolygonGateTest, BothFormsRefuseVerticesOfNoFiniteOrAbsurdSize)
{
    // Values far outside the unit range are kept, even 250000000. The refusal begins somewhere
    // above that and at the latest at 2147483648, which is 2 to the power 31, on either side of
    // zero.
    const struct {
        const char* text;
        ExceptionCode code;
    } cases[] = {
        {"-500000", 0},      {"250000000", 0},           {"nan", err_BadStreamData},
        {"inf", err_BadStreamData}, {"-inf", err_BadStreamData}, {"1e11", err_BadStreamData},
        {"2147483648", err_BadStreamData}, {"-2147483648", err_BadStreamData},
    };
    for (const auto& c : cases) {
        for (const char* axis : {"x", "y"}) {
            SCOPED_TRACE(std::string(c.text) + " on " + axis);
            auto gate = Triangle();
            // The text is taken before the outline is changed, so the two forms are damaged
            // independently: this one by editing, the binary one through the outline itself.
            const std::string xml = WithVertexText(XMLText(*gate), 1, axis, c.text);
            FloatPoint p = gate->GetPolygon()->GetScalePoint(1);
            (axis[0] == 'x' ? p.x : p.y) = std::strtof(c.text, nullptr);
            gate->GetPolygon()->SetScalePoint(1, p);
            // The gate's own check must agree with both readers: it is true exactly for the cases
            // that read back.
            EXPECT_EQ(gate->HasValuesInRange(), c.code == 0);
            EXPECT_EQ(BinaryReadCode(*gate), c.code);
            EXPECT_EQ(XMLReadCode(xml), c.code) << xml;
        }
    }
}

// A coordinate is read whole: text around a number, or no number, is damage
// rather than the number's start or 0. A missing one still reads as 0.
TEST(FPolygonGateTest, VertexTextThatIsNoWholeNumberIsRefused)
{
    const std::string xml = XMLText(*Triangle());
    // Blanks around the number are accepted, anything else beside it is not.
    for (const char* text : {"0.25", " 0.25 "})
        EXPECT_EQ(XMLReadCode(WithVertexText(xml, 0, "x", text)), 0) << text;
    for (const char* text : {"12x", "", "x12", "0.25,0.5"})
        EXPECT_EQ(XMLReadCode(WithVertexText(xml, 0, "x", text)), err_BadStreamData) << text;
    // A coordinate is always written: a missing one is damage, never 0.
    std::string missing = WithVertexText(xml, 0, "x", "");
    // The value was emptied first, so the attribute is the five characters blank, x, = and two
    // quotes, whatever the coordinate was. Erasing those five removes it altogether.
    const size_t at = missing.find(" x=\"\"");
    missing.erase(at, 5);
    EXPECT_EQ(XMLReadCode(missing), err_BadStreamData) << missing;
}

TEST(FPolygonGateTest, CoordinateTexts)
{
    auto gate = Triangle();
    SString text;
    gate->GetCoordinateString(text);
    // No converters: scale values are the unit coordinates.
    EXPECT_EQ(Str(text), "{0.25, 0.25} {0.5, 0.25} {0.5, 0.75}");
    gate->SetReferentialQYML(SString("a\tb\rc\td\r"));
    gate->GetVertexQYMLString(text);
    // Rows end in a carriage return and a tab parts x from y. The return after the last row does
    // not add an empty pair.
    EXPECT_EQ(Str(text), "{a; b} {c; d}");
    EXPECT_TRUE(gate->GetCoordinate(1, false, text));
    // Vertex 1 is (0.5, 0.25), so false asks for y.
    EXPECT_EQ(Str(text), "0.25");
    // The vertices are numbered 0 to 2. An index past the end returns false and also clears the
    // text left by the call before.
    EXPECT_FALSE(gate->GetCoordinate(3, true, text));
    EXPECT_TRUE(text.IsEmpty());
    gate->GetPolygon()->SetRawComputationalOffset(-3, 4);
    gate->GetOffsetVectorString(text);
    EXPECT_EQ(Str(text), "{-3, 4}");
    // The vertices' texts leave the offset out.
    const SString vertices = gate->GateVerticesString(5);
    // One line for each edge: the given number 5, the start and the end. The third edge runs from
    // the last vertex back to the first and closes the outline.
    EXPECT_EQ(Str(vertices), "points=\"5,0.25,0.25,0.5,0.25\r5,0.5,0.25,0.5,0.75\r5,0.5,0.75,0.25,0.25\r");
    const Point c = gate->CenterChannel();
    // The mean is taken in whole numbers and the offset added afterwards: 320 / 3 is 106, so h is
    // 106 - 3 = 103 and v is 106 + 4 = 110.
    EXPECT_EQ(c.h, (64 + 128 + 128) / 3 - 3);
    EXPECT_EQ(c.v, (64 + 64 + 192) / 3 + 4);
}

TEST(FPolygonGateTest, MagneticSwitchIsRefusedForTetheredAndReferentialGates)
{
    auto gate = Triangle();
    gate->GetPolygon()->SetRawComputationalOffset(2, 2);
    gate->SetMagnetic(true);
    EXPECT_TRUE(gate->IsMagnetic());
    SInt16 h, v;
    gate->GetPolygon()->GetRawComputationalOffset(h, v);
    // Switching the magnet on discards the offset of 2 that was set before.
    EXPECT_EQ(h, 0);
    auto tethered = Triangle();
    tethered->SetTethering(SString("A\tFSC\t1"));
    tethered->SetMagnetic(true);
    EXPECT_FALSE(tethered->IsMagnetic());
    auto referential = Triangle();
    referential->SetReferentialQYML(SString("1\t2"));
    referential->SetMagnetic(true);
    EXPECT_FALSE(referential->IsMagnetic());
}

TEST(FPolygonGateTest, TetheringTextRecordsTheOffsetFromTheReference)
{
    auto reference = Triangle();
    auto gate = Triangle();
    gate->GetPolygon()->MoveRaw(10, -4);
    gate->CreateTethering(reference->GetPolygon());
    SString text;
    gate->GetTethering(text);
    // The text holds the reference's name and then, for each axis, its name and the raw distance
    // from the reference. Both triangles began alike, so the distance is the move of 10 and -4.
    EXPECT_EQ(Str(text), "P1\tFSC\t10\tSSC\t-4");
    auto range = Triangle(kObRangeType);
    range->CreateTethering(reference->GetPolygon());
    range->GetTethering(text);
    // A range has one axis, so name, axis and distance make two tabs; the polygon above has four.
    EXPECT_EQ(text.CountOccurrences('\t'), 2);
    // No reference means no tethering: passing null clears the one made before.
    gate->CreateTethering(nullptr);
    EXPECT_FALSE(gate->IsTethered());
}

namespace {

// Populations' gates and names for the tethering and referential updates.
class FakeGateTree : public IPolygonGateTreeAccess {
public:
    // The former access is kept and put back by the destructor, so the fake is in force as long as
    // it exists.
    FakeGateTree() { fPrevious = PolygonGateTreeAccess::Install(this); }
    ~FakeGateTree() override { PolygonGateTreeAccess::Install(fPrevious); }
    // Asking for an unknown node enters it in the map with a null gate, so the answer is null and
    // not an error.
    FGate* GetGate(FPopulationNode* node) override { return gates[node]; }
    void GetName(FPopulationNode* node, SString& out) override { out = SString(names[node].c_str()); }
    void DefiningGateChanged(FPopulationNode* node) override { changed.push_back(node); }
    void GateMoved(FPopulationNode* node) override { moved.push_back(node); }
    bool IsSampleNode(FPopulationNode*, FSample*) override { return false; }
    std::map<FPopulationNode*, FGate*> gates;
    std::map<FPopulationNode*, std::string> names;
    std::vector<FPopulationNode*> changed;
    std::vector<FPopulationNode*> moved;

private:
    IPolygonGateTreeAccess* fPrevious = nullptr;
};

}  // namespace

TEST(FPolygonGateTest, TetheredGatesFollowTheirReferenceAndLoopsClearTheTethering)
{
    FakePopulations pops;
    FakeGateTree tree;
    FPopulationNode* parent = pops.Add("P", {});
    FPopulationNode* a = pops.Add("A", {{}, -1, -1, parent});
    FPopulationNode* b = pops.Add("B", {{}, -1, -1, parent});
    auto ga = Triangle();
    auto gb = Triangle();
    ga->SetPopulation(a);
    gb->SetPopulation(b);
    // The reference is looked up by its name, and tethering records the outline's name. Triangle
    // calls its outlines "P1", which would match no population here.
    ga->GetPolygon()->SetName(SString("A"));
    tree.gates = {{a, ga.get()}, {b, gb.get()}};
    tree.names = {{a, "A"}, {b, "B"}};

    gb->GetPolygon()->MoveRaw(20, 10);
    gb->CreateTethering(ga->GetPolygon());
    ASSERT_TRUE(gb->IsTethered());
    EXPECT_EQ(gb->GetTetheredReference(), ga->GetPolygon());
    // The reference moves; the tethered gate keeps its offset from it.
    ga->GetPolygon()->MoveRaw(-8, 5);
    gb->UpdateTethering();
    float ax, ay, az, bx, by, bz;
    ga->GetInfo(ax, ay, az, true);
    gb->GetInfo(bx, by, bz, true);
    EXPECT_FLOAT_EQ(bx - ax, 20);
    EXPECT_FLOAT_EQ(by - ay, 10);
    // One notification, for the gate that followed; moving the reference by hand and creating the
    // tethering report nothing here.
    ASSERT_EQ(tree.changed.size(), 1u);
    EXPECT_EQ(tree.changed[0], b);
    // A tethered to B tethered to A: the next update clears it.
    ga->CreateTethering(gb->GetPolygon());
    gb->GetPolygon()->SetName(SString("B"));
    // Written directly, so that A names B whatever the call above recorded while B's outline was
    // still called "P1".
    ga->SetTethering(SString("B\tFSC\t1\tSSC\t1"));
    EXPECT_TRUE(ga->TetherChain());
    // Following the references from A leads to B and back to A, so no position can be worked out.
    // The update drops A's tethering and leaves the loop broken.
    ga->UpdateTethering();
    EXPECT_FALSE(ga->IsTethered());
    // Tethered to itself.
    gb->SetTethering(SString("B\tFSC\t0"));
    gb->UpdateTethering();
    EXPECT_FALSE(gb->IsTethered());
}

TEST(FPolygonGateTest, ReferentialVerticesComeFromFormulasWithMinAndMax)
{
    FakePopulations pops;
    FakeGateTree tree;
    GateFixture f;
    f.Events({0, 1, 2}, {0, 1, 2}, 1024);
    // MIN and MAX depend on the ranges of the sample's parameters, so the population needs a
    // sample before the update.
    pops.sample = f.sample.get();
    FPopulationNode* node = pops.Add("R", {});
    GraphSpec spec;
    spec.SetXAxisName(SString("X"));
    spec.SetYAxisName(SString("Y"));
    // These points are placeholders that the update replaces with the results of the formulas.
    ObPolygon* outline = Outline(kObPolygonType, {{0, 0}, {0, 1}, {1, 1}});
    outline->SetXAxisName(SString("X"));
    outline->SetYAxisName(SString("Y"));
    FPolygonGate gate(&spec, outline, node, 1, SString(), SString());
    // Five rows give three vertices. "bad" has one field and "1, 2, 3" has three, so both are
    // passed over, while the row with FOO has two and is kept.
    gate.SetReferentialQYML(SString("MIN\tMAX\r10\t20 + 1\rbad\r1\t2\t3\rFOO\t5\r"));
    gate.UpdateReferential();
    ObPolygon* o = gate.GetPolygon();
    ASSERT_EQ(o->GetNVertices(), 3);
    GParameter* x = f.Parm("X");
    GParameter* y = f.Parm("Y");
    // No converters here: the scale values are stored as they are.
    EXPECT_FLOAT_EQ(o->GetScalePoint(0).x, float(x->ChannelToScale(0, false, false, 0)));
    // MAX is not the last channel but four past the parameter's 1024 channels, and MIN is channel
    // 0; both are turned into scale values by the parameter of their axis.
    EXPECT_FLOAT_EQ(o->GetScalePoint(0).y, float(y->ChannelToScale(1024 + 4, false, false, 0)));
    EXPECT_FLOAT_EQ(o->GetScalePoint(1).x, 10);
    EXPECT_FLOAT_EQ(o->GetScalePoint(1).y, 21);
    EXPECT_FLOAT_EQ(o->GetScalePoint(2).x, 0);  // a free variable leaves 0
    EXPECT_FLOAT_EQ(o->GetScalePoint(2).y, 5);
    // The population is told once for the whole update and not for each vertex.
    EXPECT_EQ(tree.changed.size(), 1u);
}

TEST(FPolygonGateTest, TheSecondGateOfAStreamRefersToTheSpecificationAlreadyWritten)
{
    auto first = Triangle();
    auto second = Triangle();
    SStringArray specs;
    MemoryStream s;
    s.SetGSCompression(&specs);
    first->WriteSelf(s);
    // The length after the first gate marks where the second one begins, so its bytes can be
    // looked at alone.
    const SInt32 one = s.GetLength();
    second->WriteSelf(s);
    const Bytes bytes = Contents(s);
    const Bytes tail(bytes.begin() + one, bytes.end());
    // The same header, then position 1 in place of the -1 with a length and a body. Positions
    // count from 1, and the first gate's entry is the one meant.
    const Bytes compact = Cat({SpecHeader(), BE32(1)});
    EXPECT_EQ(tail, Cat({BE32(kObPolygonType), {0}, BE32(0), BE32(0), Text(""), Text(""), compact,
                         OutlineBytes(kObPolygonType, 0)}));
    MemoryStream in(HandleOf(bytes));
    in.SetVersion(125);
    SStringArray read;
    // One dictionary serves both reads: the first gate fills it and the second takes its
    // specification from it. The gates must be read in the order of writing.
    in.SetGSCompression(&read);
    SString name;
    std::unique_ptr<FGate> a(FGate::CreateNewGate(in, name, nullptr, nullptr));
    std::unique_ptr<FGate> b(FGate::CreateNewGate(in, name, nullptr, nullptr));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(in.GetMarker(), in.GetLength());
    EXPECT_EQ(read.GetCount(), 1);
    // A position beyond the dictionary is damaged data.
    Bytes bad = tail;
    // Adds up the fields before the position: 21 bytes of gate record up to the two empty texts,
    // then the header's leading byte, axis names and numbers. The position is stored high byte
    // first, so changing its fourth byte turns 1 into 2.
    const size_t at = 4 + 1 + 4 + 4 + 4 + 4 + 1 + Names({"FSC", "SSC"}).size() + 4 + 4 + 8 + 4 + 4;
    bad[at + 3] = 2;
    try {
        ReadGate(bad, 125);
        ADD_FAILURE() << "read";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), err_BadStreamData);
    }
}

TEST(FPolygonGateTest, GatesOnFluorescenceLooksAtTheGatesParametersInItsSample)
{
    FakePopulations pops;
    GivenSample sample;
    for (const char* name : {"FSC-A", "SSC-A", "FITC-A"})
        AddChannels(sample, name, {1, 2});
    pops.sample = &sample;
    FPopulationNode* node = pops.Add("G", {});
    // An axis that is no parameter of the sample counts as not fluorescent, but the other axis is
    // still looked at: "Nowhere" with FITC-A is true.
    struct Case {
        const char *x, *y;
        bool fluorescence;
    } cases[] = {{"FSC-A", "SSC-A", false}, {"FSC-A", "FITC-A", true}, {"Nowhere", "SSC-A", false},
                 {"Nowhere", "FITC-A", true}};
    for (const Case& c : cases) {
        GraphSpec spec;
        ObPolygon* outline = Outline(kObPolygonType, {{0, 0}, {0, 9}, {9, 9}});
        outline->SetXAxisName(SString(c.x));
        outline->SetYAxisName(SString(c.y));
        FPolygonGate gate(&spec, outline, node, 1, SString(), SString());
        EXPECT_EQ(gate.GatesOnFluorescence(&sample), c.fluorescence) << c.x << " " << c.y;
        // Without a sample the answer is false, even for the pairs that include FITC-A and
        // although the population has a sample.
        EXPECT_FALSE(gate.GatesOnFluorescence(nullptr));
    }
    // A gate with neither specification nor population must answer false as well, without needing
    // either of them.
    FPolygonGate alone(nullptr, Outline(kObPolygonType, {{0, 0}}), nullptr, 1, SString(), SString());
    EXPECT_FALSE(alone.GatesOnFluorescence(nullptr));
}
