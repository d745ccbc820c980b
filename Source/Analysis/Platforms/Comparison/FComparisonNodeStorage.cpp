/*
 * Saves a comparison node to a binary stream and to an XML element, and restores it from either.
 * The binary form is positional: fields are told apart by order alone, and the stream version
 * decides which of them the reader may expect. The XML form goes by attribute name, with a default
 * for what is absent. Both share one table of float results, and both mark the node as computed
 * only when the stored flag says so.
 */
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Statistics/KolmogorovSmirnoff/KolmogorovSmirnoff.h"

#include <iterator>

namespace {

const char* const kCompAttrKS = "ksStatistic";
const char* const kCompAttrOverton = "overtonActive";
const char* const kCompAttrChiSquared = "chiSquaredActive";
const char* const kCompAttrShowDifference = "showDifference";
const char* const kCompAttrChiSquareBins = "chiSquareBins";
const char* const kCompAttrControlSample = "controlSample";
const char* const kCompAttrOwnSample = "withinSampleCompare";
const char* const kCompAttrMultiParameter = "multiParameter";
const char* const kCompElemParameterList = "ParameterList";
const char* const kCompElemStringArray = "StringArray";
const char* const kCompAttrControlSubset = "controlSubset";
const char* const kCompAttrTargetBins = "targetMCBins";
const char* const kCompAttrValid = "valid";
const char* const kCompAttrBins = "computedBins";

// The computed floats in the order of both forms.
struct ComparisonFloatField {
    const char* attribute;
    float ComparisonResults::*field;
};
// WriteSelf and ReadSelf walk this table by position, so its order is part of the binary layout. A
// new float can only go at the end, behind a version check of its own; the XML form does not
// depend on the order.
constexpr ComparisonFloatField kCompFloatFields[] = {
    {"computedScale", &ComparisonResults::scale},
    {"computedMaxDif", &ComparisonResults::maxDifference},
    {"computedLambda", &ComparisonResults::lambda},
    {"computedPValue", &ComparisonResults::probability},
    {"computedChiSquared", &ComparisonResults::chiSquared},
    {"computedChiT", &ComparisonResults::chiT},
    {"computedMaxChiT", &ComparisonResults::maxChiT},
    {"computedOverton", &ComparisonResults::overton},
    {"computedENS", &ComparisonResults::sed},
};
// The binary form before the SED value held the first eight.
constexpr int kCompFloatsBeforeSED = 8;

bool CompReadFlag(SXMLElement* element, const char* name, bool byDefault)
{
    SInt32 value = byDefault ? 1 : 0;
    element->Get(name, value, value);
    return value != 0;
}

}  // namespace

// ---- binary form ----------------------------------------------------------------------

void FComparisonNode::WriteSelf(SCommonStreamIO& stream)
{
    FGraphNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Comparison node specifics."), SString());
    stream << fFeatures;
    fControlSample.PutSelf(&stream);
    stream << fOwnSampleAsControl << fMultiParameter;
    if (!fParameters.StreamTo(stream)) Throw_(writErr);
    stream << fControlPath;
    // The results go out even when fValid is 0, unlike in the XML form, so the reader can take the
    // same run of fields without looking at the flag first.
    stream << fDesiredBins << fValid << fResults.bins;
    for (const ComparisonFloatField& f : kCompFloatFields) stream << fResults.*(f.field);
    stream << fConfidence;
}

void FComparisonNode::ReadSelf(SCommonStreamIO& stream)
{
    SInt32 version = stream.GetVersion();
    // A negative version counts as the newest: the largest SInt32 passes every version check
    // below, so all fields are read.
    if (version < 0) version = 0x7FFFFFFF;
    UInt32 features = 0;
    stream >> features;
    SetFeatureFlags(features);
    fControlSample.GetSelf(&stream);
    if (version >= kCompOwnSampleVersion) stream >> fOwnSampleAsControl;
    fMultiParameter = 0;
    if (version >= kCompMultiParameterVersion) {
        stream >> fMultiParameter;
        fParameters.Clear();
        if (!fParameters.StreamFrom(stream)) Throw_(err_BadStreamData);
    }
    stream >> fControlPath;
    // Cleared ahead of the version check, so a stream without results leaves the node marked as
    // not computed. It is set again only after the last field has been read.
    fValid = 0;
    if (version < kCompResultsVersion) return;
    SInt32 bins = 0;
    UInt8 valid = 0;
    // Results are gathered in locals and assigned together at the end, so a read that throws part
    // way does not leave half of them in the node.
    ComparisonResults results;
    stream >> bins >> valid >> results.bins;
    // The table has nine entries; an older stream supplies eight, and sed then keeps the value a
    // fresh ComparisonResults gives it.
    const int floats = version >= kCompSEDVersion ? int(std::size(kCompFloatFields)) : kCompFloatsBeforeSED;
    for (int i = 0; i < floats; ++i) stream >> results.*(kCompFloatFields[i].field);
    SString confidence;
    stream >> confidence;
    fDesiredBins = ClampComparisonBins(bins);
    fResults = results;
    fConfidence = confidence;
    fValid = valid != 0 ? 1 : 0;
}

// ---- XML form -------------------------------------------------------------------------

void FComparisonNode::StreamSelfToXML(SXMLElement* element)
{
    FGraphNode::StreamSelfToXML(element);
    // The last argument is the same default that StreamSelfFromXML gives CompReadFlag for these
    // names. Keep the two in step, since a missing attribute is read as that default.
    element->Add(kCompAttrKS, GetKSActive(), true);
    element->Add(kCompAttrOverton, GetOvertonActive(), true);
    element->Add(kCompAttrChiSquared, GetChiSquaredActive(), true);
    element->Add(kCompAttrShowDifference, GetShowDifference(), true);
    element->Add(kCompAttrChiSquareBins, SInt32(GetChiSquaredNBins()));
    fControlSample.StreamToXML(kCompAttrControlSample, element);
    element->Add(kCompAttrOwnSample, fOwnSampleAsControl != 0);
    element->Add(kCompAttrMultiParameter, fMultiParameter != 0);
    // The list is written only for a multi-parameter node, and the reader looks for it only under
    // the same flag. The binary form writes it in every case.
    if (fMultiParameter != 0) element->AddElement(fParameters.StreamToXML()->Wrap(kCompElemParameterList));
    element->AddAttribute(kCompAttrControlSubset, fControlPath);
    element->Add(kCompAttrTargetBins, fDesiredBins, kCompDefaultDesiredBins);
    element->Add(kCompAttrValid, fValid != 0, false);
    if (fValid == 0) return;
    element->Add(kCompAttrBins, fResults.bins);
    for (const ComparisonFloatField& f : kCompFloatFields) element->Add(f.attribute, double(fResults.*(f.field)));
}

void FComparisonNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FGraphNode::StreamSelfFromXML(element, context);
    SetKSActive(CompReadFlag(element, kCompAttrKS, true));
    SetOvertonActive(CompReadFlag(element, kCompAttrOverton, true));
    SetChiSquaredActive(CompReadFlag(element, kCompAttrChiSquared, true));
    SetShowDifference(CompReadFlag(element, kCompAttrShowDifference, true));
    SInt32 chiBins = 0;
    element->Get(kCompAttrChiSquareBins, chiBins, 0);
    SetChiSquaredNBins(UInt8(chiBins & 0xFF));
    // Without a stored control sample the member is cleared, so nothing from before the read stays
    // behind.
    if (!fControlSample.StreamFromXML(kCompAttrControlSample, element)) fControlSample.Clear();
    fOwnSampleAsControl = CompReadFlag(element, kCompAttrOwnSample, false) ? 1 : 0;
    fMultiParameter = CompReadFlag(element, kCompAttrMultiParameter, false) ? 1 : 0;
    if (fMultiParameter != 0) {
        fParameters.Clear();
        // The names are nested, ParameterList outside and StringArray inside. When no list is
        // found, fParameters stays empty from the Clear above.
        SXMLElement* list =
            SXMLElement::Unwrap(SXMLElement::Unwrap(element, kCompElemParameterList), kCompElemStringArray);
        if (list != nullptr) fParameters.StreamFromXML(list);
    }
    element->GetAttributeValue(kCompAttrControlSubset, fControlPath);
    SInt32 bins = kCompDefaultDesiredBins;
    element->Get(kCompAttrTargetBins, bins, kCompDefaultDesiredBins);
    fDesiredBins = ClampComparisonBins(bins);
    fValid = CompReadFlag(element, kCompAttrValid, false) ? 1 : 0;
    // Reset before the flag is tested, so a node read as not valid holds no earlier numbers or
    // text.
    fResults = ComparisonResults{};
    fConfidence.Clear();
    if (fValid == 0) return;
    element->Get(kCompAttrBins, fResults.bins, 0);
    for (const ComparisonFloatField& f : kCompFloatFields) {
        double value = 0;
        element->Get(f.attribute, value, 0.0);
        fResults.*(f.field) = float(value);
    }
    // The text is not stored in this form; it follows from lambda.
    KolmogorovSmirnoff::CalcQsubKS(fResults.lambda, fConfidence);
}
