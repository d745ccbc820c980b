// Reading samples' files ahead of need: many files decoded on the worker
// pool at once while the main thread goes on, each taken over by its
// sample's load, give the events a load of one file at a time gives, also
// when the loads are those of recalculations the task manager runs (a tree
// dropped on a group), which read the next samples' files ahead.
// Reads that would tell the person something are not made ahead.
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/MultiProcessing/MPTaskController.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Data/Tasks/TaskSampleReading.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Files of every kind the reader decodes in one buffer: integers of 1 to 4
// bytes, reals, either byte order, and wells whose spillover makes them
// compensated as they are read.
const char* const kFiles[] = {
    "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",  // reals, spillover
    "G11.fcs",                                      // spillover
    "B01_KC-A-W---91-US.fcs",                       // spillover
    "EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs",    // spillover
    "Data001.fcs",
    "3FITC_4PE_004.fcs",
    "cyflow_cube_8.fcs",
    "Yeast_B1_B01.fcs",
    "Applied_Biosystems_-_Attune.fcs",
    "Beckman_Coulter_-_Cytomics_FC500.LMD",
    "variable_int_example.fcs",
    "FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs",
};

// Each parameter's name, kind and channels, and the event count.
struct Loaded {
    SInt32 events = 0;
    std::vector<std::string> names;
    std::vector<UInt8> kinds;
    std::vector<std::vector<UInt16>> channels;
    bool compensated = false;
    bool operator==(const Loaded&) const = default;
};

Loaded Take(FSample& s)
{
    Loaded out;
    out.events = s.GetNRows();
    out.compensated = s.HasBeenCompensated();
    for (SInt16 i = 0; i < s.GetNParms(); ++i) {
        GParameter* p = s.GetParmNoLoad(i);
        out.names.push_back(Str(p->Name()));
        out.kinds.push_back(p->GetKind());
        const UInt16* d = p->GetDataPtr();
        out.channels.emplace_back(d ? std::vector<UInt16>(d, d + out.events) : std::vector<UInt16>());
    }
    return out;
}

// The samples' answers to the task manager, counting the files it has
// read ahead.
class CountedReading : public ITaskSampleReading {
public:
    bool DataLoaded(FSample& sample) override { return fInner.DataLoaded(sample); }
    bool ReadAhead(FSample& sample) override
    {
        const bool started = !sample.HasReadAhead() && fInner.ReadAhead(sample);
        if (started) ++readsAhead;
        if (watched != nullptr) {
            const auto inFlight = std::count_if(watched->begin(), watched->end(),
                                                [](FSample* s) { return s != nullptr && s->HasReadAhead(); });
            mostAtOnce = std::max(mostAtOnce, static_cast<int>(inFlight));
        }
        return started || sample.HasReadAhead();
    }
    bool LoadReadAhead(FSample& sample) override
    {
        const bool loaded = fInner.LoadReadAhead(sample);
        if (loaded) ++loadsAhead;
        // The watched samples loaded past the running task's.
        const TaskItem* current = gTaskManager != nullptr ? gTaskManager->CurrentTask() : nullptr;
        if (watched != nullptr && current != nullptr && current->executor != nullptr) {
            TSArray<FSample*> running;
            current->executor->ExecutorSamples(const_cast<TaskInput&>(current->input), running);
            const auto at = running.GetCount() > 0
                                ? std::find(watched->begin(), watched->end(), running.GetData()[0])
                                : watched->end();
            if (at != watched->end())
                mostLoadedAhead = std::max(mostLoadedAhead, static_cast<int>(std::count_if(
                                                                at + 1, watched->end(),
                                                                [](FSample* s) { return s->DataLoaded(); })));
        }
        return loaded;
    }
    SInt32 ReadAheadDepth() override { return depth > 0 ? depth : fInner.ReadAheadDepth(); }
    void DropAllReadAheads() override { fInner.DropAllReadAheads(); }
    int readsAhead = 0;
    // Samples loaded ahead of their tasks, and the most of the watched ones
    // loaded past the running task's at once.
    int loadsAhead = 0;
    int mostLoadedAhead = 0;
    // When above 0: the files the run may read ahead at once.
    SInt32 depth = 0;
    // When set: the most of these samples read ahead at one time.
    const std::vector<FSample*>* watched = nullptr;
    int mostAtOnce = 0;

private:
    // Taken before this one is installed.
    ITaskSampleReading& fInner = TaskSampleReading::Get();
};

class FCSParallelReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string data = RealDataDir();
        if (data.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
        TheNotificationDouble().Reset();
        FCSRelocationService::Install(&TheFCSRelocationDouble());
        TheFCSRelocationDouble().Reset();
        // The samples compensate as in the program.
        savedComp = ReadCompensationService::Install(nullptr);
        savedPool = gMPTaskController;
        gMPTaskController = &pool;
        folder = std::filesystem::temp_directory_path() / ("qy-parallel-read-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Set");
        int i = 0;
        for (const char* name : kFiles) {
            const std::string from = data + "/fcs/" + name;
            if (!std::filesystem::exists(from)) QY_FAIL_OR_SKIP_MISSING(name);
            // Numbered, so that the samples' order is the files'.
            const std::string to = (i < 10 ? "0" : "") + std::to_string(i) + "_" + name;
            std::filesystem::copy_file(from, folder / "Set" / to);
            ++i;
        }
    }
    void TearDown() override
    {
        FSample::DropAllReadAheads();
        gMPTaskController = savedPool;
        ReadCompensationService::Install(savedComp);
        TheFCSRelocationDouble().Reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The folder's files added to the workspace, in file order.
    std::vector<FSample*> AddSet(FWorkspace& ws, const char* sub = "Set")
    {
        FSSpec spec{};
        EXPECT_EQ(FSPathMakeFSSpec((folder / sub).string(), &spec), noErr);
        ws.AddFSSpec(true, spec, nullptr);
        FGroup* all = ws.GetGroupMgr()->AllSamplesGroup();
        std::vector<FSample*> samples;
        for (SInt32 i = 0; i < all->GetCount(); ++i) samples.push_back(ws.FindSampleByID(all->GetMember(i)));
        std::sort(samples.begin(), samples.end(), [](FSample* a, FSample* b) {
            SString x, y;
            a->GetFileName(x);
            b->GetFileName(y);
            return Str(x) < Str(y);
        });
        return samples;
    }

    // The folder's samples loaded one at a time, without reading ahead.
    std::vector<Loaded> LoadOneAtATime(const char* sub = "Set")
    {
        std::vector<Loaded> out;
        FWorkspace ws;
        for (FSample* s : AddSet(ws, sub)) {
            EXPECT_EQ(s->Reload(true), noErr);
            out.push_back(Take(*s));
        }
        ws.SetModified(false);
        return out;
    }

    // The samples loaded as a dropped tree's recalculations load them: a
    // median of each sample's first parameter (and with two a mean, queued
    // after it), computed in the task manager's run. Gone samples are
    // skipped.
    SInt16 LoadThroughTasks(FWorkspace& ws, const std::vector<FSample*>& samples, int statsPerSample = 1)
    {
        for (FSample* s : samples) {
            if (s == nullptr) continue;
            FSampleNode* root = s->GetNode();
            for (EStatType kind : {kStat_Median, kStat_Mean}) {
                if (kind == kStat_Mean && statsPerSample < 2) break;
                auto* stat = new FStatNode(SString(kQyntelStatisticStrings[kind]), root->GetIndent() + 1, kind,
                                           s->GetParmNoLoad(0)->Name(), SString(), 0, &ws);
                root->InsertChild(stat, false);
                stat->ScheduleRecalculate(false);
            }
        }
        for (int pass = 0; pass < 100 && manager.TaskCount() > 0; ++pass) manager.DoTasks(false);
        SInt16 result = manager.TaskCount() == 0 ? noErr : SInt16(-1);
        for (FSample* s : samples)
            if (s != nullptr && !s->DataLoaded() && result == noErr) result = SInt16(-2);
        return result;
    }

    TaskManager manager;
    MPTaskController pool{true};
    MPTaskController* savedPool = nullptr;
    IReadCompensationService* savedComp = nullptr;
    std::filesystem::path folder;
};

}  // namespace

TEST_F(FCSParallelReadTest, FilesReadAheadAllAtOnceLoadToTheEventsOfOneAtATime)
{
    ASSERT_GT(pool.GetProcessorCount(), 0);
    std::vector<Loaded> serial;
    {
        FWorkspace ws;
        for (FSample* s : AddSet(ws)) {
            ASSERT_EQ(s->Reload(true), noErr);
            EXPECT_FALSE(s->HasReadAhead());
            serial.push_back(Take(*s));
        }
        ws.SetModified(false);
    }
    ASSERT_EQ(serial.size(), std::size(kFiles));
    // Some of the set are compensated as they are read: the read ahead
    // compensates them when taken over.
    EXPECT_GE(std::count_if(serial.begin(), serial.end(), [](const Loaded& l) { return l.compensated; }), 2);

    // Every file in flight at once, then taken over in order.
    FWorkspace ws;
    const std::vector<FSample*> samples = AddSet(ws);
    ASSERT_EQ(samples.size(), serial.size());
    int ahead = 0;
    for (FSample* s : samples) ahead += s->ReadAhead() ? 1 : 0;
    EXPECT_EQ(ahead, static_cast<int>(samples.size())) << "every file of the set is read ahead";
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        ASSERT_EQ(samples[i]->Reload(true), noErr);
        EXPECT_FALSE(samples[i]->HasReadAhead());
        EXPECT_EQ(Take(*samples[i]), serial[i]);
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    ws.SetModified(false);
}

TEST_F(FCSParallelReadTest, RecalculationsLoadTheEventsOfOneAtATimeWithAndWithoutThePool)
{
    for (bool pooled : {true, false}) {
        SCOPED_TRACE(pooled ? "pool" : "main thread alone");
        gMPTaskController = pooled ? &pool : nullptr;
        std::vector<Loaded> serial;
        {
            FWorkspace ws;
            for (FSample* s : AddSet(ws)) {
                ASSERT_EQ(s->Reload(true), noErr);
                serial.push_back(Take(*s));
            }
            ws.SetModified(false);
        }
        FWorkspace ws;
        const std::vector<FSample*> samples = AddSet(ws);
        ASSERT_EQ(samples.size(), serial.size());
        // Without the pool nothing is read ahead.
        if (!pooled) {
            EXPECT_FALSE(samples[0]->ReadAhead());
        }
        CountedReading counted;
        TaskSampleReading::Install(&counted);
        const SInt16 loaded = LoadThroughTasks(ws, samples);
        TaskSampleReading::Install(nullptr);
        ASSERT_EQ(loaded, noErr);
        // With the pool every sample after the first is read ahead of its
        // load (the first shows that the run loads files).
        if (pooled) {
            EXPECT_EQ(counted.readsAhead, int(samples.size()) - 1);
        } else {
            EXPECT_EQ(counted.readsAhead, 0);
        }
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_FALSE(samples[i]->HasReadAhead());
            EXPECT_TRUE(samples[i]->DataLoaded());
            EXPECT_EQ(Take(*samples[i]), serial[i]) << kFiles[i];
        }
        ws.SetModified(false);
    }
    gMPTaskController = &pool;
}

TEST_F(FCSParallelReadTest, SamplesWithSeveralRecalculationsQueuedCountOnceTowardsTheFilesReadAhead)
{
    FWorkspace ws;
    const std::vector<FSample*> samples = AddSet(ws);
    ASSERT_GT(samples.size(), 3u);
    CountedReading counted;
    counted.depth = 2;
    counted.watched = &samples;
    TaskSampleReading::Install(&counted);
    const SInt16 loaded = LoadThroughTasks(ws, samples, 2);
    TaskSampleReading::Install(nullptr);
    ASSERT_EQ(loaded, noErr);
    // The next sample's file is read while this one's is taken over, not
    // only this one's as its second queued task would have it; and never
    // more files than the depth.
    EXPECT_EQ(counted.mostAtOnce, counted.depth);
    EXPECT_EQ(counted.readsAhead, int(samples.size()) - 1);
    for (FSample* s : samples) EXPECT_FALSE(s->HasReadAhead());
    ws.SetModified(false);
}

TEST_F(FCSParallelReadTest, ARunLoadsAFewSamplesAheadOfTheirTasksAndNoMore)
{
    const std::vector<Loaded> expected = LoadOneAtATime();
    ASSERT_GT(expected.size(), 4u);
    for (const SInt32 depth : {1, 4}) {
        SCOPED_TRACE("files read ahead at once: " + std::to_string(depth));
        FWorkspace ws;
        const std::vector<FSample*> samples = AddSet(ws);
        ASSERT_EQ(samples.size(), expected.size());
        CountedReading counted;
        counted.depth = depth;
        counted.watched = &samples;
        TaskSampleReading::Install(&counted);
        const SInt16 loaded = LoadThroughTasks(ws, samples, 2);
        TaskSampleReading::Install(nullptr);
        ASSERT_EQ(loaded, noErr);
        // Half the files read ahead, at least one, are loaded before their
        // tasks run: all but the first sample, never more at once.
        const int ahead = std::max(depth / 2, 1);
        EXPECT_EQ(counted.mostLoadedAhead, ahead);
        EXPECT_EQ(counted.loadsAhead, int(samples.size()) - 1);
        for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(Take(*samples[i]), expected[i]) << "sample " << i;
        ws.SetModified(false);
    }
}

TEST_F(FCSParallelReadTest, ReadsAheadNotTakenOverAreLetGoWithTheirSamples)
{
    {
        FWorkspace ws;
        for (FSample* s : AddSet(ws)) EXPECT_TRUE(s->ReadAhead());
        // The workspace closes with every decoding perhaps still running.
        ws.SetModified(false);
    }
    FWorkspace ws;
    const std::vector<FSample*> samples = AddSet(ws);
    for (FSample* s : samples) s->ReadAhead();
    FSample::DropAllReadAheads();
    for (FSample* s : samples) EXPECT_FALSE(s->HasReadAhead());
    // Dropped reads leave the samples as they were: a load reads anew.
    ASSERT_EQ(samples[0]->Reload(true), noErr);
    EXPECT_GT(samples[0]->GetNRows(), 0);
    ws.SetModified(false);
}

TEST_F(FCSParallelReadTest, ReadsThatWouldTellThePersonSomethingAreLeftForTheLoad)
{
    // A file whose DATA holds fewer events than it says, and a file that is
    // no longer the sample's own.
    std::filesystem::create_directories(folder / "Odd");
    FCSFixture f;
    f.keywords = ListModeKeywords(2, 4, 16, "1,2");
    f.keywords.push_back({"$DATE", "01-JAN-2020"});
    f.keywords.push_back({"$BTIM", "10:00:00"});
    f.data = std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00", 12);   // 3 of 4 events
    std::ofstream(folder / "Odd" / "short.fcs", std::ios::binary) << BuildFCS(f);
    FCSFixture g = f;
    g.keywords[g.keywords.size() - 1] = {"$BTIM", "11:00:00"};
    g.data += std::string("\x07\x00\x08\x00", 4);
    std::ofstream(folder / "Odd" / "other.fcs", std::ios::binary) << BuildFCS(g);

    FWorkspace ws;
    std::vector<FSample*> samples = AddSet(ws, "Odd");
    ASSERT_EQ(samples.size(), 2u);
    FSample* other = samples[0];
    FSample* shortOne = samples[1];
    TheNotificationDouble().Reset();

    EXPECT_FALSE(shortOne->ReadAhead());
    EXPECT_TRUE(TheNotificationDouble().notices.empty()) << "nothing is said ahead of the load";
    ASSERT_EQ(shortOne->Reload(true), noErr);
    EXPECT_EQ(shortOne->GetNRows(), 3);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u) << "the load says it, once";

    // The file changed under the sample: the read ahead looks for no other.
    std::ofstream(folder / "Odd" / "other.fcs", std::ios::binary | std::ios::trunc) << BuildFCS(f);
    TheNotificationDouble().Reset();
    EXPECT_FALSE(other->ReadAhead());
    EXPECT_TRUE(TheFCSRelocationDouble().asked.empty());
    EXPECT_EQ(TheFCSRelocationDouble().browsed, 0);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // The file gone: nothing is read ahead, nothing said, nobody asked.
    std::filesystem::remove(folder / "Odd" / "other.fcs");
    EXPECT_FALSE(other->ReadAhead());
    EXPECT_FALSE(other->HasReadAhead());
    EXPECT_TRUE(TheFCSRelocationDouble().asked.empty());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    ws.SetModified(false);
}

TEST_F(FCSParallelReadTest, SamplesDeletedWhileTheirFilesAreOnTheWorkersLeaveTheOthersWhole)
{
    const std::vector<Loaded> serial = LoadOneAtATime();
    FWorkspace ws;
    std::vector<FSample*> samples = AddSet(ws);
    ASSERT_EQ(samples.size(), serial.size());
    for (FSample* s : samples) EXPECT_TRUE(s->ReadAhead());
    // Their decoding (and the workers' reads of their files) perhaps still
    // under way: the first and a compensated one go.
    const std::vector<size_t> gone = {0, 2};
    for (size_t i : gone) {
        delete samples[i]->GetNode();
        samples[i] = nullptr;
    }
    ASSERT_EQ(LoadThroughTasks(ws, samples), noErr);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == nullptr) continue;
        EXPECT_TRUE(samples[i]->DataLoaded()) << kFiles[i];
        EXPECT_EQ(Take(*samples[i]), serial[i]) << kFiles[i];
    }
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    ws.SetModified(false);
}

TEST_F(FCSParallelReadTest, AFileCutShortUnderItsReadAheadLoadsAsTheFileNowIs)
{
    // A well of 32-bit reals, cut to half its DATA once its read ahead is
    // under way: the workers either read it whole before the cut or find
    // fewer bytes than its TEXT says; then the load reads the file afresh
    // and ends as a load of the cut file ends, saying what it says.
    std::filesystem::create_directories(folder / "Cut");
    const std::filesystem::path well = folder / "Cut" / "well.fcs";
    std::filesystem::copy_file(folder / "Set" / ("00_" + std::string(kFiles[0])), well);
    struct Outcome {
        SInt16 result = noErr;
        Loaded loaded;
        size_t told = 0;
    };
    // The one sample of the folder loaded, read ahead first or not, and
    // with loadAhead loaded ahead of its own load as a run does.
    auto load = [this](bool ahead, const std::function<void()>& meanwhile, bool loadAhead = false) {
        Outcome out;
        FWorkspace ws;
        FSample* sample = AddSet(ws, "Cut").at(0);
        TheNotificationDouble().Reset();
        if (ahead) {
            EXPECT_TRUE(sample->ReadAhead());
        }
        meanwhile();
        if (loadAhead) TaskSampleReading::Get().LoadReadAhead(*sample);
        out.result = sample->Reload(true);
        out.loaded = Take(*sample);
        out.told = TheNotificationDouble().notices.size();
        ws.SetModified(false);
        return out;
    };
    const Outcome whole = load(false, [] {});
    ASSERT_EQ(whole.result, noErr);
    ASSERT_GT(whole.loaded.events, 1000);
    const auto cut = std::filesystem::file_size(well) -
                     whole.loaded.channels.size() * 4 * size_t(whole.loaded.events / 2);

    const auto cutWell = [&] { std::filesystem::resize_file(well, cut); };
    const auto restore = [&] {
        std::filesystem::copy_file(folder / "Set" / ("00_" + std::string(kFiles[0])), well,
                                   std::filesystem::copy_options::overwrite_existing);
    };
    const Outcome ahead = load(true, cutWell);
    restore();
    // Loaded ahead of its own load: told once, by one of the two.
    const Outcome loadedAhead = load(true, cutWell, true);
    // The same, cut after it was added but not read ahead.
    restore();
    const Outcome now = load(false, cutWell);
    ASSERT_NE(now.result, noErr) << "the cut file is refused";
    for (const Outcome* o : {&ahead, &loadedAhead}) {
        SCOPED_TRACE(o == &ahead ? "read ahead" : "loaded ahead");
        if (o->result == noErr && o->loaded.events == whole.loaded.events) {
            EXPECT_EQ(o->loaded, whole.loaded) << "read whole before the cut";
            EXPECT_EQ(o->told, 0u);
        } else {
            EXPECT_EQ(o->result, now.result);
            EXPECT_EQ(o->loaded, now.loaded);
            EXPECT_EQ(o->told, now.told);
            EXPECT_GE(o->told, 1u) << "the person is told";
        }
    }
}

TEST_F(FCSParallelReadTest, SamplesPurgedWhileCompensatedOnTheWorkersLoadAsOneAtATime)
{
    const std::vector<Loaded> serial = LoadOneAtATime();
    ASSERT_TRUE(serial[0].compensated && serial[2].compensated);
    FWorkspace ws;
    std::vector<FSample*> samples = AddSet(ws);
    ASSERT_EQ(samples.size(), serial.size());
    for (FSample* s : samples) EXPECT_TRUE(s->ReadAhead());
    // Memory runs short while the workers perhaps still decode the wells
    // and compensate them into the samples' own arrays; one sample's
    // compensated parameters go with a change of matrix.
    samples[0]->Purge(0);
    samples[4]->Purge(0);
    samples[2]->RemoveCompensationParms();
    for (size_t i : {0, 2, 4}) EXPECT_FALSE(samples[i]->HasReadAhead());
    ASSERT_EQ(LoadThroughTasks(ws, samples), noErr);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i == 2) continue;
        EXPECT_TRUE(samples[i]->DataLoaded()) << kFiles[i];
        EXPECT_EQ(Take(*samples[i]), serial[i]) << kFiles[i];
    }
    ws.SetModified(false);
}

// A sample read again, after memory ran short, holds the values of its
// first read; a first read on the pool, which compensates while it decodes,
// holds every value of a read on one thread, which compensates afterwards:
// its wide columns (a time) are brought to channels alike. Compensated
// values are made from the measured ones on the scale these end with: a
// scale correction the read makes is made once, not once more per read, and
// values compensated before it are made again after.
TEST_F(FCSParallelReadTest, ASampleReadAgainHoldsTheValuesOfItsFirstRead)
{
    // Every parameter's channels of one read equal another's; on a
    // difference, the parameter and its first differing event.
    auto expectSame = [](const Loaded& now, const Loaded& was, const std::string& what) {
        ASSERT_EQ(now.events, was.events) << what;
        ASSERT_EQ(now.names, was.names) << what;
        ASSERT_EQ(now.kinds, was.kinds) << what;
        for (size_t k = 0; k < now.channels.size(); ++k) {
            const std::vector<UInt16>& a = now.channels[k];
            const std::vector<UInt16>& b = was.channels[k];
            ASSERT_EQ(a.size(), b.size()) << what << " " << now.names[k];
            const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first;
            EXPECT_TRUE(at == a.end()) << what << " " << now.names[k] << ": event " << (at - a.begin()) << " is "
                                       << (at == a.end() ? 0 : *at) << ", was "
                                       << (at == a.end() ? 0 : b[size_t(at - a.begin())]);
        }
    };
    std::vector<Loaded> oneThread;
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pool" : "one thread");
        gMPTaskController = pooled ? &pool : nullptr;
        FWorkspace ws;
        const std::vector<FSample*> samples = AddSet(ws);
        ASSERT_EQ(samples.size(), std::size(kFiles));
        for (size_t i = 0; i < samples.size(); ++i) {
            FSample* s = samples[i];
            auto read = [s]() {
                EXPECT_EQ(s->Reload(true), noErr);
                for (SInt16 k = 0; k < s->GetNParms(); ++k)
                    if (GParameter* p = s->GetParmNoLoad(k); p != nullptr && p->GetKind() == kParmCompensated)
                        s->LoadParm(p);
                return Take(*s);
            };
            const Loaded first = read();
            if (pooled)
                expectSame(first, oneThread[i], std::string(kFiles[i]) + ", first read");
            else
                oneThread.push_back(first);
            for (int again = 2; again <= 3; ++again) {
                s->Purge(0);
                expectSame(read(), first, std::string(kFiles[i]) + ", read " + std::to_string(again));
            }
            for (SInt16 k = 0; k < s->GetNParms(); ++k) {
                GParameter* p = s->GetParmNoLoad(k);
                GParameter* measured =
                    p != nullptr && p->GetKind() == kParmCompensated ? s->UncompensatedEquivalent(p) : nullptr;
                if (measured == nullptr) continue;
                EXPECT_EQ(p->GetGain(), measured->GetGain()) << kFiles[i] << " " << Str(p->Name());
                EXPECT_EQ(p->GetLogOffset(), measured->GetLogOffset()) << kFiles[i] << " " << Str(p->Name());
            }
        }
        ws.SetModified(false);
    }
    gMPTaskController = &pool;
}

TEST_F(FCSParallelReadTest, ReadsAheadDroppedAsACancelEndsTheRunLeaveNothingHalfCompensated)
{
    const std::vector<Loaded> serial = LoadOneAtATime();
    FWorkspace ws;
    std::vector<FSample*> samples = AddSet(ws);
    ASSERT_EQ(samples.size(), serial.size());
    for (FSample* s : samples) EXPECT_TRUE(s->ReadAhead());
    // Cancelled: the run ends with its reads ahead, whose workers perhaps
    // still decode and compensate, not taken.
    FSample::DropAllReadAheads();
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_FALSE(samples[i]->DataLoaded()) << kFiles[i];
        EXPECT_FALSE(samples[i]->HasBeenCompensated()) << kFiles[i];
    }
    ASSERT_EQ(LoadThroughTasks(ws, samples), noErr);
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(Take(*samples[i]), serial[i]) << kFiles[i];
    ws.SetModified(false);
}

// Wide integer columns whose values lie far below their stated range, two of
// them the inputs of the file's spillover: a read on the pool, which
// compensates while it decodes (also when read ahead), gives every
// parameter, measured and compensated, the channels of a read on one thread,
// which makes such columns finer before it compensates.
// A file without $TOT counts its events from its DATA. The read compensated
// them on the pool into arrays made for the sample's count before the read
// (none), writing past their end (found by fuzzing). Read ahead or not, it
// now loads and compensates like the same file with its count.
TEST_F(FCSParallelReadTest, AFileWithoutItsEventCountIsCompensatedLikeTheFileWithIt)
{
    std::ifstream in(folder / "Set" / "02_B01_KC-A-W---91-US.fcs", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t tot = bytes.find("/$TOT/");
    ASSERT_NE(tot, std::string::npos);
    bytes.replace(tot, 6, "/#TOX/");   // the same length: every offset stays
    std::filesystem::create_directories(folder / "NoCount");
    std::ofstream(folder / "NoCount" / "b01.fcs", std::ios::binary) << bytes;
    std::vector<Loaded> reads;
    for (const bool ahead : {false, true})
        for (const char* sub : {"Set", "NoCount"}) {
            SCOPED_TRACE(std::string(sub) + (ahead ? " read ahead" : ""));
            FWorkspace ws;
            const std::string file = std::string(sub) == "Set" ? "02_B01_KC-A-W---91-US.fcs" : "b01.fcs";
            FSSpec spec{};
            ASSERT_EQ(FSPathMakeFSSpec((folder / sub / file).string(), &spec), noErr);
            FSample* s = ws.AddFSSpec(true, spec, nullptr);
            ASSERT_NE(s, nullptr);
            if (ahead) s->ReadAhead();
            ASSERT_EQ(s->Reload(true), noErr);
            for (SInt16 k = 0; k < s->GetNParms(); ++k)
                if (GParameter* p = s->GetParmNoLoad(k); p != nullptr && p->GetKind() == kParmCompensated)
                    s->LoadParm(p);
            reads.push_back(Take(*s));
            ws.SetModified(false);
        }
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_GT(reads[0].events, 0);
    EXPECT_NE(std::find(reads[0].kinds.begin(), reads[0].kinds.end(), UInt8(kParmCompensated)), reads[0].kinds.end());
    for (size_t i = 1; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].events, reads[0].events) << i;
        EXPECT_EQ(reads[i].names, reads[0].names) << i;
        EXPECT_TRUE(reads[i].channels == reads[0].channels) << "read " << i << " differs";
    }
}

TEST_F(FCSParallelReadTest, WideColumnsFarBelowTheirRangeReadAlikeOnOneThreadAndThePool)
{
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::filesystem::path sub = folder / ("Wide" + std::to_string(bits));
        std::filesystem::create_directories(sub);
        const int events = 3000, parameters = 4;
        FCSFixture f;
        f.keywords = ListModeKeywords(parameters, events, bits, "1,2,3,4");
        // Shown on a linear scale: brought to channels by a shift.
        const std::string range = bits == 24 ? "16777216" : "4294967296";
        for (int p = 1; p <= parameters; ++p) {
            for (auto& [key, value] : f.keywords)
                if (key == "$P" + std::to_string(p) + "R") value = range;
            f.keywords.push_back({"$P" + std::to_string(p) + "D", "Linear,0," + range});
        }
        f.keywords.push_back({"$SPILLOVER", "2,FL1,FL2,1,0.2,0.1,1"});
        // Values below 5000, little-endian.
        std::vector<unsigned> values;
        unsigned seed = 7;
        for (int e = 0; e < events * parameters; ++e) {
            seed = seed * 1103515245u + 12345u;
            const unsigned v = (seed >> 8) % 5000u;
            values.push_back(v);
            for (int b = 0; b < bits / 8; ++b) f.data.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        }
        std::ofstream(sub / "wide.fcs", std::ios::binary) << BuildFCS(f);
        enum class Read { kOneThread, kPool, kAhead };
        std::vector<Loaded> reads;
        for (const Read how : {Read::kOneThread, Read::kPool, Read::kAhead}) {
            gMPTaskController = how == Read::kOneThread ? nullptr : &pool;
            FWorkspace ws;
            FSSpec spec{};
            ASSERT_EQ(FSPathMakeFSSpec((sub / "wide.fcs").string(), &spec), noErr);
            FSample* s = ws.AddFSSpec(true, spec, nullptr);
            ASSERT_NE(s, nullptr);
            if (how == Read::kAhead) {
                EXPECT_TRUE(s->ReadAhead());
            }
            ASSERT_EQ(s->Reload(true), noErr);
            for (SInt16 k = 0; k < s->GetNParms(); ++k)
                if (GParameter* p = s->GetParmNoLoad(k); p != nullptr && p->GetKind() == kParmCompensated)
                    s->LoadParm(p);
            // A compensated parameter is shown on its measured parameter's scale,
            // made finer with it.
            for (SInt16 k = 0; k < s->GetNParms(); ++k) {
                GParameter* p = s->GetParmNoLoad(k);
                GParameter* measured =
                    p != nullptr && p->GetKind() == kParmCompensated ? s->UncompensatedEquivalent(p) : nullptr;
                if (measured == nullptr) continue;
                EXPECT_EQ(p->GetGain(), measured->GetGain()) << Str(p->Name());
                EXPECT_EQ(p->GetDataRange(false), measured->GetDataRange(false)) << Str(p->Name());
                // Worked out apart from the reader: the file's values of FL1 and
                // FL2 times the inverse of the spillover matrix (rows 1 0.2 and
                // 0.1 1), on the measured channels' gain, within the channel or
                // two the inputs' and outputs' rounding may take.
                const bool first = Str(measured->Name()) == "FL1";
                const double gain = measured->GetGain(), det = 1.0 - 0.2 * 0.1;
                const UInt16* got = p->GetDataPtr();
                ASSERT_NE(got, nullptr) << Str(p->Name());
                int off = 0, firstOff = -1;
                for (int e = 0; e < events; ++e) {
                    const double o1 = values[size_t(e * parameters)], o2 = values[size_t(e * parameters + 1)];
                    const double value = first ? (o1 - 0.1 * o2) / det : (o2 - 0.2 * o1) / det;
                    if (value < 0) continue;   // below the scale's first channel
                    if (std::abs(value * gain - got[e]) > 2.0) {
                        ++off;
                        if (firstOff < 0) firstOff = e;
                    }
                }
                EXPECT_EQ(off, 0) << "compensated " << Str(p->Name()) << ": " << off << " of " << events
                                  << " events differ from the file's values compensated by the inverse of its "
                                     "$SPILLOVER matrix; at event "
                                  << firstOff << " the reader shows channel " << (firstOff >= 0 ? got[firstOff] : 0)
                                  << " for a value of "
                                  << (firstOff >= 0 ? (first ? (values[size_t(firstOff * parameters)] -
                                                                0.1 * values[size_t(firstOff * parameters + 1)])
                                                             : (values[size_t(firstOff * parameters + 1)] -
                                                                0.2 * values[size_t(firstOff * parameters)])) /
                                                            det
                                                      : 0.0)
                                  << " on a gain of " << gain;
            }
            reads.push_back(Take(*s));
            ws.SetModified(false);
        }
        gMPTaskController = &pool;
        const Loaded& one = reads[0];
        EXPECT_EQ(std::count(one.kinds.begin(), one.kinds.end(), UInt8{kParmCompensated}), 2);
        for (size_t i = 1; i < reads.size(); ++i) {
            SCOPED_TRACE(i == 1 ? "pool" : "read ahead");
            EXPECT_TRUE(reads[i].compensated);
            ASSERT_EQ(reads[i].names, one.names);
            for (size_t k = 0; k < one.channels.size(); ++k)
                EXPECT_EQ(reads[i].channels[k], one.channels[k]) << one.names[k];
        }
    }
}
