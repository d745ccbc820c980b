// A data store's sample is read again through its DATA alone: its stored
// keywords and parameters stand for the TEXT. After a whole read has set
// its wide parameters up for display (their range then is that of their
// channels; one shown on a log scale is marked log), such a read must give
// every event the same channels as the whole read did: the mask of a wide
// value comes from the range the file states, and its conversion from the
// amplifiers the file states.
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace data_only_read {

// Each parameter's channels, by parameter, in order.
std::vector<std::vector<UInt16>> Channels(FSample* sample)
{
    std::vector<std::vector<UInt16>> out;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParmNoLoad(i);
        const UInt16* data = p != nullptr ? p->GetDataPtr() : nullptr;
        out.emplace_back(data, data == nullptr ? data : data + sample->GetNRows());
    }
    return out;
}

std::string Name(FSample* sample, SInt16 i)
{
    SString name;
    if (GParameter* p = sample->GetParmNoLoad(i)) p->GetName(name);
    return Str(name);
}

class DataOnlyReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataDir = RealDataDir();
        if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        InstallServiceDoubles();
        FGroup::ResetDefaultGroupIDs();
    }

    // The file added to ws and read whole.
    FSample* ReadWhole(FWorkspace& ws, const char* file)
    {
        EXPECT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + file, &spec), noErr);
        FSample* sample = nullptr;
        EXPECT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        if (sample == nullptr) return nullptr;
        EXPECT_EQ(sample->Reload(true), 0);
        EXPECT_GT(sample->GetNRows(), 0);
        return sample;
    }

    // Purged, then read again as a data store's sample whose copy of the
    // file is the same file.
    void ReadDataOnly(FSample* sample)
    {
        sample->Purge(0);
        sample->SetFileLocator(kFileLocElectricDesk);
        sample->GetInfo().url.Assign("http://store.invalid/sample.fcs");
        sample->SetSpecAndAlias(spec);
        ASSERT_EQ(sample->Reload(true), 0);
    }

    TaskManager manager;
    std::string dataDir;
    FSSpec spec{};
};

TEST_F(DataOnlyReadTest, WideIntegerValuesReadAsAWholeReadGivesThem)
{
    // Integer DATA of 32 bits, linear and shown on a log scale: ranges of
    // 2^24 and 2^28 (no time), of 2^32 (time among them), of 2^31 - 1 and
    // one that is no power of two.
    const char* const kFiles[] = {"B01_KC-A-W---91-US.fcs", "iCyt_-_Eclipse.lmd",
                                  "Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs", "cyflow_cube_8.fcs",
                                  "Stratedigm_-_S1400.fcs", "variable_int_example.fcs"};
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        FWorkspace ws;
        FSample* sample = ReadWhole(ws, file);
        ASSERT_NE(sample, nullptr);
        const std::vector<std::vector<UInt16>> whole = Channels(sample);
        GParameter* time = sample->FindTimeParameter();
        const float timeGain = time != nullptr ? time->GetGain() : 0.0f;

        ReadDataOnly(sample);
        const std::vector<std::vector<UInt16>> dataOnly = Channels(sample);
        ASSERT_EQ(dataOnly.size(), whole.size());
        for (size_t k = 0; k < whole.size(); ++k) {
            SCOPED_TRACE(Name(sample, SInt16(k)));
            ASSERT_EQ(dataOnly[k].size(), whole[k].size());
            size_t differ = 0, first = 0;
            for (size_t e = 0; e < whole[k].size(); ++e)
                if (dataOnly[k][e] != whole[k][e] && differ++ == 0) first = e;
            EXPECT_EQ(differ, 0u) << "first at event " << first << ": " << dataOnly[k][first] << " for "
                                  << whole[k][first];
        }
        if (time != nullptr) {
            EXPECT_FLOAT_EQ(sample->FindTimeParameter()->GetGain(), timeGain);
        }
    }
}

TEST_F(DataOnlyReadTest, TheStoredCountNeverDecidesHowManyEventsAreRead)
{
    // A workspace's count that disagrees with the stored $TOT (fewer, one
    // more, far more, unreadable): the DATA's events are read, and the
    // count is told.
    struct Case {
        const char* name;
        SInt32 stored;   // -1: unreadable
        bool told;
    };
    const Case kCases[] = {{"as the file", 0, false}, {"fewer", 100, true}, {"one more", 1, true},
                           {"far more", 2000000, true}, {"unreadable", -1, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FWorkspace ws;
        FSample* sample = ReadWhole(ws, "3FITC_4PE_004.fcs");
        ASSERT_NE(sample, nullptr);
        const SInt32 events = sample->GetNRows();
        const std::vector<std::vector<UInt16>> whole = Channels(sample);
        const SInt32 stored = c.stored == 1 ? events + 1 : c.stored == 0 ? events : c.stored;
        sample->TakeStoredEventCount(stored, c.stored >= 0);
        TheNotificationDouble().Reset();
        ReadDataOnly(sample);
        EXPECT_EQ(sample->GetNRows(), events);
        EXPECT_EQ(Channels(sample), whole);
        const auto& notices = TheNotificationDouble().notices;
        const bool told = std::any_of(notices.begin(), notices.end(), [](const RecordedNotice& n) {
            return n.message.find("Qyntel uses the file's count") != std::string::npos;
        });
        EXPECT_EQ(told, c.told);
    }
}

}  // namespace data_only_read
