/*
 * Checks the record layer of the stream classes against exact bytes: big-endian values, strings,
 * packed info records, file references, milestone rows, the mirror string and handle blocks. The
 * tests drive it through a buffered file stream on a scratch file. Layout tests write a value,
 * close the stream and compare the disk contents, while round-trip tests rewind the marker and
 * read back through the same open stream. Table-driven tests build a fresh StreamFile per case, so
 * the marker starts at zero and one case cannot disturb the next.
 */
#include "SClass/FilesAndStreams/SCommonStreamIO.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

namespace {

// A file stream on a new file in a scratch folder; Bytes() closes it and
// returns what reached the disk.
class StreamFile {
public:
    // With create false no file is written beforehand, so the stream is opened on a name that does
    // not exist yet.
    explicit StreamFile(const Bytes& initial = {}, bool create = true)
        : fSpec(fFolder.Spec("stream.bin"))
    {
        if (create)
            WriteFileBytes(fFolder.File("stream.bin"), initial);
        fStream = std::make_unique<SBufferedFileStream>(fSpec);
        fStream->OpenDataFork(fsRdWrPerm);
    }
    SBufferedFileStream& S() { return *fStream; }
    // Closing comes first because the stream buffers its writes; the file read afterwards holds
    // the final contents. The stream is closed from then on, so this has to be the last use of the
    // fixture.
    Bytes Bytes_()
    {
        fStream->CloseDataFork();
        return ReadFileBytes(fFolder.File("stream.bin"));
    }
    const ScratchFolder& Folder() const { return fFolder; }

private:
    // Declaration order matters: fSpec is built from fFolder, and members are destroyed in
    // reverse, so the stream goes before the folder that holds its file.
    ScratchFolder fFolder;
    FSSpec fSpec;
    std::unique_ptr<SBufferedFileStream> fStream;
};

}  // namespace

TEST(SCommonStreamIO, StartsEmpty)
{
    StreamFile f;
    SCommonStreamIO& s = f.S();
    EXPECT_EQ(s.GetVersion(), -1);
    EXPECT_FALSE(s.IsLoggingMilestones());
    EXPECT_TRUE(s.GetMilestones().IsEmpty());
    EXPECT_EQ(s.GetMirrorStream(), nullptr);
    EXPECT_EQ(s.GetGSCompression(), nullptr);
    EXPECT_EQ(s.GetBGCompression(), nullptr);
}

// Pins the stored layout byte by byte. A round trip alone would miss a change made alike to the
// writer and the reader.
TEST(SCommonStreamIO, RecordBytes)
{
    struct Case {
        const char* what;
        std::function<void(SCommonStreamIO&)> write;
        Bytes expected;
    };
    const Case cases[] = {
        {"colour", [](SCommonStreamIO& s) { s << RGBColor{0x1234, 0xABCD, 0x00FF}; },
         {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}},
        {"scaling info, 17 bytes", [](SCommonStreamIO& s) {
             // Two big-endian doubles and a flag byte make 8 + 8 + 1 = 17 bytes, with no padding
             // from the struct in memory. -2.5 is stored as C0 04 followed by six zero bytes.
             ScalingInfo info{1.0, -2.5, 1};
             s << &info;
         }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0x04, 0, 0, 0, 0, 0, 0, 0x01}},
        {"time series info, 12 bytes", [](SCommonStreamIO& s) {
             // The fields take 1 + 2 + 1 + 4 + 4 = 12 bytes: the 3 becomes 00 03, 1.5f becomes 3F
             // C0 00 00 and 90.0f becomes 42 B4 00 00.
             TimeSeriesInfo info{2, 3, 8, 1.5f, 90.0f};
             s << &info;
         }, {0x02, 0x00, 0x03, 0x08, 0x3F, 0xC0, 0, 0, 0x42, 0xB4, 0, 0}},
        {"string", [](SCommonStreamIO& s) { s << SString("abc"); }, {0, 0, 0, 3, 'a', 'b', 'c'}},
        {"empty string", [](SCommonStreamIO& s) { s << SString(""); }, {0, 0, 0, 0}},
        {"numbers of the platform stream", [](SCommonStreamIO& s) {
             s << static_cast<SInt16>(-2) << static_cast<SInt32>(0x01020304) << 1.0 << true
               << static_cast<OSType>('QyTl');
         }, {0xFF, 0xFE, 1, 2, 3, 4, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 1, 'Q', 'y', 'T', 'l'}},
    };
    for (const Case& c : cases) {
        StreamFile f;
        c.write(f.S());
        EXPECT_EQ(f.Bytes_(), c.expected) << c.what;
    }
}

TEST(SCommonStreamIO, RecordsReadBack)
{
    StreamFile f;
    SCommonStreamIO& s = f.S();
    ScalingInfo scaling{-1e300, 12345.678, 0};
    TimeSeriesInfo series{1, -7, 3, -0.25f, 99.5f};
    s << RGBColor{1, 2, 3} << &scaling << &series << SString("name\rwith CR");
    FSRef ref;
    // The reference is made from the stream's own file, which is sure to exist at this point.
    FSPathMakeRef(reinterpret_cast<const UInt8*>(f.Folder().File("stream.bin").c_str()), &ref, nullptr);
    s << ref;
    // The sum follows the order of writing: colour 6, scaling 17, series 12, string length 4, its
    // 12 characters, file reference 80, together 131.
    EXPECT_EQ(s.GetMarker(), 6 + 17 + 12 + 4 + 12 + 80);

    // The stream is not closed before reading, so the reads must also see what is still in the
    // write buffer.
    s.SetMarker(0, streamFrom_Start);
    RGBColor c;
    ScalingInfo scalingBack{};
    TimeSeriesInfo seriesBack{};
    SString text;
    FSRef refBack;
    s >> c >> &scalingBack >> &seriesBack >> text >> refBack;
    EXPECT_EQ(c, (RGBColor{1, 2, 3}));
    EXPECT_EQ(scalingBack.yMinimum, -1e300);
    EXPECT_EQ(scalingBack.yMaximum, 12345.678);
    EXPECT_EQ(scalingBack.autoScale, 0);
    EXPECT_EQ(seriesBack.width, -7);
    EXPECT_EQ(seriesBack.calculation, 3);
    EXPECT_EQ(seriesBack.threshold, -0.25f);
    EXPECT_EQ(seriesBack.percentile, 99.5f);
    EXPECT_EQ(Str(text), "name\rwith CR");
    EXPECT_STREQ(refBack.path, ref.path);
}

TEST(SCommonStreamIO, ReadsCompressedStringRecord)
{
    // Negated length, then the zlib stream as a plain record.
    const std::string original(1000, 'x');
    // compressBound gives only an upper limit for the buffer. compress2 then replaces packedLength
    // with the size really used, and the vector is cut to it below.
    uLongf packedLength = compressBound(original.size());
    Bytes packed(packedLength);
    ASSERT_EQ(compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(original.data()),
                        original.size(), 1),
              Z_OK);
    packed.resize(packedLength);
    // The negative sign marks the string as compressed, and the magnitude is the unpacked length:
    // FF FF FC 18 is -1000.
    Bytes record = {0xFF, 0xFF, 0xFC, 0x18};   // -1000
    const UInt32 m = static_cast<UInt32>(packed.size());
    record.insert(record.end(), {UInt8(m >> 24), UInt8(m >> 16), UInt8(m >> 8), UInt8(m)});
    record.insert(record.end(), packed.begin(), packed.end());
    // A plain record follows, so a reader that takes too many or too few packed bytes fails on the
    // second string.
    record.insert(record.end(), {0, 0, 0, 2, 'o', 'k'});

    StreamFile f(record);
    SString a, b;
    f.S() >> a >> b;
    EXPECT_EQ(Str(a), original);
    EXPECT_EQ(Str(b), "ok");
}

// Data that ends inside a value must raise eofErr instead of returning a partly filled result. The
// string appears twice, since it can run out in its length (2 of 4 bytes) or in its characters (2
// of 9).
TEST(SCommonStreamIO, ShortReadsOfFixedSizeValuesRaiseEndOfFile)
{
    struct Case {
        const char* what;
        Bytes data;
        std::function<void(SCommonStreamIO&)> read;
    };
    const Case cases[] = {
        {"colour", {0, 1, 0, 2}, [](SCommonStreamIO& s) { RGBColor c; s >> c; }},
        {"scaling info", Bytes(16, 0), [](SCommonStreamIO& s) { ScalingInfo i; s >> &i; }},
        {"time series info", Bytes(11, 0), [](SCommonStreamIO& s) { TimeSeriesInfo i; s >> &i; }},
        {"file reference", Bytes(79, 0), [](SCommonStreamIO& s) { FSRef r; s >> r; }},
        {"string length", {0, 0}, [](SCommonStreamIO& s) { SString t; s >> t; }},
        {"string characters", {0, 0, 0, 9, 'a', 'b'}, [](SCommonStreamIO& s) { SString t; s >> t; }},
        {"32-bit number", {1, 2, 3}, [](SCommonStreamIO& s) { SInt32 v; s >> v; }},
        {"double", Bytes(7, 0), [](SCommonStreamIO& s) { double v; s >> v; }},
    };
    for (const Case& c : cases) {
        StreamFile f(c.data);
        EXPECT_EQ(CodeOf([&] { c.read(f.S()); }), eofErr) << c.what;
    }
}

TEST(SCommonStreamIO, MilestoneRows)
{
    StreamFile f;
    SCommonStreamIO& s = f.S();
    s.LogMilestone("ignored", "");   // logging is off
    EXPECT_TRUE(s.GetMilestones().IsEmpty());

    s.EnableMilestoneLogging();
    Bytes filler(255, 0);
    // Moves the marker to 255, which the rows show in decimal and as six hex digits, 0x0000FF.
    s.WriteBlock(filler.data(), 255);
    // An empty second argument leaves out the colon and the detail; the next call shows the row
    // with both.
    s.LogMilestone("Label", "");
    s.LogMilestone("Sample", "A1.fcs");
    EXPECT_EQ(Str(s.GetMilestones()),
              "Offset\tHex\tMilestone\r255\t0x0000FF\tLabel\r255\t0x0000FF\tSample: A1.fcs\r");

    // Rows of a handle stream, merged at the file stream's marker 1000.
    LHandleStream inner;
    Handle table = NewHandle(0);
    Bytes sixteen(16, 0);
    inner.WriteBlock(sixteen.data(), 16);
    // The static form takes its offset from the given stream and appends a bare row to the handle,
    // without the header line.
    SCommonStreamIO::LogMilestone(inner, table, "Rectangle", "item 7");
    EXPECT_EQ(std::string(*table, GetHandleSize(table)), "16\t0x000010\tRectangle: item 7\r");
    // A null table means there is nowhere to log; the call must leave it null and not allocate
    // one.
    Handle none = nullptr;
    SCommonStreamIO::LogMilestone(inner, none, "x", "");
    EXPECT_EQ(none, nullptr);

    s.EnableMilestoneLogging();   // restarts the table
    // 745 more bytes bring the marker from 255 to 1000, the base for the merged rows.
    Bytes more(1000 - 255, 0);
    s.WriteBlock(more.data(), static_cast<SInt32>(more.size()));
    SString rows(*table, GetHandleSize(table));
    // Merging adds the current marker to the row's own offset: 1000 + 16 = 1016, or 0x0003F8. The
    // hex column is recomputed as well.
    s.AppendMilestones(rows);
    EXPECT_EQ(Str(s.GetMilestones()), "Offset\tHex\tMilestone\r1016\t0x0003F8\tRectangle: item 7\r");
    DisposeHandle(table);
}

TEST(SCommonStreamIO, MirrorFollowsTheBufferedStream)
{
    StreamFile f;
    SBufferedFileStream& s = f.S();
    // Written before the mirror is attached, so the mirror starts at file offset 4 and never holds
    // these bytes.
    s.WriteBlock("head", 4);
    SString mirror;
    s.SetMirrorStream(&mirror);
    s.WriteBlock("abcdef", 6);
    EXPECT_EQ(Str(mirror), "abcdef");
    s.SetMarker(7, streamFrom_Start);   // 3 bytes after the mirror's start
    EXPECT_EQ(Str(mirror), "abc");
    // Overwrites d and e at offsets 7 and 8. The f at offset 9 stays in the file, though the
    // mirror was cut at the marker.
    s.WriteBlock("XY", 2);
    EXPECT_EQ(Str(mirror), "abcXY");
    char got[3];
    s.SetMarker(4, streamFrom_Start);
    EXPECT_EQ(Str(mirror), "");
    // Reads feed the mirror just as writes do.
    s.ReadBlock(got, 3);
    EXPECT_EQ(Str(mirror), "abc");
    s.SetMarker(2, streamFrom_Start);   // before the mirror's start: detached
    EXPECT_EQ(s.GetMirrorStream(), nullptr);
    EXPECT_TRUE(mirror.IsEmpty());
    EXPECT_EQ(f.Bytes_(), BytesOf("headabcXYf"));
}

TEST(SCommonStreamIO, HandleBlocksKeepAbsentAndEmptyApart)
{
    StreamFile f;
    SBufferedFileStream& s = f.S();
    Handle empty = NewHandle(0);
    s.WriteHandle(nullptr);
    s.WriteHandle(empty);
    DisposeHandle(empty);
    s.SetMarker(0, streamFrom_Start);
    // Both handles start out opposite to the expected result, so a read that leaves its argument
    // untouched is noticed.
    Handle a = NewHandle(1);
    Handle b = nullptr;
    s.ReadHandle(a);
    s.ReadHandle(b);
    EXPECT_EQ(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetHandleSize(b), 0);
    DisposeHandle(b);
    // An absent handle is stored as length -1 and an empty one as length 0, four bytes apiece.
    EXPECT_EQ(f.Bytes_(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}
