/*
 * Keeps a sample's derived parameters in step with their stored definitions. A definition is a
 * byte record in the sample's derivation list, numbered from 1, and the parameter built from it is
 * tied to it by name and label alone, not by a pointer. The Create methods fill a record,
 * AddNewDerivedParm checks it, drops a parameter of the same name, stores the record and builds
 * the parameter, and ComputeParm later copies the record and fills in the event values by kind.
 * Deleting has to take both the record and the parameter, except where the parameters alone are
 * removed to be rebuilt from the list.
 */
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"

#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/StatisticsFunctions.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Data/GraphingAlgsAndObjs/GHistogram.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parser/FunctionInterpreter.h"
#include "Source/Data/Parser/ParseInfo.h"
#include "Source/Data/Platforms/DerivedParameters/PCASpec.h"
#include "Source/Data/Platforms/DerivedParameters/ReductionSeriesNames.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Parameters/UNameQuestionService.h"
#include "Source/Data/Parameters/DerivedParameterRecords.h"
#include "Source/Data/Platforms/UPlatformWorkspace.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Data/Parameters/GParameter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Stands in for a parameter name inside a formula, followed by the parameter's index in the sample
// or by # for the event number. Parameter 12 becomes QY_Parmx_12, which the parser can take as one
// variable even when the real name holds signs such as - or +.
const char* const kQYParmNamePlaceHolderStart = "QY_Parmx_";

namespace {

FCalibrationMgr* DPCalibrationMgrOf(FSample& sample)
{
    return PlatformWorkspace::Get().Calibrations(sample.GetWorkspace());
}

// Temporary: the sample has no call yet that removes one parameter, so its
// list, count and histogram columns are reached through member pointers, the
// way its own removal of compensated parameters keeps them in step.
struct DPSampleParameterList : FSample {
    // Takes the parameter out of the list, the count and the histogram columns together, because
    // all three are indexed by the same number. An index outside the list changes nothing.
    static void RemoveAt(FSample& sample, SInt16 index)
    {
        // A member pointer named through the derived struct still has the type of a pointer into
        // FSample, so it applies to a plain sample without a cast.
        TSArray<GParameter*>& list = sample.*(&DPSampleParameterList::fParameters);
        if (index < 0 || index >= list.GetCount())
            return;
        GParameter* p = list.GetData()[index];
        list.DeleteItem(index);
        SampleInfo& info = sample.*(&DPSampleParameterList::fSampleInfo);
        info.parameterCount = static_cast<SInt16>(info.parameterCount - 1);
        auto& histograms = sample.*(&DPSampleParameterList::fHistograms);
        // The table may have fewer columns than there are parameters; then there is no column to
        // take out and later ones need no shift.
        if (histograms.GetUsedColumns() > index) {
            for (SInt32 row = 0; row < histograms.GetUsedRows(); ++row) {
                // The cells own their histograms, so these are freed and cleared before the column
                // itself goes.
                delete histograms.Cell(row, index);
                histograms.Cell(row, index) = nullptr;
            }
            histograms.DeleteColumns(index, 1);
        }
        // Comes last, when neither the list nor the histogram table refers to the parameter.
        // Pointers to it held by callers are dead from here on.
        delete p;
    }
};

// SString's characters carry no terminator of their own.
std::string DPCText(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

SString DPFieldText(const unsigned char* field)
{
    SString s;
    DPGetText(field, s);
    return s;
}

// Works for records of every kind because the common part lies at their start.
DerivedParameterCommon* DPCommon(char* record) { return reinterpret_cast<DerivedParameterCommon*>(record); }

// Common part of a new record of a kind.
char* DPNewKindRecord(UInt8 kind, const SString& name, const SString& label, SInt32 pcaLength = 0)
{
    // The caller owns the block and gives it back with DisposeDPRecord. Kind, name and label are
    // set here; range, scaling and the fields special to the kind are left to the creator.
    // pcaLength matters to the PCA record, whose text follows the fixed fields.
    char* record = NewDPRecord(DPRecordSize(kind, pcaLength));
    DerivedParameterCommon* c = DPCommon(record);
    c->kind = kind;
    DPSetText(c->name, 31, name);
    DPSetText(c->label, 63, label);
    return record;
}

// The scale value at the channel equal to the data range, one past the last channel: for a range
// of 1024 this is the value of channel 1024, not 1023.
double DPParameterTop(GParameter* p)
{
    return p->ChannelToScaleF(static_cast<float>(p->GetDataRange(false)));
}

// The histogram percentile without interpolation: the first bin at which
// the running count reaches percent x (N + 1) / 100; 0 for no events or a
// percent at or below 0, the bin count at or above 100.
SInt32 DPPercentileBin(const std::vector<SInt64>& counts, double percent)
{
    SInt64 total = 0;
    for (SInt64 c : counts)
        total += c;
    if (total == 0 || percent <= 0.0)
        return 0;
    if (percent >= 100.0)
        return static_cast<SInt32>(counts.size());
    // With counts 2, 3, 5 and percent 50 the total is 10 and wanted is 5.5; the running counts 2,
    // 5, 10 first reach it at bin 2.
    const double wanted = percent * static_cast<double>(total + 1) / 100.0;
    SInt64 running = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        running += counts[i];
        if (static_cast<double>(running) >= wanted)
            return static_cast<SInt32>(i);
    }
    // Reached when wanted exceeds the total, which the N + 1 makes possible for high percentages:
    // one event at percent 98 wants 1.96, but the running count stops at 1.
    return static_cast<SInt32>(counts.size()) - 1;
}

// Gives a label only when both parameters have a stain: FITC and PE with "/" give FITC/PE, while a
// single stain gives an empty label.
SString DPJoinedStains(GParameter* a, GParameter* b, const char* separator)
{
    SString label;
    if (a->Stain().Length() > 0 && b->Stain().Length() > 0) {
        label.Assign(a->Stain());
        label.Append(separator);
        label.Append(b->Stain());
    }
    return label;
}

// Tells whether a source name in a record can be used. The parameter about to be replaced does not
// count, since it is deleted before the new one is built and a definition resting on it would lose
// its source.
bool DPNameIsParameterOf(FSample& sample, const unsigned char* field, GParameter* replaced)
{
    GParameter* p = sample.FindParmByName(DPFieldText(field), false);
    return p != nullptr && p != replaced;
}

}  // namespace

DerivedParameterManager::DerivedParameterManager(FSample& sample)
    : fSample(sample), fDerivationSpecs(sample.GetDerivationSpecs())
{
    // Checked once here, because the methods below use the list without testing it again.
    AssertMsg_(fDerivationSpecs != nullptr, "fDerivationSpecs");
}

DerivedParameterManager::~DerivedParameterManager() = default;

// ---------------------------------------------------------------------------
// Look-ups

SInt16 DerivedParameterManager::GetDerivedSpecNumber(GParameter* parameter)
{
    // Finds the record by comparing name and label without regard to case, and the first match
    // wins. Zero means no record, which is free for that use as items count from 1. A parameter
    // renamed without its record being changed can no longer be found, and ComputeParm and
    // DeleteDerivedParameter assert on that.
    if (parameter == nullptr || parameter->GetKind() != kParmDerived)
        return 0;
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(fDerivationSpecs->GetCount()); ++i) {
        auto* c = static_cast<const DerivedParameterCommon*>(fDerivationSpecs->GetItemPtr(i));
        // The size is tested before the fields are read, so an item too short for the common part
        // is passed over.
        if (c != nullptr && fDerivationSpecs->GetItemSize(i) >= DPCommonSize &&
            DPFieldText(c->name).IsEqualCaseless(parameter->Name()) &&
            DPFieldText(c->label).IsEqualCaseless(parameter->Stain()))
            return static_cast<SInt16>(i);
    }
    return 0;
}

// An index outside 1 to the count returns false and leaves the text as it was; the overload taking
// a parameter clears the text first.
bool DerivedParameterManager::GetAlgebraicSpecification(SInt16 index, SString& text, float gain)
{
    if (index < 1 || static_cast<UInt32>(index) > fDerivationSpecs->GetCount())
        return false;
    return DPAlgebraicSpecification(static_cast<const char*>(fDerivationSpecs->GetItemPtr(index)),
                                    fDerivationSpecs->GetItemSize(index), text, gain);
}

bool DerivedParameterManager::GetAlgebraicSpecification(GParameter* parameter, SString& text)
{
    text.Clear();
    const SInt16 index = GetDerivedSpecNumber(parameter);
    if (index == 0)
        return false;
    // Passes the gain the parameter has now, which may differ from the one stored in its record.
    return GetAlgebraicSpecification(index, text, parameter->GetGain());
}

// Hands out a separate copy the caller must dispose of, so it can be edited while the stored
// record stays as it is. Null for an index out of range or an empty item.
char* DerivedParameterManager::CopyDerivedParmSpec(SInt16 index)
{
    if (index < 1 || static_cast<UInt32>(index) > fDerivationSpecs->GetCount())
        return nullptr;
    const UInt32 size = fDerivationSpecs->GetItemSize(index);
    if (size == 0)
        return nullptr;
    // The copy is allocated like a newly created record because AddNewDerivedParm asks the block
    // itself for its size.
    char* copy = NewDPRecord(size);
    std::memcpy(copy, fDerivationSpecs->GetItemPtr(index), size);
    return copy;
}

// Changes the name in place until no parameter of the sample has it, ignoring case.
void DerivedParameterManager::MakeParameterNameUnique(SString& name)
{
    for (SInt16 k = 0; k < fSample.GetNParms();) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->Name().IsEqualCaseless(name)) {
            name.IncrementName();
            // An incremented name may equal that of a parameter already passed, so the search
            // starts over. The loop header has no increment, which lets index 0 be tested again
            // too.
            k = 0;
        } else {
            ++k;
        }
    }
}

// PCA and LDA parameters share the derived kind and are told apart by the start of their names;
// t-SNE parameters have a kind of their own. Types other than these three answer false.
bool DerivedParameterManager::HasParmOfType(DPType type)
{
    for (SInt16 k = fSample.GetNParms() - 1; k >= 0; --k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p == nullptr)
            continue;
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

SInt32 DerivedParameterManager::ChannelPercentile(GParameter* parameter, double percent)
{
    // The sample as a whole has no gate: the clear mask selects every event.
    fSample.LoadParm(parameter);
    GHistogram histogram(parameter, fSample.GetGateMgr(), -1, 0, 0, -1, false, false);
    // The cast drops the fraction, so callers get a whole channel, not a scale value: 512.7 comes
    // back as 512.
    return static_cast<SInt32>(histogram.ChannelPercentile(static_cast<float>(percent), false));
}

// Builds the record for a / b and chooses its scale from the data. The ratios of the events are
// gathered in a logarithmic histogram, and its percentiles decide where the log scale starts or
// how large the linear gain is. A top above 0 overrides that choice for a log scale.
char* DerivedParameterManager::CreateRatioParameterSpec(GParameter* a, GParameter* b, unsigned char log,
                                                        unsigned char addNumerator, float top, float decades)
{
    SString name(a->Name());
    name.Append("/");
    name.Append(b->Name());
    char* record = DPNewKindRecord(kDPKindRatio, name, DPJoinedStains(a, b, "/"));
    auto* r = reinterpret_cast<RatioParameterInfo*>(record);
    DPSetText(r->numerator, 31, a->Name());
    DPSetText(r->denominator, 31, b->Name());
    r->addNumerator = addNumerator;
    DerivedParameterCommon* c = &r->common;
    c->range = 4096;

    const double mA = a->ChannelToScaleF(static_cast<float>(ChannelPercentile(a, 50.0)));
    const double mB = b->ChannelToScaleF(static_cast<float>(ChannelPercentile(b, 50.0)));
    // Places the ratio of the two medians in the middle of the histogram. The 10000 bins are 1000
    // to a decade and start five decades below that ratio, so a ratio equal to it gives
    // log10(100000) x 1000 = bin 5000. The floor of 0.1 keeps a median of 0 in the denominator
    // from dividing by zero.
    const double base = mA / std::max(mB, 0.1) * 0.00001;
    // Ratios that are not finite (a zero or missing denominator) have no bin.
    std::vector<SInt64> counts(10000, 0);
    // The percentile calls above have already loaded both parameters, whose event values are read
    // here.
    for (SInt32 i = 0; i < a->GetNumEvents(); ++i) {
        const double v = 1000.0 * std::log10(a->GetScaleValue(i, false) / b->GetScaleValue(i, false) / base);
        if (!std::isfinite(v))
            continue;
        const double bin = std::trunc(v);
        // Ratios more than five decades from the middle are counted in the first or last bin, so
        // they still weigh in the percentiles.
        ++counts[static_cast<size_t>(bin < 0.0 ? 0.0 : (bin > 9999.0 ? 9999.0 : bin))];
    }
    // Undoes the bin formula: bin 5000 gives base x 100000, the ratio of the medians again. The
    // result is exact to a thousandth of a decade.
    auto P = [&](double q) { return base * std::pow(10.0, 0.001 * DPPercentileBin(counts, q)); };
    const double p50 = P(50), p10 = P(10), p90 = P(90), p98 = P(98);

    if (log != 0) {
        c->log = 1;
        c->decades = decades;
        c->gain = 0.0f;
        if (top > 0.0f) {
            // The offset is the bottom of the scale, so it lies the given number of decades below
            // the wanted top: top 1000 with 4 decades starts at 0.1.
            c->offset = top * std::pow(10.0, -decades);
        } else {
            const double h = decades * 0.5;
            double offset;
            // A wide upper tail takes precedence over centring. With 4 decades h is 2; for a
            // median of 1 and a 90th percentile of 150 the distance is 2.18, so the scale runs
            // from 0.015 to 150.
            if (std::log10(p90) - std::log10(p50) > h)
                offset = p90 * std::pow(10.0, -decades);
            else if (std::log10(p98) - std::log10(p50) >= h)
                offset = p50 * std::pow(10.0, -0.5 * decades);
            else if (std::log10(p50) - std::log10(p10) > h)
                offset = p98 * std::pow(10.0, -decades);
            else
                offset = p50 * std::pow(10.0, -0.5 * decades);
            c->offset = static_cast<float>(offset);
        }
    } else {
        c->log = 0;
        c->decades = 1.0f;
        c->offset = 0.0;
        // Full scale is four times the median unless the 98th percentile is at least that large. A
        // median of 1 with a 98th percentile of 2 gives m = 4 and a gain of 1024 channels per
        // unit; with a 98th percentile of 10, m = 10 and the gain is 409.6.
        const double m = p50 / p98 > 0.25 ? 4.0 * p50 : p98;
        c->gain = static_cast<float>(4096.0 / m);
    }
    return record;
}

// Builds a record that shows the source on a log scale of 2 to 4 decades, fitted to the span
// between its 0.1 and 99.9 percentiles.
char* DerivedParameterManager::CreateLogParameterSpec(GParameter* source)
{
    SString name("Log ");
    name.Append(source->Name());
    char* record = DPNewKindRecord(kDPKindLog, name, source->Stain());
    DerivedParameterCommon* c = DPCommon(record);
    c->range = 1024;
    c->log = 1;
    c->gain = 0.0f;
    double lo = 0.1;
    const double p = ChannelPercentile(source, 0.1);
    // The percentile is a whole channel, so this leaves the floor of 0.1 in place only when it is
    // 0, which would otherwise divide by zero below.
    if (p >= 0.1)
        lo = p;
    const double hi = ChannelPercentile(source, 99.9);
    const float r = std::log10(static_cast<float>(hi / lo));
    const SInt32 n = static_cast<SInt32>(r) + 1;
    // Rounds the span up to whole decades within 2 to 4. From 3 to 900 the span r is 2.48, which
    // gives 3 decades; a span of 5 is cut to 4, and its low end falls below the scale.
    const SInt32 decades = n > 4 ? 4 : std::max<SInt32>(n, 2);
    c->decades = static_cast<float>(decades);
    float offset = static_cast<float>(hi * std::pow(10.0, -decades));
    // Shares the unused part of the scale between both ends. For 3 to 900 the offset is first 0.9;
    // the spare 0.52 decades raise it by half of that to about 1.64, so the scale ends near 1640
    // with equal room below 3 and above 900.
    if (decades - r > 0.0f)
        offset = static_cast<float>(offset * std::pow(10.0, (decades - r) * 0.5));
    c->offset = offset;
    DPSetText(reinterpret_cast<ConversionParameterInfo*>(record)->source, 31, source->Name());
    return record;
}

char* DerivedParameterManager::CreateLinearParameterSpec(GParameter* source)
{
    SString name("Lin ");
    name.Append(source->Name());
    char* record = DPNewKindRecord(kDPKindLinear, name, source->Stain());
    DerivedParameterCommon* c = DPCommon(record);
    c->range = 4096;
    c->log = 0;
    c->offset = 0.0;
    c->decades = 0.0f;
    const double v = source->ChannelToScaleF(static_cast<float>(ChannelPercentile(source, 99.9)));
    // Puts the 99.9 percentile at the top of the 4096 channels: a value of 2048 there gives a gain
    // of 2. The few events above it lie beyond the scale.
    c->gain = static_cast<float>(4096.0 / v);
    DPSetText(reinterpret_cast<ConversionParameterInfo*>(record)->source, 31, source->Name());
    return record;
}

// Sets a linear scale whose gain is channels per second, so the whole acquisition fills the range:
// 600 seconds use 256 channels at 0.427, 2048 seconds use 1024 at 0.5.
void DerivedParameterManager::SetTimeParameterInfo(DerivedParameterCommon* record, SInt32 seconds)
{
    record->range = seconds < 1024 ? 256 : 1024;
    record->log = 0;
    record->offset = 0.0;
    record->decades = 0.0f;
    // A duration of zero gets an infinite gain on purpose; ComputeTime then arrives at a step of 0
    // and puts every event at time 0.
    record->gain = seconds == 0 ? std::numeric_limits<float>::infinity()
                                : static_cast<float>(record->range) / static_cast<float>(seconds);
}

char* DerivedParameterManager::CreateTimeParameterSpec()
{
    char* record = DPNewKindRecord(kDPKindTime, TimeParmName, SString());
    SInt32 seconds = 0;
    const bool known = GetElapsedTime(seconds);
    if (!known)
        seconds = 0;
    SetTimeParameterInfo(DPCommon(record), seconds);
    // A negative gain is the record's way of holding the duration itself, so -120 means 120
    // seconds. ValidateNewRecord falls back on it when a sample cannot give its own times; a
    // record left with a positive gain makes it ask the user instead.
    if (known)
        DPCommon(record)->gain = -static_cast<float>(seconds);
    return record;
}

char* DerivedParameterManager::CreateSumParameterSpec(GParameter* a, GParameter* b)
{
    SString name(a->Name());
    name.Append("+");
    name.Append(b->Name());
    char* record = DPNewKindRecord(kDPKindSum, name, DPJoinedStains(a, b, "+"));
    DerivedParameterCommon* c = DPCommon(record);
    c->range = 4096;
    // One log source is enough to make the sum log. The larger number of decades and the larger
    // offset of the two are taken.
    if (a->IsLog() || b->IsLog()) {
        c->log = 1;
        c->decades = std::max(a->GetDecades(), b->GetDecades());
        c->offset = std::max(a->GetLogOffset(), b->GetLogOffset());
        c->gain = 0.0f;
    } else {
        c->log = 0;
        c->decades = 1.0f;
        c->offset = 0.0;
        // Lets the largest possible sum reach the last channel: two sources with a top of 1024
        // each give 4096 / 2048 = 2.
        c->gain = static_cast<float>(4096.0 / (DPParameterTop(a) + DPParameterTop(b)));
    }
    auto* sum = reinterpret_cast<SumParameterInfo*>(record);
    DPSetText(sum->first, 31, a->Name());
    DPSetText(sum->second, 31, b->Name());
    return record;
}

// Turns a calibration standard into a record for its source parameter, which must exist in the
// sample. The standard's gainOrDecades means decades for a log source and a gain for a linear one.
char* DerivedParameterManager::CreateCalibParameterSpec(CalibrationStandard& standard)
{
    GParameter* srcParm = fSample.FindParmByName(standard.sourceParameter, true);
    if (srcParm == nullptr)
        AssertionFailed("srcParm", __FILE__, __LINE__);
    char* record = DPNewKindRecord(kDPKindCalibrated, standard.name, srcParm->Stain());
    DerivedParameterCommon* c = DPCommon(record);
    const UInt32 sourceRange = srcParm->GetDataRange(false);
    // The range is capped at 4096, and for a linear source the gain below has to shrink in the
    // same proportion.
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
        // Since -0.0 equals 0.0, the comparison alone cannot tell the two origins apart; only the
        // sign bit shows that the standard came from peaks.
        const bool fromPeaks = standard.offset == 0.0f && std::signbit(standard.offset);
        double channelsPerUnit = 0.0;
        if (fromPeaks)
            channelsPerUnit = standard.gainOrDecades;
        else if (standard.gainOrDecades != 0.0f)
            channelsPerUnit = 1.0 / standard.gainOrDecades;
        // A source of 262144 channels shown on 4096 has the ratio 1/64, so 64 channels per unit in
        // the source become a gain of 1.
        c->gain = static_cast<float>(channelsPerUnit * ratio);
    }
    auto* calib = reinterpret_cast<CalibratedParameterInfo*>(record);
    DPSetText(calib->source, 31, srcParm->Name());
    DPSetText(calib->calibration, 63, standard.name);
    return record;
}

char* DerivedParameterManager::CreateGainOffsetParameterSpec(GParameter* source, float gain, float offset)
{
    SString name("Adj. ");
    name.Append(source->Name());
    char* record = DPNewKindRecord(kDPKindGainOffset, name, source->Stain());
    DerivedParameterCommon* c = DPCommon(record);
    c->range = static_cast<SInt16>(source->GetDataRange(false));
    c->log = source->IsLog() ? 1 : 0;
    c->offset = source->GetLogOffset();
    // Adds one decade for each full 10 of gain: a gain of 25 adds 2, one below 10 adds none.
    c->decades = source->GetDecades() + std::trunc(gain * 0.1f);
    c->gain = gain;
    auto* g = reinterpret_cast<GainOffsetParameterInfo*>(record);
    DPSetText(g->source, 31, source->Name());
    // The offset is copied as bytes, so it does not matter how the field is aligned in the record;
    // ConvertGainOffset reads it back in the same way.
    std::memcpy(record + offsetof(GainOffsetParameterInfo, offset), &offset, sizeof offset);
    return record;
}

// Stores the formula as given, with its parameter names and without testing it. The test comes
// when AddNewDerivedParm validates the record.
char* DerivedParameterManager::CreateAlgebraicParameterSpec(SString& formula, SString& name, SString& label,
                                                            bool log, SInt16 range, double offset, float decades,
                                                            float gain)
{
    char* record = DPNewKindRecord(kDPKindAlgebraic, name, label);
    DerivedParameterCommon* c = DPCommon(record);
    c->log = log ? 1 : 0;
    c->range = range;
    c->offset = offset;
    c->decades = decades;
    c->gain = gain;
    DPSetText(reinterpret_cast<AlgebraicParameterInfo*>(record)->formula, 255, formula);
    return record;
}

// The record grows with the specification: its length is written first, then the characters
// without a terminator. Readers must go by the stored length, as ComputePCA does.
char* DerivedParameterManager::CreatePCAParameterSpec(SString& specification, SString& name, SString& label,
                                                      bool log, SInt16 range, double offset, float decades,
                                                      float gain)
{
    const SInt32 n = specification.Length();
    char* record = DPNewKindRecord(kDPKindPCA, name, label, n);
    DerivedParameterCommon* c = DPCommon(record);
    c->log = log ? 1 : 0;
    c->range = range;
    c->offset = offset;
    c->decades = decades;
    c->gain = gain;
    std::memcpy(record + offsetof(PCAParameterInfo, length), &n, sizeof n);
    std::memcpy(record + offsetof(PCAParameterInfo, text), specification.Data(), static_cast<size_t>(n));
    return record;
}

char* DerivedParameterManager::CreateSampleQCParameterSpec(SStringArray& ignore)
{
    char* record = DPNewKindRecord(kDPKindSampleQC, sQCParmName, SString());
    DerivedParameterCommon* c = DPCommon(record);
    c->range = 256;
    // A log scale of 3 decades from 1 covers 1 to 1000, which takes in the highest score of 999
    // that ComputeQCParm gives out.
    c->log = 1;
    c->offset = 1.0;
    c->decades = 3.0f;
    c->gain = 1.0f;
    const SInt32 flags = 1;
    std::memcpy(record + offsetof(SampleQCParameterInfo, qcFlags), &flags, sizeof flags);
    SString joined;
    // The names to ignore share one text field, separated by tabs; ComputeQCParm splits them at
    // the same character.
    ignore.Concatenate(joined, SString("\t"));
    DPSetText(reinterpret_cast<SampleQCParameterInfo*>(record)->ignore, 255, joined);
    return record;
}

// ---------------------------------------------------------------------------
// Time

bool DerivedParameterManager::GetElapsedTime(SInt32& seconds)
{
    // Without a header or without both time keywords the answer is false and no message is shown;
    // a keyword that cannot be read as a time is reported as well. On false, seconds keeps the
    // value it had.
    if (fSample.GetFCSHeader() == nullptr)
        return false;
    SString start, end;
    if (!fSample.GetKeywordValue(SString("$BTIM"), start, false) ||
        !fSample.GetKeywordValue(SString("$ETIM"), end, false))
        return false;
    SInt32 s = 0, e = 0;
    if (!StringTimeToSeconds(start, s) || !StringTimeToSeconds(end, e)) {
        Notify(65, nullptr);
        return false;
    }
    seconds = e - s;
    // An end before the start means the run passed midnight: 23:59:00 to 00:01:00 is 60 - 86340 =
    // -86280, and adding a day's 86400 seconds gives 120.
    if (seconds < 0)
        seconds += 86400;
    return true;
}

SInt32 DerivedParameterManager::GetElapsedTimeFromUser()
{
    SString prompt("Enter how long acquisition took (in seconds), for sample ");
    SString descriptor;
    fSample.GetDescriptor(descriptor);
    prompt.Append(descriptor);
    const SString defaultAnswer("120");
    // Repeats until the answer is a usable number. Cancelling ends the loop too, since the
    // proposed 120 passes the test; the upper bound keeps the cast within SInt32.
    for (;;) {
        SString answer;
        // A cancelled question takes the proposed answer.
        if (!NameQuestionService::Get().Ask(prompt, defaultAnswer, answer))
            answer.Assign(defaultAnswer);
        double value = 0.0;
        if (answer.CopyTo(value) == 1 && value > 0.0 && value < 2147483647.0)
            return static_cast<SInt32>(value);
        Notify(90, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Formulas

void DerivedParameterManager::ReplaceParameterNames(SString& formula, GParameter* skip)
{
    // Expects a formula already in upper case, as the names are put in upper case before they are
    // looked for. The event number's name is replaced ahead of the parameters, so a parameter name
    // that forms part of it cannot break it up.
    SString eventName(EvParmName);
    eventName.ToUpper();
    SString eventHolder(kQYParmNamePlaceHolderStart);
    eventHolder.Append("#");
    formula.Replace(DPCText(eventName).c_str(), DPCText(eventHolder).c_str());

    const SInt16 n = fSample.GetNParms();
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
    // Longer names go first so that a name is not eaten by a shorter one inside it. With FL1 and
    // FL1-A, replacing FL1 first would leave a placeholder followed by -A, a subtraction of
    // something unknown.
    for (SInt32 length = longest; length >= shortest; --length) {
        for (SInt16 k = 0; k < n; ++k) {
            GParameter* p = fSample.GetParm(k, false);
            // The skipped parameter's name stays in the text, where TestAlgebra meets it as an
            // unknown variable and refuses the formula. That keeps a replacement from referring to
            // the parameter it replaces.
            if (p == nullptr || p == skip || p->Name().Length() != length)
                continue;
            SString upper(p->Name());
            upper.ToUpper();
            SString holder(kQYParmNamePlaceHolderStart);
            // The number is the parameter's position at this moment, so a prepared text must not
            // outlive a change to the sample's list.
            holder.Append(static_cast<SInt32>(k));
            formula.Replace(DPCText(upper).c_str(), DPCText(holder).c_str());
        }
    }
}

void DerivedParameterManager::DP_ReplaceParameterNames(SString& formula) { ReplaceParameterNames(formula, nullptr); }

bool DerivedParameterManager::TestAlgebra(SString& formula, SString* error) { return TestAlgebra(formula, error, nullptr); }

// Works on a copy, so the caller's formula keeps its spelling. A formula that is too long is
// refused without a text in error; parse errors and unknown names do fill it when it is not null.
bool DerivedParameterManager::TestAlgebra(SString& formula, SString* error, GParameter* skip)
{
    if (formula.Length() > kMaxDerivedFormulaLength)
        return false;
    SString prepared(formula);
    prepared.ToUpper();
    ReplaceParameterNames(prepared, skip);
    ParseInfo info;
    const char* text = prepared;   // terminated, for the parser's look-ahead
    info.formulaStart = text;
    info.segmentStart = text;
    // Points at the last character, not past it: a text of 5 characters ends at text + 4.
    info.segmentEnd = text + prepared.Length() - 1;
    try {
        FunctionInterpreter interpreter(&info);
        SInt32 index = -1;
        SString name;
        // Parsing succeeds with unknown names too, since they become variables. The names left
        // over are therefore checked: all known ones carry the placeholder by now.
        while (interpreter.GetNextUnassignedVariable(index, name)) {
            if (!name.StartsWith(kQYParmNamePlaceHolderStart)) {
                if (error != nullptr)
                    error->Assign("Parameter name not recognized.");
                return false;
            }
        }
    } catch (const ParseErrorMsg& parseError) {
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
    // Checks that the sources named in the record can be used in this sample. It is more than a
    // test: a time record has its range and gain rewritten, so the caller must store the record
    // after this call, not before.
    DerivedParameterCommon* c = DPCommon(record);
    switch (c->kind) {
    case kDPKindTime: {
        AssertMsg_(size == DPCommonSize + TPInfoSize, "specSize == DPCommonSize + TPInfoSize");
        SInt32 seconds = 0;
        const bool known = GetElapsedTime(seconds);
        // The sample's own times come first, then a duration held as a negative gain, and the user
        // is asked last.
        if (!known)
            seconds = c->gain < 0.0f ? static_cast<SInt32>(-c->gain) : GetElapsedTimeFromUser();
        // Writes a positive gain, which stands when the sample gave its own times. A duration from
        // elsewhere is put back as a negative gain, so that it remains readable in the stored
        // record.
        SetTimeParameterInfo(c, seconds);
        if (!known)
            c->gain = -static_cast<float>(seconds);
        return true;
    }
    case kDPKindRatio: {
        AssertMsg_(size == DPCommonSize + RPInfoSize, "specSize == DPCommonSize + RPInfoSize");
        auto* r = reinterpret_cast<RatioParameterInfo*>(record);
        return DPNameIsParameterOf(fSample, r->numerator, replaced) && DPNameIsParameterOf(fSample, r->denominator, replaced);
    }
    case kDPKindSum: {
        AssertMsg_(size == DPCommonSize + SumInfoSize, "specSize == DPCommonSize + SumInfoSize");
        auto* s = reinterpret_cast<SumParameterInfo*>(record);
        return DPNameIsParameterOf(fSample, s->first, replaced) && DPNameIsParameterOf(fSample, s->second, replaced);
    }
    case kDPKindLog:
    case kDPKindLinear:
        AssertMsg_(size == DPCommonSize + ConversionInfoSize, "specSize == DPCommonSize + ConversionInfoSize");
        return DPNameIsParameterOf(fSample, reinterpret_cast<ConversionParameterInfo*>(record)->source, replaced);
    case kDPKindGainOffset:
        AssertMsg_(size == DPCommonSize + OffsetGainInfoSize, "specSize == DPCommonSize + OffsetGainInfoSize");
        return DPNameIsParameterOf(fSample, reinterpret_cast<GainOffsetParameterInfo*>(record)->source, replaced);
    case kDPKindCalibrated: {
        AssertMsg_(size == DPCommonSize + ConvertCalibInfoSize, "specSize == DPCommonSize + ConvertCalibInfoSize");
        auto* k = reinterpret_cast<CalibratedParameterInfo*>(record);
        if (!DPNameIsParameterOf(fSample, k->source, replaced))
            return false;
        FCalibrationMgr* manager = DPCalibrationMgrOf(fSample);
        CalibrationStandard* standard = nullptr;
        if (manager == nullptr || !manager->FindStandardByName(DPFieldText(k->calibration), standard))
            return false;
        // A standard with the right name is not enough; it must also still belong to the source
        // named in the record.
        return standard->sourceParameter.IsEqual(DPFieldText(k->source));
    }
    case kDPKindAlgebraic: {
        AssertMsg_(size == DPCommonSize + AlgebraicInfoSize, "specSize == DPCommonSize + AlgebraicInfoSize");
        SString formula = DPFieldText(reinterpret_cast<AlgebraicParameterInfo*>(record)->formula);
        return TestAlgebra(formula, nullptr, replaced);
    }
    case kDPKindSampleQC:
        AssertMsg_(size == DPCommonSize + SampleQCInfoSize, "specSize == DPCommonSize + SampleQCInfoSize");
        return true;
    case kDPKindPCA:
        AssertMsg_(size >= DPCommonSize + PCAInfoHeaderSize, "specSize >= DPCommonSize + PCAInfoHeaderSize");
        return true;
    default:
        // No value is returned after this, so AssertionFailed must not come back.
        AssertionFailed("false", __FILE__, __LINE__);
    }
}

// Stores a definition and makes its parameter, replacing a derived parameter of the same name. The
// record stays the caller's, who disposes of it afterwards. The result tells apart a refused, an
// added and a replaced parameter.
UInt8 DerivedParameterManager::AddNewDerivedParm(char* record)
{
    const UInt32 size = DPRecordBlockSize(record);
    AssertMsg_(size >= DPCommonSize, "specSize >= DPCommonSize");
    GParameter* old = nullptr;
    for (SInt16 k = 0; k < fSample.GetNParms(); ++k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->IsNamed(DPFieldText(DPCommon(record)->name))) {
            old = p;
            break;
        }
    }
    if (old != nullptr)
        AssertMsg_(old->GetKind() == kParmDerived, "parm->IsDerived()");

    // The new definition is checked before the old parameter goes, so a
    // failed replacement loses nothing.
    if (!ValidateNewRecord(record, size, old))
        return kDPNotAdded;

    UInt8 result = kDPAddedParameter;
    if (old != nullptr) {
        Notify(67, nullptr);
        // The old record and parameter go before the new ones are stored. With both present, the
        // search by name and label could find the old record for the new parameter, and the
        // removal would shift the new record's number.
        DeleteDerivedParameter(old);
        result = kDPReplacedParameter;
    }
    const ArrayIndexT index = fDerivationSpecs->AddItem(record, size);
    AddDerivedParm(static_cast<SInt16>(index));
    UpdateDimensionMenus();
    ReAddAllGroupAnalyses();
    return result;
}

// Builds the parameter from record number index without computing its values; that is left to
// ComputeParm. Name and label are read from the stored fields, not from what a creator was given,
// so they match when the record is searched for. An invalid number or a short record adds nothing.
void DerivedParameterManager::AddDerivedParm(SInt16 index)
{
    if (index < 1 || static_cast<UInt32>(index) > fDerivationSpecs->GetCount())
        return;
    const auto* c = static_cast<const DerivedParameterCommon*>(fDerivationSpecs->GetItemPtr(index));
    if (c == nullptr || fDerivationSpecs->GetItemSize(index) < DPCommonSize)
        return;
    auto* parameter = new GParameter(DPFieldText(c->name), DPFieldText(c->label), &fSample);
    parameter->SetKind(kParmDerived);
    parameter->SetDataLength(16);
    parameter->SetDataRange(static_cast<UInt32>(c->range < 0 ? 0 : c->range));
    if (c->log != 0) {
        parameter->SetLogDecadesOffset(c->decades, c->offset, true);
    } else if (c->kind == kDPKindTime && c->gain < 0.0f) {
        // A negative time gain is a duration and must be turned into channels per second: -120
        // with a range of 256 gives 2.13.
        parameter->SetGain(static_cast<float>(c->range) / -c->gain);
    } else {
        parameter->SetGain(c->gain);
    }
    fSample.AddParameter(parameter, true);
}

// Rebuilds the parameters from the stored list, in its order. It does not look for ones already
// there, so RemoveDerivedParms has to come first if the sample has some.
void DerivedParameterManager::AddDerivedParms()
{
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(fDerivationSpecs->GetCount()); ++i)
        AddDerivedParm(static_cast<SInt16>(i));
}

void DerivedParameterManager::AddCalibratedParameter(SInt32 standardIndex)
{
    FCalibrationMgr* manager = DPCalibrationMgrOf(fSample);
    CalibrationStandard* standard = nullptr;
    if (manager == nullptr || !manager->GetStandard(static_cast<SInt16>(standardIndex), standard))
        return;
    // An existing parameter of that name ends the call here; otherwise AddNewDerivedParm would
    // treat this as a replacement.
    if (fSample.FindParmByName(standard->name, false) != nullptr)
        return;
    char* record = CreateCalibParameterSpec(*standard);
    // The record is released on both ways out, as AddNewDerivedParm does not take it over.
    try {
        AddNewDerivedParm(record);
    } catch (...) {
        DisposeDPRecord(record);
        throw;
    }
    DisposeDPRecord(record);
}

void DerivedParameterManager::AddQCParm(SStringArray& ignore)
{
    // A sample gets one such parameter. A second call changes nothing, even with a different list
    // of names to ignore.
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
    // Takes away the parameter alone: its record stays and nobody is told, so the callers see to
    // both where needed.
    DPSampleParameterList::RemoveAt(fSample, static_cast<SInt16>(index));
}

void DerivedParameterManager::DeleteDerivedParameter(GParameter* parameter)
{
    // Both positions are looked up before anything is removed, because the record is found through
    // the parameter's name and the parameter is gone afterwards.
    const SInt16 id = GetDerivedSpecNumber(parameter);
    AssertMsg_(id > 0, "id > 0");
    const SInt32 pId = fSample.FindParmIndex(parameter);
    AssertMsg_(pId >= 0, "pId >= 0");
    // The count comes first, then the position. Later records move down by one, so a record number
    // kept from before is no longer valid.
    fDerivationSpecs->RemoveItemsAt(1, id);
    DestroyParameterAt(pId);
    NodeParametersChanged();
    UpdateDimensionMenus();
}

void DerivedParameterManager::RemoveDerivedParms()
{
    // Runs from the end so that a removal does not shift the parameters still to be visited. The
    // records are kept, and AddDerivedParms can build the parameters again from them.
    for (SInt16 k = fSample.GetNParms() - 1; k >= 0; --k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p != nullptr && p->GetKind() == kParmDerived)
            DestroyParameterAt(k);
    }
}

void DerivedParameterManager::DeleteAllDerivedParms()
{
    RemoveDerivedParms();
    // Removes all records from position 1 on. Together with the call above this leaves neither
    // parameters nor definitions, while t-SNE parameters stay, being of another kind.
    if (fDerivationSpecs->GetCount() > 0)
        fDerivationSpecs->RemoveItemsAt(fDerivationSpecs->GetCount(), 1);
    NodeParametersChanged();
    UpdateDimensionMenus();
}

// The empty base passed on stands for every series of the reduction, not for a series without a
// name.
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

// A base names one series exactly ("PCA P 1/3" goes with base P, "PCA Pop 1/3"
// stays). PCA and LDA parameters are derived ones with their records; t-SNE
// parameters have none.
bool DerivedParameterManager::DeleteReductionParms(EReductionKind kind, const SString& base, bool emptyBaseTakesAll)
{
    const bool tSNE = kind == EReductionKind::kTSNE;
    bool any = false;
    for (SInt16 k = fSample.GetNParms() - 1; k >= 0; --k) {
        GParameter* p = fSample.GetParm(k, false);
        if (p == nullptr || p->GetKind() != (tSNE ? kParmTSNE : kParmDerived))
            continue;
        // With emptyBaseTakesAll an empty base matches the whole family. DeleteReductionSeries
        // passes false, so there an empty base is compared like any other.
        const bool member = emptyBaseTakesAll ? IsReductionSeriesMemberOrAll(p->Name(), kind, base)
                                              : IsReductionSeriesMember(p->Name(), kind, base);
        if (!member)
            continue;
        if (tSNE)
            DestroyParameterAt(k);
        else
            DeleteDerivedParameter(p);
        any = true;
    }
    // DeleteDerivedParameter has already told the owner for each PCA or LDA parameter. The t-SNE
    // ones were removed silently, so a single notice follows for all of them.
    if (any && tSNE) {
        NodeParametersChanged();
        UpdateDimensionMenus();
    }
    return any;
}

bool DerivedParameterManager::DeleteReductionSeries(EReductionKind kind, const SString& base)
{
    return DeleteReductionParms(kind, base, false);
}

bool DerivedParameterManager::DeletePCAParms(const SString& base)
{
    return DeleteReductionParms(EReductionKind::kPCA, base, true);
}

bool DerivedParameterManager::DeleteLDAParms(const SString& base)
{
    return DeleteReductionParms(EReductionKind::kLDA, base, true);
}

bool DerivedParameterManager::DeletetSNEParms(const SString& base)
{
    return DeleteReductionParms(EReductionKind::kTSNE, base, true);
}

// ---------------------------------------------------------------------------
// Computing

namespace {

// The highest channel any event of the parameter holds.
SInt32 DPBiggestChannel(GParameter* p)
{
    const UInt16* data = p->GetDataPtr();
    SInt32 biggest = 0;
    if (data == nullptr)
        return 0;
    for (SInt32 i = 0; i < p->GetNumEvents(); ++i)
        biggest = std::max<SInt32>(biggest, data[i]);
    return biggest;
}

// A source that is gone counts as a fault of the program here, since it was checked when the
// definition was added. ConvertCalibration looks up its source itself and reports the loss
// instead.
GParameter* DPSourceOf(FSample& sample, const unsigned char* field)
{
    GParameter* srcParm = sample.FindParmByName(DPFieldText(field), true);
    if (srcParm == nullptr)
        AssertionFailed("srcParm", __FILE__, __LINE__);
    return srcParm;
}

}  // namespace

// Fills the parameter's event values from its definition. The event count is set before the data
// array is made, the record is checked against the size its kind needs, and the owner hears of the
// change only once the values are there.
void DerivedParameterManager::ComputeParm(GParameter* parameter)
{
    const SInt16 id = GetDerivedSpecNumber(parameter);
    AssertMsg_(id > 0, "id > 0");
    parameter->SetNumEvents(fSample.GetNRows());
    parameter->CreateDataArray(-1);
    const UInt32 size = fDerivationSpecs->GetItemSize(id);
    // A copy, so that a computation may add definitions without moving it.
    std::vector<char> record(static_cast<const char*>(fDerivationSpecs->GetItemPtr(id)),
                             static_cast<const char*>(fDerivationSpecs->GetItemPtr(id)) + size);
    const UInt8 kind = reinterpret_cast<const DerivedParameterCommon*>(record.data())->kind;
    // Guards the casts to the kind's own layout in the methods below. Kinds outside the known span
    // skip this test and end in the notice of the default case.
    if (kind >= kDPKindTime && kind <= kDPKindPCA && size < DPRecordSize(kind))
        AssertionFailed("specSize", __FILE__, __LINE__);
    if (kind == kDPKindPCA) {
        // The text must lie inside the record.
        SInt32 n = 0;
        std::memcpy(&n, record.data() + offsetof(PCAParameterInfo, length), sizeof n);
        if (n < 0 || size < DPRecordSize(kind, n))
            AssertionFailed("specSize", __FILE__, __LINE__);
    }
    switch (kind) {
    case kDPKindTime: ComputeTime(parameter, record.data()); break;
    case kDPKindRatio: ComputeRatio(parameter, record.data()); break;
    case kDPKindLog:
    case kDPKindLinear: ConvertScaling(parameter, record.data()); break;
    case kDPKindCalibrated: ConvertCalibration(parameter, record.data()); break;
    case kDPKindGainOffset: ConvertGainOffset(parameter, record.data()); break;
    case kDPKindSum: ComputeSum(parameter, record.data()); break;
    case kDPKindAlgebraic: ComputeAlgebraic(parameter, record.data()); break;
    case kDPKindSampleQC: ComputeQCParm(parameter, record.data()); break;
    case kDPKindPCA: ComputePCA(parameter, record.data()); break;
    default: Notify(64, nullptr); break;
    }
    NodeParametersChanged(parameter);
}

void DerivedParameterManager::ComputeTime(GParameter* parameter, const char* record)
{
    const auto* c = reinterpret_cast<const DerivedParameterCommon*>(record);
    float x = c->gain;
    if (x < 0.0f)
        x = static_cast<float>(c->range) / -x;
    const SInt32 n = parameter->GetNumEvents();
    // Spreads the events evenly over the duration, since x is channels per second and range / x is
    // the duration. With range 256, 120 seconds and 1200 events x is 2.133 and the step 0.1
    // second, so event 600 lies at 60 seconds.
    const float step = static_cast<float>(c->range) / (x * static_cast<float>(n));
    for (SInt32 i = 0; i < n; ++i)
        parameter->SetScaleValue(i, static_cast<float>(i) * step);
}

void DerivedParameterManager::ComputeRatio(GParameter* parameter, const char* record)
{
    const auto* r = reinterpret_cast<const RatioParameterInfo*>(record);
    GParameter* a = DPSourceOf(fSample, r->numerator);
    GParameter* b = DPSourceOf(fSample, r->denominator);
    // The scale value of the highest channel held by an event of each source. Events at that value
    // are taken as having run off the scale, and their ratio is not computed.
    const double hiA = a->ChannelToScale(DPBiggestChannel(a), false, true);
    const double hiB = b->ChannelToScale(DPBiggestChannel(b), false, true);
    const double top = parameter->ChannelToScale(static_cast<SInt32>(r->common.range) - 1, false, true);
    for (SInt32 i = 0; i < parameter->GetNumEvents(); ++i) {
        const double va = a->GetScaleValue(i, false);
        double vb = b->GetScaleValue(i, false);
        // Makes the ratio a share of the sum: 30 and 70 give 30 / 100 = 0.3 instead of 0.43.
        if (r->addNumerator)
            vb = va + vb;
        const bool overflow = vb == 0.0 || std::isnan(vb) || va >= hiA || vb >= hiB;
        // Ratios without a usable value go to the last channel, 4095 for a range of 4096, where
        // they remain visible instead of vanishing.
        parameter->SetScaleValue(i, overflow ? top : va / vb);
    }
}

void DerivedParameterManager::ComputeSum(GParameter* parameter, const char* record)
{
    const auto* r = reinterpret_cast<const SumParameterInfo*>(record);
    GParameter* a = DPSourceOf(fSample, r->first);
    GParameter* b = DPSourceOf(fSample, r->second);
    // The addition is done in scale values, not channels, so a log and a linear source can be
    // combined.
    for (SInt32 i = 0; i < parameter->GetNumEvents(); ++i)
        parameter->SetScaleValue(i, a->GetScaleValue(i, false) + b->GetScaleValue(i, false));
}

// Serves the log and the linear kind alike. The scale values are copied unchanged, and the new
// parameter's own range, gain or decades decide the channel they fall in.
void DerivedParameterManager::ConvertScaling(GParameter* parameter, const char* record)
{
    GParameter* source = DPSourceOf(fSample, reinterpret_cast<const ConversionParameterInfo*>(record)->source);
    for (SInt32 i = 0; i < parameter->GetNumEvents(); ++i)
        parameter->SetScaleValue(i, source->GetScaleValue(i, false));
}

void DerivedParameterManager::ConvertGainOffset(GParameter* parameter, const char* record)
{
    const auto* g = reinterpret_cast<const GainOffsetParameterInfo*>(record);
    GParameter* source = DPSourceOf(fSample, g->source);
    float offset;
    std::memcpy(&offset, record + offsetof(GainOffsetParameterInfo, offset), sizeof offset);
    const double gain = g->common.gain;
    // Gain and offset act on scale values: 100 with a gain of 1.5 and an offset of 10 becomes 160.
    for (SInt32 i = 0; i < parameter->GetNumEvents(); ++i)
        parameter->SetScaleValue(i, source->GetScaleValue(i, false) * gain + static_cast<double>(offset));
}

void DerivedParameterManager::ConvertCalibration(GParameter* parameter, const char* record)
{
    const auto* k = reinterpret_cast<const CalibratedParameterInfo*>(record);
    FCalibrationMgr* manager = DPCalibrationMgrOf(fSample);
    CalibrationStandard* cal = nullptr;
    const SString calibration = DPFieldText(k->calibration);
    GParameter* source = fSample.FindParmByName(DPFieldText(k->source), true);
    // A definition read from a file may name a standard or a source the
    // workspace lacks: damaged input, not a fault of the program. The
    // parameter then has no values (every event at channel 0).
    if (manager == nullptr || !manager->FindStandardByName(calibration, cal) || source == nullptr) {
        // Written as channels, so the result does not depend on how the parameter is scaled.
        for (SInt32 i = 0; i < parameter->GetNumEvents(); ++i)
            parameter->SetShort(i, 0);
        SString message("The calibrated parameter \"");
        message.Append(parameter->Name());
        message.Append(source == nullptr ? "\" has lost its source parameter \"" : "\" uses the calibration \"");
        message.Append(source == nullptr ? DPFieldText(k->source) : calibration);
        message.Append(source == nullptr ? "\"" : "\", which this workspace does not hold");
        message.Append("; it has no values.");
        NotifyPlainText(message);
        return;
    }
    const SInt32 R = std::max<SInt32>(k->common.range, 1);
    const SInt32 S = static_cast<SInt32>(source->GetDataRange(false));
    // The factor between the top of the source scale and the top of the derived one. With tops of
    // 10000 and 500 it is 20, and a source value of 2000 becomes 100.
    const float ratio = static_cast<float>(source->ChannelToScaleF(static_cast<float>(S)) /
                                           parameter->ChannelToScaleF(static_cast<float>(R)));
    // A derived range above the source's would give a step of 0.
    const SInt32 step = std::max<SInt32>(S / R, 1);
    // Channels of such a source are not evenly spaced in value, so the conversion goes through
    // scale values. A linear source is converted channel by channel below.
    if (source->HasCustomLookup() || source->IsLog()) {
        for (SInt32 i = 0; i < parameter->GetNumEvents(); ++i)
            parameter->SetScaleValue(i, source->GetScaleValue(i, false) / ratio);
        return;
    }
    for (SInt32 i = 0; i < parameter->GetNumEvents(); ++i) {
        const SInt32 channel = source->GetShort(i);
        // Takes off the background channel, then scales down to the derived range. With 262144
        // source and 4096 derived channels the step is 64, so channel 6500 with an offset of 100
        // becomes 100. Channels at or below the background become 0.
        const SInt32 derived = channel > cal->offset ? static_cast<SInt32>(channel - cal->offset) / step : 0;
        parameter->SetShort(i, static_cast<UInt16>(std::clamp<SInt32>(derived, 0, 65535)));
    }
}

void DerivedParameterManager::NodeParametersChanged(GParameter* parameter)
{
    if (ISampleOwner* owner = fSample.GetOwner()) {
        GParameter* list[1] = {parameter};
        // Without a parameter the owner gets a null list and a count of 0, which stands for a
        // change of the set as a whole, as after deletions.
        owner->OwnerParametersChanged(parameter != nullptr ? list : nullptr, parameter != nullptr ? 1 : 0);
    }
}

void DerivedParameterManager::UpdateDimensionMenus()
{
    if (ISampleOwner* owner = fSample.GetOwner()) owner->OwnerDimensionsChanged();
}

void DerivedParameterManager::ReAddAllGroupAnalyses() { PlatformWorkspace::Get().ReAddGroupAnalyses(fSample); }

void DerivedParameterManager::ComputePCA(GParameter* parameter, const char* record)
{
    SInt32 n = 0;
    std::memcpy(&n, record + offsetof(PCAParameterInfo, length), sizeof n);
    // The stored text has no terminator, so it is built from its length, which ComputeParm has
    // already checked against the record's size.
    SString specification(record + offsetof(PCAParameterInfo, text), std::max<SInt32>(n, 0));
    ComputePCAParameter(parameter, specification);
}

void DerivedParameterManager::ComputeAlgebraic(GParameter* parameter, const char* record)
{
    ComputeAlgebraicEvents(parameter, record, 0, parameter->GetNumEvents());
}

// Recomputes the events from first up to but not including end. Unlike ComputeParm it neither
// makes the data array nor tells the owner, so the parameter must already have been computed or
// given its array.
void DerivedParameterManager::ComputeAlgebraicRange(GParameter* parameter, SInt32 first, SInt32 end)
{
    const SInt16 id = GetDerivedSpecNumber(parameter);
    AssertMsg_(id > 0, "id > 0");
    const UInt32 size = fDerivationSpecs->GetItemSize(id);
    const char* item = static_cast<const char*>(fDerivationSpecs->GetItemPtr(id));
    const std::vector<char> record(item, item + size);
    if (size < DPRecordSize(kDPKindAlgebraic) ||
        reinterpret_cast<const DerivedParameterCommon*>(record.data())->kind != kDPKindAlgebraic)
        AssertionFailed("specSize", __FILE__, __LINE__);
    ComputeAlgebraicEvents(parameter, record.data(), first, end);
}

// Defined here, where FunctionInterpreter is a complete type, as the owning pointer in this struct
// needs for deleting it.
CompiledDerivedFormula::CompiledDerivedFormula() = default;
CompiledDerivedFormula::~CompiledDerivedFormula() = default;

// Prepares a formula once so that it can be evaluated for many events. It puts placeholders for
// the names, parses the text and pairs each variable with its parameter. The pairs hold plain
// pointers, valid only while the sample keeps those parameters. After false, the contents of out
// must not be used.
bool DerivedParameterManager::CompileFormula(const SString& formula, CompiledDerivedFormula& out)
{
    // The old interpreter was given pointers into out.text, so it goes before that text is
    // replaced.
    out.interpreter.reset();
    out.variables.clear();
    out.text = formula;
    out.text.ToUpper();
    DP_ReplaceParameterNames(out.text);
    // An empty text has no last character for segmentEnd to point at.
    if (out.text.Length() == 0) return false;
    const char* text = out.text;
    ParseInfo info;
    info.formulaStart = text;
    info.segmentStart = text;
    info.segmentEnd = text + out.text.Length() - 1;
    try {
        out.interpreter = std::make_unique<FunctionInterpreter>(&info);
    } catch (const ParseErrorMsg&) {
        return false;
    }
    SInt32 id = -1;
    SString name;
    const SInt32 prefixLength = static_cast<SInt32>(std::strlen(kQYParmNamePlaceHolderStart));
    while (out.interpreter->GetNextUnassignedVariable(id, name)) {
        if (!name.StartsWith(kQYParmNamePlaceHolderStart)) return false;
        if (name.EndsWith('#')) {
            // A null parameter marks the event number; ComputeAlgebraicEvents then supplies the
            // event's index.
            out.variables.emplace_back(id, nullptr);
            continue;
        }
        SString digits;
        // What follows the prefix is the parameter's index as ReplaceParameterNames wrote it:
        // QY_Parmx_12 gives 12. The list has not changed in between, so the index still fits.
        name.Substring(digits, prefixLength, 10);
        SInt32 k = -1;
        digits.CopyTo(k);
        GParameter* p = fSample.GetParm(static_cast<SInt16>(k), true);
        if (p == nullptr) return false;
        out.variables.emplace_back(id, p);
    }
    return true;
}

void DerivedParameterManager::ComputeAlgebraicEvents(GParameter* parameter, const char* record, SInt32 first,
                                                     SInt32 end)
{
    // A stored formula was checked when it was added.
    CompiledDerivedFormula compiled;
    if (!CompileFormula(DPFieldText(reinterpret_cast<const AlgebraicParameterInfo*>(record)->formula), compiled))
        AssertionFailed("false", __FILE__, __LINE__);
    FunctionInterpreter* interpreter = compiled.interpreter.get();
    const auto& variables = compiled.variables;
    // The top of the parameter's scale, given to an event whose formula cannot be evaluated. One
    // bad event thus does not stop the rest.
    const double fallback = parameter->ChannelToScaleF(static_cast<float>(parameter->GetDataRange(false)));
    SString result;
    // Limits the range to events that exist; if nothing remains, the loop does not run.
    first = std::max<SInt32>(first, 0);
    end = std::min(end, parameter->GetNumEvents());
    for (SInt32 i = first; i < end; ++i) {
        for (size_t v = 0; v < variables.size(); ++v)
            interpreter->SetVariableValue(variables[v].second == nullptr ? static_cast<double>(i)
                                                                         : variables[v].second->GetScaleValue(i, false),
                                          variables[v].first);
        double value = fallback;
        try {
            bool isString = false;
            value = interpreter->Evaluate(result, isString);
        } catch (...) {
            value = fallback;
        }
        parameter->SetScaleValue(i, value);
    }
}

// Averages the logarithms of the events from first up to but not including end: 10 and 1000 give
// 100. Values of 0 or less have no logarithm and are left out, and a segment without positive
// values gives 0.
double DerivedParameterManager::SegmentGeometricMean(GParameter* parameter, SInt32 first, SInt32 end)
{
    double sum = 0.0;
    SInt32 n = 0;
    for (SInt32 i = std::max<SInt32>(first, 0); i < end && i < parameter->GetNumEvents(); ++i) {
        const double x = parameter->GetScaleValue(i, false);
        if (x > 0.0) {
            sum += std::log(x);
            ++n;
        }
    }
    return n > 0 ? std::exp(sum / n) : 0.0;
}

void DerivedParameterManager::ComputeQCParm(GParameter* parameter, const char* record)
{
    // Scores how far the signal drifts during the run. The events are cut into segments in order,
    // each segment's mean is compared with the typical one for every parameter taking part, the
    // deviations are joined into one score per segment, and the events get scores interpolated
    // between segments.
    const auto* qc = reinterpret_cast<const SampleQCParameterInfo*>(record);
    SStringArray ignore;
    DPFieldText(qc->ignore).GetTokens(ignore, "\t");
    const SInt32 n = parameter->GetNumEvents();
    const SInt32 S = n < 10000 ? 30 : 100;
    const SInt32 L = n / S;

    std::vector<SInt32> starts(S), ends(S);
    for (SInt32 j = 0; j < S; ++j) {
        // With 30000 events there are 100 segments and L is 300: the bounds run 0 to 300, 301 to
        // 601 and so on, and the last one, starting at 29799, ends at the event count.
        starts[j] = j == 0 ? 0 : ends[j - 1] + 1;
        ends[j] = j == S - 1 ? n : starts[j] + L;
    }

    // Means per taking-part parameter and segment, with centre and spread.
    std::vector<std::vector<double>> means;
    std::vector<double> centre, spread;
    for (SInt16 k = 0; k < fSample.GetNParms(); ++k) {
        GParameter* p = fSample.GetParm(k, true);
        // Leaves out the parameter being computed, those the user named, and those that are
        // derived, compensated or merely count events or time.
        if (p == nullptr || p == parameter || ignore.FindIndexOf(p->Name(), false) >= 0 || p->IsEventNumber() ||
            p->IsCompensated() || p->GetKind() == kParmDerived || p->IsTime())
            continue;
        std::vector<double> m(S);
        for (SInt32 j = 0; j < S; ++j)
            m[j] = SegmentGeometricMean(p, starts[j], ends[j]);
        // The statistics get a copy, because m must keep its order by segment for the scores
        // below.
        std::vector<double> sorted(m);
        double mean, sd, median, lo, hi, q1, q3;
        DistributionStatistics(sorted.data(), S, mean, sd, median, lo, hi, q1, q3);
        // Twice the smaller distance from the median to a quartile, so a tail on one side does not
        // widen it. Quartiles 490 and 530 around 500 give 20. The next line raises it to at least
        // 2 percent of the median, cut to a whole number, here 10.
        double s = 2.0 * std::min(median - q1, q3 - median);
        s = std::max(s, std::fabs(std::trunc(0.02 * median)));
        means.push_back(std::move(m));
        centre.push_back(median);
        spread.push_back(s);
    }

    std::vector<double> position(S + 1);
    std::vector<float> score(S + 1);
    for (SInt32 j = 0; j < S; ++j) {
        double sum = 0.0;
        SInt32 count = 0;
        for (size_t k = 0; k < means.size(); ++k) {
            // The distance of the segment's mean from the centre, counted in spreads. Only what
            // exceeds minTScore adds to the score, so ordinary fluctuation gives 0.
            const double z = std::fabs(means[k][j] - centre[k]) / spread[k];
            if (z > minTScore) {
                sum += std::pow(z - minTScore, 4.0);
                ++count;
            }
        }
        // The fourth powers let the largest deviation dominate. One parameter exceeding the limit
        // by 3 gives T = 3; two exceeding it by 3 each give 3.57 / 1.41 = 2.52.
        const double T = count > 0 ? std::pow(sum, 0.25) / std::sqrt(static_cast<double>(count)) : 0.0;
        // T is cut off at maxTScore before scaling and the result at 999, so a single wild segment
        // cannot leave the scale.
        score[j] = static_cast<float>(
            std::min(std::min(static_cast<double>(maxTScore), T) * 332.3333435058594 / (maxTScore - minTScore), 999.0));
        // The score is taken to hold at the middle of the segment: 301 and 601 give 451.
        position[j] = (starts[j] + ends[j]) / 2;
    }
    // Adds a closing point and moves the outer ones to 0 and the event count, so each event lies
    // between two points and the lookup of lower + 1 stays inside both arrays.
    score[S] = score[S - 1];
    position[S - 1] = n;
    position[S] = n + 1;
    position[0] = 0;

    SInt32 lower = 0;
    for (SInt32 i = 0; i < n; ++i) {
        // The events come in rising order, so lower only moves forward and one pass serves them
        // all.
        while (lower + 1 < S && i > position[lower + 1])
            ++lower;
        const double width = position[lower + 1] - position[lower];
        // Gives a straight line between neighbouring scores: halfway between 10 and 30 an event
        // gets 20. Two points at the same position have no width, and the first score is used
        // instead of dividing by zero.
        const double t = width > 0.0 ? (i - position[lower]) / width : 0.0;
        parameter->SetScaleValue(i, score[lower] + (score[lower + 1] - score[lower]) * t);
    }
}

// ---------------------------------------------------------------------------
// XML

void DerivedParameterManager::StreamDerivedParametersToXML(SXMLElement* parent)
{
    // Writes the definitions, not the computed values; these can be had again from the definitions
    // through ComputeParm.
    DPStreamToXML(*fDerivationSpecs, parent);
}

void DerivedParameterManager::StreamDerivedParametersFromXML(SXMLElement* parent)
{
    // Reads into the list of definitions and creates no parameters. AddDerivedParms has to follow
    // to make them.
    DPStreamFromXML(*fDerivationSpecs, parent);
}
