// The data-consistency check of one sample: slice medians over the run
// (kinetic and trend), and the event rate read from the time parameter.
#include "Source/Data/Sample/FSampleValidityCheck.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/ISampleWorkspace.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

constexpr SInt32 kValidityRequiredEvents = 2000;
constexpr SInt32 kValiditySigFigs = 4;
constexpr double kValidityMinimumSpan = 20.0;   // seconds before the event rate is judged

// The settings the check reads; the defaults are those of a fresh preference set.
ValiditySettings ValiditySettingsOf(FSample* sample)
{
    // Without preferences the defaults of the struct stand. Each setting has its own lookup,
    // because each may come from a different record.
    ValiditySettings s;
    ISampleWorkspace* ws = sample->GetWorkspaceHost();
    GenericPreferences* prefs = PrefObj(ws ? ws->WorkspacePreferences() : nullptr);
    if (prefs == nullptr) return s;
    s.kinetic = prefs->GetPreferenceSource(DV_CheckKineticConsistency)->DV_CheckKineticConsistency;
    s.trend = prefs->GetPreferenceSource(DV_CheckTrendConsistency)->DV_CheckTrendConsistency;
    s.rate = prefs->GetPreferenceSource(DV_CheckRateConsistency)->DV_CheckRateConsistency;
    s.scatterOnly = prefs->GetPreferenceSource(DV_TrendsOnScatterOnly)->DV_TrendsOnScatterOnly;
    s.kineticSD = prefs->GetPreferenceSource(DV_KineticSDTreshold)->DV_KineticSDTreshold;
    s.trendThreshold = prefs->GetPreferenceSource(DV_TrendThreshold)->DV_TrendThreshold;
    s.rateThreshold = prefs->GetPreferenceSource(DV_RateThreshold)->DV_RateThreshold;
    s.excluded = prefs->GetPreferenceSource(DV_NoConsistencyParameters)->DV_NoConsistencyParameters;
    return s;
}

bool ValidityExcludedName(const ValiditySettings& s, const SString& name)
{
    for (SInt32 i = 0; i < s.excluded.GetCount(); ++i)
        if (s.excluded[i]->IsEqualCaseless(name)) return true;
    return false;
}

SString ValidityFigure(double x)
{
    SString out;
    out.Assign(x, kValiditySigFigs);
    return out;
}

void ValidityAppendNames(SString& report, const char* heading, const SStringArray& names)
{
    if (names.GetCount() == 0) return;
    report.Append(heading);
    report.Append("\r   ");
    for (SInt32 i = 0; i < names.GetCount(); ++i) {
        if (i > 0) report.Append("; ");
        report.Append(*names[i]);
    }
    report.Append("\r\r");
}

// Switches the automatic check off while the sample's events are read again,
// so the load does not start this check a second time; restored in any case.
class StValidityAutoCheckOff {
public:
    explicit StValidityAutoCheckOff(FSample* sample)
    {
        ISampleWorkspace* ws = sample->GetWorkspaceHost();
        GenericPreferences* prefs = PrefObj(ws ? ws->WorkspacePreferences() : nullptr);
        if (prefs == nullptr) return;
        // The record changed here is remembered, so the destructor restores the same one. It stays
        // null without preferences, and the destructor then does nothing.
        fRecord = prefs->GetPreferenceSource(DV_CheckConsistency);
        if (fRecord == nullptr) return;
        fWas = fRecord->DV_CheckConsistency;
        fRecord->DV_CheckConsistency = false;
    }
    ~StValidityAutoCheckOff()
    {
        if (fRecord != nullptr) fRecord->DV_CheckConsistency = fWas;
    }
    StValidityAutoCheckOff(const StValidityAutoCheckOff&) = delete;
    StValidityAutoCheckOff& operator=(const StValidityAutoCheckOff&) = delete;

private:
    PreferencesRecord* fRecord = nullptr;
    bool fWas = false;
};

// Needs loaded events: a parameter without a data pointer is passed over, so this has to run after
// the reload. The time parameter, the event number, compensated and derived parameters and the
// names on the excluded list are left out too.
bool ValidityExamined(FSample*, GParameter* p, GParameter* time, const ValiditySettings& s)
{
    if (p == nullptr || p == time || p->GetDataPtr() == nullptr) return false;
    const UInt8 kind = p->GetKind();
    if (kind == kParmEventNumber || kind == kParmCompensated || kind == kParmDerived) return false;
    SString name;
    p->GetName(name);
    return !ValidityExcludedName(s, name);
}

}  // namespace

// The slices grow in number with the events: 2000 events make 7 slices of 285, 10000 make 10 of
// 1000, and 1000000 make 40 of 25000.
SInt32 FSampleValidityCheck::SliceCount(SInt32 n)
{
    if (n <= 4999) return 7;
    if (n <= 24999) return 10;
    if (n <= 199999) return 20;
    if (n <= 999999) return 30;
    return 40;
}

// The number of slices dropped at each end of the run for the rate trend; the finer slicing from
// 200000 events on loses two.
SInt32 FSampleValidityCheck::RateTrim(SInt32 n) { return n > 199999 ? 2 : 1; }

// Text goes to report, figures to details, and verdicts to the sample's three flags. Row 0 of
// details holds the headings and row i + 1 the parameter with index i. A flag that is already
// Valid is not judged again.
void FSampleValidityCheck::RunConsistencyCheck(FSample* sample, SString& report, SStringTable& details)
{
    report.Clear();
    details.Clear();
    const SInt32 n = sample->GetNRows();
    if (n < kValidityRequiredEvents) {
        sample->SetConsERateChecked(Invalid);
        report.Assign("Too few events to check validity.");
        return;
    }
    double elapsed = 0.0;
    // An unknown time counts as 0, which is below the minimum span and so turns the rate part off.
    if (!sample->GetElapsedTime(elapsed)) elapsed = 0.0;
    bool loaded = false;
    try {
        // Lives just for the reload, so the setting is back in place before the check goes on, and
        // also when the load throws.
        StValidityAutoCheckOff off(sample);
        loaded = sample->Reload(true) == noErr && sample->DataLoaded();
    } catch (const LException&) {
        loaded = false;
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        report.Assign("Error loading sample.");
        return;
    }
    const ValiditySettings settings = ValiditySettingsOf(sample);
    const SInt32 s = SliceCount(n);
    const SInt32 trim = RateTrim(n);
    // Rounded down, so a remainder is not used: 10007 events in 10 slices give K = 1000, and the
    // last range handed to Median ends at 10000.
    const SInt32 K = n / s;

    SString sampleName;
    sample->GetDescriptor(sampleName);
    *(*details[0])[0] = SString("Sample");
    *(*details[0])[1] = SString("Parameter");

    GParameter* time = sample->FindTimeParm(false);
    struct Examined {
        GParameter* parm;
        SInt32 row;
        std::vector<double> medians;
    };
    std::vector<Examined> examined;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParmNoLoad(i);
        if (!ValidityExamined(sample, p, time, settings)) continue;
        Examined e{p, i + 1, std::vector<double>(size_t(s))};
        for (SInt32 k = 0; k < s; ++k) {
            bool valid = true;
            e.medians[size_t(k)] = p->Median(nullptr, -1, false, k * K, k * K + K, valid);
        }
        SStringArray& row = *details[e.row];
        *row[0] = sampleName;
        p->GetShortLabel(*row[1]);
        examined.push_back(std::move(e));
    }

    SStringArray inconsistent, trending;
    // The next free column after the two names. The rate columns start at 2, 3 or 4, depending on
    // which of the kinetic and trend parts ran.
    SInt32 c = 2;
    if (sample->ConsKinChecked() != Valid && settings.kinetic) {
        *(*details[0])[c] = SString("Kinetic Consistency");
        for (const Examined& e : examined) {
            double mean = 0.0, sd = 0.0;
            DistributionStatistics(e.medians.data(), s, mean, sd);
            // Equal medians everywhere: nothing deviates, and nothing to divide by.
            if (!(sd > 0.0)) continue;
            double largest = 0.0;
            // The distance from the mean in standard deviations: with a mean of 100 and a
            // deviation of 5, a slice median of 115 gives 3.
            for (double m : e.medians) largest = std::max(largest, std::fabs(m - mean) / sd);
            *(*details[e.row])[c] = ValidityFigure(largest);
            if (largest > settings.kineticSD) {
                SString name;
                e.parm->GetName(name);
                inconsistent.InsertItemAt(inconsistent.GetCount(), name);
            }
        }
        // No finding means Valid, even if no parameter was examined.
        sample->SetConsKinChecked(inconsistent.GetCount() > 0 ? Invalid : Valid);
        c = 3;
    }
    if (sample->ConsTrendChecked() != Valid && settings.trend) {
        *(*details[0])[c] = SString("Trend Consistency");
        for (const Examined& e : examined) {
            SString name;
            e.parm->GetName(name);
            if (settings.scatterOnly && !GParameter::IsScatterParameter(name, e.parm)) continue;
            std::vector<float> values(e.medians.begin(), e.medians.end());
            float slope = 0.0f, mean = 0.0f;
            LLSSlope(values.data(), s, slope, mean);
            if (mean == 0.0f) continue;
            // The fitted change over the whole run as a share of the mean: a slope of 2 per slice
            // over 10 slices with a mean of 100 gives 0.2.
            const double trend = s * std::fabs(double(slope)) / double(mean);
            *(*details[e.row])[c] = ValidityFigure(trend);
            if (trend > settings.trendThreshold) trending.InsertItemAt(trending.GetCount(), name);
        }
        sample->SetConsTrendChecked(trending.GetCount() > 0 ? Invalid : Valid);
        ++c;
    }

    bool interruption = false, deviation = false, rateChange = false;
    double factor = 0.0;
    if (sample->ConsERateChecked() != Valid && settings.rate && elapsed >= kValidityMinimumSpan) {
        if (time == nullptr || time->GetDataPtr() == nullptr) {
            // With no time data there is nothing to judge, and the rate passes.
            sample->SetConsERateChecked(Valid);
        } else {
            SStringArray& row = *details[-9876];
            const SInt32 rateRow = details.GetNRows() - 1;
            *row[0] = sampleName;
            *row[1] = SString("Event Rate");
            *(*details[0])[c] = SString("Max Interruption");
            *(*details[0])[c + 1] = SString("Max Rate Deviation");
            *(*details[0])[c + 2] = SString("Rate Change");

            // Interruptions: gaps between neighbouring events against the mean
            // gap. Time going backwards (a reset) is no gap.
            const UInt16* t = time->GetDataPtr();
            const SInt32 range = SInt32(std::max<UInt32>(time->GetDataRange(true), 1));
            GHistogram gaps(std::min<SInt32>(range, kMaxHistogramBuckets), range);
            for (SInt32 i = 1; i < n; ++i) {
                const SInt32 d = SInt32(t[i]) - SInt32(t[i - 1]);
                if (d >= 0) gaps.AddDataValue(d);
            }
            // The mean from the bucket of channel 1 on: zero gaps (events
            // logged in one tick) do not count where buckets are single channels.
            const double M = gaps.ChannelMean(SInt32(gaps.ChannelToBin(1.0f)));
            // Without a usable mean gap the figure stays empty and no interruption is reported.
            if (M > 0.0 && std::isfinite(M)) {
                const SInt32 B = gaps.BiggestValue();
                *(*details[rateRow])[c] = ValidityFigure(B / M);
                // A mean gap of 2 channels puts the limit at 100, and a largest gap of exactly 100
                // does not count.
                interruption = B > 50.0 * M;
            }

            // Deviation: 50 parts of the run against the even share of its span.
            const double D = time->GetScaleValue(n - 1, false) - time->GetScaleValue(0, false);
            const double step = 0.02 * D;
            // A span of zero or less gives no even share to compare with.
            if (step > 0.0) {
                for (SInt32 k = 1; k <= 50; ++k) {
                    // For 10000 events the first part runs from event 0 to 199 and the second from
                    // 200 to 399; the clamp keeps the end inside the run.
                    const SInt32 a = SInt32(float(k - 1) * float(n) * 0.02f);
                    const SInt32 b = std::clamp<SInt32>(SInt32(float(k) * float(n) * 0.02f) - 1, 0, n - 1);
                    const double duration = time->GetScaleValue(b, false) - time->GetScaleValue(a, false);
                    *(*details[rateRow])[c + 1] = ValidityFigure(duration / step);
                    // With a threshold of 2 a part passes if it takes between half and twice its
                    // even share; a short part means a high rate. The search ends at the first
                    // part outside, whose figure stays in the table.
                    if (duration < step / settings.rateThreshold || duration > step * settings.rateThreshold) {
                        deviation = true;
                        factor = duration / step;
                        // The report gives the ratio as a factor of at least 1, whichever way the
                        // rate moved: a quarter of the share becomes 4. A duration of 0 cannot
                        // divide and leaves the factor at 0.
                        if (duration > 0.0) factor = std::max(factor, step / duration);
                        break;
                    }
                }
            }

            // Rate change: the trend of the slice durations, the outer ones dropped.
            std::vector<double> times(size_t(s) + 1);
            // These borders are worked out from n for each slice, so unlike K they lose no
            // remainder. The product is taken in 64 bits because it can exceed 32.
            for (SInt32 j = 0; j < s; ++j) times[size_t(j)] = time->GetScaleValue(SInt32(SInt64(j) * n / s), false);
            times[size_t(s)] = time->GetScaleValue(n - 1, false);
            std::vector<float> diffs;
            // For 100000 events s is 20 and trim is 1, which leaves the 18 durations of slices 1
            // to 18. The smallest case, 7 slices, still leaves 5.
            for (SInt32 j = trim; j <= s - trim - 1; ++j) diffs.push_back(float(times[size_t(j) + 1] - times[size_t(j)]));
            float slope = 0.0f, mean = 0.0f;
            LLSSlope(diffs.data(), SInt32(diffs.size()), slope, mean);
            if (mean != 0.0f) {
                const double change = double(s - 2 * trim + 1) * std::fabs(double(slope)) / double(mean);
                *(*details[rateRow])[c + 2] = ValidityFigure(change);
                // Measured against the trend threshold, not the rate threshold, which serves the
                // deviation above.
                rateChange = change > settings.trendThreshold;
            }
            // One finding of the three is enough.
            sample->SetConsERateChecked(interruption || deviation || rateChange ? Invalid : Valid);
        }
    }

    // With nothing found, the report stays empty.
    ValidityAppendNames(report, "The following parameters had inconsistent measurements over time:", inconsistent);
    ValidityAppendNames(report, "The following parameters had nonzero trends (slopes) over time:", trending);
    if (interruption) report.Append("There appears to be an interruption during sample acquisition.\r\r");
    if (deviation) {
        SString f;
        f.Assign(factor, 0);
        report.Append("There is a significant deviation in event rate during acquisition (");
        report.Append(f);
        report.Append(").\r\r");
    }
    if (rateChange) report.Append("The event rate changed over time.\r\r\r");
}

// Runs the check on one sample and passes the outcome on, even when the report is empty or says
// that the events could not be loaded.
void FSampleValidityCheck::CheckDataConsistency(FSample* sample)
{
    if (sample == nullptr) return;
    SString report;
    SStringTable details;
    RunConsistencyCheck(sample, report, details);
    SampleValidityReports::Get().AddToSampleValidityReport(sample, report, details);
}

namespace {

// Without windows the report has no place to go.
class HeadlessValidityReports : public ISampleValidityReports {
public:
    void AddToSampleValidityReport(FSample*, SString&, SStringTable&) override {}
};

}  // namespace

// The object is made on the first call and lives until the program ends, so the reference stays
// valid for its users.
template <>
ISampleValidityReports& ServiceSlot<ISampleValidityReports>::Default()
{
    static HeadlessValidityReports sHeadless;
    return sHeadless;
}
