/*
 * Holds one column of a sample: its name and stain, its scale and calibration table, the shift
 * that brings wide values into 16-bit channels, and a sparse blob of byte values. The constructors
 * and TakeOver start from InitGParameter and fill the fields before converters or tables are built
 * from them. Most scale setters then refresh the table through ModifyPCETable or by deleting and
 * creating it. The name tests work on capitalised names and help decide whether wide data go on a
 * log scale. Questions about the sample go to ParameterSampleWork, statistics to
 * ParameterPopulationWork.
 */
#include "Source/Data/Parameters/GParameter.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacLargeMemory.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Parameters/ParameterPopulationWork.h"
#include "Source/Data/Parameters/ParameterSampleWork.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

// StartsWithEntry walks a table until it meets an entry without a first character, so each table
// must keep its closing entry. Entries match as prefixes and must be upper case: "FS" alone
// already takes in "FSC".
const char* const kQyntelFSNames[] = {"FS", "FSC", "FORSC", "FORWARD", ""};
const char* const kQyntelSSNames[] = {"SS", "SSC", "ORTHSC", "OBTSC", "90D", "SIDE", "BSC", ""};
const char* const kQyntelOtherParmNames[] = {"TIME", "EVENT", "PULSE", "TSNE", "PCA", "LDA", ""};
SString sQCParmName("QY Sample QC");

namespace {

const char kGParameterFile[] = "Source/Data/Parameters/GParameter";

// Time, event number and the other kinds that are neither scatter nor
// fluorescence.
bool IsNeitherScatterNorFluorescence(const SString& name)
{
    return SParameter::IsTime(name) || SParameter::IsEventNumber(name) || GParameter::IsNonScatterNonFluorParm(name);
}

Handle NewEmptyBlob()
{
    // A handle of size 0 stands for "no values": loops that divide its size by the entry size run
    // zero times. Null never comes back, as a failed allocation throws.
    Handle h = SMemoryManager::MyNewHandle(0);
    ThrowIfNil_(h);
    return h;
}

}  // namespace

// ---- creation ----

void GParameter::InitGParameter()
{
    // Overwrites the data pointer and the table flag without freeing anything, so an object
    // already in use must be purged and lose its table first, as TakeOver does. The sample and the
    // blob are not touched.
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
    // Means that no file gain is recorded yet; GainFollowsShift takes any value not above 0 that
    // way.
    fFileGain = -1.0f;
    fDither = 1;
    fData = nullptr;
}

Handle GParameter::GetBlobHandle() const
{
    // Made on first request, so a parameter without sparse values costs no handle. The parameter
    // stays the owner and disposes of it in its destructor.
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
    // The sample is stored before DitherPreference is asked below, since that looks at the
    // sample's preferences.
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
    if (sample != nullptr) fNumEvents = ParameterSampleWork::Get().EventCount(*sample);
    // Comes after data length, range, scale and gain are set, so that the converters are computed
    // from the final values.
    ComputeRangeConverters();
    fDither = DitherPreference() ? 1 : 0;
}

GParameter::GParameter(const SString& name, const SString& stain, FSample* sample)
{
    InitGParameter();
    SetName(name);
    SetStain(stain);
    fSample = sample;
    if (sample != nullptr) fNumEvents = ParameterSampleWork::Get().EventCount(*sample);
    fDither = DitherPreference() ? 1 : 0;
}

// Copies the description and scale but not the data: the new parameter starts without an array. A
// null sample means the other's sample is kept.
GParameter::GParameter(GParameter* other, FSample* sample)
{
    InitGParameter();
    fSample = sample != nullptr ? sample : other->fSample;
    fDataLength = other->fDataLength;
    fRange = other->fRange;
    fNumEvents = other->fNumEvents;
    // Kinds of 5 and above are not carried over; the copy gets kind 0 instead. TakeOver does the
    // same.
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
    // The table number is carried over only when the copy stays with the same sample; a copy for a
    // given sample gets none here.
    if (sample == nullptr && other->fCalibrationTable > 0)
        SetCalibrationTable(other->fCalibrationTable, static_cast<float>(fLogOffset), fDecades);
    if (other->fBlob != nullptr) {
        if (fBlob != nullptr) SMemoryManager::MyDisposeHandle(fBlob);
        // Duplicated rather than shared, because each parameter disposes of its own blob.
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
    // Only blocks of exactly this size are kept, so a larger kind can never receive one that is
    // too small. The block still holds old bytes; the constructors set the fields.
    if (size == sizeof(GParameter) && kept.count > 0) return kept.blocks[--kept.count];
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

// Cannot fail: the store is a fixed array, so keeping a block allocates nothing. A parameter freed
// on another thread than the one that made it joins the store of the freeing thread.
[[gnu::noinline]] void GiveParameterBlock(void* p, size_t size) noexcept
{
    KeptParameterBlocks& kept = tKeptParameterBlocks;
    // Under the address sanitizer every parameter goes back at once.
    if (kKeepsDisposedLargeBlocks && size == sizeof(GParameter) && !kept.ended &&
        kept.count < KeptParameterBlocks::kMost) {
        // Reached only while fewer than 64 blocks are kept; beyond that they go back to the heap.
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
    // Done first, while the parameter that is passed along still has its blob, data and table.
    ParameterPopulationWork::Get().ReleaseHistogram(*this);
    if (fBlob != nullptr) SMemoryManager::MyDisposeHandle(fBlob);
    try {
        Purge();
        DeletePCETable(false);
    } catch (...) {
        // A destructor never throws.
    }
}

// Replaces this parameter's content with the other's and moves the data array over instead of
// copying it. The other stays a valid object without data, which its owner still has to delete.
// Neither blob is moved.
void GParameter::TakeOver(GParameter* other)
{
    // The old data and table must go before InitGParameter, which would clear the pointer and the
    // flag they are found by.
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
    // Without this both parameters would hold the same array and both would free it.
    other->fData = nullptr;
    // The sample's count has precedence; the other's own count serves only when there is no
    // sample.
    fNumEvents = fSample != nullptr ? ParameterSampleWork::Get().EventCount(*fSample) : other->fNumEvents;
    ComputeRangeConverters();
    // The channels were made through the other's custom table, and its offset
    // and decades come from that table: without it they convert to nonsense.
    if (other->fCalibrationTable > 0)
        SetCalibrationTable(other->fCalibrationTable, static_cast<float>(fLogOffset), fDecades);
}

GenericPreferences* GParameter::PreferencesOf(FSample* sample)
{
    return sample != nullptr ? ParameterSampleWork::Get().SamplePreferences(*sample) : nullptr;
}

GParameter* GParameter::FindInSample(FSample* sample, const SString& name)
{
    return sample != nullptr ? ParameterSampleWork::Get().FindParameter(*sample, name) : nullptr;
}

SLockableObject* GParameter::SampleLockable() const
{
    return fSample != nullptr ? ParameterSampleWork::Get().Lockable(*fSample) : nullptr;
}

bool GParameter::DitherPreference() const
{
    // Dithering is on when there are no preferences at all. Otherwise GetPreferenceSource names
    // the record that decides this one setting, and the value is read from there.
    GenericPreferences* prefs = PrefObj(SamplePreferences());
    if (prefs == nullptr) return true;
    return prefs->GetPreferenceSource(QY_RandomizeChannelValues)->QY_RandomizeChannelValues;
}

// Setting null detaches the parameter but keeps the event count and dither choice it had.
void GParameter::SetSample(FSample* sample)
{
    fSample = sample;
    if (sample != nullptr) {
        fNumEvents = ParameterSampleWork::Get().EventCount(*sample);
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
    // The index counts from 0 and the name from 1: 0 gives "P1". to_chars writes no terminator, so
    // the length comes from its end pointer; a sign and ten digits fit behind the "P".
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

// Returns a new string that the caller must delete, as does the GetAxisLabel that returns a
// pointer.
SString* GParameter::GetDescriptor()
{
    SString* s = new SString;
    GetDescriptor(*s);
    return s;
}

// For name "FL1" and stain "CD3" the label is "FL1: CD3", "CD3" with names hidden, and "FL1" with
// stains hidden. With both hidden it is still "FL1". Null preferences mean those of the sample.
// The two settings are looked up separately because each can have its own source record.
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
        // The separator is needed only when a name was kept in front of the stain.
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

// Reads "decades,offset", splitting at the first comma. Text without a comma leaves decades,
// offset and the log flag alone, but the old table and its number are gone by then.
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
    // A log scale cannot start at 0, so a zero offset becomes 1: "4,0" gives 4 decades up from 1,
    // a top of 10000.
    if (fLog && fLogOffset == 0.0) fLogOffset = 1.0;
    CreatePCETable(nullptr, 1);
}

void GParameter::SetLogDecadesOffset(float decades, double offset, bool rebuild)
{
    fDecades = decades;
    fLogOffset = offset;
    fLog = decades != 0.0f ? 1 : 0;
    // A zero offset becomes 0.1 here, not the 1.0 of SetAmplifiers, so the two setters give
    // different scales for the same pair of numbers.
    if (fLog && fLogOffset == 0.0) fLogOffset = 0.1;
    if (fHasPCETable) {
        DeletePCETable(false);
        // With rebuild false the old table is dropped and none replaces it. A parameter that had
        // no table does not get one either way.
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

// On a log scale the top sets the decades: top 1000 over offset 0.1 gives 4. This uses the current
// offset, so SetScaleLo has to come first when both ends change. On a linear scale the top sets
// the gain: range 1024 over top 256 gives 4 channels per unit.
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
    // The full range of 2^32 does not fit a 32-bit number, so the largest value is passed on and
    // the flag records that the whole range is meant.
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
    // 2^32 becomes 0 in the 32-bit range field; with the flag set, that 0 is reported as
    // 4294967296.
    if (fFull32 && fRange == 0) range = 4294967296.0f;
}

void GParameter::SetCalibrationTable(SInt32 n, float offset, float decades)
{
    DeletePCETable(false);
    fCalibrationTable = static_cast<SInt16>(n);
    CreatePCETable(nullptr, 1);
    // Stored after the table is made, so that the given numbers hold whatever making it does to
    // these fields. The arguments are passed by value, which lets callers hand in the parameter's
    // own offset and decades.
    fDecades = decades;
    fLogOffset = offset;
}

// Answers whether this parameter uses table n. If it does, its own table is rebuilt under the same
// number with offset and decades kept; if not, nothing changes.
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
        // The whole entry was matched. A name shorter than the entry stops the loop early and does
        // not count: "F" does not match "FS".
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
    // The clamp comes before the cast because converting a double outside the range of UInt32 is
    // undefined. NaN would pass through clamp unchanged, so it is made 0 first.
    double v = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 4294967295.0);
    UInt32 u = static_cast<UInt32>(v);
    // C++ leaves shifts of 32 bits or more undefined, hence the explicit 0. A positive shift drops
    // low bits: 262143 with shift 8 becomes channel 1023. A negative one shifts up.
    if (f32BitShift >= 32 || f32BitShift <= -32)
        u = 0;
    else
        u = f32BitShift >= 0 ? (u >> f32BitShift) : (u << -f32BitShift);
    // Keeps the low 16 bits only, so the shift has to match the range of the data.
    channel = static_cast<UInt16>(u);
}

// Decides whether wide data go on a log scale. Data under 32 bits never do, nor data already on a
// log scale, unless honourRange is set and the range differs from 1024. Then the display
// preference settles it with 1 for no and 2 for yes; any other value leaves it to the workspace's
// names and flags.
bool GParameter::ConvertFCSToLog(bool honourRange)
{
    if (fDataLength < 32) return false;
    if (fLog && !(honourRange && GetDataRange(true) != 1024)) return false;
    if (fSample == nullptr) return false;
    IParameterSampleWork& work = ParameterSampleWork::Get();
    switch (work.DisplayPreference(*fSample, *this)) {
        case 1:
            return false;
        case 2:
            return true;
        default:
            break;
    }
    return ScaleSettingsSayLog(KeptAsLinearNames(work.WorkspacePreferences(*fSample)), work.LogConversionFlags(*fSample));
}

bool GParameter::ScaleSettingsSayLog(const SStringArray& keptLinear, UInt32 flags)
{
    // A name on the kept-linear list wins over every flag.
    if (IsNameInList(keptLinear, fName)) return false;
    // IsForwardScatter, IsSideScatter and IsFluorescenceParameter on one
    // capitalised copy of the name.
    SStringSt stem(fName);
    stem.ToUpper();
    // Must be tested on the whole name: once the hyphen part is cut, "SSC-W" is "SSC" and would
    // count as side scatter.
    const bool narrowSideWidth = stem.Length() == 5 && std::memcmp(stem.Data(), "SSC-W", 5) == 0 && NarrowSideWidthRange();
    RemoveHyphenatedPortion(stem);
    if (StartsWithEntry(stem, kQyntelFSNames)) return (flags & 1) != 0;
    if (!narrowSideWidth && StartsWithEntry(stem, kQyntelSSNames)) return (flags & 2) != 0;
    // Bit 8 takes every name that is left, time included; bit 4 leaves out time, event number and
    // the other special names. With flags 4, "FL1-A" goes on a log scale while "FSC-A" and "TIME"
    // do not.
    if (flags & 8) return true;
    return (flags & 4) != 0 && !(SParameter::IsTime(fName) || SParameter::IsEventNumber(fName) ||
                                 StartsWithEntry(stem, kQyntelOtherParmNames));
}

bool GParameter::NarrowSideWidthRange()
{
    // Wide data set up for display take the channel count of their scale
    // as range: the file's range decides, so that setting the parameter up
    // again (once its data are read on that scale) classifies it alike.
    double stated = 0.0;
    // For example, a file range of 262144 shown on 1024 channels is still not narrow, because the
    // stated 262144 is compared and not the 1024 in fRange.
    if (fKind == kParmMeasured && fDataLength > 16 && fSample != nullptr &&
        ParameterSampleWork::Get().StatedRange(*fSample, *this, stated))
        return stated <= 1024.0;
    return fRange <= 1024;
}

// Set up from the sample's keywords, which the sample reads.
void GParameter::CutFinerBy(SInt32 bits, bool adjustGain)
{
    // The cut adds up over calls and is recorded for every kind, while the shift below changes for
    // measured parameters only. Shift 8 cut by 2 becomes 6; shift 1 cut by 3 stops at 0.
    f32BitDataCut = static_cast<SInt16>(f32BitDataCut + bits);
    // The reconfiguration sets up measured parameters alone. Its shift is
    // the range's bits less the channel bits and the cut, pinned at 0: one
    // above 0 loses the further bits itself.
    if (fKind != kParmMeasured) return;
    f32BitShift = static_cast<SInt16>(std::max<SInt32>(f32BitShift - bits, 0));
    if (adjustGain) GainFollowsShift();
}

void GParameter::GainFollowsShift()
{
    // The first call saves the gain as the file's. Later calls start from that saved value, so
    // repeated cuts do not pile up. The negated test also takes NaN as unset.
    if (!(fFileGain > 0.0f)) fFileGain = fGain;
    // Each bit shifted away halves the channels per unit: file gain 1 with shift 8 gives 1/256.
    SetGain(static_cast<float>(std::ldexp(static_cast<double>(fFileGain), -f32BitShift)));
}

void GParameter::ReconfigureAttributes(bool customTransform, bool adjustGain, SInt32 matrixIndex)
{
    ParameterSampleWork::Get().ReconfigureAttributes(*this, customTransform, adjustGain, matrixIndex);
}

// ---- names ----

void GParameter::RemoveHyphenatedPortion(SString& name)
{
    SInt32 hyphen = name.Find('-');
    // Only a position above 0 cuts, so a name is never shortened to nothing.
    if (hyphen > 0) name.Truncate(hyphen);
}

bool GParameter::IsPulseArea(const SString& name)
{
    // Read in place: every parameter of a read is asked, twice.
    const char* d = name.Data();
    const SInt32 n = name.Length();
    SInt32 hyphen = n - 1;
    while (hyphen >= 0 && d[hyphen] != '-') --hyphen;
    // Looks at the single character behind the last hyphen, so "FL1-A" and "FL1-Area" both count.
    // A name that ends in the hyphen falls through to the "AREA" test.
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

// Without a parameter, "SSC-W" is never side scatter; with one, only a range of at most 1024
// excludes it. The test has to come before the hyphen part is cut.
bool GParameter::IsSideScatter(const SString& name, GParameter* parameter)
{
    SStringSt upper(name);
    upper.ToUpper();
    if (upper.Length() == 5 && upper.StartsWith("SSC-W") && (parameter == nullptr || parameter->NarrowSideWidthRange()))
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
    // Found by elimination: any name the other tests do not know counts as fluorescence, and so
    // does an "SSC-W" that IsSideScatter turns away.
    return !IsForwardScatter(name) && !IsSideScatter(name, parameter) && !IsNeitherScatterNorFluorescence(name);
}

// Two names are one family when they share at least two leading characters and what is left of
// each is a pulse suffix or nothing. "FL1-A" and "FL1-W" share "FL1-" and leave "A" and "W": same
// family. "FL1-A" and "FL2-A" share only "FL" and leave "1-A" and "2-A": not.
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
    // Needs values that rise with the event number. Without an exact match the index is the last
    // event looked at, a neighbour on either side: among 10, 20, 30, a search for 25 ends at index
    // 2 and one for 15 at index 0. Among equal values any may be found, and no events give 0.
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
    // Each end is searched on its own, so both carry the rules of BinarySearch: a time between two
    // events may land on either of them.
    BinarySearch(t1, i1);
    BinarySearch(t2, i2);
}

void GParameter::BlobToSNEData()
{
    // The blob is set aside while the array is made and put back if that throws, so the sparse
    // values are not lost.
    Handle blob = fBlob;
    fBlob = nullptr;
    try {
        CreateDataArray(fNumEvents);
    } catch (...) {
        fBlob = blob;
        throw;
    }
    // The blob lists only events with a nonzero value, so all others must be set to 0 here.
    for (SInt32 i = 0; i < fNumEvents; ++i) SetByte(i, 0);
    if (blob != nullptr) {
        const SInt32 count = static_cast<SInt32>(GetHandleSize(blob) / sizeof(SNEDataValue));
        // The handle is dereferenced only after the array exists, as allocating memory may move a
        // handle's block.
        const SNEDataValue* values = reinterpret_cast<const SNEDataValue*>(*blob);
        for (SInt32 k = 0; k < count; ++k) {
            // An index from a stored record is checked before it is written.
            const SInt32 i = values[k].eventIndex;
            if (i >= 0 && i < fNumEvents) SetByte(i, values[k].value);
        }
    }
    fBlob = blob != nullptr ? blob : NewEmptyBlob();
}

// Packs the nonzero bytes of the data array into a new blob in event order. The capacity is only a
// first guess of the entry count. The previous blob is disposed of at the start, and without data
// the result is an empty blob.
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
                // Doubles the room, starting with 64 entries: a capacity of 0 grows to 64, then
                // 128.
                room = std::max<SInt32>(2 * room, 64);
                SMemoryManager::MySetHandleSize(blob, room * static_cast<SInt32>(sizeof(SNEDataValue)));
            }
            // Fetched anew for each entry, because resizing may have moved the block.
            SNEDataValue* values = reinterpret_cast<SNEDataValue*>(*blob);
            std::memset(&values[used], 0, sizeof(SNEDataValue));   // no stray padding bytes
            values[used].eventIndex = i;
            values[used].value = b;
            ++used;
        }
        // Cut to the entries used, since BlobToSNEData takes the entry count from the handle size.
        SMemoryManager::MySetHandleSize(blob, used * static_cast<SInt32>(sizeof(SNEDataValue)));
    } catch (...) {
        SMemoryManager::MyDisposeHandle(blob);
        // After a failure the parameter holds an empty blob, not a half-filled or freed one; the
        // data array is unchanged.
        fBlob = NewEmptyBlob();
        throw;
    }
    fBlob = blob;
}

// Takes ownership of the handle and disposes of the old one, so the handle passed in must not be
// the one already held. After null, GetBlobHandle makes an empty one when asked.
void GParameter::SetBlobHandle(Handle blob)
{
    if (fBlob != nullptr) SMemoryManager::MyDisposeHandle(fBlob);
    fBlob = blob;
}

void GParameter::DestroyParmData(GParameter** parameters, SInt16 n)
{
    // Frees the data only: the parameter objects stay alive and null entries are skipped.
    for (SInt16 i = 0; i < n; ++i)
        if (parameters[i] != nullptr) parameters[i]->Purge();
}

void GParameter::CreateFCSInfo(char delimiter, SInt16 n, SString& text, bool, SInt32, bool floatOutput,
                               FSample* sample)
{
    ParameterSampleWork::Get().CreateFCSInfo(*this, delimiter, n, text, floatOutput, sample);
}

// ---- statistics: the histogram of the population counts the events ----

namespace {

double StatisticOf(GParameter& p, EStatType kind, FGateMgr* gates, SInt32 gateMask, float percent, SInt32 first,
                   SInt32 end, bool& valid)
{
    // The one way to the event counts for all statistics here; percent matters to the percentile
    // kinds only, so the others pass 0.
    return ParameterPopulationWork::Get().Statistic(p, kind, gates, gateMask, percent, first, end, valid);
}

}  // namespace

double GParameter::Mean(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    // The scale flag picks the kind: true answers in scale values, false in channels. Mode, CV, SD
    // and Percentile do the same.
    return StatisticOf(*this, scale ? kStat_Mean : kStat_ChannelMean, gates, gateMask, 0.0f, first, end, valid);
}

double GParameter::Mode(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    return StatisticOf(*this, scale ? kStat_Mode : kStat_ChannelMode, gates, gateMask, 0.0f, first, end, valid);
}

double GParameter::GeomMean(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    return StatisticOf(*this, kStat_GeomMean, gates, gateMask, 0.0f, first, end, valid);
}

double GParameter::CV(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    return StatisticOf(*this, scale ? kStat_CV : kStat_ChannelCV, gates, gateMask, 0.0f, first, end, valid);
}

double GParameter::SD(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    return StatisticOf(*this, scale ? kStat_SD : kStat_ChannelSD, gates, gateMask, 0.0f, first, end, valid);
}

double GParameter::RobustCV(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    return StatisticOf(*this, kStat_RobustCV, gates, gateMask, 0.0f, first, end, valid);
}

double GParameter::RobustSD(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    return StatisticOf(*this, kStat_RobustSD, gates, gateMask, 0.0f, first, end, valid);
}

double GParameter::Median(FGateMgr* gates, SInt32 gateMask, bool scale, SInt32 first, SInt32 end, bool& valid)
{
    // The median is asked for as the 50th percentile, so both always agree.
    return Percentile(gates, gateMask, 50.0f, scale, first, end, valid);
}

double GParameter::Percentile(FGateMgr* gates, SInt32 gateMask, float percent, bool scale, SInt32 first,
                              SInt32 end, bool& valid)
{
    return StatisticOf(*this, scale ? kStat_Percentile : kStat_ChannelPercentile, gates, gateMask, percent, first,
                       end, valid);
}

double GParameter::MADP(FGateMgr* gates, SInt32 gateMask, SInt32 first, SInt32 end, bool& valid)
{
    return StatisticOf(*this, kStat_MADPercent, gates, gateMask, 0.0f, first, end, valid);
}

// Runs the statistic over all events from 0 to GetNumEvents and writes it as text. The percentile
// kinds use percent; the others ignore it.
void GParameter::ComputeStat(EStatType kind, FGateMgr* gates, SInt32 gateMask, SInt32 percent, SString& text)
{
    const SInt32 end = GetNumEvents();
    const float pct = static_cast<float>(percent);
    bool valid = true;
    double value = 0.0;
    switch (kind) {
        case kStat_Median: value = Median(gates, gateMask, true, 0, end, valid); break;
        case kStat_Mean: value = Mean(gates, gateMask, true, 0, end, valid); break;
        case kStat_GeomMean: value = GeomMean(gates, gateMask, 0, end, valid); break;
        case kStat_RobustCV: value = RobustCV(gates, gateMask, 0, end, valid); break;
        case kStat_CV: value = CV(gates, gateMask, true, 0, end, valid); break;
        case kStat_Percentile: value = Percentile(gates, gateMask, pct, true, 0, end, valid); break;
        case kStat_Mode: value = Mode(gates, gateMask, true, 0, end, valid); break;
        case kStat_ChannelMean: value = Mean(gates, gateMask, false, 0, end, valid); break;
        case kStat_ChannelMedian: value = Median(gates, gateMask, false, 0, end, valid); break;
        case kStat_ChannelCV: value = CV(gates, gateMask, false, 0, end, valid); break;
        case kStat_ChannelPercentile: value = Percentile(gates, gateMask, pct, false, 0, end, valid); break;
        case kStat_ChannelMode: value = Mode(gates, gateMask, false, 0, end, valid); break;
        case kStat_SD: value = SD(gates, gateMask, true, 0, end, valid); break;
        case kStat_ChannelSD: value = SD(gates, gateMask, false, 0, end, valid); break;
        case kStat_MADPercent: value = MADP(gates, gateMask, 0, end, valid); break;
        case kStat_RobustSD: value = RobustSD(gates, gateMask, 0, end, valid); break;
        default:
            // Kinds counted from memberships are not a parameter's to answer.
            TBDAlert();
            valid = false;
            break;
    }
    // NaN and infinity are shown as invalid too, even when the statistic itself reported success.
    if (!valid || !std::isfinite(value)) {
        text.Assign(kInvalidStatString);
        return;
    }
    GenericPreferences* prefs =
        PrefObj(fSample != nullptr ? ParameterSampleWork::Get().WorkspacePreferences(*fSample) : nullptr);
    // Without a sample or preferences, the digits come from a default-made preferences record.
    text.Assign(value, prefs != nullptr ? prefs->GetSigFigs() : PreferencesRecord().QY_SignificantFigures);
}
