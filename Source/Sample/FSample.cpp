/*
 * Keeps a sample's parameters and works out how their values are to be scaled. A parameter's place
 * in fParameters, plus one, is its number n in the file's keywords, so the order of the list
 * matters. Keyword lookups go through GetKeywordValue to the header and find nothing while there
 * is none. DisplayPreference and Get32BitConversionFactors combine those keywords with the
 * workspace's preferences, or the application's when there is no workspace.
 */
#include "Source/Sample/FSample.h"

#include "Source/FCSAndRelated/FFCSHeader.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/GParameter.h"
#include "Source/Workspace/FWorkspace.h"

#include <cmath>

FSample::FSample(FWorkspace* workspace) : fWorkspace(workspace) {}

FSample::~FSample()
{
    GParameter** p = fParameters.GetData();
    // The sample owns its parameters, so none may be listed twice or belong to another sample as
    // well.
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i) delete p[i];
}

void FSample::SetSampleID(SInt32 reserved, SInt32 batch, SInt32 sample)
{
    // Negative numbers wrap: -1 is stored as 4294967295.
    fSampleID.reservedID = static_cast<UInt32>(reserved);
    fSampleID.batchID = static_cast<UInt32>(batch);
    fSampleID.sampleID = static_cast<UInt32>(sample);
}

void FSample::AddParameter(GParameter* parameter, bool setSample)
{
    if (parameter == nullptr) return;
    // Added at the end, so the numbers of earlier parameters stay the same. The sample owns the
    // parameter whatever setSample says; the flag decides only whether the parameter is told of
    // its sample.
    fParameters.InsertItem(fParameters.GetCount(), parameter);
    if (setSample) parameter->SetSample(this);
}

GParameter* FSample::GetParm(SInt16 index, bool)
{
    // The index counts from 0, unlike the keyword numbers, which count from 1.
    if (index < 0 || index >= fParameters.GetCount()) return nullptr;
    return fParameters.GetData()[index];
}

SInt32 FSample::FindParmIndex(GParameter* parameter) const
{
    // Compares pointers, not names: an equal parameter of another sample gives -1.
    GParameter* const* p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i] == parameter) return i;
    return -1;
}

GParameter* FSample::FindParmByName(const SString& name, bool)
{
    // Two full passes, so an exact match late in the list wins over an earlier one that differs in
    // case. With "fsc-a" before "FSC-A", asking for "FSC-A" gives the second.
    GParameter** p = fParameters.GetData();
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i]->IsNamed(name)) return p[i];
    for (SInt32 i = 0; i < fParameters.GetCount(); ++i)
        if (p[i]->IsNamedNoCase(name)) return p[i];
    return nullptr;
}

bool FSample::GetKeywordValue(const SString& key, SString& value, bool noSort)
{
    value.Clear();
    if (fFCSHeader == nullptr) return false;
    return fFCSHeader->GetKeywordValue(key, value, noSort);
}

namespace {

// The first of the keys present, upper-cased; empty when none is.
SString FirstKeywordValue(FSample& sample, const char* const* keys, SInt32 n)
{
    SString value;
    // The order of the keys is their priority, and the list must end with a null pointer.
    for (const char* const* k = keys; *k != nullptr; ++k) {
        // '#' in the pattern stands for the parameter's number.
        const SString pattern(*k);
        // For "$P#D" and n = 3 the '#' is at 2; "$P", "3" and "D" join to "$P3D". Each pattern
        // needs a '#'.
        const SInt32 hash = pattern.Find('#');
        SString full, after;
        pattern.Substring(full, 0, hash);
        pattern.Substring(after, hash + 1);
        full.Append(n);
        full.Append(after);
        if (sample.GetKeywordValue(full, value, false)) {
            value.ToUpper();
            return value;
        }
    }
    value.Clear();
    return value;
}

}  // namespace

SInt16 FSample::DisplayPreference(GParameter* parameter)
{
    GenericPreferences* prefs = PrefObj(fWorkspace ? fWorkspace->WorkspacePreferences() : nullptr);
    // With this preference set, the file's keywords are not even read.
    if (prefs != nullptr && prefs->GetPreferenceSource(DT_IgnoreFileScaling)->DT_IgnoreFileScaling) return 0;
    const SInt32 index = FindParmIndex(parameter);
    if (index < 0) return 0;
    static const char* const kKeys[] = {"$P#D", "$P#DISPLAY", "P#DISPLAY", nullptr};
    SString value = FirstKeywordValue(*this, kKeys, index + 1);
    // Prefixes are enough because the value is already upper-cased: "LOG" also accepts
    // "Logarithmic,4,0.1".
    if (value.StartsWith("LIN")) return 1;
    if (value.StartsWith("LOG")) return 2;
    if (value.StartsWith("MANUAL")) {
        // For "MANUAL(4,1)" the bracket is at 6 and the length is 11, so 3 characters from 7 are
        // taken: "4,1". The last character is assumed to be the closing bracket. Without an
        // opening one, the amplifiers are set from an empty string.
        SInt32 open = value.Find('(');
        SString inner;
        if (open >= 0 && value.Length() > open + 1) value.Substring(inner, open + 1, value.Length() - open - 2);
        parameter->SetAmplifiers(inner);
        // Manual scaling counts as logarithmic. Note that this query has by now changed the
        // parameter.
        return 2;
    }
    return 0;
}

void FSample::Get32BitConversionFactors(const SString& name, float& gain, float& areaDecades,
                                        float& otherDecades, SInt16& shift, bool& manual,
                                        bool& roundedUp)
{
    GenericPreferences* prefs = PrefObj(fWorkspace ? fWorkspace->WorkspacePreferences() : nullptr);
    // Declared at function level because r may refer to it until the end.
    PreferencesRecord defaults;
    const PreferencesRecord& r = prefs ? *prefs->GetPreferenceSource(DT_32BitFirstChannel) : defaults;
    // All outputs get a value first, so an unknown parameter name still yields usable settings,
    // with a shift of 18.
    gain = static_cast<float>(r.DT_32BitFirstChannel);
    areaDecades = r.DT_32BitAreaDecades;
    otherDecades = r.DT_32BitOtherDecades;
    shift = 18;
    manual = false;
    roundedUp = false;
    GParameter* parameter = FindParmByName(name, false);
    const SInt32 index = parameter ? FindParmIndex(parameter) : -1;
    if (index >= 0) {
        const SInt32 n = index + 1;
        SString key("$P"), rangeText;
        key.Append(n);
        key.Append("R");
        bool found = false;
        // For time, a key such as "QY_$P3R" takes precedence over the plain "$P3R".
        if (SParameter::IsTime(name)) {
            SString qyKey("QY_");
            qyKey.Append(key);
            found = GetKeywordValue(qyKey, rangeText, false);
        }
        if (!found) found = GetKeywordValue(key, rangeText, false);
        double real = 0;
        if (found && rangeText.CopyTo(real) == 1) {
            // Tested before the cast below, since a range such as 4294967296 does not fit in 32
            // bits. A range below 1 or not readable as a number leaves the shift at 18.
            if (real > 4000000000.0) {
                shift = 32;
            } else if (real >= 1) {
                const UInt32 R = static_cast<UInt32>(real);
                // The shift is the smallest power of two that holds the range. 262144 gives
                // exactly 18; 1000 gives 9, and as 1000 > 512 it becomes 10 with roundedUp set.
                shift = static_cast<SInt16>(std::floor(std::log2(static_cast<double>(R))));
                if (static_cast<UInt64>(R) > (UInt64{1} << shift)) {
                    ++shift;
                    roundedUp = true;
                }
            }
        }
        if (r.DT_32BitLogScaleTopEnd) {
            const float d = GParameter::IsPulseArea(name) ? areaDecades : otherDecades;
            // Places the top of the range the chosen decades, plus the offset, above the gain:
            // shift 18, 4 decades and offset 0 give 262144 / 10000 = 26.2144.
            gain = static_cast<float>(std::ldexp(1.0, shift) * std::pow(10.0, -(d + r.DT_32BitTopDecadeOffset)));
        }
        // Searched in the reverse of DisplayPreference's order, so if a file's keywords disagree
        // the two may go by different ones.
        static const char* const kKeys[] = {"P#DISPLAY", "$P#DISPLAY", "$P#D", nullptr};
        manual = FirstKeywordValue(*this, kKeys, n).StartsWith("MANUAL");
    }
    SString cyt;
    if (GetKeywordValue(SString("$CYT"), cyt, false)) {
        cyt.ToUpper();
        // Comes last because it overrides the gain and decades set above. Shift 31 means a range
        // above 2^30 and up to 2^31; the decades become log10(2^31), about 9.33, so with gain 1
        // the scale spans the whole range.
        if (cyt.StartsWith("YETI") && shift == 31) {
            gain = 1.0f;
            areaDecades = otherDecades = static_cast<float>(std::log10(std::ldexp(1.0, 31)));
        }
    }
}
