// The sample's record in the binary workspace stream. It is written in the
// newest form; reading follows the stream's format version, so that every
// older workspace still opens.
#include "Source/Data/Sample/FSample.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "Source/Data/Parameters/DerivedParameterArray.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Sample/FSampleXMLNames.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cstring>

namespace {

// Format versions at which fields of the record appeared or went away.
constexpr SInt32 kVersionNoOldLeadingField = 38;   // and the current parameter record
constexpr SInt32 kVersionCalibrationIndex = 40;
constexpr SInt32 kVersionDerivedParameters = 15;
constexpr SInt32 kVersionNoOldTextFields = 82;
constexpr SInt32 kVersionConsistencyResults = 97;
constexpr SInt32 kVersionStoredGain = 101;
constexpr SInt32 kVersionParameterBlob = 122;
constexpr SInt32 kVersionParameterKind = 123;
constexpr SInt32 kVersionFCSVersion = 125;

// The parameter record before format version 38.
constexpr SInt32 kOldParameterRecordSize = 72;
// The old record opens with six 4-byte numbers, so the name starts at byte 24 and the stain at
// byte 40: 24 + 16 + 32 = 72.
constexpr SInt32 kOldNameSize = 16;
constexpr SInt32 kOldStainSize = 32;

// Kinds above this limit become measured, both in WriteSelf and on reading, so a kind added above
// it has to raise the limit before it can be stored.
constexpr UInt8 kHighestParameterKind = kParmTSNE;
constexpr UInt8 kHighestLocationKind = kFileLocFilePath;

SInt32 Remaining(const LStream& stream) { return std::max<SInt32>(stream.GetLength() - stream.GetMarker(), 0); }

// A length byte and at most 255 characters.
void PutPString(SCommonStreamIO& stream, const SString& text)
{
    const UInt8 n = static_cast<UInt8>(std::min<SInt32>(text.Length(), 255));
    stream.WriteBlock(&n, 1);
    if (n > 0)
        stream.WriteBlock(text.Data(), n);
}

void GetPString(SCommonStreamIO& stream, SString& text)
{
    Str255 p;
    stream.ReadPString(p);
    text.Assign(SString(p));
}

void SkipPStrings(SCommonStreamIO& stream, SInt32 n)
{
    SString ignored;
    for (SInt32 i = 0; i < n; ++i)
        GetPString(stream, ignored);
}

// size bytes into a new handle of the memory manager; the size is checked
// against the bytes that remain before anything is allocated.
Handle ReadBlockHandle(SCommonStreamIO& stream, SInt32 size)
{
    // A negative size is refused before it is compared with the bytes that are left, since it
    // would pass that test. Size 0 goes on and yields an empty handle.
    if (size < 0)
        Throw_(err_BadStreamData);
    if (size > Remaining(stream))
        Throw_(stream.ShortReadError());
    Handle h = SMemoryManager::MyNewHandle(size);
    if (h == nullptr)
        Throw_(memFullErr);
    try {
        if (size > 0) {
            // The block is locked while its raw address is in use, and this scope ends before the
            // handler below disposes of the handle.
            StHandleLocker lock(h);
            stream.ReadBlock(*h, size);
        }
    } catch (...) {
        SMemoryManager::MyDisposeHandle(h);
        throw;
    }
    return h;
}

void PutValidity(SCommonStreamIO& stream, ValidityFlag flag) { stream << static_cast<SInt32>(flag); }

// The number is checked while it is still an integer; the range test relies on the flags running
// without a gap from Valid to InvalidInternal.
ValidityFlag GetValidity(SCommonStreamIO& stream)
{
    SInt32 v;
    stream >> v;
    if (v < Valid || v > InvalidInternal)
        Throw_(err_BadStreamData);
    return static_cast<ValidityFlag>(v);
}

// Text of a fixed NUL-terminated field.
SString FixedText(const char* field, SInt32 size)
{
    // A text that fills its field has no NUL, so the search stops at size: a 16-character name in
    // the old record is taken whole.
    return SString(field, static_cast<SInt32>(strnlen(field, static_cast<size_t>(size))));
}

// Fills info from a parameter record of format version v; kind, calibration
// index and blob come back separately.
void GetParameterRecord(SCommonStreamIO& stream, SInt32 v, ParameterInfo& info, SString& name,
                        SInt32& calibration, Handle& blob, UInt8& kind)
{
    // Older versions lack these fields, so the caller's outputs get their defaults before anything
    // is read.
    calibration = 0;
    blob = nullptr;
    kind = kParmMeasured;
    bool gainStored = false;
    if (v < kVersionNoOldLeadingField) {
        char record[kOldParameterRecordSize];
        stream.ReadBlock(record, kOldParameterRecordSize);
        // The numbers lie in big-endian order. They are put right as plain 32-bit words first, and
        // only then are the float fields copied bit for bit; a numeric cast would change their
        // values.
        UInt32 w[6];
        std::memcpy(w, record, sizeof w);
        for (UInt32& x : w)
            x = BigEndianBytes::ToBig(x);
        info.bits = static_cast<SInt32>(w[0]);
        info.range = static_cast<SInt32>(w[1]);
        info.log = static_cast<SInt32>(w[2]);
        std::memcpy(&info.logOffset, &w[3], 4);
        std::memcpy(&info.topValue, &w[4], 4);
        std::memcpy(&info.decades, &w[5], 4);
        name = FixedText(record + 24, kOldNameSize);
        info.stain = FixedText(record + 24 + kOldNameSize, kOldStainSize);
    } else {
        stream >> info.bits >> info.range >> info.log >> info.logOffset >> info.topValue >> info.decades;
        if (v >= kVersionStoredGain) {
            stream >> info.gain;
            gainStored = true;
        }
        stream >> name >> info.stain;
        if (v >= kVersionCalibrationIndex) {
            stream >> calibration;
            // The parameter keeps a 16-bit table number.
            if (calibration < 0 || calibration > 0x7FFF)
                Throw_(err_BadStreamData);
        }
        if (v >= kVersionParameterBlob) {
            SInt32 size;
            stream >> size;
            // Size -1 marks a record without a blob and leaves the handle null; other negative
            // sizes make ReadBlockHandle throw.
            if (size != -1)
                blob = ReadBlockHandle(stream, size);
        }
        if (v >= kVersionParameterKind) {
            SInt32 k;
            // The blob has to be released here, since the caller disposes of nothing when this
            // function throws.
            try {
                stream >> k;
            } catch (...) {
                SMemoryManager::MyDisposeHandle(blob);
                throw;
            }
            // An unknown kind is read as measured instead of failing the whole file. The test
            // comes before the narrowing, or 256 would turn into kind 0.
            kind = k >= 0 && k <= kHighestParameterKind ? static_cast<UInt8>(k) : static_cast<UInt8>(kParmMeasured);
        }
    }
    // Versions without a stored gain derive it from the top of the scale.
    if (!gainStored)
        info.gain = info.topValue != 0.0f ? static_cast<float>(info.range) / info.topValue : 1.0f;
}

}  // namespace

// Writes the fields in the order in which ReadSelf takes them for the newest version. The
// parameters are passed over twice, first to count the stored ones and then to write them, because
// the count precedes the records and has to match them.
void FSample::WriteSelf(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("Sample"), fSampleInfo.name);

    SInt16 stored = 0;
    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (p == nullptr)
            continue;
        // GetParameterRecord would read such a kind as measured, so the parameter in memory is
        // changed to match; saving can thus alter the sample.
        if (p->GetKind() > kHighestParameterKind)
            p->SetKind(kParmMeasured);
        if (IsStoredSampleParameter(p))
            ++stored;
    }

    stream << fFCSVersion;
    stream << fSampleInfo.eventCount;
    stream << stored;
    PutPString(stream, fSampleInfo.name);
    PutPString(stream, fSampleInfo.sampleNumber);
    stream << static_cast<SInt32>(fSampleInfo.sampleID.reservedID) << static_cast<SInt32>(fSampleInfo.sampleID.batchID)
           << static_cast<SInt32>(fSampleInfo.sampleID.sampleID);
    PutPString(stream, fSampleInfo.url);
    PutValidity(stream, fTimeChecked);
    PutValidity(stream, fTrendChecked);
    PutValidity(stream, fRateChecked);
    // Stored one above the kind, so that kind 0 is written as 1; ReadSelf subtracts the one again.
    const UInt8 code = fSampleInfo.locationKind <= kHighestLocationKind ? static_cast<UInt8>(fSampleInfo.locationKind + 1) : 0;
    stream.WriteBlock(&code, 1);
    stream << fSampleInfo.compensationID;
    if (fDerivationSpecs == nullptr)
        AssertionFailed("fDerivationSpecs", __FILE__, __LINE__);
    fDerivationSpecs->WriteSelf(stream);

    Handle location = nullptr;
    SInt32 size = 0;
    bool dispose = false;
    // The dispose flag tells whether the handle is a temporary one that has to be released here,
    // after a failed write as well as a good one.
    GetFileLocationData(location, size, dispose);
    if (location == nullptr || size < 0)
        size = 0;
    try {
        stream << size;
        if (size > 0) {
            StHandleLocker lock(location);
            stream.WriteBlock(*location, size);
        }
    } catch (...) {
        if (dispose && location != nullptr)
            DisposeHandle(location);
        throw;
    }
    if (dispose && location != nullptr)
        DisposeHandle(location);

    for (SInt16 i = 0; i < GetNParms(); ++i) {
        GParameter* p = GetParmNoLoad(i);
        if (!IsStoredSampleParameter(p))
            continue;
        // The order from here on has to match the newest branch of GetParameterRecord: six
        // numbers, gain, name, stain, calibration, blob, kind.
        ParameterInfo info;
        p->GetParmInfo(info);
        stream << info.bits << info.range << info.log << info.logOffset << info.topValue << info.decades
               << info.gain;
        stream << p->Name() << info.stain;
        stream << static_cast<SInt32>(p->GetCalibrationTable());
        stream.WriteHandle(p->GetBlobHandle());
        stream << static_cast<SInt32>(p->GetKind());
    }

    FGateOwner::WriteSelf(stream);
}

// Takes up the fields in WriteSelf's order, reading and dropping those that only older versions
// hold. Members are filled along the way, so a throw leaves the sample partly read.
void FSample::ReadSelf(SCommonStreamIO& stream)
{
    const SInt32 v = stream.GetVersion();

    if (v < kVersionNoOldLeadingField) {
        SInt32 ignored;
        stream >> ignored;
    }
    if (v >= kVersionFCSVersion)
        stream >> fFCSVersion;
    SInt32 events = 0;
    stream >> events;
    if (events < 0)
        Throw_(err_BadStreamData);
    TakeStoredEventCount(events, true);
    SInt16 count;
    stream >> count;
    if (count < 0)
        Throw_(err_BadStreamData);
    // Before version 82 a number and a string come ahead of the name, three strings follow the
    // name, three follow the sample number and two numbers follow the url. All are read just to
    // reach the next field.
    if (v < kVersionNoOldTextFields) {
        SInt16 ignored;
        stream >> ignored;
        SkipPStrings(stream, 1);
    }
    GetPString(stream, fSampleInfo.name);
    if (v < kVersionNoOldTextFields)
        SkipPStrings(stream, 3);
    GetPString(stream, fSampleInfo.sampleNumber);
    if (v < kVersionNoOldTextFields)
        SkipPStrings(stream, 3);
    SInt32 reserved, batch, sample;
    stream >> reserved >> batch >> sample;
    SetSampleID(reserved, batch, sample);
    GetPString(stream, fSampleInfo.url);
    if (v < kVersionNoOldTextFields) {
        SInt32 ignored[2];
        stream >> ignored[0] >> ignored[1];
    }
    if (v >= kVersionConsistencyResults) {
        fTimeChecked = GetValidity(stream);
        fTrendChecked = GetValidity(stream);
        fRateChecked = GetValidity(stream);
    } else {
        ClearAllConsistencyChecks();
    }
    UInt8 code;
    stream.ReadBlock(&code, 1);
    // The location kind comes from a file: out of range is bad data.
    if (code < 1 || code > kHighestLocationKind + 1)
        Throw_(err_BadStreamData);
    // Has to be set before the location data is read below, where the kind decides what happens to
    // the bytes.
    SetFileLocator(static_cast<EFileLocationT>(code - 1));
    stream >> fSampleInfo.compensationID;
    if (v >= kVersionDerivedParameters) {
        if (fDerivationSpecs == nullptr)
            fDerivationSpecs = new DerivedParameterArray(nullptr, 0);
        fDerivationSpecs->ReadSelf(stream);
    }

    SInt32 size;
    stream >> size;
    if (size != 0) {
        Handle data = ReadBlockHandle(stream, size);
        // Other kinds keep no alias; their bytes are read all the same so
        // that the stream stays in step.
        if (GetFileLocator() == kFileLocMacAlias || GetFileLocator() == kFileLocFilePath)
            SetAliasHandle(data);
        else
            SMemoryManager::MyDisposeHandle(data);
    }

    fSampleInfo.parameterCount = 0;
    for (SInt16 i = 0; i < count; ++i) {
        ParameterInfo info;
        SInt32 calibration;
        Handle blob;
        UInt8 kind;
        SString name;
        GetParameterRecord(stream, v, info, name, calibration, blob, kind);
        AddStoredParameter(info, name, kind, calibration, blob);
    }
    AddEventNumParm(false);

    FGateOwner::ReadSelf(stream);
}

// Appends one parameter as the stream's record describes it and takes over the blob: it goes to
// the parameter, or is disposed of if making the parameter fails.
void FSample::AddStoredParameter(ParameterInfo& info, const SString& name, UInt8 kind, SInt32 calibration,
                                 Handle blob)
{
    const SInt32 n = std::min<SInt32>(name.Length(), 255);
    info.name[0] = static_cast<unsigned char>(n);
    std::memcpy(info.name + 1, name.Data(), static_cast<size_t>(n));
    GParameter* p;
    try {
        if (SParameter::IsEventNumber(name)) {
            // The event number has its own class, built without the record's scale figures, and
            // the sample keeps a direct pointer to it besides the list entry.
            auto* ev = new GEvNumParameter(this);
            fEventNumParm = ev;
            p = ev;
        } else {
            p = new GParameter(info, this);
            p->SetKind(kind <= kHighestParameterKind ? kind : static_cast<UInt8>(kParmMeasured));
        }
    } catch (...) {
        SMemoryManager::MyDisposeHandle(blob);
        throw;
    }
    const SInt16 index = fSampleInfo.parameterCount;
    // The histograms get room for the new index before the parameter is inserted, and the count is
    // raised last, so it does not run ahead of either.
    fHistograms.ExpandTo(fHistograms.GetUsedRows(), index + 1);
    fParameters.InsertItem(index, p);
    fSampleInfo.parameterCount = static_cast<SInt16>(index + 1);
    if (blob != nullptr)
        p->SetBlobHandle(blob);
    p->SetCalibrationTable(calibration, info.logOffset, info.decades);
}
