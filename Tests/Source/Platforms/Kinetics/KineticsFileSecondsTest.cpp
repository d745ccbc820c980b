// A kinetics node reads time in the file's own seconds: raw time value x
// $TIMESTEP, read by the tests' own reader. The files are added to a
// workspace as a person adds them, and their wide time values lie far below
// their range, so that the reader makes finer time channels of them than
// their TEXT alone gives.
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"

#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/IndependentFCSReader.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct SecondsCase {
    const char* file;
    const char* time;   // $PnN of the time parameter
    const char* y;
    const char* why;
};

const SecondsCase kSecondsCases[] = {
    {"Applied_Biosystems_-_Attune.fcs", "Time", "FSC-A", "reals 0 to 52, range 2^24"},
    {"G11.fcs", "Time", "FSC-A", "reals, range 2^26"},
    {"B01_KC-A-W---91-US.fcs", "Time", "FSC-A", "32 bits, range 2^24, values below 2^12"},
    {"cyflow_cube_8.fcs", "TIME", "FSC", "32 bits, range 2^31 - 1"},
};

}  // namespace

// The node's time limits are the first and last event's seconds, to within
// a bin of its histogram, and a time slice given in seconds ends at the
// events where the file's seconds cross its times, to within a channel.
TEST(KineticsFileSeconds, TimeLimitsAndSlicesCountTheFilesSeconds)
{
    InstallServiceDoubles();
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    for (const SecondsCase& c : kSecondsCases) {
        SCOPED_TRACE(std::string(c.file) + " (" + c.why + ")");
        const std::string path = RealDataDir() + "/fcs/" + c.file;
        const fcsread::IndependentFCS f = fcsread::ReadIndependentFCS(path, fcsread::Leniency::kInstrumentQuirks);
        ASSERT_TRUE(f.Read()) << f.error;
        const int column = f.Column(c.time);
        ASSERT_GE(column, 0);
        const double step = std::stod(f.KeywordOr("$TIMESTEP", "0"));
        ASSERT_GT(step, 0.0);
        std::vector<double> seconds;
        for (double v : f.columns[size_t(column)]) seconds.push_back(std::max(v, 0.0) * step);
        ASSERT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
        const double first = seconds.front(), last = seconds.back();

        FWorkspace ws;
        FSSpec file;
        ASSERT_EQ(FSPathMakeFSSpec(path, &file), noErr);
        FSample* sample = nullptr;
        ASSERT_EQ(ws.AddFile(file, sample, nullptr), 1);
        FSampleNode* root = sample->GetNode();
        auto* node = new FKineticsNode(root);
        root->InsertChild(node, false);
        node->SetYParameter(sample->FindParmByName(SString(c.y), true));
        GParameter* time = node->GetTimeParameter(true);
        ASSERT_NE(time, nullptr);
        ASSERT_EQ(size_t(sample->GetNRows()), seconds.size());
        const double channel = time->ChannelToScale(1, false, false) - time->ChannelToScale(0, false, false);
        ASSERT_GT(channel, 0.0);
        EXPECT_LE(channel, (last - first) / 16.0);
        // The node's limits are bins of a 4096-bin histogram over the range.
        const double bin = std::max(channel, channel * time->GetDataRange(true) / 4096.0);
        const double slack = channel + 1e-6 * std::max(1.0, last);

        float tmin = 0, tmax = 0;
        node->GetMinMaxTime(tmin, tmax);
        EXPECT_NEAR(tmin, first, bin + slack);
        EXPECT_NEAR(tmax, last, bin + slack);

        const double start = first + 0.25 * (last - first), end = first + 0.75 * (last - first);
        SInt32 i1 = 0, i2 = 0;
        time->FindTimeSlice(time->ScaleToChannel(float(start), true), time->ScaleToChannel(float(end), true), i1, i2);
        ASSERT_TRUE(i1 >= 0 && i1 <= i2 && size_t(i2) < seconds.size()) << i1 << ".." << i2;
        // Each end of the slice is found by a search on the time channels:
        // an event next to where the file's seconds cross the slice's time.
        auto expectAtCrossing = [&](SInt32 i, double t) {
            const size_t k = size_t(i);
            if (k > 0) {
                EXPECT_LT(seconds[k - 1], t + slack) << "event " << i;
            }
            if (k + 1 < seconds.size()) {
                EXPECT_GT(seconds[k + 1], t - slack) << "event " << i;
            }
        };
        expectAtCrossing(i1, start);
        expectAtCrossing(i2, end);
    }
}
