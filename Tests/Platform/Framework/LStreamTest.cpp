/*
 * Checks the typed stream layer, the exact bytes it writes and how it treats short or malformed
 * data, mostly through a stream over a memory block. A second, read-only stream hands out data in
 * limited pieces without reporting errors, which shows what the common layer does by itself when a
 * medium falls short. Tests write values, compare the raw bytes, then move the marker to the start
 * and read back in the same order, as the data carries no type tags. The later tests cover
 * ownership of the block: growth, detaching, copying and replacing it.
 */
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

LHandleStream StreamOf(const std::vector<UInt8>& bytes)
{
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return LHandleStream(h);
}

// A stream over a fixed buffer that reports no error on a short read, as a
// file stream at its end does: the stream itself must then raise eofErr.
class MemoryStream : public LStream {
public:
    explicit MemoryStream(std::vector<UInt8> bytes) : mBytes(std::move(bytes))
    {
        // The marker and the length are the base class's own, so positioning works without an
        // override; GetBytes has to keep the marker up to date.
        mLength = static_cast<SInt32>(mBytes.size());
    }
    // Read-only: a write reports that no bytes were moved and returns an error.
    ExceptionCode PutBytes(const void*, SInt32& ioByteCount) override
    {
        ioByteCount = 0;
        return writErr;
    }
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override
    {
        // The smallest of the request, what is left and the chunk limit. At the end this is 0 with
        // noErr, so a caller that repeats short reads must take a count of 0 as the end, or it
        // would loop for good.
        SInt32 n = std::min({ioByteCount, mLength - mMarker, mChunk});
        std::memcpy(outBuffer, mBytes.data() + mMarker, static_cast<size_t>(n));
        mMarker += n;
        ioByteCount = n;
        return noErr;
    }

    // At most this many bytes per call, as a buffered medium at a boundary.
    SInt32 mChunk = 0x7FFFFFFF;

private:
    std::vector<UInt8> mBytes;
};

}  // namespace

TEST(LStream, NumbersAreWrittenBigEndian)
{
    LHandleStream s;
    // Fields in the order top, left, bottom, right, each with a value of its own, so that two
    // swapped fields would show up in the bytes.
    Rect r{1, 2, 0x0304, -1};
    Point pt{5, -2};
    RGBColor c{0x1234, 0xABCD, 0xFFFF};
    Str255 name = "\3abc";
    s << SInt8(-1) << UInt8(0x80) << SInt16(0x0102) << UInt16(0xFFFE) << SInt32(0x01020304)
      << UInt32(0xDEADBEEF) << SInt64(0x0102030405060708) << 1.0f << 1.0 << true << false << r
      << pt << c << static_cast<ConstStringPtr>(name);
    // Written out by hand and not computed, so the test fixes the format itself: two bytes for
    // each Rect, Point and RGBColor field, one for a bool, and a string without padding to its
    // full 256 bytes.
    std::vector<UInt8> expected = {
        0xFF, 0x80, 0x01, 0x02, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0xDE, 0xAD, 0xBE, 0xEF,
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,              // SInt64
        0x3F, 0x80, 0x00, 0x00,                                      // 1.0f
        0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // 1.0
        0x01, 0x00,                                                  // bools
        0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0xFF, 0xFF,              // top left bottom right
        0x00, 0x05, 0xFF, 0xFE,                                      // v h
        0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF,                          // red green blue
        0x03, 'a', 'b', 'c'};
    EXPECT_EQ(StreamBytes(s), expected);

    s.SetMarker(0, streamFrom_Start);
    SInt8 a; UInt8 b; SInt16 c16; UInt16 d16; SInt32 e32; UInt32 f32; SInt64 g64;
    float fl; double db; bool t, f; Rect r2; Point p2; RGBColor c2; Str255 n2;
    s >> a >> b >> c16 >> d16 >> e32 >> f32 >> g64 >> fl >> db >> t >> f >> r2 >> p2 >> c2 >> n2;
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 0x80);
    EXPECT_EQ(c16, 0x0102);
    EXPECT_EQ(d16, 0xFFFE);
    EXPECT_EQ(e32, 0x01020304);
    EXPECT_EQ(f32, 0xDEADBEEFu);
    EXPECT_EQ(g64, 0x0102030405060708);
    EXPECT_EQ(fl, 1.0f);
    EXPECT_EQ(db, 1.0);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_TRUE(r2 == r);
    EXPECT_TRUE(p2 == pt);
    EXPECT_TRUE(c2 == c);
    // Four bytes are the length and the three characters; the rest of n2 is not part of the value
    // and is not compared.
    EXPECT_EQ(std::memcmp(n2, name, 4), 0);
    // Reading back consumed exactly as many bytes as were written.
    EXPECT_TRUE(s.AtEnd());
}

TEST(LStream, AnyNonZeroByteReadsAsTrue)
{
    LHandleStream s = StreamOf({0x02});
    bool b = false;
    s >> b;
    EXPECT_TRUE(b);
}

TEST(LStream, ShortReadOfFixedSizeValueRaisesTheStreamsError)
{
    // A handle stream reports readErr, a stream whose medium reports nothing eofErr.
    LHandleStream hs = StreamOf({0x00, 0x01, 0x02});
    SInt32 v = 0;
    EXPECT_EQ(CodeOf([&] { hs >> v; }), readErr);
    MemoryStream ms({0x00, 0x01, 0x02});
    EXPECT_EQ(CodeOf([&] { ms >> v; }), eofErr);
    MemoryStream ms2({0x00});
    double d;
    EXPECT_EQ(CodeOf([&] { ms2 >> d; }), eofErr);
}

TEST(LStream, TransfersContinueWhileTheMediumMovesPartOfABlock)
{
    MemoryStream ms({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ms.mChunk = 3;
    UInt8 buf[10];
    // Eight bytes arrive as 3 + 3 + 2, so ReadBlock has to go on asking after a short piece.
    ms.ReadBlock(buf, 8);
    EXPECT_EQ(buf[7], 8);
    // Only bytes 9 and 10 are left; the next piece is empty, and ReadData returns the 2 it has.
    EXPECT_EQ(ms.ReadData(buf, 10), 2);
    ms.SetMarker(4, streamFrom_Start);
    SInt64 v;
    // The pieces are 3, 3 and then 0, which ends the transfer two bytes short.
    EXPECT_EQ(CodeOf([&] { ms >> v; }), eofErr);  // 6 bytes left, 8 wanted
}

TEST(LStream, ReadDataReturnsShortCountWithoutRaising)
{
    LHandleStream s = StreamOf({1, 2, 3});
    char buf[10];
    EXPECT_EQ(s.ReadData(buf, 10), 3);
    // At the end the count is simply 0, so callers of ReadData must check it, as no exception
    // tells them.
    EXPECT_EQ(s.ReadData(buf, 10), 0);
}

TEST(LStream, HandleBlocksRoundTripAbsentEmptyAndFull)
{
    LHandleStream s;
    Handle empty = NewHandle(0);
    Handle full = NewHandle(3);
    std::memcpy(*full, "xyz", 3);
    s.WriteHandle(nullptr);
    s.WriteHandle(empty);
    s.WriteHandle(full);
    // A four-byte length comes first. An absent handle is written as -1 and an empty one as 0,
    // which keeps the two distinct when read back.
    std::vector<UInt8> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 3, 'x', 'y', 'z'};
    EXPECT_EQ(StreamBytes(s), expected);

    s.SetMarker(0, streamFrom_Start);
    // a starts with a bogus non-null value, so the null checked below must have been stored by
    // ReadHandle.
    Handle a = reinterpret_cast<Handle>(1), b = nullptr, c = nullptr;
    s.ReadHandle(a);
    s.ReadHandle(b);
    s.ReadHandle(c);
    EXPECT_EQ(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetHandleSize(b), 0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(GetHandleSize(c), 3);
    EXPECT_EQ(std::memcmp(*c, "xyz", 3), 0);
    // Writing leaves the handles with the caller, and reading gives the caller new ones. a is null
    // and has nothing to dispose.
    for (Handle h : {empty, full, b, c})
        DisposeHandle(h);
}

TEST(LStream, ReadHandleRejectsImpossibleLengths)
{
    struct Case {
        std::vector<UInt8> bytes;
        ExceptionCode code;
    };
    const Case cases[] = {
        {{0x7F, 0xFF, 0xFF, 0xFF, 'a'}, readErr},       // far beyond the data
        {{0x00, 0x00, 0x00, 0x04, 'a', 'b'}, readErr},  // cut short
        {{0xFF, 0xFF, 0xFF, 0xFE}, err_BadStreamData},  // negative other than -1
        {{0x80, 0x00, 0x00, 0x00}, err_BadStreamData},
    };
    for (const Case& c : cases) {
        LHandleStream s = StreamOf(c.bytes);
        Handle h = nullptr;
        // Taken after the stream has its block, so a difference can come only from the ReadHandle
        // call.
        SInt64 before = PlatformAllocatedBytes();
        EXPECT_EQ(CodeOf([&] { s.ReadHandle(h); }), c.code);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(PlatformAllocatedBytes(), before);  // nothing allocated or leaked
    }
    // The length says 256 bytes and one follows. This medium reports no error of its own, so the
    // code is eofErr where the handle stream gave readErr.
    MemoryStream ms({0x00, 0x00, 0x01, 0x00, 'a'});
    Handle h = nullptr;
    EXPECT_EQ(CodeOf([&] { ms.ReadHandle(h); }), eofErr);
}

TEST(LStream, StringForms)
{
    LHandleStream s;
    s.WritePString(reinterpret_cast<ConstStringPtr>("\2hi"));
    s.WriteCString("abc");
    // The two forms differ in the length: one byte for a Pascal string, four for a C string, and
    // no terminating zero for either.
    std::vector<UInt8> expected = {2, 'h', 'i', 0, 0, 0, 3, 'a', 'b', 'c'};
    EXPECT_EQ(StreamBytes(s), expected);

    s.SetMarker(0, streamFrom_Start);
    Str255 p;
    s.ReadPString(p);
    EXPECT_EQ(std::memcmp(p, "\2hi", 3), 0);
    char small[3];
    s.ReadCString(small);  // too long for the buffer: cut, but consumed whole
    // Three bytes of buffer hold two characters and the terminator. The stream must still skip the
    // c, or the next value would be read from the wrong place.
    EXPECT_STREQ(small, "ab");
    EXPECT_TRUE(s.AtEnd());

    LHandleStream bad = StreamOf({5, 'a'});
    EXPECT_EQ(CodeOf([&] { bad.ReadPString(p); }), readErr);
}

TEST(LStream, MarkerStaysWithinTheData)
{
    LHandleStream s = StreamOf({1, 2, 3, 4});
    struct Case {
        SInt32 offset;
        EStreamFrom from;
        SInt32 marker;
    };
    // The cases share one stream, so each starts where the last one ended: 2, then 2 + 1 = 3. From
    // the end a positive offset counts backwards, 4 - 1 = 3. Offsets of 10 and -10 are pinned to 4
    // and 0.
    const Case cases[] = {{2, streamFrom_Start, 2},  {1, streamFrom_Marker, 3},
                          {1, streamFrom_End, 3},    {10, streamFrom_Start, 4},
                          {-10, streamFrom_Marker, 0}, {0, streamFrom_End, 4}};
    for (const Case& c : cases) {
        s.SetMarker(c.offset, c.from);
        EXPECT_EQ(s.GetMarker(), c.marker);
    }
}

TEST(LHandleStream, WritesGrowAndDetachHandsOverTheBlock)
{
    LHandleStream s;
    for (SInt32 i = 0; i < 1000; ++i)
        s << i;
    EXPECT_EQ(s.GetLength(), 4000);
    EXPECT_EQ(GetHandleSize(s.GetDataHandle()), 4000);
    // The last of the 1000 four-byte values starts at 999 * 4 = 3996.
    s.SetMarker(3996, streamFrom_Start);
    SInt32 last;
    s >> last;
    EXPECT_EQ(last, 999);

    // From here the caller owns the block and disposes of it; the stream is left with no block and
    // length 0.
    Handle h = s.DetachDataHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 4000);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetDataHandle(), nullptr);
    s << SInt16(7);  // the stream carries on with a new block
    // A length of 2 shows that the marker went back to 0 too; left at 4000, the value would have
    // landed far behind the start.
    EXPECT_EQ(s.GetLength(), 2);
    DisposeHandle(h);

    // SetLength cuts the data; the marker follows.
    s.SetLength(1);
    EXPECT_EQ(s.GetMarker(), 1);
    EXPECT_EQ(GetHandleSize(s.GetDataHandle()), 1);
}

TEST(LHandleStream, FailedGrowthReportsMemoryError)
{
    LHandleStream s;
    s << SInt32(1);
    // 16 spare bytes cannot hold a block grown to 4100, so the write has to fail.
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + 16);
    std::vector<char> big(4096, 'x');
    EXPECT_EQ(CodeOf([&] { s.WriteBlock(big.data(), 4096); }), memFullErr);
    // The limit applies to the whole process, so it is lifted before anything else allocates.
    SetAllocationLimitForTesting(-1);
    // The failed write leaves the length at the four bytes that were there before.
    EXPECT_EQ(s.GetLength(), 4);
}

// Values go straight into the block: the stream's own block only, with the
// length and the block size kept in step, whatever happened to the block.
TEST(LHandleStream, ValuesLandInTheStreamsOwnBlock)
{
    LHandleStream original;
    original << SInt32(1);
    // A copy needs a block of its own: sharing one would let the overwrite below change original
    // as well.
    LHandleStream copy(original);
    copy.SetMarker(0, streamFrom_Start);
    copy << SInt32(2);
    EXPECT_EQ(StreamBytes(original), (std::vector<UInt8>{0, 0, 0, 1}));
    EXPECT_EQ(StreamBytes(copy), (std::vector<UInt8>{0, 0, 0, 2}));

    LHandleStream assigned;
    assigned = original;
    assigned << UInt16(0x0304);   // after the copied marker
    // The assignment brought the marker along at 4, so the two new bytes are appended and do not
    // overwrite the start.
    EXPECT_EQ(StreamBytes(assigned), (std::vector<UInt8>{0, 0, 0, 1, 3, 4}));
    EXPECT_EQ(original.GetLength(), 4);

    // A smaller block handed in later must grow for a value past its end.
    Handle small = NewHandle(2);
    copy.SetDataHandle(small);
    copy.SetMarker(1, streamFrom_Start);
    copy << UInt32(0xA1B2C3D4);
    // Four bytes from marker 1 end at 5, so the two-byte block had to grow by three.
    EXPECT_EQ(copy.GetLength(), 5);
    EXPECT_EQ(GetHandleSize(copy.GetDataHandle()), 5);
    // Byte 0 of the new block was never set, so the check looks at byte 1, the high byte of the
    // value.
    EXPECT_EQ(StreamBytes(copy)[1], 0xA1);

    // Overwriting inside the data keeps the length; reading stops at it.
    copy.SetMarker(0, streamFrom_Start);
    copy << UInt8(9);
    EXPECT_EQ(copy.GetLength(), 5);
    copy.SetMarker(2, streamFrom_Start);
    SInt32 v = 0;
    // From marker 2 only three of the five bytes are left, one short of an SInt32.
    EXPECT_EQ(CodeOf([&] { copy >> v; }), readErr);
}
