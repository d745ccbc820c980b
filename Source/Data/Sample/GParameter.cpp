#include "Source/Data/Sample/GParameter.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FLookupTableMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/ParmKeywordMemo.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

const char* const kQyntelFSNames[] = {"FS", "FSC", "FORSC", "FORWARD", ""};
const char* const kQyntelSSNames[] = {"SS", "SSC", "ORTHSC", "OBTSC", "90D", "SIDE", "BSC", ""};
const char* const kQyntelOtherParmNames[] = {"TIME", "EVENT", "PULSE", "TSNE", "PCA", "LDA", ""};
SString sQCParmName("QY Sample QC");

namespace {

const char kGParameterFile[] = "Source/Data/Sample/GParameter";

// Time, event number and the other kinds that are neither scatter nor
// fluorescence.
bool IsNeitherScatterNorFluorescence(const SString& name)
{
    return SParameter::IsTime(name) || SParameter::IsEventNumber(name) || GParameter::IsNonScatterNonFluorParm(name);
}

Handle NewEmptyBlob()
{
    Handle h = SMemoryManager::MyNewHandle(0);
    ThrowIfNil_(h);
    return h;
}

}  // namespace

// ---- creation ----

void GParameter::InitGParameter()
{
    fName.Clear();
    fStain.Clear();
    fDataLength = 0;
    fRange = 0;
    fNumEvents = 0;
    fKind = 0;
    fLog = 0;
    fLogOffset = 0.0;
    fDecades = 0.0f;
    fCalibrationTable = 0;
    fHasPCETable = 0;
    fPCEIndex = 0;
    fPulseKind = 0;
    fLogConversion = 0;
    fFull32 = 0;
    f32BitDataCut = 0;
    fMonotonicChecked = 0;
    fGain = 1.0f;
    fFileGain = -1.0f;
    fDither = 1;
    fData = nullptr;
}

Handle GParameter::GetBlobHandle() const
{
    if (fBlob == nullptr) fBlob = NewEmptyBlob();
    return fBlob;
}

GParameter::GParameter(FSample* sample)
{
    InitGParameter();
    SetSample(sample);
}

GParameter::GParameter(ParameterInfo& info, FSample* sample)
{
    InitGParameter();
    fSample = sample;
    fDataLength = static_cast<SInt16>(info.bits);
    fRange = static_cast<UInt32>(info.range);
    SetName(SString(info.name));
    SetStain(info.stain);
    fLogOffset = info.logOffset;
    fDecades = info.decades;
    fLog = info.log != 0 ? 1 : 0;
    if (fLog)
        fGain = 1.0f;
    else
        SetGain(info.gain);
    if (sample != nullptr) fNumEvents = sample->GetNRows();
    ComputeRangeConverters();
    fDither = DitherPreference() ? 1 : 0;
}

GParameter::GParameter(const SString& name, const SString& stain, FSample* sample)
{
    InitGParameter();
    SetName(name);
    SetStain(stain);
    fSample = sample;
    if (sample != nullptr) fNumEvents = sample->GetNRows();
    fDither = DitherPreference() ? 1 : 0;
}

GParameter::GParameter(GParameter* other, FSample* sample)
{
    InitGParameter();
    fSample = sample != nullptr ? sample : other->fSample;
    fDataLength = other->fDataLength;
    fRange = other->fRange;
    fNumEvents = other->fNumEvents;
    fKind = other->fKind < 5 ? other->fKind : 0;
    fName.Assign(other->fName);
    fStain.Assign(other->fStain);
    fLogOffset = other->fLogOffset;
    fDecades = other->fDecades;
    fLog = other->fLog;
    fFull32 = other->fFull32;
    f32BitDataCut = other->f32BitDataCut;
    fDither = other->fDither;
    SetGain(other->fGain);
    fFileGain = other->fFileGain;
    fMonotonicChecked = other->fMonotonicChecked;
    fMonotonic = other->fMonotonic;
    ComputeRangeConverters();
    if (sample == nullptr && other->fCalibrationTable > 0)
        SetCalibrationTable(other->fCalibrationTable, static_cast<float>(fLogOffset), fDecades);
    if (other->fBlob != nullptr) {
        if (fBlob != nullptr) SMemoryManager::MyDisposeHandle(fBlob);
        fBlob = SMemoryManager::DupHandle(other->fBlob);
    }
}

namespace {

// Every read makes and frees a parameter per column: each thread keeps
// freed blocks for the next ones made and gives them back when it ends.
// Kinds of parameter with members of their own are sized otherwise and go
// straight to the heap.
struct KeptParameterBlocks {
    static constexpr int kMost = 64;
    void* blocks[kMost];
    int count = 0;
    bool ended = false;   // parameters freed by later destructors of the thread go back at once
    ~KeptParameterBlocks()
    {
        while (count > 0) std::free(blocks[--count]);
        ended = true;
    }
};
thread_local KeptParameterBlocks tKeptParameterBlocks;

// Out of line, so that the compiler does not flag the malloc and free
// behind the class's own new and delete as a mismatch.
[[gnu::noinline]] void* TakeParameterBlock(size_t size)
{
    KeptParameterBlocks& kept = tKeptParameterBlocks;
    if (size == sizeof(GParameter) && kept.count > 0) return kept.blocks[--kept.count];
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void GiveParameterBlock(void* p, size_t size) noexcept
{
    KeptParameterBlocks& kept = tKeptParameterBlocks;
    // Under the address sanitizer every parameter goes back at once.
    if (kKeepsDisposedLargeBlocks && size == sizeof(GParameter) && !kept.ended &&
        kept.count < KeptParameterBlocks::kMost) {
        kept.blocks[kept.count++] = p;
        return;
    }
    std::free(p);
}

}  // namespace

void* GParameter::operator new(size_t size)
{
    return TakeParameterBlock(size);
}

void GParameter::operator delete(void* p, size_t size) noexcept
{
    if (p != nullptr) GiveParameterBlock(p, size);
}

GParameter::~GParameter()
{
    GHistogram::ReleasePersistentHistogram(this);
    if (fBlob != nullptr) SMemoryManager::MyDisposeHandle(fBlob);
    try {
        Purge();
        DeletePCETable(false);
    } catch (...) {
        // A destructor never throws.
    }
}

void GParameter::TakeOver(GParameter* other)
{
    Purge();
    DeletePCETable(false);
    InitGParameter();
    fSample = other->fSample;
    fName.Assign(other->fName);
    fStain.Assign(other->fStain);
    fDataLength = other->fDataLength;
    fRange = other->fRange;
    fLogOffset = other->fLogOffset;
    fKind = other->fKind < 5 ? other->fKind : 0;
    fLog = other->fLog;
    fDecades = other->fDecades;
    fGain = other->fGain;
    fFileGain = other->fFileGain;
    fFull32 = other->fFull32;
    f32BitDataCut = other->f32BitDataCut;
    fData = other->fData;
    other->fData = nullptr;
    fNumEvents = fSample != nullptr ? fSample->GetNRows() : other->fNumEvents;
    ComputeRangeConverters();
    // The channels were made through the other's custom table, and its offset
    // and decades come from that table: without it they convert to nonsense.
    if (other->fCalibrationTable > 0)
        SetCalibrationTable(other->fCalibrationTable, static_cast<float>(fLogOffset), fDecades);
}

GenericPreferences* GParameter::PreferencesOf(FSample* sample)
{
    return sample != nullptr ? sample->SamplePreferences() : nullptr;
}

GParameter* GParameter::FindInSample(FSample* sample, const SString& name)
{
    return sample != nullptr ? sample->FindParmByName(name, false) : nullptr;
}

SLockableObject* GParameter::SampleLockable() const
{
    return fSample;
}

bool GParameter::DitherPreference() const
{
    GenericPreferences* prefs = PrefObj(SamplePreferences());
    if (prefs == nullptr) return true;
    return prefs->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues;
}

void GParameter::SetSample(FSample* sample)
{
    fSample = sample;
    if (sample != nullptr) {
        fNumEvents = sample->GetNRows();
        fDither = DitherPreference() ? 1 : 0;
    }
}

// ---- description ----

void GParameter::SetStain(const SString& stain)
{
    SetStain(stain.Data(), stain.Length());
}

void GParameter::SetStain(const char* text, SInt32 length)
{
    fStain.Assign(text, length);
    fStain.Trim(2, " \t");
}

void GParameter::SetIdx(SInt32 i)
{
    // "P" and the number, in one assignment: every parameter read is named
    // so first.
    char text[16] = {'P'};
    const std::to_chars_result end = std::to_chars(text + 1, text + sizeof text, static_cast<SInt32>(i + 1));
    fName.Assign(text, static_cast<SInt32>(end.ptr - text));
}

void GParameter::GetDescriptor(SString& out)
{
    out.Assign(fName);
    if (!fStain.IsBlank()) {
        out.Append(": ");
        out.Append(fStain);
    }
}

SString* GParameter::GetDescriptor()
{
    SString* s = new SString;
    GetDescriptor(*s);
    return s;
}

void GParameter::GetAxisLabel(SString& out, GenericPreferences* prefs)
{
    if (prefs == nullptr)
        prefs = SamplePreferences();
    prefs = PrefObj(prefs);
    const PreferencesRecord* nameSource = prefs != nullptr ? prefs->GetPreferenceSource(Gr_AxesHideParameterName) : nullptr;
    const PreferencesRecord* stainSource = prefs != nullptr ? prefs->GetPreferenceSource(Gr_AxesHideParameterStain) : nullptr;
    const bool hideName = nameSource != nullptr && nameSource->Gr_AxesHideParameterName;
    const bool hideStain = stainSource != nullptr && stainSource->Gr_AxesHideParameterStain;
    const bool showStain = !hideStain && !fStain.IsBlank();
    // The name is dropped only when a stain takes its place.
    if (hideName && showStain)
        out.Assign("");
    else
        out.Assign(fName);
    if (showStain) {
        if (!out.IsBlank()) out.Append(": ");
        out.Append(fStain);
    }
}

SString* GParameter::GetAxisLabel(GenericPreferences* prefs)
{
    SString* s = new SString;
    GetAxisLabel(*s, prefs);
    return s;
}

void GParameter::GetParmInfo(ParameterInfo& info)
{
    SParameter::GetParmInfo(info);
    info.stain.Assign(fStain);
}

void GParameter::SetAmplifiers(const SString& text)
{
    SetAmplifiers(text.Data(), text.Length());
}

void GParameter::SetAmplifiers(const char* data, SInt32 length)
{
    DeletePCETable(false);
    fCalibrationTable = 0;
    float decades = 0.0f;
    double offset = 0.0;
    // Linear "0,0", the usual case: both pieces read as the zeros above.
    const bool linear = length == 3 && data[0] == '0' && data[1] == ',' && data[2] == '0';
    const void* found = linear ? data + 1 : length > 0 ? std::memchr(data, ',', static_cast<size_t>(length)) : nullptr;
    if (found == nullptr) return;
    const SInt32 comma = static_cast<SInt32>(static_cast<const char*>(found) - data);
    // A piece that is just "0" (linear "0,0", the usual case) reads as the
    // zero already there.
    if (!(comma == 1 && data[0] == '0')) {
        SStringSt first(data, comma);   // inline: no heap block
        first.CopyTo(decades);
    }
    if (!(length - comma - 1 == 1 && data[comma + 1] == '0')) {
        SStringSt second(data + comma + 1, length - comma - 1);
        second.CopyTo(offset);
    }
    fDecades = decades;
    fLogOffset = offset;
    fLog = decades != 0.0f ? 1 : 0;
    if (fLog && fLogOffset == 0.0) fLogOffset = 1.0;
    CreatePCETable(nullptr, 1);
}

void GParameter::SetLogDecadesOffset(float decades, double offset, bool rebuild)
{
    fDecades = decades;
    fLogOffset = offset;
    fLog = decades != 0.0f ? 1 : 0;
    if (fLog && fLogOffset == 0.0) fLogOffset = 0.1;
    if (fHasPCETable) {
        DeletePCETable(false);
        if (rebuild) CreatePCETable(nullptr, 1);
    }
}

void GParameter::SetScaleLo(const SString& text)
{
    double offset = 0.0;
    text.CopyTo(offset);
    fLogOffset = offset;
    ModifyPCETable();
}

void GParameter::SetScaleHi(const SString& text)
{
    double top = 0.0;
    text.CopyTo(top);
    if (fLog) {
        fDecades = static_cast<float>(fLogOffset != 0.0 ? std::log10(top / fLogOffset) : std::log10(top));
    } else {
        fDecades = 0.0f;
        SetGain(static_cast<float>(static_cast<double>(fRange) / top));
    }
    ModifyPCETable();
}

void GParameter::SetDataRange(UInt32 range)
{
    SParameter::SetDataRange(range);
    ModifyPCETable();
}

void GParameter::SetDataRangeMax32()
{
    SParameter::SetDataRange(0xFFFFFFFFu);
    fFull32 = 1;
}

void GParameter::SetAxisValues(UInt8 log, double offset, float decades, SInt32 range)
{
    SParameter::SetAxisValues(log, offset, decades, range);
    ModifyPCETable();
}

void GParameter::GetAxisValues(UInt8& log, double& offset, float& decades, float& range)
{
    SParameter::GetAxisValues(log, offset, decades, range);
    if (fFull32 && fRange == 0) range = 4294967296.0f;
}

void GParameter::SetCalibrationTable(SInt32 n, float offset, float decades)
{
    DeletePCETable(false);
    fCalibrationTable = static_cast<SInt16>(n);
    CreatePCETable(nullptr, 1);
    fDecades = decades;
    fLogOffset = offset;
}

bool GParameter::CalibrationTableChanged(SInt32 n)
{
    if (n != fCalibrationTable) return false;
    SetCalibrationTable(n, static_cast<float>(fLogOffset), fDecades);
    return true;
}

namespace {

// The upper-cased name cut at its hyphen, on the stack: every parameter of
// a read is classified by name.
struct UpperStem : SStringSt {
    explicit UpperStem(const SString& name) : SStringSt(name)
    {
        ToUpper();
        GParameter::RemoveHyphenatedPortion(*this);
    }
};

// s is upper-cased already, as are the entries: an entry matches when it
// begins s, as a caseless comparison of the two would find.
bool StartsWithEntry(const SString& s, const char* const* table)
{
    // Byte by byte in place: the entries are a few letters, and most differ
    // from the name at its first.
    const char* d = s.Data();
    const SInt32 n = s.Length();
    for (SInt32 i = 0; table[i][0] != 0; ++i) {
        const char* e = table[i];
        SInt32 k = 0;
        while (e[k] != 0 && k < n && d[k] == e[k]) ++k;
        if (e[k] == 0) return true;
    }
    return false;
}

}  // namespace

// ---- wide data ----

void GParameter::Convert32BitValue(double value, UInt16& channel)
{
    if (fLogConversion == 1) {
        channel = static_cast<UInt16>(ScaleToChannel(value, true));
        return;
    }
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 4294967295.0);
    UInt32 u = static_cast<UInt32>(v);
    if (f32BitShift >= 32 || f32BitShift <= -32)
        u = 0;
    else
        u = f32BitShift >= 0 ? (u >> f32BitShift) : (u << -f32BitShift);
    channel = static_cast<UInt16>(u);
}

bool GParameter::ConvertFCSToLog(bool honourRange)
{
    if (fDataLength < 32) return false;
    if (fLog && !(honourRange && GetDataRange(true) != 1024)) return false;
    if (fSample == nullptr) return false;
    switch (fSample->DisplayPreference(this)) {
        case 1:
            return false;
        case 2:
            return true;
        default:
            break;
    }
    ISampleWorkspace* ws = fSample->GetWorkspaceHost();
    if (IsKeptAsLinear(ws ? ws->WorkspacePreferences() : nullptr, fName)) return false;
    const UInt32 flags = fSample->GetLogParameterConversionFlag();
    // IsForwardScatter, IsSideScatter and IsFluorescenceParameter on one
    // capitalised copy of the name.
    SStringSt stem(fName);
    stem.ToUpper();
    const bool narrowSideWidth = stem.Length() == 5 && std::memcmp(stem.Data(), "SSC-W", 5) == 0 && fRange <= 1024;
    RemoveHyphenatedPortion(stem);
    if (StartsWithEntry(stem, kQyntelFSNames)) return (flags & 1) != 0;
    if (!narrowSideWidth && StartsWithEntry(stem, kQyntelSSNames)) return (flags & 2) != 0;
    if (flags & 8) return true;
    return (flags & 4) != 0 && !(SParameter::IsTime(fName) || SParameter::IsEventNumber(fName) ||
                                 StartsWithEntry(stem, kQyntelOtherParmNames));
}

void GParameter::ReconfigureAttributes(bool customTransform, bool adjustGain, SInt32 matrixIndex)
{
    if (fKind != kParmMeasured) return;
    AssertMsg_(fSample != nullptr, "fSample");
    // The display choice, the factors and the default transform of wide data
    // read the same keywords of this parameter; narrow data read them once.
    std::optional<ParmKeywordMemo> keywords;
    if (fDataLength > 16) keywords.emplace(fSample, this);
    fPulseKind = IsPulseArea(fName) ? 1 : 2;
    fLogConversion = ConvertFCSToLog(customTransform) ? 1 : 2;
    bool keepScale = false, rangeFromShift = false;
    // A manual display scale matters only to wide data shown on a log scale.
    const bool askManual = fDataLength > 16 && fLogConversion == 1;
    fSample->Get32BitConversionFactors(fName, f32BitOffset, f32BitAreaDecades, f32BitOtherDecades,
                                       f32BitShift, askManual ? &keepScale : nullptr, rangeFromShift);
    if (rangeFromShift)
        SetDataRange(f32BitShift >= 32 ? 0xFFFFFFFFu : static_cast<UInt32>(UInt64{1} << std::max<SInt16>(f32BitShift, 0)));
    if (fDataLength <= 16) {
        UseWrittenTable(matrixIndex);
        return;
    }

    if (fLogConversion == 1) {
        if (keepScale) {
            // A manual linear scale sets its own channel count, which the
            // range rounded above may have changed.
            if (!fLog) fSample->DisplayPreference(this);
            CreatePCETable(nullptr, 1);
            return;
        }
        if (customTransform && UseDefaultBiexponential(matrixIndex))
            return;
        const bool saved = gUseExactLogConversions;
        gUseExactLogConversions = true;
        const float decades = fPulseKind == 1 ? f32BitAreaDecades : f32BitOtherDecades;
        SetAxisValues(1, f32BitOffset, decades, kDefaultLogRange);
        CreatePCETable(nullptr, 1);
        gUseExactLogConversions = saved;
        return;
    }

    const bool time = IsTime();
    const UInt32 checked = fFull32 ? 0x40000000u : GetDataRange(true);
    SetDataRange(std::min<UInt32>(checked, static_cast<UInt32>(time ? kDefaultTimeRange : kDefaultLinearRange)));
    f32BitShift = static_cast<SInt16>(
        std::max<SInt32>(f32BitShift - (time ? kDefaultTimeBits : kDefaultLinearBits) - f32BitDataCut, 0));
    if (adjustGain) {
        if (!(fFileGain > 0.0f)) fFileGain = fGain;
        SetGain(static_cast<float>(std::ldexp(static_cast<double>(fFileGain), -f32BitShift)));
    }
}

bool GParameter::UseDefaultBiexponential(SInt32 matrixIndex)
{
    ISampleWorkspace* workspace = fSample->GetWorkspaceHost();
    if (workspace == nullptr) return false;
    auto pref = [](UInt32 id) -> const PreferencesRecord& { return PreferenceOrFactory(nullptr, id); };
    if (fPulseKind != 1 && !pref(DT_TransformAllPararameters).DT_TransformAllPararameters) return false;
    if (!pref(DT_32BitFPUseCustom).DT_32BitFPUseCustom) return false;
    const float decades = pref(DT_32BitCustomDecades).DT_32BitCustomDecades;
    const float extra = pref(DT_32BitCustomExtra).DT_32BitCustomExtra;
    float width = pref(DT_32BitCustomWidth).DT_32BitCustomWidth;
    SStringSt name;
    fSample->GetUncompTransformMatrix(this, matrixIndex, name);
    SInt32 index = workspace->LookupTables()->GetCalibrationTableIndex(name);
    if (index <= 0) {
        if (name.IsEqual(kInputTransformGain1Offset1BigWidth)) width = -1000;
        double topChannel = static_cast<double>(fRange);
        if (fCalibrationTable == 0) {
            SInt16 i = fSample->FindParmIndex(this);
            if (i < 0) i = static_cast<SInt16>(matrixIndex);
            if (i < 0) AssertionFailed("idx >= 0", __FILE__, __LINE__);
            SString keyword("$P"), value;
            keyword.Append(SInt32(i + 1));
            keyword.Append("R");
            double read = 0.0;
            if (fSample->GetKeywordValue(keyword, value, false) && value.CopyTo(read) == 1) topChannel = read;
            const float rangeOverride = pref(DT_ParameterRangeOverride).DT_ParameterRangeOverride;
            if (rangeOverride > 0) topChannel = rangeOverride;
        }
        // A range keyword that is no usable channel count (negative, zero,
        // not a number) would make a table running downwards.
        if (!(topChannel >= 1.0)) topChannel = static_cast<double>(std::max<UInt32>(fRange, 1));
        const double top = ChannelToScale(static_cast<SInt32>(std::min(topChannel, 2147483647.0)), false, false);
        index = FSample::CreateDefaultTransformation(workspace, kDefaultLogRange, static_cast<float>(top), extra,
                                                     width, decades, 1, name);
    }
    SetAxisValues(1, 1.0, decades, kDefaultLogRange);
    // The plain log table SetAxisValues may have made must give way, or the
    // custom one would never be built.
    DeletePCETable(false);
    fCalibrationTable = static_cast<SInt16>(index);
    CreatePCETable(nullptr, 1);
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

bool GParameter::UseWrittenTable(SInt32 matrixIndex)
{
    ISampleWorkspace* workspace = fSample->GetWorkspaceHost();
    if (workspace == nullptr) return false;
    SInt32 i = fSample->FindParmIndex(this);
    if (i < 0) i = matrixIndex;
    if (i < 0) return false;
    // Every narrow parameter of every read asks: answered from the sample's
    // table of parameter keywords, the value copied only when it is a table.
    SString scratch;
    const char* text = nullptr;
    SInt32 length = 0;
    static const char kHead[] = "TABLE=(";
    if (!ParmKeywordMemo::GetText(*fSample, nullptr, i + 1, ParmKeywordMemo::kDisplayBare, scratch, text, length) ||
        text == nullptr || length < static_cast<SInt32>(sizeof kHead) - 1 ||
        std::memcmp(text, kHead, sizeof kHead - 1) != 0)
        return false;
    const SString value(text, length);
    float decades = 0.0f;
    double offset = 0.0;
    std::vector<float> pairs;
    if (!ParseWrittenTable(value, GetDataRange(true), decades, offset, pairs)) return false;
    // One table per scale: a file read again, or another file with the same
    // scale, takes the table it made before; a table of the same name that
    // differs is left alone.
    FLookupTableMgr* tables = workspace->LookupTables();
    SString name("FileScale ");
    name.Append(fName);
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
    SetLogDecadesOffset(decades, offset, false);
    SetCalibrationTable(index, static_cast<float>(fLogOffset), fDecades);
    return true;
}

// ---- names ----

void GParameter::RemoveHyphenatedPortion(SString& name)
{
    SInt32 hyphen = name.Find('-');
    if (hyphen > 0) name.Truncate(hyphen);
}

bool GParameter::IsPulseArea(const SString& name)
{
    // Read in place: every parameter of a read is asked, twice.
    const char* d = name.Data();
    const SInt32 n = name.Length();
    SInt32 hyphen = n - 1;
    while (hyphen >= 0 && d[hyphen] != '-') --hyphen;
    if (hyphen >= 0 && hyphen + 1 < n) {
        char c = d[hyphen + 1];
        if (c == 'A' || c == 'a') return true;
    }
    // Ends in "AREA" once capitalised, byte by byte as ToUpper does it.
    static const char kArea[] = "AREA";
    if (n < 4) return false;
    for (SInt32 i = 0; i < 4; ++i)
        if (MacRomanToUpper(static_cast<UInt8>(d[n - 4 + i])) != static_cast<UInt8>(kArea[i])) return false;
    return true;
}

bool GParameter::IsForwardScatter(const SString& name)
{
    return StartsWithEntry(UpperStem(name), kQyntelFSNames);
}

bool GParameter::IsSideScatter(const SString& name, GParameter* parameter)
{
    SStringSt upper(name);
    upper.ToUpper();
    if (upper.Length() == 5 && upper.StartsWith("SSC-W") &&
        (parameter == nullptr || parameter->fRange <= 1024))
        return false;
    RemoveHyphenatedPortion(upper);
    return StartsWithEntry(upper, kQyntelSSNames);
}

bool GParameter::IsScatterParameter(const SString& name, GParameter* parameter)
{
    return IsForwardScatter(name) || IsSideScatter(name, parameter);
}

bool GParameter::IsNonScatterNonFluorParm(const SString& name)
{
    return StartsWithEntry(UpperStem(name), kQyntelOtherParmNames);
}

bool GParameter::IsFluorescenceParameter(const SString& name, GParameter* parameter)
{
    return !IsForwardScatter(name) && !IsSideScatter(name, parameter) && !IsNeitherScatterNorFluorescence(name);
}

bool GParameter::IsSameFamily(const SString& a, const SString& b)
{
    SString ua(a), ub(b);
    ua.ToUpper();
    ub.ToUpper();
    SInt32 common = 0;
    const SInt32 n = std::min(ua.Length(), ub.Length());
    while (common < n && ua.Data()[common] == ub.Data()[common]) ++common;
    if (common < 2) return false;
    auto familyRest = [common](const SString& s) {
        SString rest;
        s.Substring(rest, common);
        rest.Trim();
        static const char* const kSuffixes[] = {"", "A", "W", "H", "AREA", "HEIGHT", "WIDTH"};
        for (const char* suffix : kSuffixes)
            if (rest.IsEqual(SString(suffix))) return true;
        return false;
    };
    return familyRest(ua) && familyRest(ub);
}

// ---- others ----

void GParameter::BinarySearch(SInt32 channel, SInt32& index)
{
    SInt32 low = 0;
    SInt32 high = fNumEvents - 1;
    index = 0;
    while (low <= high) {
        SInt32 middle = (low + high) / 2;
        index = middle;
        SInt32 v = GetShort(middle);
        if (v == channel) break;
        if (v < channel)
            low = middle + 1;
        else
            high = middle - 1;
    }
}

void GParameter::FindTimeSlice(SInt32 t1, SInt32 t2, SInt32& i1, SInt32& i2)
{
    BinarySearch(t1, i1);
    BinarySearch(t2, i2);
}

void GParameter::BlobToSNEData()
{
    Handle blob = fBlob;
    fBlob = nullptr;
    try {
        CreateDataArray(fNumEvents);
    } catch (...) {
        fBlob = blob;
        throw;
    }
    for (SInt32 i = 0; i < fNumEvents; ++i) SetByte(i, 0);
    if (blob != nullptr) {
        const SInt32 count = static_cast<SInt32>(GetHandleSize(blob) / sizeof(SNEDataValue));
        const SNEDataValue* values = reinterpret_cast<const SNEDataValue*>(*blob);
        for (SInt32 k = 0; k < count; ++k) {
            // An index from a stored record is checked before it is written.
            const SInt32 i = values[k].eventIndex;
            if (i >= 0 && i < fNumEvents) SetByte(i, values[k].value);
        }
    }
    fBlob = blob != nullptr ? blob : NewEmptyBlob();
}

void GParameter::SNEDataToBlob(SInt32 capacity)
{
    if (fBlob != nullptr) SMemoryManager::MyDisposeHandle(fBlob);
    fBlob = nullptr;
    SInt32 used = 0;
    Handle blob = SMemoryManager::MyNewHandle(std::max<SInt32>(capacity, 0) * static_cast<SInt32>(sizeof(SNEDataValue)));
    ThrowIfNil_(blob);
    SInt32 room = std::max<SInt32>(capacity, 0);
    try {
        for (SInt32 i = 0; fData != nullptr && i < fNumEvents; ++i) {
            const UInt8 b = GetByte(i);
            if (b == 0) continue;
            if (used == room) {
                room = std::max<SInt32>(2 * room, 64);
                SMemoryManager::MySetHandleSize(blob, room * static_cast<SInt32>(sizeof(SNEDataValue)));
            }
            SNEDataValue* values = reinterpret_cast<SNEDataValue*>(*blob);
            std::memset(&values[used], 0, sizeof(SNEDataValue));   // no stray padding bytes
            values[used].eventIndex = i;
            values[used].value = b;
            ++used;
        }
        SMemoryManager::MySetHandleSize(blob, used * static_cast<SInt32>(sizeof(SNEDataValue)));
    } catch (...) {
        SMemoryManager::MyDisposeHandle(blob);
        fBlob = NewEmptyBlob();
        throw;
    }
    fBlob = blob;
}

void GParameter::SetBlobHandle(Handle blob)
{
    if (fBlob != nullptr) SMemoryManager::MyDisposeHandle(fBlob);
    fBlob = blob;
}

void GParameter::DestroyParmData(GParameter** parameters, SInt16 n)
{
    for (SInt16 i = 0; i < n; ++i)
        if (parameters[i] != nullptr) parameters[i]->Purge();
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
    if (s == nullptr) return 0.0;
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

// Whether the source read the parameter's scale from a manual display
// keyword (the first of "$PnD", "$PnDISPLAY" and "PnDISPLAY" present).
bool ScaledByHand(GParameter* p, FSample* s)
{
    if (s == nullptr) return false;
    if (p->IsCompensated()) p = s->UncompensatedEquivalent(p);
    const SInt32 index = p != nullptr ? s->FindParmIndex(p) : -1;
    if (index < 0) return false;
    for (const char* form : {"$P#D", "$P#DISPLAY", "P#DISPLAY"}) {
        SString key, value;
        for (const char* c = form; *c != 0; ++c) {
            if (*c == '#')
                key.Append(index + 1);
            else
                key.Append(*c);
        }
        if (!s->GetKeywordValue(key, value, true)) continue;
        value.ToUpper();
        return value.StartsWith("MANUAL");
    }
    return false;
}

// The linear scale the program's reader makes of a real parameter from the
// range it is written with ($PnG 1): the range rounded up to a power of two,
// at most kDefaultLinearRange channels of 2^shift units each.
void RealLinearScaleAsRead(double rangeText, UInt32& range, double& gain)
{
    SInt32 shift = 32;
    UInt64 channels = UInt64{1} << 32;
    if (rangeText <= 4000000000.0) {
        const UInt64 r = static_cast<UInt64>(std::max(rangeText, 1.0));
        shift = static_cast<SInt32>(std::bit_width(r)) - 1;
        const bool roundedUp = r > (UInt64{1} << shift);
        if (roundedUp) ++shift;
        channels = roundedUp ? UInt64{1} << shift : r;
    }
    range = static_cast<UInt32>(std::min<UInt64>(channels, static_cast<UInt64>(kDefaultLinearRange)));
    gain = std::ldexp(1.0, -std::max<SInt32>(shift - kDefaultLinearBits, 0));
}

// The step between the channels a written table gives: every channel up to
// 4096 of them, as the workspace's tables keep them.
SInt32 WrittenTableStep(UInt32 range)
{
    return range > 4096 ? static_cast<SInt32>(range >> 12) : 1;
}

}  // namespace

void GParameter::CreateFCSInfo(char delimiter, SInt16 n, SString& text, bool, SInt32, bool floatOutput,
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
    quoted(fName);
    // A blank stain would read as a stain named " ".
    if (!fStain.IsBlank()) {
        key("S");
        quoted(fStain);
    }
    key("B");
    text.Append(floatOutput ? "32" : "16");
    text.Append(d);
    // Real output: a reader builds the channel scale again from $PnR and the
    // display keyword. A parameter whose file stated a range gets that range,
    // so the same scale comes back; a log one without (derived and the like)
    // gets its scale written out, over its own channel range, when its values
    // stay below that range.
    const double top = ChannelToScaleF(static_cast<float>(fRange));
    const double stated = floatOutput && !IsTime() ? StatedFloatRange(this, sample != nullptr ? sample : fSample) : 0.0;
    const bool custom = HasCustomLookup();
    const bool manualLog = floatOutput && fLog && !IsTime() && stated <= 0.0 && fLogOffset > 0.0 &&
                           top <= static_cast<double>(fRange) && !custom;
    // A linear one without a stated range that the range written would not
    // give back (channels finer than whole units, or another count of them)
    // goes the same way, with its channel count: read from the range alone,
    // its values would land on other channels.
    const bool scalable = floatOutput && !IsTime() && !custom && fRange >= 1 && top > 0.0 && std::isfinite(top);
    bool manualLinear = false;
    if (scalable && !fLog && stated <= 0.0) {
        UInt32 rangeBack = 0;
        double gainBack = 0.0;
        RealLinearScaleAsRead(static_cast<double>(FloatRangeValue(top)), rangeBack, gainBack);
        manualLinear = rangeBack != fRange || std::fabs(gainBack - fGain) > 1e-6 * fGain;
    }
    // A stated range gives the scale back as it gave it the source (the same
    // values, read the same way), unless the source was scaled by hand (an
    // export of such an export): that manual scale is kept, as a standard
    // $PnD would override it.
    const bool keptManual = scalable && stated > 0.0 && !manualLog && !manualLinear &&
                            ScaledByHand(this, sample != nullptr ? sample : fSample);
    const bool manual = manualLog || manualLinear || keptManual;
    // Channel output of a table scale (biexponential, calibration): no
    // standard keyword describes one, and $PnE would call it a plain log
    // scale. The channels are written as what they are, channel numbers on
    // a linear scale, and the table in the program's own display keyword.
    const bool table = !floatOutput && custom && fLog && fRange >= 1;   // tables serve log scales only
    key("R");
    if (!floatOutput || IsTime() || manualLog)
        text.Append(static_cast<UInt32>(std::max<UInt32>(fRange, 1)));   // time goes as its ticks
    else if (stated > 0.0)
        text.Append(static_cast<UInt32>(stated));
    else
        text.Append(FloatRangeValue(top));
    text.Append(d);
    // Readers divide a linear integer value by $PnG: the gain that turns the
    // channels written into this parameter's values. Real values are written
    // as they are, a log scale is given by $PnE, and time by $TIMESTEP.
    key("G");
    if (floatOutput || fLog || IsTime() || table)
        text.Append("1");
    else
        text.Append(fGain, 0);
    text.Append(d);
    key("E");
    if (floatOutput || !fLog || table) {
        text.Append("0, 0");
    } else {
        text.Append(fDecades, 0);
        text.Append(", ");
        text.Append(static_cast<float>(fLogOffset), 0);
    }
    text.Append(d);
    if (floatOutput && !manual) {
        // Without it the reader would choose log or linear again by name.
        key("D");
        if (fLog) {
            text.Append("Logarithmic,");
            text.Append(fDecades, 0);
            text.Append(",");
            text.Append(static_cast<float>(fLogOffset), 0);
        } else {
            text.Append("Linear,0,");
            text.Append(FloatRangeValue(top));
        }
        text.Append(d);
    }

    FSample* s = sample != nullptr ? sample : fSample;
    FFCSHeader* header = s != nullptr ? s->GetFCSHeader() : nullptr;
    const SInt32 index = header != nullptr ? s->FindParmIndex(this) : -1;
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
    if (manualLog || (keptManual && fLog)) {
        display.Append("MANUAL_LOG=(");
        display.Append(static_cast<double>(fDecades), 9);
        display.Append(",");
        display.Append(fLogOffset, 9);
    } else if (manual) {
        // Its channels from 0 up to the top value, and how many there are.
        display.Append("MANUAL_LINEAR=(0,");
        display.Append(top, 9);
        display.Append(",");
        display.Append(static_cast<UInt32>(fRange));
    } else {
        // The decades and offset, the step between the channels given, then
        // the scale values of channels 0, step, 2 x step, ... and the range.
        const SInt32 step = WrittenTableStep(fRange);
        display.Append("TABLE=(");
        display.Append(static_cast<double>(fDecades), 9);
        display.Append(",");
        display.Append(fLogOffset, 9);
        display.Append(",");
        display.Append(step);
        SInt64 c = 0;
        for (bool last = false; !last; c += step) {
            last = c >= static_cast<SInt64>(fRange);
            if (last) c = fRange;
            display.Append(c == 0 ? ";" : ",");
            display.Append(ChannelToScale(static_cast<SInt32>(c), false, false), 9);
        }
    }
    display.Append(")");
    quoted(display);
}
