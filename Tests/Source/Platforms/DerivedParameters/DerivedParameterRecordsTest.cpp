/*
 * Exercises the packed records behind derived parameters in three forms: raw bytes, binary stream
 * and XML. Record builds a zero-filled record of a given kind, and the tests put such records into
 * a DerivedParameterArray, write it out, then check the exact bytes or text or read it back and
 * compare. Byte positions are written out as numbers here, so a change of record layout shows up
 * as a failure. The last test also uses the failed-check double, a shared object that has to be
 * installed and emptied before its reports are counted.
 */
#include "Source/Data/Parameters/DerivedParameterRecords.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Source/Platforms/DerivedParameters/DPTestElements.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A record of a kind with every common field set and its own part filled.
std::vector<char> Record(UInt8 kind, const char* name = "P", SInt32 pcaLength = 0)
{
    // The kind must be one that DPRecordSize knows: it gives 0 for values such as 0 and 11, which
    // would leave no room for the writes below. Zero filling matters too, because padding and the
    // unused tails of text fields take part in the later memcmp checks.
    std::vector<char> r(DPRecordSize(kind, pcaLength), 0);
    auto* c = reinterpret_cast<DerivedParameterCommon*>(r.data());
    // The capacity leaves out the leading length byte, so a limit of 31 belongs to a 32-byte field
    // and 63 to a 64-byte one.
    DPSetText(c->name, 31, SString(name));
    DPSetText(c->label, 63, SString("CD3"));
    c->kind = kind;
    // The two bytes differ, so a missing or doubled byte swap cannot go unnoticed; in XML the same
    // value reads 258.
    c->range = 0x0102;
    c->log = 1;
    c->offset = 1.0;
    c->decades = 4.0f;
    c->gain = 0.5f;
    // The kind's own part starts right after the common part, at byte 120 of the record.
    char* own = r.data() + DPCommonSize;
    switch (kind) {
    case kDPKindRatio:
    case kDPKindSum:
        DPSetText(reinterpret_cast<unsigned char*>(own), 31, SString("CD4"));
        DPSetText(reinterpret_cast<unsigned char*>(own + 32), 31, SString("CD8"));
        // This byte, at 184 in the record, selects the form of the ratio: nonzero gives "CD4 /
        // (CD4 + CD8)", zero gives "CD4 / CD8". A sum has no such byte and is one byte shorter, so
        // the write must stay limited to ratios.
        if (kind == kDPKindRatio)
            own[64] = 1;
        break;
    case kDPKindLog:
    case kDPKindLinear:
    case kDPKindGainOffset:
    case kDPKindCalibrated:
        DPSetText(reinterpret_cast<unsigned char*>(own), 31, SString("FL1"));
        if (kind == kDPKindCalibrated)
            DPSetText(reinterpret_cast<unsigned char*>(own + 32), 63, SString("Absolute"));
        // The number is copied with memcpy in the machine's own byte order; the stream test
        // expects these four bytes little-endian.
        if (kind == kDPKindGainOffset) {
            const float offset = 5.0f;
            std::memcpy(own + 32, &offset, 4);
        }
        break;
    case kDPKindAlgebraic:
        DPSetText(reinterpret_cast<unsigned char*>(own), 255, SString("FL1 * 2"));
        break;
    case kDPKindSampleQC: {
        const SInt32 flags = 0x01020304;
        std::memcpy(own, &flags, 4);
        DPSetText(reinterpret_cast<unsigned char*>(own + 4), 255, SString("FSC\tSSC"));
        break;
    }
    // The length takes four bytes, three zero bytes follow, and the text starts at own + 7. It is
    // counted by the length field and has no terminator.
    case kDPKindPCA:
        std::memcpy(own, &pcaLength, 4);
        for (SInt32 i = 0; i < pcaLength; ++i)
            own[7 + i] = static_cast<char>('a' + i);
        break;
    default:
        break;
    }
    return r;
}

// Gives the array's XML as a string for searching. The parent element is needed because
// DPStreamToXML adds its output as a child of the element it is handed.
std::string XmlOf(DerivedParameterArray& array)
{
    SXMLElement parent(SString("Sample"), 1);
    DPStreamToXML(array, &parent);
    SString text;
    parent.StreamTo(text);
    return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

}  // namespace

TEST(DerivedParameterRecordTest, KindSizes)
{
    // A time record is just the 120-byte common part, and other kinds add their own fields: a
    // calibrated one is 120 + 32 + 64 = 216. Values outside the known kinds give 0.
    const struct { UInt8 kind; UInt32 size; } cases[] = {
        {kDPKindTime, 120}, {kDPKindRatio, 185}, {kDPKindLog, 152}, {kDPKindLinear, 152},
        {kDPKindCalibrated, 216}, {kDPKindGainOffset, 156}, {kDPKindSum, 184},
        {kDPKindAlgebraic, 376}, {kDPKindSampleQC, 380}, {0, 0}, {11, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DPRecordSize(c.kind), c.size) << int(c.kind);
    // A PCA record grows with its text: 120 + 7 + 9 = 136.
    EXPECT_EQ(DPRecordSize(kDPKindPCA, 9), 136u);
}

TEST(DerivedParameterRecordTest, TextFieldsAreCutToTheirCapacity)
{
    unsigned char field[64];
    // Seventy characters go into a field for 63, so both the length byte and the text read back
    // must stop at 63.
    DPSetText(field, 63, SString(std::string(70, 'x').c_str()));
    EXPECT_EQ(field[0], 63);
    SString back;
    DPGetText(field, back);
    EXPECT_EQ(back.Length(), 63);
}

// Common numbers big-endian; the kinds' own numbers little-endian.
TEST(DerivedParameterRecordTest, StreamBytesOfCommonAndOwnNumbers)
{
    DerivedParameterArray array(nullptr, false);
    const std::vector<char> gainOffset = Record(kDPKindGainOffset, "Adj. FL1");
    const std::vector<char> qc = Record(kDPKindSampleQC);
    const std::vector<char> pca = Record(kDPKindPCA, "PCA 1", 3);
    // Items are streamed in the order they are added, and the pointer walk below depends on that
    // order.
    for (const auto* r : {&gainOffset, &qc, &pca})
        array.AddItem(r->data(), static_cast<UInt32>(r->size()));

    CommonHandleStream s;
    array.WriteSelf(s);
    const Bytes got = StreamBytes(s);
    const size_t itemsLen = gainOffset.size() + qc.size() + pca.size();
    // Stops the test on a wrong size, since the checks below read through a raw pointer. The items
    // are preceded by 4 bytes and followed by 20.
    ASSERT_EQ(got.size(), 4 + itemsLen + 4 + 16);
    const unsigned char* item = got.data() + 4;
    EXPECT_EQ(Bytes(item, item + 9), (Bytes{8, 'A', 'd', 'j', '.', ' ', 'F', 'L', '1'}));
    EXPECT_EQ(Bytes(item + 32, item + 36), (Bytes{3, 'C', 'D', '3'}));
    EXPECT_EQ(item[96], kDPKindGainOffset);
    // Range 0x0102 comes first, then log as a two-byte 1, both with the high byte first.
    EXPECT_EQ(Bytes(item + 98, item + 102), (Bytes{0x01, 0x02, 0x00, 0x01}));
    EXPECT_EQ(Bytes(item + 104, item + 112), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(item + 112, item + 120), (Bytes{0x40, 0x80, 0, 0, 0x3F, 0, 0, 0}));
    EXPECT_EQ(Bytes(item + 120, item + 124), (Bytes{3, 'F', 'L', '1'}));
    EXPECT_EQ(Bytes(item + 152, item + 156), (Bytes{0, 0, 0xA0, 0x40}));   // 5.0f, little-endian
    // Items lie back to back with nothing between them, so adding a record's size lands on the
    // next one.
    item += gainOffset.size();
    // The flags 0x01020304 appear with the low byte first, unlike the common numbers.
    EXPECT_EQ(Bytes(item + 120, item + 124), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Bytes(item + 124, item + 132), (Bytes{7, 'F', 'S', 'C', '\t', 'S', 'S', 'C'}));
    item += qc.size();
    EXPECT_EQ(Bytes(item + 120, item + 130), (Bytes{3, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}));
}

TEST(DerivedParameterRecordTest, StreamRoundTripOfEveryKind)
{
    DerivedParameterArray array(nullptr, false);
    std::vector<std::vector<char>> records;
    // Counting through the kinds relies on their values running without gaps from time to PCA. PCA
    // alone gets a text length, so that its variable part is covered.
    for (UInt8 kind = kDPKindTime; kind <= kDPKindPCA; ++kind)
        records.push_back(Record(kind, "P", kind == kDPKindPCA ? 20 : 0));
    for (const auto& r : records)
        array.AddItem(r.data(), static_cast<UInt32>(r.size()));

    CommonHandleStream s;
    array.WriteSelf(s);
    // Writing leaves the marker at the end, so it goes back to the start before reading.
    s.SetMarker(0, streamFrom_Start);
    DerivedParameterArray back(nullptr, false);
    back.ReadSelf(s);
    ASSERT_EQ(back.GetCount(), records.size());
    // Array items are numbered from 1 and the vector from 0, hence the i - 1.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(records.size()); ++i) {
        ASSERT_EQ(back.GetItemSize(i), records[i - 1].size()) << i;
        EXPECT_EQ(std::memcmp(back.GetItemPtr(i), records[i - 1].data(), records[i - 1].size()), 0) << i;
    }
}

TEST(DerivedParameterRecordTest, FormulaTextOfEachKind)
{
    const struct { UInt8 kind; bool has; const char* text; } cases[] = {
        {kDPKindTime, false, "x"},
        {kDPKindRatio, true, "xCD4 / (CD4 + CD8)"},
        {kDPKindLog, true, "xFL1"},
        {kDPKindLinear, true, "xFL1"},
        {kDPKindCalibrated, false, "x"},
        {kDPKindGainOffset, true, "xFL1 * 2 + 5"},
        {kDPKindSum, true, "xCD4 + CD8"},
        {kDPKindAlgebraic, true, "FL1 * 2"},   // replaces
        {kDPKindSampleQC, false, "x"},
        {kDPKindPCA, false, "x"},
    };
    for (const auto& c : cases) {
        const std::vector<char> r = Record(c.kind, "P", 4);
        // Starting from "x" tells the outcomes apart: appended text keeps the x, replaced text
        // loses it, and a kind without a formula leaves it alone.
        SString text("x");
        // The gain comes from the argument, not from the record, which holds 0.5; that is why the
        // gain and offset case reads "FL1 * 2 + 5".
        EXPECT_EQ(DPAlgebraicSpecification(r.data(), static_cast<UInt32>(r.size()), text, 2.0f), c.has) << int(c.kind);
        EXPECT_EQ(Str(text), c.text) << int(c.kind);
    }
    std::vector<char> ratio = Record(kDPKindRatio);
    ratio[184] = 0;
    SString text;
    DPAlgebraicSpecification(ratio.data(), static_cast<UInt32>(ratio.size()), text, 1.0f);
    EXPECT_EQ(Str(text), "CD4 / CD8");
    // A record shorter than its kind gives no text.
    EXPECT_FALSE(DPAlgebraicSpecification(ratio.data(), 150, text, 1.0f));
}

TEST(DerivedParameterXmlTest, EmptyArrayWritesNothingAndMissingElementReadsNothing)
{
    DerivedParameterArray array(nullptr, false);
    SXMLElement parent(SString("Sample"), 1);
    DPStreamToXML(array, &parent);
    EXPECT_EQ(parent.GetElementCount(), 0);

    const std::vector<char> r = Record(kDPKindTime);
    array.AddItem(r.data(), static_cast<UInt32>(r.size()));
    // The parent still has no child element, so reading must leave the item already in the array
    // untouched.
    DPStreamFromXML(array, &parent);
    EXPECT_EQ(array.GetCount(), 1u);
}

TEST(DerivedParameterXmlTest, WrittenText)
{
    DerivedParameterArray array(nullptr, false);
    std::vector<char> ratio = Record(kDPKindRatio, "CD4/CD8");
    std::vector<char> time = Record(kDPKindTime, "Time");
    reinterpret_cast<DerivedParameterCommon*>(time.data())->gain = -120.0f;
    reinterpret_cast<DerivedParameterCommon*>(time.data())->log = 0;
    array.AddItem(ratio.data(), static_cast<UInt32>(ratio.size()));
    array.AddItem(time.data(), static_cast<UInt32>(time.size()));
    const std::string xml = XmlOf(array);
    EXPECT_NE(xml.find("<DerivedParameters>"), std::string::npos) << xml;
    // The ratio is written as an Algebraic element carrying its formula, so its original kind is
    // not kept in the XML.
    EXPECT_NE(xml.find("<Algebraic name=\"CD4/CD8\" label=\"CD3\" range=\"258\" log=\"1\" offset=\"1\" "
                       "decades=\"4\" gain=\"0.5\" formula=\"CD4 / (CD4 + CD8)\" />"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<Time name=\"Time\" label=\"CD3\" range=\"258\" log=\"0\" offset=\"1\" decades=\"4\" "
                       "gain=\"-120\" />"),
              std::string::npos)
        << xml;
}

// Kinds with a formula come back as algebraic definitions; the others as
// themselves, byte for byte.
TEST(DerivedParameterXmlTest, RoundTripOfEveryKind)
{
    DerivedParameterArray array(nullptr, false);
    std::vector<std::vector<char>> records;
    for (UInt8 kind = kDPKindTime; kind <= kDPKindPCA; ++kind)
        records.push_back(Record(kind, "P", kind == kDPKindPCA ? 12 : 0));
    // The gain is set to 2 to match the 2.0f passed when the expected formula is worked out below;
    // with Record's 0.5 the gain and offset formulas would differ.
    for (auto& r : records) {
        // The writer's gain is the record's own.
        reinterpret_cast<DerivedParameterCommon*>(r.data())->gain = 2.0f;
        array.AddItem(r.data(), static_cast<UInt32>(r.size()));
    }
    SXMLElement parent(SString("Sample"), 1);
    DPStreamToXML(array, &parent);
    SString text;
    parent.StreamTo(text);
    SXMLElement reread;
    ASSERT_TRUE(reread.StreamFrom(text)) << Str(text);
    DerivedParameterArray back(nullptr, false);
    DPStreamFromXML(back, &reread);
    ASSERT_EQ(back.GetCount(), records.size());

    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(records.size()); ++i) {
        const std::vector<char>& before = records[i - 1];
        const UInt8 kind = static_cast<UInt8>(before[96]);
        const char* after = static_cast<const char*>(back.GetItemPtr(i));
        SString formula;
        const bool algebraic = DPAlgebraicSpecification(before.data(), static_cast<UInt32>(before.size()), formula, 2.0f);
        if (!algebraic) {
            ASSERT_EQ(back.GetItemSize(i), before.size()) << int(kind);
            EXPECT_EQ(std::memcmp(after, before.data(), before.size()), 0) << int(kind);
            continue;
        }
        ASSERT_EQ(back.GetItemSize(i), DPRecordSize(kDPKindAlgebraic)) << int(kind);
        EXPECT_EQ(static_cast<UInt8>(after[96]), kDPKindAlgebraic);
        // Same common part apart from the kind byte; the formula at 120.
        EXPECT_EQ(std::memcmp(after, before.data(), 96), 0) << int(kind);
        // Skips byte 96, the kind, which has changed; 97 + 23 = 120 reaches the end of the common
        // part.
        EXPECT_EQ(std::memcmp(after + 97, before.data() + 97, 23), 0) << int(kind);
        SString stored;
        DPGetText(reinterpret_cast<const unsigned char*>(after + 120), stored);
        EXPECT_EQ(Str(stored), Str(formula)) << int(kind);
    }
}

TEST(DerivedParameterXmlTest, ReadingCutsTextsAndSkipsUnknownElements)
{
    // The calibration text has 70 characters for a field of 63 and the name 38 for a field of 31.
    // Other comes first, so a count of two and Calibrated as item 1 show that it was passed over.
    const std::string longName(70, 'c');
    SString doc("<Sample><DerivedParameters><Other name=\"x\" />"
                "<Calibrated name=\"CalibratedNameLongerThanThirtyOneChars\" sourceParameter=\"FL1\" calibration=\"");
    doc.Append(longName.c_str());
    doc.Append("\" /><PCA name=\"PCA 1\" specification=\"1\t2\" /></DerivedParameters></Sample>\r");
    SXMLElement sample;
    ASSERT_TRUE(sample.StreamFrom(doc));
    DerivedParameterArray array(nullptr, false);
    DPStreamFromXML(array, &sample);
    ASSERT_EQ(array.GetCount(), 2u);

    const auto* c = static_cast<const CalibratedParameterInfo*>(array.GetItemPtr(1));
    EXPECT_EQ(c->common.kind, kDPKindCalibrated);
    EXPECT_EQ(c->common.name[0], 31);
    EXPECT_EQ(c->calibration[0], 63);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->calibration + 1), 63), longName.substr(0, 63));

    // The three characters of the specification give 120 + 7 + 3 = 130 bytes. The tab has to
    // survive parsing as a tab.
    ASSERT_EQ(array.GetItemSize(2), 130u);
    const char* pca = static_cast<const char*>(array.GetItemPtr(2));
    EXPECT_EQ(static_cast<UInt8>(pca[96]), kDPKindPCA);
    EXPECT_EQ(Bytes(pca + 120, pca + 130), (Bytes{3, 0, 0, 0, 0, 0, 0, '1', '\t', '2'}));
}

TEST(DerivedParameterXmlTest, UnknownKindIsAFailedCheck)
{
    InstallServiceDoubles();
    // The double is shared, so reports left by earlier checks would spoil the count of one below.
    TheFailedCheckDouble().reports.clear();
    DerivedParameterArray array(nullptr, false);
    std::vector<char> r = Record(kDPKindTime);
    // The kind is overwritten after building, because Record cannot size a record of kind 11.
    r[96] = 11;
    array.AddItem(r.data(), static_cast<UInt32>(r.size()));
    SXMLElement parent(SString("Sample"), 1);
    EXPECT_THROW(DPStreamToXML(array, &parent), LException);
    EXPECT_EQ(TheFailedCheckDouble().reports.size(), 1u);
}
