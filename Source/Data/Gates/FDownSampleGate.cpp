/*
 * Keeps the settings of a down-sampling gate, carries them through binary records and XML, and
 * turns them into whole event counts; picking the events happens elsewhere. The constructors set
 * the defaults through Init and then overwrite them with copied or streamed values. GetDSValues
 * looks up the parent population and its count, and lets TargetsFor scale the constraint and
 * threshold to that count. The stream constructor must read the fields in the order in which
 * WriteSelf puts them after the common gate record.
 */
#include "Source/Data/Gates/FDownSampleGate.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cmath>

const char* const XMLAttr_GT_DS_Alg_FirstN = "firstN";
const char* const XMLAttr_GT_DS_Alg_LastN = "lastN";
const char* const XMLAttr_GT_DS_Alg_FirstAndLast = "firstAndLast";
const char* const XMLAttr_GT_DS_Alg_Selected = "selected";
const char* const XMLAttr_GT_DS_Alg_RandomSubset = "randomSubset";
const char* const XMLAttr_GT_DS_Alg_DensLinear = "densityLinear";
const char* const XMLAttr_GT_DS_Alg_DensLog = "densityLog";
const char* const XMLAttr_GT_DS_Alg_DensSPADE = "densityStrong";
const char* const XMLAttr_GT_DS_Alg_DetSPADE = "densityDeterministicStrong";
// Indexed directly by fAlgorithm when writing XML, and the index matched on reading becomes
// fAlgorithm, so the order must stay that of the kDS constants, with the terminator last.
XMLNameList XMLAttr_GT_DS_Algorithms = {
    &XMLAttr_GT_DS_Alg_FirstN,      &XMLAttr_GT_DS_Alg_LastN,        &XMLAttr_GT_DS_Alg_FirstAndLast,
    &XMLAttr_GT_DS_Alg_Selected,    &XMLAttr_GT_DS_Alg_RandomSubset, &XMLAttr_GT_DS_Alg_DensLinear,
    &XMLAttr_GT_DS_Alg_DensLog,     &XMLAttr_GT_DS_Alg_DensSPADE,    &XMLAttr_GT_DS_Alg_DetSPADE,
    &XMLTerminator};
const char* const XMLAttr_GT_DS_Algorithm = "algorithm";
const char* const XMLAttr_GT_DS_ConstraintIsPercent = "constraintIsPercent";
const char* const XMLAttr_GT_DS_Constraint = "constraintValue";
const char* const XMLAttr_GT_DS_DistThresh = "distanceThreshold";
const char* const XMLAttr_GT_DS_ThreshCt = "countThreshold";

namespace {

constexpr SInt32 kAlgorithmCount = 9;

// Truncation toward zero into 0 .. limit (NaN gives 0).
SInt32 TruncateWithin(double x, SInt32 limit)
{
    // Written as a negated comparison because every comparison with NaN is false, so NaN lands
    // here together with zero and negative values.
    if (!(x > 0))
        return 0;
    // The limit is tested before the cast, since converting a double beyond the integer range is
    // undefined. With a limit of 1000, 1e12 gives 1000 and 3.9 gives 3.
    return x >= limit ? limit : static_cast<SInt32>(x);
}

}  // namespace

FDownSampleGate::FDownSampleGate() { Init(); }

FDownSampleGate::FDownSampleGate(const FDownSampleGate& source, SInt16 gateBit,
                                 FPopulationNode* population)
    : FGate(source, gateBit, population)
{
    // Has to run before the copies below: Init resets all five settings to their defaults and
    // would wipe the source's values if it came later.
    Init();
    fConstraintIsPercent = source.fConstraintIsPercent;
    fConstraintValue = source.fConstraintValue;
    fAlgorithm = source.fAlgorithm;
    fDistanceThreshold = source.fDistanceThreshold;
    fCountThreshold = source.fCountThreshold;
}

FDownSampleGate::FDownSampleGate(UInt32, SCommonStreamIO& stream, FSample*)
{
    Init();
    // Any nonzero byte is stored as 1, so that IsGateEquivalent can compare the flags of two gates
    // directly.
    UInt8 percent = 0;
    stream >> percent;
    fConstraintIsPercent = percent != 0 ? 1 : 0;
    stream >> fConstraintValue >> fAlgorithm >> fDistanceThreshold >> fCountThreshold;
    fStainNames.Clear();
}

FDownSampleGate::~FDownSampleGate() = default;

void FDownSampleGate::Init()
{
    fGateType = kGateTypeDownSample;
    fConstraintIsPercent = 0;
    fConstraintValue = 50.0f;
    fAlgorithm = kDSFirstN;
    fDistanceThreshold = 16.0f;
    fCountThreshold = 50.0f;
}

void FDownSampleGate::GetParmNames(SStringArray& names)
{
    // The first five algorithms report no parameters even if fParmNames holds some; an algorithm
    // number outside the enumeration reports none either.
    if (fAlgorithm >= kDSDensityLinear && fAlgorithm <= kDSDeterministicSPADE)
        names = fParmNames;
    else
        names.Clear();
}

void FDownSampleGate::GetValues(bool& isPercent, float& constraint, SInt32& algorithm,
                                float& distanceThreshold) const
{
    isPercent = fConstraintIsPercent != 0;
    constraint = fConstraintValue;
    algorithm = fAlgorithm;
    distanceThreshold = fDistanceThreshold;
}

void FDownSampleGate::SetValues(bool isPercent, float constraint, SInt32 algorithm,
                                float distanceThreshold)
{
    // The count threshold is not among the arguments and keeps its earlier value, here and in
    // GetValues; GetCountThreshold reads it.
    fConstraintIsPercent = isPercent ? 1 : 0;
    fConstraintValue = constraint;
    fAlgorithm = algorithm;
    fDistanceThreshold = distanceThreshold;
}

void FDownSampleGate::TargetsFor(SInt32 parentCount, SInt32& target, SInt32& countThreshold) const
{
    parentCount = std::max<SInt32>(parentCount, 0);
    if (fConstraintIsPercent) {
        // For 7 events at 50 percent the product is 350, times 0.01 is 3.5, and the target becomes
        // 3. A percentage above 100 is cut to the parent's count.
        const float product = static_cast<float>(parentCount) * fConstraintValue;
        target = TruncateWithin(static_cast<double>(product) * 0.01, parentCount);
    } else {
        // An absolute constraint never asks for more than the parent has: 50 with 30 events gives
        // 30, and a negative constraint gives 0.
        target = TruncateWithin(std::min<double>(parentCount, fConstraintValue), parentCount);
    }
    // The threshold is an absolute number of events even when the constraint is a percentage.
    countThreshold = TruncateWithin(std::min<double>(parentCount, fCountThreshold), parentCount);
}

void FDownSampleGate::GetDSValues(SInt32& target, SInt32& parentCount, SInt32& algorithm,
                                  FPopulationNode*& parent, float& distanceThreshold,
                                  SInt32& countThreshold)
{
    IGatePopulationAccess& access = GatePopulationAccess::Get();
    distanceThreshold = fDistanceThreshold;
    // Without a population or a parent the count stays 0, which makes both the target and the
    // count threshold 0.
    parent = fPopulation ? access.ParentPopulation(fPopulation) : nullptr;
    algorithm = fAlgorithm;
    parentCount = parent ? access.Count(parent, true) : 0;
    if (parentCount < 0)
        parentCount = 0;
    TargetsFor(parentCount, target, countThreshold);
}

void FDownSampleGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    stream.LogMilestone(SString("Downsample gate specifics."), SString());
    stream << fConstraintIsPercent << fConstraintValue << fAlgorithm << fDistanceThreshold
           << fCountThreshold;
}

void FDownSampleGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    // A number outside the name table is written as the first algorithm, which keeps the lookup
    // inside the table; the member itself is left unchanged.
    const SInt32 algorithm = fAlgorithm >= 0 && fAlgorithm < kAlgorithmCount ? fAlgorithm : 0;
    element->AddAttribute(XMLAttr_GT_DS_Algorithm, SString(*XMLAttr_GT_DS_Algorithms[algorithm]));
    element->Add(XMLAttr_GT_DS_ConstraintIsPercent, fConstraintIsPercent != 0);
    element->Add(XMLAttr_GT_DS_Constraint, static_cast<double>(fConstraintValue));
    element->Add(XMLAttr_GT_DS_DistThresh, static_cast<double>(fDistanceThreshold));
    element->Add(XMLAttr_GT_DS_ThreshCt, static_cast<double>(fCountThreshold));
}

bool FDownSampleGate::HasValuesInRange() const
{
    // The gate factories refuse a gate when this is false. The algorithm number is not tested
    // here.
    return std::isfinite(fConstraintValue) && std::isfinite(fDistanceThreshold) && std::isfinite(fCountThreshold);
}

void FDownSampleGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (!element)
        return;
    FGate::StreamSelfFromXML(element, context);
    fAlgorithm = element->MatchAttributeValueFromList(XMLAttr_GT_DS_Algorithm,
                                                      XMLAttr_GT_DS_Algorithms, 0);
    bool percent = false;
    element->Get(XMLAttr_GT_DS_ConstraintIsPercent, percent, false);
    fConstraintIsPercent = percent ? 1 : 0;
    // The fallback passed for the constraint is 0, while Init starts it at 50; those for the two
    // thresholds equal Init's values.
    double constraint = 0, distance = 16, count = 50;
    GetWholeNumber(element, XMLAttr_GT_DS_Constraint, constraint, 0.0);
    GetWholeNumber(element, XMLAttr_GT_DS_DistThresh, distance, 16.0);
    GetWholeNumber(element, XMLAttr_GT_DS_ThreshCt, count, 50.0);
    fConstraintValue = static_cast<float>(constraint);
    fDistanceThreshold = static_cast<float>(distance);
    fCountThreshold = static_cast<float>(count);
}

bool FDownSampleGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* gate = dynamic_cast<FDownSampleGate*>(other);
    // The base comparison has already matched the gate types, so the cast is expected to succeed.
    AssertMsg_(gate, "comparator");
    return fConstraintIsPercent == gate->fConstraintIsPercent &&
           fConstraintValue == gate->fConstraintValue && fAlgorithm == gate->fAlgorithm &&
           fDistanceThreshold == gate->fDistanceThreshold &&
           fCountThreshold == gate->fCountThreshold;
}
