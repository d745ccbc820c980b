// The export writer: FCS files read back through the real reader, text
// files byte for byte, the HEADER layout, file naming and creation, cancel,
// and the task record.
#include "Source/Data/Sample/FSampleWrite.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {


// A sample whose events are at hand (loading is another matter), with a
// compensation matrix a test may give it.
class WriteSample : public FSample {
public:
    // Built in the fixture's workspace, with no events and no header yet. A test fills it through
    // Load or adds header, parameters and row count by hand.
    explicit WriteSample(FWorkspace* workspace) : FSample(workspace) {}
    // Stands in for reading a file: it only marks the data as loaded and trusts that the test has
    // already put events into the parameters. With loadFails set it returns a nonzero error and
    // leaves the loaded flag as it was, which is how a test reaches the writer's early exit.
    SInt16 Reload(bool) override
    {
        if (loadFails) return -43;
        fDataLoaded = 1;
        return 0;
    }
    // Answers from the matrix member instead of computing anything. An empty string means "no
    // matrix", so a sample exports no spillover keyword on this account unless the test fills the
    // member first.
    bool GetCompMatrixAsKeyword(SString& value) override
    {
        value.Assign(matrix.c_str());
        return !matrix.empty();
    }
    // Sets the compensation id directly, since fSampleInfo can be reached from a derived class but
    // not from a test body.
    void MarkCompensated(SInt32 id) { fSampleInfo.compensationID = id; }
    bool loadFails = false;
    std::string matrix;
};

// What the reader makes of a file.
using sampletest::ReadBack;

class FSampleWriteTest : public ::testing::Test {
protected:
    // Runs before each test and is also called by hand, after TearDown, in tests that loop over
    // cases. Such a call replaces only the sample; the workspace and the scratch folder live on,
    // so files of earlier rounds are still there and a later round needs a new name or must remove
    // the old file.
    void SetUp() override
    {
        RegisterFCSWorkerFunctions();
        sample = new WriteSample(&workspace);
    }
    // The sample goes before the workspace it points to, because the fixture's members are
    // destroyed only after TearDown. A call by hand must be followed by SetUp: the pointer is not
    // cleared, and the framework's own TearDown at the end would otherwise delete the same sample
    // again.
    void TearDown() override
    {
        delete sample;
    }

    // Reads a file into the sample: keywords, parameters, events.
    void Load(const std::string& path) { ASSERT_EQ(sampletest::ReadIntoSample(sample, path), 0) << path; }
    // Puts the bytes through a real file, so the sample is filled by the same reading path as with
    // Load. The file stays in the folder as source.fcs, which tests that list the folder have to
    // expect.
    void LoadBytes(const std::string& bytes)
    {
        WriteFileBytes(folder.File("source.fcs"), BytesOf(bytes));
        Load(folder.File("source.fcs"));
    }

    static ReadBack Read(const std::string& path) { return sampletest::ReadBackFile(path); }

    // A record with the settings most tests share: tab between columns, CR at line ends,
    // uncompensated parameters kept. The parameter list stays empty, which the writer takes as
    // every parameter the format allows; tests change single fields before they export.
    ExportTaskRecord Record(const std::string& name, UInt8 format)
    {
        ExportTaskRecord r;
        FSPathMakeFSSpec(folder.File(name), &r.file);
        r.format = format;
        r.delimiter.Assign("\t");
        r.lineEnd.Assign("\r");
        r.keepUncompensated = true;
        return r;
    }
    // The writer receives the record in its byte form, so each export here also depends on
    // ToHandle and on the writer reading those bytes back correctly.
    void Export(const ExportTaskRecord& r) { sample->WriteTheFile(r.ToHandle()); }

    // The values of a real FCS export as they lie in its DATA, per parameter.
    static std::vector<std::vector<float>> DataFloats(const std::string& path, SInt32 parms)
    {
        const Bytes file = ReadFileBytes(path);
        // Characters 26 to 33 of the HEADER are the DATA start, a decimal number padded with
        // blanks on the left, which stol skips.
        const size_t begin = size_t(std::stol(std::string(file.begin() + 26, file.begin() + 34)));
        std::vector<std::vector<float>> out;
        out.resize(static_cast<size_t>(parms));
        // The values lie event by event, so k cycles through the parameters: with three of them
        // the floats 0, 1, 2 go to columns 0, 1, 2 and float 3 to column 0 again. The loop runs to
        // the end of the file, which is right only while DATA is the last segment; a tail of fewer
        // than four bytes is ignored.
        for (size_t i = begin, k = 0; i + 4 <= file.size(); i += 4, k = (k + 1) % size_t(parms)) {
            // Big-endian, matching the $BYTEORD of 4,3,2,1 that the writer states.
            const UInt32 u = UInt32(file[i]) << 24 | UInt32(file[i + 1]) << 16 | UInt32(file[i + 2]) << 8 | file[i + 3];
            out[k].push_back(std::bit_cast<float>(u));
        }
        return out;
    }
    // The scale values the sample gives its events.
    std::vector<float> Scales(SInt16 parm)
    {
        GParameter* p = sample->GetParmNoLoad(parm);
        std::vector<float> out;
        // Narrowed to float because DATA holds 32-bit reals; only then can the two be compared for
        // exact equality.
        for (SInt32 e = 0; e < sample->GetNRows(); ++e) out.push_back(float(p->GetScaleValue(e, false)));
        return out;
    }
    // Float DATA is read back into channels by a conversion of its own: a
    // value on a channel's lower edge may come back one channel lower.
    static void ExpectChannelsNear(const std::vector<UInt16>& got, const std::vector<UInt16>& want)
    {
        // The size check must be fatal, since the loop indexes both vectors by the length of the
        // first.
        ASSERT_EQ(got.size(), want.size());
        for (size_t e = 0; e < got.size(); ++e)
            ASSERT_LE(std::abs(int(got[e]) - int(want[e])), 1) << "event " << e;
    }

    // Copies the channels out, so the result can be kept while exports run. The index counts from
    // 0 and the events must already be in memory.
    std::vector<UInt16> Channels(SInt16 parm)
    {
        GParameter* p = sample->GetParmNoLoad(parm);
        return std::vector<UInt16>(p->GetDataPtr(), p->GetDataPtr() + sample->GetNRows());
    }

    // A small source file: 16-bit integers or floats.
    static std::string Source(bool real, int events)
    {
        // The source is delimited by a slash while the writer uses a backslash. $CYT contains the
        // one and NOTE the other, so a value that needs its delimiter doubled occurs on the
        // reading side as well as on the writing side.
        FCSFixture f;
        f.delimiter = '/';
        f.keywords = {{"$BYTEORD", "4,3,2,1"}, {"$DATATYPE", real ? "F" : "I"}, {"$MODE", "L"},
                      {"$PAR", "3"}, {"$TOT", std::to_string(events)},
                      {"$CYT", "Bench/Sorter"}, {"NOTE", "back\\slash"}, {"$SRC", "blood"},
                      {"P1DISPLAY", "LIN"}, {"P2DISPLAY", "LIN"}};
        for (int i = 1; i <= 3; ++i) {
            const std::string p = "$P" + std::to_string(i);
            f.keywords.push_back({p + "B", real ? "32" : "16"});
            f.keywords.push_back({p + "N", i == 3 ? "Time" : "FL" + std::to_string(i)});
            f.keywords.push_back({p + "R", "1024"});
            // An exponent of 0,0 marks the parameter as linear, so a stored value of 37 is also
            // channel 37 and scale value 37 on the 1024 range.
            f.keywords.push_back({p + "E", "0,0"});
        }
        for (int e = 0; e < events; ++e)
            for (int i = 0; i < 3; ++i) {
                // Event 0 holds 0, 101, 202 and event 1 holds 37, 138, 239. As 37 is odd, a
                // parameter repeats no value within 1024 events, so an event that is lost, doubled
                // or moved shows up in the comparison. The remainder keeps the values inside the
                // stated range: event 28 gives 1036, stored as 12.
                const unsigned v = unsigned((e * 37 + i * 101) % 1024);
                f.data += real ? BeFloat(float(v)) : Be16(v);
            }
        return BuildFCS(f);
    }

    ScratchFolder folder;
    FWorkspace workspace;
    // Owned by the fixture, but as a plain pointer, so that TearDown and SetUp can exchange it in
    // the middle of a test.
    WriteSample* sample = nullptr;
};

// Keywords the writer makes itself, or that the reader adds.
bool WriterOwned(const std::string& k)
{
    // These names are matched whole and with their case; the families of parameter keywords are
    // handled by prefix below.
    static const char* const own[] = {"$TOT", "$PAR", "$MODE", "$BYTEORD", "$FIL", "$NEXTDATA",
                                      "$DATATYPE", "$BEGINDATA", "$ENDDATA", "CREATOR",
                                      "$BEGINANALYSIS", "$ENDANALYSIS", "$BEGINTEXT", "$ENDTEXT"};
    for (const char* o : own)
        if (k == o) return true;
    // The "$P" prefix takes in more than $P1N and its like: any keyword that starts so is left out
    // of the comparison. A plain P counts only with a digit after it, as in P1DISPLAY, and the
    // size test keeps k[1] inside the string.
    return k.rfind("$P", 0) == 0 || k.rfind("QY_", 0) == 0 || (k.size() > 1 && k[0] == 'P' && isdigit(k[1]));
}

}  // namespace

// ---- FCS files ------------------------------------------------------------------------------

TEST_F(FSampleWriteTest, FCSExportReadsBackAsTheSameEventsAndKeywords)
{
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "float" : "integer");
        // Exchanges the sample, so that the float round does not start with the header and
        // parameters of the integer one.
        TearDown();
        SetUp();
        LoadBytes(Source(real, 50));
        const std::string name = real ? "float.fcs" : "int.fcs";
        Export(Record(name, kExportFCS));
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        const ReadBack r = Read(folder.File(name));
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.version, "FCS2.0");
        EXPECT_EQ(r.events, 50);
        ASSERT_EQ(r.parms, 3);
        EXPECT_EQ(r.names, (std::vector<std::string>{"FL1", "FL2", "Time"}));
        // Left empty for the integer file, whose DATA holds 16-bit channels and is checked through
        // the reader alone.
        const auto floats = real ? DataFloats(folder.File(name), 3) : std::vector<std::vector<float>>();
        for (SInt16 k = 0; k < 3; ++k) {
            SCOPED_TRACE(k + 1);
            if (real) {
                // The bytes in the file must equal the scale values exactly. The tolerance of one
                // channel applies only to what the reader makes of them afterwards.
                EXPECT_EQ(floats[size_t(k)], Scales(k));
                ExpectChannelsNear(r.channels[size_t(k)], Channels(k));
            } else {
                EXPECT_EQ(r.channels[size_t(k)], Channels(k));
            }
        }
        EXPECT_EQ(r.keywords.at("$DATATYPE"), real ? "F" : "I");
        EXPECT_EQ(r.keywords.at("$BYTEORD"), "4,3,2,1");
        EXPECT_EQ(r.keywords.at("$FIL"), name);
        EXPECT_EQ(r.keywords.at("CREATOR"), "Qyntel");
        EXPECT_EQ(r.keywords.at("$P1B"), real ? "32" : "16");
        // The sample's own keywords come back unchanged, delimiters and all.
        FFCSHeader* h = sample->GetFCSHeader();
        // Keyword indices start at 1 and include the count itself, unlike the parameter indices
        // above.
        for (SInt32 i = 1; i <= SInt32(h->GetCount()); ++i) {
            SString k, v;
            h->GetKeywordValueByIndex(i, k, v);
            if (WriterOwned(Str(k))) continue;
            // Fatal, because at() on the next line would throw for a keyword that did not come
            // back.
            ASSERT_TRUE(r.keywords.count(Str(k))) << Str(k);
            EXPECT_EQ(r.keywords.at(Str(k)), Str(v)) << Str(k);
        }
        EXPECT_EQ(r.keywords.at("NOTE"), "back\\slash");
        // WriterOwned skips this keyword in the loop, so it is checked by itself.
        EXPECT_EQ(r.keywords.at("P1DISPLAY"), "LIN");
    }
}

TEST_F(FSampleWriteTest, RealFilesExportAndReadBackUnchanged)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir)) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    for (const char* file : {"Data001.fcs", "Yeast_B1_B01.fcs", "Applied_Biosystems_-_Attune.fcs"}) {
        SCOPED_TRACE(file);
        TearDown();
        SetUp();
        Load(dir + "/" + file);
        // The assertion inside Load returns only from Load. Without this test the loop would go on
        // to export a sample that was not read.
        if (HasFatalFailure()) return;
        Export(Record("out.fcs", kExportFCS));
        const ReadBack r = Read(folder.File("out.fcs"));
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.events, sample->GetNRows());
        // An integer export leaves out the event-number parameter only; a
        // real one writes every parameter's scale values, and time's ticks.
        const bool real = r.keywords.at("$DATATYPE") == "F";
        const auto floats = real ? DataFloats(folder.File("out.fcs"), r.parms) : std::vector<std::vector<float>>();
        SInt32 compared = 0;
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParmNoLoad(i);
            SCOPED_TRACE(Str(p->Name()));
            auto at = std::find(r.names.begin(), r.names.end(), Str(p->Name()));
            // Comes before the check that the name was found, because in an integer export the
            // event-number column is allowed to be missing.
            if (p->IsEventNumber() && !real) continue;
            ASSERT_NE(at, r.names.end());
            const size_t k = size_t(at - r.names.begin());
            if (!real) {
                EXPECT_EQ(r.channels[k], Channels(i));
            } else {
                if (p->IsTime()) {
                    // Time is compared with the raw channels rather than with scale values, which
                    // would be seconds.
                    const std::vector<UInt16> ticks = Channels(i);
                    EXPECT_EQ(floats[k], std::vector<float>(ticks.begin(), ticks.end()));
                } else {
                    // On the channel the sample holds, from its lower edge
                    // up (a value on the edge raised into it).
                    const std::vector<float> edges = Scales(i);
                    ASSERT_EQ(floats[k].size(), edges.size());
                    for (size_t e = 0; e < edges.size(); ++e) {
                        ASSERT_GE(floats[k][e], edges[e]) << "event " << e;
                        // Together with the lower bound this pins the value to its channel: it is
                        // not below the channel's edge, and converting it back gives the very
                        // channel the sample holds.
                        ASSERT_EQ(p->ScaleToChannel(floats[k][e], true), p->GetDataPtr()[e]) << "event " << e;
                    }
                }
                ExpectChannelsNear(r.channels[k], Channels(i));
            }
            ++compared;
        }
        // The loop shows that each expected column is present; the count shows that the file has
        // no further ones.
        EXPECT_EQ(compared, r.parms);
        // Columns stated to range far above their values (times of 0 to 52 s,
        // widths under 100, event numbers under 2^15, all with $PnR 2^24)
        // are written with the spread of their values.
        if (std::string(file) == "Applied_Biosystems_-_Attune.fcs") {
            // The limits are the numbers of distinct values the columns must keep at least. Whole
            // seconds from 0 to 52, for instance, make 53.
            for (const auto& [name, least] : {std::pair{"Time", 53}, {"FSC-W", 52}, {"SSC-W", 42}, {"Event", 2700}}) {
                auto at = std::find(r.names.begin(), r.names.end(), name);
                ASSERT_NE(at, r.names.end());
                const auto& written = floats[size_t(at - r.names.begin())];
                const std::set<float> distinct(written.begin(), written.end());
                EXPECT_GE(SInt32(distinct.size()), least) << name;
            }
        }
        // A name that is taken is not overwritten but incremented. If the file stayed, the next
        // export would go to out-1.fcs and Read would pick up the previous file's events.
        std::filesystem::remove(folder.File("out.fcs"));
    }
}

TEST_F(FSampleWriteTest, PopulationMaskAndEventCountChooseTheEventsWritten)
{
    LoadBytes(Source(false, 60));
    sample->MakeGateMgr();
    FGateMgr* matrix = sample->GetGateMgr();
    // The rows must match the sample's 60 events, since the loop below sets a bit for each of
    // them.
    matrix->SetNewRowCount(60);
    ASSERT_EQ(matrix->Load(), noErr);
    const SInt16 bit = matrix->Reserve();
    // Members are the events 0, 3, 6 up to 57, 20 in all. Event numbers and positions in the
    // population therefore differ, and a writer that confused the two would fail.
    for (SInt32 e = 0; e < 60; ++e) matrix->Set(e, bit, e % 3 == 0 ? 1 : 0);
    matrix->SetMemberValid(bit, true);

    struct Case {
        // An upper limit on the events written. Zero sets no limit, and 100 is more than the
        // population holds, so both write all 20.
        SInt32 eventCount;
        std::vector<SInt32> events;   // indices into the sample
    };
    // A smaller count thins the population evenly. For 4 the step is 20 / 4 = 5, which takes the
    // members at positions 0, 5, 10 and 15, that is the events 0, 15, 30 and 45.
    const std::vector<Case> cases = {
        {0, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48, 51, 54, 57}},
        {100, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48, 51, 54, 57}},
        // Every tenth of the population's 20, from the first.
        {2, {0, 30}},
        {4, {0, 15, 30, 45}},
    };
    const std::vector<UInt16> all = Channels(0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eventCount);
        // A new mask is needed for each case because the export uses it up. It is widened to the
        // size of the gate matrix before the population's bit is set in it.
        const SInt32 mask = GMM_NewMask(SInt16(0));
        GMM_ExpandMask(mask, SInt16(matrix->GetMaskSize()));
        GMM_ModifyBit(mask, bit, 1);
        ExportTaskRecord r = Record("pop" + std::to_string(++n) + ".fcs", kExportFCS);
        r.eventCount = c.eventCount;
        r.mask = mask;   // the task's own copy: the writer releases it
        Export(r);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        // The mask must be gone after the export; one that was still valid would be left behind by
        // each export task.
        EXPECT_FALSE(GMM_MaskValid(mask));
        const ReadBack back = Read(folder.File("pop" + std::to_string(n) + ".fcs"));
        ASSERT_EQ(back.result, 0);
        std::vector<UInt16> expected;
        for (SInt32 e : c.events) expected.push_back(all[size_t(e)]);
        EXPECT_EQ(back.channels[0], expected);
        // $TOT counts the events written, not the 60 of the sample.
        EXPECT_EQ(back.keywords.at("$TOT"), std::to_string(c.events.size()));
    }
}

TEST_F(FSampleWriteTest, HeaderOffsetsAgreeWithTheBytesWritten)
{
    LoadBytes(Source(false, 123));
    Export(Record("layout.fcs", kExportFCS));
    const Bytes file = ReadFileBytes(folder.File("layout.fcs"));
    ASSERT_GE(file.size(), 58u);
    // 58 bytes are the whole HEADER: six characters of version, four blanks and six offsets of
    // eight characters each. The first offset therefore starts at character 10.
    const std::string header(file.begin(), file.begin() + 58);
    const long textBegin = std::stol(header.substr(10, 8));
    const long textEnd = std::stol(header.substr(18, 8));
    const long dataBegin = std::stol(header.substr(26, 8));
    const long dataEnd = std::stol(header.substr(34, 8));
    EXPECT_EQ(textBegin, 58);
    EXPECT_EQ(file[58], '\\');
    // End offsets name the last byte of a segment, not the one after it, so the closing delimiter
    // lies exactly there.
    EXPECT_EQ(file[size_t(textEnd)], '\\');
    EXPECT_EQ(dataBegin % 256, 0);
    EXPECT_GT(dataBegin, textEnd);
    // DATA starts at the next multiple of 256 after the end of TEXT, so the distance is between 1
    // and 256 bytes, and the bytes between are blanks.
    EXPECT_LE(dataBegin - textEnd, 256);
    for (long i = textEnd + 1; i < dataBegin; ++i) EXPECT_EQ(file[size_t(i)], ' ');
    // Two bytes for each of 3 parameters and 123 events make 738; the minus one is there because
    // the end is inclusive.
    EXPECT_EQ(dataEnd, dataBegin + 2 * 3 * 123 - 1);
    EXPECT_EQ(long(file.size()), dataEnd + 1);
    const std::string text(file.begin() + 58, file.begin() + textEnd + 1);
    // The offsets are padded to 12 characters, so a three-digit one has nine blanks before it. The
    // fixed width matters because the offsets depend on the length of the TEXT that contains them.
    EXPECT_NE(text.find("\\$BEGINDATA\\" + std::string(12 - std::to_string(dataBegin).size(), ' ') +
                        std::to_string(dataBegin) + "\\"),
              std::string::npos);
    EXPECT_NE(text.find("\\$ENDDATA\\" + std::string(12 - std::to_string(dataEnd).size(), ' ') +
                        std::to_string(dataEnd) + "\\"),
              std::string::npos);
    EXPECT_NE(text.find("\\$TOT\\123\\"), std::string::npos);
    // First and last occurrence are the same, so the source's own $TOT was not copied beside the
    // writer's.
    EXPECT_EQ(text.find("$TOT"), text.rfind("$TOT"));
}

TEST(FCSWriteLayoutTest, OffsetsAndVersionFollowTheDataEnd)
{
    struct Case {
        // Sizes in bytes: the TEXT with both its outer delimiters, and the DATA.
        SInt64 text, data;
        SInt64 textEnd, dataBegin, dataEnd;
        const char* header;
    };
    // In the first case TEXT ends at 58 + 700 - 1 = 757, the next multiple of 256 is 768, and DATA
    // ends at 768 + 6000 - 1 = 6767.
    const Case cases[] = {
        // 1,000 events x 3 channel parameters, a 700-byte TEXT.
        {700, 6000, 757, 768, 6767,
         "FCS2.0          58     757     768    6767       0       0"},
        // T on a multiple of 256 still moves DATA to the next one.
        {711, 2, 768, 1024, 1025, "FCS2.0          58     768    1024    1025       0       0"},
        // DATA ending exactly at the limit stays 2.0.
        {700, 99999999 - 768 + 1, 757, 768, 99999999,
         "FCS2.0          58     757     76899999999       0       0"},
        // 30,000,000 events x 4 real parameters.
        {700, 480000000, 757, 768, 480000767,
         "FCS3.0          58     757     768       0       0       0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const FCSWriteLayout l = ComputeFCSWriteLayout(c.text, c.data);
        EXPECT_TRUE(l.valid);
        EXPECT_EQ(l.textEnd, c.textEnd);
        EXPECT_EQ(l.dataBegin, c.dataBegin);
        EXPECT_EQ(l.dataEnd, c.dataEnd);
        // The last offset that fits in eight characters is 99,999,999. One byte more makes the
        // file version 3, whose HEADER keeps the DATA start but gives its end as 0.
        EXPECT_EQ(l.version3, c.dataEnd > 99999999);
        // The fields have no separator of their own, so an eight-digit end stands directly against
        // the start before it, as in "76899999999".
        EXPECT_EQ(FCSWriteHeader(l), c.header);
        EXPECT_EQ(FCSWriteHeader(l).size(), 58u);
    }
    // Beyond the 32-bit offsets of the file streams: refused.
    EXPECT_FALSE(ComputeFCSWriteLayout(700, SInt64(3) << 30).valid);
}

// ---- TEXT pieces ----------------------------------------------------------------------------

TEST(FSampleFCSInfoTest, ReplaceFindsWholeKeywordsOnly)
{
    struct Case {
        const char* what;
        const char* text;
        const char* key;
        const char* value;
        const char* result;
    };
    // TEXT is a run of keyword and value in turn, and the search has to keep that rhythm. In
    // "\NOTE\$TOT\$TOT\7\" the first $TOT is the value of NOTE, so the 7 is replaced. A doubled
    // delimiter belongs to the value and does not end it. An empty value has to become a blank,
    // because it would put two delimiters side by side and read as a doubled one.
    const Case cases[] = {
        {"replaced", "\\$TOT\\100\\$PAR\\3\\", "$TOT", "  99", "\\$TOT\\  99\\$PAR\\3\\"},
        {"appended", "\\$PAR\\3\\", "$TOT", "5", "\\$PAR\\3\\$TOT\\5\\"},
        {"case matters", "\\$tot\\1\\", "$TOT", "5", "\\$tot\\1\\$TOT\\5\\"},
        {"a value is not a keyword", "\\NOTE\\$TOT\\$TOT\\7\\", "$TOT", "8", "\\NOTE\\$TOT\\$TOT\\8\\"},
        {"doubled delimiters stay", "\\A\\x\\\\y\\$TOT\\1\\", "$TOT", "2", "\\A\\x\\\\y\\$TOT\\2\\"},
        {"value with doubled delimiter replaced whole", "\\A\\x\\\\y\\B\\1\\", "A", "z", "\\A\\z\\B\\1\\"},
        {"empty value becomes a blank", "\\$SRC\\x\\", "$SRC", "", "\\$SRC\\ \\"},
        {"delimiter in the new value doubled", "\\$SRC\\x\\", "$SRC", "a\\b", "\\$SRC\\a\\\\b\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SString text(c.text), value(c.value);
        // Changes the text in place; a keyword that is not found is added at the end with its
        // closing delimiter.
        FSample::ReplaceFCSInfo('\\', text, c.key, value);
        EXPECT_EQ(Str(text), c.result);
    }
}

TEST(FSampleFCSInfoTest, KeywordParametersLinearAndLogarithmic)
{
    SString text, name("CD3 MFI");
    // From 1 to 1000 on a logarithmic scale is log10(1000 / 1) = 3 decades starting at 1, hence
    // MANUAL_LOG=(3,1). The real form has 32 bits.
    FSample::CreateKeywordParmFCSInfo(true, text, '\\', 4, name, 1.0f, 1000.0f, true);
    EXPECT_EQ(Str(text),
              "$P4N\\CD3 MFI\\$P4B\\32\\$P4R\\4096\\$P4E\\0,0\\"
              "P4DISPLAY\\MANUAL_LOG=(3,1)\\QY_P4TYPE\\Keyword\\");
    // Cleared so that the next comparison sees the pieces of the second call alone.
    text.Clear();
    // On a linear scale the range of 1024 is spread over 4096 channels, which gives the gain of
    // 4096 / 1024 = 4 in $P2G. The integer form has 16 bits.
    FSample::CreateKeywordParmFCSInfo(false, text, '\\', 2, name, 0.0f, 1024.0f, false);
    EXPECT_EQ(Str(text),
              "$P2N\\CD3 MFI\\$P2B\\16\\$P2R\\4096\\$P2G\\4\\$P2E\\0,0\\"
              "P2DISPLAY\\LINEAR\\QY_P2TYPE\\Keyword\\");
}

TEST_F(FSampleWriteTest, FileKeywordsSkipTheWritersOwnAndWriteSpilloverOnce)
{
    auto* header = new FFCSHeader;
    // Of all these only $CYT may pass through unchanged. The rest are counts and offsets the
    // writer makes anew, keywords of single parameters, older forms of the compensation, a blank
    // value, and "creator", whose small letters show that the comparison with CREATOR ignores
    // case.
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"$TOT", "5"}, {"$SPILL", "old"}, {"$CYT", "x"}, {"$COMP", "old"}, {"$P1N", "FL1"},
        {"P1DISPLAY", "LOG"}, {"QY_$P1X", "1"}, {"$BEGINDATA", "0"}, {"$DFC1TO2", "0.1"},
        {"Empty", ""}, {"creator", "someone"}};
    for (const auto& k : keys) header->SetKeywordValue(SString(k.first), SString(k.second));
    sample->SetFCSHeader(header);
    // The matrix comes from the sample, not from the header, so the "old" values above must not
    // appear in the output.
    sample->matrix = "2,FL1,FL2,1,0.1,0,1";
    SString fil("a.fcs");

    // The text starts with its delimiter, since each piece that is added ends with one but does
    // not begin with one.
    SString text("\\");
    sample->CreateFCSInfo('\\', 5, 2, fil, text, false, false);
    // "Empty" has a blank value, which FCS 3.1 allows no keyword: left out.
    EXPECT_EQ(Str(text),
              "\\$TOT\\5\\$PAR\\2\\$MODE\\L\\$BYTEORD\\4,3,2,1\\$FIL\\a.fcs\\$NEXTDATA\\0\\"
              "$DATATYPE\\I\\$SPILLOVER\\2,FL1,FL2,1,0.1,0,1\\$CYT\\x\\"
              "CREATOR\\Qyntel\\");

    text.Assign("\\");
    // Same header and matrix, with both flags turned on: the data type becomes F, and no spillover
    // is written although the sample still has a matrix.
    sample->CreateFCSInfo('\\', 5, 2, fil, text, true, true);
    EXPECT_EQ(Str(text).find("SPILLOVER"), std::string::npos);
    EXPECT_NE(Str(text).find("$DATATYPE\\F\\"), std::string::npos);
}

// ---- text files -----------------------------------------------------------------------------

TEST_F(FSampleWriteTest, TextExportWritesTheChosenColumnsSeparatorsAndLineEnds)
{
    LoadBytes(Source(false, 3));
    // Channels: FL1 0, 37, 74; FL2 101, 138, 175.
    struct Case {
        const char* what;
        UInt8 format;
        const char* delimiter;
        const char* lineEnd;
        bool headerRow;
        std::vector<std::string> names;
        std::string expected;
    };
    // Time is named in none of the cases and so must be missing from each. The scale values equal
    // the channels here because the parameters are linear on a range of 1024, and they are printed
    // without decimals.
    const std::vector<Case> cases = {
        {"tab, CR", kExportChannelText, "\t", "\r", true, {"FL1", "FL2"},
         "FL1\tFL2\r0\t101\r37\t138\r74\t175\r"},
        {"comma, CRLF", kExportChannelText, ",", "\r\n", true, {"FL2"}, "FL2\r\n101\r\n138\r\n175\r\n"},
        {"space, LF, no header", kExportChannelText, " ", "\n", false, {"FL1", "FL2"},
         "0 101\n37 138\n74 175\n"},
        {"scale values", kExportScaleText, ",", "\n", false, {"FL1", "FL2"},
         "0,101\n37,138\n74,175\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportTaskRecord r = Record("t" + std::to_string(++n) + ".txt", c.format);
        r.delimiter.Assign(c.delimiter);
        r.lineEnd.Assign(c.lineEnd);
        r.headerRow = c.headerRow;
        // Inserting at the current count appends, so the list keeps the order of the names.
        for (const auto& name : c.names) r.parameters.InsertItemAt(r.parameters.GetCount(), SString(name.c_str()));
        Export(r);
        // Read as bytes, so that CR, LF and CRLF stay apart.
        const Bytes got = ReadFileBytes(folder.File("t" + std::to_string(n) + ".txt"));
        EXPECT_EQ(std::string(got.begin(), got.end()), c.expected);
    }
}

TEST_F(FSampleWriteTest, TextExportKeywordLinesAreCSVWithAComma)
{
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$DATATYPE"), SString("I"));
    header->SetKeywordValue(SString("NOTE"), SString("a,\"b\""));
    sample->SetFCSHeader(header);
    auto* p = new GParameter(SString("FL1"), SString(""), sample);
    p->SetDataRange(1024);
    // The array must exist before GetDataPtr is written to, and its length must agree with the row
    // count set below.
    p->CreateDataArray(2);
    p->GetDataPtr()[0] = 5;
    p->GetDataPtr()[1] = 6;
    sample->AddParameter(p, false);
    sample->SetNRows(2);

    for (const char* d : {",", "\t"}) {
        SCOPED_TRACE(d);
        // Two file names, because a second export to the same one would be written under an
        // incremented name.
        ExportTaskRecord r = Record(std::string(d) == "," ? "csv.txt" : "tab.txt", kExportChannelText);
        r.delimiter.Assign(d);
        r.lineEnd.Assign("\r\n");
        r.keywords = true;
        Export(r);
        const Bytes got = ReadFileBytes(folder.File(std::string(d) == "," ? "csv.txt" : "tab.txt"));
        // With a comma as the delimiter, the value a,"b" is put in quotes and its own quotes are
        // doubled. With a tab it is written as it stands, since its comma no longer separates
        // anything.
        const std::string expected = std::string(d) == ","
                                         ? "2\r\n$DATATYPE,I\r\nNOTE,\"a,\"\"b\"\"\"\r\n5\r\n6\r\n"
                                         : "2\r\n$DATATYPE\tI\r\nNOTE\ta,\"b\"\r\n5\r\n6\r\n";
        EXPECT_EQ(std::string(got.begin(), got.end()), expected);
    }
}

// ---- file creation, failures, cancel --------------------------------------------------------

TEST_F(FSampleWriteTest, AnExistingNameIsIncrementedNeverOverwritten)
{
    LoadBytes(Source(false, 4));
    WriteFileBytes(folder.File("data.fcs"), BytesOf("keep"));
    // The name is taken, so the export moves on to data-1.fcs and $FIL must carry that name rather
    // than the one asked for.
    Export(Record("data.fcs", kExportFCS));
    EXPECT_EQ(ReadFileBytes(folder.File("data.fcs")), BytesOf("keep"));
    EXPECT_EQ(Read(folder.File("data-1.fcs")).result, 0);
    EXPECT_EQ(Read(folder.File("data-1.fcs")).keywords.at("$FIL"), "data-1.fcs");
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // The tenth failed attempt tells the person once; the export goes on.
    for (int i = 2; i <= 10; ++i) WriteFileBytes(folder.File("data-" + std::to_string(i) + ".fcs"), BytesOf(""));
    Export(Record("data.fcs", kExportFCS));
    EXPECT_EQ(Read(folder.File("data-11.fcs")).result, 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    // Finding the text at position 0 means that the message starts with it; what follows is not
    // compared.
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("More than 10 files with the same name", 0), 0u);

    // A hostile name stays in the folder.
    Export(Record("a:b", kExportChannelText));
    EXPECT_TRUE(std::filesystem::exists(folder.File("a-b")));
}

TEST_F(FSampleWriteTest, OtherCreationErrorsShowNotice48AndWriteNothing)
{
    LoadBytes(Source(false, 4));
    ExportTaskRecord r = Record("data.fcs", kExportFCS);
    // Replaces the target with one in a folder that does not exist. Another name would not help
    // here, so the writer has to give up instead of counting upwards.
    FSPathMakeFSSpec(folder.File("missing/data.fcs"), &r.file);
    Export(r);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("An error occured while trying to export", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}

TEST_F(FSampleWriteTest, NothingIsWrittenWhenTheSampleCannotLoadOrNoParameterMatches)
{
    LoadBytes(Source(false, 4));
    // Set only after the source is in the sample. It is turned off again before the second export,
    // which must get past loading to reach the check of the parameter list.
    sample->loadFails = true;
    Export(Record("a.fcs", kExportFCS));
    sample->loadFails = false;
    ExportTaskRecord r = Record("b.fcs", kExportFCS);
    r.parameters.InsertItemAt(0, SString("nothing"));
    Export(r);
    // Only the source is in the folder: neither export may leave even an empty file, and neither
    // shows a notice.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"source.fcs"});
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(FSampleWriteTest, ACancelledExportDeletesItsPartialFile)
{
    // More events than one progress step.
    FCSFixture f;
    f.keywords = ListModeKeywords(1, 120000);
    for (int e = 0; e < 120000; ++e) f.data += Be16(unsigned(e % 1024));
    LoadBytes(BuildFCS(f));
    for (UInt8 format : {kExportFCS, kExportChannelText}) {
        SCOPED_TRACE(int(format));
        TheProgressDouble().Reset();
        // The first question whether to stop is answered no, the second yes. The export is thus
        // stopped while under way, not before it has begun, and the two ticks counted below
        // confirm it.
        TheProgressDouble().stopAnswers.Push(false, true);
        Export(Record("big", format));
        EXPECT_FALSE(std::filesystem::exists(folder.File("big")));
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        EXPECT_EQ(TheProgressDouble().ticks.size(), 2u);
    }
    // The reset takes away the prepared answers, so the same export now runs to its end under the
    // same name.
    TheProgressDouble().Reset();
    Export(Record("big", kExportChannelText));
    EXPECT_TRUE(std::filesystem::exists(folder.File("big")));
}

// ---- the task record ------------------------------------------------------------------------

TEST(ExportTaskRecordTest, BytesArePinnedAndReadBackInOrder)
{
    ScratchFolder folder;
    ExportTaskRecord r;
    FSPathMakeFSSpec(folder.File("out.fcs"), &r.file);
    r.parameters.InsertItemAt(0, SString("FSC-A"));
    r.parameters.InsertItemAt(1, SString("<FITC-A>"));
    r.delimiter.Assign(",");
    r.lineEnd.Assign("\r\n");
    r.headerRow = true;
    r.keywords = false;
    // Four different bytes, so the expected 1, 2, 3, 4 shows that numbers are stored with the high
    // byte first.
    r.eventCount = 0x01020304;
    r.mask = 7;
    r.format = kExportIndexedText;
    r.keepUncompensated = true;
    Handle h = r.ToHandle();
    ASSERT_NE(h, nullptr);
    // A copy of the bytes, which the shortened records further down are cut from.
    const std::string bytes(*h, size_t(GetHandleSize(h)));
    UInt8 spec[kFSSpecStoredSize];
    FSSpecToStored(r.file, spec);
    EXPECT_EQ(bytes.substr(0, 70), std::string(reinterpret_cast<char*>(spec), 70));
    // The lengths are given because the pieces contain zero bytes, at which a plain C string would
    // end. In order: the number of parameters, each name after its four-byte length, delimiter and
    // line end in the same form, the two flags for header row and keywords, event count, mask, and
    // one byte each for the format and keepUncompensated.
    const std::string rest = std::string("\0\0\0\2", 4) + std::string("\0\0\0\5FSC-A", 9) +
                             std::string("\0\0\0\x08<FITC-A>", 12) + std::string("\0\0\0\1,", 5) +
                             std::string("\0\0\0\2\r\n", 6) + std::string("\1\0", 2) +
                             std::string("\1\2\3\4", 4) + std::string("\0\0\0\7", 4) +
                             std::string("\4\1", 2);
    EXPECT_EQ(bytes.substr(70), rest);

    ExportTaskRecord back;
    // Reading leaves the handle with the caller, who disposes of it at the end of the test.
    back.FromHandle(h);
    EXPECT_EQ(FSSpecPath(back.file), FSSpecPath(r.file));
    EXPECT_TRUE(back.parameters == r.parameters);
    EXPECT_EQ(Str(back.delimiter), ",");
    EXPECT_EQ(Str(back.lineEnd), "\r\n");
    EXPECT_TRUE(back.headerRow);
    EXPECT_FALSE(back.keywords);
    EXPECT_EQ(back.eventCount, 0x01020304);
    EXPECT_EQ(back.mask, 7);
    EXPECT_EQ(back.format, kExportIndexedText);
    EXPECT_TRUE(back.keepUncompensated);

    // Cut anywhere, the record is refused rather than read as garbage.
    // Each cut starts from the whole record: growing a cut handle back
    // would leave unset bytes.
    for (Size cut : {Size(10), Size(74), Size(bytes.size() - 1)}) {
        Handle damagedBytes = NewHandle(cut);
        std::memcpy(*damagedBytes, bytes.data(), size_t(cut));
        ExportTaskRecord damaged;
        EXPECT_THROW(damaged.FromHandle(damagedBytes), LException) << cut;
        DisposeHandle(damagedBytes);
    }
    DisposeHandle(h);
}

// ---- which parameters are written -----------------------------------------------------------

namespace {

// FSC-A, FL1-A, <FL1-A> (compensated), Event #: two events each.
void HandMadeSample(WriteSample* sample, const char* dataType)
{
    auto* header = new FFCSHeader;
    header->SetKeywordValue(SString("$DATATYPE"), SString(dataType));
    header->SetKeywordValue(SString("$SPILLOVER"), SString("1,FL1-A,1"));
    // One pair of row and column for each of the two events, both counted from 0.
    header->SetKeywordValue(SString("INDEXSORTLOCATIONS"), SString("0,0;1,2;"));
    sample->SetFCSHeader(header);
    const std::pair<const char*, UInt8> parms[] = {{"FSC-A", kParmMeasured},
                                                   {"FL1-A", kParmMeasured},
                                                   {"<FL1-A>", kParmCompensated},
                                                   {"Event #", kParmEventNumber}};
    // Runs on through all parameters: FSC-A holds 5 and 6, FL1-A 7 and 8, and so on, so each value
    // tells which parameter and event it came from.
    UInt16 v = 5;
    for (const auto& [name, kind] : parms) {
        auto* p = new GParameter(SString(name), SString(""), sample);
        p->SetKind(kind);
        p->SetDataRange(1024);
        p->CreateDataArray(2);
        p->GetDataPtr()[0] = v++;
        p->GetDataPtr()[1] = v++;
        sample->AddParameter(p, false);
    }
    sample->SetNRows(2);
    sample->MarkCompensated(1);
    // The matrix names FL1-A alone; FSC-A is measured but has no compensated partner.
    sample->matrix = "1,FL1-A,1";
}

}  // namespace

TEST_F(FSampleWriteTest, ParametersWrittenFollowTheListFormatAndCompensation)
{
    struct Case {
        const char* what;
        const char* dataType;
        UInt8 format;
        std::vector<const char*> names;
        bool keepUncompensated;
        std::string columns;   // the header row; "" when no file is made
        bool spillover;
    };
    // Leaving out uncompensated parameters drops FL1-A, which has the partner <FL1-A>, but keeps
    // FSC-A, which has none. The order is the sample's, not the list's. The spillover keyword
    // needs all measured parameters in the file and no compensated one: FL1-A alone does not
    // qualify, although the matrix names nothing else.
    const std::vector<Case> cases = {
        {"integer FCS never has the event number", "I", kExportFCS, {}, true,
         "FSC-A\tFL1-A\t<FL1-A>\r", false},
        {"the event number alone writes nothing", "I", kExportFCS, {"Event #"}, true, "", false},
        {"real FCS keeps it", "F", kExportFCS, {}, true, "FSC-A\tFL1-A\t<FL1-A>\tEvent #\r", false},
        {"uncompensated left out of an empty list", "I", kExportChannelText, {}, false,
         "FSC-A\t<FL1-A>\tEvent #\r", false},
        {"and out of a named list", "I", kExportChannelText, {"FL1-A", "FSC-A"}, false, "FSC-A\r", false},
        {"all measured, uncompensated: the matrix still fits", "I", kExportFCS, {"FSC-A", "FL1-A"}, true,
         "FSC-A\tFL1-A\r", true},
        {"a measured one missing: it does not", "I", kExportFCS, {"FL1-A"}, true, "FL1-A\r", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        HandMadeSample(sample, c.dataType);
        const std::string name = "p" + std::to_string(++n);
        ExportTaskRecord r = Record(name, c.format);
        r.headerRow = true;
        r.keepUncompensated = c.keepUncompensated;
        for (const char* p : c.names) r.parameters.InsertItemAt(r.parameters.GetCount(), SString(p));
        Export(r);
        // When no parameter is left to write, the file must not be created at all.
        if (c.columns.empty()) {
            EXPECT_FALSE(std::filesystem::exists(folder.File(name)));
            continue;
        }
        // Both formats are brought to one form, the names with tabs between them and a CR at the
        // end, so that a single expected string serves for either.
        std::string columns;
        if (c.format == kExportFCS) {
            const ReadBack back = Read(folder.File(name));
            ASSERT_EQ(back.result, 0);
            for (size_t k = 0; k < back.names.size(); ++k)
                columns += back.names[k] + (k + 1 < back.names.size() ? "\t" : "\r");
            EXPECT_EQ(back.keywords.count("$SPILLOVER") != 0, c.spillover);
        } else {
            const Bytes got = ReadFileBytes(folder.File(name));
            const std::string text(got.begin(), got.end());
            // Takes the first line with its CR. Without a CR, npos + 1 is 0 and the result is
            // empty, which fails the comparison.
            columns = text.substr(0, text.find('\r') + 1);
        }
        EXPECT_EQ(columns, c.columns);
    }
}

TEST_F(FSampleWriteTest, IndexedTextStartsEachLineWithTheEventsWell)
{
    HandMadeSample(sample, "I");
    ExportTaskRecord r = Record("wells.txt", kExportIndexedText);
    r.headerRow = true;
    r.parameters.InsertItemAt(0, SString("FSC-A"));
    Export(r);
    const Bytes got = ReadFileBytes(folder.File("wells.txt"));
    // The location 0,0 becomes row A, column 1, and 1,2 becomes row B, column 3: rows turn into
    // letters and columns count from 1.
    EXPECT_EQ(std::string(got.begin(), got.end()), "Row\tColumn\tFSC-A\rA\t1\t5\rB\t3\t6\r");
}

TEST_F(FSampleWriteTest, TheVersion3FormReadsItsOffsetsFromTheText)
{
    // The form a DATA end beyond 99,999,999 gets, on a small file: HEADER
    // DATA end 0, the true offsets in $BEGINDATA and $ENDDATA.
    SString text("\\$TOT\\2\\$PAR\\1\\$MODE\\L\\$BYTEORD\\4,3,2,1\\$DATATYPE\\I\\$NEXTDATA\\0\\"
                 "$P1N\\FL1\\$P1B\\16\\$P1R\\1024\\$P1E\\0,0\\");
    SString placeholder("           0");
    // The offsets go in as placeholders of their final width first, because the layout is computed
    // from the length of the complete TEXT.
    FSample::ReplaceFCSInfo('\\', text, "$BEGINDATA", placeholder);
    FSample::ReplaceFCSInfo('\\', text, "$ENDDATA", placeholder);
    // Four bytes of DATA: two events of one 16-bit parameter.
    FCSWriteLayout layout = ComputeFCSWriteLayout(text.Length(), 4);
    // Forced, since a file this small would get the 2.0 form with the DATA end in its HEADER.
    layout.version3 = true;
    SString begin(std::to_string(layout.dataBegin).c_str()), end(std::to_string(layout.dataEnd).c_str());
    begin.RightJustify(kFCSOffsetValueWidth);
    end.RightJustify(kFCSOffsetValueWidth);
    const SInt32 before = text.Length();
    FSample::ReplaceFCSInfo('\\', text, "$BEGINDATA", begin);
    FSample::ReplaceFCSInfo('\\', text, "$ENDDATA", end);
    // If filling in the offsets changed the length, the DATA start just computed would no longer
    // be true.
    ASSERT_EQ(text.Length(), before);
    std::string file = FCSWriteHeader(layout) + Str(text);
    // Blanks fill the gap up to the DATA start, as the writer itself leaves it.
    file.resize(size_t(layout.dataBegin), ' ');
    file += Be16(7) + Be16(1000);
    EXPECT_EQ(file.substr(0, 6), "FCS3.0");
    EXPECT_EQ(file.substr(34, 8), "       0");
    WriteFileBytes(folder.File("v3.fcs"), BytesOf(file));
    const ReadBack r = Read(folder.File("v3.fcs"));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.parms, 1);
    // Both events come back although the HEADER gives 0 as the DATA end, so the reader must have
    // taken it from $ENDDATA.
    EXPECT_EQ(r.channels[0], (std::vector<UInt16>{7, 1000}));
}
