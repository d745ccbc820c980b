/*
 * Implements a gate whose geometry sits in an outline object that the gate owns, next to its own
 * copy of a graph specification. A gate comes from a drawn shape, QuickDraw polygons, another
 * gate, a binary record or XML, and each of these paths points the outline back at its gate, a
 * link that tethering later follows. UpdateCoordinates then repositions the outline: the manager
 * moves magnetic gates, formula text is evaluated into vertices, and a tethered gate is shifted to
 * its recorded distance from a sibling. Names, parents and change notices go through the
 * population tree's service slots.
 */
#include "Source/Data/Gates/FPolygonGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Geometry/QDPolygon.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Gates/UReferentialQYML.h"
#include "Source/Data/Gates/UTimeSliceOutline.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Parser/FunctionInterpreter.h"
#include "Source/Data/Parser/ParseInfo.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FScaleConverter.h"
#include "Source/Data/Parameters/GParameter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The format version a copy of an outline is written and read with.
constexpr SInt32 kCopyVersion = 125;
// Most vertices a referential gate computes.
constexpr SInt32 kMaxVertexLines = 10000;

// Copies an outline by writing it to memory and reading it back, with the source's type choosing
// the class to construct. The caller owns the result. A new outline type needs a case here, or
// copying a gate that has it raises err_BadStreamData.
ObPolygon* CopyOutline(ObPolygon& source)
{
    SHandleStream out;
    out.SetVersion(kCopyVersion);
    source.PutSelf(&out);
    Handle bytes = out.DetachDataHandle();
    SHandleStream in(bytes);
    // The reading stream must carry the same version as the writing one, because the outline's
    // layout is read according to it.
    in.SetVersion(kCopyVersion);
    switch (source.GetType()) {
        case kObPoly4Type:
        case kObRectangleType: return new ObPoly4(in);
        case kObTrueEllipseType: return new ObTrueEllipse(in);
        case kObKineticsType: return TimeSliceOutline::Get().ReadTimeSlice(in);
        case kObRangeType: return new ObRangeMarker(in);
        case kObEllipseType: return new ObEllipse(in);
        case kObPolygonType: return new ObPolygon(in);
        default: Throw_(err_BadStreamData);
    }
}

// Splits at tabs into pieces.
std::vector<SString> SplitTabs(const SString& text)
{
    // The result holds at least one piece, so callers may take element 0 without a test. Empty
    // pieces are kept: "a", tab, tab, "b" gives three, the middle one empty, which keeps later
    // pieces at their fixed positions.
    std::vector<SString> pieces;
    SInt32 start = 0;
    for (;;) {
        const SInt32 tab = text.Find('\t', start);
        if (tab < 0) {
            pieces.emplace_back(text.Data() + start, text.Length() - start);
            break;
        }
        pieces.emplace_back(text.Data() + start, tab - start);
        start = tab + 1;
    }
    return pieces;
}

// The text is copied into a std::string because strtod needs a terminating null. Text that does
// not begin with a number gives 0, and anything after the number is ignored.
double ToDouble(const SString& s)
{
    const std::string t(s.Data(), static_cast<size_t>(s.Length()));
    return std::strtod(t.c_str(), nullptr);
}

// Rounds toward zero, then away from it when the remainder passes a half.
SInt32 RoundTether(float f)
{
    // An exact half stays at the value nearer zero: 2.5 gives 2, 2.6 gives 3 and -2.6 gives -3.
    SInt32 i = static_cast<SInt32>(f);
    const float rest = f - static_cast<float>(i);
    if (rest > 0.5f)
        ++i;
    else if (rest < -0.5f)
        --i;
    return i;
}

// Passes a null population through as a null sample, so callers need only one test.
FSample* SampleOf(FPopulationNode* population)
{
    return population ? GatePopulationAccess::Get().ParentSample(population) : nullptr;
}

}  // namespace

// The outline stays null until StreamSelfFromXML supplies one, which is one reason the other
// methods test fPolygon before using it.
FPolygonGate::FPolygonGate() : fGraphSpec(new GraphSpec(nullptr)) {}

FPolygonGate::FPolygonGate(GraphSpec* spec, ObPolygon* polygon, FPopulationNode* node,
                           SInt16 gateBit, const SString& xStain, const SString& yStain)
    : FGate(polygon ? polygon->GetType() : 0), fGraphSpec(new GraphSpec(nullptr)), fPolygon(polygon)
{
    fPopulation = node;
    fGateBit = gateBit;
    // The outline's pointer back to its gate lets CreateTethering and UpdateTethering get from a
    // reference outline to the gate that holds it.
    if (fPolygon)
        fPolygon->SetGate(this);
    fStainNames[0]->Assign(xStain);
    fStainNames[1]->Assign(yStain);
    if (spec) {
        fGraphSpec->CopyFromGraphSpec(spec);
        fGraphSpec->SetPrefsSource(spec->GetPrefsSource());
    }
    // Runs last so that the preferences of the population's workspace, if there is one, replace
    // the source just taken over from the given specification.
    FPolygonGate::SetPopulation(node);
}

// The type 0xFFFFFFFF marks a temporary gate and is also accepted by CreateGatePolygon. The
// polygon list is only stored as a pointer, and the destructor does not release it.
FPolygonGate::FPolygonGate(GraphSpec* spec, SInt16 count, MacPolygon*** polygons, UInt32 height,
                           SInt16 gateBit, UInt8 outside)
    : FGate(0xFFFFFFFFu),
      fGraphSpec(new GraphSpec(spec ? spec->GetPrefsSource() : nullptr)),
      fNPolys(count),
      fPolygon(new ObPolygon(kObPolygonType)),
      fHeight(height),
      fPolyList(polygons)
{
    fGateBit = gateBit;
    fPolygon->SetGate(this);
    fPolygon->SetNegation(outside != 0);
    if (spec) {
        fGraphSpec->CopyFromGraphSpec(spec);
        fPolygon->SetXAxisName(spec->GetXAxisName());
        fPolygon->SetYAxisName(spec->GetYAxisName());
    }
}

FPolygonGate::FPolygonGate(FPolygonGate& source, SInt16 gateBit, FPopulationNode* population)
    : FGate(source, gateBit, population), fGraphSpec(new GraphSpec(nullptr)), fNPolys(source.fNPolys)
{
    fGraphSpec->CopyFromGraphSpec(source.fGraphSpec);
    fGraphSpec->SetPrefsSource(source.fGraphSpec->GetPrefsSource());
    // A constructor that throws never reaches its own destructor, so the graph specification has
    // to be deleted by hand here and in the handler below.
    if (!source.fPolygon) {
        delete fGraphSpec;
        Throw_(err_BadStreamData);
    }
    try {
        fPolygon = CopyOutline(*source.fPolygon);
    } catch (...) {
        delete fGraphSpec;
        throw;
    }
    // The gate link belongs to the new gate and not to the source, so it is set again on the
    // copied outline.
    fPolygon->SetGate(this);
    fPolygon->SetNegation(source.fPolygon->GetNegation());
    SString name;
    source.GetXStainName(name);
    SetXStainName(name);
    source.GetYStainName(name);
    SetYStainName(name);
    source.GetName(name);
    fPolygon->SetName(name);
    fMagnetic = source.fMagnetic;
    // The copy starts without the displacement that the source outline had gathered, since that
    // belongs to the source's own population.
    fPolygon->SetRawComputationalOffset(0, 0);
    fReferentialQYML.Assign(source.fReferentialQYML);
    fTethering.Assign(source.fTethering);
    SString axis;
    source.fPolygon->GetXAxisName(axis);
    fPolygon->SetXAxisName(axis);
    source.fPolygon->GetYAxisName(axis);
    fPolygon->SetYAxisName(axis);
    // Converters are built for the new population's sample. This has to follow the axis names
    // above, because AttachConverters reads them from the outline.
    AttachConverters(SampleOf(population));
    FPolygonGate::SetPopulation(population);
}

// Reads the fields in the order in which WriteSelf puts them after the base part, so the stream
// must already stand at the flags word. Any change to one of the two needs the same change in the
// other, guarded by a version test here.
FPolygonGate::FPolygonGate(UInt32 type, SCommonStreamIO& stream, SString& populationName, FSample* sample,
                           GenericPreferences* preferences)
    : FGate(type), fGraphSpec(new GraphSpec(nullptr))
{
    try {
        stream.LogMilestone(SString("Polygon gate specifics."), SString());
        const SInt32 v = stream.GetVersion();
        UInt32 flags = 0;
        stream >> flags;
        // The layout grew by version. A record of version 110 has formula text but no tethering
        // and an uncompressed specification; version 118 has both texts and an uncompressed
        // specification; from 120 on the specification is compressed.
        if (v > 108)
            stream >> fReferentialQYML;
        if (v > 115)
            stream >> fTethering;
        if (v < 120) {
            UInt32 length = 0;
            stream >> length;
            // The length is checked against the bytes left in the stream before anything is
            // allocated, so a damaged length raises an error instead of asking for a huge block or
            // reading past the end.
            if (length > static_cast<UInt32>(stream.GetLength() - stream.GetMarker()))
                Throw_(err_BadStreamData);
            Handle h = NewHandle(static_cast<Size>(length));
            ThrowIfMemFail_(h);
            StHandleBlock holder(h);
            stream.ReadBlock(*h, static_cast<SInt32>(length));
            fGraphSpec->CopyFromHandle(h, false);
        } else {
            fGraphSpec->DecompressFromStream(stream);
        }
        // A specification that had to be repaired does not fail the gate; the repair is recorded
        // under the population's name instead.
        if (fGraphSpec->RepairedOnRead()) {
            SString what("Graph settings of the gate of \"");
            what.Append(populationName);
            what.Append("\"");
            StXMLDroppedParts::Record(what, SString());
        }
        // Must follow the reading of the specification, whose axis names select the parameters to
        // ask for stains.
        InitStainNames(sample);
        UInt32 length = 0;
        stream >> length;
        if (length > static_cast<UInt32>(stream.GetLength() - stream.GetMarker()))
            Throw_(err_BadStreamData);
        Handle h = NewHandle(static_cast<Size>(length));
        ThrowIfMemFail_(h);
        if (length > 0)
            stream.ReadBlock(*h, static_cast<SInt32>(length));
        SHandleStream outline(h);
        // The outline's bytes get a stream of their own, which needs the record's version to be
        // read with the right layout.
        outline.SetVersion(v);
        try {
            fPolygon = CreateGatePolygon(type, outline);
        } catch (const LException& e) {
            // Its bytes were read whole, so the file's stream is in step: the
            // gate is out of range (a vertex that is no number), not the file.
            if (e.GetErrorCode() != err_BadStreamData)
                throw;
            // The placeholder lets the rest of the constructor work on a real outline, while the
            // mark makes HasValuesInRange answer false for this gate.
            fPolygon = new ObPolygon(kObPolygonType);
            fOutlineUnreadable = 1;
        }
        fPolygon->SetGate(this);
        AttachConverters(sample);
        // The flags word is applied only after the outline exists, because negation and selection
        // are kept in the outline and not in the gate.
        fPolygon->SetNegation((flags & kPolygonGateOutside) != 0);
        fMagnetic = (flags & kPolygonGateMagnetic) ? 1 : 0;
        fPolygon->Select((flags & kPolygonGateSelected) != 0);
        GivePreferences(preferences);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so both owned objects are
        // released here. Either may still be null, which delete accepts.
        delete fPolygon;
        delete fGraphSpec;
        fPolygon = nullptr;
        fGraphSpec = nullptr;
        throw;
    }
}

FPolygonGate::~FPolygonGate()
{
    delete fPolygon;
    delete fGraphSpec;
}

// Accepts both the small numeric codes and the four-character ones, and remembers in kind which
// current code the class stands for. An unknown code raises an error before any outline is
// created, and the caller owns what is returned.
ObPolygon* FPolygonGate::CreateGatePolygon(UInt32 type, SHandleStream& stream)
{
    ObPolygon* outline = nullptr;
    UInt32 kind = type;
    switch (type) {
        case 1:
        case kObPolygonType: outline = new ObPolygon(stream); kind = kObPolygonType; break;
        case 0xFFFFFFFFu:  // a temporary gate's outline, so that it reads back too
            return new ObPolygon(stream);
        case 2:
        case kObRangeType: outline = new ObRangeMarker(stream); kind = kObRangeType; break;
        case 4:
        case kObPoly4Type:
        case kObRectangleType: outline = new ObPoly4(stream); kind = kObPoly4Type; break;
        case 5:
        case kObEllipseType: outline = new ObEllipse(stream); kind = kObEllipseType; break;
        case 7:
        case kObTrueEllipseType: outline = new ObTrueEllipse(stream); kind = kObTrueEllipseType; break;
        case kObKineticsType: return TimeSliceOutline::Get().ReadTimeSlice(stream);
        default: Throw_(err_BadStreamData);
    }
    // Older records hold numeric codes or 'Trct' in the object itself; its
    // code names its XML element, and those would not read back as a gate.
    switch (outline->GetType()) {
        case kObPolygonType:
        case kObRangeType:
        case kObPoly4Type:
        case kObEllipseType:
        case kObTrueEllipseType: break;
        // Only a type outside the five above is replaced. An object that calls itself
        // kObRectangleType, for example, was read as an ObPoly4 and becomes kObPoly4Type.
        default: outline->SetType(static_cast<SInt32>(kind)); break;
    }
    return outline;
}

// Writes the newest layout only, with both texts and the compressed specification unconditionally,
// which is what the reading constructor expects from version 120 on.
void FPolygonGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    stream.LogMilestone(SString("Polygon gate specifics."), SString());
    UInt32 flags = 0;
    if (fPolygon) {
        if (fPolygon->GetNegation())
            flags |= kPolygonGateOutside;
        if (fPolygon->GetSelect())
            flags |= kPolygonGateSelected;
        if (fPolygon->GetTinting())
            flags |= kPolygonGateTinted;
        if (fPolygon->ColorDefined())
            flags |= kPolygonGateOwnColor;
    }
    // The magnetic state belongs to the gate itself, so it is written even when there is no
    // outline.
    if (fMagnetic)
        flags |= kPolygonGateMagnetic;
    stream << flags << fReferentialQYML << fTethering;
    fGraphSpec->CompressToStream(stream);
    SHandleStream outline;
    outline.SetVersion(kCopyVersion);
    if (fPolygon)
        fPolygon->PutSelf(&outline);
    // The outline is first written to memory because its length must precede it. With that length
    // a reader can take the bytes whole and stay in step even if they do not parse.
    const SInt32 length = outline.GetLength();
    stream << static_cast<UInt32>(length);
    Handle h = outline.GetDataHandle();
    if (length > 0 && h)
        stream.WriteBlock(*h, length);
}

void FPolygonGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    // The magnetic mark and the two texts are written only when set; the reader takes their
    // absence as not magnetic and blank.
    if (fMagnetic)
        element->Add("magnetic", SInt32(1));
    if (!fReferentialQYML.IsBlank())
        element->AddAttribute("QYMLReference", fReferentialQYML);
    if (!fTethering.IsBlank())
        element->AddAttribute("TetheringInfo", fTethering);
    element->AddElement(fGraphSpec->StreamToXML());
    if (fPolygon && fPolygon->GetType() == kObKineticsType) {
        // A time slice has no element of its own: it is stored in the form
        // of the range marker it derives from.
        auto outline = std::make_unique<SXMLElement>(SString(XMLElem_OD_RangeMarker), 0);
        fPolygon->StreamSelfToXML(outline.get());
        // The unique_ptr holds the element while it is being filled, so an exception cannot leak
        // it; release then hands it to the parent element.
        element->AddElement(outline.release());
    } else if (fPolygon) {
        element->AddElement(ObDrawFoundry::StreamToXML(fPolygon));
    }
}

void FPolygonGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    FGate::StreamSelfFromXML(element, context);
    // The element that holds the graph specification is named differently in document versions 1
    // and 2 than in the others. If it is not found, the specification made by the constructor
    // stays as it is.
    const char* specName = context.version == 1   ? "GraphSpecification"
                           : context.version == 2 ? "Graph"
                                                  : "GraphInformation";
    if (SXMLElement* spec = element->GetFirstElement(specName))
        fGraphSpec->StreamFromXML(spec, context);
    SXMLElement* outline = element->GetFirstElement(XMLElem_OD_GateObjects);
    delete fPolygon;
    ObDraw* object = outline ? ObDrawFoundry::StreamFromXML(outline, nullptr, context) : nullptr;
    fPolygon = dynamic_cast<ObPolygon*>(object);
    // An object that was read but is not an ObPolygon is released here, before the error is
    // raised, since nothing else holds it.
    if (!fPolygon)
        delete object;
    // A gate element without a readable outline comes from a damaged document.
    if (!fPolygon) Throw_(err_BadStreamData);
    fPolygon->SetGate(this);
    // The outline decides the gate's type, replacing the one from construction, so
    // IsOneDimensionalGate and IsRectangular agree with the shape that was read.
    fGateType = fPolygon->GetType();
    SInt32 magnetic = 0;
    element->Get("magnetic", magnetic, 0);
    fMagnetic = magnetic ? 1 : 0;
    // Cleared first so that texts held before the read do not survive when the element lacks the
    // attributes.
    fReferentialQYML.Clear();
    fTethering.Clear();
    element->GetAttributeValue("QYMLReference", fReferentialQYML);
    element->GetAttributeValue("TetheringInfo", fTethering);
}

bool FPolygonGate::HasValuesInRange() const
{
    if (fOutlineUnreadable != 0)
        return false;
    // A gate without an outline passes, having no vertex that could be out of range, while an
    // outline of fewer than two vertices fails.
    return fPolygon == nullptr || (fPolygon->GetNVertices() >= 2 && fPolygon->VerticesWithin(kMaxGateCoordinate));
}

// Compares from cheap to costly: the base class's test, the flags, the two texts and last the
// outlines.
bool FPolygonGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* o = dynamic_cast<FPolygonGate*>(other);
    AssertMsg_(o, "comparator");
    if (GetOutside() != o->GetOutside() || IsMagnetic() != o->IsMagnetic())
        return false;
    // Two blank texts count as equal even if their contents differ; as soon as one is not blank,
    // the texts must match.
    if (!(fReferentialQYML.IsBlank() && o->fReferentialQYML.IsBlank()) &&
        !fReferentialQYML.IsEqual(o->fReferentialQYML))
        return false;
    if (!(fTethering.IsBlank() && o->fTethering.IsBlank()) && !fTethering.IsEqual(o->fTethering))
        return false;
    // Two gates without outlines are equal, while a gate with one never equals a gate without.
    if (!fPolygon || !o->fPolygon)
        return fPolygon == o->fPolygon;
    return fPolygon->IsEqual(o->fPolygon);
}

// The specification and the outline are given the same source together, so that they do not follow
// different preferences.
void FPolygonGate::GivePreferences(GenericPreferences* prefs)
{
    if (fGraphSpec)
        fGraphSpec->SetPrefsSource(prefs);
    if (fPolygon)
        fPolygon->SetPrefsSource(prefs);
}

// A population without a sample or workspace leaves the present preferences in place instead of
// clearing them.
void FPolygonGate::SetPopulation(FPopulationNode* population)
{
    fPopulation = population;
    FSample* sample = SampleOf(population);
    if (ISampleWorkspace* workspace = sample ? sample->GetWorkspaceHost() : nullptr)
        GivePreferences(workspace->WorkspacePreferences());
}

// Transformed parameters or QuickDraw polygons rule a gate out whatever its type. The type then
// settles the four-cornered and ellipse kinds, and for the remaining types the outline itself is
// asked.
bool FPolygonGate::IsRectangular()
{
    if (UsesTransformedParms() || fNPolys > 0)
        return false;
    if (fGateType == kObPoly4Type || fGateType == kObRectangleType)
        return true;
    if (fGateType == kObEllipseType)
        return false;
    return fPolygon && fPolygon->IsRectangular();
}

bool FPolygonGate::GetOutside() { return fPolygon && fPolygon->GetNegation(); }

// The outside state has no field of its own: it is the outline's negation, so without an outline
// the setting is not kept.
void FPolygonGate::SetOutside(bool on)
{
    if (fPolygon)
        fPolygon->SetNegation(on);
}

void FPolygonGate::SetMagnetic(bool on)
{
    // A tethered or referential gate has its position dictated by its reference or its formulas,
    // so the request is ignored, also when it would switch magnetism off.
    if (IsTethered() || IsReferential())
        return;
    const bool changed = (fMagnetic != 0) != on;
    fMagnetic = on ? 1 : 0;
    if (changed && fPopulation) {
        FSample* sample = SampleOf(fPopulation);
        if (ISampleWorkspace* workspace = sample ? sample->GetWorkspaceHost() : nullptr)
            workspace->Refresh();
    }
    // The displacement returns to zero even if the state did not change, so setting a magnetic
    // gate magnetic again also puts it back where it was drawn.
    if (fPolygon)
        fPolygon->SetRawComputationalOffset(0, 0);
}

// Builds the converters from the axis names on the outline, so it must be called after those names
// are set. A range gets no y converter. The gate keeps no pointers to the converters.
void FPolygonGate::AttachConverters(FSample* sample)
{
    if (!sample || !fPolygon)
        return;
    SString x, y;
    fPolygon->GetXAxisName(x);
    fPolygon->GetYAxisName(y);
    FScaleConverter* xc = new FScaleConverter(x, sample);
    FScaleConverter* yc = IsOneDimensionalGate() ? nullptr : new FScaleConverter(y, sample);
    fPolygon->SetConverters(xc, yc);
}

// Looks the parameters up by the axis names of the graph specification, not of the outline.
// Without a sample both stains end up blank, and an axis whose parameter is not found leaves its
// own blank.
void FPolygonGate::InitStainNames(FSample* sample)
{
    fStainNames.Clear();
    if (!sample)
        return;
    const SString names[2] = {fGraphSpec->GetXAxisName(), fGraphSpec->GetYAxisName()};
    for (SInt32 i = 0; i < 2; ++i) {
        if (GParameter* p = sample->FindParmByName(names[i], false)) {
            SString stain;
            p->GetStain(stain);
            fStainNames[i]->Assign(stain);
        }
    }
}

// Transformed gates answer with their stored names. Otherwise the list is built from the outline
// and has one entry for a range and two for other gates, so callers should check the count before
// taking the second.
void FPolygonGate::GetParmNames(SStringArray& names)
{
    if (UsesTransformedParms()) {
        names = fParmNames;
        return;
    }
    names.Clear();
    SString axis;
    GetPolyXChannelName(axis);
    names[0]->Assign(axis);
    if (!IsOneDimensionalGate()) {
        GetPolyYChannelName(axis);
        names[1]->Assign(axis);
    }
}

void FPolygonGate::GetPolyXChannelName(SString& out)
{
    out.Clear();
    if (fPolygon)
        fPolygon->GetXAxisName(out);
}

void FPolygonGate::GetPolyYChannelName(SString& out)
{
    out.Clear();
    if (fPolygon)
        fPolygon->GetYAxisName(out);
}

void FPolygonGate::GetXStainName(SString& out)
{
    out.Clear();
    if (fStainNames.GetCount() > 0)
        out.Assign(*fStainNames[0]);
}

void FPolygonGate::GetYStainName(SString& out)
{
    out.Clear();
    if (fStainNames.GetCount() > 1)
        out.Assign(*fStainNames[1]);
}

void FPolygonGate::SetXStainName(const SString& name) { fStainNames[0]->Assign(name); }

void FPolygonGate::SetYStainName(const SString& name) { fStainNames[1]->Assign(name); }

// The gate stores no name; it asks the tree each time, so a renamed population shows its new name
// at once. Without a population the name is empty.
void FPolygonGate::GetName(SString& out)
{
    out.Clear();
    if (fPopulation)
        PolygonGateTreeAccess::Get().GetName(fPopulation, out);
}

void FPolygonGate::GetRange(SInt16& xMin, SInt16& xMax, SInt16& yMin, SInt16& yMax)
{
    AssertMsg_(IsRectangular(), "IsRectangular()");
    // Starting from the opposite extremes of SInt16 lets the first vertex set all four bounds.
    // With no vertices these values would come out as an inverted box, so they are replaced by
    // zeros at the end.
    xMin = yMin = 32767;
    xMax = yMax = -32768;
    const SInt32 n = fPolygon ? fPolygon->GetNVertices() : 0;
    for (SInt32 i = 0; i < n; ++i) {
        const Point p = fPolygon->GetOffsetRawPoint(i);
        xMin = std::min(xMin, p.h);
        xMax = std::max(xMax, p.h);
        yMin = std::min(yMin, p.v);
        yMax = std::max(yMax, p.v);
    }
    if (n == 0)
        xMin = xMax = yMin = yMax = 0;
}

Point FPolygonGate::CenterChannel()
{
    Point c{0, 0};
    const SInt32 n = fPolygon ? fPolygon->GetNVertices() : 0;
    if (n == 0)
        return c;
    // Summed in 32 bits because a few 16-bit coordinates could already overflow SInt16. The
    // division drops the fraction: vertices at h 10 and 11 give 21 / 2 = 10.
    SInt32 sx = 0, sy = 0;
    for (SInt32 i = 0; i < n; ++i) {
        const Point p = fPolygon->GetOffsetRawPoint(i);
        sx += p.h;
        sy += p.v;
    }
    c.h = static_cast<SInt16>(sx / n);
    c.v = static_cast<SInt16>(sy / n);
    return c;
}

void FPolygonGate::GetInfo(float& x, float& y, float& z, bool raw)
{
    x = y = z = 0;
    if (!fPolygon)
        return;
    fPolygon->GetInfo(x, y, z);
    // Unless raw values are wanted, the pair is put in the alphabetical order of the axis names,
    // so x "SSC" and y "FSC" are swapped and the same gate drawn with its axes exchanged reports
    // the same order. Tethering asks for raw values, which stay with the outline's own axes.
    if (!raw) {
        SString xn, yn;
        fPolygon->GetXAxisName(xn);
        fPolygon->GetYAxisName(yn);
        if (SString::CaselessAsciiCompare(xn, yn) > 0)
            std::swap(x, y);
    }
}

bool FPolygonGate::GetCoordinate(SInt32 index, bool x, SString& out)
{
    out.Clear();
    const SInt32 n = fPolygon ? fPolygon->GetNVertices() : 0;
    // A negative index asks for the corner of a four-cornered gate that lies on the plot, from 0
    // to 256 on both axes. For corners (-5,-5), (100,-5), (100,120) and (-5,120) only the third
    // qualifies, giving index 2. If several qualify the last wins, and if none does, the first
    // vertex is used.
    if (index < 0 && n == 4 && IsRectangular()) {
        index = 0;
        for (SInt32 i = 0; i < 4; ++i) {
            const Point p = fPolygon->GetMacPoint(i);
            if (p.h >= 0 && p.h <= 256 && p.v >= 0 && p.v <= 256)
                index = i;
        }
    }
    // A negative index on any other gate still reaches this test and fails, leaving the text
    // empty.
    if (index < 0 || index >= n)
        return false;
    const FloatPoint p = fPolygon->GetOffsetScalePoint(index);
    out.Append(x ? p.x : p.y, 0);
    return true;
}

void FPolygonGate::GetCoordinateString(SString& out)
{
    out.Clear();
    const SInt32 n = fPolygon ? fPolygon->GetNVertices() : 0;
    for (SInt32 i = 0; i < n; ++i) {
        const FloatPoint p = fPolygon->GetOffsetScalePoint(i);
        out.Append("{");
        out.Append(p.x, 0);
        out.Append(", ");
        out.Append(p.y, 0);
        out.Append("} ");
    }
    // Each vertex is followed by a space as separator, so the one after the last vertex is
    // removed.
    if (out.EndsWith(' '))
        out.Truncate(out.Length() - 1);
}

void FPolygonGate::GetVertexQYMLString(SString& out)
{
    SString text(fReferentialQYML);
    // A final return is dropped first, since it would otherwise turn into an empty pair of braces.
    // Two lines "a", tab, "b" and "c", tab, "d" become {a; b} {c; d}.
    if (text.EndsWith('\r'))
        text.Truncate(text.Length() - 1);
    text.Replace("\t", "; ");
    text.Replace("\r", "} {");
    out.Assign("{");
    out.Append(text);
    out.Append("}");
}

void FPolygonGate::GetOffsetVectorString(SString& out)
{
    SInt16 h = 0, v = 0;
    if (fPolygon)
        fPolygon->GetRawComputationalOffset(h, v);
    out.Assign("{");
    out.Append(SInt32(h));
    out.Append(", ");
    out.Append(SInt32(v));
    out.Append("}");
}

// Lists the edges one per line as id, start x, start y, end x and end y. It reads GetScalePoint
// and not the GetOffsetScalePoint that GetCoordinateString uses, so the two can report different
// positions for the same vertex.
SString FPolygonGate::GateVerticesString(SInt32 id)
{
    AssertMsg_(fPolygon, "fPolygon");
    SString out("points=\"");
    const SInt32 n = fPolygon->GetNVertices();
    auto edge = [&](SInt32 a, SInt32 b) {
        // An id of 0 is left out, but the comma after it stays, so each line keeps the same number
        // of fields.
        if (id != 0)
            out.Append(id);
        const FloatPoint p = fPolygon->GetScalePoint(a), q = fPolygon->GetScalePoint(b);
        out.Append(",");
        out.Append(p.x, 0);
        out.Append(",");
        out.Append(p.y, 0);
        out.Append(",");
        out.Append(q.x, 0);
        out.Append(",");
        out.Append(q.y, 0);
        out.Append('\r');
    };
    for (SInt32 i = 1; i < n; ++i)
        edge(i - 1, i);
    // Closes the outline with the edge from the last vertex to the first, so four vertices give
    // four lines.
    if (n > 0)
        edge(n - 1, 0);
    return out;
}

void FPolygonGate::PutGateVertices(FFileStream& stream, SInt32 id)
{
    const SString text = GateVerticesString(id);
    reinterpret_cast<LStream&>(stream).WriteBlock(text.Data(), text.Length());
}

void FPolygonGate::UpdateCoordinates(FGateMgr* mgr)
{
    // The order matters for a gate that has both texts: the formulas place the vertices first, and
    // the tether then shifts the result, which would be overwritten the other way round. Only the
    // magnetic step needs the manager.
    if (IsMagnetic() && mgr)
        mgr->MoveMagneticGate(this);
    if (IsReferential())
        UpdateReferential();
    if (IsTethered())
        UpdateTethering();
}

// ---- tethering ----

void FPolygonGate::CreateTethering(ObPolygon* reference)
{
    // The record is tab-separated: reference name, x axis name and x distance, then for
    // two-dimensional gates the y axis name and y distance, making three or five pieces.
    // UpdateTethering depends on these positions. Clearing first means that a null reference
    // unties the gate.
    fTethering.Clear();
    if (!reference || !fPolygon)
        return;
    FGate* refGate = reference->GetGate();
    float rx = 0, ry = 0, rz = 0, x = 0, y = 0, z = 0;
    if (refGate)
        refGate->GetInfo(rx, ry, rz, true);
    SInt16 rh = 0, rv = 0;
    reference->GetRawComputationalOffset(rh, rv);
    GetInfo(x, y, z, true);
    SString name, axis;
    reference->GetName(name);
    fTethering.Assign(name);
    fTethering.Append('\t');
    fPolygon->GetXAxisName(axis);
    fTethering.Append(axis);
    fTethering.Append('\t');
    // The distance is measured from the reference's position including its raw displacement. With
    // this gate at 120, the reference at 100 and a displacement of 5, it is 120 - (5 + 100) = 15.
    fTethering.Append(x - (rh + rx), 0);
    if (!IsOneDimensionalGate()) {
        fTethering.Append('\t');
        fPolygon->GetYAxisName(axis);
        fTethering.Append(axis);
        fTethering.Append('\t');
        fTethering.Append(y - (rv + ry), 0);
    }
}

ObPolygon* FPolygonGate::GetTetheredReference()
{
    if (!IsTethered() || !fPopulation)
        return nullptr;
    IGatePopulationAccess& tree = GatePopulationAccess::Get();
    FPopulationNode* parent = tree.ParentPopulation(fPopulation);
    const std::vector<SString> pieces = SplitTabs(fTethering);
    // The reference is looked up by its path from the common parent on each call and no pointer is
    // kept, so one that was renamed or removed simply yields null.
    FPopulationNode* ref = parent ? tree.FindByPath(parent, pieces[0], true) : nullptr;
    auto* gate = ref ? dynamic_cast<FPolygonGate*>(PolygonGateTreeAccess::Get().GetGate(ref)) : nullptr;
    return gate ? gate->GetPolygon() : nullptr;
}

// Measures the distance afresh against the same reference, so the gate's present position becomes
// the one to hold. If the reference cannot be found, the old record stays.
void FPolygonGate::ResetTethering()
{
    if (ObPolygon* reference = GetTetheredReference())
        CreateTethering(reference);
}

// Follows the tethers by name, starting at this gate. If A is tethered to B and B to A, the first
// step finds "B" and moves there, and the second finds "A", this gate's own name, and answers
// true.
bool FPolygonGate::TetherChain()
{
    if (!fPopulation)
        return false;
    IGatePopulationAccess& tree = GatePopulationAccess::Get();
    IPolygonGateTreeAccess& gates = PolygonGateTreeAccess::Get();
    FPopulationNode* parent = tree.ParentPopulation(fPopulation);
    SString myName;
    gates.GetName(fPopulation, myName);
    FPopulationNode* current = fPopulation;
    // A chain visits each sibling at most once; a longer walk loops among
    // others and does not lead back here.
    for (SInt32 steps = 0; steps < 1000 && current; ++steps) {
        auto* gate = dynamic_cast<FPolygonGate*>(gates.GetGate(current));
        if (!gate || !gate->IsTethered())
            return false;
        const SString first = SplitTabs(gate->fTethering)[0];
        if (first.IsEqual(myName))
            return true;
        // Each name is resolved from this gate's parent, as GetTetheredReference does; a name that
        // leads nowhere or back to the same node ends the walk.
        FPopulationNode* next = parent ? tree.FindByPath(parent, first, true) : nullptr;
        if (!next || next == current)
            return false;
        current = next;
    }
    return false;
}

void FPolygonGate::UpdateTethering()
{
    // In a ring of tethers no gate fixes the position of the others, so this gate drops its tether
    // and stays where it is.
    if (TetherChain()) {
        fTethering.Clear();
        return;
    }
    const std::vector<SString> pieces = SplitTabs(fTethering);
    ObPolygon* reference = GetTetheredReference();
    if (!reference || !fPolygon)
        return;
    FGate* refGate = reference->GetGate();
    if (!refGate)
        return;
    // The reference's own gates have to be computed before its position is read below, or this
    // gate would be placed by a stale position.
    if (FPopulationNode* refPopulation = refGate->GetPopulation())
        GatePopulationAccess::Get().ComputePopulationGates(refPopulation);
    SString rx, ry;
    reference->GetXAxisName(rx);
    reference->GetYAxisName(ry);
    float dx = 0, dy = 0;
    const bool twoAxes = pieces.size() >= 5;
    if (twoAxes) {
        if (pieces[1].IsEqual(rx) && pieces[3].IsEqual(ry)) {
            dx = float(ToDouble(pieces[2]));
            dy = float(ToDouble(pieces[4]));
        } else if (pieces[3].IsEqual(rx) && pieces[1].IsEqual(ry)) {
            // The reference may show the recorded axes exchanged, so the distances are matched by
            // axis name. With FSC 10 and SSC 20 recorded and a reference that has SSC on x, dx
            // becomes 20 and dy 10. If the names match neither way, the gate is not moved.
            dx = float(ToDouble(pieces[4]));
            dy = float(ToDouble(pieces[2]));
        } else {
            return;
        }
    } else {
        if (pieces.size() < 3 || !pieces[1].IsEqual(rx))
            return;
        dx = float(ToDouble(pieces[2]));
    }
    float refX = 0, refY = 0, refZ = 0, x = 0, y = 0, z = 0;
    refGate->GetInfo(refX, refY, refZ, true);
    GetInfo(x, y, z, true);
    SInt16 rh = 0, rv = 0;
    reference->GetRawComputationalOffset(rh, rv);
    // This is how far the gate has strayed from where it should be, and the move below takes its
    // negative. At 130, with a reference at 100, no displacement and a distance of 15, it is 15,
    // so the gate moves by -15 to 115.
    const SInt32 fx = RoundTether(x - (rh + refX + dx));
    const SInt32 fy = twoAxes ? RoundTether(y - (rv + refY + dy)) : 0;
    // Strays of up to half a unit round to 0, so they cause neither a move nor a change notice.
    if (fx != 0 || fy != 0) {
        fPolygon->MoveRaw(static_cast<SInt16>(-fx), static_cast<SInt16>(-fy));
        if (fPopulation)
            PolygonGateTreeAccess::Get().DefiningGateChanged(fPopulation);
    }
}

// ---- referential gates ----

void FPolygonGate::UpdateReferential()
{
    if (!fPolygon || !fPopulation)
        return;
    FSample* sample = SampleOf(fPopulation);
    if (!sample)
        return;
    IReferentialQYML& qyml = ReferentialQYML::Get();
    SStringArray names;
    GetParmNames(names);
    GParameter* parms[2] = {nullptr, nullptr};
    // A parameter that the sample lacks stays null; MIN and MAX then count as unknown names for
    // that coordinate.
    for (SInt32 j = 0; j < 2 && j < names.GetCount(); ++j)
        parms[j] = sample->FindParmByName(*names[j], false);

    std::vector<FloatPoint> vertices;
    SInt32 start = 0;
    const SString& text = fReferentialQYML;
    // Each line of the text describes one vertex as two formulas separated by a tab. The limit
    // bounds the work for an overlong text.
    while (start < text.Length() && static_cast<SInt32>(vertices.size()) < kMaxVertexLines) {
        SInt32 end = text.Find('\r', start);
        if (end < 0)
            end = text.Length();
        const SString line(text.Data() + start, end - start);
        // Advanced before the line is examined, because the continue below would otherwise repeat
        // the same line forever.
        start = end + 1;
        const std::vector<SString> pieces = SplitTabs(line);
        if (pieces.size() != 2)
            continue;
        // Zero is the fallback for each coordinate: it remains when the formula is blank, uses an
        // unknown name or raises an exception.
        FloatPoint vertex{0, 0};
        for (SInt32 j = 0; j < 2; ++j) {
            SString piece(pieces[static_cast<size_t>(j)]), evaluated;
            // Text that cannot be evaluated as a reference is used unchanged, so plain numbers and
            // formulas also work.
            if (!qyml.Evaluate(sample, piece, evaluated, true))
                evaluated.Assign(piece);
            if (evaluated.IsBlank())
                continue;
            ParseInfo info;
            const char* formula = evaluated;
            info.formulaStart = formula;
            info.segmentStart = formula;
            // The end points at the last character, not past it. That needs at least one
            // character, which the blank test above ensures. These pointers lead into evaluated,
            // so it must not change while the interpreter is in use.
            info.segmentEnd = formula + evaluated.Length() - 1;
            try {
                FunctionInterpreter interpreter(&info);
                SInt32 index = -1;
                SString var;
                bool unknown = false;
                while (interpreter.GetNextUnassignedVariable(index, var)) {
                    SString upper(var);
                    upper.ToUpper();
                    GParameter* p = parms[j];
                    // Only the beginning of the name counts, in either case, so "min" and
                    // "Minimum" both stand for the scale value of channel 0.
                    if (p && upper.StartsWith("MIN")) {
                        interpreter.SetVariableValue(p->ChannelToScale(0, false, false, 0), index);
                    } else if (p && upper.StartsWith("MAX")) {
                        const SInt32 r = static_cast<SInt32>(p->GetDataRange(true));
                        // MAX lies a little past the data range, by a 256th in whole numbers: a
                        // range of 1024 gives channel 1024 + 4 = 1028, while a range below 256
                        // gets nothing added.
                        interpreter.SetVariableValue(p->ChannelToScale(r + r / 256, false, false, 0),
                                                     index);
                    } else {
                        unknown = true;
                        break;
                    }
                }
                // Gives up on this coordinate only; the loop goes on with the other one and the
                // vertex is still added.
                if (unknown || interpreter.GetNumberOfUnassignedVariables() > 0)
                    continue;
                bool isString = false;
                SString result;
                const double value = interpreter.Evaluate(result, isString);
                (j == 0 ? vertex.x : vertex.y) = std::isfinite(value) ? float(value) : 0.0f;
            } catch (...) {
                // A formula that cannot be evaluated leaves its coordinate 0.
            }
        }
        // The vertex is kept even when a formula failed, so the number of vertices follows the
        // number of two-piece lines and the later ones keep their places.
        vertices.push_back(vertex);
    }
    // Text without one usable line leaves the outline as it was instead of emptying it.
    if (vertices.empty())
        return;
    // The tree is told only when SetScalePoints returns true, not on every update.
    if (fPolygon->SetScalePoints(vertices.data(), static_cast<SInt32>(vertices.size()), true))
        PolygonGateTreeAccess::Get().DefiningGateChanged(fPopulation);
}
