/*
 * Writes a proliferation node to a binary stream or to XML and reads it back from either. The
 * binary form is a bare sequence of fields, so the stream's version decides which of them the
 * reader may extract; the XML form looks fields up by name and falls back on defaults. In both,
 * each range goes through AddReadRange, which hands on fPendingRanges, and SetGateStainNames later
 * turns that text into marker positions. Both readers set up the models once the settings and
 * coefficients are in place, and make the graph last.
 */
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Platforms/DNACellCycle/CCModels.h"
#include "Source/Data/Sample/FSample.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kProlifCorruptStreamNotice = 76;
// Lowest v a range may have after reading; AddReadRange lifts smaller values to it.
constexpr SInt16 kProlifLowestRangeLevel = 15;
// One pending record is a name and two coordinate pairs, each field ended by a tab.
constexpr SInt32 kProlifPendingFields = 5;

// The writer and the reader share these names. Renaming one makes the reader miss the attribute in
// documents already saved and take its default.
const char* const kProlifAttrParameter = "parameter";
const char* const kProlifAttrMinimum = "minimum";
const char* const kProlifAttrMaximum = "maximum";
const char* const kProlifAttrFixedCV = "fixedCV";
const char* const kProlifAttrFixedRatio = "fixedRatio";
const char* const kProlifAttrConstrained = "constrained";
const char* const kProlifAttrFixedBackground = "fixedBackground";
const char* const kProlifAttrDrawSum = "drawSum";
const char* const kProlifAttrDrawComponents = "drawComponents";
const char* const kProlifAttrFillModels = "fillModels";
const char* const kProlifAttrDrawAnnotations = "drawAnnotations";
const char* const kProlifAttrGenerations = "numberGenerations";
const char* const kProlifAttrRatio = "ratio";
const char* const kProlifAttrCV = "cv";
const char* const kProlifAttrBackground = "background";
const char* const kProlifElemCoefficients = "Coefficients";
const char* const kProlifElemStringArray = "StringArray";

// The notice goes out before the throw, because nothing after Throw_ runs. Callers rely on this
// not returning and have no error path of their own.
[[noreturn]] void ThrowCorruptProlifStream()
{
    Notify(kQyntelNotifyStringsTable, kProlifCorruptStreamNotice, "");
    Throw_(err_BadStreamData);
}

// Reads a flag written as "1"/"0"; any other number counts as set.
UInt8 ProlifReadFlag(SXMLElement* element, const char* name, bool byDefault)
{
    SInt32 value = byDefault ? 1 : 0;
    element->Get(name, value, value);
    return value != 0 ? 1 : 0;
}

float ProlifReadFloat(SXMLElement* element, const char* name, float byDefault)
{
    // Get works on a double. Widening a float and narrowing it again is exact, so a default comes
    // back unchanged.
    double value = byDefault;
    element->Get(name, value, double(byDefault));
    return float(value);
}

// Both bounds are allowed values. Both readers use this, so a count outside the range never
// reaches fGenerations from a document.
SInt32 ProlifClampGenerations(SInt32 n) { return std::clamp(n, kProlifMinGenerations, kProlifMaxGenerations); }

}  // namespace

// ---- binary form ----------------------------------------------------------------------

void FProlifNode::WriteSelf(SCommonStreamIO& stream)
{
    // The order of the writes is the format, since no field carries a tag. ReadSelf must extract
    // in this same order, and a new field belongs at the end behind a version test of its own.
    FGraphNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Prolif node specifics."), SString());
    WriteModelRecords(stream);
    CCWriteRanges(stream, fRanges);
    stream << fFixedCV << fFixedRatio << fGenerations << fRatio << fCV;
    stream << fConstrained;
    stream << fFixedBackground << fBackground;
    stream << fDrawComponents << fDrawSum << fFillModels;
    stream << fDrawAnnotations;
    fSaved.StreamTo(stream);
}

// Reading needs the sample that AddReadRange passes on, so the form without one only reports a
// failed assertion.
void FProlifNode::ReadSelf(SCommonStreamIO&) { AssertionFailed("false", __FILE__, __LINE__); }

void FProlifNode::ReadSelf(SCommonStreamIO& stream, FSample* sample)
{
    SInt32 version = stream.GetVersion();
    // A negative version is treated as the highest possible one, which opens each version test
    // below.
    if (version < 0) version = 0x7FFFFFFF;
    // Set before reading, because a stream older than kProlifSettingsVersion holds none of these
    // and the node would otherwise keep what it had.
    fGenerations = kProlifDefaultGenerations;
    fFixedCV = fFixedRatio = 0;
    fRatio = kProlifDefaultRatio;
    fCV = kProlifDefaultCV;

    // Options are kept aside here and applied only after the ranges, settings and coefficients
    // have been read.
    CCModelsOptions options;
    if (!ReadModelRecords(stream, options)) ThrowCorruptProlifStream();

    if (!CCReadRanges(stream, [&](const SString& name, Point first, Point second) {
            AddReadRange(name, first, second, sample);
        }))
        ThrowCorruptProlifStream();
    if (version >= kProlifSettingsVersion) {
        stream >> fFixedCV >> fFixedRatio >> fGenerations >> fRatio >> fCV;
        fGenerations = ProlifClampGenerations(fGenerations);
    }
    // Fields that an older stream lacks are not extracted and keep their present values.
    // Extracting them anyway would consume bytes that belong to whatever follows.
    if (version >= kProlifConstrainedVersion) stream >> fConstrained;
    if (version >= kProlifBackgroundVersion) stream >> fFixedBackground >> fBackground;
    if (version >= kProlifDrawOptionsVersion) stream >> fDrawComponents >> fDrawSum >> fFillModels;
    if (version >= kProlifAnnotationsVersion) stream >> fDrawAnnotations;
    // StreamFrom runs only when the version test passes, so an older stream is not taken for a
    // corrupt one.
    if (version >= kProlifCoefficientsVersion && !fSaved.StreamFrom(stream)) ThrowCorruptProlifStream();
    SetModelsOptions(options);
    SetGraphFromData(false);
}

// ---- XML form -------------------------------------------------------------------------

void FProlifNode::StreamSelfToXML(SXMLElement* element)
{
    FGraphNode::StreamSelfToXML(element);
    element->AddAttribute(kProlifAttrParameter, SString(fGInfo.xParameter));
    element->Add(kProlifAttrMinimum, fGInfo.minimum);
    element->Add(kProlifAttrMaximum, fGInfo.maximum);
    CCOptionsToXML(element, fOptions);
    CCRangesToXML(element, fRanges);
    // The last argument is the attribute's default and must equal the one StreamSelfFromXML uses,
    // such as true for drawSum on both sides.
    element->Add(kProlifAttrFixedCV, fFixedCV != 0, false);
    element->Add(kProlifAttrFixedRatio, fFixedRatio != 0, false);
    element->Add(kProlifAttrConstrained, fConstrained != 0, false);
    element->Add(kProlifAttrFixedBackground, fFixedBackground != 0, false);
    element->Add(kProlifAttrDrawSum, fDrawSum != 0, true);
    element->Add(kProlifAttrDrawComponents, fDrawComponents != 0, true);
    element->Add(kProlifAttrFillModels, fFillModels != 0, false);
    element->Add(kProlifAttrDrawAnnotations, fDrawAnnotations != 0, true);
    element->Add(kProlifAttrGenerations, fGenerations, kProlifDefaultGenerations);
    // These three are written only while fixed. An unfixed ratio of 0.4, say, is not kept: reading
    // gives kProlifDefaultRatio.
    if (fFixedRatio) element->Add(kProlifAttrRatio, double(fRatio));
    if (fFixedCV) element->Add(kProlifAttrCV, double(fCV));
    if (fFixedBackground) element->Add(kProlifAttrBackground, double(fBackground));
    if (fSaved.GetCount() > 0) element->AddElement(fSaved.StreamToXML()->Wrap(kProlifElemCoefficients));
}

void FProlifNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FGraphNode::StreamSelfFromXML(element, context);
    SString parameter;
    element->GetAttributeValue(kProlifAttrParameter, parameter, "");
    // The cut bounds the memcpy below, which has no limit of its own.
    const std::string name = StdOfSString(parameter).substr(0, kCCMaxNameLength);
    // A Pascal string: the length in byte 0, the characters from byte 1, no closing NUL. "FL1" is
    // stored as 3, F, L, 1.
    fGInfo.xParameter[0] = UInt8(name.size());
    std::memcpy(fGInfo.xParameter + 1, name.data(), name.size());
    element->Get(kProlifAttrMinimum, fGInfo.minimum, 0);
    element->Get(kProlifAttrMaximum, fGInfo.maximum, 0);
    CCOptionsFromXML(element, fOptions);
    FSample* sample = context.sample;
    // The parameter name must be in fGInfo by now, because AddReadRange passes it on with each
    // range.
    CCRangesFromXML(element, [&](const SString& name, Point lower, Point upper) {
        AddReadRange(name, lower, upper, sample);
    });
    fFixedCV = ProlifReadFlag(element, kProlifAttrFixedCV, false);
    fFixedRatio = ProlifReadFlag(element, kProlifAttrFixedRatio, false);
    fConstrained = ProlifReadFlag(element, kProlifAttrConstrained, false);
    fFixedBackground = ProlifReadFlag(element, kProlifAttrFixedBackground, false);
    fDrawSum = ProlifReadFlag(element, kProlifAttrDrawSum, true);
    fDrawComponents = ProlifReadFlag(element, kProlifAttrDrawComponents, true);
    fFillModels = ProlifReadFlag(element, kProlifAttrFillModels, false);
    fDrawAnnotations = ProlifReadFlag(element, kProlifAttrDrawAnnotations, true);
    SInt32 generations = kProlifDefaultGenerations;
    element->Get(kProlifAttrGenerations, generations, kProlifDefaultGenerations);
    fGenerations = ProlifClampGenerations(generations);
    // Values that were not fixed are not written; they read back as the
    // binary reader leaves them.
    fRatio = ProlifReadFloat(element, kProlifAttrRatio, kProlifDefaultRatio);
    fCV = ProlifReadFloat(element, kProlifAttrCV, kProlifDefaultCV);
    fBackground = ProlifReadFloat(element, kProlifAttrBackground, kProlifDefaultBackground);
    // Cleared first, so an element without coefficients does not leave the node with those it had
    // before.
    fSaved.Clear();
    SXMLElement* saved =
        SXMLElement::Unwrap(SXMLElement::Unwrap(element, kProlifElemCoefficients), kProlifElemStringArray);
    if (saved != nullptr) fSaved.StreamFromXML(saved);
    // The options were read straight into fOptions, so the models are built from there, and before
    // the graph is made.
    CreateModelsFromOptions();
    SetGraphFromData(false);
}

// ---- ranges read before their sample --------------------------------------------------

void FProlifNode::AddReadRange(const SString& name, Point lower, Point upper, FSample* sample)
{
    // A range is level: both ends take the v of lower, and that of upper is ignored. With v of 3
    // and 40 both become 15; with 60 and 40 both become 60.
    lower.v = upper.v = std::max<SInt16>(lower.v, kProlifLowestRangeLevel);
    fRanges.push_back(CCNewReadRange(name, lower, upper, SString(fGInfo.xParameter), sample, fPendingRanges));
}

// Moves the markers named in fPendingRanges to the points recorded there, then empties the text,
// so a second call does nothing.
void FProlifNode::SetGateStainNames()
{
    if (fPendingRanges.IsEmpty()) return;
    std::vector<std::string> fields;
    const std::string text = StdOfSString(fPendingRanges);
    size_t start = 0;
    // Only text ended by a tab becomes a field; a remainder behind the last tab is dropped.
    for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', start)) {
        fields.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
    auto number = [](const std::string& s) { return SInt16(std::strtol(s.c_str(), nullptr, 10)); };
    // An incomplete record at the end is left out: of 12 fields, the records at 0 and 5 are used
    // and the last two ignored.
    for (size_t i = 0; i + kProlifPendingFields <= fields.size(); i += kProlifPendingFields) {
        // A range deleted since it was read has nothing left to place.
        ObRangeMarker* marker = FindMarkerByName(SString(fields[i].c_str()), nullptr);
        if (marker == nullptr) continue;
        // A Point holds v before h, while the record has h first, hence the swapped indexes.
        // Fields A, 10, 20, 30, 20 give v 20, h 10 and v 20, h 30.
        const Point points[2] = {Point{number(fields[i + 2]), number(fields[i + 1])},
                                 Point{number(fields[i + 4]), number(fields[i + 3])}};
        marker->SetRawPoints(points, 2);
    }
    fPendingRanges.Clear();
}
