#pragma once
// The coefficient specification of PCA and LDA parameters and their values
// recomputed from it. Free of the tool windows: a sample recomputes its
// derived parameters from the specification alone.
//
// One line: "1", count, offset, scale, then count pairs of parameter name
// and coefficient, every field followed by a tab. A parameter's channel is
// (sum of coefficient x 4096-channel of the named parameter - offset) x
// scale, limited to 0..4095.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"

#include <vector>

class GParameter;
class SStringArray;

struct PCAParameterSpec {
    double offset = 0.0;
    float scale = 1.0f;
    std::vector<SString> names;
    std::vector<double> coefficients;
    // The coefficients' texts as stored, for copies of a series.
    std::vector<SString> coefficientTexts;
};

// The text of a specification of names.GetCount() coefficients.
void WritePCAParameterSpec(const SStringArray& names, const std::vector<double>& coefficients, double offset,
                           float scale, SString& out);
// Reads version 1 with as many pairs as its count says, numbers that read
// whole and are finite, and no empty name; false otherwise (out is then
// unspecified).
bool ReadPCAParameterSpec(const SString& text, PCAParameterSpec& out);
// Channels per projection unit that spread lowest..highest over 4096
// channels; 1 when every projection is the same.
float PCASpecScale(double lowest, double highest);

// Recomputes every event of the parameter's sample from the specification.
// A specification that does not read, or names a parameter the sample
// lacks, gives channel 0 for every event, is reported once per sample, and
// answers false.
bool ComputePCAParameter(GParameter* parameter, const SString& specification);
