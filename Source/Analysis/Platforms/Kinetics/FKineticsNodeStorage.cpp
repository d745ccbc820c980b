/*
 * Saves and restores a kinetics node's settings, y parameter name and time slices, as a binary
 * record and as XML. The binary record is positional, so WriteSelf and ReadSelf must handle the
 * same fields in the same order and agree on what the stream's version implies. The XML form goes
 * by attribute name and falls back to a default for what is absent. Both readers replace the
 * slices the node has and pass each one they read to AddReadSlice, which completes it and puts it
 * in start-time order.
 */
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"

#include "Platform/Framework/LException.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SStreamBytes.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"

#include <algorithm>
#include <cstring>

namespace {

// These names are the stored format, shared by the XML writer and reader. Changing one means
// existing documents no longer supply that setting.
const char* const kKinAttrSmoothing = "smoothingAlgorithm";
const char* const kKinAttrWidth = "width";
const char* const kKinAttrCalculation = "calculation";
const char* const kKinAttrThreshold = "threshold";
const char* const kKinAttrPercentile = "percentile";
const char* const kKinAttrYMinimum = "yMinimum";
const char* const kKinAttrYMaximum = "yMaximum";
const char* const kKinAttrAutoScale = "autoScale";
const char* const kKinAttrThresholdType = "thresholdType";
// Despite its text, this attribute holds the number in ThresholdInfo, while "threshold" holds the
// separate one in TimeSeriesInfo. The y parameter's name is under "parameter".
const char* const kKinAttrThresholdValue = "thresholdParameter";
const char* const kKinAttrThresholdSlice = "thresholdMarker";
const char* const kKinAttrParameter = "parameter";
const char* const kKinElemTimeRange = "TimeRange";
const char* const kKinAttrName = "name";
const char* const kKinAttrStart = "startTime";
const char* const kKinAttrEnd = "endTime";
const char* const kKinAttrVertical = "verticalDrawPosition";
const char* const kKinAttrFillColor = "fillColor";

// Value names, indexed by code; matched ignoring case, first match wins.
const char* const kKinSmoothNone = "None";
const char* const kKinSmoothGaussian = "Gaussian";
const char* const kKinSmoothMoving = "Moving";
// The position in the list is the stored code, so "Gaussian" is 1. A new name goes directly before
// the terminator, which marks the end for the matching, and its count below must grow with it.
const char* const* const kKinSmoothingNames[] = {&kKinSmoothNone, &kKinSmoothGaussian, &kKinSmoothMoving,
                                                 &XMLTerminator};
// Calculation 1 has a name of its own, so a mean series comes back as one;
// "Median" and "Mean" read as before.
const char* const kKinCalcMedian = "Median";
const char* const kKinCalcAverage = "Average";
const char* const kKinCalcGeoMean = "GeometricMean";
// In files "Mean" stands for calculation 3, while calculation 1 is written as "Average".
// Exchanging the two texts would change the meaning of stored documents.
const char* const kKinCalcPercentile = "Mean";
const char* const kKinCalcPercentOver = "PercentOverThreshold";
const char* const kKinCalcMedianOver = "MedianOverThreshold";
const char* const kKinCalcMeanOver = "MeanOverThreshold";
const char* const kKinCalcGeoMeanOver = "GeometricMeanOverThreshold";
const char* const kKinCalcPercentileOver = "PercentileOverThreshold";
const char* const* const kKinCalculationNames[] = {
    &kKinCalcMedian,     &kKinCalcAverage,  &kKinCalcGeoMean,     &kKinCalcPercentile,     &kKinCalcPercentOver,
    &kKinCalcMedianOver, &kKinCalcMeanOver, &kKinCalcGeoMeanOver, &kKinCalcPercentileOver, &XMLTerminator};
const char* const kKinThresholdScale = "ScaleValue";
const char* const kKinThresholdPercentile = "Percentile";
const char* const* const kKinThresholdNames[] = {&kKinThresholdScale, &kKinThresholdPercentile, &XMLTerminator};

// The counts leave out the terminator. If one is too low, the last codes are written under code
// 0's name.
constexpr SInt32 kKinSmoothingNameCount = 3;
constexpr SInt32 kKinCalculationNameCount = 9;
constexpr SInt32 kKinThresholdNameCount = 2;

// A code without a value name is written as code 0's name.
SString KinValueName(const char* const* const* names, SInt32 count, SInt32 code)
{
    // With the three smoothing names, code 2 gives "Moving" and code 7 gives "None". The upper
    // bound also keeps code 3, the terminator, from being written.
    return SString(*names[code >= 0 && code < count ? code : 0]);
}

// The older padded settings blocks.
constexpr SInt32 kKinOldTimeSeriesBlock = 16;
// Two 8-byte reals and a flag byte take 17 bytes; the remaining three are padding.
constexpr SInt32 kKinOldScalingBlock = 20;
// The least a stored slice takes: name length, two times, position.
constexpr SInt32 kKinMinSliceBytes = 1 + 4 + 4 + 2;

// A marker beyond the length counts as nothing left, so the checks that use this never see a
// negative number.
SInt32 KinBytesLeft(SCommonStreamIO& stream) { return std::max<SInt32>(0, stream.GetLength() - stream.GetMarker()); }

// Length byte and characters, refused when the length passes the end.
SString KinReadName(SCommonStreamIO& stream)
{
    UInt8 n = 0;
    stream >> n;
    // The check comes before the read, so a damaged length is reported as bad data instead of
    // running past the end.
    if (n > KinBytesLeft(stream)) Throw_(err_BadStreamData);
    // One length byte allows at most 255 characters, so this buffer holds the longest name.
    char text[256];
    if (n > 0) stream.ReadBlock(text, n);
    return SString(text, n);
}

void KinWriteName(SCommonStreamIO& stream, const SString& name, SInt32 max)
{
    // The length is stored in a single byte, so max must not exceed 255. A name of 300 characters
    // is cut to 255; unchecked, its length would be stored as 44.
    const SInt32 n = std::min<SInt32>(name.Length(), max);
    stream << UInt8(n);
    if (n > 0) stream.WriteBlock(name.Data(), n);
}

void KinReadOldTimeSeriesInfo(SCommonStreamIO& stream, TimeSeriesInfo& info)
{
    unsigned char b[kKinOldTimeSeriesBlock];
    stream.ReadBlock(b, kKinOldTimeSeriesBlock);
    // The offsets step over the padding: bytes 1 and 5-7 are ignored, and the two reals start at 8
    // and 12.
    info.smoothingAlgorithm = b[0];
    info.width = SInt16(BigEndianBytes::Get16(b + 2));
    info.calculation = b[4];
    // The real is assembled as a big-endian integer and its bits are copied over, so the result
    // does not depend on the machine's byte order.
    UInt32 bits = BigEndianBytes::Get32(b + 8);
    std::memcpy(&info.threshold, &bits, 4);
    bits = BigEndianBytes::Get32(b + 12);
    std::memcpy(&info.percentile, &bits, 4);
}

void KinReadOldScalingInfo(SCommonStreamIO& stream, ScalingInfo& info)
{
    unsigned char b[kKinOldScalingBlock];
    stream.ReadBlock(b, kKinOldScalingBlock);
    UInt64 bits = BigEndianBytes::Get64(b);
    std::memcpy(&info.yMinimum, &bits, 8);
    bits = BigEndianBytes::Get64(b + 8);
    std::memcpy(&info.yMaximum, &bits, 8);
    info.autoScale = b[16];
}

double KinGetReal(SXMLElement* element, const char* name, double byDefault)
{
    double value = byDefault;
    element->Get(name, value, byDefault);
    return value;
}

}  // namespace

// ---- binary form ----------------------------------------------------------------------

void FKineticsNode::WriteSelf(SCommonStreamIO& stream)
{
    // The graph node's part comes first in the stream. ReadSelf starts at the settings after it,
    // so that part must have been read already.
    FGraphNode::WriteSelf(stream);
    if (stream.IsLoggingMilestones()) stream.LogMilestone(SString("Kinetics node specifics."), SString());
    stream << &fSpec.timeSeriesInfo;
    stream << &fSpec.scalingInfo;
    // The count stands before the names and the threshold, well ahead of the slices it describes.
    // ReadSelf depends on that position.
    stream << SInt32(fTimeSlices.size());
    KinWriteName(stream, fYParameterName, 255);
    stream << fSpec.thresholdInfo.type << fSpec.thresholdInfo.value;
    KinWriteName(stream, fSpec.thresholdInfo.sliceName, kKineticsSliceNameMax);
    // Version 54 has no colours, version 55 and negative versions have them. ReadSelf must make
    // the same test, or everything after the first slice's position would be read from the wrong
    // place.
    const bool colours = stream.GetVersion() < 0 || stream.GetVersion() > kKineticsSliceColourVersion;
    for (OKineticsMarker* slice : fTimeSlices) {
        SString name;
        slice->GetName(name);
        KinWriteName(stream, name, 255);
        float start = 0.0f, end = 0.0f;
        slice->GetBoundingTimes(start, end);
        stream << start << end << slice->GetVerticalPosition();
        if (colours) stream << slice->GetFillColor();
    }
}

void FKineticsNode::ReadSelf(SCommonStreamIO& stream)
{
    const SInt32 version = stream.GetVersion();
    // Only version 15 has the padded blocks; lower and higher versions take the other branch.
    if (version == kKineticsOldSettingsVersion) {
        KinReadOldTimeSeriesInfo(stream, fSpec.timeSeriesInfo);
        KinReadOldScalingInfo(stream, fSpec.scalingInfo);
    } else {
        stream >> &fSpec.timeSeriesInfo;
        stream >> &fSpec.scalingInfo;
    }
    SInt32 count = 0;
    stream >> count;
    fYParameterName = KinReadName(stream);
    stream >> fSpec.thresholdInfo.type >> fSpec.thresholdInfo.value;
    SString sliceName = KinReadName(stream);
    // The length byte allows 255 characters, but a threshold's slice name may have only 63, so the
    // rest is cut off.
    if (sliceName.Length() > kKineticsSliceNameMax) sliceName.SetLength(kKineticsSliceNameMax);
    fSpec.thresholdInfo.sliceName = sliceName;
    // Each slice takes at least 11 bytes, so with 110 bytes left a count of 10 passes and 11 is
    // refused. This stops a damaged count before the loop creates any slices. Colours are not
    // included in the minimum.
    if (count < 0 || count > KinBytesLeft(stream) / kKinMinSliceBytes) Throw_(err_BadStreamData);
    const bool colours = version < 0 || version > kKineticsSliceColourVersion;
    // The old slices go only after the count is accepted, though the settings have been
    // overwritten by then.
    RemoveAllRanges();
    for (SInt32 i = 0; i < count; ++i) {
        const SString name = KinReadName(stream);
        float start = 0.0f, end = 0.0f;
        SInt16 vertical = 0;
        stream >> start >> end >> vertical;
        RGBColor colour{};
        if (colours) stream >> colour;
        AddReadSlice(name, start, end, vertical, colours ? &colour : nullptr);
    }
}

// The shared last step of both readers. A null colour means that the source had none, and the
// slice gets an unused one.
void FKineticsNode::AddReadSlice(const SString& name, float start, float end, SInt16 vertical,
                                 const RGBColor* colour)
{
    auto* slice = new OKineticsMarker(start, end, vertical, false);
    slice->SetKineticsNode(this);
    slice->SetMaskBit(1);
    slice->SetName(name);
    // The slice is not in the list yet when its colour is chosen, while those read before it are.
    slice->SetFillColor(colour != nullptr ? *colour : FindUnusedColor());
    slice->SetTinting(true);
    // From here on the node owns the slice. Its times were set at construction, which the sorted
    // insertion relies on.
    InsertSorted(slice);
}

// ---- XML form -------------------------------------------------------------------------

void FKineticsNode::StreamSelfToXML(SXMLElement* element)
{
    FGraphNode::StreamSelfToXML(element);
    const TimeSeriesInfo& series = fSpec.timeSeriesInfo;
    const ScalingInfo& scaling = fSpec.scalingInfo;
    const ThresholdInfo& threshold = fSpec.thresholdInfo;
    element->AddAttribute(kKinAttrSmoothing,
                          KinValueName(kKinSmoothingNames, kKinSmoothingNameCount, series.smoothingAlgorithm));
    // The default given here and in the similar calls below equals the one StreamSelfFromXML uses,
    // so an absent attribute and a default value read back alike.
    element->Add(kKinAttrWidth, SInt32(series.width), SInt32(0));
    element->AddAttribute(kKinAttrCalculation,
                          KinValueName(kKinCalculationNames, kKinCalculationNameCount, series.calculation));
    element->Add(kKinAttrThreshold, double(series.threshold));
    element->Add(kKinAttrPercentile, double(series.percentile), 0.0);
    element->Add(kKinAttrYMinimum, scaling.yMinimum, 0.0);
    element->Add(kKinAttrYMaximum, scaling.yMaximum, 0.0);
    element->Add(kKinAttrAutoScale, scaling.autoScale != 0, true);
    element->AddAttribute(kKinAttrThresholdType, KinValueName(kKinThresholdNames, kKinThresholdNameCount, threshold.type));
    element->Add(kKinAttrThresholdValue, double(threshold.value), 0.0);
    element->AddAttribute(kKinAttrThresholdSlice, threshold.sliceName, "");
    element->AddAttribute(kKinAttrParameter, fYParameterName);
    for (OKineticsMarker* slice : fTimeSlices) {
        auto* range = new SXMLElement(SString(kKinElemTimeRange), 0);
        SString name;
        slice->GetName(name);
        float start = 0.0f, end = 0.0f;
        slice->GetBoundingTimes(start, end);
        range->AddAttribute(kKinAttrName, name);
        range->Add(kKinAttrStart, double(start));
        range->Add(kKinAttrEnd, double(end));
        range->Add(kKinAttrVertical, SInt32(slice->GetVerticalPosition()));
        range->Add(kKinAttrFillColor, slice->GetFillColor());
        element->AddElement(range);
    }
}

void FKineticsNode::StreamSelfFromXML(SXMLElement* element, FAnalysisReadContext& context)
{
    FGraphNode::StreamSelfFromXML(element, context);
    TimeSeriesInfo& series = fSpec.timeSeriesInfo;
    ScalingInfo& scaling = fSpec.scalingInfo;
    ThresholdInfo& threshold = fSpec.thresholdInfo;
    series.smoothingAlgorithm = UInt8(element->MatchAttributeValueFromList(kKinAttrSmoothing, kKinSmoothingNames, 0));
    SInt32 width = 0;
    element->Get(kKinAttrWidth, width, 0);
    // Clamping keeps the sign: 40000 becomes 32767, where a bare cast would typically wrap to
    // -25536.
    series.width = SInt16(std::clamp<SInt32>(width, -32768, 32767));
    series.calculation = UInt8(element->MatchAttributeValueFromList(kKinAttrCalculation, kKinCalculationNames, 0));
    series.threshold = float(KinGetReal(element, kKinAttrThreshold, 0.0));
    // An absent attribute gives the fallback named here, not the default in KineticsSpec: the
    // percentile becomes 0, not 90.
    series.percentile = float(KinGetReal(element, kKinAttrPercentile, 0.0));
    scaling.yMinimum = KinGetReal(element, kKinAttrYMinimum, 0.0);
    scaling.yMaximum = KinGetReal(element, kKinAttrYMaximum, 0.0);
    bool autoScale = true;
    element->Get(kKinAttrAutoScale, autoScale, true);
    scaling.autoScale = autoScale ? 1 : 0;
    threshold.type = SInt16(element->MatchAttributeValueFromList(kKinAttrThresholdType, kKinThresholdNames, 0));
    threshold.value = float(KinGetReal(element, kKinAttrThresholdValue, 0.0));
    element->GetAttributeValue(kKinAttrThresholdSlice, threshold.sliceName, "");
    if (threshold.sliceName.Length() > kKineticsSliceNameMax) threshold.sliceName.SetLength(kKineticsSliceNameMax);
    element->GetAttributeValue(kKinAttrParameter, fYParameterName, "");
    // Slices are replaced, not merged, so reading into a node that has some does not double them.
    RemoveAllRanges();
    SXMLElement* cursor = nullptr;
    while (SXMLElement* range = element->GetNextUnreadElement(kKinElemTimeRange, cursor)) {
        SString name;
        range->GetAttributeValue(kKinAttrName, name, "");
        const float start = float(KinGetReal(range, kKinAttrStart, 0.0));
        const float end = float(KinGetReal(range, kKinAttrEnd, 0.0));
        SInt32 vertical = 0;
        range->Get(kKinAttrVertical, vertical, 0);
        RGBColor colour{};
        // The result tells an absent colour from a stored black, which has the same value as the
        // empty one above. Only an absent colour is replaced by an unused one.
        const bool hasColour = range->Get(kKinAttrFillColor, colour);
        AddReadSlice(name, start, end, SInt16(std::clamp<SInt32>(vertical, -32768, 32767)),
                     hasColour ? &colour : nullptr);
    }
}
