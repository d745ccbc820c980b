// Wide (more than 16-bit) data brought to 16-bit channels: the values a
// sample shows for a parameter must be the file's values, within the
// resolution of the parameter's scale, wherever they lie in the range the
// file states.
#include "Source/Preferences/Preferences.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

std::string DataFile(const std::string& folderAndName)
{
    const std::string dir = RealDataDir();
    return dir.empty() ? std::string() : dir + "/" + folderAndName;
}

// A file read whole into a sample of its own new workspace, the workspace's
// preferences set by `prefs` first.
struct LoadedSample {
    explicit LoadedSample(const std::string& path, const std::function<void(GenericPreferences*)>& prefs = nullptr)
    {
        if (prefs) prefs(workspace.WorkspacePreferences());
        FSSpec spec;
        if (FSPathMakeFSSpec(path, &spec) != noErr) return;
        sample = std::make_unique<FSample>(spec, &workspace);
        result = sample->Reload(true);
    }
    GParameter* Parm(const char* name) { return sample ? sample->FindParmByName(SString(name), false) : nullptr; }
    double Value(GParameter* p, SInt32 event) { return p->ChannelToScale(p->GetDataPtr()[event], false, true); }

    FWorkspace workspace;
    std::unique_ptr<FSample> sample;
    SInt16 result = -1;
};

// The DNA files of a 10-bit instrument hold each event twice: 10-bit values
// in an FCS 2.0 data set, and 20-bit values (1024 times as fine) in an FCS
// 3.0 set after it, which is the one read. The DNA stain's 20-bit parameter
// goes on a log scale and is shown divided by 1024: what the sample shows of
// it must be the 2.0 set's value of the same event (the 20-bit value cut to
// 10 bits), to within one channel of its scale, across the whole range:
// most events lie above the top of a 5-decade scale that starts at 3.
TEST(FSampleWideDataTest, TwentyBitDnaValuesShowAsTheTenBitSetsValues)
{
    struct Case {
        const char* file;
        SInt32 events;
    };
    const Case kCases[] = {{"188-15.LMD", 11369}, {"222.LMD", 10356}, {"248+S.LMD", 16152}, {"734.LMD", 8980}};
    if (RealDataDir().empty() || !std::filesystem::is_directory(DataFile("dna")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/dna");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string path = DataFile(std::string("dna/") + c.file);
        LoadedSample wide(path);
        LoadedSample narrow(path, [](GenericPreferences* p) {
            p->SetPreferenceSource(DT_IgnoreCXPFCS3)->DT_IgnoreCXPFCS3 = true;
        });
        ASSERT_EQ(wide.result, 0);
        ASSERT_EQ(narrow.result, 0);
        GParameter* dna = wide.Parm("FL3-A");
        GParameter* dna10 = narrow.Parm("FL3 INT LIN");
        ASSERT_NE(dna, nullptr);
        ASSERT_NE(dna10, nullptr);
        ASSERT_EQ(dna->GetDataLength(), 32);
        ASSERT_EQ(dna10->GetDataLength(), 16);
        ASSERT_EQ(wide.sample->GetNRows(), c.events);
        ASSERT_EQ(narrow.sample->GetNRows(), c.events);
        ASSERT_TRUE(dna->IsLog());

        // One channel of the log scale is this factor wide.
        const double step = std::pow(10.0, dna->GetDecades() / double(dna->GetDataRange(false)));
        const UInt16 top = static_cast<UInt16>(dna->GetDataRange(false) - 1);
        SInt32 wrong = 0, atTop = 0, highest10 = 0;
        for (SInt32 e = 0; e < c.events; ++e) {
            const double shown = wide.Value(dna, e);
            const double tenBit = narrow.Value(dna10, e);   // the 10-bit channel itself: gain 1
            // The 20-bit value v lies in [1024 b, 1024 (b + 1)); the channel's
            // value is v / 1024 rounded down to the channel.
            const bool ok = shown < tenBit + 1 + 1e-9 && shown * step > tenBit - 1e-9;
            if (!ok && ++wrong <= 5) ADD_FAILURE() << "event " << e << " shows " << shown << ", 10-bit " << tenBit;
            atTop += dna->GetDataPtr()[e] == top;
            highest10 += tenBit + 1 > 1024.0 / step;
        }
        EXPECT_EQ(wrong, 0);
        // Only events within the top channel of the 10-bit set's own top reach it.
        EXPECT_LE(atTop, highest10);
        // The scale reaches the whole 20-bit range, shown as 10-bit values.
        EXPECT_NEAR(dna->ChannelToScale(dna->GetDataRange(false), false, true), 1024.0, 1024.0 * (step - 1));
    }
}

}  // namespace
