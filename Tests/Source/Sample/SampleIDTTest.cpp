/*
 * Checks SampleIDT, a record of three unsigned 32-bit numbers, in its dotted text, its 12-byte
 * big-endian binary form and three XML forms. Tests build a value with Make, write it out, compare
 * the exact text or bytes, then read it back and compare the fields. XML goes through Reparse
 * before most of the reads, so that the reader works on parsed text rather than on the element
 * just built. Readers often start from 9.9.9, a value no case expects back, which exposes a field
 * left untouched.
 */
#include "Source/Data/Parameters/SampleIDT.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the numbers in the order of the text form, so Make(1, 2, 3) stands for "1.2.3".
SampleIDT Make(UInt32 reserved, UInt32 batch, UInt32 sample)
{
    SampleIDT id;
    id.reservedID = reserved;
    id.batchID = batch;
    id.sampleID = sample;
    return id;
}

// Streamed elements end in a carriage return, which is why the expected texts end in \r.
std::string XMLText(SXMLElement& element)
{
    SString out;
    element.StreamTo(out);
    return Str(out);
}

// What a reader sees: the element written out and read back.
std::unique_ptr<SXMLElement> Reparse(SXMLElement& element)
{
    SString text;
    element.StreamTo(text);
    auto parsed = std::make_unique<SXMLElement>();
    EXPECT_TRUE(parsed->StreamFrom(text)) << Str(text);
    return parsed;
}

// Copies the bytes out through the handle's current pointer, taking the length from the stream, so
// the result stays usable when the stream later moves or frees its data.
std::vector<unsigned char> StreamBytes(LHandleStream& stream)
{
    Handle h = stream.GetDataHandle();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*h);
    return std::vector<unsigned char>(p, p + stream.GetLength());
}

}  // namespace

TEST(SampleIDTTest, TextFormIsReservedBatchSample)
{
    // The old content must be replaced, not added to.
    SString out("junk");
    EXPECT_EQ(Str(Make(0, 0, 17).ConvertToString(out)), "0.0.17");
    EXPECT_EQ(Str(Make(0, 0, 0).ConvertToString(out)), "0.0.0");
    // The largest UInt32 has to print unsigned; as a signed number it would come out as -1.
    EXPECT_EQ(Str(Make(7, 3, 4294967295u).ConvertToString(out)), "7.3.4294967295");
}

TEST(SampleIDTTest, ParsingTheTextForm)
{
    // The three numbers are what the fields hold after the call, also where ok is false.
    struct Case {
        const char* text;
        UInt32 reserved, batch, sample;
        bool ok;
    };
    // Parts fill the fields from the left, so "17" sets reservedID to 17 and leaves sampleID 0.
    // Missing parts become 0, a part that is no number becomes 0 without stopping the next one,
    // and a fourth part makes the result false though the first three are kept.
    const Case cases[] = {
        {"0.0.17", 0, 0, 17, true},
        {"17", 17, 0, 0, false},
        {"1.2.3.4", 1, 2, 3, false},
        {"", 0, 0, 0, false},
        {"5.6", 5, 6, 0, false},
        {"1.x.3", 1, 0, 3, false},
        {"0.0.4294967295", 0, 0, 4294967295u, true},
        {" 2.1.9", 2, 1, 9, true},
    };
    for (const Case& c : cases) {
        // A failed parse must overwrite these nines too, so callers can't count on the old value
        // surviving.
        SampleIDT id = Make(9, 9, 9);
        SString text(c.text);
        EXPECT_EQ(id.ConvertFromString(text), c.ok) << c.text;
        EXPECT_EQ(id.reservedID, c.reserved) << c.text;
        EXPECT_EQ(id.batchID, c.batch) << c.text;
        EXPECT_EQ(id.sampleID, c.sample) << c.text;
    }
}

TEST(SampleIDTTest, BinaryFormIsTwelveBigEndianBytesInFieldOrder)
{
    LHandleStream stream;
    // Two records in a row show that nothing is put between them: the second starts at byte 12.
    Make(0, 1, 2).PutSelf(&stream);
    Make(0x01020304, 0xA0B0C0D0, 0xFFFFFFFE).PutSelf(&stream);
    const std::vector<unsigned char> expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
        0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(StreamBytes(stream), expected);

    // Writing left the marker at the end. Each GetSelf then moves it on by one record, so a must
    // be read before b.
    stream.SetMarker(0, streamFrom_Start);
    SampleIDT a, b;
    a.GetSelf(&stream);
    b.GetSelf(&stream);
    EXPECT_EQ(a.reservedID, 0u);
    EXPECT_EQ(a.batchID, 1u);
    EXPECT_EQ(a.sampleID, 2u);
    EXPECT_EQ(b.reservedID, 0x01020304u);
    EXPECT_EQ(b.batchID, 0xA0B0C0D0u);
    EXPECT_EQ(b.sampleID, 0xFFFFFFFEu);
}

TEST(SampleIDTTest, ShortBinaryReadIsAnError)
{
    LHandleStream stream;
    // Enough for two fields; the third finds no bytes left.
    const unsigned char eight[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    stream.WriteBlock(eight, 8);
    stream.SetMarker(0, streamFrom_Start);
    SampleIDT id;
    EXPECT_THROW(id.GetSelf(&stream), LException);
}

TEST(SampleIDTTest, SwappingReversesEachFieldInPlace)
{
    // A record read as one block from big-endian bytes.
    const unsigned char bytes[12] = {0, 0, 0, 1, 0, 0, 0, 2, 0x12, 0x34, 0x56, 0x78};
    SampleIDT id;
    // Relies on the struct being just three four-byte fields in file order, with no padding.
    std::memcpy(&id, bytes, sizeof id);
    id.SwapSelfBigToHost();
    EXPECT_EQ(id.reservedID, 1u);
    EXPECT_EQ(id.batchID, 2u);
    EXPECT_EQ(id.sampleID, 0x12345678u);
    // Swapping back must restore the very bytes that were read.
    id.SwapSelfHostToBig();
    EXPECT_EQ(std::memcmp(&id, bytes, sizeof id), 0);
}

TEST(SampleIDTTest, OneAttributeForm)
{
    SXMLElement element(SString("Sample"), 0);
    // Argument order picks the form: name first writes one dotted attribute, element first writes
    // up to three separate ones.
    Make(1, 2, 3).StreamToXML("ref", &element);
    EXPECT_EQ(XMLText(element), "<Sample ref=\"1.2.3\" />\r");

    auto parsed = Reparse(element);
    SampleIDT back = Make(9, 9, 9);
    EXPECT_TRUE(back.StreamFromXML("ref", parsed.get()));
    EXPECT_EQ(back.reservedID, 1u);
    EXPECT_EQ(back.batchID, 2u);
    EXPECT_EQ(back.sampleID, 3u);

    // A failed read clears the 1.2.3 held from the read before.
    EXPECT_FALSE(back.StreamFromXML("missing", parsed.get()));
    EXPECT_TRUE(back.IsEmpty());
    // Filled again, so that the null element is shown to do its own clearing.
    back = Make(9, 9, 9);
    EXPECT_FALSE(back.StreamFromXML("ref", static_cast<SXMLElement*>(nullptr)));
    EXPECT_TRUE(back.IsEmpty());
}

TEST(SampleIDTTest, ThreeAttributeFormOmitsZeroBatchAndReserved)
{
    SXMLElement element(SString("Sample"), 0);
    // A null name means the attribute is called sampleID; a given name replaces that one alone,
    // and batchID and reservedID keep theirs.
    Make(0, 0, 17).StreamToXML(&element, nullptr);
    EXPECT_EQ(XMLText(element), "<Sample sampleID=\"17\" />\r");
    SampleIDT back = Make(9, 9, 9);
    // Absent attributes read as 0, which is what makes leaving out zeros lossless.
    EXPECT_TRUE(back.StreamFromXML(Reparse(element).get(), nullptr));
    EXPECT_EQ(back.sampleID, 17u);
    EXPECT_EQ(back.batchID, 0u);
    EXPECT_EQ(back.reservedID, 0u);

    SXMLElement full(SString("Sample"), 0);
    Make(5, 6, 7).StreamToXML(&full, "id");
    EXPECT_EQ(XMLText(full), "<Sample id=\"7\" batchID=\"6\" reservedID=\"5\" />\r");
    auto parsed = Reparse(full);
    EXPECT_TRUE(back.StreamFromXML(parsed.get(), "id"));
    EXPECT_EQ(back.reservedID, 5u);
    EXPECT_EQ(back.batchID, 6u);
    EXPECT_EQ(back.sampleID, 7u);
    // This element has "id" but no "sampleID", so the result is false.
    EXPECT_FALSE(back.StreamFromXML(parsed.get(), nullptr));
    EXPECT_EQ(back.batchID, 6u);  // the other two are read whatever the name

    // Writing zeros into an element read from a document removes them.
    Make(0, 0, 7).StreamToXML(parsed.get(), "id");
    EXPECT_EQ(XMLText(*parsed), "<Sample id=\"7\" />\r");

    SXMLElement none(SString("Sample"), 0);
    EXPECT_FALSE(back.StreamFromXML(&none, nullptr));
}

TEST(SampleIDTTest, LargeNumbersRoundTripThroughEachForm)
{
    // Numbers above 2147483647 are written signed in the three-attribute form: 4000000000 -
    // 4294967296 gives -294967296, which reads back to the same 32 bits. The dotted form keeps
    // them unsigned.
    SampleIDT big = Make(4000000000u, 2147483648u, 2147483648u);

    SXMLElement three(SString("Sample"), 0);
    big.StreamToXML(&three, nullptr);
    EXPECT_EQ(XMLText(three),
              "<Sample sampleID=\"-2147483648\" batchID=\"-2147483648\" reservedID=\"-294967296\" />\r");
    SampleIDT back;
    EXPECT_TRUE(back.StreamFromXML(Reparse(three).get(), nullptr));
    EXPECT_EQ(back.sampleID, big.sampleID);
    EXPECT_EQ(back.batchID, big.batchID);
    EXPECT_EQ(back.reservedID, big.reservedID);

    SXMLElement one(SString("Sample"), 0);
    big.StreamToXML("s", &one);
    EXPECT_EQ(XMLText(one), "<Sample s=\"4000000000.2147483648.2147483648\" />\r");
    SampleIDT back2;
    EXPECT_TRUE(back2.StreamFromXML("s", Reparse(one).get()));
    EXPECT_EQ(back2.sampleID, big.sampleID);
    EXPECT_EQ(back2.reservedID, big.reservedID);
}

TEST(SampleIDTTest, ElementForm)
{
    // The new element belongs to the caller, here to the unique_ptr.
    std::unique_ptr<SXMLElement> element(Make(0, 2, 44).StreamToXMLAsElement());
    EXPECT_EQ(XMLText(*element), "<sampleID>0.2.44</sampleID>\r");
    SampleIDT back;
    EXPECT_TRUE(back.StreamFromXMLAsElement(element.get()));
    EXPECT_EQ(back.batchID, 2u);
    EXPECT_EQ(back.sampleID, 44u);

    // The element's name is not checked; its text is.
    SXMLElement other(SString("Whatever"), 0);
    // Parsed like any dotted text: a lone "3" lands in reservedID and the result is false.
    other.SetContent(SString("3"));
    EXPECT_FALSE(back.StreamFromXMLAsElement(&other));
    EXPECT_EQ(back.reservedID, 3u);
    EXPECT_FALSE(back.StreamFromXMLAsElement(nullptr));
    EXPECT_TRUE(back.IsEmpty());
}
