/*
 * Pins down what SHandleStream puts in its handle and how its readers take it back. Writer tests
 * fill a new stream and compare the raw bytes, while reader tests start from a handle with
 * prepared bytes. Tests that do both call Reset in between, because writing and reading move the
 * same marker. The binary form carries no type tags, so reads must follow the writes in order and
 * width. Errors raised by the stream are compared as numeric codes through CodeOf.
 */
#include "SClass/FilesAndStreams/SHandleStream.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ListsAndIterators/ScalePointSet.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Copies the bytes out, so the result stays usable after the stream changes. The end of the range
// comes from the stream's own length, not from the size of the handle, and a stream without a
// handle gives an empty vector.
Bytes StreamBytesOf(SHandleStream& s)
{
    Handle h = s.GetDataHandle();
    if (h == nullptr)
        return {};
    return Bytes(reinterpret_cast<unsigned char*>(*h), reinterpret_cast<unsigned char*>(*h) + s.GetLength());
}

// A stream holding the given bytes, marker at 0.
Handle HandleOf(const Bytes& bytes)
{
    // Tests that pass this handle to Put dispose of it themselves; tests that build a stream from
    // it do not.
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// Byte 0 of a Pascal string is its length and the text starts at byte 1, so the length is passed
// on instead of searching for a terminator.
std::string PText(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

}  // namespace

TEST(SHandleStream, StartsPlainWithUnknownVersion)
{
    SHandleStream s;
    EXPECT_EQ(s.GetVersion(), -1);
    EXPECT_EQ(s.GetMode(), 0);
    EXPECT_FALSE(s.MoreData());
}

TEST(SHandleStream, BinaryWritersGiveBigEndianBytes)
{
    struct Case {
        const char* what;
        std::function<void(SHandleStream&)> write;
        Bytes expected;
    };
    // Each row lists the whole stream after its write. 1.5f is 0x3FC00000 and the short -2 is
    // 0xFFFE, both high byte first. A null handle is the long -1 with nothing after it, while a
    // real one is its size as a long and then its bytes.
    const Case cases[] = {
        {"char", [](SHandleStream& s) { s.Put('A'); }, {0x41}},
        {"signed char", [](SHandleStream& s) { s.Put(static_cast<signed char>(-2)); }, {0xFE}},
        {"PutByte", [](SHandleStream& s) { s.PutByte(0x9A); }, {0x9A}},
        {"bool", [](SHandleStream& s) { s.Put(true); s.Put(false); }, {0x01, 0x00}},
        {"short", [](SHandleStream& s) { s.Put(static_cast<SInt16>(-2)); }, {0xFF, 0xFE}},
        {"PutShort", [](SHandleStream& s) { s.PutShort(static_cast<UInt16>(0x1234)); }, {0x12, 0x34}},
        {"long", [](SHandleStream& s) { s.Put(static_cast<SInt32>(0x01020304)); }, {1, 2, 3, 4}},
        {"PutLong unsigned", [](SHandleStream& s) { s.PutLong(static_cast<UInt32>(0xFFFFFFFEu)); },
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"float", [](SHandleStream& s) { s.Put(1.5f); }, {0x3F, 0xC0, 0x00, 0x00}},
        {"PutPoint v then h", [](SHandleStream& s) { s.PutPoint(Point{3, 7}); }, {0, 3, 0, 7}},
        {"PutRect top left bottom right", [](SHandleStream& s) { s.PutRect(Rect{1, 2, 3, 4}); },
         {0, 1, 0, 2, 0, 3, 0, 4}},
        {"colour", [](SHandleStream& s) { s.Put(RGBColor{0x1234, 0xABCD, 0x00FF}); },
         {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}},
        {"line style as is", [](SHandleStream& s) { s.Put(LineStyleT{1, 2, 4, 7}); }, {1, 2, 4, 7}},
        {"absent handle", [](SHandleStream& s) { s.Put(Handle(nullptr)); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"handle", [](SHandleStream& s) {
             // The handle is gone before the bytes are compared, so the row passes only if Put
             // copied the contents.
             Handle h = HandleOf({7, 8});
             s.Put(h);
             DisposeHandle(h);
         }, {0, 0, 0, 2, 7, 8}},
        {"PutLongArray", [](SHandleStream& s) {
             // The array goes out without a count: two longs make exactly eight bytes, and a
             // reader has to know the number itself.
             SInt32 values[2] = {1, 2};
             s.PutLongArray(values, 2);
             EXPECT_EQ(values[0], 1);   // the caller's array is not swapped
             EXPECT_EQ(values[1], 2);
         }, {0, 0, 0, 1, 0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        // A new stream for each row keeps earlier bytes out of the comparison.
        SHandleStream s;
        c.write(s);
        EXPECT_EQ(StreamBytesOf(s), c.expected) << c.what;
    }
}

TEST(SHandleStream, ScalePointSetLayout)
{
    ScalePointSet set;
    const FloatPoint points[2] = {{1.0f, 2.0f}, {-1.0f, 0.5f}};
    set.SetScalePoints(points, 2, true);
    set.SetRawComputationalOffset(3, -1);
    set.SetScalers(2.0f, 1.0f);
    SHandleStream s;
    s.PutScalePointSet(set);
    // For n points the layout takes 4 + 8n + 4 + 8 bytes, here 32.
    const Bytes expected = {0, 0, 0, 2,                                               // count
                            0x3F, 0x80, 0, 0, 0x40, 0x00, 0, 0,                       // (1, 2)
                            0xBF, 0x80, 0, 0, 0x3F, 0x00, 0, 0,                       // (-1, 0.5)
                            0x00, 0x03, 0xFF, 0xFF,                                   // offset h, v
                            0x40, 0x00, 0, 0, 0x3F, 0x80, 0, 0};                      // scalers
    EXPECT_EQ(StreamBytesOf(s), expected);

    // The reader of that form: count, 2n floats, two shorts, two floats.
    s.Reset();
    SInt32 count;
    s.GetLong(count);
    ASSERT_EQ(count, 2);
    float xy[4];
    // The count is in points, so two points need four floats, and the second point lands in xy[2]
    // and xy[3].
    s.GetFloatArray(xy, 4);
    EXPECT_EQ(xy[2], -1.0f);
    EXPECT_EQ(xy[3], 0.5f);
    SInt16 h, v;
    s.GetShort(h);
    s.GetShort(v);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(v, -1);
}

TEST(SHandleStream, BinaryRoundTrip)
{
    SHandleStream s;
    s.Put(static_cast<SInt32>(-5));
    // 4000000000 lies above the signed maximum 2147483647, as 60000 below lies above 32767, so a
    // reader that went through the signed type would show up here.
    s.PutLong(static_cast<UInt32>(4000000000u));
    s.Put(static_cast<SInt16>(-300));
    s.PutShort(static_cast<UInt16>(60000));
    s.Put(-2.25f);
    s.PutPoint(Point{-4, 9});
    s.PutRect(Rect{-1, -2, 30, 40});
    s.Put(RGBColor{1, 2, 65535});
    s.Put(LineStyleT{2, 2, 3, 15});
    s.PutByte(0x80);
    s.Put(true);
    Handle h = HandleOf({1, 2, 3});
    s.Put(h);
    DisposeHandle(h);
    s.Put(Handle(nullptr));
    SInt32 longs[3] = {-1, 0, 0x7FFFFFFF};
    s.PutLongArray(longs, 3);

    s.Reset();
    SInt32 l;
    UInt32 ul;
    SInt16 sh;
    UInt16 ush;
    float f;
    Point p;
    Rect r;
    RGBColor c;
    LineStyleT style;
    unsigned char byte;
    bool flag;
    s.GetLong(l);
    s.GetLong(ul);
    s.GetShort(sh);
    s.GetShort(ush);
    s.GetFloat(f);
    s.GetPoint(p);
    s.GetRect(r);
    s.Get(c);
    s.Get(style);
    s.GetByte(byte);
    s.Get(flag);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(ul, 4000000000u);
    EXPECT_EQ(sh, -300);
    EXPECT_EQ(ush, 60000);
    EXPECT_EQ(f, -2.25f);
    EXPECT_EQ(p, (Point{-4, 9}));
    EXPECT_EQ(r, (Rect{-1, -2, 30, 40}));
    EXPECT_EQ(c, (RGBColor{1, 2, 65535}));
    EXPECT_EQ(style.pattern, 15);
    EXPECT_EQ(byte, 0x80);
    EXPECT_TRUE(flag);
    Handle back = nullptr;
    // ReadHandle hands back a new handle that belongs to the caller, which is why the test
    // disposes of it.
    s.ReadHandle(back);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GetHandleSize(back), 3);
    EXPECT_EQ((*back)[2], 3);
    DisposeHandle(back);
    // Starts as a real handle, so the null seen afterwards can only come from ReadHandle meeting
    // the stored length of -1.
    Handle absent = HandleOf({9});
    s.ReadHandle(absent);
    EXPECT_EQ(absent, nullptr);
    SInt32 readLongs[3];
    s.GetLongArray(readLongs, 3);
    EXPECT_EQ(readLongs[0], -1);
    EXPECT_EQ(readLongs[2], 0x7FFFFFFF);
    // Nothing left over shows that the readers consumed exactly as many bytes as the writers
    // produced.
    EXPECT_FALSE(s.MoreData());
}

TEST(SHandleStream, ShortBinaryReadsRaiseReadErr)
{
    struct Case {
        const char* what;
        Bytes data;
        std::function<void(SHandleStream&)> read;
    };
    // Each row holds fewer bytes than its read needs, such as 6 of 8 for the rect. The array rows
    // contain one complete element and must still fail, so a partly filled array is not accepted
    // as success.
    const Case cases[] = {
        {"long", {1, 2, 3}, [](SHandleStream& s) { SInt32 v; s.GetLong(v); }},
        {"short", {1}, [](SHandleStream& s) { SInt16 v; s.GetShort(v); }},
        {"float", {}, [](SHandleStream& s) { float v; s.GetFloat(v); }},
        {"byte at end", {}, [](SHandleStream& s) { unsigned char v; s.GetByte(v); }},
        {"rect", {0, 1, 0, 2, 0, 3}, [](SHandleStream& s) { Rect r; s.GetRect(r); }},
        {"colour", {0, 1, 0, 2}, [](SHandleStream& s) { RGBColor c; s.Get(c); }},
        {"long array", {0, 0, 0, 1, 0, 0}, [](SHandleStream& s) { SInt32 v[2]; s.GetLongArray(v, 2); }},
        {"float array", {0, 0, 0, 1}, [](SHandleStream& s) { float v[2]; s.GetFloatArray(v, 2); }},
    };
    for (const Case& c : cases) {
        // Built outside the checked lambda, so only the read can supply the expected code.
        SHandleStream s(HandleOf(c.data));
        EXPECT_EQ(CodeOf([&] { c.read(s); }), readErr) << c.what;
    }
}

TEST(SHandleStream, TextWritersAndTabMode)
{
    SHandleStream plain;
    plain.Put("ab");
    EXPECT_EQ(StreamBytesOf(plain), BytesOf("ab"));

    SHandleStream tabbed;
    tabbed.SetMode(kHandleStreamTabMode);
    tabbed.Put("ab");
    // The escape is the Pascal length 2; it ends before the x because x is not a hex digit.
    tabbed.Put(reinterpret_cast<const unsigned char*>("\x02xy"));
    tabbed.Put(SString("z"));
    tabbed.PutAscii(static_cast<SInt32>(-12));   // no TAB after numbers
    EXPECT_EQ(StreamBytesOf(tabbed), BytesOf("ab\txy\tz\t-12"));

    SHandleStream points;
    // Point is initialised as v, h but its text form gives h first. The Rect below likewise turns
    // top, left, bottom, right into left, top, right, bottom.
    points.Put(Point{3, 7});
    EXPECT_EQ(StreamBytesOf(points), BytesOf("( 7, 3 )"));

    SHandleStream rects;
    rects.Put(Rect{1, 2, 3, 4});
    EXPECT_EQ(StreamBytesOf(rects), BytesOf("( 2, 1, 4, 3 )"));
}

TEST(SHandleStream, TextFormsReadBack)
{
    SHandleStream s;
    // The three forms follow each other without a separator: ( 7, 3 )( 20, -10, -40, 30 )( 32000,
    // -1 ). Each reader has to stop right after its closing parenthesis for the next one to start
    // correctly.
    s.Put(Point{3, 7});
    s.Put(Rect{-10, 20, 30, -40});
    s.Put(Point{-1, 32000});
    s.Reset();
    Point p;
    Rect r;
    s.Get(p);
    EXPECT_EQ(p, (Point{3, 7}));
    s.Get(r);
    EXPECT_EQ(r, (Rect{-10, 20, 30, -40}));
    s.Get(p);
    EXPECT_EQ(p, (Point{-1, 32000}));
}

TEST(SHandleStream, FileSpecificationTextFormReadsBack)
{
    ScratchFolder folder;
    // The space in the name matters: a reader that ended the name at whitespace would return only
    // My.
    WriteFileBytes(folder.File("My Data.fcs"), BytesOf("x"));
    const FSSpec spec = folder.Spec("My Data.fcs");
    for (SInt16 mode : {SInt16(0), kHandleStreamTabMode}) {
        SHandleStream s;
        s.SetMode(mode);
        s.Put(spec);
        s.Reset();
        FSSpec back;
        s.Get(back);
        EXPECT_EQ(back.vRefNum, spec.vRefNum);
        EXPECT_EQ(back.parID, spec.parID);
        EXPECT_EQ(PText(back.name), "My Data.fcs");
        EXPECT_TRUE(FSSpecsEqual(back, spec));
        // In both modes the reader must also use up whatever Put wrote after the name.
        EXPECT_FALSE(s.MoreData());
    }
}

TEST(SHandleStream, LineAndTokenScanners)
{
    Str255 out;
    {
        // GetLine drops the leading spaces and takes CR LF as one line end. CR is at 5 and LF at
        // 6, so the marker stops at 7; the last line needs no line end.
        SHandleStream s(HandleOf(BytesOf("  abc\r\ndef")));
        s.GetLine(out);
        EXPECT_EQ(PText(out), "abc");
        EXPECT_EQ(s.GetMarker(), 7);   // on the d
        s.GetLine(out);
        EXPECT_EQ(PText(out), "def");
        EXPECT_FALSE(s.MoreData());
    }
    {
        // Only CR ends a line for GetLineCR, so the LF stays in the text.
        SHandleStream s(HandleOf(BytesOf("abc\ndef\r")));
        s.GetLineCR(out);
        EXPECT_EQ(PText(out), "abc\ndef");
        EXPECT_FALSE(s.MoreData());
    }
    {
        SHandleStream s(HandleOf(BytesOf("a\nb")));
        char line[256];
        s.GetLine(line);
        EXPECT_STREQ(line, "a");
        s.GetLineCRorLF(out);
        EXPECT_EQ(PText(out), "b");
    }
    {
        // The delimiter is reported and consumed but not copied: it sits at 3 and the marker moves
        // to 4.
        SHandleStream s(HandleOf(BytesOf(" x1\tnext")));
        char delimiter = 0;
        s.GetTilDelim(out, delimiter);
        EXPECT_EQ(PText(out), " x1");   // the leading space is kept
        EXPECT_EQ(delimiter, '\t');
        EXPECT_EQ(s.GetMarker(), 4);
    }
    {
        // Whitespace before the word is copied and does not end the token. The space at 6 does,
        // and it is consumed.
        SHandleStream s(HandleOf(BytesOf("\t word rest")));
        s.GetTilWhitespace(out);
        EXPECT_EQ(PText(out), "\t word");
        EXPECT_EQ(s.GetMarker(), 7);
        char c;
        s.Get(c);
        EXPECT_EQ(c, 'r');
        EXPECT_EQ(s.GetMarker(), 8);
    }
    {
        // This form skips leading spaces and stops at whichever listed delimiter comes first,
        // consuming it.
        SHandleStream s(HandleOf(BytesOf("  name,value;")));
        s.Get(out, ",;", 200);
        EXPECT_EQ(PText(out), "name");
        char text[256];
        s.Get(text, ",;", 200);
        EXPECT_STREQ(text, "value");
        EXPECT_FALSE(s.MoreData());
    }
}

TEST(SHandleStream, LongLineIsCutAt255)
{
    std::string line(300, 'q');
    SHandleStream s(HandleOf(BytesOf(line + "\r")));
    Str255 out;
    // A Pascal length byte cannot exceed 255. The marker stops right behind the copied text, so
    // the other 45 characters and the CR are left for the next read.
    s.GetLineCR(out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(s.GetMarker(), 255);
}

TEST(SHandleStream, GetBlockRules)
{
    struct Case {
        const char* text;
        // With 0 here copying begins at the marker; otherwise everything up to and including the
        // start byte is skipped.
        char start;
        char end;
        const char* expected;
        SInt32 consumed;   // -1: nothing left afterwards
        SInt32 marker;
    };
    // In the first row the end byte is at index 4, so five bytes are consumed, counting the
    // skipped x and both brackets.
    const Case cases[] = {
        {"x(ab)cd", '(', ')', "ab", 5, 5},
        {"abc;def", 0, ';', "abc", 4, 4},
        {"(abc", '(', ')', "abc", -1, 4},       // no end after a start: n + 1 consumed
        {"abcd", 0, 0, "abc", -1, 4},           // without a start the last byte is never copied
        {"abcd", '[', ']', "", -1, 4},          // no start byte: nothing copied
    };
    for (const Case& c : cases) {
        SHandleStream s(HandleOf(BytesOf(c.text)));
        char out[64];
        EXPECT_EQ(s.GetBlock(out, c.start, c.end, 32), c.consumed) << c.text;
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(s.GetMarker(), c.marker) << c.text;
    }
}

TEST(SHandleStream, LocateDelimStr)
{
    SHandleStream s(HandleOf(BytesOf("abc<tag>def<tag>")));
    EXPECT_EQ(s.LocateDelimStr("<tag>"), 3);
    EXPECT_EQ(s.GetMarker(), 3);
    // The marker rests on the first byte of the match, so without this step the next search would
    // find the same place again. Results are positions in the stream, not distances from the
    // marker: the second search starts at 4 and returns 11.
    s.BumpMarker(1);
    EXPECT_EQ(s.LocateDelimStr("<tag>"), 11);
    s.BumpMarker(1);
    EXPECT_EQ(s.LocateDelimStr("<tag>"), -1);
    // A failed search leaves the marker at the end, so a caller that wants to go on reading must
    // set it back.
    EXPECT_EQ(s.GetMarker(), s.GetLength());
}

TEST(SHandleStream, OverlongWindowIsAFailedCheck)
{
    SHandleStream s(HandleOf(BytesOf("abc")));
    Str255 out;
    // A Str255 has room for 255 characters after its length byte, so a window of 256 is refused
    // before it could overrun the buffer.
    EXPECT_EQ(CodeOf([&] { s.Get(out, ",", 256); }), 9932);
    EXPECT_EQ(CodeOf([&] { s.GetBlock(out, 0, 0, 300); }), 9932);
}
