// Statistics of populations of real data files, computed by statistic nodes
// through the recalculation task, against values computed here plainly from
// the decoded channel values, and against the means and medians of the
// independent reference values. Skipped without the real test data.
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Tests/Source/FCSAndRelated/FCSRealFileSupport.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Plain statistics of the events' channels, at the resolution the
// statistics are defined at: bins of min(range, 4096), a value read at a
// rank being the start of its bin.
struct Plain {
    // Borrowed from the sample and never deleted here; it supplies the range and turns channels
    // into scale values, so it has to outlive this object.
    GParameter* parameter;
    // One channel per event, in event order. The percentile functions index into a sorted copy, so
    // there must be at least one event.
    std::vector<UInt16> channels;
    SInt32 range = 1;
    SInt32 bins = 1;

    Plain(GParameter* p, std::vector<UInt16> c) : parameter(p), channels(std::move(c))
    {
        // The range is the divisor in Bin(), so it must be at least 1.
        range = SInt32(p->GetDataRange(true));
        // A range of 1024 keeps one bin per channel; a range of 65536 gets 4096 bins of 16
        // channels each.
        bins = std::min<SInt32>(range, 4096);
    }
    double Width() const { return double(range) / bins; }
    // Integer division rounds down to the bin that holds the channel. With range 65536, channel
    // 1000 gives 1000 * 4096 / 65536 = 62, and that bin starts at channel 992.
    SInt32 Bin(UInt16 c) const { return SInt32(SInt64(c) * bins / range); }
    // The cast drops any fraction before the conversion, so a mean channel of 512.7 is read at
    // channel 512.
    double Scale(double channel) const { return parameter->ChannelToScale(SInt32(channel), false, true); }
    // The start channel of each event's bin, and its scale value.
    std::vector<double> BinChannels() const
    {
        std::vector<double> out;
        // The bin number is multiplied by the whole part of the width, whereas ChannelPercentile()
        // uses the full width. The two give the same channel when the range is at most 4096 or a
        // multiple of 4096.
        for (UInt16 c : channels) out.push_back(Bin(c) * std::floor(Width()));
        return out;
    }
    std::vector<double> BinScales() const
    {
        std::vector<double> out;
        for (double c : BinChannels()) out.push_back(Scale(c));
        return out;
    }
    static double Mean(const std::vector<double>& v)
    {
        // An empty vector gives 0 / 0, which is NaN and not an error.
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    }
    static double SD(const std::vector<double>& v)
    {
        const double m = Mean(v);
        double q = 0.0;
        for (double x : v) q += (x - m) * (x - m);
        // Divides by n - 1, the sample standard deviation, so it takes at least two values to give
        // a number; a single one yields 0 / 0.
        return std::sqrt(q / double(v.size() - 1));
    }
    // The bin start at rank ceil(p (n + 1) / 100) of the sorted channels.
    double ChannelPercentile(double p) const
    {
        std::vector<SInt32> s;
        for (UInt16 c : channels) s.push_back(Bin(c));
        std::sort(s.begin(), s.end());
        const double rank = std::ceil(p * double(s.size() + 1) / 100.0);
        // Ranks count from 1, hence the clamp and the - 1. Four events at p = 50 give ceil(2.5) =
        // 3, so the third value is read, without averaging the two middle ones. The clamp keeps
        // percentiles close to 0 or 100 inside the data, but needs a non-empty list, since its
        // lower bound may not exceed its upper one.
        return s[size_t(std::clamp(rank, 1.0, double(s.size()))) - 1] * Width();
    }
    double ChannelMode() const
    {
        std::map<SInt32, SInt32> counts;
        for (UInt16 c : channels) ++counts[Bin(c)];
        SInt32 best = 0, most = -1;
        // The map runs through the bins in ascending order and only a strictly larger count
        // replaces the best, so among equally full bins the lowest one is the mode.
        for (const auto& [bin, n] : counts)
            if (n > most) {
                most = n;
                best = bin;
            }
        return std::trunc(best * Width());
    }
    // The half-widths of the 15.87 and 84.13 percentiles around the median
    // (scale values), the one that the data's position allows or their mean.
    double RobustSD() const
    {
        const double lo = ChannelPercentile(15.87), hi = ChannelPercentile(84.13);
        const double med = Scale(ChannelPercentile(50));
        const double lower = med - Scale(lo), upper = Scale(hi) - med;
        // Bins per channel: lo * b and hi * b turn the percentile channels back into bin numbers
        // for the tests below.
        const double b = double(bins) / range;
        // The upper percentile is in the last bin, for instance bin 1023 of 1024, where events
        // pile up at the end of the scale and the upper half-width says little. This test comes
        // first, so the lower half-width is also the answer when both percentiles are at the ends.
        if (hi * b > bins - 2) return lower;
        // The lower percentile is in bin 0, the same situation at the bottom of the scale, so only
        // the upper half-width counts.
        if (lo * b < 1) return upper;
        if (lower >= 0.75 * upper) return (lower + upper) * 0.5;
        // A narrower lower side is still averaged in when the median is not negative and the lower
        // percentile is at least 5 % up the scale: with 1024 bins the limit is 51.2, so bin 52
        // passes and bin 51 does not.
        if (med >= 0 && lo * b >= 0.05 * bins) return (lower + upper) * 0.5;
        return upper;
    }
    // Exact scale values of the events against the median.
    double MADPercent() const
    {
        const double med = Scale(ChannelPercentile(50));
        std::vector<double> d;
        for (UInt16 c : channels) d.push_back(std::fabs(Scale(c) - med));
        std::sort(d.begin(), d.end());
        // The factor 1.4826 makes the median absolute deviation of normally distributed data
        // comparable to a standard deviation. With an even count the index takes the upper of the
        // two middle deviations. The result is a percentage of the median, so the median must not
        // be 0.
        return 100.0 * 1.4826 * d[d.size() / 2] / med;
    }
    // The geometric mean of the scale values, when none is 0.
    bool GeomMean(double& out) const
    {
        double sum = 0.0;
        for (double x : BinScales()) {
            // Negative values are refused as well as 0, since neither has a logarithm. The
            // caller's variable is then left untouched, so the return value has to be tested
            // before it is used.
            if (x <= 0) return false;
            sum += std::log(x);
        }
        out = std::exp(sum / double(channels.size()));
        return true;
    }
};

// Holds one open sample with its node tree. A test calls Open(), adds populations and statistics
// to the tree, calls RecalculateAll() once they are all in place, and only then reads them with
// Value().
class RealFileStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        dir = RealDataDir();
        if (dir.empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
        // Values with all the figures the text can carry.
        workspace.WorkspacePreferences()->SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures = 8;
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp() too, when no root has been made yet.
        if (root != nullptr) root->Delete();
    }
    // Opens the file as a sample with its tree root.
    bool Open(const char* name)
    {
        FSSpec spec;
        if (FSPathMakeFSSpec(dir + "/fcs/" + name, &spec) != noErr) return false;
        sample = new FSample(spec, &workspace);
        // The root is stored before the file is loaded, so TearDown() disposes of it even when
        // Reload() fails. If the path cannot be resolved, the function returns earlier and leaves
        // the previous sample and root in place.
        root = new FSampleNode(sample, SString(name), &workspace);
        if (sample->Reload(true) != 0) return false;
        if (sample->GetGateMgr() == nullptr) sample->MakeGateMgr();
        gates = sample->GetGateMgr();
        return gates != nullptr;
    }
    // Gates by event number: first and last are both included and count from 0, as in Channels().
    FPopulationNode* Add(FAnalysisNode* parent, const char* name, SInt32 first, SInt32 last)
    {
        return stattree::AddEventPopulation(root, gates, parent, name, first, last);
    }
    // The percentile matters to the percentile kinds; the others are made with 0.
    FStatNode* Stat(FAnalysisNode* parent, EStatType kind, const SString& parm, SInt32 percentile = 0)
    {
        auto* node = new FStatNode(SString(kQyntelStatisticStrings[kind]), parent->GetIndent() + 1, kind, parm,
                                   SString(), percentile, &workspace);
        parent->InsertChild(node, false);
        return node;
    }
    static double Value(FStatNode* node)
    {
        SString out;
        node->GetInfo(out);
        // A function that returns a value cannot use ASSERT, so an empty text is reported here and
        // the function goes on to return 0. Text that does not start with a number also reads as
        // 0.
        EXPECT_FALSE(out.IsEmpty());
        return std::strtod(static_cast<const char*>(out), nullptr);
    }
    void RecalculateAll()
    {
        // Scheduling only queues the work; DoTasks() then carries it out before this returns, so
        // the nodes can be read right after.
        root->ScheduleRecalculate(true);
        manager.DoTasks(false);
    }
    std::vector<UInt16> Channels(GParameter* p, SInt32 first, SInt32 last)
    {
        std::vector<UInt16> out;
        for (SInt32 i = first; i <= last; ++i) out.push_back(p->GetShort(i));
        return out;
    }

    TaskManager manager;
    std::string dir;
    FWorkspace workspace;
    FSample* sample = nullptr;
    FSampleNode* root = nullptr;
    FGateMgr* gates = nullptr;
};

// Relative closeness, with an absolute floor for values near 0.
void ExpectClose(double actual, double expected, double relative, const std::string& what)
{
    // An expected 50 at a relative 1e-3 may be off by 0.05; an expected 0 would allow nothing, so
    // the floor of 1e-6 applies.
    EXPECT_NEAR(actual, expected, std::max(std::fabs(expected) * relative, 1e-6)) << what;
}

struct GatedFile {
    const char* name;
    // Compared with the number of rows loaded, since the populations' bounds are derived from it.
    SInt32 events;
    // The parameters measured (a linear and a logarithmic one).
    SInt16 first, second;
};

class RealFilePopulationStats : public RealFileStatsTest, public ::testing::WithParamInterface<GatedFile> {};

TEST_P(RealFilePopulationStats, MatchPlainComputationsFromTheChannels)
{
    const GatedFile file = GetParam();
    ASSERT_TRUE(Open(file.name));
    const SInt32 n = sample->GetNRows();
    ASSERT_EQ(n, file.events);

    // A: the first 70 % of the events; B below it: from 20 % on.
    const SInt32 aLast = n * 7 / 10 - 1, bFirst = n / 5;
    FPopulationNode* a = Add(root, "A", 0, aLast);
    // B's own gate runs to the last event, past the end of A, so its count is right only if the
    // parent's gate applies too. With 725 events A is 0 to 506 and B's gate 145 to 724; together
    // they leave 145 to 506, which is 362 events and not 580.
    FPopulationNode* b = Add(a, "B", bFirst, n - 1);
    const SInt32 inB = aLast - bFirst + 1;
    FStatNode* count = Stat(b, kStat_Count, SString());
    FStatNode* ofParent = Stat(b, kStat_FreqOfParent, SString());
    FStatNode* ofTotal = Stat(b, kStat_FreqOfTotal, SString());
    // Refers to the population by its name. A is also B's parent, so this must give the same
    // figure as the frequency of parent.
    FStatNode* ofA = Stat(b, kStat_FreqOf, SString("A"));

    // Every parameter kind on a linear and a logarithmic parameter.
    struct Kind {
        EStatType kind;
        SInt32 percentile;
    };
    // A kind added here also needs a case in the switch below, whose default fails the test.
    const Kind kinds[] = {{kStat_Mean, 0},        {kStat_Median, 0},     {kStat_GeomMean, 0},
                          {kStat_CV, 0},          {kStat_SD, 0},         {kStat_RobustCV, 0},
                          {kStat_RobustSD, 0},    {kStat_Percentile, 5}, {kStat_Percentile, 95},
                          {kStat_Mode, 0},        {kStat_ChannelMean, 0}, {kStat_ChannelMedian, 0},
                          {kStat_ChannelCV, 0},   {kStat_ChannelSD, 0},  {kStat_ChannelPercentile, 25},
                          {kStat_ChannelMode, 0}, {kStat_MADPercent, 0}};
    struct Made {
        GParameter* parameter;
        Kind kind;
        FStatNode* node;
    };
    // Keeps each node with what it measures, so that the expected value can be computed after a
    // single recalculation of the whole tree.
    std::vector<Made> made;
    for (SInt16 index : {file.first, file.second}) {
        GParameter* p = sample->GetParm(index, true);
        ASSERT_NE(p, nullptr);
        SString name;
        p->GetName(name);
        for (const Kind& k : kinds) {
            SString prefix;
            made.push_back({p, k, Stat(b, k.kind, name, k.percentile)});
        }
    }
    RecalculateAll();

    EXPECT_EQ(Value(count), inB);
    // Frequencies are written with the string's default three figures.
    ExpectClose(Value(ofParent), 100.0 * inB / (aLast + 1), 1e-3, "of parent");
    ExpectClose(Value(ofA), 100.0 * inB / (aLast + 1), 1e-3, "of A");
    // With 725 events, 362 of them are 49.931 %, written as 49.9; the difference of 0.031 is
    // within the allowed 0.0499.
    ExpectClose(Value(ofTotal), 100.0 * inB / n, 1e-3, "of total");

    for (const Made& m : made) {
        SString parmName;
        m.parameter->GetName(parmName);
        const std::string what = Str(parmName) + " " + kQyntelStatisticStrings[m.kind.kind] + " " +
                                 std::to_string(m.kind.percentile);
        // The same events that pass both gates, read directly by number without any gating.
        const Plain plain(m.parameter, Channels(m.parameter, bFirst, aLast));
        const std::vector<double> channels = plain.BinChannels(), scales = plain.BinScales();
        const double actual = Value(m.node);
        const double pct = m.kind.percentile;
        // Sums carry the rounding of single precision; the median absolute
        // deviation may pick a neighbouring deviation.
        const double sums = 1e-4;
        switch (m.kind.kind) {
            case kStat_Mean: ExpectClose(actual, Plain::Mean(scales), sums, what); break;
            case kStat_ChannelMean: ExpectClose(actual, Plain::Mean(channels), sums, what); break;
            case kStat_SD: ExpectClose(actual, Plain::SD(scales), sums, what); break;
            case kStat_ChannelSD: ExpectClose(actual, Plain::SD(channels), sums, what); break;
            case kStat_CV: ExpectClose(actual, 100 * Plain::SD(scales) / Plain::Mean(scales), sums, what); break;
            case kStat_ChannelCV:
                ExpectClose(actual, 100 * Plain::SD(channels) / Plain::Mean(channels), sums, what);
                break;
            case kStat_Median: ExpectClose(actual, plain.Scale(plain.ChannelPercentile(50)), 1e-6, what); break;
            // Compared exactly, as are the other channel positions: a whole channel below 65536
            // has at most five digits, which the eight significant figures set in SetUp() carry
            // without rounding.
            case kStat_ChannelMedian: EXPECT_EQ(actual, plain.ChannelPercentile(50)) << what; break;
            case kStat_Percentile: ExpectClose(actual, plain.Scale(plain.ChannelPercentile(pct)), 1e-6, what); break;
            case kStat_ChannelPercentile: EXPECT_EQ(actual, plain.ChannelPercentile(pct)) << what; break;
            case kStat_Mode: ExpectClose(actual, plain.Scale(plain.ChannelMode()), 1e-6, what); break;
            case kStat_ChannelMode: EXPECT_EQ(actual, plain.ChannelMode()) << what; break;
            case kStat_RobustSD: ExpectClose(actual, plain.RobustSD(), 1e-5, what); break;
            case kStat_RobustCV:
                ExpectClose(actual, 100 * plain.RobustSD() / plain.Scale(plain.ChannelPercentile(50)), 1e-5, what);
                break;
            // The wide tolerance covers the step from one deviation to the next in the sorted
            // list.
            case kStat_MADPercent: ExpectClose(actual, plain.MADPercent(), 2e-2, what); break;
            case kStat_GeomMean: {
                // A logarithmic scale: the scale value of the mean channel,
                // which is the geometric mean of the scale values.
                double expected = 0;
                if (m.parameter->IsLog())
                    ExpectClose(actual, plain.Scale(Plain::Mean(channels)), 1e-2, what);
                else if (plain.GeomMean(expected))
                    ExpectClose(actual, expected, 1e-2, what);
                break;
            }
            default: ADD_FAILURE() << what;
        }
    }
}

// Each file becomes a test of its own with a fresh fixture. The last two numbers are parameter
// indexes counted from 0, as GetParm() takes them.
INSTANTIATE_TEST_SUITE_P(Files, RealFilePopulationStats,
                         ::testing::Values(GatedFile{"System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", 10358, 0, 2},
                                           GatedFile{"Beckman_Coulter_-_Cytomics_FC500.LMD", 27072, 0, 2},
                                           GatedFile{"cyflow_cube_8.fcs", 725, 0, 2},
                                           GatedFile{"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", 14945, 0, 4}));

// The statistics hang directly under the sample's root, so they cover all events without a gate.
TEST_F(RealFileStatsTest, UngatedMeansAndMediansMatchTheReferenceValues)
{
    struct File {
        const char* name;
        // Index into the reference file's list of data sets, counted from 0.
        size_t dataset;
        const char* channels;  // the reference values of the channels
    };
    for (const File& f : {File{"System_II_listmode_with_extra_info_in_bits_D10-D15.LMD", 0, "masked"}}) {
        SCOPED_TRACE(f.name);
        if (root != nullptr) root->Delete();
        // Cleared at once, because Open() can fail before it makes a new root, and TearDown()
        // would then delete the old one a second time.
        root = nullptr;
        ASSERT_TRUE(Open(f.name));
        FCSRealFiles::Json ref;
        ASSERT_TRUE(FCSRealFiles::JsonReader(FCSRealFiles::ReadFile(dir + "/fcs/reference/" + f.name + ".json"))
                        .Read(ref));
        const FCSRealFiles::Json& set = ref.Find("datasets")->items.at(f.dataset);
        const FCSRealFiles::Json& values = *set.Find(f.channels);
        const auto& means = values.Find("mean")->items;
        const auto& medians = values.Find("median")->items;
        // From here on one index stands for both a parameter and its entry in the reference lists,
        // so the counts have to agree.
        ASSERT_EQ(SInt32(means.size()), sample->GetNParms());

        const FCSRealFiles::Json& decoded = *set.Find("pne_decoded");
        const auto& scaleMeans = decoded.Find("mean")->items;
        const auto& scaleMedians = decoded.Find("median")->items;

        // Four parallel lists, each with one node per parameter in parameter order.
        std::vector<FStatNode*> meanNodes, medianNodes, scaleMeanNodes, scaleMedianNodes;
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            SString name;
            sample->GetParm(i, true)->GetName(name);
            meanNodes.push_back(Stat(root, kStat_ChannelMean, name));
            medianNodes.push_back(Stat(root, kStat_ChannelMedian, name));
            scaleMeanNodes.push_back(Stat(root, kStat_Mean, name));
            scaleMedianNodes.push_back(Stat(root, kStat_Median, name));
        }
        RecalculateAll();
        for (size_t i = 0; i < means.size(); ++i) {
            SCOPED_TRACE(i);
            // The tolerance can be this tight because a parameter of 1024 channels has one bin per
            // channel, so binning does not shift the mean.
            ExpectClose(Value(meanNodes[i]), means[i].number, 1e-6, "mean");
            // The reference takes the mean of the two middle values.
            EXPECT_NEAR(Value(medianNodes[i]), medians[i].number, 1.0);
            // Scale values: the log amplifier's decades from $PnE.
            ExpectClose(Value(scaleMeanNodes[i]), scaleMeans[i].number, 1e-3, "scale mean");
            // The node reads one of the events' values where the reference may lie between two.
            // Neighbouring channels on four decades over 1024 are 0.9 % apart, so 1 % covers that.
            ExpectClose(Value(scaleMedianNodes[i]), scaleMedians[i].number, 1e-2, "scale median");
        }
    }
}

}  // namespace
