// Loading a sample's events on demand, dropping them (also when the memory
// manager asks) and reading them again.
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Source/Data/FCSAndRelated/FCSHandleStream.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/FTP/QyntelCache.h"
#include "Platform/Network/NetStreams.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/IndependentFCSReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include "Tests/Support/TestHelpers.h"

namespace {

using Events = std::vector<std::vector<UInt16>>;

Events EventsOf(FSample& sample)
{
    Events out;
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        const UInt16* data = p ? p->GetDataPtr() : nullptr;
        out.emplace_back(data ? std::vector<UInt16>(data, data + sample.GetNRows()) : std::vector<UInt16>());
    }
    return out;
}

std::string Keyword(FSample& sample, const char* key)
{
    SString value;
    sample.GetKeywordValue(SString(key), value, true);
    return Str(value);
}

// A sample whose reading step can run extra code first.
class HookedSample : public FSample {
public:
    HookedSample(FSSpec& file, FWorkspace* ws) : FSample(file, ws) {}
    SInt16 ReadDataFile(bool full) override
    {
        ++reads;
        if (beforeRead) beforeRead(*this);
        return FSample::ReadDataFile(full);
    }
    std::function<void(HookedSample&)> beforeRead;
    int reads = 0;
};

class RecordingEditor : public FLayoutEditor {};

std::vector<std::string> ParameterStates(FSample& sample);

class FSampleLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FCSRelocationService::Install(&TheFCSRelocationDouble());
    }
    void TearDown() override { TheFCSRelocationDouble().Reset(); }

    FSSpec Write(const std::string& bytes, const std::string& name = "t.fcs")
    {
        WriteFileBytes(folder.File(name), BytesOf(bytes));
        return folder.Spec(name);
    }
    static std::string SmallFile(const char* btim = "10:00:00")
    {
        FCSFixture f;
        f.keywords = ListModeKeywords(2, 3, 16, "1,2");
        f.keywords.push_back({"$DATE", "01-JAN-2020"});
        f.keywords.push_back({"$BTIM", btim});
        f.keywords.push_back({"$FIL", "t.fcs"});
        f.data = std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00", 12);
        return BuildFCS(f);
    }
    // Four 32-bit parameters named and ranged, with a stain and display
    // keywords in each spelling, and two events.
    static FCSFixture FourDisplayedParameters()
    {
        FCSFixture f;
        f.keywords = ListModeKeywords(4, 2, 32, "1,2,3,4");
        for (auto& [k, v] : f.keywords) {
            if (k == "$P1N") v = "FL1-A";
            if (k == "$P2N") v = "FL2-H";
            if (k == "$P3N") v = "Time";
            if (k == "$P4N") v = "SSC-A";
            if (k == "$P1R") v = "2147483648";
            if (k == "$P2R") v = "1048576";
            if (k == "$P3R" || k == "$P4R") v = "262144";
        }
        f.keywords.push_back({"$P1S", "CD3"});
        f.keywords.push_back({"$P2D", "Manual(4,2)"});
        f.keywords.push_back({"$P3DISPLAY", "LOG"});
        f.keywords.push_back({"P4DISPLAY", "LOG"});
        f.keywords.push_back({"$P4D", "MANUAL(3,1)"});
        for (UInt32 e = 0; e < 2; ++e)
            for (UInt32 v : {1000u + e * 7u, 900000u - e * 99991u, 200000u + e * 5u, 70000u + e * 30000u})
                for (int b = 0; b < 4; ++b) f.data.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        return f;
    }
    // The parameters' states after the file is read by a new sample of a new workspace.
    std::vector<std::string> StatesReadInNewWorkspace(const FCSFixture& f, const std::string& name)
    {
        FWorkspace ws;
        ws.SetCreationDate(0xE0000000u);
        FSSpec spec = Write(BuildFCS(f), name);
        FSample sample(spec, &ws);
        EXPECT_EQ(sample.Reload(true), 0);
        return ParameterStates(sample);
    }
    static std::string RealFile(const char* name)
    {
        const std::string dir = RealDataDir();
        return dir.empty() ? std::string() : dir + "/fcs/" + name;
    }

    ScratchFolder folder;
    FWorkspace workspace;
};

// ---- the life cycle --------------------------------------------------------------------------

TEST_F(FSampleLoadTest, RealFilesLoadPurgeAndReloadToTheSameEvents)
{
    const char* const kFiles[] = {"Data001.fcs", "3FITC_4PE_004.fcs", "cyflow_cube_8.fcs",
                                  "Yeast_B1_B01.fcs", "Beckman_Coulter_-_Cytomics_FC500.LMD"};
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(RealFile(name), &spec), noErr);
        FSample sample(spec, &workspace);
        ASSERT_EQ(sample.Reload(true), 0);
        ASSERT_TRUE(sample.DataLoaded());
        EXPECT_FALSE(sample.TestPurged());
        ASSERT_NE(sample.GetFCSHeader(), nullptr);
        EXPECT_EQ(sample.GetNRows(), std::stol(Keyword(sample, "$TOT")));
        const Events first = EventsOf(sample);
        std::vector<GParameter*> objects;
        for (SInt16 i = 0; i < sample.GetNParms(); ++i) objects.push_back(sample.GetParmNoLoad(i));

        sample.Purge(0);
        EXPECT_FALSE(sample.DataLoaded());
        EXPECT_TRUE(sample.TestPurged());
        for (SInt16 i = 0; i < sample.GetNParms(); ++i) EXPECT_EQ(sample.GetParmNoLoad(i)->GetDataPtr(), nullptr);
        // The parameters survive a purge with their names.
        EXPECT_EQ(sample.GetNParms(), static_cast<SInt16>(objects.size()));

        ASSERT_EQ(sample.Reload(true), 0);
        EXPECT_EQ(EventsOf(sample), first);
        // Graphs and gates keep pointing at the same parameter objects.
        for (SInt16 i = 0; i < sample.GetNParms(); ++i) EXPECT_EQ(sample.GetParmNoLoad(i), objects[static_cast<size_t>(i)]);
    }
}

TEST_F(FSampleLoadTest, HeaderOnlyLoadReadsKeywordsAndParametersButNoEvents)
{
    FSSpec spec = Write(SmallFile());
    FSample sample(spec, &workspace);
    ASSERT_EQ(sample.Reload(false), 0);
    EXPECT_FALSE(sample.DataLoaded());
    EXPECT_EQ(sample.GetNParms(), 2);
    EXPECT_EQ(sample.GetNRows(), 3);
    EXPECT_EQ(Keyword(sample, "$BTIM"), "10:00:00");
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) EXPECT_EQ(sample.GetParmNoLoad(i)->GetDataPtr(), nullptr);
    // The workspace learnt the keywords.
    SString btim("$BTIM");
    EXPECT_TRUE(workspace.GetKeywordList().KeywordExists(btim));

    // A full load afterwards keeps the header the sample already has.
    FFCSHeader* header = sample.GetFCSHeader();
    ASSERT_EQ(sample.Reload(true), 0);
    EXPECT_TRUE(sample.DataLoaded());
    EXPECT_EQ(sample.GetFCSHeader(), header);
    EXPECT_EQ(EventsOf(sample), (Events{{1, 3, 5}, {2, 4, 6}}));
}

TEST_F(FSampleLoadTest, ParameterAskedForLoadedBringsItsValuesBackAndOneNotAskedForDoesNot)
{
    FSSpec spec = Write(SmallFile());
    HookedSample sample(spec, &workspace);
    ASSERT_EQ(sample.Reload(false), 0);
    ASSERT_EQ(sample.reads, 1);

    GParameter* plain = sample.GetParm(1, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetDataPtr(), nullptr);
    EXPECT_EQ(sample.reads, 1);

    GParameter* loaded = sample.GetParm(1, true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(sample.reads, 2);
    ASSERT_NE(loaded->GetDataPtr(), nullptr);
    EXPECT_EQ(std::vector<UInt16>(loaded->GetDataPtr(), loaded->GetDataPtr() + 3), (std::vector<UInt16>{2, 4, 6}));

    // After a purge, a search that asks for loading reads the file again.
    sample.Purge(0);
    ASSERT_FALSE(sample.DataLoaded());
    SString name;
    sample.GetParmNoLoad(0)->GetName(name);
    GParameter* found = sample.FindParmByName(name, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(sample.reads, 3);
    ASSERT_NE(found->GetDataPtr(), nullptr);
    EXPECT_EQ(found->GetDataPtr()[2], 5);
    // A loaded parameter asked for again reads nothing.
    sample.GetParm(0, true);
    EXPECT_EQ(sample.reads, 3);
}

TEST_F(FSampleLoadTest, ReloadOfALoadedSampleReadsNothingAndANestedReloadReturnsAtOnce)
{
    FSSpec spec = Write(SmallFile());
    HookedSample sample(spec, &workspace);
    SInt16 nested = -1;
    sample.beforeRead = [&nested](HookedSample& s) { nested = s.Reload(true); };
    ASSERT_EQ(sample.Reload(true), 0);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(sample.reads, 1);
    EXPECT_FALSE(sample.IsLoading());
    ASSERT_EQ(sample.Reload(true), 0);
    EXPECT_EQ(sample.reads, 1);
}

TEST_F(FSampleLoadTest, EventCountFixedBySetNRowsSurvivesAReload)
{
    FSSpec spec = Write(SmallFile());
    FSample sample(spec, &workspace);
    ASSERT_EQ(sample.Reload(false), 0);
    sample.SetNRows(2);
    ASSERT_EQ(sample.Reload(true), 0);
    EXPECT_EQ(sample.GetNRows(), 2);
}

TEST_F(FSampleLoadTest, MemoryManagerPurgesLoadedSamplesButNotOneBeingLoaded)
{
    FSSpec specA = Write(SmallFile(), "a.fcs");
    FSSpec specB = Write(SmallFile("11:00:00"), "b.fcs");
    FSample a(specA, &workspace);
    HookedSample b(specB, &workspace);
    ASSERT_EQ(a.Reload(true), 0);
    const Events before = EventsOf(a);
    // Memory runs out while b is read: everything unlocked goes.
    b.beforeRead = [](HookedSample&) { SMemoryManager::ForcePurge(true); };
    ASSERT_EQ(b.Reload(true), 0);
    EXPECT_FALSE(a.DataLoaded());
    EXPECT_TRUE(a.TestPurged());
    EXPECT_TRUE(b.DataLoaded());
    EXPECT_FALSE(b.TestPurged());
    EXPECT_FALSE(b.IsLocked());
    // a comes back when used.
    ASSERT_EQ(a.Reload(true), 0);
    EXPECT_EQ(EventsOf(a), before);
}

// A remote sample reads its events from the disk cache's copy, into the
// parameters it already has; $PnG gives the gains unless the preference
// says to ignore it, and absent or blank values count as 1.
TEST_F(FSampleLoadTest, RemoteSampleReadsTheCachedCopy)
{
    FCSFixture f;
    f.keywords = ListModeKeywords(3, 3, 16, "1,2");
    f.keywords.push_back({"$P1G", "2.5"});
    f.keywords.push_back({"$P2G", " "});
    f.data = std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x08\x00\x09\x00", 18);
    const std::string bytes = BuildFCS(f);
    ScratchFolder cacheFolder;
    QyntelCache cache(cacheFolder.FolderSpec());
    QyntelCache* saved = qyCacheMgr;
    qyCacheMgr = &cache;
    ASSERT_EQ(cache.InitializeCache(), 0);
    const std::string cached = cacheFolder.File("Qyntel Cache Folder/cache9");
    WriteFileBytes(cached, BytesOf(bytes));
    ASSERT_EQ(cache.AddFile(SString("http://host/runs/t.fcs"), SString("cache9"), 1), 0);

    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        FWorkspace ws;
        ws.WorkspacePreferences()->SetPreferenceSource(QY_IgnorePnGKeyword)->QY_IgnorePnGKeyword = ignore;
        FSSpec local = Write(bytes, "local.fcs");
        FSample sample(local, &ws);
        ASSERT_EQ(sample.Reload(false), 0);
        std::filesystem::remove(folder.File("local.fcs"));
        sample.SetFileLocator(kFileLocURL);
        sample.GetInfo().url.Assign("http://host/runs/t.fcs");
        EXPECT_EQ(sample.DataStatus(), 100);
        GParameter* first = sample.GetParmNoLoad(0);
        ASSERT_EQ(sample.Reload(true), 0);
        EXPECT_EQ(sample.DataStatus(), 200);
        EXPECT_EQ(sample.GetParmNoLoad(0), first);
        EXPECT_EQ(FSSpecPath(sample.GetFSSpec()), cached);
        EXPECT_EQ(EventsOf(sample), (Events{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}));
        EXPECT_FLOAT_EQ(sample.GetParmNoLoad(0)->GetGain(), ignore ? 1.0f : 2.5f);
        EXPECT_FLOAT_EQ(sample.GetParmNoLoad(1)->GetGain(), 1.0f);
        EXPECT_FLOAT_EQ(sample.GetParmNoLoad(2)->GetGain(), 1.0f);
    }

    // A file that is not cached is fetched. A fetch that fails (no transfer
    // object, a transfer refused, no room on the disk) gives its code and
    // leaves neither an entry nor a file in the cache.
    FURLProcessing transfers;
    struct Row {
        const char* what;
        FURLProcessing* urls;
        SInt64 freeKB;
        SInt16 result;
        size_t notices;
    } rows[] = {
        {"no transfer object", nullptr, 1 << 30, kNetBadRequest, 0},
        {"a closed loopback port", &transfers, 1 << 30, 0, 1},
        {"no room", &transfers, 0, dskFulErr, 1},
    };
    FURLProcessing* savedURLs = gURLs;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TheNotificationDouble().Reset();
        gURLs = r.urls;
        cache.SetFreeSpaceSource([&r] { return r.freeKB; });
        FSample remote(&workspace);
        remote.SetFileLocator(kFileLocURL);
        remote.GetInfo().url.Assign("http://127.0.0.1:9/runs/other.fcs");
        const SInt16 result = remote.Reload(true);
        if (r.result != 0)
            EXPECT_EQ(result, r.result);
        else
            EXPECT_NE(result, 0);
        EXPECT_FALSE(cache.Resident(SString("http://127.0.0.1:9/runs/other.fcs")));
        EXPECT_EQ(remote.DataStatus(), 0);
        EXPECT_EQ(TheNotificationDouble().notices.size(), r.notices);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(cacheFolder.File("Qyntel Cache Folder")))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"cache9", "\xE2\x80\xA2" "CacheInfo.Txt"}));
    }
    gURLs = savedURLs;
    qyCacheMgr = saved;
}

// The allocator runs out while b's events are read: the memory manager
// purges a, which is not in use, and b's read goes on.
TEST_F(FSampleLoadTest, AllocationFailureDuringALoadPurgesAnotherSample)
{
    auto big = [](const char* btim) {
        FCSFixture f;
        f.keywords = ListModeKeywords(2, 40000, 16, "1,2");
        f.keywords.push_back({"$BTIM", btim});
        for (int i = 0; i < 80000; ++i) {
            f.data.push_back(static_cast<char>(i % 251));
            f.data.push_back(static_cast<char>(i % 3));
        }
        return BuildFCS(f);
    };
    workspace.WorkspacePreferences()->SetPreferenceSource(QY_FCSFileBufferSize)->QY_FCSFileBufferSize = 64;
    FSSpec specA = Write(big("10:00:00"), "a.fcs");
    FSSpec specB = Write(big("11:00:00"), "b.fcs");
    FSample a(specA, &workspace);
    HookedSample b(specB, &workspace);
    ASSERT_EQ(a.Reload(true), 0);
    const Events before = EventsOf(a);
    // Room for one of b's two parameter arrays only.
    b.beforeRead = [](HookedSample&) { SetAllocationLimitForTesting(PlatformAllocatedBytes() + 100 * 1024); };
    const SInt16 result = b.Reload(true);
    SetAllocationLimitForTesting(-1);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(b.DataLoaded());
    EXPECT_FALSE(a.DataLoaded());
    EXPECT_TRUE(a.TestPurged());
    ASSERT_EQ(a.Reload(true), 0);
    EXPECT_EQ(EventsOf(a), before);
}

// ---- failures --------------------------------------------------------------------------------

TEST_F(FSampleLoadTest, FailedLoadsLeaveTheSamplePurgedWithTheCode)
{
    struct Case {
        const char* what;
        std::string bytes;   // empty: the file is missing
        EFileLocationT kind;
        SInt16 code;
    };
    FCSFixture truncated;
    truncated.keywords = ListModeKeywords(2, 3, 16, "1,2");
    truncated.dataBegin = 900000;
    const Case kCases[] = {
        {"not FCS", "0123456789", kFileLocMacAlias, kFCSErrNotFCS},
        {"offsets beyond the file", BuildFCS(truncated), kFileLocMacAlias, kFCSErrNotFCS},
        {"missing file path", "", kFileLocFilePath, fnfErr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TheNotificationDouble().Reset();
        RecordingEditor editor;
        workspace.SetLayoutEditor(&editor);
        FSSpec spec = c.bytes.empty() ? folder.Spec("missing.fcs") : Write(c.bytes);
        FSample sample(spec, &workspace);
        sample.SetFileLocator(c.kind);
        EXPECT_EQ(sample.Reload(true), c.code);
        EXPECT_FALSE(sample.DataLoaded());
        EXPECT_TRUE(sample.TestPurged());
        EXPECT_FALSE(sample.HasBeenCompensated());
        EXPECT_FALSE(sample.IsLocked());
        EXPECT_TRUE(editor.GetForcePlaceholders());
        for (SInt16 i = 0; i < sample.GetNParms(); ++i) EXPECT_EQ(sample.GetParmNoLoad(i)->GetDataPtr(), nullptr);
        // Nobody was asked for a path sample's file.
        EXPECT_TRUE(TheFCSRelocationDouble().asked.empty());
        if (c.code != fnfErr) {
            EXPECT_FALSE(TheNotificationDouble().notices.empty());
        }
        workspace.SetLayoutEditor(nullptr);
    }
}

TEST_F(FSampleLoadTest, PurgeOfASampleNotLoadedStillMarksItPurged)
{
    FSample sample(&workspace);
    sample.SetCompensated();
    sample.SetPurged(false);
    sample.Purge(0);
    EXPECT_TRUE(sample.TestPurged());
    EXPECT_FALSE(sample.HasBeenCompensated());
    EXPECT_EQ(sample.PurgeAndUntransform(), 0);
}

// A TEXT-only read has no sample; log amplifiers still get their scale.
TEST_F(FSampleLoadTest, TextOnlyReadWithoutASampleTakesLogAmplifiers)
{
    FCSHandleStream stream(static_cast<FSample*>(nullptr));
    std::string text = "/$PAR/2/$TOT/10/$P1N/FSC/$P1E/0,0/$P2N/FL1/$P2E/4,1/$P2R/1024/";
    ASSERT_EQ(stream.ResetData(text.data(), static_cast<SInt32>(text.size())), 0);
    TheFailedCheckDouble().reports.clear();
    ASSERT_EQ(stream.ParseTextOnly(), 0);
    EXPECT_TRUE(TheFailedCheckDouble().reports.empty());
    ASSERT_NE(stream.GetParm(1), nullptr);
    EXPECT_TRUE(stream.GetParm(1)->IsLog());
    EXPECT_FALSE(stream.GetParm(0)->IsLog());
}

// ---- wide data -------------------------------------------------------------------------------

// The 20-bit data set of the FC500 file: the conversion must come from the
// $PnR read (1048576: 20 bits), not from a default of 18 bits, or the linear
// channels overflow their range.
// The time range a read leaves holds every time value: none of the last
// events (time at the top of its channels) turns into time 0.
TEST_F(FSampleLoadTest, RescaledTimeRangeHoldsEveryTimeValue)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(RealFile("cyflow_cube_8.fcs"), &spec), noErr);
    FSample sample(spec, &workspace);
    ASSERT_EQ(sample.Reload(true), 0);
    ASSERT_EQ(sample.GetNRows(), 725);
    GParameter* time = sample.GetParmNoLoad(8);
    ASSERT_EQ(Str(time->Name()), "TIME");
    const UInt16* stored = time->GetDataPtr();
    ASSERT_NE(stored, nullptr);
    const UInt32 range = time->GetDataRange(false);
    SInt32 top = 0;
    for (SInt32 i = 0; i < 725; ++i) {
        ASSERT_LT(stored[i], range) << i;
        ASSERT_EQ(time->GetShort(i), stored[i]) << i;
        if (stored[i] == stored[724]) ++top;
    }
    // Time is stated to range over 2^31 ticks but reaches 99,861 (17 bits):
    // shifted by 2 so that it fits 15 bits, the last 6 events are at
    // channel 24,965, and the range rounds that up to 2^15.
    EXPECT_EQ(stored[724], 99861 >> 2);
    EXPECT_EQ(top, 6);
    EXPECT_EQ(range, 32768u);
    // 1 ms ticks: channels of 4 ms.
    EXPECT_NEAR(time->ChannelToScale(stored[724], false, true), 99.861, 0.004);
}

TEST_F(FSampleLoadTest, WideIntegerDataScaleFromTheRangesRead)
{
    const std::string dir = RealDataDir();
    if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    const std::string name = "Beckman_Coulter_-_Cytomics_FC500.LMD";
    FCSRealFiles::Json ref;
    ASSERT_TRUE(FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(dir + "/fcs/reference/" + name + ".json")).Read(ref));
    const FCSRealFiles::Json& set = ref.Find("datasets")->items.at(1);
    const FCSRealFiles::Json& masked = *set.Find("masked");

    // FS, SS, FL1, FL2 and TIME: fluorescence goes to a log scale unless the
    // preferences say otherwise.
    struct Case {
        const char* what;
        bool flToLog;
        const char* keepLinear;
        bool fl1Linear, fl2Linear;
    };
    const Case kCases[] = {
        {"defaults", true, "", false, false},
        {"fluorescence kept linear", false, "", true, true},
        {"FL1 named linear", true, "fl1", true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FWorkspace ws;
        PreferencesRecord* prefs = ws.WorkspacePreferences()->SetPreferenceSource(DT_32BitConvertFlToLog);
        prefs->DT_32BitConvertFlToLog = c.flToLog;
        ws.WorkspacePreferences()->SetPreferenceSource(DT_32BitKeepAsLinear);
        if (*c.keepLinear) prefs->DT_32BitKeepAsLinear[0]->Assign(c.keepLinear);
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(RealFile(name.c_str()), &spec), noErr);
        FSample sample(spec, &ws);
        ASSERT_EQ(sample.Reload(true), 0);
        ASSERT_EQ(sample.GetNParms(), 8);
        ASSERT_EQ(sample.GetNRows(), 27072);
        const Events events = EventsOf(sample);
        // Linear parameters keep 12 bits of their 20 (the time parameter all
        // of its 10).
        struct Column {
            SInt16 index;
            int shift;
            bool linear;
        };
        const Column kColumns[] = {{0, 8, true}, {1, 8, true}, {2, 8, c.fl1Linear}, {3, 8, c.fl2Linear},
                                   {7, 0, true}};
        const auto& firsts = masked.Find("first_events")->items;
        const auto& lasts = masked.Find("last_events")->items;
        for (const Column& col : kColumns) {
            SCOPED_TRACE(col.index);
            bool allShifted = true;
            for (size_t e = 0; e < firsts.size(); ++e) {
                const auto expect = [&](const FCSRealFiles::Json& row) {
                    return static_cast<UInt16>(static_cast<long>(row.items[col.index].number) >> col.shift);
                };
                const size_t last = events[col.index].size() - lasts.size() + e;
                if (col.linear) {
                    EXPECT_EQ(events[col.index][e], expect(firsts[e]));
                    EXPECT_EQ(events[col.index][last], expect(lasts[e]));
                }
                allShifted = allShifted && events[col.index][e] == expect(firsts[e]) &&
                             events[col.index][last] == expect(lasts[e]);
            }
            if (!col.linear) {
                EXPECT_FALSE(allShifted);
            }
        }
        // Every channel stays inside its parameter's range.
        for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
            SCOPED_TRACE(i);
            const UInt32 range = sample.GetParmNoLoad(i)->GetDataRange(false);
            for (UInt16 v : events[static_cast<size_t>(i)]) ASSERT_LT(v, range);
        }
    }
}

// A workspace created after the newer reading rules began scales the gain of
// wide linear parameters by what the shift drops; an older one (or one read
// from a file too old to store its creation date, 0) keeps the file's gain.
TEST_F(FSampleLoadTest, WideLinearGainFollowsTheWorkspacesCreationDate)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    struct Case {
        UInt32 created;
        float gain;
    };
    // FS: $P1G 1024, 20 bits of which 8 are dropped.
    const Case kCases[] = {{0, 1024.0f}, {0xC0ADACFEu, 1024.0f}, {0xC0ADACFFu, 4.0f}, {0xE0000000u, 4.0f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.created);
        FWorkspace ws;
        ws.SetCreationDate(c.created);
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(RealFile("Beckman_Coulter_-_Cytomics_FC500.LMD"), &spec), noErr);
        FSample sample(spec, &ws);
        ASSERT_EQ(sample.Reload(true), 0);
        EXPECT_FLOAT_EQ(sample.GetParmNoLoad(0)->GetGain(), c.gain);
    }
}

// FNV-1a, for digests of channels and of printed states.
constexpr UInt64 kFnvStart = 1469598103934665603ull;
constexpr UInt64 FnvStep(UInt64 hash, UInt64 value) { return (hash ^ value) * 1099511628211ull; }

// What a read leaves in each parameter: the scale and range the graphs use,
// the wide-data conversion a later decode would use, and every channel.
std::vector<std::string> ParameterStates(FSample& sample)
{
    std::vector<std::string> out;
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        if (p == nullptr || p->GetKind() != kParmMeasured) continue;
        UInt8 log = 0;
        double offset = 0;
        float decades = 0, range = 0;
        p->GetAxisValues(log, offset, decades, range);
        UInt64 hash = kFnvStart;
        if (const UInt16* d = p->GetDataPtr())
            for (SInt32 e = 0; e < sample.GetNRows(); ++e) hash = FnvStep(hash, d[e]);
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s log %d %.6g %.6g range %.6g gain %.6g/%.6g table %d shift %d conv %d pulse %d %016llx",
                      Str(p->Name()).c_str(), log, offset, double(decades), double(range), double(p->GetGain()),
                      double(p->GetFileGain()), p->GetCalibrationTable(), p->Get32BitShift(), p->GetLogConversion(),
                      p->GetPulseKind(), static_cast<unsigned long long>(hash));
        out.emplace_back(line);
    }
    return out;
}

TEST_F(FSampleLoadTest, ParametersAreSetUpFromTheNamesAndKeywordsTheSampleEndsWith)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // 32-bit integers: two parameters share a name with different ranges;
    // the last one has no amplifier keyword.
    FCSFixture twins;
    twins.keywords = ListModeKeywords(4, 4, 32, "1,2,3,4");
    std::erase_if(twins.keywords, [](const auto& kv) { return kv.first == "$P4E"; });
    for (auto& [k, v] : twins.keywords) {
        if (k == "$P1N" || k == "$P2N") v = "FL1-A";
        if (k == "$P3N") v = "SSC-A";
        if (k == "$P4N") v = "FL2-A";
        if (k == "$P1R") v = "1024";
        if (k == "$P2R") v = "1048576";
        if (k == "$P3R" || k == "$P4R") v = "262144";
    }
    for (UInt32 e = 0; e < 4; ++e)
        for (UInt32 v : {1000u + e * 7u, 900000u - e * 99991u, 200000u + e * 5u, 70000u + e * 30000u})
            for (int b = 0; b < 4; ++b) twins.data.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    const std::string twinsPath = folder.File("twins.fcs");
    WriteFileBytes(twinsPath, BytesOf(BuildFCS(twins)));
    // The same with the first range given as a QYML formula.
    FCSFixture formula = twins;
    for (auto& [k, v] : formula.keywords)
        if (k == "$P1R") v = "QYML=65536";
    const std::string formulaPath = folder.File("formula.fcs");
    WriteFileBytes(formulaPath, BytesOf(BuildFCS(formula)));
    // Display keywords: a manual scale (its amplifiers in the value), two
    // spellings that disagree, a time range of its own and a cytometer whose
    // 31-bit ranges take a fixed scale.
    FCSFixture display = twins;
    for (auto& [k, v] : display.keywords) {
        if (k == "$P1R") v = "2147483648";
        if (k == "$P3N") v = "Time";
        if (k == "$P4N") v = "SSC-A";
    }
    display.keywords.push_back({"$CYT", "Yeti 2"});
    display.keywords.push_back({"$P2D", "Manual(4,2)"});
    display.keywords.push_back({"$P3DISPLAY", "LOG"});
    display.keywords.push_back({"QY_$P3R", "1024"});
    display.keywords.push_back({"P4DISPLAY", "LOG"});
    display.keywords.push_back({"$P4D", "MANUAL(3,1)"});
    const std::string displayPath = folder.File("display.fcs");
    WriteFileBytes(displayPath, BytesOf(BuildFCS(display)));

    struct Case {
        const char* what;
        std::string path;
        UInt32 created;
        // Keywords of the sample changed before it is read again (none: one read).
        std::vector<std::pair<const char*, const char*>> changed;
        std::vector<std::string> expected;
    };
    const Case kCases[] = {
        {"32-bit integers on log scales", RealFile("B01_KC-A-W---91-US.fcs"), 0, {},
         {
             "FSC-A log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 1 f40d64f2ceb0f54e",
             "SSC-A log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 1 c496f263eb185596",
             "FL1-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 15a0e4799acb8b42",
             "FL2-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 231cb088ef492842",
             "FL3-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 2fa3b274ff783bfd",
             "FL4-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 0dbaa3ee69b583e8",
             "FSC-H log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 2 c173067fbc3cd6d5",
             "SSC-H log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 2 b1faf369766bf674",
             "FL1-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 82d40eee0d775a01",
             "FL2-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 40984f982a9ccece",
             "FL3-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 19427c25d6506416",
             "FL4-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 086b37fbb739530f",
             "Width log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 31200ffb1412364e",
             "Time log 0 0 0 range 4096 gain 10/-1 table 0 shift 0 conv 2 pulse 2 5f3d0def86a90b35",
         }},
        {"32-bit integers, new workspace", RealFile("B01_KC-A-W---91-US.fcs"), 0xE0000000u, {},
         {
             "FSC-A log 0 0 0 range 4096 gain 0.000244141/1 table 0 shift 12 conv 2 pulse 1 f40d64f2ceb0f54e",
             "SSC-A log 0 0 0 range 4096 gain 0.000244141/1 table 0 shift 12 conv 2 pulse 1 c496f263eb185596",
             "FL1-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 15a0e4799acb8b42",
             "FL2-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 231cb088ef492842",
             "FL3-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 2fa3b274ff783bfd",
             "FL4-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 0dbaa3ee69b583e8",
             "FSC-H log 0 0 0 range 4096 gain 0.000244141/1 table 0 shift 12 conv 2 pulse 2 c173067fbc3cd6d5",
             "SSC-H log 0 0 0 range 4096 gain 0.000244141/1 table 0 shift 12 conv 2 pulse 2 b1faf369766bf674",
             "FL1-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 82d40eee0d775a01",
             "FL2-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 40984f982a9ccece",
             "FL3-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 19427c25d6506416",
             "FL4-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 086b37fbb739530f",
             "Width log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 31200ffb1412364e",
             "Time log 0 0 0 range 4096 gain 10/0.0195312 table 0 shift 0 conv 2 pulse 2 5f3d0def86a90b35",
         }},
        {"re-read with changed ranges and display", RealFile("B01_KC-A-W---91-US.fcs"), 0,
         {{"$P1R", "65536"}, {"$P3R", "4194304"}, {"$P4DISPLAY", "LIN"}, {"$P5DISPLAY", "LOG"}},
         {
             "FSC-A log 0 0 0 range 4096 gain 1/-1 table 0 shift 4 conv 2 pulse 1 f40d64f2ceb0f54e",
             "SSC-A log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 1 c496f263eb185596",
             "FL1-A log 1 3 6.14554 range 4096 gain 1/-1 table 0 shift 22 conv 1 pulse 1 15a0e4799acb8b42",
             "FL2-A log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 1 231cb088ef492842",
             "FL3-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 2fa3b274ff783bfd",
             "FL4-A log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 1 0dbaa3ee69b583e8",
             "FSC-H log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 2 c173067fbc3cd6d5",
             "SSC-H log 0 0 0 range 4096 gain 1/-1 table 0 shift 12 conv 2 pulse 2 b1faf369766bf674",
             "FL1-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 82d40eee0d775a01",
             "FL2-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 40984f982a9ccece",
             "FL3-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 19427c25d6506416",
             "FL4-H log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 086b37fbb739530f",
             "Width log 1 3 6.7476 range 4096 gain 1/-1 table 0 shift 24 conv 1 pulse 2 31200ffb1412364e",
             "Time log 0 0 0 range 4096 gain 10/-1 table 0 shift 0 conv 2 pulse 2 5f3d0def86a90b35",
         }},
        {"duplicate names, 32-bit integers", twinsPath, 0xE0000000u, {},
         {
             "FL1-A log 1 3 5 range 4096 gain 1/-1 table 0 shift 10 conv 1 pulse 1 d24eaaeea0020e0f",
             "FL1-A-1 log 1 3 5.54348 range 4096 gain 1/-1 table 0 shift 20 conv 1 pulse 2 6937b4f364af83e0",
             "SSC-A log 0 0 0 range 4096 gain 0.015625/1 table 0 shift 6 conv 2 pulse 1 9a0f7e902712760f",
             "FL2-A log 1 3 5 range 4096 gain 0.015625/1 table 0 shift 6 conv 2 pulse 1 5f3e630c950594f0",
         }},
        {"a range as a formula", formulaPath, 0xE0000000u, {},
         {
             "FL1-A log 1 3 5 range 4096 gain 1/-1 table 0 shift 16 conv 1 pulse 1 d24eaaeea0020e0f",
             "FL1-A-1 log 1 3 5.54348 range 4096 gain 1/-1 table 0 shift 20 conv 1 pulse 2 6937b4f364af83e0",
             "SSC-A log 0 0 0 range 4096 gain 0.015625/1 table 0 shift 6 conv 2 pulse 1 9a0f7e902712760f",
             "FL2-A log 1 3 5 range 4096 gain 0.015625/1 table 0 shift 6 conv 2 pulse 1 5f3e630c950594f0",
         }},
        {"display keywords, 32-bit integers", displayPath, 0xE0000000u, {},
         {
             "FL1-A log 1 1 9.33193 range 4096 gain 1/-1 table 0 shift 31 conv 1 pulse 1 5ee910b75b00aa56",
             "FL1-A-1 log 1 2 4 range 1.04858e+06 gain 1/-1 table 0 shift 20 conv 1 pulse 2 412f38e60a3cd08f",
             "Time log 1 3 4 range 4096 gain 1/-1 table 0 shift 10 conv 1 pulse 2 ffe7637ab59dd08f",
             "SSC-A log 1 3 5 range 4096 gain 0.015625/1 table 0 shift 6 conv 2 pulse 1 5f3e630c950594f0",
         }},
        {"duplicate names, reals", RealFile("SG_2014-09-26_Duplicate_Names.fcs"), 0, {},
         {
             "HDR-CE log 0 0 0 range 1024 gain 1/-1 table 0 shift 0 conv 2 pulse 2 4a74d32e22ff1fc4",
             "HDR-SE log 0 0 0 range 1024 gain 1/-1 table 0 shift 0 conv 2 pulse 2 4a74d32e22ff1fc4",
             "HDR-V log 0 0 0 range 32 gain 1/-1 table 0 shift 0 conv 2 pulse 2 771b14b9a36f8dea",
             "FSC-A log 1 -0.421896 3.99798 range 4096 gain 1/-1 table 1 shift 10 conv 1 pulse 1 735d5e395ed77ccd",
             "FSC-H log 1 3 4 range 4096 gain 1/-1 table 0 shift 10 conv 1 pulse 2 23e3be0293addfe0",
             "SSC-A log 1 -0.421896 3.99798 range 4096 gain 1/-1 table 1 shift 10 conv 1 pulse 1 6a8c50672b43e162",
             "SSC-H log 1 3 4 range 4096 gain 1/-1 table 0 shift 10 conv 1 pulse 2 74a27e8fed2095ef",
             "FL7-A log 1 -0.421896 3.99798 range 4096 gain 1/-1 table 1 shift 10 conv 1 pulse 1 88051264593d6662",
             "FL7-H log 1 3 4 range 4096 gain 1/-1 table 0 shift 10 conv 1 pulse 2 1b3f12bc1151a746",
         }},
        {"mixed widths", RealFile("cyflow_cube_8.fcs"), 0, {},
         {
             "FSC log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 f8e6d3b845c78f24",
             "SSC log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 98ce28f141feb288",
             "FL1 log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 1654f7dcf701b510",
             "FL2 log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 0215515ebfaf8cb0",
             "FL3 log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 75924f6ac833b8b6",
             "FL4 log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 68a0cb9866ed4c5c",
             "FL5 log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 acfc6cd6eed9df9d",
             "FL6 log 0 0 0 range 65536 gain 1/-1 table 0 shift 16 conv 2 pulse 2 4e39c1f9df2ad45a",
             "TIME log 0 0 0 range 32768 gain 250/-1 table 0 shift 2 conv 2 pulse 2 e36f9e03042d7dfa",
             "DOUBLET log 0 0 0 range 256 gain 1/-1 table 0 shift 8 conv 2 pulse 2 2dfb15d0470d1ee9",
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FWorkspace ws;
        ws.SetCreationDate(c.created);
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(c.path, &spec), noErr);
        FSample sample(spec, &ws);
        ASSERT_EQ(sample.Reload(true), 0);
        if (!c.changed.empty()) {
            for (const auto& [key, value] : c.changed) sample.SetKeywordValue(SString(key), SString(value), true, false);
            sample.Purge(0);
            ASSERT_EQ(sample.Reload(true), 0);
        }
        const std::vector<std::string> states = ParameterStates(sample);
        EXPECT_EQ(states, c.expected);
    }
}

// Parameter keywords match whatever their spelling: letters in either case
// and numbers with leading zeros name the same keyword. A keyword whose
// number holds a point is read the same way by the keyword store, so its
// presence must not change the set-up either.
TEST_F(FSampleLoadTest, ParameterKeywordsSpelledOtherwiseSetUpTheSameParameters)
{
    const FCSFixture base = FourDisplayedParameters();
    // Rewrites the keywords of parameters ("$P" or "P", then digits).
    auto respelled = [&base](const std::function<std::string(const std::string&, size_t)>& spell) {
        FCSFixture f = base;
        for (auto& [k, v] : f.keywords) {
            const size_t at = k.rfind("$P", 0) == 0 ? 2 : (k.rfind("P", 0) == 0 ? 1 : 0);
            if (at > 0 && at < k.size() && std::isdigit(static_cast<unsigned char>(k[at]))) k = spell(k, at);
        }
        return f;
    };
    FCSFixture pointed = base;
    pointed.keywords.push_back({"$P9.5D", "LIN"});
    const struct {
        const char* what;
        FCSFixture fixture;
    } kCases[] = {
        // The reader itself wants the keywords it reads in capitals: only
        // those the sample alone reads are in small letters.
        {"small letters",
         respelled([](const std::string& k, size_t at) {
             size_t end = at;
             while (end < k.size() && std::isdigit(static_cast<unsigned char>(k[end]))) ++end;
             const std::string letters = k.substr(end);
             if (letters != "S" && letters != "D" && letters != "DISPLAY") return k;
             std::string s = k;
             for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return s;
         })},
        {"leading zeros", respelled([](const std::string& k, size_t at) { return k.substr(0, at) + "00" + k.substr(at); })},
        {"a number with a point elsewhere", pointed},
    };
    auto states = [this](const FCSFixture& f) { return StatesReadInNewWorkspace(f, "spelled.fcs"); };
    const std::vector<std::string> expected = states(base);
    ASSERT_EQ(expected.size(), 4u);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(states(c.fixture), expected);
    }
}

// Files of one instrument hold the same keywords with other values, in
// other places of their TEXT; each is read by a new sample. A file read
// right after its twin sets up the parameters as one read after a file of
// other keywords.
TEST_F(FSampleLoadTest, FilesOfTheSameKeywordsReadInARowSetUpAsEachAfterOthers)
{
    const FCSFixture first = FourDisplayedParameters();
    // The same keywords: longer and shorter values move the later ones.
    FCSFixture second = first;
    for (auto& [k, v] : second.keywords) {
        if (k == "$P1N") v = "FL1-Area-of-the-pulse";
        if (k == "$P1S") v = "CD45 PerCP-Cy5.5 long stain";
        if (k == "$P1R") v = "1024";
        if (k == "$P2D") v = "LIN";
        if (k == "$P3DISPLAY") v = "LIN";
        if (k == "$P4N") v = "FL4-A";
        if (k == "$P4D") v = "LOG";
    }
    FCSFixture other = first;
    other.keywords.push_back({"$P2G", "2"});
    auto states = [this](const FCSFixture& f) { return StatesReadInNewWorkspace(f, "instrument.fcs"); };
    states(other);
    const std::vector<std::string> firstAlone = states(first);
    states(other);
    const std::vector<std::string> secondAlone = states(second);
    ASSERT_EQ(firstAlone.size(), 4u);
    ASSERT_NE(firstAlone, secondAlone);
    EXPECT_EQ(states(first), firstAlone);
    EXPECT_EQ(states(second), secondAlone);
    EXPECT_EQ(states(second), secondAlone);
}

// The keywords of the parameter being set up are kept while that lasts,
// but not a value too long to keep or a formula: those are read again on
// every look-up. Such display and range keywords set up the parameters as
// they always have.
TEST_F(FSampleLoadTest, LongAndFormulaDisplayKeywordsSetUpTheParametersAsRead)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> values;
        std::vector<std::string> expected;
    };
    const Case kCases[] = {
        {"long values",
         {{"$P2D", "Manual(4,2) with a note longer than thirty-two characters"},
          {"$P3DISPLAY", "LOGARITHMIC, as this instrument keeps every file"},
          {"$P4R", "0000000000000000000000000001048576"}},
         {
             "FL1-A log 1 3 8.85481 range 4096 gain 1/-1 table 0 shift 31 conv 1 pulse 1 a6713900cf85859c",
             "FL2-H log 1 2 4 range 1.04858e+06 gain 1/-1 table 0 shift 20 conv 1 pulse 2 e979e00395c39a71",
             "Time log 1 3 4.94142 range 4096 gain 1/-1 table 0 shift 18 conv 1 pulse 2 b7aa0100de281ebb",
             "SSC-A log 1 3 5.54348 range 4096 gain 1/-1 table 0 shift 20 conv 1 pulse 1 c1c86e00e6bec6bf",
         }},
        {"formulas",
         {{"$P2D", "QYML=Manual(4,2)"}, {"$P3DISPLAY", "QYML=LIN"}, {"$P4R", "QYML=1048576"}},
         {
             "FL1-A log 1 3 8.85481 range 4096 gain 1/-1 table 0 shift 31 conv 1 pulse 1 a6713900cf85859c",
             "FL2-H log 1 2 4 range 1.04858e+06 gain 1/-1 table 0 shift 20 conv 1 pulse 2 e979e00395c39a71",
             "Time log 0 0 0 range 32768 gain 0.125/1 table 0 shift 3 conv 2 pulse 2 dbf7ab01d65fe45b",
             "SSC-A log 1 3 5.54348 range 4096 gain 1/-1 table 0 shift 20 conv 1 pulse 1 c1c86e00e6bec6bf",
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FCSFixture f = FourDisplayedParameters();
        for (auto& [k, v] : f.keywords)
            for (const auto& [key, value] : c.values)
                if (k == key) v = value;
        EXPECT_EQ(StatesReadInNewWorkspace(f, "kept.fcs"), c.expected);
    }
}

// Every readable file of the shared data, read into a sample of a new
// workspace: a digest of every parameter's state (as the table above
// prints it). The larger files decode through paths the table above does
// not reach: integers of 32 bits shifted and on lookup tables, 16-bit
// values on log scales, reals on lookup tables.
// Real values sit on the channels of the scale they are shown on: the
// channel the program holds for each event is the one its own scale gives
// the value the file stores, after the first read and after a second one of
// the same sample (which sets the parameters up again on the scales the
// first left). Files whose "SSC-W" states a range of at most 1024, with one
// of a wide range beside them.
TEST_F(FSampleLoadTest, RealValuesSitOnTheChannelsOfTheScaleTheyAreShownOn)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    for (const char* file : {"EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs",
                             "EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", "G11.fcs", "Applied_Biosystems_-_Attune.fcs"}) {
        SCOPED_TRACE(file);
        const fcsread::IndependentFCS f = fcsread::ReadIndependentFCS(RealFile(file), fcsread::Leniency::kInstrumentQuirks);
        ASSERT_TRUE(f.Read()) << f.error;
        ASSERT_EQ(f.dataType, 'F');
        FWorkspace ws;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(RealFile(file), &spec), noErr);
        FSample sample(spec, &ws);
        for (const char* read : {"first read", "read again"}) {
            SCOPED_TRACE(read);
            ASSERT_EQ(sample.Reload(true), 0);
            ASSERT_EQ(size_t(sample.GetNRows()), f.events);
            for (size_t k = 0; k < f.parameters; ++k) {
                GParameter* p = sample.FindParmByName(SString(f.names[k].c_str()), false);
                ASSERT_NE(p, nullptr) << f.names[k];
                if (p->IsTime()) continue;   // read as ticks of its step
                SCOPED_TRACE(f.names[k]);
                const UInt16* held = p->GetDataPtr();
                size_t off = 0;
                std::string first;
                for (size_t e = 0; e < f.events; ++e) {
                    const double v = f.columns[k][e];
                    // (A value on a channel's edge may round to the next one.)
                    if (std::abs(p->ScaleToChannel(v, true) - SInt32(held[e])) > 1 && off++ == 0)
                        first = "event " + std::to_string(e) + ": " + std::to_string(v) + " held on channel " +
                                std::to_string(held[e]) + ", worth " + std::to_string(p->GetScaleValue(SInt32(e), false));
                }
                EXPECT_EQ(off, 0u) << first;
            }
            sample.Purge(0);
        }
    }
}

TEST_F(FSampleLoadTest, EveryRealFileReadsToThePinnedParameterStates)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    struct Case {
        const char* file;
        size_t parameters;
        UInt64 digest;
    };
    const Case kCases[] = {
        {"0877408774.B08", 8, 0xf819eb51e9d90795ull},
        {"111.fcs", 22, 0x173e2b43de0ffb5eull},
        {"3FITC_4PE_004.fcs", 4, 0x6dde47b213d66c37ull},
        {"Applied_Biosystems_-_Attune.fcs", 26, 0xf59348b6e214759bull},
        {"Beckman_Coulter_-_Cyan.fcs", 12, 0xadaafb80a93807faull},
        {"Beckman_Coulter_-_Cytomics_FC500.LMD", 8, 0xa2108609ec912b96ull},
        {"Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs", 68, 0x8e48ee38103f0c3eull},
        {"Data001.fcs", 6, 0x3aec5924085c625eull},
        {"EY_2013-07-19_PBS_FCS_2.0_Custom_Without_Add_Well_A1.001.fcs", 16, 0x09f3be2f1b92c913ull},
        {"EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", 19, 0x79a7dd29ddb93cc1ull},
        {"FCS_3.0_Fortessa_PBS_Specimen_001_A1_A01.fcs", 11, 0x6efd0c3b33024f31ull},
        {"G11.fcs", 12, 0x50490f6c7dcde33bull},
        {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", 11, 0x0cf2810ceaac4177ull},
        {"Partec_-_PAS.FCS", 8, 0x43e4a7912472ab31ull},
        {"Stratedigm_-_S1400.fcs", 38, 0x69d13b8a6a29772dull},
        {"System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", 6, 0xfb70dd2856d30d7full},
        {"Yeast_B1_B01.fcs", 9, 0x248293f2f904342aull},
        {"compensation/060909.001", 7, 0xaeb6d4134fd53d2full},
        {"compensation/060909.004", 7, 0x7119565dccee78c1ull},
        {"data1.fcs", 8, 0x300bc558b2344ac1ull},
        {"fake_large_fcs.fcs", 11, 0x6efd0c3b33024f31ull},
        {"fcs1_cleaned.lmd", 7, 0x402343b3a261f448ull},
        {"iCyt_-_Eclipse.lmd", 18, 0xd51ce08691298c4dull},
        {"index_sorted_example.fcs", 13, 0x6aa5ef37da018b05ull},
        {"test_comp_example.fcs", 18, 0x9133e7dc5c74a4f1ull},
        {"variable_int_example.fcs", 26, 0x8dfbb72ad9f5de11ull},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        FWorkspace ws;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(RealFile(c.file), &spec), noErr);
        FSample sample(spec, &ws);
        ASSERT_EQ(sample.Reload(true), 0);
        const std::vector<std::string> states = ParameterStates(sample);
        UInt64 digest = kFnvStart;
        for (const std::string& line : states)
            for (const char ch : line + "\n") digest = FnvStep(digest, static_cast<unsigned char>(ch));
        EXPECT_EQ(states.size(), c.parameters);
        EXPECT_EQ(digest, c.digest) << std::hex << digest;
    }
}


// What ParameterStates leaves out: the stain, the width and events, the
// dither, and the lookup table the parameter converts through.
std::string FullParameterStates(FSample& sample)
{
    std::string out;
    for (SInt16 i = 0; i < sample.GetNParms(); ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        if (p == nullptr) continue;
        char line[256];
        bool has = false;
        const PCEEntry* e = p->GetPCETable(has);
        UInt64 values = kFnvStart;
        if (has && e != nullptr && e->pceValues != nullptr && e->pceStride > 0)
            for (UInt32 c = 0; c <= e->pceRange / static_cast<UInt32>(e->pceStride); ++c)
                values = FnvStep(values, std::bit_cast<UInt64>(e->pceValues[c]));
        std::snprintf(line, sizeof line, "%s|%s|kind %d bits %d full %d dither %d table %d %u %.9g %.9g %d %016llx\n",
                      Str(p->Name()).c_str(), Str(p->Stain()).c_str(), p->GetKind(), p->GetDataLength(),
                      p->IsFull32(), p->GetDither(), has, has && e ? e->pceRange : 0u,
                      has && e ? double(e->pceDecades) : 0.0, has && e ? e->pceOffset : 0.0,
                      has && e ? e->pceCalibrationTable : 0, static_cast<unsigned long long>(values));
        out += line;
    }
    for (const std::string& line : ParameterStates(sample)) out += line + "\n";
    return out;
}

// The set-up a read gives the parameters, under the settings and in the
// files that steer it: the workspace's age (gains of wide linear data), the
// preferences on gains, log conversion and file scaling, and TEXTs whose
// names, amplifiers, displays or ranges the sample's keywords change after
// the data are read. One digest of every parameter's whole state per case.
TEST_F(FSampleLoadTest, ParameterSetUpUnderEachSettingIsPinned)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    auto fixture = [this](const char* name, const char* type, int bits,
                          std::vector<std::pair<std::string, std::string>> changes) {
        FCSFixture f;
        f.keywords = ListModeKeywords(4, 4, bits, "1,2,3,4");
        for (auto& [k, v] : f.keywords)
            if (k == "$DATATYPE") v = type;
        for (const auto& [key, value] : changes) {
            bool set = false;
            for (auto& [k, v] : f.keywords)
                if (k == key) {
                    v = value;
                    set = true;
                }
            if (!set) f.keywords.push_back({key, value});
        }
        std::erase_if(f.keywords, [](const auto& kv) { return kv.second == "<none>"; });
        const int width = bits / 8;
        for (int e = 0; e < 4; ++e)
            for (int k = 0; k < 4; ++k) {
                UInt32 v = 0;
                if (std::string(type) == "F") {
                    const float x = static_cast<float>(e * 37 + k * 1000) + 0.25f;
                    v = std::bit_cast<UInt32>(x);
                } else {
                    v = static_cast<UInt32>(e * 977 + k * 40000 + 3);
                    if (width == 2) v &= 0x3FF;
                }
                for (int b = 0; b < width; ++b) f.data.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
            }
        const std::string path = folder.File(name);
        WriteFileBytes(path, BytesOf(BuildFCS(f)));
        return path;
    };
    std::vector<std::string> files;
    for (const char* name :
         {"0877408774.B08", "111.fcs", "3FITC_4PE_004.fcs", "Applied_Biosystems_-_Attune.fcs",
          "B01_KC-A-W---91-US.fcs", "Beckman_Coulter_-_Cyan.fcs", "Beckman_Coulter_-_Cytomics_FC500.LMD",
          "Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs", "Data001.fcs",
          "EY_2013-07-19_PBS_FCS_3.1_Well_A1.001.fcs", "G11.fcs", "Partec_-_PAS.FCS",
          "SG_2014-09-26_Duplicate_Names.fcs", "Stratedigm_-_S1400.fcs",
          "System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", "Yeast_B1_B01.fcs",
          "compensation/060909.001", "cyflow_cube_8.fcs", "fcs1_cleaned.lmd", "iCyt_-_Eclipse.lmd",
          "index_sorted_example.fcs", "test_comp_example.fcs", "variable_int_example.fcs"})
        files.push_back(RealFile(name));
    // Reals and wide integers whose keywords the sample's own pass reads
    // differently from the reader's: no amplifier keyword, a log amplifier,
    // names cut or repeated, a narrow SSC-W, formulas, a manual display.
    files.push_back(fixture("reals.fcs", "F", 32, {{"$P2N", "SSC-A"}, {"$P3N", "FSC-H"}, {"$P4G", "3"}}));
    files.push_back(fixture("noamp.fcs", "F", 32, {{"$P1E", "<none>"}, {"$P3E", "<none>"}, {"$P1G", "2"}}));
    files.push_back(fixture("logamp.fcs", "I", 32, {{"$P1E", "4,1"}, {"$P2E", "3,0"}, {"$P2R", "262144"}}));
    files.push_back(fixture("names.fcs", "I", 32,
                            {{"$P1N", "-cut"}, {"$P2N", " FL2 "}, {"$P3N", "fl2"}, {"$P4N", "Time"}, {"$TIMESTEP", "0.01"}}));
    files.push_back(fixture("sscw.fcs", "F", 32, {{"$P1N", "SSC-W"}, {"$P1R", "1000"}, {"$P2N", "ssc-w"}}));
    files.push_back(fixture("formula.fcs", "I", 32, {{"$P1E", "QYML=0,0"}, {"$P2G", "QYML=4"}, {"$P3R", "QYML=4096"}}));
    files.push_back(fixture("manual.fcs", "F", 32, {{"$P1D", "Manual(3,1)"}, {"$P2DISPLAY", "LIN"}, {"$P3D", "LOG"}}));
    files.push_back(fixture("narrow.fcs", "I", 16, {{"$P1R", "1000"}, {"$P2R", "70000"}, {"$P3E", "2,1"}}));
    files.push_back(fixture("floatamp.fcs", "F", 32, {{"$P1E", "0.0,0.0"}, {"$P2E", "00,1"}, {"$P3E", "0"}}));
    files.push_back(fixture("twins.fcs", "F", 32, {{"$P1N", "FSC-A"}, {"$P2N", "FSC-A"}, {"$P3N", "FSC-A-1"}}));
    files.push_back(fixture("twins16.fcs", "I", 16, {{"$P2N", "FL1"}, {"$P4N", "FL1"}}));

    struct Case {
        const char* what;
        UInt32 created;
        std::function<void(GenericPreferences*)> prefs;
        UInt64 digest;
    };
    auto set = [](UInt32 id, auto field, auto value) {
        return [id, field, value](GenericPreferences* p) { p->SetPreferenceSource(id)->*field = value; };
    };
    const Case kCases[] = {
        {"old workspace", 0, nullptr, 0x77510ad11a5dc78full},
        {"new workspace", 0xE0000000u, nullptr, 0xcc973be065342da0ull},
        {"gains ignored", 0xE0000000u, set(QY_IgnorePnGKeyword, &PreferencesRecord::QY_IgnorePnGKeyword, true), 0x42c9099919e5892cull},
        {"fluorescence linear", 0, set(DT_32BitConvertFlToLog, &PreferencesRecord::DT_32BitConvertFlToLog, false), 0x20d4f859e1676602ull},
        {"file scaling ignored", 0, set(DT_IgnoreFileScaling, &PreferencesRecord::DT_IgnoreFileScaling, true), 0x6adf7402c97cd311ull},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        UInt64 digest = kFnvStart;
        for (const std::string& path : files) {
            SCOPED_TRACE(path);
            FWorkspace ws;
            ws.SetCreationDate(c.created);
            if (c.prefs) c.prefs(ws.WorkspacePreferences());
            FSSpec spec;
            ASSERT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
            FSample sample(spec, &ws);
            ASSERT_EQ(sample.Reload(true), 0);
            std::string text = FullParameterStates(sample);
            // The keywords the read leaves, in the order kept.
            SString all;
            sample.GetFCSHeader()->GetHeader(all);
            text += Str(all);
            UInt64 one = kFnvStart;
            for (const char ch : text) one = FnvStep(one, static_cast<unsigned char>(ch));
            digest = FnvStep(digest, one);
        }
        EXPECT_EQ(digest, c.digest) << std::hex << digest;
    }
}

}  // namespace
