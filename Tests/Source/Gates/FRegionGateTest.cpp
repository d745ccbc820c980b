// The region gate's stored forms, its equivalence, and the gate kinds'
// factories over every kind (record and XML round trips).
#include "Source/Data/Gates/FRegionGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"

#include <gtest/gtest.h>

using namespace gatekinds;

namespace {

// The list is flat, two bytes to a cell, so the count passed to CopyFrom is half its length: {3,
// 200, 0, 0} makes two cells. An empty list gives a gate with no cells that still has its two
// parameter names.
std::unique_ptr<FRegionGate> Region(std::initializer_list<UInt8> cells)
{
    auto gate = std::make_unique<FRegionGate>();
    std::vector<UInt8> c(cells);
    gate->CopyFrom(SInt32(c.size() / 2), c.data());
    SStringArray names;
    names[0]->Assign("X");
    names[1]->Assign("Y");
    gate->SetParmNameArray(names);
    return gate;
}

// Reads one record the way a document would, through the factory that picks the kind from the
// leading code. On return, left holds the number of bytes not consumed, so 0 shows that the record
// was read to its exact end. If the factory throws, left keeps the caller's value. The stream is
// given pointers to the two local arrays, so they have to stay alive until reading is done.
std::unique_ptr<FGate> ThroughFactory(const Bytes& bytes, SInt32 version, SInt32* left)
{
    MemoryStream s(HandleOf(bytes));
    s.SetVersion(version);
    SStringArray specs, backgrounds;
    s.SetGSCompression(&specs);
    s.SetBGCompression(&backgrounds);
    SString name("pop");
    std::unique_ptr<FGate> gate(FGate::CreateNewGate(s, name, nullptr, nullptr));
    *left = s.GetLength() - s.GetMarker();
    return gate;
}

}  // namespace

TEST(FRegionGateTest, RecordIsPinnedAndReadsBack)
{
    auto gate = Region({3, 200, 0, 0});
    const Bytes bytes = Written(*gate);
    // The count before the cells is in cells, not bytes: 2 is followed by four bytes.
    EXPECT_EQ(bytes, Cat({BE32('Regn'), {0}, Names({"X", "Y"}), BE32(2), {3, 200, 0, 0}}));
    SInt32 left = -1;
    auto back = ThroughFactory(bytes, 125, &left);
    EXPECT_EQ(left, 0);
    auto* r = dynamic_cast<FRegionGate*>(back.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsGateEquivalent(gate.get()));
    EXPECT_EQ(Written(*r), bytes);
}

// Each record carries only two cell bytes, enough for one cell. A count of -1 is negative, 3 would
// need 6 bytes and 70000 would need 140000, so each has to end in the stream error rather than a
// short or oversized gate.
TEST(FRegionGateTest, DamagedCountsRaise10001)
{
    for (UInt32 count : {UInt32(-1), UInt32(3), UInt32(70000)}) {
        const Bytes bytes = Cat({BE32('Regn'), {0}, Names({}), BE32(count), {1, 2}});
        SInt32 left = 0;
        try {
            ThroughFactory(bytes, 125, &left);
            ADD_FAILURE() << count;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), err_BadStreamData) << count;
        }
    }
}

TEST(FRegionGateTest, XMLListsTheCellBytesAndCapsTheCountByTheValuesPresent)
{
    auto empty = Region({});
    const std::string none = XMLText(*empty);
    EXPECT_NE(none.find("<RegionGate nCoordinates=\"0\">"), std::string::npos) << none;
    EXPECT_NE(none.find("<coordinates />"), std::string::npos) << none;

    auto gate = Region({3, 200, 17, 0});
    const std::string xml = XMLText(*gate);
    EXPECT_NE(xml.find("<RegionGate nCoordinates=\"2\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<coordinates>3,200,17,0</coordinates>"), std::string::npos) << xml;
    auto e = ParseXML(xml);
    std::unique_ptr<FGate> back(FGate::StreamFromXML(e.get(), nullptr, SXMLReadContext()));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsGateEquivalent(gate.get()));
    EXPECT_EQ(XMLText(*back), xml);

    // The count read is limited by the values present, rounded up to a whole cell: three values
    // under a count of 1000000 give 2 cells, and the missing fourth byte becomes 0. A negative or
    // absent count gives no cells even when values are listed. Values outside a byte turn into 0;
    // they are neither clamped nor wrapped, so 999 does not become 255 or 231.
    struct Case {
        const char* xml;
        SInt32 count;
        std::vector<UInt8> cells;
    } cases[] = {
        {"<RegionGate nCoordinates=\"1000000\"><coordinates>1,2,3</coordinates></RegionGate>", 2, {1, 2, 3, 0}},
        {"<RegionGate nCoordinates=\"-4\"><coordinates>1,2</coordinates></RegionGate>", 0, {}},
        {"<RegionGate nCoordinates=\"2\"><coordinates>1,999,-3,4</coordinates></RegionGate>", 2, {1, 0, 0, 4}},
        {"<RegionGate><coordinates>1,2</coordinates></RegionGate>", 0, {}},
    };
    for (const Case& c : cases) {
        auto parsed = ParseXML(c.xml);
        ASSERT_NE(parsed, nullptr) << c.xml;
        FRegionGate read;
        read.StreamSelfFromXML(parsed.get(), SXMLReadContext());
        SInt32 n = -1;
        UInt8* cells = nullptr;
        read.GetRegion(n, cells);
        EXPECT_EQ(n, c.count) << c.xml;
        // Two bytes are compared per cell. The max keeps the end pointer from falling before the
        // start if a negative count ever came back.
        EXPECT_EQ(std::vector<UInt8>(cells, cells + 2 * std::max(n, 0)), c.cells) << c.xml;
    }
}

// The first two gates hold the same cells, (1,2) and (3,4), in opposite order, so equivalence
// compares the lists position by position and not as sets.
TEST(FRegionGateTest, CellsInAnotherOrderAreNotEquivalent)
{
    auto a = Region({1, 2, 3, 4});
    auto b = Region({3, 4, 1, 2});
    auto c = Region({1, 2, 3, 4});
    EXPECT_FALSE(a->IsGateEquivalent(b.get()));
    EXPECT_TRUE(a->IsGateEquivalent(c.get()));
    // The second argument becomes the copy's gate bit, and the copy is still equivalent to its
    // source.
    std::unique_ptr<FGate> copy(FGate::DuplicateGate(a.get(), 9, nullptr));
    EXPECT_EQ(copy->GetGateBit(), 9);
    EXPECT_TRUE(copy->IsGateEquivalent(a.get()));
    SStringArray names;
    copy->GetParmNames(names);
    EXPECT_EQ(names.GetCount(), 2);
}

// Every kind made by its default constructor goes through the factories:
// the record read back writes the same bytes, the element read back writes
// the same text, and the duplicate keeps the kind.
TEST(GateFactoryTest, EveryKindRoundTripsThroughRecordAndElement)
{
    std::vector<std::unique_ptr<FGate>> gates;
    gates.push_back(std::make_unique<FRegionGate>());
    gates.push_back(std::make_unique<FTreeGate>());
    gates.push_back(std::make_unique<FBooleanGate>());
    gates.push_back(std::make_unique<FEventNumberGate>());
    gates.push_back(std::make_unique<FDownSampleGate>());
    gates.push_back(std::make_unique<FListValueGate>());
    gates.push_back(std::make_unique<FBackgroundGate>());
    for (auto& gate : gates) {
        SCOPED_TRACE(GateXMLElementName(gate->GetGateType()));
        SStringArray specs, backgrounds;
        MemoryStream out;
        // The two arrays are attached before WriteSelf, matching what ThroughFactory does on the
        // reading side.
        out.SetGSCompression(&specs);
        out.SetBGCompression(&backgrounds);
        gate->WriteSelf(out);
        const Bytes bytes = Contents(out);
        SInt32 left = -1;
        auto back = ThroughFactory(bytes, 125, &left);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(back->GetGateType(), gate->GetGateType());
        MemoryStream again;
        // Fresh arrays give the second write the same starting point as the first, so any byte
        // difference comes from the gate that was read back.
        SStringArray specs2, backgrounds2;
        again.SetGSCompression(&specs2);
        again.SetBGCompression(&backgrounds2);
        back->WriteSelf(again);
        EXPECT_EQ(Contents(again), bytes);

        const std::string xml = XMLText(*gate);
        auto e = ParseXML(xml);
        ASSERT_NE(e, nullptr);
        std::unique_ptr<FGate> fromXML(FGate::StreamFromXML(e.get(), nullptr, SXMLReadContext()));
        ASSERT_NE(fromXML, nullptr);
        EXPECT_EQ(fromXML->GetGateType(), gate->GetGateType());
        EXPECT_EQ(XMLText(*fromXML), xml);

        std::unique_ptr<FGate> copy(FGate::DuplicateGate(gate.get(), 4, nullptr));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetGateType(), gate->GetGateType());
        EXPECT_EQ(copy->GetGateBit(), 4);
    }
}

// A zero code is a valid way to store the absence of a gate: its four bytes are consumed and the
// result is null, with no exception. An unknown element, a null element and a null source gate
// likewise give null, so callers must test the result before using it.
TEST(GateFactoryTest, CodeZeroAndUnknownElementsMakeNoGate)
{
    SInt32 left = -1;
    EXPECT_EQ(ThroughFactory(BE32(0), 125, &left), nullptr);
    EXPECT_EQ(left, 0);
    auto e = ParseXML("<SomethingElse/>");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(FGate::StreamFromXML(e.get(), nullptr, SXMLReadContext()), nullptr);
    EXPECT_EQ(FGate::StreamFromXML(nullptr, nullptr, SXMLReadContext()), nullptr);
    EXPECT_EQ(FGate::DuplicateGate(nullptr, 1, nullptr), nullptr);
}
