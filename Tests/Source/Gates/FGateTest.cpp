/*
 * Pins down what gates of different kinds share: the type code, the transformation (pivot, window
 * and entries) and the parameter names. A bare concrete gate is filled through its setters,
 * written to a memory stream or an XML element, and compared with bytes or text spelled out by
 * hand. Reading goes through a plain record that is filled from the stream first and applied to a
 * gate afterwards, so older format versions can be checked without building a gate. An identity
 * transformation counts as none, and that decides whether the flag byte is 0 and the
 * transformation is left out.
 */
#include "Source/Data/Gates/FGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace gatekinds;

namespace {

// The smallest concrete gate: the base's behaviour only.
class PlainGate : public FGate {
public:
    explicit PlainGate(UInt32 type) : FGate(type) {}
    void InitStainNames(FSample*) override {}
    // Hands out the stored names as they are, with no fallback, so a test sees exactly what was
    // set or read.
    void GetParmNames(SStringArray& names) override { names = fParmNames; }
};

void SetEntries(FGate& g, const std::vector<ParameterTransformation>& entries)
{
    // The array grows by assignment to the next free index, so the entries are stored from 0
    // upward without gaps.
    TSArray<ParameterTransformation> a;
    for (size_t i = 0; i < entries.size(); ++i)
        a[SInt32(i)] = entries[i];
    g.SetTransformations(a);
}

// Reads the common part as the given version and reports in left how many bytes remain. Zero means
// that the reader took exactly its record; after an exception left is not set.
GateRecordCommon Read(const Bytes& bytes, SInt32 version, SInt32* left = nullptr)
{
    MemoryStream s(HandleOf(bytes));
    s.SetVersion(version);
    GateRecordCommon c;
    FGate::ReadCommonPart(s, version, c);
    if (left)
        *left = s.GetLength() - s.GetMarker();
    return c;
}

const Bytes kRect = {'T', 'r', 'c', 't'};
const Bytes kNoNames = {0, 0, 0, 0};
// A count of 2, then each name as a four-byte length and its characters, high byte first: 4 + (4 +
// 5) + (4 + 3) = 20 bytes.
const Bytes kTwoNames = {0, 0, 0, 2, 0, 0, 0, 5, 'F', 'S', 'C', '-', 'A',
                         0, 0, 0, 3, 'C', 'D', '4'};
// pivot 0.5; window 0, 1, 0, 1; one entry (2, 0, 0.5)
const Bytes kPivot = {0x3F, 0, 0, 0};
const Bytes kWindow = {0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0};
// The count is followed by the byte length of the entries: 1 entry of three four-byte floats gives
// 12. The reader is expected to refuse a length that disagrees with the count.
const Bytes kOneEntry = {0, 0, 0, 1, 0, 0, 0, 12, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0};

}  // namespace

TEST(FGateTest, IdentityEntriesCountAsUntransformed)
{
    // An identity needs both the overall pivot and the pivots of the entries to be this value,
    // which is also the pivot a record has when none is stored.
    const float p = 0.25f;
    const struct {
        const char* name;
        std::vector<ParameterTransformation> entries;
        float pivot;
        bool transformed;
    } cases[] = {
        {"none", {}, p, false},
        {"identity", {{1, 0, p}, {0, 1, p}}, p, false},
        {"first only", {{1, 0, p}}, p, false},
        {"entry pivot differs", {{1, 0, 0.3f}, {0, 1, p}}, p, true},
        {"overall pivot differs", {{1, 0, p}, {0, 1, p}}, 0.5f, true},
        {"swapped axes", {{0, 1, p}, {1, 0, p}}, p, true},
        {"three entries", {{1, 0, p}, {0, 1, p}, {0, 0, p}}, p, true},
    };
    for (const auto& c : cases) {
        PlainGate g('Tpol');
        SetEntries(g, c.entries);
        g.SetTransformPivot(c.pivot);
        EXPECT_EQ(g.UsesTransformedParms(), c.transformed) << c.name;
    }
}

TEST(FGateTest, CommonRecordBytes)
{
    PlainGate plain('Trct');
    SStringArray names;
    *names[SStringArray::NextNewElement] = SString("FSC-A");
    *names[SStringArray::NextNewElement] = SString("CD4");
    ASSERT_EQ(names.GetCount(), 2);
    plain.SetParmNameArray(names);
    // These entries are set but form an identity, so the expected record has flag 0 and goes
    // straight on to the names.
    SetEntries(plain, {{1, 0, 0.25f}, {0, 1, 0.25f}});
    EXPECT_EQ(Written(plain), Cat({kRect, {0}, kTwoNames}));

    PlainGate bent('Trct');
    bent.SetTransformPivot(0.5f);
    SetEntries(bent, {{2, 0, 0.5f}});
    // Flag 1 brings the pivot, the window and the entries, in that order. The names close the
    // record in both forms, even when there are none.
    EXPECT_EQ(Written(bent), Cat({kRect, {1}, kPivot, kWindow, kOneEntry, kNoNames}));
}

TEST(FGateTest, CommonPartReadsEveryFormatVersion)
{
    // Read down the table, the record grows: the bare code at 87, pivot and entries at 88, the
    // window at 92, names at 94, and at 120 a flag byte that lets an untransformed gate leave the
    // rest out. 91, 93 and 119 hold the layouts in between. The window of 92 has 2 as its second
    // value, which must arrive in xMax.
    const struct {
        SInt32 version;
        Bytes bytes;
        bool transformed;
        float xMax;
        SInt32 names;
    } cases[] = {
        {87, kRect, false, 1, 0},
        {88, Cat({kRect, kPivot, kOneEntry}), true, 1, 0},
        {91, Cat({kRect, kPivot, kOneEntry}), true, 1, 0},
        {92, Cat({kRect, kPivot, {0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0},
                  kOneEntry}), true, 2, 0},
        {93, Cat({kRect, kPivot, kWindow, kOneEntry}), true, 1, 0},
        {94, Cat({kRect, kPivot, kWindow, kOneEntry, kTwoNames}), true, 1, 2},
        {119, Cat({kRect, kPivot, kWindow, kOneEntry, kTwoNames}), true, 1, 2},
        {120, Cat({kRect, {0}, kTwoNames}), false, 1, 2},
        {125, Cat({kRect, {1}, kPivot, kWindow, kOneEntry, kTwoNames}), true, 1, 2},
        // a population without gate: the code alone
        {125, {0, 0, 0, 0}, false, 1, 0},
        {100, {0, 0, 0, 0}, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Starts at -1 so that a value that was not set cannot pass for "nothing left over".
        SInt32 left = -1;
        GateRecordCommon r = Read(c.bytes, c.version, &left);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(r.hasTransformation, c.transformed);
        EXPECT_EQ(r.parmNames.GetCount(), c.names);
        EXPECT_EQ(r.xMax, c.xMax);
        if (c.transformed) {
            EXPECT_EQ(r.pivot, 0.5f);
            ASSERT_EQ(r.entries.size(), 1u);
            EXPECT_EQ(r.entries[0].XFactor, 2.0f);
            EXPECT_EQ(r.entries[0].Pivot, 0.5f);
        } else {
            EXPECT_EQ(r.pivot, 0.25f);
        }
    }
}

TEST(FGateTest, WrittenRecordsReadBackAndApply)
{
    PlainGate g('Tpol');
    g.SetTransformPivot(0.4f);
    g.SetTransformScales(-1, 2, 0.5f, 3);
    // Three entries can't count as an identity, so the whole transformation is written and
    // compared.
    SetEntries(g, {{1, 2, 0.1f}, {3, 4, 0.2f}, {5, 6, 0.3f}});
    SStringArray names;
    *names[SStringArray::NextNewElement] = SString("A");
    g.SetParmNameArray(names);
    const Bytes bytes = Written(g);
    GateRecordCommon r = Read(bytes, 125);
    // The type is given to the constructor; the rest of the record comes in through
    // ApplyCommonPart.
    PlainGate back(r.type);
    back.ApplyCommonPart(r);
    EXPECT_EQ(back.GetGateType(), UInt32('Tpol'));
    EXPECT_TRUE(back.IsGateEquivalent(&g));
    EXPECT_EQ(Written(back), bytes);

    PlainGate other('Tpol');
    EXPECT_FALSE(other.IsGateEquivalent(&g));
    PlainGate otherKind('Trct');
    // Both gates are otherwise untouched, so the type alone makes them differ.
    EXPECT_FALSE(otherKind.IsGateEquivalent(&other));
    PlainGate plainToo('Tpol');
    EXPECT_TRUE(plainToo.IsGateEquivalent(&other));
    // One value of the window, 3 changed to 4, is enough to end the equivalence.
    back.SetTransformScales(-1, 2, 0.5f, 4);
    EXPECT_FALSE(back.IsGateEquivalent(&g));
}

TEST(FGateTest, DamagedAndShortRecordsRaise)
{
    // The absurd count is consistent in itself: 0x1000 entries of 12 bytes are 0xC000 bytes.
    // Comparing count and length would let it through, so the bytes actually present matter too.
    const Bytes damaged[] = {
        Cat({kRect, {1}, kPivot, kWindow, {0xFF, 0xFF, 0xFF, 0xFF}}),        // negative count
        Cat({kRect, {1}, kPivot, kWindow, {0, 0, 0, 1, 0, 0, 0, 13}}),         // wrong length
        Cat({kRect, {1}, kPivot, kWindow, {0, 0, 0x10, 0, 0, 0, 0xC0, 0}}),    // absurd count
        Cat({kRect, {1}, kPivot, {0, 0}}),                                      // short
        {'T', 'r'},                                                             // short code
    };
    for (const Bytes& b : damaged)
        EXPECT_THROW(Read(b, 125), LException) << b.size();
}

TEST(FGateTest, XMLCommonPartText)
{
    // Type 0 stands for a population without a gate: it has no element name, and streaming such a
    // gate gives no element.
    EXPECT_EQ(GateXMLElementName(0), nullptr);
    const struct {
        UInt32 type;
        const char* name;
    } names[] = {{'Back', "BackgroundGate"}, {'Bool', "BooleanGate"}, {'DwnS', "DownSampleGate"},
                 {'Evnt', "EventNumberGate"}, {'LisV', "ListValue"},  {'Regn', "RegionGate"},
                 {'Tree', "TreeGate"},        {'Telp', "PolygonGate"}, {0xFFFFFFFF, "PolygonGate"}};
    for (const auto& n : names)
        EXPECT_STREQ(GateXMLElementName(n.type), n.name);
    PlainGate none(0);
    EXPECT_EQ(none.StreamToXML(), nullptr);

    PlainGate plain('Trct');
    std::unique_ptr<SXMLElement> e(plain.StreamToXML());
    SString text;
    e->StreamTo(text);
    // Without a transformation its element is absent, but the parameter names are written even
    // when empty.
    EXPECT_EQ(std::string(text.Data(), size_t(text.Length())),
              "<PolygonGate>\r <ParameterNames>\r  <StringArray />\r </ParameterNames>\r"
              "</PolygonGate>\r");

    PlainGate bent('Tpol');
    bent.SetTransformPivot(0);
    // The fractions are exact in binary, so their texts are short and read back as the same
    // floats.
    SetEntries(bent, {{1, 0, 0.25f}, {0.5, 1, 0.125f}, {0, 0, 0}});
    SStringArray parms;
    *parms[SStringArray::NextNewElement] = SString("FSC-A");
    bent.SetParmNameArray(parms);
    e.reset(bent.StreamToXML());
    text.Clear();
    e->StreamTo(text);
    // Pivot 0 and the window 0, 1, 0, 1 are defaults: no attributes.
    EXPECT_EQ(std::string(text.Data(), size_t(text.Length())),
              "<PolygonGate>\r <VectorTransformation>\r"
              "  <VectorDefinition Pivot=\"0.25\" XFactor=\"1\" YFactor=\"0\" />\r"
              "  <VectorDefinition Pivot=\"0.125\" XFactor=\"0.5\" YFactor=\"1\" />\r"
              "  <VectorDefinition Pivot=\"0\" XFactor=\"0\" YFactor=\"0\" />\r"
              " </VectorTransformation>\r <ParameterNames>\r  <StringArray>\r"
              "   <String>FSC-A</String>\r  </StringArray>\r </ParameterNames>\r</PolygonGate>\r");

    SXMLElement parsed;
    ASSERT_TRUE(parsed.StreamFrom(text));
    PlainGate back('Tpol');
    back.StreamSelfFromXML(&parsed, SXMLReadContext());
    TSArray<ParameterTransformation>* entries = nullptr;
    back.GetTransformations(entries);
    ASSERT_EQ(entries->GetCount(), 3);
    EXPECT_EQ((*entries)[1].XFactor, 0.5f);
    EXPECT_EQ((*entries)[1].Pivot, 0.125f);
    // The text carries no overall pivot, and reading must turn that into 0. The default of the
    // binary record, 0.25, does not apply here.
    EXPECT_EQ(back.GetTransformPivot(), 0.0f);
    EXPECT_TRUE(back.IsGateEquivalent(&bent));
    SStringArray got;
    back.GetParmNames(got);
    EXPECT_TRUE(got == parms);
}
