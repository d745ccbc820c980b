/*
 * Checks the decoder that turns the raw bytes of list-mode events into 16-bit channel numbers, and
 * the lookup, highest-channel, used-bits and mask helpers beside it. Most decoder tests describe
 * their parameters with specs, let a job build a complete record from them, run MP_ProcessData
 * over a byte buffer and compare the stored channels. Expected values are either worked out by
 * hand or come from a slower route through the same code, such as one event at a time, one column
 * alone or the table search. Arrays start with the filler 0xBEEF, so a write outside the asked
 * events shows up. Tests that change process-wide state, such as the table switch or the allowed
 * instruction sets, put it back at their end.
 */
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"

#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/PCETables.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The decoder reads the conversion settings that the wide-data
// reconfiguration normally gives a parameter.
class DecodeParm : public GParameter {
public:
    explicit DecodeParm(FSample* sample) : GParameter(sample) {}
    // Writes the two conversion fields directly, so a test can choose a shift and a mode without
    // running the reconfiguration that normally sets them.
    void SetWide(SInt16 shift, SInt16 mode)
    {
        f32BitShift = shift;
        fLogConversion = mode;
    }
};

// The tests fill this by position, so the order of the fields matters. For example {4, 1024, 0, 1,
// 1, 1.0, 4} means 4 bytes, range 1024, no shift, mode 1, log scale, offset 1.0 and 4 decades,
// with the gain left at 1.
struct ParmSpec {
    SInt16 width;          // bytes per value
    SInt32 range;          // channel range (also gives the mask)
    SInt16 shift = 0;
    SInt16 mode = 2;       // 1: on the scale
    UInt8 log = 0;
    double logOffset = 1;
    float decades = 4;
    float gain = 1;
};

// Everything one record needs, owning its arrays.
class DecodeJob {
public:
    // The record built here points at this object's own members, so a job must stay where it was
    // constructed. The scratch has a single slot, enough for decoding on one thread; the pooled
    // test brings its own scratch with a slot for each buffer.
    DecodeJob(const std::vector<ParmSpec>& specs, UInt8 dataType, UInt8 byteOrder, SInt32 events,
              FSample* sample = nullptr)
        : mScratch(1, SInt32(specs.size())), mMasks(SInt32(specs.size()))
    {
        const SInt32 n = SInt32(specs.size());
        for (SInt32 k = 0; k < n; ++k) {
            const ParmSpec& s = specs[k];
            auto p = std::make_unique<DecodeParm>(sample);
            p->SetDataLength(SInt16(s.width * 8));
            p->SetAxisValues(s.log, s.logOffset, s.decades, s.range);
            p->SetGain(s.gain);
            p->SetWide(s.shift, s.mode);
            // The list holds plain pointers; mParms owns the parameters and keeps them alive for
            // the life of the job.
            mParmList[k] = p.get();
            mRanges[k] = s.range;
            mBits[k] = s.width * 8;
            mWidths[k] = s.width;
            // The mask follows from the range and need not equal range - 1: a range of 1000 gives
            // 1023, and a range of 0 keeps all 32 bits.
            mMasks[k] = FCSValueMask(s.range);
            // The filler marks events that no decode has written. Growing mStorage moves the inner
            // vectors but not their heap buffers, so the pointers already put in mChannels stay
            // valid.
            mStorage.emplace_back(size_t(events), UInt16(0xBEEF));
            mChannels[k] = mStorage.back().data();
            mParms.push_back(std::move(p));
        }
        mRecord.fBufferFree = &mFree;
        mRecord.fDataType = dataType;
        mRecord.fParms = &mParmList;
        mRecord.fChannels = &mChannels;
        mRecord.fMasks = &mMasks;
        mRecord.fBits = &mBits;
        mRecord.fRanges = &mRanges;
        mRecord.fByteOrder = byteOrder;
        mRecord.fBytesPerValue = &mWidths;
        mRecord.fNParms = n;
        mScratch.Assign(mRecord, 0);
    }

    // Decodes bytes as events first .. last on this thread.
    bool Run(std::string bytes, SInt32 first, SInt32 last, SInt32 byteCount = -1)
    {
        Prepare(std::move(bytes), first, last, byteCount);
        return MP_ProcessData(&mRecord, mProgress, 0);
    }
    // The record set up to decode bytes as events first .. last.
    void Prepare(std::string bytes, SInt32 first, SInt32 last, SInt32 byteCount = -1)
    {
        // The job takes over the bytes, so fData stays valid until the next Prepare or the end of
        // the job.
        mBytes = std::move(bytes);
        mRecord.fData = reinterpret_cast<UInt8*>(mBytes.data());
        // The default of -1 stands for the whole buffer; 0 is a real count and is passed on as it
        // is.
        mRecord.fByteCount = byteCount >= 0 ? byteCount : SInt32(mBytes.size());
        mRecord.fComp.fFirstEvent = first;
        mRecord.fComp.fLastEvent = last;
        // Both marks are cleared so that a 1 seen after a run was set by that run and not by an
        // earlier one.
        mRecord.fDecoded = 0;
        mFree = 0;
    }

    // The event is counted from the start of the array, not from the first event of the last run.
    // After decoding events 2 .. 4, the first decoded value is at 2.
    UInt16 At(SInt32 k, SInt32 event) const { return mStorage[k][event]; }
    DecodeParm& Parm(SInt32 k) { return *mParms[k]; }
    // The record points at the same lists these accessors return, so a change made through them
    // after construction, such as a null channel or a new range, is what the next decode sees.
    MP_ReadData& Record() { return mRecord; }
    TSArray<GParameter*>& ParmList() { return mParmList; }
    TSArray<SInt32>& Ranges() { return mRanges; }
    TSArray<UInt16*>& Channels() { return mChannels; }
    float Progress() const { return mProgress; }
    UInt8 Free() const { return mFree; }

private:
    FCSDecodeScratch mScratch;
    std::vector<std::unique_ptr<DecodeParm>> mParms;
    TSArray<GParameter*> mParmList;
    TSArray<UInt16*> mChannels;
    StPtrTNoCheck<UInt32> mMasks;
    TSArray<SInt32> mBits, mRanges;
    TSArray<SInt16> mWidths;
    std::vector<std::vector<UInt16>> mStorage;
    std::string mBytes;
    MP_ReadData mRecord;
    UInt8 mFree = 0;
    MPProgress mProgress;
};

// Takes ints so that bytes above 127 can be written plainly; 0xC8 becomes the char with the same
// eight bits. Zero bytes are kept, since each one is appended by itself.
std::string ByteText(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}

// Copies the float's bits as they lie in memory, swapping them first for big-endian. This counts
// on a little-endian host: 1.0f is 0x3F800000 and gives the bytes 3F 80 00 00 when big-endian is
// asked.
std::string FloatBytes(float f, bool bigEndian)
{
    UInt32 u = std::bit_cast<UInt32>(f);
    if (bigEndian) u = __builtin_bswap32(u);
    return std::string(reinterpret_cast<const char*>(&u), 4);
}

std::string DoubleBytes(double d, bool bigEndian)
{
    UInt64 u = std::bit_cast<UInt64>(d);
    if (bigEndian) u = __builtin_bswap64(u);
    return std::string(reinterpret_cast<const char*>(&u), 8);
}

// The codes these tests put in the record: kI for integers, kF for floats, kD for doubles and kA
// for ASCII digits, then the byte orders. The expected values in the first test show what each one
// makes of the same bytes.
constexpr UInt8 kI = 1, kF = 2, kD = 3, kA = 4;
constexpr UInt8 kBig = 1, kLittle = 2, kPDP = 3;

// One value that makes up a whole event by itself, with the channel it must give. The text in what
// names the case in a failure message.
struct ValueCase {
    const char* what;
    UInt8 type;
    UInt8 order;
    ParmSpec parm;
    std::string bytes;
    UInt16 expected;
};

class FCSDataDecoderTest : public ::testing::Test {
protected:
    // The double that collects failed checks is shared by the tests, so it is emptied first;
    // otherwise a report from an earlier test would fail the one that expects none.
    void SetUp() override { TheFailedCheckDouble().reports.clear(); }
};

// Floats are pinned where integers are masked: with range 1024, 5000.0 gives 1023, while the ASCII
// number 1025 gives 1025 & 1023 = 1. A float of 2^31 or more gives range - 1 whatever the shift:
// 3e12 with shift 20 must give 4095, not the 2048 that 2^31 >> 20 would be. On a log scale of 4
// decades from 1, the value 100 lies 2 decades up, so its channel is 1024 * 2 / 4 = 512.
TEST_F(FCSDataDecoderTest, OneValueOfEachTypeWidthAndOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Integers are assembled, masked and then shifted. The little-endian bytes 1, 2, 3 make
    // 0x030201, and shift 8 leaves 0x0302. A shift of -2 moves 0x41 left to 0x104, which is above
    // the mask 0xFF, so the mask is not applied again after the shift. The PDP-11 bytes 01 00 45
    // 23 are the words 0x0001 and 0x2345, high word first, so 0x00012345 >> 8 gives 0x0123.
    const std::vector<ValueCase> cases = {
        {"8 bits", kI, kBig, {1, 256}, ByteText({0xC8}), 200},
        {"16 bits big-endian", kI, kBig, {2, 65536}, ByteText({1, 2}), 258},
        {"16 bits little-endian", kI, kLittle, {2, 65536}, ByteText({1, 2}), 513},
        {"16 bits PDP-11 words are little-endian", kI, kPDP, {2, 65536}, ByteText({1, 2}), 513},
        // 10 bits in 16: the flags above the range are dropped, as for wider values.
        {"10 bits in 16 masked by the range", kI, kLittle, {2, 1024}, ByteText({0x10, 0x42}), 0x0210},
        {"8 bits masked by the range", kI, kBig, {1, 100}, ByteText({0xC8}), 0x48},
        {"24 bits little-endian shift 8", kI, kLittle, {3, 1 << 24, 8}, ByteText({1, 2, 3}), 0x0302},
        {"24 bits big-endian shift 8", kI, kBig, {3, 1 << 24, 8}, ByteText({1, 2, 3}), 0x0102},
        {"24 bits masked by range 1024", kI, kBig, {3, 1024}, ByteText({0xFF, 0xFF, 0xFF}), 1023},
        {"32 bits big-endian", kI, kBig, {4, 65536}, ByteText({0, 0, 0x12, 0x34}), 0x1234},
        {"32 bits little-endian", kI, kLittle, {4, 65536}, ByteText({0x34, 0x12, 0, 0}), 0x1234},
        {"32 bits PDP-11 3,4,1,2", kI, kPDP, {4, 0, 8}, ByteText({0x01, 0x00, 0x45, 0x23}), 0x0123},
        {"32 bits above the range keep the mask's bits", kI, kBig, {4, 1024}, ByteText({0xFF, 0xFF, 0x04, 0x01}), 0x0001},
        {"32 bits range 1000 masks to 10 bits", kI, kBig, {4, 1000}, ByteText({0, 0, 0x07, 0xFF}), 1023},
        {"32 bits shifted are not clamped", kI, kBig, {4, 0, 16}, ByteText({0xFF, 0xFF, 0, 0}), 0xFFFF},
        {"32 bits negative shift moves left", kI, kBig, {4, 256, -2}, ByteText({0, 0, 0, 0x41}), 0x104},
        {"float negative stores 0", kF, kBig, {4, 1024}, FloatBytes(-3.5f, true), 0},
        {"float above the range pins", kF, kBig, {4, 1024}, FloatBytes(5000.f, true), 1023},
        {"float truncates", kF, kLittle, {4, 1024}, FloatBytes(100.7f, false), 100},
        {"float shifted", kF, kLittle, {4, 1024, 2}, FloatBytes(1000.f, false), 250},
        {"float at 2^31 clamps to range - 1", kF, kBig, {4, 4096}, FloatBytes(2147483648.f, true), 4095},
        {"float far above 2^31 clamps", kF, kBig, {4, 4096, 20}, FloatBytes(3e12f, true), 4095},
        {"float NaN stores 0", kF, kBig, {4, 4096}, FloatBytes(nan, true), 0},
        {"float PDP-11", kF, kPDP, {4, 1024},
         [] {
             // Builds the PDP-11 layout by swapping the two 16-bit halves of the little-endian
             // bytes. 300.0f is 0x43960000, stored little-endian as 00 00 96 43, and becomes 96 43
             // 00 00.
             const std::string le = FloatBytes(300.f, false);
             return std::string{le[2], le[3], le[0], le[1]};
         }(),
         300},
        {"float on a log scale", kF, kBig, {4, 1024, 0, 1, 1, 1.0, 4}, FloatBytes(100.f, true), 512},
        {"float zero on a log scale", kF, kBig, {4, 1024, 0, 1, 1, 1.0, 4}, FloatBytes(0.f, true), 0},
        {"float linear scale with gain", kF, kBig, {4, 1024, 0, 1, 0, 1.0, 4, 0.5f}, FloatBytes(301.f, true), 150},
        {"float scale pins at the top", kF, kBig, {4, 1024, 0, 1, 0, 1.0, 4, 1.f}, FloatBytes(1e9f, true), 1023},
        {"double big-endian", kD, kBig, {8, 1024}, DoubleBytes(123.9, true), 123},
        {"double little-endian", kD, kLittle, {8, 1024}, DoubleBytes(77.0, false), 77},
        {"double above 2^31 clamps", kD, kLittle, {8, 1024}, DoubleBytes(1e300, false), 1023},
        {"double on a log scale", kD, kLittle, {8, 1024, 0, 1, 1, 1.0, 4}, DoubleBytes(1000.0, false), 768},
        {"ASCII digits", kA, kBig, {4, 1024}, "  42", 42},
        {"ASCII masked by the range", kA, kBig, {5, 1024}, "01025", 1},
    };
    for (const auto& c : cases) {
        DecodeJob job({c.parm}, c.type, c.order, 1);
        ASSERT_TRUE(job.Run(c.bytes, 0, 0)) << c.what;
        EXPECT_EQ(job.At(0, 0), c.expected) << c.what;
    }
}

// An event is 1 + 2 + 4 + 3 = 10 bytes, with the values at offsets 0, 1, 3 and 7. The wider values
// are therefore not aligned, and a wrong step for one width would shift each value after it,
// including the whole second event.
TEST_F(FCSDataDecoderTest, MixedWidthsInOneEventAdvanceByEachWidth)
{
    // 8, 16, 32 and 24 bits, little-endian, two events.
    const std::vector<ParmSpec> specs = {{1, 256}, {2, 65536}, {4, 65536}, {3, 65536}};
    DecodeJob job(specs, kI, kLittle, 2);
    const std::string event1 = ByteText({7, 0x34, 0x12, 0x78, 0x56, 0, 0, 0x01, 0x02, 0});
    const std::string event2 = ByteText({255, 0xFF, 0xFF, 0x01, 0, 0, 0, 0xFF, 0xFF, 0});
    ASSERT_TRUE(job.Run(event1 + event2, 0, 1));
    EXPECT_EQ(job.At(0, 0), 7);
    EXPECT_EQ(job.At(1, 0), 0x1234);
    EXPECT_EQ(job.At(2, 0), 0x5678);
    EXPECT_EQ(job.At(3, 0), 0x0201);
    EXPECT_EQ(job.At(0, 1), 255);
    EXPECT_EQ(job.At(1, 1), 0xFFFF);
    EXPECT_EQ(job.At(2, 1), 1);
    EXPECT_EQ(job.At(3, 1), 0xFFFF);
}

// The buffer holds just the events asked for, so its first value goes to array index 2 and not to
// 0. Events 1 and 5, right beside the range, must keep the filler.
TEST_F(FCSDataDecoderTest, WritesOnlyItsOwnEventsAndReportsDone)
{
    DecodeJob job({{2, 1024}}, kI, kBig, 6);
    ASSERT_TRUE(job.Run(ByteText({0, 1, 0, 2, 0, 3}), 2, 4));
    EXPECT_EQ(job.At(0, 1), 0xBEEF);
    EXPECT_EQ(job.At(0, 2), 1);
    EXPECT_EQ(job.At(0, 4), 3);
    EXPECT_EQ(job.At(0, 5), 0xBEEF);
    EXPECT_EQ(job.Record().fDecoded, 1);
    EXPECT_EQ(job.Free(), 1);
    // Progress runs from 0 and stays below 1 at the last event.
    EXPECT_GT(job.Progress(), 0.0f);
    EXPECT_LT(job.Progress(), 1.0f);
}

TEST_F(FCSDataDecoderTest, ShortBufferDecodesOnlyTheWholeEventsItHolds)
{
    // The record claims 4 events of 4 bytes but the buffer holds 9 bytes:
    // two whole events, never bytes past the end.
    DecodeJob job({{2, 65536}, {2, 65536}}, kI, kBig, 4);
    // A short buffer is not an error: the call still answers true, events 0 and 1 are stored, and
    // events 2 and 3 keep the filler.
    ASSERT_TRUE(job.Run(ByteText({0, 1, 0, 2, 0, 3, 0, 4, 9}), 0, 3));
    EXPECT_EQ(job.At(0, 1), 3);
    EXPECT_EQ(job.At(1, 1), 4);
    EXPECT_EQ(job.At(0, 2), 0xBEEF);
    EXPECT_EQ(job.At(1, 3), 0xBEEF);
}

// A read ahead's worker reads its buffer from the file itself: all the
// bytes the record names, or none decoded and the record marked.
TEST_F(FCSDataDecoderTest, WorkerReadsItsOwnBytesAndMarksAFileShorterThanSaid)
{
    char name[] = "/tmp/qy-decoder-own-read-XXXXXX";
    // mkstemp writes the chosen name into its argument, so the name has to be a writable array.
    // The name is unlinked right away; the open descriptor keeps the file usable, and nothing
    // stays behind in /tmp if a later check stops the test.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    // Seven bytes before the DATA, then three big-endian 16-bit values.
    const std::string file = "HEADER!" + ByteText({0, 1, 0, 2, 0, 3});
    ASSERT_EQ(::write(fd, file.data(), file.size()), ssize_t(file.size()));
    // The file has 7 + 6 = 13 bytes and the record asks for 6. From offset 7 all 6 are there; from
    // offset 9 only 4 are left, which counts as a failed read even though they hold two whole
    // values.
    struct Case {
        const char* what;
        SInt32 at;
        bool whole;
    } cases[] = {{"all the bytes there", 7, true}, {"two bytes missing at the end", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeJob job({{2, 1024}}, kI, kBig, 3);
        // Naming a descriptor and an offset makes the worker fill the buffer itself before
        // decoding. The junk already there would decode to 0x7F7F & 1023 = 895, so neither 1, 2, 3
        // nor the filler could appear by accident.
        job.Record().fReadFile = fd;
        job.Record().fReadAt = c.at;
        // The buffer holds junk until the worker reads into it.
        EXPECT_EQ(job.Run(std::string(6, '\x7F'), 0, 2), c.whole);
        EXPECT_EQ(job.Record().fReadFailed, c.whole ? 0 : 1);
        // Decoded and free mean that the worker has finished with the buffer, not that it
        // succeeded. They are set after a failed read as well, and fReadFailed tells the two
        // apart.
        EXPECT_EQ(job.Record().fDecoded, 1);
        EXPECT_EQ(job.Free(), 1);
        if (c.whole)
            EXPECT_EQ(std::vector<UInt16>({job.At(0, 0), job.At(0, 1), job.At(0, 2)}), std::vector<UInt16>({1, 2, 3}));
        else
            EXPECT_EQ(job.At(0, 0), 0xBEEF) << "nothing is decoded from a short read";
    }
    ::close(fd);
}

// A read ahead's buffers are chained to one worker: one call decodes each
// in turn and marks each done, a failed one not stopping the next.
TEST_F(FCSDataDecoderTest, ChainedRecordsAreEachDecodedAndMarkedByOneCall)
{
    // Each job has its own arrays and marks. The refused one stands in the middle, so the test
    // shows both that the record before it is kept and that the one after it is still reached.
    DecodeJob first({{2, 1024}}, kI, kBig, 4), refused({{2, 1024}}, kI, kBig, 4), last({{2, 1024}}, kI, kBig, 4);
    first.Prepare(ByteText({0, 1, 0, 2}), 0, 1);
    refused.Prepare(ByteText({0, 5, 0, 6}), 2, 3);
    refused.Record().fChannels = nullptr;   // cannot be decoded
    last.Prepare(ByteText({0, 7, 0, 8}), 2, 3);
    // The links are plain pointers into the jobs, so the jobs must outlive the call.
    first.Record().fNext = &refused.Record();
    refused.Record().fNext = &last.Record();
    MPProgress progress;
    // The one answer covers the whole chain, so false does not mean that nothing was decoded: the
    // first and last records are stored in full.
    EXPECT_FALSE(MP_ProcessData(&first.Record(), progress, 1)) << "one of the chain was refused";
    for (DecodeJob* job : {&first, &refused, &last}) {
        EXPECT_EQ(job->Record().fDecoded, 1);
        EXPECT_EQ(job->Free(), 1);
    }
    EXPECT_EQ(std::vector<UInt16>({first.At(0, 0), first.At(0, 1), last.At(0, 2), last.At(0, 3)}),
              std::vector<UInt16>({1, 2, 7, 8}));
}

// The record claims 3 parameters but is given no arrays. It must be refused without touching them,
// yet still set both marks, since whoever waits for the buffer would otherwise wait forever. The
// refusal is an ordinary answer and must not be reported as a failed check.
TEST_F(FCSDataDecoderTest, RecordWithoutArraysIsRefusedButStillReleasesItsSlot)
{
    MP_ReadData record;
    UInt8 freeFlag = 0;
    record.fBufferFree = &freeFlag;
    record.fNParms = 3;
    MPProgress progress;
    EXPECT_FALSE(MP_ProcessData(&record, progress, 1));
    EXPECT_EQ(record.fDecoded, 1);
    EXPECT_EQ(freeFlag, 1);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
}

// The table is a faster way to the same channel, so the parameter's own ScaleToChannel serves as
// the reference for both integers and floats.
TEST_F(FCSDataDecoderTest, ConversionThroughTheLookupTableEqualsThePinnedScaleToChannel)
{
    GParameter::InitPCETables();
    // The switch is global to the process, so its old value is kept and put back at the end for
    // the tests that follow.
    const bool saved = gPreComputeExponential;
    gPreComputeExponential = true;
    // The workspace, the sample and the jobs are declared in this order so that each is destroyed
    // before the one it was built from.
    FWorkspace workspace;
    FSample sample(&workspace);
    ParmSpec spec{4, 1024, 0, 1, 1, 1.0, 4};
    DecodeJob job({spec}, kI, kBig, 1, &sample);
    job.Parm(0).CreatePCETable(nullptr, 1);
    ASSERT_TRUE(job.Parm(0).HasPCETable());
    // Integers keep the bits of the 1024-channel mask.
    for (UInt32 v : {0u, 1u, 2u, 9u, 10u, 11u, 99u, 100u, 101u, 500u, 1000u, 1023u}) {
        const UInt32 be = __builtin_bswap32(v);
        ASSERT_TRUE(job.Run(std::string(reinterpret_cast<const char*>(&be), 4), 0, 0));
        EXPECT_EQ(job.At(0, 0), job.Parm(0).ScaleToChannel(double(v), true)) << v;
    }
    // Floats take the same search.
    DecodeJob floats({spec}, kF, kLittle, 1, &sample);
    floats.Parm(0).CreatePCETable(nullptr, 1);
    // Includes a value below the start of the scale at 1 and one above its end at 10^4, so pinning
    // at both ends is compared as well.
    for (float x : {0.5f, 1.0f, 3.3f, 100.0f, 1234.5f, 9999.0f, 20000.0f}) {
        ASSERT_TRUE(floats.Run(FloatBytes(x, false), 0, 0));
        EXPECT_EQ(floats.At(0, 0), floats.Parm(0).ScaleToChannel(double(x), true)) << x;
    }
    // The tables were made by hand for this test and are deleted by hand, before the switch is put
    // back.
    job.Parm(0).DeletePCETable(false);
    floats.Parm(0).DeletePCETable(false);
    gPreComputeExponential = saved;
}

// Decodes the same random bytes once in a single run and once split over the pool, and asks for
// identical columns. The pooled records write to the same arrays without locks, which works
// because their event ranges do not overlap.
TEST_F(FCSDataDecoderTest, DecodingOnThePoolEqualsDecodingOnOneThread)
{
    RegisterFCSWorkerFunctions();
    // 50000 events in buffers of 1024 need 49 buffers, and the last one holds only 50000 - 48 *
    // 1024 = 848 events, so the short final buffer is covered too.
    const SInt32 events = 50'000, perBuffer = 1024;
    const std::vector<ParmSpec> specs = {{2, 1024}, {4, 1 << 20, 4}, {1, 256}, {3, 1 << 18, 2}};
    const SInt32 bpe = 2 + 4 + 1 + 3;
    std::string data(size_t(events) * bpe, '\0');
    std::mt19937 rng(11);
    for (auto& c : data) c = char(rng());

    DecodeJob serial(specs, kI, kBig, events);
    ASSERT_TRUE(serial.Run(data, 0, events - 1));

    // The pooled read: one record per buffer, each with its own slot's scratch.
    DecodeJob pooled(specs, kI, kBig, events);
    // Division rounded up, so that a partly filled last buffer is counted.
    const SInt32 buffers = (events + perBuffer - 1) / perBuffer;
    // Each record gets a slot of its own, because several workers decode at the same time and must
    // not share scratch space.
    FCSDecodeScratch scratch(buffers, SInt32(specs.size()));
    ASSERT_TRUE(scratch.IsValid());
    // Each record is a copy of the pooled job's record and so points at the same channel arrays.
    // The vector is given its full size here and never grows, which keeps the record addresses
    // handed to the tasks valid.
    std::vector<MP_ReadData> records(buffers, pooled.Record());
    std::vector<UInt8> freeFlags(buffers, 0);
    MPTaskController pool(true);
    MPTaskList list;
    for (SInt32 b = 0; b < buffers; ++b) {
        MP_ReadData& r = records[b];
        r.fComp.fFirstEvent = b * perBuffer;
        // Both ends are inclusive. For the last buffer, b = 48, the end is min(50000, 50176) - 1 =
        // 49999.
        r.fComp.fLastEvent = std::min(events, (b + 1) * perBuffer) - 1;
        // The byte offset follows the event number: buffer 2 starts at event 2048 and so at byte
        // 20480, with 10 bytes an event.
        r.fData = reinterpret_cast<UInt8*>(data.data()) + size_t(r.fComp.fFirstEvent) * bpe;
        r.fByteCount = (r.fComp.fLastEvent - r.fComp.fFirstEvent + 1) * bpe;
        r.fBufferFree = &freeFlags[b];
        scratch.Assign(r, b);
        MPTaskData item;
        item.function = kMP_ProcessData;
        item.record = &r;
        pool.DoTask(item, list, false, true);
    }
    // The marks and channels are read only after this wait, since until then workers may still be
    // writing them.
    ASSERT_TRUE(pool.WaitForTasks(list, -1));
    for (SInt32 b = 0; b < buffers; ++b) {
        EXPECT_EQ(records[b].fDecoded, 1);
        EXPECT_EQ(freeFlags[b], 1);
    }
    const MP_ReadData& r = pooled.Record();
    for (SInt32 k = 0; k < SInt32(specs.size()); ++k) {
        const UInt16* got = (*r.fChannels)[k];
        for (SInt32 j = 0; j < events; ++j)
            ASSERT_EQ(got[j], serial.At(k, j)) << "parameter " << k << " event " << j;
    }
}

// Decoding one event per call leaves no room for block handling, which makes it the reference for
// the block decode. Both start from the same bytes and store at the same array positions.
TEST_F(FCSDataDecoderTest, BlocksOfEventsEqualEventsDecodedOneByOne)
{
    // Widths of every kind in one event, a first event and a count that are
    // no multiples of the decoder's blocks, one parameter without an array.
    const std::vector<ParmSpec> specs = {{1, 256}, {2, 65536}, {4, 1 << 20, 4}, {3, 1 << 18, 2}, {2, 1024}};
    // Past two blocks of the narrowest events.
    const SInt32 bpe = 1 + 2 + 4 + 3 + 2, first = 37, events = 600;
    std::string data(size_t(events) * bpe, '\0');
    std::mt19937 rng(3);
    for (auto& c : data) c = char(rng());
    for (UInt8 order : {kBig, kLittle}) {
        DecodeJob whole(specs, kI, order, first + events);
        // Without an array the parameter is skipped, but its 3 bytes must still be stepped over:
        // the next parameter starts at byte 10 of each 12-byte event. Its column is therefore left
        // out of the comparison.
        whole.Channels()[3] = nullptr;
        ASSERT_TRUE(whole.Run(data, first, first + events - 1));
        DecodeJob single(specs, kI, order, first + events);
        for (SInt32 j = 0; j < events; ++j) {
            // Hands over just the 12 bytes of event j and stores them at first + j, so the columns
            // of the single job fill up call by call.
            ASSERT_TRUE(single.Run(data.substr(size_t(j) * bpe, bpe), first + j, first + j));
            for (SInt32 k = 0; k < SInt32(specs.size()); ++k) {
                if (k == 3) continue;
                ASSERT_EQ(whole.At(k, first + j), single.At(k, first + j)) << k << " " << j;
            }
        }
        // Event 36, just before the first, must be untouched for all parameters, also for the one
        // whose array was taken away.
        for (SInt32 k = 0; k < SInt32(specs.size()); ++k) EXPECT_EQ(whole.At(k, first - 1), 0xBEEF);
    }
}

// 16- and 32-bit integers (with bytes among them) in several layouts, on every
// instruction set the processor has, against the values read byte by byte:
// both byte orders, masks of several ranges, a first event and a count that
// are no multiples of the vector widths. The DATA ends where an unreadable
// page begins, so a value read past the buffer's end fails the test.
TEST_F(FCSDataDecoderTest, IntegerColumnsEqualTheirBytesUpToTheBufferEnd)
{
    // The ranges cover different masks: 300 keeps 9 bits (511), 0 keeps all of them, and 1 << 20
    // on a 16-bit value gives a mask wider than the value, which changes nothing. The single bytes
    // put the 16-bit columns at odd offsets.
    const std::vector<std::vector<ParmSpec>> layouts = {
        {{2, 1024}},
        {{2, 1024}, {2, 65536}, {2, 1024}, {2, 4096}, {2, 1024}, {2, 0}, {2, 1024}},
        {{1, 256}, {2, 65536}},
        {{2, 65536}, {1, 64}},
        {{1, 256}, {2, 300}, {2, 1 << 20}, {1, 256}, {2, 1024}},
        {{4, 1 << 16}, {2, 1024}, {4, 1024}},
        {{2, 1024}, {4, 0}},
    };
    const SInt32 first = 5, events = 600;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t l = 0; l < layouts.size(); ++l) {
        const std::vector<ParmSpec>& specs = layouts[l];
        const SInt32 n = SInt32(specs.size());
        SInt32 bpe = 0;
        for (const ParmSpec& p : specs) bpe += p.width;
        const size_t bytes = size_t(events) * size_t(bpe);
        // Rounds the data up to whole pages. The first layout needs 600 * 2 = 1200 bytes; with
        // pages of 4096 the span is one page, and one more page is mapped after it as the guard.
        const size_t span = (bytes + page - 1) / page * page;
        void* region = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(region, MAP_FAILED);
        ASSERT_EQ(mprotect(static_cast<char*>(region) + span, page, PROT_NONE), 0);
        // Puts the data against the end of the span, so its last byte is directly followed by the
        // unreadable page. In the example it starts at byte 4096 - 1200 = 2896, and reading one
        // byte too many ends the process.
        UInt8* data = static_cast<UInt8*>(region) + (span - bytes);
        std::mt19937 rng(41 + unsigned(l));
        for (size_t i = 0; i < bytes; ++i) data[i] = UInt8(rng());
        for (UInt8 order : {kBig, kLittle}) {
            for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
                // Limits the vector library's dispatch to one instruction set, so the same machine
                // runs each of its code paths in turn.
                hwy::SetSupportedTargetsForTest(target);
                SCOPED_TRACE(std::string(hwy::TargetName(target)) + ", layout " + std::to_string(l) +
                             (order == kBig ? ", big-endian" : ", little-endian"));
                DecodeJob job(specs, kI, order, first + events);
                MP_ReadData& r = job.Record();
                // The record is pointed at the mapped bytes directly. Going through Prepare would
                // move the data into a string, whose end is not at the guard page.
                r.fData = data;
                r.fByteCount = SInt32(bytes);
                r.fComp.fFirstEvent = first;
                r.fComp.fLastEvent = first + events - 1;
                MPProgress progress;
                ASSERT_TRUE(MP_ProcessData(&r, progress, 0));
                SInt32 offset = 0;
                for (SInt32 k = 0; k < n; ++k) {
                    const UInt32 mask = FCSValueMask(specs[size_t(k)].range);
                    for (SInt32 j = 0; j < events; ++j) {
                        const UInt8* v = data + size_t(j) * size_t(bpe) + size_t(offset);
                        UInt32 x = 0;
                        // The reference value is put together one byte at a time: 1, 2 gives 258
                        // in big-endian order and 513 in little-endian order. It uses no vector
                        // code and reads only the bytes of the value itself.
                        for (SInt16 b = 0; b < specs[size_t(k)].width; ++b)
                            x = order == kBig ? (x << 8) | v[b] : x | (UInt32(v[b]) << (8 * b));
                        // These layouts have no shift, so the stored channel is simply the low 16
                        // bits of the masked value. With range 0 the mask keeps 32 bits and the
                        // cast drops the upper half.
                        ASSERT_EQ(job.At(k, first + j), UInt16(x & mask)) << "parameter " << k << ", event " << j;
                    }
                    EXPECT_EQ(job.At(k, first - 1), 0xBEEF);
                    offset += specs[size_t(k)].width;
                }
            }
            // Passing 0 lifts the limit again, so later tests run with the processor's normal
            // choice.
            hwy::SetSupportedTargetsForTest(0);
        }
        munmap(region, span + page);
    }
}

// Events of 32-bit words only (integers, or reals), many parameters a
// block, against each parameter's column decoded alone: both byte orders,
// masks of several ranges, tables with and without their lookups, shifts,
// a first event and a count no multiples of the vector widths. The DATA
// ends where an unreadable page begins.
TEST_F(FCSDataDecoderTest, WordEventsOfManyParametersEqualEachColumnDecodedAlone)
{
    // This test compares two paths of the decoder with each other and not with numbers worked out
    // by hand. A column decoded alone is an event of one word, so the paths that handle many
    // parameters together are checked against the simplest layout.
    GParameter::InitPCETables();
    const bool saved = gPreComputeExponential;
    gPreComputeExponential = true;
    FWorkspace workspace;
    FSample sample(&workspace);
    // Parameters on a log scale (mode 1, log) get a table.
    const ParmSpec table{4, 1024, 0, 1, 1, 1.0, 4}, table24{4, 1 << 24, 0, 1, 1, 1.0, 5};
    // On the scale but not logarithmic, so no table is made for it below, and it has to be
    // converted correctly in between parameters that do have one.
    const ParmSpec linearScale{4, 1 << 18, 0, 1, 0, 1.0, 4, 0.37f};
    struct Layout {
        UInt8 type;
        std::vector<ParmSpec> specs;
    };
    // Events of 4, 5, 9 and 14 words mix tables, plain masks and shifts in varying order, so
    // neighbouring parameters rarely need the same treatment. The shifts of 40 and -2 lie outside
    // 0 .. 31, where a plain C++ shift of a 32-bit word would be undefined.
    const std::vector<Layout> layouts = {
        {kI, {{4, 1 << 24, 8}, table24, {4, 1 << 24}, table, {4, 0}, {4, 1000, -2}, table24, {4, 65536, 40},
              linearScale, {4, 1 << 24, 8}, table24, {4, 0, 31}, {4, 1024}, table24}},
        {kI, {table, {4, 0}, table24, {4, 1024}}},
        {kI, {{4, 0, 8}, table, {4, 1024}, {4, 300}, table24}},
        {kF, {{4, 1024}, table, {4, 1 << 18, 6}, {4, 1024, 40}, linearScale, {4, 256, -2}, table24, {4, 0},
              {4, 65536, 31}}},
        {kF, {table, {4, 1024}, table24, {4, 1 << 18, 2}}},
    };
    const SInt32 first = 5, events = 600;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> exponent(-3.0f, 9.0f);
    for (size_t l = 0; l < layouts.size(); ++l) {
        const Layout& layout = layouts[l];
        const SInt32 n = SInt32(layout.specs.size());
        const size_t bytes = size_t(events) * size_t(n) * 4;
        const size_t span = (bytes + page - 1) / page * page;
        void* region = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(region, MAP_FAILED);
        ASSERT_EQ(mprotect(static_cast<char*>(region) + span, page, PROT_NONE), 0);
        UInt8* data = static_cast<UInt8*>(region) + (span - bytes);
        for (size_t i = 0; i < bytes; i += 4) {
            // Shifting a random word right by 0 to 31 bits spreads the values over all sizes.
            // Unshifted, 255 of 256 words would be 2^24 or more and the low end of the scales
            // would hardly be tried.
            UInt32 w = rng() >> (rng() % 32);
            if (layout.type == kF)
                w = std::bit_cast<UInt32>((rng() % 5 == 0 ? -1.0f : 1.0f) * std::pow(10.0f, exponent(rng)));
            // The words are written in host order once and then decoded in both byte orders. In
            // one of them the decoder sees byte-swapped patterns, which is fine here because the
            // two ways of decoding only have to agree.
            std::memcpy(data + i, &w, 4);
        }
        for (UInt8 order : {kBig, kLittle}) {
            for (bool withLookups : {true, false}) {
                // Decodes the given bytes with the given parameters and appends one column for
                // each to out. Both the whole events and the single columns go through it, so they
                // differ in nothing but their layout.
                auto decode = [&](const std::vector<ParmSpec>& specs, const UInt8* bytes, SInt32 byteCount,
                                  std::vector<std::vector<UInt16>>& out) {
                    const SInt32 count = SInt32(specs.size());
                    DecodeJob job(specs, layout.type, order, first + events, &sample);
                    for (SInt32 k = 0; k < count; ++k)
                        if (specs[size_t(k)].log) job.Parm(k).CreatePCETable(nullptr, 1);
                    // Built after the tables exist, because the lookups are made from them. An
                    // event count of 0 yields no lookups, so the decoder searches the tables
                    // instead. The object must live until the decode below is over, since the
                    // record only points into it.
                    FCSScaleLookups lookups;
                    lookups.Build(job.ParmList(), job.Ranges(), count, withLookups ? events : 0);
                    MP_ReadData& r = job.Record();
                    r.fLookups = lookups.Get();
                    r.fData = const_cast<UInt8*>(bytes);
                    r.fByteCount = byteCount;
                    r.fComp.fFirstEvent = first;
                    r.fComp.fLastEvent = first + events - 1;
                    MPProgress progress;
                    EXPECT_TRUE(MP_ProcessData(&r, progress, 0));
                    for (SInt32 k = 0; k < count; ++k) {
                        EXPECT_EQ(job.At(k, first - 1), 0xBEEF);
                        out.emplace_back();
                        for (SInt32 j = 0; j < events; ++j) out.back().push_back(job.At(k, first + j));
                        if (specs[size_t(k)].log) job.Parm(k).DeletePCETable(false);
                    }
                };
                // The reference columns are decoded before the loop over instruction sets, so they
                // are made once for each byte order and lookup setting, with the processor's
                // normal choice.
                std::vector<std::vector<UInt16>> alone;
                for (SInt32 k = 0; k < n; ++k) {
                    std::vector<UInt8> column(size_t(events) * 4);
                    for (SInt32 j = 0; j < events; ++j)
                        std::memcpy(&column[size_t(j) * 4], data + (size_t(j) * size_t(n) + size_t(k)) * 4, 4);
                    // Gathers word k of each event into a column of its own: with 4 words an
                    // event, event 1 of parameter 2 is word 1 * 4 + 2 = 6, at byte 24.
                    decode({layout.specs[size_t(k)]}, column.data(), SInt32(column.size()), alone);
                }
                for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
                    hwy::SetSupportedTargetsForTest(target);
                    SCOPED_TRACE(std::string(hwy::TargetName(target)) + ", layout " + std::to_string(l) +
                                 (order == kBig ? ", big-endian" : ", little-endian") +
                                 (withLookups ? ", lookups" : ", searches"));
                    std::vector<std::vector<UInt16>> whole;
                    decode(layout.specs, data, SInt32(bytes), whole);
                    // Stops here if a column is missing, since the next loop indexes both lists.
                    ASSERT_EQ(whole.size(), alone.size());
                    for (SInt32 k = 0; k < n; ++k) EXPECT_EQ(whole[size_t(k)], alone[size_t(k)]) << "parameter " << k;
                }
                hwy::SetSupportedTargetsForTest(0);
            }
        }
        munmap(region, span + page);
    }
    gPreComputeExponential = saved;
}

// Reals on no scale, a block at a time on every instruction set the
// processor has, against the same values decoded one event at a time: the
// special values, the edges of 2^31 and of each range, random magnitudes;
// shifts inside and outside 0 .. 31.
TEST_F(FCSDataDecoderTest, RealsOffTheScaleInBlocksEqualRealsDecodedOneByOne)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The float just below 2^31 is 2147483520, the largest that still fits a signed 32-bit
    // integer. The values around 1024, 65536 and 2^18 lie on the edges of the ranges below.
    std::vector<float> xs = {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(), 0.999f, 1.0f, -1.0f,
                             2147483648.0f, std::nextafter(2147483648.0f, 0.0f), 4e9f, 1023.9f, 1024.0f,
                             65535.5f, 65536.0f, 262143.0f};
    std::mt19937 rng(29);
    // Drawing the exponent evenly gives each power of ten from 0.001 to 10^10 the same share, so
    // some values pass 2^31, which is about 2.1 * 10^9.
    std::uniform_real_distribution<float> exponent(-3.0f, 10.0f);
    while (xs.size() < 300) xs.push_back((rng() % 5 == 0 ? -1.0f : 1.0f) * std::pow(10.0f, exponent(rng)));
    const SInt32 events = SInt32(xs.size());
    const std::vector<ParmSpec> specs = {{4, 1024}, {4, 4096, 2}, {4, 1 << 18, 6}, {4, 65536, 31},
                                         {4, 1024, 40}, {4, 256, -2}, {4, 0}};
    const SInt32 n = SInt32(specs.size());
    for (bool big : {true, false}) {
        std::string data;
        // The same value is repeated for all parameters of an event, so each real meets all seven
        // combinations of range and shift.
        for (float x : xs)
            for (SInt32 k = 0; k < n; ++k) data += FloatBytes(x, big);
        const UInt8 order = big ? kBig : kLittle;
        DecodeJob single(specs, kF, order, events);
        for (SInt32 j = 0; j < events; ++j)
            ASSERT_TRUE(single.Run(data.substr(size_t(j) * n * 4, size_t(n) * 4), j, j));
        for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
            hwy::SetSupportedTargetsForTest(target);
            SCOPED_TRACE(hwy::TargetName(target));
            DecodeJob whole(specs, kF, order, events);
            ASSERT_TRUE(whole.Run(data, 0, events - 1));
            for (SInt32 k = 0; k < n; ++k)
                for (SInt32 j = 0; j < events; ++j)
                    ASSERT_EQ(whole.At(k, j), single.At(k, j)) << "parameter " << k << ", value " << xs[size_t(j)];
        }
        hwy::SetSupportedTargetsForTest(0);
    }
}

// Random tables of several shapes, with the values every interval could
// start or end at and values in between.
struct LookupCase {
    const char* what;
    std::vector<double> values;   // pceValues
    SInt32 stride;
    UInt32 tableRange;            // pceRange
    double range;                 // the parameter's channel range
};

// Chooses values where a lookup and a search could disagree: the table values and their nearest
// neighbours, the same rounded to float, the midpoints, the special values, and 20000 random ones
// from just below to just above the table.
std::vector<double> ProbeValues(const std::vector<double>& table, std::mt19937& rng)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> xs = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300,
                              std::numeric_limits<double>::denorm_min()};
    double lo = 0, hi = 1;
    for (size_t i = 0; i < table.size(); ++i) {
        const double v = table[i];
        // NaN entries are left out before the minimum and maximum are taken, as they have no
        // neighbours to probe and would spoil the bounds.
        if (std::isnan(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        xs.insert(xs.end(), {v, std::nextafter(v, inf), std::nextafter(v, -inf), double(float(v))});
        if (i + 1 < table.size()) xs.push_back((v + table[i + 1]) / 2);
    }
    std::uniform_real_distribution<double> any(lo - 1, hi + 1);
    for (int i = 0; i < 20000; ++i) {
        const double x = any(rng);
        // Every second value is rounded to float, so values that a float can hold exactly are
        // tried as well as ones that need the full double.
        xs.push_back(i % 2 ? x : double(float(x)));
    }
    return xs;
}

template <class F>
std::vector<double> TableOf(SInt32 count, F f)
{
    std::vector<double> v(static_cast<size_t>(count), 0.0);
    for (SInt32 i = 0; i < count; ++i) v[size_t(i)] = f(i);
    return v;
}

// 1025 values in -50 .. 50 in no order, every 97th from entry 3 NaN.
std::vector<double> UnorderedTable(std::mt19937& rng, bool whole)
{
    std::uniform_real_distribution<double> wild(-50, 50);
    // Rounding leaves at most 101 different whole numbers from -50 to 50 for more than a thousand
    // entries, so repeats are certain when whole is set.
    std::vector<double> v = TableOf(1025, [&](SInt32) { return whole ? std::round(wild(rng)) : wild(rng); });
    for (SInt32 i = 3; i < 1025; i += 97) v[size_t(i)] = std::numeric_limits<double>::quiet_NaN();
    return v;
}

std::vector<double> WithNaNAtEntry1(std::vector<double> v)
{
    v[1] = std::numeric_limits<double>::quiet_NaN();
    return v;
}

// The entry only borrows the values, so the vector must outlive it and must not be resized. Fields
// not set here are zero.
PCEEntry EntryOf(const LookupCase& c, std::vector<double>& values)
{
    PCEEntry e{};
    e.pceValues = values.data();
    e.pceStride = c.stride;
    e.pceRange = c.tableRange;
    return e;
}

// The search in FCSTableChannel is the reference, and the lookup must give its channel for any
// input, also for tables that are not ascending or that contain NaN.
TEST(FCSScaleLookup, GivesTheTableSearchsChannelForEveryValue)
{
    std::mt19937 rng(17);
    const std::vector<double> log4096 = TableOf(4097, [](SInt32 c) { return std::pow(10.0, 4.0 * c / 4096); });
    // Goes from negative values through zero at entry 500 to positive ones. That entry is then set
    // to -0.0, which compares equal to 0.0 although its bits differ, so a lookup working on bit
    // patterns has to treat the two alike.
    std::vector<double> biex = TableOf(4097, [](SInt32 c) { return 100 * std::sinh((c - 500) / 300.0); });
    biex[500] = -0.0;
    const std::vector<double> shuffled = UnorderedTable(rng, true);
    const std::vector<double> nanFirst = WithNaNAtEntry1(log4096);

    // In the strided case 262144 / 64 = 4096 steps need 4097 entries. Stride 3 with range 3000
    // uses 1000 steps, so a plain shift cannot replace the division. In the case of stride 8 with
    // range 4, the parameter ends before the first step does.
    const std::vector<LookupCase> cases = {
        {"log table over its whole range", log4096, 1, 4096, 4096},
        {"log table for a parameter of fewer channels", log4096, 1, 4096, 1024},
        {"log table for a parameter of more channels", log4096, 1, 4096, 65536},
        {"through zero, every 64th of 262144 channels", biex, 64, 262144, 262144},
        {"steps no power of two", biex, 3, 3000, 1000},
        {"unordered with repeats and NaN", shuffled, 1, 1024, 1024},
        {"NaN at entry 1: everything is channel 0", nanFirst, 1, 4096, 4096},
        {"range below one stride", log4096, 8, 4096, 4},
        {"two entries", {1.0, 2.0}, 1, 1, 1},
        {"three entries", {1.0, 2.0, 3.0}, 1, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> values = c.values;
        PCEEntry e = EntryOf(c, values);
        const FCSScaleLookup lookup(e, c.range);
        // A lookup belongs to one table and one channel range together; the same table with double
        // the range must be refused.
        EXPECT_TRUE(lookup.Matches(&e, c.range));
        EXPECT_FALSE(lookup.Matches(&e, c.range * 2));
        for (double x : ProbeValues(values, rng))
            ASSERT_EQ(lookup.Channel(x), FCSTableChannel(e, c.range, x)) << x;
    }
}

// 32-bit reals through the buckets, one by one and a block at a time on
// every instruction set the processor has, against the search: the floats
// next to every table value, the special values and a sweep over all bit
// patterns, on tables of each scale kind.
TEST(FCSScaleLookup, FloatsTakeTheSearchsChannelOnEveryScale)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(23);
    const std::vector<double> log1024 = TableOf(1025, [](SInt32 c) { return std::pow(10.0, 4.5 * c / 1024); });
    const std::vector<double> offsetLog = TableOf(4097, [](SInt32 c) { return 3.0 * std::pow(10.0, 4.0 * c / 4096); });
    const std::vector<double> linear = TableOf(4097, [](SInt32 c) { return 64.0 * c; });
    const std::vector<double> gain = TableOf(1025, [](SInt32 c) { return c / 0.37; });
    std::vector<double> biex = TableOf(4097, [](SInt32 c) { return 7000 * std::sinh((c - 600) / 260.0); });
    biex[600] = -0.0;
    // Starts at 1e-44, among the denormal floats, and climbs 80 decades, so the buckets have to
    // work where floats lose precision as well as where they are normal.
    const std::vector<double> tiny = TableOf(1025, [](SInt32 c) { return 1e-44 * std::pow(10.0, 80.0 * c / 1024); });
    // Runs from 1e30 to 1e50. From about entry 437 on the values are above the largest float, so
    // no finite float can reach those channels.
    const std::vector<double> huge = TableOf(1025, [](SInt32 c) { return std::pow(10.0, 30 + 20.0 * c / 1024); });
    // Starts one float apart next to starts far apart: more than one start
    // in a bucket, which the double path decides.
    std::vector<double> crowded = TableOf(1025, [](SInt32 c) { return std::pow(10.0, -30 + 60.0 * c / 1024); });
    // Places 20 entries just above 1.0 at steps of 1e-7, slightly less than the distance between
    // neighbouring floats there, about 1.19e-7. Several channels then start within a few floats of
    // each other.
    for (SInt32 c = 500; c < 520; ++c) crowded[size_t(c)] = std::nextafter(1.0f, 2.0f * (c - 499)) + (c - 500) * 1e-7;
    std::sort(crowded.begin(), crowded.end());
    const std::vector<double> shuffled = UnorderedTable(rng, false);
    const std::vector<double> nanFirst = WithNaNAtEntry1(log1024);

    const std::vector<LookupCase> cases = {
        {"log over 4.5 decades", log1024, 1, 1024, 1024},
        {"log from an offset, for fewer channels", offsetLog, 1, 4096, 1000},
        {"linear, every 64th of 262144 channels", linear, 64, 262144, 262144},
        {"linear with a gain", gain, 1, 1024, 1024},
        {"through zero", biex, 1, 4096, 4096},
        {"from denormals", tiny, 1, 1024, 1024},
        {"past the largest float", huge, 1, 1024, 1024},
        {"crowded starts", crowded, 1, 1024, 1024},
        {"unordered with NaN", shuffled, 1, 1024, 1024},
        {"NaN at entry 1", nanFirst, 1, 1024, 1024},
        {"steps no power of two", offsetLog, 3, 3000, 1000},
        {"two entries", {1.0, 2.0}, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> values = c.values;
        PCEEntry e = EntryOf(c, values);
        const FCSScaleLookup lookup(e, c.range);
        // Bounds the memory of a lookup at 262144 buckets, however unevenly the table's values are
        // spread.
        EXPECT_LE(lookup.BucketCount(), 1 << 18);

        std::vector<float> xs = {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min()};
        for (double v : values) {
            if (std::isnan(v)) continue;
            float f = static_cast<float>(v);
            // Steps back two floats, after which the next loop adds five: the table value as a
            // float and the two on each side of it, where a channel boundary off by one float
            // would show.
            for (int i = 0; i < 2; ++i) f = std::nextafter(f, -inf);
            for (int i = 0; i < 5; ++i, f = std::nextafter(f, inf)) xs.push_back(f);
        }
        // Takes about 65 thousand patterns spread over all 2^32, among them negatives, denormals
        // and NaNs. The counter has 64 bits because a 32-bit one could never pass the limit and
        // the loop would not end. The odd step makes the low bits vary too.
        for (UInt64 bits = 0; bits <= 0xFFFFFFFFull; bits += 65521) xs.push_back(std::bit_cast<float>(UInt32(bits)));
        std::vector<UInt16> expected(xs.size());
        for (size_t i = 0; i < xs.size(); ++i) {
            expected[i] = FCSTableChannel(e, c.range, double(xs[i]));
            ASSERT_EQ(lookup.Channel(xs[i]), expected[i]) << xs[i];
        }
        for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
            hwy::SetSupportedTargetsForTest(target);
            SCOPED_TRACE(hwy::TargetName(target));
            // An odd count: whole vectors and a remainder.
            std::vector<UInt16> got(xs.size() - 1, 0xBEEF);
            // Starts at the second value, so input that is aligned for the first element is not
            // aligned here. The results therefore compare with expected one place further on.
            lookup.Channels(xs.data() + 1, SInt32(got.size()), got.data());
            for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i + 1]) << xs[i + 1];
        }
        hwy::SetSupportedTargetsForTest(0);
    }
}

// A read may carry lookups that no longer fit a parameter. The test changes one range after
// building them and asks that the result still equals the plain search with the new range.
TEST_F(FCSDataDecoderTest, ReadLookupsGiveTheSearchsChannelsAndStepAsideWhenTheTableDiffers)
{
    GParameter::InitPCETables();
    const bool saved = gPreComputeExponential;
    gPreComputeExponential = true;
    FWorkspace workspace;
    FSample sample(&workspace);
    const ParmSpec onScale{4, 1024, 0, 1, 1, 1.0, 4};
    const SInt32 events = 1000;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> anyReal(-10.f, 20000.f);
    std::uniform_int_distribution<UInt32> anyInt(0, 1100);
    for (UInt8 type : {kF, kI}) {
        SCOPED_TRACE(int(type));
        std::string data;
        for (SInt32 j = 0; j < 2 * events; ++j)
            data += type == kF ? FloatBytes(anyReal(rng), true) : [&] {
                const UInt32 be = __builtin_bswap32(anyInt(rng));
                return std::string(reinterpret_cast<const char*>(&be), 4);
            }();
        // Two parameters of one table share a lookup; a linear one has none.
        const std::vector<ParmSpec> specs = {onScale, {4, 1024}, onScale};
        // Decodes the three parameters and returns their columns. The range given is written to
        // the third parameter after the lookups are built, so 1024 leaves all as it was, while 512
        // makes that parameter's lookup stale.
        auto decode = [&](bool withLookups, SInt32 rangeAfterBuild) {
            auto job = std::make_unique<DecodeJob>(specs, type, kBig, events, &sample);
            for (SInt32 k : {0, 2}) job->Parm(k).CreatePCETable(nullptr, 1);
            FCSScaleLookups lookups;
            lookups.Build(job->ParmList(), job->Ranges(), 3, withLookups ? 1 << 20 : 0);
            EXPECT_EQ(lookups.Get() != nullptr && lookups.Get()[0] != nullptr, withLookups);
            if (withLookups) {
                // The first and third parameters have equal tables and ranges, so one lookup
                // serves both. The entry of the linear parameter is null, which sends it through
                // the ordinary conversion.
                EXPECT_EQ(lookups.Get()[0], lookups.Get()[2]);
                EXPECT_EQ(lookups.Get()[1], nullptr);
            }
            job->Record().fLookups = lookups.Get();
            job->Ranges()[2] = rangeAfterBuild;
            EXPECT_TRUE(job->Run(data, 0, events - 1));
            std::vector<std::vector<UInt16>> out(3);
            for (SInt32 k = 0; k < 3; ++k)
                for (SInt32 j = 0; j < events; ++j) out[size_t(k)].push_back(job->At(k, j));
            for (SInt32 k : {0, 2}) job->Parm(k).DeletePCETable(false);
            return out;
        };
        EXPECT_EQ(decode(true, 1024), decode(false, 1024));
        // With 512 the first parameter still matches its lookup and the third no longer does, so
        // both ways are taken within the same events.
        EXPECT_EQ(decode(true, 512), decode(false, 512));
    }
    gPreComputeExponential = saved;
}

// Integers of every size, in blocks with a ragged end, take through the
// lookup the channel the search gives each one alone: above 2^24 they round
// to 32-bit reals, above 2^31 they must not turn negative.
TEST_F(FCSDataDecoderTest, WideIntegersThroughTheLookupEqualEachSearchedAlone)
{
    GParameter::InitPCETables();
    const bool saved = gPreComputeExponential;
    gPreComputeExponential = true;
    FWorkspace workspace;
    FSample sample(&workspace);
    const SInt32 events = 150;
    std::mt19937 rng(11);
    // 2^24 + 1 has no float of its own and rounds to 2^24, while 2^24 + 3 rounds up to 2^24 + 4.
    // 0x80000081 rounds up to 0x80000100 and 0xFFFFFF7F down to 0xFFFFFF00. Taken as signed,
    // 0xFFFFFFFF would be -1 and land at the bottom of the scale instead of the top.
    std::vector<UInt32> values = {0u, 1u, 1023u, (1u << 24) + 1, (1u << 24) + 3, 0x7FFFFFFFu, 0x80000000u,
                                  0x80000081u, 0xFFFFFF7Fu, 0xFFFFFFFFu};
    while (values.size() < size_t(events)) values.push_back(rng() >> (rng() % 32));
    std::string data;
    for (UInt32 v : values) {
        const UInt32 be = __builtin_bswap32(v);
        data.append(reinterpret_cast<const char*>(&be), 4);
    }
    // The channel range stays 1024; the mask is that of the stored range.
    for (UInt32 mask : {0x3FFu, 0xFFFFFFu, 0x3FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mask);
        const ParmSpec spec{4, 1024, 0, 1, 1, 1.0, 4};
        StPtrTNoCheck<UInt32> masks(1);
        // Sets the mask by hand, since a mask derived from the range of 1024 would keep just 10
        // bits and no wide value would reach the conversion.
        masks.Get()[0] = mask;
        auto decode = [&](bool withLookups, bool oneByOne) {
            DecodeJob job({spec}, kI, kBig, events, &sample);
            job.Record().fMasks = &masks;
            job.Parm(0).CreatePCETable(nullptr, 1);
            FCSScaleLookups lookups;
            lookups.Build(job.ParmList(), job.Ranges(), 1, withLookups ? events : 0);
            EXPECT_EQ(lookups.Get() != nullptr && lookups.Get()[0] != nullptr, withLookups);
            job.Record().fLookups = lookups.Get();
            std::vector<UInt16> out;
            for (SInt32 j = 0; j < events; ++j) {
                // One by one, event j is read after a run that ends with it, so the event counts
                // go from 1 to 150 and each event is once the last. Otherwise a single run at j =
                // 0 decodes everything and the later rounds only collect the results.
                if (oneByOne || j == 0) {
                    const SInt32 last = oneByOne ? j : events - 1;
                    EXPECT_TRUE(job.Run(data, 0, last));
                }
                out.push_back(job.At(0, j));
            }
            job.Parm(0).DeletePCETable(false);
            return out;
        };
        // The search without lookups is the reference; the block decode has to agree with it both
        // through the lookup and without one.
        const std::vector<UInt16> alone = decode(false, true);
        EXPECT_EQ(decode(true, false), alone);
        EXPECT_EQ(decode(false, false), alone);
    }
    gPreComputeExponential = saved;
}

// A later read of equal table values takes the conversions built for the
// first (kept between reads), which outlive the table they came from; other
// values get their own.
TEST_F(FCSDataDecoderTest, LookupsOfEqualTablesAreKeptBetweenReadsAndOutliveTheirTable)
{
    GParameter::InitPCETables();
    const bool saved = gPreComputeExponential;
    gPreComputeExponential = true;
    // Drops conversions kept by earlier tests, so that what is found on the second read was built
    // by the first.
    FCSScaleLookups::ClearKept();
    FWorkspace workspace;
    FSample sample(&workspace);
    const SInt32 events = 2000;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> anyReal(-10.0, 20000.0);
    for (UInt8 type : {kF, kD}) {
        SCOPED_TRACE(int(type));
        std::string data;
        for (SInt32 j = 0; j < events; ++j) {
            const double x = anyReal(rng);
            data += type == kF ? FloatBytes(float(x), true) : DoubleBytes(x, true);
        }
        const SInt16 width = type == kF ? 4 : 8;
        // Decodes with lookups (or through the search), answering the core used.
        auto read = [&](float decades, bool withLookups, std::vector<UInt16>& out) {
            auto job = std::make_unique<DecodeJob>(std::vector<ParmSpec>{{width, 1024, 0, 1, 1, 1.0, decades}}, type,
                                                   kBig, events, &sample);
            job->Parm(0).CreatePCETable(nullptr, 1);
            auto lookups = std::make_unique<FCSScaleLookups>();
            lookups->Build(job->ParmList(), job->Ranges(), 1, withLookups ? events : 0);
            std::shared_ptr<const FCSScaleLookup::Core> core;
            if (withLookups) core = lookups->Get()[0]->GetCore();
            job->Record().fLookups = lookups->Get();
            EXPECT_TRUE(job->Run(data, 0, events - 1));
            out.clear();
            for (SInt32 j = 0; j < events; ++j) out.push_back(job->At(0, j));
            job->Parm(0).DeletePCETable(false);
            return core;
        };
        std::vector<UInt16> first, again, searched, other, otherSearched;
        // Holding the shared pointer keeps the first core alive. Without it, a later core could be
        // placed at the same freed address and the comparisons below would say nothing.
        const auto core = read(4, true, first);
        const auto keptCore = read(4, true, again);
        read(4, false, searched);
        EXPECT_EQ(keptCore, core);
        EXPECT_EQ(first, searched);
        EXPECT_EQ(again, searched);
        // 5 decades instead of 4 give other table values, so a core of its own is needed; the
        // search that follows checks that the channels are right for the new scale too.
        EXPECT_NE(read(5, true, other), core);
        read(5, false, otherSearched);
        EXPECT_EQ(other, otherSearched);
    }
    FCSScaleLookups::ClearKept();
    gPreComputeExponential = saved;
}

// Counts on both sides of the vector blocks, the peak at the first value,
// inside the blocks or in the tail: the highest exactly while it stays
// below `enough`, else a channel of at least `enough` that occurs.
TEST(FCSHighestChannel, HighestBelowEnoughOrAChannelThatReachesIt)
{
    struct Case {
        // A peakAt of -1 plants no peak. The counts 63, 64 and 65 lie around a block of 64, while
        // 200, 300 and 1589 leave a tail behind the last full one.
        SInt32 count, peakAt;
        UInt16 peak, enough;
    };
    const Case cases[] = {
        {0, -1, 0, 64},      {1, 0, 9, 64},       {63, 62, 40, 64},     {64, 63, 63, 64},  {65, 64, 64, 64},
        {200, 199, 65535, 65535}, {256, 0, 70, 64}, {300, 131, 1000, 64}, {384, 383, 90, 64}, {384, 383, 50, 64},
        {1589, 1588, 30000, 65535}, {1589, -1, 0, 1},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        // The other values are drawn below the peak and below 64, so where enough is 64 the
        // planted peak is the only channel that can reach it.
        std::vector<UInt16> channels(static_cast<size_t>(c.count));
        // Everything else below the peak (and below 64).
        for (UInt16& v : channels) v = static_cast<UInt16>(rng() % (c.peak > 0 ? std::min<UInt16>(c.peak, 64) : 1));
        if (c.peakAt >= 0) channels[static_cast<size_t>(c.peakAt)] = c.peak;
        UInt16 highest = 0;
        for (UInt16 v : channels) highest = std::max(highest, v);
        const UInt16 got = FCSHighestChannel(channels.data(), c.count, c.enough);
        SCOPED_TRACE(testing::Message() << "count " << c.count << " peak " << c.peak << " at " << c.peakAt);
        // Below the limit the exact maximum is owed. Once it is reached the scan may stop early,
        // so any channel of at least enough will do.
        if (highest < c.enough) {
            EXPECT_EQ(got, highest);
        } else {
            EXPECT_GE(got, c.enough);
            // The answer must be a channel that really occurs, not for instance a combination of
            // several values that merely exceeds the limit.
            EXPECT_NE(std::find(channels.begin(), channels.end(), got), channels.end());
        }
    }
}

// Words of every length around the vector widths, the largest anywhere:
// integers or-ed then masked; reals the truncation of the largest above 0,
// NaN and negatives left out, 2^31 and above as 2^31. Asked to stop at
// enough, a scan answers at least enough exactly when the bits reach it,
// else the bits, every word copied.
TEST(FCSWordsUsedBits, WidthOfTheLargestIntegerOrRealAboveZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> reals;   // empty: integers
        std::vector<UInt32> ints;
        UInt32 mask, used;
    };
    // Integers are combined, not compared: 1, 2, 4 and 0x100 give 0x107, and 0x12345 | 3 = 0x12347
    // keeps 0x347 under the mask 0xFFF. Reals give the truncated maximum, so 3.9 gives 3 and 0.9
    // gives 0; their mask is 0 here and must have no effect.
    const Case cases[] = {
        {"no words", {}, {}, 0xFFFFFFFFu, 0},
        {"integers or-ed", {}, {1, 2, 4, 0x100}, 0xFFFFFFFFu, 0x107},
        {"integers masked", {}, {0x12345, 3}, 0xFFF, 0x347},
        {"reals truncated", {0.5f, 3.9f, 2.0f}, {}, 0, 3},
        {"reals all at or below 0", {-5.0f, 0.0f, -0.0f, 0.9f}, {}, 0, 0},
        {"NaN left out", {nan, 17.2f, -nan}, {}, 0, 17},
        {"NaN beside small reals", {2.5f, nan, 1.0f, -nan}, {}, 0, 2},
        {"2^31 and above", {1.0f, 3.0e9f}, {}, 0, 0x80000000u},
        {"infinity", {inf, 2.0f}, {}, 0, 0x80000000u},
    };
    for (const Case& c : cases) {
        const bool real = !c.reals.empty();
        for (SInt32 count : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 70}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << count << " words");
            // The case's words at the end of count, zeros before them (as
            // many as fit: the case is cut to count).
            std::vector<UInt32> words(static_cast<size_t>(count), 0);
            const size_t given = real ? c.reals.size() : c.ints.size();
            // Skips lengths too short for the case, as cutting off words would change the expected
            // result.
            if (given > words.size()) continue;
            for (size_t k = 0; k < given; ++k) {
                // Fills from the end: three words in a count of 8 go to places 5, 6 and 7. The
                // zeros before them change neither the or of integers nor the largest real.
                UInt32& w = words[words.size() - given + k];
                w = real ? std::bit_cast<UInt32>(c.reals[k]) : c.ints[k];
            }
            // Refers to words by reference, so the second call sees them reversed. It asks twice:
            // once for the full answer, and once with a copy and a limit of 16, where an early
            // stop is allowed.
            const auto check = [&]() {
                EXPECT_EQ(FCSWordsUsedBits(words.data(), count, real, c.mask), c.used);
                constexpr UInt32 kEnough = 16;
                // The copy starts with a pattern that no case contains, so a word left out is
                // noticed. It is compared only when the limit was not reached, because a scan that
                // stopped early need not have copied the rest.
                std::vector<UInt32> copy(words.size(), 0xDEADBEEFu);
                const UInt32 got = FCSWordsUsedBits(words.data(), count, real, c.mask, copy.data(), kEnough);
                EXPECT_EQ(got >= kEnough, c.used >= kEnough);
                if (got < kEnough) {
                    EXPECT_EQ(got, c.used);
                    EXPECT_EQ(copy, words);
                }
            };
            check();
            // The largest first rather than last: no lane is left out.
            std::reverse(words.begin(), words.end());
            check();
        }
    }
}

// The mask is the smallest 2^n - 1 that is not below range - 1: 1000 needs 999 and gives 1023,
// while 1025 needs 1024 and so gives 2047. A range of 1 leaves the single channel 0. Zero and
// negative ranges set no limit and keep all 32 bits.
TEST(FCSValueMask, SmallestPowerOfTwoNotBelowTheRangeMinusOne)
{
    EXPECT_EQ(FCSValueMask(1024), 1023u);
    EXPECT_EQ(FCSValueMask(1000), 1023u);
    EXPECT_EQ(FCSValueMask(1025), 2047u);
    EXPECT_EQ(FCSValueMask(1), 0u);
    EXPECT_EQ(FCSValueMask(0), 0xFFFFFFFFu);
    EXPECT_EQ(FCSValueMask(std::numeric_limits<SInt32>::min()), 0xFFFFFFFFu);
    EXPECT_EQ(FCSValueMask(std::numeric_limits<SInt32>::max()), 0x7FFFFFFFu);
}

}  // namespace
