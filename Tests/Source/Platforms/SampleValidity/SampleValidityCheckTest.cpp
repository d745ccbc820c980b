// The acquisition check on real files (against a computation of its own
// here) and on small written files that show each failure.
#include "Platform/Framework/LException.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Sample/FSampleValidityCheck.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A sample of a data file that counts its reloads and can fail one.
class CheckedSample : public FSample {
public:
    CheckedSample(FSSpec& file, FWorkspace* workspace) : FSample(file, workspace) {}
    // The call is counted and the automatic-check preference noted before anything can fail, so
    // both are there to examine even when the reload throws. The preference is read here because
    // the tests expect it to be off while the check reloads the sample and back on afterwards,
    // which cannot be seen from outside the call.
    SInt16 Reload(bool full) override
    {
        ++reloads;
        autoCheckDuringReload = PrefObj(GetWorkspace()->WorkspacePreferences())
                                    ->GetPreferenceSource(DV_CheckConsistency)
                                    ->DV_CheckConsistency;
        if (failReload) Throw_(ioErr);
        return FSample::Reload(full);
    }
    // ReadSample sets this back to 0 after its own load, so a test sees only the reloads that the
    // check itself caused.
    int reloads = 0;
    bool failReload = false;
    // Overwritten by every reload, ReadSample's included, so the value belongs to the latest
    // reload and means something for the check only once the check has reloaded.
    bool autoCheckDuringReload = true;
};

// A missing cell and an empty one both come back as an empty string, so a comparison with "" does
// not tell them apart.
std::string CellText(const SStringTable& t, SInt32 row, SInt32 column)
{
    const SString* cell = t.GetCell(row, column);
    return cell != nullptr ? Str(*cell) : std::string();
}

// An empty cell records a failure but does not stop the test: strtod then gives 0, which the
// caller goes on to compare. Text after the number is ignored.
double CellNumber(const SStringTable& t, SInt32 row, SInt32 column)
{
    const std::string text = CellText(t, row, column);
    EXPECT_FALSE(text.empty()) << "row " << row << " column " << column;
    return std::strtod(text.c_str(), nullptr);
}

// Searches the header row only, by exact text. The tests use -1 to show that a check was not run,
// since its column is then left out of the table.
SInt32 HeaderColumn(const SStringTable& t, const char* name)
{
    for (SInt32 c = 0; c < t.GetNCols(); ++c)
        if (CellText(t, 0, c) == name) return c;
    return -1;
}

// The median the statistics show: the middle channel (index count / 2 of
// the sorted slice) on the grid of a histogram of at most 4096 buckets.
double SliceMedian(const UInt16* data, SInt32 first, SInt32 count, UInt32 range)
{
    // Works on a copy, because nth_element reorders what it is given and the sample's data must
    // stay in event order for the slices that follow.
    std::vector<UInt16> v(data + first, data + first + count);
    // Only the element at count / 2 is sure to be in its sorted place, which is all that is
    // needed. For an even count it is the upper of the two middle values: index 2, the third
    // smallest, of four.
    std::nth_element(v.begin(), v.begin() + count / 2, v.end());
    const double buckets = std::min<double>(range, 4096.0);
    // With a range of 1024 there are 1024 buckets and the channel comes back unchanged. With 16384
    // each of the 4096 buckets spans 4 channels, so a median of 1003 falls in bucket floor(250.75)
    // = 250 and comes back as 1000.
    const double bucket = std::floor(double(v[size_t(count / 2)]) * buckets / double(range));
    return bucket * double(range) / buckets;
}

// Least squares of y against 1..n, written out.
void PlainSlope(const std::vector<double>& y, double& slope, double& mean)
{
    // Needs at least two values, since a single one leaves sxx at 0. For 100, 110, 120 the means
    // are 2 and 110, sxy is 10 + 0 + 10 = 20, sxx is 2 and the slope is 10 per slice.
    const double n = double(y.size());
    double mx = 0, my = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        mx += double(i + 1);
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        sxy += (double(i + 1) - mx) * (y[i] - my);
        sxx += (double(i + 1) - mx) * (double(i + 1) - mx);
    }
    slope = sxy / sxx;
    mean = my;
}

// Joins the report and every cell into one lower-case text and looks for the two letter groups
// anywhere in it. A label or sentence that merely contains "inf" or "nan" would therefore fail
// too, which matters when parameter names or report wording are chosen.
bool NoInfOrNaN(const SStringTable& t, const SString& report)
{
    std::string all = Str(report);
    for (SInt32 r = 0; r < t.GetNRows(); ++r)
        for (SInt32 c = 0; c < t.GetNCols(); ++c) all += " " + CellText(t, r, c);
    std::string lower = all;
    // The character is taken as unsigned because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return lower.find("inf") == std::string::npos && lower.find("nan") == std::string::npos;
}

class SampleValidityCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        RegisterFCSWorkerFunctions();
    }
    // The same workspace preferences that CheckedSample::Reload looks at, so a value set here is
    // the one noted there.
    GenericPreferences* Prefs() { return PrefObj(workspace.WorkspacePreferences()); }

    // Loads the file once in full and hands the sample to the fixture, so the returned pointer is
    // good until the test ends and must not be deleted by the caller. A failed load is recorded,
    // but the sample is still returned.
    CheckedSample* ReadSample(const std::string& path)
    {
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        auto* sample = new CheckedSample(spec, &workspace);
        EXPECT_EQ(sample->Reload(true), noErr) << path;
        sample->reloads = 0;
        samples.emplace_back(sample);
        return sample;
    }
    // A written file: columns of 16-bit channels named as given, the
    // acquisition lasting seconds (0: no $BTIM/$ETIM).
    CheckedSample* Written(const std::vector<std::string>& names, const std::vector<std::vector<UInt16>>& columns,
                           int seconds, const char* range = "1024")
    {
        // The first column sets the number of events, so there must be at least one column and the
        // others must be no shorter; their length is not checked.
        const int events = int(columns[0].size());
        FCSFixture f;
        f.keywords = ListModeKeywords(int(names.size()), events, 16, "1,2");
        // Replaces the names and ranges that ListModeKeywords already put in the list, matching on
        // the 1-based parameter number: names[0] goes to $P1N. One range serves all the
        // parameters, so it must be wide enough for the time channel as well.
        for (auto& k : f.keywords) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (k.first == "$P" + std::to_string(i + 1) + "N") k.second = names[i];
                if (k.first == "$P" + std::to_string(i + 1) + "R") k.second = range;
            }
        }
        if (seconds > 0) {
            char end[16];
            // The start is fixed at 10:00:00 and minutes are not carried into hours, so seconds
            // must stay below 3600: 60 gives 10:01:00 and 15 gives 10:00:15.
            std::snprintf(end, sizeof end, "10:%02d:%02d", seconds / 60, seconds % 60);
            f.keywords.push_back({"$BTIM", "10:00:00"});
            f.keywords.push_back({"$ETIM", end});
            f.keywords.push_back({"$DATE", "01-JAN-2020"});
        }
        // List mode stores event by event, each event with the value of every column in turn, so
        // the event loop has to be the outer one.
        for (int e = 0; e < events; ++e)
            for (const auto& column : columns) {
                // The low byte goes first, in keeping with the "1,2" passed above: 300 is written
                // as 0x2C, 0x01.
                f.data.push_back(char(column[size_t(e)] & 0xFF));
                f.data.push_back(char(column[size_t(e)] >> 8));
            }
        // ReadSample adds one sample for each call, so the count gives every file of a test its
        // own name: w0.fcs, w1.fcs and so on.
        const std::string name = "w" + std::to_string(samples.size()) + ".fcs";
        WriteFileBytes(folder.File(name), BytesOf(BuildFCS(f)));
        return ReadSample(folder.File(name));
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // samples go before the workspace they point to, and the folder with their files goes last.
    ScratchFolder folder;
    FWorkspace workspace;
    std::vector<std::unique_ptr<CheckedSample>> samples;
};

}  // namespace

// Recomputes each figure of the table from the raw channels and compares within a small relative
// tolerance, as the cells hold rounded text. The expected pass or fail is derived from the
// recomputed figures, not fixed per file.
TEST_F(SampleValidityCheckTest, RealFilesDetailTableEqualsAComputationOfItsOwn)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    struct Case {
        const char* file;
        bool rateChecked;   // spans at least 20 seconds
    };
    const Case kCases[] = {{"Data001.fcs", true}, {"111.fcs", true}, {"HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        CheckedSample* sample = ReadSample(RealDataDir() + "/fcs/" + c.file);
        const SInt32 n = sample->GetNRows();
        // Below 2,000 events the check stops with a short report and an empty table, so nothing
        // further down would hold.
        ASSERT_GE(n, 2000);
        SString report;
        SStringTable details;
        FSampleValidityCheck::RunConsistencyCheck(sample, report, details);
        EXPECT_EQ(sample->reloads, 1);
        EXPECT_FALSE(sample->autoCheckDuringReload);
        EXPECT_TRUE(NoInfOrNaN(details, report)) << Str(report);

        const SInt32 s = n <= 4999 ? 7 : n <= 24999 ? 10 : n <= 199999 ? 20 : n <= 999999 ? 30 : 40;
        EXPECT_EQ(FSampleValidityCheck::SliceCount(n), s);
        // Whole division, so up to s - 1 events at the end belong to no median slice: 2,000 events
        // in 7 slices of 285 leave the last 5 out.
        const SInt32 K = n / s;
        const SInt32 kin = HeaderColumn(details, "Kinetic Consistency");
        const SInt32 trend = HeaderColumn(details, "Trend Consistency");
        // These positions hold because neither check has passed yet on a freshly read sample; a
        // check that has passed loses its column and moves the later ones.
        ASSERT_EQ(kin, 2);
        ASSERT_EQ(trend, 3);
        GParameter* time = sample->FindTimeParm(false);
        ASSERT_NE(time, nullptr);

        bool anyKinetic = false, anyTrend = false;
        int examined = 0;
        for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
            GParameter* p = sample->GetParmNoLoad(i);
            // Skipped parameters still keep their row in the table, so the row is the parameter's
            // index plus one, after the header, whatever was skipped before it.
            if (p == time || p->GetKind() != kParmMeasured) continue;
            ++examined;
            SString label;
            p->GetShortLabel(label);
            EXPECT_EQ(CellText(details, i + 1, 1), Str(label));
            std::vector<double> medians;
            for (SInt32 k = 0; k < s; ++k)
                medians.push_back(SliceMedian(p->GetDataPtr(), k * K, K, p->GetDataRange(true)));
            double mean = 0, sd = 0;
            for (double m : medians) mean += m;
            mean /= s;
            for (double m : medians) sd += (m - mean) * (m - mean);
            // The divisor is s - 1, as for a sample. Equal medians give 0, and the cell is then
            // expected to be blank rather than the result of a division by zero.
            sd = std::sqrt(sd / (s - 1));
            if (sd > 0) {
                double largest = 0;
                for (double m : medians) largest = std::max(largest, std::fabs(m - mean) / sd);
                EXPECT_NEAR(CellNumber(details, i + 1, kin), largest, largest * 1e-3) << Str(label);
                // One parameter more than 4 standard deviations out fails the whole sample, hence
                // the accumulating flag.
                anyKinetic |= largest > 4.0;
            } else {
                EXPECT_EQ(CellText(details, i + 1, kin), "") << Str(label);
            }
            double slope = 0, avg = 0;
            PlainSlope(medians, slope, avg);
            if (avg != 0) {
                // Slope times slice count is the drift over the whole run, here as a fraction of
                // the mean level. The sign is dropped, so falling signals fail like rising ones,
                // once the drift passes a tenth of the mean.
                const double expected = s * std::fabs(slope) / avg;
                EXPECT_NEAR(CellNumber(details, i + 1, trend), expected, expected * 1e-3 + 1e-6) << Str(label);
                anyTrend |= expected > 0.1;
            }
        }
        EXPECT_GT(examined, 0);
        EXPECT_EQ(sample->ConsKinChecked(), anyKinetic ? Invalid : Valid);
        EXPECT_EQ(sample->ConsTrendChecked(), anyTrend ? Invalid : Valid);
        EXPECT_EQ(Str(report).find("inconsistent measurements") != std::string::npos, anyKinetic);
        EXPECT_EQ(Str(report).find("nonzero trends") != std::string::npos, anyTrend);

        const SInt32 rateRow = details.GetNRows() - 1;
        // A run that is too short leaves the rate result at Pending, neither passed nor failed,
        // and has no rate columns.
        if (!c.rateChecked) {
            EXPECT_EQ(HeaderColumn(details, "Max Interruption"), -1);
            EXPECT_EQ(sample->ConsERateChecked(), Pending);
            continue;
        }
        ASSERT_EQ(CellText(details, rateRow, 1), "Event Rate");
        EXPECT_EQ(HeaderColumn(details, "Max Interruption"), 4);
        EXPECT_EQ(HeaderColumn(details, "Rate Change"), 6);
        // Rate change: slice durations without the outer ones.
        const SInt32 t = n > 199999 ? 2 : 1;
        // These edges spread the remainder over the slices, unlike the median slices: for 2,000
        // events in 7 slices the last one starts at 12000 / 7 = 1714, not at 6 x 285 = 1710. The
        // product is formed in 64 bits so that a large file cannot overflow it. The closing edge
        // is event n - 1, there being no event n.
        std::vector<double> times;
        for (SInt32 j = 0; j < s; ++j) times.push_back(time->GetScaleValue(SInt32(SInt64(j) * n / s), false));
        times.push_back(time->GetScaleValue(n - 1, false));
        std::vector<double> d;
        for (SInt32 j = t; j <= s - t - 1; ++j) d.push_back(times[size_t(j + 1)] - times[size_t(j)]);
        double slope = 0, avg = 0;
        PlainSlope(d, slope, avg);
        // The factor is one more than the number of durations: with s = 20 and t = 1 there are 18
        // durations, for j from 1 to 18, and the factor is 19.
        const double change = (s - 2 * t + 1) * std::fabs(slope) / avg;
        EXPECT_NEAR(CellNumber(details, rateRow, 6), change, change * 2e-3 + 1e-6);
        // Interruption: largest gap against the mean of the positive gaps.
        const UInt16* tc = time->GetDataPtr();
        const UInt32 range = time->GetDataRange(true);
        const double buckets = std::min<double>(range, 4096.0);
        // Gaps counted from the bucket that holds channel 1.
        const double firstBucket = std::floor(buckets / range);
        double sum = 0, count = 0, biggest = 0;
        for (SInt32 i = 1; i < n; ++i) {
            const SInt32 gap = SInt32(tc[i]) - SInt32(tc[i - 1]);
            // Time going backwards means the clock was reset, which counts neither as a gap nor
            // towards the mean.
            if (gap < 0) continue;
            const double b = std::floor(std::min<double>(gap, range - 1) * buckets / range);
            if (b >= firstBucket) {
                sum += b;
                count += 1;
            }
            biggest = std::max(biggest, b);
        }
        // When no gap reaches past bucket 0 the mean is 0 and there is no ratio to compare.
        if (sum > 0) {
            const double ratio = (biggest * range / buckets) / (sum / count * range / buckets);
            EXPECT_NEAR(CellNumber(details, rateRow, 4), ratio, ratio * 1e-3);
        }
        // Whether the real run passes is left open; what matters is that a result was set.
        EXPECT_NE(sample->ConsERateChecked(), Pending);
    }
}

TEST_F(SampleValidityCheckTest, EventCountDecidesWhetherAndHowFinelyToCheck)
{
    struct Case {
        SInt32 n, slices, trim;
    };
    // The counts sit on both sides of each border. The trim goes from 1 to 2 at 200,000 events,
    // together with the step from 20 to 30 slices.
    const Case kCases[] = {{2000, 7, 1}, {4999, 7, 1}, {5000, 10, 1}, {24999, 10, 1}, {25000, 20, 1},
                           {199999, 20, 1}, {200000, 30, 2}, {250000, 30, 2}, {999999, 30, 2}, {1000000, 40, 2}};
    for (const Case& c : kCases) {
        EXPECT_EQ(FSampleValidityCheck::SliceCount(c.n), c.slices) << c.n;
        EXPECT_EQ(FSampleValidityCheck::RateTrim(c.n), c.trim) << c.n;
    }

    // 1,999 events: a failed rate result and the short report, nothing read.
    std::vector<UInt16> few(1999, 100);
    // Sixty seconds is long enough for a rate check, so the failed rate result below comes from
    // the number of events and not from the duration.
    CheckedSample* small = Written({"FSC-H"}, {few}, 60);
    SString report;
    SStringTable details;
    FSampleValidityCheck::RunConsistencyCheck(small, report, details);
    EXPECT_EQ(Str(report), "Too few events to check validity.");
    EXPECT_EQ(details.GetNRows(), 0);
    EXPECT_EQ(small->reloads, 0);
    EXPECT_EQ(small->ConsERateChecked(), Invalid);
    EXPECT_EQ(small->ConsKinChecked(), Pending);

    // 2,000 events are checked in 7 slices of 285: a step after slice 6
    // (event 1710 on) moves only the last slice's median.
    std::vector<UInt16> stepped(2000, 100);
    for (size_t i = 1710; i < stepped.size(); ++i) stepped[i] = 300;
    CheckedSample* seven = Written({"FL1-H"}, {stepped}, 10);
    FSampleValidityCheck::RunConsistencyCheck(seven, report, details);
    // Medians 100 x 6 and 300: the last lies (300 - 128.57) / 75.59 = 2.268 SD out.
    EXPECT_NEAR(CellNumber(details, 1, 2), 2.268, 0.001);
    // Among seven values none can lie further out than 6 / sqrt(7) = 2.268 standard deviations, so
    // even this step, the most extreme shape possible, stays under the limit of 4.
    EXPECT_EQ(seven->ConsKinChecked(), Valid);
}

TEST_F(SampleValidityCheckTest, KineticOutlierFailsOnceAndLargestDeviationIsShown)
{
    // Twenty slices (25,000 events): every median 100 but slice 0 (600) and
    // slice 19 (110). The outlier lies 4.2 SD out; the cell shows it, not
    // slice 19's deviation, and the report names the parameter once.
    const SInt32 n = 25000, K = n / 20;
    std::vector<UInt16> fl(size_t(n), 100), flat(size_t(n), 50), ramp(static_cast<size_t>(n));
    for (SInt32 i = 0; i < K; ++i) fl[size_t(i)] = 600;
    for (SInt32 i = 19 * K; i < n; ++i) fl[size_t(i)] = 110;
    // The division comes before the multiplication, so the value rises in steps of 10 at each
    // slice border: events 0 to 1249 hold 100, 1250 to 2499 hold 110, and the last slice 290. Each
    // slice is constant, which makes its median exact.
    for (SInt32 i = 0; i < n; ++i) ramp[size_t(i)] = UInt16(100 + i / K * 10);
    CheckedSample* sample = Written({"FL1-H", "FL2-H", "FSC-H"}, {fl, flat, ramp}, 0);
    SString report;
    SStringTable details;
    FSampleValidityCheck::RunConsistencyCheck(sample, report, details);

    std::vector<double> medians(20, 100.0);
    medians[0] = 600;
    medians[19] = 110;
    double mean = 0, sd = 0;
    for (double m : medians) mean += m;
    mean /= 20;
    for (double m : medians) sd += (m - mean) * (m - mean);
    sd = std::sqrt(sd / 19);
    // The mean is 125.5 and the standard deviation about 111.7, so slice 0 lies 474.5 / 111.7 =
    // 4.25 out and slice 19 only 0.14.
    EXPECT_NEAR(CellNumber(details, 1, 2), (600 - mean) / sd, 0.001);
    EXPECT_EQ(CellText(details, 2, 2), "");   // all medians equal: no deviation computed
    EXPECT_EQ(sample->ConsKinChecked(), Invalid);
    // The trend list rests on the same medians. For FL1-H least squares gives -4655 / 665 = -7 per
    // slice, and 20 x 7 / 125.5 = 1.12 is far over the allowed 0.1.
    const std::string text = Str(report);
    EXPECT_EQ(text.find("The following parameters had inconsistent measurements over time:\r   FL1-H\r\r"), 0u) << text;
    // The ramp of FSC-H: medians 100..290, a trend of 20 x 10 / 195.
    EXPECT_NEAR(CellNumber(details, 3, 3), 20.0 * 10.0 / 195.0, 1e-3);
    // Slice 0's outlier tilts FL1-H's line too.
    EXPECT_NE(text.find("\r\rThe following parameters had nonzero trends (slopes) over time:\r   FL1-H; FSC-H\r\r"),
              std::string::npos)
        << text;
    // A flat parameter has a real trend of 0 and shows it, unlike the kinetic column, where zero
    // spread leaves the cell blank.
    EXPECT_EQ(CellText(details, 2, 3), "0");
    EXPECT_TRUE(NoInfOrNaN(details, report));
    EXPECT_EQ(sample->ConsERateChecked(), Pending);   // no acquisition time: no rate check

    // Excluded names (any case) are not examined; a passed check is not run again.
    Prefs()->SetPreferenceSource(DV_NoConsistencyParameters)->DV_NoConsistencyParameters.InsertItemAt(0, SString("fl1-h"));
    // Set back to Pending so that the Valid expected below can only come from the new run.
    sample->SetConsKinChecked(Pending);
    FSampleValidityCheck::RunConsistencyCheck(sample, report, details);
    EXPECT_EQ(CellText(details, 1, 1), "");
    EXPECT_EQ(sample->ConsKinChecked(), Valid);
    // The trend result is still Invalid from the first run, and its column is there again: only a
    // pass keeps a check from being repeated.
    EXPECT_EQ(HeaderColumn(details, "Trend Consistency"), 3);
    // Marked as passed by hand although the ramp would fail it, so a missing column can only mean
    // that the check was left out.
    sample->SetConsTrendChecked(Valid);
    FSampleValidityCheck::RunConsistencyCheck(sample, report, details);
    EXPECT_EQ(HeaderColumn(details, "Trend Consistency"), -1);
}

TEST_F(SampleValidityCheckTest, EventRateInterruptionsDeviationsAndResets)
{
    // 5,000 events one channel apart over 60 seconds, with a gap of 2,000
    // channels before event 2,550 (> 50 x the mean gap): an interruption, and
    // the part of events 2,500-2,599 lasting 2,099 of 6,999 channels, 15 times
    // its even share of a fiftieth.
    const SInt32 n = 5000;
    std::vector<UInt16> time(static_cast<size_t>(n)), fl(size_t(n), 200);
    for (SInt32 i = 0; i < n; ++i) time[size_t(i)] = UInt16(i + (i >= 2550 ? 2000 : 0));
    // The clock runs up to 6999, beyond the default range of 1024, hence the wider range for these
    // files.
    CheckedSample* gap = Written({"FL1-H", "Time"}, {fl, time}, 60, "16384");
    SString report;
    SStringTable details;
    FSampleValidityCheck::RunConsistencyCheck(gap, report, details);
    const std::string text = Str(report);
    EXPECT_NE(text.find("There appears to be an interruption during sample acquisition.\r\r"), std::string::npos) << text;
    EXPECT_NE(text.find("There is a significant deviation in event rate during acquisition (15).\r\r"), std::string::npos)
        << text;
    const SInt32 rateRow = details.GetNRows() - 1;
    // This is 14.995, which the report shows rounded as 15 while the table keeps the decimals.
    EXPECT_NEAR(CellNumber(details, rateRow, HeaderColumn(details, "Max Rate Deviation")), 2099.0 / 6999.0 * 50.0, 0.01);
    EXPECT_EQ(gap->ConsERateChecked(), Invalid);
    EXPECT_TRUE(NoInfOrNaN(details, report));

    // The same run in 15 seconds: no rate check at all.
    CheckedSample* shortRun = Written({"FL1-H", "Time"}, {fl, time}, 15, "16384");
    FSampleValidityCheck::RunConsistencyCheck(shortRun, report, details);
    EXPECT_EQ(HeaderColumn(details, "Max Interruption"), -1);
    // The same clock fails when the run lasts 60 seconds, so Pending shows that the short duration
    // alone kept the check from running.
    EXPECT_EQ(shortRun->ConsERateChecked(), Pending);

    // Steady events whose clock wraps back to 0 halfway: the reset is no gap,
    // and the event rate passes apart from the wrapped span.
    std::vector<UInt16> wrapped(static_cast<size_t>(n));
    // The clock moves 3 channels per event, reaches 7497 at event 2499 and starts again from 0 at
    // event 2500. Apart from that one backward step all gaps are equal, which is why the largest
    // is expected to be exactly 1 times the mean.
    for (SInt32 i = 0; i < n; ++i) wrapped[size_t(i)] = UInt16((i * 3) % 7500);
    CheckedSample* reset = Written({"FL1-H", "Time"}, {fl, wrapped}, 60, "16384");
    FSampleValidityCheck::RunConsistencyCheck(reset, report, details);
    const SInt32 row = details.GetNRows() - 1;
    EXPECT_EQ(CellText(details, row, 1), "Event Rate");
    EXPECT_NEAR(CellNumber(details, row, HeaderColumn(details, "Max Interruption")), 1.0, 1e-6);
    EXPECT_EQ(Str(report).find("interruption"), std::string::npos);
    EXPECT_TRUE(NoInfOrNaN(details, report));

    // A clock that never moves: nothing to divide by, nothing reported.
    std::vector<UInt16> stopped(size_t(n), 7);
    CheckedSample* still = Written({"FL1-H", "Time"}, {fl, stopped}, 60, "16384");
    FSampleValidityCheck::RunConsistencyCheck(still, report, details);
    EXPECT_TRUE(NoInfOrNaN(details, report)) << Str(report);
    EXPECT_EQ(Str(report), "");
    // The run is long enough, so the check did take place, and having found nothing to object to
    // it ends as a pass rather than Pending.
    EXPECT_EQ(still->ConsERateChecked(), Valid);
}

TEST_F(SampleValidityCheckTest, AFailedReloadIsReportedAndTheAutomaticCheckRestored)
{
    std::vector<UInt16> fl(3000, 10);
    CheckedSample* sample = Written({"FL1-H"}, {fl}, 0);
    // Turned on before the check so that both expectations below mean something: off during the
    // reload, and on again although the reload threw.
    Prefs()->SetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency = true;
    // Set only after Written, whose own load of the file has to succeed.
    sample->failReload = true;
    SString report;
    SStringTable details;
    FSampleValidityCheck::RunConsistencyCheck(sample, report, details);
    EXPECT_EQ(Str(report), "Error loading sample.");
    EXPECT_FALSE(sample->autoCheckDuringReload);
    EXPECT_TRUE(Prefs()->GetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency);
}

namespace {

struct RecordedReport {
    FSample* sample = nullptr;
    std::string text;
    SInt32 detailRows = -1;
};

// Stands in for the place that shows reports. It copies the text and the row count during the
// call, as the string and the table arrive by reference and belong to the caller.
class RecordingValidityReports : public ISampleValidityReports {
public:
    void AddToSampleValidityReport(FSample* sample, SString& text, SStringTable& details) override
    {
        reports.push_back({sample, Str(text), details.GetNRows()});
    }
    std::vector<RecordedReport> reports;
};

}  // namespace

// A first run through RunConsistencyCheck supplies the expected report. CheckDataConsistency is
// then run on fresh samples with the same events, because a result already stored on a sample can
// change which checks are run again.
TEST_F(SampleValidityCheckTest, TheCheckHandsItsReportToTheInstalledPlaceOrKeepsOnlyTheResults)
{
    // One slice far off: the kinetic check fails and the report names FL1-H.
    const SInt32 n = 25000, K = n / 20;
    std::vector<UInt16> fl(size_t(n), 100);
    for (SInt32 i = 0; i < K; ++i) fl[size_t(i)] = 600;
    CheckedSample* alone = Written({"FL1-H"}, {fl}, 0);
    SString expected;
    SStringTable expectedDetails;
    FSampleValidityCheck::RunConsistencyCheck(alone, expected, expectedDetails);
    ASSERT_NE(Str(expected).find("FL1-H"), std::string::npos);

    {
        // Declared before the ScopedService, so it is destroyed after it and outlives the time it
        // is installed.
        RecordingValidityReports recorder;
        ScopedService<SampleValidityReports> installed(&recorder);
        CheckedSample* failing = Written({"FL1-H"}, {fl}, 0);
        CheckedSample* passing = Written({"FL1-H"}, {std::vector<UInt16>(size_t(n), 100)}, 0);
        FSampleValidityCheck::CheckDataConsistency(failing);
        FSampleValidityCheck::CheckDataConsistency(passing);
        // A null sample is passed over without a report, which is why the count below stays at 2.
        FSampleValidityCheck::CheckDataConsistency(nullptr);
        ASSERT_EQ(recorder.reports.size(), 2u);
        EXPECT_EQ(recorder.reports[0].sample, failing);
        EXPECT_EQ(recorder.reports[0].text, Str(expected));
        EXPECT_EQ(recorder.reports[0].detailRows, expectedDetails.GetNRows());
        // A passing check still tells whoever shows the reports.
        EXPECT_EQ(recorder.reports[1].sample, passing);
        EXPECT_EQ(recorder.reports[1].text, "");
    }

    // Without a place for reports (a program without windows) the sample
    // keeps its results and no window is made.
    ScopedService<SampleValidityReports> headless(nullptr);
    CheckedSample* unseen = Written({"FL1-H"}, {fl}, 0);
    FSampleValidityCheck::CheckDataConsistency(unseen);
    EXPECT_EQ(unseen->ConsKinChecked(), Invalid);
    EXPECT_EQ(workspace.GetSampleValidity(), nullptr);
}
