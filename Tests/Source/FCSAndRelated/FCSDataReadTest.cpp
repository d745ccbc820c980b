// The reader's DATA side on small files written here: widths, byte orders,
// masks, packed bits, histograms, the system's text data files, short DATA,
// and the pool against one thread.
#include "Source/Data/FCSAndRelated/FCSStream.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <filesystem>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kNotEnoughEvents = "This file appears to be corrupt; there are not enough events";
const char* const kBitLength = "Qyntel can't read this FCS file: bit length > 32";
const char* const kInconsistentHeader = "This FCS file has inconsistent header information";

// Low byte first. The braces build a string of exactly two chars, so zero bytes stay in it:
// Le16(513) is 01 02 and Le16(7) is 07 00.
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
// Four bytes, lowest first; the cast to char drops the bits above each byte, so 0x00010005 becomes
// 05 00 01 00.
std::string Le32(UInt32 v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string LeDouble(double d)
{
    // The double's bit pattern goes out as two 32-bit halves, low half first, which gives the
    // eight bytes in little-endian order whatever the machine's own order is.
    const UInt64 u = std::bit_cast<UInt64>(d);
    return Le32(UInt32(u)) + Le32(UInt32(u >> 32));
}

// Keywords of a list-mode file: one entry per parameter of (bits, range).
KeywordPairs Keywords(const char* type, const char* byteOrder, int events,
                      const std::vector<std::pair<int, long long>>& parms)
{
    // The order of these entries matters to callers: $TOT is the fourth, and
    // DamagedSizesEndWithTheirOwnCodes overwrites it as keywords[3].
    KeywordPairs k = {{"$DATATYPE", type}, {"$MODE", "L"}, {"$PAR", std::to_string(parms.size())},
                      {"$TOT", std::to_string(events)}};
    // A null byteOrder leaves $BYTEORD out altogether, which is how the inference tests make the
    // reader work out the order from the values.
    if (byteOrder) k.push_back({"$BYTEORD", byteOrder});
    for (size_t i = 0; i < parms.size(); ++i) {
        // Keyword numbers start at 1 while GetParm() counts from 0, so parms[0] becomes $P1B,
        // $P1N, $P1R and $P1E and is read back with GetParm(0).
        const std::string p = "$P" + std::to_string(i + 1);
        k.push_back({p + "B", std::to_string(parms[i].first)});
        k.push_back({p + "N", "P" + std::to_string(i + 1)});
        k.push_back({p + "R", std::to_string(parms[i].second)});
        // "0,0" states a linear amplifier, so the expected channels follow from the values without
        // a log scale.
        k.push_back({p + "E", "0,0"});
    }
    return k;
}

// The fixture for the tests below. Read() writes bytes to a file in a scratch folder, opens a
// stream on it and parses it; Channels() and Shown() then look at the stream and at the notices.
// The task controller is a global that tests point at a pool on their own stack, so SetUp saves it
// and TearDown puts it back together with the preferences.
class FCSDataReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFCSWorkerFunctions();
        savedPool = gMPTaskController;
    }
    void TearDown() override
    {
        // Needed even though the tests that use a pool restore the pointer themselves: a failed
        // ASSERT leaves the test body early, and the global would go on pointing at a pool that no
        // longer exists.
        gMPTaskController = savedPool;
        prefs.Restore();
    }

    // Gives the record to write the setting into; the change lasts until Restore(), which TearDown
    // calls at the latest.
    PreferencesRecord* Prefs(UInt32 id) { return prefs.Set(id); }

    // Parses bytes written to a file, events included (for the sample when
    // one is given: the stream is then to be dropped before it).
    SInt16 Read(const std::string& bytes, const char* name = "d.fcs", FSample* sample = nullptr)
    {
        // The file is written anew under the given name, so a second Read() with the default name
        // replaces the file of the first.
        const std::string path = folder.File(name);
        WriteFileBytes(path, BytesOf(bytes));
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        // The stream of an earlier Read() is destroyed here, and the parameters reached through it
        // must not be used afterwards. Tests that compare two reads keep copies from Channels().
        stream = std::make_unique<FCSFileStream>(spec, sample);
        stream->Open();
        // The result code goes back unchecked, because many tests expect a particular error. The
        // stream stays in place after a failure so that its parameters can still be examined.
        return stream->Parse(true, 0, false);
    }
    SInt16 ReadFixture(const FCSFixture& f) { return Read(BuildFCS(f)); }

    std::vector<UInt16> Channels(SInt32 parm)
    {
        // A missing parameter or one without storage gives an empty vector, so a comparison with
        // expected values fails cleanly instead of reading through null. Otherwise one value per
        // event is copied, and the copy outlives the stream.
        GParameter* p = stream->GetParm(parm);
        std::vector<UInt16> out;
        if (p == nullptr || p->GetDataPtr() == nullptr) return out;
        out.assign(p->GetDataPtr(), p->GetDataPtr() + stream->GetNEvents());
        return out;
    }

    bool Shown(const char* prefix)
    {
        // rfind with position 0 matches at the start of the message alone, so a test can name the
        // opening words and leave out details that follow. Notices add up until the double is
        // reset, which is why loops over cases that look at them reset it first.
        for (const auto& n : TheNotificationDouble().notices)
            if (n.message.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // Declared before the stream, so it is destroyed after it: the stream is gone before the
    // folder holding its file.
    ScratchFolder folder;
    std::unique_ptr<FCSFileStream> stream;
    MPTaskController* savedPool = nullptr;
    ScopedAppPreferences prefs;
};

// One row of the table below. The test reads each expected list as a parameter's column, while
// data holds the values event by event, as they lie in the file.
struct FileCase {
    const char* what;
    const char* type;
    const char* byteOrder;
    std::vector<std::pair<int, long long>> parms;
    std::string data;   // two events
    std::vector<std::vector<UInt16>> expected;   // per parameter, per event
};

TEST_F(FCSDataReadTest, TypesWidthsAndByteOrdersDecodeToChannels)
{
    // Worked examples: 0x12345 in a range of 65536 keeps its low 16 bits and gives 0x2345, and
    // 0x00010005 in a range of 1024 gives 5. Floats are pinned instead, so 5000 gives 1023 and -1
    // gives 0; the double 12.75 is truncated to 12. The 24-bit row passes its length of 6 because
    // its bytes start with a zero, which would end a plain literal.
    const std::vector<FileCase> cases = {
        {"16 bits big-endian", "I", "4,3,2,1", {{16, 1024}, {16, 1024}},
         Be16(1) + Be16(1023) + Be16(258) + Be16(0), {{1, 258}, {1023, 0}}},
        {"16 bits little-endian", "I", "1,2", {{16, 1024}}, Le16(513) + Le16(7), {{513, 7}}},
        {"8 bits with $BYTEORD 1", "I", "1", {{8, 256}}, "\x05\xFA", {{5, 250}}},
        {"mixed 8/16/32 little-endian, 32 bits masked above $PnR", "I", "1,2,3,4",
         {{8, 256}, {16, 65536}, {32, 1024}},
         "\x07" + Le16(40000) + Le32(0x00010005) + "\x08" + Le16(1) + Le32(1023), {{7, 8}, {40000, 1}, {5, 1023}}},
        {"24-bit fields big-endian", "I", "4,3,2,1", {{24, 65536}}, std::string("\x00\x12\x34\x00\xFF\xFF", 6),
         {{0x1234, 0xFFFF}}},
        {"32 bits big-endian", "I", "4,3,2,1", {{32, 65536}}, Be32(65535) + Be32(0x12345), {{65535, 0x2345}}},
        {"float pins to the range, negatives to 0", "F", "4,3,2,1", {{32, 1024}},
         BeFloat(5000.f) + BeFloat(-1.f), {{1023, 0}}},
        {"float at or above 2^31 clamps to range - 1", "F", "4,3,2,1", {{32, 4096}},
         BeFloat(2147483648.f) + BeFloat(1e20f), {{4095, 4095}}},
        {"double", "D", "1,2,3,4", {{64, 1024}}, LeDouble(12.75) + LeDouble(2000.0), {{12, 1023}}},
        {"ASCII fixed width", "A", "4,3,2,1", {{4, 1024}}, "  12 999", {{12, 999}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the notices of the previous row, so that the check at the end of the loop speaks
        // for this row alone.
        TheNotificationDouble().Reset();
        FCSFixture f;
        f.keywords = Keywords(c.type, c.byteOrder, 2, c.parms);
        f.data = c.data;
        ASSERT_EQ(ReadFixture(f), 0);
        // Checked before the channels are compared, as Channels() copies as many values as the
        // stream says it has events.
        ASSERT_EQ(stream->GetNEvents(), 2);
        for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(Channels(SInt32(k)), c.expected[k]) << k;
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
    }
}

TEST_F(FCSDataReadTest, TenBitsInSixteenOnCXPSystemsAreMaskedWords)
{
    FCSFixture f;
    f.keywords = Keywords("I", "1,2", 2, {{10, 1024}});
    f.keywords.push_back({"$SYS", "CXP 2.2"});
    // Each 10-bit parameter lies in a full 16-bit word here, not packed. The range of 1024 keeps
    // the bits of 0x3FF: 0x4210 loses its bit 14 and gives 0x0210, the same as the second word,
    // which has no bit above the range.
    f.data = Le16(0x4210) + Le16(0x0210);
    ASSERT_EQ(ReadFixture(f), 0);
    // The flags above the range go; the channel is read pinned, not masked.
    EXPECT_EQ(Channels(0), (std::vector<UInt16>{0x0210, 0x0210}));
}

TEST_F(FCSDataReadTest, PackedBitsTakeExactlyTheirWidth)
{
    // 12 bits each, least significant first: 0xABC then 0x123 in 3 bytes.
    FCSFixture f;
    f.keywords = Keywords("I", "4,3,2,1", 2, {{12, 4096}});
    // The first value is BC plus the low four bits of 3A above it, 0xABC. The second is the high
    // four bits of 3A, 3, with 12 above them, 0x123. Two events of 12 bits thus use exactly three
    // bytes, and no event starts on a new byte of its own. The stated big-endian order does not
    // change this.
    f.data = "\xBC\x3A\x12";
    ASSERT_EQ(ReadFixture(f), 0);
    EXPECT_EQ(Channels(0), (std::vector<UInt16>{0xABC, 0x123}));
}

TEST_F(FCSDataReadTest, UnreadableWidthsAndPDP11OrderEndWithResultCodes)
{
    {
        FCSFixture f;
        // Unlike the 12-bit fields of the test before and the 24-bit ones of the table, an integer
        // of 20 bits is refused: the user sees the bit length notice and the caller gets
        // kFCSErrReported.
        f.keywords = Keywords("I", "4,3,2,1", 1, {{20, 1024}});
        f.data = "\x01\x02\x03";
        EXPECT_EQ(ReadFixture(f), kFCSErrReported);
        EXPECT_TRUE(Shown(kBitLength));
        // The parameter itself exists after the refusal, which is why it can be asked for its
        // data, but it has no channel storage.
        EXPECT_EQ(stream->GetParm(0)->GetDataPtr(), nullptr);
    }
    {
        FCSFixture f;
        // The order 3,4,1,2 swaps the 16-bit halves of a word and is neither big- nor
        // little-endian. It has a code of its own, so the caller can tell it from a bad width.
        f.keywords = Keywords("I", "3,4,1,2", 1, {{32, 1024}});
        f.data = Le32(1);
        EXPECT_EQ(ReadFixture(f), kFCSErrPDP11);
    }
}

TEST_F(FCSDataReadTest, DataShorterThanTotKeepsTheWholeEventsPresent)
{
    FCSFixture f;
    // $TOT promises 100 events of four bytes each. The data written below are 60 events and one
    // byte, 241 bytes, so 241 / 4 = 60 whole events remain.
    f.keywords = Keywords("I", "4,3,2,1", 100, {{16, 1024}, {16, 1024}});
    std::string data;
    for (int i = 0; i < 60; ++i) data += Be16(i) + Be16(1000 - i);
    data += "\x01";   // half a value: not an event
    f.data = data;
    // Short DATA is no error for the caller: the result is 0, the user is told by a notice, and
    // the event count is cut to what was there.
    ASSERT_EQ(ReadFixture(f), 0);
    EXPECT_TRUE(Shown(kNotEnoughEvents));
    ASSERT_EQ(stream->GetNEvents(), 60);
    // The last values show that the cut came after event 59 in both columns and that the stray
    // byte shifted nothing.
    const auto c0 = Channels(0), c1 = Channels(1);
    EXPECT_EQ(c0.back(), 59);
    EXPECT_EQ(c1.back(), 1000 - 59);
}

TEST_F(FCSDataReadTest, ByteOrderIsInferredWithoutByteOrd)
{
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "big" : "little");
        FCSFixture f;
        f.keywords = Keywords("I", nullptr, 3, {{16, 1024}});
        // With the bytes swapped, 1 reads as 256 and would still fit the range of 1024, but 500
        // reads as 62465 and 1022 as 65027. The last two values therefore leave one order that
        // stays below $P1R.
        f.data = big ? Be16(1) + Be16(500) + Be16(1022) : Le16(1) + Le16(500) + Le16(1022);
        ASSERT_EQ(ReadFixture(f), 0);
        EXPECT_EQ(stream->GetByteOrder(), big ? orderBigEndian : orderLittleEndian);
        EXPECT_EQ(Channels(0), (std::vector<UInt16>{1, 500, 1022}));
    }
}

TEST_F(FCSDataReadTest, UncorrelatedHistogramBecomesEvents)
{
    FCSFixture f;
    // In mode U the DATA holds counts per channel instead of events: $P1R gives the number of
    // channels and $P1B the width of a count. $TOT is 0, so the number of events has to come from
    // the counts.
    f.keywords = {{"$DATATYPE", "I"}, {"$MODE", "U"}, {"$PAR", "1"}, {"$TOT", "0"}, {"$BYTEORD", "4,3,2,1"},
                  {"$P1B", "16"},     {"$P1R", "2"},   {"$P1N", "FL1"}};
    // Channel 0 was counted three times and channel 1 twice, which makes 3 + 2 = 5 events with the
    // values 0, 0, 0, 1, 1.
    f.data = Be16(3) + Be16(2);
    ASSERT_EQ(ReadFixture(f), 0);
    EXPECT_EQ(stream->GetNEvents(), 5);
    EXPECT_EQ(Channels(0), (std::vector<UInt16>{0, 0, 0, 1, 1}));

    // Counts beyond the DATA segment are refused, not read past it.
    FCSFixture bad = f;
    // Entry 6 of the list above is $P1R. Four channels of 16 bits need 8 bytes, but the DATA still
    // has 4.
    bad.keywords[6] = {"$P1R", "4"};
    EXPECT_EQ(ReadFixture(bad), kFCSErrBadStructure);
}

TEST_F(FCSDataReadTest, TextDataFilesSkipBlankLinesAndReadTheLastLine)
{
    // The 5 is the number of keyword lines that follow it, then come the events, one per line with
    // tabs between the values. An empty line and a line of blanks lie between events, and the last
    // line has no line end; neither may change the count of 3.
    const std::string text = "QYTEXTDATA\n5\n$PAR\t2\n$TOT\t3\n$P1N\tA\n$P2N\tB\n$P1R\t1024\n"
                             "1\t2\n\n3\t4\n   \n5\t6";
    ASSERT_EQ(Read(text, "t.txt"), 0);
    ASSERT_EQ(stream->GetNEvents(), 3);
    EXPECT_EQ(Channels(0), (std::vector<UInt16>{1, 3, 5}));
    EXPECT_EQ(Channels(1), (std::vector<UInt16>{2, 4, 6}));
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // A $TOT beyond the lines present is cut to them before storage is made.
    std::string hostile = text;
    // The 6 characters replaced are the keyword, the tab and the digit. Storage for 900,000,000
    // events would be far larger than the file, so the count has to come from the lines present.
    hostile.replace(hostile.find("$TOT\t3"), 6, "$TOT\t900000000");
    ASSERT_EQ(Read(hostile, "t2.txt"), 0);
    EXPECT_TRUE(Shown(kNotEnoughEvents));
    ASSERT_EQ(stream->GetNEvents(), 3);
    EXPECT_EQ(Channels(1), (std::vector<UInt16>{2, 4, 6}));
}

TEST_F(FCSDataReadTest, RealDataFilesSkipBlankLinesAndReadTheLastLine)
{
    const std::string text = "QYREALDATA\r0\t0\r1.5\t2\r\r100.25\t4000\r7\t8";
    ASSERT_EQ(Read(text, "r.txt"), 0);
    ASSERT_EQ(stream->GetNEvents(), 3);
    // Without a sample the values keep their linear scale: truncated.
    EXPECT_EQ(Channels(0), (std::vector<UInt16>{1, 100, 7}));
    EXPECT_EQ(Channels(1), (std::vector<UInt16>{2, 4000, 8}));
}

TEST_F(FCSDataReadTest, ReadingOnThePoolEqualsReadingOnOneThread)
{
    // 64 KB buffers of 1024 events: eight pieces in flight.
    Prefs(QY_FCSFileBufferSize)->QY_FCSFileBufferSize = 10;
    const int events = 8000, parms = 16;
    std::vector<std::pair<int, long long>> spec;
    // Even parameters are 16 bits wide and odd ones 32, so an event takes 8 * 2 + 8 * 4 = 48 bytes
    // and the DATA 384,000. The odd ones have a range of 2^20, more than a 16-bit channel can
    // hold, so the conversion of wide values is compared as well.
    for (int k = 0; k < parms; ++k) spec.push_back({k % 2 ? 32 : 16, k % 2 ? 1 << 20 : 65536});
    FCSFixture f;
    f.keywords = Keywords("I", "4,3,2,1", events, spec);
    // A fixed seed gives the same bytes on each run, so a difference between the two reads can be
    // reproduced.
    std::mt19937 rng(3);
    for (int e = 0; e < events; ++e)
        for (int k = 0; k < parms; ++k) f.data += k % 2 ? Be32(rng()) : Be16(rng() & 0xFFFF);
    const std::string bytes = BuildFCS(f);

    // Without a controller the stream reads on the calling thread, and that result is the
    // reference for the pooled read.
    gMPTaskController = nullptr;
    ASSERT_EQ(Read(bytes, "one.fcs"), 0);
    // Copies, since the second Read() destroys the stream that owns these channels.
    std::vector<std::vector<UInt16>> serial;
    for (int k = 0; k < parms; ++k) serial.push_back(Channels(k));

    MPTaskController pool(true);
    gMPTaskController = &pool;
    // The same bytes again. Pieces may finish in a different order on the pool, but each must land
    // at its own events, so the columns have to be equal value for value.
    ASSERT_EQ(Read(bytes, "pool.fcs"), 0);
    ASSERT_EQ(stream->GetNEvents(), events);
    for (int k = 0; k < parms; ++k) EXPECT_EQ(Channels(k), serial[size_t(k)]) << k;
    // The global must stop pointing at the pool before the pool goes out of scope at the end of
    // the test.
    gMPTaskController = savedPool;
}

TEST_F(FCSDataReadTest, NoRoomForOneBufferEndsWith114AndNoEvents)
{
    FCSFixture f;
    // 32-bit values: the channels take half the DATA's bytes, a buffer
    // (at most the DATA's size) the whole.
    f.keywords = Keywords("I", "4,3,2,1", 393216, {{32, 1024}});
    f.data = std::string(393216 * 4, '\x01');
    // The steps of Read() are written out here because the memory limit has to be set between
    // Open() and Parse(). Building the file and opening it would otherwise run under the limit
    // too.
    const std::string path = folder.File("big.fcs");
    WriteFileBytes(path, BytesOf(BuildFCS(f)));
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    stream = std::make_unique<FCSFileStream>(spec, nullptr);
    stream->Open();
    // Room for the channels (768 KB), not for a buffer of 1,536 KB; none
    // kept from an earlier read either.
    FCSStream::ReleaseKeptReadBuffers();
    // The limit lies 1,048,576 bytes above what is allocated now. The channels take 393216 * 2 =
    // 786,432 of them, which leaves 262,144, too little for a buffer of 1,572,864.
    SetAllocationLimitForTesting(PlatformAllocatedBytes() + (1 << 20));
    const SInt16 result = stream->Parse(true, 0, false);
    // Lifted directly after the parse, before any check runs, so that the checks and the tests
    // that follow can allocate again.
    SetAllocationLimitForTesting(-1);
    EXPECT_EQ(result, 114);
    EXPECT_TRUE(Shown("Not enough memory!"));
    // The channels did fit and had been allowed for, yet none remain: a read that ends with 114
    // must not leave storage that looks like events.
    EXPECT_EQ(stream->GetParm(0)->GetDataPtr(), nullptr);
}

// Stands in for the compensation worker: counts each event it is given and
// checks that its piece was decoded first.
struct CompensationProbe {
    // Pieces are compensated on several threads at once, so each event's count and the count of
    // mismatches are atomic. The vector cannot grow, because atomics cannot be moved; the test
    // makes it with its full size.
    std::vector<std::atomic<int>> hits;
    std::atomic<int> notDecoded{0};
    // The channel each event should have in the first linked parameter. It is filled before the
    // read starts and is read but not changed by the workers.
    std::vector<UInt16> expected;
};
// Worker functions are plain function pointers with a fixed signature, so the probe reaches them
// through this global. It must be set before a read that calls ProbeCompensate, and the probe must
// outlive that read.
CompensationProbe* gProbe = nullptr;

bool ProbeCompensate(void* record, MPProgress&, SInt32)
{
    auto* comp = static_cast<MP_CompData*>(record);
    // The first linked parameter stands for the whole piece. at() throws if nothing was linked, so
    // a worker that starts before the linking shows up.
    const UInt16* channels = TheReadCompensationDouble().linked.at(0)->GetDataPtr();
    // fLastEvent belongs to the piece, hence the <=. Two neighbouring pieces must not share an
    // event, or its count would reach 2.
    for (SInt32 j = comp->fFirstEvent; j <= comp->fLastEvent; ++j) {
        gProbe->hits[size_t(j)]++;
        // A value that differs means that the piece was handed over before its channels were
        // written. In the test below the expected values repeat every 1024 events, so storage not
        // yet filled differs from nearly all of them.
        if (channels[j] != gProbe->expected[size_t(j)]) gProbe->notDecoded++;
    }
    return true;
}

TEST_F(FCSDataReadTest, EachDecodedPieceIsCompensatedOnceWhileLaterPiecesAreRead)
{
    // 8 two-byte parameters in 64 KB buffers: 4096 events per piece, 10 pieces.
    Prefs(QY_FCSFileBufferSize)->QY_FCSFileBufferSize = 10;
    const int events = 40000, parms = 8;
    FCSFixture f;
    // Eight values of two bytes make 16 bytes an event, and 65536 / 16 = 4096 events fill a
    // buffer. Nine full pieces cover 36,864 events and the tenth holds the remaining 3,136.
    f.keywords = Keywords("I", "4,3,2,1", events, std::vector<std::pair<int, long long>>(parms, {16, 1024}));
    CompensationProbe probe;
    // A whole new vector is moved in, which takes over its storage and does not move the atomics
    // one by one. Its size must cover the highest event index the workers will see.
    probe.hits = std::vector<std::atomic<int>>(events);
    for (int e = 0; e < events; ++e) {
        probe.expected.push_back(UInt16(e % 1024));
        for (int k = 0; k < parms; ++k) f.data += Be16(e % 1024);
    }
    // Set before the worker is registered and before anything is read, since ProbeCompensate uses
    // it without a check for null.
    gProbe = &probe;
    ReadCompensationDouble& comp = TheReadCompensationDouble();
    comp.compensated = true;
    ScopedService<ReadCompensationService> readCompensationSwap(&comp);
    // Registering returns the function that was there before, which is kept to be put back after
    // the parse.
    MPWorkerFunction savedFn = MPRegisterWorkerFunction(kMP_Compensate, &ProbeCompensate);
    MPTaskController pool(true);
    gMPTaskController = &pool;

    // Workspace, sample and stream are declared in this order because they are destroyed in
    // reverse: the stream goes first, then the sample it reads for, then the workspace.
    FWorkspace workspace;
    FSample sample(&workspace);
    const std::string path = folder.File("comp.fcs");
    WriteFileBytes(path, BytesOf(BuildFCS(f)));
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FCSFileStream s(spec, &sample);
    s.Open();
    const SInt16 result = s.Parse(true, 0, false);

    // The worker function and the controller are restored before the first ASSERT, so a failed
    // read cannot leave the probe registered for later tests.
    MPRegisterWorkerFunction(kMP_Compensate, savedFn);
    gMPTaskController = savedPool;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(comp.prepared, 1);
    // The read asks for one slot per processor and five more. A change in how many pieces the
    // reader keeps in flight shows up here.
    EXPECT_EQ(comp.slotsAsked, pool.GetProcessorCount() + 5);
    EXPECT_EQ(comp.releases, 1);
    EXPECT_EQ(comp.setCompensated, 1);
    EXPECT_EQ(comp.clears, 1);   // Parse keeps no links
    // Counts the events that were hit exactly once. An event left out and an event compensated
    // twice both lower the sum, so equality with events rules out gaps and overlaps between
    // pieces.
    int once = 0;
    for (const auto& h : probe.hits) once += h == 1;
    EXPECT_EQ(once, events);
    EXPECT_EQ(probe.notDecoded, 0);
    // The probe is about to go out of scope, so the global must not keep its address.
    gProbe = nullptr;
}

TEST_F(FCSDataReadTest, CompensationThatCannotBeSetUpLeavesThePlainRead)
{
    FCSFixture f;
    f.keywords = Keywords("I", "4,3,2,1", 2, {{16, 1024}});
    f.data = Be16(3) + Be16(4);
    ReadCompensationDouble& comp = TheReadCompensationDouble();
    // Round 0 makes the preparation throw; round 1 lets it succeed but answers that a parameter
    // has no match. In both, the caller must get the plain channels and a result of 0.
    for (int failure = 0; failure < 2; ++failure) {
        SCOPED_TRACE(failure == 0 ? "set-up throws" : "a parameter has no match");
        TheNotificationDouble().Reset();
        // Clears the double's counters as well as its settings, so the checks on setCompensated
        // and clears count this round alone. The settings have to follow it.
        comp.Reset();
        comp.compensated = true;
        comp.failPrepare = failure == 0;
        comp.linkAnswer = failure != 0 ? false : true;
        ScopedService<ReadCompensationService> readCompensationSwap(&comp);
        // The probe is registered although no gProbe is set up here: this test relies on
        // compensation being given up before a worker is called.
        MPWorkerFunction savedFn = MPRegisterWorkerFunction(kMP_Compensate, &ProbeCompensate);
        MPTaskController pool(true);
        gMPTaskController = &pool;
        FWorkspace workspace;
        FSample sample(&workspace);
        const std::string path = folder.File("nocomp.fcs");
        WriteFileBytes(path, BytesOf(BuildFCS(f)));
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        FCSFileStream s(spec, &sample);
        s.Open();
        const SInt16 result = s.Parse(true, 0, false);
        MPRegisterWorkerFunction(kMP_Compensate, savedFn);
        gMPTaskController = savedPool;
        EXPECT_EQ(result, 0);
        // The sample must not be marked as compensated, since its channels 3 and 4 are the values
        // of the file.
        EXPECT_EQ(comp.setCompensated, 0);
        EXPECT_EQ(std::vector<UInt16>(s.GetParm(0)->GetDataPtr(), s.GetParm(0)->GetDataPtr() + 2),
                  (std::vector<UInt16>{3, 4}));
        // In the second round the linking had begun, so the links must be cleared once and the
        // user is told about the matrix. For a set-up that throws, neither is checked.
        if (failure == 1) {
            EXPECT_TRUE(Shown("The compensation matrix specified by the data file is badly-formatted"));
            EXPECT_EQ(comp.clears, 1);
        }
    }
}

TEST_F(FCSDataReadTest, DataOnlyReadFillsTheCallersParameters)
{
    // A raw data file: "DATA", then 16-bit values without a stated byte order.
    const std::string path = folder.File("raw.dat");
    // After the four letters come six bytes and no description at all. Read the other way round,
    // 1000 would be 59395 and 500 would be 62465, both beyond the range of 1024 set below.
    WriteFileBytes(path, BytesOf("DATA" + Be16(1) + Be16(1000) + Be16(500)));
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    stream = std::make_unique<FCSFileStream>(spec, nullptr);
    stream->Open();
    // This parameter lives on the test's stack while stream is a member of the fixture and
    // outlives it. The stream may fill it but must not keep or delete it, which the last check of
    // the test confirms.
    GParameter parm(static_cast<FSample*>(nullptr));
    // With no TEXT in the file, width and range have to be set by the caller before the read.
    parm.SetDataLength(16);
    parm.SetDataRange(1024);
    TSArray<GParameter*> parms;
    parms[0] = &parm;
    // Three events of one parameter, matching the six bytes after the tag.
    ASSERT_EQ(stream->ParseDataOnly(3, 1, parms, 0, false), 0);
    ASSERT_NE(parm.GetDataPtr(), nullptr);
    EXPECT_EQ(std::vector<UInt16>(parm.GetDataPtr(), parm.GetDataPtr() + 3), (std::vector<UInt16>{1, 1000, 500}));
    // The caller keeps its parameters.
    EXPECT_EQ(stream->GetParm(0), nullptr);
}

// ---- damaged descriptions ----------------------------------------------------------------------

// Two data sets of a CXP system: the first one 16-bit, the second one
// 32-bit, each with its offsets counted from its own start.
std::string TwoDataSets(FCSFixture first, const FCSFixture& second)
{
    first.keywords.push_back({"$SYS", "CXP 2.2"});
    // A placeholder of ten digits. The offset of the second set is the size of the first, which is
    // not known until the first is built, and writing it in must not change that size.
    first.keywords.push_back({"$NEXTDATA", "0000000000"});
    std::string one = BuildFCS(first);
    char next[16];
    std::snprintf(next, sizeof next, "%010zu", one.size());
    // The value is padded to ten digits to fit the placeholder exactly, so the offsets BuildFCS
    // put into the HEADER stay right. The first run of ten zeros is taken, so none may come before
    // $NEXTDATA.
    one.replace(one.find("0000000000"), 10, next);
    return one + BuildFCS(second);
}

TEST_F(FCSDataReadTest, DamagedSecondDataSetFallsBackToTheFirst)
{
    FCSFixture first;
    first.version = "FCS2.0";
    first.keywords = Keywords("I", "4,3,2,1", 2, {{16, 1024}, {16, 1024}});
    // Two events of two parameters: the first column is 1, 3 and the second 2, 4. These values,
    // and the width of 16, tell a fallback from a read of the second set.
    first.data = Be16(1) + Be16(2) + Be16(3) + Be16(4);
    struct Case {
        const char* what;
        KeywordPairs damage;   // replacing the second set's own, or added first
        bool dataFromText;     // HEADER DATA offsets 0, so the damaged keywords count
    };
    // The first row has no damage and shows that the second set is the one normally read. The
    // others each spoil one thing in its description, and the reader must go back to the first
    // set.
    const Case cases[] = {
        {"sound", {}, false},
        {"unknown $DATATYPE", {{"$DATATYPE", "X"}}, false},
        {"PDP-11 byte order", {{"$BYTEORD", "3,4,1,2"}}, false},
        {"$ENDDATA beyond the file", {{"$BEGINDATA", "100"}, {"$ENDDATA", "99999"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        FCSFixture second;
        second.keywords = Keywords("I", "1,2,3,4", 2, {{32, 1048576}, {32, 1048576}});
        for (const auto& [key, value] : c.damage) {
            // A keyword the set already has is changed in place, so it does not occur twice; one
            // it lacks goes to the front of the list.
            auto at = std::find_if(second.keywords.begin(), second.keywords.end(),
                                   [&](const auto& kv) { return kv.first == key; });
            if (at != second.keywords.end())
                at->second = value;
            else
                second.keywords.insert(second.keywords.begin(), {key, value});
        }
        // The range 1048576 is 2^20, so the bits above it are dropped: 0x01000011 gives 0x11 and
        // 0x01000033 gives 0x33. The values are little-endian, unlike those of the first set.
        second.data = Le32(0x01000011) + Le32(0x02000022) + Le32(0x01000033) + Le32(0x02000044);
        if (c.dataFromText) second.dataBegin = second.dataEnd = 0;
        ASSERT_EQ(Read(TwoDataSets(first, second)), 0);
        ASSERT_EQ(stream->GetNParms(), 2);
        ASSERT_EQ(stream->GetNEvents(), 2);
        SString corrected;
        // The header holds this keyword once the second set has been taken. After a fallback it
        // must be empty, or the header would describe a set whose data were not read.
        stream->GetFCSHeader(false)->GetKeywordValue("QY_CXPCorrection", corrected);
        if (c.damage.empty()) {
            EXPECT_EQ(stream->GetParmBits(0), 32);
            EXPECT_EQ(Channels(0), (std::vector<UInt16>{0x11, 0x33}));
            EXPECT_EQ(Str(corrected), "Yes");
            EXPECT_TRUE(TheNotificationDouble().notices.empty());
            continue;
        }
        // The first set, whole: its own description and its own DATA.
        EXPECT_EQ(stream->GetParmBits(0), 16);
        EXPECT_EQ(Channels(0), (std::vector<UInt16>{1, 3}));
        EXPECT_EQ(Channels(1), (std::vector<UInt16>{2, 4}));
        EXPECT_TRUE(corrected.IsEmpty());
        EXPECT_TRUE(Shown(kInconsistentHeader));
    }
}

TEST_F(FCSDataReadTest, FloatParametersWithoutBitsOrRangeAreReadAsFloats)
{
    struct Case {
        const char* what;
        const char* bits;    // null: no $P1B
        const char* range;   // null: no $P1R
        UInt32 wantRange;
    };
    // A width or range that is absent and one that is 0 are treated alike: the width becomes 32
    // and the range kFCSFloatDefaultRange. A value that is present and not 0 is kept.
    const Case cases[] = {
        {"$PnB 0", "0", "1024", 1024},
        {"no $PnB", nullptr, "1024", 1024},
        {"no $PnR", "32", nullptr, kFCSFloatDefaultRange},
        {"neither", nullptr, nullptr, kFCSFloatDefaultRange},
        {"$PnB 0 and $PnR 0", "0", "0", kFCSFloatDefaultRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        TheFailedCheckDouble().reports.clear();
        FCSFixture f;
        // A time parameter: its step is applied while the TEXT is read.
        f.keywords = {{"$DATATYPE", "F"}, {"$MODE", "L"}, {"$PAR", "2"}, {"$TOT", "3"}, {"$BYTEORD", "4,3,2,1"},
                      {"$TIMESTEP", "0.01"}, {"$P1N", "Time"}, {"$P2N", "FL2"}, {"$P2B", "32"}, {"$P2R", "1024"}};
        // The second parameter is complete in each case. If the width of the first were taken as
        // 0, the second column would be read from the wrong bytes, so its values are checked too.
        if (c.bits) f.keywords.push_back({"$P1B", c.bits});
        if (c.range) f.keywords.push_back({"$P1R", c.range});
        for (float v : {1.f, 20.f, 300.f}) f.data += BeFloat(v) + BeFloat(v + 1);
        ASSERT_EQ(ReadFixture(f), 0);
        ASSERT_EQ(stream->GetNEvents(), 3);
        GParameter* p = stream->GetParm(0);
        EXPECT_EQ(p->GetDataLength(), 32);
        EXPECT_EQ(p->GetDataRange(false), c.wantRange);
        EXPECT_EQ(Channels(0), (std::vector<UInt16>{1, 20, 300}));
        EXPECT_EQ(Channels(1), (std::vector<UInt16>{2, 21, 301}));
        // Each row lacks something or has a 0, so the user is told in each, but the read still
        // succeeds and no internal check fails.
        EXPECT_TRUE(Shown(kInconsistentHeader));
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());

        // The TEXT alone describes the parameter the same way.
        FSSpec spec = folder.Spec("d.fcs");
        stream = std::make_unique<FCSFileStream>(spec, nullptr);
        stream->Open();
        ASSERT_EQ(stream->Parse(false, 0, false), 0);
        EXPECT_EQ(stream->GetParm(0)->GetDataRange(false), c.wantRange);
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    }
}

TEST_F(FCSDataReadTest, DamagedSizesEndWithTheirOwnCodes)
{
    {
        SCOPED_TRACE("$PnB 0 on integers is an inconsistent header, not a long bit length");
        FCSFixture f;
        f.keywords = Keywords("I", "4,3,2,1", 1, {{0, 1024}});
        f.data = Be16(1);
        // Refused integers share this code with the unreadable bit length, so the two are told
        // apart by the notice that was shown.
        EXPECT_EQ(ReadFixture(f), kFCSErrReported);
        EXPECT_TRUE(Shown(kInconsistentHeader));
        EXPECT_FALSE(Shown(kBitLength));
    }
    {
        SCOPED_TRACE("DATA end before DATA begin");
        // Both a $TOT of 0 and one that promises events must end with kFCSErrNoData, so the answer
        // does not depend on the stated count.
        for (const char* tot : {"0", "5"}) {
            TheNotificationDouble().Reset();
            FCSFixture f;
            f.keywords = Keywords("I", "4,3,2,1", 0, {{16, 1024}});
            f.keywords[3].second = tot;
            f.data = Be16(1) + Be16(2);
            std::string bytes = BuildFCS(f);
            // An FCS HEADER holds the DATA begin in the 8 characters at 26 and the DATA end in the
            // 8 at 34. The end is inclusive, so begin - 1 describes an empty segment; the field is
            // replaced by one of equal width and nothing else moves.
            const long begin = std::stol(bytes.substr(26, 8));
            bytes.replace(34, 8, FCSHeaderField(begin - 1));
            EXPECT_EQ(Read(bytes), kFCSErrNoData) << tot;
        }
    }
    {
        SCOPED_TRACE("float events without $TOT count 4 bytes a value, not $PnB");
        TheNotificationDouble().Reset();
        FCSFixture f;
        // $TOT is 0 here, so the events are counted from the 8 bytes of DATA. At 4 bytes a float
        // that is 2 events; at the stated 16 bits it would be 4.
        f.keywords = Keywords("F", "4,3,2,1", 0, {{16, 1024}});
        f.data = BeFloat(7.f) + BeFloat(9.f);
        ASSERT_EQ(ReadFixture(f), 0);
        EXPECT_EQ(stream->GetNEvents(), 2);
        EXPECT_EQ(Channels(0), (std::vector<UInt16>{7, 9}));
        EXPECT_FALSE(Shown(kNotEnoughEvents));
    }
}

TEST_F(FCSDataReadTest, ByteOrderInferenceProbesEveryWideParameter)
{
    struct Case {
        const char* what;
        bool big;
        bool zeroTime;     // the last 2-byte parameter is 0 throughout
        bool undecided;    // every value reads the same both ways
    };
    const Case cases[] = {
        {"big-endian, time 0", true, true, false},
        {"little-endian, time 0", false, true, false},
        {"big-endian, time running", true, false, false},
        {"nothing decides", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        FCSFixture f;
        // Two-byte parameters on both sides of a one-byte one, so an event has 5 bytes and the
        // wide values do not all lie at even offsets. Probing must step by whole events and look
        // at each wide column.
        f.keywords = Keywords("I", nullptr, 3, {{16, 1024}, {8, 256}, {16, 1024}});
        // Swapped, 3 reads as 768 and still fits the range of 1024; 700 reads as 48130 and 1022 as
        // 65027. The first event alone decides nothing.
        const unsigned fl[] = {3, 700, 1022};
        for (int e = 0; e < 3; ++e) {
            // In the undecided case both wide columns are 0, which reads the same either way. The
            // reader then takes little-endian and tells the user, while the decided cases must
            // show no such notice.
            const unsigned v = c.undecided ? 0 : fl[e];
            const unsigned t = c.zeroTime ? 0 : 10 + unsigned(e);
            f.data += (c.big ? Be16(v) : Le16(v)) + "\x05" + (c.big ? Be16(t) : Le16(t));
        }
        ASSERT_EQ(ReadFixture(f), 0);
        EXPECT_EQ(stream->GetByteOrder(), c.big ? orderBigEndian : orderLittleEndian);
        if (!c.undecided) {
            EXPECT_EQ(Channels(0), (std::vector<UInt16>{3, 700, 1022}));
        }
        EXPECT_EQ(Shown(kInconsistentHeader), c.undecided);
    }
}

// The fuzz seeds (damaged on purpose) end in a result code or a read, never
// in a failed internal check.
TEST_F(FCSDataReadTest, FuzzSeedsEndInACodeOrAReadWithoutFailedChecks)
{
    const std::string dir = SourceDir() + "/Tests/Data/FuzzSeeds/fcs";
    if (!std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("seed folder " << dir);
    SInt32 seeds = 0, twoSets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        TheFailedCheckDouble().reports.clear();
        const SInt16 result = Read(FCSRealFiles::ReadFile(entry.path()));
        // A damaged file may still be read, may be refused with a notice, or may end with one of
        // the codes 4000 to 4012. Any other value means that an error came out untranslated.
        EXPECT_TRUE(result == 0 || result == kFCSErrReported || (result >= 4000 && result <= 4012)) << result;
        EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
        // A result of 0 with events is a promise that each parameter has storage, so callers need
        // not test for null.
        if (result == 0 && stream->GetNEvents() > 0) {
            for (SInt32 k = 0; k < stream->GetNParms(); ++k) EXPECT_NE(stream->GetParm(k)->GetDataPtr(), nullptr);
        }
        ++seeds;
        twoSets += name.rfind("two_sets", 0) == 0 ? 1 : 0;
    }
    // Lower bounds on the files seen, so the test cannot pass on a folder that was emptied or
    // whose names have changed.
    EXPECT_GE(seeds, 10);
    EXPECT_GE(twoSets, 5);
}

// ---- real files ------------------------------------------------------------------------------


// The channel the reader must give a value of the reference, from the
// parameter's own conversion settings.
UInt16 ExpectedChannel(GParameter* p, UInt8 dataType, SInt32 width, double value)
{
    // A positive shift moves the value to the right, a negative one to the left. The channel is
    // worked out again here from the parameter's settings, so the test does not depend on the
    // decoder's own path.
    const SInt32 shift = p->Get32BitShift();
    // Channels have 16 bits, so a wider range is cut to 65536 and the highest pinned channel is
    // 65535.
    const double range = std::min<double>(p->GetDataRange(false), 65536.0);
    if (dataType == kFCSDataTypeFloat) {
        const float x = static_cast<float>(value);
        if (p->GetLogConversion() == kConvertOnScale) return static_cast<UInt16>(p->ScaleToChannel(x, true));
        // Written as a negation so that a NaN, for which every comparison is false, gives 0 like
        // zero and the negative values do.
        if (!(x > 0)) return 0;
        // Must come before the conversion to SInt32 below, which is undefined for values of 2^31
        // and above.
        if (x >= 2147483648.0f) return static_cast<UInt16>(range - 1);
        UInt64 v = static_cast<UInt64>(static_cast<SInt32>(x));
        // A shift as wide as the word is answered with 0 rather than carried out. The value is
        // shifted first and pinned to range - 1 afterwards: 5000 with no shift and a range of 1024
        // gives 1023.
        v = shift >= 0 ? (shift >= 32 ? 0 : v >> shift) : v << -shift;
        return static_cast<UInt16>(std::min<double>(double(v), range - 1));
    }
    const UInt32 v = static_cast<UInt32>(value);
    // One- and two-byte values are taken as they are, without shift or scale; the reference value
    // is expected to be masked by its range already.
    if (width <= 2) return static_cast<UInt16>(v);
    // With a table the value passes through a float first, as the expected rounding demands: above
    // 2^24 a float cannot hold each integer, so 16777217 becomes 16777216.
    if (p->GetLogConversion() == kConvertOnScale)
        return static_cast<UInt16>(p->ScaleToChannel(p->HasPCETable() ? double(float(v)) : double(v), true));
    // Integers are shifted but not pinned: 14,950,007 with a shift of 12 gives 3649.
    return static_cast<UInt16>(shift >= 32 ? 0 : shift >= 0 ? v >> shift : v << -shift);
}

// 32-bit words of a range of 2^32 keep their top bit: 2,743 words of this
// file have it set, on linear and on log-scale parameters.
// Wide linear columns whose stated range (2^24) lies far above their values
// would fall into a few channels: they are read with no more shift than
// their largest value needs (time to 15 bits, others to 12), in every wide
// type and byte order; a column that uses its channels keeps its shift; the
// time's step per channel follows its shift.
TEST_F(FCSDataReadTest, WideLinearColumnsFarBelowTheirRangeAreNotCollapsed)
{
    struct Case {
        const char* what;
        const char* type;
        const char* byteOrder;
        int bits;
    };
    const Case kCases[] = {
        {"32-bit integers, little-endian", "I", "1,2,3,4", 32},
        {"32-bit integers, big-endian", "I", "4,3,2,1", 32},
        {"24-bit integers", "I", "1,2,3", 24},
        {"reals", "F", "1,2,3,4", 32},
        {"doubles", "D", "1,2,3,4", 64},
    };
    constexpr int kEvents = 300;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FWorkspace workspace;
        FSample sample(&workspace);
        FCSFixture f;
        // A range of 2^24 would normally cost a shift of 9 for the time and 12 for the others.
        // Widths up to 84 would then all fall into channel 0.
        f.keywords = Keywords(c.type, c.byteOrder, kEvents, {{c.bits, 16777216}, {c.bits, 16777216}, {c.bits, 16777216}});
        for (auto& [k, v] : f.keywords) {
            if (k == "$P1N") v = "Time";
            if (k == "$P2N") v = "FSC-W";
            if (k == "$P3N") v = "FSC-A";
        }
        f.keywords.push_back({"$TIMESTEP", "0.5"});
        auto put = [&](UInt32 v) {
            std::string b;
            if (c.bits == 64) {
                b = LeDouble(double(v));
            } else if (std::string(c.type) == "F") {
                b = Le32(std::bit_cast<UInt32>(float(v)));
            } else {
                // The low bytes are cut to the field's width, three for 24 bits, and turned round
                // for big-endian. The values stay below 2^24, so a float holds them exactly and
                // one expected value serves each type.
                b = Le32(v).substr(0, size_t(c.bits / 8));
                if (std::string(c.byteOrder) == "4,3,2,1") std::reverse(b.begin(), b.end());
            }
            f.data += b;
        };
        for (UInt32 e = 0; e < kEvents; ++e) {
            put(e * 3);              // time: up to 897 ticks
            put(5 + e % 80);         // widths 5 .. 84
            put(e * 50000 + 7);      // areas up to 14,950,007: in use
        }
        const std::string path = folder.File("wide.fcs");
        WriteFileBytes(path, BytesOf(BuildFCS(f)));
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        FCSFileStream s(spec, &sample);
        s.Open();
        ASSERT_EQ(s.Parse(true, 0, false), 0);
        const UInt16* time = s.GetParm(0)->GetDataPtr();
        const UInt16* width = s.GetParm(1)->GetDataPtr();
        const UInt16* area = s.GetParm(2)->GetDataPtr();
        SInt32 wrong = 0;
        // Mismatches are counted rather than reported one by one. Time and width must come back
        // unshifted, while the area keeps its shift of 12, since its largest value, 14,950,007,
        // needs the range.
        for (UInt32 e = 0; e < kEvents; ++e)
            wrong += time[e] != e * 3 || width[e] != 5 + e % 80 || area[e] != (e * 50000 + 7) >> 12;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(s.GetParm(0)->Get32BitShift(), 0);
        // The cut records how much of the usual shift was taken back, so shift and cut together
        // still give the usual figure: 0 + 9 for the time, 0 + 12 for the width and 12 + 0 for the
        // area.
        EXPECT_EQ(s.GetParm(0)->Get32BitDataCut(), 9);   // 24 - 15 bits
        EXPECT_EQ(s.GetParm(1)->Get32BitDataCut(), 12);  // 24 - 12 bits
        EXPECT_EQ(s.GetParm(2)->Get32BitShift(), 12);
        EXPECT_EQ(s.GetParm(2)->Get32BitDataCut(), 0);
        // 0.5 s a tick, read at 2^9 ticks a channel, now one tick a channel.
        SString step;
        ASSERT_TRUE(s.GetFCSHeader(false)->GetKeywordValue(SString("$TIMESTEP"), step, true));
        EXPECT_EQ(Str(step), "0.5");
        s.Close();
        // Read with its gain set up, each column's gain is the file's gain
        // shifted as its channels are, the collapsed ones' by their cut.
        FCSFileStream again(spec, &sample);
        again.Open();
        ASSERT_EQ(again.Parse(true, 0, true), 0);
        const SInt16 kShifts[] = {0, 0, 12};
        for (SInt16 k = 0; k < 3; ++k) {
            GParameter* p = again.GetParm(k);
            EXPECT_EQ(p->Get32BitShift(), kShifts[k]) << "parameter " << k;
            EXPECT_GT(p->GetFileGain(), 0.0f) << "parameter " << k;
            // The gain follows the shift: the area's is the file's gain divided by 4096, and those
            // of the two collapsed columns equal the file's gain as their shift is 0.
            EXPECT_EQ(p->GetGain(), std::ldexp(p->GetFileGain(), -p->Get32BitShift())) << "parameter " << k;
        }
        again.Close();
    }
}

// Files too large for the stream to hold: the collapsed columns are made
// again from the words the decoder left (events of four or more 32-bit
// words), from the bytes the read's buffers still hold, or from the DATA
// read a second time when the buffers were reused; every way gives the
// values.
TEST_F(FCSDataReadTest, CollapsedColumnsKeepTheirValuesHoweverTheDataAreBuffered)
{
    struct Case {
        const char* what;
        const char* type;
        int events;
        SInt32 bufferKB;   // 0: the default
        bool pooled;
        bool fourColumns;  // else three: no words left by the decoder
    };
    const Case kCases[] = {
        {"one thread, the DATA in one buffer", "I", 200000, 0, false, false},
        {"one thread, DATA beyond a kept block", "F", 750000, 64, false, false},
        {"pool, a slot for every buffer", "F", 200000, 0, true, false},
        {"pool, more buffers than slots", "I", 750000, 64, true, false},
        {"words left by the decoder, one thread", "F", 200000, 0, false, true},
        {"words left by the decoder, pool", "I", 200000, 64, true, true},
    };
    MPTaskController pool(true);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The size set for one case would carry over to the next, so a case that wants the default
        // restores the preferences first.
        if (c.bufferKB > 0)
            Prefs(QY_FCSFileBufferSize)->QY_FCSFileBufferSize = c.bufferKB;
        else
            prefs.Restore();
        gMPTaskController = c.pooled ? &pool : nullptr;
        const bool real = std::string(c.type) == "F";
        FWorkspace workspace;
        FSample sample(&workspace);
        FCSFixture f;
        std::vector<std::pair<int, long long>> parms(c.fourColumns ? 4 : 3, {32, 16777216});
        f.keywords = Keywords(c.type, "1,2,3,4", c.events, parms);
        for (auto& [k, v] : f.keywords) {
            if (k == "$P1N") v = "Time";
            if (k == "$P2N") v = "FSC-W";
            if (k == "$P3N") v = "FSC-A";
            if (k == "$P4N") v = "FSC-H";
        }
        f.keywords.push_back({"$TIMESTEP", "0.5"});
        // Time and width far below the range; areas and heights in use.
        auto value = [](int k, UInt32 e) -> UInt32 {
            return k == 0 ? e % 30000 : k == 1 ? 5 + e % 80 : k == 2 ? e * 20 + 7 : e * 19 + 3;
        };
        f.data.reserve(size_t(c.events) * parms.size() * 4);
        for (UInt32 e = 0; e < UInt32(c.events); ++e)
            for (int k = 0; k < int(parms.size()); ++k)
                f.data += Le32(real ? std::bit_cast<UInt32>(float(value(k, e))) : value(k, e));
        const SInt16 result = Read(BuildFCS(f), "collapsed.fcs", &sample);
        // EXPECT and the condition below take the place of ASSERT, because leaving the loop early
        // would destroy the sample while stream still reads for it. The condition also keeps the
        // loops from indexing past a shorter column.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(stream->GetNEvents(), c.events);
        if (result == 0 && stream->GetNEvents() == c.events) {
            // Collapsed columns one value a channel; the others shifted to 12 bits.
            for (int k = 0; k < int(parms.size()); ++k) {
                const UInt16* got = stream->GetParm(k)->GetDataPtr();
                SInt32 wrong = 0;
                for (UInt32 e = 0; e < UInt32(c.events); ++e)
                    wrong += got[e] != (k < 2 ? value(k, e) : value(k, e) >> 12);
                EXPECT_EQ(wrong, 0) << k;
            }
            EXPECT_EQ(stream->GetParm(0)->Get32BitDataCut(), 9);
            EXPECT_EQ(stream->GetParm(1)->Get32BitDataCut(), 12);
            EXPECT_EQ(stream->GetParm(2)->Get32BitDataCut(), 0);
        }
        stream.reset();   // before the sample it reads for
    }
    gMPTaskController = savedPool;
}

TEST_F(FCSDataReadTest, WordsWithTheTopBitSetKeepItUnderARangeOf2To32)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    const std::string path = dir + "/Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs";
    if (dir.empty() || !std::filesystem::exists(path)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    MPTaskController pool(true);
    gMPTaskController = &pool;
    FWorkspace workspace;
    FSample sample(&workspace);
    FSSpec spec;
    FSPathMakeFSSpec(path, &spec);
    FCSFileStream s(spec, &sample);
    s.Open();
    ASSERT_EQ(s.Parse(true, 0, false), 0);
    ASSERT_EQ(s.GetNParms(), 68);
    ASSERT_EQ(s.GetNEvents(), 5826);

    // The file's own words: little-endian, DATA from the HEADER.
    const std::string bytes = FCSRealFiles::ReadFile(path);
    // The DATA offset is taken from the HEADER, so the words are found without any help from the
    // reader under test.
    const size_t begin = std::stoul(bytes.substr(26, 8));
    auto word = [&](SInt32 event, SInt32 parm) {
        // Events follow one another, each with 68 words of 4 bytes. The bytes are joined lowest
        // first and unsigned, so the top bit is not taken for a sign.
        const unsigned char* w = reinterpret_cast<const unsigned char*>(bytes.data()) + begin + (event * 68 + parm) * 4;
        return UInt32(w[0]) | UInt32(w[1]) << 8 | UInt32(w[2]) << 16 | UInt32(w[3]) << 24;
    };
    SInt32 topBit = 0, onLog = 0, onLinear = 0;
    for (SInt32 e = 0; e < s.GetNEvents(); ++e) {
        for (SInt32 k = 0; k < 68; ++k) {
            const UInt32 v = word(e, k);
            // Words below 2^31 are left to the reference test; the ones from there up would turn
            // negative if they were handled as signed.
            if (v < 0x80000000u) continue;
            GParameter* p = s.GetParm(k);
            ++topBit;
            ++(p->GetLogConversion() == kConvertOnScale ? onLog : onLinear);
            ASSERT_EQ(p->GetDataPtr()[e], ExpectedChannel(p, kFCSDataTypeInteger, 4, v))
                << "parameter " << k + 1 << " event " << e << " word " << v;
        }
    }
    EXPECT_EQ(topBit, 2743);
    // Shows that both conversions, the log scale and the plain shift, were reached by such words.
    EXPECT_GT(onLog, 0);
    EXPECT_GT(onLinear, 0);
    // A few by value.
    struct Pin {
        SInt32 event, parm;
        UInt16 channel;
    };
    // Fixed channels, which do not rest on ExpectedChannel() and so would show a mistake shared by
    // it and the reader. The first is a plain shift: 2150983145 >> 17 = 16410, the 32-bit range
    // brought to 15 bits for time.
    const Pin pins[] = {
        {1345, 0, 16410},                                    // TIME, word 2150983145
        {116, 14, 4095},  {117, 14, 3299}, {289, 14, 2825},  // FSC-Height
        {117, 15, 3491},  {526, 8, 3057},  {526, 30, 2133},  // FSC-Area, SSC1-Height, SSC3-Height
        // FL4-Area and FL1-Height on a log scale from 3 up to the range (9.16
        // decades): words of 3.05e9 and 2.17e9, no longer pinned to the top.
        {666, 3, 4029},   {666, 6, 3963},
    };
    for (const Pin& pin : pins)
        EXPECT_EQ(s.GetParm(pin.parm)->GetDataPtr()[pin.event], pin.channel) << pin.event << " " << pin.parm;
    gMPTaskController = savedPool;
}

TEST_F(FCSDataReadTest, RealFilesDecodeToTheReferenceValues)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir + "/reference"))
        QY_FAIL_OR_SKIP_MISSING("no FCS reference values");
    MPTaskController pool(true);
    gMPTaskController = &pool;
    SInt32 checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/reference")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".json" || name.rfind("compensation", 0) == 0) continue;
        SCOPED_TRACE(name);
        const std::string text = FCSRealFiles::ReadFile(entry.path());
        FCSRealFiles::Json doc;
        ASSERT_TRUE(FCSRealFiles::JsonReader(text).Read(doc));
        const std::string file = doc.Find("file")->text;

        FWorkspace workspace;
        FSample sample(&workspace);
        FSSpec spec;
        FSPathMakeFSSpec(dir + "/" + file, &spec);
        FCSFileStream s(spec, &sample);
        s.Open();
        ASSERT_EQ(s.Parse(true, 0, false), 0);
        const FCSRealFiles::Json* set = nullptr;
        // A reference may describe several data sets. The one read is recognised by its numbers of
        // parameters and events, and if two agree the later one is taken.
        for (const auto& ds : doc.Find("datasets")->items)
            if (SInt32(ds.Find("par")->number) == s.GetNParms() && SInt32(ds.Find("tot")->number) == s.GetNEvents())
                set = &ds;
        ASSERT_NE(set, nullptr) << "no data set of " << s.GetNParms() << " parameters, " << s.GetNEvents() << " events";
        // Masked values are preferred, as the reader drops the bits above the range; the raw ones
        // serve where the reference has no masked list.
        const FCSRealFiles::Json* values = set->Find("masked") ? set->Find("masked") : set->Find("raw");
        const auto& parms = set->Find("parameters")->items;
        const SInt32 tot = s.GetNEvents();
        for (SInt32 k = 0; k < s.GetNParms(); ++k) {
            GParameter* p = s.GetParm(k);
            ASSERT_NE(p, nullptr);
            ASSERT_NE(p->GetDataPtr(), nullptr);
            SInt32 width = SInt32(parms[size_t(k)].Find("storage_bytes")->number);
            for (int block = 0; block < 2; ++block) {
                const char* which = block == 0 ? "first_events" : "last_events";
                // Every integer width is stored masked by its range.
                const auto& rows = values->Find(which)->items;
                for (size_t r = 0; r < rows.size(); ++r) {
                    // The second block holds the end of the file, so its rows count back from the
                    // total: with 1000 events and 5 rows, row 0 is event 995.
                    const SInt32 event = block == 0 ? SInt32(r) : tot - SInt32(rows.size()) + SInt32(r);
                    const double v = rows[r].items[size_t(k)].number;
                    EXPECT_EQ(p->GetDataPtr()[event], ExpectedChannel(p, s.GetDataType(), width, v))
                        << "parameter " << k + 1 << " event " << event << " value " << v;
                    ++checked;
                }
            }
        }
    }
    // Keeps the test from passing when no reference was found to compare.
    EXPECT_GT(checked, 0);
    gMPTaskController = savedPool;
}

// Every real file read through the scale lookups (on the pool) gives the
// channels of the table search (the lookups off, one thread), value for value.
TEST_F(FCSDataReadTest, RealFilesReadThroughTheLookupsGiveTheSearchsChannels)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    GParameter::InitPCETables();
    // Takes the flag before the test changes it and puts it back on leaving, also when an ASSERT
    // ends the test early. Both switches are global and would otherwise reach later tests.
    struct Restore {
        bool tables = gPreComputeExponential;
        ~Restore()
        {
            gPreComputeExponential = tables;
            FCSScaleLookups::SetEnabled(true);
        }
    } restore;
    gPreComputeExponential = true;
    MPTaskController pool(true);
    // Keeps what one read needs alive together. The members are destroyed from the last to the
    // first, so stream, sample and workspace go in that order, and as they are on the heap their
    // addresses hold when the struct is moved.
    struct Read {
        std::unique_ptr<FWorkspace> workspace = std::make_unique<FWorkspace>();
        std::unique_ptr<FSample> sample = std::make_unique<FSample>(workspace.get());
        std::unique_ptr<FCSFileStream> stream;
        SInt16 result = 0;
    };
    auto read = [&](const std::filesystem::path& path, bool lookups) {
        FCSScaleLookups::SetEnabled(lookups);
        // Lookups go with the pool, and the search with a single thread, so one comparison covers
        // both differences.
        gMPTaskController = lookups ? &pool : nullptr;
        Read r;
        FSSpec spec;
        FSPathMakeFSSpec(path.string(), &spec);
        r.stream = std::make_unique<FCSFileStream>(spec, r.sample.get());
        r.stream->Open();
        r.result = r.stream->Parse(true, 0, false);
        return r;
    };
    SInt64 onTable = 0;
    SInt32 files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string rel = std::filesystem::relative(entry.path(), dir).string();
        if (!entry.is_regular_file() || rel.rfind("reference", 0) == 0 || rel == "README.md") continue;
        SCOPED_TRACE(rel);
        const Read fast = read(entry.path(), true);
        const Read search = read(entry.path(), false);
        // Files that fail are compared as well: both ways must end with the same code, after which
        // there are no channels to compare.
        ASSERT_EQ(fast.result, search.result);
        if (fast.result != 0) continue;
        ++files;
        FCSFileStream& a = *fast.stream;
        FCSFileStream& b = *search.stream;
        ASSERT_EQ(a.GetNParms(), b.GetNParms());
        ASSERT_EQ(a.GetNEvents(), b.GetNEvents());
        for (SInt32 k = 0; k < a.GetNParms(); ++k) {
            GParameter* pa = a.GetParm(k);
            GParameter* pb = b.GetParm(k);
            const UInt16* ca = pa->GetDataPtr();
            const UInt16* cb = pb->GetDataPtr();
            if (a.GetNEvents() == 0) continue;
            ASSERT_NE(ca, nullptr);
            ASSERT_NE(cb, nullptr);
            // Counts values on a log scale that has a table, the ones for which the two ways can
            // differ. Without this count the test could pass on linear files alone.
            if (pa->GetLogConversion() == kConvertOnScale && pa->HasPCETable()) onTable += a.GetNEvents();
            for (SInt32 e = 0; e < a.GetNEvents(); ++e)
                ASSERT_EQ(ca[e], cb[e]) << "parameter " << k + 1 << " event " << e;
        }
    }
    EXPECT_GT(files, 20);
    // Several files hold values the tables convert.
    EXPECT_GT(onTable, 100000);
}

TEST_F(FCSDataReadTest, EveryRealFileReadsOrEndsWithAResultCode)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    // Files known to be damaged, named by their path below the folder. They must end with a code
    // from 4000 to 4012; any other file must read with result 0.
    const std::vector<std::string> broken = {"corrupted.fcs", "data_start_offset_discrepancy_example.fcs",
                                             "data_stop_offset_discrepancy_example.fcs", "sample_header.fcs"};
    MPTaskController pool(true);
    gMPTaskController = &pool;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = std::filesystem::relative(entry.path(), dir).string();
        if (rel.rfind("reference", 0) == 0 || rel == "README.md" || rel.rfind("compensation/comp", 0) == 0)
            continue;
        SCOPED_TRACE(rel);
        FWorkspace workspace;
        FSample sample(&workspace);
        FSSpec spec;
        FSPathMakeFSSpec(entry.path().string(), &spec);
        FCSFileStream s(spec, &sample);
        s.Open();
        const SInt16 result = s.Parse(true, 0, false);
        const bool isBroken = std::find(broken.begin(), broken.end(), rel) != broken.end();
        if (isBroken) {
            EXPECT_GE(result, 4000);
            EXPECT_LE(result, 4012);
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_GT(s.GetNParms(), 0);
        for (SInt32 k = 0; k < s.GetNParms(); ++k) {
            GParameter* p = s.GetParm(k);
            ASSERT_NE(p, nullptr);
            // A file with no events may have no storage, but with events each parameter must have
            // it.
            EXPECT_TRUE(s.GetNEvents() == 0 || p->GetDataPtr() != nullptr) << k;
        }
    }
    gMPTaskController = savedPool;
}

}  // namespace
