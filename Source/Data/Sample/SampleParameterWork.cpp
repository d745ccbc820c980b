// The samples' answers to what a parameter asks of its sample, and the work
// on a parameter that reads or writes the sample's keywords: its set-up as
// read and its keywords in an exported file.
#include "Source/Data/Parameters/ParameterSampleWork.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/ParameterKinds.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FLookupTableMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/ParmKeywordMemo.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

// Named (not in an unnamed namespace): the parameter lets it at its fields.
class SampleParameterWork : public IParameterSampleWork {
public:
    SInt32 EventCount(FSample& sample) override { return sample.GetNRows(); }
    GenericPreferences* SamplePreferences(FSample& sample) override { return sample.SamplePreferences(); }
    GenericPreferences* WorkspacePreferences(FSample& sample) override
    {
        ISampleWorkspace* ws = sample.GetWorkspaceHost();
        return ws != nullptr ? ws->WorkspacePreferences() : nullptr;
    }
    UInt32 WorkspaceTime(FSample& sample) override
    {
        ISampleWorkspace* ws = sample.GetWorkspaceHost();
        return ws != nullptr ? ws->GetCreationTime() : 0;
    }
    SLockableObject* Lockable(FSample& sample) override { return &sample; }
    GParameter* FindParameter(FSample& sample, const SString& name) override
    {
        return sample.FindParmByName(name, false);
    }
    bool CustomTable(FSample& sample, SInt32 range, SInt32 table, double*& values, SInt32& stride,
                     UInt64& serial) override
    {
        ISampleWorkspace* ws = sample.GetWorkspaceHost();
        return ws != nullptr && ws->LookupTables()->GetLookupTable(range, table, values, stride, serial);
    }
    SInt16 DisplayPreference(FSample& sample, GParameter& parameter) override
    {
        return sample.DisplayPreference(&parameter);
    }
    UInt32 LogConversionFlags(FSample& sample) override { return sample.GetLogParameterConversionFlag(); }
    bool StatedRange(FSample& sample, GParameter& parameter, double& range) override
    {
        return sample.StatedParmRange(parameter.Name(), range);
    }

    void ReconfigureAttributes(GParameter& p, bool customTransform, bool adjustGain, SInt32 matrixIndex) override;
    void CreateFCSInfo(GParameter& p, char delimiter, SInt16 n, SString& text, bool floatOutput,
                       FSample* sample) override;

private:
    // Wide data on the default biexponential transform of the preferences;
    // false when the preferences or the missing workspace do not allow it.
    static bool UseDefaultBiexponential(GParameter& p, SInt32 matrixIndex);
    // Narrow data whose file gives their scale as a table of scale values
    // (the program's own display keyword "TABLE=(...)", which it writes for
    // a table scale in channel output): that table, kept by the workspace.
    static bool UseWrittenTable(GParameter& p, SInt32 matrixIndex, ParmKeywordMemo* keywords);
};

template <>
IParameterSampleWork& ServiceSlot<IParameterSampleWork>::Default()
{
    static SampleParameterWork sDefault;
    return sDefault;
}

void SampleParameterWork::ReconfigureAttributes(GParameter& p, bool customTransform, bool adjustGain, SInt32 matrixIndex)
{
    if (p.fKind != kParmMeasured) return;
    AssertMsg_(p.fSample != nullptr, "fSample");
    // The display choice, the factors, the written table and the default
    // transform read the same keywords of this parameter.
    ParmKeywordMemo keywords(p.fSample, &p);
    p.fPulseKind = p.IsPulseArea(p.fName) ? 1 : 2;
    p.fLogConversion = p.ConvertFCSToLog(customTransform) ? 1 : 2;
    bool keepScale = false, rangeFromShift = false;
    // A manual display scale matters only to wide data shown on a log scale.
    const bool askManual = p.fDataLength > 16 && p.fLogConversion == 1;
    p.fSample->Get32BitConversionFactors(p.fName, p.f32BitOffset, p.f32BitAreaDecades, p.f32BitOtherDecades,
                                       p.f32BitShift, askManual ? &keepScale : nullptr, rangeFromShift);
    if (rangeFromShift)
        p.SetDataRange(p.f32BitShift >= 32 ? 0xFFFFFFFFu : static_cast<UInt32>(UInt64{1} << std::max<SInt16>(p.f32BitShift, 0)));
    if (p.fDataLength <= 16) {
        UseWrittenTable(p, matrixIndex, &keywords);
        return;
    }
    // Reals the program wrote on a table of its own: converted on it.
    if (UseWrittenTable(p, matrixIndex, &keywords)) {
        p.fLogConversion = 1;
        return;
    }

    if (p.fLogConversion == 1) {
        if (keepScale) {
            // A manual linear scale sets its own channel count, which the
            // range rounded above may have changed.
            if (!p.fLog) p.fSample->DisplayPreference(&p);
            p.CreatePCETable(nullptr, 1);
            return;
        }
        if (customTransform && UseDefaultBiexponential(p, matrixIndex))
            return;
        const bool saved = gUseExactLogConversions;
        gUseExactLogConversions = true;
        const float decades = p.fPulseKind == 1 ? p.f32BitAreaDecades : p.f32BitOtherDecades;
        p.SetAxisValues(1, p.f32BitOffset, decades, kDefaultLogRange);
        p.CreatePCETable(nullptr, 1);
        gUseExactLogConversions = saved;
        return;
    }

    const bool time = p.IsTime();
    const UInt32 checked = p.fFull32 ? 0x40000000u : p.GetDataRange(true);
    p.SetDataRange(std::min<UInt32>(checked, static_cast<UInt32>(time ? kDefaultTimeRange : kDefaultLinearRange)));
    p.f32BitShift = static_cast<SInt16>(
        std::max<SInt32>(p.f32BitShift - (time ? kDefaultTimeBits : kDefaultLinearBits) - p.f32BitDataCut, 0));
    if (adjustGain) p.GainFollowsShift();
}

bool SampleParameterWork::UseDefaultBiexponential(GParameter& p, SInt32 matrixIndex)
{
    ISampleWorkspace* workspace = p.fSample->GetWorkspaceHost();
    if (workspace == nullptr) return false;
    auto pref = [](UInt32 id) -> const PreferencesRecord& { return PreferenceOrFactory(nullptr, id); };
    if (p.fPulseKind != 1 && !pref(DT_TransformAllPararameters).DT_TransformAllPararameters) return false;
    if (!pref(DT_32BitFPUseCustom).DT_32BitFPUseCustom) return false;
    const float decades = pref(DT_32BitCustomDecades).DT_32BitCustomDecades;
    const float extra = pref(DT_32BitCustomExtra).DT_32BitCustomExtra;
    float width = pref(DT_32BitCustomWidth).DT_32BitCustomWidth;
    SStringSt name;
    p.fSample->GetUncompTransformMatrix(&p, matrixIndex, name);
    SInt32 index = workspace->LookupTables()->GetCalibrationTableIndex(name);
    if (index <= 0) {
        if (name.IsEqual(kInputTransformGain1Offset1BigWidth)) width = -1000;
        double topChannel = static_cast<double>(p.fRange);
        if (p.fCalibrationTable == 0) {
            SInt16 i = p.fSample->FindParmIndex(&p);
            if (i < 0) i = static_cast<SInt16>(matrixIndex);
            if (i < 0) AssertionFailed("idx >= 0", __FILE__, __LINE__);
            SString keyword("$P"), value;
            keyword.Append(SInt32(i + 1));
            keyword.Append("R");
            double read = 0.0;
            if (p.fSample->GetKeywordValue(keyword, value, false) && value.CopyTo(read) == 1) topChannel = read;
            const float rangeOverride = pref(DT_ParameterRangeOverride).DT_ParameterRangeOverride;
            if (rangeOverride > 0) topChannel = rangeOverride;
        }
        // A range keyword that is no usable channel count (negative, zero,
        // not a number) would make a table running downwards.
        if (!(topChannel >= 1.0)) topChannel = static_cast<double>(std::max<UInt32>(p.fRange, 1));
        const double top = p.ChannelToScale(static_cast<SInt32>(std::min(topChannel, 2147483647.0)), false, false);
        index = FSample::CreateDefaultTransformation(workspace, kDefaultLogRange, static_cast<float>(top), extra,
                                                     width, decades, 1, name);
    }
    p.SetAxisValues(1, 1.0, decades, kDefaultLogRange);
    // The plain log table SetAxisValues may have made must give way, or the
    // custom one would never be built.
    p.DeletePCETable(false);
    p.fCalibrationTable = static_cast<SInt16>(index);
    p.CreatePCETable(nullptr, 1);
    return true;
}

namespace {

// The numbers of a written table, "TABLE=(decades,offset,step;v0,v1,...)",
// with one value for every step-th channel and one for the range; false for
// anything else, values that fall, or no decades.
bool ParseWrittenTable(const SString& text, UInt32 range, float& decades, double& offset,
                       std::vector<float>& pairs)
{
    static const char kHead[] = "TABLE=(";
    const SInt32 head = static_cast<SInt32>(sizeof kHead) - 1;
    if (range < 1 || range > 0x7FFFFFFFu || text.Length() < head + 2 || !text.StartsWith(kHead) ||
        text.Data()[text.Length() - 1] != ')')
        return false;
    const char* p = text.Data() + head;
    const char* end = text.Data() + text.Length() - 1;
    auto number = [&](double& v, char after) {
        while (p < end && *p == ' ') ++p;
        const auto [stop, error] = std::from_chars(p, end, v);
        if (error != std::errc() || !std::isfinite(v)) return false;
        p = stop;
        if (after == 0) return p == end;
        if (p == end || *p != after) return false;
        ++p;
        return true;
    };
    double d = 0.0, o = 0.0, stepValue = 0.0;
    // A table serves a log scale only.
    if (!number(d, ',') || !number(o, ',') || !number(stepValue, ';') || !(d > 0.0)) return false;
    if (!(stepValue >= 1.0 && stepValue <= range) || stepValue != std::floor(stepValue)) return false;
    const UInt64 step = static_cast<UInt64>(stepValue);
    const UInt64 count = (UInt64{range} + step - 1) / step + 1;
    pairs.clear();
    pairs.reserve(static_cast<size_t>(2 * count));
    double previous = -HUGE_VAL;
    for (UInt64 k = 0; k < count; ++k) {
        double v = 0.0;
        if (!number(v, k + 1 < count ? ',' : 0) || v < previous) return false;
        previous = v;
        pairs.push_back(static_cast<float>(std::min<UInt64>(k * step, range)));
        pairs.push_back(static_cast<float>(v));
    }
    decades = static_cast<float>(d);
    offset = o;
    return true;
}

}  // namespace

bool SampleParameterWork::UseWrittenTable(GParameter& p, SInt32 matrixIndex, ParmKeywordMemo* keywords)
{
    ISampleWorkspace* workspace = p.fSample->GetWorkspaceHost();
    if (workspace == nullptr) return false;
    SInt32 i = p.fSample->FindParmIndex(&p);
    if (i < 0) i = matrixIndex;
    if (i < 0) return false;
    // Every parameter of every read asks: answered from the pass's memo or
    // the sample's table of parameter keywords, the value copied only when
    // it is a table.
    SString scratch;
    const char* text = nullptr;
    SInt32 length = 0;
    static const char kHead[] = "TABLE=(";
    if (!ParmKeywordMemo::GetText(*p.fSample, keywords, i + 1, ParmKeywordMemo::kDisplayBare, scratch, text, length) ||
        text == nullptr || length < static_cast<SInt32>(sizeof kHead) - 1 ||
        std::memcmp(text, kHead, sizeof kHead - 1) != 0)
        return false;
    const SString value(text, length);
    float decades = 0.0f;
    double offset = 0.0;
    std::vector<float> pairs;
    if (!ParseWrittenTable(value, p.GetDataRange(true), decades, offset, pairs)) return false;
    // One table per scale: a file read again, or another file with the same
    // scale, takes the table it made before; a table of the same name that
    // differs is left alone.
    FLookupTableMgr* tables = workspace->LookupTables();
    SString name("FileScale ");
    name.Append(p.fName);
    SInt32 index = 0;
    for (SInt32 tries = 0; tries < 1000 && index == 0; ++tries) {
        const SInt32 found = tables->GetCalibrationTableIndex(name);
        if (found == 0) {
            StHandleBlock block(Size(pairs.size() * sizeof(float)));
            Handle h = block.Get();
            ThrowIfNil_(h);
            std::memcpy(*h, pairs.data(), pairs.size() * sizeof(float));
            index = tables->AddCalibrationTable(name, reinterpret_cast<float**>(h));
        } else if (const std::vector<float>* have = tables->GetTableFloats(found); have != nullptr && *have == pairs) {
            index = found;
        } else {
            name.IncrementName();
        }
    }
    if (index <= 0) return false;
    p.SetLogDecadesOffset(decades, offset, false);
    p.SetCalibrationTable(index, static_cast<float>(p.fLogOffset), p.fDecades);
    return true;
}

namespace {

// The integer part of a real parameter's top scale value, kept to what a
// 32-bit range can hold: a wide or custom scale may reach past 2^31, and a
// range below 1 would give the reader no channels.
SInt32 FloatRangeValue(double top)
{
    if (!(top >= 1.0)) return 1;
    return static_cast<SInt32>(std::min(std::trunc(top), 2147483647.0));
}

// The range the data file stated for a measured parameter (for a
// compensated one, that of the parameter it was computed from); 0 when there
// is none. A reader of real data builds the channel scale from this value,
// so a file written with it shows the same scale as the file it came from.
double StatedFloatRange(GParameter* p, FSample* s)
{
    // An integer file's range counts its integers, not the values of the
    // scale it gave them (reals of one are written when no standard keyword
    // describes its channels): its scale is written out as for no range.
    if (s == nullptr || !s->DataTypeIsFloatingPoint()) return 0.0;
    if (p->IsCompensated()) p = s->UncompensatedEquivalent(p);
    if (p == nullptr || p->GetKind() != kParmMeasured) return 0.0;
    const SInt32 index = s->FindParmIndex(p);
    if (index < 0) return 0.0;
    SString key("$P"), value;
    key.Append(index + 1);
    key.Append('R');
    double stated = 0.0;
    if (!s->GetKeywordValue(key, value, false) || value.CopyTo(stated) != 1) return 0.0;
    return stated >= 1.0 && stated < 4294967296.0 ? stated : 0.0;
}

// Whether the source kept the parameter's scale as set by hand, as its
// reader decided it.
bool ScaledByHand(GParameter* p, FSample* s)
{
    if (s == nullptr) return false;
    if (p->IsCompensated()) p = s->UncompensatedEquivalent(p);
    const SInt32 index = p != nullptr ? s->FindParmIndex(p) : -1;
    if (index < 0) return false;
    SString scratch;
    return ParmKeywordMemo::AsksManualScale(*s, nullptr, index + 1, scratch);
}

// The linear scale the program's reader makes of a real parameter from the
// range it is written with ($PnG 1): the range rounded up to a power of two,
// at most kDefaultLinearRange channels of 2^shift units each.
void RealLinearScaleAsRead(double rangeText, UInt32& range, double& gain)
{
    const SInt32 shift = StatedRangeBits(rangeText);
    range = static_cast<UInt32>(std::min<UInt64>(UInt64{1} << shift, static_cast<UInt64>(kDefaultLinearRange)));
    gain = std::ldexp(1.0, -std::max<SInt32>(shift - kDefaultLinearBits, 0));
}

// The step between the channels a written table gives: every channel up to
// 4096 of them, as the workspace's tables keep them.
SInt32 WrittenTableStep(UInt32 range)
{
    return range > 4096 ? static_cast<SInt32>(range >> 12) : 1;
}

}  // namespace

void SampleParameterWork::CreateFCSInfo(GParameter& p, char delimiter, SInt16 n, SString& text, bool floatOutput,
                                        FSample* sample)
{
    const char d[2] = {delimiter, 0};
    auto key = [&](const char* suffix) {
        text.Append("$P");
        text.Append(static_cast<SInt32>(n));
        text.Append(suffix);
        text.Append(d);
    };
    auto quoted = [&](const SString& value, bool blankWhenEmpty = true) {
        if (value.IsEmpty() && blankWhenEmpty) {
            text.Append(" ");
        } else {
            SString q(value);
            q.QuoteSelf(delimiter);
            text.Append(q);
        }
        text.Append(d);
    };
    key("N");
    quoted(p.fName);
    // A blank stain would read as a stain named " ".
    if (!p.fStain.IsBlank()) {
        key("S");
        quoted(p.fStain);
    }
    key("B");
    text.Append(floatOutput ? "32" : "16");
    text.Append(d);
    // Real output: a reader builds the channel scale again from $PnR and the
    // display keyword. A parameter whose file stated a range gets that range,
    // so the same scale comes back; a log one without (derived and the like)
    // gets its scale written out, over its own channel range, when its values
    // stay below that range or are an integer file's (whose range, of its
    // integers, no reader of reals would turn into the same scale).
    const double top = p.ChannelToScaleF(static_cast<float>(p.fRange));
    FSample* source = sample != nullptr ? sample : p.fSample;
    const double stated = floatOutput && !p.IsTime() ? StatedFloatRange(&p, source) : 0.0;
    const bool custom = p.HasCustomLookup();
    const bool ofIntegers = source != nullptr && !source->DataTypeIsFloatingPoint();
    const bool manualLog = floatOutput && p.fLog && !p.IsTime() && stated <= 0.0 && p.fLogOffset > 0.0 &&
                           (top <= static_cast<double>(p.fRange) || ofIntegers) && !custom;
    // A linear one without a stated range that the range written would not
    // give back (channels finer than whole units, or another count of them)
    // goes the same way, with its channel count: read from the range alone,
    // its values would land on other channels.
    const bool scalable = floatOutput && !p.IsTime() && !custom && p.fRange >= 1 && top > 0.0 && std::isfinite(top);
    bool manualLinear = false;
    if (scalable && !p.fLog && stated <= 0.0) {
        UInt32 rangeBack = 0;
        double gainBack = 0.0;
        RealLinearScaleAsRead(static_cast<double>(FloatRangeValue(top)), rangeBack, gainBack);
        manualLinear = rangeBack != p.fRange || std::fabs(gainBack - p.fGain) > 1e-6 * p.fGain;
    }
    // A stated range gives the scale back as it gave it the source (the same
    // values, read the same way), unless the source was scaled by hand (an
    // export of such an export): that manual scale is kept, as a standard
    // $PnD would override it.
    const bool keptManual = scalable && stated > 0.0 && !manualLog && !manualLinear &&
                            ScaledByHand(&p, sample != nullptr ? sample : p.fSample);
    const bool manual = manualLog || manualLinear || keptManual;
    // Channel output of a table scale (biexponential, calibration): no
    // standard keyword describes one, and $PnE would call it a plain log
    // scale. The channels are written as what they are, channel numbers on
    // a linear scale, and the table in the program's own display keyword.
    // Real output of one whose file stated no range (an integer file's, a
    // derived one) carries its table the same way, over its channels: no
    // range would give it back.
    const bool table = custom && p.fLog && p.fRange >= 1 && (!floatOutput || (stated <= 0.0 && !p.IsTime()));   // tables serve log scales only
    key("R");
    if (!floatOutput || p.IsTime() || manualLog || table)
        text.Append(static_cast<UInt32>(std::max<UInt32>(p.fRange, 1)));   // time goes as its ticks
    else if (stated > 0.0)
        text.Append(static_cast<UInt32>(stated));
    else
        text.Append(FloatRangeValue(top));
    text.Append(d);
    // Readers divide a linear integer value by $PnG: the gain that turns the
    // channels written into this parameter's values. Real values are written
    // as they are, a log scale is given by $PnE, and time by $TIMESTEP.
    key("G");
    if (floatOutput || p.fLog || p.IsTime() || table)
        text.Append("1");
    else
        text.Append(p.fGain, 0);
    text.Append(d);
    key("E");
    if (floatOutput || !p.fLog || table) {
        text.Append("0, 0");
    } else {
        text.Append(p.fDecades, 0);
        text.Append(", ");
        text.Append(static_cast<float>(p.fLogOffset), 0);
    }
    text.Append(d);
    if (floatOutput && !manual && !table) {
        // Without it the reader would choose log or linear again by name.
        key("D");
        if (p.fLog) {
            text.Append("Logarithmic,");
            text.Append(p.fDecades, 0);
            text.Append(",");
            text.Append(static_cast<float>(p.fLogOffset), 0);
        } else {
            text.Append("Linear,0,");
            text.Append(FloatRangeValue(top));
        }
        text.Append(d);
    }

    FSample* s = sample != nullptr ? sample : p.fSample;
    FFCSHeader* header = s != nullptr ? s->GetFCSHeader() : nullptr;
    const SInt32 index = header != nullptr ? s->FindParmIndex(&p) : -1;
    // The file's own keywords of this parameter ("P1DISPLAY", "#P1HI"),
    // renumbered as written: under the number the source gave them they
    // would describe another parameter.
    for (const char* lead : {"P", "#P"}) {
        if (index < 0) break;
        SString prefix(lead);
        prefix.Append(index + 1);
        for (SInt32 i = 1; i <= static_cast<SInt32>(header->GetCount()); ++i) {
            SString k, v;
            header->GetKeywordValueByIndex(i, k, v);
            if (!k.StartsWith(static_cast<const char*>(prefix)) || k.Length() <= prefix.Length()) continue;
            const char next = k.Data()[prefix.Length()];
            if (std::strchr("0123456789+-", next) != nullptr) continue;
            SString rest;
            k.Substring(rest, prefix.Length());
            SString upper(rest);
            upper.ToUpper();
            if ((manual || table) && lead[0] == 'P' && upper.IsEqual(SString("DISPLAY"))) continue;   // written below
            if (v.IsBlank()) continue;   // says nothing, and FCS 3.1 allows no blank value
            text.Append(lead);
            text.Append(static_cast<SInt32>(n));
            quoted(rest, false);   // a delimiter inside a copied key or value must not end it
            quoted(v);   // an empty value would read as an escaped delimiter
        }
    }
    if (!manual && !table) return;
    text.Append("P");
    text.Append(static_cast<SInt32>(n));
    text.Append("DISPLAY");
    text.Append(d);
    SString display;
    if (manualLog || (keptManual && p.fLog)) {
        display.Append("MANUAL_LOG=(");
        display.Append(static_cast<double>(p.fDecades), 9);
        display.Append(",");
        display.Append(p.fLogOffset, 9);
    } else if (manual) {
        // Its channels from 0 up to the top value, and how many there are.
        display.Append("MANUAL_LINEAR=(0,");
        display.Append(top, 9);
        display.Append(",");
        display.Append(static_cast<UInt32>(p.fRange));
    } else {
        // The decades and offset, the step between the channels given, then
        // the scale values of channels 0, step, 2 x step, ... and the range.
        const SInt32 step = WrittenTableStep(p.fRange);
        display.Append("TABLE=(");
        display.Append(static_cast<double>(p.fDecades), 9);
        display.Append(",");
        display.Append(p.fLogOffset, 9);
        display.Append(",");
        display.Append(step);
        SInt64 c = 0;
        for (bool last = false; !last; c += step) {
            last = c >= static_cast<SInt64>(p.fRange);
            if (last) c = p.fRange;
            display.Append(c == 0 ? ";" : ",");
            display.Append(p.ChannelToScale(static_cast<SInt32>(c), false, false), 9);
        }
    }
    display.Append(")");
    quoted(display);
}
