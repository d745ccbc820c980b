/*
 * Computes a parameter's values as a scaled, weighted sum of other parameters, as described by a
 * tab-separated specification. ComputePCAParameter reloads the sample first, then
 * ComputeFromSpecification checks every field and source before it writes a value. A refusal
 * therefore leaves nothing half computed, and the caller fills the parameter with zeros.
 */
#include "Source/PCALDA/PCADialog.h"

#include "SClass/Strings/SString.h"
#include "SClass/Strings/StringUtilities.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Accepts a token only if strtod uses all of it, so "12x" fails. Errno is cleared first because
// strtod sets it on a range error but never resets it; written infinities and NaN are refused by
// the last test.
bool ParseNumber(const std::string& token, double& value)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(token.c_str(), &end);
    return errno == 0 && end == token.c_str() + token.size() && std::isfinite(value);
}

}  // namespace

namespace {

bool ComputeFromSpecification(FSample* sample, GParameter* parameter, const SString& specification)
{
    const std::vector<std::string> tokens = SplitAt(std::string_view(specification.Data(), static_cast<size_t>(specification.Length())), '\t');
    double version = 0, count = 0, offset = 0, scale = 0;
    if (tokens.size() < 4 || !ParseNumber(tokens[0], version) || version != 1.0 ||
        !ParseNumber(tokens[1], count) || !ParseNumber(tokens[2], offset) || !ParseNumber(tokens[3], scale))
        return false;
    // Each source takes two fields after the four leading ones, so a count of 2 needs at least 8
    // tokens.
    if (count < 1 || count != std::floor(count) || tokens.size() < 4 + 2 * static_cast<size_t>(count))
        return false;

    const size_t n = static_cast<size_t>(count);
    std::vector<GParameter*> sources(n);
    std::vector<double> coefficients(n);
    for (size_t j = 0; j < n; ++j) {
        const std::string& name = tokens[4 + 2 * j];
        SString sname(name.c_str(), static_cast<SInt32>(name.size()));
        sources[j] = sample->FindParmByName(sname, true);
        // A parameter computed from itself would read the values it writes.
        if (sources[j] == nullptr || sources[j] == parameter || !ParseNumber(tokens[5 + 2 * j], coefficients[j]))
            return false;
    }

    // The shortest array sets the limit, so no source is read and no target written past its end.
    SInt32 events = std::min(sample->GetNRows(), parameter->GetNumEvents());
    for (GParameter* source : sources)
        events = std::min(events, source->GetNumEvents());
    for (SInt32 e = 0; e < events; ++e) {
        double v = 0;
        for (size_t j = 0; j < n; ++j)
            v += coefficients[j] * static_cast<double>(sources[j]->Get4096(e));
        // The top of the range maps to 4096, one past the last value, so it is clamped to 4095;
        // the cast then drops the fraction.
        const double c = std::clamp((v - offset) * scale, 0.0, 4095.0);
        parameter->SetShort(e, static_cast<UInt16>(c));
    }
    return true;
}

}  // namespace

bool PCADialog::ComputePCAParameter(GParameter* parameter, SString& specification)
{
    FSample* sample = parameter != nullptr ? parameter->GetSample() : nullptr;
    if (sample == nullptr)
        return false;
    sample->Reload(true);
    if (ComputeFromSpecification(sample, parameter, specification))
        return true;
    // A fresh data array holds no defined values.
    for (SInt32 e = 0; e < parameter->GetNumEvents(); ++e)
        parameter->SetShort(e, 0);
    return false;
}
