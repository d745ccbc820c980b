/*
 * Holds what the gate kinds have in common, namely type, parameter names and an optional linear
 * transformation of parameters, and creates gates from binary records, XML elements or other
 * gates. In a binary record the common part comes first: ReadCommonPart collects it, its type
 * selects the class whose constructor reads the remainder, and ApplyCommonPart then fills the new
 * object. From XML, an empty gate of the named kind is made first and reads itself. Both routes
 * test HasValuesInRange before handing the gate out. Derived classes extend the virtual streaming
 * and comparison methods by calling the versions here first.
 */
#include "Source/Data/Gates/FGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/FRegionGate.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"

#include <memory>

namespace {

// Entries beyond any real transformation; a larger count is damaged data.
constexpr SInt32 kMaxTransformationEntries = 4096;

}  // namespace

FGate::FGate() = default;

FGate::FGate(UInt32 type) : fGateType(type) {}

// Copies only the type and takes the new bit and population. Names, pivot, scales and
// transformation entries are brought over afterwards by DuplicateGate, so a gate made by this
// constructor alone lacks them.
FGate::FGate(const FGate& source, SInt16 gateBit, FPopulationNode* population)
    : fGateType(source.fGateType), fGateBit(gateBit), fPopulation(population)
{
}

FGate::~FGate() = default;

// Tells whether the entries do more than pass two parameters through. The plain case is no entry,
// or (1, 0) optionally followed by (0, 1), all with the gate's own pivot. A first entry of (0.5,
// 0.5), a differing pivot or a third entry makes the gate transformed. WriteSelf, StreamSelfToXML
// and IsGateEquivalent all rely on this answer.
bool FGate::UsesTransformedParms()
{
    const SInt32 n = fTransformations.GetCount();
    if (n > 2)
        return true;
    for (SInt32 i = 0; i < n; ++i) {
        const ParameterTransformation& t = fTransformations[i];
        if (t.Pivot != fTransformPivot)
            return true;
        if (i == 0 && (t.XFactor != 1.0f || t.YFactor != 0.0f))
            return true;
        if (i == 1 && (t.XFactor != 0.0f || t.YFactor != 1.0f))
            return true;
    }
    return false;
}

bool FGate::IsGateEquivalent(FGate* other)
{
    // Derived versions downcast the other gate after this call, so the type test has to come
    // first.
    if (!other || other->GetGateType() != GetGateType())
        return false;
    const bool mine = UsesTransformedParms(), theirs = other->UsesTransformedParms();
    if (mine != theirs)
        return false;
    // Two plain gates count as equal here whatever their pivots and scales, since those matter
    // only with a transformation. Parameter names are not compared at all.
    if (!mine)
        return true;
    if (fTransformPivot != other->fTransformPivot || fXMin != other->fXMin ||
        fXMax != other->fXMax || fYMin != other->fYMin || fYMax != other->fYMax)
        return false;
    const SInt32 n = fTransformations.GetCount();
    if (n != other->fTransformations.GetCount())
        return false;
    // Entries are compared position by position, so the same entries in another order make the
    // gates different.
    for (SInt32 i = 0; i < n; ++i) {
        const ParameterTransformation& a = fTransformations[i];
        const ParameterTransformation& b = other->fTransformations[i];
        if (a.XFactor != b.XFactor || a.YFactor != b.YFactor || a.Pivot != b.Pivot)
            return false;
    }
    return true;
}

// Empties the strings but keeps their number, so the array still has one place per former name.
void FGate::SetStainNamesBlank()
{
    const SInt32 n = fStainNames.GetCount();
    for (SInt32 i = 0; i < n; ++i)
        fStainNames[i]->Clear();
}

void FGate::GetTransformations(StPtrTNoCheck<ParameterTransformation>& holder)
{
    const SInt32 n = fTransformations.GetCount();
    holder.ResetSize(n);
    for (SInt32 i = 0; i < n; ++i)
        holder[i] = fTransformations[i];
}

// Hands out the gate's own array instead of a copy: changes made through the pointer change the
// gate, and the pointer must not be used after the gate is gone.
void FGate::GetTransformations(TSArray<ParameterTransformation>*& array) { array = &fTransformations; }

void FGate::SetTransformations(StPtrTNoCheck<ParameterTransformation>& holder)
{
    fTransformations.Clear();
    for (SInt32 i = 0; i < holder.GetCount(); ++i)
        fTransformations[i] = holder[i];
}

void FGate::SetTransformations(TSArray<ParameterTransformation>& array)
{
    // The argument must not be the gate's own array, as obtained from the pointer version of
    // GetTransformations: it would be emptied here before anything is copied.
    fTransformations.Clear();
    for (SInt32 i = 0; i < array.GetCount(); ++i)
        fTransformations[i] = array[i];
}

void FGate::GetTransformScales(float& xMin, float& xMax, float& yMin, float& yMax)
{
    xMin = fXMin;
    xMax = fXMax;
    yMin = fYMin;
    yMax = fYMax;
}

void FGate::SetTransformScales(float xMin, float xMax, float yMin, float yMax)
{
    fXMin = xMin;
    fXMax = xMax;
    fYMin = yMin;
    fYMax = yMax;
}

// Writes the common part that ReadCommonPart reads back for versions from 120 on. Derived gates
// call this before writing their own data, because the reader needs the type before it can choose
// a class.
void FGate::WriteSelf(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("Gate."), SString());
    stream << fGateType;
    const bool transformed = UsesTransformedParms();
    // A plain gate stores just a zero here; its pivot, scales and pass-through entries are left
    // out and come back as defaults.
    stream << static_cast<UInt8>(transformed ? 1 : 0);
    if (transformed) {
        stream << fTransformPivot << fXMin << fXMax << fYMin << fYMax;
        const SInt32 n = fTransformations.GetCount();
        stream << n;
        if (n > 0) {
            // The byte length is redundant with the count, but the reader compares the two and
            // rejects the record if they disagree. The entries themselves go out field by field,
            // in the order XFactor, YFactor, Pivot.
            stream << static_cast<UInt32>(n * sizeof(ParameterTransformation));
            for (SInt32 i = 0; i < n; ++i) {
                const ParameterTransformation& t = fTransformations[i];
                stream << t.XFactor << t.YFactor << t.Pivot;
            }
        }
    }
    if (!fParmNames.StreamTo(stream))
        Throw_(writErr);
}

// Reads the common part of a record in the layout of the given version. Version 80 has only the
// type; version 90 adds a transformation without scales; version 100 has the transformation with
// scales, and the names; from 120 a flag byte tells whether the transformation is there. A record
// of type 0 ends after its type.
void FGate::ReadCommonPart(SCommonStreamIO& stream, SInt32 version, GateRecordCommon& out)
{
    // Resetting first gives default values to whatever an older layout does not contain.
    out = GateRecordCommon();
    stream >> out.type;
    bool flag = false;
    if (version > 87 && out.type != 0) {
        if (version >= 120) {
            UInt8 b = 0;
            stream >> b;
            flag = b != 0;
        } else {
            // Versions 88 to 119 have no flag byte: the transformation is always in the record, so
            // reading a byte here would shift everything after it.
            flag = true;
        }
    }
    out.hasTransformation = flag;
    if (flag) {
        stream >> out.pivot;
        if (version > 91)
            stream >> out.xMin >> out.xMax >> out.yMin >> out.yMax;
        SInt32 n = 0;
        stream >> n;
        // Checked before the resize, so that a damaged count can neither turn into a huge
        // allocation nor wrap round as a negative number.
        if (n < 0 || n > kMaxTransformationEntries)
            Throw_(err_BadStreamData);
        if (n > 0) {
            UInt32 length = 0;
            stream >> length;
            if (length != n * sizeof(ParameterTransformation))
                Throw_(err_BadStreamData);
            out.entries.resize(static_cast<size_t>(n));
            for (ParameterTransformation& t : out.entries)
                stream >> t.XFactor >> t.YFactor >> t.Pivot;
        }
    }
    if (version > 93 && out.type != 0) {
        if (!out.parmNames.StreamFrom(stream))
            Throw_(err_BadStreamData);
    }
}

// Sets only what the common record carries. The gate type comes from the kind's own constructor,
// and bit and population are left alone.
void FGate::ApplyCommonPart(const GateRecordCommon& common)
{
    fTransformPivot = common.pivot;
    fTransformations.Clear();
    for (size_t i = 0; i < common.entries.size(); ++i)
        fTransformations[static_cast<SInt32>(i)] = common.entries[i];
    SetTransformScales(common.xMin, common.xMax, common.yMin, common.yMax);
    fParmNames = common.parmNames;
}

// These names must match the ones StreamFromXML compares with, or a saved gate cannot be read
// back. As in CreateNewGate, a type without a case of its own is treated as a polygon gate.
const char* GateXMLElementName(UInt32 type)
{
    switch (type) {
        case 0: return nullptr;
        case kGateTypeBackground: return "BackgroundGate";
        case kGateTypeBoolean: return "BooleanGate";
        case kGateTypeDownSample: return "DownSampleGate";
        case kGateTypeEventNumber: return "EventNumberGate";
        case kGateTypeListValue: return "ListValue";
        case kGateTypeRegion: return "RegionGate";
        case kGateTypeTree: return "TreeGate";
        default: return "PolygonGate";
    }
}

SXMLElement* FGate::StreamToXML()
{
    const char* name = GateXMLElementName(fGateType);
    // Type 0 means no gate, so there is no element and the caller gets null. Otherwise the caller
    // owns the returned element.
    if (!name)
        return nullptr;
    auto element = std::make_unique<SXMLElement>(SString(name), 2);
    StreamSelfToXML(element.get());
    return element.release();
}

void FGate::StreamSelfToXML(SXMLElement* element)
{
    if (UsesTransformedParms()) {
        const SInt32 n = fTransformations.GetCount();
        auto vector = std::make_unique<SXMLElement>(SString("VectorTransformation"), n);
        // The third arguments equal the fallbacks in StreamSelfFromXML, 0 for the pivot and minima
        // and 1 for the maxima. Change them in both places together.
        vector->Add("VectorPivot", double(fTransformPivot), 0.0);
        vector->Add("XMin", double(fXMin), 0.0);
        vector->Add("YMin", double(fYMin), 0.0);
        vector->Add("XMax", double(fXMax), 1.0);
        vector->Add("YMax", double(fYMax), 1.0);
        for (SInt32 i = 0; i < n; ++i) {
            const ParameterTransformation& t = fTransformations[i];
            auto entry = std::make_unique<SXMLElement>(SString("VectorDefinition"), 0);
            entry->Add("Pivot", double(t.Pivot));
            entry->Add("XFactor", double(t.XFactor));
            entry->Add("YFactor", double(t.YFactor));
            // The parent element takes over the entry, hence the release; until then the
            // unique_ptr frees it if an exception is thrown.
            vector->AddElement(entry.release());
        }
        element->AddElement(vector.release());
    }
    auto names = std::make_unique<SXMLElement>(SString("ParameterNames"), 1);
    names->AddElement(fParmNames.StreamToXML());
    element->AddElement(names.release());
}

void FGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext&)
{
    if (!element)
        return;
    // Without this element the pivot, scales and entries keep the values the gate already has,
    // which for a newly made gate are its defaults.
    if (SXMLElement* vector = element->GetFirstElement("VectorTransformation")) {
        double pivot = 0, xMin = 0, yMin = 0, xMax = 1, yMax = 1;
        GetWholeNumber(vector, "VectorPivot", pivot, 0.0);
        GetWholeNumber(vector, "XMin", xMin, 0.0);
        GetWholeNumber(vector, "YMin", yMin, 0.0);
        GetWholeNumber(vector, "XMax", xMax, 1.0);
        GetWholeNumber(vector, "YMax", yMax, 1.0);
        fTransformPivot = float(pivot);
        SetTransformScales(float(xMin), float(xMax), float(yMin), float(yMax));
        fTransformations.Clear();
        SXMLElement* entry = nullptr;
        SInt32 i = 0;
        while (vector->GetNextUnreadElement("VectorDefinition", entry) && entry) {
            double p = 0, x = 0, y = 0;
            GetWholeNumber(entry, "Pivot", p, 0.0);
            GetWholeNumber(entry, "XFactor", x, 0.0);
            GetWholeNumber(entry, "YFactor", y, 0.0);
            // Entries are stored in document order, and the braces follow the member order
            // XFactor, YFactor, Pivot, not the order of reading above.
            fTransformations[i++] = ParameterTransformation{float(x), float(y), float(p)};
        }
    }
    SXMLElement* names = nullptr;
    if (element->GetNextUnreadElement("ParameterNames", names) && names)
        fParmNames.StreamFromXML(SXMLElement::Unwrap(names, XMLElem_StringArray));
}

// True as soon as one of the gate's parameters is found in the sample and is a fluorescence
// parameter; names the sample lacks are passed over. The names come from the virtual GetParmNames,
// so kinds that report none, such as Boolean and event-number gates, give false.
bool FGate::GatesOnFluorescence(FSample* sample)
{
    SStringArray names;
    GetParmNames(names);
    if (names.GetCount() == 0 || !sample)
        return false;
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (GParameter* p = sample->FindParmByName(*names[i], false))
            if (GParameter::IsFluorescenceParameter(*names[i], p))
                return true;
    return false;
}

// ---- factories ----

const char* const XMLElem_GT_Types[] = {"PolygonGate",    "TreeGate",   "BackgroundGate",
                                        "BooleanGate",    "DownSampleGate", "RegionGate",
                                        "ListValue",      "EventNumberGate", nullptr};

// Reads one gate record and gives the caller ownership of the result. Null means either a record
// without a gate or a gate with values out of range; outOfRange tells them apart. A caller that
// passes no pointer for it gets err_BadStreamData instead of null in the second case.
FGate* FGate::CreateNewGate(SCommonStreamIO& stream, SString& populationName, FSample* sample,
                            GenericPreferences* preferences, bool* outOfRange)
{
    if (outOfRange != nullptr)
        *outOfRange = false;
    GateRecordCommon common;
    // Has to precede the construction below: the type selects the class, and that class's
    // constructor goes on reading where the common part ends.
    ReadCommonPart(stream, stream.GetVersion(), common);
    std::unique_ptr<FGate> gate;
    switch (common.type) {
        case 0: return nullptr;
        case kGateTypeBackground: gate = std::make_unique<FBackgroundGate>(common.type, stream, sample); break;
        case kGateTypeBoolean: gate = std::make_unique<FBooleanGate>(common.type, stream, sample); break;
        case kGateTypeDownSample: gate = std::make_unique<FDownSampleGate>(common.type, stream, sample); break;
        case kGateTypeEventNumber: gate = std::make_unique<FEventNumberGate>(common.type, stream, sample); break;
        case kGateTypeListValue: gate = std::make_unique<FListValueGate>(common.type, stream, sample); break;
        case kGateTypeRegion: gate = std::make_unique<FRegionGate>(common.type, stream, sample); break;
        case kGateTypeTree: gate = std::make_unique<FTreeGate>(common.type, stream, sample); break;
        default:
            gate = std::make_unique<FPolygonGate>(common.type, stream, populationName, sample, preferences);
            break;
    }
    gate->ApplyCommonPart(common);
    // Tested only after the kind's constructor has read its data, so a caller that accepts a null
    // gate finds the stream beyond that data and not in its middle.
    if (!gate->HasValuesInRange()) {
        if (outOfRange == nullptr)
            Throw_(err_BadStreamData);
        *outOfRange = true;
        return nullptr;
    }
    return gate.release();
}

// An unknown element name gives null, whereas CreateNewGate takes an unknown type for a polygon
// gate. Values out of range always throw here, as there is no flag to report them.
FGate* FGate::StreamFromXML(SXMLElement* element, FSample* sample, const SXMLReadContext& context)
{
    if (!element)
        return nullptr;
    const SString& name = element->GetName();
    // Inline names: a document reads a gate for every population.
    auto is = [&](const char* n) { return name.IsEqual(SString32(n)); };
    std::unique_ptr<FGate> gate;
    if (is("PolygonGate"))
        gate = std::make_unique<FPolygonGate>();
    else if (is("TreeGate"))
        gate = std::make_unique<FTreeGate>();
    else if (is("BackgroundGate"))
        gate = std::make_unique<FBackgroundGate>();
    else if (is("BooleanGate"))
        gate = std::make_unique<FBooleanGate>();
    else if (is("DownSampleGate"))
        gate = std::make_unique<FDownSampleGate>();
    else if (is("RegionGate"))
        gate = std::make_unique<FRegionGate>();
    else if (is("ListValue"))
        gate = std::make_unique<FListValueGate>();
    else if (is("EventNumberGate"))
        gate = std::make_unique<FEventNumberGate>();
    else
        return nullptr;
    gate->StreamSelfFromXML(element, context);
    if (!gate->HasValuesInRange())
        Throw_(err_BadStreamData);
    // Runs after the XML has been read, when the gate's parameter names are in place.
    gate->InitStainNames(sample);
    if (auto* polygon = dynamic_cast<FPolygonGate*>(gate.get()))
        polygon->AttachConverters(sample);
    return gate.release();
}

// Makes a gate of the same kind for another bit and population, or null for a null source or an
// unlisted class. The kind's copy constructor brings its own settings, the setters below the
// common ones. A new gate class needs a branch here, and one derived from a listed class must be
// tested before its base, or it would be copied as the base.
FGate* FGate::DuplicateGate(FGate* source, SInt16 gateBit, FPopulationNode* population)
{
    if (!source)
        return nullptr;
    std::unique_ptr<FGate> copy;
    if (auto* g = dynamic_cast<FPolygonGate*>(source))
        copy = std::make_unique<FPolygonGate>(*g, gateBit, population);
    else if (auto* g = dynamic_cast<FTreeGate*>(source))
        copy = std::make_unique<FTreeGate>(*g, gateBit, population);
    else if (auto* g = dynamic_cast<FBackgroundGate*>(source))
        copy = std::make_unique<FBackgroundGate>(*g, gateBit, population);
    else if (auto* g = dynamic_cast<FBooleanGate*>(source))
        copy = std::make_unique<FBooleanGate>(*g, gateBit, population);
    else if (auto* g = dynamic_cast<FEventNumberGate*>(source))
        copy = std::make_unique<FEventNumberGate>(*g, gateBit, population);
    else if (auto* g = dynamic_cast<FDownSampleGate*>(source))
        copy = std::make_unique<FDownSampleGate>(*g, gateBit, population);
    else if (auto* g = dynamic_cast<FRegionGate*>(source))
        copy = std::make_unique<FRegionGate>(*g, gateBit, population);
    else if (auto* g = dynamic_cast<FListValueGate*>(source))
        copy = std::make_unique<FListValueGate>(*g, gateBit, population);
    else
        return nullptr;
    // From here on the base data is copied, since the copy constructor of FGate takes over only
    // the type.
    copy->SetTransformPivot(source->GetTransformPivot());
    float a, b, c, d;
    source->GetTransformScales(a, b, c, d);
    copy->SetTransformScales(a, b, c, d);
    // The entries pass through a separate holder, so the two gates share no array and can be
    // changed independently.
    StPtrTNoCheck<ParameterTransformation> entries;
    source->GetTransformations(entries);
    copy->SetTransformations(entries);
    copy->SetParmNameArray(source->fParmNames);
    copy->SetStainNames(source->fStainNames);
    return copy.release();
}
