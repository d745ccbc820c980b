// Concatenation: real data files concatenated and read back through the
// real reader; the job record; populations that are gone; mixed
// compensation; the size limit; the outline's command.
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Sample/FConcatenator.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace {

// A sample whose events were read by the test.
class ConcatSample : public FSample {
public:
    explicit ConcatSample(FWorkspace* workspace) : FSample(workspace) {}
    // Replaces reading from disk: it marks the data as loaded and reports success with 0. The
    // events must already be in the sample, which Load sees to before calling this.
    SInt16 Reload(bool) override
    {
        fDataLoaded = 1;
        return 0;
    }
};

using sampletest::ReadBack;
ReadBack Read(const std::string& path) { return sampletest::ReadBackFile(path); }

// Gives the sample a membership bit holding the events that pass.
template <class Pass>
SInt16 Gate(FSample* sample, Pass pass)
{
    // The gate manager is made on first use, so a second gate on the same sample goes into the
    // same manager and gets its own membership bit. The returned value is what the tests hand to
    // the populations double as the gate. The pass function gets event numbers counted from 0.
    if (sample->GetGateMgr() == nullptr) {
        sample->MakeGateMgr();
        EXPECT_EQ(sample->GetGateMgr()->Load(), noErr);
    }
    return sampletest::MarkEvents(*sample->GetGateMgr(), sample->GetNRows(), pass);
}

// Holds a workspace of real samples and a scratch folder for the output. A test loads samples,
// describes the work with Job, lets Run carry it out on one sample, and reads the file back to
// compare it with the samples' own channels.
class FSampleConcatenateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        RegisterFCSWorkerFunctions();
        // The tests compare against real events, so without the data folder they are skipped or
        // failed here, before Load is used.
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    }

    // A sample of the workspace read from a real test data file.
    ConcatSample* Load(const std::string& relative)
    {
        // The sample is registered with the workspace, and its tree node is reached later through
        // GetNode, so the tests keep plain pointers and do not delete them.
        auto* sample = new ConcatSample(&workspace);
        FSSpec spec;
        FSPathMakeFSSpec(RealDataDir() + "/fcs/" + relative, &spec);
        sample->SetSpecAndAlias(spec);
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(sampletest::ReadIntoSample(sample, RealDataDir() + "/fcs/" + relative), 0) << relative;
        // Calls the override above, so it marks the events just read as loaded and does not read
        // the file again.
        sample->Reload(true);
        new FSampleNode(sample, SString(relative.c_str()), &workspace);
        workspace.GetSampleMgr()->Add(sample);
        return sample;
    }
    static void SetKeyword(FSample* s, const char* key, const char* value)
    {
        s->GetFCSHeader()->SetKeywordValue(SString(key), SString(value));
    }
    // Copies one parameter's values for all rows; parm counts from 0. The row count must match the
    // values really held, so this must not be used on a sample whose count was changed by
    // SetNRows.
    static std::vector<UInt16> Channels(FSample* s, SInt16 parm)
    {
        GParameter* p = s->GetParmNoLoad(parm);
        return std::vector<UInt16>(p->GetDataPtr(), p->GetDataPtr() + s->GetNRows());
    }
    // Describes a concatenation into the scratch folder, with the samples in the given order. An
    // empty path stands for the whole ungated sample; tests with gates pass no samples and add
    // their own populations.
    ConcatenationJob Job(const std::string& name, std::vector<FSample*> samples)
    {
        ConcatenationJob job;
        FSPathMakeFSSpec(folder.File(name), &job.file);
        for (FSample* s : samples) job.populations.push_back({s->GetSampleID(), SString()});
        return job;
    }
    // Sends the job through its record form, as a queued task would get it, so every test using
    // Run also covers writing and reading the record. The receiver need not be the first sample of
    // the job.
    static void Run(FSample* receiver, const ConcatenationJob& job)
    {
        receiver->Concatenate(BuildConcatenationRecord(job));
    }

    FWorkspace workspace;
    ScratchFolder folder;
};

}  // namespace

// Pins the record byte by byte, reads it back, and then checks that damaged copies are refused.
TEST(ConcatenationRecordTest, RecordBytesAndReadingBack)
{
    ScratchFolder folder;
    ConcatenationJob job;
    FSPathMakeFSSpec(folder.File("out.fcs"), &job.file);
    job.allEvents = false;
    job.maxEvents = 1000;
    job.randomize = true;
    job.populations.push_back({SampleIDT{0, 0, 3}, SString()});
    job.populations.push_back({SampleIDT{0, 1, 4}, SString("Lymphs/CD3")});
    *job.keywords[0] = SString("DOSE");

    Handle h = BuildConcatenationRecord(job);
    ASSERT_NE(h, nullptr);
    // Built with an explicit length, because the record is full of zero bytes that would end a C
    // string.
    const std::string bytes(*h, size_t(GetHandleSize(h)));
    UInt8 file[kFSSpecStoredSize];
    FSSpecToStored(job.file, file);
    // After the file come the population count 2, a 0 for allEvents, 1000 as 00 00 03 E8 and a 1
    // for randomize, numbers being big-endian. Each population is three 4-byte sample numbers, a
    // 4-byte path length and the path: length 0 for the first, 10 for "Lymphs/CD3". Last come the
    // keyword count 1, the length 4 and "DOSE".
    const std::string expected = std::string(reinterpret_cast<char*>(file), kFSSpecStoredSize) +
                                 std::string("\0\0\0\x02" "\x00" "\0\0\x03\xE8" "\x01", 10) +
                                 std::string("\0\0\0\0" "\0\0\0\0" "\0\0\0\x03" "\0\0\0\0", 16) +
                                 std::string("\0\0\0\0" "\0\0\0\x01" "\0\0\0\x04" "\0\0\0\x0A", 16) + "Lymphs/CD3" +
                                 std::string("\0\0\0\x01" "\0\0\0\x04", 8) + "DOSE";
    EXPECT_EQ(bytes, expected);

    ConcatenationJob back;
    ASSERT_TRUE(ReadConcatenationRecord(h, back));
    EXPECT_STREQ(back.file.path, job.file.path);
    EXPECT_FALSE(back.allEvents);
    EXPECT_EQ(back.maxEvents, 1000);
    EXPECT_TRUE(back.randomize);
    ASSERT_EQ(back.populations.size(), 2u);
    EXPECT_EQ(back.populations[1].sample.batchID, 1u);
    EXPECT_EQ(Str(back.populations[1].path), "Lymphs/CD3");
    ASSERT_EQ(back.keywords.GetCount(), 1);

    // Cut short anywhere, or claiming more populations than it holds: refused.
    for (size_t cut : {size_t(10), size_t(75), bytes.size() - 1}) {
        // The handle is made exactly as long as the cut, so the reader can notice the missing
        // bytes by the handle's size. The longest cut lacks just the final letter of "DOSE".
        Handle shortRecord = NewHandle(SInt32(cut));
        std::memcpy(*shortRecord, bytes.data(), cut);
        EXPECT_FALSE(ReadConcatenationRecord(shortRecord, back)) << cut;
        DisposeHandle(shortRecord);
    }
    std::string inflated = bytes;
    // Changes the second byte of the population count, so 00 00 00 02 becomes 00 7F 00 02, or
    // 8,323,074 populations, while the record keeps its length. The reader has to measure the
    // count against the bytes that are there.
    inflated[kFSSpecStoredSize + 1] = '\x7F';
    Handle big = NewHandle(SInt32(inflated.size()));
    std::memcpy(*big, inflated.data(), inflated.size());
    EXPECT_FALSE(ReadConcatenationRecord(big, back));
    DisposeHandle(big);
    DisposeHandle(h);
}

// Joins two whole files and checks that the measured channels pass through unchanged, with one
// parameter added from a keyword.
TEST_F(FSampleConcatenateTest, TwoRealFilesReadBackWithKeywordParameter)
{
    ConcatSample* a = Load("compensation/060909.001");
    ConcatSample* b = Load("compensation/060909.002");
    // The value has to differ between the files, so that the added parameter tells which file an
    // event came from.
    SetKeyword(a, "DOSE", "10");
    SetKeyword(b, "DOSE", "20");
    ConcatenationJob job = Job("both.fcs", {a, b});
    *job.keywords[0] = SString("DOSE");
    Run(a, job);

    const ReadBack r = Read(folder.File("both.fcs"));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.version, "FCS2.0");
    ASSERT_EQ(r.events, 10000 + 8805);
    EXPECT_EQ(r.names, (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H", "FL2-H", "FL3-H", "FL1-A", "FL4-H",
                                                 "DOSE"}));
    // The seven measured parameters must hold all of a's values followed by all of b's, in their
    // original order.
    for (SInt16 p = 0; p < 7; ++p) {
        const std::vector<UInt16> ca = Channels(a, p), cb = Channels(b, p);
        std::vector<UInt16> expected(ca);
        expected.insert(expected.end(), cb.begin(), cb.end());
        EXPECT_EQ(r.channels[size_t(p)], expected) << r.names[size_t(p)];
    }
    // Linear keyword values over the widened range 0 .. 21 in 4096 steps.
    EXPECT_EQ(r.channels[7][0], UInt16(std::trunc(10.0 / 21.0 * 4096.0)));
    // Index 18804 is the last event and belongs to b. 20 / 21 x 4096 is 3900.95, stored as 3900,
    // so the value is cut off and not rounded; the 10 of a gives 1950.48 and is stored as 1950.
    EXPECT_EQ(r.channels[7][18804], UInt16(std::trunc(20.0 / 21.0 * 4096.0)));
    EXPECT_EQ(r.keywords.at("$P8N"), "DOSE");
    EXPECT_EQ(std::stol(r.keywords.at("$TOT")), 18805);
    // $ENDDATA names the last data byte itself, hence the + 1. Eight parameters of 2 bytes for
    // 18805 events make 300,880 bytes.
    EXPECT_EQ(std::stol(r.keywords.at("$ENDDATA")) - std::stol(r.keywords.at("$BEGINDATA")) + 1, 18805 * 8 * 2);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// Runs the same two files with randomizing on, and checks that the added values scatter around
// their centre without reaching the neighbouring value's band.
TEST_F(FSampleConcatenateTest, RandomizedKeywordValuesSpreadWithinOneStep)
{
    ConcatSample* a = Load("compensation/060909.001");
    ConcatSample* b = Load("compensation/060909.002");
    SetKeyword(a, "DOSE", "10");
    SetKeyword(b, "DOSE", "20");
    ConcatenationJob job = Job("spread.fcs", {a, b});
    *job.keywords[0] = SString("DOSE");
    job.randomize = true;
    Run(a, job);
    const ReadBack r = Read(folder.File("spread.fcs"));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.names.back(), "DOSE");
    // Step 10: the range becomes 0 .. 30; a value v lies at v / 30 x 4096
    // and spreads by at most a quarter of one step's width.
    const double width = 4096.0 * 10.0 / 30.0;
    const std::vector<UInt16>& dose = r.channels.back();
    // Events 0 to 9999 come from a and carry 10; the remaining 8805 come from b and carry 20.
    for (auto [first, end, value] : {std::tuple<size_t, size_t, double>{0, 10000, 10.0},
                                     std::tuple<size_t, size_t, double>{10000, 18805, 20.0}}) {
        // One step is 1365.33 channels wide, so a quarter is 341.33. The value 10 has its centre
        // at 1365.33 and may lie between 1024 and 1706.67; the value 20 has its centre at 2730.67
        // and may lie between 2389.33 and 3072.
        const double centre = value / 30.0 * 4096.0;
        std::set<UInt16> seen;
        for (size_t e = first; e < end; ++e) {
            // The bounds are widened to whole channels, with one more below, since the stored
            // values are integers.
            ASSERT_GE(dose[e], std::floor(centre - 0.25 * width) - 1) << e;
            ASSERT_LE(dose[e], std::ceil(centre + 0.25 * width)) << e;
            seen.insert(dose[e]);
        }
        EXPECT_GT(seen.size(), 50u) << value;   // spread, not one value
    }
}

// Loads one file twice, so both samples have identical channels and differ in their date and time
// keywords alone. Any difference in the output's time values then comes from the shift between the
// two starts.
TEST_F(FSampleConcatenateTest, TimeAcrossMidnightAndEvenlySpacedEvents)
{
    ConcatSample* a = Load("Data001.fcs");
    ConcatSample* b = Load("Data001.fcs");
    SetKeyword(a, "$DATE", "01-Jan-2020");
    SetKeyword(a, "$BTIM", "23:59:50");
    SetKeyword(a, "$ETIM", "00:04:00");
    SetKeyword(b, "$DATE", "02-Jan-2020");
    SetKeyword(b, "$BTIM", "00:00:10");
    SetKeyword(b, "$ETIM", "00:05:00");
    ConcatenationJob job = Job("time.fcs", {b, a});   // order of the job is kept
    // The limit counts per population and not for the whole file: two samples at 1000 events give
    // the 2000 expected below.
    job.allEvents = false;
    job.maxEvents = 1000;
    Run(a, job);

    const ReadBack r = Read(folder.File("time.fcs"));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.events, 2000);
    ASSERT_EQ(r.names.back(), "Time");
    // The output starts with the earliest start, that of a, and ends with the latest end, that of
    // b, although b comes first in the job.
    EXPECT_EQ(r.keywords.at("$BTIM"), "23:59:50");
    EXPECT_EQ(r.keywords.at("$ETIM"), "00:05:00");
    // Ticks of the files' time channel, which both keep.
    const size_t t = r.names.size() - 1;
    // The gain serves as ticks per second: $TIMESTEP must be its reciprocal, and a delay of 20
    // seconds becomes 20 x gain ticks.
    const double gain = a->GetParmNoLoad(SInt16(t))->GetGain();
    double step = 0;
    ASSERT_EQ(SString(r.keywords.at("$TIMESTEP").c_str()).CopyTo(step), 1);
    EXPECT_NEAR(step, 1.0 / gain, 1e-6 / gain);
    // Parameter keywords count from 1 while t counts from 0, hence the t + 1.
    EXPECT_EQ(r.keywords.at("$P" + std::to_string(t + 1) + "R"), "32768");
    const std::vector<UInt16> time = Channels(a, SInt16(t));
    const std::vector<UInt16> fsc = Channels(a, 0);
    // With 1000 wanted out of 20949 events, one is taken every 20.949. Rounded down, k = 2 gives
    // event 41, k = 500 gives 10474 and k = 999 gives 20928.
    const double every = 20949.0 / 1000.0;
    for (SInt32 k : {0, 1, 2, 500, 999}) {
        const size_t j = size_t(std::floor(k * every));   // the k-th member taken
        // b began 20 s after a, across midnight; a is the output's start.
        EXPECT_EQ(r.channels[t][size_t(k)], UInt16(std::lround(time[j] + 20.0 * gain))) << k;
        // The events of a fill the second half of the output, from index 1000, and keep their
        // times because a's start is the output's start.
        EXPECT_EQ(r.channels[t][size_t(1000 + k)], time[j]) << k;
        // The scatter value must come from the same source event as the time, which shows that
        // whole events were picked.
        EXPECT_EQ(r.channels[0][size_t(k)], fsc[j]) << k;
    }
}

// Takes one population larger than the limit and one smaller, so one is thinned out and the other
// is copied whole.
TEST_F(FSampleConcatenateTest, GatedPopulationsGiveEvenlySpacedMembers)
{
    ConcatSample* a = Load("compensation/060909.001");
    ConcatSample* b = Load("compensation/060909.002");
    PopulationsDouble populations;
    FPopulationNode* even = populations.Add(a, "Even", Gate(a, [](SInt32 e) { return e % 2 == 0; }), 5000);
    FPopulationNode* all = populations.Add(b, "All", Gate(b, [](SInt32) { return true; }), 8805);
    // Passes events 3, 13, 23 and so on up to 5993, which is 600 members. The last argument makes
    // it a child of "All", which gives the path "All/Few" checked below.
    FPopulationNode* few =
        populations.Add(b, "Few", Gate(b, [](SInt32 e) { return e % 10 == 3 && e < 6000; }), 600, all);
    // Declared after the double, so the former service is back before the double is destroyed.
    ScopedService<GatePopulationAccess> gatePopulationAccessSwap(&populations);
    ConcatenationJob job = Job("gated.fcs", {});
    for (FPopulationNode* node : {even, few}) {
        ConcatenationPopulation identity;
        // Turns a node into a sample ID and a path, which is all the record stores; the node
        // itself is not part of the job.
        ASSERT_TRUE(IdentifyConcatenationPopulation(node, identity));
        job.populations.push_back(identity);
    }
    EXPECT_EQ(Str(job.populations[1].path), "All/Few");
    EXPECT_EQ(job.populations[1].sample.sampleID, b->GetSampleID().sampleID);
    job.allEvents = false;
    job.maxEvents = 1000;
    Run(a, job);

    const ReadBack r = Read(folder.File("gated.fcs"));
    ASSERT_EQ(r.result, 0);
    // 1000 from "Even", which reaches the limit, and 600 from "Few", which stays below it.
    ASSERT_EQ(r.events, 1600);
    // Every fifth member of "Even" is every tenth event, as its members are the events 0, 2, 4 and
    // so on; member k of "Few" is event 10k + 3.
    const std::vector<UInt16> fa = Channels(a, 0), fb = Channels(b, 0);
    // 5000 members, 1000 wanted: every fifth member, the first included.
    for (size_t k = 0; k < 1000; ++k) ASSERT_EQ(r.channels[0][k], fa[10 * k]) << k;
    // 600 members: all of them.
    for (size_t k = 0; k < 600; ++k) ASSERT_EQ(r.channels[0][1000 + k], fb[10 * k + 3]) << k;
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// Mixes one good population with two that cannot be found, an unknown sample and an unknown gate
// path. The good one must still be written.
TEST_F(FSampleConcatenateTest, VanishedPopulationsAreSkippedAndReported)
{
    ConcatSample* a = Load("compensation/060909.001");
    ConcatenationJob job = Job("left.fcs", {a});
    job.populations.push_back({SampleIDT{0, 0, 99}, SString()});
    job.populations.push_back({a->GetSampleID(), SString("Lymphs")});   // no such gate
    Run(a, job);

    const ReadBack r = Read(folder.File("left.fcs"));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.events, 10000);
    // Both losses must be told in a single notice, which names the sample by its ID and the gate
    // by its path.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    const std::string& notice = TheNotificationDouble().notices[0].message;
    EXPECT_NE(notice.find("0.0.99"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Lymphs"), std::string::npos) << notice;

    // Nothing left at all: reported, no file.
    TheNotificationDouble().Reset();
    ConcatenationJob none = Job("none.fcs", {});
    // Here the unknown sample is the job's sole population, so there is nothing to write.
    none.populations.push_back({SampleIDT{0, 0, 98}, SString()});
    Run(a, none);
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.fcs")));
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);
}

// Stops after the first of two samples and expects a complete, readable file holding just that
// sample.
TEST_F(FSampleConcatenateTest, ACancelKeepsTheEventsWrittenSoFar)
{
    ConcatSample* a = Load("compensation/060909.001");
    ConcatSample* b = Load("compensation/060909.002");
    TheProgressDouble().stopAnswers.Push(false, true);   // Stop before the second population
    Run(a, Job("cancelled.fcs", {a, b}));
    // The progress double is shared, so answers left in it would reach other tests.
    TheProgressDouble().stopAnswers.Clear();
    const ReadBack r = Read(folder.File("cancelled.fcs"));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.events, 10000);
    EXPECT_EQ(std::stol(r.keywords.at("$TOT")), 10000);
    // The header must describe what was written and not what was planned: 10000 events of 7
    // parameters and 2 bytes make 140,000 bytes, although the job asked for 18805 events.
    EXPECT_EQ(std::stol(r.keywords.at("$ENDDATA")) - std::stol(r.keywords.at("$BEGINDATA")) + 1, 10000 * 7 * 2);
    EXPECT_EQ(r.channels[0], Channels(a, 0));
    // $ENDDATA counts from 0, so a file that stops right after its data is one byte longer than
    // that number. No room may be left over for the missing events.
    EXPECT_EQ(ReadFileBytes(folder.File("cancelled.fcs")).size(),
              size_t(std::stol(r.keywords.at("$ENDDATA")) + 1));
}

// Run as the outline runs it, a queued task without a scheduler: the task
// manager swallows the error, so the person learns of it only from the
// notice. Failing the first write, a later one and the rename.
TEST_F(FSampleConcatenateTest, AFailedTaskIsToldAndLeavesNoFile)
{
    ConcatSample* a = Load("compensation/060909.001");
    // kinds picks the file operation to fail and failAt says which occurrence of it, counted from
    // 1.
    struct Case {
        UInt32 kinds;
        SInt32 failAt;
    } cases[] = {{kQyFileStepWrite, 1}, {kQyFileStepWrite, 3}, {kQyFileStepReplace, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kinds) + " at " + std::to_string(c.failAt));
        TheNotificationDouble().Reset();
        TaskManager manager;
        TaskInput input;
        input.code = kSampleTaskConcatenate;
        input.data = BuildConcatenationRecord(Job("failed.fcs", {a}));
        manager.AddTask(kSampleTaskTypeConcatenate, kSampleTaskPriorityExport, a, input, nullptr, false);
        QyFileFaultPlan plan;
        plan.kinds = c.kinds;
        plan.failAt = c.failAt;
        // Armed after the record is built and the task queued, so the faults can hit nothing but
        // the run itself.
        QyArmFileFaults(plan);
        manager.DoTasks(false);
        const bool fired = QyFileFaultFired();
        QyDisarmFileFaults();
        // If the fault had not fired, the case would have tested an ordinary run.
        EXPECT_TRUE(fired);
        EXPECT_TRUE(manager.QueuedTasks().empty());
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        // The notice names the file and why (the injected fault is an
        // input/output error).
        EXPECT_EQ(TheNotificationDouble().notices[0].message,
                  "An error occured while trying to export the data; the new file (if it exists) is incomplete.  "
                  "File \"failed.fcs\": the disk could not be written.");
        // Neither the target nor a temporary file may remain, even when all the data was written
        // and the rename failed. The next case also uses the same name and needs it free.
        EXPECT_TRUE(folder.Names().empty());
    }
    // Unharmed, the same task writes the file and says nothing.
    TheNotificationDouble().Reset();
    TaskManager manager;
    TaskInput input;
    input.code = kSampleTaskConcatenate;
    input.data = BuildConcatenationRecord(Job("done.fcs", {a}));
    manager.AddTask(kSampleTaskTypeConcatenate, kSampleTaskPriorityExport, a, input, nullptr, false);
    manager.DoTasks(false);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(Read(folder.File("done.fcs")).events, 10000);
}

// Gives one of two samples a compensation matrix and expects only the two scatter parameters in
// the output.
TEST_F(FSampleConcatenateTest, MixedCompensationKeepsCompensatedFluorescenceOnly)
{
    ConcatSample* a = Load("compensation/060909.001");
    ConcatSample* b = Load("compensation/060909.002");
    // The keyword lists the number of parameters, their names and then the matrix row by row: 1,
    // 0.1 for FL1-H and 0.2, 1 for FL2-H.
    SetKeyword(b, "$SPILLOVER", "2,FL1-H,FL2-H,1,0.1,0.2,1");
    b->SetCompensatorID(-1);
    Run(a, Job("mixed.fcs", {a, b}));
    const ReadBack r = Read(folder.File("mixed.fcs"));
    ASSERT_EQ(r.result, 0);
    // All five fluorescence parameters are left out, including FL3-H, FL1-A and FL4-H, which the
    // matrix does not name.
    EXPECT_EQ(r.names, (std::vector<std::string>{"FSC-H", "SSC-H"}));
    // No matrix describes both: none is written, and no keyword is left blank.
    for (const char* k : {"$COMP", "$SPILL", "SPILL", "$SPILLOVER"}) EXPECT_EQ(r.keywords.count(k), 0u) << k;
}

// Checks two limits on the output: a name already in use gets a number, and a file that would grow
// too large is refused before it appears.
TEST_F(FSampleConcatenateTest, NeverOverwritesAndRefusesTooLargeFiles)
{
    ConcatSample* a = Load("compensation/060909.001");
    WriteFileBytes(folder.File("taken.fcs"), Bytes{'x'});
    Run(a, Job("taken.fcs", {a}));
    // The single byte must survive, while the data goes to "taken 2.fcs".
    EXPECT_EQ(ReadFileBytes(folder.File("taken.fcs")), Bytes{'x'});
    EXPECT_EQ(Read(folder.File("taken 2.fcs")).events, 10000);

    // 7 parameters of 16 bits: more than 2,000,000,000 words.
    ConcatSample* huge = Load("compensation/060909.002");
    // Changes the row count alone and adds no events, so the refusal must come from arithmetic
    // before events are read. With the 10000 of a, 300,010,000 events x 7 parameters make
    // 2,100,070,000 words.
    huge->SetNRows(300000000);
    Run(a, Job("huge.fcs", {a, huge}));
    EXPECT_FALSE(std::filesystem::exists(folder.File("huge.fcs")));
    // Exactly one notice also shows that the renamed output above passed without one.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("2 GBytes"), std::string::npos);
    // The count must match the events really held again before the workspace is taken down.
    huge->SetNRows(8805);
}

TEST_F(FSampleConcatenateTest, OutlineQueuesOneJobForTheSelectedSamples)
{
    // Loaded in the opposite order to their recording, so that the order found below can come from
    // sorting and not from loading.
    ConcatSample* a = Load("compensation/060909.002");
    ConcatSample* b = Load("compensation/060909.001");
    a->GetNode()->SetSelected(true);
    b->GetNode()->SetSelected(true);
    TheConcatenationDialogDouble().Reset();
    // The answer edits the settings as a person would and returns true to accept them.
    TheConcatenationDialogDouble().answers.Push([](ConcatenationSettings& s) {
        s.allEvents = false;
        s.eventCount = 500;
        *s.keywords[0] = SString("$TOT");
        return true;
    });
    TheFileDialogDouble().Reset();
    TheFileDialogDouble().answerPaths.Push(folder.File("picked.fcs"));

    TaskManager* saved = gTaskManager;
    TaskManager manager;
    // The command queues through the global, so it is pointed at a local manager whose queue can
    // be inspected.
    gTaskManager = &manager;
    workspace.GetSampleWidget()->ConcatenateFiles();
    // Put back before the assertions, because a failing ASSERT leaves the test at once and the
    // global would then point to a destroyed local.
    gTaskManager = saved;

    ASSERT_EQ(TheConcatenationDialogDouble().sampleCounts, (std::vector<SInt32>{2}));
    ASSERT_EQ(TheFileDialogDouble().asked.size(), 1u);
    // Sorted by acquisition: 060909.001 was recorded first.
    EXPECT_EQ(TheFileDialogDouble().asked[0], "060909.001_cct.fcs");
    ASSERT_EQ(manager.QueuedTasks().size(), 1u);
    TaskItem* item = manager.QueuedTasks().front();
    // The first sample in sorted order runs the task. The cast makes both sides the same base
    // pointer for the comparison.
    EXPECT_EQ(item->executor, static_cast<TaskExecutor*>(b));
    EXPECT_EQ(item->input.code, kSampleTaskConcatenate);
    EXPECT_EQ(item->priority, 1500u);
    ConcatenationJob job;
    ASSERT_TRUE(ReadConcatenationRecord(item->input.data, job));
    ASSERT_EQ(job.populations.size(), 2u);
    EXPECT_EQ(job.populations[0].sample.sampleID, b->GetSampleID().sampleID);
    EXPECT_FALSE(job.allEvents);
    EXPECT_EQ(job.maxEvents, 500);
    // The proposed name "060909.001_cct.fcs" is just a suggestion; the path picked in the dialog
    // goes into the job.
    EXPECT_STREQ(job.file.path, folder.File("picked.fcs").c_str());
}

// Selects one population and lets the command collect the same population from the whole group,
// split into several files by count or by keyword value.
TEST_F(FSampleConcatenateTest, OnePopulationAcrossTheGroupMakesBatches)
{
    std::vector<ConcatSample*> samples;
    for (const char* f : {"060909.001", "060909.002", "060909.003", "060909.004"})
        samples.push_back(Load(std::string("compensation/") + f));
    SetKeyword(samples[0], "PLATE", "A/1");
    SetKeyword(samples[1], "PLATE", "B");
    SetKeyword(samples[2], "PLATE", "A/1");
    // The fourth has no plate: its batch is the empty value's.
    samples[0]->GetNode()->SetSelected(true);
    // Only the first, second and fourth samples have the chosen population.
    PopulationsDouble populations;
    // The third sample is left without "Cells", so its place in the batches shows how gaps are
    // treated.
    for (size_t i : {size_t(0), size_t(1), size_t(3)}) populations.Add(samples[i], "Cells", 0, 10);
    samples[0]->GetNode()->ClearSelected();
    // All three nodes have the same name, so whichever comes first stands for the population
    // across the group.
    populations.populations.begin()->first->SetSelected(true);

    // firstSamples gives the index of the sample that runs each file's task, and counts the
    // populations in that file.
    struct Case {
        bool byCount;
        SInt32 perFile;
        const char* keyword;
        std::vector<std::string> files;
        std::vector<size_t> firstSamples;
        std::vector<size_t> counts;
    } cases[] = {
        {true, 3, "", {"run001.FCS", "run002.FCS"}, {0, 3}, {2, 1}},
        {true, 1, "", {"run001.FCS", "run002.FCS", "run004.FCS"}, {0, 1, 3}, {1, 1, 1}},
        {false, 1, "PLATE", {"runA-1.FCS", "runB.FCS", "run.FCS"}, {0, 1, 3}, {1, 1, 1}},
    };
    // Batches by count are cut from all four samples before those without the population drop out.
    // By threes, the first batch holds samples 0, 1 and 2 and loses one, leaving 2 and 1. By ones,
    // the third batch is empty, so its number is skipped and run004 follows run002. By plate,
    // samples 0 and 2 share "A/1", whose slash becomes a dash in the file name, and the empty
    // value adds nothing to the prefix.
    for (const Case& c : cases) {
        TheConcatenationDialogDouble().Reset();
        TheConcatenationDialogDouble().answers.Push([&c](ConcatenationSettings& s) {
            s.batchByNumber = c.byCount;
            s.batchCount = c.perFile;
            s.batchKeyword = SString(c.keyword);
            s.prefix = SString("run");
            return true;
        });
        TheConcatenationDialogDouble().folderAnswers.Push(folder.Path());
        TaskManager* saved = gTaskManager;
        TaskManager manager;
        gTaskManager = &manager;
        workspace.GetSampleWidget()->ConcatenateFiles();
        gTaskManager = saved;
        // Fatal, because the loop below indexes the queue by the expected number of files.
        ASSERT_EQ(manager.QueuedTasks().size(), c.files.size()) << c.keyword;
        for (size_t k = 0; k < c.files.size(); ++k) {
            TaskItem* item = manager.QueuedTasks()[k];
            ConcatenationJob job;
            ASSERT_TRUE(ReadConcatenationRecord(item->input.data, job));
            EXPECT_EQ(std::string(job.file.path), folder.File(c.files[k]));
            EXPECT_EQ(item->executor, static_cast<TaskExecutor*>(samples[c.firstSamples[k]]));
            EXPECT_EQ(job.populations.size(), c.counts[k]);
            EXPECT_EQ(Str(job.populations[0].path), "Cells");
        }
        // The jobs were queued to be inspected, so they are dropped without being run.
        manager.DeleteAllTasks();
    }
}
