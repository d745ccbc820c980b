#pragma once
// The arithmetic behind defining a calibration: which parameter is offered
// first, the factor fitted to the values typed for a population's peaks,
// the problems of typed known points, and the standard either way gives.
// Both ways hand the manager one form of standard, the one the calibrated
// derived parameter reads: a logarithmic standard holds the log scale's
// value at channel 0 and its decades over the source's range; a linear one
// holds the background channel and the calibrated units per channel.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "Source/Data/Parameters/CalibrationStandard.h"

#include <optional>
#include <string>
#include <vector>

class FSample;
class GParameter;

// A peak without an entered value.
constexpr float kCalibrationNoValue = -523456.0f;
// Rows of the peaks dialog.
constexpr SInt32 kCalibrationMaxPeaks = 9;
// Parameter names tried first, in order; ended by an empty string.
extern const char* const kQyntelDefaultCalibrationStrings[];

// The parameter the calibration dialog starts with (0-based): the first
// default name found, else the first fluorescence parameter, else 0.
SInt16 DefaultCalibrationParameter(FSample& sample);

// Logarithmic for calibrating: a log scale or a custom lookup table.
bool IsCalibrationLogarithmic(GParameter& parameter);

// The number typed into a field; nothing for an empty or blank field. Text
// that is no number reads as 0, as a number field would.
std::optional<double> CalibrationFieldNumber(const std::string& text);

// One recomputation of the peaks dialog. typed[i] is peak i's field.
struct CalibrationPeakFit {
    bool valid = false;        // a line can be drawn (linear, a point accepted)
    float factor = 0.0f;       // r: calibrated units per channel (linear) or per scale unit (log)
    float lowest = 0.0f;       // value range of the drawing
    float highest = 0.0f;
    SInt32 accepted = 0;       // points taken
    std::vector<SInt32> refused;   // fields to empty (log: 0 or less), 0-based
    bool showNA = true;        // 'CorV' shows "n/a", else nothing
};
// Sets each peak's entered value (spare field) from typed, as the dialog does.
CalibrationPeakFit FitCalibrationPeaks(GParameter& parameter, std::vector<PeakInfoT>& peaks,
                                       const std::vector<std::optional<double>>& typed);

// The standard finishing the peaks dialog gives (kind 0, source name, scale
// kind); name still empty.
CalibrationStandard StandardFromPeaks(GParameter& parameter, float factor);

// The known points of the manual dialog; -1: not entered.
struct CalibrationKnownPoints {
    float knownChannel = -1.0f;
    float knownValue = -1.0f;
    float backgroundChannel = -1.0f;
    bool useBackground = false;
};
// The problem text shown under the fields, or an empty string.
std::string ManualCalibrationProblem(const CalibrationKnownPoints& points, bool logarithmic);
CalibrationStandard StandardFromKnownPoints(GParameter& parameter, const CalibrationKnownPoints& points);

// Names and stores the standard (the manager asks for the name) and gives
// the sample its calibrated parameter; the workspace is then modified.
// False when the naming was cancelled or the sample has no workspace.
bool StoreSampleCalibration(FSample& sample, CalibrationStandard& standard);
