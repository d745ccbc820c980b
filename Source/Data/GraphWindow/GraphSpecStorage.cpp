// The stored forms of a graph specification: the XML element, the binary
// handle form (written at version 17, read from version 1) and the compressed
// form of workspace streams, whose bodies live in the stream's dictionary.
#include "Source/Data/GraphWindow/GraphSpec.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/SXMLWPElement.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

const char* const XMLElem_GR_GraphInformation = "GraphInformation";
const char* const XMLElem_GR_Graph = "Graph";
const char* const XMLElem_GR_GraphSpecification = "GraphSpecification";
const char* const XMLElem_GR_PolyChromaticPlot = "PolyChromaticPlot";

namespace {

const char* const XMLAttr_GR_Type = "type";
const char* const XMLAttr_GR_OldType = "graphType";
const char* const XMLAttr_GR_Smoothing = "smoothing";
const char* const XMLAttr_GR_OldSmooth = "smooth";
const char* const XMLAttr_GR_HighResolution = "highResolution";
const char* const XMLAttr_GR_ShowOutliers = "showOutliers";
const char* const XMLAttr_GR_OldOutliers = "outliers";
const char* const XMLAttr_GR_Levels = "levels";
const char* const XMLAttr_GR_LogLevelCount = "logLevelCount";
const char* const XMLAttr_GR_PrevGraphType = "prevGraphType";
const char* const XMLAttr_GR_PrevSmooth = "prevSmooth";
const char* const XMLAttr_GR_PrevHighResolution = "prevHighResolution";
const char* const XMLAttr_GR_PrevOutliers = "prevOutliers";
const char* const XMLAttr_GR_ColorSpecifier = "colorSpecifier";
const char* const XMLAttr_GR_TextSpecifier = "textSpecifier";
const char* const XMLAttr_GR_ForeColor = "foreColor";
const char* const XMLAttr_GR_BackColor = "backColor";
const char* const XMLAttr_GR_ShowGrid = "showGrid";
const char* const XMLAttr_GR_OwnGrid = "ownGridSetting";
const char* const XMLAttr_GR_DrawAllEvents = "drawAllEvents";
const char* const XMLAttr_GR_OptionGroup1 = "optionGroup1";
const char* const XMLAttr_GR_OptionGroup2 = "optionGroup2";
const char* const XMLAttr_GR_OptionGroup3 = "optionGroup3";
const char* const XMLAttr_GR_PositionInformation = "positionInformation";
const char* const XMLElem_GR_Axis = "Axis";
const char* const XMLElem_GR_XAxis = "XAxis";
const char* const XMLElem_GR_YAxis = "YAxis";
const char* const XMLAttr_GR_Name = "name";
const char* const XMLAttr_GR_Parameter = "parameter";
const char* const XMLAttr_GR_OverrideLabel = "overrideLabel";
const char* const XMLAttr_GR_Minimum = "minimum";
const char* const XMLAttr_GR_Maximum = "maximum";
const char* const XMLAttr_GR_AutoScale = "autoScale";
const char* const XMLAttr_GR_HideTicks = "hideTicks";
const char* const XMLAttr_GR_HideNumbers = "hideNumbers";
const char* const XMLAttr_GR_HideLabel = "hideLabel";
const char* const XMLAttr_GR_Dimension = "dimemsion";   // the stored spelling
const char* const XMLAttr_GR_AxisNumber = "AxisNumber";
const char* const XMLElem_GR_AxisText = "AxisText";
const char* const XMLElem_GR_AxisLabelText = "AxisLabelText";
const char* const XMLElem_GR_GateText = "GateText";
const char* const XMLElem_GR_VectorTransformation = "VectorTransformation";
const char* const XMLAttr_GR_VectorPivot = "VectorPivot";
const char* const XMLAttr_GR_XMin = "XMin";
const char* const XMLAttr_GR_XMax = "XMax";
const char* const XMLAttr_GR_YMin = "YMin";
const char* const XMLAttr_GR_YMax = "YMax";
const char* const XMLElem_GR_VectorDefinition = "VectorDefinition";
const char* const XMLAttr_GR_VParameter = "Parameter";
const char* const XMLAttr_GR_Pivot = "Pivot";
const char* const XMLAttr_GR_XFactor = "XFactor";
const char* const XMLAttr_GR_YFactor = "YFactor";
const char* const XMLElem_GR_EventLimit = "EventLimit";
const char* const XMLAttr_GR_LimitType = "Type";
const char* const XMLAttr_GR_LimitValue = "Value";
const char* const XMLAttr_GR_SourcePath = "sourcePath";
const char* const XMLAttr_GR_ChannelParameter = "parameter";
const char* const XMLAttr_GR_ScalingType = "scalingType";
const char* const XMLAttr_GR_DisplayPriority = "displayPriority";
const char* const kChannelElements[3] = {"PCPlotRedControl", "PCPlotGreenControl", "PCPlotBlueControl"};
const char* const kSpecifiers[3] = {"Specified", "Preferences", "LayoutPreferences"};
const char* const kLimitTypes[3] = {"GlobalPreferences", "Percent", "Absolute"};

struct TypeName {
    const char* name;
    UInt32 type;
};
// Position = XML label index.
constexpr TypeName kTypeNames[] = {
    {"Undefined", kGraphTypeUndefined}, {"Blank", kGraphTypeBlank},
    {"Error", kGraphTypeError},         {"Dot Plot", kGraphTypeDotPlot},
    {"Density", kGraphTypeDensity},     {"Contour", kGraphTypeContour},
    {"Pseudocolor", kGraphTypePseudocolor}, {"Zebra", kGraphTypeZebra},
    {"Histogram", kGraphTypeHistogram}, {"CDF", kGraphTypeCDF},
    {"TimeSeries", kGraphTypeTimeSeries}, {"CellCycle", kGraphTypeCellCycle},
    {"Comparison", kGraphTypeComparison}, {"Proliferation", kGraphTypeProliferation},
    {"PolyChromatic", kGraphTypePolyChromatic},
};
constexpr SInt32 kTypeNameCount = SInt32(sizeof kTypeNames / sizeof kTypeNames[0]);

// The names as strings, made once: every graph read compares its values
// with them, and a made string keeps its caseless hash. The hashes are made
// here, before any reader shares the strings, so that reading only reads.
const SString* GraphNameStrings(const char* const* names, SInt32 count)
{
    auto* made = new SString[size_t(count)];
    for (SInt32 i = 0; i < count; ++i) {
        made[i].Assign(names[i]);
        made[i].UpperCaseHashValue();
    }
    return made;
}

const SString* GraphTypeNameStrings()
{
    static const SString* const names = [] {
        const char* text[kTypeNameCount + 1];
        for (SInt32 i = 0; i < kTypeNameCount; ++i)
            text[i] = kTypeNames[i].name;
        text[kTypeNameCount] = "DotPlot";
        return GraphNameStrings(text, kTypeNameCount + 1);
    }();
    return names;
}

// Position of the attribute's value among names (caseless); fallback when
// absent or unmatched.
SInt32 MatchValue(SXMLElement* e, const char* attribute, const SString* names, SInt32 count, SInt32 fallback)
{
    // Inline texts: every graph read asks several of these.
    SString32 value;
    if (!e->GetAttributeValue(attribute, value))
        return fallback;
    for (SInt32 i = 0; i < count; ++i)
        if (value.IsEqualCaseless(names[i]))
            return i;
    return fallback;
}

const SString* GraphSpecifierStrings()
{
    static const SString* const names = GraphNameStrings(kSpecifiers, 3);
    return names;
}

const SString* GraphLimitTypeStrings()
{
    static const SString* const names = GraphNameStrings(kLimitTypes, 3);
    return names;
}

// The graph type named by the attribute: 0 when absent, ~0 when unknown.
UInt32 ReadTypeName(SXMLElement* e, const char* attribute)
{
    SString32 value;
    if (!e->GetAttributeValue(attribute, value))
        return 0;
    const SString* names = GraphTypeNameStrings();
    for (SInt32 i = 0; i < kTypeNameCount; ++i)
        if (value.IsEqualCaseless(names[i]))
            return kTypeNames[i].type;
    if (value.IsEqualCaseless(names[kTypeNameCount]))
        return kGraphTypeDotPlot;
    return ~UInt32(0);
}

// The type of versions 2 and 3: missing or unknown names end the reading.
UInt32 RequireTypeName(SXMLElement* e, const char* attribute)
{
    const UInt32 type = ReadTypeName(e, attribute);
    // A document without a known type cannot be read; it is not a fault here.
    if (type == 0 || type == ~UInt32(0)) Throw_(err_BadStreamData);
    return type;
}

// A number that is not one, or no float, is damage of the graph.
float ReadFloat(SXMLElement* e, const char* name, double fallback)
{
    double v = fallback;
    GetFiniteNumber(e, name, v, fallback, true);
    return float(v);
}

bool ReadBool(SXMLElement* e, const char* name, bool fallback)
{
    bool v = fallback;
    e->Get(name, v, fallback);
    return v;
}

void AddFlag(SXMLElement* e, const char* name, UInt32 flags, UInt32 bit)
{
    e->Add(name, (flags & bit) != 0, false);
}

void PutText(LStream& stream, const SString& s)
{
    if (!s.StreamTo(stream))
        Throw_(writErr);
}

void GetText(LStream& stream, SString& s)
{
    if (!s.StreamFrom(stream))
        Throw_(memFullErr);
}

void PutStrings(LStream& stream, const SStringArray& a)
{
    if (!a.StreamTo(stream))
        Throw_(writErr);
}

// Read straight into a: Initialize leaves it as a new list is (empty,
// case-sensitive, the standard comparator). A failed read leaves part of a
// list, and every reader drops the specification it was reading then.
void GetStrings(LStream& stream, SStringArray& a)
{
    a.Initialize(0);
    if (!a.StreamFrom(stream))
        Throw_(readErr);
}

void PutWords(LStream& stream, const TextTraitsRecord& t)
{
    stream << t.size << t.style << t.justification << t.mode << t.color.red << t.color.green << t.color.blue
           << t.fontNumber;
}

void GetWords(LStream& stream, TextTraitsRecord& t)
{
    stream >> t.size >> t.style >> t.justification >> t.mode >> t.color.red >> t.color.green >> t.color.blue >>
        t.fontNumber;
}

// A NUL-terminated name of at most 255 characters.
SString ReadCName(LStream& stream)
{
    SString s;
    char c = 0;
    for (SInt32 n = 0;; ++n) {
        stream >> c;
        if (c == 0 || n >= 255)
            break;
        s.Append(c);
    }
    return s;
}

// Count, byte length and 12-byte items (autoScale, three unused bytes, two floats).
void PutScalings(LStream& stream, const SwappableAxisScalingArray& a)
{
    const SInt32 n = a.GetCount();
    stream << n;
    if (n <= 0)
        return;
    stream << SInt32(n * 12);
    for (SInt32 i = 0; i < n; ++i)
        stream << a[i].autoScale << UInt8(0) << UInt8(0) << UInt8(0) << a[i].minimum << a[i].maximum;
}

// A block's count and byte length, checked against what the stream holds.
SInt32 ReadBlockHeader(LStream& stream)
{
    SInt32 n = 0;
    stream >> n;
    if (n <= 0)
        return 0;
    SInt32 bytes = 0;
    stream >> bytes;
    if (bytes != n * 12 || n > (stream.GetLength() - stream.GetMarker()) / 12)
        Throw_(readErr);
    return n;
}

void GetScalings(LStream& stream, SwappableAxisScalingArray& a)
{
    const SInt32 n = ReadBlockHeader(stream);
    a.Clear();
    for (SInt32 i = 0; i < n; ++i) {
        AxisScaling s{0, {0, 0, 0}, 0, 0};
        UInt8 unused = 0;
        stream >> s.autoScale >> unused >> unused >> unused >> s.minimum >> s.maximum;
        a.InsertItem(i, s);
    }
}

Handle CopyOf(Handle h)
{
    const Size size = h ? GetHandleSize(h) : 0;
    Handle copy = NewHandle(size);
    ThrowIfMemFail_(copy);
    if (size > 0)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

}  // namespace

// ---- text styles

void TextTraitsToStream(LStream& stream, UInt16 index)
{
    TextTraitsRecord t;
    TTToTraits(index, t);
    PutWords(stream, t);
    PutText(stream, SString(reinterpret_cast<const char*>(t.fontName + 1), t.fontName[0]));
}

void TextTraitsFromStream(LStream& stream, UInt16& index)
{
    TextTraitsRecord t{};
    GetWords(stream, t);
    SString32 name;   // a font name: no heap block per graph read
    GetText(stream, name);
    const SInt32 n = std::min<SInt32>(name.Length(), 255);
    t.fontName[0] = UInt8(n);
    std::memcpy(t.fontName + 1, name.Data(), size_t(n));
    TraitsToTT(t, index);
}

void GraphSpec::ReadFrameworkTraits(LStream& stream, UInt16& index)
{
    TextTraitsRecord t{};
    GetWords(stream, t);
    stream.ReadBlock(t.fontName, 256);
    TraitsToTT(t, index);
}

// ---- graph-type names

SInt32 GraphSpec::GraphOptionToXMLLabelIndex(UInt32 type)
{
    for (SInt32 i = 0; i < kTypeNameCount; ++i)
        if (kTypeNames[i].type == type)
            return i;
    AssertionFailed("false", __FILE__, __LINE__);
}

bool GraphSpec::IsKnownGraphType(UInt32 type)
{
    for (SInt32 i = 0; i < kTypeNameCount; ++i)
        if (kTypeNames[i].type == type)
            return true;
    return false;
}

void GraphSpec::RepairStoredValues()
{
    fRepairedOnRead = 0;
    if (!IsKnownGraphType(fType)) {
        const bool oneParameter = fAxisNames.GetCount() < 2 || fAxisNames[1]->IsBlank();
        fType = oneParameter ? kGraphTypeHistogram : kGraphTypeDotPlot;
        fRepairedOnRead = 1;
    }
    if (!IsKnownGraphType(fSaved2DType)) {
        fSaved2DType = kGraphTypeDotPlot;
        fRepairedOnRead = 1;
    }
    constexpr UInt8 kLastSource = 2;
    for (UInt8* source : {&fTraitsSource, &fColorSource})
        if (*source > kLastSource) {
            *source = kGraphPrefsGraphPreferences;
            fRepairedOnRead = 1;
        }
}

UInt32 GraphSpec::XMLLabelIndexToGraphOption(SInt32 index)
{
    AssertMsg_(index >= 0 && index < kTypeNameCount, "false");
    return kTypeNames[index].type;
}

// ---- handle form

void GraphSpec::WriteHandleForm(LStream& stream, bool compact) const
{
    stream << kGraphSpecStreamVersion;
    if (!compact)
        PutStrings(stream, fAxisNames);
    PutStrings(stream, fOverrideLabels);
    PutScalings(stream, *fScalings);
    if (!compact)
        stream << fType << fFlags << fWindowInfo << fSaved2DType << fSaved2DFlags;
    stream << fLevels << UInt32(fTraitsSource);
    TextTraitsToStream(stream, fAxisTraits);
    TextTraitsToStream(stream, fLabelTraits);
    stream << UInt32(fColorSource) << fForeColor << fBackColor;
    TextTraitsToStream(stream, fGateTraits);
    stream << fEventsToDisplay;
    // Vectors that are not the identity are kept even under the default
    // pivot and window, so that they survive the round trip.
    const bool defaultTransform = fPivot == 0.25f && fXMin == 0 && fYMin == 0 && fXMax == 1 && fYMax == 1 &&
                                  !UsesNonOrthogonalTransformedParms();
    stream << UInt8(defaultTransform ? 1 : 0);
    if (!defaultTransform) {
        stream << fPivot << fXMin << fYMin << fXMax << fYMax;
        const SInt32 n = fVectors->GetCount();
        stream << n;
        if (n > 0) {
            stream << SInt32(n * 12);
            for (SInt32 i = 0; i < n; ++i)
                stream << (*fVectors)[i].XFactor << (*fVectors)[i].YFactor << (*fVectors)[i].Pivot;
        }
    }
    const bool poly = PolyChromaticInfo();
    stream << UInt8(poly ? 1 : 0);
    if (poly) {
        std::unique_ptr<SXMLElement> e(PolyChromaticInfoToXML());
        SString text;
        e->StreamTo(text);
        PutText(stream, text);
    }
}

Handle GraphSpec::CopyToHandle(bool compact) const
{
    LHandleStream stream;
    WriteHandleForm(stream, compact);
    return stream.DetachDataHandle();
}

void GraphSpec::ReadVectorBlock(LStream& stream)
{
    stream >> fPivot >> fXMin >> fYMin >> fXMax >> fYMax;
    const SInt32 n = ReadBlockHeader(stream);
    fVectors->Clear();
    for (SInt32 i = 0; i < n; ++i) {
        ParameterTransformation v{0, 0, 0};
        stream >> v.XFactor >> v.YFactor >> v.Pivot;
        fVectors->InsertItem(i, v);
    }
}

void GraphSpec::ReadModernHandle(LStream& stream, UInt8 v, bool compact)
{
    if (!compact)
        GetStrings(stream, fAxisNames);
    GetStrings(stream, fOverrideLabels);
    GetScalings(stream, *fScalings);
    if (!compact)
        stream >> fType >> fFlags >> fWindowInfo >> fSaved2DType >> fSaved2DFlags;
    UInt32 traitsSource = 0, colorSource = 0;
    stream >> fLevels >> traitsSource;
    fTraitsSource = UInt8(traitsSource);
    if (v >= 17) {
        TextTraitsFromStream(stream, fAxisTraits);
        TextTraitsFromStream(stream, fLabelTraits);
    } else {
        ReadFrameworkTraits(stream, fAxisTraits);
        ReadFrameworkTraits(stream, fLabelTraits);
    }
    stream >> colorSource >> fForeColor >> fBackColor;
    fColorSource = UInt8(colorSource);
    if (v >= 17)
        TextTraitsFromStream(stream, fGateTraits);
    else
        ReadFrameworkTraits(stream, fGateTraits);
    stream >> fEventsToDisplay;
    if (v == 13)
        return;
    UInt8 defaultTransform = 0;
    if (v >= 17)
        stream >> defaultTransform;
    if (defaultTransform) {
        fPivot = 0.25f;
        fVectors->Clear();
        ResetWindow();
    } else {
        ReadVectorBlock(stream);
    }
    SanitiseTransformation();
    if (v == 15) {
        for (PCPlotParameter& c : fChannels) {
            GetText(stream, c.name);
            stream >> c.scalingType;
        }
        return;
    }
    UInt8 poly = v == 16 ? 1 : 0;
    if (v >= 17)
        stream >> poly;
    if (poly) {
        SString text;
        GetText(stream, text);
        SXMLElement e;
        if (e.StreamFrom(text))
            XMLToPolyChromaticInfo(&e);
    }
}

void GraphSpec::ReadOldHandle(LStream& stream, UInt8 v)
{
    if (v <= 3) {
        SInt16 unused = 0;
        stream >> unused;
    }
    SString x, y;
    if (v <= 3) {
        Str255 p;
        stream >> p;
        x.Assign(p);
        stream >> p;
        y.Assign(p);
    } else {
        x = ReadCName(stream);
        y = ReadCName(stream);
    }
    SetXAxisName(x);
    SetYAxisName(y);
    UInt32 type = 0, flags = 0, savedType = 0, savedFlags = 0;
    SInt32 levels = 0;
    if (v <= 8) {
        UInt16 t = 0, f = 0;
        stream >> t >> f;
        type = t;
        flags = f;
    } else {
        stream >> type >> flags;
    }
    SetType(type);
    SetFlags(flags);
    Rect window;
    stream >> window;
    if (v >= 8)
        SetGraphSizesInfo(window);
    if (v <= 8) {
        UInt16 t = 0, f = 0;
        SInt16 l = 0;
        stream >> t >> f >> l;
        savedType = t;
        savedFlags = f;
        levels = l;
    } else {
        stream >> savedType >> savedFlags >> levels;
    }
    SetGraph2DSave(savedType, savedFlags);
    SetLevels(levels);
    float yMin = 0, yMax = 0, xMin = 0, xMax = 0;
    if (v <= 2) {
        SInt32 a = 0, b = 0;
        stream >> a >> b;
        yMin = float(a);
        yMax = float(b);
    } else {
        stream >> yMin >> yMax;
    }
    bool yAuto = yMax == 0, xAuto = false;
    if (v >= 2) {
        UInt8 xa = 0, ya = 0;
        stream >> xMin >> xMax >> xa >> ya;
        xAuto = xa != 0;
        yAuto = ya != 0;
    }
    SetYAxisLimits(yMin, yMax, yAuto);
    SetXAxisLimits(xMin, xMax, xAuto);
    if (v == 5) {
        SInt32 unused = 0;
        stream >> unused;
    }
    UInt32 traitsSource = fTraitsSource;
    if (v >= 6) {
        stream >> traitsSource;
        fTraitsSource = UInt8(traitsSource);
        ReadFrameworkTraits(stream, fAxisTraits);
        if (v >= 12)
            ReadFrameworkTraits(stream, fLabelTraits);
        else
            fLabelTraits = fAxisTraits;
        UInt8 unused = 0;
        stream >> unused;
        SetXAxisLabel(ReadCName(stream));
        SetYAxisLabel(ReadCName(stream));
    }
    fColorSource = UInt8(traitsSource != 0 ? traitsSource : 1);
    fForeColor = RGBColor{0, 0, 0};
    fBackColor = RGBColor{65535, 65535, 65535};
    if (v >= 7) {
        UInt32 colorSource = 0;
        stream >> colorSource >> fForeColor >> fBackColor;
        fColorSource = UInt8(colorSource);
    }
    if (v >= 10)
        ReadFrameworkTraits(stream, fGateTraits);
    else if (v >= 6)
        fGateTraits = fAxisTraits;
    if (v >= 11)
        stream >> fEventsToDisplay;
}

void GraphSpec::CopyFromHandle(Handle handle, bool compact)
{
    LHandleStream stream(CopyOf(handle));
    ReadHandleForm(stream, compact);
}

void GraphSpec::ReadHandleForm(LStream& stream, bool compact)
{
    UInt8 v = 0;
    stream >> v;
    // The version comes from a file: a damaged one is bad data, not a fault.
    if (v < kMinimumReadableVersion || v > kGraphSpecStreamVersion) Throw_(err_BadStreamData);
    if (v >= 13)
        ReadModernHandle(stream, v, compact);
    else
        ReadOldHandle(stream, v);
    RepairStoredValues();
}

// ---- compressed stream form

void GraphSpec::CompressToStream(SCommonStreamIO& stream) const
{
    SStringArray* specs = stream.GetGSCompression();
    AssertMsg_(specs != nullptr, "specs != nil");
    LStream& out = stream;
    out << kGraphSpecStreamVersion;
    PutStrings(out, fAxisNames);
    out << fType << fFlags << fWindowInfo << fSaved2DType << fSaved2DFlags;
    LHandleStream body;
    WriteHandleForm(body, true);
    const SString text(*body.GetDataHandle(), body.GetLength());
    for (SInt32 i = 0; i < specs->GetCount(); ++i)
        if ((*specs)[i]->Length() == text.Length() &&
            std::memcmp((*specs)[i]->Data(), text.Data(), size_t(text.Length())) == 0) {
            out << SInt32(i + 1);
            return;
        }
    specs->InsertItemAt(specs->GetCount(), text);
    out << SInt32(-specs->GetCount());
    PutText(out, text);
}

void GraphSpec::DecompressFromStream(SCommonStreamIO& stream)
{
    SStringArray* specs = stream.GetGSCompression();
    AssertMsg_(specs != nullptr, "specs != nil");
    LStream& in = stream;
    UInt8 v = 0;
    in >> v;
    // The version comes from a file: a damaged one is bad data, not a fault.
    if (v < kMinimumReadableVersion || v > kGraphSpecStreamVersion) Throw_(err_BadStreamData);
    GetStrings(in, fAxisNames);
    in >> fType >> fFlags >> fWindowInfo >> fSaved2DType >> fSaved2DFlags;
    SInt32 code = 0;
    in >> code;
    SInt32 index;
    if (code <= 0) {
        index = -code - 1;
        if (index != specs->GetCount()) Throw_(err_BadStreamData);
        SString text;
        GetText(in, text);
        specs->InsertItemAt(specs->GetCount(), text);
    } else {
        index = code - 1;
        if (index >= specs->GetCount()) Throw_(err_BadStreamData);
    }
    const SString& text = *(*specs)[index];
    Handle h = NewHandle(text.Length());
    ThrowIfMemFail_(h);
    if (text.Length() > 0)
        std::memcpy(*h, text.Data(), size_t(text.Length()));
    LHandleStream body(h);
    ReadHandleForm(body, true);
}

// ---- XML

SXMLElement* GraphSpec::PolyChromaticInfoToXML() const
{
    auto e = std::make_unique<SXMLElement>(SString(XMLElem_GR_PolyChromaticPlot), 3);
    e->AddAttribute(XMLAttr_GR_SourcePath, fPCSourcePath);
    for (SInt32 i = 0; i < 3; ++i) {
        auto c = std::make_unique<SXMLElement>(SString(kChannelElements[i]), 0);
        c->AddAttribute(XMLAttr_GR_ChannelParameter, fChannels[i].name);
        c->Add(XMLAttr_GR_ScalingType, fChannels[i].scalingType);
        c->Add(XMLAttr_GR_DisplayPriority, fChannels[i].priority);
        e->AddElement(c.release());
    }
    return e.release();
}

void GraphSpec::XMLToPolyChromaticInfo(SXMLElement* element)
{
    if (element == nullptr)
        return;
    element->GetAttributeValue(XMLAttr_GR_SourcePath, fPCSourcePath);
    for (SInt32 i = 0; i < 3; ++i) {
        SXMLElement* c = element->GetFirstElement(kChannelElements[i]);
        if (c == nullptr)
            continue;
        fChannels[i].name.Assign("");
        c->GetAttributeValue(XMLAttr_GR_ChannelParameter, fChannels[i].name);
        GetWholeNumber(c, XMLAttr_GR_ScalingType, fChannels[i].scalingType, 0);
        GetFiniteNumber(c, XMLAttr_GR_DisplayPriority, fChannels[i].priority, 0.0);
    }
}

SXMLElement* GraphSpec::StreamToXML() const
{
    auto e = std::make_unique<SXMLElement>(SString(XMLElem_GR_GraphInformation), 8);
    e->AddAttribute(XMLAttr_GR_Type, SString(kTypeNames[GraphOptionToXMLLabelIndex(fType)].name));
    AddFlag(e.get(), XMLAttr_GR_Smoothing, fFlags, kGraphFlagSmoothing);
    AddFlag(e.get(), XMLAttr_GR_HighResolution, fFlags, kGraphFlagHighResolution);
    AddFlag(e.get(), XMLAttr_GR_ShowOutliers, fFlags, kGraphFlagOutliers);
    if (fLevels < 0) {
        e->AddAttribute(XMLAttr_GR_Levels, SString("Logarithmic"));
        e->Add(XMLAttr_GR_LogLevelCount, SInt32(-fLevels), 50);
    } else {
        e->Add(XMLAttr_GR_Levels, fLevels, 20);
    }
    e->AddAttribute(XMLAttr_GR_PrevGraphType, SString(kTypeNames[GraphOptionToXMLLabelIndex(fSaved2DType)].name));
    AddFlag(e.get(), XMLAttr_GR_PrevSmooth, fSaved2DFlags, kGraphFlagSmoothing);
    AddFlag(e.get(), XMLAttr_GR_PrevHighResolution, fSaved2DFlags, kGraphFlagHighResolution);
    AddFlag(e.get(), XMLAttr_GR_PrevOutliers, fSaved2DFlags, kGraphFlagOutliers);
    if (fColorSource != kGraphPrefsGraphPreferences && fColorSource <= 2)
        e->AddAttribute(XMLAttr_GR_ColorSpecifier, SString(kSpecifiers[fColorSource]));
    e->Add(XMLAttr_GR_ForeColor, fForeColor);
    e->Add(XMLAttr_GR_BackColor, fBackColor);
    // Settings the person can make that older documents did not keep; each
    // is left out at its default, so older readers see the same element.
    if (fTraitsSource != kGraphPrefsGraphPreferences && fTraitsSource <= 2)
        e->AddAttribute(XMLAttr_GR_TextSpecifier, SString(kSpecifiers[fTraitsSource]));
    AddFlag(e.get(), XMLAttr_GR_ShowGrid, fFlags, kGraphFlagDrawGrid);
    AddFlag(e.get(), XMLAttr_GR_OwnGrid, fFlags, kGraphFlagIgnorePrefsGrid);
    AddFlag(e.get(), XMLAttr_GR_DrawAllEvents, fFlags, kGraphFlagDrawAllEvents);
    AddFlag(e.get(), XMLAttr_GR_OptionGroup1, fFlags, kGraphFlagShowOptions);
    AddFlag(e.get(), XMLAttr_GR_OptionGroup2, fFlags, kGraphFlagShowGateInfo);
    AddFlag(e.get(), XMLAttr_GR_OptionGroup3, fFlags, kGraphFlagShowStatistics);

    const SInt32 axes = std::max(fAxisNames.GetCount(), fScalings->GetCount());
    for (SInt32 i = 0; i < axes; ++i) {
        auto a = std::make_unique<SXMLElement>(SString(XMLElem_GR_Axis), 0);
        a->AddAttribute(XMLAttr_GR_Name, GetGraphParameterName(i));
        // Any Mac Roman byte is kept; the writer escapes what XML needs.
        a->AddAttribute(XMLAttr_GR_OverrideLabel, Label(i), "");
        const AxisScaling s = Scaling(i);
        a->Add(XMLAttr_GR_Minimum, double(s.minimum), 0.0);
        a->Add(XMLAttr_GR_Maximum, double(s.maximum), 0.0);
        a->Add(XMLAttr_GR_AutoScale, s.autoScale != 0, true);
        if (i < 2) {
            const UInt32 shift = i == 0 ? 0 : 3;
            AddFlag(a.get(), XMLAttr_GR_HideTicks, fFlags, kGraphFlagHideXTicks << shift);
            AddFlag(a.get(), XMLAttr_GR_HideNumbers, fFlags, kGraphFlagHideXNumbers << shift);
            AddFlag(a.get(), XMLAttr_GR_HideLabel, fFlags, kGraphFlagHideXLabel << shift);
        }
        a->Add(XMLAttr_GR_Dimension, SInt32(i + 1));
        e->AddElement(a.release());
    }
    e->AddElement(new SXMLWPElement(fWindowInfo.top, fWindowInfo.left,
                                    SInt16(fWindowInfo.bottom - fWindowInfo.top),
                                    SInt16(fWindowInfo.right - fWindowInfo.left), false));
    e->Add(XMLElem_GR_AxisText, GetAxisTraits());
    e->Add(XMLElem_GR_AxisLabelText, GetAxisLabelTraits());
    e->Add(XMLElem_GR_GateText, GetGateAnnotationTraits());
    if (UsesTransformedParms()) {
        auto t = std::make_unique<SXMLElement>(SString(XMLElem_GR_VectorTransformation), fVectors->GetCount());
        t->Add(XMLAttr_GR_VectorPivot, double(fPivot), 0.0);
        t->Add(XMLAttr_GR_XMin, double(fXMin), 0.0);
        t->Add(XMLAttr_GR_XMax, double(fXMax), 1.0);
        t->Add(XMLAttr_GR_YMin, double(fYMin), 0.0);
        t->Add(XMLAttr_GR_YMax, double(fYMax), 1.0);
        for (SInt32 i = 0; i < fVectors->GetCount(); ++i) {
            auto d = std::make_unique<SXMLElement>(SString(XMLElem_GR_VectorDefinition), 0);
            d->AddAttribute(XMLAttr_GR_VParameter, GetGraphParameterName(i));
            d->Add(XMLAttr_GR_Pivot, double((*fVectors)[i].Pivot));
            d->Add(XMLAttr_GR_XFactor, double((*fVectors)[i].XFactor));
            d->Add(XMLAttr_GR_YFactor, double((*fVectors)[i].YFactor));
            t->AddElement(d.release());
        }
        e->AddElement(t.release());
    }
    auto limit = std::make_unique<SXMLElement>(SString(XMLElem_GR_EventLimit), 0);
    if (fEventsToDisplay == 0) {
        limit->AddAttribute(XMLAttr_GR_LimitType, SString(kLimitTypes[0]));
    } else if (fEventsToDisplay > 0) {
        limit->AddAttribute(XMLAttr_GR_LimitType, SString(kLimitTypes[2]));
        limit->Add(XMLAttr_GR_LimitValue, double(fEventsToDisplay));
    } else {
        limit->AddAttribute(XMLAttr_GR_LimitType, SString(kLimitTypes[1]));
        limit->Add(XMLAttr_GR_LimitValue, double(-fEventsToDisplay));
    }
    e->AddElement(limit.release());
    if (PolyChromaticInfo())
        e->AddElement(PolyChromaticInfoToXML());
    return e.release();
}

bool GraphSpec::StreamFromXML(SXMLElement* e, const SXMLReadContext& context)
{
    if (e == nullptr)
        return false;
    const UInt8 version = context.version;
    // 1. the event limit
    fEventsToDisplay = 0;
    if (SXMLElement* limit = e->GetFirstElement(XMLElem_GR_EventLimit)) {
        double value = 0;
        GetFiniteNumber(limit, XMLAttr_GR_LimitValue, value, 0.0);
        const double whole = std::trunc(std::clamp(value, -2.0e9, 2.0e9));
        switch (MatchValue(limit, XMLAttr_GR_LimitType, GraphLimitTypeStrings(), 3, 0)) {
        case 1: fEventsToDisplay = -float(std::clamp(whole, 1.0, 100.0)); break;
        case 2: fEventsToDisplay = float(whole); break;
        default: fEventsToDisplay = 0; break;
        }
    }
    // 2. axes of older documents (texts here are inline: names, labels and
    // numbers are short, and every graph of a document reads them)
    const char* nameAttr = version == 1 ? XMLAttr_GR_Parameter : XMLAttr_GR_Name;
    for (SInt32 i = 0; i < 2; ++i) {
        SXMLElement* a = e->GetFirstElement(i == 0 ? XMLElem_GR_XAxis : XMLElem_GR_YAxis);
        if (a == nullptr)
            continue;
        SString32 name, label;
        a->GetAttributeValue(nameAttr, name);
        a->GetAttributeValue(XMLAttr_GR_OverrideLabel, label, "");
        const float min = ReadFloat(a, XMLAttr_GR_Minimum, 0), max = ReadFloat(a, XMLAttr_GR_Maximum, 0);
        const bool autoScale = ReadBool(a, XMLAttr_GR_AutoScale, true);
        if (i == 0) {
            fAxisNames[0]->Assign(name);
            SetXAxisLimits(min, max, autoScale);
            SetXAxisLabel(label);
        } else {
            fAxisNames[1]->Assign(name);
            SetYAxisLimits(min, max, autoScale);
            SetYAxisLabel(label);
        }
    }
    // 3. axes and their hide bits
    fFlags = 0;
    SInt32 counter = 0;
    SXMLElement* cursor = nullptr;
    while (SXMLElement* a = e->GetNextElement(XMLElem_GR_Axis, cursor)) {
        ++counter;
        SInt32 dimension = counter;
        GetWholeNumber(a, version == 1 ? XMLAttr_GR_AxisNumber : XMLAttr_GR_Dimension, dimension, counter);
        // A damaged number must not grow the arrays without bound.
        if (dimension < 1 || dimension > 1000)
            continue;
        const SInt32 index = dimension - 1;
        SString32 name, label;
        a->GetAttributeValue(nameAttr, name);
        a->GetAttributeValue(XMLAttr_GR_OverrideLabel, label, "");
        fAxisNames[index]->Assign(name);
        fOverrideLabels[index]->Assign(label);
        SetLimits(index, ReadFloat(a, XMLAttr_GR_Minimum, 0), ReadFloat(a, XMLAttr_GR_Maximum, 0),
                  ReadBool(a, XMLAttr_GR_AutoScale, true));
        if (index < 2) {
            const UInt32 shift = index == 0 ? 0 : 3;
            if (ReadBool(a, XMLAttr_GR_HideTicks, false))
                fFlags |= kGraphFlagHideXTicks << shift;
            if (ReadBool(a, XMLAttr_GR_HideNumbers, false))
                fFlags |= kGraphFlagHideXNumbers << shift;
            if (ReadBool(a, XMLAttr_GR_HideLabel, false))
                fFlags |= kGraphFlagHideXLabel << shift;
        }
    }
    // 4. the type
    if (version == 1) {
        const UInt32 type = ReadTypeName(e, XMLAttr_GR_OldType);
        fType = type == 0 || type == ~UInt32(0) ? kGraphTypeBlank : type;
    } else {
        fType = RequireTypeName(e, XMLAttr_GR_Type);
    }
    // 5. options
    const bool smooth = ReadBool(e, XMLAttr_GR_OldSmooth, false);
    const bool outliers = ReadBool(e, XMLAttr_GR_OldOutliers, false);
    if (ReadBool(e, XMLAttr_GR_Smoothing, smooth))
        fFlags |= kGraphFlagSmoothing;
    if (ReadBool(e, XMLAttr_GR_HighResolution, false))
        fFlags |= kGraphFlagHighResolution;
    if (ReadBool(e, XMLAttr_GR_ShowOutliers, outliers))
        fFlags |= kGraphFlagOutliers;
    if (ReadBool(e, XMLAttr_GR_ShowGrid, false))
        fFlags |= kGraphFlagDrawGrid;
    if (ReadBool(e, XMLAttr_GR_OwnGrid, false))
        fFlags |= kGraphFlagIgnorePrefsGrid;
    if (ReadBool(e, XMLAttr_GR_DrawAllEvents, false))
        fFlags |= kGraphFlagDrawAllEvents;
    if (ReadBool(e, XMLAttr_GR_OptionGroup1, false))
        fFlags |= kGraphFlagShowOptions;
    if (ReadBool(e, XMLAttr_GR_OptionGroup2, false))
        fFlags |= kGraphFlagShowGateInfo;
    if (ReadBool(e, XMLAttr_GR_OptionGroup3, false))
        fFlags |= kGraphFlagShowStatistics;
    // 6. the saved 2-D settings
    fSaved2DType = RequireTypeName(e, XMLAttr_GR_PrevGraphType);
    fSaved2DFlags = 0;
    if (ReadBool(e, XMLAttr_GR_PrevSmooth, false))
        fSaved2DFlags |= kGraphFlagSmoothing;
    if (ReadBool(e, XMLAttr_GR_PrevHighResolution, false))
        fSaved2DFlags |= kGraphFlagHighResolution;
    if (ReadBool(e, XMLAttr_GR_PrevOutliers, false))
        fSaved2DFlags |= kGraphFlagOutliers;
    // 7. levels
    SString32 levels;
    if (e->GetAttributeValue(XMLAttr_GR_Levels, levels) && levels.IsEqual(SString32("Logarithmic"))) {
        SInt32 count = 50;
        GetWholeNumber(e, XMLAttr_GR_LogLevelCount, count, 50);
        fLevels = count > 0 ? -count : -50;
    } else {
        fLevels = 20;
        GetWholeNumber(e, XMLAttr_GR_Levels, fLevels, 20);
    }
    // 8. window placement
    fWindowInfo = Rect{0, 0, 0, 0};
    if (SXMLElement* wp = e->GetFirstElement(XMLElem_WindowPosition)) {
        SInt32 y = 0, x = 0, w = 0, h = 0;
        if (GetWholeNumber(wp, XMLAttr_Top, y, 0) && GetWholeNumber(wp, XMLAttr_Left, x, 0) &&
            GetWholeNumber(wp, XMLAttr_Width, w, 0) && GetWholeNumber(wp, XMLAttr_Height, h, 0))
            fWindowInfo = Rect{SInt16(y), SInt16(x), SInt16(y + h), SInt16(x + w)};
    } else {
        SString32 text;
        if (e->GetAttributeValue(XMLAttr_GR_PositionInformation, text)) {
            SInt32 v[4] = {0, 0, 0, 0};
            const std::string s(text.Data(), size_t(text.Length()));
            if (std::sscanf(s.c_str(), "%d , %d , %d , %d", &v[0], &v[1], &v[2], &v[3]) == 4)
                fWindowInfo = Rect{SInt16(v[0]), SInt16(v[1]), SInt16(v[2]), SInt16(v[3])};
        }
    }
    // 9. styles and colours
    TextTraitsRecord t;
    if (e->Get(XMLElem_GR_AxisText, t))
        TraitsToTT(t, fAxisTraits);
    if (e->Get(XMLElem_GR_AxisLabelText, t))
        TraitsToTT(t, fLabelTraits);
    fColorSource = UInt8(MatchValue(e, XMLAttr_GR_ColorSpecifier, GraphSpecifierStrings(), 3, 1));
    fTraitsSource = UInt8(MatchValue(e, XMLAttr_GR_TextSpecifier, GraphSpecifierStrings(), 3, 1));
    fForeColor = RGBColor{0, 0, 0};
    fBackColor = RGBColor{0, 0, 0};
    e->Get(XMLAttr_GR_ForeColor, fForeColor, RGBColor{0, 0, 0});
    e->Get(XMLAttr_GR_BackColor, fBackColor, RGBColor{0, 0, 0});
    if (e->Get(XMLElem_GR_GateText, t))
        TraitsToTT(t, fGateTraits);
    // 10. the vector transformation
    if (SXMLElement* vt = e->GetFirstElement(XMLElem_GR_VectorTransformation)) {
        fPivot = ReadFloat(vt, XMLAttr_GR_VectorPivot, 0);
        fXMin = ReadFloat(vt, XMLAttr_GR_XMin, 0);
        fXMax = ReadFloat(vt, XMLAttr_GR_XMax, 1);
        fYMin = ReadFloat(vt, XMLAttr_GR_YMin, 0);
        fYMax = ReadFloat(vt, XMLAttr_GR_YMax, 1);
        SXMLElement* c = nullptr;
        while (SXMLElement* d = vt->GetNextElement(XMLElem_GR_VectorDefinition, c)) {
            SString32 name;
            d->GetAttributeValue(XMLAttr_GR_VParameter, name);
            SInt32 index = -1;
            for (SInt32 i = 0; i < fAxisNames.GetCount() && index < 0; ++i)
                if (fAxisNames[i]->IsEqual(name))
                    index = i;
            if (index < 0)
                continue;
            const ParameterTransformation zero{0, 0, 0};
            while (fVectors->GetCount() <= index)
                fVectors->InsertItem(fVectors->GetCount(), zero);
            (*fVectors)[index] = ParameterTransformation{ReadFloat(d, XMLAttr_GR_XFactor, 0),
                                                      ReadFloat(d, XMLAttr_GR_YFactor, 0),
                                                      ReadFloat(d, XMLAttr_GR_Pivot, 0)};
        }
        SanitiseTransformation();
    }
    // 11. polychromatic channels
    XMLToPolyChromaticInfo(e->GetFirstElement(XMLElem_GR_PolyChromaticPlot));
    return true;
}
