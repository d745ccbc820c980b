// The coefficient specification of PCA and LDA parameters, and their values
// recomputed from it over every event of a sample.
#include "Source/Data/Platforms/DerivedParameters/PCASpec.h"

#include "Platform/Framework/LListener.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/StringUtilities.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

bool PCASpecNumber(const std::string& token, double& value)
{
    if (token.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(token.c_str(), &end);
    return errno == 0 && end == token.c_str() + token.size() && std::isfinite(value);
}

// The samples told already that a parameter of theirs could not be
// computed; a sample leaves the set when it goes.
class PCASpecReports : public LListener {
public:
    // True the first time for a sample.
    bool FirstFor(FSample* sample)
    {
        if (!fTold.insert(static_cast<LBroadcaster*>(sample)).second) return false;
        sample->AddListener(this);
        return true;
    }
    void ListenToMessage(MessageT message, void* param) override
    {
        if (message == msg_BroadcasterDied) fTold.erase(static_cast<LBroadcaster*>(param));
    }

private:
    std::set<LBroadcaster*> fTold;
};

PCASpecReports& PCASpecReported()
{
    static PCASpecReports* sReports = new PCASpecReports;   // outlives every sample
    return *sReports;
}

// channel = (sum of c[j] x 4096-channel[j] - offset) x scale, in 0..4095,
// over blocks so the inner loops run down one column at a time. The sum
// runs over j in order, as a plain loop would.
void PCASpecProject(const std::vector<const UInt16*>& columns, const std::vector<SInt16>& shifts,
                    const std::vector<double>& coefficients, double offset, double scale, UInt16 mask,
                    SInt32 events, UInt16* out)
{
    constexpr SInt32 kBlock = 1024;
    double sums[kBlock];
    const size_t n = columns.size();
    for (SInt32 first = 0; first < events; first += kBlock) {
        const SInt32 count = std::min(kBlock, events - first);
        std::fill(sums, sums + count, 0.0);
        for (size_t j = 0; j < n; ++j) {
            const UInt16* column = columns[j] + first;
            const double c = coefficients[j];
            const SInt16 shift = shifts[j];
            if (shift >= 0)
                for (SInt32 i = 0; i < count; ++i) sums[i] += c * double(UInt16(column[i] >> shift));
            else
                for (SInt32 i = 0; i < count; ++i) sums[i] += c * double(UInt16(UInt32(column[i]) << -shift));
        }
        for (SInt32 i = 0; i < count; ++i) {
            const double v = std::clamp((sums[i] - offset) * scale, 0.0, 4095.0);
            out[first + i] = UInt16(UInt16(v) & mask);
        }
    }
}

bool PCASpecCompute(FSample* sample, GParameter* parameter, const SString& text)
{
    PCAParameterSpec spec;
    if (!ReadPCAParameterSpec(text, spec)) return false;
    const size_t n = spec.names.size();
    std::vector<const UInt16*> columns(n);
    std::vector<SInt16> shifts(n);
    SInt32 events = std::min(sample->GetNRows(), parameter->GetNumEvents());
    for (size_t j = 0; j < n; ++j) {
        GParameter* source = sample->FindParmByName(spec.names[j], true);
        // A parameter computed from itself would read the values it writes.
        if (source == nullptr || source == parameter || source->GetDataPtr() == nullptr) return false;
        columns[j] = source->GetDataPtr();
        shifts[j] = source->Get4096Shift();
        events = std::min(events, source->GetNumEvents());
    }
    UInt16* out = parameter->GetDataPtr();
    if (out == nullptr) return false;
    PCASpecProject(columns, shifts, spec.coefficients, spec.offset, double(spec.scale), parameter->GetChannelMask(),
                   std::max(events, 0), out);
    return true;
}

}  // namespace

void WritePCAParameterSpec(const SStringArray& names, const std::vector<double>& coefficients, double offset,
                           float scale, SString& out)
{
    const SInt32 n = names.GetCount();
    out.Assign("1\t");
    out.Append(n);
    out.Append('\t');
    out.Append(offset, 16);
    out.Append('\t');
    // Enough figures that the float reads back the same: the population's
    // largest projection then reaches the top channel.
    out.Append(scale, 9);
    out.Append('\t');
    for (SInt32 j = 0; j < n; ++j) {
        out.Append(*names[j]);
        out.Append('\t');
        out.Append(j < SInt32(coefficients.size()) ? coefficients[size_t(j)] : 0.0, 16);
        out.Append('\t');
    }
}

bool ReadPCAParameterSpec(const SString& text, PCAParameterSpec& out)
{
    std::vector<std::string> tokens = SplitAt(std::string_view(text.Data(), size_t(text.Length())), '\t');
    // Every field ends in a tab: the piece after the last one is empty.
    if (!tokens.empty() && tokens.back().empty()) tokens.pop_back();
    double version = 0, count = 0, offset = 0, scale = 0;
    if (tokens.size() < 4 || !PCASpecNumber(tokens[0], version) || version != 1.0 ||
        !PCASpecNumber(tokens[1], count) || !PCASpecNumber(tokens[2], offset) || !PCASpecNumber(tokens[3], scale))
        return false;
    if (count < 1 || count != std::floor(count) || count > 1.0e6 || tokens.size() != 4 + 2 * size_t(count))
        return false;
    const size_t n = size_t(count);
    out = PCAParameterSpec{};
    out.offset = offset;
    out.scale = float(scale);
    if (!std::isfinite(out.scale)) return false;
    for (size_t j = 0; j < n; ++j) {
        const std::string& name = tokens[4 + 2 * j];
        const std::string& number = tokens[5 + 2 * j];
        double c = 0;
        if (name.empty() || !PCASpecNumber(number, c)) return false;
        out.names.emplace_back(name.c_str(), SInt32(name.size()));
        out.coefficients.push_back(c);
        out.coefficientTexts.emplace_back(number.c_str(), SInt32(number.size()));
    }
    return true;
}

float PCASpecScale(double lowest, double highest)
{
    const double range = highest - lowest;
    if (!(range > 0.0) || !std::isfinite(range)) return 1.0f;
    const float scale = float(4096.0 / range);
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

bool ComputePCAParameter(GParameter* parameter, const SString& specification)
{
    FSample* sample = parameter != nullptr ? parameter->GetSample() : nullptr;
    if (sample == nullptr) return false;
    sample->Reload(true);
    if (PCASpecCompute(sample, parameter, specification)) return true;
    // A fresh data array holds no defined values.
    for (SInt32 e = 0; e < parameter->GetNumEvents(); ++e) parameter->SetShort(e, 0);
    if (PCASpecReported().FirstFor(sample)) {
        SString text("The parameter \"");
        text.Append(parameter->Name());
        text.Append("\" cannot be computed: its coefficients do not read, or name a parameter this sample "
                    "does not have. Its values are set to 0.");
        NotifyPlainText(text);
    }
    return false;
}
