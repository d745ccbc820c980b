/*
 * Turns typed numbers into a calibration standard and stores it with a sample. In the peaks way
 * FitCalibrationPeaks yields a factor, which StandardFromPeaks converts; in the manual way
 * ManualCalibrationProblem has to return an empty text before StandardFromKnownPoints is called,
 * because that function takes logarithms and divides without reporting bad input.
 * IsCalibrationLogarithmic decides the form of the standard in both ways, and
 * StoreSampleCalibration is the common last step.
 */
#include "Source/Data/Platforms/Calibration/CalibrationDefinition.h"

#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Platforms/UPlatformWorkspace.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

const char* const kQyntelDefaultCalibrationStrings[] = {"PE", "PhyEry", "FL2", "FL2-H", ""};

SInt16 DefaultCalibrationParameter(FSample& sample)
{
    const SInt16 n = sample.GetNParms();
    for (const char* const* name = kQyntelDefaultCalibrationStrings; **name != '\0'; ++name) {
        GParameter* found = sample.FindParmByName(SString(*name), false);
        if (found == nullptr) continue;
        // The lookup gives an object but the caller needs its index, so the parameters are scanned
        // for the same pointer. If none matches, the next default name is tried.
        for (SInt16 i = 0; i < n; ++i)
            if (sample.GetParmNoLoad(i) == found) return i;
    }
    for (SInt16 i = 0; i < n; ++i) {
        GParameter* p = sample.GetParmNoLoad(i);
        if (p != nullptr && GParameter::IsFluorescenceParameter(p->Name(), p)) return i;
    }
    // Also the answer for a sample without parameters, so 0 does not prove that a parameter 0
    // exists.
    return 0;
}

bool IsCalibrationLogarithmic(GParameter& parameter) { return parameter.IsLog() || parameter.HasCustomLookup(); }

std::optional<double> CalibrationFieldNumber(const std::string& text)
{
    // Only spaces and tabs count as blank. Telling blank from 0 matters, since a blank field
    // leaves its peak out while a 0 takes part in the fit.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    // strtod reads the longest numeric beginning, so "12abc" gives 12 and "abc" gives 0. An
    // overflowing "1e999" or a typed "inf" is turned into 0 by the next line.
    const double value = std::strtod(text.c_str() + first, nullptr);
    return std::isfinite(value) ? value : 0.0;
}

namespace {

float CalibrationRange(GParameter& parameter) { return static_cast<float>(parameter.GetDataRange(false)); }

}  // namespace

// The factor is the mean of the single ratios of typed value to peak position, the position being
// a channel (linear) or a scale value (logarithmic). Linear peaks at channels 100 and 200 typed as
// 500 and 1100 give 5 and 5.5, so the factor is 5.25. Every peak's spare field is overwritten,
// also for blank and refused entries.
CalibrationPeakFit FitCalibrationPeaks(GParameter& parameter, std::vector<PeakInfoT>& peaks,
                                       const std::vector<std::optional<double>>& typed)
{
    CalibrationPeakFit fit;
    const bool logarithmic = IsCalibrationLogarithmic(parameter);
    const float range = CalibrationRange(parameter);
    float lowest = std::numeric_limits<float>::max();
    float highest = -std::numeric_limits<float>::max();
    double sum = 0.0;
    SInt32 terms = 0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        PeakInfoT& peak = peaks[i];
        // typed may be shorter than peaks; the peaks beyond its end are treated as blank.
        const std::optional<double> number = i < typed.size() ? typed[i] : std::nullopt;
        if (!number) {
            peak.spare = kCalibrationNoValue;
            continue;
        }
        // Zero and negative numbers have no logarithm. The index is reported so that the field can
        // be emptied, and the peak counts neither as accepted nor in the factor.
        if (logarithmic && *number <= 0.0) {
            fit.refused.push_back(static_cast<SInt32>(i));
            peak.spare = kCalibrationNoValue;
            continue;
        }
        // On a logarithmic scale the stored value is the exponent, 3 for a typed 1000, while the
        // ratio below uses the typed number itself.
        const float value = static_cast<float>(logarithmic ? std::log10(*number) : *number);
        peak.spare = value;
        ++fit.accepted;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        // A peak at channel 0 (or at scale value 0) fixes no factor.
        if (logarithmic) {
            const double scale = parameter.ChannelToScaleF(peak.position);
            // A peak skipped here has already been accepted and has widened the value range, so
            // accepted can be larger than terms.
            if (scale > 0.0) {
                sum += *number / scale;
                ++terms;
            }
        } else if (peak.position > 0.0f) {
            sum += *number / peak.position;
            ++terms;
        }
    }
    const double r = terms > 0 ? sum / terms : 0.0;
    fit.factor = static_cast<float>(r);
    // Without an accepted point both limits still hold their extreme start values, with lowest
    // above highest; the widening below needs a real starting point.
    if (fit.accepted == 0) lowest = highest = 0.0f;
    if (logarithmic) {
        fit.valid = false;
        // Written as a negation so that a NaN factor also counts as not positive.
        fit.showNA = !(r > 0.0);
        if (r > 0.0) {
            const double top = parameter.ChannelToScaleF(range);
            const double d = parameter.GetDecades();
            // top * r is the calibrated value at the upper end of the range; going down d decades
            // gives the lower end, as an exponent. With top 10000, r 2 and 4 decades, b is
            // log10(2) = 0.301, and the drawing spans at least 0.301 to 4.301.
            const double b = std::log10(top * r * std::pow(10.0, -d));
            if (std::isfinite(b)) {
                lowest = std::min(lowest, static_cast<float>(b));
                highest = std::max(highest, static_cast<float>(b + d));
            }
        }
    } else {
        fit.valid = fit.accepted > 0;
        fit.showNA = true;
        // The fitted line runs from 0 at channel 0 to r * range at the last channel, so the
        // drawing has to include both ends as well as the typed values.
        highest = std::max(highest, static_cast<float>(r * range));
        lowest = std::min(lowest, 0.0f);
    }
    fit.lowest = lowest;
    fit.highest = highest;
    return fit;
}

namespace {

CalibrationStandard CalibrationStandardOf(GParameter& parameter)
{
    CalibrationStandard standard;
    standard.kind = 0;
    standard.sourceParameter.Assign(parameter.Name());
    standard.logarithmic = IsCalibrationLogarithmic(parameter);
    return standard;
}

// A log scale through channel c1 (calibrated value 1) rising a decade every
// perDecade channels, as the log scale's value at channel 0 and its decades.
void SetLogCalibration(CalibrationStandard& standard, double c1, double perDecade, double range)
{
    // No usable slope, which would divide by zero or carry NaN into the standard; both fields
    // become 0 instead.
    if (!(perDecade != 0.0) || !std::isfinite(perDecade)) {
        standard.offset = 0.0f;
        standard.gainOrDecades = 0.0f;
        return;
    }
    // With a range of 1024 and 256 channels per decade the scale has 4 decades. If value 1 lies at
    // channel 256, channel 0 is one decade lower and offset becomes 0.1.
    standard.gainOrDecades = static_cast<float>(range / perDecade);
    standard.offset = static_cast<float>(std::pow(10.0, -c1 / perDecade));
}

}  // namespace

CalibrationStandard StandardFromPeaks(GParameter& parameter, float factor)
{
    CalibrationStandard standard = CalibrationStandardOf(parameter);
    const double range = CalibrationRange(parameter);
    if (standard.logarithmic) {
        const double top = parameter.ChannelToScaleF(static_cast<float>(range));
        // The decades are measured on the scale itself: c is the channel at a tenth of the top
        // value, so range - c channels make one decade. With range 1024 and c 768 that is 256
        // channels, hence 4 decades. Only the top decade is measured, and its slope is carried
        // down to channel 0.
        const double c = parameter.ScaleToChannel(top * 0.1, false);
        const double decades = range - c != 0.0 ? range / (range - c) : 0.0;
        standard.gainOrDecades = static_cast<float>(decades);
        standard.offset = static_cast<float>(top * factor * std::pow(10.0, -decades));
    } else {
        // Background channel 0, calibrated units per channel.
        standard.offset = 0.0f;
        standard.gainOrDecades = factor;
    }
    return standard;
}

// The first problem found wins, so the order matters: missing entries are ruled out before any
// value is compared. Background is looked at only when it is in use.
std::string ManualCalibrationProblem(const CalibrationKnownPoints& points, bool logarithmic)
{
    if ((points.useBackground && points.backgroundChannel == -1.0f) || points.knownChannel == -1.0f ||
        points.knownValue == -1.0f)
        return "Enter values for all fields.";
    if (points.knownValue <= 0.0f) return "The known absolute unit value must be > 0.";
    if (points.useBackground && points.knownChannel <= points.backgroundChannel)
        return "The known reference must be > background.";
    // With a background, the slope is divided by log10 of this value, which is 0 at 1 and negative
    // below it.
    if (logarithmic && points.knownValue <= 1.0f) return "The known unit value must be > 1.";
    return {};
}

CalibrationStandard StandardFromKnownPoints(GParameter& parameter, const CalibrationKnownPoints& points)
{
    CalibrationStandard standard = CalibrationStandardOf(parameter);
    const double range = CalibrationRange(parameter);
    const double k = points.knownChannel;
    const double u = points.knownValue;
    const double g = points.useBackground ? points.backgroundChannel : 0.0;
    if (standard.logarithmic) {
        if (points.useBackground) {
            // The background channel stands for value 1 and the known channel for u. Background
            // 100, known channel 700 and value 1000 put 600 channels over 3 decades, so 200 per
            // decade.
            SetLogCalibration(standard, g, (k - g) / std::log10(u), range);
        } else {
            // Without a background one point cannot fix a slope, so the parameter's own decades
            // supply it. With range 1024 and 4 decades, value 100 at channel 768 puts value 1 two
            // decades lower, at 768 - 2 * 256 = 256.
            const double d = parameter.GetDecades();
            const double perDecade = d != 0.0 ? range / d : 0.0;
            SetLogCalibration(standard, k - perDecade * std::log10(u), perDecade, range);
        }
    } else {
        standard.offset = static_cast<float>(g);
        // Background 100, known channel 600 and value 1000 give 2 units per channel. Equal
        // channels give 0 rather than a division by zero.
        standard.gainOrDecades = k - g != 0.0 ? static_cast<float>(u / (k - g)) : 0.0f;
    }
    return standard;
}

bool StoreSampleCalibration(FSample& sample, CalibrationStandard& standard)
{
    FWorkspace* workspace = sample.GetWorkspace();
    IPlatformWorkspace& platform = PlatformWorkspace::Get();
    FCalibrationMgr* manager = platform.Calibrations(workspace);
    if (manager == nullptr) return false;
    // Has to succeed before anything else happens: on false the function returns before marking
    // the workspace modified or building a derived parameter.
    if (!manager->CreateCalibrationStandard(standard, &sample)) return false;
    platform.MarkModified(workspace, false);
    DerivedParameterManager derived(sample);
    char* record = derived.CreateCalibParameterSpec(standard);
    // The record stays this function's to dispose of, whether adding the parameter returns or
    // throws; an exception is passed on after the disposal.
    try {
        derived.AddNewDerivedParm(record);
    } catch (...) {
        DisposeDPRecord(record);
        throw;
    }
    DisposeDPRecord(record);
    return true;
}
