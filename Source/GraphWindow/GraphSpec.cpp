/*
 * Keeps what a graph shows (type, flags, axis names, window and transformation) and converts it to
 * and from its stored forms. The pivot, the transformation window and the entries travel as one
 * text, built by FullText and parsed by FromFullText, which the stream, handle and XML forms
 * share. The stream form also replaces repeated texts by an index into a dictionary attached to
 * the stream, so reading must follow the order of writing. Damaged stream or handle data throws
 * before the specification's own fields change.
 */
#include "Source/GraphWindow/GraphSpec.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/ListsAndIterators/ParameterTransformation.h"
#include "Source/HighLevelAppObjects/FErrMgr.h"
#include "Source/Workspace/Nodes/FPopulationNode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Leads both the stream and the handle form; their readers refuse any other value.
constexpr UInt8 kCompressedVersion = 1;
// Entries beyond any real transformation; a larger count is damaged data.
constexpr SInt32 kMaxEntries = 4096;

// Nine significant digits bring a float back exactly: 0.1f is written as 0.100000001 and reads as
// the same value.
void AppendFloat(SString& out, float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(v));
    out.Append(buffer);
}

}  // namespace

GraphSpec::GraphSpec(GenericPreferences* prefs) : fPrefs(prefs) {}

GraphSpec::~GraphSpec() = default;

// The preferences source is not copied, so the target keeps its own. Null and self are ignored.
void GraphSpec::CopyFromGraphSpec(const GraphSpec* other)
{
    if (!other || other == this)
        return;
    fType = other->fType;
    fFlags = other->fFlags;
    fAxisNames = other->fAxisNames;
    fWindow = other->fWindow;
    fPivot = other->fPivot;
    fXMin = other->fXMin;
    fXMax = other->fXMax;
    fYMin = other->fYMin;
    fYMax = other->fYMax;
    fTransformations = other->fTransformations;
}

// The type decides first: a histogram has one dimension even when a y axis name is still stored.
SInt16 GraphSpec::Dimensions() const
{
    if (fType == kGraphTypeHistogram || fType == kGraphTypeCDF)
        return 1;
    return fAxisNames.GetCount() > 1 && !fAxisNames[1]->IsEmpty() ? 2 : 1;
}

SString GraphSpec::GetXAxisName() const
{
    return fAxisNames.GetCount() > 0 ? *fAxisNames[0] : SString();
}

SString GraphSpec::GetYAxisName() const
{
    return fAxisNames.GetCount() > 1 ? *fAxisNames[1] : SString();
}

void GraphSpec::SetXAxisName(const SString& name) { fAxisNames[0]->Assign(name); }

void GraphSpec::SetYAxisName(const SString& name) { fAxisNames[1]->Assign(name); }

void GraphSpec::GetTransformMinMax(float& xMin, float& xMax, float& yMin, float& yMax) const
{
    xMin = fXMin;
    xMax = fXMax;
    yMin = fYMin;
    yMax = fYMax;
}

void GraphSpec::SetTransformMinMax(float xMin, float xMax, float yMin, float yMax)
{
    fXMin = xMin;
    fXMax = xMax;
    fYMin = yMin;
    fYMax = yMax;
}

void GraphSpec::GetTransformations(StPtrTNoCheck<ParameterTransformation>& holder) const
{
    const SInt32 n = static_cast<SInt32>(fTransformations.size());
    holder.ResetSize(n);
    for (SInt32 i = 0; i < n; ++i)
        holder[i] = fTransformations[static_cast<size_t>(i)];
}

// A count below zero is taken as zero and empties the list.
void GraphSpec::SetTransformations(StPtrTNoCheck<ParameterTransformation>& holder)
{
    fTransformations.assign(holder.Get(), holder.Get() + std::max<SInt32>(holder.GetCount(), 0));
}

// The defaults give "P=0.25;W=0,1,0,1;E=", and an entry with factors 0.5 and 0 and pivot 0.25 adds
// "0.5,0,0.25;". CompressToStream compares these texts to find repeats, so equal values must
// always give equal text.
SString GraphSpec::FullText() const
{
    SString text("P=");
    AppendFloat(text, fPivot);
    text.Append(";W=");
    const float window[4] = {fXMin, fXMax, fYMin, fYMax};
    for (SInt32 i = 0; i < 4; ++i) {
        if (i > 0)
            text.Append(',');
        AppendFloat(text, window[i]);
    }
    text.Append(";E=");
    for (const ParameterTransformation& t : fTransformations) {
        AppendFloat(text, t.XFactor);
        text.Append(',');
        AppendFloat(text, t.YFactor);
        text.Append(',');
        AppendFloat(text, t.Pivot);
        text.Append(';');
    }
    return text;
}

// Counts are checked before anything is assigned, so a throw leaves the old transformation in
// place. The sections must be one pivot, four window limits and entries in threes; no entries at
// all is valid.
void GraphSpec::FromFullText(const SString& text)
{
    const std::string s(text.Data(), static_cast<size_t>(text.Length()));
    // Collects the floats that follow key, skipping one comma or semicolon after each, until end
    // or the first text that is no number. In "P=0.25;W=" the value ends at the semicolon, the
    // skip passes end, and the list holds just 0.25.
    auto numbersAfter = [&](const char* key, size_t end) {
        std::vector<float> out;
        size_t at = s.find(key);
        if (at == std::string::npos)
            return out;
        at += std::char_traits<char>::length(key);
        while (at < end && at < s.size() && out.size() < size_t(kMaxEntries) * 3) {
            char* stop = nullptr;
            const float v = std::strtof(s.c_str() + at, &stop);
            if (stop == s.c_str() + at)
                break;
            out.push_back(v);
            at = static_cast<size_t>(stop - s.c_str());
            if (at < s.size() && (s[at] == ',' || s[at] == ';'))
                ++at;
            if (at < s.size() && s[at] == 'E')
                break;
        }
        return out;
    };
    const size_t w = s.find(";W="), e = s.find(";E=");
    if (w == std::string::npos || e == std::string::npos)
        Throw_(err_BadStreamData);
    const std::vector<float> p = numbersAfter("P=", w);
    const std::vector<float> win = numbersAfter(";W=", e);
    const std::vector<float> entries = numbersAfter(";E=", s.size());
    if (p.size() != 1 || win.size() != 4 || entries.size() % 3 != 0)
        Throw_(err_BadStreamData);
    fPivot = p[0];
    SetTransformMinMax(win[0], win[1], win[2], win[3]);
    fTransformations.clear();
    for (size_t i = 0; i < entries.size() / 3; ++i)
        fTransformations.push_back(
            ParameterTransformation{entries[3 * i], entries[3 * i + 1], entries[3 * i + 2]});
}

// A text new to the dictionary is written in full after its negated position, a known one as its
// position alone, counted from 1. With an empty dictionary, texts A, B, A are written as -1 and A,
// -2 and B, then 1.
void GraphSpec::CompressToStream(SCommonStreamIO& stream) const
{
    SStringArray* specs = stream.GetGSCompression();
    AssertMsg_(specs != nullptr, "specs != nil");
    stream << kCompressedVersion;
    if (!fAxisNames.StreamTo(stream))
        Throw_(writErr);
    stream << fType << fFlags << fWindow.top << fWindow.left << fWindow.bottom << fWindow.right;
    // The reader takes these two values and drops them; they must stay to keep the index at its
    // place.
    stream << SInt32(0) << SInt32(0);
    const SString text = FullText();
    for (SInt32 i = 0; i < specs->GetCount(); ++i)
        if ((*specs)[i]->IsEqual(text)) {
            stream << SInt32(i + 1);
            return;
        }
    specs->InsertItemAt(specs->GetCount(), text);
    stream << SInt32(-specs->GetCount());
    stream << text;
}

// Rebuilds the dictionary while reading, so specifications must be read in the order they were
// written, from the same starting dictionary.
void GraphSpec::DecompressFromStream(SCommonStreamIO& stream)
{
    SStringArray* specs = stream.GetGSCompression();
    AssertMsg_(specs != nullptr, "specs != nil");
    UInt8 version = 0;
    stream >> version;
    if (version != kCompressedVersion)
        Throw_(err_BadStreamData);
    SStringArray names;
    if (!names.StreamFrom(stream))
        Throw_(err_BadStreamData);
    UInt32 type = 0, flags = 0;
    Rect window;
    SInt32 a = 0, b = 0, index = 0;
    stream >> type >> flags >> window.top >> window.left >> window.bottom >> window.right;
    stream >> a >> b >> index;
    SString text;
    if (index < 0) {
        stream >> text;
        // A new text must take exactly the next position: with two texts held, only -3 is
        // accepted. Anything else means the two dictionaries have run apart.
        if (-index != specs->GetCount() + 1)
            Throw_(err_BadStreamData);
        specs->InsertItemAt(specs->GetCount(), text);
    } else {
        if (index < 1 || index > specs->GetCount())
            Throw_(err_BadStreamData);
        text.Assign(*(*specs)[index - 1]);
    }
    // Goes first because it can throw; the other fields are assigned only once the text has
    // parsed. A text added to the dictionary above stays there even then.
    FromFullText(text);
    fAxisNames = names;
    fType = type;
    fFlags = flags;
    fWindow = window;
}

// Same fields as the stream form, but the text is always written in full, so no dictionary is
// needed. The handle is detached from the stream before it is returned.
Handle GraphSpec::CopyToHandle() const
{
    SHandleStream stream;
    stream.PutByte(kCompressedVersion);
    if (!fAxisNames.StreamTo(stream))
        Throw_(writErr);
    stream.PutLong(fType);
    stream.PutLong(fFlags);
    stream.PutRect(fWindow);
    const SString text = FullText();
    if (!text.StreamTo(stream))
        Throw_(writErr);
    return stream.DetachDataHandle();
}

void GraphSpec::CopyFromHandle(Handle handle, bool)
{
    if (!handle)
        Throw_(err_BadStreamData);
    const Size size = GetHandleSize(handle);
    // The stream works on a copy, so the caller's handle is only read.
    Handle copy = NewHandle(size);
    ThrowIfMemFail_(copy);
    if (size > 0)
        std::memcpy(*copy, *handle, static_cast<size_t>(size));
    SHandleStream stream(copy);
    UInt8 version = 0;
    stream.GetByte(version);
    if (version != kCompressedVersion)
        Throw_(err_BadStreamData);
    SStringArray names;
    if (!names.StreamFrom(stream))
        Throw_(err_BadStreamData);
    UInt32 type = 0, flags = 0;
    Rect window;
    stream.GetLong(type);
    stream.GetLong(flags);
    stream.GetRect(window);
    SString text;
    if (!text.StreamFrom(stream))
        Throw_(err_BadStreamData);
    FromFullText(text);
    fAxisNames = names;
    fType = type;
    fFlags = flags;
    fWindow = window;
}

SXMLElement* GraphSpec::StreamToXML() const
{
    // The unique pointers free the elements if a later step throws; release hands them on only
    // when they are filled.
    auto element = std::make_unique<SXMLElement>(SString("GraphInformation"), 1);
    element->Add("type", SInt32(fType));
    element->Add("flags", SInt32(fFlags), 0);
    element->Add("window", fWindow, Rect{0, 0, 0, 0});
    element->AddAttribute("transformation", FullText());
    auto names = std::make_unique<SXMLElement>(SString("Axes"), 1);
    SStringArray copy(fAxisNames);
    names->AddElement(copy.StreamToXML());
    element->AddElement(names.release());
    return element.release();
}

// A missing transformation or axes element leaves the present values alone, whereas type, flags
// and window fall back to defaults. A null element changes nothing.
void GraphSpec::StreamFromXML(SXMLElement* element)
{
    if (!element)
        return;
    SInt32 type = SInt32(kGraphTypeDotPlot), flags = 0;
    element->Get("type", type, SInt32(kGraphTypeDotPlot));
    element->Get("flags", flags, 0);
    element->Get("window", fWindow, Rect{0, 0, 0, 0});
    fType = UInt32(type);
    fFlags = UInt32(flags);
    SString text;
    if (element->GetAttributeValue("transformation", text) && !text.IsEmpty())
        FromFullText(text);
    if (SXMLElement* axes = element->GetFirstElement("Axes")) {
        fAxisNames.Clear();
        fAxisNames.StreamFromXML(SXMLElement::Unwrap(axes, XMLElem_StringArray));
    }
}

// Bends each value in two straight pieces so that the parameter's own pivot lands on the common
// one, while 0 stays 0 and 1 stays 1. With pivot 0.25 and an entry pivot of 0.5, 0.25 becomes
// 0.125 and 0.75 becomes 0.625. The results are weighted by the entry's factors, summed, and
// scaled to the window.
void GraphSpec::GetScaledTransValue(const float* values, SInt32 count, float pivot, float xMin,
                                    float xMax, float yMin, float yMax,
                                    const ParameterTransformation* entries, float& x, float& y)
{
    x = y = 0;
    for (SInt32 i = 0; i < count; ++i) {
        const float v = values[i];
        const float p = entries[i].Pivot;
        float g;
        // The tests on p avoid a division by zero when an entry's pivot sits at either end of the
        // range.
        if (v <= p)
            g = p > 0 ? pivot * v / p : pivot;
        else
            g = p < 1 ? (v - p) * (1 - pivot) / (1 - p) + pivot : 1;
        x += g * entries[i].XFactor;
        y += g * entries[i].YFactor;
    }
    // A window without extent gives 0 instead of dividing by zero. Otherwise 0.625 in a window
    // from 0.5 to 1 becomes 0.25.
    x = xMax != xMin ? (x - xMin) / (xMax - xMin) : 0;
    y = yMax != yMin ? (y - yMin) / (yMax - yMin) : 0;
    // The upper limit stays below 1 so that scaling to a grid cannot reach one past its end: 0.999
    // times 256 truncates to 255.
    x = std::clamp(x, 0.0f, 0.999f);
    y = std::clamp(y, 0.0f, 0.999f);
}

// The cast also yields null for a null parent or another kind of node; this specification then
// stays as it is, which means the defaults if it is newly built.
void GraphSpec::CreateNewSubsetGSpec(FAnalysisNode* parent)
{
    auto* population = dynamic_cast<FPopulationNode*>(parent);
    if (population != nullptr && population->GetGraphSpec() != nullptr)
        CopyFromGraphSpec(population->GetGraphSpec());
}
