/*
 * Checks the statistics of a parameter against values worked out by hand, for a whole sample, a
 * gate and partial event ranges. A fixture builds a sample, one linear parameter and one gate
 * mask. The tests call the statistic methods directly for a number and a validity flag, or go
 * through ComputeStat for the text shown, where an invalid result appears as a bullet. Tests that
 * need other data call Make again, which replaces the sample, the parameter, the gates and the
 * mask together.
 */
#include "Source/Data/Parameters/GParameter.h"

#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Sample/SampleGateSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Channels of the hand-made parameter; with gain 2 the scale value is half
// the channel. Mean channel 300, median 300, mode 200.
const std::vector<UInt16> kChannels = {100, 100, 200, 200, 200, 300, 400, 400, 500, 600};

// A sample with one linear parameter "FL1" (range 1024: one bucket per
// channel) and a gate bit holding the even-numbered events.
class GParameterStatsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        InstallServiceDoubles();
        savedPrefs = gPrefsMgr;
        gPrefsMgr = &appPrefs;
        Make(kChannels, 1024);
    }
    void TearDown() override
    {
        // The mask and the sample go while gPrefsMgr still points at the fixture's preferences.
        GMM_ReleaseMask(mask);
        sample.reset();
        // appPrefs dies with the fixture, so the global pointer must not be left on it for the
        // next test.
        gPrefsMgr = savedPrefs;
    }
    void Make(const std::vector<UInt16>& channels, UInt32 range)
    {
        // SetUp has already called Make once, so a test's own call has an earlier mask to give
        // back. The old gates and parm pointers must not be used after this call.
        GMM_ReleaseMask(mask);
        const SInt32 n = static_cast<SInt32>(channels.size());
        sample = std::make_unique<FSample>(&workspace);
        gates = sampletest::LoadEventsAndGates(*sample, n);
        parm = new GParameter(SString("FL1"), SString(), sample.get());
        // 16 bits are needed by the widest channels used here, 40015 in the wide-range test.
        parm->SetDataLength(16);
        parm->SetDataRange(range);
        parm->SetGain(2.0f);
        parm->SetNumEvents(n);
        // The array has to exist before the SetShort loop fills it.
        parm->CreateDataArray(n);
        for (SInt32 i = 0; i < n; ++i)
            parm->SetShort(i, channels[static_cast<size_t>(i)]);
        sample->AddParameter(parm, false);
        // The predicate gets the event's index, not its channel, so events 0, 2, 4 and so on are
        // in the gate whatever data Make was given.
        const SInt16 bit = sampletest::MarkEvents(*gates, n, [](SInt32 i) { return i % 2 == 0; });
        mask = GMM_NewMask(gates->GetMaskSize());
        GMM_ModifyBit(mask, bit, 1);
    }
    void SetMinimumEvents(SInt32 m)
    {
        // The minimum is set in the application preferences that gPrefsMgr points to, whereas
        // SetSigFigs writes to the workspace's own.
        appPrefs.SetPreferenceSource(QY_MinimumStatisticPercentileEvents)->QY_MinimumStatisticPercentileEvents = m;
    }
    void SetSigFigs(SInt32 figures)
    {
        workspace.WorkspacePreferences()->SetPreferenceSource(QY_SignificantFigures)->QY_SignificantFigures =
            figures;
    }
    std::string Text(EStatType kind, SInt32 gateMask = -1, SInt32 percent = 0)
    {
        // Starting from a non-empty text shows up a ComputeStat that leaves its result untouched.
        SString text("previous");
        parm->ComputeStat(kind, gates, gateMask, percent, text);
        return Str(text);
    }

    GenericPreferences appPrefs;
    GenericPreferences* savedPrefs = nullptr;
    FWorkspace workspace;
    // Declared after the workspace it refers to, so it would also be destroyed first.
    std::unique_ptr<FSample> sample;
    FGateMgr* gates = nullptr;
    GParameter* parm = nullptr;
    // -1 stands for no gate wherever a mask is passed.
    SInt32 mask = -1;
};

}  // namespace

TEST_F(GParameterStatsTest, KindsOverTheSampleAndAGate)
{
    // Gate (events 0, 2, 4, 6, 8): channels 100, 200, 200, 400, 500.
    const struct {
        EStatType kind;
        bool gated;
        // Read only by the two percentile kinds.
        SInt32 percent;
        // In scale units (channel / 2) unless the kind is a channel one. The CVs agree in both
        // because the gain cancels: 84.98 / 150 and 169.97 / 300 are both 56.66 %. The robust SD's
        // ranks are 1.75, 5.5 and 9.25 of 11, which the running counts 2, 6 and 10 first reach at
        // channels 100, 300 and 600.
        double expected;
    } cases[] = {
        {kStat_Mean, false, 0, 150.0},
        {kStat_ChannelMean, false, 0, 300.0},
        {kStat_Median, false, 0, 150.0},
        {kStat_ChannelMedian, false, 0, 300.0},
        {kStat_Mode, false, 0, 100.0},
        {kStat_ChannelMode, false, 0, 200.0},
        // sqrt(260000 / 9) channels.
        {kStat_ChannelSD, false, 0, 169.967317},
        {kStat_SD, false, 0, 84.983659},
        {kStat_CV, false, 0, 56.655772},
        {kStat_ChannelCV, false, 0, 56.655772},
        // The 80th percentile is reached at 8.8 of 11: channel 500.
        {kStat_Percentile, false, 80, 250.0},
        {kStat_ChannelPercentile, false, 80, 500.0},
        // exp(mean of ln channel) / 2.
        {kStat_GeomMean, false, 0, 127.384109},
        // 15.87/50/84.13 % at channels 100/300/600: half-widths 100 and 150
        // in scale units, averaged.
        {kStat_RobustSD, false, 0, 125.0},
        {kStat_RobustCV, false, 0, 83.333333},
        // Deviations from 150: the median of 0, 50 x5, 100 x3, 150 is 50.
        {kStat_MADPercent, false, 0, 50.0 * 1.4826 / 150.0 * 100.0},
        {kStat_Mean, true, 0, 140.0},
        {kStat_ChannelMedian, true, 0, 200.0},
        {kStat_Mode, true, 0, 100.0},
        // sqrt(108000 / 4) channels.
        {kStat_ChannelSD, true, 0, 164.316767},
        // Deviations from 100: 50, 0, 0, 100, 150; their median is 50.
        {kStat_MADPercent, true, 0, 50.0 * 1.4826 / 100.0 * 100.0},
    };
    // The texts are compared to within 1e-5 of the value. With three figures the CV would read
    // 56.7 and miss 56.655772.
    SetSigFigs(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kQyntelStatisticStrings[c.kind]) + (c.gated ? " gated" : ""));
        const SInt32 m = c.gated ? mask : -1;
        // Starts false, so the check below passes only if the method itself reports a valid
        // result.
        bool valid = false;
        double value = 0.0;
        // Where a method takes a flag before the event range, true asks for scale units and false
        // for channels. The range 0, -1 means every event.
        switch (c.kind) {
            case kStat_Mean: value = parm->Mean(gates, m, true, 0, -1, valid); break;
            case kStat_ChannelMean: value = parm->Mean(gates, m, false, 0, -1, valid); break;
            case kStat_Median: value = parm->Median(gates, m, true, 0, -1, valid); break;
            case kStat_ChannelMedian: value = parm->Median(gates, m, false, 0, -1, valid); break;
            case kStat_Mode: value = parm->Mode(gates, m, true, 0, -1, valid); break;
            case kStat_ChannelMode: value = parm->Mode(gates, m, false, 0, -1, valid); break;
            case kStat_SD: value = parm->SD(gates, m, true, 0, -1, valid); break;
            case kStat_ChannelSD: value = parm->SD(gates, m, false, 0, -1, valid); break;
            case kStat_CV: value = parm->CV(gates, m, true, 0, -1, valid); break;
            case kStat_ChannelCV: value = parm->CV(gates, m, false, 0, -1, valid); break;
            case kStat_Percentile:
                value = parm->Percentile(gates, m, static_cast<float>(c.percent), true, 0, -1, valid);
                break;
            case kStat_ChannelPercentile:
                value = parm->Percentile(gates, m, static_cast<float>(c.percent), false, 0, -1, valid);
                break;
            case kStat_GeomMean: value = parm->GeomMean(gates, m, 0, -1, valid); break;
            case kStat_RobustSD: value = parm->RobustSD(gates, m, 0, -1, valid); break;
            case kStat_RobustCV: value = parm->RobustCV(gates, m, 0, -1, valid); break;
            case kStat_MADPercent: value = parm->MADP(gates, m, 0, -1, valid); break;
            // Stops the test when a kind is added to the table without a call here.
            default: FAIL();
        }
        EXPECT_TRUE(valid);
        // The tolerance is relative, but never tighter than for an expected value of 1.
        EXPECT_NEAR(value, c.expected, 1e-4 * std::max(1.0, c.expected));
        // ComputeStat runs the same operation over the whole sample.
        const double shown = std::stod(Text(c.kind, m, c.percent));
        EXPECT_NEAR(shown, c.expected, 1e-5 * std::max(1.0, c.expected));
    }
}

TEST_F(GParameterStatsTest, ValidityFollowsTheEventCount)
{
    // N events are had through the event range 0 .. N.
    const struct {
        // A count below the minimum makes everything invalid, as does a count of 0. Above that,
        // the SD and CV need two events because they divide by n - 1, and the robust kinds are
        // refused at 4 and accepted at 6. Events 0 and 1 both hold channel 100, so an SD of 0 is
        // still valid.
        SInt32 minimum, events;
        bool mean, median, sd, cv, robust;
    } cases[] = {
        {0, 1, true, true, false, false, false},
        {1, 1, true, true, false, false, false},
        {1, 2, true, true, true, true, false},
        {1, 4, true, true, true, true, false},
        {1, 6, true, true, true, true, true},
        {1, 0, false, false, false, false, false},
        {100, 10, false, false, false, false, false},
        {3, 2, false, false, false, false, false},
        {3, 3, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " / " + std::to_string(c.events));
        SetMinimumEvents(c.minimum);
        // One flag serves all the calls of a row, so each method has to write it both ways: with
        // one event, SD must turn the true left by Percentile into false.
        bool valid = true;
        parm->Mean(gates, -1, true, 0, c.events, valid);
        EXPECT_EQ(valid, c.mean) << "mean";
        parm->Mode(gates, -1, true, 0, c.events, valid);
        EXPECT_EQ(valid, c.mean) << "mode";
        parm->GeomMean(gates, -1, 0, c.events, valid);
        EXPECT_EQ(valid, c.mean) << "geometric mean";
        parm->Median(gates, -1, false, 0, c.events, valid);
        EXPECT_EQ(valid, c.median) << "median";
        parm->Percentile(gates, -1, 95.0f, true, 0, c.events, valid);
        EXPECT_EQ(valid, c.median) << "percentile";
        parm->SD(gates, -1, true, 0, c.events, valid);
        EXPECT_EQ(valid, c.sd) << "SD";
        parm->CV(gates, -1, false, 0, c.events, valid);
        EXPECT_EQ(valid, c.cv) << "CV";
        parm->RobustSD(gates, -1, 0, c.events, valid);
        EXPECT_EQ(valid, c.robust) << "robust SD";
        parm->RobustCV(gates, -1, 0, c.events, valid);
        EXPECT_EQ(valid, c.robust) << "robust CV";
    }
}

TEST_F(GParameterStatsTest, EmptyPopulationShowsTheBulletForEveryKind)
{
    // A gate bit with no member.
    const SInt16 empty = gates->ReserveGateBit();
    // The bit is cleared for all ten events before it is marked valid, which makes this a gate
    // with no events rather than one left unset.
    for (SInt32 i = 0; i < 10; ++i)
        gates->Set(i, empty, 0);
    gates->SetMemberValid(empty, true);
    const SInt32 emptyMask = GMM_NewMask(gates->GetMaskSize());
    GMM_ModifyBit(emptyMask, empty, 1);
    for (int kind = 1; kind <= 21; ++kind) {
        // Kinds 7 to 10 give a bullet for another reason: the next test expects them to be refused
        // with an alert.
        if (kind >= 7 && kind <= 10)
            continue;
        if (kind == kStat_FreqOf)
            continue;
        SCOPED_TRACE(kQyntelStatisticStrings[kind]);
        // The 50 matters only to the percentile kinds.
        EXPECT_EQ(Text(static_cast<EStatType>(kind), emptyMask, 50), "\xA5");
    }
    // TearDown releases only the fixture's own mask.
    GMM_ReleaseMask(emptyMask);
}

TEST_F(GParameterStatsTest, KindsNotOfAParameterAreInvalid)
{
    // 0 and 22 lie just outside the range 1 to 21 walked by the test above, and 200 lies far
    // beyond it.
    for (int kind : {0, 7, 8, 9, 10, 17, 22, 200}) {
        SCOPED_TRACE(kind);
        // The double collects alerts across calls, so it is emptied to count only those of this
        // kind.
        TheNotificationDouble().alerts.clear();
        EXPECT_EQ(Text(static_cast<EStatType>(kind)), "\xA5");
        ASSERT_EQ(TheNotificationDouble().alerts.size(), 1u);
        EXPECT_EQ(TheNotificationDouble().alerts[0], 4000);
    }
}

TEST_F(GParameterStatsTest, MedianAbsoluteDeviationOfEqualValues)
{
    const struct {
        UInt16 channel;
        bool valid;
        double expected;
    } cases[] = {
        {300, true, 0.0},
        // A median of 0 has no deviation in percent of it.
        {0, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // Channel 300 is 150 in scale units. All eight deviations from that median are 0, and 0 in
        // percent of 150 is a valid 0.
        Make(std::vector<UInt16>(8, c.channel), 1024);
        // Starts as the opposite of what is expected, so a flag left unwritten fails.
        bool valid = !c.valid;
        EXPECT_EQ(parm->MADP(gates, -1, 0, -1, valid), c.expected);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(Text(kStat_MADPercent), c.valid ? "0" : "\xA5");
    }
}

TEST_F(GParameterStatsTest, MeanOfZeroHasNoCV)
{
    // Equal events have an SD of 0, so the CV would be 0 / 0, which has to show as the bullet and
    // not as a number.
    Make(std::vector<UInt16>(4, 0), 1024);
    for (EStatType kind : {kStat_CV, kStat_ChannelCV, kStat_RobustCV})
        EXPECT_EQ(Text(kind), "\xA5") << kQyntelStatisticStrings[kind];
}

TEST_F(GParameterStatsTest, WideRangeMedianFallsOnBucketStarts)
{
    // 65536 channels in 4096 buckets of 16.
    Make({1000, 1001, 1017, 40000, 40015}, 65536);
    bool valid = false;
    EXPECT_EQ(parm->Median(gates, -1, false, 0, -1, valid), 1008.0);   // bucket 63
    EXPECT_TRUE(valid);
}

TEST_F(GParameterStatsTest, TextHasTheWorkspaceSignificantFigures)
{
    // CV 56.655772...; figures clamped to 2 .. 8.
    const struct {
        SInt32 figures;
        const char* text;
    } cases[] = {
        {1, "57"},
        {2, "57"},
        {3, "56.7"},
        {5, "56.656"},
        {12, "56.655772"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figures);
        // 1 is raised to 2 and 12 lowered to 8, so the first two rows show the same text.
        SetSigFigs(c.figures);
        EXPECT_EQ(Text(kStat_CV), c.text);
    }
    SetSigFigs(3);
    EXPECT_EQ(Text(kStat_Mean), "150");
    EXPECT_EQ(Text(kStat_Percentile, -1, 80), "250");
}

TEST_F(GParameterStatsTest, SampleComputeStatByParameterName)
{
    SetSigFigs(3);
    SString result("previous");
    SString missing("Nope");
    sample->ComputeStat(kStat_Mean, missing, -1, 0, result);
    // An unknown name empties the result, unlike an invalid statistic, which gives the bullet.
    EXPECT_EQ(Str(result), "");
    SString name("FL1");
    sample->ComputeStat(kStat_Mean, name, mask, 0, result);
    EXPECT_EQ(Str(result), "140");
    sample->ComputeStat(kStat_ChannelPercentile, name, -1, 80, result);
    EXPECT_EQ(Str(result), "500");
}

// On a scale that reaches below 0 the mean channel of a dim population has
// a scale value at or below 0, which no geometric mean is; a bright one's
// is above 0 and shows.
TEST_F(GParameterStatsTest, GeometricMeanOnAScaleBelowZeroOnlyWhereItIsPositive)
{
    const struct {
        // The mean channels are 8, 0 and 974.
        std::vector<UInt16> channels;
        bool shown;
    } cases[] = {
        {{0, 0, 10, 10, 20}, false},
        {{0, 0, 0, 0, 0}, false},
        {{900, 950, 1000, 1000, 1020}, true},
    };
    SetSigFigs(8);
    for (const auto& c : cases) {
        // The third channel (10, 0 or 1000) tells the rows apart.
        SCOPED_TRACE(c.channels[2]);
        Make(c.channels, 1024);
        Handle h = NewHandle(static_cast<Size>(4 * sizeof(float)));
        // Two (channel, value) pairs: channel 0 lies at -100 and channel 1024 at 10000.
        const float pairs[4] = {0, -100, 1024, 10000};
        std::memcpy(*h, pairs, sizeof pairs);
        // The workspace outlives each Make, so later rounds add the table under a name already
        // there, and the index is taken afresh each time.
        const SInt32 table = workspace.AddCalibrationTable(SString("Below zero"), reinterpret_cast<float**>(h));
        DisposeHandle(h);
        // Make leaves the parameter linear with gain 2, so it is put on a log axis before it gets
        // the table.
        parm->SetAxisValues(1, 1.0, 4.0f, 1024);
        parm->SetCalibrationTable(table, 1.0f, 4.0f);
        ASSERT_TRUE(parm->HasCustomLookup());
        // Without a scale that starts below 0 the rows would prove nothing, hence the asserts.
        ASSERT_LT(parm->ChannelToScale(0, false, true), 0.0);
        bool valid = !c.shown;
        const double g = parm->GeomMean(gates, -1, 0, -1, valid);
        EXPECT_EQ(valid, c.shown);
        if (c.shown) {
            EXPECT_GT(g, 0.0);
            EXPECT_NE(Text(kStat_GeomMean), "\xA5");
        } else {
            EXPECT_EQ(Text(kStat_GeomMean), "\xA5");
        }
        // The mean itself may lie below 0.
        parm->Mean(gates, -1, true, 0, -1, valid);
        EXPECT_TRUE(valid);
    }
}
