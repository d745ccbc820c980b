// A data store's sample is read again through its DATA alone: its stored
// keywords and parameters stand for the TEXT. After a whole read has set
// its wide parameters up for display (their range then is that of their
// channels), such a read must give every event the same channels as the
// whole read did: the mask of a wide value comes from the range the file
// states. Wide values shown on a log scale are left out here: their
// conversion is set up afresh only by a whole read.
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/GParameter.h"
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

TEST(DataOnlyReadTest, WideIntegerValuesReadAsAWholeReadGivesThem)
{
    const std::string dataDir = RealDataDir();
    if (dataDir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    InstallServiceDoubles();
    FGroup::ResetDefaultGroupIDs();
    TaskManager manager;
    // Integer DATA of 32 bits: ranges of 2^24 and 2^28 (no time), of 2^32
    // (time among them), of 2^31 - 1 and one that is no power of two.
    const char* const kFiles[] = {"B01_KC-A-W---91-US.fcs", "iCyt_-_Eclipse.lmd",
                                  "Beckman_Coulter_-_MoFlo_Astrios_-_log_settings.fcs", "cyflow_cube_8.fcs",
                                  "Stratedigm_-_S1400.fcs", "variable_int_example.fcs"};
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        FWorkspace ws;
        FSSpec spec;
        ASSERT_EQ(FSPathMakeFSSpec(dataDir + "/fcs/" + file, &spec), noErr);
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(sample->Reload(true), 0);
        const std::vector<std::vector<UInt16>> whole = Channels(sample);
        ASSERT_GT(sample->GetNRows(), 0);
        std::vector<bool> compared;
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParmNoLoad(i);
            compared.push_back(p != nullptr && !(p->GetDataLength() > 16 && p->GetLogConversion() == kConvertOnScale));
        }
        ASSERT_NE(std::count(compared.begin(), compared.end(), true), 0);
        GParameter* time = sample->FindTimeParameter();
        const float timeGain = time != nullptr ? time->GetGain() : 0.0f;

        sample->Purge(0);
        sample->SetFileLocator(kFileLocElectricDesk);
        sample->GetInfo().url.Assign("http://store.invalid/sample.fcs");
        sample->SetSpecAndAlias(spec);
        ASSERT_EQ(sample->Reload(true), 0);
        const std::vector<std::vector<UInt16>> dataOnly = Channels(sample);
        ASSERT_EQ(dataOnly.size(), whole.size());
        for (size_t k = 0; k < whole.size(); ++k) {
            if (!compared[k]) continue;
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

}  // namespace data_only_read
