/*
 * Checks a file stream that reads and writes through one block of memory, 65536 bytes unless set
 * otherwise. Most tests write a scratch file, work on it through the stream, and compare the
 * bytes, the marker and the reported length. One long test repeats random operations on a plain
 * byte vector and expects the stream to match it after each step. Written bytes may wait in the
 * buffer, so the file itself is compared only after the fork is closed. The rest cover the paths
 * around the buffer: large reads, borrowed bytes, changed buffer sizes, and files cut short.
 */
#include "SClass/FilesAndStreams/SBufferedFileStream.h"

#include "Platform/Framework/LException.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <random>

namespace {

// The same seed gives the same bytes in each run, so a test can call this again to get the
// expected data instead of keeping a copy.
Bytes RandomBytes(size_t n, unsigned seed = 1)
{
    Bytes b(n);
    std::mt19937 gen(seed);
    for (auto& c : b)
        c = static_cast<unsigned char>(gen());
    return b;
}

}  // namespace

TEST(SBufferedFileStream, ReadsAtAndAcrossTheEnd)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("empty"), {});
    WriteFileBytes(folder.File("ten"), BytesOf("0123456789"));
    {
        SBufferedFileStream s(folder.Spec("empty"));
        s.OpenDataFork(fsRdPerm);
        char buf[8];
        // The count goes in as the room in the buffer and comes back as the number of bytes read.
        SInt32 count = 8;
        EXPECT_EQ(s.GetBytes(buf, count), noErr);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(s.IsInReadMode());   // no block was loaded
    }
    SBufferedFileStream s(folder.Spec("ten"));
    s.OpenDataFork(fsRdPerm);
    EXPECT_EQ(s.GetLength(), 10);
    char buf[12];
    SInt32 count = 12;
    // A short read is no error: 12 are asked for and the 10 there are delivered.
    EXPECT_EQ(s.GetBytes(buf, count), noErr);
    EXPECT_EQ(count, 10);
    count = 12;
    // The marker stands exactly at the end, which still gives noErr with 0 bytes; only a marker
    // past the end, such as 20 below, gives eofErr.
    EXPECT_EQ(s.GetBytes(buf, count), noErr);
    EXPECT_EQ(count, 0);
    s.SetMarker(20, streamFrom_Start);
    count = 1;
    EXPECT_EQ(s.GetBytes(buf, count), eofErr);
    EXPECT_EQ(count, 0);
    // Fixed-size reads through the platform stream raise end-of-file.
    s.SetMarker(8, streamFrom_Start);
    // From 8 just two bytes remain and the number needs four. Unlike GetBytes, the operator
    // throws, and CodeOf returns the code.
    EXPECT_EQ(CodeOf([&] { SInt32 v; s >> v; }), eofErr);
}

TEST(SBufferedFileStream, WritesReachTheLengthWhenFlushed)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("f"), {});
    SBufferedFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdWrPerm);
    const Bytes data = RandomBytes(70000);
    // 70000 is one full block of 65536 and 4464 more, so one block goes out and the remainder
    // stays in memory.
    s.WriteBlock(data.data(), 70000);
    EXPECT_EQ(s.GetMarker(), 70000);
    EXPECT_EQ(s.GetLength(), 65536);   // the rest waits in the buffer
    // A move by zero bytes leaves the marker in place but still writes out the waiting 4464.
    s.SetMarker(0, streamFrom_Marker);
    EXPECT_EQ(s.GetLength(), 70000);
    s.CloseDataFork();
    EXPECT_EQ(ReadFileBytes(folder.File("f")), data);
}

// Opening takes the file's length as the opening saw it; opening the open
// fork again after writing past the end sees the written length.
TEST(SBufferedFileStream, OpeningAgainSeesTheLengthWritten)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("f"), BytesOf("0123456789"));
    SBufferedFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdWrPerm);
    EXPECT_EQ(s.GetLength(), 10);
    // Zero from the end puts the marker at 10, so the five bytes extend the file to 15.
    s.SetMarker(0, streamFrom_End);
    s.WriteBlock("ABCDE", 5);
    // The read below starts at the first byte, so opening again also puts the marker back to 0.
    s.OpenDataFork(fsRdWrPerm);
    EXPECT_EQ(s.GetLength(), 15);
    char buf[16] = {};
    SInt32 count = 16;
    EXPECT_EQ(s.GetBytes(buf, count), noErr);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(count)), "0123456789ABCDE");
    s.CloseDataFork();
}

TEST(SBufferedFileStream, WriteAfterReadLandsAtTheMarker)
{
    ScratchFolder folder;
    Bytes data = RandomBytes(1000);
    WriteFileBytes(folder.File("f"), data);
    SBufferedFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdWrPerm);
    char buf[10];
    s.ReadBlock(buf, 10);
    // The read of 10 loaded more of the file than was asked for. The write must go to the marker
    // at 10, not to where loading stopped.
    s.WriteBlock("ABCDE", 5);
    EXPECT_EQ(s.GetMarker(), 15);
    s.CloseDataFork();
    Bytes expected = data;
    std::copy_n("ABCDE", 5, expected.begin() + 10);
    EXPECT_EQ(ReadFileBytes(folder.File("f")), expected);
}

TEST(SBufferedFileStream, SeekInsideTheLoadedBlockKeepsIt)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("f"), RandomBytes(100));
    SBufferedFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdPerm);
    char buf[100];
    s.ReadBlock(buf, 100);
    // The file changes behind the stream: a reused block still shows the old bytes.
    WriteFileBytes(folder.File("f"), Bytes(100, 0xEE));
    s.SetMarker(50, streamFrom_Start);
    unsigned char c;
    s.ReadBlock(&c, 1);
    // The old byte proves that seeking from 100 back to 50 did not load the block again.
    EXPECT_EQ(c, RandomBytes(100)[50]);
    s.InvalidateBuffering();   // the next read loads again, at the same marker
    EXPECT_EQ(s.GetMarker(), 51);
    s.ReadBlock(&c, 1);
    EXPECT_EQ(c, 0xEE);
}

// Random reads, writes and seeks of every size against a model of the file,
// with buffers small enough that every transfer crosses block boundaries.
TEST(SBufferedFileStream, MatchesAModelAcrossBufferBoundaries)
{
    // With 7 bytes, which no number size divides, 2-, 4- and 8-byte values are split across blocks
    // as well.
    for (SInt32 bufferSize : {7, 64, 4096, 65536}) {
        ScratchFolder folder;
        // Holds what the file should contain at each moment, including bytes the stream has not
        // written out yet.
        Bytes model = RandomBytes(150000, 7);
        WriteFileBytes(folder.File("f"), model);
        SBufferedFileStream s(folder.Spec("f"));
        s.OpenDataFork(fsRdWrPerm);
        s.SetBufferSize(bufferSize);
        // Each buffer size gets its own sequence, and the same one in each run, so the step named
        // in a failure can be reached again.
        std::mt19937 gen(static_cast<unsigned>(bufferSize));
        SInt32 marker = 0;
        for (int step = 0; step < 600; ++step) {
            // 0 seeks, 1 reads a block, 3 writes numbers, 4 reads numbers, and 2 falls to the last
            // branch, which writes a block.
            const int op = static_cast<int>(gen() % 5);
            // About a third of the steps draw from lengths below 140000, which can span several of
            // the largest blocks; the others stay below 300 and often fit inside one.
            const SInt32 n = static_cast<SInt32>(gen() % 3 == 0 ? gen() % 140000 : gen() % 300);
            if (op == 0) {
                // Can land up to 9 bytes past the end, so that reads and writes from there are
                // tried too.
                marker = static_cast<SInt32>(gen() % (model.size() + 10));
                s.SetMarker(marker, streamFrom_Start);
            } else if (op == 1) {
                // The extra byte keeps the vector from being empty when n is 0.
                Bytes out(static_cast<size_t>(n) + 1);
                SInt32 count = n;
                const ExceptionCode want = marker > static_cast<SInt32>(model.size()) ? ExceptionCode(eofErr) : ExceptionCode(noErr);
                ASSERT_EQ(s.GetBytes(out.data(), count), want);
                // With 150000 bytes, the marker at 149900 and n at 300, 100 bytes are expected. A
                // marker past the end makes the difference negative, which is raised to 0.
                const SInt32 expected = std::clamp<SInt32>(static_cast<SInt32>(model.size()) - marker, 0, n);
                ASSERT_EQ(count, expected) << "buffer " << bufferSize << " step " << step;
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + count, model.begin() + marker))
                    << "buffer " << bufferSize << " step " << step;
                marker += count;
            } else if (op == 3) {
                // Numbers through the stream conventions' operators.
                SCommonStreamIO& io = s;
                const SInt32 count = static_cast<SInt32>(gen() % 40);
                for (SInt32 k = 0; k < count; ++k) {
                    const UInt32 v = gen();
                    Bytes big;
                    switch (k % 3) {
                        case 0:
                            io << static_cast<SInt32>(v);
                            // Numbers are stored with the highest byte first, whatever the
                            // machine's own order.
                            big = {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
                            break;
                        case 1:
                            io << static_cast<UInt16>(v);
                            big = {UInt8(v >> 8), UInt8(v)};
                            break;
                        default:
                            io << static_cast<UInt64>(v) * 3u;
                            // Three times a 32-bit value can need 34 bits, so the upper half of
                            // the number gets used too.
                            const UInt64 w = static_cast<UInt64>(v) * 3u;
                            for (int b = 7; b >= 0; --b)
                                big.push_back(UInt8(w >> (8 * b)));
                            break;
                    }
                    // After a seek past the end there is a gap before the new bytes; the model
                    // fills it with zeros and the file must show the same.
                    if (model.size() < marker + big.size())
                        model.resize(marker + big.size(), 0);
                    std::copy(big.begin(), big.end(), model.begin() + marker);
                    marker += static_cast<SInt32>(big.size());
                }
            } else if (op == 4) {
                SCommonStreamIO& io = s;
                const SInt32 count = static_cast<SInt32>(gen() % 40);
                for (SInt32 k = 0; k < count; ++k) {
                    const SInt32 size = k % 2 == 0 ? 4 : 2;
                    if (marker + size > static_cast<SInt32>(model.size())) {
                        EXPECT_EQ(CodeOf([&] { SInt32 v; SInt16 h; if (size == 4) io >> v; else io >> h; }), eofErr);
                        // A number cut off by the end uses up the bytes that were left, so the
                        // marker moves to the end. A marker already past the end stays where it
                        // is.
                        if (marker < static_cast<SInt32>(model.size()))
                            marker = static_cast<SInt32>(model.size());
                        // Nothing is left to read, so the remaining numbers of this step are given
                        // up.
                        break;
                    }
                    UInt32 expected = 0;
                    // Rebuilds the value with the highest byte first: bytes 01 02 give 0x0102.
                    for (SInt32 b = 0; b < size; ++b)
                        expected = expected << 8 | model[static_cast<size_t>(marker + b)];
                    if (size == 4) {
                        UInt32 v;
                        io >> v;
                        ASSERT_EQ(v, expected) << "buffer " << bufferSize << " step " << step;
                    } else {
                        UInt16 v;
                        io >> v;
                        ASSERT_EQ(v, expected) << "buffer " << bufferSize << " step " << step;
                    }
                    marker += size;
                }
            } else {
                Bytes in = RandomBytes(static_cast<size_t>(n), static_cast<unsigned>(step));
                // The step number as seed gives each write different contents, so bytes left from
                // an earlier write would show.
                s.WriteBlock(in.data(), n);
                if (model.size() < static_cast<size_t>(marker + n))
                    model.resize(static_cast<size_t>(marker + n), 0);
                std::copy(in.begin(), in.end(), model.begin() + marker);
                marker += n;
            }
            // Checked after each step, so a drifting marker is caught where it starts.
            ASSERT_EQ(s.GetMarker(), marker);
        }
        // Closing writes out the bytes still waiting, which the comparison needs.
        s.CloseDataFork();
        EXPECT_EQ(ReadFileBytes(folder.File("f")), model) << "buffer " << bufferSize;
    }
}

TEST(SBufferedFileStream, BufferSizeRules)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("f"), BytesOf("abcdef"));
    SBufferedFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdWrPerm);
    EXPECT_EQ(s.GetBufferSize(), 65536);
    char c;
    // Reading one byte loads a block, which the next check relies on.
    s.ReadBlock(&c, 1);
    s.SetBufferSize(65536);   // the same size changes nothing
    EXPECT_TRUE(s.IsInReadMode());
    // A new size may drop the loaded block but must keep the marker: the next read gives 'b', the
    // byte at 1.
    s.SetBufferSize(2);
    EXPECT_EQ(s.GetMarker(), 1);
    s.ReadBlock(&c, 1);
    EXPECT_EQ(c, 'b');
    // A size of 0 is refused with an exception.
    EXPECT_EQ(CodeOf([&] { s.SetBufferSize(0); }), 9932);
}

TEST(SBufferedFileStream, CreatingAnExistingFile)
{
    ScratchFolder folder;
    WriteFileBytes(folder.File("f"), BytesOf("old contents"));
    SBufferedFileStream s(folder.Spec("f"));
    EXPECT_EQ(s.GetDuplicateFileStatus(), kDuplicateFileRefuse);
    EXPECT_EQ(CodeOf([&] { s.CreateNewDataFile('QyTl', 'TEXT'); }), dupFNErr);
    // Despite its name, this setting still refuses a file that exists; of the three tried here,
    // just Replace goes through.
    s.SetDuplicateFileStatus(kDuplicateFileCreate);
    EXPECT_EQ(CodeOf([&] { s.CreateNewDataFile('QyTl', 'TEXT'); }), dupFNErr);
    s.SetDuplicateFileStatus(kDuplicateFileReplace);
    EXPECT_EQ(CodeOf([&] { s.CreateNewDataFile('QyTl', 'TEXT'); }), 0);
    // Replacing leaves an empty file, so the old contents are gone at once.
    EXPECT_TRUE(ReadFileBytes(folder.File("f")).empty());
}

TEST(SBufferedFileStream, FileReferenceIsHeldWhileTheFileExists)
{
    ScratchFolder folder;
    SBufferedFileStream missing(folder.Spec("f"));
    FSRef ref;
    // A reference can be made only for a file that exists, while the specifier can name one that
    // does not.
    EXPECT_FALSE(missing.GetFSRef(ref));
    EXPECT_FALSE(missing.SpecifierExists());

    WriteFileBytes(folder.File("f"), BytesOf("x"));
    SBufferedFileStream present(folder.Spec("f"));
    ASSERT_TRUE(present.GetFSRef(ref));
    EXPECT_TRUE(SBufferedFileStream::IsValidFSRef(ref));

    // The way back: a stream made from a reference finds the path again.
    SBufferedFileStream byRef(ref);
    FSSpec spec;
    byRef.GetSpecifier(spec);
    EXPECT_EQ(FSSpecPath(spec), folder.File("f"));
    EXPECT_TRUE(byRef.SpecifierExists());

    // The reference follows the file as it is when first asked for.
    SBufferedFileStream early(folder.Spec("g"));
    WriteFileBytes(folder.File("g"), BytesOf("y"));
    EXPECT_TRUE(early.GetFSRef(ref));
    // Built while the file still exists. The reference is looked up when asked for, after the file
    // has been removed, so it fails.
    SBufferedFileStream gone(folder.Spec("g"));
    ASSERT_EQ(::unlink(folder.File("g").c_str()), 0);
    EXPECT_FALSE(gone.GetFSRef(ref));
    EXPECT_FALSE(gone.SpecifierExists());
}

TEST(SBufferedFileStream, ExternalBufferReadsPastTheBuffer)
{
    ScratchFolder folder;
    const Bytes data = RandomBytes(300000);
    WriteFileBytes(folder.File("f"), data);
    SBufferedFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdPerm);
    char first[10];
    // Leaves most of the first block loaded, so the large read must join the bytes in memory to
    // those still in the file without a gap or a repeat.
    s.ReadBlock(first, 10);
    Bytes big(400000);
    // More than the file holds: the count comes back as the 299990 bytes after the marker, with
    // noErr because some were read.
    SInt32 count = 400000;
    EXPECT_EQ(s.LoadExternalBuffer(reinterpret_cast<char*>(big.data()), count), noErr);
    EXPECT_EQ(count, 300000 - 10);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + count, data.begin() + 10));
}

// Bytes the loaded block holds are handed out where they lie, the marker
// moved past them; bytes it does not hold all are refused, nothing moved.
TEST(SBufferedFileStream, HeldBytesAreTakenOnlyWhereTheBlockHoldsThemAll)
{
    ScratchFolder folder;
    const Bytes data = RandomBytes(1000);
    WriteFileBytes(folder.File("f"), data);
    SBufferedFileStream s(folder.Spec("f"));
    s.OpenDataFork(fsRdPerm);
    EXPECT_EQ(s.TakeHeldBytes(10), nullptr);   // nothing loaded yet
    char first[10];
    s.ReadBlock(first, 10);
    // 990 bytes follow the marker, so 991 is one too many. The call gives null, and the marker
    // stays at 10.
    EXPECT_EQ(s.TakeHeldBytes(991), nullptr);   // past the end of the file
    EXPECT_EQ(s.GetMarker(), 10);
    // The pointer leads into the stream's own block, so the bytes are compared before the next
    // read, which could load another block over them.
    const char* held = s.TakeHeldBytes(500);
    ASSERT_NE(held, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(held);
    EXPECT_TRUE(std::equal(bytes, bytes + 500, data.begin() + 10));
    EXPECT_EQ(s.GetMarker(), 510);
    unsigned char next[4];
    s.ReadBlock(next, 4);
    EXPECT_TRUE(std::equal(next, next + 4, data.begin() + 510));
}

// Another program cuts the file short after it was opened: a read reports
// the end with the bytes that are really there, never the bytes asked for.
TEST(SBufferedFileStream, FileCutShortAfterOpening)
{
    struct Case {
        const char* name;
        bool external;   // LoadExternalBuffer, else GetBytes (a block, or whole blocks past it)
        SInt32 start;
        SInt32 wanted;
        SInt32 expectCount;
    };
    // Each file has 200000 bytes on opening and 1000 afterwards. A request of 100 goes through the
    // block buffer: the block cannot be loaded in full, so even the bytes still there are not
    // delivered. The 70000 requests exceed a block and deliver the 1000 bytes that arrive, or none
    // from 100000 on.
    const Case cases[] = {
        {"block", false, 0, 100, 0},
        {"whole blocks", false, 0, 70000, 1000},
        {"whole blocks past the new end", false, 100000, 70000, 0},
        {"external", true, 0, 70000, 1000},
        {"external past the new end", true, 100000, 70000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const Bytes data = RandomBytes(200000, 3);
        WriteFileBytes(folder.File("f"), data);
        SBufferedFileStream s(folder.Spec("f"));
        s.OpenDataFork(fsRdPerm);
        // Cuts the file by its path, so the stream is not told and goes on with the length it took
        // on opening.
        ASSERT_EQ(::truncate(folder.File("f").c_str(), 1000), 0);
        s.SetMarker(c.start, streamFrom_Start);
        Bytes got(static_cast<size_t>(c.wanted));
        SInt32 count = c.wanted;
        const ExceptionCode err = c.external ? s.LoadExternalBuffer(reinterpret_cast<char*>(got.data()), count)
                                             : s.GetBytes(got.data(), count);
        // Here eofErr can come with a count above 0, so a caller has to look at both.
        EXPECT_EQ(err, eofErr);
        EXPECT_EQ(count, c.expectCount);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + count, data.begin() + c.start));
        EXPECT_FALSE(s.IsInReadMode());   // nothing of the failed block is served later
    }
}
