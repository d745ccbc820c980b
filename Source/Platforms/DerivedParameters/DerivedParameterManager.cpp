/*
 * Creates, checks, stores and removes the definitions of a sample's derived parameters and keeps
 * the sample's parameter list in step with them. A Create method builds a record;
 * AddNewDerivedParm validates it, removes a derived parameter of the same name, stores the record
 * in fDerivationSpecs and makes a GParameter from it. Definition and parameter are matched by name
 * and label, not by a stored index, so these texts must agree on both sides. Definitions count
 * from 1, the sample's parameters from 0.
 */
#include "Source/Platforms/DerivedParameters/DerivedParameterManager.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/HighLevelAppObjects/FErrMgr.h"
#include "Source/Parser/FunctionInterpreter.h"
#include "Source/Parser/ParseInfo.h"
#include "Source/Platforms/Calibration/CalibrationStandard.h"
#include "Source/Platforms/Calibration/UNameQuestionService.h"
#include "Source/Platforms/DerivedParameters/DerivedParameterRecords.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/GParameter.h"

#include <cmath>
#include <cstring>
#include <limits>

// A parameter's index follows it, as in QY_Parmx_3, or # for the event name. TestAlgebra knows a
// recognised variable by this start.
const char* const kQYParmNamePlaceHolderStart = "QY_Parmx_";

namespace {

// Temporary: the sample has no call yet that removes one parameter from its
// list, so the list is reached through a derived class's member pointer.
struct SampleParameterList : FSample {
    // Gives a reference to the sample's own list, so deletions made through it change the sample.
    static TSArray<GParameter*>& Of(FSample& sample) { return sample.*(&SampleParameterList::fParameters); }
};

SString TextOf(const unsigned char* field)
{
    SString s;
    DPGetText(field, s);
    return s;
}

DerivedParameterCommon* Common(char* record) { return reinterpret_cast<DerivedParameterCommon*>(record); }

// Common part of a new record of a kind.
char* NewRecord(UInt8 kind, const SString& name, const SString& label, SInt32 pcaLength = 0)
{
    // The block's size follows from the kind and, for PCA, from the length of its text, so both
    // must be known before the record is made.
    char* record = NewDPRecord(DPRecordSize(kind, pcaLength));
    DerivedParameterCommon* c = Common(record);
    c->kind = kind;
    // 31 and 63 are the capacities of the two fields without their length bytes.
    DPSetText(c->name, 31, name);
    DPSetText(c->label, 63, label);
    return record;
}

// The scale value at the top of the parameter's data range, used to fit a sum of two parameters
// into the new range.
double ParameterTop(GParameter* p)
{
    return p->ChannelToScaleF(static_cast<float>(p->GetDataRange(false)));
}

// The parameter about to be replaced does not count as a source, or a new definition could refer
// to the very parameter it replaces.
bool NameIsParameterOf(FSample& sample, const unsigned char* field, GParameter* replaced)
{
    GParameter* p = sample.FindParmByName(TextOf(field), false);
    return p != nullptr && p != replaced;
}

}  // namespace

DerivedParameterManager::DerivedParameterManager(FSample& sample)
    : fSample(sample), fDerivationSpecs(std::make_unique<DerivedParameterArray>(nullptr, false))
{
}

DerivedParameterManager::~DerivedParameterManager() = default;

// ---------------------------------------------------------------------------
// Look-ups

SInt16 DerivedParameterManager::GetDerivedSpecNumber(GParameter* parameter)
{
    // tSNE parameters have a kind of their own, so they give 0 here, as null does.
    if (parameter == nullptr || parameter->GetKind() != kParmDerived)
        return 0;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(fDerivationSpecs->GetCount()); ++i) {
        auto* c = static_cast<const DerivedParameterCommon*>(fDerivationSpecs->GetItemPtr(i));
        // The size is tested before the texts are read, so an item shorter than the common part is
        // passed over. The first item that matches in both texts wins.
        if (c != nullptr && fDerivationSpecs->GetItemSize(i) >= DPCommonSize &&
            TextOf(c->name).IsEqualCaseless(parameter->Name()) &&
            TextOf(c->label).IsEqualCaseless(parameter->Stain()))
            return static_cast<SInt16>(i);
    }
    return 0;
}

bool DerivedParameterManager::GetAlgebraicSpecification(SInt16 index, SString& text, float gain)
{
    if (index < 1 || static_cast<UInt32>(index) > fDerivationSpecs->GetCount())
        return false;
    return DPAlgebraicSpecification(static_cast<const char*>(fDerivationSpecs->GetItemPtr(index)),
                                    fDerivationSpecs->GetItemSize(index), text, gain);
}

bool DerivedParameterManager::GetAlgebraicSpecification(GParameter* parameter, SString& text)
{
    // Cleared first, so a parameter without a definition leaves an empty text and not the caller's
    // old one.
    text.Clear();
    const SInt16 index = GetDerivedSpecNumber(parameter);
    if (index == 0)
        return false;
    // The gain is the parameter's own, which can differ from the record's: a time record may hold
    // a negative gain that AddDerivedParm converts.
    return GetAlgebraicSpecification(index, text, parameter->GetGain());
}

char* DerivedParameterManager::CopyDerivedParmSpec(SInt16 index)
{
    if (index < 1 || static_cast<UInt32>(index) > fDerivationSpecs->GetCount())
        return nullptr;
    const UInt32 size = fDerivationSpecs->GetItemSize(index);
    if (size == 0)
        return nullptr;
    // The caller owns this copy and gives it back through DisposeDPRecord.
    char* copy = NewDPRecord(size);
    std::memcpy(copy, fDerivationSpecs->GetItemPtr(index), size);
    return copy;
}

void DerivedParameterManager::MakeParameterNameUnique(SString& name)
{
    for (SInt16 k = 0; k < fSample.GetNParms();) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->Name().IsEqualCaseless(name)) {
            name.IncrementName();
            // The changed name may equal that of a parameter already passed, so the search starts
            // over. It ends once a whole pass finds no match.
            k = 0;
        } else {
            ++k;
        }
    }
}

bool DerivedParameterManager::HasParmOfType(DPType type)
{
    for (SInt16 k = fSample.GetNParms() - 1; k >= 0; --k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p == nullptr)
            continue;
        // PCA and LDA parameters are both of the derived kind and told apart by the start of their
        // names; tSNE has its own kind.
        switch (type) {
        case kDPPCA:
            if (p->GetKind() == kParmDerived && p->Name().StartsWith("PCA"))
                return true;
            break;
        case kDPLDA:
            if (p->GetKind() == kParmDerived && p->Name().StartsWith("LDA"))
                return true;
            break;
        case kDPtSNE:
            if (p->GetKind() == kParmTSNE && p->Name().StartsWith("tSNE"))
                return true;
            break;
        default:
            return false;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Creators

void DerivedParameterManager::SetTimeParameterInfo(DerivedParameterCommon* record, SInt32 seconds)
{
    // 600 seconds get 256 channels and a gain of 256 / 600, about 0.43 channels per second; 2048
    // seconds get 1024 channels and a gain of 0.5.
    record->range = seconds < 1024 ? 256 : 1024;
    record->log = 0;
    record->offset = 0.0;
    record->decades = 0.0f;
    record->gain = seconds == 0 ? std::numeric_limits<float>::infinity()
                                : static_cast<float>(record->range) / static_cast<float>(seconds);
}

char* DerivedParameterManager::CreateTimeParameterSpec()
{
    char* record = NewRecord(kDPKindTime, TimeParmName, SString());
    SInt32 seconds = 0;
    const bool known = GetElapsedTime(seconds);
    // An unknown time gives 0 seconds and so an infinite gain. That is not negative, so
    // ValidateNewRecord asks the user if the header still gives no time.
    if (!known)
        seconds = 0;
    SetTimeParameterInfo(Common(record), seconds);
    // A negative gain carries the seconds themselves. It has to be written after
    // SetTimeParameterInfo, which sets the gain too.
    if (known)
        Common(record)->gain = -static_cast<float>(seconds);
    return record;
}

char* DerivedParameterManager::CreateSumParameterSpec(GParameter* a, GParameter* b)
{
    SString name(a->Name()), label;
    name.Append("+");
    name.Append(b->Name());
    // The stains are joined when both are present; otherwise the label stays empty and does not
    // begin or end with a bare plus sign.
    if (a->Stain().Length() > 0 && b->Stain().Length() > 0) {
        label.Assign(a->Stain());
        label.Append("+");
        label.Append(b->Stain());
    }
    char* record = NewRecord(kDPKindSum, name, label);
    DerivedParameterCommon* c = Common(record);
    c->range = 4096;
    // One log source is enough to make the sum log. It then takes the larger decades and the
    // larger offset of the two, and the gain is set to 0.
    if (a->IsLog() || b->IsLog()) {
        c->log = 1;
        c->decades = std::max(a->GetDecades(), b->GetDecades());
        c->offset = std::max(a->GetLogOffset(), b->GetLogOffset());
        c->gain = 0.0f;
    } else {
        c->log = 0;
        c->decades = 1.0f;
        c->offset = 0.0;
        // Fits the largest possible sum into 4096 channels: tops of 1000 and 3000 give 4096 / 4000
        // = 1.024.
        c->gain = static_cast<float>(4096.0 / (ParameterTop(a) + ParameterTop(b)));
    }
    // NewRecord sized the block for this kind, so the cast reaches fields inside it; kind and
    // struct must be changed together.
    auto* sum = reinterpret_cast<SumParameterInfo*>(record);
    DPSetText(sum->first, 31, a->Name());
    DPSetText(sum->second, 31, b->Name());
    return record;
}

char* DerivedParameterManager::CreateCalibParameterSpec(CalibrationStandard& standard)
{
    GParameter* srcParm = fSample.FindParmByName(standard.sourceParameter, true);
    if (srcParm == nullptr)
        AssertionFailed("srcParm", __FILE__, __LINE__);
    char* record = NewRecord(kDPKindCalibrated, standard.name, srcParm->Stain());
    DerivedParameterCommon* c = Common(record);
    const UInt32 sourceRange = srcParm->GetDataRange(false);
    // Capped at 4096 channels: a source of 262144 is squeezed to 1/64, which the ratio below
    // carries into the gain.
    c->range = static_cast<SInt16>(sourceRange > 4096 ? 4096 : sourceRange);
    if (srcParm->IsLog()) {
        c->log = 1;
        c->offset = standard.offset;
        c->decades = standard.gainOrDecades;
        c->gain = 0.0f;
    } else {
        c->log = 0;
        c->offset = 0.0;
        c->decades = 0.0f;
        // Channels of the new parameter per calibrated unit, with its final
        // range. Peaks store channels per unit and the offset -0.0; typed
        // points store units per channel beside a background channel.
        const double ratio = sourceRange > 0 ? static_cast<double>(c->range) / sourceRange : 1.0;
        // The sign bit is needed because -0.0 equals 0.0; without it, typed points with a
        // background channel of 0 would be taken for peaks.
        const bool fromPeaks = standard.offset == 0.0f && std::signbit(standard.offset);
        double channelsPerUnit = 0.0;
        if (fromPeaks)
            channelsPerUnit = standard.gainOrDecades;
        else if (standard.gainOrDecades != 0.0f)
            channelsPerUnit = 1.0 / standard.gainOrDecades;
        // Typed points with 2 units per channel on a source of 8192 channels give 0.5 channels per
        // unit, a ratio of 0.5 and a gain of 0.25.
        c->gain = static_cast<float>(channelsPerUnit * ratio);
    }
    auto* calib = reinterpret_cast<CalibratedParameterInfo*>(record);
    DPSetText(calib->source, 31, srcParm->Name());
    // The standard is stored by name. ValidateNewRecord looks it up again and compares its source
    // with the one stored here.
    DPSetText(calib->calibration, 63, standard.name);
    return record;
}

char* DerivedParameterManager::CreateGainOffsetParameterSpec(GParameter* source, float gain, float offset)
{
    SString name("Adj. ");
    name.Append(source->Name());
    char* record = NewRecord(kDPKindGainOffset, name, source->Stain());
    DerivedParameterCommon* c = Common(record);
    c->range = static_cast<SInt16>(source->GetDataRange(false));
    c->log = source->IsLog() ? 1 : 0;
    c->offset = source->GetLogOffset();
    // Whole decades are added for the gain and the fraction is cut: a gain of 25 adds 2, one of 5
    // adds none.
    c->decades = source->GetDecades() + std::trunc(gain * 0.1f);
    c->gain = gain;
    auto* g = reinterpret_cast<GainOffsetParameterInfo*>(record);
    DPSetText(g->source, 31, source->Name());
    // Copied as bytes, so the field's alignment inside the block does not matter.
    std::memcpy(record + offsetof(GainOffsetParameterInfo, offset), &offset, sizeof offset);
    return record;
}

char* DerivedParameterManager::CreateAlgebraicParameterSpec(SString& formula, SString& name, SString& label,
                                                            bool log, SInt16 range, double offset, float decades,
                                                            float gain)
{
    char* record = NewRecord(kDPKindAlgebraic, name, label);
    DerivedParameterCommon* c = Common(record);
    c->log = log ? 1 : 0;
    c->range = range;
    c->offset = offset;
    c->decades = decades;
    c->gain = gain;
    // The formula is stored as given. It is checked when the record is added, through TestAlgebra.
    DPSetText(reinterpret_cast<AlgebraicParameterInfo*>(record)->formula, 255, formula);
    return record;
}

char* DerivedParameterManager::CreatePCAParameterSpec(SString& specification, SString& name, SString& label,
                                                      bool log, SInt16 range, double offset, float decades,
                                                      float gain)
{
    // The text's length decides the block's size, so it is taken before the record is made and
    // then stored in it.
    const SInt32 n = specification.Length();
    char* record = NewRecord(kDPKindPCA, name, label, n);
    DerivedParameterCommon* c = Common(record);
    c->log = log ? 1 : 0;
    c->range = range;
    c->offset = offset;
    c->decades = decades;
    c->gain = gain;
    std::memcpy(record + offsetof(PCAParameterInfo, length), &n, sizeof n);
    // Exactly n bytes are copied, without a terminator, so a reader must go by the length field.
    std::memcpy(record + offsetof(PCAParameterInfo, text), specification.Data(), static_cast<size_t>(n));
    return record;
}

char* DerivedParameterManager::CreateSampleQCParameterSpec(SStringArray& ignore)
{
    char* record = NewRecord(kDPKindSampleQC, sQCParmName, SString());
    DerivedParameterCommon* c = Common(record);
    c->range = 256;
    c->log = 1;
    c->offset = 1.0;
    c->decades = 3.0f;
    c->gain = 1.0f;
    const SInt32 flags = 1;
    std::memcpy(record + offsetof(SampleQCParameterInfo, qcFlags), &flags, sizeof flags);
    SString joined;
    // The names share one text field of the record, so they are joined with tabs.
    ignore.Concatenate(joined, SString("\t"));
    DPSetText(reinterpret_cast<SampleQCParameterInfo*>(record)->ignore, 255, joined);
    return record;
}

// ---------------------------------------------------------------------------
// Time

bool DerivedParameterManager::GetElapsedTime(SInt32& seconds)
{
    if (fSample.GetFCSHeader() == nullptr)
        return false;
    SString start, end;
    if (!fSample.GetKeywordValue(SString("$BTIM"), start, false) ||
        !fSample.GetKeywordValue(SString("$ETIM"), end, false))
        return false;
    SInt32 s = 0, e = 0;
    // Missing keywords return quietly above, while times that are present but cannot be read are
    // reported to the user.
    if (!StringTimeToSeconds(start, s) || !StringTimeToSeconds(end, e)) {
        Notify(65, nullptr);
        return false;
    }
    seconds = e - s;
    // A run past midnight comes out negative, and a day's 86400 seconds put it right: 23:50:00 to
    // 00:10:00 is -85200, which becomes 1200.
    if (seconds < 0)
        seconds += 86400;
    return true;
}

SInt32 DerivedParameterManager::GetElapsedTimeFromUser()
{
    SString prompt("Enter how long acquisition took (in seconds), for sample ");
    SString descriptor;
    fSample.GetKeywordValue(SString("$FIL"), descriptor, false);
    prompt.Append(descriptor);
    const SString defaultAnswer("120");
    for (;;) {
        SString answer;
        // A cancelled question takes the proposed answer.
        if (!NameQuestionService::Get().Ask(prompt, defaultAnswer, answer))
            answer.Assign(defaultAnswer);
        double value = 0.0;
        // The upper limit keeps the cast to 32 bits defined. A refused answer is reported and
        // asked for again; the proposed 120 passes this test, so cancelling ends the loop.
        if (answer.CopyTo(value) == 1 && value > 0.0 && value < 2147483647.0)
            return static_cast<SInt32>(value);
        Notify(90, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Formulas

void DerivedParameterManager::ReplaceParameterNames(SString& formula, GParameter* skip)
{
    SString eventName(EvParmName);
    // Names are searched for in upper case, so the formula should be in upper case before the
    // call, as it is in TestAlgebra.
    eventName.ToUpper();
    SString eventHolder(kQYParmNamePlaceHolderStart);
    eventHolder.Append("#");
    formula.Replace(eventName.Data(), eventHolder.Data());

    const SInt16 n = fSample.GetNParms();
    // With no parameters these start values leave longest below shortest, so the replacing loop
    // does not run.
    SInt32 longest = 0, shortest = 0x7FFFFFFF;
    for (SInt16 k = 0; k < n; ++k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p == nullptr)
            continue;
        longest = std::max(longest, p->Name().Length());
        shortest = std::min(shortest, p->Name().Length());
    }
    if (shortest < 1)
        shortest = 1;   // an empty name matches nothing
    // Longer names go first, so a short name cannot break up a longer one that contains it: FSC-A
    // is replaced before FSC is looked for.
    for (SInt32 length = longest; length >= shortest; --length) {
        for (SInt16 k = 0; k < n; ++k) {
            GParameter* p = fSample.GetParm(k, false);
            // The skipped parameter's name gets no placeholder of its own, so TestAlgebra does not
            // take it for a known one.
            if (p == nullptr || p == skip || p->Name().Length() != length)
                continue;
            SString upper(p->Name());
            upper.ToUpper();
            SString holder(kQYParmNamePlaceHolderStart);
            // The index is the parameter's place in the sample, so a prepared formula holds just
            // as long as the list stays unchanged.
            holder.Append(static_cast<SInt32>(k));
            formula.Replace(upper.Data(), holder.Data());
        }
    }
}

void DerivedParameterManager::DP_ReplaceParameterNames(SString& formula) { ReplaceParameterNames(formula, nullptr); }

bool DerivedParameterManager::TestAlgebra(SString& formula, SString* error) { return TestAlgebra(formula, error, nullptr); }

bool DerivedParameterManager::TestAlgebra(SString& formula, SString* error, GParameter* skip)
{
    // Too long a formula fails without an error text, so a caller cannot rely on error being
    // filled after false.
    if (formula.Length() > kMaxDerivedFormulaLength)
        return false;
    // The work is done on a copy, so the caller's formula keeps its spelling.
    SString prepared(formula);
    prepared.ToUpper();
    ReplaceParameterNames(prepared, skip);
    ParseInfo info;
    info.formulaStart = prepared.Data();
    info.segmentStart = prepared.Data();
    // Points at the last character, not past it. The pointers lead into prepared, which must stay
    // unchanged while the interpreter uses them.
    info.segmentEnd = prepared.Data() + prepared.Length() - 1;
    try {
        FunctionInterpreter interpreter(&info);
        SInt32 index = -1;
        SString name;
        while (interpreter.GetNextUnassignedVariable(index, name)) {
            // After the replacement, a variable without this start is a name that the sample does
            // not have.
            if (!name.StartsWith(kQYParmNamePlaceHolderStart)) {
                if (error != nullptr)
                    error->Assign("Parameter name not recognized.");
                return false;
            }
        }
    } catch (const ParseErrorMsg& parseError) {
        // Syntax errors arrive as exceptions and become a plain false, with a text if the caller
        // asked for one.
        if (error != nullptr)
            Parser::ConvertErrorToString(parseError, *error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Adding

bool DerivedParameterManager::ValidateNewRecord(char* record, UInt32 size, GParameter* replaced)
{
    // For the kinds below the block's size is checked before the casts read their specific fields.
    // Kinds built on other parameters then need their sources to exist in the sample, the replaced
    // parameter not counting.
    DerivedParameterCommon* c = Common(record);
    switch (c->kind) {
    case kDPKindTime: {
        AssertMsg_(size == DPCommonSize + TPInfoSize, "specSize == DPCommonSize + TPInfoSize");
        SInt32 seconds = 0;
        const bool known = GetElapsedTime(seconds);
        // The header's times come first, then the seconds kept in the record as a negative gain,
        // and the user is asked last.
        if (!known)
            seconds = c->gain < 0.0f ? static_cast<SInt32>(-c->gain) : GetElapsedTimeFromUser();
        SetTimeParameterInfo(c, seconds);
        // Has to follow SetTimeParameterInfo, which overwrites the gain. The seconds stay in the
        // record, so validating it again does not repeat the question.
        if (!known)
            c->gain = -static_cast<float>(seconds);
        return true;
    }
    case kDPKindRatio: {
        AssertMsg_(size == DPCommonSize + RPInfoSize, "specSize == DPCommonSize + RPInfoSize");
        auto* r = reinterpret_cast<RatioParameterInfo*>(record);
        return NameIsParameterOf(fSample, r->numerator, replaced) && NameIsParameterOf(fSample, r->denominator, replaced);
    }
    case kDPKindSum: {
        AssertMsg_(size == DPCommonSize + SumInfoSize, "specSize == DPCommonSize + SumInfoSize");
        auto* s = reinterpret_cast<SumParameterInfo*>(record);
        return NameIsParameterOf(fSample, s->first, replaced) && NameIsParameterOf(fSample, s->second, replaced);
    }
    case kDPKindLog:
    case kDPKindLinear:
        AssertMsg_(size == DPCommonSize + ConversionInfoSize, "specSize == DPCommonSize + ConversionInfoSize");
        return NameIsParameterOf(fSample, reinterpret_cast<ConversionParameterInfo*>(record)->source, replaced);
    case kDPKindGainOffset:
        AssertMsg_(size == DPCommonSize + OffsetGainInfoSize, "specSize == DPCommonSize + OffsetGainInfoSize");
        return NameIsParameterOf(fSample, reinterpret_cast<GainOffsetParameterInfo*>(record)->source, replaced);
    case kDPKindCalibrated: {
        AssertMsg_(size == DPCommonSize + ConvertCalibInfoSize, "specSize == DPCommonSize + ConvertCalibInfoSize");
        auto* k = reinterpret_cast<CalibratedParameterInfo*>(record);
        if (!NameIsParameterOf(fSample, k->source, replaced))
            return false;
        FCalibrationMgr* manager = FCalibrationMgr::ForWorkspace(fSample.GetWorkspace());
        CalibrationStandard* standard = nullptr;
        if (manager == nullptr || !manager->FindStandardByName(TextOf(k->calibration), standard))
            return false;
        // A standard may carry the right name but belong to another source parameter; such a
        // record is refused.
        return standard->sourceParameter.IsEqual(TextOf(k->source));
    }
    case kDPKindAlgebraic: {
        AssertMsg_(size == DPCommonSize + AlgebraicInfoSize, "specSize == DPCommonSize + AlgebraicInfoSize");
        SString formula = TextOf(reinterpret_cast<AlgebraicParameterInfo*>(record)->formula);
        // No error text is asked for, so a bad formula shows to the caller of AddNewDerivedParm
        // just as kDPNotAdded.
        return TestAlgebra(formula, nullptr, replaced);
    }
    case kDPKindSampleQC:
        AssertMsg_(size == DPCommonSize + SampleQCInfoSize, "specSize == DPCommonSize + SampleQCInfoSize");
        return true;
    case kDPKindPCA:
        // The text makes PCA records vary in size, so the test is a lower bound here and not an
        // exact size.
        AssertMsg_(size >= DPCommonSize + PCAInfoHeaderSize, "specSize >= DPCommonSize + PCAInfoHeaderSize");
        return true;
    default:
        AssertionFailed("false", __FILE__, __LINE__);
    }
}

// The record stays the caller's block whatever the result: AddQCParm and AddCalibratedParameter
// dispose of theirs after the call, and also when it throws.
UInt8 DerivedParameterManager::AddNewDerivedParm(char* record)
{
    const UInt32 size = DPRecordBlockSize(record);
    AssertMsg_(size >= DPCommonSize, "specSize >= DPCommonSize");
    GParameter* old = nullptr;
    for (SInt16 k = 0; k < fSample.GetNParms(); ++k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->IsNamed(TextOf(Common(record)->name))) {
            old = p;
            break;
        }
    }
    // The name may belong to a derived parameter, which is then replaced, but not to one of
    // another kind.
    if (old != nullptr)
        AssertMsg_(old->GetKind() == kParmDerived, "parm->IsDerived()");

    // The new definition is checked before the old parameter goes, so a
    // failed replacement loses nothing.
    if (!ValidateNewRecord(record, size, old))
        return kDPNotAdded;

    UInt8 result = kDPAddedParameter;
    if (old != nullptr) {
        Notify(67, nullptr);
        // The old definition goes before the new one is stored; with both present, a lookup by
        // name and label could find the old item for the new parameter.
        DeleteDerivedParameter(old);
        result = kDPReplacedParameter;
    }
    // Taken after the deletion, which may have moved items down, so the index is the new item's
    // final one.
    const ArrayIndexT index = fDerivationSpecs->AddItem(record, size);
    AddDerivedParm(static_cast<SInt16>(index));
    UpdateDimensionMenus();
    ReAddAllGroupAnalyses();
    return result;
}

void DerivedParameterManager::AddDerivedParm(SInt16 index)
{
    if (index < 1 || static_cast<UInt32>(index) > fDerivationSpecs->GetCount())
        return;
    const auto* c = static_cast<const DerivedParameterCommon*>(fDerivationSpecs->GetItemPtr(index));
    if (c == nullptr || fDerivationSpecs->GetItemSize(index) < DPCommonSize)
        return;
    auto* parameter = new GParameter(TextOf(c->name), TextOf(c->label), &fSample);
    parameter->SetKind(kParmDerived);
    parameter->SetDataLength(16);
    // A negative range counts as 0, since the cast to unsigned would turn -1 into 4294967295.
    parameter->SetDataRange(static_cast<UInt32>(c->range < 0 ? 0 : c->range));
    if (c->log != 0) {
        parameter->SetLogDecadesOffset(c->decades, c->offset, true);
    } else if (c->kind == kDPKindTime && c->gain < 0.0f) {
        // Minus the gain is the number of seconds here: a range of 256 with a gain of -512 becomes
        // 0.5 channels per second.
        parameter->SetGain(static_cast<float>(c->range) / -c->gain);
    } else {
        parameter->SetGain(c->gain);
    }
    // The parameter now belongs to the sample's list, from which DestroyParameterAt later takes
    // and deletes it.
    fSample.AddParameter(parameter, true);
}

// Makes parameters from the stored definitions in their order. It does not look for parameters
// already present, so derived ones should be removed first, or they would appear twice.
void DerivedParameterManager::AddDerivedParms()
{
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(fDerivationSpecs->GetCount()); ++i)
        AddDerivedParm(static_cast<SInt16>(i));
}

void DerivedParameterManager::AddCalibratedParameter(SInt32 standardIndex)
{
    FCalibrationMgr* manager = FCalibrationMgr::ForWorkspace(fSample.GetWorkspace());
    CalibrationStandard* standard = nullptr;
    if (manager == nullptr || !manager->GetStandard(static_cast<SInt16>(standardIndex), standard))
        return;
    // An existing parameter of this name is left as it is, whereas AddNewDerivedParm would replace
    // a derived one.
    if (fSample.FindParmByName(standard->name, false) != nullptr)
        return;
    char* record = CreateCalibParameterSpec(*standard);
    try {
        AddNewDerivedParm(record);
    } catch (...) {
        // The record is a bare block that no destructor frees, so it is disposed of on this path
        // as well as on the normal one.
        DisposeDPRecord(record);
        throw;
    }
    DisposeDPRecord(record);
}

void DerivedParameterManager::AddQCParm(SStringArray& ignore)
{
    // With such a parameter already present the call ends here, and the new ignore list is not
    // used.
    if (fSample.FindParmByName(sQCParmName, false) != nullptr)
        return;
    char* record = CreateSampleQCParameterSpec(ignore);
    try {
        AddNewDerivedParm(record);
    } catch (...) {
        DisposeDPRecord(record);
        throw;
    }
    DisposeDPRecord(record);
}

// ---------------------------------------------------------------------------
// Deleting

void DerivedParameterManager::DestroyParameterAt(SInt32 index)
{
    TSArray<GParameter*>& list = SampleParameterList::Of(fSample);
    if (index < 0 || index >= list.GetCount())
        return;
    GParameter* p = list.GetData()[index];
    // The entry leaves the list before the object is deleted, so the list does not hold a pointer
    // to a deleted parameter.
    list.DeleteItem(index);
    delete p;
}

void DerivedParameterManager::DeleteDerivedParameter(GParameter* parameter)
{
    // Both positions are looked up before anything is removed: the first needs the parameter's
    // name and label, the second its place in the list.
    const SInt16 id = GetDerivedSpecNumber(parameter);
    AssertMsg_(id > 0, "id > 0");
    const SInt32 pId = fSample.FindParmIndex(parameter);
    AssertMsg_(pId >= 0, "pId >= 0");
    // The arguments are the number of items, 1, and then the item's position.
    fDerivationSpecs->RemoveItemsAt(1, id);
    DestroyParameterAt(pId);
    // Nodes and menus are told last, when definition and parameter are both gone.
    NodeParametersChanged();
    UpdateDimensionMenus();
}

// Removes the parameters but keeps their definitions, so AddDerivedParms can build them again.
void DerivedParameterManager::RemoveDerivedParms()
{
    TSArray<GParameter*>& list = SampleParameterList::Of(fSample);
    // Runs from the end down, so a deletion does not shift the entries still to be visited.
    for (SInt32 k = list.GetCount() - 1; k >= 0; --k)
        if (list.GetData()[k] != nullptr && list.GetData()[k]->GetKind() == kParmDerived)
            DestroyParameterAt(k);
}

// Drops the definitions along with the parameters. Parameters of the tSNE kind stay, since
// RemoveDerivedParms passes them over.
void DerivedParameterManager::DeleteAllDerivedParms()
{
    RemoveDerivedParms();
    fDerivationSpecs = std::make_unique<DerivedParameterArray>(nullptr, false);
    NodeParametersChanged();
    UpdateDimensionMenus();
}

void DerivedParameterManager::DeleteDerivedParms(DPType type)
{
    switch (type) {
    case kDPAll: DeleteAllDerivedParms(); break;
    case kDPPCA: DeletePCAParms(SString()); break;
    case kDPLDA: DeleteLDAParms(SString()); break;
    case kDPtSNE: DeletetSNEParms(SString()); break;
    default: break;
    }
}

bool DerivedParameterManager::DeletePCAParms(const SString& base)
{
    SString prefix("PCA ");
    prefix.Append(base);
    bool any = false;
    // DeleteDerivedParameter shortens the list, so the loop counts down. A name matches by its
    // beginning: base A takes PCA A as well as PCA AB.
    for (SInt16 k = fSample.GetNParms() - 1; k >= 0; --k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->GetKind() == kParmDerived && p->Name().StartsWith(prefix.Data())) {
            DeleteDerivedParameter(p);
            any = true;
        }
    }
    return any;
}

bool DerivedParameterManager::DeleteLDAParms(const SString& base)
{
    SString prefix("LDA ");
    prefix.Append(base);
    bool any = false;
    for (SInt16 k = fSample.GetNParms() - 1; k >= 0; --k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->GetKind() == kParmDerived && p->Name().StartsWith(prefix.Data())) {
            // Takes the definition away too and tells nodes and menus, so nothing is left to do
            // after the loop.
            DeleteDerivedParameter(p);
            any = true;
        }
    }
    return any;
}

bool DerivedParameterManager::DeletetSNEParms(const SString& base)
{
    SString prefix("tSNE ");
    prefix.Append(base);
    bool any = false;
    for (SInt16 k = fSample.GetNParms() - 1; k >= 0; --k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->GetKind() == kParmTSNE && p->Name().StartsWith(prefix.Data())) {
            // tSNE parameters have no definition number, so DeleteDerivedParameter would fail its
            // check; the parameter is taken straight from the list.
            DestroyParameterAt(k);
            any = true;
        }
    }
    // DestroyParameterAt tells no one, so nodes and menus are told once after the loop, and not at
    // all when nothing was removed.
    if (any) {
        NodeParametersChanged();
        UpdateDimensionMenus();
    }
    return any;
}

// ---------------------------------------------------------------------------
// XML

void DerivedParameterManager::StreamDerivedParametersToXML(SXMLElement* parent)
{
    // Writes from the definitions and not from the parameters, so what was changed on a GParameter
    // alone is not stored by this call.
    DPStreamToXML(*fDerivationSpecs, parent);
}

void DerivedParameterManager::StreamDerivedParametersFromXML(SXMLElement* parent)
{
    // Works on the definitions alone; the parameters themselves are made from them by
    // AddDerivedParms.
    DPStreamFromXML(*fDerivationSpecs, parent);
}
