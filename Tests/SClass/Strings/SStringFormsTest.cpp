// SString stream record, compression, encodings, XML, raw copies, file,
// clipboard and CoreFoundation forms.
#include "SClass/Strings/SString.h"

#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Strings/SXMLElement.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A stream positioned at the start of the given bytes.
void Load(LHandleStream& stream, const std::string& bytes)
{
    // Dereferencing the handle gives the address of its block, which is filled before the stream
    // gets the handle. The handle is not disposed of here.
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    stream.SetDataHandle(h);
}

std::string BigEndian(SInt32 v)
{
    // Shifting the unsigned value gives the two's complement bytes of a negative number: -5
    // becomes FF FF FF FB.
    UInt32 u = static_cast<UInt32>(v);
    return std::string{static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                       static_cast<char>(u)};
}

std::string Zlib(const std::string& plain)
{
    // compressBound gives the worst-case size. compress2 then replaces n with the size really
    // used, and the buffer is cut to it.
    uLongf n = compressBound(plain.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(plain.data()),
              plain.size(), 1);
    out.resize(n);
    return out;
}

std::string Pseudorandom(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // A linear congruential step; unsigned overflow wraps by definition, so the same seed
        // gives the same bytes on each run. The byte is taken from bit 16 upwards because the low
        // bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// ---- binary stream record ------------------------------------------------------------------

TEST(SStringRecord, PlainFormBytes)
{
    struct Case { std::string text; std::string bytes; };
    // The record is a four-byte big-endian length followed by the raw bytes. Explicit sizes keep
    // the zero bytes in the literals, and "\x03" stands apart from "abc" because a hex escape
    // would swallow the a as another digit.
    const Case cases[] = {
        {"", std::string("\0\0\0\0", 4)},
        {"abc", std::string("\0\0\0\x03" "abc", 7)},
        {std::string("a\0\r", 3), std::string("\0\0\0\x03" "a\0\r", 7)},
    };
    for (const Case& c : cases) {
        LHandleStream out;
        EXPECT_TRUE(SString(c.text.data(), static_cast<SInt32>(c.text.size())).StreamTo(out));
        EXPECT_EQ(StreamString(out), c.bytes);

        LHandleStream in;
        Load(in, c.bytes);
        // Old content shows that reading replaces the text and does not append to it, also for the
        // empty record.
        SString back("previous");
        EXPECT_TRUE(back.StreamFrom(in));
        EXPECT_EQ(Str(back), c.text);
        EXPECT_EQ(in.GetMarker(), static_cast<SInt32>(c.bytes.size()));
    }
}

TEST(SStringRecord, CompressedFormReadsBack)
{
    std::string z = Zlib("hello");
    LHandleStream in;
    // A negative length marks the compressed form: minus the plain length, then the compressed
    // size, then the zlib data. The bytes of "tail" belong to whatever follows and must stay
    // unread, so the marker ends at 4 + 4 + the compressed size.
    Load(in, BigEndian(-5) + BigEndian(static_cast<SInt32>(z.size())) + z + "tail");
    SString s;
    EXPECT_TRUE(s.StreamFrom(in));
    EXPECT_EQ(Str(s), "hello");
    EXPECT_EQ(in.GetMarker(), static_cast<SInt32>(8 + z.size()));

    // The writer's compressed form reads back through the same reader.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Sample " + std::to_string(i) + "\r";
    SString original(text.c_str());
    LHandleStream rec;
    EXPECT_TRUE(original.StreamCompressedTo(rec));
    std::string bytes = StreamString(rec);
    // Only the sign and the plain length are fixed here. The compressed bytes may differ between
    // zlib builds, so they are checked by size and by reading them back.
    EXPECT_EQ(bytes.substr(0, 4), BigEndian(-static_cast<SInt32>(text.size())));
    EXPECT_LT(bytes.size(), text.size());
    LHandleStream back;
    Load(back, bytes);
    SString copy;
    EXPECT_TRUE(copy.StreamFrom(back));
    EXPECT_EQ(Str(copy), text);
}

TEST(SStringRecord, CorruptCompressedFormIsAReadError)
{
    std::string z = Zlib("hello");
    std::string damaged = z;
    damaged[damaged.size() / 2] ^= 0x5A;
    damaged[damaged.size() - 1] ^= 0x33;   // the checksum
    // The plain length has to match the inflated size exactly: "hello" has 5 bytes, so both -6 and
    // -4 fail. The other rows give data without a zlib header, a negative compressed size, a plain
    // length of two billion, and INT32_MIN, whose negation does not fit in SInt32.
    const std::string cases[] = {
        BigEndian(-5) + BigEndian(static_cast<SInt32>(damaged.size())) + damaged,
        BigEndian(-6) + BigEndian(static_cast<SInt32>(z.size())) + z,   // longer than stored
        BigEndian(-4) + BigEndian(static_cast<SInt32>(z.size())) + z,   // shorter than stored
        BigEndian(-5) + BigEndian(4) + "junk",
        BigEndian(-5) + BigEndian(-3) + z,
        BigEndian(-2000000000) + BigEndian(static_cast<SInt32>(z.size())) + z,
        BigEndian(INT32_MIN) + BigEndian(static_cast<SInt32>(z.size())) + z,
    };
    for (const std::string& bytes : cases) {
        LHandleStream in;
        Load(in, bytes);
        SString s;
        try {
            s.StreamFrom(in);
            // Reached only when the read does not throw. The failure is recorded and the loop goes
            // on to the next row.
            ADD_FAILURE() << "a damaged compressed record must not read";
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), readErr);
        }
    }
}

TEST(SStringRecord, ShortStreams)
{
    // The text ends early: what was there is kept, the result is false.
    LHandleStream in;
    Load(in, BigEndian(10) + "abc");
    SString s;
    EXPECT_FALSE(s.StreamFrom(in));
    EXPECT_EQ(Str(s), "abc");

    // The length itself ends early: the stream's error.
    LHandleStream shortLength;
    // Two of the four length bytes are there. Without a whole length there is no text to keep, so
    // this case throws where the one above returns false.
    Load(shortLength, std::string("\0\0", 2));
    EXPECT_THROW(s.StreamFrom(shortLength), LException);

    // A huge stored length takes no huge buffer.
    LHandleStream huge;
    Load(huge, BigEndian(2000000000) + "xy");
    EXPECT_FALSE(s.StreamFrom(huge));
    EXPECT_EQ(Str(s), "xy");
}

// ---- compression ---------------------------------------------------------------------------------

TEST(SStringZip, RoundTripsIncludingIncompressibleData)
{
    // The four texts are empty, short, highly repetitive and almost incompressible. The last one
    // can come out larger than it went in, so the output buffer must allow for growth.
    for (const std::string& plain : {std::string(), std::string("hello"), std::string(100000, 'a'),
                                     Pseudorandom(70000, 7)}) {
        SString text(plain.data(), static_cast<SInt32>(plain.size()));
        SString packed;
        text.CompressZip(packed);
        // Even an empty text gives output, since a zlib stream has a header and a checksum.
        EXPECT_GT(packed.Length(), 0);
        // A standard zlib stream: any inflater reads it.
        std::string inflated(plain.size() + 1, '\0');
        // Holds the capacity on the way in and the inflated size on the way out. The spare byte
        // keeps the buffer from being empty for the empty text and lets one byte too many show up.
        uLongf n = inflated.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &n,
                             reinterpret_cast<const Bytef*>(packed.Data()), packed.Length()), Z_OK);
        EXPECT_EQ(inflated.substr(0, n), plain);

        SString back("stale");
        // The caller has to know the plain length and pass it; it is not kept in front of the
        // packed bytes as it is in the stream record.
        packed.DecompressZip(back, static_cast<SInt32>(plain.size()));
        EXPECT_EQ(Str(back), plain);
    }
}

TEST(SStringZip, DecompressRejectsWrongLengthAndGarbage)
{
    SString packed;
    SString("hello world").CompressZip(packed);
    SString out;
    // The text has 11 bytes, so 5 is too small and 20 too large. Both throw: the length is an
    // exact demand, not an upper limit.
    EXPECT_THROW(packed.DecompressZip(out, 5), LException);
    EXPECT_THROW(packed.DecompressZip(out, 20), LException);
    EXPECT_THROW(SString("not zlib at all").DecompressZip(out, 10), LException);
    EXPECT_EQ(out.Length(), 0);
    // Source and target are one object here, so the target must not be cleared or resized before
    // the packed bytes have been read.
    packed.DecompressZip(packed, 11);   // into itself
    EXPECT_EQ(Str(packed), "hello world");
}

// ---- Base64, the system's encoding, hexadecimal ---------------------------------------------------

TEST(SStringEncodings, Base64Bytes)
{
    struct Case { std::string data; std::string text; };
    std::string line76;
    {
        // 57 bytes give exactly 76 characters.
        std::string data(57, '\0');
        // The bytes run 0, 3, 6, 9, 12, 15 and so on. The first six, 00 03 06 09 0C 0F, split into
        // the 6-bit values 0, 0, 12, 6, 2, 16, 48, 15, which are written AAMGCQwP.
        for (int i = 0; i < 57; ++i) data[i] = static_cast<char>(i * 3);
        SString s;
        s.EncodeBase64(data.data(), 57);
        line76 = Str(s);
        // 57 / 3 * 4 = 76 characters and the closing CR. A line that is exactly full gets one CR,
        // not two.
        ASSERT_EQ(line76.size(), 77u);
        EXPECT_EQ(line76.substr(0, 8), "AAMGCQwP");
        EXPECT_EQ(line76.back(), '\r');
    }
    // One leftover byte takes two pads and two leftover bytes take one. FB FF gives the values 62,
    // 63 and 60, which brings in + and /, the last two characters of the alphabet.
    const Case cases[] = {
        {"", ""},
        {"a", "YQ==\r"},
        {"ab", "YWI=\r"},
        {"abc", "YWJj\r"},
        {"\xFB\xFF", "+/8=\r"},
    };
    for (const Case& c : cases) {
        SString s("old");
        s.EncodeBase64(c.data.data(), static_cast<SInt32>(c.data.size()));
        EXPECT_EQ(Str(s), c.text);
    }
    // 58 bytes: 76 characters, CR, 2 characters, two pads, CR.
    SString s;
    std::string m(58, 'M');
    s.EncodeBase64(m.data(), 58);
    std::string expected;
    // Three M bytes encode as TU1N, so 19 groups use 57 bytes and fill the line. The 58th byte
    // starts the next one.
    for (int i = 0; i < 19; ++i) expected += "TU1N";
    expected += "\rTQ==\r";
    EXPECT_EQ(Str(s), expected);
}

TEST(SStringEncodings, SystemEncodingBytes)
{
    struct Case { std::string data; std::string text; };
    std::string sixty = std::string(60, 'x');
    // Data made up of bytes from 32 to 127 is stored as it is behind a star; one byte outside that
    // range puts the whole in the 6-bit form. That form takes the high bits first and fills the
    // last group with zeros: FF splits into 63 and 48, written _M, and 01 02 03 into 0, 16, 8 and
    // 3, written 0g83. The star does not count towards the 60 characters of a line.
    const Case cases[] = {
        {"", ""},
        {"abc", "*abc\r"},
        {std::string(1, '\0'), "00\r"},
        {"\xFF", "_M\r"},
        {std::string("\x01\x02\x03", 3), "0g83\r"},
        {sixty + "yz", "*" + sixty + "\ryz\r"},
        {"\x7F" "~ ", "*\x7F~ \r"},   // 32 to 127 is the text form
    };
    for (const Case& c : cases) {
        SString s("old");
        EXPECT_TRUE(s.EncodeBinary(c.data.data(), static_cast<SInt32>(c.data.size())));
        EXPECT_EQ(Str(s), c.text);
    }
    // 46 bytes of the 6-bit form: 62 characters, CR after the sixtieth.
    std::string zeros(46, '\0');
    SString s;
    s.EncodeBinary(zeros.data(), 46);
    EXPECT_EQ(Str(s), std::string(60, '0') + "\r00\r");
}

TEST(SStringEncodings, SystemEncodingRoundTrips)
{
    // Lengths up to 200 pass through each remainder of three bytes and over several line ends in
    // both forms.
    for (SInt32 n = 1; n <= 200; ++n) {
        for (bool text : {true, false}) {
            // The text bytes are replaced below by 32 + (i * 7) % 96. As 7 and 96 share no factor,
            // this runs through the whole range from 32 to 127 and never leaves it, so the text
            // form is used.
            std::string data = text ? std::string(static_cast<size_t>(n), 'A') : Pseudorandom(n, n);
            if (text)
                for (SInt32 i = 0; i < n; ++i) data[i] = static_cast<char>(32 + (i * 7) % 96);
            SString s;
            ASSERT_TRUE(s.EncodeBinary(data.data(), n));
            std::vector<char> buf(static_cast<size_t>(n) + 8, '#');
            // Goes in as the room in the buffer and comes back as the number of bytes decoded.
            SInt32 count = n;
            s.DecodeBinary(buf.data(), count);
            ASSERT_EQ(count, n) << n;
            ASSERT_EQ(std::string(buf.data(), static_cast<size_t>(n)), data) << n;
            EXPECT_EQ(buf[static_cast<size_t>(n)], '#');   // nothing beyond count
        }
    }
}

TEST(SStringEncodings, DecodeStopsAtTheBuffer)
{
    SString s;
    s.EncodeBinary("hello", 5);
    char buf[4] = {'#', '#', '#', '#'};
    SInt32 count = 2;
    // False reports that the text did not fit. The two bytes that did are still delivered, and the
    // third place keeps its mark.
    EXPECT_FALSE(s.DecodeBinary(buf, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buf, 3), "he#");

    SString six;
    six.EncodeBinary("\x01\x02\x03\x04", 4);
    // The 6-bit form has to stop at the limit as well, although one group of characters can yield
    // more bytes than there is room for.
    count = 2;
    six.DecodeBinary(buf, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(buf, 3), std::string("\x01\x02#", 3));

    SInt32 none = 10;
    EXPECT_TRUE(SString().DecodeBinary(buf, none));
    EXPECT_EQ(none, 0);
}

TEST(SStringEncodings, SingleCharacterSixBitTextIsAFailedCheck)
{
    InstallServiceDoubles();
    // The double is shared by the whole program, so reports left by earlier tests must go before
    // the count below means anything.
    TheFailedCheckDouble().reports.clear();
    char buf[4];
    SInt32 count = 4;
    try {
        // One character carries 6 bits, too few for a byte, so at least two are needed. With a
        // length of 1 the check demands a position of at most -1, which no position meets.
        SString("0").DecodeBinary(buf, count);
        ADD_FAILURE() << "a failed check never returns";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 9932);
    }
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "curStrPosition <= fLength - 2");
}

TEST(SStringEncodings, HexadecimalIsUpperCaseHighNibbleFirst)
{
    SString out("old");
    // The length is passed because the first byte is zero and would end a C string. The temporary
    // std::string lives until the end of the statement, so its pointer stays valid for the call.
    SString(std::string("\x00\xAB\x7F\x10", 4).c_str(), 4).ConverToHex(out);
    EXPECT_EQ(Str(out), "00AB7F10");
    SString().ConverToHex(out);
    EXPECT_EQ(out.Length(), 0);
}

// ---- XML ------------------------------------------------------------------------------------------------

TEST(SStringXML, PlainAndQuotedElements)
{
    struct Case { const char* text; const char* name; const char* content; };
    // Leading white space or a CR calls for the quoted form, in which inner quotes are doubled.
    // Quotes alone do not: they stay as they are in a plain String element.
    const Case cases[] = {
        {"plain text", "String", "plain text"},
        {"", "String", ""},
        {"in \"side\"", "String", "in \"side\""},
        {" lead", "QuotedString", "\" lead\""},
        {"say \"hi\"\r", "QuotedString", "\"say \"\"hi\"\"\r\""},
        {"\ttab", "QuotedString", "\"\ttab\""},
    };
    for (const Case& c : cases) {
        SString s(c.text);
        SXMLElement* e = s.StreamToXML();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Str(e->GetName()), c.name) << c.text;
        EXPECT_EQ(Str(e->PeekContent()), c.content) << c.text;
        SString back("stale");
        EXPECT_TRUE(back.StreamFromXML(e));
        EXPECT_EQ(Str(back), c.text);
        // StreamToXML hands over a new element that the caller has to delete.
        delete e;
    }
}

TEST(SStringXML, ReadingKeepsQuotesOfPlainElements)
{
    SXMLElement plain(SString("String"), 0);
    // The element name decides how the content is read: under String the quotes belong to the
    // text, under QuotedString they are taken off.
    plain.SetContent(SString("\"quoted\""));
    SString s;
    EXPECT_TRUE(s.StreamFromXML(&plain));
    EXPECT_EQ(Str(s), "\"quoted\"");

    SXMLElement open(SString("QuotedString"), 0);
    // A missing closing quote is tolerated, and the text runs to the end of the content.
    open.SetContent(SString("\"no end"));
    EXPECT_TRUE(s.StreamFromXML(&open));
    EXPECT_EQ(Str(s), "no end");

    // Given some text first, to show that a null element empties the string as well as returning
    // false.
    s.Assign("x");
    EXPECT_FALSE(s.StreamFromXML(nullptr));
    EXPECT_EQ(s.Length(), 0);

    EXPECT_STREQ(*XMLElem_StringTypes[0], "String");
    EXPECT_STREQ(*XMLElem_StringTypes[1], "QuotedString");
    // An empty name ends the table, so a search can stop there without a count.
    EXPECT_STREQ(*XMLElem_StringTypes[2], "");
}

// ---- raw copies, file, clipboard, CoreFoundation -----------------------------------------------------------

TEST(SStringRaw, CopyToAndFromStreams)
{
    LHandleStream out;
    SString s("abcdef");
    // Start is counted from zero. A length of -1 means up to the end, and a negative start copies
    // nothing. Successive calls append, so cde and ef make cdeef.
    EXPECT_EQ(s.CopyTo(out, 2, 3), 3);
    EXPECT_EQ(s.CopyTo(out, 4, -1), 2);
    EXPECT_EQ(s.CopyTo(out, -1, 2), 0);
    EXPECT_EQ(StreamString(out), "cdeef");

    LHandleStream in;
    Load(in, "0123456789");
    // Reading begins at the marker and not at the start of the data. Each call moves it on, so the
    // second one picks up at 7.
    in.SetMarker(3, streamFrom_Start);
    SString r;
    EXPECT_EQ(r.CopyFrom(in, 4), 4);
    EXPECT_EQ(Str(r), "3456");
    EXPECT_EQ(r.CopyFrom(in, -1), 3);
    EXPECT_EQ(Str(r), "789");
    // At the end of the stream nothing is read, and the old text is dropped, not kept.
    EXPECT_EQ(r.CopyFrom(in, 5), 0);
    EXPECT_EQ(r.Length(), 0);
}

class SStringFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array and not a pointer to a literal, because mkdtemp puts the real name in
        // place of the X characters.
        char tmpl[] = "/tmp/qy-sstring-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::string fDir;
};

TEST_F(SStringFile, CopyToFileWritesAndReplacesWholly)
{
    std::string path = fDir + "/notes.txt";
    FSSpec spec;
    // The file does not exist yet; the spec only names the place where CopyToFile is to create it.
    FSPathMakeFSSpec(path, &spec);
    EXPECT_EQ(SString("first\rversion").CopyToFile(spec, 'ttxt', 'TEXT'), noErr);
    EXPECT_EQ(ReadAll(path), "first\rversion");
    // Shorter than the first text, so any bytes left over from the old content would show at the
    // end.
    EXPECT_EQ(SString("second").CopyToFile(spec, 'ttxt', 'TEXT'), noErr);
    EXPECT_EQ(ReadAll(path), "second");
    // Nothing but the file itself is left in the folder.
    std::vector<FSSpec> items;
    FSSpec folder;
    FSPathMakeFSSpec(fDir, &folder);
    FSpGetFolderItems(&folder, items);
    // A temporary file used for the replacement and then left behind would make this 2.
    EXPECT_EQ(items.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 0044 holds the read bits for group and others. A file made by mkstemp has neither, so a
    // temporary moved into place with its mode unchanged would fail here.
    EXPECT_NE(st.st_mode & 0044, 0u);   // a normal file, not a private temporary

    FSSpec missing;
    FSPathMakeFSSpec(fDir + "/no-such-folder/x.txt", &missing);
    // The failure comes back as an error code and not as an exception.
    EXPECT_NE(SString("x").CopyToFile(missing, 0, 0), noErr);
}

TEST(SStringClipboard, PutAndGetText)
{
    // Start 1 and length 3 pick bcd out of abcdef, so only part of the text is put on the
    // clipboard.
    SString("abcdef").PutOnClipboard(1, 3, true);
    SString got;
    EXPECT_TRUE(got.GetTextFromClipboard());
    EXPECT_EQ(Str(got), "bcd");

    SString("whole").PutOnClipboard('TEXT', true);
    EXPECT_TRUE(got.GetTextFromClipboard());
    EXPECT_EQ(Str(got), "whole");

    UScrap::ClearData();
    // With no text to fetch, the call returns false and empties the string, which still held
    // "whole".
    EXPECT_FALSE(got.GetTextFromClipboard());
    EXPECT_EQ(got.Length(), 0);
}

TEST(SStringCF, AssignFromCFString)
{
    // Created by the test, so the test has to release it. The same encoding is named here and in
    // Assign, which is why the byte 8E comes back unchanged.
    CFStringRef cf = CFStringCreateWithCString(nullptr, "caf\x8E", kCFStringEncodingMacRoman);
    ASSERT_NE(cf, nullptr);
    SString s("old");
    s.Assign(cf, kCFStringEncodingMacRoman);
    EXPECT_EQ(Str(s), "caf\x8E");
    CFRelease(cf);
    // The cast gives the null pointer the CFString type that selects this overload. A null
    // reference empties the string.
    s.Assign(static_cast<CFStringRef>(nullptr), kCFStringEncodingMacRoman);
    EXPECT_EQ(s.Length(), 0);
}

}  // namespace
